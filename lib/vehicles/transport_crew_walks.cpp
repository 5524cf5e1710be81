// The seat finders over a visual state of a crewed vehicle and the transport queries built on
// them: the seat of a turret, a person or an assigned unit, the primary gunner's and observer's
// seats, whether a crew member is hidden, whether a gunner may fire from where he sits, and
// who sits on a crew proxy of a model level.

#include "ai/ai_brain.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"
#include "vehicles/transport_crew_walks.hpp"
#include "vehicles/vehicle_visual_states.hpp"

namespace {

// A turret's turned-in value counts from above 0.1, the driver's likewise.
constexpr float kCrewTurnedIn = 0.1f;

// Copies the seat into the finder and returns true, which ends the walk. As the last term of each
// finder's && chain it runs only when every test before it passed, so `found` stays as it was
// after a failed search.
bool TakeSeat(TurretContextV& found, const TurretContextV& context) {
  found = context;
  return true;
}

}  // namespace

// The test of context.turret comes first so that a null turret_ cannot match a seat that has no
// turret.
bool FindTurretContextFuncVisualState::operator()(EntityAIFull&, TurretContextV& context) {
  return context.turret && context.turret == turret_ && TakeSeat(found, context);
}

// Without the test of person_, a null person would equal the null gunner of the first empty seat
// and that seat would be reported as his.
bool FindTurretFuncVisualState::operator()(EntityAIFull&, TurretContextV& context) {
  return person_ && context.gunner == person_ && TakeSeat(found, context);
}

// Goes by the unit assigned to the turret, not by who sits there: the seat found may be empty or
// held by somebody else.
bool FindAssignedGunnerVisualState::operator()(EntityAIFull&, TurretContextV& context) {
  return unit_ && context.turret && context.turret->GetAssignedGunner() == unit_ && TakeSeat(found, context);
}

bool FindPrimaryGunnerTurretFuncVisualState::operator()(EntityAIFull&, TurretContextV& context) {
  return context.turret && context.turretType && context.turretType->primaryGunner && TakeSeat(found, context);
}

bool FindPrimaryObserverTurretFuncVisualState::operator()(EntityAIFull&, TurretContextV& context) {
  return context.turret && context.turretType && context.turretType->primaryObserver && TakeSeat(found, context);
}

// Counts index_ down over the turrets that have a gunner proxy at this level; the others use up no
// index. The count is spent by the walk, so a finder serves one search.
bool GetGunnerProxy::operator()(EntityAIFull&, TurretContextV& context) {
  if (!context.turret || !context.turretType) return false;
  const ManProxy* record = context.turretType->GunnerProxy(level_);
  if (!record) return false;
  // With index_ 1 the first turret with a record brings it to 0 and is passed over; the second one
  // is taken.
  if (index_-- > 0) return false;
  proxy = record;
  const bool turnedIn = context.turretVisualState && context.turretVisualState->IsGunnerHidden();
  // The whole || chain is the condition of the ?:. A turned-in gunner who may not be shown leaves
  // `gunner` null, yet the walk still ends here, because the index named this seat.
  gunner = !turnedIn || turnedInToo_ || context.turretType->viewGunnerInExternal ? context.gunner : nullptr;
  return true;
}

// Counts the seats as GetGunnerProxy does, so one index means the same turret in both. Here a
// turned-in gunner is dropped without exception, and castShadow is filled in even when `gunner` is
// null.
bool CastGunnerShadow::operator()(EntityAIFull&, TurretContextV& context) {
  if (!context.turret || !context.turretType) return false;
  const ManProxy* record = context.turretType->GunnerProxy(level_);
  if (!record) return false;
  if (index_-- > 0) return false;
  proxy = record;
  const bool turnedIn = context.turretVisualState && context.turretVisualState->IsGunnerHidden();
  gunner = turnedIn ? nullptr : context.gunner;
  castShadow = context.turretType->castGunnerShadow;
  return true;
}

