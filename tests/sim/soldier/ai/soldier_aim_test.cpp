// A soldier's weapon and head aiming, the view limits, the lying aim limit and the aim and lean
// transforms, on a soldier of a type with a small move graph.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "config/main/main_config.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity.hpp"
#include "entity/object.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/model/geometry/box_fixture.hpp"
#include "tests/sim/soldier/moves/moves_fixture.hpp"

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;

const char* kAimClasses = R"(
class AimMoves {
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; leanRRot = 0.5; leanRShift = 0.1;
      leanLRot = 0.4; leanLShift = 0.2; };
    class LyingActions : NoActions { upDegree = 4; Default = "Lie"; };
    class SwimActions : NoActions { upDegree = 11; };
    class BinocActions : NoActions { upDegree = 13; };
    class PistolCrouchActions : NoActions { upDegree = 7; };
    class UnarmedActions : NoActions { upDegree = 12; };
    class U0Actions : NoActions { upDegree = 0; };
    class U1Actions : NoActions { upDegree = 1; };
    class U2Actions : NoActions { upDegree = 2; };
    class U3Actions : NoActions { upDegree = 3; };
    class U4Actions : NoActions { upDegree = 4; };
    class U5Actions : NoActions { upDegree = 5; };
    class U6Actions : NoActions { upDegree = 6; };
    class U7Actions : NoActions { upDegree = 7; };
    class U8Actions : NoActions { upDegree = 8; };
    class U9Actions : NoActions { upDegree = 9; };
    class U10Actions : NoActions { upDegree = 10; };
    class U11Actions : NoActions { upDegree = 11; };
    class U12Actions : NoActions { upDegree = 12; };
    class U13Actions : NoActions { upDegree = 13; };
    class U14Actions : NoActions { upDegree = 14; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { limitGunMovement = 1; leaningFactorBeg = 1; leaningFactorEnd = 1;
      leaningFactorZeroPoint = -1; };
    class Still : MoveBase { limitGunMovement = 0; };
    class Tiny : MoveBase { limitGunMovement = 0.005; };
    class Edge : MoveBase { limitGunMovement = 0.01; };
    class Half : MoveBase { limitGunMovement = 0.5; };
    class Lie : MoveBase { actions = "LyingActions"; forceAim = 1; };
    class Swim : MoveBase { actions = "SwimActions"; };
    class Binoc : MoveBase { actions = "BinocActions"; };
    class PistolCrouch : MoveBase { actions = "PistolCrouchActions"; };
    class Unarmed : MoveBase { actions = "UnarmedActions"; };
    class U0 : MoveBase { actions = "U0Actions"; };
    class U1 : MoveBase { actions = "U1Actions"; };
    class U2 : MoveBase { actions = "U2Actions"; };
    class U3 : MoveBase { actions = "U3Actions"; };
    class U4 : MoveBase { actions = "U4Actions"; };
    class U5 : MoveBase { actions = "U5Actions"; };
    class U6 : MoveBase { actions = "U6Actions"; };
    class U7 : MoveBase { actions = "U7Actions"; };
    class U8 : MoveBase { actions = "U8Actions"; };
    class U9 : MoveBase { actions = "U9Actions"; };
    class U10 : MoveBase { actions = "U10Actions"; };
    class U11 : MoveBase { actions = "U11Actions"; };
    class U12 : MoveBase { actions = "U12Actions"; };
    class U13 : MoveBase { actions = "U13Actions"; };
    class U14 : MoveBase { actions = "U14Actions"; };
  };
};
class CfgVehicles {
  class AimMan {
    scope = 2; model = ""; simulation = "soldier"; moves = "AimMoves";
    isMan = 1; minGunElev = -45; maxGunElev = 60; minGunTurn = -10; maxGunTurn = 10;
    minGunTurnAI = -30; maxGunTurnAI = 30; minHeadTurnAI = -70; maxHeadTurnAI = 70;
    canHideBodies = 0; canDeactivateMines = 0; useInternalLODInVehicles = 0;
    lyingLimitSpeedHiding = 0; crouchProbabilityHiding = 0; lyingLimitSpeedCombat = 0;
    crouchProbabilityCombat = 0; lyingLimitSpeedStealth = 0; maxTurnAngularVelocity = 3;
    costTurnCoef = 1; hitSounds[] = {}; vegetationSounds[] = {}; additionalSound[] = {"", 0, 1};
    class ViewPilot { initAngleX = 0; minAngleX = 0; maxAngleX = 60; initAngleY = 0; minAngleY = -100; maxAngleY = 100; };
    class HeadLimits { initAngleX = 0; minAngleX = -60; maxAngleX = 60; initAngleY = 0; minAngleY = -90; maxAngleY = 90; };
  };
};
recoilTest[] = {0.625, 0.01, 0.02, 0.625, 0, 0};
)";

class SoldierAimTest : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), std::string(soldier_test::MoveBaseClass()) + kAimClasses));
    type_ = new ManType("AimMan");
    type_->Load(MainConfig() >> "CfgVehicles" >> "AimMan");
    ASSERT_NE(type_->GetMovesType(), nullptr);
    man_ = new Soldier(type_.GetRef(), 0);
    SetMove("Stand");
    savedNow_ = now;
  }
  void TearDown() override {
    now = savedNow_;
    man_.Free();
    type_.Free();
    MoveGraphBanks::Clear();
    MainConfig().Clear();
  }
  void SetMove(const char* name) {
    man_->MovesBlend() = MoveBlend();
    man_->MovesBlend().primary.move.id = type_->GetMovesType()->GetMoveIndex(name);
  }
  ManVisualState& State() { return *DynCast<ManVisualState>(man_->GetVisualState()); }
  AIBrain* GiveBrain(int combatMode, bool player) {
    Ref<AIBrain> brain(new AIBrain(man_.GetRef()));
    brain->SetAbility(0, 1.0f);
    brain->SetAbility(2, 1.0f);
    brain->SetCombatMode(combatMode);
    brain->SetAnyPlayer(player);
    man_->SetBrain(brain.GetRef());
    return brain.GetRef();
  }
  static float Yaw(const Matrix4P& m) { return std::atan2(-m.Direction().x, m.Direction().z); }

  test_support::RecordingFrameFunctions rec_;
  Ref<ManType> type_;
  Ref<Man> man_;
  Time savedNow_;
};

TEST_F(SoldierAimTest, TheWeaponTurnsWithinTheMovesLimitsInSlices) {
  // A move without weapon movement centres the weapon at once.
  SetMove("Still");
  man_->gunXRot = 0.3f, man_->gunYRot = -0.2f, man_->gunXRotSpeed = 1.0f;
  man_->SimulateAim(0.05f, false);
  EXPECT_EQ(man_->gunXRot, 0.0f);
  EXPECT_EQ(man_->gunYRot, 0.0f);
  EXPECT_EQ(man_->gunXRotSpeed, 0.0f);
  EXPECT_TRUE(State().aimingIdentity);
  // Beyond the limit the weapon stops there; the wish keeps its value.
  SetMove("Stand");
  man_->gunXRotWanted = 2.0f;
  man_->gunYRotWanted = -1.0f;
  for (int i = 0; i < 20; i++) man_->SimulateAim(0.5f, false);
  EXPECT_FLOAT_EQ(man_->gunXRot, 60.0f * kDeg);
  EXPECT_FLOAT_EQ(man_->gunYRot, -30.0f * kDeg);
  EXPECT_EQ(man_->gunXRotWanted, 2.0f);
  EXPECT_FALSE(State().aimingIdentity);
  // One second: ten slices, thirty while a recoil runs.
  EXPECT_EQ(man_->SimulateAim(1.0f, false), 10);
  Ref<RecoilFunction> recoil(new RecoilFunction(MainConfig() >> "recoilTest"));
  man_->StartRecoil(recoil.GetRef(), 1.0f, 1.0f, 1.0f, 1.0f);
  ASSERT_TRUE(man_->IsRecoilActive());
  man_->gunXRotWanted = 0.0f;
  EXPECT_EQ(man_->SimulateAim(1.0f, false), 30);
  EXPECT_TRUE(man_->IsRecoilActive());
  // The curve ends 1.25 s after the shot: eight slices of 1/30 s, then 0.1 s ones.
  EXPECT_EQ(man_->SimulateAim(0.5f, false), 11);
  EXPECT_FALSE(man_->IsRecoilActive());
  EXPECT_EQ(man_->recoilShift, 0.0f);
}

