// The group's counts and its weighing of what it knows: the exposure of a target to the
// group's vehicles, its threat to them and the evaluation of a target sub-list.

#include "sim/ai/group/ai_group.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "config/archive/param_archive_forms.hpp"
#include "config/main/config_value_helpers.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_experience.hpp"

int AIGroup::CountAliveUnits() const {
  int n = 0;
  for (int i = 0; i < slots_.Size(); i++) {
    if (const AIBrain* unit = slots_[i].unit.GetRef(); unit && unit->IsAlive()) n++;
  }
  return n;
}

namespace {

// The threat kinds that are fire the group takes (a player's group reacts to the first three).
bool IsFireKind(int kind) { return kind == 1 || kind == 2 || kind == 4; }
constexpr int kThreatInput = 2;

// The combat mode a leader answers (SAFE without one).
int LeaderCombatMode(const AIBrain* leader) { return leader ? leader->GetCombatMode() : AIBrain::kCombatSafe; }

}  // namespace

void AIGroup::ReactToThreat(int kind, AIBrain* unit, const AutoArray<AIBrain*>& units) {
  lastReaction_ = now;
  AIBrain* leader = GetLeader();
  if (leader && leader->IsPlayer()) {
    // The player leads: only a group of several that is not fighting yet reports.
    if (UnitSlotCount() < 2 || combatModeMinor_ >= CMCombat) return;
    AIBrain* reporter = unit;
    if (!reporter || reporter->IsAnyPlayer()) {
      reporter = nullptr;
      for (AIBrain* u : units) {
        if (u && !u->IsAnyPlayer() && u->IsAlive()) {
          reporter = u;
          break;
        }
      }
      if (!reporter) return;
    }
    if (IsFireKind(kind)) {
      combatModeMinor_ = CMCombat;
      ReportUnderFire(reporter);
    }
  } else {
    if (!unit) unit = leader;
    if (!unit || !unit->IsLocal() || !unit->IsAlive() || flagged_) return;
    if (combatModeMinor_ < CMCombat) {
      const int before = LeaderCombatMode(leader);
      combatModeMinor_ = CMCombat;
      if (leader && LeaderCombatMode(leader) != before) leader->OnCombatModeChanged();
      if (leader && leader->IsAlive() && leader->GetSpecialMode() != 1) {
        if (IsFireKind(kind) || kind == 7) ReportUnderFire(unit);
        for (int i = 0; i < slots_.Size(); i++) {
          AIBrain* u = slots_[i].unit.GetRef();
          if (!u || u->GetPlanningState() != AIBrain::kPlanCargo) continue;
          const Entity* person = u->GetPerson();
          const auto* type = person ? dynamic_cast<const EntityAIType*>(person->GetEntityType()) : nullptr;
          if (type && type->woman) u->OrderGetIn(false);
        }
      }
    }
  }
  if (secondState_ != 0) {
    TakeTransition(kThreatInput);
    SendTransitionToUnits(kThreatInput);
  }
}

bool AIGroup::KnowsWell(const Entity* entity) const {
  const TargetNormal* t = targets_.Find(entity);
  return t && t->IsKnownAndDelayPassed();
}

namespace {

// The units that command their vehicle, with what the target weighing reads of them: read once
// for a whole list instead of once per target.
struct CommandedVehicle {
  const AIBrain* unit;
  const EntityAI* vehicle;
  Vector3 position;
  float timeValue;
  EntityAI::ThreatTraits threat;
};
using CommandedVehicles = AutoArray<CommandedVehicle, MemAllocLocal<CommandedVehicle, 16>>;

void GatherCommandedVehicles(const AIGroup& group, CommandedVehicles& out) {
  out.Clear();
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    const AIBrain* unit = group.GetUnit(i);
    if (!unit || !unit->IsVehicleCommander()) continue;
    const EntityAI* vehicle = DynCast<EntityAI>(unit->GetVehicle());
    if (!vehicle) continue;
    out.Add(CommandedVehicle{unit, vehicle, vehicle->Position(), unit->GetTimeValue(), vehicle->GetThreatTraits()});
  }
}

