// The aeroplane's controls: the player's keyboard pilot, the flap and gear helpers, the engine
// switches, the flying start, the airport orders, repairs and the saved keys.

#include <algorithm>
#include <cmath>

#include "config/archive/param_archive.hpp"
#include "config/strings/enum_names.hpp"
#include "core/math/math_utils.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// An archive whose version has the upper half 1 holds no aircraft keys.
bool SkipsAirplaneKeys(int version) { return (static_cast<uint32_t>(version) >> 16) == 1; }

}  // namespace

AirplaneAuto::AirplaneAuto(EntityType* type, Object* owner, int flag) : Airplane(type) {
  SetSimulationPrecisions(1.0f / 15, 1.0f / 15);
  const AirplaneType* planeType = PlaneType();
  // Both the wanted and the present vector are set, so the nozzles start at 0.8 instead of
  // swinging there from another angle.
  if (planeType && planeType->vtol >= 3) {
    thrustVectorWanted = 0.8f;
    if (AirplaneVisualState* state = PlaneState()) state->thrustVector = 0.8f;
  }
}

bool AirplaneAuto::IsAIFlying() const {
  const ArmedViewServices& view = GArmedViewServices();
  const Entity* player = view.PlayerPerson();
  const AIBrain* driver = DriverBrain();
  // When the camera follows the player and the player's effective brain is the driver, the answer
  // is false whatever planeState holds.
  if (player && driver && view.CameraFollowsPlayer() && view.EffectiveBrain(player) == driver) return false;
  return planeState < 2 || planeState > 5;
}

int AirplaneAuto::DefaultQueryValue() const { return IsDeleted() || IsInvisible() || GetIsDead() ? 0 : 25; }

bool IsAIFlying(const Object* object) {
  const auto* plane = DynCast<AirplaneAuto>(object);
  return plane && plane->IsAIFlying();
}

void AirplaneAuto::SimulateAI(float deltaT, int precision) {
  // Whether the player flies is noted for the whole step; the crew step runs the pilot.
  const Entity* driver = GetDriver();
  driverIsPlayer = driver && GHeliPilotInput().ControlsDriver(*driver);
  PlaneOrHeli::SimulateAI(deltaT, precision);
}

bool AirplaneAuto::PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const {
  return GHeliPilotInput().ControlsDriver(driver);
}

// A suspended player leaves the controls as they stand.
void AirplaneAuto::KeyboardPilot(AIBrain* driver, float deltaT) {
  HeliPilotInput& input = GHeliPilotInput();
  if (!input.Suspended()) KeyboardPilot(input.Keys(), deltaT);
}

// An AI driver of this machine flies by the AI pilot.
void AirplaneAuto::AIPilot(AIBrain* unit, float deltaT) {
  if (unit) AIPilot(*unit, deltaT);
}

