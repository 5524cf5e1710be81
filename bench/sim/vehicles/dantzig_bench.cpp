// The contact resolver's complementarity solve on nine contacts of a box landing on the ground
// while sliding, against Bullet's Dantzig LCP solver on the same A and q (its friction is a box
// whose half width follows the normal impulse; ours is a circular cone).

#include <benchmark/benchmark.h>

#include <BulletDynamics/MLCPSolvers/btDantzigSolver.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/vector3.hpp"
#include "sim/vehicles/solver/dantzig_algorithm.hpp"

namespace {

constexpr int kContacts = 9;
constexpr int kSize = 3 * kContacts;
constexpr float kMu = 0.4f;

struct BoxContacts {
  std::vector<float> a;  // row-major kSize x kSize, in units of the body's mass
  std::vector<float> q;
  Vector3 dirs[kSize];
};

// A 2 x 1 x 4 box of 1,000 kg: the 3 x 3 grid of its bottom face touches the ground; it falls
// at 1 m/s, slides at 0.5 m/s along x and spins slowly about y.
BoxContacts MakeBoxContacts() {
  BoxContacts c;
  const float mass = 1000.0f;
  const float ix = mass / 12.0f * (1.0f + 16.0f), iy = mass / 12.0f * (4.0f + 16.0f), iz = mass / 12.0f * (4.0f + 1.0f);
  const Vector3 invInertia(1.0f / ix, 1.0f / iy, 1.0f / iz);
  const Vector3 velocity(0.5f, -1.0f, 0.0f);
  const Vector3 spin(0.0f, 0.1f, 0.0f);
  Vector3 points[kContacts];
  for (int k = 0; k < kContacts; ++k) {
    points[k] = Vector3(-1.0f + float(k % 3), -0.5f, -2.0f + 2.0f * float(k / 3));
    c.dirs[3 * k + 0] = Vector3(0.0f, 1.0f, 0.0f);
    c.dirs[3 * k + 1] = Vector3(0.0f, 0.0f, 1.0f);  // normal x (1, 0, 0)
    c.dirs[3 * k + 2] = Vector3(1.0f, 0.0f, 0.0f);
  }
  c.a.assign(kSize * kSize, 0.0f);
  c.q.assign(kSize, 0.0f);
  auto mulInv = [&](const Vector3& v) { return Vector3(v.x * invInertia.x, v.y * invInertia.y, v.z * invInertia.z); };
  for (int k = 0; k < kContacts; ++k) {
    const Vector3 v = velocity + spin.CrossProduct(points[k]);
    for (int i = 0; i < 3; ++i) {
      float qi = c.dirs[3 * k + i].DotProduct(v);
      if (i == 0 && qi < 0.0f) qi *= 1.2f;  // restitution 0.2
      c.q[3 * k + i] = qi;
    }
    for (int m = 0; m < kContacts; ++m) {
      for (int j = 0; j < 3; ++j) {
        const Vector3& d = c.dirs[3 * m + j];
        const Vector3 r = d * (1.0f / mass) + mulInv(points[m].CrossProduct(d)).CrossProduct(points[k]);
        for (int i = 0; i < 3; ++i) c.a[(3 * k + i) * kSize + 3 * m + j] = mass * c.dirs[3 * k + i].DotProduct(r);
      }
    }
  }
  return c;
}

class BoxProblem : public DantzigAlgorithm {
public:
  explicit BoxProblem(const BoxContacts& c) : c_(c) {
    std::memcpy(dirs_, c.dirs, sizeof dirs_);
    bodyCount = 2;
  }
  float sum = 0.0f;

protected:
  bool InitProblem(bool& allSeparating) override {
    if (!CreateContactRows(kContacts) || !AllocateProblem()) return false;
    for (uint32_t i = 0; i < n; ++i) rowStorage[i].mu = kMu;
    allSeparating = false;
    std::memcpy(q, c_.q.data(), sizeof(float) * kSize);
    for (int k = 0; k < kContacts; ++k) {
      const float t1 = q[3 * k + 1], t2 = q[3 * k + 2];
      const float s2 = t1 * t1 + t2 * t2;
      if (s2 > 1e-6f) {
        const float inv = 1.0f / std::sqrt(s2);
        for (int a = 1; a < 3; ++a) {
          rowStorage[3 * k + a].slideDir[0] = t1 * inv;
          rowStorage[3 * k + a].slideDir[1] = t2 * inv;
        }
      }
    }
    std::memcpy(A, c_.a.data(), sizeof(float) * kSize * kSize);
    return FinishProblem();
  }
  void ApplySolution(float* x) override {
    for (uint32_t i = 0; i < n; ++i) sum += x[i];
  }
  Vector3* GetDirection(uint32_t contact, int axis) override { return &dirs_[3 * contact + uint32_t(axis)]; }

private:
  const BoxContacts& c_;
  Vector3 dirs_[kSize];
};

void BM_Ours_Dantzig9(benchmark::State& state) {
  const BoxContacts c = MakeBoxContacts();
  for (auto _ : state) {
    BoxProblem p(c);
    benchmark::DoNotOptimize(p.Solve());
    benchmark::DoNotOptimize(p.sum);
  }
}
BENCHMARK(BM_Ours_Dantzig9);

void BM_Peer_Dantzig9(benchmark::State& state) {
  const BoxContacts c = MakeBoxContacts();
  btMatrixXf a(kSize, kSize);
  btVectorXf b(kSize), lo(kSize), hi(kSize);
  btAlignedObjectArray<int> limits;
  limits.resize(kSize);
  a.setZero();
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) a.setElem(i, j, c.a[i * kSize + j]);
    b[i] = -c.q[i];  // A x = b + w
    const bool normal = i % 3 == 0;
    lo[i] = normal ? 0.0f : -kMu;
    hi[i] = normal ? BT_INFINITY : kMu;
    limits[i] = normal ? -1 : i - i % 3;
  }
  btDantzigSolver solver;
  for (auto _ : state) {
    btVectorXf x(kSize);
    x.setZero();
    benchmark::DoNotOptimize(solver.solveMLCP(a, b, x, lo, hi, limits, 1));
    benchmark::DoNotOptimize(x[0]);
  }
}
BENCHMARK(BM_Peer_Dantzig9);

}  // namespace