float ExposureTo(const CommandedVehicles& vehicles, const TargetNormal& target) {
  const int cls = target.type ? target.type->typeClass : 0;
  float sum = 0.0f;
  for (int i = 0; i < vehicles.Size(); i++) {
    const CommandedVehicle& v = vehicles[i];
    if (v.unit->GetTargetAssigned() != &target) continue;
    // Measured from where the vehicle is drawn.
    const Vector3& seen = v.vehicle->RenderVisualState().Position();
    sum += v.vehicle->ClassValueAt(cls, (seen - target.position).SquareSize());
  }
  return sum;
}

// `object` is the target's object (TargetNormal::GetObject).
float ThreatTo(const CommandedVehicles& vehicles, const TargetNormal& target, const EntityAI* object) {
  if (!target.type) return 0.0f;
  const float base = target.type->cost;
  const auto* shooter = DynCast<EntityAIFull>(object);
  TurretContext turret;
  if (!shooter || shooter->IsDead() || !shooter->GetPrimaryGunnerTurret(turret) ||
      !shooter->IsAbleToFireTurret(turret)) {
    return base;
  }
  float worst = 0.0f;
  for (int i = 0; i < vehicles.Size(); i++) {
    const CommandedVehicle& v = vehicles[i];
    const float d2 = (v.position - target.position).SquareSize();
    worst = std::max(worst, EntityAI::ThreatFactor(v.threat, *target.type, d2, v.timeValue));
  }
  return base + worst;
}

}  // namespace

float AIGroup::TargetExposure(const TargetNormal& target) const {
  CommandedVehicles vehicles;
  GatherCommandedVehicles(*this, vehicles);
  return ExposureTo(vehicles, target);
}

float AIGroup::TargetThreat(const TargetNormal& target) const {
  CommandedVehicles vehicles;
  GatherCommandedVehicles(*this, vehicles);
  return ThreatTo(vehicles, target, target.GetObject());
}

void TargetList::EvaluateSubList(int sub, const AIGroup& group) {
  if (!ValidSub(sub)) return;
  const AICenter* center = group.GetCenter();
  CommandedVehicles vehicles;
  bool gathered = false;
  for (int i = 0; i < lists_[sub].Size(); i++) {
    TargetNormal* t = lists_[sub][i].GetRef();
    if (!t) continue;
    const bool known = t->isKnown && !(t->accuracy < 0.06f && (now - t->lastSeen) > 120.0f);
    const EntityAI* object = t->GetObject();
    if (!object || !known || t->destroyed || t->vanished || t->KnowledgeLevel(group) < 3) {
      const float value = t->CurrentValue();
      t->exposure = 0.0f;
      if (t->side == TSideUnknown) {
        t->cost = 0.01f * value;
      } else if (t->side != TCivilian && center && center->IsFriendly(t->side)) {
        t->cost = std::min(value - 10000000.0f, -1100000.0f);
      } else {
        t->cost = std::min(value - 1000000.0f, -1.0f);
      }
      continue;
    }
    if (!gathered) {
      GatherCommandedVehicles(group, vehicles);
      gathered = true;
    }
    t->exposure = ExposureTo(vehicles, *t);
    t->cost = ThreatTo(vehicles, *t, object);
  }
  SortSubList(sub);
}

AIGroup::AIGroup()
    : radio_(3, FindConfigPath("cfg/RadioChannels/GroupChannel")),
      mainSubgroup_(new AISubgroup()),
      machine_(std::make_unique<AIGroupMachine>(CreateMissionFSM)),
      variables_(std::make_unique<GameVarSpace>(true)) {
  AddSubgroup(mainSubgroup_.GetRef());
  AIGroupContext idle{nullptr, this, nullptr};
  machine_->Start(idle);
}