// Turns held keys into wanted values for surfaces, thrust, speed and climb. Only states 0, 1, 2
// and 11 get past the first test; in the others the method returns early and leaves thrust, brake
// and pilotSpeed as they were.
void AirplaneAuto::KeyboardPilot(const HeliKeys& keys, float deltaT) {
  const AirplaneType* type = PlaneType();
  const AirplaneVisualState* state = PlaneState();
  if (!type || !state) return;
  // 1: the autopilot lands or taxis; only the view is the player's.
  if (planeState < 0 || (planeState > 2 && planeState != 11)) {
    predictionTime = 0.9f;
    rudderWanted = 0.0f;
    autoSteer = autoHeight = autoHeading = true;
    pitchCommand = 1.0f;
    return;
  }
  // 3.
  predictionTime = 0.5f;
  pitchCommand = 1.0f;
  if (state->rpm > 0.0f && thrust > 0.0f) WakeUp();
  autoSteer = autoHeight = autoHeading = false;
  bankCommand = 0.0f;
  // 4: the surfaces.
  const float turn = keys.left - keys.right;
  // The turn keys feed the rudder and the ailerons together: a full left turn alone gives rudder 1
  // and aileron 0.25, and full left cyclic raises the aileron to 0.75. The rudder sum is not
  // clamped here, so turn and rudder keys together reach 2.
  rudderWanted = (keys.rudderLeft - keys.rudderRight) + turn;
  aileronWanted = turn * 0.25f + std::clamp(keys.cyclicLeft - keys.cyclicRight, -1.0f, 1.0f) * 0.5f;
  elevatorWanted = std::clamp(keys.fastForward + keys.forward - keys.back, -1.0f, 1.0f) * 1.5f * 3.0f;
  wantedSideSpeed = 0.0f;
  // 5-7: the thrust keys or the analog throttle, whichever was used last.
  const float v = std::clamp(keys.up - keys.down, -1.0f, 1.0f);
  float e = keys.throttlePos - keys.throttleNeg;
  // A reading counts as use only once it differs by more than 0.1 from the stored one, so jitter
  // is ignored while a slow drift adds up until it counts. FLT_MAX marks that nothing has been
  // read yet; that first reading is stored without a time stamp.
  if (std::fabs(v - lastThrustKeys) > 0.1f) {
    if (lastThrustKeys != FLT_MAX) lastThrustKeysTime = now;
    lastThrustKeys = v;
  }
  if (std::fabs(e - lastThrottleAxis) > 0.1f) {
    if (lastThrottleAxis != FLT_MAX) lastThrottleAxisTime = now;
    lastThrottleAxis = e;
  }
  // Equal times favour the keys.
  autoThrust = lastThrottleAxisTime <= lastThrustKeysTime;
  // One axis serves both throttle and brake: e = 0.6 asks for thrust 0.6 and no brake, e = -0.4
  // for no thrust and brake 0.4.
  if (!autoThrust) {
    thrustWanted = std::clamp(e, 0.0f, 1.0f);
    pilotBrake = std::clamp(-e, 0.0f, 1.0f);
  } else {
    // Zeroed so that a throttle lever left forward does not start the engine below while the keys
    // are in charge.
    e = 0.0f;
  }
  // 8.
  if (v > 0.0f || e > 0.0f) PlaneEngineOn();
  // 9: the wanted speed follows the held keys.
  const float vz = ForwardSpeed();
  // In this mode the wanted speed just tracks the present one, and the thrust keys command climb
  // or descent of up to 5 m/s.
  if (type->vtol && vtolMode) {
    pilotSpeed = vz;
    wantedClimbRate = 5.0f * v;
  } else {
    const float landing = type->landingSpeed;
    // The keys' direct say over climb fades as the wings take over: with a landingSpeed of 60 it
    // is full up to 45 and gone from 75.
    wantedClimbRate = 5.0f * v * Interpolate(vz, 0.75f * landing, 1.25f * landing, 1.0f, 0.0f);
    // Without the up key, a wanted speed below 5 snaps to zero before the held keys are applied.
    if (v < 0.1f && pilotSpeed < 5.0f) pilotSpeed = 0.0f;
    const bool up = v > 0.0f, down = v < 0.0f;
    if (up || down) {
      if (up) PlaneEngineOn();
      // A fresh press starts from the actual speed, not from an old target. Holding the key fully
      // for half a second then moves the target by 10 m/s, and releasing it takes the speed
      // reached as the new target.
      if ((up && !thrustUpHeld) || (down && !thrustDownHeld)) pilotSpeed = vz;
      pilotSpeed += v * deltaT * 20.0f;
    } else if (thrustUpHeld || thrustDownHeld) {
      pilotSpeed = vz;
    }
    thrustUpHeld = up;
    thrustDownHeld = down;
  }
  // 10-11.
  pilotSpeed = std::clamp(pilotSpeed, -10.0f, std::max(type->maxSpeed * 0.4166667f, -10.0f));
  pilotHeight = std::clamp(pilotHeight, 0.0f, 250.0f);
  // Once the player has the controls, 0 and 11 become 1; state 2 is kept.
  if (planeState == 0 || planeState == 11) planeState = 1;
}

// The gaps between the bands keep the last setting, so the flaps do not flutter at a threshold.
// With x = 60: two below 69, one between 72 and 84, none above 90; at 70 or 87 nothing changes.
void AirplaneAuto::AutoFlaps(float k) {
  const AirplaneType* type = PlaneType();
  if (!type) return;
  const float x = type->landingSpeed * k;
  const float vz = ForwardSpeed();
  if (vz < 1.15f * x) {
    pilotFlaps = 2;
  } else if (vz > 1.2f * x && vz < 1.4f * x) {
    pilotFlaps = 1;
  } else if (vz > 1.5f * x) {
    pilotFlaps = 0;
  }
}

