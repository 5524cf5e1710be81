// The boat's step: the propellers follow the pilot's wishes, push the hull and turn it; the hull
// drags through the water, floats by buoyancy at the points of the predicted state that lie in
// the sea, is pushed out of the ground and the objects it meets, is righted, and a wreck sinks.

#include <algorithm>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "render_base/surface_info.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kShipGravity = 9.8066f;

// Zero gives 0, so the constant friction terms vanish for a hull at rest instead of pushing it one
// way.
float ShipSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// `value` moved toward `target` by at most `step`.
float ShipMoveToward(float value, float target, float step) {
  // The step must not be negative, as std::clamp needs its lower bound at or below the upper one.
  return value + std::clamp(target - value, -step, step);
}

// The speed of a body of mass m after the work w is taken from its kinetic energy (at rest when
// nothing remains).
Vector3 ShipSpeedAfterWork(const Vector3& speed, float m, float w) {
  // Mass 2 at speed 4 holds 16; work of 12 leaves 4, a quarter, so the speed halves to 2. The
  // direction is kept.
  const float e = 0.5f * m * speed.SquareSize();
  if (!(e > 0.0f)) return speed;
  const float left = e - w;
  return left > 0.0f ? speed * std::sqrt(left / e) : Vector3(0, 0, 0);
}

// The hull's drag through the water and its friction, model space.
Vector3 ShipHullDrag(const Vector3& v, float m) {
  // Sideways drag far exceeds that ahead, 33000 against 120 at speed 1, which makes the hull track
  // along its keel. Scaling by mass gives heavy and light boats the same deceleration.
  return Vector3(-3000.0f * v.x * std::fabs(v.x) - 30000.0f * v.x, 0.0f, -70.0f * v.z * std::fabs(v.z) - 50.0f * v.z) *
         (m / 60000.0f);
}
Vector3 ShipHullFriction(const Vector3& v, float m) {
  // Unlike the drag, friction carries the sign of the speed; it is gathered apart from the forces
  // and handed to ApplyForces as its own argument.
  return Vector3(50.0f * ShipSign(v.x), 70.0f * v.y * std::fabs(v.y) + 1100.0f * v.y + 20.0f * ShipSign(v.y),
                 5.0f * ShipSign(v.z)) *
         (m / 60000.0f);
}

// The variable set of the spray and wash: density, size, position x-z, speed x-z.
constexpr int kShipWaterVariableSet = 3;

}  // namespace

Ship::Ship(EntityType* type) : TankOrCar(type) { enginePitch = 1.0f - 0.05f * GRandGen.RandomValue(); }

void Ship::ResetStatus() {
  TankOrCar::ResetStatus();
  sink = 0.0f;
}

float Ship::ThrustL() const {
  const auto* state = DynCast<const ShipVisualState>(&CurrentState());
  return state ? state->thrustL : 0.0f;
}

float Ship::ThrustR() const {
  const auto* state = DynCast<const ShipVisualState>(&CurrentState());
  return state ? state->thrustR : 0.0f;
}

