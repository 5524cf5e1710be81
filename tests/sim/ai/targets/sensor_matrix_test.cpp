#include <vector>

#include <gtest/gtest.h>

#include "entity/entity_services.hpp"
#include "sim/ai/targets/sensor_list.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;
using ai_test::TestVehicle;

// Two EAST sensors side by side at the origin, each the vehicle of a unit of its own group,
// looking north at a WEST vehicle 40 m ahead. The first senses by its group's own pass (no
// observer of its own, so no row); the second, whose unit observes through it, through the
// matrix.
class SensorMatrixTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    ScriptLineOfSight(1.0f, 1.0f, 1.0f);
    sensorType = Type("sensor");
    targetType = Type("target");
    targetType->typicalSide = TWest;
    direct = Vehicle(sensorType, Vector3(0, 0, 0), TEast);
    directUnit = UnitOf(direct, TEast);
    observed = Vehicle(sensorType, Vector3(0, 0, 0), TEast);
    observer = UnitOf(observed, TEast);
    observed->commander = observer;
    target = Vehicle(targetType, Vector3(0, 0, 40), TWest);
    candidates.Add(direct);
    candidates.Add(observed);
    candidates.Add(target);
  }

  // One frame as the world runs it.
  void Frame(const Object* viewed = nullptr) {
    matrix.Prepare(candidates, viewed);
    directUnit->GetGroup()->SenseTargets(candidates, 0.0f, &matrix);
    observer->GetGroup()->SenseTargets(candidates, 0.0f, &matrix);
    matrix.Step(now);
  }
  TargetNormal* Seen(AIBrain* unit) { return unit->GetGroup()->GetTargets().Find(target); }
  SensorCell& Cell() {
    return matrix.Schedule().Cell(observed->GetSensorRowIndex(), matrix.GetColumn(target));
  }

  SensorList matrix;
  EntityAIType* sensorType = nullptr;
  EntityAIType* targetType = nullptr;
  TestVehicle* direct = nullptr;
  TestVehicle* observed = nullptr;
  TestVehicle* target = nullptr;
  AIBrain* directUnit = nullptr;
  AIBrain* observer = nullptr;
  AutoArray<EntityAI*> candidates;
};

TEST_F(SensorMatrixTest, AGroupSeesATargetThroughTheMatrixAsItsOwnPassWould) {
  matrix.Prepare(candidates, nullptr);
  EXPECT_LT(direct->GetSensorRowIndex(), 0);  // nobody observes through it
  ASSERT_GE(observed->GetSensorRowIndex(), 0);
  EXPECT_GE(matrix.GetColumn(target), 0);
  EXPECT_TRUE(matrix.Serves(*observer, observed));
  EXPECT_FALSE(matrix.Serves(*directUnit, direct));

  // The group's own pass leaves the observed unit's pairs to the matrix.
  directUnit->GetGroup()->SenseTargets(candidates, 0.0f, &matrix);
  observer->GetGroup()->SenseTargets(candidates, 0.0f, &matrix);
  ASSERT_NE(Seen(observer), nullptr);
  EXPECT_FALSE(Seen(observer)->isKnown);
  ASSERT_NE(Seen(directUnit), nullptr);
  EXPECT_TRUE(Seen(directUnit)->isKnown);

  matrix.Step(now);
  const TargetNormal& viaMatrix = *Seen(observer);
  const TargetNormal& viaPass = *Seen(directUnit);
  EXPECT_TRUE(viaMatrix.isKnown);
  EXPECT_EQ(viaMatrix.accuracy, viaPass.accuracy);
  EXPECT_EQ(viaMatrix.ageValue, viaPass.ageValue);
  EXPECT_EQ(viaMatrix.isKnown, viaPass.isKnown);
  // Its own vehicle's knowledge is exact, through its own cell.
  EXPECT_EQ(observer->GetGroup()->GetTargets().Find(observed)->accuracy, 4.0f);
  // A group without the matrix still senses every pair itself.
  Ref<TestVehicle> other(new TestVehicle(targetType));
  other->SetPosition(Vector3(0, 0, 30));
  other->SetTrueSide(TWest);
  AutoArray<EntityAI*> more;
  more.Add(other.GetRef());
  observer->GetGroup()->SenseTargets(more, 0.0f);
  EXPECT_TRUE(observer->GetGroup()->GetTargets().Find(other.GetRef())->isKnown);
}

