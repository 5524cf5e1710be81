// What a transport's seat gives the camera and the scene beyond its level and frame: the light
// of the interior drawn around the camera, the seat's zoom and field of view, the cursor and
// driver-camera rules, the lock key's hold on the zoom, the aim direction and the vehicle's own
// optics vision modes; and the cost and readiness of the missiles on its proxies.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "render_base/camera.hpp"
#include "render_base/texture.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/sim/vehicles/crew/transport_crew_model_fixture.hpp"

namespace transport_seat_view_test {

using namespace crew_model_test;

// The camera on a person in a vehicle, in a camera mode.
class SeatCamera : public ArmedViewServices {
public:
  SeatCamera() : previous_(SetArmedViewServices(this)) {}
  ~SeatCamera() override { SetArmedViewServices(previous_); }
  const Object* CameraVehicle() const override { return vehicle; }
  const Entity* CameraPerson() const override { return person; }
  const Entity* PlayerPerson() const override { return person; }
  int ViewMode() const override { return mode; }
  bool FreeLook() const override { return freeLook; }
  const Object* vehicle = nullptr;
  const Entity* person = nullptr;
  int mode = 0;
  bool freeLook = false;

private:
  ArmedViewServices* previous_;
};

// The main light's scale as each level draw leaves it, and the scale it draws under.
class LightScene : public ObjectDrawServices {
public:
  LightScene() : previous_(SetObjectDrawServices(this)) {}
  ~LightScene() override { SetObjectDrawServices(previous_); }
  float SetMainLightScale(float value) override {
    const float before = scale;
    scale = value;
    set.push_back(value);
    return before;
  }
  float scale = 1.0f;
  std::vector<float> set;

private:
  ObjectDrawServices* previous_;
};

class SeatViews : public ::testing::Test {
protected:
  void SetUp() override { previousMaker_ = SetProxyObjectMaker(MakeFixtureProxy); }
  void TearDown() override {
    vehicle_ = nullptr;
    if (model_ && type_ && model_->HasLoadHandler(type_.GetRef())) model_->RemoveLoadHandler(type_.GetRef());
    SetProxyObjectMaker(previousMaker_);
  }
  void Make(const std::vector<float>& resolutions, const std::vector<ProxySpec>& proxies, int cargo = 1) {
    model_ = CrewModel(resolutions, proxies);
    if (!type_) type_ = new TransportType("TestSeatVehicle");
    type_->transportSoldier = cargo;
    type_->SetViewerShape(model_);
    vehicle_ = new Transport(type_.GetRef(), model_.GetRef());
  }
  static Ref<Person> Crewman() {
    Ref<Person> person(new Person());
    person->SetBrain(new AIBrain(person.GetRef()));
    return person;
  }
  TransportVisualState& State() { return *DynCast<TransportVisualState>(vehicle_->GetVisualState()); }

