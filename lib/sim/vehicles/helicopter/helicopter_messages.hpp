#pragma once

// The helicopter's network messages: its creation (126) adds the drawn rotor speed to the
// entity's creation, the general update (108) the autopilot's targets, helpers and stop, the
// position update (109) the control wishes. Each record's error against another of its kind is
// its base's plus its items' share, weighted as the items are declared.

#include <cmath>

#include "sim/vehicles/transport/transport_messages.hpp"

constexpr int32_t NMTCreateHelicopter = 126;
constexpr int32_t NMTUpdateHelicopter = 108;
constexpr int32_t NMTUpdatePositionHelicopter = 109;

class NetworkMessageCreateHelicopter : public NetworkMessageCreateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTCreateHelicopter; }
  float rotorSpeed = 0.0f;
};

class NetworkMessageUpdateHelicopter : public NetworkMessageUpdateTransport {
public:
  int GetNetworkMessageType() const override { return NMTUpdateHelicopter; }
  float CalculateError(const NetworkMessage& other) const override;

  float rotorSpeedWanted = 0.0f;
  int32_t state = 0;
  float pilotHeight = 0.0f;
  Vector3 pilotSpeed = Vector3(0, 0, 0);
  int32_t stopMode = 0;
  int32_t stopResult = 2;
  Vector3 stopPosition = Vector3(0, 0, 0);
  bool pilotSpeedHelper = false;
  bool pilotHeightHelper = true;
  bool pilotDirHelper = true;
  bool pilotGear = false;
  bool hoveringAutopilot = false;
};

class NetworkMessageUpdatePositionHelicopter : public NetworkMessageUpdatePositionVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdatePositionHelicopter; }
  float CalculateError(const NetworkMessage& other) const override;

  float backRotorWanted = 0.0f;
  float mainRotorWanted = 0.0f;
  float cyclicForwardWanted = 0.0f;
  float cyclicAsideWanted = 0.0f;
  float rotorDiveWanted = 0.0f;
  float bankWanted = 0.0f;
  float diveWanted = 0.0f;
  float pilotHeading = 0.0f;
  float pilotDive = 0.0f;
};

// The helicopter's share of the general update's error, and of the position update's.
float HelicopterUpdateError(const NetworkMessageUpdateHelicopter& a, const NetworkMessageUpdateHelicopter& b);
float HelicopterPositionError(const NetworkMessageUpdatePositionHelicopter& a,
                              const NetworkMessageUpdatePositionHelicopter& b);

// Installs the three kinds in the session's message table (idempotent). A creation is taken
// only from the session's server; the updates only from the helicopter's owner.
void RegisterHelicopterMessages();
