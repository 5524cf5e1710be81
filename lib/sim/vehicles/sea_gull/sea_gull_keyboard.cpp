// The hand-steered bird's pilot: forward and back, turns, climbing and sinking, landing when it
// is brought down to the ground and taking off again, and a song on "Fire".

#include <algorithm>
#include <cmath>

#include "core/math/time_values.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

SeaGullPilotInput gDefaultGullInput;
SeaGullPilotInput* gGullInput = nullptr;

float GullHeadingOf(const Vector3& d) { return std::atan2(d.x, d.z); }

}  // namespace

SeaGullPilotInput& GSeaGullPilotInput() { return gGullInput ? *gGullInput : gDefaultGullInput; }
SeaGullPilotInput* SetSeaGullPilotInput(SeaGullPilotInput* input) {
  SeaGullPilotInput* previous = gGullInput;
  gGullInput = input;
  return previous;
}

void SeaGullAuto::KeyboardPilot(const SeaGullKeys& keys, float dt) {
  pilotSpeed.x = pilotSpeed.y = 0.0f;
  const float rudder = (keys.rudderRight - keys.rudderLeft) * 2.0f;
  const float cyclic = (keys.cyclicRight - keys.cyclicLeft) * 3.0f;
  const float bank = (keys.bankRight - keys.bankLeft) * 3.0f;
  const float t = std::clamp((cyclic + bank) * 0.8f + rudder, -3.0f, 3.0f);
  const float fast =
      keys.turbo > 0.5f ? std::clamp(keys.fastForward + keys.forward, 0.0f, 1.0f) : keys.fastForward;
  const float f = keys.forward * 3.0f * 0.5f + fast - keys.back * 3.0f * 0.25f;

  const EntityVisualState& current = CurrentState();
  const Matrix3& r = current.Orientation();
  pilotHeading = GullHeadingOf(r.Direction()) + t;
  if (std::fabs(t) > 0.001f) {
    headingHold = 0;
  } else if (!headingHold) {
    // Hold the heading the bird will have in 0.2 s.
    headingHold = 1;
    Matrix3 omega;
    omega.SetCrossProduct(AngularVelocity());
    const Matrix3 ahead = r + omega * r * 0.2f;
    pilotHeading = GullHeadingOf(ahead.Direction());
  }

  pilotSpeed.z = f * 15.0f;
  pilotSpeed.x = (keys.cyclicRight - keys.cyclicLeft) * 3.0f * 5.0f + (keys.bankLeft - keys.bankRight) * 3.0f * 5.0f;

  const Vector3 p = current.Position();
  const float hg = p.y - GLandscapeSurface().SurfaceY(p.x, p.z, nullptr, nullptr);
  const float vy = Speed().y;
  const auto climb = [&](float u, uint8_t& held, float sign) {
    if (u != 0.0f) {
      if (!held) pilotHeight = hg;
      held = 1;
      pilotHeight += sign * std::min(std::max(u * 30.0f, 1.0f) - 1.0f, 1.5f) * dt * 10.0f;
    } else if (held) {
      pilotHeight = hg + vy;
      held = 0;
    }
  };
  HeadLook(keys, dt);
  climb(keys.up, upHeld, 1.0f);
  climb(keys.down, downHeld, -1.0f);

  if (keys.fire && nextSingTime > now + 1.0f) nextSingTime = now + 0.1f;

  pilotSpeed.z = std::clamp(pilotSpeed.z, -0.5f, 20.0f);
  const float m = std::min(0.33f * std::max(current.ModelSpeed().Size(), pilotSpeed.Size()) - 1.0f, 2.0f) - 0.05f;
  pilotHeight = std::clamp(pilotHeight, m, 250.0f);

  if (pilotHeight < 0.2f && hg < 0.5f) {
    rpmWanted = 0.0f;
    pilotSpeed = Vector3(0, 0, 0);
  } else if (pilotHeight > 0.4f && rpmWanted < 0.5f) {
    rpmWanted = 1.0f;
    pilotSpeed = Vector3(0, 0, 1);
  }
}

namespace {

constexpr float kGullHeadDiveLimit = 1.4707963f;
constexpr float kGullHeadHeadingLimit = 2.0734513f;
constexpr float kGullPi = 3.14159265f;

// Moves `value` toward `target` by at most `step`; a change of 1e-6 or less is not made.
void GullHeadToward(float& value, float target, float step) {
  const float change = std::clamp(target - value, -step, step);
  if (std::fabs(change) > 1e-6f) value += change;
}

}  // namespace

void SeaGullAuto::HeadLook(const SeaGullKeys& keys, float dt) {
  // The aiming keys turn faster the wider the view (x 3, x fov / 0.7).
  const float k = fieldOfView * 1.4285714f;
  const float b = std::clamp((keys.aimRight - keys.aimLeft) * 3.0f * k, -2.0f, 2.0f);
  const float c = std::clamp((keys.aimUp - keys.aimDown) * 3.0f * k, -2.0f, 2.0f);
  wantedHeadDive = std::clamp(wantedHeadDive + c * dt, -kGullHeadDiveLimit, kGullHeadDiveLimit);
  wantedHeadHeading = std::clamp(wantedHeadHeading - b * dt, -kGullHeadHeadingLimit, kGullHeadHeadingLimit);
  float dive = std::clamp(wantedHeadDive + (keys.lookUp - keys.lookDown) * kGullPi, -kGullHeadDiveLimit, kGullHeadDiveLimit);
  float heading = std::clamp(keyLookHeading + (keys.lookLeft - keys.lookRight) * kGullPi + wantedHeadHeading,
                             -kGullHeadHeadingLimit, kGullHeadHeadingLimit);
  if (GetTotalDamageClamped() >= 1.0f) dive = heading = 0.0f;
  GullHeadToward(headDive, dive, 2.0f * dt);
  GullHeadToward(headHeading, heading, 2.0f * dt);
}

Vector3 SeaGullAuto::HeadDirection() const {
  // The dive lifts the forward axis about the sideways axis, the heading then turns it about
  // the vertical one (a positive heading to the left, as the look keys turn it).
  const float cd = std::cos(headDive);
  return Vector3(-std::sin(headHeading) * cd, std::sin(headDive), std::cos(headHeading) * cd);
}

Vector3 SeaGullAuto::GetViewDirection() const { return RenderVisualState().Orientation() * HeadDirection(); }

bool SeaGullAuto::IsViewDetached(int cameraType) const {
  if (!GetManual() || vehicleAimActive) return true;
  return cameraType != 0 && cameraType != 2;
}

Matrix4P SeaGullAuto::InternalCameraTransform() const {
  Matrix4P frame = M4Identity;
  Matrix3 orientation;
  orientation.SetDirectionAndUp(HeadDirection(), Vector3(0.0f, 1.0f, 0.0f));
  frame.SetOrientation(orientation);
  return frame;
}
