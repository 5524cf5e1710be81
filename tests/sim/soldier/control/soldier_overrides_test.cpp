// The soldier's answers to the entity tree: coming back to life, switching into an action's move
// at once, the avoidance push, the gear a dead body offers, leaving cover to engage, recoil on the
// aim and the fire angle factor.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <thread>

#include "sim/ai/paths/path.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace {

using soldier_test::SoldierFixture;
using SoldierOverrides = SoldierFixture;

TEST_F(SoldierOverrides, TheAvoidancePushFadesWithinAnEllipseAroundHim) {
  // He stands at the origin facing +z; aside is +x.
  struct Case {
    Vector3 point;
    float radius, result, pushX, pushZ;
  };
  for (const Case& c : {Case{Vector3(0, 0, 0), 0.5f, 1, 0, 0},          // at him: full, no direction
                        Case{Vector3(0, 0, 0.3f), 0, 1, 0, 5},          // close ahead: full push forward
                        Case{Vector3(0, 0, 0.75f), 0, 0.5f, 0, 2.5f},   // half-way out of the ellipse
                        Case{Vector3(0, 0, 1.3f), 0.2f, 0.0f, 0, 0},    // 1.1 m ahead after the radius
                        Case{Vector3(0, 0, -1.2f), 0.1f, 0.0f, 0, 0},   // behind, beyond 1 m
                        Case{Vector3(0.6f, 0, 0), 0, 0.0f, 0, 0},       // 0.6 m aside
                        Case{Vector3(0.2f, 0, 0), 0, 1, 5, 0},          // close aside: pushed sideways
                        Case{Vector3(0, 0, 3.0f), 1.0f, 0.0f, 0, 0}}) { // beyond 1 m plus the radius
    float x = -9.0f, z = -9.0f;
    const float result = man_->GetAvoidancePush(x, z, c.point, c.radius);
    EXPECT_NEAR(result, c.result, 1e-5f) << c.point.x << " " << c.point.z << " r " << c.radius;
    EXPECT_NEAR(x, c.pushX, 1e-4f) << c.point.x << " " << c.point.z;
    EXPECT_NEAR(z, c.pushZ, 1e-4f) << c.point.x << " " << c.point.z;
  }
}

TEST_F(SoldierOverrides, ResurrectionStandsHimUpInDefaultAtRest) {
  man_->SwitchMove(RStringCT("Walk"));
  man_->gunYRot = man_->headXRot = man_->lookYRotWanted = man_->leanZRot = 0.3f;
  man_->gunXRotAim = 0.2f;
  man_->tired = 0.7f;
  man_->SetSpeed(Vector3(1, 0, 2));
  man_->SetDamage(1.0f);
  ASSERT_TRUE(man_->IsDead());
  // A dead soldier asked for any move dies.
  man_->PlayMoveByIndex(0.0f, ManActWalkF);
  EXPECT_STREQ(Current(), "Dead");
  man_->SetDamage(0.0f);
  EXPECT_FALSE(man_->IsDead());
  EXPECT_STREQ(Current(), "Stand");
  for (float angle : {man_->gunYRot, man_->headXRot, man_->lookYRotWanted, man_->leanZRot, man_->tired}) {
    EXPECT_EQ(angle, 0.0f);
  }
  EXPECT_EQ(man_->gunXRotAim, 0.2f);
  EXPECT_EQ(man_->Speed().SquareSize(), 0.0f);
  EXPECT_TRUE(man_->QueuedMoves().Size() == 0);
  // His brain holds him for a minute.
  ASSERT_NE(man_->GetBrain(), nullptr);
  EXPECT_NEAR(man_->GetBrain()->GetHoldTime() - now, 60.0f, 0.01f);
}

TEST_F(SoldierOverrides, ABrainlessBodyCannotBeResurrected) {
  man_->SetBrain(nullptr);
  man_->SetDamage(1.0f);
  man_->SetDamage(0.0f);
  EXPECT_TRUE(man_->IsDead());
  EXPECT_TRUE(rec_.AnyContains("Cannot resurrect")) << rec_.AnyContains("");
}

TEST_F(SoldierOverrides, PlayMoveByNameTakesTheGraphsActions) {
  man_->PlayMoveByName(0.0f, "WalkF");
  EXPECT_STREQ(Current(), "Walk");
  man_->PlayMoveByName(0.0f, "");
  EXPECT_STREQ(Current(), "Stand");
}

