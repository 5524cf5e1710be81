// The machines of the commands that fight: ATTACK and ATTACK AND FIRE (one table, different
// hooks), FIRE and FIRE AT POSITION. ATTACK brings the subgroup within reach of its target,
// waits there while the units fire on their own, searches for a target it lost sight of and,
// when the leader placed charges, withdraws and sets them off. FIRE holds the subgroup while
// its gunners can hit. FIRE AT POSITION drives artillery guns itself and reports the result
// with the group's artillery fire status instead of an answer.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/network/replication_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "net/network_manager.hpp"
#include "script/fsm/fsm.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/ai/command/ai_command_states.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/threat/ai_attack_evaluation.hpp"
#include "sim/ai/threat/ai_attack_position.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"

// ---- The base services, from the armed entities' own weapons.

namespace fight_fsm {

const EntityAIType* AIType(const EntityAI& entity) {
  return dynamic_cast<const EntityAIType*>(entity.GetEntityType());
}

float HorizontalDistance(const Vector3& a, const Vector3& b) { return std::sqrt((a - b).SquareSizeXZ()); }

float WeaponRange(const EntityAI& shooter) {
  const EntityAIType* type = AIType(shooter);
  return type ? type->GetMaxWeaponRange() : 0.0f;
}

WeaponsState* GunnerWeapons(const EntityAI& shooter) {
  TurretContext context;
  if (!shooter.GetPrimaryGunnerTurret(context)) return nullptr;
  return context.weapons;
}

bool SlotHasAmmo(const WeaponsState& weapons, int slot, bool burst) {
  for (int i = 0; i < weapons.SlotCount(); i++) {
    if (slot >= 0 && i != slot) continue;
    const MagazineSlot* s = weapons.Slot(i);
    if (s && s->magazine && s->magazine->GetAmmo() > 0 && (!burst || s->magazine->burstLeft > 0)) return true;
  }
  return false;
}

}  // namespace fight_fsm

bool CommandFireServices::CanFireAt(const EntityAI& shooter, const TargetNormal& target, float) const {
  if (shooter.IsDead() || fight_fsm::WeaponRange(shooter) <= 0.0f) return false;
  const EntityAIType* type = fight_fsm::AIType(shooter);
  if (!type || !target.type) return true;
  const int kind = std::clamp(target.type->typeClass, 0, EntityAIType::kTypeClassCount - 1);
  return type->classValue[kind] > 0.0f;
}

int CommandFireServices::EvaluateFire(const EntityAI& shooter, const TargetNormal& target, float seconds) const {
  return CanFireAt(shooter, target, seconds) && CanAttackFromHere(shooter, target) ? 2 : 0;
}

bool CommandFireServices::CanAttackFromHere(const EntityAI& shooter, const TargetNormal& target) const {
  return fight_fsm::HorizontalDistance(shooter.Position(), target.GetEstimatedPosition()) <= fight_fsm::WeaponRange(shooter);
}

namespace {
// A place on the surface.
Vector3 FightOnSurface(Vector3 position) {
  position.y = GLandscapeSurface().SurfaceY(position.x, position.z, nullptr, nullptr);
  return position;
}

// The window the entity's best attack weapon fires from against the record (30 s to fight it);
// none found when the entity has no full weapons or none of them gains against it.
FireRange AttackWindow(const EntityAI& shooter, const TargetNormal& target, AttackResult* kept = nullptr) {
  FireRange range;
  AttackResult result;
  if (auto* full = DynCast<EntityAIFull>(const_cast<EntityAI*>(&shooter))) {
    BestFireResult(*full, result, target, range, 30.0f, true);
  }
  if (kept) *kept = result;
  return range;
}

// The near and second firing places against a target at `aim`: from the window's far end and
// from its middle on the line to it, or from here and halfway when the target already lies
// within the far end or no weapon reaches it.
void AttackPlaces(const Vector3& own, const Vector3& aim, const FireRange& range, Vector3& near, Vector3& second) {
  const Vector3 toTarget = aim - own;
  const float distance = toTarget.Size();
  if (!range.Found() || range.far > distance) {
    near = own;
    second = (aim + own) * 0.5f;
    return;
  }
  const Vector3 dir = toTarget * (1.0f / distance);
  near = aim - dir * range.far;
  second = aim - dir * ((range.near + range.far) * 0.5f);
}

}  // namespace

