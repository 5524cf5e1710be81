// Entities: the step policies on an injected frame counter and readiness, the visual-state
// history and the render state drawn from it, and construction without a type.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "entity/entity.hpp"
#include "entity/entity_activity.hpp"
#include "entity/entity_services.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Frame counters, coverage and readiness as a test sets them.
class TestServices : public EntityServices {
public:
  // Installs itself for the lifetime of the object and remembers what was installed before. Nested
  // or successive tests therefore restore the services in reverse order.
  TestServices() : previous_(SetEntityServices(this)) {}
  ~TestServices() override { SetEntityServices(previous_); }
  int SimulationFrame() const override { return simulationFrame; }
  int RenderFrame() const override { return renderFrame; }
  bool IsCameraFocus(const Object* object) const override { return object == focus; }
  // The output is written even when there is no record; the return value alone says whether it
  // counts.
  bool GetCoverage(const Object*, float& c) const override {
    c = coverage;
    return hasCoverage;
  }
  bool IsAreaReady(const Object*, float) const override {
    // Counting the questions lets a test see when an entity reuses an earlier answer instead of
    // asking again.
    readyAsked++;
    return ready;
  }

  int simulationFrame = 10;
  // Atomic because the render tests draw from several threads.
  std::atomic<int> renderFrame{0};
  const Object* focus = nullptr;
  bool hasCoverage = false;
  float coverage = 0.0f;
  bool ready = true;
  // Mutable because the readiness query that counts here is const.
  mutable int readyAsked = 0;

private:
  EntityServices* previous_;
};

// Records its steps and moves 10 m/s along x while simulated.
class StepEntity : public Entity {
public:
  StepEntity() : Entity(new EntityType("StepTest")) {}
  void Simulate(float dt, int importance) override {
    // The length of each step is kept in order, so a test can check how the time was cut up as
    // well as its sum.
    steps.push_back(dt);
    SetPosition(Position() + Vector3(10.0f * dt, 0, 0));
  }
  void SimulateAI(float dt, int importance) override { aiSteps.push_back(dt); }
  void UpdateRenderVisualState() override {
    // The count and the hook come before the base class does the rebuild, so a hook that blocks
    // keeps the rebuild unfinished for as long as it likes.
    rebuilds++;
    if (duringRebuild) duringRebuild();
    Entity::UpdateRenderVisualState();
  }
  std::vector<float> steps;
  // Runs inside each rebuild, under the render-state lock.
  std::function<void()> duringRebuild;
  std::vector<float> aiSteps;
  // Atomic because a rebuild runs on whichever thread draws first.
  std::atomic<int> rebuilds{0};
};

// One policy scenario: run drives the entity, steps lists the step lengths expected from Simulate
// in order, and rest is the time that must stay accumulated afterwards. An empty steps list means
// that no step may happen.
struct PolicyCase {
  const char* name;
  float period;
  std::function<void(TestServices&, StepEntity&)> run;
  std::vector<float> steps;
  float rest;  // simulation time left
};

class StepPolicies : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(StepPolicies, StepAsTheirArithmeticSays) {
  const PolicyCase& c = GetParam();
  // Must exist before the entity, so that everything the entity asks goes to these services.
  TestServices services;
  Ref<StepEntity> e(new StepEntity());
  // The period is set before run, which may still change times, readiness or coverage for its own
  // scenario.
  e->SetSimulationStep(c.period);
  c.run(services, *e);
  // Equal sizes are required before the loop indexes both lists.
  ASSERT_EQ(e->steps.size(), c.steps.size()) << c.name;
  for (size_t i = 0; i < c.steps.size(); i++) EXPECT_FLOAT_EQ(e->steps[i], c.steps[i]) << c.name << " step " << i;
  EXPECT_FLOAT_EQ(e->GetSimulationTime(), c.rest) << c.name;
  // No scenario may leave a forced step behind, including those that forced one.
  EXPECT_FALSE(e->IsForceStep());
}

