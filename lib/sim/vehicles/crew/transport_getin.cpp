// Getting in and out of a transport: the seat steps, the steps every entry shares, the free
// cargo seat, the place where a soldier stands at a get-in point, who commands after a change,
// moving between seats and the crew on its way in and out.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "terrain/landscape.hpp"

namespace {

bool SeatOccupantDead(const Entity* person) {
  const auto* ai = DynCast<const EntityAI>(person);
  return !ai || ai->GetIsDead() || ai->IsDead();
}

// A gunner who gets in sits turned in where the type hides its crew's proxies and his hatch
// closes.
bool GetInTurnsGunnerIn(const TransportType* type, const Turret& turret) {
  return type && type->hideProxyInCombat && turret.GetType() && turret.GetType()->canHideGunner;
}

}  // namespace

Entity* Transport::GetCargo(int seat) const {
  return seat >= 0 && seat < cargo_.Size() ? cargo_[seat].GetLink() : nullptr;
}

bool Transport::IsCargoLocked(int seat) const {
  return seat >= 0 && static_cast<size_t>(seat) < cargoLocked_.size() && cargoLocked_[seat];
}

void Transport::SetCargoLocked(int seat, bool locked) {
  if (seat < 0 || seat >= cargo_.Size()) return;
  if (cargoLocked_.size() < static_cast<size_t>(cargo_.Size())) cargoLocked_.resize(cargo_.Size(), false);
  cargoLocked_[seat] = locked;
}

int Transport::FindCargoSeat(const Entity* person) const {
  if (!person) return -1;
  for (int i = 0; i < cargo_.Size(); i++) {
    if (cargo_[i].GetLink() == person) return i;
  }
  return -1;
}

bool Transport::AcceptsCrew() const { return !GetIsDead() && !IsDead(); }

RStringCT Transport::DriverSeatMove(bool turnedIn) const {
  if (!transportType_) return RStringCT();
  return turnedIn ? transportType_->driverInAction : transportType_->driverAction;
}

bool Transport::CanGetInDriver(const Person* soldier) const {
  if (driverLocked || !AcceptsCrew()) return false;
  if (transportType_ && !transportType_->hasDriver) return false;
  // He sits turned in where the type hides its crew's proxies, as the get-in leaves him.
  if (soldier && !soldier->CanPlayMove(DriverSeatMove(transportType_ && transportType_->hideProxyInCombat))) {
    return false;
  }
  const Entity* driver = GetDriver();
  return !driver || SeatOccupantDead(driver);
}

bool Transport::CanGetInTurret(const Turret* turret, const Person* soldier) const {
  if (!turret || !AcceptsCrew()) return false;
  const Person* gunner = turret->GetGunner();
  if (gunner && !SeatOccupantDead(gunner)) return false;
  // The seat is free (a dead gunner's body makes way): the turret rule decides, for the hatch
  // the get-in leaves him at.
  TurretContext seat = const_cast<Turret*>(turret)->Context();
  seat.gunner = nullptr;
  return TurretRuleAllows(seat, soldier ? soldier->PersonBrain() : nullptr, soldier, kFromOutside,
                          GetInTurnsGunnerIn(transportType_, *turret));
}

int Transport::FreeCargoSeat(const Person* soldier, int preferred) const {
  if (!AcceptsCrew()) return -1;
  const auto playable = [this, soldier](int i) {
    return !soldier || !transportType_ || soldier->CanPlayMove(transportType_->CargoAction(i));
  };
  const auto free = [this, &playable](int i) {
    return !IsCargoLocked(i) && (!cargo_[i].GetLink() || SeatOccupantDead(cargo_[i].GetLink())) && playable(i);
  };
  if (preferred >= 0 && preferred < cargo_.Size() && free(preferred)) return preferred;
  // The seat assigned to the soldier's unit; the first such seat decides.
  if (const AIBrain* unit = soldier ? soldier->PersonBrain() : nullptr) {
    for (int i = 0; i < cargo_.Size(); i++) {
      if (GetCargoAssigned(i) != unit) continue;
      if (free(i)) return i;
      break;
    }
  }
  for (int i = 0; i < cargo_.Size(); i++) {
    if (!IsCargoLocked(i) && !cargo_[i].GetLink() && playable(i)) return i;
  }
  for (int i = 0; i < cargo_.Size(); i++) {
    if (!IsCargoLocked(i) && cargo_[i].GetLink() && SeatOccupantDead(cargo_[i].GetLink()) && playable(i)) return i;
  }
  return -1;
}

