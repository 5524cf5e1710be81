// Object queueing and the level-of-detail budget: the distance factor, the cull thresholds,
// records kept across frames, the coverage bins, the frame arena and group lookup, the budget's
// levels for a fixed scene within its face budget, and the ready-level fallback scoring.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "core/diagnostics/frame_time_budget.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/engine_dummy.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render/lod/draw_group_set.hpp"
#include "render/lod/shape_level_choice.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"

namespace {

// The no-device engine with a screen of 1280 x 720.
class ScreenEngine : public EngineDummy {
public:
  int GetWidth() const override { return 1280; }
  int GetHeight() const override { return 720; }
};

// A level of `faces` triangles over a box from -half to +half.
Ref<Shape> LevelWithFaces(int faces, float half) {
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(-half, -half, -half), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(half, half, half), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(half, -half, half), Vector3(0, 1, 0), 0, 0, 0);
  for (int i = 0; i < faces; i++) level->Faces().Add({0, 1, 2});
  level->RecalculateBounds();
  return level;
}

Ref<LODShape> ModelWithLevels(const char* name, std::initializer_list<int> faces, float half) {
  Ref<LODShape> model = new LODShape(name, 1000.0f);
  float resolution = 1.0f;
  for (int f : faces) {
    model->AddShape(LevelWithFaces(f, half), resolution);
    resolution *= 2.0f;
  }
  model->SetBox(Vector3(-half, -half, -half), Vector3(half, half, half));
  model->CalculateBoundingSphere(true);
  return model;
}

PositionRecord At(const Vector3& p) {
  PositionRecord r;
  r.transform = Matrix4P(M3Identity, p);
  return r;
}

class SceneLod : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = TheEngine;
    TheEngine = &engine_;
    scene_ = std::make_unique<Scene>(&engine_);
    scene_->GetCamera()->SetTransform(M4Identity);
    scene_->SetShadowQuality(0);
  }
  void TearDown() override {
    scene_.reset();
    TheEngine = previous_;
  }
  Object* Make(LODShape* shape, ObjectId id = ObjectId()) {
    objects_.push_back(new Object(shape, 1, id, true));
    return objects_.back().GetRef();
  }
  // Queues at the squared distance of its place (no frustum test).
  int Queue(Object* o, const Vector3& p, int level = -1) {
    o->SetPosition(p);
    return scene_->QueueObjectForDraw(o, nullptr, level, -1, 0, p.SquareSize(), At(p), o);
  }

  ScreenEngine engine_;
  Engine* previous_ = nullptr;
  std::unique_ptr<Scene> scene_;
  std::vector<Ref<Object>> objects_;
};

TEST_F(SceneLod, DistanceFactorInterpolatesInSquaredDistance) {
  const float n = scene_->GetLODNearFactor(), m = scene_->GetLODMiddleFactor(), f = scene_->GetLODFarFactor();
  EXPECT_FLOAT_EQ(scene_->LodDistanceFactor2(100.0f), n * n);
  EXPECT_FLOAT_EQ(scene_->LodDistanceFactor2(400.0f), n * n);
  EXPECT_NEAR(scene_->LodDistanceFactor2(40000.0f), m * m, 1e-4f);
  EXPECT_NEAR(scene_->LodDistanceFactor2(20200.0f), (n * n + m * m) * 0.5f, 1e-4f);
  EXPECT_NEAR(scene_->LodDistanceFactor2(81250.0f), (m * m + f * f) * 0.5f, 1e-4f);
  EXPECT_NEAR(scene_->LodDistanceFactor2(122500.0f), f * f, 1e-4f);
  EXPECT_FLOAT_EQ(scene_->LodDistanceFactor2(1e7f), f * f);
}

TEST_F(SceneLod, QueueingCullsAtTheDrawDistanceWhateverTheSize) {
  Ref<LODShape> huge = ModelWithLevels("huge.p3d", {100}, 500.0f);
  const float limit = scene_->GetObjectDrawDistance();
  struct Case {
    float distance;  // x the object draw distance
    bool landscape;
    bool queued;
  };
  for (const Case& c : {Case{0.95f, false, true}, Case{0.955f, false, false}, Case{1.0f, true, true},
                        Case{1.005f, true, false}}) {
    Object* o = Make(huge, c.landscape ? ObjectId::Static(1, 1, 1) : ObjectId());
    const int pass = Queue(o, Vector3(0, 0, c.distance * limit));
    EXPECT_EQ(o->GetDrawRecord() != nullptr, c.queued) << c.distance << " " << c.landscape;
    if (!c.queued) {
      EXPECT_EQ(pass, 0);
    }
  }
  // A small object is culled by its size long before.
  Ref<LODShape> pebble = ModelWithLevels("pebble.p3d", {10}, 0.01f);
  Object* small = Make(pebble);
  Queue(small, Vector3(0, 0, 300));
  EXPECT_EQ(small->GetDrawRecord(), nullptr);
  Queue(small, Vector3(0, 0, 0.5f));
  EXPECT_NE(small->GetDrawRecord(), nullptr);
}

// The frustum test takes the object's box where its sphere crosses a plane. A cube of half size
// 2 (sphere radius 3.46, box projecting 2.83 onto the left plane's normal (1, 0, 1) / sqrt 2):
// at a left-plane distance of -3.1 the sphere still crosses but the box is outside, at -2.5 the
// box crosses too and the record keeps the left plane in its clip mask.
TEST_F(SceneLod, QueueingCullsByTheBoxWhereTheSphereCrosses) {
  Camera* camera = scene_->GetCamera();
  camera->SetPerspective(1.0f, 1000.0f, 1.0f, 0.75f, 10.0f, 20.0f, 30.0f);
  camera->UpdateProjection(&engine_);
  Ref<LODShape> cube = ModelWithLevels("cube.p3d", {100}, 2.0f);
  ASSERT_GT(cube->BoundingSphere(), 3.1f);
  struct Case {
    float leftDistance;
    bool queued;
    int clip;
  };
  for (const Case& c : {Case{-3.1f, false, kClipLeft}, Case{-2.5f, true, kClipLeft}, Case{5.0f, true, 0}}) {
    Object* o = Make(cube);
    const Vector3 p(c.leftDistance * std::sqrt(2.0f) - 20.0f, 0, 20);
    o->SetPosition(p);
    const int result = scene_->QueueObjectForDraw(o, nullptr, -1, -1, kClipAll, p.SquareSize(), At(p), o);
    const SortObject* record = static_cast<SortObject*>(o->GetDrawRecord());
    ASSERT_EQ(record != nullptr, c.queued) << c.leftDistance;
    if (record) {
      EXPECT_EQ(record->clipMask, c.clip) << c.leftDistance;
    } else {
      EXPECT_EQ(result, c.clip) << c.leftDistance;
    }
  }
}

