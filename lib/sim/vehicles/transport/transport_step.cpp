// The step every crewed vehicle runs around its class's own physics, and what its crew does
// with damage: replacing the dead, bailing out, throwing out bodies and the delayed explosion.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity_services.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/soldier/health/soldier_death.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

AIBrain* StepUnitOf(const Entity* person) {
  const auto* ai = DynCast<const EntityAI>(person);
  return ai ? ai->PersonBrain() : nullptr;
}

// A seat that holds a soldier as such needs no class test.
bool StepPersonAlive(const Person* person) { return person && !person->GetIsDead() && !person->IsDead(); }

// A seat's soldier counts as dead once he or his unit is (a body keeps no living unit).
bool StepSeatHoldsDead(const Entity* person) {
  if (!person) return false;
  // One class test serves both the unit and the person.
  const auto* ai = DynCast<const EntityAI>(person);
  const AIBrain* unit = ai ? ai->PersonBrain() : nullptr;
  return !unit || !unit->IsAlive() || ai->GetIsDead() || ai->IsDead();
}

// Below 0 gives 0, above 1 gives 1, anything else (NaN too) itself.
float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// `t` plus 15 s: the same as `t + 15.0f` without the conversion of the seconds.
Time FifteenSecondsOn(Time t) { return Time(time_detail::Saturate(int64_t(t.Ms()) + 15000)); }

// Appends the turrets below a tree level, each before its children; false once the list is full.
bool AppendTurretTree(const std::vector<std::unique_ptr<Turret>>& turrets, Transport::StepTurrets& list) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (list.count >= Transport::StepTurrets::kMax) return false;
    list.turrets[list.count++] = t.get();
    if (!t->Turrets().empty() && !AppendTurretTree(t->Turrets(), list)) return false;
  }
  return true;
}

// ListStepTurrets for the common tree: a few turrets side by side and none on another, listed
// and their types read in one pass. False, with the list to be made again, for any other tree.
bool ListTurretsSideBySide(const std::vector<std::unique_ptr<Turret>>& turrets, Transport::StepTurrets& list) {
  const size_t n = turrets.size();
  if (n > static_cast<size_t>(Transport::StepTurrets::kMax)) return false;
  Turret* primary = nullptr;
  bool ejects = false;
  for (size_t i = 0; i < n; i++) {
    Turret* turret = turrets[i].get();
    if (!turret->Turrets().empty()) return false;
    list.turrets[i] = turret;
    if (const TurretType* type = turret->GetType()) {
      if (type->primaryGunner && !primary) primary = turret;
      ejects |= type->ejectDeadGunner;
    }
  }
  list.count = static_cast<int>(n);
  list.complete = true;
  list.primaryGunner = primary;
  list.ejectsDeadGunner = ejects;
  return true;
}

// Whether CrewReactions would do anything now: false only when each of its steps finds nothing
// to do. Its steps' tests, each without its action (they read nothing the others change, so
// their order here is free): the wreck or the toppled stopped vehicle, the two timers, the
// bodies to throw out (on the owner's machine) and the explosion; the vehicle's own damage is
// read last, once. `local`: the vehicle's IsLocal, which the caller reads once for the step.
bool CrewReactionsDue(const Transport& vehicle, Time now, const Transport::StepTurrets& turrets, bool local) {
  if (vehicle.GetIsDead() || (vehicle.IsUpsideDown() && vehicle.IsStopped())) return true;
  if (vehicle.GunnerReplaceTime() <= now || vehicle.BailOutTime() <= now) return true;
  const TransportType* type = vehicle.GetTransportType();
  if (type && (type->ejectDeadDriver || type->ejectDeadCargo) && local) return true;
  const auto deadToEject = [](const Turret& t) {
    return t.GetType() && t.GetType()->ejectDeadGunner && t.GetGunner() && !StepPersonAlive(t.GetGunner());
  };
  if (!turrets.ejectsDeadGunner || !local) {
    // No turret's type throws out its dead, or the bodies are the owner's to throw out.
  } else if (turrets.complete) {
    for (int i = 0; i < turrets.count; i++) {
      if (deadToEject(*turrets.turrets[i])) return true;
    }
  } else if (FindTurretIf(vehicle.Turrets(), deadToEject)) {
    return true;
  }
  // Dead (IsDead), or alive with the explosion due.
  return vehicle.GetTotalDamage() >= 1.0f || vehicle.explodeTime <= now;
}

