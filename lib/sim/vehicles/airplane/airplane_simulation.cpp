// The aeroplane's flight model: engine, thrust, control surfaces, gear, flaps, lift, drag and
// friction, and the contacts with objects, ground and water, integrated by the shared
// rigid-body step.

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "render_base/surface_info.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

// Advances the aeroplane by one time step. Simulate first moves engine, thrust, surfaces, gear,
// flaps and thrust vector toward their wishes at limited rates, so the forces that follow use this
// step's positions. Unless the aeroplane rests, is attached or has outdated state, it then sums
// forces and torques in model space, turns them to world space, adds gravity and passes them to
// the contact phase with a predicted frame. That frame becomes the new transform after effects and
// turrets are handled. The stall factor feeds both the stall torque and the drag.
SIM_DEFINE_CLASS_TOKEN(Airplane)

namespace {

constexpr float kPlaneGravity = 9.8066f;

// Moves `value` toward `target` by at most `down` x dt downward and `up` x dt upward.
float PlaneApproach(float value, float target, float down, float up, float dt) {
  // The step is cut to the remaining distance, so the target is never overshot: from 0 toward 1
  // with up 0.4 and dt 0.5 the result is 0.2. A negative dt would cross the clamp's limits and
  // must not be passed.
  return value + std::clamp(target - value, -down * dt, up * dt);
}

// The surface height with roads and water under a point; 0 without a landscape.
float PlaneSurfaceY(const Vector3& p) { return TheLandscape ? TheLandscape->RoadSurfaceYAboveWater(p) : 0.0f; }

}  // namespace

Airplane::Airplane(EntityType* type) : PlaneOrHeli(type) {
  soundVariation = 1.0f - 0.05f * GRandGen.RandomValue();
  // Starts at rest; Simulate wakes it once there is thrust with the engine turning, or enough
  // motion.
  SetResting(true);
}

const AirplaneType* Airplane::PlaneType() const { return DynCast<const AirplaneType>(GetEntityType()); }
AirplaneVisualState* Airplane::PlaneState() const { return DynCast<AirplaneVisualState>(&CurrentState()); }

float Airplane::AltitudeFactor(float y) const {
  const AirplaneType* type = PlaneType();
  return type ? type->AltitudeFactor(y) : 1.0f;
}

float Airplane::ForwardSpeed() const { return CurrentState().ModelSpeed().z; }

float Airplane::GetGearRetraction() const {
  const AirplaneType* type = PlaneType();
  const AirplaneVisualState* state = PlaneState();
  // 0 means down and 1 up, so fixed gear reports 0. Damaged gear heads for -0.66, so the result
  // can be negative.
  return type && type->retractableGear && state ? state->gearsUp : 0.0f;
}

float Airplane::GetStallFactor() const {
  const AirplaneType* type = PlaneType();
  const AirplaneVisualState* state = PlaneState();
  if (!type || !state || GetLandContact()) return 0.0f;
  float c = 1.0f;
  if (type->vtol) {
    // Vectored thrust lowers the speed at which the stall begins. Thrust 0.25 counts half and
    // anything from 0.5 counts fully, so with the vector at 1 and thrust 0.5, c is 0 and there is
    // no stall.
    const float tf = thrust < 0.0f ? 0.0f : thrust > 0.5f ? 1.0f : 2.0f * thrust;
    c = 1.0f - std::max(state->thrustVector * tf, 0.0f);
  }
  // Also keeps the division below away from a zero or tiny divisor.
  if (c * type->stallSpeed <= 0.1f) return 0.0f;
  const Vector3& v = state->ModelSpeed();
  // The speed share is 1 up to 0.8 of the reduced stall speed, 0.8 at that speed itself, and never
  // less than 0.3.
  const float b = std::min(std::max(1.5f - v.z / (c * type->stallSpeed), 0.0f) + 0.3f, 1.0f);
  const float size2 = v.SquareSize();
  // The angle is 3 degrees plus roughly the angle by which the motion points below the nose. The
  // next line gives 0 up to 10 degrees and 1 from 25, so slow flight straight along the nose does
  // not stall by itself.
  const float aoa = size2 > 1e-6f ? 0.05235988f - v.y / std::sqrt(size2) : 0.0f;
  const float d = std::clamp((std::fabs(aoa) - 0.174532935f) * 3.8197186f, 0.0f, 1.0f);
  return d * b * c;
}

