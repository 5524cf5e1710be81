// A barrel's life: it falls and hits the ground with a crash, lies still until it comes to
// rest, wakes on an impulse (and takes crash damage from a hard one), is held to its speed and
// spin limits, plays at most one crash sound in 3 s and, on a sinking type, sinks away.

#include <gtest/gtest.h>

#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/effects/things/thing.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "thing_test_support.hpp"

namespace {

constexpr float kThingStep = 1.0f / 15.0f;
const char* const kBarrel =
    "destrType = 1; armor = 1; gravityFactor = 1;\n"
    "soundLandCrash[] = {\"barrel_land\", 0.8, 1.1, 300};\n"
    "soundWaterCrash[] = {\"barrel_water\", 1, 1};\n"
    "soundCrash[] = {\"barrel_hit\", 1, 1};\n";

class Barrel : public ::testing::Test {
protected:
  void SetUp() override {
    type = thing_test::LoadType("Barrel", kBarrel, thing_test::Body(10.0f, Vector3(0.3f, 0.5f, 0.3f), 0.7f));
    barrel = new Thing(type.GetRef());
  }
  void TearDown() override {
    barrel.Free();
    type.Free();
    GDamageServices().ProcessPostponedEvents();
    GDamageServices().ReleaseHeld();
    MainConfig().Clear();
  }
  // Steps the barrel as the world does, the clock with it.
  void Run(float seconds) {
    for (float t = 0.0f; t < seconds && !barrel->IsDeleted(); t += kThingStep) {
      now += kThingStep;
      barrel->SimulateStep(kThingStep, 0);
    }
  }
  void PlaceAt(float y) {
    Matrix4P t = M4Identity;
    t.SetPosition(Vector3(10, y, 20));
    barrel->SetTransform(t);
  }
  // A resting can of 1 kg on the ground, given a pending impulse along x and stepped once.
  void PushCan(float impulse) {
    type = thing_test::LoadType("Can", kBarrel, thing_test::Body(1.0f, Vector3(0.1f, 0.1f, 0.1f), 0.2f));
    barrel = new Thing(type.GetRef());
    PlaceAt(0.1f);
    barrel->AddPendingImpulse(Vector3(impulse, 0, 0), Vector3());
    Run(kThingStep);
  }

