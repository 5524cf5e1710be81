// The group's targets: the assignment of its free units to the enemies it knows, one "TARGET"
// order per target, and the reports its units give of what they spotted.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"

// ---- Radio messages.

RadioMessageTarget::RadioMessageTarget(AIGroup* from, const AutoArray<AIBrain*>& units, TargetNormal* target,
                                       int state, bool engage, bool fire)
    : from_(from), target_(target), state_(state), engage_(engage), fire_(fire) {
  for (int i = 0; i < units.Size(); i++) {
    if (units[i]) units_.Add(LLink<AIBrain>(units[i]));
  }
}

TargetNormal* RadioMessageTarget::GetTarget() const { return target_.GetLink(); }

AutoArray<AIBrain*> RadioMessageTarget::GetUnits() const {
  AutoArray<AIBrain*> units;
  for (int i = 0; i < units_.Size(); i++) {
    if (AIBrain* unit = units_[i].GetLink()) units.Add(unit);
  }
  return units;
}

void RadioMessageTarget::Transmitted(int) {
  AIGroup* group = from_.GetLink();
  TargetNormal* target = target_.GetLink();
  if (!group) return;
  for (int i = 0; i < units_.Size(); i++) {
    AIBrain* unit = units_[i].GetLink();
    if (unit && unit->GetGroup() == group && unit->IsAlive()) unit->SetTargetAssigned(target);
  }
}

RadioMessageWatch::RadioMessageWatch(RadioMessageType type, AIGroup* from, const AutoArray<AIBrain*>& units,
                                     TargetNormal* target, const Vector3& position)
    : type_(type), from_(from), target_(target), position_(position) {
  for (int i = 0; i < units.Size(); i++) {
    if (units[i]) units_.Add(LLink<AIBrain>(units[i]));
  }
}

TargetNormal* RadioMessageWatch::GetTarget() const { return target_.GetLink(); }

void RadioMessageWatch::ApplyTo(AIBrain& unit) const {
  if (type_ == RMTWatchTgt) {
    unit.SetWatchTarget(target_.GetLink(), false);
  } else if (type_ == RMTWatchPos) {
    unit.SetWatchPosition(position_, false);
  } else if (AIUnit* member = unit.AsUnit()) {
    member->WatchAround();
  } else {
    unit.ResetWatch();
  }
}

void RadioMessageWatch::Transmitted(int) {
  AIGroup* group = from_.GetLink();
  if (!group) return;
  for (int i = 0; i < units_.Size(); i++) {
    AIBrain* unit = units_[i].GetLink();
    if (unit && unit->GetGroup() == group && unit->IsAlive()) ApplyTo(*unit);
  }
}

void RadioMessageGroupReport::AddTarget(TargetNormal* target) {
  if (target) targets_.Add(LLink<TargetNormal>(target));
}

TargetNormal* RadioMessageGroupReport::GetTarget(int i) const {
  return i >= 0 && i < targets_.Size() ? targets_[i].GetLink() : nullptr;
}

// ---- Slots.

TargetNormal* AIGroup::GetAssignedTarget(const AIBrain* unit) const {
  const GroupUnitSlot* slot = SlotOf(unit);
  return slot ? slot->assignTarget.GetLink() : nullptr;
}

int AIGroup::GetAssignedTargetState(const AIBrain* unit) const {
  const GroupUnitSlot* slot = SlotOf(unit);
  return slot ? slot->assignTargetState : 3;
}

Time AIGroup::GetAssignValidUntil(const AIBrain* unit) const {
  const GroupUnitSlot* slot = SlotOf(unit);
  return slot ? slot->assignValidUntil : Time(0);
}

void AIGroup::SetAssignedTarget(AIBrain* unit, TargetNormal* target, int state, Time validUntil) {
  GroupUnitSlot* slot = SlotOf(unit);
  if (!slot) return;
  slot->assignTarget = target;
  slot->assignTargetState = state;
  slot->assignValidUntil = validUntil;
}

void AIGroup::SendTarget(TargetNormal* target, int state, bool engage, bool fire, const AutoArray<AIBrain*>& units,
                         bool direct) {
  if (units.Size() == 0) return;
  Ref<RadioMessageTarget> message(new RadioMessageTarget(this, units, target, state, engage, fire));
  if (direct) {
    message->Transmitted(radio_.GetKind());
    return;
  }
  radio_.QueueMessage(message.GetRef());
}

