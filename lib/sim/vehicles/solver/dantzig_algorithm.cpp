/*
 * Solves for the contact impulses that stop bodies from approaching each other, with friction held
 * inside a cone around each normal impulse. Rows sit in consecutive sets marked off by bound, and
 * a row changes set whenever its impulse or velocity reaches a limit. Solve sets the problem up,
 * clamps the fastest approaching contact, then lets SelectDriving pick one row after another for
 * DriveToZero to push until it is settled. Finalise recomputes the impulses from the final sets
 * before they are applied. The vectors and row records are kept in set order, while A stays in
 * place and is read through order_.
 */
#include "sim/vehicles/solver/dantzig_algorithm.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "core/math/vector3.hpp"
#include "sim/vehicles/solver/dense_lu.hpp"

namespace {

// Velocities and impulses below this count as zero.
constexpr float kLcpTolerance = 1e-5f;

float LcpSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// A pair of zeros passes through unchanged instead of dividing by zero; (3, 4) becomes (0.6, 0.8).
void LcpNormalise2(float a, float b, float& outA, float& outB) {
  const float size = std::sqrt(a * a + b * b);
  if (size > 0.0f) {
    outA = a / size;
    outB = b / size;
  } else {
    outA = a;
    outB = b;
  }
}

}  // namespace

// A negative argument stands for "no limit", so the other one wins: (-1, 0.3) gives 0.3 and (0.2,
// 0.3) gives 0.2. If both are negative the result is negative too, which callers read as no limit
// at all.
float MinNonNegative(float a, float b) {
  if (a < 0.0f) return b;
  if (b < 0.0f) return a;
  return a < b ? a : b;
}

// Puts the smallest root that is not negative in t and the other in t2. For 1, -3, 2 that is t = 1
// and t2 = 2. Without real roots both are -1, and with a = 0 the single root goes to t whatever
// its sign.
void SmallestRoot(float a, float b, float c, float& t, float& t2) {
  if (a != 0.0f) {
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f) {
      t = t2 = -1.0f;
      return;
    }
    const float root = std::sqrt(d);
    const float r1 = (-b - root) / (2.0f * a);
    const float r2 = (-b + root) / (2.0f * a);
    t = MinNonNegative(r1, r2);
    t2 = t == r1 ? r2 : r1;
    return;
  }
  t = -c / b;
  t2 = -1.0f;
}

// The memory of one problem: the floats of A, A0 and the vectors, the rows with their order and
// the capacity of the row lists. A solver takes over its thread's spare workspace when it sets up a problem and
// hands it back when it is reset, so that solving contact group after contact group does not
// allocate again. Workspaces beyond kKeptFloats floats are not kept.
struct DantzigWorkspace {
  // Large enough for 96 rows, which is 32 contacts and takes 19009 of these 19105 floats. A
  // problem of 97 rows already needs 19401.
  static constexpr size_t kKeptFloats = 2 * 96 * 96 + 7 * 96 + 1;
  std::unique_ptr<float[]> floats;
  size_t floatCapacity = 0;
  std::unique_ptr<LcpRow[]> rows;
  std::unique_ptr<uint32_t[]> order;
  uint32_t rowCapacity = 0;
  std::vector<LcpRow*> rowList;
  std::vector<LcpRow*> pending;
};

namespace {

// One spare per thread, so solvers on different threads share nothing here and need no lock.
thread_local std::unique_ptr<DantzigWorkspace> tSpareWorkspace;

}  // namespace

DantzigAlgorithm::DantzigAlgorithm() = default;
DantzigAlgorithm::~DantzigAlgorithm() { Reset(); }

// Drops the pointers into the workspace before giving the workspace away, since another solver on
// this thread may take it over and write to it. It can be called at any time, also twice in a row.
void DantzigAlgorithm::Reset() {
  rows.clear();
  pending.clear();
  rowStorage = nullptr;
  A = A0 = q = x = w = nullptr;
  scratchDx = scratchDw = scratchC = nullptr;
  order_ = nullptr;
  layoutN_ = 0;
  if (workspace_) {
    // The emptied lists go back with their capacity, which the next problem then reuses.
    workspace_->rowList.swap(rows);
    workspace_->pending.swap(pending);
    // A workspace that is too large, or that finds the spare place taken, stays in workspace_ and
    // is freed by the reset below.
    if (!tSpareWorkspace && workspace_->floatCapacity <= DantzigWorkspace::kKeptFloats) {
      tSpareWorkspace = std::move(workspace_);
    }
    workspace_.reset();
  }
  for (uint32_t& b : bound) b = 0;
  ReleaseStoredLU();
}

