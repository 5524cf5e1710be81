#include "sim/vehicles/solver/dense_lu.hpp"

#include <cstddef>
#include <new>

template <typename T>
SharedStorage<T>::SharedStorage(int32_t count) {
  if (count < 0) return;
  Array* array = new (std::nothrow) Array;
  int32_t* refCount = new (std::nothrow) int32_t(1);
  T* data = count > 0 ? new (std::nothrow) T[count]() : nullptr;
  if (!array || !refCount || (count > 0 && !data)) {
    delete array;
    delete refCount;
    delete[] data;
    return;
  }
  array->data = data;
  array->count = count;
  array_ = array;
  refCount_ = refCount;
}

template <typename T>
SharedStorage<T>::SharedStorage(const SharedStorage& other) : array_(other.array_), refCount_(other.refCount_) {
  if (refCount_) ++*refCount_;
}

template <typename T>
SharedStorage<T>& SharedStorage<T>::operator=(const SharedStorage& other) {
  if (this == &other) return *this;
  if (other.refCount_) ++*other.refCount_;
  Release();
  array_ = other.array_;
  refCount_ = other.refCount_;
  return *this;
}

template <typename T>
void SharedStorage<T>::Release() {
  if (refCount_ && --*refCount_ <= 0) {
    if (array_) delete[] array_->data;
    delete array_;
    delete refCount_;
  }
  array_ = nullptr;
  refCount_ = nullptr;
}

template class SharedStorage<float>;
template class SharedStorage<int32_t>;

DenseMatrix::DenseMatrix(int32_t rows, int32_t cols)
    : rows_(rows), cols_(cols), stride_(cols), storage_(rows > 0 && cols > 0 ? rows * cols : 0) {}

void DenseMatrix::Release() {
  storage_.Release();
  rows_ = cols_ = stride_ = 0;
}

namespace {

// The factorisation of LUFactor on a bare array: m x n, row i at a + i * stride, pivots with
// pivotCount entries. Reads the pivot column and row in place: the update below them writes
// neither.
int32_t FactorInPlace(float* a, int32_t m, int32_t n, int32_t stride, int32_t* pivots, int32_t pivotCount) {
  if (m <= 0 || n <= 0) return 0;
  int32_t status = 0;
  // Unsigned as the loop bound is: a single row or column runs no step.
  const uint32_t steps = static_cast<uint32_t>(m - 1 < n - 1 ? m - 1 : n - 1);
  uint32_t k = 0;
  for (; k < steps; ++k) {
    const int32_t kk = static_cast<int32_t>(k);
    float* rowK = a + static_cast<ptrdiff_t>(kk) * stride;
    int32_t p = kk;
    float best = rowK[kk] < 0.0f ? -rowK[kk] : rowK[kk];
    for (int32_t i = kk + 1; i < m; ++i) {
      const float e = a[static_cast<ptrdiff_t>(i) * stride + kk];
      const float v = e < 0.0f ? -e : e;
      if (v > best) {
        best = v;
        p = i;
      }
    }
    pivots[kk] = p + 1;
    float* rowP = a + static_cast<ptrdiff_t>(p) * stride;
    if (rowP[kk] == 0.0f) {
      status = kk + 1;
      break;
    }
    if (p != kk) {
      for (int32_t j = 0; j < n; ++j) {
        const float t = rowK[j];
        rowK[j] = rowP[j];
        rowP[j] = t;
      }
    }
    if (kk < m - 1) {
      const float r = 1.0f / rowK[kk];
      for (int32_t i = kk + 1; i < m; ++i) a[static_cast<ptrdiff_t>(i) * stride + kk] *= r;
    }
    for (int32_t i = kk + 1; i < m; ++i) {
      float* rowI = a + static_cast<ptrdiff_t>(i) * stride;
      const float ci = -1.0f * rowI[kk];
      for (int32_t j = kk + 1; j < n; ++j) rowI[j] = ci * rowK[j] + rowI[j];
    }
  }
  if (static_cast<int32_t>(k) < pivotCount) pivots[static_cast<int32_t>(k)] = static_cast<int32_t>(k) + 1;
  return status;
}

// The substitutions of LUSolve on a bare array, in place on x (n of them).
void SolveInPlace(const float* lu, int32_t n, int32_t stride, const int32_t* pivots, int32_t pivotCount, float* x) {
  if (n <= 0) return;
  if (pivotCount > n) pivotCount = n;
  for (int32_t k = 0; k < pivotCount; ++k) {
    const int32_t p = pivots[k];
    if (p == k + 1 || p < 1 || p > n) continue;
    const float t = x[k];
    x[k] = x[p - 1];
    x[p - 1] = t;
  }
  for (int32_t i = 1; i < n; ++i) {
    const float* row = lu + static_cast<ptrdiff_t>(i) * stride;
    float sum = 0.0f;
    for (int32_t j = 0; j < i; ++j) sum += row[j] * x[j];
    x[i] = x[i] - sum;
  }
  x[n - 1] = x[n - 1] / lu[static_cast<ptrdiff_t>(n - 1) * stride + n - 1];
  for (int32_t i = n - 2; i >= 0; --i) {
    const float* row = lu + static_cast<ptrdiff_t>(i) * stride;
    float sum = 0.0f;
    for (int32_t j = i + 1; j < n; ++j) sum += row[j] * x[j];
    x[i] = (x[i] - sum) / row[i];
  }
}

}  // namespace