namespace {

// A unit that decides for its vehicle: on foot, or the effective commander of its vehicle.
bool DecidesForVehicle(const AIBrain& unit) { return unit.IsVehicleCommander(); }

const EntityAIType* AITypeOf(const Entity* entity) {
  return entity ? DynCast<EntityAIType>(entity->GetEntityType()) : nullptr;
}

// True while a "TARGET" order addressing the unit is still on the group's radio, queued or
// being spoken: the unit has not taken its target yet.
bool TargetOrderOnTheWay(const RadioChannel& radio, const AIBrain* unit) {
  auto addresses = [unit](const RadioMessage* message) {
    const auto* order = dynamic_cast<const RadioMessageTarget*>(message);
    if (!order || order->IsTransmitted()) return false;
    const AutoArray<AIBrain*> units = order->GetUnits();
    for (int i = 0; i < units.Size(); i++) {
      if (units[i] == unit) return true;
    }
    return false;
  };
  if (addresses(radio.GetActualMessage())) return true;
  for (int i = 0; i < radio.QueuedMessageCount(); i++) {
    if (addresses(radio.GetQueuedMessage(i))) return true;
  }
  return false;
}

// The commands that keep a unit from taking a target of the group's choice.
bool IsBusy(const AIGroup& group, const AIBrain& brain) {
  const AIUnit* unit = brain.AsUnit();
  if (!unit) return false;
  if (group.IsAttackEnabled()) {
    for (int type : {CmdAttack, CmdAttackAndFire, CmdFireAtPosition}) {
      if (group.HasPendingCommand(unit, type)) return true;
    }
  }
  for (int type : {CmdGetOut, CmdGetIn, CmdHeal, CmdHealSoldier, CmdRearm, CmdRepairVehicle}) {
    if (group.HasPendingCommand(unit, type)) return true;
  }
  // The leader leading a subgroup of his own is about his own business.
  const AISubgroup* subgroup = unit->GetSubgroup();
  return &brain == group.GetLeader() && subgroup && subgroup != group.GetMainSubgroup() &&
         subgroup->GetLeader() == unit;
}

// A unit whose TARGET switch is off takes no target of the group's choice.
bool MayPickTargets(const AIBrain& brain) {
  const AIUnit* unit = brain.AsUnit();
  return !unit || (unit->GetDisabledAI() & DATarget) == 0;
}

// A laser-marked target for a vehicle with a laser scanner, or a target seen by night vision.
bool SensorOnlyTarget(const AIBrain& unit, const EntityAIType& target) {
  if (target.nvTarget) return true;
  const EntityAIType* own = AITypeOf(unit.GetVehicle());
  return target.laserTarget && own && own->laserScanner;
}

// One unit's fire plan against a target: the damage per minute its vehicle deals the target's
// kind (from where it can fire) and the seconds it needs to get there.
struct FirePlan {
  float damagePerMinute = 0.0f;
  float time = 0.0f;
  bool mustMove = false;
};

FirePlan PlanFire(const AIBrain& unit, const TargetNormal& target) {
  FirePlan plan;
  const Entity* vehicle = unit.GetVehicle();
  const EntityAIType* type = AITypeOf(vehicle);
  if (!vehicle || !type || !target.type) return plan;
  const Vector3 at = target.GetEstimatedPosition();
  const float distance = (at - vehicle->Position()).Size();
  const float range = type->GetMaxWeaponRange();
  if (range <= 0.0f) return plan;
  plan.mustMove = distance > range;
  const float from = plan.mustMove ? range : distance;
  const int kind = std::clamp(target.type->typeClass, 0, EntityAIType::kTypeClassCount - 1);
  plan.damagePerMinute = type->GetThreat(from * from, 60.0f).v[kind];
  if (plan.mustMove) plan.time = (distance - range) * type->_invMaxSpeed;
  return plan;
}

// Seconds to destroy the target with the damage the group has on it; a target nobody fights
// yet takes the longest.
float TimeToDestroy(const TargetNormal& target) {
  const float armor = target.type ? target.type->GetArmor() : 0.0f;
  if (target.damagePerMinute <= 0.0f) return AIGroup::kNeverDestroyed;
  return std::clamp(armor / target.damagePerMinute * 60.0f, 1e-10f, AIGroup::kNeverDestroyed);
}

}  // namespace

// The units one target draws in a pass: they share its engage flag (all must first move, or
// none); closing the order sends it.
class TargetOrder {
public:
  TargetOrder(AIGroup& group, TargetNormal& target, int state) : group_(group), target_(target), state_(state) {}
  ~TargetOrder() { Send(); }
  TargetOrder(const TargetOrder&) = delete;
  TargetOrder& operator=(const TargetOrder&) = delete;

