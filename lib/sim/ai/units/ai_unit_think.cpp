#include <algorithm>
#include <cmath>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/threat/ai_attack_evaluation.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/airplane/airplane.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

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
  // A vehicle in column keeps to the one ahead of it, over the ground; a soldier on foot keeps
  // his place.
  const auto* full = dynamic_cast<const Person*>(vehicle) ? nullptr : dynamic_cast<const EntityAIFull*>(vehicle);
  if (full && full->DrivesInColumn()) {
    const AIUnit* ahead = subgroup->UnitAhead(this);
    const Entity* aheadVehicle = ahead ? ahead->GetVehicle() : nullptr;
    if (!aheadVehicle) return false;
    const Vector3 d = aheadVehicle->Position() - vehicle->Position();
    return d.x * d.x + d.z * d.z > r * r;
  }
  // Measured to the place he keeps: beside what stands on his own one.
  const Vector3 gap = FreeFormationPosition() - vehicle->Position();
  return gap.SquareSize() > r * r;
}

float AIUnit::GetFormationLead(AIUnit& unit) {
  const AISubgroup* subgroup = unit.GetSubgroup();
  if (!subgroup) {
    LogMessage("%s", "No subgroup");
    return 0.0f;
  }
  const AIUnit* leader = subgroup->GetLeader();
  if (!leader) {
    LogMessage("%s", "No leader");
    return 0.0f;
  }
  const Entity* vehicle = unit.GetVehicle();
  if (!vehicle || vehicle == leader->GetVehicle()) return 0.0f;
  const Vector3 d = unit.GetFormationPosition() - vehicle->Position();
  const Vector3& move = subgroup->GetMoveDirection();
  const float lead = d.x * move.x + d.y * move.y + d.z * move.z;
  if (unit.IsAnyPlayer()) return lead;
  const EntityAIType* type = ThinkVehicleType(vehicle);
  const float z = type ? type->formationZ : 0.0f;
  // Far ahead of his place: mirrored about five formation lengths ahead.
  return lead < -5.0f * z ? -10.0f * z - lead : lead;
}

bool UnitLeadExtremesFunc::operator()(AIUnit* unit) {
  if (!unit) return false;
  const float lead = AIUnit::GetFormationLead(*unit);
  if (lead > highestLead) {
    highestLead = lead;
    highestUnit = unit;
  }
  if (lead < lowestLead) {
    lowestLead = lead;
    lowestUnit = unit;
  }
  return false;
}

int AIUnit::GetUnitSeed() const {
  const AIGroup* group = GetGroup();
  const AICenter* center = group ? group->GetCenter() : nullptr;
  return 13 * (group ? group->GetId() : 0) + 3 * (center ? center->GetSide() : 0) + 211 * GetId();
}

namespace {

// AROUND turns the head a full turn in 30 s.
constexpr float kWatchAroundRate = 0.20943952f;

// A watch or glance target the unit no longer looks at: its own vehicle, a dead or destroyed
// one, an artillery target.
bool DropsWatchTarget(const TargetNormal* target, const Entity* vehicle) {
  if (!target) return false;
  if (target->destroyed) return true;
  const EntityAI* object = target->GetObject();
  if (!object) return false;
  if (object == vehicle || object->IsDead()) return true;
  const auto* type = dynamic_cast<const EntityAIType*>(object->GetEntityType());
  return type && type->artilleryTarget;
}

// The unit direction from `from` toward `to`; `fallback` when they coincide.
Vector3 DirectionTo(const Vector3& from, const Vector3& to, const Vector3& fallback) {
  Vector3 d = to - from;
  const float size = d.Size();
  return size > 1e-6f ? d * (1.0f / size) : fallback;
}

}  // namespace

Vector3 AIUnit::GetFormationDirection() const {
  const AISubgroup* subgroup = subgroup_;
  if (!subgroup) return Vector3(0.0f, 0.0f, 1.0f);
  // In a vehicle the crew watches by the place of the unit that commands it.
  const AIUnit* by = this;
  if (!IsFreeSoldier()) {
    if (const auto* vehicle = dynamic_cast<const EntityAI*>(GetVehicle())) {
      if (const AIBrain* commander = vehicle->EffectiveCommanderBrain()) {
        if (const AIUnit* unit = commander->AsUnit()) by = unit;
      }
    }
  }
  // The formation angle turns to the right for a positive value, as a heading does.
  return Matrix3::RotationY(-by->GetFormationAngle()) * subgroup->GetFormationDirection();
}

