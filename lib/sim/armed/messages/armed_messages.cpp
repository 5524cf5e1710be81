/*
 * Builds the network records of armed entities and measures how far two records of one kind are
 * apart. The format builders declare a record's items and tie each to a field, with derived kinds
 * extending the entity's own items. RegisterArmedMessages then hands each format to the message
 * table together with a function that makes an empty record. The error methods add weighted
 * differences, a derived kind starting from its base's sum and leaving nested supply and weapons
 * records to their own CalculateError. The weights stand both in the formats and in the error
 * methods, so a change to one concerns the other.
 */
#include "sim/armed/messages/armed_messages.hpp"

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "net/messages/network_message_codec.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/types/magazine_type.hpp"

NetworkIdField ArmedNetworkRef(const Object* object) {
  if (!object) return NetworkIdField();
  const NetworkId id = object->GetNetworkId();
  if (id.IsNull()) {
    LogMessage("Ref to nonnetwork object %s", object->GetDebugName().CStr());
    return NetworkIdField();
  }
  return NetworkIdField{id.creator, id.id};
}

Entity* ArmedNetworkObject(const NetworkIdField& field) {
  // The default field is what ArmedNetworkRef writes for none, so it is answered without asking
  // the network manager.
  if (field == NetworkIdField()) return nullptr;
  return GetNetworkManager()->FindNetworkObject(NetworkId{field.creator, field.id});
}

const NetworkMessageMagazine* MagazineEntryOf(const NetworkMessage* entry) {
  // The type number alone justifies the static_cast: a record that reports NMTMagazine must be a
  // NetworkMessageMagazine.
  return entry && entry->GetNetworkMessageType() == NMTMagazine ? static_cast<const NetworkMessageMagazine*>(entry) : nullptr;
}

float MagazineListError(const AutoArray<Ref<NetworkMessage>>& a, const AutoArray<Ref<NetworkMessage>>& b) {
  // The loop indexes both lists by the size of a, so unequal lengths have to leave first.
  if (a.Size() != b.Size()) return 100.0f;
  float ammo = 0.0f;
  for (int i = 0; i < a.Size(); i++) {
    const NetworkMessageMagazine* ma = MagazineEntryOf(a[i].GetRef());
    const NetworkMessageMagazine* mb = MagazineEntryOf(b[i].GetRef());
    // Two empty positions match. An entry of another kind reads as null here too, so two of those
    // also count as equal.
    if (!ma && !mb) continue;
    // Leaving here drops the ammunition summed so far: the result is the flat 100 or the
    // ammunition measure, not a mix of both.
    if (!ma || !mb || ma->creator != mb->creator || ma->id != mb->id) return 100.0f;
    // Absolute values keep a gain in one magazine from cancelling a loss in another: 30 against 25
    // and 10 against 12 sum to 5 + 2 = 7, which returns as 0.7.
    ammo += std::fabs(static_cast<float>(ma->ammo - mb->ammo));
  }
  return 0.1f * ammo;
}

// Order counts: {1, 2} against {2, 1} gives 1. Two empty lists give 0.
float IntListError(const AutoArray<int>& a, const AutoArray<int>& b) {
  if (a.Size() != b.Size()) return 1.0f;
  for (int i = 0; i < a.Size(); i++) {
    if (a[i] != b[i]) return 1.0f;
  }
  return 0.0f;
}

float NameListError(const AutoArray<RStringCT>& a, const AutoArray<RStringCT>& b) {
  if (a.Size() != b.Size()) return 1.0f;
  for (int i = 0; i < a.Size(); i++) {
    // Names are compared position by position, so the same names in another order count as a
    // difference.
    if (!SameNameNoCase(a[i].CStr(), b[i].CStr())) return 1.0f;
  }
  return 0.0f;
}

float NetworkMessageUpdateEntityAIWeapons::CalculateError(const NetworkMessage& other) const {
  // A record of another kind gives 0, and the check must stay ahead of the static_cast below.
  if (other.GetNetworkMessageType() != NMTUpdateEntityAIWeapons) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdateEntityAIWeapons&>(other);
  float error = currentWeapon != o.currentWeapon ? 100.0f : 0.0f;
  // The name and slot measures are 0 or 1, so the factor makes each a flat 100 however many
  // entries differ. The magazine measure is already scaled and goes in as it is. Example: another
  // current weapon and one magazine 10 rounds lower give 100 + 1 = 101.
  error += 100.0f * NameListError(weapons, o.weapons);
  error += MagazineListError(magazines, o.magazines);
  error += 100.0f * IntListError(magazineSlots, o.magazineSlots);
  if (targetAimed != o.targetAimed) error += 100.0f;
  if (!(backpack == o.backpack)) error += 100.0f;
  return error;
}

