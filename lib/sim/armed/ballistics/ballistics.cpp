/*
 * Predicts flight time and aim correction for shots and rockets. PredictShot and PredictRocket
 * either solve a parabola in one go or walk the flight along the line to the target; the time is
 * their result and the correction goes out through aimHeight, which they write only on success.
 * SolveBallistics walks a plain shot against a moving target and reports how far it passes above
 * or below instead of a correction. No state is kept between calls; BallisticPars::Of gathers the
 * input from the two type objects.
 */
#include "sim/armed/ballistics/ballistics.hpp"

#include <algorithm>
#include <cmath>

#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"

namespace {

constexpr float kG = 9.8066f;
constexpr float kStep = 0.2f;

// The high arc of a drag-free parabola at muzzle speed v.
float ClosedForm(const Vector3& target, const Vector3& shooter, float v, float& aimHeight) {
  const float dx = target.x - shooter.x;
  const float dz = target.z - shooter.z;
  const float x = std::sqrt(dx * dx + dz * dz);
  const float y = target.y - shooter.y;
  const float v2 = v * v;
  // The discriminant of the quadratic for tan(theta); below zero no angle reaches the target. With
  // v 100, x 500 and y 0 it is about 7.6e7, which gives a theta of 75.3 degrees, an aimHeight of
  // 1908 and a flight of 19.7 s.
  const float d = v2 * v2 - kG * (kG * x * x + 2.0f * y * v2);
  if (d < 0.0f || v <= 0.0f) return kUnreachable;
  if (x <= 0.0f) {
    // Straight up or down: no arc to raise.
    aimHeight = 0.0f;
    // A target higher than v2 / (2 kG) has already been refused through d.
    return std::fabs(y) / v;
  }
  const float theta = std::atan((v2 + std::sqrt(d)) / (kG * x));
  aimHeight = x * std::tan(theta) - y;
  return x / (v * std::cos(theta));
}

float Coef(const float* speedCoef) { return speedCoef ? *speedCoef : 1.0f; }

}  // namespace

BallisticPars BallisticPars::Of(const MagazineType& magazine, const AmmoType& ammo) {
  BallisticPars p;
  p.initSpeed = magazine.initSpeed;
  p.timeToLive = ammo.timeToLive;
  p.airFriction = ammo.airFriction;
  p.coefGravity = ammo.coefGravity;
  p.initTime = ammo.initTime;
  p.thrustTime = ammo.thrustTime;
  p.thrust = ammo.thrust;
  p.sideAirFriction = ammo.sideAirFriction;
  return p;
}

float PredictShot(const Vector3& target, const Vector3& shooter, const BallisticPars& pars, float& aimHeight,
                  const float* speedCoef, bool closedForm) {
  if (closedForm) return ClosedForm(target, shooter, pars.initSpeed * Coef(speedCoef), aimHeight);
  const Vector3 offset = target - shooter;
  const float length = std::sqrt(offset.SquareSize());
  if (length <= 0.0f) {
    aimHeight = 0.0f;
    return 0.0f;
  }
  const Vector3 d = offset * (1.0f / length);
  Vector3 velocity = d * pars.initSpeed;
  Vector3 position = shooter;
  float elapsed = 0.0f;
  float life = pars.timeToLive;
  const float gravityStep = pars.coefGravity * kG * kStep;
  float along = 0.0f;
  float r = 0.0f;
  for (;;) {
    along = velocity.DotProduct(d);
    // The speed test ends a shot that drag has nearly stopped and, for a positive initSpeed, keeps
    // along above zero for the division after the loop. The life bounds the number of rounds.
    if (along < 0.01f * pars.initSpeed || life < 0.0f) return kUnreachable;
    r = (target - position).DotProduct(d);
    if (r < kStep * along) break;
    position += velocity * kStep;
    elapsed += kStep;
    life -= kStep;
    // With an airFriction of -0.0005 and 800 m/s the factor is 0.92, so 736 m/s remain. The
    // position has already moved and gravity follows, so each step flies at the speed it began
    // with.
    velocity *= 1.0f + std::sqrt(velocity.SquareSize()) * pars.airFriction * kStep;
    velocity.y -= gravityStep;
  }
  const float t = r / along;
  const float arrival = position.y + t * (velocity.y - t * pars.coefGravity * kG);
  aimHeight = target.y - arrival;
  return elapsed + t;
}

