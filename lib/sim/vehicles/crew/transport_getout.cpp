// The get-out activity of a transport and the unit's get-out it ends with.

#include "sim/vehicles/crew/transport_getout.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "entity/archive/object_link.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "render_base/engine.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/transport/transport_position_messages.hpp"

ActivityGetOut::ActivityGetOut(Person* person, bool eject) : person_(person), eject_(eject) {}

Person* ActivityGetOut::GetPerson() const { return dynamic_cast<Person*>(person_.GetLink()); }

bool ActivityGetOut::Simulate(Entity& entity, float deltaT, int precision) {
  auto* vehicle = dynamic_cast<Transport*>(&entity);
  Person* person = GetPerson();
  if (!vehicle || !person || !vehicle->ContainsPerson(person)) return false;
  if (!vehicle->LetsOut(person, eject_)) return true;
  if (GArmedViewServices().CameraPerson() == person) {
    progress_ += 3.0f * deltaT;
  } else {
    progress_ = 1.0f;
  }
  if (progress_ < 1.0f) return true;
  progress_ = 1.0f;
  AIBrain* unit = person->GetBrain();
  if (unit) vehicle->UnitGetOut(unit, eject_);
  if (!vehicle->ContainsPerson(person)) vehicle->UnitFinishedGetOut(unit);
  return false;
}

void ActivityGetOut::Draw(Engine& engine) const {
  if (GArmedViewServices().CameraPerson() != GetPerson() || !GetPerson()) return;
  const long alpha = std::lround(progress_ * 255.0f);
  if (alpha <= 0) return;
  engine.FillScreen(static_cast<uint32_t>(alpha > 255 ? 255 : alpha) << 24);
}