// Each of the four weapon limits is the type's, scaled by the move's "limitGunMovement".
TEST_F(SoldierAimTest, EachWeaponLimitIsScaledByTheMovesGunMovement) {
  const struct {
    const char* move;
    float wantedX, wantedY, x, y;  // wished angles (rad), where the weapon stops (degrees)
  } cases[] = {
      {"Stand", -2.0f, 1.0f, -45.0f, 30.0f},  {"Stand", 2.0f, -1.0f, 60.0f, -30.0f},
      {"Half", -2.0f, 1.0f, -22.5f, 15.0f},   {"Half", 2.0f, -1.0f, 30.0f, -15.0f},
      {"Half", -0.2f, 0.1f, -0.2f / kDeg, 0.1f / kDeg},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.move) + " " + std::to_string(c.wantedX));
    SetMove(c.move);
    man_->gunXRot = man_->gunYRot = man_->gunXRotSpeed = man_->gunYRotSpeed = 0.0f;
    man_->gunXRotWanted = c.wantedX;
    man_->gunYRotWanted = c.wantedY;
    for (int i = 0; i < 40; i++) man_->SimulateAim(0.5f, false);
    EXPECT_NEAR(man_->gunXRot, c.x * kDeg, 1e-4f);
    EXPECT_NEAR(man_->gunYRot, c.y * kDeg, 1e-4f);
  }
}

// One slice of 0.1 s from rest: the pitch rate heads for 8 x the angle left and the yaw rate for
// 6 x, each changing by at most 20 x 0.1 and held to the aiming-speed skill x 5.
TEST_F(SoldierAimTest, OneSliceTurnsTheWeaponAtRatesSetByTheAngleLeftAndTheSkill) {
  const struct {
    float skill, wantedX, wantedY;
    float x, y;  // after the slice
  } cases[] = {
      {1.0f, 0.2f, 0.2f, 0.16f, 0.12f},    // rates 1.6 and 1.2
      {1.0f, 0.5f, -0.5f, 0.2f, -0.2f},    // 4 and -3 wanted: each changes by 2 at most
      {0.2f, 0.2f, -0.1f, 0.1f, -0.06f},   // 1.6 held to 0.2 x 5 = 1; -0.6 within it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.skill) + " " + std::to_string(c.wantedX) + " " + std::to_string(c.wantedY));
    GiveBrain(AIBrain::kCombatAware, false)->SetAbility(0, c.skill);
    SetMove("Stand");
    man_->gunXRot = man_->gunYRot = man_->gunXRotSpeed = man_->gunYRotSpeed = 0.0f;
    man_->gunXRotWanted = c.wantedX;
    man_->gunYRotWanted = c.wantedY;
    EXPECT_EQ(man_->SimulateAim(0.1f, false), 1);
    EXPECT_NEAR(man_->gunXRot, c.x, 1e-5f);
    EXPECT_NEAR(man_->gunYRot, c.y, 1e-5f);
  }
  // A move that lets the weapon move less than 0.01 of its limits centres it at once.
  for (const char* move : {"Tiny", "Edge"}) {
    SCOPED_TRACE(move);
    SetMove(move);
    man_->gunXRot = 0.005f, man_->gunYRot = 0.0f, man_->gunXRotSpeed = man_->gunYRotSpeed = 0.0f;
    man_->gunXRotWanted = 0.005f, man_->gunYRotWanted = 0.0f;
    man_->SimulateAim(0.1f, false);
    EXPECT_EQ(man_->gunXRot == 0.0f, std::string(move) == "Tiny");
  }
}

// Aiming along a direction leaves the wish within the same scaled limits: in "Half" (0.5) the
// type's -45..60 degrees of pitch become -22.5..30 and its +-30 of turn +-15.
TEST_F(SoldierAimTest, AimingAlongADirectionStopsTheWishAtTheMovesScaledLimits) {
  Ref<AmmoType> ammo(new AmmoType(nullptr));
  ammo->simulation = AmmoShotBullet;
  Ref<MagazineType> rounds(new MagazineType("AimRounds", 30));
  rounds->ammo = ammo;
  Ref<WeaponModeType> mode(new WeaponModeType("Single"));
  Ref<MuzzleType> muzzle(new MuzzleType("AimRifle"));
  muzzle->modes.Add(mode);
  muzzle->magazines.Add(rounds);
  Ref<WeaponType> rifle(new WeaponType("AimRifle"));
  rifle->muzzles.Add(muzzle);
  WeaponsState& weapons = man_->GetWeapons();
  Ref<Magazine> magazine(new Magazine(rounds.GetRef()));
  magazine->SetAmmo(30);
  weapons.AddMagazine(man_.GetRef(), magazine.GetRef(), false);
  weapons.AddWeapon(man_.GetRef(), rifle.GetRef(), true, false);
  weapons.SelectWeapon(man_.GetRef(), 0, false);
  ASSERT_NE(weapons.CurrentSlot(), nullptr);

  auto along = [](float pitchDegrees, float yawDegrees) {
    const float p = pitchDegrees * kDeg, y = yawDegrees * kDeg;
    return Vector3(-std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p));
  };
  const struct {
    const char* move;
    float pitch, yaw;    // the direction, degrees in the body's frame
    float wantX, wantY;  // the wish it leaves, degrees
    bool aimed;
  } cases[] = {
      {"Half", -60.0f, 0.0f, -22.5f, 0.0f, false}, {"Half", 50.0f, 0.0f, 30.0f, 0.0f, false},
      {"Half", 0.0f, 40.0f, 0.0f, 15.0f, false},   {"Half", 0.0f, -40.0f, 0.0f, -15.0f, false},
      {"Stand", -60.0f, 0.0f, -45.0f, 0.0f, false}, {"Stand", 0.0f, 40.0f, 0.0f, 30.0f, false},
      {"Half", -0.3f, 0.2f, -0.3f, 0.2f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.move) + " " + std::to_string(c.pitch) + " " + std::to_string(c.yaw));
    SetMove(c.move);
    man_->gunXRot = man_->gunYRot = 0.0f;
    man_->aimErrorX = man_->aimErrorY = 0.0f;
    man_->aimErrorTime = now;  // no wander this call
    EXPECT_EQ(man_->AimWeaponAlong(along(c.pitch, c.yaw)), c.aimed);
    EXPECT_NEAR(man_->gunXRotWanted, c.wantX * kDeg, 1e-5f);
    EXPECT_NEAR(man_->gunYRotWanted, c.wantY * kDeg, 1e-5f);
  }
}

// The difficulty's recoil scale as the world hands it over.
class RecoilScale : public PlayerControlInput {
public:
  float RecoilCoef() const override { return 0.5f; }
};