Matrix4P Transport::GetInPlacement(const GetInPoint& point) const {
  const LODShape* shape = GetShape();
  const bool memory = shape && shape->MemoryLevel();
  const float r = shape ? GetRadius() : 0.0f;
  Vector3 pos(0.75f * r, 1.0f, -0.75f * r);
  if (memory && point.point >= 0) pos = AnimatePoint(*GetVisualState(), point.point);
  Vector3 toward(0.0f, 0.0f, 0.0f);  // the model's origin
  if (memory && point.dir >= 0) toward = AnimatePoint(*GetVisualState(), point.dir);
  Vector3 dir = toward - pos;
  if (dir.SquareSize() < 1e-12f) dir = Vector3(0.0f, 0.0f, 1.0f);
  dir.Normalize();
  const Vector3 worldPos = Transform().TransformPoint(pos);
  Vector3 worldDir = Transform().Rotate(dir);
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

Matrix4P Transport::CargoGetOutPlacement(int seat) const {
  // Seats past the type's lists use its last one.
  const std::vector<GetInPoints>* lists = transportType_ ? &transportType_->cargoGetInPoints : nullptr;
  if (!lists || lists->empty() || seat < 0) return FirstGetInPlacement(GetInPoints());
  return FirstGetInPlacement((*lists)[std::min<size_t>(static_cast<size_t>(seat), lists->size() - 1)]);
}

Turret* Transport::CommanderTurret() const {
  return FindTurretIf(turrets_, [](Turret& t) { return t.GetType() && t.GetType()->primaryObserver; });
}

void Transport::EngineOn() {
  if (engineOn_) return;
  const EntityAIType* type = GetAIType();
  if (type && type->_fuelCapacity <= 0.0f) return;
  // An empty tank starts nothing (else a car without fuel would light its brake lights).
  const auto* state = DynCast<TransportVisualState>(GetVisualState());
  if (state && !(state->fuel > 0.0f)) return;
  engineOn_ = true;
  OnEvent(EEEngine, true);
}

float Transport::GetFuel() const {
  const auto* state = DynCast<const TransportVisualState>(GetVisualState());
  return state ? state->fuel : 0.0f;
}

void Transport::Refuel(float amount) {
  auto* state = DynCast<TransportVisualState>(GetVisualState());
  if (!state) return;
  const float old = state->fuel;
  const float fuel = old + amount;
  if ((fuel > 0.0f) != (old > 0.0f)) OnEvent(EEFuel, fuel > 0.0f);
  state->fuel = std::clamp(fuel, 0.0f, std::max(0.0f, GetFuelCapacity()));
}

void Transport::EngineOff() {
  if (!engineOn_) return;
  engineOn_ = false;
  OnEvent(EEEngine, false);
}

void Transport::CleanUp() {
  effCommander_ = SoftLink<Entity>();
  SetDriver(nullptr);
  FindTurretIf(turrets_, [](Turret& t) {
    t.SetGunner(nullptr);
    return false;
  });
  for (int i = 0; i < cargo_.Size(); i++) cargo_[i] = SoftLink<Entity>();
  EntityAIFull::CleanUp();
}

bool Transport::DropFromSeats(const Entity* person) {
  if (!person) return false;
  bool held = false;
  if (GetDriver() == person) {
    SetDriver(nullptr);
    held = true;
  }
  if (Turret* turret = FindTurretIf(turrets_, [person](Turret& t) { return t.GetGunner() == person; })) {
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
  if (auto* vehicle = DynCast<Transport>(soldier.GetInVehicleLink())) vehicle->DropFromSeats(&soldier);
}

AIBrain* UnitOf(const Entity* person) {
  const auto* ai = DynCast<const EntityAI>(person);
  return ai ? ai->PersonBrain() : nullptr;
}

bool LeadsGroup(const AIBrain* unit) {
  const AIGroup* group = unit ? unit->GetGroup() : nullptr;
  return group && group->GetLeader() == unit;
}

// The command weight of a crew member's seat: the driver 0, a gunner his turret's
// `commanding`, cargo the lowest.
constexpr float kCargoCommanding = -3.4028235e38f;

// How long a soldier who got out stays in his get-out state.
constexpr float kGetOutStateSeconds = 2.5f;

// The steps every get-out shares, with the seat's get-out move; the caller empties the seat
// afterwards.
void GetOutCommon(Transport& vehicle, Person& soldier, const Matrix4P& placement, const char* position,
                  const RStringCT& getOutAction, bool withEvent) {
  if (soldier.IsFree() && soldier.GetInVehicle() <= 0) {
    LogMessage("GetOutAny soldier %s already in landscape", soldier.GetDebugName().CStr());
  }
  // A soldier caught in the middle of a move-out has that state cleared; either way he stands at
  // the placement, out of the seat.
  if (soldier.IsMoveOutInProgress()) {
    LogMessage("%s: Getting out while IsMoveOutInProgress", soldier.GetDebugName().CStr());
    soldier.moveOutState = 0;
  }
  soldier.SetTransform(placement);
  soldier.SetContainment(0);
  soldier.SetInVehicle(0);
  soldier.SetInVehicleLink(nullptr);
  // Back in the landscape he is stepped by the world again: he leaves the entities kept outside
  // it (the seated crew) and rejoins its vehicles, or he would hang where he was put out.
  // (The list may hold the only reference to him.)
  const Ref<Person> keep(&soldier);
  if (!soldier.GetList() && GDamageServices().TakeOutOfWorldLists(&soldier)) GDamageServices().AddVehicle(&soldier);
  // An AI commander leaving takes the vehicle's light with him; another machine's vehicle keeps
  // the light its owner sets, so the owner is asked too.
  const AIBrain* unit = soldier.PersonBrain();
  if (unit && unit == vehicle.EffectiveCommanderBrain() && !unit->IsAnyPlayer() && vehicle.GetPilotLight()) {
    vehicle.SetPilotLight(false);
    if (!vehicle.IsLocal()) {
      if (INetworkManager* network = GetNetworkManager()) network->AskForPilotLight(&vehicle, false);
    }
  }
  soldier.SetGetOutState(kGetOutStateSeconds);
  soldier.SetSpeed(vehicle.Speed());
  // Standing beside the vehicle again he plays the seat's way out (a step down from a door, a
  // climb down from a hatch); a seat without one, or a body thrown out, is left as it is.
  if (!getOutAction.IsEmpty() && !soldier.GetIsDead() && !soldier.IsDead()) soldier.SwitchActionByName(getOutAction);
  if (withEvent) vehicle.StartGetInOutSound(false);
  if (withEvent) vehicle.OnEvent(EEGetOut, RStringCT(position), &soldier);
}

}  // namespace

void Transport::ScheduleTimer(Time& timer, Time now) {
  if (now + 15.0f < timer) timer = now + GRandGen.Gauss(1.5f, 3.0f, 7.0f);
}

void Transport::GetInCommonSteps(Person& soldier, const char* position, bool withEvent, SeatKind kind,
                                 const Turret* turret) {
  const AIBrain* before = EffectiveCommanderBrain();
  soldier.ReleasePositionLock();
  if (soldier.IsFree()) soldier.MoveIntoContainer(this);
  soldier.SetPilotLight(false);
  soldier.SetInVehicleLink(this);
  soldier.SetInVehicle(1);
  if (withEvent) StartGetInOutSound(true);
  if (withEvent) OnEvent(EEGetIn, RStringCT(position), &soldier);
  UpdateEffectiveCommander(soldier, kind, turret);
  // A newcomer who commands the vehicle starts without the orders it was following.
  if (const AIBrain* unit = soldier.PersonBrain(); unit && unit == EffectiveCommanderBrain()) commandState = 0;
  ClearFireOrdersIfPlayerTookCommand(before);
}

void Transport::UpdateEffectiveCommander(Person& newcomer, SeatKind kind, const Turret* turret) {
  // Only vehicles where some turret commands choose; otherwise the driver does.
  if (!FindTurretIf(turrets_, [](Turret& t) { return t.GetType() && t.GetType()->commanding > 0.0f; })) return;
  AIBrain* unit = newcomer.PersonBrain();
  AIBrain* current = UnitOf(effCommander_.GetLink());
  if (current && current->IsAnyPlayer() && LeadsGroup(current) &&
      (kind == SeatKind::kCargo || FindCargoSeat(current->GetPerson()) < 0)) {
    return;
  }
  if (unit && unit->IsAnyPlayer() && (!current || unit->GetRank() > current->GetRank())) {
    effCommander_ = &newcomer;
    return;
  }
  float threshold = 0.0f;
  if (kind == SeatKind::kCargo) {
    if (GetDriver()) return;
    threshold = kCargoCommanding;
  } else if (kind == SeatKind::kTurret) {
    threshold = turret && turret->GetType() ? turret->GetType()->commanding : 0.0f;
    if (GetDriver() && threshold <= 0.0f) return;
  }
  // A crew member in a seat that commands more is the better commander.
  const auto better = [&newcomer, threshold](const Entity* person, float commanding) {
    return person && person != &newcomer && UnitOf(person) && commanding > threshold;
  };
  if (better(GetDriver(), 0.0f)) return;
  if (FindTurretIf(turrets_, [&better](Turret& t) { return better(t.GetGunner(), t.GetType() ? t.GetType()->commanding : 0.0f); })) {
    return;
  }
  effCommander_ = &newcomer;
}

void Transport::ClearFireOrdersIfPlayerTookCommand(const AIBrain* before) {
  const AIBrain* now = EffectiveCommanderBrain();
  if (!now || now == before || !now->IsAnyPlayer()) return;
  FindTurretIf(turrets_, [](Turret& t) {
    t.standingFireOrder = false;
    return false;
  });
}

RStringCT Transport::SeatMoveAt(const CrewPosition& position) {
  if (!transportType_) return RStringCT();
  if (position.driver) {
    const auto* state = DynCast<const TransportVisualState>(GetVisualState());
    return DriverSeatMove(state && state->driverHidden > 0.1f);
  }
  if (Turret* turret = position.turret) {
    const TurretType* type = turret->GetType();
    if (!type) return RStringCT();
    TurretContextV seat;
    const bool found = FindTurretContextVisual(CurrentState(), turret, seat);
    const float hidden = found && seat.turretVisualState ? seat.turretVisualState->crewHidden : turret->crewHiddenWanted;
    return hidden > 0.1f ? type->gunnerInAction : type->gunnerAction;
  }
  return position.cargo >= 0 ? transportType_->CargoAction(position.cargo) : RStringCT();
}

void Transport::PlaySeatMove(Person& soldier) {
  if (soldier.GetIsDead() || soldier.IsDead() || !transportType_) return;
  // The driver's move, asked for at every step of his hatch, is read in place (SeatMoveAt's
  // choice); a move to play is handed over as a copy, as that gives it.
  if (GetDriver() == &soldier) {
    const auto* state = DynCast<const TransportVisualState>(GetVisualState());
    const RStringCT& move =
        state && state->driverHidden > 0.1f ? transportType_->driverInAction : transportType_->driverAction;
    if (!move.IsEmpty()) soldier.SwitchActionByName(RStringCT(move));
    return;
  }
  CrewPosition position;
  if (Turret* turret = FindTurretIf(turrets_, [&soldier](Turret& t) { return t.GetGunner() == &soldier; })) {
    position.turret = turret;
  } else {
    position.cargo = FindCargoSeat(&soldier);
  }
  const RStringCT move = SeatMoveAt(position);
  if (!move.IsEmpty()) soldier.SwitchActionByName(move);
}

void Transport::GetInDriver(Person* soldier, bool withEvent) {
  if (!soldier) return;
  if (GetDriver()) {
    GetOutDriver(FirstGetInPlacement(transportType_ ? transportType_->driverGetInPoints : GetInPoints()), true,
                 false);
  }
  LeavePresentSeat(*soldier);
  SetDriver(soldier);
  // The player taking the wheel sees from the vehicle.
  ArmedViewServices& view = GArmedViewServices();
  if (view.PlayerPerson() == soldier) view.CameraGetsIn(this);
  GetInCommonSteps(*soldier, "driver", withEvent, SeatKind::kDriver, nullptr);
  driverHiddenWanted = transportType_ && transportType_->hideProxyInCombat ? 1.0f : 0.0f;
  if (auto* state = DynCast<TransportVisualState>(GetVisualState())) state->driverHidden = driverHiddenWanted;
  PlaySeatMove(*soldier);
  commandState = 0;
}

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
  if (auto* occupant = DynCast<Person>(cargo_[seat].GetLink())) GetOutCargo(occupant, CargoGetOutPlacement(seat), false);
  LeavePresentSeat(*soldier);
  cargo_[seat] = SoftLink<Entity>(soldier);
  GetInCommonSteps(*soldier, "cargo", withEvent, SeatKind::kCargo, nullptr);
  PlaySeatMove(*soldier);
}