void AIUnit::ResetWatchDirection() {
  watchDirection_ = watchDirectionHead_ = GetFormationDirection();
}

void AIUnit::WatchDirection(const Vector3& direction) {
  watchDirection_ = watchDirectionHead_ = direction;
  SetWatchModeValue(WMDir);
  watchTime_ = now;
  SetTargetAssigned(nullptr);
}

void AIUnit::WatchAround() {
  const Entity* vehicle = GetVehicle();
  const Vector3 heading = vehicle ? vehicle->Orientation().Direction() : Vector3(0.0f, 0.0f, 1.0f);
  watchDirection_ = watchDirectionHead_ = heading;
  SetWatchModeValue(WMAround);
  watchTime_ = now;
  SetTargetAssigned(nullptr);
}

float AIUnit::LookPriority(const TargetNormal& target) const {
  float base = 1.0f;
  if (target.side == TSideUnknown) base += 10.0f;
  const AIGroup* group = GetGroup();
  const AICenter* center = group ? group->GetCenter() : nullptr;
  if (center && center->IsEnemy(target.side)) base += 50.0f;
  const Entity* vehicle = GetVehicle();
  float ahead = 0.0f;
  if (vehicle) ahead = (target.GetEstimatedPosition() - vehicle->Position()).DotProduct(vehicle->Orientation().Direction());
  return std::max(0.2f, ahead) * base;
}

TargetNormal* AIUnit::ChooseLookTarget(TargetNormal* current) const {
  const AIGroup* group = GetGroup();
  const Entity* vehicle = GetVehicle();
  if (!group || !vehicle) return current;
  const Vector3 at = vehicle->Position();
  TargetNormal* best = current;
  float p = 20.0f, d = 50.0f;
  if (current) {
    p = 3.0f * LookPriority(*current);
    d = (current->GetEstimatedPosition() - at).Size();
  }
  auto walk = [&](int sub, int most) {
    const TargetList& list = group->GetTargets();
    int considered = 0;
    for (int i = 0; i < list.Count(sub) && considered < most; i++) {
      TargetNormal* target = list.Get(sub, i);
      if (!target || target->vanished || target->destroyed || !target->IsKnownBySome()) continue;
      const EntityAI* object = target->GetObject();
      if (object == vehicle || (object && object->IsDead())) continue;
      considered++;
      const float e = LookPriority(*target);
      const float t = (target->GetEstimatedPosition() - at).Size();
      if (e * d > t * p) {
        best = target;
        p = e;
        d = t;
      }
    }
  };
  walk(0, 6);
  const int mode = GetCombatMode();
  if (mode == kCombatCombat || mode == kCombatStealth) return best;
  walk(2, 10);
  return best;
}

