// The soldier's step: the walk played at the wanted speed within the tiredness cap, fatigue and
// the metabolism of a dead body, the collision box, the control step's controller choice and
// idle-variant timing, the fire kick, and the movement on a sloped surface.

#include <cmath>

#include "entity/placement/landscape_surface.hpp"
#include "soldier_fixture.hpp"

namespace soldier_test {
namespace {

using SoldierStep = SoldierFixture;

TEST_F(SoldierStep, WantedSpeedsDriveTheWalkWithinTheTirednessCap) {
  // The walk's animation covers 2 m per cycle in a one-second move: 2 m/s at factor 1.
  man_->SwitchMove(RStringCT("Walk"));
  struct Case {
    float tired, wanted, factor, speed;
  };
  const Case cases[] = {
      {0.0f, 3.0f, 1.5f, 3.0f},   // the wanted speed sets the time factor
      {0.0f, 10.0f, 3.6f, 7.2f},  // a fresh soldier is capped at 7.2 m/s
      {1.0f, 10.0f, 2.45f, 4.9f}, // a fully tired one at 4.9 m/s
      {0.0f, 0.1f, 0.2f, 0.4f},   // the move's slowest relative speed
  };
  for (const Case& c : cases) {
    man_->tired = c.tired;
    man_->walkSpeedWanted = c.wanted;
    float turn = 0.0f, side = 0.0f, forward = 0.0f;
    man_->AdvanceMoves(0.1f, 0, turn, side, forward);
    EXPECT_NEAR(man_->GetLastTimeFactor(), c.factor, 1e-4f) << c.tired << " " << c.wanted;
    EXPECT_NEAR(forward / 0.1f, c.speed, 1e-3f) << c.tired << " " << c.wanted;
    EXPECT_EQ(side, 0.0f);
  }
  // A move without a natural speed plays at factor 1 whatever is wanted.
  man_->SwitchMove(RStringCT("Stand"));
  man_->walkSpeedWanted = 5.0f;
  float turn = 0.0f, side = 0.0f, forward = 0.0f;
  man_->AdvanceMoves(0.1f, 0, turn, side, forward);
  EXPECT_EQ(man_->GetLastTimeFactor(), 1.0f);
  // The turn is limited by the posture's turning speed (1 rad/s standing).
  man_->turnWanted = 3.0f;
  man_->AdvanceMoves(0.1f, 0, turn, side, forward);
  EXPECT_NEAR(turn, -0.1f, 1e-6f);
}

TEST_F(SoldierStep, FatigueFollowsTheDutyAndADeadBodyCoolsInHalfAnHour) {
  struct Case {
    const char* move;
    float before, after;  // tired before and after one second
  };
  // The brain's endurance (ability 3) is 2.
  man_->GetBrain()->SetAbility(3, 2.0f);
  const Case cases[] = {
      {"Rest", 0.5f, 0.45f},  // resting recovers at rate 1 whatever the endurance: 1 x -1 x 0.05
      {"Walk", 0.5f, 0.52f},  // work tires at the endurance: 2 x 0.2 x 0.05
      {"Rest", 0.02f, 0.0f},  // never below 0
      {"Walk", 0.99f, 1.0f},  // nor above 1
  };
  for (const Case& c : cases) {
    man_->SwitchMove(RStringCT(c.move));
    man_->tired = c.before;
    man_->SimulateBodyState(1.0f, 0);
    EXPECT_NEAR(man_->tired, c.after, 1e-5f) << c.move << " " << c.before;
  }
  // Without a brain work tires at 5: 5 x 0.2 x 0.05.
  Ref<Soldier> brainless(new Soldier(type_.GetRef(), 0));
  brainless->SwitchMove(RStringCT("Walk"));
  brainless->tired = 0.5f;
  brainless->SimulateBodyState(1.0f, 0);
  EXPECT_NEAR(brainless->tired, 0.55f, 1e-5f);
  EXPECT_EQ(man_->metabolismFactor, 1.0f);

  man_->SetTotalDamage(1.0f);
  man_->PlayMove(RStringCT("A"));
  for (int i = 0; i < 1799; i++) man_->SimulateBodyState(1.0f, 2);
  EXPECT_GT(man_->metabolismFactor, 0.0f);
  man_->SimulateBodyState(1.0f, 2);
  EXPECT_EQ(man_->metabolismFactor, 0.0f);
  // The body asks for its dying move and drops what was requested.
  EXPECT_EQ(man_->Moves().GetTargetMove(man_->GetCurrentMove()), Move("Dead"));
  EXPECT_EQ(man_->QueuedMoves().Size(), 0);
}

TEST_F(SoldierStep, TheCollisionBoxFollowsThePostureAndTheBoundingSphere) {
  Vector3 centre, lo, hi;
  EXPECT_EQ(man_->GetCollisionBox(centre, lo, hi), 1.0f);
  EXPECT_FLOAT_EQ(hi[1], 1.14f);
  EXPECT_FLOAT_EQ(centre[1], 0.9f);
  EXPECT_FLOAT_EQ(lo[0], -0.48f);

  man_->SwitchMove(RStringCT("Lie"));
  man_->GetCollisionBox(centre, lo, hi);
  EXPECT_FLOAT_EQ(hi[1], 0.48f);
  EXPECT_FLOAT_EQ(centre[1], 0.35f);
  // Lying with moves still queued (on the way up): the standing box.
  bool changed = false;
  ASSERT_TRUE(man_->Moves().SetTarget(man_->MovesBlend(), *type_->GetMovesType(), changed, MoveRef(Move("Stand")), false));
  ASSERT_GT(man_->Moves().GetQueue().Size(), 0);
  man_->GetCollisionBox(centre, lo, hi);
  EXPECT_FLOAT_EQ(hi[1], 1.14f);
  EXPECT_FLOAT_EQ(centre[1], 0.9f);

  // A bounding sphere of 2 doubles the box along every axis.
  man_->SwitchMove(RStringCT("Big"));
  EXPECT_EQ(man_->GetCollisionBox(centre, lo, hi), 2.0f);
  EXPECT_FLOAT_EQ(hi[0] - lo[0], 1.92f);
  EXPECT_FLOAT_EQ(hi[1] - lo[1], 2.0f * 1.2f);
  EXPECT_FLOAT_EQ(hi[2] - lo[2], 2.0f * 1.32f);
}

TEST_F(SoldierStep, TheControlStepChoosesTheController) {
  // A local soldier with a brain: speeds zeroed, queued requests still played.
  man_->walkSpeedWanted = 3.0f;
  man_->sideSpeedWanted = 1.0f;
  man_->turnWanted = 0.5f;
  man_->PlayMove(RStringCT("A"));
  man_->SimulateAI(0.05f, 0);
  EXPECT_EQ(man_->walkSpeedWanted, 0.0f);
  EXPECT_EQ(man_->sideSpeedWanted, 0.0f);
  EXPECT_EQ(man_->Moves().GetExternalMove().id, Move("A"));
  EXPECT_EQ(man_->QueuedMoves().Size(), 0);

  // A remote copy keeps the speeds the network gave it; its turning is zeroed.
  man_->SetLocal(false);
  man_->walkSpeedWanted = 3.0f;
  man_->sideSpeedWanted = 1.0f;
  man_->turnWanted = 0.5f;
  man_->holdBreath = 1.0f;
  man_->walkSlowly = true;
  man_->SimulateAI(0.05f, 0);
  EXPECT_EQ(man_->walkSpeedWanted, 3.0f);
  EXPECT_EQ(man_->sideSpeedWanted, 1.0f);
  EXPECT_EQ(man_->turnWanted, 0.0f);
  EXPECT_EQ(man_->holdBreath, 0.0f);
  EXPECT_FALSE(man_->walkSlowly);
}

TEST_F(SoldierStep, IdleVariantsAreSearchedAgainOnlyAfterTenMinutes) {
  // Stand has no variants: once its variant time passes the next search is 600 s away.
  man_->primaryMove = Move("A");
  EXPECT_TRUE(man_->SetMoveWanted(MoveRef(Move("Stand")), true));
  EXPECT_EQ(man_->primaryMove, Move("Stand"));
  EXPECT_NEAR(man_->primaryMoveTime - now, 600.0f, 1e-3f);
  const Time next = man_->primaryMoveTime;
  now += 599.0f;
  man_->SetMoveWanted(MoveRef(Move("Stand")), true);
  EXPECT_EQ(man_->primaryMoveTime, next);
  now += 2.0f;
  man_->SetMoveWanted(MoveRef(Move("Stand")), true);
  EXPECT_NEAR(man_->primaryMoveTime - now, 600.0f, 1e-3f);
  // The same wanted move with a context: the move on its way takes the context.
  ASSERT_TRUE(man_->SetMoveWanted(MoveRef(Move("Lie")), true));
  ASSERT_GT(man_->Moves().GetQueue().Size(), 0);
  Ref<ActionContextBase> context(new ActionContextBase);
  EXPECT_TRUE(man_->SetMoveWanted(MoveRef(Move("Lie"), context.GetRef()), true));
  const MovesState::Queue& queue = man_->Moves().GetQueue();
  EXPECT_EQ(queue[queue.Size() - 1].context.GetRef(), context.GetRef());
  // No move: the queue is emptied and nothing is taken.
  EXPECT_FALSE(man_->SetMoveWanted(MoveRef(), true));
  EXPECT_EQ(man_->Moves().GetQueue().Size(), 0);
}

TEST_F(SoldierStep, TheFireKickStopsAtTwoAndFallsInAFifthOfASecond) {
  man_->fireKickRising = true;
  // 50 per second: 2 after 0.04 s, exactly.
  for (int i = 0; i < 4; i++) man_->StepFireKick(0.01f);
  EXPECT_EQ(man_->fireKick, 2.0f);
  EXPECT_FALSE(man_->fireKickRising);
  EXPECT_EQ(man_->GetFireKick(), 1.0f);
  for (int i = 0; i < 19; i++) man_->StepFireKick(0.01f);
  EXPECT_GT(man_->fireKick, 0.0f);
  man_->StepFireKick(0.01f);
  EXPECT_NEAR(man_->fireKick, 0.0f, 1e-5f);
  man_->StepFireKick(0.01f);
  EXPECT_EQ(man_->fireKick, 0.0f);
}

// Ground rising 10 % towards +z.
class SlopeSurface : public LandscapeSurface {
public:
  float SurfaceY(float x, float z, float* dX, float* dZ) const override {
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.1f;
    return 0.1f * z;
  }
  float RoadSurfaceY(const Vector3& p, float* dX, float* dZ) const override { return SurfaceY(p[0], p[2], dX, dZ); }
};

TEST_F(SoldierStep, AWalkRequestedByNameCarriesTheSoldierUpTheSlope) {
  SlopeSurface slope;
  const LandscapeSurface* previous = SetLandscapeSurface(&slope);
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
  man_->breath = 0.5f;
  ASSERT_TRUE(man_->PlayMove(RStringCT("Walk")));
  for (int i = 0; i < 40; i++) Step(0.05f);
  EXPECT_STREQ(Current(), "Walk");
  const Vector3 p = man_->Position();
  // The disabled-animation control wants no speed: the walk plays at its slowest relative
  // speed, 0.2 x 2 m/s, once the standing cycle has ended.
  EXPECT_GT(p[2], 0.3f);
  EXPECT_LT(p[2], 0.8f);
  EXPECT_NEAR(p[0], 0.0f, 1e-4f);
  EXPECT_NEAR(p[1], 0.1f * p[2], 1e-4f);
  EXPECT_FLOAT_EQ(man_->surfaceSlopeZ, 0.1f);
  // Facing up the slope: it rises along his heading (groundSlopeX), not to his side.
  EXPECT_NEAR(man_->groundSlopeX, 0.1f, 1e-6f);
  EXPECT_NEAR(man_->groundSlopeZ, 0.0f, 1e-6f);
  EXPECT_GT(man_->tired, 0.0f);
  // Not holding the breath recovers it (0.1 per second).
  EXPECT_NEAR(man_->breath, 0.7f, 1e-3f);
  SetLandscapeSurface(previous);
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

TEST_F(SoldierStep, ThePushesOfAStepAreSpentWithIt) {
  man_->AddPendingImpulse(Vector3(0.0f, 0.0f, 500.0f), Vector3(0.0f, 0.0f, 0.0f));
  Step(0.05f);
  EXPECT_EQ(man_->PendingImpulse().SquareSize(), 0.0f);
}

TEST_F(SoldierStep, ASeatedSoldierPlaysHisMovesAtTheVehiclesTimeFactor) {
  man_->SwitchMove(RStringCT("Walk"));
  man_->SetSimulationTime(0.3f);
  man_->SimulateInVehicle(0.1f, 0, 2.0f);
  // The walk (one second at its slowest factor 0.2) advanced by 0.1 x 2 x 0.2 of a cycle.
  EXPECT_NEAR(man_->MovesBlend().primary.time, 0.04f, 1e-5f);
  // His body state at the real step: tired at the brain's endurance of 1.
  EXPECT_NEAR(man_->tired, 1.0f * 0.2f * 0.1f * 0.05f, 1e-6f);
  EXPECT_EQ(man_->GetSimulationTime(), 0.0f);
  EXPECT_NEAR(man_->primaryMoveTime - now, 600.0f, 1e-3f);
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

TEST_F(SoldierStep, ADeadBodySettlesOntoTheSlope) {
  SlopeSurface slope;
  const LandscapeSurface* previous = SetLandscapeSurface(&slope);
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
  man_->SetTotalDamage(1.0f);
  ASSERT_TRUE(man_->IsDead());
  // The up axis turns toward the normal (0, 1, -0.1) / |.|, a component by at most dt a step.
  Step(0.01f);
  EXPECT_NEAR(man_->Transform().Orientation().Up()[2], -0.01f, 2e-3f);
  for (int i = 0; i < 100; i++) Step(0.05f);
  const Vector3 up = man_->Transform().Orientation().Up();
  EXPECT_NEAR(up[2], -0.1f / std::sqrt(1.01f), 1e-3f);
  EXPECT_NEAR(up[0], 0.0f, 1e-4f);
  SetLandscapeSurface(previous);
}

}  // namespace
}  // namespace soldier_test
