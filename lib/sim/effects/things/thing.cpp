/*
 * Steps a free body through time: Simulate deepens the sinking, handles destruction and cuts the
 * time into sub-steps, unless the body is attached. A sub-step first settles whether the body
 * rests; an awake one is predicted ahead, pushed out of its contacts and then given its forces.
 * The contact flags a sub-step leaves behind decide in the next one whether the body may go on
 * resting. Hard contacts fill the crash record that Sound plays.
 */
#include "sim/effects/things/thing.hpp"

#include <algorithm>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "entity/damage/explosion.hpp"
#include "sim/effects/things/thing_type.hpp"
#include "sim/vehicles/ground/contact_finder.hpp"

namespace {

// Up axes flatter than this count as tipped over.
constexpr float kTippedUp = 0.3f;
// The drag coefficients of a Thing per 1700 kg of mass: quadratic, linear and constant per axis.
constexpr float kDragMass = 1700.0f;

}  // namespace

SIM_DEFINE_CLASS_TOKEN(Thing)

Thing::Thing(EntityType* type) : EntityAI(type) {
  SetSimulationPrecision(1.0f / 15.0f);
  RandomizeSimulationTime();
  SetInterpolationTimes(1.0f / 15.0f, 1.0f / 15.0f);
  SetResting(true);
  // Both contacts are claimed at the start, because the first sub-step wakes a body that has
  // neither and would end the rest set above.
  SetObjectContact(1);
  SetLandContact(1);
  if (const ThingType* t = GetThingType()) {
    sinkDepth_ = t->submerged;
    if (t->destrType >= 0) SetDestructionKind(t->destrType);
  }
}

const ThingType* Thing::GetThingType() const { return dynamic_cast<const ThingType*>(GetEntityType()); }

Vector3 Thing::GetAirFriction(const Vector3& v) const {
  // The coefficients hold at 1700 kg and scale with the mass, so the deceleration does not depend
  // on it: at 2 m/s along x the force is 100 + 40 + 30 = 170 N for 1700 kg and 1.7 N for 17 kg.
  const float k = GetMass() / kDragMass;
  return Vector3((25.0f * v.x * std::fabs(v.x) + 20.0f * v.x + 30.0f * ThingSign(v.x)) * k,
                 (25.0f * v.y * std::fabs(v.y) + 20.0f * v.y + 20.0f * ThingSign(v.y)) * k,
                 (5.0f * v.z * std::fabs(v.z) + 20.0f * v.z + 10.0f * ThingSign(v.z)) * k);
}

void Thing::Simulate(float deltaT, int precision) {
  const ThingType* type = GetThingType();
  if (type) sinkDepth_ += deltaT * type->submergeSpeed;
  tippedOver_ = Orientation().Up().y < kTippedUp;
  dead_ = IsDead();
  if (dead_) {
    if (Entity* effects = GetDestructionEffects()) {
      if (IExplosion* explosion = effects->GetExplosionInterface()) {
        explosion->ExplodeAt(now + GRandGen.Gauss(0.2f, 0.5f, 1.5f));
      }
    }
    MarkDestroyed();
  }
  EntityAI::Simulate(deltaT, precision);
  if (IsAttached()) {
    // The carrier places it; only a received state is smoothed in.
    ApplyRemoteCorrection(deltaT);
    return;
  }
  float rest = deltaT;
  while (rest > 0.0f && !IsDeleted()) {
    // A step of 0.12 s runs as 0.05, 0.05 and 0.02.
    const float s = std::min(kSubStep, rest);
    rest -= s;
    SimulateSubStep(s);
  }
  // Sunk deeper than its own diameter: with a radius of 0.5 m it goes once past 1 m.
  if (GetLandContact() && sinkDepth_ > 0.0f && sinkDepth_ > 2.0f * GetRadius()) SetDelete();
  UpdateFlag();
}

