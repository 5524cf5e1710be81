/*
 * Moves a small drifting effect one step at a time. Simulate builds the forces from the current
 * state, predicts the next transform, lets ApplyForces take the forces, corrects the prediction at
 * the ground and commits it with MoveThing. The land contact set late in one step is read by the
 * next step's friction, so it is cleared only after the forces are applied. The type supplies
 * drag, gravity and height values, and may be null when the entity's type is not a ThingType; each
 * use allows for that. SetAmbientController gives the start position and speed.
 */
#include "sim/effects/things/thing_effect_light.hpp"

#include <cmath>

#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/i_amb_life_area.hpp"
#include "sim/effects/things/thing_type.hpp"

namespace {

// Angular friction of the spin: on the ground or touching, and in the air.
constexpr float kSpinFrictionTouching = 0.2f;
constexpr float kSpinFrictionAir = 0.05f;
// Ground friction of the horizontal motion while on the ground.
constexpr float kGroundFriction = 1.1f;
// Updraft: winds flatter than this are lifted within 0.5 m of the ground, fully at 0.2 m.
constexpr float kUpdraftWind = 0.3f;
constexpr float kUpdraftHeight = 0.5f;
constexpr float kUpdraftFull = 0.2f;
// The inverse of the band's depth, 1 / (0.5 - 0.2), so that the blend below needs no division.
constexpr float kUpdraftScale = 3.3333333f;
constexpr float kInvSqrt3 = 0.57735026f;
constexpr float kTwoPi = 6.2831853f;

}  // namespace

SIM_DEFINE_CLASS_TOKEN(ThingEffectLight)

ThingEffectLight::ThingEffectLight(EntityType* type) : Entity(type) {
  SetSimulationPrecision(0.2f);
  RandomizeSimulationTime();
  SetInterpolationTimes(0.0f, 0.0f);
  SetObjectContact(0);
  SetLandContact(0);
  if (const ThingType* t = GetThingType()) {
    sinkDepth_ = t->submerged;
    timeToLive_ = t->timeToLive;
  }
}

const ThingType* ThingEffectLight::GetThingType() const { return dynamic_cast<const ThingType*>(GetEntityType()); }

ThingEffectLight* CastThingEffectLight(Entity* entity) { return DynCast<ThingEffectLight>(entity); }

Vector3 ThingEffectLight::GetAirFriction(const Vector3& v) const {
  const ThingType* t = GetThingType();
  if (!t) return Vector3();
  Vector3 f;
  for (int i = 0; i < 3; i++) {
    f[i] = t->airFriction2[i] * v[i] * std::fabs(v[i]) + t->airFriction1[i] * v[i] + t->airFriction0[i] * ThingSign(v[i]);
  }
  return f;
}