// The world's camera object (the player's own vehicle, seen from inside) is queued without a
// frustum test, even where its box lies outside the view, and casts into the four cascades.
TEST_F(SceneLod, TheCameraObjectIsQueuedWithoutAFrustumTest) {
  struct CameraLink : SceneWorldLink {
    float ViewDistance() const override { return 900.0f; }
    float DetailFadeDistance() const override { return 500.0f; }
    void UpdateViewDistance() override {}
    void UpdateDistances() override {}
    Object* CameraObject() const override { return object; }
    Object* object = nullptr;
  } link;
  Camera* camera = scene_->GetCamera();
  camera->SetPerspective(1.0f, 1000.0f, 1.0f, 0.75f, 10.0f, 20.0f, 30.0f);
  camera->UpdateProjection(&engine_);
  scene_->SetWorldLink(&link);
  Ref<LODShape> cube = ModelWithLevels("cube.p3d", {100}, 2.0f);
  Object* other = Make(cube);
  Object* own = Make(cube);
  link.object = own;
  const Vector3 behind(0, 0, -10);
  for (Object* o : {other, own}) {
    o->SetPosition(behind);
    scene_->QueueObjectForDraw(o, nullptr, -1, -1, kClipAll, behind.SquareSize(), At(behind), o);
  }
  scene_->SetWorldLink(nullptr);
  EXPECT_EQ(other->GetDrawRecord(), nullptr);
  const SortObject* record = static_cast<SortObject*>(own->GetDrawRecord());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->cascadeMask, 15);
  EXPECT_EQ(record->clipMask, 0);
}

TEST_F(SceneLod, RecordsAreKeptAcrossFramesAndClearedWithTheList) {
  Ref<LODShape> box = ModelWithLevels("box.p3d", {100, 10}, 10.0f);
  Object* o = Make(box);
  Queue(o, Vector3(0, 0, 50), 1);
  SortObject* record = static_cast<SortObject*>(o->GetDrawRecord());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetObject(), o);
  EXPECT_EQ(record->requestedLevel, 1);
  EXPECT_EQ(record->frameTag, scene_->GetFrameTag());
  EXPECT_FLOAT_EQ(record->depthKey, 50.0f);
  EXPECT_EQ(record->nearFlag, 1);
  record->transition[0] = 3;
  scene_->BeginDrawFrame();
  Queue(o, Vector3(0, 0, 250));
  EXPECT_EQ(o->GetDrawRecord(), record);
  EXPECT_EQ(scene_->DrawList().Size(), 1);
  // The cross-fade state stays; the rest is the new queueing's.
  EXPECT_EQ(record->transition[0], 3);
  EXPECT_EQ(record->nearFlag, 0);
  EXPECT_EQ(record->frameTag, scene_->GetFrameTag());
  scene_->ClearFrameData();
  EXPECT_EQ(o->GetDrawRecord(), nullptr);
  EXPECT_EQ(scene_->DrawList().Size(), 0);
}

// An object that answers the scene's queueing questions as a test sets them.
class AskedObject : public Object {
public:
  explicit AskedObject(LODShape* shape) : Object(shape, 1, ObjectId(), true) {}
  float FarDrawBonus() const override { return bonus; }
  float LodWeight() const override { return weight; }
  bool IsLodFree() const override { return lodFree; }
  bool UsesFixedLevel() const override { return followsFixedLevel; }
  float bonus = 0.0f;
  float weight = 1.0f;
  bool lodFree = false;
  bool followsFixedLevel = true;
};

TEST_F(SceneLod, TheObjectsAnswersDecideTheCullTheTargetAndTheFixedLevel) {
  // Far-draw bonus: a pebble too small for 300 m is queued with one.
  Ref<LODShape> pebble = ModelWithLevels("pebble.p3d", {10}, 0.01f);
  Ref<AskedObject> marker = new AskedObject(pebble);
  marker->bonus = 25.0f;
  Queue(marker, Vector3(0, 0, 300));
  EXPECT_NE(marker->GetDrawRecord(), nullptr);

  // Weight and freedom from the coverage choice; the coarsest levels of this box are cheap, so
  // a request to choose stays one.
  Ref<LODShape> box = ModelWithLevels("box.p3d", {1000, 10, 2}, 10.0f);
  Ref<AskedObject> plain = new AskedObject(box), heavy = new AskedObject(box), free = new AskedObject(box);
  heavy->weight = 2.0f;
  free->lodFree = true;
  for (AskedObject* o : {plain.GetRef(), heavy.GetRef(), free.GetRef()}) Queue(o, Vector3(0, 0, 100));
  auto record = [](Object* o) { return static_cast<SortObject*>(o->GetDrawRecord()); };
  ASSERT_NE(record(plain), nullptr);
  ASSERT_NE(record(free), nullptr);
  EXPECT_GT(record(plain)->lodTarget, 0.0f);
  EXPECT_FLOAT_EQ(record(heavy)->lodTarget, 2.0f * record(plain)->lodTarget);
  EXPECT_EQ(record(free)->lodTarget, 0.0f);
  EXPECT_EQ(record(free)->requestedLevel, kLevelChoose);

  // The shape's fixed level replaces a request to choose, for an object that follows it; a
  // level the caller gives stays.
  box->SetFixedLevel(1);
  Ref<AskedObject> own = new AskedObject(box);
  own->followsFixedLevel = false;
  scene_->BeginDrawFrame();
  Queue(plain, Vector3(0, 0, 100));
  Queue(own, Vector3(0, 0, 100));
  Queue(heavy, Vector3(0, 0, 100), 2);
  EXPECT_EQ(record(plain)->requestedLevel, 1);
  EXPECT_EQ(record(own)->requestedLevel, kLevelChoose);
  EXPECT_EQ(record(heavy)->requestedLevel, 2);
  scene_->ClearFrameData();
}

