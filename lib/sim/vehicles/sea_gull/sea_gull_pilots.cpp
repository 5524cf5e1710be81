// The bird's autopilot: the move executor that flies toward a target point through cruise,
// straight flight, approach and landing, the look-ahead over rising ground and the control
// laws that turn wanted speed, heading and height into the six wanted controls.

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

float GullGround(float x, float z) { return GLandscapeSurface().SurfaceY(x, z, nullptr, nullptr); }

// Holds the end values outside the range, and y may fall as x rises. Equal ends never reach the
// division, since one of the two tests catches the value first.
float GullInterpolate(float x, float x0, float y0, float x1, float y1) {
  if (x <= x0) return y0;
  if (x >= x1) return y1;
  return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

}  // namespace

// The -10 test must precede the -5 one: an h of -12 gives -0.6, but would stop at -0.3 the other
// way round.
float SeaGullAuto::PitchBias(float h) {
  if (h > 5.0f) return 0.3f;
  if (h < -10.0f) return -0.6f;
  if (h < -5.0f) return -0.3f;
  return 0.0f;
}

void SeaGullAuto::MoveTo(const Vector3& target, const Vector3& u, const Vector3& w, const Vector3& o) {
  const auto* type = DynCast<const SeaGullType>(GetEntityType());
  if (!type) return;
  const float maxSpeed = type->maxSpeed, avg = type->avgHeight, sd = type->stopDistance;
  const EntityVisualState& current = CurrentState();
  const Vector3 position = current.Position();
  const Vector3 delta = target - position;
  const Vector3 dm = current.DirectionWorldToModel(delta);
  const float b = dm.x * dm.x + dm.z * dm.z;
  const float t = std::sqrt(b);
  const float gT = GullGround(target.x, target.z);
  const Vector3 v = Speed();
  float margin = 0.0f;
  switch (state) {
  case 0: {
    pilotHeading = std::atan2(u.x * 5.0f + delta.x, u.z * 5.0f + delta.z);
    // Grows with distance and reaches 1 at 50 stop distances. At 25 it is 0.5, giving a speed of
    // 0.275 of the maximum and a margin of 0.2 of the average height.
    const float bb = sd > 0.0f ? std::clamp(t * 0.02f / sd, 0.0f, 1.0f) : 1.0f;
    margin = (bb * 0.2f + 0.1f) * avg;
    pilotHeight = std::max(target.y - gT, 0.0f) + margin;
    pilotSpeed = Vector3(0, 0, (bb * 0.9f + 0.1f) * maxSpeed * 0.5f);
    rpmWanted = 1.0f;
    // The limits on b are squared distances. State 2 begins within 20 stop distances and is left
    // beyond 25; state 1 begins beyond 60 and ends within 50. The gaps keep the bird from flipping
    // between states at a border.
    if (b < 400.0f * sd * sd && (o - u).SquareSize() < 0.01f * maxSpeed * maxSpeed) {
      state = 2;
    } else if (dm.z > 2.0f * std::fabs(dm.x) && b > 3600.0f * sd * sd) {
      state = 1;
    }
    break;
  }
  case 1:
    pilotHeading = std::atan2(u.x * 5.0f + delta.x, u.z * 5.0f + delta.z);
    margin = avg;
    pilotHeight = target.y - gT + avg;
    pilotSpeed = Vector3(0, 0, maxSpeed);
    rpmWanted = 1.0f;
    if (b < 2500.0f * sd * sd) state = 0;
    break;
  case 2:
  case 3: {
    pilotHeading = std::atan2(w.x, w.z);
    const float i = GullInterpolate(t, 0.05f * maxSpeed, 0.0f, 0.5f * maxSpeed, 0.1f * avg);
    const float j = GullInterpolate((v - o).SquareSize(), 0.0f, 0.0f, 0.04f * maxSpeed * maxSpeed, 0.05f * maxSpeed);
    // The larger of the two wins, so the height falls to zero only when the bird is both near the
    // target and nearly matched to o in speed.
    const float hm = std::max(i, j);
    pilotHeight = target.y - gT + hm;
    pilotSpeed = dm * 0.5f;
    margin = state == 2 ? hm : -0.05f * avg;
    if (b > 625.0f * sd * sd || (u - o).SquareSize() >= 0.04f * maxSpeed * maxSpeed) {
      // Between 0.01 and 0.02 of the average height neither branch runs, so a landed bird stays
      // landed through small disturbances.
      state = 0;
    } else if (hm > 0.02f * avg) {
      // Take off.
      if (rpm < 0.5f) {
        ResetWings();
        rpmWanted = rpm = 1.0f;
      }
      state = 2;
    } else if (hm < 0.01f * avg) {
      // Land.
      rpmWanted = 0.0f;
      pilotSpeed = Vector3(0, 0, 0);
      pilotHeight -= 0.02f * avg;
      state = 3;
    }
    break;
  }
  default:
    break;
  }
  pilotSpeed += o;
  pilotHeight = std::clamp(pilotHeight, 0.0f, std::max(type->maxHeight, 0.0f));
  pilotSpeed.x = std::clamp(pilotSpeed.x, -0.33f * std::fabs(maxSpeed), 0.33f * std::fabs(maxSpeed));
  pilotSpeed.y = std::clamp(pilotSpeed.y, -0.5f * std::fabs(maxSpeed), 0.5f * std::fabs(maxSpeed));
  // The inner min keeps the lower bound from exceeding the upper, which std::clamp requires.
  pilotSpeed.z = std::clamp(pilotSpeed.z, std::min(type->minSpeed, maxSpeed), maxSpeed);
  if (margin > 0.0f) LimitSpeedByTerrain(margin);
}

