#include "world/frame/frame_landscape.hpp"

#include <algorithm>

#include "entity/object.hpp"
#include "render/scene.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"

namespace {

// One object of a cell as the frame sees it: its render transform and its object-space box.
FrameCellObject CellObjectOf(Object* object, float& size) {
  FrameCellObject o;
  o.object = object;
  o.transform = object->GetRenderTransform();
  Vector3 box[2];
  size = object->GetShape() ? object->GetBoundingInfo(object->RenderVisualState(), box) : 0.0f;
  o.boxMin = object->GetShape() ? box[0] : Vector3(0.0f, 0.0f, 0.0f);
  o.boxMax = object->GetShape() ? box[1] : Vector3(0.0f, 0.0f, 0.0f);
  o.drawable = object->GetShape() ? 1 : 0;
  return o;
}

}  // namespace

bool LandscapeFrameAdaptor::HasOwnGrid() const {
  // A landscape sized to a single land cell has no grid to speak of: the flat default grid
  // stands in.
  return landscape_ && landscape_->GetObjectGridSize() > 1 && landscape_->GetObjectGrid() > 0.0f;
}

int LandscapeFrameAdaptor::GridSize() const { return HasOwnGrid() ? landscape_->GetObjectGridSize() : kGridSize; }

float LandscapeFrameAdaptor::CellSize() const { return HasOwnGrid() ? landscape_->GetObjectGrid() : kCellSize; }

int32_t LandscapeFrameAdaptor::GridMask() const {
  // The least mask of all ones that holds every cell coordinate.
  int32_t mask = 0;
  while (mask < GridSize() - 1) mask = mask << 1 | 1;
  return mask;
}

float LandscapeFrameAdaptor::SurfaceY(float x, float z) const { return landscape_ ? landscape_->SurfaceY(x, z) : 0.0f; }

void LandscapeFrameAdaptor::BeginCellQueries() {
  if (!HasOwnGrid()) return;
  landscape_->FileMovingObjects();
  filed_ = true;
}

const FrameCellObjects* LandscapeFrameAdaptor::CellObjects(int x, int z, bool light) {
  const ObjectListFull* list = nullptr;
  if (HasOwnGrid()) list = filed_ ? landscape_->GetFiledObjectCell(x, z) : landscape_->GetObjectCell(x, z);
  if (!list || list->IsEmpty()) return &empty_;
  objects_.Clear();
  groups_.Clear();
  cell_ = FrameCellObjects();
  cell_.sphereCentre = list->GetCenter();
  cell_.sphereRadius = list->GetRadius();
  float largest = list->GetMaxObjectSize();
  int neverDrawn = 0;
  // The static objects, in the list's order, grouped as its shape groups are.
  for (int i = 0; i < list->Size(); i++) {
    Object* object = list->Get(i);
    if (!object) continue;
    float size = 0.0f;
    objects_.Add(CellObjectOf(object, size));
    objects_[objects_.Size() - 1].listIndex = i;
    if (!objects_[objects_.Size() - 1].drawable) neverDrawn++;
    largest = std::max(largest, size);
  }
  cell_.list = list;
  cell_.listObjects = list->Objects().Data();
  cell_.referencePoint = list->GetCenter();
  const AutoArray<ObjectListFull::ShapeGroup>& shapeGroups = list->GetShapeGroups();
  for (int g = 0; g < shapeGroups.Size(); g++) {
    const float reach = shapeGroups[g].maxSize * Scene::kSizeReach;
    groups_.Add(FrameLevelGroup{std::min(shapeGroups[g].end, objects_.Size()), reach * reach});
  }
  if (groups_.Size() == 0 && objects_.Size() > 0) {
    const float reach = largest * Scene::kSizeReach;
    groups_.Add(FrameLevelGroup{objects_.Size(), reach * reach});
  }
  // The registered entities filed in the cell, after the groups; the cell's sphere grows to
  // hold them.
  const AutoArray<OLinkObject>& moving = list->Moving();
  for (int i = 0; i < moving.Size(); i++) {
    Object* object = moving[i].GetLink();
    if (!object) continue;
    float size = 0.0f;
    objects_.Add(CellObjectOf(object, size));
    if (!objects_[objects_.Size() - 1].drawable) neverDrawn++;
    largest = std::max(largest, size);
    const float reach = (object->Position() - cell_.sphereCentre).Size() + size;
    cell_.sphereRadius = std::max(cell_.sphereRadius, reach);
  }
  cell_.count = objects_.Size();
  cell_.neverDrawn = neverDrawn;
  cell_.largestSize = largest;
  cell_.objects = objects_.Data();
  cell_.groups = groups_.Data();
  cell_.groupCount = groups_.Size();
  return &cell_;
}

bool LandscapeFrameAdaptor::PreloadAround(const Vector3& position, float radius, float budget, float quality,
                                          const Object* exclude) {
  // The quality and the excluded object concern the entities' models, which the world checks
  // itself; the landscape waits for its cells, their models, textures and the sky.
  if (!landscape_) return true;
  return landscape_->PreloadData(position, radius, budget, 3.4028235e38f, 0.0);
}
