#include "sim/vehicles/solver/dense_lu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace {

// Every expected value below was worked out by hand in float32: the matrices are chosen so that
// each elimination step and substitution is exact in single precision.
struct LuCase {
  const char* name;
  int n;
  std::vector<float> a;  // row by row, stride n
  std::vector<float> rhs;
  int32_t status;
  std::vector<int32_t> pivots;
  std::vector<float> solution;  // empty: non-finite expected
};

void PrintTo(const LuCase& c, std::ostream* os) { *os << c.name; }

DenseMatrix MakeMatrix(int n, const std::vector<float>& values) {
  DenseMatrix m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m(i, j) = values[static_cast<size_t>(i * n + j)];
  return m;
}

class LuCaseTest : public ::testing::TestWithParam<LuCase> {};

TEST_P(LuCaseTest, FactorAndSolveMatchHandComputedFloats) {
  const LuCase& c = GetParam();
  DenseMatrix m = MakeMatrix(c.n, c.a);
  DenseVector<int32_t> pivots(c.n);
  EXPECT_EQ(LUFactor(m, pivots), c.status);
  for (int k = 0; k < c.n; ++k) EXPECT_EQ(pivots[k], c.pivots[static_cast<size_t>(k)]) << "pivot " << k;

  std::vector<float> x = c.rhs;
  SolveDense(static_cast<uint32_t>(c.n), static_cast<uint32_t>(c.n), c.a.data(), x.data());
  if (c.solution.empty()) {
    EXPECT_FALSE(std::isfinite(x[static_cast<size_t>(c.n - 1)]));
  } else {
    for (int i = 0; i < c.n; ++i)
      EXPECT_EQ(x[static_cast<size_t>(i)], c.solution[static_cast<size_t>(i)]) << "x[" << i << "]";
  }
  // The stored factorisation reproduces the first solution.
  std::vector<float> again = c.rhs;
  SolveDenseStored(again.data());
  for (int i = 0; i < c.n && !c.solution.empty(); ++i)
    EXPECT_EQ(again[static_cast<size_t>(i)], x[static_cast<size_t>(i)]) << "stored x[" << i << "]";
}

INSTANTIATE_TEST_SUITE_P(
    DenseLU, LuCaseTest,
    ::testing::Values(
        // One row: no pivot search, rhs / a.
        LuCase{"single", 1, {4.0f}, {2.0f}, 0, {1}, {0.5f}},
        // |2| = |-2|: the upper row stays the pivot, no exchange.
        LuCase{"tie_keeps_upper", 2, {2.0f, 1.0f, -2.0f, 3.0f}, {3.0f, 1.0f}, 0, {1, 2}, {1.0f, 1.0f}},
        // The larger lower row is exchanged up: U = [[2, 1], [0, 0.5]].
        LuCase{"exchange", 2, {1.0f, 1.0f, 2.0f, 1.0f}, {3.0f, 4.0f}, 0, {2, 2}, {1.0f, 2.0f}},
        // Two exchanges, every multiplier a power of two after them.
        LuCase{"three_exchanges", 3, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4.0f, 2.0f, 4.0f, 0.0f}, {1.0f, 8.0f, 6.0f},
               0, {3, 3, 3}, {1.0f, 1.0f, 2.0f}},
        // The only defect is the last diagonal (0 after elimination): success, non-finite x.
        LuCase{"singular_last_diagonal", 3, {2.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, 0.0f},
               {1.0f, 1.0f, 2.0f}, 0, {1, 2, 3}, {}}),
    [](const ::testing::TestParamInfo<LuCase>& info) { return std::string(info.param.name); });

TEST(DenseLU, ZeroFirstColumnStopsAtColumnOneAndSolveStaysInside) {
  DenseMatrix m = MakeMatrix(3, {0.0f, 1.0f, 2.0f, 0.0f, 3.0f, 4.0f, 0.0f, 5.0f, 7.0f});
  DenseVector<int32_t> pivots(3);
  EXPECT_EQ(LUFactor(m, pivots), 1);
  EXPECT_EQ(pivots[0], 1);
  // Entries behind the stop hold 0, no row number: the solve must skip them.
  EXPECT_EQ(pivots[1], 0);
  EXPECT_EQ(pivots[2], 0);
  // Rows behind the stop are left as they were.
  EXPECT_EQ(m(1, 1), 3.0f);
  EXPECT_EQ(m(2, 2), 7.0f);
  DenseVector<float> b(3);
  DenseVector<float> x(3);
  b[0] = 1.0f;
  b[1] = 2.0f;
  b[2] = 3.0f;
  LUSolve(m, pivots, b, x);  // under the sanitizer: no access outside the vectors
  EXPECT_EQ(x.Length(), 3);
}

