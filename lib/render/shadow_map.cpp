/*
 * Traces terrain shadow depth toward the sun for a rectangle of grid cells and answers
 * interpolated lookups into the result. Update drives it: when the wanted cells are not yet
 * covered, Cover rebuilds the array, reusing old values, and otherwise cells already present are
 * resampled in turn, by Run on a worker or by Update itself one row at a time. Both routes go
 * through Sample, which casts one ray with SunRayShadowDepth, and share a cursor that survives a
 * change of rectangle. Index depends on the current rectangle and width, so those and the array
 * must change together while the job is idle.
 */
#include "render/shadow_map.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/lod/sort_compare.hpp"
#include "terrain/landscape.hpp"

namespace {

// Nearest integer, halves to even (the default rounding mode).
int Round(float x) { return static_cast<int>(std::lrint(x)); }

// The empty checks matter because an empty rectangle still has corners: merging the default 0..-1
// with 10..20 by plain min and max would stretch the result down to 0.
ShadowMapRect Union(const ShadowMapRect& a, const ShadowMapRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return ShadowMapRect{std::min(a.minX, b.minX), std::min(a.minZ, b.minZ), std::max(a.maxX, b.maxX),
                       std::max(a.maxZ, b.maxZ)};
}

// Disjoint inputs give a maximum below the minimum, which counts as empty and has area 0.
ShadowMapRect Overlap(const ShadowMapRect& a, const ShadowMapRect& b) {
  return ShadowMapRect{std::max(a.minX, b.minX), std::max(a.minZ, b.minZ), std::min(a.maxX, b.maxX),
                       std::min(a.maxZ, b.maxZ)};
}

// The first and the last multiple of m in [lo, hi]; lo > hi when there is none.
void MultiplesIn(int lo, int hi, int m, int& first, int& last) {
  // For lo = 5, hi = 14, m = 4 this gives 8 and 12; for 5..6 it gives 8 and 4, the crossed pair
  // that means no multiple.
  first = lo + PositiveModulo(-lo, m);
  last = hi - PositiveModulo(hi, m);
}

}  // namespace

bool ShadowMapRect::Contains(const ShadowMapRect& r) const {
  if (IsEmpty() || r.IsEmpty()) return false;
  return r.minX >= minX && r.maxX <= maxX && r.minZ >= minZ && r.maxZ <= maxZ;
}

float SunRayShadowDepth(const Landscape& landscape, const Vector3& point, const Vector3& direction,
                        float distance) {
  // The negated test also turns away a NaN distance.
  if (!(distance > 0.0f)) return 0.0f;
  const float step = std::max(landscape.GetTerrainVertexSpacing(), 0.5f);
  // A camera far above a coarse grid must not make this unbounded: at most 1024 probes.
  const int steps = std::min(static_cast<int>(std::ceil(distance / step)), 1024);
  float deepest = -3.4028235e38f;
  for (int i = 1; i <= steps; i++) {
    // The last probe is pulled back to the exact distance: with a step of 2 and a distance of 5
    // the probes lie at 2, 4 and 5. The start point itself is not probed. Where the cap of 1024
    // applies, the ray ends at 1024 steps, short of the distance.
    const float t = std::min(static_cast<float>(i) * step, distance);
    const Vector3 p = point + direction * t;
    deepest = std::max(deepest, landscape.SurfaceY(p.x, p.z) - p.y);
  }
  return deepest;
}

float LandscapeRayDistance(const Landscape& landscape, const Vector3& from, const Vector3& direction, float reach) {
  if (from.y <= landscape.SurfaceY(from.x, from.z)) return 0.0f;
  if (!(reach > 0.0f)) return std::max(reach, 0.0f);
  // The ground ray walks the terrain cells; a miss answers past the reach.
  return std::min(landscape.IntersectWithGround(nullptr, from, direction, 0.0f, reach), reach);
}

LandscapeShadowMap::LandscapeShadowMap(JobManager& jobs) : jobs_(jobs) {}

