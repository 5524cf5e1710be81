// Getting in and out of a transport: the seat steps, the steps every entry shares, the free
// cargo seat and the place where a soldier stands at a get-in point.

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"

namespace {

// Moves soldiers between the world and a transport's driver, turret and cargo seats. The CanGetIn
// checks and FreeCargoSeat only answer whether a seat can be had; the GetIn methods do not ask
// them, so callers do that first. A get-in puts out the present occupant, takes the newcomer from
// his old seat, seats him and then runs the shared steps. A get-out runs its shared steps first
// and empties the seat last. The seat's link and the soldier's own link to the vehicle must change
// together.
bool SeatOccupantDead(const Entity* person) {
  const auto* ai = dynamic_cast<const EntityAI*>(person);
  return !ai || ai->GetIsDead() || ai->IsDead();
}

// A turret is tested before those it carries, so when several match, a parent wins over its
// children.
template <class Test>
Turret* FindSeatTurret(const std::vector<std::unique_ptr<Turret>>& turrets, const Test& test) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (test(*t)) return t.get();
    if (Turret* child = FindSeatTurret(t->Turrets(), test)) return child;
  }
  return nullptr;
}

}  // namespace

Entity* Transport::GetCargo(int seat) const {
  return seat >= 0 && seat < cargo_.Size() ? cargo_[seat].GetLink() : nullptr;
}

// The lock list may be shorter than the cargo; a seat without an entry is unlocked.
bool Transport::IsCargoLocked(int seat) const {
  return seat >= 0 && static_cast<size_t>(seat) < cargoLocked_.size() && cargoLocked_[seat];
}

void Transport::SetCargoLocked(int seat, bool locked) {
  if (seat < 0 || seat >= cargo_.Size()) return;
  // The list grows to the present seat count on first need, with the new entries unlocked, so the
  // write below stays in range.
  if (cargoLocked_.size() < static_cast<size_t>(cargo_.Size())) cargoLocked_.resize(cargo_.Size(), false);
  cargoLocked_[seat] = locked;
}

// Null is turned away first, as it would otherwise match the first empty seat.
int Transport::FindCargoSeat(const Entity* person) const {
  if (!person) return -1;
  for (int i = 0; i < cargo_.Size(); i++) {
    if (cargo_[i].GetLink() == person) return i;
  }
  return -1;
}

bool Transport::AcceptsCrew() const { return !GetIsDead() && !IsDead(); }

// A dead driver does not block the seat, and neither does an occupant that is no EntityAI, which
// SeatOccupantDead counts as dead.
bool Transport::CanGetInDriver(const Person* soldier) const {
  if (driverLocked || !AcceptsCrew()) return false;
  if (transportType_ && !transportType_->hasDriver) return false;
  const Entity* driver = GetDriver();
  return !driver || SeatOccupantDead(driver);
}

bool Transport::CanGetInTurret(const Turret* turret, const Person* soldier) const {
  if (!turret || turret->locked || !AcceptsCrew()) return false;
  const Person* gunner = turret->GetGunner();
  return !gunner || SeatOccupantDead(gunner);
}

// The preferred seat wins even when a dead soldier sits in it; after that come empty seats, then
// seats of the dead. With seats dead, locked, empty, preferring 0 gives 0, while preferring none
// gives 2.
int Transport::FreeCargoSeat(const Person* soldier, int preferred) const {
  if (!AcceptsCrew()) return -1;
  auto free = [this](int i) { return !IsCargoLocked(i) && (!cargo_[i].GetLink() || SeatOccupantDead(cargo_[i].GetLink())); };
  if (preferred >= 0 && preferred < cargo_.Size() && free(preferred)) return preferred;
  for (int i = 0; i < cargo_.Size(); i++) {
    if (!IsCargoLocked(i) && !cargo_[i].GetLink()) return i;
  }
  for (int i = 0; i < cargo_.Size(); i++) {
    if (!IsCargoLocked(i) && cargo_[i].GetLink() && SeatOccupantDead(cargo_[i].GetLink())) return i;
  }
  return -1;
}

