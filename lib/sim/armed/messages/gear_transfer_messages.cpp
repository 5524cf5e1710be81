// The gear hand-over messages between a soldier and a container owned by different machines
// (154-162): formats and senders.

#include "sim/armed/messages/gear_transfer_messages.hpp"

#include <deque>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/network_message_codec.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"

namespace {

// A null entity and one without a network id both give the default field, but only the second is
// logged. Callers send the message in either case.
NetworkIdField GearRefOf(const Entity* entity) {
  if (!entity) return NetworkIdField();
  const NetworkId id = entity->GetNetworkId();
  if (id.IsNull()) {
    LogMessage("Ref to nonnetwork object %s", entity->GetDebugName().CStr());
    return NetworkIdField();
  }
  return NetworkIdField{id.creator, id.id};
}

void SendGear(const NetworkMessage& message) { GetNetworkManager()->SendObjectRequest(message); }

// One hand-over awaiting a possible return. Only the creator part of the soldier's id is kept,
// since that is what a return's sender is matched against.
struct PendingHandOver {
  int returnType = 0;
  NetworkIdField container;
  int soldierCreator = 0;
  GearReturnItem item;
};

// The list is built on first use and shared by the functions that note, match and clear
// hand-overs.
std::deque<PendingHandOver>& PendingHandOvers() {
  static std::deque<PendingHandOver> pending;
  return pending;
}

// New entries go to the back and surplus ones leave from the front, so the list stays ordered from
// oldest to newest. With 64 entries held, noting another forgets the first.
void NoteHandOver(int returnType, const NetworkIdField& container, const NetworkIdField& soldier, GearReturnItem item) {
  std::deque<PendingHandOver>& pending = PendingHandOvers();
  pending.push_back(PendingHandOver{returnType, container, soldier.creator, std::move(item)});
  while (pending.size() > static_cast<size_t>(kPendingGearHandOvers)) pending.pop_front();
}

// Decides whether a return fits a noted hand-over. Weapons are told apart by type name alone,
// magazines by identity, name and rounds, and the rest by identity alone.
bool Answers(const PendingHandOver& p, int returnType, const GearReturnItem& item) {
  if (p.returnType != returnType) return false;
  switch (returnType) {
    case NMTReturnWeapon:
      return CompareNoCase(p.item.name.CStr(), item.name.CStr()) == 0;
    case NMTReturnMagazine:
      // Rounds may have been spent but not gained: a magazine noted with 30 rounds may come back
      // with 12 or 30, but not with 31.
      return p.item.item == item.item && item.ammo <= p.item.ammo &&
             CompareNoCase(p.item.name.CStr(), item.name.CStr()) == 0;
    default:
      return p.item.item == item.item;
  }
}

// The magazine record of a magazine, filled by its own transfer.
Ref<NetworkMessage> GearMagazineRecord(Magazine& magazine) {
  // The magazine writes itself into the record through the same TransferMsg that GearMagazineOf
  // later reads with; the context's last argument tells sending (true) from receiving (false).
  Ref<NetworkMessageMagazine> record(new NetworkMessageMagazine());
  MessageTransferContext sending(record.GetRef(), NMCCreate, true);
  magazine.TransferMsg(sending);
  return Ref<NetworkMessage>(record.GetRef());
}

}  // namespace

const NetworkMessageFormatBase* GearTransferFormat(int messageType) {
  if (messageType < NMTAskWeapon || messageType > NMTReturnBackpack) return nullptr;
  return CatalogueMessageFormat(messageType);
}

// A request notes no pending hand-over; only the Replace functions, which send an item out, do
// that.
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
  // A null name is sent as an empty string, so the string is never built from a null pointer.
  m.name = RStringCT(name ? name : "");
  SendGear(m);
}

