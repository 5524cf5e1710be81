// Entity types loaded from configuration text through the type bank, and the entity and visual
// state each makes by its type class and simulation name, with the classes the world installs.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "entity/entity.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/proxy_types.hpp"
#include "entity/visual_state.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/destruction/destruction_effects.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "world/camera/camera_construct.hpp"
#include "world/world.hpp"
#include "world_fixture.hpp"

namespace {

// Builds a type of one type class for a configuration class, in place of the type bank.
using TypeMaker = EntityType* (*)(const ParamEntryPtr& cls);

// One row of the table test. A row with a null entityClass ends the test before visualState is
// looked at, so such rows leave both null.
struct KindCase {
  // Handed to the type bank as it stands, or looked up under root when a maker is set. It also
  // gives the test its name. Names starting with '#' have no class in the configuration text.
  const char* className;
  const char* typeClass;
  const char* entityClass;  // null: the type makes nothing
  const char* visualState;
  TypeMaker maker = nullptr;  // null: the type bank makes the type
  // Read just for rows with a maker, since the bank finds the class from its name alone.
  const char* root = "CfgVehicles";
};

// Gives a church class a plain building type, a pairing the bank does not make: for the same
// VChurch class it picks ChurchType.
EntityType* MakeBuildingType(const ParamEntryPtr& cls) { return CreateEntityTypeOfClass("BuildingType", cls); }
// Returns an unowned, unloaded type: the caller must put it in a Ref and call Load, as the table
// test does.
EntityType* MakeTransportType(const ParamEntryPtr& cls) { return new TransportType(cls); }

// Turns {"VCar", "car"} into: class VCar : All { scope = 2; simulation = "car"; }; The rows
// inherit their empty model from All, so the text has to stand inside a class that has already
// declared All. The scope must be set too, because All's scope of 0 would make each class
// abstract.
std::string Vehicles(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::string text;
  for (const auto& [name, simulation] : rows) {
    text += std::string("class ") + name + " : All { scope = 2; simulation = \"" + simulation + "\"; };\n";
  }
  return text;
}

// These rows have no parent class to inherit from, so each one writes its own empty model. The
// CfgAmmo classes are written with it as well.
std::string NonAI(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::string text;
  for (const auto& [name, simulation] : rows) {
    text += std::string("class ") + name + " { model = \"\"; simulation = \"" + simulation + "\"; };\n";
  }
  return text;
}

// The pieces depend on each other's braces: the first string leaves CfgVehicles open, the rows
// fill it, and the next literal closes it before opening the following root class.
const std::string& KindsConfig() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid and
  // later tests reuse the text.
  static const std::string text =
      "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };\n" +
      Vehicles({{"VAirplane", "airplane"}, {"VCar", "car"}, {"VMotorcycle", "motorcycle"}, {"VTank", "tank"},
                {"VZsu", "zsu"}, {"VShip", "ship"}, {"VHelicopter", "helicopter"}, {"VParachute", "parachute"},
                {"VSeaGull", "seagull"}, {"VSoldier", "soldier"}, {"VSoldierOld", "SoldierOld"},
                {"VInvisible", "invisible"}, {"VDoor", "door"}, {"VFlagCarrier", "flagcarrier"},
                {"VHouse", "house"}, {"VFire", "fire"}, {"VAnimatedHouse", "breakablehouseanimated"},
                {"VChurch", "church"}, {"VFountain", "fountain"}, {"VLaserTarget", "lasertarget"},
                {"VArtilleryMarker", "artillerymarker"}, {"VNVMarker", "nvmarker"}, {"VThing", "thing"},
                {"VVasi", "vasi"}, {"VCamera", "camera"}, {"VCamConstruct", "camconstruct"},
                {"VParticles", "particlesource"}, {"VAnimator", "animator"}, {"VInventory", "proxyinventory"},
                {"VHovercraft", "hovercraft"}}) +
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

// The bank and the main configuration are reached through global functions and outlive a single
// test, so both are emptied before and after each row. Otherwise a type loaded by one row could be
// handed to another.
class EntityKinds : public world_test::WorldTest, public ::testing::WithParamInterface<KindCase> {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    VehicleTypes().Clear();
    MainConfig().Clear();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no row runs on a
    // configuration that did not parse.
    ASSERT_EQ(config_test::ParseText(MainConfig(), KindsConfig()), 0);
  }
  void TearDown() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
    WorldTest::TearDown();
  }
};