bool CommandFireServices::FindAttackPosition(const EntityAI& shooter, const TargetNormal& target,
                                             Vector3& position) const {
  const EntityAI* object = target.GetObject();
  if (!object) return false;
  auto* full = DynCast<EntityAIFull>(const_cast<EntityAI*>(&shooter));
  const bool attacking = full && full->attackTarget.GetLink() == &target;
  if (object->IsDead()) {
    if (attacking) const_cast<CommandFireServices*>(this)->ClearAttackTarget(*full);
    return false;
  }
  // Somebody must decide, on a target the side may act on; one the commander does not know
  // yet is fought from where the entity stands.
  if (!shooter.EffectiveCommanderBrain() || !target.IsKnownBySome()) return false;
  if (!target.IsKnownAndDelayPassed()) {
    position = shooter.Position();
    return true;
  }
  AttackResult best;
  const FireRange range = AttackWindow(shooter, target, &best);
  if (!range.Found() || best.gain <= 0.0f) return false;
  // Charges are placed at the target itself, a few metres behind where it looks.
  TurretContext gunner;
  const WeaponsState* weapons = full->GetPrimaryGunnerTurret(gunner) ? gunner.weapons : nullptr;
  const AmmoType* ammo = weapons && best.weapon >= 0 ? weapons->GetSlotAmmo(best.weapon) : nullptr;
  if (ammo && (ammo->simulation == AmmoShotTimeBomb || ammo->simulation == AmmoShotPipeBomb)) {
    const AIBrain* placer = gunner.gunner ? gunner.gunner->GetBrain() : shooter.EffectiveCommanderBrain();
    if (!placer || !placer->IsAlive()) return false;
    Vector3 at = target.GetEstimatedPosition() - object->Orientation().Direction() * 3.0f;
    at = FightOnSurface(at);
    at.y += AttackHeightsOf(*full).preferred;
    position = at;
    return true;
  }
  if (!attacking) {
    Vector3 near, second;
    AttackPlaces(shooter.Position(), target.GetEstimatedPosition(), range, near, second);
    position = near == shooter.Position() ? near : FightOnSurface(near);
    return true;
  }
  AttackResult found;
  if (!SearchAttackPosition(*full, target, best, range, found, position)) {
    // Past its first search, an attack whose kept places are no longer worth it ends; the
    // next call that sets it starts afresh from where the entity stands.
    if (now - full->attackStartTime >= 5.0f && !IsAttackStillWorth(*full)) {
      const_cast<CommandFireServices*>(this)->ClearAttackTarget(*full);
    }
    return false;
  }
  if (!(position == shooter.Position())) position = FightOnSurface(position);
  return true;
}

void CommandFireServices::SetAttackTarget(EntityAI& shooter, TargetNormal* target) {
  auto* full = DynCast<EntityAIFull>(&shooter);
  if (!full) return;
  const TargetNormal* current = full->attackTarget.GetLink();
  if (target && (!current || current->GetObject() != target->GetObject())) {
    AttackPlaces(shooter.Position(), target->GetEstimatedPosition(), AttackWindow(shooter, *target),
                 full->attackAggresivePos, full->attackEconomicalPos);
    full->attackStartTime = now;
    full->attackRefreshTime = now - 60.0f;
    full->attackBestNear = {};
    full->attackBestSecond = {};
    full->attackTarget = target;
    TestAttackCandidate(*full, *target, shooter.Position(), AttackHeightsOf(*full).preferred);
  }
  full->attackTarget = target;
}

void CommandFireServices::ClearAttackTarget(EntityAI& shooter) {
  auto* full = DynCast<EntityAIFull>(&shooter);
  if (!full) return;
  full->attackTarget.Free();
  full->attackAggresivePos = Vector3(0.0f, 0.0f, 0.0f);
  full->attackEconomicalPos = Vector3(0.0f, 0.0f, 0.0f);
  full->attackBestNear = {};
  full->attackBestSecond = {};
}

Time CommandFireServices::LastAttackTime(const EntityAI& shooter) const {
  const auto* full = dynamic_cast<const EntityAIFull*>(&shooter);
  return full ? full->LastShotAtAssignedTargetTime() : Time(Time::kMin);
}

bool CommandFireServices::LastShotWasCharge(const EntityAI& shooter) const {
  const WeaponsState* weapons = fight_fsm::GunnerWeapons(shooter);
  const auto* shot = weapons ? dynamic_cast<const Entity*>(weapons->lastShot.GetLink()) : nullptr;
  const auto* ammo = shot ? dynamic_cast<const AmmoType*>(shot->GetEntityType()) : nullptr;
  return ammo && (ammo->simulation == AmmoShotTimeBomb || ammo->simulation == AmmoShotPipeBomb);
}

void CommandFireServices::SetTargetEnableFire(AIBrain& unit, TargetNormal* target) { unit.SetTargetEnableFire(target); }

// Only a soldier lays charges; a leader who sits in a vehicle has none to set off from there.
bool CommandFireServices::HasPlacedCharges(const EntityAI& shooter) const {
  const auto* man = dynamic_cast<const Man*>(&shooter);
  return man && man->CanTouchOffBombs();
}

void CommandFireServices::DetonateCharges(EntityAI& shooter) {
  if (auto* man = dynamic_cast<Man*>(&shooter)) man->TouchOffBombs();
}

float CommandFireServices::GetPrecision(const EntityAI& shooter) const {
  const EntityAIType* type = fight_fsm::AIType(shooter);
  return type ? type->_precision : 0.0f;
}

bool CommandFireServices::HasPrimaryGunner(const EntityAI& shooter) const { return fight_fsm::GunnerWeapons(shooter) != nullptr; }

bool CommandFireServices::HasAmmo(const EntityAI& shooter, int slot) const {
  const WeaponsState* weapons = fight_fsm::GunnerWeapons(shooter);
  return weapons && fight_fsm::SlotHasAmmo(*weapons, slot, false);
}

bool CommandFireServices::HasBurstRunning(const EntityAI& shooter, int slot) const {
  const WeaponsState* weapons = fight_fsm::GunnerWeapons(shooter);
  return weapons && fight_fsm::SlotHasAmmo(*weapons, slot, true);
}