// Landscape objects of one block (a run of one shape in their cell's list) fade between levels
// as the block's first object does; the first object of a block and objects outside any list
// start without a fade.
TEST_F(SceneLod, ANewRecordTakesTheFadeOfItsBlocksFirstObject) {
  Landscape land(&engine_, nullptr);
  land.InitTerrainGrid(32, 50.0f);
  scene_->SetLandscape(&land);
  Ref<LODShape> house = ModelWithLevels("house.p3d", {100, 10}, 10.0f);
  Ref<LODShape> shed = ModelWithLevels("shed.p3d", {100, 10}, 5.0f);
  std::vector<Object*> placed;
  for (int i = 0; i < 3; i++) {
    Object* o = Make(i < 2 ? house.GetRef() : shed.GetRef(), ObjectId::Static(1, 1, i));
    o->SetPosition(Vector3(60.0f + 10.0f * i, 0.0f, 75.0f));
    land.AddObject(o);
    placed.push_back(o);
  }
  // Moving a landscape object within its cell sorts the cell's list and rebuilds its blocks.
  land.MoveObject(placed[0], placed[0]->Transform());
  const ObjectListFull* list = land.GetObjectCell(1, 1);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetShapeGroups().Size(), 2);
  const int houses = list->Objects()[0]->GetShape() == house.GetRef() ? 0 : list->GetShapeGroups()[0].end;
  Object* first = list->Objects()[houses].GetRef();
  Object* second = list->Objects()[houses + 1].GetRef();
  Object* lone = houses == 0 ? list->Objects()[2].GetRef() : list->Objects()[0].GetRef();
  ASSERT_EQ(second->GetShape(), house.GetRef());

  auto queue = [&](Object* o) { Queue(o, o->Position()); return static_cast<SortObject*>(o->GetDrawRecord()); };
  SortObject* leader = queue(first);
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(leader->transition[0], kLevelChoose);
  EXPECT_EQ(leader->crossFade, -1.0f);
  leader->transition[0] = 0;
  leader->transition[1] = 1;
  leader->crossFade = 0.25f;
  SortObject* follower = queue(second);
  ASSERT_NE(follower, nullptr);
  EXPECT_EQ(follower->transition[0], 0);
  EXPECT_EQ(follower->transition[1], 1);
  EXPECT_EQ(follower->crossFade, 0.25f);
  SortObject* other = queue(lone);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->transition[0], kLevelChoose);
  EXPECT_EQ(other->crossFade, -1.0f);
  Object* loose = Make(house);
  loose->SetPosition(Vector3(0.0f, 0.0f, 50.0f));
  SortObject* free = queue(loose);
  ASSERT_NE(free, nullptr);
  EXPECT_EQ(free->crossFade, -1.0f);
  scene_->ClearFrameData();
  scene_->SetLandscape(nullptr);
}

// A streamed landscape whose file holds no records: its cells' lists exist only for the
// objects added to them.
class NoRecordsSource : public LandscapeObjectSource {
public:
  bool GetCellRange(int, int, int64_t&, int64_t&) const override { return false; }
  int ModelCount() const override { return 0; }
  RStringCT ModelName(int) const override { return RStringCT(""); }
  QIStream& Stream() override { return stream_; }
  int Version() const override { return 24; }

private:
  QIStrStream stream_;
};

class ReferenceCounting : public Object {
public:
  ReferenceCounting(LODShape* shape, ObjectId id) : Object(shape, 1, id, true) {}
  void OnDrawReference() override { references++; }
  int references = 0;
};

// A record tells each object it takes that it references it, and keeps the cell's list of a
// landscape object in use while it holds the object (as object, root or parent), one use each;
// setting the same object again changes nothing.
TEST_F(SceneLod, ARecordKeepsTheCellOfItsLandscapeObjectsInUse) {
  Landscape land(&engine_, nullptr);
  land.InitTerrainGrid(32, 50.0f);
  land.SetObjectSource(new NoRecordsSource);
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  Ref<LODShape> house = ModelWithLevels("house.p3d", {100}, 10.0f);
  Ref<ReferenceCounting> inCell = new ReferenceCounting(house, ObjectId::Static(1, 1, 0));
  inCell->SetPosition(Vector3(60, 0, 75));
  land.AddObject(inCell.GetRef());
  // The world's own use of the cell it keeps loaded.
  ASSERT_TRUE(land.LockObjectCell(1, 1));
  const ObjectListFull* list = land.GetObjectCell(1, 1);
  ASSERT_NE(list, nullptr);
  const int before = list->GetUsed();
  Ref<ReferenceCounting> loose = new ReferenceCounting(house, ObjectId());
  {
    Ref<SortObject> record = new SortObject();
    record->SetObject(inCell.GetRef());
    record->SetObject(inCell.GetRef());
    EXPECT_EQ(list->GetUsed(), before + 1);
    EXPECT_EQ(inCell->references, 1);
    record->SetRoot(inCell.GetRef());
    EXPECT_EQ(list->GetUsed(), before + 2);
    record->SetObject(loose.GetRef());
    EXPECT_EQ(list->GetUsed(), before + 1);
    EXPECT_EQ(loose->references, 1);
    EXPECT_EQ(record->GetObject(), loose.GetRef());
  }
  // The record's end lets its root go.
  EXPECT_EQ(land.GetObjectCell(1, 1), list);
  EXPECT_EQ(list->GetUsed(), before);
  land.UnlockObjectCell(1, 1);
  TheLandscape = previous;
}