// Two paths lead to the type under test: rows with a maker construct and load it here, the others
// get it ready from the bank. From there on, both go through the same checks.
TEST_P(EntityKinds, ATypeMakesTheEntityAndVisualStateOfItsSimulation) {
  const KindCase& c = GetParam();
  // Owns a type built by a maker until the end of the test. It stays null for bank rows.
  Ref<EntityType> made;
  if (c.maker) {
    const ParamEntryPtr cls = MainConfig().FindEntry(c.root)->FindEntry(c.className);
    made = Ref<EntityType>(c.maker(cls));
    ASSERT_NE(made.GetRef(), nullptr) << c.className;
    // The makers only construct. The class entry has to be read before the type is asked to make
    // anything.
    made->Load(cls);
  }
  // The Ref that New returns is gone after this statement. The raw pointer remains usable because
  // the bank caches a listed type whose last reference went, instead of deleting it.
  EntityType* type = c.maker ? made.GetRef() : VehicleTypes().New(c.className).GetRef();
  ASSERT_NE(type, nullptr) << c.className;
  EXPECT_STREQ(type->GetClassToken().name, c.typeClass) << c.className;
  // CreateEntity is called directly here, not through CreateEntityOfType, so the test takes the
  // shape reference around it by itself.
  type->AddShapeRef();
  Ref<Object> object(type->CreateEntity(0));
  type->ReleaseShapeRef();
  // A type can exist without making an entity: NDetectorFlag loads as a FlagType, yet its
  // simulation gives null. Returning here keeps the checks below from dereferencing that null.
  if (!c.entityClass) {
    EXPECT_EQ(object.GetRef(), nullptr) << c.className;
    return;
  }
  ASSERT_NE(object.GetRef(), nullptr) << c.className;
  EXPECT_STREQ(object->GetClassToken().name, c.entityClass) << c.className;
  EXPECT_EQ(object->GetEntityType(), type);
  // The visual state is checked twice: the one the entity already carries, and a fresh one made by
  // the type. Both must be of the same class.
  EXPECT_STREQ(object->GetVisualState()->GetClassToken().name, c.visualState) << c.className;
  Ref<ObjectVisualState> state(type->CreateVisualState());
  EXPECT_STREQ(state->GetClassToken().name, c.visualState) << c.className;
}

