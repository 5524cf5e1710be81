#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/attachment/attached_on_vehicle.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

// An entity that records the simulated time of each of its steps.
class TimedEntity : public TestEntity {
public:
  explicit TimedEntity(const double* clock) : clock_(clock) {}
  void Simulate(float deltaT, int precision) override {
    TestEntity::Simulate(deltaT, precision);
    times.push_back(*clock_);
  }
  std::vector<double> times;

private:
  const double* clock_;
};

class VerySlowTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    times_ = GWorldTimes;
  }
  void TearDown() override {
    GWorldTimes = times_;
    WorldTest::TearDown();
  }
  void Fill(int n) {
    for (int i = 0; i < n; i++) {
      members.push_back(Ref<TimedEntity>(new TimedEntity(&clock)));
      members.back()->SetSimulationStep(20.0f);  // a very slow entity
      world_->AddSimulatedEntity(members.back());
      members.back()->SetSimulationStep(0.0f);  // simulated at every visit
    }
  }
  int Stepped() const {
    int n = 0;
    for (const auto& e : members) n += e->steps;
    return n;
  }
  // The simulated time the frames have reached.
  double clock = 0.0;
  std::vector<Ref<TimedEntity>> members;

private:
  WorldTimes times_;
};

// Every member is stepped once per 5 s of simulated time (with a step of 5 s), whatever the
// list's length and the frame rate, through the world's step of each frame.
TEST_F(VerySlowTest, EveryMemberIsSteppedOncePerFiveSecondsAtAnyLengthAndFrameRate) {
  world_->CreateMainDisplay();  // the simulation runs
  for (int count : {3, 100, 1000}) {
    for (int fps : {20, 100}) {
      SCOPED_TRACE(std::to_string(count) + " members at " + std::to_string(fps) + " frames a second");
      world_->GetVerySlowVehicles().Clear();
      members.clear();
      clock = 0.0;
      Fill(count);
      const float dt = 1.0f / static_cast<float>(fps);
      // Three laps and a half.
      const int frames = fps * 35 / 2;
      for (int f = 0; f < frames; f++) {
        clock += dt;
        bool draw = false, ui = false;
        world_->Simulate(dt, draw, ui);
      }
      const double frame = dt;
      for (const auto& e : members) {
        ASSERT_GE(e->steps, 3);
        ASSERT_LE(e->steps, 4);
        EXPECT_FLOAT_EQ(e->simulated, 5.0f * static_cast<float>(e->steps));  // 5 s each, not the frame's
        // The first visit falls within the first lap, and each next one 5 s later (to the frame).
        EXPECT_LE(e->times[0], 5.0 + frame * 1.01);
        for (size_t i = 1; i < e->times.size(); i++) {
          ASSERT_NEAR(e->times[i] - e->times[i - 1], 5.0, frame * 1.01) << "visit " << i;
        }
      }
      // Three and a half laps' worth of visits, to one visit.
      EXPECT_NEAR(Stepped(), count * 3.5, 1.0);
    }
  }
}

TEST_F(VerySlowTest, ASliceIsCutAtTheEndOfTheListAndWhatItOwedIsCarried) {
  Fill(8);
  const float dt = 5.0f / (8 * 0.2f);  // 8 x dt x 0.2 = 5 visits owed per call
  world_->SimulateSlowLists(dt, &Entity::SimulateAll);
  EXPECT_EQ(world_->GetVerySlowCursor(), 5);
  world_->SimulateSlowLists(dt, &Entity::SimulateAll);  // 3 to the end, 2 carried
  EXPECT_EQ(Stepped(), 8);
  EXPECT_EQ(world_->GetVerySlowCursor(), 0);
  world_->SimulateSlowLists(dt, &Entity::SimulateAll);  // 5 + 2 owed
  EXPECT_EQ(Stepped(), 15);
  EXPECT_EQ(world_->GetVerySlowCursor(), 7);
}

TEST_F(VerySlowTest, RemovingAnEntityBeforeTheCursorKeepsItOnTheSameNextEntity) {
  Fill(10);
  world_->SimulateSlowLists(1.0f, &Entity::SimulateAll);  // 10 x 1 x 0.2 = 2 visits
  ASSERT_EQ(world_->GetVerySlowCursor(), 2);
  members[0]->SetDelete();
  world_->SimulateSlowLists(1.0f, &Entity::SimulateAll);  // 9 x 1 x 0.2 = 1.8: one visit
  EXPECT_EQ(members[2]->steps, 1);
  EXPECT_EQ(members[3]->steps, 0);
  EXPECT_EQ(world_->GetVerySlowCursor(), 2);
  world_->SimulateSlowLists(1.0f, &Entity::SimulateAll);  // 1.8 + 0.8 = 2.6: two visits
  EXPECT_EQ(members[3]->steps, 1);
  EXPECT_EQ(members[4]->steps, 1);
  EXPECT_EQ(members[5]->steps, 0);
}

