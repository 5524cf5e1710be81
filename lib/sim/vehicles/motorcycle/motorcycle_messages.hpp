#pragma once

// The motorcycle's network update records: the general update (115) adds the number plate and
// the pilot's throttle and steering requests to the vehicle's general update, so that a remote
// copy rides the same way between messages; the position update (116) is the vehicle's position
// update under the motorcycle's type.

#include <cmath>

#include "core/strings/rstring.hpp"
#include "sim/vehicles/transport/transport_messages.hpp"

constexpr int32_t NMTUpdateMotorcycle = 115;
constexpr int32_t NMTUpdatePositionMotorcycle = 116;

class NetworkMessageUpdateMotorcycle : public NetworkMessageUpdateTransport {
public:
  int GetNetworkMessageType() const override { return NMTUpdateMotorcycle; }
  // The vehicle's error, 10 when the plates differ (without case) and 10 per unit of each
  // request's difference.
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdateMotorcycle) return 0.0f;
    const auto& o = static_cast<const NetworkMessageUpdateMotorcycle&>(other);
    float error = TransportError(o);
    if (CompareNoCase(plateNumber.CStr(), o.plateNumber.CStr()) != 0) error += 10.0f;
    return error + 10.0f * std::fabs(thrustWanted - o.thrustWanted) + 10.0f * std::fabs(turnWanted - o.turnWanted);
  }

  RStringCT plateNumber = RStringCT("XXXXXXXX");
  float thrustWanted = 0.0f;
  float turnWanted = 0.0f;
};

class NetworkMessageUpdatePositionMotorcycle : public NetworkMessageUpdatePositionVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdatePositionMotorcycle; }
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdatePositionMotorcycle) return 0.0f;
    const auto& o = static_cast<const NetworkMessageUpdatePositionMotorcycle&>(other);
    float error = position.Distance(o.position) + orientation.Up().Distance(o.orientation.Up()) +
                  orientation.Direction().Distance(o.orientation.Direction());
    return prec != o.prec ? error + 10.0f : error;
  }
};

// Installs the two kinds in the session's message table (idempotent).
void RegisterMotorcycleMessages();