void AIUnit::UpdateWatchDirection() {
  if (IsAnyPlayer()) return;
  const Entity* vehicle = GetVehicle();
  if (!vehicle) return;
  // Links to what is no longer worth a look are dropped (the mode stays).
  TargetNormal* watch = const_cast<TargetNormal*>(GetWatchTarget());
  TargetNormal* glance = const_cast<TargetNormal*>(GetGlanceTarget());
  const int mode = GetWatchMode();
  if (DropsWatchTarget(watch, vehicle) || DropsWatchTarget(glance, vehicle)) {
    if (DropsWatchTarget(watch, vehicle)) watch = nullptr;
    if (DropsWatchTarget(glance, vehicle)) glance = nullptr;
    ResetWatch();
    if (watch) SetWatchTarget(watch, false);
    if (glance) SetWatchTarget(glance, true);
    SetWatchModeValue(mode);
  }
  if (DropsWatchTarget(lookTarget_.GetLink(), vehicle)) lookTarget_ = nullptr;
  const Vector3 eye = vehicle->EyePosition();
  // The body toward the watch target, else along the formation.
  auto bodyAsTarget = [&]() {
    if (watch) {
      watchDirection_ = DirectionTo(eye, watch->GetEstimatedPosition(), watchDirection_);
    } else {
      watchDirection_ = GetFormationDirection();
    }
  };
  auto glanceAt = [&](TargetNormal* target) {
    bodyAsTarget();
    glancePosition_ = target->GetEstimatedPosition();
    watchDirectionHead_ = DirectionTo(eye, glancePosition_, watchDirectionHead_);
  };
  switch (mode) {
    case WMPos:
      watchDirection_ = watchDirectionHead_ = DirectionTo(eye, GetWatchPosition(), watchDirection_);
      return;
    case WMPosGlance:
      bodyAsTarget();
      glancePosition_ = GetWatchPosition();
      watchDirectionHead_ = DirectionTo(eye, glancePosition_, watchDirectionHead_);
      return;
    case WMTgt:
      if (watch) {
        bodyAsTarget();
        watchDirectionHead_ = watchDirection_;
        return;
      }
      break;
    case WMTgtGlance:
      if (glance) glanceAt(glance);
      else bodyAsTarget(), watchDirectionHead_ = watchDirection_;
      return;
    case WMAround: {
      const float angle = (now - watchTime_) * kWatchAroundRate;
      Vector3 head = Matrix3::RotationY(angle) * watchDirectionHead_;
      head.y = 0.0f;
      const float size = head.Size();
      head = size > 1e-6f ? head * (1.0f / size) : vehicle->Orientation().Direction();
      watchDirectionHead_ = head;
      watchTime_ = now;
      if (!IsFreeSoldier() || head.DotProduct(watchDirection_) < 0.5f) watchDirection_ = head;
      return;
    }
    case WMDir:
      return;
    default:
      break;
  }
  // Nothing ordered: a glance at what is worth a look, else the idle sweep.
  if (!(disabledAI_ & kDisabledAIAutoTarget)) {
    TargetNormal* current = glance ? glance : watch ? watch : lookTarget_.GetLink();
    if (TargetNormal* chosen = ChooseLookTarget(current)) {
      lookTarget_ = chosen;
      glanceAt(chosen);
      return;
    }
  }
  lookTarget_ = nullptr;
  SetIdleWatchDirection();
}