TEST_F(SoldierOverrides, ADeadBodyOffersItsOwnGearAsCargo) {
  Ref<WeaponType> rifle(new WeaponType("TestRifle"));
  Ref<MagazineType> type(new MagazineType("TestMag", 30));
  // Asked as the entity tree asks any armed entity.
  const EntityAI& armed = *man_;
  WeaponsState& weapons = man_->GetWeapons();
  weapons.weapons.push_back(rifle);
  for (int i = 0; i < 4; i++) weapons.magazines.push_back(Ref<Magazine>(new Magazine(type.GetRef())));
  EXPECT_EQ(armed.GetCargoWeaponCount(), 0);
  EXPECT_EQ(armed.GetCargoMagazineCount(), 0);
  man_->SetDamage(1.0f);
  ASSERT_EQ(armed.GetCargoWeaponCount(), 1);
  EXPECT_EQ(armed.GetCargoWeapon(0), rifle.GetRef());
  EXPECT_EQ(armed.GetCargoWeapon(1), nullptr);
  ASSERT_EQ(armed.GetCargoMagazineCount(), 4);
  EXPECT_EQ(armed.GetCargoMagazine(3), type.GetRef());
  EXPECT_EQ(armed.GetCargoMagazine(4), nullptr);
  EXPECT_EQ(armed.GetCargoMagazine(-1), nullptr);
}

TEST_F(SoldierOverrides, LeavingCoverToEngageWaitsForTheSemaphore) {
  man_->inOpenCover = true;
  man_->leaveCoverSemaphore = 0;
  EXPECT_FALSE(man_->PrepareToEngage());
  EXPECT_TRUE(man_->inOpenCover);
  man_->IncCoverSemaphore();
  EXPECT_TRUE(man_->PrepareToEngage());
  EXPECT_EQ(man_->leaveCoverSemaphore, 0);
  EXPECT_FALSE(man_->inOpenCover);
  EXPECT_TRUE(man_->PrepareToEngage());
  // Out of a cover position he first moves out.
  man_->cover.type = CoverNone + 1;
  man_->coverState = 2;
  man_->leaveCoverSemaphore = 1;
  EXPECT_FALSE(man_->PrepareToEngage());
  EXPECT_EQ(man_->coverState, 3);
  EXPECT_EQ(man_->GetCoverKind(), 2);
  // Entering is told once.
  man_->coverEntered = 1;
  EXPECT_TRUE(man_->ConsumeCoverEntered());
  EXPECT_FALSE(man_->ConsumeCoverEntered());
}

TEST_F(SoldierOverrides, RecoilTiltsTheBodyWithinItsLimits) {
  man_->ApplyRecoilToAim(Vector3(10, 100, -3), 1.0f);
  EXPECT_NEAR(man_->bodyTilt.x, -0.05f, 1e-6f);
  EXPECT_NEAR(man_->bodyTilt.y, -0.05f, 1e-6f);
  EXPECT_NEAR(man_->bodyTilt.z, 0.03f, 1e-6f);
  const Vector3 before = man_->bodyTilt;
  man_->ApplyRecoilToAim(Vector3(10, 10, 10), 0.0f);
  EXPECT_EQ(man_->bodyTilt.x, before.x);
  // A weak kick keeps part of the old tilt: t + tilt x (1 - 2 x strength).
  man_->ApplyRecoilToAim(Vector3(0, 0, 10), 0.25f);
  EXPECT_NEAR(man_->bodyTilt.z, -0.025f + 0.03f * 0.5f, 1e-6f);
}

TEST_F(SoldierOverrides, TheFireAngleFactorKeepsToTheGunsPitchLimits) {
  type_->minGunElev = -0.5f;
  type_->maxGunElev = 0.5f;
  EXPECT_FLOAT_EQ(man_->GetFireAngleFactor(Vector3(0, 0, 1)), 1.0f);
  EXPECT_FLOAT_EQ(man_->GetFireAngleFactor(Vector3(0, 1, 0)), 0.0f);
  EXPECT_FLOAT_EQ(man_->GetFireAngleFactor(Vector3(0, 2, 1)), 0.0f);
  // Near the upper limit the factor falls: 2 - 2 y / (h tan limit).
  const float y = 0.9f * std::tan(0.5f);
  EXPECT_NEAR(man_->GetFireAngleFactor(Vector3(0, y, 1)), 0.2f, 1e-5f);
}