void CommandFireServices::StopBursts(EntityAI& shooter) {
  WeaponsState* weapons = fight_fsm::GunnerWeapons(shooter);
  for (int i = 0; weapons && i < weapons->SlotCount(); i++) {
    MagazineSlot* s = weapons->Slot(i);
    if (s && s->magazine) s->magazine->burstLeft = 0;
  }
}

bool CommandFireServices::IsArtillery(const EntityAI& shooter) const {
  const EntityAIType* type = fight_fsm::AIType(shooter);
  return type && type->_artilleryScanner;
}

int CommandFireServices::FireAt(EntityAI& shooter, const TargetNormal& target, int slot) {
  auto* full = dynamic_cast<EntityAIFull*>(&shooter);
  TurretContext context;
  if (!full || !full->GetPrimaryGunnerTurret(context) || !context.weapons) return -1;
  int weapon = slot >= 0 ? slot : context.weapons->currentWeapon;
  // A gunner whose own fire control has chosen nothing yet (a crew that only fires when told
  // to) takes the first weapon loaded with ammunition.
  for (int i = 0; slot < 0 && weapon < 0 && i < context.weapons->SlotCount(); i++) {
    const MagazineSlot* s = context.weapons->Slot(i);
    if (s && s->magazine && s->magazine->GetAmmo() > 0) weapon = i;
  }
  if (weapon < 0 || weapon >= context.weapons->SlotCount()) return -1;
  return full->FireWeapon(context, weapon, target.GetObject()) ? 1 : 0;
}

namespace {
// The aiming markers the fire missions made; a mission's own marker of the same class is not
// among them. Dead links are dropped as markers are made.
AutoArray<SoftLink<Entity>>& MadeFireMissionMarkers() {
  static AutoArray<SoftLink<Entity>> markers;
  return markers;
}
}  // namespace

bool CommandFireServices::IsFireMissionMarker(const Object& object) const {
  const AutoArray<SoftLink<Entity>>& made = MadeFireMissionMarkers();
  for (int i = 0; i < made.Size(); i++) {
    if (made[i].GetLink() == &object) return true;
  }
  return false;
}

void CommandFireServices::AdoptFireMissionMarker(Entity& marker) {
  AutoArray<SoftLink<Entity>>& made = MadeFireMissionMarkers();
  for (int i = made.Size() - 1; i >= 0; i--) {
    if (made[i].GetLink() == &marker) return;
    if (!made[i].GetLink()) made.Delete(i);
  }
  made.Add(SoftLink<Entity>(&marker));
}

void CommandFireServices::DeleteObject(Object& object) {
  auto* entity = dynamic_cast<Entity*>(&object);
  if (!entity) return;
  GetNetworkManager()->AskForDeleteVehicle(entity);
  entity->SetDelete();
}

EntityAI* CommandFireServices::CreateFireMissionMarker(const char* className, const Vector3& at) {
  Ref<Entity> made(CreateVehicleByName(className, "", 0));
  auto* marker = dynamic_cast<EntityAI*>(made.GetRef());
  if (!marker) return nullptr;
  marker->SetPosition(at);
  // The marker stands on the side its class names: the one its users fire at.
  if (const EntityAIType* type = marker->GetAIType()) marker->SetTrueSide(type->typicalSide);
  marker->OnEvent(EEInit);
  AutoArray<SoftLink<Entity>>& markers = MadeFireMissionMarkers();
  for (int i = markers.Size() - 1; i >= 0; i--) {
    if (!markers[i].GetLink()) markers.Delete(i);
  }
  markers.Add(SoftLink<Entity>(marker));
  GReplicationServices().AddByListType(marker, 0);
  if (GetNetworkManager()->GetClientState() != 0) GetNetworkManager()->CreateVehicle(marker, 0, RStringCT(), -1);
  return marker;
}

namespace {
CommandFireServices*& FireServicesSlot() {
  static CommandFireServices* services = nullptr;
  return services;
}
}  // namespace

CommandFireServices& GCommandFireServices() {
  static CommandFireServices base;
  CommandFireServices* installed = FireServicesSlot();
  return installed ? *installed : base;
}

CommandFireServices* SetCommandFireServices(CommandFireServices* services) {
  CommandFireServices* old = FireServicesSlot();
  FireServicesSlot() = services;
  return old;
}

// ---- The machines.

