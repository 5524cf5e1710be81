/*
 * Keeps an object's frame together with values derived from it, and blends two such states into a
 * third. Each setter of the base class writes the transform and then brings the scale, and where
 * needed the bound, into line with it. The entity class wraps these steps, marking its cached
 * inverse stale after a change so that the next reader rebuilds it under a lock. Blending and
 * copying run the base part first and add motion and animation phases only when the states
 * involved are entity states too.
 */
#include "entity/visual_state.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

#include "core/math/math_utils.hpp"
#include "entity/entity_type.hpp"

SIM_DEFINE_CLASS_TOKEN(ObjectVisualState)
SIM_DEFINE_CLASS_TOKEN(EntityVisualState)

namespace {

struct BlendQuaternion {
  float x, y, z, w;
};

// The quaternion of an orientation; a scaled rotation gives a quaternion whose length carries
// the scale (it is normalised after blending).
// The rotation of an orientation: each axis at unit length (a zero axis stays zero).
Matrix3 WithoutScale(const Matrix3& m) {
  // The test keeps a collapsed axis from causing a division by zero.
  const auto unit = [](const Vector3& v) {
    const float size2 = v.SquareSize();
    return size2 > 0.0f ? v * (1.0f / std::sqrt(size2)) : v;
  };
  return Matrix3(unit(m.Aside()), unit(m.Up()), unit(m.Direction()));
}

BlendQuaternion FromMatrix(const Matrix3& m) {
  const float trace = m(0, 0) + m(1, 1) + m(2, 2);
  BlendQuaternion q;
  // The branches pick the largest usable divisor, so that s never comes near 0 for a rotation. A
  // half turn about z has the diagonal (-1, -1, 1) and trace -1: the last branch gives s = 4, z =
  // 1 and w = 0, where the first would take the root of 0 and divide by it.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q.w = 0.25f * s;
    q.x = (m(2, 1) - m(1, 2)) / s;
    q.y = (m(0, 2) - m(2, 0)) / s;
    q.z = (m(1, 0) - m(0, 1)) / s;
  } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
    const float s = std::sqrt(1.0f + m(0, 0) - m(1, 1) - m(2, 2)) * 2.0f;
    q.w = (m(2, 1) - m(1, 2)) / s;
    q.x = 0.25f * s;
    q.y = (m(0, 1) + m(1, 0)) / s;
    q.z = (m(0, 2) + m(2, 0)) / s;
  } else if (m(1, 1) > m(2, 2)) {
    const float s = std::sqrt(1.0f + m(1, 1) - m(0, 0) - m(2, 2)) * 2.0f;
    q.w = (m(0, 2) - m(2, 0)) / s;
    q.x = (m(0, 1) + m(1, 0)) / s;
    q.y = 0.25f * s;
    q.z = (m(1, 2) + m(2, 1)) / s;
  } else {
    const float s = std::sqrt(1.0f + m(2, 2) - m(0, 0) - m(1, 1)) * 2.0f;
    q.w = (m(1, 0) - m(0, 1)) / s;
    q.x = (m(0, 2) + m(2, 0)) / s;
    q.y = (m(1, 2) + m(2, 1)) / s;
    q.z = 0.25f * s;
  }
  return q;
}

Matrix3 ToMatrix(const BlendQuaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  // Holds for a unit quaternion only, hence the normalising before the call. The vectors are the
  // aside, up and direction axes: z = w = 0.7071, a quarter turn about z, gives the aside axis (0,
  // 1, 0).
  return Matrix3(Vector3(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w),
                 Vector3(2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w),
                 Vector3(2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y));
}

bool SameOrientation(const Matrix3& a, const Matrix3& b) { return a == b; }

// Squared axis lengths within this of each other keep a frame uniform.
constexpr float kUniformTolerance = 0.001f;

}  // namespace

void ObjectVisualState::MeasureScales() {
  float mean2;
  float bound2;
  _transform.Orientation().ScaleStatistics(mean2, bound2);
  _scale = std::sqrt(mean2);
  // Storing a bound that is not negative is what makes the frame non-uniform.
  _boundScale = std::sqrt(bound2);
}

void ObjectVisualState::SetPosition(const Vector3& position) { _transform.SetPosition(position); }

void ObjectVisualState::SetTransform(const Matrix4P& transform) {
  _transform = transform;
  // The bound still describes the frame as it was before the assignment, so a uniform frame stays
  // uniform here whatever the new matrix holds.
  if (IsUniform()) {
    const float d2 = _transform.Direction().SquareSize();
    _scale = d2 <= FLT_MIN ? 0.0f : std::sqrt(d2);
  } else {
    MeasureScales();
  }
}

