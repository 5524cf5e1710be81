#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "core/threads/job_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/threat/ai_threat_map.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/sim/ai/threat/threat_map_fixture.hpp"

namespace {

using ai_test::AITest;
using ai_test::TestVehicle;

// A flat, open landscape of 16 x 16 squares of 50 m.
class FlatTerrain : public AIMapTerrain {
public:
  int Size() const override { return 16; }
  float SquareSize() const override { return 50.0f; }
  float SurfaceY(float, float) const override { return 0.0f; }
  float Visible(const Vector3&, const Vector3&) const override { return 1.0f; }
  int Geography(int, int) const override { return 0; }
};

// A WEST centre (EAST its enemy, CIV its friend) whose map has no worker threads and the flat
// terrain; targets are EAST vehicles with ids.
class CenterTargets : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    center = Ref<AICenter>(new AICenter(TWest, 1));
    center->SetFriendship(TEast, 0.0f);
    center->SetMap(std::make_unique<AIMap>(&terrain, &noWorkers));
    tank = Type("tank");
    tank->maxSpeed = 60.0f;
  }
  TestVehicle* Enemy(const Vector3& at, EntityAIType* type = nullptr) {
    TestVehicle* v = Vehicle(type ? type : tank, at, TEast);
    v->SetTargetSide(TEast);
    v->SetObjectId(ObjectId(++lastId));
    return v;
  }
  // A group knowledge of the vehicle as sensing would leave it.
  std::unique_ptr<TargetNormal> Knowledge(TestVehicle* v, float sideAccuracy, float typeAccuracy) {
    auto t = std::make_unique<TargetNormal>(v);
    t->isKnown = true;
    t->side = v->GetTargetSide();
    t->type = const_cast<EntityAIType*>(v->GetAIType());
    t->position = v->Position();
    t->posAccuracy = 5.0f;
    t->posAccuracyTime = now;
    t->sideAccuracy = sideAccuracy;
    t->accuracy = typeAccuracy;
    t->lastSeen = now;
    t->dir = Vector3(0.0f, 0.0f, 1.0f);
    return t;
  }

  FlatTerrain terrain;
  JobManager noWorkers;
  Ref<AICenter> center;
  EntityAIType* tank = nullptr;
  int lastId = 100;
};

TEST_F(CenterTargets, AddKnownTargetByAge) {
  struct Case {
    float age, accuracy;
    bool heading;
  };
  const Case cases[] = {{7200, 0, false}, {300, 1, true}, {301, 1, false}, {0, 1, true}};
  for (const Case& c : cases) {
    TestVehicle* v = Enemy(Vector3(0, 0, 0));
    v->SetDirectionAndUp(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));  // resets the position
    v->SetPosition(Vector3(120.0f, 0.0f, 260.0f));
    center->AddKnownTarget(v, c.age);
    const AITargetInfo* info = center->FindTargetInfo(v);
    ASSERT_NE(info, nullptr) << c.age;
    EXPECT_FLOAT_EQ(info->accuracySide, c.accuracy) << c.age;
    EXPECT_FLOAT_EQ(info->accuracyType, c.accuracy) << c.age;
    EXPECT_FLOAT_EQ(info->dir.x, c.heading ? 1.0f : 0.0f) << c.age;
    EXPECT_EQ(info->side, TEast);
    EXPECT_EQ(info->type.GetRef(), tank);
    EXPECT_EQ(info->x, 2);
    EXPECT_EQ(info->z, 5);
    EXPECT_EQ(info->time, now - c.age);
  }
  // A second call for a known entity changes nothing.
  TestVehicle* v = Enemy(Vector3(0, 0, 0));
  center->AddKnownTarget(v, 0.0f);
  const int count = center->TargetCount();
  center->AddKnownTarget(v, 7200.0f);
  EXPECT_EQ(center->TargetCount(), count);
  EXPECT_FLOAT_EQ(center->FindTargetInfo(v)->accuracySide, 1.0f);
}

