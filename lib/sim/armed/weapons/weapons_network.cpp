// The weapons state as the nested weapons message (179) carries it: sending, receiving (the
// whole list replaced, or merged by magazine identity for a local gunner) and the error against
// the last message sent, and the carried bag by its network id.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/armed_messages.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

namespace {

// The client state from which a receipt may count as a later update ("GAME LOADED").
constexpr int kClientStateGameLoaded = 8;

// Creator and id together identify a magazine; the id alone is not compared anywhere here.
bool SameIdentity(const Magazine& magazine, const NetworkMessageMagazine& entry) {
  return magazine.creator == entry.creator && magazine.id == entry.id;
}

// A magazine of the entry's type as the entry describes it, or null for a type the bank does not
// hold (the bank reports it).
Ref<Magazine> WeaponsMagazineFromEntry(NetworkMessageMagazine& entry) {
  Ref<Magazine> magazine = Magazine::CreateFromMessage(entry);
  if (!magazine) return magazine;
  // The magazine is created from the type first; its remaining state is then read from the same
  // entry by its own transfer, in receiving mode.
  MessageTransferContext receiving(&entry, NMCCreate, false);
  magazine->TransferMsg(receiving);
  return magazine;
}

// Rebuilds the list in the message's order and size while keeping the magazine objects already
// here. Slots that point at them stay valid, and the reload progress of the local gunner is not
// overwritten.
void WeaponsMergeMagazines(std::vector<Ref<Magazine>>& magazines, const AutoArray<Ref<NetworkMessage>>& entries) {
  // The copy holds references, so magazines survive while the list is cleared and can be found
  // again.
  const std::vector<Ref<Magazine>> old = magazines;
  magazines.assign(static_cast<size_t>(entries.Size()), Ref<Magazine>());
  for (int k = 0; k < entries.Size(); k++) {
    auto* entry = dynamic_cast<NetworkMessageMagazine*>(entries[k].GetRef());
    if (!entry) continue;
    Ref<Magazine> found;
    // The same position is tried first, since an unchanged list matches there at once; the search
    // through the others covers reordered lists.
    if (static_cast<size_t>(k) < old.size() && old[k] && SameIdentity(*old[k], *entry)) {
      found = old[k];
    } else {
      for (size_t i = 0; i < old.size(); i++) {
        if (i != static_cast<size_t>(k) && old[i] && SameIdentity(*old[i], *entry)) {
          found = old[i];
          break;
        }
      }
    }
    if (found) {
      const MagazineType* type = found->GetType();
      // A type that differs is only reported: the magazine found keeps its own type and still
      // takes the counts below.
      if (!type || CompareNoCase(type->GetName().CStr(), entry->type.CStr()) != 0) {
        ReportMessage("Magazines with equal ids and different type");
      }
    } else {
      // An entry without a type, or with an unknown one, leaves null at its position, so later
      // entries keep their indices.
      if (entry->type.IsEmpty()) continue;
      const Ref<MagazineType> type = MagazineTypes().Find(entry->type.CStr());
      if (!type) continue;
      found = new Magazine(type.GetRef());
      found->creator = entry->creator;
      found->id = entry->id;
      // Reload times are taken only for a magazine new to this machine; one that was found keeps
      // its own.
      found->reload = entry->reload;
      found->reloadDuration = entry->reloadDuration;
      found->reloadMagazine = entry->reloadMagazine;
      found->reloadMagazineTotal = entry->reloadMagazineTotal;
    }
    found->SetAmmo(std::max(entry->ammo, 0));  // a negative count from the peer: empty
    found->burstLeft = entry->burstLeft;
    magazines[static_cast<size_t>(k)] = found;
  }
}

}  // namespace