// The paired rows show what decides what. VParticles makes a CParticleSource both as EntityAIType
// and as TransportType, but its visual state changes from EntityVisualState to
// TransportVisualState: the simulation picks the entity, the type class picks the state. The same
// simulation can also differ by type class: VCamera makes a CameraVehicle, while "#camera" makes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Simulations, EntityKinds,
    ::testing::Values(
        // By type class.
        KindCase{"VAirplane", "AirplaneType", "AirplaneAuto", "AirplaneVisualState"},
        KindCase{"VCar", "CarType", "Car", "CarVisualState"},
        KindCase{"VMotorcycle", "MotorcycleType", "Motorcycle", "MotorcycleVisualState"},
        KindCase{"VTank", "TankType", "TankWithAI", "TankVisualState"},
        KindCase{"VZsu", "TankType", "TankWithAI", "TankVisualState"},
        KindCase{"VShip", "ShipType", "ShipWithAI", "ShipVisualState"},
        KindCase{"VHelicopter", "HelicopterType", "HelicopterAuto", "HelicopterVisualState"},
        KindCase{"VParachute", "ParachuteType", "ParachuteAuto", "ParachuteVisualState"},
        KindCase{"VSeaGull", "SeaGullType", "SeaGullAuto", "SeaGullVisualState"},
        KindCase{"VSoldier", "ManType", "Soldier", "ManVisualState"},
        KindCase{"VSoldierOld", "ManType", "Soldier", "ManVisualState"},
        KindCase{"VInvisible", "InvisibleVehicleType", "InvisibleVehicle", "EntityVisualState"},
        KindCase{"VDoor", "DoorType", "Door", "TransportVisualState"},
        KindCase{"VFlagCarrier", "FlagCarrierType", "FlagCarrier", "EntityVisualState"},
        KindCase{"NFlag", "FlagType", "Flag", "EntityVisualState"},
        KindCase{"NDetector", "FlagType", "Detector", "EntityVisualState"},
        KindCase{"NDetectorFlag", "FlagType", nullptr, nullptr},
        KindCase{"VHouse", "BuildingType", "Building", "EntityVisualState"},
        KindCase{"VFire", "BuildingType", "Fireplace", "EntityVisualState"},
        KindCase{"VAnimatedHouse", "BuildingType", "Building", "EntityVisualState"},
        KindCase{"VChurch", "BuildingType", nullptr, nullptr, &MakeBuildingType},
        KindCase{"VChurch", "ChurchType", "Church", "EntityVisualState"},
        KindCase{"VFountain", "FountainType", "Fountain", "EntityVisualState"},
        KindCase{"VLaserTarget", "LaserTargetType", "LaserTarget", "EntityVisualState"},
        KindCase{"VArtilleryMarker", "ArtilleryMarkerTargetType", "ArtilleryMarkerTarget", "EntityVisualState"},
        KindCase{"VNVMarker", "NVMarkerTargetType", "NVMarkerTarget", "EntityVisualState"},
        KindCase{"VThing", "ThingType", "Thing", "EntityVisualState"},
        KindCase{"NStreetLamp", "StreetLampType", "StreetLamp", "EntityVisualState"},
        KindCase{"VVasi", "VASILightsType", "VASILights", "EntityVisualState"},
        KindCase{"NProxySubpart", "ProxySubpartType", "ProxySubpart", "EntityVisualState"},
        KindCase{"NProxyCrew", "ProxyCrewType", "ProxyCrew", "EntityVisualState"},
        KindCase{"NProxyWeapon", "ProxyWeaponType", "ObjectTyped", "EntityVisualState"},
        KindCase{"NMaverick", "EntityPlainTypeNoProxy", "ObjectTyped", "EntityVisualState"},
        // Base types, by simulation.
        KindCase{"VParticles", "EntityAIType", "CParticleSource", "EntityVisualState"},
        KindCase{"VAnimator", "EntityAIType", "EntityAnimator", "EntityVisualState"},
        KindCase{"VInventory", "EntityAIType", "ObjectTyped", "EntityVisualState"},
        KindCase{"VHovercraft", "EntityAIType", nullptr, nullptr},
        KindCase{"VParticles", "TransportType", "CParticleSource", "TransportVisualState", &MakeTransportType},
        KindCase{"VHovercraft", "TransportType", nullptr, nullptr, &MakeTransportType},
        KindCase{"AParticles", "AmmoType", "CParticleSource", "EntityVisualState"},
        KindCase{"AInventory", "AmmoType", "ObjectTyped", "EntityVisualState"},
        KindCase{"AAnimator", "AmmoType", "EntityAnimator", "EntityVisualState"},
        KindCase{"ABullet", "AmmoType", nullptr, nullptr},
        // Plain types, by simulation.
        KindCase{"NSmokeSource", "EntityPlainType", "SmokeSourceVehicle", "EntityVisualState"},
        KindCase{"NExplosion", "EntityPlainType", "Explosion", "EntityVisualState"},
        KindCase{"NCrater", "EntityPlainType", "Crater", "EntityVisualState"},
        KindCase{"NCraterOnVehicle", "EntityPlainType", "CraterOnVehicle", "EntityVisualState"},
        KindCase{"NSlop", "EntityPlainType", "Slop", "EntityVisualState"},
        KindCase{"NLightPoint", "EntityPlainType", "LightPointEntity", "EntityVisualState"},
        KindCase{"NSmoke", "EntityPlainType", "Smoke", "EntityVisualState"},
        KindCase{"VCamera", "EntityPlainType", "CameraVehicle", "EntityVisualState"},
        KindCase{"VCamConstruct", "EntityPlainType", "CameraConstruct", "EntityVisualState"},
        KindCase{"NDynamicSound", "EntityPlainType", "DynSoundSource", "EntityVisualState"},
        KindCase{"NObjectDestructed", "EntityPlainType", "ObjectDestructed", "EntityVisualState"},
        KindCase{"NDestructionEffects", "EntityPlainType", "DestructionEffects", "EntityVisualState"},
        KindCase{"NAlwaysShow", "EntityPlainType", "ObjectTyped", "EntityVisualState"},
        KindCase{"NAlwaysHide", "EntityPlainType", "ObjectTyped", "EntityVisualState"},
        KindCase{"NScud", "EntityPlainType", "ObjectTyped", "EntityVisualState"},
        KindCase{"NMark", "EntityPlainType", nullptr, nullptr},
        // Internal types, by the simulation their name carries.
        KindCase{"#smokesource", "EntityInternalType", "SmokeSourceVehicle", "EntityVisualState"},
        KindCase{"#explosion", "EntityInternalType", "Explosion", "EntityVisualState"},
        KindCase{"#crater", "EntityInternalType", "Crater", "EntityVisualState"},
        KindCase{"#crateronvehicle", "EntityInternalType", "CraterOnVehicle", "EntityVisualState"},
        KindCase{"#smoke", "EntityInternalType", "Smoke", "EntityVisualState"},
        KindCase{"#dynamicsound", "EntityInternalType", "DynSoundSource", "EntityVisualState"},
        KindCase{"#objectdestructed", "EntityInternalType", "ObjectDestructed", "EntityVisualState"},
        KindCase{"#destructioneffects", "EntityInternalType", "DestructionEffects", "EntityVisualState"},
        KindCase{"#animator", "EntityInternalType", "EntityAnimator", "EntityVisualState"},
        KindCase{"#particlesource", "EntityInternalType", "CParticleSource", "EntityVisualState"},
        KindCase{"#slop", "EntityInternalType", "Slop", "EntityVisualState"},
        KindCase{"#lightpoint", "EntityInternalType", "LightPointEntity", "EntityVisualState"},
        KindCase{"#camera", "EntityInternalType", nullptr, nullptr},
        KindCase{"#camconstruct", "EntityInternalType", nullptr, nullptr},
        KindCase{"#alwaysshow", "EntityInternalType", nullptr, nullptr},
        KindCase{"#alwayshide", "EntityInternalType", nullptr, nullptr},
        KindCase{"#scud", "EntityInternalType", nullptr, nullptr},
        KindCase{"#mark", "EntityInternalType", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, and each must be
      // unique within the suite.
      std::string name = info.param.className;
      // "#crater" becomes "Internal_crater", as '#' is not allowed in a test name.
      if (name[0] == '#') name = "Internal_" + name.substr(1);
      // VChurch, VParticles and VHovercraft each appear once with a maker and once without. The
      // suffix keeps them apart, as in "VChurch" and "VChurch_AsBuildingType".
      if (info.param.maker) name += std::string("_As") + info.param.typeClass;
      return name;
    });