// The finest-level entry queues an object at level 0 outside the budget's choice (a fixed
// request of it), or not drawn while level 0 is not loaded; outside a camera plane, nearer than
// the object's near limit or under a pixel across it is not queued.
TEST_F(SceneLod, TheFinestLevelEntryQueuesLevelZeroOrNothing) {
  Ref<LODShape> crate = ModelWithLevels("crate.p3d", {300, 30}, 1.0f);
  class NearLimited : public Object {
  public:
    NearLimited(LODShape* shape, float limit) : Object(shape, 1, ObjectId(), true), limit_(limit) {}
    float GetNearLimit() const override { return limit_; }

  private:
    float limit_;
  };
  struct Case {
    Vector3 at;
    float nearLimit;
    bool queued;
  } cases[] = {
      {{0, 0, 20}, 0.0f, true},
      {{0, 0, -20}, 0.0f, false},       // behind the camera
      {{0, 0, 20000}, 0.0f, false},     // under a pixel across
      {{0, 0, 20}, 25.0f, false},       // nearer than 25 x the near distance
  };
  for (const Case& c : cases) {
    Ref<Object> o = new NearLimited(crate, c.nearLimit);
    o->SetPosition(c.at);
    scene_->QueueObjectAtFinestLevel(o.GetRef());
    const SortObject* record = static_cast<SortObject*>(o->GetDrawRecord());
    EXPECT_EQ(record != nullptr, c.queued) << c.at.z << " " << c.nearLimit;
    if (record) {
      EXPECT_EQ(record->requestedLevel, 0);
      EXPECT_EQ(record->drawnLevel, kLevelChoose);
      EXPECT_EQ(record->shadowBufferLevel, kLevelNone);
      EXPECT_EQ(record->passType, 2);
      EXPECT_EQ(record->clipMask, 63);
      EXPECT_EQ(record->lodTarget, 0.0f);
      EXPECT_EQ(record->frameId, scene_->DrawList()[0]->frameId);
      // The budget takes level 0 as it is asked, however small the scene's budget.
      scene_->SetSceneComplexity(0.0f);
      std::unique_ptr<DrawGroupSet> set(new DrawGroupSet());
      scene_->AllocateLodBudget(*set);
      ASSERT_EQ(set->GroupCount(), 1);
      EXPECT_EQ(set->Group(0).bins[0].level, 0);
      EXPECT_EQ(scene_->DrawnFaceHistory()[0], 300 + scene_->LandscapeFaceEstimate());
    }
    scene_->ClearFrameData();
  }
}

TEST(CoverageBins, EdgesFallIntoTheFirstAndLastBin) {
  CoverageBinTable t;
  t.Compute();
  EXPECT_FLOAT_EQ(t.values[0], 1.0f);
  EXPECT_NEAR(t.values[39], std::pow(1.5f, 39.0f), t.values[39] * 1e-5f);
  struct Case {
    float target;
    int bin;
  };
  for (const Case& c : {Case{0.0f, 0}, Case{1e-20f, 0}, Case{1e-25f, 0}, Case{1.0f, 0}, Case{1.5f, 1},
                        Case{std::pow(1.5f, 10.0f), 10}, Case{t.values[39], 39}, Case{1e30f, 39}}) {
    EXPECT_EQ(t.BinIndex(c.target), c.bin) << c.target;
  }
}

TEST(FrameArena, BumpsGivesBackOnlyTheLastBlockAndOverflowsToTheHeap) {
  auto arena = std::make_unique<FrameArena>();
  void* a = arena->Allocate(100);
  void* b = arena->Allocate(64);
  EXPECT_TRUE(arena->Owns(a));
  EXPECT_EQ(arena->Top(), 112u + 64u);
  // Not the last block: nothing comes back.
  arena->Free(a, 100);
  EXPECT_EQ(arena->Top(), 176u);
  // The last block grows in place, then goes back.
  EXPECT_EQ(arena->Grow(b, 64, 128), b);
  EXPECT_EQ(arena->Top(), 112u + 128u);
  arena->Free(b, 128);
  EXPECT_EQ(arena->Top(), 112u);
  // Beyond the arena: the heap, with the contents copied when growing.
  void* big = arena->Allocate(FrameArena::kBytes);
  EXPECT_FALSE(arena->Owns(big));
  arena->Free(big, FrameArena::kBytes);
  auto* c = static_cast<unsigned char*>(arena->Allocate(16));
  c[0] = 42;
  arena->Allocate(16);
  auto* grown = static_cast<unsigned char*>(arena->Grow(c, 16, FrameArena::kBytes));
  EXPECT_FALSE(arena->Owns(grown));
  EXPECT_EQ(grown[0], 42);
  arena->Free(grown, FrameArena::kBytes);
  arena->Reset();
  EXPECT_EQ(arena->Top(), 0u);
}

// The level each record's bin was given.
std::map<const Object*, int> ChosenLevels(DrawGroupSet& set) {
  std::map<const Object*, int> levels;
  for (int g = 0; g < set.GroupCount(); g++) {
    DrawGroup& group = set.Group(g);
    for (int b = 0; b < group.bins.Size(); b++) {
      for (int r = 0; r < group.bins[b].records.Size(); r++) {
        levels[group.bins[b].records[r]->GetObject()] = group.bins[b].level;
      }
    }
  }
  return levels;
}

// A level that is held but counts as loaded only once it was asked for with loading allowed.
class DeferredLevel : public ShapeRef {
public:
  explicit DeferredLevel(Shape* shape) : ShapeRef(shape) {}
  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return true; }
  bool IsLoaded() const override { return loaded; }
  bool Request(bool loadNow) override {
    if (loadNow) loaded = true;
    return loaded;
  }
  bool loaded = false;
};

// Levels for a distance: the target is the screen coverage (screen area x projection factors x
// box size^2 / d, the box size (6 + 6 + 6) / 6 = 3) times the LOD factor, and the level the one
// whose faces are nearest to it within 1.5 x target + 200 (level 0 when it has no more faces).
class SceneLodDistance : public SceneLod {
protected:
  void SetUp() override {
    SceneLod::SetUp();
    scene_->SetLODFactor(0.1f);
  }
  // The squared distance at which a model of box size 3 and scale 1 has the face target t.
  float DistanceFor(float target) const {
    const Camera* c = scene_->GetCamera();
    const float screen = scene_->GetScreenArea() * c->InvLeft() * c->InvTop();
    return screen * 9.0f * 0.1f / target;
  }
};

TEST_F(SceneLodDistance, LevelsFollowTheFaceTargetOfTheCoverage) {
  Ref<LODShape> tank = ModelWithLevels("tank.p3d", {4000, 1000, 250, 60}, 3.0f);
  struct Case {
    float target;
    int level;
  };
  for (const Case& c : {Case{5000, 0}, Case{1000, 1}, Case{240, 2}, Case{5, 3}}) {
    const float d = DistanceFor(c.target);
    EXPECT_EQ(scene_->ShapeLevelFromDistance2(tank, d, 1.0f), c.level) << c.target;
    EXPECT_EQ(scene_->PreloadShapeLevelFromDistance2(tank, d, 1.0f), c.level) << c.target;
  }
  // Twice the scale is four times the target: 250 faces wanted become 1000.
  EXPECT_EQ(scene_->ShapeLevelFromDistance2(tank, DistanceFor(250), 2.0f), 1);
  EXPECT_EQ(scene_->ShapeLevelFromDistance2(tank, DistanceFor(250), 0.0f), kNoLevel);
  Ref<LODShape> empty = new LODShape("empty.p3d", 1000.0f);
  EXPECT_EQ(scene_->ShapeLevelFromDistance2(empty, 100.0f, 1.0f), kNoLevel);
  EXPECT_EQ(scene_->PreloadShapeLevelFromDistance2(empty, 100.0f, 1.0f), kNoLevel);
  EXPECT_EQ(scene_->ShapeLevelFromDistance2(nullptr, 100.0f, 1.0f), kNoLevel);
  EXPECT_EQ(scene_->PreloadShapeLevelFromDistance2(nullptr, 100.0f, 1.0f), kNoLevel);
}

