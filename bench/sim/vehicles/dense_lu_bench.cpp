// The contact resolver's dense solve: one factorisation and ten further right-hand sides of a
// 27 x 27 system (nine contacts), against Eigen's partial-pivoting LU doing the same work.

#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <random>
#include <vector>

#include "sim/vehicles/solver/dense_lu.hpp"

namespace {

constexpr int kSize = 27;
constexpr int kFurtherSolves = 10;

struct System {
  std::vector<float> a;                  // row by row
  std::vector<std::vector<float>> rhs;   // 1 + kFurtherSolves right-hand sides
};

System MakeSystem() {
  System s;
  std::mt19937 random(27);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  s.a.resize(kSize * kSize);
  for (float& v : s.a) v = value(random);
  for (int i = 0; i < kSize; ++i) s.a[i * kSize + i] += 4.0f;
  s.rhs.resize(1 + kFurtherSolves, std::vector<float>(kSize));
  for (auto& r : s.rhs)
    for (float& v : r) v = value(random);
  return s;
}

void BM_Ours_DenseLU27(benchmark::State& state) {
  const System s = MakeSystem();
  std::vector<float> x(kSize);
  for (auto _ : state) {
    x = s.rhs[0];
    SolveDense(kSize, kSize, s.a.data(), x.data());
    benchmark::DoNotOptimize(x.data());
    for (int k = 1; k <= kFurtherSolves; ++k) {
      x = s.rhs[static_cast<size_t>(k)];
      SolveDenseStored(x.data());
      benchmark::DoNotOptimize(x.data());
    }
    benchmark::ClobberMemory();
  }
  ReleaseStoredLU();
}
BENCHMARK(BM_Ours_DenseLU27);

void BM_Peer_DenseLU27(benchmark::State& state) {
  using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  using Vector = Eigen::VectorXf;
  const System s = MakeSystem();
  for (auto _ : state) {
    // The caller's matrix is copied in, as SolveDense copies it.
    const Matrix a = Eigen::Map<const Matrix>(s.a.data(), kSize, kSize);
    Eigen::PartialPivLU<Matrix> lu(a);
    for (int k = 0; k <= kFurtherSolves; ++k) {
      Vector x = lu.solve(Eigen::Map<const Vector>(s.rhs[static_cast<size_t>(k)].data(), kSize));
      benchmark::DoNotOptimize(x.data());
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_DenseLU27);

}  // namespace