TEST_F(CenterTargets, AccuraciesDecayOverTwoHours) {
  struct Case {
    float age, factor;
  };
  const Case cases[] = {{0, 1.0f}, {2, 1.0f}, {3602, 0.5f}, {7202, 0.0f}, {7203, 0.0f}};
  for (const Case& c : cases) {
    AITargetInfo info;
    info.accuracySide = 2.0f;
    info.accuracyType = 3.0f;
    info.timeSide = info.timeType = info.time = now - c.age;
    EXPECT_NEAR(info.GetSideAccuracy(), 2.0f * c.factor, 1e-4f) << c.age;
    EXPECT_NEAR(info.GetTypeAccuracy(), 3.0f * c.factor, 1e-4f) << c.age;
    EXPECT_NEAR(info.GetTimeFactor(), c.factor, 1e-4f) << c.age;
  }
}

TEST_F(CenterTargets, SideReplacedFromTheLesserOfTheRecordAndTwoPointOne) {
  struct Case {
    float recordAccuracy, reported;
    bool replaced;
  };
  const Case cases[] = {{3.0f, 2.1f, true}, {3.0f, 2.09f, false}, {1.5f, 1.5f, true}, {1.5f, 1.49f, false}};
  for (const Case& c : cases) {
    TestVehicle* v = Enemy(Vector3(100, 0, 100));
    auto first = Knowledge(v, c.recordAccuracy, 1.0f);
    center->UpdateTargetInfo(*first);
    AITargetInfo* info = center->FindTargetInfo(v);
    ASSERT_NE(info, nullptr);
    // The side reported now differs: GUER at the reported accuracy.
    auto second = Knowledge(v, c.reported, 1.0f);
    second->side = TGuerrila;
    center->UpdateTargetInfo(*second);
    EXPECT_EQ(info->side, c.replaced ? TGuerrila : TEast) << c.recordAccuracy << " " << c.reported;
    EXPECT_FLOAT_EQ(info->accuracySide, c.replaced ? c.reported : c.recordAccuracy);
  }
  // The merge adds one record per object, found through the index.
  EXPECT_EQ(center->TargetCount(), 4);
}

TEST_F(CenterTargets, WhoEntersTheMap) {
  EntityAIType* fast = Type("fast");
  fast->maxSpeed = 151.0f;
  EntityAIType* limit = Type("limit");
  limit->maxSpeed = 150.0f;
  struct Case {
    const char* what;
    EntityAIType* type;
    int side;
    float age;
    bool entered;
  };
  const Case cases[] = {
      {"enemy", tank, TEast, 0.0f, true},
      {"friend", tank, TWest, 0.0f, false},
      {"civilian friend", tank, TCivilian, 0.0f, false},
      {"maxSpeed 151", fast, TEast, 0.0f, false},
      {"maxSpeed 150", limit, TEast, 0.0f, true},
      {"seen 451 s ago", tank, TEast, 451.0f, false},
  };
  for (const Case& c : cases) {
    TestVehicle* v = Enemy(Vector3(300, 0, 300), c.type);
    v->SetTargetSide(c.side);
    center->AddKnownTarget(v, c.age);
    center->UpdateMapTargets();
    EXPECT_EQ(center->FindTargetInfo(v)->inMap, c.entered) << c.what;
  }
  EXPECT_EQ(center->GetMap()->IncomingCount(), 2);
}

