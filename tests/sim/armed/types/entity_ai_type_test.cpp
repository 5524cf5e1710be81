// The AI type's load from a CfgVehicles class: the derived values, the keys it reads in order
// (a missing one reported where the load reads it) and the two-level sound tables.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Every key the load reads without a default, with a value, in a base class.
const char* kBase =
    "class All { scope = 0; model = \"\"; simulation = \"\"; accuracy = 0.5; camouflage = 2; audible = 3;"
    " displayName = \"Thing\"; textSingular = \"thing\"; speechSingular[] = {\"Thing\"}; textPlural = \"things\";"
    " speechPlural[] = {\"Things\"}; weaponSlots = 1; spotableNightLightsOff = 0.1; spotableDarkNightLightsOff = 0.2;"
    " spotableNightLightsOn = 4; visibleNightLightsOff = 0.1; visibleNightLightsOn = 0.2; nameSound = \"\"; side = 3;"
    " destrType = \"DestructDefault\"; picture = \"\"; portrait = \"\"; icon = \"\"; cost = 1000; fuelCapacity = 100;"
    " armor = 30; damageResistance = 0.1; extCameraPosition[] = {0, 2, -10}; groupCameraPosition[] = {0, 5, -30};"
    " maxSpeed = 36; limitedSpeedCoef = 0.22; secondaryExplosion = -1; sensitivity = 2.5; sensitivityEar = 0.1;"
    " brakeDistance = 5; precision = 2; formationX = 10; formationZ = 20; formationTime = 4; steerAheadSimul = 1;"
    " steerAheadPlan = 2; class ViewPilot { initAngleY = 0; minAngleY = -100; maxAngleY = 100; initAngleX = 5;"
    " minAngleX = -30; maxAngleX = 60; initFov = 0.7; minFov = 0.9; maxFov = 0.5; };"
    " class HeadLimits { initAngleY = 0; minAngleY = -90; maxAngleY = 90; initAngleX = 0; minAngleX = -40;"
    " maxAngleX = 50; }; predictTurnSimul = 1; predictTurnPlan = 2;"
    " minFireTime = 20; enableWatch = 0; enableRadio = 1; transportFuel = 0; transportRepair = 0; transportAmmo = 0;"
    " transportMaxWeapons = 0; transportMaxMagazines = 0; transportMaxBackpacks = 5; lockDetectionSystem = 0;"
    " incommingMisslieDetectionSystem = 0; class TransportWeapons {}; class TransportMagazines {}; alwaysTarget = 0;"
    " irTarget = 1; irScanToEyeFactor = 1; irScanRangeMin = 0; irScanRangeMax = 0; irScanGround = 1; nightVision = 1;"
    " laserScanner = 0; laserTarget = 0; nvTarget = 0; artilleryTarget = 0; artilleryScanner = 0; commanderCanSee = 31;"
    " driverCanSee = 2; gunnerCanSee = 4; radarType = 0; attendant = 0; engineer = 0; preferRoads = 0;"
    " unitInfoType = \"UnitInfoSoldier\"; hideUnitInfo = 0; soundEngine[] = {\"\", 1, 1}; soundEnviron[] = {\"steps\", 0.5, 1};"
    " soundDammage[] = {\"\", 1, 1}; soundCrash[] = {\"\", 1, 1}; soundLandCrash[] = {\"\", 1, 1};"
    " soundWaterCrash[] = {\"\", 1, 1}; soundGetIn[] = {\"\", 1, 1}; soundGetOut[] = {\"\", 1, 1};"
    " soundServo[] = {\"\", 1, 1}; soundEngineOnInt[] = {\"\", 1, 1}; soundEngineOffInt[] = {\"\", 1, 1};"
    " soundEngineOnExt[] = {\"\", 1, 1}; soundEngineOffExt[] = {\"\", 1, 1}; soundLocked[] = {\"\", 1, 1};"
    " soundIncommingMissile[] = {\"\", 1, 1}; class SoundEnvironExt {}; weapons[] = {}; magazines[] = {};"
    " threat[] = {0.1, 0.2, 0.3}; type = 1; reversed = 1; HeadAimDown = 0; };";

