// The helicopter's flight model: rotor, controls, lift, torques, friction, gravity and the
// contacts with ground and water, integrated by the shared rigid-body step.

#include <algorithm>
#include <cmath>

#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "vehicles/predict_visual_state.hpp"
#include "vehicles/vehicle_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(Helicopter)

namespace {

constexpr float kHeliGravity = 9.8066f;
constexpr float kHeliRotorPeriod = 188.49556f;  // 60 pi

float HeliSign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

// The terrain height with the sea at (x, z); 0 without a landscape.
float HeliSurfaceY(float x, float z) { return TheLandscape ? TheLandscape->SurfaceYAboveWater(x, z) : 0.0f; }

// The period reduction of the rotor angle: y = a / p, n = y - 0.5 rounded (halves to even).
float HeliWrapRotor(float a) {
  const float y = a / kHeliRotorPeriod;
  // Rounding y - 0.5 acts as a floor away from whole periods: an angle of 200 gives y = 1.061, n =
  // 1 and a result of about 11.5. The result lies between 0 and one full period, for negative
  // angles too.
  const float n = std::nearbyint(y - 0.5f);
  return (y - n) * kHeliRotorPeriod;
}

}  // namespace

Helicopter::Helicopter(EntityType* type) : PlaneOrHeli(type) {
  soundVariation = 1.0f - 0.05f * GRandGen.RandomValue();
  SetResting(true);
}

const HelicopterType* Helicopter::HeliType() const { return DynCast<const HelicopterType>(GetEntityType()); }
HelicopterVisualState* Helicopter::HeliState() const { return DynCast<HelicopterVisualState>(&CurrentState()); }

float Helicopter::TailRotorDamage() const {
  const HelicopterType* type = HeliType();
  const float d = type && type->backRotorHit >= 0 ? GetHitPointDamage(type->backRotorHit) : 0.0f;
  // Full loss is reached at a damage of about 0.77, and the fourth power keeps light damage mild:
  // 0.5 gives 0.65^4, about 0.18.
  const float x = std::min(1.0f, 1.3f * d);
  return x * x * x * x;
}

float Helicopter::FuelLeak() const {
  const HelicopterType* type = HeliType();
  const float h = type && type->hullHit >= 0 ? GetHitPointDamage(type->hullHit) : 0.0f;
  // Fuel lost per second, as Simulate multiplies it by the step time. It grows with the square of
  // the hull damage, so 0.5 leaks about 13 per second.
  return 52.083336f * h * h;
}

float Helicopter::BankSine(const Matrix3& orientation) {
  const Vector3& d = orientation.Direction();
  const float length = std::sqrt(d.x * d.x + d.z * d.z);
  // Dividing by the horizontal length of the nose direction removes the pitch from the tilt of the
  // side axis. With the nose vertical that length is 0, and the sign alone is returned.
  const float y = orientation.Aside().y;
  return length > 0.0f ? y / length : HeliSign(y);
}

float Helicopter::AltitudeFactor(float y) const {
  const HelicopterType* type = HeliType();
  return type ? type->AltitudeFactor(y) : 1.0f;
}

// Takes model-space velocity; each component has the sign of its velocity and is 0 at rest. The
// constant terms act like dry friction at low speed.
Vector3 Helicopter::AirFriction(const Vector3& v, float k, bool tilting) {
  Vector3 f;
  f.x = 3.0f * v.x * std::fabs(v.x) + 50.0f * v.x + 2.0f * HeliSign(v.x);
  f.y = tilting ? 4.0f * v.y * std::fabs(v.y) + 500.0f * v.y + 15.0f * HeliSign(v.y)
                : 3.0f * v.y * std::fabs(v.y) + 500.0f * v.y + 2.0f * HeliSign(v.y);
  f.z = tilting ? 0.05f * v.z * v.z * v.z + v.z * std::fabs(v.z) + 100.0f * v.z + 6.0f * HeliSign(v.z)
                : 2.05f * v.z * std::fabs(v.z) + 50.0f * v.z + 2.0f * HeliSign(v.z);
  // Sideways and vertical friction fall to 40% when k is 0, as with a stopped rotor; the forward
  // component is not scaled.
  const float s = 0.6f * k + 0.4f;
  f.x *= s;
  f.y *= s;
  return f;
}

