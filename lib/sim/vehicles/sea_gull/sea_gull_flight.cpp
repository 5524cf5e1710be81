// The bird's flight: wing activity and beat, lift, thrust, pitch and roll torques, the righting
// torque, air friction, gravity, the ground and sitting still once landed.

#include <algorithm>
#include <cmath>

#include "audio/sound_scene.hpp"
#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

constexpr float kGullGravity = 9.8066f;

// Zero gives 0, so the constant part of the friction vanishes at rest.
float GullSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }
// Moves at most one step and never past the target: from 0.2 toward 1 with a step of 0.1 gives
// 0.3. The step must not be negative.
float GullToward(float value, float target, float step) { return value + std::clamp(target - value, -step, step); }

const SeaGullType* GullType(const Entity& e) { return DynCast<const SeaGullType>(e.GetEntityType()); }

}  // namespace

// No song is heard in the first ten seconds.
SeaGull::SeaGull(EntityType* type) : CameraHolder(type), nextSingTime(now + 10.0f) {
  SetSimulationPrecision(1.0f / 15.0f);
  SetInterpolationTimes(1.0f / 15.0f, 1.0f / 15.0f);
}

void SeaGull::ResetWings() {
  wingPhase = 0.0f;
  wingState = 0.0f;
  mainRotor = mainRotorWanted = 2.0f;
  cyclicForwardWanted = cyclicAsideWanted = 0.0f;
  wingDive = wingDiveWanted = 0.0f;
  thrust = thrustWanted = 0.0f;
}

// The speed is in model axes and so is the result. At rest with m = 1 and w = 0, f is -30 and the
// lift (-40000 + 195000) * 1.2 = 186000. Simulate scales this to 6.2 per unit of mass, less than
// gravity; m = 1.5 gives about 12.6 and lifts the bird.
Vector3 SeaGull::LiftForce(float m, float w, const Vector3& v) {
  const float c = std::clamp(-w, -0.4f, 0.4f);
  // Approximates the cosine for the small tilt, so n stays close to unit length without a square
  // root: c = 0.4 gives 0.92.
  const float d = 1.0f - c * c * 0.5f;
  const Vector3 n(0.0f, d, c);
  const float f = 0.04f * v.DotProduct(n) + 6.0f - 36.0f * m;
  const float lift = ((std::fabs(v.z) - 2.0f) * 20000.0f - f * (50.0f * std::fabs(f) + 5000.0f)) * 1.2f;
  return n * lift;
}

// A resting bird is damped more strongly: activity 0.5 gives 5 and activity 0 gives 10.
float SeaGull::FrictionFactor(float rpm) { return rpm < 1.0f ? (1.0f - rpm) * 10.0f : 1.0f; }

Vector3 SeaGull::AirFriction(const Vector3& v) const {
  const SeaGullType* type = GullType(*this);
  if (!type) return Vector3(0, 0, 0);
  Vector3 out;
  for (int i = 0; i < 3; i++) {
    const float w = 7.5f * v[i];
    // Quadratic, linear and constant parts, each with the sign of the speed along that axis.
    out[i] = (type->airFriction2[i] * std::fabs(w) + type->airFriction1[i]) * w + type->airFriction0[i] * GullSign(w);
  }
  return out;
}

