// The receipts of the gear hand-over messages between a soldier and a container owned by
// different machines (154-162), and their registration.

#include "sim/soldier/gear/gear_transfer_receipt.hpp"

#include <algorithm>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/network_message_codec.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/cargo_messages.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

Entity* GearObjectOf(const NetworkIdField& id, const NetworkObjectFinder& finder) {
  if (id == NetworkIdField()) return nullptr;
  return finder.FindObject(NetworkId{id.creator, id.id});
}

bool OwnedBySender(const Entity* entity, const NetworkObjectFinder& finder) {
  return entity && entity->GetNetworkId().creator == finder.SenderCreator();
}

// The bank reports an unknown name.
Ref<WeaponType> GearWeaponOf(const RStringCT& name) { return WeaponTypes().Find(name.CStr()); }

// The container and soldier of a request (the container kept here, the soldier's machine
// asking) or of a hand-over (the soldier kept here, the container's machine handing over).
struct GearParties {
  EntityAI* container = nullptr;
  EntityAIFull* soldier = nullptr;
};

bool GearRequestParties(const NetworkMessageGearTransfer& m, const NetworkObjectFinder& finder, GearParties& out) {
  out.container = DynCast<EntityAI>(GearObjectOf(m.from, finder));
  out.soldier = DynCast<EntityAIFull>(GearObjectOf(m.to, finder));
  if (!out.container || !out.soldier || !out.container->IsLocal() || !OwnedBySender(out.soldier, finder)) {
    LogMessage("Gear request %d refused", m.GetNetworkMessageType());
    return false;
  }
  return true;
}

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
  auto* container = DynCast<EntityAI>(GearObjectOf(from, finder));
  if (!container || !container->IsLocal()) {
    LogMessage("Gear return %d refused", messageType);
    return nullptr;
  }
  return container;
}

// How far a copy's position may lag behind its owner's soldier.
constexpr float kGearCopyLag = 2.0f;

// Whether the sending machine owns a soldier standing within gear-action reach of the container,
// or inside it.
bool SenderSoldierAt(const EntityAI& container, const NetworkObjectFinder& finder) {
  std::vector<Entity*> objects;
  finder.SenderObjects(objects);
  const float around = container.GetRadius() + kGearCopyLag;
  for (Entity* object : objects) {
    const EntityType* type = object && object != &container ? object->GetEntityType() : nullptr;
    if (!type || !type->IsPersonType() || !OwnedBySender(object, finder)) continue;
    if (Supply::IsWithinReach(container, *object, kGearCopyLag)) return true;
    if ((object->Position() - container.Position()).SquareSize() <= around * around) return true;
  }
  return false;
}

// A return is taken when it answers a hand-over sent to the sender, or when the sender has a
// soldier at the container; else it is refused with a report line.
bool GearReturnAllowed(int messageType, const NetworkIdField& from, const EntityAI& container,
                       const GearReturnItem& item, const NetworkObjectFinder& finder) {
  if (TakeBackGearHandOver(messageType, from, finder.SenderCreator(), item) || SenderSoldierAt(container, finder)) {
    return true;
  }
  LogMessage("Gear return %d refused: machine %d has no soldier at %s", messageType, finder.SenderCreator(),
             container.GetDebugName().CStr());
  return false;
}

// The soldier takes the weapon from the container: directly when he is kept here, else his
// owner is handed it.
bool GiveWeapon(EntityAI& container, EntityAIFull& soldier, WeaponType& weapon, bool useBackpack) {
  if (!soldier.IsLocal()) {
    ReplaceWeapon(&container, &soldier, &weapon, useBackpack);
    return true;
  }
  auto* man = DynCast<Man>(&soldier);
  if (man && man->ReceiveWeapon(&container, &weapon)) return true;
  container.AddWeaponCargoGlobal(&weapon, 1);
  return false;
}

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
  const Ref<MagazineType> type = MagazineTypes().Find(m.type.CStr());
  if (!type) return false;
  Ref<Magazine> magazine(parties.container->FindBestCargoMagazine(type.GetRef()));
  if (!magazine || !parties.container->RemoveMagazineCargo(magazine.GetRef())) return false;
  return GiveMagazine(*parties.container, *parties.soldier, *magazine, false, m.useBackpack);
}

// The first backpack of the class in the container's cargo (any, for an empty name) leaves it
// for the soldier: he takes it when kept here, else his owner is handed it.
bool ReceiveAskBackpack(NetworkMessageAskBackpack& m, const NetworkObjectFinder& finder) {
  GearParties parties;
  if (!GearRequestParties(m, finder, parties)) return false;
  Ref<Entity> backpack;
  for (const Ref<Entity>& bag : parties.container->GetBackpackCargo()) {
    const EntityType* type = bag ? bag->GetEntityType() : nullptr;
    if (type && (m.name.IsEmpty() || CompareNoCase(type->GetName().CStr(), m.name.CStr()) == 0)) {
      backpack = bag;
      break;
    }
  }
  if (!backpack) return false;
  // Handed over first, then it leaves the cargo.
  if (parties.soldier->IsLocal()) {
    if (!parties.soldier->ReceiveBackpack(backpack.GetRef())) return false;
  } else {
    ReplaceBackpack(parties.container, parties.soldier, backpack.GetRef());
  }
  parties.container->RemoveBackpackCargo(backpack.GetRef());
  return true;
}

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