void Airplane::ConsumeFuel(float amount) {
  auto* state = DynCast<TransportVisualState>(GetVisualState());
  const EntityAIType* type = GetAIType();
  if (!state || !type || amount == 0.0f) return;
  const bool had = state->fuel > 0.0f;
  // A negative amount refills, up to the capacity.
  state->fuel = std::clamp(state->fuel - amount, 0.0f, std::max(type->_fuelCapacity, 0.0f));
  // Compares before and after, so the event fires once as the tank runs dry and not on each later
  // step.
  if (had && !(state->fuel > 0.0f)) OnBoolEvent(EEFuel, false);
}

void Airplane::Simulate(float deltaT, int precision) {
  const float dt = deltaT;
  const AirplaneType* type = PlaneType();
  AirplaneVisualState* state = PlaneState();
  if (!type || !state) {
    PlaneOrHeli::Simulate(deltaT, precision);
    return;
  }
  // 1-3: dead test, fuel, engine.
  isDeadNow = isDeadNow || IsDead();
  const bool dead = isDeadNow;
  // Uses the thrust of the previous step: about 0.33 a second at full thrust and 0.03 at none. An
  // engine running down still burns fuel until rpm reaches 0.
  if (state->rpm > 0.0f) ConsumeFuel((thrust * thrust + 0.1f) * dt * 0.3f);
  if (dead) {
    EngineOff();
    pilotBrake = 1.0f;
  }
  if (!(state->fuel > 0.0f)) EngineOff();
  if (!IsEngineOn()) {
    // Only the wish is cleared; the thrust itself runs down below, taking about 1.4 s from full.
    thrustWanted = 0.0f;
    if (GetLandContact()) pilotBrake = 1.0f;
  }
  // 4-5: engine speed and thrust.
  state->rpm = std::clamp(PlaneApproach(state->rpm, IsEngineOn() ? 1.0f : 0.0f, 0.1f, 0.1f, dt), 0.0f, 1.0f);
  // Full thrust takes 2.5 s to build, falling faster than it rises.
  thrust = std::clamp(PlaneApproach(thrust, thrustWanted, 0.7f, 0.4f, dt), 0.0f, 1.0f);
  rotorSpeed = (thrust + 0.4f) * state->rpm * 10.0f;
  state->rotorPosition += rotorSpeed * dt * 20.0f;
  // 6: the altitude band and the control surfaces' authority.
  const Vector3 ms = state->ModelSpeed();
  const float vz = ms.z;
  const float altitude = AltitudeFactor(state->Position().y);
  const float landing = type->landingSpeed;
  // The surfaces do nothing below 0.325 of the landing speed and reach full effect at 0.975 of it,
  // before altitude thins the result.
  const float effectiveness =
      landing > 0.0f ? std::clamp(std::fabs(vz) / (landing * 0.65f) - 0.5f, 0.0f, 1.0f) * altitude : 0.0f;
  // 7: the rudder against sideslip.
  const float k = vz < 83.333336f ? -0.4f : vz > 194.44444f ? -0.1f : -0.4f + (vz - 83.333336f) * 0.3f * 0.009f;
  // The factor runs from -0.4 at 300 km/h to -0.1 at 700 km/h, so the correction weakens with
  // speed.
  const float slip = k * ms.x;
  // The correction joins a wish of the same sign or a centred rudder, but never fights the pilot.
  // With slip -0.4, a wish of -0.2 becomes -0.6 while 0.5 stays 0.5.
  const float rudderTarget = rudderWanted * slip >= 0.0f ? rudderWanted + slip : rudderWanted;
  // 8: slow on the ground, no roll or pitch.
  const float u = std::min(landing * 0.5f, 25.0f);
  // Below 13.5 the limit is 0 and both controls are locked; it opens gradually above that. The
  // wishes themselves are overwritten, so the position update sends the limited values.
  if (u > vz && GetLandContact()) {
    const float v = std::clamp((vz - 13.5f) / (0.5f * u), 0.0f, 1.0f);
    aileronWanted = std::clamp(aileronWanted, -v, v);
    elevatorWanted = std::clamp(elevatorWanted, -v, v);
  }
  // 9: the surfaces.
  state->rudder = std::clamp(PlaneApproach(state->rudder, rudderTarget, 4.0f, 4.0f, dt), -1.0f, 1.0f);
  state->aileron = std::clamp(PlaneApproach(state->aileron, aileronWanted, 4.0f, 4.0f, dt), -1.0f, 1.0f);
  state->elevator = std::clamp(PlaneApproach(state->elevator, elevatorWanted, 4.0f, 4.0f, dt), -1.0f, 1.0f);
  // 10, 12: gear and its events.
  bool servoMoves = false;
  {
    // The later tests win: damage overrides the pilot's choice, and fixed gear overrides both.
    float target = pilotGear ? 0.0f : 1.0f;
    if (gearDamage) target = -0.66f;
    if (!type->retractableGear) target = 0.0f;
    servoMoves = std::fabs(target - state->gearsUp) > 0.01f;
    const float before = state->gearsUp;
    state->gearsUp =
        std::clamp(PlaneApproach(state->gearsUp, target, type->gearDownRate, type->gearUpRate, dt), -1.0f, 1.0f);
    // Comparing with the value before the move raises each event just once, on the step that
    // crosses the threshold, such as 0.94 to 0.96.
    if (before < 0.95f && state->gearsUp >= 0.95f) OnBoolEvent(EEGear, false);
    if (before > 0.05f && state->gearsUp <= 0.05f) OnBoolEvent(EEGear, true);
  }
  // 11: canopy.
  if (type->cabinOpening) {
    float target = state->cabinPos;
    // Without a request, a dead aeroplane's canopy stays where it is. With a driver, the tests
    // below override this: open when parked with the engine nearly still, closed in the air or
    // when moving. Squared speeds from 1 to 4 on the ground leave the request in force unless the
    // engine is fast and nobody can get out.
    if (!dead || cabinOpenRequest) target = cabinOpenRequest ? 1.0f : 0.0f;
    if (GetDriver()) {
      const float speed2 = Speed().SquareSize();
      if (state->rpm <= 0.1f && GetLandContact() && speed2 < 1.0f) {
        target = 1.0f;
      } else if (state->rpm >= 0.7f && !CanGetOut()) {
        target = 0.0f;
      } else if (!GetLandContact() || speed2 > 4.0f) {
        target = 0.0f;
      }
    }
    state->cabinPos = std::clamp(PlaneApproach(state->cabinPos, target, 0.5f, 0.5f, dt), 0.0f, 1.0f);
  }
  // 13-14: flaps and the servo.
  if (type->flaps) {
    // Settings 0, 1 and 2 become 0, 0.5 and 1; one notch takes about 1.5 s.
    const float target = static_cast<float>(pilotFlaps) * 0.5f;
    servoMoves = servoMoves || std::fabs(target - state->flaps) > 0.01f;
    state->flaps = std::clamp(PlaneApproach(state->flaps, target, 0.33f, 0.33f, dt), 0.0f, 1.0f);
  }
  servoLevel = PlaneApproach(servoLevel, servoMoves ? 1.0f : 0.0f, 2.0f, 2.0f, dt);
  // 15: air brake.
  {
    float target = pilotBrake;
    // Death sets pilotBrake to 1, yet the air brake still closes here.
    if ((GetLandContact() && std::fabs(vz) < 10.0f) || dead) target = 0.0f;
    state->brake = std::clamp(PlaneApproach(state->brake, target, 1.0f, 1.0f, dt), 0.0f, 1.0f);
  }
  // 16: thrust vector.
  if (type->vtol && IsEngineOn()) {
    float s = std::clamp(thrustVectorWanted, 0.0f, 1.0f);
    if (type->vtol >= 3 && GetLandContact()) s = driverIsPlayer ? std::max(s, 0.8f) : 1.0f;
    // Without a tilt wish the vector waits at 0 in hover mode and at -1 otherwise. Values below 0
    // turn no thrust, so from -1 the jet needs a second to reach 0 and then two more for full
    // tilt.
    const float target = s > 0.0f ? s : vtolMode ? 0.0f : -1.0f;
    const float rate = state->thrustVector <= 0.0f ? 1.0f : 0.5f;
    state->thrustVector = std::clamp(PlaneApproach(state->thrustVector, target, rate, rate, dt), -1.0f, 1.0f);
  }
  // 17: wheels.
  if (GetLandContact()) {
    wheelSpeed = PlaneApproach(wheelSpeed, vz, 100.0f, 100.0f, dt);
  } else {
    wheelSpeed = PlaneApproach(wheelSpeed, 0.0f, 10.0f, 10.0f, dt);
  }
  state->wheelPhase += wheelSpeed * dt;
  // 18-19: waking; a resting aeroplane holds still.
  if ((std::fabs(thrust) > 0.0f && state->rpm > 0.0f) || Speed().SquareSize() > 0.1f ||
      AngularVelocity().SquareSize() > 0.1f) {
    WakeUp();
  }
  AirImpulseWake();
  // Tested after both wakings, so an aeroplane woken in this step keeps its motion. Momentum goes
  // along with speed, or it would start turning again when woken.
  if (IsStopped()) {
    ClearPendingImpulses();
    SetSpeed(Vector3(0, 0, 0));
    SetAngularMomentum(Vector3(0, 0, 0));
  }
  // 20: the physics.
  if (!IsStopped() && !IsAttached() && !AirStateOutOfDate()) {
    const float m = GetMass();
    const Vector3 position = state->Position();
    const float h = position.y - PlaneSurfaceY(position);
    // From km/h to m/s: 720 becomes 200.
    const float V = type->maxSpeed * 0.2777778f;
    Vector3 force(0, 0, 0), torque(0, 0, 0), friction(0, 0, 0), torqueFriction(0, 0, 0);
    const LODShape* shape = GetShape();
    const float bounding = shape ? shape->BoundingSphere() : GetRadius();
    const float r = GetRadius();
    // 22-23: thrust.
    float cosA = 1.0f, sinA = 0.0f;
    // A vector of 1 is 90 degrees, all thrust upward; 0.5 splits it into 0.707 up and 0.707
    // forward.
    if (type->vtol && state->thrustVector > 0.0f) {
      cosA = std::cos(state->thrustVector * 1.5707964f);
      sinA = std::sin(state->thrustVector * 1.5707964f);
    }
    float boost = 1.85f;
    // The square root cancels the one in t below. Where this term is the larger, full thrust at
    // low altitude gives 34.125 * 0.3017, about 10.3, just above gravity, whatever the top speed:
    // enough to rise vertically.
    if (type->vtol >= 3 && V > 0.0f) boost = std::max(1.85f, 34.125f / std::sqrt(V));
    const float boostFactor = Interpolate(vz, 0.2f * V, 0.5f * V, boost, 1.0f);
    cosA *= boostFactor;
    sinA *= boostFactor;
    // Works as an acceleration, multiplied by the mass below. The speed factor is 1 at 66% of top
    // speed and 0 at 115%, so thrust is still left at top speed to balance drag.
    const float t = Interpolate(vz, 0.66f * V, 1.15f * V, 1.0f, 0.0f) * std::sqrt(std::max(V, 0.0f)) * state->rpm *
                    thrust * altitude * 0.3017415266770583f;
    force.y += m * t * sinA;
    force.z += m * t * cosA;
    // 24: lift with ground effect.
    float groundEffect = 0.0f;
    if (const float R = bounding * 1.5f; R > 0.0f) {
      // Full up to half of R above the surface and gone at 1.5 R. At a height of R, e is 0.5 and
      // the effect 0.025, against a maximum of 0.1.
      const float e = std::clamp(1.5f - h / R, 0.0f, 1.0f);
      groundEffect = e * e * 0.1f;
    }
    force += type->GetLift(ms, m, position.y, state->flaps, groundEffect);
    // 25: hover controls.
    if (type->vtol && state->thrustVector > 0.1f) {
      // These torques replace the surfaces, which have no effect at hover speeds. They weigh 1 at
      // 0.8 of the stall speed and 0 at landing speed, blended over squared speed to spare a root.
      const float ss = 0.8f * type->stallSpeed;
      const float w = Interpolate(Speed().SquareSize(), ss * ss, landing * landing, 1.0f, 0.0f);
      torque.x += 5.0f * m * state->elevator * w;
      torque.z += 5.0f * m * state->aileron * w;
      torque.y += -5.0f * m * state->rudder * w;
    }
    // 26: nose-wheel steering.
    if (GetLandContact() && std::fabs(vz) < 25.0f && state->Orientation().Up().y > 0.0f) {
      const float a = std::fabs(vz);
      // Steering grows to 1 at 6.67 m/s and fades to 0 at 25, where the two pieces and the end of
      // the condition meet without a jump.
      const float s = a < 6.67f ? a * 0.14992504f : (25.0f - a) * 0.054555375f;
      const float kk = std::min(s, 40.0f) * type->wheelSteeringSensitivity * 40.0f;
      torque.y += 0.75f * (-m * state->rudder * kk);
    }
    // 27: control surfaces.
    const float roll = m * state->aileron * effectiveness * kPlaneGravity * r * type->aileronSensitivity / 6.0f * 0.8f;
    torque.z += 5.0f * roll;
    const float pitch = m * (state->elevator + elevatorTrim) * type->elevatorSensitivity * effectiveness * 5.88395977f;
    torque.x += 5.0f * pitch;
    float stallTorque = 0.0f;
    // A dead aeroplane gets the full upset at any speed. A live one gets it only in the air below
    // 0.65 of landing speed, scaled by the stall factor.
    if (dead) {
      stallTorque = m;
    } else if (std::fabs(vz) < 0.65f * landing && !GetLandContact()) {
      stallTorque = m * GetStallFactor();
    }
    torque.x += 2.5f * stallTorque;
    torque.z += 1.5f * stallTorque;
    // 28: aerodynamics.
    if (ms.SquareSize() > 1.0f) {
      // A rudder with the same sign as the sideways motion loses its force as the sideslip grows,
      // reaching none at 5 degrees, whose cosine is 0.99619472. With the opposite sign it keeps
      // full authority. The enclosing speed test also keeps the division by speed below from
      // meeting zero.
      float authority = 1.0f;
      if (state->rudder * ms.x > 0.0f) {
        const float c = std::fabs(vz) / std::sqrt(ms.x * ms.x + vz * vz);
        authority = c < 0.99619472f ? 0.0f : c > 1.0f ? 1.0f : (c - 0.99619472f) * 262.792755f;
      }
      const float fy = m * state->rudder * authority * effectiveness;
      torque.y += -0.76f * r * fy;
      torque.z += 0.25f * fy;
      const float stall = GetStallFactor();
      const float speed = ms.Size();
      const Vector3 n = ms * (1.0f / speed);
      const float cx = (speed * 0.02f + speed * speed * 0.005f) * std::fabs(n.x);
      const float cy = (speed * 0.2f + speed * speed * 0.02f) * std::fabs(n.y);
      const Vector3 drag(-cx * n.x * 7.5f, -cy * n.y, -(0.15f * cx + 0.05f * cy) * stall * n.z);
      force += drag * (m * altitude);
      // Runs from 0.04 to 0.34, so a full stall makes the sideways and vertical motion turn the
      // aeroplane 8.5 times as hard.
      const float s2 = stall * 0.3f + 0.04f;
      const float a = -m * s2 * ms.x * 0.15f;
      const float b = -m * s2 * ms.y;
      torque.y += -4.0f * a;
      torque.x += 4.0f * b;
      if (driverIsPlayer && std::fabs(state->elevator) < 0.001f && m > 0.0f) {
        // Has to follow the torque terms above, since it integrates their pitch sum to trim it out
        // over later steps. The mass is divided out again. The upper limit is 0 at landing speed
        // and 0.1 at 1.5 times that, so a slow aeroplane loses its trim.
        elevatorTrim -= (1.0f / m) * torque.x * 0.1f * dt;
        elevatorTrim = std::clamp(elevatorTrim, 0.0f, 0.1f * Interpolate(vz, landing, 1.5f * landing, 0.0f, 1.0f));
      }
    }
    // 29: friction.
    {
      const float fx = ms.x * std::fabs(ms.x) * 0.001f + ms.x * 0.1f;
      const float fy = ms.y * std::fabs(ms.y) * 0.0005f + ms.y * 0.05f;
      // Without an air brake, throttling back takes its place: this is 0 at full thrust and grows
      // with speed as the thrust drops.
      const float a = type->airBrake ? state->brake
                                     : Interpolate(vz, 0.0f, V, 0.0f, 2.0f) * (1.0f - state->rpm * thrust);
      // With flaps in, gear down and the brake full this is 0.5 + 3 + 1 = 4.5, against 1 with
      // everything retracted. Damaged gear at -0.66 drags more than lowered gear, 0.83.
      const float z = std::fabs(1.0f - state->gearsUp) * 0.5f + type->flapsFrictionCoef * (type->flaps ? state->flaps : 0.0f) +
                      3.0f * a + 1.0f;
      const float fz = (vz * std::fabs(vz) * 0.00006f + vz * 0.006f) * z;
      friction = Vector3(0.1f * fx, 0.1f * fy, fz) * (m * altitude);
    }
    // 30: world space, the predicted frame, gravity.
    const Matrix3& orientation = state->Orientation();
    // Rotated before gravity is subtracted, so that gravity stays vertical whatever the attitude.
    force = orientation * force;
    torque = orientation * torque;
    friction = orientation * friction;
    torqueFriction = AngularMomentum() * 2.0f;
    EntityVisualState& predicted = PredictAirState(dt);
    // 30-31: gravity, the contacts, rest and integration.
    force.y -= m * kPlaneGravity;
    // A zero step adds no contacts or forces, but the code after it still runs.
    if (dt > 0.0f) {
      PlaneForces sums;
      sums.force = force;
      sums.torque = torque;
      sums.friction = friction;
      sums.torqueFriction = torqueFriction;
      PlaneContactPhase(dt, precision, predicted, sums);
    }
    // 32: in view, the wheels' dust, the vectored jet's downwash and the damage smoke; the move.
    if (EffectsInView()) SurfaceEffects(dt, precision);
    // Needs the old and the new orientation, so it must come before SetTransform replaces the
    // current one.
    CompensateTurrets(CurrentState().Orientation(), predicted.Orientation());
    SetTransform(predicted.Transform());
    SetSpeed(Speed());
  }
  // 32: a dead aeroplane that touched something is marked destroyed.
  if (dead && (GetLandContact() || GetObjectContact())) MarkDestroyed();
  // 34.
  PlaneOrHeli::Simulate(deltaT, precision);
}

