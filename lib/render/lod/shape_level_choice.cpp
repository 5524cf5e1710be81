#include "render/lod/shape_level_choice.hpp"

#include <cstdlib>

#include "core/diagnostics/frame_time_budget.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"

namespace {
// The frame-time category that model levels load in.
constexpr int kLoadingCategory = 4;
}  // namespace

float LodBoxSize2(const LODShape* shape, float scale) {
  if (!shape) return 0.0f;
  const Vector3 e = shape->Max() - shape->Min();
  // The sum over six is half the mean edge: a 2 x 4 x 6 box at scale 1 gives 12 / 6 = 2, squared
  // 4.
  const float s = (e.x + e.y + e.z) * (1.0f / 6.0f) * scale;
  return s * s;
}

int GraphicalLevelCount(const LODShape* shape) {
  if (!shape) return 0;
  const int n = shape->NLevels();
  int i = 0;
  while (i < n && !IsSpecialResolution(shape->Resolution(i))) i++;
  return i;
}

int LodShapeProbe::LevelCount() const { return shape_ ? shape_->NLevels() : 0; }

int LodShapeProbe::DrawnLevelCount() const { return GraphicalLevelCount(shape_); }

int LodShapeProbe::Faces(int level) const {
  const ShapeRef* ref = shape_->LevelRef(level);
  return ref ? ref->GetFaceCount() : 0;
}

bool LodShapeProbe::CheckLevelLoaded(int level, bool wait) {
  ShapeRef* ref = shape_->LevelRef(level);
  if (!ref) return false;
  if (!ref->IsLoaded()) {
    // A level is loaded in the frame only while the frame's loading time lasts; the caller
    // draws what is ready meanwhile.
    if (!wait) return false;
    FrameTimeBudget& budget = GFrameTimeBudget();
    if (budget.TimeLeft(kLoadingCategory) <= 0.0f) return false;
    FrameTimeBudgetScope scope(kLoadingCategory, budget);
    ref->Request(true);
  }
  // Asked again after the request instead of assuming that it succeeded; a loaded level without a
  // shape counts as not ready.
  return ref->IsLoaded() && ref->GetShape() != nullptr;
}

bool LodShapeProbe::IsLevelReady(int level) const {
  const ShapeRef* ref = shape_->LevelRef(level);
  return ref && ref->IsLoaded() && ref->GetShape() != nullptr;
}

float LodShapeProbe::TextureReadiness(int level, float distance2) {
  Shape* s = shape_->GetLevelLocked(level);
  if (!s) return 0.0f;
  float factor = 1.0f;
  const int missing = s->PreloadTextures(distance2, nullptr, false, &factor);
  return missing == 0 ? 1.0f : factor;
}

int ReadyLevelNear(int level, ShapeLevelProbe& shape, bool allowCoarsest, int n, float d2, int preferred) {
  const float distance = (d2 + 1.0f) * 2.0f;
  // 1.
  if (level < 0 || level >= n || level == preferred) return level;
  int fallback = -1;
  float fallbackScore = -1.0f;
  // 2.
  if (shape.CheckLevelLoaded(level, true)) {
    const float readiness = shape.TextureReadiness(level, distance);
    if (readiness >= 1.0f) return level;
    fallback = level;
    fallbackScore = readiness;
  }
  // 3.
  if (n >= 2) {
    // The preferred level is accepted without a texture test and, like the wanted one, may be
    // loaded here.
    if (preferred >= 0 && preferred < n && shape.CheckLevelLoaded(preferred, true)) return preferred;
    const int faces = shape.Faces(level);
    const float invFaces = faces > 0 ? 1.0f / static_cast<float>(faces) : 0.0f;
    int best = -1;
    int bestDifference = 0x7fffffff;
    if (level > 0 && shape.IsLevelReady(level - 1)) {
      const float readiness = shape.TextureReadiness(level - 1, distance);
      if (readiness >= 1.0f) {
        best = level - 1;
        bestDifference = std::abs(shape.Faces(level - 1) - faces);
      } else if (readiness > fallbackScore) {
        fallback = level - 1;
        fallbackScore = readiness;
      }
    }
    // The first coarser level with complete textures ends the scan. If the finer neighbour already
    // qualified, only level + 1 is compared with it: with 1000 faces wanted, 1400 finer and 700
    // coarser, 300 beats 400 and the coarser one wins.
    for (int j = level + 1; j < n; j++) {
      const int difference = std::abs(shape.Faces(j) - faces);
      if (difference < bestDifference && shape.IsLevelReady(j)) {
        const float readiness = shape.TextureReadiness(j, distance);
        if (readiness >= 1.0f) {
          best = j;
          bestDifference = difference;
        } else {
          // A partly textured coarser level also pays for lost detail: 500 faces against 1000 at
          // readiness 0.5 score (0.5 x 0.8 + 0.2) x 0.5 = 0.3. The finer neighbour competes with
          // its plain readiness.
          const float score = (static_cast<float>(shape.Faces(j)) * invFaces * 0.8f + 0.2f) * readiness;
          if (score > fallbackScore) {
            fallback = j;
            fallbackScore = score;
          }
        }
      }
      if (best >= 0) {
        shape.EnsureData(best);
        return best;
      }
    }
    if (best >= 0) {
      shape.EnsureData(best);
      return best;
    }
  }
  // 4.
  if (fallback >= 0) {
    shape.EnsureData(fallback);
    return fallback;
  }
  // No level qualified, so the coarsest index goes out untested and may not be loaded.
  return allowCoarsest ? n - 1 : -1;
}

int NearestReadyLevel(int first, int level, ShapeLevelProbe& shape, int end) {
  if (level < first || level >= end) return level;
  if (shape.CheckLevelLoaded(level, true)) return level;
  if (end - first < 2) return -1;
  const int faces = shape.Faces(level);
  int candidate = -1;
  int difference = 0x7fffffff;
  if (level > first && shape.IsLevelReady(level - 1)) {
    candidate = level - 1;
    difference = std::abs(shape.Faces(level - 1) - faces);
  }
  for (int j = level + 1; j < end; j++) {
    const int d = std::abs(shape.Faces(j) - faces);
    if (d < difference && shape.IsLevelReady(j)) {
      candidate = j;
      difference = d;
    }
    // A ready finer neighbour is challenged by level + 1 alone; otherwise the scan runs on to the
    // first ready coarser level.
    if (candidate >= 0) break;
  }
  if (candidate >= 0) shape.EnsureData(candidate);
  return candidate;
}

int NearestReadyLevelInShadowRange(const LODShape& shape, int level, ShapeLevelProbe& probe) {
  const int first = shape.FirstShadowVolume();
  const int end = first + shape.ShadowVolumeCount();
  // With first 4 and a count of 2 the range is [4, 6): levels 4 and 5 may replace each other, and
  // level 3 comes back unchanged.
  if (first < 0 || level < first || level >= end) return level;
  return NearestReadyLevel(first, level, probe, end);
}

int NearestReadyLevelInShadowRange(LODShape* shape, int level) {
  if (!shape) return level;
  LodShapeProbe probe(shape);
  return NearestReadyLevelInShadowRange(*shape, level, probe);
}