void Ship::SimulateWaterEffects(float deltaT, int precision) {
  const auto* type = DynCast<const ShipType>(GetEntityType());
  if (!type || !GEntityServices().IsWithinCameraView(Position())) return;
  const EntityVisualState& state = CurrentState();
  const float vz = state.ModelSpeed().z;
  // Scales the spray points along the hull: they slide through the middle as the boat slows and
  // swap ends when it goes astern.
  const float s = std::clamp(vz, -1.0f, 1.0f);
  // A model point moved to 0.1 below the water surface under it.
  const auto underWater = [&](const Vector3& point) {
    Vector3 world = state.Transform() * point;
    world.y = (TheLandscape ? TheLandscape->WaterSurfaceY(world) : 0.0f) - 0.1f;
    return state.PositionWorldToModel(world);
  };
  const Vector3 speed = Speed();
  const Vector3 aside = state.Orientation().Aside();
  const Vector3 forward = state.Orientation().Direction();
  // Spray begins above a speed of 1 and is strongest from 7 on.
  const float intensity = std::min(0.1f * std::fabs(vz), 0.7f);
  const float out = std::max(0.1f, 0.2f * vz);
  const auto values = [](float a, float b, const Vector3& p, const Vector3& v, float* to) {
    const float list[8] = {a, b, p.x, p.y, p.z, v.x, v.y, v.z};
    std::copy(list, list + 8, to);
  };
  float v[8];
  if (intensity > 0.1f) {
    const Vector3 points[2] = {type->leftWaterEffectPos, type->rightWaterEffectPos};
    const RStringCT* names[2] = {&type->leftWaterEffect, &type->rightWaterEffect};
    for (int side = 0; side < 2; side++) {
      // The position goes out in model space, while the velocity beside it is built from world
      // axes.
      const Vector3 p = underWater(Vector3(points[side].x, points[side].y, points[side].z * s));
      values(intensity, intensity, p, speed * 0.4f + aside * (side == 0 ? out : -out), v);
      RunEffectSet(waterEffects_[side], *names[side], kShipWaterVariableSet, deltaT, precision, v, 8);
    }
  }
  const float thrusts[2] = {ThrustL(), ThrustR()};
  const Vector3 engines[2] = {type->leftEnginePos, type->rightEnginePos};
  const RStringCT* washNames[2] = {&type->leftEngineEffect, &type->rightEngineEffect};
  for (int side = 0; side < 2; side++) {
    if (!(std::fabs(thrusts[side]) > 0.1f)) continue;
    // The wash runs against the thrust: 0.5 ahead sends it 1.5 astern, plus a fifth of the boat's
    // own speed.
    values(std::fabs(thrusts[side]), 0.12f, underWater(engines[side]), forward * (-3.0f * thrusts[side]) + speed * 0.2f, v);
    RunEffectSet(washEffects_[side], *washNames[side], kShipWaterVariableSet, deltaT, precision, v, 8);
  }
}