float NetworkMessageUpdateDamageVehicleAI::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdateDamageVehicleAI) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdateDamageVehicleAI&>(other);
  // The terms differ widely in scale: dammage 0.5 against 0.25 adds 25, while a flag that differs
  // adds 10000.
  float error = std::fabs(dammage - o.dammage) * 100.0f;
  if (isDestroyed != o.isDestroyed) error += 10000.0f;
  error += 10000.0f * ArrayDifference(hit, o.hit);
  return isDead != o.isDead ? error + 10000.0f : error;
}

// Kept apart from CalculateError, which takes nothing but type 94: a type 95 record would give 0
// there, so the fully armed record calls this method for its base share.
float NetworkMessageUpdateVehicleAI::VehicleAIError(const NetworkMessageUpdateVehicleAI& o) const {
  float error = VehicleError(o);
  if (pilotLight != o.pilotLight) error += 10.0f;
  if (supply && o.supply) error += supply->CalculateError(*o.supply);
  if (!(assembleTo == o.assembleTo)) error += 100.0f;
  return error;
}

float NetworkMessageUpdateVehicleAI::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdateVehicleAI) return 0.0f;
  return VehicleAIError(static_cast<const NetworkMessageUpdateVehicleAI&>(other));
}

// Sums along the class chain. When just the pilot light and the fire target differ, the result is
// 10 + 100 = 110 on top of the entity's share.
float NetworkMessageUpdateVehicleAIFull::VehicleAIFullError(const NetworkMessageUpdateVehicleAIFull& o) const {
  float error = VehicleAIError(o);
  if (!(fireTarget == o.fireTarget)) error += 100.0f;
  if (weapons && o.weapons) error += weapons->CalculateError(*o.weapons);
  return error;
}

float NetworkMessageUpdateVehicleAIFull::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdateVehicleAIFull) return 0.0f;
  return VehicleAIFullError(static_cast<const NetworkMessageUpdateVehicleAIFull&>(other));
}

void DeclareVehicleAIFormat(int messageClass, NetworkMessageFormatBase& format) {
  // The entity's items are declared first, so the items added here follow them and leave their
  // order as it was.
  Entity::DeclareFormat(messageClass, format);
  if (messageClass == NMCUpdateDamage) format.AddBool("isDead", NDTBool, NCTNone, false, "", 1, 10000.0f);
  if (messageClass != NMCUpdateGeneric) return;
  format.AddBool("pilotLight", NDTBool, NCTNone, false, "", 1, 10.0f);
  // An entity may have no supply, which is why this nested message is optional.
  format.AddRef("supply", NDTOptionalMessage, NMTUpdateSupply, "", 2, 1.0f);
  format.Add("assembleTo", NDTNetworkId, NCTNone, "", 1, 100.0f);
}

void DeclareVehicleAIFullFormat(int messageClass, NetworkMessageFormatBase& format) {
  DeclareVehicleAIFormat(messageClass, format);
  if (messageClass != NMCUpdateGeneric) return;
  format.Add("fireTarget", NDTNetworkId, NCTNone, "", 1, 100.0f);
  // Not optional like the supply: EntityAIFull::TransferMsg makes a weapons record for each
  // general update it sends.
  format.AddRef("weapons", NDTMessage, NMTUpdateEntityAIWeapons, "", 2, 1.0f);
}

// Binds the armed entity's three items again, with offsets taken from the full record, before its
// own two. Items are named by strings the compiler does not check, so a renamed item must change
// both here and where it is declared.
void BindVehicleAIFullUpdateFormat(NetworkMessageFormatBase& format) {
  using M = NetworkMessageUpdateVehicleAIFull;
  Entity::BindUpdateFormat(format);
  format.BindItemOffset("pilotLight", MessageFieldOffset(&M::pilotLight));
  format.BindItemOffset("supply", MessageFieldOffset(&M::supply));
  format.BindItemOffset("assembleTo", MessageFieldOffset(&M::assembleTo));
  format.BindItemOffset("fireTarget", MessageFieldOffset(&M::fireTarget));
  format.BindItemOffset("weapons", MessageFieldOffset(&M::weapons));
}