TEST_F(CenterTargets, MapEntryKeptUnlessSquareSideTypeOrHeadingChange) {
  struct Case {
    const char* what;
    Vector3 position;
    Vector3 heading;
    bool reentered;
  };
  const float turned25 = 25.0f * 3.14159265f / 180.0f;
  const float turned35 = 35.0f * 3.14159265f / 180.0f;
  const Case cases[] = {
      {"moved within the square, turned 25 degrees", Vector3(140, 0, 140), Vector3(std::sin(turned25), 0, std::cos(turned25)),
       false},
      {"turned 35 degrees", Vector3(140, 0, 140), Vector3(std::sin(turned35), 0, std::cos(turned35)), true},
      {"into the next square", Vector3(160, 0, 140), Vector3(0, 0, 1), true},
  };
  for (const Case& c : cases) {
    TestVehicle* v = Enemy(Vector3(110, 0, 110));
    auto seen = Knowledge(v, 4.0f, 4.0f);
    center->UpdateTargetInfo(*seen);
    center->UpdateMapTargets();
    AITargetInfo* info = center->FindTargetInfo(v);
    ASSERT_TRUE(info->inMap);
    const int before = center->GetMap()->IncomingCount();
    // A fix 42 m away or more is beyond both errors (5 m each, times 1.5), so it is taken.
    now = now + 1.0f;
    auto moved = Knowledge(v, 4.0f, 4.0f);
    moved->position = c.position;
    moved->dir = c.heading;
    center->UpdateTargetInfo(*moved);
    EXPECT_FLOAT_EQ(info->realPos.x, c.position.x) << c.what;
    EXPECT_TRUE(info->inMap) << c.what;
    // Re-entering sends a remove and a fresh add.
    EXPECT_EQ(center->GetMap()->IncomingCount() - before, c.reentered ? 2 : 0) << c.what;
  }
}

TEST_F(CenterTargets, PurgeDropsOldRecordsAndLostObjectsUnlessMapped) {
  struct Case {
    const char* what;
    float age;
    bool inMap;
    bool deleted;
    bool kept;
  };
  const Case cases[] = {
      {"destroyed, 7201 s old", 7201.0f, false, false, false},
      {"destroyed, 7201 s old, in the map", 7201.0f, true, false, true},
      {"7199 s old", 7199.0f, false, false, true},
      {"object gone, 7199 s old", 7199.0f, false, true, false},
  };
  for (const Case& c : cases) {
    Ref<TestVehicle> v(new TestVehicle(tank));
    v->SetObjectId(ObjectId(++lastId));
    v->SetDestroyed(1.0f);
    center->AddKnownTarget(v.GetRef(), c.age);
    AITargetInfo* info = center->FindTargetInfo(v.GetRef());
    ASSERT_NE(info, nullptr);
    Ref<AITargetInfo> hold(info);
    info->inMap = c.inMap;
    const Object* key = v.GetRef();
    if (c.deleted) v.Free();
    center->PurgeTargets();
    bool listed = false;
    for (int i = 0; i < center->TargetCount(); i++) listed |= center->GetTarget(i) == info;
    EXPECT_EQ(listed, c.kept) << c.what;
    if (!c.deleted) {
      EXPECT_EQ(center->FindTargetInfo(key) != nullptr, c.kept) << c.what;
    }
  }
}

TEST_F(CenterTargets, RemovedRecordLeavesTheMapEvenAfterItsObjectIsGone) {
  Ref<TestVehicle> v(new TestVehicle(tank));
  v->SetTargetSide(TEast);
  v->SetObjectId(ObjectId(7));
  center->AddKnownTarget(v.GetRef(), 0.0f);
  center->UpdateMapTargets();
  AITargetInfo* info = center->FindTargetInfo(v.GetRef());
  ASSERT_TRUE(info->inMap);
  Ref<AITargetInfo> hold(info);
  v.Free();
  // Seen too long ago: it leaves the map, by the id its link kept.
  now = now + 451.0f;
  const int before = center->GetMap()->IncomingCount();
  center->RemoveStaleMapTargets();
  EXPECT_FALSE(info->inMap);
  EXPECT_EQ(center->GetMap()->IncomingCount(), before + 1);
}