int32_t LUFactor(const DenseMatrix& a, const DenseVector<int32_t>& pivots) {
  return FactorInPlace(a.Data(), a.Rows(), a.Cols(), a.Stride(), pivots.Data(), pivots.Length());
}

void LUSolve(const DenseMatrix& lu, const DenseVector<int32_t>& pivots, const DenseVector<float>& b,
             const DenseVector<float>& x) {
  int32_t n = x.Length();
  if (b.Length() < n) n = b.Length();
  if (lu.Rows() < n) n = lu.Rows();
  if (lu.Cols() < n) n = lu.Cols();
  for (int32_t i = 0; i < n; ++i) x[i] = b[i];
  if (n <= 0) return;
  SolveInPlace(lu.Data(), n, lu.Stride(), pivots.Data(), pivots.Length(), x.Data());
}

namespace {

// The one stored factorisation of the program (simulation thread only): an n x n matrix of
// stride n and its pivots. The arrays outlive a release up to kKeptCapacity rows, so that the
// contact resolver's solves, which release the factorisation after each contact group, do not
// allocate again for the next group.
struct StoredLU {
  static constexpr uint32_t kKeptCapacity = 64;
  float* matrix = nullptr;
  int32_t* pivots = nullptr;
  uint32_t capacity = 0;  // rows the arrays hold
  uint32_t size = 0;
  bool valid = false;

  bool Reserve(uint32_t n) {
    if (n <= capacity && matrix) return true;
    Free();
    const size_t rows = n > 0 ? n : 1;
    matrix = new (std::nothrow) float[rows * rows];
    pivots = new (std::nothrow) int32_t[rows];
    if (!matrix || !pivots) {
      Free();
      return false;
    }
    capacity = static_cast<uint32_t>(rows);
    return true;
  }
  void Free() {
    delete[] matrix;
    delete[] pivots;
    matrix = nullptr;
    pivots = nullptr;
    capacity = 0;
  }
};

StoredLU gStoredLU;

}  // namespace

namespace {

// SolveDense on the matrix whose element (i, j) is element(i, j), copied into the store.
template <class Element>
void FactorAndSolve(uint32_t n, float* rhs, const Element& element) {
  gStoredLU.size = n;
  gStoredLU.valid = false;
  if (!gStoredLU.Reserve(n)) {
    for (uint32_t i = 0; i < n; ++i) rhs[i] = 0.0f;
    return;
  }
  float* lu = gStoredLU.matrix;
  for (uint32_t i = 0; i < n; ++i) {
    float* to = lu + static_cast<size_t>(i) * n;
    for (uint32_t j = 0; j < n; ++j) to[j] = element(i, j);
  }
  const int32_t size = static_cast<int32_t>(n);
  for (int32_t k = 0; k < size; ++k) gStoredLU.pivots[k] = 0;
  FactorInPlace(lu, size, size, size, gStoredLU.pivots, size);
  gStoredLU.valid = true;
  SolveInPlace(lu, size, size, gStoredLU.pivots, size, rhs);
}

}  // namespace

void SolveDense(uint32_t n, uint32_t rowStride, const float* matrix, float* rhs) {
  FactorAndSolve(n, rhs, [matrix, rowStride](uint32_t i, uint32_t j) {
    return matrix[static_cast<size_t>(i) * rowStride + j];
  });
}

void SolveDenseGathered(uint32_t n, const uint32_t* index, uint32_t rowStride, const float* matrix, float* rhs) {
  FactorAndSolve(n, rhs, [matrix, rowStride, index](uint32_t i, uint32_t j) {
    return matrix[static_cast<size_t>(index[i]) * rowStride + index[j]];
  });
}

void SolveDenseStored(float* rhs) {
  const int32_t size = static_cast<int32_t>(gStoredLU.size);
  if (!gStoredLU.valid) {
    for (int32_t i = 0; i < size; ++i) rhs[i] = 0.0f;
    return;
  }
  SolveInPlace(gStoredLU.matrix, size, size, gStoredLU.pivots, size, rhs);
}

void ReleaseStoredLU() {
  gStoredLU.valid = false;
  if (gStoredLU.capacity > StoredLU::kKeptCapacity) gStoredLU.Free();
}
