// AIGroup's think by priority: the priority the world's AI step sorts the groups by, the
// group's strength and courage, flight, the relaxation of its behaviour after contact and the
// once-a-second expensive part.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/random_generator.hpp"
#include "entity/entity.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

constexpr int kGroupThinkLogicSide = 7;

AIGroup::ThinkClock& GroupThinkClockSlot() {
  static AIGroup::ThinkClock clock = nullptr;
  return clock;
}

// sqrt(armor of the entity's type x (1 - damage)); damage 0 with `intact`.
float GroupThinkArmorShare(const Entity& entity, bool intact) {
  const auto* type = DynCast<EntityAIType>(entity.GetEntityType());
  const float armor = type ? type->GetArmor() : 0.0f;
  const float damage = intact ? 0.0f : std::clamp(entity.GetTotalDamage(), 0.0f, 1.0f);
  return std::sqrt(std::max(0.0f, armor * (1.0f - damage)));
}

// Every vehicle weighs the same in the group's centre.
float GroupCenterWeight(const Entity&) { return 1.0f; }

}  // namespace

float AIGroup::ThinkPriorityWeight(int listClass) {
  switch (listClass) {
    case SimImportanceNear:
      return 2.0f;
    case SimImportanceFar:
      return 1.0f;
    case SimImportanceInvisNear:
      return 0.5f;
    default:
      return 0.25f;
  }
}

float AIGroup::GetThinkPriority(int32_t now) const {
  int best = SimImportanceUnset;
  // "Near" is the best class there is: the rest of the units cannot change it.
  for (int i = 0; i < slots_.Size() && best > SimImportanceNear; i++) {
    const AIBrain* unit = slots_[i].unit.GetRef();
    const Entity* vehicle = unit ? unit->GetVehicle() : nullptr;
    if (vehicle) best = std::min(best, vehicle->GetPrecisionLevel());
  }
  const float seconds = static_cast<float>(static_cast<int64_t>(now) - lastThinkTime_) / 1000.0f;
  return std::min(1.0f, ThinkPriorityWeight(best) * seconds);
}

float AIGroup::SumStrength(bool intact, float stopAbove) const {
  float strength = 0.0f;
  AutoArray<const Entity*> counted;
  for (int i = 0; i < slots_.Size() && strength <= stopAbove; i++) {
    const AIBrain* unit = slots_[i].unit.GetRef();
    if (!unit) continue;
    const Entity* person = unit->GetPerson();
    if (person) strength += GroupThinkArmorShare(*person, intact);
    const Entity* vehicle = unit->GetVehicle();
    if (!vehicle || vehicle == person) continue;
    bool owned = false;
    for (int v = 0; v < vehicles_.Size() && !owned; v++) owned = vehicles_[v].GetRef() == vehicle;
    bool seen = false;
    for (int c = 0; c < counted.Size() && !seen; c++) seen = counted[c] == vehicle;
    if (!owned || seen) continue;
    counted.Add(vehicle);
    strength += GroupThinkArmorShare(*vehicle, intact);
  }
  return strength;
}

float AIGroup::CalculateStrength() const { return SumStrength(false); }

void AIGroup::CalculateMaxStrength() {
  maxStrength_ = SumStrength(true);
  maxStrengthKnown_ = true;
}

void AIGroup::CalculateCourage() {
  if (forceCourage_ >= 0.0f) {
    courage_ = forceCourage_;
    return;
  }
  constexpr int kAbilityCourage = 6;
  if (const AIBrain* leader = GetLeader()) courage_ = std::clamp(leader->GetAbility(kAbilityCourage), 0.0f, 1.0f);
}

