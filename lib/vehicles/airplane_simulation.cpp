// The aeroplane's flight model: engine, thrust, control surfaces, gear, flaps, lift, drag and
// friction, and the contacts with objects, ground and water, integrated by the shared
// rigid-body step.

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "render_base/surface_info.hpp"
#include "terrain/landscape.hpp"
#include "vehicles/predict_visual_state.hpp"
#include "vehicles/vehicle_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(Airplane)

namespace {

constexpr float kPlaneGravity = 9.8066f;

// Zero gives 0, so friction built on the sign vanishes for a speed of exactly zero.
float PlaneSign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

// Moves `value` toward `target` by at most `down` x dt downward and `up` x dt upward.
float PlaneApproach(float value, float target, float down, float up, float dt) {
  // Stops at the target without overshooting. From 0.2 toward 1 with `up` 0.4 and dt 0.1 the
  // result is 0.24. The bounds need dt and both rates to be non-negative.
  return value + std::clamp(target - value, -down * dt, up * dt);
}

// Returns the part beyond the limit, not the whole value: with limit 2, 3 gives 1, -3 gives -1 and
// 1.5 gives 0.
float PlaneDeadZone(float x, float limit) { return std::fabs(x) < limit ? 0.0f : x - limit * PlaneSign(x); }

// The surface height with roads and water under a point; 0 without a landscape.
float PlaneSurfaceY(const Vector3& p) { return TheLandscape ? TheLandscape->RoadSurfaceYAboveWater(p) : 0.0f; }

// A model-space friction limited to ten times each speed component, never of the other sign.
float PlaneLimitFriction(float f, float v) {
  // For f = 5 and v = 0.2 the result is 2. At v = 0 the limit is 0 and so is the friction, which
  // keeps it from pushing a still body.
  const float limit = 10.0f * v;
  if (f * v < 0.0f) return 0.0f;
  return std::fabs(f) > std::fabs(limit) ? limit : f;
}

}  // namespace

Airplane::Airplane(EntityType* type) : PlaneOrHeli(type) {
  soundVariation = 1.0f - 0.05f * GRandGen.RandomValue();
  SetResting(true);
}

const AirplaneType* Airplane::PlaneType() const { return DynCast<const AirplaneType>(GetEntityType()); }
AirplaneVisualState* Airplane::PlaneState() const { return DynCast<AirplaneVisualState>(&CurrentState()); }

float Airplane::AltitudeFactor(float y) const {
  const AirplaneType* type = PlaneType();
  return type ? type->AltitudeFactor(y) : 1.0f;
}

float Airplane::ForwardSpeed() const { return CurrentState().ModelSpeed().z; }

// Fixed gear reads as 0, fully down. Damaged gear can give a negative value, which the contact
// code also counts as down.
float Airplane::GetGearRetraction() const {
  const AirplaneType* type = PlaneType();
  const AirplaneVisualState* state = PlaneState();
  return type && type->retractableGear && state ? state->gearsUp : 0.0f;
}

// Product of three shares: d for the angle of the airflow, b for low speed and c for what the
// vectored jet does not carry. It is 0 on the ground, and also with the nozzle fully turned and
// thrust at 0.5 or more, since c is then 0.
float Airplane::GetStallFactor() const {
  const AirplaneType* type = PlaneType();
  const AirplaneVisualState* state = PlaneState();
  if (!type || !state || GetLandContact()) return 0.0f;
  float c = 1.0f;
  if (type->vtol) {
    const float tf = thrust < 0.0f ? 0.0f : thrust > 0.5f ? 1.0f : 2.0f * thrust;
    c = 1.0f - std::max(state->thrustVector * tf, 0.0f);
  }
  if (c * type->stallSpeed <= 0.1f) return 0.0f;
  const Vector3& v = state->ModelSpeed();
  // At exactly the stall speed (c = 1) this is 0.5 + 0.3 = 0.8; it reaches 1 at 0.8 times that
  // speed and falls to 0.3 from 1.5 times on.
  const float b = std::min(std::max(1.5f - v.z / (c * type->stallSpeed), 0.0f) + 0.3f, 1.0f);
  const float size2 = v.SquareSize();
  const float aoa = size2 > 1e-6f ? 0.05235988f - v.y / std::sqrt(size2) : 0.0f;
  // Nothing up to |aoa| 0.1745, then a linear rise to 1 at about 0.436; 0.3 gives about 0.48.
  const float d = std::clamp((std::fabs(aoa) - 0.174532935f) * 3.8197186f, 0.0f, 1.0f);
  return d * b * c;
}

