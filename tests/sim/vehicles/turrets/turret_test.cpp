// Turret types from the vehicle class's Turrets tree, the turret tree of a new vehicle, and the
// per-step turning, locking and stabilisation of a turret.

#include "sim/vehicles/turrets/turret.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/sim/armed/armed_model_fixture.hpp"
#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/math/math_utils.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/animation/animation_type.hpp"
#include "model/animation_context.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/effects/particles/smoke.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/bank_sprite_model.hpp"

namespace turret_test {

constexpr float kPi = 3.1415927f;
constexpr float kDeg = 0.017453292f;

// Every key a turret class must give, so that the fixtures below report only what they test.
constexpr const char* kConfig = R"(
class ViewOptics { initAngleX = 0; minAngleX = -30; maxAngleX = 30; initAngleY = 0; minAngleY = -100; maxAngleY = 100;
  initFov = 0.7; minFov = 0.2; maxFov = 1.1; };
class BaseTurret {
  minElev = -5; maxElev = 20; minTurn = -360; maxTurn = 360; maxHorizontalRotSpeed = 1.2; maxVerticalRotSpeed = 0.8;
  soundServo[] = {}; animationSourceBody = "mainTurret"; animationSourceGun = "mainGun"; animationSourceHatch = "hatchGunner";
  proxyType = 2; proxyIndex = 1; lockWhenDriverOut = 0; lockWhenVehicleSpeed = -1; gunnerName = "gunner";
  gunnerAction = "ManActTankGunner"; gunnerInAction = "TankGunnerIn"; gunnerGetInAction = "GetInHigh";
  gunnerGetOutAction = "GetOutHigh"; gunnerOpticsColor[] = {1, 1, 1, 1}; gunnerOutOpticsColor[] = {0, 0, 0, 1};
  startEngine = 0; outGunnerMayFire = 0; gunnerOutFireAlsoInInternalCamera = 1; inGunnerMayFire = 1;
  gunnerFireAlsoInInternalCamera = 1; gunnerForceOptics = 0; gunnerOpticsShowCursor = 0; gunnerOutForceOptics = 0;
  gunnerOutOpticsShowCursor = 0; castGunnerShadow = 0; viewGunnerShadow = 0; viewGunnerShadowDiff = 1;
  viewGunnerShadowAmb = 1; ejectDeadGunner = 0; hideWeaponsGunner = 1; forceHideGunner = 0; canHideGunner = 1;
  viewGunnerInExternal = 0; gunnerUsesPilotView = 0; gunnerCompartments = 1; stabilizedInAxes = 0;
  weapons[] = {}; magazines[] = {}; primaryGunner = 0; primaryObserver = 0; hasGunner = 1; commanding = 0;
  class ViewOptics : ViewOptics {};
  class ViewGunner : ViewOptics { initFov = 0.9; };
};
class Tank {
  hideProxyInCombat = 1; transportSoldier = 4;
  class Turrets {
    class MainTurret : BaseTurret {
      initElev = 10; initTurn = 45; primaryGunner = 1;
      class OpticsIn { class Wide : ViewOptics { initFov = 0.5; }; class Narrow : ViewOptics { initFov = 0.1; }; };
      class Turrets {
        class CommanderTurret : BaseTurret { primaryObserver = 1; commanding = 1; stabilizedInAxes = 3;
          gunnerAction = "manactCommander"; canHideGunner = 0; };
      };
    };
    notATurret = 1;
    class LoaderTurret : BaseTurret { minTurn = -30; maxTurn = 30; };
  };
};
class Truck { transportSoldier = 8; };
)";

class TurretTypeTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(config_test::ParseText(file_, kConfig), 0); }
  // A model with the given memory points.
  static Ref<LODShape> Model(const std::vector<armed_test::MemoryPoint>& points) {
    std::vector<Ref<Texture>> textures;
    for (int s = 0; s < armed_test::kSections; s++) textures.push_back(LoadTextureByName(("t" + std::to_string(s) + ".paa").c_str()));
    return armed_test::ArmedModel(1.0f, textures, points);
  }
  Ref<TransportType> Load(const char* name) {
    const ParamEntryPtr cls = file_.FindEntry(name);
    Ref<TransportType> type(new TransportType(cls));
    type->Load(cls);
    return type;
  }
  ParamFile file_;
};

TEST_F(TurretTypeTest, TheTurretsTreeLoadsWithItsViewsAndCrewFlags) {
  test_support::RecordingFrameFunctions frame;
  const Ref<TransportType> tank = Load("Tank");
  ASSERT_EQ(tank->turretTypes.size(), 2u);  // the plain entry between them is no turret
  const TurretType& main = *tank->turretTypes[0];
  EXPECT_NEAR(main.initElev, 10 * kDeg, 1e-6f);
  EXPECT_NEAR(main.initTurn, 45 * kDeg, 1e-6f);
  EXPECT_NEAR(main.minElev, -5 * kDeg, 1e-6f);
  EXPECT_FLOAT_EQ(main.maxHorizontalRotSpeed, 1.2f);  // speeds stay as given
  EXPECT_STREQ(main.gunnerAction.CStr(), "TankGunner");
  EXPECT_STREQ(main.gunnerInAction.CStr(), "TankGunnerIn");
  // OpticsIn lists two views in order; without OpticsOut one view comes from ViewGunner.
  ASSERT_EQ(main.viewOptics.Size(), 2);
  EXPECT_FLOAT_EQ(main.viewOptics[0].initFov, 0.5f);
  EXPECT_FLOAT_EQ(main.viewOptics[1].initFov, 0.1f);
  ASSERT_EQ(main.viewGunner.Size(), 1);
  EXPECT_FLOAT_EQ(main.viewGunner[0].initFov, 0.9f);
  ASSERT_EQ(main.turrets.size(), 1u);
  const TurretType& commander = *main.turrets[0];
  // Without OpticsIn the one turned-in view is ViewOptics; absent initial angles are 0.
  ASSERT_EQ(commander.viewOptics.Size(), 1);
  EXPECT_FLOAT_EQ(commander.viewOptics[0].initFov, 0.7f);
  EXPECT_EQ(commander.initElev, 0.0f);
  EXPECT_EQ(commander.initTurn, 0.0f);
  EXPECT_STREQ(commander.gunnerAction.CStr(), "Commander");  // the prefix in any case
  EXPECT_EQ(commander.stabilizedInAxes, 3);
  EXPECT_TRUE(tank->hasPrimaryGunner);
  EXPECT_TRUE(tank->hasPrimaryObserver);
  EXPECT_FALSE(tank->driverIsCommander);
  EXPECT_EQ(tank->transportSoldier, 4);
  // The fixture gives every key a turret needs (the armed-entity keys of the vehicle it lacks).
  EXPECT_FALSE(frame.AnyContains("Turrets/"));
  EXPECT_FALSE(frame.AnyContains("Turrets."));

  const Ref<TransportType> truck = Load("Truck");
  EXPECT_TRUE(truck->turretTypes.empty());
  EXPECT_FALSE(truck->hasPrimaryGunner);
  EXPECT_TRUE(truck->driverIsCommander);
}

TEST_F(TurretTypeTest, TypePathsAndTheTypeWalk) {
  const Ref<TransportType> tank = Load("Tank");
  const int commander[] = {0, 0}, loader[] = {1}, pastChildren[] = {0, 1}, pastTop[] = {2}, negative[] = {-1};
  EXPECT_EQ(tank->GetTurretType(commander, 2), tank->turretTypes[0]->turrets[0].GetRef());
  EXPECT_EQ(tank->GetTurretType(loader, 1), tank->turretTypes[1].GetRef());
  EXPECT_EQ(tank->GetTurretType(pastChildren, 2), nullptr);
  EXPECT_EQ(tank->GetTurretType(pastTop, 1), nullptr);
  EXPECT_EQ(tank->GetTurretType(negative, 1), nullptr);
  EXPECT_EQ(tank->GetTurretType(commander, 0), nullptr);

  struct Walk : ITurretTypeFunc {
    std::vector<std::vector<int>> paths;
    size_t stopAt = 99;
    bool operator()(const EntityAIType&, const TurretType&, const int* path, int length) override {
      paths.emplace_back(path, path + length);
      return paths.size() == stopAt;
    }
  } walk;
  EXPECT_FALSE(tank->ForEachTurretType(walk));
  EXPECT_EQ(walk.paths, (std::vector<std::vector<int>>{{0}, {0, 0}, {1}}));
  Walk stops;
  stops.stopAt = 2;
  EXPECT_TRUE(tank->ForEachTurretType(stops));
  EXPECT_EQ(stops.paths.size(), 2u);
}

TEST_F(TurretTypeTest, ANewVehicleMirrorsTheTreeWithItsStartingAngles) {
  const Ref<TransportType> tank = Load("Tank");
  Ref<Transport> vehicle(new Transport(tank.GetRef()));
  ASSERT_EQ(vehicle->Turrets().size(), 2u);
  Turret& main = *vehicle->Turrets()[0];
  ASSERT_EQ(main.Turrets().size(), 1u);
  EXPECT_EQ(main.GetOwner(), vehicle.GetRef());
  EXPECT_NEAR(main.yRotWanted, 45 * kDeg, 1e-6f);
  EXPECT_EQ(main.crewHiddenWanted, 1.0f);                  // hides in combat and may
  EXPECT_EQ(main.Turrets()[0]->crewHiddenWanted, 0.0f);    // may not hide
  EXPECT_EQ(vehicle->driverHiddenWanted, 1.0f);
  EXPECT_EQ(vehicle->lock, 1);
  EXPECT_EQ(vehicle->respawnSide, 4);
  EXPECT_EQ(vehicle->respawnDelay, -1.0f);
  EXPECT_FALSE(vehicle->GetAllowCrewInImmobile());
  // A get-out may be ordered at once: the last one lies a minute back (the clock stands at 0).
  EXPECT_EQ(vehicle->getoutTime, Time(-60000));
  ASSERT_NE(vehicle->GetRadio(), nullptr);
  EXPECT_EQ(vehicle->GetRadio()->GetKind(), 4);
  const auto* state = DynCast<TransportVisualState>(vehicle->GetVisualState());
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(state->turrets.size(), 2u);
  EXPECT_NEAR(state->turrets[0].xRot, 10 * kDeg, 1e-6f);
  EXPECT_NEAR(state->turrets[0].yRot, 45 * kDeg, 1e-6f);
  ASSERT_EQ(state->turrets[0].turrets.size(), 1u);
  EXPECT_EQ(state->turrets[0].turrets[0].crewHidden, 0.0f);

  // Paths both ways; an index equal to the child count gives none.
  std::vector<int> path;
  ASSERT_TRUE(vehicle->FindTurretPath(main.Turrets()[0].get(), path));
  EXPECT_EQ(path, (std::vector<int>{0, 0}));
  EXPECT_EQ(vehicle->GetTurretByPath(path.data(), 2), main.Turrets()[0].get());
  const int past[] = {0, 1};
  EXPECT_EQ(vehicle->GetTurretByPath(past, 2), nullptr);
  Turret stray(nullptr);
  EXPECT_FALSE(vehicle->FindTurretPath(&stray, path));

  const Ref<TransportType> truckType = Load("Truck");
  truckType->destrType = DestructBuildingNoDeformation;  // taken as an engine's
  Ref<Transport> truck(new Transport(truckType.GetRef()));
  EXPECT_EQ(truck->GetDestructionKind(), DestructEngine);
  EXPECT_TRUE(truck->Turrets().empty());
  EXPECT_TRUE(DynCast<TransportVisualState>(truck->GetVisualState())->turrets.empty());
}

