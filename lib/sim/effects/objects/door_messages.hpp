#pragma once

// The door's network records: its general update (246) with the items of an armed entity's
// update, and its position update (247) with the items of an entity's position update.

#include <cstdint>

#include "net/messages/entity_message_records.hpp"
#include "net/messages/network_message_codec.hpp"

constexpr int32_t NMTUpdateDoor = 246;
constexpr int32_t NMTUpdatePositionDoor = 247;

class NetworkMessageUpdateDoor : public NetworkMessageUpdateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdateDoor; }
  // As the vehicle update's error, between two door updates.
  float CalculateError(const NetworkMessage& other) const override;
};

class NetworkMessageUpdatePositionDoor : public NetworkMessageUpdatePositionVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdatePositionDoor; }
  // As the vehicle position update's error, between two door updates.
  float CalculateError(const NetworkMessage& other) const override;
};

const NetworkMessageFormatBase& DoorUpdateFormat();
const NetworkMessageFormatBase& DoorPositionFormat();
// Installs the two kinds in the session's message table (idempotent).
void RegisterDoorMessages();