void Transport::GetInTurret(Turret* turret, Person* soldier, bool withEvent) {
  if (!turret || !soldier) return;
  if (turret->GetGunner()) {
    GetOutTurret(turret, FirstGetInPlacement(turret->GetType() ? turret->GetType()->gunnerGetInPoints : GetInPoints()),
                 false);
  }
  LeavePresentSeat(*soldier);
  turret->SetGunner(soldier);
  turret->crewHiddenWanted = GetInTurnsGunnerIn(transportType_, *turret) ? 1.0f : 0.0f;
  GetInCommonSteps(*soldier, turret == CommanderTurret() ? "commander" : "gunner", withEvent, SeatKind::kTurret,
                   turret);
  PlaySeatMove(*soldier);
}

void Transport::GetInGunner(Person* soldier, bool withEvent) {
  TurretContext context;
  if (GetPrimaryGunnerTurret(context) && context.turret) GetInTurret(context.turret, soldier, withEvent);
}

void Transport::GetInCommander(Person* soldier, bool withEvent) { GetInTurret(CommanderTurret(), soldier, withEvent); }

void Transport::GetOutDriver(const Matrix4P& placement, bool keepEngine, bool withEvent) {
  auto* driver = DynCast<Person>(GetDriver());
  if (!driver) return;
  const AIBrain* before = EffectiveCommanderBrain();
  const bool commanded = UnitOf(driver) && UnitOf(driver) == before;
  GetOutCommon(*this, *driver, placement, "driver", transportType_ ? transportType_->getOutAction : RStringCT(),
               withEvent);
  if (!keepEngine) EngineOff();
  if (commanded) manualFire = false;
  if (effCommander_.GetLink() == driver) effCommander_ = SoftLink<Entity>();
  SetDriver(nullptr);
  ClearFireOrdersIfPlayerTookCommand(before);
}