LSError ActivityGetOut::Serialize(ParamArchive& ar) {
  LSError r;
  if ((r = ar.SerializeLink("person", person_, 1)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("eject", eject_, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("progress", progress_, 1, 0.0f)) != LSOK) return r;
  // A saved progress outside [0, 1] is not one this activity made.
  if (ar.IsLoading() && !(progress_ >= 0.0f && progress_ <= 1.0f)) progress_ = 0.0f;
  return LSOK;
}

void ActivityGetOut::Register() {
  RegisterEntityActivity("GetOut", []() -> EntityActivity* { return new ActivityGetOut(); });
}

// ---- The vehicle's side.

ActivityGetOut* Transport::FindGetOutActivity(const Entity* person) const {
  if (!person) return nullptr;
  for (int i = 0; i < Activities().Size(); i++) {
    auto* activity = dynamic_cast<ActivityGetOut*>(Activities()[i].GetRef());
    if (activity && activity->GetPerson() == person) return activity;
  }
  return nullptr;
}

void Transport::StartGetOut(Person* soldier, bool eject) {
  if (!soldier || !ContainsPerson(soldier)) return;
  if (ActivityGetOut* existing = FindGetOutActivity(soldier)) {
    existing->SetEject(eject);
    return;
  }
  AddActivity(new ActivityGetOut(soldier, eject));
}

bool Transport::LetsOut(const Person* person, bool eject) const {
  // A vehicle standing still lets anyone out, also while its AI driver is still stopping for
  // the crew that gets out.
  return person && ContainsPerson(person) && (eject || CanLeaveNormally() || Speed().SquareSize() < 0.25f);
}

bool Transport::UnitMayLeave(const AIBrain& unit) const {
  if (!unit.IsAlive()) return false;
  if (lock != kLocked || unit.IsPlayer()) return true;
  const AIGroup* group = unit.GetGroup();
  const AIBrain* leader = group ? group->GetLeader() : nullptr;
  return !leader || !leader->IsAnyPlayer();
}

namespace {

// How far below a get-out place the ground may lie for the soldier to step down onto it: a door
// of a ground vehicle, or of an aircraft standing on the ground.
constexpr float kStepDownHeight = 2.5f;

}  // namespace

bool Transport::LeavesByParachute() const {
  // An aircraft in flight: nothing of it touches the ground.
  return DynCast<const PlaneOrHeli>(this) != nullptr && !GetLandContact();
}

Transport* Transport::PutIntoParachute(Person& soldier) const {
  Entity* made = GDamageServices().CreateVehicleWithID(kParachuteClass);
  Ref<Entity> keep(made);
  auto* chute = DynCast<Transport>(made);
  if (!chute) {
    LogMessage("No parachute (%s) for %s", kParachuteClass, soldier.GetDebugName().CStr());
    return nullptr;
  }
  // The canopy hangs upright where the soldier left the aircraft, heading its way, and keeps
  // the aircraft's speed at first.
  Vector3 direction = CurrentState().Orientation().Direction();
  direction[1] = 0.0f;
  if (direction.SquareSize() < 1e-6f) direction = Vector3(0, 0, 1);
  Matrix3 orientation;
  orientation.SetUpAndDirection(Vector3(0, 1, 0), direction.Normalized());
  Matrix4P placement(orientation, soldier.Transform().Position());
  chute->SetTransform(placement);
  chute->SetSpeed(Speed());
  chute->ResetVisualStateHistory();
  GDamageServices().AddVehicle(chute);
  chute->GetInDriver(&soldier, true);
  return chute->GetDriver() == &soldier ? chute : nullptr;
}

void Transport::StandOnTheSurface(Person& soldier, bool eject) const {
  // The seat's get-out place (a memory point, or the fallback point a metre above the model's
  // origin) lies above the ground: the soldier stands on the surface below it. An ejection from
  // high above keeps its height.
  Matrix4P placement = soldier.Transform();
  Vector3 position = placement.Position();
  const float ground = GLandscapeSurface().RoadSurfaceY(position, nullptr, nullptr);
  if (eject && position[1] - ground > kStepDownHeight) return;
  position[1] = ground;
  placement.SetPosition(position);
  soldier.SetTransform(placement);
  // What was drawn of him inside the vehicle is no state to blend the first view outside from.
  soldier.ResetVisualStateHistory();
}

bool Transport::UnitGetOut(AIBrain* unit, bool eject, const Vector3& offset) {
  auto* soldier = unit ? DynCast<Person>(unit->GetPerson()) : nullptr;
  if (!soldier || !ContainsPerson(soldier)) return false;
  if (!UnitMayLeave(*unit)) {
    UnitFinishedGetOut(unit);
    return false;
  }
  // A vehicle kept by another machine lets its crew out there: its owner is asked.
  const bool byParachute = LeavesByParachute();
  if (!IsLocal()) {
    AskForGetOut(soldier, this, SeatTurret(soldier), byParachute, eject);
    return false;
  }
  // A ground vehicle's ejection leaves by the same door; no parachute on the ground. From an
  // aircraft in flight the soldier leaves by its door into a parachute of his own.
  UnitFinishedGetOut(unit);
  LeaveSeatAtOnce(soldier);
  if (offset.SquareSize() > 0.0f) {
    Matrix4P placement = soldier->Transform();
    placement.SetPosition(placement.Position() + offset);
    soldier->SetTransform(placement);
  }
  Transport* chute = byParachute ? PutIntoParachute(*soldier) : nullptr;
  if (!chute) StandOnTheSurface(*soldier, eject);
  const int state = unit->GetPlanningState();
  if (state == AIBrain::kPlanStopping || state == AIBrain::kPlanStopped) unit->SetPlanningState(AIBrain::kPlanWait);
  // The player's person takes the camera along (hanging under his canopy when he has one).
  if (unit->IsPlayer()) GArmedViewServices().CameraFollows(chute ? static_cast<Object*>(chute) : soldier);
  return true;
}

void Transport::ForgetDeadUnit(AIBrain* unit) {
  if (!unit) return;
  RemoveAssignment(unit);
  if (unit->GetVehicleAssigned() == this) unit->UnassignVehicle();
  UnitFinishedGetOut(unit);
}

// ---- The crew of a vehicle about to be deleted.

Matrix4P Transport::GetOutPlacementFor(const Person& soldier) const {
  const TransportType* type = GetTransportType();
  const GetInPoints none;
  if (&soldier == GetDriver()) return NearestGetInPlacement(type ? type->driverGetInPoints : none, soldier);
  if (const Turret* turret = SeatTurret(&soldier)) {
    const TurretType* turretType = turret->GetType();
    return NearestGetInPlacement(turretType ? turretType->gunnerGetInPoints : none, soldier);
  }
  // Seats past the type's lists use its last one.
  const int seat = FindCargoSeat(&soldier);
  const std::vector<GetInPoints>* lists = type ? &type->cargoGetInPoints : nullptr;
  if (!lists || lists->empty() || seat < 0) return NearestGetInPlacement(none, soldier);
  return NearestGetInPlacement((*lists)[std::min<size_t>(static_cast<size_t>(seat), lists->size() - 1)], soldier);
}

void Transport::CrewLeavesBeforeDelete() {
  // Another machine's copy follows its owner, who lets the crew out.
  if (!IsLocal()) return;
  // Who leaves, in order: the commander, the driver, the gunner, the cargo, the other turrets.
  std::vector<Ref<Person>> crew;
  const auto add = [&crew](Entity* seated) {
    auto* person = DynCast<Person>(seated);
    if (person && std::find(crew.begin(), crew.end(), person) == crew.end()) crew.emplace_back(person);
  };
  Turret* commander = CommanderTurret();
  Turret* gunner = PrimaryGunnerTurret();
  if (commander) add(commander->GetGunner());
  add(GetDriver());
  if (gunner) add(gunner->GetGunner());
  for (int i = 0; i < cargo_.Size(); i++) add(cargo_[i].GetLink());
  for (Turret* turret : TurretsInOrder()) add(turret->GetGunner());

  ArmedViewServices& view = GArmedViewServices();
  for (const Ref<Person>& member : crew) {
    Person* soldier = member.GetRef();
    if (!ContainsPerson(soldier)) continue;
    // A unit leaves at once through his own get-out handling.
    if (AIBrain* unit = soldier->GetBrain()) unit->ProcessGetOut(false);
    // Without a unit (or refused by it: a body, a follower kept in a locked vehicle) he is put
    // out at his seat's get-out place with the engine left running; nobody goes with the vehicle.
    if (ContainsPerson(soldier)) {
      const Matrix4P placement = GetOutPlacementFor(*soldier);
      if (soldier == GetDriver()) {
        GetOutDriver(placement, true, true);
      } else if (Turret* turret = SeatTurret(soldier)) {
        GetOutTurret(turret, placement, true);
      } else {
        GetOutCargo(soldier, placement, true);
      }
      // The player's own get-out takes the camera along; put out like this he takes it too.
      if (view.PlayerPerson() == soldier) view.CameraFollows(soldier);
    }
  }
}
