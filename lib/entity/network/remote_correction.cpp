// Remote correction smoothing: a remote entity moves its own state part of the way toward the
// last received one every step, instead of jumping to each received state.

#include <cmath>

#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"

namespace {

// Half of gravity: the largest speed change (m/s) applied per second of smoothing.
constexpr float kSpeedCorrectionRate = 4.9033f;

// A proper rotation gives 3, one for each unit axis, and an all-zero matrix gives 0.
float SquaredElements(const Matrix3& m) {
  return m.Aside().SquareSize() + m.Up().SquareSize() + m.Direction().SquareSize();
}

}  // namespace

float Entity::CorrectionTurnRate() const {
  const EntityType* type = GetEntityType();
  return type ? type->GetCorrectionTurnRate() : 0.4f;
}

Matrix4P Entity::BuildNetworkTransform(const Matrix3& orientation, const Vector3& position,
                                       const ObjectVisualState& state) const {
  // The limit of 0.01 tells a matrix sent as zeros from a real rotation, whose sum is 3.
  Matrix3 o = orientation;
  // A static object may be sent without an orientation: it keeps its own.
  if ((GetFlags() & kFlagStatic) != 0 && SquaredElements(orientation) <= 0.01f) o = state.Orientation();
  return Matrix4P(o, position + GetNetworkPositionOffset());
}

void Entity::SetAngularMotion(const Vector3& angularVelocity, const Matrix3& orientation) {
  angularVelocity_ = angularVelocity;
  const LODShape* shape = GetShape();
  // Without a shape there is no inertia, so only the angular velocity is updated.
  if (!shape) return;
  Matrix3 transposed;
  transposed.SetTranspose(orientation);
  // Turns the model's inertia into world axes. The transpose stands in for the inverse, which
  // holds only while the orientation is orthonormal.
  invInertiaWorld_ = orientation * shape->InvInertia() * transposed;
  angularMomentum_ = orientation * shape->Inertia() * transposed * angularVelocity;
}

void Entity::ApplyRemoteCorrection(float dt) {
  if (remoteCorrection_) SmoothRemoteCorrection(dt, CurrentState());
}

void Entity::ApplyRemoteCorrectionTo(float dt, EntityVisualState& state) {
  if (!remoteCorrection_) return;
  SmoothRemoteCorrection(dt, state);
  // Only the speed is carried over; the entity's current placement stays as it was.
  CurrentState().SetSpeed(state.Speed());
}

void Entity::SmoothRemoteCorrection(float dt, EntityVisualState& state) {
  if (!remoteCorrection_) return;
  RemoteCorrection& rc = *remoteCorrection_;
  bool drop = false;
  // An entity deformed by its destruction keeps its placement and speed, but its angular motion is
  // still updated below.
  if (!IsDeformedByDestruction()) {
    Vector3 p = state.Position() + rc.positionError;
    Vector3 v = state.Speed() + rc.speedCorrection;
    Matrix3 o = rc.orientation;
    const float s = state.Speed().Size();
    // At speed 10 with a step of 0.05 s, rate is 0.05 * 1.165 = 0.058 and jump is 10 + 10 = 20
    // metres.
    const float rate = dt * (1.0f + 0.33f * s * dt);
    const float jump = 20.0f * s * dt + 10.0f;
    if (IsLocal()) {
      p = rc.position;
      o = rc.orientation;
      v = rc.speed;
      drop = true;
    } else if (rc.positionError.Size() > jump) {
      // Too far to close smoothly: the entity jumps to the prediction.
      ResetVisualStateHistory();
      // p and v already include the full errors, so clearing them here loses nothing.
      rc.positionError = Vector3();
      rc.speedCorrection = Vector3();
    } else if (objectContact_ != 0) {
      p = rc.position;
      o = rc.orientation;
      v = rc.speed;
      rc.positionError = Vector3();
      rc.speedCorrection = Vector3();
      drop = true;
    } else {
      const Vector3 toGo = p - state.Position();
      // The rate is both the share of the gap closed per step and the length below which the rest
      // closes at once. At 0.058, a gap of 2 m shrinks by about 0.12 m.
      if (toGo.Size() >= rate) {
        const Vector3 step = toGo * rate;
        p = state.Position() + step;
        rc.positionError -= step;
      } else {
        rc.positionError = Vector3();
      }
      if (SquaredElements(rc.orientationDifference) > 0.01f) {
        const float m = SquaredElements(rc.orientationDifference) / 3.0f;
        const float t = dt * CorrectionTurnRate();
        Matrix3 applied = rc.orientationDifference;
        // Limits the turn per step. A sum of 0.12 gives m = 0.04; with t = 0.02 the applied share
        // is 0.02 / 0.2, a tenth.
        if (t * t < m) {
          applied = rc.orientationDifference * (t / std::sqrt(m));
          rc.orientationDifference -= applied;
        } else {
          rc.orientationDifference = Matrix3();
        }
        o = state.Orientation() + applied;
        // Adding matrices leaves axes that are neither unit length nor square to each other, so
        // they are rebuilt.
        o.SetDirectionAndUp(o.Direction(), o.Up());
      }
      const float b = kSpeedCorrectionRate * dt;
      Vector3 appliedSpeed = rc.speedCorrection;
      if (rc.speedCorrection.Size() > b) {
        appliedSpeed = rc.speedCorrection.Normalized() * b;
        rc.speedCorrection -= appliedSpeed;
      } else {
        rc.speedCorrection = Vector3();
      }
      v = state.Speed() + appliedSpeed;
    }
    const Matrix4P transform = BuildNetworkTransform(o, p, state);
    if (&state == &CurrentState()) {
      SetTransform(transform);
      GDamageServices().OnObjectMoved(*this);
    } else {
      state.SetTransform(transform);
    }
    state.SetSpeed(v);
  }
  SetAngularMotion(rc.angularVelocity, state.Orientation());
  // Released last, because rc refers into it and is still read just above.
  if (drop) remoteCorrection_.reset();
}