// Takes the first turret whose living gunner shows and has a proxy at the level; a seat that fails
// a test only sends the walk on. On success both `proxy` and `gunner` are set, so a caller may
// dereference them.
bool GunnerCanBeHit::operator()(EntityAIFull&, TurretContextV& context) {
  if (!context.turret || !context.turretType || !context.gunner) return false;
  // The limit is looser than kCrewTurnedIn: at crewHidden 0.3 a gunner can be hit here although
  // IsCrewHidden already calls him hidden. A missing visual state counts as showing.
  if (context.turretVisualState && context.turretVisualState->crewHidden >= 0.5f) return false;
  const AIBrain* unit = context.gunner->PersonBrain();
  if (!unit || !unit->IsAlive()) return false;
  const ManProxy* record = context.turretType->GunnerProxy(level_);
  if (!record) return false;
  proxy = record;
  gunner = context.gunner;
  return true;
}

// ---- Transport queries over a visual state.

bool Transport::FindTurretContextVisual(const EntityVisualState& state, const Turret* turret, TurretContextV& context) {
  // The finder keeps its own copy, so the caller's context is written only on success; the two
  // queries below hold to the same rule.
  FindTurretContextFuncVisualState find(turret);
  if (!ForEachTurretV(state, find)) return false;
  context = find.found;
  return true;
}

bool Transport::FindAssignedGunnerContextVisual(const EntityVisualState& state, const AIBrain* unit,
                                                TurretContextV& context) {
  FindAssignedGunnerVisualState find(unit);
  if (!ForEachTurretV(state, find)) return false;
  context = find.found;
  return true;
}

bool Transport::GetCrewPositionVisual(const EntityVisualState& state, const Person* person, TurretContextV& context) {
  FindTurretFuncVisualState find(person);
  if (!ForEachTurretV(state, find)) return false;
  context = find.found;
  return true;
}

// Returns true in either case, so callers must look at context.turret to learn whether a turret
// was found, and at context.gunner, which is null when nobody drives.
bool Transport::GetPrimaryGunnerTurretVisual(const EntityVisualState& state, TurretContextV& context) {
  FindPrimaryGunnerTurretFuncVisualState find;
  if (ForEachTurretV(state, find)) {
    context = find.found;
    return true;
  }
  // Without a primary gunner's turret the driver aims the vehicle's own weapons.
  context = TurretContextV();
  context.gunner = DynCast<Person>(GetDriver());
  context.weapons = &GetWeapons();
  return true;
}

bool Transport::GetPrimaryObserverTurretVisual(const EntityVisualState& state, TurretContextV& context) {
  FindPrimaryObserverTurretFuncVisualState find;
  if (!ForEachTurretV(state, find)) return false;
  context = find.found;
  return true;
}

// Tries the driver's seat, then the turrets, and treats anyone left over as cargo, including a
// person who is not aboard. A null person is not hidden.
bool Transport::IsCrewHidden(const EntityVisualState& state, const Person* person) {
  if (!person) return false;
  if (person == GetDriver()) {
    const auto* vehicleState = DynCast<const TransportVisualState>(&state);
    return vehicleState && vehicleState->driverHidden > kCrewTurnedIn;
  }
  TurretContextV seat;
  if (GetCrewPositionVisual(state, person, seat)) {
    // A seat found without a turret or without its visual state counts as showing.
    return seat.turret && seat.turretVisualState && seat.turretVisualState->crewHidden > kCrewTurnedIn;
  }
  // Cargo hides once its unit is on alert.
  const AIBrain* unit = person->PersonBrain();
  // A person without a brain counts as hidden.
  return !unit || unit->GetCombatMode() > AIBrain::kCombatSafe;
}

