#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_rt_cache.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/frame/view_distances.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

// A centre that writes its side into a shared record when it thinks.
class RecordingCenter : public AICenter {
public:
  RecordingCenter(int side, std::string* record) : AICenter(side, 1), record_(record) {}
  void UpdateMap() override { *record_ += static_cast<char>('0' + GetSide()); }

private:
  std::string* record_;
};

class WorldStep : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    times_ = GWorldTimes;
    GWorldTimes = WorldTimes();
  }
  void TearDown() override {
    GWorldTimes = times_;
    WorldTest::TearDown();
  }
  void Step(float realStep) {
    bool draw = true, ui = true;
    world_->Simulate(realStep, draw, ui);
    drawn_ = draw || ui;
  }
  bool drawn_ = true;
  WorldTimes times_;
};

TEST_F(WorldStep, ClosedGateStopsGameTimeAndEntitiesButInterfaceTimeRuns) {
  Ref<TestEntity> e = Make(5);
  e->SetSimulationStep(0.0f);  // steps at every call
  world_->GetFastVehicles().Add(e);
  ASSERT_FALSE(world_->SimulationEnabled());  // no main display
  Step(0.05f);
  EXPECT_EQ(e->steps, 0);
  EXPECT_EQ(GWorldTimes.gameTime, 0);
  EXPECT_EQ(now.Ms(), 0);
  EXPECT_EQ(GWorldTimes.uiTime, 50);
  EXPECT_EQ(GWorldTimes.uiFrameCount, 1);
  EXPECT_EQ(GWorldTimes.frameNumber, 1);

  world_->CreateMainDisplay();
  Step(0.05f);
  EXPECT_GT(e->steps, 0);
  EXPECT_EQ(GWorldTimes.gameTime, 50);
  // The simulation time that entities schedule by is the game time.
  EXPECT_EQ(now.Ms(), 50);
  EXPECT_EQ(GWorldTimes.uiTime, 100);
  // The no-device engine draws nothing.
  EXPECT_FALSE(drawn_);
}

TEST_F(WorldStep, SimulatedStepIsAcceleratedAndCappedAtOneTenth) {
  struct Case {
    float acc;
    float real;
    float simulated;
  };
  for (const Case& c : {Case{1, 0.05f, 0.05f}, Case{4, 0.05f, 0.1f}, Case{8, 0.05f, 0.1f}, Case{2, 0.3f, 0.1f},
                        Case{0.5f, 0.1f, 0.05f}}) {
    world_->SetAccTime(c.acc);
    EXPECT_FLOAT_EQ(world_->SimulatedStep(c.real), c.simulated) << c.acc << " " << c.real;
  }
}

TEST_F(WorldStep, FightingCentresUpdateTheirMapsInRotatingOrder) {
  world_->CreateMainDisplay();
  std::string record;
  for (int side : {World::kSideEast, World::kSideWest, World::kSideGuerrila, World::kSideCivilian}) {
    world_->SetCenter(new RecordingCenter(side, &record));
  }
  world_->SetCenter(new RecordingCenter(World::kSideLogic, &record));  // has no map to update
  std::vector<std::string> orders;
  for (int i = 0; i < 5; ++i) {
    record.clear();
    Step(0.05f);
    orders.push_back(record);
  }
  EXPECT_EQ(orders, (std::vector<std::string>{"0123", "1230", "2301", "3012", "0123"}));

  // A paused step (simulated step 0) moves nobody.
  record.clear();
  Step(0.0f);
  EXPECT_EQ(record, "");

  // With three centres the cursor wraps after the third.
  world_->DeleteCenter(World::kSideCivilian);
  orders.clear();
  for (int i = 0; i < 4; ++i) {
    record.clear();
    Step(0.05f);
    orders.push_back(record);
  }
  EXPECT_EQ(orders, (std::vector<std::string>{"120", "201", "012", "120"}));
}

TEST_F(WorldStep, SaveAndLoadRequestsAreClearedWhateverHappens) {
  world_->CreateMainDisplay();
  // Saving switched off: the request does nothing and is cleared.
  world_->EnableSaving(false, false);
  world_->RequestSave();
  Step(0.05f);
  EXPECT_FALSE(world_->IsSaveRequested());
  EXPECT_FALSE(world_->IsSavingEnabled());
  // "Save once more, then disable": with no player to save, nothing is saved, so saving stays
  // on and both requests are cleared.
  world_->EnableSaving(true);
  world_->EnableSaving(false, true);
  ASSERT_TRUE(world_->IsSaveRequested());
  Step(0.05f);
  EXPECT_FALSE(world_->IsSaveRequested());
  EXPECT_FALSE(world_->DisableSavingAfterSave());
  EXPECT_TRUE(world_->IsSavingEnabled());
  world_->RequestLoad();
  Step(0.05f);
  EXPECT_FALSE(world_->IsLoadRequested());
}