void AIGroup::StartFlee() {
  bool supplyPoint = false;
  const Vector3 to = FindFleePosition(supplyPoint);
  const AIBrain* leader = GetLeader();
  const Entity* vehicle = leader ? leader->GetVehicle() : nullptr;
  if (!supplyPoint && vehicle && (to - vehicle->Position()).SquareSize() < 50.0f) return;
  fleePosition_ = to;
  flee_ = true;
  FSM* fsm = GetMissionFSM();
  if (!fsm) return;
  // The whole group runs together.
  // Joining takes the subgroup out of the list, so the list is walked from its end.
  for (int i = subgroups_.Size() - 1; i >= 0; i--) {
    Ref<AISubgroup> subgroup(subgroups_[i].GetRef());
    if (subgroup && subgroup != mainSubgroup_) subgroup->JoinTo(mainSubgroup_.GetRef());
  }
  AIGroupContext context{GetMission(), this, fsm};
  fsm->SetState(GMSFlee, &context);
}

void AIGroup::StopFlee() {
  flee_ = false;
  CalculateMaxStrength();
  FSM* fsm = GetMissionFSM();
  if (!fsm) return;
  // Back to the rules of engagement and the speed of the waypoint the group was heading for.
  const int index = GetCurrentWaypoint();
  const GroupWaypoint* waypoint = index >= 0 && index < waypoints_.Size() ? &waypoints_[index] : nullptr;
  const int semaphore = waypoint && waypoint->combatMode >= 0 ? waypoint->combatMode : SemaphoreYellow;
  semaphore_ = semaphore;
  for (int i = 0; i < slots_.Size(); i++) {
    if (AIBrain* unit = slots_[i].unit.GetRef()) unit->SetSemaphore(semaphore);
  }
  if (!waypoint) {
    mainSubgroup_->SetSpeedMode(SpeedNormal);
  } else if (waypoint->speed != SpeedUnchanged) {
    mainSubgroup_->SetSpeedMode(waypoint->speed);
  }
  AIGroupContext context{GetMission(), this, fsm};
  fsm->SetState(GMSTurn, &context);
}

void AIGroup::ThinkLeaderAndFlight() {
  AIBrain* leader = GetLeader();
  if (!leader) return;
  // The new leader takes the lead and says so.
  const auto takeLead = [&](AIBrain* unit) {
    SelectLeader(unit);
    CalculateCourage();
    leader = unit;
    if (AIUnit* u = unit->AsUnit()) u->SendAnswer(AIIsLeader);
  };
  // A best unit that can lead: neither incapacitated nor unconscious.
  const auto able = [](const AIBrain* unit) {
    return unit && !unit->IsIncapacitated() && unit->GetLifeState() != AIBrain::kLifeUnconscious;
  };
  if (leader->IsIncapacitated()) {
    // An incapacitated leader hands over to the best able unit.
    if (AIBrain* best = FindBestLeader(leader); able(best)) takeLead(best);
  } else if (leader->GetLifeState() == AIBrain::kLifeUnconscious) {
    // An unconscious leader hands over and is remembered, unless the one remembered before him
    // is still there to come back.
    if (AIBrain* best = FindBestLeader(leader); able(best)) {
      const AIBrain* recorded = GetUnconsciousLeader();
      if (!recorded || !recorded->IsAlive()) SetUnconsciousLeader(leader);
      takeLead(best);
    }
  } else if (AIBrain* recorded = GetUnconsciousLeader();
             recorded && recorded != leader && recorded->GetLifeState() == AIBrain::kLifeAlive) {
    // The leader who fell unconscious is up again and takes the lead back.
    SetUnconsciousLeader(nullptr);
    takeLead(recorded);
  }
  // The leader of the moment sets the courage; the full strength is taken once there is any.
  CalculateCourage();
  if (!maxStrengthKnown_) CalculateMaxStrength();
  if (IsPlayerLed()) {
    if (flee_) StopFlee();
    return;
  }
  if (leader->IsAlive() && !flee_ && IsBeaten()) StartFlee();
}

bool AIGroup::IsBeaten() const {
  if (!(courage_ < 1.0f && maxStrength_ > 0.0f)) return false;
  // Every share is positive: once the sum passes the limit the group is not beaten.
  const float limit = (1.0f - courage_) * maxStrength_;
  return SumStrength(false, limit) <= limit;
}

