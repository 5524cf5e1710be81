#include <gtest/gtest.h>

#include "app/input/difficulty_settings.hpp"
#include "app/input/input.hpp"
#include "entity/entity_type.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/land_cache.hpp"
#include "ui/framework/display.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/camera/camera_view_functions.hpp"
#include "world/frame/frame_object.hpp"
#include "world/time/world_times.hpp"
#include "world/world_fixture.hpp"

namespace {

class AllFlags : public DifficultyFunctions {
public:
  AllFlags() {
    for (bool& f : flags) f = true;
  }
  const bool* SessionMissionFlags() const override { return flags; }
  bool flags[kDifficultyFlagCount];
};

// An AI entity whose transitions are all smooth, all cuts or none, at one speed.
class FakeView : public CameraViewFunctions {
public:
  bool HasBrain(const Object* object) const override { return brain; }
  bool MustUseGunnerView(const Object*) const override { return gunnerSeat; }
  bool CameraTransitionExists(const Object*, int, int) const override { return smooth; }
  bool CameraCutTransitionExists(const Object*, int, int) const override { return cut; }
  float CameraTransitionSpeed(const Object*, int, int) const override { return speed; }
  void CameraTransitionProgress(Object*, float blend) override { lastProgress = blend; }
  bool IsPerson(const Object*) const override { return true; }
  void OnCameraPersonChanged(Object* person, bool clear) override {
    personChanges++;
    lastClear = clear;
  }
  void ForgetPlayerInterface() override { forgotten++; }
  bool brain = true, gunnerSeat = false, smooth = false, cut = false;
  float speed = 1.0f;
  float lastProgress = -1.0f;
  int personChanges = 0, forgotten = 0;
  bool lastClear = false;
};

class CameraViewTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    previousView_ = GCameraViewFunctions;
    GCameraViewFunctions = &view_;
    previousDifficulty_ = GDifficultyFunctions;
    GDifficultyFunctions = &difficulty_;
    gameTime_ = GWorldTimes.gameTime;
    unit_ = Make(1);
    world_->SetCameraObject(unit_.GetRef());
  }
  void TearDown() override {
    GWorldTimes.gameTime = gameTime_;
    GDifficultyFunctions = previousDifficulty_;
    GCameraViewFunctions = previousView_;
    WorldTest::TearDown();
  }
  // Asks for another type and runs steps of `dt`.
  void Step(float dt, int steps = 1) {
    for (int i = 0; i < steps; ++i) world_->StepCameraView(dt);
  }

  FakeView view_;
  AllFlags difficulty_;
  Ref<world_test::TestEntity> unit_;

private:
  CameraViewFunctions* previousView_ = nullptr;
  DifficultyFunctions* previousDifficulty_ = nullptr;
  int32_t gameTime_ = 0;
};

TEST_F(CameraViewTest, CutTransitionJumpsHalfwayAndCompletes) {
  view_.cut = true;
  view_.speed = 1.5f;
  world_->SetWantedCameraType(2);
  Step(0.05f);  // starts the cut: both blends at 0, previous 0, current 2
  EXPECT_EQ(world_->GetCurrentCameraType(), 2);
  EXPECT_EQ(world_->GetPreviousCameraType(), 0);
  EXPECT_EQ(world_->GetCameraBlend(), 0.0f);
  // camBlendAlt grows 1.5 per second: below 0.5 for the first 1/3 s.
  Step(0.05f, 6);  // 0.3 s
  EXPECT_NEAR(world_->GetCameraBlendAlt(), 0.45f, 1e-5f);
  EXPECT_EQ(world_->GetCameraBlend(), 0.0f);
  Step(0.05f);  // 0.35 s
  EXPECT_EQ(world_->GetCameraBlend(), 1.0f);
  EXPECT_EQ(world_->GetPreviousCameraType(), 0);
  Step(0.05f, 6);  // 0.65 s
  EXPECT_EQ(world_->GetPreviousCameraType(), 0);
  Step(0.05f);  // 0.7 s: done
  EXPECT_EQ(world_->GetPreviousCameraType(), 2);
  EXPECT_EQ(world_->GetCameraBlendAlt(), 1.0f);
  EXPECT_EQ(world_->GetCameraType(), 2);
}