float Helicopter::GetTotalDamageClamped() const {
  const float fuel = GetFuel();
  // Seconds of fuel left at the leak rate plus the 0.1 per second a turning rotor burns. Without a
  // leak, 18 units last 180 s and count as 0.5 damage; 12 units or fewer count as 1.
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
  // 0 is gear down and 1 is gear up, so fixed gear reads as down.
  return type && type->retractableGear && state ? state->gearsUp : 0.0f;
}

Vector3 Helicopter::GetLocalWind(const Vector3& point, const Vector3& wind) const {
  const HelicopterVisualState* state = HeliState();
  if (!state) return wind;
  const Vector3 m = state->PositionWorldToModel(point);
  // The flow starts from a hub 2 m above the model origin. The height test returns early level
  // with the hub, which also keeps r above zero for the division below.
  const float d = m.y - 2.0f;
  const Vector3 rel(m.x, d, m.z);
  const float r = rel.Size();
  if (std::fabs(d) < 0.01f || r > 40.0f) return wind;
  // The last factor lets air flow just below the hub, and the others fade it out at 20 m of height
  // difference and 40 m of distance. At 10 m straight below, with full rotor speed and a
  // collective of 0.2, the added speed is 40 * 1 * 0.5 * 0.75 = 15.
  const float s = 40.0f * state->rotorSpeed * state->rotorSpeed * std::clamp(5.0f * state->mainRotor, 0.5f, 1.5f) *
                  (1.0f - std::fabs(std::clamp(0.05f * d, -1.0f, 1.0f))) * (1.0f - 0.025f * r) *
                  std::clamp(-0.5f * d, 0.0f, 1.0f);
  return wind + state->Orientation() * (rel * (1.0f / r)) * s;
}

void Helicopter::EngineOff() {
  rotorSpeedWanted = 0.0f;
  // Simulate calls this on each step with an empty tank. The mark lets the event fire once, while
  // the wanted rotor speed is zeroed on every call.
  if (!engineOffMark) {
    engineOffMark = true;
    OnBoolEvent(EEEngine, false);
  }
}

void Helicopter::ConsumeFuel(float amount) {
  auto* state = DynCast<TransportVisualState>(GetVisualState());
  const EntityAIType* type = GetAIType();
  if (!state || !type || amount == 0.0f) return;
  // The event fires when the tank changes between empty and not empty, not on each use. A negative
  // amount would refill, up to the capacity.
  const bool had = state->fuel > 0.0f;
  state->fuel = std::clamp(state->fuel - amount, 0.0f, std::max(type->_fuelCapacity, 0.0f));
  const bool has = state->fuel > 0.0f;
  if (had != has) OnBoolEvent(EEFuel, has);
}