// Between 1.3 and 1.5 times landingSpeed the gear stays as it is. With allowDown false it is never
// lowered here, but it can still be raised.
void AirplaneAuto::AutoGear(bool allowDown) {
  const AirplaneType* type = PlaneType();
  if (!type) return;
  const float vz = ForwardSpeed();
  if (allowDown && vz < 1.3f * type->landingSpeed) {
    pilotGear = true;
  } else if (vz > 1.5f * type->landingSpeed) {
    pilotGear = false;
  }
}

void AirplaneAuto::PlaneEngineOn() { EngineOn(); }

void AirplaneAuto::PlaneEngineOff() {
  thrustWanted = 0.0f;
  EngineOff();
}

float AirplaneAuto::StartInAir() { return StartInAir(CurrentState().Orientation().Direction()); }

// Puts the machine straight into steady flight. Wanted and actual values are set in pairs (thrust,
// flaps, gear), so nothing has to spool or travel afterwards. The direction is scaled by
// pilotSpeed as it stands, so it must have unit length.
float AirplaneAuto::StartInAir(const Vector3& direction) {
  const AirplaneType* type = PlaneType();
  pilotHeight = defPilotHeight;
  // The factor is 0.66 / 3.6, that is 66 % of a top speed in km/h as m/s: 900 gives 165.
  // landingSpeed is the floor for slow types.
  pilotSpeed = type ? std::max(type->maxSpeed * 0.18333335f, type->landingSpeed) : 0.0f;
  thrustWanted = thrust = 0.5f;
  SetSpeed(direction * pilotSpeed);
  if (AirplaneVisualState* state = PlaneState()) {
    state->rpm = 1.0f;
    state->flaps = 0.0f;
    state->gearsUp = 1.0f;
    state->cabinPos = 0.0f;
  }
  pilotFlaps = 0;
  planeState = 2;
  pilotGear = false;
  SetLandContact(0);
  PlaneEngineOn();
  WakeUp();
  return pilotHeight;
}

// Accepted only in states 2 to 6. A new order during an approach switches the airport and starts
// again at 3. driverIsPlayer is the value noted by the last SimulateAI.
void AirplaneAuto::LandAt(int airport) {
  if (driverIsPlayer) return;
  if (planeState >= 2 && planeState <= 6) {
    landAtAirport = airport;
    planeState = 3;
  }
}

void AirplaneAuto::CancelLandAt() {
  if (driverIsPlayer) return;
  if (planeState >= 3 && planeState <= 6) planeState = 2;
  // The airport is forgotten even if no landing was under way.
  landAtAirport = -1;
}

// Unlike CancelLandAt, this works for a player too, also ends state 10, and keeps landAtAirport.
// The returned state lets the caller see what was broken off.
int AirplaneAuto::AbortLanding() {
  const int previous = planeState;
  if ((planeState >= 3 && planeState <= 6) || planeState == 10) planeState = 2;
  return previous;
}

void AirplaneAuto::LandAtNearest() {
  if (planeState != 2) return;
  // A player already in landing position goes to 10; everyone else begins at 3.
  planeState = driverIsPlayer && IsInLandingPosition(true) ? 10 : 3;
  Vector3 P, D;
  bool shortRunway = false;
  // Cleared before ChosenAirport runs, so the former choice does not stand during the search.
  landAtAirport = -1;
  landAtAirport = ChosenAirport(4, P, D, shortRunway);
}

void AirplaneAuto::SetDamage(float damage) {
  Airplane::SetDamage(damage);
  // Here only zero damage mends the gear, while Repair mends it below 0.25: a remaining damage of
  // 0.2 clears the flag there but not here.
  if (GetTotalDamage() <= 0.0f) gearDamage = false;
}

void AirplaneAuto::Repair(float amount) {
  Airplane::Repair(amount);
  if (GetTotalDamage() < 0.25f) gearDamage = false;
}