// Slices are binary fractions, so the expected sums are exact.
INSTANTIATE_TEST_SUITE_P(
    Policies, StepPolicies,
    ::testing::Values(
        PolicyCase{"period waits for a full period", 0.125f,
                   [](TestServices&, StepEntity& e) {
                     // The time grows to 0.0625, then to 0.125, which is stepped, and the third
                     // call leaves 0.0625 waiting.
                     e.StepPeriod(0.0625f, 0);
                     e.StepPeriod(0.0625f, 0);
                     e.StepPeriod(0.0625f, 0);
                   },
                   {0.125f}, 0.0625f},
        PolicyCase{"period steps at most one period", 0.125f,
                   [](TestServices&, StepEntity& e) { e.StepPeriod(0.5f, 0); }, {0.125f}, 0.375f},
        PolicyCase{"period of 0 steps the whole time", 0.0f,
                   [](TestServices&, StepEntity& e) {
                     e.StepPeriod(0.25f, 0);
                     e.StepPeriod(0.5f, 0);
                   },
                   {0.25f, 0.5f}, 0.0f},
        PolicyCase{"forced period steps early", 0.125f,
                   [](TestServices&, StepEntity& e) {
                     // Forcing steps whatever has accumulated, here half a period, and leaves
                     // nothing over.
                     e.ForceSimulationStep();
                     e.StepPeriod(0.0625f, 0);
                   },
                   {0.0625f}, 0.0f},
        PolicyCase{"period after a negative start", 0.125f,
                   [](TestServices&, StepEntity& e) {
                     // The first call brings the time from -0.0625 to exactly 0, and a step of no
                     // length is not made even when forced. The second call then reaches a full
                     // period.
                     e.SetSimulationTime(-0.0625f);
                     e.ForceSimulationStep();
                     e.StepPeriod(0.0625f, 0);  // forced, but nothing to step yet
                     e.StepPeriod(0.125f, 0);
                   },
                   {0.125f}, 0.0f},
        PolicyCase{"fixed steps its own step", 0.125f,
                   [](TestServices&, StepEntity& e) {
                     // The third argument replaces the entity's period: 0.25 gives one step of
                     // 0.1875 and leaves 0.0625, and the next call brings that to 0.125, which is
                     // still too short.
                     e.StepFixed(0.25f, 0, 0.1875f);
                     e.StepFixed(0.0625f, 0, 0.1875f);
                   },
                   {0.1875f}, 0.125f},
        PolicyCase{"all steps everything above 0.0001", 0.125f,
                   [](TestServices&, StepEntity& e) {
                     // About 0.00006 lies below the threshold, so it is kept and joins the next
                     // slice rather than being lost.
                     e.StepAll(0.00006103515625f, 0);  // 2^-14
                     e.StepAll(0.5f, 0);
                   },
                   {0.50006103515625f}, 0.0f},
        PolicyCase{"catch-up steps whole periods", 0.125f,
                   [](TestServices&, StepEntity& e) { e.StepCatchUp(0.3125f, 0); }, {0.125f, 0.125f}, 0.0625f},
        PolicyCase{"catch-up waits for the area", 0.125f,
                   [](TestServices& s, StepEntity& e) {
                     // Time keeps accumulating while the area is not ready. After 0.25 + 0.125 =
                     // 0.375 s three whole periods are due, and catching up makes them all in one
                     // call.
                     s.ready = false;
                     e.StepCatchUp(0.25f, 0);
                     s.ready = true;
                     // The answer is remembered for a simulation frame, so without a new frame the
                     // entity would still take the area as not ready.
                     s.simulationFrame++;
                     e.StepCatchUp(0.125f, 0);
                   },
                   {0.125f, 0.125f, 0.125f}, 0.0f},
        PolicyCase{"period catches up one period per call", 0.125f,
                   [](TestServices& s, StepEntity& e) {
                     // The same backlog of 0.375 s as in the catch-up case, but this policy makes
                     // one step per call and keeps 0.25.
                     s.ready = false;
                     e.StepPeriod(0.25f, 0);
                     s.ready = true;
                     s.simulationFrame++;
                     e.StepPeriod(0.125f, 0);
                   },
                   {0.125f}, 0.25f},
        PolicyCase{"drain steps periods and drops the rest", 0.125f,
                   [](TestServices&, StepEntity& e) { e.StepDrain(0.3125f, 0); }, {0.125f, 0.125f, 0.0625f}, 0.0f},
        PolicyCase{"drain drops what it cannot step", 0.125f,
                   [](TestServices& s, StepEntity& e) {
                     // Unlike the other policies, draining does not save time for later: the 0.25
                     // s are gone although no step was made.
                     s.ready = false;
                     e.StepDrain(0.25f, 0);
                   },
                   {}, 0.0f},
        PolicyCase{"drain with a period of 0 steps once", 0.0f,
                   [](TestServices&, StepEntity& e) { e.StepDrain(0.25f, 0); }, {0.25f}, 0.0f},
        PolicyCase{"adaptive without a sort record is period", 0.25f,
                   [](TestServices&, StepEntity& e) { e.StepAdaptive(0.125f, 0); }, {}, 0.125f},
        PolicyCase{"adaptive above 100 steps all", 0.25f,
                   [](TestServices& s, StepEntity& e) {
                     // Above 100 the whole time is stepped at once, although 0.125 is only half
                     // the period.
                     s.hasCoverage = true;
                     s.coverage = 101.0f;
                     e.StepAdaptive(0.125f, 0);
                   },
                   {0.125f}, 0.0f},
        PolicyCase{"adaptive below 16 is period", 0.25f,
                   [](TestServices& s, StepEntity& e) {
                     // Below 16 the full period of 0.25 applies, so 0.125 has to wait.
                     s.hasCoverage = true;
                     s.coverage = 15.0f;
                     e.StepAdaptive(0.125f, 0);
                   },
                   {}, 0.125f},
        PolicyCase{"adaptive between shrinks the step linearly", 0.25f,
                   [](TestServices& s, StepEntity& e) {
                     s.hasCoverage = true;
                     s.coverage = 58.0f;  // halfway: step = 0.25 - 0.5 * (0.25 - 0.05) = 0.15
                     e.StepAdaptive(0.125f, 0);
                     // The first call leaves 0.125, short of 0.15. This one reaches 0.25, makes
                     // one step of 0.15 and leaves 0.1.
                     e.StepAdaptive(0.125f, 0);
                   },
                   {0.15f}, 0.1f},
        PolicyCase{"interpolated without history steps everything", 0.125f,
                   [](TestServices&, StepEntity& e) {
                     // Interpolation times of 0 leave no lag to fill with older states, so half a
                     // period is stepped right away.
                     e.SetInterpolationTimes(0.0f, 0.0f);
                     e.StepInterpolated(0.0625f, 0);
                   },
                   {0.0625f}, 0.0f},
        PolicyCase{"interpolated with history is period", 0.125f,
                   [](TestServices&, StepEntity& e) {
                     // The interpolation times are left at their defaults here, which keeps a lag,
                     // so two halves are needed for one step.
                     e.StepInterpolated(0.0625f, 0);
                     e.StepInterpolated(0.0625f, 0);
                   },
                   {0.125f}, 0.0f},
        PolicyCase{"a frozen entity does nothing", 0.125f,
                   [](TestServices&, StepEntity& e) {
                     // A frozen entity does not accumulate time either: the rest stays 0 after
                     // three calls of one second.
                     e.SetEditorSimulationDisabled(true);
                     e.StepPeriod(1.0f, 0);
                     e.StepAll(1.0f, 0);
                     e.StepDrain(1.0f, 0);
                   },
                   {}, 0.0f}),
    [](const ::testing::TestParamInfo<PolicyCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        // Test names may not hold spaces or punctuation. The cast is needed because isalnum is
        // undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(StepPolicies, AIStepsOnePeriodPerCallOrEverythingAtOnce) {
  TestServices services;
  Ref<StepEntity> e(new StepEntity());
  // The second argument is the period of the AI steps, which is independent of the simulation
  // period.
  e->SetSimulationPrecisions(0.125f, 0.25f);
  e->StepAI(0.75f, 0);
  // Passing no new time still makes a step from the backlog: 0.75 - 0.25 leaves 0.5, and this call
  // leaves 0.25.
  e->StepAI(0.0f, 0);
  EXPECT_EQ(e->aiSteps, (std::vector<float>{0.25f, 0.25f}));
  EXPECT_FLOAT_EQ(e->GetAITime(), 0.25f);
  services.ready = false;  // StepAIAll asks no readiness
  // Takes the remaining 0.25 together with the new 0.125 as a single step of 0.375.
  e->StepAIAll(0.125f, 0);
  EXPECT_EQ(e->aiSteps, (std::vector<float>{0.25f, 0.25f, 0.375f}));
  EXPECT_EQ(e->GetAITime(), 0.0f);
}

TEST(StepPolicies, AreaReadinessIsAskedOncePerSimulationFrameAndAgainAfterAStep) {
  TestServices services;
  Ref<StepEntity> e(new StepEntity());
  services.ready = false;
  e->StepPeriod(0.125f, 0);
  e->StepPeriod(0.125f, 0);
  // The second call in the same frame reuses the refusal.
  EXPECT_EQ(services.readyAsked, 1);
  EXPECT_TRUE(e->steps.empty());
  services.ready = true;
  services.simulationFrame++;
  // 0.5 s accumulated: seven steps of 1/15 s, the area asked before each (a step forgets it).
  e->StepCatchUp(0.25f, 0);
  EXPECT_EQ(e->steps.size(), 7u);
  // One question from the refused frame plus one before each of the seven steps.
  EXPECT_EQ(services.readyAsked, 8);
}

TEST(StepPolicies, RandomizedStartLiesWithinOnePeriodBelowZero) {
  TestServices services;
  Ref<StepEntity> e(new StepEntity());
  e->RandomizeSimulationTime();
  EXPECT_LE(e->GetSimulationTime(), 0.0f);
  // 1/15 s is the period of an entity whose step was never set; the AI time has its own bound of
  // 0.2 s. Starting at or below zero only delays the first step.
  EXPECT_GT(e->GetSimulationTime(), -1.0f / 15.0f);
  EXPECT_LE(e->GetAITime(), 0.0f);
  EXPECT_GT(e->GetAITime(), -0.2f);
}

// Steps of 0.0625 s with the default interpolation span of 1/8 s.
class RenderStates : public ::testing::Test {
protected:
  void SetUp() override {
    // InterpolationMode is global and some tests change it, so it is saved here and put back in
    // TearDown.
    mode_ = InterpolationMode;
    e = new StepEntity();
    e->SetSimulationStep(0.0625f);
    e->SetInterpolationTimes(0.125f, 0.125f);
  }
  void TearDown() override { InterpolationMode = mode_; }
  void Step(int n) {
    // Each call brings exactly one period, so n calls make n steps of 0.625 m each.
    for (int i = 0; i < n; i++) e->StepPeriod(0.0625f, 0);
  }

  // Declared before the entity, so it is installed before the entity is created and removed only
  // after the fixture has let go of it.
  TestServices services;
  Ref<StepEntity> e;
  int mode_ = 2;
};

TEST_F(RenderStates, HistoryKeepsWhatTheRenderLagNeeds) {
  Step(8);
  // Each step clones the current state into the history; states older than the lag go.
  EXPECT_EQ(e->History().Size(), 4);
  // The newest history entry is the current state itself, not a copy, so a change to the current
  // state shows in the history too.
  EXPECT_EQ(e->History()[e->History().Size() - 1].GetRef(), e->GetVisualState());
  EXPECT_EQ(e->RecentStepDurations().Size(), 8);
  Step(10);
  // Eighteen steps were made, but the list of durations stops growing at its limit.
  EXPECT_EQ(e->RecentStepDurations().Size(), Entity::kRecentSteps);
  EXPECT_FLOAT_EQ(e->Position().x, 18 * 0.625f);
}

TEST_F(RenderStates, TheDrawnStateLagsByTheSpanAndBlendsTheUnsteppedTime) {
  Step(8);  // at x = 5
  // The drawn state is rebuilt at most once per render frame, so the frame must advance before a
  // fresh result can be expected.
  services.renderFrame++;
  // Nothing is pending: the state 1/8 s back (x = 3.75) is drawn as it is.
  EXPECT_FLOAT_EQ(e->RenderVisualState().Position().x, 3.75f);
  EXPECT_FLOAT_EQ(e->RenderVisualStateAge(), -0.125f);
  EXPECT_FLOAT_EQ(e->History()[0]->Position().x, 3.75f);  // the older states left the history

  // A quarter step pending moves the drawn state a quarter of a step ahead of that.
  e->StepPeriod(0.015625f, 0);
  services.renderFrame++;
  // 0.015625 s is a quarter of the 0.0625 s step, and a quarter of 0.625 m is 0.15625 m.
  EXPECT_FLOAT_EQ(e->RenderVisualState().Position().x, 3.75f + 0.15625f);
  EXPECT_FLOAT_EQ(e->RenderVisualStateAge(), 0.015625f - 0.125f);
}

TEST_F(RenderStates, WhenTheDelayReachesTheLagTheNewestStateIsDrawnAlone) {
  Step(8);
  // The pending 0.25 s is more than the lag of 0.125 s, so the moment to draw lies past the newest
  // state. That state is drawn as it is, at x = 5, and the older ones are dropped.
  e->SetSimulationTime(0.25f);
  services.renderFrame++;
  EXPECT_FLOAT_EQ(e->RenderVisualState().Position().x, 5.0f);
  EXPECT_EQ(e->History().Size(), 1);
}

TEST_F(RenderStates, InterpolationOffKeepsOnlyTheCurrentState) {
  InterpolationMode = 7;
  Step(8);
  EXPECT_EQ(e->History().Size(), 1);
  // Comparing addresses shows that the current state itself is handed out rather than a blended
  // copy.
  EXPECT_EQ(&e->RenderVisualState(), e->GetVisualState());
  EXPECT_EQ(e->RenderVisualStateAge(), 0.0f);
}

TEST_F(RenderStates, TheCamerasOwnObjectIsDrawnWithoutLag) {
  // Set before stepping, because the lag decides how much history each step keeps.
  services.focus = e.GetRef();
  Step(8);
  EXPECT_EQ(e->RenderAge(), 0.0f);
  EXPECT_EQ(e->History().Size(), 1);
  EXPECT_EQ(&e->RenderVisualState(), e->GetVisualState());
}

TEST_F(RenderStates, RidersAndPassengersOfTheCamerasObjectAreDrawnWithoutLag) {
  Ref<Entity> rider(new Entity(new EntityType("rider")));
  // A span of its own that differs from the root's, so the check below can tell which of the two
  // is used.
  rider->SetInterpolationTimes(0.5f, 0.5f);
  rider->AttachTo(e.GetRef());
  // The lag is the chain root's.
  EXPECT_FLOAT_EQ(rider->RenderAge(), 0.125f);
  services.focus = e.GetRef();
  EXPECT_EQ(rider->RenderAge(), 0.0f);

  services.focus = nullptr;
  Ref<Entity> car(new Entity(new EntityType("car")));
  Ref<Entity> passenger(new Entity(new EntityType("passenger")));
  // A passenger is linked through its container and not by attachment; the camera rule has to
  // follow both links.
  passenger->SetContainer(car.GetRef());
  EXPECT_FLOAT_EQ(passenger->RenderAge(), 1.0f / 15.0f);
  services.focus = car.GetRef();
  EXPECT_EQ(passenger->RenderAge(), 0.0f);
  // Without interpolation the lag stays (nothing is interpolated anyway).
  InterpolationMode = 3;
  // The camera focus is still the car, yet the lag is back: the exception for the camera's object
  // applies only while interpolation is on.
  EXPECT_FLOAT_EQ(passenger->RenderAge(), 1.0f / 15.0f);
}

TEST_F(RenderStates, EveryStepClearsTheStepFlag) {
  e->SetStepFlag();
  EXPECT_TRUE(e->GetStepFlag());
  // Time that merely accumulates must not clear the flag; only a step that is really made does.
  e->StepPeriod(0.01f, 0);  // below the period: no step
  EXPECT_TRUE(e->GetStepFlag());
  Step(1);
  EXPECT_FALSE(e->GetStepFlag());
}

TEST_F(RenderStates, ConcurrentDrawersRebuildOncePerFrame) {
  Step(8);
  services.renderFrame++;
  std::vector<std::thread> drawers;
  std::atomic<bool> go{false};
  // Sized in advance so that each thread writes only its own element and the vector never
  // reallocates.
  std::vector<float> seen(4);
  for (int t = 0; t < 4; t++) {
    drawers.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      seen[t] = e->RenderVisualState().Position().x;
    });
  }
  // The threads wait for this, so that they reach the rebuild as close together as possible.
  go = true;
  for (std::thread& d : drawers) d.join();
  // One thread rebuilds and the others use its result, which is why all four see the same
  // position.
  EXPECT_EQ(e->rebuilds.load(), 1);
  for (float x : seen) EXPECT_FLOAT_EQ(x, 3.75f);
  (void)e->RenderVisualState();
  EXPECT_EQ(e->rebuilds.load(), 1);  // same frame: no rebuild
}

