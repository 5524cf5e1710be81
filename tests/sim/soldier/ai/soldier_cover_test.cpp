// Cover candidates against a scripted world: the obstacle's edge lies on the candidate's line
// across its heading (a probe starting behind it meets the obstacle, one starting in front does
// not), and the free space is what the test says.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace soldier_test {
namespace {

class EdgeProbe : public CoverProbe {
public:
  float ground = 0.0f;
  // The free box the world leaves (unset components keep the asked box).
  bool clip = false;
  Vector3 freeMin, freeMax;
  mutable std::vector<float> probeHeights;
  mutable float margin = 0.0f;

  float GroundY(const Vector3&) const override { return ground; }
  bool SegmentBlocked(const Vector3& from, const Vector3&) const override {
    probeHeights.push_back(from.y);
    return from.z < 0.0f;
  }
  void ClipFreeBox(Vector3& boxMin, Vector3& boxMax, const Matrix4P&, float m) const override {
    margin = m;
    if (clip) boxMin = freeMin, boxMax = freeMax;
  }
};

TEST(SoldierCover, ACornerTakesTheHeightClassOfItsObstacle) {
  struct Case {
    float ground, candidateY;
    bool accepted;
    int type;
    float pointY;
  } cases[] = {
      {0.0f, 2.0f, true, CoverRightCornerHigh, 1.6f},
      // An obstacle 1.5 m above the ground: a Middle corner with its point 1 m up.
      {0.0f, 1.3f, true, CoverRightCornerMiddle, 1.0f},
      {10.0f, 11.3f, true, CoverRightCornerMiddle, 11.0f},
      {0.0f, 0.5f, true, CoverRightCornerLow, 0.3f},
      {0.0f, 0.1f, false, CoverNone, 0.0f},
  };
  for (const Case& c : cases) {
    EdgeProbe probe;
    probe.ground = c.ground;
    CoverVars cover;
    const bool ok = CheckCoverCandidate(cover, probe, Vector3(0.0f, c.candidateY, 0.0f), 0.0f, CoverRightCornerHigh);
    SCOPED_TRACE(c.candidateY);
    ASSERT_EQ(ok, c.accepted);
    // Both probes run just above the ground, whatever the obstacle's height.
    ASSERT_EQ(probe.probeHeights.size(), 2u);
    EXPECT_NEAR(probe.probeHeights[0], c.ground + 0.2f, 1e-5f);
    if (!ok) continue;
    EXPECT_EQ(cover.type, c.type);
    EXPECT_NEAR(cover.point.y, c.pointY, 1e-5f);
    EXPECT_NEAR(cover.transform.Position().y, c.ground, 1e-5f);
    EXPECT_FLOAT_EQ(probe.margin, -0.2f);
  }
}

// The class counts down from the candidate's own type: a Middle candidate by a high obstacle
// stays Middle, by a 1.5 m one becomes Low, and one class further down is none.
TEST(SoldierCover, ACornerCandidateCountsItsClassDownFromItsOwnType) {
  struct Case {
    int candidate;
    float candidateY;
    int type;  // CoverNone: rejected
  } cases[] = {
      {CoverRightCornerMiddle, 2.0f, CoverRightCornerMiddle}, {CoverRightCornerMiddle, 1.3f, CoverRightCornerLow},
      {CoverRightCornerMiddle, 0.5f, CoverNone},              {CoverLeftCornerHigh, 1.3f, CoverLeftCornerMiddle},
      {CoverLeftCornerLow, 2.0f, CoverLeftCornerLow},         {CoverLeftCornerLow, 1.3f, CoverNone},
      {CoverNone, 2.0f, CoverNone},
  };
  for (const Case& c : cases) {
    EdgeProbe probe;
    CoverVars cover;
    const bool ok = CheckCoverCandidate(cover, probe, Vector3(0.0f, c.candidateY, 0.0f), 0.0f, c.candidate);
    EXPECT_EQ(ok, c.type != CoverNone) << c.candidate << " at " << c.candidateY;
    if (ok) {
      EXPECT_EQ(cover.type, c.type) << c.candidate << " at " << c.candidateY;
    }
  }
}

TEST(SoldierCover, TheDirectionTurnsOffTheObstacleByCornerSide) {
  EdgeProbe probe;
  CoverVars right, left, wall;
  ASSERT_TRUE(CheckCoverCandidate(right, probe, Vector3(0.0f, 2.0f, 0.0f), 0.0f, CoverRightCornerHigh));
  ASSERT_TRUE(CheckCoverCandidate(left, probe, Vector3(0.0f, 2.0f, 0.0f), 0.0f, CoverLeftCornerHigh));
  EXPECT_EQ(left.type, CoverLeftCornerHigh);
  // Straight back from the obstacle (heading pi), then 0.746 rad one way or the other.
  const Vector3 r = right.transform.Direction(), l = left.transform.Direction();
  EXPECT_NEAR(std::atan2(r.x, r.z), -3.14159265f + 0.74612826f, 1e-4f);
  EXPECT_NEAR(std::atan2(l.x, l.z), 3.14159265f - 0.74612826f, 1e-4f);
  // A wall needs no probe and faces straight back.
  EdgeProbe none;
  ASSERT_TRUE(CheckCoverCandidate(wall, none, Vector3(0.0f, 0.0f, 0.0f), 0.0f, CoverWall));
  EXPECT_TRUE(none.probeHeights.empty());
  EXPECT_NEAR(wall.transform.Direction().z, -1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(none.margin, -0.5f);
}

TEST(SoldierCover, TheFreeSpaceMustHoldTheBody) {
  struct Case {
    float candidateY;
    Vector3 freeMin, freeMax;
    bool accepted;
  } cases[] = {
      // A RightCornerHigh needs 0.6 m across: 0.5 m is rejected, 0.7 m taken.
      {2.0f, {-0.25f, -0.5f, -3.0f}, {0.25f, 2.0f, 0.0f}, false},
      {2.0f, {-0.35f, -0.5f, -3.0f}, {0.35f, 2.0f, 0.0f}, true},
      // A RightCornerLow needs 1.6 m behind it.
      {0.5f, {-2.0f, -0.5f, -1.0f}, {2.0f, 2.0f, 0.0f}, false},
      {0.5f, {-2.0f, -0.5f, -1.7f}, {2.0f, 2.0f, 0.0f}, true},
      // The box must straddle the cover's point.
      {2.0f, {0.0f, -0.5f, -3.0f}, {2.0f, 2.0f, 0.0f}, false},
      {2.0f, {-2.0f, -0.5f, -3.0f}, {-0.1f, 2.0f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    EdgeProbe probe;
    probe.clip = true, probe.freeMin = c.freeMin, probe.freeMax = c.freeMax;
    CoverVars cover;
    EXPECT_EQ(CheckCoverCandidate(cover, probe, Vector3(0.0f, c.candidateY, 0.0f), 0.0f, CoverRightCornerHigh),
              c.accepted)
        << c.candidateY << " " << c.freeMin.x << ".." << c.freeMax.x << " depth " << -c.freeMin.z;
  }
}

TEST(SoldierCover, ACoverWithRoomOnlyFurtherBackMovesBackToIt) {
  EdgeProbe probe;
  probe.clip = true, probe.freeMin = Vector3(-1.0f, -0.5f, -3.0f), probe.freeMax = Vector3(1.5f, 2.0f, -0.7f);
  CoverVars cover;
  ASSERT_TRUE(CheckCoverCandidate(cover, probe, Vector3(0.0f, 0.0f, 0.0f), 0.0f, CoverWall));
  // The wall faces -z; the cover moves half a metre against that, toward the obstacle.
  EXPECT_NEAR(cover.point.z, 0.5f, 1e-5f);
  EXPECT_NEAR(cover.transform.Position().z, 0.5f, 1e-5f);
  EXPECT_NEAR(cover.freeBack, 2.5f, 1e-5f);
  EXPECT_NEAR(cover.freeLeft, 1.0f, 1e-5f);
  EXPECT_NEAR(cover.freeRight, 1.5f, 1e-5f);
}

TEST(SoldierCover, PeekingFollowsTheFireStateAndTheThreat) {
  int peeks[4] = {0, 0, 0, 0};
  for (int seed = 0; seed < 3; seed++) {
    for (int second = 0; second < 15; second++) {
      for (int state = 0; state < 4; state++) {
        peeks[state] += CoverPeeksNow(seed * 7, static_cast<float>(second) + 0.5f, CoverPeekProbability(state, 0.0f));
      }
    }
  }
  EXPECT_EQ(peeks[0], 0);       // fire state 0 never peeks
  EXPECT_EQ(peeks[1], 3 * 7);   // half the cycle: the first 7.5 of 15 s
  EXPECT_EQ(peeks[2], 45);      // no threat: all the time
  EXPECT_EQ(peeks[3], 45);
  EXPECT_FLOAT_EQ(CoverPeekProbability(4, 0.0f), 0.0f);
  // Suppression ramps from 300 to 1000, tiredness adds; the threat is at most 1.
  EXPECT_FLOAT_EQ(CoverThreat(300.0f, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(CoverThreat(650.0f, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(CoverThreat(650.0f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(CoverPeekProbability(3, 1.0f), 0.67f);
}

TEST(SoldierCover, TheBodyTurnsInACornerOnlyWhereTheGunCannotReach) {
  constexpr float kDeg = 0.017453292f;
  auto aim = [](float degrees) { return Vector3(std::sin(degrees * 0.017453292f), 0.0f, std::cos(degrees * 0.017453292f)); };
  struct Case {
    int type;
    float aimDegrees, bodyDegrees, headingDegrees, peek;
  } cases[] = {
      // Straight out of a right corner: the gun takes it, he peeks fully.
      {CoverRightCornerHigh, 0.0f, 0.0f, 0.0f, 1.0f},
      // 45 degrees to the blocked side: half the angle for the body, which falls in the blocked
      // range and goes to its nearer edge.
      {CoverRightCornerHigh, -45.0f, 0.0f, -18.0f, 1.0f},
      // A right angle to the side: all for the body; he peeks around the corner's side.
      {CoverRightCornerHigh, -90.0f, 0.0f, -90.0f, -1.0f},
      // The middle of the blocked range goes to the edge on the side he faces.
      {CoverLeftCornerHigh, 67.0f, 60.0f, 72.0f, -1.0f},
      {CoverLeftCornerHigh, 67.0f, 10.0f, 18.0f, 1.0f},
      // A wall mirrors an aim ahead to the back; an edge aims straight.
      {CoverWall, 30.0f, 0.0f, 150.0f, 0.0f},
      {CoverEdgeLow, 30.0f, 0.0f, 30.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const CoverHeading h = CoverBodyHeading(c.type, 0.0f, aim(c.aimDegrees), c.bodyDegrees * kDeg, 60.0f * kDeg);
    EXPECT_NEAR(h.heading / kDeg, c.headingDegrees, 0.05f) << c.type << " " << c.aimDegrees;
    EXPECT_NEAR(h.peek, c.peek, 1e-4f) << c.type << " " << c.aimDegrees;
  }
  // No aim: the cover's own heading.
  EXPECT_FLOAT_EQ(CoverBodyHeading(CoverRightCornerHigh, 1.0f, Vector3(0.0f, 0.0f, 0.0f), 0.0f, 1.0f).heading, 1.0f);
}

// The formation machines' functions reach the AI unit's routine through the services.
class RecordingUnit : public SoldierAIServices {
public:
  float FSMCondition(Man& man, int condition, const float* p, int n) override {
    conditions.push_back(condition);
    return n > 0 ? p[0] : 1.0f;
  }
  void FSMAction(Man& man, int action, const float* p, int n) override { actions.push_back(action); }
  std::vector<int> conditions, actions;
};

TEST(SoldierFSMFunctions, SoldierNamesReachTheUnitAndOthersFallBackToTheEntityType) {
  test_support::RecordingFrameFunctions rec;
  Ref<ManType> type(new ManType("FSMMan"));
  Ref<Soldier> man(new Soldier(type.GetRef(), 0));
  const FSMFunctionTables tables = type->GetFSMFunctionTables();
  RecordingUnit unit;
  SoldierAIServices* previous = SetSoldierAIServices(&unit);
  for (int i = 0; i < FSMCondN; i++) {
    Ref<FSMConditionFunctor> f(tables.condition(SoldierFSMConditionName(i)));
    ASSERT_NE(f.GetRef(), nullptr);
    const float p = 0.25f;
    EXPECT_FLOAT_EQ(f->GetFunction()(man.GetRef(), nullptr, &p, 1), 0.25f);
  }
  for (int i = 0; i < FSMActN; i++) {
    Ref<FSMActionFunctor> f(tables.action(SoldierFSMActionName(i)));
    f->GetFunction()(man.GetRef(), nullptr, nullptr, 0);
    // Exit actions of the soldier's names do nothing.
    Ref<FSMActionFunctor> exit(tables.exitAction(SoldierFSMActionName(i)));
    exit->GetFunction()(man.GetRef(), nullptr, nullptr, 0);
  }
  EXPECT_EQ(unit.conditions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(unit.actions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Names are matched without case; the entity type's names still resolve.
  Ref<FSMConditionFunctor> mixed(tables.condition("COVERREACHED"));
  mixed->GetFunction()(man.GetRef(), nullptr, nullptr, 0);
  EXPECT_EQ(unit.conditions.back(), FSMCondCoverReached);
  Ref<FSMConditionFunctor> yes(tables.condition("true"));
  EXPECT_FLOAT_EQ(yes->GetFunction()(man.GetRef(), nullptr, nullptr, 0), 1.0f);
  auto unknownLogs = [&rec]() {
    int n = 0;
    for (const std::string& line : rec.Logs()) n += line.find("Unknown FSMEntity") != std::string::npos;
    return n;
  };
  EXPECT_EQ(unknownLogs(), 0);
  // An unknown name: the entity type's message, and false.
  Ref<FSMConditionFunctor> unknown(tables.condition("noSuchCondition"));
  EXPECT_FLOAT_EQ(unknown->GetFunction()(man.GetRef(), nullptr, nullptr, 0), 0.0f);
  EXPECT_EQ(unknownLogs(), 1);
  EXPECT_NE(rec.Logs().back().find("Unknown FSMEntity condition function: noSuchCondition"), std::string::npos);
  SetSoldierAIServices(previous);
  man.Free();
  type.Free();
}

}  // namespace
}  // namespace soldier_test