void Transport::GetOutCargo(Person* soldier, const Matrix4P& placement, bool withEvent) {
  const int seat = FindCargoSeat(soldier);
  if (seat < 0) {
    LogMessage("Unit is not in cargo");
    return;
  }
  const AIBrain* before = EffectiveCommanderBrain();
  GetOutCommon(*this, *soldier, placement, "cargo", transportType_ ? transportType_->CargoGetOutAction(seat) : RStringCT(),
               withEvent);
  if (effCommander_.GetLink() == soldier) effCommander_ = SoftLink<Entity>();
  cargo_[seat] = SoftLink<Entity>();
  ClearFireOrdersIfPlayerTookCommand(before);
}

void Transport::GetOutTurret(Turret* turret, const Matrix4P& placement, bool withEvent) {
  Person* gunner = turret ? turret->GetGunner() : nullptr;
  if (!gunner) return;
  const AIBrain* before = EffectiveCommanderBrain();
  const bool commanded = UnitOf(gunner) && UnitOf(gunner) == before;
  GetOutCommon(*this, *gunner, placement, "gunner", turret->GetType() ? turret->GetType()->gunnerGetOutAction : RStringCT(),
               withEvent);
  if (commanded) manualFire = false;
  if (effCommander_.GetLink() == gunner) effCommander_ = SoftLink<Entity>();
  turret->SetGunner(nullptr);
  ClearFireOrdersIfPlayerTookCommand(before);
}