void Thing::SimulateSubStep(float s) {
  const ThingType* type = GetThingType();
  const float submergeSpeed = type ? type->submergeSpeed : 0.0f;
  const float gravityFactor = type ? type->gravityFactor : 1.0f;
  const float m = GetMass();
  Vector3 force;
  const Vector3 torque;
  // A sinking type is woken even on the ground, since a resting body returns before the contact
  // search and would not follow its growing sink depth. Contact with an object leaves the rest
  // alone.
  if ((!GetLandContact() || submergeSpeed > 0.0f) && !GetObjectContact()) WakeUp();
  if (IsResting()) {
    const float wake = kWakeImpulsePerMass * m;
    if (PendingImpulse().SquareSize() > wake * wake || Speed().SquareSize() > kWakeSpeed2 ||
        AngularVelocity().SquareSize() > kWakeSpin2) {
      WakeUp();
    }
  }
  const LODShape* shape = GetShape();
  const Vector3 centre = shape ? shape->CenterOfMass() : Vector3();
  // An impulse counts as hard when it would change the speed by more than 3 m/s. For 10 kg the
  // limit is 30, so an impulse of 60 gives c = 2 and passes 0.2 as the damage.
  const float hard = 3.0f * m;
  const float impulse = PendingImpulse().Size();
  if (impulse > hard && IsLocal()) {
    const float c = std::min(impulse / hard, 5.0f);
    if (c > 0.1f) CrashDamage(centre, 0.1f * c, 0.3f * GetRadius());
  }
  if (IsResting()) {
    // Impulses too weak to wake the body are dropped, so they cannot add up over the sub-steps.
    ClearPendingImpulses();
    return;
  }

  force.y += m * gravityFactor * -kThingGravity;
  Ref<EntityVisualState> predicted = PredictThingState(*this, s);
  if (GetRemoteCorrection()) ApplyRemoteCorrectionTo(s, *predicted);
  if (m > 0.0f) {
    // The drag opposes the motion and never turns it round within the sub-step.
    const Vector3& modelSpeed = CurrentState().ModelSpeed();
    const Vector3 drag = LimitOpposingAcceleration(GetAirFriction(modelSpeed) * (-1.0f / m), modelSpeed, s);
    // The drag was found per model axis, so it is turned into world space and made a force again.
    force += CurrentState().Orientation() * drag * m;
  }

  ContactFinder finder;
  // The sink depth is taken off the touch band, which is how it reaches the contact search; a
  // negative depth counts as 0.
  const int found = finder.Find(*this, *predicted, ContactFinder::kTouchBand - std::max(sinkDepth_, 0.0f));
  SetObjectContact(finder.TouchesObject() ? 1 : 0);
  SetLandContact(finder.TouchesGround() ? 1 : 0);
  SetWaterContact(finder.TouchesWater() ? 1 : 0);
  const Vector3& c = finder.Correction();
  // Corrections under 0.01 m are ignored, which also keeps the division by the size below from
  // meeting 0.
  if (found > 0 && c.SquareSize() >= 0.0001f) {
    predicted->SetPosition(predicted->Position() + c);
    const float size = c.Size();
    const float intensity = size > kCrashCorrection ? size - kCrashCorrection : 0.0f;
    const Vector3 n = c * (1.0f / size);
    const float u = Speed().DotProduct(n);
    // A negative u moves against the correction: at -3 m/s, 2.5 is added along n and 0.5 of
    // approach is left.
    if (u < -kMaxApproach) SetSpeed(Speed() + n * (-kMaxApproach - u));
    // Needs a correction above 0.4 m. The later tests win, so water overrides an object and an
    // object the ground. A correction of 0.8 m has intensity 0.5, giving volume 0.25 and a damage
    // value of 2.
    if (intensity > 0.1f && IsContactGraceOver()) {
      crash_.kind = ThingType::kCrashLand;
      if (GetObjectContact()) crash_.kind = ThingType::kCrashObject;
      if (GetWaterContact()) crash_.kind = ThingType::kCrashWater;
      crash_.volume = 0.5f * intensity;
      CrashDamageScaled(4.0f * intensity, centre);
    }
  }
  ApplyForcesWithContacts(s, force, torque, found > 0 ? finder.Records().Data() : nullptr, found);

  if ((GetLandContact() || GetObjectContact()) && !GetWaterContact() && Speed().SquareSize() < kRestSpeed2 &&
      AngularVelocity().SquareSize() < kRestSpin2) {
    UpdateStop(s);
  } else {
    WakeUp();
  }

  Matrix4P placed = predicted->Transform();
  MoveThing(*this, placed, useSetTransform_);
  if (Speed().SquareSize() >= kMaxSpeed * kMaxSpeed) SetSpeed(Speed().Normalized() * kMaxSpeed);
  if (AngularMomentum().SquareSize() > kMaxMomentum2) SetAngularMomentum(AngularMomentum().Normalized() * kClampedMomentum);
  // The model-space speed follows the new orientation.
  SetSpeed(Speed());
  // A state that is no longer a number (forces beyond the float range) cannot be simulated on.
  if (!Transform().IsFinite() || !Speed().IsFinite()) SetDelete();
}

void Thing::Sound(bool isCameraObject, float deltaT) {
  // Each crash overwrites the record, so of several between two calls only the last one's kind and
  // volume get here.
  crash_.Play(GetThingType(), RenderVisualState().Position(), Speed());
}