void AIGroup::AddSubgroup(AISubgroup* subgroup) {
  if (!subgroup) return;
  int at = -1;
  for (int i = 0; i < subgroups_.Size() && at < 0; i++) {
    if (!subgroups_[i]) at = i;
  }
  if (at < 0) at = subgroups_.Add(Ref<AISubgroup>());
  subgroups_[at] = subgroup;
  subgroup->SetGroup(this);
  if (mainSubgroup_ && subgroup != mainSubgroup_.GetRef()) {
    subgroup->SetFormation(mainSubgroup_->GetFormation());
    subgroup->SetFormationDirection(mainSubgroup_->GetFormationDirection());
    subgroup->SetMoveDirection(mainSubgroup_->GetMoveDirection());
  }
  // The group's subgroups at its start go out with the group; one made later (a split) goes
  // out alone, from the machine that owns the group.
  if (SubgroupAnnouncer announce = SubgroupAnnouncerSlot();
      announce && IsLocal() && !GetNetworkId().IsNull() && subgroup->GetNetworkId().IsNull()) {
    announce(*subgroup);
  }
}

AIGroup::SubgroupAnnouncer& AIGroup::SubgroupAnnouncerSlot() {
  static SubgroupAnnouncer announcer = nullptr;
  return announcer;
}

AIGroup::SubgroupAnnouncer AIGroup::SetSubgroupAnnouncer(SubgroupAnnouncer announcer) {
  const SubgroupAnnouncer old = SubgroupAnnouncerSlot();
  SubgroupAnnouncerSlot() = announcer;
  return old;
}

void AIGroup::RemoveSubgroup(AISubgroup* subgroup) {
  for (int i = 0; i < subgroups_.Size(); i++) {
    if (subgroups_[i].GetRef() == subgroup) {
      subgroups_.Delete(i);
      return;
    }
  }
}

bool AIGroup::SetMainSubgroup(AISubgroup* subgroup) {
  if (!subgroup || subgroup->GetGroup() != this) return false;
  Ref<AISubgroup> old = mainSubgroup_;
  if (old.GetRef() == subgroup) return true;
  mainSubgroup_ = subgroup;
  if (old && old->NUnits() == 0) {
    RemoveSubgroup(old.GetRef());
    old->SetGroup(nullptr);
  }
  return true;
}

ExperienceTable& GExperienceTable() {
  static ExperienceTable table;
  return table;
}

AIGroup::~AIGroup() {
  for (int i = 0; i < slots_.Size(); i++) {
    if (AIBrain* unit = slots_[i].unit.GetRef(); unit && unit->GetGroup() == this) unit->SetGroup(nullptr);
  }
  for (int i = 0; i < subgroups_.Size(); i++) {
    if (AISubgroup* subgroup = subgroups_[i].GetRef(); subgroup && subgroup->GetGroup() == this) {
      subgroup->SetGroup(nullptr);
    }
  }
  mainSubgroup_->SetGroup(nullptr);
}

