// The motorcycle's pilots: the player's "Car..." keys and the AI driver's steering record with
// the reverse manoeuvre out of a dead end.

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

float BikePilotSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// Whether anything but the bike lies within 1.5 m of the way `length` metres along its heading
// (negative: behind it).
bool BikeWayBlocked(const Motorcycle& bike, float length) {
  AutoArray<Object*> found;
  const Vector3 from = bike.Position();
  GLandscapeSurface().ObjectsAlongSegment(found, from, from + bike.CurrentState().Orientation().Direction() * length,
                                          1.5f, &bike);
  for (const Object* object : found) {
    if (object && object != &bike) return true;
  }
  return false;
}

}  // namespace

// The answer rests on the car input alone; unit and player are not consulted.
bool Motorcycle::PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const {
  return GCarDriverInput().ControlsDriver(driver);
}

void Motorcycle::KeyboardPilot(AIBrain* driver, float deltaT) {
  CarDriverInput& input = GCarDriverInput();
  if (input.Suspended()) {
    SuspendedPilot();
  } else {
    KeyboardPilot(input.Keys(), deltaT);
  }
}

void Motorcycle::AIPilot(AIBrain* brain, float deltaT) {
  // The rider's path or column steering, then the vehicles in the way (without either the bike
  // stands). The way ahead is swept while it is slow enough to back out, the way behind only
  // when it might.
  const float size = GetRadius() * Scale();
  const bool slow = CurrentState().ModelSpeed().z < 10.0f;
  const bool ahead = slow && BikeWayBlocked(*this, 1.5f * size);
  const bool behind = (ahead || reverseTime > 0.0f) && reverseCooldown <= 0.0f && BikeWayBlocked(*this, -2.0f * size);
  AIPilot(AISteering(deltaT), deltaT, ahead, behind);
  // A rider stopping for his crew tells his brain once the bike stands on its stand.
  const auto* state = DynCast<const MotorcycleVisualState>(&CurrentState());
  // The brain hears of the stop only when speed is under 0.1 m/s and the stand is nearly down.
  // supportPhase follows the speed at one unit a second, so from 1 it needs about 0.95 s at
  // standstill to drop under 0.05. The call repeats each step while these conditions hold.
  if (brain && brain->GetPlanningState() == AIBrain::kPlanStopping && std::fabs(CurrentState().ModelSpeed().z) < 0.1f &&
      state && state->supportPhase < 0.05f) {
    GSoldierAI().OnVehicleStopped(*brain);
  }
}

// The turn rates stay as last set, so a lean still in progress returns to centre at the old
// turnRateBack.
void Motorcycle::SuspendedPilot() {
  pilotBrake = true;
  thrustWanted = turnWanted = turnSpeedWanted = 0.0f;
}

void Motorcycle::KeyboardPilot(const CarKeys& keys, float deltaT) {
  const auto* state = DynCast<const MotorcycleVisualState>(&CurrentState());
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  const float vz = CurrentState().ModelSpeed().z;
  const float turn = state ? state->turn : 0.0f;
  const float turnBySpeed = state ? state->turnBySpeed : 0.0f;
  // With turbo, plain forward counts twice: full forward asks for 0.75 + 1 = 1.75 before the limit
  // below cuts it, against 0.75 without.
  const float fast = keys.turbo > 0.5f ? std::clamp(keys.fastForward + keys.forward, 0.0f, 1.0f) : keys.fastForward;
  thrustWanted = 0.75f * (keys.forward - keys.back) + fast + 0.33f * keys.slowForward;
  // Less throttle while leaning into a turn.
  const float s = std::clamp(turn + turnBySpeed, -1.0f, 1.0f);
  // The limit is 1 when upright, 0.65 at half lean and 0.3 at full lean, for both directions of
  // throttle.
  const float lim = 1.0f - 0.7f * std::fabs(s);
  thrustWanted = std::clamp(thrustWanted, -lim, lim);
  turnWanted = keys.right - keys.left;
  turnSpeedWanted = (keys.wheelRight - keys.wheelLeft) * 0.004f;
  // The curve takes magnitudes only, so the side is put back afterwards; a centred request stays
  // 0.
  const float curved = type ? type->inputTurnCurve.Evaluate(std::fabs(vz), std::fabs(turnWanted)) : std::fabs(turnWanted);
  turnWanted = BikePilotSign(turnWanted) * curved;
  // H runs from 1 at standstill to 0 at 15 m/s. Leaning out slows from 1.9 to 0.4 while coming
  // back quickens from 1 to 3; at 7.5 m/s they are 1.15 and 2.
  const float H = std::max(1.0f - std::fabs(vz) / 15.0f, 0.0f);
  turnRateOut = 1.5f * H + 0.4f;
  turnRateBack = 2.0f * (1.0f - H) + 1.0f;
  if (std::fabs(thrustWanted) > 0.05f && !engineOffRequest) {
    WakeUp();
    EngineOn();
  }
  // The physics step returns before it moves the steering of a resting bike, so a lean that has
  // not settled must keep it awake.
  if (std::fabs(turn - turnWanted) + std::fabs(turnBySpeed) + std::fabs(turn) + std::fabs(turnSpeedWanted) > 0.05f) WakeUp();
  // Throttle against the motion means brake first: at 10 m/s a request of -0.5 is dropped. Below 1
  // m/s it is kept here, but the physics step still clears it until the speed is down to 0.5 m/s.
  if ((std::fabs(thrustWanted) < 0.2f && std::fabs(vz) < 4.0f) || thrustWanted * vz < 0.0f) {
    pilotBrake = true;
    if (std::fabs(vz) > 1.0f) thrustWanted = 0.0f;
  } else {
    pilotBrake = false;
  }
  (void)deltaT;
}