const NetworkMessageFormatBase& WeaponsMessageFormat() {
  // Built by the lambda on the first call and kept until the program ends, so the address that
  // RegisterArmedMessages passes on stays valid. The other format functions here work the same
  // way.
  static const NetworkMessageFormatBase format = [] {
    using M = NetworkMessageUpdateEntityAIWeapons;
    NetworkMessageFormatBase f;
    // This item and laserTargetOn carry 0.0f as their last argument and have no term in
    // CalculateError.
    f.AddBool("initialUpdate", NDTBool, NCTNone, false, "", 0, 0.0f);
    f.AddInt("currentWeapon", NDTInteger, NCTSmallSigned, 0, "", 1, 100.0f);
    f.Add("weapons", NDTStringArray, NCTSmallSigned, "", 1, 100.0f);
    f.AddRef("magazines", NDTMessageArray, NMTMagazine, "", 6, 1.0f);
    f.Add("magazineSlots", NDTIntArray, NCTSmallSigned, "", 1, 100.0f);
    f.AddFloat("targetAimed", NDTFloat, NCTNone, 0.0f, "", 1, 100.0f);
    f.AddBool("laserTargetOn", NDTBool, NCTNone, false, "", 0, 0.0f);
    f.Add("backpack", NDTNetworkId, NCTNone, "", 1, 100.0f);
    f.BindItemOffset("initialUpdate", MessageFieldOffset(&M::initialUpdate));
    f.BindItemOffset("currentWeapon", MessageFieldOffset(&M::currentWeapon));
    f.BindItemOffset("weapons", MessageFieldOffset(&M::weapons));
    f.BindItemOffset("magazines", MessageFieldOffset(&M::magazines));
    f.BindItemOffset("magazineSlots", MessageFieldOffset(&M::magazineSlots));
    f.BindItemOffset("targetAimed", MessageFieldOffset(&M::targetAimed));
    f.BindItemOffset("laserTargetOn", MessageFieldOffset(&M::laserTargetOn));
    f.BindItemOffset("backpack", MessageFieldOffset(&M::backpack));
    return f;
  }();
  return format;
}

const NetworkMessageFormatBase& VehicleAIUpdateFormat() {
  static const NetworkMessageFormatBase format = [] {
    using M = NetworkMessageUpdateVehicleAI;
    NetworkMessageFormatBase f;
    DeclareVehicleAIFormat(NMCUpdateGeneric, f);
    Entity::BindUpdateFormat(f);
    f.BindItemOffset("pilotLight", MessageFieldOffset(&M::pilotLight));
    f.BindItemOffset("supply", MessageFieldOffset(&M::supply));
    f.BindItemOffset("assembleTo", MessageFieldOffset(&M::assembleTo));
    return f;
  }();
  return format;
}

const NetworkMessageFormatBase& VehicleAIDamageFormat() {
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    // The same declaring function with the damage class yields the entity's damage items and
    // isDead, which is why the entity's damage binding goes with it.
    DeclareVehicleAIFormat(NMCUpdateDamage, f);
    Entity::BindDamageFormat(f);
    f.BindItemOffset("isDead", MessageFieldOffset(&NetworkMessageUpdateDamageVehicleAI::isDead));
    return f;
  }();
  return format;
}

const NetworkMessageFormatBase& VehicleAIFullUpdateFormat() {
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    DeclareVehicleAIFullFormat(NMCUpdateGeneric, f);
    BindVehicleAIFullUpdateFormat(f);
    return f;
  }();
  return format;
}

void RegisterArmedMessages() {
  NestedMessageKind magazine;
  magazine.format = &Magazine::MessageFormat();
  // The record made must be of the class whose fields the format was bound to, because the offsets
  // are applied to it.
  magazine.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageMagazine()); };
  RegisterNestedMessageKind(NMTMagazine, magazine);
  NestedMessageKind weapons;
  weapons.format = &WeaponsMessageFormat();
  weapons.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateEntityAIWeapons()); };
  RegisterNestedMessageKind(NMTUpdateEntityAIWeapons, weapons);
  NestedMessageKind supply;
  supply.format = &Supply::MessageFormat();
  supply.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateSupply()); };
  RegisterNestedMessageKind(NMTUpdateSupply, supply);
  UpdateMessageKind ai;
  ai.format = &VehicleAIUpdateFormat();
  ai.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateVehicleAI()); };
  ai.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateVehicleAI, ai);
  UpdateMessageKind full;
  full.format = &VehicleAIFullUpdateFormat();
  full.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateVehicleAIFull()); };
  // Types 94 and 95 share this class; the entity's GetNetworkMessageType chooses between them.
  full.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateVehicleAIFull, full);
  UpdateMessageKind damage;
  damage.format = &VehicleAIDamageFormat();
  damage.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateDamageVehicleAI()); };
  // Fully armed entities use this damage record too, since EntityAIFull replaces just the general
  // update's type.
  damage.messageClass = NMCUpdateDamage;
  RegisterUpdateMessageKind(NMTUpdateDamageVehicleAI, damage);
}
