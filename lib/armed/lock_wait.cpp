// The lock wait's question of who holds the locks on the path ahead.

#include "armed/lock_wait.hpp"

#include <algorithm>
#include <cmath>

#include "ai/ai_locker.hpp"

namespace {

// The path's points a metre apart from parameter t on, at most `most` of them, each handed to
// `visit` with its index; stops when `visit` returns false.
template <class Visit>
void WalkPathAhead(const Path& path, float t, int most, Visit visit) {
  const int n = path.Size();
  if (n < 2) return;
  int i = 1;
  while (i < n - 1 && path[i].cost < t) i++;
  Vector3 at = path.PosAtCost(t);
  int count = 0;
  float toNext = 0.0f;  // the first point is at t itself
  while (count < most && i < n) {
    const Vector3 segment = path[i].pos - at;
    const float length = segment.SizeXZ();
    if (!(length > 1e-4f)) {
      at = path[i].pos;
      i++;
    } else if (length >= toNext) {
      at = at + segment * (toNext / length);
      if (!visit(count++, at)) return;
      toNext = 1.0f;
    } else {
      toNext -= length;
      at = path[i].pos;
      i++;
    }
  }
}

}  // namespace

bool LockAheadIsAShortStop(const Path& path, float t, const PathLocks& locks, float radius) {
  if (!locks.cache) return false;
  const LockCache& cache = *locks.cache;
  const int freeRunEnds = static_cast<int>(std::ceil(2.0f * std::max(radius, 0.0f) + 2.0f));
  bool inStretch = false, shortStop = false;
  int freeRun = 0;
  WalkPathAhead(path, t, kLockDetourSamples, [&](int k, const Vector3& p) {
    if (IsPointLockedAgainst(cache, locks.own, p, locks.onFoot)) {
      if (!inStretch && k >= kLockDetourReach) return false;
      inStretch = true;
      freeRun = 0;
      shortStop = IsPointAShortStopAgainst(cache, locks.own, p, locks.onFoot);
      return !shortStop;
    }
    return !(inStretch && ++freeRun >= freeRunEnds);
  });
  return shortStop;
}
