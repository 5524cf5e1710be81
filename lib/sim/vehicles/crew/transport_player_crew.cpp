// The crew's hatches as the commander's follow them, and the seats the local player sits in: a
// gunner aiming his turret, an observer turning his, a cargo soldier looking about.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// The field of view the player's turn speeds are given for.
constexpr float kNormalFov = 0.7f;

// The drawn state of a turret (mutable), and the frame it is mounted in (the vehicle's turned
// by each parent turret's body); null when the tree and the state disagree.
TurretVisualState* TurretStateAndMounting(Transport& vehicle, const Turret* turret, Matrix3& mounting) {
  auto* state = DynCast<TransportVisualState>(vehicle.GetVisualState());
  std::vector<int> path;
  if (!state || !vehicle.FindTurretPath(turret, path) || path.empty()) return nullptr;
  mounting = state->Transform().Orientation();
  std::vector<TurretVisualState>* list = &state->turrets;
  TurretVisualState* found = nullptr;
  for (size_t i = 0; i < path.size(); i++) {
    if (path[i] < 0 || path[i] >= static_cast<int>(list->size())) return nullptr;
    if (found) mounting = mounting * Matrix3::RotationY(found->yRot);
    found = &(*list)[static_cast<size_t>(path[i])];
    list = &found->turrets;
  }
  return found;
}

// The turn speeds of two axes at a field of view: scaled by it over the normal one, and limited.
void TurnSpeeds(float across, float upDown, float factor, float& horizontal, float& vertical) {
  horizontal = std::clamp(across * factor, -Transport::kPlayerTurnLimitH, Transport::kPlayerTurnLimitH);
  vertical = std::clamp(upDown * factor, -Transport::kPlayerTurnLimitV, Transport::kPlayerTurnLimitV);
  if (!std::isfinite(horizontal)) horizontal = 0.0f;
  if (!std::isfinite(vertical)) vertical = 0.0f;
}

// The camera mode whose seat limits hold a player's own look in his seat: the inside view's,
// as the crew's head step keeps them.
constexpr int kLookModeInternal = 0;

float ZoomFactor(const Turret* turret) {
  const float fov = turret && turret->zoom.fov > 0.0f && std::isfinite(turret->zoom.fov) ? turret->zoom.fov : kNormalFov;
  return Transport::kPlayerAimFovScale * fov;
}

// The player's turn of a turret seat (gunner or observer): the head follows outside the optics
// view, then the turret turns.
void PlayerTurnsTurret(Transport& vehicle, TurretContext& context, float deltaT) {
  PlayerControlInput& in = GPlayerControlInput();
  if (!context.gunner || in.InputSuspended()) return;
  const float factor = ZoomFactor(context.turret);
  float horizontal = 0.0f, vertical = 0.0f;
  TurnSpeeds(in.Axis(PCAAimRight, PCAAimLeft, factor), in.Axis(PCAAimUp, PCAAimDown, factor), factor, horizontal,
             vertical);
  const bool turning = horizontal != 0.0f || vertical != 0.0f;
  if (turning && in.CameraType() != PlayerCamGunner) {
    context.gunner->TurnLook(-horizontal * deltaT, -vertical * deltaT,
                             vehicle.SeatViewParsOf(context.gunner, kLookModeInternal), true, true);
  }
  // Without input the turret holds where it points (or, in optics that hold a point, on it).
  if (context.turret) vehicle.TurnTurretByInput(context, horizontal * factor, vertical * factor, deltaT);
}

// The drawn state of the turret a person mans, walking the tree and the states side by side;
// `found` tells whether he mans one at all (the state may be missing).
const TurretVisualState* GunnerTurretState(const std::vector<std::unique_ptr<Turret>>& turrets,
                                           const std::vector<TurretVisualState>* states, const Entity* person,
                                           bool& found) {
  for (size_t i = 0; i < turrets.size(); i++) {
    const TurretVisualState* state = states && i < states->size() ? &(*states)[i] : nullptr;
    if (turrets[i]->GetGunner() == person) {
      found = true;
      return state;
    }
    const TurretVisualState* child =
        GunnerTurretState(turrets[i]->Turrets(), state ? &state->turrets : nullptr, person, found);
    if (found) return child;
  }
  return nullptr;
}

}  // namespace

void Transport::SetHideWanted(const Entity* person, float value) {
  if (!person) return;
  value = value >= 0.5f ? 1.0f : 0.0f;
  if (person == GetDriver()) {
    driverHiddenWanted = value;
    return;
  }
  Turret* turret = FindTurretIf(turrets_, [person](Turret& t) { return t.GetGunner() == person; });
  if (turret && turret->GetType() && turret->GetType()->canHideGunner) turret->crewHiddenWanted = value;
}

bool Transport::IsPersonHidden(const Entity* person) const {
  if (!person) return false;
  const auto* state = DynCast<const TransportVisualState>(GetVisualState());
  if (person == GetDriver()) return state && state->driverHidden > kCrewHiddenAbove;
  bool gunner = false;
  const TurretVisualState* seat = GunnerTurretState(turrets_, state ? &state->turrets : nullptr, person, gunner);
  if (gunner) return seat && seat->crewHidden > kCrewHiddenAbove;
  const auto* soldier = DynCast<const Person>(person);
  const AIBrain* brain = soldier ? soldier->PersonBrain() : nullptr;
  return !brain || brain->GetEffectiveCombatMode() > AIBrain::kCombatSafe;
}