class EntityAITypeLoad : public ::testing::Test {
protected:
  // The parent classes' types wait in the type bank: they go before the classes.
  void SetUp() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  void TearDown() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  // The AI type of the CfgVehicles class, loaded as the bank loads it.
  // `roots` are more root classes of the same text.
  Ref<EntityAIType> Load(const std::string& classes, const char* name, const std::string& roots = "") {
    EXPECT_EQ(config_test::ParseText(MainConfig(), (roots + "class CfgVehicles { " + std::string(kBase) + classes + " };").c_str()), 0);
    const ParamEntryPtr cls = MainConfig().FindEntry("CfgVehicles")->FindEntry(name);
    Ref<EntityAIType> type(new EntityAIType(cls));
    type->Load(cls, "");
    return type;
  }
  test_support::RecordingFrameFunctions log_;
};

TEST_F(EntityAITypeLoad, DerivedValuesFollowTheirKeys) {
  const Ref<EntityAIType> plain = Load(
      "class Bare : All { armor = 0; maxSpeed = 0; formationTime = 0; isbackpack = 0; HeadAimDown = 10; nightVision = 1; };"
      " class Armed : All { armor = 1; irScanRange = 500; irScanRangeMin = 5; irScanRangeMax = 7; irScanToEyeFactor = 3; };"
      " class Voiced : All { class SpeechVariants { class English { speechSingular[] = {\"a\"}; speechPlural[] = {\"b\"}; };"
      " class english { speechSingular[] = {\"c\"}; speechPlural[] = {\"d\"}; }; }; };",
      "Bare");
  EXPECT_FLOAT_EQ(plain->_invArmor, 1e10f);
  EXPECT_FLOAT_EQ(plain->_logArmor, 25.0f);
  EXPECT_FLOAT_EQ(plain->_invMaxSpeed, 1e10f);
  EXPECT_FLOAT_EQ(plain->_invFormationTime, 1e10f);
  EXPECT_EQ(plain->_transportMaxBackpacks, 0);
  EXPECT_FALSE(plain->IsBackpack());
  EXPECT_NEAR(plain->_headAimDown, -0.17453292f, 1e-6f);
  EXPECT_FALSE(plain->_nightVision);
  // The larger of brakeDistance and precision.
  EXPECT_EQ(plain->GetStopDistance(), 5.0f);

  const ParamEntryPtr vehicles = MainConfig().FindEntry("CfgVehicles");
  Ref<EntityAIType> armed(new EntityAIType(vehicles->FindEntry("Armed")));
  armed->Load(vehicles->FindEntry("Armed"), "");
  EXPECT_FLOAT_EQ(armed->_invArmor, 1.0f);
  EXPECT_FLOAT_EQ(armed->_logArmor, 0.0f);
  EXPECT_FLOAT_EQ(armed->_invMaxSpeed, 0.1f);
  EXPECT_FLOAT_EQ(armed->_invFormationTime, 0.25f);
  EXPECT_FLOAT_EQ(armed->_irScanRangeMin, 500.0f);
  EXPECT_FLOAT_EQ(armed->_irScanRangeMax, 500.0f);
  EXPECT_FLOAT_EQ(armed->_irScanToEyeFactor, 1.0f);
  EXPECT_EQ(armed->_transportMaxBackpacks, 5);
  EXPECT_EQ(armed->_displayNameShort, armed->_displayName);
  EXPECT_EQ(armed->_unitInfoType.Size(), 1);
  EXPECT_EQ(armed->typicalSide, 3);
  EXPECT_EQ(armed->typeClass, 1);
  EXPECT_FLOAT_EQ(armed->classValue[2], 0.3f);
  EXPECT_FLOAT_EQ(armed->cost, 1000.0f);
  EXPECT_EQ(armed->_lockTargetsAction, 28);
  EXPECT_FLOAT_EQ(armed->_maxEnvironVolume, 0.5f);
  // The view classes: ViewPilot as a view-optics record (its field of view range takes in the
  // initial one), HeadLimits in degrees as written.
  EXPECT_FLOAT_EQ(armed->_viewPilot.initAngleX, 5.0f);
  EXPECT_FLOAT_EQ(armed->_viewPilot.maxAngleX, 60.0f);
  EXPECT_FLOAT_EQ(armed->_viewPilot.minAngleY, -100.0f);
  EXPECT_FLOAT_EQ(armed->_viewPilot.minFov, 0.7f);
  EXPECT_FLOAT_EQ(armed->_viewPilot.maxFov, 0.7f);
  EXPECT_FLOAT_EQ(armed->_headLimits.minAngleX, -40.0f);
  EXPECT_FLOAT_EQ(armed->_headLimits.maxAngleX, 50.0f);
  EXPECT_FLOAT_EQ(armed->_headLimits.maxAngleY, 90.0f);

  Ref<EntityAIType> voiced(new EntityAIType(vehicles->FindEntry("Voiced")));
  voiced->Load(vehicles->FindEntry("Voiced"), "");
  ASSERT_EQ(voiced->_speechVariants.Size(), 1);
  EXPECT_STREQ(voiced->_speechVariants[0].speechSingular[0].CStr(), "a");
  EXPECT_TRUE(log_.Severities().empty()) << log_.Severities().front().second;
}