bool AIGroup::Think(float budget, int32_t now) {
  const double started = ThinkClockNow();
  const int32_t since = now - lastThinkTime_;
  lastThinkTime_ = now;
  // A group without a leader has nobody to think for it.
  if (!GetLeader()) return false;
  // A LOGIC group only steps its mission, on the machine that owns it.
  if (IsLogicGroup()) {
    if (IsLocal() && GetMission()) UpdateMission();
    return false;
  }
  if (!IsLocal()) {
    return ThinkRemote(now, budget - static_cast<float>(ThinkClockNow() - started));
  }
  if (since > 0) radio_.Simulate(static_cast<float>(since) * 0.001f, false);
  ThinkLeaderAndFlight();
  AISubgroup& subgroup = *mainSubgroup_;
  if (GetMission()) {
    // The mission step may end the group (it leaves its centre) or leave it without a leader;
    // the caller's hold keeps it alive until this think returns.
    const bool placed = center_ != nullptr;
    UpdateMission();
    if ((placed && !center_) || !GetLeader()) return false;
  } else if (subgroup.IsEmpty() && currentWaypoint_ < waypoints_.Size()) {
    Command move;
    move.message = CmdMove;
    move.context = CCMission;
    move.destination = waypoints_[currentWaypoint_].position;
    move.id = currentWaypoint_;
    currentWaypoint_++;
    subgroup.ReceiveCommand(move);
  }
  JoinIdleSubgroups();
  RelaxBehaviour(now);
  // Every subgroup thinks, the main one among them, in list order; a think may dissolve one,
  // so each is held.
  bool more = false;
  for (int i = 0; i < subgroups_.Size(); i++) {
    Ref<AISubgroup> sub(subgroups_[i].GetRef());
    if (sub && sub->Think(0)) more = true;
  }
  ThinkExpensive(now, budget - static_cast<float>(ThinkClockNow() - started));
  // A refresh asked for since the last target update re-sorts the list's first part now.
  if (now >= targetRefreshTime_.Ms()) {
    targetRefreshTime_ = Time(Time::kMax);
    targets_.EvaluateSubList(0, *this);
  }
  return more;
}

void AIGroup::GoToWaypoint(int index) {
  currentWaypoint_ = index < 0 ? 0 : index;
  mainSubgroup_->DeleteMissionCommand();
}

namespace {
SavedCenterLookup& SavedCenterLookupSlot() {
  static SavedCenterLookup lookup;
  return lookup;
}
}  // namespace

SavedCenterLookup SetSavedCenterLookup(SavedCenterLookup lookup) {
  SavedCenterLookup previous = std::move(SavedCenterLookupSlot());
  SavedCenterLookupSlot() = std::move(lookup);
  return previous;
}

AICenter* FindSavedCenter(int side) {
  const SavedCenterLookup& lookup = SavedCenterLookupSlot();
  return lookup ? lookup(side) : nullptr;
}

namespace {
// The sides that have a centre: EAST, WEST, GUER, CIV and LOGIC.
bool IsGroupCentreSide(int side) { return (side >= 0 && side <= 3) || side == 7; }
}  // namespace

LSError AIGroup::SerializeRef(ParamArchive& ar, AIGroup*& group) {
  constexpr int kNoSide = 4;
  int side = kNoSide;
  int id = 0;
  if (ar.IsSaving()) {
    if (group) {
      side = group->GetCenter() ? group->GetCenter()->GetSide() : kNoSide;
      id = group->GetId();
    }
    if (LSError e = ar.SerializeEnumOrNumber("side", side, 1, GetSideNames())) return e;
    return ar.Serialize("id", id, 1);
  }
  // A reference that cannot be read links nothing; the rest of the load goes on.
  group = nullptr;
  if (ar.SerializeEnumOrNumber("side", side, 1, GetSideNames()) != LSOK) return LSOK;
  if (ar.Serialize("id", id, 1) != LSOK) return LSOK;
  AICenter* center = IsGroupCentreSide(side) ? FindSavedCenter(side) : nullptr;
  if (!center) return LSOK;
  for (int i = 0; i < center->GroupCount(); i++) {
    AIGroup* candidate = center->GetGroup(i);
    if (candidate && candidate->GetId() == id) {
      group = candidate;
      break;
    }
  }
  return LSOK;
}

namespace {
// More slots than this no group of the game holds; a saved number beyond it is not trusted to
// size the slots.
constexpr int kGroupMaxUnitId = 1024;
}  // namespace