void ObjectVisualState::SetTransformPossiblySkewed(const Matrix4P& transform) {
  _transform = transform;
  MeasureScales();
}

void ObjectVisualState::SetTransformCheckUniform(const Matrix4P& transform) {
  _transform = transform;
  // A frame that is already non-uniform is measured and stays so, even if the new orientation
  // would pass the test.
  if (IsUniform()) {
    Vector3 sizes;
    if (_transform.Orientation().IsOrthogonal(sizes)) {
      const float lo = FloatMin(sizes.x, FloatMin(sizes.y, sizes.z));
      const float hi = FloatMax(sizes.x, FloatMax(sizes.y, sizes.z));
      if (hi - lo <= kUniformTolerance) {
        // The sizes are squared lengths, so (4, 4, 4) means scale 2. Returning here leaves the
        // negative bound, and so the uniform mark, in place.
        _scale = std::sqrt(sizes.z);
        return;
      }
    }
  }
  MeasureScales();
}

void ObjectVisualState::SetDirectionAndUp(const Vector3& direction, const Vector3& up) {
  _transform.SetDirectionAndUp(direction, up);
  _scale = 1.0f;
  // Writing the bound of a uniform frame would turn it into a non-uniform one.
  if (!IsUniform()) _boundScale = 1.0f;
}

void ObjectVisualState::SetOrientation(const Matrix3& orientation) {
  _transform.SetOrientation(orientation);
  // The call is virtual: on an EntityVisualState it reaches the override, which also marks the
  // inverse stale.
  SetTransform(_transform);
}

void ObjectVisualState::SetOrientationPossiblySkewed(const Matrix3& orientation) {
  _transform.SetOrientation(orientation);
  MeasureScales();
}

void ObjectVisualState::SetScale(float s) {
  Matrix3 diagonal;
  diagonal.SetDiagonal(s, s, s);
  _transform.SetOrientation(diagonal);
  _scale = s;
  if (!IsUniform()) _boundScale = s;
}

Matrix4P ObjectVisualState::GetInvTransform() const {
  Matrix4P inverse;
  // The scaled inverse relies on one scale for all axes; a frame with stretched or skewed axes
  // needs the general one.
  if (IsUniform()) {
    inverse.SetInvertScaled(_transform);
  } else {
    inverse.SetInvertGeneral(_transform);
  }
  return inverse;
}

void ObjectVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  const Vector3& a = Position();
  out.SetPosition(a + (other.Position() - a) * t);
  // Only rotations are blended: a frame that carries its own scale (non-uniform, or uniform
  // with a scale away from 1) would lose it, since the blend comes out at scale 1.
  const auto blendable = [](const ObjectVisualState& s) { return s.IsUniform() || std::fabs(s._scale - 1.0f) <= 0.001f; };
  if (!SameOrientation(Orientation(), other.Orientation()) && blendable(*this) && blendable(other)) {
    const BlendQuaternion qa = FromMatrix(WithoutScale(Orientation()));
    BlendQuaternion qb = FromMatrix(WithoutScale(other.Orientation()));
    // q and -q are the same rotation. Flipping one when the dot product is negative makes the
    // blend take the shorter way round.
    if (qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w < 0.0f) qb = {-qb.x, -qb.y, -qb.z, -qb.w};
    BlendQuaternion q{qa.x + (qb.x - qa.x) * t, qa.y + (qb.y - qa.y) * t, qa.z + (qb.z - qa.z) * t,
                 qa.w + (qb.w - qa.w) * t};
    // A straight blend of two unit quaternions is shorter than 1. As their dot product is not
    // negative after the flip, the squared length stays at 0.5 or more for t in 0..1, so the
    // inverse root is well defined.
    const float inv = InvSqrtFast(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
    // Written straight into the transform, past the setters, so a derived state must mark its own
    // cached data stale afterwards.
    out._transform.SetOrientation(ToMatrix(q));
    out._scale = 1.0f;
    out._boundScale = 1.0f;
    return;
  }
  const ObjectVisualState& from = t > 0.5f ? other : *this;
  out._transform.SetOrientation(from.Orientation());
  out._scale = from._scale;
  out._boundScale = from._boundScale;
}

void ObjectVisualState::Copy(const ObjectVisualState& other) {
  _transform = other._transform;
  _scale = other._scale;
  _boundScale = other._boundScale;
}

ObjectVisualState* ObjectVisualState::Clone() const { return new ObjectVisualState(*this); }

EntityVisualState::EntityVisualState(const EntityType* type) {
  if (!type) return;
  const AutoArray<float>& defaults = type->SourceDefaults();
  sourceValues_.Resize(defaults.Size());
  // Phase and wanted phase start equal, so no source has a distance to travel at first.
  for (int i = 0; i < defaults.Size(); i++) sourceValues_[i] = AnimationSourceValue{defaults[i], defaults[i]};
}