// Fills the message when sending, applies it when receiving. On receipt the order matters:
// magazines first, then the bag and the weapons, and the slots last, because they refer to both
// magazines and muzzles.
int WeaponsState::TransferMsg(MessageTransferContext& context, EntityAIFull* owner, const Entity* gunner) {
  auto* message = dynamic_cast<NetworkMessageUpdateEntityAIWeapons*>(context.GetMessage());
  if (!message) return TMGeneric;
  if (context.IsSending()) {
    message->currentWeapon = currentWeapon;
    message->targetAimed = targetAimed;
    message->laserTargetOn = laserTargetOn;
    message->initialUpdate = context.IsInitialUpdate();
    message->magazines.Resize(0);
    for (const Ref<Magazine>& magazine : magazines) {
      if (!magazine) {
        // An empty place is sent as a null entry, because the slots below refer to magazines by
        // their position in this list.
        message->magazines.Add(Ref<NetworkMessage>());
        continue;
      }
      Ref<NetworkMessageMagazine> entry(new NetworkMessageMagazine());
      MessageTransferContext sending(entry.GetRef(), NMCCreate, true);
      // A result of TMNotFound is accepted; any other failure ends the transfer with the message
      // only partly filled.
      if (const int r = magazine->TransferMsg(sending); r != TMOK && r != TMNotFound) return r;
      message->magazines.Add(Ref<NetworkMessage>(entry.GetRef()));
    }
    message->backpack = ArmedNetworkRef(backpack.GetRef());
    message->weapons.Resize(0);
    for (const Ref<WeaponType>& weapon : weapons) message->weapons.Add(weapon ? weapon->GetName() : RStringCT());
    message->magazineSlots.Resize(0);
    for (const MagazineSlot& slot : magazineSlots) {
      // A slot travels as the index of its magazine, or -1 for none: a slot holding the third
      // magazine sends 2.
      int index = -1;
      for (size_t i = 0; slot.magazine && i < magazines.size(); i++) {
        if (magazines[i] == slot.magazine) {
          index = static_cast<int>(i);
          break;
        }
      }
      message->magazineSlots.Add(index);
    }
    return TMOK;
  }

  currentWeapon = message->currentWeapon;
  targetAimed = message->targetAimed;
  laserTargetOn = message->laserTargetOn;
  bool initial = message->initialUpdate;
  // Until this client has reached the loaded state, each receipt counts as a first one and
  // replaces the lists.
  if (GetNetworkManager()->GetClientState() < kClientStateGameLoaded) initial = true;
  // Only a later update for a gunner who is local here is merged; there this machine's own reload
  // progress and slot contents are to be kept.
  const bool replace = initial || !gunner || !gunner->IsLocal();
  if (replace) {
    magazines.assign(static_cast<size_t>(message->magazines.Size()), Ref<Magazine>());
    for (int k = 0; k < message->magazines.Size(); k++) {
      if (auto* entry = dynamic_cast<NetworkMessageMagazine*>(message->magazines[k].GetRef())) {
        // Entries of another kind, or of an unknown type, leave null here, so the indices in
        // magazineSlots still fit.
        magazines[static_cast<size_t>(k)] = WeaponsMagazineFromEntry(*entry);
      }
    }
  } else {
    WeaponsMergeMagazines(magazines, message->magazines);
    // A released magazine leaves the slots that held it, as when it is taken out locally.
    for (MagazineSlot& slot : magazineSlots) {
      // Compared after the merge: a magazine that the message no longer lists is missing from the
      // new list, so its slot must let go of it.
      if (slot.magazine && std::find(magazines.begin(), magazines.end(), slot.magazine) == magazines.end()) {
        slot.magazine = nullptr;
      }
    }
  }

  // The carried bag: one that is new here leaves wherever it hung and goes with the owner.
  Entity* bag = DynCast<EntityAIFull>(ArmedNetworkObject(message->backpack));
  // Only a bag is carried: a vehicle, a soldier or the owner itself named here would hang in the
  // owner (and hold it in turn); such an update keeps the bag carried now.
  if (bag && (bag == owner || !bag->GetEntityType() || !bag->GetEntityType()->IsBackpack())) {
    LogMessage("Object %d:%d is no backpack", message->backpack.creator, message->backpack.id);
    // Falling back to the present bag makes the comparison below equal, so nothing is detached or
    // hung anew.
    bag = backpack.GetRef();
  }
  if (bag != backpack.GetRef()) {
    backpack = bag;
    if (bag) {
      // Detached from its old place before it gets the owner as its container.
      bag->Detach();
      if (owner) bag->SetContainer(owner);
    }
  }

  // Same count and same names in the same order, without regard to case. A match skips the
  // rebuilding, which would otherwise run on each update.
  bool sameWeapons = static_cast<int>(weapons.size()) == message->weapons.Size();
  for (int i = 0; sameWeapons && i < message->weapons.Size(); i++) {
    const WeaponType* weapon = weapons[static_cast<size_t>(i)].GetRef();
    sameWeapons = weapon && CompareNoCase(weapon->GetName().CStr(), message->weapons[i].CStr()) == 0;
  }
  if (!sameWeapons) {
    RemoveAllWeapons(owner, true);
    for (int i = 0; i < message->weapons.Size(); i++) {
      const Ref<WeaponType> weapon = WeaponTypes().Find(message->weapons[i].CStr());
      // Names that the bank does not know are left out, so the list here can end up shorter than
      // the sender's.
      if (weapon) AddWeapon(owner, weapon.GetRef(), false, false);
    }
    // Rebuilding selects anew: the sender's selection holds.
    currentWeapon = message->currentWeapon;
  }

  // Runs after the weapons are settled, because each slot's muzzle decides whether the magazine
  // fits. In a merge the slots keep what the local gunner has loaded.
  if (replace) {
    for (size_t s = 0; s < magazineSlots.size(); s++) {
      MagazineSlot& slot = magazineSlots[s];
      // Cleared first, so that a slot with no index, an index out of range or a magazine that does
      // not fit ends up empty.
      slot.magazine = nullptr;
      if (static_cast<int>(s) >= message->magazineSlots.Size()) continue;
      const int index = message->magazineSlots[static_cast<int>(s)];
      // The index comes from the peer, so both ends are checked before it is used; -1 is the
      // normal value for an empty slot.
      if (index < 0 || static_cast<size_t>(index) >= magazines.size()) continue;
      Magazine* magazine = magazines[static_cast<size_t>(index)].GetRef();
      if (!magazine || !magazine->GetType()) continue;
      if (slot.muzzle && slot.muzzle->CanUseMagazine(magazine->GetType())) {
        slot.magazine = magazine;
        slot.reloadState = 0.0f;
      } else {
        ReportMessage("Cannot use magazine %s in muzzle %s", magazine->GetType()->GetName().CStr(),
                      slot.muzzle ? slot.muzzle->GetName().CStr() : "");
      }
    }
  }
  // The player working these weapons with none selected picks one again; the displays that
  // show the entity's equipment read it again.
  ArmedViewServices& view = GArmedViewServices();
  // Applies when the player is the owner himself or sits in the owner as its gunner.
  if (currentWeapon < 0 && gunner && owner && view.PlayerPerson() == gunner &&
      (gunner == owner || gunner->GetInVehicleLink() == owner)) {
    view.PlayerWeaponsChanged();
  }
  view.EquipmentChanged(owner);
  return TMOK;
}