void Airplane::SurfaceEffects(float dt, int precision) {
  const AirplaneType* type = PlaneType();
  const AirplaneVisualState* state = PlaneState();
  const Vector3 ms = state->ModelSpeed();
  // An up component of 0.3 allows a tilt of about 72 degrees; beyond that, or nearly still, no
  // wheel dust is raised. The type and state are used unchecked, as Simulate calls this only after
  // finding both.
  if (GetLandContact() && state->Orientation().Up().y >= 0.3f && std::fabs(ms.z) > 1.0f) {
    float density = 0.0f;
    const float amount = WheelDustValues(contactDust, contactStrength, pilotBrake, ms.z, GetMass(), density);
    if (amount > 0.2f) {
      // The dust starts a tenth of a second of motion ahead of the wheel points.
      UpdateWheelDust(dt, precision, amount, density, type->leftDustPos + ms * 0.1f, type->rightDustPos + ms * 0.1f,
                      type->leftDustEffect, type->rightDustEffect);
    }
  }
  // At 0 or below the jet points straight back and makes no downwash.
  if (state->thrustVector > 0.0f) {
    UpdateDownwash(dt, precision, state->thrustVector * thrust, ms.z, type->dustEffect, type->waterEffect);
  }
  if (IsEngineOn()) UpdateDamageSmoke(dt, precision, state->rpm, type->damageEffect);
}
