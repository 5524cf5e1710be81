// Object queueing and the level-of-detail budget: every frame the world queues its visible
// objects into the draw list (one kept SortObject per object); the budget then groups the
// records and spends the scene complexity over the groups' coverage bins to choose every drawn
// and shadow level.
//
// The object answers how it is queued: its far-draw bonus, its LOD factor adjustment, area and
// weight, whether it takes a level by coverage at all and whether it follows its shape's fixed
// level.

#include <algorithm>
#include <cmath>

#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "render/lod/draw_group_set.hpp"
#include "render/lod/shape_level_choice.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"

namespace {

// A missing shape or level counts as no faces, so callers can add the result without a test.
int LevelFaces(const LODShape* shape, int level) {
  const ShapeRef* ref = shape ? shape->LevelRef(level) : nullptr;
  return ref ? ref->GetFaceCount() : 0;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

int8_t AsLevel(int level) { return static_cast<int8_t>(level); }

}  // namespace

// ---- Records

SortObject::~SortObject() {
  // Setting null goes through Replace, which also gives back the landscape cell use held for each
  // object.
  SetObject(nullptr);
  SetRoot(nullptr);
  SetParent(nullptr);
}

int SortObject::RequestedLevelFaces(int level) const {
  // The stored count holds only for the frame and level it was taken for; any other question goes
  // to the object again.
  if (requestedFacesFrame == frameId && requestedFacesLevel == level) return requestedFaces;
  const Object* o = GetObject();
  return o ? o->GetComplexity(level, position.transform) : 0;
}

void SortObject::Replace(Held& field, Object* object) {
  // Setting the same object again must not take a second cell lock.
  if (field.object.GetRef() == object) return;
  if (object) object->OnDrawReference();
  // The old object goes first, then its cell's use (only while its landscape is the world's:
  // a landscape that has gone took its lists with it).
  Landscape* owner = field.cellOwner;
  // The owner is forgotten before the old reference goes, while the cell's coordinates stay in the
  // field for the release below.
  field.cellOwner = nullptr;
  field.object = nullptr;
  if (owner && owner == TheLandscape) owner->ReleaseObjectListUse(field.cellX, field.cellZ);
  field.object = object;
  const ObjectId id = object ? object->GetObjectId() : ObjectId();
  // Only a successful lock is recorded, so every recorded lock is matched by one release when the
  // object is replaced.
  if (id.IsStatic() && TheLandscape && TheLandscape->LockObjectCell(id.CellColumn(), id.CellRow())) {
    field.cellOwner = TheLandscape;
    field.cellX = id.CellColumn();
    field.cellZ = id.CellRow();
  }
}
void SortObject::SetObject(Object* object) { Replace(object_, object); }
void SortObject::SetRoot(Object* object) { Replace(root_, object); }
void SortObject::SetParent(Object* object) { Replace(parent_, object); }

// ---- Distances and coverage

float Scene::LodDistanceFactor2(float d) const {
  // d is a squared distance: 400, 40000 and 122500 stand for 20, 200 and 350 m. The small
  // constants are one over the width of each span, so the squared factors blend linearly in d. At
  // d = 20200 the step is 19800 / 39600 = 0.5, halfway between near and middle.
  const float n2 = lodNear_ * lodNear_, m2 = lodMiddle_ * lodMiddle_, f2 = lodFar_ * lodFar_;
  if (d > 122500.0f) return f2;
  if (d > 40000.0f) return m2 + (f2 - m2) * (d - 40000.0f) * 1.2121212e-5f;
  if (d >= 400.0f) return n2 + (m2 - n2) * (d - 400.0f) * 2.5252526e-5f;
  return n2;
}

float Scene::ScreenCoverage(const Camera& camera, const LODShape* shape, float d, float scale) const {
  // The coverage is about the size squared over the distance squared, in screen area units. With s
  // = 2000000, r2 = 50 and d = 10000 it is 10000. The cap at 2 * s for near objects also keeps d =
  // 0 away from the division.
  const float s = screenArea_ * camera.InvLeft() * camera.InvTop();
  const float r2 = LodBoxSize2(shape, scale);
  if (r2 >= 2.0f * d) return 2.0f * s;
  return s * r2 / d;
}

bool Scene::IsBigEnough(float d, float size2) const {
  // The projected size is compared with the distance factor times 0.95 squared. Both sides are
  // multiplied by d, so a zero distance needs no special case.
  return camera_->InvLeft() * camera_->InvTop() * screenArea_ * size2 >= LodDistanceFactor2(d) * d * 0.9025f;
}

bool Scene::IsSignificant(const Object* object, const Vector3& position) const {
  const float d = (position - camera_->Position()).SquareSize();
  const float limit = GetObjectDrawDistance();
  if (d > limit * limit) return false;
  const LODShape* shape = object ? object->GetShape() : nullptr;
  // A null object also ends here, which is what allows the object to be used below.
  if (!shape) return false;
  return ScreenCoverage(*camera_, shape, d, object->RenderVisualState().Scale()) > 7000.0f;
}

// ---- Levels for a distance

int Scene::ShapeLevelFromDistance2(LODShape* shape, float d, float scale) const {
  // A zero scale would cover nothing, so it gets no level.
  if (!shape || scale == 0.0f) return kNoLevel;
  const int n = GraphicalLevelCount(shape);
  if (n == 0) return kNoLevel;
  const float t = ScreenCoverage(*camera_, shape, d, scale) * lodFactor_;
  // The coverage times the budget's factor is the wanted face count, with an upper bound for the
  // search: a target of 1000 allows up to 1700. The factor is the one AllocateLodBudget last
  // stored.
  const int wanted = shape->FindLevelByFaceCount(0, t, 1.5f * t + 200.0f, n);
  LodShapeProbe probe(shape);
  // The wanted level may not be ready, so a ready one near it is taken; a failed search starts
  // from level 0.
  const int level = ReadyLevelNear(wanted > 0 ? wanted : 0, probe, d < 40000.0f, n, d, -1);
  return level < 0 ? kNoLevel : level;
}

int Scene::PreloadShapeLevelFromDistance2(LODShape* shape, float d, float scale) const {
  const int n = GraphicalLevelCount(shape);
  if (n == 0) return kNoLevel;
  const float t = ScreenCoverage(*camera_, shape, d, scale) * lodFactor_;
  const int wanted = shape->FindLevelByFaceCount(0, t, 1.5f * t + 200.0f, n);
  if (wanted < 0) return -1;
  LodShapeProbe probe(shape);
  // Unlike ShapeLevelFromDistance2 this never settles for a neighbour: the result is the wanted
  // level or -1.
  return probe.CheckLevelLoaded(wanted, true) ? wanted : -1;
}

int Scene::LandscapeFaceEstimate() const {
  // One face for each 50 m square of a square as wide as the draw distance: 1000 m gives 20 * 20 =
  // 400 faces, which the budget counts as already spent.
  const float k = drawDistance_ * 0.02f;
  return static_cast<int>(std::nearbyint(k * k));
}

// The sun casts shadows only while it is strong enough to show them (12/255); without a sun and
// moon light there is no sun.
bool Scene::SunShadowsAllowed() const { return sunMoon_ && sunMoon_->SunStrength() >= 0.0470588f; }

// ---- Queueing

int Scene::QueueHeldObjectForDraw(Object* object, Object* parent, int level, int proxyLevel, int clipMask,
                                  float distance2, const PositionRecord& position, Object* root) {
  // The reference is taken even if the object is then culled.
  if (object) frameObjects_.Add(Ref<Object>(object));
  return QueueObjectForDraw(object, parent, level, proxyLevel, clipMask, distance2, position, root);
}

// d is the squared distance to the camera. The result is 0 when the object is dropped for its
// shape, distance, size or repeat, the crossed planes when it is dropped as out of view, and
// otherwise its pass.
int Scene::QueueObjectForDraw(Object* object, Object* parent, int level, int proxyLevel, int clipMask, float d,
                              const PositionRecord& position, Object* root) {
  // 1. The parent's cascade mask.
  const SortObject* parentRecord = parent ? static_cast<SortObject*>(parent->GetDrawRecord()) : nullptr;
  // An object out of view is still kept if its parent casts into some cascade; without a parent
  // record there is none, and it is culled.
  const uint8_t parentMask = parentRecord ? parentRecord->cascadeMask : 0;
  // 2.
  LODShape* shape = object ? object->GetShape() : nullptr;
  if (!shape) return 0;
  // 3.
  const Matrix4P world = position.ToWorld(camera_->Transform());
  // 4.
  const float bonus = object->FarDrawBonus();
  const float scale = object->RenderVisualState().Scale();
  const float radius = shape->BoundingSphere() * scale;
  const float factor = object->AdjustLodFactor(LodDistanceFactor2(d));
  const float area = object->LodArea() * screenArea_ * camera_->InvLeft() * camera_->InvTop();
  // 5. Cull by distance and size (landscape objects reach 1 / 0.95 farther).
  const bool landscapeObject = object->GetObjectId().IsStatic();
  const float limit = GetObjectDrawDistance();
  // Scaling d by 0.95 squared is what lets landscape objects reach farther.
  const float far = factor * d * (landscapeObject ? 0.9025f : 1.0f);
  // The object goes when its projected area falls below its distance factor, or when it is past
  // the draw distance. With a limit of 1000 m and a positive factor the second test drops ordinary
  // objects beyond about 952 m and landscape objects beyond about 1002 m. A positive bonus skips
  // both.
  if (bonus <= 0.0f && far > std::fmin(area, factor * limit * limit * 0.9070296f)) return 0;
  // 6.
  SortObject* record = static_cast<SortObject*>(object->GetDrawRecord());
  // Only objects with a far-draw bonus are refused a second time in a frame; any other one queued
  // again overwrites its record.
  if (record && record->frameTag == frameTag_ && bonus > 0.0f) return 0;
  // 7. Visibility: the bounding sphere, then the box for the planes the sphere crosses. The
  // camera's own object is never tested and casts into the four cascades.
  uint8_t clip = 0;
  bool outside = false;
  const bool cameraObject = worldLink_ && worldLink_->CameraObject() == object;
  // The low six bits name the planes still to be tested. With none left the object counts as
  // inside and no box is asked for.
  if (!cameraObject && (clipMask & 63)) {
    Vector3 box[2];
    object->GetBoundingInfo(object->RenderVisualState(), box);
    int crossed = clipMask & 63;
    outside = camera_->ClipTest(world.Position(), radius, world, box, crossed);
    clip = static_cast<uint8_t>(crossed);
    // Past this point an object out of view lives on only for its parent's cascades.
    if (outside && parentMask == 0) return clip;
  }
  // 8.
  if (!record) record = DrawRecordFor(object, shape, radius);
  // 9.
  record->instanceList = nullptr;
  // A kept record still carries its last queueing, so the fields are set anew. The instance range
  // is half open: 0 to 1 is one instance.
  record->instanceObjects = nullptr;
  record->firstInstance = 0;
  record->endInstance = 1;
  // An object out of view asks for no drawn level but keeps its shadow levels open, so it can
  // still cast.
  record->requestedLevel = outside ? kLevelNone : AsLevel(level);
  record->overdrawFactor = 1.0f;
  // A fixed level of the shape fills only an open choice; a level the caller asked for stays.
  if (record->requestedLevel == kLevelChoose && shape->FixedLevel() >= 0 && object->UsesFixedLevel()) {
    record->requestedLevel = AsLevel(shape->FixedLevel());
  }
  record->shadowBufferLevel = kLevelChoose;
  record->shadowVolumeLevel = kLevelChoose;
  record->beyondAlphaLimit = 0;
  // 15 sets the four lowest cascade bits and 255 all eight.
  record->cascadeMask = cameraObject ? 15 : outside ? parentMask : 255;
  record->position = position;
  record->passType = -1;
  record->drawnLevel = AsLevel(level);
  record->distance2 = d;
  // 10.
  record->depthKey = position.cameraRelative ? world.Position().z
                                             : camera_->Orientation().Direction().DotProduct(world.Position() - camera_->Position());
  // 11.
  record->nearFlag = bonus > 0.0f || d < 40000.0f ? 1 : 0;
  // 12.
  const bool lodFree = object->IsLodFree();
  // Objects free of the level choice carry a target of 0 and also skip the shortcut below.
  record->lodTarget = lodFree ? 0.0f : ScreenCoverage(*camera_, shape, d, scale) * object->LodWeight();
  const int n = GraphicalLevelCount(shape);
  if (!lodFree && record->requestedLevel == kLevelChoose && n >= 1) {
    float coarsest = static_cast<float>(LevelFaces(shape, n - 1));
    // When even the coarse levels are heavy for the target, the coarsest is requested at once.
    // With 100 and 300 faces in the last two levels the mean is 200: a target of 600 gives 180 and
    // settles it, a target of 700 gives 210 and leaves the choice to the budget.
    if (n >= 2) coarsest = (coarsest + static_cast<float>(LevelFaces(shape, n - 2))) * 0.5f;
    if (coarsest > 0.3f * record->lodTarget) record->requestedLevel = AsLevel(n - 1);
  }
  // 13.
  record->clipMask = clip;
  record->frameTag = frameTag_;
  record->frameId = frameId_;
  record->SetRoot(root);
  record->SetParent(parent);
  record->proxyLevel = AsLevel(proxyLevel);
  // 14.
  int pass = object->GetAlphaPass(level);
  // Pass 2 is the object's own and stays; otherwise the parent's pass at the proxy level decides,
  // so that a proxy is drawn along with its parent.
  if (pass != 2 && parent && parent != object) pass = parent->GetAlphaPass(proxyLevel);
  record->passType = static_cast<int8_t>(pass);
  // The budget's fixed faces of a drawn request, taken now that the object is at hand.
  const int requested = record->requestedLevel;
  record->requestedFacesLevel = static_cast<int8_t>(requested);
  record->requestedFacesFrame = frameId_;
  // An open request is negative and kLevelNone draws nothing, so both are stored with zero faces.
  const bool drawn = requested >= 0 && requested != kLevelNone;
  record->requestedFaces = drawn ? object->GetComplexity(requested, position.transform) : 0;
  return pass;
}

SortObject* Scene::DrawRecordFor(Object* object, LODShape* shape, float radius) {
  // An object has at most one record, so a second queueing finds the first one here. The draw list
  // holds the reference, and the object's link to it is undone in ClearFrameData.
  if (SortObject* record = static_cast<SortObject*>(object->GetDrawRecord())) return record;
  Ref<SortObject> fresh(new SortObject());
  SortObject* record = fresh.GetRef();
  drawList_.Add(fresh);
  object->SetDrawRecord(record);
  record->SetObject(object);
  record->shape = shape;
  record->radius = radius;
  // A landscape object fades between levels as the first object of its block does, so that
  // a run of one shape changes its level as one.
  if (const SortObject* first = FindFirstRecordOfBlock(object)) {
    record->transition[0] = first->transition[0];
    record->transition[1] = first->transition[1];
    record->crossFade = first->crossFade;
  } else {
    record->transition[0] = record->transition[1] = kLevelChoose;
    record->crossFade = -1.0f;
  }
  record->perFrameCount = 0;
  record->matrixSlot = -1;
  // One behind the current tag, wrapping within eight bits, so a new record does not pass for one
  // already queued this frame.
  record->frameTag = static_cast<uint8_t>(frameTag_ - 1);
  return record;
}

// Queues an object at level 0 without the distance and coverage choice, dropping it only when it
// is clipped, too near or smaller than a pixel.
void Scene::QueueObjectAtFinestLevel(Object* object) {
  LODShape* shape = object ? object->GetShape() : nullptr;
  if (!shape) return;
  const Matrix4P transform = object->GetRenderTransform();
  const Vector3 centre = transform.Position();
  const float radius = shape->BoundingSphere() * object->RenderVisualState().Scale();
  if (camera_->IsSphereClipped(centre, radius) != 0) return;
  const Vector3 eye = camera_->Position();
  const float depth = camera_->Orientation().Direction().DotProduct(centre - eye);
  // Depth along the view direction, not distance, is held against the near plane scaled by the
  // object's own limit.
  if (depth < object->GetNearLimit() * camera_->Near()) return;
  const float d = (centre - eye).SquareSize();
  // Under a pixel across: twice the distance beyond the projected radius.
  const float across = camera_->InvLeft() * screenWidth_ * radius;
  // Squares on both sides avoid a root. With an inverse left of 1, a width of 1920 and radius 0.5,
  // across is 960 and the object goes beyond 480 m.
  if (4.0f * d > across * across) return;
  SortObject* record = DrawRecordFor(object, shape, radius);
  LodShapeProbe probe(shape);
  const bool loaded = probe.CheckLevelLoaded(0, true);
  record->instanceList = nullptr;
  record->instanceObjects = nullptr;
  record->firstInstance = 0;
  record->endInstance = 1;
  record->overdrawFactor = 1.0f;
  record->drawnLevel = loaded ? kLevelChoose : kLevelNone;
  // Level 0 is requested as settled, so the budget counts its faces instead of choosing. While the
  // level is not loaded the record is still queued, with nothing to draw.
  record->requestedLevel = loaded ? 0 : kLevelNone;
  record->shadowBufferLevel = kLevelNone;
  record->shadowVolumeLevel = kLevelNone;
  record->beyondAlphaLimit = 0;
  record->cascadeMask = 255;
  record->distance2 = d;
  record->nearFlag = d < 40000.0f ? 1 : 0;
  record->depthKey = 0.0f;
  record->position = PositionRecord{transform, 0};
  record->passType = 2;
  record->clipMask = 63;
  record->lodTarget = 0.0f;
  record->frameTag = frameTag_;
  record->frameId = frameId_;
  // Filled as in QueueObjectForDraw, so RequestedLevelFaces need not ask the object again.
  record->requestedFacesLevel = record->requestedLevel;
  record->requestedFacesFrame = frameId_;
  record->requestedFaces = loaded ? object->GetComplexity(0, transform) : 0;
}

const SortObject* Scene::FindFirstRecordOfBlock(const Object* object) const {
  if (!landscape_ || !object) return nullptr;
  const ObjectId id = object->GetObjectId();
  int x = id.CellColumn(), z = id.CellRow();
  // An object that is not part of the landscape's static set is looked up by where it stands now.
  if (!id.IsStatic()) landscape_->ObjectCellOf(object->RenderVisualState().Position(), x, z);
  const ObjectListFull* list = landscape_->GetObjectCell(x, z);
  if (!list) return nullptr;
  const AutoArray<Ref<Object>>& objects = list->Objects();
  const AutoArray<ObjectListFull::ShapeGroup>& blocks = list->GetShapeGroups();
  int begin = 0;
  for (int b = 0; b < blocks.Size(); b++) {
    // Each block stores only its end, and begins where the last one stopped. With ends 3 and 8 the
    // object at index 5 lies in the block 3 to 7 and gets the record of object 3. The minimum
    // keeps a block end within the list.
    const int end = std::min(blocks[b].end, objects.Size());
    for (int i = begin; i < end; i++) {
      if (objects[i].GetRef() != object) continue;
      const Object* first = objects[begin].GetRef();
      return first ? static_cast<const SortObject*>(first->GetDrawRecord()) : nullptr;
    }
    begin = std::max(begin, end);
  }
  return nullptr;
}

void Scene::ClearFrameData() {
  for (int i = 0; i < drawList_.Size(); i++) {
    SortObject* record = drawList_[i].GetRef();
    if (Object* object = record ? record->GetObject() : nullptr) {
      // Objects must drop their link before the records go, or it would dangle. One that already
      // points to another record keeps that link.
      if (object->GetDrawRecord() == record) object->SetDrawRecord(nullptr);
    }
  }
  drawList_.Clear();
  proxyRecords_.Clear();
  proxyRecordDepths_.Clear();
}

// ---- The budget

void Scene::AllocateLodBudget(DrawGroupSet& set) {
  // 1.
  set.AddSortObjects(drawList_.Data(), drawList_.Size());
  // The floor of the factor: lodFar_ of 2 gives 0.05, while 5 would give 0.02 and is raised to
  // 0.03.
  const float a = std::fmax(0.1f / lodFar_, 0.03f);
  const bool sunShadows = SunShadowsAllowed();
  const bool shadows = sunShadows && shadowQuality_ > 0;
  const bool halvedVolumes = false;
  float fixed = 0.0f;
  float weight = 0.0f;
  // Visits the bins that have instances, handing each step the count and the bin's value. The
  // steps below share the two running sums: faces already spent and weight still to be served.
  auto forBins = [&set](auto&& step) {
    for (int g = 0; g < set.GroupCount(); g++) {
      DrawGroup& group = set.Group(g);
      for (int b = 0; b < group.bins.Size(); b++) {
        DrawBin& bin = group.bins[b];
        const int w = bin.Instances();
        if (w > 0) step(bin, w, bin.Value(set.BinTable()));
      }
    }
  };
  // One object speaks for the whole bin, so the bin must have at least one record.
  auto passOf = [](const DrawBin& bin, int level) {
    const Object* o = bin.records[0]->GetObject();
    return o ? o->GetAlphaPass(level) : -1;
  };
  // 2. Fixed requests and the weight of what is to be chosen.
  forBins([&](DrawBin& bin, int w, float value) {
    const LODShape* shape = bin.key.shape;
    bin.level = bin.key.DrawnLevel();
    bin.shadowBufferLevel = bin.key.ShadowBufferLevel();
    bin.shadowVolumeLevel = bin.key.ShadowVolumeLevel();
    bin.requestedLevel = bin.key.RequestedLevel();
    bin.passType = 128;
    // A negative level is still open. Zero and above is settled, and that includes kLevelNone,
    // which costs no faces.
    if (bin.requestedLevel >= 0) {
      if (bin.requestedLevel != kLevelNone) {
        fixed += static_cast<float>(bin.requestedFaces);
        bin.passType = passOf(bin, bin.requestedLevel);
      }
      bin.level = bin.requestedLevel;
    } else {
      // Open bins add their count times their value, so the factor f becomes the faces granted for
      // each unit of weight.
      weight += static_cast<float>(w) * value;
    }
    if (shape && !(shape->Special() & 0x20) && shadows) {
      float ws = 0.0f;
      // Open shadow levels join the weight with a small share: 1/32 for the shadow buffer and 1/16
      // for the volume. The same shares are taken off again once the levels are settled.
      if (bin.shadowBufferLevel < kLevelNone && shape->CastsShadowBuffer(bin.passType)) ws += 0.03125f;
      if (bin.shadowVolumeLevel < kLevelNone && shape->CastsShadowVolume(bin.passType)) ws += 0.0625f;
      weight += static_cast<float>(w) * ws * value;
    } else {
      bin.shadowBufferLevel = kLevelNone;
      bin.shadowVolumeLevel = kLevelNone;
    }
  });
  // 3.
  const float budget = static_cast<float>(static_cast<int>(sceneComplexity_));
  fixed += static_cast<float>(LandscapeFaceEstimate());
  // Kept to judge later how much of the weight is still open.
  const float firstWeight = weight;
  // f above a first, then at most 0.3 (in this order).
  float f = std::fmin(std::fmax((budget - fixed) / std::fmax(weight, 1e-20f), a), 0.3f);
  // 4. What the first factor already settles.
  forBins([&](DrawBin& bin, int w, float value) {
    const LODShape* shape = bin.key.shape;
    const int n = GraphicalLevelCount(shape);
    if (bin.level < 0) {
      // With a budget of 100000, 20000 spent and a weight of 400000, f is 0.2, so a bin of value
      // 5000 aims at 1000 faces and may go up to 1700. Only bins that get level 0 this way are
      // settled now.
      const float target = value * f;
      if (shape && shape->FindLevelByFaceCount(0, target, 1.5f * target + 200.0f, n) == 0) {
        bin.level = 0;
        bin.passType = passOf(bin, 0);
        fixed += static_cast<float>(w * LevelFaces(shape, 0));
        // Faces move to the spent side and the weight leaves the open side, so the remaining bins
        // share what is really left.
        weight -= static_cast<float>(w) * value;
      }
    }
    if (bin.shadowVolumeLevel < 0) {
      if (shape && shape->CastsShadowVolume(bin.passType) && shape->FirstShadowVolume() >= 0 &&
          shape->FirstShadowVolume() < LODShape::kMaxLevels) {
        // The shadow volume level comes from the shape alone, not from the factor. A shape without
        // a usable one, or one that does not cast in this pass, ends with none.
        const int k = shape->FirstShadowVolume();
        bin.shadowVolumeLevel = AsLevel(k);
        const int faces = LevelFaces(shape, k);
        fixed += static_cast<float>(w * (halvedVolumes ? faces >> 1 : faces));
        weight -= static_cast<float>(w) * value * 0.0625f;
      } else {
        bin.shadowVolumeLevel = kLevelNone;
      }
    }
    if (bin.shadowBufferLevel < 0) {
      if (shape && shape->CastsShadowBuffer(bin.passType) && shape->FirstShadowBuffer() >= 0 &&
          shape->FirstShadowBuffer() < LODShape::kMaxLevels) {
        const int k = shape->FirstShadowBuffer();
        bin.shadowBufferLevel = AsLevel(k);
        fixed += static_cast<float>(w * LevelFaces(shape, k));
        weight -= static_cast<float>(w) * value * 0.03125f;
      } else {
        bin.shadowBufferLevel = kLevelNone;
      }
    }
  });
  // 5.
  if (weight > 0.0001f * firstWeight) f = Clamp((budget - fixed) / std::fmax(weight, 1e-20f), a, 0.3f);
  // 6. The rest with the final factor.
  forBins([&](DrawBin& bin, int w, float value) {
    const LODShape* shape = bin.key.shape;
    const int n = GraphicalLevelCount(shape);
    if (bin.level < 0) {
      // The factor was worked out again just above if more than 0.01 percent of the first weight
      // was still open. With less, the old one stays, as dividing by a remainder that small would
      // give a meaningless factor.
      const float target = value * f;
      const int level = shape ? shape->FindLevelByFaceCount(0, target, 1.5f * target + 200.0f, n) : -1;
      if (level < 0) {
        // No fitting level means the bin is not drawn, and it adds no faces.
        bin.level = kLevelNone;
      } else {
        bin.level = AsLevel(level);
        bin.passType = passOf(bin, level);
        fixed += static_cast<float>(w * LevelFaces(shape, level));
      }
    }
    // Shadow levels still open were settled in step 4 (first shadow-volume and finest
    // shadow-buffer level, or none).
    if (bin.shadowVolumeLevel < 0) bin.shadowVolumeLevel = kLevelNone;
    if (bin.shadowBufferLevel < 0) bin.shadowBufferLevel = kLevelNone;
  });
  // 7.
  budgetLodFactor_ = f;
  // Faces left over are spread over four screen areas and may raise the factor: 200000 left with a
  // screen area of 500000 gives 0.1. The bins above keep their levels; the raised factor serves
  // the proxies and the distance lookups.
  const float l = (budget - fixed) / (screenArea_ * 4.0f);
  if (l > f) f = std::fmin(std::fmax(l, a), 0.3f);
  lodFactor_ = std::fmax(f, a);
  // Runs from the old end down, since going upwards would copy the newest total over all 64
  // places.
  for (int i = 63; i > 0; i--) drawnFaces_[i] = drawnFaces_[i - 1];
  drawnFaces_[0] = static_cast<int32_t>(fixed);
  // 8. The objects drawn animated queue their proxies as records of the frame; a proxy that
  // needs animation itself queues its own in turn, up to the proxy depth.
  proxyRecords_.Resize(0);
  proxyRecordDepths_.Resize(0);
  forBins([&](DrawBin& bin, int, float) {
    if (bin.level == kLevelNone) return;
    for (int r = 0; r < bin.records.Size(); r++) {
      SortObject& record = *bin.records[r];
      Object* object = record.GetObject();
      if (object && object->NeedsAnimationForDrawing()) PrepareRecordProxies(record, bin.level, 0);
    }
  });
  // The size is read on every turn because preparing a record's proxies can append more. The
  // stored depth goes along, which ends the chain at kMaxProxyDepth.
  for (int i = 0; i < proxyRecords_.Size(); i++) {
    SortObject& record = *proxyRecords_[i];
    Object* object = record.GetObject();
    const int level = record.requestedLevel;
    if (object && level >= 0 && level != kLevelNone && object->NeedsAnimationForDrawing()) {
      PrepareRecordProxies(record, level, proxyRecordDepths_[i]);
    }
  }
  // 9.
  set.AddSortObjects(proxyRecords_.Data(), proxyRecords_.Size(), true);
  // Must come after the proxies are in the set and after lodFactor_ is stored, and before their
  // bins go to the pass lists.
  ChooseProxyLevels(set);
  // The pass lists of the frame.
  forBins([&](DrawBin& bin, int, float) { set.AddToPassLists(bin, nearObjectDistance_); });
  for (int g = 0; g < set.GroupCount(true); g++) {
    DrawGroup& group = set.Group(g, true);
    for (int b = 0; b < group.bins.Size(); b++) set.AddToPassLists(group.bins[b], nearObjectDistance_);
  }
}

void Scene::PrepareRecordProxies(SortObject& record, int level, int depth) {
  Object* object = record.GetObject();
  LODShape* shape = record.shape;
  // Counting starts again at 0, so if nothing is prepared below, the final resize drops all the
  // kept proxy records.
  record.proxyRecordsUsed = 0;
  if (object && shape && depth < kMaxProxyDepth) {
    LodShapeProbe probe(shape);
    // The chosen level may not be ready, so the proxies are prepared at a ready one near it; with
    // none ready the object gets no proxies this time.
    const int k = NearestReadyLevel(0, std::max(level, 0), probe, GraphicalLevelCount(shape));
    if (k >= 0) {
      // The object animates itself into a context of its own while it prepares its proxies
      // (its section animations decide which proxies show).
      ShapeUsed locked = shape->LevelLocked(k);
      const Matrix4P transform = record.position.ToWorld(camera_->Transform());
      // QueueBudgetProxy takes its owner, depth and level from these fields, so they are set just
      // before the object queues its proxies, and the owner is cleared right after.
      proxyOwner_ = &record;
      proxyOwnerDepth_ = depth;
      proxyOwnerLevel_ = k;
      object->PrepareProxiesForDrawing(object, shape, shape, transform, k, -1, DrawParameters());
      proxyOwner_ = nullptr;
    }
  }
  // The records of proxies not queued again go.
  record.proxyRecords.Resize(record.proxyRecordsUsed);
}

// Valid only while PrepareRecordProxies has set an owner, which is used without a test.
void Scene::QueueBudgetProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent, bool castsShadow) {
  SortObject& owner = *proxyOwner_;
  LODShape* shape = proxy ? proxy->GetShape() : nullptr;
  // A proxy refused here takes no slot, so the ones after it move up by one.
  if (!shape || level < 0 || level == kLevelNone) return;
  // A proxy object may stand in many places (it belongs to its type): its records are kept by
  // the owner's record, one for each place, in the order the owner queued them.
  const int slot = owner.proxyRecordsUsed;
  // A slot is kept, with its fade state, only if the same proxy comes in the same place of the
  // order. If the owner queued A, A, B before and now A, B, slot 0 stays, slot 1 gets a new record
  // for B and slot 2 goes in the owner's final resize.
  if (slot >= owner.proxyRecords.Size() || owner.proxyRecords[slot]->GetObject() != proxy) {
    Ref<SortObject> fresh(new SortObject());
    fresh->SetObject(proxy);
    fresh->transition[0] = fresh->transition[1] = kLevelChoose;
    fresh->crossFade = -1.0f;
    if (slot < owner.proxyRecords.Size()) {
      owner.proxyRecords[slot] = fresh;
    } else {
      owner.proxyRecords.Add(fresh);
    }
  }
  owner.proxyRecordsUsed++;
  SortObject& record = *owner.proxyRecords[slot];
  const Vector3 eye = camera_->Position();
  const float d = (transform.Position() - eye).SquareSize();
  // There is no visual state for this place, so the scale is read from the length of the
  // transform's direction axis.
  const float scale = std::sqrt(transform.Orientation().Direction().SquareSize());
  record.shape = shape;
  record.radius = shape->BoundingSphere() * scale;
  record.perFrameCount = 0;
  record.matrixSlot = -1;
  record.instanceList = nullptr;
  record.instanceObjects = nullptr;
  record.firstInstance = 0;
  record.endInstance = 1;
  record.requestedLevel = AsLevel(level);
  record.drawnLevel = AsLevel(level);
  record.overdrawFactor = 1.0f;
  // A proxy its parent keeps out of the shadows gets no shadow level to choose.
  record.shadowBufferLevel = castsShadow ? kLevelChoose : kLevelNone;
  record.shadowVolumeLevel = castsShadow ? kLevelChoose : kLevelNone;
  record.beyondAlphaLimit = 0;
  // The proxy is seen where its owner is: the owner's planes and cascades.
  record.cascadeMask = owner.cascadeMask;
  record.clipMask = owner.clipMask;
  record.position = PositionRecord{transform, 0};
  record.distance2 = d;
  record.depthKey = camera_->Orientation().Direction().DotProduct(transform.Position() - eye);
  record.nearFlag = d < 40000.0f ? 1 : 0;
  record.lodTarget = proxy->IsLodFree() ? 0.0f : ScreenCoverage(*camera_, shape, d, scale) * proxy->LodWeight();
  record.frameTag = frameTag_;
  record.frameId = frameId_;
  // Proxies of proxies inherit the root, so a whole chain names the same outermost object.
  Object* root = owner.GetRoot() ? owner.GetRoot() : owner.GetObject();
  record.SetRoot(root);
  record.SetParent(parent);
  // True only when the parent is the owner itself and the owner has a parent of its own.
  record.parentPlaced = parent && parent == owner.GetObject() && owner.GetParent();
  record.parentPosition = owner.position;
  // The level the owner is drawn at.
  record.proxyLevel = AsLevel(proxyOwnerLevel_);
  int pass = proxy->GetAlphaPass(level);
  // The same rule as in QueueObjectForDraw, with the level the owner is prepared at.
  if (pass != 2 && parent && parent != proxy) pass = parent->GetAlphaPass(proxyOwnerLevel_);
  record.passType = static_cast<int8_t>(pass);
  record.requestedFacesLevel = AsLevel(level);
  record.requestedFacesFrame = frameId_;
  record.requestedFaces = proxy->GetComplexity(level, transform);
  proxyRecords_.Add(Ref<SortObject>(&record));
  // Runs in step with proxyRecords_, one entry for each record, because AllocateLodBudget reads
  // both by the same index.
  proxyRecordDepths_.Add(proxyOwnerDepth_ + 1);
}