bool ReceiveReplaceMagazine(NetworkMessageReplaceMagazine& m, const NetworkObjectFinder& finder) {
  GearParties parties;
  if (!GearHandOverParties(m, finder, parties)) return false;
  Ref<Magazine> magazine = GearMagazineOf(m.magazine);
  if (!magazine) return false;
  auto* man = DynCast<Man>(parties.soldier);
  if (man && man->ReceiveMagazine(parties.container, magazine.GetRef(), m.reload)) return true;
  ReturnMagazine(parties.container, magazine.GetRef());
  return false;
}

bool ReceiveReplaceBackpack(NetworkMessageReplaceBackpack& m, const NetworkObjectFinder& finder) {
  GearParties parties;
  if (!GearHandOverParties(m, finder, parties)) return false;
  Entity* backpack = GearBackpackOf(m.backpack, finder);
  if (!backpack) return false;
  if (!parties.soldier->CanCarryBackpack()) {
    // What he cannot carry goes back.
    ReturnBackpack(parties.container, backpack);
    return false;
  }
  parties.soldier->TakeBag(backpack);
  return true;
}

bool ReceiveGearReturn(NetworkMessage& message, const NetworkObjectFinder& finder) {
  switch (message.GetNetworkMessageType()) {
    case NMTReturnWeapon: {
      auto& m = static_cast<NetworkMessageReturnWeapon&>(message);
      EntityAI* container = GearReturnContainer(m.from, finder, NMTReturnWeapon);
      Ref<WeaponType> weapon = container ? GearWeaponOf(m.weapon) : Ref<WeaponType>();
      if (!weapon) return false;
      if (!GearReturnAllowed(NMTReturnWeapon, m.from, *container, GearReturnItem{m.weapon, NetworkIdField(), 0}, finder)) {
        return false;
      }
      container->AddWeaponCargoGlobal(weapon.GetRef(), 1);
      return true;
    }
    case NMTReturnMagazine: {
      auto& m = static_cast<NetworkMessageReturnMagazine&>(message);
      EntityAI* container = GearReturnContainer(m.from, finder, NMTReturnMagazine);
      Ref<Magazine> magazine = container ? GearMagazineOf(m.magazine) : Ref<Magazine>();
      if (!magazine) return false;
      const auto& record = static_cast<const NetworkMessageMagazine&>(*m.magazine);
      const GearReturnItem item{record.type, NetworkIdField{record.creator, record.id}, record.ammo};
      if (!GearReturnAllowed(NMTReturnMagazine, m.from, *container, item, finder)) return false;
      container->AddMagazineToCargo(magazine.GetRef(), true);
      return true;
    }
    default: {
      auto& m = static_cast<NetworkMessageReturnBackpack&>(message);
      EntityAI* container = GearReturnContainer(m.from, finder, NMTReturnBackpack);
      Entity* backpack = container ? GearBackpackOf(m.backpack, finder) : nullptr;
      if (!backpack) return false;
      // A bag is held once: one already in the cargo is not listed again.
      const auto& cargo = container->GetBackpackCargo();
      if (std::find(cargo.begin(), cargo.end(), backpack) != cargo.end()) {
        LogMessage("Gear return %d refused", NMTReturnBackpack);
        return false;
      }
      if (!GearReturnAllowed(NMTReturnBackpack, m.from, *container, GearReturnItem{RStringCT(), m.backpack, 0}, finder)) {
        return false;
      }
      // Stored as a bag put in here is: held by the container, the session told.
      container->AddBackpackToCargo(backpack, true, nullptr);
      return true;
    }
  }
}

template <class Record>
Ref<NetworkMessage> NewGearRecord() {
  return Ref<NetworkMessage>(new Record());
}

}  // namespace

bool ReceiveGearTransfer(NetworkMessage& message, const NetworkObjectFinder& finder) {
  switch (message.GetNetworkMessageType()) {
    case NMTAskWeapon:
      return ReceiveAskWeapon(static_cast<NetworkMessageAskWeapon&>(message), finder);
    case NMTAskMagazine:
      return ReceiveAskMagazine(static_cast<NetworkMessageAskMagazine&>(message), finder);
    case NMTAskBackpack:
      return ReceiveAskBackpack(static_cast<NetworkMessageAskBackpack&>(message), finder);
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
  // The cargo changes the hand-overs make travel with them.
  RegisterCargoMessages();
  Ref<NetworkMessage> (*const records[])() = {
      NewGearRecord<NetworkMessageAskWeapon>,      NewGearRecord<NetworkMessageAskMagazine>,
      NewGearRecord<NetworkMessageAskBackpack>,    NewGearRecord<NetworkMessageReplaceWeapon>,
      NewGearRecord<NetworkMessageReplaceMagazine>, NewGearRecord<NetworkMessageReplaceBackpack>,
      NewGearRecord<NetworkMessageReturnWeapon>,   NewGearRecord<NetworkMessageReturnMagazine>,
      NewGearRecord<NetworkMessageReturnBackpack>,
  };
  NestedMessageKind magazine;
  magazine.format = &Magazine::MessageFormat();
  magazine.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageMagazine()); };
  RegisterNestedMessageKind(NMTMagazine, magazine);
  for (int type = NMTAskWeapon; type <= NMTReturnBackpack; type++) {
    ObjectMessageKind kind;
    kind.format = GearTransferFormat(type);
    kind.newRecord = records[type - NMTAskWeapon];
    kind.messageClass = NMCUpdateGeneric;
    kind.receive = ReceiveGearTransfer;
    RegisterObjectMessageKind(type, kind);
  }
}