void EntityVisualState::SetPosition(const Vector3& position) {
  ObjectVisualState::SetPosition(position);
  MarkDirty();
}

void EntityVisualState::SetTransform(const Matrix4P& transform) {
  ObjectVisualState::SetTransform(transform);
  MarkDirty();
}

void EntityVisualState::SetTransformCheckUniform(const Matrix4P& transform) {
  ObjectVisualState::SetTransformCheckUniform(transform);
  MarkDirty();
}

void EntityVisualState::SetDirectionAndUp(const Vector3& direction, const Vector3& up) {
  ObjectVisualState::SetDirectionAndUp(direction, up);
  MarkDirty();
}

void EntityVisualState::SetScale(float s) {
  ObjectVisualState::SetScale(s);
  MarkDirty();
}

void EntityVisualState::SetOrientationUpdate(const Matrix3& orientation) {
  SetOrientation(orientation);
  MarkDirty();
}

namespace {

// The lock under which stale inverses are rebuilt.
std::mutex& InverseLock() {
  // One lock serves all states; it is taken only when an inverse is found stale.
  static std::mutex lock;
  return lock;
}

}  // namespace

const Matrix4P& EntityVisualState::GetInvTransformRef() const {
  if (invDirty_.value.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(InverseLock());
    // Another thread may have rebuilt the inverse while this one waited. The mutex already orders
    // the two, so a relaxed load is enough.
    if (invDirty_.value.load(std::memory_order_relaxed)) {
      // A frame of scale 0 cannot be inverted.
      if (_scale == 0.0f) {
        invTransform_ = M4Identity;
      } else {
        // The qualified name matters: the virtual call would come back into this function and lock
        // the same mutex again.
        invTransform_ = ObjectVisualState::GetInvTransform();
      }
      // Published after the rebuild: a reader that sees the flag clear sees the inverse.
      invDirty_.value.store(false, std::memory_order_release);
    }
  }
  return invTransform_;
}

Matrix4P EntityVisualState::GetInvTransform() const { return GetInvTransformRef(); }

void EntityVisualState::SetSpeed(const Vector3& speed) {
  speed_ = speed;
  // Uses the orientation of this moment, rebuilding a stale inverse first. Set the orientation
  // before the speed; a later turn does not update the model speed.
  modelSpeed_ = DirectionWorldToModel(speed);
}

void EntityVisualState::Interpolate(const ObjectVisualState& other, float t, ObjectVisualState& out) const {
  ObjectVisualState::Interpolate(other, t, out);
  const EntityVisualState* b = DynCast<const EntityVisualState>(&other);
  EntityVisualState* o = DynCast<EntityVisualState>(&out);
  // With a plain object state on either side, only the frame is blended.
  if (!b || !o) return;
  o->MarkDirty();
  o->speed_ = speed_ + (b->speed_ - speed_) * t;
  // Blended on its own rather than derived from the blended speed, which would need the new
  // inverse.
  o->modelSpeed_ = modelSpeed_ + (b->modelSpeed_ - modelSpeed_) * t;
  o->acceleration_ = acceleration_ + (b->acceleration_ - acceleration_) * t;
  // The arrays may differ in length; sources beyond the shortest keep what out held. Wanted phases
  // are not touched.
  const int n = std::min(std::min(sourceValues_.Size(), b->sourceValues_.Size()), o->sourceValues_.Size());
  for (int i = 0; i < n; i++) {
    const float pa = sourceValues_[i].phase;
    o->sourceValues_[i].phase = pa + (b->sourceValues_[i].phase - pa) * t;
  }
}

void EntityVisualState::Copy(const ObjectVisualState& other) {
  // The frame is copied first and applies to any state; the rest needs an entity state as the
  // source.
  ObjectVisualState::Copy(other);
  const EntityVisualState* b = DynCast<const EntityVisualState>(&other);
  if (!b) return;
  stepDuration_ = b->stepDuration_;
  speed_ = b->speed_;
  modelSpeed_ = b->modelSpeed_;
  acceleration_ = b->acceleration_;
  sourceValues_ = b->sourceValues_;
  // A clear flag means other's inverse is settled; a stale one is rebuilt here when asked.
  if (b->IsInverseDirty()) {
    MarkDirty();
  } else {
    invDirty_.value.store(false, std::memory_order_relaxed);
    invTransform_ = b->invTransform_;
  }
}

ObjectVisualState* EntityVisualState::Clone() const { return new EntityVisualState(*this); }
