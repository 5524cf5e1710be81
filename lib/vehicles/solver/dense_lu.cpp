/*
 * Solves dense linear systems by LU factorisation with partial pivoting. SolveDense copies the
 * caller's matrix, factors the copy in place and keeps factors and pivots in one global store.
 * SolveDenseStored then solves further right-hand sides against that store without factoring
 * again, so it has to follow a SolveDense of the same size.
 */
#include "vehicles/solver/dense_lu.hpp"

#include <cstddef>
#include <new>

template <typename T>
SharedStorage<T>::SharedStorage(int32_t count) {
  // A negative count or a failed allocation returns before either member is assigned; a count of 0
  // still gets a counter, with null data.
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
  // Counting up before Release() keeps the block alive even when both handles already share it.
  if (other.refCount_) ++*other.refCount_;
  Release();
  array_ = other.array_;
  refCount_ = other.refCount_;
  return *this;
}

template <typename T>
void SharedStorage<T>::Release() {
  // The counter is a plain integer, so handles to one block must not be copied or released on
  // different threads at once.
  if (refCount_ && --*refCount_ <= 0) {
    if (array_) delete[] array_->data;
    delete array_;
    delete refCount_;
  }
  array_ = nullptr;
  refCount_ = nullptr;
}

// The template bodies live in this source file, so other element types need their own
// instantiation here.
template class SharedStorage<float>;
template class SharedStorage<int32_t>;

DenseMatrix::DenseMatrix(int32_t rows, int32_t cols)
    : rows_(rows), cols_(cols), stride_(cols), storage_(rows > 0 && cols > 0 ? rows * cols : 0) {}

void DenseMatrix::Release() {
  storage_.Release();
  rows_ = cols_ = stride_ = 0;
}

// Overwrites a, although it is a const reference: U on and above the diagonal, the multipliers of
// a unit lower L below it. Pivots are one-based rows. Returns 0, or the one-based column where a
// zero pivot stopped the elimination. For rows (2 1), (4 6), row 2 is swapped up, the multiplier
// is 0.5, the last element becomes 1 - 0.5 * 6 = -2 and the pivots are 2, 2.
int32_t LUFactor(const DenseMatrix& a, const DenseVector<int32_t>& pivots) {
  const int32_t m = a.Rows();
  const int32_t n = a.Cols();
  if (m <= 0 || n <= 0) return 0;
  int32_t status = 0;
  // Unsigned as the loop bound is: a single row or column runs no step.
  const uint32_t steps = static_cast<uint32_t>(m - 1 < n - 1 ? m - 1 : n - 1);
  DenseVector<float> c(m);
  DenseVector<float> d(n);
  uint32_t k = 0;
  for (; k < steps; ++k) {
    const int32_t kk = static_cast<int32_t>(k);
    int32_t p = kk;
    float best = a(kk, kk) < 0.0f ? -a(kk, kk) : a(kk, kk);
    for (int32_t i = kk + 1; i < m; ++i) {
      const float v = a(i, kk) < 0.0f ? -a(i, kk) : a(i, kk);
      if (v > best) {
        best = v;
        p = i;
      }
    }
    pivots[kk] = p + 1;
    if (a(p, kk) == 0.0f) {
      status = kk + 1;
      break;
    }
    if (p != kk) {
      // Swaps whole rows, earlier multipliers included; LUSolve relies on this when it applies all
      // swaps before substituting.
      for (int32_t j = 0; j < n; ++j) {
        const float t = a(kk, j);
        a(kk, j) = a(p, j);
        a(p, j) = t;
      }
    }
    if (kk < m - 1) {
      const float r = 1.0f / a(kk, kk);
      for (int32_t i = kk + 1; i < m; ++i) a(i, kk) *= r;
    }
    for (int32_t i = kk + 1; i < m; ++i) c[i] = a(i, kk);
    for (int32_t j = kk + 1; j < n; ++j) d[j] = a(kk, j);
    for (int32_t i = kk + 1; i < m; ++i) {
      const float ci = -1.0f * c[i];
      for (int32_t j = kk + 1; j < n; ++j) a(i, j) = ci * d[j] + a(i, j);
    }
  }
  // The row where the loop ended gets itself as pivot, meaning no swap.
  if (static_cast<int32_t>(k) < pivots.Length()) pivots[static_cast<int32_t>(k)] = static_cast<int32_t>(k) + 1;
  return status;
}

