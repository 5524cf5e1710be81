// The AI's control of a soldier, his weapon step, firing and throwing, the ballistic fire
// evaluation and climbing a ladder: the decisions on their own where they are tables, and on a
// soldier of a small move graph driven by a scripted brain where the wiring matters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "config/main/main_config.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_activity.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/ballistics/recoil_bank.hpp"
#include "sim/armed/ballistics/shot_launch.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "tests/model/geometry/box_fixture.hpp"
#include "tests/sim/soldier/moves/moves_fixture.hpp"

namespace soldier_test {
namespace {

constexpr float kDeg = 0.017453292f;

// ---- The decisions as tables

TEST(AIDecisions, TheHeadingErrorCapsTheForwardSpeed) {
  const struct { float error, cap; } cases[] = {
      {0.0f, 5.0f}, {45.0f * kDeg, 2.5f}, {-45.0f * kDeg, 2.5f}, {90.0f * kDeg, 0.0f}, {120.0f * kDeg, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(AIHeadingSpeedCap(c.error, 5.0f), c.cap, 1e-5f) << c.error;
}

TEST(AIDecisions, TheWantedSpeedsPickTheMoveFamily) {
  // limitFast 4: walk limit 2.4, creep threshold 0.1.
  const struct { float v, s; bool fastOff, slowOff; ManAction action; } cases[] = {
      {4.5f, 0.0f, false, false, ManActFastF}, {4.5f, 0.0f, true, false, ManActSlowF},
      {4.5f, 0.0f, true, true, ManActWalkF},   {2.0f, 0.0f, false, false, ManActWalkF},
      {0.05f, 0.0f, false, false, ManActStop}, {-3.0f, 0.0f, false, false, ManActSlowB},
      {0.0f, -1.0f, false, false, ManActWalkL}, {0.0f, 5.0f, false, false, ManActSlowR},
      {4.5f, 2.0f, false, false, ManActSlowRF}, {4.5f, -5.0f, false, false, ManActFastLF},
      {2.0f, 5.0f, false, false, ManActWalkRF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AIMovementAction(c.v, c.s, 4.0f, 2.4f, 0.1f, c.fastOff, c.slowOff), c.action) << c.v << " " << c.s;
  }
}

TEST(AIDecisions, ThePostureRulesGiveWantedAndBound) {
  const auto with = [](auto change) {
    AIPostureInputs in;
    in.postureLevel = 1;
    change(in);
    return ChooseAIPosture(in);
  };
  struct Case {
    const char* what;
    AIPostureChoice got;
    int wanted, bound;
  };
  const Case cases[] = {
      {"safe", with([](AIPostureInputs& in) { in.mode = 2; }), 10, 10},
      {"aware", with([](AIPostureInputs& in) { in.mode = 3; }), 8, 8},
      {"combat, slow", with([](AIPostureInputs& in) { in.mode = 4, in.lyingLimitSpeedCombat = 2; }), 4, 4},
      {"combat, crouch draw", with([](AIPostureInputs& in) { in.mode = 4, in.lyingLimitSpeedCombat = 2, in.crouchDraw = true; }), 4, 6},
      {"combat, fast", with([](AIPostureInputs& in) { in.mode = 4, in.forward = 3, in.lyingLimitSpeedCombat = 2; }), 8, 8},
      {"middle, safe", with([](AIPostureInputs& in) { in.unitPos = 1, in.mode = 2; }), 6, 6},
      {"middle, combat", with([](AIPostureInputs& in) { in.unitPos = 1, in.mode = 4; }), 6, 6},
      {"middle, stealth", with([](AIPostureInputs& in) { in.unitPos = 1, in.mode = 5; }), 6, 6},
      {"danger", with([](AIPostureInputs& in) { in.inDanger = true; }), 4, 4},
      {"corner middle", with([](AIPostureInputs& in) { in.coverType = CoverRightCornerMiddle, in.coverState = 2; }), 6, 6},
      {"edge firing", with([](AIPostureInputs& in) { in.coverType = CoverEdgeMiddle, in.coverState = 2, in.fireState = 1; }), 8, 8},
      {"cover, running", with([](AIPostureInputs& in) { in.coverType = CoverRightCornerLow, in.coverState = 1, in.forward = 3; }), 6, 8},
      {"lying, target near", with([](AIPostureInputs& in) { in.mode = 4, in.lyingLimitSpeedCombat = 2, in.fireTargetWithin60 = true, in.nearTargetDraw = true; }), 4, 6},
      {"no level", with([](AIPostureInputs& in) { in.postureLevel = 0, in.hasProneNoWeapon = true; }), 4, 4},
      {"legs broken", with([](AIPostureInputs& in) { in.legsCarry = false; }), 4, 4},
      {"deep water", with([](AIPostureInputs& in) { in.deepWater = true; }), 11, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.wanted, c.wanted) << c.what;
    EXPECT_EQ(c.got.bound, c.bound) << c.what;
  }
}

TEST(AIDecisions, ThePostureRisesAtOnceAndFallsOnlyToTheBound) {
  const struct { int current, wanted, bound; bool farAhead; int result; } cases[] = {
      {4, 10, 10, false, 10},  // up at once
      {10, 4, 6, false, 6},    // down to the bound
      {6, 4, 8, false, 6},     // within the range: stays
      {10, 4, 10, true, 4},    // a hold far ahead is overridden
  };
  for (const auto& c : cases) {
    AIPostureChoice choice;
    choice.wanted = c.wanted, choice.bound = c.bound;
    EXPECT_EQ(ApplyAIPostureHysteresis(c.current, choice, c.farAhead), c.result) << c.current << " " << c.wanted;
  }
}

// ---- Fire evaluation

TEST(AIFireEvaluation, BulletsDropByTheirTravelTimeOfAtLeastTwentyMetres) {
  EXPECT_NEAR(BulletDrop(BulletTravelTime(100.0f, 0.0f, 900.0f)), 0.0605f, 0.0005f);
  EXPECT_FLOAT_EQ(BulletTravelTime(10.0f, 0.0f, 900.0f), 20.0f / 900.0f);
  EXPECT_FLOAT_EQ(BulletTravelTime(140.0f, 0.1f, 100.0f), 1.5f) << "the slow offset lengthens beyond 40 m";
}

TEST(AIFireEvaluation, AMissScoresFullAtTheInnerToleranceAndNothingAtTheOuter) {
  // A designator does not lead or drop: the miss is the barrel line's distance from the point.
  BallisticAimInputs in;
  in.kind = AmmoLaserDesignate;
  in.aimPoint = Vector3(0.0f, 0.0f, 100.0f);
  in.weaponDirection = Vector3(std::sin(0.01f), 0.0f, std::cos(0.01f));
  const float miss = 100.0f * std::sqrt(2.0f - 2.0f * std::cos(0.01f));
  // A confidence q scores 1 - (1 - q) x 0.5 at full: 0.8 gives 0.9.
  const struct { float q, size, quality; } cases[] = {
      {1.0f, miss * 1.0001f, 1.0f}, {1.0f, miss / 1.1f, 0.5f},  {1.0f, miss / 1.1999f, 0.0f},
      {0.8f, miss * 1.0001f, 0.9f}, {0.8f, miss / 1.1f, 0.45f}, {0.8f, miss / 1.1999f, 0.0f}};
  for (const auto& c : cases) {
    in.q = c.q;
    in.targetSize = c.size;
    EXPECT_NEAR(BallisticAimQuality(in), c.quality, 0.002f) << c.q << " " << c.size;
  }
  in.q = 1.0f;
  in.targetSize = miss / 1.2f * 0.999f;
  EXPECT_EQ(BallisticAimQuality(in), 0.0f);
  in.targetSize = miss * 2.0f;
  in.fireLineClear = false;
  EXPECT_EQ(BallisticAimQuality(in), 0.0f) << "a blocked line of fire";
}

TEST(AIFireEvaluation, AGuidedWeaponScoresByItsAngleOffTheTarget) {
  EXPECT_NEAR(GuidedAimScore(std::cos(5.0f * kDeg), 1.0f), 0.886f, 0.001f);
  // The score reaches 0 at acos(1 - 1/30), 14.84 degrees.
  EXPECT_LT(GuidedAimScore(std::cos(14.8f * kDeg), 1.0f), 0.005f);
  EXPECT_EQ(GuidedAimScore(std::cos(15.0f * kDeg), 1.0f), 0.0f);
}

// ---- A soldier on a small graph

const char* AIGraph() {
  return R"(
class CfgAIMoves {
  class ManActions { Default = ""; Stop = ""; Die = ""; WalkF = ""; SlowF = ""; FastF = ""; TurnL = ""; TurnR = "";
    Crouch = ""; Combat = ""; Stand = ""; Lying = ""; Civil = ""; WeaponOn = ""; ThrowGrenade = "";
    FireNotPossible = ""; LadderOnUp = ""; LadderOnDown = ""; LadderOffTop = ""; LadderOffBottom = ""; Up = "";
    Down = ""; CanNotMove = ""; ReloadMagazine = ""; BinocOn = ""; PutDown = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 4; useFastMove = 0; Default = ""; Stop = ""; Die = "";
      WalkF = ""; SlowF = ""; FastF = ""; TurnL = ""; TurnR = ""; Crouch = ""; Combat = ""; Stand = ""; Lying = "";
      Civil = ""; WeaponOn = ""; ThrowGrenade = ""; FireNotPossible = ""; LadderOnUp = ""; LadderOnDown = "";
      LadderOffTop = ""; LadderOffBottom = ""; Up = ""; Down = ""; CanNotMove = ""; ReloadMagazine = ""; BinocOn = "";
      PutDown = ""; };
    class StandActions : NoActions { upDegree = 10; turnSpeed = 2; Default = "Stand"; Stop = "Stand"; WalkF = "Walk";
      SlowF = "Slow"; FastF = "Fast"; TurnL = "Turn"; TurnR = "Turn"; Crouch = "Crouch"; Combat = "Aim";
      Stand = "Stand"; Lying = "Lie"; Civil = "Civil"; WeaponOn = "Launcher"; ThrowGrenade = "Throw";
      LadderOnUp = "LadderOn"; LadderOnDown = "LadderOn"; ReloadMagazine = "Reload"; BinocOn = "Binoc";
      PutDown = "PutDown"; };
    class CrouchActions : StandActions { upDegree = 6; Stop = "Crouch"; Default = "Crouch"; };
    class LyingActions : StandActions { upDegree = 4; Stop = "Lie"; Default = "Lie"; CanNotMove = "Lie"; };
    class CombatActions : StandActions { upDegree = 8; Stop = "Aim"; Default = "Aim"; };
    class CivilActions : StandActions { upDegree = 12; Stop = "Civil"; Default = "Civil"; };
    class WeaponActions : StandActions { upDegree = 1; Stop = "LauncherUp"; Default = "LauncherUp"; };
    class BinocActions : StandActions { upDegree = 13; Stop = "Binoc"; Default = "Binoc"; };
    class LadderActions : NoActions { upDegree = 10; Default = "LadderOn"; Stop = "LadderOn"; Up = "LadderUp";
      Down = "LadderDown"; LadderOffTop = "LadderTop"; LadderOffBottom = "LadderBottom"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { limitGunMovement = 1; connectTo[] = {"Walk", 1, "Slow", 1, "Fast", 1, "Turn", 1, "Crouch", 1, "Lie", 1,
      "Civil", 1, "Launcher", 1, "Throw", 1, "LadderOn", 1, "Reload", 1, "PutDown", 1}; };
    class Reload : MoveBase { looped = 0; connectTo[] = {"Stand", 1}; };
    class PutDown : MoveBase { looped = 0; connectTo[] = {"Stand", 1}; };
    class Walk : MoveBase { limitGunMovement = 1; connectTo[] = {"Stand", 1}; };
    class Aim : MoveBase { actions = "CombatActions"; connectTo[] = {"Stand", 1}; };
    class Slow : MoveBase { connectTo[] = {"Stand", 1}; };
    class Fast : MoveBase { connectTo[] = {"Stand", 1}; };
    class Turn : MoveBase { connectTo[] = {"Stand", 1}; };
    class Crouch : MoveBase { actions = "CrouchActions"; connectTo[] = {"Stand", 1}; };
    class Lie : MoveBase { actions = "LyingActions"; connectTo[] = {"Stand", 1}; };
    class Civil : MoveBase { actions = "CivilActions"; connectTo[] = {"Stand", 1}; };
    class Launcher : MoveBase { actions = "StandActions"; enableMissile = 1; connectTo[] = {"Stand", 1}; };
    class Throw : MoveBase { speed = -0.5; looped = 0; connectTo[] = {"Stand", 1}; };
    class Busy : MoveBase { disableWeapons = 1; connectTo[] = {"Stand", 1}; };
    class Lowered : MoveBase { disableWeaponsLong = 1; connectTo[] = {"Stand", 1}; };
    class LauncherUp : MoveBase { actions = "WeaponActions"; enableMissile = 1; connectTo[] = {"Stand", 1}; };
    class Binoc : MoveBase { actions = "BinocActions"; connectTo[] = {"Stand", 1}; };
    class ProneAim : MoveBase { actions = "LyingActions"; aimPrecision = 0.2; onLandBeg = 1; onLandEnd = 1;
      connectTo[] = {"Stand", 1}; };
    class ProneStill : MoveBase { actions = "LyingActions"; aimPrecision = 0.6; onLandBeg = 1; onLandEnd = 1;
      connectTo[] = {"Stand", 1}; };
    class SteadyStand : MoveBase { aimPrecision = 0.2; connectTo[] = {"Stand", 1}; };
    class LadderOn : MoveBase { actions = "LadderActions"; onLadder = 1;
      connectTo[] = {"LadderUp", 1, "LadderDown", 1, "LadderTop", 1, "LadderBottom", 1}; };
    class LadderUp : MoveBase { actions = "LadderActions"; onLadder = 1; connectTo[] = {"LadderOn", 1, "LadderTop", 1}; };
    class LadderDown : MoveBase { actions = "LadderActions"; onLadder = 1;
      connectTo[] = {"LadderOn", 1, "LadderBottom", 1}; };
    class LadderTop : MoveBase { actions = "LadderActions"; onLadder = 1; connectTo[] = {"Stand", 1}; };
    class LadderBottom : MoveBase { actions = "LadderActions"; onLadder = 1; connectTo[] = {"Stand", 1}; };
  };
};
class CfgRecoils { impulse[] = {0.1, 0.01, 0.02, 0.1, 0, 0}; };
class CfgWeapons {
  class Throw { scope = 2; displayName = ""; model = ""; type = 0; muzzles[] = {"this"}; magazines[] = {};
    modes[] = {"this"}; showToPlayer = 1; };
  class Put : Throw {};
};
class CfgAITest {
  class AIMan { scope = 2; model = ""; simulation = "soldier"; moves = "CfgAIMoves"; maxSpeed = 18;
    maxTurnAngularVelocity = 2; minGunElev = -60; maxGunElev = 60; minGunTurnAI = -60; maxGunTurnAI = 60;
    lyingLimitSpeedCombat = 1.5; crouchProbabilityCombat = 0.4; };
};
)";
}

// A brain whose path hands out a fixed steering record and path.
class ScriptedBrain : public SoldierAIServices {
public:
  bool FollowPath(Man& man, AIBrain& brain, AISteering& out, float dt) override {
    out = steering;
    return formationKept;
  }
  AIPathInfo GetPath(const AIBrain& brain) const override { return path; }
  const CoverVars* BrainCover(const AIBrain&) const override { return wantedCover.type != CoverNone ? &wantedCover : nullptr; }
  bool CoverReached(const AIBrain&) const override { return coverReached; }
  bool OpenCover(const AIBrain&) const override { return openCover; }
  void MarkCoverReached(AIBrain&) override { coverReached = true, marks++; }
  bool PathCosts(const AIBrain&, const Vector3&, float& here, float& end) const override {
    here = costHere, end = costEnd;
    return hasCosts;
  }
  void OnShotPlanned(AIBrain&, Entity& target, int slot) override { plannedTarget = &target, plannedSlot = slot; }
  int FireState(const AIBrain&) const override { return fireState; }
  AISteering steering;
  AIPathInfo path;
  CoverVars wantedCover;
  bool coverReached = false, openCover = false, hasCosts = false, formationKept = true;
  int marks = 0, fireState = 0, plannedSlot = -1;
  float costHere = 0.0f, costEnd = 0.0f;
  Entity* plannedTarget = nullptr;
};

// Shots are plain entities; the test keeps the last one.
Ref<Entity> gLastShot;
int gShots = 0;
Entity* MakeShot(const ShotRequest& request) {
  gShots++;
  gLastShot = new Entity(nullptr);
  return gLastShot.GetRef();
}

// An object with one ladder between two fixed ends.
class LadderObject : public Entity {
public:
  LadderObject() : Entity(nullptr) {}
  bool GetLadderEnds(int ladder, Vector3& top, Vector3& bottom) const override {
    if (ladder != 0) return false;
    top = Vector3(5.0f, 4.0f, 5.0f), bottom = Vector3(5.0f, 0.0f, 5.0f);
    return true;
  }
};

// A charge entity that notes being touched off.
class TestCharge : public Entity {
public:
  TestCharge() : Entity(nullptr) {}
  void TouchOff() override { touchedOff = true; }
  bool touchedOff = false;
};

class SoldierAI : public ::testing::Test {
protected:
  void SetUp() override {
    savedNow_ = now;
    now = Time(100000);
    ASSERT_TRUE(ParseConfig(MainConfig(), std::string(MoveBaseClass()) + AIGraph()));
    type_ = new ManType("AIMan");
    type_->Load(MainConfig() >> "CfgAITest" >> "AIMan");
    ASSERT_NE(type_->GetMovesType(), nullptr);
    previousRandom_ = InstallSoldierRandom(&random_);
    previousServices_ = SetSoldierAIServices(&brain_);
    previousFactory_ = SetShotFactory(MakeShot);
    gShots = 0;
    man_ = new Soldier(type_.GetRef(), 0);
    man_->SetBrain(new AIBrain(man_.GetRef()));
    man_->SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
    brain_.steering.postureLevel = brain_.steering.moveLevel = 1;

    bullet_ = Ammo("B_Test", AmmoShotBullet);
    rifle_ = Weapon("Rifle", Magazine("Mag_Rifle", bullet_, 900.0f), kWeaponTypePrimary);
  }
  void TearDown() override {
    gLastShot.Free();
    SetShotFactory(previousFactory_);
    SetSoldierAIServices(previousServices_);
    InstallSoldierRandom(previousRandom_);
    if (man_) man_->SetBrain(nullptr);
    man_.Free();
    type_.Free();
    VehicleTypes().Clear();
    ClearRecoilFunctions();
    Man::ClearSharedCaches();
    AnimationRTBank::Clear();
    MainConfig().Clear();
    now = savedNow_;
  }
  Ref<AmmoType> Ammo(const char* name, AmmoSimulation kind) {
    Ref<AmmoType> ammo(new AmmoType(name));
    ammo->simulation = kind;
    return ammo;
  }
  Ref<MagazineType> Magazine(const char* name, AmmoType* ammo, float speed) {
    Ref<MagazineType> m(new MagazineType(name, 5));
    m->ammo = ammo;
    m->initSpeed = speed;
    m->invInitSpeed = speed > 0.0f ? 1.0f / speed : 1e10f;
    return m;
  }
  Ref<WeaponType> Weapon(const char* name, MagazineType* magazine, int typeBits) {
    Ref<WeaponModeType> mode(new WeaponModeType("Single"));
    mode->burst = mode->multiplier = 1;
    Ref<MuzzleType> muzzle(new MuzzleType(name));
    muzzle->modes.Add(mode);
    muzzle->magazines.Add(magazine);
    Ref<WeaponType> weapon(new WeaponType(name));
    weapon->type = typeBits;
    weapon->muzzles.Add(muzzle);
    return weapon;
  }
  // Gives the soldier the weapon with one magazine of its muzzle's type; its first slot.
  int Arm(WeaponType* weapon) {
    WeaponsState& w = man_->GetWeapons();
    const int before = w.SlotCount();
    Ref<::Magazine> magazine(new ::Magazine(weapon->muzzles[0]->magazines[0]));
    magazine->SetAmmo(5);
    w.AddMagazine(man_.GetRef(), magazine, false);
    w.AddWeapon(man_.GetRef(), weapon, true, false);
    return before;
  }
  bool Launch(int slot, bool replay = false) {
    TurretContext context;
    man_->GetPrimaryGunnerTurret(context);
    return man_->LaunchAmmo(context, slot, nullptr, false, replay);
  }
  int Move(const char* name) const { return type_->GetMovesType()->GetMoveIndex(name); }
  // The move the soldier heads for.
  std::string Heading() { return man_->GetCurrentMoveName(*type_->GetMovesType()).CStr(); }
  void Control(float dt = 0.2f) {
    man_->SimulateAI(dt, 0);
    now += dt;
  }
  // A group of the soldier's unit alone (held in `group`) that knows `target`, seen at `seenAt`:
  // its record of him.
  TargetNormal* KnownToHisGroup(Ref<AIGroup>& group, EntityAI& target, const Vector3& seenAt) {
    group = new AIGroup();
    AIBrain* brain = man_->GetBrain();
    group->AddUnit(brain);
    brain->AddTarget(&target, 1.0f, 1.0f, 0.0f, seenAt, 0.0f);
    return brain->FindKnownTarget(&target);
  }

  test_support::RecordingFrameFunctions rec_;
  Time savedNow_;
  RandomGenerator random_{1234};
  RandomGenerator* previousRandom_ = nullptr;
  ScriptedBrain brain_;
  SoldierAIServices* previousServices_ = nullptr;
  ShotFactory previousFactory_ = nullptr;
  Ref<ManType> type_;
  Ref<Soldier> man_;
  Ref<AmmoType> bullet_;
  Ref<WeaponType> rifle_;
};

TEST_F(SoldierAI, CameraEffectsStandTenMetresFromAPerson) {
  const Object& asObject = *man_;
  EXPECT_EQ(asObject.OutsideViewDistance(), 10.0f);
}

TEST_F(SoldierAI, AHeadingErrorOf90DegreesStopsTheWalkWhileHeTurns) {
  Arm(rifle_);
  brain_.steering.forward = 2.0f;
  brain_.steering.headingError = 90.0f * kDeg;
  Control();
  EXPECT_EQ(man_->walkSpeedWanted, 0.0f);
  EXPECT_FLOAT_EQ(man_->turnWanted, 2.0f) << "three times the error, within maxTurnAngularVelocity";
  EXPECT_EQ(Heading(), "Turn");

  brain_.steering.headingError = 0.0f;
  Control();
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 2.0f);
  EXPECT_EQ(Heading(), "Walk") << "2 m/s is below the slow family's 0.6 x 4";
}

TEST_F(SoldierAI, OnASteepSlopeOnlyTheWalkFamilyCarriesHim) {
  Arm(rifle_);
  brain_.steering.forward = 4.5f;
  const struct { float slope; const char* move; } cases[] = {{0.0f, "Fast"}, {0.3f, "Slow"}, {-0.6f, "Slow"},
                                                            {0.5f, "Walk"}, {-0.8f, "Walk"}};
  for (const auto& c : cases) {
    man_->groundSlopeX = c.slope;
    Control();
    EXPECT_EQ(Heading(), c.move) << c.slope;
  }
}

TEST_F(SoldierAI, NearAnExactPathEndHeSlowsAndWithinHalfAMetreStops) {
  Arm(rifle_);
  brain_.steering.forward = 3.0f;
  brain_.path.points = 2;
  brain_.path.reachable = brain_.path.exactEnd = true;
  const struct { float distance, speed; } cases[] = {{5.0f, 3.0f}, {1.5f, 1.0f}, {0.4f, 0.0f}};
  for (const auto& c : cases) {
    brain_.path.end = man_->Position() + Vector3(0.0f, 0.0f, c.distance);
    Control();
    EXPECT_FLOAT_EQ(man_->walkSpeedWanted, c.speed) << c.distance;
  }
}

TEST_F(SoldierAI, UnitPositionMiddleCrouchesAndAHandGunOnlySoldierNeverStands) {
  Arm(rifle_);
  man_->unitPosCommanded = 1;
  Control();
  EXPECT_EQ(man_->aiPosture, ManPosCrouch);
  // The crouch waits for the posture's hold time (at most 0.75 s).
  for (int i = 0; i < 10 && Heading() != "Crouch"; i++) Control();
  EXPECT_EQ(Heading(), "Crouch");

  // Without a primary weapon the standing postures map to the ones without a weapon.
  Ref<Soldier> unarmed(new Soldier(type_.GetRef(), 0));
  unarmed->SetBrain(new AIBrain(unarmed.GetRef()));
  unarmed->handGun = true;
  for (int i = 0; i < 3; i++) {
    unarmed->SimulateAI(0.2f, 0);
    EXPECT_NE(unarmed->aiPosture, ManPosStand);
  }
  EXPECT_EQ(unarmed->aiPosture, ManPosNoWeapon);
  EXPECT_STREQ(unarmed->GetCurrentMoveName(*type_->GetMovesType()).CStr(), "Civil");
  unarmed->SetBrain(nullptr);
}

// A selected launcher with a target it can lock holds him in the launcher posture and raises
// it; the same target with the rifle selected does not.
TEST_F(SoldierAI, ASelectedLauncherWithATargetToLockTakesTheLauncherPosture) {
  const int rifle = Arm(rifle_);
  Ref<AmmoType> rocket = Ammo("R_Test", AmmoShotMissile);
  const int launcher = Arm(Weapon("Launcher", Magazine("Mag_R", rocket, 100.0f), kWeaponTypeSecondary));
  WeaponsState& w = man_->GetWeapons();
  w.firePrepareOnly = false;
  Ref<EntityAI> target(new EntityAI(nullptr));
  target->SetPosition(man_->Position() + Vector3(0.0f, 0.0f, 100.0f));

  w.SelectWeapon(man_.GetRef(), rifle, true);
  man_->SetFireTarget(target.GetRef(), rifle);
  Control();
  EXPECT_NE(man_->aiPosture, ManPosWeapon);

  w.SelectWeapon(man_.GetRef(), launcher, true);
  man_->SetFireTarget(target.GetRef(), launcher);
  Control();
  EXPECT_EQ(man_->aiPosture, ManPosWeapon);
  for (int i = 0; i < 10 && Heading() != "Launcher"; i++) Control();
  EXPECT_EQ(Heading(), "Launcher");
}

// On the move (so that no lock holds him), a loaded launcher is raised in combat only for a
// target that warrants it: armoured above 10 for a soldier alone in his group. An empty
// launcher, a soft target or a safe mode leave him in his posture.
TEST_F(SoldierAI, ALoadedLauncherIsRaisedInCombatOnlyForAnArmouredTarget) {
  Ref<AmmoType> rocket = Ammo("R_Test", AmmoShotMissile);
  const int launcher = Arm(Weapon("Launcher", Magazine("Mag_R", rocket, 100.0f), kWeaponTypeSecondary));
  WeaponsState& w = man_->GetWeapons();
  w.firePrepareOnly = false;
  w.SelectWeapon(man_.GetRef(), launcher, true);
  Ref<EntityAIType> armoured(new EntityAIType("TestArmour"));
  Ref<EntityAI> target(new EntityAI(armoured.GetRef()));
  target->SetPosition(man_->Position() + Vector3(0.0f, 0.0f, 100.0f));
  man_->SetFireTarget(target.GetRef(), launcher);
  brain_.steering.forward = 3.0f;
  struct Case {
    const char* what;
    int mode;
    float armour;
    int rounds;
    bool raised;
  } cases[] = {
      {"combat, armour 20", AIBrain::kCombatCombat, 20.0f, 5, true},
      {"safe", AIBrain::kCombatSafe, 20.0f, 5, false},
      {"armour 10", AIBrain::kCombatCombat, 10.0f, 5, false},
      {"empty launcher", AIBrain::kCombatCombat, 20.0f, 0, false},
  };
  for (const Case& c : cases) {
    man_->GetBrain()->SetCombatMode(c.mode);
    armoured->_armor = c.armour;
    w.CurrentSlot()->magazine->SetAmmo(c.rounds);
    man_->aiPosture = ManPosStand;
    Control();
    EXPECT_EQ(man_->aiPosture == ManPosWeapon, c.raised) << c.what;
  }
}

// In a group of more than one the launcher goes by the group's list: some target known there,
// hostile or of an unknown side, armoured at 50 or more, whatever he is to fire at.
TEST_F(SoldierAI, InAGroupTheLoadedLauncherIsRaisedForAnArmouredTargetOfTheGroupsList) {
  Ref<AmmoType> rocket = Ammo("R_Test", AmmoShotMissile);
  const int launcher = Arm(Weapon("Launcher", Magazine("Mag_R", rocket, 100.0f), kWeaponTypeSecondary));
  WeaponsState& w = man_->GetWeapons();
  w.firePrepareOnly = false;
  w.SelectWeapon(man_.GetRef(), launcher, true);
  Ref<EntityAI> soft(new EntityAI(nullptr));
  soft->SetPosition(man_->Position() + Vector3(0.0f, 0.0f, 100.0f));
  man_->SetFireTarget(soft.GetRef(), launcher);
  brain_.steering.forward = 3.0f;
  Ref<Soldier> mate(new Soldier(type_.GetRef(), 0));
  mate->SetBrain(new AIBrain(mate.GetRef()));
  Ref<AIGroup> group(new AIGroup());
  AIBrain* brain = man_->GetBrain();
  group->AddUnit(brain);
  group->AddUnit(mate->GetBrain());
  brain->SetCombatMode(AIBrain::kCombatCombat);
  Ref<EntityAIType> armoured(new EntityAIType("TestArmour"));
  Ref<EntityAI> tank(new EntityAI(armoured.GetRef()));
  tank->SetPosition(man_->Position() + Vector3(0.0f, 0.0f, 300.0f));
  brain->AddTarget(tank.GetRef(), 1.0f, 1.0f, 0.0f, tank->Position(), 0.0f);
  TargetNormal* record = brain->FindKnownTarget(tank.GetRef());
  ASSERT_NE(record, nullptr);
  record->type = armoured;
  struct Case {
    const char* what;
    float armour;
    bool known;
    int sideClass, side;
    bool raised;
  } cases[] = {
      {"hostile, armour 50", 50.0f, true, 2, TEast, true},
      {"unknown side", 60.0f, true, 0, TSideUnknown, true},
      {"armour 49", 49.0f, true, 2, TEast, false},
      {"friendly", 60.0f, true, 1, TWest, false},
      {"not known", 60.0f, false, 2, TEast, false},
  };
  for (const Case& c : cases) {
    armoured->_armor = c.armour;
    record->isKnown = c.known, record->sideClass = c.sideClass, record->side = c.side;
    man_->aiPosture = ManPosStand;
    Control();
    EXPECT_EQ(man_->aiPosture == ManPosWeapon, c.raised) << c.what;
  }
  man_->SetBrain(nullptr);
  mate->SetBrain(nullptr);
}

TEST_F(SoldierAI, APostureChangeIsHeldForARandomTimeUnlessTheHoldIsFarAhead) {
  Arm(rifle_);
  man_->unitPosCommanded = 1;
  Control();
  ASSERT_EQ(man_->aiPosture, ManPosCrouch);
  const Time held = man_->aiPostureHoldUntil;
  EXPECT_LE(held, now + 1.0f) << "random x (skill + 0.5) x 0.5 s";
  // Up again in a safe mode: the posture rises at once whatever the hold.
  man_->unitPosCommanded = 0;
  man_->aiPostureHoldUntil = now + 60.0f;
  Control();
  EXPECT_EQ(man_->aiPosture, ManPosStand);
  // Down: in combat off his formation he may go from crouching (the bound) down to lying (the
  // wanted posture); only a hold more than 30 s ahead takes him there.
  man_->GetBrain()->SetCombatMode(AIBrain::kCombatCombat);
  brain_.formationKept = false;
  for (const float ahead : {29.0f, 31.0f}) {
    man_->unitPosCommanded = 1;
    Control();
    ASSERT_EQ(man_->aiPosture, ManPosCrouch) << ahead;
    man_->unitPosCommanded = 3;
    man_->aiPostureHoldUntil = now + ahead;
    Control();
    EXPECT_EQ(man_->aiPosture, ahead > 30.0f ? ManPosLying : ManPosCrouch) << ahead;
  }
}

// ---- Weapons

TEST_F(SoldierAI, AGrenadeIsAimedTwentyDegreesBelowTheLine) {
  Ref<AmmoType> shell = Ammo("G_Test", AmmoShotShell);
  const int grenade = Arm(Weapon("Throw", Magazine("Mag_G", shell, 25.0f), 0));
  const int rifle = Arm(rifle_);
  man_->GetWeapons().firePrepareOnly = false;
  for (int slot : {grenade, rifle}) {
    man_->gunXRotWanted = 0.0f;
    man_->aimErrorX = man_->aimErrorY = 0.0f;
    man_->aimErrorTime = man_->aimOffsetTime = now;
    for (int i = 0; i < 4; i++) man_->AimWeaponAI(slot, Vector3(0.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_NEAR(man_->gunXRotWanted / kDeg, slot == grenade ? -20.37f : 0.0f, 0.05f) << slot;
  }
}

// The wanted aim walks onto its line at the aiming step (skill x 0.2 rad a second), and a turn of
// his body does not take it off: a soldier whose body turns 30 degrees past his target (a turning
// move's step) has his wanted yaw on the target at once, not 30 degrees beside it for seconds.
TEST_F(SoldierAI, TheWantedAimStaysOnItsLineWhileTheBodyTurns) {
  const int rifle = Arm(rifle_);
  man_->GetWeapons().firePrepareOnly = false;
  man_->aimErrorX = man_->aimErrorY = 0.0f;
  const Vector3 target(std::sin(20.0f * kDeg), 0.0f, std::cos(20.0f * kDeg));
  const auto aim = [&](float dt) {
    man_->aimErrorTime = man_->aimOffsetTime = now;
    man_->AimWeaponAI(rifle, target, dt);
  };
  for (int i = 0; i < 50; i++) aim(0.1f);
  ASSERT_NEAR(man_->gunYRotWanted / kDeg, -20.0f, 0.01f);
  // He turns 30 degrees to the right: the target lies 10 degrees to his left.
  Matrix4P turned = man_->Transform();
  turned.SetOrientation(Matrix3::RotationY(-30.0f * kDeg));
  man_->SetTransform(turned);
  const Vector3 facing = man_->Orientation().Direction();
  ASSERT_NEAR(std::atan2(facing.x, facing.z) / kDeg, 30.0f, 0.01f);
  aim(0.02f);
  EXPECT_NEAR(man_->gunYRotWanted / kDeg, 10.0f, 0.1f);
  // A step without a fire target lets his aim go (his weapon back on his body's line): after a
  // turn then, the aim walks from there at its step.
  ASSERT_EQ(man_->GetFireTarget(), nullptr);
  man_->AIWeaponStep(0.02f);
  man_->SetTransform(Matrix4P(Matrix3::RotationY(30.0f * kDeg), man_->Position()));
  const float before = man_->gunYRotWanted;
  ASSERT_EQ(before, 0.0f);
  aim(0.02f);
  EXPECT_NEAR(man_->gunYRotWanted, before, 0.02f * 0.2f + 1e-5f) << "one aiming step";
}

TEST_F(SoldierAI, TheAimEntrySelectsTheSlotAndChargesNeedNoAim) {
  const int charge = Arm(Weapon("Put", Magazine("Mag_P", Ammo("P_Test", AmmoShotPipeBomb), 0.0f), 0));
  const int rifle = Arm(rifle_);
  // 80 degrees to the right: beyond the 60 degrees the weapon turns.
  const Vector3 right(std::sin(80.0f * kDeg), 0.0f, std::cos(80.0f * kDeg));
  TurretContext context;
  for (const int slot : {charge, rifle}) {
    SCOPED_TRACE(slot);
    man_->aimErrorX = man_->aimErrorY = 0.0f;
    man_->aimErrorTime = now;
    const bool aimed = man_->AimWeapon(context, slot, right);
    EXPECT_EQ(man_->GetWeapons().currentWeapon, slot);
    EXPECT_EQ(aimed, slot == charge);
    EXPECT_NEAR(man_->gunYRotWanted / kDeg, slot == charge ? -80.0f : -60.0f, 1e-3f) << "only an aimed weapon is held in";
  }
}

TEST_F(SoldierAI, PlacedChargesGoOffOnlyOnceHeIsOutsideTheirSafeRadius) {
  Ref<AmmoType> satchel = Ammo("P_Test", AmmoShotPipeBomb);
  satchel->indirectHit = 100.0f, satchel->indirectHitRange = 10.0f;
  const int charge = Arm(Weapon("Put", Magazine("Mag_P", satchel, 0.0f), 0));
  man_->GetWeapons().SelectWeapon(man_.GetRef(), Arm(rifle_), true);
  ASSERT_TRUE(Launch(charge));
  ASSERT_EQ(man_->pipeBombs.Size(), 1);
  EXPECT_FLOAT_EQ(man_->pipeBombs[0].safeRadius, 50.0f) << "min(0.05 x 100 x 10, 12 x 10)";
  EXPECT_TRUE(man_->pipeBombsPlaced);

  // The test charge stands in for the placed one.
  Ref<TestCharge> placed(new TestCharge());
  man_->pipeBombs[0].shot = placed.GetRef();
  placed->SetPosition(man_->Position() + Vector3(30.0f, 0.0f, 0.0f));
  man_->AIWeaponStep(0.2f);
  EXPECT_FALSE(placed->touchedOff) << "30 m inside R = 50 m: he waits";
  placed->SetPosition(man_->Position() + Vector3(51.0f, 0.0f, 0.0f));
  man_->AIWeaponStep(0.2f);
  EXPECT_TRUE(placed->touchedOff);
  EXPECT_FALSE(man_->pipeBombsPlaced);
  EXPECT_EQ(man_->pipeBombs.Size(), 0);
}

TEST_F(SoldierAI, AnAISoldierAimsAtHisTargetAndFires) {
  rifle_->muzzles[0]->modes[0]->dispersion = 0.01f;
  const int rifle = Arm(rifle_);
  man_->GetWeapons().SelectWeapon(man_.GetRef(), rifle, true);
  man_->GetWeapons().firePrepareOnly = false;
  Ref<EntityAI> target(new EntityAI(nullptr));
  target->SetPosition(man_->Position() + Vector3(20.0f, 0.0f, 40.0f));
  man_->SetFireTarget(target.GetRef(), rifle);
  for (int i = 0; i < 200 && gShots == 0; i++) {
    man_->SimulateAI(0.1f, 0);
    man_->Simulate(0.1f, 0);
    now += 0.1f;
  }
  ASSERT_EQ(gShots, 1);
  Vector3 to = target->Position() - man_->Transform().TransformPoint(man_->GetWeaponPoint(TurretContext(), rifle));
  to.Normalize();
  EXPECT_GT(man_->GetWeaponDirection(TurretContext(), rifle).DotProduct(to), 0.99f) << "he turned the weapon to it";
}

// Fired by hand, the rifle lets no round go while his move keeps the weapons away.
// A move that keeps the weapons away for a moment (Busy) or for long (Lowered) lets no round
// leave; the plain stand does.
TEST_F(SoldierAI, WhileHisMoveKeepsTheWeaponsAwayNoRoundLeavesHisRifle) {
  const int rifle = Arm(rifle_);
  man_->GetWeapons().SelectWeapon(man_.GetRef(), rifle, true);
  TurretContext context;
  ASSERT_TRUE(man_->GetPrimaryGunnerTurret(context));
  struct Case {
    const char* move;
    bool disabled, fires;
  };
  for (const Case& c : {Case{"Busy", true, false}, Case{"Lowered", false, false}, Case{"Stand", false, true}}) {
    SCOPED_TRACE(c.move);
    man_->SwitchMove(RStringCT(c.move));
    const int before = gShots;
    ASSERT_EQ(man_->AreWeaponsDisabled(), c.disabled);
    EXPECT_EQ(man_->FireWeapon(context, rifle, nullptr), c.fires);
    EXPECT_EQ(gShots, before + (c.fires ? 1 : 0));
  }
}

// Laid on his target, he holds the shot while his move keeps the weapons away and fires once it
// lets him; the round leaves from his weapon point along his gun line.
TEST_F(SoldierAI, TheDecidedShotWaitsForAMoveThatLetsHimFireAndLeavesFromHisWeaponPoint) {
  rifle_->muzzles[0]->modes[0]->dispersion = 0.01f;
  const int rifle = Arm(rifle_);
  man_->GetWeapons().SelectWeapon(man_.GetRef(), rifle, true);
  man_->SetPosition(Vector3(100.0f, 0.0f, 50.0f));
  Ref<EntityAI> target(new EntityAI(nullptr));
  target->SetPosition(man_->Position() + Vector3(20.0f, 0.0f, 40.0f));
  man_->SetFireTarget(target.GetRef(), rifle);
  man_->GetWeapons().firePrepareOnly = true;
  for (int i = 0; i < 100; i++) {
    man_->SimulateAI(0.1f, 0);
    man_->Simulate(0.1f, 0);
    now += 0.1f;
  }
  ASSERT_EQ(gShots, 0);
  man_->GetWeapons().firePrepareOnly = false;
  for (const char* move : {"Busy", "Stand"}) {
    SCOPED_TRACE(move);
    man_->SwitchMove(RStringCT(move));
    const bool busy = std::string(move) == "Busy";
    ASSERT_EQ(man_->AreWeaponsDisabled(), busy);
    for (int i = 0; i < 20 && gShots == 0; i++) man_->AIWeaponStep(0.1f);
    ASSERT_EQ(gShots, busy ? 0 : 1);
  }
  TurretContext context;
  ASSERT_TRUE(man_->GetPrimaryGunnerTurret(context));
  const Vector3 from = man_->Transform().TransformPoint(man_->GetWeaponPoint(context, rifle));
  const Vector3 at = gLastShot->Position();
  EXPECT_FLOAT_EQ(at.x, from.x);
  EXPECT_FLOAT_EQ(at.y, from.y);
  EXPECT_FLOAT_EQ(at.z, from.z);
  // Within the mode's dispersion of 0.01 rad.
  Vector3 velocity = gLastShot->Speed() - man_->Speed();
  velocity.Normalize();
  EXPECT_GT(velocity.DotProduct(man_->GetWeaponDirection(context, rifle)), 0.999f);
}

// The gun is pointed at the aim point the fire evaluation measures from: a slow round (100 m/s,
// so 1 s to a target 100 m off) is aimed above the target by its drop of 4.9 m, and only so does
// the aim quality pass. Aimed at the target itself, the round would fall short by the drop.
TEST_F(SoldierAI, TheWeaponStepAimsAboveADistantTargetByTheDropOfTheRound) {
  Ref<WeaponType> weapon = Weapon("Slow", Magazine("Mag_Slow", bullet_, 100.0f), kWeaponTypePrimary);
  weapon->muzzles[0]->modes[0]->dispersion = 0.01f;
  const int slow = Arm(weapon);
  man_->GetWeapons().SelectWeapon(man_.GetRef(), slow, true);
  man_->GetWeapons().firePrepareOnly = false;
  const Vector3 muzzle = man_->Transform().TransformPoint(man_->GetWeaponPoint(TurretContext(), slow));
  Ref<EntityAI> target(new EntityAI(nullptr));
  target->SetPosition(muzzle + Vector3(0.0f, 0.0f, 100.0f) - (target->AimingPosition() - target->Position()));
  man_->SetFireTarget(target.GetRef(), slow);
  man_->aimErrorX = man_->aimErrorY = 0.0f;
  man_->aimErrorTime = man_->aimOffsetTime = now;
  for (int i = 0; i < 10; i++) man_->AIWeaponStep(1.0f);
  const float drop = 4.9033f * 1.0f * 1.0f;
  // The aim error of a soldier standing still is at most half of 0.005 rad.
  EXPECT_NEAR(man_->gunXRotWanted, std::atan2(drop, 100.0f), 0.003f);
  for (int i = 0; i < 10; i++) man_->SimulateAim(0.5f, true);
  EXPECT_GE(man_->GetFireAimQuality(slow, target.GetRef(), true), 0.5f);
}

// A target of a standing man's aiming size, 0.4 m.
class ManSizedTarget : public EntityAI {
public:
  ManSizedTarget() : EntityAI(nullptr) {}
  float GetTargetSize() const override { return 0.4f; }
};

// A hand grenade (25 m/s) is aimed below the line because the throw leaves upward, along
// (0, 0.4, 1) turned by the gun; its aim quality measures the throw along that upward way, so once
// he has aimed at a man 20 m off the quality passes, and the grenade leaves that way. A rifle's
// quality and shot keep the gun line.
TEST_F(SoldierAI, AnAimedGrenadeTwentyMetresOffPassesTheAimQualityAndLeavesUpward) {
  Ref<WeaponType> throwWeapon = Weapon("Throw", Magazine("Mag_G", Ammo("G_Test", AmmoShotShell), 25.0f), 0);
  throwWeapon->muzzles[0]->modes[0]->dispersion = 0.002f;  // the shipped throw's
  rifle_->muzzles[0]->modes[0]->dispersion = 0.01f;
  const int grenade = Arm(throwWeapon);
  const int rifle = Arm(rifle_);
  man_->GetWeapons().firePrepareOnly = false;
  const Vector3 muzzle = man_->Transform().TransformPoint(man_->GetWeaponPoint(TurretContext(), rifle));
  Ref<EntityAI> target(new ManSizedTarget());
  target->SetPosition(muzzle + Vector3(0.0f, 0.0f, 20.0f) - (target->AimingPosition() - target->Position()));
  for (const int slot : {grenade, rifle}) {
    SCOPED_TRACE(slot == grenade ? "grenade" : "rifle");
    man_->GetWeapons().SelectWeapon(man_.GetRef(), slot, true);
    man_->SetFireTarget(target.GetRef(), slot);
    man_->gunXRotWanted = man_->gunYRotWanted = 0.0f;
    man_->aimErrorX = man_->aimErrorY = 0.0f;
    man_->aimErrorTime = man_->aimOffsetTime = now;
    for (int i = 0; i < 10; i++) man_->AIWeaponStep(1.0f);
    for (int i = 0; i < 10; i++) man_->SimulateAim(0.5f, true);
    const Vector3 line = man_->GetWeaponDirection(TurretContext(), slot);
    const Vector3 launch = man_->GetLaunchDirection(TurretContext(), slot);
    const float quality = man_->GetFireAimQuality(slot, target.GetRef(), true);
    EXPECT_GE(quality, 0.5f);
    const float lob = std::asin(std::clamp(launch.y, -1.0f, 1.0f)) - std::asin(std::clamp(line.y, -1.0f, 1.0f));
    // (0, 0.4, 1) rises by atan(0.4), 21.8 degrees: 1.4 more than the 20.4 the aim is lowered by.
    EXPECT_NEAR(lob / kDeg, slot == grenade ? 21.80f : 0.0f, 0.05f);
    if (slot == rifle) {
      // The rifle's quality is the gun line's: the ballistic test taken along it gives the same.
      BallisticAimInputs in;
      in.weaponPosition = muzzle;
      in.weaponDirection = line;
      in.aimPoint = target->AimingPosition();
      in.q = 1.0f;
      in.kind = AmmoShotBullet;
      in.initSpeed = 900.0f;
      in.aimOffset = man_->aimOffset;
      in.aimingAccuracy = man_->GetBrain()->GetAbility(1);
      in.dispersion = 0.01f;
      in.targetSize = 0.4f;
      in.exact = true;
      EXPECT_FLOAT_EQ(quality, BallisticAimQuality(in));
    }
    // The round leaves along the launch direction.
    TurretContext context;
    man_->GetPrimaryGunnerTurret(context);
    const int before = gShots;
    ASSERT_TRUE(man_->UseWeaponSlotAction(slot));
    ASSERT_EQ(gShots, before + 1);
    Vector3 velocity = gLastShot->Speed() - man_->Speed();
    velocity.Normalize();
    EXPECT_GT(velocity.DotProduct(launch), 0.999f);
  }
}


// What his group knows of the target decides the shot, not where the target stands: a position
// known too roughly, or last seen more than 5 s ago, gives no shot, unless he is in combat (fire
// state 2), where a rough fix is trusted at 0.6 and only a round of his still on its way holds
// the next one back (a third of its way while suppressing); the miss is measured from where the
// record puts the target. The exact quality describes the aim and weighs none of it.
TEST_F(SoldierAI, TheFireEvaluationWeighsWhatHisGroupKnowsOfTheTarget) {
  rifle_->muzzles[0]->modes[0]->dispersion = 0.01f;
  const int rifle = Arm(rifle_);
  WeaponsState& weapons = man_->GetWeapons();
  weapons.SelectWeapon(man_.GetRef(), rifle, true);
  const Vector3 muzzle = man_->Transform().TransformPoint(man_->GetWeaponPoint(TurretContext(), rifle));
  Ref<EntityAI> target(new ManSizedTarget());
  target->SetPosition(muzzle + Vector3(0.0f, 0.0f, 100.0f) - (target->AimingPosition() - target->Position()));
  Ref<AIGroup> group;
  TargetNormal* record = KnownToHisGroup(group, *target, target->AimingPosition());
  ASSERT_NE(record, nullptr);
  man_->SetFireTarget(target.GetRef(), rifle);
  man_->aimErrorX = man_->aimErrorY = 0.0f;
  man_->aimErrorTime = man_->aimOffsetTime = now;
  for (int i = 0; i < 10; i++) man_->AIWeaponStep(1.0f);
  for (int i = 0; i < 10; i++) man_->SimulateAim(0.5f, true);
  ASSERT_TRUE(weapons.firePrepareOnly) << "he aims and does not fire";
  // A round at 900 m/s takes 0.11 s to the target: one fired 0.05 s ago is still on its way.
  const struct {
    const char* what;
    int fireState;
    float error, seenAgo, aside, lastShotAgo, quality;
  } cases[] = {
      {"seen plainly", 0, 0.0f, 0.0f, 0.0f, 120.0f, 1.0f},
      {"known 1.5 m off", 0, 1.5f, 0.0f, 0.0f, 120.0f, 0.0f},
      {"known 1.5 m off, in combat: 1 / 2.5 raised to 0.6", 2, 1.5f, 0.0f, 0.0f, 120.0f, 0.8f},
      {"known 3 m off, in combat: 1 / 4 is too unsure", 2, 3.0f, 0.0f, 0.0f, 120.0f, 0.0f},
      {"last seen 6 s ago", 0, 0.0f, 6.0f, 0.0f, 120.0f, 0.0f},
      {"last seen 6 s ago, in combat", 2, 0.0f, 6.0f, 0.0f, 120.0f, 1.0f},
      {"in combat, his round still on its way", 2, 0.0f, 0.0f, 0.0f, 0.05f, 0.0f},
      {"suppressing, a third of its way counts", 3, 0.0f, 0.0f, 0.0f, 0.05f, 1.0f},
      {"believed 3 m aside of where he aims", 2, 0.0f, 0.0f, 3.0f, 120.0f, 0.0f}};
  for (const auto& c : cases) {
    record->position = target->AimingPosition() + Vector3(c.aside, 0.0f, 0.0f);
    record->posAccuracy = c.error;
    record->posAccuracyTime = now;
    record->lastSeen = now - c.seenAgo;
    brain_.fireState = c.fireState;
    weapons.lastShotTime = now - c.lastShotAgo;
    EXPECT_NEAR(man_->GetFireAimQuality(rifle, target.GetRef(), false), c.quality, 1e-4f) << c.what;
    EXPECT_GE(man_->GetFireAimQuality(rifle, target.GetRef(), true), c.fireState >= 2 ? 0.8f : 1.0f) << c.what;
  }
  man_->SetBrain(nullptr);
}

// The factor that widens a poor shot's tolerance comes from the weapons generator and holds for
// 5 s. With the aiming accuracy 0.25 a miss of 2.5 m at 100 m lies beyond even the outer
// tolerance of a factor 0 (1.275 m x 1.2), and well inside that of a factor 1 (5.5 times as wide).
TEST_F(SoldierAI, APoorShotsToleranceWidensByARandomAimFactorDrawnEveryFiveSeconds) {
  RandomGenerator drawn(77), expected(77);
  RandomGenerator* previous = SetWeaponsRandom(&drawn);
  const float first = man_->GetRandomAimFactor();
  EXPECT_FLOAT_EQ(first, expected.RandomValue());
  now += 4.9f;
  EXPECT_FLOAT_EQ(man_->GetRandomAimFactor(), first) << "held for 5 s";
  now += 0.2f;
  EXPECT_FLOAT_EQ(man_->GetRandomAimFactor(), expected.RandomValue()) << "then drawn anew";
  SetWeaponsRandom(previous);

  rifle_->muzzles[0]->modes[0]->dispersion = 0.01f;
  const int rifle = Arm(rifle_);
  man_->GetWeapons().SelectWeapon(man_.GetRef(), rifle, true);
  man_->GetBrain()->SetAbility(1, 0.25f);
  const Vector3 muzzle = man_->Transform().TransformPoint(man_->GetWeaponPoint(TurretContext(), rifle));
  Ref<EntityAI> target(new ManSizedTarget());
  target->SetPosition(muzzle + Vector3(0.0f, 0.0f, 100.0f) - (target->AimingPosition() - target->Position()));
  man_->SetFireTarget(target.GetRef(), rifle);
  man_->aimErrorX = man_->aimErrorY = 0.0f;
  man_->aimErrorTime = man_->aimOffsetTime = now;
  for (int i = 0; i < 10; i++) man_->AIWeaponStep(1.0f);
  for (int i = 0; i < 10; i++) man_->SimulateAim(0.5f, true);
  ASSERT_GE(man_->GetFireAimQuality(rifle, target.GetRef(), true), 0.5f);
  target->SetPosition(target->Position() + Vector3(2.5f, 0.0f, 0.0f));
  for (const float factor : {0.0f, 1.0f}) {
    man_->randomAimFactor = factor;
    man_->randomAimFactorTime = now + 1.0f;
    EXPECT_FLOAT_EQ(man_->GetFireAimQuality(rifle, target.GetRef(), true), factor) << factor;
  }
}

// Asked to, the evaluation holds the weapon's lock back by its "weaponLockDelay" while his move
// keeps the weapons away, and while a guided weapon cannot bear (a target within 30 m); not
// otherwise, and not unasked. The AI's weapon step asks.
TEST_F(SoldierAI, AMoveKeepingTheWeaponsAwayOrAGuidedWeaponThatCannotBearHoldsTheLockBack) {
  Ref<AmmoType> missile = Ammo("M_Test", AmmoShotMissile);
  missile->maxControlRange = 500.0f;
  Ref<WeaponType> launcher = Weapon("Launcher", Magazine("Mag_M", missile, 40.0f), kWeaponTypeSecondary);
  launcher->weaponLockDelay = 2.0f;
  const int slot = Arm(launcher);
  WeaponsState& weapons = man_->GetWeapons();
  weapons.SelectWeapon(man_.GetRef(), slot, true);
  Ref<EntityAI> target(new EntityAI(nullptr));
  const struct {
    const char* what;
    const char* move;
    float distance;
    bool lock, pushed;
  } cases[] = {{"weapons away, asked", "Busy", 100.0f, true, true},
               {"weapons away, not asked", "Busy", 100.0f, false, false},
               {"guided within 30 m, asked", "Stand", 20.0f, true, true},
               {"guided within 30 m, not asked", "Stand", 20.0f, false, false},
               {"guided bearing 100 m off", "Stand", 100.0f, true, false}};
  for (const auto& c : cases) {
    man_->SwitchMove(RStringCT(c.move));
    target->SetPosition(man_->Position() + Vector3(0.0f, 0.0f, c.distance));
    weapons.lockReadyTime = now - 10.0f;
    man_->GetFireAimQuality(slot, target.GetRef(), false, c.lock);
    EXPECT_EQ(weapons.lockReadyTime, c.pushed ? now + 2.0f : now - 10.0f) << c.what;
  }
  man_->SwitchMove(RStringCT("Busy"));
  target->SetPosition(man_->Position() + Vector3(0.0f, 0.0f, 100.0f));
  man_->SetFireTarget(target.GetRef(), slot);
  weapons.firePrepareOnly = false;
  weapons.lockReadyTime = now - 10.0f;
  man_->AIWeaponStep(0.1f);
  EXPECT_EQ(weapons.lockReadyTime, now + 2.0f) << "the weapon step asks";
  EXPECT_EQ(gShots, 0);
}

// Walking on along his path, a soldier whose target lies beyond half his gun's reach (here 60
// degrees either side) turns his body by the part beyond it, and so still fires at a target he
// walks past; one only told to aim, or with the target well within reach, keeps his path's heading.
TEST_F(SoldierAI, WalkingPastHisTargetHeTurnsByWhatHisGunCannotReachAndFires) {
  rifle_->muzzles[0]->modes[0]->dispersion = 0.01f;
  const int rifle = Arm(rifle_);
  man_->GetWeapons().SelectWeapon(man_.GetRef(), rifle, true);
  Ref<EntityAI> target(new EntityAI(nullptr));
  man_->SetFireTarget(target.GetRef(), rifle);
  brain_.steering.forward = 2.0f;
  brain_.steering.headingError = 0.0f;
  struct Case {
    Vector3 offset;
    bool prepareOnly;
    float turn;
  };
  // 135 degrees to his left: 105 beyond half the gun's reach, three times that within the
  // turning speed 2.
  const Case cases[] = {{Vector3(-30.0f, 0.0f, -30.0f), false, -2.0f},
                        {Vector3(30.0f, 0.0f, -30.0f), false, 2.0f},
                        {Vector3(10.0f, 0.0f, 40.0f), false, 0.0f},
                        {Vector3(-30.0f, 0.0f, -30.0f), true, 0.0f}};
  for (const Case& c : cases) {
    target->SetPosition(man_->Position() + c.offset);
    man_->GetWeapons().firePrepareOnly = c.prepareOnly;
    Control();
    EXPECT_FLOAT_EQ(man_->turnWanted, c.turn) << c.offset.x << " " << c.offset.z << " " << c.prepareOnly;
    EXPECT_GT(man_->walkSpeedWanted, 0.0f) << "he walks on";
  }

  man_->GetWeapons().firePrepareOnly = false;
  target->SetPosition(man_->Position() + Vector3(-30.0f, 0.0f, -30.0f));
  for (int i = 0; i < 300 && gShots == 0; i++) {
    man_->SimulateAI(0.1f, 0);
    man_->Simulate(0.1f, 0);
    now += 0.1f;
  }
  EXPECT_EQ(gShots, 1) << "the target behind him stays in reach of no gun unless he turns";
}

TEST_F(SoldierAI, ABadFireWeaponIsReportedAndDropped) {
  Arm(rifle_);
  Ref<EntityAI> target(new EntityAI(nullptr));
  man_->SetFireTarget(target.GetRef(), 7);
  man_->AIWeaponStep(0.2f);
  EXPECT_EQ(man_->GetFireTarget(), nullptr);
  EXPECT_EQ(man_->GetFireWeapon(), -1);
  bool reported = false;
  for (const std::string& line : rec_.Logs()) reported |= line.find("Bad weapon selected (7 of 1)") != std::string::npos;
  EXPECT_TRUE(reported);
}

// A fire target stays while he may still fire at it: one his group knows as destroyed or
// vanished, or that is dead, is dropped; one his group has no record of stays.
TEST_F(SoldierAI, AFireTargetHisGroupKnowsAsGoneIsDropped) {
  Arm(rifle_);
  Ref<EntityAI> known(new EntityAI(nullptr)), unknown(new EntityAI(nullptr));
  known->SetPosition(man_->Position() + Vector3(0.0f, 0.0f, 100.0f));
  unknown->SetPosition(man_->Position() + Vector3(0.0f, 0.0f, 100.0f));
  Ref<AIGroup> group;
  TargetNormal* record = KnownToHisGroup(group, *known, known->Position());
  ASSERT_NE(record, nullptr);
  const struct { const char* what; EntityAI* target; bool destroyed, vanished, kept; } cases[] = {
      {"known", known.GetRef(), false, false, true},       {"destroyed", known.GetRef(), true, false, false},
      {"vanished", known.GetRef(), false, true, false},    {"no record", unknown.GetRef(), false, false, true}};
  for (const auto& c : cases) {
    record->destroyed = c.destroyed, record->vanished = c.vanished;
    man_->SetFireTarget(c.target, 0);
    Control();
    EXPECT_EQ(man_->GetFireTarget(), c.kept ? c.target : nullptr) << c.what;
  }
  man_->SetBrain(nullptr);
}

// Off the ground for more than 0.6 s (or in the quick update) he wants no speed; on the ground,
// or only just off it, he walks.
TEST_F(SoldierAI, OffTheGroundForMoreThanSixTenthsOfASecondHeWantsNoSpeed) {
  Arm(rifle_);
  brain_.steering.forward = 2.0f;
  const struct { bool landContact, quick; float fallen, speed; } cases[] = {
      {true, false, 1.0f, 2.0f}, {false, false, 1.0f, 0.0f}, {true, true, 1.0f, 0.0f}, {false, false, 0.5f, 2.0f}};
  for (const auto& c : cases) {
    man_->SetLandContact(c.landContact ? 1 : 0);
    man_->quickUpdate = c.quick;
    man_->fallStartTime = now - c.fallen;
    Control();
    EXPECT_FLOAT_EQ(man_->walkSpeedWanted, c.speed) << c.landContact << c.quick << c.fallen;
  }
}

// An activity that holds him (as getting in does) while `holds` is set.
class HoldingActivity : public EntityActivity {
public:
  bool Simulate(Entity&, float, int) override { return true; }
  bool DisablesControl() const override { return holds; }
  const char* GetClassName() const override { return "HoldingActivity"; }
  bool holds = true;
};

// While an activity holds him his AI neither turns him nor asks for a move (the player's inputs
// are still cleared); let go, he walks and turns by his steering.
TEST_F(SoldierAI, WhileAnActivityHoldsHimHisAINeitherTurnsNorMovesHim) {
  Arm(rifle_);
  brain_.steering.forward = 2.0f;
  brain_.steering.headingError = 0.2f;
  Ref<HoldingActivity> activity(new HoldingActivity);
  man_->AddActivity(activity.GetRef());
  const std::string before = Heading();
  man_->turnWanted = 1.0f;
  man_->leanZRotWanted = 0.3f;
  for (int i = 0; i < 3; i++) Control();
  EXPECT_EQ(man_->turnWanted, 0.0f);
  EXPECT_EQ(man_->walkSpeedWanted, 0.0f);
  EXPECT_EQ(man_->leanZRotWanted, 0.0f);
  EXPECT_EQ(Heading(), before);

  activity->holds = false;
  Control();
  EXPECT_FLOAT_EQ(man_->turnWanted, 0.6f);
  EXPECT_FLOAT_EQ(man_->walkSpeedWanted, 2.0f);
  EXPECT_EQ(Heading(), "Walk");
}

// The camera on an AI soldier, in one of its views.
class CameraInput : public PlayerControlInput {
public:
  bool IsCameraOn(const Man& man) const override { return &man == on; }
  int CameraType() const override { return camera; }
  const Man* on = nullptr;
  int camera = PlayerCamInternal;
};

TEST_F(SoldierAI, WithTheCameraOnHimHisZoomLocksNoTarget) {
  Arm(rifle_);
  CameraInput input;
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  for (const bool cameraOn : {false, true}) {
    input.on = cameraOn ? man_.GetRef() : nullptr;
    man_->zoom.lockTarget = true;
    Control();
    EXPECT_EQ(man_->zoom.lockTarget, !cameraOn) << cameraOn;
  }
  SetPlayerControlInput(previous);
}

// With the camera on an AI soldier his zoom follows the view it shows: toward the first-person
// view's initial field of view by at most a factor 8 a second, into his optics' range in the
// optics view. With the camera elsewhere his zoom stays as it was.
TEST_F(SoldierAI, WithTheCameraOnHimHisZoomFollowsTheViewItShows) {
  type_->_viewPilot.initFov = 0.7f, type_->_viewPilot.minFov = 0.3f, type_->_viewPilot.maxFov = 1.2f;
  OpticsModePars optics;
  optics.opticsZoomMin = 0.05f, optics.opticsZoomMax = 0.25f, optics.opticsZoomInit = 0.25f;
  rifle_->muzzles[0]->opticsModes.Add(optics);
  man_->GetWeapons().SelectWeapon(man_.GetRef(), Arm(rifle_), true);
  ASSERT_NE(man_->SelectedOpticsMode(), nullptr);
  CameraInput input;
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  const struct { bool on; int camera; float from, want; } cases[] = {
      {false, PlayerCamInternal, 0.35f, 0.35f},
      {false, PlayerCamGunner, 0.7f, 0.7f},
      {true, PlayerCamInternal, 0.35f, 0.35f * std::pow(8.0f, 0.2f)},  // a step of 0.2 s
      {true, PlayerCamInternal, 0.65f, 0.7f},
      {true, PlayerCamGunner, 0.7f, 0.25f},
  };
  for (const auto& c : cases) {
    input.on = c.on ? man_.GetRef() : nullptr;
    input.camera = c.camera;
    man_->zoom.fov = man_->zoom.fovWanted = man_->zoom.fovTarget = c.from;
    Control();
    EXPECT_NEAR(man_->zoom.fov, c.want, 1e-5f) << c.on << " " << c.camera << " " << c.from;
  }
  SetPlayerControlInput(previous);
}

// Leaving the launcher posture a change is held by a factor of 3 s (draws beyond the plain
// 0.5 s factor's reach of (skill + 0.5) x 0.5), but not at all when the rules hold none: without
// a posture level, for a type with a separate prone posture.
TEST_F(SoldierAI, LeavingTheLauncherPostureIsHeldLongerUnlessTheRulesHoldNone) {
  Arm(rifle_);
  for (const bool level : {true, false}) {
    type_->hasProneNoWeapon = !level;
    brain_.steering.postureLevel = level ? 1 : 0;
    float longest = 0.0f;
    for (int draw = 0; draw < 10; draw++) {
      man_->SwitchMove(RStringCT("LauncherUp"));
      man_->aiPosture = ManPosWeapon;
      man_->aiPostureHoldUntil = now;
      const Time before = now;
      Control();
      ASSERT_EQ(man_->aiPosture, level ? ManPosStand : ManPosLying) << level;
      longest = std::max(longest, man_->aiPostureHoldUntil - before);
    }
    if (level) {
      EXPECT_GT(longest, 5.5f * 0.5f);
      EXPECT_LE(longest, 5.5f * 3.0f);
    } else {
      EXPECT_LE(longest, 0.0f) << "no hold";
    }
  }
}

// The player's input: what is held and triggered.
class HeldInput : public PlayerControlInput {
public:
  bool ControlsSoldier(const Man& man) const override { return &man == player; }
  float Value(PlayerControlAction action) override { return action == PCATempRaiseWeapon && tempRaise ? 1.0f : 0.0f; }
  bool Triggered(PlayerControlAction action) override {
    const bool t = action == PCAToggleRaiseWeapon && toggle;
    if (t) toggle = false;
    return t;
  }
  const Man* player = nullptr;
  bool tempRaise = false, toggle = false;
};

// Every state of the soldier is inside an object: no move is free.
class BlockedSurface : public LandscapeSurface {
public:
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                       bool ignoreStatic, bool* touchedStatic) const override {
    CollisionContact c;
    c.direction = Vector3(1.0f, 0.0f, 0.0f);
    c.under = 1.0f;
    contacts.Add(c);
  }
};

TEST_F(SoldierAI, TheHeldRaiseLiftsTheWeaponOnlyWhileHeldAndALyingSoldierCannotStandIntoAWall) {
  HeldInput input;
  input.player = man_.GetRef();
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  const auto lastQueued = [&] {
    const AutoArray<MoveRef>& q = man_->QueuedMoves();
    return q.Size() > 0 ? q[q.Size() - 1].id : -1;
  };
  man_->UpdateWeaponLowering();
  EXPECT_EQ(man_->weaponLowered, 1) << "standing: on the back";
  input.tempRaise = true;
  man_->UpdateWeaponLowering();
  EXPECT_EQ(man_->weaponLowered, 0);
  EXPECT_EQ(lastQueued(), Move("Aim"));
  man_->SwitchMove(RStringCT("Aim"));
  man_->UpdateWeaponLowering();
  EXPECT_EQ(man_->weaponLowered, 0) << "still held";
  input.tempRaise = false;
  man_->UpdateWeaponLowering();
  EXPECT_EQ(man_->weaponLowered, 1) << "released: lowered again";
  EXPECT_EQ(lastQueued(), Move("Stand"));

  BlockedSurface wall;
  const LandscapeSurface* previousSurface = SetLandscapeSurface(&wall);
  man_->SwitchMove(RStringCT("Lie"));
  man_->UpdateWeaponLowering();
  ASSERT_EQ(man_->weaponLowered, 0);
  input.toggle = true;
  man_->UpdateWeaponLowering();
  EXPECT_EQ(lastQueued(), Move("Lie")) << "CanNotMove in place of a stand into the wall";
  SetLandscapeSurface(previousSurface);
  SetPlayerControlInput(previous);
}

// Putting the weapon on the back from the player's menu: lying against a wall he cannot stand
// up and plays CanNotMove; the same action from elsewhere (a script, an AI) stands him up.
TEST_F(SoldierAI, APlayerLyingAgainstAWallCannotPutHisWeaponOnHisBackFromTheMenu) {
  HeldInput input;
  input.player = man_.GetRef();
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  BlockedSurface wall;
  const LandscapeSurface* previousSurface = SetLandscapeSurface(&wall);
  const auto lastQueued = [&] {
    const AutoArray<MoveRef>& q = man_->QueuedMoves();
    return q.Size() > 0 ? q[q.Size() - 1].id : -1;
  };
  man_->SwitchMove(RStringCT("Lie"));
  ActionBasic fromMenu(ATWeaponOnBack, man_.GetRef());
  fromMenu.fromGUI = true;
  man_->PerformAction(fromMenu, man_->GetBrain());
  EXPECT_EQ(lastQueued(), Move("Lie")) << "CanNotMove";
  man_->PerformAction(ActionBasic(ATWeaponOnBack, man_.GetRef()), man_->GetBrain());
  EXPECT_EQ(lastQueued(), Move("Stand")) << "not from the menu: no room check";
  SetLandscapeSurface(previousSurface);
  man_->SwitchMove(RStringCT("Lie"));
  man_->PerformAction(fromMenu, man_->GetBrain());
  EXPECT_EQ(lastQueued(), Move("Stand")) << "room to stand up";
  SetPlayerControlInput(previous);
}

// ---- Firing and throwing

TEST_F(SoldierAI, ThrowingBelowThirtyMetresPerSecondLaunchingFromThirty) {
  Ref<AmmoType> shell = Ammo("G_Test", AmmoShotShell);
  const int thrown = Arm(Weapon("Throw", Magazine("Mag_G29", shell, 29.0f), 0));
  const int launched = Arm(Weapon("GL", Magazine("Mag_G30", shell, 30.0f), 0));
  EXPECT_FALSE(Launch(thrown));
  EXPECT_EQ(gShots, 0) << "the round leaves at the throw's action point";
  EXPECT_EQ(man_->Moves().GetWantedMove().id, Move("Throw"));
  EXPECT_TRUE(man_->IsBusyUsingWeapon());
  EXPECT_TRUE(Launch(launched));
  EXPECT_EQ(gShots, 1);
}

TEST_F(SoldierAI, AReloadMoveCarriesTheLoadAndNoSecondLoadStartsMeanwhile) {
  struct Case {
    const char* action;
    bool autoReload, brain, throughMove;
  } cases[] = {
      {"ReloadMagazine", false, true, true},
      {"", false, true, false},
      {"ReloadMagazine", true, true, false},
      {"ReloadMagazine", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.autoReload ? " auto" : "") + (c.brain ? "" : " no brain"));
    man_ = new Soldier(type_.GetRef(), 0);
    if (c.brain) man_->SetBrain(new AIBrain(man_.GetRef()));
    Ref<MagazineType> type = Magazine("Mag_Reload", bullet_, 900.0f);
    type->reloadAction = RStringCT(c.action);
    Ref<WeaponType> rifle = Weapon("ReloadRifle", type, kWeaponTypePrimary);
    rifle->muzzles[0]->autoReload = c.autoReload;
    const int slot = Arm(rifle);
    WeaponsState& w = man_->GetWeapons();
    const ::Magazine* first = w.Slot(slot)->magazine.GetRef();
    ASSERT_NE(first, nullptr);
    Ref<::Magazine> spare(new ::Magazine(type));
    spare->SetAmmo(5);
    w.AddMagazine(man_.GetRef(), spare, false);
    int index = -1;
    for (size_t i = 0; i < w.magazines.size(); i++) {
      if (w.magazines[i] == spare) index = static_cast<int>(i);
    }
    ASSERT_GE(index, 0);

    ASSERT_TRUE(man_->StartMagazineReload(w, slot, index));
    // Magazine actions wait while the move loads one.
    EXPECT_EQ(man_->IsMagazineIdle(), !c.throughMove);
    if (!c.throughMove) {
      EXPECT_EQ(w.Slot(slot)->magazine.GetRef(), spare.GetRef());
      EXPECT_EQ(man_->QueuedMoves().Size(), 0);
    } else {
      // The move is asked for; the old magazine stays until its action point.
      EXPECT_EQ(w.Slot(slot)->magazine.GetRef(), first);
      ASSERT_EQ(man_->QueuedMoves().Size(), 1);
      EXPECT_EQ(man_->QueuedMoves()[0].id, Move("Reload"));
      EXPECT_FALSE(man_->StartMagazineReload(w, slot, index));
      EXPECT_EQ(man_->QueuedMoves().Size(), 1);
      man_->ProcessActionContext(man_->QueuedMoves()[0].context.GetRef());
      EXPECT_EQ(w.Slot(slot)->magazine.GetRef(), spare.GetRef());
    }
    man_->SetBrain(nullptr);
  }
}

TEST_F(SoldierAI, NoShotLeavesWhileTheReloadMoveRunsAndOneDoesAfterIt) {
  Ref<MagazineType> type = Magazine("Mag_Reload", bullet_, 900.0f);
  type->reloadAction = RStringCT("ReloadMagazine");
  Ref<WeaponType> rifle = Weapon("ReloadRifle", type, kWeaponTypePrimary);
  rifle->muzzles[0]->autoReload = false;
  const int slot = Arm(rifle);
  WeaponsState& w = man_->GetWeapons();
  w.SelectWeapon(man_.GetRef(), slot, true);
  w.firePrepareOnly = false;
  Ref<::Magazine> spare(new ::Magazine(type));
  spare->SetAmmo(5);
  const int index = w.AddMagazine(man_.GetRef(), spare, false);
  ASSERT_GE(index, 0);
  auto fire = [&] {
    TurretContext context;
    man_->GetPrimaryGunnerTurret(context);
    return man_->FireWeapon(context, slot, nullptr);
  };

  // The old magazine still holds rounds, but the move that changes it has begun.
  ASSERT_TRUE(man_->StartMagazineReload(w, slot, index));
  ASSERT_GT(w.Slot(slot)->magazine->GetAmmo(), 0);
  EXPECT_TRUE(man_->IsActionInProgress(ActionContextBase::kLoadMagazine));
  EXPECT_FALSE(man_->IsSlotReady(w, slot));
  EXPECT_FALSE(fire());
  EXPECT_EQ(gShots, 0);

  for (int i = 0; i < 200 && man_->IsActionInProgress(ActionContextBase::kLoadMagazine); i++) {
    man_->SimulateAI(0.1f, 0);
    man_->Simulate(0.1f, 0);
    now += 0.1f;
  }
  ASSERT_FALSE(man_->IsActionInProgress(ActionContextBase::kLoadMagazine)) << "the reload move ends";
  EXPECT_EQ(w.Slot(slot)->magazine.GetRef(), spare.GetRef());
  EXPECT_TRUE(man_->IsSlotReady(w, slot));
  EXPECT_TRUE(fire());
  EXPECT_EQ(gShots, 1);
}

TEST_F(SoldierAI, HeDoesNotFireUnderWaterLyingAboveAFifthOfAMetreOrOtherwiseAboveNineTenths) {
  const int slot = Arm(rifle_);
  WeaponsState& w = man_->GetWeapons();
  w.SelectWeapon(man_.GetRef(), slot, true);
  w.firePrepareOnly = false;
  auto fire = [&] {
    TurretContext context;
    man_->GetPrimaryGunnerTurret(context);
    return man_->FireWeapon(context, slot, nullptr);
  };
  const struct {
    const char* move;
    int contact;
    float depth;
    bool fires;
  } cases[] = {
      {"Lie", 1, 0.3f, false},   // lying in 0.3 m is refused
      {"Lie", 1, 0.15f, true},   //
      {"Stand", 1, 0.5f, true},  // standing in 0.5 m fires
      {"Stand", 1, 1.0f, false},
      {"Lie", 0, 0.3f, true},  // without water contact the depth does not count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.move << " " << c.contact << " " << c.depth);
    man_->SwitchMove(RStringCT(c.move));
    ASSERT_EQ(man_->IsLyingPosture(), std::string(c.move) == "Lie");
    man_->SetWaterContact(c.contact);
    man_->waterDepth = c.depth;
    const int before = gShots;
    EXPECT_EQ(fire(), c.fires);
    EXPECT_EQ(gShots, before + (c.fires ? 1 : 0));
    for (int i = 0; i < 100 && !man_->IsSlotReady(w, slot); i++) {
      man_->Simulate(0.1f, 0);
      now += 0.1f;
    }
  }
  man_->SetWaterContact(0);
  man_->waterDepth = 0.0f;
}

// A slot that is not ready does not fire. Unless his moves keep the weapon away, the soldier
// takes the slot into his hands and puts in a carried magazine when the loaded one is empty or
// missing; a change already under way goes on with the magazine going in.
TEST_F(SoldierAI, ASlotThatIsNotReadyIsTakenUpAndLoadedInsteadOfFired) {
  enum Loaded { kOld, kSpare, kNone };
  const struct {
    const char* what;
    const char* move;
    int ammo;        // rounds in the loaded magazine; -1: no magazine in the slot
    float changing;  // the loaded magazine's change still running (s)
    float between;   // the time between two shots still running (s)
    bool selected;   // the rifle is the slot in his hands
    Loaded loaded;   // what the rifle holds afterwards
    bool taken;      // the rifle is in his hands afterwards
  } cases[] = {
      {"empty", "Stand", 0, 0.0f, 0.0f, true, kSpare, true},
      {"empty, pistol in hand", "Stand", 0, 0.0f, 0.0f, false, kSpare, true},
      {"no magazine", "Stand", -1, 0.0f, 0.0f, true, kSpare, true},
      {"between two shots, pistol in hand", "Stand", 3, 0.0f, 0.5f, false, kOld, true},
      {"a change under way", "Stand", 3, 0.5f, 0.0f, true, kOld, true},
      {"empty, weapons kept away", "Busy", 0, 0.0f, 0.0f, false, kOld, false},
      {"no magazine, weapons kept away", "Busy", -1, 0.0f, 0.0f, true, kNone, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    man_->SetBrain(nullptr);
    man_ = new Soldier(type_.GetRef(), 0);
    man_->SetBrain(new AIBrain(man_.GetRef()));
    man_->SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
    const int pistol = Arm(Weapon("Pistol", Magazine("Mag_Pistol", bullet_, 300.0f), kWeaponTypeHandGun));
    const int rifle = Arm(rifle_);
    WeaponsState& w = man_->GetWeapons();
    Ref<::Magazine> spare(new ::Magazine(rifle_->muzzles[0]->magazines[0]));
    spare->SetAmmo(5);
    ASSERT_GE(w.AddMagazine(man_.GetRef(), spare, false), 0);
    MagazineSlot& slot = w.magazineSlots[size_t(rifle)];
    const Ref<::Magazine> old = slot.magazine;
    ASSERT_TRUE(old);
    if (c.ammo < 0) {
      old->SetAmmo(1);  // still carried, but the spare is fuller
      slot.magazine = nullptr;
    } else {
      old->SetAmmo(c.ammo);
      old->reloadMagazine = c.changing;
      old->reload = c.between;
    }
    w.SelectWeapon(man_.GetRef(), c.selected ? rifle : pistol, true);
    man_->SwitchMove(RStringCT(c.move));
    ASSERT_EQ(man_->AreWeaponsDisabled(), std::string(c.move) == "Busy");

    TurretContext context;
    ASSERT_TRUE(man_->GetPrimaryGunnerTurret(context));
    EXPECT_FALSE(man_->FireWeapon(context, rifle, nullptr));
    EXPECT_EQ(gShots, 0);
    const ::Magazine* expected = c.loaded == kSpare ? spare.GetRef() : c.loaded == kOld ? old.GetRef() : nullptr;
    EXPECT_EQ(w.magazineSlots[size_t(rifle)].magazine.GetRef(), expected);
    EXPECT_EQ(w.currentWeapon == rifle, c.taken);
  }
}

TEST_F(SoldierAI, ALauncherIsRaisedBeforeItFires) {
  Ref<AmmoType> rocket = Ammo("R_Test", AmmoShotMissile);
  const int launcher = Arm(Weapon("Launcher", Magazine("Mag_R", rocket, 100.0f), 0));
  EXPECT_FALSE(Launch(launcher));
  EXPECT_EQ(gShots, 0);
  EXPECT_EQ(man_->Moves().GetWantedMove().id, Move("Launcher"));
}

TEST_F(SoldierAI, AChargeLiesHalfAMetreInFrontOnTheSurface) {
  Ref<AmmoType> mine = Ammo("M_Test", AmmoShotMine);
  const int charge = Arm(Weapon("Put", Magazine("Mag_M", mine, 0.0f), 0));
  man_->SetPosition(Vector3(10.0f, 2.0f, 10.0f));
  ASSERT_TRUE(Launch(charge));
  ASSERT_EQ(gShots, 1);
  const Vector3 at = gLastShot->Position();
  EXPECT_NEAR(at.x, 10.0f, 1e-4f);
  EXPECT_NEAR(at.y, 0.0f, 1e-4f) << "on the surface, not at his feet";
  EXPECT_NEAR(at.z, 10.5f, 1e-4f);
  EXPECT_EQ(man_->pipeBombs.Size(), 0) << "only satchel charges wait for the touch-off";
}

TEST_F(SoldierAI, ARemoteCopyReplaysOnlyBulletsAndUnknownAmmoLaunchesNothing) {
  Ref<AmmoType> shell = Ammo("G_Test", AmmoShotShell);
  const int grenade = Arm(Weapon("Throw", Magazine("Mag_G", shell, 25.0f), 0));
  const int rifle = Arm(rifle_);
  EXPECT_FALSE(Launch(grenade, true));
  EXPECT_EQ(gShots, 0);
  EXPECT_EQ(man_->Moves().GetWantedMove().id, -1) << "no throw for a copy";
  EXPECT_TRUE(Launch(rifle, true));
  EXPECT_EQ(gShots, 1);

  Ref<AmmoType> flare = Ammo("CM_Test", AmmoShotCM);
  const int cm = Arm(Weapon("CM", Magazine("Mag_CM", flare, 50.0f), 0));
  EXPECT_FALSE(Launch(cm));
  EXPECT_EQ(gShots, 1);
  bool reported = false;
  for (const std::string& line : rec_.Logs()) reported |= line == "Unknown ammo used.";
  EXPECT_TRUE(reported);
}

// A designator is switched, not fired: a binocular one is first raised to the eyes, any other
// with the weapon posture; once there each shot toggles the laser. A copy switches nothing.
TEST_F(SoldierAI, TheDesignatorIsRaisedFirstThenEachShotTogglesItsLaser) {
  Ref<AmmoType> laser = Ammo("L_Test", AmmoLaserDesignate);
  Ref<WeaponType> binocular = Weapon("Designator", Magazine("Mag_L", laser, 0.0f), 0);
  binocular->muzzles[0]->useAsBinocular = true;
  Ref<WeaponType> gun = Weapon("LaserGun", Magazine("Mag_LG", laser, 0.0f), 0);
  const struct {
    const char* what;
    WeaponType* weapon;
    const char* in;
    const char* raised;  // the wanted move, or null for the toggle
  } cases[] = {
      {"binocular, standing", binocular.GetRef(), "Stand", "Binoc"},
      {"binocular, launcher posture", binocular.GetRef(), "LauncherUp", "Binoc"},
      {"binocular, at the eyes", binocular.GetRef(), "Binoc", nullptr},
      {"weapon, standing", gun.GetRef(), "Stand", "Launcher"},
      {"weapon, at the eyes", gun.GetRef(), "Binoc", "Launcher"},
      {"weapon, raised", gun.GetRef(), "LauncherUp", nullptr},
  };
  WeaponsState& w = man_->GetWeapons();
  for (const auto& c : cases) {
    w.RemoveAllWeapons(man_.GetRef(), true);
    w.RemoveAllMagazines();
    const int slot = Arm(c.weapon);
    man_->SwitchMove(RStringCT(c.in));
    man_->Moves().SetWantedMove(MoveRef(-1), false);
    w.laserTargetOn = false;
    EXPECT_FALSE(Launch(slot)) << c.what;
    EXPECT_EQ(man_->Moves().GetWantedMove().id, c.raised ? Move(c.raised) : -1) << c.what;
    EXPECT_EQ(w.laserTargetOn, !c.raised) << c.what;
    if (c.raised) continue;
    EXPECT_FALSE(Launch(slot)) << c.what;
    EXPECT_FALSE(w.laserTargetOn) << c.what << ": the second shot switches it off";
    EXPECT_FALSE(Launch(slot, true)) << c.what;
    EXPECT_FALSE(w.laserTargetOn) << c.what << ": a copy of a remote shot switches nothing";
  }
  EXPECT_EQ(gShots, 0);
}

// The prone recoil needs both a steady hold (aimPrecision below 0.4) and moves on the ground.
TEST_F(SoldierAI, TheProneRecoilNeedsASteadyAimAndMovesOnTheGround) {
  const struct { const char* move; bool prone; } cases[] = {
      {"ProneAim", true}, {"ProneStill", false}, {"SteadyStand", false}, {"Stand", false}};
  for (const auto& c : cases) {
    man_->SwitchMove(RStringCT(c.move));
    man_->Simulate(0.01f, 0);
    ASSERT_EQ(Heading(), c.move);
    float coef = 0.0f;
    bool prone = !c.prone;
    man_->RecoilPosture(coef, prone);
    EXPECT_EQ(coef, 1.0f) << c.move;
    EXPECT_EQ(prone, c.prone) << c.move;
  }
}

// A push along his z axis kicks his aim by its strength (at most 1) times his aimPrecision; a
// weak one, one across, or one weaker than the kick that runs does nothing.
TEST_F(SoldierAI, APushAlongZKicksHisAimByItsStrength) {
  const struct { Vector3 impulse; bool kicks; float factor; } cases[] = {
      {Vector3(0.5f, 0.0f, 0.09f), false, 0.0f},  // 0.009
      {Vector3(50.0f, 50.0f, 0.0f), false, 0.0f},
      {Vector3(0.0f, 0.5f, 0.11f), true, 0.011f},
      {Vector3(0.0f, 0.0f, 3.0f), true, 0.3f},
      {Vector3(0.0f, 0.0f, 2.0f), false, 0.3f},  // the running 0.3 stays
      {Vector3(0.0f, 0.0f, -40.0f), true, 1.0f},
  };
  ASSERT_FLOAT_EQ(man_->GetInvMass(), 1.0f);
  for (const auto& c : cases) {
    const bool before = man_->IsRecoilActive();
    man_->AddImpulse(c.impulse, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(man_->IsRecoilActive(), before || c.kicks) << c.impulse.z;
    EXPECT_FLOAT_EQ(man_->RunningRecoil() ? man_->RunningRecoilFactor() : 0.0f, c.factor) << c.impulse.z;
  }
  // A steadier hold takes less of it.
  man_->SetBrain(nullptr);
  man_.Free();
  man_ = new Soldier(type_.GetRef(), 0);
  man_->SwitchMove(RStringCT("SteadyStand"));
  man_->Simulate(0.01f, 0);
  man_->AddImpulse(Vector3(0.0f, 0.0f, 5.0f), Vector3(0.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(man_->RunningRecoilFactor(), 0.2f * 0.5f);
}

// The weapons "Throw" and "Put" come with every soldier after his type's, once each.
TEST_F(SoldierAI, EverySoldierGetsTheThrowAndPutWeaponsOnce) {
  man_->InitWeaponsFromType();
  const auto names = [&] {
    std::string all;
    for (const Ref<WeaponType>& w : man_->GetWeapons().weapons) all += std::string(w->GetName().CStr()) + " ";
    return all;
  };
  EXPECT_EQ(names(), "Throw Put ");
  man_->AddBuiltInWeapons();
  EXPECT_EQ(names(), "Throw Put ") << "none twice";
  man_->GetWeapons().RemoveWeaponByName(man_.GetRef(), "Throw", true);
  Arm(rifle_);
  man_->AddBuiltInWeapons();
  EXPECT_EQ(names(), "Put Rifle Throw ");
  for (const std::string& line : rec_.Warnings()) EXPECT_EQ(line.find("Duplicate weapon"), std::string::npos) << line;
}

// ---- Ladders

// A standing soldier takes a shot's recoil at full strength with the mode's standing curve,
// and the curve the entity takes kicks his aim.
TEST_F(SoldierAI, ARecoilTheSoldierTakesKicksHisAim) {
  ParamFile recoils;
  ASSERT_TRUE(ParseConfig(recoils, "kick[] = {0.05, 0.01, 0.02, 0.1, 0, 0}; tap[] = {0.05, 0.01, 0.02};"));
  Ref<RecoilFunction> kick(new RecoilFunction(recoils.FindEntry("kick")));
  Ref<RecoilFunction> tap(new RecoilFunction(recoils.FindEntry("tap")));
  float coef = 0.0f;
  bool prone = true;
  man_->RecoilPosture(coef, prone);
  EXPECT_EQ(coef, 1.0f);
  EXPECT_FALSE(prone);
  EXPECT_FALSE(man_->StartRecoilFunction(tap.GetRef(), 1.0f));
  EXPECT_FALSE(man_->IsRecoilActive()) << "a curve the entity refuses leaves his aim alone";
  ASSERT_TRUE(man_->StartRecoilFunction(kick.GetRef(), coef));
  EXPECT_TRUE(man_->IsRecoilActive());
  // The curves hold entries of the file: he lets go of them before it goes.
  man_->SetBrain(nullptr);
  man_.Free();
}

TEST_F(SoldierAI, AFourMetreLadderAtFullInputTakesFourSecondsAndEndsAtTheTop) {
  Ref<LadderObject> building(new LadderObject());
  man_->StartLadder(building.GetRef(), 0, false);
  ASSERT_EQ(man_->ladderIndex, 0);
  ASSERT_EQ(man_->GetCurrentMove(), Move("LadderOn"));
  for (int i = 1; i <= 16; i++) {
    man_->Simulate(0.25f, 0);
    now += 0.25f;
    EXPECT_FLOAT_EQ(man_->ladderPosition, std::min(i * 0.0625f, 1.0f)) << i;
    EXPECT_NEAR(man_->Position().y, 4.0f * man_->ladderPosition, 1e-4f);
    EXPECT_EQ(Heading() == "LadderTop", i == 16) << "step " << i;
  }
}

// Ground rising 0.3 m per metre along x and z, without roadways.
class LadderSlope : public LandscapeSurface {
public:
  float SurfaceY(float x, float z, float* dX, float* dZ) const override {
    if (dX) *dX = 0.3f;
    if (dZ) *dZ = 0.3f;
    return 0.3f * (x + z) - 10.0f;
  }
  float RoadSurfaceY(const Vector3& p, float* dX, float* dZ) const override { return SurfaceY(p.x, p.z, dX, dZ); }
};

// Each ladder step asks for the ground under him again: the slope of the terrain below, and no
// object's roadway carrying him.
TEST_F(SoldierAI, OnTheLadderTheGroundUnderHimIsAskedAgain) {
  const LadderSlope slope;
  const LandscapeSurface* previous = SetLandscapeSurface(&slope);
  Ref<LadderObject> building(new LadderObject());
  man_->StartLadder(building.GetRef(), 0, false);
  man_->onObjectSurface = true;
  man_->Simulate(0.25f, 0);
  SetLandscapeSurface(previous);
  ASSERT_EQ(man_->ladderIndex, 0);
  const Vector3 d = man_->Orientation().Direction(), a = man_->Orientation().Aside();
  EXPECT_FALSE(man_->onObjectSurface);
  EXPECT_NEAR(man_->groundSlopeX, 0.3f * (d.x + d.z), 1e-5f);
  EXPECT_NEAR(man_->groundSlopeZ, 0.3f * (a.x + a.z), 1e-5f);
  EXPECT_GT(std::fabs(man_->groundSlopeX) + std::fabs(man_->groundSlopeZ), 0.1f);
}

TEST_F(SoldierAI, InsideTheDeadBandHeHoldsOnAndAMoveOffTheLadderTakesHimOff) {
  Ref<LadderObject> building(new LadderObject());
  man_->StartLadder(building.GetRef(), 0, true);
  ASSERT_FLOAT_EQ(man_->ladderPosition, 1.0f);
  man_->ladderDirection = 0;
  man_->Simulate(0.5f, 0);
  EXPECT_FLOAT_EQ(man_->ladderPosition, 1.0f);
  EXPECT_EQ(Heading(), "LadderOn");
  man_->ladderDirection = -1;
  man_->ladderPosition = 0.0f;
  man_->Simulate(0.1f, 0);
  EXPECT_EQ(Heading(), "LadderBottom") << "climbing down at 0";

  man_->SwitchMove(RStringCT("Stand"));
  man_->Simulate(0.1f, 0);
  EXPECT_EQ(man_->ladderIndex, -1);
  EXPECT_EQ(man_->ladderBuilding.GetLink(), nullptr);
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

// A cover at the origin facing +z (away from an obstacle at +z), with room 2 m aside and 3 m
// behind.
CoverVars TestCover(int type) {
  CoverVars c;
  c.type = type;
  c.point = Vector3(0.0f, 0.0f, 0.0f);
  c.transform = Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f));
  c.freeLeft = c.freeRight = 2.0f, c.freeBack = 3.0f;
  c.entry = Vector3(0.0f, 0.0f, -10.0f);
  return c;
}

TEST_F(SoldierAI, AimingUpwardDependsOnTheRound) {
  struct Case {
    AmmoSimulation kind;
    float speed;
    bool aimed, gunMoved;
  } cases[] = {
      {AmmoShotShell, 25.0f, true, true},  {AmmoShotShell, 35.0f, true, true}, {AmmoShotBullet, 900.0f, true, true},
      {AmmoShotTimeBomb, 0.0f, true, false}, {AmmoShotPipeBomb, 0.0f, true, false}, {AmmoShotMine, 0.0f, true, false},
      {AmmoLaserDesignate, 0.0f, false, false},
  };
  std::vector<float> pitches;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string name = "Up" + std::to_string(index++);
    const int slot = Arm(Weapon(name.c_str(), Magazine(("Mag_" + name).c_str(), Ammo(("A_" + name).c_str(), c.kind), c.speed), 0));
    man_->gunXRotWanted = 0.0f;
    man_->aimErrorX = man_->aimErrorY = 0.0f;
    man_->aimErrorTime = now;
    TurretContext context;
    man_->GetPrimaryGunnerTurret(context);
    bool aimed = false;
    for (int i = 0; i < 50 && !aimed; i++) {
      aimed = man_->AimUpward(context, slot);
      if (c.gunMoved) man_->SimulateAim(0.2f, true);
    }
    EXPECT_EQ(aimed, c.aimed);
    EXPECT_EQ(man_->gunXRotWanted != 0.0f, c.gunMoved);
    if (c.kind == AmmoShotShell || c.kind == AmmoShotBullet) pitches.push_back(man_->gunXRotWanted);
  }
  // A slow grenade is lobbed lowest, a fast shell at 45 degrees, anything else steeply up.
  ASSERT_EQ(pitches.size(), 3u);
  EXPECT_LT(pitches[0], pitches[1]);
  EXPECT_LT(pitches[1], pitches[2]);
  TurretContext context;
  EXPECT_FALSE(man_->AimUpward(context, 99)) << "a slot he does not have";
}

TEST_F(SoldierAI, AimingAtATargetTellsTheBrainAndTurnsTowardIt) {
  const int rifle = Arm(rifle_);
  Ref<EntityAI> target(new EntityAI(nullptr));
  target->SetPosition(man_->Position() + Vector3(40.0f, 0.0f, 0.0f));
  TurretContext context;
  man_->GetPrimaryGunnerTurret(context);
  man_->turnWanted = 0.0f;
  man_->AimAndFireAtTarget(context, rifle, *target);
  EXPECT_EQ(brain_.plannedTarget, target.GetRef());
  EXPECT_EQ(brain_.plannedSlot, rifle);
  EXPECT_GT(man_->turnWanted, 0.0f) << "the target lies to his right";
  EXPECT_EQ(man_->GetWeapons().currentWeapon, rifle);
  target->SetPosition(man_->Position() + Vector3(-40.0f, 0.0f, 0.0f));
  man_->AimAndFireAtTarget(context, rifle, *target);
  EXPECT_LT(man_->turnWanted, 0.0f);
}

TEST_F(SoldierAI, TheCoverIsFreeUnlessHeStandsInItAndItsValueIsHisProgress) {
  struct Case {
    int type, state;
    bool free;
  } cases[] = {{CoverNone, 0, true}, {CoverNone, 2, true}, {CoverWall, 1, true}, {CoverWall, 2, false}, {CoverWall, 3, true}};
  for (const Case& c : cases) {
    man_->cover = TestCover(c.type);
    man_->coverState = c.state;
    EXPECT_EQ(man_->IsCoverFree(), c.free) << c.type << " " << c.state;
  }
  man_->cover = CoverVars();
  man_->coverState = 0;
  struct Value {
    bool cover, open, reached, costs;
    float here, end, value;
  } values[] = {
      {true, false, false, true, 3.0f, 10.0f, 1.0f},  {false, true, false, true, 3.0f, 10.0f, 1.0f},
      {false, false, true, true, 3.0f, 10.0f, 1.0f},  {false, false, false, true, 3.0f, 10.0f, 0.3f},
      {false, false, false, true, 12.0f, 10.0f, 0.99f}, {false, false, false, true, 3.0f, 0.0f, 1.0f},
      {false, false, false, false, 0.0f, 0.0f, 1.0f},
  };
  for (const Value& v : values) {
    man_->cover = v.cover ? TestCover(CoverWall) : CoverVars();
    man_->inOpenCover = v.open;
    brain_.coverReached = v.reached, brain_.hasCosts = v.costs;
    brain_.costHere = v.here, brain_.costEnd = v.end;
    EXPECT_FLOAT_EQ(man_->GetCoverValue(), v.value) << v.cover << v.open << v.reached << " " << v.here << "/" << v.end;
  }
}

// An armed entity with an aim method of its own, recording where it is asked to point.
class AimRecorder : public EntityAIFull {
public:
  AimRecorder() : EntityAIFull(nullptr) {}
  bool AimWeapon(TurretContext&, int, const Vector3& direction) override {
    aimedAt = direction;
    aims++;
    return true;
  }
  Vector3 aimedAt{0.0f, 0.0f, 0.0f};
  int aims = 0;
};

// The armed entity's own answers: it is always in its cover, throws nothing and aims at a target
// through its aim method alone; the soldier's answers replace them behind the armed entity.
TEST_F(SoldierAI, TheArmedEntityHasPlainCoverAndAimAnswersThatTheSoldierReplaces) {
  const int bomb = Arm(Weapon("UpBomb", Magazine("Mag_UpBomb", Ammo("A_UpBomb", AmmoShotPipeBomb), 0.0f), 0));
  const int rifle = Arm(rifle_);
  Ref<EntityAI> target(new EntityAI(nullptr));
  target->SetPosition(man_->Position() + Vector3(40.0f, 0.0f, 0.0f));

  Ref<AimRecorder> plain(new AimRecorder());
  plain->SetPosition(man_->Position());
  EntityAIFull& armed = *plain;
  TurretContext own;
  plain->GetPrimaryGunnerTurret(own);
  EXPECT_FLOAT_EQ(armed.GetCoverValue(), 1.0f);
  EXPECT_FALSE(armed.AimUpward(own, 0));
  EXPECT_EQ(plain->aims, 0) << "nothing to raise";
  EXPECT_TRUE(armed.AimAndFireAtTarget(own, 0, *target));
  ASSERT_EQ(plain->aims, 1);
  EXPECT_NEAR(plain->aimedAt.Size(), 1.0f, 1e-5f);
  EXPECT_GT(plain->aimedAt.x, 0.99f) << "the target lies along +x";
  EXPECT_TRUE(brain_.plannedTarget == nullptr) << "a plain entity tells no brain";
  target->SetPosition(plain->Position());
  EXPECT_FALSE(armed.AimAndFireAtTarget(own, 0, *target)) << "no direction to a target at the weapon";

  EntityAIFull& soldier = *man_;
  TurretContext context;
  man_->GetPrimaryGunnerTurret(context);
  man_->cover = CoverVars();
  man_->inOpenCover = false;
  brain_.coverReached = false, brain_.hasCosts = true, brain_.costHere = 3.0f, brain_.costEnd = 10.0f;
  EXPECT_FLOAT_EQ(soldier.GetCoverValue(), 0.3f);
  EXPECT_TRUE(soldier.AimUpward(context, bomb)) << "a charge needs no aim";
  target->SetPosition(man_->Position() + Vector3(40.0f, 0.0f, 0.0f));
  man_->turnWanted = 0.0f;
  soldier.AimAndFireAtTarget(context, rifle, *target);
  EXPECT_EQ(brain_.plannedTarget, target.GetRef());
  EXPECT_GT(man_->turnWanted, 0.0f);
}

TEST_F(SoldierAI, HeTakesACoverHeStandsInAtOnceAndWalksStraightIntoOneHisPathEndsAt) {
  // Inside the free box: in the cover at once.
  man_->SetPosition(Vector3(0.5f, 0.0f, -1.0f));
  man_->MoveIntoCover(TestCover(CoverWall));
  EXPECT_EQ(man_->coverState, CoverStateInCover);
  EXPECT_EQ(man_->cover.type, CoverWall);
  // In it, nothing changes.
  man_->MoveIntoCover(TestCover(CoverEdgeLow));
  EXPECT_EQ(man_->cover.type, CoverWall);

  man_->cover = CoverVars();
  man_->coverState = 0;
  man_->SetPosition(Vector3(0.0f, 0.0f, -20.0f));
  // A path ending elsewhere: nothing, and the far entry is reported.
  brain_.path.points = 2, brain_.path.end = Vector3(0.0f, 0.0f, -5.0f);
  man_->MoveIntoCover(TestCover(CoverWall));
  EXPECT_EQ(man_->coverState, CoverStateNo);
  EXPECT_EQ(man_->cover.type, CoverNone);
  EXPECT_TRUE(rec_.AnyContains("moving in direct condition failed"));
  // His path ends where he is: he walks straight in.
  brain_.path.end = man_->Position();
  man_->MoveIntoCover(TestCover(CoverWall));
  EXPECT_EQ(man_->coverState, CoverStateMovingInDirect);
  EXPECT_EQ(man_->cover.type, CoverWall);
  // The same cover again: his brain is marked in cover once, and he has entered it.
  man_->MoveIntoCover(TestCover(CoverWall));
  man_->MoveIntoCover(TestCover(CoverWall));
  EXPECT_EQ(brain_.marks, 1);
  EXPECT_TRUE(man_->ConsumeCoverEntered());
}

TEST_F(SoldierAI, TheFormationStepEntersTheBrainsCoverOrItsOpenCover) {
  man_->SetPosition(Vector3(0.5f, 0.0f, -1.0f));
  brain_.wantedCover = TestCover(CoverEdgeLow);
  man_->GetFormationMove(*man_->GetBrain());
  EXPECT_EQ(man_->cover.type, CoverEdgeLow);
  EXPECT_EQ(man_->coverState, CoverStateInCover);

  man_->cover = CoverVars();
  man_->coverState = 0;
  brain_.wantedCover = CoverVars();
  brain_.openCover = true;
  const CoverMovement move = man_->GetFormationMove(*man_->GetBrain());
  EXPECT_TRUE(man_->inOpenCover);
  EXPECT_TRUE(brain_.coverReached);
  EXPECT_TRUE(man_->ConsumeCoverEntered());
  EXPECT_EQ(move.forward, 0.0f);
  // Once in cover the brain's cover is not taken again.
  brain_.wantedCover = TestCover(CoverWall);
  man_->GetFormationMove(*man_->GetBrain());
  EXPECT_EQ(man_->cover.type, CoverNone);
}

TEST_F(SoldierAI, TheAIControlTakesTheBrainsCoverAndStepsToHisPlaceInIt) {
  man_->SetPosition(Vector3(0.5f, 0.0f, -1.0f));
  brain_.wantedCover = TestCover(CoverWall);
  Control();
  EXPECT_EQ(man_->coverState, CoverStateInCover);
  EXPECT_EQ(man_->cover.type, CoverWall);
  // His place: 1.3 m behind the wall's point, in its middle; he is 0.3 m ahead and 0.5 m right.
  Control();
  EXPECT_LT(man_->walkSpeedWanted, 0.0f);
  EXPECT_LT(man_->sideSpeedWanted, 0.0f);
}

// A ladder leaning over toward +x as it rises.
class LeaningLadderObject : public Entity {
public:
  LeaningLadderObject() : Entity(nullptr) {}
  bool GetLadderEnds(int ladder, Vector3& top, Vector3& bottom) const override {
    top = Vector3(6.0f, 4.0f, 5.0f), bottom = Vector3(5.0f, 0.0f, 5.0f);
    return ladder == 0;
  }
};

TEST_F(SoldierAI, TakingALadderTurnsHimToItAndRecordsWhichEndHeTookItFrom) {
  Ref<LadderObject> vertical(new LadderObject());
  vertical->SetDirectionAndUp(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
  man_->CatchLadder(vertical.GetRef(), 0, true);
  EXPECT_TRUE(rec_.AnyContains("is vertical"));
  // Along the building's own direction axis.
  EXPECT_NEAR(std::fabs(man_->Orientation().Direction().x), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(man_->ladderPosition, 1.0f);
  EXPECT_EQ(man_->ladderDirection, -1);
  EXPECT_EQ(man_->ladderBuilding.GetLink(), vertical.GetRef());

  Ref<LeaningLadderObject> leaning(new LeaningLadderObject());
  const size_t logged = rec_.Logs().size();
  man_->CatchLadder(leaning.GetRef(), 0, false);
  EXPECT_EQ(rec_.Logs().size(), logged) << "a leaning ladder is not vertical";
  // The side is (top - bottom) x up, along z; he faces across it, along the lean's x.
  EXPECT_NEAR(std::fabs(man_->Orientation().Direction().x), 1.0f, 1e-5f);
  EXPECT_NEAR(man_->Orientation().Up().y, 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(man_->ladderPosition, 0.0f);
  EXPECT_EQ(man_->ladderDirection, 1);

  // Without a building: only the record.
  const Vector3 facing = man_->Orientation().Direction();
  man_->CatchLadder(nullptr, 2, true);
  EXPECT_EQ(man_->ladderBuilding.GetLink(), nullptr);
  EXPECT_EQ(man_->ladderIndex, 2);
  EXPECT_FLOAT_EQ(man_->ladderPosition, 1.0f);
  EXPECT_NEAR(man_->Orientation().Direction().DotProduct(facing), 1.0f, 1e-5f);
}

TEST_F(SoldierAI, InCoverHeStepsTowardThePointOnlyWhileFacingTheWayHeMustTurn) {
  man_->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
  const CoverVars edge = TestCover(CoverEdgeLow);
  struct Case {
    Vector3 point, aim;
    float forward, side;
  } cases[] = {
      {Vector3(0.5f, 0.0f, 2.0f), Vector3(0.0f, 0.0f, 1.0f), 3.0f, 0.5f},
      {Vector3(-3.0f, 0.0f, 10.0f), Vector3(0.0f, 0.0f, 1.0f), 3.5f, -1.2f},
      {Vector3(0.04f, 0.0f, -0.02f), Vector3(0.0f, 0.0f, 1.0f), 0.0f, 0.0f},
      {Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 0.0f, 1.0f), -1.2f, 0.0f},
      // An aim behind him: he turns first.
      {Vector3(0.5f, 0.0f, 2.0f), Vector3(0.0f, 0.0f, -1.0f), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const CoverMovement move = man_->MoveInCover(edge, c.point, c.aim);
    EXPECT_NEAR(move.forward, c.forward, 1e-5f) << c.point.x << " " << c.point.z << " aim " << c.aim.z;
    EXPECT_NEAR(move.side, c.side, 1e-5f) << c.point.x << " " << c.point.z << " aim " << c.aim.z;
  }
  EXPECT_NEAR(std::fabs(man_->MoveInCover(edge, Vector3(0, 0, 1), Vector3(0, 0, -1)).turn), 3.14159265f, 1e-4f);
}

TEST_F(SoldierAI, HePeeksOutOfACornerByHisFireStateAndLeansAroundIt) {
  man_->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
  const CoverVars corner = TestCover(CoverRightCornerHigh);
  struct Case {
    int fireState;
    float side, lean;
  } cases[] = {
      // Hidden 0.25 m aside; peeking 0.2 m, leaning by 1 - (0.2^2 + 1 - 0.49) / 2.
      {0, 0.25f, 0.0f}, {2, 0.2f, 0.725f}, {3, 0.2f, 0.725f},
  };
  for (const Case& c : cases) {
    brain_.fireState = c.fireState;
    man_->leanZRotWanted = 0.0f;
    const CoverMovement move = man_->PeekFromCover(corner, Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(move.side, c.side, 1e-5f) << c.fireState;
    EXPECT_NEAR(move.forward, -1.2f, 1e-5f) << "a metre back, walked at most 1.2";
    EXPECT_NEAR(man_->leanZRotWanted, c.lean, 1e-4f) << c.fireState;
  }
  // A left corner leans the other way.
  brain_.fireState = 2;
  man_->PeekFromCover(TestCover(CoverLeftCornerHigh), Vector3(0.0f, 0.0f, 1.0f));
  EXPECT_LT(man_->leanZRotWanted, 0.0f);
}


// ---- Aiming in cover, zeroing, strokes and the AI's fire branches

// The gun's yaw and pitch toward a world point from his weapon point.
struct GunAngles {
  float yaw, pitch;
};
GunAngles AnglesToward(const Man& man, const Vector3& from, const Vector3& at) {
  Vector3 d = at - from;
  const Matrix3& o = man.Orientation();
  const Vector3 m(o.Aside().DotProduct(d), o.Up().DotProduct(d), o.Direction().DotProduct(d));
  return {-std::atan2(m.x, m.z), std::atan2(m.y, std::sqrt(m.x * m.x + m.z * m.z))};
}

// In a corner he only prepares to fire from, his aim keeps to his side of the corner: a target
// beyond the corner's line is covered along that line, one on his side is aimed at. At a wall
// the aim never rises over it. Told to fire, or in an edge cover, he aims straight at the target.
TEST_F(SoldierAI, InACornerOrAtAWallTheAimKeepsToHisSideOfTheCoverWhilePreparing) {
  const int rifle = Arm(rifle_);
  man_->GetWeapons().SelectWeapon(man_.GetRef(), rifle, true);
  TurretContext context;
  ASSERT_TRUE(man_->GetPrimaryGunnerTurret(context));
  const Vector3 from = man_->GetWeaponWorldPoint(context, rifle);
  Ref<EntityAI> target(new EntityAI(nullptr));
  const Vector3 aimOffset = target->AimingPosition() - target->Position();
  const Vector3 corner = from + Vector3(2.0f, 0.0f, 10.0f);
  struct Case {
    const char* what;
    int type;
    bool prepareOnly;
    Vector3 target;  // from the weapon point
    Vector3 aimedAt;  // the point the gun must point at, from the weapon point
  };
  const Case cases[] = {
      {"right corner, target beyond it", CoverRightCornerHigh, true, {10, 0, 10}, {2, 0, 10}},
      {"right corner, target on his side", CoverRightCornerLow, true, {-10, 0, 10}, {-10, 0, 10}},
      {"left corner, target beyond it", CoverLeftCornerMiddle, true, {-10, 0, 10}, {2, 0, 10}},
      {"left corner, target on the open side", CoverLeftCornerHigh, true, {10, 0, 10}, {10, 0, 10}},
      {"right corner, firing", CoverRightCornerHigh, false, {10, 0, 10}, {10, 0, 10}},
      {"edge", CoverEdgeMiddle, true, {10, 0, 10}, {10, 0, 10}},
      {"wall, target above", CoverWall, true, {0, 5, 10}, {0, -5, 10}},
      {"wall, target below", CoverWall, true, {0, -5, 10}, {0, -5, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    man_->cover.type = c.type;
    man_->cover.point = corner;
    // A wall's cover faces away from the wall in front of him.
    man_->cover.directionPoint = corner + Vector3(0.0f, 0.0f, -1.0f);
    man_->coverState = CoverStateInCover;
    man_->GetWeapons().firePrepareOnly = c.prepareOnly;
    target->SetPosition(from + c.target - aimOffset);
    man_->SetFireTarget(target.GetRef(), rifle);
    man_->gunXRotWanted = man_->gunYRotWanted = 0.0f;
    for (int i = 0; i < 60; i++) {
      man_->aimErrorX = man_->aimErrorY = 0.0f;
      man_->aimErrorTime = man_->aimOffsetTime = now;
      man_->AimInCover(context, rifle, *target, 1.0f);
    }
    const GunAngles want = AnglesToward(*man_, from, from + c.aimedAt);
    EXPECT_NEAR(man_->gunYRotWanted, want.yaw, 0.02f);
    EXPECT_NEAR(man_->gunXRotWanted, want.pitch, 0.02f);
  }
  // Out of the cover's inside (moving in) nothing is kept back.
  man_->cover.type = CoverRightCornerHigh;
  man_->coverState = CoverStateMovingInDirect;
  man_->GetWeapons().firePrepareOnly = true;
  target->SetPosition(from + Vector3(10.0f, 0.0f, 10.0f) - aimOffset);
  for (int i = 0; i < 60; i++) man_->AIWeaponStep(1.0f);
  EXPECT_NEAR(man_->gunYRotWanted, -45.0f * kDeg, 0.02f) << "the weapon step aims through the cover correction";
  man_->coverState = CoverStateInCover;
  for (int i = 0; i < 60; i++) man_->AIWeaponStep(1.0f);
  EXPECT_NEAR(man_->gunYRotWanted, AnglesToward(*man_, from, corner).yaw, 0.02f);
}

// A target aimed at 1.2 m above its origin; a round goes for a point 0.5 m below that (as a weak
// round aimed at a crew).
class RaisedAimTarget : public ManSizedTarget {
public:
  Vector3 AimingPosition() const override { return Position() + Vector3(0.0f, 1.2f, 0.0f); }
  Vector3 AimingPositionFor(const AmmoType* ammo) const override {
    return AimingPosition() + (ammo ? Vector3(0.0f, -0.5f, 0.0f) : Vector3(0.0f, 0.0f, 0.0f));
  }
};

// The group's record keeps where the target was aimed at: the aim point by that record is the
// record's position, moved only by the round's own shift of the aiming point.
TEST_F(SoldierAI, TheAimPointByTheRecordIsItsPositionShiftedOnlyByTheRound) {
  const int rifle = Arm(rifle_);
  man_->GetWeapons().SelectWeapon(man_.GetRef(), rifle, true);
  TurretContext context;
  ASSERT_TRUE(man_->GetPrimaryGunnerTurret(context));
  Ref<EntityAI> target(new RaisedAimTarget());
  target->SetPosition(man_->Position() + Vector3(0.0f, 0.0f, 100.0f));
  Ref<AIGroup> group;
  TargetNormal* record = KnownToHisGroup(group, *target, target->AimingPosition());
  ASSERT_NE(record, nullptr);
  record->position = target->AimingPosition() + Vector3(3.0f, 0.0f, 0.0f);
  EntityAIFull::AimSolution aim;
  ASSERT_TRUE(man_->EntityAIFull::GetAimPoint(context, rifle, *target, false, aim));
  EXPECT_NEAR((aim.point - (record->position + Vector3(0.0f, -0.5f, 0.0f))).Size(), 0.0f, 1e-4f);
  ASSERT_TRUE(man_->EntityAIFull::GetAimPoint(context, rifle, *target, true, aim));
  EXPECT_NEAR((aim.point - target->AimingPositionFor(bullet_.GetRef())).Size(), 0.0f, 1e-4f);
  man_->SetBrain(nullptr);
}

// He aims where his group believes the target, the point his shot is then judged from: with the
// record 3 m aside of the target (unseen for 6 s, in combat) the gun turns to the record and the
// evaluation passes; measured against the target itself the same aim misses.
TEST_F(SoldierAI, TheAIAimsWhereHisGroupBelievesTheTarget) {
  rifle_->muzzles[0]->modes[0]->dispersion = 0.01f;
  const int rifle = Arm(rifle_);
  WeaponsState& weapons = man_->GetWeapons();
  weapons.SelectWeapon(man_.GetRef(), rifle, true);
  TurretContext context;
  ASSERT_TRUE(man_->GetPrimaryGunnerTurret(context));
  const Vector3 muzzle = man_->GetWeaponWorldPoint(context, rifle);
  Ref<EntityAI> target(new RaisedAimTarget());
  target->SetPosition(muzzle + Vector3(0.0f, 0.0f, 100.0f) - (target->AimingPosition() - target->Position()));
  Ref<AIGroup> group;
  TargetNormal* record = KnownToHisGroup(group, *target, target->AimingPosition());
  ASSERT_NE(record, nullptr);
  const Vector3 believed = target->AimingPosition() + Vector3(3.0f, 0.0f, 0.0f);
  record->position = believed;
  record->posAccuracy = 0.0f;
  record->posAccuracyTime = now;
  record->lastSeen = now - 6.0f;
  brain_.fireState = 2;
  weapons.lastShotTime = now - 120.0f;
  man_->SetFireTarget(target.GetRef(), rifle);
  for (int i = 0; i < 10; i++) {
    man_->aimErrorX = man_->aimErrorY = 0.0f;
    man_->aimErrorTime = man_->aimOffsetTime = now;
    man_->AIWeaponStep(1.0f);
  }
  for (int i = 0; i < 10; i++) man_->SimulateAim(0.5f, true);
  ASSERT_TRUE(weapons.firePrepareOnly) << "he aims and does not fire";
  // The record's point, lowered by the round's shift (0.5 m) and raised by its drop over 100 m.
  const float drop = 4.9033f * (100.0f / 900.0f) * (100.0f / 900.0f);
  const GunAngles want = AnglesToward(*man_, muzzle, believed + Vector3(0.0f, drop - 0.5f, 0.0f));
  EXPECT_NEAR(man_->gunYRotWanted, want.yaw, 0.003f);
  EXPECT_NEAR(man_->gunXRotWanted, want.pitch, 0.003f);
  EXPECT_GE(man_->GetFireAimQuality(rifle, target.GetRef(), false), 0.75f);
  EXPECT_EQ(man_->GetFireAimQuality(rifle, target.GetRef(), true), 0.0f);
  man_->SetBrain(nullptr);
}

// The player's bullet leaves raised off his weapon's line by the drop over the zeroing distance:
// the optics mode's step (the last one for an index past the list), else the distance of his
// field of view between the mode's zoom ends. An AI soldier's bullet keeps the line.
TEST_F(SoldierAI, ThePlayersBulletRisesByItsDropOverTheZeroingDistance) {
  OpticsModePars stepped;
  stepped.discreteDistance.Add(100.0f);
  stepped.discreteDistance.Add(300.0f);
  OpticsModePars zoomed;
  zoomed.opticsZoomMin = 0.25f, zoomed.opticsZoomMax = 0.75f;
  zoomed.distanceZoomMin = 100.0f, zoomed.distanceZoomMax = 500.0f;
  const int rifle = Arm(rifle_);
  WeaponsState& w = man_->GetWeapons();
  w.SelectWeapon(man_.GetRef(), rifle, true);
  MuzzleType& muzzle = *rifle_->muzzles[0];
  bullet_->airFriction = 0.0f;
  // At 900 m/s without drag the round takes Z / 900 s and falls 4.9033 t^2 by then.
  const auto rise = [](float z) { return 4.9033f * (z / 900.0f) * (z / 900.0f) / z; };
  const struct {
    const char* what;
    OpticsModePars* mode;
    int index;
    float fov, zeroing;
  } cases[] = {
      {"first step", &stepped, 0, 0.5f, 100.0f},
      {"second step", &stepped, 1, 0.5f, 300.0f},
      {"past the list", &stepped, 5, 0.5f, 300.0f},
      {"field of view midway", &zoomed, 0, 0.5f, 300.0f},
      {"field of view beyond its end", &zoomed, 0, 1.0f, 500.0f},
  };
  const Vector3 line = man_->GetWeaponDirection(TurretContext(), rifle);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    muzzle.opticsModes.Clear();
    muzzle.opticsModes.Add(*c.mode);
    w.magazineSlots[rifle].opticsMode = 0;
    w.magazineSlots[rifle].discreteDistanceIndex = c.index;
    Vector3 zeroed;
    ASSERT_TRUE(man_->GetZeroedDirection(rifle, c.fov, zeroed));
    EXPECT_NEAR(std::asin(zeroed.y) - std::asin(line.y), std::atan(rise(c.zeroing)), 2e-5f);
  }
  muzzle.opticsModes.Clear();
  Vector3 untouched(1.0f, 2.0f, 3.0f);
  EXPECT_FALSE(man_->GetZeroedDirection(rifle, 0.5f, untouched)) << "no optics: nothing to zero at";
  EXPECT_FALSE(man_->GetZeroedDirection(7, 0.5f, untouched));
  EXPECT_EQ(untouched.x, 1.0f);

  // Through the shipped launch: the player's shot is zeroed, the AI's is not.
  muzzle.opticsModes.Add(stepped);
  w.magazineSlots[rifle].opticsMode = 0;
  w.magazineSlots[rifle].discreteDistanceIndex = 1;
  HeldInput input;
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  for (const bool player : {true, false}) {
    SCOPED_TRACE(player ? "player" : "AI");
    input.player = player ? man_.GetRef() : nullptr;
    ASSERT_TRUE(Launch(rifle));
    Vector3 v = gLastShot->Speed() - man_->Speed();
    v.Normalize();
    EXPECT_NEAR(std::asin(v.y) - std::asin(line.y), player ? std::atan(rise(300.0f)) : 0.0f, 2e-5f);
  }
  SetPlayerControlInput(previous);
}

// The shot world records the hits handed to it.
class StrikeWorld : public ShotWorld {
public:
  void ExplosionDamage(Object* owner, Entity* shot, Object* hitEntity, const HitInfo& info, Object* hitObject,
                       int component, float energy, float explosionFactor) const override {
    strikes++;
    this->owner = owner, this->hitObject = hitObject, this->shot = shot;
    point = info.position, direction = info.first;
    hit = info.hit;
    this->energy = energy, factor = explosionFactor;
  }
  mutable int strikes = 0;
  mutable Object *owner = nullptr, *hitObject = nullptr;
  mutable Entity* shot = nullptr;
  mutable Vector3 point, direction;
  mutable float hit = 0.0f, energy = 0.0f, factor = 0.0f;
};

// The landscape files one object along every segment.
class OneObjectSurface : public LandscapeSurface {
public:
  void ObjectsAlongSegment(AutoArray<Object*>& out, const Vector3& from, const Vector3& to, float radius,
                           const Object* ignore) const override {
    for (Object* o : objects) {
      if (o != ignore) out.Add(o);
    }
  }
  AutoArray<Object*> objects;
};

class ClientNetwork : public INetworkManager {
public:
  bool ClientFlag() const override { return flag; }
  bool flag = true;
};

// A stroke strikes the nearest thing within 5 x indirectHitRange + 0.1 m of his aiming
// position along his facing, at its entry point, with the factors 1 and 0.3; with nothing there
// the blow lands at the stroke's end. While the session's client flag is set no weapon use
// happens, and the move's deed still counts as done.
TEST_F(SoldierAI, AStrokeStrikesTheNearestThingWithinItsReachAtItsEntryPoint) {
  Ref<AmmoType> butt = Ammo("S_Test", AmmoShotStroke);
  butt->indirectHitRange = 0.3f, butt->hit = 7.0f;
  const int stroke = Arm(Weapon("StrokeGun", Magazine("Mag_S", butt, 0.0f), 0));
  const int rifle = Arm(rifle_);
  StrikeWorld world;
  ShotWorld* previousWorld = SetShotWorld(&world);
  OneObjectSurface surface;
  const LandscapeSurface* previousSurface = SetLandscapeSurface(&surface);
  const Vector3 from = man_->AimingPosition();

  ASSERT_TRUE(man_->UseWeaponSlotAction(stroke));
  ASSERT_EQ(world.strikes, 1);
  EXPECT_EQ(world.hitObject, nullptr);
  EXPECT_EQ(world.owner, man_.GetRef());
  EXPECT_EQ(world.shot, nullptr);
  EXPECT_NEAR(world.point.z - from.z, 1.6f, 1e-4f) << "5 x 0.3 + 0.1";
  EXPECT_NEAR(world.point.x - from.x, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(world.hit, 7.0f);
  EXPECT_FLOAT_EQ(world.energy, 1.0f);
  EXPECT_FLOAT_EQ(world.factor, 0.3f);

  // Two boxes ahead, the near one's face 1 m ahead; one beyond the reach is not struck.
  using geometry_test::Box;
  Ref<LODShape> box = geometry_test::BoxModel("stroke_box.t3d", {Box{Vector3(-0.5f, -1, 0), Vector3(0.5f, 1, 1)}});
  Ref<Entity> nearBox = new Entity(nullptr, box.GetRef()), farBox = new Entity(nullptr, box.GetRef());
  nearBox->SetPosition(from + Vector3(0.0f, 0.0f, 1.0f));
  farBox->SetPosition(from + Vector3(0.0f, 0.0f, 3.0f));
  surface.objects.Add(farBox.GetRef());
  surface.objects.Add(man_.GetRef());
  surface.objects.Add(nearBox.GetRef());
  ASSERT_TRUE(man_->UseWeaponSlotAction(stroke));
  ASSERT_EQ(world.strikes, 2);
  EXPECT_EQ(world.hitObject, nearBox.GetRef());
  EXPECT_NEAR(world.point.z - from.z, 1.0f, 1e-3f) << "its entry point";
  EXPECT_EQ(gShots, 0);

  ClientNetwork network;
  INetworkManager* previousNetwork = SetNetworkManager(&network);
  EXPECT_TRUE(man_->UseWeaponSlotAction(stroke));
  EXPECT_TRUE(man_->UseWeaponSlotAction(rifle));
  EXPECT_EQ(world.strikes, 2);
  EXPECT_EQ(gShots, 0) << "nothing while the client flag is set";
  network.flag = false;
  EXPECT_TRUE(man_->UseWeaponSlotAction(rifle));
  EXPECT_EQ(gShots, 1);
  SetNetworkManager(previousNetwork);
  SetLandscapeSurface(previousSurface);
  SetShotWorld(previousWorld);
}

// A brain that may not engage.
class RestrainedBrain : public ScriptedBrain {
public:
  bool CanEngage(const AIBrain&, const Entity*) const override { return mayEngage; }
  bool mayEngage = false;
};

// Aimed and ready, a soldier whose brain may not engage his target does not fire: he asks his
// group for leave, then not again within 30 s, nor within 5 s of his last shot.
TEST_F(SoldierAI, ASoldierWhoMayNotEngageAsksHisGroupAtMostEveryThirtySeconds) {
  RestrainedBrain restrained;
  SetSoldierAIServices(&restrained);
  rifle_->muzzles[0]->modes[0]->dispersion = 0.01f;
  const int rifle = Arm(rifle_);
  man_->GetWeapons().SelectWeapon(man_.GetRef(), rifle, true);
  man_->GetWeapons().firePrepareOnly = false;
  Ref<AIGroup> group(new AIGroup());
  group->AddUnit(man_->GetBrain());
  Ref<EntityAI> target(new EntityAI(nullptr));
  target->SetPosition(man_->Position() + Vector3(0.0f, 0.0f, 40.0f));
  man_->SetFireTarget(target.GetRef(), rifle);
  // The asks heard so far: each one queued is taken off the radio and counted.
  int asks = 0;
  const auto asked = [&] {
    RadioChannel& radio = group->GetRadio();
    while (RadioMessage* m = radio.GetQueuedMessage(0)) {
      asks += m->GetRadioMessageType() == RMTFireStatus ? 1 : 0;
      radio.CancelMessage(m);
    }
    return asks;
  };
  int steps = 0;
  for (; steps < 200 && asked() == 0; steps++) {
    man_->AIWeaponStep(0.1f);
    now += 0.1f;
  }
  ASSERT_EQ(asked(), 1);
  EXPECT_EQ(gShots, 0);
  for (int i = 0; i < 280; i++) {
    man_->AIWeaponStep(0.1f);
    now += 0.1f;
  }
  EXPECT_EQ(asked(), 1) << "28 s later";
  for (int i = 0; i < 30; i++) {
    man_->AIWeaponStep(0.1f);
    now += 0.1f;
  }
  EXPECT_EQ(asked(), 2) << "past 30 s";
  EXPECT_EQ(gShots, 0);

  // Not within 5 s of his last shot, though the last asking is 31 s ago.
  man_->lastEngageAskTime = now - 31.0f;
  man_->GetWeapons().lastShotTime = now - 1.0f;
  for (int i = 0; i < 35; i++) {
    man_->AIWeaponStep(0.1f);
    now += 0.1f;
  }
  EXPECT_EQ(asked(), 2) << "4.5 s after his shot";
  for (int i = 0; i < 10; i++) {
    man_->AIWeaponStep(0.1f);
    now += 0.1f;
  }
  EXPECT_EQ(asked(), 3);

  // Allowed, he fires.
  restrained.mayEngage = true;
  for (int i = 0; i < 200 && gShots == 0; i++) {
    man_->AIWeaponStep(0.1f);
    now += 0.1f;
  }
  EXPECT_EQ(gShots, 1);
  SetSoldierAIServices(&brain_);
  man_->SetBrain(nullptr);
}


// Aimed and allowed, the soldier fires by his weapon's kind: a mode used as an action puts the
// weapon down through the UseWeapon action (its move carries the shot); a designator is
// switched on once and left on, and not in a step that already switched it.
TEST_F(SoldierAI, AnActionWeaponIsPutDownAndADesignatorIsSwitchedOnOnceAndLeftOn) {
  Ref<EntityAI> target(new EntityAI(nullptr));
  target->SetPosition(man_->Position() + Vector3(0.0f, 0.0f, 40.0f));
  WeaponsState& w = man_->GetWeapons();
  w.firePrepareOnly = false;
  const auto aimAndStep = [&](int steps) {
    for (int i = 0; i < steps; i++) {
      man_->AIWeaponStep(0.1f);
      now += 0.1f;
    }
  };

  rifle_->muzzles[0]->modes[0]->dispersion = 0.01f;
  rifle_->muzzles[0]->modes[0]->useAction = true;
  const int used = Arm(rifle_);
  w.SelectWeapon(man_.GetRef(), used, true);
  man_->SetFireTarget(target.GetRef(), used);
  const AutoArray<MoveRef>& queued = man_->QueuedMoves();
  for (int i = 0; i < 100 && queued.Size() == 0; i++) aimAndStep(1);
  ASSERT_GT(queued.Size(), 0);
  const MoveRef& put = queued[queued.Size() - 1];
  EXPECT_EQ(put.id, Move("PutDown"));
  const auto* context = dynamic_cast<const ActionContextUIAction*>(put.context.GetRef());
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->actionType, ATUseWeapon);
  EXPECT_EQ(gShots, 0) << "the shot waits for the move";
  // The action's activity names him: let it and its move go.
  man_->ClearActivities();
  man_->SwitchMove(RStringCT("Stand"));

  Ref<AmmoType> laser = Ammo("L_Test", AmmoLaserDesignate);
  Ref<WeaponType> designator = Weapon("Designator", Magazine("Mag_L", laser, 0.0f), 0);
  designator->muzzles[0]->useAsBinocular = true;
  designator->muzzles[0]->modes[0]->dispersion = 0.01f;
  w.RemoveAllWeapons(man_.GetRef(), true);
  w.RemoveAllMagazines();
  const int slot = Arm(designator);
  w.SelectWeapon(man_.GetRef(), slot, true);
  man_->SwitchMove(RStringCT("Binoc"));
  man_->SetFireTarget(target.GetRef(), slot);
  w.laserTargetOn = false;
  man_->fireThisStep = true;
  aimAndStep(1);
  EXPECT_FALSE(w.laserTargetOn) << "already switched in this step";
  EXPECT_FALSE(man_->fireThisStep) << "cleared at the step's end";
  int switches = 0;
  bool on = false;
  for (int i = 0; i < 100; i++) {
    aimAndStep(1);
    switches += w.laserTargetOn != on ? 1 : 0;
    on = w.laserTargetOn;
  }
  EXPECT_TRUE(on);
  EXPECT_EQ(switches, 1);
  EXPECT_EQ(gShots, 0);
}

// Without a fire target the gun's wanted angles go back to the front, unless a weapon waits for
// a move's action point (the pending weapon): then they are kept for it.
TEST_F(SoldierAI, WithoutATargetTheGunTurnsBackUnlessAWeaponIsPending) {
  const int rifle = Arm(rifle_);
  for (const int pending : {-1, rifle}) {
    man_->GetWeapons().forceFireWeapon = pending;
    man_->gunYRotWanted = 0.3f, man_->gunXRotWanted = 0.2f;
    man_->AIWeaponStep(0.2f);
    EXPECT_FLOAT_EQ(man_->gunYRotWanted, pending < 0 ? 0.0f : 0.3f) << pending;
    EXPECT_FLOAT_EQ(man_->gunXRotWanted, pending < 0 ? 0.0f : 0.2f) << pending;
  }
}


// A thrown grenade (a shell with hit above 10 and range above 5) or smoke, and a reload through
// the magazine's move, are called out on the group's radio, only in a group of more than one
// unit and while he is in COMBAT.
TEST_F(SoldierAI, AThrownGrenadeOrSmokeAndAReloadMoveAreCalledOutToHisGroupInCombat) {
  Ref<AmmoType> grenade = Ammo("G_Frag", AmmoShotShell);
  grenade->hit = 20.0f, grenade->indirectHitRange = 8.0f;
  Ref<AmmoType> flash = Ammo("G_Flash", AmmoShotShell);
  flash->hit = 20.0f, flash->indirectHitRange = 5.0f;
  Ref<AmmoType> smoke = Ammo("G_Smoke", AmmoShotSmoke);
  Ref<MagazineType> reloaded = Magazine("Mag_Reload", bullet_, 900.0f);
  reloaded->reloadAction = RStringCT("ReloadMagazine");
  const int frag = Arm(Weapon("Throw", Magazine("Mag_F", grenade, 20.0f), 0));
  const int weak = Arm(Weapon("ThrowFlash", Magazine("Mag_W", flash, 20.0f), 0));
  const int smokeSlot = Arm(Weapon("ThrowSmoke", Magazine("Mag_S", smoke, 20.0f), 0));
  const int rifle = Arm(Weapon("ReloadRifle", reloaded, kWeaponTypePrimary));
  WeaponsState& w = man_->GetWeapons();
  Ref<::Magazine> spare(new ::Magazine(reloaded));
  spare->SetAmmo(5);
  w.AddMagazine(man_.GetRef(), spare, false);
  const int spareIndex = static_cast<int>(w.magazines.size()) - 1;
  ASSERT_EQ(w.magazines[spareIndex], spare);

  Ref<AIGroup> group(new AIGroup());
  AIBrain* brain = man_->GetBrain();
  group->AddUnit(brain);
  Ref<AIBrain> mate(new AIBrain(nullptr));
  const auto heard = [&] {
    RadioChannel& radio = group->GetRadio();
    const int type = radio.QueuedMessageCount() > 0 ? radio.GetQueuedMessage(0)->GetRadioMessageType() : -1;
    while (RadioMessage* m = radio.GetQueuedMessage(0)) radio.CancelMessage(m);
    return type;
  };
  const struct {
    const char* what;
    int slot;
    bool withMate;
    int mode;
    int heard;
  } cases[] = {
      {"grenade, alone", frag, false, AIBrain::kCombatCombat, -1},
      {"grenade", frag, true, AIBrain::kCombatCombat, RMTThrowingGrenade},
      {"grenade of range 5", weak, true, AIBrain::kCombatCombat, -1},
      {"smoke", smokeSlot, true, AIBrain::kCombatCombat, RMTThrowingSmoke},
      {"grenade, aware", frag, true, AIBrain::kCombatAware, -1},
      {"reload", rifle, true, AIBrain::kCombatCombat, RMTReloading},
      {"reload, aware", rifle, true, AIBrain::kCombatAware, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The mate joins once (a slot he leaves would still count).
    if (c.withMate && group->UnitSlotCount() < 2) group->AddUnit(mate.GetRef());
    ASSERT_EQ(group->UnitSlotCount(), c.withMate ? 2 : 1);
    brain->SetCombatMode(c.mode);
    // Nothing left of the last case: no queued load nor wanted throw.
    man_->PlayActionNow(ManActStand);
    man_->SwitchMove(RStringCT("Stand"));
    man_->Moves().SetWantedMove(MoveRef(-1), false);
    if (c.slot == rifle) {
      ASSERT_TRUE(man_->StartMagazineReload(w, rifle, spareIndex));
    } else {
      Launch(c.slot);
    }
    EXPECT_EQ(heard(), c.heard);
  }
  man_->SwitchMove(RStringCT("Stand"));
  man_->SetBrain(nullptr);
}

// The player's weapon is kept raised in the optics view and while the view blends from it; it
// is not lowered while a magazine is being loaded.
TEST_F(SoldierAI, TheWeaponStaysRaisedInAndOutOfTheOpticsViewAndWhileLoading) {
  struct BlendInput : HeldInput {
    int CameraType() const override { return current; }
    int PreviousCameraType() const override { return previous; }
    float CameraBlend() const override { return blend; }
    int current = PlayerCamInternal, previous = PlayerCamInternal;
    float blend = 1.0f;
  } input;
  input.player = man_.GetRef();
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  Arm(rifle_);
  const struct {
    const char* what;
    int current, previous;
    float blend;
    bool raised;
  } cases[] = {
      {"optics", PlayerCamGunner, PlayerCamInternal, 1.0f, true},
      {"blending out of the optics", PlayerCamInternal, PlayerCamGunner, 0.5f, true},
      {"blend from the optics done", PlayerCamInternal, PlayerCamGunner, 1.0f, false},
      {"own eyes", PlayerCamInternal, PlayerCamInternal, 1.0f, false},
  };
  for (const auto& c : cases) {
    man_->SwitchMove(RStringCT("Aim"));
    man_->weaponLowered = man_->weaponLoweredToggle = man_->weaponLoweredTemp = 1;
    man_->UpdateWeaponLowering();
    ASSERT_EQ(man_->weaponLowered, 0) << "aiming: raised";
    man_->weaponLoweredToggle = 1;
    input.current = c.current, input.previous = c.previous, input.blend = c.blend;
    man_->UpdateWeaponLowering();
    EXPECT_EQ(man_->weaponLoweredTemp, c.raised ? 0 : 1) << c.what;
  }

  // A load move under way keeps the weapon from being lowered: no move is asked for.
  input.current = input.previous = PlayerCamInternal;
  man_->SwitchMove(RStringCT("Aim"));
  man_->UpdateWeaponLowering();
  Ref<ActionContextBase> load(new ActionContextDefault(ActionContextBase::kLoadMagazine, 0, 0, RStringCT("x|y")));
  ASSERT_TRUE(man_->PlayActionByName(RStringCT("ReloadMagazine"), load.GetRef()));
  const int queued = man_->QueuedMoves().Size();
  input.toggle = true;
  man_->UpdateWeaponLowering();
  EXPECT_EQ(man_->QueuedMoves().Size(), queued) << "no Stand while loading";
  SetPlayerControlInput(previous);
}

// A middle corner keeps him within 0.6 m of its line only while his fire target is within 5 m;
// without a target (the aim is then his unit watch direction) he takes the place the cover gives.
TEST_F(SoldierAI, AMiddleCornerHoldsHimNearItsLineOnlyWithATargetWithinFiveMetres) {
  man_->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
  CoverVars corner = TestCover(CoverRightCornerMiddle);
  // The cover's point 1.5 m aside in its frame: hidden 0.25 m further, clamped to 1.7.
  corner.point = Vector3(1.5f, 0.0f, 0.0f);
  Ref<Soldier> target = new Soldier(type_.GetRef(), 0);
  struct Case {
    const char* what;
    float distance;  // 0: no target
    float side;
  } cases[] = {{"no target", 0.0f, 1.2f}, {"a target 3 m ahead", 3.0f, 0.6f}, {"a target 20 m ahead", 20.0f, 1.2f}};
  for (const Case& c : cases) {
    brain_.fireState = 0;
    target->SetPosition(Vector3(0.0f, 0.0f, c.distance));
    man_->SetFireTarget(c.distance > 0.0f ? target.GetRef() : nullptr, 0);
    const CoverMovement move = man_->PeekFromCover(corner, Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(move.side, c.side, 1e-5f) << c.what;
  }
  man_->SetFireTarget(nullptr, 0);
}

// Leaving a cover he backs toward its exit whatever his path says, and keeps the cover until
// he is near its point again or has no way left to go.
TEST_F(SoldierAI, MovingOutOfACoverHeHeadsForItsExit) {
  Arm(rifle_);
  brain_.steering.forward = brain_.steering.side = 0.0f;
  man_->SetPosition(Vector3(0.0f, 0.0f, -3.0f));
  man_->cover = TestCover(CoverWall);
  man_->coverState = CoverStateMovingOut;
  Control();
  EXPECT_EQ(man_->coverState, CoverStateMovingOut);
  EXPECT_LT(man_->walkSpeedWanted, -1.0f) << "back toward the exit 7 m behind him";
  // Near the cover's point again (within 50 / 32 / 2 m) the cover is dropped.
  man_->SetPosition(Vector3(0.0f, 0.0f, -0.5f));
  Control();
  EXPECT_EQ(man_->coverState, CoverStateNo);
  EXPECT_EQ(man_->cover.type, CoverNone);
  // At the exit he has no way left: dropped as well.
  man_->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
  man_->cover = TestCover(CoverWall);
  man_->coverState = CoverStateMovingOut;
  Control();
  EXPECT_EQ(man_->coverState, CoverStateNo);
}

}  // namespace
}  // namespace soldier_test
