#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "core/math/random_generator.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render/lod/sort_object.hpp"
#include "sim/effects/particles/particles.hpp"
#include "support/scoped_view_distances.hpp"
#include "tests/world/frame/test_frame_landscape.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/frame/view_distances.hpp"
#include "world/frame/world_frame_state.hpp"

namespace world_test {
namespace {

// A 4 x 5 x 4 m box model of one level.
Ref<LODShape> HouseModel() {
  Ref<LODShape> model = new LODShape("house", 1000.0f);
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(-2, 0, -2), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(2, 5, 2), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(2, 0, 2), Vector3(0, 1, 0), 0, 0, 0);
  for (int i = 0; i < 12; i++) level->Faces().Add({0, 1, 2});
  level->RecalculateBounds();
  model->AddShape(level.GetRef(), 1.0f);
  model->SetBox(Vector3(-2, 0, -2), Vector3(2, 5, 2));
  model->CalculateBoundingSphere(true);
  return model;
}

// An effect entity that records the fade it was asked for (with a model: one that is drawn).
class FadingEntity : public Entity {
public:
  explicit FadingEntity(LODShape* model = nullptr) : Entity(nullptr, model) {}
  void Fade(float remaining) override { fade = remaining; }
  float fade = -1.0f;
};

class CollectVisibleTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    test_support::ScopedViewDistances::Reset();
    world_->SetFrameLandscape(&land_);
  }
  void TearDown() override {
    world_->SetFrameLandscape(nullptr);
    WorldTest::TearDown();
  }
  // Places the camera at (x, y, z) looking along dir.
  void Place(const Vector3& position, const Vector3& dir) {
    Matrix4P t;
    t.SetDirectionAndUp(dir, Vector3(0, 1, 0));
    t.SetPosition(position);
    Camera& camera = world_->Frame().camera;
    camera.SetTransform(t);
    camera.SetPerspective(0.07f, 2000, 0.7f, 0.5f, 100, 70, 2000);
    camera.UpdateProjection(nullptr);
  }
  // The draw-list entry the object was submitted with this frame (null for none).
  const SortObject* Submitted(const Object* object) const {
    const Scene& scene = world_->GetScene();
    for (const Ref<SortObject>& entry : scene.DrawList()) {
      if (entry->GetObject() == object && entry->frameTag == scene.GetFrameTag()) return entry.GetRef();
    }
    return nullptr;
  }
  int SubmittedCount() const {
    const Scene& scene = world_->GetScene();
    int n = 0;
    for (const Ref<SortObject>& entry : scene.DrawList()) n += entry->frameTag == scene.GetFrameTag() ? 1 : 0;
    return n;
  }
  // The next frame: what was submitted so far belongs to the last one.
  void NextFrame() {
    world_->GetScene().ReleaseCameraLists();
    world_->GetScene().BeginDrawFrame();
  }

  TestFrameLandscape land_{16, 50.0f};
  test_support::ScopedViewDistances viewDistances_;
};

TEST_F(CollectVisibleTest, ShadowsOffLeaveTheObjectDistanceAsTheRadius) {
  world_->GetScene().SetFogDistance(5000);
  // A shadow quality change lets the world recompute its distances: the test's come after.
  world_->GetScene().SetShadowQuality(0);
  GViewDistances.objectViewDistance = 120;
  GViewDistances.shadowDistance = 40;
  Place(Vector3(400, 2, 400), Vector3(0, 0, 1));
  ASSERT_TRUE(world_->CollectVisibleObjects(nullptr, false, FLT_MAX));
  // The camera rectangle: (400 +- 120) / 50 -> cells 5 .. 11 (end exclusive).
  EXPECT_EQ(world_->Frame().landscapePreload.Target(), (CellRect{5, 5, 11, 11}));
  world_->GetScene().SetShadowQuality(1);
  GViewDistances.objectViewDistance = 120;
  GViewDistances.shadowDistance = 40;
  world_->CollectVisibleObjects(nullptr, false, FLT_MAX);
  // max(120, max(40, 100) + 40 = 140): (400 +- 140) / 50 -> 5 .. 11 as well, but from 5.2.
  EXPECT_EQ(world_->Frame().landscapePreload.Target(), (CellRect{5, 5, 11, 11}));
  GViewDistances.shadowDistance = 100;  // reach 200: 4 .. 12
  world_->CollectVisibleObjects(nullptr, false, FLT_MAX);
  EXPECT_EQ(world_->Frame().landscapePreload.Target(), (CellRect{4, 4, 12, 12}));
}

