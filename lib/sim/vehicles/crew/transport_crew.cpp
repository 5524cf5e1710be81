// The crew side of a transport: whether it can fire, whether it is in use, the turret of a
// gunner and the flag that lets a crew stay in an immobile vehicle.

#include <algorithm>
#include <vector>

#include "core/math/random_generator.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_helpers.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "terrain/landscape.hpp"

namespace {

// Answers who crews a vehicle and puts that crew out of it. The queries mostly walk the seats in
// one order, driver, turret tree, cargo, and get from a seat's entity to its unit through
// SeatBrain or BrainOf. ScheduleBailOut sets a time and BailOutIfDue acts on it; both that and
// EjectCrew end in PutOutLivingCrew, which settles who leaves before it moves anyone. The walks at
// the end pair turrets with their visual states. Requests about remote vehicles go through one
// replaceable object shared by all transports.
TransportNetworkFunctions gBaseTransportNetwork;
TransportNetworkFunctions* gTransportNetwork = &gBaseTransportNetwork;

// The unit of an entity in a seat. A person's is his own brain link, read without the virtual
// PersonBrain (no kind of person answers it otherwise); any other armed entity is asked.
AIBrain* SeatBrain(const Entity* seat) {
  if (const auto* person = DynCast<const Person>(seat)) return person->GetBrain();
  const auto* ai = DynCast<const EntityAI>(seat);
  return ai ? ai->PersonBrain() : nullptr;
}

// Whether a seat holds a person that is not dead.
bool LivingPerson(const Entity* person) {
  const auto* ai = DynCast<const EntityAI>(person);
  return ai && !ai->GetIsDead() && !ai->IsDead();
}

}  // namespace

TransportNetworkFunctions& GTransportNetwork() { return *gTransportNetwork; }
// Returns the previous object so that a caller can put it back later. Null selects the base
// object, so GTransportNetwork can dereference without a test. The pointer is kept and not owned:
// the object must outlive its use here.
TransportNetworkFunctions* SetTransportNetworkFunctions(TransportNetworkFunctions* functions) {
  TransportNetworkFunctions* old = gTransportNetwork;
  gTransportNetwork = functions ? functions : &gBaseTransportNetwork;
  return old;
}

void Transport::SetDriver(Entity* driver) { driver_ = driver; }
void Transport::AddCargo(Entity* person) {
  // The type's seats first; past them the vehicle grows one.
  for (int i = 0; i < cargo_.Size(); i++) {
    if (!cargo_[i].GetLink()) {
      cargo_[i] = SoftLink<Entity>(person);
      return;
    }
  }
  cargo_.Add(SoftLink<Entity>(person));
}
void Transport::SetGroup(AIGroup* group) { group_ = group; }
AIGroup* Transport::GetGroup() const { return group_.GetLink(); }
void Transport::SetAssignedUnit(AIBrain* unit) { assignedUnit_ = unit; }
AIBrain* Transport::GetAssignedUnit() const { return assignedUnit_.GetLink(); }

AIBrain* Transport::DriverBrain() const { return SeatBrain(GetDriver()); }

AIBrain* Transport::GunnerBrain() const {
  // A vehicle built without a transport type (the least forms) asks its turret tree.
  const TransportType* type = GetTransportType();
  TurretContext context;
  const bool found = GetPrimaryGunnerTurret(context) && context.turret;
  // The type decides when there is one: a type with a primary gunner whose seat is empty gives
  // null, not the driver. The driver answers only for a vehicle that has no such seat.
  if (type ? !type->HasPrimaryGunner() : !found) return DriverBrain();
  return found && context.gunner ? context.gunner->PersonBrain() : nullptr;
}

bool Transport::IsAbleToFireTurret(const TurretContext& context) const {
  if (!CanOperate()) return false;
  // The vehicle's own seat fires with the vehicle; a turret needs a living gunner.
  if (!context.turret) return true;
  return context.gunner && LivingPerson(context.gunner);
}

