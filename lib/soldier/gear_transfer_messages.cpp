// The gear hand-over messages between a soldier and a container owned by different machines
// (154-162): formats, senders and the receipts.

#include "soldier/gear_transfer_messages.hpp"

#include "armed/entity_ai.hpp"
#include "armed/magazine_type.hpp"
#include "armed/weapon_type_bank.hpp"
#include "armed/weapon_types.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "network/in_process/in_process_network.hpp"
#include "network/network_manager.hpp"
#include "soldier/soldier.hpp"

namespace {

// An entity without a network id cannot be named to another machine, so it gives the same empty
// field as a null pointer. The receiver's GearObjectOf turns that field back into null, and the
// party checks then refuse the message.
NetworkIdField GearRefOf(const Entity* entity) {
  if (!entity) return NetworkIdField();
  const NetworkId id = entity->GetNetworkId();
  if (id.IsNull()) {
    LogMessage("Ref to nonnetwork object %s", entity->GetDebugName().CStr());
    return NetworkIdField();
  }
  return NetworkIdField{id.creator, id.id};
}

Entity* GearObjectOf(const NetworkIdField& id, const NetworkObjectFinder& finder) {
  // The empty field stands for "no object" and is answered here without asking the finder.
  if (id == NetworkIdField()) return nullptr;
  return finder.FindObject(NetworkId{id.creator, id.id});
}

// The backpack a message names: only an entity of a backpack type (a container naming itself or a
// soldier would hold itself).
Entity* GearBackpackOf(const NetworkIdField& id, const NetworkObjectFinder& finder) {
  Entity* backpack = GearObjectOf(id, finder);
  // The type pointer is tested before IsBackpack because an entity may have no type.
  if (!backpack || !backpack->GetEntityType() || !backpack->GetEntityType()->IsBackpack()) {
    // A message that names nothing is refused quietly; the log line is kept for an id that was
    // given but leads to no backpack.
    if (!(id == NetworkIdField())) LogMessage("Object %d:%d is no backpack", id.creator, id.id);
    return nullptr;
  }
  return backpack;
}

// Ownership is read from the creator half of the network id: an entity with id 3:17 belongs to the
// sender whose SenderCreator is 3. A null entity belongs to nobody.
bool OwnedBySender(const Entity* entity, const NetworkObjectFinder& finder) {
  return entity && entity->GetNetworkId().creator == finder.SenderCreator();
}

// The one way out for all the senders below. The message passed in is a local of the sender and
// ends with it.
void SendGear(const NetworkMessage& message) { GetNetworkManager()->SendObjectRequest(message); }

// The magazine record of a magazine, filled by its own transfer.
Ref<NetworkMessage> GearMagazineRecord(Magazine& magazine) {
  Ref<NetworkMessageMagazine> record(new NetworkMessageMagazine());
  // The last argument picks the direction: true writes the magazine into the record, false in
  // GearMagazineOf reads it back. Both sides use the class NMCCreate, so the same set of fields is
  // written and read.
  MessageTransferContext sending(record.GetRef(), NMCCreate, true);
  magazine.TransferMsg(sending);
  return Ref<NetworkMessage>(record.GetRef());
}

// The magazine a record describes; null (reported) for a missing record or an unknown type.
Ref<Magazine> GearMagazineOf(const Ref<NetworkMessage>& message) {
  // The cast gives null for an empty reference as well as for a record of another kind, so one
  // test covers both.
  auto* record = dynamic_cast<NetworkMessageMagazine*>(message.GetRef());
  if (!record) return Ref<Magazine>();
  // An unknown type is reported by the bank.
  Ref<Magazine> magazine = Magazine::CreateFromMessage(*record);
  if (!magazine) return magazine;
  // Building a magazine takes two steps: CreateFromMessage makes the object from the type in the
  // record, then this transfer fills in its state.
  MessageTransferContext receiving(record, NMCCreate, false);
  magazine->TransferMsg(receiving);
  return magazine;
}

// The bank reports an unknown name.
Ref<WeaponType> GearWeaponOf(const RStringCT& name) { return WeaponTypes().Find(name.CStr()); }

// The container and soldier of a request (the container kept here, the soldier's machine
// asking) or of a hand-over (the soldier kept here, the container's machine handing over).
struct GearParties {
  // Both pointers may be set, or just one of them, even when the check that filled them returned
  // false. Use them only after it returned true.
  EntityAI* container = nullptr;
  EntityAIFull* soldier = nullptr;
};

// Accepts a request only if this machine keeps the container, since the cargo is changed here, and
// if the soldier belongs to the machine that asks. With sender 3, a soldier 3:17 passes and a
// soldier 4:17 is refused.
bool GearRequestParties(const NetworkMessageGearTransfer& m, const NetworkObjectFinder& finder, GearParties& out) {
  out.container = DynCast<EntityAI>(GearObjectOf(m.from, finder));
  out.soldier = DynCast<EntityAIFull>(GearObjectOf(m.to, finder));
  if (!out.container || !out.soldier || !out.container->IsLocal() || !OwnedBySender(out.soldier, finder)) {
    LogMessage("Gear request %d refused", m.GetNetworkMessageType());
    return false;
  }
  return true;
}

// The mirror image of GearRequestParties: now the soldier must be kept here and the container must
// belong to the sender. The fields keep their meaning, so "from" is still the container and "to"
// the soldier.
bool GearHandOverParties(const NetworkMessageGearTransfer& m, const NetworkObjectFinder& finder, GearParties& out) {
  out.container = DynCast<EntityAI>(GearObjectOf(m.from, finder));
  out.soldier = DynCast<EntityAIFull>(GearObjectOf(m.to, finder));
  if (!out.container || !out.soldier || !out.soldier->IsLocal() || !OwnedBySender(out.container, finder)) {
    LogMessage("Gear hand-over %d refused", m.GetNetworkMessageType());
    return false;
  }
  return true;
}

// The container of a return, kept here.
EntityAI* GearReturnContainer(const NetworkIdField& from, const NetworkObjectFinder& finder, int messageType) {
  // A return names no soldier, so the container is the only party to look up.
  auto* container = DynCast<EntityAI>(GearObjectOf(from, finder));
  if (!container || !container->IsLocal()) {
    LogMessage("Gear return %d refused", messageType);
    return nullptr;
  }
  return container;
}

// The soldier takes the weapon from the container: directly when he is kept here, else his
// owner is handed it.
bool GiveWeapon(EntityAI& container, EntityAIFull& soldier, WeaponType& weapon, bool useBackpack) {
  // The caller must already have taken the weapon out of the cargo. For a remote soldier true
  // means only that the hand-over was sent; his owner may still refuse and answer with
  // ReturnWeapon.
  if (!soldier.IsLocal()) {
    ReplaceWeapon(&container, &soldier, &weapon, useBackpack);
    return true;
  }
  auto* man = DynCast<Man>(&soldier);
  if (man && man->ReceiveWeapon(&container, &weapon)) return true;
  // The weapon left the cargo before this call, so a refusal has to put one back or it would be
  // lost.
  container.AddWeaponCargoGlobal(&weapon, 1);
  return false;
}

// Works like GiveWeapon, but passes on the magazine object itself, so its state travels with it.
// The caller must hold a reference during the call, because the cargo no longer does.
bool GiveMagazine(EntityAI& container, EntityAIFull& soldier, Magazine& magazine, bool reload, bool useBackpack) {
  if (!soldier.IsLocal()) {
    ReplaceMagazine(&container, &soldier, &magazine, reload, useBackpack);
    return true;
  }
  auto* man = DynCast<Man>(&soldier);
  if (man && man->ReceiveMagazine(&container, &magazine, reload)) return true;
  container.AddMagazineToCargo(&magazine, true);
  return false;
}

// Serves a request on the container's machine: check the parties, take the weapon from the cargo,
// then give it. Removing comes first, so two requests for the last weapon cannot both succeed: the
// second finds nothing to remove and ends with false.
bool ReceiveAskWeapon(NetworkMessageAskWeapon& m, const NetworkObjectFinder& finder) {
  GearParties parties;
  if (!GearRequestParties(m, finder, parties)) return false;
  Ref<WeaponType> weapon = GearWeaponOf(m.weapon);
  // Only what the container holds is given.
  if (!weapon || !parties.container->RemoveWeaponCargo(weapon.GetRef())) return false;
  return GiveWeapon(*parties.container, *parties.soldier, *weapon, m.useBackpack);
}

bool ReceiveAskMagazine(NetworkMessageAskMagazine& m, const NetworkObjectFinder& finder) {
  GearParties parties;
  if (!GearRequestParties(m, finder, parties)) return false;
  // The request names only a type; which magazine of that type is given is decided here, from the
  // cargo as it is now.
  const Ref<MagazineType> type = MagazineTypes().Find(m.type.CStr());
  if (!type) return false;
  // The reference is taken before the magazine leaves the cargo, so the object lives on until it
  // has been given or put back.
  Ref<Magazine> magazine(parties.container->FindBestCargoMagazine(type.GetRef()));
  if (!magazine || !parties.container->RemoveMagazineCargo(magazine.GetRef())) return false;
  // The request carries no reload wish, so the hand-over that follows from it has reload false.
  return GiveMagazine(*parties.container, *parties.soldier, *magazine, false, m.useBackpack);
}

// Runs on the soldier's machine after the container's machine has already removed the weapon. The
// result tells whether the soldier took it: false is also returned when the weapon was sent back.
bool ReceiveReplaceWeapon(NetworkMessageReplaceWeapon& m, const NetworkObjectFinder& finder) {
  GearParties parties;
  if (!GearHandOverParties(m, finder, parties)) return false;
  Ref<WeaponType> weapon = GearWeaponOf(m.weapon);
  if (!weapon) return false;
  auto* man = DynCast<Man>(parties.soldier);
  if (man && man->ReceiveWeapon(parties.container, weapon.GetRef())) return true;
  // What he cannot take goes back.
  ReturnWeapon(parties.container, weapon.GetRef());
  return false;
}

// The magazine is rebuilt here from the nested record, so the soldier receives a new object
// carrying the state that was sent.
bool ReceiveReplaceMagazine(NetworkMessageReplaceMagazine& m, const NetworkObjectFinder& finder) {
  GearParties parties;
  if (!GearHandOverParties(m, finder, parties)) return false;
  Ref<Magazine> magazine = GearMagazineOf(m.magazine);
  if (!magazine) return false;
  auto* man = DynCast<Man>(parties.soldier);
  if (man && man->ReceiveMagazine(parties.container, magazine.GetRef(), m.reload)) return true;
  // The rebuilt magazine is written into a fresh record, so the container gets back the state that
  // came with the hand-over.
  ReturnMagazine(parties.container, magazine.GetRef());
  return false;
}

// A backpack is an entity, so the message carries its network id and no copy of it; the id must
// lead to an object on this machine. Whether the soldier can carry one is asked before TakeBag.
bool ReceiveReplaceBackpack(NetworkMessageReplaceBackpack& m, const NetworkObjectFinder& finder) {
  GearParties parties;
  if (!GearHandOverParties(m, finder, parties)) return false;
  Entity* backpack = GearBackpackOf(m.backpack, finder);
  if (!backpack || !parties.soldier->CanCarryBackpack()) return false;
  parties.soldier->TakeBag(backpack);
  return true;
}

// Last leg of a hand-over, run on the container's machine. Call it only with one of the three
// return messages: the casts rely on the message type, and the default branch takes whatever is
// not a weapon or a magazine for a backpack return.
bool ReceiveGearReturn(NetworkMessage& message, const NetworkObjectFinder& finder) {
  switch (message.GetNetworkMessageType()) {
    case NMTReturnWeapon: {
      auto& m = static_cast<NetworkMessageReturnWeapon&>(message);
      EntityAI* container = GearReturnContainer(m.from, finder, NMTReturnWeapon);
      // A refused container leaves the weapon null too, so the test below covers both cases and
      // the container is valid after it. The other two branches work the same way.
      Ref<WeaponType> weapon = container ? GearWeaponOf(m.weapon) : Ref<WeaponType>();
      if (!weapon) return false;
      container->AddWeaponCargoGlobal(weapon.GetRef(), 1);
      return true;
    }
    case NMTReturnMagazine: {
      auto& m = static_cast<NetworkMessageReturnMagazine&>(message);
      EntityAI* container = GearReturnContainer(m.from, finder, NMTReturnMagazine);
      Ref<Magazine> magazine = container ? GearMagazineOf(m.magazine) : Ref<Magazine>();
      if (!magazine) return false;
      container->AddMagazineToCargo(magazine.GetRef(), true);
      return true;
    }
    default: {
      auto& m = static_cast<NetworkMessageReturnBackpack&>(message);
      EntityAI* container = GearReturnContainer(m.from, finder, NMTReturnBackpack);
      Entity* backpack = container ? GearBackpackOf(m.backpack, finder) : nullptr;
      if (!backpack) return false;
      container->AddBackpackCargo(backpack);
      return true;
    }
  }
}

struct GearFormats {
  // Each array is ordered weapon, magazine, backpack; GearTransferFormat computes its index from
  // that order.
  NetworkMessageFormatBase ask[3], replace[3], giveBack[3];
};

// Adds the two parties that requests and hand-overs share. M must be the message's own record
// type, because the offsets are taken from its members. An item is added first and then bound by
// the same name.
template <class M>
void BindGearParties(NetworkMessageFormatBase& f) {
  f.Add("from", NDTNetworkId, NCTNone, "", 0, 0.0f);
  f.Add("to", NDTNetworkId, NCTNone, "", 0, 0.0f);
  f.BindItemOffset("from", MessageFieldOffset(&M::from));
  f.BindItemOffset("to", MessageFieldOffset(&M::to));
}

// Built on the first call and kept until the program ends, so the pointers handed out by
// GearTransferFormat and stored at registration stay valid.
const GearFormats& Formats() {
  static const GearFormats formats = [] {
    GearFormats g;
    {
      using M = NetworkMessageAskWeapon;
      NetworkMessageFormatBase& f = g.ask[0];
      BindGearParties<M>(f);
      f.Add("weapon", NDTString, NCTSmallSigned, "", 0, 0.0f);
      f.AddInt("slots", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
      f.AddBool("useBackpack", NDTBool, NCTNone, false, "", 0, 0.0f);
      f.BindItemOffset("weapon", MessageFieldOffset(&M::weapon));
      f.BindItemOffset("slots", MessageFieldOffset(&M::slots));
      f.BindItemOffset("useBackpack", MessageFieldOffset(&M::useBackpack));
    }
    {
      using M = NetworkMessageAskMagazine;
      NetworkMessageFormatBase& f = g.ask[1];
      BindGearParties<M>(f);
      // The name of a magazine type, not a magazine: the soldier's machine leaves the choice to
      // the container's.
      f.Add("type", NDTString, NCTSmallSigned, "", 0, 0.0f);
      f.AddBool("useBackpack", NDTBool, NCTNone, false, "", 0, 0.0f);
      f.BindItemOffset("type", MessageFieldOffset(&M::type));
      f.BindItemOffset("useBackpack", MessageFieldOffset(&M::useBackpack));
    }
    {
      using M = NetworkMessageAskBackpack;
      NetworkMessageFormatBase& f = g.ask[2];
      BindGearParties<M>(f);
      f.Add("name", NDTString, NCTSmallSigned, "", 0, 0.0f);
      f.BindItemOffset("name", MessageFieldOffset(&M::name));
    }
    {
      using M = NetworkMessageReplaceWeapon;
      NetworkMessageFormatBase& f = g.replace[0];
      BindGearParties<M>(f);
      f.Add("weapon", NDTString, NCTSmallSigned, "", 0, 0.0f);
      f.AddBool("useBackpack", NDTBool, NCTNone, false, "", 0, 0.0f);
      f.BindItemOffset("weapon", MessageFieldOffset(&M::weapon));
      f.BindItemOffset("useBackpack", MessageFieldOffset(&M::useBackpack));
    }
    {
      using M = NetworkMessageReplaceMagazine;
      NetworkMessageFormatBase& f = g.replace[1];
      BindGearParties<M>(f);
      // The whole magazine record travels inside the message. Its kind, NMTMagazine, is registered
      // in RegisterGearTransferMessages.
      f.AddNested("magazine", NDTObject, NMTMagazine, "", 0, 0.0f);
      f.AddBool("reload", NDTBool, NCTNone, false, "", 0, 0.0f);
      f.AddBool("useBackpack", NDTBool, NCTNone, false, "", 0, 0.0f);
      f.BindItemOffset("magazine", MessageFieldOffset(&M::magazine));
      f.BindItemOffset("reload", MessageFieldOffset(&M::reload));
      f.BindItemOffset("useBackpack", MessageFieldOffset(&M::useBackpack));
    }
    {
      using M = NetworkMessageReplaceBackpack;
      NetworkMessageFormatBase& f = g.replace[2];
      BindGearParties<M>(f);
      f.Add("backpack", NDTNetworkId, NCTNone, "", 0, 0.0f);
      f.BindItemOffset("backpack", MessageFieldOffset(&M::backpack));
    }
    {
      using M = NetworkMessageReturnWeapon;
      NetworkMessageFormatBase& f = g.giveBack[0];
      // Returns have no "to", so BindGearParties cannot be used and "from" is added by hand.
      f.Add("from", NDTNetworkId, NCTNone, "", 0, 0.0f);
      f.Add("weapon", NDTString, NCTSmallSigned, "", 0, 0.0f);
      f.BindItemOffset("from", MessageFieldOffset(&M::from));
      f.BindItemOffset("weapon", MessageFieldOffset(&M::weapon));
    }
    {
      using M = NetworkMessageReturnMagazine;
      NetworkMessageFormatBase& f = g.giveBack[1];
      f.Add("from", NDTNetworkId, NCTNone, "", 0, 0.0f);
      f.AddNested("magazine", NDTObject, NMTMagazine, "", 0, 0.0f);
      f.BindItemOffset("from", MessageFieldOffset(&M::from));
      f.BindItemOffset("magazine", MessageFieldOffset(&M::magazine));
    }
    {
      using M = NetworkMessageReturnBackpack;
      NetworkMessageFormatBase& f = g.giveBack[2];
      f.Add("from", NDTNetworkId, NCTNone, "", 0, 0.0f);
      f.Add("backpack", NDTNetworkId, NCTNone, "", 0, 0.0f);
      f.BindItemOffset("from", MessageFieldOffset(&M::from));
      f.BindItemOffset("backpack", MessageFieldOffset(&M::backpack));
    }
    return g;
  }();
  return formats;
}

// One plain function per record type, so that the registration can keep them in a table of
// function pointers.
template <class Record>
Ref<NetworkMessage> NewGearRecord() {
  return Ref<NetworkMessage>(new Record());
}

}  // namespace

const NetworkMessageFormatBase* GearTransferFormat(int messageType) {
  if (messageType < NMTAskWeapon || messageType > NMTReturnBackpack) return nullptr;
  // The nine types run without gaps in three groups of three. With the first at 154, type 158
  // gives k = 4 and so replace[1], the magazine hand-over; 162 gives k = 8 and giveBack[2].
  const int k = messageType - NMTAskWeapon;
  const GearFormats& f = Formats();
  if (k < 3) return &f.ask[k];
  if (k < 6) return &f.replace[k - 3];
  return &f.giveBack[k - 6];
}

// Sent from the soldier's machine to start the exchange; nothing changes here until the answer
// arrives as a ReplaceWeapon message. A null argument sends nothing.
void AskWeapon(EntityAI* container, EntityAIFull* soldier, const WeaponType* weapon, int slots, bool useBackpack) {
  if (!container || !soldier || !weapon) return;
  NetworkMessageAskWeapon m;
  m.from = GearRefOf(container);
  m.to = GearRefOf(soldier);
  m.weapon = weapon->GetName();
  m.slots = slots;
  m.useBackpack = useBackpack;
  SendGear(m);
}

void AskMagazine(EntityAI* container, EntityAIFull* soldier, const MagazineType* type, bool useBackpack) {
  if (!container || !soldier || !type) return;
  NetworkMessageAskMagazine m;
  m.from = GearRefOf(container);
  m.to = GearRefOf(soldier);
  m.type = type->GetName();
  m.useBackpack = useBackpack;
  SendGear(m);
}

void AskBackpack(EntityAI* container, EntityAIFull* soldier, const char* name) {
  if (!container || !soldier) return;
  NetworkMessageAskBackpack m;
  m.from = GearRefOf(container);
  m.to = GearRefOf(soldier);
  // A null name is sent as an empty string.
  m.name = RStringCT(name ? name : "");
  SendGear(m);
}

// Second leg: the container's machine hands over a weapon it has already taken out of the cargo.
// The weapon goes by name and is looked up in the receiver's own bank.
void ReplaceWeapon(EntityAI* container, EntityAIFull* soldier, const WeaponType* weapon, bool useBackpack) {
  if (!container || !soldier || !weapon) return;
  NetworkMessageReplaceWeapon m;
  m.from = GearRefOf(container);
  m.to = GearRefOf(soldier);
  m.weapon = weapon->GetName();
  m.useBackpack = useBackpack;
  SendGear(m);
}

void ReplaceMagazine(EntityAI* container, EntityAIFull* soldier, Magazine* magazine, bool reload, bool useBackpack) {
  if (!container || !soldier || !magazine) return;
  NetworkMessageReplaceMagazine m;
  m.from = GearRefOf(container);
  m.to = GearRefOf(soldier);
  // A magazine has state of its own, so a full record is sent where a weapon needs just its type
  // name.
  m.magazine = GearMagazineRecord(*magazine);
  m.reload = reload;
  m.useBackpack = useBackpack;
  SendGear(m);
}

void ReplaceBackpack(EntityAI* container, EntityAIFull* soldier, Entity* backpack) {
  if (!container || !soldier || !backpack) return;
  NetworkMessageReplaceBackpack m;
  m.from = GearRefOf(container);
  m.to = GearRefOf(soldier);
  m.backpack = GearRefOf(backpack);
  SendGear(m);
}

// Third leg, sent by the soldier's machine when he could not take what he was handed. The
// container's machine then adds one such weapon to the cargo.
void ReturnWeapon(EntityAI* container, const WeaponType* weapon) {
  if (!container || !weapon) return;
  NetworkMessageReturnWeapon m;
  m.from = GearRefOf(container);
  m.weapon = weapon->GetName();
  SendGear(m);
}

void ReturnMagazine(EntityAI* container, Magazine* magazine) {
  if (!container || !magazine) return;
  NetworkMessageReturnMagazine m;
  m.from = GearRefOf(container);
  m.magazine = GearMagazineRecord(*magazine);
  SendGear(m);
}

void ReturnBackpack(EntityAI* container, Entity* backpack) {
  if (!container || !backpack) return;
  NetworkMessageReturnBackpack m;
  m.from = GearRefOf(container);
  m.backpack = GearRefOf(backpack);
  SendGear(m);
}

// Entry point for all nine messages. The type number decides the cast, so it must match the
// record's real class; newRecord makes sure of that for registered kinds. True means the message
// was carried out or passed on.
bool ReceiveGearTransfer(NetworkMessage& message, const NetworkObjectFinder& finder) {
  switch (message.GetNetworkMessageType()) {
    case NMTAskWeapon:
      return ReceiveAskWeapon(static_cast<NetworkMessageAskWeapon&>(message), finder);
    case NMTAskMagazine:
      return ReceiveAskMagazine(static_cast<NetworkMessageAskMagazine&>(message), finder);
    case NMTAskBackpack:
      // A container cannot yet give a backpack out of its cargo: the request is not served.
      LogMessage("Gear request %d refused: backpacks are not handed out", NMTAskBackpack);
      return false;
    case NMTReplaceWeapon:
      return ReceiveReplaceWeapon(static_cast<NetworkMessageReplaceWeapon&>(message), finder);
    case NMTReplaceMagazine:
      return ReceiveReplaceMagazine(static_cast<NetworkMessageReplaceMagazine&>(message), finder);
    case NMTReplaceBackpack:
      return ReceiveReplaceBackpack(static_cast<NetworkMessageReplaceBackpack&>(message), finder);
    case NMTReturnWeapon:
    case NMTReturnMagazine:
    case NMTReturnBackpack:
      return ReceiveGearReturn(message, finder);
    default:
      return false;
  }
}

void RegisterGearTransferMessages() {
  // Indexed by type - NMTAskWeapon, so the order must follow the message numbers, as in
  // GearTransferFormat. A swapped pair would give a message the wrong record class, and the casts
  // on receipt would be wrong.
  Ref<NetworkMessage> (*const records[])() = {
      NewGearRecord<NetworkMessageAskWeapon>,      NewGearRecord<NetworkMessageAskMagazine>,
      NewGearRecord<NetworkMessageAskBackpack>,    NewGearRecord<NetworkMessageReplaceWeapon>,
      NewGearRecord<NetworkMessageReplaceMagazine>, NewGearRecord<NetworkMessageReplaceBackpack>,
      NewGearRecord<NetworkMessageReturnWeapon>,   NewGearRecord<NetworkMessageReturnMagazine>,
      NewGearRecord<NetworkMessageReturnBackpack>,
  };
  // The magazine and return formats nest this record, so its kind is registered along with them.
  NestedMessageKind magazine;
  magazine.format = &Magazine::MessageFormat();
  magazine.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageMagazine()); };
  RegisterNestedMessageKind(NMTMagazine, magazine);
  for (int type = NMTAskWeapon; type <= NMTReturnBackpack; type++) {
    ObjectMessageKind kind;
    kind.format = GearTransferFormat(type);
    kind.newRecord = records[type - NMTAskWeapon];
    kind.messageClass = NMCUpdateGeneric;
    // All nine kinds share one receiver, which sorts them by type again.
    kind.receive = ReceiveGearTransfer;
    RegisterObjectMessageKind(type, kind);
  }
}