TEST_F(CollectVisibleTest, ARadiusOfZeroStillProcessesTheGridBorder) {
  world_->GetScene().SetFogDistance(0);
  world_->GetScene().SetShadowQuality(0);
  GViewDistances.objectViewDistance = 0;
  // At the grid's corner, looking along the border.
  Place(Vector3(10, 2, 10), Vector3(0, 0, 1));
  land_.cellQueries = 0;
  ASSERT_TRUE(world_->CollectVisibleObjects(nullptr, false, FLT_MAX));
  EXPECT_GE(land_.cellQueries, 1);
}

TEST_F(CollectVisibleTest, PreloadRegionCollapsesToTheCameraCellAndGrowsOnePerPass) {
  Place(Vector3(425, 2, 425), Vector3(0, 0, 1));  // cell (8, 8)
  PreloadRegion& region = world_->Frame().landscapePreload;
  region.SetTarget(land_, CellRect{0, 0, 2, 2});
  world_->CollectVisibleObjects(nullptr, true, 200.0f);  // 4 cells
  EXPECT_EQ(region.Target(), (CellRect{8, 8, 9, 9}));
  std::vector<CellRect> targets;
  for (int pass = 0; pass < 6; pass++) {
    world_->CollectVisibleObjects(nullptr, true, 200.0f);
    targets.push_back(region.Target());
  }
  EXPECT_EQ(targets[0], (CellRect{7, 7, 10, 10}));
  EXPECT_EQ(targets[1], (CellRect{6, 6, 11, 11}));
  EXPECT_EQ(targets[2], (CellRect{5, 5, 12, 12}));
  EXPECT_EQ(targets[3], (CellRect{4, 4, 13, 13}));
  EXPECT_EQ(targets[5], (CellRect{4, 4, 13, 13}));  // the radius is reached
}

TEST_F(CollectVisibleTest, EffectEntitiesStayBoundedAndTheOldestFade) {
  struct Case {
    int count, left, faded;
  };
  for (const Case& c : {Case{10101, 10000, 1000}, Case{10100, 10100, 1100}, Case{9000, 9000, 0}}) {
    std::vector<Ref<FadingEntity>> all;
    for (int i = 0; i < c.count; i++) {
      Ref<FadingEntity> e(new FadingEntity());
      all.push_back(e);
      world_->AddTransient(e);
    }
    world_->CollectVisibleObjects(nullptr, false, FLT_MAX);
    EXPECT_EQ(world_->GetTransients().Size(), c.left) << c.count;
    const int dropped = c.count - c.left;
    for (int i = 0; i < dropped; i++) EXPECT_TRUE(all[static_cast<size_t>(i)]->IsDeleted());
    int faded = 0;
    for (int i = dropped; i < c.count; i++) faded += all[static_cast<size_t>(i)]->fade >= 0.0f ? 1 : 0;
    EXPECT_EQ(faded, c.faded) << c.count;
    if (c.faded > 0) {
      EXPECT_TRUE(all[static_cast<size_t>(dropped)]->fade >= 0.0f);
      EXPECT_FALSE(all[static_cast<size_t>(dropped + c.faded)]->fade >= 0.0f);
    }
    world_->GetScene().ReleaseCameraLists();
    world_->CollectVisibleObjects(nullptr, false, FLT_MAX);
    EXPECT_LE(world_->GetTransients().Size(), 10100);
    // Effects without a model are not drawn.
    EXPECT_EQ(SubmittedCount(), 0);
    world_->GetScene().ReleaseCameraLists();
    const_cast<RefArray<Entity>&>(world_->GetTransients()).Clear();
  }
}