bool Transport::IsAbleToFire() const {
  // Only turrets are asked, so a driver who could fire the vehicle's own weapons does not count
  // here.
  return FindTurretIf(turrets_, [this](Turret& t) { return IsAbleToFireTurret(t.Context()); }) != nullptr;
}

bool Transport::FindGunnerTurret(const Entity* gunner, TurretContext& context) const {
  if (!gunner) return false;
  Turret* turret = FindTurretIf(turrets_, [gunner](Turret& t) { return t.GetGunner() && t.GetGunner() == gunner; });
  if (!turret) return false;
  context = turret->Context();
  return true;
}

// A living occupant settles it at once. An empty vehicle can still be in use through its group,
// which must have living units and a centre on the vehicle's true side.
bool Transport::IsInUse() const {
  if (LivingPerson(GetDriver())) return true;
  if (FindTurretIf(turrets_, [this](Turret& t) { return t.GetGunner() && IsAbleToFireTurret(t.Context()); })) {
    return true;
  }
  for (int i = 0; i < cargo_.Size(); i++) {
    if (LivingPerson(cargo_[i].GetLink())) return true;
  }
  const AIGroup* group = GetGroup();
  if (!group || group->CountAliveUnits() == 0) return false;
  const AICenter* center = group->GetCenter();
  if (!center || center->GetSide() != GetTrueSide()) return false;
  const TransportType* type = GetTransportType();
  // A type that needs no driver is in use by its group alone. Otherwise a unit must sit in the
  // driver's seat, or the assigned unit must be near.
  if ((type && !type->hasDriver) || DriverBrain()) return true;
  const AIBrain* unit = GetAssignedUnit();
  if (!unit) return false;
  const Entity* where = unit->GetVehicle();
  // The distance is compared squared, so the limit is 100 and is inclusive: an offset of 60 and 80
  // gives 3600 + 6400 = 10000 and still counts.
  return where && (where->Position() - Position()).SquareSize() <= 10000.0f;
}

// Only the machine where the vehicle is local writes the flag. Elsewhere the wish is sent on and
// the flag here is left as it was, so reading it back right after the call may show the old value.
void Transport::SetAllowCrewInImmobile(bool allow) {
  if (IsLocal()) {
    allowCrewInImmobile_ = allow;
  } else {
    GTransportNetwork().AskForAllowCrewInImmobile(*this, allow);
  }
}

namespace {

AIBrain* BrainOf(const Entity* person) { return SeatBrain(person); }

// A gunner's seat holds a person, whose unit needs no class test.
AIBrain* BrainOf(const Person* person) { return person ? person->GetBrain() : nullptr; }

// Keeps the gunner with the highest `commanding`, strictly above the best so far, so the
// first of equal values wins.
void FindCommander(const std::vector<std::unique_ptr<Turret>>& turrets, float& best, AIBrain*& result) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    AIBrain* brain = BrainOf(t->GetGunner());
    if (brain && t->GetType() && t->GetType()->commanding > best) {
      best = t->GetType()->commanding;
      result = brain;
    }
    // The children share `best` and `result` by reference, so the whole tree is one contest, with
    // a turret judged before those mounted on it. Values 0.5, 0.8, 0.8 in that order leave the
    // second.
    FindCommander(t->Turrets(), best, result);
  }
}

}  // namespace

AIBrain* Transport::FindCommanderBrain() const {
  AIBrain* result = DriverBrain();
  const TransportType* type = GetTransportType();
  if (type && type->driverIsCommander && result) return result;
  // The driver keeps the command unless a gunner's `commanding` is above his 0.
  float best = result ? 0.0f : -3.4028235e38f;
  // Without a driver the bar starts at the lowest float, so a gunner whose `commanding` is 0 or
  // negative can be taken. With one, a gunner at 0 loses to him and a gunner at 0.5 wins.
  FindCommander(turrets_, best, result);
  if (result) return result;
  // Cargo is reached only when neither the driver nor a gunner gave a unit; the lowest seat with
  // one wins.
  for (int i = 0; i < cargo_.Size(); i++) {
    if (AIBrain* brain = BrainOf(cargo_[i].GetLink())) return brain;
  }
  return nullptr;
}

