#pragma once

// The boat's network update records: the general update (111) adds the wanted thrusts, the
// planned stop and how far a wreck has sunk to the entity's general update; the position update
// (112) is the entity's position update under the boat's type. Each record's error against
// another of its kind is its base's plus the boat's items' share.

#include <cmath>

#include "sim/vehicles/transport/transport_messages.hpp"

constexpr int32_t NMTUpdateShip = 111;
constexpr int32_t NMTUpdatePositionShip = 112;

class NetworkMessageUpdateShip : public NetworkMessageUpdateTransport {
public:
  int GetNetworkMessageType() const override { return NMTUpdateShip; }
  // The vehicle's error and 10 per metre of sinking.
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdateShip) return 0.0f;
    const auto& o = static_cast<const NetworkMessageUpdateShip&>(other);
    float error = TransportError(o);
    return error + 10.0f * std::fabs(sink - o.sink);
  }

  float thrustLWanted = 0.0f;
  float thrustRWanted = 0.0f;
  Vector3 stopPosition{0.0f, 0.0f, 0.0f};
  int32_t stopState = 0;
  float sink = 0.0f;
};

class NetworkMessageUpdatePositionShip : public NetworkMessageUpdatePositionVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdatePositionShip; }
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdatePositionShip) return 0.0f;
    const auto& o = static_cast<const NetworkMessageUpdatePositionShip&>(other);
    float error = position.Distance(o.position) + orientation.Up().Distance(o.orientation.Up()) +
                  orientation.Direction().Distance(o.orientation.Direction());
    return prec != o.prec ? error + 10.0f : error;
  }
};

// Installs the two kinds in the session's message table (idempotent).
void RegisterShipMessages();