float PredictRocket(const Vector3& target, const Vector3& shooter, const BallisticPars& pars, float& aimHeight,
                    const float* speedCoef, bool closedForm) {
  if (closedForm) {
    // 0.875 is the mean of the stepped motor's thrust curve: full for three quarters of
    // thrustTime, then falling evenly to zero, so 0.75 + 0.25 / 2. A thrust of 200 for 2 s on top
    // of 50 m/s gives 400 m/s.
    const float v = (pars.thrust * pars.thrustTime * 0.875f + pars.initSpeed) * Coef(speedCoef);
    return ClosedForm(target, shooter, v, aimHeight);
  }
  const Vector3 offset = target - shooter;
  const float distance = std::sqrt(offset.SquareSize());
  if (distance <= 0.0f) {
    aimHeight = 0.0f;
    return 0.0f;
  }
  // The frame: forward at the target, up as near the world's up as the forward axis allows.
  const Vector3 forward = offset * (1.0f / distance);
  Vector3 side = Vector3(0.0f, 1.0f, 0.0f).CrossProduct(forward);
  // A vertical line of fire leaves the cross product near zero, which cannot be normalized; a
  // fixed horizontal axis serves then.
  if (side.SquareSize() < 1e-12f) side = Vector3(1.0f, 0.0f, 0.0f);
  side.Normalize();
  const Vector3 up = forward.CrossProduct(side);
  const Vector3 gravity(0.0f, -pars.coefGravity * kG, 0.0f);
  // Per axis: side (x), up (y), forward (z).
  float gAxis[3] = {gravity.DotProduct(side), gravity.DotProduct(up), gravity.DotProduct(forward)};
  float pos[3] = {0.0f, 0.0f, 0.0f};
  float vel[3] = {0.0f, 0.0f, pars.initSpeed};
  float acc[3] = {0.0f, 0.0f, 0.0f};
  const float k = -0.1f * pars.sideAirFriction;
  float initLeft = pars.initTime;
  float thrustLeft = pars.thrustTime;
  float life = pars.timeToLive;
  float elapsed = 0.0f;
  for (;;) {
    float step = kStep;
    bool thrusting = false;
    if (initLeft > 0.0f) {
      // Steps end where a phase ends, so no step mixes waiting and thrust: an initTime of 0.3 runs
      // as 0.2 and 0.1.
      step = std::min(step, initLeft);
    } else if (thrustLeft > 0.0f) {
      step = std::min(step, thrustLeft);
      thrusting = true;
    }
    for (int i = 0; i < 2; i++) {
      const float s = vel[i];
      // k is zero or negative for a friction of zero or more, so drag works against s. It is far
      // stronger across the flight than along it: with sideAirFriction 1 and s 10 it is -110 here
      // and -2.1 on the forward axis.
      acc[i] = gAxis[i] + s * (10.0f + 10.0f * std::fabs(s) + 0.0005f * s * s) * k;
    }
    const float s = vel[2];
    acc[2] = gAxis[2] + s * (2.0f + 0.01f * std::fabs(s) + 0.00001f * s * s) * k;
    if (thrusting && pars.thrustTime > 0.0f) acc[2] += pars.thrust * std::min(1.0f, 4.0f * thrustLeft / pars.thrustTime);
    // The 1 added to initSpeed keeps the limit above zero for a start speed of zero too, so vel[2]
    // can divide after the loop.
    if (vel[2] < 0.01f * (pars.initSpeed + 1.0f) || life < 0.0f) return kUnreachable;
    const float remaining = distance - pos[2];
    if (remaining < vel[2] * step) break;
    for (int i = 0; i < 3; i++) {
      pos[i] += vel[i] * step + 0.5f * acc[i] * step * step;
      vel[i] += acc[i] * step;
    }
    elapsed += step;
    life -= step;
    if (initLeft > 0.0f) {
      initLeft -= step;
    } else if (thrustLeft > 0.0f) {
      thrustLeft -= step;
    }
  }
  const float t = (distance - pos[2]) / vel[2];
  const float height = pos[1] + vel[1] * t + 0.5f * acc[1] * t * t;
  // The target sits at height 0 of this frame, so a rocket passing 3 m under it needs 3 m. The
  // height counts along up, not along the world's vertical.
  aimHeight = -height;
  return elapsed + t;
}

