/*
 * Checks LODShape through its public methods: how level slots fill, what load handlers hear, how
 * the figures derived from the levels come out, and which file names are refused. The tests build
 * small models of their own, so no model passes from one test to the next. Handler calls are
 * recorded as short strings and compared as one list, which fixes their order as well as their
 * number. Expected values are chosen so that a swapped level, axis or sign gives a different
 * result.
 */
#include "model/lod_shape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/model_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using model_test::MakeLevel;
using model_test::MakeLevelWithFaces;

// Writes the callbacks into one list, so the order between shape and level events can be compared
// too: "+2" is level 2 loaded, "-2" the same level unloaded. The shape pointer is not recorded, so
// the list cannot tell two models apart.
class RecordingHandler : public LODShapeLoadHandler {
public:
  void ShapeLoaded(LODShape*) override { calls.push_back("shape+"); }
  void ShapeUnloaded(LODShape*) override { calls.push_back("shape-"); }
  void LevelLoaded(LODShape*, int level) override { calls.push_back("+" + std::to_string(level)); }
  void LevelUnloaded(LODShape*, int level) override { calls.push_back("-" + std::to_string(level)); }
  std::vector<std::string> calls;
};

// A level that is not loaded: handlers are told only of loaded ones.
class AbsentRef : public ShapeRef {
public:
  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return false; }
  bool IsLoaded() const override { return false; }
  // False for either argument, so a request never turns this level into a loaded one.
  bool Request(bool) override { return false; }
};

TEST(LODShapeTest, ThirtyTwoLevelsFillEverySlotWithTheirResolutions) {
  Ref<LODShape> model = new LODShape;
  for (int i = 0; i < LODShape::kMaxLevels; i++) {
    // The face count and the resolution both depend on i, so a level that landed in the wrong slot
    // would show in the second loop.
    EXPECT_EQ(model->AddShape(MakeLevelWithFaces(i + 1), 1.0f + i), i);
  }
  // With all 32 slots taken, another level is refused with -1 and the count stays at 32.
  EXPECT_EQ(model->AddShape(new Shape, 99.0f), -1);
  EXPECT_EQ(model->NLevels(), 32);
  for (int i = 0; i < LODShape::kMaxLevels; i++) {
    EXPECT_EQ(model->Resolution(i), 1.0f + i);
    EXPECT_EQ(model->LevelRef(i)->GetFaceCount(), i + 1);
    // The locked shape must point back to the reference in its own slot, not merely to some level
    // of this model.
    EXPECT_EQ(model->GetLevelLocked(i)->GetOwner(), model->LevelRef(i));
  }
  // One past the last index gives null.
  EXPECT_EQ(model->LevelRef(32), nullptr);
}

TEST(LODShapeTest, LoadHandlersAreToldOfLoadedLevelsOnceAndInOrder) {
  Ref<LODShape> model = new LODShape;
  model->AddShape(new Shape, 1.0f);
  // The absent level still takes index 1, so the loaded ones are reported as 0 and 2 and not
  // renumbered.
  model->AddLevelRef(new AbsentRef, 2.0f);
  model->AddShape(new Shape, 3.0f);
  RecordingHandler handler;
  model->AddLoadHandler(&handler);
  // Adding the same handler again must be silent; otherwise "shape+", "+0" and "+2" would appear
  // twice.
  model->AddLoadHandler(&handler);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"shape+", "+0", "+2"}));
  EXPECT_TRUE(model->HasLoadHandler(&handler));
  // This only tells the handlers and does not unload level 2. That is why the removal below
  // reports "-2" a second time, between "-0" and "shape-".
  model->NotifyLevelUnloaded(2);
  model->RemoveLoadHandler(&handler);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"shape+", "+0", "+2", "-2", "-0", "-2", "shape-"}));
  EXPECT_FALSE(model->HasLoadHandler(&handler));

  test_support::RecordingFrameFunctions log;
  RecordingHandler stranger;
  // Removing a handler that was never added logs one line and calls nothing on it.
  model->RemoveLoadHandler(&stranger);
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"Handler not present"});
  EXPECT_TRUE(stranger.calls.empty());
}

TEST(LODShapeTest, AreaRatioOfTheGraphicalLevels) {
  struct Case {
    std::vector<float> areas;
    float ratio;
  };
  // The first ratio is 50 / 80: the second level's area against the larger third one. Areas that
  // only shrink stay at 1 and do not exceed it, a second level without area gives 0, and a model
  // without graphical levels gives 1.
  const Case cases[] = {{{100, 50, 80}, 0.625f}, {{100, 80, 60}, 1.0f}, {{100, 0, 40}, 0.0f}, {{}, 1.0f}};
  for (const Case& c : cases) {
    Ref<LODShape> model = new LODShape;
    for (size_t i = 0; i < c.areas.size(); i++) {
      Ref<Shape> level = new Shape;
      level->SetFaceArea(c.areas[i]);
      model->AddShape(level, 1.0f + i);
    }
    // In the row without areas this is the model's only level, and the ratio must still be 1.
    Ref<Shape> memory = new Shape;
    memory->SetFaceArea(1.0f);  // special levels do not count
    model->AddShape(memory, Resolution::kMemory);
    model->UpdateAreaRatio();
    EXPECT_FLOAT_EQ(model->AreaRatio(), c.ratio);
  }
}

