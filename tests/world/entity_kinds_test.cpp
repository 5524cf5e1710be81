// Entity types loaded from configuration text through the type bank, and the entity and visual
// state each makes by its type class and simulation name, with the classes the world installs.

#include <gtest/gtest.h>

#include <string>

#include "armed/vehicle_type_bank.hpp"
#include "config/main_config.hpp"
#include "config/param_file.hpp"
#include "config/config_test_support.hpp"
#include "entity/entity.hpp"
#include "entity/visual_state.hpp"
#include "world/world.hpp"
#include "world_fixture.hpp"

namespace {

struct KindCase {
  const char* className;
  const char* entityClass;  // null: the type makes nothing
  const char* visualState;
};

std::string Vehicles(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::string text;
  for (const auto& [name, simulation] : rows) {
    text += std::string("class ") + name + " : All { scope = 2; simulation = \"" + simulation + "\"; };\n";
  }
  return text;
}

std::string NonAI(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::string text;
  for (const auto& [name, simulation] : rows) {
    text += std::string("class ") + name + " { model = \"\"; simulation = \"" + simulation + "\"; };\n";
  }
  return text;
}

const std::string& KindsConfig() {
  static const std::string text =
      "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };\n" +
      Vehicles({{"VAirplane", "airplane"}, {"VCar", "car"}, {"VMotorcycle", "motorcycle"}, {"VTank", "tank"},
                {"VZsu", "zsu"}, {"VShip", "ship"}, {"VHelicopter", "helicopter"}, {"VParachute", "parachute"},
                {"VSeaGull", "seagull"}, {"VSoldier", "soldier"}, {"VSoldierOld", "SoldierOld"},
                {"VInvisible", "invisible"}, {"VDoor", "door"}, {"VFlagCarrier", "flagcarrier"},
                {"VHouse", "house"}, {"VFire", "fire"}, {"VAnimatedHouse", "breakablehouseanimated"},
                {"VChurch", "church"}, {"VFountain", "fountain"}, {"VLaserTarget", "lasertarget"},
                {"VArtilleryMarker", "artillerymarker"}, {"VNVMarker", "nvmarker"}, {"VThing", "thing"},
                {"VVasi", "vasi"}, {"VCamera", "camera"}, {"VCamConstruct", "camconstruct"}}) +
      "};\nclass CfgNonAIVehicles {\n" +
      NonAI({{"NFlag", "flag"}, {"NDetector", "detector"}, {"NDetectorFlag", "detectorflag"},
             {"NStreetLamp", "streetlamp"}, {"NProxySubpart", "proxysubpart"}, {"NProxyCrew", "proxycrew"},
             {"NProxyWeapon", "proxyweapon"}, {"NMaverick", "maverickweapon"}, {"NSmokeSource", "SmokeSource"},
             {"NExplosion", "explosion"}, {"NCrater", "crater"}, {"NCraterOnVehicle", "crateronvehicle"},
             {"NSlop", "slop"}, {"NLightPoint", "lightpoint"}, {"NSmoke", "smoke"}, {"NDynamicSound", "dynamicsound"},
             {"NObjectDestructed", "objectdestructed"}, {"NDestructionEffects", "destructioneffects"},
             {"NAlwaysShow", "alwaysshow"}, {"NAlwaysHide", "alwayshide"}, {"NScud", "scud"}, {"NMark", "mark"}}) +
      "};\nclass CfgAmmo {\n" +
      NonAI({{"AParticles", "particlesource"}, {"AInventory", "proxyinventory"}, {"AAnimator", "animator"},
             {"ABullet", "shotBullet"}}) +
      "};\n";
  return text;
}

class EntityKinds : public world_test::WorldTest, public ::testing::WithParamInterface<KindCase> {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    VehicleTypes().Clear();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), KindsConfig()), 0);
  }
  void TearDown() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
    WorldTest::TearDown();
  }
};

TEST_P(EntityKinds, ATypeMakesTheEntityAndVisualStateOfItsSimulation) {
  const KindCase& c = GetParam();
  EntityType* type = VehicleTypes().New(c.className);
  ASSERT_NE(type, nullptr) << c.className;
  type->AddShapeRef();
  Ref<Object> object(type->CreateEntity(0));
  type->ReleaseShapeRef();
  if (!c.entityClass) {
    EXPECT_EQ(object.GetRef(), nullptr) << c.className;
    return;
  }
  ASSERT_NE(object.GetRef(), nullptr) << c.className;
  EXPECT_STREQ(object->GetClassToken().name, c.entityClass) << c.className;
  EXPECT_EQ(object->GetEntityType(), type);
  EXPECT_STREQ(object->GetVisualState()->GetClassToken().name, c.visualState) << c.className;
  Ref<ObjectVisualState> state(type->CreateVisualState());
  EXPECT_STREQ(state->GetClassToken().name, c.visualState) << c.className;
}

