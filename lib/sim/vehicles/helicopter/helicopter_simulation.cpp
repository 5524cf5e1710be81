// The helicopter's flight model: rotor, controls, lift, torques, friction, gravity and the
// contacts with ground, water and objects (helicopter_contacts.cpp), integrated by the shared
// rigid-body step.

#include <algorithm>
#include <cmath>

#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

// Steps the helicopter's flight once per call of Simulate. The step burns fuel, animates rotor and
// gear, then moves rotor speed and controls toward their wanted values at limited rates. Lift,
// cyclic, tail rotor and tail drag are summed in model space, turned into the world, joined by
// friction and gravity, and handed to HeliContactPhase. Damage feeds back through TailRotorDamage
// and FuelLeak, which the step and GetTotalDamageClamped share. Rotor speed must be settled before
// the controls and forces, because it limits the collective and scales the lift.
SIM_DEFINE_CLASS_TOKEN(Helicopter)

namespace {

constexpr float kHeliGravity = 9.8066f;
constexpr float kHeliRotorPeriod = 188.49556f;  // 60 pi

float HeliSign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

// The terrain height with the sea at (x, z); 0 without a landscape.
float HeliSurfaceY(float x, float z) { return TheLandscape ? TheLandscape->SurfaceYAboveWater(x, z) : 0.0f; }

// The period reduction of the rotor angle: y = a / p, n = y - 0.5 rounded (halves to even).
float HeliWrapRotor(float a) {
  // The result lies from 0 up to one full period. For a = 200, y is 1.061 and n is 1, which leaves
  // 11.504.
  const float y = a / kHeliRotorPeriod;
  const float n = std::nearbyint(y - 0.5f);
  return (y - n) * kHeliRotorPeriod;
}

}  // namespace

// A new helicopter starts at rest; the tests on rotor, speed and spin in Simulate wake it.
Helicopter::Helicopter(EntityType* type) : PlaneOrHeli(type) {
  soundVariation = 1.0f - 0.05f * GRandGen.RandomValue();
  SetResting(true);
}

const HelicopterType* Helicopter::HeliType() const { return DynCast<const HelicopterType>(GetEntityType()); }
// Gives null when the current state is of another kind, so callers test the pointer before use.
HelicopterVisualState* Helicopter::HeliState() const { return DynCast<HelicopterVisualState>(&CurrentState()); }

// The fourth power keeps light damage mild: a hit value of 0.5 gives 0.65^4, about 0.18, while
// anything from about 0.77 up counts as total loss. A type without this hit point gives 0.
float Helicopter::TailRotorDamage() const {
  const HelicopterType* type = HeliType();
  const float d = type && type->backRotorHit >= 0 ? GetHitPointDamage(type->backRotorHit) : 0.0f;
  const float x = std::min(1.0f, 1.3f * d);
  return x * x * x * x;
}

// Fuel lost per second, growing with the square of the hull damage: 0.5 gives about 13, 1.0 about
// 52.
float Helicopter::FuelLeak() const {
  const HelicopterType* type = HeliType();
  const float h = type && type->hullHit >= 0 ? GetHitPointDamage(type->hullHit) : 0.0f;
  return 52.083336f * h * h;
}

// Dividing by the horizontal length of the nose direction takes the pitch out of the side axis's
// slope. With the nose straight up or down that length is 0, and just the sign is returned.
float Helicopter::BankSine(const Matrix3& orientation) {
  const Vector3& d = orientation.Direction();
  const float length = std::sqrt(d.x * d.x + d.z * d.z);
  const float y = orientation.Aside().y;
  return length > 0.0f ? y / length : HeliSign(y);
}

float Helicopter::AltitudeFactor(float y) const {
  const HelicopterType* type = HeliType();
  return type ? type->AltitudeFactor(y) : 1.0f;
}