TEST_F(SoldierAimTest, ThePlayersOwnRecoilIsScaledByTheDifficulty) {
  RecoilScale scale;
  PlayerControlInput* previous = SetPlayerControlInput(&scale);
  Ref<RecoilFunction> recoil(new RecoilFunction(MainConfig() >> "recoilTest"));
  float rates[2] = {0.0f, 0.0f};
  for (const bool player : {false, true}) {
    GiveBrain(AIBrain::kCombatAware, player)->SetPlayer(player);
    man_->StartRecoil(recoil.GetRef(), 1.0f, 1.0f, 0.5f, 1.0f);
    man_->SimulateAim(0.02f, false);
    rates[player] = man_->recoilXRotSpeed;
    EXPECT_FLOAT_EQ(man_->recoilShift, player ? 0.0025f : 0.005f) << "the shift coefficient times the scale";
  }
  EXPECT_GT(rates[0], 0.0f);
  EXPECT_FLOAT_EQ(rates[1], 0.5f * rates[0]);
  SetPlayerControlInput(previous);
}

// The camera's view of the soldier: records the shake impulses the aiming step hands on.
class CameraOnSoldier : public PlayerControlInput {
public:
  bool IsCameraOn(const Man& man) const override { return on && &man == soldier; }
  void ShakeCamera(float x, float y, float dt) override {
    EXPECT_EQ(x, y);
    EXPECT_GT(dt, 0.0f);
    strengths.push_back(x);
  }
  const Man* soldier = nullptr;
  bool on = true;
  std::vector<float> strengths;
};

TEST_F(SoldierAimTest, TheRecoilShakesTheCameraOnTheSoldierByItsCurveAndTheShotsCoefficient) {
  CameraOnSoldier camera;
  camera.soldier = man_.GetRef();
  PlayerControlInput* previous = SetPlayerControlInput(&camera);
  Ref<RecoilFunction> recoil(new RecoilFunction(MainConfig() >> "recoilTest"));
  man_->StartRecoil(recoil.GetRef(), 1.0f, 1.0f, 1.0f, 2.0f);
  // Before the curve's first key there is nothing to shake with; from it on its largest sum
  // (0.02 - 0.33 x 0.02 + 0.01) times the coefficient times 10; once the curve is over, 0.
  man_->SimulateAim(0.5f, false);
  man_->SimulateAim(0.2f, false);
  man_->SimulateAim(0.6f, false);
  EXPECT_FALSE(man_->IsRecoilActive());
  man_->SimulateAim(0.1f, false);
  const float shake = (0.02f - 0.33f * 0.02f + 0.01f) * 2.0f * 10.0f;
  ASSERT_EQ(camera.strengths.size(), 4u);
  EXPECT_EQ(camera.strengths[0], 0.0f);
  EXPECT_NEAR(camera.strengths[1], shake, 1e-5f);
  EXPECT_NEAR(camera.strengths[2], shake, 1e-5f);
  EXPECT_EQ(camera.strengths[3], 0.0f);
  // A camera elsewhere is not shaken.
  camera.on = false;
  man_->StartRecoil(recoil.GetRef(), 1.0f, 1.0f, 1.0f, 2.0f);
  man_->SimulateAim(0.7f, false);
  EXPECT_EQ(camera.strengths.size(), 4u);
  SetPlayerControlInput(previous);
}

TEST_F(SoldierAimTest, TheAimErrorWandersInTicksOfAFifthOfASecond) {
  RandomGenerator random(1234);
  RandomGenerator* previous = InstallSoldierRandom(&random);
  GiveBrain(AIBrain::kCombatCombat, false);
  now = Time(10000);
  man_->aimErrorTime = Time(10000);
  const Vector3 ahead(0.2f, 0.1f, 1.0f);
  man_->AimWeaponAlong(ahead);
  now = Time(10190);
  man_->AimWeaponAlong(ahead);
  EXPECT_EQ(random.GetSeed(), 1234u);
  EXPECT_EQ(man_->aimErrorX, 0.0f);
  now = Time(10790);
  man_->AimWeaponAlong(ahead);
  RandomGenerator expected(1234);
  for (int i = 0; i < 6; i++) expected.RandomValue();
  EXPECT_EQ(random.GetSeed(), expected.GetSeed());
  EXPECT_NE(man_->aimErrorX, 0.0f);
  // The aim itself is the exact direction.
  EXPECT_NEAR(man_->gunYRotAim, -std::atan2(0.2f, 1.0f), 1e-6f);
  InstallSoldierRandom(previous);
}

// The wander's amplitude is his aiming inaccuracy (a move precision of 1 at rest, tired 0.5:
// 0.005 x 7) times his inverse shakiness (1) times the breath term (0.5 x 1.5 + 1): 0.06125.
TEST_F(SoldierAimTest, TheAimErrorTakesTheAimingInaccuracyAndCapsItsTicks) {
  RandomGenerator random(77);
  RandomGenerator* previous = InstallSoldierRandom(&random);
  GiveBrain(AIBrain::kCombatCombat, false);
  man_->tired = 0.5f;
  man_->breath = 0.5f;
  constexpr float kE = 0.06125f;
  EXPECT_NEAR(man_->GetAimingError(), kE - 0.005f, 1e-6f);
  const Vector3 ahead(0.0f, 0.0f, 1.0f);
  TurretContext context;
  auto wander = [&](RandomGenerator& r, float& x, float& y, int ticks) {
    for (int i = 0; i < ticks; i++) {
      x = std::clamp(x + (r.RandomValue() - 0.5f) * kE, -kE, kE);
      y = std::clamp(y + (r.RandomValue() - 0.5f) * kE, -kE, kE);
    }
  };
  struct Case {
    const char* what;
    int sinceMs;  // since the last wander
    int ticks;
  };
  const Case cases[] = {
      {"0.6 s: three ticks", 600, 3},
      {"twice in 0.2 s keeps the error", 150, 0},
      {"an hour's pause: the capped count", 3600 * 1000, Man::kMaxAimErrorTicks},
  };
  RandomGenerator expected(77);
  float x = 0.0f, y = 0.0f;
  now = Time(10000);
  man_->aimErrorTime = now;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = man_->aimErrorTime + c.sinceMs * 0.001f;
    man_->AimWeapon(context, -1, ahead);
    wander(expected, x, y, c.ticks);
    EXPECT_EQ(random.GetSeed(), expected.GetSeed());
    EXPECT_FLOAT_EQ(man_->aimErrorX, x);
    EXPECT_FLOAT_EQ(man_->aimErrorY, y);
    EXPECT_LE(std::fabs(man_->aimErrorX), kE);
    if (c.ticks > 0) {
      EXPECT_EQ(man_->aimErrorTime, now);
    }
  }
  InstallSoldierRandom(previous);
}

// Look keys held at given values; a centre key pressed once.
class LookKeys : public PlayerControlInput {
public:
  float Value(PlayerControlAction a) override { return values[a]; }
  bool Triggered(PlayerControlAction a) override {
    if (a != PCALookCenter) return false;
    const bool was = center;
    center = false;
    return was;
  }
  bool FreeLook() const override { return freeLook; }
  bool LookAroundToggle() const override { return toggle; }
  bool ControlsSoldier(const Man& man) const override { return &man == player; }
  float values[PCACount] = {};
  bool center = false, freeLook = false, toggle = false;
  const Man* player = nullptr;
};

TEST_F(SoldierAimTest, ThePlayerSeatedInAVehicleTakesTheLookKeysInHisStep) {
  LookKeys keys;
  PlayerControlInput* previous = SetPlayerControlInput(&keys);
  keys.values[PCALookLeft] = 1.0f;
  man_->SimulateInVehicle(0.1f, 0, 1.0f);
  EXPECT_EQ(man_->headYRotWantedPan, 0.0f) << "not the player's soldier";
  keys.player = man_.GetRef();
  man_->SimulateInVehicle(0.1f, 0, 1.0f);
  EXPECT_FLOAT_EQ(man_->headYRotWantedPan, 1.5707964f);
  SetPlayerControlInput(previous);
}