TEST(LODShapeTest, FindLevelByFaceCount) {
  Ref<LODShape> model = new LODShape;
  // NLevels() is read before the level is added, so the four levels get resolutions 1, 2, 3 and 4.
  for (int faces : {5000, 2000, 800, 300}) model->AddShape(MakeLevelWithFaces(faces), 1.0f + model->NLevels());
  // The search runs from first up to but not including end, and the tolerance is a distance in
  // faces from the target.
  struct Case {
    int first;
    float target, tolerance;
    int end, level;
  };
  // In the row that starts at level 1, only 2000 and 800 are searched: 2000 is 100 away from 1900,
  // while 800 is 1100 away and outside the tolerance of 1000.
  const Case cases[] = {
      {0, 900, 1550, 4, 2},   // 800 is nearest within the tolerance
      {0, 100, 100, 4, 3},    // nothing within 100 faces: the last level
      {0, 6000, 9200, 4, 0},  // at least the first level's count: that level at once
      {0, 1400, 2075, 4, 2},  // 2000 and 800 both 600 away: the later level wins
      {1, 1900, 1000, 3, 1},
      {2, 900, 10, 2, -1},    // empty range
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model->FindLevelByFaceCount(c.first, c.target, c.tolerance, c.end), c.level) << c.target;
  }
}

TEST(LODShapeTest, VisualBoxGrowsOverTheGraphicalLevelsOnlyWhenSpecialOnesExist) {
  Ref<LODShape> onlyGraphical = new LODShape;
  // The vertices reach x = 5 while the box set below stops at 1, so the result tells which of the
  // two was used.
  onlyGraphical->AddShape(MakeLevel({{-5, 0, 0}, {5, 1, 1}}, {}), 1.0f);
  onlyGraphical->SetBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));
  onlyGraphical->UpdateVisualBox();
  EXPECT_EQ(onlyGraphical->VisualMin(), Vector3(-1, -1, -1));
  EXPECT_EQ(onlyGraphical->VisualMax(), Vector3(1, 1, 1));

  Ref<LODShape> withGeometry = new LODShape;
  withGeometry->AddShape(MakeLevel({{-5, 0, 0}, {5, 1, 1}}, {}), 1.0f);
  withGeometry->AddShape(MakeLevel({{-2, -2, -2}, {0, 3, 0}}, {}), 2.0f);
  // Far wider than the graphical levels, so it would show at once if this special level were
  // counted.
  withGeometry->AddShape(MakeLevel({{-50, 0, 0}, {50, 0, 0}}, {}), Resolution::kGeometry);
  withGeometry->SetBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));
  withGeometry->UpdateVisualBox();
  // The x limits come from the first level, and the -2 in y and z and the 3 in y from the second.
  EXPECT_EQ(withGeometry->VisualMin(), Vector3(-5, -2, -2));
  EXPECT_EQ(withGeometry->VisualMax(), Vector3(5, 3, 1));
}

