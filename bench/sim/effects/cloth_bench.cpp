// The cloth step of a 16 x 16 flag (0.1 s in sub-steps of 0.02 s, wind across it, the pole
// swaying) against a plain mass-spring loop over flat float arrays doing the same springs,
// wind, integration, stretch limits and normals with std::sqrt.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/effects/particles/cloth.hpp"

namespace {

// Times one 0.1 s cloth step through Cloth::Simulate and through PlainStep, a plain mass-spring
// loop. Both take the same parameters, wind and swaying pole. The cloth is carried from one
// iteration to the next, so each step starts from the shape the last one left. PlainStep runs its
// sub-steps in a fixed order: gravity, pinning to the pole, stretch limits, springs, wind, then
// integration. Normals are rebuilt once at the end, and the wind of the next step reads them.
constexpr int kClothCols = 16;
constexpr int kClothRows = 16;
constexpr float kClothDt = 0.1f;

ClothParams BenchParams() {
  ClothParams p;
  p.colPoints = kClothCols;
  p.rowPoints = kClothRows;
  // Must stay above zero, or the sub-step loop in PlainStep would never end.
  p.stepSize = 0.02f;
  p.stretchCoef = 300.0f;
  p.fricCoef = 0.8f;
  p.windCoef = 1.5f;
  p.gravCoef = 1.0f;
  p.sizeX = 1.5f;
  p.sizeY = 1.0f;
  return p;
}

Matrix4P PoleAt(int frame) {
  Matrix4P m = M4Identity;
  // Sways 5 cm to either side, one swing taking about 21 frames. The peer repeats this formula and
  // the height of 8.
  m.SetPosition(Vector3(0.05f * std::sin(0.3f * static_cast<float>(frame)), 8.0f, 0.0f));
  return m;
}

void BM_Ours_ClothStep(benchmark::State& state) {
  const ClothParams p = BenchParams();
  Cloth cloth;
  cloth.Init(p, PoleAt(0), Vector3());
  const Vector3 wind(6.0f, 0.0f, 2.0f);
  int frame = 0;
  for (auto _ : state) {
    frame++;
    cloth.Simulate(p, PoleAt(frame), Vector3(), kClothDt, wind, 0);
    benchmark::DoNotOptimize(cloth.Point(kClothRows - 1, kClothCols - 1).position);
  }
}
BENCHMARK(BM_Ours_ClothStep);

// The reference: positions, velocities, normals and forces as separate float arrays.
struct PlainCloth {
  // Point (i, j) starts at 3 * (i * 16 + j) in each array. The constructor sizes v, n and f from
  // p, so p has to be declared first.
  std::vector<float> p, v, n, f;
  PlainCloth() : p(3 * kClothCols * kClothRows), v(p.size()), n(p.size()), f(p.size()) {}
};

// Walks each row outward from the pole, placing a point against its already corrected inner
// neighbour, so one pass is enough for the row. With dx 0.1, a 0.13 segment is pulled in to 0.11.
// Distances between rows are not limited.
void PlainLimit(PlainCloth& c, float dx) {
  for (int i = 0; i < kClothRows; i++) {
    for (int j = 1; j < kClothCols; j++) {
      float* a = &c.p[3 * (i * kClothCols + j)];
      const float* b = &c.p[3 * (i * kClothCols + j - 1)];
      const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
      const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      float target = len;
      if (len > 1.1f * dx) target = 1.1f * dx;
      // A zero length has no direction to push along, so it is left as it is, which also avoids
      // dividing by zero.
      if (len < 0.9f * dx && len > 0.0f) target = 0.9f * dx;
      if (target != len) {
        for (int k = 0; k < 3; k++) a[k] = b[k] + d[k] * (target / len);
      }
      float* vel = &c.v[3 * (i * kClothCols + j)];
      const float s = std::sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]);
      if (s > 10.0f) {
        for (int k = 0; k < 3; k++) vel[k] *= 10.0f / s;
      }
    }
  }
}

