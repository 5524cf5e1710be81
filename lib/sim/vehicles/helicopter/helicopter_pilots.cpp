// The helicopter's pilots: the player's keys with the hover autopilot, the suspended player.

#include <algorithm>
#include <cmath>

#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

// Turns the player's input into the wishes the helicopter's flight works from: wanted speeds,
// rotor and cyclic settings, helpers and gear. SimulateAI notes whether the player drives before
// the base step runs, and KeyboardPilot then either holds the place, when input is suspended, or
// reads the keys. The hover actions flip hoveringAutopilot, which decides whether the keys set the
// cyclic directly or ask for a speed. All of it reaches the player through one replaceable input
// object.
const char* const kHeliKeyNames[19] = {
    "ForceCommandingMode", "HeliUp",       "HeliDown",        "HeliLeft",        "HeliRight",
    "HeliCyclicLeft",      "HeliCyclicRight", "HeliRudderLeft", "HeliRudderRight", "HeliForward",
    "HeliBack",            "HeliFastForward", "HeliThrottlePos", "HeliThrottleNeg", "VehicleTurbo",
    "AimLeft",             "AimRight",        "AimUp",           "AimDown"};

namespace {

HeliPilotInput gDefaultHeliInput;
// Null means that the default input is in use. The pointer is not owned, so an installed input
// must outlive its use here.
HeliPilotInput* gHeliInput = nullptr;

}  // namespace

HeliPilotInput& GHeliPilotInput() { return gHeliInput ? *gHeliInput : gDefaultHeliInput; }
// Returns the former pointer, possibly null, so that a caller can put it back later; passing null
// restores the default.
HeliPilotInput* SetHeliPilotInput(HeliPilotInput* input) {
  HeliPilotInput* previous = gHeliInput;
  gHeliInput = input;
  return previous;
}

void HelicopterAuto::SimulateAI(float deltaT, int precision) {
  // Whether the player flies is noted for the whole step; the crew step runs the pilot.
  const Entity* driver = GetDriver();
  // Without a driver this is false, and the input object is not asked.
  driverIsPlayer = driver && GHeliPilotInput().ControlsDriver(*driver);
  playerAboard = driverIsPlayer;
  PlaneOrHeli::SimulateAI(deltaT, precision);
}

bool HelicopterAuto::PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const {
  return GHeliPilotInput().ControlsDriver(driver);
}

namespace {

// The player's person sits in one of the seats that fly or fight the helicopter.
bool PlayerFliesOrFights(const Transport& heli) {
  const Entity* player = GArmedViewServices().PlayerPerson();
  // Must precede the seat tests: with no player, an empty driver's seat would otherwise compare
  // equal, null to null.
  if (!player) return false;
  if (heli.GetDriver() == player) return true;
  const Turret* commander = heli.CommanderTurret();
  const Turret* gunner = heli.PrimaryGunnerTurret();
  return (commander && commander->GetGunner() == player) || (gunner && gunner->GetGunner() == player);
}

}  // namespace

void HelicopterAuto::GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  // The unit has to be the driver, but the player may sit in the commander's or gunner's seat, so
  // a player who is gunner can switch the hover of another driver.
  if (unit && unit->GetPerson() && unit->GetPerson() == GetDriver() && PlayerFliesOrFights(*this)) {
    actions.Add(new ActionBasic(hoveringAutopilot ? ATAutoHoverCancel : ATAutoHover, this));
  }
  Helicopter::GetActions(actions, unit, forPlayer);
}

bool HelicopterAuto::GetActionText(std::vector<RStringCT>& arguments, const Action& action, AIBrain* unit) {
  // True with the arguments left as they are: these two texts have nothing to fill in.
  if (action.GetType() == ATAutoHover || action.GetType() == ATAutoHoverCancel) return true;
  return Helicopter::GetActionText(arguments, action, unit);
}

void HelicopterAuto::PerformAction(const Action& action, AIBrain* unit) {
  switch (action.GetType()) {
  case ATAutoHover:
    hoveringAutopilot = true;
    return;
  case ATAutoHoverCancel:
    hoveringAutopilot = false;
    return;
  default:
    Helicopter::PerformAction(action, unit);
  }
}

void HelicopterAuto::KeyboardPilot(AIBrain* driver, float deltaT) {
  HeliPilotInput& input = GHeliPilotInput();
  if (input.Suspended()) {
    SuspendedPilot();
  } else {
    KeyboardPilot(input.Keys(), deltaT);
  }
}

// An AI driver of this machine flies by the AI pilot (which keeps or searches the place of a
// stop); its targets are the autopilot's, and a remote driver's the received controls.
void HelicopterAuto::AIPilot(AIBrain* unit, float deltaT) {
  if (unit) AIPilot(*unit, deltaT);
}

void HelicopterAuto::SuspendedPilot() {
  // The player's hands off: hold the height and the position.
  pilotHeightHelper = pilotSpeedHelper = pilotDirHelper = true;
  pilotSpeed = Vector3(0, 0, 0);
  const Vector3& p = CurrentState().Position();
  const float ground = TheLandscape ? TheLandscape->SurfaceYAboveWater(p.x, p.z) : 0.0f;
  // The height is held in the frame that heightAboveSurface selects. At 120 over ground at 40, the
  // target is 80 above the surface or 120 absolute; mixing the two would send the helicopter up or
  // down.
  pilotHeight = heightAboveSurface ? p.y - ground : p.y;
  diveLimit = bankLimit = 10.0f;
}