void SeaGullAuto::LimitSpeedByTerrain(float margin) {
  // Looks three seconds ahead at the present speed. A shortfall of 5 m there caps forward speed at
  // 10, and 10 m or more caps it at 0.
  const Vector3 p = CurrentState().Position() + Speed() * 3.0f;
  const float k = GullGround(p.x, p.z) + margin - p.y;
  if (k > 0.0f) pilotSpeed.z = std::min(std::max(pilotSpeed.z, -0.5f), GullInterpolate(k, 0.0f, 20.0f, 10.0f, 0.0f));
}

void SeaGullAuto::ControlLaws(float dt) {
  const auto* type = DynCast<const SeaGullType>(GetEntityType());
  if (!type) return;
  const EntityVisualState& current = CurrentState();
  const Matrix3& r = current.Orientation();
  const Vector3 position = current.Position();
  const Vector3 v = Speed();
  const Vector3 a = current.Acceleration();
  const float ground = GullGround(position.x, position.z);
  float h = pilotHeight + ground - position.y;
  if (GetManual()) {
    // In manual flight the ground one second ahead can only raise the climb. At 10 m over flat
    // ground with a wanted height of 10, ground 4 m higher ahead turns h from 0 into 4.
    const Vector3 ahead = position + v;
    h = std::max(h, pilotHeight + GullGround(ahead.x, ahead.z) - position.y);
  }
  const Vector3 e = r * pilotSpeed - v - a;
  const Vector3 em = current.DirectionWorldToModel(e);
  thrustWanted = (pilotSpeed.z - current.ModelSpeed().z) * 2.0f;
  // The control moves by at most 2 per second: with a dt of 0.05, by 0.1.
  mainRotorWanted = mainRotor + std::clamp(((h - v.y) * 2.0f - a.y) * 0.1f, -2.0f * dt, 2.0f * dt);

  Matrix3 omega;
  omega.SetCrossProduct(AngularVelocity());
  Matrix3 turned = r + omega * r * dt;
  // The first-order turn above leaves the axes slightly skewed, so the matrix is rebuilt before
  // its direction is used.
  turned.SetDirectionAndUp(turned.Direction(), turned.Up());
  const Vector3 d = turned.Direction();
  const float eh = AngleDifference(pilotHeading, std::atan2(d.x, d.z));

  const float q = std::clamp(std::fabs(pilotSpeed.z) / 9.0f, 0.0f, 0.7f);
  wingDiveWanted = std::clamp(-((d.y + em.z) * (1.0f - q) / 75.0f + pilotSpeed.z * q / 24.0f), -0.4f, 0.4f);
  cyclicForwardWanted = (PitchBias(h) - d.y) * -2.0f;
  const float hc = std::clamp(-eh, -0.8f, 0.8f);
  const float aside = r.Aside().y;
  const float dd = hc - aside;
  // The response grows faster than the error but keeps its sign: 0.5 gives 1.5 and -0.5 gives
  // -1.5.
  cyclicAsideWanted = 2.0f * dd * (1.0f + std::fabs(dd));

  // This block must stay last, as it replaces the controls worked out above. It wants a sink rate
  // of 0.4 m/s per metre above ground, so 4 m/s at 10 m, with forward speed also shrinking with
  // height.
  if (moveFlags & 8) {
    cyclicForwardWanted = 2.0f * d.y;
    wingDiveWanted = 0.0f;
    rpmWanted = 0.0f;
    cyclicAsideWanted = -2.0f * aside - 2.0f * aside * std::fabs(aside);
    const float ratio = type->maxHeight != 0.0f ? type->maxSpeed / type->maxHeight : 0.0f;
    thrustWanted = (ratio * 2.0f * (position.y - ground) * 0.5f - current.ModelSpeed().z) * 2.0f;
    mainRotorWanted = mainRotor + 0.5f * (4.0f * (0.4f * (ground - position.y) - v.y) - a.y);
  }
}