TEST_F(RenderStates, AnEntityWithOneStateIsDrawnWhileAnotherRebuildsUnderTheLock) {
  // e's rebuild holds the render-state lock until it is let go.
  std::atomic<bool> inside{false}, release{false};
  // Captures local flags by reference, so both threads must be joined before the test returns.
  e->duringRebuild = [&] {
    inside = true;
    while (!release.load()) std::this_thread::yield();
  };
  // Gives the entity several states to draw from; with the current state alone there would be no
  // rebuild to block.
  Step(8);
  services.renderFrame++;
  // Ends the wait below if the drawer returns without ever entering a rebuild.
  std::atomic<bool> drawerDone{false};
  std::thread drawer([&] {
    (void)e->RenderVisualState();
    drawerDone = true;
  });
  while (!inside.load() && !drawerDone.load()) std::this_thread::yield();
  if (!inside.load()) {
    // FAIL returns from the test, and destroying a thread that is still joinable would end the
    // whole program.
    drawer.join();
    FAIL() << "the stepped entity's state was not rebuilt";
  }
  // One never stepped has its current state alone, and draws it without waiting for the lock.
  Ref<StepEntity> single(new StepEntity());
  single->SetInterpolationTimes(0.125f, 0.125f);
  // With a lag of 0 the current state would be drawn anyway, and the test would not show that a
  // single state is enough.
  ASSERT_GT(single->RenderAge(), 0.0f);
  std::atomic<bool> drawn{false};
  // Needs no atomic: it is read only after the thread that writes it has been joined.
  const ObjectVisualState* seen = nullptr;
  std::thread other([&] {
    seen = &single->RenderVisualState();
    drawn = true;
  });
  // A drawer that waits for the lock is only let go after a minute, and the test then fails.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!drawn.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  // Sampled before the release, since afterwards even a drawer that had waited for the lock would
  // finish.
  const bool drawnWhileLocked = drawn.load();
  // Has to come before the joins: the first drawer spins inside its rebuild until this is set.
  release = true;
  drawer.join();
  other.join();
  EXPECT_TRUE(drawnWhileLocked);
  EXPECT_EQ(seen, single->GetVisualState());
  // Counts only the blocked entity's own rebuild, which is completed after the release.
  EXPECT_EQ(e->rebuilds.load(), 1);
}