// Updates controls and fuel, gathers forces, then tests contacts at the predicted state and adds
// theirs before ApplyForces. Propulsion and sinking therefore read the contact flags of the step
// before. A boat without ship state or type, or an attached one, gets only the base class's step
// for its motion.
void Ship::Simulate(float deltaT, int precision) {
  const float dt = deltaT;
  auto* state = DynCast<ShipVisualState>(&CurrentState());
  const auto* type = DynCast<const ShipType>(GetEntityType());
  if (!state || !type) {
    TankOrCar::Simulate(deltaT, precision);
    return;
  }
  const bool dead = GetIsDead() || IsDead();
  if (dead) MarkDestroyed();

  // The controls.
  if ((dead || IsUpsideDown()) && IsEngineOn()) EngineOff();
  if (!IsEngineOn()) pilotBrake = true;
  if (pilotBrake) thrustLWanted = thrustRWanted = 0.0f;
  // Thrust changes by at most 1 per second. A wish of 0.5 on both sides with a trim of 0.2 leads
  // to 0.3 left and 0.7 right.
  state->thrustL = std::clamp(ShipMoveToward(state->thrustL, thrustLWanted - turnSpeedWanted, dt), -1.0f, 1.0f);
  state->thrustR = std::clamp(ShipMoveToward(state->thrustR, thrustRWanted + turnSpeedWanted, dt), -1.0f, 1.0f);
  // The rudder trim returns to the centre at 0.05 per second.
  turnSpeedWanted = ShipMoveToward(turnSpeedWanted, 0.0f, dt * 0.05f);
  const float tL = state->thrustL, tR = state->thrustR;
  state->rotorPosition += (tL + tR) * dt;
  state->rotorPositionL += tL * dt;
  state->rotorPositionR += tR * dt;

  // Cleared before the attached case returns, so a crash from an earlier step is not left
  // standing.
  crashAmount = 0.0f;
  crashKind = 0;
  if (IsAttached()) {
    TankOrCar::Simulate(deltaT, precision);
    return;
  }

  // Fuel (a type without a tank needs none).
  const float fuelCapacity = type->_fuelCapacity;
  if (IsEngineOn() && fuelCapacity > 0.0f) {
    // Idling burns 0.01 per second, full thrust on both sides 0.03.
    state->fuel -= (std::fabs(tL) + std::fabs(tR) + 1.0f) * 0.01f * dt;
    if (state->fuel <= 0.0f) {
      state->fuel = 0.0f;
      EngineOff();
    }
  }

  const float m = GetMass();
  const bool small = IsSmallBoat();
  const Vector3 v = CurrentState().ModelSpeed();
  const float vz = v.z;
  const float radius = type->GetShape() ? type->GetShape()->BoundingSphere() : 0.0f;
  // Size makes the lever arm below, 40 * 0.0125 * radius, half the bounding radius.
  const float size = 0.0125f * radius;
  const float vmax = type->maxSpeed * 0.2777778f;

  // The propellers push at 40 S either side of the centre line.
  Vector3 force(0, 0, 0), torque(0, 0, 0);
  const bool inWater = GetWaterContact() != 0;
  // A vmax of zero must stay out, since the thrust loss divides by it.
  if (IsEngineOn() && vmax > 0.0f && (GetLandContact() || GetObjectContact() || inWater)) {
    float g = type->maxSpeed * 0.0026f;
    if (small) g *= 3.0f;
    if (!inWater) g *= 0.3f;
    // Push fades with speed: at vmax k is 2, so full thrust leaves 1 of 3, and at one and a half
    // times vmax nothing. With zero thrust a running engine slows the boat.
    const float k = vz * 2.0f / vmax;
    const float fL = std::clamp(3.0f * tL - k, -3.0f, 3.0f);
    const float fR = std::clamp(3.0f * tR - k, -3.0f, 3.0f);
    const float arm = 40.0f * size;
    const float FL = fL * g * m, FR = fR * g * m;
    force.z += FL + FR;
    torque.y += -arm * FL + arm * FR;
  }

  const Matrix3& orientation = CurrentState().Orientation();
  force = orientation * force;
  // Gravity is added after the rotation because it acts along the world's vertical, not the
  // hull's.
  force.y -= kShipGravity * m;
  torque = orientation * torque;
  Vector3 torqueFriction = AngularMomentum() * 0.8f;

  // A wreck in water sinks; a repaired boat rises again.
  if (dead && inWater) {
    sink = std::min(sink + 0.33f * dt, 50.0f);
    if (sink > 3.0f) MarkDestroyed();
    if (radius > 0.0f && sink >= 2.0f * radius && !GetLandContact()) SetDelete();
  } else if (!dead && sink > 0.0f) {
    sink = std::max(sink - 0.33f * dt, 0.0f);
  }

  force += orientation * ShipHullDrag(v, m);
  Vector3 friction = orientation * ShipHullFriction(v, m);
  const Ref<EntityVisualState> predicted = PredictVisualState(*this, dt);
  // The centre of mass keeps its present world offset from the position; the small turn within the
  // step is ignored.
  const Vector3 com = predicted->Position() + (WorldCenterOfMass() - CurrentState().Position());

  float crash = 0.0f;
  Vector3 contactForce(0, 0, 0);
  bool objectContact = false, landContact = false, waterContact = false;
  if (dt > 0.0f) {
    // The objects met.
    AutoArray<CollisionContact> collisions;
    GLandscapeSurface().ObjectCollision(collisions, this, *predicted, false, nullptr);
    for (const CollisionContact& c : collisions) {
      Object* other = c.object;
      if (!other || other == this) continue;
      objectContact = true;
      // Light objects count as contact but neither push nor slow the hull.
      if (other->IsLightweight() || other->GetMass() < 100.0f) continue;
      const float d = c.under;
      // The push grows with depth up to 0.1, an acceleration of 4 per contact.
      const Vector3 F = c.direction * (m * 40.0f * std::min(d, 0.1f));
      force += F;
      torque += (c.position - com).CrossProduct(F) * 0.5f;
      // Deeper overlaps also shift the predicted state by a tenth of the excess. At depth 0.7 the
      // excess is 0.5, the shift 0.05 and the crash share 0.2. Shifts from several contacts add
      // up.
      if (d > 0.2f && !DynCast<const Car>(other)) {
        const float over = d - 0.2f;
        Matrix4P raised = predicted->Transform();
        raised.SetPosition(raised.Position() + c.direction * (over * 0.1f));
        predicted->SetTransform(raised);
        if (over > 0.3f) crash += d - 0.5f;
        const auto* body = DynCast<const Entity>(other);
        const Vector3 otherSpeed = body ? body->Speed() : Vector3(0, 0, 0);
        // Work is taken from the speed relative to the other body, so a moving one is allowed for.
        // Only the vertical part of the shift counts, so a purely level contact takes none.
        Vector3 u = ShipSpeedAfterWork(Speed() - otherSpeed, m,
                                       std::max((over - 0.3f) * 4.0f + 1.5f, 2.5f) * m * (0.1f * c.direction.y * over));
        // Relative speed above 2 is cut to 2 and the rest counts as impact: 5 adds 0.9 to the
        // crash.
        if (u.SquareSize() > 4.0f) {
          crash += (u.Size() - 2.0f) * 0.3f;
          u = u.Normalized() * 2.0f;
        }
        SetSpeed(otherSpeed + u);
      }
      const Vector3 fm(10000.0f * ShipSign(v.x), 1000.0f * v.y * std::fabs(v.y) + 8000.0f * v.y + 10000.0f * ShipSign(v.y),
                       150.0f * vz * std::fabs(vz) + 250.0f * vz + 2000.0f * ShipSign(vz));
      friction += (orientation * fm) * (m * 0.0004f * std::min(d, 0.2f));
      torqueFriction += AngularMomentum() * 0.3f;
    }

    // The up axis the water rights the hull toward; a small boat planes nose up.
    Vector3 target(0, 1, 0);
    if (small) {
      Vector3 ahead = orientation.Direction();
      ahead.y = 0.0f;
      // A hull pointing straight up or down has no level heading, so a fixed one stands in to
      // avoid normalizing zero.
      ahead = ahead.SquareSize() > 0.0f ? ahead.Normalized() : Vector3(0, 0, 1);
      // The negative z leans the up axis astern, which lifts the bow: at 25 the lean is -0.2, and
      // it stops at -0.3 from 37.5 on.
      const Vector3 tilt = Vector3(0, 1, std::clamp(-0.008f * vz, -0.3f, 0.1f)).Normalized();
      target = Vector3(0, tilt.y, 0) + ahead * tilt.z;
    }
    const Vector3 up = orientation.Up();
    // The up axis is extrapolated by one second of turning, so the righting eases off as the hull
    // swings back, which damps rocking.
    const Vector3 upAhead = (up + AngularVelocity().CrossProduct(up)).Normalized();
    Vector3 e = target - upAhead;
    e.y = 0.0f;
    Vector3 em = CurrentState().DirectionWorldToModel(e);
    // The sideways error is cut to a fifth, so roll is corrected more softly than pitch.
    em.x = std::clamp(em.x, -0.3f, 0.3f) * 0.2f;
    em.z = std::clamp(em.z, -0.3f, 0.3f);
    const Vector3 w = orientation * em;

    // The sea and the ground under the predicted state.
    QueryGroundContactsAt(*predicted, 0.5f, 1.0f, true);
    float dmax = 0.0f, roughness = 0.0f;
    const Vector3 L = AngularMomentum();
    for (const GroundContactPoint& g : GroundContacts()) {
      // The 0.5 taken off matches the first distance given to the query; points that come out
      // below zero do not count.
      float depth = g.under - 0.5f;
      if (depth < 0.0f) continue;
      const Vector3 r = g.position - com;
      if (g.water) {
        // Sinking shortens the depth in water only, so buoyancy fades while the ground still holds
        // the wreck.
        depth -= sink;
        if (depth < 0.0f) continue;
        waterContact = true;
        float B = m * depth * 0.1397787f;
        // Small boats gain lift with speed ahead: 20 at rest, 80 at 10, and no more than 120.
        if (small) B *= 20.0f + std::min(6.0f * std::max(vz, 0.0f), 100.0f);
        contactForce.y += B;
        // Only a fifth of the buoyancy enters the torque, which softens the tilting by waves.
        torque += r.CrossProduct(Vector3(0, 0.2f * B, 0));
        Vector3 drag(4.0f * v.x * depth + 0.5f * v.x * std::fabs(v.x) * depth, 30.0f * v.y + 40.0f * v.y * std::fabs(v.y),
                     (0.02f * std::fabs(vz) + 0.06f) * vz * depth);
        if (pilotBrake) drag = drag * 8.0f;
        if (small) drag = Vector3(drag.x * 1600.0f, drag.y * 200.0f, drag.z * 200.0f);
        // Depth enters here a second time, so the drag ahead and aside grows with its square and
        // barely touched points hardly brake.
        friction += (orientation * (drag * depth)) * (m / 7000.0f);
        if (small) {
          const Vector3 spin = L * (0.7f * depth);
          // Yaw is damped at a twentieth of the other axes so that a small boat can still steer.
          torqueFriction += Vector3(spin.x, spin.y * 0.05f, spin.z);
        } else {
          torqueFriction += L * (0.001f * depth);
        }
        continue;
      }
      landContact = true;
      dmax = std::max(dmax, depth);
      // The ground's slopes give its normal, so a bank pushes the hull back off as well as up.
      const Vector3 n = Vector3(-g.dX, 1.0f, -g.dZ).Normalized();
      const Vector3 P = n * (m * 40.0f * std::min(depth, 2.0f));
      contactForce += P;
      torque += r.CrossProduct(P);
      Vector3 fm(300.0f * v.x * std::fabs(v.x) + 5000.0f * v.x + 20000.0f * ShipSign(v.x),
                 8000.0f * v.y + 5000.0f * ShipSign(v.y), 300.0f * vz * std::fabs(vz) + 1000.0f * vz + 5000.0f * ShipSign(vz));
      if (small) fm = fm * 2.0f;
      friction += (orientation * fm) * (m * 0.000025f);
      torqueFriction += L * (4.0f * depth);
      if (g.surface) roughness = std::min(0.7f * g.surface->GetRough(), 1.0f);
      const float ed = std::min(depth, 0.1f);
      friction += (orientation * Vector3(v.x * ed * roughness * 6500.0f, 0, vz * ed * roughness * 1500.0f)) * (m * 0.001f);
    }
    SetLandContact(landContact ? 1 : 0);
    SetWaterContact(waterContact ? 1 : 0);
    SetObjectContact(objectContact ? 1 : 0);

    // Run aground deep: out of the ground, losing speed.
    if (dmax > 4.0f) {
      // At a depth of 4.5 the hull rises 0.5 and adds 0.2 to the crash. The work is 2.5 * m * 0.5,
      // which brings a speed of 2 down to about 1.2.
      const float e4 = dmax - 4.0f;
      Matrix4P raised = predicted->Transform();
      raised.SetPosition(raised.Position() + Vector3(0, e4, 0));
      predicted->SetTransform(raised);
      if (e4 > 0.3f) crash += e4 - 0.3f;
      SetSpeed(ShipSpeedAfterWork(Speed(), m, std::max((e4 - 0.3f) * 4.0f + 1.5f, 2.5f) * m * e4));
    }
    if (waterContact) {
      const float K = m * 800.0f * size;
      // This is the cross product of the world's up axis with w, times K, and so turns the hull's
      // up axis toward the target.
      torque.x += K * w.z;
      torque.z -= K * w.x;
    }
    force += contactForce;
    // Contact force counts as impact only above 30 per unit of mass: 50 adds 0.2.
    if (m > 0.0f && contactForce.Size() > 30.0f * m) crash += (contactForce.Size() - 30.0f * m) / m * 0.01f;

    if (crash > 0.1f) {
      // An object outranks the ground and the ground outranks water, whose impact counts for a
      // tenth.
      crashKind = objectContact ? 3 : landContact ? 1 : 2;
      crashAmount = crashKind == 2 ? crash * 0.1f : crash;
      ReportCrash(crashKind, crashAmount * 0.5f);
    }
  }

  if (CurrentState().Orientation().Up().y >= 0.3f && GetWaterContact()) SimulateWaterEffects(dt, precision);
  // Stored before ApplyForces, so AIPilot can compare the velocity it finds later with this one.
  lastAngularVelocity = AngularVelocity();
  // Has to precede SetTransform, after which the old orientation is gone.
  CompensateTurrets(CurrentState().Orientation(), predicted->Orientation());
  SetTransform(predicted->Transform());
  ApplyForces(dt, force, torque, friction, torqueFriction, 0.0f, true);
  // A braking boat that barely drifts holds still.
  if (pilotBrake && (landContact || waterContact) && !objectContact) {
    const Vector3 s = Speed();
    // Below a level speed of about 0.45 the drift is removed, while the vertical speed stays so
    // the boat can still bob.
    if (s.x * s.x + s.z * s.z < 0.2f) SetSpeed(Vector3(0, s.y, 0));
  }
  TankOrCar::Simulate(deltaT, precision);
}

void ShipWithAI::Simulate(float deltaT, int precision) {
  // Both flags are set first because Ship::Simulate reads them to shut down the engine. An up
  // component below 0.3 means a tilt of more than about 73 degrees.
  SetUpsideDown(CurrentState().Orientation().Up().y < 0.3f);
  SetIsDead(IsDead());
  Ship::Simulate(deltaT, precision);
}