TEST_F(CameraViewTest, SmoothTransitionTurnsBackFromWhereItWas) {
  view_.smooth = true;
  view_.speed = 1.0f;
  world_->SetWantedCameraType(2);
  Step(0.1f);  // starts: current 2, blend 0, previous stays 0
  EXPECT_EQ(world_->GetCurrentCameraType(), 2);
  EXPECT_EQ(world_->GetCameraBlend(), 0.0f);
  Step(0.3f);
  EXPECT_NEAR(world_->GetCameraBlend(), 0.3f, 1e-6f);
  EXPECT_NEAR(view_.lastProgress, 0.3f, 1e-6f);
  EXPECT_EQ(world_->GetCameraBlendAlt(), 1.0f);
  // The player asks for the internal view again.
  world_->SetWantedCameraType(0);
  Step(0.0f);
  EXPECT_EQ(world_->GetCurrentCameraType(), 0);
  EXPECT_EQ(world_->GetPreviousCameraType(), 2);
  EXPECT_NEAR(world_->GetCameraBlend(), 0.7f, 1e-6f);
  Step(0.3f);
  EXPECT_EQ(world_->GetCameraBlend(), 1.0f);
  EXPECT_EQ(world_->GetPreviousCameraType(), 0);
}

TEST_F(CameraViewTest, WithoutTransitionsOrBrainTheTypeSwitchesAtOnce) {
  world_->SetWantedCameraType(2);
  Step(0.1f);
  EXPECT_EQ(world_->GetCurrentCameraType(), 2);
  EXPECT_EQ(world_->GetPreviousCameraType(), 2);
  EXPECT_EQ(world_->GetCameraBlend(), 1.0f);
  // Without a brain every type follows cameraExternal (clear here): internal.
  view_.brain = false;
  world_->SetWantedCameraType(1);
  Step(0.1f);
  EXPECT_EQ(world_->GetWantedCameraType(), 0);
  EXPECT_EQ(world_->GetCurrentCameraType(), 0);
  // Without the third-person difficulty option the external view becomes internal.
  view_.brain = true;
  difficulty_.flags[DT3rdPersonView] = false;
  world_->SetWantedCameraType(2);
  Step(0.1f);
  EXPECT_EQ(world_->GetCurrentCameraType(), 0);
  // A group view with no group to show reverts.
  world_->SetWantedCameraType(3);
  Step(0.1f);
  EXPECT_EQ(world_->GetCurrentCameraType(), 0);
}

TEST_F(CameraViewTest, SwitchToTheSameObjectAndTypeOnlyMovesTheImportanceTimes) {
  world_->SwitchCameraTo(unit_.GetRef(), 0, false);
  GWorldTimes.gameTime = 100000;
  world_->SetCameraBlend(0, 0, 0.25f);
  world_->SwitchCameraTo(unit_.GetRef(), 0, false);
  EXPECT_EQ(world_->GetCameraBlend(), 0.25f);
  EXPECT_EQ(world_->GetNearImportanceTime(), 40000);
  EXPECT_EQ(world_->GetFarImportanceTime(), 40000);
  EXPECT_EQ(view_.personChanges, 0);
}

TEST_F(CameraViewTest, SwitchFixesUpTheViewState) {
  // Type 3 sets cameraExternal and every type field, both blends 1.
  world_->SwitchCameraTo(unit_.GetRef(), 3, false);
  EXPECT_TRUE(world_->IsCameraExternal());
  EXPECT_EQ(world_->GetWantedCameraType(), 3);
  EXPECT_EQ(world_->GetCurrentCameraType(), 3);
  EXPECT_EQ(world_->GetPreviousCameraType(), 3);
  EXPECT_EQ(world_->GetCameraBlend(), 1.0f);
  EXPECT_EQ(world_->GetCameraBlendAlt(), 1.0f);
  // A seat that must use optics turns the internal view into the gunner view.
  Ref<world_test::TestEntity> gunner = Make(2);
  view_.gunnerSeat = true;
  world_->SwitchCameraTo(gunner.GetRef(), 0, false);
  EXPECT_EQ(world_->GetCameraObject(), gunner.GetRef());
  EXPECT_EQ(world_->GetWantedCameraType(), 1);
  // The new object is a person: the interface takes it; the marker is cleared when the person
  // is the player's or was the previous camera object.
  EXPECT_EQ(view_.personChanges, 1);
  EXPECT_FALSE(world_->GetPlayerPerson() == gunner.GetRef());
  world_->SetPlayerPerson(unit_.GetRef());
  view_.gunnerSeat = false;
  world_->SwitchCameraTo(unit_.GetRef(), 0, false);
  EXPECT_EQ(view_.personChanges, 2);
  EXPECT_TRUE(view_.lastClear);
}

