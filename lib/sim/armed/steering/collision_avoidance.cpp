// Ground vehicle collision avoidance: candidates by closest approach, then per candidate a speed
// limit and a steering offset; the lowest limit of the last 2 s holds.

#include "sim/armed/steering/collision_avoidance.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kAvoidKmh = 0.2777778f;
constexpr float kAvoidNever = std::numeric_limits<float>::max();

float AvoidLerp(float x, float x0, float x1, float y0, float y1) {
  if (x0 == x1) return x < x0 ? y0 : y1;
  if (x <= x0) return y0;
  if (x >= x1) return y1;
  return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

Vector3 AvoidFlat(const Vector3& v) { return Vector3(v.x, 0.0f, v.z); }
Vector3 AvoidRightOf(const Vector3& d) { return Vector3(d.z, 0.0f, -d.x); }

// Remembers the other (a vehicle with an id) until kAvoidRememberTime from now.
void Remember(AvoidMemory& memory, const void* id, Time at) {
  if (!id) return;
  const Time until = at + kAvoidRememberTime;
  for (AvoidRemembered& r : memory.remembered) {
    if (r.id == id) {
      r.until = until;
      return;
    }
  }
  memory.remembered.push_back(AvoidRemembered{id, until});
}

// Drops the expired and vanished entries, and adds each remaining one that is not a candidate
// yet, by its closest approach, with its clearance limited to D.
void AddRememberedCandidates(const AvoidSelf& self, float wantedSpeed, const std::vector<AvoidOther>& others, Time at,
                             AvoidMemory& memory, std::vector<AvoidCandidate>& candidates) {
  std::vector<AvoidRemembered>& list = memory.remembered;
  const float v = std::fabs(self.forwardSpeed);
  const float D = AvoidLookAhead(self, v), T = AvoidHorizon(v);
  const float vmax = self.maxSpeed * kAvoidKmh;
  const Vector3 planned = self.direction * std::clamp(wantedSpeed, -vmax, vmax);
  size_t kept = 0;
  for (const AvoidRemembered& r : list) {
    if (!(at < r.until)) continue;
    int index = -1;
    for (int i = 0; i < static_cast<int>(others.size()); i++) {
      if (others[i].id == r.id) {
        index = i;
        break;
      }
    }
    if (index < 0) continue;
    list[kept++] = r;
    const bool already = std::any_of(candidates.begin(), candidates.end(),
                                     [index](const AvoidCandidate& c) { return c.other == index; });
    if (already) continue;
    const AvoidOther& o = others[index];
    const Vector3 d = AvoidFlat(o.position - self.position);
    const Vector3 rv = AvoidFlat(o.velocity - planned);
    const float rv2 = rv.SquareSizeXZ();
    const float t = rv2 > 0.0f ? std::clamp(-d.DotProduct(rv) / rv2, 0.0f, T) : 0.0f;
    const float clearance = std::min((d + rv * t).SizeXZ() - 0.8f * self.radius - o.radius, D);
    candidates.push_back(AvoidCandidate{index, o.position + o.velocity * t, t, clearance});
  }
  list.resize(kept);
}

}  // namespace

float AvoidLookAhead(const AvoidSelf& self, float speed) {
  const float vmax = self.maxSpeed * kAvoidKmh;
  return self.radius * AvoidLerp(speed, 0.5f * vmax, vmax, 0.5f, 1.0f);
}

float AvoidHorizon(float speed) { return 0.065f * speed + 1.5f; }

std::vector<AvoidCandidate> FindAvoidCandidates(const AvoidSelf& self, float wantedSpeed,
                                                const std::vector<AvoidOther>& others) {
  std::vector<AvoidCandidate> found;
  FindAvoidCandidates(self, wantedSpeed, others, found);
  return found;
}

