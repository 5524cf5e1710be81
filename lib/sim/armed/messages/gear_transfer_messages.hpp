#pragma once

// Gear handed between a soldier and a container (a crate, a vehicle, a weapon holder) when one
// of them is owned by another machine. The soldier's machine asks the container's owner (154
// weapon, 155 magazine, 156 backpack); the container's owner hands the item over (157, 158, 159)
// to the soldier's owner; what the soldier cannot take goes back (160, 161, 162).
//
// Names from a message are found in the banks, never made: an unknown one refuses the message
// with one report line. A request is taken only by the container's owner from the soldier's
// owner, a hand-over only by the soldier's owner from the container's owner, a return only by the
// container's owner.
//
// A return names no soldier, so the container's owner takes one only when it answers a hand-over
// this machine sent to the sender (each hand-over is taken back once, the oldest forgotten past
// kPendingGearHandOvers), or when the sender owns a soldier standing within gear-action reach of
// the container (what a soldier puts into a container kept elsewhere). Anything else is refused:
// a peer cannot fill a container it has no soldier at.
//
// Main thread only; the formats are built once.

#include <cstdint>

#include "core/strings/rstring.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/network_message_format.hpp"

class Entity;
class EntityAI;
class EntityAIFull;
class Magazine;
class MagazineType;
class NetworkObjectFinder;
class WeaponType;

// The records and their formats are the catalogue's (net/messages/game_message_records.hpp).

// The hand-overs remembered for their returns.
constexpr int kPendingGearHandOvers = 64;

// What a return gives back: the weapon or magazine type's name, the magazine's identity and
// rounds, or the backpack's id.
struct GearReturnItem {
  RStringCT name;
  NetworkIdField item;
  int32_t ammo = 0;
};

// Takes back the hand-over this machine sent from the container to a soldier of the sending
// machine that the return of the type (160-162) answers: a weapon of the name; the magazine of
// that identity and type with no more rounds than it left with; the backpack of that id. False
// when none is pending.
bool TakeBackGearHandOver(int returnType, const NetworkIdField& container, int senderCreator,
                          const GearReturnItem& item);
// Forgets every pending hand-over (a session's end).
void ClearPendingGearHandOvers();

// The format of a gear transfer message type (154-162), or null for another.
const NetworkMessageFormatBase* GearTransferFormat(int messageType);

// The requests and answers, sent through the network manager to the machines of the session.
void AskWeapon(EntityAI* container, EntityAIFull* soldier, const WeaponType* weapon, int slots, bool useBackpack);
void AskMagazine(EntityAI* container, EntityAIFull* soldier, const MagazineType* type, bool useBackpack);
void AskBackpack(EntityAI* container, EntityAIFull* soldier, const char* name);
void ReplaceWeapon(EntityAI* container, EntityAIFull* soldier, const WeaponType* weapon, bool useBackpack);
void ReplaceMagazine(EntityAI* container, EntityAIFull* soldier, Magazine* magazine, bool reload, bool useBackpack);
void ReplaceBackpack(EntityAI* container, EntityAIFull* soldier, Entity* backpack);
void ReturnWeapon(EntityAI* container, const WeaponType* weapon);
void ReturnMagazine(EntityAI* container, Magazine* magazine);
void ReturnBackpack(EntityAI* container, Entity* backpack);

// What a received message names: the magazine a record (113) describes, with its own rounds and
// identity (null for no record or an unknown type, which the bank reports); the backpack an id
// names, only an entity of a backpack type (else null, with "Object %d:%d is no backpack" for a
// non-null id).
Ref<Magazine> GearMagazineOf(const Ref<NetworkMessage>& record);
Entity* GearBackpackOf(const NetworkIdField& id, const NetworkObjectFinder& finder);

// The receipts and the registration are the soldier's (sim/soldier/gear/gear_transfer_receipt.hpp).
