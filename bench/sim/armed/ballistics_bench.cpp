// Stepped ballistic prediction of a rifle round over 64 targets from 100 to 1,000 m (0.2 s
// steps with drag and gravity), and the line-of-fire search over 500 targets spread in front of
// the weapon. The peers are plain loops doing the same integration and the same nearest-to-
// the-line selection on flat arrays of floats.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/math/random_generator.hpp"
#include "sim/armed/ballistics/ballistics.hpp"
#include "sim/armed/weapons/weapon_aim.hpp"

namespace {

constexpr int kTargets = 64;
constexpr int kLineTargets = 500;

// Targets lie on a slanted line, with x at 0.3 of the forward distance and heights cycling from -3
// to 3. The first is 100 m forward and the last about 986 m, since the division is by 64 and not
// 63.
std::vector<Vector3> Targets() {
  std::vector<Vector3> t;
  for (int i = 0; i < kTargets; i++) {
    const float d = 100.0f + 900.0f * static_cast<float>(i) / kTargets;
    t.emplace_back(d * 0.3f, static_cast<float>(i % 7) - 3.0f, d);
  }
  return t;
}

// Friction is negative because it enters as a factor on speed. The peer repeats these values as
// literals, so change both together.
BallisticPars Rifle() {
  BallisticPars p;
  p.initSpeed = 900.0f;
  p.timeToLive = 10.0f;
  p.airFriction = -0.0005f;
  p.coefGravity = 1.0f;
  return p;
}

void BM_Ours_PredictShotStepped(benchmark::State& state) {
  const std::vector<Vector3> targets = Targets();
  const BallisticPars pars = Rifle();
  // The height of 1.5 reappears in the peer as the start height and in its offset to the target.
  const Vector3 shooter(0.0f, 1.5f, 0.0f);
  for (auto _ : state) {
    float sum = 0.0f;
    for (const Vector3& t : targets) {
      float aim = 0.0f;
      sum += PredictShot(t, shooter, pars, aim, nullptr, false) + aim;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Ours_PredictShotStepped);

// The same integration written out on plain floats.
void BM_Peer_PredictShotStepped(benchmark::State& state) {
  const std::vector<Vector3> targets = Targets();
  const float v0 = 900.0f, ttl = 10.0f, friction = -0.0005f, g = 9.8066f;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const Vector3& t : targets) {
      const float ox = t.x, oy = t.y - 1.5f, oz = t.z;
      const float len = std::sqrt(ox * ox + oy * oy + oz * oz);
      const float dx = ox / len, dy = oy / len, dz = oz / len;
      float vx = dx * v0, vy = dy * v0, vz = dz * v0;
      float px = 0.0f, py = 1.5f, pz = 0.0f, elapsed = 0.0f, life = ttl, along = 0.0f, r = 0.0f;
      bool reached = true;
      for (;;) {
        // Speed along the straight line to the target. Below 1% of the muzzle speed, here 9 m/s,
        // or with its life spent, the round counts as not arriving.
        along = vx * dx + vy * dy + vz * dz;
        if (along < 0.01f * v0 || life < 0.0f) {
          reached = false;
          break;
        }
        r = (t.x - px) * dx + (t.y - py) * dy + (t.z - pz) * dz;
        // Stops once the rest takes less than one step. At 900 m/s a step covers 180 m, so the
        // nearest target, about 104.5 m away, needs no full step and is reached in about 0.116 s.
        if (r < 0.2f * along) break;
        px += vx * 0.2f;
        py += vy * 0.2f;
        pz += vz * 0.2f;
        elapsed += 0.2f;
        life -= 0.2f;
        // Position has already moved with the old velocity, and gravity is applied after drag;
        // another order changes the result. The first step gives 1 - 900 * 0.0005 * 0.2 = 0.91,
        // leaving 819 m/s.
        const float f = 1.0f + std::sqrt(vx * vx + vy * vy + vz * vz) * friction * 0.2f;
        vx *= f;
        vy *= f;
        vz *= f;
        vy -= g * 0.2f;
      }
      if (!reached) continue;
      // The division is sound because a reached target implies a speed along the line of at least
      // 9 m/s.
      const float time = r / along;
      sum += elapsed + time + t.y - (py + time * (vy - time * g));
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Peer_PredictShotStepped);

std::vector<LineOfFireCandidate> LineTargets() {
  // The fixed seed gives both benchmarks the same candidates.
  RandomGenerator random(77);
  std::vector<LineOfFireCandidate> c(kLineTargets);
  for (LineOfFireCandidate& t : c) {
    t.aimPoint = Vector3(random.PlusMinus(0.0f, 200.0f), random.PlusMinus(0.0f, 20.0f), random.PlusMinus(300.0f, 400.0f));
    t.radius = random.RandomValue() * 4.0f;
    t.eligible = random.RandomValue() < 0.9f;
  }
  return c;
}

void BM_Ours_FindTargetInLineOfFire(benchmark::State& state) {
  const std::vector<LineOfFireCandidate> c = LineTargets();
  LineOfFireLimits limits;
  // The peer has these three limits as literals in its loop, so they must change together.
  limits.distance = 30.0f;
  limits.angle = 0.1f;
  limits.sizeFactor = 1.5f;
  const Vector3 direction = Vector3(0.05f, 0.0f, 1.0f).Normalized();
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindTargetInLineOfFire(Vector3(), direction, c.data(), kLineTargets, limits));
  }
}
BENCHMARK(BM_Ours_FindTargetInLineOfFire);

// The same selection over flat arrays.
void BM_Peer_FindTargetInLineOfFire(benchmark::State& state) {
  const std::vector<LineOfFireCandidate> c = LineTargets();
  std::vector<float> x, y, z, radius;
  std::vector<char> eligible;
  for (const LineOfFireCandidate& t : c) {
    x.push_back(t.aimPoint.x);
    y.push_back(t.aimPoint.y);
    z.push_back(t.aimPoint.z);
    radius.push_back(t.radius);
    eligible.push_back(t.eligible ? 1 : 0);
  }
  const Vector3 dir = Vector3(0.05f, 0.0f, 1.0f).Normalized();
  for (auto _ : state) {
    int best = -1;
    float bestK = 3.4028235e38f;
    for (int i = 0; i < kLineTargets; i++) {
      if (!eligible[i]) continue;
      const float along = x[i] * dir.x + y[i] * dir.y + z[i] * dir.z;
      if (along <= 0.0f) continue;
      const float d2 = x[i] * x[i] + y[i] * y[i] + z[i] * z[i];
      // Distance from the line by Pythagoras. Rounding can push the difference slightly below zero
      // for a target on the line, and the clamp keeps the root from becoming NaN.
      const float k = std::sqrt(std::fmax(0.0f, d2 - along * along));
      const float m = (radius[i] >= 0.0f ? radius[i] : 0.1f) * 1.5f;
      // Drops targets whose widened edge is more than 30 m off the line. Only a strictly larger
      // distance loses to the best so far, so of two equal ones the later wins.
      if (k - m > 30.0f || k > bestK) continue;
      if (k > m) {
        const float d = std::sqrt(d2);
        // Reached only when the line misses the widened target. With k = 20 and m = 3, a distance
        // of 100 gives about 0.167 and is rejected, while 200 gives about 0.085 and passes.
        if (std::atan(k / d) - std::atan(m / d) > 0.1f) continue;
      }
      best = i;
      bestK = k;
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_Peer_FindTargetInLineOfFire);

}  // namespace