// Carves the vectors out of one block for the current n. Each set-up step calls it, and for an
// unchanged n it returns at once. A new n moves the pointers, so whatever was filled in before is
// lost. Failed allocations are reported as false, not thrown.
bool DantzigAlgorithm::LayOut() {
  if (layoutN_ == n && A) return true;
  if (!workspace_) {
    workspace_ = std::move(tSpareWorkspace);
    if (!workspace_) workspace_.reset(new (std::nothrow) DantzigWorkspace);
    if (!workspace_) return false;
    rows.swap(workspace_->rowList);
    pending.swap(workspace_->pending);
  }
  DantzigWorkspace& ws = *workspace_;
  const size_t nn = static_cast<size_t>(n) * n;
  // Two matrices and six vectors (q, x, w and three scratch vectors), plus one float: 109 for n =
  // 6.
  const size_t floatCount = 2 * nn + 6 * static_cast<size_t>(n) + 1;
  if (ws.floatCapacity < floatCount) {
    ws.floats.reset(new (std::nothrow) float[floatCount]);
    ws.floatCapacity = ws.floats ? floatCount : 0;
    if (!ws.floats) return false;
  }
  const uint32_t rowCount = n > 0 ? n : 1;
  if (ws.rowCapacity < rowCount) {
    ws.rows.reset(new (std::nothrow) LcpRow[rowCount]);
    ws.order.reset(new (std::nothrow) uint32_t[rowCount]);
    // The capacity counts only when both arrays exist, so after a failure the next call allocates
    // both again.
    ws.rowCapacity = ws.rows && ws.order ? rowCount : 0;
    if (!ws.rows || !ws.order) return false;
  }
  float* f = ws.floats.get();
  A = f;
  A0 = A + nn;
  q = A0 + nn;
  x = q + n;
  w = x + n;
  scratchDx = w + n;
  scratchDw = scratchDx + n;
  scratchC = scratchDw + n;
  rowStorage = ws.rows.get();
  order_ = ws.order.get();
  layoutN_ = n;
  return true;
}

// Each contact gets three rows in a fixed pattern, the normal first: contact 2 owns rows 6, 7 and
// 8. From a normal, link1 and link2 are its friction rows; from a friction row, link1 is the
// normal and link2 the partner. RotateFrictionPair depends on normals sitting at multiples of 3.
bool DantzigAlgorithm::CreateContactRows(uint32_t contactCount) {
  n = 3 * contactCount;
  if (!LayOut()) return false;
  // The row memory is reused between problems, so marks such as sliding and skipUntil must be
  // wiped first.
  for (uint32_t i = 0; i < n; ++i) rowStorage[i] = LcpRow();
  for (uint32_t k = 0; k < contactCount; ++k) {
    LcpRow* normal = &rowStorage[3 * k];
    LcpRow* f1 = normal + 1;
    LcpRow* f2 = normal + 2;
    for (int a = 0; a < 3; ++a) {
      LcpRow& r = normal[a];
      r.type = a == 0 ? 1 : 2;
      r.axis = a;
      r.index = r.origIndex = 3 * k + static_cast<uint32_t>(a);
      r.contact = k;
    }
    normal->link1 = f1;
    normal->link2 = f2;
    f1->link1 = normal;
    f1->link2 = f2;
    f2->link1 = normal;
    f2->link2 = f1;
  }
  return true;
}

// Clears what an earlier problem left in the reused memory, so entries can be added up in A and q.
bool DantzigAlgorithm::AllocateProblem() {
  if (!LayOut()) return false;
  std::fill(q, q + n, 0.0f);
  std::fill(A, A + static_cast<size_t>(n) * n, 0.0f);
  return true;
}

// Must run once A is complete: A0 is the untouched copy from which RestoreNormalColumn later takes
// columns back.
bool DantzigAlgorithm::FinishProblem() {
  if (!LayOut()) return false;
  std::copy(A, A + static_cast<size_t>(n) * n, A0);
  std::fill(x, x + 5 * static_cast<size_t>(n), 0.0f);  // x, w and the three scratch vectors
  rows.clear();
  rows.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    rows.push_back(&rowStorage[i]);
    order_[i] = rowStorage[i].origIndex;
  }
  return true;
}

// Returns 0 only when the problem cannot be set up. A group that needs no impulses counts as
// solved and returns 1.
int32_t DantzigAlgorithm::Solve() {
  Reset();
  bool allSeparating = false;
  if (!InitProblem(allSeparating)) {
    Reset();
    return 0;
  }
  if (allSeparating) {
    Reset();
    return 1;
  }
  luValid = 0;
  // SelectDriving passes over rows whose skipUntil is not below progress, so starting at 1 lets a
  // row with 0 there be chosen at once.
  progress = 1;
  pivotStamp = 1;
  // No contact approaches faster than the tolerance, so no impulses are applied.
  if (!InitialPivot()) return 1;
  // Each drive either grows progress or gives a row up until it does; the cap only stops a
  // cycle that neither ends nor progresses from hanging the simulation step.
  const uint32_t driveLimit = 64 * n + 64;
  for (uint32_t drives = 0; drives < driveLimit && SelectDriving(); ++drives) {
  }
  Finalise();
  // Non-finite impulses (a singular clamped block) would reach positions and the network.
  bool finite = true;
  // One bad impulse discards the whole solution, as the impulses depend on each other and a part
  // of them would not balance.
  for (uint32_t i = 0; i < n; ++i) finite = finite && std::isfinite(x[i]);
  if (finite) ApplySolution(x);
  Reset();
  return 1;
}

