#pragma once

// The network records of armed entities: the general update of an armed entity (94) adds the
// pilot light and the weapon it holds assembled to the entity's general update; that of a fully
// armed entity (95) adds the fire target and its weapons, carried as the nested weapons message
// (179) with its magazines (113).
//
// Main thread only; the formats are built once.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/entity_message_records.hpp"

constexpr int32_t NMTUpdateVehicleAI = 94;
constexpr int32_t NMTUpdateVehicleAIFull = 95;
constexpr int32_t NMTUpdateEntityAIWeapons = 179;
constexpr int32_t NMTUpdateDamageVehicleAI = 124;

class Entity;
class Object;

// The network id of an object as a message field: none for none; an object without a network
// id is logged ("Ref to nonnetwork object %s") and goes out as none.
NetworkIdField ArmedNetworkRef(const Object* object);
// The entity of this machine's session that the field names; null for none or an unknown id.
Entity* ArmedNetworkObject(const NetworkIdField& field);

class NetworkMessageMagazine;
// The entry as a magazine record (113), null for none or another kind (no cast search: the error
// estimates walk every entry of every update).
const NetworkMessageMagazine* MagazineEntryOf(const NetworkMessage* entry);

// Names equal without case; shared pooled text compares equal without a walk.
inline bool SameNameNoCase(const char* a, const char* b) { return a == b || CompareNoCase(a, b) == 0; }

// The measures the weapons message's error sums. Magazine entries are magazine records (113).
// 100 when the lists differ in length, or at the first position where one side has no magazine
// or the identities (creator, id) differ; else 0.1 times the summed ammunition differences.
float MagazineListError(const AutoArray<Ref<NetworkMessage>>& a, const AutoArray<Ref<NetworkMessage>>& b);
// 1 when the lengths or any element differ, else 0.
float IntListError(const AutoArray<int>& a, const AutoArray<int>& b);
// 1 when the lengths or any pair of names (compared without case) differ, else 0.
float NameListError(const AutoArray<RStringCT>& a, const AutoArray<RStringCT>& b);

class NetworkMessageUpdateEntityAIWeapons : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTUpdateEntityAIWeapons; }
  // 100 each for the current slot, the weapon names, the slots, the aimed value and the
  // backpack, plus the magazine measure.
  float CalculateError(const NetworkMessage& other) const override;

  bool initialUpdate = false;
  int32_t currentWeapon = 0;
  AutoArray<RStringCT> weapons;
  AutoArray<Ref<NetworkMessage>> magazines;
  AutoArray<int> magazineSlots;
  float targetAimed = 0.0f;
  bool laserTargetOn = false;
  NetworkIdField backpack;
};

// The damage update of an armed entity: the entity's, then "isDead".
class NetworkMessageUpdateDamageVehicleAI : public NetworkMessageUpdateDamageVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdateDamageVehicleAI; }
  // The entity's damage error and 10000 when "isDead" differs.
  float CalculateError(const NetworkMessage& other) const override;

  bool isDead = false;
};

class NetworkMessageUpdateVehicleAI : public NetworkMessageUpdateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdateVehicleAI; }
  // The entity's share, 10 when the pilot light differs, the supply messages' error when both
  // carry one, 100 when the assembled weapon differs.
  float CalculateError(const NetworkMessage& other) const override;
  float VehicleAIError(const NetworkMessageUpdateVehicleAI& o) const;

  bool pilotLight = false;
  Ref<NetworkMessage> supply;  // a supply message (150), none for an entity without supply
  NetworkIdField assembleTo;
};

class NetworkMessageUpdateVehicleAIFull : public NetworkMessageUpdateVehicleAI {
public:
  int GetNetworkMessageType() const override { return NMTUpdateVehicleAIFull; }
  // The armed entity's share, 100 when the fire target differs, the weapons message's error.
  float CalculateError(const NetworkMessage& other) const override;
  float VehicleAIFullError(const NetworkMessageUpdateVehicleAIFull& o) const;

  NetworkIdField fireTarget;
  Ref<NetworkMessage> weapons;  // a weapons message (179)
};

// The formats, declared in their item order and bound to the records.
const NetworkMessageFormatBase& WeaponsMessageFormat();
const NetworkMessageFormatBase& VehicleAIUpdateFormat();
const NetworkMessageFormatBase& VehicleAIDamageFormat();
const NetworkMessageFormatBase& VehicleAIFullUpdateFormat();
// The armed entity's items after the entity's of the same class (damage: "isDead"; update:
// "pilotLight", "assembleTo"; the fully armed entity's then "fireTarget", "weapons").
void DeclareVehicleAIFormat(int messageClass, NetworkMessageFormatBase& format);
void DeclareVehicleAIFullFormat(int messageClass, NetworkMessageFormatBase& format);
// Binds the items above (and the entity's) to the fields of the records.
void BindVehicleAIFullUpdateFormat(NetworkMessageFormatBase& format);

// Installs 94, 95, 124, the nested 179 and 113 in the session's message table (idempotent).
void RegisterArmedMessages();
