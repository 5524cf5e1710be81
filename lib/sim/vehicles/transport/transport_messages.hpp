#pragma once

// The general update of a transport (97): the fully armed entity's items, then the crew by
// seat, the lock, the hatch, fuel and engine, manual fire and the respawn values. The vehicle
// kinds' general updates build on it.

#include <cstdint>

#include "sim/armed/messages/armed_messages.hpp"

constexpr int32_t NMTUpdateTransport = 97;

class NetworkMessageUpdateTransport : public NetworkMessageUpdateVehicleAIFull {
public:
  int GetNetworkMessageType() const override { return NMTUpdateTransport; }
  float CalculateError(const NetworkMessage& other) const override;
  // The fully armed entity's share, 10000 for another driver or commander, 5000 per differing
  // cargo seat (the length difference and the differing common entries), 50 for other cargo
  // locks, 100 for each other value, 10 for the hatch, 0.1 per unit of fuel.
  float TransportError(const NetworkMessageUpdateTransport& o) const;
  // The transport items' share alone.
  float TransportItemsError(const NetworkMessageUpdateTransport& o) const;

  NetworkIdField driver;
  bool driverLocked = false;
  NetworkIdField effCommander;
  AutoArray<NetworkIdField> manCargo;
  AutoArray<bool> cargoLocked;
  NetworkIdField comFireTarget;
  int32_t lock = 1;
  float driverHiddenWanted = 0.0f;
  float fuel = 0.0f;
  bool engineOff = false;
  bool manualFire = false;
  int32_t respawnSide = 4;
  bool respawning = false;
  bool respawnFlying = false;
  NetworkIdField respawnUnit;
  float respawnDelay = -1.0f;
  int32_t respawnCount = 0;
  bool enableVisionMode = true;
  bool allowCrewInImmobile = true;
};

// The transport's items after the fully armed entity's (general update only), and their fields.
void DeclareTransportFormat(int messageClass, NetworkMessageFormatBase& format);
void BindTransportUpdateFormat(NetworkMessageFormatBase& format);
const NetworkMessageFormatBase& TransportUpdateFormat();
// Installs 97 in the session's message table (idempotent).
void RegisterTransportMessages();
