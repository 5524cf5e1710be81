// Changes made to every level of a model at once: streaming levels made permanent, special
// flags (of the levels and their sections), the second drawing mark, the shadow-volume preparation and the release of all levels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics/frame_time_budget.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"
#include "model/special_levels.hpp"
#include "tests/model/model_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// A streamed level already in memory.
class StreamedRef : public ShapeRefManaged {
public:
  // The level is held from construction, so IsLoaded is true at once. Load and Unload do nothing,
  // which leaves the model's own changes as the only thing that can alter the reference.
  explicit StreamedRef(Shape* level) { SetShape(level); }
  bool IsLoaded() const override { return GetShape() != nullptr; }
  bool Request(bool) override { return true; }
  void Load() override {}
  void Unload() override {}
  size_t MemoryUsed() const override { return 100; }
};

// Where a level's geometry comes from again; counts the reads.
class CountingSource : public IShapeLoadSource {
public:
  // Only the pointer to the counter is kept, so the counter must stay valid for as long as the
  // geometry may be read.
  explicit CountingSource(int* loads) : loads_(loads) {}
  void LoadGeometry(Shape*) override { (*loads_)++; }
  bool RequestGeometry(Shape*) override { return true; }
  RStringCT GetDebugName() const override { return RStringCT("counting"); }

private:
  int* loads_;
};

// A streaming model with both kinds of level: level 0 stands behind a managed reference, level 1
// is added directly and has a load source. The test's own references to the shapes let it check
// them after the model has replaced its level references.
struct StreamedModel {
  Ref<LODShape> model = new LODShape;
  Ref<Shape> streamed = model_test::MakeLevelWithFaces(1);
  Ref<Shape> sourced = model_test::MakeLevelWithFaces(1);
  int loads = 0;

  StreamedModel() {
    streamed->SetSpecial(0x100);
    sourced->SetSpecial(0x200);
    // Two sections with flags of their own: the model's changes reach each of them.
    streamed->Sections().Resize(2);
    streamed->Sections()[0].special = 0x4000;
    streamed->Sections()[1].special = 0x100;
    sourced->SetLoadSource(new CountingSource(&loads));
    // Point maps that are not the identity on a graphical level: dropped with the geometry read.
    sourced->PointToVertexMap().Add(1);
    sourced->VertexToPointMap().Add(0);
    model->AddLevelRef(new StreamedRef(streamed), 1.0f);
    model->AddShape(sourced, 2.0f);
    // The model's flag differs from those of the levels and sections, so each result shows which
    // starting value it came from.
    model->SetSpecial(0x1);
    model->SetStreaming(true);
  }
  // The shape bank is shared by the whole process; emptying it here keeps a test's shapes from
  // reaching the next test.
  ~StreamedModel() { ShapeBank::Global().ReleaseAll(); }
};

TEST(ModelLevels, SpecialFlagsChangeTheModelEveryLevelAndItsSectionsOnceTheLevelsArePermanent) {
  StreamedModel t;
  // On a streaming model this call first makes the levels permanent, which ends streaming and
  // reads the sourced geometry once, and only then adds the flag.
  t.model->AddSpecialFlags(0x10);
  EXPECT_FALSE(t.model->IsStreaming());
  ASSERT_NE(t.model->LevelRef(0), nullptr);
  EXPECT_EQ(t.model->LevelRef(0)->AsManaged(), nullptr);
  // The managed reference is replaced, but the shape behind it is the same object, so pointers to
  // the level still hold.
  EXPECT_EQ(t.model->GetLevelLocked(0), t.streamed.GetRef());
  EXPECT_EQ(t.loads, 1);
  EXPECT_EQ(t.sourced->PointToVertexMap().Size(), 0);
  EXPECT_EQ(t.model->Special(), 0x11);
  // The new bit joins what each holder had: 0x100 becomes 0x110, 0x200 becomes 0x210 and the
  // section's 0x4000 becomes 0x4010.
  EXPECT_EQ(t.streamed->Special(), 0x110u);
  EXPECT_EQ(t.sourced->Special(), 0x210u);
  EXPECT_EQ(t.streamed->Sections()[0].special, 0x4010u);
  EXPECT_EQ(t.streamed->Sections()[1].special, 0x110u);

  // Once permanent, the geometry is not read again.
  t.model->AndSpecialFlags(0x110);
  EXPECT_EQ(t.loads, 1);
  // The mask 0x110 works on each holder separately: the model's 0x11 becomes 0x10, the sourced
  // level's 0x210 becomes 0x10 and the section's 0x4010 becomes 0x10, while 0x110 passes
  // unchanged.
  EXPECT_EQ(t.model->Special(), 0x10);
  EXPECT_EQ(t.streamed->Special(), 0x110u);
  EXPECT_EQ(t.sourced->Special(), 0x10u);
  EXPECT_EQ(t.streamed->Sections()[0].special, 0x10u);
  EXPECT_EQ(t.streamed->Sections()[1].special, 0x110u);
  // Setting replaces the old flags instead of combining with them, so model, levels and sections
  // all end at 0x3.
  t.model->SetSpecialFlags(0x3);
  EXPECT_EQ(t.model->Special(), 0x3);
  EXPECT_EQ(t.streamed->Special(), 0x3u);
  EXPECT_EQ(t.sourced->Special(), 0x3u);
  for (const ShapeSection& s : t.streamed->Sections()) EXPECT_EQ(s.special, 0x3u);
}

