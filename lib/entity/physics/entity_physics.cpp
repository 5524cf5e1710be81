// The rigid-body step of entities: forces, friction, contacts and impulses turned into new speed
// and angular velocity. Position and orientation are integrated by the callers.

#include <cmath>

#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"

namespace {

// Impulses whose squared size is below this are not worth a pending sum (or a message).
constexpr float kMinImpulse2 = 0.1f;
// Contact stiffness: the share of the normal speed one contact takes away per second.
constexpr float kContactStiffness = 30.0f;
// Tangential friction of a contact per unit weight, m/s².
constexpr float kContactFriction = 15.0f;

// The smoothed acceleration is formed from the history (no part of the program turns it off).
bool SmoothAcceleration = true;

// Zero yields zero, so an axis without slip gets no friction in the contact step.
float Sign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

Matrix3 Inverse(const Matrix3& m) {
  Matrix3 r;
  r.SetInvertGeneral(m);
  return r;
}

// Advances one axis by one step. The acceleration goes in first, so friction brakes the value
// already reached. Friction is signed and acts only when it has the sign of the value. With value
// 1, no acceleration, friction 2 and dt 0.25 the result is 0.5; friction 5 would take 1.25, so the
// result is 0.
float IntegrateComponent(float value, float friction, float accel, float dt) {
  value += accel * dt;
  // Friction acts only against the motion, and never turns it round.
  if (value * friction > 0.0f) {
    const float slow = friction * dt;
    if (std::fabs(value) <= std::fabs(slow)) return 0.0f;
    value -= slow;
  }
  return value;
}

}  // namespace

// Limits each axis on its own, so the clamped vector can change direction. The sign of the limit
// does not count: (3, -1, 0.5) under (-2, 2, 0) becomes (2, -1, 0).
Vector3 Entity::ClampToMagnitude(const Vector3& value, const Vector3& limit) {
  Vector3 r = value;
  for (int i = 0; i < 3; i++) {
    const float l = std::fabs(limit[i]);
    if (std::fabs(r[i]) > l) r[i] = l * Sign(r[i]);
  }
  return r;
}

// Since each axis brakes and stops alone, the space of the arguments matters: ApplyForces passes
// the speed in model axes but the angular momentum in world axes.
Vector3 Entity::IntegrateWithFriction(const Vector3& value, const Vector3& friction, const Vector3& accel, float dt) {
  return Vector3(IntegrateComponent(value.x, friction.x, accel.x, dt),
                 IntegrateComponent(value.y, friction.y, accel.y, dt),
                 IntegrateComponent(value.z, friction.z, accel.z, dt));
}

Vector3 Entity::WorldCenterOfMass() const {
  const LODShape* shape = GetShape();
  return Transform().TransformPoint(shape ? shape->CenterOfMass() : Vector3(0.0f, 0.0f, 0.0f));
}

// Has to run again when the orientation changes, because the impulse methods below reuse
// invInertiaWorld_ as it stands.
void Entity::UpdateAngularVelocity() {
  const LODShape* shape = GetShape();
  if (!shape) {
    // Without a model torques change the momentum but never the spin.
    invInertiaWorld_.SetZero();
  } else {
    const Matrix3& r = Orientation();
    invInertiaWorld_ = r * shape->InvInertia() * Inverse(r);
  }
  angularVelocity_ = invInertiaWorld_ * angularMomentum_;
}

void Entity::SetAngularMomentum(const Vector3& momentum) {
  angularMomentum_ = momentum;
  UpdateAngularVelocity();
}