TEST(LODShapeTest, MirroringTwiceRestoresTheModel) {
  Ref<LODShape> model = new LODShape;
  model->AddShape(MakeLevel({{1, 2, 3}, {-4, 0, 5}}, {}), 1.0f);
  model->AddShape(MakeLevel({{0.5f, 1, -1}}, {}), Resolution::kGeometry);
  model->SetBox(Vector3(-4, 0, -1), Vector3(1, 2, 5));
  // The order is bounding centre, geometry centre, centre of mass, aiming centre.
  model->SetCenters(Vector3(0.1f, 0.2f, 0.3f), Vector3(1, 2, 3), Vector3(-1, 0, 2), Vector3(0, 1, 4));
  // Nine different values tell the elements apart. The vectors are columns: Get(0, 1) reads the 4
  // of the second one.
  Matrix3 inertia(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
  // The same matrix stands in for the inverse, since only the change of signs is under test.
  model->SetInertia(inertia, inertia);
  model->UpdateVisualBox();

  // Mirroring negates x and z and keeps y.
  model->Mirror();
  EXPECT_EQ(model->GetLevelLocked(0)->Pos(0), Vector3(-1, 2, -3));
  EXPECT_EQ(model->GetLevelLocked(1)->Pos(0), Vector3(-0.5f, 1, 1));
  // Negating an axis swaps its ends: x from -4 to 1 becomes -1 to 4, so the old minimum supplies
  // the new maximum.
  EXPECT_EQ(model->Min(), Vector3(-1, 0, -5));
  EXPECT_EQ(model->Max(), Vector3(4, 2, 1));
  EXPECT_EQ(model->CenterOfMass(), Vector3(1, 0, -2));
  EXPECT_EQ(model->AimingCenter(), Vector3(0, 1, -4));
  // Couplings of y with x and z turn sign; x-z couplings and the diagonal stay.
  EXPECT_EQ(model->Inertia().Get(0, 1), -4.0f);
  EXPECT_EQ(model->Inertia().Get(1, 2), -8.0f);
  EXPECT_EQ(model->Inertia().Get(0, 2), 7.0f);
  EXPECT_EQ(model->Inertia().Get(1, 1), 5.0f);

  model->Mirror();
  EXPECT_EQ(model->GetLevelLocked(0)->Pos(0), Vector3(1, 2, 3));
  EXPECT_EQ(model->GetLevelLocked(0)->Pos(1), Vector3(-4, 0, 5));
  EXPECT_EQ(model->Min(), Vector3(-4, 0, -1));
  EXPECT_EQ(model->Max(), Vector3(1, 2, 5));
  // The 3 in z comes from the vertices of level 0. Neither the box nor the geometry level, which
  // both reach -1, widens the visual box.
  EXPECT_EQ(model->VisualMin(), Vector3(-4, 0, 3));
  EXPECT_EQ(model->BoundingCenter(), Vector3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(model->BoundingCenterLoaded(), Vector3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(model->GeometryCenter(), Vector3(1, 2, 3));
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      EXPECT_EQ(model->Inertia().Get(r, c), inertia.Get(r, c));
      EXPECT_EQ(model->InvInertia().Get(r, c), inertia.Get(r, c));
    }
  }
}

TEST(LODShapeTest, LevelLoadedGivesShadowVolumesTheFixedMaterialAndFindsTreeCrowns) {
  model_test::DeviceEngine engine;
  model_test::EngineScope scope(&engine);
  Ref<TexMaterial> leaves = new TexMaterial("leaves");
  // The crown's section below uses this same material object, which is what makes level 0 a tree
  // crown.
  engine.treeMaterial = leaves;
  Ref<LODShape> model = new LODShape;
  Ref<Shape> crown = new Shape;
  ShapeSection leafy;
  leafy.material = leaves;
  crown->Sections().Add(leafy);
  Ref<Shape> shadow = new Shape;
  ShapeSection textured;
  textured.texture = new Texture("bark");
  shadow->Sections().Add(textured);
  model->AddShape(crown, 1.0f);
  // At this resolution the level is treated as a shadow volume and not as a graphical one.
  model->AddShape(shadow, 10000.0f);
  RecordingHandler handler;
  model->AddLoadHandler(&handler);
  // Adding the handler already reported both levels, so the list is emptied to leave only what
  // LevelLoaded causes.
  handler.calls.clear();

  model->LevelLoaded(0);
  EXPECT_EQ(crown->RenderFlags(), 1);
  EXPECT_TRUE(model->HasTreeCrown());
  EXPECT_TRUE(crown->CanBeInstanced()) << "a graphical level may be drawn instanced";
  model->LevelLoaded(1);
  // The section must hold the shared fixed material itself, and its own texture must be gone.
  EXPECT_EQ(shadow->Sections()[0].material.GetRef(), GetFixedMaterial(0));
  EXPECT_TRUE(shadow->Sections()[0].texture.IsNull());
  EXPECT_FALSE(shadow->CanBeInstanced());
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"+0", "+1"}));
  // The handler is declared after the model and so destroyed before it; it has to be taken off
  // while both exist.
  model->RemoveLoadHandler(&handler);

  test_support::RecordingFrameFunctions log;
  Ref<Skeleton> skeleton = new Skeleton("manSkeleton");
  skeleton->AddBone("spine");
  model->SetSkeleton(skeleton);
  // Set before the level is loaded, because the log line names the model.
  model->SetName("soldier.t3d");
  model->LevelLoaded(0);
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"Obsolete skeletonSource manSkeleton for soldier.t3d"});
}

TEST(LODShapeTest, LoadFromFileRefusesLongNamesAndReportsMissingFiles) {
  test_support::RecordingFrameFunctions log;
  LODShape tooLong;
  // One character more than the longest name accepted; the 1024 characters further down get past
  // this check. A refused name is not stored either.
  const std::string longName(1025, 'a');
  EXPECT_FALSE(tooLong.LoadFromFile(longName.c_str(), 0));
  EXPECT_TRUE(tooLong.GetName().IsEmpty());
  EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Name '" + longName + "' too long."});

  LODShape missing;
  EXPECT_FALSE(missing.LoadFromFile("No\\Such\\Model.T3D", 0));
  // The name is put in lower case and kept even though the load fails, and the message uses that
  // form.
  EXPECT_STREQ(missing.GetName().CStr(), "no\\such\\model.t3d");
  ASSERT_EQ(log.Severities().size(), 1u);
  EXPECT_EQ(log.Severities()[0], std::make_pair(1, std::string("Cannot open object no\\such\\model.t3d")));

  LODShape cut;
  EXPECT_FALSE(cut.LoadFromFile(std::string(1024, 'B').c_str(), 0));
  // A name of 1024 characters is not refused but stored without its last character.
  EXPECT_EQ(cut.GetName().GetLength(), 1023);
  EXPECT_EQ(cut.GetName()[0], 'b');
}

}  // namespace