void ReplaceWeapon(EntityAI* container, EntityAIFull* soldier, const WeaponType* weapon, bool useBackpack) {
  if (!container || !soldier || !weapon) return;
  NetworkMessageReplaceWeapon m;
  m.from = GearRefOf(container);
  m.to = GearRefOf(soldier);
  m.weapon = weapon->GetName();
  m.useBackpack = useBackpack;
  // Noted before sending, so the entry already exists when an answer arrives. The identity stays
  // default because a weapon's return is matched by name.
  NoteHandOver(NMTReturnWeapon, m.from, m.to, GearReturnItem{m.weapon, NetworkIdField(), 0});
  SendGear(m);
}

void ReplaceMagazine(EntityAI* container, EntityAIFull* soldier, Magazine* magazine, bool reload, bool useBackpack) {
  if (!container || !soldier || !magazine) return;
  NetworkMessageReplaceMagazine m;
  m.from = GearRefOf(container);
  m.to = GearRefOf(soldier);
  m.magazine = GearMagazineRecord(*magazine);
  m.reload = reload;
  m.useBackpack = useBackpack;
  // The note is taken from the record just built, so it holds the same type, identity and rounds
  // as the message, whatever happens to the magazine afterwards. The cast holds because
  // GearMagazineRecord builds this record class.
  const auto& record = static_cast<const NetworkMessageMagazine&>(*m.magazine);
  NoteHandOver(NMTReturnMagazine, m.from, m.to,
               GearReturnItem{record.type, NetworkIdField{record.creator, record.id}, record.ammo});
  SendGear(m);
}

void ReplaceBackpack(EntityAI* container, EntityAIFull* soldier, Entity* backpack) {
  if (!container || !soldier || !backpack) return;
  NetworkMessageReplaceBackpack m;
  m.from = GearRefOf(container);
  m.to = GearRefOf(soldier);
  m.backpack = GearRefOf(backpack);
  // The name is left empty since a backpack's return is matched by its id alone.
  NoteHandOver(NMTReturnBackpack, m.from, m.to, GearReturnItem{RStringCT(), m.backpack, 0});
  SendGear(m);
}

// Searches from the oldest entry and uses up one match per call. Two equal hand-overs of a weapon
// can therefore answer two returns, and a third finds nothing.
bool TakeBackGearHandOver(int returnType, const NetworkIdField& container, int senderCreator,
                          const GearReturnItem& item) {
  std::deque<PendingHandOver>& pending = PendingHandOvers();
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->container == container && it->soldierCreator == senderCreator && Answers(*it, returnType, item)) {
      // Erasing invalidates the iterator, so the function must leave the loop at once.
      pending.erase(it);
      return true;
    }
  }
  return false;
}

void ClearPendingGearHandOvers() { PendingHandOvers().clear(); }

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

// A missing record, or one of another message class, fails the cast and gives null. Otherwise the
// bank's magazine is created first and then filled from the same record.
Ref<Magazine> GearMagazineOf(const Ref<NetworkMessage>& message) {
  auto* record = dynamic_cast<NetworkMessageMagazine*>(message.GetRef());
  if (!record) return Ref<Magazine>();
  Ref<Magazine> magazine = Magazine::CreateFromMessage(*record);
  if (!magazine) return magazine;
  MessageTransferContext receiving(record, NMCCreate, false);
  magazine->TransferMsg(receiving);
  return magazine;
}

// The default id means no backpack was named and gives null silently. An id that finds no object
// is logged with the same line as one that finds an object of another type.
Entity* GearBackpackOf(const NetworkIdField& id, const NetworkObjectFinder& finder) {
  Entity* backpack = id == NetworkIdField() ? nullptr : finder.FindObject(NetworkId{id.creator, id.id});
  if (!backpack || !backpack->GetEntityType() || !backpack->GetEntityType()->IsBackpack()) {
    if (!(id == NetworkIdField())) LogMessage("Object %d:%d is no backpack", id.creator, id.id);
    return nullptr;
  }
  return backpack;
}
