// The helicopter's flight controller (the pilot's wanted velocity, heading and height turned
// into the control wishes of the flight model) and the waypoint approach that feeds it.

#include <algorithm>
#include <cmath>

#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"

SIM_DEFINE_CLASS_TOKEN(HelicopterAuto)

namespace {

// Without a landscape the ground lies at height 0, so heights above ground equal the absolute
// ones.
float HeliGroundY(const Vector3& p) { return TheLandscape ? TheLandscape->SurfaceYAboveWater(p.x, p.z) : 0.0f; }

// Held at y0 and y1 outside the range. If x0 equals x1, one of the two early returns applies and
// the division is not reached.
float HeliLerp(float x, float x0, float y0, float x1, float y1) {
  if (x <= x0) return y0;
  if (x >= x1) return y1;
  return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// The shortest turn from b to a, within half a turn either way. For 3 and -3 the raw 6 becomes
// -0.28, so the helicopter turns across the seam and not all the way round.
float HeliAngleDifference(float a, float b) {
  float d = std::fmod(a - b, 6.2831855f);
  if (d > 3.1415927f) d -= 6.2831855f;
  if (d < -3.1415927f) d += 6.2831855f;
  return d;
}

float HeliLength2D(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// The pitch window's lower bound by the share of full speed.
float HeliDiveTable(float x) {
  static constexpr float xs[] = {0.0f, 0.33f, 0.8f, 1.0f};
  static constexpr float ys[] = {1.0f, 0.3f, 0.19f, 0.13f};
  if (x <= xs[0]) return ys[0];
  for (int i = 1; i < 4; i++) {
    // Linear between the table points: a share of 0.5 lies between 0.33 and 0.8 and gives about
    // 0.26. Negative shares, as in backward flight, take the first value.
    if (x <= xs[i]) return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
  }
  return ys[3];
}

}  // namespace

HelicopterAuto::HelicopterAuto(EntityType* type, Object* owner, int flag) : Helicopter(type) {}

// Also rebuilds the inverse of the level heading frame, which depends on the transform. The
// transpose serves as the inverse because the frame is a pure rotation.
void HelicopterAuto::SetTransform(const Matrix4P& transform) {
  Helicopter::SetTransform(transform);
  Matrix3 level;
  level.SetUpAndDirection(Vector3(0, 1, 0), transform.Direction());
  invLevelFrame_.SetTranspose(level);
}

void HelicopterAuto::Simulate(float deltaT, int precision) {
  HelicopterVisualState* hs = HeliState();
  // 1: a wreck on the ground runs the plain body step.
  if (!wreckLatched) wreckLatched = isDeadNow && GetLandContact() && hs;
  if (wreckLatched) {
    rotorSpeedWanted = 0.0f;
    // Runs down by 2 per second, from full speed to a stand in half a second.
    if (hs) hs->rotorSpeed = std::max(hs->rotorSpeed - 2.0f * deltaT, 0.0f);
    SimulateWreck(deltaT, precision);
    return;
  }
  // Runs before the flight model so that the wishes are acted on in the same step.
  if (hs) Controller(deltaT);
  Helicopter::Simulate(deltaT, precision);
  // 10: the periods.
  if (IsStopped()) {
    SetSimulationPrecisions(0.1f, 0.1f);
  } else if (!playerAboard && (state == HelicopterAutopilotState::FAR || state == HelicopterAutopilotState::BRAKE ||
                               state == HelicopterAutopilotState::NEAR)) {
    SetSimulationPrecisions(0.05f, 0.05f);
  } else {
    SetSimulationPrecisions(0.025f, 0.05f);
  }
}

// Works in order: collective, pitch, heading and bank, then the outputs. Later parts depend on
// earlier ones: pitch reads the height deficit and the collective, and bank is limited by pitch.
void HelicopterAuto::Controller(float dt) {
  HelicopterVisualState& s = *HeliState();
  const HelicopterType* type = HeliType();
  // Kilometres per hour to metres per second, with a floor of 1 because it is a divisor in several
  // places below.
  const float vm = type ? std::max(type->maxSpeed / 3.6f, 1.0f) : 1.0f;
  const Vector3 v = Speed();
  const Vector3 a = s.Acceleration();
  const Vector3 ms = s.ModelSpeed();
  const float vz = ms.z;
  const Matrix3& o = s.Orientation();
  const Vector3 position = s.Position();
  const float tailDamage = TailRotorDamage();
  const bool anyContact = GetLandContact() || GetObjectContact() || GetWaterContact();

  // 2: the orientation a second ahead.
  Matrix3 omega;
  omega.SetCrossProduct(AngularVelocity());
  // A first-order step: one second of turning added to the axes. The result is no longer a pure
  // rotation, hence the normalizing of each axis taken from it.
  const Matrix3 predicted = o + omega * o;
  const Vector3 pf = predicted.Direction().Normalized();
  const Vector3 pa = predicted.Aside().Normalized();
  const float pfLength = HeliLength2D(pf);
  const float predDive = pf.y;
  // Dividing by the level length of the nose vector removes the pitch from the bank. With the nose
  // straight up or down that length is 0, and only the sign is kept.
  const float predBank = pfLength > 0.0f ? pa.y / pfLength : (pa.y > 0 ? 1.0f : pa.y < 0 ? -1.0f : 0.0f);

  // 3.
  const Entity* driver = GetDriver();
  const bool pilotAlive = driver && DriverBrain() && !driver->IsDead();
  landing = false;

  // 4: collective.
  float deficit = 0.0f;
  // Still the wish of the last step, taken before it is replaced; the pitch window reads it later.
  // An obstacle ahead can replace it below.
  float demand = mainRotorWanted;
  if (pilotAlive) {
    if (!pilotHeightHelper) {
      if (verticalSpeedMode) {
        const float upY = o.Up().y;
        // Collective acts backwards when inverted, so its sign turns over. Between an upward part
        // of 0 and -0.2 it passes smoothly through zero, which it reaches at -0.1.
        const float u = upY > 0.0f ? 1.0f : upY < -0.2f ? -1.0f : (upY + 0.2f) * 10.0f - 1.0f;
        mainRotorWanted = std::clamp((s.mainRotor + 0.1f * (pilotSpeed.y - (v.y + 0.5f * a.y))) * u, -1.0f, 1.0f);
      }
    } else {
      // The point judged lies about two seconds ahead, so the collective reacts before the height
      // is lost.
      const Vector3 p = position + v * 2.0f + a * 0.4f;
      const float g = HeliGroundY(p);
      const float hp = p.y - g;
      float clearance = FLT_MAX;
      float target = pilotHeight;
      float h = heightAboveSurface ? hp : p.y;
      if (heightAboveSurface) {
        // Below 5 a single point is enough. Faster, the path is sampled at 0.8 and 1.6 seconds as
        // well, and the lowest height and smallest clearance found apply.
        if (v.x * v.x + v.z * v.z <= 25.0f) {
          ObstacleClearance(p, p, clearance);
        } else {
          Vector3 previous = p;
          for (const float t : {0.8f, 1.6f}) {
            const Vector3 q = position + v * t + a * (t * t * 0.5f);
            h = std::min(h, q.y - HeliGroundY(q));
            ObstacleClearance(previous, q, clearance);
            previous = q;
          }
        }
      }
      float floor = std::max(pilotHeight - 5.0f, 10.0f);
      // Ground and obstacle avoidance is left out for low wanted heights and after arrival at a
      // stop, since it would otherwise refuse to let the helicopter land.
      if (pilotHeight >= 10.0f && (stopMode == StopMode::None || state != HelicopterAutopilotState::REACHED)) {
        clearance = std::min(clearance, p.y - (g + 10.0f));
        const float r = 0.66f * GetRadius();
        // With a radius of 10 the margin is 6.6. A clearance of 3.3 raises the demand by 0.5 over
        // the present collective, and the target height to 3.3 above the predicted one.
        if (clearance < r && r > 0.0f) {
          demand = s.mainRotor + std::max((r - clearance) / r, 0.0f);
          const float need = r + hp - clearance;
          target = std::max(target, need);
          floor = std::max(floor, need);
        }
      }
      deficit = floor - hp;
      const float climb = 0.1f * (target - h);
      // Permitted sinking by height: with a full speed of 50, at most 3 below a height of 10,
      // rising to 12.5 from 20 upwards.
      const float sinkLimit = HeliLerp(h, 0.2f * vm, -0.06f * vm, 0.4f * vm, -0.25f * vm);
      // Sinking faster than the limit makes the second term positive, so it overrides a wish to
      // descend. The clamp lets the collective move by no more than 0.25 per second from where it
      // is.
      mainRotorWanted = s.mainRotor + std::clamp(std::max(climb, sinkLimit - v.y), -0.25f * dt, 0.25f * dt);
      if (!driverIsPlayer && !anyContact) {
        const float sp = (std::fabs(vz) + std::fabs(pilotSpeed.z)) * 0.5f;
        const float w = 0.7f * vm;
        // Lower bound for a computer pilot: -1 at a standstill, rising with the mean of actual and
        // wanted speed to 0.5 at 70 percent of full speed.
        mainRotorWanted = std::max(mainRotorWanted, sp <= w ? 1.5f * sp / w - 1.0f : 0.5f);
        const Vector3 toStop = stopPosition - position;
        // Lands when the rotor is to stop, or when a badly damaged tail rotor finds it slow and
        // within 50 of its stop position.
        if (rotorSpeedWanted < 0.1f ||
            (tailDamage >= 0.7f && HeliLength2D(v) < 0.2f * vm && stopMode != StopMode::None &&
             HeliLength2D(toStop) <= 50.0f)) {
          // A slowing rotor sinks faster: 2 at full rotor speed, 6 at half.
          const float sink = 2.0f + 8.0f * (1.0f - s.rotorSpeed);
          landing = true;
          if (hp >= 10.0f) {
            mainRotorWanted = std::min(s.mainRotor - ms.y - sink, 0.0f);
          } else {
            rotorSpeedWanted = 0.0f;
            // From 10 high down to the ground the sink rate eases to 0.5, joining the branch above
            // without a jump. With a sink of 2, a height of 5 gives 1.25. As rotorSpeedWanted is
            // now 0, the landing condition also holds on the next step.
            const float k = hp < 0.0f ? 0.5f : 0.5f + 0.1f * (sink - 0.5f) * hp;
            mainRotorWanted = s.mainRotor - ms.y - k;
            pilotGear = true;
          }
        }
      }
      mainRotorWanted = std::clamp(mainRotorWanted, -1.0f, 2.0f);
    }
  }
  collectiveDemand = demand;

  // 5: the wanted velocity in the heading frame.
  Matrix3 heading;
  heading.SetUpAndDirection(Vector3(0, 1, 0), o.Direction());
  Vector3 wanted = heading.Aside() * pilotSpeed.x + Vector3(0, 1, 0) * pilotSpeed.y + heading.Direction() * pilotSpeed.z;
  // Scales the whole vector, its vertical part included, so a landing helicopter drifts at no more
  // than 6.
  if ((rotorSpeedWanted < 0.1f || landing) && HeliLength2D(wanted) > 6.0f) wanted = wanted * (6.0f / HeliLength2D(wanted));
  const Vector3 error = wanted - v;
  const Vector3 em = s.DirectionWorldToModel(error);
  // A third of the speed error less a fifth of the present acceleration, which damps the pitch
  // before the wanted speed is overshot.
  const Vector3 am = s.DirectionWorldToModel(error * (1.0f / 3.0f) - a * 0.2f);

  // 6: pitch.
  float bankCap = 0.8f;
  if (pilotSpeedHelper && pilotAlive) {
    float upper = 0.05f + 0.08f * std::fabs(em.z);
    float lower = -HeliDiveTable(vz / vm);
    const float e = demand;
    // Avoiding an obstacle draws the pitch window towards braking: nose up when flying forward,
    // nose down when flying backward, at most 0.2 either way when slow. It also narrows the bank
    // limit, down to 0.2 at full demand, to save lift for the climb.
    if (e >= 1.0f) {
      const float f = std::min(e - 1.0f, 1.0f);
      if (vz > 5.0f) {
        lower += (std::min(0.025f * std::fabs(vz), 0.25f) - lower) * f;
      } else if (vz < -5.0f) {
        upper += (std::max(-0.025f * std::fabs(vz), -0.25f) - upper) * f;
      } else {
        lower += (-0.2f - lower) * f;
        upper += (0.2f - upper) * f;
      }
      bankCap = 1.0f - 0.8f * f;
    }
    if (pilotHeightHelper) {
      const float c = HeliLerp(vz, 0.0f, 0.0f, 20.0f, std::min(0.05f * deficit - 0.1f, 0.7f));
      const float k = deficit < 0.0f ? -1.0f : 0.5f;
      // Below the floor height the nose may not stay down. At a speed of 20, a deficit of 8 and a
      // collective wish of 1 the bounds are 0.3, 0.5 and 0.5, so the pitch is at least 0.3. A weak
      // collective loosens the bound.
      lower = std::max(lower, std::min({c, k, 1.5f * mainRotorWanted - 1.0f}));
    }
    // A limit under 0.9 in size is a direct order, as set by Brake and FlyTo. Otherwise the pitch
    // follows the forward error, more gently the higher the wanted speed.
    diveWanted = std::fabs(diveLimit) < 0.9f
                     ? diveLimit
                     : predDive - 0.15f * (1.0f - std::min(std::fabs(pilotSpeed.z) / vm, 0.9f)) * am.z;
    // The upper bound is applied last, so it wins if the two bounds have crossed.
    diveWanted = std::min(std::max(diveWanted, lower), upper);
    if (!playerAboard && !anyContact && rotorSpeedWanted < 0.1f) diveWanted = std::clamp(diveWanted, -0.05f, 0.2f);
  }

  // 7: heading and bank.
  const float sp = std::max(std::clamp((std::fabs(pilotSpeed.z) + std::fabs(vz) - 4.0f) * 0.05f, 0.0f, 1.0f),
                            std::min(0.04f * std::fabs(pilotSpeed.z), 1.0f));
  if (pilotDirHelper && pilotAlive) {
    bankWanted = 0.0f;
    const float h = std::atan2(pf.x, pf.z);
    const float e = std::clamp(4.0f * HeliAngleDifference(pilotHeading, h), -1.0f, 1.0f);
    // Softens small errors and leaves a full one at 1: 0.5 becomes 0.3, which calms the heading
    // close to its aim.
    const float e2 = e + 0.8f * (std::fabs(e) * e - e);
    const float l = std::clamp((std::fabs(vz) - 6.0f) * 0.04f, 0.0f, 1.0f);
    // The tail rotor steers fully up to a speed of 6 and fades out at 31, where the bank has taken
    // over the turn.
    backRotorWanted = std::clamp(-2.0f * (1.0f - l) * e2, -1.0f, 1.0f);
    bankWanted = -e2 * sp;
  }
  if (pilotSpeedHelper && pilotAlive) {
    const float lim = 0.05f * std::fabs(em.x);
    // Bank against sideways drift, bounded by the drift itself: without a sideways error it is 0,
    // with an error of 4 at most 0.2.
    const float b = std::clamp(std::clamp(predBank - 0.05f * am.x, -lim, lim), -0.5f, 0.5f);
    // Blends by speed: near hover the drift correction rules, at full share only the heading's
    // bank remains.
    bankWanted = (bankWanted - b) * sp + b;
  }
  if (std::fabs(bankLimit) < 1.0f) bankWanted = bankLimit;
  bankWanted = std::clamp(bankWanted, -0.9f, 0.9f);
  if (pilotSpeedHelper && pilotAlive) {
    diveWanted = std::clamp(diveWanted, -0.7f, 0.6f);
    // Steep pitch leaves less room for bank: a pitch of 0.4 allows 0.9 - 0.52 = 0.38. At least 0.1
    // is kept so that some steering remains.
    const float cap = std::min(std::max(0.9f - 1.3f * std::max(std::fabs(predDive), std::fabs(diveWanted)), 0.1f), bankCap);
    bankWanted = std::clamp(bankWanted, -cap, cap);
  }

  // 8: outputs.
  if (!driver || driver->IsDead()) {
    const bool air = !GetLandContact();
    cyclicAsideWanted = air ? -0.1f : 0.0f;
    cyclicForwardWanted = air ? 0.1f : 0.0f;
    backRotorWanted = air ? -0.1f : 0.0f;
    mainRotorWanted = air ? 0.1f : 0.0f;
    return;
  }
  if (pilotSpeedHelper) {
    // Too slow a rotor gets a fixed collective and no cyclic; on land the collective stays as
    // computed, but the airframe is not tilted or turned.
    if (s.rotorSpeed < 0.3f) {
      mainRotorWanted = 0.3f;
      backRotorWanted = cyclicForwardWanted = cyclicAsideWanted = rotorDiveWanted = 0.0f;
    } else if (GetLandContact()) {
      backRotorWanted = cyclicForwardWanted = cyclicAsideWanted = rotorDiveWanted = 0.0f;
    } else {
      const float q = 0.00048f * vz * vz + 0.028f * std::fabs(vz);
      // Equals 1 + 2q, so the cyclic gain grows with speed: 1 at a standstill, 6.2 at 50.
      const float g = (1.0f - q) + 3.0f * q;
      cyclicAsideWanted = (bankWanted - predBank) * g;
      const float lo = type ? std::min(type->minMainRotorDive, type->minBackRotorDive) : 0.0f;
      const float hi = type ? std::max(type->maxMainRotorDive, type->maxBackRotorDive) : 0.0f;
      // The part of the wanted pitch that tilting the rotors can supply; the cyclic below only has
      // to make up the rest. Without a type both bounds are 0 and the cyclic does it all.
      const float d = std::min(std::max(diveWanted, lo), hi);
      rotorDiveWanted = -d;
      cyclicForwardWanted = std::clamp(-16.0f * g * (diveWanted - d - predDive), -1.0f, 1.0f);
    }
  }
  // Spinning at 10 radians per second or more, the controls are centred, overriding whatever was
  // chosen above.
  if (AngularVelocity().SquareSize() >= 100.0f) {
    mainRotorWanted = 0.3f;
    backRotorWanted = cyclicForwardWanted = cyclicAsideWanted = rotorDiveWanted = 0.0f;
  }
}

// Only ever lowers `clearance`, so one value can be carried through several path segments. It
// keeps the caller's value when nothing stands in reach, and turns negative when the path runs
// below an obstacle's top.
void HelicopterAuto::ObstacleClearance(const Vector3& from, const Vector3& to, float& clearance) const {
  // The landscape keeps no mark of the objects that matter for low flight: every standing
  // obstacle with a geometry counts.
  if (!TheLandscape) return;
  Vector3 lo(std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z));
  Vector3 hi(std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z));
  // The starting range is empty, so the loops do nothing unless the landscape fills it in.
  int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  TheLandscape->GetObjectGridRange(lo, hi, 0.0f, x0, z0, x1, z1);
  const Vector3 segment = to - from;
  const float length2 = segment.SquareSize();
  for (int x = x0; x <= x1; x++) {
    for (int z = z0; z <= z1; z++) {
      const ObjectListFull* cell = TheLandscape->GetObjectCell(x, z);
      for (int i = 0; cell && i < cell->Size(); i++) {
        const Object* object = cell->Get(i);
        if (!object || object == this || !object->GetVisualState() || !object->IsObstacle()) continue;
        const LODShape* shape = object->GetShape();
        const Shape* geometry = shape ? shape->GeometryLevel() : nullptr;
        if (!geometry) continue;
        const Vector3& at = object->Position();
        const float top = at.y + geometry->Max().y;
        // The point of the path nearest the object, held within its ends. Equal ends, as in slow
        // flight, give 0 and so the start point.
        const float t = length2 > 0.0f ? std::clamp((at - from).DotProduct(segment) / length2, 0.0f, 1.0f) : 0.0f;
        const Vector3 p = from + segment * t;
        const float dx = p.x - at.x, dz = p.z - at.z;
        // Reach is measured level, with a fifth added to the collision radius, so near misses to
        // the side count too.
        const float reach = 1.2f * object->GetCollisionRadius(*object->GetVisualState());
        if (dx * dx + dz * dz <= reach * reach) clearance = std::min(clearance, p.y - top);
      }
    }
  }
}

