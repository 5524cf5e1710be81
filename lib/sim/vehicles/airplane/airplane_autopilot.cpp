// The aeroplane's control laws: the targets of the AI pilot or of the player's keyboard pilot
// (heading, height, speed, climb and side speed) become the control wishes the flight model
// consumes.

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "entity/entity_services.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

// Each step, Simulate runs ControlLaws first, and its result picks the full flight step or the
// wreck step. ControlLaws projects the attitude forward, turns heading, speed and climb targets
// into errors, and works through thrust, landing or take-off, bank and finally the surfaces. Order
// matters, because later stages override or narrow what earlier ones wrote, as when stall
// protection raises a throttle already chosen. planeState persists between calls and can change
// midway, so later stages of the same call see the new phase.
constexpr float kPlaneDeg = 0.017453292f;

// With no landscape loaded the ground counts as height 0, so clearances become plain altitude.
float PlaneGroundY(float x, float z) { return TheLandscape ? TheLandscape->SurfaceYAboveSea(x, z) : 0.0f; }

// The limit is subtracted rather than just gating the value, so output grows from zero without a
// jump: with limit 1, 1.5 gives 0.5.
float PlaneDeadZoned(float x, float limit) { return std::fabs(x) < limit ? 0.0f : x - (x > 0.0f ? limit : -limit); }

}  // namespace

// Samples a straight path at the current velocity, at a quarter, half, three quarters and all of
// t; t = 8 looks 2, 4, 6 and 8 seconds ahead. The present position is not sampled, and a negative
// result means the path dips below the surface.
float AirplaneAuto::GroundClearanceAhead(float t) const {
  const Vector3 step = Speed() * (t * 0.25f);
  Vector3 p = Position();
  float least = FLT_MAX;
  for (int k = 0; k < 4; k++) {
    p = p + step;
    least = std::min(least, p.y - PlaneGroundY(p.x, p.z));
  }
  return least;
}

void AirplaneAuto::Simulate(float deltaT, int precision) {
  if (ControlLaws(deltaT)) {
    UpdateGunAim(deltaT);
    Airplane::Simulate(deltaT, precision);
  } else {
    SimulateWreck(deltaT, precision);
  }
}

