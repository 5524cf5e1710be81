// Weapon, muzzle and fire-mode types loaded from CfgWeapons through the weapon type bank, with
// their magazine types, optics modes and flash lights.

#include <gtest/gtest.h>

#include <string>

#include "config/archive/param_archive.hpp"
#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Every key the weapon, muzzle and mode types read, so that the classes below say only what the
// tests look at.
const char* kWeaponDefault =
    "class Default { scope = 2; displayName = \"\"; nameSound = \"\"; type = 1; picture = \"\";"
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
    " modes[] = {\"this\"}; multiplier = 1; burst = 1; soundBegin[] = {}; reloadTime = 1; dispersion = 0;"
    " recoil = \"\"; recoilProne = \"\"; autoFire = 0; aiRateOfFire = 1; aiRateOfFireDistance = 1; soundBurst = 0;"
    " useAction = 0; useActionTitle = \"\"; showToPlayer = 1; minRange = 0; minRangeProbab = 0.2; midRange = 100;"
    " midRangeProbab = 0.8; maxRange = 300; maxRangeProbab = 0.4; artilleryDispersion = 1; artilleryCharge = 1; };";

const char* kMagazines =
    "class CfgMagazines { class Default { scope = 2; picture = \"\"; displayName = \"\"; displayNameShort = \"\";"
    " nameSound = \"\"; class Library { libTextDesc = \"\"; }; type = 256; count = 30; maxLeadSpeed = 0;"
    " initSpeed = 800; reloadAction = \"\"; modelSpecial = \"\"; model = \"\"; ammo = \"\"; };"
    " class Mag30 : Default { reloadAction = \"manactReloadMagazine\"; };"
    " class Belt : Default { count = 100; initSpeed = 0; reloadAction = \"ReloadBelt\"; value = 3; };"
    " class Grenade : Default { count = 1; }; class Shot : Default { ammo = \"Bullet\"; };"
    " class Lost : Default { ammo = \"Nowhere\"; }; class Boxed : Default { ammo = \"Box\"; }; };";

class WeaponTypeLoad : public ::testing::Test {
protected:
  void SetUp() override { VehicleTypes().Clear(); }
  void TearDown() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  void Parse(const std::string& weapons) {
    ASSERT_EQ(config_test::ParseText(MainConfig(), std::string(kMagazines) + "class CfgWeapons { " + kWeaponDefault +
                                                       weapons + " };"),
              0);
  }
  test_support::RecordingFrameFunctions log_;
};