namespace fight_fsm {

AISubgroupContext& Ctx(void* context) { return *static_cast<AISubgroupContext*>(context); }
CommandFireServices& Fire() { return GCommandFireServices(); }

EntityAI* LeaderVehicle(const AISubgroup& subgroup) {
  const AIUnit* leader = subgroup.GetLeader();
  return leader ? dynamic_cast<EntityAI*>(leader->GetVehicle()) : nullptr;
}

bool IsInCargo(const AIUnit& unit) {
  return unit.GetVehicle() != unit.GetPerson() && unit.GetPlanningState() == AIBrain::kPlanCargo;
}

// The target: the command's record, else the group leader's record of its object; none once
// destroyed.
TargetNormal* AttackTarget(const AISubgroupContext& c) {
  if (!c.task) return nullptr;
  TargetNormal* target = c.task->targetE.GetLink();
  if (!target) {
    const AIGroup* group = c.subgroup ? c.subgroup->GetGroup() : nullptr;
    const AIBrain* leader = group ? group->GetLeader() : nullptr;
    const auto* object = dynamic_cast<const Entity*>(c.task->target.GetLink());
    target = leader && object ? leader->FindKnownTarget(object) : nullptr;
  }
  return target && !target->destroyed ? target : nullptr;
}

bool IsTargetValid(const AISubgroupContext& c) {
  if (!c.task) return false;
  const TargetNormal* target = c.task->targetE.GetLink();
  if (!target) return c.task->target.GetLink() != nullptr;
  if (target->destroyed) return false;
  const AIUnit* leader = c.subgroup ? c.subgroup->GetLeader() : nullptr;
  const AIGroup* group = leader ? leader->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  return !(center && !center->IsEnemy(target->side));
}

// Calls f(unit, entity) for each unit that fights: a unit in cargo with its person, a commanding
// unit with its vehicle.
template <class F>
void ForEachFighter(const AISubgroup& subgroup, F&& f) {
  for (int i = 0; i < subgroup.UnitSlotCount(); i++) {
    AIUnit* unit = subgroup.GetUnit(i);
    if (!unit) continue;
    Entity* entity = nullptr;
    if (IsInCargo(*unit)) entity = unit->GetPerson();
    else if (unit->IsVehicleCommander()) entity = unit->GetVehicle();
    if (auto* ai = dynamic_cast<EntityAI*>(entity)) {
      if (f(*unit, *ai)) return;
    }
  }
}

// Calls f(unit, vehicle) for the vehicle of each commanding unit that has a primary gunner.
template <class F>
void ForEachGun(const AISubgroup& subgroup, F&& f) {
  for (int i = 0; i < subgroup.UnitSlotCount(); i++) {
    AIUnit* unit = subgroup.GetUnit(i);
    if (!unit || !unit->IsVehicleCommander()) continue;
    auto* vehicle = dynamic_cast<EntityAI*>(unit->GetVehicle());
    if (vehicle && Fire().HasPrimaryGunner(*vehicle) && f(*unit, *vehicle)) return;
  }
}

bool CanAnyUnitAttack(const AISubgroup& subgroup, const TargetNormal& target) {
  bool any = false;
  ForEachFighter(subgroup, [&](AIUnit&, EntityAI& entity) { return any = Fire().CanFireAt(entity, target, 30.0f); });
  return any;
}

void CheckFireCapability(const AISubgroup& subgroup, const TargetNormal& target, bool& fireNow, bool& able) {
  fireNow = able = false;
  const EntityAI* vehicle = LeaderVehicle(subgroup);
  if (vehicle && Fire().LastShotWasCharge(*vehicle)) return;
  for (int i = 0; i < subgroup.UnitSlotCount(); i++) {
    AIUnit* unit = subgroup.GetUnit(i);
    if (!unit) continue;
    if (!unit->IsVehicleCommander()) {
      auto* person = dynamic_cast<EntityAI*>(unit->GetPerson());
      if (IsInCargo(*unit) && person && Fire().CanFireAt(*person, target, 30.0f)) able = true;
      continue;
    }
    auto* own = dynamic_cast<EntityAI*>(unit->GetVehicle());
    if (!own || !Fire().HasPrimaryGunner(*own)) continue;
    if (Fire().EvaluateFire(*own, target, 30.0f) == 2) {
      fireNow = able = true;
    } else if (Fire().CanFireAt(*own, target, 30.0f)) {
      able = true;
    }
  }
}

void ClearAttack(const AISubgroupContext& c) {
  if (EntityAI* vehicle = c.subgroup ? LeaderVehicle(*c.subgroup) : nullptr) Fire().ClearAttackTarget(*vehicle);
}

void GoTo(AISubgroupContext& c, int state) {
  c.fsm->SetState(state, &c);
  c.subgroup->ClearLeaderPlan();
}

// ---- ATTACK and ATTACK AND FIRE.
enum AttackState { kAInit, kAFarMove, kAMove, kAAttack, kAWait, kARunAway, kAWaitAfterExplo, kASucceed, kAFailed };

void TargetLost(AISubgroupContext& c) {
  ClearAttack(c);
  GoTo(c, kASucceed);
}

bool UpdateAttackPosition(AISubgroupContext& c) {
  const AIUnit* leader = c.subgroup->GetLeader();
  EntityAI* vehicle = LeaderVehicle(*c.subgroup);
  if (!leader || !leader->IsAlive() || !vehicle) return false;
  TargetNormal* target = AttackTarget(c);
  if (!target) return false;
  Fire().SetAttackTarget(*vehicle, target);
  Vector3 position;
  if (!Fire().FindAttackPosition(*vehicle, *target, position)) return false;
  if ((position - c.task->destination).Size() > 5.0f) {
    if (position.SquareSize() < 1.0f) LogMessage("%s", "Bad attack pos");
    c.task->destination = position;
    c.subgroup->GoPlanned(position, 0.0f, false);
  }
  return true;
}

void AssignAll(AISubgroup& subgroup, TargetNormal* target, bool enableFire, bool assign) {
  for (int i = 0; i < subgroup.UnitSlotCount(); i++) {
    AIUnit* unit = subgroup.GetUnit(i);
    if (!unit) continue;
    if (assign) unit->SetTargetAssigned(target);
    if (enableFire) Fire().SetTargetEnableFire(*unit, target);
  }
}

template <bool kAndFire>
void AttackEnterHook(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.subgroup->CanAct()) return;
  if (TargetNormal* target = AttackTarget(c)) AssignAll(*c.subgroup, target, kAndFire, true);
}