TEST(WorldTimes, AddSaturatedRoundsAndSaturates) {
  EXPECT_EQ(AddSaturated(0, 0.0016f), 2);
  EXPECT_EQ(AddSaturated(2147483600, 1.0f), 2147483647);
  EXPECT_EQ(AddSaturated(-2147483600, -1.0f), -2147483647);
  EXPECT_EQ(AddSaturated(100, -0.05f), 50);
}


// An entity that asks for a sub-list and keeps the points of interest it was asked with.
class SortedEntity : public TestEntity {
public:
  int GetDistributionLevel(const Vector3* viewers, int count) override {
    asked.assign(viewers, viewers + count);
    return wantedLevel;
  }
  mutable std::vector<Vector3> asked;
};

// The entity pass moves entities to the sub-lists they ask for: the visible half after a second
// of game time, the invisible half after a second and a half, against the camera object.
TEST_F(WorldStep, EntitiesMoveToTheSubListsTheyAskForAsGameTimePasses) {
  world_->CreateMainDisplay();
  Ref<TestEntity> camera = Make(1);
  camera->SetPosition(Vector3(10.0f, 0.0f, 20.0f));
  world_->SetCameraObject(camera);
  EntitiesDistributed& vehicles = world_->GetVehicles();
  Ref<SortedEntity> leaving(new SortedEntity());
  leaving->wantedLevel = 3;
  world_->AddVehicle(leaving);  // VisibleNear
  Ref<SortedEntity> coming(new SortedEntity());
  coming->wantedLevel = 0;
  vehicles.AddToSubList(2, coming);  // InvisibleNear

  // Bounded, so a closed gate fails the test instead of hanging it.
  for (int i = 0; i < 100 && GWorldTimes.gameTime <= 1000; i++) Step(0.05f);  // the entity pass saw at most 1 s
  ASSERT_GT(GWorldTimes.gameTime, 1000);
  EXPECT_EQ(leaving->GetList(), &vehicles.SubList(0));
  Step(0.05f);
  EXPECT_EQ(leaving->GetList(), &vehicles.SubList(3));
  ASSERT_EQ(leaving->asked.size(), 1u);
  EXPECT_FLOAT_EQ(leaving->asked[0].x, 10.0f);
  EXPECT_FLOAT_EQ(leaving->asked[0].z, 20.0f);
  EXPECT_EQ(coming->GetList(), &vehicles.SubList(2));
  for (int i = 0; i < 100 && GWorldTimes.gameTime <= 1500; i++) Step(0.05f);
  ASSERT_GT(GWorldTimes.gameTime, 1500);
  EXPECT_EQ(coming->GetList(), &vehicles.SubList(2));
  Step(0.05f);
  EXPECT_EQ(coming->GetList(), &vehicles.SubList(0));
  EXPECT_EQ(leaving->GetList(), &vehicles.SubList(3));
  world_->SetCameraObject(nullptr);
}

// Armed entities ask for the sub-list their distance from the camera calls for: within 100 m
// the nearest, beyond the object view distance an invisible one.
TEST_F(WorldStep, TheReSortMovesAFarArmedEntityOutOfTheNearList) {
  const ViewDistances distances = GViewDistances;
  GViewDistances.objectViewDistance = 1200.0f;
  world_->CreateMainDisplay();
  Ref<TestEntity> camera = Make(1);
  camera->SetPosition(Vector3(10.0f, 0.0f, 20.0f));
  world_->SetCameraObject(camera);
  EntitiesDistributed& vehicles = world_->GetVehicles();
  Ref<EntityType> unit(new EntityType("Unit"));
  Ref<EntityAIFull> close(new EntityAIFull(unit)), middle(new EntityAIFull(unit)), far(new EntityAIFull(unit));
  close->SetPosition(Vector3(60.0f, 0.0f, 20.0f));
  middle->SetPosition(Vector3(10.0f, 0.0f, 520.0f));
  far->SetPosition(Vector3(10.0f, 0.0f, 1520.0f));
  for (EntityAIFull* e : {close.GetRef(), middle.GetRef(), far.GetRef()}) world_->AddVehicle(e);  // VisibleNear
  for (int i = 0; i < 100 && GWorldTimes.gameTime <= 1050; i++) Step(0.05f);
  ASSERT_GT(GWorldTimes.gameTime, 1050);
  EXPECT_EQ(close->GetList(), &vehicles.SubList(0));
  EXPECT_EQ(middle->GetList(), &vehicles.SubList(1));
  EXPECT_EQ(far->GetList(), &vehicles.SubList(2));
  // A local entity keeps the importance it was sorted by.
  EXPECT_EQ(far->GetPrecisionLevel(), 2);
  world_->SetCameraObject(nullptr);
  GViewDistances = distances;
}

