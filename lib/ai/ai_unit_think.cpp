#include <algorithm>
#include <cmath>

#include "ai/ai_center.hpp"
#include "ai/ai_enums.hpp"
#include "ai/ai_group.hpp"
#include "ai/ai_group_radio.hpp"
#include "ai/ai_unit.hpp"
#include "armed/entity_ai.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "soldier/person.hpp"
#include "soldier/soldier.hpp"
#include "vehicles/transport.hpp"

float NVGogglesThreshold(int id, float general) {
  float t = static_cast<float>(id) * 0.02f + 0.5f - 0.2f * general;
  if (t <= 0.3f) t = 0.3f;
  if (t >= 0.7f) t = 0.7f;
  return t;
}

float IdleHeadSweepSide(int seed, int32_t nowMs) {
  const int32_t cycle = ((nowMs % 20000) + 20000) % 20000;
  const float t = static_cast<float>(cycle) * 0.00005f;
  const float s = static_cast<float>(seed & 15) * (1.0f / 15.0f);
  return (2.0f * std::fabs(s + t - 0.5f) - 0.5f) * 3.0f;
}

int32_t AIUnit::DrawThinkPhase() {
  const int32_t ms = static_cast<int32_t>(GRandGen.RandomValue() * 1000.0f);
  return ms < 0 ? 0 : ms > 999 ? 999 : ms;
}

bool NVGogglesWanted(float night, float diffuse, float ambient, int id, float general) {
  const float d = 1.02f - 3.0f * (diffuse + ambient);
  if (d <= night) night = d;
  return night > NVGogglesThreshold(id, general);
}

namespace {
AIUnitThinkFunctions gDefaultUnitThinkFunctions;
AIUnitThinkFunctions* gUnitThinkFunctions = &gDefaultUnitThinkFunctions;

// The "General" ability.
constexpr int kAbilityGeneral = 9;

const EntityAIType* ThinkVehicleType(const Entity* vehicle) {
  return vehicle ? dynamic_cast<const EntityAIType*>(vehicle->GetEntityType()) : nullptr;
}
}  // namespace

AIUnitThinkFunctions& GAIUnitThinkFunctions() { return *gUnitThinkFunctions; }

AIUnitThinkFunctions* SetAIUnitThinkFunctions(AIUnitThinkFunctions* functions) {
  AIUnitThinkFunctions* previous = gUnitThinkFunctions;
  gUnitThinkFunctions = functions ? functions : &gDefaultUnitThinkFunctions;
  return previous == &gDefaultUnitThinkFunctions ? nullptr : previous;
}

Vector3 AIUnit::GetFormationPosition(bool exact) {
  Vector3 place = ComputeFormationPosition(0.0f, exact);
  place.y = GLandscapeSurface().SurfaceY(place.x, place.z, nullptr, nullptr);
  return place;
}

namespace {

// The effective commander of a crewed vehicle that someone else drives.
bool CommandsBesideDriver(const AIUnit& unit) {
  const auto* transport = dynamic_cast<const Transport*>(unit.GetVehicle());
  if (!transport || transport->EffectiveCommanderBrain() != &unit) return false;
  const AIBrain* driver = transport->DriverBrain();
  return driver && driver != &unit;
}

}  // namespace

bool AIUnit::IsAway(float factor) {
  const AISubgroup* subgroup = subgroup_;
  if (!subgroup || subgroup->GetLeader() == this) return false;
  const Entity* vehicle = GetVehicle();
  if (!vehicle) return false;
  const EntityAIType* type = ThinkVehicleType(vehicle);
  const float size = type ? std::max(type->formationX, type->formationZ) : 0.0f;
  const float r = std::clamp(12.0f * size, 150.0f, 500.0f) * factor;
  // Measured to the place he keeps: beside what stands on his own one.
  const Vector3 gap = FreeFormationPosition() - vehicle->Position();
  return gap.SquareSize() > r * r;
}

int AIUnit::GetUnitSeed() const {
  const AIGroup* group = GetGroup();
  const AICenter* center = group ? group->GetCenter() : nullptr;
  return 13 * (group ? group->GetId() : 0) + 3 * (center ? center->GetSide() : 0) + 211 * GetId();
}

void AIUnit::UpdateWatchDirection() {
  if (IsAnyPlayer()) return;
  const int mode = GetWatchMode();
  if (mode == WMNo || (mode == WMTgt && !GetWatchTarget())) SetIdleWatchDirection();
}