// bound[s] is the end of set s, and equal neighbours mean an empty set. With bounds 2, 3, 3, 4, 9,
// 9 the index 3 lies in set 3, the driving one.
uint32_t DantzigAlgorithm::SetOf(uint32_t index) const {
  uint32_t s = 0;
  while (s < 6 && index >= bound[s]) ++s;
  return s;
}

// Both row and k are positions in set order. A is not reordered, so order_ turns each into its
// place in the matrix, while v is indexed directly.
float DantzigAlgorithm::ClampedDot(uint32_t row, const float* v) const {
  const float* a = A + static_cast<size_t>(order_[row]) * n;
  float sum = 0.0f;
  for (uint32_t k = 0; k < bound[0]; ++k) sum += a[order_[k]] * v[k];
  return sum;
}

// --- index bookkeeping

void DantzigAlgorithm::SwapIndices(uint32_t i, uint32_t j) {
  if (i == j) return;
  std::swap(order_[i], order_[j]);
  std::swap(q[i], q[j]);
  std::swap(x[i], x[j]);
  std::swap(w[i], w[j]);
  std::swap(rows[i], rows[j]);
  rows[i]->index = i;
  rows[j]->index = j;
}

// Moves one row and shifts those between by a single place, keeping their order. From 2 to 5, the
// rows at 3, 4 and 5 move to 2, 3 and 4. MoveToSet needs exactly this shift, as it moves the
// bounds in between by one.
void DantzigAlgorithm::MoveIndex(uint32_t from, uint32_t to) {
  if (from == to) return;
  if (from + 1 == to || to + 1 == from) {
    SwapIndices(from, to);
    return;
  }
  // One rotation of the range [lo, hi] by one place, on the order of A, the vectors and the
  // row records.
  const uint32_t lo = from < to ? from : to;
  const uint32_t hi = from < to ? to : from;
  const size_t count = hi - lo;
  auto rotateRange = [from, to, lo, hi, count](auto* v) {
    if (from < to) {
      const auto first = v[lo];
      std::memmove(v + lo, v + lo + 1, count * sizeof(first));
      v[hi] = first;
    } else {
      const auto last = v[hi];
      std::memmove(v + lo + 1, v + lo, count * sizeof(last));
      v[lo] = last;
    }
  };
  rotateRange(order_);
  rotateRange(q);
  rotateRange(x);
  rotateRange(w);
  rotateRange(rows.data());
  for (uint32_t i = lo; i <= hi; ++i) rows[i]->index = i;
}

// Changes A only. A0 keeps the old column, which is how the addition is undone later.
void DantzigAlgorithm::AddColumn(uint32_t i, uint32_t j, float s) {
  const uint32_t ci = order_[i];
  const uint32_t cj = order_[j];
  for (uint32_t r = 0; r < n; ++r) {
    float* row = A + static_cast<size_t>(r) * n;
    row[ci] += s * row[cj];
  }
}

void DantzigAlgorithm::MoveToSet(LcpRow* row, uint32_t to) {
  const uint32_t from = SetOf(row->index);
  if (from == to) return;
  // The stored factors belong to the clamped block in its present order, so a row entering or
  // leaving makes them useless.
  if (from == kClamped || to == kClamped) luValid = 0;
  if (to == from + 1) {
    // For a neighbouring set one swap is enough: the row goes to the edge of its set and the bound
    // moves past it. With bound[0] = 3, row 0 swaps with row 2 and bound[0] becomes 2, which puts
    // it in set 1.
    SwapIndices(row->index, bound[from] - 1);
    --bound[from];
  } else if (from == to + 1) {
    SwapIndices(row->index, bound[to]);
    ++bound[to];
  } else if (from < to) {
    MoveIndex(row->index, bound[to] - 1);
    for (uint32_t s = from; s < to; ++s) --bound[s];
  } else {
    MoveIndex(row->index, bound[to]);
    for (uint32_t s = to; s < from; ++s) ++bound[s];
  }
}