// The base class goes first, and the first error ends the run, leaving later keys untouched.
LSError AirplaneAuto::Serialize(ParamArchive& ar) {
  if (const LSError r = PlaneOrHeli::Serialize(ar)) return r;
  if (SkipsAirplaneKeys(ar.GetArVersion())) return LSOK;
  AirplaneVisualState* s = PlaneState();
  // Stands in when there is no visual state, so the same keys still pass through the archive; its
  // values are then dropped.
  AirplaneVisualState scratch(GetEntityType());
  AirplaneVisualState& vs = s ? *s : scratch;
  LSError r = LSOK;
  // The binding copies each pair, but the pair holds a pointer, so the archive works on the member
  // itself.
  for (auto [name, value] : {std::pair<const char*, float*>{"thrustVector", &vs.thrustVector},
                             {"rotorPosition", &vs.rotorPosition},
                             {"elevator", &vs.elevator},
                             {"rudder", &vs.rudder},
                             {"aileron", &vs.aileron},
                             {"flaps", &vs.flaps},
                             {"gearsUp", &vs.gearsUp},
                             {"brake", &vs.brake},
                             {"cabinPos", &vs.cabinPos}}) {
    if ((r = ar.SerializeFloatDef(name, *value, 1, 0.0f))) return r;
  }
  // Kept out of the loop because its default is 1, not 0.
  if ((r = ar.SerializeFloatDef("rpm", vs.rpm, 1, 1.0f))) return r;
  for (auto [name, value] : {std::pair<const char*, float*>{"thrust", &thrust},
                             {"thrustWanted", &thrustWanted},
                             {"thrustVectorWanted", &thrustVectorWanted},
                             {"rotorSpeed", &rotorSpeed},
                             {"elevatorWanted", &elevatorWanted},
                             {"rudderWanted", &rudderWanted},
                             {"aileronWanted", &aileronWanted}}) {
    if ((r = ar.SerializeFloatDef(name, *value, 1, 0.0f))) return r;
  }
  if ((r = ar.SerializeIntDef("pilotFlaps", pilotFlaps, 1, 0))) return r;
  if ((r = ar.SerializeFloatDef("pilotBrake", pilotBrake, 1, 0.0f))) return r;
  if ((r = ar.SerializeBoolDef("pilotGear", pilotGear, 1, true))) return r;
  if ((r = ar.SerializeBoolDef("vtolMode", vtolMode, 1, true))) return r;
  // The autopilot's keys.
  const Time longAgo = Time(Time::kMin);
  if ((r = ar.SerializeIntDef("planeState", planeState, 1, 1))) return r;
  // -1 stands for no airport, as in CancelLandAt.
  if ((r = ar.SerializeIntDef("homeAirport", homeAirport, 1, -1))) return r;
  if ((r = ar.SerializeIntDef("landAtAirport", landAtAirport, 1, -1))) return r;
  // Both avoid times default to the lowest time, so without a key they lie in the past.
  if ((r = ar.SerializeTimeDef("pilotAvoidHigh", pilotAvoidHigh, 1, longAgo))) return r;
  if ((r = ar.SerializeFloatDef("pilotAvoidHighHeight", pilotAvoidHighHeight, 1, 0.0f))) return r;
  if ((r = ar.SerializeTimeDef("pilotAvoidLow", pilotAvoidLow, 1, longAgo))) return r;
  if ((r = ar.SerializeFloatDef("pilotAvoidLowHeight", pilotAvoidLowHeight, 1, 100000.0f))) return r;
  if ((r = ar.SerializeVector3Def("stopPosition", stopPosition, 1, Vector3(0, 0, 0)))) return r;
  if ((r = ar.SerializeEnumDef("stopMode", stopMode, 1, StopModeNameTable(), StopMode::None))) return r;
  if ((r = ar.SerializeEnumDef("stopResult", stopResult, 1, StopResultNameTable(), StopResult::NotReady))) return r;
  if ((r = ar.SerializeFloatDef("defPilotHeight", defPilotHeight, 1, 50.0f))) return r;
  if ((r = ar.SerializeFloatDef("pilotHeight", pilotHeight, 1, 2.5f))) return r;
  return LSOK;
}