void ThingEffectLight::Simulate(float deltaT, int precision) {
  const ThingType* type = GetThingType();
  if (type) sinkDepth_ += deltaT * type->submergeSpeed;
  timeToLive_ -= deltaT;
  Entity::Simulate(deltaT, precision);

  const float m = GetMass();
  Vector3 force(0.0f, m * (type ? type->gravityFactor : 1.0f) * -kThingGravity, 0.0f);
  Vector3 torque;
  Vector3 friction;
  const bool touching = GetLandContact() || GetObjectContact();
  const Vector3 spinFriction = AngularMomentum() * (touching ? kSpinFrictionTouching : kSpinFrictionAir);

  // Predicted before ApplyForces is called, so the position advances by the speed held at this
  // point, not by one changed through this step's forces.
  Ref<EntityVisualState> predicted = PredictThingState(*this, deltaT);
  if (GetRemoteCorrection()) ApplyRemoteCorrectionTo(deltaT, *predicted);

  const Vector3& p = Position();
  Vector3 wind = GEntityServices().WindAt(p);
  const DamageServices& land = GDamageServices();
  if (type && type->hasAirFriction && wind.y < kUpdraftWind) {
    // Near the ground the air rises; the landscape has no bump offsets to add.
    const float d = p.y - land.SurfaceY(p.x, p.z);
    if (d < kUpdraftHeight) {
      // t is 1 at 0.5 m and 0 at 0.2 m. A level wind of 4 m/s at 0.35 m gives t = 0.5 and a rise
      // of 0.3 * 4 * 0.5 = 0.6 m/s.
      const float t = (d - kUpdraftFull) * kUpdraftScale;
      wind.y = kUpdraftWind * wind.Size() * (1.0f - t) + wind.y * t;
    }
  }
  const EntityVisualState& current = CurrentState();
  const Vector3& modelSpeed = current.ModelSpeed();
  // The wind as the object feels it: its own motion is taken off in model space, where the drag
  // coefficients are given per axis.
  const Vector3 air = current.DirectionWorldToModel(wind) - modelSpeed;
  const Vector3 airAccel = LimitOpposingAcceleration(GetAirFriction(air), modelSpeed, deltaT);
  force += current.Orientation() * airAccel * m;
  if (type && type->airRotation > 0.0f) {
    const float k = type->airRotation;
    const LODShape* shape = GetShape();
    const float r = k * (shape ? shape->BoundingSphere() : 0.0f) * kInvSqrt3;
    const Vector3 v = air * (k * m * r);
    // The cross product of (1, 1, 1) and v, turned into world space. Air flowing along that
    // diagonal gives no torque, and because k is both in r and in v the torque grows with its
    // square.
    torque += current.Orientation() * Vector3(v.z - v.y, v.x - v.z, v.y - v.x);
  }
  if (GetLandContact()) friction += Vector3(Speed().x, 0.0f, Speed().z) * kGroundFriction;
  ApplyForces(deltaT, force, torque, friction, spinFriction, 0.0f, false);
  SetLandContact(0);

  const float radius = GetRadius();
  // Only an effect that belongs to an ambient area is held up by the ground; one without an area
  // may sink and is removed further down.
  if (GetAmbientArea()) {
    const Vector3 q = predicted->Position();
    const float floor = land.SurfaceY(q.x, q.z) + radius;
    if (floor > q.y) {
      predicted->SetPosition(Vector3(q.x, floor, q.z));
      if (Speed().y < 0.0f) SetSpeed(Vector3(Speed().x, 0.0f, Speed().z));
      SetLandContact(1);
    }
  }
  MoveThing(*this, predicted->Transform(), useSetTransform_);
  SetSpeed(Speed());

  const Vector3& at = Position();
  const bool fellThrough = !GetAmbientArea() && land.SurfaceY(at.x, at.z) > at.y + radius;
  // Squares are compared to spare the roots: the speed limit is 1000 m/s. The finite test is
  // needed on its own, since comparisons with NaN are false.
  if (Speed().SquareSize() > kMaxSpeed2 || AngularMomentum().SquareSize() > kMaxMomentum2 || fellThrough ||
      !Transform().IsFinite()) {
    SetDelete();
  }
}

void ThingEffectLight::SetAmbientController(IAmbLifeArea* area) {
  Entity::SetAmbientController(area);
  const ThingType* type = GetThingType();
  Matrix3 rx, ry, rz;
  rx.SetRotationX(kTwoPi * GRandGen.RandomValue());
  ry.SetRotationY(kTwoPi * GRandGen.RandomValue());
  rz.SetRotationZ(kTwoPi * GRandGen.RandomValue());
  Matrix4P t = Transform();
  t.SetOrientation(rz * ry * rx);
  Vector3 p = t.Position();
  // The height is added to the position the object already has, and the wind is then sampled at
  // the raised point.
  if (type) p.y += GRandGen.Gauss(type->minHeight, type->avgHeight, type->maxHeight);
  t.SetPosition(p);
  const Vector3 wind = GEntityServices().WindAt(p);
  const float w = wind.Size();
  const float g1 = GRandGen.Gauss(0.1f, 0.2f, 0.3f);
  const float g2 = GRandGen.Gauss(0.1f, 0.2f, 0.3f);
  const float g3 = GRandGen.Gauss(0.1f, 0.2f, 0.3f);
  MoveThing(*this, t, useSetTransform_);
  // The share is taken of the wind's size, not of each component: with a wind of 5 m/s and g1 =
  // 0.2 the x speed gains 1 m/s whatever the wind's direction.
  SetSpeed(wind + Vector3(g1 * w, g2 * w, g3 * w));
}

void ThingEffectLight::Sound(bool isCameraObject, float deltaT) {
  crash_.Play(GetThingType(), RenderVisualState().Position(), Speed());
}