float WeaponsState::CalculateError(const NetworkMessage& lastSent) const {
  // The type is checked here because the cast below does not check it.
  if (lastSent.GetNetworkMessageType() != NMTUpdateEntityAIWeapons) return 0.0f;
  const auto* message = static_cast<const NetworkMessageUpdateEntityAIWeapons*>(&lastSent);
  float error = currentWeapon != message->currentWeapon ? 100.0f : 0.0f;

  bool weaponsDiffer = static_cast<int>(weapons.size()) != message->weapons.Size();
  for (int i = 0; !weaponsDiffer && i < message->weapons.Size(); i++) {
    const WeaponType* weapon = weapons[static_cast<size_t>(i)].GetRef();
    weaponsDiffer = !weapon || !SameNameNoCase(weapon->GetName().CStr(), message->weapons[i].CStr());
  }
  if (weaponsDiffer) error += 100.0f;

  if (static_cast<int>(magazines.size()) != message->magazines.Size()) {
    error += 100.0f;
  } else {
    float ammo = 0.0f;
    bool mismatch = false;
    for (int i = 0; i < message->magazines.Size() && !mismatch; i++) {
      const NetworkMessageMagazine* entry = MagazineEntryOf(message->magazines[i].GetRef());
      const Magazine* magazine = magazines[static_cast<size_t>(i)].GetRef();
      if (entry) {
        // The first magazine with another identity ends the comparison, since counts of different
        // magazines say nothing about each other.
        mismatch = !magazine || !SameIdentity(*magazine, *entry);
        if (!mismatch) ammo += std::fabs(static_cast<float>(magazine->GetAmmo() - entry->ammo));
      } else {
        // A null entry matches only an empty place in the list.
        mismatch = magazine != nullptr;
      }
    }
    // Either the mismatch or the rounds count, not both: 30 against 25 and 10 against 8 make 7
    // rounds and add 0.7.
    error += mismatch ? 100.0f : 0.1f * ammo;
  }

  if (static_cast<int>(magazineSlots.size()) != message->magazineSlots.Size()) {
    error += 100.0f;
  } else {
    for (int s = 0; s < message->magazineSlots.Size(); s++) {
      const int index = message->magazineSlots[s];
      const Magazine* designated = nullptr;
      // An index past the present list cannot match; this is tested before the list is read.
      if (index >= static_cast<int>(magazines.size())) {
        error += 100.0f;
        break;
      }
      if (index >= 0) designated = magazines[static_cast<size_t>(index)].GetRef();
      // A negative index leaves `designated` null, so an empty slot matches it. The first
      // difference ends the loop, and the group adds 100 once.
      if (magazineSlots[static_cast<size_t>(s)].magazine.GetRef() != designated) {
        error += 100.0f;
        break;
      }
    }
  }
  const NetworkId bag = backpack ? backpack->GetNetworkId() : NetworkId();
  // Without a bag a default id is compared, the same way as a real one.
  if (!(NetworkIdField{bag.creator, bag.id} == message->backpack)) error += 100.0f;
  return error;
}
