/*
 * Holds one side's command state: its groups, its friendship toward the playing sides, its
 * formations, radio channels, known targets and map. The constructor leaves a usable centre with
 * full friendship and loaded formations; CreateAICenterForMission then applies the mission's
 * friendship values. AddGroup ties a group to the centre, and the links are undone in the
 * destructor. Loading runs in two passes: groups and their links come back in the first, while the
 * target index and the map, which are derived data, are rebuilt in the second.
 */
#include "sim/ai/center/ai_center.hpp"

#include <cstdint>
#include <cstdio>

#include "app/input/difficulty_settings.hpp"
#include "config/archive/param_archive_forms.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_services.hpp"
#include "mission/arcade_template.hpp"
#include "mission/config_lookup.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_orders.hpp"


namespace {

// A side is friendly from this friendship on; the stored float is compared with the double
// (0.6 stored as a float lies just above it and counts as friendly).
constexpr double kFriendlyLimit = 0.6;

ParamEntryPtr RadioChannelClass(const char* name) { return FindConfigClass("RadioChannels", name); }

// Picks the class that LoadFormations reads. Sides without formations of their own, such as the
// logic side, share West's.
const char* FormationClassName(int side) {
  switch (side) {
    case TEast:
      return "East";
    case TWest:
      return "West";
    case TGuerrila:
      return "Guer";
    case TCivilian:
      return "Civ";
    default:
      return "West";
  }
}

// Missing values read as zero, so a short array still gives a place. The reference is cut to a
// whole number.
FormationPlace PlaceOf(const IParamArrayValue& item, bool withEnabled) {
  FormationPlace place;
  const IParamArrayValue* e0 = item.GetItem(0);
  const IParamArrayValue* e1 = item.GetItem(1);
  const IParamArrayValue* e2 = item.GetItem(2);
  const IParamArrayValue* e3 = item.GetItem(3);
  place.reference = e0 ? static_cast<int32_t>(e0->GetFloat()) : 0;
  place.x = e1 ? e1->GetFloat() : 0.0f;
  place.z = e2 ? e2->GetFloat() : 0.0f;
  place.direction = e3 ? e3->GetFloat() : 0.0f;
  // Without the fifth value, enabled and flag keep the defaults of FormationPlace.
  if (withEnabled) {
    const IParamArrayValue* e4 = item.GetItem(4);
    place.enabled = e4 && e4->GetInt() != 0;
    place.flag = e4 ? static_cast<uint8_t>(e4->GetInt()) : 0;
  }
  return place;
}

// The places of a formation array: arrays of four values (and, in patterns, five with the
// enabled flag) give places; other array lengths are skipped; plain values give zero places.
void ReadPlaces(const ParamEntryPtr& array, bool pattern, AutoArray<FormationPlace>& places) {
  // Cleared before the checks, so a missing array leaves an empty list instead of old places.
  // LoadFormations relies on this to notice a missing pattern.
  places.Clear();
  if (array.IsNull() || !array->IsArray()) return;
  for (int i = 0; i < array->GetSize(); i++) {
    const IParamArrayValue& item = (*array)[i];
    if (!item.IsArrayValue()) {
      places.Add(FormationPlace());
      continue;
    }
    const int n = item.GetItemCount();
    // Fixed places are taken whatever their array's length; only pattern places are checked for
    // it.
    if (!pattern) {
      places.Add(PlaceOf(item, false));
    } else if (n == 4 || n == 5) {
      places.Add(PlaceOf(item, n == 5));
    }
  }
}

}  // namespace

// The place of unit i, counted from 0: first the fixed places, then the pattern repeated without
// end.
FormationPlace FormationShape::PlaceOf(int i) const {
  const int f = fixed.Size();
  if (i < f) return fixed[i];
  const int p = pattern.Size();
  // Without a pattern, all units past the fixed places share the last fixed one.
  if (p <= 0) return f > 0 ? fixed[f - 1] : FormationPlace();
  const int k = (i - f) % p;
  FormationPlace place = pattern[k];
  // Pattern references count from the first place of their repetition, whose index is i - k. With
  // two fixed and two pattern places, unit 5 has k = 1 and its repetition starts at 4, so a
  // reference of -1 becomes 3.
  place.reference += i - k;
  return place;
}