// ListStepTurrets over the whole tree.
void ListTurretTree(const Transport& vehicle, Transport::StepTurrets& list) {
  list.count = 0;
  list.primaryGunner = nullptr;
  list.ejectsDeadGunner = false;
  list.complete = AppendTurretTree(vehicle.Turrets(), list);
  if (!list.complete) {
    list.primaryGunner = vehicle.PrimaryGunnerTurret();
    list.ejectsDeadGunner = true;
    return;
  }
  for (int i = list.count - 1; i >= 0; i--) {
    const TurretType* type = list.turrets[i]->GetType();
    if (!type) continue;
    if (type->primaryGunner) list.primaryGunner = list.turrets[i];
    list.ejectsDeadGunner |= type->ejectDeadGunner;
  }
}

}  // namespace

void Transport::Simulate(float deltaT, int precision) {
  SimulateTransport(deltaT, precision, Time(time_detail::Saturate(GEntityServices().SimulationTimeMs())));
}

void Transport::ListStepTurrets(StepTurrets& list) const {
  if (!ListTurretsSideBySide(turrets_, list)) ListTurretTree(*this, list);
}

void Transport::SimulateTransport(float deltaT, int precision, Time now) {
  // The crew's heads and in-seat steps below touch every seated soldier.
  PrefetchCrew();
  auto* state = DynCast<TransportVisualState>(GetVisualState());
  // The driver's hatch turns at one full turn a second.
  if (state && state->driverHidden != driverHiddenWanted) {
    const float delta = driverHiddenWanted - state->driverHidden;
    state->driverHidden += std::clamp(delta, -deltaT, deltaT);
    // The driver's move follows his hatch.
    if (auto* driver = DynCast<Person>(GetDriver())) PlaySeatMove(*driver);
  }
  TurnCrewHeads();
  SimulateCrewInVehicle(deltaT, precision);
  // A turret that starts the engine when it turns wakes the vehicle.
  if (SimulateTurrets(deltaT)) {
    SetResting(false);
    if (!IsEngineOn() && state && state->fuel > 0.0f) EngineOn();
  }
  // The thermal image: a wreck glows up to 0.6 over the 5 s after destruction; the engine warms
  // in 10 minutes and cools in 30, the wheels in 2 and 10.
  if (now < destroyMaxHeatTime && (GetIsDead() || IsDead())) {
    const float left = destroyMaxHeatTime - now;
    engineTemperatureCoef = (1.0f - left / 5.0f) * 0.6f;
  }
  engineTemperatureCoef += IsEngineOn() ? deltaT / (kEngineWarmHours * 3600.0f) : -deltaT / (kEngineCoolHours * 3600.0f);
  engineTemperatureCoef = Clamp01(engineTemperatureCoef);
  const float forward = std::fabs(Speed().DotProduct(Orientation().Direction()));
  wheelTemperatureCoef += forward >= 1.0f ? deltaT / (kWheelWarmHours * 3600.0f) : -deltaT / (kWheelCoolHours * 3600.0f);
  wheelTemperatureCoef = Clamp01(wheelTemperatureCoef);
  // The turrets are listed once for the heat, the crew's reactions and the pilot light.
  StepTurrets turrets;
  if (!ListTurretsSideBySide(turrets_, turrets)) ListTurretTree(*this, turrets);
  if (const Turret* gun = turrets.primaryGunner) turretGunTemperatureCoef = gun->heatFactor;
  // A channel with nothing speaking nor queued has nothing to step.
  if (radio_ && !radio_->IsEmpty()) radio_->Simulate(deltaT, false);
  EntityAIFull::Simulate(deltaT, precision);
  const bool local = IsLocal();
  if (CrewReactionsDue(*this, now, turrets, local)) CrewReactions(now, turrets);
  if (local) {
    ProcessGetOutQueue(now);
    ReleaseGettingOutWhenDue(now);
  }
  SimulatePilotLight(turrets);
  if (damageAlarm && damageAlarmUntil < now) damageAlarm = false;
  SimulateThreatWarning();
  SimulateEngineShake(now);
  // A dead driver nobody is assigned to replace is replaced from the cargo a few seconds on.
  // (The vehicle's own fields are read before the driver's: an assigned driver needs no look.)
  if (driverReplaceTime_ > FifteenSecondsOn(now) && !GetDriverAssigned() && StepSeatHoldsDead(GetDriver())) {
    driverReplaceTime_ = now + GRandGen.Gauss(1.5f, 3.0f, 7.0f);
  }
  if (driverReplaceTime_ <= now) ReplaceDriver(now);
}

