/*
 * Builds six inward-facing frustum planes from the stored transform and perspective and tests
 * spheres against them; a changed transform or perspective reaches the tests only after
 * UpdateProjection runs.
 */
#include "world/frame/frame_camera.hpp"

#include <algorithm>

#include "world/camera/camera.hpp"

void FrameCamera::SetPerspective(float nearDist, float farDist, float cLeft, float cTop, float auxA, float auxB,
                                 float auxC) {
  near_ = nearDist;
  far_ = farDist;
  // At 0 the left and right planes would coincide and enclose nothing.
  cLeft_ = std::max(std::min(cLeft, 10.0f), 0.01f);
  cTop_ = cTop;
  auxA_ = auxA;
  auxB_ = auxB;
  auxC_ = auxC;
}

void FrameCamera::UpdateProjection(Engine* engine) {
  const Matrix3& o = transform_.Orientation();
  const Vector3& p = transform_.Position();
  const Vector3 dir = o.Direction();
  auto side = [&](const Vector3& viewNormal) { return MakePlane((o * viewNormal).Normalized(), p); };
  planes_[0] = MakePlane(dir, p + dir * near_);
  planes_[1] = MakePlane(-dir, p + dir * far_);
  // Inside means x >= -cLeft_ * z in view space; side() normalizes, so distances compare with a
  // radius.
  planes_[2] = side(Vector3(1.0f, 0.0f, cLeft_));
  planes_[3] = side(Vector3(-1.0f, 0.0f, cLeft_));
  planes_[4] = side(Vector3(0.0f, -1.0f, cTop_));
  planes_[5] = side(Vector3(0.0f, 1.0f, cTop_));
}

int FrameCamera::SphereClipFlags(const Vector3& centre, float radius, int* clipping) const {
  static constexpr int kBits[6] = {kClipNear, kClipFar, kClipLeft, kClipRight, kClipTop, kClipBottom};
  int outside = 0;
  int inside = 0;
  for (int i = 0; i < 6; i++) {
    const float d = planes_[i].Distance(centre);
    if (d <= -radius) outside |= kBits[i];
    if (d > radius) inside |= kBits[i];
  }
  // Also keeps planes the sphere is wholly outside: with radius 2, near distances 1 and -3 both
  // set kClipNear here, but only -3 sets it in the result.
  if (clipping) *clipping = inside ^ kClipAll;
  return outside;
}

// The orientation is not handed over.
void FrameCamera::Publish(Camera& camera) const {
  camera.SetPosition(transform_.Position());
  camera.SetSpeed(speed_);
}
