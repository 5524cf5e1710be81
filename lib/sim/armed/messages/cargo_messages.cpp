// The cargo change messages of containers (40-45, 264-266): formats, senders, receipts and their
// registration.

#include "sim/armed/messages/cargo_messages.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/network_message_codec.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/gear_transfer_messages.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"

namespace {

// The container's id when its owner is here and it has one; a null id otherwise.
NetworkIdField AnnouncedContainer(const EntityAI& container) {
  // A null id also means "do not send": each sender below returns when it gets one. A copy that
  // applies a received change is not local, so a send started from it ends here and is not echoed
  // to the session.
  const NetworkId id = container.GetNetworkId();
  if (!container.IsLocal() || id.IsNull()) return NetworkIdField();
  return NetworkIdField{id.creator, id.id};
}

// The common way out for the senders below, which reach it only with a container that may be
// announced.
void SendCargo(const NetworkMessage& message) { GetNetworkManager()->SendObjectRequest(message); }

// The copy of a container a change names: kept elsewhere, and the sender its owner.
EntityAI* CargoCopyOf(const NetworkIdField& id, const NetworkObjectFinder& finder, int messageType) {
  // DynCast gives null for an object of another class, so a wrong id and an unknown one end in the
  // same refusal.
  auto* container = id == NetworkIdField() ? nullptr : DynCast<EntityAI>(finder.FindObject(NetworkId{id.creator, id.id}));
  // The owner is read from the creator half of the container's own id: a container created by 3
  // takes changes from sender 3 and refuses them from sender 5. The null test has to come first,
  // as the others use the container.
  if (!container || container->IsLocal() || container->GetNetworkId().creator != finder.SenderCreator()) {
    LogMessage("Cargo change %d refused", messageType);
    return nullptr;
  }
  return container;
}

bool ReceiveWeaponCargo(const NetworkMessageWeaponCargo& m, const NetworkObjectFinder& finder) {
  EntityAI* container = CargoCopyOf(m.vehicle, finder, m.GetNetworkMessageType());
  // The bank is asked only once the container is accepted. Either failure leaves the weapon null,
  // so the one test below covers both.
  const Ref<WeaponType> weapon = container ? WeaponTypes().Find(m.weapon.CStr()) : Ref<WeaponType>();
  if (!weapon) return false;
  // One record class serves both directions, and its type number tells them apart.
  if (m.GetNetworkMessageType() == NMTRemoveWeaponCargo) return container->RemoveWeaponCargo(weapon.GetRef());
  return container->AddWeaponCargo(weapon.GetRef(), 1, true) >= 0;
}

bool ReceiveMagazineCargo(NetworkMessage& message, const NetworkObjectFinder& finder) {
  // Adding and removing use different record classes, so the type must be known before either
  // cast. An added magazine travels as a whole nested record, a removed one as class and rounds.
  if (message.GetNetworkMessageType() == NMTAddMagazineCargo) {
    auto& m = static_cast<NetworkMessageAddMagazineCargo&>(message);
    EntityAI* container = CargoCopyOf(m.vehicle, finder, NMTAddMagazineCargo);
    const Ref<Magazine> magazine = container ? GearMagazineOf(m.magazine) : Ref<Magazine>();
    // The magazine can be non-null only when the container is, which makes the container call
    // valid. A negative result counts as refused.
    return magazine && container->AddMagazineToCargo(magazine.GetRef(), true) >= 0;
  }
  auto& m = static_cast<NetworkMessageRemoveMagazineCargo&>(message);
  EntityAI* container = CargoCopyOf(m.vehicle, finder, NMTRemoveMagazineCargo);
  // The record carries no magazine id, so the class and the round count the sender read are all
  // there is to find it by.
  return container && container->RemoveMagazineCargoByAmmo(m.type.CStr(), m.ammo);
}

bool ReceiveBackpackCargo(const NetworkMessageBackpackCargo& m, const NetworkObjectFinder& finder) {
  EntityAI* container = CargoCopyOf(m.vehicle, finder, m.GetNetworkMessageType());
  Entity* backpack = container ? GearBackpackOf(m.backpack, finder) : nullptr;
  if (!backpack) return false;
  // Removal leaves before the search below, which matters only for adding.
  if (m.GetNetworkMessageType() == NMTRemoveBackpackCargo) return container->RemoveBackpackCargo(backpack);
  // A bag the copy holds already is not held twice.
  for (const Ref<Entity>& held : container->GetBackpackCargo()) {
    // The test is on the object itself, so a repeated add message gives false and leaves the cargo
    // as it was.
    if (held.GetRef() == backpack) return false;
  }
  return container->AddBackpackToCargo(backpack, true, nullptr) >= 0;
}

bool ReceiveClearCargo(const NetworkMessageClearCargo& m, const NetworkObjectFinder& finder) {
  EntityAI* container = CargoCopyOf(m.vehicle, finder, m.GetNetworkMessageType());
  if (!container) return false;
  // The kind is the distance from the first clear type: 264 gives 0, 265 gives 1 and 266 gives 2.
  // The three types must therefore stay consecutive and in the order of CargoKind.
  container->ClearCargoGlobal(static_cast<EntityAI::CargoKind>(m.GetNetworkMessageType() - NMTClearWeaponCargo));
  return true;
}

// With the type as a template argument, each instance is a function without parameters and fits
// the newRecord pointer of the registration table. It serves record classes shared by several
// types.
template <class Record, int32_t Type>
Ref<NetworkMessage> NewCargoRecord() {
  return Ref<NetworkMessage>(new Record(Type));
}

// For record classes that stand for a single type and so take none when made.
template <class Record>
Ref<NetworkMessage> NewPlainCargoRecord() {
  return Ref<NetworkMessage>(new Record());
}

}  // namespace