void AIUnit::SetIdleWatchDirection() {
  const Entity* vehicle = GetVehicle();
  if (!vehicle) return;
  const Matrix3& frame = vehicle->Orientation();
  if (disabledAI_ & kDisabledAIAutoTarget) {
    watchDirectionHead_ = frame.Direction();
    return;
  }
  const float x = IdleHeadSweepSide(GetUnitSeed(), now.Ms());
  const float length = std::sqrt(x * x + 1.0f);
  watchDirectionHead_ = frame.Aside() * (x / length) + frame.Direction() * (1.0f / length);
}

bool AIUnit::Think(int level) {
  // A unit that another machine simulates is thought for there; the vehicle it sits in lets
  // its passengers out on the machine that owns it.
  if (!IsLocal()) return false;
  if (!IsAlive() || !GetSubgroup()) return false;
  UpdateWatchDirection();
  const bool pass = now > expensiveThinkTime_;
  if (pass) {
    // The next whole second of the clock plus the unit's phase.
    const int32_t ms = now.Ms();
    expensiveThinkTime_ = Time(ms - ms % 1000 + 1000 + expensiveThinkFrac_);
    ExpensiveThink();
  }
  const bool aiControlled = !IsAnyPlayer();
  if (aiControlled) AimAtAssignedTarget();
  const bool exclusive = aiControlled && UpdateBehaviour();
  // The vehicle's way is planned by the unit that commands it: its driver, or a commander beside
  // the driver, who sends him the moves. A passenger or gunner never plans.
  if (!(DrivesOwnVehicle() || CommandsBesideDriver(*this)) || !aiControlled) return false;
  if (!exclusive && formationFSM_ && !(disabledAI_ & kDisabledAIFSM)) formationFSM_->Update(GetPerson());
  if (GetPlanningState() == kPlanStopped) {
    // A driver stopped for its crew: the vehicle stops waiting for boarding units once their
    // time is up or none is left (the first step of letting the get-out queue out).
    if (auto* transport = DynCast<Transport>(GetVehicle())) transport->ReleaseWaitingUnitsWhenDue(now);
    return false;
  }
  if (planningMode_ < 0 || planningMode_ > 5) {
    LogMessage("%s", "Planning mode");
    return false;
  }
  return ThinkPlanning(level, pass);
}

bool AIUnit::UpdateBehaviour() {
  Entity* person = GetPerson();
  if (reactionFSM_ && !(disabledAI_ & kDisabledAIFSM)) {
    // A reaction runs to its end before the conversation goes on.
    if (reactionFSM_->Update(person)) {
      reactionFSM_.reset();
      return false;
    }
    return reactionFSM_->IsExclusive(0);
  }
  if (!talkEvents_.empty() && !conversationFSM_) {
    StartConversationMachine();
    talkEvents_.erase(talkEvents_.begin());
  }
  if (!conversationFSM_) return false;
  if (conversationFSM_->Update(person)) {
    conversationFSM_.reset();
    conversationCount_--;
    return false;
  }
  return conversationFSM_->IsExclusive(0);
}

void AIUnit::ExpensiveThink() {
  if (!IsAnyPlayer()) CheckReportStates();
  CheckAway();
  CheckAssignedTarget();
  UpdateNVGoggles();
  if (IsLocal() && !IsPlayer()) CheckConversation();
}

void AIUnit::CheckAway() {
  AISubgroup* subgroup = subgroup_;
  if (!subgroup || subgroup->GetLeader() == this || !IsVehicleCommander()) return;
  const bool away = IsAway(1.0f);
  if (away) {
    if (!isAway_) {
      nextAwayCheck_ = now + 5.0f;
    } else if (now > nextAwayCheck_) {
      AIUnit* leader = subgroup->GetLeader();
      AIGroup* group = GetGroup();
      if (leader && !leader->IsPlayer() && IsAway(1.5f)) {
        nextAwayCheck_ = now + 60.0f;
        if (group) group->GetRadio().QueueMessage(new RadioMessageReturnToFormation(subgroup, leader, this));
      } else if (!IsPlayer() && group) {
        group->GetRadio().QueueMessage(new RadioMessageWhereAreYou(this, group));
        for (int i = 0; i < group->UnitSlotCount(); i++) {
          if (auto* u = dynamic_cast<AIUnit*>(group->GetUnit(i))) {
            u->nextAwayCheck_ = now + 60.0f + GRandGen.RandomValue() * 20.0f;
          }
        }
      }
    }
  }
  isAway_ = away;
}