  ProxyObjectMaker previousMaker_ = nullptr;
  Ref<LODShape> model_;
  Ref<TransportType> type_;
  Ref<Transport> vehicle_;
  SeatCamera camera_;
};

// The pilot view drawn around the driver inside is lit by the main light times the view's
// interior diffuse factor while its interior shadow is on, and the light is given back after
// the level; the same level seen from outside, an exterior level, or a view without its
// interior shadow keep the light as it is.
TEST_F(SeatViews, TheInteriorIsDrawnUnderItsOwnLightAndTheLightIsGivenBack) {
  type_ = new TransportType("TestSeatVehicle");
  type_->viewDriverShadow = true;
  type_->viewDriverShadowDiff = 0.25f;
  Make({1.0f, 1100.0f}, {{"driver", 1, Vector3(0.5f, 1.2f, 2.0f), 180.0f}}, 0);
  Ref<Person> driver = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  State().driverHidden = 1.0f;
  vehicle_->UpdateRenderVisualState();
  camera_.vehicle = vehicle_.GetRef();
  camera_.person = driver.GetRef();
  LightScene scene;
  const auto draw = [&](int level) {
    scene.set.clear();
    vehicle_->DrawLevel(-1, level, 0, 0, DrawParameters(), 0.0f, 0.0f, vehicle_->Transform(), nullptr);
    return scene.set;
  };
  EXPECT_FLOAT_EQ(vehicle_->InteriorLightFactor(1, true), 0.25f);
  EXPECT_EQ(draw(1), (std::vector<float>{0.25f, 1.0f})) << "scaled, then given back";
  EXPECT_FLOAT_EQ(scene.scale, 1.0f);
  EXPECT_TRUE(draw(0).empty()) << "the exterior level";
  camera_.mode = 2;
  EXPECT_TRUE(draw(1).empty()) << "the external camera";
  EXPECT_FLOAT_EQ(vehicle_->InteriorLightFactor(1, false), 1.0f);
  camera_.mode = 0;
  type_->viewDriverShadow = false;
  EXPECT_TRUE(draw(1).empty()) << "no interior shadow";
}

// A gunner's view through the optics of the turret's current view.
ViewPars OpticsView(float init, float least, float most) {
  ViewPars view;
  view.initFov = init, view.minFov = least, view.maxFov = most;
  return view;
}

// Whose zoom the seat gives and the field of view it makes, per seat and camera mode; the
// cursor and driver-camera rules of the same seats.
TEST_F(SeatViews, EachSeatGivesItsZoomFieldOfViewCursorAndDriverCamera) {
  Ref<TurretType> gun = new TurretType(true, false);
  gun->viewOptics.Add(OpticsView(0.3f, 0.1f, 0.5f));
  type_ = new TransportType("TestSeatVehicle");
  Make({1.0f}, {});
  vehicle_->AddTurret(gun.GetRef());
  Turret& turret = *vehicle_->Turrets()[0];
  Ref<Person> driver = Crewman(), gunner = Crewman(), rider = Crewman(), outside = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  turret.SetGunner(gunner.GetRef());
  vehicle_->AddCargo(rider.GetRef());
  vehicle_->driverZoom.fov = 0.6f;
  turret.zoom.fov = 0.2f;
  camera_.vehicle = vehicle_.GetRef();
  const struct {
    const char* what;
    const Entity* person;
    int mode;
    bool freeLook;
    const Zoom* zoom;
    float fov;
    bool hidesCursor, driverCamera;
  } cases[] = {
      {"driver, optics", driver.GetRef(), 1, false, &vehicle_->driverZoom, 0.6f, true, true},
      {"driver, inside: his own (none)", driver.GetRef(), 0, false, nullptr, 1.0f, true, false},
      {"driver, outside view", driver.GetRef(), 2, false, nullptr, 1.0f, true, false},
      {"driver, outside view in free look", driver.GetRef(), 2, true, nullptr, 1.0f, true, true},
      {"gunner, optics", gunner.GetRef(), 1, false, &turret.zoom, 0.2f, false, true},
      {"gunner, inside", gunner.GetRef(), 0, false, nullptr, 1.0f, true, true},
      {"cargo, optics", rider.GetRef(), 1, false, nullptr, 1.0f, true, true},
      {"someone outside", outside.GetRef(), 1, false, nullptr, 1.0f, true, true},
  };
  for (const auto& c : cases) {
    camera_.person = c.person;
    camera_.mode = c.mode;
    camera_.freeLook = c.freeLook;
    EXPECT_EQ(vehicle_->SeatZoom(), c.zoom) << c.what;
    EXPECT_FLOAT_EQ(vehicle_->CurrentFovFactor(), c.fov) << c.what;
    EXPECT_EQ(vehicle_->HidesCameraCursor(c.mode), c.hidesCursor) << c.what;
    EXPECT_EQ(vehicle_->AllowsDriverCamera(c.mode), c.driverCamera) << c.what;
  }
  // A zoom that holds no field of view yet gives the plain one.
  camera_.person = gunner.GetRef();
  camera_.mode = 1;
  turret.zoom.fov = 0.0f;
  EXPECT_FLOAT_EQ(vehicle_->CurrentFovFactor(), 1.0f);
}

// The player's zoom-in and lock keys.
class SeatKeys : public PlayerControlInput {
public:
  SeatKeys() : previous_(SetPlayerControlInput(this)) {}
  ~SeatKeys() override { SetPlayerControlInput(previous_); }
  float Value(PlayerControlAction action) override {
    return (action == PCAZoomIn && zoomIn) || (action == PCALockTarget && lock) ? 1.0f : 0.0f;
  }
  int CameraType() const override { return camera; }
  bool zoomIn = false, lock = false;
  int camera = PlayerCamGunner;

private:
  PlayerControlInput* previous_;
};

// The zoom-in key held through the optics narrows the turret's zoom within its current optics
// view (never below its least field of view), and the field of view follows; outside the optics,
// or for a person outside the vehicle, it stays.
TEST_F(SeatViews, TheZoomKeysStepTheTurretsZoomWithinItsOpticsView) {
  Ref<TurretType> gun = new TurretType(true, false);
  gun->viewOptics.Add(OpticsView(0.3f, 0.1f, 0.5f));
  type_ = new TransportType("TestSeatVehicle");
  Make({1.0f}, {});
  vehicle_->AddTurret(gun.GetRef());
  Turret& turret = *vehicle_->Turrets()[0];
  turret.zoom.Init(gun->viewOptics[0]);
  Ref<Person> gunner = Crewman();
  turret.SetGunner(gunner.GetRef());
  camera_.vehicle = vehicle_.GetRef();
  camera_.person = gunner.GetRef();
  camera_.mode = 1;
  SeatKeys keys;
  keys.zoomIn = true;
  for (int i = 0; i < 40; i++) vehicle_->UpdateSeatZoom(0.025f);
  EXPECT_LT(turret.zoom.fovWanted, 0.3f);
  EXPECT_GE(turret.zoom.fovWanted, 0.1f);
  for (int i = 0; i < 200; i++) vehicle_->UpdateSeatZoom(0.025f);
  EXPECT_FLOAT_EQ(turret.zoom.fovWanted, 0.1f) << "held at the view's least";
  EXPECT_LT(vehicle_->CurrentFovFactor(), 0.3f) << "the field of view follows";
  turret.zoom.Init(gun->viewOptics[0]);
  camera_.mode = 0;
  vehicle_->UpdateSeatZoom(1.0f);
  EXPECT_FLOAT_EQ(turret.zoom.fovWanted, 0.3f) << "outside the optics";
  // Another person's keys are not the camera person's.
  camera_.mode = 1;
  Ref<Person> other = Crewman();
  const Entity* player = camera_.person;
  camera_.person = other.GetRef();
  vehicle_->UpdateSeatZoom(1.0f);
  camera_.person = player;
  EXPECT_FLOAT_EQ(turret.zoom.fovWanted, 0.3f);
}

// The zoom keys pressed once each, as the frame's triggers.
class SeatKeyPresses : public SeatKeys {
public:
  bool Triggered(PlayerControlAction action) override {
    return (action == PCAZoomIn && zoomInPressed) || (action == PCAZoomOut && zoomOutPressed);
  }
  bool zoomInPressed = false, zoomOutPressed = false;
};

// Optics of several views: through them a zoom-in press steps to the next view and a zoom-out
// press to the previous one, never past the last nor below the first, and the zoom starts afresh
// in the new view; turned out, the turned-out views step. Outside the optics, or with a single
// view, the presses step nothing.
TEST_F(SeatViews, TheZoomKeysStepThroughTheOpticsViews) {
  Ref<TurretType> gun = new TurretType(true, false);
  gun->viewOptics.Add(OpticsView(0.5f, 0.4f, 0.6f));
  gun->viewOptics.Add(OpticsView(0.25f, 0.2f, 0.3f));
  gun->viewOptics.Add(OpticsView(0.1f, 0.08f, 0.12f));
  gun->viewGunner.Add(OpticsView(0.7f, 0.6f, 0.8f));
  gun->viewGunner.Add(OpticsView(0.35f, 0.3f, 0.4f));
  type_ = new TransportType("TestSeatVehicle");
  type_->hideProxyInCombat = true;
  type_->turretTypes.push_back(gun);
  Make({1.0f}, {});
  ASSERT_EQ(vehicle_->Turrets().size(), 1u);
  Turret& turret = *vehicle_->Turrets()[0];
  turret.zoom.Init(gun->viewOptics[0]);
  Ref<Person> gunner = Crewman();
  turret.SetGunner(gunner.GetRef());
  camera_.vehicle = vehicle_.GetRef();
  camera_.person = gunner.GetRef();
  SeatKeyPresses keys;
  const auto press = [&](bool in, int mode) {
    camera_.mode = mode;
    keys.zoomInPressed = in;
    keys.zoomOutPressed = !in;
    vehicle_->UpdateSeatZoom(0.01f);
    keys.zoomInPressed = keys.zoomOutPressed = false;
  };
  ASSERT_EQ(State().turrets.size(), 1u);
  State().turrets[0].crewHidden = 1.0f;
  vehicle_->UpdateRenderVisualState();
  ASSERT_GT(vehicle_->SeatHiddenFactor(gunner.GetRef()), 0.5f) << "turned in";
  const struct {
    bool in;
    int mode;
    int index;
  } turnedIn[] = {{true, 1, 1}, {true, 1, 2}, {true, 1, 2}, {false, 1, 1}, {false, 1, 0}, {false, 1, 0}, {true, 0, 0}};
  for (const auto& c : turnedIn) {
    press(c.in, c.mode);
    EXPECT_EQ(turret.viewInIndex, c.index) << (c.in ? "in" : "out") << ", mode " << c.mode;
    EXPECT_EQ(turret.viewOutIndex, 0);
  }
  press(true, 1);
  EXPECT_EQ(turret.viewInIndex, 1);
  EXPECT_NEAR(turret.zoom.fovWanted, 0.25f, 1e-6f) << "the new view's zoom";
  EXPECT_NEAR(vehicle_->CurrentFovFactor(), 0.25f, 0.05f);
  // Turned out (the vehicle hides its crew in combat, the hatch open): the turned-out views.
  State().turrets[0].crewHidden = 0.0f;
  vehicle_->UpdateRenderVisualState();
  ASSERT_LT(vehicle_->SeatHiddenFactor(gunner.GetRef()), 0.5f);
  press(true, 1);
  EXPECT_EQ(turret.viewOutIndex, 1);
  EXPECT_EQ(turret.viewInIndex, 1);
  press(true, 1);
  EXPECT_EQ(turret.viewOutIndex, 1) << "the last stays";
  EXPECT_NEAR(turret.zoom.fovWanted, 0.35f, 1e-6f);
  // One view only: the presses are the zoom's own.
  gun->viewGunner.Resize(1);
  turret.viewOutIndex = 0;
  press(true, 1);
  EXPECT_EQ(turret.viewOutIndex, 0);
}

// The session's difficulty flags, automatic guidance (option 11) as asked.
class GuidanceDifficulty : public DifficultyFunctions {
public:
  GuidanceDifficulty() : previous_(GDifficultyFunctions) { GDifficultyFunctions = this; }
  ~GuidanceDifficulty() override { GDifficultyFunctions = previous_; }
  const bool* SessionMissionFlags() const override { return flags; }
  bool flags[kDifficultyFlagCount] = {};

private:
  DifficultyFunctions* previous_;
};

// The lock key held in the internal or external camera holds the lock of the seat's zoom (the
// driver's own there) at a muzzle that does not lock; not through the optics, not at a muzzle
// that always locks, nor with the automatic guidance on at one that locks with it; released
// with the key.
TEST_F(SeatViews, TheLockKeyHoldsTheSeatZoomAtAMuzzleThatDoesNotLock) {
  type_ = new TransportType("TestSeatVehicle");
  Make({1.0f}, {});
  Ref<ManType> manType(new ManType("TestSeatMan"));
  Ref<Man> driver(new Man(manType.GetRef(), 0));
  driver->SetBrain(new AIBrain(driver.GetRef()));
  vehicle_->SetDriver(driver.GetRef());
  camera_.vehicle = vehicle_.GetRef();
  camera_.person = driver.GetRef();
  Ref<MuzzleType> muzzle(new MuzzleType("TestMuzzle"));
  MagazineSlot slot;
  slot.muzzle = muzzle;
  vehicle_->GetWeapons().magazineSlots.push_back(slot);
  vehicle_->GetWeapons().currentWeapon = 0;
  SeatKeys keys;
  GuidanceDifficulty difficulty;
  const struct {
    int mode, canLock;
    bool guidance, key, hold;
  } cases[] = {
      {0, 0, false, true, true},  {2, 0, false, true, true},   {1, 0, false, true, false},
      {0, 0, false, false, false}, {0, 2, false, true, false}, {0, 1, false, true, true},
      {0, 1, true, true, false},  {0, 0, true, true, true},
  };
  for (const auto& c : cases) {
    camera_.mode = c.mode;
    muzzle->canLock = c.canLock;
    difficulty.flags[DTAutoGuideAT] = c.guidance;
    keys.lock = c.key;
    Zoom* zoom = vehicle_->SeatZoom();
    ASSERT_EQ(zoom, c.mode == 1 ? &vehicle_->driverZoom : &driver->zoom);
    zoom->lockTarget = !c.hold;
    vehicle_->OnLockTargetInput(*driver->GetBrain());
    EXPECT_EQ(zoom->lockTarget, c.hold) << "mode " << c.mode << ", canLock " << c.canLock << ", guidance "
                                                << c.guidance << ", key " << c.key;
  }
}

// The vehicle's own optics list its vision modes: the driver's vision switch steps through them
// (the vehicle's mode starts at the list's first); a gunner's are his turret's; a list without
// modes steps nothing.
TEST_F(SeatViews, TheDriversVisionSwitchStepsTheVehiclesOpticsModes) {
  type_ = new TransportType("TestSeatVehicle");
  type_->viewOptics.visionModes.Add(VMNormal);
  type_->viewOptics.visionModes.Add(VMNvg);
  Make({1.0f}, {});
  Ref<Person> driver = Crewman(), rider = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  vehicle_->AddCargo(rider.GetRef());
  EXPECT_TRUE(vehicle_->HasVisionModes());
  EXPECT_EQ(vehicle_->VisionModeCount(), 2);
  VisionPars pars;
  ASSERT_TRUE(vehicle_->SeatVisionModes(driver.GetRef(), pars));
  EXPECT_EQ(pars.visionMode, VMNormal);
  EXPECT_TRUE(vehicle_->NextSeatVisionMode(driver.GetRef()));
  int mode = -1, index = -1;
  vehicle_->CurrentVisionMode(mode, index);
  EXPECT_EQ(mode, VMNvg);
  EXPECT_TRUE(vehicle_->NextVisionMode());
  vehicle_->CurrentVisionMode(mode, index);
  EXPECT_EQ(mode, VMNormal) << "after the last, the first";
  EXPECT_FALSE(vehicle_->SeatVisionModes(rider.GetRef(), pars)) << "the cargo's optics are their weapons'";
  EXPECT_FALSE(vehicle_->NextSeatVisionMode(rider.GetRef()));
  type_->viewOptics.visionModes.Clear();
  EXPECT_FALSE(vehicle_->HasVisionModes());
  EXPECT_FALSE(vehicle_->NextVisionMode());
  EXPECT_FALSE(vehicle_->SeatVisionModes(driver.GetRef(), pars));
}

// The scene's answers for the missiles: one level for every model, and a model that is not
// loaded.
class MissileScene : public ObjectDrawServices {
public:
  MissileScene() : previous_(SetObjectDrawServices(this)) {}
  ~MissileScene() override { SetObjectDrawServices(previous_); }
  int ProxyLevel(const LODShape*, float, float) const override { return level; }
  int level = 0;

private:
  ObjectDrawServices* previous_;
};

class MissilePreload : public EntityServices {
public:
  MissilePreload() : previous_(SetEntityServices(this)) {}
  ~MissilePreload() override { SetEntityServices(previous_); }
  int PreloadShapeLevelFromDistance2(LODShape* shape, float) const override {
    requested.push_back(shape);
    return shape == missing ? -1 : 0;
  }
  const LODShape* missing = nullptr;
  mutable std::vector<const LODShape*> requested;

private:
  EntityServices* previous_;
};

// Of a magazine of 3 guided missiles with 2 left, the "maverickweapon" proxies numbered up to 2
// cost what their missile's level costs (missile 1 is fired: nothing hangs there, so only
// proxy 2's counts); a distance that draws no level costs nothing. The vehicle is ready only
// once the missile model of each proxy is loaded (it is requested), and again once all are fired.
TEST_F(SeatViews, TheLoadedMissilesCountInTheDrawingCostAndMustBeLoadedToDraw) {
  type_ = new TransportType("TestSeatVehicle");
  Make({1.0f}, {{"maverickweapon", 1, Vector3(-2, 1, 0)},
                {"maverickweapon", 2, Vector3(2, 1, 0)},
                {"maverickweapon", 3, Vector3(-2, 1, 1)},
                {"driver", 1, Vector3(1, 1, 2)}},
       0);
  Ref<LODShapeWithShadow> missileModel(new LODShapeWithShadow());
  missileModel->ClearForLoad();
  missileModel->AddShape(LevelWith({}), 1.0f);
  Shape* level = missileModel->LevelRef(0)->GetShape();
  for (int i = 0; i < 2; i++) level->AddVertex(Vector3(float(i + 1), 0, 1), Vector3(0, 1, 0), 0, 0, 0);
  constexpr int kMissileFaces = 7;
  for (int i = 0; i < kMissileFaces; i++) level->Faces().Add({0, 1, 2});
  ASSERT_EQ(missileModel->LevelRef(0)->GetFaceCount(), kMissileFaces);
  MissileScene scene;
  MissilePreload preload;
  const Matrix4P at = vehicle_->Transform();
  const int bare = vehicle_->GetProxyComplexity(0, at, 100.0f);
  EXPECT_EQ(vehicle_->MissileProxyComplexity(0, 100.0f), 0) << "no missiles";

  Ref<AmmoType> ammo(new AmmoType("M_Test"));
  ammo->simulation = AmmoShotMissile;
  ammo->maxControlRange = 3000.0f;
  ammo->proxyShape = missileModel;
  Ref<MagazineType> magazineType(new MagazineType("Mag_M_Test", 3));
  magazineType->ammo = ammo;
  Ref<Magazine> magazine(new Magazine(magazineType.GetRef()));
  magazine->SetAmmo(2);
  vehicle_->GetWeapons().magazines.push_back(magazine);
  EXPECT_EQ(vehicle_->GetProxyComplexity(0, at, 100.0f), bare + kMissileFaces);
  scene.level = 127;
  EXPECT_EQ(vehicle_->GetProxyComplexity(0, at, 100.0f), bare) << "no level at the distance";
  scene.level = 0;

  EXPECT_TRUE(vehicle_->AreProxiesReady(0, 100.0f, false));
  preload.missing = missileModel.GetRef();
  preload.requested.clear();
  EXPECT_FALSE(vehicle_->AreProxiesReady(0, 100.0f, false));
  EXPECT_NE(std::find(preload.requested.begin(), preload.requested.end(), missileModel.GetRef()),
            preload.requested.end())
      << "the missile model is requested";
  magazine->SetAmmo(0);
  EXPECT_TRUE(vehicle_->AreProxiesReady(0, 100.0f, false)) << "all fired";
  EXPECT_EQ(vehicle_->GetProxyComplexity(0, at, 100.0f), bare);
}

// Where the camera's person aims: a gunner outside the optics along his selected weapon , through the optics or without a weapon along the vehicle; anyone in free
// look where the scene's camera looks; the driver along the vehicle.
TEST_F(SeatViews, TheSeatAimsAlongTheGunnersWeaponTheFreeLookOrTheVehicle) {
  Ref<TurretType> gun = new TurretType(true, false);
  type_ = new TransportType("TestSeatVehicle");
  type_->turretTypes.push_back(gun);
  Make({1.0f}, {});
  // A vehicle whose weapons point to the east.
  class AimingVehicle : public Transport {
  public:
    using Transport::Transport;
    Vector3 GetWeaponDirectionIn(const ObjectVisualState&, const TurretContext&, int) const override {
      return Vector3(1, 0, 0);
    }
  };
  vehicle_ = new AimingVehicle(type_.GetRef(), model_.GetRef());
  ASSERT_EQ(vehicle_->Turrets().size(), 1u);
  Turret& turret = *vehicle_->Turrets()[0];
  Ref<Person> driver = Crewman(), gunner = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  turret.SetGunner(gunner.GetRef());
  Matrix3 heading;
  heading.SetRotationY(0.4f);
  vehicle_->SetTransform(Matrix4P(heading, Vector3(5, 0, 5)));
  vehicle_->UpdateRenderVisualState();
  camera_.vehicle = vehicle_.GetRef();
  class LookingScene : public ObjectDrawServices {
  public:
    LookingScene() : previous_(SetObjectDrawServices(this)) {
      Matrix3 down;
      down.SetDirectionAndUp(Vector3(0, -0.6f, 0.8f), Vector3(0, 1, 0));
      camera.SetTransform(Matrix4P(down, Vector3(0, 0, 0)));
    }
    ~LookingScene() override { SetObjectDrawServices(previous_); }
    const Camera* GetCamera() const override { return &camera; }
    Camera camera;

  private:
    ObjectDrawServices* previous_;
  } scene;
  const Vector3 ahead = heading.Direction();
  const auto near = [](const Vector3& a, const Vector3& b) { return (a - b).SquareSize() < 1e-8f; };
  camera_.person = gunner.GetRef();
  EXPECT_TRUE(near(vehicle_->AimDirection(), ahead)) << "no weapon selected";
  Ref<MuzzleType> muzzle(new MuzzleType("TestMuzzle"));
  MagazineSlot slot;
  slot.muzzle = muzzle;
  turret.GetWeapons().magazineSlots.push_back(slot);
  turret.GetWeapons().currentWeapon = 0;
  EXPECT_TRUE(near(vehicle_->AimDirection(), Vector3(1, 0, 0))) << "the gunner's weapon";
  camera_.mode = 1;
  EXPECT_TRUE(near(vehicle_->AimDirection(), ahead)) << "through the optics";
  camera_.freeLook = true;
  EXPECT_TRUE(near(vehicle_->AimDirection(), Vector3(0, -0.6f, 0.8f))) << "free look";
  camera_.mode = 0;
  camera_.freeLook = false;
  camera_.person = driver.GetRef();
  EXPECT_TRUE(near(vehicle_->AimDirection(), ahead)) << "the driver";
}

// A crew member counts in the vehicle's drawing cost with the level the scene picks for his
// distance; the camera's own person, seen from inside (the internal and the optics camera),
// counts his finest level, and from outside (external, group) the distance's again.
TEST_F(SeatViews, TheCamerasOwnPersonCountsHisFinestLevelFromInside) {
  type_ = new TransportType("TestSeatVehicle");
  Make({1.0f}, {{"driver", 1, Vector3(1, 1, 2)}, {"cargo", 1, Vector3(-1, 1, -1)}}, 1);
  // A soldier model with 9 triangles at its finest level and 2 at its coarse one.
  Ref<LODShape> soldierModel = CrewModel({1.0f, 4.0f}, {});
  const int faces[] = {9, 2};
  for (int l = 0; l < 2; l++) {
    Shape* level = soldierModel->LevelRef(l)->GetShape();
    for (int i = 0; i < 2; i++) level->AddVertex(Vector3(float(i + 1), 0, 1), Vector3(0, 1, 0), 0, 0, 0);
    for (int i = 0; i < faces[l]; i++) level->Faces().Add({0, 1, 2});
    ASSERT_EQ(soldierModel->LevelRef(l)->GetFaceCount(), faces[l]);
  }
  Ref<EntityAIType> soldierType(new EntityAIType("TestSeatSoldier"));
  soldierType->SetViewerShape(soldierModel.GetRef());
  struct Unbind {
    LODShape* model;
    EntityAIType* type;
    ~Unbind() {
      if (model->HasLoadHandler(type)) model->RemoveLoadHandler(type);
    }
  } unbind{soldierModel.GetRef(), soldierType.GetRef()};
  Ref<Person> driver(new Person(soldierType.GetRef())), rider(new Person(soldierType.GetRef()));
  vehicle_->SetDriver(driver.GetRef());
  vehicle_->AddCargo(rider.GetRef());
  State().driverHidden = 0.0f;  // turned out: he shows on the exterior level
  vehicle_->UpdateRenderVisualState();
  MissileScene scene;
  scene.level = 1;  // the distance picks the coarse level
  camera_.vehicle = vehicle_.GetRef();
  const Matrix4P at = vehicle_->Transform();
  camera_.person = nullptr;
  const int everyoneCoarse = vehicle_->GetProxyComplexity(0, at, 100.0f);
  const struct {
    const char* what;
    const Entity* person;
    int mode;
    int extra;  // over everyone at the coarse level
  } cases[] = {
      {"the driver, internal", driver.GetRef(), 0, 9 - 2}, {"the driver, optics", driver.GetRef(), 1, 9 - 2},
      {"the driver, external", driver.GetRef(), 2, 0},     {"the driver, group", driver.GetRef(), 3, 0},
      {"the rider, internal", rider.GetRef(), 0, 9 - 2},   {"someone else, internal", nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    camera_.person = c.person;
    camera_.mode = c.mode;
    EXPECT_EQ(vehicle_->GetProxyComplexity(0, at, 100.0f), everyoneCoarse + c.extra) << c.what;
  }
}

// While the camera's soldier gets in, the vehicle asks for his position's view (the get-in
// positions 1 to 5 are the seat kinds): the textures of the seat's interior level at once, and
// for a seat whose can-see flags show the compass (bit 0x10) the four compass pictures. A seat
// without the bit, the cargo and a turret position ask for no picture; a turret position has
// no view level of its kind.
TEST_F(SeatViews, TheGetInPreloadsThePositionsViewLevelAndItsCompassPictures) {
  type_ = new TransportType("TestSeatVehicle");
  type_->_driverCanSee = 0x10 | 0x1;
  type_->_gunnerCanSee = 0x1;
  type_->_commanderCanSee = 0x10;
  Make({1.0f, 1100.0f, 1200.0f}, {}, 1);
  // One texture on each view level (pilot 1, cargo 2).
  Ref<Texture> pilotPaint(new Texture("pilot_view.paa")), cargoPaint(new Texture("cargo_view.paa"));
  const std::pair<int, Texture*> paints[] = {{1, pilotPaint.GetRef()}, {2, cargoPaint.GetRef()}};
  for (const auto& [l, texture] : paints) {
    ShapeSection section;
    section.texture = texture;
    model_->LevelRef(l)->GetShape()->Sections().Add(section);
  }
  // The compass pictures in the preloaded list, which is left empty again.
  ASSERT_EQ(PreloadedTextures().Size(), 0);
  struct EmptyAgain {
    ~EmptyAgain() { PreloadedTextures().Clear(); }
  } emptyAgain;
  std::vector<Ref<Texture>> compass;
  for (int i = 0; i < 42; i++) {
    Ref<Texture> texture;
    if (i >= 38) {
      texture = new Texture("compass.paa");
      compass.push_back(texture);
    }
    PreloadedTextures().Add(texture);
  }
  GetInVehicleFunctions* previous = GetGetInVehicleFunctions();
  InstallTransportGetInFunctions();
  GetInVehicleFunctions& functions = *GetGetInVehicleFunctions();
  const auto wanted = [](const Ref<Texture>& t) { return t->WantedDrawLevel() == 0.0f; };
  const struct {
    int position;
    bool pilot, cargo, pictures;
  } cases[] = {
      {1, false, true, true},   // the commander: no observer turret, the cargo view first
      {2, true, false, true},   // the driver
      {3, true, false, true},   // the pilot, as the driver
      {4, true, false, false},  // the gunner: no gunner view, no gunner's turret: the pilot view
      {5, false, true, false},  // cargo
      {6, false, false, false}, // a turret position
  };
  for (const auto& c : cases) {
    for (Texture* t : {pilotPaint.GetRef(), cargoPaint.GetRef()}) t->ResetRequestRecord();
    for (const Ref<Texture>& t : compass) t->ResetRequestRecord();
    functions.PreloadGetInView(*vehicle_, c.position);
    EXPECT_EQ(wanted(pilotPaint), c.pilot) << "position " << c.position;
    EXPECT_EQ(wanted(cargoPaint), c.cargo) << "position " << c.position;
    for (const Ref<Texture>& t : compass) EXPECT_EQ(wanted(t), c.pictures) << "position " << c.position;
  }
  SetGetInVehicleFunctions(previous);
}

}  // namespace transport_seat_view_test
