// A weapon bound to a model made in memory: muzzle, laser, camera and cartridge points with
// their fallbacks and report lines, binding again after release, and the weapon-model animation
// sources.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "armed/entity_ai.hpp"
#include "armed/vehicle_type_bank.hpp"
#include "armed/weapon_type_bank.hpp"
#include "config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "entity/animation/animation_source.hpp"
#include "model/animation/animation_fixture.hpp"
#include "model/special_levels.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using anim_test::AddSelection;

// Level 0 spans (0,0,0)..(2,1,4); the memory level holds the named points.
Ref<LODShape> WeaponModel() {
  // Every test that needs a model builds a fresh one here, because binding a weapon writes into
  // the model: its load handlers and its heat values change.
  Ref<LODShape> model = new LODShape;
  model->SetName("test\\rifle.t3d");
  Ref<Shape> body = new Shape;
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(2, 1, 4)}) body->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  model->AddShape(body.GetRef(), 1.0f);
  Ref<Shape> memory = new Shape;
  // The order matters: the selections below name these points by index, and the binding test
  // expects the cartridge indices 3 and 4. Muzzle minus muzzle end is (0, 0.3, 0.4), of length
  // 0.5, so the unit direction is (0, 0.6, 0.8).
  const Vector3 points[] = {{0, 0.3f, 0.4f}, {0, 0, 0}, {1, 1, 1}, {0.1f, 0.2f, 0.3f}, {0.1f, 0.3f, 0.3f}, {0.5f, 0.5f, 0.5f}};
  for (const Vector3& p : points) memory->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  AddSelection(*memory, "muzzle", {0});
  AddSelection(*memory, "muzzle_end", {1});
  AddSelection(*memory, "same", {2});
  AddSelection(*memory, "shell", {3});
  AddSelection(*memory, "shell_dir", {4});
  AddSelection(*memory, "camera", {5});
  model->AddShape(memory.GetRef(), Resolution::kMemory);
  // Runs after both shapes are added, so that the scan finds the memory level among them.
  model->ScanSpecialLevels();
  return model;
}

// Base carries the full set of values and the other classes override a few. Rifle lists two
// muzzles, itself and the nested Laser, whose laser = 1 selects the laser muzzle type. No
// selection of the model is called "nocamera", which forces the camera fallback. Warm differs from
// Rifle in giving htMin as well as htMax.
const char* kWeapons =
    "class CfgWeapons { class Base { scope = 2; displayName = \"\"; nameSound = \"\"; type = 1; picture = \"\";"
    " class Library { libTextDesc = \"\"; }; model = \"\"; simulation = \"Weapon\"; fireLightDuration = 0;"
    " fireLightIntensity = 0; weaponLockDelay = 0; weaponLockSystem = 0; cmImmunity = 1;"
    " lockingTargetSound[] = {\"\", 1, 1}; lockedTargetSound[] = {\"\", 1, 1}; muzzles[] = {\"this\"};"
    " magazineReloadTime = 0; drySound[] = {\"\", 1, 1}; soundContinuous = 0; reloadSound[] = {\"\", 1, 1};"
    " reloadMagazineSound[] = {\"\", 1, 1}; soundBullet[] = {}; aiDispersionCoefX = 1; aiDispersionCoefY = 1;"
    " canLock = 0; ballisticsComputer = 0; enableAttack = 1; optics = 0; primary = 10; showSwitchAction = 0;"
    " showEmpty = 1; autoReload = 1; backgroundReload = 0; autoAimEnabled = 0; showAimCursorInternal = 1;"
    " irDistance = 0; fireSpreadAngle = 3; opticsZoomMin = 0.35; opticsZoomMax = 0.35; opticsZoomInit = 0.35;"
    " distanceZoomMin = 100; distanceZoomMax = 100; opticsDisablePeripherialVision = 0; opticsFlare = 0;"
    " opticsID = 0; opticsPPEffects[] = {}; forceOptics = 0; useAsBinocular = 0; magazines[] = {};"
    " modes[] = {}; modelOptics = \"-\"; cursor = \"\"; cursorAim = \"\"; cursorSize = 1; muzzlePos = \"muzzle\";"
    " muzzleEnd = \"muzzle_end\"; memoryPointCamera = \"nocamera\"; cartridgePos = \"shell\";"
    " cartridgeVel = \"shell_dir\"; };"
    " class Warm : Base { htMin = 1; htMax = 50; };"
    " class Rifle : Base { htMax = 40; muzzles[] = {\"this\", \"Laser\"}; class Laser : Base { laser = 1; modelOptics = \"\";"
    " muzzlePos = \"same\"; muzzleEnd = \"same\"; cursorAimOn = \"aimOn\"; irLaserPos = \"muzzle\";"
    " irLaserEnd = \"muzzle_end\"; class OpticsModes { class Near { opticsZoomMin = 0.3; opticsZoomMax = 0.3;"
    " opticsZoomInit = 0.3; distanceZoomMin = 1; distanceZoomMax = 1; opticsFlare = 0;"
    " opticsDisablePeripherialVision = 0; opticsID = 1; opticsPPEffects[] = {}; useModelOptics = 0;"
    " memoryPointCamera = \"camera\"; cameraDir = \"camera\"; }; class Far : Near { useModelOptics = 1;"
    " memoryPointCamera = \"nocamera\"; }; }; }; }; };";