// ---- Crew reactions.

bool Transport::CannotMove() const {
  if (!IsAbleToMove()) return true;
  // A body in the driver's seat without an assigned replacement leaves nobody to drive.
  return GetDriver() && !StepUnitOf(GetDriver()) && !GetDriverAssigned();
}

Person* Transport::ReplacementCandidate(const Turret* forTurret) const {
  for (int i = 0; i < cargo_.Size(); i++) {
    auto* soldier = DynCast<Person>(cargo_[i].GetLink());
    const AIBrain* unit = StepUnitOf(soldier);
    if (!soldier || !StepPersonAlive(soldier) || !unit || !unit->IsAwake() || unit->IsAnyPlayer()) continue;
    // The turret must take him from the compartments of the seat he leaves.
    if (forTurret && !CanTakeTurret(const_cast<Turret*>(forTurret)->Context(), unit, SeatCompartments(soldier))) {
      continue;
    }
    return soldier;
  }
  return nullptr;
}

bool Transport::DriverReplacementFinds() const {
  return !GetDriverAssigned() && CanOperate() && ReplacementCandidate();
}

bool Transport::ReplaceDriver(Time now) {
  driverReplaceTime_ = Time(Time::kMax);
  if (GetDriverAssigned()) {
    if (!CannotMove()) bailOutTime_ = Time(Time::kMax);
    return false;
  }
  if (!CanOperate()) return false;
  Person* soldier = ReplacementCandidate();
  if (!soldier) return false;
  if (CanMoveToDriver(soldier->PersonBrain(), SeatCompartments(soldier))) {
    // An aircraft's driver is its pilot.
    PositionChange action;
    action.to = DynCast<PlaneOrHeli>(this) ? MoveTo::kPilot : MoveTo::kDriver;
    ChangePosition(action, soldier, true);
  }
  if (!CannotMove()) bailOutTime_ = Time(Time::kMax);
  return true;
}

void Transport::CrewReactions(Time now) {
  StepTurrets turrets;
  ListStepTurrets(turrets);
  CrewReactions(now, turrets);
}