TEST_F(SoldierAimTest, TheLookKeysTurnTheFreeLookOrPanTheHeadAndTheCentreKeyLooksAhead) {
  LookKeys keys;
  PlayerControlInput* previous = SetPlayerControlInput(&keys);
  // Analog head turn, whichever way the keys go.
  keys.values[PCALookLeftCont] = 0.25f;
  keys.values[PCALookDownCont] = 0.5f;
  // Free look (asked for): the keys turn the look at 2 rad/s, diagonals at 0.7071 of it; the
  // pitch it had is kept.
  man_->lookXRotWanted = 0.1f;
  keys.values[PCALookLeft] = 1.0f;
  keys.values[PCALookRightUp] = 1.0f;
  EXPECT_FALSE(man_->ProcessLookInput(0.5f, true));
  EXPECT_FLOAT_EQ(man_->headYRotWantedCont, 0.25f * 3.14159265f);
  EXPECT_FLOAT_EQ(man_->headXRotWantedCont, -0.5f * 3.14159265f);
  EXPECT_FLOAT_EQ(man_->lookXRotWantedSaved, 0.1f);
  EXPECT_FLOAT_EQ(man_->lookYRotWanted, 1.0f - 0.70710677f);
  EXPECT_FLOAT_EQ(man_->lookXRotWanted, 0.1f + 0.70710677f);
  // The world's free look does the same; the saved pitch is not overwritten.
  keys.freeLook = true;
  man_->ProcessLookInput(0.5f, false);
  EXPECT_FLOAT_EQ(man_->lookXRotWantedSaved, 0.1f);
  EXPECT_FLOAT_EQ(man_->lookYRotWanted, 2.0f * (1.0f - 0.70710677f));
  // Without free look: the pitch comes back, a held side key pans the head, the look faces ahead.
  keys.freeLook = false;
  keys.values[PCALookRightUp] = 0.0f;
  man_->ProcessLookInput(0.5f, false);
  EXPECT_EQ(man_->lookXRotWantedSaved, 0.0f);
  EXPECT_FLOAT_EQ(man_->lookXRotWanted, 0.1f);
  EXPECT_FLOAT_EQ(man_->headYRotWantedPan, 1.5707964f);
  EXPECT_EQ(man_->lookYRotWanted, 0.0f);
  keys.values[PCALookLeft] = 0.0f;
  keys.values[PCALookUp] = 1.0f;
  man_->ProcessLookInput(0.5f, false);
  EXPECT_EQ(man_->headYRotWantedPan, 0.0f);
  EXPECT_FLOAT_EQ(man_->lookXRotWanted, 0.6f);
  // The centre key looks ahead and says so.
  keys.values[PCALookUp] = 0.0f;
  keys.center = true;
  EXPECT_TRUE(man_->ProcessLookInput(0.5f, true));
  EXPECT_EQ(man_->lookXRotWanted, 0.0f);
  EXPECT_EQ(man_->lookYRotWanted, 0.0f);
  SetPlayerControlInput(previous);
}

TEST_F(SoldierAimTest, TheLookAroundKeyLooksAheadWithItsToggleOnceItsSuppressionIsSpent) {
  LookKeys keys;
  PlayerControlInput* previous = SetPlayerControlInput(&keys);
  const auto lookAway = [&] { man_->lookYRotWanted = 0.5f, man_->lookXRotWanted = 0.2f; };
  keys.values[PCALookAround] = 1.0f;
  lookAway();
  man_->ProcessLookInput(0.1f, true);
  EXPECT_EQ(man_->lookYRotWanted, 0.5f) << "the toggle is off";
  keys.toggle = true;
  man_->ProcessLookInput(0.1f, true);
  EXPECT_EQ(man_->lookYRotWanted, 0.0f);
  EXPECT_EQ(man_->lookXRotWanted, 0.0f);
  // Suppressed for two calls without the key: held meanwhile it does not count, and does not
  // spend the suppression.
  Man::SuppressLookAround(2);
  for (const float held : {1.0f, 0.0f, 1.0f, 0.0f}) {
    keys.values[PCALookAround] = held;
    lookAway();
    man_->ProcessLookInput(0.1f, true);
    EXPECT_EQ(man_->lookYRotWanted, 0.5f) << held;
  }
  keys.values[PCALookAround] = 1.0f;
  man_->ProcessLookInput(0.1f, true);
  EXPECT_EQ(man_->lookYRotWanted, 0.0f);
  Man::SuppressLookAround(0);
  SetPlayerControlInput(previous);
}

TEST_F(SoldierAimTest, TheIdleLookFollowsADirectionUntilItsDelayIsOver) {
  // Delayed: he looks along the direction (30 degrees to his left, level).
  man_->idleLookDelay = 1.0f;
  man_->idleLookTime = 2.0f;
  const Vector3 left(-0.5f, 0.0f, 0.8660254f);
  man_->IdleLookAt(left, 0.1f);
  EXPECT_NEAR(man_->lookYRotWanted, 30.0f * kDeg, 1e-5f);
  EXPECT_NEAR(man_->headYRotWanted, 30.0f * kDeg, 1e-5f);
  EXPECT_EQ(man_->idleLookTime, 2.0f);
  // Over: he looks ahead; a direction within 15 degrees of ahead spends the look twice as fast.
  man_->idleLookDelay = 0.0f;
  man_->IdleLookAt(left, 0.1f);
  EXPECT_EQ(man_->lookYRotWanted, 0.0f);
  EXPECT_EQ(man_->headYRotWanted, 0.0f);
  EXPECT_EQ(man_->idleLookTime, 2.0f);
  man_->IdleLookAt(Vector3(-0.2f, 0.0f, 0.9797959f), 0.1f);
  EXPECT_FLOAT_EQ(man_->idleLookTime, 1.8f);
  // Something catching his eye cuts the idle look short.
  man_->InterruptIdleLook();
  EXPECT_FLOAT_EQ(man_->idleLookTime, 0.3f);
  man_->idleLookTime = 0.1f;
  man_->InterruptIdleLook();
  EXPECT_FLOAT_EQ(man_->idleLookTime, 0.1f);
}

TEST_F(SoldierAimTest, TheHeadOfAnAIsoldierTurnsAtABoundedRate) {
  struct Case {
    int mode;
    bool player;
    float rate;
    bool danger = false;
  };
  const float d = 1.0f, dt = 0.01f, pi16 = 3.14159265358979f / 16.0f;
  // A unit in danger acts in COMBAT unless it is CARELESS.
  for (const Case c : {Case{AIBrain::kCombatSafe, false, 2.5f}, Case{AIBrain::kCombatCareless, false, 2.5f},
                       Case{AIBrain::kCombatAware, false, 3.5f}, Case{AIBrain::kCombatSafe, true, 8.0f},
                       Case{AIBrain::kCombatSafe, false, 3.5f, true}, Case{AIBrain::kCombatCareless, false, 2.5f, true}}) {
    SCOPED_TRACE(testing::Message() << c.mode << (c.danger ? " in danger" : ""));
    AIBrain* brain = GiveBrain(c.mode, c.player);
    brain->SetDangerUntil(c.danger ? now + 5.0f : now - 60.0f);
    man_->lookYRot = man_->lookYRotApplied = 0.0f;
    man_->lookYRotWanted = d;
    EXPECT_TRUE(man_->AdvanceHeadAndLook(dt, 1.0f));
    EXPECT_NEAR(man_->lookYRot, (d + pi16) * c.rate * dt, 1e-6f);
    EXPECT_EQ(man_->headYRot, man_->lookYRot);
  }
}