template <bool kAndFire>
void AttackExitHook(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !AttackTarget(c)) return;
  AssignAll(*c.subgroup, nullptr, kAndFire, true);
}

void AttackInitEntry(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI()) return;
  if (const EntityAI* vehicle = LeaderVehicle(*c.subgroup)) c.task->destination = vehicle->Position();
  c.subgroup->SetRefreshTime(now + 20.0f);
  c.subgroup->Stop(false);
  const AIGroup* group = c.subgroup->GetGroup();
  if (group && group->GetMainSubgroup() != c.subgroup) c.subgroup->SetFormation(FormLine);
}

void AttackInitCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct()) return;
  if (!IsTargetValid(c)) return TargetLost(c);
  TargetNormal* target = AttackTarget(c);
  if (target && !CanAnyUnitAttack(*c.subgroup, *target)) {
    ClearAttack(c);
    c.fsm->SetState(kAWait, context);
    return;
  }
  if (!c.subgroup->LeaderIsAI()) return GoTo(c, kAAttack);
  if (target) {
    if (EntityAI* vehicle = LeaderVehicle(*c.subgroup)) Fire().SetAttackTarget(*vehicle, target);
    return GoTo(c, kAFarMove);
  }
  const AIGroup* group = c.subgroup->GetGroup();
  const AICenter* center = group ? group->GetCenter() : nullptr;
  const AITargetInfo* info = center ? center->FindTargetInfo(c.task->target.GetLink()) : nullptr;
  if (!info) {
    ClearAttack(c);
    return GoTo(c, kAFailed);
  }
  c.task->destination = info->pos;
  GoTo(c, kAFarMove);
}

// Units farther than this from the destination are ordered in, to ride there.
constexpr float kAttackGetInDistance = 300.0f;

void AttackFarMoveEntry(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI()) return;
  c.subgroup->SetRefreshTime(now + 180.0f);
  c.subgroup->GoPlanned(c.task->destination, c.task->precision, false);
  c.fsm->SetTimeOut(30.0f);
  const EntityAI* vehicle = LeaderVehicle(*c.subgroup);
  if (!vehicle || HorizontalDistance(vehicle->Position(), c.task->destination) <= kAttackGetInDistance) return;
  for (int i = 0; i < c.subgroup->UnitSlotCount(); i++) {
    if (AIUnit* unit = c.subgroup->GetUnit(i)) unit->OrderGetIn(true);
  }
}

// The approach hands over to the close move within 10 x the precision, 200 m to 1000 m.
float FarMoveReach(const EntityAI& vehicle) { return std::clamp(10.0f * Fire().GetPrecision(vehicle), 200.0f, 1000.0f); }

void AttackFarMoveCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct()) return;
  if (!IsTargetValid(c)) return TargetLost(c);
  TargetNormal* target = AttackTarget(c);
  if (target && !CanAnyUnitAttack(*c.subgroup, *target)) {
    ClearAttack(c);
    return GoTo(c, kAWait);
  }
  if (!c.subgroup->LeaderIsAI()) return GoTo(c, kAAttack);
  if (UpdateAttackPosition(c)) {
    c.fsm->SetTimeOut(30.0f);
  } else if (c.fsm->IsTimeOut()) {
    GoTo(c, kAAttack);
  }
  const EntityAI* vehicle = LeaderVehicle(*c.subgroup);
  if (!vehicle) return;
  if (HorizontalDistance(vehicle->Position(), c.task->destination) > FarMoveReach(*vehicle)) {
    if (c.fsm->GetState() == kAFarMove && c.subgroup->LeaderArrived()) c.fsm->ReEnterState(context);
    return;
  }
  GoTo(c, kAMove);
}

void AttackMoveEntry(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI()) return;
  TargetNormal* target = AttackTarget(c);
  // Passengers dismount to fight, unless the local player drives them.
  for (int i = 0; i < c.subgroup->UnitSlotCount(); i++) {
    AIUnit* unit = c.subgroup->GetUnit(i);
    if (!unit || !IsInCargo(*unit)) continue;
    const auto* vehicle = dynamic_cast<const EntityAI*>(unit->GetVehicle());
    const AIBrain* driver = vehicle ? EntityAI::DriverBrainOf(*vehicle) : nullptr;
    if (driver && driver->IsPlayer()) continue;
    if (target) unit->SetTargetAssigned(target);
    unit->OrderGetIn(false);
  }
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->GoPlanned(c.task->destination, c.task->precision, false);
  c.fsm->SetTimeOut(30.0f);
}

void AttackMoveCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct()) return;
  if (!IsTargetValid(c)) return TargetLost(c);
  if (!c.subgroup->LeaderIsAI()) return GoTo(c, kAAttack);
  TargetNormal* target = AttackTarget(c);
  if (target) {
    bool fireNow = false, able = false;
    CheckFireCapability(*c.subgroup, *target, fireNow, able);
    if (!able) return GoTo(c, kAWait);
  }
  if (!UpdateAttackPosition(c)) {
    if (c.fsm->IsTimeOut()) GoTo(c, kAAttack);
    return;
  }
  const EntityAI* vehicle = LeaderVehicle(*c.subgroup);
  if (!vehicle) return;
  const float p = Fire().GetPrecision(*vehicle);
  if (HorizontalDistance(vehicle->Position(), c.task->destination) > 2.0f * p) {
    if (c.subgroup->LeaderArrived()) c.fsm->ReEnterState(context);
    return;
  }
  if (target && target->isKnown && !Fire().CanAttackFromHere(*vehicle, *target)) return;
  GoTo(c, kAAttack);
}