// Binding to the model finds the turrets' bones in its skeleton and checks that each cupola's
// body hangs on its turret's body.
TEST_F(TurretTypeTest, BonesComeFromTheSkeletonAndATreeThatDoesNotMatchItReports) {
  const struct {
    const char* what;
    const char* cupolaParent;
    bool mismatch;
  } cases[] = {{"cupola on the turret", "turret", false}, {"cupola on the hull", "body", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::RecordingFrameFunctions frame;
    ParamFile file;
    ASSERT_EQ(config_test::ParseText(file, std::string(kConfig) +
                                               "class Bound : Tank { class Turrets : Turrets {"
                                               " class MainTurret : MainTurret { body = \"turret\"; gun = \"barrel\";"
                                               " class Turrets : Turrets { class CommanderTurret : CommanderTurret {"
                                               " body = \"cupola\"; gun = \"\"; }; }; }; }; };"),
              0);
    const ParamEntryPtr cls = file.FindEntry("Bound");
    Ref<TransportType> type(new TransportType(cls));
    type->Load(cls);
    Ref<LODShape> model = Model(armed_test::DefaultMemoryPoints(0));
    Ref<Skeleton> skeleton(new Skeleton("tank"));
    const int body = skeleton->AddBone("body");
    const int turret = skeleton->AddBone("turret", body);
    skeleton->AddBone("cupola", skeleton->FindBone(c.cupolaParent));
    model->SetSkeleton(skeleton.GetRef());
    type->SetViewerShape(model);
    const TurretType& main = *type->turretTypes[0];
    EXPECT_EQ(main.bodyBone, turret);
    EXPECT_EQ(main.gunBone, -1);  // "barrel" is no bone of the skeleton
    EXPECT_EQ(main.turrets[0]->bodyBone, skeleton->FindBone("cupola"));
    EXPECT_TRUE(frame.AnyContains("Turret gun barrel not found while initializing the model"));
    EXPECT_EQ(frame.AnyContains("structure of turrets in config does not match the skeleton"), c.mismatch);
    if (model->HasLoadHandler(type.GetRef())) model->RemoveLoadHandler(type.GetRef());
  }
}

// Get-in points take the nearest direction point; `cargoIsCoDriver` picks the co-driver's or
// the cargo's list per seat; a vehicle without cargo points gets the driver's.
TEST_F(TurretTypeTest, GetInPointsPairWithTheirNearestDirectionPoint) {
  // The models stay bound while the test reads their points: unbinding empties them.
  std::vector<std::pair<Ref<LODShape>, Ref<TransportType>>> bound;
  const auto bind = [&](const char* keys, ParamFile& file) {
    EXPECT_EQ(config_test::ParseText(file, std::string(kConfig) + "class Seats : Tank { " + keys + " };"), 0);
    const ParamEntryPtr cls = file.FindEntry("Seats");
    Ref<TransportType> type(new TransportType(cls));
    type->Load(cls);
    // Vertices in order: driver 0, 1; their directions 2, 3; cargo 4, 5; co-driver 6, 7; gunner 8, 9 and 10.
    const std::vector<armed_test::MemoryPoint> points = {
        {"pos driver", {Vector3(0, 0, 0), Vector3(10, 0, 0)}}, {"pos driver dir", {Vector3(9, 0, 0), Vector3(1, 0, 0)}},
        {"pos cargo", {Vector3(0, 0, -5)}},                    {"pos cargo dir", {Vector3(0, 0, -6)}},
        {"pos codriver", {Vector3(3, 0, 0)}},                  {"pos codriver dir", {Vector3(4, 0, 0)}},
        {"pos gunner", {Vector3(0, 2, 0), Vector3(5, 5, 5)}},  {"pos gunner dir", {Vector3(0, 3, 0)}},
    };
    Ref<LODShape> model = Model(points);
    type->SetViewerShape(model);
    bound.emplace_back(model, type);
    return type;
  };
  const auto pairs = [](const GetInPoints& list) {
    std::vector<std::pair<int, int>> out;
    for (const GetInPoint& p : list) out.emplace_back(p.point, p.dir);
    return out;
  };
  using Pairs = std::vector<std::pair<int, int>>;
  test_support::RecordingFrameFunctions frame;
  ParamFile file;
  const Ref<TransportType> seats = bind(
      "memoryPointsGetInDriver = \"pos driver\"; memoryPointsGetInDriverDir = \"pos driver dir\";"
      " memoryPointsGetInCargo = \"pos cargo\"; memoryPointsGetInCargoDir = \"pos cargo dir\";"
      " memoryPointsGetInCoDriver = \"pos codriver\"; memoryPointsGetInCoDriverDir = \"pos codriver dir\";"
      " cargoIsCoDriver[] = {1, 0, 0};"
      " class Turrets : Turrets { class MainTurret : MainTurret { memoryPointsGetInGunner = \"pos gunner\";"
      " memoryPointsGetInGunnerDir = \"pos gunner dir\"; }; };",
      file);
  EXPECT_EQ(pairs(seats->driverGetInPoints), (Pairs{{0, 3}, {1, 2}}));
  ASSERT_EQ(seats->cargoGetInPoints.size(), 3u);
  EXPECT_EQ(pairs(seats->cargoGetInPoints[0]), (Pairs{{6, 7}}));
  EXPECT_EQ(pairs(seats->cargoGetInPoints[1]), (Pairs{{4, 5}}));
  EXPECT_EQ(pairs(seats->cargoGetInPoints[2]), (Pairs{{4, 5}}));
  const TurretType& main = *seats->turretTypes[0];
  EXPECT_EQ(pairs(main.gunnerGetInPoints), (Pairs{{8, 10}, {9, -1}}));
  EXPECT_TRUE(frame.AnyContains("missing gunner get in direction point"));
  // The cupola names no points: one empty pair.
  EXPECT_EQ(pairs(main.turrets[0]->gunnerGetInPoints), (Pairs{{-1, -1}}));
  EXPECT_FALSE(frame.AnyContains("missing driver get in direction point"));

  ParamFile bareFile;
  const Ref<TransportType> bare =
      bind("transportSoldier = 0; memoryPointsGetInDriver = \"pos driver\"; memoryPointsGetInDriverDir = \"pos driver dir\";",
           bareFile);
  ASSERT_EQ(bare->cargoGetInPoints.size(), 1u);
  EXPECT_EQ(pairs(bare->cargoGetInPoints[0]), (Pairs{{0, 3}, {1, 2}}));
  // Two directions without a point to take them: one line, not one per direction.
  frame.Clear();
  ParamFile noPointsFile;
  bind("memoryPointsGetInDriverDir = \"pos driver dir\";", noPointsFile);
  const std::vector<std::string> logs = frame.Logs();
  EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                          [](const std::string& line) { return line.find("No get in driver point in") != std::string::npos; }),
            1);
  // Unbinding the model empties the points of every seat.
  for (auto& [model, type] : bound) {
    if (model->HasLoadHandler(type.GetRef())) model->RemoveLoadHandler(type.GetRef());
  }
  bound.clear();  // before the configuration the types read
  EXPECT_TRUE(seats->driverGetInPoints.empty());
  EXPECT_TRUE(seats->cargoGetInPoints.empty());
  EXPECT_TRUE(seats->turretTypes[0]->gunnerGetInPoints.empty());
}

// The driver's optics effects: one entry per name, filled where "CfgOpticsEffect" has the class.
TEST_F(TurretTypeTest, DriverOpticsEffectsComeFromTheEffectClasses) {
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgOpticsEffect { class Blur { type = \"blur\"; priority = 3;"
                                                 " params[] = {0.5, 1}; }; };"),
            0);
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string(kConfig) +
                                             "class Driven : Tank { driverOpticsModel = \"\";"
                                             " driverOpticsEffect[] = {\"Missing\", \"Blur\"}; };"),
            0);
  const ParamEntryPtr cls = file.FindEntry("Driven");
  Ref<TransportType> type(new TransportType(cls));
  type->Load(cls);
  Ref<LODShape> model = Model({});
  type->SetViewerShape(model);
  ASSERT_EQ(type->driverOpticsEffect.Size(), 2);
  EXPECT_TRUE(type->driverOpticsEffect[0].type.IsEmpty());
  EXPECT_STREQ(type->driverOpticsEffect[1].type.CStr(), "blur");
  EXPECT_EQ(type->driverOpticsEffect[1].priority, 3);
  EXPECT_EQ(type->driverOpticsModel, nullptr);  // an empty name loads none
  model->RemoveLoadHandler(type.GetRef());
  EXPECT_EQ(type->driverOpticsEffect.Size(), 0);
  MainConfig().Clear();
}

// A turret's optics effects turned in and out: one entry per name of an array, filled where
// "CfgOpticsEffect" has the class; a single name is no list and gives none.
TEST_F(TurretTypeTest, GunnerOpticsEffectsComeFromTheEffectClasses) {
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgOpticsEffect { class Blur { type = \"blur\"; priority = 3;"
                                                 " params[] = {0.5, 1}; }; };"),
            0);
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string(kConfig) +
                                             "class Sighted : Tank { class Turrets : Turrets {"
                                             " class MainTurret : MainTurret { gunnerOpticsEffect[] = {\"Blur\", \"Missing\"};"
                                             " gunnerOutOpticsEffect = \"Blur\"; }; }; };"),
            0);
  const Ref<TransportType> type = [&] {
    const ParamEntryPtr cls = file.FindEntry("Sighted");
    Ref<TransportType> t(new TransportType(cls));
    t->Load(cls);
    return t;
  }();
  const TurretType& main = *type->turretTypes[0];
  ASSERT_EQ(main.gunnerOpticsEffect.Size(), 2);
  EXPECT_STREQ(main.gunnerOpticsEffect[0].type.CStr(), "blur");
  EXPECT_EQ(main.gunnerOpticsEffect[0].priority, 3);
  ASSERT_EQ(main.gunnerOpticsEffect[0].params.Size(), 2);
  EXPECT_FLOAT_EQ(main.gunnerOpticsEffect[0].params[0], 0.5f);
  EXPECT_TRUE(main.gunnerOpticsEffect[1].type.IsEmpty());
  EXPECT_EQ(main.gunnerOutOpticsEffect.Size(), 0);
  EXPECT_EQ(main.turrets[0]->gunnerOpticsEffect.Size(), 0);  // the cupola names none
  MainConfig().Clear();
}