TEST_F(SoldierOverrides, TheTimeToFireCountsTheWeaponChange) {
  Ref<WeaponType> rifle(new WeaponType("TestRifle")), pistol(new WeaponType("TestPistol")),
      carbine(new WeaponType("TestCarbine"));
  rifle->type = kWeaponTypePrimary;
  carbine->type = kWeaponTypePrimary;
  pistol->type = kWeaponTypeHandGun;
  WeaponsState weapons;
  for (const Ref<WeaponType>& w : {rifle, pistol, carbine}) {
    MagazineSlot slot;
    slot.weapon = w;
    weapons.magazineSlots.push_back(slot);
  }
  struct Case {
    int selected, asked;
    float time;
  };
  // The hand gun in hand and the rifle asked for; the rifle and another rifle; the same slot.
  for (const Case& c : {Case{1, 0, 1.5f}, Case{0, 1, 1.5f}, Case{0, 2, 0.3f}, Case{0, 0, 0.0f}}) {
    weapons.currentWeapon = c.selected;
    float time = -1.0f;
    man_->GetTimeToFire(weapons, c.asked, time, nullptr);
    EXPECT_FLOAT_EQ(time, c.time) << c.selected << " -> " << c.asked;
  }
  // A charge waits for its placing.
  Ref<AmmoType> charge(new AmmoType("TestCharge"));
  charge->simulation = AmmoShotPipeBomb;
  Ref<MagazineType> bag(new MagazineType("TestBag", 1));
  bag->ammo = charge;
  weapons.magazineSlots[0].magazine = new Magazine(bag.GetRef());
  weapons.currentWeapon = 0;
  float time = -1.0f;
  man_->GetTimeToFire(weapons, 0, time, nullptr);
  EXPECT_FLOAT_EQ(time, 5.0f);
}

TEST_F(SoldierOverrides, ABrokenTransformIsReportedByItsFirstFault) {
  EXPECT_TRUE(man_->IsTransformValid());
  const float inf = std::numeric_limits<float>::infinity();
  // A zero aside is named first even with the other columns broken too.
  man_->SetTransform(Matrix4P(Matrix3(Vector3(0, 0, 0), Vector3(0, inf, 0), Vector3(0, 0, 0)), Vector3(inf, 0, 0)));
  EXPECT_FALSE(man_->IsTransformValid());
  EXPECT_TRUE(rec_.AnyContains("DirectionAside zero"));
  EXPECT_FALSE(rec_.AnyContains("DirectionUp"));
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0, inf, 0)));
  EXPECT_FALSE(man_->IsTransformValid());
  EXPECT_TRUE(rec_.AnyContains("Position inf"));
}

}  // namespace