// Moves a row and, for a normal, the friction rows that depend on it. Rows can change position
// inside the call, so callers must read row->index afresh afterwards.
void DantzigAlgorithm::ChangeSet(LcpRow* row, uint32_t to) {
  const uint32_t from = SetOf(row->index);
  if (from == to) return;
  if (row->type == 2) {
    MoveToSet(row, to);
  } else if (from == kClamped) {
    // While the contact slides, its normal column also carries the friction. That share must go
    // before the normal leaves the clamped set.
    if (row->sliding != 0) {
      RestoreNormalColumn(row);
      SetSliding(row, 0);
    }
    for (LcpRow* f : {row->link1, row->link2}) {
      // A locked friction row is just being driven to zero impulse by SelectDriving and must stay
      // where it is.
      if (f->locked) continue;
      x[f->index] = 0.0f;
      // A separating contact has no use for friction, so its rows are set aside where
      // SelectDriving does not look. They return to the unvisited set when the normal leaves the
      // free set.
      if (to == kFree) {
        ChangeSet(f, kIdleFriction);
      } else if (to == kUnvisited) {
        ChangeSet(f, kUnvisited);
      }
    }
    MoveToSet(row, to);
  } else if (from == kFree) {
    for (LcpRow* f : {row->link1, row->link2})
      if (!f->locked) ChangeSet(f, kUnvisited);
    MoveToSet(row, to);
  } else {
    MoveToSet(row, to);
  }
  // Lets DriveToZero notice a row that changed set and blocks again before any real step was
  // taken.
  row->stamp = pivotStamp;
}

// All three rows of a contact carry the same value: 0 while not sliding, otherwise the axis, 1 or
// 2, of the friction row that slides.
void DantzigAlgorithm::SetSliding(LcpRow* anyRow, int32_t axis) {
  LcpRow* normal = anyRow->type == 2 ? anyRow->link1 : anyRow;
  normal->sliding = axis;
  normal->link1->sliding = axis;
  normal->link2->sliding = axis;
}

void DantzigAlgorithm::RestoreNormalColumn(LcpRow* normal) {
  const uint32_t i = normal->index;
  const uint32_t c = order_[i];
  for (uint32_t r = 0; r < n; ++r) A[static_cast<size_t>(r) * n + c] = A0[static_cast<size_t>(r) * n + c];
  luValid = 0;
}

// Turns the two friction directions of a contact by the unit pair (a, b) and rewrites every
// quantity expressed in them. With (0.6, 0.8), an impulse of (3, 4) becomes (5, 0). The stored
// factors are not updated, so a caller that turns a clamped row must clear luValid, as
// StartSliding does.
void DantzigAlgorithm::RotateFrictionPair(LcpRow* f, float a, float b) {
  LcpRow* p = f->link2;
  const uint32_t i = f->index;
  const uint32_t j = p->index;
  auto rotate = [a, b](float& u, float& v) {
    const float nu = a * u + b * v;
    const float nv = b * u - a * v;
    u = nu;
    v = nv;
  };
  const uint32_t oi = order_[i];
  const uint32_t oj = order_[j];
  // The columns and then the rows are turned, so the block where the two rows meet gets both turns
  // and A still fits the new directions.
  for (uint32_t r = 0; r < n; ++r) rotate(A[static_cast<size_t>(r) * n + oi], A[static_cast<size_t>(r) * n + oj]);
  float* rowI = A + static_cast<size_t>(oi) * n;
  float* rowJ = A + static_cast<size_t>(oj) * n;
  for (uint32_t c = 0; c < n; ++c) rotate(rowI[c], rowJ[c]);
  // A0 is only ever read in the columns of normal rows (RestoreNormalColumn): the two friction
  // rows turn there, and the rest of A0 is left as it is.
  float* rowF0 = A0 + static_cast<size_t>(f->origIndex) * n;
  float* rowP0 = A0 + static_cast<size_t>(p->origIndex) * n;
  for (uint32_t c = 0; c < n; c += 3) rotate(rowF0[c], rowP0[c]);
  rotate(q[i], q[j]);
  rotate(x[i], x[j]);
  rotate(w[i], w[j]);
  // The contact's direction vectors turn as well, otherwise the impulses would later act along the
  // old axes.
  Vector3* df = GetDirection(f->contact, f->axis);
  Vector3* dp = GetDirection(p->contact, p->axis);
  if (df && dp) {
    for (int c = 0; c < 3; ++c) {
      float u = (*df)[c];
      float v = (*dp)[c];
      rotate(u, v);
      (*df)[c] = u;
      (*dp)[c] = v;
    }
  }
  const int fc = f->axis - 1;
  const int pc = p->axis - 1;
  rotate(f->slideDir[fc], f->slideDir[pc]);
  for (int c = 0; c < 3; ++c) p->slideDir[c] = f->slideDir[c];
}

// The friction row f reached the rim of its cone: it slides, its partner carries nothing.
void DantzigAlgorithm::StartSliding(LcpRow* f) {
  LcpRow* normal = f->link1;
  LcpRow* partner = f->link2;
  float a = 0.0f;
  float b = 0.0f;
  LcpNormalise2(x[f->index], x[partner->index], a, b);
  // After the turn the whole friction impulse lies on f and the partner holds zero, so a single
  // row can stand for the sliding friction.
  RotateFrictionPair(f, a, b);
  SetSliding(f, f->axis);
  ChangeSet(f, kSliding);
  ChangeSet(partner, kSlidingPartner);
  // Sliding friction is mu times the normal impulse, so its effect is folded into the normal's
  // column. This must follow the turn, which changes the friction column being added.
  AddColumn(normal->index, f->index, normal->mu);
  luValid = 0;
}