TEST_F(WeaponTypeLoad, MuzzlesAndModesComeFromTheirClassesWithThisForTheOwnersOwn) {
  Parse("class Rifle : Default { muzzles[] = {\"this\", \"Launcher\"}; magazines[] = {\"Mag30\", \"MAG30\", \"Belt\"};"
        " modes[] = {\"Single\", \"this\"}; multiplier = 2; simulation = \"Sword\";"
        " class Single : Default { displayName = \"Single\"; recoil = \"kick\"; minRange = 50; midRange = 50;"
        " maxRange = 50; }; class Launcher : Default { primary = 0; magazines[] = {\"Grenade\"};"
        " flashLight[] = {}; }; };"
        " class Lamp : Default { class flashLight { color[] = {1, 0.5, 0.5}; ambient[] = {1, 1, 1, 0.5};"
        " position = \"flash\"; direction = \"flash_dir\"; angle = 30; scale[] = {1, 2, 3}; brightness = 0.1; }; };"
        " class Six : Default { class flashLight { color[] = {1, 1, 1}; ambient[] = {1, 1, 1}; position = \"a\";"
        " direction = \"b\"; angle = 30; brightness = 0.1; }; };");
  log_.Clear();
  const Ref<WeaponType> rifle = WeaponTypes().New("rifle");
  ASSERT_TRUE(rifle.NotNull());
  EXPECT_EQ(rifle.GetRef(), WeaponTypes().New("RIFLE").GetRef());
  EXPECT_EQ(rifle->simulation, kEnumValueNotFound);
  ASSERT_EQ(rifle->muzzles.Size(), 2);
  const MuzzleType& own = *rifle->muzzles[0];
  const MuzzleType& launcher = *rifle->muzzles[1];
  EXPECT_STREQ(own.GetName().CStr(), "Rifle");
  EXPECT_STREQ(launcher.GetName().CStr(), "Launcher");
  // Primary 10 keeps the configured switch action; primary 0 always shows it.
  EXPECT_FALSE(own.showSwitchAction);
  EXPECT_TRUE(launcher.showSwitchAction);

  ASSERT_EQ(own.modes.Size(), 2);
  const WeaponModeType& single = *own.modes[0];
  const WeaponModeType& self = *own.modes[1];
  EXPECT_STREQ(single.GetName().CStr(), "Single");
  EXPECT_STREQ(single.recoilProne.CStr(), "kick");
  EXPECT_EQ(self.multiplier, 2);
  // The range slopes: 0.2 at 0 m, 0.8 at 100 m, 0.4 at 300 m; equal ranges give the sentinels.
  EXPECT_FLOAT_EQ(self.slopeLow, 0.006f);
  EXPECT_FLOAT_EQ(self.slopeHigh, -0.002f);
  EXPECT_FLOAT_EQ(single.slopeLow, 1e10f * (0.8f - 0.2f));
  EXPECT_FLOAT_EQ(single.slopeHigh, -1e10f * (0.8f - 0.4f));
  EXPECT_FLOAT_EQ(rifle->GetMaxRange(), 300.0f);

  // Magazine types are the bank's, shared whatever the case of their names.
  ASSERT_EQ(own.magazines.Size(), 3);
  EXPECT_EQ(own.magazines[0].GetRef(), own.magazines[1].GetRef());
  EXPECT_EQ(own.typicalMagazine.GetRef(), own.magazines[0].GetRef());
  EXPECT_TRUE(own.CanUseMagazine(MagazineTypes().New("belt").GetRef()));
  EXPECT_FALSE(own.CanUseMagazine(MagazineTypes().New("Grenade").GetRef()));
  EXPECT_TRUE(launcher.CanUseMagazine(MagazineTypes().New("Grenade").GetRef()));
  EXPECT_EQ(launcher.flashLight.GetRef(), nullptr);

  // A flash-light class of seven entries gives a light; one of six none, silently.
  const Ref<WeaponType> lamp = WeaponTypes().New("Lamp");
  ASSERT_TRUE(lamp->muzzles[0]->flashLight.NotNull());
  const FlashLigthInfo& light = *lamp->muzzles[0]->flashLight;
  EXPECT_FLOAT_EQ(light.color.a, 1.0f);
  EXPECT_FLOAT_EQ(light.ambient.a, 0.5f);
  EXPECT_FLOAT_EQ(light.scale.z, 3.0f);
  EXPECT_STREQ(light.direction.CStr(), "flash_dir");
  EXPECT_EQ(WeaponTypes().New("Six")->muzzles[0]->flashLight.GetRef(), nullptr);
  EXPECT_FALSE(log_.AnyContains("flashLight")) << "a malformed flash light is dropped without a report";
  EXPECT_FALSE(log_.AnyContains("No entry"));
}

TEST_F(WeaponTypeLoad, APrivateWeaponWarnsAndStillLoadsANetworkNameIsOnlyFound) {
  Parse("class Hidden : Default { scope = 0; displayName = \"hidden\"; };");
  const Ref<WeaponType> hidden = WeaponTypes().New("Hidden");
  EXPECT_TRUE(log_.AnyContains("Error: creating weapon Hidden with scope=private"));
  EXPECT_STREQ(hidden->displayName.CStr(), "hidden");
  ASSERT_EQ(hidden->muzzles.Size(), 1);

  const int size = WeaponTypes().Size();
  log_.Clear();
  EXPECT_EQ(WeaponTypes().Find("hidden").GetRef(), hidden.GetRef());
  EXPECT_TRUE(WeaponTypes().Find("Unheard").IsNull());
  EXPECT_TRUE(MagazineTypes().Find("Unheard").IsNull());
  EXPECT_EQ(WeaponTypes().Size(), size);
  EXPECT_EQ(log_.Logs().size(), 2u);
  // A name from configuration or a local script still makes a stored type.
  EXPECT_TRUE(WeaponTypes().New("Unheard").NotNull());
  EXPECT_EQ(WeaponTypes().Size(), size + 1);

  // A saved reference names the class and resolves through the bank.
  ParamArchiveSave save(1);
  Ref<WeaponType> saved = hidden;
  ASSERT_EQ(SerializeWeaponType(save, saved), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("name=\"Hidden\";"), std::string::npos) << text;
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  Ref<WeaponType> loaded;
  ASSERT_EQ(SerializeWeaponType(load, loaded), LSOK);
  EXPECT_EQ(loaded.GetRef(), hidden.GetRef());
}