TEST_F(CenterTargets, ThreatReadsTheMapCells) {
  EXPECT_FLOAT_EQ(center->GetThreat(3, 3), 0.0f);
  EXPECT_FLOAT_EQ(center->GetThreat(-1, 3), 0.0f);
  EXPECT_FLOAT_EQ(center->GetThreat(3, 16), 0.0f);
  Ref<AICenter> logic(new AICenter(TLogic, 1));
  EXPECT_FLOAT_EQ(logic->GetThreat(3, 3), 0.0f);
  EXPECT_EQ(logic->GetMapCell(3, 3), 0);
  logic->UpdateMap();  // without a map: nothing
}

// A subgroup that notes the exposure changes its centre tells it.
class ExposureWatcher : public AISubgroup {
public:
  void OnExposureChanged(int x, int z, float amount) override { changes.push_back(ThreatChange{x, z, amount}); }
  std::vector<ThreatChange> changes;
};

// The side's centre with the given map, one group holding the watching subgroup, and an
// armed EAST vehicle type of 200 m reach.
class CenterMapUpdate : public CenterTargets {
protected:
  void SetUp() override {
    CenterTargets::SetUp();
    group = new AIGroup();
    center->AddGroup(group.GetRef());
    watcher = new ExposureWatcher();
    group->AddSubgroup(watcher.GetRef());
    armed = enemies.Type(200.0f, 2000.0f);
    savedBudget = GFrameTimeBudget();
  }
  void TearDown() override {
    // The map goes before the pool its job may still be queued in.
    if (center->GetMap()) center->GetMap()->Cancel();
    center->SetMap(nullptr);
    workers.Stop();
    center->RemoveGroup(group.GetRef());
    GFrameTimeBudget() = savedBudget;
    CenterTargets::TearDown();
  }
  TestVehicle* ArmedEnemy(int x, int z) { return Enemy(Vector3((x + 0.5f) * 50.0f, 0.0f, (z + 0.5f) * 50.0f), armed); }
  // The threat as the centre reads it, from the cell's three bytes.
  float ThreatOfCell(int x, int z) const {
    const int32_t cell = center->GetMapCell(x, z);
    return static_cast<float>((cell & 0xFF) + ((cell >> 8) & 0xFF) + ((cell >> 16) & 0xFF)) * 0.33f * 50.0f;
  }

  JobManager workers;
  FrameTimeBudget savedBudget;
  ai_test::ThreatEnemies enemies;
  ai_test::ThreatType* armed = nullptr;
  Ref<AIGroup> group;
  Ref<ExposureWatcher> watcher;
};