void SeaGull::Simulate(float deltaT, int precision) {
  const float dt = deltaT;
  const SeaGullType* type = GullType(*this);
  const float mass = GetMass();
  // The step ends by taking over this transform, so the forces computed below show in the position
  // only from the next step on.
  const Ref<EntityVisualState> predicted = PredictBirdState(dt, precision);
  Vector3 force(0, 0, 0), torque(0, 0, 0);

  // Wing activity: the pilot's wish on the ground or by hand, else always flying.
  const float target = (landed || GetManual()) ? rpmWanted : 1.0f;
  // Kept to notice the moment the activity climbs back over 0.9.
  const float r0 = rpm;
  // From rest to full activity takes half a second.
  rpm = std::clamp(GullToward(rpm, target, 2.0f * dt), 0.0f, 1.0f);
  if (rpm < 0.9f) {
    if (IsManaged() && IsBirdDead()) {
      // The wings fold and stay folded.
      wingState = 0.0f;
      wingPhase = wingPhase >= 0.97f ? 0.97f : std::min(wingPhase + dt, 0.97f);
    } else {
      wingState = 1.0f;
      // The wings fold gradually as the activity falls, reaching phase 0.5 at rest.
      wingPhase = (1.0f - rpm) * 0.5f;
      // Cleared at each step, so wishes made while the wings are folded do not act below.
      cyclicForwardWanted = cyclicAsideWanted = mainRotorWanted = wingDiveWanted = thrustWanted = 0.0f;
    }
  } else {
    if (r0 < 0.9f) ResetWings();
    float k = mainRotor * 2.5f;
    // A beat that has begun is finished at no less than this rate, even when the rotor value is 0.
    if (wingPhase < 0.97f) k = std::max(k, 0.5f);
    wingPhase += wingPhaseSpeed * k * dt;
    if (wingPhase >= 1.0f) {
      RandomGenerator& random = wingRandom ? *wingRandom : GRandGen;
      // Each beat gets a new speed between 0.9 and 1.1, so birds do not stay in step with each
      // other.
      wingPhaseSpeed = 0.9f + 0.2f * random.RandomValue();
      // Takes off the whole beats and keeps the rest: 1.2 gives 1 and leaves 0.2.
      const float n = std::nearbyint(wingPhase - 0.5f);
      wingPhase -= n;
    }
    wingState = 0.0f;
  }

  mainRotor = std::clamp(GullToward(mainRotor, mainRotorWanted, 2.0f * dt), 0.0f, 2.0f);
  thrust = std::clamp(GullToward(thrust, thrustWanted, 1.5f * dt), -1.0f, 1.0f);
  wingDive = std::clamp(GullToward(wingDive, wingDiveWanted, 4.0f * dt), -1.0f, 1.0f);

  const float turning = type ? type->turning : 1.0f;
  const float acceleration = type ? type->acceleration : 0.0f;
  const float s = GetRadius() * 0.068f;
  const float tr = turning * cyclicAsideWanted * s * 20.0f;
  const float tp = turning * cyclicForwardWanted * s * -16.0f;

  const EntityVisualState& current = CurrentState();
  const Vector3 modelSpeed = current.ModelSpeed();
  force += LiftForce(mainRotor, wingDive, modelSpeed) * (mass / 30000.0f);
  force += Vector3(0.0f, 0.0f, mass * thrust * acceleration * 0.3571429f);
  const float g = mass * 2.94f;
  torque = current.Orientation() * (Vector3(-g * tp, 0.0f, g * tr));
  // Everything so far was in model axes. Gravity is added after this turn because it acts along
  // the world's vertical.
  force = current.Orientation() * (force);

  // Righting: the wings are turned level about the axis of least resistance.
  const float r = current.Orientation().Aside().y;
  Matrix3 inertia;
  inertia.SetInvertGeneral(InvInertiaWorld());
  Vector3 u = inertia * Vector3(0, 1, 0);
  if (u.SquareSize() > 0.0f) u = u.Normalized();
  // The product with the absolute value keeps the sign while growing with the square: 0.5 gives
  // 0.25 and -0.5 gives -0.25.
  torque -= u * (9180.0f * std::fabs(r) * r * s * turning);

  const Vector3 torqueFriction = AngularMomentum() * 30.0f;
  Vector3 friction = current.Orientation() * (AirFriction(modelSpeed) * (mass / 7000.0f));
  if (moveFlags & 4) friction = friction * brakeFactor;
  friction = friction * FrictionFactor(rpm);

  force += Vector3(0.0f, -mass * kGullGravity, 0.0f);

  // The ground: never below 1 % of the model's height.
  Vector3 p = predicted->Position();
  const float y0 = GLandscapeSurface().SurfaceY(p.x, p.z, nullptr, nullptr);
  const float clearance = GetShape() ? GetShape()->Max().y - GetShape()->Min().y : 0.0f;
  const float yMin = y0 + 0.01f * clearance;
  if (p.y < yMin) {
    p.y = yMin;
    Matrix4P t = predicted->Transform();
    t.SetPosition(p);
    predicted->SetTransform(t);
  }
  // Within a centimetre of the lowest height counts as landed.
  landed = p.y <= yMin + 0.01f ? 1 : 0;

  ApplyForces(dt, force, torque, friction, torqueFriction, 0.0f, false);
  if (landed) {
    if (rpmWanted < 0.9f) {
      // Done after ApplyForces, which would otherwise leave the bird with the speed gained in this
      // step.
      SetSpeed(Vector3(0, 0, 0));
      SetAngularMomentum(Vector3(0, 0, 0));
    } else {
      // A bird that wants to fly is not held on the ground: with landed at 0, the next step drives
      // its activity to 1.
      landed = 0;
    }
  }
  SetTransform(predicted->Transform());
  CameraHolder::Simulate(deltaT, precision);
}