// Vision is switched off for the frames with the map shown or the simulation stopped; the
// scripts' choice comes back with the next frame that simulates with the scene in view.
TEST_F(WorldStep, VisionIsSwitchedOffForAFrameOnly) {
  world_->CreateMainDisplay();
  world_->SetCameraNightVision(true);
  world_->SetCameraThermalVision(true, 2);
  Step(0.05f);
  ASSERT_TRUE(world_->SceneVisible());
  EXPECT_TRUE(world_->FrameNightVision());
  EXPECT_TRUE(world_->FrameThermalVision());
  struct Case {
    const char* name;
    void (*set)(World& w, bool on);
  } cases[] = {
      {"map shown", [](World& w, bool on) { w.SetMapShown(on); }},
      {"simulation stopped", [](World& w, bool on) { w.SetSimulationAllowed(!on); }},
      {"scene hidden", [](World& w, bool on) { w.SetSceneHidden(on); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(*world_, true);
    Step(0.05f);
    EXPECT_FALSE(world_->FrameNightVision());
    EXPECT_FALSE(world_->FrameThermalVision());
    EXPECT_TRUE(world_->IsCameraNightVision());
    EXPECT_TRUE(world_->IsCameraThermalVision());
    c.set(*world_, false);
    Step(0.05f);
    EXPECT_TRUE(world_->FrameNightVision());
    EXPECT_TRUE(world_->FrameThermalVision());
  }
  EXPECT_EQ(world_->GetThermalVisionMode(), 2);
}

// A binarized animation of one bone and four phases without a preload count: only its first
// phase is read until its data is locked.
std::string LongAnimationFile() {
  std::string b;
  auto i32 = [&b](int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto f32 = [&b](float v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  i32(0x52544D42);
  i32(3);
  b += '\0';
  f32(0);
  f32(0);
  f32(0);
  i32(4);  // phases
  i32(0);  // preload count
  i32(1);
  i32(1);
  b.append("root", 5);
  i32(4);
  for (int p = 0; p < 4; p++) f32(p / 3.0f);
  for (int p = 0; p < 4; p++) {
    i32(1);
    const uint16_t words[7] = {0, 0, 0, 16384, 0, 0, 0};
    b.append(reinterpret_cast<const char*>(words), sizeof(words));
  }
  return b;
}

TEST_F(WorldStep, TheFrameLoadsTheAnimationsThatDrawingAskedFor) {
  AnimationRTCache& cache = AnimationRTCache::Instance();
  cache.FlushLoadRequests();
  cache.FreeAll();
  const std::string path = testing::TempDir() + "world_step_long.rtm";
  std::ofstream(path, std::ios::binary) << LongAnimationFile();
  Ref<Skeleton> skeleton = new Skeleton("one");
  skeleton->AddBone("root");
  AnimationRTKey key;
  key.name = path.c_str();
  key.skeleton = skeleton;
  Ref<AnimationRT> animation = new AnimationRT(key);
  ASSERT_EQ(animation->LoadedPhaseCount(), 1);
  AnimationBlend blend;
  animation->AddToBlend(blend, 0.5f, 1.0f, 1.0f);  // posts its load request
  Step(0.05f);
  EXPECT_EQ(animation->LoadedPhaseCount(), 4);
  EXPECT_EQ(animation->DataLockCount(), 1);  // the cache's
  EXPECT_EQ(cache.Count(), 1);
  cache.FreeAll();
  EXPECT_EQ(animation->LoadedPhaseCount(), 1);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace world_test