// --- the outer iteration

bool DantzigAlgorithm::InitialPivot() {
  float best = 0.0f;
  int64_t found = -1;
  for (uint32_t i = 0; i < n; ++i) {
    if (rows[i]->type == 2) continue;
    if (q[i] < 0.0f && q[i] < best) {
      best = q[i];
      found = i;
    }
  }
  if (found < 0 || std::fabs(best) <= kLcpTolerance) return false;
  SwapIndices(static_cast<uint32_t>(found), 0);
  w[0] = 0.0f;
  x[0] = -q[0] / Element(0, 0);
  bound[0] = bound[1] = bound[2] = bound[3] = 1;
  bound[4] = bound[5] = bound[6] = n;
  return true;
}

// Picks the unvisited row that is furthest from settled and drives it. Normals come first, and
// friction gets its turn only once no normal approaches noticeably. False ends the solve.
bool DantzigAlgorithm::SelectDriving() {
  float bestNeg = 0.0f;
  float bestFric = 0.0f;
  LcpRow* negRow = nullptr;
  LcpRow* fricRow = nullptr;
  for (uint32_t i = bound[3]; i < bound[4]; ++i) {
    LcpRow* r = rows[i];
    if (r->skipUntil >= progress) continue;
    if (r->type != 2) {
      const float wi = RowVelocity(i);
      if (wi < 0.0f && wi < bestNeg) {
        bestNeg = wi;
        negRow = r;
      }
      continue;
    }
    // A friction row's velocity is only needed once its contact is in the clamped set.
    const LcpRow* p = r->link2;
    // Counts each friction pair once: if the partner is unvisited too and stands earlier, it has
    // already been weighed.
    if (!(p->index > i || p->index < bound[3])) continue;
    const LcpRow* normal = r->link1;
    // A contact without a positive normal impulse has a cone of zero width and can carry no
    // friction.
    if (!(normal->index < bound[0] && x[normal->index] > 0.0f)) continue;
    const float wi = RowVelocity(i);
    float s = wi * wi;
    if (p->index >= bound[3]) {
      const float wp = RowVelocity(p->index);
      s += wp * wp;
    }
    if (std::fabs(s) > std::fabs(bestFric)) {
      bestFric = s;
      fricRow = r;
    }
  }
  bestFric = std::sqrt(bestFric);
  if (std::fabs(0.1f * bestNeg) <= kLcpTolerance) {
    // These caps stop work on friction only; an approaching normal is still driven. With 3 bodies,
    // friction ends at 12 clamped rows.
    if (std::fabs(0.01f * bestFric) <= kLcpTolerance || progress > (3 * n) / 2 || bound[0] >= 6 * bodyCount - 6)
      return false;
  }
  LcpRow* d = nullptr;
  if (std::fabs(0.1f * bestNeg) > kLcpTolerance) {
    d = negRow;
    w[d->index] = bestNeg;
  } else {
    d = fricRow;
    LcpRow* p = d->link2;
    // The partner already has a role in its present direction, so the pair must not be turned any
    // more.
    if (p->index < bound[3]) {
      w[d->index] = RowVelocity(d->index);
    } else {
      bool done = false;
      // The remembered slide direction is tried first and kept if it catches at least 0.4 of the
      // sliding speed: 0.25 out of 0.5 will do. Otherwise the pair is turned along the present
      // velocity, which puts all of it on d.
      if (d->slideDir[0] != 0.0f || d->slideDir[1] != 0.0f) {
        if (d->axis == 1) {
          RotateFrictionPair(d, d->slideDir[0], d->slideDir[1]);
        } else {
          RotateFrictionPair(d, d->slideDir[1], d->slideDir[0]);
        }
        w[d->index] = RowVelocity(d->index);
        done = std::fabs(w[d->index]) / bestFric >= 0.4f;
      }
      if (!done) {
        const float wp = RowVelocity(p->index);
        const float wd = RowVelocity(d->index);
        float a = 0.0f;
        float b = 0.0f;
        LcpNormalise2(wd, wp, a, b);
        RotateFrictionPair(d, a, b);
        w[d->index] = RowVelocity(d->index);
      }
    }
  }
  x[d->index] = 0.0f;
  pending.clear();
  if (DriveToZero(d->index, kToVelocity)) {
    // Indexed on purpose: DriveToZero can append to pending and move its storage, which would
    // break an iterator.
    for (size_t k = 0; k < pending.size(); ++k) {
      LcpRow* r = pending[k];
      r->locked = 1;
      DriveToZero(r->index, kToImpulse);
      r->locked = 0;
    }
    return true;
  }
  if (firstFailure) {
    firstFailure = 0;
    return false;
  }
  return true;
}