TEST_F(WorldTest, AttachedEntitiesAreNeverStepped) {
  Ref<TestEntity> fast = Make(1), main = Make(2), slow = Make(3);
  for (TestEntity* e : {fast.GetRef(), main.GetRef(), slow.GetRef()}) e->attached = true;
  slow->SetSimulationStep(20.0f);
  world_->GetFastVehicles().Add(fast);
  world_->AddVehicle(main);
  world_->AddSimulatedEntity(slow);
  for (int frame = 0; frame < 10; frame++) world_->SimulateEntities(0.1f);
  EXPECT_EQ(fast->steps + main->steps + slow->steps, 0);
}

TEST_F(WorldTest, AnAttachedEntityIsSteppedByItsParentsStep) {
  Ref<Entity> truck(new Entity(new EntityType("Truck")));
  truck->SetPosition(Vector3(20, 0, 30));
  Ref<TestEntity> crate = Make(2);
  crate->AttachTo(truck, Vector3(0, 1, 0));
  crate->attached = true;
  world_->AddVehicle(truck);
  world_->AddVehicle(crate);
  for (int frame = 0; frame < 3; frame++) world_->SimulateEntities(0.1f);
  EXPECT_GT(crate->steps, 0);
  EXPECT_EQ(crate->Position(), Vector3(20, 1, 30));
}

// A light riding on a vehicle: it stands at its model-space position on the vehicle.
class RidingLight : public Entity, public AttachedOnVehicle {
public:
  RidingLight(Object* vehicle, const Vector3& at)
      : Entity(new EntityType("Light")), AttachedOnVehicle(vehicle, at, Vector3(0, 0, 2)) {}
  void UpdatePosition(const Matrix4P& vehicleTransform) override {
    AttachedOnVehicle::UpdatePosition(vehicleTransform);
    updates++;
  }
  int updates = 0;
};

TEST_F(WorldTest, ObjectsOnVehiclesFollowTheirVehicleWhileRegistered) {
  Ref<Entity> truck(new Entity(new EntityType("Truck")));
  truck->SetPosition(Vector3(20, 0, 30));
  Ref<RidingLight> light(new RidingLight(truck, Vector3(1, 2, 0)));
  EXPECT_TRUE(light->IsRegistered());
  EXPECT_NEAR(light->GetAttachedDirection().z, 1.0f, 1e-6f);
  ASSERT_EQ(world_->VehicleAttachedCount(), 1);
  world_->UpdateVehicleAttached();
  EXPECT_EQ(light->Position(), Vector3(21, 2, 30));
  // On a truck turned a quarter about its up axis and tipped forward the light faces the turned
  // direction, its up axis as near the truck's as that allows, and keeps its own scale.
  Matrix3 turn;
  turn.SetRotationY(1.5707964f);
  Matrix3 tip;
  tip.SetRotationX(0.3f);
  truck->SetTransform(Matrix4P(turn * tip, Vector3(20, 0, 30)));
  light->SetScale(2.0f);
  world_->UpdateVehicleAttached();
  const Matrix4P& t = truck->Transform();
  const Vector3 at = t.TransformPoint(Vector3(1, 2, 0));
  EXPECT_NEAR((light->Position() - at).Size(), 0.0f, 1e-5f);
  const Vector3 facing = t.Rotate(Vector3(0, 0, 1)).Normalized();
  EXPECT_NEAR((light->Orientation().Direction() * 0.5f - facing).Size(), 0.0f, 1e-4f);
  EXPECT_NEAR((light->Orientation().Up() * 0.5f - t.Orientation().Up()).Size(), 0.0f, 1e-4f);
  EXPECT_NEAR(light->Scale(), 2.0f, 1e-4f);
  // Detached, it is no longer updated; a light without a vehicle never registers.
  light->AttachedOnVehicle::Detach();
  EXPECT_EQ(world_->VehicleAttachedCount(), 0);
  EXPECT_EQ(light->GetVehicle(), nullptr);
  Ref<RidingLight> loose(new RidingLight(nullptr, Vector3()));
  EXPECT_FALSE(loose->IsRegistered());
  // One that goes leaves the list.
  {
    Ref<RidingLight> brief(new RidingLight(truck, Vector3()));
    EXPECT_EQ(world_->VehicleAttachedCount(), 1);
  }
  EXPECT_EQ(world_->VehicleAttachedCount(), 0);
  EXPECT_EQ(light->updates, 2);
}