// Returns false only for a latched wreck. True means the normal flight step runs, even when no new
// wishes were computed.
bool AirplaneAuto::ControlLaws(float dt) {
  const AirplaneType* type = PlaneType();
  AirplaneVisualState* s = PlaneState();
  if (!type || !s) return true;
  // 1: a wreck on the ground runs the plain body step.
  if (!wreckLatched) wreckLatched = isDeadNow && GetLandContact();
  // Once latched, this branch runs on every later call, even if the wreck bounces clear of the
  // ground. Thrust and rpm fall by 2 per second, so full thrust fades in half a second.
  if (wreckLatched) {
    PlaneEngineOff();
    pilotBrake = 1.0f;
    thrust = std::max(thrust - 2.0f * dt, 0.0f);
    s->rpm = std::max(s->rpm - 2.0f * dt, 0.0f);
    return false;
  }
  // 2-3: nothing to steer for a dead or remote aeroplane; without a pilot it circles.
  if (isDeadNow || !IsLocal()) return true;
  const Entity* driver = GetDriver();
  if (!driver || driver->IsDead()) {
    if (CanGetOut()) {
      rudderWanted = aileronWanted = elevatorWanted = thrustWanted = 0.0f;
    } else {
      rudderWanted = aileronWanted = 0.1f;
      elevatorWanted = 0.0f;
      thrustWanted = 0.3f;
    }
    return true;
  }
  const Matrix3& o = s->Orientation();
  const Vector3 position = s->Position();
  const Vector3 ms = s->ModelSpeed();
  const float vz = ms.z;
  const float ground = PlaneGroundY(position.x, position.z);
  const float h = position.y - ground;
  const float landing = type->landingSpeed;
  const float stall = type->stallSpeed;
  // Converts km/h to m/s: a maxSpeed of 900 gives 250.
  const float V = type->maxSpeed * 0.2777778f;
  const bool landContact = GetLandContact() != 0;
  const float radius = GetRadius();
  // The attitude predictionTime ahead.
  Matrix3 omega;
  omega.SetCrossProduct(AngularVelocity());
  // First-order rotation step. The result is no longer exactly orthonormal, hence the normalised
  // axes below.
  const Matrix3 predicted = o + omega * o * predictionTime;
  const Vector3 pf = predicted.Direction().Normalized();
  const Vector3 pa = predicted.Aside().Normalized();
  float bank = pa.y;
  const float pitch = pf.y;
  // Past the vertical, the side axis levels out again and an inverted aeroplane would read as
  // nearly unbanked, so bank is pinned to full on its current side.
  if (predicted.Up().y < 0.0f) bank = bank >= 0.0f ? 1.0f : -1.0f;
  const float H = std::atan2(pf.x, pf.z);
  const Vector3 v = Speed();
  // Blends 60% of the way from the nose heading to the direction of travel, so the bank command
  // accounts for drift, while the rudder uses the plain nose error en.
  const float Tr = H + 0.6f * AngleDifference(std::atan2(v.x, v.z), H);
  float en = AngleDifference(pilotHeading, H);
  float et = AngleDifference(pilotHeading, Tr);
  const Vector3 localAcceleration = s->DirectionWorldToModel(s->Acceleration());
  const Vector3 ahead = position + v * 2.0f + s->Acceleration();
  const float W = ahead.y - PlaneGroundY(ahead.x, ahead.z);
  const float upY = o.Up().y;
  // 4: touchdown.
  if (planeState == 2 && landContact && upY > 0.5f) {
    planeState = driverIsPlayer ? 1 : 11;
    OnEvent(EELandedTouchDown, static_cast<float>(GEntityServices().NearestAirport(position)));
    landAtAirport = -1;
  }
  // 6: the descent of a thrust-vectoring type.
  float dv = 0.0f;
  if (type->vtol && !vtolMode && driverIsPlayer) {
    // The extra sink peaks at landing speed and fades out towards half and one and a half times
    // it. With landing = 60, dv is -13.2 at 60 and 0 at 30 or 90.
    const float f = vz < landing ? Interpolate(vz, 0.5f * landing, landing, 0.0f, 1.0f)
                                 : Interpolate(vz, landing, 1.5f * landing, 1.0f, 0.0f);
    dv = -0.22f * vz * f;
    if (landContact) dv = std::max(dv, -0.05f * vz);
  }
  // 7, 9: the errors.
  float es = (pilotSpeed - vz) * 0.5f - localAcceleration.z;
  float ex = (wantedSideSpeed - ms.x) * 0.5f - localAcceleration.x;
  if ((planeState == 0 || planeState == 1) && type->vtol >= 3 && !driverIsPlayer) {
    es = PlaneDeadZoned(es, 1.0f);
    ex = PlaneDeadZoned(ex, 1.0f);
  }
  const float ev = (wantedClimbRate + dv - ms.y) * 0.5f - localAcceleration.y;
  (void)ex;
  // 10: thrust.
  const bool nearGround = landContact || h < radius;
  if (autoThrust) {
    if (type->vtol && vtolMode && IsEngineOn()) {
      pilotBrake = 1.0f;
      const float b = upY <= 0.0f ? -1.0f : -std::asin(std::clamp(pitch, -1.0f, 1.0f)) * 0.63661977f;
      thrustVectorWanted = (vtolMode ? 0.0f : b) + 1.0f;
      // On the ground thrust is all or nothing, by whether a climb is wanted; in the air it is
      // trimmed from its current value.
      thrustWanted = landContact ? (wantedClimbRate > 0.0f ? 1.0f : 0.0f) : thrust + 0.1f * ev;
    } else {
      // An AI pilot in states 1, 7 and 8 keeps its nozzle setting; the take-off branch below reads
      // it to allow an earlier rotation.
      if (driverIsPlayer || (planeState != 1 && planeState != 7 && planeState != 8)) thrustVectorWanted = 0.0f;
      if (std::fabs(pilotSpeed) < 2.0f) {
        thrustWanted = 0.0f;
        pilotBrake = 1.0f;
      } else if (vz - pilotSpeed > 5.0f) {
        thrustWanted = 0.0f;
        pilotBrake = std::clamp(0.2f * (vz - pilotSpeed), 0.0f, 1.0f);
      } else {
        pilotBrake = 0.0f;
        thrustWanted = thrust + 0.1f * es;
      }
    }
  } else {
    thrustVectorWanted = 0.0f;
  }
  (void)nearGround;
  // 11: the height floor.
  pilotHeight = std::max(pilotHeight, std::min(0.5f * vz + 10.0f, 20.0f));
  // 12: the landing phases belong to the aircraft AI (the taxiing only to an AI driver).
  float landingPitch = 0.0f;
  // 0 leaves pitch to the later stages, 1 means landingPitch is the pitch target, and 2 means the
  // elevator is already set and must not be overwritten.
  int landingSet = 0;
  if (planeState != 2 && planeState != 1 && planeState != 10 &&
      (!driverIsPlayer || (planeState != 0 && planeState != 11))) {
    landingSet = LandingController(et, H, en, landing, landingPitch);
  }
  // 13: the bank command.
  pilotSpeed = std::min(pilotSpeed, 1.5f * V);
  float B = bankCommand, R = 0.0f;
  if (autoHeading) {
    // Turns are gentler when slow: a heading error of 0.1 rad asks for a bank of 0.132 at landing
    // speed and 0.4 at twice that.
    const float Y = Interpolate(vz, landing, 2.0f * landing, 0.33f, 1.0f);
    B = -4.0f * Y * et;
  }
  // The bank limit widens from 0.4 at stall speed to 0.95 at twice it. The stall > 0 test also
  // guards the division.
  if (autoHeight && vz < 2.0f * stall && stall > 0.0f) {
    const float c = std::clamp((vz - stall) / stall, 0.0f, 1.0f);
    B = std::clamp(B, -(0.55f * c + 0.4f), 0.55f * c + 0.4f);
  }
  B = std::clamp(B, -0.95f, 0.95f);
  float G = 1.0f;
  bool elevatorSet = landingSet == 2;
  if (planeState == 1) {
    if (!autoHeading && !landContact && (!driverIsPlayer || h >= 2.0f)) planeState = 2;
    if (!landContact) {
      // The gear comes up at 10 m only with flying speed, but at 50 m regardless. The climb-out
      // ends at 30 m, where an AI pilot's height target restarts just above the present height.
      if ((h >= 10.0f && vz > landing) || h >= 50.0f) {
        pilotGear = false;
        if (h >= 30.0f) {
          planeState = 2;
          if (!driverIsPlayer) {
            pilotFlaps = 0;
            pilotHeight = h + 5.0f;
          }
        }
      }
    }
    if (!driverIsPlayer) {
      const float s1 = std::min(landing, 65.0f);
      // Rotation starts at s1, or at 30% of it with the nozzles more than half deflected: for s1 =
      // 50, at 15 m/s. A negative elevator raises the nose, so being below the target pitch pulls
      // up.
      if (vz >= s1 || (thrustVectorWanted > 0.5f && vz >= 0.3f * s1)) {
        elevatorWanted = (pitch - (landContact ? 10.0f : 13.0f) * kPlaneDeg) * 10.0f;
        if (type->flaps) pilotFlaps = 1;
        // G caps the aileron at the end, keeping the wings from being rolled until 10 m up.
        G = !landContact && h >= 10.0f ? 0.3f : 0.0f;
        elevatorSet = true;
      } else if (vz >= 0.4f * s1) {
        float target = pitch;
        if (vz >= 0.7f * s1) {
          target = pitch - 7.0f * kPlaneDeg;
          if (type->flaps) pilotFlaps = 1;
        }
        elevatorWanted = target * 10.0f;
        G = 0.0f;
        elevatorSet = true;
      } else {
        elevatorWanted = 0.0f;
        elevatorSet = true;
      }
    }
  }
  // 14: pitch and roll.
  if (autoSteer) {
    float k = 0.025f * vz;
    // Softens steering near standstill: k runs from 10 at rest to 0.3 at 12 m/s, where it meets
    // the linear part without a step. The rudder divides by k, so it is weakest when stopped.
    if (k < 0.3f) k = k < 0.0f ? 10.0f : 10.0f - 32.333332f * k;
    rudderWanted = std::clamp((landContact || vtolMode ? -200.0f : -200.0f * R) * en / k, -1.0f, 1.0f);
    if (!elevatorSet) {
      float Pt = 0.0f;
      if (landingSet == 1) {
        Pt = landingPitch;
      } else if (std::fabs(pitchCommand) < 0.99f) {
        Pt = pitchCommand;
      } else if (autoHeight && IsEngineOn()) {
        AutoFlaps(1.0f);
        AutoGear(false);
        // Uses the clearance about two seconds ahead, so the nose rises before the terrain does.
        // At 100 m/s, being 10 m low adds 0.05.
        if (!vtolMode) Pt = pitch + (vz > 1.0f ? 0.5f / vz : 0.5f) * (pilotHeight - W);
        if (type->vtol) Pt = std::min(Pt, 0.9f * Interpolate(vz, 0.5f * stall, stall, 0.0f, 1.0f));
        // The steeper the bank, the less nose-down is allowed: -0.3 at bank 0.5, -0.05 from about
        // 0.68.
        Pt = std::max(Pt, std::min(1.4f * std::fabs(bank) - 1.0f, -0.05f));
        if (!landContact && !GetObjectContact() && !GetWaterContact() && stall > 0.0f) {
          const float size2 = ms.SquareSize();
          const float aoa = size2 > 1e-6f ? 0.05235988f - ms.y / std::sqrt(size2) : 0.0f;
          // g is stall danger from 0 to 1, the worse of angle of attack beyond 8 degrees and speed
          // below twice the stall. At 1.5 times stall speed it is at least 0.5, which cuts the
          // bank limit to 0.625 and the pitch ceiling to 0.35.
          const float g = std::clamp(std::max((aoa - 8.0f * kPlaneDeg) * 2.6043534f, (2.0f * stall - vz) / stall), 0.0f, 1.0f);
          float Lb = 0.3f + 0.65f * (1.0f - g);
          if (type->maxSpeed < 450.0f) Lb = std::min(Lb, 0.7f);
          B = std::clamp(B, -Lb, Lb);
          if (!type->vtol) {
            if (planeState != 5) thrustWanted = std::max(thrustWanted, g);
            if (g > 0.3f) pilotBrake = 0.0f;
          }
          // Limits the dive by height: at 100 m/s, -0.1 at 90 m and -0.7 from 360 m.
          Pt = std::max(Pt, Interpolate(h, 0.25f * vz * 3.6f, vz * 3.6f, -0.1f, -0.7f));
          Pt = std::min(Pt, 0.7f * (1.0f - g));
        }
      }
      if ((!IsEngineOn() || !autoHeight) && landingSet != 1) Pt = std::fabs(pitchCommand) < 0.99f ? Pt : 0.0f;
      Pt = std::clamp(Pt, -0.7f, 0.7f);
      // Surfaces bite less at low speed, so the gain rises from 4 at 40 m/s to 40 at 4 m/s; the
      // 0.1 floor prevents division by zero.
      const float E = (Pt - pitch) * 4.0f / std::max(std::min(0.025f * vz, 1.0f), 0.1f);
      // Bank beyond 0.4 adds up elevator to hold the nose up in the turn.
      elevatorWanted = -E - std::max(std::fabs(bank) - 0.4f, 0.0f);
    }
    if (autoHeight) {
      const float span = h > defPilotHeight + 100.0f ? 40.0f : h < defPilotHeight ? 10.0f : h;
      // Being below the wanted height costs bank, so climbing comes before turning: 40 m low with
      // a span of 60 leaves two thirds of the limit.
      float q = std::clamp(1.0f - 0.5f * (pilotHeight - h) / span, 0.1f, 1.0f);
      if (planeState == 1) q = std::min(q, Interpolate(h, 10.0f, 30.0f, 0.1f, 1.0f));
      B = std::clamp(B, -0.95f * q, 0.95f * q);
    }
    aileronWanted = (B - bank) * (vtolMode ? 4.0f : 2.0f);
    // Spinning at 10 rad/s or more, the surfaces are centred instead of chasing an attitude that
    // changes too fast.
    if (AngularVelocity().SquareSize() >= 100.0f) {
      rudderWanted = aileronWanted = elevatorWanted = 0.0f;
      thrustWanted = 0.5f;
    }
    aileronWanted = std::clamp(aileronWanted, -G, G);
  }
  // 15.
  thrustWanted = std::clamp(thrustWanted, 0.0f, 1.0f);
  return true;
}