// Changes one row's impulse step by step until its velocity, or for kToImpulse the impulse itself,
// is zero. Each step ends at the row's own goal or at the first other row to reach a limit. That
// row changes set and the direction is computed anew.
bool DantzigAlgorithm::DriveToZero(uint32_t d, Goal goal) {
  ++pivotStamp;
  LcpRow* r = rows[d];
  LcpRow* last = nullptr;
  ChangeSet(r, kDriving);
  for (;;) {
    // The driving set empties when the normal of a driven friction row changes set and takes the
    // row along.
    if (bound[3] == bound[2]) {
      if (x[r->index] != 0.0f) ++progress;
      return true;
    }
    const uint32_t j = bound[3] - 1;
    const bool sign = goal == kToVelocity ? w[j] < 0.0f : x[j] < 0.0f;
    float* dx = scratchDx;
    float* dw = scratchDw;
    for (uint32_t i = 0; i < n; ++i) dx[i] = dw[i] = 0.0f;
    ComputeDirection(j, sign, dx, dw);
    bool coneFree = true;
    float s = 0.0f;
    const bool slidingEmpty = bound[2] == bound[1];
    if (goal == kToImpulse) {
      // The impulse changes by 1 per unit step, so its own size is exactly the step that brings it
      // to zero.
      s = std::fabs(x[j]);
    } else {
      if (std::fabs(0.001f * dw[j]) <= kLcpTolerance) {
        if (x[j] == 0.0f) {
          // The velocity barely responds and no impulse has been spent. Shifting q makes the
          // equation hold with zero velocity, and the row rests until progress has grown.
          q[j] -= w[j];
          w[j] = 0.0f;
          ChangeSet(r, kUnvisited);
          r->skipUntil = progress;
          return true;
        }
        if (last && SetOf(last->index) == kClamped) {
          ++pivotStamp;
          if (last->type != 2) {
            ChangeSet(last, kFree);
          } else {
            LcpRow* normal = last->link1;
            ChangeSet(last, kSliding);
            ChangeSet(last->link2, kSlidingPartner);
            AddColumn(normal->index, last->index, last->mu);
            luValid = 0;
            SetSliding(last, last->axis);
          }
          q[r->index] -= w[r->index];
          w[r->index] = 0.0f;
          ChangeSet(r, kClamped);
          ++progress;
          return true;
        }
      }
      if (r->type == 2) {
        s = -w[j] / dw[j];
        if (s < 0.0f) {
          if (!firstFailure && slidingEmpty) return false;
          s = -1.0f;
        }
        const float t = ConeStep(r->link1, dx);
        s = MinNonNegative(s, t);
        // Records which limit was nearer, so that FinishToVelocity knows whether the row sticks or
        // starts to slide.
        coneFree = t != s;
      } else if (dw[j] <= 0.0f) {
        if (!firstFailure && slidingEmpty) return false;
        s = -1.0f;
      } else {
        s = -w[j] / dw[j];
      }
    }
    float blockStep = -1.0f;
    uint32_t blockRow = n + 1;
    MaxStep(dx, dw, blockStep, blockRow);
    // Nothing limits the step, so the row cannot be settled now. It is parked in pending, and
    // SelectDriving brings its impulse back to zero.
    if (blockStep < 0.0f && s < 0.0f) {
      r->skipUntil = progress + 1;
      pending.push_back(r);
      return true;
    }
    // With 0.5 to the goal and 0.3 to the nearest block the step is 0.3 and the block is handled.
    // On a tie the row's own goal wins.
    const float step = MinNonNegative(s, blockStep);
    const bool ownLimit = step == s;
    if (step != 0.0f) {
      ++pivotStamp;
      // Clamped and sliding rows change impulse, free and sliding rows change velocity. The
      // clamped velocities stay at zero because the direction was solved for that.
      for (uint32_t i = 0; i < bound[0]; ++i) x[i] += step * dx[i];
      for (uint32_t i = bound[1]; i < bound[2]; ++i) x[i] += step * dx[i];
      for (uint32_t i = bound[0]; i < bound[2]; ++i) w[i] += step * dw[i];
      x[j] += step * dx[j];
      w[j] += step * dw[j];
    }
    if (!ownLimit && blockRow < n) {
      LcpRow* b = rows[blockRow];
      last = b;
      // The row already changed set since the last real step. Switching it back would go round in
      // circles, so it is taken out of play instead.
      if (step == 0.0f && b->stamp == pivotStamp) {
        Unblock(b);
      } else {
        Block(r, b);
      }
      continue;
    }
    if (goal == kToImpulse) {
      x[r->index] = 0.0f;
      FinishToImpulse(r);
    } else {
      FinishToVelocity(r, coneFree);
    }
    return true;
  }
}