  thing_test::Weather weather;
  Ref<ThingType> type;
  Ref<Thing> barrel;
};

TEST_F(Barrel, StartsAtRestOnTheGroundWithItsTypesValues) {
  EXPECT_TRUE(barrel->IsResting());
  EXPECT_EQ(barrel->GetLandContact(), 1);
  EXPECT_EQ(barrel->GetObjectContact(), 1);
  EXPECT_FLOAT_EQ(barrel->GetSimulationStep(), 1.0f / 15.0f);
  EXPECT_EQ(barrel->GetDestructionKind(), DestructBuilding);
  EXPECT_TRUE(barrel->IsKindOf(EntityAI::kClassToken));
  // Placed in the air it stays there until something wakes it.
  PlaceAt(5.0f);
  Run(1.0f);
  EXPECT_FLOAT_EQ(barrel->Position().y, 5.0f);
}

TEST_F(Barrel, FallsStopsOnTheGroundComesToRestAndWakesOnAnImpulse) {
  PlaceAt(20.0f);
  barrel->WakeUp();
  float fastest = 0.0f;
  while (barrel->Position().y > 1.0f && now < Time(10000)) {
    Run(kThingStep);
    fastest = std::max(fastest, -barrel->Speed().y);
  }
  // Free fall from 20 m reaches nearly 20 m/s (the drag takes a little off).
  EXPECT_GT(fastest, 15.0f);
  Run(0.5f);
  // The fall is stopped at the ground: the box's bottom lies on the terrain.
  EXPECT_NEAR(barrel->Position().y, 0.5f, 0.02f);
  EXPECT_GT(barrel->Speed().y, -0.6f);
  EXPECT_EQ(barrel->GetLandContact(), 1);
  Run(1.0f);
  EXPECT_TRUE(barrel->IsResting());
  EXPECT_TRUE(barrel->Speed() == Vector3());
  const Vector3 resting = barrel->Position();
  Run(2.0f);
  EXPECT_TRUE(barrel->Position() == resting);

  // A push wakes it and moves it.
  barrel->AddPendingImpulse(Vector3(20, 0, 0), Vector3());
  Run(kThingStep);
  EXPECT_FALSE(barrel->IsResting());
  Run(0.5f);
  EXPECT_GT(barrel->Position().x, resting.x + 0.05f);
}

TEST_F(Barrel, AHardLandingIsACrashThatHurtsOnceTheGraceIsOver) {
  for (const bool afterGrace : {false, true}) {
    barrel = new Thing(type.GetRef());
    if (afterGrace) now += Entity::kContactGrace;
    // 10 cm above the ground at 20 m/s: the next sub-step lands 0.9 m deep.
    PlaceAt(0.6f);
    barrel->WakeUp();
    barrel->SetSpeed(Vector3(0, -20, 0));
    now += Thing::kSubStep;
    barrel->SimulateStep(Thing::kSubStep, 0);
    GDamageServices().ProcessPostponedEvents();
    // The correction lifts it out; the approach along it is held to 0.5 m/s.
    EXPECT_NEAR(barrel->Position().y, 0.5f, 0.02f) << afterGrace;
    EXPECT_GT(barrel->Speed().y, -0.51f) << afterGrace;
    if (!afterGrace) {
      EXPECT_EQ(barrel->GetCrashSound().kind, 0);
      EXPECT_EQ(barrel->GetTotalDamage(), 0.0f);
      continue;
    }
    EXPECT_EQ(barrel->GetCrashSound().kind, ThingType::kCrashLand);
    // Intensity: the correction beyond 0.3 m; the sound at half of it.
    EXPECT_NEAR(barrel->GetCrashSound().volume, 0.5f * (0.9f - 0.3f), 0.03f);
    EXPECT_GT(barrel->GetTotalDamage(), 0.0f);
  }
}

struct WakeCase {
  float impulse;  // per kg of mass
  bool wakes;
};

class BarrelWake : public Barrel, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(BarrelWake, ARestingBarrelWakesOnAnImpulseAboveAMillimetrePerKilogram) {
  PushCan(GetParam().impulse);
  EXPECT_EQ(!barrel->IsResting(), GetParam().wakes);
  // What did not wake it is dropped.
  if (!GetParam().wakes) { EXPECT_TRUE(barrel->PendingImpulse() == Vector3()); }
}

INSTANTIATE_TEST_SUITE_P(Impulses, BarrelWake, ::testing::Values(WakeCase{0.002f, true}, WakeCase{0.0005f, false}));

struct CrashCase {
  float impulse;
  float damage;
};

class BarrelCrash : public Barrel, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(BarrelCrash, AHardImpulseDamagesInProportionUpToFive) {
  PushCan(GetParam().impulse);
  GDamageServices().ProcessPostponedEvents();
  // The crash is a blast of range 0.3 r at the centre of mass.
  const float r = barrel->GetRadius();
  const float centre = barrel->GetShape()->CenterOfMass().Size();
  EXPECT_NEAR(barrel->GetTotalDamage(), HitDamageToTotal(GetParam().damage, 0.3f * r, centre, r, false), 1e-4f);
}

// c = |J| / 3m at most 5; crash value 0.1 c.
INSTANTIATE_TEST_SUITE_P(Impulses, BarrelCrash,
                         ::testing::Values(CrashCase{10.0f, 0.33333f}, CrashCase{100.0f, 0.5f}, CrashCase{2.0f, 0.0f}));

struct SubStepCase {
  float step;
  float drop;  // how far a barrel let go at rest falls within the step
};

class BarrelSubSteps : public Barrel, public ::testing::WithParamInterface<SubStepCase> {};

// Each sub-step moves the barrel by the speed it had at its start: the drop tells the sub-steps.
TEST_P(BarrelSubSteps, AStepRunsInSubStepsOfAtMostFiftyMilliseconds) {
  const SubStepCase c = GetParam();
  PlaceAt(20.0f);
  barrel->WakeUp();
  now += c.step;
  barrel->SimulateStep(c.step, 0);
  EXPECT_NEAR(20.0f - barrel->Position().y, c.drop, 1e-4f + 0.01f * c.drop) << c.step;
  EXPECT_NEAR(-barrel->Speed().y, kThingGravity * c.step, 0.01f * kThingGravity * c.step) << c.step;
}

// g = 9.8066: one sub-step drops nothing; 0.05 + 0.05 + 0.02 s drops g (0.05² + 0.1 × 0.02);
// three of 0.05 s drop 3 g 0.05².
INSTANTIATE_TEST_SUITE_P(Steps, BarrelSubSteps,
                         ::testing::Values(SubStepCase{0.05f, 0.0f}, SubStepCase{0.12f, 0.044130f},
                                           SubStepCase{0.15f, 0.073550f}));

TEST_F(Barrel, SpeedAndSpinAreClamped) {
  PlaceAt(500.0f);
  barrel->WakeUp();
  barrel->SetSpeed(Vector3(150, 0, 0));
  barrel->SetAngularMomentum(Vector3(0, 2000, 0));
  // One sub-step of 0.05 s: the drag takes about 16 m/s off, the clamp the rest.
  now += Thing::kSubStep;
  barrel->SimulateStep(Thing::kSubStep, 0);
  EXPECT_NEAR(barrel->Speed().Size(), 100.0f, 1e-3f);
  EXPECT_NEAR(barrel->AngularMomentum().Size(), 900.0f, 1e-2f);
}

TEST_F(Barrel, AtMostOneCrashSoundInThreeSeconds) {
  GetSoundScene().StopAll();
  const size_t before = GetSoundScene().OneShots().size();
  now = Time(5000);
  auto dropAndListen = [&]() {
    PlaceAt(0.6f);
    barrel->WakeUp();
    barrel->SetSpeed(Vector3(0, -20, 0));
    Run(kThingStep);
    EXPECT_EQ(barrel->GetCrashSound().kind, ThingType::kCrashLand);
    barrel->Sound(false, kThingStep);
    EXPECT_EQ(barrel->GetCrashSound().kind, 0);  // cleared, played or not
  };
  dropAndListen();
  ASSERT_EQ(GetSoundScene().OneShots().size(), before + 1);
  const AbstractWave& wave = *GetSoundScene().OneShots().back();
  EXPECT_STREQ(wave.Name().CStr(), "barrel_land.wss");
  EXPECT_FLOAT_EQ(wave.Volume(), 0.3f * barrel->GetCrashSound().volume);
  EXPECT_FLOAT_EQ(wave.Distance(), 300.0f);
  dropAndListen();  // within 3 s of the first
  EXPECT_EQ(GetSoundScene().OneShots().size(), before + 1);
  now += 3.5f;
  dropAndListen();
  EXPECT_EQ(GetSoundScene().OneShots().size(), before + 2);
}

TEST(ThingSinking, ASinkingThingIsRemovedOnceSunkTwiceItsRadius) {
  thing_test::Weather weather;
  Ref<ThingType> type =
      thing_test::LoadType("Shell", "submergeSpeed = 0.01;", thing_test::Body(1.0f, Vector3(), 0.05f));
  Ref<Thing> shell(new Thing(type.GetRef()));
  Matrix4P t = M4Identity;
  t.SetPosition(Vector3(0, 0.05f, 0));
  shell->SetTransform(t);
  shell->WakeUp();
  float lowest = 1.0f;
  float seconds = 0.0f;
  for (; seconds < 12.0f && !shell->IsDeleted(); seconds += kThingStep) {
    now += kThingStep;
    shell->SimulateStep(kThingStep, 0);
    lowest = std::min(lowest, shell->Position().y);
  }
  EXPECT_TRUE(shell->IsDeleted());
  // Deleted once the sink depth passed 0.1 m, after 10 s.
  EXPECT_NEAR(seconds, 10.0f, 0.15f);
  EXPECT_GT(shell->GetSinkDepth(), 0.1f);
  // It sank into the ground on the way.
  EXPECT_LT(lowest, 0.0f);
  shell.Free();
  type.Free();
  GDamageServices().ReleaseHeld();
  MainConfig().Clear();
}

TEST(ThingAir, DragOpposesEachModelAxis) {
  Ref<ThingType> type = thing_test::LoadType("Box", "", thing_test::Body(1700.0f, Vector3(1, 1, 1), 2.0f));
  Ref<Thing> box(new Thing(type.GetRef()));
  const Vector3 f = box->GetAirFriction(Vector3(2, -1, 0));
  EXPECT_FLOAT_EQ(f.x, 25 * 4 + 40 + 30);
  EXPECT_FLOAT_EQ(f.y, -(25 + 20 + 20));
  EXPECT_FLOAT_EQ(f.z, 0.0f);
  box.Free();
  type.Free();
  MainConfig().Clear();
}

}  // namespace