void AttackAttackEntry(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI()) return;
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->Stop(false);
  c.fsm->SetTimeOut(10.0f);
}

void AttackAttackCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct()) return;
  if (!IsTargetValid(c)) return TargetLost(c);
  TargetNormal* target = AttackTarget(c);
  if (!target) {
    ClearAttack(c);
    return GoTo(c, kAWait);
  }
  const bool ai = c.subgroup->LeaderIsAI();
  const EntityAI* vehicle = LeaderVehicle(*c.subgroup);
  if (!target->isKnown) {
    if (!ai) {
      if (now - target->GetLastSeen() > 60.0f) return GoTo(c, kAWait);
    } else {
      const AIGroup* group = c.subgroup->GetGroup();
      const AICenter* center = group ? group->GetCenter() : nullptr;
      if (const AITargetInfo* info = center ? center->FindTargetInfo(c.task->target.GetLink()) : nullptr) {
        c.task->destination = info->pos;
      }
      const float p = vehicle ? Fire().GetPrecision(*vehicle) : 0.0f;
      const bool near = vehicle && HorizontalDistance(vehicle->Position(), c.task->destination) <= 2.0f * p;
      return GoTo(c, near ? kAWait : kAMove);
    }
  }
  // The search on a circle around the estimate: slowly round a far target, quickly round a
  // near one; each leader at his own angle.
  const float error = target->GetPositionError();
  if (ai && vehicle && (now - target->GetLastSeen() > 20.0f || error > 10.0f)) {
    const float w = error <= 4.0f ? 1.0f : 4.0f / error;
    const AIUnit* leader = c.subgroup->GetLeader();
    const float seed = leader ? static_cast<float>(leader->GetId()) : 0.0f;
    const float angle = seed * 2.8559935f + static_cast<float>(now.Ms()) * w * 0.001f;
    Vector3 point = target->GetEstimatedPosition() + Vector3(std::sin(angle) * error, 0.0f, std::cos(angle) * error);
    if (leader && Fire().FindFreePosition(*leader, point)) {
      point.y = GLandscapeSurface().SurfaceY(point.x, point.z, nullptr, nullptr) + Fire().GetMoveHeight(*vehicle);
      c.task->destination = point;
      return GoTo(c, kAMove);
    }
  }
  bool fireNow = false, able = false;
  CheckFireCapability(*c.subgroup, *target, fireNow, able);
  if (fireNow) return;
  if (!able) {
    ClearAttack(c);
    return GoTo(c, kAWait);
  }
  if (ai && c.fsm->IsTimeOut()) GoTo(c, kAInit);
}

void AttackWaitCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct()) return;
  if (!IsTargetValid(c)) {
    ClearAttack(c);
    return GoTo(c, kASucceed);
  }
  const EntityAI* vehicle = LeaderVehicle(*c.subgroup);
  if (vehicle && Fire().HasPlacedCharges(*vehicle) && c.subgroup->LeaderIsAI()) return GoTo(c, kARunAway);
  if (vehicle && now - Fire().LastAttackTime(*vehicle) <= 20.0f) return;
  ClearAttack(c);
  GoTo(c, kAFailed);
}

// The withdrawal from one's own charges.
constexpr float kRunAwayDistance = 100.0f;

void AttackRunAwayEntry(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI()) return;
  TargetNormal* target = AttackTarget(c);
  EntityAI* vehicle = LeaderVehicle(*c.subgroup);
  if (!target || !vehicle) return;
  const Vector3 e = target->GetEstimatedPosition();
  Vector3 origin = vehicle->Position();
  const AIGroup* group = c.subgroup->GetGroup();
  const AIBrain* groupLeader = group ? group->GetLeader() : nullptr;
  if (groupLeader && groupLeader != c.subgroup->GetLeader() && groupLeader->GetVehicle()) {
    origin = groupLeader->GetVehicle()->Position();
  }
  Vector3 away = origin - e;
  if (away.SquareSize() > 1e-6f) away.Normalize();
  Vector3 point = e + away * kRunAwayDistance;
  Fire().FindFreePosition(*c.subgroup->GetLeader(), point);
  c.subgroup->SetRefreshTime(now + 60.0f);
  c.subgroup->GoPlanned(point, 0.0f, false);
}

void AttackRunAwayCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct()) return;
  if (!c.subgroup->LeaderIsAI()) {
    ClearAttack(c);
    return GoTo(c, kAFailed);
  }
  if (!IsTargetValid(c)) return TargetLost(c);
  EntityAI* vehicle = LeaderVehicle(*c.subgroup);
  if (vehicle && Fire().HasPlacedCharges(*vehicle)) {
    if (!c.subgroup->LeaderArrived()) return;
    Fire().DetonateCharges(*vehicle);
  }
  c.fsm->TimeVarRef(0) = now + 15.0f;
  c.fsm->SetState(kAWaitAfterExplo, context);
  c.subgroup->Stop(true);
  c.subgroup->ClearLeaderPlan();
}

void AttackWaitAfterExploCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct()) return;
  if (!c.subgroup->LeaderIsAI()) {
    ClearAttack(c);
    return GoTo(c, kAFailed);
  }
  if (!IsTargetValid(c)) return TargetLost(c);
  Time until;
  c.fsm->GetTimeVar(until, 0);
  if (now < until) return;
  ClearAttack(c);
  GoTo(c, kAInit);
}

#define SUCCEED {"Succeed", CommandStateSucceeded, CommandStateFinish}
#define FAILED {"Failed", CommandStateFailed, CommandStateFinish}

const FSMCoded::StateInfo kAttackStates[] = {
    {"Init", AttackInitEntry, AttackInitCheck},
    {"FarMove", AttackFarMoveEntry, AttackFarMoveCheck},
    {"Move", AttackMoveEntry, AttackMoveCheck},
    {"Attack", AttackAttackEntry, AttackAttackCheck},
    {"Wait", nullptr, AttackWaitCheck},
    {"RunAway", AttackRunAwayEntry, AttackRunAwayCheck},
    {"WaitAfterExplo", nullptr, AttackWaitAfterExploCheck},
    SUCCEED,
    FAILED,
};
const FSMCoded::StateFunction kAttackHooks[] = {AttackEnterHook<false>, AttackExitHook<false>};
const FSMCoded::StateFunction kAttackAndFireHooks[] = {AttackEnterHook<true>, AttackExitHook<true>};

// ---- FIRE.
enum FireState { kFInit, kFFire, kFSucceed, kFFailed };

void AssignCommanders(AISubgroup& subgroup, TargetNormal* target) {
  for (int i = 0; i < subgroup.UnitSlotCount(); i++) {
    AIUnit* unit = subgroup.GetUnit(i);
    if (unit && unit->IsVehicleCommander()) unit->SetTargetAssigned(target);
  }
}

void FireInitEntry(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.subgroup->LeaderIsAI()) return;
  c.subgroup->SetRefreshTime(now + 20.0f);
  c.subgroup->Stop(false);
  if (TargetNormal* target = AttackTarget(c)) AssignCommanders(*c.subgroup, target);
}

void FireInitCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.subgroup->CanAct()) return;
  GoTo(c, IsTargetValid(c) ? kFFire : kFSucceed);
}

void FireFireEntry(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI()) return;
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->Stop(true);
}

void FireFireCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct()) return;
  if (!IsTargetValid(c)) return GoTo(c, kFSucceed);
  TargetNormal* target = AttackTarget(c);
  if (!target) return GoTo(c, kFFailed);
  const int slot = c.task->intParam;
  const bool ai = c.subgroup->LeaderIsAI();
  bool lasts = false;
  ForEachGun(*c.subgroup, [&](AIUnit&, EntityAI& vehicle) {
    if (ai && slot < 0) lasts = Fire().EvaluateFire(vehicle, *target, 30.0f) == 2;
    else lasts = Fire().HasAmmo(vehicle, slot);
    return lasts;
  });
  if (!lasts) GoTo(c, kFFailed);
}

const FSMCoded::StateInfo kFireStates[] = {
    {"Init", FireInitEntry, FireInitCheck},
    {"Fire", FireFireEntry, FireFireCheck},
    SUCCEED,
    FAILED,
};

// ---- FIRE AT POSITION.
enum FireAtPositionState { kPInit, kPFire, kPFireEnd, kPSucceed, kPFailed };
// The artillery fire status reported instead of an answer.
enum ArtilleryStatus { kArtyComplete = 0, kArtyAmmoCritical = 1, kArtyCannotExecute = 2 };

// The assignments end; the target's object, when it is the mission's marker, goes once no
// commanding unit of the group is assigned to it any more.
void FireAtPositionCleanUp(AISubgroupContext& c) {
  if (!c.subgroup || !c.subgroup->CanAct()) return;
  TargetNormal* target = AttackTarget(c);
  if (!target) return;
  AssignCommanders(*c.subgroup, nullptr);
  const AIUnit* leader = c.subgroup->GetLeader();
  const AIGroup* group = leader ? leader->GetGroup() : nullptr;
  if (!group) return;
  for (int i = 0; i < group->UnitSlotCount(); i++) {
    const AIBrain* unit = group->GetUnit(i);
    if (unit && unit->IsVehicleCommander() && unit->GetTargetAssigned() == target) return;
  }
  Object* object = target->GetObject();
  auto* entity = dynamic_cast<Entity*>(object);
  if (entity && !entity->IsDeleted() && Fire().IsFireMissionMarker(*entity)) Fire().DeleteObject(*entity);
}

void FireAtPositionEnd(AISubgroupContext& c, int state) {
  GoTo(c, state);
  FireAtPositionCleanUp(c);
}

// Ends the mission without an answer; the group reports the fire status.
void FireAtPositionFinish(AISubgroupContext& c, int status) {
  AIGroup* group = c.subgroup->GetGroup();
  AIUnit* leader = c.subgroup->GetLeader();
  c.fsm->SetState(FSM::kNoState, &c);
  c.subgroup->ClearLeaderPlan();
  FireAtPositionCleanUp(c);
  if (group && leader) group->ReportArtilleryFireStatus(leader, status);
}