// ---- Moving between seats.

bool Transport::noMissionFlag = false;

const char* Transport::PositionName(const Entity* person) const {
  if (!person) return nullptr;
  if (GetDriver() == person) return "driver";
  TurretContext context;
  if (FindGunnerTurret(person, context)) return context.turret == CommanderTurret() ? "commander" : "gunner";
  return FindCargoSeat(person) >= 0 ? "cargo" : nullptr;
}

int Transport::SeatCompartments(const Entity* person) const {
  if (!person || !transportType_) return 0;
  if (GetDriver() == person) return transportType_->driverCompartments;
  TurretContext context;
  if (FindGunnerTurret(person, context)) return context.turretType ? context.turretType->gunnerCompartments : 0;
  const int seat = FindCargoSeat(person);
  const AutoArray<int>& list = transportType_->cargoCompartments;
  if (seat < 0 || list.Size() == 0) return 0;
  return list[seat < list.Size() ? seat : list.Size() - 1];
}

bool Transport::CanMoveToDriver(const AIBrain* unit, int compartments) const {
  if ((transportType_ && !transportType_->hasDriver) || driverLocked) return false;
  const AIBrain* driverUnit = DriverBrain();
  if (unit && unit == driverUnit) return false;
  if (driverUnit && driverUnit->IsAnyPlayer()) return false;
  const int driverCompartments = transportType_ ? transportType_->driverCompartments : 0;
  if ((compartments & driverCompartments) == 0) return false;
  const auto* soldier = unit ? DynCast<const Person>(unit->GetPerson()) : nullptr;
  if (!soldier) return true;
  const auto* state = DynCast<const TransportVisualState>(GetVisualState());
  return soldier->CanPlayMove(DriverSeatMove(state && state->driverHidden > 0.1f));
}