void AIUnit::CheckAssignedTarget() {
  const TargetNormal* target = GetTargetAssigned();
  if (!target) return;
  // The target stays while it is there, while the group still knows it as well as when it was
  // assigned (unless it is the one the unit was allowed to fire at, or the player leads: he
  // decides), and while the vehicle can fire at it with its gunner's seat.
  const AIGroup* group = GetGroup();
  const AIBrain* leader = group ? group->GetLeader() : nullptr;
  const bool stillKnown = !group || target == GetTargetEnableFire() || (leader && leader->IsPlayer()) ||
                          target->KnowledgeLevel(*group) >= group->GetAssignedTargetState(this);
  const auto* vehicle = dynamic_cast<const EntityAIFull*>(GetVehicle());
  TurretContext context;
  const bool canFire = vehicle && vehicle->GetPrimaryGunnerTurret(context) && vehicle->IsAbleToFireTurret(context);
  if (target->vanished || target->destroyed || !stillKnown || !canFire) SetTargetAssigned(nullptr);
}

void AIUnit::AimAtAssignedTarget() {
  auto* man = dynamic_cast<Man*>(GetPerson());
  if (!man || !IsFreeSoldier()) return;
  const TargetNormal* target = GetTargetAssigned();
  EntityAI* object = target && !target->destroyed ? target->GetObject() : nullptr;
  // Only under open fire, or at a target he was expressly allowed to fire at; a unit held back
  // keeps the target assigned but does not shoot.
  const bool allowed = GetSemaphore() >= SemaphoreYellow || (target && GetTargetEnableFire() == target);
  if (object && (object->IsDead() || !allowed)) object = nullptr;
  EntityAI* current = man->GetFireTarget();
  WeaponsState& weapons = man->GetWeapons();
  if (object) {
    if (current != object) man->SetFireTarget(object, man->PrimaryWeaponSlot());
    // The order to fire: he shoots at it, not only aims.
    weapons.firePrepareOnly = false;
  } else if (current && lastAimedTarget_.GetLink() == current) {
    // The target this think gave him is taken back; one the soldier chose himself stays.
    man->SetFireTarget(nullptr, -1);
    weapons.firePrepareOnly = true;
  }
  lastAimedTarget_ = object;
}

void AIUnit::UpdateNVGoggles() {
  auto* person = dynamic_cast<Person*>(GetPerson());
  if (IsPlayer() || !person || !person->CanUseNVGoggles()) return;
  float night = 0.0f, diffuse = 0.0f, ambient = 0.0f;
  GAIUnitThinkFunctions().MainLight(night, diffuse, ambient);
  // No vehicle of ours keeps its crew from wearing goggles.
  if (night <= 0.0f) {
    person->SetNVGogglesOn(false);
    return;
  }
  person->SetNVGogglesOn(NVGogglesWanted(night, diffuse, ambient, GetId(), GetAbility(kAbilityGeneral)));
}

void AIUnit::CheckConversation() {
  AIBrain* partner = conversingWith_.GetLink();
  if (!partner) return;
  const Entity* own = GetVehicle();
  const Entity* theirs = partner->GetVehicle();
  if (own && theirs && (own->Position() - theirs->Position()).SquareSize() <= 100.0f) return;
  if (Ref<KBMessage> message = partner->CreateKBMessage("core", "withdrawn")) KBReact(partner, message.GetRef());
  conversingWith_ = nullptr;
}

bool AISubgroup::ThinkUnits(int level) {
  bool any = false;
  for (int i = 0; i < units_.Size(); i++) {
    // A unit's think may take it out of the subgroup; it lives until its step ends.
    Ref<AIUnit> unit(units_[i].GetLink());
    if (!unit) continue;
    if (!unit->GetPerson()) {
      if (unit->GetGroup()) {
        unit->LeaveGroup();
        // Leaving the group took the unit out of this list.
        if (i < units_.Size() && units_[i].GetLink() != unit.GetRef()) i--;
      } else {
        units_[i] = nullptr;
      }
      continue;
    }
    if (unit->Think(level)) any = true;
  }
  return any;
}