void FireAtPositionEnterHook(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (c.subgroup && c.subgroup->CanAct() && c.subgroup->LeaderIsAI()) c.subgroup->Stop(true);
}

void FireAtPositionExitHook(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup) return;
  ForEachGun(*c.subgroup, [](AIUnit&, EntityAI& vehicle) {
    Fire().StopBursts(vehicle);
    return false;
  });
  FireAtPositionCleanUp(c);
}

void FireAtPositionInitEntry(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.subgroup->LeaderIsAI()) return;
  if (TargetNormal* target = AttackTarget(c)) AssignCommanders(*c.subgroup, target);
  c.subgroup->SetRefreshTime(now + 20.0f);
  c.subgroup->Stop(true);
}

void FireAtPositionInitCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.subgroup->CanAct()) return;
  if (IsTargetValid(c)) return GoTo(c, kPFire);
  FireAtPositionEnd(c, kPSucceed);
}

void FireAtPositionWaitEntry(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.subgroup->CanAct() || !c.subgroup->LeaderIsAI()) return;
  c.subgroup->SetRefreshTime(Time(Time::kMax));
  c.subgroup->Stop(false);
}

bool AnyGunHasAmmo(const AISubgroup& subgroup, int slot, bool burst) {
  bool any = false;
  ForEachGun(subgroup, [&](AIUnit&, EntityAI& vehicle) {
    return any = burst ? Fire().HasBurstRunning(vehicle, slot) : Fire().HasAmmo(vehicle, slot);
  });
  return any;
}

void FireAtPositionFireCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct()) return;
  if (!IsTargetValid(c)) return FireAtPositionEnd(c, kPSucceed);
  TargetNormal* target = AttackTarget(c);
  if (!target) return FireAtPositionEnd(c, kPFailed);
  // Every crew must man an artillery piece.
  for (int i = 0; i < c.subgroup->UnitSlotCount(); i++) {
    const AIUnit* unit = c.subgroup->GetUnit(i);
    if (!unit || !unit->IsVehicleCommander()) continue;
    const auto* vehicle = dynamic_cast<const EntityAI*>(unit->GetVehicle());
    if (!vehicle || vehicle == unit->GetPerson() || !Fire().IsArtillery(*vehicle)) {
      return FireAtPositionEnd(c, kPFailed);
    }
  }
  const int slot = c.task->intParam;
  if (!AnyGunHasAmmo(*c.subgroup, slot, false)) return FireAtPositionFinish(c, kArtyAmmoCritical);
  bool firing = false;
  bool retry = false;
  bool fired = false;
  ForEachGun(*c.subgroup, [&](AIUnit&, EntityAI& vehicle) {
    if (slot >= 0) {
      if (Fire().HasAmmo(vehicle, slot)) firing = true;
      return false;
    }
    if (Fire().EvaluateFire(vehicle, *target, 30.0f) != 2) return false;
    firing = true;
    const int shot = Fire().FireAt(vehicle, *target, slot);
    if (shot == 0) {
      retry = true;
      return true;
    }
    if (shot > 0) fired = true;
    return false;
  });
  if (retry) return;
  if (fired) return GoTo(c, kPFireEnd);
  if (!firing) FireAtPositionFinish(c, kArtyCannotExecute);
}

void FireAtPositionFireEndCheck(void* context) {
  AISubgroupContext& c = Ctx(context);
  if (!c.subgroup || !c.task || !c.subgroup->CanAct()) return;
  if (!IsTargetValid(c)) return FireAtPositionEnd(c, kPSucceed);
  if (!AttackTarget(c)) return FireAtPositionEnd(c, kPFailed);
  if (AnyGunHasAmmo(*c.subgroup, c.task->intParam, true)) return;
  FireAtPositionFinish(c, kArtyComplete);
}

const FSMCoded::StateInfo kFireAtPositionStates[] = {
    {"Init", FireAtPositionInitEntry, FireAtPositionInitCheck},
    {"Fire", FireAtPositionWaitEntry, FireAtPositionFireCheck},
    {"FireEnd", FireAtPositionWaitEntry, FireAtPositionFireEndCheck},
    SUCCEED,
    FAILED,
};
const FSMCoded::StateFunction kFireAtPositionHooks[] = {FireAtPositionEnterHook, FireAtPositionExitHook};

#undef SUCCEED
#undef FAILED

template <size_t N, size_t H>
FSM* Machine(const FSMCoded::StateInfo (&states)[N], const FSMCoded::StateFunction (&hooks)[H]) {
  return new FSMTyped<AISubgroupContext>(states, static_cast<int>(N), hooks, static_cast<int>(H));
}

}  // namespace fight_fsm

FSM* CreateFightCommandFSM(int type) {
  switch (type) {
    case CmdAttack:
      return fight_fsm::Machine(fight_fsm::kAttackStates, fight_fsm::kAttackHooks);
    case CmdAttackAndFire:
      return fight_fsm::Machine(fight_fsm::kAttackStates, fight_fsm::kAttackAndFireHooks);
    case CmdFire:
      return new FSMTyped<AISubgroupContext>(fight_fsm::kFireStates, static_cast<int>(std::size(fight_fsm::kFireStates)));
    case CmdFireAtPosition:
      return fight_fsm::Machine(fight_fsm::kFireAtPositionStates, fight_fsm::kFireAtPositionHooks);
    default:
      return nullptr;
  }
}