  bool AddUnit(AIBrain* unit, bool engage, float validity) {
    if (units_.Size() > 0 && engage != engage_) return false;
    units_.Add(unit);
    engage_ = engage;
    group_.SetAssignedTarget(unit, &target_, state_, now + validity);
    if (AIUnit* member = unit->AsUnit(); member && member->GetSubgroup()) {
      member->GetSubgroup()->ClearOtherAttacks(&target_);
    }
    return true;
  }
  void Send() {
    group_.SendTarget(&target_, state_, engage_, false, units_, false);
    group_.SetLastTargetAssignment(now);
    units_.Clear();
  }

private:
  AIGroup& group_;
  TargetNormal& target_;
  int state_;
  AutoArray<AIBrain*> units_;
  bool engage_ = false;
};

void AIGroup::AssignTargets() {
  AIBrain* leader = GetLeader();
  if (!center_ || !leader || !leader->IsAlive() || !leader->GetPerson()) return;
  if (leader->GetFlags() & AIBrain::kFlagTeamSwitched) return;
  // 1. Lapsed assignments are dropped; the cheapest unit sets the threshold.
  int freeUnits = 0;
  float cheapest = FLT_MAX;
  for (int i = 0; i < slots_.Size(); i++) {
    GroupUnitSlot& slot = slots_[i];
    AIBrain* unit = slot.unit.GetRef();
    if (!unit || !unit->IsAlive() || !DecidesForVehicle(*unit)) continue;
    TargetNormal* target = slot.assignTarget.GetLink();
    // A unit whose own target was taken from it (a command of its subgroup ending, or an order
    // lost on the radio) is free again, even while the group's record of the order still holds.
    const bool dropped = target && !unit->GetTargetAssigned() && !TargetOrderOnTheWay(radio_, unit);
    const bool lapsed = !target || dropped || slot.assignValidUntil < now || target->vanished || target->destroyed ||
                        target->KnowledgeLevel(*this) < slot.assignTargetState;
    if (lapsed) {
      if (target && unit->GetTargetAssigned() == target) unit->SetTargetAssigned(nullptr);
      if (slot.assignTarget.GetTracker() != NullLLinkTracker()) slot.assignTarget = nullptr;
      freeUnits++;
    }
    cheapest = std::min(cheapest, unit->GetTimeValue());
  }
  // The damage a target draws is what the units still sent against it deal: an assignment that
  // lapsed no longer counts, or the target would look fought with nobody left on it.
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < targets_.Count(sub); i++) {
      if (TargetNormal* target = targets_.Get(sub, i)) target->damagePerMinute = 0.0f;
    }
  }
  for (int i = 0; i < slots_.Size(); i++) {
    AIBrain* unit = slots_[i].unit.GetRef();
    TargetNormal* target = slots_[i].assignTarget.GetLink();
    if (!unit || !target || !unit->IsAlive() || !DecidesForVehicle(*unit)) continue;
    target->damagePerMinute += PlanFire(*unit, *target).damagePerMinute;
  }
  const float threshold = cheapest == FLT_MAX ? 0.0f : cheapest * 0.6f;
  if (freeUnits == 0 || IsPlayerLed()) return;
  // 2. The enemies in the list's order, each drawing the best free units.
  bool refused = false;
  for (int i = 0; i < targets_.Count(0) && !refused; i++) {
    TargetNormal* target = targets_.Get(0, i);
    if (!target) continue;
    // The list is ordered by the group's weighing, not by side: friends and the unidentified
    // are passed over.
    if (!center_->IsEnemy(target->side)) continue;
    if (target->destroyed || target->vanished || !target->isKnown || !target->GetObject() || !target->type) continue;
    if (target->KnowledgeLevel(*this) <= 2 || target->type->artilleryTarget) continue;
    TargetOrder order(*this, *target, target->KnowledgeLevel(*this));
    float s = TimeToDestroy(*target);
    int infantryQuota = 0;
    bool first = true;
    while (s > threshold || infantryQuota > 0) {
      AIBrain* best = nullptr;
      FirePlan bestPlan;
      float bestValue = -FLT_MAX;
      for (int u = 0; u < slots_.Size(); u++) {
        AIBrain* unit = slots_[u].unit.GetRef();
        if (!unit || !unit->IsAlive() || !DecidesForVehicle(*unit) || slots_[u].assignTarget.GetLink()) continue;
        if (!MayPickTargets(*unit) || IsBusy(*this, *unit)) continue;
        const bool onFoot = unit->IsFreeSoldier();
        if (!first && onFoot && infantryQuota <= 0) continue;
        const FirePlan plan = PlanFire(*unit, *target);
        if (plan.damagePerMinute <= 0.0f) continue;
        const bool isLeader = unit == leader;
        // A target only a scanner or night vision finds is the vehicle's plan alone; any other
        // weighs the free unit's plan down, the leader's most.
        const float gain = plan.damagePerMinute - plan.time;
        const float value = SensorOnlyTarget(*unit, *target->type)
                                ? gain
                                : gain * (isLeader ? 0.0625f : 0.5f) - (isLeader ? 10000.0f : 1000.0f);
        if (value > bestValue) {
          bestValue = value;
          best = unit;
          bestPlan = plan;
        }
      }
      if (!best) break;
      // 3. The winner joins the target's order.
      target->damagePerMinute += bestPlan.damagePerMinute;
      s = TimeToDestroy(*target);
      const EntityAIType* type = AITypeOf(best->GetVehicle());
      const float minFire = type ? type->_minFireTime : 0.0f;
      const float v = bestPlan.mustMove ? std::max(3.0f * minFire, 60.0f) : minFire;
      const float validity = std::min(std::max(15.0f * s, v), 120.0f);
      if (!order.AddUnit(best, bestPlan.mustMove, validity)) {
        target->damagePerMinute -= bestPlan.damagePerMinute;
        refused = true;
        break;
      }
      // 4. Infantry comes in pairs; a vehicle needs no partner.
      if (best->IsFreeSoldier()) {
        infantryQuota = (first ? 2 : infantryQuota) - 1;
      } else {
        infantryQuota = 0;
      }
      first = false;
      if (--freeUnits == 0) return;
    }
  }
}