INSTANTIATE_TEST_SUITE_P(
    Simulations, EntityKinds,
    ::testing::Values(
        KindCase{"VAirplane", "AirplaneAuto", "AirplaneVisualState"}, KindCase{"VCar", "Car", "CarVisualState"},
        KindCase{"VMotorcycle", "Motorcycle", "MotorcycleVisualState"},
        KindCase{"VTank", "TankWithAI", "TankVisualState"}, KindCase{"VZsu", "TankWithAI", "TankVisualState"},
        KindCase{"VShip", "ShipWithAI", "ShipVisualState"},
        KindCase{"VHelicopter", "HelicopterAuto", "HelicopterVisualState"},
        KindCase{"VParachute", "ParachuteAuto", "ParachuteVisualState"},
        KindCase{"VSeaGull", "SeaGullAuto", "SeaGullVisualState"}, KindCase{"VSoldier", "Soldier", "ManVisualState"},
        KindCase{"VSoldierOld", "Soldier", "ManVisualState"},
        KindCase{"VInvisible", "InvisibleVehicle", "EntityVisualState"},
        KindCase{"VDoor", "Door", "TransportVisualState"},
        KindCase{"VFlagCarrier", "FlagCarrier", "EntityVisualState"},
        KindCase{"VHouse", "Building", "EntityVisualState"}, KindCase{"VFire", "Fireplace", "EntityVisualState"},
        KindCase{"VAnimatedHouse", "Building", "EntityVisualState"},
        KindCase{"VChurch", "Church", "EntityVisualState"}, KindCase{"VFountain", "Fountain", "EntityVisualState"},
        KindCase{"VLaserTarget", "LaserTarget", "EntityVisualState"},
        KindCase{"VArtilleryMarker", "ArtilleryMarkerTarget", "EntityVisualState"},
        KindCase{"VNVMarker", "NVMarkerTarget", "EntityVisualState"},
        KindCase{"VThing", "Thing", "EntityVisualState"}, KindCase{"VVasi", "VASILights", "EntityVisualState"},
        KindCase{"VCamera", "CameraVehicle", "EntityVisualState"},
        KindCase{"VCamConstruct", "CameraConstruct", "EntityVisualState"},
        KindCase{"NFlag", "Flag", "EntityVisualState"}, KindCase{"NDetector", "Detector", "EntityVisualState"},
        KindCase{"NDetectorFlag", nullptr, nullptr}, KindCase{"NStreetLamp", "StreetLamp", "EntityVisualState"},
        KindCase{"NProxySubpart", "ProxySubpart", "EntityVisualState"},
        KindCase{"NProxyCrew", "ProxyCrew", "EntityVisualState"},
        KindCase{"NProxyWeapon", "ObjectTyped", "EntityVisualState"},
        KindCase{"NMaverick", "ObjectTyped", "EntityVisualState"},
        KindCase{"NSmokeSource", "SmokeSourceVehicle", "EntityVisualState"},
        KindCase{"NExplosion", "Explosion", "EntityVisualState"}, KindCase{"NCrater", "Crater", "EntityVisualState"},
        KindCase{"NCraterOnVehicle", "CraterOnVehicle", "EntityVisualState"},
        KindCase{"NSlop", "Slop", "EntityVisualState"},
        KindCase{"NLightPoint", "LightPointEntity", "EntityVisualState"},
        KindCase{"NSmoke", "Smoke", "EntityVisualState"},
        KindCase{"NDynamicSound", "DynSoundSource", "EntityVisualState"},
        KindCase{"NObjectDestructed", "ObjectDestructed", "EntityVisualState"},
        KindCase{"NDestructionEffects", "DestructionEffects", "EntityVisualState"},
        KindCase{"NAlwaysShow", "ObjectTyped", "EntityVisualState"},
        KindCase{"NAlwaysHide", "ObjectTyped", "EntityVisualState"},
        KindCase{"NScud", "ObjectTyped", "EntityVisualState"}, KindCase{"NMark", nullptr, nullptr},
        KindCase{"#animator", "EntityAnimator", "EntityVisualState"},
        KindCase{"#particlesource", "CParticleSource", "EntityVisualState"},
        KindCase{"#smoke", "Smoke", "EntityVisualState"}, KindCase{"#lightpoint", "LightPointEntity", "EntityVisualState"},
        KindCase{"#camera", nullptr, nullptr}, KindCase{"#mark", nullptr, nullptr},
        KindCase{"AParticles", "CParticleSource", "EntityVisualState"},
        KindCase{"AInventory", "ObjectTyped", "EntityVisualState"},
        KindCase{"AAnimator", "EntityAnimator", "EntityVisualState"}, KindCase{"ABullet", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
      std::string name = info.param.className;
      if (name[0] == '#') name = "Internal_" + name.substr(1);
      return name;
    });

class EntityTypeLoading : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  void TearDown() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
    WorldTest::TearDown();
  }
  void Parse(const char* text) { ASSERT_EQ(config_test::ParseText(MainConfig(), text), 0); }
};