// Turns the nose against the direction of travel and dips it slightly, so that the rotor's pull
// works against the motion.
void HelicopterAuto::Brake() {
  const Vector3& v = Speed();
  pilotHeading = std::atan2(-v.x, -v.z);
  diveLimit = -0.1f;
}

void HelicopterAuto::LookAhead(float c) {
  const HelicopterType* type = HeliType();
  const float b = type ? type->maxSpeed * 0.2777778f : 0.0f;
  const Vector3 p0 = CurrentState().Position();
  const Vector3 p1 = p0 + Speed() * 1.5f;
  // The greatest shortfall below the wanted clearance, now or a second and a half ahead. Up to 5
  // is tolerated; 7.5 halves the permitted speed and 10 stops it.
  const float d = std::max({0.0f, HeliGroundY(p0) + c - p0.y, HeliGroundY(p1) + c - p1.y});
  if (d > 5.0f) {
    const float m = HeliLerp(d, 5.0f, b, 10.0f, 0.0f);
    pilotSpeed.z = std::clamp(pilotSpeed.z, -m, m);
  }
}

void HelicopterAuto::SetHeightAboveSurface(bool flag) {
  if (flag == heightAboveSurface) return;
  const float g = HeliGroundY(CurrentState().Position());
  // Converts the stored height so that the helicopter keeps its level: over ground at 100, an
  // absolute 130 becomes 30 above the surface, and back again.
  pilotHeight = flag ? pilotHeight - g : pilotHeight + g;
  heightAboveSurface = flag;
}

