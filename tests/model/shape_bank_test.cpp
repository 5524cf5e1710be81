#include "model/shape_bank.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/memory_free_on_demand.hpp"
#include "d3d9/engine_dummy.hpp"
#include "tests/model/model_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using model_test::DeviceEngine;
using model_test::EngineScope;

// The bank is the program's own; every test leaves it with nothing cached.
class ShapeBankTest : public ::testing::Test {
protected:
  ShapeBankTest() : bank(ShapeBank::Global()) {}
  void TearDown() override { bank.ReleaseAll(); }

  ShapeBank& bank;
  // Loading reports every model name that has no file; the tests build their models in memory.
  test_support::RecordingFrameFunctions log;
};

// A level reference that "loads" by building its level in memory, as the level streaming does
// from a file.
class InMemoryRef : public ShapeRefManaged {
public:
  explicit InMemoryRef(size_t size) : size_(size) {}
  bool IsLoaded() const override { return GetShape() != nullptr; }
  bool Request(bool) override { return true; }
  void Load() override {
    loads++;
    SetShape(model_test::MakeLevelWithFaces(4));
  }
  void Unload() override {
    unloads++;
    SetShape(nullptr);
  }
  size_t MemoryUsed() const override { return size_; }
  int loads = 0;
  int unloads = 0;

private:
  size_t size_;
};

TEST_F(ShapeBankTest, SharesByLowerCaseNameAndFlags) {
  Ref<LODShapeWithShadow> a = bank.New("Data\\Tank.t3d", 0);
  Ref<LODShapeWithShadow> b = bank.New("data\\tank.t3d", 0);
  Ref<LODShapeWithShadow> c = bank.New("data\\tank.t3d", 0x1);
  EXPECT_EQ(a.GetRef(), b.GetRef());
  EXPECT_NE(a.GetRef(), c.GetRef());
  EXPECT_STREQ(a->GetName().CStr(), "data\\tank.t3d");
  EXPECT_EQ(bank.Find("DATA\\TANK.T3D", 0), a.GetRef());
  EXPECT_EQ(bank.Find("data\\tank.t3d", 0x2), nullptr);
  // Flags: 0x2 keeps the bank flag (special 0x20) off, 0x1 marks the model mirrored (remarks
  // bit 0).
  EXPECT_EQ(a->Special() & 0x20, 0x20);
  EXPECT_EQ(a->Remarks() & 0x1, 0);
  EXPECT_EQ(c->Remarks() & 0x1, 0x1);
  // The three-flag form: reversed 0x1, shadow 0x2, stored only 0x40, in that order.
  Ref<LODShapeWithShadow> shadowed = bank.New("data\\tank.t3d", false, true, false);
  EXPECT_EQ(shadowed->Special() & 0x20, 0);
  EXPECT_EQ(shadowed->OptionFlags(), 0x2);
  EXPECT_EQ(bank.Find("data\\tank.t3d", 0x2), shadowed.GetRef());
  Ref<LODShapeWithShadow> stored = bank.New("data\\tank.t3d", true, false, true);
  EXPECT_EQ(stored->Special() & 0x20, 0x20);
  EXPECT_EQ(stored->Remarks() & 0x1, 0x1);
  EXPECT_EQ(stored->OptionFlags(), 0x41);
  EXPECT_EQ(bank.Find("data\\tank.t3d", 0x41), stored.GetRef());
}

// Every capital letter folds to its small one, and only those: '@' and '[' border the capitals
// and stay as they are (they would become '`' and '{'). A name too long for the bank's folding
// buffer takes the slower path and folds the same (the model itself refuses so long a name).
TEST_F(ShapeBankTest, NamesFoldEveryCapitalLetterAndNothingElse) {
  const std::string upper = "fold\\ABCDEFGHIJKLMNOPQRSTUVWXYZ@[.t3d";
  const std::string lower = "fold\\abcdefghijklmnopqrstuvwxyz@[.t3d";
  const std::string longUpper = "fold\\" + std::string(1100, 'Q') + "\\ABCDEFGHIJKLMNOPQRSTUVWXYZ@[.t3d";
  const std::string longLower = "fold\\" + std::string(1100, 'q') + "\\abcdefghijklmnopqrstuvwxyz@[.t3d";
  const struct {
    const std::string& asked;
    const std::string& stored;
    bool named;
  } cases[] = {{upper, lower, true}, {longUpper, longLower, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked.size());
    Ref<LODShapeWithShadow> shape = bank.New(c.asked.c_str(), 0);
    if (c.named) { EXPECT_EQ(std::string(shape->GetName().CStr()), c.stored); }
    EXPECT_EQ(bank.New(c.stored.c_str(), 0).GetRef(), shape.GetRef());
    EXPECT_EQ(bank.Find(c.stored.c_str(), 0), shape.GetRef());
    std::string bordering = c.stored;
    bordering.replace(bordering.find("@["), 2, "`{");
    EXPECT_EQ(bank.Find(bordering.c_str(), 0), nullptr);
  }
}

