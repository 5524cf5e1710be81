// The soldier's step: the walk played at the wanted speed within the tiredness cap, fatigue and
// the metabolism of a dead body, the collision box, the control step's controller choice and
// idle-variant timing, the fire kick, and the movement on a sloped surface.

#include <cmath>

#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/units/ai_unit.hpp"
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

// Walking slowly in a move under direct control he goes at the wanted speeds within the move's
// range (a move without a sideways step allows 0.05 m/s to either side); a range beyond 100 m/s
// is reported and the animation's distances are kept.
TEST_F(SoldierStep, DirectControlTakesTheWantedSpeedsWithinARangeThatIsNotBad) {
  man_->walkSlowly = true;
  man_->walkSpeedWanted = 3.0f;
  man_->sideSpeedWanted = 1.0f;
  float turn = 0.0f, side = 0.0f, forward = 0.0f;
  man_->SwitchMove(RStringCT("Glide"));
  man_->AdvanceMoves(0.1f, 0, turn, side, forward);
  EXPECT_NEAR(side, 0.005f, 1e-6f);
  EXPECT_NEAR(forward, 0.3f, 1e-5f);
  EXPECT_FALSE(rec_.AnyContains("Speed range bad"));
  // 2 m/s x 75: 150 m/s at the top of the range.
  man_->SwitchMove(RStringCT("Rush"));
  man_->AdvanceMoves(0.1f, 0, turn, side, forward);
  EXPECT_TRUE(rec_.AnyContains("Speed range bad: 0.4..150,"));
  // The animation's distances: forward at the time factor of the wanted speed, |(3, 1)| m/s.
  EXPECT_EQ(side, 0.0f);
  EXPECT_NEAR(forward, 0.1f * std::sqrt(10.0f), 1e-5f);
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

// A unit whose animation control is disabled is not driven by the AI: his speeds are zeroed,
// what was asked of him from outside still plays, and without a request he keeps his move.
TEST_F(SoldierStep, AUnitWithItsAnimationDisabledPlaysOnlyTheMovesAskedOfHim) {
  Ref<AIUnit> unit(new AIUnit(man_.GetRef()));
  man_->SetBrain(unit.GetRef());
  man_->SwitchMove(RStringCT("Walk"));
  struct Case {
    int disabled;
    bool aiRuns;  // the AI's control clears the player's inputs, the disabled control does not
  };
  const Case cases[] = {{DAAnim, false}, {DAAnim | DAMove | DAFSM, false}, {DAMove | DAFSM, true}, {0, true}};
  for (const Case& c : cases) {
    unit->SetDisabledAI(c.disabled);
    man_->walkSpeedWanted = 3.0f;
    man_->sideSpeedWanted = 1.0f;
    man_->turnWanted = 0.5f;
    man_->holdBreath = 0.7f;
    man_->SimulateAI(0.05f, 0);
    EXPECT_EQ(man_->holdBreath, c.aiRuns ? 0.0f : 0.7f) << c.disabled;
    if (!c.aiRuns) {
      EXPECT_EQ(man_->walkSpeedWanted, 0.0f);
      EXPECT_EQ(man_->sideSpeedWanted, 0.0f);
      EXPECT_EQ(man_->turnWanted, 0.0f);
      EXPECT_EQ(man_->Moves().GetTargetMove(man_->GetCurrentMove()), Move("Walk")) << c.disabled;
    }
  }
  // An external request is still played.
  unit->SetDisabledAI(DAAnim);
  man_->holdBreath = 0.7f;
  man_->PlayMove(RStringCT("A"));
  man_->SimulateAI(0.05f, 0);
  EXPECT_EQ(man_->Moves().GetExternalMove().id, Move("A"));
  EXPECT_EQ(man_->QueuedMoves().Size(), 0);
  EXPECT_EQ(man_->holdBreath, 0.7f);
  man_->SetBrain(nullptr);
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
  // Nothing wants a speed of him: the walk plays at its slowest relative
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

// Held breath is at most the breath left; holding it (above 0.5) uses the breath up at 0.2 per
// second per unit over 0.5, never beyond what his tiredness leaves.
TEST_F(SoldierStep, HoldingTheBreathUsesItUpWithinWhatTirednessLeaves) {
  struct Case {
    float breath, hold, tired;
    float heldAfter, breathAfter;
  };
  const Case cases[] = {
      {0.4f, 1.0f, 0.0f, 0.4f, 0.4f + 0.1f * 0.1f * 0.2f},   // lowered to the breath: below 0.5 it recovers
      {0.9f, 0.9f, 0.0f, 0.9f, 0.9f - 0.4f * 0.1f * 0.2f},   // held: used up
      {0.9f, 1.0f, 0.3f, 0.9f, 0.7f},                        // within 1 - tired
      {0.0f, 1.0f, 0.0f, 0.0f, 0.0f + 0.5f * 0.1f * 0.2f},   // nothing left to hold
  };
  for (const Case& c : cases) {
    man_->breath = c.breath;
    man_->holdBreath = c.hold;
    man_->tired = c.tired;
    man_->Simulate(0.1f, 0);
    EXPECT_NEAR(man_->holdBreath, c.heldAfter, 1e-6f) << c.breath << " " << c.hold;
    EXPECT_NEAR(man_->breath, c.breathAfter, 2e-4f) << c.breath << " " << c.hold;
  }
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

// The soldier's step sets how often he is stepped: the player's unit and a falling soldier
// often, the rest by the precision level, each with its interpolation span.
TEST_F(SoldierStep, HisPeriodsFollowThePlayerTheFallAndThePrecision) {
  SlopeSurface slope;
  const LandscapeSurface* previous = SetLandscapeSurface(&slope);
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
  struct Case {
    bool player, falling;
    int precision;
    float main, secondary, interpolation;
  };
  const Case cases[] = {
      {false, false, 0, 0.1f, 0.2f, 0.1f},  {false, false, 1, 0.2f, 0.2f, 0.2f},
      {false, false, 2, 0.2f, 0.2f, 0.2f},  {false, true, 2, 0.06f, 0.2f, 0.1f},
      {true, false, 2, 0.06f, 0.2f, 0.0f},  {true, true, 0, 0.06f, 0.2f, 0.0f},
  };
  for (const Case& c : cases) {
    man_->GetBrain()->SetPlayer(c.player);
    man_->quickUpdateUntil = c.falling ? now + 1.0f : now;
    man_->Simulate(0.05f, c.precision);
    const char* what = c.player ? "player" : c.falling ? "falling" : "other";
    EXPECT_FLOAT_EQ(man_->GetSimulationStep(), c.main) << what << " " << c.precision;
    EXPECT_FLOAT_EQ(man_->GetAIPeriod(), c.secondary) << what << " " << c.precision;
    EXPECT_FLOAT_EQ(man_->GetInterpolationSpanB(), c.interpolation) << what << " " << c.precision;
  }
  man_->GetBrain()->SetPlayer(false);
  SetLandscapeSurface(previous);
}

// Far from the camera he is stepped every 0.2 s. Standing, the ground holds him up against
// the pull of each step: none of it stays with him as a speed (kept, 0.9 m/s downwards at this
// period, the AI would count him as moving and re-form around him). Walking up the slope he
// rises with it.
TEST_F(SoldierStep, AtAFifthOfASecondAStandingSoldierStaysAtRestAndAWalkerFollowsTheSlope) {
  SlopeSurface slope;
  const LandscapeSurface* previous = SetLandscapeSurface(&slope);
  const Vector3 start(0.0f, 0.0f, 0.0f);
  man_->SetTransform(Matrix4P(M3Identity, start));
  float fastest = 0.0f;
  for (int i = 0; i < 50; i++) {
    man_->SimulateAI(0.2f, 1);
    man_->Simulate(0.2f, 1);
    now += 0.2f;
    EXPECT_FLOAT_EQ(man_->GetSimulationStep(), 0.2f);
    fastest = std::fmax(fastest, man_->Speed().Size());
  }
  EXPECT_STREQ(Current(), "Stand");
  EXPECT_LT(fastest, 0.05f);
  EXPECT_LT((man_->Position() - start).SizeXZ(), 0.02f);
  EXPECT_NEAR(man_->Position()[1], 0.0f, 0.02f);

  ASSERT_TRUE(man_->PlayMove(RStringCT("Walk")));
  for (int i = 0; i < 20; i++) {
    man_->SimulateAI(0.2f, 1);
    man_->Simulate(0.2f, 1);
    now += 0.2f;
  }
  EXPECT_STREQ(Current(), "Walk");
  const Vector3 v = man_->Speed();
  EXPECT_GT(v[2], 0.3f);
  EXPECT_NEAR(v[1], 0.1f * v[2], 1e-3f);
  EXPECT_NEAR(man_->Position()[1], 0.1f * man_->Position()[2], 1e-3f);
  SetLandscapeSurface(previous);
}

// A push of more than 5 m/s of his speed knocks him into a fall of a second, stepped often,
// however soon he is back on the ground; his speed carries him, not his moves. A push beyond
// 60 m/s of it is cut to that.
TEST_F(SoldierStep, AStrongPushKnocksHimIntoAFallOfASecondAndAHugeOneIsCut) {
  SlopeSurface slope;
  const LandscapeSurface* previous = SetLandscapeSurface(&slope);
  const float mass = 1.0f / man_->GetInvMass();
  struct Case {
    float push;  // times his mass
    bool knocked;
    float speed;  // right after a step of 1 ms: the push at the soldier's impulse scale 0.6
  };
  // A blast from below lifts him off the ground.
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
  for (int i = 0; i < 4; i++) Step(0.05f);
  man_->AddPendingImpulse(Vector3(0.0f, 10.0f * mass, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
  Step(0.001f);
  EXPECT_NEAR(man_->Speed()[1], 6.0f, 0.1f);
  for (int i = 0; i < 4; i++) Step(0.05f);
  EXPECT_GT(man_->Position()[1], 0.5f);
  // Back on his feet, pushed across the slope.
  for (int i = 0; i < 60; i++) Step(0.05f);
  const Case cases[] = {{4.0f, false, 2.4f}, {6.0f, true, 3.6f}, {100.0f, true, 36.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.push);
    man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
    man_->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
    man_->knockedUntil = man_->quickUpdateUntil = now;
    for (int i = 0; i < 4; i++) Step(0.05f);
    // He walks up the slope (+z) when the push across it (+x) comes.
    man_->SwitchMove(RStringCT("Walk"));
    const Time struck = now;
    man_->AddPendingImpulse(Vector3(c.push * mass, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    Step(0.001f);
    EXPECT_NEAR(man_->Speed()[0], c.speed, 0.05f);
    EXPECT_EQ(man_->lastKnockTime == struck, c.knocked);
    const float z = man_->Position()[2];
    while (now < struck + 0.95f) {
      Step(0.05f);
      // Knocked, he falls, stepped at the fall's period, for the whole second, though still
      // on the slope.
      if (!c.knocked) continue;
      EXPECT_TRUE(man_->quickUpdate);
      EXPECT_FLOAT_EQ(man_->GetSimulationStep(), 0.06f);
    }
    EXPECT_GT(man_->Position()[0], 0.3f);
    if (c.knocked) {
      EXPECT_EQ(man_->knockedUntil, struck + 1.0f);
      EXPECT_NEAR(man_->Position()[2], z, 0.01f) << "the walk carried him";
    } else {
      EXPECT_GT(man_->Position()[2], z + 0.2f);
    }
  }
  // At rest again, he is stepped by the precision level.
  man_->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
  for (int i = 0; i < 30; i++) Step(0.05f);
  EXPECT_FALSE(man_->quickUpdate);
  EXPECT_FLOAT_EQ(man_->GetSimulationStep(), 0.1f);
  EXPECT_FALSE(man_->quickUpdate);
  EXPECT_FLOAT_EQ(man_->GetSimulationStep(), 0.1f);
  SetLandscapeSurface(previous);
}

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

namespace soldier_test {
namespace {

// An obstacle only the move `move` reaches and that no push gets him out of (its normal points
// into it): 0.3 m deep at 5 m and above, deeper below.
class PoseTrapSurface : public SlopeSurface {
public:
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                       bool ignoreStatic, bool* touchedStatic) const override {
    const ManVisualState* man = dynamic_cast<const ManVisualState*>(&state);
    if (!man || man->moveBlend.primary.move.id != move) return;
    CollisionContact c;
    c.direction = Vector3(0.0f, -1.0f, 0.0f);
    c.under = 0.3f + std::fmax(5.0f - state.Position()[1], 0.0f);
    contacts.Add(c);
  }
  int move = -1;
};

TEST_F(SoldierStep, TheMovementStepCombinesTheMovesWithHisSpeedAndFriction) {
  SlopeSurface slope;
  const LandscapeSurface* previous = SetLandscapeSurface(&slope);
  const float dt = 0.1f;
  const float mass = 1.0f / man_->GetInvMass();
  Vector3 friction, angularFriction, displacement;
  // Landed, the moves' distance m (to his side, +x) and the distance a his speed covers: along
  // one way the longer counts, against each other they add; in the air only his speed moves him.
  struct Case {
    float m, a, x;
    bool landed;
  };
  const Case cases[] = {
      {0.3f, 0.1f, 0.3f, true},    {0.05f, 0.1f, 0.1f, true},    {-0.05f, 0.1f, 0.05f, true},
      {-0.3f, -0.1f, -0.3f, true}, {-0.05f, -0.1f, -0.1f, true}, {0.05f, -0.1f, -0.05f, true},
      {0.0f, 0.0f, 0.0f, true},    {0.3f, 0.1f, 0.1f, false},
  };
  for (const Case& c : cases) {
    man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
    man_->SetSpeed(Vector3(c.a / dt, 0.0f, 0.0f));
    man_->landed = c.landed;
    man_->MoveStep(0.0f, c.m, 0.0f, dt, 0, friction, angularFriction, displacement);
    EXPECT_NEAR(man_->Position()[0], c.x, 1e-5f) << c.m << " " << c.a << " " << c.landed;
    EXPECT_EQ(displacement, Vector3(0.0f, 0.0f, 0.0f));
  }

  // Off the ground (1 m above the slope) the fall of a step is at least 0.011 m unless he
  // rises by 0.002 m or more.
  struct Fall {
    float a, y;
  };
  for (const Fall f : {Fall{-0.005f, -0.011f}, Fall{0.001f, -0.011f}, Fall{0.0f, -0.011f}, Fall{0.002f, 0.002f},
                       Fall{-0.011f, -0.011f}, Fall{-0.02f, -0.02f}, Fall{0.05f, 0.05f}}) {
    man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 1.0f, 0.0f)));
    man_->SetSpeed(Vector3(0.0f, f.a / dt, 0.0f));
    man_->landed = true;
    man_->MoveStep(0.0f, 0.0f, 0.0f, dt, 0, friction, angularFriction, displacement);
    EXPECT_NEAR(man_->Position()[1], 1.0f + f.y, 1e-6f) << f.a;
    EXPECT_FALSE(man_->GetLandContact()) << f.a;
  }
  // On the slope the step presses him into it and the ground lifts him back onto it.
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.2f, 2.0f)));
  man_->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
  man_->MoveStep(0.0f, 0.0f, 1.0f, dt, 0, friction, angularFriction, displacement);
  EXPECT_NEAR(man_->Position()[2], 3.0f, 1e-5f);
  EXPECT_NEAR(man_->Position()[1], 0.3f, 1e-5f);
  EXPECT_TRUE(man_->GetLandContact());

  // Friction of 2 m/s ahead: the air's mass x (|v| v 0.002 + v 0.01); on the ground
  // (v 0.5 + 10) x 0.5 x mass more, in water deeper than 0.5 m (v 0.3 + 10) x mass more. The spin
  // is held within 10 a component; the ground stops it all, water 0.6 of it, the air 0.3.
  struct Medium {
    bool land;
    float water, extra, spin;
  };
  const float air = 2.0f * 2.0f * 0.002f + 2.0f * 0.01f;
  for (const Medium md : {Medium{true, 0.0f, (1.0f + 10.0f) * 0.5f, 1.0f}, Medium{false, 1.0f, 0.6f + 10.0f, 0.6f},
                          Medium{false, 0.0f, 0.0f, 0.3f}}) {
    man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 5.0f, 0.0f)));
    man_->SetSpeed(Vector3(0.0f, 0.0f, 2.0f));
    man_->SetLandContact(md.land ? 1 : 0);
    man_->waterDepth = md.water;
    man_->SetAngularMomentum(Vector3(0.0f, -30.0f, 0.0f));
    man_->MoveStep(0.0f, 0.0f, 0.0f, dt, 0, friction, angularFriction, displacement);
    EXPECT_NEAR(friction[2], mass * (air + md.extra), 1e-3f * mass) << md.land << " " << md.water;
    EXPECT_NEAR(friction[0], 0.0f, 1e-6f);
    EXPECT_NEAR(man_->AngularMomentum()[1], -10.0f, 1e-5f);
    EXPECT_NEAR(angularFriction[1], -10.0f * md.spin, 1e-5f) << md.land << " " << md.water;
  }
  man_->SetAngularMomentum(Vector3(0.0f, 0.0f, 0.0f));
  man_->waterDepth = 0.0f;
  SetLandscapeSurface(previous);
}