void Transport::CrewReactions(Time now, const StepTurrets& turrets) {
  if (!GetIsDead() && IsDead()) SetIsDead(true);
  if (GetIsDead() || (IsUpsideDown() && IsStopped())) {
    EngineOff();
    SetPilotLight(false);
  }
  if (gunnerReplaceTime_ <= now) {
    gunnerReplaceTime_ = Time(Time::kMax);
    Turret* gun = PrimaryGunnerTurret();
    if (gun && (!gun->GetGunner() || !StepUnitOf(gun->GetGunner())) && CanOperate()) {
      if (Person* soldier = ReplacementCandidate(gun)) {
        PositionChange action;
        action.to = MoveTo::kGunner;
        ChangePosition(action, soldier, true);
      }
    }
  }
  if (bailOutTime_ <= now && (driverReplaceTime_ > FifteenSecondsOn(now) || !DriverReplacementFinds())) {
    BailOutIfDue(now);
  }
  // Bodies are thrown out, by their owner alone, where the type says so.
  if (!IsLocal()) {
    ExplodeWhenDue(now);
    return;
  }
  const TransportType* type = transportType_;
  if (auto* driver = type && type->ejectDeadDriver ? DynCast<Person>(GetDriver()) : nullptr;
      driver && StepUnitOf(driver) && !StepPersonAlive(driver)) {
    AIBrain* unit = StepUnitOf(driver);
    GetOutDriver(FirstGetInPlacement(type->driverGetInPoints), true, true);
    ForgetDeadUnit(unit);
  }
  auto ejectDeadGunner = [this](Turret& t) {
    if (t.GetType() && t.GetType()->ejectDeadGunner && t.GetGunner() && !StepPersonAlive(t.GetGunner())) {
      AIBrain* unit = StepUnitOf(t.GetGunner());
      GetOutTurret(&t, FirstGetInPlacement(t.GetType() ? t.GetType()->gunnerGetInPoints : GetInPoints()), true);
      ForgetDeadUnit(unit);
    }
    return false;
  };
  if (turrets.complete) {
    for (int i = 0; i < turrets.count; i++) ejectDeadGunner(*turrets.turrets[i]);
  } else {
    FindTurretIf(turrets_, ejectDeadGunner);
  }
  if (type && type->ejectDeadCargo) {
    int leaving = 0;
    for (int seat = 0; seat < cargo_.Size(); seat++) {
      auto* soldier = DynCast<Person>(cargo_[seat].GetLink());
      if (!soldier || !StepUnitOf(soldier) || StepPersonAlive(soldier)) continue;
      Matrix4P placement = CargoGetOutPlacement(seat);
      static constexpr float kFiles[3] = {0.0f, 0.7f, -0.7f};
      placement.SetPosition(placement.Position() + Orientation().Aside() * kFiles[leaving % 3] +
                            Orientation().Direction() * (0.7f * static_cast<float>(leaving / 3)));
      AIBrain* unit = StepUnitOf(soldier);
      GetOutCargo(soldier, placement, true);
      ForgetDeadUnit(unit);
      leaving++;
    }
  }
  ExplodeWhenDue(now);
}

void Transport::ExplodeWhenDue(Time now) {
  if (explodeTime > now || GetTotalDamage() >= 1.0f) return;
  explodeTime = Time(Time::kMax);
  // The blast is the last shooter's kill while his hit is fresh, else the vehicle's own.
  Object* killer = LastDamaging() && now < LastDamagingTime() + 60.0f ? LastDamaging() : this;
  DamageCrew(killer, 10.0f, RStringCT());
  // The destruction runs on the vehicle as it was; the wreck is made whole after it.
  StartDestructionEffects(killer, 1.0f, 0.5f, 0.75f);
  OnDestroyed(killer, 1.0f, now);
  SetTotalDamage(1.0f);
  for (int i = 0; i < HitDamages().Size(); i++) SetHit(killer, i, 1.0f, true);
}

// ---- Damage.

bool Transport::DamageGunner(Person& person, Object* killer, float amount, const RStringCT& ammo) {
  RandomGenerator& random = crewDamageRandom ? *crewDamageRandom : GRandGen;
  const float damage = amount * (random.RandomValue() + 1.0f) * 0.5f;
  if (damage < 0.0f) return false;
  const bool wasDead = person.IsDead();
  DamageAccumulator out;
  out.total = damage;
  person.AddDamage(out, killer, ammo);
  return !wasDead && person.IsDead() && person.IsLocal();
}