void SeaGull::Sound(bool isCameraObject, float deltaT) {
  if (IsManaged() && IsBirdDead()) return;
  const auto* type = DynCast<const SeaGullType>(GetEntityType());
  if (!type) return;
  const Vector3 position = CurrentState().Position();
  const Vector3 speed = Speed();
  SoundScene& scene = GetSoundScene();
  // How the world damps the bird for the listener (hulls between them, the listener's view).
  float obstruction = 1.0f, occlusion = 1.0f;
  GArmedViewServices().SoundObstruction(this, false, obstruction, occlusion);
  const SoundPars& fly = type->flySound;
  // The wave is opened once and kept; if none was obtained, the next call tries again.
  if (!flyWave && !fly.name.IsEmpty()) flyWave = scene.OpenAndPlay(fly.name.CStr(), position, speed, 1.0f, 1.0f, fly.distance);
  if (flyWave) {
    flyWave->SetObstruction(obstruction, occlusion);
    flyWave->SetVolume(fly.vol);
    flyWave->SetFrequency(fly.freq);
    flyWave->SetPosition(position, speed);
    // When the camera is on the bird itself, its wings are not placed in space.
    flyWave->SetPositional(!isCameraObject);
  }
  if (now > nextSingTime) {
    RandomGenerator& r = songRandom ? *songRandom : GRandGen;
    // The next attempt comes 3 to 33 seconds later, and the time is drawn even if no song starts
    // now.
    nextSingTime = now + (30.0f * r.RandomValue() + 3.0f);
    const SoundPars& sing = type->singSound;
    if (IsLocal() && !sing.name.IsEmpty()) {
      // A new song each time: the wave of the last one is let go once it has finished.
      if (singWave && singWave->IsTerminated()) singWave = nullptr;
      // A song still playing is not cut off; this turn is skipped.
      if (!singWave) {
        singWave = scene.OpenAndPlayOnce(sing.name.CStr(), position, speed, sing.vol * 0.5f, sing.freq, sing.distance);
        if (singWave) {
          scene.AddSound(singWave.GetRef());
          // A free bird's song is heard on the other machines too.
          if (!IsManaged()) {
            GetNetworkManager()->PlaySound(this, sing.name, position, sing.vol * 0.5f, sing.freq, sing.distance,
                                           singWave.GetRef());
          }
        }
      }
    }
  }
  if (singWave) {
    singWave->SetObstruction(obstruction, occlusion);
    singWave->SetPosition(position, speed);
  }
}

void SeaGull::UnloadSounds() {
  // The waves are stopped before they are released, and Sound can open new ones afterwards.
  if (flyWave) flyWave->Stop();
  if (singWave) singWave->Stop();
  flyWave = nullptr;
  singWave = nullptr;
}
