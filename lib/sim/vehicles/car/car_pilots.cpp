// The car's pilots: the keyboard pilot turns the player's driving keys into the car's control
// requests, the AI pilot turns the steering record of the AI driver into them (with the reverse
// manoeuvre that gets a car out of a dead end or turns it towards a target behind it), and the
// suspended and remote pilots hold the car or leave the received requests alone.

#include "sim/vehicles/car/car_pilots.hpp"

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "entity/entity_services.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_segment_query.hpp"

namespace {

float Sign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

CarDriverInput gDefaultDriverInput;
CarDriverInput* gDriverInput = &gDefaultDriverInput;

// The way probe over the landscape's objects: anything but the car that a segment of radius
// 1.5 m from the car's centre `length` metres along its heading (negative: behind it) enters,
// the objects tested where they are drawn now. Without a landscape the way is open.
class LandscapeWay : public CarWayProbe {
public:
  bool Blocked(const Car& car, float length) const override {
    if (!TheLandscape) return false;
    AutoArray<SegmentHit> hits;
    const Vector3 from = car.Position();
    TheLandscape->ObjectsAlongSegment(car.RenderVisualStateAge(), hits, &car, from,
                                      from + car.CurrentState().Orientation().Direction() * length, 1.5f, 2, 4);
    return hits.Size() > 0;
  }
};

}  // namespace

CarDriverInput& GCarDriverInput() { return *gDriverInput; }

CarDriverInput* SetCarDriverInput(CarDriverInput* input) {
  CarDriverInput* previous = gDriverInput;
  gDriverInput = input ? input : &gDefaultDriverInput;
  return previous == &gDefaultDriverInput ? nullptr : previous;
}

// One pilot per step, by who drives (the crew step decides): the local player (suspended while
// his controls are off), an AI driver of this machine, or a driver on another machine.
bool Car::PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const {
  return GCarDriverInput().ControlsDriver(driver);
}

void Car::KeyboardPilot(AIBrain* driver, float deltaT) {
  CarDriverInput& input = GCarDriverInput();
  if (input.Suspended()) {
    SuspendedPilot();
  } else {
    KeyboardPilot(input.Keys(), deltaT);
  }
}

void Car::AIPilot(AIBrain* unit, float deltaT) {
  // A driver told to stop tells his unit once the car has all but stopped, so that the crew may
  // get out.
  if (unit && unit->GetPlanningState() == AIBrain::kPlanStopping && std::fabs(CurrentState().ModelSpeed().z) < 1.0f) {
    StartGetOutWait(Time(time_detail::Saturate(GEntityServices().SimulationTimeMs())));
    GSoldierAI().OnVehicleStopped(*unit);
  }
  // The driver's path or column steering, then the vehicles in the way; without either the car
  // stands. A commander's order to back up drives it backwards.
  AIPilot(AISteering(deltaT), deltaT, LandscapeWay(), commandState);
}

void Car::KeyboardPilot(const CarKeys& keys, float deltaT) {
  const auto* state = DynCast<const CarVisualState>(&CurrentState());
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  const float vz = CurrentState().ModelSpeed().z;
  const float turnBySpeed = state ? state->turnBySpeed : 0.0f;
  // Throttle, less of it while the wheel is turned.
  const float fastForward = std::clamp(keys.fastForward + (keys.turbo > 0.5f ? keys.forward : 0.0f), 0.0f, 1.0f);
  const float raw = fastForward + keys.slowForward * 0.33f + (keys.forward - keys.back) * 0.75f;
  const float k = 1.0f - 0.7f * std::fabs(std::clamp(turnBySpeed + turn, -1.0f, 1.0f));
  thrustWanted = std::clamp(raw, -k, k);
  // The aiming keys turn the driver's look within the seat's view.
  float yaw = 0.0f, pitch = 0.0f;
  DriverAimInput(yaw, pitch);
  DriverViewControl(yaw, pitch, deltaT, DriverViewPars(GCarDriverInput().CameraType()), GetDriver(), true);
  turnWanted = (keys.right - keys.left) * 3.0f * 0.4f;
  turnSpeedWanted = (keys.wheelRight - keys.wheelLeft) * 0.01f;
  // The wheel turns out more slowly and back faster at speed.
  const float g = std::max(1.0f - std::fabs(vz) / 15.0f, 0.0f);
  turnRateUp = 0.6f * g + 0.3f;
  turnRateDown = 0.8f * (1.0f - g) + 0.8f;
  thrustWanted = std::clamp(thrustWanted, -1.0f, 1.0f);
  const float curved = type ? type->inputTurnCurve.Evaluate(std::fabs(vz), std::fabs(turnWanted)) : std::fabs(turnWanted);
  turnWanted = std::clamp(Sign(turnWanted) * curved, -1.0f, 1.0f);
  if (std::fabs(raw) > 0.05f && !engineDrowned) {
    WakeUp();
    EngineOn();
    engineOff = false;
  }
  if (std::fabs(turn - turnWanted) + std::fabs(turnBySpeed) + std::fabs(turn) + std::fabs(turnSpeedWanted) > 0.05f) {
    WakeUp();
  }
  // Braking: little demand at low speed, or a demand against the motion (stopping first when
  // the car still rolls).
  if ((std::fabs(thrustWanted) < 0.2f && std::fabs(vz) < 4.0f) || thrustWanted * vz < 0.0f) {
    pilotBrake = true;
    if (std::fabs(vz) > 1.0f) thrustWanted = 0.0f;
  } else {
    pilotBrake = false;
  }
}