void PlainStep(PlainCloth& c, const ClothParams& prm, float poleX, const float wind[3]) {
  const float dx = prm.sizeX / (kClothCols - 1);
  const float dy = prm.sizeY / (kClothRows - 1);
  const int count = kClothCols * kClothRows;
  for (float remaining = kClothDt; remaining > 0.0f;) {
    const float l = std::min(prm.stepSize, remaining);
    remaining -= l;
    for (int k = 0; k < count; k++) {
      c.f[3 * k] = 0.0f;
      // The points have no mass term, so the values in f act as accelerations.
      c.f[3 * k + 1] = -9.8066f * prm.gravCoef;
      c.f[3 * k + 2] = 0.0f;
    }
    for (int i = 0; i < kClothRows; i++) {
      float* a = &c.p[3 * i * kClothCols];
      // Column 0 is put back on the pole before PlainLimit, which measures outward from it.
      // Springs still add to its force afterwards, but integration starts at column 1.
      a[0] = poleX;
      a[1] = 8.0f + i * dy;
      a[2] = 0.0f;
      c.v[3 * i * kClothCols] = c.v[3 * i * kClothCols + 1] = c.v[3 * i * kClothCols + 2] = 0.0f;
      c.f[3 * i * kClothCols] = c.f[3 * i * kClothCols + 1] = c.f[3 * i * kClothCols + 2] = 0.0f;
    }
    PlainLimit(c, dx);
    // Column and row offsets to half of the neighbours. Each pair is met once, and the force is
    // applied to both ends with opposite signs. Diagonals count half.
    static const int kOff[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    static const float kWeight[4] = {1.0f, 1.0f, 0.5f, 0.5f};
    for (int s = 0; s < 4; s++) {
      const int oc = kOff[s][0], orow = kOff[s][1];
      const float rest = std::sqrt((orow * dy) * (orow * dy) + (oc * dx) * (oc * dx));
      for (int i = 0; i < kClothRows; i++) {
        // The last offset goes one row back, so qi can be -1. Column offsets are never negative,
        // so j needs just its upper bound.
        const int qi = i + orow;
        if (qi < 0 || qi >= kClothRows) continue;
        for (int j = 0; j + oc < kClothCols; j++) {
          const int a = 3 * (i * kClothCols + j), b = 3 * (qi * kClothCols + j + oc);
          const float d[3] = {c.p[b] - c.p[a], c.p[b + 1] - c.p[a + 1], c.p[b + 2] - c.p[a + 2]};
          const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
          // Below 1 mm the inverse is held at 1000, so the force fades with the distance instead
          // of dividing by zero.
          const float inv = len > 1e-3f ? 1.0f / len : 1000.0f;
          const float x = std::clamp(len - rest, -20.0f * rest, 20.0f * rest);
          for (int k = 0; k < 3; k++) {
            // Damping from the speed difference plus the spring's pull along d. A side spring of
            // rest 0.1 stretched to 0.11 pulls with 300 * 0.01 = 3.
            const float force = prm.fricCoef * kWeight[s] * (c.v[b + k] - c.v[a + k]) +
                                prm.stretchCoef * x * inv * kWeight[s] * d[k];
            c.f[a + k] += force;
            c.f[b + k] -= force;
          }
        }
      }
    }
    for (int k = 0; k < count; k++) {
      const float r[3] = {wind[0] - c.v[3 * k], wind[1] - c.v[3 * k + 1], wind[2] - c.v[3 * k + 2]};
      const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
      if (len <= 1e-3f) continue;
      // The share of the relative wind that meets the cloth square on: 1 face on, 0 edge on.
      // Either face catches it, hence the absolute value.
      const float dot = std::fabs(c.n[3 * k] * r[0] + c.n[3 * k + 1] * r[1] + c.n[3 * k + 2] * r[2]) / len;
      for (int e = 0; e < 3; e++) c.f[3 * k + e] += prm.windCoef * dot * r[e];
    }
    for (int i = 0; i < kClothRows; i++) {
      for (int j = 1; j < kClothCols; j++) {
        const int a = 3 * (i * kClothCols + j);
        for (int k = 0; k < 3; k++) {
          const float v0 = c.v[a + k];
          c.v[a + k] = v0 + c.f[a + k] * l;
          // Uses the speed from before the update plus half the gain: from rest, a force of 10
          // over 0.02 s moves the point 0.002.
          c.p[a + k] += (v0 + c.f[a + k] * l * 0.5f) * l;
        }
      }
    }
  }
  // The limit inside the loop runs before integration, so the last sub-step's movement still has
  // to be limited here.
  PlainLimit(c, dx);
  for (int i = 0; i < kClothRows; i++) {
    for (int j = 0; j < kClothCols; j++) {
      // Neighbours are clamped at the borders, so an edge point uses itself as one end of the
      // difference.
      const float* left = &c.p[3 * (i * kClothCols + std::max(j - 1, 0))];
      const float* right = &c.p[3 * (i * kClothCols + std::min(j + 1, kClothCols - 1))];
      const float* down = &c.p[3 * (std::min(i + 1, kClothRows - 1) * kClothCols + j)];
      const float* up = &c.p[3 * (std::max(i - 1, 0) * kClothCols + j)];
      const float a[3] = {left[0] - right[0], left[1] - right[1], left[2] - right[2]};
      const float b[3] = {down[0] - up[0], down[1] - up[1], down[2] - up[2]};
      const float nn[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      const float len = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
      float* out = &c.n[3 * (i * kClothCols + j)];
      if (len > 1e-3f) {
        for (int k = 0; k < 3; k++) out[k] = nn[k] / len;
      } else {
        // Where the neighbours nearly coincide or lie in line, there is no usable normal, and
        // straight up stands in.
        out[0] = 0.0f;
        out[1] = 1.0f;
        out[2] = 0.0f;
      }
    }
  }
}

void BM_Peer_ClothStep(benchmark::State& state) {
  const ClothParams p = BenchParams();
  PlainCloth cloth;
  const float dx = p.sizeX / (kClothCols - 1), dy = p.sizeY / (kClothRows - 1);
  for (int i = 0; i < kClothRows; i++) {
    for (int j = 0; j < kClothCols; j++) {
      float* a = &cloth.p[3 * (i * kClothCols + j)];
      a[0] = j * dx;
      a[1] = 8.0f + i * dy;
      // The first step needs normals for its wind before any have been computed, so they start
      // along x.
      cloth.n[3 * (i * kClothCols + j)] = 1.0f;
    }
  }
  const float wind[3] = {6.0f, 0.0f, 2.0f};
  int frame = 0;
  for (auto _ : state) {
    frame++;
    PlainStep(cloth, p, 0.05f * std::sin(0.3f * static_cast<float>(frame)), wind);
    benchmark::DoNotOptimize(cloth.p.back());
  }
}
BENCHMARK(BM_Peer_ClothStep);

}  // namespace