TEST_F(WeaponTypeLoad, MagazineKeysAreStoredInTheirDerivedForms) {
  ASSERT_EQ(config_test::ParseText(MainConfig(), std::string(kMagazines) +
                                                     "class CfgAmmo { class Bullet { simulation = \"shotBullet\"; }; };"
                                                     " class CfgVehicles { class Box { scope = 0; }; };"),
            0);
  const Ref<MagazineType> mag = MagazineTypes().New("Mag30");
  EXPECT_STREQ(mag->reloadAction.CStr(), "ReloadMagazine");
  EXPECT_FLOAT_EQ(mag->invInitSpeed, 0.00125f);
  EXPECT_FLOAT_EQ(mag->value, 1.0f);
  EXPECT_FLOAT_EQ(mag->maxThrowHoldTime, 2.0f);
  const Ref<MagazineType> belt = MagazineTypes().New("Belt");
  EXPECT_STREQ(belt->reloadAction.CStr(), "ReloadBelt");
  EXPECT_EQ(belt->invInitSpeed, 1e10f);
  EXPECT_FLOAT_EQ(belt->value, 3.0f);
  EXPECT_EQ(belt->count, 100);
  EXPECT_STREQ(belt->GetPictureName().CStr(), "Belt");
  EXPECT_TRUE(mag->ammo.IsNull());
  // The ammunition comes from the vehicle-type bank; a missing class and a class of another
  // kind leave none.
  const Ref<MagazineType> shot = MagazineTypes().New("Shot");
  ASSERT_TRUE(shot->ammo.NotNull());
  EXPECT_EQ(shot->ammo.GetRef(), VehicleTypes().New("Bullet").GetRef());
  EXPECT_TRUE(MagazineTypes().New("Lost")->ammo.IsNull());
  EXPECT_TRUE(log_.AnyContains("No class Nowhere"));
  EXPECT_TRUE(MagazineTypes().New("Boxed")->ammo.IsNull());
  EXPECT_TRUE(log_.AnyContains("No ammo class Box"));
}

TEST(WeaponModeRanges, ThePreferredRangeAndTheProbabilityAtADistance) {
  struct Case {
    float minP, midP, maxP;
    float preferred, probability;
  };
  // Ranges 50 / 200 / 600 m.
  const Case cases[] = {{0.3f, 0.5f, 0.4f, 200.0f, 0.5f},  // the middle is best
                        {0.5f, 0.3f, 0.9f, 50.0f, 0.5f},   // the middle is no better than the near end
                        {0.2f, 0.5f, 0.8f, 600.0f, 0.8f},  // rising to the far end
                        {0.5f, 0.5f, 0.9f, 50.0f, 0.5f}};  // equal is not better
  for (const Case& c : cases) {
    WeaponModeType mode;
    mode.minRange = 50.0f;
    mode.midRange = 200.0f;
    mode.maxRange = 600.0f;
    mode.minRangeProbab = c.minP;
    mode.midRangeProbab = c.midP;
    mode.maxRangeProbab = c.maxP;
    float probability = -1.0f;
    EXPECT_EQ(mode.GetPreferredRange(&probability), c.preferred) << c.minP << " " << c.midP << " " << c.maxP;
    EXPECT_EQ(probability, c.probability);
    EXPECT_EQ(mode.GetProbabilityAt(40.0f), 0.0f);
    EXPECT_EQ(mode.GetProbabilityAt(601.0f), 0.0f);
    EXPECT_NEAR(mode.GetProbabilityAt(125.0f), (c.minP + c.midP) * 0.5f, 1e-6f);
    EXPECT_NEAR(mode.GetProbabilityAt(400.0f), (c.midP + c.maxP) * 0.5f, 1e-6f);
  }
}

// The best probability over an interval: 0 when the mode's ranges miss it, the ends' values
// (an end beyond the mode's range takes that range's own), the middle when it lies strictly
// inside and is no worse.
TEST(WeaponModeRanges, TheBestProbabilityOverAnInterval) {
  WeaponModeType mode;
  mode.minRange = 50.0f;
  mode.midRange = 200.0f;
  mode.maxRange = 600.0f;
  mode.minRangeProbab = 0.3f;
  mode.midRangeProbab = 0.5f;
  mode.maxRangeProbab = 0.4f;
  const struct {
    float nearDistance, farDistance, want;
  } cases[] = {
      {601.0f, 900.0f, 0.0f},   // beyond maxRange
      {0.0f, 49.0f, 0.0f},      // short of minRange
      {0.0f, 100.0f, 0.3f + 0.2f * 50.0f / 150.0f},   // the far end beats the near end's minRangeProbab
      {100.0f, 150.0f, 0.3f + 0.2f * 100.0f / 150.0f},  // both inside the rising part: the far end
      {100.0f, 300.0f, 0.5f},   // the middle inside and better
      {200.0f, 300.0f, 0.5f},   // the middle at an end is that end's value
      {300.0f, 1000.0f, 0.475f},  // the near end beats the far end's maxRangeProbab
      {0.0f, 1000.0f, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nearDistance << ".." << c.farDistance);
    EXPECT_NEAR(mode.GetBestProbability(c.nearDistance, c.farDistance), c.want, 1e-5f);
  }
  // A middle no better than an end is not taken.
  mode.maxRangeProbab = 0.9f;
  EXPECT_NEAR(mode.GetBestProbability(100.0f, 700.0f), 0.9f, 1e-6f);
}

}  // namespace