// Sums a term that grows with speed, a linear one and a small constant that opposes even slow
// drift. k runs from 0 to 1 and scales the side and vertical parts from 0.4 to 1, leaving the
// forward part alone. At 10 m/s forward the plain curve gives 205 + 500 + 2 = 707, the tilting one
// 50 + 1000 + 100 + 6 = 1156.
Vector3 Helicopter::AirFriction(const Vector3& v, float k, bool tilting) {
  Vector3 f;
  f.x = 3.0f * v.x * std::fabs(v.x) + 50.0f * v.x + 2.0f * HeliSign(v.x);
  f.y = tilting ? 4.0f * v.y * std::fabs(v.y) + 500.0f * v.y + 15.0f * HeliSign(v.y)
                : 3.0f * v.y * std::fabs(v.y) + 500.0f * v.y + 2.0f * HeliSign(v.y);
  f.z = tilting ? 0.05f * v.z * v.z * v.z + v.z * std::fabs(v.z) + 100.0f * v.z + 6.0f * HeliSign(v.z)
                : 2.05f * v.z * std::fabs(v.z) + 50.0f * v.z + 2.0f * HeliSign(v.z);
  const float s = 0.6f * k + 0.4f;
  f.x *= s;
  f.y *= s;
  return f;
}

// Running dry counts as damage. tau is the time in seconds until the tank is empty at the leak
// plus the 0.1 per second that Simulate burns. With 18 units and no leak tau is 180, so f is 0.5.
float Helicopter::GetTotalDamageClamped() const {
  const float fuel = GetFuel();
  const float tau = fuel / (FuelLeak() + 0.1f);
  const float f = tau < 120.0f ? 1.0f : tau > 240.0f ? 0.0f : (240.0f - tau) / 120.0f;
  return std::max({GetTotalDamage(), f, TailRotorDamage()});
}

float Helicopter::GetFuel() const {
  const auto* state = DynCast<const TransportVisualState>(GetVisualState());
  return state ? state->fuel : 0.0f;
}

float Helicopter::GearPosition() const {
  const HelicopterType* type = HeliType();
  const HelicopterVisualState* state = HeliState();
  return type && type->retractableGear && state ? state->gearsUp : 0.0f;
}

// Adds the rotor's downwash to the wind at a world point. The flow starts from a centre 2 m above
// the model origin and points away from it. It is zero above that centre and fades out 20 m below
// it or 40 m away. At full rotor speed with mainRotor 0.2, a point 10 m straight below gets 40 *
// 0.5 * 0.75 = 15 m/s.
Vector3 Helicopter::GetLocalWind(const Vector3& point, const Vector3& wind) const {
  const HelicopterVisualState* state = HeliState();
  if (!state) return wind;
  const Vector3 m = state->PositionWorldToModel(point);
  const float d = m.y - 2.0f;
  const Vector3 rel(m.x, d, m.z);
  const float r = rel.Size();
  // Leaving near the centre's own height also keeps r from being 0 in the division below.
  if (std::fabs(d) < 0.01f || r > 40.0f) return wind;
  const float s = 40.0f * state->rotorSpeed * state->rotorSpeed * std::clamp(5.0f * state->mainRotor, 0.5f, 1.5f) *
                  (1.0f - std::fabs(std::clamp(0.05f * d, -1.0f, 1.0f))) * (1.0f - 0.025f * r) *
                  std::clamp(-0.5f * d, 0.0f, 1.0f);
  return wind + state->Orientation() * (rel * (1.0f / r)) * s;
}

void Helicopter::EngineOff() {
  rotorSpeedWanted = 0.0f;
  // The mark limits the event to one per shutdown, since Simulate calls this on every step with an
  // empty tank. HeliEngineOn clears it.
  if (!engineOffMark) {
    engineOffMark = true;
    OnBoolEvent(EEEngine, false);
  }
}

// A negative amount refuels, up to the capacity. The event fires just when the tank passes between
// empty and not empty.
void Helicopter::ConsumeFuel(float amount) {
  auto* state = DynCast<TransportVisualState>(GetVisualState());
  const EntityAIType* type = GetAIType();
  if (!state || !type || amount == 0.0f) return;
  const bool had = state->fuel > 0.0f;
  // The inner max keeps the upper bound from falling below 0, as std::clamp needs ordered bounds.
  state->fuel = std::clamp(state->fuel - amount, 0.0f, std::max(type->_fuelCapacity, 0.0f));
  const bool has = state->fuel > 0.0f;
  if (had != has) OnBoolEvent(EEFuel, has);
}