TEST_F(ShapeBankTest, PreloadingAMissingFileLogsItAndCountsAsReady) {
  EXPECT_TRUE(LODShape::Preload(100, "data\\nowhere.t3d"));
  EXPECT_TRUE(log.AnyContains("LODShape::Preload: shape 'data\\nowhere.t3d' not found"));
  EXPECT_EQ(bank.NPendingPreloads(), 0);
  // The bank's preload goes through it: the missing model is made (and reported) at once.
  Ref<LODShapeWithShadow> model;
  EXPECT_TRUE(bank.NewPreloaded("data\\elsewhere.t3d", 0, model));
  EXPECT_NE(model.GetRef(), nullptr);
  EXPECT_TRUE(log.AnyContains("LODShape::Preload: shape 'data\\elsewhere.t3d' not found"));
}

TEST_F(ShapeBankTest, ReleasedNamedModelsAreRevivedAndUnnamedOnesDestroyed) {
  Ref<LODShapeWithShadow> first = bank.New("revive\\me.t3d", 0);
  first->AddShape(model_test::MakeLevelWithFaces(3), 1.0f);
  LODShapeWithShadow* raw = first;
  LLink<LODShapeWithShadow> watch(raw);
  first.Free();
  EXPECT_EQ(bank.CachedShapes().ItemCount(), 1);
  EXPECT_TRUE(watch.NotNull());
  const int reports = static_cast<int>(log.Severities().size());

  Ref<LODShapeWithShadow> again = bank.New("REVIVE\\ME.T3D", 0);
  EXPECT_EQ(again.GetRef(), raw);
  EXPECT_EQ(again->NLevels(), 1);  // not loaded again
  EXPECT_EQ(static_cast<int>(log.Severities().size()), reports);
  EXPECT_EQ(bank.CachedShapes().ItemCount(), 0);

  Ref<LODShapeWithShadow> unnamed = new LODShapeWithShadow;
  LLink<LODShapeWithShadow> gone(unnamed.GetRef());
  unnamed.Free();
  EXPECT_TRUE(gone.IsNull());
  EXPECT_EQ(bank.CachedShapes().ItemCount(), 0);

  // Memory demand destroys a cached model and takes it out of the table.
  again.Free();
  EXPECT_GT(bank.LODShapesOwner()->MemoryControlled(), 720u);
  EXPECT_GT(bank.LODShapesOwner()->Free(1), 0u);
  EXPECT_TRUE(watch.IsNull());
  EXPECT_EQ(bank.Find("revive\\me.t3d", 0), nullptr);
}

TEST_F(ShapeBankTest, TableGrowsPastSixteenModelsABucketAndShrinksOnRefresh) {
  bank.Refresh();
  ASSERT_EQ(bank.NBuckets(), 15);
  const int before = bank.NItems();
  std::vector<Ref<LODShapeWithShadow>> held;
  for (int i = 0; held.size() < static_cast<size_t>(240 - before); i++) {
    held.push_back(bank.New(("grow\\m" + std::to_string(i) + ".t3d").c_str(), 0));
  }
  EXPECT_EQ(bank.NItems(), 240);
  EXPECT_EQ(bank.NBuckets(), 15);
  held.push_back(bank.New("grow\\last.t3d", 0));
  EXPECT_EQ(bank.NBuckets(), 31);
  for (int i = 0; i < 30; i++) EXPECT_EQ(bank.Find(("grow\\m" + std::to_string(i) + ".t3d").c_str(), 0), held[i].GetRef());

  held.clear();
  bank.ReleaseAll();
  EXPECT_EQ(bank.NItems(), before);
  bank.Refresh();
  EXPECT_EQ(bank.NBuckets(), 15);
  EXPECT_EQ(ShapeBank::HashName("ab"), 97u * 33 + 98);
}