TEST_F(EntityTypeLoading, KeysOfTheClassAndItsParentAreRead) {
  Parse(
      "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };"
      " class Truck : All { scope = 2; model = \"data\\truck\"; simulation = \"Car\"; armorStructural = 0;"
      " placement = \"slope\"; featureSize = 3; htMin = 1; htMax = 2; afMax = 3; mfMax = 4; mFact = 5;"
      " class HitPoints { class HitEngine { name = \"motor\"; armor = 0.5; material = 2; passThrough = 1; };"
      " class HitHull { name = \"hull\"; armor = 2; material = 1; passThrough = 0.5; minimalHit = 0.2; }; }; }; };");
  EntityType* type = VehicleTypes().New("truck");
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->GetClassToken().name, "CarType");
  EXPECT_STREQ(type->GetModelPath().CStr(), "data\\truck.t3d");
  EXPECT_EQ(type->GetInvStructuralArmor(), 1e10f);
  EXPECT_EQ(type->GetPlacement(), PlacementSlope);
  EXPECT_EQ(type->GetFeatureSize(), 3.0f);
  EXPECT_FALSE(type->HasAllHeatValues());  // tBody is missing
  EXPECT_EQ(type->HeatValues()[4], 5.0f);
  EXPECT_EQ(type->GetBase(), VehicleTypes().New("All"));
  EXPECT_EQ(type->GetScope(), EntityType::kScopeProtected);

  // The model data (the hit points) is built with the first shape reference.
  Ref<Entity> truck(CreateEntityOfType(type, 0));
  ASSERT_NE(truck.GetRef(), nullptr);
  EXPECT_EQ(type->GetScope(), EntityType::kScopePublic);
  ASSERT_EQ(type->HitPoints().Size(), 2);
  EXPECT_EQ(truck->HitDamages().Size(), 2);
  EXPECT_EQ(type->FindHitPoint("HITHULL"), 1);
  EXPECT_EQ(type->HitPoints()[1].minimalHit, 0.2f);
  EXPECT_EQ(type->HitPoints()[0].minimalHit, 0.01f);
  EXPECT_EQ(type->FindHitPoint("HitWheel"), -1);
  EXPECT_TRUE(log_.AnyContains("class HitPoints::HitWheel not found in Truck"));
  truck.Free();
  EXPECT_EQ(type->GetScope(), EntityType::kScopeProtected);
}

TEST_F(EntityTypeLoading, AbstractAndUnknownClassesGivePlainAITypes) {
  Parse(
      "class CfgVehicles { class Base { scope = 0; model = \"\"; simulation = \"car\"; };"
      " class Odd : Base { scope = 2; simulation = \"hovercraft\"; }; };");
  EntityType* base = VehicleTypes().New("Base");
  ASSERT_NE(base, nullptr);
  EXPECT_STREQ(base->GetClassToken().name, "EntityAIType");
  EXPECT_EQ(CreateEntityOfType(base, 0), nullptr);
  EXPECT_TRUE(log_.AnyContains("Cannot create entity with abstract type Base (scope = private?)"));
  EntityType* odd = VehicleTypes().New("Odd");
  ASSERT_NE(odd, nullptr);
  EXPECT_STREQ(odd->GetClassToken().name, "EntityAIType");
  EXPECT_TRUE(log_.AnyContains("Unrecognized CfgVehicles simulation hovercraft in"));
  EXPECT_EQ(VehicleTypes().New("Missing"), nullptr);
  EXPECT_EQ(VehicleTypes().New(""), nullptr);
}

TEST_F(EntityTypeLoading, AMissingSimulationIsReportedByTheConfiguration) {
  Parse("class CfgNonAIVehicles { class Lost { model = \"\"; }; };");
  EXPECT_NE(VehicleTypes().New("Lost"), nullptr);
  bool reported = false;
  for (const auto& [severity, text] : log_.Severities()) {
    reported |= text.find("No entry") != std::string::npos && text.find("simulation") != std::string::npos;
  }
  EXPECT_TRUE(reported);
}

}  // namespace
