/*
 * Derives the matrices and clip planes of a view from its transform, tangents and clip distances,
 * and tests spheres, segments and boxes against them. The transform setters refresh only the
 * inverse; the planes, projections and scaled transforms keep their old values until
 * UpdateProjection runs, so call it after a move and before a clip test. SetClipRange calls it
 * itself, SetPerspective does not. Plane normals point into the view, so a positive distance is
 * inside. Flag bits 0 to 5 stand for near, far, left, right, top and bottom.
 */
#include "render_base/camera.hpp"

#include <algorithm>
#include <cmath>

#include "render_base/engine.hpp"

namespace {
// Stands in when UpdateProjection gets a null engine, as it does from SetClipRange. Not owned;
// with none set either, a size of 800 by 600 is assumed.
Engine* gDefaultCameraEngine = nullptr;
}  // namespace

void SetDefaultCameraEngine(Engine* engine) { gDefaultCameraEngine = engine; }

CameraDefaults GCameraDefaults;

namespace {
// The projection's far distance never comes closer than this, so that the depth range of a short
// clip range keeps its resolution near the camera.
constexpr float kMinProjectionFar = 500.0f;

Matrix4P ScaleMatrix(float x, float y, float z) {
  Matrix3 m;
  m.SetDiagonal(x, y, z);
  return Matrix4P(m, VZero);
}
}  // namespace

void Camera::SetTransform(const Matrix4P& transform) {
  _transform = transform;
  UpdateInverse();
}

void Camera::SetPosition(const Vector3& position) {
  _transform.SetPosition(position);
  UpdateInverse();
}

void Camera::SetOrientation(const Matrix3& orientation) {
  _transform.SetOrientation(orientation);
  UpdateInverse();
}

void Camera::UpdateInverse() {
  invTransform_.SetInvertGeneral(_transform);
}

void Camera::SetPerspective(float nearDist, float farDist, float cLeft, float cTop, float auxA, float auxB,
                            float auxC) {
  near_ = nearDist;
  perspectiveNear_ = nearDist;
  far_ = farDist;
  // The lower bound keeps the reciprocal taken in UpdateProjection finite: a cLeft of 0 becomes
  // 0.01 and its inverse 100.
  cLeft_ = std::max(std::min(cLeft, 10.0f), 0.01f);
  cTop_ = cTop;
  auxA_ = auxA;
  auxB_ = auxB;
  auxC_ = auxC;
}

// Leaves perspectiveNear_ at the value from SetPerspective, so the two near distances can differ
// afterwards.
void Camera::SetClipRange(float nearDist, float farDist, float auxA, float auxB, float auxC) {
  near_ = nearDist;
  far_ = farDist;
  auxA_ = auxA;
  auxB_ = auxB;
  auxC_ = auxC;
  UpdateProjection(nullptr);
}

