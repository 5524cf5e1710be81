#pragma once

// ShadowCache: the scene's cache of shadow shapes kept across frames: for each object level
// drawn with a shadow, a copy of the level (laid on the terrain when asked) built for the
// object's render transform at that time. A record is built again when it was given up or the
// object moved: when the summed squares of the differences of the 12 transform entries pass
// 4e-4 (about 0.02 in one entry). The records form a list from the least to the most recently
// used; memory runs short, the oldest go first. Each object keeps its records in a slot per
// level (the slot holds a reference, the cache the other).
//
// Main thread only.

#include <cstdint>
#include <list>

#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "model/shape.hpp"

class LODShape;
class TerrainHeights;

// One object level's shadow shape and the transform it was built for.
class RememberSplit : public RefCount {
public:
  const void* owner = nullptr;  // the object, for identity only
  int level = -1;
  float transform[12] = {};
  Ref<Shape> shape;
  bool valid = false;
};

class ShadowCache {
public:
  // Flag of GetShadow and Build: lay the copy on the terrain under the transform.
  static constexpr int kFitToTerrain = 2;
  // Summed squared transform differences above this rebuild a record.
  static constexpr float kMoveLimit2 = 4e-4f;

  // The cache moves on to a new frame (the scene's lighting step at the start of the frame).
  void NewFrame() { frame_++; }
  // Every record is given up (the scene's shadow reset): each is built again on its next use.
  void Clear();
  int32_t Frame() const { return frame_; }
  int32_t Clears() const { return clears_; }

  // The shadow shape of `level` of the owner's model drawn with `renderTransform`: the owner's
  // record in `slot` when it holds one still valid for the transform (it becomes the most
  // recently used), else a record built now (put into the slot). Null without the level. The
  // shape's vertex buffer is made here too when the engine can make one (again after the
  // engine released it), so that drawing jobs on other threads only read the shape.
  Ref<Shape> GetShadow(Ref<RememberSplit>& slot, const void* owner, LODShape* shape, int level,
                       const Matrix4P& renderTransform, int flags, const TerrainHeights* terrain = nullptr);
  // Builds the record: the owner, the transform and the level, and a copy of the level (laid
  // on the terrain with kFitToTerrain when a terrain is given).
  void Build(RememberSplit& record, const void* owner, LODShape* shape, int level, const Matrix4P& renderTransform,
             int flags, const TerrainHeights* terrain);
  // Gives up the `count` least recently used records (the free-on-demand release).
  void ReleaseOldest(int count);
  int Size() const { return static_cast<int>(records_.size()); }
  // How many shapes were built (for the drawing's profile).
  int Builds() const { return builds_; }

private:
  void PrepareBuffer(RememberSplit& record, LODShape* shape, int level);

  std::list<Ref<RememberSplit>> records_;  // least recently used first
  int32_t frame_ = 0;
  int32_t clears_ = 0;
  int builds_ = 0;
};