// Each view binds the optics model its class names (a turret without the view list gives its
// own class's model to the first view); the seat's model follows the gunner's hatch and view;
// unbinding the model releases them.
TEST_F(TurretTypeTest, EachViewBindsItsOpticsModelAndTheSeatShowsItsViews) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string(kConfig) +
                                             "class Scoped : Tank { class Turrets : Turrets {"
                                             " class MainTurret : MainTurret { gunnerOpticsModel = \"optics_unused\";"
                                             " gunnerOutOpticsModel = \"optics_out\";"
                                             " class OpticsIn { class Wide : ViewOptics { gunnerOpticsModel = \"optics_wide\"; };"
                                             " class Narrow : ViewOptics { gunnerOpticsModel = \"\"; }; };"
                                             " class Turrets : Turrets { class CommanderTurret : CommanderTurret {"
                                             " gunnerOpticsModel = \"optics_cupola\"; }; }; }; }; };"),
            0);
  const ParamEntryPtr cls = file.FindEntry("Scoped");
  Ref<TransportType> type(new TransportType(cls));
  type->Load(cls);
  Ref<LODShape> model = Model({});
  type->SetViewerShape(model);
  const TurretType& main = *type->turretTypes[0];
  ShapeBank& bank = ShapeBank::Global();
  const auto held = [&](const char* name) { return bank.New(NormalizeShapeName(RStringCT(name)).CStr(), 0).GetRef(); };
  ASSERT_EQ(main.viewOpticsModels.size(), 2u);
  ASSERT_NE(main.viewOpticsModels[0], nullptr);
  EXPECT_EQ(main.viewOpticsModels[0].GetRef(), held("optics_wide"));
  EXPECT_EQ(main.viewOpticsModels[1], nullptr);  // an empty name loads none
  ASSERT_EQ(main.viewGunnerModels.size(), 1u);    // no OpticsOut: the turret's own, first view
  EXPECT_EQ(main.viewGunnerModels[0].GetRef(), held("optics_out"));
  const TurretType& cupola = *main.turrets[0];
  ASSERT_EQ(cupola.viewOpticsModels.size(), 1u);
  EXPECT_EQ(cupola.viewOpticsModels[0].GetRef(), held("optics_cupola"));
  EXPECT_EQ(cupola.OpticsModel(true, 0), nullptr);  // its turned-out view names none
  EXPECT_EQ(cupola.OpticsModel(false, 1), nullptr);

  // The gunner's seat: turned in it shows the current turned-in view's, turned out the
  // turned-out view's.
  Ref<Transport> vehicle(new Transport(type.GetRef()));
  Ref<Person> gunner(new Person());
  Turret& turret = *vehicle->Turrets()[0];
  turret.SetGunner(gunner.GetRef());
  auto* state = DynCast<TransportVisualState>(vehicle->GetVisualState());
  ASSERT_NE(state, nullptr);
  ASSERT_FALSE(state->turrets.empty());
  state->turrets[0].crewHidden = 1.0f;
  EXPECT_EQ(vehicle->SeatOpticsModel(gunner.GetRef()), held("optics_wide"));
  turret.viewInIndex = 1;
  EXPECT_EQ(vehicle->SeatOpticsModel(gunner.GetRef()), nullptr);
  state->turrets[0].crewHidden = 0.0f;
  EXPECT_EQ(vehicle->SeatOpticsModel(gunner.GetRef()), held("optics_out"));

  model->RemoveLoadHandler(type.GetRef());
  EXPECT_TRUE(main.viewOpticsModels.empty());
  EXPECT_TRUE(main.viewGunnerModels.empty());
  EXPECT_TRUE(cupola.viewOpticsModels.empty());
  vehicle.Free();
  bank.ReleaseAll();
}

// A vehicle class has a primary gunner (observer) when a turret of its `Turrets` tree says so,
// at any depth, read from the classes alone.
TEST_F(TurretTypeTest, ThePrimarySeatsAreFoundInTheClassesThemselves) {
  const struct {
    const char* cls;
    bool gunner, observer;
  } cases[] = {
      {"Tank", true, true},  // the observer is the main turret's cupola
      {"Truck", false, false},
      {"OnlyCupola", false, true},
  };
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string(kConfig) +
                                             "class OnlyCupola { class Turrets { notATurret = 1; class Ring {"
                                             " primaryGunner = 0; class Turrets { class Cupola { primaryObserver = 1;"
                                             " }; }; }; }; };"),
            0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    const ParamEntryPtr cls = std::string(c.cls) == "OnlyCupola" ? file.FindEntry(c.cls) : file_.FindEntry(c.cls);
    ASSERT_TRUE(cls.NotNull());
    EXPECT_EQ(TurretType::ClassHasPrimaryGunner(cls), c.gunner);
    EXPECT_EQ(TurretType::ClassHasPrimaryObserver(cls), c.observer);
  }
  EXPECT_FALSE(TurretType::ClassHasPrimaryGunner(ParamEntryPtr()));
}

// An animation that turns one bone about a fixed centre.
class CentredAnimation : public AnimationType {
public:
  CentredAnimation(int bone, const Vector3& center) : bone_(bone), center_(center) {}
  void InitLevel(LODShape*, int) override {}
  int GetClassSize() const override { return sizeof(*this); }
  int GetBone(int) const override { return bone_; }
  void GetTransform(Matrix4P& out, int, float) const override { out = M4Identity; }
  Vector3 GetCenter() const override { return center_; }
  Vector3 GetLevelCenter(int) const override { return center_; }
  void SerializeLevel(SerializeBinStream&, int) override {}
  AnimationTypeId GetTypeId() const override { return AnimTypeRotation; }
  void Reverse(LODShape*) override {}

private:
  int bone_;
  Vector3 center_;
};

// The body and gun bones as a level sees them, and the aim centre: the body's turning centre
// at the height of the gun's axis.
TEST_F(TurretTypeTest, LevelBonesAndTheAimCentreFollowTheTurretsAnimations) {
  Ref<TransportType> type(new TransportType("tank"));
  Ref<TurretType> turret(new TurretType(true));
  EXPECT_EQ(turret->GetBodyBone(*type, 0), -1);  // no model
  EXPECT_TRUE(turret->GetAimCenter(*type) == Vector3(0, 0, 0));
  Ref<LODShape> model = Model(armed_test::DefaultMemoryPoints(0));
  Ref<Skeleton> skeleton(new Skeleton("tank"));
  const int hull = skeleton->AddBone("hull");
  const int body = skeleton->AddBone("turret", hull);
  const int gun = skeleton->AddBone("gun", body);
  model->SetSkeleton(skeleton.GetRef());
  type->SetViewerShape(model);
  const int memory = model->FindMemoryLevel();
  ASSERT_GE(memory, 0);
  turret->bodyBone = body;
  turret->gunBone = gun;
  // Level 0 uses the body (as its own bone 4) and not the gun.
  AutoArray<AutoArray<int>>& table = model->GetLevelLocked(0)->SkeletonToSubSkeleton();
  table.Resize(skeleton->NBones());
  table[body].Add(4);
  EXPECT_EQ(turret->GetBodyBone(*type, 0), 4);
  EXPECT_EQ(turret->GetGunBone(*type, 0), -1);
  EXPECT_EQ(turret->GetBodyBone(*type, model->NLevels()), -1);
  turret->bodyBone = -1;
  EXPECT_EQ(turret->GetBodyBone(*type, 0), -1);
  turret->bodyBone = body;

  // Without animations of either bone: the origin.
  EXPECT_TRUE(turret->GetAimCenter(*type) == Vector3(0, 0, 0));
  auto* holder = new AnimationHolder;
  holder->AddAnimation(new CentredAnimation(body, Vector3(0.5f, 1.0f, -0.5f)));
  holder->AddAnimation(new CentredAnimation(gun, Vector3(0.2f, 2.0f, 1.5f)));
  holder->LevelLoaded(model.GetRef(), memory);
  model->SetAnimationHolder(holder, false);
  const struct {
    const char* what;
    int body, gun;
    Vector3 center;
  } cases[] = {
      {"body and gun: the body's centre at the gun's height", body, gun, Vector3(0.5f, 2.0f, -0.5f)},
      {"body alone", body, -1, Vector3(0.5f, 1.0f, -0.5f)},
      {"gun alone: the gun's centre", -1, gun, Vector3(0.2f, 2.0f, 1.5f)},
      {"a body bone no animation moves", hull, gun, Vector3(0.0f, 2.0f, 0.0f)},
      {"neither", -1, -1, Vector3(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    turret->bodyBone = c.body;
    turret->gunBone = c.gun;
    EXPECT_NEAR((turret->GetAimCenter(*type) - c.center).Size(), 0.0f, 1e-6f);
  }
  model->SetAnimationHolder(nullptr);
  if (model->HasLoadHandler(type.GetRef())) model->RemoveLoadHandler(type.GetRef());
}

// Binding a turret to the model: the gun's middle and direction from its two points, the
// neutral elevation of that direction, the gun memory points (a lone point at the origin stands
// for none, an array is kept as it is), the missile's points, the turret's own hit points and
// its optics point.
TEST_F(TurretTypeTest, TheGunsPointsHitPointsAndOpticsComeFromTheModel) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(
                file, std::string(kConfig) +
                          "class Armed : Tank { armor = 200; class Turrets : Turrets {"
                          " class MainTurret : MainTurret { gunBeg = \"gun beg\"; gunEnd = \"gun end\";"
                          " memoryPointGun = \"origin\"; missileBeg = \"gun beg\"; missileEnd = \"nowhere\";"
                          " memoryPointGunnerOptics = \"optics\";"
                          " class HitPoints { class HitTurret { name = \"turret\"; armor = 0.5; material = 1;"
                          " passThrough = 1; }; class HitGun { name = \"gun\"; armor = 0.25; material = 1;"
                          " passThrough = 1; }; };"
                          " class Turrets : Turrets { class CommanderTurret : CommanderTurret {"
                          " memoryPointGun[] = {\"origin\", \"gun end\"}; }; }; }; }; };"),
            0);
  const ParamEntryPtr cls = file.FindEntry("Armed");
  Ref<TransportType> type(new TransportType(cls));
  type->Load(cls);
  const std::vector<armed_test::MemoryPoint> points = {{"gun beg", {Vector3(0, 2, 3)}},
                                                        {"gun end", {Vector3(0, 1.5f, 1)}},
                                                        {"origin", {Vector3(0, 0, 0)}},
                                                        {"optics", {Vector3(0, 2, 0)}}};
  Ref<LODShape> model = Model(points);
  const int ownHits = type->HitPoints().Size();
  type->SetViewerShape(model);
  const TurretType& main = *type->turretTypes[0];
  const auto near = [](const Vector3& a, const Vector3& b) { return (a - b).Size() < 1e-5f; };
  EXPECT_TRUE(near(main.gunPos, Vector3(0, 1.75f, 2)));
  Vector3 dir(0, 0.5f, 2);
  dir.NormalizeSize();
  EXPECT_TRUE(near(main.gunDir, dir));
  EXPECT_NEAR(main.neutralElev, std::atan2(0.5f, 2.0f), 1e-5f);
  EXPECT_TRUE(near(main.gunMemoryPoint, main.gunPos));  // the lone point at the origin
  // Without both missile points the missile takes the gun's.
  EXPECT_FALSE(main.missileFromPoints);
  EXPECT_TRUE(near(main.missilePos, main.gunPos));
  const TurretType& cupola = *main.turrets[0];
  ASSERT_EQ(cupola.gunMemoryPoints.size(), 2u);
  EXPECT_TRUE(near(cupola.gunMemoryPoints[0], Vector3(0, 0, 0)));
  EXPECT_TRUE(near(cupola.gunDir, Vector3(0, 0, 1)));  // no gun points: +Z from the origin
  EXPECT_EQ(cupola.neutralElev, 0.0f);
  ASSERT_EQ(type->HitPoints().Size(), ownHits + 2);
  EXPECT_EQ(main.hitTurret, ownHits);
  EXPECT_EQ(main.hitGun, ownHits + 1);
  EXPECT_FLOAT_EQ(type->HitPoints()[main.hitGun].armor, 0.25f * type->GetArmorValue());
  EXPECT_GE(main.gunnerOpticsPoint, 0);
  EXPECT_EQ(main.gunnerOutOpticsPoint, -1);
  EXPECT_EQ(cupola.hitTurret, -1);
  if (model->HasLoadHandler(type.GetRef())) model->RemoveLoadHandler(type.GetRef());
}