// The rows that build a typed object with "the type's model" give it the model the type
// loaded; "alwayshide" builds one without a model that still has the type.
class EntityModelRows : public world_test::WorldTest {
protected:
  // Loads the same text as EntityKinds but without parameters, since one test here walks its own
  // short table.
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

TEST_F(EntityModelRows, ATypesModelRowCarriesTheModel) {
  // Every class in the shared text has an empty model, so a model file is named here and passed to
  // the bank along with the class name.
  const std::string model = std::string(VIEWER_EDITABLE_DIR) + "/small_box.t3d";
  const struct {
    const char* className;
    bool withModel;
  } rows[] = {{"NAlwaysShow", true}, {"NScud", true},       {"VInventory", true},
              {"NMaverick", true},   {"NProxyWeapon", true}, {"NAlwaysHide", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.className);
    const Ref<EntityType> type = VehicleTypes().New(row.className, model.c_str());
    ASSERT_NE(type.GetRef(), nullptr);
    type->AddShapeRef();
    Ref<Object> object(type->CreateEntity(0));
    // Without this check, a model that failed to load would leave null on both sides of the
    // comparison below, and the rows would pass without proving anything.
    ASSERT_NE(type->GetShape(), nullptr);
    ASSERT_NE(object.GetRef(), nullptr);
    // Compares pointers: the object must share the very shape the type holds, not an equal copy.
    EXPECT_EQ(object->GetShape(), row.withModel ? type->GetShape() : nullptr);
    EXPECT_EQ(object->GetEntityType(), type.GetRef());
    // Released only after the comparisons, because the type's shape is read up to this point.
    type->ReleaseShapeRef();
  }
}

// Starts each test with an empty bank and an empty configuration, so a test sees just the classes
// it parses itself.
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
  // The assertion returns from this helper alone: after a parse failure the test is marked as
  // failed, but its body still goes on.
  void Parse(const char* text) { ASSERT_EQ(config_test::ParseText(MainConfig(), text), 0); }
};

