#pragma once

// The cargo changes of a container (a crate, a vehicle, a weapon holder, a backpack) told to the
// other machines of the session: a weapon added (40) or removed (41), a magazine added (42, with
// its rounds) or removed (45, by class and rounds), a backpack added (43) or removed (44), all
// weapons, magazines or backpacks cleared (264, 265, 266). The
// container's owner sends each change as its cargo changes; the other machines apply it to their
// copy of the container.
//
// A change is taken only from the container's owner and only for a copy kept elsewhere; names
// are found in the banks, never made (an unknown one refuses the message with one report line);
// a backpack must be an entity of a backpack type.
//
// Main thread only; the formats are built once.

#include <cstdint>

#include "core/strings/rstring.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/network_message_format.hpp"

class Entity;
class EntityAI;
class Magazine;
class NetworkObjectFinder;
class WeaponType;

// The records and their formats are the catalogue's (net/messages/game_message_records.hpp).

// The format of a cargo change message type (40-45, 264-266), or null for another.
const NetworkMessageFormatBase* CargoMessageFormat(int messageType);

// Tell the session of a change of the container's cargo; nothing for a container kept
// elsewhere (its owner tells) or one without a network id.
void SendWeaponCargoChange(const EntityAI& container, const WeaponType& weapon, bool added);
void SendAddMagazineCargo(const EntityAI& container, Magazine& magazine);
void SendRemoveMagazineCargo(const EntityAI& container, const Magazine& magazine);
void SendBackpackCargoChange(const EntityAI& container, const Entity& backpack, bool added);
// Kind 0 weapons, 1 magazines, 2 backpacks (EntityAI::CargoKind).
void SendClearCargo(const EntityAI& container, int kind);

// Applies a received change to the copy of the container the finder names; false (nothing
// changed) when it is refused.
bool ReceiveCargoMessage(NetworkMessage& message, const NetworkObjectFinder& finder);

// Installs 40-45 and 264-266 in the session's message table (idempotent).
void RegisterCargoMessages();
