#pragma once

// The tank's network update records: the general update (101) is the ground vehicle's general
// update (100, the brake flag after the transport's items), the position update (102) adds the
// wanted rpm and the two wanted thrusts to the entity's position update. Each record's error against another of its kind is its base's plus the
// tank's items' share.

#include <cmath>

#include "sim/vehicles/ground/tank_or_car_messages.hpp"

constexpr int32_t NMTUpdateTank = 101;
constexpr int32_t NMTUpdatePositionTank = 102;

class NetworkMessageUpdateTank : public NetworkMessageUpdateTankOrCar {
public:
  int GetNetworkMessageType() const override { return NMTUpdateTank; }
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdateTank) return 0.0f;
    return TankOrCarError(static_cast<const NetworkMessageUpdateTank&>(other));
  }
};

class NetworkMessageUpdatePositionTank : public NetworkMessageUpdatePositionVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdatePositionTank; }
  // The position error and 10 per unit of the wanted rpm and thrusts.
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdatePositionTank) return 0.0f;
    const auto& o = static_cast<const NetworkMessageUpdatePositionTank&>(other);
    float error = position.Distance(o.position) + orientation.Up().Distance(o.orientation.Up()) +
                  orientation.Direction().Distance(o.orientation.Direction());
    if (prec != o.prec) error += 10.0f;
    return error + 10.0f * (std::fabs(rpmWanted - o.rpmWanted) + std::fabs(thrustLWanted - o.thrustLWanted) +
                            std::fabs(thrustRWanted - o.thrustRWanted));
  }

  float rpmWanted = 0.0f;
  float thrustLWanted = 0.0f;
  float thrustRWanted = 0.0f;
};

// Installs the two kinds in the session's message table (idempotent).
void RegisterTankMessages();