// The infrared scan range follows the view distance between the type's bounds; the lower bound
// applies first, so crossed bounds give the upper one.
TEST_F(EntityAITypeLoad, InfraredScanRangeFollowsTheViewDistanceWithinItsBounds) {
  const Ref<EntityAIType> scan =
      Load("class Scan : All { irScanToEyeFactor = 2; irScanRangeMin = 500; irScanRangeMax = 3000; };", "Scan");
  const Ref<EntityAIType> crossed =
      Load("class Crossed : All { irScanToEyeFactor = 1; irScanRangeMin = 4000; irScanRangeMax = 1000; };", "Crossed");
  const struct {
    const EntityAIType* type;
    float viewDistance, range;
  } cases[] = {
      {scan.GetRef(), 1000.0f, 2000.0f}, {scan.GetRef(), 100.0f, 500.0f},        {scan.GetRef(), 5000.0f, 3000.0f},
      {crossed.GetRef(), 2000.0f, 1000.0f}, {crossed.GetRef(), 100.0f, 1000.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(c.type->GetIRScanRange(c.viewDistance), c.range) << c.type->GetName().CStr() << " at " << c.viewDistance;
  }
}

TEST_F(EntityAITypeLoad, AssembleInfoGivesTheAssemblyKind) {
  const std::string parts =
      "class Plain : All {};"
      " class Primary : All { class assembleInfo { primary = 1; base = \"B\"; assembleTo = \"Gun\"; displayName = \"D\"; dissasembleTo[] = {}; }; };"
      " class Secondary : All { class assembleInfo { primary = 0; base = \"\"; assembleTo = \"Gun\"; displayName = \"\"; dissasembleTo[] = {}; }; };"
      " class Gun : All { class assembleInfo { primary = 0; base = \"\"; assembleTo = \"\"; displayName = \"\"; dissasembleTo[] = {\"Tube\", \"Legs\"}; }; };";
  const struct {
    const char* name;
    int kind;
    const char* assembleTo;
    const char* part0;
    const char* part1;
  } rows[] = {{"Plain", 4, "", "", ""}, {"Primary", 0, "Gun", "", ""}, {"Secondary", 1, "Gun", "", ""}, {"Gun", 3, "", "Tube", "Legs"}};
  for (const auto& row : rows) {
    MainConfig().Clear();
    const Ref<EntityAIType> type = Load(parts, row.name);
    const EntityType::AssembleInfo& info = type->GetAssembleInfo();
    EXPECT_EQ(info.kind, row.kind) << row.name;
    EXPECT_STREQ(info.assembleTo.CStr(), row.assembleTo) << row.name;
    EXPECT_STREQ(info.disassembleTo[0].CStr(), row.part0) << row.name;
    EXPECT_STREQ(info.disassembleTo[1].CStr(), row.part1) << row.name;
  }
  EXPECT_STREQ(Load(parts, "Primary")->GetAssembleInfo().base.CStr(), "B");
  EXPECT_TRUE(log_.Severities().empty()) << log_.Severities().front().second;
}

TEST_F(EntityAITypeLoad, MissingKeysAreReportedInTheOrderTheLoadReadsThem) {
  // A class of its own, without the base: every required key of the AI type is missing.
  Load("class Empty { scope = 2; model = \"\"; simulation = \"\"; };", "Empty");
  std::vector<std::string> keys;
  for (const auto& [severity, line] : log_.Severities()) {
    const size_t at = line.find("No entry '");
    if (at == std::string::npos) continue;
    const size_t end = line.find('\'', at + 10);
    std::string path = line.substr(at + 10, end - at - 10);
    keys.push_back(path.substr(path.find_last_of("/.") + 1));
  }
  const std::vector<std::string> expected = {
      "accuracy", "camouflage", "audible", "displayName", "textSingular", "speechSingular", "textPlural",
      "speechPlural", "weaponSlots", "spotableNightLightsOff", "spotableDarkNightLightsOff", "spotableNightLightsOn",
      "visibleNightLightsOff", "visibleNightLightsOn", "nameSound", "side", "destrType", "picture", "portrait", "icon",
      "cost", "fuelCapacity", "armor", "damageResistance", "extCameraPosition", "groupCameraPosition", "maxSpeed",
      "limitedSpeedCoef", "secondaryExplosion", "sensitivity", "sensitivityEar", "brakeDistance", "precision",
      "formationX", "formationZ", "formationTime", "steerAheadSimul", "steerAheadPlan", "ViewPilot", "HeadLimits",
      "predictTurnSimul", "predictTurnPlan", "minFireTime", "enableWatch", "enableRadio", "transportFuel",
      "transportRepair", "transportAmmo", "transportMaxWeapons", "transportMaxMagazines", "transportMaxBackpacks",
      "lockDetectionSystem", "incommingMisslieDetectionSystem", "TransportWeapons", "TransportMagazines",
      "alwaysTarget", "irTarget", "irScanToEyeFactor", "irScanRangeMin", "irScanRangeMax", "irScanGround",
      "nightVision", "laserScanner", "laserTarget", "nvTarget", "artilleryTarget", "artilleryScanner",
      "commanderCanSee", "driverCanSee", "gunnerCanSee", "radarType", "attendant", "engineer", "preferRoads",
      "unitInfoType", "hideUnitInfo", "soundEngine", "soundEnviron", "soundDammage", "soundCrash", "soundLandCrash",
      "soundWaterCrash", "soundGetIn", "soundGetOut", "soundServo", "soundEngineOnInt", "soundEngineOffInt",
      "soundEngineOnExt", "soundEngineOffExt", "soundLocked", "soundIncommingMissile", "SoundEnvironExt", "weapons",
      "magazines", "threat", "type", "reversed", "HeadAimDown",
  };
  EXPECT_EQ(keys, expected);
}

TEST_F(EntityAITypeLoad, EnvironmentSoundsPickAVariantOrFallBackToSoundEnviron) {
  const Ref<EntityAIType> type = Load(
      "class Walker : All { class SoundEnvironExt {"
      " normalExt[] = {{\"grass\", {\"g1\", 1, 1, 10}}, {\"grass\", {\"g2\", 0.9, 1, 10}}, {\"g0\", 1, 1, 10}};"
      " grass[] = {{\"top\", 0.3, 1, 10}, {\"top2\", 0.2, 1, 10}, {\"top3\", 0.7, 1, 10}};"
      " odd[] = {{\"o\", 1, 1}}; };"
      " class SoundEquipment { soldier[] = {{\"run\", {\"e1\", 1, 1, 10}}, {\"\", {\"skip\", 1, 1, 10}}}; }; };",
      "Walker");
  EXPECT_TRUE(log_.AnyContains("4 items expected in")) ;
  EXPECT_FLOAT_EQ(type->_maxEnvironVolume, 1.0f);
  // Entry b of class a; the index is round-half-even(x * n - 0.5), clamped.
  EXPECT_STREQ(type->GetEnvironSound("NormalExt", "GRASS", 0.0f).name.CStr(), "g1.wss");
  EXPECT_STREQ(type->GetEnvironSound("normalExt", "grass", 0.99f).name.CStr(), "g2.wss");
  // x * 2 - 0.5 = 0.5 rounds to 0 (even); 1.5 (x = 1) rounds to 2, clamped to 1.
  EXPECT_STREQ(type->GetEnvironSound("normalExt", "grass", 0.5f).name.CStr(), "g1.wss");
  EXPECT_STREQ(type->GetEnvironSound("normalExt", "grass", 1.0f).name.CStr(), "g2.wss");
  // Class b at the top level: three variants, x = 0.5 gives 1.5 - 0.5 = 1.
  EXPECT_STREQ(type->GetEnvironSound("none", "grass", 0.5f).name.CStr(), "top2.wss");
  EXPECT_STREQ(type->GetEnvironSound("none", "grass", 0.84f).name.CStr(), "top3.wss");
  // Class a's own variants; then soundEnviron.
  EXPECT_STREQ(type->GetEnvironSound("normalExt", "none", 0.3f).name.CStr(), "g0.wss");
  EXPECT_STREQ(type->GetEnvironSound("none", "none", 0.3f).name.CStr(), "steps.wss");
  // The equipment table: an entry with an empty sub-name is skipped.
  const SoundPars* run = type->GetTableSound(type->_soundEquipment, "Soldier", "run", 0.7f);
  ASSERT_NE(run, nullptr);
  EXPECT_STREQ(run->name.CStr(), "e1.wss");
  EXPECT_EQ(type->GetTableSound(type->_soundEquipment, "soldier", "", 0.7f), nullptr);
  EXPECT_EQ(type->GetTableSound(type->_soundEquipment, "nobody", "run", 0.7f), nullptr);
}

}  // namespace