AICenter::AICenter(int side, int mode)
    : sideChannel_(1, RadioChannelClass("SideChannel")),
      commandChannel_(2, RadioChannelClass("CommandChannel")),
      mode_(mode),
      side_(side) {
  // Full friendship toward every side until the mission (or the owner's update) sets it.
  for (float& f : friends_) f = 1.0f;
  // Only playing sides of an enabled centre get a map, so map_ can be null and users must check
  // it.
  if (side >= 0 && side < kPlayingSides && mode != AICMDisabled) map_ = std::make_unique<AIMap>();
  mapTime_ = now;
  // Both times lie in the past, so the guarding and support lists count as expired from the start.
  guardingValid_ = now - 1.0f;
  supportValid_ = now - 1.0f;
  // Reads side_ to choose the class, so it must run after that member is set.
  LoadFormations();
}

AICenter::~AICenter() {
  // A running map job is taken back before anything it could read goes.
  map_.reset();
  // A group can outlive the centre through another reference, so its link back is cleared. A group
  // that has since moved to another centre keeps its new link.
  for (int i = 0; i < groups_.Size(); i++) {
    if (AIGroup* group = groups_[i].GetRef(); group && group->GetCenter() == this) group->SetCenter(nullptr);
  }
}

// The value of a side outside the playing range is never used as an index; such a side is friendly
// only if it is TFriendly itself.
bool AICenter::IsFriendly(int side) const {
  if (side >= 0 && side < kPlayingSides) return static_cast<double>(friends_[side]) >= kFriendlyLimit;
  return side == TFriendly;
}

// Uses the same limit as IsFriendly, so a playing side is one or the other. For other values, such
// as TSideUnknown, both can be false.
bool AICenter::IsEnemy(int side) const {
  if (side >= 0 && side < kPlayingSides) return static_cast<double>(friends_[side]) < kFriendlyLimit;
  return side == TEnemy;
}

bool AICenter::IsUnknown(int side) { return side == TSideUnknown; }

// Id 0 asks for the lowest free id; any other id is taken as given, without a check for
// duplicates. Returns the group's index in the list, or -1 for null.
int AICenter::AddGroup(AIGroup* group, int id) {
  if (!group) return -1;
  if (id == 0) {
    // Ids 1 .. n+1: at least one of them is free.
    const int n = groups_.Size();
    AutoArray<bool> used;
    // Slot 0 stays unused, hence n + 2 entries. Since n groups cannot occupy n + 1 ids, the search
    // below ends inside the array: ids 1, 2 and 4 give n = 3 and the free id 3.
    used.Resize(n + 2);
    for (int i = 0; i < used.Size(); i++) used[i] = false;
    for (int i = 0; i < n; i++) {
      const AIGroup* g = groups_[i].GetRef();
      if (g && g->GetId() >= 1 && g->GetId() <= n + 1) used[g->GetId()] = true;
    }
    id = 1;
    while (used[id]) id++;
  }
  // The centre and the id are set before the name, which is made from the id.
  group->SetCenter(this);
  group->SetId(id);
  group->AssignNameFromId();
  const int index = groups_.Add(Ref<AIGroup>(group));
  // The centre's own groups at the mission start go out with the centre; a group made after
  // that goes out alone, from the machine that made it.
  if (GroupAnnouncer announce = GroupAnnouncerSlot();
      announce && !GetNetworkId().IsNull() && group->GetNetworkId().IsNull()) {
    // Called last, when the group already has its centre, id, name and place in the list. A group
    // that already has a network id is not announced again.
    announce(*group);
  }
  return index;
}

AIGroup* AICenter::CreateGroup(int maxGroups) {
  // The limit counts list entries, including slots left empty by an old save.
  if (groups_.Size() >= maxGroups) return nullptr;
  Ref<AIGroup> group(new AIGroup());
  // The list now holds a reference, which keeps the returned plain pointer valid after the local
  // one is gone. Any announcement happens in this call, before the waypoint and the mission are
  // added.
  AddGroup(group.GetRef(), 0);
  group->AddWaypoint(Vector3(0.0f, 0.0f, 0.0f));
  group->AssignMission(Mission(MAArcade));
  return group.GetRef();
}