TEST_F(EntityTypeLoading, KeysOfTheClassAndItsParentAreRead) {
  Parse(
      "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };"
      " class Truck : All { scope = 2; model = \"data\\truck\"; simulation = \"Car\"; armorStructural = 0;"
      " placement = \"slope\"; featureSize = 3; htMin = 1; htMax = 2; afMax = 3; mfMax = 4; mFact = 5;"
      " class HitPoints { class HitEngine { name = \"motor\"; armor = 0.5; material = 2; passThrough = 1; };"
      " class HitHull { name = \"hull\"; armor = 2; material = 1; passThrough = 0.5; minimalHit = 0.2; }; }; }; };");
  // Asked for in lower case although the class is written "Truck": class names match regardless of
  // case.
  EntityType* type = VehicleTypes().New("truck");
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->GetClassToken().name, "CarType");
  // The configured path has no extension, and loading adds one: data\truck becomes data\truck.t3d.
  EXPECT_STREQ(type->GetModelPath().CStr(), "data\\truck.t3d");
  // The inverse of an armorStructural of 0 would be a division by zero. The type holds the large
  // finite value 1e10 instead.
  EXPECT_EQ(type->GetInvStructuralArmor(), 1e10f);
  EXPECT_EQ(type->GetPlacement(), PlacementSlope);
  EXPECT_EQ(type->GetFeatureSize(), 3.0f);
  EXPECT_FALSE(type->HasAllHeatValues());  // tBody is missing
  // The heat values keep a fixed order, so the missing one does not shift the others: index 4 is
  // mFact, the fifth, which the text sets to 5.
  EXPECT_EQ(type->HeatValues()[4], 5.0f);
  // The parent is the same object the bank gives for "All", not a private copy. A scope of 0 does
  // not stop a class from serving as a parent.
  EXPECT_EQ(type->GetBase(), VehicleTypes().New("All"));
  EXPECT_EQ(type->GetScope(), EntityType::kScopeProtected);

  // The model data (the hit points) is built with the first shape reference.
  Ref<Entity> truck(CreateEntityOfType(type, 0));
  ASSERT_NE(truck.GetRef(), nullptr);
  // The scope follows use: protected once loaded, public while the entity exists, and protected
  // again after it is freed below.
  EXPECT_EQ(type->GetScope(), EntityType::kScopePublic);
  ASSERT_EQ(type->HitPoints().Size(), 2);
  EXPECT_EQ(truck->HitDamages().Size(), 2);
  // Hit points are numbered in the order of their classes, HitEngine 0 and HitHull 1, and are
  // found regardless of case.
  EXPECT_EQ(type->FindHitPoint("HITHULL"), 1);
  EXPECT_EQ(type->HitPoints()[1].minimalHit, 0.2f);
  // HitEngine sets no minimalHit, so it gets the default of 0.01. HitHull above keeps its own 0.2.
  EXPECT_EQ(type->HitPoints()[0].minimalHit, 0.01f);
  // An unknown hit point gives -1 and a log line. That line carries the name as the configuration
  // spells it, "Truck", not the "truck" the type was asked for by.
  EXPECT_EQ(type->FindHitPoint("HitWheel"), -1);
  EXPECT_TRUE(log_.AnyContains("class HitPoints::HitWheel not found in Truck"));
  // Drops the test's only reference to the entity, which is what takes the type's scope back down.
  truck.Free();
  EXPECT_EQ(type->GetScope(), EntityType::kScopeProtected);
}

// A type is identified by its class together with its model. Naming the model the class already
// has must not create a second type.
TEST_F(EntityTypeLoading, ATypeAskedForWithItsOwnModelIsTheSameType) {
  Parse(
      "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };"
      " class Truck : All { scope = 2; model = \"data\\truck\"; simulation = \"car\"; }; };");
  EntityType* type = VehicleTypes().New("Truck");
  ASSERT_NE(type, nullptr);
  // What a creation message or a save names: the model path the type loaded.
  EXPECT_EQ(VehicleTypes().New("Truck", "data\\truck.t3d"), type);
  // Paths are compared regardless of case, a leading backslash or a missing extension, so
  // \Data\Truck matches data\truck.t3d.
  EXPECT_EQ(VehicleTypes().New("TRUCK", "\\Data\\Truck"), type);
  EntityType* other = VehicleTypes().New("Truck", "data\\wreck");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, type);
  // A model given in the request is kept as written, without the extension that a configured model
  // receives.
  EXPECT_STREQ(other->GetModelPath().CStr(), "data\\wreck");
  // The pair of class and other model is remembered too: a second request finds the first result.
  EXPECT_EQ(VehicleTypes().New("Truck", "data\\wreck"), other);
}