float PredictShot(const Vector3& target, const Vector3& shooter, const MagazineType& magazine, const AmmoType& ammo,
                  float& aimHeight, const float* speedCoef, bool closedForm) {
  return PredictShot(target, shooter, BallisticPars::Of(magazine, ammo), aimHeight, speedCoef, closedForm);
}

float PredictRocket(const Vector3& target, const Vector3& shooter, const MagazineType& magazine,
                    const AmmoType& ammo, float& aimHeight, const float* speedCoef, bool closedForm) {
  return PredictRocket(target, shooter, BallisticPars::Of(magazine, ammo), aimHeight, speedCoef, closedForm);
}

BallisticsSolution SolveBallistics(const Vector3& relative, const Vector3& relativeVelocity,
                                   const BallisticPars& pars) {
  constexpr float kComputerStep = 0.1f;
  BallisticsSolution out;
  out.state = 0;
  const float distance = std::sqrt(relative.x * relative.x + relative.z * relative.z);
  const float size = relative.Size();
  if (size <= 0.0f || distance <= 0.0f || pars.initSpeed <= 0.0f) return out;
  // The frame turned about the vertical so that the target lies ahead.
  const Vector3 forward(relative.x / distance, 0.0f, relative.z / distance);
  // With forward (0, 0, 1) this is (1, 0, 0), which sets the sign of drift.
  const Vector3 side(forward.z, 0.0f, -forward.x);
  const float targetForward = relativeVelocity.DotProduct(forward);
  const float targetSide = relativeVelocity.DotProduct(side);
  const float targetUp = relativeVelocity.y;
  float horizontal = pars.initSpeed * distance / size;
  float vertical = pars.initSpeed * relative.y / size;
  const float minHorizontal = 0.01f * horizontal;
  float left = distance;
  float height = -relative.y;  // the shot's height above the target
  float time = 0.0f;
  bool arrived = false;
  // Bounded by the life as well: a life of 1000 s is 10000 steps.
  for (int steps = 0; steps < 10000 && !arrived; steps++) {
    if (time > pars.timeToLive || horizontal < minHorizontal) return out;
    const float closing = horizontal - targetForward;
    if (closing <= 0.0f) return out;
    // The last step is cut to the distance left: 30 m at 600 m/s take 0.05 s. A cut step counts as
    // arrival below even if rounding leaves a trace of left.
    const float step = std::min(kComputerStep, left / closing);
    left -= closing * step;
    height += (vertical - targetUp) * step;
    time += step;
    arrived = left <= 0.0f || step < kComputerStep;
    if (arrived) break;
    const float drag = 1.0f + pars.airFriction * std::sqrt(horizontal * horizontal + vertical * vertical) * step;
    horizontal *= drag;
    vertical *= drag;
    vertical -= pars.coefGravity * kG * step;
  }
  if (!arrived || std::fabs(height) > 0.1f * distance) return out;
  out.state = 1;
  out.time = time;
  out.drift = targetSide * time;
  out.heightError = height;
  out.distance = distance;
  return out;
}