// Works out how all impulses and velocities change per unit of the driven impulse while the
// clamped velocities stay at zero. The sign makes the driven impulse rise by 1 or fall by 1.
void DantzigAlgorithm::ComputeDirection(uint32_t j, bool sign, float* dx, float* dw) {
  const uint32_t b0 = bound[0];
  float* c = scratchC;
  for (uint32_t i = 0; i < bound[3]; ++i) {
    dx[i] = sign ? -Element(i, j) : Element(i, j);
    c[i] = -dx[i];
  }
  if (b0 == 1) {
    dx[0] /= Element(0, 0);
  } else if (b0 == 2) {
    const float a00 = Element(0, 0), a01 = Element(0, 1), a10 = Element(1, 0), a11 = Element(1, 1);
    const float r0 = dx[0], r1 = dx[1];
    const float x1 = (a10 * r0 - a00 * r1) / (a10 * a01 - a00 * a11);
    // Divides by the larger of the two entries of the first column, which keeps the rounding error
    // small.
    const bool lower = std::fabs(a10) > std::fabs(a00);
    const float x0 = lower ? (r1 - a11 * x1) / a10 : (r0 - a01 * x1) / a00;
    dx[0] = x0;
    dx[1] = x1;
  } else if (b0 >= 3) {
    // Factors are reused while the clamped set is unchanged. Code that alters this block of A must
    // clear luValid, or a stale solution comes out.
    if (luValid) {
      SolveDenseStored(dx);
    } else {
      SolveDenseGathered(b0, order_, n, A, dx);
      luValid = 1;
    }
  }
  for (uint32_t i = bound[0]; i < bound[2]; ++i) dw[i] = ClampedDot(i, dx) + c[i];
  dw[j] = ClampedDot(j, dx) + c[j];
  dx[j] = sign ? 1.0f : -1.0f;
  // A sliding friction row lies outside the solved block and follows its normal, changing by mu
  // times as much. Its effect on the velocities is already part of the normal's column.
  for (uint32_t i = 0; i < b0; ++i) {
    const LcpRow* r = rows[i];
    if (r->type == 2 || r->sliding == 0) continue;
    const LcpRow* f = r->sliding == 1 ? r->link1 : r->link2;
    dx[f->index] = dx[i] * r->mu;
  }
}

// Finds the shortest step at which some row reaches its limit, or -1 if none does. On a tie the
// first row found is kept.
void DantzigAlgorithm::MaxStep(const float* dx, const float* dw, float& best, uint32_t& bestRow) {
  best = -1.0f;
  bestRow = n + 1;
  auto offer = [&](float rho, uint32_t i) {
    if (MinNonNegative(rho, best) != best) {
      best = rho;
      bestRow = i;
    }
  };
  // A clamped normal is limited by its impulse falling to zero, so 2 changing by -4 allows a step
  // of 0.5. A clamped friction row is limited by the rim of its cone.
  for (uint32_t i = 0; i < bound[0]; ++i) {
    const LcpRow* r = rows[i];
    if (r->type == 2) {
      offer(ConeStep(r->link1, dx), i);
    } else if (dx[i] < 0.0f) {
      offer(x[i] == 0.0f ? 0.0f : std::fmax(0.0f, -x[i] / dx[i]), i);
    }
  }
  for (uint32_t i = bound[0]; i < bound[1]; ++i) {
    if (dw[i] < 0.0f && std::fabs(0.01f * dw[i]) > kLcpTolerance)
      offer(w[i] == 0.0f ? 0.0f : std::fmax(0.0f, -w[i] / dw[i]), i);
  }
  // A sliding row stops sliding when its negative velocity has risen to zero.
  for (uint32_t i = bound[1]; i < bound[2]; ++i) {
    if (std::fabs(0.01f * dw[i]) > kLcpTolerance && dw[i] > 0.0f) offer(std::fmax(0.0f, -w[i] / dw[i]), i);
  }
}

// Solves for the step at which the friction impulse is as long as mu times the normal impulse.
// With mu 0.5, a steady normal impulse of 10 and friction 3 growing by 1, the roots are 2 and -8.
// The step is 2, where friction reaches 5.
float DantzigAlgorithm::ConeStep(const LcpRow* normal, const float* dx) const {
  const float xn = x[normal->index];
  const float dn = dx[normal->index];
  const float mu2 = normal->mu * normal->mu;
  float sdf = 0.0f, sxd = 0.0f, sxf = 0.0f;
  float xf[2] = {0.0f, 0.0f};
  float df[2] = {0.0f, 0.0f};
  int count = 0;
  for (const LcpRow* f : {normal->link1, normal->link2}) {
    if (f->locked) continue;
    xf[count] = x[f->index];
    df[count] = dx[f->index];
    sdf += df[count] * df[count];
    sxd += xf[count] * df[count];
    sxf += xf[count] * xf[count];
    ++count;
  }
  const float c2 = sdf - mu2 * dn * dn;
  const float c1 = 2.0f * sxd - 2.0f * mu2 * xn * dn;
  const float c0 = sxf - mu2 * xn * xn;
  float t = 0.0f, t2 = 0.0f;
  SmallestRoot(c2, c1, c0, t, t2);
  // A root this close to zero may only mean that the impulse starts on the rim. A point a quarter
  // of the way to the second root is tested: if it lies inside the cone the motion leads inwards,
  // and the second root is the real limit.
  if (t >= 0.0f && t <= 0.1f) {
    const float h = t + 0.25f * ((t2 < 0.0f ? 1.0f : t2) - t);
    float tangential = 0.0f;
    for (int k = 0; k < count; ++k) tangential += (xf[k] + h * df[k]) * (xf[k] + h * df[k]);
    const float along = xn + h * dn;
    if (mu2 >= tangential / (along * along)) t = t2;
  } else if (c0 > 0.0f) {
    t = 0.0f;
  }
  return t;
}