LSError AIGroup::Serialize(ParamArchive& ar) {
  // The mission machine: more missions than this are not stacked by anything the game does.
  constexpr int kMaxSavedMissions = 64;
  if (LSError e = SerializeAIMachine(ar, *machine_, kMaxSavedMissions)) return e;
  // The structure: subgroups, leaders, centre and channel.
  if (LSError e = SerializeOtherSubgroups(ar)) return e;
  // A save without the class (a bare group of an old centre) keeps the main subgroup as made.
  if (ParamArchive child; ar.OpenSubclass("MainSubgroup", child)) {
    const LSError e = mainSubgroup_->Serialize(child);
    ar.CloseSubclass(child);
    if (e != LSOK) return e;
  } else if (ar.IsSaving()) {
    return ParamArchive::NoEntryError();
  }
  if (LSError leader = ar.SerializeAILink("Leader", leader_, 1)) return leader;
  if (LSError e = SerializeCenterLink(ar)) return e;
  InstallAIRadioMessageFactory();
  if (LSError e = radio_.SerializeAs(ar, "Radio")) return e;
  // No high command is built: the group has no high-command commander to keep.
  decltype(unconsciousLeader_) highCommander;
  if (LSError e = ar.SerializeAILink("HCCommander", highCommander, 1)) return e;
  if (LSError e = ar.SerializeAILink("UnconsciousLeader", unconsciousLeader_, 1)) return e;
  // Units are saved with their persons and linked from the subgroups; the slots follow them.
  constexpr int kUnitLinksVersion = 15;
  if (ar.GetArVersion() >= kUnitLinksVersion) {
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) RebuildSlotsFromSubgroups();
    if (LSError e = SerializeSlotReports(ar)) return e;
  }
  if (LSError e = SerializeThinkState(ar)) return e;
  if (LSError e = ar.Serialize("id", id_, 1)) return e;
  // The name as its format and parts; a group saved without them is named from its id.
  RStringCT format(nameFormat_.c_str());
  if (LSError e = ar.SerializeStringDef("nameFormat", format, 1, RStringCT())) return e;
  if (!format.IsEmpty()) {
    AutoArray<RStringCT> parts;
    for (const std::string& part : nameParts_) parts.Add(RStringCT(part.c_str()));
    if (LSError e = ar.SerializeStringArray("nameParts", parts, 1)) return e;
    if (ar.IsLoading()) {
      nameFormat_ = format.CStr();
      nameParts_.clear();
      for (int i = 0; i < parts.Size(); i++) nameParts_.emplace_back(parts[i].CStr());
      UpdateName();
    }
  } else if (ar.IsLoading()) {
    AssignNameFromId();
  }
  if (LSError e = ar.SerializeDef("groupIcons", markers_, 1)) return e;
  // What the group knows and owns, then the fighting and waypoint state.
  if (LSError e = targets_.Serialize(ar)) return e;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond && ar.GetArVersion() >= kUnitLinksVersion) {
    for (int n = 0; n < slots_.Size(); n++) {
      if (!slots_[n].unit) continue;
      if (LSError e = SerializeAssignedTarget(ar, n, slots_[n])) return e;
    }
  }
  if (LSError e = SerializeTargetKB(ar)) return e;
  if (LSError e = SerializeVehicles(ar)) return e;
  if (LSError e = SerializeFireMissionMarkers(ar)) return e;
  if (LSError e = SerializeFightState(ar)) return e;
  if (LSError e = SerializeVariables(ar)) return e;
  return ar.SerializeIntDef("roleIndex", roleIndex_, 1, -1);
}

LSError AIGroup::SerializeTargetKB(ParamArchive& ar) {
  const LSError e = ar.SerializeOwnedArray("targetKB", targetKB_, 1,
                                           [] { return Ref<TargetNormal>(new TargetNormal(nullptr)); });
  if (e != LSOK || !ar.IsLoading() || ar.GetPass() != ParamArchive::PassSecond) return e;
  // Places whose record class was missing stay empty through both passes; they are dropped.
  for (int i = targetKB_.Size() - 1; i >= 0; i--) {
    if (!targetKB_[i]) targetKB_.Delete(i);
  }
  return LSOK;
}