TEST_F(CenterMapUpdate, WithoutWorkersTheFrameUpdatesTheMapOnceASecondAndTellsTheSubgroups) {
  TestVehicle* first = ArmedEnemy(4, 4);
  center->AddKnownTarget(first, 0.0f);
  // Destroyed two hours ago and never mapped: the second's tick purges it.
  Ref<TestVehicle> wreck(new TestVehicle(tank));
  wreck->SetObjectId(ObjectId(900));
  wreck->SetDestroyed(1.0f);
  center->AddKnownTarget(wreck.GetRef(), 7201.0f);
  ASSERT_NE(center->FindTargetInfo(wreck.GetRef()), nullptr);

  // The main thread's update is charged to the frame; a frame opened with time for it.
  GFrameTimeBudget().Start(10.0f);
  // Within the second of the centre's start nothing is handed over.
  center->UpdateMap();
  EXPECT_FALSE(center->FindTargetInfo(first)->inMap);
  EXPECT_EQ(center->GetMapCell(4, 4), 0);

  now = now + 1.01f;
  center->UpdateMap();
  EXPECT_TRUE(center->FindTargetInfo(first)->inMap);
  EXPECT_EQ(center->FindTargetInfo(wreck.GetRef()), nullptr) << "the tick purges";
  // The main thread applied the event and recomputed the squares around it in the frame.
  EXPECT_FALSE(center->GetMap()->IsBusy());
  EXPECT_EQ(center->GetMap()->PendingCount(), 0);
  ASSERT_NE(center->GetMapCell(4, 4), 0);
  EXPECT_GT(center->GetThreat(4, 4), 0.0f);
  EXPECT_FLOAT_EQ(center->GetThreat(4, 4), ThreatOfCell(4, 4));
  EXPECT_FLOAT_EQ(center->GetThreatAt(Vector3(225.0f, 0.0f, 225.0f)), center->GetThreat(4, 4));
  EXPECT_EQ(center->GetMapCell(15, 15), 0) << "beyond its reach";
  // Every square that changed was told to the subgroup, with its new amount.
  ASSERT_FALSE(watcher->changes.empty());
  bool toldCentre = false;
  for (const ThreatChange& c : watcher->changes) {
    EXPECT_NE(center->GetMapCell(c.x, c.z), 0) << c.x << "," << c.z;
    toldCentre |= c.x == 4 && c.z == 4;
  }
  EXPECT_TRUE(toldCentre);
  EXPECT_EQ(center->GetMap()->Changed().Size(), 0) << "the changes are told once";

  // A second enemy known within the next second waits for its tick.
  watcher->changes.clear();
  TestVehicle* second = ArmedEnemy(12, 12);
  center->AddKnownTarget(second, 0.0f);
  now = now + 0.5f;
  center->UpdateMap();
  EXPECT_FALSE(center->FindTargetInfo(second)->inMap);
  EXPECT_EQ(center->GetMapCell(12, 12), 0);
  EXPECT_TRUE(watcher->changes.empty());
  now = now + 0.6f;
  center->UpdateMap();
  EXPECT_TRUE(center->FindTargetInfo(second)->inMap);
  EXPECT_NE(center->GetMapCell(12, 12), 0);
  EXPECT_FALSE(watcher->changes.empty());

  // A frame with no time left hands the events over and leaves them for a later frame.
  watcher->changes.clear();
  center->AddKnownTarget(ArmedEnemy(8, 0), 0.0f);
  now = now + 1.01f;
  GFrameTimeBudget().Start(0.0f);
  center->UpdateMap();
  EXPECT_EQ(center->GetMap()->PendingCount(), 1);
  EXPECT_EQ(center->GetMapCell(8, 0), 0);
  GFrameTimeBudget().Start(10.0f);
  center->UpdateMap();
  EXPECT_EQ(center->GetMap()->PendingCount(), 0);
  EXPECT_NE(center->GetMapCell(8, 0), 0);
}

TEST_F(CenterMapUpdate, WithWorkersTheMapIsSubmittedWithItsDeadlineAndReadAfterwards) {
  ASSERT_EQ(workers.CreateThreads(1), 1);
  center->SetMap(std::make_unique<AIMap>(&terrain, &workers));
  AIMap& map = *center->GetMap();
  ASSERT_EQ(map.WorkerCount(), 1);
  center->AddKnownTarget(ArmedEnemy(4, 4), 0.0f);
  now = now + 1.01f;
  const int before = static_cast<int>(AppTickCount());
  center->UpdateMap();
  const int after = static_cast<int>(AppTickCount());
  // Handed to the pool, due within 2 s of the submission; the main thread did no run itself
  // (a run would have left the job's changes for the subgroups already).
  EXPECT_NE(map.GetState(), Job::StateNew);
  EXPECT_GE(map.GetDueTime(), before + AIMap::kJobDeadline);
  EXPECT_LE(map.GetDueTime(), after + AIMap::kJobDeadline);
  EXPECT_TRUE(watcher->changes.empty());
  while (map.IsBusy()) std::this_thread::yield();
  ASSERT_NE(center->GetMapCell(4, 4), 0);
  // The next frame tells the subgroups what the job changed and submits it again.
  center->UpdateMap();
  EXPECT_FALSE(watcher->changes.empty());
}

}  // namespace