TEST_F(SoldierStep, GravityPullsOnlyWhileTheNewPoseIsNotMuchDeeperInsideThanTheOld) {
  PoseTrapSurface trap;
  trap.move = Move("Big");
  const LandscapeSurface* previous = SetLandscapeSurface(&trap);
  const float dt = 0.1f;
  const MoveBlend standing = man_->MovesBlend();
  // 5 m above the slope: in his old pose he falls at g over the step.
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 5.0f, 0.0f)));
  man_->SimulateMovement(0.0f, 0.0f, 0.0f, standing, 0.0f, dt, 0);
  EXPECT_NEAR(man_->Speed()[1], -9.8066f * dt, 1e-4f);
  EXPECT_EQ(man_->lastCollisionDepth, 0.0f);
  // The new pose lies 0.3 m inside the trap where the old one was free (0.9 P > Q): no gravity,
  // he stays where he was and the depth there is kept.
  man_->SwitchMove(RStringCT("Big"));
  man_->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 5.0f, 0.0f)));
  man_->SimulateMovement(0.0f, 0.0f, 0.0f, standing, 0.0f, dt, 0);
  EXPECT_NEAR(man_->Speed()[1], 0.0f, 1e-6f);
  EXPECT_NEAR(man_->Position()[1], 5.0f, 1e-6f);
  EXPECT_NEAR(man_->lastCollisionDepth, 0.3f, 1e-6f);
  // The same depth in the old pose (Q = P): gravity again.
  man_->SimulateMovement(0.0f, 0.0f, 0.0f, man_->MovesBlend(), 0.3f, dt, 0);
  EXPECT_NEAR(man_->Speed()[1], -9.8066f * dt, 1e-4f);

  // Falling onto the slope: the speed into it is lost as he lands on it.
  man_->SwitchMove(RStringCT("Stand"));
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.05f, 0.0f)));
  man_->SetSpeed(Vector3(0.0f, -3.0f, 0.0f));
  man_->SimulateMovement(0.0f, 0.0f, 0.0f, man_->MovesBlend(), 0.0f, dt, 0);
  EXPECT_NEAR(man_->Position()[1], 0.0f, 1e-5f);
  EXPECT_TRUE(man_->landed);
  // Gravity's pull of the step is all that is left of it.
  EXPECT_GT(man_->Speed()[1], -9.8066f * dt - 1e-3f);
  SetLandscapeSurface(previous);
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