// Settles the proxy bins after the main budget is spent: their faces are not added to the frame's
// total, and an open level follows the stored factor.
void Scene::ChooseProxyLevels(DrawGroupSet& set) {
  for (int g = 0; g < set.GroupCount(true); g++) {
    DrawGroup& group = set.Group(g, true);
    for (int b = 0; b < group.bins.Size(); b++) {
      DrawBin& bin = group.bins[b];
      const LODShape* shape = bin.key.shape;
      const float value = bin.Value(set.BinTable());
      const int n = GraphicalLevelCount(shape);
      bin.requestedLevel = bin.key.RequestedLevel();
      bin.passType = 128;
      if (bin.requestedLevel >= 0) {
        bin.level = bin.requestedLevel;
      } else {
        const float target = value * lodFactor_;
        const int level = shape ? shape->FindLevelByFaceCount(0, target, 1.5f * target + 200.0f, n) : -1;
        bin.level = level < 0 ? kLevelNone : AsLevel(level);
      }
      const Object* first = bin.records.Size() > 0 ? bin.records[0]->GetObject() : nullptr;
      // A bin that draws nothing has no pass, and the shadow tests below are then asked with -1.
      const int pass = first && bin.level != kLevelNone ? first->GetAlphaPass(bin.level) : -1;
      const int sv = bin.key.ShadowVolumeLevel(), sb = bin.key.ShadowBufferLevel();
      // A shadow level already settled is kept, which includes kLevelNone for proxies whose parent
      // keeps them out of the shadows. An open one takes the shape's first shadow level, if it
      // casts in this pass.
      if (sv >= 0) {
        bin.shadowVolumeLevel = AsLevel(sv);
      } else if (shape && shadowQuality_ > 0 && shape->CastsShadowVolume(pass) && shape->FirstShadowVolume() >= 0 &&
                 shape->FirstShadowVolume() < LODShape::kMaxLevels) {
        bin.shadowVolumeLevel = AsLevel(shape->FirstShadowVolume());
      } else {
        bin.shadowVolumeLevel = kLevelNone;
      }
      if (sb >= 0) {
        bin.shadowBufferLevel = AsLevel(sb);
      } else if (shape && shadowQuality_ >= 1 && shape->CastsShadowBuffer(pass) && shape->FirstShadowBuffer() >= 0 &&
                 shape->FirstShadowBuffer() < LODShape::kMaxLevels) {
        bin.shadowBufferLevel = AsLevel(shape->FirstShadowBuffer());
      } else {
        bin.shadowBufferLevel = kLevelNone;
      }
      if (bin.level != kLevelNone && first) {
        bin.passType = pass;
        const SortObject& record = *bin.records[0];
        const Object* root = record.GetRoot();
        // A root in pass 3 takes the proxy bin along unless the proxy's own pass is 2. The first
        // record speaks for the bin, and the root is asked at the level stored when the proxy was
        // queued.
        if (pass != 2 && root && root != first && root->GetAlphaPass(record.proxyLevel) == 3) bin.passType = 3;
      }
    }
  }
}