TEST_F(SensorMatrixTest, ACellIsLookedAtAgainWhenItsDelayRunsOutOrEitherSideMoves) {
  Frame();
  const int first = matrix.Evaluated();
  EXPECT_GT(first, 0);
  // Seen within the range: the near interval, a quarter of it within 50 m (0.025 s).
  EXPECT_EQ(Cell().interval, SensorList::kNearInterval);
  EXPECT_EQ(Cell().lastCheck, now);
  EXPECT_EQ(Cell().queued, 0);

  Frame();  // nothing is due in the same instant
  EXPECT_EQ(matrix.Evaluated(), first);
  const Time start = now;
  now = start + 0.02f;
  Frame();
  EXPECT_EQ(matrix.Evaluated(), first);
  EXPECT_EQ(Cell().lastCheck, start);
  now = start + 0.03f;
  Frame();
  EXPECT_GT(matrix.Evaluated(), first);
  EXPECT_EQ(Cell().lastCheck, now);

  // A target that moves is due at once.
  const int before = matrix.Evaluated();
  target->SetPosition(Vector3(0, 0, 41));
  Frame();
  EXPECT_EQ(Cell().lastCheck, now);
  EXPECT_GT(matrix.Evaluated(), before);
  EXPECT_EQ(Cell().targetAt.z, 41.0f);

  // Beyond the sensing range the interval grows with the gap (the view distance's 1200 m, 200 m
  // beyond: 2 s, doubled twice beyond 600 m) and nothing is sensed.
  target->SetPosition(Vector3(0, 0, 1400));
  now = now + 1.0f;
  Frame();
  EXPECT_FLOAT_EQ(Cell().interval, std::min(200.0f * SensorList::kFarIntervalPerMetre, SensorList::kFarIntervalMax));
  EXPECT_EQ(SensorNextCheckTime(Cell(), matrix.Schedule().Row(observed->GetSensorRowIndex()), target->Position()),
            now + 40.0f);
}

// A group senses as far as the world shows objects (1200 m here), or as far as the vehicle's
// infrared scan reaches when its commander's sight has that sensor (bit 1 of commanderCanSee):
// twice the view distance, within 500 to 4000 m.
// The world's two view distances: objects are shown to 800 m, the terrain to 1200 m.
class ViewDistances : public EntityServices {
public:
  ViewDistances() : previous_(SetEntityServices(this)) {}
  ~ViewDistances() override { SetEntityServices(previous_); }
  ViewDistances(const ViewDistances&) = delete;
  ViewDistances& operator=(const ViewDistances&) = delete;
  float ObjectViewDistance() const override { return 800.0f; }
  float ViewDistance() const override { return 1200.0f; }

private:
  EntityServices* previous_;
};

// A unit senses to the object view distance (800 m here); one whose commander's sight has the
// infrared scan senses to its range, twice the terrain's view distance (2400 m).
TEST_F(SensorMatrixTest, TheSensingRangeIsTheViewDistanceOrTheCommandersInfraredScan) {
  ViewDistances world;
  sensorType->_irScanRangeMin = 500.0f;
  sensorType->_irScanRangeMax = 4000.0f;
  sensorType->_irScanToEyeFactor = 2.0f;
  const struct {
    int commanderCanSee;
    float distance;
    bool sensed;
  } cases[] = {{0, 750.0f, true}, {0, 850.0f, false}, {1, 2350.0f, true}, {1, 2450.0f, false}, {62, 850.0f, false}};
  std::vector<Ref<TestVehicle>> kept;  // the group's records outlive each case
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.commanderCanSee << " " << c.distance);
    sensorType->_commanderCanSee = c.commanderCanSee;
    Ref<TestVehicle> far(new TestVehicle(targetType));
    kept.push_back(far);
    far->SetPosition(Vector3(0, 0, c.distance));
    far->SetTrueSide(TWest);
    AutoArray<EntityAI*> listed;
    listed.Add(far.GetRef());
    directUnit->GetGroup()->SenseTargets(listed, 0.0f);
    const TargetNormal* known = directUnit->GetGroup()->GetTargets().Find(far.GetRef());
    ASSERT_NE(known, nullptr);
    // A sensed record has been aged by the look.
    EXPECT_EQ(known->ageValue > 0.0f, c.sensed);
  }
}