// ---- Reports.

void AIGroup::ReportTargets(const AutoArray<TargetNormal*>& targets, AIBrain* reporter) {
  if (UnitsCount() <= 1 || !reporter || !reporter->IsAlive()) return;
  Ref<RadioMessageGroupReport> message(new RadioMessageGroupReport(RMTReportTarget, reporter, this));
  for (int i = 0; i < targets.Size(); i++) {
    TargetNormal* target = targets[i];
    if (!target) continue;
    message->AddTarget(target);
    if (center_ && target->isKnown) center_->TargetReported(this, *target);
  }
  if (message->TargetCount() > 0) radio_.QueueMessage(message.GetRef());
}

void AIGroup::ReportObjectDestroyed(AIBrain* reporter, TargetNormal& target) {
  Ref<RadioMessageGroupReport> message(new RadioMessageGroupReport(RMTObjectDestroyed, reporter, this));
  message->AddTarget(&target);
  radio_.QueueMessage(message.GetRef());
}

void AIGroup::ReportContact(AIBrain* reporter) {
  radio_.QueueMessage(new RadioMessageGroupReport(RMTContact, reporter, this));
}

void AIGroup::ReportClear(AIBrain* reporter) {
  radio_.QueueMessage(new RadioMessageGroupReport(RMTClear, reporter, this));
}

void AIGroup::ReportArtilleryFireStatus(AIBrain* reporter, int status) {
  for (int i = radio_.QueuedMessageCount() - 1; i >= 0; i--) {
    auto* pending = dynamic_cast<RadioMessageFireStatus*>(radio_.GetQueuedMessage(i));
    if (pending && pending->GetFrom() == reporter) radio_.CancelMessage(pending);
  }
  radio_.QueueMessage(new RadioMessageFireStatus(reporter, this, true, status));
}

namespace {
// A new record (time 0) and a loaded or destroyed one (the earliest time) were never reported.
bool NeverReported(const TargetNormal& target) { return target.timeReported.Ms() <= 0; }
}  // namespace

void AIGroup::UpdateTargetReports(bool initial) {
  constexpr float kRecentlySeen = 10.0f;
  constexpr float kReportFalloff = 240.0f;
  AutoArray<TargetNormal*> queued;
  AIBrain* reporter = nullptr;
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < targets_.Count(sub); i++) {
      TargetNormal* target = targets_.Get(sub, i);
      if (!target || target->destroyed || target->vanished || !target->isKnown || !target->GetObject()) continue;
      if (now - target->lastSeen > kRecentlySeen) continue;
      AIBrain* spotter = target->idSensor.GetLink();
      // A human's sighting is reported once; afterwards he says what he sees himself.
      if (!spotter || spotter->GetGroup() != this || !spotter->IsLocal()) continue;
      if (spotter->IsAnyPlayer() && !NeverReported(*target)) continue;
      const float since = std::min(now - target->timeReported, kReportFalloff);
      float distance = std::max(0.0f, 1000.0f - 4.0f * since);
      float silence = 60.0f;
      if (spotter->GetCombatMode() == AIBrain::kCombatStealth) {
        distance *= 0.125f;
        silence = 10.0f;
      }
      if (now - target->timeReported <= silence) continue;
      if ((target->GetEstimatedPosition() - target->posReported).Size() <= distance) continue;
      const bool enemy = center_ && center_->IsEnemy(target->side);
      if (initial || !(enemy || target->side == TSideUnknown)) {
        // Friends need no report; a start-up only notes what is known.
        target->timeReported = now;
        target->posReported = target->GetEstimatedPosition();
        continue;
      }
      // Each report comes from one unit: the first spotter's targets now, the others' later.
      if (reporter && spotter != reporter) continue;
      reporter = spotter;
      target->timeReported = now;
      target->posReported = target->GetEstimatedPosition();
      queued.Add(target);
    }
  }
  if (queued.Size() > 0) ReportTargets(queued, reporter);
}