TEST_F(SoldierStep, AHiddenBodySinksAndLeavesTheWorldWithoutPhysics) {
  SlopeSurface slope;
  const LandscapeSurface* previous = SetLandscapeSurface(&slope);
  Ref<Soldier> body(new Soldier(type_.GetRef(), 0));
  body->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
  body->SetSpeed(Vector3(1.0f, 0.0f, 0.0f));
  body->SetTotalDamage(1.0f);
  ASSERT_TRUE(body->IsDead());
  body->HideBody();
  // The first step without physics stops him and notes the time of death.
  EXPECT_TRUE(body->MoveWithoutPhysics(0.0f, 0.0f, 0.0f, true, 0.5f, 0));
  EXPECT_EQ(body->Speed(), Vector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(body->deathTime, now);
  EXPECT_NEAR(body->hideBody, 0.05f, 1e-6f);
  // He sinks by 0.1 a second however long the body lies; hidden and without a brain, once 5 s
  // dead and still, he is deleted.
  int steps = 0;
  while (!body->IsDeleted() && steps < 400) {
    now += 0.5f;
    body->Simulate(0.5f, 0);
    steps++;
  }
  EXPECT_TRUE(body->IsDeleted());
  EXPECT_EQ(body->hideBody, 1.0f);
  EXPECT_NEAR(steps, 19, 1);
  SetLandscapeSurface(previous);
}

TEST_F(SoldierStep, ABodyDeadInTheAirFallsOntoTheSlopeAndSettlesThere) {
  SlopeSurface slope;
  const LandscapeSurface* previous = SetLandscapeSurface(&slope);
  Ref<Soldier> body(new Soldier(type_.GetRef(), 0));
  body->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 3.0f, 0.0f)));
  body->SetTotalDamage(1.0f);
  ASSERT_TRUE(body->IsDead());
  float lowest = 3.0f;
  for (int i = 0; i < 200; i++) {
    now += 0.05f;
    body->Simulate(0.05f, 0);
    lowest = std::fmin(lowest, body->Position()[1]);
  }
  // Down on the ground, never under it, and turned onto the slope.
  EXPECT_NEAR(body->Position()[1], 0.1f * body->Position()[2], 1e-4f);
  EXPECT_GT(lowest, -1e-4f);
  EXPECT_NEAR(body->Transform().Orientation().Up()[2], -0.1f / std::sqrt(1.01f), 1e-3f);
  SetLandscapeSurface(previous);
}

}  // namespace
}  // namespace soldier_test