void Airplane::ConsumeFuel(float amount) {
  auto* state = DynCast<TransportVisualState>(GetVisualState());
  const EntityAIType* type = GetAIType();
  if (!state || !type || amount == 0.0f) return;
  // Remembered so that the event fires once, on the step the tank runs dry, and not on each later
  // call with an empty tank.
  const bool had = state->fuel > 0.0f;
  state->fuel = std::clamp(state->fuel - amount, 0.0f, std::max(type->_fuelCapacity, 0.0f));
  if (had && !(state->fuel > 0.0f)) OnBoolEvent(EEFuel, false);
}

// One step in fixed order: controls and moving parts first, then forces in model space, their turn
// to world space, contacts at the predicted place, and integration. Later stages read values that
// earlier ones have just updated, so the stages cannot be reordered freely.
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
  // isDeadNow latches: once set, nothing in this step clears it.
  const bool dead = isDeadNow;
  // Burns 0.33 a second at full thrust and 0.03 at none. The test is on rpm, so an engine running
  // down still uses fuel.
  if (state->rpm > 0.0f) ConsumeFuel((thrust * thrust + 0.1f) * dt * 0.3f);
  if (dead) {
    EngineOff();
    pilotBrake = 1.0f;
  }
  // Tested after the burn, so the engine stops in the same step the fuel ends.
  if (!(state->fuel > 0.0f)) EngineOff();
  if (!IsEngineOn()) {
    thrustWanted = 0.0f;
    if (GetLandContact()) pilotBrake = 1.0f;
  }
  // 4-5: engine speed and thrust.
  state->rpm = std::clamp(PlaneApproach(state->rpm, IsEngineOn() ? 1.0f : 0.0f, 0.1f, 0.1f, dt), 0.0f, 1.0f);
  // Thrust rises from 0 to 1 in 2.5 seconds and falls back in about 1.4, while rpm takes 10
  // seconds either way.
  thrust = std::clamp(PlaneApproach(thrust, thrustWanted, 0.7f, 0.4f, dt), 0.0f, 1.0f);
  rotorSpeed = (thrust + 0.4f) * state->rpm * 10.0f;
  state->rotorPosition += rotorSpeed * dt * 20.0f;
  // 6: the altitude band and the control surfaces' authority.
  const Vector3 ms = state->ModelSpeed();
  const float vz = ms.z;
  const float altitude = AltitudeFactor(state->Position().y);
  const float landing = type->landingSpeed;
  // The surfaces do nothing up to 0.325 of the landing speed and have full authority from 0.975 of
  // it: for a landing speed of 60 that is 19.5 and 58.5. A landing speed of 0 would divide by
  // zero, hence the test.
  const float effectiveness =
      landing > 0.0f ? std::clamp(std::fabs(vz) / (landing * 0.65f) - 0.5f, 0.0f, 1.0f) * altitude : 0.0f;
  // 7: the rudder against sideslip.
  const float k = vz < 83.333336f ? -0.4f : vz > 194.44444f ? -0.1f : -0.4f + (vz - 83.333336f) * 0.3f * 0.009f;
  // The correction is opposite in sign to the sideways speed, with a gain of 0.4 below 83.3 that
  // falls to 0.1 at 194.4.
  const float slip = k * ms.x;
  // Added only where it does not oppose the pilot. With slip -0.4, a centred rudder aims at -0.4
  // while a wanted 0.5 stays 0.5. The target may pass 1; the clamp on the rudder itself holds the
  // range.
  const float rudderTarget = rudderWanted * slip >= 0.0f ? rudderWanted + slip : rudderWanted;
  // 8: slow on the ground, no roll or pitch.
  const float u = std::min(landing * 0.5f, 25.0f);
  if (u > vz && GetLandContact()) {
    // With u = 25 the allowed deflection is 0 up to a speed of 13.5 and 0.92 just below 25; from u
    // on there is no limit.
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
    // 0 is down and 1 is up. The order of the tests matters: damage overrides the pilot, and fixed
    // gear overrides damage.
    float target = pilotGear ? 0.0f : 1.0f;
    if (gearDamage) target = -0.66f;
    if (!type->retractableGear) target = 0.0f;
    servoMoves = std::fabs(target - state->gearsUp) > 0.01f;
    const float before = state->gearsUp;
    state->gearsUp =
        std::clamp(PlaneApproach(state->gearsUp, target, type->gearDownRate, type->gearUpRate, dt), -1.0f, 1.0f);
    // Comparing with the value before the move fires each event once, when its threshold is
    // crossed.
    if (before < 0.95f && state->gearsUp >= 0.95f) OnBoolEvent(EEGear, false);
    if (before > 0.05f && state->gearsUp <= 0.05f) OnBoolEvent(EEGear, true);
  }
  // 11: canopy.
  if (type->cabinOpening) {
    // A dead aeroplane with no open request keeps its canopy where it is. With a driver aboard the
    // tests below override the request: open when parked with the engine run down, closed in the
    // air or at a speed above 2.
    float target = state->cabinPos;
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
    const float target = static_cast<float>(pilotFlaps) * 0.5f;
    // Joined with the gear's result, so the servo runs while either part moves.
    servoMoves = servoMoves || std::fabs(target - state->flaps) > 0.01f;
    state->flaps = std::clamp(PlaneApproach(state->flaps, target, 0.33f, 0.33f, dt), 0.0f, 1.0f);
  }
  servoLevel = PlaneApproach(servoLevel, servoMoves ? 1.0f : 0.0f, 2.0f, 2.0f, dt);
  // 15: air brake.
  {
    float target = pilotBrake;
    // This value is the air brake alone; the wheels brake by pilotBrake in ContactPhase, so
    // clearing it here does not release them.
    if ((GetLandContact() && std::fabs(vz) < 10.0f) || dead) target = 0.0f;
    state->brake = std::clamp(PlaneApproach(state->brake, target, 1.0f, 1.0f, dt), 0.0f, 1.0f);
  }
  // 16: thrust vector.
  if (type->vtol && IsEngineOn()) {
    float s = std::clamp(thrustVectorWanted, 0.0f, 1.0f);
    // On the ground these types keep the nozzle turned up: at least 0.8 for a player, fully for
    // other drivers.
    if (type->vtol >= 3 && GetLandContact()) s = driverIsPlayer ? std::max(s, 0.8f) : 1.0f;
    // Below 0 the nozzle has no effect on thrust. Going from -1 to 0 takes one second before the
    // jet starts to turn, and 0 to 1 takes two more; vtolMode waits at 0 and so skips the first
    // part.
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
  // Must come before the rest test below, which throws pending impulses away.
  if (PendingImpulse().SquareSize() > 0.0f || PendingAngularImpulse().SquareSize() > 0.0f) WakeUp();
  if (IsStopped()) {
    ClearPendingImpulses();
    SetSpeed(Vector3(0, 0, 0));
    SetAngularMomentum(Vector3(0, 0, 0));
  }
  // 20: the physics.
  if (!IsStopped() && !IsAttached()) {
    const float m = GetMass();
    const Vector3 position = state->Position();
    const float h = position.y - PlaneSurfaceY(position);
    const float V = type->maxSpeed * 0.2777778f;
    Vector3 force(0, 0, 0), torque(0, 0, 0), friction(0, 0, 0), torqueFriction(0, 0, 0);
    const LODShape* shape = GetShape();
    const float bounding = shape ? shape->BoundingSphere() : GetRadius();
    const float r = GetRadius();
    // 22-23: thrust.
    float cosA = 1.0f, sinA = 0.0f;
    // Splits thrust between forward and up: 0 is all forward, 0.5 gives about 0.71 each way, 1 is
    // all up. Negative values count as forward.
    if (type->vtol && state->thrustVector > 0.0f) {
      cosA = std::cos(state->thrustVector * 1.5707964f);
      sinA = std::sin(state->thrustVector * 1.5707964f);
    }
    float boost = 1.85f;
    // Slower types get more push: V = 100 gives about 3.41, while V = 400 would give 1.71 and
    // takes the floor of 1.85.
    if (type->vtol >= 3 && V > 0.0f) boost = std::max(1.85f, 34.125f / std::sqrt(V));
    // The boost helps the start of the run and is gone at half of V.
    const float boostFactor = Interpolate(vz, 0.2f * V, 0.5f * V, boost, 1.0f);
    cosA *= boostFactor;
    sinA *= boostFactor;
    // Thrust fades out between 0.66 V and 1.15 V, which bounds level speed. It also scales with
    // rpm, so opening the throttle on an engine still running up gives little.
    const float t = Interpolate(vz, 0.66f * V, 1.15f * V, 1.0f, 0.0f) * std::sqrt(std::max(V, 0.0f)) * state->rpm *
                    thrust * altitude * 0.3017415266770583f;
    force.y += m * t * sinA;
    force.z += m * t * cosA;
    // 24: lift with ground effect.
    float groundEffect = 0.0f;
    if (const float R = bounding * 1.5f; R > 0.0f) {
      // For a bounding radius of 10, R is 15: the effect is full (0.1) up to a height of 7.5,
      // 0.025 at 15 and none from 22.5.
      const float e = std::clamp(1.5f - h / R, 0.0f, 1.0f);
      groundEffect = e * e * 0.1f;
    }
    force += type->GetLift(ms, m, position.y, state->flaps, groundEffect);
    // 25: hover controls.
    if (type->vtol && state->thrustVector > 0.1f) {
      const float ss = 0.8f * type->stallSpeed;
      // Hover control fades out as total speed nears the landing speed, where the surfaces, weak
      // at low speed, have taken over.
      const float w = Interpolate(Speed().SquareSize(), ss * ss, landing * landing, 1.0f, 0.0f);
      torque.x += 5.0f * m * state->elevator * w;
      torque.z += 5.0f * m * state->aileron * w;
      torque.y += -5.0f * m * state->rudder * w;
    }
    // 26: nose-wheel steering.
    if (GetLandContact() && std::fabs(vz) < 25.0f && state->Orientation().Up().y > 0.0f) {
      const float a = std::fabs(vz);
      // Steering peaks at about 1 near a speed of 6.67 and drops to 0 at 25; at 15 it is about
      // 0.55. The two slopes meet, so there is no jump.
      const float s = a < 6.67f ? a * 0.14992504f : (25.0f - a) * 0.054555375f;
      const float kk = std::min(s, 40.0f) * type->wheelSteeringSensitivity * 40.0f;
      torque.y += 0.75f * (-m * state->rudder * kk);
    }
    // 27: control surfaces.
    const float roll = m * state->aileron * effectiveness * kPlaneGravity * r * type->aileronSensitivity / 6.0f * 0.8f;
    torque.z += 5.0f * roll;
    // The trim adds to the stick, so it also fades with the surfaces' effectiveness.
    const float pitch = m * (state->elevator + elevatorTrim) * type->elevatorSensitivity * effectiveness * 5.88395977f;
    torque.x += 5.0f * pitch;
    float stallTorque = 0.0f;
    // Death applies the full upset torque at any speed, on the ground too; a living aeroplane gets
    // it only when slow and airborne, by its stall share.
    if (dead) {
      stallTorque = m;
    } else if (std::fabs(vz) < 0.65f * landing && !GetLandContact()) {
      stallTorque = m * GetStallFactor();
    }
    torque.x += 2.5f * stallTorque;
    torque.z += 1.5f * stallTorque;
    // 28: aerodynamics.
    if (ms.SquareSize() > 1.0f) {
      float authority = 1.0f;
      if (state->rudder * ms.x > 0.0f) {
        const float c = std::fabs(vz) / std::sqrt(ms.x * ms.x + vz * vz);
        // When rudder and sideways speed share a sign, the rudder loses its grip as the slip
        // grows: at vz = 100, a sideways speed of 5 leaves about 0.67 and 9 leaves nothing.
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
      // Along the nose this drag acts only through the stall factor; the ordinary forward
      // resistance is in the friction below.
      const Vector3 drag(-cx * n.x * 7.5f, -cy * n.y, -(0.15f * cx + 0.05f * cy) * stall * n.z);
      force += drag * (m * altitude);
      // Torque from sideways and vertical speed, with a factor from 0.04 in clean flight to 0.34
      // in a full stall.
      const float s2 = stall * 0.3f + 0.04f;
      const float a = -m * s2 * ms.x * 0.15f;
      const float b = -m * s2 * ms.y;
      torque.y += -4.0f * a;
      torque.x += 4.0f * b;
      // The trim works against the pitch torque summed so far, including its own share, so it has
      // to follow the other torque.x terms. It needs a player with a centred stick, and its
      // ceiling grows from 0 at the landing speed to 0.1 at 1.5 times that.
      if (driverIsPlayer && std::fabs(state->elevator) < 0.001f && m > 0.0f) {
        elevatorTrim -= (1.0f / m) * torque.x * 0.1f * dt;
        elevatorTrim = std::clamp(elevatorTrim, 0.0f, 0.1f * Interpolate(vz, landing, 1.5f * landing, 0.0f, 1.0f));
      }
    }
    // 29: friction.
    {
      const float fx = ms.x * std::fabs(ms.x) * 0.001f + ms.x * 0.1f;
      const float fy = ms.y * std::fabs(ms.y) * 0.0005f + ms.y * 0.05f;
      // Types without an air brake slow down by closing the throttle: at V with no thrust this is
      // 2, at full rpm and thrust 0.
      const float a = type->airBrake ? state->brake
                                     : Interpolate(vz, 0.0f, V, 0.0f, 2.0f) * (1.0f - state->rpm * thrust);
      // Lowered gear adds 0.5, raised gear nothing; gear hanging at -0.66 adds 0.83.
      const float z = std::fabs(1.0f - state->gearsUp) * 0.5f + type->flapsFrictionCoef * (type->flaps ? state->flaps : 0.0f) +
                      3.0f * a + 1.0f;
      const float fz = (vz * std::fabs(vz) * 0.00006f + vz * 0.006f) * z;
      friction = Vector3(0.1f * fx, 0.1f * fy, fz) * (m * altitude);
    }
    // 30: world space, the predicted frame, gravity.
    const Matrix3& orientation = state->Orientation();
    // Up to here the vectors are in model space. Gravity is added after the turn because it acts
    // along the world's vertical.
    force = orientation * force;
    torque = orientation * torque;
    friction = orientation * friction;
    torqueFriction = AngularMomentum() * 2.0f;
    const Ref<EntityVisualState> predicted = PredictVisualState(*this, dt);
    force.y -= m * kPlaneGravity;
    // The centre of mass keeps its world offset from the position, so contact torques are taken
    // about the place where the aeroplane will be.
    const Vector3 com = predicted->Position() + (WorldCenterOfMass() - state->Position());
    // 31: contacts, rest and integration.
    if (dt > 0.0f) ContactPhase(dt, *predicted, com, force, torque, friction, torqueFriction);
    // The land contact read here is the one ContactPhase has just set. UpdateStop gets its time
    // only while the aeroplane is braked and nearly still; anything else wakes it.
    if (pilotBrake > 0.5f && GetLandContact() && Speed().SquareSize() < 0.5f) {
      SetSpeed(Vector3(0, 0, 0));
      UpdateStop(dt);
    } else {
      WakeUp();
    }
    // Saved before ApplyForces changes the rotation.
    previousAngularVelocity = AngularVelocity();
    ApplyForces(dt, force, torque, friction, torqueFriction, 0.0f, true);
    // 32: in view, the wheels' dust, the vectored jet's downwash and the damage smoke.
    if (EffectsInView()) SurfaceEffects(dt, precision);
    // Commits the predicted place together with any push out of ground or objects that
    // ContactPhase gave it.
    SetTransform(predicted->Transform());
  }
  // 32: a dead aeroplane that touched something is marked destroyed.
  if (dead && (GetLandContact() || GetObjectContact())) MarkDestroyed();
  // 34.
  PlaneOrHeli::Simulate(deltaT, precision);
}

// Reads the dust and strength that ContactPhase stored in the same step. Type and state must
// exist, which Simulate has checked.
void Airplane::SurfaceEffects(float dt, int precision) {
  const AirplaneType* type = PlaneType();
  const AirplaneVisualState* state = PlaneState();
  const Vector3 ms = state->ModelSpeed();
  if (GetLandContact() && state->Orientation().Up().y >= 0.3f && std::fabs(ms.z) > 1.0f) {
    float density = 0.0f;
    const float amount = WheelDustValues(contactDust_, contactStrength_, pilotBrake, ms.z, GetMass(), density);
    if (amount > 0.2f) {
      // The emitters are moved along the motion by a tenth of the speed.
      UpdateWheelDust(dt, precision, amount, density, type->leftDustPos + ms * 0.1f, type->rightDustPos + ms * 0.1f,
                      type->leftDustEffect, type->rightDustEffect);
    }
  }
  if (state->thrustVector > 0.0f) {
    UpdateDownwash(dt, precision, state->thrustVector * thrust, ms.z, type->dustEffect, type->waterEffect);
  }
  if (IsEngineOn()) UpdateDamageSmoke(dt, precision, state->rpm, type->damageEffect);
}

// Finds contacts at the predicted place and adds their effect to the caller's world-space sums. It
// may also shift `predicted` and cut the current speed, so it has to run before the integration.
// Objects come first, then ground and water, then one crash report from the worst values gathered.
void Airplane::ContactPhase(float dt, EntityVisualState& predicted, const Vector3& com, Vector3& force,
                            Vector3& torque, Vector3& friction, Vector3& torqueFriction) {
  const AirplaneType* type = PlaneType();
  AirplaneVisualState* state = PlaneState();
  const float armor = type ? type->GetArmor() : 1.0f;
  const float m = GetMass();
  // Last step's contact, saved before the flags are cleared; it selects the level test further
  // down.
  const bool hadLand = GetLandContact() != 0;
  SetObjectContact(0);
  SetLandContact(0);
  SetWaterContact(0);
  Vector3 collision(0, 0, 0);
  float crash = 0.0f, loudness = 0.0f;
  const Vector3 ms = state->ModelSpeed();
  const Matrix3& orientation = predicted.Orientation();
  const float landing = type ? type->landingSpeed : 0.0f;
  const float V = type ? type->maxSpeed * 0.2777778f : 0.0f;

  // 1-2: objects, on the owning machine.
  if (IsLocal()) {
    AutoArray<CollisionContact> hits;
    GLandscapeSurface().ObjectCollision(hits, this, predicted, false, nullptr);
    if (hits.Size() > 0) SetObjectContact(1);
    for (const CollisionContact& c : hits) {
      Object* other = c.object;
      // Light objects give no push or damage, though the hit has already set the object contact.
      if (!other || other == this || other->GetMass() < 500.0f || other->IsLightweight()) continue;
      if (auto* entity = DynCast<Entity>(other)) entity->SetObjectContact(1);
      // Depth counts up to 0.2, which limits one contact's push to 6 times the mass.
      const float d = std::min(c.under, 0.2f);
      const Vector3 fc = c.direction * (m * 30.0f * d);
      collision += fc;
      torque += (c.position - com).CrossProduct(fc);
      const Vector3 u = Speed() - other->Speed();
      // Deep overlap is worked off by a tenth of the excess each step: a depth of 0.9 moves the
      // aeroplane by 0.05.
      if (c.under > 0.4f) {
        Matrix4P moved = predicted.Transform();
        moved.SetPosition(moved.Position() + c.direction * ((c.under - 0.4f) * 0.1f));
        predicted.SetTransform(moved);
      }
      // Negative below a relative speed of 5, so gentle touches leave the crash at its old value;
      // a relative speed of 10 gives 3.
      const float s = (u.SquareSize() - 25.0f) * 0.04f;
      crash = std::max(crash, s);
      loudness = std::max(loudness, s);
      if (u.SquareSize() > 25.0f) {
        // Cuts the relative speed to 5 but never makes the aeroplane faster than it was. Against a
        // still object a speed of 20 becomes 5, and later hits in this loop see that lower speed.
        Vector3 v = other->Speed() + u * (5.0f / u.Size());
        const float old = Speed().Size();
        if (v.Size() > old) v = v * (old / v.Size());
        SetSpeed(v);
      }
      const Vector3 f(20000.0f * PlaneSign(ms.x),
                      10000.0f * PlaneSign(ms.y) + 1000.0f * ms.y * std::fabs(ms.y) + 8000.0f * ms.y,
                      2000.0f * PlaneSign(ms.z) + 150.0f * ms.z * std::fabs(ms.z) + 250.0f * ms.z);
      friction += orientation * f * (m * 0.001f * std::min(c.under, 0.4f));
      torqueFriction += AngularMomentum() * 0.15f;
    }
  }

  // 3-7: ground and water, below 20 m.
  const Vector3 p = predicted.Position();
  const float h = p.y - PlaneSurfaceY(p);
  float deepestGround = 0.0f;
  bool waterContact = false;
  // Cleared even when too high for contacts, so no old strength feeds the dust.
  contactStrength_ = 0.0f;
  if (h < 20.0f) {
    const Vector3& up = orientation.Up();
    const bool upsideDown = up.y < 0.0f;
    const bool gearDown = GetGearRetraction() < 0.9f;
    bool level = up.y > 0.939692616f && gearDown;
    bool gearContact = !upsideDown && gearDown;
    if (hadLand) {
      float dX = 0.0f, dZ = 0.0f;
      if (TheLandscape) TheLandscape->RoadSurfaceYAboveWater(p, &dX, &dZ);
      const Vector3 rest = type && type->restingPlaneKnown
                               ? Vector3(type->restingPlane[0], type->restingPlane[1], type->restingPlane[2])
                               : Vector3(0, 1, 0);
      // Once on the ground, the resting plane is compared with the slope, so an aeroplane that
      // stands tilted on its wheels still counts as level.
      level = (orientation * rest).DotProduct(Vector3(-dX, 1.0f, -dZ).Normalized()) > 0.96592582629f;
      if (up.y < 0.2f) gearContact = false;
    }
    AutoArray<GroundContactPoint> contacts;
    const int points =
        GLandscapeSurface().GroundContact(contacts, this, predicted, 0.05f, 1.0f,
                                          level ? LandscapeSurface::kHintLandContact : LandscapeSurface::kHintGeometry,
                                          level);
    const int n = std::max(std::min(points, 3), contacts.Size());
    // Shares the support among the contacts so that their number does not change the total: six
    // contacts weigh 0.5 each. With points found but fewer than three contacts, n comes from
    // `points`, up to 3.
    const float w = n > 0 ? 3.0f / static_cast<float>(n) : 0.0f;
    float roughness = 0.0f, dust = 0.0f;
    const bool alive = !isDeadNow;
    for (const GroundContactPoint& c : contacts) {
      // A negative depth means the point is still above the surface.
      if (c.under < 0.0f) continue;
      float k;
      if (c.water) {
        // Water barely carries: at most 0.0005 for w = 1 against 0.1 for ground, a push of 0.04
        // times the mass instead of 8.
        k = std::min(c.under, 2.0f) * w * 0.00025f;
        const Vector3 fwm(ms.x * std::fabs(ms.x) * 0.0028f + ms.x * 0.28f, ms.y * std::fabs(ms.y) * 0.005f + ms.y * 0.5f,
                          ms.z * std::fabs(ms.z) * 0.0006f + ms.z * 0.2f);
        const Vector3 fw = orientation * fwm * (m * w);
        friction += fw;
        // Friction is gathered along the motion and acts against it, so its torque is subtracted.
        torque -= (c.position - com).CrossProduct(fw);
        waterContact = true;
        const float speed2 = Speed().SquareSize();
        if (speed2 > 64.0f) {
          // Starts at a speed of 8; hitting the water at 16 adds 2.4 for each contact, up to the
          // cap below.
          const float q = (speed2 / 64.0f - 1.0f) * 0.8f;
          crash += armor * q;
          loudness += q;
        }
        // A point more than 2 under water stops the engine at once, without the usual run-down.
        if (c.under > 2.0f) {
          crash += (c.under - 2.0f) * armor * w * 0.8f;
          state->rpm = 0.0f;
          EngineOff();
        }
        crash = std::min(crash, 10.0f * armor);
      } else {
        SetLandContact(1);
        deepestGround = std::max(deepestGround, c.under);
        k = std::min(c.under, 0.1f);
      }
      const Vector3 nv = Vector3(-c.dX, 1.0f, -c.dZ).Normalized();
      const Vector3 r = c.position - com;
      const Vector3 fs = nv * (m * k * w * 80.0f);
      torque += r.CrossProduct(fs);
      collision += fs;
      const Vector3 ln = predicted.DirectionWorldToModel(nv);
      // Splits the model-space speed into a part along the surface normal and a sliding part; the
      // wheel and scrape friction below works on the sliding part.
      const Vector3 vn = ln * ln.DotProduct(ms);
      const Vector3 vt = ms - vn;
      const float cc = k * w * 10.0f;
      if (c.surface) {
        // A contact without a surface keeps the values of the one before it.
        roughness = c.surface->GetRough() * 2.5f;
        dust = c.surface->GetDust() * 2.5f;
      }
      // The constant sideways term is 200 times the one along the nose, so the wheels roll forward
      // but resist skidding.
      const float fx = PlaneSign(vt.x) * cc * 100000.0f + roughness * cc * vt.x * 10000.0f;
      const float fy = (PlaneSign(vt.y) * 500.0f + vt.y * 300.0f) * cc + roughness * vt.y * cc * 1000.0f;
      const float fz0 = (vt.z * 300.0f + PlaneSign(vt.z) * 500.0f) * cc + roughness * vt.z * cc * 1000.0f;
      float b;
      if (alive && gearContact) {
        if (state->gearsUp > 0.5f) {
          b = PlaneSign(vt.z) * cc * 20000.0f;
        } else {
          // Wheel brakes hold fully up to `lo` and not at all from `hi`. For V = 200 these are
          // 22.2 and 40, and a speed of 31.1 gives half.
          const float lo = std::max(0.1f * V, 22.2222f), hi = std::max(0.2f * V, 36.1111f);
          const float a = std::fabs(vt.z);
          const float bf = a < lo ? 1.0f : a > hi ? 0.0f : 1.0f - (a - lo) / (hi - lo);
          b = pilotBrake * PlaneSign(vt.z) * bf * cc * 20000.0f;
        }
      } else {
        // Scraping on the hull or wreck: no brake input is needed and the drag doubles above a
        // speed of 2.
        b = PlaneSign(vt.z) * cc * (std::fabs(vt.z) > 2.0f ? 80000.0f : 40000.0f);
      }
      contactStrength_ += cc;
      Vector3 f = Vector3(fx, fy, fz0 + b) * 0.0001f;
      // Limited before scaling by mass, so strong friction cannot turn the slide around.
      f = Vector3(PlaneLimitFriction(f.x, vt.x), PlaneLimitFriction(f.y, vt.y), PlaneLimitFriction(f.z, vt.z));
      const Vector3 fw = orientation * f * (m * w);
      friction += fw;
      torque -= r.CrossProduct(fw) * 0.5f;
      friction += orientation * Vector3(PlaneSign(vn.x), PlaneSign(vn.y), PlaneSign(vn.z)) * (cc * 1.5f * w * m);
      torqueFriction += AngularMomentum() * (0.1f * w);
    }
    if (waterContact) {
      SetWaterContact(1);
      // Spray off the sea, as much as its waves raise.
      dust = (TheLandscape ? TheLandscape->WaveHeight() : 0.0f) * 2.5f;
    }
    contactDust_ = dust;
    // 7: the impact of the touchdown, in the frame of the surface.
    if (deepestGround > 0.0f) {
      float dX = 0.0f, dZ = 0.0f;
      if (TheLandscape) TheLandscape->RoadSurfaceYAboveWater(state->Position(), &dX, &dZ);
      const Vector3 normal = Vector3(-dX, 1.0f, -dZ).Normalized();
      Vector3 along = orientation.Direction() - normal * normal.DotProduct(orientation.Direction());
      // A nose pointing straight along the normal has no direction on the surface, so a fixed axis
      // stands in.
      along = along.SquareSize() > 1e-6f ? along.Normalized() : Vector3(0, 0, 1);
      const Vector3 across = normal.CrossProduct(along);
      const Vector3& s = Speed();
      const Vector3 ls(s.DotProduct(across), s.DotProduct(normal), s.DotProduct(along));
      Vector3 a;
      if (state->gearsUp > 0.5f || upsideDown) {
        // Hull landings tolerate least. A sink of 5 gives (3 x 4)² x 0.02 = 2.88 here, but 0.08 on
        // lowered gear, where the first 3 are free and nothing is tripled.
        a = Vector3(PlaneDeadZone(ls.x, 2.0f), 3.0f * PlaneDeadZone(ls.y, 1.0f),
                    0.5f * PlaneDeadZone(ls.z, 0.7f * landing));
      } else if (state->gearsUp > -0.5f) {
        a = Vector3(PlaneDeadZone(ls.x, 2.0f), PlaneDeadZone(ls.y, 3.0f), 0.1f * PlaneDeadZone(ls.z, 1.2f * landing));
        // Breaks the gear when the squared excess passes 10, such as a sink of about 6.2. The flag
        // then drives the gear to -0.66 in Simulate, and the last branch judges later landings.
        if (a.SquareSize() * 0.02f > 0.2f && IsLocal()) gearDamage = true;
      } else {
        a = Vector3(PlaneDeadZone(ls.x, 2.0f), 1.5f * PlaneDeadZone(ls.y, 2.0f), 0.3f * PlaneDeadZone(ls.z, landing));
      }
      const float i = a.SquareSize() * 0.02f;
      crash = std::max(crash, armor * i);
      loudness = std::max(loudness, i);
      if (deepestGround > 0.1f) {
        Matrix4P moved = predicted.Transform();
        // Leaves a depth of 0.1, so the support force and the ground contact remain in the next
        // step.
        moved.SetPosition(moved.Position() + Vector3(0, deepestGround - 0.1f, 0));
        predicted.SetTransform(moved);
        Vector3 v = Speed();
        if (v.SquareSize() > 4900.0f) v = v * (70.0f / v.Size());
        // The sink is cut only after the impact was measured from it; in the other order a hard
        // landing would do no damage.
        v.y = std::max(v.y, -0.1f);
        SetSpeed(v);
      }
    }
  }
  // 8-9: the collision force and the crash report.
  force += collision;
  // Updated each step, while the report, sound and damage below come at most every half second.
  crashAmount = crash;
  if (crash > 0.0f && now >= nextCrashTime) {
    nextCrashTime = now + 0.5f;
    // Later tests win: water over object, object over ground.
    crashKind = 1;
    if (GetObjectContact()) crashKind = 3;
    if (waterContact) crashKind = 2;
    // The crash sound takes the loudness the contacts gathered.
    ReportCrash(crashKind, loudness);
    CrashDamageScaled(crash, Vector3(0, 0, 0));
    if (IsLocal() && crash > 5.0f * armor) {
      // Harder crashes explode sooner: a crash of 10 times the armor gives x = 3, 20 times gives
      // 1, and the floor is 0.5. An explosion already due before now + x is left alone.
      const float x = std::min(std::max(5.0f - crash / armor * 0.2f, 0.5f), 3.0f);
      if (explodeTime > now + x) explodeTime = now + GRandGen.Gauss(0.0f, 0.3f * x, x);
    }
  }
  (void)dt;
}