void Transport::ChangePosition(const PositionChange& action, Person* soldier, bool forced) {
  if (!soldier) return;
  AIBrain* unit = soldier->PersonBrain();
  if (!forced) {
    const AIBrain* commander = EffectiveCommanderBrain();
    if (commander && commander != unit) {
      if (noMissionFlag || !unit || !unit->IsAnyPlayer() || commander->IsAnyPlayer()) return;
    }
  }
  // The present seat.
  Turret* fromTurret = nullptr;
  int fromCargo = -1;
  const bool fromDriver = GetDriver() == soldier;
  if (!fromDriver) {
    TurretContext context;
    if (FindGunnerTurret(soldier, context)) fromTurret = context.turret;
    else fromCargo = FindCargoSeat(soldier);
    if (!fromTurret && fromCargo < 0) return;
  }
  // The target seat.
  Turret* toTurret = nullptr;
  int toCargo = -1;
  bool toDriver = false;
  switch (action.to) {
    case MoveTo::kDriver:
    case MoveTo::kPilot: toDriver = true; break;
    case MoveTo::kGunner: toTurret = PrimaryGunnerTurret(); break;
    case MoveTo::kCommander: toTurret = CommanderTurret(); break;
    case MoveTo::kCargo: toCargo = action.cargoSeat; break;
    case MoveTo::kTurret: toTurret = action.turret; break;
  }
  if (!toDriver && !toTurret && (toCargo < 0 || toCargo >= cargo_.Size())) return;
  if (toDriver == fromDriver && toTurret == fromTurret && toCargo == fromCargo) return;
  auto* occupant = DynCast<Person>(toDriver ? GetDriver() : toTurret ? toTurret->GetGunner() : cargo_[toCargo].GetLink());
  if (const AIBrain* other = UnitOf(occupant); other && other->IsAnyPlayer()) return;
  if ((fromDriver || fromTurret) && unit && unit == EffectiveCommanderBrain()) manualFire = false;
  if (fromDriver) commandState = 0;
  // Swap: the occupant takes the soldier's seat.
  CrewPosition from, to;
  from.driver = fromDriver;
  from.turret = fromTurret;
  from.cargo = fromCargo;
  from.move = SeatMoveAt(from);
  from.unit = unit;
  to.driver = toDriver;
  to.turret = toTurret;
  to.cargo = toCargo;
  to.move = SeatMoveAt(to);
  to.unit = UnitOf(occupant);
  SwapCrewPositions(from, to);
  // The player sees from his new seat (a gunner's view does not carry over to another seat).
  ArmedViewServices& view = GArmedViewServices();
  if (view.PlayerPerson() == soldier) view.CameraGetsIn(this);
}

Person* Transport::PersonAt(const CrewPosition& position) const {
  if (position.driver) return DynCast<Person>(GetDriver());
  if (position.turret) return position.turret->GetGunner();
  if (position.cargo >= 0 && position.cargo < cargo_.Size()) return DynCast<Person>(cargo_[position.cargo].GetLink());
  return nullptr;
}

void Transport::SwapCrewPositions(const CrewPosition& a, const CrewPosition& b) {
  const bool aValid = a.driver || a.turret || (a.cargo >= 0 && a.cargo < cargo_.Size());
  const bool bValid = b.driver || b.turret || (b.cargo >= 0 && b.cargo < cargo_.Size());
  if (!aValid || !bValid) return;
  Person* fromA = PersonAt(a);
  Person* fromB = PersonAt(b);
  const auto seat = [this](const CrewPosition& position, Person* person) {
    if (position.driver) SetDriver(person);
    else if (position.turret) position.turret->SetGunner(person);
    else cargo_[position.cargo] = SoftLink<Entity>(person);
  };
  seat(b, fromA);
  seat(a, fromB);
  // Each plays the move of his new position (not a dead one).
  const auto play = [](Person* person, const RStringCT& move) {
    if (person && !person->GetIsDead() && !person->IsDead() && !move.IsEmpty()) person->SwitchActionByName(move);
  };
  play(fromA, b.move);
  play(fromB, a.move);
  // Each unit is assigned to the position he moved to and takes its planning state: cargo, or
  // WAIT when he leaves the cargo.
  const auto reposition = [this](AIBrain* brain, const CrewPosition& position) {
    if (!brain) return;
    RemoveAssignment(brain);
    if (position.driver) SetDriverAssigned(brain);
    else if (position.turret) position.turret->SetAssignedGunner(brain);
    else SetCargoAssigned(position.cargo, brain);
    const bool inCargo = !position.driver && !position.turret;
    if (inCargo) brain->SetPlanningState(AIBrain::kPlanCargo);
    else if (brain->GetPlanningState() == AIBrain::kPlanCargo) brain->SetPlanningState(AIBrain::kPlanWait);
  };
  reposition(a.unit, b);
  reposition(b.unit, a);
}

// ---- Crew on its way in and out.

