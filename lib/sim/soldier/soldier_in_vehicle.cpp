// What a soldier seated in a vehicle feels of its motion: the head is carried against the
// seat's acceleration on a damped spring and settles back when the motion is steady.

#include <algorithm>
#include <cmath>

#include "sim/soldier/soldier.hpp"

namespace {

// The spring: about 1.2 swings a second, well damped; a steady 1 m/s^2 carries the head
// 1/60 m, and no axis goes past 8 cm however hard the bump.
constexpr float kSwayStiffness = 60.0f;
constexpr float kSwayDamping = 9.3f;
constexpr float kSwayLimit = 0.08f;
// Longer steps are taken in pieces so the spring stays stable at any frame rate.
constexpr float kSwayMaxStep = 0.02f;

}  // namespace

void Man::FeelAcceleration(const Vector3& acceleration, float dt) {
  if (!(dt > 0.0f)) return;
  // A value that is not a number (a broken step of the vehicle) is not felt.
  if (!std::isfinite(acceleration.x) || !std::isfinite(acceleration.y) || !std::isfinite(acceleration.z)) return;
  const int pieces = std::min(100, static_cast<int>(std::ceil(dt / kSwayMaxStep)));
  const float h = dt / static_cast<float>(pieces);
  for (int i = 0; i < pieces; i++) {
    for (int axis = 0; axis < 3; axis++) {
      // The body lags behind the seat: the head moves against the acceleration.
      float& sway = vehicleSway_[axis];
      float& speed = vehicleSwaySpeed_[axis];
      speed += (-acceleration[axis] - sway * kSwayStiffness - speed * kSwayDamping) * h;
      sway += speed * h;
      // At the limit the head stops there rather than pressing on.
      if (std::fabs(sway) > kSwayLimit) {
        sway = std::clamp(sway, -kSwayLimit, kSwayLimit);
        speed = 0.0f;
      }
    }
  }
}