TEST_F(RenderStates, ResetForgetsTheHistoryAndMarksALocalEntity) {
  Step(8);
  e->SetSimulationTime(0.03125f);  // the current state has an age
  e->ResetVisualStateHistory();
  EXPECT_EQ(e->History().Size(), 1);
  // The recorded step durations go together with the states they belong to.
  EXPECT_EQ(e->RecentStepDurations().Size(), 0);
  EXPECT_TRUE(e->IsHistoryResetPending());
}

TEST_F(RenderStates, ResetStatusShowsTheEntityAgainAndDrawsItsCurrentState) {
  Step(8);
  // Makes sure there is a history to lose; otherwise the size check after the reset would prove
  // nothing.
  ASSERT_GT(e->History().Size(), 1);
  e->SetInvisible(true);
  e->ResetStatus();
  EXPECT_FALSE(e->IsInvisible());
  ASSERT_EQ(e->History().Size(), 1);
  EXPECT_EQ(e->History()[0].GetRef(), e->GetVisualState());
}

TEST(EntityConstruction, ANullTypeIsReportedAndNothingIsBuiltFromIt) {
  test_support::RecordingFrameFunctions log;
  Ref<Entity> e(new Entity(nullptr));
  // The whole list is compared, so a second report would fail as well.
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"No type"}));
  EXPECT_EQ(e->HitDamages().Size(), 0);
  EXPECT_EQ(e->GetKind(), KindEntity);
  EXPECT_FALSE(e->IsStatic());
  // Even without a type the entity owns a visual state of its usual class, so code that draws it
  // finds one.
  EXPECT_NE(DynCast<EntityVisualState>(e->GetVisualState()), nullptr);
}

