// The sample content's vehicle, ammunition, weapon and magazine classes hold every key their types
// load: loading them reports nothing; a copy of the content with one key taken out reports that
// key for each class that inherits it, and a private rifle warns.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/files/file_bank.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render_base/texture.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "support/recording_frame_functions.hpp"
#include "world/world.hpp"

namespace {

class SampleTypeKeys : public ::testing::Test {
protected:
  void SetUp() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
    std::ifstream in((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string config = text.str();
    const size_t at = config.find("class CfgVehicles");
    ASSERT_NE(at, std::string::npos);
    // The weapons and magazines the vehicles name come from a file of their own.
    std::ifstream weapons((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/weapons.hpp").c_str(), std::ios::binary);
    std::stringstream weaponText;
    weaponText << weapons.rdbuf();
    const std::string weaponClasses = weaponText.str();
    classes_ = weaponClasses.substr(weaponClasses.find("class CfgWeapons")) + config.substr(at);
  }
  void TearDown() override {
    ClearBanks();
  }
  static void ClearBanks() {
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  // Loads the named types from the text; the lines reporting a missing key.
  std::string MissingKeys(const std::string& text) {
    test_support::RecordingFrameFunctions log;
    EXPECT_EQ(config_test::ParseText(MainConfig(), text.c_str()), 0);
    for (const char* name : {"SampleSoldier", "SampleTruck", "SampleCar", "SampleTank", "SampleBoat", "SampleMotorbike",
                             "SampleBicycle", "SampleHelicopter", "SamplePlane", "SampleVtolPlane", "SampleParachute",
                             "SampleBird", "SampleRifleBullet", "SampleTankShell", "SampleMissile", "SampleSmokeShell",
                             "SampleFlare", "SampleMine", "SampleCountermeasure", "FxCartridge"}) {
      EXPECT_TRUE(VehicleTypes().New(name).NotNull()) << name;
    }
    for (const char* name : {"SampleRifle", "SampleMachineGun", "SampleTankGun", "SampleRocketLauncher",
                             "SampleRocketPod", "SampleFlareLauncher", "SampleLaserDesignator", "SampleHorn"}) {
      EXPECT_TRUE(WeaponTypes().New(name).NotNull()) << name;
    }
    // The rifle: its own muzzle with three fire modes and the grenade launcher.
    const WeaponType* rifle = WeaponTypes().Peek("SampleRifle");
    EXPECT_NE(rifle, nullptr);
    if (rifle) {
      EXPECT_EQ(rifle->muzzles.Size(), 2);
      if (rifle->muzzles.Size() > 0) {
        EXPECT_EQ(rifle->muzzles[0]->modes.Size(), 3);
        // It clicks when it cannot fire.
        EXPECT_STREQ(rifle->muzzles[0]->drySound.name.CStr(), "sounds\\dry_rifle.wav");
      }
    }
    for (const char* name : {"SampleRifleMag", "SampleMGBelt", "SampleTankShells", "SampleRockets", "SampleRocketPodRockets",
                             "SampleFlares", "SampleLaserBatteries", "SampleTankSmokeShells", "SampleFlareGrenade"}) {
      EXPECT_TRUE(MagazineTypes().New(name).NotNull()) << name;
    }
    std::string lines;
    for (const auto& [severity, line] : log.Severities()) {
      if (line.find("No entry") != std::string::npos) lines += line + "\n";
    }
    std::vector<std::string> others = log.Warnings();
    for (const std::string& line : log.Logs()) others.push_back(line);
    for (const std::string& line : others) {
      if (line.find("scope=private") != std::string::npos || line.find("No class") != std::string::npos ||
          line.find("No ammo class") != std::string::npos) {
        lines += line + "\n";
      }
    }
    return lines;
  }
  std::string classes_;
};

TEST_F(SampleTypeKeys, EveryKeyIsThereAndARemovedOneIsReported) {
  EXPECT_EQ(MissingKeys(classes_), "");
  // The soldier's weapons came through the banks as it loaded. Parsing again replaces the
  // classes the banked types hold: the banks go first, as when the program reloads its
  // configuration.
  ClearBanks();
  {
    EXPECT_EQ(config_test::ParseText(MainConfig(), classes_.c_str()), 0);
    const Ref<EntityType> soldier = VehicleTypes().New("SampleSoldier");
    const auto* type = dynamic_cast<const EntityAIType*>(soldier.GetRef());
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->_weapons.Size(), 1);  // the rifle; the throw and the put are every soldier's own
    EXPECT_EQ(type->_weapons[0].GetRef(), WeaponTypes().Peek("SampleRifle"));
    // Four rifle magazines, a flare grenade, two hand grenades and a satchel charge.
    ASSERT_EQ(type->_magazines.Size(), 8);
    EXPECT_EQ(type->_magazines[0].GetRef(), type->_magazines[1].GetRef());
    EXPECT_TRUE(type->_weapons[0]->muzzles[0]->CanUseMagazine(type->_magazines[0].GetRef()));
    // The plane's flare launcher fires countermeasures from its flares.
    const Ref<EntityType> plane = VehicleTypes().New("SamplePlane");
    const auto* planeType = dynamic_cast<const EntityAIType*>(plane.GetRef());
    ASSERT_NE(planeType, nullptr);
    ASSERT_EQ(planeType->_weapons.Size(), 2);
    const WeaponType& flares = *planeType->_weapons[1];
    EXPECT_EQ(flares.simulation, WSCMLauncher);
    ASSERT_EQ(planeType->_magazines.Size(), 2);
    EXPECT_TRUE(flares.muzzles[0]->CanUseMagazine(planeType->_magazines[1].GetRef()));
    ASSERT_NE(planeType->_magazines[1]->ammo, nullptr);
    EXPECT_EQ(planeType->_magazines[1]->ammo->simulation, AmmoShotCM);
    // The helicopter: its gun, guided missiles, unguided rockets and flares, each weapon with a
    // magazine it takes.
    const Ref<EntityType> heli = VehicleTypes().New("SampleHelicopter");
    const auto* heliType = dynamic_cast<const EntityAIType*>(heli.GetRef());
    ASSERT_NE(heliType, nullptr);
    ASSERT_EQ(heliType->_weapons.Size(), 4);
    ASSERT_EQ(heliType->_magazines.Size(), 4);
    for (int i = 0; i < 4; i++) {
      EXPECT_TRUE(heliType->_weapons[i]->muzzles[0]->CanUseMagazine(heliType->_magazines[i].GetRef())) << i;
      ASSERT_NE(heliType->_magazines[i]->ammo, nullptr) << i;
    }
    EXPECT_EQ(heliType->_magazines[1]->ammo->simulation, AmmoShotMissile);
    EXPECT_GT(heliType->_magazines[1]->ammo->maxControlRange, 10.0f) << "guided missiles";
    EXPECT_EQ(heliType->_magazines[2]->ammo->simulation, AmmoShotMissile);
    EXPECT_LE(heliType->_magazines[2]->ammo->maxControlRange, 10.0f) << "unguided rockets";
    EXPECT_EQ(heliType->_magazines[3]->ammo->simulation, AmmoShotCM);
  }
  ClearBanks();
  const std::string key = "\t\tdamageResistance = 0.004;\n";
  std::string cut = classes_;
  const size_t at = cut.find(key);
  ASSERT_NE(at, std::string::npos);
  cut.erase(at, key.size());
  // A private rifle warns and still loads.
  const std::string rifle = "class SampleRifle : Default\n\t{\n\t\tscope = 2;";
  const size_t rifleAt = cut.find(rifle);
  ASSERT_NE(rifleAt, std::string::npos);
  cut.replace(rifleAt, rifle.size(), "class SampleRifle : Default\n\t{\n\t\tscope = 0;");
  const std::string lines = MissingKeys(cut);
  EXPECT_NE(lines.find("Error: creating weapon SampleRifle with scope=private"), std::string::npos) << lines;
  EXPECT_NE(lines.find("CfgVehicles/SampleSoldier.damageResistance'"), std::string::npos) << lines;
  EXPECT_NE(lines.find("CfgVehicles/SampleTruck.damageResistance'"), std::string::npos) << lines;
  EXPECT_NE(lines.find("CfgVehicles/SampleTank.damageResistance'"), std::string::npos) << lines;
}

// The sample tank: a main turret with the guns, a commander's cupola on it, four cargo seats;
// the truck is a transport with two. Their turret classes hold every key (checked above).
// The rifle's muzzle and cartridge keys name memory points of its model's source, so the muzzle
// direction and the spent cases come from the model rather than the fallbacks.
TEST_F(SampleTypeKeys, TheRiflesMuzzleAndCartridgeKeysNamePointsOfItsModel) {
  std::ifstream model((std::string(SIM_CONTENT_SOURCE_DIR) + "/models/rifle.txt").c_str(), std::ios::binary);
  std::vector<std::string> points;
  for (std::string line; std::getline(model, line);) {
    std::istringstream words(line);
    std::string word, name;
    if (words >> word >> name && word == "point") points.push_back(name);
  }
  ASSERT_FALSE(points.empty());
  ASSERT_EQ(config_test::ParseText(MainConfig(), classes_.c_str()), 0);
  const ParamEntryPtr rifle = MainConfig() >> "CfgWeapons" >> "SampleRifle";
  std::vector<std::string> named;
  for (const char* key : {"muzzlePos", "muzzleEnd", "cartridgePos", "cartridgeVel"}) {
    const std::string name = (rifle >> key)->GetValue().CStr();
    EXPECT_NE(std::find(points.begin(), points.end(), name), points.end()) << key << " = \"" << name << "\"";
    EXPECT_EQ(std::find(named.begin(), named.end(), name), named.end()) << key << " repeats " << name;
    named.push_back(name);
  }
}

// Every sample vehicle takes damage: its class gives a destruction kind other than "none" (an
// object of kind 0 drops every crash and hit).
TEST_F(SampleTypeKeys, EverySampleVehicleHasADestructionKindThatTakesDamage) {
  ASSERT_EQ(config_test::ParseText(MainConfig(), classes_.c_str()), 0);
  for (const char* name : {"SampleTruck", "SampleCar", "SampleTank", "SampleBoat", "SampleMotorbike", "SampleBicycle",
                           "SampleHelicopter", "SamplePlane", "SampleVtolPlane", "SampleParachute"}) {
    const Ref<EntityType> made = VehicleTypes().New(name);
    const auto* type = dynamic_cast<const EntityAIType*>(made.GetRef());
    ASSERT_NE(type, nullptr) << name;
    EXPECT_GT(type->destrType, 0) << name;
  }
}

TEST_F(SampleTypeKeys, TheSampleTankCarriesItsTurretTree) {
  InstallEntityKinds();  // as the program does at start-up
  ASSERT_EQ(config_test::ParseText(MainConfig(), classes_.c_str()), 0);
  const Ref<EntityType> tankType = VehicleTypes().New("SampleTank");
  const auto* tank = dynamic_cast<const TransportType*>(tankType.GetRef());
  ASSERT_NE(tank, nullptr);
  EXPECT_EQ(tank->transportSoldier, 4);
  EXPECT_TRUE(tank->hideProxyInCombat);
  ASSERT_EQ(tank->turretTypes.size(), 1u);
  const TurretType& main = *tank->turretTypes[0];
  EXPECT_TRUE(main.primaryGunner);
  EXPECT_EQ(main.weapons.Size(), 2);
  EXPECT_EQ(main.viewOptics.Size(), 2);
  EXPECT_EQ(main.viewGunner.Size(), 1);
  ASSERT_EQ(main.turrets.size(), 1u);
  EXPECT_TRUE(main.turrets[0]->primaryObserver);
  EXPECT_EQ(main.turrets[0]->stabilizedInAxes, 3);
  EXPECT_TRUE(tank->hasPrimaryGunner && tank->hasPrimaryObserver && !tank->driverIsCommander);
  const Ref<EntityType> truckType = VehicleTypes().New("SampleTruck");
  const auto* truck = dynamic_cast<const TransportType*>(truckType.GetRef());
  ASSERT_NE(truck, nullptr);
  EXPECT_EQ(truck->transportSoldier, 2);
  EXPECT_TRUE(truck->turretTypes.empty());
}

// The sample tank's reach and threat count its turrets' guns: a copy whose hull lists no weapon
// still reaches 2500 m with the main turret's gun, and the tank, whose hull lists the same tank
// gun, threatens a place 2000 m away twice as much.
TEST_F(SampleTypeKeys, TheSampleTanksTurretGunsGiveItsReachAndThreat) {
  InstallEntityKinds();
  std::string classes = classes_;
  const size_t after = classes.find("class SampleBoat");
  ASSERT_NE(after, std::string::npos);
  classes.insert(after, "class HulllessTank : SampleTank { weapons[] = {}; magazines[] = {}; };\n");
  ASSERT_EQ(config_test::ParseText(MainConfig(), classes.c_str()), 0);
  const Ref<EntityType> tankType = VehicleTypes().New("SampleTank");
  const Ref<EntityType> copyType = VehicleTypes().New("HulllessTank");
  const auto* tank = dynamic_cast<const EntityAIType*>(tankType.GetRef());
  const auto* copy = dynamic_cast<const EntityAIType*>(copyType.GetRef());
  ASSERT_TRUE(tank && copy);
  ASSERT_EQ(copy->_weapons.Size(), 0);
  EXPECT_FLOAT_EQ(tank->GetMaxWeaponRange(), 2500.0f);
  EXPECT_FLOAT_EQ(copy->GetMaxWeaponRange(), 2500.0f);
  const auto place = [](const EntityAIType* type, float distance) {
    return type->GetStrategicThreat(distance * distance, 1.0f, 1.0f);
  };
  // At 2000 m only the tank guns reach: the hull's and the main turret's.
  EXPECT_GT(place(copy, 2000.0f).v[0], 0.0f);
  EXPECT_FLOAT_EQ(place(tank, 2000.0f).v[0], 2.0f * place(copy, 2000.0f).v[0]);
  // The type's threat coefficients {1, 0.8, 0.3} scale the one sum.
  EXPECT_FLOAT_EQ(place(copy, 2000.0f).v[1], 0.8f * place(copy, 2000.0f).v[0]);
  // At 500 m the turrets' machine guns add theirs.
  EXPECT_GT(place(copy, 500.0f).v[0], place(copy, 2000.0f).v[0]);
  EXPECT_FLOAT_EQ(copy->GetStrategicThreat(2600.0f * 2600.0f, 1.0f, 1.0f).v[0], 0.0f);
}

// The sample truck as the program builds it from its packed model: a car whose six wheels ride
// on dampers (each land contact on its wheel's damper), the springs sized from the truck's
// static load, a new truck's wheels at the rest position, and the flare and exhaust points of
// its memory level.
TEST_F(SampleTypeKeys, TheSampleTrucksWheelsRideOnDampers) {
  const bool banksActive = BanksActive;
  // Models an earlier test left in the bank's caches (perhaps loaded without the content) go.
  ShapeBank::Global().ReleaseAll();
  const bool mounted = MountedBanks().Size() == 0 &&
                       MountBank((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").NotNull();
  ASSERT_TRUE(mounted);
  BanksActive = true;
  {
    test_support::RecordingFrameFunctions log;
    RegisterVehicleEntityKinds();
    ASSERT_EQ(config_test::ParseText(MainConfig(), classes_.c_str()), 0);
    const Ref<EntityType> made = VehicleTypes().New("SampleTruck");
    auto* type = dynamic_cast<CarType*>(made.GetRef());
    ASSERT_NE(type, nullptr);
    type->AddShapeRef();
    const LODShape* model = type->GetShape();
    ASSERT_NE(model, nullptr);
    ASSERT_GE(model->FindLandContactLevel(), 0);
    ASSERT_EQ(type->dampers.Count(), 6);
    ASSERT_EQ(type->dampers.pointDamper.Size(), 6);
    float load = 0.0f;
    for (int k = 0; k < 6; k++) {
      EXPECT_GE(type->dampers.pointDamper[k], 0) << k;
      const DampedSpring& spring = type->dampers.springs[type->dampers.pointDamper[k]];
      // Stiffness = force x load x 19.6132 / (2 x size), with force 2 and size 0.1.
      load += spring.stiffness * 0.2f / (2.0f * 19.6132f);
    }
    EXPECT_NEAR(load, model->GetMass(), model->GetMass() * 1e-4f);
    EXPECT_FLOAT_EQ(type->dampers.RestPosition(), -0.05f);
    Ref<ObjectVisualState> state = type->CreateVisualState();
    const auto* car = dynamic_cast<const CarVisualState*>(state.GetRef());
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(car->damperPositions.Size(), 6);
    for (float p : car->damperPositions) EXPECT_FLOAT_EQ(p, -0.05f);
    // The model's six damper animations read that rest position from a new truck's state (the
    // wheel rotations read 0), so it is drawn standing on its dampers at rest.
    {
      Ref<Car> truck(new Car(type, 0, 1));
      const auto* drawn = dynamic_cast<const EntityVisualState*>(state.GetRef());
      ASSERT_NE(drawn, nullptr);
      int atRest = 0;
      for (int i = 0; i < type->NAnimationSources(); i++) {
        const AnimationSource* source = type->GetAnimationSource(i);
        if (source && source->GetPhase(truck.GetRef(), *drawn) == -0.05f) atRest++;
      }
      EXPECT_EQ(atRest, 6);
    }
    ASSERT_EQ(type->cmPoints.Size(), 2);
    EXPECT_FLOAT_EQ(type->cmPoints[1].x, 0.9f);
    ASSERT_EQ(type->exhausts.Size(), 2);
    EXPECT_NEAR(type->exhausts[0].direction.z, -1.0f, 1e-6f);
    // The driver's view (1100) is seen close up: its textures load at the interior usage.
    const int pilot = model->FindLevelByResolution(1100.0f);
    ASSERT_GE(pilot, 0);
    int textured = 0;
    for (const ShapeSection& section : model->GetLevelLocked(pilot)->Sections()) {
      if (!section.texture) continue;
      textured++;
      EXPECT_GE(section.texture->GetUsageType(), TextureUsageInterior);
    }
    EXPECT_GT(textured, 0);
    // The damage textures swap the windows' texture in the finest level.
    ASSERT_GT(type->halfDamageTextures.NLevels(), 0);
    ASSERT_EQ(type->halfDamageTextures.Textures(0).Size(), 1);
    EXPECT_GT(type->halfDamageTextures.Textures(0)[0].sections.Size(), 0);
    ASSERT_EQ(type->fullDamageTextures.Textures(0).Size(), 1);
    // Every hit point the car asks for is there.
    EXPECT_GE(type->engineHitPoint, 0);
    for (int hit : {type->glassRHit, type->glassLHit, type->bodyHit, type->fuelHit}) EXPECT_GE(hit, 0);
    for (int hit : type->wheelHits) EXPECT_GE(hit, 0);
    EXPECT_FALSE(log.AnyContains("not found in SampleTruck"));
    EXPECT_FALSE(log.AnyContains("Landcontact missing"));
    EXPECT_FALSE(log.AnyContains("unknown animation source"));
    type->ReleaseShapeRef();
  }
  ClearBanks();
  ShapeBank::Global().ReleaseAll();
  UnmountAllBanks();
  BanksActive = banksActive;
}

// The sample tank's four road wheels ride on dampers: each damper animation asks for a damper
// of its own, resting where its wheel meets flat ground (its "damper_*" point).
TEST_F(SampleTypeKeys, TheSampleTanksRoadWheelsRideOnDampers) {
  const bool banksActive = BanksActive;
  ShapeBank::Global().ReleaseAll();
  const bool mounted = MountedBanks().Size() == 0 &&
                       MountBank((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").NotNull();
  ASSERT_TRUE(mounted);
  BanksActive = true;
  {
    test_support::RecordingFrameFunctions log;
    RegisterVehicleEntityKinds();
    ASSERT_EQ(config_test::ParseText(MainConfig(), classes_.c_str()), 0);
    const Ref<EntityType> made = VehicleTypes().New("SampleTank");
    auto* type = dynamic_cast<TankType*>(made.GetRef());
    ASSERT_NE(type, nullptr);
    type->AddShapeRef();
    ASSERT_NE(type->GetShape(), nullptr);
    ASSERT_EQ(type->damperSources.Size(), 4);
    std::set<std::pair<int, int>> corners;
    for (const Ref<AnimationSourceTankDamper>& damper : type->damperSources) {
      ASSERT_NE(damper, nullptr);
      EXPECT_NEAR(damper->restPoint.y, 0.0f, 1e-4f);
      EXPECT_NEAR(std::fabs(damper->restPoint.x), 1.99f, 1e-4f);
      EXPECT_NEAR(std::fabs(damper->restPoint.z), 2.0f, 1e-4f);
      corners.insert({damper->restPoint.x > 0 ? 1 : -1, damper->restPoint.z > 0 ? 1 : -1});
    }
    EXPECT_EQ(corners.size(), 4u);
    EXPECT_FALSE(log.AnyContains("not found in SampleTank"));
    EXPECT_FALSE(log.AnyContains("unknown animation source"));
    type->ReleaseShapeRef();
  }
  ClearBanks();
  ShapeBank::Global().ReleaseAll();
  UnmountAllBanks();
  BanksActive = banksActive;
}

// The sample bicycle's wheels turn with their phase and its crank with the rider's pedalling,
// it raises the sample wheel dust and carries the horn; every bike source binds.
TEST_F(SampleTypeKeys, TheSampleBicyclesCrankTurnsWithItsRidersPedalling) {
  const bool banksActive = BanksActive;
  ShapeBank::Global().ReleaseAll();
  const bool mounted = MountedBanks().Size() == 0 &&
                       MountBank((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").NotNull();
  ASSERT_TRUE(mounted);
  BanksActive = true;
  {
    test_support::RecordingFrameFunctions log;
    RegisterVehicleEntityKinds();
    ASSERT_EQ(config_test::ParseText(MainConfig(), classes_.c_str()), 0);
    const Ref<EntityType> made = VehicleTypes().New("SampleBicycle");
    auto* type = dynamic_cast<MotorcycleType*>(made.GetRef());
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->isBicycle);
    // Its wheels raise the sample wheel dust on dusty ground.
    EXPECT_STREQ(type->rightDustEffect.CStr(), "SampleWheelDust");
    EXPECT_TRUE(MainConfig().FindEntry("SampleWheelDust").NotNull());
    type->AddShapeRef();
    ASSERT_NE(type->GetShape(), nullptr);
    ASSERT_EQ(type->NAnimationSources(), 3);
    {
      Ref<Motorcycle> bicycle(DynCast<Motorcycle>(CreateEntityOfType(type, 0)));
      ASSERT_NE(bicycle.GetRef(), nullptr);
      Ref<Person> rider(new Person());
      rider->SetPedalling(0.25f);
      bicycle->SetDriver(rider.GetRef());
      bicycle->BikeState()->wheelPhase = 0.5f;
      std::vector<float> phases;
      for (int i = 0; i < type->NAnimationSources(); i++) {
        phases.push_back(type->GetAnimationSource(i)->GetPhase(bicycle.GetRef(), bicycle->CurrentState()));
      }
      EXPECT_EQ(phases, (std::vector<float>{0.5f, 0.5f, 0.25f}));
      const MagazineSlot* horn = bicycle->GetWeapons().Slot(0);
      ASSERT_TRUE(horn && horn->weaponMode && horn->weaponMode->soundBegin.Size() > 0) << "the horn";
      EXPECT_STREQ(horn->weaponMode->soundBegin[0].name.CStr(), "sounds\\horn.wav");
      bicycle->SetDriver(nullptr);
    }
    EXPECT_FALSE(log.AnyContains("unknown animation source"));
    type->ReleaseShapeRef();
  }
  ClearBanks();
  ShapeBank::Global().ReleaseAll();
  UnmountAllBanks();
  BanksActive = banksActive;
}

}  // namespace

// The truck's sound groups load without a message; with its engine running and the camera
// outside, its outside engine loop is heard at its formulas' values and the inside one is not.
TEST_F(SampleTypeKeys, TheSampleTrucksEngineIsHeardThroughItsSoundGroups) {
  test_support::RecordingFrameFunctions log;
  RegisterVehicleEntityKinds();
  ASSERT_EQ(config_test::ParseText(MainConfig(), classes_.c_str()), 0);
  const Ref<EntityType> made = VehicleTypes().New("SampleTruck");
  auto* type = dynamic_cast<TransportType*>(made.GetRef());
  ASSERT_NE(type, nullptr);
  for (const std::string& line : log.Logs()) EXPECT_EQ(line.find("Sound"), std::string::npos) << line;
  ASSERT_EQ(type->sounds.size(), 2u);
  Ref<Transport> truck(new Transport(type));
  truck->EngineOn();
  ASSERT_TRUE(truck->IsEngineOn());
  truck->Sound(false, 0.1f);
  float values[kVehicleSoundInputCount];
  truck->GetSoundInputs(values);
  EXPECT_FLOAT_EQ(values[4], 1.0f);
  EXPECT_FLOAT_EQ(values[5], 1.0f);
  ASSERT_EQ(truck->soundSets.size(), 2u);
  const Ref<AbstractWave> outside(truck->soundSets[0]->GetWave(0));
  ASSERT_NE(outside, nullptr);
  EXPECT_STREQ(outside->Name().CStr(), "sounds\\engine.wav");
  // A sound array with a distance takes its volume from it (300 m: 0.3).
  EXPECT_FLOAT_EQ(outside->Volume(), 0.3f);
  EXPECT_FLOAT_EQ(outside->Frequency(), 0.8f);
  EXPECT_EQ(truck->soundSets[1]->GetWave(0), nullptr);
  truck->UnloadSounds();
  EXPECT_TRUE(outside->IsTerminated());
}

// The sample tank is heard starting and stopping its engine, sounding its damage alarm, turning
// its turrets and crashing: each such sound names a wave the content build synthesises.
TEST_F(SampleTypeKeys, TheSampleTanksEngineAlarmServoAndCrashSoundsAreWavesTheContentMakes) {
  std::set<std::string> written;
  {
    std::ifstream build((std::string(SIM_CONTENT_SOURCE_DIR) + "/CMakeLists.txt").c_str());
    const std::string folder = "${soundFolder}/";
    for (std::string line; std::getline(build, line);) {
      const size_t at = line.find(folder);
      const size_t end = at == std::string::npos ? at : line.find(".wav", at);
      if (end != std::string::npos) written.insert("sounds\\" + line.substr(at + folder.size(), end + 4 - at - folder.size()));
    }
  }
  ASSERT_FALSE(written.empty());
  InstallEntityKinds();
  ASSERT_EQ(config_test::ParseText(MainConfig(), classes_.c_str()), 0);
  const Ref<EntityType> made = VehicleTypes().New("SampleTank");
  const auto* tank = dynamic_cast<const TransportType*>(made.GetRef());
  ASSERT_NE(tank, nullptr);
  std::vector<const SoundPars*> sounds = {&tank->EngineSoundPars(true, true), &tank->EngineSoundPars(true, false),
                                          &tank->EngineSoundPars(false, true), &tank->EngineSoundPars(false, false),
                                          &tank->soundDammage, &tank->_sounds[3], &tank->_sounds[4], &tank->_sounds[5]};
  for (const SoundProbabList* list : {&tank->_soundWoodCrash, &tank->_soundBuildingCrash, &tank->_soundArmorCrash}) {
    ASSERT_EQ(list->Size(), 1);
    sounds.push_back(&(*list)[0]);
  }
  ASSERT_EQ(tank->turretTypes.size(), 1u);
  sounds.push_back(&tank->turretTypes[0]->soundServo);
  sounds.push_back(&tank->turretTypes[0]->turrets[0]->soundServo);
  for (const SoundPars* sound : sounds) {
    EXPECT_TRUE(written.count(sound->name.CStr())) << sound->name.CStr();
    EXPECT_GT(sound->vol, 0.0f) << sound->name.CStr();
    EXPECT_GT(sound->distance, 0.0f) << sound->name.CStr();
  }
}

// The sample soldier's sounds: his steps follow the ground's sound class ("grass", "rock",
// "water", three variants each, his default step elsewhere), his gear and rifle rattle at a walk
// and a run, his breathing has a row per intensity in each voice, his pain cries one sound per
// hurt part in each voice, and the rifle's spent case a sound per third of its weights. Every
// file named is one the content's sound writer makes.
TEST_F(SampleTypeKeys, TheSampleSoldiersSoundsAreTheWavesTheContentWriterMakes) {
  std::set<std::string> written;
  {
    std::ifstream description((std::string(SIM_CONTENT_SOURCE_DIR) + "/sounds/sounds.txt").c_str());
    std::string line;
    while (std::getline(description, line)) {
      std::istringstream words(line);
      std::string keyword, file;
      if (words >> keyword >> file && keyword == "sound") written.insert("samples\\" + file);
    }
  }
  ASSERT_FALSE(written.empty());
  RegisterSoldierEntityKinds();
  ASSERT_EQ(config_test::ParseText(MainConfig(), classes_.c_str()), 0);
  const Ref<EntityType> made = VehicleTypes().New("SampleSoldier");
  const auto* type = dynamic_cast<const ManType*>(made.GetRef());
  ASSERT_NE(type, nullptr);
  std::set<std::string> named;
  const auto name = [&](const SoundPars& pars) {
    named.insert(pars.name.CStr());
    return std::string(pars.name.CStr());
  };

  struct Step {
    const char* ground;
    const char* move;
    const char* file;
  };
  for (const Step& s : {Step{"grass", "walk", "step_grass"}, Step{"grass", "", "step_grass"},
                        Step{"rock", "run", "step_rock"}, Step{"water", "walk", "step_water"},
                        Step{"", "walk", "step_soft"}, Step{"sand", "walk", "step_soft"}}) {
    std::set<std::string> variants;
    for (float x : {0.0f, 0.5f, 0.99f}) variants.insert(name(type->GetEnvironSound(s.ground, s.move, x)));
    const size_t count = std::string(s.file) == "step_soft" ? 1u : 3u;
    EXPECT_EQ(variants.size(), count) << s.ground;
    for (const std::string& v : variants) EXPECT_NE(v.find(s.file), std::string::npos) << s.ground << ": " << v;
  }
  for (const char* move : {"walk", "run"}) {
    const SoundPars* gear = type->GetTableSound(type->_soundEquipment, "soldier", move, 0.5f);
    const SoundPars* rifle = type->GetTableSound(type->_soundGear, "primary", move, 0.5f);
    ASSERT_NE(gear, nullptr) << move;
    ASSERT_NE(rifle, nullptr) << move;
    EXPECT_NE(name(*gear).find("gear_"), std::string::npos);
    EXPECT_NE(name(*rifle).find("rifle_rattle"), std::string::npos);
  }
  // A move without a step name rattles nothing.
  EXPECT_EQ(type->GetTableSound(type->_soundEquipment, "soldier", "", 0.5f), nullptr);

  ASSERT_EQ(type->breathSets.Size(), 3);
  for (const ManBreathSet& voice : type->breathSets) {
    ASSERT_EQ(voice.Size(), 3);
    EXPECT_NE(name(voice[0][0].pars).find("breath_calm"), std::string::npos);
    EXPECT_NE(name(voice[2][0].pars).find("breath_heavy"), std::string::npos);
    name(voice[1][0].pars);
  }
  ASSERT_EQ(type->hitDamageSets.Size(), 3);
  for (const ManHitDamageSet& voice : type->hitDamageSets) {
    std::set<std::string> parts, cries;
    for (const ManHitSoundGroup& group : voice.groups) {
      parts.insert(group.name.CStr());
      ASSERT_EQ(group.sounds.Size(), 1);
      cries.insert(name(group.sounds[0].pars));
      EXPECT_LT(group.sounds[0].min, group.sounds[0].max);
    }
    EXPECT_EQ(parts, (std::set<std::string>{"body", "hands", "legs"}));
    EXPECT_EQ(cries.size(), 3u);
  }
  ASSERT_EQ(type->hitSounds.Size(), 2);
  for (const SoundProbab& scream : type->hitSounds) name(scream);
  ASSERT_EQ(type->vegetationSounds.Size(), 2);
  for (const SoundProbab& brush : type->vegetationSounds) name(brush);

  const Ref<WeaponType> rifle = WeaponTypes().New("SampleRifle");
  ASSERT_TRUE(rifle.NotNull());
  ASSERT_GT(rifle->muzzles.Size(), 0);
  const SoundProbabList& cases = rifle->muzzles[0]->soundBullet;
  ASSERT_EQ(cases.Size(), 3);
  // The thirds: metal, hard ground, soft ground.
  EXPECT_NE(name(SelectSound(cases, 0.1f)).find("case_metal"), std::string::npos);
  EXPECT_NE(name(SelectSound(cases, 0.5f)).find("case_hard"), std::string::npos);
  EXPECT_NE(name(SelectSound(cases, 0.9f)).find("case_soft"), std::string::npos);

  for (const std::string& file : named) EXPECT_EQ(written.count(file), 1u) << file << " is not written";
}