// Switches the row that stopped the step: a normal between clamped and free, a friction row
// between sticking and sliding.
void DantzigAlgorithm::Block(LcpRow* r, LcpRow* b) {
  const uint32_t set = SetOf(b->index);
  if (b->type != 2) {
    w[b->index] = 0.0f;
    x[b->index] = 0.0f;
    if (set == kClamped) {
      ChangeSet(b, kFree);
    } else if (set == kFree) {
      ChangeSet(b, kClamped);
    }
    return;
  }
  LcpRow* normal = b->link1;
  LcpRow* partner = b->link2;
  if (set == kClamped) {
    StartSliding(b);
    w[b->index] = 0.0f;
    x[partner->index] = 0.0f;
  } else if (set == kSliding) {
    RestoreNormalColumn(normal);
    SetSliding(b, 0);
    ChangeSet(b, kClamped);
    w[b->index] = 0.0f;
    // Friction that stops sliding still sits on the rim, so it starts sticking with the full mu
    // times the normal impulse. The partner has to be driven again.
    x[b->index] = x[normal->index] * normal->mu;
    x[partner->index] = 0.0f;
    ChangeSet(partner, kUnvisited);
  }
}

void DantzigAlgorithm::Unblock(LcpRow* b) {
  if (b->type != 2) {
    w[b->index] = 0.0f;
    x[b->index] = 0.0f;
    ChangeSet(b, kUnvisited);
    return;
  }
  LcpRow* normal = b->link1;
  LcpRow* partner = b->link2;
  const uint32_t set = SetOf(b->index);
  if (set == kClamped || set == kFree) {
    ChangeSet(partner, kUnvisited);
    ChangeSet(b, kUnvisited);
  } else {
    RestoreNormalColumn(normal);
    SetSliding(b, 0);
    x[b->index] = x[normal->index] * b->mu;
    x[partner->index] = 0.0f;
    ChangeSet(partner, kUnvisited);
    ChangeSet(b, kUnvisited);
  }
  // The friction row left its set with an impulse still on it, so SelectDriving must bring that
  // back to zero.
  pending.push_back(b);
}

void DantzigAlgorithm::FinishToVelocity(LcpRow* r, bool coneFree) {
  if (x[r->index] != 0.0f) ++progress;
  if (r->type == 2) {
    LcpRow* normal = r->link1;
    const uint32_t normalSet = SetOf(normal->index);
    // The contact stopped pressing while its friction was driven, so that friction may carry
    // nothing.
    if (normalSet != kClamped) {
      x[r->index] = 0.0f;
      ChangeSet(r, normalSet == kFree ? kIdleFriction : kUnvisited);
      return;
    }
    if (!coneFree) {
      LcpRow* partner = r->link2;
      StartSliding(r);
      x[partner->index] = 0.0f;
      w[partner->index] = RowVelocity(partner->index);
      return;
    }
  }
  w[r->index] = 0.0f;
  ChangeSet(r, kClamped);
}

// The friction of a separating contact is set aside; any other row becomes a candidate for
// SelectDriving again.
void DantzigAlgorithm::FinishToImpulse(LcpRow* r) {
  if (r->type != 2) {
    ChangeSet(r, kUnvisited);
    return;
  }
  ChangeSet(r, SetOf(r->link1->index) == kFree ? kIdleFriction : kUnvisited);
}

// Solves the clamped block once more straight from q, which removes the rounding gathered over
// many small steps.
void DantzigAlgorithm::Finalise() {
  const uint32_t b0 = bound[0];
  if (b0 == 0) return;
  for (uint32_t k = 0; k < b0; ++k) x[k] = -q[k];
  if (luValid) {
    SolveDenseStored(x);
  } else {
    SolveDenseGathered(b0, order_, n, A, x);
  }
  // Sliding friction is derived from the fresh normal impulses, so this must follow the solve.
  // Only its sign is kept: a normal of 10 with mu 0.5 turns -4.9 into -5.
  for (uint32_t s = bound[1]; s < bound[2]; ++s) {
    const LcpRow* r = rows[s];
    x[s] = x[r->link1->index] * r->mu * LcpSign(x[s]);
  }
}