TEST_F(SoldierAimTest, ASeatedAISoldierLooksAboutInSpellsAtAThirdOfTheSpeed) {
  RandomGenerator random(99);
  RandomGenerator* previous = InstallSoldierRandom(&random);
  GiveBrain(AIBrain::kCombatAware, false);
  const float pi16 = 3.14159265358979f / 16.0f, dt = 0.1f;
  // While free looking the wish stays and the head turns toward it at 0.33 of its rate.
  man_->idleLookDelay = 0.3f;
  man_->lookYRotWanted = 0.5f;
  man_->AdvanceIdleLook(dt);
  EXPECT_NEAR(man_->idleLookDelay, 0.2f, 1e-6f);
  EXPECT_NEAR(man_->lookYRot, (0.5f + pi16) * 8.0f * 0.33f * dt, 1e-5f);
  // The spell over, he looks ahead while the new spells are drawn; standing, 1..5 s of free
  // looking and 2..5 s ahead.
  for (int i = 0; i < 20; i++) {
    man_->idleLookDelay = man_->idleLookTime = 0.0f;
    man_->lookYRotWanted = man_->headYRotWanted = 0.5f;
    man_->AdvanceIdleLook(dt);
    EXPECT_EQ(man_->lookYRotWanted, 0.0f);
    EXPECT_EQ(man_->headYRotWanted, 0.0f);
    EXPECT_GE(man_->idleLookDelay, 1.0f);
    EXPECT_LT(man_->idleLookDelay, 5.0f);
    EXPECT_GE(man_->idleLookTime, 2.0f);
    EXPECT_LT(man_->idleLookTime, 5.0f);
  }
  // A player's soldier only turns his head, at the full rate.
  GiveBrain(AIBrain::kCombatAware, true);
  man_->idleLookDelay = man_->idleLookTime = 0.0f;
  man_->lookYRot = man_->lookYRotApplied = 0.0f;
  man_->lookYRotWanted = 0.5f;
  man_->AdvanceIdleLook(dt);
  EXPECT_EQ(man_->lookYRotWanted, 0.5f);
  EXPECT_NEAR(man_->lookYRot, std::min(0.5f, (0.5f + pi16) * 8.0f * dt), 1e-5f);
  InstallSoldierRandom(previous);
}

TEST_F(SoldierAimTest, ViewLimitsAreAnEllipseAndTheAIHeadKeepsItsTurn) {
  struct Case {
    bool head;
    float pitch, yaw;
    float wantPitch, wantYaw;
  };
  const float maxY = 100.0f * kDeg;
  const Case cases[] = {
      {false, 0.0f, 2.0f * maxY, 0.0f, maxY},
      {false, -0.9f, 0.0f, -0.9f, 0.0f},  // a zero extent: the plain square
      {false, -1.5f, 0.0f, -1.0f, 0.0f},
      {true, 0.0f, 80.0f * kDeg, 0.0f, 70.0f * kDeg},  // the AI's head turn
  };
  for (const Case& c : cases) {
    float pitch = c.pitch, yaw = c.yaw;
    man_->ClampViewAngles(pitch, yaw, c.head);
    EXPECT_NEAR(pitch, c.wantPitch, 1e-6f) << c.pitch << " " << c.yaw;
    EXPECT_NEAR(yaw, c.wantYaw, 1e-6f) << c.pitch << " " << c.yaw;
  }
  GiveBrain(AIBrain::kCombatSafe, true);
  float pitch = 0.0f, yaw = 80.0f * kDeg;
  man_->ClampHeadAngles(pitch, yaw);
  EXPECT_NEAR(yaw, 80.0f * kDeg, 1e-6f);
}

// Seated with a seat's limits, the look takes only the seat's clamp and the head takes it before
// his own ellipse; on foot, or seated without limits, his own ellipses hold.
TEST_F(SoldierAimTest, ASeatsViewLimitsClampTheLookAndTheHeadWhileHeSits) {
  GiveBrain(AIBrain::kCombatSafe, true);
  ViewPars seat;
  seat.minAngleY = -20.0f, seat.maxAngleY = 20.0f, seat.minAngleX = -5.0f, seat.maxAngleX = 10.0f;
  seat.minFov = seat.maxFov = seat.initFov = 0.7f;
  man_->SetLookLimits(&seat);
  auto look = [&](float pitch, float yaw, bool head) {
    head ? man_->ClampHeadAngles(pitch, yaw) : man_->ClampLookAngles(pitch, yaw);
    return std::vector<float>{pitch, yaw};
  };
  // On foot the seat does not count.
  EXPECT_NEAR(look(0.0f, 60.0f * kDeg, false)[1], 60.0f * kDeg, 1e-6f);
  Ref<Entity> vehicle(new Entity(nullptr));
  man_->SetInVehicleLink(vehicle.GetRef());
  man_->SetInVehicle(1);
  ASSERT_FALSE(man_->GetBrain()->IsFreeSoldier());
  const std::vector<float> l = look(30.0f * kDeg, 60.0f * kDeg, false);
  EXPECT_NEAR(l[0], 10.0f * kDeg, 1e-6f);
  EXPECT_NEAR(l[1], 20.0f * kDeg, 1e-6f);
  // The look's own ellipse would have pulled a wide pitch down to its 60 degrees; the seat's
  // clamp alone leaves a yaw inside the seat as it is.
  EXPECT_NEAR(look(0.0f, -15.0f * kDeg, false)[1], -15.0f * kDeg, 1e-6f);
  // The head: the seat first, then his "HeadLimits" ellipse (60 by 90 degrees).
  const std::vector<float> h = look(30.0f * kDeg, 60.0f * kDeg, true);
  const float qx = 10.0f / 60.0f, qy = 20.0f / 90.0f;
  EXPECT_LE(qx * qx + qy * qy, 1.0f);
  EXPECT_NEAR(h[0], 10.0f * kDeg, 1e-6f);
  EXPECT_NEAR(h[1], 20.0f * kDeg, 1e-6f);
  // Seated without limits: his own ellipse ("ViewPilot" reaches 100 degrees of yaw).
  man_->SetLookLimits(nullptr);
  EXPECT_NEAR(look(0.0f, 60.0f * kDeg, false)[1], 60.0f * kDeg, 1e-6f);
  man_->SetInVehicle(0);
  man_->SetInVehicleLink(nullptr);
}

// A seat turns his wanted look by its deltas within his limits and then its own, and keeps its
// limits for his clamps; the head follows the look. Without yaw allowed only the pitch turns,
// unless the world looks freely.
TEST_F(SoldierAimTest, TheSeatTurnsHisLookWithinItsLimitsAndKeepsThem) {
  GiveBrain(AIBrain::kCombatSafe, true);
  ViewPars seat;
  seat.minAngleY = -20.0f, seat.maxAngleY = 20.0f, seat.minAngleX = -5.0f, seat.maxAngleX = 10.0f;
  seat.minFov = seat.maxFov = seat.initFov = 0.7f;
  man_->TurnLook(0.2f, -0.05f, &seat, true, true);
  EXPECT_NEAR(man_->lookYRotWanted, 0.2f, 1e-6f);
  EXPECT_NEAR(man_->lookXRotWanted, 0.05f, 1e-6f);
  EXPECT_EQ(man_->GetLookLimits(), &seat);
  EXPECT_EQ(man_->headYRotWanted, man_->lookYRotWanted);
  man_->TurnLook(1.0f, -1.0f, &seat, true, true);
  EXPECT_NEAR(man_->lookYRotWanted, 20.0f * kDeg, 1e-6f);
  EXPECT_NEAR(man_->lookXRotWanted, 10.0f * kDeg, 1e-6f);
  man_->TurnLook(-0.1f, 0.05f, &seat, false, true);
  EXPECT_NEAR(man_->lookYRotWanted, 20.0f * kDeg, 1e-6f) << "no yaw allowed";
  EXPECT_NEAR(man_->lookXRotWanted, 10.0f * kDeg - 0.05f, 1e-6f);
  man_->TurnLook(-0.1f, 0.05f, &seat, false, false);
  EXPECT_NEAR(man_->lookXRotWanted, 10.0f * kDeg - 0.05f, 1e-6f) << "nothing allowed";
  LookKeys freeLook;
  freeLook.freeLook = true;
  PlayerControlInput* previous = SetPlayerControlInput(&freeLook);
  man_->TurnLook(-0.1f, 0.0f, nullptr, false, false);
  EXPECT_NEAR(man_->lookYRotWanted, 20.0f * kDeg - 0.1f, 1e-6f) << "the world looks freely";
  EXPECT_EQ(man_->GetLookLimits(), nullptr);
  SetPlayerControlInput(previous);
  // Pointing along a direction: the look and the head as LookAtDirection places them.
  man_->AimHeadAndLook(Vector3(-0.5f, 0.0f, 0.8660254f));
  EXPECT_NEAR(man_->lookYRotWanted, 30.0f * kDeg, 1e-5f);
  EXPECT_NEAR(man_->headYRotWanted, 30.0f * kDeg, 1e-5f);
}