namespace {

bool ListHolds(const AutoArray<LLink<AIBrain>>& list, const AIBrain* unit) {
  for (int i = 0; i < list.Size(); i++) {
    if (list[i].GetLink() == unit) return true;
  }
  return false;
}

void ListRemove(AutoArray<LLink<AIBrain>>& list, const AIBrain* unit) {
  for (int i = list.Size() - 1; i >= 0; i--) {
    if (list[i].GetLink() == unit) list.Delete(i);
  }
}

// Seconds per metre a soldier needs to walk to the vehicle: his type's movement cost for the
// ground under him (1 without a type, or where the ground is impassable to him).
float GetInWalkCost(const Entity& person) {
  const auto* type = DynCast<const EntityAIType>(person.GetEntityType());
  if (!type) return 1.0f;
  int geography = 0;
  if (const Landscape* land = TheLandscape) {
    const float s = land->GetInvObjectGrid();
    const Vector3& p = person.Position();
    geography = land->GetGeography(static_cast<int>(std::floor(p.x * s)), static_cast<int>(std::floor(p.z * s)));
  }
  const float cost = type->GetBaseCost(geography, false, true);
  return cost > 0.0f && cost < 1e20f ? cost : 1.0f;
}

}  // namespace

bool Transport::IsGettingIn(const AIBrain* unit) const { return unit && ListHolds(getinUnits_, unit); }
bool Transport::IsGettingOut(const AIBrain* unit) const { return unit && ListHolds(getoutUnits_, unit); }

void Transport::UnitStartsGetIn(AIBrain* unit, Time now) {
  if (!unit) return;
  const Entity* person = unit->GetPerson();
  if (person && person->GetInVehicle() > 0 && person->GetInVehicleLink() == this) return;
  if (AIBrain* driver = DriverBrain()) {
    if (driver->GetPlanningState() == AIBrain::kPlanStopped) {
      const float d = person ? (person->Position() - Position()).Size() : 0.0f;
      const Time deadline = now + (30.0f + 2.0f * d * (person ? GetInWalkCost(*person) : 1.0f));
      if (deadline > getinTime) getinTime = deadline;
    } else {
      getinTime = Time(Time::kMax);
      if (driver->GetPlanningState() != AIBrain::kPlanStopping) driver->SetPlanningState(AIBrain::kPlanStopping);
    }
  }
  if (!ListHolds(getinUnits_, unit)) getinUnits_.Add(LLink<AIBrain>(unit));
}

void Transport::UnitFinishedGetIn(AIBrain* unit, Time now) {
  if (!unit) return;
  ListRemove(getinUnits_, unit);
  if (!unit->IsAnyPlayer() || getinTime <= now + 60.0f) return;
  for (int i = 0; i < getinUnits_.Size(); i++) {
    if (const AIBrain* other = getinUnits_[i].GetLink(); other && other->IsAnyPlayer()) return;
  }
  getinTime = now + 60.0f;
}

void Transport::RecomputeGetInWait(Time now) {
  // Each unit still coming is given the time of UnitStartsGetIn from where he stands now, under
  // the same rule: only a driver stopped for the crew waits, and the wait is never cut short.
  const AIBrain* driver = DriverBrain();
  if (!driver || driver->GetPlanningState() != AIBrain::kPlanStopped) return;
  Time deadline(0);
  for (int i = 0; i < getinUnits_.Size(); i++) {
    const AIBrain* unit = getinUnits_[i].GetLink();
    const Entity* person = unit ? unit->GetPerson() : nullptr;
    if (!person) continue;
    const float d = (person->Position() - Position()).Size();
    const Time due = now + (30.0f + 2.0f * d * GetInWalkCost(*person));
    if (due > deadline) deadline = due;
  }
  if (deadline > getinTime) getinTime = deadline;
}

void Transport::UnitStartsGetOut(AIBrain* unit) {
  if (!unit) return;
  if (!ListHolds(getoutUnits_, unit)) getoutUnits_.Add(LLink<AIBrain>(unit));
  if (AIBrain* driver = DriverBrain()) {
    const int state = driver->GetPlanningState();
    if (state != AIBrain::kPlanStopping && state != AIBrain::kPlanStopped) driver->SetPlanningState(AIBrain::kPlanStopping);
  }
}

void Transport::AddGetOutUnit(AIBrain* unit) {
  if (unit && !ListHolds(getoutUnits_, unit)) getoutUnits_.Add(LLink<AIBrain>(unit));
}

bool Transport::ProcessGetOutQueue(Time now) {
  CompactCrewMovement();
  // The last one to leave goes at the vehicle's AI step: the driver drives on at the next call.
  if (getoutUnits_.Size() == 0) {
    if (getoutQueueLetOut_) ReleaseDriverWhenNobodyMoves();
    getoutQueueLetOut_ = false;
    return false;
  }
  return LetOutFromQueue(now);
}