// Stepping through the optics views stops at both ends; a view that lacks the current vision
// mode brings back the mode last used there, or steps to its own next mode.
TEST(TurretOptics, ViewsStepWithinTheirListAndRememberTheirModes) {
  Ref<TurretType> type(new TurretType());
  type->viewOptics.Resize(3);
  type->viewOptics[0].visionModes.Add(VMNormal);
  type->viewOptics[0].visionModes.Add(VMNvg);
  type->viewOptics[1].visionModes.Add(VMNormal);
  type->viewOptics[2].visionModes.Add(VMTi);
  type->viewOptics[2].thermalModes.Add(3);
  type->viewGunner.Resize(1);
  Turret turret(type.GetRef());
  EXPECT_EQ(turret.visionMode, VMNormal);  // the first view's first mode
  turret.visionMode = VMNvg;
  turret.NextOptics(1);  // the second view has no night vision and remembers nothing
  EXPECT_EQ(turret.viewInIndex, 1);
  EXPECT_EQ(turret.visionMode, VMNormal);
  turret.NextOptics(1);
  EXPECT_EQ(turret.visionMode, VMTi);
  turret.NextOptics(1);  // past the last view: it stays
  EXPECT_EQ(turret.viewInIndex, 2);
  turret.PrevOptics(1);  // the normal mode used there comes back
  EXPECT_EQ(turret.viewInIndex, 1);
  EXPECT_EQ(turret.visionMode, VMNormal);
  turret.PrevOptics(1);  // the first view has the normal mode: it stays
  turret.PrevOptics(1);
  EXPECT_EQ(turret.viewInIndex, 0);
  EXPECT_EQ(turret.visionMode, VMNormal);
  // Any other camera steps the turned-out views.
  turret.NextOptics(0);
  EXPECT_EQ(turret.viewOutIndex, 0);
  EXPECT_EQ(turret.viewInIndex, 0);
}

TEST(TurretVisualStateTest, AnglesBlendTheShortWayRound) {
  TurretVisualState a, b, out;
  a.yRot = 3.1f;
  b.yRot = -3.1f;
  a.xRot = 0.1f;
  b.xRot = 0.3f;
  a.crewHidden = 0.0f;
  b.crewHidden = 1.0f;
  a.turrets.resize(1);
  b.turrets.resize(1);
  b.turrets[0].yRot = 1.0f;
  a.Interpolate(b, 0.5f, out);
  EXPECT_NEAR(std::fabs(out.yRot), kPi, 1e-5f);  // through pi, not through 0
  EXPECT_NEAR(out.xRot, 0.2f, 1e-6f);
  EXPECT_NEAR(out.crewHidden, 0.5f, 1e-6f);
  ASSERT_EQ(out.turrets.size(), 1u);
  EXPECT_NEAR(out.turrets[0].yRot, 0.5f, 1e-6f);
}

// ---- The turret step.

class TurretStepTest : public ::testing::Test {
protected:
  void SetUp() override {
    vehicleType_ = new TransportType("tank");
    vehicle_ = new Transport(vehicleType_.GetRef());
    gunner_ = new Person();
    gunner_->SetBrain(new AIBrain(gunner_.GetRef()));
    type_ = new TurretType();
    type_->minElev = -0.1f;
    type_->maxElev = 0.3f;
    type_->minTurn = -kPi * 2;
    type_->maxTurn = kPi * 2;
    type_->maxHorizontalRotSpeed = 1.0f;
    type_->maxVerticalRotSpeed = 1.0f;
    type_->outGunnerMayFire = true;
  }
  // A turret of the type with the gunner seated, its state turned in.
  Turret& Make() {
    turret_ = std::make_unique<Turret>(type_.GetRef(), vehicle_.GetRef());
    turret_->SetGunner(gunner_.GetRef());
    turret_->crewHiddenWanted = 1.0f;
    state_ = TurretVisualState();
    return *turret_;
  }
  void Run(int steps, float dt = 0.05f) {
    for (int i = 0; i < steps; i++) turret_->Simulate(state_, *vehicle_, *type_, dt, true, M3Identity);
  }
  // A sub-turret on `parent` (bone 0, elevation within 1 rad either way, a full turn each way)
  // stabilised in `axes` from the identity frame; its drawn state 0.2 rad up and 0.3 rad left.
  void AddStabilizedSubTurret(Turret& parent, int axes) {
    Ref<TurretType> childType(new TurretType());
    childType->bodyBone = 0;
    childType->stabilizedInAxes = axes;
    childType->minElev = -1.0f;
    childType->maxElev = 1.0f;
    childType->minTurn = -kPi;
    childType->maxTurn = kPi;
    subTypes_.push_back(childType);
    parent.AddTurret(childType.GetRef())->SetStabilized(true, M3Identity);
    state_.turrets.resize(1);
    state_.turrets[0].xRot = 0.2f;
    state_.turrets[0].yRot = 0.3f;
  }
  // Where a turret at elevation `e` and turn `t` points in the frame `m`.
  static Vector3 Aim(const Matrix3& m, float e, float t) {
    return m * (Matrix3::RotationY(t) * (Matrix3::RotationX(-e) * Vector3(0, 0, 1)));
  }
  Ref<TransportType> vehicleType_;
  Ref<Transport> vehicle_;
  Ref<Person> gunner_;
  Ref<TurretType> type_;
  std::vector<Ref<TurretType>> subTypes_;
  std::unique_ptr<Turret> turret_;
  TurretVisualState state_;
};