bool Transport::GunnerMayFire(const TurretContext& context) const {
  if (!context.turret || !context.turretType) return false;
  TurretContextV seat;
  // The turret walk is not const, hence the cast; the finder used here only copies the matching
  // context.
  const bool found = const_cast<Transport*>(this)->FindTurretContextVisual(CurrentState(), context.turret, seat);
  // A seat that is not found or has no visual state counts as turned in, so the turned-in rule
  // decides in doubt.
  const bool turnedIn = !found || !seat.turretVisualState || seat.turretVisualState->IsGunnerHidden();
  return turnedIn ? context.turretType->GunnerMayFireTurnedIn(context.gunner)
                  : context.turretType->GunnerMayFireTurnedOut(context.gunner);
}

// The index runs through the level's proxies in a fixed order: the others, the cargo, the driver
// if he has a proxy, then the turrets with a gunner proxy. With 2 others, 4 cargo proxies and a
// driver's, index 6 is the driver and 7 the first such turret; without the driver's proxy, 6 is
// that turret. `proxy` is set only together with a returned person.
Person* Transport::CrewProxyPerson(const EntityVisualState& state, int level, int index, const ManProxy** proxy,
                                   bool turnedInToo) {
  if (proxy) *proxy = nullptr;
  const TransportType* type = GetTransportType();
  const TransportType::CrewProxyLevel* record = type ? type->CrewProxies(level) : nullptr;
  if (!record || index < 0) return nullptr;
  index -= static_cast<int>(record->others.size());
  // The index fell among the `others`, which hold no crew.
  if (index < 0) return nullptr;
  const int cargo = static_cast<int>(record->cargo.size());
  if (index < cargo) {
    const ManProxy& seat = record->cargo[static_cast<size_t>(index)];
    // The model may have more cargo proxies than the vehicle has seats, so the seat count is
    // checked as well.
    auto* person = index < CargoSeatCount() ? DynCast<Person>(GetCargo(index)) : nullptr;
    if (!seat.Present() || !person) return nullptr;
    if (proxy) *proxy = &seat;
    return person;
  }
  index -= cargo;
  if (record->driver.Present()) {
    if (index == 0) {
      const auto* vehicleState = DynCast<const TransportVisualState>(&state);
      auto* driver = DynCast<Person>(GetDriver());
      if (!driver || (!turnedInToo && vehicleState && vehicleState->driverHidden > kCrewTurnedIn)) return nullptr;
      if (proxy) *proxy = &record->driver;
      return driver;
    }
    index--;
  }
  GetGunnerProxy find(level, index, turnedInToo);
  // The walk can succeed with a null gunner, when the seat is empty or its gunner is turned in and
  // not wanted.
  if (!ForEachTurretV(state, find) || !find.gunner) return nullptr;
  if (proxy) *proxy = find.proxy;
  return find.gunner;
}

// A free turret passes when it is unlocked, shares a compartment with the caller and the person
// has the move for sitting there.
bool Transport::CanTakeTurret(const TurretContext& context, const AIBrain* unit, int compartments) {
  if (!context.turret || !context.turretType || context.turret->locked) return false;
  if (const AIBrain* manning = context.gunner ? context.gunner->PersonBrain() : nullptr) {
    // Only the unit itself or a player keeps the seat; another AI gunner does not block it.
    if (manning == unit || manning->IsAnyPlayer()) return false;
  }
  // Both values are bit masks and one shared bit is enough: 3 against 2 passes, 1 against 2 does
  // not.
  if ((compartments & context.turretType->gunnerCompartments) == 0) return false;
  const auto* person = unit ? DynCast<const EntityAI>(unit->GetPerson()) : nullptr;
  if (!person) return true;
  TurretContextV seat;
  const bool found = FindTurretContextVisual(CurrentState(), context.turret, seat);
  // Here a missing visual state counts as turned out, the opposite of GunnerMayFire, and picks
  // gunnerAction.
  const bool turnedIn = found && seat.turretVisualState && seat.turretVisualState->IsGunnerHidden();
  return person->HasMoveForAction(turnedIn ? context.turretType->gunnerInAction : context.turretType->gunnerAction);
}