// The stored commander counts only while his person rides in this vehicle. The link is not cleared
// when he has left; the command is worked out afresh from the seats instead.
AIBrain* Transport::EffectiveCommanderBrain() const {
  const auto* set = DynCast<const EntityAI>(effCommander_.GetLink());
  if (AIBrain* brain = set ? set->PersonBrain() : nullptr) {
    // The unit's vehicle is this one when its person rides here (its vehicle link, read without
    // the class test of AIBrain::GetVehicle).
    const Entity* person = brain->GetPerson();
    if (person && person->GetInVehicle() > 0 && person->GetInVehicleLink() == this) return brain;
  }
  return FindCommanderBrain();
}

// ---- Bail-out.

void Transport::ScheduleBailOut(Time now) {
  ScheduleTimer(bailOutTime_, now);
}

bool Transport::CanGetOutHere() const {
  // The cast gives null when the surface is not a Landscape; there is then no ground to test and
  // getting out is allowed.
  const auto* land = dynamic_cast<const Landscape*>(&GLandscapeSurface());
  return !land || IsGroundSafeAround(*land, Position(), 5.0f);
}

namespace {

// The brain of a seat's person that may act on its own: a living person whose unit lives.
AIBrain* LivingUnit(const Entity* person) {
  // Both the body and the unit must be alive. An empty seat gives null, so callers can pass a
  // seat's link untested.
  AIBrain* brain = LivingPerson(person) ? BrainOf(person) : nullptr;
  return brain && brain->IsAlive() ? brain : nullptr;
}

void CollectLivingGunners(const std::vector<std::unique_ptr<Turret>>& turrets, std::vector<Turret*>& out) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (LivingUnit(t->GetGunner())) out.push_back(t.get());
    CollectLivingGunners(t->Turrets(), out);
  }
}

}  // namespace

bool Transport::BailOutIfDue(Time now) {
  // Bad ground leaves the time as it is, so each later call tries again until the crew can get
  // out.
  if (now < bailOutTime_ || !CanGetOutHere()) return false;
  PutOutLivingCrew(false);
  // The greatest time disarms the timer, so one schedule gives one bail-out.
  bailOutTime_ = Time(Time::kMax);
  return true;
}

// Players are thrown out too, and neither the timer nor the ground is consulted.
void Transport::EjectCrew() { PutOutLivingCrew(true); }

// With `players` true everyone living is removed from his seat at once. With it false players
// stay, and the others leave by the unit's own get-out, which can fail.
void Transport::PutOutLivingCrew(bool players) {
  // Who leaves, and how far from his seat's get-out place, is settled before anyone moves.
  struct Leaving {
    Ref<Person> soldier;
    Vector3 offset;
  };
  std::vector<Leaving> leaving;
  int files = 0;
  for (int seat = 0; seat < cargo_.Size(); seat++) {
    auto* soldier = DynCast<Person>(cargo_[seat].GetLink());
    const AIBrain* unit = LivingUnit(soldier);
    if (!unit || (!players && unit->IsAnyPlayer())) continue;
    static constexpr float kSideways[3] = {0.0f, 0.7f, -0.7f};
    // Cargo soldiers are spread in rows of three so that they do not land on one spot. The fifth
    // to leave has files = 4: 4 % 3 = 1 puts him 0.7 aside and 4 / 3 = 1 puts him 0.7 forward.
    // Skipped seats do not advance the count, so they leave no gaps.
    leaving.push_back({soldier, Orientation().Aside() * kSideways[files % 3] +
                                    Orientation().Direction() * (0.7f * static_cast<float>(files / 3))});
    files++;
  }
  if (const AIBrain* driver = LivingUnit(GetDriver()); driver && (players || !driver->IsAnyPlayer())) {
    leaving.push_back({DynCast<Person>(GetDriver()), VZero});
  }
  // Thrown out, the gunners go with the others; bailing out, each ejects on his own.
  std::vector<Turret*> gunners;
  if (players) CollectLivingGunners(turrets_, gunners);
  for (Turret* turret : gunners) leaving.push_back({turret->GetGunner(), VZero});

  for (const Leaving& l : leaving) {
    Person* soldier = l.soldier.GetRef();
    // Tested again for each soldier, since moving an earlier one may have emptied this seat. It
    // also drops a driver who is no Person and was listed as null.
    if (!soldier || !ContainsPerson(soldier)) continue;
    if (players) {
      // Thrown out at once, whoever he is.
      LeaveSeatAtOnce(soldier);
      // The offset is added to the place he was put at, so this must follow LeaveSeatAtOnce. The
      // driver, the gunners and the first cargo soldier have a zero offset and are not moved
      // again.
      if (l.offset.SquareSize() > 0.0f) {
        Matrix4P placement = soldier->Transform();
        placement.SetPosition(placement.Position() + l.offset);
        soldier->SetTransform(placement);
      }
      continue;
    }
    AIBrain* unit = BrainOf(soldier);
    // Read before the get-out, so the group told is the one he belonged to while aboard. It is
    // told only when the get-out succeeds.
    AIGroup* group = unit ? unit->GetGroup() : nullptr;
    if (UnitGetOut(unit, false, l.offset) && group) group->LeaveVehicle(this);
  }
  if (!players) EjectAliveGunners();
}