TEST_F(TurretStepTest, Cases) {
  const struct {
    const char* what;
    float minTurn, maxTurn;
    bool outMayFire;
    float hatch;  // the gunner's hatch, held there
    float startTurn, wantedTurn;
    float turn;  // where the turret ends up
    bool stabilized;
  } cases[] = {
      // Wanted beyond the limit: the turret stops at the limit and stays there.
      {"clamped at its turn limit", -0.5f, 0.5f, true, 1.0f, 0.0f, 1.2f, 0.5f, true},
      // A gunner turned out (0.5) who may not fire turned out locks the turret to its neutral turn.
      {"locked turned out", -kPi * 2, kPi * 2, false, 0.5f, 0.4f, 1.0f, 0.0f, false},
      {"not locked turned in", -kPi * 2, kPi * 2, false, 0.51f, 0.4f, 1.0f, 1.0f, true},
      // A full turn range wraps into [-pi, pi]: from 3.0 to -3.0 the short way through pi.
      {"full range wraps", -kPi * 2, kPi * 2, true, 1.0f, 3.0f, -3.0f, -3.0f, true},
      // A narrower range wraps around its middle (2.25): -3 is the same place as 3.283.
      {"narrow range wraps about its middle", 1.0f, 3.5f, true, 1.0f, 2.0f, -3.0f, 2.0f * kPi - 3.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    type_->minTurn = c.minTurn;
    type_->maxTurn = c.maxTurn;
    type_->outGunnerMayFire = c.outMayFire;
    Turret& t = Make();
    t.crewHiddenWanted = c.hatch;
    state_.crewHidden = c.hatch;
    state_.yRot = c.startTurn;
    t.yRotWanted = c.wantedTurn;
    float lowest = state_.yRot, highest = state_.yRot;
    for (int i = 0; i < 200; i++) {
      Run(1);
      lowest = std::min(lowest, state_.yRot);
      highest = std::max(highest, state_.yRot);
    }
    EXPECT_NEAR(state_.yRot, c.turn, 1e-3f);
    EXPECT_EQ(t.IsStabilized(), c.stabilized);
    EXPECT_GE(lowest, c.minTurn - 1e-5f);
    EXPECT_LE(highest, c.maxTurn + 1e-5f);
    if (c.maxTurn - c.minTurn >= 2 * kPi) {
      EXPECT_GE(lowest, -kPi - 1e-5f);
      EXPECT_LE(highest, kPi + 1e-5f);
    }
  }
}

// What the view shows for the fire rules of a gunner.
class FixedView : public ArmedViewServices {
public:
  const Object* camera = nullptr;
  const Entity* player = nullptr;
  int mode = 0;
  bool inputLocked = false;
  bool InterfaceInputLocked() const override { return inputLocked; }
  const Object* CameraVehicle() const override { return camera; }
  int ViewMode() const override { return mode; }
  const Entity* PlayerPerson() const override { return player; }
};

// The player watching from inside fires only where the type allows it in the internal camera;
// anyone else, or another view, follows the plain flags.
TEST_F(TurretStepTest, ThePlayerInTheInternalCameraNeedsItsOwnFireFlags) {
  Turret& t = *vehicle_->AddTurret(type_.GetRef());
  t.SetGunner(gunner_.GetRef());
  type_->inGunnerMayFire = type_->outGunnerMayFire = true;
  Ref<Person> other(new Person());
  FixedView view;
  ArmedViewServices* previous = SetArmedViewServices(&view);
  const struct {
    const char* what;
    bool player, onVehicle;
    int mode;
    bool alsoInternal, mayFire;
  } cases[] = {
      {"player inside, internal camera", true, true, 0, false, false},
      {"player, camera on himself", true, false, 0, false, false},
      {"allowed in the internal camera", true, true, 0, true, true},
      {"optics view", true, true, 1, false, true},
      {"not the player", false, true, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.player = c.player ? static_cast<const Entity*>(gunner_.GetRef()) : other.GetRef();
    view.camera = c.onVehicle ? static_cast<const Object*>(vehicle_.GetRef()) : gunner_.GetRef();
    view.mode = c.mode;
    type_->gunnerFireAlsoInInternalCamera = type_->gunnerOutFireAlsoInInternalCamera = c.alsoInternal;
    EXPECT_EQ(type_->GunnerMayFireTurnedIn(t.GetGunner()), c.mayFire);
    EXPECT_EQ(type_->GunnerMayFireTurnedOut(t.GetGunner()), c.mayFire);
  }
  SetArmedViewServices(previous);
}

// The gun rises only for a gunner who may fire turned in (the player in the vehicle's internal
// camera needs the type's leave); the turret turns regardless.
TEST_F(TurretStepTest, TheGunRisesOnlyWhereTheGunnerMayFireTurnedIn) {
  type_->inGunnerMayFire = true;
  type_->gunnerFireAlsoInInternalCamera = false;
  FixedView view;
  view.player = gunner_.GetRef();
  view.camera = gunner_.GetRef();
  view.mode = 0;
  ArmedViewServices* previous = SetArmedViewServices(&view);
  Turret& t = Make();
  state_.crewHidden = 1.0f;
  t.xRotWanted = 0.2f;
  t.yRotWanted = 0.5f;
  Run(60);
  EXPECT_EQ(state_.xRot, 0.0f);
  EXPECT_NEAR(state_.yRot, 0.5f, 1e-3f);
  view.mode = 1;  // through the gunner's optics he may fire: the gun rises
  Run(60);
  EXPECT_NEAR(state_.xRot, 0.2f, 1e-3f);
  SetArmedViewServices(previous);
}

// The gunner's input moves the wanted angles on from the current ones, only in stabilised mode
// and not while the interface holds the player's input; optics that stabilise their direction
// hold the gun, once it rests, on the ground point it looked at while the vehicle moves.
TEST_F(TurretStepTest, TheGunnersInputAimsAndStabilisedOpticsHoldAGroundPoint) {
  type_->minElev = -1.0f;
  type_->maxElev = 1.0f;
  type_->viewOptics.Resize(1);
  type_->viewOptics[0].visionModes.Add(VMNormal);
  type_->viewOptics[0].directionStabilized = true;
  FixedView view;
  view.player = gunner_.GetRef();
  view.mode = 0;
  ArmedViewServices* previous = SetArmedViewServices(&view);
  Turret& t = Make();
  state_.xRot = -0.1f;
  state_.yRot = 0.2f;
  t.xRotWanted = t.yRotWanted = 0.0f;
  t.MoveByInput(state_, *type_, 1.0f, 1.0f, 0.05f, M3Identity);
  EXPECT_EQ(t.xRotWanted, 0.0f);  // not stabilised: nothing
  t.SetStabilized(true, M3Identity);
  view.inputLocked = true;
  t.MoveByInput(state_, *type_, 1.0f, 1.0f, 0.05f, M3Identity);
  EXPECT_EQ(t.xRotWanted, 0.0f);  // the interface holds the player's input
  view.inputLocked = false;
  const struct {
    float input, step;
  } steps[] = {{1.0f, 0.15f}, {-2.0f, -0.3f}, {100.0f, 1.4137167f}, {-100.0f, -1.4137167f}};
  for (const auto& c : steps) {
    t.MoveByInput(state_, *type_, c.input, c.input, 0.05f, M3Identity);
    EXPECT_NEAR(t.xRotWanted, -0.1f + c.step, 1e-5f) << c.input;
    EXPECT_NEAR(t.yRotWanted, 0.2f + c.step, 1e-5f) << c.input;
    EXPECT_TRUE(t.StabilizationPointPending());
  }

  // Through the stabilised optics, at rest and without input: the gun looks at the ground 10 m
  // below and keeps aiming there when the vehicle rises to 20 m.
  view.mode = 1;
  vehicle_->SetPosition(Vector3(0.0f, 10.0f, 0.0f));
  t.xSpeed = 0.5f;  // still turning: the point waits
  t.MoveByInput(state_, *type_, 0.0f, 0.0f, 0.05f, M3Identity);
  EXPECT_TRUE(t.StabilizationPointPending());
  t.xSpeed = t.ySpeed = 0.0f;
  t.MoveByInput(state_, *type_, 0.0f, 0.0f, 0.05f, M3Identity);
  EXPECT_FALSE(t.StabilizationPointPending());
  const Vector3 point = t.StabilizationPoint();
  EXPECT_NEAR(point.y, 0.0f, 1e-3f);
  EXPECT_NEAR(Vector3(point.x, 0.0f, point.z).Size(), 10.0f / std::tan(0.1f), 0.05f);
  EXPECT_NEAR(t.xRotWanted, -0.1f, 1e-4f);
  EXPECT_NEAR(t.yRotWanted, 0.2f, 1e-4f);
  vehicle_->SetPosition(Vector3(0.0f, 20.0f, 0.0f));
  t.MoveByInput(state_, *type_, 0.0f, 0.0f, 0.05f, M3Identity);
  EXPECT_NEAR(t.xRotWanted, -std::atan(20.0f * std::tan(0.1f) / 10.0f), 1e-4f);
  EXPECT_NEAR(t.yRotWanted, 0.2f, 1e-4f);
  EXPECT_EQ(t.StabilizationPoint(), point);
  SetArmedViewServices(previous);
}

// Lowering the gun and stopping leave stabilised mode, converting the wanted angles back to the
// mounting; the wanted aim reads as an orientation in either frame.
TEST_F(TurretStepTest, LoweringStoppingAndTheWantedAimOrientation) {
  const Matrix3 mounting = Matrix3::RotationY(0.5f);
  Turret& t = Make();
  t.xRotWanted = 0.2f;
  t.yRotWanted = 0.3f;
  const Vector3 aim = t.GetAimOrientation() * Vector3(0, 0, 1);
  EXPECT_NEAR(std::asin(aim.y), 0.2f, 1e-5f);  // raised by the elevation
  const Vector3 world = t.GetAimOrientationWorld(mounting) * Vector3(0, 0, 1);
  EXPECT_NEAR((world - mounting * aim).Size(), 0.0f, 1e-5f);
  t.SetStabilized(true, mounting);
  EXPECT_NEAR((t.GetAimOrientationWorld(mounting) * Vector3(0, 0, 1) - world).Size(), 0.0f, 1e-5f);
  t.LowerGun(*type_, mounting);
  EXPECT_FALSE(t.IsStabilized());
  EXPECT_EQ(t.xRotWanted, type_->minElev);
  EXPECT_NEAR(t.yRotWanted, 0.3f, 1e-5f);  // back in the mounting's frame
  t.xSpeed = t.ySpeed = t.servoActivity = 1.0f;
  t.SetStabilized(true, mounting);
  t.StopRotation(mounting);
  EXPECT_FALSE(t.IsStabilized());
  EXPECT_EQ(t.xSpeed, 0.0f);
  EXPECT_EQ(t.ySpeed, 0.0f);
  EXPECT_EQ(t.servoActivity, 0.0f);
}

// Distance steps stay within the list, also an empty one; the current optics need vision modes
// and the gunner's optics camera unless forced.
TEST_F(TurretStepTest, DistanceStepsAndTheCurrentOptics) {
  Turret& t = Make();
  t.NextDiscreteDistance(*type_);
  EXPECT_EQ(t.distanceIndex, 0);
  type_->discreteDistance.Add(100.0f);
  type_->discreteDistance.Add(200.0f);
  const int expected[] = {1, 1};
  for (int e : expected) {
    t.NextDiscreteDistance(*type_);
    EXPECT_EQ(t.distanceIndex, e);
  }
  t.PrevDiscreteDistance();
  t.PrevDiscreteDistance();
  EXPECT_EQ(t.distanceIndex, 0);

  FixedView view;
  ArmedViewServices* previous = SetArmedViewServices(&view);
  type_->viewOptics.Resize(1);
  view.mode = 1;
  EXPECT_EQ(t.GetCurrentOptics(*type_, false), nullptr);  // no vision modes
  type_->viewOptics[0].visionModes.Add(0);
  EXPECT_EQ(t.GetCurrentOptics(*type_, false), &type_->viewOptics[0]);
  view.mode = 0;
  EXPECT_EQ(t.GetCurrentOptics(*type_, false), nullptr);
  EXPECT_EQ(t.GetCurrentOptics(*type_, true), &type_->viewOptics[0]);
  EXPECT_EQ(Turret(type_.GetRef(), nullptr).GetCurrentOptics(*type_, true), nullptr);  // no vehicle
  SetArmedViewServices(previous);
}

// The vision modes are those of the current optics (the gunner's optics camera); in thermal
// mode the thermal indices step first. The zoom starts at the first view's field of view and
// follows each view stepped to.
TEST_F(TurretStepTest, VisionModesOfTheCurrentOpticsAndTheZoomOfEachView) {
  type_->viewOptics.Resize(2);
  ViewPars& wide = type_->viewOptics[0];
  wide.initFov = 0.5f;
  wide.visionModes.Add(VMNormal);
  wide.visionModes.Add(VMTi);
  wide.thermalModes.Add(0);
  wide.thermalModes.Add(3);
  type_->viewOptics[1].initFov = 0.1f;
  type_->viewOptics[1].visionModes.Add(VMNormal);
  type_->viewGunner.Resize(1);
  type_->viewGunner[0].initFov = 0.9f;
  Turret& t = Make();
  EXPECT_FLOAT_EQ(t.zoom.fov, 0.5f);
  EXPECT_FLOAT_EQ(t.zoom.fovWanted, 0.5f);
  EXPECT_FLOAT_EQ(t.zoom.fovOld, 0.5f);
  int thermal = -2;
  EXPECT_EQ(t.GetVisionMode(thermal), VMNormal);
  EXPECT_EQ(thermal, 0);

  FixedView view;
  ArmedViewServices* previous = SetArmedViewServices(&view);
  view.mode = 0;  // not through the optics: no modes apply
  EXPECT_EQ(t.GetVisionModeCount(*type_), 0);
  EXPECT_FALSE(t.HasVisionModes(*type_));
  EXPECT_FALSE(t.NextVisionMode(*type_));
  view.mode = 1;
  EXPECT_EQ(t.GetVisionModeCount(*type_), 2);
  EXPECT_TRUE(t.HasVisionModes(*type_));
  const struct {
    int mode, thermal;
  } steps[] = {{VMTi, 0}, {VMTi, 3}, {VMNormal, 0}, {VMTi, 0}};
  for (const auto& step : steps) {
    EXPECT_TRUE(t.NextVisionMode(*type_));
    EXPECT_EQ(t.GetVisionMode(thermal), step.mode);
    EXPECT_EQ(thermal, step.thermal);
  }
  t.NextOptics(1);
  EXPECT_FLOAT_EQ(t.zoom.fov, 0.1f);
  EXPECT_FLOAT_EQ(t.zoom.fovWanted, 0.1f);
  EXPECT_EQ(t.visionMode, VMNormal);  // the narrow view has no thermal mode
  t.NextOptics(0);  // the turned-out view
  EXPECT_FLOAT_EQ(t.zoom.fov, 0.9f);
  SetArmedViewServices(previous);
}

// Which optics effects a seat sees: a gunner his turned-in list only through his optics while
// inside, else his turned-out list; the driver his list only turned in, in a vehicle that hides
// its crew, and not in the outside view.
TEST(TransportOptics, EachSeatSeesTheEffectsOfItsView) {
  const auto effect = [](const char* name) {
    OpticsEffectPars e;
    e.type = RStringCT(name);
    return e;
  };
  Ref<TurretType> turretType(new TurretType(true));
  turretType->gunnerOpticsEffect.Add(effect("blur"));
  turretType->gunnerOutOpticsEffect.Add(effect("grain"));
  const struct {
    const char* what;
    bool hides;
    int camera;
    float hatch;  // the gunner's, and the driver's
    bool viewInExternal;
    const char* gunner;
    const char* driver;  // "" for none
  } cases[] = {
      {"optics, turned in", true, 1, 1.0f, false, "blur", "dim"},
      {"optics, turned out", true, 1, 0.05f, false, "grain", ""},
      {"inside view, turned in", true, 0, 1.0f, false, "grain", "dim"},
      {"outside view", true, 2, 1.0f, false, "grain", ""},
      {"optics, seen from outside", true, 1, 1.0f, true, "grain", "dim"},
      {"a crew not hidden: the hatch does not count", false, 1, 0.0f, false, "blur", ""},
  };
  FixedView view;
  ArmedViewServices* previous = SetArmedViewServices(&view);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type(new TransportType("tank"));
    type->hideProxyInCombat = c.hides;
    type->turretTypes = {turretType};
    turretType->viewGunnerInExternal = c.viewInExternal;
    Ref<Transport> tank(new Transport(type.GetRef()));
    type->driverOpticsEffect.Add(effect("dim"));  // as binding the model would
    auto& state = *DynCast<TransportVisualState>(tank->GetVisualState());
    ASSERT_EQ(state.turrets.size(), 1u);
    state.turrets[0].crewHidden = c.hatch;
    state.driverHidden = c.hatch;
    view.mode = c.camera;
    AutoArray<OpticsEffectPars> effects;
    EXPECT_TRUE(tank->GetOpticsEffects(tank->Turrets()[0]->Context(), effects));
    ASSERT_EQ(effects.Size(), 1);
    EXPECT_STREQ(effects[0].type.CStr(), c.gunner);
    TurretContext driverSeat;
    ASSERT_TRUE(tank->FindTurretContext(nullptr, driverSeat));
    EXPECT_EQ(tank->GetOpticsEffects(driverSeat, effects), *c.driver != 0);
    if (*c.driver) {
      ASSERT_EQ(effects.Size(), 1);
      EXPECT_STREQ(effects[0].type.CStr(), c.driver);
    } else {
      EXPECT_EQ(effects.Size(), 0);
    }
  }
  SetArmedViewServices(previous);
}

// A turret stands where its vehicle stands; without one, at the origin.
TEST_F(TurretStepTest, ATurretStandsWhereItsVehicleStands) {
  vehicle_->SetPosition(Vector3(10, 2, -30));
  Turret& t = *vehicle_->AddTurret(type_.GetRef());
  EXPECT_TRUE(t.GetCurrentPosition() == Vector3(10, 2, -30));
  EXPECT_TRUE(Turret(type_.GetRef()).GetCurrentPosition() == Vector3(0, 0, 0));
  EXPECT_STREQ(t.GetDebugName().CStr(), "Turret");
  t.SetCrewHiddenWanted(0.25f);
  EXPECT_EQ(t.crewHiddenWanted, 0.25f);
}

// The starting distance step is one of the type's steps whatever its configuration says.
TEST_F(TurretStepTest, TheStartingDistanceStepIsWithinTheList) {
  const struct {
    int steps, initIndex, index;
  } cases[] = {{2, 1, 1}, {2, 5, 1}, {2, -2, 0}, {0, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps << " steps, initial index " << c.initIndex);
    type_->discreteDistance.Clear();
    for (int i = 0; i < c.steps; i++) type_->discreteDistance.Add(100.0f * static_cast<float>(i + 1));
    type_->discreteDistanceInitIndex = c.initIndex;
    EXPECT_EQ(Make().distanceIndex, c.index);
  }
}

TEST_F(TurretStepTest, RotationAcceleratesAndIsSpeedLimited) {
  Turret& t = Make();
  t.yRotWanted = 2.0f;
  Run(1, 0.1f);
  EXPECT_NEAR(t.ySpeed, 0.3f, 1e-5f);  // 3 rad/s^2 over 0.1 s
  EXPECT_NEAR(state_.yRot, 0.03f, 1e-5f);
  Run(5, 0.1f);
  EXPECT_NEAR(t.ySpeed, 1.0f, 1e-5f);  // the type's top speed
  EXPECT_GT(t.servoActivity, 0.9f);
  // Without a gunner unit the turret stops at once.
  t.SetGunner(nullptr);
  Run(1);
  EXPECT_EQ(t.ySpeed, 0.0f);
  EXPECT_FALSE(t.IsStabilized());
}

TEST_F(TurretStepTest, HeatCoolsOverFiveMinutesAndTheHatchMovesOneASecond) {
  Turret& t = Make();
  t.heatFactor = 1.0f;
  state_.crewHidden = 0.0f;
  Run(30, 0.1f);  // 3 s
  EXPECT_NEAR(t.heatFactor, 0.99f, 1e-4f);
  EXPECT_NEAR(state_.crewHidden, 1.0f, 1e-6f);  // reached after 1 s, no overshoot
  Run(3000, 0.1f);
  EXPECT_EQ(t.heatFactor, 0.0f);
}

// A broken turret lowers its gun to the lowest elevation at the start of every step (the
// step's later rules then hold it, stabilised); a broken gun holds the mounting where it points,
// unstabilised.
TEST_F(TurretStepTest, BrokenTurretLowersItsGunAndABrokenGunHoldsTheMounting) {
  type_->hitTurret = vehicleType_->AddHitPoint("turret", 1.0f, -1);
  type_->hitGun = vehicleType_->AddHitPoint("gun", 1.0f, -1);
  vehicle_ = new Transport(vehicleType_.GetRef());
  const Matrix3 hull = Matrix3::RotationY(0.5f);
  for (int broken : {type_->hitTurret, type_->hitGun}) {
    SCOPED_TRACE(broken);
    vehicle_->SetHit(nullptr, type_->hitTurret, 0.0f, false);
    vehicle_->SetHit(nullptr, type_->hitGun, 0.0f, false);
    Turret& t = Make();
    state_.yRot = 0.3f;
    t.xRotWanted = 0.2f;
    t.yRotWanted = 1.0f;
    t.Simulate(state_, *vehicle_, *type_, 0.05f, true, hull);
    ASSERT_TRUE(t.IsStabilized());
    vehicle_->SetHit(nullptr, broken, 1.0f, false);
    t.Simulate(state_, *vehicle_, *type_, 0.05f, true, hull);
    if (broken == type_->hitTurret) {
      EXPECT_NEAR(t.xRotWanted, type_->minElev, 1e-5f);  // a turn of the hull keeps elevations
      for (int i = 0; i < 100; i++) t.Simulate(state_, *vehicle_, *type_, 0.05f, true, hull);
      EXPECT_NEAR(state_.xRot, type_->minElev, 1e-3f);
    } else {
      EXPECT_FALSE(t.IsStabilized());
      EXPECT_NEAR(t.yRotWanted, state_.yRot, 0.01f);
    }
  }
}

// The gunner's move follows the hatch while it moves: turned in above 0.1, else turned out.
TEST_F(TurretStepTest, TheGunnersMoveFollowsTheHatch) {
  struct Recorder : Person {
    std::vector<std::string> moves;
    void SwitchActionByName(const RStringCT& action, ActionContextBase*, bool) override {
      moves.push_back(action.CStr() ? action.CStr() : "");
    }
  };
  Ref<Recorder> gunner(new Recorder());
  gunner->SetBrain(new AIBrain(gunner.GetRef()));
  type_->gunnerAction = "TankGunner";
  type_->gunnerInAction = "TankGunnerIn";
  Turret& t = Make();
  t.SetGunner(gunner.GetRef());
  state_.crewHidden = 0.0f;
  Run(1, 0.05f);  // 0.05: still turned out
  Run(1, 0.1f);   // 0.15: turned in
  Run(1, 0.1f);   // 0.25
  EXPECT_EQ(gunner->moves, (std::vector<std::string>{"TankGunner", "TankGunnerIn", "TankGunnerIn"}));
  gunner->moves.clear();
  Run(20, 0.1f);  // the hatch stops at 1 and the move stays
  EXPECT_EQ(gunner->moves.size(), 8u);
}

TEST_F(TurretStepTest, StabilisationOnAndOffRestoresTheWantedAngles) {
  Turret& t = Make();
  t.xRotWanted = 0.2f;
  t.yRotWanted = 0.7f;
  const Matrix3 hull = Matrix3::RotationY(0.4f) * Matrix3::RotationX(0.15f);
  for (int i = 0; i < 2; i++) {
    t.SetStabilized(true, hull);
    EXPECT_GT(std::fabs(t.yRotWanted - 0.7f), 0.1f);  // now in world terms
    t.SetStabilized(false, hull);
  }
  EXPECT_NEAR(t.xRotWanted, 0.2f, 1e-5f);
  EXPECT_NEAR(t.yRotWanted, 0.7f, 1e-5f);
}

// A stabilised sub-turret holds its world direction on the axes its type names while the hull
// turns and pitches under it.
TEST_F(TurretStepTest, ASubTurretHoldsTheAxesItStabilises) {
  const Matrix3 hull = Matrix3::RotationY(0.4f) * Matrix3::RotationX(0.15f);
  const auto world = &TurretStepTest::Aim;
  float fullElev = 0.0f, fullTurn = 0.0f;
  for (int axes : {3, 1, 2, 0}) {
    SCOPED_TRACE(axes);
    Turret& parent = Make();
    AddStabilizedSubTurret(parent, axes);
    parent.UpdateChildMounting(state_, M3Identity);
    parent.UpdateChildMounting(state_, hull);
    const TurretVisualState& cs = state_.turrets[0];
    if (axes == 3) {
      const Vector3 before = world(M3Identity, 0.2f, 0.3f), after = world(hull, cs.xRot, cs.yRot);
      EXPECT_NEAR((after - before).Size(), 0.0f, 1e-5f);
      fullElev = cs.xRot;
      fullTurn = cs.yRot;
    } else {
      EXPECT_NEAR(cs.xRot, axes == 1 ? fullElev : 0.2f, 1e-5f);
      EXPECT_NEAR(cs.yRot, axes == 2 ? fullTurn : 0.3f, 1e-5f);
    }
  }
  EXPECT_GT(std::fabs(fullElev - 0.2f), 0.01f);
  EXPECT_GT(std::fabs(fullTurn - 0.3f), 0.01f);
}

// A stabilised gun on a hull that stands still for a while and then turns and pitches keeps
// its aim in the world, and the children's mounting follows the hull: what a standing turret
// reuses from step to step is worked out again once the hull moves or the turret turns.
TEST_F(TurretStepTest, AStandingTurretFollowsItsHullOnceTheHullMoves) {
  const auto world = &TurretStepTest::Aim;
  const auto exactly = [](const Matrix3& a, const Matrix3& b) {
    return a.Aside() == b.Aside() && a.Up() == b.Up() && a.Direction() == b.Direction();
  };
  Turret& t = Make();
  t.yRotWanted = 0.6f;
  t.xRotWanted = 0.1f;
  const Matrix3 still = Matrix3::RotationY(0.2f);
  const Matrix3 moved = Matrix3::RotationY(0.7f) * Matrix3::RotationX(0.05f);
  for (int i = 0; i < 400; i++) turret_->Simulate(state_, *vehicle_, *type_, 0.05f, true, still);
  ASSERT_TRUE(t.IsStabilized());
  const Vector3 aim = world(still, state_.xRot, state_.yRot);
  const float standingTurn = state_.yRot;
  EXPECT_TRUE(exactly(t.ChildMounting(), still * Matrix3::RotationY(state_.yRot)));
  for (int i = 0; i < 400; i++) turret_->Simulate(state_, *vehicle_, *type_, 0.05f, true, moved);
  EXPECT_LT((world(moved, state_.xRot, state_.yRot) - aim).Size(), 1e-3f);
  EXPECT_GT(std::fabs(state_.yRot - standingTurn), 0.3f);  // it turned back against the hull
  EXPECT_TRUE(exactly(t.ChildMounting(), moved * Matrix3::RotationY(state_.yRot)));
  // The turret turned by hand on the same hull: its children's mounting turns with it.
  state_.yRot += 0.25f;
  t.UpdateChildMounting(state_, moved);
  EXPECT_TRUE(exactly(t.ChildMounting(), moved * Matrix3::RotationY(state_.yRot)));
}

// One rotation step worked out in full, unstabilised, for a gunner who may raise the gun: what
// a turret standing at its wanted angles must match to the bit.
struct FullStep {
  float xRot, yRot, xSpeed, ySpeed, servo;
  bool moving;
};
FullStep FullRotationStep(const TurretType& type, float xRot, float yRot, float dt) {
  const auto approach = [](float v, float t, float s) { return v < t ? std::min(v + s, t) : std::max(v - s, t); };
  FullStep r{xRot, yRot, 0.0f, 0.0f, 0.0f, false};
  const float elevRate = (xRot - r.xRot) * 4.0f, turnRate = AngleDifference(yRot, r.yRot) * 4.0f;
  r.xSpeed = std::min(std::max(approach(0.0f, elevRate, 3.0f * dt), -type.maxVerticalRotSpeed), type.maxVerticalRotSpeed);
  r.xRot += r.xSpeed * dt;
  r.ySpeed =
      std::min(std::max(approach(0.0f, turnRate, 3.0f * dt), -type.maxHorizontalRotSpeed), type.maxHorizontalRotSpeed);
  const float middle = 0.5f * (type.minTurn + type.maxTurn);
  const float turned = r.yRot + r.ySpeed * dt;
  r.yRot = type.maxTurn - type.minTurn < 6.2831855f ? middle + AngleDifference(turned, middle)
                                                    : AngleDifference(turned, 0.0f);
  r.xRot = std::min(std::max(r.xRot, type.minElev), type.maxElev);
  r.yRot = std::min(std::max(r.yRot, type.minTurn), type.maxTurn);
  r.moving = std::max(std::fabs(elevRate), std::fabs(turnRate)) > 0.01f;
  r.servo = approach(0.0f, r.moving ? 1.0f : 0.0f, 2.0f * dt);
  return r;
}

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }
// The same to the bit, or both NaN (whose payload a compiler's folding may choose).
bool SameFloat(float a, float b) { return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b)); }