void AIGroup::RelaxBehaviour(int32_t now) {
  const AIBrain* leader = GetLeader();
  if (!leader || !leader->IsAlive() || combatModeMinor_ < CMAware) return;
  const int before = std::max(leader->GetCombatMode(), combatModeMinor_);
  constexpr float kDisclosedMemory = 600.0f;
  constexpr float kDisclosedGrace = 15.0f;
  float t = static_cast<float>(static_cast<int64_t>(now) - lastEnemyDetected_.Ms()) / 1000.0f;
  const float sinceDisclosed = static_cast<float>(static_cast<int64_t>(now) - disclosed_.Ms()) / 1000.0f;
  if (sinceDisclosed <= kDisclosedMemory) t = std::min(t, sinceDisclosed + kDisclosedGrace);
  // While an enemy is still fresh (t not above 0) the behaviour stays.
  const float calm = IsPlayerLed() ? 30.0f : 300.0f;
  if (t > calm) {
    combatModeMinor_ = CMSafe;
  } else if (t > 0.0f && combatModeMinor_ >= CMCombat) {
    combatModeMinor_ = CMAware;
    // The all-clear comes from an AI leader, else from the first calm AI unit.
    AIBrain* reporter = IsPlayerLed() ? nullptr : const_cast<AIBrain*>(leader);
    for (int i = 0; i < slots_.Size() && !reporter; i++) {
      AIBrain* unit = slots_[i].unit.GetRef();
      if (unit && unit->IsAlive() && unit->GetCombatModeMajor() < CMCombat && !unit->IsAnyPlayer()) reporter = unit;
    }
    if (reporter) ReportClear(reporter);
  }
  // A human leader takes the highest own behaviour of his men (at least CARELESS).
  AIBrain* lead = GetLeader();
  if (lead->IsAnyPlayer() && UnitsCount() > 1) {
    int highest = AIBrain::kCombatCareless;
    for (int i = 0; i < slots_.Size(); i++) {
      const AIBrain* unit = slots_[i].unit.GetRef();
      if (unit && unit != lead) highest = std::max(highest, unit->GetCombatModeMajor());
    }
    lead->SetCombatMode(highest);
  }
  if (std::max(lead->GetCombatMode(), combatModeMinor_) != before) lead->OnCombatModeChanged();
}

void AIGroup::CountDetectedTargets() {
  enemiesDetected_ = 0;
  unknownsDetected_ = 0;
  constexpr float kThreatDistance = 200.0f;
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < targets_.Count(sub); i++) {
      const TargetNormal* target = targets_.Get(sub, i);
      if (!target || target->destroyed || target->vanished || !target->GetObject()) continue;
      if (target->side == TSideUnknown) {
        unknownsDetected_++;
        continue;
      }
      if (!center_ || !center_->IsEnemy(target->side) || !target->type) continue;
      const EntityAIType::ThreatValues threat = target->type->GetThreat(kThreatDistance * kThreatDistance, 1.0f);
      bool dangerous = false;
      for (float v : threat.v) dangerous = dangerous || v > 0.0f;
      if (dangerous) enemiesDetected_++;
    }
  }
}

TargetNormal* AIGroup::FirstLiveTarget() const {
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < targets_.Count(sub); i++) {
      TargetNormal* target = targets_.Get(sub, i);
      if (target && !target->destroyed && !target->vanished && target->GetObject()) return target;
    }
  }
  return nullptr;
}