TEST_F(CollectVisibleTest, NoSpansSubmitNoLandscapeObjectsButStillTheEffects) {
  Ref<LODShape> model = HouseModel();
  Ref<Object> always = new Object(model.GetRef(), 1, ObjectId(), true);
  always->SetPosition(Vector3(-5010, 0, -5010));
  land_.always.push_back(FrameAlwaysPresent{always.GetRef(), 1, 0});
  Ref<FadingEntity> effect(new FadingEntity(model.GetRef()));
  effect->SetPosition(Vector3(-5010, 2, -5010));
  world_->AddTransient(effect);
  Place(Vector3(-5000, 2, -5000), Vector3(-1, 0, -1));  // off the grid, looking away
  EXPECT_FALSE(world_->CollectVisibleObjects(nullptr, false, FLT_MAX));
  EXPECT_EQ(Submitted(always.GetRef()), nullptr);
  const SortObject* smoke = Submitted(effect.GetRef());
  ASSERT_NE(smoke, nullptr);
  // Effects cast no shadows.
  EXPECT_EQ(smoke->shadowBufferLevel, kLevelNone);
  NextFrame();
  // Over the grid the always-present object is submitted for the scene to choose its level.
  Place(Vector3(400, 2, 400), Vector3(0, 0, 1));
  always->SetPosition(Vector3(420, 0, 430));
  effect->SetPosition(Vector3(420, 2, 440));
  EXPECT_TRUE(world_->CollectVisibleObjects(nullptr, false, FLT_MAX));
  const SortObject* entry = Submitted(always.GetRef());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->requestedLevel, kLevelChoose);
  EXPECT_EQ(SubmittedCount(), 2);
  NextFrame();
  world_->GetScene().ClearFrameData();
}

// A cell with one level group and objects that a hill in front hides or not.
// The world's step leaves a particle's frame for drawing: collecting the frame builds it, and
// it is the frame the particle would have had stepped on its own.
TEST_F(CollectVisibleTest, CollectingEffectsBuildsTheFrameOfParticlesTheStepLeftBehind) {
  ParticleParams params;
  params.shape = HouseModel();
  params.type = new CParticleType();
  params.type->kind = ParticleSpaceObject;
  params.type->lifeTime = 5.0f;
  params.type->rotationVelocity = 0.5f;
  params.type->size.Add(1.0f);
  params.type->size.Add(3.0f);
  ParticleInit init = ParticleInit::FromType(*params.type);
  init.position = Vector3(420, 2, 440);
  CSRand(3);
  Ref<CParticle> drawn = new CParticle(params, init, 1.0f);
  CSRand(3);
  Ref<CParticle> alone = new CParticle(params, init, 1.0f);
  world_->AddTransient(drawn.GetRef());
  Place(Vector3(400, 2, 400), Vector3(0, 0, 1));
  for (int i = 0; i < 3; i++) {
    world_->SimulateTransients(0.1f);
    alone->Simulate(0.1f, 1);
  }
  EXPECT_TRUE(drawn->IsVisualStale());
  world_->CollectVisibleObjects(nullptr, false, FLT_MAX);
  EXPECT_FALSE(drawn->IsVisualStale());
  EXPECT_NE(Submitted(drawn.GetRef()), nullptr);
  const Matrix4P a = drawn->Transform();
  const Matrix4P b = alone->Transform();
  for (int r = 0; r < 3; r++) {
    EXPECT_EQ(a.Orientation().Column(r), b.Orientation().Column(r)) << r;
  }
  EXPECT_EQ(a.Position(), b.Position());
  NextFrame();
  world_->GetScene().ClearFrameData();
  const_cast<RefArray<Entity>&>(world_->GetTransients()).Clear();
}