// A turret at its wanted angles with no speed: where the step's arithmetic changes something (a
// sign of zero, a step backwards or without end, a negative speed limit, an angle off its
// limits or one the wrap moves), the step must do it as the full rotation does, to the bit.
TEST_F(TurretStepTest, AStandingTurretStepsAsTheFullRotationDoes) {
  const float inf = std::numeric_limits<float>::infinity();
  // A turn the wrap about the middle of a narrow range does not give back exactly.
  const float middle = 0.5f * (-1.0f + 2.1f);
  float offWrap = 0.0f;
  for (float y = 0.01f; y < 1.0f && offWrap == 0.0f; y += 0.01f) {
    if (Bits(middle + AngleDifference(y, middle)) != Bits(y)) offWrap = y;
  }
  ASSERT_NE(offWrap, 0.0f);
  const struct {
    const char* what;
    float xRot, yRot, dt, maxVerticalRotSpeed, minTurn, maxTurn;
  } cases[] = {
      {"standing", 0.1f, 0.5f, 0.05f, 1.0f, -kPi * 2, kPi * 2},
      {"standing at zero", 0.0f, 0.0f, 0.05f, 1.0f, -kPi * 2, kPi * 2},
      {"no step", 0.1f, 0.5f, 0.0f, 1.0f, -kPi * 2, kPi * 2},
      {"negative zero elevation", -0.0f, 0.5f, 0.05f, 1.0f, -kPi * 2, kPi * 2},
      {"negative zero turn", 0.1f, -0.0f, 0.05f, 1.0f, -kPi * 2, kPi * 2},
      {"a step backwards", 0.1f, 0.5f, -0.05f, 1.0f, -kPi * 2, kPi * 2},
      {"a step without end", 0.1f, 0.5f, inf, 1.0f, -kPi * 2, kPi * 2},
      {"a negative speed limit", 0.1f, 0.5f, 0.05f, -1.0f, -kPi * 2, kPi * 2},
      {"above the elevation limit", 0.5f, 0.5f, 0.05f, 1.0f, -kPi * 2, kPi * 2},
      {"past the turn limit", 0.1f, 0.5f, 0.05f, 1.0f, -0.2f, 0.2f},
      {"past a half turn", 0.1f, 4.0f, 0.05f, 1.0f, -kPi * 2, kPi * 2},
      {"moved by the wrap", 0.1f, offWrap, 0.05f, 1.0f, -1.0f, 2.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    type_->maxVerticalRotSpeed = c.maxVerticalRotSpeed;
    type_->minTurn = c.minTurn;
    type_->maxTurn = c.maxTurn;
    Turret& t = Make();
    // Twice: the second step starts from what the first one left.
    for (int step = 0; step < 2; step++) {
      const float xRot = step == 0 ? c.xRot : state_.xRot, yRot = step == 0 ? c.yRot : state_.yRot;
      if (step > 0 && (t.xSpeed != 0.0f || t.ySpeed != 0.0f)) break;
      state_.xRot = t.xRotWanted = xRot;
      state_.yRot = t.yRotWanted = yRot;
      const FullStep full = FullRotationStep(*type_, xRot, yRot, c.dt);
      EXPECT_EQ(t.MoveToWanted(state_, *type_, nullptr, c.dt, M3Identity), full.moving);
      EXPECT_TRUE(SameFloat(state_.xRot, full.xRot)) << state_.xRot << " " << full.xRot;
      EXPECT_TRUE(SameFloat(state_.yRot, full.yRot)) << state_.yRot << " " << full.yRot;
      EXPECT_TRUE(SameFloat(t.xSpeed, full.xSpeed));
      EXPECT_TRUE(SameFloat(t.ySpeed, full.ySpeed));
      EXPECT_TRUE(SameFloat(t.servoActivity, full.servo));
    }
  }
}

// A standing turret follows the limits changed under it, and angles set by hand.
TEST_F(TurretStepTest, AStandingTurretFollowsChangedLimits) {
  Turret& t = Make();
  state_.xRot = t.xRotWanted = 0.2f;
  state_.yRot = t.yRotWanted = 0.5f;
  for (int i = 0; i < 2; i++) EXPECT_FALSE(t.MoveToWanted(state_, *type_, nullptr, 0.05f, M3Identity));
  EXPECT_EQ(state_.xRot, 0.2f);
  type_->maxElev = 0.1f;
  t.MoveToWanted(state_, *type_, nullptr, 0.05f, M3Identity);
  EXPECT_EQ(state_.xRot, 0.1f);
  type_->maxTurn = 0.4f;
  t.xRotWanted = state_.xRot;
  t.MoveToWanted(state_, *type_, nullptr, 0.05f, M3Identity);
  EXPECT_EQ(state_.yRot, 0.4f);
  // A turret turned by hand on the same limits is held where it now is.
  type_->maxElev = 0.3f;
  state_.xRot = t.xRotWanted = 0.35f;
  t.MoveToWanted(state_, *type_, nullptr, 0.05f, M3Identity);
  EXPECT_EQ(state_.xRot, 0.3f);
}

// A cold gun stays cold, and one a step of negative length heats is heated as before.
TEST_F(TurretStepTest, AColdGunStaysColdUnlessTheStepRunsBackwards) {
  Turret& t = Make();
  Run(2);
  EXPECT_EQ(Bits(t.heatFactor), 0u);
  Run(1, -30.0f);
  EXPECT_NEAR(t.heatFactor, 30.0f / (Turret::coolingTime * 3600.0f), 1e-6f);
  EXPECT_GT(t.heatFactor, 0.0f);
}

// The wrap of a turn keeps the difference of angles it is built on, to the bit, across the
// ranges and turns where it does not wrap and where it does.
TEST(TurretTypeWrap, WrapTurnIsTheAngleDifferenceAboutTheMiddle) {
  TurretType type;
  for (const float range : {0.4f, 3.0f, 6.2831855f, 12.566371f}) {
    type.minTurn = -0.3f * range;
    type.maxTurn = 0.7f * range;
    const float middle = 0.5f * (type.minTurn + type.maxTurn);
    for (const float turn : {-7.0f, -3.1415927f, -0.0f, 0.0f, 0.3f, 3.1415927f, 3.2f, 9.5f}) {
      SCOPED_TRACE(testing::Message() << range << " " << turn);
      const float expected = type.maxTurn - type.minTurn < 6.2831855f ? middle + AngleDifference(turn, middle)
                                                                      : AngleDifference(turn, 0.0f);
      EXPECT_EQ(Bits(type.WrapTurn(turn)), Bits(expected));
    }
  }
}

// A turret with nothing on it works its body's frame out only when asked; once a turret is
// mounted on it, that frame is the one the new turret's stabilisation starts from.
TEST_F(TurretStepTest, ABodyGivenASubTurretMountsItOnItsLastFrame) {
  const auto world = &TurretStepTest::Aim;
  Turret& parent = Make();
  parent.yRotWanted = 0.3f;
  const Matrix3 before = Matrix3::RotationY(0.4f) * Matrix3::RotationX(0.15f);
  const Matrix3 after = Matrix3::RotationY(-0.2f);
  for (int i = 0; i < 3; i++) parent.Simulate(state_, *vehicle_, *type_, 0.05f, false, before);
  AddStabilizedSubTurret(parent, 3);
  const Matrix3 body = before * Matrix3::RotationY(state_.yRot);
  parent.UpdateChildMounting(state_, after);
  const Vector3 held = world(after * Matrix3::RotationY(state_.yRot), state_.turrets[0].xRot, state_.turrets[0].yRot);
  EXPECT_LT((held - world(body, 0.2f, 0.3f)).Size(), 1e-5f);
}

// The camera's view test as the tests set it, and the cloudlets the gun's smoke leaves.
class GunEffectServices : public EntityServices {
public:
  bool IsWithinCameraView(const Vector3&) const override { return inView; }
  bool inView = true;
};
class GunEffectCollector : public DamageServices {
public:
  void AddVisualEffect(Entity* entity) override { effects.Add(Ref<Entity>(entity)); }
  RefArray<Entity> effects;
};

class TurretGunEffectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousServices_ = SetEntityServices(&services_);
    previousDamage_ = SetDamageServices(&collector_);
    puff_ = test_support::BankSpriteModel("turret_test\\gun_puff.t3d");
    turretType_ = new TurretType();
    turretType_->minTurn = -kPi * 2;
    turretType_->maxTurn = kPi * 2;
    vehicleType_ = new TransportType("tank");
    vehicleType_->turretTypes = {turretType_};
    vehicle_ = new Transport(vehicleType_.GetRef());
    // After the vehicle binds its (missing) model, which leaves the origin and +Z.
    turretType_->gunPos = Vector3(0.0f, 1.0f, 2.0f);
    turretType_->gunDir = Vector3(0.0f, 0.0f, 1.0f);
    vehicle_->SetOrientation(Matrix3::RotationY(kPi * 0.5f));
    vehicle_->SetPosition(Vector3(100.0f, 5.0f, 200.0f));
    vehicle_->SetSpeed(Vector3(3.0f, 0.0f, 1.0f));
  }
  void TearDown() override {
    SetDamageServices(previousDamage_);
    SetEntityServices(previousServices_);
  }
  Turret& Gun() { return *vehicle_->Turrets()[0]; }
  // Starts the gun's four effects, their smoke dropping a cloudlet on the next step right at the
  // point (no spread, no push away from it).
  void Fire() {
    WeaponsState& w = Gun().GetWeapons();
    for (WeaponCloudsSource* c : {static_cast<WeaponCloudsSource*>(&w.gunFire), &w.gunClouds, &w.mGunClouds}) {
      c->shape = puff_;
      c->sourceSize = 0.0f;
      c->nextTime = 0.01f;
      c->SetTimeToLive(1.0f);
    }
    w.mGunFire.Start(0.5f, 1.0f, false);
  }
  // Keeps the bank's note about the made-up model out of the output.
  test_support::RecordingFrameFunctions quiet_;
  GunEffectServices services_;
  GunEffectCollector collector_;
  EntityServices* previousServices_ = nullptr;
  DamageServices* previousDamage_ = nullptr;
  Ref<LODShape> puff_;
  Ref<TurretType> turretType_;
  Ref<TransportType> vehicleType_;
  Ref<Transport> vehicle_;
};