// A type that counts its deletions.
class CountedType : public EntityType {
public:
  // The counter belongs to the test and must outlive the type, because the destructor writes to
  // it. Several types may share one counter.
  CountedType(const char* name, int* deleted) : EntityType(name), deleted_(deleted) {}
  ~CountedType() override { ++*deleted_; }

private:
  int* deleted_;
};

// Follows one type through the cache: held, released, counted in the totals, and taken out again.
TEST_F(EntityTypeLoading, AReleasedTypeWaitsInTheBanksCacheUntilItIsAskedForAgain) {
  Parse(
      "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };"
      " class Truck : All { scope = 2; simulation = \"car\"; }; };");
  VehicleTypeBank& bank = VehicleTypes();
  // A plain pointer that adds no reference, so the type can still be examined after the Ref in the
  // block below has gone.
  EntityType* truck = nullptr;
  {
    const Ref<EntityType> held = bank.New("Truck");
    ASSERT_NE(held.GetRef(), nullptr);
    truck = held.GetRef();
    EXPECT_FALSE(bank.IsCached(truck));
  }
  // Its last reference went: the cache keeps it (its parent stays held by it).
  ASSERT_TRUE(bank.IsCached(truck));
  // The cached Truck still references its parent, so All has not lost its last reference and is
  // not cached itself.
  EXPECT_FALSE(bank.IsCached(truck->GetBase()));
  // With a single type cached, the three totals must agree: one type, and as many bytes as its
  // TypeSize.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(bank.GetCacheTotal(i).types, 1) << i;
    EXPECT_EQ(bank.GetCacheTotal(i).bytes, truck->TypeSize()) << i;
  }
  EXPECT_EQ(truck->GetCachedSize(), truck->TypeSize());
  // Nothing has entered the cache since, so the type's stamp is still the bank's current one.
  EXPECT_EQ(truck->GetCacheStamp(), bank.GetCacheStamp());
  // Asked for again: the same type comes out of the cache.
  const Ref<EntityType> again = bank.New("truck");
  EXPECT_EQ(again.GetRef(), truck);
  EXPECT_FALSE(bank.IsCached(truck));
  EXPECT_EQ(bank.GetCacheTotal(0).types, 0);
  EXPECT_EQ(bank.GetCacheTotal(2).bytes, 0);
  // A stamp of -1 marks a type that is not in the cache.
  EXPECT_EQ(truck->GetCacheStamp(), -1);
}

// Three types cover the cases: listed without a name, named but not listed, and both named and
// listed. Only the last one survives the loss of its last reference.
TEST_F(EntityTypeLoading, OnlyTypesTheBankListsByClassNameAreCached) {
  int deleted = 0;
  Ref<EntityType> unnamed(new CountedType("", &deleted));
  Ref<EntityType> stray(new CountedType("Stray", &deleted));
  Ref<EntityType> listed(new CountedType("Listed", &deleted));
  // Being listed does not keep a type alive: the unnamed type is added here, yet it is deleted as
  // soon as the test frees its reference.
  VehicleTypes().Add(unnamed);
  VehicleTypes().Add(listed);
  unnamed.Free();
  EXPECT_EQ(deleted, 1);  // a type without a class name goes at once
  stray.Free();
  EXPECT_EQ(deleted, 2);  // the bank could never hand it out again
  // Taken before Free, which empties the Ref. The pointer is then used to find the type in the
  // cache.
  EntityType* kept = listed.GetRef();
  listed.Free();
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(VehicleTypes().IsCached(kept));
  // The lookup takes the type out of the cache, and the temporary Ref puts it back when the
  // statement ends. The bank is therefore caching it again when it is cleared.
  EXPECT_EQ(VehicleTypes().New("listed").GetRef(), kept);
  // Clearing the bank deletes what it caches.
  VehicleTypes().Clear();
  // The count reaches 3 only if clearing deleted the listed type. It also means that no type is
  // left to write to the local counter once the test returns.
  EXPECT_EQ(deleted, 3);
}

