#pragma once

// The parachute's general update (110): the vehicle's general update and the wanted tail turn,
// which a canopy keeps at 0 but sends as it stands. Its error against another of its kind is
// the vehicle's and 10 per unit of that turn.

#include <cmath>

#include "sim/vehicles/transport/transport_messages.hpp"

constexpr int32_t NMTUpdateParachute = 110;

class NetworkMessageUpdateParachute : public NetworkMessageUpdateTransport {
public:
  int GetNetworkMessageType() const override { return NMTUpdateParachute; }
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdateParachute) return 0.0f;
    const auto& o = static_cast<const NetworkMessageUpdateParachute&>(other);
    float error = TransportError(o);
    return error + 10.0f * std::fabs(backRotorWanted - o.backRotorWanted);
  }

  float backRotorWanted = 0.0f;
};

// Installs the kind in the session's message table (idempotent).
void RegisterParachuteMessages();