void AIGroup::EnemyDetected(TargetNormal* target) {
  // Every unit reacts; cargo of a vehicle that unloads in combat is ordered out while the group
  // is not yet fighting.
  for (int i = 0; i < slots_.Size(); i++) {
    Ref<AIBrain> unit(slots_[i].unit.GetRef());
    if (!unit) continue;
    if (target) unit->OnEnemyDetected(*target, target->GetEstimatedPosition());
    if (combatModeMinor_ >= CMCombat || unit->GetCombatMode() == AIBrain::kCombatCareless) continue;
    const auto* transport = dynamic_cast<const Transport*>(unit->GetVehicle());
    const TransportType* type = transport ? transport->GetTransportType() : nullptr;
    if (type && type->unloadInCombat && transport->FindCargoSeat(unit->GetPerson()) >= 0) unit->OrderGetIn(false);
  }
  if (combatModeMinor_ >= CMCombat) return;
  AIBrain* leader = GetLeader();
  const int before = leader ? std::max(leader->GetCombatMode(), combatModeMinor_) : combatModeMinor_;
  if (leader && leader->IsAlive() && UnitsCount() > 1) ReportContact(leader);
  combatModeMinor_ = CMCombat;
  if (leader && std::max(leader->GetCombatMode(), combatModeMinor_) != before) leader->OnCombatModeChanged();
}

void AIGroup::JoinIdleSubgroups() {
  const AIBrain* leader = GetLeader();
  const AIUnit* leaderUnit = leader ? leader->AsUnit() : nullptr;
  AISubgroup* main = mainSubgroup_.GetRef();
  if (!leaderUnit) return;
  if (Ref<AISubgroup> own(leaderUnit->GetSubgroup()); own && own != main && own->GetGroup() == this &&
                                                      !own->HasCommand()) {
    own->JoinTo(main);
  }
  // A script of the group's waypoint may be keeping its subgroups apart.
  if (leader->IsAnyPlayer() || (leader->GetFlags() & AIBrain::kFlagTeamSwitched) || IsWaypointScriptRunning()) return;
  // Joining takes the subgroup out of the list, so the list is walked from its end.
  for (int i = subgroups_.Size() - 1; i >= 0; i--) {
    Ref<AISubgroup> subgroup(i < subgroups_.Size() ? subgroups_[i].GetRef() : nullptr);
    if (subgroup && subgroup != main && !subgroup->HasCommand() && subgroup->NUnits() > 0) subgroup->JoinTo(main);
  }
}

void AIGroup::UpdateCenter(bool force) {
  if (!force && !centerDirty_) return;
  centerDirty_ = false;
  const AIBrain* leader = GetLeader();
  const Entity* leaderVehicle = leader ? leader->GetVehicle() : nullptr;
  struct Entry {
    const Entity* vehicle;
    float distance;
  };
  // A group's vehicles fit in place; the list is short, so an insertion keeps it sorted by
  // distance, the earlier slot first among equals.
  AutoArray<Entry, MemAllocLocal<Entry, 16>> entries;
  for (int i = 0; i < slots_.Size(); i++) {
    const AIBrain* unit = slots_[i].unit.GetRef();
    const Entity* vehicle = unit && unit->IsVehicleCommander() ? unit->GetVehicle() : nullptr;
    if (!vehicle) continue;
    bool seen = false;
    for (int e = 0; e < entries.Size() && !seen; e++) seen = entries[e].vehicle == vehicle;
    if (seen) continue;
    const Vector3 d = leaderVehicle ? vehicle->Position() - leaderVehicle->Position() : Vector3(0.0f, 0.0f, 0.0f);
    const Entry entry{vehicle, std::sqrt(d.x * d.x + d.z * d.z)};
    int at = entries.Size();
    entries.Add(entry);
    for (; at > 0 && entry.distance < entries[at - 1].distance; at--) entries[at] = entries[at - 1];
    entries[at] = entry;
  }
  if (entries.Size() == 0) {
    groupCenter_ = leaderVehicle ? leaderVehicle->Position() : Vector3(0.0f, 0.0f, 0.0f);
    groupSpread_ = 0.0f;
    groupCloseness_ = 1.0f;
    return;
  }
  // The nearest seven tenths (and one) make the centre, so that a straggler does not move it.
  const int n = std::min(entries.Size(), static_cast<int>(0.7f * static_cast<float>(entries.Size())) + 1);
  Vector3 sum(0.0f, 0.0f, 0.0f);
  float weights = 0.0f;
  for (int i = 0; i < n; i++) {
    const float w = GroupCenterWeight(*entries[i].vehicle);
    sum = sum + entries[i].vehicle->Position() * w;
    weights += w;
  }
  groupCenter_ = weights > 0.0f ? sum * (1.0f / weights) : entries[0].vehicle->Position();
  groupSpread_ = 0.0f;
  for (int i = 0; i < n; i++) {
    const Vector3 d = entries[i].vehicle->Position() - groupCenter_;
    groupSpread_ = std::max(groupSpread_, std::sqrt(d.x * d.x + d.z * d.z));
  }
  constexpr float kCloseSpread = 50.0f;
  constexpr float kFarSpread = 150.0f;
  groupCloseness_ = std::clamp((kFarSpread - groupSpread_) / (kFarSpread - kCloseSpread), 0.0f, 1.0f);
}