void Motorcycle::AIPilot(CarSteering wish, float deltaT, bool blockedAhead, bool blockedBehind) {
  const auto* state = DynCast<const MotorcycleVisualState>(&CurrentState());
  const auto* type = DynCast<const EntityAIType>(GetEntityType());
  const float vz = CurrentState().ModelSpeed().z;
  const float turn = state ? state->turn : 0.0f;
  const float thrust = state ? state->thrust : 0.0f;
  // Resets the speed-dependent rates that the keyboard pilot may have left behind.
  turnRateOut = turnRateBack = 1.0f;

  // Reverse out when the target lies far to the side or the way ahead is blocked.
  if (vz < 10.0f) {
    const float a = std::fabs(wish.heading);
    // Between 67.5 and 90 degrees nothing changes, which keeps the bike from flipping between
    // forward and reverse. Coming under the lower angle ends a running reverse and bars a new one
    // for 2 s.
    if (a < 1.1780972f) {
      if (reverseTime > 0.0f) reverseCooldown = 2.0f;
      reverseTime = 0.0f;
    } else if (a > 1.5707964f && reverseCooldown <= 0.0f && reverseTime <= 0.0f) {
      reverseTime = 2.0f;
    }
  }
  bool reversing = false;
  // The cooldown comes first: while it runs the bike steers forward even if the way ahead is
  // blocked.
  if (reverseCooldown > 0.0f) {
    reverseCooldown -= deltaT;
  } else if (reverseTime > 0.0f || blockedAhead) {
    if (!blockedBehind) {
      reverseTime -= deltaT;
      if (reverseTime <= 0.0f) reverseCooldown = 1.0f;
      reversing = true;
      if (wish.speed > 0.0f) wish.speed = -wish.speed;
      // The heading is now measured from the tail: a target 2.5 rad to the side is about 0.64 rad
      // off the way back.
      wish.heading = AngleDifference(3.1415927f, wish.heading);
    } else {
      reverseTime = 0.0f;
      reverseCooldown = 1.0f;
    }
  }

  // Slower through curves.
  if (wish.pathTurn > 0.049087387f) {
    // maxSpeed is in km/h; the top is held between 50 and 200 km/h in m/s. The limit falls from it
    // at about 2.8 degrees of path turn to 5 m/s at 45 degrees, and binds reverse speeds too.
    const float top = std::clamp((type ? type->maxSpeed : 0.0f) * 0.2777778f, 13.888889f, 55.555557f);
    const float lim = Interpolate(wish.pathTurn, 0.049087387f, 0.78539819f, top, 5.0f);
    wish.speed = std::clamp(wish.speed, -lim, lim);
  }
  if (std::fabs(wish.speed) > 0.5f && !engineOffRequest) EngineOn();

  // t shrinks with speed and w with the steepness of the bike's nose; the larger is used, so the
  // throttle gain drops only when both are low. u narrows the steering, from 1 at standstill to
  // 0.5 at 30 m/s.
  const float t = std::clamp(1.0f - std::fabs(vz) / 17.0f, 0.2f, 1.0f);
  const float u = std::clamp(1.0f - std::fabs(vz) / 60.0f, 0.05f, 1.0f);
  const float w = std::clamp(1.0f - std::fabs(CurrentState().Orientation().Direction().y) / 0.6f, 0.2f, 1.0f);
  if (std::fabs(wish.speed) < 0.1f && CurrentState().ModelSpeed().SquareSize() < 1.0f) {
    thrustWanted = 0.0f;
  } else {
    const float az = CurrentState().DirectionWorldToModel(CurrentState().Acceleration()).z;
    const float c = std::clamp(1.0f - 0.5f * std::fabs(vz), 0.0f, 1.0f);
    // A correction added to the present thrust, with forward acceleration damping it once the bike
    // rolls. On level ground at 10 m/s, wanting 10.5 with acceleration 0.4 and thrust 0.2 gives (1
    // - 0.4) * 0.33 + 0.2, about 0.4.
    thrustWanted = std::clamp(((wish.speed - vz) * 2.0f - (1.0f - c) * az) * std::max(t, w) * 0.33f + thrust, -1.0f, 1.0f);
  }
  turnWanted = std::clamp(0.5f * (reversing ? -wish.heading : wish.heading), -u, u);
  if (std::fabs(vz) < 5.0f) {
    const float diff = std::fabs(turnWanted - turn);
    if (diff > 0.6f || (turnWanted * turn < 0.0f && diff > 0.2f)) wish.speed = std::clamp(wish.speed, -0.6f, 0.6f);
  }
  // Small excess speed is left to the throttle: wanting 8 m/s, the bike brakes at 14 but not at
  // 12.
  pilotBrake = std::fabs(wish.speed) < 0.1f || std::fabs(wish.speed) < std::fabs(vz) - 5.0f;
  lastWantedSpeed = wish.speed;
}