void Transport::EjectAliveGunners() {
  // Who ejects is settled before anyone moves (a get-out may reach the seats).
  std::vector<Ref<Person>> gunners;
  // The callback collects and answers false, which keeps the walk going over the whole tree.
  FindTurretIf(turrets_, [this, &gunners](Turret& t) {
    Person* gunner = t.GetGunner();
    const AIBrain* unit = LivingUnit(gunner);
    if (unit && UnitMayLeave(*unit)) gunners.emplace_back(gunner);
    return false;
  });
  for (const Ref<Person>& gunner : gunners) {
    AIBrain* unit = BrainOf(gunner.GetRef());
    if (!unit || !ContainsPerson(gunner.GetRef())) continue;
    // Out through his own get-out, where he stands; this vehicle is his no more.
    unit->ProcessGetOut(false);
    // This frees the seats that name him; the next line clears his own side, and only if he still
    // names this vehicle, so an assignment to another one survives.
    RemoveAssignment(unit);
    if (unit->GetVehicleAssigned() == this) unit->UnassignVehicle();
  }
}

// ---- Crew queries.

AIBrain* Transport::CommanderBrain() const {
  // The unit in the commander's turret and no other: unlike FindCommanderBrain it has no fallback,
  // and an empty turret gives null.
  const Turret* turret = CommanderTurret();
  return turret ? BrainOf(turret->GetGunner()) : nullptr;
}

AIBrain* Transport::PrimaryGunnerBrain() const {
  const Turret* turret = PrimaryGunnerTurret();
  return turret ? BrainOf(turret->GetGunner()) : nullptr;
}

AIBrain* Transport::CrewOrderBrain() const { return CrewOrderBrain(EffectiveCommanderBrain()); }

AIBrain* Transport::CrewOrderBrain(AIBrain* brain) const {
  // A unit seated in the cargo does not give the crew's orders.
  bool inCargo = false;
  for (int i = 0; brain && !inCargo && i < cargo_.Size(); i++) inCargo = BrainOf(cargo_[i].GetLink()) == brain;
  if (brain && !inCargo) return brain;
  if (AIBrain* commander = CommanderBrain()) return commander;
  // This last resort may itself name a cargo unit, when no driver or gunner has one.
  return FindCommanderBrain();
}

AIBrain* Transport::TurretBrain(const TurretContext& context) const {
  // Under manual fire the primary gunner's weapons answer to the commander, whoever sits in that
  // turret; other turrets keep their own gunner.
  if (manualFire && context.turretType && context.turretType->primaryGunner) return EffectiveCommanderBrain();
  return BrainOf(context.gunner);
}