void FindAvoidCandidates(const AvoidSelf& self, float wantedSpeed, const std::vector<AvoidOther>& others,
                         std::vector<AvoidCandidate>& found) {
  found.clear();
  const float v = std::fabs(self.forwardSpeed);
  const float D = AvoidLookAhead(self, v), T = AvoidHorizon(v);
  const float vmax = self.maxSpeed * kAvoidKmh;
  const Vector3 planned = self.direction * std::clamp(wantedSpeed, -vmax, vmax);
  const float reach = std::max(std::fabs(wantedSpeed) * T, D);
  for (int i = 0; i < static_cast<int>(others.size()); i++) {
    const AvoidOther& o = others[i];
    const Vector3 r = AvoidFlat(o.position - self.position);
    if (r.SizeXZ() > reach + self.radius + std::max(o.radius, o.room)) continue;
    const Vector3 rv = AvoidFlat(o.velocity - planned);
    const float rv2 = rv.SquareSizeXZ();
    const float t = rv2 > 0.0f ? std::clamp(-r.DotProduct(rv) / rv2, 0.0f, T) : 0.0f;
    const float gap = (r + rv * t).SizeXZ();
    const float clearance = std::min(gap - 0.8f * self.radius - o.radius, D);
    if (clearance >= D) continue;
    found.push_back(AvoidCandidate{i, o.position + o.velocity * t, t, clearance});
  }
}