// The reported acceleration is formed before the pending impulses join the speed, so they do not
// show in it. The impulses join before the static friction test, so a push too weak to overcome it
// is absorbed.
void Entity::ApplyForces(float dt, const Vector3& force, const Vector3& torque, const Vector3& friction,
                         const Vector3& torqueFriction, float staticFriction, bool recordAcceleration) {
  const float invMass = GetInvMass();
  const Matrix3& r = Orientation();
  const Matrix3 toModel = Inverse(r);
  // 1-2.
  const Vector3 accel = toModel * (force * invMass);
  const Vector3 decel = toModel * (friction * invMass);
  const Vector3 oldSpeed = Speed();
  const Vector3 modelSpeed = IntegrateWithFriction(toModel * oldSpeed, decel, accel, dt);
  Vector3 v = r * modelSpeed;
  // 3.
  Vector3 a = dt > 0.0f ? (v - oldSpeed) * (1.0f / dt) : Vector3(0.0f, 0.0f, 0.0f);
  // 4. The write position wraps one record early, so the last record stays empty.
  if (recordAcceleration) {
    accelHistory_[accelWrite_].dv = v - oldSpeed;
    accelHistory_[accelWrite_].dt = dt;
    if (++accelWrite_ >= kAccelerationRecords - 1) accelWrite_ = 0;
    if (SmoothAcceleration) {
      Vector3 sumDv;
      float sumDt = 0.0f;
      for (const AccelerationRecord& rec : accelHistory_) {
        sumDv += rec.dv;
        sumDt += rec.dt;
      }
      // Total speed change over total time, so longer steps weigh more: changes of 1 in 0.1 s and
      // 0 in 0.3 s give 2.5, not 5. Without recorded time the value of this step stays.
      if (sumDt > 0.0f) a = sumDv * (1.0f / sumDt);
    }
  }
  // 5.
  angularMomentum_ = IntegrateWithFriction(angularMomentum_, torqueFriction, torque, dt);
  // 6.
  const float k = GetImpulseScale();
  v += pendingImpulse_ * (invMass * k);
  angularMomentum_ += pendingAngularImpulse_ * k;
  pendingImpulse_ = Vector3();
  pendingAngularImpulse_ = Vector3();
  // 7.
  UpdateAngularVelocity();
  // 8.
  const float q = dt * invMass * staticFriction;
  // With dt 0.02, inverse mass 0.001 and static friction 10000, q is 0.2, so a body slower than
  // 0.2 m/s stops dead.
  if (q * q > v.SquareSize()) v = Vector3();
  // 9.
  if (const LODShape* shape = GetShape()) {
    const Vector3& up = r.Up();
    const float w = angularVelocity_.DotProduct(up);
    if (0.5f * q > std::fabs(w)) {
      angularVelocity_ -= up * w;
      // The momentum is rebuilt from the reduced spin; otherwise the next UpdateAngularVelocity
      // would bring the stopped turn back.
      angularMomentum_ = r * shape->Inertia() * toModel * angularVelocity_;
    }
  }
  SetSpeed(v);
  CurrentState().SetAcceleration(a);
}

// Contacts are solved one after another, each on the speed and spin the earlier ones left, so
// their order affects the result. The speed has to be stored before the loop because SpeedAtPoint
// reads it from the state.
void Entity::ApplyForcesWithContacts(float dt, const Vector3& force, const Vector3& torque,
                                     const ContactPoint* contacts, int count) {
  const float invMass = GetInvMass();
  // 1.
  const Vector3 oldSpeed = Speed();
  Vector3 v = oldSpeed + force * (invMass * dt);
  angularMomentum_ += torque * dt;
  // 2.
  const float k = GetImpulseScale();
  v += pendingImpulse_ * (invMass * k);
  angularMomentum_ += pendingAngularImpulse_ * k;
  pendingImpulse_ = Vector3();
  pendingAngularImpulse_ = Vector3();
  UpdateAngularVelocity();
  SetSpeed(v);
  // 3.
  if (contacts && count >= 1) {
    const float mass = GetMass();
    const Vector3 cw = WorldCenterOfMass();
    float sumWeight = 0.0f;
    for (int i = 0; i < count; i++) sumWeight += contacts[i].weight;
    // Four contacts of weight 0.5 sum to 2, so each gets a share of 0.25; two of 0.3 keep their
    // weights.
    const float e = sumWeight > 1.0f ? 1.0f / sumWeight : 1.0f;
    // At dt 0.02 this is 0.6. The cap at 1 keeps a long step from taking more than the whole
    // normal speed.
    const float g = kContactStiffness * dt < 1.0f ? kContactStiffness * dt : 1.0f;
    float h = 0.0f;
    for (int i = 0; i < count; i++) {
      const ContactPoint& c = contacts[i];
      const Vector3 arm = c.position - cw;
      Vector3 u = SpeedAtPoint(c.position);
      if (c.other && !c.other->IsStatic()) {
        // The ground, static objects and objects that are not entities count as at rest. The other
        // body receives no push here.
        if (const Entity* other = DynCast<const Entity>(c.other)) u -= other->SpeedAtPoint(c.position);
      }
      const float un = u.DotProduct(c.normal);
      const Vector3 ut = u - c.normal * un;
      const float n = e * c.weight;
      const Vector3 normalPart = c.normal * (un * g * n);
      const Vector3 sign(Sign(ut.x), Sign(ut.y), Sign(ut.z));
      const float limit = n < 1.0f ? n : 1.0f;
      // With n 0.5 and dt 0.02 friction may take 0.15 m/s per axis, but a slip of 0.2 caps it at
      // 0.1, so it does not reverse the slip.
      const Vector3 frictionPart = ClampToMagnitude(sign * (kContactFriction * n * dt), ut * limit);
      Vector3 delta = normalPart + frictionPart;
      const Vector3 rho = ImpulseResponse(c.position, delta * mass, c.position);
      // The change never exceeds what the body can take at that point.
      const float rho2 = rho.SquareSize();
      const float delta2 = delta.SquareSize();
      // rho includes the spin the change would cause. With lengths 2 for delta and 4 for rho,
      // delta is halved and the point then changes by 2.
      if (rho2 > delta2) delta *= std::sqrt(delta2) / std::sqrt(rho2);
      v = Speed() - delta;
      SetSpeed(v);
      angularMomentum_ -= arm.CrossProduct(delta * mass);
      angularVelocity_ = invInertiaWorld_ * angularMomentum_;
      // At full support and dt 0.02 this ends at 0.02, which damps the angular momentum by 2
      // percent.
      h += dt * n;
    }
    // 4. Angular damping by the total contact weight.
    angularMomentum_ *= 1.0f - (h < 1.0f ? h : 1.0f);
    angularVelocity_ = invInertiaWorld_ * angularMomentum_;
  }
  // 5.
  CurrentState().SetAcceleration(dt > 0.0f ? (Speed() - oldSpeed) * (1.0f / dt) : Vector3());
}