// The job works on this object's members, so it has to be out of the pool before they are
// destroyed.
LandscapeShadowMap::~LandscapeShadowMap() { Withdraw(); }

void LandscapeShadowMap::Withdraw() { jobs_.Cancel(this); }

void LandscapeShadowMap::Reset() {
  // Must come first, since a running step would still write into the array released below. The
  // sun, landscape, drawing distance and sample total are kept; the next covering overwrites the
  // first three.
  Withdraw();
  values_.reset();
  width_ = height_ = 0;
  rect_ = ShadowMapRect{0, 0, -1, -1};
  currentX_ = currentZ_ = -1;
  countdown_ = kRowCountdown;
  rowsToRefine_ = 0;
}

float LandscapeShadowMap::Sample(int x, int z) const {
  if (!landscape_) return 0.0f;
  const float l = landscape_->GetLandGrid();
  const float g = 1.5f * landscape_->GetTerrainVertexSpacing();
  const float wx = static_cast<float>(x) * l;
  const float wz = static_cast<float>(z) * l;
  // The corner through the virtual form (a landscape standing in for another sees each
  // sample); the ray's probes take the inline grid read.
  const float h = landscape_->SurfaceY(wx, wz, nullptr, nullptr);
  // Started a little toward the sun and above the corner, so the corner's own slope does not
  // shadow it.
  const Vector3 point(wx - sun_.x * g, h + 0.5f - sun_.y * g, wz - sun_.z * g);
  // The stored sun points the way the light travels, so the ray follows its negative. With a
  // vertex spacing of 2 and the sun straight down, g is 3 and the ray starts 3.5 above the corner.
  return SunRayShadowDepth(*landscape_, point, -sun_, drawDistance_);
}

float LandscapeShadowMap::Value(int x, int z) const {
  if (IsEmpty()) return 0.0f;
  x = std::clamp(x, rect_.minX, rect_.maxX);
  z = std::clamp(z, rect_.minZ, rect_.maxZ);
  return values_[Index(x, z)].load(std::memory_order_relaxed);
}

float LandscapeShadowMap::ValueAt(float x, float z) const {
  if (IsEmpty()) return 0.0f;
  // Beyond the rectangle the edge answers; clamped first so that far (or not finite) points
  // never overflow the cell index.
  const float loX = static_cast<float>(rect_.minX), hiX = static_cast<float>(rect_.maxX);
  const float loZ = static_cast<float>(rect_.minZ), hiZ = static_cast<float>(rect_.maxZ);
  // Written as a negated comparison so that NaN, which fails every comparison, lands on the low
  // edge.
  if (!(x >= loX)) x = loX;
  if (!(x <= hiX)) x = hiX;
  if (!(z >= loZ)) z = loZ;
  if (!(z <= hiZ)) z = hiZ;
  const float fx0 = std::floor(x);
  const float fz0 = std::floor(z);
  const float fx = x - fx0;
  const float fz = z - fz0;
  const int x0 = static_cast<int>(fx0);
  const int z0 = static_cast<int>(fz0);
  // On the high edge x0 + 1 lies outside the rectangle; Value clamps it back, and its weight is 0
  // there anyway.
  const float v00 = Value(x0, z0), v10 = Value(x0 + 1, z0);
  const float v01 = Value(x0, z0 + 1), v11 = Value(x0 + 1, z0 + 1);
  return (v00 * (1.0f - fx) + v10 * fx) * (1.0f - fz) + (v01 * (1.0f - fx) + v11 * fx) * fz;
}

void LandscapeShadowMap::Submit() {
  // The pool's due time orders its work; this job yields to what is due sooner.
  jobs_.Submit(this, kJobPriority);
}