AvoidResult AvoidCollisionStep(const AvoidSelf& self, const std::vector<AvoidOther>& others, float& wantedSpeed,
                               AvoidMemory& memory, Time at) {
  AvoidResult result;
  memory.offset = 0.0f;
  if (std::fabs(wantedSpeed) < 0.05f) return result;
  const float v = std::fabs(self.forwardSpeed);
  const float vmax = self.maxSpeed * kAvoidKmh;
  const float b = 0.2f * v * v;
  const float D = AvoidLookAhead(self, v);
  std::vector<AvoidCandidate> candidates = FindAvoidCandidates(self, wantedSpeed, others);
  // The search found these itself; the remembered ones added below do not renew their memory,
  // so that an entry lasts kAvoidRememberTime after the search last found its vehicle.
  const size_t found = candidates.size();
  AddRememberedCandidates(self, wantedSpeed, others, at, memory, candidates);
  result.candidates = static_cast<int>(candidates.size());
  const Vector3 right = AvoidRightOf(self.direction);
  if (!candidates.empty()) {
    wantedSpeed = std::clamp(wantedSpeed, -vmax, vmax);
    const Vector3 planned = self.direction * wantedSpeed;
    const float K = std::clamp(std::max(0.5f * self.length, self.onRoad ? 2.0f * (self.radius + 1.0f) : self.radius),
                               1.0f, 4.0f);
    float sum = 0.0f;
    for (size_t ci = 0; ci < candidates.size(); ci++) {
      const AvoidCandidate& c = candidates[ci];
      const AvoidOther& o = others[c.other];
      if (self.mass > 5000.0f && o.relationSkips) continue;
      if (c.clearance > D) continue;
      const Vector3 r = AvoidFlat(o.position - self.position);
      const float dist = r.SizeXZ();
      const Vector3 rv = AvoidFlat(o.velocity - planned);
      const float closing = dist > 0.0f ? -r.DotProduct(rv) / dist : 0.0f;
      const float T2 = closing > 0.0f ? dist / closing : kAvoidNever;
      const float rate = vmax > 0.0f ? closing / vmax : 0.0f;
      // 1. The clearance's speed.
      float F = c.clearance < D ? AvoidLerp(c.clearance, 0.0f, D, -0.5f * vmax, -0.1f * vmax)
                                : AvoidLerp(c.clearance, D, D + b, -0.1f * vmax, vmax);
      if (rate <= -0.1f) continue;
      // 2. From a deck (a bridge) the vehicles far below are not in the way.
      if (self.onDeck && self.position.y - (o.position.y + o.bottom) > 10.0f) continue;
      if (ci < found) Remember(memory, o.id, at);
      // 3. A wreck, or a dead vehicle that is not a crewed one on the road this one follows.
      if (o.destroyed || (o.dead && (!self.onRoad || !o.hasCommander || o.commanderInVehicle))) {
        const float limit = std::max(F, 0.5f * vmax);
        wantedSpeed = std::clamp(wantedSpeed, -limit, limit);
        continue;
      }
      // 4.
      const float tc = c.time;
      const Vector3 selfAt = self.position + planned * tc;
      const bool collision = !o.commanderInVehicle || !o.hasCommander ||
                             AvoidFlat(c.predicted - selfAt).SizeXZ() < 1.1f * (self.radius + o.radius);
      const float SD = o.sameSubgroup ? 0.1f * vmax : 0.2f * vmax;
      const float side = r.DotProduct(right), ahead = r.DotProduct(self.direction);
      bool passLeft = false;
      // 5-6. Steering. On a road the crewed vehicles are steered from by the road's rule; one
      // without a commanding unit (parked, empty) is passed on a side like off the road: it
      // keeps to no lane, and the road's rule, made for traffic, steers too little to miss it.
      if (self.onRoad && o.hasCommander) {
        const Vector3 P = self.position + self.velocity * 2.0f;
        const float L1 = AvoidFlat(P - self.position).SizeXZ() + self.radius + o.radius;
        const float L2 = AvoidFlat(o.position - P).SizeXZ() + dist;
        if (L1 > L2) {
          const float w = AvoidLerp(T2, 0.1f * SD, SD, 1.0f, 0.0f);
          sum += w * std::clamp(-4.0f * side, -1.0f, 1.0f) * L2 / L1;
        }
      } else if (!o.sameSubgroup && !(std::fabs(side) > 20.0f && std::fabs(side) > 0.5f * ahead)) {
        float a = 0.6f * (self.radius + o.radius);
        const bool oncoming = self.direction.DotProduct(o.direction) < -0.2f;
        const float otherAlong = o.velocity.DotProduct(o.direction);
        if (oncoming || (ahead < 0.0f && side < 0.0f)) {
          passLeft = false;
        } else if (ahead > 0.0f && side > 0.0f) {
          passLeft = true;
        } else {
          passLeft = self.forwardSpeed > 5.0f && self.forwardSpeed > otherAlong;
        }
        // Round what holds the lock he stands for he keeps to his way round's side: a side of
        // his own would take him across its front.
        if (o.holdsOurLock && o.hasWay) passLeft = !o.wayRight;
        if (!collision) a = std::clamp(0.5f * a, -0.5f * K, 0.5f * K);
        const float W = tc < 1.0f ? 1.0f : tc > 3.5f ? 0.0f : 1.0f - 0.4f * (tc - 1.0f);
        const float e = AvoidFlat(c.predicted - selfAt).DotProduct(right);
        if (!passLeft) {
          sum = std::max(sum, self.pilotOffset + (a - std::min(a, -e)) * W);
        } else if (sum <= 0.0f) {
          sum = std::min(sum, self.pilotOffset - (a - std::min(a, e)) * W);
        }
      }
      // 7. A vehicle behind sets no limit.
      if (ahead < 0.0f && self.forwardSpeed > 0.0f) continue;
      const float s = o.velocity.DotProduct(self.direction);
      if (s > 0.1f * vmax) {
        float x = std::min(dist / (0.6f * b + 2.0f * self.radius), 1000.0f);
        if (!collision) x = std::max(x, 0.1f * vmax);
        F = std::min(F, x - 1.0f);
      }
      // 8.
      float R = F;
      if (AvoidFlat(o.velocity).SizeXZ() < 2.0f && !o.sameSubgroup && F <= 0.1f * vmax) R = 0.1f * vmax;
      R = std::max(R + s, 0.0f);
      R = AvoidLerp(rate, 0.0f, 0.1f, 0.3f * vmax + s, R);
      // 9.
      float limit;
      if (o.hasCommander) {
        float B;
        if (self.onRoad && o.onRoad) {
          B = AvoidLerp(T2, 0.1f * SD, SD, 1.0f, vmax);
        } else if (self.kindTest && o.kindTest) {
          B = passLeft ? std::max(0.2f * vmax + s, 0.5f * vmax) : (collision ? 12.0f : 6.0f) + std::max(s, 0.0f);
        } else {
          B = (collision ? 0.0f : 6.0f) + std::max(s, 0.0f);
        }
        limit = std::max(R, B);
      } else {
        limit = 0.3f * vmax + s;
      }
      // 10. The lowest limit of the last 2 s holds.
      if (at >= memory.heldUntil || limit <= memory.heldLimit) {
        memory.heldLimit = limit;
        memory.heldUntil = at + 2.0f;
      }
      // 11.
      wantedSpeed = std::clamp(wantedSpeed, -limit, limit);
    }
    memory.offset = std::clamp(sum, -K, K);
  }
  // A limit chosen in the last 2 s still holds after its candidate went.
  if (at < memory.heldUntil) {
    const float held = std::max(memory.heldLimit, 0.0f);
    wantedSpeed = std::clamp(wantedSpeed, -held, held);
  }
  result.stuck = std::fabs(wantedSpeed) < 0.05f;
  return result;
}