TEST(EntityConstruction, HitDamagesFollowTheTypesHitPoints) {
  Ref<EntityType> type(new EntityType("Hit"));
  type->AddHitPoint("engine", 1.0f, 0);
  type->AddHitPoint("hull", 1.0f, 0);
  Ref<Entity> e(new Entity(type));
  // One damage slot per hit point, so the hit points must be added to the type before the entity
  // is created.
  EXPECT_EQ(e->HitDamages().Size(), 2);
  e->SetEntityIds(41);
  EXPECT_EQ(e->GetObjectNumber(), 41);
  // The object id is one above the object number given: 41 becomes 42.
  EXPECT_EQ(e->GetObjectId(), ObjectId(42));
  // Setting the entity ids leaves the network id null until it is set by itself.
  EXPECT_TRUE(e->GetNetworkId().IsNull());
  e->SetNetworkId(NetworkId{2, 9});
  EXPECT_EQ(e->GetNetworkId(), (NetworkId{2, 9}));
}

// Lasts a number of AI steps; counts the notices it gets.
class TimedActivity : public EntityActivity {
public:
  TimedActivity(int steps, bool blocking) : steps(steps), blocking(blocking) {}
  // Returning false ends the activity. With steps = 3 the calls return true, true and false, so it
  // is simulated three times.
  bool Simulate(Entity&, float, int) override { return --steps > 0; }
  void Notify(Entity&) override { notices++; }
  bool DisablesControl() const override { return blocking; }
  const char* GetClassName() const override { return "Timed"; }
  int steps;
  bool blocking;
  int notices = 0;
};