// A wanted level that is not loaded loads only while the frame's loading time lasts; until then
// the drawing takes the ready level nearest in faces (250 before 4000) and preloading answers
// not ready.
TEST_F(SceneLodDistance, AnUnloadedLevelLoadsOnlyWithinTheFrameTime) {
  Ref<LODShape> tank = new LODShape("tank.p3d", 1000.0f);
  tank->AddShape(LevelWithFaces(4000, 3.0f), 1.0f);
  Ref<DeferredLevel> deferred = new DeferredLevel(LevelWithFaces(1000, 3.0f));
  tank->AddLevelRef(deferred.GetRef(), 2.0f);
  tank->AddShape(LevelWithFaces(250, 3.0f), 4.0f);
  tank->AddShape(LevelWithFaces(60, 3.0f), 8.0f);
  tank->SetBox(Vector3(-3, -3, -3), Vector3(3, 3, 3));
  tank->CalculateBoundingSphere(true);
  const float d = DistanceFor(1000);
  FrameTimeBudget& budget = GFrameTimeBudget();
  budget.Start(0.0f);
  EXPECT_EQ(scene_->ShapeLevelFromDistance2(tank, d, 1.0f), 2);
  EXPECT_EQ(scene_->PreloadShapeLevelFromDistance2(tank, d, 1.0f), -1);
  EXPECT_FALSE(deferred->loaded);
  budget.Start(1.0f);
  EXPECT_EQ(scene_->PreloadShapeLevelFromDistance2(tank, d, 1.0f), 1);
  EXPECT_TRUE(deferred->loaded);
  EXPECT_EQ(scene_->ShapeLevelFromDistance2(tank, d, 1.0f), 1);
  budget.Start(0.0f);
}

// A bin sums its instances and the face counts of a drawn request as its records are grouped:
// the queueing's face count while it belongs to the record's frame and level, else the object's
// own (a record another entry point changed).
TEST_F(SceneLod, BinsSumInstancesAndRequestedFaces) {
  Ref<LODShape> box = ModelWithLevels("box.p3d", {100, 10, 4}, 2.0f);
  Object* a = Make(box);
  Object* b = Make(box);
  Queue(a, Vector3(0, 0, 20), 1);
  Queue(b, Vector3(0, 0, 20), 2);
  static_cast<SortObject*>(b->GetDrawRecord())->requestedLevel = 1;
  static_cast<SortObject*>(b->GetDrawRecord())->endInstance = 3;
  auto set = std::make_unique<DrawGroupSet>();
  set->AddSortObjects(scene_->DrawList().Data(), scene_->DrawList().Size());
  ASSERT_EQ(set->GroupCount(), 2);
  bool found = false;
  DrawGroupKey key = DrawGroupKey::Of(*static_cast<SortObject*>(b->GetDrawRecord()));
  const int at = set->FindGroup(key, found);
  ASSERT_TRUE(found);
  const DrawBin& bin = set->Group(at).bins[0];
  EXPECT_EQ(bin.Instances(), 3);
  EXPECT_EQ(bin.requestedFaces, 3 * 10);
  const DrawBin& other = set->Group(1 - at).bins[0];
  EXPECT_EQ(other.Instances(), 1);
  EXPECT_EQ(other.requestedFaces, 10);
}

TEST_F(SceneLod, GroupLookupBeyondTheLastGroupAppends) {
  Ref<LODShape> box = ModelWithLevels("box.p3d", {100, 10}, 2.0f);
  Queue(Make(box), Vector3(0, 0, 20));
  Queue(Make(box), Vector3(0, 0, 40), 1);
  auto set = std::make_unique<DrawGroupSet>();
  set->AddSortObjects(scene_->DrawList().Data(), scene_->DrawList().Size());
  ASSERT_EQ(set->GroupCount(), 2);
  DrawGroupKey key = set->Group(1).key;
  bool found = false;
  EXPECT_EQ(set->FindGroup(key, found), 1);
  EXPECT_TRUE(found);
  key.parent = reinterpret_cast<const Object*>(~uintptr_t{0});
  EXPECT_EQ(set->FindGroup(key, found), 2);
  EXPECT_FALSE(found);
  key = set->Group(0).key;
  key.shape = nullptr;
  EXPECT_EQ(set->FindGroup(key, found), 0);
  EXPECT_FALSE(found);
}

// Shadows of the main light need it strong enough to show them: by full day yes; at night the
// sun's share is gone, while the moon as the main light casts them; sun and moon evenly blended,
// or without a sun and moon light, no.
TEST_F(SceneLod, SunShadowsFollowTheSunStrength) {
  EXPECT_FALSE(scene_->SunShadowsAllowed());
  scene_->SetSunMoonLight(new SunMoonLight());
  EXPECT_FLOAT_EQ(scene_->GetSunMoonLight()->SunStrength(), 1.0f);
  EXPECT_TRUE(scene_->SunShadowsAllowed());
  // 1985-07-02 at midnight.
  SunMoonLight& light = *scene_->GetSunMoonLight();
  light.Recalculate(1985, 0.5f, 0.0f);
  struct Case {
    float sunWeight;
    bool allowed;
  };
  for (const Case& c : {Case{1.0f, false}, Case{0.0f, true}, Case{0.5f, false}, Case{0.52f, false}}) {
    light.SetMainLight(Color(1, 1, 1, 1), Color(0.5f, 0.5f, 0.5f, 1), Color(1, 1, 1, 1), c.sunWeight);
    EXPECT_EQ(scene_->SunShadowsAllowed(), c.allowed) << c.sunWeight;
  }
}