namespace {

constexpr int kUnitReportNormal = 0;
constexpr int kUnitReportLow = 1;
constexpr int kUnitReportCritical = 2;
constexpr float kCriticalRepeat = 180.0f;
constexpr float kCriticalFirstDelay = 5.0f;

// The vehicle the unit commands (not as cargo); null on foot or as a passenger.
const EntityAI* CommandedVehicle(const AIUnit& unit) {
  const auto* vehicle = dynamic_cast<const EntityAI*>(unit.GetVehicle());
  if (!vehicle || unit.IsFreeSoldier() || vehicle->CommanderUnit() != &unit) return nullptr;
  return vehicle;
}

// A soldier on foot reports his ammunition low, or critical, above these needs of magazines.
constexpr float kFootAmmoLow = 0.6f;
constexpr float kFootAmmoCritical = 0.8f;

int ReportStateOf(float left, float critical, float low) {
  if (left < critical) return kUnitReportCritical;
  return left < low ? kUnitReportLow : kUnitReportNormal;
}

}  // namespace

int AIUnit::GetFuelState() const {
  const EntityAI* vehicle = CommandedVehicle(*this);
  const float capacity = vehicle ? vehicle->GetFuelCapacity() : 0.0f;
  if (capacity <= 0.0f) return kUnitReportNormal;
  return ReportStateOf(vehicle->GetFuel() / capacity, 0.1f, 0.3f);
}

int AIUnit::GetHealthState() const {
  const Entity* person = GetPerson();
  if (!person) return kUnitReportNormal;
  if (GetLifeState() == kLifeUnconscious) return kUnitReportCritical;
  return ReportStateOf(1.0f - person->GetTotalDamage(), 0.5f, 0.6f);
}

int AIUnit::GetArmorState() const {
  const EntityAI* vehicle = CommandedVehicle(*this);
  if (!vehicle) return kUnitReportNormal;
  return ReportStateOf(1.0f - vehicle->GetTotalDamage(), 0.5f, 0.6f);
}

int AIUnit::GetAmmoState() const {
  // On foot: the soldier's need of magazines for his own weapons.
  if (IsFreeSoldier()) {
    const auto* person = dynamic_cast<const EntityAI*>(GetPerson());
    const float need = person ? person->GetAmmoNeed() : 0.0f;
    return need > kFootAmmoCritical ? kUnitReportCritical : need > kFootAmmoLow ? kUnitReportLow : kUnitReportNormal;
  }
  // The rounds left against what the magazines hold when full, by their ammunition's cost.
  auto* vehicle = dynamic_cast<EntityAIFull*>(const_cast<EntityAI*>(CommandedVehicle(*this)));
  if (!vehicle) return kUnitReportNormal;
  const float full = vehicle->GetMaxAmmoCost();
  if (full <= 0.0f) return kUnitReportNormal;
  return ReportStateOf(vehicle->GetAmmoCost() / full, 0.2f, 0.4f);
}

void AIUnit::CheckReportStates() {
  AISubgroup* subgroup = subgroup_;
  if (!subgroup || !IsLocal()) return;
  auto answer = [&](int value) { SendAnswer(value); };
  // A critical health or fuel is first reported 5 s after it began.
  auto delayedCritical = [&](int state, int32_t& last, Time& next, int value) {
    if (state == kUnitReportCritical) {
      if (last == kUnitReportCritical) {
        if (now >= next) {
          answer(value);
          next = now + kCriticalRepeat;
        }
      } else {
        next = now + kCriticalFirstDelay;
      }
    }
  };
  const int health = GetHealthState();
  delayedCritical(health, lastHealthState_, healthCriticalTime_, AIHealthCritical);
  lastHealthState_ = health;
  if (GetVehicle() && !IsFreeSoldier() && !CommandedVehicle(*this)) return;
  const int fuel = GetFuelState();
  delayedCritical(fuel, lastFuelState_, fuelCriticalTime_, AIFuelCritical);
  if (fuel == kUnitReportLow && lastFuelState_ == kUnitReportNormal) answer(AIFuelLow);
  lastFuelState_ = fuel;
  // Armour and ammunition are reported critical at once.
  auto immediateCritical = [&](int state, int32_t& last, Time& next, int value) {
    if (state != kUnitReportCritical) return;
    if (last != kUnitReportCritical || now >= next) {
      answer(value);
      next = now + kCriticalRepeat;
    }
  };
  const int armor = GetArmorState();
  immediateCritical(armor, lastArmorState_, dammageCriticalTime_, AIDammageCritical);
  lastArmorState_ = armor;
  const int ammo = GetAmmoState();
  immediateCritical(ammo, lastAmmoState_, ammoCriticalTime_, AIAmmoCritical);
  if (ammo == kUnitReportLow && lastAmmoState_ == kUnitReportNormal) answer(AIAmmoLow);
  lastAmmoState_ = ammo;
}