TEST_F(CameraViewTest, LongJumpsRefreshTheLandscape) {
  struct Case {
    float distance;
    int refreshes;
  } cases[] = {{300, 0}, {500, 1}};
  for (const Case& c : cases) {
    Ref<world_test::TestEntity> from = Make(3);
    Ref<world_test::TestEntity> to = Make(4);
    to->SetPosition(Vector3(c.distance, 0, 0));
    world_->SwitchCameraTo(from.GetRef(), 0, false);
    const int before = landscape_->RefreshCount();
    landscape_->GetLandCache().Clear();
    world_->SwitchCameraTo(to.GetRef(), 0, false);
    EXPECT_EQ(landscape_->RefreshCount() - before, c.refreshes) << c.distance;
    // The refresh prepares the terrain segments around the new object.
    EXPECT_EQ(landscape_->GetLandCache().LandSegments() > 0, c.refreshes > 0) << c.distance;
  }
}

TEST_F(CameraViewTest, ReleasePlayerForgetsPlayerAndCamera) {
  world_->SetPlayerPerson(unit_.GetRef());
  world_->SetRealPlayerPerson(unit_.GetRef());
  world_->SwitchCameraTo(unit_.GetRef(), 2, false);
  world_->DisableUserInput(true);
  world_->ReleasePlayer();
  EXPECT_EQ(view_.forgotten, 1);
  EXPECT_EQ(world_->GetCameraObject(), nullptr);
  EXPECT_EQ(world_->GetPlayerPerson(), nullptr);
  EXPECT_EQ(world_->GetRealPlayerPerson(), nullptr);
  EXPECT_EQ(world_->GetWantedCameraType(), 2);
  EXPECT_TRUE(world_->IsUserInputEnabled());
  EXPECT_EQ(world_->GetNextFSMId(), 1);
}

// A soldier with its own brain.
class Soldier : public Entity {
public:
  explicit Soldier(EntityType* type) : Entity(type), brain_(new AIBrain(this)) {}
  AIBrain* CommanderUnit() const override { return brain_.GetRef(); }
  Ref<AIBrain> brain_;
};

TEST_F(CameraViewTest, DefaultAnswersTakeTheBrainFromTheWorld) {
  CameraViewFunctions defaults;
  GCameraViewFunctions = &defaults;
  Ref<EntityType> man(new EntityType("Man"));
  man->SetAIType(true);
  Ref<Soldier> soldier(new Soldier(man));
  // With a brain acting for it, the chosen view stays (switched at once: no transitions).
  world_->SetCameraObject(soldier.GetRef());
  world_->SetWantedCameraType(1);
  Step(0.02f);
  EXPECT_EQ(world_->GetCurrentCameraType(), 1);
  EXPECT_EQ(world_->GetWantedCameraType(), 1);
  // Without one every type falls back to the internal view.
  world_->SetCameraObject(unit_.GetRef());
  world_->SetWantedCameraType(1);
  Step(0.02f);
  EXPECT_EQ(world_->GetWantedCameraType(), 0);
  EXPECT_EQ(world_->GetCurrentCameraType(), 0);
  world_->SetCameraObject(nullptr);
  GCameraViewFunctions = &view_;
}

// The map actions go through the world's map switch, bound here to two keys.
class MapActionTest : public CameraViewTest {
protected:
  static constexpr int kShowKey = 50, kHideKey = 51;
  void SetUp() override {
    CameraViewTest::SetUp();
    show_ = FindUserAction("ShowMap");
    hide_ = FindUserAction("HideMap");
    savedShow_ = GInput().UserBinding(show_);
    savedHide_ = GInput().UserBinding(hide_);
    GInput().UserBinding(show_).keys = {MakeInputCode(0, kDeviceKeyboard, kShowKey)};
    GInput().UserBinding(hide_).keys = {MakeInputCode(0, kDeviceKeyboard, kHideKey)};
    GInput().Reset();
    world_->SetMapDisplay(new Display(12));
    world_->CreateMainDisplay();  // the simulation runs under it
  }
  void TearDown() override {
    GInput().Reset();
    GInput().UserBinding(show_) = savedShow_;
    GInput().UserBinding(hide_) = savedHide_;
    CameraViewTest::TearDown();
  }
  void PressAndStep(int key) {
    GInput().Reset();
    GInput().state.keys[key].pressed = true;
    Step(0.02f);
    GInput().Reset();
  }
  UserAction show_ = kNoUserAction, hide_ = kNoUserAction;
  ActionBinding savedShow_, savedHide_;
};

// A network session in play.
class PlayingNetwork : public INetworkManager {
public:
  int GetGameState() const override { return 7; }
  int GetClientState() const override { return 10; }
};

// An effect that runs until the test ends it.
class EndlessEffect : public CameraEffect {
public:
  EndlessEffect() : CameraEffect(nullptr) {}
  bool IsTerminated() const override { return false; }
  int GetType() const override { return 0; }
};

