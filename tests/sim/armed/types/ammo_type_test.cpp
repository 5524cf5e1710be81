// The ammunition type's load from a CfgAmmo class through the type bank: stored forms of the
// keys, the hit-sound lists, the simulation kinds and the hit effects.

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Loads ammunition classes from config text through the global type bank, then checks the stored
// fields, the logged messages and the cartridge binding. Each test parses its own classes behind a
// shared Default class, so it spells out just the keys it cares about. It then asks the bank for a
// type by name and reads the result. The config and the bank outlive a test, so the fixture clears
// both before and after.
const char* kDefault =
    "class Default { scope = 0; model = \"\"; simulation = \"\"; cost = 0; hit = 0; indirectHit = 0;"
    " indirectHitRange = 1; maxControlRange = 0; maneuvrability = 0; trackOversteer = 1; trackLead = 0; thrust = 0;"
    " thrustTime = 0; initTime = 0; explosionTime = 0; fuseDistance = 0; maxSpeed = 0; sideAirFriction = 1;"
    " simulationStep = 0.05; typicalSpeed = 900; visibleFire = 0; audibleFire = 0; visibleFireTime = 0; irLock = 0;"
    " laserLock = 0; nvLock = 0; artilleryLock = 0; airLock = 0; manualControl = 0; explosive = 0; caliber = 0;"
    " deflecting = 0; weaponLockSystem = 0; cmImmunity = 1; explosionEffects = \"\"; craterEffects = \"\";"
    " class HitEffects { hitMetal = \"ImpactMetal\"; }; effectsMissile = \"\"; effectsSmoke = \"\"; timeToLive = 10;"
    " hitGroundSoft[] = {}; hitGroundHard[] = {}; hitMan[] = {}; hitArmor[] = {}; hitIron[] = {}; hitBuilding[] = {};"
    " hitFoliage[] = {}; hitWood[] = {}; hitGlass[] = {}; hitGlassArmored[] = {}; hitPlastic[] = {};"
    " hitConcrete[] = {}; hitRubber[] = {}; hitMetalplate[] = {}; hitMetal[] = {}; hitDefault[] = {};"
    " soundFly[] = {\"\", 1, 1}; soundEngine[] = {\"\", 1, 1}; supersonicCrackNear[] = {\"\", 1, 1};"
    " supersonicCrackFar[] = {\"\", 1, 1}; tracerColor[] = {1, 1, 1, 1}; tracerColorR[] = {1, 1, 1, 1};"
    " whistleDist = 0; whistleOnFire = 0; cartridge = \"\"; proxyShape = \"\"; };";