// The flash and smoke leave just past the muzzle at most of the vehicle's speed plus 20 m/s along
// the turret; the machine-gun smoke leaves the current cartridge point (the gun position without
// any) with a little of it, the light sits there too; all in the vehicle's pose. Each effect runs
// one step a vehicle step, and none while the vehicle is out of the camera's view.
TEST_F(TurretGunEffectsTest, TheGunsEffectsLeaveTheMuzzleAndTheCartridgePointOnceAStepWhenInView) {
  const Matrix4P pose = vehicle_->Transform();
  const Vector3 along = pose.Orientation().Direction();
  const Vector3 speed(3.0f, 0.0f, 1.0f);
  const Vector3 muzzle = pose * Vector3(0.0f, 1.0f, 2.6f);
  const Vector3 muzzleSpeed = speed * 0.85f + along * 20.0f;
  const Vector3 ejectSpeed = speed * 0.7f + along * 0.1f;
  const struct {
    const char* what;
    std::vector<Vector3> cartridges;
    int index;
    Vector3 ejection;  // in the model
  } cases[] = {
      {"no cartridge points: the gun position", {}, 0, Vector3(0.0f, 1.0f, 2.0f)},
      {"the current one of two", {Vector3(0.5f, 1.2f, 0.0f), Vector3(-0.5f, 1.2f, 0.3f)}, 1,
       Vector3(-0.5f, 1.2f, 0.3f)},
      {"an index past the end wraps", {Vector3(0.5f, 1.2f, 0.0f), Vector3(-0.5f, 1.2f, 0.3f)}, 2,
       Vector3(0.5f, 1.2f, 0.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    turretType_->cartridgePoints = c.cartridges;
    Gun().cartridgeIndex = c.index;
    collector_.effects.Clear();
    Fire();
    vehicle_->SimulateTurrets(0.05f);
    const Vector3 ejection = pose * c.ejection;
    // One cloudlet from each of the three smoke sources: flash and smoke first, then the
    // machine-gun smoke.
    ASSERT_EQ(collector_.effects.Size(), 3);
    for (int i = 0; i < 3; i++) {
      const Entity& cloud = *collector_.effects[i];
      const Vector3 at = i < 2 ? muzzle : ejection;
      const Vector3 v = i < 2 ? muzzleSpeed : ejectSpeed;
      EXPECT_LT(cloud.Position().Distance(at), 1e-3f) << i;
      EXPECT_LT(cloud.Speed().Distance(v), 1e-3f) << i;
    }
    const WeaponsState& w = Gun().GetWeapons();
    ASSERT_TRUE(w.mGunFire.light.NotNull());
    EXPECT_LT(w.mGunFire.light->GetPosition().Distance(ejection), 1e-3f);
    EXPECT_FLOAT_EQ(w.gunClouds.timeToLive, 0.95f);
    EXPECT_FLOAT_EQ(w.mGunClouds.timeToLive, 0.95f);
  }
  // The vehicle's weapon step leaves a turret's effects to the turret: still one step.
  TurretContext context;
  ASSERT_TRUE(vehicle_->FindTurretContext(&Gun(), context));
  vehicle_->SimulateWeaponActivity(context, 0.05f);
  EXPECT_FLOAT_EQ(Gun().GetWeapons().gunClouds.timeToLive, 0.95f);
  // Out of view: nothing moves, nothing is left behind.
  services_.inView = false;
  collector_.effects.Clear();
  Fire();
  vehicle_->SimulateTurrets(0.05f);
  EXPECT_EQ(collector_.effects.Size(), 0);
  EXPECT_FLOAT_EQ(Gun().GetWeapons().gunClouds.timeToLive, 1.0f);
  EXPECT_FLOAT_EQ(Gun().GetWeapons().mGunFire.timeToLight, 1.5f);
}


// Each turret binds the flash section its class names with the vehicle's model and level; the
// section shows only while that turret's own machine-gun shot is fresh, sub-turrets included;
// dropping the level unbinds it.
// The vehicle's own selections of a drawn level: its dashboard lights up only in the dark with
// the engine running; its damage lamp blinks while the alarm sounds, lit while the nearest
// integer to twice the seconds left is odd; the turrets' flashes go dark without a shot.
TEST_F(TurretTypeTest, TheDashboardLightsInTheDarkWithTheEngineAndTheDamageLampBlinksWithTheAlarm) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string(kConfig) +
                                             "class Lit : Tank { selectionDashboard = \"lamp1\";"
                                             " selectionShowDamage = \"lamp2\"; class Turrets : Turrets {"
                                             " class MainTurret : MainTurret { selectionFireAnim = \"camo\"; }; }; };"),
            0);
  const ParamEntryPtr cls = file.FindEntry("Lit");
  Ref<TransportType> type(new TransportType(cls));
  type->Load(cls);
  Ref<LODShape> model = Model({});
  type->SetViewerShape(model);
  type->_fuelCapacity = 100.0f;
  Ref<Transport> vehicle(new Transport(type.GetRef()));
  DynCast<TransportVisualState>(vehicle->GetVisualState())->fuel = 100.0f;
  class Scene : public EntityServices {
  public:
    Scene() : previous_(SetEntityServices(this)) {}
    ~Scene() override { SetEntityServices(previous_); }
    float SceneDarkness() const override { return darkness; }
    int64_t SimulationTimeMs() const override { return ms; }
    float darkness = 0.0f;
    int64_t ms = 100000;

  private:
    EntityServices* previous_;
  } scene;
  vehicle->Turrets()[0]->GetWeapons().mGunFireUntilFrame = GEntityServices().SimulationFrame() - 1;
  const Shape& level = *model->GetLevelLocked(0);
  // Whether the dashboard, the damage lamp and the flash are hidden after one draw of level 0.
  const auto hidden = [&] {
    AnimationContext context;
    vehicle->Animate(context, 0, false, nullptr, 0.0f);
    std::vector<bool> result;
    for (const int s : {armed_test::kLamp1, armed_test::kLamp2, armed_test::kCamo}) {
      result.push_back((context.Section(level, s).special & drawflags::kSectionHidden) != 0);
    }
    return result;
  };
  const struct {
    float darkness;
    bool engine, alarm;
    float left;  // seconds left of the alarm
    bool dashboard, lamp;
  } cases[] = {
      {0.5f, true, false, 0.0f, true, false},    // dark, engine on: the dashboard
      {0.01f, true, false, 0.0f, false, false},  // not dark enough
      {0.5f, false, false, 0.0f, false, false},  // engine off
      {0.0f, false, true, 4.0f, false, false},   // 2 x 4 = 8: even, dark lamp
      {0.0f, false, true, 3.6f, false, true},    // 7.2 -> 7: lit
      {0.0f, false, true, 3.3f, false, true},    // 6.6 -> 7: lit
      {0.0f, false, true, 3.2f, false, false},   // 6.4 -> 6: dark
      {0.0f, false, false, 3.6f, false, false},  // no alarm: dark
  };
  for (const auto& c : cases) {
    scene.darkness = c.darkness;
    if (c.engine) {
      vehicle->EngineOn();
    } else {
      vehicle->EngineOff();
    }
    vehicle->damageAlarm = c.alarm;
    vehicle->damageAlarmUntil = Time(scene.ms) + c.left;
    ASSERT_EQ(vehicle->IsEngineOn(), c.engine);
    const std::vector<bool> h = hidden();
    EXPECT_EQ(!h[0], c.dashboard) << c.darkness << " " << c.engine;
    EXPECT_EQ(!h[1], c.lamp) << c.alarm << " " << c.left;
    EXPECT_TRUE(h[2]) << "no shot, no flash";
  }
  vehicle.Free();
  model->RemoveLoadHandler(type.GetRef());
}