// Both classes share a simulation and so a type class; only the isbackpack key differs. Leaving
// the key out means false.
TEST_F(EntityTypeLoading, AnAITypeReadsWhetherItIsABackpack) {
  Parse(
      "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };"
      " class Pack : All { scope = 2; simulation = \"car\"; isbackpack = 1; };"
      " class Crate : All { scope = 2; simulation = \"car\"; }; };");
  EntityType* pack = VehicleTypes().New("Pack");
  EntityType* crate = VehicleTypes().New("Crate");
  ASSERT_NE(pack, nullptr);
  ASSERT_NE(crate, nullptr);
  EXPECT_TRUE(pack->IsBackpack());
  EXPECT_FALSE(crate->IsBackpack());
}

TEST_F(EntityTypeLoading, AbstractAndUnknownClassesGivePlainAITypes) {
  Parse(
      "class CfgVehicles { class Base { scope = 0; model = \"\"; simulation = \"car\"; };"
      " class Odd : Base { scope = 2; simulation = \"hovercraft\"; }; };");
  EntityType* base = VehicleTypes().New("Base");
  ASSERT_NE(base, nullptr);
  // The simulation is "car", which normally gives a CarType, but a scope of 0 takes precedence and
  // leaves the class with the plain AI type.
  EXPECT_STREQ(base->GetClassToken().name, "EntityAIType");
  // The abstract type itself is handed out by the bank. It is making an entity from it that gives
  // null, with a log line.
  EXPECT_EQ(CreateEntityOfType(base, 0), nullptr);
  EXPECT_TRUE(log_.AnyContains("Cannot create entity with abstract type Base (scope = private?)"));
  EntityType* odd = VehicleTypes().New("Odd");
  ASSERT_NE(odd, nullptr);
  // Odd has a usable scope, so here the unrecognised simulation alone leads to the plain type, and
  // the log names that simulation.
  EXPECT_STREQ(odd->GetClassToken().name, "EntityAIType");
  EXPECT_TRUE(log_.AnyContains("Unrecognized CfgVehicles simulation hovercraft in"));
  // An unknown class gives no type at all, unlike an abstract one. The empty name behaves the same
  // way.
  EXPECT_EQ(VehicleTypes().New("Missing"), nullptr);
  EXPECT_EQ(VehicleTypes().New(""), nullptr);
}

TEST_F(EntityTypeLoading, AMissingSimulationIsReportedByTheConfiguration) {
  Parse("class CfgNonAIVehicles { class Lost { model = \"\"; }; };");
  // The missing key is reported but does not stop loading: the bank still returns a type.
  EXPECT_NE(VehicleTypes().New("Lost"), nullptr);
  bool reported = false;
  for (const auto& [severity, text] : log_.Severities()) {
    // Both phrases must occur in the same message, whatever its severity, so two unrelated
    // messages cannot satisfy the check together.
    reported |= text.find("No entry") != std::string::npos && text.find("simulation") != std::string::npos;
  }
  EXPECT_TRUE(reported);
}

// Nothing is parsed in this test, so every value checked below comes from the name, the requested
// model or the type's own setup.
TEST_F(EntityTypeLoading, AHashNameGetsATypeSetUpInCode) {
  EntityType* crater = VehicleTypes().New("#crater", "data\\crater");
  ASSERT_NE(crater, nullptr);
  EXPECT_STREQ(crater->GetClassToken().name, "EntityInternalType");
  EXPECT_STREQ(crater->GetName().CStr(), "#crater");
  // The simulation is the name without its '#', while GetName keeps the full "#crater".
  EXPECT_STREQ(crater->GetSimulation().CStr(), "crater");
  EXPECT_STREQ(crater->GetModelPath().CStr(), "data\\crater");
  // The requested model serves as both the model path and the override, and neither gets an
  // extension.
  EXPECT_STREQ(crater->GetShapeNameOverride().CStr(), "data\\crater");
  EXPECT_EQ(crater->GetScope(), EntityType::kScopeProtected);
  EXPECT_EQ(crater->GetAnimatedMode(), 1);
  EXPECT_FALSE(crater->IsReversed());
  EXPECT_TRUE(crater->HasShadow());
  EXPECT_TRUE(crater->IsAutoCenter());
  // A type without a model name has no model.
  EntityType* mark = VehicleTypes().New("#mark");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->GetModelPath().IsEmpty());
}