TEST(ModelLevels, LevelsStayAsTheyAreUnlessTheModelStreams) {
  StreamedModel t;
  // Keeping the geometry: the references become permanent, nothing is read.
  t.model->MakeLevelsPermanent(true);
  EXPECT_EQ(t.model->LevelRef(0)->AsManaged(), nullptr);
  EXPECT_EQ(t.loads, 0);
  // The point map survives because it is dropped only together with a geometry read, and none took
  // place.
  EXPECT_EQ(t.sourced->PointToVertexMap().Size(), 1);

  StreamedModel still;
  // With streaming off, the managed reference stays and nothing is read, yet the drawing mark is
  // still cleared on both levels.
  still.model->SetStreaming(false);
  still.model->ClearLevelDrawFlag();
  EXPECT_NE(still.model->LevelRef(0)->AsManaged(), nullptr);
  EXPECT_EQ(still.loads, 0);
  EXPECT_FALSE(still.streamed->CanBeInstanced());
  EXPECT_FALSE(still.sourced->CanBeInstanced());
}

TEST(ModelLevels, ShadowVolumePreparationWaitsForFrameTimeAndChoosesTheModeOnce) {
  FrameTimeBudget& budget = GFrameTimeBudget();
  // The budget is global, so its step is kept here and started again at the end for the tests that
  // follow.
  const float previous = budget.GetPresentStep();
  Ref<LODShape> plain = new LODShape;
  plain->AddShape(model_test::MakeLevelWithFaces(1), 1.0f);
  plain->ScanSpecialLevels();
  // This model has nothing to prepare, so it reports ready and its mode stays 0.
  EXPECT_TRUE(plain->PrepareShadowVolumeDrawing(0.0f));
  EXPECT_EQ(plain->ShadowVolumeMode(), 0);

  Ref<LODShape> model = new LODShape;
  model->AddShape(model_test::MakeLevelWithFaces(1), 1.0f);
  model->AddShape(model_test::MakeLevelWithFaces(1), 10000.0f);
  model->ScanSpecialLevels();
  model->SetModelKind(2);
  // A budget of zero leaves no time for the work. The call returns false and changes nothing, so a
  // caller has to ask again in a later frame.
  budget.Start(0.0f);
  EXPECT_FALSE(model->PrepareShadowVolumeDrawing(0.0f));
  EXPECT_EQ(model->ShadowVolumeMode(), 0);
  budget.Start(0.1f);
  EXPECT_TRUE(model->PrepareShadowVolumeDrawing(0.0f));
  EXPECT_EQ(model->ShadowVolumeMode(), 5);
  model->SetModelKind(1);
  EXPECT_TRUE(model->PrepareShadowVolumeDrawing(0.0f));
  // The mode was chosen while the kind was 2. A later change of kind does not choose again, so 5
  // remains.
  EXPECT_EQ(model->ShadowVolumeMode(), 5);
  budget.Start(previous);
}

// Records what a load handler is told.
class RecordingHandler : public LODShapeLoadHandler {
public:
  // Each callback adds one text, so a test can compare the whole order of events as a list.
  void ShapeLoaded(LODShape*) override { calls.push_back("shape"); }
  void ShapeUnloaded(LODShape*) override { calls.push_back("shape gone"); }
  void LevelLoaded(LODShape*, int level) override { calls.push_back("level " + std::to_string(level)); }
  void LevelUnloaded(LODShape*, int level) override { calls.push_back("level gone " + std::to_string(level)); }
  std::vector<std::string> calls;
};

TEST(ModelLevels, ReleasingTheLevelsTellsEveryHandlerAndDropsThem) {
  Ref<LODShape> model = new LODShape;
  model->AddShape(model_test::MakeLevelWithFaces(1), 1.0f);
  model->AddShape(model_test::MakeLevelWithFaces(1), 2.0f);
  RecordingHandler a, b;
  model->AddLoadHandler(&a);
  model->AddLoadHandler(&b);
  // The record of a is emptied so that it holds only what the release reports. The record of b is
  // not, which is why only its last entry is checked.
  a.calls.clear();
  model->ReleaseLevels();
  // The levels are reported in index order and the shape last, so a handler can still clean up per
  // level before the model's end.
  EXPECT_EQ(a.calls, (std::vector<std::string>{"level gone 0", "level gone 1", "shape gone"}));
  EXPECT_EQ(b.calls.back(), "shape gone");
  EXPECT_FALSE(model->HasLoadHandler(&a));
  EXPECT_FALSE(model->HasLoadHandler(&b));
  // The level slots can still be asked for after the release; they answer null.
  EXPECT_EQ(model->LevelRef(0), nullptr);
  EXPECT_EQ(model->GetLevelLocked(1), nullptr);
}

}  // namespace