void Camera::UpdateProjection(Engine* engine) {
  if (!engine) engine = gDefaultCameraEngine;
  const float w = engine ? static_cast<float>(engine->GetWidth()) : 800.0f;
  const float h = engine ? static_cast<float>(engine->GetHeight()) : 600.0f;

  // 1. The inverse tangents.
  invCLeft_ = 1.0f / cLeft_;
  invCTop_ = 1.0f / cTop_;

  // 2-3. View space to clip space; the fourth coordinate is the view depth z.
  const float projFar = std::max(1.01f * far_, kMinProjectionFar);
  // Depth q (1 - near/z) is 0 at the near distance and 1 at projFar. With near 1 and far 100,
  // projFar is 500 and q about 1.002, so a point at z = 100 gets depth 0.992.
  const float q = projFar / (projFar - near_);
  projection_ = Matrix4P(Matrix3(Vector3(invCLeft_, 0, 0), Vector3(0, invCTop_, 0), Vector3(0, 0, q)),
                         Vector3(0, 0, -near_ * q));

  // 4. Normalised view space to pixels and depth: after the division by z a point lands at
  // (w/2 (1 + x/z), h/2 (1 - y/z)) with depth q (1 - near/z).
  screenProjection_ = Matrix4P(Matrix3(Vector3(w * 0.5f, 0, 0), Vector3(0, -h * 0.5f, 0), Vector3(w * 0.5f, h * 0.5f, q)),
                               Vector3(0, 0, -near_ * q));

  // 5-6. The field-of-view scales and the scaled transforms.
  invFovScale_ = ScaleMatrix(invCLeft_, invCTop_, 1.0f);
  fovScale_ = ScaleMatrix(cLeft_, cTop_, 1.0f);
  // Dividing x by cLeft_ and y by cTop_ turns the side planes into x = ±z and y = ±z, whatever the
  // field of view.
  scaledInvTransform_ = invFovScale_ * invTransform_;
  scaledInvOrientation_.SetInvertGeneral(scaledInvTransform_.Orientation());
  scaledTransform_.SetInvertGeneral(scaledInvTransform_);

  // 7. Side planes through the camera position, normals built in view space.
  const Matrix3& o = Orientation();
  const Vector3& pos = Position();
  auto side = [&](const Vector3& viewNormal) { return Plane::Through(o * viewNormal.Normalized(), pos); };
  // With cLeft_ 0.5 the view point (-1, 0, 2) lies on the left edge: -1 + 0.5 * 2 = 0. Points
  // further left come out negative, thus outside.
  leftPlane_ = side(Vector3(1, 0, cLeft_));
  rightPlane_ = side(Vector3(-1, 0, cLeft_));
  bottomPlane_ = side(Vector3(0, 1, cTop_));
  topPlane_ = side(Vector3(0, -1, cTop_));

  // 8. Near, far and the auxiliary planes.
  const Vector3& dir = o.Direction();
  nearPlane_ = Plane::Through(dir, pos + dir * near_);
  // Uses the true far distance, not the enlarged one of the projection, so culling still ends at
  // far_.
  farPlane_ = FarPlaneAt(far_);
  auxPlaneA_ = FarPlaneAt(auxA_);
  auxPlaneB_ = FarPlaneAt(auxB_);

  // 9. The engine uploads the new projection.
  if (engine) engine->ProjectionChanged();

  // 10. Pixels per unit of normalised view area.
  areaFactor_ = std::fabs((w * 0.5f) * (-h * 0.5f)) * invCTop_ * invCLeft_;
  invAreaFactor_ = 1.0f / areaFactor_;
}

// Works from the current transform, while the stored planes date from the last UpdateProjection.
// The normal faces back towards the camera.
Plane Camera::FarPlaneAt(float distance) const {
  const Vector3& dir = Orientation().Direction();
  return Plane::Through(-dir, Position() + dir * distance);
}

// A returned bit means the sphere lies wholly beyond that plane, so any nonzero result rejects it.
// clipNeeded gets the planes it is not wholly inside of: with radius 2, a distance of 1 to the far
// plane and 5 to the others, the result is 0 and only bit 1 is set there.
int Camera::SphereClipFlags(const Vector3& centre, float radius, const Plane& farPlane, int* clipNeeded) const {
  const Plane* planes[6] = {&nearPlane_, &farPlane, &leftPlane_, &rightPlane_, &topPlane_, &bottomPlane_};
  int outside = 0;
  int inside = 0;
  for (int i = 0; i < 6; ++i) {
    const float d = planes[i]->Distance(centre);
    if (d <= -radius) outside |= 1 << i;
    if (d > radius) inside |= 1 << i;
  }
  if (clipNeeded) *clipNeeded = inside ^ kClipAll;
  return outside;
}

int Camera::SphereClipFlags(const Vector3& centre, float radius, float farDistance, int* clipNeeded) const {
  return SphereClipFlags(centre, radius, FarPlaneAt(farDistance), clipNeeded);
}

int Camera::DirectionClipFlags(const Vector3& direction, const Plane& farPlane) const {
  const Plane* planes[6] = {&nearPlane_, &farPlane, &leftPlane_, &rightPlane_, &topPlane_, &bottomPlane_};
  int flags = 0;
  for (int i = 0; i < 6; ++i) {
    // A direction has no position, so only the normals count and the plane offsets play no part.
    if (planes[i]->normal.DotProduct(direction) < 0.0f) flags |= 1 << i;
  }
  return flags;
}

int Camera::DirectionClipFlags(const Vector3& direction, float farDistance) const {
  return DirectionClipFlags(direction, FarPlaneAt(farDistance));
}

