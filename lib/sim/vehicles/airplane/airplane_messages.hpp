#pragma once

// The aeroplane's network messages: the general update (106) adds the flaps, gear, hover mode,
// flight phase and stop to the vehicle's update, the position update (107) the control wishes
// and the wanted speed. Each record's error against another of its kind is its base's plus its
// items' share, weighted as the items are declared.

#include "sim/vehicles/transport/transport_messages.hpp"

constexpr int32_t NMTUpdateAirplane = 106;
constexpr int32_t NMTUpdatePositionAirplane = 107;

class NetworkMessageUpdateAirplane : public NetworkMessageUpdateTransport {
public:
  int GetNetworkMessageType() const override { return NMTUpdateAirplane; }
  float CalculateError(const NetworkMessage& other) const override;

  int32_t pilotFlaps = 0;
  bool gearDamage = false;
  bool pilotGear = false;
  bool vtolMode = false;
  int32_t planeState = 0;
  int32_t stopMode = 0;
  int32_t stopResult = 2;
  Vector3 stopPosition = Vector3(0, 0, 0);
};

class NetworkMessageUpdatePositionAirplane : public NetworkMessageUpdatePositionVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdatePositionAirplane; }
  float CalculateError(const NetworkMessage& other) const override;

  float thrustWanted = 0.0f;
  float thrustVectorWanted = 0.0f;
  float elevatorWanted = 0.0f;
  float rudderWanted = 0.0f;
  float aileronWanted = 0.0f;
  float pilotBrake = 0.0f;
  float pilotSpeed = 0.0f;
};

// The aeroplane's share of the general update's error, and of the position update's.
float AirplaneUpdateError(const NetworkMessageUpdateAirplane& a, const NetworkMessageUpdateAirplane& b);
float AirplanePositionError(const NetworkMessageUpdatePositionAirplane& a, const NetworkMessageUpdatePositionAirplane& b);

// Installs the two kinds in the session's message table (idempotent); both are taken only from
// the aeroplane's owner.
void RegisterAirplaneMessages();