TEST_F(EntityTypeLoading, ProxyTypesReadTheirOwnKeys) {
  Parse(
      "class CfgNonAIVehicles {"
      " class ProxyDriver { model = \"\"; simulation = \"proxycrew\"; crewPosition = 2; };"
      " class ProxyPistol { model = \"\"; simulation = \"proxyweapon\"; inventoryType = \"righthand\"; };"
      " class ProxyPocket { model = \"\"; simulation = \"proxyweapon\"; inventoryType = \"Pocket\"; };"
      " class ProxyRifle { model = \"\"; simulation = \"proxyweapon\"; };"
      " class ProxyArm { model = \"\"; simulation = \"proxysubpart\"; }; };");
  // GetCrewPosition is reached through ProxyCrewType, so the cast also proves that the simulation
  // chose that type class.
  auto* driver = dynamic_cast<ProxyCrewType*>(VehicleTypes().New("ProxyDriver").GetRef());
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->GetCrewPosition(), 2);
  EXPECT_EQ(VehicleTypes().New("ProxyPistol")->GetInventoryType(), InventoryRightHand);
  // A missing inventoryType gives -1, while an unknown name gives INT_MIN and a log line, so the
  // two cases can be told apart.
  EXPECT_EQ(VehicleTypes().New("ProxyRifle")->GetInventoryType(), -1);
  EXPECT_EQ(VehicleTypes().New("ProxyPocket")->GetInventoryType(), INT_MIN);
  EXPECT_TRUE(log_.AnyContains("Inventory container proxy type 'Pocket' is unknown."));
  // Without a device nothing is skinned: the sub-part keeps the configured mode.
  EXPECT_EQ(VehicleTypes().New("ProxyArm")->GetAnimatedMode(), 1);
}

// Classes that only answer their kind still report their own size; the camera construct is also
// the camera it is built on.
TEST(ClassSizes, EffectAndCameraClassesReportTheirOwn) {
  // Made directly, without the bank or a world. Both are declared before the objects that use
  // them, so they are destroyed after them.
  Ref<EntityType> plain(new EntityPlainType("plain"));
  Ref<AmmoType> ammo(new AmmoType("ammo"));
  struct Case {
    Ref<Object> object;
    int size;
    // The token the object must answer to. For most rows it is the object's own class; the
    // CameraConstruct row names CameraHolder, so IsKindOf has to accept a base class there.
    const ClassToken* token;
  };
  const Case cases[] = {
      {Ref<Object>(new DynSoundSource(plain.GetRef())), static_cast<int>(sizeof(DynSoundSource)),
       &DynSoundSource::kClassToken},
      {Ref<Object>(new ObjectDestructed(plain.GetRef())), static_cast<int>(sizeof(ObjectDestructed)),
       &ObjectDestructed::kClassToken},
      {Ref<Object>(new DestructionEffects(plain.GetRef())), static_cast<int>(sizeof(DestructionEffects)),
       &DestructionEffects::kClassToken},
      {Ref<Object>(new Shot(ammo.GetRef())), static_cast<int>(sizeof(Shot)), &Shot::kClassToken},
      {Ref<Object>(new CameraConstruct(plain.GetRef(), 10.0f, 5.0f)), static_cast<int>(sizeof(CameraConstruct)),
       &CameraHolder::kClassToken},
  };
  for (const Case& c : cases) {
    // Asked through a reference to Object, so a class that did not report its own size would show
    // up as a mismatch with sizeof.
    EXPECT_EQ(c.object->GetClassSize(), c.size) << c.object->GetClassToken().name;
    EXPECT_TRUE(c.object->IsKindOf(c.object->GetClassToken())) << c.object->GetClassToken().name;
    EXPECT_TRUE(c.object->IsKindOf(*c.token)) << c.object->GetClassToken().name;
    // The counter-check: an IsKindOf that agreed to everything would pass the two lines above but
    // fail here.
    EXPECT_FALSE(c.object->IsKindOf(Transport::kClassToken)) << c.object->GetClassToken().name;
  }
}

}  // namespace