// Looking along a direction with its angles already worked out: they are taken only when the
// model direction given is his frame's, bit for bit; otherwise the direction's own angles are.
TEST_F(SoldierAimTest, LookAnglesWorkedOutBeforeAreTakenOnlyForHisFramesDirection) {
  GiveBrain(AIBrain::kCombatSafe, false);
  man_->SetTransform(Matrix4P(Matrix3::RotationY(0.7f), Vector3(3.0f, 0.0f, 5.0f)));
  const Vector3 world = Vector3(0.3f, 0.2f, 0.9f).Normalized();
  man_->LookAtDirection(world);
  const float look[2] = {man_->lookXRotWanted, man_->lookYRotWanted};
  const float head[2] = {man_->headXRotWanted, man_->headYRotWanted};
  ASSERT_GT(std::fabs(look[1]), 0.1f) << "the turned frame gives a yaw of its own";
  // A model direction that is not his frame's (the world one): its angles are not taken.
  man_->LookAtDirection(world, world, 0.25f, -0.25f);
  EXPECT_EQ(man_->lookXRotWanted, look[0]);
  EXPECT_EQ(man_->lookYRotWanted, look[1]);
  EXPECT_EQ(man_->headXRotWanted, head[0]);
  EXPECT_EQ(man_->headYRotWanted, head[1]);
  // His frame's own: the angles given are.
  const auto* state = DynCast<const EntityVisualState>(man_->GetVisualState());
  ASSERT_NE(state, nullptr);
  man_->LookAtDirection(world, state->DirectionWorldToModel(world), 0.25f, -0.25f);
  EXPECT_FLOAT_EQ(man_->lookXRotWanted, 0.25f);
  EXPECT_FLOAT_EQ(man_->lookYRotWanted, -0.25f);
}

// Looking along a direction, the look keeps within his view's ellipse and the head then within
// its own, an AI's head also within his head turn; a player's head is not held to it.
TEST_F(SoldierAimTest, TheLookKeepsItsEllipseAndTheHeadItsOwnAndAnAIsHeadItsTurn) {
  struct Case {
    float yaw;
    bool player;
    float lookYaw, headYaw;
  };
  const Case cases[] = {
      {80.0f, false, 80.0f, 70.0f},
      {80.0f, true, 80.0f, 80.0f},
      {120.0f, false, 100.0f, 70.0f},
      {120.0f, true, 100.0f, 90.0f},
  };
  for (const Case& c : cases) {
    GiveBrain(AIBrain::kCombatSafe, c.player);
    const float a = c.yaw * kDeg;
    man_->LookAtDirection(Vector3(-std::sin(a), 0.0f, std::cos(a)));
    EXPECT_NEAR(man_->lookYRotWanted, c.lookYaw * kDeg, 1e-5f) << c.yaw << " " << c.player;
    EXPECT_NEAR(man_->headYRotWanted, c.headYaw * kDeg, 1e-5f) << c.yaw << " " << c.player;
    EXPECT_NEAR(man_->lookXRotWanted, 0.0f, 1e-6f);
    EXPECT_NEAR(man_->headXRotWanted, 0.0f, 1e-6f);
  }
}

// The target form looks where his brain believes the target is, from his eyes; a target his
// brain does not know gives nothing to look at, and after the delay he looks ahead.
TEST_F(SoldierAimTest, TheIdleLookAtATargetNeedsHisBrainToKnowIt) {
  GiveBrain(AIBrain::kCombatSafe, false);
  Ref<Entity> stranger(new Entity(nullptr));
  stranger->SetPosition(Vector3(-10.0f, 0.0f, 10.0f));
  man_->idleLookDelay = 1.0f;
  man_->lookYRotWanted = 0.25f;
  man_->IdleLookAt(stranger.GetRef(), 0.1f);
  EXPECT_EQ(man_->lookYRotWanted, 0.25f) << "not known to him: no look";
  man_->IdleLookAt(static_cast<const Entity*>(nullptr), 0.1f);
  EXPECT_EQ(man_->lookYRotWanted, 0.25f);
  man_->idleLookDelay = 0.0f;
  man_->IdleLookAt(stranger.GetRef(), 0.1f);
  EXPECT_EQ(man_->lookYRotWanted, 0.0f);
  EXPECT_EQ(man_->headYRotWanted, 0.0f);
}