void Helicopter::Simulate(float deltaT, int precision) {
  const float dt = deltaT;
  const HelicopterType* type = HeliType();
  HelicopterVisualState* state = HeliState();
  if (!type || !state) {
    PlaneOrHeli::Simulate(deltaT, precision);
    return;
  }
  // 1-2: dead test, fuel.
  isDeadNow = isDeadNow || IsDead();
  // Fixed for the rest of the step: a death set further down through isDeadNow changes the forces
  // from the next step on.
  const bool dead = isDeadNow;
  // A turning rotor burns the same amount at any speed, and the leak below drains the tank even
  // with the rotor stopped.
  if (state->rotorSpeed > 0.0f) ConsumeFuel(0.1f * dt);
  ConsumeFuel(FuelLeak() * dt);
  // 3: the step's sums, model space until the rotation into the world.
  Vector3 force(0, 0, 0), torque(0, 0, 0), friction(0, 0, 0), torqueFriction(0, 0, 0);
  // Read before this step's contact phase, so these are the contacts left by earlier movement.
  const bool touching = GetLandContact() || GetWaterContact() || GetObjectContact();
  // 4: a wreck on the ground, an empty tank.
  if (dead && touching) EngineOff();
  if (!(state->fuel > 0.0f)) {
    // Has to come before EngineOff(), which zeroes rotorSpeedWanted. The warning is thus renewed
    // just when something has asked for power again on an empty tank.
    if (rotorSpeedWanted > 0.0f && !dead) {
      warningBlink = true;
      warningBlinkUntil = now + 5.0f;
    }
    EngineOff();
  }
  if (warningBlink && now >= warningBlinkUntil) warningBlink = false;
  // 5: rotor animation.
  const float t = TailRotorDamage();
  state->mainRotorStep = state->rotorSpeed * dt * 20.0f;
  // Tail rotor damage slows its animation, and at full damage it stands still while the main rotor
  // turns on.
  state->backRotorPosition += (1.0f - t) * state->rotorSpeed * dt * 20.0f;
  state->rotorPosition = HeliWrapRotor(state->rotorPosition + state->mainRotorStep);
  // 6: gear.
  {
    const float target = type->retractableGear ? (pilotGear ? 0.0f : 1.0f) : 0.0f;
    const float before = state->gearsUp;
    // 0 is down and 1 is up. With a gear speed of 0.25 a step of 0.1 s moves it by at most 0.025.
    state->gearsUp += std::clamp(target - state->gearsUp, -type->gearDownSpeed * dt, type->gearUpSpeed * dt);
    state->gearsUp = std::clamp(state->gearsUp, -1.0f, 1.0f);
    // Comparing with the value before the move raises the event once per crossing: false when the
    // gear is up, true when it is down.
    if (before < 0.95f && state->gearsUp >= 0.95f) OnBoolEvent(EEGear, false);
    if (before > 0.05f && state->gearsUp <= 0.05f) OnBoolEvent(EEGear, true);
  }
  // 7: waking; a resting helicopter holds still.
  if (state->rotorSpeed > 0.0f || rotorSpeedWanted > 0.1f || Speed().SquareSize() > 0.1f ||
      AngularVelocity().SquareSize() > 0.1f) {
    WakeUp();
  }
  AirImpulseWake();
  // Skips engine, controls and forces for this step; fuel, rotor animation and gear above have
  // already run.
  const bool skip = IsStopped() || IsAttached() || AirStateOutOfDate();
  if (IsStopped()) {
    ClearPendingImpulses();
    SetSpeed(Vector3(0, 0, 0));
    SetAngularMomentum(Vector3(0, 0, 0));
  }
  if (!skip) {
    const Vector3 ms = state->ModelSpeed();
    const float vz = ms.z;
    // 9-10: engine and rotor speed.
    if (type->engineHit >= 0 && GetHitPointBroken(type->engineHit) > 0.0f) rotorSpeedWanted = std::min(rotorSpeedWanted, 0.0f);
    if (dead) {
      // A dead helicopter's rotor runs from full speed to a stop in 5 s.
      state->rotorSpeed -= 0.2f * dt;
    } else {
      float change = rotorSpeedWanted - state->rotorSpeed;
      const float fall = std::clamp((-ms.y - 2.0f) * 0.125f, 0.0f, 1.0f);
      // Falling with the engine off drives the rotor by the air: the target rises from 0 at 2 m/s
      // of sink to 1 at 10 m/s, and 4% of the gap is closed per second. This replaces the normal
      // slowdown.
      if (fall > 0.0f && !GetLandContact() && rotorSpeedWanted <= 0.1f) change = (fall - state->rotorSpeed) * dt * 0.04f;
      // Spinning up from rest takes 20 s. Slowing costs 0.025 per second, and more with collective
      // applied: at mainRotor 0.7 it is about 0.077.
      change = std::clamp(change, (-0.025f - 0.37f * std::max(0.0f, 0.2f * state->mainRotor)) * dt, 0.05f * dt);
      state->rotorSpeed += change;
    }
    state->rotorSpeed = std::clamp(state->rotorSpeed, 0.0f, 1.0f);
    const float rs = state->rotorSpeed;
    // 11: upside down on something with the rotor turning.
    if (IsLocal() && rs > 0.1f && touching && state->Orientation().Up().y < -0.7f) {
      CrashDamage(Vector3(0, 0, 0), 10.0f * dt, GetRadius());
      isDeadNow = true;
    }
    // 12-13: collective and controls.
    state->mainRotor += std::clamp(std::min(rs, mainRotorWanted) - state->mainRotor, -0.25f * dt, 0.25f * dt);
    state->mainRotor = std::min(std::max(state->mainRotor, -0.2f), rs);
    backRotor = std::clamp(backRotor + std::clamp(backRotorWanted - backRotor, -10 * dt, 10 * dt), -1.0f, 1.0f);
    cyclicAsideWanted = std::clamp(cyclicAsideWanted, -2.0f, 2.0f);
    // The control rates differ: a full swing from -1 to 1 takes 0.5 s aside and 0.2 s forward,
    // while rotorDive needs about 6.7 s from 0 to 1.
    state->cyclicAside = std::clamp(
        state->cyclicAside + std::clamp(cyclicAsideWanted - state->cyclicAside, -4 * dt, 4 * dt), -1.0f, 1.0f);
    state->cyclicForward = std::clamp(
        state->cyclicForward + std::clamp(cyclicForwardWanted - state->cyclicForward, -10 * dt, 10 * dt), -1.0f, 1.0f);
    rotorDiveWanted = std::clamp(rotorDiveWanted, -1.0f, 1.0f);
    state->rotorDive = std::clamp(
        state->rotorDive + std::clamp(rotorDiveWanted - state->rotorDive, -0.15f * dt, 0.15f * dt), -1.0f, 1.0f);

    const float m = GetMass();
    const LODShape* shape = GetShape();
    const float radius = shape ? shape->BoundingSphere() : GetRadius();
    const float tail = 0.95f * radius;
    const Vector3 position = state->Position();
    // 14: lift.
    const float k = dead ? rs * 0.1f : rs;
    if (k > 0.01f) {
      const float h = 1.5f * radius;
      float g = 0.0f;
      if (h > 0.0f) {
        // Ground effect is full up to 0.2 h above the surface and gone at 1.2 h. With radius 10, h
        // is 15: at 9 m q is 0.6 and g 0.09.
        const float q = std::clamp(1.2f - (position.y - HeliSurfaceY(position.x, position.z)) / h, 0.0f, 1.0f);
        g = 0.25f * q * q;
      }
      Vector3 lift = type->GetLiftForce(ms, state->mainRotor * k, position.y, g) * (rs * rs * m * 0.00033333333f);
      if (std::fabs(state->rotorDive) > 0.001f) {
        const float c = std::cos(state->rotorDive), s = std::sin(state->rotorDive);
        // Turns the lift about the side axis: an upward L becomes L cos up and L sin along the
        // nose.
        lift = Vector3(lift.x, lift.y * c - lift.z * s, lift.y * s + lift.z * c);
      }
      force += lift;
    }
    // 15: cyclic torque.
    const float p = k * k * m * 2.11f * AltitudeFactor(position.y);
    torque.x += 1.6f * radius * state->cyclicForward * p;
    torque.z += 0.6f * radius * state->cyclicAside * p;
    // 16: no rotor in the air: the airframe tips over.
    if (!GetLandContact() && rs < 0.1f) {
      torque.x -= 1.3f * m;
      torque.z += 0.5f * m;
    }
    // 17: tail rotor.
    const float drag = Drag(vz);
    {
      // y is a side force on the tail, at lever arm tail. The pedal part fades with forward speed
      // and is gone at 80 m/s, where the turn comes from the bank alone. Tail damage weakens
      // backRotor and lets the main rotor spin the body: with t = 1, mainRotor 0.7 and full speed,
      // d is 4 and the term is -16.
      const float kk = m * rs * rs * tail / 12.0f;
      const float d = 5.0f * std::max(state->mainRotor + 0.1f, 0.05f) * rs * t;
      const float s = std::min(1.0f, std::fabs(vz) * 0.0125f);
      const float y = kk * ((1.0f - s) * (8.0f * (1.0f - t) * backRotor - 4.0f * d) +
                            0.7f * drag * ArcApprox(BankSine(state->Orientation())));
      torque.y -= tail * y;
      torque.z -= 0.008f * tail * y;
    }
    // 18: tail drag at (0, 0, -T).
    {
      // Sideways or vertical movement drags on the tail and turns the nose into the movement. Just
      // the torque is added; AirFriction supplies the airframe's resistance.
      const float px = m * (-0.5f * ms.x - 0.01f * std::fabs(ms.x) * ms.x) * drag;
      const float py = m * (-0.005f * ms.y - 0.0003f * std::fabs(ms.y) * ms.y) * drag;
      torque.x += tail * py;
      torque.y -= tail * px;
    }
    // 19: world space.
    const Matrix3& orientation = state->Orientation();
    // Gravity is added after this turn; added earlier, it would tilt with the airframe.
    force = orientation * force;
    torque = orientation * torque;
    // With the rotor stopped the spin is still damped, at a sixth of the full-speed rate.
    torqueFriction = AngularMomentum() * ((2.5f + 0.5f * drag) * (rs + 0.2f));
    // 20: the predicted frame.
    EntityVisualState& predicted = PredictAirState(dt);
    // 21: air, with turbulence redrawn every 2 s.
    if (now > turbulenceTime + 2.0f) {
      turbulenceTime = now;
      // The helicopter's own generator is used if it has one. The x, y, z order of the draws
      // decides which values a given seed produces.
      RandomGenerator& random = turbulenceRandom ? *turbulenceRandom : GRandGen;
      turbulence.x = 2.0f * (random.RandomValue() - 0.5f);
      turbulence.y = 2.0f * (random.RandomValue() - 0.5f);
      turbulence.z = 2.0f * (random.RandomValue() - 0.5f);
    }
    const Vector3 wind = TheLandscape ? TheLandscape->GetWind(position) : Vector3(0, 0, 0);
    const Vector3 air = ms + state->DirectionWorldToModel(turbulence + wind);
    friction += orientation * AirFriction(air, rs * rs, type->maxMainRotorDive > 0.01f);
    // 22-23: gravity, the contacts, the move, rest and integration.
    force.y -= m * kHeliGravity;
    // Saved before the contact phase below.
    previousAngularVelocity = AngularVelocity();
    // A step of zero length applies no forces and makes no contact pass.
    if (dt > 0.0f) {
      HeliForces sums;
      sums.force = force;
      sums.torque = torque;
      sums.friction = friction;
      sums.torqueFriction = torqueFriction;
      HeliContactPhase(dt, precision, predicted, sums);
    }
  }
  // 24: a wreck that touched down is marked destroyed.
  if (dead && (GetLandContact() || GetObjectContact())) MarkDestroyed();
  // 25: in view, the rotor's downwash and the damage smoke.
  if (EffectsInView()) {
    UpdateDownwash(dt, precision, state->rotorSpeed, state->ModelSpeed().z, type->dustEffect, type->waterEffect);
    if (state->rotorSpeed > 0.0f) UpdateDamageSmoke(dt, precision, state->rotorSpeed, type->damageEffect);
  }
  // 26.
  PlaneOrHeli::Simulate(deltaT, precision);
}