void LandscapeShadowMap::Update(const ShadowMapRect& r, bool force, const Frame& frame) {
  // A first covering has no old values to lean on, so it gets the larger sampling budget in Cover.
  if (IsEmpty()) force = true;
  const int state = GetState();
  // Leaving before any field changes keeps the sun, landscape and rectangle stable for the running
  // step. The countdown does not advance on such calls either.
  if (state == StateQueued || state == StateRunning) return;
  countdown_--;
  Vector3 sun = frame.sunDirection;
  if (sun.y > -0.1f) {
    // A sun at or below the horizon still casts from just above it.
    sun.y = -0.1f;
    // Only y was replaced, so the length has to be restored: (0.8, 0.6, 0) becomes (0.8, -0.1, 0)
    // and then about (0.99, -0.12, 0).
    sun.Normalize();
  }
  if (!rect_.Contains(r)) {
    if (!frame.landscape) return;
    sun_ = sun;
    landscape_ = frame.landscape;
    drawDistance_ = frame.drawDistance;
    const float s = 1.0f / frame.landscape->GetLandGrid();
    const int v = std::max(frame.segmentCells, 1);
    const float f = frame.fogEnd;
    // Masking with -v works only for a power of two. It widens the square around the camera to
    // whole segments: with v = 8 a minimum of 13 becomes 8 and a maximum of 21 becomes 24, so
    // small camera moves tend to stay inside.
    const ShadowMapRect camera{Round((frame.camera.x - f) * s - 0.5f) & -v, Round((frame.camera.z - f) * s - 0.5f) & -v,
                               (Round((frame.camera.x + f) * s + 0.5f) + v - 1) & -v,
                               (Round((frame.camera.z + f) * s + 0.5f) + v - 1) & -v};
    Cover(Union(r, camera), force);
    if (HasThreads() && !IsEmpty()) {
      // Asks Run for larger steps until about one pass over the new rows has replaced the coarse
      // values.
      rowsToRefine_ = height_;
      Submit();
    }
    return;
  }
  if (!HasThreads()) {
    if (countdown_ > 0) return;
    countdown_ = kRowCountdown;
    if (IsEmpty()) return;
    sun_ = sun;
    landscape_ = frame.landscape;
    drawDistance_ = frame.drawDistance;
    // The cursor may still point into an earlier rectangle, or just past the last row, so it wraps
    // to the first.
    if (currentZ_ < rect_.minZ || currentZ_ > rect_.maxZ) currentZ_ = rect_.minZ;
    for (int x = rect_.minX; x <= rect_.maxX; x++) Store(x, currentZ_, Sample(x, currentZ_));
    samples_ += width_;
    currentZ_++;
    return;
  }
  if (IsEmpty()) return;
  sun_ = sun;
  landscape_ = frame.landscape;
  drawDistance_ = frame.drawDistance;
  Submit();
}