// The night factor the scripts and the sky read is the main light's light visibility: 1 at
// midnight, 0 at noon, 0 without a sun and moon light.
TEST_F(SceneLod, TheNightFactorIsTheMainLightsLightVisibility) {
  EXPECT_EQ(scene_->GetNightFactor(), 0.0f);
  scene_->SetSunMoonLight(new SunMoonLight());
  SunMoonLight& light = *scene_->GetSunMoonLight();
  light.Recalculate(1985, 0.5f, 0.0f);  // 1985-07-02 at midnight
  EXPECT_FLOAT_EQ(scene_->GetNightFactor(), 1.0f);
  light.Recalculate(1985, 0.5f, 0.5f);  // at noon
  EXPECT_FLOAT_EQ(scene_->GetNightFactor(), 0.0f);
  EXPECT_EQ(scene_->GetNightFactor(), light.GetLightVisibility());
}

// Records split into groups by key (ordered by the level word, whose top byte is the requested
// level) and, inside a group, into coverage bins that keep the smallest squared distance.
TEST(DrawGroupSet, GroupsByKeyAndBinsByCoverage) {
  struct Rec {
    int8_t requested;
    float target;
    float distance2;
  };
  // Bins: 1.5^5 = 7.59 (targets 7 and 8), 1.5^0 (target 0), 1.5^39 (a huge target).
  const Rec recs[] = {{2, 7.0f, 900.0f}, {-1, 8.0f, 400.0f}, {-1, 7.0f, 2500.0f},
                      {-1, 0.0f, 100.0f}, {-1, 1e30f, 50.0f}};
  std::vector<Ref<SortObject>> records;
  LODShape* shape = reinterpret_cast<LODShape*>(uintptr_t{0x1000});
  for (const Rec& r : recs) {
    Ref<SortObject> o = new SortObject();
    o->shape = shape;
    o->requestedLevel = r.requested;
    o->lodTarget = r.target;
    o->distance2 = r.distance2;
    records.push_back(o);
  }
  auto set = std::make_unique<DrawGroupSet>();
  set->AddSortObjects(records.data(), static_cast<int>(records.size()));
  ASSERT_EQ(set->GroupCount(), 2);
  // Requested level 2 orders before 255 (to be chosen).
  EXPECT_EQ(set->Group(0).key.RequestedLevel(), 2);
  EXPECT_EQ(set->Group(1).key.RequestedLevel(), -1);
  const DrawGroup& chosen = set->Group(1);
  ASSERT_EQ(chosen.bins.Size(), 3);
  struct Bin {
    int index;
    int records;
    float minDistance2;
  };
  const Bin bins[] = {{5, 2, 400.0f}, {0, 1, 100.0f}, {39, 1, 50.0f}};
  for (int b = 0; b < 3; b++) {
    const DrawBin& bin = const_cast<DrawGroup&>(chosen).bins[b];
    EXPECT_EQ(bin.index, bins[b].index) << b;
    EXPECT_EQ(bin.records.Size(), bins[b].records) << b;
    EXPECT_FLOAT_EQ(bin.minDistance2, bins[b].minDistance2) << b;
    EXPECT_EQ(bin.key.RequestedLevel(), -1);
  }
  EXPECT_NEAR(records[1]->binValue, 7.59375f, 1e-4f);
  EXPECT_FLOAT_EQ(records[3]->binValue, 1.0f);
  EXPECT_NEAR(records[4]->binValue, std::pow(1.5f, 39.0f), std::pow(1.5f, 39.0f) * 1e-5f);
}

// Each pass type and distance lands in its one list; the near test is strict and never uses a
// near distance below 100 m.
TEST(DrawGroupSet, PassSplitByPassTypeAndNearDistance) {
  using L = DrawGroupSet;
  struct Case {
    int passType;
    float minDistance2;
    float nearObjectDistance;
    int level;
    int list;  // -1: in no list
  };
  const Case cases[] = {
      {-3, 9999.0f, 50.0f, 0, L::nearOpaqueGroups},   {-3, 10000.0f, 50.0f, 0, L::farOpaqueGroups},
      {-3, 30000.0f, 200.0f, 1, L::nearOpaqueGroups}, {-2, 9999.0f, 100.0f, 0, L::nearSemiGroups},
      {-2, 10000.0f, 100.0f, 0, L::farOpaqueGroups},  {0, 9999.0f, 100.0f, 0, L::nearSemiGroups},
      {0, 10000.0f, 100.0f, 0, L::farSemiGroups},     {1, 1.0f, 100.0f, 0, L::surfaceGroups},
      {2, 1.0f, 100.0f, 0, L::alphaGroups},           {3, 1.0f, 100.0f, 0, L::pass3Groups},
      {4, 1.0f, 100.0f, 0, L::pass4Groups},           {-1, 1.0f, 100.0f, 0, L::farOpaqueGroups},
      {128, 1.0f, 100.0f, 0, L::farOpaqueGroups},     {-3, 1.0f, 100.0f, kNoLevel, -1},
  };
  for (const Case& c : cases) {
    auto set = std::make_unique<DrawGroupSet>();
    DrawBin bin;
    bin.level = static_cast<int8_t>(c.level);
    bin.passType = c.passType;
    bin.minDistance2 = c.minDistance2;
    set->AddToPassLists(bin, c.nearObjectDistance);
    for (int l = 0; l < DrawGroupSet::kPassLists; l++) {
      const auto& list = set->List(static_cast<DrawGroupSet::PassList>(l));
      EXPECT_EQ(list.Size(), l == c.list ? 1 : 0)
          << "pass " << c.passType << " d2 " << c.minDistance2 << " near " << c.nearObjectDistance << " list " << l;
      if (list.Size() == 1) {
        EXPECT_EQ(list[0], &bin);
      }
    }
  }
}