class WeaponModelBinding : public ::testing::Test {
protected:
  // Types left from another test are dropped before the config is parsed. A failed parse is fatal
  // here, so the test body does not run on a partial config.
  void SetUp() override {
    VehicleTypes().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), kWeapons), 0);
  }
  void TearDown() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  // Records from construction on, so it also holds what parsing and type loading log; the tests
  // clear it before the part whose lines they check.
  test_support::RecordingFrameFunctions log_;
};

// Compares by component with a tolerance, since normalising and subtracting the centre leave
// rounding errors. A failure is reported at these lines, not at the caller's.
void ExpectVector(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(WeaponModelBinding, MuzzlesBindToTheModelWhileInUseAndAgainAfterRelease) {
  const Ref<WeaponType> rifle = WeaponTypes().New("Rifle");
  ASSERT_EQ(rifle->muzzles.Size(), 2);
  // Muzzles keep the order of the muzzles[] list: index 0 is "this", index 1 is Laser.
  MuzzleType& own = *rifle->muzzles[0];
  auto* laser = dynamic_cast<MuzzleTypeLaser*>(rifle->muzzles[1].GetRef());
  ASSERT_NE(laser, nullptr);
  const Ref<LODShape> model = WeaponModel();
  log_.Clear();

  // The second round starts from zero uses and must bind afresh, not rely on what the first left.
  for (int round = 0; round < 2; round++) {
    // A deliberately wrong direction, so the check below passes only if this round's binding wrote
    // it again.
    own.muzzleDir = Vector3(1, 0, 0);
    // Two uses of one model: the first release below must leave the load handler in place and only
    // the second, which brings the count to 0, removes it.
    rifle->AddShapeUse(model.GetRef());
    rifle->AddShapeUse(model.GetRef());
    EXPECT_TRUE(model->HasLoadHandler(rifle.GetRef()));
    // The muzzle points its way from its end; the sight without a camera point sits at the
    // default place before the model's centre, looking along the muzzle.
    ExpectVector(own.muzzleDir, Vector3(0, 0.6f, 0.8f));
    // Rifle has no OpticsModes class of its own, yet the muzzle still gets one mode, built from
    // its own values.
    ASSERT_EQ(own.opticsModes.Size(), 1);
    ExpectVector(own.opticsModes[0].cameraPos, Vector3(0.193f, 0.166f, 0.0f) - model->BoundingCenter());
    ExpectVector(own.opticsModes[0].cameraDir, own.muzzleDir);
    // Elevation is the angle above the horizontal: atan2(0.6, 0.8) is about 0.64 radians.
    EXPECT_NEAR(own.opticsModes[0].cameraElevation, std::atan2(0.6f, 0.8f), 1e-5f);
    EXPECT_TRUE(own.opticsModes[0].useModelOptics);
    EXPECT_EQ(own.cartridgePosIndex, 3);
    EXPECT_EQ(own.cartridgeVelIndex, 4);
    // The shell points lie 0.1 apart along y, and the velocity keeps that direction with a size of
    // 5.
    ExpectVector(own.cartridgeVel, Vector3(0, 5, 0));
    // "-" marks model optics without loading a model; an empty name marks nothing.
    EXPECT_TRUE(own.modelOpticsGiven);
    EXPECT_TRUE(own.opticsModel.IsNull());
    EXPECT_FALSE(laser->modelOpticsGiven);

    // Coinciding muzzle points fall back forward; the laser takes its own two points.
    ExpectVector(laser->muzzleDir, Vector3(0, 0, 1));
    ExpectVector(laser->irLaserDir, Vector3(0, 0.6f, 0.8f));
    ASSERT_EQ(laser->opticsModes.Size(), 2);
    ExpectVector(laser->opticsModes[0].cameraPos, Vector3(0.5f, 0.5f, 0.5f));
    // Position and direction name the same point, so their difference is zero and gives no
    // direction. The result equals both plain forward and this muzzle's own fallback direction.
    ExpectVector(laser->opticsModes[0].cameraDir, Vector3(0, 0, 1));
    EXPECT_FALSE(laser->opticsModes[0].useModelOptics);
    EXPECT_TRUE(laser->opticsModes[1].useModelOptics);
    EXPECT_STREQ(laser->GetAimCursor(true).name.CStr(), "aimOn");
    EXPECT_TRUE(laser->GetAimCursor(false).name.IsEmpty());

    rifle->ReleaseShapeUse();
    EXPECT_TRUE(model->HasLoadHandler(rifle.GetRef()));
    rifle->ReleaseShapeUse();
    EXPECT_FALSE(model->HasLoadHandler(rifle.GetRef()));
    EXPECT_EQ(rifle->GetShapeUses(), 0);
  }
  // Without htMin the class's heat values replace the model's; with it the model keeps its own.
  EXPECT_FLOAT_EQ(model->GetConfigValues().htMax, 40.0f);
  EXPECT_FLOAT_EQ(model->GetConfigValues().htMin, 0.0f);
  const Ref<WeaponType> warm = WeaponTypes().New("Warm");
  // A separate model, so that the 40 written by Rifle cannot show here. Warm's htMax of 50 must
  // not arrive either.
  const Ref<LODShape> other = WeaponModel();
  warm->AddShapeUse(other.GetRef());
  EXPECT_FLOAT_EQ(other->GetConfigValues().htMax, 0.0f);
  warm->ReleaseShapeUse();
  EXPECT_TRUE(log_.AnyContains("Bad muzzle direction in Laser:'same'-'same'"));
  EXPECT_TRUE(log_.AnyContains("Bad camera direction in Laser:'camera'-'camera'"));
}

TEST_F(WeaponModelBinding, WeaponSourcesReadTheSlotThatHoldsTheWeapon) {
  const Ref<WeaponType> rifle = WeaponTypes().New("Rifle");
  Ref<MagazineType> mag30(new MagazineType("Mag30", 30));
  MagazineSlot slot;
  slot.weapon = rifle;
  // A slot without a magazine counts as not empty, phase 0; a null slot also gives 0. Compare the
  // magazine with no rounds further down, which gives 1.
  EXPECT_EQ(WeaponSourcePhase(WSKIsEmpty, &slot), 0.0f);
  EXPECT_EQ(WeaponSourcePhase(WSKRevolving, nullptr), 0.0f);
  slot.magazine = new Magazine(mag30.GetRef());
  slot.magazine->SetAmmo(15);
  slot.magazine->reload = 0.5f;
  // Rounds plus the reload fraction, over the capacity: (15 + 0.5) / 30.
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKRevolving, &slot), 15.5f / 30.0f);
  // A reload above 1 counts as 1 in both sources, so revolving gives (15 + 1) / 30 and not 16.5 /
  // 30.
  slot.magazine->reload = 1.5f;
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKReload, &slot), 1.0f);
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKRevolving, &slot), 16.0f / 30.0f);
  slot.reloadState = 0.25f;
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKReloadMagazine, &slot), 0.25f);
  // Half of the magazine's reload time, 2 of 4, adds 0.5 to the slot's reloadState of 0.25.
  slot.magazine->reloadMagazine = 2.0f;
  slot.magazine->reloadMagazineTotal = 4.0f;
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKReloadMagazine, &slot), 0.75f);
  // 0.75 + 0.5 would be 1.25; the phase stops at 1.
  slot.reloadState = 0.75f;
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKReloadMagazine, &slot), 1.0f);
  slot.magazine->SetAmmo(0);
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKIsEmpty, &slot), 1.0f);

  // The sources by name read the entity's slot of this weapon.
  Ref<EntityAIType> type(new EntityAIType("Holder"));
  Ref<EntityAIFull> holder(new EntityAIFull(type.GetRef()));
  // Undoes the emptying and the long reload above, so the source must give the same 15.5 / 30 as
  // the direct call. The source finds the slot through the holder's weapons, so the slot has to be
  // added there first.
  slot.magazine->SetAmmo(15);
  slot.magazine->reload = 0.5f;
  holder->GetWeapons().magazineSlots.push_back(slot);
  // The name is given in upper case on purpose: it must match whatever its case.
  const Ref<AnimationSource> revolving = rifle->CreateAnimationSource("REVOLVING");
  EXPECT_FLOAT_EQ(revolving->GetPhase(holder.GetRef(), holder->CurrentState()), 15.5f / 30.0f);
  log_.Clear();
  const Ref<AnimationSource> unknown = rifle->CreateAnimationSource("spin");
  // Asking again for the same unknown name logs again, hence two lines below, and each call still
  // returns a usable time source instead of null.
  const Ref<AnimationSource> again = rifle->CreateAnimationSource("spin");
  EXPECT_NE(dynamic_cast<const AnimationSourceTime*>(unknown.GetRef()), nullptr);
  EXPECT_EQ(log_.Logs().size(), 2u);
  EXPECT_TRUE(log_.AnyContains("Rifle - unknown animation source spin"));
  EXPECT_NE(dynamic_cast<const AnimationSourceClockHour*>(rifle->CreateAnimationSource("clockhour").GetRef()), nullptr);
  // The count is still 2, so the known name "clockhour" logged nothing.
  EXPECT_EQ(log_.Logs().size(), 2u);
}

}  // namespace