void LandscapeShadowMap::Cover(const ShadowMapRect& rect, bool force) {
  const ShadowMapRect old = rect_;
  const int oldWidth = width_;
  // The old array, rectangle and width are set aside together, because Index describes the new
  // layout as soon as the members change.
  std::unique_ptr<std::atomic<float>[]> oldValues = std::move(values_);
  rect_ = rect;
  width_ = rect.Width();
  height_ = rect.Height();
  if (IsEmpty()) {
    rect_ = ShadowMapRect{0, 0, -1, -1};
    width_ = height_ = 0;
    return;
  }
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  values_ = std::make_unique<std::atomic<float>[]>(count);
  const ShadowMapRect kept = Overlap(old, rect);
  const int64_t fresh = rect.Area() - kept.Area();
  const float limit = HasThreads() && !force ? 200.0f : 100000.0f;
  // The sampling step grows with the uncovered area: 20000 fresh cells at a limit of 200 give
  // sqrt(100) + 0.5 = 10.5, rounded to 10, so every tenth cell each way is sampled, about 200 in
  // all. At a limit of 100000 the same area gives 1, every cell. With nothing fresh it is 0, which
  // is why m <= 1 is tested before any modulo by m.
  const int m = Round(std::sqrt(static_cast<float>(fresh) / limit) + 0.5f);
  // Which cells hold a value before the gaps are filled.
  std::vector<uint8_t> known(count, 0);
  for (int z = rect.minZ; z <= rect.maxZ; z++) {
    for (int x = rect.minX; x <= rect.maxX; x++) {
      float value;
      if (old.Contains(x, z)) {
        // Copied values may stem from an earlier sun direction; later refinement replaces them.
        value = oldValues[(z - old.minZ) * oldWidth + (x - old.minX)].load(std::memory_order_relaxed);
      } else if (m <= 1 || (PositiveModulo(x, m) == 0 && PositiveModulo(z, m) == 0)) {
        value = Sample(x, z);
        samples_++;
      } else {
        continue;
      }
      Store(x, z, value);
      known[Index(x, z)] = 1;
    }
  }
  if (m <= 1) return;
  int firstX, lastX, firstZ, lastZ;
  MultiplesIn(rect.minX, rect.maxX, m, firstX, lastX);
  MultiplesIn(rect.minZ, rect.maxZ, m, firstZ, lastZ);
  for (int z = rect.minZ; z <= rect.maxZ; z++) {
    for (int x = rect.minX; x <= rect.maxX; x++) {
      // Interpolated cells are not marked as known, so a filled value never serves as a corner for
      // another.
      if (known[Index(x, z)]) continue;
      const int x0 = x - PositiveModulo(x, m), z0 = z - PositiveModulo(z, m);
      const int ax = std::clamp(x0, firstX, lastX), bx = std::clamp(x0 + m, firstX, lastX);
      const int az = std::clamp(z0, firstZ, lastZ), bz = std::clamp(z0 + m, firstZ, lastZ);
      if (firstX > lastX || firstZ > lastZ || !known[Index(ax, az)] || !known[Index(bx, az)] ||
          !known[Index(ax, bz)] || !known[Index(bx, bz)]) {
        // A rectangle narrower than the step has no sampled corners on that side.
        Store(x, z, Sample(x, z));
        samples_++;
        continue;
      }
      // For x = -3 and m = 4 the lower corner is -4 and the weight 0.25. Past the last sampled
      // column both corners are the same cell, and the value stays flat.
      const float fx = static_cast<float>(PositiveModulo(x, m)) / static_cast<float>(m);
      const float fz = static_cast<float>(PositiveModulo(z, m)) / static_cast<float>(m);
      const auto at = [&](int cx, int cz) { return values_[Index(cx, cz)].load(std::memory_order_relaxed); };
      Store(x, z,
            at(ax, az) * (1.0f - fx) * (1.0f - fz) + at(bx, az) * fx * (1.0f - fz) + at(ax, bz) * (1.0f - fx) * fz +
                at(bx, bz) * fx * fz);
    }
  }
}

bool LandscapeShadowMap::Run() {
  if (IsEmpty()) return true;
  // While coarse rows remain a step takes up to five rows, otherwise one, capped either way: a
  // width of 30 gives 150 cells, a width of 100 gives 200.
  int n = rowsToRefine_ > 0 ? width_ * std::min(rowsToRefine_, 5) : width_;
  n = std::min(n, kSamplesPerStep);
  for (int i = 0; i < n; i++) {
    // Catches both the end of a row and a cursor left outside by a new rectangle; the row check
    // below then wraps z.
    if (currentX_ < rect_.minX || currentX_ > rect_.maxX) {
      currentX_ = rect_.minX;
      currentZ_++;
      if (rowsToRefine_ > 0) rowsToRefine_--;
    }
    if (currentZ_ < rect_.minZ || currentZ_ > rect_.maxZ) currentZ_ = rect_.minZ;
    Store(currentX_, currentZ_, Sample(currentX_, currentZ_));
    samples_++;
    // Checked before the cursor advances, so a resumed job samples this cell again and skips none.
    if (IsRequested()) return false;
    currentX_++;
  }
  return true;
}