TEST(DenseLU, StrideLongerThanRowReadsOnlyTheFirstNFloats) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // n = 2 in rows of 4 floats; the padding would poison any solution that read it.
  const float a[8] = {1.0f, 1.0f, nan, nan, 2.0f, 1.0f, nan, nan};
  const float before[8] = {1.0f, 1.0f, nan, nan, 2.0f, 1.0f, nan, nan};
  float rhs[2] = {3.0f, 4.0f};
  SolveDense(2, 4, a, rhs);
  EXPECT_EQ(rhs[0], 1.0f);
  EXPECT_EQ(rhs[1], 2.0f);
  for (int i = 0; i < 8; ++i) {
    if (std::isnan(before[i])) {
      EXPECT_TRUE(std::isnan(a[i]));
    } else {
      EXPECT_EQ(a[i], before[i]) << "the caller's matrix is not changed";
    }
  }
}

TEST(DenseLU, StoredSolveWithNothingStoredGivesZeros) {
  const float a[9] = {2.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 2.0f};
  float rhs[3] = {2.0f, 4.0f, 6.0f};
  SolveDense(3, 3, a, rhs);
  EXPECT_EQ(rhs[2], 3.0f);
  ReleaseStoredLU();
  // The stored size stays 3: three floats are cleared and the fourth is not touched.
  float again[4] = {2.0f, 4.0f, 6.0f, 9.0f};
  SolveDenseStored(again);
  EXPECT_EQ(again[0], 0.0f);
  EXPECT_EQ(again[1], 0.0f);
  EXPECT_EQ(again[2], 0.0f);
  EXPECT_EQ(again[3], 9.0f);
}

// Gauss-Jordan in double with full-row scans, written apart from the code under test.
std::vector<double> ReferenceSolve(int n, std::vector<double> a, std::vector<double> b) {
  for (int col = 0; col < n; ++col) {
    int best = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a[static_cast<size_t>(r * n + col)]) > std::fabs(a[static_cast<size_t>(best * n + col)])) best = r;
    for (int j = 0; j < n; ++j) std::swap(a[static_cast<size_t>(col * n + j)], a[static_cast<size_t>(best * n + j)]);
    std::swap(b[static_cast<size_t>(col)], b[static_cast<size_t>(best)]);
    for (int r = 0; r < n; ++r) {
      if (r == col) continue;
      const double f = a[static_cast<size_t>(r * n + col)] / a[static_cast<size_t>(col * n + col)];
      for (int j = 0; j < n; ++j) a[static_cast<size_t>(r * n + j)] -= f * a[static_cast<size_t>(col * n + j)];
      b[static_cast<size_t>(r)] -= f * b[static_cast<size_t>(col)];
    }
  }
  for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] /= a[static_cast<size_t>(i * n + i)];
  return b;
}

TEST(DenseLU, ContactSizedSystemsAgreeWithAnIndependentReference) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int n : {3, 9, 27}) {
    std::vector<float> a(static_cast<size_t>(n * n));
    for (float& v : a) v = value(random);
    for (int i = 0; i < n; ++i) a[static_cast<size_t>(i * n + i)] += 4.0f;  // well conditioned
    std::vector<float> rhs(static_cast<size_t>(n));
    for (float& v : rhs) v = value(random);
    const std::vector<double> expected =
        ReferenceSolve(n, std::vector<double>(a.begin(), a.end()), std::vector<double>(rhs.begin(), rhs.end()));
    std::vector<float> x = rhs;
    SolveDense(static_cast<uint32_t>(n), static_cast<uint32_t>(n), a.data(), x.data());
    std::vector<float> rhs2(static_cast<size_t>(n));
    for (float& v : rhs2) v = value(random);
    const std::vector<double> expected2 =
        ReferenceSolve(n, std::vector<double>(a.begin(), a.end()), std::vector<double>(rhs2.begin(), rhs2.end()));
    SolveDenseStored(rhs2.data());
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(x[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1e-5) << "n " << n << " x[" << i << "]";
      EXPECT_NEAR(rhs2[static_cast<size_t>(i)], expected2[static_cast<size_t>(i)], 1e-5) << "n " << n;
    }
  }
  ReleaseStoredLU();
}

}  // namespace