// Works on the smallest size the arguments share. With the factors from the LUFactor example and b
// = (4, 16), the swap gives (16, 4), forward substitution (16, -4) and back substitution x = (1,
// 2).
void LUSolve(const DenseMatrix& lu, const DenseVector<int32_t>& pivots, const DenseVector<float>& b,
             const DenseVector<float>& x) {
  int32_t n = x.Length();
  if (b.Length() < n) n = b.Length();
  if (lu.Rows() < n) n = lu.Rows();
  if (lu.Cols() < n) n = lu.Cols();
  for (int32_t i = 0; i < n; ++i) x[i] = b[i];
  if (n <= 0) return;
  const int32_t pivotCount = pivots.Length() < n ? pivots.Length() : n;
  for (int32_t k = 0; k < pivotCount; ++k) {
    const int32_t p = pivots[k];
    if (p == k + 1 || p < 1 || p > n) continue;
    const float t = x[k];
    x[k] = x[p - 1];
    x[p - 1] = t;
  }
  // L has an implied unit diagonal, so this pass divides by nothing.
  for (int32_t i = 1; i < n; ++i) {
    float sum = 0.0f;
    for (int32_t j = 0; j < i; ++j) sum += lu(i, j) * x[j];
    x[i] = x[i] - sum;
  }
  x[n - 1] = x[n - 1] / lu(n - 1, n - 1);
  for (int32_t i = n - 2; i >= 0; --i) {
    float sum = 0.0f;
    for (int32_t j = i + 1; j < n; ++j) sum += lu(i, j) * x[j];
    x[i] = (x[i] - sum) / lu(i, i);
  }
}

namespace {

// The one stored factorisation of the program (simulation thread only).
struct StoredLU {
  DenseMatrix* matrix = nullptr;
  DenseVector<int32_t>* pivots = nullptr;
  uint32_t size = 0;
};

StoredLU gStoredLU;

}  // namespace

// The matrix is read row by row, rowStride floats apart, and not changed; rhs is replaced by the
// solution.
void SolveDense(uint32_t n, uint32_t rowStride, const float* matrix, float* rhs) {
  const int32_t size = static_cast<int32_t>(n);
  DenseMatrix a(size, size);
  DenseVector<float> b(size);
  DenseVector<float> x(size);
  gStoredLU.size = n;
  if (a.Valid() && b.Valid()) {
    for (int32_t i = 0; i < size; ++i) {
      for (int32_t j = 0; j < size; ++j) a(i, j) = matrix[static_cast<size_t>(i) * rowStride + j];
      b[i] = rhs[i];
    }
  }
  delete gStoredLU.matrix;
  gStoredLU.matrix = new (std::nothrow) DenseMatrix(a.Rows(), a.Cols());
  delete gStoredLU.pivots;
  gStoredLU.pivots = new (std::nothrow) DenseVector<int32_t>(a.Rows());
  const bool stored = gStoredLU.matrix && gStoredLU.matrix->Valid() && gStoredLU.pivots && gStoredLU.pivots->Valid();
  if (stored && a.Valid() && b.Valid() && x.Valid()) {
    for (int32_t i = 0; i < size; ++i)
      for (int32_t j = 0; j < size; ++j) (*gStoredLU.matrix)(i, j) = a(i, j);
    LUFactor(*gStoredLU.matrix, *gStoredLU.pivots);
    LUSolve(*gStoredLU.matrix, *gStoredLU.pivots, b, x);
  } else if (!stored) {
    ReleaseStoredLU();
  }
  for (int32_t i = 0; i < size; ++i) rhs[i] = x.Valid() ? x[i] : 0.0f;
}

void SolveDenseStored(float* rhs) {
  const int32_t size = static_cast<int32_t>(gStoredLU.size);
  DenseVector<float> b(size);
  DenseVector<float> x(size);
  if (!b.Valid() || !x.Valid()) {
    for (int32_t i = 0; i < size; ++i) rhs[i] = 0.0f;
    return;
  }
  for (int32_t i = 0; i < size; ++i) b[i] = rhs[i];
  if (gStoredLU.matrix && gStoredLU.pivots) LUSolve(*gStoredLU.matrix, *gStoredLU.pivots, b, x);
  for (int32_t i = 0; i < size; ++i) rhs[i] = x[i];
}

void ReleaseStoredLU() {
  // Leaves size alone, so a later SolveDenseStored still writes that many elements of rhs.
  delete gStoredLU.matrix;
  gStoredLU.matrix = nullptr;
  delete gStoredLU.pivots;
  gStoredLU.pivots = nullptr;
}