LSError AIGroup::SerializeVariables(ParamArchive& ar) {
  // Saves from before the group kept variables have no class: the space stays empty.
  ParamArchive child;
  if (!ar.OpenSubclass("Variables", child)) {
    return ar.IsSaving() ? ar.OnError(ParamArchive::NoEntryError(), "Variables") : LSOK;
  }
  LSError result = variables_->Serialize(child);
  ar.CloseSubclass(child);
  return result == LSNoEntry ? LSOK : result;
}

LSError AIGroup::SerializeVehicles(ParamArchive& ar) {
  AutoArray<SoftLink<Object>> vehicles;
  if (ar.IsSaving()) {
    for (int i = 0; i < vehicles_.Size(); i++) {
      if (EntityAI* vehicle = vehicles_[i].GetRef()) vehicles.Add(SoftLink<Object>(vehicle));
    }
  }
  const LSError e = ar.SerializeLinkArray("Vehicles", vehicles, 1);
  if (e != LSOK || !ar.IsLoading() || ar.GetPass() != ParamArchive::PassSecond) return e;
  // The vehicles come back in the order of their cost, each knowing the group again.
  vehicles_.Clear();
  for (int i = 0; i < vehicles.Size(); i++) AddVehicle(dynamic_cast<EntityAI*>(vehicles[i].GetLink()));
  return LSOK;
}

LSError AIGroup::SerializeFireMissionMarkers(ParamArchive& ar) {
  AutoArray<SoftLink<Object>> markers;
  if (ar.IsSaving()) {
    const CommandFireServices& fire = GCommandFireServices();
    for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
      for (int i = 0; i < targets_.Count(sub); i++) {
        const TargetNormal* target = targets_.Get(sub, i);
        EntityAI* object = target ? target->GetObject() : nullptr;
        if (object && fire.IsFireMissionMarker(*object)) markers.Add(SoftLink<Object>(object));
      }
    }
  }
  const LSError e = ar.SerializeLinkArray("FireMissionMarkers", markers, 1);
  if (e != LSOK || !ar.IsLoading() || ar.GetPass() != ParamArchive::PassSecond) return e;
  for (int i = 0; i < markers.Size(); i++) {
    if (auto* marker = dynamic_cast<Entity*>(markers[i].GetLink())) GCommandFireServices().AdoptFireMissionMarker(*marker);
  }
  return LSOK;
}

LSError AIGroup::SerializeOtherSubgroups(ParamArchive& ar) {
  // The list as saved, the main subgroup's place left empty (it is its own class); a group
  // of the main subgroup alone writes nothing.
  RefArray<AISubgroup> others;
  if (ar.IsSaving() || ar.GetPass() == ParamArchive::PassSecond) {
    bool any = false;
    for (int i = 0; i < subgroups_.Size(); i++) {
      const bool main = subgroups_[i].GetRef() == mainSubgroup_.GetRef();
      others.Add(main ? Ref<AISubgroup>() : subgroups_[i]);
      any = any || (!main && subgroups_[i]);
    }
    if (!any) others.Clear();
  }
  const auto create = [this] {
    Ref<AISubgroup> subgroup(new AISubgroup());
    subgroup->SetGroup(this);
    return subgroup;
  };
  if (LSError e = ar.SerializeOwnedArray("Subgroups", others, 1, create)) return e;
  if (ar.IsSaving()) return LSOK;
  if (ar.GetPass() == ParamArchive::PassFirst) {
    // The main subgroup takes the first empty place (the end of the list when there is none,
    // so that the second pass finds every saved item at its index).
    bool placed = false;
    for (int i = 0; i < others.Size() && !placed; i++) {
      if (!others[i]) {
        others[i] = mainSubgroup_;
        placed = true;
      }
    }
    if (!placed) others.Add(mainSubgroup_);
    subgroups_ = others;
    return LSOK;
  }
  // The second pass has linked the subgroups' units: places left empty, and subgroups none of
  // whose units came back, are dropped.
  for (int i = subgroups_.Size() - 1; i >= 0; i--) {
    AISubgroup* subgroup = subgroups_[i].GetRef();
    if (subgroup == mainSubgroup_.GetRef()) continue;
    if (subgroup && subgroup->NUnits() > 0) continue;
    if (subgroup && subgroup->GetGroup() == this) subgroup->SetGroup(nullptr);
    subgroups_.Delete(i);
  }
  return LSOK;
}