// Two models at fixed places: the levels the budget gives each object.
class SceneLodBudget : public SceneLod {
protected:
  void SetUp() override {
    SceneLod::SetUp();
    tank_ = ModelWithLevels("tank.p3d", {4000, 1000, 250, 60}, 3.0f);
    tree_ = ModelWithLevels("tree.p3d", {1500, 300, 40}, 4.0f);
    for (int i = 0; i < 12; i++) {
      const float z = 8.0f * static_cast<float>(i * i + 1);
      Queue(Make(i % 2 ? tree_.GetRef() : tank_.GetRef()), Vector3(static_cast<float>(i), 0, z));
    }
    // One fixed request and one that is not drawn.
    Queue(Make(tank_), Vector3(0, 0, 30), 2);
    Queue(Make(tree_), Vector3(0, 0, 30), kNoLevel);
  }
  std::vector<int> Levels(DrawGroupSet& set) {
    const std::map<const Object*, int> chosen = ChosenLevels(set);
    std::vector<int> levels;
    for (const Ref<Object>& o : objects_) {
      const auto it = chosen.find(o.GetRef());
      levels.push_back(it == chosen.end() ? -2 : it->second);
    }
    return levels;
  }
  int Faces(const Object* o, int level) {
    return level < 0 || level == kNoLevel ? 0 : o->GetShape()->LevelRef(level)->GetFaceCount();
  }

  Ref<LODShape> tank_, tree_;
};

TEST_F(SceneLodBudget, LevelsAreFixedForAFixedSceneAndStayWithinTheBudget) {
  scene_->SetSceneComplexity(20000.0f);
  auto set = std::make_unique<DrawGroupSet>();
  scene_->AllocateLodBudget(*set);
  const std::vector<int> levels = Levels(*set);
  // Derived by hand from the rules, not taken from the code (screen 1280 x 720, projection
  // factors 1, box sizes 3 and 4, a = 0.03, terrain reserve (900 x 0.02)^2 = 324):
  // - the last four (-2) are culled by size: the tank at 520 m has F x d = 34.7 x 270464 =
  //   9.4e6 above P = 9 x 921600 = 8.3e6;
  // - objects 4 to 7 (targets 448, 341, 95, 92) request their coarsest level in queueing, as
  //   the mean of the two coarsest face counts (155 and 170) exceeds 0.3 x the target;
  // - fixed: 60 + 40 + 60 + 40 + 250 (the request of level 2) + 324 = 774; the weight is the
  //   bin values of objects 0 to 3 (bins 29, 27, 21, 19): 127834 + 56815 + 4988 + 2217 =
  //   191854, so f = 19226 / 191854 = 0.1002;
  // - second pass: objects 0 and 1 (12810 >= 4000 and 5693 >= 1500 faces) take level 0, the
  //   fixed faces become 6274 and f rises to its cap 0.3;
  // - third pass: the tank's bin 21 wants 1496 faces (nearest 1000, level 1), the tree's bin 19
  //   665 (nearest 300, level 1); 7574 faces are drawn.
  const std::vector<int> golden = {0, 0, 1, 1, 3, 2, 3, 2, -2, -2, -2, -2, 2, 127};
  EXPECT_EQ(levels, golden) << ::testing::PrintToString(levels);
  EXPECT_EQ(scene_->DrawnFaceHistory()[0], 7574);
  // The drawn faces plus the terrain's reserve are what the history records, within the budget.
  int faces = scene_->LandscapeFaceEstimate();
  for (size_t i = 0; i < objects_.size(); i++) faces += Faces(objects_[i].GetRef(), levels[i]);
  EXPECT_EQ(scene_->DrawnFaceHistory()[0], faces);
  EXPECT_LE(faces, 20000);
  const float a = std::fmax(0.1f / scene_->GetLODFarFactor(), 0.03f);
  EXPECT_GE(scene_->GetLODFactor(), a);
  EXPECT_LE(scene_->GetLODFactor(), 0.3f);

  // The same scene again gives the same levels.
  auto again = std::make_unique<DrawGroupSet>();
  scene_->AllocateLodBudget(*again);
  EXPECT_EQ(Levels(*again), levels);
  EXPECT_EQ(scene_->DrawnFaceHistory()[1], faces);

  // The groups reach the pass lists: every drawn bin once (all opaque here).
  int listed = 0;
  for (int l = 0; l < DrawGroupSet::kPassLists; l++) listed += set->List(static_cast<DrawGroupSet::PassList>(l)).Size();
  int drawnBins = 0;
  for (int g = 0; g < set->GroupCount(); g++) {
    for (int b = 0; b < set->Group(g).bins.Size(); b++) drawnBins += set->Group(g).bins[b].level != kNoLevel;
  }
  EXPECT_EQ(listed, drawnBins);
}

TEST_F(SceneLodBudget, NoComplexityLeavesTheFactorAtItsLowerBound) {
  scene_->SetSceneComplexity(0.0f);
  auto set = std::make_unique<DrawGroupSet>();
  scene_->AllocateLodBudget(*set);
  const float a = std::fmax(0.1f / scene_->GetLODFarFactor(), 0.03f);
  EXPECT_FLOAT_EQ(scene_->GetLODFactor(), a);
  // Still drawn, at the coarsest levels the lower bound allows.
  const std::vector<int> levels = Levels(*set);
  for (size_t i = 0; i < 8; i++) EXPECT_GE(levels[i], 0) << i;
}

// The factor after the budget: the faces left over, spread over four times the screen area,
// raise it when that is more than the factor the levels were chosen with (derived by hand: 40
// tanks 8 m away in coverage bin 29, of value 1.5^29 = 127834 each, weight 5113360; the
// terrain's reserve 324; a = 0.03; 4 x 1280 x 720 = 3686400):
// - 200000: f = 199676 / 5113360 = 0.039050, a target of 4992 faces takes the 1000-face level,
//   40324 faces drawn, l = 159676 / 3686400 = 0.043315 > f: the factor becomes l;
// - 150000: f = 149676 / 5113360 = 0.02927, raised to a = 0.03; l = 109676 / 3686400 = 0.02975
//   stays below it;
// - 600000: f = 0.117276, a target of 14992 takes the 10000-face level, 400324 faces drawn,
//   l = 0.05417 < f.
// A model's special levels (shadow volume, geometry, fire geometry) have fewer faces than its
// coarsest graphical level, yet they are never drawn as the model: a small or far object is
// drawn with its coarsest graphical level by every choice of the scene.
TEST_F(SceneLodDistance, SpecialLevelsAreNeverChosenForDrawing) {
  Ref<LODShape> man = ModelWithLevels("man.p3d", {400, 100, 30}, 3.0f);
  man->AddShape(LevelWithFaces(12, 3.0f), 10000.0f);
  man->AddShape(LevelWithFaces(12, 3.0f), 1e13f);
  man->AddShape(LevelWithFaces(6, 3.0f), 7e15f);
  man->ScanSpecialLevels();
  EXPECT_EQ(GraphicalLevelCount(man), 3);
  for (float target : {400.0f, 30.0f, 8.0f, 1.0f}) {
    const float d = DistanceFor(target);
    const int expected = target >= 400.0f ? 0 : 2;
    EXPECT_EQ(scene_->ShapeLevelFromDistance2(man, d, 1.0f), expected) << target;
    EXPECT_EQ(scene_->PreloadShapeLevelFromDistance2(man, d, 1.0f), expected) << target;
  }
  // Queued near and far, the budget gives every drawn object a graphical level.
  for (int i = 0; i < 8; i++) Queue(Make(man), Vector3(0, 0, 5.0f + 40.0f * static_cast<float>(i * i)));
  scene_->SetSceneComplexity(300.0f);
  auto set = std::make_unique<DrawGroupSet>();
  scene_->AllocateLodBudget(*set);
  const std::map<const Object*, int> chosen = ChosenLevels(*set);
  ASSERT_FALSE(chosen.empty());
  for (const auto& [object, level] : chosen) {
    if (level != kNoLevel) {
      EXPECT_LT(level, 3) << "level " << level;
    }
  }
}