// Limits the catalogue to the cargo types. A new cargo type needs a case here, one in
// ReceiveCargoMessage and a row in RegisterCargoMessages; without the case here it would be
// registered with a null format.
const NetworkMessageFormatBase* CargoMessageFormat(int messageType) {
  switch (messageType) {
    case NMTAddWeaponCargo:
    case NMTRemoveWeaponCargo:
    case NMTAddMagazineCargo:
    case NMTRemoveMagazineCargo:
    case NMTAddBackpackCargo:
    case NMTRemoveBackpackCargo:
    case NMTClearWeaponCargo:
    case NMTClearMagazineCargo:
    case NMTClearBackpackCargo:
      return CatalogueMessageFormat(messageType);
    default:
      return nullptr;
  }
}

void SendWeaponCargoChange(const EntityAI& container, const WeaponType& weapon, bool added) {
  NetworkMessageWeaponCargo m(added ? NMTAddWeaponCargo : NMTRemoveWeaponCargo);
  m.vehicle = AnnouncedContainer(container);
  if (m.vehicle == NetworkIdField()) return;
  m.weapon = weapon.GetName();
  SendCargo(m);
}

void SendAddMagazineCargo(const EntityAI& container, Magazine& magazine) {
  NetworkMessageAddMagazineCargo m;
  m.vehicle = AnnouncedContainer(container);
  if (m.vehicle == NetworkIdField()) return;
  Ref<NetworkMessageMagazine> record(new NetworkMessageMagazine());
  // The magazine writes itself into the nested record as a creation message, from which the
  // receiver gets a magazine of its own. TransferMsg serves both directions, so the magazine
  // parameter is not const.
  MessageTransferContext sending(record.GetRef(), NMCCreate, true);
  magazine.TransferMsg(sending);
  m.magazine = Ref<NetworkMessage>(record.GetRef());
  SendCargo(m);
}

void SendRemoveMagazineCargo(const EntityAI& container, const Magazine& magazine) {
  NetworkMessageRemoveMagazineCargo m;
  m.vehicle = AnnouncedContainer(container);
  // A magazine without a type has no class name to send, and the test also guards the calls on the
  // type below.
  if (m.vehicle == NetworkIdField() || !magazine.GetType()) return;
  m.type = magazine.GetType()->GetName();
  m.ammo = magazine.GetAmmo();
  SendCargo(m);
}