// The reset pass hands every table entry to the given function and stops at its first true.
TEST_F(ShapeBankTest, TheResetPassStopsAtTheFirstEntryThatAnswersTrue) {
  static int visits;
  static bool stop;
  const ShapeBank::ResetEntryFunction count = [](LODShapeWithShadow*) {
    visits++;
    return stop;
  };
  std::vector<Ref<LODShapeWithShadow>> held;
  for (int i = 0; i < 3; i++) held.push_back(bank.New(("reset\\m" + std::to_string(i) + ".t3d").c_str(), 0));
  visits = 0;
  stop = false;
  bank.Refresh(count);
  EXPECT_GE(visits, 3);
  visits = 0;
  stop = true;
  bank.Refresh(count);
  EXPECT_EQ(visits, 1);
}

TEST_F(ShapeBankTest, LevelUseCountsWithADeviceEngine) {
  DeviceEngine device;
  EngineScope scope(&device);
  Ref<LODShapeWithShadow> model = bank.New("levels\\device.t3d", 0);
  Ref<Shape> level = model_test::MakeLevelWithFaces(5);
  level->SetManaged(true);
  model->AddShape(level, 1.0f);

  EXPECT_TRUE(bank.LockShapeLevel(level));
  EXPECT_FALSE(bank.LockShapeLevel(level));
  EXPECT_EQ(level->UseCount(), 2);
  EXPECT_FALSE(bank.ReleaseShapeLevel(level));  // only decremented
  EXPECT_EQ(bank.CachedGeometries().ItemCount(), 0);
  EXPECT_TRUE(bank.ReleaseShapeLevel(level));
  EXPECT_EQ(bank.CachedGeometries().ItemCount(), 1);
  EXPECT_EQ(bank.CachedGeometries().MemoryControlled(), level->GeometryMemory());
  EXPECT_TRUE(bank.LockShapeLevel(level));  // taken into use again: out of the list
  EXPECT_EQ(bank.CachedGeometries().ItemCount(), 0);
  bank.ReleaseShapeLevel(level);

  // Releasing the geometry keeps a level that cannot be read again whole.
  EXPECT_GT(bank.GeometriesOwner()->Free(1), 0u);
  EXPECT_EQ(bank.CachedGeometries().ItemCount(), 0);
  EXPECT_TRUE(level->IsGeometryLoaded());
  EXPECT_EQ(level->NFaces(), 5);

  // A level that goes while listed leaves the list.
  bank.LockShapeLevel(level);
  bank.ReleaseShapeLevel(level);
  Shape* raw = level;
  level.Free();
  model.Free();
  bank.ReleaseAll();
  EXPECT_EQ(bank.CachedGeometries().ItemCount(), 0);
  (void)raw;
}

TEST_F(ShapeBankTest, LevelUseCountsNeverChangeWithTheNoDeviceEngine) {
  for (bool withEngine : {true, false}) {
    EngineDummy noDevice;
    EngineScope scope(withEngine ? &noDevice : nullptr);
    Ref<Shape> level = model_test::MakeLevelWithFaces(5);
    level->SetManaged(true);
    EXPECT_FALSE(bank.LockShapeLevel(level));
    EXPECT_FALSE(bank.ReleaseShapeLevel(level));
    EXPECT_EQ(level->UseCount(), 0);
    EXPECT_EQ(bank.CachedGeometries().ItemCount(), 0);
  }
}

// Both engines keep levels resident, so level references lock nothing; an engine that does
// not lets the first lock load the level and the last unlock cache it.
TEST_F(ShapeBankTest, ManagedLevelReferencesGoThroughTheLevelCache) {
  class StreamingEngine : public DeviceEngine {
  public:
    bool IsLevelResident() const override { return false; }
  };
  {
    EngineDummy noDevice;
    EngineScope scope(&noDevice);
    Ref<InMemoryRef> ref = new InMemoryRef(100);
    ShapeUsed used(ref);
    EXPECT_EQ(ref->LockCount(), 0);
    EXPECT_EQ(ref->loads, 0);
    EXPECT_TRUE(ref->IsLocked());
  }
  StreamingEngine streaming;
  EngineScope scope(&streaming);
  Ref<LODShape> model = new LODShape;
  Ref<InMemoryRef> ref = new InMemoryRef(100);
  model->AddLevelRef(ref, 1.0f);
  {
    ShapeUsed used = model->LevelLocked(0);
    EXPECT_EQ(ref->loads, 1);
    EXPECT_NE(used.GetShape(), nullptr);
    EXPECT_EQ(used->NFaces(), 4);
  }
  EXPECT_EQ(bank.CachedLevels().ItemCount(), 1);
  {
    ShapeUsed used = model->LevelLocked(0);  // revived from the cache, not loaded again
    EXPECT_EQ(ref->loads, 1);
    EXPECT_EQ(bank.CachedLevels().ItemCount(), 0);
  }
  EXPECT_EQ(bank.ShapeLevelsOwner()->Free(1), 100u);
  EXPECT_EQ(ref->unloads, 1);
  EXPECT_FALSE(ref->IsLoaded());
}