TEST(LyingAim, ADirectionSteeperThanTwentyDegreesIsRaised) {
  const Vector3 down30(0.0f, -std::sin(30.0f * kDeg), std::cos(30.0f * kDeg));
  const Vector3 limited = Man::LimitLyingAimDirection(down30, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(limited.y, -0.34202015f);
  EXPECT_EQ(limited.x, down30.x);
  EXPECT_EQ(limited.z, down30.z);
  const Vector3 down10(0.0f, -std::sin(10.0f * kDeg), std::cos(10.0f * kDeg));
  EXPECT_EQ(Man::LimitLyingAimDirection(down10, 0.0f, 0.0f), down10);
  // On a slope falling away ahead the same direction lies within 20 degrees of the ground.
  EXPECT_EQ(Man::LimitLyingAimDirection(down30, 0.0f, -0.4f), down30);
}

// Ground rising ahead (gradient gz along +z) that remembers where it was asked.
class SlopeSurface : public LandscapeSurface {
public:
  float RoadSurfaceY(const Vector3& position, float* dX, float* dZ) const override {
    asked = position;
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = gz;
    return 0.0f;
  }
  float gz = 0.0f;
  mutable Vector3 asked{0.0f, -100.0f, 0.0f};
};

TEST_F(SoldierAimTest, OnlyALyingSoldiersAimIsHeldAboveTheGroundUnderHim) {
  SlopeSurface slope;
  slope.gz = 0.4f;  // rising ahead: 30 degrees down is steeper still against it
  const LandscapeSurface* previous = SetLandscapeSurface(&slope);
  man_->SetTransform(Matrix4P(M3Identity, Vector3(3.0f, 2.0f, 5.0f)));
  const Vector3 down30(0.0f, -std::sin(30.0f * kDeg), std::cos(30.0f * kDeg));
  EXPECT_EQ(man_->LimitLyingAimDirection(down30), down30) << "standing: unchanged";
  SetMove("Lie");
  const Vector3 limited = man_->LimitLyingAimDirection(down30);
  EXPECT_EQ(limited, Man::LimitLyingAimDirection(down30, 0.0f, 0.4f));
  EXPECT_GT(limited.y, -0.34202015f) << "raised to 20 degrees below the slope, not the level";
  EXPECT_EQ(limited.z, down30.z);
  EXPECT_FLOAT_EQ(slope.asked.y, 2.5f) << "the gradient half a metre above him";
  EXPECT_FLOAT_EQ(slope.asked.x, 3.0f);
  SetLandscapeSurface(previous);
}

// A wall standing across the probe's segment, found by the landscape and met by its own
// geometry: the shipped obstacle query gives the fraction of the way to it.
class WallSurface : public LandscapeSurface {
public:
  void ObjectsAlongSegment(AutoArray<Object*>& out, const Vector3& from, const Vector3& to, float radius,
                           const Object* ignore) const override {
    for (Object* o : objects)
      if (o != ignore) out.Add(o);
  }
  AutoArray<Object*> objects;
};

TEST_F(SoldierAimTest, TheObstacleQueryFindsAWallThreeTenthsOfTheWay) {
  Ref<Object> wall(new Object(geometry_test::BoxModel("wall.t3d", {{{-5.0f, 0.0f, 3.0f}, {5.0f, 3.0f, 3.5f}}}), 1,
                              ObjectId(), true));
  wall->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
  WallSurface surface;
  const LandscapeSurface* previous = SetLandscapeSurface(&surface);
  const Vector3 from(0.0f, 1.0f, 0.0f), to(0.0f, 1.0f, 10.0f);
  EXPECT_GT(Man::ObstacleHitFraction(*man_, from, to), 1.0f) << "nothing found: open";
  surface.objects.Add(man_.GetRef());
  EXPECT_GT(Man::ObstacleHitFraction(*man_, from, to), 1.0f) << "he is not his own obstacle";
  surface.objects.Add(wall.GetRef());
  EXPECT_NEAR(Man::ObstacleHitFraction(*man_, from, to), 0.3f, 1e-4f);
  EXPECT_GT(Man::ObstacleHitFraction(*man_, Vector3(0.0f, 4.0f, 0.0f), Vector3(0.0f, 4.0f, 10.0f)), 1.0f)
      << "over the wall";
  SetLandscapeSurface(previous);
}

TEST_F(SoldierAimTest, TheBodyTakesPartOfTheWeaponTurn) {
  struct Case {
    float yaw, body;
  };
  for (const Case c : {Case{30.0f, 10.0f}, Case{9.0f, 6.0f}, Case{-15.0f, -10.0f}}) {
    man_->gunYRot = c.yaw * kDeg;
    man_->UpdateAimTransforms();
    EXPECT_NEAR(Yaw(State().aimingTransform), c.body * kDeg, 1e-5f) << c.yaw;
    EXPECT_NEAR(Yaw(State().aimingBodyTransform), (c.yaw - c.body) * kDeg, 1e-5f) << c.yaw;
    EXPECT_FALSE(State().aimingIdentity);
  }
  // A recoil shift alone only moves the bones back.
  man_->gunYRot = 0.0f;
  man_->recoilShift = 0.05f;
  man_->UpdateAimTransforms();
  EXPECT_FALSE(State().aimingIdentity);
  EXPECT_EQ(State().aimingTransform.Orientation(), M3Identity);
  EXPECT_NEAR(State().aimingTransform.Position().z, -0.05f, 1e-7f);
  man_->recoilShift = 0.0f;
  man_->UpdateAimTransforms();
  EXPECT_TRUE(State().aimingIdentity);
  EXPECT_TRUE(State().headIdentity);
}

TEST_F(SoldierAimTest, LeaningFollowsTheMoveAndStopsAtAWall) {
  man_->leanZRot = 0.0f;
  man_->UpdateLeanTransform();
  EXPECT_TRUE(State().leaningIdentity);
  man_->leanZRot = 1.0f;
  man_->UpdateLeanTransform();
  EXPECT_FALSE(State().leaningIdentity);
  // Rz(-0.5) then the 0.1 m shift, about the (zero) leaning axis.
  EXPECT_NEAR(std::atan2(State().leaningTransform.Aside().y, State().leaningTransform.Aside().x), -0.5f, 1e-6f);
  EXPECT_NEAR(State().leaningTransform.Position().x, 0.1f * std::cos(0.5f), 1e-6f);
  // A move with leaning factors 0 does not lean.
  SetMove("Still");
  man_->UpdateLeanTransform();
  EXPECT_TRUE(State().leaningIdentity);

  auto wall = [](const Man&, const Vector3&, const Vector3&) { return 0.3f; };
  auto open = [](const Man&, const Vector3&, const Vector3&) { return 1e10f; };
  EXPECT_FLOAT_EQ(man_->LimitLeanByObstacles(1.0f, 0.2f, 0.23f, false, wall), 0.3f);
  EXPECT_FLOAT_EQ(man_->LimitLeanByObstacles(-0.8f, 0.2f, 0.23f, false, wall), -0.3f);
  EXPECT_FLOAT_EQ(man_->LimitLeanByObstacles(0.2f, 0.2f, 0.23f, false, wall), 0.2f);
  EXPECT_FLOAT_EQ(man_->LimitLeanByObstacles(1.0f, 0.0f, 0.25f, false, open), 1.0f);
}

TEST_F(SoldierAimTest, ThePlayersStepStopsHisLeanAndWeaponPitchAtAWallAndAnAIsDoesNot) {
  auto wall = [](const Man&, const Vector3&, const Vector3&) { return 0.3f; };
  man_->obstacleTest = wall;
  for (const bool player : {true, false}) {
    SCOPED_TRACE(player);
    GiveBrain(AIBrain::kCombatAware, player)->SetPlayer(player);
    man_->leanZRot = 0.0f;
    man_->leanZRotWanted = 1.0f;
    man_->gunXRot = man_->gunXRotSpeed = 0.0f;
    man_->gunXRotWanted = 0.5f;
    man_->Simulate(0.5f, 0);
    EXPECT_FLOAT_EQ(man_->leanZRot, player ? 0.3f : 1.0f);
    EXPECT_FALSE(State().leaningIdentity) << "the step rebuilds the lean";
    man_->SimulateAim(2.0f, false);
    EXPECT_NEAR(man_->gunXRot, player ? 0.3f : 0.5f, 1e-4f);
  }
}

// The lean keys as the player control hands them over: analog values and toggle presses.
class LeanKeys : public PlayerControlInput {
public:
  float Value(PlayerControlAction a) override { return a == PCALeanLeft ? left : a == PCALeanRight ? right : 0.0f; }
  bool Triggered(PlayerControlAction a) override {
    bool& t = a == PCALeanLeftToggle ? leftToggle : a == PCALeanRightToggle ? rightToggle : none;
    const bool was = t;
    t = false;
    return was;
  }
  float left = 0.0f, right = 0.0f;
  bool leftToggle = false, rightToggle = false, none = false;
};

TEST_F(SoldierAimTest, LeanKeysAndTogglesGiveTheWantedLean) {
  LeanKeys keys;
  PlayerControlInput* previous = SetPlayerControlInput(&keys);
  struct Press {
    float left, right;
    bool leftToggle, rightToggle;
    float wanted;
  };
  // One sequence of polls, each press on the state the ones before it left.
  const Press presses[] = {
      {0.0f, 1.0f, false, false, 1.0f},   // the analog right key
      {0.0f, 0.0f, false, true, 1.0f},    // the right toggle
      {0.0f, 0.0f, false, false, 1.0f},   // stays toggled
      {0.0f, 0.0f, true, false, -1.0f},   // the left toggle switches sides
      {0.0f, 0.0f, false, false, -1.0f},
      {0.0f, 1.0f, false, false, 1.0f},   // holding the right key cancels the left toggle
      {0.0f, 0.0f, false, false, 0.0f},
      {0.6f, 0.0f, false, false, -0.6f},
  };
  for (const Press& p : presses) {
    keys.left = p.left, keys.right = p.right, keys.leftToggle = p.leftToggle, keys.rightToggle = p.rightToggle;
    man_->ProcessLeanInput();
    EXPECT_FLOAT_EQ(man_->leanZRotWanted, p.wanted) << &p - presses;
  }
  // Lying, the keys do nothing.
  SetMove("Lie");
  keys.right = 1.0f;
  man_->ProcessLeanInput();
  EXPECT_FLOAT_EQ(man_->leanZRotWanted, -0.6f);
  SetPlayerControlInput(previous);
}

// Every posture value against the classes it belongs to: lying 2-5, hand gun 5/7/9, rifle 4/6/8,
// swimming 11, weapon all but 3/11/12, binocular 2/13/14.
TEST_F(SoldierAimTest, EachPostureValueFallsInItsOwnClasses) {
  const char* const lying = "..LLLL.........";
  const char* const handGun = ".....H.H.H.....";
  const char* const rifle = "....R.R.R......";
  const char* const swimming = "...........S...";
  const char* const weapon = "WWW.WWWWWWW..WW";
  const char* const binocular = "..B..........BB";
  for (int degree = 0; degree <= 14; degree++) {
    SCOPED_TRACE(degree);
    SetMove(("U" + std::to_string(degree)).c_str());
    EXPECT_EQ(man_->IsLyingPosture(), lying[degree] != '.');
    EXPECT_EQ(Man::IsLyingPosture(degree), lying[degree] != '.');
    EXPECT_EQ(man_->IsHandGunPosture(), handGun[degree] != '.');
    EXPECT_EQ(man_->IsRiflePosture(), rifle[degree] != '.');
    EXPECT_EQ(man_->IsSwimming(), swimming[degree] != '.');
    EXPECT_EQ(man_->IsWeaponPosture(), weapon[degree] != '.');
    EXPECT_EQ(man_->IsBinocularPosture(), binocular[degree] != '.');
  }
}

TEST_F(SoldierAimTest, PostureClassesComeFromTheCurrentMovesActionMap) {
  struct Case {
    const char* move;
    bool lying, handGun, rifle, swimming, weapon, binocular;
  };
  const Case cases[] = {
      {"Stand", false, false, false, false, true, false},
      {"Lie", true, false, true, false, true, false},
      {"Swim", false, false, false, true, false, false},
      {"Binoc", false, false, false, false, true, true},
      {"PistolCrouch", false, true, false, false, true, false},
      {"Unarmed", false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    SetMove(c.move);
    EXPECT_EQ(man_->IsLyingPosture(), c.lying);
    EXPECT_EQ(man_->IsHandGunPosture(), c.handGun);
    EXPECT_EQ(man_->IsRiflePosture(), c.rifle);
    EXPECT_EQ(man_->IsSwimming(), c.swimming);
    EXPECT_EQ(man_->IsWeaponPosture(), c.weapon);
    EXPECT_EQ(man_->IsBinocularPosture(), c.binocular);
  }
  // Without an aiming point the aiming centre stands in, lower while lying; the pilot point
  // follows it.
  SetMove("Lie");
  const Vector3 centre = man_->AimingPosition();
  EXPECT_NEAR(man_->AimPointPosition(State()).y, centre.y - 1.25f, 1e-6f);
  EXPECT_NEAR(man_->PilotPointPosition(State()).y, centre.y - 1.25f, 1e-6f);
  SetMove("Stand");
  EXPECT_EQ(man_->AimPointPosition(State()), centre);
  SetMove("Lie");
  // The lying move's own map gives its default action.
  SetMove("Lie");
  EXPECT_EQ(man_->GetActionMove(ManActDefault).move, type_->GetMovesType()->GetMoveIndex("Lie"));
  // The move shown most answers the property test.
  auto forceAim = [](const MoveInfoBase& i) { return static_cast<const MoveInfoMan&>(i).forceAim; };
  man_->MovesBlend().secondary.move.id = type_->GetMovesType()->GetMoveIndex("Stand");
  man_->MovesBlend().factor = 0.6f;
  EXPECT_TRUE(man_->TestMoveProperty(forceAim));
  man_->MovesBlend().factor = 0.4f;
  EXPECT_FALSE(man_->TestMoveProperty(forceAim));
  EXPECT_FALSE(man_->TestMovePropertyAll(forceAim));
}

}  // namespace

// A running step at a coarse period carries him 0.7 m, across a 0.1 m slab: below precision 1
// the path of his aiming point is swept and he stops at the slab; stuck, or at precision 1,
// the step goes through. A slab that is not static (an entity) leaves him touching something
// movable, also after the full step's push-out, which finds nothing where he stopped.
TEST_F(SoldierAimTest, ACoarseStepIsSweptAgainstAThinSlabUnlessHeIsStuck) {
  struct Case {
    int precision;
    bool stuck, stops, movable;
  };
  for (const Case c : {Case{0, false, true, false}, Case{0, true, false, false}, Case{1, false, false, false},
                       Case{0, false, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.precision << c.stuck << c.movable);
    const Ref<LODShape> shape = geometry_test::BoxModel("slab.t3d", {{{-5.0f, -1.0f, 1.0f}, {5.0f, 3.0f, 1.1f}}});
    Ref<Object> slab(c.movable ? static_cast<Object*>(new Entity(nullptr, shape.GetRef()))
                               : new Object(shape.GetRef(), 1, ObjectId(), true));
    ASSERT_EQ(slab->IsStatic(), !c.movable);
    slab->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
    WallSurface surface;
    surface.objects.Add(slab.GetRef());
    const LandscapeSurface* previous = SetLandscapeSurface(&surface);
    const auto place = [&] {
      // A step without physics that changes nothing leaves no walk of the last full step.
      man_->contactMovable = false;
      man_->MoveWithoutPhysics(0.0f, 0.0f, 0.0f, false, 0.0f, 0);
      man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.5f)));
      man_->RefreshAimPoints();
      man_->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
      man_->landed = true;
      man_->stuck = c.stuck;
      man_->contactMovable = false;
      man_->SetObjectContact(0);
    };
    place();
    const float aimAhead = man_->AimingPosition().z - 0.5f;
    Vector3 friction, angularFriction, displacement;
    man_->MoveStep(0.0f, 0.0f, 0.7f, 0.1f, c.precision, friction, angularFriction, displacement);
    const float z = man_->Position().z;
    if (c.stops) {
      EXPECT_NEAR(z + aimAhead, 1.0f, 1e-4f) << "his aiming point ends at the slab's face";
      EXPECT_NEAR(displacement.z, z - 1.2f, 1e-4f);
      EXPECT_EQ(man_->GetObjectContact(), 1);
      EXPECT_EQ(man_->contactMovable, c.movable);
      // The full step: the sweep's contact outlives the push-out after it.
      place();
      const MoveBlend pose = man_->MovesBlend();
      man_->SimulateMovement(0.0f, 0.0f, 0.7f, pose, 0.0f, 0.1f, c.precision);
      EXPECT_NEAR(man_->Position().z + aimAhead, 1.0f, 0.05f) << "stopped at the slab";
      EXPECT_EQ(man_->contactMovable, c.movable) << "after the push-out";
    } else {
      EXPECT_NEAR(z, 1.2f, 1e-4f) << "through it";
      EXPECT_EQ(man_->GetObjectContact(), 0);
    }
    man_->stuck = false;
    SetLandscapeSurface(previous);
  }
}
