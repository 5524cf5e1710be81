#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_center.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/world_times.hpp"

namespace world_test {
namespace {

// A centre that writes its side into a shared record when it thinks.
class RecordingCenter : public AICenter {
public:
  RecordingCenter(int side, std::string* record) : AICenter(side, 1), record_(record) {}
  void Think() override { *record_ += static_cast<char>('0' + GetSide()); }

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
  EXPECT_EQ(GWorldTimes.uiTime, 50);
  EXPECT_EQ(GWorldTimes.uiFrameCount, 1);
  EXPECT_EQ(GWorldTimes.frameNumber, 1);

  world_->CreateMainDisplay();
  Step(0.05f);
  EXPECT_GT(e->steps, 0);
  EXPECT_EQ(GWorldTimes.gameTime, 50);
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

TEST_F(WorldStep, FightingCentresThinkInRotatingOrder) {
  world_->CreateMainDisplay();
  std::string record;
  for (int side : {World::kSideEast, World::kSideWest, World::kSideGuerrila, World::kSideCivilian}) {
    world_->SetCenter(new RecordingCenter(side, &record));
  }
  world_->SetCenter(new RecordingCenter(World::kSideLogic, &record));  // never thinks here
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

}  // namespace
}  // namespace world_test