bool AIGroup::ScheduleExpensiveThink(int32_t now, float remaining) {
  const float due = static_cast<float>(static_cast<int64_t>(now) - expensiveThinkTime_.Ms()) / 1000.0f;
  if (!(due > 0.0f && 2.0f * due + 200.0f * remaining > 1.0f)) return false;
  // Once a second, at the group's own phase; a group far behind starts again from now.
  Time next = expensiveThinkTime_ + 1.0f;
  if (next.Ms() < now - 2000) {
    if (expensiveThinkFrac_ == 0) expensiveThinkFrac_ = static_cast<int32_t>(GRandGen.RandomValue() * 999.0f) + 1;
    next = Time(now - now % 1000 + expensiveThinkFrac_ + 1000);
  }
  expensiveThinkTime_ = next;
  expensiveThinks_++;
  return true;
}

bool AIGroup::ThinkRemote(int32_t now, float remaining) {
  // Its owner decides; here it only keeps its knowledge up to date and lets its units think.
  if (ScheduleExpensiveThink(now, remaining)) UpdateTargets(false, true);
  bool more = false;
  for (int i = 0; i < subgroups_.Size(); i++) {
    Ref<AISubgroup> sub(subgroups_[i].GetRef());
    if (sub && sub->Think(0)) more = true;
  }
  return more;
}

void AIGroup::ThinkExpensive(int32_t now, float remaining) {
  if (!ScheduleExpensiveThink(now, remaining)) return;
  const AIBrain* leader = GetLeader();
  // The first enemy seen puts the group in combat; while enemies are in sight it stays there
  // for 25 to 35 s past the last look.
  const int enemiesBefore = enemiesDetected_;
  UpdateTargets(false, true);
  if (enemiesBefore == 0 && enemiesDetected_ > 0 && leader && !IsPlayerLed()) EnemyDetected(FirstLiveTarget());
  // Targets are given again 5 s / the leader's commanding ability after the last order.
  if (leader && leader->IsAlive()) {
    constexpr int kAbilityCommanding = 8;
    const float commanding = leader->GetAbility(kAbilityCommanding);
    if (commanding > 0.0f) {
      const int64_t due = static_cast<int64_t>(lastTargetAssignment_.Ms()) +
                          static_cast<int64_t>(std::min(5.0f / commanding, 1e9f) * 1000.0f);
      if (now > due) AssignTargets();
    }
  }
  if (enemiesDetected_ > 0) lastEnemyDetected_ = Time(now) + (25.0f + 10.0f * GRandGen.RandomValue());
  if (leader && leader->IsAlive() && !IsPlayerLed()) {
    AllocateVehicles();
    UpdateGetIn();
    CheckSupply();
    if (!flee_ && (IsBeaten() || ShouldFlee())) StartFlee();
  }
  if (leader) {
    CheckSupplyVehicles();
    CheckMissingUnits();
  }
  // Where the group stands, for what its radio says of it.
  UpdateCenter(true);
}