// Runs one flight step in a fixed order: fuel and engine state, animation, waking, then the flight
// model unless the body is stopped or attached. Forces and torques are summed in model space,
// turned into the world, completed with air friction, gravity and contacts, and integrated last.
// The contact flags read before ContactPhase are those of the previous step. The base step runs at
// the end in every case.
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
  // Fixed for the whole step: if the upside-down test below sets isDeadNow, the lift, rotor and
  // wreck rules see it from the next step on.
  const bool dead = isDeadNow;
  if (state->rotorSpeed > 0.0f) ConsumeFuel(0.1f * dt);
  ConsumeFuel(FuelLeak() * dt);
  // 3: the step's sums, model space until the rotation into the world.
  Vector3 force(0, 0, 0), torque(0, 0, 0), friction(0, 0, 0), torqueFriction(0, 0, 0);
  const bool touching = GetLandContact() || GetWaterContact() || GetObjectContact();
  // 4: a wreck on the ground, an empty tank.
  if (dead && touching) EngineOff();
  if (!(state->fuel > 0.0f)) {
    // Must be tested before EngineOff, which zeroes the wanted speed. That also keeps the warning
    // from restarting on each step with an empty tank.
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
  state->backRotorPosition += (1.0f - t) * state->rotorSpeed * dt * 20.0f;
  state->rotorPosition = HeliWrapRotor(state->rotorPosition + state->mainRotorStep);
  // 6: gear.
  {
    // A target of 0 means down. Up and down have their own speeds, and the events below compare
    // with the position before the move, so each fires on the step that crosses its mark.
    const float target = type->retractableGear ? (pilotGear ? 0.0f : 1.0f) : 0.0f;
    const float before = state->gearsUp;
    state->gearsUp += std::clamp(target - state->gearsUp, -type->gearDownSpeed * dt, type->gearUpSpeed * dt);
    state->gearsUp = std::clamp(state->gearsUp, -1.0f, 1.0f);
    if (before < 0.95f && state->gearsUp >= 0.95f) OnBoolEvent(EEGear, false);
    if (before > 0.05f && state->gearsUp <= 0.05f) OnBoolEvent(EEGear, true);
  }
  // 7: waking; a resting helicopter holds still.
  if (state->rotorSpeed > 0.0f || rotorSpeedWanted > 0.1f || Speed().SquareSize() > 0.1f ||
      AngularVelocity().SquareSize() > 0.1f) {
    WakeUp();
  }
  if (PendingImpulse().SquareSize() > 0.0f || PendingAngularImpulse().SquareSize() > 0.0f) WakeUp();
  // Read after the waking tests, so a helicopter woken in this step also flies in this step.
  const bool skip = IsStopped() || IsAttached();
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
    // A dead helicopter's rotor stops from full speed in 5 s, whatever speed is wanted.
    if (dead) {
      state->rotorSpeed -= 0.2f * dt;
    } else {
      float change = rotorSpeedWanted - state->rotorSpeed;
      // Sinking air drives an unpowered rotor: nothing up to 2 m/s of sink, 0.5 at 6 m/s, the full
      // value from 10 m/s.
      const float fall = std::clamp((-ms.y - 2.0f) * 0.125f, 0.0f, 1.0f);
      if (fall > 0.0f && !GetLandContact() && rotorSpeedWanted <= 0.1f) change = (fall - state->rotorSpeed) * dt * 0.04f;
      // Spinning up from rest takes at least 20 s. Spinning down takes up to 40 s without
      // collective, and is faster with it, since a loaded rotor brakes itself: 0.099 per second at
      // full collective.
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
    // The rotor speed is applied last and so wins as the upper bound: collective can't exceed what
    // the turning rotor supports, and it is pulled down as the rotor slows.
    state->mainRotor = std::min(std::max(state->mainRotor, -0.2f), rs);
    backRotor = std::clamp(backRotor + std::clamp(backRotorWanted - backRotor, -10 * dt, 10 * dt), -1.0f, 1.0f);
    // The wish may reach 2 while the actual control stops at 1. The control moves at most 4 per
    // second, against 10 for the forward cyclic and 0.15 for the rotor dive.
    cyclicAsideWanted = std::clamp(cyclicAsideWanted, -2.0f, 2.0f);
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
    // For a dead helicopter k is a tenth of the rotor speed, which weakens the lift here and,
    // through its square, the cyclic torque below.
    if (k > 0.01f) {
      const float h = 1.5f * radius;
      float g = 0.0f;
      if (h > 0.0f) {
        // Ground effect. With a radius of 10 m, h is 15 m: up to 3 m above the surface g is 0.25,
        // at 10.5 m q is 0.5 and g is 0.0625, and from 18 m up it is 0.
        const float q = std::clamp(1.2f - (position.y - HeliSurfaceY(position.x, position.z)) / h, 0.0f, 1.0f);
        g = 0.25f * q * q;
      }
      Vector3 lift = type->GetLift(ms, state->mainRotor * k, position.y, g) * (rs * rs * m * 0.00033333333f);
      if (std::fabs(state->rotorDive) > 0.001f) {
        const float c = std::cos(state->rotorDive), s = std::sin(state->rotorDive);
        // Turns the lift about the side axis, so a positive dive tips upward lift forward.
        // Building a new vector matters, because both terms need the old y and z.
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
      const float kk = m * rs * rs * tail / 12.0f;
      // Stands for the main rotor's torque that a damaged tail rotor no longer balances. It is 0
      // for an intact one, and the floor of 0.05 keeps some spin even at negative collective.
      const float d = 5.0f * std::max(state->mainRotor + 0.1f, 0.05f) * rs * t;
      // Tail rotor authority fades with speed: half remains at 40 m/s and none from 80 m/s. The
      // bank term takes over as drag rises, so a fast helicopter turns by banking.
      const float s = std::min(1.0f, std::fabs(vz) * 0.0125f);
      const float y = kk * ((1.0f - s) * (8.0f * (1.0f - t) * backRotor - 4.0f * d) +
                            0.7f * drag * ArcApprox(BankSine(state->Orientation())));
      torque.y -= tail * y;
      torque.z -= 0.008f * tail * y;
    }
    // 18: tail drag at (0, 0, -T).
    {
      // Both forces oppose the sideways and vertical motion of the tail. The two lines after them
      // are the cross product of the arm (0, 0, -tail) with (px, py, 0).
      const float px = m * (-0.5f * ms.x - 0.01f * std::fabs(ms.x) * ms.x) * drag;
      const float py = m * (-0.005f * ms.y - 0.0003f * std::fabs(ms.y) * ms.y) * drag;
      torque.x += tail * py;
      torque.y -= tail * px;
    }
    // 19: world space.
    const Matrix3& orientation = state->Orientation();
    // From here on the sums are in world space, so whatever is added later must be too. The
    // angular damping keeps a floor of 0.2 for a stopped rotor.
    force = orientation * force;
    torque = orientation * torque;
    torqueFriction = AngularMomentum() * ((2.5f + 0.5f * drag) * (rs + 0.2f));
    // 20: the predicted frame.
    const Ref<EntityVisualState> predicted = PredictVisualState(*this, dt);
    // 21: air, with turbulence redrawn every 2 s.
    if (now > turbulenceTime + 2.0f) {
      // The three components are drawn together and held until the next draw, so the gust does not
      // jitter from step to step.
      turbulenceTime = now;
      RandomGenerator& random = turbulenceRandom ? *turbulenceRandom : GRandGen;
      turbulence.x = 2.0f * (random.RandomValue() - 0.5f);
      turbulence.y = 2.0f * (random.RandomValue() - 0.5f);
      turbulence.z = 2.0f * (random.RandomValue() - 0.5f);
    }
    const Vector3 wind = TheLandscape ? TheLandscape->GetWind(position) : Vector3(0, 0, 0);
    const Vector3 air = ms + state->DirectionWorldToModel(turbulence + wind);
    friction += orientation * AirFriction(air, rs * rs, type->maxMainRotorDive > 0.01f);
    // 22: gravity.
    force.y -= m * kHeliGravity;
    // The centre of mass keeps its present offset from the position; the predicted turn is not
    // applied to that offset.
    const Vector3 com = predicted->Position() + (WorldCenterOfMass() - state->Position());
    // 23: contacts, rest and integration.
    if (dt > 0.0f) ContactPhase(dt, precision, *predicted, com, force, torque, friction, torqueFriction);
    // Squared speeds: 0.7 m/s with a driver, 1.2 m/s without, so an empty helicopter comes to rest
    // sooner. The contact flags tested next were refreshed by ContactPhase.
    const float threshold = GetDriver() ? 0.49f : 1.44f;
    if (GetLandContact() && !GetWaterContact() && !GetObjectContact() && Speed().SquareSize() < threshold &&
        AngularVelocity().SquareSize() < 0.3f * threshold && rotorSpeedWanted <= 0.1f) {
      UpdateStop(dt);
    } else {
      WakeUp();
    }
    // Stored before the integration, so it holds the angular velocity this step started from.
    previousAngularVelocity = AngularVelocity();
    ApplyForces(dt, force, torque, friction, torqueFriction, 0.0f, true);
    // Uses the predicted frame after ContactPhase has lifted it out of deep contacts; without this
    // the push-out would be lost.
    SetTransform(predicted->Transform());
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

// Finds what the predicted frame touches and adds springs and friction to the caller's sums. Deep
// contacts also move the predicted frame and cut the speed at once. The worst hit found along the
// way is kept in crash with its point, and is reported and turned into damage at the end.
void Helicopter::ContactPhase(float dt, int precision, EntityVisualState& predicted, const Vector3& com,
                              Vector3& force, Vector3& torque, Vector3& friction, Vector3& torqueFriction) {
  const HelicopterVisualState* state = HeliState();
  const EntityAIType* aiType = GetAIType();
  const float armor = aiType ? aiType->GetArmor() : 1.0f;
  const float m = GetMass();
  // Must be read before the flags are cleared, because the ground query below depends on it.
  const bool hadLand = GetLandContact() != 0;
  SetObjectContact(0);
  SetLandContact(0);
  SetWaterContact(0);
  Vector3 collision(0, 0, 0);
  float crash = 0.0f;
  const Vector3 ms = state->ModelSpeed();
  const Matrix3& orientation = predicted.Orientation();
  Vector3 crashPoint = com;

  // Objects, at the fine precisions on the owning machine. Light objects are passed over;
  // what weighs under 60 kg and soldiers are touched but not pushed against.
  if (precision <= 1 && IsLocal()) {
    AutoArray<CollisionContact> hits;
    GLandscapeSurface().ObjectCollision(hits, this, predicted, false, nullptr);
    const float invMass = GetInvMass();
    for (const CollisionContact& c : hits) {
      Object* other = c.object;
      if (!other || other == this || other->IsLightweight()) continue;
      other->WakeUp();
      if (auto* entity = DynCast<Entity>(other)) entity->SetObjectContact(1);
      SetObjectContact(1);
      if (other->GetMass() < 60.0f || DynCast<Person>(other)) continue;
      // The ratio serves as a threshold: a 5000 kg helicopter is not pushed by a loose object of
      // 250 kg or less, although both are already marked as touching.
      const float ratio = other->IsStatic() ? 1.0f : std::clamp(other->GetMass() * invMass, 0.0f, 5.0f);
      if (ratio <= 0.05f) continue;
      const Vector3 r = c.position - com;
      // The depth is capped at 0.1 m, so one contact accelerates the body by at most 4 m/s²,
      // however deep it is.
      const Vector3 fc = c.direction * (m * 40.0f * std::min(c.under, 0.1f));
      collision += fc;
      torque += r.CrossProduct(fc);
      const Vector3 u = Speed() - other->Speed();
      if (c.under > 0.4f) {
        // Beyond 0.4 m the frame is moved out by a tenth of the excess, 0.02 m at a depth of 0.6
        // m. Beyond 0.5 m the contact counts as a crash of at least a tenth of the armor.
        const float e = c.under - 0.4f;
        if (e > 0.1f && crash < 0.1f * armor) {
          crash = 0.1f * armor;
          crashPoint = c.position;
        }
        Matrix4P moved = predicted.Transform();
        moved.SetPosition(moved.Position() + c.direction * (e * 0.1f));
        predicted.SetTransform(moved);
      }
      // Impacts up to 5 m/s cost nothing, as a negative value can't exceed crash; 10 m/s gives
      // (100 - 25) * 2 = 150.
      const float hit = orientation.Up().y <= 0.0f ? armor * 10.0f : (u.SquareSize() - 25.0f) * 2.0f;
      if (hit > crash) {
        crash = hit;
        crashPoint = c.position;
      }
      if (u.SquareSize() > 25.0f) {
        // Leaves at most 5 m/s relative to the object, and never more than the old speed. Later
        // contacts in this loop see the reduced speed, so hit has to be worked out first.
        Vector3 v = other->Speed() + u * (5.0f / u.Size());
        const float old = Speed().Size();
        if (v.Size() > old) v = v * (old / v.Size());
        SetSpeed(v);
      }
      const Vector3 f(20000.0f * HeliSign(ms.x), 1000.0f * ms.y * std::fabs(ms.y) + 8000.0f * ms.y + 10000.0f * HeliSign(ms.y),
                      150.0f * ms.z * std::fabs(ms.z) + 250.0f * ms.z + 2000.0f * HeliSign(ms.z));
      friction += orientation * f * (m * 0.0004f * std::min(c.under, 0.4f));
      torqueFriction += AngularMomentum() * 0.15f;
    }
  }

  AutoArray<GroundContactPoint> contacts;
  // A body that stood on land and now leans more than about 10 degrees is tested with its full
  // geometry instead of its landing contacts, so that it can lie on its side.
  const bool allow = !(hadLand && orientation.Up().y < 0.985f);
  GLandscapeSurface().GroundContact(contacts, this, predicted, 0.05f, 0.0f,
                                    allow ? LandscapeSurface::kHintLandContact : LandscapeSurface::kHintGeometry,
                                    false);
  const int n = std::min(contacts.Size(), 5);
  // Shares the support among the contacts: up to five of them add up to a weight of 3. At full
  // depth that is 3 * 40 * 0.1 = 12 m/s², enough to carry the body against gravity.
  const float w = n > 0 ? 3.0f / static_cast<float>(n) : 0.0f;
  float deepestGround = 0.0f, deepestWater = 0.0f;
  for (const GroundContactPoint& c : contacts) {
    if (c.under < 0.0f) continue;
    float k;
    if (c.water) {
      // Water pushes far less than ground: at most 0.003 here against 0.1, which is too little to
      // float, so the helicopter sinks.
      k = std::min(c.under, 3.0f) * 0.001f;
      deepestWater = std::max(deepestWater, c.under);
      SetWaterContact(1);
      if (Speed().SquareSize() > 64.0f && crash < armor) {
        crash = armor;
        crashPoint = c.position;
      }
    } else {
      SetLandContact(1);
      deepestGround = std::max(deepestGround, c.under);
      k = std::min(c.under, 0.1f);
    }
    const Vector3 nv = Vector3(-c.dX, 1.0f, -c.dZ).Normalized();
    const Vector3 r = c.position - com;
    const Vector3 fs = nv * (m * 40.0f * w * k);
    torque += r.CrossProduct(fs);
    collision += fs;
    const Vector3 fm(10000.0f * HeliSign(ms.x) + 5000.0f * ms.x,
                     10000.0f * HeliSign(ms.y) + 1000.0f * ms.y * std::fabs(ms.y) + 8000.0f * ms.y,
                     5000.0f * HeliSign(ms.z) + 150.0f * ms.z * std::fabs(ms.z) + 250.0f * ms.z);
    const Vector3 fa = orientation * fm * (m * w * 0.0001f);
    friction += fa;
    Vector3 torqueTerm = fa;
    if (std::fabs(ms.x) < 1.0f) torqueTerm.x = 0.0f;
    if (std::fabs(ms.y) < 1.0f) torqueTerm.y = 0.0f;
    if (std::fabs(ms.z) < 1.0f) torqueTerm.z = 0.0f;
    torque -= r.CrossProduct(torqueTerm);
    torqueFriction += AngularMomentum() * (c.under * 15.0f);
  }
  if (deepestGround > 0.0f || deepestWater > 0.0f) {
    const Vector3 p = state->Position();
    float dX = 0.0f, dZ = 0.0f;
    if (TheLandscape) TheLandscape->RoadSurfaceYAboveWater(p, &dX, &dZ);
    const Vector3 normal = Vector3(-dX, 1.0f, -dZ).Normalized();
    const Vector3& up = state->Orientation().Up();
    float c;
    if (up.y > 0.0f) {
      if (normal.DotProduct(up) > 0.866f) {
        const float gearsUp = state->gearsUp;
        // With the gear down a fifth of the forward speed counts, which allows a rolling landing:
        // 20 m/s forward and 3 m/s of sink give 16 + 9 - 25 = 0. With the gear up the same
        // touchdown gives 384.
        const Vector3 v(ms.x, ms.y, ((1.0f - gearsUp) * 0.2f + gearsUp) * ms.z);
        c = v.SquareSize() - 25.0f;
      } else {
        // Leaning more than 30 degrees from the surface normal, the body gets no 5 m/s allowance.
        c = Speed().SquareSize();
      }
    } else {
      c = 10.0f * armor;
    }
    if (c > crash) {
      crash = c;
      crashPoint = WorldCenterOfMass();
    }
    // The last 0.1 m is left in place for the spring force to act on; lifting the body fully out
    // would end the contact. The speed is cut to 10 m/s and the sink to 0.1 m/s.
    if (deepestGround > 0.1f) {
      Matrix4P moved = predicted.Transform();
      moved.SetPosition(moved.Position() + Vector3(0, deepestGround - 0.1f, 0));
      predicted.SetTransform(moved);
      Vector3 v = Speed();
      if (v.SquareSize() > 100.0f) v = v * (10.0f / v.Size());
      v.y = std::max(v.y, -0.1f);
      SetSpeed(v);
    }
  }
  if (IsLocal() && deepestWater > 1.1f) {
    // Damage starts at 1.1 m of depth and reaches its highest rate, 0.2 per second, at 1.5 m.
    CrashDamage(Vector3(0, 0, 0), std::min((deepestWater - 1.1f) * 0.5f, 0.2f) * dt, GetRadius());
  }
  // Sunk deeper than half its height.
  const LODShape* shape = GetShape();
  if (IsLocal() && shape && deepestWater > 0.5f * (shape->Max().y - shape->Min().y)) {
    CrashDamage(Vector3(0, 0, 0), 5.0f * dt, GetRadius());
  }
  force += collision;
  crashAmount = crash;
  if (crash > 0.0f && now >= nextCrashTime) {
    // Crash damage and reports come at most once in 0.5 s, so a long scrape is not charged on
    // every step; crashAmount above is still updated each time.
    nextCrashTime = now + 0.5f;
    // Water takes precedence over objects, and objects over land, when several are touched.
    crashKind = GetWaterContact() ? 2 : GetObjectContact() ? 3 : 1;
    ReportCrash(crashKind, crash);
    // The point of the hit, drawn a little towards the centre of mass.
    const LODShape* model = GetShape();
    const Vector3 centre = model ? model->CenterOfMass() : Vector3(0, 0, 0);
    const Vector3 point = state->PositionWorldToModel(crashPoint) * 0.7f + centre * 0.3f;
    if (IsLocal()) CrashDamage(point, crash * GetInvArmor(), 2.0f);
    const float d = crash / std::max(armor, 1e-10f);
    if (IsLocal() && d > 5.0f) {
      // The delay shortens as the hit grows: just above d = 5 it is 0.8 s, at 10 it is 0.6 s, and
      // from 12.5 on 0.5 s. An explosion already due sooner is left as it is.
      const float x = std::min(std::max((5.0f - 0.2f * d) * 0.2f, 0.5f), 3.0f);
      if (explodeTime > now + x) explodeTime = now + GRandGen.Gauss(0.0f, 0.3f * x, x);
    }
  }
}
