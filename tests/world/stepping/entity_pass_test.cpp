// The entity pass of one simulation step: which lists are stepped in which order, with which
// slice and importance, how the remainder of a frame is handed out by the interpolation mode,
// and where the events entities postpone run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/entity_services.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

using Journal = std::vector<std::string>;

// An event that writes its name and, once, queues a follower.
class JournalEvent : public IPostponedEvent {
public:
  JournalEvent(Journal& journal, std::string name, bool follow)
      : journal_(journal), name_(std::move(name)), follow_(follow) {}
  void Execute() override {
    journal_.push_back(name_);
    if (follow_) GEntityServices().AddPostponedEvent(new JournalEvent(journal_, name_ + "+", false));
  }

private:
  Journal& journal_;
  std::string name_;
  bool follow_;
};

// An entity that writes its simulation and AI steps (name/importance) and its hooks.
class JournalEntity : public Entity {
public:
  JournalEntity(Journal& journal, const char* name, float period) : Entity(nullptr), journal_(journal), name_(name) {
    SetSimulationPrecisions(period, period);
  }
  void Simulate(float dt, int importance) override {
    journal_.push_back(name_ + "/" + std::to_string(importance));
    steps.push_back(dt);
    if (postpones) GEntityServices().AddPostponedEvent(new JournalEvent(journal_, "event", true));
  }
  void SimulateAI(float dt, int importance) override {
    journal_.push_back("ai " + name_ + "/" + std::to_string(importance));
    aiSteps++;
  }
  void BeginFrame() override { journal_.push_back("hookA " + name_); }
  void EndFrame() override { journal_.push_back("hookB " + name_); }

  std::vector<float> steps;
  int aiSteps = 0;
  bool postpones = false;

private:
  Journal& journal_;
  std::string name_;
};

class EntityPass : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    times_ = GWorldTimes;
    GWorldTimes = WorldTimes();
    mode_ = InterpolationMode;
  }
  void TearDown() override {
    InterpolationMode = mode_;
    GWorldTimes = times_;
    WorldTest::TearDown();
  }
  Ref<JournalEntity> Make(const char* name, float period = kPeriod) {
    return Ref<JournalEntity>(new JournalEntity(journal, name, period));
  }
  static constexpr float kPeriod = 0.025f;
  Journal journal;

private:
  WorldTimes times_;
  int mode_ = 2;
};

// A frame of 0.1 s with an entity in every list: the hooks of the fast movers around the pass,
// the per-frame list once, three sub-steps (AI of Vehicles, Vehicles and Animals, what they
// postponed, the fast list), the remainder, its postponed events, the fast list's drain, and the
// slow lists last with the whole frame (the very slow list a slice of one member, with 5 s).
TEST_F(EntityPass, AFrameStepsEveryListInItsOrder) {
  Ref<JournalEntity> fast = Make("fast"), transient = Make("transient"), animal = Make("animal");
  Ref<JournalEntity> v[4] = {Make("v0"), Make("v1"), Make("v2"), Make("v3")};
  Ref<JournalEntity> slow = Make("slow", 0.0f);
  world_->GetFastVehicles().Add(fast);
  world_->AddTransient(transient);
  for (int k = 0; k < 4; k++) world_->GetVehicles().AddToSubList(k, v[k]);
  world_->GetAnimals().Add(animal);
  world_->AddSimulatedEntity(slow);
  // 50 very slow members owe 50 x 0.1 x 0.2 = 1 visit this frame.
  std::vector<Ref<JournalEntity>> verySlow;
  for (int i = 0; i < 50; i++) {
    verySlow.push_back(Make(i == 0 ? "verySlow0" : "verySlowOther", 20.0f));
    world_->AddSimulatedEntity(verySlow.back());
    verySlow.back()->SetSimulationStep(5.0f);  // stepped at each visit
  }
  ASSERT_EQ(world_->GetVerySlowVehicles().Size(), 50);
  v[0]->postpones = true;

  world_->SimulateEntities(0.1f);

  const Journal subStep = {"ai v0/0", "ai v1/1", "ai v2/2", "ai v3/3", "v0/0",  "v1/1",   "v2/2",
                           "v3/3",    "animal/0", "event",  "event+",  "fast/0"};
  Journal expected = {"hookA fast", "transient/1"};
  for (int k = 0; k < 3; k++) expected.insert(expected.end(), subStep.begin(), subStep.end());
  // The remainder (interpolation mode 2, no camera unit): the AI as in a sub-step, Vehicles and
  // Animals by the interpolating policy; the events the remainder postponed; the drain.
  const Journal remainder = {"ai v0/0", "ai v1/1", "ai v2/2", "ai v3/3", "v0/0", "v1/1", "v2/2", "v3/3",
                             "animal/0", "event",  "event+",  "fast/0",  "hookB fast", "slow/0", "verySlow0/0"};
  expected.insert(expected.end(), remainder.begin(), remainder.end());
  EXPECT_EQ(journal, expected);

  EXPECT_EQ(fast->steps, (std::vector<float>{0.025f, 0.025f, 0.025f, 0.025f}));
  EXPECT_EQ(transient->steps, std::vector<float>{0.1f});
  EXPECT_EQ(slow->steps, std::vector<float>{0.1f});  // the whole frame in one step
  EXPECT_EQ(verySlow[0]->steps, std::vector<float>{5.0f});
  EXPECT_EQ(world_->GetVerySlowCursor(), 1);
  EXPECT_EQ(world_->GetPostponedEventCount(), 0);
}

