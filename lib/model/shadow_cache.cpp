/*
 * Keeps copies of model levels for shadows and reuses them while their object stays nearly still.
 * Callers hold a record in a slot, and the list holds a second reference that orders the records
 * by use. Giving up a record therefore takes two steps: its valid flag tells the slot, and its
 * removal tells the list.
 */
#include "model/shadow_cache.hpp"

#include "model/lod_shape.hpp"

namespace {

// Compares with the transform of the last build, not of the last frame, so slow drift adds up
// until it passes the limit. One entry off by 0.03 gives 9e-4 and a rebuild.
float MovedSquared(const RememberSplit& record, const Matrix4P& t) {
  float sum = 0.0f;
  for (int i = 0; i < 12; i++) {
    const float d = t.Element(i) - record.transform[i];
    sum += d * d;
  }
  return sum;
}

}  // namespace

void ShadowCache::Clear() {
  clears_++;
  for (Ref<RememberSplit>& record : records_) record->valid = false;
  records_.clear();
}

Ref<Shape> ShadowCache::GetShadow(Ref<RememberSplit>& slot, const void* owner, LODShape* shape, int level,
                                  const Matrix4P& renderTransform, int flags, const TerrainHeights* terrain) {
  if (!shape || level < 0 || level >= shape->NLevels()) return Ref<Shape>();
  if (slot.NotNull()) {
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      // Taken out here and appended at the end, a record stands in the list once at most. One
      // already given up is not found, which does no harm.
      if (it->GetRef() != slot.GetRef()) continue;
      records_.erase(it);
      break;
    }
    // A copy whose buffer the engine released after its vertices went is built again too.
    const bool emptied = slot->shape && !slot->shape->HasVertexBuffer() && !slot->shape->GetData();
    if (!slot->valid || emptied || slot->level != level || MovedSquared(*slot, renderTransform) > kMoveLimit2) {
      Build(*slot, owner, shape, level, renderTransform, flags, terrain);
    }
  } else {
    slot = new RememberSplit;
    Build(*slot, owner, shape, level, renderTransform, flags, terrain);
  }
  // A reused record can lack only its buffer, which is then made again without a new copy.
  if (slot->shape && !slot->shape->HasVertexBuffer()) PrepareBuffer(*slot, shape, level);
  records_.push_back(slot);
  return slot->shape;
}

void ShadowCache::Build(RememberSplit& record, const void* owner, LODShape* shape, int level,
                        const Matrix4P& renderTransform, int flags, const TerrainHeights* terrain) {
  record.owner = owner;
  record.level = level;
  for (int i = 0; i < 12; i++) record.transform[i] = renderTransform.Element(i);
  const ShapeUsed used = shape->LevelLocked(level);
  const Shape* source = used.GetShape();
  // The copy constructor takes over no vertex buffer, so GetShadow makes one afterwards.
  record.shape = source ? new Shape(*source) : nullptr;
  if (record.shape && (flags & kFitToTerrain) && terrain) {
    record.shape->SurfaceSplit(*terrain, renderTransform, 0.0f, 1.0f, nullptr, 0, 0);
  }
  record.valid = record.shape.NotNull();
  builds_++;
}

void ShadowCache::PrepareBuffer(RememberSplit& record, LODShape* shape, int level) {
  // The buffer of the kind the model's own level would get (chosen on it first); the copy
  // belongs to no model, so its vertices go once the buffer holds them.
  shape->ChooseVertexBufferKind(level, false);
  constexpr int kNoBuffer = 8;
  record.shape->CreateVertexBuffer(shape->LevelUsesVertexBuffer(level, false) ? shape->VertexBufferKind() : kNoBuffer,
                                   nullptr, level);
}

void ShadowCache::ReleaseOldest(int count) {
  // A count of zero or less releases nothing, and a count above the size stops at the empty list.
  while (count-- > 0 && !records_.empty()) {
    records_.front()->valid = false;
    records_.pop_front();
  }
}