// ---- The target update.

void AIGroup::ReportDestroyedTarget(TargetNormal& target) {
  if (!target.destroyed || target.destructionAnnounced) return;
  const auto* killer = dynamic_cast<const EntityAI*>(target.idKiller.GetLink());
  AIBrain* brain = killer ? killer->EffectiveCommanderBrain() : nullptr;
  AIGroup* group = brain ? brain->GetGroup() : nullptr;
  if (!group || !brain->IsLocal() || brain->IsAnyPlayer()) return;
  target.destructionAnnounced = true;
  group->ReportObjectDestroyed(brain, target);
  target.timeReported = now;
  target.posReported = target.position;
}

void AIGroup::CheckCenterKnowledge() {
  constexpr float kCheckInterval = 20.0f;
  constexpr float kIdentified = 1.5f;
  if (!center_ || IsPlayerLed() || now - checkCenterDBase_ < kCheckInterval) return;
  checkCenterDBase_ = now;
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < targets_.Count(sub); i++) {
      TargetNormal* target = targets_.Get(sub, i);
      if (!target || target->destroyed || target->vanished || !target->GetObject()) continue;
      if (target->accuracy >= kIdentified && target->side != TSideUnknown) continue;
      const AITargetInfo* info = center_->FindTargetInfo(target->GetObject());
      if (!info) continue;
      // The side knows it better: its side and type are taken over.
      const float sideAccuracy = info->GetSideAccuracy();
      if (sideAccuracy > target->sideAccuracy) {
        target->side = info->side;
        target->sideAccuracy = sideAccuracy;
        if (sideAccuracy > kIdentified) target->sideChecked = true;
      }
      const float typeAccuracy = info->GetTypeAccuracy();
      if (info->type && typeAccuracy > target->accuracy) {
        target->type = info->type;
        target->accuracy = typeAccuracy;
      }
    }
  }
}

bool AIGroup::UpdateTargets(bool initial, bool withKnowledge) {
  // The nearest enemy any vehicle the group's units command knows of. Where those vehicles
  // stand is read once for the whole list.
  nearestEnemyDist2_ = 1e10f;
  AutoArray<Vector3, MemAllocLocal<Vector3, 16>> commanded;
  bool gathered = false;
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < targets_.Count(sub); i++) {
      TargetNormal* target = targets_.Get(sub, i);
      if (!target) continue;
      // What the group knows joins its side's knowledge, the end of a target among it.
      if (center_ && target->isKnown) center_->TargetReported(this, *target);
      if (target->destroyed || target->vanished) {
        ReportDestroyedTarget(*target);
        continue;
      }
      if (!target->isKnown || !center_ || !center_->IsEnemy(target->side)) continue;
      if (!gathered) {
        for (int u = 0; u < slots_.Size(); u++) {
          const AIBrain* unit = slots_[u].unit.GetRef();
          const Entity* vehicle = unit && unit->IsAlive() && unit->IsVehicleCommander() ? unit->GetVehicle() : nullptr;
          if (vehicle) commanded.Add(vehicle->Position());
        }
        gathered = true;
      }
      if (commanded.Size() == 0) continue;
      const Vector3 at = target->GetEstimatedPosition();
      for (int u = 0; u < commanded.Size(); u++) {
        nearestEnemyDist2_ = std::min(nearestEnemyDist2_, (at - commanded[u]).SquareSize());
      }
    }
  }
  // The spotted targets are reported (a start, or an update without knowledge, only notes them).
  UpdateTargetReports(initial || !withKnowledge);
  CountDetectedTargets();
  CheckCenterKnowledge();
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) targets_.EvaluateSubList(sub, *this);
  targetRefreshTime_ = Time(Time::kMax);
  return enemiesDetected_ > 0 || unknownsDetected_ > 0;
}