TEST(EntityActivities, TheAIStepEndsFinishedActivitiesAndKeepsTheOthersInOrder) {
  Ref<Entity> e(new Entity(new EntityType("Truck")));
  // The step counts 1, 3 and 2 make them finish in another order than they were added: a in the
  // first AI step, c in the second, while b is still running at the end.
  Ref<TimedActivity> a(new TimedActivity(1, false)), b(new TimedActivity(3, false)), c(new TimedActivity(2, true));
  for (TimedActivity* activity : {a.GetRef(), b.GetRef(), c.GetRef()}) e->AddActivity(activity);
  // One blocking activity is enough; only c blocks here.
  EXPECT_TRUE(e->ActivitiesDisableControl());
  e->SimulateAI(0.2f, 0);
  ASSERT_EQ(e->Activities().Size(), 2);
  EXPECT_EQ(e->Activities()[0].GetRef(), b.GetRef());
  EXPECT_EQ(e->Activities()[1].GetRef(), c.GetRef());
  e->NotifyActivities();
  // The finished activity was removed before the notice went out. The test's own reference keeps
  // it alive for this look at its counter.
  EXPECT_EQ(a->notices, 0);
  EXPECT_EQ(b->notices, 1);
  e->SimulateAI(0.2f, 0);
  ASSERT_EQ(e->Activities().Size(), 1);
  // Control returns as soon as the blocking activity has ended, although b is still active.
  EXPECT_FALSE(e->ActivitiesDisableControl());
}

}  // namespace
