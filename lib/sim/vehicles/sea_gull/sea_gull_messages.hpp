#pragma once

// The bird's creation (181: the entity's creation and the player it belongs to), general update
// (121: its pilot values and move state) and position update (122: its six wanted controls). The errors against another of their kind are the entity's plus the
// pilot values' and 10 per unit of the controls' differences.

#include <cstdint>

#include "net/messages/entity_message_records.hpp"

constexpr int32_t NMTCreateSeagull = 181;
constexpr int32_t NMTUpdateSeagull = 121;
constexpr int32_t NMTUpdatePositionSeagull = 122;

class NetworkMessageCreateSeagull : public NetworkMessageCreateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTCreateSeagull; }
  // The network identifier of the player whose bird this is (0 when the sender gives none).
  int32_t player = 0;
};

class NetworkMessageUpdateSeagull : public NetworkMessageUpdateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdateSeagull; }
  float CalculateError(const NetworkMessage& other) const override;

  Vector3 pilotSpeed{0.0f, 0.0f, 0.0f};
  float pilotHeading = 0.0f;
  float pilotHeight = 0.0f;
  int32_t state = 0;
};

class NetworkMessageUpdatePositionSeagull : public NetworkMessageUpdatePositionVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdatePositionSeagull; }
  float CalculateError(const NetworkMessage& other) const override;

  float rpmWanted = 0.0f;
  float mainRotorWanted = 0.0f;
  float cyclicForwardWanted = 0.0f;
  float cyclicAsideWanted = 0.0f;
  float wingDiveWanted = 0.0f;
  float thrustWanted = 0.0f;
};

float SeagullUpdateError(const NetworkMessageUpdateSeagull& a, const NetworkMessageUpdateSeagull& b);
float SeagullPositionError(const NetworkMessageUpdatePositionSeagull& a, const NetworkMessageUpdatePositionSeagull& b);

// Installs the three kinds in the session's message table (idempotent); the creation is taken
// only from the session's server.
void RegisterSeagullMessages();