namespace {

// The entity tree asks through its own classes: the soldier answers as a soldier, another
// armed entity with the neutral defaults.
TEST_F(SoldierOverrides, TheEntityTreeHearsTheSoldiersAnswersThroughItsBaseClasses) {
  Object& object = *man_;
  Entity& entity = *man_;
  EntityAI& armed = *man_;
  EntityAIFull& full = *man_;
  Person& person = *man_;
  EXPECT_FLOAT_EQ(object.GetImpulseScale(), 0.6f);
  EXPECT_TRUE(object.MustSimulate());
  float x = 0, z = 0;
  EXPECT_FLOAT_EQ(entity.GetAvoidancePush(x, z, man_->Position(), 0.0f), 1.0f);
  EXPECT_FALSE(armed.IsCameraTransitionAllowed(0, 1));
  EXPECT_FLOAT_EQ(armed.GetCameraDistance(0, 2), 3.0f);
  EXPECT_FLOAT_EQ(armed.GetCameraDistance(0, 1), 4.5f);
  // No cover and no open cover: kind 0 (the base answers 1).
  EXPECT_EQ(full.GetCoverKind(), 0);
  man_->leaderPosture = 6;
  EXPECT_EQ(full.GetStanceLevel(), 3);
  EXPECT_TRUE(full.ConsumeCoverEntered() == false);
  full.IncCoverSemaphore();
  EXPECT_FALSE(full.IsCoverSemaphoreFree());
  // The script's wish holds while the commander leaves it to him.
  person.SetUnitPosCommanded(3);
  person.SetUnitPosScripted(1);
  person.SetUnitPosFSM(2);
  EXPECT_EQ(person.GetUnitPos(), 1);
  person.SetWeaponProxiesShown(false, true);
  person.SetHeadGearShown(false);
  EXPECT_FALSE(man_->showPrimaryWeapon);
  EXPECT_TRUE(man_->showSecondaryWeapon);
  EXPECT_FALSE(man_->showHeadGear);
  EXPECT_FALSE(person.IsOnLadder(nullptr, 0));
  EXPECT_TRUE(person.IsOnLadder(nullptr, -1));
  float minTurn = 1, maxTurn = -1;
  full.GetGunTurnLimits(minTurn, maxTurn);
  EXPECT_EQ(minTurn, type_->minGunTurnAI);
  EXPECT_EQ(maxTurn, type_->maxGunTurnAI);
}

TEST_F(SoldierOverrides, ADeadOrStuckSoldierIsNoLongerSimulated) {
  struct Case {
    bool dead, stuck, quick;
    float secondsSinceDeath;
    bool simulated;
  };
  for (const Case& c : {Case{false, false, false, 0, true}, Case{false, true, false, 0, false},
                        Case{true, false, false, 4.9f, true}, Case{true, false, false, 5.1f, false},
                        Case{true, false, true, 60, true}}) {
    man_->SetTotalDamage(c.dead ? 1.0f : 0.0f);
    man_->stuck = c.stuck;
    man_->quickUpdate = c.quick;
    man_->deathTime = now - c.secondsSinceDeath;
    EXPECT_EQ(static_cast<Object&>(*man_).MustSimulate(), c.simulated)
        << c.dead << c.stuck << c.quick << " " << c.secondsSinceDeath;
  }
  man_->SetTotalDamage(0.0f);
}

TEST_F(SoldierOverrides, HeSpeaksWhileHisMouthMovesAndASpeechDrawsTheCamera) {
  Object& object = *man_;
  EXPECT_EQ(object.IsSpeaking(), 0.0f);
  object.SetLipSyncActive(true);
  EXPECT_EQ(object.IsSpeaking(), 1.0f);
  object.SetLipSyncActive(false);
  EXPECT_EQ(object.IsSpeaking(), 0.0f);
  // Not ready while the existence of its lip file is asked; ready once it is known missing.
  EXPECT_FALSE(object.PrepareSpeech("no_such_speech"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!object.PrepareSpeech("no_such_speech") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(object.PrepareSpeech("no_such_speech"));
  man_->cameraInterest = 10.0f;
  object.StartSpeech("no_such_speech", 1.0f);
  EXPECT_FLOAT_EQ(man_->cameraInterest, 50.0f);
  man_->cameraInterest = 70.0f;
  object.StartSpeech("no_such_speech", 1.0f);
  EXPECT_FLOAT_EQ(man_->cameraInterest, 70.0f);
}

TEST_F(SoldierOverrides, HeIsNearCoverWhereHisReachablePathOrHisCoverEnds) {
  EntityAIFull& full = *man_;
  const Vector3 spot(10, 0, 10);
  EXPECT_FALSE(full.IsNearCover(spot));
  EXPECT_FALSE(full.IsPathEndReachable());
  EXPECT_TRUE(full.MayMoveInCover());
  Path& path = man_->GetBrain()->GetPath();
  path.Add(Vector3(0, 0, 0), 0.0f);
  path.Add(Vector3(10, 0, 11.4f), std::numeric_limits<float>::max());
  // An unreachable end counts for nothing.
  EXPECT_FALSE(full.IsNearCover(spot));
  EXPECT_FALSE(full.IsPathEndReachable());
  path.Clear();
  path.Add(Vector3(0, 0, 0), 0.0f);
  path.Add(Vector3(10, 0, 11.4f), 12.0f);
  EXPECT_TRUE(full.IsNearCover(spot));
  EXPECT_FALSE(full.IsNearCover(Vector3(10, 0, 9.8f)));
  EXPECT_TRUE(full.IsPathEndReachable());
  EXPECT_FALSE(full.MayMoveInCover());
  path.Clear();
  man_->cover.type = CoverWall;
  man_->cover.point = Vector3(-5, 0, 0);
  EXPECT_TRUE(full.IsNearCover(Vector3(-5, 0, 1.2f)));
  EXPECT_EQ(full.GetCoverKind(), 2);
  // In cover the semaphore must let him go.
  EXPECT_FALSE(full.MayMoveInCover());
  full.IncCoverSemaphore();
  EXPECT_TRUE(full.MayMoveInCover());
}

}  // namespace

namespace {

// The aim of a shot: raised by the round's drop over its flight and led by the target's speed
// relative to his (a bullet, a thrown grenade whose flight is capped at 4 s, a designator that
// needs neither), the lead no faster than his skill allows.
TEST_F(SoldierOverrides, HeAimsAboveAndAheadOfTheTargetByTheRoundsFlight) {
  Ref<Soldier> target(new Soldier(type_.GetRef(), 0));
  man_->SetPosition(Vector3(0, 0, 0));
  target->SetPosition(Vector3(0, 0, 100));
  man_->SetSpeed(Vector3(0, 0, 0));
  WeaponsState& weapons = man_->GetWeapons();
  weapons.magazineSlots.clear();
  weapons.magazineSlots.push_back(MagazineSlot());
  TurretContext context;
  context.weapons = &weapons;
  EntityAIFull::AimSolution plain;
  ASSERT_TRUE(man_->EntityAIFull::GetAimPoint(context, 0, *target, true, plain));
  const float c = (plain.point - man_->Position()).Size();

  const struct {
    AmmoSimulation kind;
    float initSpeed, maxLeadSpeed, targetSpeed, time;
  } cases[] = {
      {AmmoShotBullet, 500.0f, 100.0f, 10.0f, c / 500.0f},
      {AmmoShotBullet, 500.0f, 4.0f, 10.0f, c / 500.0f},  // led by at most skill x 4 m/s
      {AmmoShotShell, 20.0f, 100.0f, 0.0f, 4.0f},
      {AmmoShotShell, 200.0f, 100.0f, 0.0f, c / 200.0f * 1.1f},
      {AmmoLaserDesignate, 500.0f, 100.0f, 10.0f, 0.0f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.kind << " " << k.initSpeed << " " << k.maxLeadSpeed);
    Ref<AmmoType> ammo(new AmmoType("TestRound"));
    ammo->simulation = k.kind;
    Ref<MagazineType> magazine(new MagazineType("TestMag", 30));
    magazine->ammo = ammo;
    magazine->initSpeed = k.initSpeed;
    magazine->invInitSpeed = 1.0f / k.initSpeed;
    magazine->maxLeadSpeed = k.maxLeadSpeed;
    weapons.magazineSlots[0].magazine = new Magazine(magazine.GetRef());
    target->SetSpeed(Vector3(k.targetSpeed, 0, 0));
    EntityAIFull::AimSolution aim;
    ASSERT_TRUE(man_->GetAimPoint(context, 0, *target, true, aim));
    const float skill = man_->GetBrain() ? man_->GetBrain()->GetAbility(1) : 0.2f;
    const float lead = std::min(k.targetSpeed, skill * k.maxLeadSpeed);
    EXPECT_NEAR(aim.point.y, plain.point.y + 4.9033f * k.time * k.time, 1e-3f);
    EXPECT_NEAR(aim.point.x, plain.point.x + lead * k.time, 1e-4f);
    EXPECT_NEAR(aim.point.z, plain.point.z, 1e-4f);
  }

  // Without a magazine the target's aim point is the answer; a slot he lacks has none.
  weapons.magazineSlots[0].magazine = nullptr;
  EntityAIFull::AimSolution aim;
  ASSERT_TRUE(man_->GetAimPoint(context, 0, *target, true, aim));
  EXPECT_NEAR((aim.point - plain.point).Size(), 0.0f, 1e-5f);
  EXPECT_FALSE(man_->GetAimPoint(context, 1, *target, true, aim));
  // The armed entity's aim vector, which the AI's aiming asks, goes through his answer.
  Ref<AmmoType> bullet(new AmmoType("TestBullet"));
  bullet->simulation = AmmoShotBullet;
  Ref<MagazineType> magazine(new MagazineType("TestMag", 30));
  magazine->ammo = bullet;
  magazine->initSpeed = 100.0f;
  magazine->invInitSpeed = 0.01f;
  weapons.magazineSlots[0].magazine = new Magazine(magazine.GetRef());
  ASSERT_TRUE(man_->GetAimPoint(context, 0, *target, true, aim));
  const EntityAIFull& full = *man_;
  Vector3 vector;
  ASSERT_TRUE(full.GetAimVector(context, 0, vector, *target, true));
  EXPECT_NEAR((full.GetWeaponWorldPoint(context, 0) + vector - aim.point).Size(), 0.0f, 1e-4f);
  EXPECT_GT(aim.point.y, plain.point.y + 0.4f);
}

}  // namespace
