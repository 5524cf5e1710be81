#pragma once

// Small dense single-precision linear algebra for the vehicle contact resolver: matrices and
// vectors over shared, reference-counted storage, an LU factorisation with row pivoting (a
// 1-based pivot record), its triangular solve, and one stored factorisation that later
// right-hand sides of the same matrix are solved against without factoring again.
//
// Simulation thread only: the reference counts are plain integers and the stored factorisation
// is one unguarded global, so contact resolutions run one after another.

#include <cstdint>

// Counted handle over a heap array of T. Handles are used by one thread.
template <typename T>
class SharedStorage {
public:
  SharedStorage() = default;
  // A fresh zero-filled array of count elements (empty handle when the allocation fails).
  explicit SharedStorage(int32_t count);
  SharedStorage(const SharedStorage& other);
  SharedStorage& operator=(const SharedStorage& other);
  ~SharedStorage() { Release(); }

  void Release();
  bool Valid() const { return array_ != nullptr; }
  int32_t Count() const { return array_ ? array_->count : 0; }
  T* Data() const { return array_ ? array_->data : nullptr; }
  int32_t RefCount() const { return refCount_ ? *refCount_ : 0; }

private:
  struct Array {
    T* data = nullptr;
    int32_t count = 0;
  };
  Array* array_ = nullptr;
  int32_t* refCount_ = nullptr;
};

// Vector whose element i is array element i - base; copies share the array.
template <typename T>
class DenseVector {
public:
  DenseVector() = default;
  // n zero elements, base 0.
  explicit DenseVector(int32_t n) : storage_(n) {}

  bool Valid() const { return storage_.Valid(); }
  int32_t Length() const { return storage_.Count(); }
  int32_t Base() const { return base_; }
  T& operator[](int32_t i) const { return storage_.Data()[i - base_]; }
  T* Data() const { return storage_.Data(); }
  void Release() { storage_.Release(); }

private:
  SharedStorage<T> storage_;
  int32_t base_ = 0;
};

// Row-major matrix; element (i, j) is array element i * stride + j. Copies share the array.
class DenseMatrix {
public:
  DenseMatrix() = default;
  // rows x cols zero elements, stride = cols.
  DenseMatrix(int32_t rows, int32_t cols);

  bool Valid() const { return storage_.Valid(); }
  int32_t Rows() const { return rows_; }
  int32_t Cols() const { return cols_; }
  int32_t Stride() const { return stride_; }
  float& operator()(int32_t i, int32_t j) const { return storage_.Data()[i * stride_ + j]; }
  float* Data() const { return storage_.Data(); }
  void Release();

private:
  int32_t rows_ = 0;
  int32_t cols_ = 0;
  int32_t stride_ = 0;
  SharedStorage<float> storage_;
};

// Factorises the M x N matrix in place (unit-lower L below the diagonal, U on and above it) and
// fills pivots (at least min(M, N) entries, 1-based row numbers). Returns 0, or the 1-based
// column at which an exactly zero pivot stopped it. A zero last diagonal is not detected.
int32_t LUFactor(const DenseMatrix& a, const DenseVector<int32_t>& pivots);

// x = b, then solves in place with the factorised matrix and its pivots. Pivot entries that are
// not row numbers of the system (the zeros left behind a stopped factorisation) are skipped.
void LUSolve(const DenseMatrix& lu, const DenseVector<int32_t>& pivots, const DenseVector<float>& b,
             const DenseVector<float>& x);

// Solves the n x n system held row by row with rowStride floats per row (stride >= n) for the n
// right-hand-side floats, in place; the matrix is left unchanged. Replaces the stored
// factorisation with this matrix's.
void SolveDense(uint32_t n, uint32_t rowStride, const float* matrix, float* rhs);

// SolveDense on the n x n matrix whose element (i, j) is matrix[index[i] * rowStride +
// index[j]]: rows and columns picked out of a larger matrix in the order index gives.
void SolveDenseGathered(uint32_t n, const uint32_t* index, uint32_t rowStride, const float* matrix, float* rhs);

// Solves the stored size's floats in place against the stored factorisation; with nothing
// stored they are set to 0.
void SolveDenseStored(float* rhs);

// Drops the stored factorisation: later stored solves give zeros. The stored size is kept, and
// so is the memory of a factorisation of up to 64 rows, for the next SolveDense.
void ReleaseStoredLU();