void AIUnit::SetIdleWatchDirection() {
  ResetWatchDirection();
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

bool AIUnit::CheckAttackPosition() {
  if (IsPlayer()) return false;
  TargetNormal* target = const_cast<TargetNormal*>(GetTargetAssigned());
  AIGroup* group = GetGroup();
  AISubgroup* subgroup = subgroup_;
  auto* vehicle = dynamic_cast<EntityAIFull*>(GetVehicle());
  if (!target || !group || !subgroup || !vehicle || target->vanished || target->destroyed) return false;
  if (!IsFreeSoldier() && vehicle->EffectiveCommanderBrain() != this) return false;
  // A unit keeps no target it was ordered to engage, so an assigned target is sought out only
  // under the rules that let it engage at will (WHITE or RED).
  const int semaphore = GetSemaphore();
  if (semaphore != SemaphoreWhite && semaphore != SemaphoreRed) return false;
  for (const int type : {CmdAttack, CmdAttackAndFire, CmdGetOut, CmdGetIn}) {
    if (group->HasPendingCommand(this, type)) return false;
  }
  Vector3 position;
  if (!GCommandFireServices().FindAttackPosition(*vehicle, *target, position)) return false;
  if ((position - vehicle->Position()).SquareSize() < 1e-4f) return false;
  TurretContext seat;
  if (!vehicle->GetPrimaryGunnerTurret(seat) || !seat.weapons) return false;
  // What the attack place brings: the best weapon at its best distance.
  AttackResult there;
  FireRange range;
  if (!BestFireResult(*vehicle, there, *target, range, 30.0f, true)) return false;
  // What firing from here brings, by the best slot of the gunner's seat.
  AttackShot shot;
  shot.survivalTime = AttackSurvivalTime(*this);
  shot.distance = (target->GetEstimatedPosition() - vehicle->Position()).Size();
  float here = 0.0f;
  bool any = false;
  for (int slot = 0; slot < seat.weapons->SlotCount(); slot++) {
    AttackResult result;
    if (!EvaluateAttack(*vehicle, result, *target, seat, slot, shot, false)) continue;
    if (!any || result.Surplus() > here) here = result.Surplus();
    any = true;
  }
  if (there.Surplus() <= 1.2f * here + 200.0f) return false;
  Command command;
  command.message = CmdAttack;
  command.targetE = target;
  command.target = PinnedSoftLink<Object>(target->GetObject());
  command.destination = position;
  command.direction = target->GetEstimatedPosition() - vehicle->Position();
  AutoArray<AIUnit*> units;
  for (int i = 0; i < subgroup->UnitSlotCount(); i++) {
    AIUnit* unit = subgroup->GetUnit(i);
    if (unit && unit != this && unit->GetTargetAssigned() == target) units.Add(unit);
  }
  units.Add(this);
  // The units take the attack up themselves (an automatic order passes any leader), back to
  // the main subgroup when it ends, and the group hears of it.
  command.context = CCAuto;
  command.join = group->GetMainSubgroup();
  group->ApplyCommand(command, units);
  group->NotifyCommand(command, units);
  return true;
}

bool AIUnit::Think(int level) {
  // A unit that another machine simulates is thought for there; the vehicle it sits in lets
  // its passengers out on the machine that owns it.
  if (!IsLocal()) return false;
  if (!IsAlive() || !GetSubgroup()) return false;
  CheckAttackPosition();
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
    if (auto* transport = DynCast<Transport>(GetVehicle())) {
      transport->ReleaseWaitingUnitsWhenDue(now);
    } else if (IsFreeSoldier()) {
      // A soldier on foot has nobody to wait for: his stop is over and he goes on.
      SetPlanningState(kPlanWait);
    }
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
  if (!IsAnyPlayer() || GDifficultySettings.IsEnabled(DTAutoSpot)) CheckReportStates();
  UpdateThreatGap();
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

namespace {

// Whether the soldier can reach the move of the action from where he is.
bool ActionMoveReachable(Man& man, ManAction action) {
  const int move = man.ActionMoveId(action).id;
  const ManType* type = move >= 0 ? man.GetManType() : nullptr;
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  MovesState::Queue path;
  return graph && graph->FindPath(path, man.GetCurrentMove(), move, nullptr);
}

// What the soldier's own moves allow of a slot: a round thrown by hand needs his posture's
// throw, a stroke its stroke, each reachable from where he is (else the fire would wait for it
// for ever); with how well the slot points at the target and the time before it could fire.
class SoldierSlotUse : public WeaponChoiceFilter {
public:
  SoldierSlotUse(Man& man, const EntityAI* target) : man_(man), target_(target) {}
  bool Usable(int slot, float& fireAngle, float& aimTime) const override {
    const WeaponsState& weapons = man_.GetWeapons();
    const MagazineSlot* s = weapons.Slot(slot);
    const AmmoType* ammo = weapons.GetSlotAmmo(slot);
    if (!s || !ammo) return false;
    switch (ammo->simulation) {
      case AmmoShotShell:
      case AmmoShotIlluminating:
      case AmmoShotSmoke:
      case AmmoShotNVGMarker: {
        const MagazineType* magazine = s->magazine ? s->magazine->GetType() : nullptr;
        if (magazine && magazine->initSpeed < 30.0f && !ActionMoveReachable(man_, ManActThrowGrenade)) return false;
        break;
      }
      case AmmoShotStroke:
        if (!ActionMoveReachable(man_, ManActStrokeGun) && !ActionMoveReachable(man_, ManActStrokeFist)) return false;
        break;
      default:
        break;
    }
    if (const auto* soldier = dynamic_cast<const Soldier*>(&man_)) {
      fireAngle = soldier->GetTimeToFire(weapons, slot, aimTime, target_);
    }
    return true;
  }

private:
  Man& man_;
  const EntityAI* target_;
};

// Whether the slot still has rounds to fire: in its magazine or in a carried one of that type.
bool SlotHasRounds(const WeaponsState& weapons, int slot) {
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s || !s->magazine) return false;
  if (s->magazine->GetAmmo() > 0) return true;
  for (const Ref<Magazine>& m : weapons.magazines) {
    if (m && m->GetType() == s->magazine->GetType() && m->GetAmmo() > 0) return true;
  }
  return false;
}

// The slot the soldier fires at the target with: his rifle while it can do anything against the
// target (a spare magazine counts); else the weapon that does most against it now; else the
// rifle still.
int ChooseFireSlot(Man& man, const TargetNormal& target, float survivalTime) {
  const int primary = man.PrimaryWeaponSlot();
  TurretContext seat;
  if (!man.GetPrimaryGunnerTurret(seat) || !seat.weapons) return primary;
  AttackResult result;
  if (primary >= 0) {
    AttackShot shot;
    shot.survivalTime = survivalTime;
    shot.distance = (target.GetEstimatedPosition() - man.Position()).Size();
    if (EvaluateAttack(man, result, target, seat, primary, shot, false)) return primary;
  }
  const SoldierSlotUse use(man, target.GetObject());
  const int best = BestWeaponForTarget(man, seat, target, 30.0f, &use, result);
  return best >= 0 ? best : primary;
}

// A soldier of a group his player leads gets no targets from the group: with no target of his
// own to fight, he takes the first enemy of the list he knows, sees and that fights, as the
// gunner's own target search does.
const TargetNormal* SearchOwnTarget(const AIUnit& unit, const AIGroup& group) {
  const AICenter* center = group.GetCenter();
  if (!center) return nullptr;
  const TargetList& list = group.GetTargets();
  for (int i = 0; i < list.Count(0); i++) {
    const TargetNormal* record = list.Get(0, i);
    if (!record || record->destroyed || record->vanished || !record->IsKnownBySome()) continue;
    if (!center->IsEnemy(record->side) || !record->type || record->type->artilleryTarget) continue;
    if (record->KnowledgeLevel(group) < 4 || now - record->GetLastSeen() > 5.0f) continue;
    const EntityAI* object = record->GetObject();
    if (object && !object->IsDead() && object != unit.GetPerson()) return record;
  }
  return nullptr;
}

}  // namespace

void AIUnit::AimAtAssignedTarget() {
  auto* man = dynamic_cast<Man*>(GetPerson());
  if (!man || !IsFreeSoldier()) return;
  const TargetNormal* target = GetTargetAssigned();
  const AIGroup* group = GetGroup();
  if (!target && group && group->IsPlayerLed() && GetSemaphore() >= SemaphoreYellow &&
      !(disabledAI_ & kDisabledAIAutoTarget)) {
    target = SearchOwnTarget(*this, *group);
  }
  EntityAI* object = target && !target->destroyed ? target->GetObject() : nullptr;
  // Only under open fire, or at a target he was expressly allowed to fire at; a unit held back
  // keeps the target assigned but does not shoot.
  const bool allowed = GetSemaphore() >= SemaphoreYellow || (target && GetTargetEnableFire() == target);
  if (object && (object->IsDead() || !allowed)) object = nullptr;
  EntityAI* current = man->GetFireTarget();
  WeaponsState& weapons = man->GetWeapons();
  if (object) {
    // The weapon is chosen anew for a new target, and when the one chosen has no rounds left.
    if (current != object || !SlotHasRounds(weapons, man->GetFireWeapon())) {
      man->SetFireTarget(object, ChooseFireSlot(*man, *target, AttackSurvivalTime(*this)));
    }
    // The order to fire: he shoots at it, not only aims.
    weapons.firePrepareOnly = false;
  } else if (current && lastAimedTarget_.GetLink() == current) {
    // The target this think gave him is taken back; one the soldier chose himself stays.
    man->SetFireTarget(nullptr, -1);
    weapons.firePrepareOnly = true;
  }
  lastAimedTarget_ = object;
}

namespace {

// Whether the vehicle keeps its crew from wearing goggles: only an aeroplane with an autopilot
// does, while its landing light shines (its pilot light on and, for a type that lights it on
// the gear, the gear not raised past 0.01).
bool SuppressesNVGoggles(const Entity* vehicle) {
  const auto* plane = dynamic_cast<const AirplaneAuto*>(vehicle);
  if (!plane || !plane->GetPilotLight()) return false;
  const AirplaneType* type = plane->PlaneType();
  return !(type && type->lightOnGear && plane->GetGearRetraction() > 0.01f);
}

}  // namespace

void AIUnit::UpdateNVGoggles() {
  auto* person = dynamic_cast<Person*>(GetPerson());
  if (IsPlayer() || !person || !person->CanUseNVGoggles()) return;
  float night = 0.0f, diffuse = 0.0f, ambient = 0.0f;
  GAIUnitThinkFunctions().MainLight(night, diffuse, ambient);
  if (night <= 0.0f || SuppressesNVGoggles(GetVehicle())) {
    person->SetNVGogglesOn(false);
    return;
  }
  person->SetNVGogglesOn(NVGogglesWanted(night, diffuse, ambient, GetId(), GetAbility(kAbilityGeneral)));
}

void AIUnit::CheckConversation() {
  if (AIBrain* partner = conversingWith_.GetLink()) {
    const Entity* own = GetVehicle();
    const Entity* theirs = partner->GetVehicle();
    if (own && theirs && (own->Position() - theirs->Position()).SquareSize() <= 100.0f) return;
    if (Ref<KBMessage> message = partner->CreateKBMessage("core", "withdrawn")) KBReact(partner, message.GetRef());
    conversingWith_ = nullptr;
  }
  if (AIBrain* leader = FindApproachedLeader()) {
    if (Ref<KBMessage> message = leader->CreateKBMessage("core", "approached")) KBReact(leader, message.GetRef());
  }
}

AIBrain* AIUnit::FindApproachedLeader() const {
  const AIGroup* group = GetGroup();
  const Entity* person = GetPerson();
  if (!group || !person || !IsFreeSoldier() || person->Speed().SquareSize() >= 0.04f) return nullptr;
  const Matrix3& frame = person->Orientation();
  const TargetList& list = group->GetTargets();
  for (int i = 0; i < list.Count(2); i++) {
    const TargetNormal* target = list.Get(2, i);
    if (!target || target->vanished || target->destroyed) continue;
    const EntityAI* object = target->GetObject();
    if (!object || object == person) continue;
    const EntityAIType* type = ThinkVehicleType(object);
    if (type && type->artilleryTarget) continue;
    if (!target->IsKnownBySome()) continue;
    AIBrain* commander = object->EffectiveCommanderBrain();
    if (!commander || !commander->IsFreeSoldier()) continue;
    // A unit leads its own subgroup; an agent (no subgroup) counts as its own leader.
    if (const AIUnit* other = commander->AsUnit()) {
      const AISubgroup* theirs = other->GetSubgroup();
      if (!theirs || theirs->GetLeader() != other) continue;
    }
    if (target->speed.SquareSize() > 0.04f) continue;
    const Vector3 offset = target->GetEstimatedPosition() - person->Position();
    if (offset.SquareSize() >= 25.0f) continue;
    // Within 45 degrees of straight ahead, and the two face each other.
    const float x = offset.DotProduct(frame.Aside());
    const float z = offset.DotProduct(frame.Direction());
    if (std::fabs(x) > z) continue;
    if (object->Orientation().Direction().DotProduct(frame.Direction()) > 0.0f) continue;
    return commander;
  }
  return nullptr;
}

void AIUnit::UpdateThreatGap() {
  threatGapStart_ = threatGapEnd_ = Vector3(0.0f, 0.0f, 0.0f);
  const AIGroup* group = GetGroup();
  const Entity* vehicle = GetVehicle();
  if (!group || !vehicle) return;
  std::vector<float> angles;
  const TargetList& list = group->GetTargets();
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < list.Count(sub); i++) {
      const TargetNormal* target = list.Get(sub, i);
      if (!target || target->vanished || target->destroyed || !target->IsKnownBySome()) continue;
      const EntityAIType* type = target->type.GetRef();
      if (!type || type->cost <= 0.0f) continue;
      const Vector3 offset = target->GetEstimatedPosition() - vehicle->Position();
      const float range = type->GetMaxWeaponRange();
      if (offset.SquareSize() > range * range) continue;
      angles.push_back(std::atan2(offset.x, offset.z));
    }
  }
  if (angles.empty()) return;
  std::sort(angles.begin(), angles.end());
  float previous = angles.back() - 6.2831853f;
  float widest = -1.0f, opens = 0.0f, closes = 0.0f;
  for (const float angle : angles) {
    if (angle - previous > widest) {
      widest = angle - previous;
      opens = previous;
      closes = angle;
    }
    previous = angle;
  }
  threatGapStart_ = Vector3(std::sin(opens), 0.0f, std::cos(opens));
  threatGapEnd_ = Vector3(std::sin(closes), 0.0f, std::cos(closes));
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
