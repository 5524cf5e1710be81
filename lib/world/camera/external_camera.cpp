#include "world/camera/external_camera.hpp"

#include <algorithm>
#include <cmath>

namespace {

CameraSweepFunctions gDefaultSweep;
CameraSweepFunctions* gSweep = &gDefaultSweep;

constexpr float kNarrowPattern = 0.05f;  // metres
constexpr float kOutsideVehicle = 0.2f;  // metres the camera keeps off the vehicle's surface
constexpr float kPullInSpeed = 4.0f;     // m/s for obstacles only the wide sweep sees
constexpr float kLetOutSpeed = 1.0f;     // m/s once the view clears

// Sized on the first adjustment from its camera distance; kept for the rest of the process.
float gMediumPattern = 0.0f;
float gWidePattern = 0.0f;

struct Axes {
  Vector3 up;
  Vector3 aside;
};

// The bundle from `from` to `to`, the start offsets of size `fromSize`, the end ones `toSize`.
void MakeRays(CameraSweepRay (&rays)[5], const Vector3& from, float fromSize, const Vector3& to, float toSize,
              const Axes& axes) {
  const Vector3 offsets[5] = {Vector3(), axes.up, -axes.up, axes.aside, -axes.aside};
  for (int i = 0; i < 5; i++) {
    rays[i].from = from + offsets[i] * fromSize;
    rays[i].to = to + offsets[i] * toSize;
  }
}

}  // namespace

CameraSweepFunctions* GetCameraSweepFunctions() { return gSweep; }

CameraSweepFunctions* SetCameraSweepFunctions(CameraSweepFunctions* functions) {
  CameraSweepFunctions* previous = gSweep;
  gSweep = functions ? functions : &gDefaultSweep;
  return previous;
}

float ExternalCameraMediumPattern() { return gMediumPattern; }
float ExternalCameraWidePattern() { return gWidePattern; }

void AdjustExternalCamera(const Vector3& focus, float& clearance, Vector3& camera, const Object* vehicle,
                          const Vector3& vehiclePosition, float dt) {
  const Vector3 d = camera - focus;
  const float g = d.Size();
  // A camera on its focus point has no direction to move along.
  if (!(g > 0.0f) || !std::isfinite(g)) return;
  const Vector3 dir = d * (1.0f / g);
  Axes axes;
  axes.aside = d.CrossProduct(Vector3(0.0f, 1.0f, 0.0f));
  // Looking straight up or down there is no horizontal aside: any horizontal axis will do.
  if (axes.aside.NormalizeSize() == 0.0f) axes.aside = Vector3(1.0f, 0.0f, 0.0f);
  axes.up = d.CrossProduct(axes.aside);
  axes.up.NormalizeSize();
  if (gMediumPattern == 0.0f) {
    gMediumPattern = 0.2f * g;
    gWidePattern = 0.5f * g;
  }

  CameraSweepFunctions& sweep = *gSweep;
  const Vector3 start = vehiclePosition + focus;
  const Vector3 end = vehiclePosition + focus + dir * g;
  float l = std::min(clearance, g);

  CameraSweepRay rays[5];
  MakeRays(rays, start, kNarrowPattern, end, gMediumPattern, axes);
  const float n = sweep.Sweep(rays, g, false, CameraSweepObjects::kAllButVehicle, vehicle);
  if (n <= l) {
    l = n;
  } else {
    MakeRays(rays, start, kNarrowPattern, end, gWidePattern, axes);
    const float n2 = sweep.Sweep(rays, g, true, CameraSweepObjects::kAllButVehicle, vehicle);
    if (n2 <= l) {
      l = std::min(std::max(n2, l - kPullInSpeed * dt), l);
    } else {
      l = std::max(std::min({n, n2, l + kLetOutSpeed * dt}), l);
    }
  }

  MakeRays(rays, end, gMediumPattern, start, kNarrowPattern, axes);
  const float v = sweep.Sweep(rays, g, false, CameraSweepObjects::kVehicleOnly, vehicle);
  l = std::max(l, g - v + kOutsideVehicle);

  clearance = l;
  camera = focus + dir * l;
}