// Narrows the part [t0, t1] of the segment that lies inside all the widened planes; once nothing
// is left, the segment is outside.
bool Camera::IsSegmentOutside(const Vector3& a, const Vector3& b, float radius, const Plane& farPlane) const {
  const Plane* planes[6] = {&farPlane, &nearPlane_, &rightPlane_, &leftPlane_, &bottomPlane_, &topPlane_};
  const Vector3 ab = b - a;
  float t0 = 0.0f;
  float t1 = 1.0f;
  for (const Plane* plane : planes) {
    // The plane moved outwards by the radius.
    const float da = plane->Distance(a) + radius;
    const float along = plane->normal.DotProduct(ab);
    // Parallel to the plane, so one end decides for both. A segment of zero length takes this path
    // for every plane and is tested as a sphere.
    if (along == 0.0f) {
      if (da <= 0.0f) return true;
      continue;
    }
    const float t = -da / along;
    // Heading outwards, the crossing ends the inside part: da 3 and along -6 give t1 = 0.5.
    // Heading inwards, it begins it.
    if (along < 0.0f) {
      t1 = std::min(t1, t);
    } else {
      t0 = std::max(t0, t);
    }
    if (t0 >= t1) return true;
  }
  return false;
}

bool Camera::IsSegmentOutside(const Vector3& a, const Vector3& b, float radius, float farDistance) const {
  return IsSegmentOutside(a, b, radius, FarPlaneAt(farDistance));
}

int Camera::BoxOutsidePlanes(const Vector3& minimum, const Vector3& maximum, int mask) const {
  const Plane* planes[6] = {&nearPlane_, &farPlane_, &leftPlane_, &rightPlane_, &topPlane_, &bottomPlane_};
  int flags = 0;
  for (int i = 0; i < 6; ++i) {
    if (!(mask & (1 << i))) continue;
    const Vector3& n = planes[i]->normal;
    // The corner furthest along the normal; if even this one is not inside, the whole box is out.
    const Vector3 corner(n.x >= 0.0f ? maximum.x : minimum.x, n.y >= 0.0f ? maximum.y : minimum.y,
                         n.z >= 0.0f ? maximum.z : minimum.z);
    if (planes[i]->Distance(corner) <= 0.0f) flags |= 1 << i;
  }
  return flags;
}

int Camera::IsSphereClipped(const Vector3& centre, float radius, int* crossed) const {
  return SphereClipFlags(centre, radius, farPlane_, crossed);
}

bool Camera::ClipTest(const Vector3& centre, float radius, const Matrix4P& boxTransform, const Vector3* box,
                      int& mask) const {
  int crossed = 0;
  if (IsSphereClipped(centre, radius, &crossed) != 0) return true;
  // Planes the sphere is wholly inside of cannot cut the box within it, so their bits are dropped.
  // With none left the box is fully visible and the costlier test is skipped.
  mask &= crossed;
  if (mask == 0) return false;
  return BoxPlaneTest(boxTransform, box, mask) != 0;
}

int Camera::BoxPlaneTest(const Matrix4P& boxTransform, const Vector3* box, int& mask) const {
  const Plane* planes[6] = {&nearPlane_, &farPlane_, &leftPlane_, &rightPlane_, &topPlane_, &bottomPlane_};
  const Vector3 half = (box[1] - box[0]) * 0.5f;
  const Vector3 centre = boxTransform * ((box[0] + box[1]) * 0.5f);
  const Matrix3& o = boxTransform.Orientation();
  // Half edges of the box in world space. The sum of their projections on a normal is the box's
  // reach towards that plane: half sizes 1, 2, 3 and a normal along the unscaled up axis give h =
  // 2.
  const Vector3 axes[3] = {o.Aside() * half.x, o.Up() * half.y, o.Direction() * half.z};
  int outside = 0;
  for (int i = 0; i < 6; ++i) {
    const int bit = 1 << i;
    if (!(mask & bit)) continue;
    const Vector3& n = planes[i]->normal;
    const float h =
        std::fabs(axes[0].DotProduct(n)) + std::fabs(axes[1].DotProduct(n)) + std::fabs(axes[2].DotProduct(n));
    const float d = planes[i]->Distance(centre);
    if (d <= -h) outside |= bit;
    // Wholly inside this plane, so the caller gets the mask back without its bit and can skip the
    // plane for anything within the box.
    if (d >= h) mask &= ~bit;
  }
  return outside;
}
