// Whether an object's shadow can be seen: the reach of a shadow is max(NearObjectDistance, 100)
// metres, and the shadow range moves the camera's far plane to the given distance.
//
// The last two steps of the test follow the shadow toward its receivers with the pass drawing's
// shadow-ray test, which is not built yet: an object that passes the view and light-direction
// tests counts as casting a visible shadow.

#include <cmath>

#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"

bool Scene::IsShadowCulled(const Vector3& p, float range, float d2, float r, uint32_t flags) const {
  const float reach = std::fmax(nearObjectDistance_, 100.0f);
  // 1.
  const float farthest = reach + range + r;
  if (d2 > farthest * farthest || (flags & 0x20) != 0) return true;
  const Plane far = camera_->FarPlaneAt(range);
  // 2. Not even the reach of the shadow comes into view.
  if (camera_->SphereClipFlags(p, reach + r, far) != 0) return true;
  // 3. The object itself is in view.
  const int outside = camera_->SphereClipFlags(p, r, far);
  if (outside == 0) return false;
  // 4. The shadow falls away from every plane the object lies outside of.
  const Vector3 light = sunMoon_ ? sunMoon_->LightDirection() : Vector3(0.0f, -1.0f, 0.0f);
  return (outside & camera_->DirectionClipFlags(light, far)) != 0;
}