AIGroup::ThinkClock AIGroup::SetThinkClock(ThinkClock clock) {
  ThinkClock old = GroupThinkClockSlot();
  GroupThinkClockSlot() = clock;
  return old;
}

double AIGroup::ThinkClockNow() {
  ThinkClock clock = GroupThinkClockSlot();
  return clock ? clock() : 0.0;
}

bool AIGroup::IsLogicGroup() const { return center_ && center_->GetSide() == kGroupThinkLogicSide; }

LSError AIGroup::SerializeThinkState(ParamArchive& ar) {
  if (LSError e = ar.SerializeIntDef("expensiveThinkFrac", expensiveThinkFrac_, 1, 0)) return e;
  if (LSError e = ar.SerializeTimeDef("expensiveThinkTime", expensiveThinkTime_, 1, Time(0))) return e;
  if (LSError e = ar.SerializeTimeDef("checkCenterDBase", checkCenterDBase_, 1, Time(0))) return e;
  Time lastUpdate(lastThinkTime_);
  if (LSError e = ar.SerializeTimeDef("lastUpdateTime", lastUpdate, 1, Time(0))) return e;
  if (ar.IsLoading()) lastThinkTime_ = lastUpdate.Ms();
  if (LSError e = ar.SerializeTimeDef("checkTime", checkTime_, 1, Time(0))) return e;
  if (LSError e = ar.SerializeIntDef("semaphore", semaphore_, 1, SemaphoreYellow)) return e;
  if (LSError e = ar.SerializeIntDef("combatModeMinor", combatModeMinor_, 1, CMSafe)) return e;
  if (LSError e = ar.SerializeTimeDef("lastEnemyDetected", lastEnemyDetected_, 1, Time(Time::kMin))) return e;
  if (LSError e = ar.SerializeIntDef("nextCmdId", nextCmdId_, 2, 0)) return e;
  if (LSError e = ar.SerializeIntDef("nextWaypointId", nextWaypointId_, 2, 0)) return e;
  if (LSError e = ar.SerializeIntDef("locksWP", locksWP_, 2, 0)) return e;
  if (LSError e = ar.SerializeFloatDef("nearestEnemyDist2", nearestEnemyDist2_, 1, 0.0f)) return e;
  if (LSError e = ar.SerializeIntDef("enemiesDetected", enemiesDetected_, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("unknownsDetected", unknownsDetected_, 1, 0)) return e;
  return ar.SerializeTimeDef("disclosed", disclosed_, 1, Time(Time::kMin));
}

int ThinkGroupsByPriority(AICenter* const* centres, int count, int32_t now, double passStart,
                          std::vector<GroupThinkEntry>& scratch) {
  // The budget of a group of priority 1, seconds.
  constexpr float kGroupThinkBudget = 0.007f;
  scratch.clear();
  for (int c = 0; c < count; c++) {
    AICenter* centre = centres[c];
    if (!centre) continue;
    for (int i = 0; i < centre->GroupCount(); i++) {
      AIGroup* group = centre->GetGroup(i);
      const float priority = group ? group->GetThinkPriority(now) : 0.0f;
      scratch.push_back({Ref<AIGroup>(group), priority, static_cast<int>(scratch.size())});
    }
  }
  std::sort(scratch.begin(), scratch.end(), [](const GroupThinkEntry& a, const GroupThinkEntry& b) {
    return a.priority != b.priority ? a.priority > b.priority : a.order < b.order;
  });
  int thought = 0;
  for (const GroupThinkEntry& entry : scratch) {
    const float elapsed = static_cast<float>(AIGroup::ThinkClockNow() - passStart);
    const float budget = kGroupThinkBudget - (1.0f - entry.priority) * elapsed;
    if (budget <= 0.0f) break;
    if (!entry.group) continue;
    entry.group->Think(budget, now);
    thought++;
  }
  // The groups are not held past the pass.
  scratch.clear();
  return thought;
}