// One announcer shared by all centres; null until one is installed.
AICenter::GroupAnnouncer& AICenter::GroupAnnouncerSlot() {
  static GroupAnnouncer announcer = nullptr;
  return announcer;
}

// Returns the previous announcer so that the caller can put it back.
AICenter::GroupAnnouncer AICenter::SetGroupAnnouncer(GroupAnnouncer announcer) {
  const GroupAnnouncer old = GroupAnnouncerSlot();
  GroupAnnouncerSlot() = announcer;
  return old;
}

void AICenter::RemoveGroup(AIGroup* group) {
  for (int i = 0; i < groups_.Size(); i++) {
    if (groups_[i].GetRef() == group) {
      // This may drop the last reference, so the caller needs its own if it goes on using the
      // group. The group's link to this centre is not cleared here.
      groups_.Delete(i);
      return;
    }
  }
  LogMessage("%s", "Not found.");
}

bool AICenter::SelectLeader(AIGroup& group) {
  AIBrain* best = group.FindBestLeader(nullptr);
  // Without a candidate the group's present leader is left alone.
  if (!best) return false;
  group.SelectLeader(best);
  return true;
}

// Counts unit slots, the same numbering that GetUnit walks, so 0 .. UnitCount() - 1 are its valid
// indices.
int AICenter::UnitCount() const {
  int n = 0;
  for (int i = 0; i < groups_.Size(); i++) n += groups_[i] ? groups_[i]->UnitSlotCount() : 0;
  return n;
}

AIBrain* AICenter::GetUnit(int index) const {
  for (int i = 0; i < groups_.Size(); i++) {
    const int slots = groups_[i] ? groups_[i]->UnitSlotCount() : 0;
    if (index < slots) return groups_[i]->GetUnit(index);
    // Turns the index into one relative to the next group: with groups of 12 and 10 slots, index
    // 15 becomes slot 3 of the second.
    index -= slots;
  }
  return nullptr;
}

const FormationShape& AICenter::GetFormation(int formation) const {
  // An unknown formation number falls back to the first, so the returned reference is always
  // valid.
  if (formation < 0 || formation >= kFormationCount) formation = 0;
  return formations_[formation];
}

FormationShape AICenter::DefaultFormation() {
  FormationShape shape;
  shape.fixed.Add(FormationPlace{-1, 0, 0, 0, 0, true});
  shape.fixed.Add(FormationPlace{0, 1, 0, 0, 0, true});
  // Each unit past the second refers to the one two before it, which forms two chains: 0, 2, 4 and
  // 1, 3, 5.
  shape.pattern.Add(FormationPlace{-2, -1, 0, 0, 0, true});
  shape.pattern.Add(FormationPlace{-1, 1, 0, 0, 0, true});
  return shape;
}

// Formations are filled by the order of entries in the class, not by their names, so reordering
// the configuration changes which number means which formation.
void AICenter::LoadFormations() {
  const char* name = FormationClassName(side_);
  const ParamEntryPtr cls = FindConfigClass("cfgFormations", name);
  int q = 0;
  if (cls.NotNull() && cls->IsClass()) {
    for (int i = 0; i < cls->GetEntryCount() && q < kFormationCount; i++, q++) {
      const ParamEntryPtr entry = cls->GetEntry(i);
      // Leaves q at the failing entry, so that formation and all after it take the default in the
      // last loop.
      if (entry.IsNull() || !entry->IsClass()) break;
      FormationShape& shape = formations_[q];
      ReadPlaces(FindMember(entry, "Fixed"), false, shape.fixed);
      ReadPlaces(FindMember(entry, "Pattern"), true, shape.pattern);
      // Units past the fixed places take the pattern in turn; without one they would have no
      // place, so the formation takes the default pattern.
      if (shape.pattern.Size() == 0) {
        ReportMessage("cfgFormations %s %s: empty Pattern, the default is used", name, entry->GetKey());
        // Only the pattern is replaced; fixed places that were read stay.
        shape.pattern = DefaultFormation().pattern;
      }
    }
  }
  for (; q < kFormationCount; q++) formations_[q] = DefaultFormation();
}