namespace {

TEST_F(EntityAITypeLoad, WeaponsAndCargoComeThroughTheBanksAndGiveRangeAndThreat) {
  const Ref<EntityAIType> type = Load(
      "class Armed : All { weapons[] = {\"Gun\", \"GUN\"}; reversed = 0; class TransportWeapons { class G {"
      " weapon = \"gun\"; count = 2; }; }; };",
      "Armed",
      "class CfgWeapons { class Gun { muzzles[] = {\"this\"}; modes[] = {\"this\"}; minRange = 100; maxRange = 800; }; };");
  ASSERT_EQ(type->_weapons.Size(), 2);
  EXPECT_EQ(type->_weapons[0].GetRef(), type->_weapons[1].GetRef());
  EXPECT_EQ(type->_weapons[0].GetRef(), WeaponTypes().Peek("Gun"));
  ASSERT_EQ(type->_transportWeapons.Size(), 1);
  EXPECT_EQ(type->_transportWeapons[0].item.GetRef(), type->_weapons[0].GetRef());
  EXPECT_TRUE(type->IsSupplier());
  EXPECT_TRUE(type->HasWeaponCargo());
  EXPECT_FALSE(type->IsReversed());
  EXPECT_FLOAT_EQ(type->GetMaxWeaponRange(), 800.0f);
  // A top speed of 36 km/h widens the distance by 66 m each way: 850 m still reaches the
  // modes' 800 m, 900 m does not. Each weapon without a magazine weighs 1 per second.
  const EntityAIType::ThreatValues near = type->GetThreat(850.0f * 850.0f, 2.0f);
  EXPECT_FLOAT_EQ(near.v[0], 2 * 2.0f * 0.1f);
  EXPECT_FLOAT_EQ(near.v[2], 2 * 2.0f * 0.3f);
  EXPECT_FLOAT_EQ(type->GetThreat(900.0f * 900.0f, 2.0f).v[1], 0.0f);
  // The threat to a place counts the weapons that reach it, times the visibility weight; the
  // heading's cosine weighs nothing (a place behind is threatened as much).
  EXPECT_FLOAT_EQ(type->GetStrategicThreat(500.0f * 500.0f, 0.5f, 1.0f).v[1], 2 * 0.5f * 0.2f);
  EXPECT_FLOAT_EQ(type->GetStrategicThreat(500.0f * 500.0f, 0.5f, -1.0f).v[1], 2 * 0.5f * 0.2f);
  EXPECT_FLOAT_EQ(type->GetStrategicThreat(50.0f * 50.0f, 1.0f, 1.0f).v[1], 0.0f);  // inside minRange
  EXPECT_FLOAT_EQ(type->GetStrategicThreat(850.0f * 850.0f, 1.0f, 1.0f).v[1], 0.0f);
  const Ref<EntityAIType> plain = Load("class Plain : All {};", "Plain");
  EXPECT_TRUE(plain->IsReversed());
  EXPECT_FALSE(plain->HasWeaponCargo());
}

// A vehicle's turrets add their weapons' threat: the hull's gun, a turret's and its sub-turret's
// count once each; a gun out of reach adds nothing.
TEST(EntityAITypeThreat, TurretWeaponsAddToTheThreat) {
  auto gun = [](const char* name, float maxRange) {
    Ref<WeaponModeType> mode(new WeaponModeType("this"));
    mode->maxRange = maxRange;
    Ref<MuzzleType> muzzle(new MuzzleType("this"));
    muzzle->modes.Add(mode);
    Ref<WeaponType> weapon(new WeaponType(name));
    weapon->muzzles.Add(muzzle);
    return weapon;
  };
  const Ref<WeaponType> near = gun("Near", 500.0f), far = gun("Far", 5000.0f);
  Ref<TransportType> tank(new TransportType("Tank"));
  tank->classValue[1] = 0.5f;
  tank->_weapons.Add(near);
  Ref<TurretType> main(new TurretType());
  main->weapons.Add(far);
  main->weapons.Add(near);
  Ref<TurretType> commander(new TurretType());
  commander->weapons.Add(far);
  main->turrets.push_back(commander);
  tank->turretTypes.push_back(main);
  const struct {
    float distance;
    float threat;
  } rows[] = {{100.0f, 4.0f}, {1000.0f, 2.0f}, {6000.0f, 0.0f}};
  for (const auto& row : rows) {
    const EntityAIType::ThreatValues threat = tank->GetThreat(row.distance * row.distance, 1.0f);
    EXPECT_FLOAT_EQ(threat.v[0], row.threat) << row.distance;
    EXPECT_FLOAT_EQ(threat.v[1], 0.5f * row.threat) << row.distance;
    // The threat to a place at that distance, at half visibility, from any heading.
    const EntityAIType::ThreatValues place = tank->GetStrategicThreat(row.distance * row.distance, 0.5f, -0.3f);
    EXPECT_FLOAT_EQ(place.v[0], 0.5f * row.threat) << row.distance;
  }
  // The turrets' guns reach farther than the hull's.
  EXPECT_FLOAT_EQ(tank->GetMaxWeaponRange(), 5000.0f);
}

}  // namespace