void SendBackpackCargoChange(const EntityAI& container, const Entity& backpack, bool added) {
  NetworkMessageBackpackCargo m(added ? NMTAddBackpackCargo : NMTRemoveBackpackCargo);
  m.vehicle = AnnouncedContainer(container);
  const NetworkId bag = backpack.GetNetworkId();
  // The bag is sent by its id and looked up by the receiver, so one without a network id cannot be
  // named and its change is not sent.
  if (m.vehicle == NetworkIdField() || bag.IsNull()) return;
  m.backpack = NetworkIdField{bag.creator, bag.id};
  SendCargo(m);
}

void SendClearCargo(const EntityAI& container, int kind) {
  // Another kind would give a number outside 264 to 266, which belongs to no clear message.
  if (kind < 0 || kind > 2) return;
  NetworkMessageClearCargo m(NMTClearWeaponCargo + kind);
  m.vehicle = AnnouncedContainer(container);
  if (m.vehicle == NetworkIdField()) return;
  SendCargo(m);
}

bool ReceiveCargoMessage(NetworkMessage& message, const NetworkObjectFinder& finder) {
  switch (message.GetNetworkMessageType()) {
    case NMTAddWeaponCargo:
    case NMTRemoveWeaponCargo:
      return ReceiveWeaponCargo(static_cast<NetworkMessageWeaponCargo&>(message), finder);
    case NMTAddMagazineCargo:
    case NMTRemoveMagazineCargo:
      // Passed on uncast, because its two types have different record classes.
      return ReceiveMagazineCargo(message, finder);
    case NMTAddBackpackCargo:
    case NMTRemoveBackpackCargo:
      return ReceiveBackpackCargo(static_cast<NetworkMessageBackpackCargo&>(message), finder);
    case NMTClearWeaponCargo:
    case NMTClearMagazineCargo:
    case NMTClearBackpackCargo:
      return ReceiveClearCargo(static_cast<NetworkMessageClearCargo&>(message), finder);
    default:
      return false;
  }
}

void RegisterCargoMessages() {
  // An added magazine carries this nested record, so its kind is registered here as well and does
  // not depend on RegisterArmedMessages having run.
  NestedMessageKind magazine;
  magazine.format = &Magazine::MessageFormat();
  magazine.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageMagazine()); };
  RegisterNestedMessageKind(NMTMagazine, magazine);
  const struct {
    int32_t type;
    Ref<NetworkMessage> (*newRecord)();
  } kinds[] = {
      {NMTAddWeaponCargo, NewCargoRecord<NetworkMessageWeaponCargo, NMTAddWeaponCargo>},
      {NMTRemoveWeaponCargo, NewCargoRecord<NetworkMessageWeaponCargo, NMTRemoveWeaponCargo>},
      {NMTAddMagazineCargo, NewPlainCargoRecord<NetworkMessageAddMagazineCargo>},
      {NMTAddBackpackCargo, NewCargoRecord<NetworkMessageBackpackCargo, NMTAddBackpackCargo>},
      {NMTRemoveBackpackCargo, NewCargoRecord<NetworkMessageBackpackCargo, NMTRemoveBackpackCargo>},
      {NMTRemoveMagazineCargo, NewPlainCargoRecord<NetworkMessageRemoveMagazineCargo>},
      {NMTClearWeaponCargo, NewCargoRecord<NetworkMessageClearCargo, NMTClearWeaponCargo>},
      {NMTClearMagazineCargo, NewCargoRecord<NetworkMessageClearCargo, NMTClearMagazineCargo>},
      {NMTClearBackpackCargo, NewCargoRecord<NetworkMessageClearCargo, NMTClearBackpackCargo>},
  };
  for (const auto& k : kinds) {
    ObjectMessageKind kind;
    kind.format = CargoMessageFormat(k.type);
    kind.newRecord = k.newRecord;
    kind.messageClass = NMCUpdateGeneric;
    // All kinds share one receiver, which sorts them by type number again.
    kind.receive = ReceiveCargoMessage;
    RegisterObjectMessageKind(k.type, kind);
  }
}