TEST_F(MapActionTest, MapActionsUseTheMapSwitch) {
  PressAndStep(kShowKey);
  EXPECT_TRUE(world_->IsMapShown());
  PressAndStep(kHideKey);
  EXPECT_FALSE(world_->IsMapShown());
  EXPECT_EQ(world_->GetWaitUntil(), 0u);
  // In multiplayer closing the map starts the scene preload behind a loading display.
  PlayingNetwork network;
  INetworkManager* saved = SetNetworkManager(&network);
  world_->SetMode(World::kModeMultiplayer);
  PressAndStep(kShowKey);
  EXPECT_TRUE(world_->IsMapShown());
  PressAndStep(kHideKey);
  EXPECT_NE(world_->GetWaitUntil(), 0u);
  EXPECT_NE(world_->GetOverlayDisplay(), nullptr);
  SetNetworkManager(saved);
}

TEST_F(MapActionTest, RunningCameraEffectClosesTheMapAndOpenMapCanForceIt) {
  world_->OpenMap(true, false);
  EXPECT_TRUE(world_->IsMapShown());
  world_->SetCameraEffect(new EndlessEffect);
  Step(0.02f);
  EXPECT_FALSE(world_->IsMapShown());
  world_->SetCameraEffect(nullptr);
  // A forced map stays open.
  world_->OpenMap(true, true);
  PressAndStep(kHideKey);
  EXPECT_TRUE(world_->IsMapShown());
  world_->OpenMap(false, false);
  EXPECT_FALSE(world_->IsMapShown());
}

// The default answers for a vehicle come from the seat of the camera's person: a driver's seat
// that forces its optics makes him use the gunner view, and a driver may not take the group
// view from his seat; other objects, and persons elsewhere, keep every type.
TEST(CameraViewDefaults, AVehicleAnswersForTheSeatOfTheCamerasPerson) {
  struct Camera : ArmedViewServices {
    Camera() : previous(SetArmedViewServices(this)) {}
    ~Camera() override { SetArmedViewServices(previous); }
    const Entity* PlayerPerson() const override { return person; }
    const Entity* person = nullptr;
    ArmedViewServices* previous;
  } camera;
  Ref<TransportType> type(new TransportType("TestForcedOptics"));
  type->driverForceOptics = true;
  Ref<Transport> vehicle(new Transport(type.GetRef()));
  Ref<Person> driver(new Person());
  vehicle->SetDriver(driver.GetRef());
  CameraViewFunctions defaults;
  EXPECT_FALSE(defaults.MustUseGunnerView(vehicle.GetRef()));
  EXPECT_TRUE(defaults.CameraTypeAllowed(vehicle.GetRef(), 3));
  camera.person = driver.GetRef();
  EXPECT_TRUE(defaults.MustUseGunnerView(vehicle.GetRef()));
  EXPECT_TRUE(defaults.CameraTypeAllowed(vehicle.GetRef(), 1));
  EXPECT_FALSE(defaults.CameraTypeAllowed(vehicle.GetRef(), 3));
  type->driverForceOptics = false;
  EXPECT_FALSE(defaults.MustUseGunnerView(vehicle.GetRef()));
  EXPECT_FALSE(defaults.MustUseGunnerView(driver.GetRef()));
  EXPECT_TRUE(defaults.CameraTypeAllowed(driver.GetRef(), 3));
}

// The camera on a vehicle views with the zoom of its person's seat: the driver's optics zoom
// through the optics; without a seat zoom (a person who has none of his own, someone outside)
// the plain field of view.
TEST(CameraViewDefaults, TheVehiclesCameraViewsWithTheZoomOfItsPersonsSeat) {
  struct Camera : ArmedViewServices {
    Camera() : previous(SetArmedViewServices(this)) {}
    ~Camera() override { SetArmedViewServices(previous); }
    const Entity* PlayerPerson() const override { return person; }
    int ViewMode() const override { return mode; }
    const Entity* person = nullptr;
    int mode = 1;
    ArmedViewServices* previous;
  } camera;
  Ref<TransportType> type(new TransportType("TestSeatZoom"));
  Ref<Transport> vehicle(new Transport(type.GetRef()));
  Ref<Person> driver(new Person()), outside(new Person());
  vehicle->SetDriver(driver.GetRef());
  vehicle->driverZoom.fov = 0.3f;
  camera.person = driver.GetRef();
  EXPECT_FLOAT_EQ(frame_object::CameraFieldOfView(*vehicle), 0.3f);
  camera.mode = 0;
  EXPECT_FLOAT_EQ(frame_object::CameraFieldOfView(*vehicle), frame_object::kDefaultFieldOfView);
  camera.mode = 1;
  camera.person = outside.GetRef();
  EXPECT_FLOAT_EQ(frame_object::CameraFieldOfView(*vehicle), frame_object::kDefaultFieldOfView);
}

}  // namespace
