// Matrix4P products and point transforms against a plain float[12] baseline written as loops,
// the way a transform is written without a math library. Both sides work on the same arrays
// of inputs so that the figures compare arithmetic, not memory traffic.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/math/matrix4p.hpp"

namespace {

constexpr int kCount = 1024;

// Naive 4x3 transform: m[3c + r] is row r of column c, columns 0..2 the orientation and
// column 3 the position, the same meaning as Matrix4P.
struct Plain12 {
  float m[12];
};

void PlainMultiply(Plain12& out, const Plain12& a, const Plain12& b) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) {
      float sum = c == 3 ? a.m[9 + r] : 0.0f;
      for (int k = 0; k < 3; ++k) sum += a.m[3 * k + r] * b.m[3 * c + k];
      out.m[3 * c + r] = sum;
    }
}

void PlainTransform(float out[3], const Plain12& a, const float p[3]) {
  for (int r = 0; r < 3; ++r) {
    float sum = a.m[9 + r];
    for (int k = 0; k < 3; ++k) sum += a.m[3 * k + r] * p[k];
    out[r] = sum;
  }
}

Matrix4P MakeTransform(int i) {
  Matrix4P t;
  t.SetRotationY(0.001f * float(i));
  Matrix4P x;
  x.SetRotationX(0.002f * float(i));
  t.SetMultiply(t, x);
  t.SetPosition(Vector3(float(i), 1.0f, -float(i)));
  return t;
}

Plain12 ToPlain(const Matrix4P& t) {
  Plain12 p;
  for (int i = 0; i < 12; ++i) p.m[i] = t.Element(i);
  return p;
}

void BM_Matrix4PMultiply(benchmark::State& state) {
  std::vector<Matrix4P> a(kCount), b(kCount), out(kCount);
  for (int i = 0; i < kCount; ++i) {
    a[i] = MakeTransform(i);
    b[i] = MakeTransform(kCount - i);
  }
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) out[i].SetMultiply(a[i], b[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Matrix4PMultiply);

void BM_PlainMultiply(benchmark::State& state) {
  std::vector<Plain12> a(kCount), b(kCount), out(kCount);
  for (int i = 0; i < kCount; ++i) {
    a[i] = ToPlain(MakeTransform(i));
    b[i] = ToPlain(MakeTransform(kCount - i));
  }
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) PlainMultiply(out[i], a[i], b[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainMultiply);

void BM_Matrix4PTransformPoint(benchmark::State& state) {
  const Matrix4P t = MakeTransform(77);
  std::vector<Vector3> in(kCount), out(kCount);
  for (int i = 0; i < kCount; ++i) in[i] = Vector3(float(i), 0.5f * float(i), -float(i));
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) out[i] = t.TransformPoint(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Matrix4PTransformPoint);

void BM_PlainTransformPoint(benchmark::State& state) {
  const Plain12 t = ToPlain(MakeTransform(77));
  std::vector<float> in(3 * kCount), out(3 * kCount);
  for (int i = 0; i < kCount; ++i) {
    in[3 * i] = float(i);
    in[3 * i + 1] = 0.5f * float(i);
    in[3 * i + 2] = -float(i);
  }
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) PlainTransform(&out[3 * i], t, &in[3 * i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainTransformPoint);

}  // namespace