// Sub-steps of 0.025 s run only while more than 0.025 s of the frame remain; the rest is the
// remainder's step.
TEST_F(EntityPass, SubStepsRunWhileMoreThanOneRemains) {
  struct Case {
    float dt;
    std::vector<float> steps;
  };
  const Case cases[] = {
      {0.1f, {0.025f, 0.025f, 0.025f, 0.025f}},
      {0.025f, {0.025f}},
      {0.06f, {0.025f, 0.025f, 0.01f}},
      {0.02f, {0.02f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    Ref<JournalEntity> e = Make("e", 0.0f);  // steps at every visit
    world_->GetVehicles().Add(e);
    world_->SimulateEntities(c.dt);
    ASSERT_EQ(e->steps.size(), c.steps.size());
    for (size_t i = 0; i < c.steps.size(); i++) EXPECT_NEAR(e->steps[i], c.steps[i], 1e-6f) << i;
    world_->GetVehicles().Remove(e);
  }
}

// The remainder by interpolation mode, for a frame without sub-steps, with the camera on an
// entity far out in VisibleFar. Periods of 1 s: a policy that waits for the period steps
// nothing, one that takes all accumulated time steps.
TEST_F(EntityPass, TheRemainderFollowsTheInterpolationMode) {
  struct Expect {
    bool ai;
    bool simulated;
  };
  struct Case {
    int mode;
    Expect nearClose, nearAway, far, camera;
  };
  const Case cases[] = {
      // Interpolating: every VisibleNear member flushes its AI; the camera's entity steps all.
      {2, {true, false}, {true, false}, {false, false}, {true, true}},
      // Otherwise: VisibleNear steps all; AI only within 20 m and for the camera unit, which
      // also flushes its simulation since it is not at the finest importance.
      {1, {true, true}, {false, true}, {false, false}, {true, true}},
      {7, {true, true}, {false, true}, {false, false}, {true, true}},
  };
  TheScene->GetCamera()->SetPosition(Vector3(0, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    InterpolationMode = c.mode;
    Ref<JournalEntity> nearClose = Make("nearClose", 1.0f), nearAway = Make("nearAway", 1.0f);
    Ref<JournalEntity> far = Make("far", 1.0f), camera = Make("camera", 1.0f);
    nearClose->SetPosition(Vector3(10, 0, 0));
    nearAway->SetPosition(Vector3(100, 0, 0));
    far->SetPosition(Vector3(10, 0, 0));
    camera->SetPosition(Vector3(500, 0, 0));
    EntitiesDistributed& vehicles = world_->GetVehicles();
    vehicles.AddToSubList(0, nearClose);
    vehicles.AddToSubList(0, nearAway);
    vehicles.AddToSubList(1, far);
    vehicles.AddToSubList(1, camera);
    world_->SetCameraObject(camera);
    ASSERT_EQ(world_->GetCameraUnit(), camera.GetRef());

    world_->SimulateEntities(0.025f);

    const std::pair<JournalEntity*, Expect> checks[] = {
        {nearClose.GetRef(), c.nearClose}, {nearAway.GetRef(), c.nearAway}, {far.GetRef(), c.far},
        {camera.GetRef(), c.camera}};
    for (const auto& [e, expect] : checks) {
      EXPECT_EQ(e->aiSteps > 0, expect.ai) << journal.size();
      EXPECT_EQ(!e->steps.empty(), expect.simulated);
    }
    world_->SetCameraObject(nullptr);
    vehicles.Clear();
    journal.clear();
  }
}

// The camera unit is the top of the camera object's attachment chain (the player's person
// when the camera holds no object), and null when that top is no entity.
class Rider : public TestEntity {
public:
  Object* GetAttachedTo() const override { return carrier; }
  bool IsAttached() const override { return carrier != nullptr; }
  Object* carrier = nullptr;
};

TEST_F(EntityPass, TheCameraUnitIsTheTopOfTheAttachmentChain) {
  Ref<Rider> rider(new Rider()), seat(new Rider());
  Ref<TestEntity> vehicle(new TestEntity());
  Ref<Object> statue(new Object());
  rider->carrier = seat;
  seat->carrier = vehicle;
  EXPECT_EQ(world_->GetCameraUnit(), nullptr);
  world_->SetPlayerPerson(rider);
  EXPECT_EQ(world_->GetCameraUnit(), vehicle.GetRef());
  world_->SetCameraObject(seat);
  EXPECT_EQ(world_->GetCameraUnit(), vehicle.GetRef());
  seat->carrier = statue;
  EXPECT_EQ(world_->GetCameraUnit(), nullptr);
  world_->SetCameraObject(nullptr);
  world_->SetPlayerPerson(nullptr);
}

}  // namespace
}  // namespace world_test