TEST_F(CollectVisibleTest, CellObjectsAreQueuedOrCulledBehindTheHorizon) {
  // The camera at the south edge of the grid looks north along +z, 1 m above flat ground.
  Place(Vector3(400, 1, 10), Vector3(0, 0, 1));
  world_->GetScene().SetFogDistance(800);
  GViewDistances.objectViewDistance = 800;
  Ref<LODShape> model = HouseModel();
  Ref<Object> nearHouse = new Object(model.GetRef(), 1, ObjectId(), true);
  Ref<Object> farHouse = new Object(model.GetRef(), 1, ObjectId(), true);
  Ref<Object> entity = new Object(model.GetRef(), 1, ObjectId(), true);
  for (Object* o : {nearHouse.GetRef(), farHouse.GetRef(), entity.GetRef()}) o->SetPosition(Vector3(410, 0, 60));
  FrameCellObject objs[3];
  objs[0].object = nearHouse.GetRef();
  objs[0].transform = Matrix4P(M3Identity, Vector3(410, 0, 60));
  objs[0].boxMin = Vector3(-2, 0, -2);
  objs[0].boxMax = Vector3(2, 5, 2);
  objs[1] = objs[0];
  objs[1].object = farHouse.GetRef();
  // An entity after the last group: tested on its own.
  objs[2] = objs[0];
  objs[2].object = entity.GetRef();
  FrameLevelGroup group{2, 1e12f};
  FrameCellObjects cell;
  cell.sphereCentre = Vector3(425, 2, 75);
  cell.sphereRadius = 40;
  cell.count = 3;
  cell.largestSize = 10;
  cell.objects = objs;
  cell.groups = &group;
  cell.groupCount = 1;
  land_.cells[{8, 1}] = cell;
  ASSERT_TRUE(world_->CollectVisibleObjects(nullptr, false, FLT_MAX));
  // All three go to the draw list near the camera, their levels left to the scene, their
  // shadows wanted.
  for (const Object* o : {nearHouse.GetRef(), farHouse.GetRef(), entity.GetRef()}) {
    const SortObject* entry = Submitted(o);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->requestedLevel, kLevelChoose);
    EXPECT_EQ(entry->nearFlag, 1);
    EXPECT_EQ(entry->shadowBufferLevel, kLevelChoose);
  }
  EXPECT_EQ(SubmittedCount(), 3);
  NextFrame();

  // A cell without drawable objects submits none of its group, but the entity is still tested.
  cell.neverDrawn = 3;
  land_.cells[{8, 1}] = cell;
  world_->CollectVisibleObjects(nullptr, false, FLT_MAX);
  EXPECT_NE(Submitted(entity.GetRef()), nullptr);
  EXPECT_EQ(SubmittedCount(), 1);
  NextFrame();
  world_->GetScene().ClearFrameData();
}

// The camera's object is queued whole with its placement, as the root of its drawing, with
// shadows in every cascade; another entity of its cell is submitted as a cell object. Both take
// their distance to their bounding sphere: the camera, inside its object (a driver in his seat),
// is at the near plane's distance from it, not at its centre's.
TEST_F(CollectVisibleTest, TheCameraObjectIsQueuedWithItsPlacement) {
  Place(Vector3(400, 1, 10), Vector3(0, 0, 1));
  world_->GetScene().SetFogDistance(800);
  GViewDistances.objectViewDistance = 800;
  Ref<LODShape> model = HouseModel();
  Ref<Object> player = new Object(model.GetRef(), 1, ObjectId(), true);
  Ref<Object> other = new Object(model.GetRef(), 1, ObjectId(), true);
  player->SetPosition(Vector3(400, 0, 11));
  other->SetPosition(Vector3(402, 0, 16));
  FrameCellObject objs[2];
  objs[0].object = player.GetRef();
  objs[0].transform = player->Transform();
  objs[0].boxMin = Vector3(-2, 0, -2);
  objs[0].boxMax = Vector3(2, 5, 2);
  objs[1] = objs[0];
  objs[1].object = other.GetRef();
  objs[1].transform = other->Transform();
  FrameCellObjects cell;
  cell.sphereCentre = Vector3(401, 2, 15);
  cell.sphereRadius = 6;
  cell.count = 2;
  cell.largestSize = 10;
  cell.objects = objs;
  land_.cells[{8, 0}] = cell;
  world_->SetCameraObject(player.GetRef());
  ASSERT_TRUE(world_->CollectVisibleObjects(player.GetRef(), false, FLT_MAX));
  const SortObject* mine = Submitted(player.GetRef());
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->position.cameraRelative, 0);
  EXPECT_EQ(mine->position.transform.Position(), Vector3(400, 0, 11));
  EXPECT_EQ(mine->cascadeMask, 15);
  EXPECT_EQ(mine->requestedLevel, kLevelChoose);
  EXPECT_EQ(mine->shadowBufferLevel, kLevelChoose);
  const SortObject* theirs = Submitted(other.GetRef());
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(theirs->GetRoot(), nullptr);
  ASSERT_LT((Vector3(400, 0, 11) - Vector3(400, 1, 10)).Size(), model->BoundingSphere());
  const float nearClip = world_->GetScene().GetCamera()->Near();
  EXPECT_FLOAT_EQ(mine->distance2, nearClip * nearClip);
  // Inside four radii of its centre the cell submission measures to the sphere.
  EXPECT_LT(theirs->distance2, 0.5f * (Vector3(402, 0, 16) - Vector3(400, 1, 10)).SquareSize());
  EXPECT_EQ(SubmittedCount(), 2);
  world_->SetCameraObject(nullptr);
  NextFrame();
  world_->GetScene().ClearFrameData();
}