class AmmoTypeLoad : public ::testing::Test {
protected:
  void SetUp() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  void TearDown() override {
    // The fixture's own reference goes first, then the bank's types, and last the config classes
    // they were loaded from.
    held_ = Ref<EntityType>();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  // Text in `before` lands at root level ahead of CfgAmmo, which lets a test add other root
  // classes such as CfgVehicles.
  void Parse(const std::string& classes, const std::string& before = "") {
    ASSERT_EQ(config_test::ParseText(MainConfig(), (before + "class CfgAmmo { " + std::string(kDefault) + classes + " };").c_str()), 0);
  }
  // The pointer is borrowed: held_ keeps the type referenced just until the next call replaces it,
  // so finish with one type before asking for another. A type of another kind gives null through
  // the cast.
  AmmoType* Ammo(const char* name) {
    held_ = VehicleTypes().New(name);
    return dynamic_cast<AmmoType*>(held_.GetRef());
  }
  Ref<EntityType> held_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(AmmoTypeLoad, KeysAreStoredInTheirDerivedForms) {
  Parse("class Bullet : Default { simulation = \"SHOTBULLET\"; deflecting = 30; typicalSpeed = 900; explosionTime = 0;"
        " timeToLive = -1; hitMetal[] = {\"m1\", 0.25, \"m2\", 0.75}; m1[] = {\"metal1\", 1, 1}; m2[] = {\"metal2\", 1, 1};"
        " hitDefault[] = {\"m2\", 1}; }; class Lofted : Default { simulation = \"shotRocket\"; artilleryLock = 1;"
        " airFriction = 0.3; explosionTime = 2; timeToLive = 0; class CamShakeFire { power = 2; }; };"
        " class Odd : Default { simulation = \"shotLaser\"; };");
  AmmoType* bullet = Ammo("Bullet");
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(bullet->simulation, AmmoShotBullet);
  // 30 is stored as 0.5, the sine of 30 degrees; the typical speed is stored squared, 900 * 900 =
  // 810000.
  EXPECT_FLOAT_EQ(bullet->deflecting, 0.5f);
  EXPECT_FLOAT_EQ(bullet->typicalSpeedSq, 810000.0f);
  // An explosionTime of 0 and a negative timeToLive both become FLT_MAX, while a timeToLive of 0
  // stays 0, as Lofted shows below.
  EXPECT_EQ(bullet->explosionTime, FLT_MAX);
  EXPECT_EQ(bullet->timeToLive, FLT_MAX);
  // No class here sets airFriction for Bullet, so this is the load's own default.
  EXPECT_FLOAT_EQ(bullet->airFriction, -0.0005f);
  EXPECT_FLOAT_EQ(bullet->sideAirFriction, 1.0f);
  // The lists sit in declaration order whatever order the load reads them in.
  ASSERT_EQ(bullet->hitSounds[14].Size(), 2);  // hitMetal
  // A list holds name and probability pairs; each name points to a sound entry of the class, so
  // "m2" ends as metal2 with the extension added.
  EXPECT_STREQ(bullet->hitSounds[14][1].name.CStr(), "metal2.wss");
  EXPECT_FLOAT_EQ(bullet->hitSounds[14][0].probability, 0.25f);
  ASSERT_EQ(bullet->hitSounds[0].Size(), 1);  // hitDefault
  EXPECT_EQ(bullet->hitSounds[15].Size(), 0);
  EXPECT_EQ(bullet->PickBulletFlySound(0.5f), nullptr);
  EXPECT_STREQ(bullet->GetHitEffect("HITMETAL").CStr(), "ImpactMetal");
  // HitEffects has no hitGlass entry, so the lookup falls back to a general effect; the line above
  // shows that key case is ignored.
  EXPECT_STREQ(bullet->GetHitEffect("hitGlass").CStr(), "ImpactEffectsSmall");

  AmmoType* lofted = Ammo("Lofted");
  ASSERT_NE(lofted, nullptr);
  EXPECT_EQ(lofted->simulation, AmmoShotMissile);
  // With artilleryLock set, both frictions are zero, despite the written 0.3 and the inherited
  // side value of 1.
  EXPECT_EQ(lofted->airFriction, 0.0f);
  EXPECT_EQ(lofted->sideAirFriction, 0.0f);
  EXPECT_FLOAT_EQ(lofted->explosionTime, 2.0f);
  EXPECT_EQ(lofted->timeToLive, 0.0f);
  EXPECT_TRUE(lofted->camShakeFire.defined);
  EXPECT_FLOAT_EQ(lofted->camShakeFire.power, 2.0f);
  EXPECT_FALSE(lofted->camShakeHit.defined);

  AmmoType* odd = Ammo("Odd");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->simulation, AmmoNone);
  // An unknown simulation leaves a log line but raises no severity message, so the check below
  // still holds.
  EXPECT_TRUE(log_.AnyContains("Odd: Bad ammo simulation shotLaser"));
  // The streamed text is evaluated just when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(log_.Severities().empty()) << log_.Severities().front().second;
}

TEST_F(AmmoTypeLoad, HitSoundListsAreReadInTheirOwnOrder) {
  // Bare does not derive from Default, so its missing hit lists are reported one by one, and the
  // log shows the reading order.
  Parse("class Bare { scope = 0; model = \"\"; simulation = \"\"; };");
  ASSERT_NE(Ammo("Bare"), nullptr);
  std::string order;
  for (const auto& [severity, line] : log_.Severities()) {
    if (line.find(".hit") == std::string::npos) continue;
    const size_t quote = line.rfind("'.");
    // The search runs back from the closing quote, so it skips the message's final full stop and
    // finds the dot before the key.
    const size_t dot = line.rfind('.', quote);
    const std::string key = line.substr(dot + 1, quote - dot - 1);
    // The plain "hit" key also passes the ".hit" filter but is no sound list.
    if (key != "hit") order += key + " ";
  }
  EXPECT_EQ(order,
            "hitGroundSoft hitGroundHard hitMan hitArmor hitIron hitBuilding hitFoliage hitWood hitGlass "
            "hitGlassArmored hitPlastic hitConcrete hitRubber hitMetalplate hitMetal hitDefault ");
}

TEST_F(AmmoTypeLoad, ShapeUseBindsTheCartridgeAndTheLoadForcesMirroring) {
  Parse("class Cased : Default { reversed = 0; cartridge = \"Case\"; }; class Lost : Default { cartridge = \"NoSuchCase\"; };",
        "class CfgVehicles { class Case { scope = 0; model = \"\"; simulation = \"\"; }; }; ");
  AmmoType* cased = Ammo("Cased");
  ASSERT_NE(cased, nullptr);
  // The config says reversed = 0, yet the loaded type is reversed.
  EXPECT_TRUE(cased->IsReversed());
  // Loading alone leaves the cartridge unbound; the shape reference binds it and the release drops
  // it again.
  EXPECT_EQ(cased->cartridgeType.GetRef(), nullptr);
  cased->AddShapeRef();
  ASSERT_NE(cased->cartridgeType.GetRef(), nullptr);
  EXPECT_STREQ(cased->cartridgeType->GetName().CStr(), "Case");
  cased->ReleaseShapeRef();
  EXPECT_EQ(cased->cartridgeType.GetRef(), nullptr);
  // This must come before Lost is used, because the log gathers messages for the whole test.
  EXPECT_FALSE(log_.AnyContains("unable to create ammo cartridge"));

  AmmoType* lost = Ammo("Lost");
  ASSERT_NE(lost, nullptr);
  // A cartridge that can't be created leaves the pointer null with a warning, and the shape
  // reference is still released as usual.
  lost->AddShapeRef();
  EXPECT_EQ(lost->cartridgeType.GetRef(), nullptr);
  EXPECT_TRUE(log_.AnyContains("Warning: unable to create ammo cartridge: NoSuchCase"));
  lost->ReleaseShapeRef();
}

}  // namespace