Matrix4P Transport::GetInPlacement(const GetInPoint& point) const {
  const LODShape* shape = GetShape();
  const bool memory = shape && shape->MemoryLevel();
  const float r = shape ? GetRadius() : 0.0f;
  // The place used without a memory point, in model space: a radius of 4 gives (3, 1, -3).
  Vector3 pos(0.75f * r, 1.0f, -0.75f * r);
  if (memory && point.point >= 0) pos = AnimatePoint(*GetVisualState(), point.point);
  Vector3 toward(0.0f, 0.0f, 0.0f);  // the model's origin
  if (memory && point.dir >= 0) toward = AnimatePoint(*GetVisualState(), point.dir);
  Vector3 dir = toward - pos;
  // A point lying on its target gives no direction to normalize, so the model's forward axis
  // stands in.
  if (dir.SquareSize() < 1e-12f) dir = Vector3(0.0f, 0.0f, 1.0f);
  dir.Normalize();
  const Vector3 worldPos = Transform().TransformPoint(pos);
  Vector3 worldDir = Transform().Rotate(dir);
  // Only the heading is kept, so the soldier stands upright even when the vehicle is tilted. A
  // direction that was vertical vanishes here, which is why the length is tested a second time.
  worldDir[1] = 0.0f;
  if (worldDir.SquareSize() < 1e-12f) worldDir = Vector3(0.0f, 0.0f, 1.0f);
  worldDir.Normalize();
  Matrix4P placement;
  placement.SetDirectionAndUp(-worldDir, Vector3(0.0f, 1.0f, 0.0f));
  placement.SetPosition(worldPos);
  return placement;
}

Matrix4P Transport::FirstGetInPlacement(const GetInPoints& points) const {
  return GetInPlacement(points.empty() ? GetInPoint() : points.front());
}

// Null when no turret type is marked as primary observer; GetInCommander then does nothing, since
// GetInTurret returns on a null turret.
Turret* Transport::CommanderTurret() const {
  return FindSeatTurret(turrets_, [](Turret& t) { return t.GetType() && t.GetType()->primaryObserver; });
}

void Transport::EngineOn() {
  if (engineOn_) return;
  const EntityAIType* type = GetAIType();
  // A type without fuel capacity never starts its engine.
  if (type && type->_fuelCapacity <= 0.0f) return;
  // The flag changes before the event, so a handler sees the new state; a repeated call returns
  // early and raises no second event.
  engineOn_ = true;
  OnEvent(EEEngine, true);
}

void Transport::EngineOff() {
  if (!engineOn_) return;
  engineOn_ = false;
  OnEvent(EEEngine, false);
}

// Only empties the seats. The soldier's own link and containment stay as they are, for the caller
// to set. All three kinds of seat are searched, even after a match.
bool Transport::DropFromSeats(const Entity* person) {
  if (!person) return false;
  bool held = false;
  if (GetDriver() == person) {
    SetDriver(nullptr);
    held = true;
  }
  if (Turret* turret = FindSeatTurret(turrets_, [person](Turret& t) { return t.GetGunner() == person; })) {
    turret->SetGunner(nullptr);
    held = true;
  }
  const int seat = FindCargoSeat(person);
  if (seat >= 0) {
    cargo_[seat] = SoftLink<Entity>();
    held = true;
  }
  return held;
}

namespace {

// A soldier taking a seat leaves the one he holds, in this vehicle or another, so that he
// never sits twice.
void LeavePresentSeat(Person& soldier) {
  if (auto* vehicle = dynamic_cast<Transport*>(soldier.GetInVehicleLink())) vehicle->DropFromSeats(&soldier);
}

// The steps every get-in shares once the soldier holds his seat.
void GetInCommon(Transport& vehicle, Person& soldier, const char* position, bool withEvent) {
  // A soldier who only changes seats is already contained and is not moved in again.
  if (soldier.IsFree()) soldier.MoveIntoContainer(&vehicle);
  soldier.SetInVehicleLink(&vehicle);
  soldier.SetInVehicle(1);
  // The event comes last, when the seat and the soldier's links already agree.
  if (withEvent) vehicle.OnEvent(EEGetIn, RStringCT(position), &soldier);
}

// The steps every get-out shares; the caller empties the seat afterwards.
void GetOutCommon(Transport& vehicle, Person& soldier, const Matrix4P& placement, const char* position,
                  bool withEvent) {
  if (soldier.IsFree() && soldier.GetInVehicle() <= 0) {
    LogMessage("GetOutAny soldier %s already in landscape", soldier.GetDebugName().CStr());
  }
  soldier.SetTransform(placement);
  soldier.SetContainment(0);
  soldier.SetInVehicle(0);
  soldier.SetInVehicleLink(nullptr);
  // He keeps the vehicle's motion when he leaves it while moving.
  soldier.SetSpeed(vehicle.Speed());
  // The seat still holds him at this point, so a handler can find him there.
  if (withEvent) vehicle.OnEvent(EEGetOut, RStringCT(position), &soldier);
}

}  // namespace

