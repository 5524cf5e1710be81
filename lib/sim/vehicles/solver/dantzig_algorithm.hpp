#pragma once

// DantzigAlgorithm: a pivoting linear-complementarity solver for contact impulses with Coulomb
// friction on a circular cone. Per contact k three variables: a normal row (axis 0) and two
// friction rows (axes 1, 2). It finds impulses x and velocities w = A x + q with, per contact,
// x_n >= 0, w_n >= 0, x_n w_n = 0, the friction impulse inside the disc of radius mu x_n, and on
// its rim against the sliding while the contact slides.
//
// The variables are kept in seven contiguous index sets (bound[0..6]); a derived class builds
// A, q and the rows in InitProblem and applies the solution in ApplySolution. The clamped block
// is solved with the program's one stored factorisation (dense_lu.hpp), so solvers run one
// after the other, on the simulation thread only.

#include <cstdint>
#include <memory>
#include <vector>

class Vector3;
struct DantzigWorkspace;

// One variable of the problem.
struct LcpRow {
  int32_t type = 0;        // 1 normal, 2 friction
  int32_t axis = 0;        // 0 normal, 1 or 2 friction
  uint32_t index = 0;      // current position
  uint32_t origIndex = 0;  // position at creation
  uint32_t contact = 0;
  uint32_t skipUntil = 0;  // not chosen as driving row while skipUntil >= progress
  uint32_t stamp = 0;      // pivotStamp when it last changed set
  LcpRow* link1 = nullptr;  // normal: axis-1 row; friction: its normal row
  LcpRow* link2 = nullptr;  // normal: axis-2 row; friction: its partner
  int32_t sliding = 0;      // 0, or the axis of the friction row on the rim (same in all three rows)
  float slideDir[3] = {0.0f, 0.0f, 0.0f};
  float mu = 0.0f;
  int32_t locked = 0;  // set while driven from the pending list
};

class DantzigAlgorithm {
public:
  enum Set : uint32_t {
    kClamped = 0,
    kFree = 1,
    kSliding = 2,
    kDriving = 3,
    kUnvisited = 4,
    kIdleFriction = 5,
    kSlidingPartner = 6,
  };

  DantzigAlgorithm();
  DantzigAlgorithm(const DantzigAlgorithm&) = delete;
  DantzigAlgorithm& operator=(const DantzigAlgorithm&) = delete;
  virtual ~DantzigAlgorithm();

  // 0 when the problem cannot be set up, else 1 (the solution has been applied, unless it held
  // a non-finite value: then nothing is applied).
  int32_t Solve();
  // Frees the rows and vectors and releases the stored factorisation.
  void Reset();

  uint32_t N() const { return n; }
  uint32_t Bound(int set) const { return bound[set]; }
  uint32_t Progress() const { return progress; }
  const LcpRow* Row(uint32_t i) const { return rows[i]; }

protected:
  // Builds n, the rows (CreateContactRows), q, A, A0, x and w; false on allocation failure.
  virtual bool InitProblem(bool& allSeparating) = 0;
  virtual void ApplySolution(float* solution) = 0;
  // That contact's direction of that axis; rotating a friction pair updates it in place.
  virtual Vector3* GetDirection(uint32_t contact, int axis) = 0;

  // Helpers for InitProblem: three rows per contact with their links; vectors of n zeros.
  bool CreateContactRows(uint32_t contactCount);
  bool AllocateProblem();   // q and A
  bool FinishProblem();     // A0 = A, x, w, rows in order

  // Element (i, j) of A while the rows are in their first order (InitProblem).
  float& At(uint32_t i, uint32_t j) { return A[static_cast<size_t>(i) * n + j]; }

  uint32_t n = 0;
  uint32_t bodyCount = 0;
  uint32_t bound[7] = {0, 0, 0, 0, 0, 0, 0};
  uint32_t pivotStamp = 0;
  uint32_t progress = 0;
  int32_t firstFailure = 1;
  // The problem's arrays (null until set up): A and A0 n x n row by row, the vectors n long.
  // They live in the solver's workspace, which outlasts one solve so that the next one on this
  // thread reuses its memory. A and A0 keep the rows' first order; x, q, w and rows follow the
  // current one.
  float* A = nullptr;
  float* A0 = nullptr;
  float* q = nullptr;
  float* x = nullptr;
  float* w = nullptr;
  std::vector<LcpRow*> rows;
  LcpRow* rowStorage = nullptr;
  std::vector<LcpRow*> pending;
  int32_t luValid = 0;

private:

  // The direction vectors of a drive step and the driving column, set up with the problem.
  float* scratchDx = nullptr;
  float* scratchDw = nullptr;
  float* scratchC = nullptr;
  // The first position of the variable at each current position: moving a variable between
  // sets reorders this instead of the rows and columns of A.
  uint32_t* order_ = nullptr;
  std::unique_ptr<DantzigWorkspace> workspace_;
  uint32_t layoutN_ = 0;

  // Points the arrays into a workspace with room for a problem of n variables (taken over
  // from this thread's spare one, else made); false when that memory cannot be had.
  bool LayOut();

  enum Goal { kToVelocity, kToImpulse };

  uint32_t SetOf(uint32_t index) const;
  // Element (i, j) of A in the current order.
  float Element(uint32_t i, uint32_t j) const { return A[static_cast<size_t>(order_[i]) * n + order_[j]]; }
  float ClampedDot(uint32_t row, const float* v) const;
  float RowVelocity(uint32_t row) const { return ClampedDot(row, x) + q[row]; }

  bool InitialPivot();
  bool SelectDriving();
  bool DriveToZero(uint32_t d, Goal goal);
  void ComputeDirection(uint32_t j, bool sign, float* dx, float* dw);
  void MaxStep(const float* dx, const float* dw, float& best, uint32_t& bestRow);
  float ConeStep(const LcpRow* normal, const float* dx) const;
  void ChangeSet(LcpRow* row, uint32_t to);
  void MoveToSet(LcpRow* row, uint32_t to);
  void Block(LcpRow* r, LcpRow* b);
  void Unblock(LcpRow* b);
  void FinishToVelocity(LcpRow* r, bool coneFree);
  void FinishToImpulse(LcpRow* r);
  void RotateFrictionPair(LcpRow* f, float a, float b);
  void RestoreNormalColumn(LcpRow* normal);
  void StartSliding(LcpRow* f);
  void SetSliding(LcpRow* anyRowOfContact, int32_t axis);
  void Finalise();

  void SwapIndices(uint32_t i, uint32_t j);
  void MoveIndex(uint32_t from, uint32_t to);
  void AddColumn(uint32_t i, uint32_t j, float s);
};

// min of the two non-negative values; b when a < 0, a when b < 0.
float MinNonNegative(float a, float b);
// The roots of a t^2 + b t + c: t the smallest non-negative (MinNonNegative), t2 the other;
// -1 for none.
void SmallestRoot(float a, float b, float c, float& t, float& t2);