void Transport::DamageCrew(Object* killer, float amount, const RStringCT& ammo) {
  if (!IsLocal()) LogMessage("Cannot dammage remote transport %s", GetDebugName().CStr());
  // A crew member the hit kills dies by the killer.
  Entity* by = DynCast<Entity>(killer);
  const auto hurt = [this, killer, amount, &ammo, by](Person& soldier) {
    const bool killed = DamageGunner(soldier, killer, amount, ammo);
    if (killed) soldier.Killed(by);
    return killed;
  };
  for (int i = cargo_.Size() - 1; i >= 0; i--) {
    if (auto* soldier = DynCast<Person>(cargo_[i].GetLink())) hurt(*soldier);
  }
  const Time now = Time(time_detail::Saturate(GEntityServices().SimulationTimeMs()));
  auto* driver = DynCast<Person>(GetDriver());
  if (driver && hurt(*driver)) ScheduleTimer(driverReplaceTime_, now);
  FindTurretIf(turrets_, [&hurt](Turret& t) {
    if (t.GetGunner()) hurt(*t.GetGunner());
    return false;
  });
  if (const Turret* gun = PrimaryGunnerTurret(); gun && StepSeatHoldsDead(gun->GetGunner())) {
    ScheduleTimer(gunnerReplaceTime_, now);
  }
  if (CannotMove()) ScheduleTimer(bailOutTime_, now);
}

float Transport::ImpactSeverity(float impulse, float invMass) {
  const float xm = impulse * invMass;
  return 0.024f * xm * xm + 0.06f * xm;
}

void Transport::Impact(Object* other, float impulse, const Vector3& worldPosition) {
  const float a = GetInvArmor();
  const float d = ImpactSeverity(impulse, GetInvMass());
  const float hull = (a + 0.01f) * d;
  if (hull > 0.05f) {
    // The hull's share is dealt as it stands: the world-position hit weighs by the armour again.
    DamageAtWorldPosition(nullptr, other, other, worldPosition, a > 0.0f ? hull / a : hull, 0.5f * GetRadius());
  }
  const float crew = d * (a + 0.03f) * 0.5f;
  if (crew > 0.03f && IsLocal()) DamageCrew(other, crew, RStringCT());
}

void Transport::OnDamaged(Object* killer, float damage, const RStringCT& ammo, bool wasDead) {
  EntityAIFull::OnDamaged(killer, damage, ammo, wasDead);
  if (!IsLocal()) return;
  if (damage > 0.0f && !ammo.IsEmpty()) DamageCrew(killer, damage, ammo);
  if (!wasDead && IsDead()) OnDestroyed(killer, damage, Time(time_detail::Saturate(GEntityServices().SimulationTimeMs())));
}

void Transport::AddDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) {
  // Handlers may refuse a hit point's share: what counts is a hit point that rose.
  const AutoArray<float> before = HitDamages();
  EntityAIFull::AddDamage(damage, killer, ammo);
  bool hitPointDamaged = false;
  for (int i = 0; i < before.Size() && i < HitDamages().Size() && !hitPointDamaged; i++) {
    hitPointDamaged = HitDamages()[i] > before[i];
  }
  if (hitPointDamaged && IsEngineOn() && !GetIsDead() && !IsDead()) {
    damageAlarm = true;
    damageAlarmUntil = Time(time_detail::Saturate(GEntityServices().SimulationTimeMs())) + 5.0f;
  }
}

void Transport::OnDestroyed(Object* killer, float damage, Time now) {
  RequestRespawn();
  DamageCrew(killer, damage, RStringCT());
  // Every hit zone is wrecked with the vehicle.
  for (int i = 0; i < HitDamages().Size(); i++) SetHit(killer, i, 1.0f, true);
  SetPilotLight(false);
  GSoldierDeathServices().ReleaseVehicleSensorRow(*this);
  if (CrewMovementOver()) {
    if (AIBrain* driver = DriverBrain()) {
      const int state = driver->GetPlanningState();
      if (state == AIBrain::kPlanStopping || state == AIBrain::kPlanStopped) driver->SetPlanningState(AIBrain::kPlanWait);
    }
  }
  destroyMaxHeatTime = now + 5.0f;
}