TEST_F(WorldTest, AFrameOfATenthIsThreeSubStepsAndTheRest) {
  Ref<TestEntity> fast = Make(1);
  fast->SetSimulationStep(0.0f);  // steps at every call
  world_->GetFastVehicles().Add(fast);
  world_->SimulateEntities(0.1f);
  EXPECT_EQ(fast->steps, 4);
  EXPECT_NEAR(fast->simulated, 0.1f, 1e-6);
  world_->SimulateEntities(0.025f);  // no sub-step, only the remainder
  EXPECT_EQ(fast->steps, 5);
}

TEST_F(WorldTest, RedistributionMovesEntitiesToTheirLevelsAndKeepsMarksOnTheirEntities) {
  EntitiesDistributed& list = world_->GetVehicles();
  Ref<TestEntity> a = Make(1), b = Make(2), c = Make(3), d = Make(4);
  for (TestEntity* e : {a.GetRef(), b.GetRef(), c.GetRef(), d.GetRef()}) list.AddToSubList(0, e);
  b->wantedLevel = 2;
  c->wantedLevel = 7;  // limited to 3
  d->SetInVehicle(1);  // marked at position 3
  world_->RedistributeSubList(list, 0, nullptr, 0);
  EXPECT_EQ(list.SubList(0).Size(), 2);
  EXPECT_EQ(list.SubList(0)[0], a.GetRef());
  EXPECT_EQ(list.SubList(0)[1], d.GetRef());
  EXPECT_EQ(list.SubList(2).Find(b), 0);
  EXPECT_EQ(list.SubList(3).Find(c), 0);
  EXPECT_EQ(c->GetList(), &list.SubList(3));
  world_->ApplyPendingRemovalsAll(list);
  EXPECT_TRUE(world_->IsInOutVehicles(d));  // the mark followed D to its new position
  EXPECT_EQ(list.SubList(0).Size(), 1);
}

// An entity that deletes another one when it is simulated.
class Killer : public TestEntity {
public:
  void Simulate(float deltaT, int precision) override {
    TestEntity::Simulate(deltaT, precision);
    if (victim) victim->SetDelete();
  }
  Entity* victim = nullptr;
};

TEST_F(WorldTest, AnEntityDeletedDuringTheStepLeavesTheListAtTheNextPassInOrder) {
  Ref<TestEntity> a = Make(1), b = Make(2), d = Make(4);
  Ref<Killer> killer(new Killer());
  killer->SetObjectId(ObjectId(3));
  killer->victim = a;  // earlier in the list than the killer
  for (TestEntity* e : {a.GetRef(), b.GetRef(), static_cast<TestEntity*>(killer.GetRef()), d.GetRef()}) {
    e->SetSimulationStep(0.0f);
    world_->AddVehicle(e);
  }
  world_->SimulateMainLists(0.025f, &Entity::SimulateAll, &Entity::SimulateAll, 3);
  const EntityList& list = world_->GetVehicles().SubList(0);
  ASSERT_EQ(list.Size(), 3);
  EXPECT_EQ(list[0], b.GetRef());
  EXPECT_EQ(list[1], killer.GetRef());
  EXPECT_EQ(list[2], d.GetRef());
  EXPECT_EQ(d->steps, 1);  // the rest of the list was still stepped in that pass
  EXPECT_TRUE(world_->FindObjectLink(ObjectId(1)).IsNull());
}

class CountingAction : public IPostponedEvent {
public:
  CountingAction(std::vector<int>& order, int id, World* queueMore) : order_(order), id_(id), world_(queueMore) {}
  void Execute() override {
    order_.push_back(id_);
    if (world_) world_->AddPostponedEvent(new CountingAction(order_, id_ + 10, nullptr));
  }

private:
  std::vector<int>& order_;
  int id_;
  World* world_;
};

TEST_F(WorldTest, DeferredActionsRunInOrderWithThoseTheyQueueAndTheQueueEmpties) {
  std::vector<int> order;
  world_->AddPostponedEvent(new CountingAction(order, 1, world_.get()));
  world_->AddPostponedEvent(new CountingAction(order, 2, nullptr));
  world_->RunDeferredActions();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 11}));
  world_->ProcessPostponedEvents();
  EXPECT_EQ(order.size(), 3u);
}

}  // namespace
}  // namespace world_test