// Returns true as soon as `func` does, and the remaining seats are then not visited. Empty seats
// are passed over, so `func` is not called with null.
bool Transport::ForEachCrew(ICrewFunc& func) const {
  if (auto* driver = DynCast<Person>(GetDriver()); driver && func(driver)) return true;
  bool stopped = false;
  // The assignment inside the condition is meant: it stops the turret walk and also records the
  // stop for the test below.
  FindTurretIf(turrets_, [&func, &stopped](Turret& t) { return t.GetGunner() && (stopped = func(t.GetGunner())); });
  if (stopped) return true;
  for (int i = 0; i < cargo_.Size(); i++) {
    if (auto* person = DynCast<Person>(cargo_[i].GetLink()); person && func(person)) return true;
  }
  return false;
}

bool Transport::ContainsPerson(const Entity* person) const {
  if (!person) return false;
  if (GetDriver() == person || FindCargoSeat(person) >= 0) return true;
  return FindTurretIf(turrets_, [person](Turret& t) { return t.GetGunner() == person; }) != nullptr;
}

int Transport::CargoCount() const {
  int count = 0;
  for (int i = 0; i < cargo_.Size(); i++) {
    if (cargo_[i].GetLink()) count++;
  }
  return count;
}

int Transport::FreeCargoCount() const {
  const int seats = transportType_ ? transportType_->transportSoldier : cargo_.Size();
  // AddCargo can seat more people than the type provides: 8 seats with 9 aboard would give -1,
  // which is raised to 0.
  return std::max(seats - CargoCount(), 0);
}

bool Transport::FindTurret(const Entity* person, TurretContext& context) const {
  if (!person) return false;
  if (GetDriver() == person) {
    // The driver's context names no turret, which is how IsAbleToFireTurret recognises the
    // vehicle's own seat.
    context = TurretContext();
    context.gunner = DynCast<Person>(GetDriver());
    // The context holds a pointer to mutable weapons, so a caller can change this vehicle's
    // weapons through a const method.
    context.weapons = const_cast<WeaponsState*>(&GetWeapons());
    return true;
  }
  return FindGunnerTurret(person, context);
}

bool Transport::FindAssignedTurret(const AIBrain* unit, TurretContext& context) const {
  if (!unit) return false;
  // Matches the unit assigned to the turret, who need not be the person sitting in it;
  // FindGunnerTurret looks for the latter.
  Turret* turret = FindTurretIf(turrets_, [unit](Turret& t) { return t.GetAssignedGunner() == unit; });
  if (!turret) return false;
  context = turret->Context();
  return true;
}

bool Transport::GetPrimaryObserverTurret(TurretContext& context) const {
  Turret* turret = CommanderTurret();
  if (!turret) return false;
  context = turret->Context();
  return true;
}

// Adds the type costs of the vehicle and all occupants, dead ones included. Empty seats and
// missing types add 0: a vehicle of 100 with a driver and one gunner of 10 each gives 120.
float Transport::GetCostWithCrew() const {
  const auto typeCost = [](const Entity* person) {
    const auto* type = person ? DynCast<const EntityAIType>(person->GetEntityType()) : nullptr;
    return type ? type->cost : 0.0f;
  };
  float cost = transportType_ ? transportType_->cost : 0.0f;
  cost += typeCost(GetDriver());
  FindTurretIf(turrets_, [&cost, &typeCost](Turret& t) {
    cost += typeCost(t.GetGunner());
    return false;
  });
  for (int i = 0; i < cargo_.Size(); i++) cost += typeCost(cargo_[i].GetLink());
  return cost;
}

Texture* Transport::GetFlagTexture() const {
  Texture* flag = nullptr;
  // Leaves its result in `flag` and answers whether it found one, so the same function serves as
  // the turret search's test. The first carrier in seat order wins.
  const auto carried = [&flag](const Entity* person) {
    const auto* armed = DynCast<const EntityAI>(person);
    flag = armed ? armed->GetFlagTexture() : nullptr;
    return flag != nullptr;
  };
  if (carried(GetDriver())) return flag;
  if (FindTurretIf(turrets_, [&carried](Turret& t) { return carried(t.GetGunner()); })) return flag;
  for (int i = 0; i < cargo_.Size(); i++) {
    if (carried(cargo_[i].GetLink())) return flag;
  }
  return nullptr;
}