TEST_F(SensorMatrixTest, ChangedOwnersRecomputeTheirCellsAndLeavingOnesFreeTheirColumns) {
  Frame();
  const int recomputed = matrix.Schedule().Recomputed();
  // The observer moved: the same owner, no recompute.
  observed->SetPosition(Vector3(1, 0, 0));
  Frame();
  EXPECT_EQ(matrix.Schedule().Recomputed(), recomputed);
  // The world now views through the observed vehicle: its row is recomputed.
  Frame(observed);
  EXPECT_EQ(matrix.Schedule().Recomputed(), recomputed + 1);
  Frame(observed);
  EXPECT_EQ(matrix.Schedule().Recomputed(), recomputed + 1);

  // A target no longer listed leaves its column; listed again it starts afresh.
  const int column = matrix.GetColumn(target);
  candidates.Delete(2);
  Frame();
  EXPECT_EQ(matrix.GetColumn(target), -1);
  EXPECT_FALSE(matrix.Schedule().Column(column).exists);
  candidates.Add(target);
  Frame();
  EXPECT_EQ(matrix.GetColumn(target), column);
  EXPECT_EQ(Cell().lastCheck, now);

  // The observer's row goes with him.
  matrix.RemoveRow(observed);
  EXPECT_FALSE(matrix.Serves(*observer, observed));
  EXPECT_LT(observed->GetSensorRowIndex(), 0);
}

}  // namespace

TEST_F(SensorMatrixTest, TheMatrixAnswersWhetherTheObserversLastLookReachedTheTarget) {
  EXPECT_EQ(matrix.GetVisibility(observer->GetPerson(), target), 1.0f) << "a pair it does not hold";
  Frame();
  EXPECT_EQ(matrix.GetVisibility(observer->GetPerson(), target), 1.0f) << "sensed within the range";
  // Beyond the sensing range the next look reaches nothing.
  target->SetPosition(Vector3(0, 0, 1400));
  now = now + 1.0f;
  Frame();
  EXPECT_EQ(matrix.GetVisibility(observer->GetPerson(), target), 0.0f);
  // The sensor nobody observes through has no row: its pairs are not limited.
  EXPECT_EQ(matrix.GetVisibility(direct, target), 1.0f);
}

TEST_F(SensorMatrixTest, TheMatrixAnswersWhenTheObserverLastSawTheTargetOnTheGameClock) {
  const auto lastSeen = [this] { return matrix.GetLastSeenTime(observer->GetPerson(), target, now.Ms()); };
  EXPECT_EQ(lastSeen(), now.Ms()) << "a pair it does not hold";
  Frame();
  const Time seenAt = now;
  EXPECT_EQ(lastSeen(), now.Ms()) << "seen at the last look";
  // Gone beyond the sensing range: looked at again 2 s later, it was last seen at the first look.
  target->SetPosition(Vector3(0, 0, 1400));
  now = now + 2.0f;
  Frame();
  ASSERT_EQ(matrix.GetVisibility(observer->GetPerson(), target), 0.0f);
  EXPECT_EQ(lastSeen(), seenAt.Ms());
  // A later look that fails too keeps that time.
  now = now + 30.0f;
  Frame();
  EXPECT_EQ(lastSeen(), seenAt.Ms());
  // Back in range: seen now.
  target->SetPosition(Vector3(0, 0, 40));
  now = now + 30.0f;
  Frame();
  EXPECT_EQ(lastSeen(), now.Ms());
}

TEST_F(SensorMatrixTest, ATargetNoLookEverReachedWasNeverSeen) {
  target->SetPosition(Vector3(0, 0, 1400));
  Frame();
  EXPECT_EQ(matrix.GetLastSeenTime(observer->GetPerson(), target, now.Ms()), Time::kMin);
  // The sensor nobody observes through has no row: the pair answers the current time.
  EXPECT_EQ(matrix.GetLastSeenTime(direct, target, now.Ms()), now.Ms());
}