TEST_F(TurretTypeTest, EachTurretsMuzzleFlashShowsOnlyWhileItsOwnShotIsFresh) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string(kConfig) +
                                             "class Flashing : Tank { class Turrets : Turrets {"
                                             " class MainTurret : MainTurret { selectionFireAnim = \"Lamp1\";"
                                             " class Turrets : Turrets { class CommanderTurret : CommanderTurret {"
                                             " selectionFireAnim = \"lamp2\"; }; }; };"
                                             " class LoaderTurret : LoaderTurret { selectionFireAnim = \"\"; }; }; };"),
            0);
  const ParamEntryPtr cls = file.FindEntry("Flashing");
  Ref<TransportType> type(new TransportType(cls));
  type->Load(cls);
  Ref<LODShape> model = Model({});
  type->SetViewerShape(model);
  const TurretType& main = *type->turretTypes[0];
  const TurretType& cupola = *main.turrets[0];
  ASSERT_GE(main.fireAnimSection.GetIndex(0), 0);
  ASSERT_GE(cupola.fireAnimSection.GetIndex(0), 0);
  EXPECT_EQ(type->turretTypes[1]->fireAnimSection.GetIndex(0), -1);  // an empty name binds nothing

  Ref<Transport> vehicle(new Transport(type.GetRef()));
  Turret& gun = *vehicle->Turrets()[0];
  Turret& commander = *gun.Turrets()[0];
  const Shape& level = *model->GetLevelLocked(0);
  // Whether each of the two lamp sections is hidden after one draw of level 0.
  const auto hidden = [&] {
    AnimationContext context;
    for (const std::unique_ptr<Turret>& t : vehicle->Turrets()) t->AnimateMuzzleFlash(context, model.GetRef(), 0);
    std::vector<bool> result;
    for (const int s : {armed_test::kLamp1, armed_test::kLamp2}) {
      result.push_back((context.Section(level, s).special & drawflags::kSectionHidden) != 0);
    }
    EXPECT_EQ(context.Section(level, armed_test::kPlain).special & drawflags::kSectionHidden, 0u);
    return result;
  };
  const Time saved = now;
  now = Time(10000);
  const int frame = GEntityServices().SimulationFrame();
  gun.GetWeapons().mGunFireUntilFrame = commander.GetWeapons().mGunFireUntilFrame = frame - 1;
  EXPECT_EQ(hidden(), (std::vector<bool>{true, true}));
  commander.GetWeapons().StartMGunEffect(nullptr, 0.1f, 0.012f);
  EXPECT_EQ(hidden(), (std::vector<bool>{true, false}));
  // Frames later the cupola's shot stays fresh for 0.05 s; then only the gun's new one shows.
  commander.GetWeapons().mGunFireUntilFrame = frame - 2;
  now = Time(10040);
  EXPECT_EQ(hidden(), (std::vector<bool>{true, false}));
  now = Time(10060);
  gun.GetWeapons().StartMGunEffect(nullptr, 0.1f, 0.012f);
  EXPECT_EQ(hidden(), (std::vector<bool>{false, true}));
  now = saved;

  // A dropped level has no flash to change; binding it again restores both.
  type->DeinitShapeLevel(0);
  EXPECT_EQ(main.fireAnimSection.GetIndex(0), -1);
  EXPECT_EQ(cupola.fireAnimSection.GetIndex(0), -1);
  AnimationContext untouched;
  gun.AnimateMuzzleFlash(untouched, model.GetRef(), 0);
  gun.DeanimateMuzzleFlash(untouched, model.GetRef(), 0);
  EXPECT_FALSE(untouched.HasSections());
  type->InitShapeLevel(0);
  EXPECT_GE(cupola.fireAnimSection.GetIndex(0), 0);

  vehicle.Free();
  model->RemoveLoadHandler(type.GetRef());
}

}  // namespace turret_test