void Car::SuspendedPilot() {
  pilotBrake = true;
  thrustWanted = 0.0f;
  turnWanted = 0.0f;
  turnSpeedWanted = 0.0f;
}

void Car::RemotePilot() { turnRateUp = turnRateDown = 1.0f; }

void Car::AIPilot(CarSteering wish, float deltaT, const CarWayProbe& probe, int moveMode) {
  const float dt = deltaT;
  const float vz = CurrentState().ModelSpeed().z;
  const float b = std::max(1.0f - std::fabs(vz) / 15.0f, 0.0f);
  turnRateUp = 0.5f * b + 0.8f;
  turnRateDown = 0.8f * (1.0f - b) + 0.8f;
  if (engineDrowned) engineOff = true;
  const bool backwards = moveMode == 2;
  const float size = GetRadius();

  // Whether to start or end the manoeuvre, and what lies ahead.
  bool obstacle = false;
  if ((backwards && vz > -10.0f) || (!backwards && vz < 10.0f)) {
    const float a = std::fabs(wish.heading);
    if (!reverseNeeded && a < 0.589049f && reverseTimeLeft < 1.0f) {
      // A manoeuvre broken off: the old way led into it, so the driver plans another.
      if (reverseTimeLeft > 0.0f) {
        ForceReplan();
        forwardTimeLeft = 2.0f;
      }
      reverseTimeLeft = 0.0f;
    } else if (a > 1.5707964f) {
      reverseNeeded = false;
      reverseTimeLeft = 2.0f;
    }
    obstacle = probe.Blocked(*this, (backwards ? -1.5f : 1.5f) * size);
  }
  // Stuck against an object.
  if (GetObjectContact() && std::fabs(vz) < 0.1f && reverseTimeLeft <= 0.0f && forwardTimeLeft <= 0.0f) {
    reverseTimeLeft = 2.0f;
    reverseNeeded = true;
    obstacle = true;
  }
  bool reversing = false, cutThrust = false;
  if (forwardTimeLeft > 0.0f) {
    forwardTimeLeft -= (1.0f - throttleCut) * dt;
    cutThrust = forwardTimeLeft < 0.4f;
  } else if (reverseTimeLeft > 0.0f || obstacle) {
    if (probe.Blocked(*this, (backwards ? 2.0f : -2.0f) * size)) {
      reverseTimeLeft = 0.0f;
      forwardTimeLeft = 1.0f;
    } else {
      reverseTimeLeft -= (1.0f - throttleCut) * dt;
      cutThrust = reverseTimeLeft < 0.4f;
      if (reverseTimeLeft <= 0.0f) {
        ForceReplan();
        forwardTimeLeft = 1.0f;
      }
      reversing = true;
      if (backwards ? wish.speed < 0.0f : wish.speed > 0.0f) {
        wish.speed = -wish.speed;
        wish.heading = AngleDifference(3.1415927f, wish.heading);
      }
    }
  }

  // The heading against where the body will point in half a second.
  const Matrix3& o = CurrentState().Orientation();
  const Vector3 w = AngularVelocity();
  const Vector3 d = o.Direction();
  const Vector3 ahead = d + w.CrossProduct(d) * 0.5f;
  wish.heading = AngleDifference(std::atan2(d.x, d.z) + wish.heading, std::atan2(ahead.x, ahead.z));
  if (std::fabs(wish.heading) < 0.17453294f) wish.heading *= std::fabs(wish.heading) * 5.729578f;
  // Slower in curves.
  if (std::fabs(wish.pathTurn) > 0.049087387f) {
    const auto* ai = DynCast<const EntityAIType>(GetEntityType());
    const float v = std::clamp((ai ? ai->maxSpeed : 0.0f) * 0.2777778f, 13.888889f, 27.777779f);
    const float lim = Interpolate(std::fabs(wish.pathTurn), 0.049087387f, 0.3926991f, v, 5.0f);
    wish.speed = std::clamp(wish.speed, -lim, lim);
  }
  if (std::fabs(wish.speed) > 0.5f && !engineDrowned) {
    EngineOn();
    engineOff = false;
  }
  const float e = std::clamp(1.0f - std::fabs(vz) / 17.0f, 0.2f, 1.0f);
  const float f = std::clamp(1.0f - 0.04f * std::fabs(vz), 0.05f, 1.0f);
  const float h = std::clamp(1.0f - std::fabs(1.6666666f * d.y), 0.2f, 1.0f);
  if (std::fabs(wish.speed) < 0.1f && CurrentState().ModelSpeed().SquareSize() < 1.0f) {
    thrustWanted = 0.0f;
  } else {
    const float az = CurrentState().DirectionWorldToModel(CurrentState().Acceleration()).z;
    thrustWanted = std::clamp(((wish.speed - vz) * 2.0f - 0.2f * az) * std::max(e, h) * 0.33f + thrust, -1.0f, 1.0f);
  }
  turnWanted = 4.0f * wish.heading * (backwards ? -1.0f : 1.0f) * (reversing ? -1.0f : 1.0f);
  turnSpeedWanted = 0.0f;
  if (cutThrust) thrustWanted = 0.0f;
  turnWanted = std::clamp(turnWanted, -f, f);
  // Steer first, then drive.
  throttleCut = 0.0f;
  if (vz * thrustWanted >= 0.0f) {
    const float open = std::clamp(1.0f - 2.0f * std::fabs(turnWanted - turn), 0.0f, 1.0f);
    thrustWanted = std::clamp(thrustWanted, -open, open);
    throttleCut = 1.0f - open;
  }
  thrustWanted = std::clamp(thrustWanted, -1.0f, 1.0f);
  const float lag = std::fabs(turnWanted - turn);
  if (std::fabs(vz) < 5.0f && (lag > 0.6f || (turn * turnWanted < 0.0f && lag > 0.2f))) {
    wish.speed = std::clamp(wish.speed, -0.6f, 0.6f);
  }
  pilotBrake = std::fabs(wish.speed) < 0.1f || std::fabs(wish.speed) < std::fabs(vz) - 5.0f;
}

