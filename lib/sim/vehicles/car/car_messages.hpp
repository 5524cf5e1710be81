#pragma once

// The car's network update records: the general update (104) adds the number plate and the
// launcher state to the ground vehicle's general update, the position update (105) adds the wanted
// rpm, thrust and steering to the entity's position update. Each record's error against another
// of its kind is its base's plus the car's items' share.

#include <cmath>

#include "sim/vehicles/ground/tank_or_car_messages.hpp"

constexpr int32_t NMTUpdateCar = 104;
constexpr int32_t NMTUpdatePositionCar = 105;

class NetworkMessageUpdateCar : public NetworkMessageUpdateTankOrCar {
public:
  int GetNetworkMessageType() const override { return NMTUpdateCar; }
  // 10 when the plates differ and 10 per unit of launcher state.
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdateCar) return 0.0f;
    const auto& o = static_cast<const NetworkMessageUpdateCar&>(other);
    float error = TankOrCarError(o);
    if (!(plateNumber == o.plateNumber)) error += 10.0f;
    return error + 10.0f * std::fabs(scudState - o.scudState);
  }

  RStringCT plateNumber = RStringCT("XXXXXXXX");
  float scudState = 0.0f;
};

class NetworkMessageUpdatePositionCar : public NetworkMessageUpdatePositionVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdatePositionCar; }
  // The position error and 10 per unit of the wanted rpm, thrust and steering.
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdatePositionCar) return 0.0f;
    const auto& o = static_cast<const NetworkMessageUpdatePositionCar&>(other);
    float error = position.Distance(o.position) + orientation.Up().Distance(o.orientation.Up()) +
                  orientation.Direction().Distance(o.orientation.Direction());
    if (prec != o.prec) error += 10.0f;
    return error + 10.0f * (std::fabs(rpmWanted - o.rpmWanted) + std::fabs(thrustWanted - o.thrustWanted) +
                            std::fabs(turnWanted - o.turnWanted));
  }

  float rpmWanted = 0.0f;
  float thrustWanted = 0.0f;
  float turnWanted = 0.0f;
};

// Installs the two kinds in the session's message table (idempotent).
void RegisterCarMessages();
