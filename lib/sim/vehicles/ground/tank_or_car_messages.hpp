#pragma once

// The general update of a ground vehicle (100): the transport's general update followed by the
// driver's brake flag. The car's general update builds on it.

#include <cstdint>

#include "sim/vehicles/transport/transport_messages.hpp"

constexpr int32_t NMTUpdateTankOrCar = 100;

class NetworkMessageUpdateTankOrCar : public NetworkMessageUpdateTransport {
public:
  int GetNetworkMessageType() const override { return NMTUpdateTankOrCar; }
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != GetNetworkMessageType()) return 0.0f;
    return TankOrCarError(static_cast<const NetworkMessageUpdateTankOrCar&>(other));
  }
  // The transport's share and 100 when the brake flags differ.
  float TankOrCarError(const NetworkMessageUpdateTankOrCar& o) const {
    return TransportError(o) + (pilotBrake != o.pilotBrake ? 100.0f : 0.0f);
  }

  bool pilotBrake = false;
};

// The transport's items and, for the general update, "pilotBrake".
void DeclareTankOrCarFormat(int messageClass, NetworkMessageFormatBase& format);
// Binds the items of a general-update format declared by DeclareTankOrCarFormat.
void BindTankOrCarUpdateFormat(NetworkMessageFormatBase& format);