// With about the same bytes in each cache, a small demand is met from the owner of the lowest
// priority first: models (0.06), then geometry (0.3), then levels (0.4).
TEST_F(ShapeBankTest, MemoryDemandReleasesInPriorityOrder) {
  class StreamingEngine : public DeviceEngine {
  public:
    bool IsLevelResident() const override { return false; }
  };
  StreamingEngine streaming;
  EngineScope scope(&streaming);

  // The owners are in the heap's list.
  int registered = 0;
  {
    Memory::LockedFreeOnDemandEnumerator e;
    for (IMemoryFreeOnDemand* h = e.GetFirstFreeOnDemand(); h; h = e.GetNextFreeOnDemand(h)) {
      registered += h == bank.GeometriesOwner() || h == bank.ShapeLevelsOwner() || h == bank.LODShapesOwner();
    }
  }
  EXPECT_EQ(registered, 3);

  Ref<LODShapeWithShadow> cachedModel = bank.New("priority\\model.t3d", 0);
  LLink<LODShapeWithShadow> modelLink(cachedModel.GetRef());
  cachedModel.Free();
  const size_t unit = bank.CachedShapes().MemoryControlled();

  Ref<Shape> level = model_test::MakeLevelWithFaces(1);
  for (size_t v = level->GeometryMemory(); v < unit; v += 32) level->AddVertex(Vector3(), Vector3(), 0, 0, 0);
  level->SetManaged(true);
  level->SetLoadSource(nullptr);
  bank.LockShapeLevel(level);
  bank.ReleaseShapeLevel(level);

  Ref<LODShape> holder = new LODShape;
  Ref<InMemoryRef> ref = new InMemoryRef(unit);
  holder->AddLevelRef(ref, 1.0f);
  { ShapeUsed used = holder->LevelLocked(0); }

  IMemoryFreeOnDemand* owners[] = {bank.GeometriesOwner(), bank.ShapeLevelsOwner(), bank.LODShapesOwner()};
  FreeOnDemandReleaseItem items[3];
  for (int i = 0; i < 3; i++) items[i].helper = owners[i];
  auto cached = [&] {
    return std::to_string(bank.CachedShapes().ItemCount()) + std::to_string(bank.CachedGeometries().ItemCount()) +
           std::to_string(bank.CachedLevels().ItemCount());
  };
  EXPECT_EQ(cached(), "111");
  ReleaseByPriority(1, items, 3, nullptr, 0);
  EXPECT_EQ(cached(), "011");
  EXPECT_TRUE(modelLink.IsNull());
  ReleaseByPriority(1, items, 3, nullptr, 0);
  EXPECT_EQ(cached(), "001");
  ReleaseByPriority(1, items, 3, nullptr, 0);
  EXPECT_EQ(cached(), "000");
  EXPECT_EQ(ref->unloads, 1);
}

TEST_F(ShapeBankTest, FrameStepsAgeTheCaches) {
  Ref<LODShapeWithShadow> a = bank.New("age\\a.t3d", 0);
  Ref<LODShapeWithShadow> b = bank.New("age\\b.t3d", 0);
  LODShapeWithShadow* older = a;
  a.Free();
  bank.LODShapesOwner()->NewUsagePeriod();
  b.Free();
  EXPECT_EQ(bank.CachedShapes().GenerationCount(0), 1);
  EXPECT_EQ(bank.CachedShapes().GenerationCount(1), 1);
  EXPECT_EQ(bank.LODShapesOwner()->MemoryUsedRecently(), bank.LODShapesOwner()->MemoryControlled());
  bank.LODShapesOwner()->NewUsagePeriod();
  bank.LODShapesOwner()->NewUsagePeriod();
  EXPECT_EQ(bank.CachedShapes().GenerationCount(2), 2);
  EXPECT_EQ(bank.LODShapesOwner()->MemoryUsedRecently(), 0u);
  EXPECT_EQ(bank.CachedShapes().First(), older);  // the oldest goes first
}

}  // namespace