// In single player the choice depends on this centre's friendship toward the player's side, so the
// friendship must be set first. In multiplayer a side without any player role takes the enemy
// settings.
void AICenter::InitSkill(bool multiplayer, int playerSide, bool sideHasPlayerRole) {
  bool enemy;
  if (multiplayer) {
    enemy = !sideHasPlayerRole;
  } else {
    enemy = static_cast<double>(GetFriendship(playerSide)) < kFriendlyLimit;
  }
  skillCoef_ = GDifficultySettings.GetSkill(enemy ? 1 : 0);
  precisionCoef_ = GDifficultySettings.GetPrecision(enemy ? 1 : 0);
}

const char* AICenter::GetDebugName() const {
  switch (side_) {
    case TEast:
      return "O";
    case TWest:
      return "B";
    case TGuerrila:
      return "R";
    case TCivilian:
      return "C";
    case TLogic:
      return "L";
    default:
      LogMessage("Wrong side %d", side_);
      return "<No side>";
  }
}

void AICenter::SendMission(AIGroup& group, const Mission& mission) { group.AssignMission(mission); }

bool AICenter::AssertValid() {
  bool valid = true;
  // Goes on after a failure so that every bad group is logged in one run. Empty slots are allowed.
  for (int i = 0; i < groups_.Size(); i++) {
    AIGroup* group = groups_[i].GetRef();
    if (!group) continue;
    if (group->GetCenter() != this) {
      const NetworkId id = group->GetNetworkId();
      LogMessage("Group %s (0x%x) - network ID %d:%d%s", group->GetDebugName().CStr(),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(group)), id.creator, id.id,
                 group->GetCenter() ? " - group from another center" : " - group with no center");
      valid = false;
    }
    if (!group->AssertValid()) valid = false;
  }
  return valid;
}

LSError AICenter::Serialize(ParamArchive& ar) {
  const auto createGroup = [] { return Ref<AIGroup>(new AIGroup()); };
  if (ar.GetArVersion() >= kGroupsArrayVersion) {
    if (LSError e = ar.SerializeOwnedArray("Groups", groups_, kGroupsArrayVersion, createGroup)) return e;
  } else if (ar.IsSaving()) {
    // The old slot layout can only be read; saving in such a version is refused.
    return ParamArchive::StructureError();
  } else {
    // Older saves hold the groups in fixed slots; an absent slot stays empty.
    if (ar.GetPass() == ParamArchive::PassFirst) groups_.Resize(kOldGroupSlots);
    // The slots are sized in the first pass only, because the second must find the groups that the
    // first one created.
    for (int i = 0; i < kOldGroupSlots; i++) {
      char key[16];
      std::snprintf(key, sizeof(key), "Group%d", i);
      if (LSError e = ar.SerializeOwned(key, groups_[i], 1, createGroup)) return e;
    }
  }
  // The link to the centre is not taken from the archive here but set again, early enough for the
  // second pass to find it.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    for (int i = 0; i < groups_.Size(); i++) {
      if (groups_[i]) groups_[i]->SetCenter(this);
    }
  }
  // Must come before the channels, whose saved messages are created through the factory.
  InstallAIRadioMessageFactory();
  if (LSError e = sideChannel_.SerializeAs(ar, "Radio")) return e;
  if (LSError e = commandChannel_.SerializeAs(ar, "CommandRadio")) return e;
  // The mode is kept as a plain number: it goes through the archive as its enum.
  auto mode = static_cast<AICenterMode>(mode_);
  if (LSError e = SerializeEnumDef(ar, "mode", mode, 1, AICMArcade)) return e;
  mode_ = mode;
  if (LSError e = ar.SerializeSideEnum("side", side_, 1)) return e;
  if (LSError e = ar.SerializeFloatDef("resources", resources_, 1, 0.0f)) return e;
  for (int s = 0; s < kPlayingSides; s++) {
    char key[16];
    // The default matches the constructor's full friendship, so an absent value reads as friendly.
    std::snprintf(key, sizeof(key), "friends%d", s);
    if (LSError e = ar.SerializeFloatDef(key, friends_[s], 1, 1.0f)) return e;
  }
  const auto createTarget = [] { return Ref<AITargetInfo>(new AITargetInfo()); };
  if (LSError e = ar.SerializeOwnedArray("Targets", targets_, 1, createTarget)) return e;
  // The index is derived from the targets and not saved, so it is rebuilt once they are complete.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) RebuildTargetIndex();
  if (LSError e = ar.Serialize("soldier", soldier_, 1)) return e;
  if (LSError e = ar.SerializeIntDef("woman", woman_, 1, 0)) return e;
  if (LSError e = ar.SerializeFloatDef("skillCoef", skillCoef_, 1, 1.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("precisionCoef", precisionCoef_, 1, 1.0f)) return e;
  if (LSError e = ar.SerializeValueArray("GuardingGroups", guardingGroups_, 1)) return e;
  if (LSError e = ar.SerializeValueArray("GuardingVehicles", guardingVehicles_, 1)) return e;
  if (LSError e = ar.SerializeValueArray("GuardingPoints", guardingPoints_, 1)) return e;
  if (LSError e = ar.SerializeTime("guardingValid", guardingValid_, 1)) return e;
  if (LSError e = ar.SerializeValueArray("SupportGroups", supportGroups_, 1)) return e;
  if (LSError e = ar.SerializeValueArray("SupportTargets", supportTargets_, 1)) return e;
  if (LSError e = ar.SerializeTimeDef("supportValid", supportValid_, 1, now)) return e;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) {
    // The map is not saved: a fresh one learns the known targets again.
    if (side_ >= 0 && side_ < kPlayingSides) {
      // The order matters: the map is emptied, the targets are entered, the result is handed over,
      // and the events are then worked off, so the map is up to date when loading ends.
      map_ = std::make_unique<AIMap>();
      map_->Reset();
      mapTime_ = now;
      CheckTargetSquares();
      UpdateMapTargets();
      map_->HandOver();
      map_->SetViewDistance(GEntityServices().ViewDistance());
      map_->ProcessAllEvents();
    } else {
      // Drops any map the centre had; the target squares are still checked, as they do not need
      // one.
      map_.reset();
      mapTime_ = now;
      CheckTargetSquares();
    }
  }
  return SerializeNetworkId(ar);
}