void Transport::GetInDriver(Person* soldier, bool withEvent) {
  if (!soldier) return;
  if (GetDriver()) {
    // The old driver goes out, alive or dead, without an event and with the engine left running
    // for his successor.
    GetOutDriver(FirstGetInPlacement(transportType_ ? transportType_->driverGetInPoints : GetInPoints()), true,
                 false);
  }
  // This must come before the seat is filled: DropFromSeats searches this vehicle too and would
  // empty the new seat again.
  LeavePresentSeat(*soldier);
  SetDriver(soldier);
  GetInCommon(*this, *soldier, "driver", withEvent);
  driverHiddenWanted = transportType_ && transportType_->hideProxyInCombat ? 1.0f : 0.0f;
}

// A negative seat means the first one that is empty or holds a dead soldier. Locks are not
// consulted, so a caller bound by them takes his seat from FreeCargoSeat.
void Transport::GetInCargo(Person* soldier, bool withEvent, int seat) {
  if (!soldier) return;
  if (seat < 0) {
    for (int i = 0; i < cargo_.Size() && seat < 0; i++) {
      if (!cargo_[i].GetLink() || SeatOccupantDead(cargo_[i].GetLink())) seat = i;
    }
    if (seat < 0) {
      LogMessage("No free position in cargo");
      return;
    }
  }
  if (seat >= cargo_.Size()) return;
  if (auto* occupant = dynamic_cast<Person*>(cargo_[seat].GetLink())) {
    // Seats grown beyond the type's own have no get-in points of their own, so the size is checked
    // before indexing.
    const bool hasPoints = transportType_ && static_cast<size_t>(seat) < transportType_->cargoGetInPoints.size();
    GetOutCargo(occupant, FirstGetInPlacement(hasPoints ? transportType_->cargoGetInPoints[seat] : GetInPoints()),
                false);
  }
  LeavePresentSeat(*soldier);
  cargo_[seat] = SoftLink<Entity>(soldier);
  GetInCommon(*this, *soldier, "cargo", withEvent);
}

void Transport::GetInTurret(Turret* turret, Person* soldier, bool withEvent) {
  if (!turret || !soldier) return;
  if (turret->GetGunner()) {
    GetOutTurret(turret, FirstGetInPlacement(turret->GetType() ? turret->GetType()->gunnerGetInPoints : GetInPoints()),
                 false);
  }
  LeavePresentSeat(*soldier);
  turret->SetGunner(soldier);
  // The gunner starts turned in only if the vehicle hides its crew in combat and his turret allows
  // it.
  const bool hide = transportType_ && transportType_->hideProxyInCombat && turret->GetType() &&
                    turret->GetType()->canHideGunner;
  turret->crewHiddenWanted = hide ? 1.0f : 0.0f;
  GetInCommon(*this, *soldier, turret == CommanderTurret() ? "commander" : "gunner", withEvent);
}

void Transport::GetInGunner(Person* soldier, bool withEvent) {
  TurretContext context;
  // The query may succeed with the driver's context, which has no turret; then nobody is seated.
  if (GetPrimaryGunnerTurret(context) && context.turret) GetInTurret(context.turret, soldier, withEvent);
}

void Transport::GetInCommander(Person* soldier, bool withEvent) { GetInTurret(CommanderTurret(), soldier, withEvent); }

void Transport::GetOutDriver(const Matrix4P& placement, bool keepEngine, bool withEvent) {
  auto* driver = dynamic_cast<Person*>(GetDriver());
  if (!driver) return;
  GetOutCommon(*this, *driver, placement, "driver", withEvent);
  if (!keepEngine) EngineOff();
  // Clearing the link lets EffectiveCommanderBrain fall back to FindCommanderBrain instead of
  // holding on to a soldier who left.
  if (effCommander_.GetLink() == driver) effCommander_ = SoftLink<Entity>();
  SetDriver(nullptr);
}

void Transport::GetOutCargo(Person* soldier, const Matrix4P& placement, bool withEvent) {
  // Also covers a null soldier, for whom FindCargoSeat returns -1.
  const int seat = FindCargoSeat(soldier);
  if (seat < 0) {
    LogMessage("Unit is not in cargo");
    return;
  }
  GetOutCommon(*this, *soldier, placement, "cargo", withEvent);
  if (effCommander_.GetLink() == soldier) effCommander_ = SoftLink<Entity>();
  cargo_[seat] = SoftLink<Entity>();
}

void Transport::GetOutTurret(Turret* turret, const Matrix4P& placement, bool withEvent) {
  Person* gunner = turret ? turret->GetGunner() : nullptr;
  if (!gunner) return;
  // `gunner` was fetched beforehand because the shared steps need him while the turret still holds
  // him; the seat is emptied last.
  GetOutCommon(*this, *gunner, placement, "gunner", withEvent);
  if (effCommander_.GetLink() == gunner) effCommander_ = SoftLink<Entity>();
  turret->SetGunner(nullptr);
}