[[gnu::noinline]] bool Transport::LetOutFromQueue(Time now) {
  if (now < getoutTime || Speed().SquareSize() >= 0.25f) return false;
  // A listed unit no longer inside leaves the list.
  for (int i = getoutUnits_.Size() - 1; i >= 0; i--) {
    const AIBrain* unit = getoutUnits_[i].GetLink();
    if (!unit || !ContainsPerson(unit->GetPerson())) getoutUnits_.Delete(i);
  }
  AIBrain* leaving = nullptr;
  for (int i = 0; i < getoutUnits_.Size() && !leaving; i++) {
    AIBrain* unit = getoutUnits_[i].GetLink();
    if (FindCargoSeat(unit->GetPerson()) >= 0) leaving = unit;
  }
  if (!leaving && getoutUnits_.Size() > 0) leaving = getoutUnits_[0].GetLink();
  bool left = false;
  // The chosen unit starts his get-out activity, which lets him out at the vehicle's next AI step
  // (and takes him off the list then); the next one may follow 2 s later.
  if (leaving && LetsOut(DynCast<Person>(leaving->GetPerson()), false)) {
    StartGetOut(DynCast<Person>(leaving->GetPerson()), false);
    getoutTime = now + 2.0f;
    getoutQueueLetOut_ = true;
    left = true;
  }
  ReleaseDriverWhenNobodyMoves();
  return left;
}

void Transport::ReleaseDriverWhenNobodyMoves() {
  if (getoutUnits_.Size() != 0 || getinUnits_.Size() != 0) return;
  if (AIBrain* driver = DriverBrain()) {
    const int state = driver->GetPlanningState();
    if (state == AIBrain::kPlanStopping || state == AIBrain::kPlanStopped) driver->SetPlanningState(AIBrain::kPlanWait);
  }
}

void Transport::UnitFinishedGetOut(AIBrain* unit) {
  if (unit) ListRemove(getoutUnits_, unit);
}

void Transport::ReleaseWaitingUnits() {
  getinTime = Time(0);
  const EntityServices& services = GEntityServices();
  // The vehicle of the leader of the player's own group keeps the units that would board it.
  const auto* player = DynCast<const Person>(services.RealPlayerPerson());
  const AIBrain* playerUnit = player ? player->GetBrain() : nullptr;
  const AIGroup* playerGroup = playerUnit ? playerUnit->GetGroup() : nullptr;
  const AIBrain* playerLeader = playerGroup ? playerGroup->GetLeader() : nullptr;
  const bool playerLeaderRidesHere = playerLeader && playerLeader->GetVehicle() == this;
  if (services.GameMode() != 0 && !playerLeaderRidesHere) {
    for (int i = 0; i < getinUnits_.Size(); i++) {
      AIBrain* unit = getinUnits_[i].GetLink();
      if (!unit || unit->IsAnyPlayer() || !unit->IsLocal()) continue;
      // Every group is this machine's own until groups are replicated.
      const AIGroup* group = unit->GetGroup();
      if (!group) continue;
      if (const AIBrain* leader = group->GetLeader(); leader && leader->IsAnyPlayer()) continue;
      unit->UnassignVehicle();
      unit->OrderGetIn(false);
      unit->AllowGetIn(false);
    }
  }
  getinUnits_.Clear();
}

bool Transport::ReleaseWaitingUnitsWhenDue(Time now) {
  bool waiting = false;
  for (int i = 0; i < getinUnits_.Size() && !waiting; i++) waiting = getinUnits_[i].GetLink() != nullptr;
  if (waiting && now <= getinTime) return false;
  ReleaseWaitingUnits();
  return true;
}

namespace {

// Drops the units that are gone from a list of those getting in or out, the others kept in order.
[[gnu::noinline]] void CompactUnitList(AutoArray<LLink<AIBrain>>& list) {
  int kept = 0;
  for (int i = 0; i < list.Size(); i++) {
    if (list[i].GetLink()) list[kept++] = list[i];
  }
  if (kept != list.Size()) list.Resize(kept);
}

}  // namespace

void Transport::CompactCrewMovement() {
  // Most steps both lists are empty.
  if (getinUnits_.Size() != 0) CompactUnitList(getinUnits_);
  if (getoutUnits_.Size() != 0) CompactUnitList(getoutUnits_);
}

bool Transport::CrewMovementOver() {
  if (holdForCrew) return false;
  for (int i = 0; i < getinUnits_.Size(); i++) {
    if (getinUnits_[i].GetLink()) return false;
  }
  for (int i = 0; i < getoutUnits_.Size(); i++) {
    if (getoutUnits_[i].GetLink()) return false;
  }
  getinUnits_.Clear();
  getoutUnits_.Clear();
  return true;
}