LSError AIGroup::SerializeCenterLink(ParamArchive& ar) {
  if (ar.IsSaving()) {
    // A centre of no side a group can be linked to is not written.
    if (!center_ || !IsGroupCentreSide(center_->GetSide())) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass("Center", child)) return ParamArchive::NoEntryError();
    int side = center_->GetSide();
    const LSError e = child.SerializeSideEnum("side", side, 1);
    ar.CloseSubclass(child);
    return e;
  }
  // Read once the centres exist. Saves older than this key leave the owning centre's link.
  if (ar.GetPass() != ParamArchive::PassSecond || !ar.HasEntry("Center")) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass("Center", child)) return LSOK;
  child.SetPass(ParamArchive::PassFirst);
  constexpr int kNoSide = 4;
  int side = kNoSide;
  const bool read = child.SerializeEnumOrNumber("side", side, 1, GetSideNames()) == LSOK;
  ar.CloseSubclass(child);
  const bool centreSide = read && IsGroupCentreSide(side);
  // The centre that loads the group is kept when it is of the side read.
  if (centreSide && center_ && center_->GetSide() == side) return LSOK;
  center_ = centreSide ? FindSavedCenter(side) : nullptr;
  return LSOK;
}

LSError AIGroup::SerializeSlotReports(ParamArchive& ar) {
  const ValueNameEntry* reportNames = GetEnumNames(::ReportState{});
  auto transfer = [&](ParamArchive& a, int n, GroupUnitSlot& slot) -> LSError {
    char key[32];
    auto name = [&](const char* format) {
      std::snprintf(key, sizeof(key), format, n);
      return key;
    };
    if (LSError e = a.SerializeIntDef(name("AssignTargetState%d"), slot.assignTargetState, 1, 3)) return e;
    if (LSError e = a.SerializeTimeDef(name("assignValidUntil%d"), slot.assignValidUntil, 1, Time(0))) return e;
    if (LSError e = a.SerializeEnumDef(name("ammo%d"), slot.ammo, 1, reportNames, kReportNormal)) return e;
    if (LSError e = a.SerializeEnumDef(name("health%d"), slot.health, 1, reportNames, kReportNormal)) return e;
    if (LSError e = a.SerializeEnumDef(name("dammage%d"), slot.dammage, 1, reportNames, kReportNormal)) return e;
    if (LSError e = a.SerializeEnumDef(name("fuel%d"), slot.fuel, 1, reportNames, kReportNormal)) return e;
    if (LSError e = a.SerializeBoolDef(name("down%d"), slot.down, 1, false)) return e;
    return a.SerializeTimeDef(name("reporttime%d"), slot.reportTime, 1, Time(Time::kMax));
  };
  if (ar.IsSaving()) {
    for (int n = 0; n < slots_.Size(); n++) {
      if (!slots_[n].unit) continue;
      if (LSError e = transfer(ar, n, slots_[n])) return e;
      if (LSError e = SerializeAssignedTarget(ar, n, slots_[n])) return e;
    }
    return LSOK;
  }
  if (ar.GetPass() == ParamArchive::PassFirst) {
    // A slot with nothing but defaults wrote nothing: only slots with a key are kept.
    loadedSlots_.clear();
    char key[32];
    for (int n = 0; n < kGroupMaxUnitId; n++) {
      bool any = false;
      for (const char* format : {"AssignTargetState%d", "assignValidUntil%d", "ammo%d", "health%d", "dammage%d",
                                 "fuel%d", "down%d", "reporttime%d"}) {
        std::snprintf(key, sizeof(key), format, n);
        if ((any = ar.HasEntry(key))) break;
      }
      if (!any) continue;
      GroupUnitSlot slot;
      if (LSError e = transfer(ar, n, slot)) return e;
      loadedSlots_.emplace_back(n, slot);
    }
    return LSOK;
  }
  // The assigned targets are linked once the target list has read its records again (after the
  // group's "targetList").
  for (auto& [n, saved] : loadedSlots_) {
    if (n >= slots_.Size() || !slots_[n].unit) continue;
    saved.unit = slots_[n].unit;
    slots_[n] = saved;
  }
  loadedSlots_.clear();
  return LSOK;
}