// A far run of identical objects that lies whole in its cell's object list goes to the scene as
// one group entry over that list; a run whose places in the list have a gap goes object by
// object.
TEST_F(CollectVisibleTest, AFarRunOfTheCellsListIsOneGroupEntry) {
  Place(Vector3(400, 1, 10), Vector3(0, 0, 1));
  world_->GetScene().SetFogDistance(1500);
  GViewDistances.objectViewDistance = 1500;
  GViewDistances.shadowDistance = 0;  // cells past 200 m are far
  Ref<LODShape> model = HouseModel();
  Ref<Object> list[4];
  FrameCellObject objs[3];
  for (int i = 0; i < 4; i++) {
    list[i] = new Object(model.GetRef(), 1, ObjectId(), true);
    list[i]->SetPosition(Vector3(410 + i, 0, 215));
  }
  for (int i = 0; i < 3; i++) {
    objs[i].object = list[i].GetRef();
    objs[i].transform = Matrix4P(M3Identity, Vector3(410 + i, 0, 215));
    objs[i].boxMin = Vector3(-2, 0, -2);
    objs[i].boxMax = Vector3(2, 5, 2);
    objs[i].listIndex = i;
  }
  FrameLevelGroup group{3, 1e12f};
  FrameCellObjects cell;
  cell.sphereCentre = Vector3(425, 2, 225);
  cell.sphereRadius = 40;
  cell.count = 3;
  cell.largestSize = 10;
  cell.objects = objs;
  cell.groups = &group;
  cell.groupCount = 1;
  cell.list = list;
  cell.listObjects = list;
  cell.referencePoint = Vector3(425, 0, 225);
  land_.cells[{8, 4}] = cell;
  world_->CollectVisibleObjects(nullptr, false, FLT_MAX);
  const SortObject* entry = Submitted(list[0].GetRef());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->instanceObjects, list);
  EXPECT_EQ(entry->firstInstance, 0);
  EXPECT_EQ(entry->endInstance, 3);
  EXPECT_EQ(entry->shadowBufferLevel, kLevelNone);
  EXPECT_EQ(SubmittedCount(), 1);
  NextFrame();

  objs[2].object = list[3].GetRef();
  objs[2].listIndex = 3;  // the run skips place 2
  land_.cells[{8, 4}] = cell;
  world_->CollectVisibleObjects(nullptr, false, FLT_MAX);
  EXPECT_EQ(SubmittedCount(), 3);
  for (const Object* o : {list[0].GetRef(), list[1].GetRef(), list[3].GetRef()}) {
    ASSERT_NE(Submitted(o), nullptr);
    EXPECT_EQ(Submitted(o)->instanceObjects, nullptr);
  }
  NextFrame();
  world_->GetScene().ClearFrameData();
}

}  // namespace
}  // namespace world_test