void HelicopterAuto::RemotePilot() { diveLimit = 1.0f; }

void HelicopterAuto::KeyboardPilot(const HeliKeys& keys, float deltaT) {
  (void)deltaT;
  const EntityVisualState& cs = CurrentState();
  const HelicopterVisualState* hs = HeliState();
  const float rotorSpeed = hs ? hs->rotorSpeed : 0.0f;
  // 1.
  diveLimit = bankLimit = 10.0f;
  // 2: the gear by height and speed.
  {
    const Vector3 p = cs.Position();
    const LODShape* shape = GetShape();
    const float low = shape ? shape->Min().y : 0.0f;
    // Height of the shape's lowest point, ignoring tilt: origin at 40, surface at 10 and a shape
    // reaching down to -2 give 28.
    const float h = p.y - (TheLandscape ? TheLandscape->SurfaceYAboveWater(p.x, p.z) : 0.0f) + low;
    const Vector3& v = Speed();
    // Horizontal speed squared, so the limits below are squares too: 625 is 25, 529 is 23 and 64
    // is 8.
    const float w2 = v.x * v.x + v.z * v.z;
    if (h > 30.0f || (h > 20.0f && w2 > 625.0f)) pilotGear = false;
    // Between the raising and lowering limits the gear stays as it is, which stops it from
    // cycling: at height 22 and speed 15 with the rotor at full speed, neither test holds. A rotor
    // under 0.9 lowers it anywhere below 25, and because this test comes second it wins over the
    // one above.
    if ((w2 < 529.0f || rotorSpeed < 0.9f) && (h < 5.0f || (h < 25.0f && (w2 < 64.0f || rotorSpeed < 0.9f)))) {
      pilotGear = true;
    }
  }
  // 3.
  pilotHeightHelper = false;
  verticalSpeedMode = true;
  SetHeightAboveSurface(false);
  // 4: the input touched last decides between vertical speed and throttle.
  const float u = keys.up - keys.down;
  const float t = keys.throttlePos - keys.throttleNeg;
  // Compared with the last stored value, so slow movement adds up until it passes 0.1, and letting
  // go counts as a touch too. While lastUp is still FLT_MAX the value is stored without a time, so
  // the first reading is not taken for a key press.
  if (std::fabs(u - lastUp) > 0.1f) {
    if (lastUp != FLT_MAX) upKeyTime = now;
    lastUp = u;
  }
  if (std::fabs(t - lastThrottle) > 0.1f) {
    if (lastThrottle != FLT_MAX) throttleKeyTime = now;
    lastThrottle = t;
  }
  // Equal times, as before any touch has been timed, favour vertical speed.
  verticalSpeedMode = upKeyTime >= throttleKeyTime;
  if ((u > 0.0f || t > 0.0f) && !IsEngineOnNow()) HeliEngineOn();
  if (verticalSpeedMode) {
    pilotSpeed.y = 10.0f * u;
  } else {
    mainRotorWanted = t;
  }
  pilotSpeed.x = 0.0f;
  // 6: pedal and side.
  const float r = keys.rudderLeft - keys.rudderRight;
  const float n = 3.0f * (keys.left - keys.right);
  const float c = 2.1f * (keys.cyclicLeft - keys.cyclicRight);
  const float vz = cs.ModelSpeed().z;
  // The share of the side keys that goes to banking instead of the pedal: 0 up to a forward or
  // backward speed of 4, 0.8 at 24, and 1 from 29 on.
  float l = std::clamp((std::fabs(vz) - 4.0f) * 0.04f, 0.0f, 1.0f);
  const float m = std::min(6.0f * cs.Orientation().Aside().y, 1.0f);
  if (m * n <= 0.0f) l = std::max(l, std::fabs(m));
  // At speed 24 and level, with left at 1, the pedal gets 0.2 * 3 = 0.6; outside hover the other
  // 2.4 goes to the aside cyclic below.
  backRotorWanted = std::clamp((1.0f - l) * n + r, -1.0f, 1.0f);
  // 7: forward.
  const float f = keys.turbo > 0.5f ? std::clamp(keys.forward + keys.fastForward, 0.0f, 1.0f) : keys.fastForward;
  const float x = 3.0f * keys.forward + 2.0f * f - 3.0f * keys.back;
  // 8-10.
  pilotDirHelper = false;
  // By hand the keys set the cyclic and the speed helper is off; in hover they set a wanted speed
  // for the helper, and the cyclic wishes are not written here. The flags are set in both branches
  // because the mode can change between steps.
  if (!hoveringAutopilot) {
    cyclicAsideWanted = l * n + c;
    cyclicForwardWanted = x;
    pilotSpeedHelper = false;
    manualCyclic = true;
  } else {
    pilotSpeedHelper = true;
    manualCyclic = false;
    pilotSpeed.x = 18.0f * (keys.cyclicRight - keys.cyclicLeft) + 18.0f * (keys.left - keys.right);
    pilotSpeed.z = 3.5f * x;
    pilotDive = 0.0f;
    bankWanted = 0.0f;
  }
  // 11.
  const HelicopterType* type = HeliType();
  // Back at 1 in hover asks for -10.5 and is held to -10. The inner max keeps the bounds in order
  // for std::clamp, and without a type the upper bound is 0, so no forward speed is asked for.
  pilotSpeed.z = std::clamp(pilotSpeed.z, -10.0f, std::max(type ? type->maxSpeed / 3.6f : 0.0f, -10.0f));
}