// Each call runs the current state once and may change it for the next call. The states set
// heading, height and speed for the Controller, and `o` as the clearance for the look ahead at the
// end.
void HelicopterAuto::FlyTo(float dt, const Vector3& point, const Vector3& look, const Vector3& tv,
                           const Vector3& finalDirection) {
  (void)dt;
  const EntityVisualState& cs = CurrentState();
  const HelicopterType* type = HeliType();
  const float b = type ? type->maxSpeed * 0.2777778f : 0.0f;
  const Vector3 position = cs.Position();
  const Vector3 rel = point - position;
  const Vector3 relM = cs.DirectionWorldToModel(rel);
  const float g = relM.x * relM.x + relM.z * relM.z;
  const float t = std::sqrt(g);
  const Vector3 v = Speed();
  const Vector3 a = cs.Acceleration();
  const float vz = cs.ModelSpeed().z;
  const float bank = BankSine(cs.Orientation());
  const float pitch = cs.Orientation().Direction().y;
  const float tailDamage = TailRotorDamage();
  const float tv2 = tv.SquareSize();
  const float cruise = std::max(std::clamp(defPilotHeight, 8.0f, 30.0f), 0.35f * std::fabs(vz));
  float o = 30.0f;

  switch (state) {
    case HelicopterAutopilotState::BRAKE:
      pilotSpeed.x = pilotSpeed.y = 0.0f;
      pilotHeight = 30.0f;
      Brake();
      // Beyond 550 it resumes the far approach. Otherwise braking ends once the target itself
      // moves faster than 40, or the helicopter has slowed below a quarter of its full speed.
      if (g > 302500.0f) {
        state = HelicopterAutopilotState::FAR;
      } else if (tv2 > 1600.0f || (b / 4) * (b / 4) > v.SquareSize()) {
        state = HelicopterAutopilotState::NEAR;
      }
      o = 30.0f;
      break;
    case HelicopterAutopilotState::NEAR: {
      pilotHeading = std::atan2(look.x - position.x, look.z - position.z);
      if (tv2 > 1.0f) {
        const Vector3 dir = tv * (1.0f / std::sqrt(tv2));
        // The nearest point on the target's line of travel. Close to that line the heading may
        // differ only about 9 degrees from the target's course, far off it is free; a fast target
        // narrows the angle to a quarter.
        const Vector3 x = point + dir * (position - point).DotProduct(dir);
        const float j = HeliLerp((x - position).Size(), 0.01f * b, 0.15707964f, 0.2f * b, 3.1415927f);
        const float n = HeliLerp(HeliLength2D(tv), 0.0f, j, 0.5f * b, j / 4.0f);
        const float c = std::atan2(tv.x, tv.z);
        pilotHeading = c + std::clamp(HeliAngleDifference(pilotHeading, c), -n, n);
      }
      const float above = position.y - HeliGroundY(position);
      pilotHeight = std::max(cruise, above);
      o = tv2 < 1.0f ? std::max(cruise, above) : cruise;
      pilotSpeed.x = pilotSpeed.y = 0.0f;
      if (tv2 < 1.0f) {
        // Slows with distance: with a full speed of 60, 250 away gives 0.5 * 30 + 1 = 16, and from
        // 500 on it stays at 31. The added 1 keeps it closing in to the end.
        const float u = std::min(std::max(0.002f * t, 0.0f), 1.0f) * b / 2.0f + 1.0f;
        pilotSpeed.z = u;
        if (g < 2500.0f && (v - tv).SquareSize() < 100.0f) {
          state = HelicopterAutopilotState::ALIGN;
        } else if (vz > 1.5f * u && vz > 45.0f && tailDamage < 0.6f) {
          state = HelicopterAutopilotState::BRAKE;
        }
      } else {
        // Gains on a moving target in proportion to the distance ahead: 20 gives 0.3 * 20 = 6, and
        // from 30 on the factor stays at 0.35.
        pilotSpeed.z = (0.005f * std::min(std::fabs(relM.z), 30.0f) + 0.2f) * relM.z;
        if (relM.z > 2.0f * std::fabs(relM.x) && g > 90000.0f) state = HelicopterAutopilotState::FAR;
      }
      break;
    }
    case HelicopterAutopilotState::ALIGN:
    case HelicopterAutopilotState::REACHED: {
      pilotHeading = std::atan2(finalDirection.x, finalDirection.z);
      const float hover = HeliLerp(t, 5.0f, 2.0f, 50.0f, cruise);
      const Vector3 w = cs.DirectionWorldToModel(v + a * 2.0f);
      // Where the target will lie from the helicopter in four seconds, with both speeds and its
      // own acceleration carried forward.
      const Vector3 q = point + tv * 4.0f - (position + v * 4.0f + a * 8.0f);
      Vector3 qm = cs.DirectionWorldToModel(q);
      o = hover;
      // Slow and nearly level, errors under 2 are taken as none; with both gone the clearance
      // falls to 0, which permits the change to REACHED below.
      if (v.x * v.x + v.z * v.z < 2.0f && std::fabs(pitch) < 0.1f && std::fabs(bank) < 0.1f) {
        if (std::fabs(qm.z) < 2.0f) qm.z = 0.0f;
        if (std::fabs(qm.x) < 2.0f) qm.x = 0.0f;
        o = qm.z == 0.0f && qm.x == 0.0f ? 0.0f : hover;
      }
      if (o < 4.0f && (v - tv).SquareSize() < 6.25f) state = HelicopterAutopilotState::REACHED;
      if (tv2 >= 1.0f) state = HelicopterAutopilotState::NEAR;
      // Down to the point's own height over the ground: holding the helicopter's present height
      // here would leave it hovering over a landing point forever.
      const float h = point.y - HeliGroundY(point);
      if (state == HelicopterAutopilotState::REACHED) {
        pilotHeight = h;
        // A clearance below zero skips the look ahead, which would otherwise work against a
        // helicopter meant to touch down.
        o = -0.5f;
      } else {
        pilotHeight = std::max(h, o);
      }
      float gp = pitch - 0.05f * qm.z;
      float hb = bank - 0.05f * qm.x;
      const float vx = cs.ModelSpeed().x;
      // Already moving faster than 1 the way the tilt would push, it is levelled and lets the
      // motion carry it.
      if ((vz > 1.0f && gp <= 0.0f) || (vz < -1.0f && gp >= 0.0f)) gp = 0.0f;
      if ((vx > 1.0f && hb <= 0.0f) || (vx < -1.0f && hb >= 0.0f)) hb = 0.0f;
      if (w.z > 0.0f) gp = std::max(gp, -0.1f);
      if (w.z < 0.0f) gp = std::min(gp, 0.1f);
      if (w.x > 0.0f) hb = std::max(hb, -0.1f);
      if (w.x < 0.0f) hb = std::min(hb, 0.1f);
      // Tilt allowed by the remaining error: none within 0.8, 0.36 at 8, at most 0.5, so
      // corrections fade as it settles.
      const float i = std::min(0.3f * std::max(HeliLength2D(tv) / 4.0f - 0.2f, 0.0f) +
                                   0.2f * std::max(HeliLength2D(qm) / 4.0f - 0.2f, 0.0f),
                               0.5f);
      diveLimit = std::clamp(gp, -i, i);
      bankLimit = std::clamp(hb, -i, i);
      pilotSpeed = Vector3(0, 0, 0);
      // Returns to NEAR only beyond 90, while ALIGN begins within 50; the gap keeps the two states
      // from alternating.
      if (g > 8100.0f) state = HelicopterAutopilotState::NEAR;
      break;
    }
    default: {
      const float d = HeliLength2D(rel);
      pilotHeight = 30.0f;
      // Time to reach the target at full speed, at most 30 seconds; the heading leads the target
      // by that much.
      const float u = b > 0.0f ? std::min(d / b, 30.0f) : 0.0f;
      pilotHeading = std::atan2(rel.x + tv.x * u, rel.z + tv.z * u);
      const Vector3 relV = cs.DirectionWorldToModel(v - tv);
      const bool closingFast = tv2 < 100.0f && v.SquareSize() - tv2 > 100.0f;
      if (closingFast) {
        // Three more seconds at this closing speed would carry it past the target. Heavy tail
        // damage rules out braking, because that needs a turn of the nose.
        if (relM.z - 3.0f * relV.z < 0.0f && g < 202500.0f && vz < 20.0f) {
          state = tailDamage < 0.6f ? HelicopterAutopilotState::BRAKE : HelicopterAutopilotState::NEAR;
        }
      } else if (g < 40000.0f) {
        state = HelicopterAutopilotState::NEAR;
      }
      pilotSpeed.x = pilotSpeed.y = 0.0f;
      pilotSpeed.z = tv2 < 25.0f ? std::min(std::max(0.001f * t, 0.0f), 0.8f) * b + 1.0f : relM.z / 10.0f;
      o = 30.0f;
      break;
    }
  }

  // After every state: follow a moving target.
  const Vector3 tvm = cs.DirectionWorldToModel(tv);
  const float speed2D = HeliLength2D(tv);
  const float follow = HeliLerp(speed2D, 0.1f * b, 0.0f, 0.5f * b, 1.0f);
  const float tvmLength = tvm.Size();
  const float k = tvmLength > 0.0f ? tvm.z / tvmLength : 0.0f;
  // Matching a target's speed needs the nose along its course: nothing below a cosine of 0.5,
  // about half at 0.6, and 0.99 above 0.7.
  const float r = k < 0.5f ? 0.0f : k > 0.7f ? 0.99f : (k - 0.5f) * 4.95f;
  pilotSpeed.x += tvm.x;
  pilotSpeed.y += tvm.y;
  pilotSpeed.z += std::max(tvm.z, r * follow * speed2D);
  pilotSpeed.z = std::clamp(pilotSpeed.z, -10.0f, std::max(b, -10.0f));
  // Last, because it limits the forward speed that all the steps above have built up.
  if (o > 0.0f) LookAhead(o);
}