void Entity::AddImpulse(const Vector3& impulse, const Vector3& angularImpulse) {
  if (IsStatic()) return;
  // Both parts must be small to be dropped: a weak push with a strong twist goes through whole.
  if (angularImpulse.SquareSize() < kMinImpulse2 && impulse.SquareSize() < kMinImpulse2) return;
  AddPendingImpulse(impulse, angularImpulse);
  if (!IsLocal()) GDamageServices().AskForAddImpulse(*this, impulse, angularImpulse);
}

void Entity::AddPendingImpulse(const Vector3& impulse, const Vector3& angularImpulse) {
  OnImpulse(impulse, angularImpulse);
  pendingImpulse_ += impulse;
  pendingAngularImpulse_ += angularImpulse;
}

// Acts at once, with neither the size limit nor the impulse scale.
void Entity::ApplyImpulse(const Vector3& impulse, const Vector3& angularImpulse) {
  if (IsLocal()) OnImpulse(impulse, angularImpulse);
  SetSpeed(Speed() + impulse * GetInvMass());
  angularMomentum_ += angularImpulse;
  angularVelocity_ = invInertiaWorld_ * angularMomentum_;
}

void Entity::ApplyImpulseAt(const Vector3& impulse, const Vector3& worldPosition) {
  SetSpeed(Speed() + impulse * GetInvMass());
  angularMomentum_ += (worldPosition - WorldCenterOfMass()).CrossProduct(impulse);
  angularVelocity_ = invInertiaWorld_ * angularMomentum_;
}

void Entity::ApplyImpulseNetworked(const Vector3& impulse, const Vector3& angularImpulse) {
  if (!IsLocal()) AddImpulse(impulse, angularImpulse);
  ApplyImpulse(impulse, angularImpulse);
}

// Applies the sums in full, without the GetImpulseScale factor of the force steps, and clears them
// so that the next step does not apply them again.
void Entity::FlushPendingImpulses() {
  SetSpeed(Speed() + pendingImpulse_ * GetInvMass());
  angularMomentum_ += pendingAngularImpulse_;
  angularVelocity_ = invInertiaWorld_ * angularMomentum_;
  pendingImpulse_ = Vector3();
  pendingAngularImpulse_ = Vector3();
}

Vector3 Entity::SpeedAtPoint(const Vector3& worldPosition) const {
  return Speed() + angularVelocity_.CrossProduct(worldPosition - WorldCenterOfMass());
}

// Gives the speed change at one point from an impulse at another, without altering the body: the
// linear part plus the spin part.
Vector3 Entity::ImpulseResponse(const Vector3& point, const Vector3& direction, const Vector3& applyPoint) const {
  const Vector3 cw = WorldCenterOfMass();
  const Vector3 spin = invInertiaWorld_ * (applyPoint - cw).CrossProduct(direction);
  return direction * GetInvMass() + spin.CrossProduct(point - cw);
}