void Car::GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  TankOrCar::GetActions(actions, unit, forPlayer);
  const auto* type = DynCast<const CarType>(GetEntityType());
  const auto* state = DynCast<const CarVisualState>(&CurrentState());
  if (!type || !type->scudModel || !state || !unit || unit != EffectiveCommanderBrain()) return;
  const int life = unit->GetLifeState();
  if (life != LSAlive && life != LSAsleep) return;
  const float s = state->scudState;
  if (s < 1.0f) {
    actions.Add(new ActionBasic(ATScudLaunch, this));
  } else if (s <= 2.0f) {
    actions.Add(new ActionBasic(scudRate > 0.0f ? ATScudCancel : ATScudLaunch, this));
  }
  if (s >= 2.0f && s < 3.0f) {
    actions.Add(new ActionBasic(ATScudStart, this));
    actions.Add(new ActionBasic(ATScudCancel, this));
  }
}

void Car::PerformAction(const Action& action, AIBrain* unit) {
  auto* state = DynCast<CarVisualState>(&CurrentState());
  switch (action.GetType()) {
  case ATScudLaunch:
    if (state) state->scudState = std::max(state->scudState, 1.0f);
    scudRate = 0.1f;
    return;
  case ATScudStart:
    if (state) state->scudState = 3.0f;
    scudRate = 0.1f;
    return;
  case ATScudCancel:
    if (state) state->scudState = std::min(state->scudState, 2.0f);
    scudRate = -0.1f;
    return;
  default:
    TankOrCar::PerformAction(action, unit);
  }
}