LSError AIGroup::SerializeAssignedTarget(ParamArchive& ar, int n, GroupUnitSlot& slot) {
  char key[32];
  std::snprintf(key, sizeof(key), "AssignTarget%d", n);
  if (ar.IsSaving()) {
    const TargetNormal* target = slot.assignTarget.GetLink();
    Entity* object = target ? target->GetObject() : nullptr;
    if (!object) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(key, child)) return ParamArchive::NoEntryError();
    SoftLink<Object> link(object);
    const LSError e = child.SerializeObjectLink("idExact", link, 1);
    ar.CloseSubclass(child);
    return e;
  }
  // Read with the links, once the group's records know their objects: the assignment names
  // the group's own record of that object, or nothing.
  slot.assignTarget = nullptr;
  if (!ar.HasEntry(key)) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(key, child)) return LSOK;
  SoftLink<Object> link;
  const LSError e = child.SerializeObjectLink("idExact", link, 1);
  ar.CloseSubclass(child);
  if (e != LSOK) return e;
  const Entity* object = dynamic_cast<const Entity*>(link.GetLink());
  if (TargetNormal* target = object ? targets_.Find(object) : nullptr) slot.assignTarget = target;
  return LSOK;
}

void AIGroup::RebuildSlotsFromSubgroups() {
  constexpr int kMaxUnitId = kGroupMaxUnitId;
  for (int i = 0; i < slots_.Size(); i++) {
    if (AIBrain* unit = slots_[i].unit.GetRef(); unit && unit->GetGroup() == this) unit->SetGroup(nullptr);
  }
  slots_.Clear();
  std::vector<AIUnit*> homeless;
  auto place = [&](AISubgroup* subgroup) {
    for (int i = 0; subgroup && i < subgroup->UnitSlotCount(); i++) {
      AIUnit* unit = subgroup->GetUnit(i);
      if (!unit || unit->GetGroup() == this) continue;
      const int id = unit->GetId();
      if (id < 1 || id > kMaxUnitId || (id <= slots_.Size() && slots_[id - 1].unit)) {
        homeless.push_back(unit);
        continue;
      }
      if (id > slots_.Size()) slots_.Resize(id);
      slots_[id - 1].unit = unit;
      unit->SetGroup(this);
    }
  };
  place(mainSubgroup_.GetRef());
  for (int i = 0; i < subgroups_.Size(); i++) {
    if (subgroups_[i].GetRef() != mainSubgroup_.GetRef()) place(subgroups_[i].GetRef());
  }
  // A unit whose number is out of range or taken gets the first free slot and its number.
  for (AIUnit* unit : homeless) {
    if (unit->GetGroup() == this) continue;
    int slot = FirstEmptySlot();
    if (slot < 0) slot = slots_.Add(GroupUnitSlot());
    slots_[slot].unit = unit;
    unit->SetId(slot + 1);
    unit->SetGroup(this);
  }
}