bool Transport::SeatHasBrain(const TurretContext& context) const {
  // Under manual fire the unit that gives the crew's orders stands in for the gunner, so an empty
  // turret can still count.
  if (manualFire) return CrewOrderBrain() != nullptr;
  return BrainOf(context.gunner) != nullptr;
}

bool Transport::CanGetIn(const Person* person) const {
  if (CanGetInDriver(person) || FreeCargoSeat(person, -1) >= 0) return true;
  return FindTurretIf(turrets_, [this, person](Turret& t) { return CanGetInTurret(&t, person); }) != nullptr;
}

bool Transport::CanGetInPrimaryGunner(const Person* person) const {
  Turret* turret = PrimaryGunnerTurret();
  return CanGetInTurret(turret, person);
}

namespace {

// One turret's walk over the visual state: the turret, then its children (mounted on its body).
template <class Context, class Func, class Fill>
bool ForEachTurretState(std::vector<std::unique_ptr<Turret>>& turrets, const std::vector<TurretVisualState>* states,
                        Transport& vehicle, const Matrix3& mounting, Func& func, const Fill& fill) {
  for (size_t i = 0; i < turrets.size(); i++) {
    Turret& turret = *turrets[i];
    // States are matched to turrets by index at each level. A turret beyond the end of the list
    // gets null, and so do all turrets mounted on it.
    const TurretVisualState* state = states && i < states->size() ? &(*states)[i] : nullptr;
    Context context;
    // Only the base part is filled from the turret; the members added by the derived context are
    // set by the next lines and by `fill`, before `func` sees them.
    static_cast<TurretContext&>(context) = turret.Context();
    context.turretVisualState = state;
    fill(context, mounting);
    if (func(vehicle, context)) return true;
    // Children turn with their parent: a parent at yRot 0.5 and its child at 0.2 put a turret on
    // that child at 0.7 from the vehicle. Without a state the rotation counts as 0.
    const Matrix3 body = mounting * Matrix3::RotationY(state ? state->yRot : 0.0f);
    if (ForEachTurretState<Context>(turret.Turrets(), state ? &state->turrets : nullptr, vehicle, body, func, fill)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The vehicle's own seat comes first, with the driver as gunner and no turret state. A state of
// another class still visits the turrets, with null states.
bool Transport::ForEachTurretV(const EntityVisualState& state, ITurretFuncV& func) {
  TurretContextV own;
  own.gunner = DynCast<Person>(GetDriver());
  own.weapons = &GetWeapons();
  if (func(*this, own)) return true;
  const auto* vehicleState = DynCast<const TransportVisualState>(&state);
  return ForEachTurretState<TurretContextV>(turrets_, vehicleState ? &vehicleState->turrets : nullptr, *this,
                                            state.Transform().Orientation(), func,
                                            [](TurretContextV&, const Matrix3&) {});
}

bool Transport::ForEachTurretEx(const EntityVisualState& state, ITurretFuncEx& func) {
  const Vector3 position = state.Transform().Position();
  TurretContextEx own;
  own.gunner = DynCast<Person>(GetDriver());
  own.weapons = &GetWeapons();
  own.transform = Matrix4P(state.Transform().Orientation(), position);
  if (func(*this, own)) return true;
  const auto* vehicleState = DynCast<const TransportVisualState>(&state);
  // Each context takes the orientation its turret is mounted on, before the turret's own rotation,
  // together with the vehicle's position; no turret offset is added.
  return ForEachTurretState<TurretContextEx>(
      turrets_, vehicleState ? &vehicleState->turrets : nullptr, *this, state.Transform().Orientation(), func,
      [&position](TurretContextEx& context, const Matrix3& mounting) { context.transform = Matrix4P(mounting, position); });
}