namespace {

// An entity that moves on no surface of its own answers one shared empty sound.
TEST(EntityAIFullSurfaceSound, PlainEntitiesShareOneEmptyRecord) {
  Ref<EntityAIFull> a = new EntityAIFull(static_cast<EntityType*>(nullptr));
  Ref<EntityAIFull> b = new EntityAIFull(static_cast<EntityType*>(nullptr));
  EXPECT_EQ(&a->GetSurfaceSound(), &b->GetSurfaceSound());
  EXPECT_TRUE(a->GetSurfaceSound().name.IsEmpty());
}

}  // namespace

namespace {

// "destrType" holds a kind's number or its name; the default name and unknown ones leave the
// entity kind's own default.
TEST_F(EntityAITypeLoad, DestructionKindReadsNumbersAndNames) {
  const struct {
    const char* value;
    int kind;
  } cases[] = {{"\"DestructBuilding\"", DestructBuilding}, {"\"destructtree\"", DestructTree},
               {"\"DestructNo\"", DestructNo},             {"\"DestructDefault\"", -1},
               {"\"Crumble\"", -1},                        {"2", DestructEngine},
               {"9", -1}};
  for (const auto& c : cases) {
    MainConfig().Clear();
    const Ref<EntityAIType> type = Load(std::string("class Wall : All { destrType = ") + c.value + "; };", "Wall");
    EXPECT_EQ(type->destrType, c.kind) << c.value;
  }
}

}  // namespace