void Transport::NoteCommanderHatch(const AIBrain* commander) {
  const TransportType* type = GetTransportType();
  // Only a type that hides its crew asks.
  if (!type || !type->hideProxyInCombat) return;
  const Entity* person = commander ? commander->GetPerson() : nullptr;
  crewCommanderAlive = person && commander->IsAlive();
  crewCommanderHidden = !crewCommanderAlive || IsPersonHidden(person);
}

void Transport::GunnerFollowsCommandersHatch(const TurretContext& context) {
  const TransportType* type = GetTransportType();
  if (!type || !type->hideProxyInCombat || !context.gunner) return;
  const AIBrain* unit = context.gunner->PersonBrain();
  if (!unit || unit->IsAnyPlayer() || !unit->IsLocal() || unit == EffectiveCommanderBrain()) return;
  const bool forced = context.turretType && context.turretType->forceHideGunner;
  SetHideWanted(context.gunner, (crewCommanderAlive && crewCommanderHidden) || forced ? 1.0f : 0.0f);
}

void Transport::GunnerFollowsCommandersHatch(const TurretContext& context, const AIBrain& unit, const Entity* player,
                                             const AIBrain* commander, const CrewStepSeats* seats) {
  const TransportType* type = GetTransportType();
  if (!type || !type->hideProxyInCombat || !context.gunner) return;
  if (&unit == commander || unit.IsAnyPlayerGiven(player) || !unit.IsLocal()) return;
  const bool forced = context.turretType && context.turretType->forceHideGunner;
  const float wanted = (crewCommanderAlive && crewCommanderHidden) || forced ? 1.0f : 0.0f;
  if (seats) {
    SetHideWanted(context.gunner, wanted, *seats);
  } else {
    SetHideWanted(context.gunner, wanted);
  }
}

bool Transport::PrimaryGunHasTarget() const {
  if (const Turret* gun = PrimaryGunnerTurret()) return gun->GetWeapons().fireTarget.GetLink() != nullptr;
  return GetWeapons().fireTarget.GetLink() != nullptr;
}

void Transport::DriverFollowsCommandersHatch(const AIBrain* commander) {
  DriverFollowsCommandersHatch(commander, -1, GArmedViewServices().PlayerPerson());
}

void Transport::DriverFollowsCommandersHatch(const AIBrain* commander, int knownGunTarget, const Entity* player) {
  const TransportType* type = GetTransportType();
  const Entity* driver = GetDriver();
  if (!type || !type->hideProxyInCombat || !driver || !driver->IsLocal()) return;
  const AIBrain* unit = DriverBrain();
  if (!unit || unit == commander || unit->IsAnyPlayerGiven(player) || !unit->IsAlive()) return;
  DriverHatchFromCommander(knownGunTarget);
}

void Transport::DriverHatchFromCommander(int knownGunTarget) {
  const bool gunHasTarget = knownGunTarget < 0 ? PrimaryGunHasTarget() : knownGunTarget > 0;
  const bool out = crewCommanderAlive && !crewCommanderHidden && !gunHasTarget && !GetTransportType()->forceHideDriver;
  SetHideWanted(GetDriver(), out ? 0.0f : 1.0f);
}

void Transport::ObserverStep(TurretContext& context, float deltaT) {
  const AIBrain* unit = context.gunner ? context.gunner->PersonBrain() : nullptr;
  if (!unit || !unit->IsAlive()) return;
  if (unit->IsPlayer()) {
    PlayerObserver(context, deltaT);
    return;
  }
  GunnerFollowsCommandersHatch(context);
}

void Transport::ObserverStep(TurretContext& context, float deltaT, const Entity* player, const AIBrain* commander) {
  const AIBrain* unit = context.gunner ? context.gunner->PersonBrain() : nullptr;
  if (!unit || !unit->IsAlive()) return;
  if (unit->IsPlayerGiven(player)) {
    PlayerObserver(context, deltaT);
    return;
  }
  GunnerFollowsCommandersHatch(context, *unit, player, commander);
}

void Transport::PlayerGunner(TurretContext& context, float deltaT) { PlayerTurnsTurret(*this, context, deltaT); }

void Transport::PlayerObserver(TurretContext& context, float deltaT) { PlayerTurnsTurret(*this, context, deltaT); }

void Transport::PlayerCargoLook(AIBrain& brain, float deltaT) {
  auto* person = DynCast<Person>(brain.GetPerson());
  PlayerControlInput& in = GPlayerControlInput();
  if (!person || in.InputSuspended()) return;
  const float factor = kPlayerAimFovScale * kNormalFov;
  float horizontal = 0.0f, vertical = 0.0f;
  TurnSpeeds(3.0f * (in.Value(PCAAimHeadRight) - in.Value(PCAAimHeadLeft)),
             3.0f * (in.Value(PCAAimHeadUp) - in.Value(PCAAimHeadDown)), factor, horizontal, vertical);
  if (horizontal == 0.0f && vertical == 0.0f) return;
  person->TurnLook(-horizontal * deltaT, -vertical * deltaT, SeatViewParsOf(person, kLookModeInternal), true, true);
}

AIBrain* Transport::PlayerCargoBrain() const { return PlayerCargoBrain(GArmedViewServices().PlayerPerson()); }

void Transport::TurnTurretByInput(TurretContext& context, float horizontal, float vertical, float deltaT) {
  if (!context.turret || !context.turretType || deltaT <= 0.0f) return;
  Matrix3 mounting;
  TurretVisualState* state = TurretStateAndMounting(*this, context.turret, mounting);
  if (!state) return;
  // The turret's turn grows to the left: a turn to the right is a negative step.
  context.turret->MoveByInput(*state, *context.turretType, vertical, -horizontal, deltaT, mounting);
}