TEST_F(SceneLod, FacesLeftOverRaiseTheFactorByTheScreenArea) {
  Ref<LODShape> tank = ModelWithLevels("tank.p3d", {100000, 20000, 10000, 1000}, 3.0f);
  for (int i = 0; i < 40; i++) Queue(Make(tank.GetRef()), Vector3(static_cast<float>(i % 5) - 2.0f, 0, 8.0f));
  struct Case {
    float complexity, budgetFactor, factor;
    int drawn;
  };
  for (const Case c : {Case{200000.0f, 0.0390498f, 0.0433149f, 40324}, Case{150000.0f, 0.03f, 0.03f, 40324},
                       Case{600000.0f, 0.117276f, 0.117276f, 400324}}) {
    scene_->SetSceneComplexity(c.complexity);
    auto set = std::make_unique<DrawGroupSet>();
    scene_->AllocateLodBudget(*set);
    EXPECT_EQ(scene_->DrawnFaceHistory()[0], c.drawn) << c.complexity;
    EXPECT_NEAR(scene_->GetBudgetLodFactor(), c.budgetFactor, 1e-6f) << c.complexity;
    EXPECT_NEAR(scene_->GetLODFactor(), c.factor, 1e-6f) << c.complexity;
  }
}

// Levels whose readiness the test sets.
class FakeLevels : public ShapeLevelProbe {
public:
  int LevelCount() const override { return static_cast<int>(faces.size()); }
  int Faces(int level) const override { return faces[level]; }
  bool CheckLevelLoaded(int level, bool wait) override { return loaded[level]; }
  bool IsLevelReady(int level) const override { return loaded[level]; }
  float TextureReadiness(int level, float) override { return textures[level]; }
  void EnsureData(int level) override { ensured = level; }
  std::vector<int> faces;
  std::vector<bool> loaded;
  std::vector<float> textures;
  int ensured = -1;
};

TEST(ReadyLevelNear, FallsBackToTheNearestReadyLevelByFacesAndScore) {
  FakeLevels s;
  s.faces = {1000, 500, 200, 100};
  struct Case {
    std::vector<bool> loaded;
    std::vector<float> textures;
    int level;
    bool allowCoarsest;
    int preferred;
    int expected;
  };
  const std::vector<Case> cases = {
      // Ready with its textures: itself; outside the range or the preferred level: as given.
      {{true, true, true, true}, {1, 1, 1, 1}, 1, false, -1, 1},
      {{false, false, false, false}, {0, 0, 0, 0}, 7, false, -1, 7},
      {{false, false, false, false}, {0, 0, 0, 0}, 2, false, 2, 2},
      // Not loaded: a loaded preferred level wins.
      {{false, false, false, true}, {1, 1, 1, 1}, 1, false, 3, 3},
      // The finer neighbour fully ready, the next coarser nearer in faces: the coarser one.
      {{true, false, true, true}, {1, 1, 1, 1}, 1, false, -1, 2},
      // Only the finer neighbour is ready.
      {{true, false, false, false}, {1, 1, 1, 1}, 1, false, -1, 0},
      // Partly ready levels: the highest score, (faces(j) / faces(L) x 0.8 + 0.2) x readiness.
      // Level 2: (0.4 x 0.8 + 0.2) x 0.9 = 0.468; level 3: (0.2 x 0.8 + 0.2) x 1.0 ... level 3 is
      // fully ready, so it is the best match.
      {{false, false, true, true}, {0, 0, 0.9f, 1}, 1, false, -1, 3},
      {{false, false, true, true}, {0, 0, 0.9f, 0.9f}, 1, false, -1, 2},
      {{false, false, true, true}, {0, 0, 0.3f, 0.9f}, 1, false, -1, 3},
      // The wanted level loaded with half its textures beats a coarser level scoring less.
      {{false, true, false, true}, {0, 0.5f, 0, 0.9f}, 1, false, -1, 1},
      // Nothing ready: the coarsest when allowed, else none.
      {{false, false, false, false}, {0, 0, 0, 0}, 1, true, -1, 3},
      {{false, false, false, false}, {0, 0, 0, 0}, 1, false, -1, -1},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    s.loaded = c.loaded;
    s.textures = c.textures;
    EXPECT_EQ(ReadyLevelNear(c.level, s, c.allowCoarsest, 4, 100.0f, c.preferred), c.expected) << "case " << i;
  }
}

TEST(NearestReadyLevel, TakesTheReadyLevelNearestInFaces) {
  FakeLevels s;
  s.faces = {1000, 500, 450, 100};
  s.textures = {1, 1, 1, 1};
  s.loaded = {true, false, true, true};
  EXPECT_EQ(NearestReadyLevel(0, 1, s, 4), 2);
  EXPECT_EQ(s.ensured, 2);
  s.loaded = {true, false, false, false};
  EXPECT_EQ(NearestReadyLevel(0, 1, s, 4), 0);
  s.loaded = {false, false, false, false};
  EXPECT_EQ(NearestReadyLevel(0, 1, s, 4), -1);
  EXPECT_EQ(NearestReadyLevel(0, 5, s, 4), 5);
  EXPECT_EQ(NearestReadyLevel(1, 1, s, 2), -1);
}

}  // namespace