// Replaces all four friendship values, so changes made earlier are lost.
void SetFriendshipFromIntel(AICenter& center, const ArcadeIntel& intel) {
  const int side = center.GetSide();
  if (side >= TEast && side <= TGuerrila) {
    for (int s = 0; s < 3; s++) center.SetFriendship(s, intel.friends[side][s]);
    center.SetFriendship(TCivilian, 1.0f);
  } else if (side == TCivilian) {
    // Civilians take over the guerrilla side's view of East and West. If the mission gives
    // guerrillas 0.2 toward West, the civilian centre holds 0.2 as well and IsEnemy(TWest) is
    // true.
    center.SetFriendship(TEast, intel.friends[TGuerrila][TEast]);
    center.SetFriendship(TWest, intel.friends[TGuerrila][TWest]);
    center.SetFriendship(TGuerrila, 1.0f);
    center.SetFriendship(TCivilian, 1.0f);
  } else {
    // Any other side, such as logic, is friendly to everyone.
    for (int s = 0; s < AICenter::kPlayingSides; s++) center.SetFriendship(s, 1.0f);
  }
}

// Null means that the side gets no centre in this mission, so callers must check. The skill is not
// set here; InitSkill has to follow, after the friendship is in place.
Ref<AICenter> CreateAICenterForMission(const ArcadeTemplate& mission, int side, int mode, VehicleTypeBank* types) {
  if (mode <= AICMDisabled) return Ref<AICenter>();
  // A network centre is made even for a side without groups in the mission; other modes need at
  // least one listed group.
  if (mode != AICMNetwork) {
    bool listed = false;
    for (int g = 0; g < mission.groups.Size() && !listed; g++) listed = IsCenterGroupOfSide(mission.groups[g], side);
    if (!listed) return Ref<AICenter>();
  }
  Ref<AICenter> center(new AICenter(side, mode));
  if (mode == AICMNetwork) center->InitMultiplayer();
  // Overwrites the constructor's full friendship with the mission's values.
  SetFriendshipFromIntel(*center, mission.intel);
  return center;
}
