// The soldier's drawing rules: the pain flash over his own view, his sinking into grass far from
// the camera, the goggles' texture frame and the weapons a vehicle seat hides.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/proxy_list.hpp"
#include "entity/proxy_types.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapon_object.hpp"
#include "sim/soldier/face/head_type.hpp"
#include "sim/soldier/soldier_drawing.hpp"
#include "soldier_fixture.hpp"

namespace soldier_test {
namespace {

TEST(SoldierDrawingRules, ThePainFlashPeaksAtPointSixSecondsAndIsGoneAtTwoPointSix) {
  struct Case {
    float since, strength;
  };
  const Case cases[] = {{0.0f, 0.0f}, {0.29f, 0.0f}, {0.45f, 0.5f}, {0.6f, 1.0f},
                        {1.6f, 0.5f}, {2.59f, 0.005f}, {2.6f, 0.0f}, {3.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(PainFlashStrength(c.since), c.strength, 1e-3f) << c.since;
  }
  EXPECT_NEAR(kPainFlashAlpha * PainFlashStrength(0.6f), 0.2f, 1e-4f);
}

// The optics fade in over the last 0.4 of the camera's way into the gunner view from the
// internal one (0.15 from any other), out the same way, and never where the move forbids them.
TEST(SoldierDrawingRules, TheOpticsFadeWithTheCameraIntoAndOutOfTheGunnerView) {
  const struct {
    int previous, current;
    float blend;
    bool allowed;
    float alpha;
  } cases[] = {
      {1, 1, 1.0f, true, 1.0f},   {2, 2, 1.0f, true, 0.0f},    {1, 1, 1.0f, false, 0.0f},
      {0, 1, 0.6f, true, 0.0f},   {0, 1, 0.8f, true, 0.5f},    {1, 0, 0.2f, true, 0.5f},
      {2, 1, 0.85f, true, 0.0f},  {2, 1, 0.925f, true, 0.5f},  {1, 2, 0.925f, true, 0.0f},
      {1, 2, 0.0f, true, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.current << " at " << c.blend);
    EXPECT_NEAR(OpticsOverlayAlpha(c.previous, c.current, c.blend, c.allowed), c.alpha, 1e-4f);
  }
}

TEST(SoldierDrawingRules, GrassSinksAFarSoldierAndSparesANearOne) {
  // Near 50 m, far 100 m, drawn to 80 m: the fade runs from 50 m to 80 m.
  struct Case {
    float distance, grass, wanted;
  };
  const Case cases[] = {
      {-1.0f, 0.6f, 0.0f},  {50.0f, 0.6f, 0.0f},   {65.0f, 0.6f, 0.175f}, {90.0f, 0.6f, 0.35f},
      {90.0f, 0.4f, 0.28f}, {90.0f, -0.1f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(CoverGrassWanted(c.distance, c.grass, 50.0f, 100.0f, 80.0f), c.wanted, 1e-4f)
        << c.distance << " m in " << c.grass << " m";
  }
  // A near distance beyond the draw distance starts the fade at 0.7 of it.
  EXPECT_NEAR(CoverGrassWanted(70.0f, 0.6f, 150.0f, 100.0f, 80.0f), 0.0f, 1e-4f);
  EXPECT_NEAR(CoverGrassWanted(68.0f, 0.6f, 60.0f, 100.0f, 40.0f), 0.35f, 1e-4f);
}

TEST(SoldierDrawingRules, GrassCatchesUpAtMostSevenCentimetresAStep) {
  EXPECT_NEAR(CoverGrassStep(0.0f, 0.35f, 1.0f), 0.07f, 1e-6f);
  EXPECT_NEAR(CoverGrassStep(0.35f, 0.0f, 1.0f), 0.28f, 1e-6f);
  EXPECT_NEAR(CoverGrassStep(0.3f, 0.35f, 0.5f), 0.325f, 1e-6f);
}

TEST(SoldierDrawingRules, TheGogglesShowFiveFramesOfFiftyMilliseconds) {
  struct Case {
    int64_t ms;
    int frame;
  };
  const Case cases[] = {{0, 0}, {49, 0}, {50, 1}, {249, 4}, {250, 0}, {2499, 4}, {2500, 0}, {2650, 3}};
  for (const Case& c : cases) EXPECT_EQ(NightVisionFrame(c.ms), c.frame) << c.ms;
}

TEST(SoldierDrawingRules, EachSeatHidesWeaponsByItsOwnFlag) {
  EXPECT_TRUE(SeatHidesWeapons(SeatKind::kCargo, false, false, true));
  EXPECT_FALSE(SeatHidesWeapons(SeatKind::kCargo, true, true, false));
  EXPECT_TRUE(SeatHidesWeapons(SeatKind::kDriver, true, false, false));
  EXPECT_FALSE(SeatHidesWeapons(SeatKind::kDriver, false, true, true));
  EXPECT_TRUE(SeatHidesWeapons(SeatKind::kTurret, false, true, false));
  EXPECT_FALSE(SeatHidesWeapons(SeatKind::kTurret, true, false, true));
}

// The recording engine, with the full-screen fades it was asked for.
class PainFlashEngine : public EngineRecording {
public:
  void DrawFullScreenAlpha(PackedColor rgb, float alpha) override {
    fades.push_back(alpha);
    colour = rgb.Value();
  }
  std::vector<float> fades;
  uint32_t colour = 0;
};

class SoldierDrawing : public SoldierFixture {
protected:
  void SetUp() override {
    SoldierFixture::SetUp();
    previousEngine_ = TheEngine;
    TheEngine = &engine_;
  }
  void TearDown() override {
    TheEngine = previousEngine_;
    SoldierFixture::TearDown();
  }
  PainFlashEngine engine_;
  Engine* previousEngine_ = nullptr;
};

TEST_F(SoldierDrawing, HisViewFlashesRedAfterAScream) {
  man_->DrawExtra();
  EXPECT_TRUE(engine_.fades.empty()) << "no scream yet";
  const Time scream = now;
  man_->whenScreamed = scream;
  now = scream + 0.6f;
  man_->DrawExtra();
  ASSERT_EQ(engine_.fades.size(), 1u);
  EXPECT_NEAR(engine_.fades[0], 0.2f, 1e-4f);
  EXPECT_EQ(engine_.colour & 0xFFFFFFu, 0x800000u);
  now = scream + 2.6f;
  man_->DrawExtra();
  EXPECT_EQ(engine_.fades.size(), 1u) << "gone at 2.6 s";
}

TEST_F(SoldierDrawing, AFarSoldierSinksIntoGrassStepByStepAndANearOneStandsAtOnce) {
  // Near 50 m, far 100 m, drawn to 80 m; 0.6 m of grass under him 90 m away wants 0.35 m.
  const float standing = man_->GetRenderTransform().Position().y;
  for (int i = 0; i < 3; i++) man_->StepCoverGrass(1.0f, 90.0f, 0.6f, 50.0f, 100.0f, 80.0f);
  EXPECT_NEAR(man_->coverGrassHeightWanted, 0.35f, 1e-4f);
  EXPECT_NEAR(man_->coverGrassHeight, 0.21f, 1e-4f) << "at most 0.07 m a step";
  for (int i = 0; i < 10; i++) man_->StepCoverGrass(1.0f, 90.0f, 0.6f, 50.0f, 100.0f, 80.0f);
  EXPECT_NEAR(man_->coverGrassHeight, 0.35f, 1e-3f);
  EXPECT_NEAR(man_->GetRenderTransform().Position().y, standing - 0.35f, 1e-3f);
  EXPECT_NEAR(man_->Position().y, standing, 1e-6f) << "only the drawn frame sinks";
  // Within the near clutter distance (or with no camera) he is drawn at full height at once.
  man_->StepCoverGrass(0.01f, 40.0f, 0.6f, 50.0f, 100.0f, 80.0f);
  EXPECT_EQ(man_->coverGrassHeight, 0.0f);
  EXPECT_NEAR(man_->GetRenderTransform().Position().y, standing, 1e-6f);
  for (int i = 0; i < 3; i++) man_->StepCoverGrass(1.0f, 90.0f, 0.6f, 50.0f, 100.0f, 80.0f);
  man_->StepCoverGrass(0.01f, -1.0f, 0.6f, 50.0f, 100.0f, 80.0f);
  EXPECT_EQ(man_->coverGrassHeight, 0.0f);
  // The step without a camera leaves him standing.
  man_->coverGrassHeight = 0.2f;
  Step(1.0f);
  EXPECT_EQ(man_->coverGrassHeight, 0.0f);
}

// The world's side of his step: a scene with its sun and moon.
class SceneServices : public EntityServices {
public:
  SceneServices() : previous_(SetEntityServices(this)) {}
  ~SceneServices() override { SetEntityServices(previous_); }
  Scene* GetScene() const override { return scene; }
  Scene* scene = nullptr;

private:
  EntityServices* previous_;
};

// The player's view of a strong hit from his right: nothing 0.1 s after it, the brightest mark
// at 0.3 s on the right edge, halfway down, 0.4 of the screen for the weakest strong hit; none
// in the external view; gone at 0.8 s.
TEST_F(SoldierDrawing, AHitFromTheRightShowsTheMarkOnTheRightInHisOwnViewsOnly) {
  engine_.SetScreenSize(800, 600);
  Scene scene(&engine_);
  Camera camera;
  camera.SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
  camera.SetPerspective(0.1f, 2000.0f, 1.0f, 0.75f, 0.0f, 0.0f, 0.0f);
  scene.SetCamera(camera);
  SceneServices services;
  services.scene = &scene;
  const Time saved = now;
  man_->hitTime = now;
  man_->hitStrength = 0.55f;
  man_->hitDirection = Vector3(1.0f, 0.0f, 0.0f);
  const auto marks = [&](float age, int cameraType) {
    engine_.ClearCalls();
    now = man_->hitTime + age;
    man_->DrawCameraOverlay(man_->GetBrain(), cameraType);
    std::vector<std::string> drawn;
    for (const std::string& call : engine_.Calls()) {
      if (call.rfind("rect ", 0) == 0) drawn.push_back(call);
    }
    return drawn;
  };
  EXPECT_TRUE(marks(0.1f, 0).empty());
  EXPECT_EQ(marks(0.3f, 0), (std::vector<std::string>{"rect 480 180 320 240 66c80000"}));
  EXPECT_EQ(marks(0.3f, 1).size(), 1u) << "the gunner's view";
  EXPECT_TRUE(marks(0.3f, 2).empty()) << "the external view";
  EXPECT_TRUE(marks(0.8f, 0).empty());
  now = saved;
}

// His step gives his face the brightness of the light he looks into, for his pupils; without a
// scene light the face keeps full daylight.
TEST_F(SoldierDrawing, HisPupilsTakeTheLightHeLooksInto) {
  Step(0.02f);
  const auto* state = DynCast<ManVisualState>(man_->GetVisualState());
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->face.light, 1.0f);
  Scene scene;
  scene.SetSunMoonLight(new SunMoonLight());
  SceneServices services;
  services.scene = &scene;
  // Noon and midnight.
  std::vector<float> seen;
  for (const float timeOfDay : {0.5f, 0.0f}) {
    SCOPED_TRACE(timeOfDay);
    scene.GetSunMoonLight()->Recalculate(2026, 0.5f, timeOfDay);
    Step(0.02f);
    state = DynCast<ManVisualState>(man_->GetVisualState());
    const Vector3 look = man_->Transform().Orientation() * (state->lookTransform.Orientation() * Vector3(0.0f, 0.0f, 1.0f));
    const float expected = scene.GetSunMoonLight()->EyeAccommodation(scene, 0.0f, look.Normalized(), 0.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(state->face.light, expected);
    EXPECT_GE(state->face.light, 0.0003f);
    EXPECT_LE(state->face.light, 4.0f);
    seen.push_back(state->face.light);
  }
  EXPECT_NE(seen[0], seen[1]) << "the light follows where the sun stands";
}

// A model of one level with one vertex and the proxies named.
Ref<LODShape> OneLevelModel(const char* name, std::initializer_list<const char*> proxies) {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName(name);
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  for (const char* proxy : proxies) level->Proxies().Add(Ref<ProxyObject>(new ProxyObject(proxy)));
  model->AddShape(level, 1.0f);
  model->SetBoundingSphere(1.0f);
  return model;
}

// Weapon proxies by class: "Proxyrifle", "Proxytube", "Proxypack" and "Proxyhand" show the
// primary weapon, the launcher, the backpack and the item in hand, each on a small model of its
// own.
Ref<EntityType> gSlotTypes[4];
Ref<LODShape> gSlotModel;
Object* MakeSlotProxy(const char* className, const char*) {
  const char* names[4] = {"Proxyrifle", "Proxytube", "Proxypack", "Proxyhand"};
  for (int i = 0; i < 4; i++) {
    if (CompareNoCase(className, names[i]) == 0) return new ObjectTyped(gSlotModel.GetRef(), gSlotTypes[i].GetRef(), ObjectId(), 0);
  }
  return nullptr;
}

// Draw services with a level for every model, recording what is queued.
class QueueServices : public ObjectDrawServices {
public:
  int ProxyLevel(const LODShape*, float, float) const override { return 0; }
  void QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) override {
    shapes.push_back(proxy ? proxy->GetShape() : nullptr);
    levels.push_back(level);
    transforms.push_back(transform);
  }
  std::vector<const LODShape*> shapes;
  std::vector<int> levels;
  std::vector<Matrix4P> transforms;
};

// A vehicle whose seats hide weapons or not.
class SeatVehicle : public EntityAIFull {
public:
  explicit SeatVehicle(EntityType* type) : EntityAIFull(type) {}
  bool HidesWeaponsOf(const Entity*) const override { return hides; }
  bool hides = false;
};

class SoldierWeaponProxies : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_TRUE(ParseConfig(MainConfig(), std::string(MoveBaseClass()) + R"(
class CfgSkeletons { class SlotSkeleton { isDiscrete = 0; skeletonInherit = ""; skeletonBones[] = {"pelvis", ""}; }; };
class CfgSlotMoves {
  skeletonName = "SlotSkeleton";
  class ManActions { Default = ""; };
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = "Stand"; }; };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { actions = "NoActions"; };
    class Binoc : MoveBase { actions = "NoActions"; showItemInHand = 1; };
  };
};
class CfgVehicles { class SlotMan { scope = 2; model = ""; simulation = "soldier"; moves = "CfgSlotMoves"; }; };
class CfgNonAIVehicles {
  class WeaponSlot { model = ""; };
  class HeadSlot { model = ""; simulation = "proxysubpart"; };
};
class CfgHeads { class GearHead { model = "\\test\\gear_head"; }; };
)"));
    const ParamEntryPtr slotClass = MainConfig() >> "CfgNonAIVehicles" >> "WeaponSlot";
    const int containers[4] = {InventoryPrimaryWeapon, InventorySecondaryWeapon, InventoryBackpack, InventoryLeftHand};
    for (int i = 0; i < 4; i++) gSlotTypes[i] = new ProxyWeaponType(slotClass, containers[i]);
    gSlotModel = OneLevelModel("samples\\slot.t3d", {});
    previousMaker_ = SetProxyObjectMaker(&MakeSlotProxy);
    body_ = OneLevelModel("samples\\slot_man.t3d", {"x\\rifle", "x\\tube", "x\\pack", "x\\hand"});
    type_ = new ManType("SlotMan");
    type_->Load(MainConfig() >> "CfgVehicles" >> "SlotMan");
    type_->SetViewerShape(body_);
    man_ = new Man(type_.GetRef(), 0);
    rifleModel_ = OneLevelModel("samples\\rifle.t3d", {});
    tubeModel_ = OneLevelModel("samples\\tube.t3d", {});
    rifle_ = new WeaponType("SlotRifle");
    rifle_->type = kWeaponTypePrimary;
    rifle_->AddShapeUse(rifleModel_.GetRef());
    tube_ = new WeaponType("SlotTube");
    tube_->type = kWeaponTypeSecondary;
    tube_->AddShapeUse(tubeModel_.GetRef());
    man_->GetWeapons().weapons.push_back(rifle_);
    man_->GetWeapons().weapons.push_back(tube_);
    previousServices_ = SetObjectDrawServices(&services_);
  }
  void TearDown() override {
    SetObjectDrawServices(previousServices_);
    man_.Free();
    rifle_->ReleaseShapeUse();
    tube_->ReleaseShapeUse();
    type_->ReleaseShapeRef();
    type_.Free();
    SetProxyObjectMaker(previousMaker_);
    for (Ref<EntityType>& t : gSlotTypes) t.Free();
    gSlotModel.Free();
    VehicleTypes().Clear();
    MoveGraphBanks::Clear();
    MainConfig().Clear();
  }
  int Queued(const LODShape* shape) const {
    int n = 0;
    for (const LODShape* s : services_.shapes) n += s == shape ? 1 : 0;
    return n;
  }
  void Draw() {
    services_.shapes.clear();
    services_.levels.clear();
    services_.transforms.clear();
    man_->PrepareProxiesForDrawing(man_.GetRef(), body_.GetRef(), body_.GetRef(), man_->Transform(), 0, 0, DrawParameters());
  }

  test_support::RecordingFrameFunctions rec_;
  ProxyObjectMaker previousMaker_ = nullptr;
  ObjectDrawServices* previousServices_ = nullptr;
  QueueServices services_;
  Ref<LODShape> body_, rifleModel_, tubeModel_;
  Ref<ManType> type_;
  Ref<Man> man_;
  Ref<WeaponType> rifle_, tube_;
};

TEST_F(SoldierWeaponProxies, HisRifleAndLauncherShowOnTheirProxiesButNotWhereHisSeatHidesThem) {
  ASSERT_EQ(man_->GetShape(), body_.GetRef());
  ASSERT_EQ(type_->ProxyCount(0), 4);
  // Outside a vehicle: the rifle on its proxy with its weapon, the launcher without one.
  const Man::ProxyDrawInfo rifle = man_->GetProxyDrawInfo(type_->ProxyObject(0, 0));
  ASSERT_NE(rifle.object, nullptr);
  EXPECT_EQ(rifle.object->GetShape(), rifleModel_.GetRef());
  EXPECT_EQ(rifle.weapon, rifle_.GetRef());
  EXPECT_NE(rifle.object, rifle_->GetModelObject()) << "his own copy of the model";
  EXPECT_EQ(DynCast<WeaponObject>(rifle.object)->GetOwner(), man_.GetRef());
  const Man::ProxyDrawInfo tube = man_->GetProxyDrawInfo(type_->ProxyObject(0, 1));
  ASSERT_NE(tube.object, nullptr);
  EXPECT_EQ(tube.object->GetShape(), tubeModel_.GetRef());
  EXPECT_EQ(tube.weapon, nullptr);
  EXPECT_EQ(man_->GetProxyDrawInfo(type_->ProxyObject(0, 2)).object, nullptr) << "no backpack";
  Draw();
  EXPECT_EQ(Queued(rifleModel_.GetRef()), 1);
  EXPECT_EQ(Queued(tubeModel_.GetRef()), 1);
  // Hidden by a script: neither.
  man_->SetWeaponProxiesShown(false, false);
  Draw();
  EXPECT_EQ(Queued(rifleModel_.GetRef()) + Queued(tubeModel_.GetRef()), 0);
  man_->SetWeaponProxiesShown(true, true);

  // In a seat that shows weapons: the rifle only, never the launcher.
  Ref<EntityAIType> vehicleType = new EntityAIType("SlotVehicle");
  Ref<SeatVehicle> vehicle = new SeatVehicle(vehicleType.GetRef());
  man_->SetInVehicleLink(vehicle.GetRef());
  man_->SetInVehicle(1);
  Draw();
  EXPECT_EQ(Queued(rifleModel_.GetRef()), 1);
  EXPECT_EQ(Queued(tubeModel_.GetRef()), 0);
  // A seat that hides them (a cargo seat with hideWeaponsCargo): no weapons at all.
  vehicle->hides = true;
  Draw();
  EXPECT_EQ(Queued(rifleModel_.GetRef()) + Queued(tubeModel_.GetRef()), 0);
  // His own show flags are as they were afterwards.
  EXPECT_TRUE(man_->showPrimaryWeapon);
  EXPECT_TRUE(man_->showSecondaryWeapon);
  man_->SetInVehicle(0);
  man_->SetInVehicleLink(nullptr);
  Draw();
  EXPECT_EQ(Queued(rifleModel_.GetRef()), 1);
  EXPECT_EQ(Queued(tubeModel_.GetRef()), 1);
}

// The item in his hands (binoculars) shows on its proxy only while his move holds it up.
TEST_F(SoldierWeaponProxies, TheItemInHisHandShowsOnlyWhileHisMoveHoldsIt) {
  Ref<LODShape> binocModel = OneLevelModel("samples\\binoc.t3d", {});
  Ref<WeaponType> binoc = new WeaponType("SlotBinoc");
  binoc->type = 0x1000;
  binoc->AddShapeUse(binocModel.GetRef());
  man_->GetWeapons().weapons.push_back(binoc);
  const Object* hand = type_->ProxyObject(0, 3);
  EXPECT_EQ(man_->GetProxyDrawInfo(hand).object, nullptr) << "standing, his hands hold the rifle";
  Draw();
  EXPECT_EQ(Queued(binocModel.GetRef()), 0);
  man_->SwitchMove(RStringCT("Binoc"));
  const Man::ProxyDrawInfo held = man_->GetProxyDrawInfo(hand);
  ASSERT_NE(held.object, nullptr);
  EXPECT_EQ(held.object->GetShape(), binocModel.GetRef());
  EXPECT_EQ(held.weapon, nullptr) << "an item, no weapon state";
  EXPECT_EQ(man_->GetProxyDrawInfo(hand).object, held.object) << "one copy kept";
  Draw();
  EXPECT_EQ(Queued(binocModel.GetRef()), 1);
  // Without an item nothing is in his hands, whatever the move.
  man_->GetWeapons().weapons.pop_back();
  EXPECT_EQ(man_->GetProxyDrawInfo(hand).object, nullptr);
  binoc->ReleaseShapeUse();
}

// A weapon goes on its proxy where his pose puts it under his frame; a model loaded turned
// round is turned back about its up axis.
TEST_F(SoldierWeaponProxies, HisRifleIsPlacedByItsProxysTransformAndTurnedBackWhenLoadedTurnedRound) {
  Matrix4P frame;
  frame.SetRotationY(0.7f);
  frame.SetPosition(Vector3(3.0f, 0.0f, -2.0f));
  man_->SetTransform(frame);
  const Matrix4P want = man_->GetProxyTransform(0, 0, type_->ProxyObject(0, 0)->Transform(), man_->Transform());
  const auto rifleAt = [&]() {
    for (size_t i = 0; i < services_.shapes.size(); i++) {
      if (services_.shapes[i] == rifleModel_.GetRef()) return services_.transforms[i];
    }
    ADD_FAILURE() << "no rifle queued";
    return M4Identity;
  };
  Draw();
  EXPECT_EQ(rifleAt(), want);
  rifleModel_->SetOptionFlags(1);
  Draw();
  const Matrix4P turned = rifleAt();
  EXPECT_EQ(turned.Position(), want.Position());
  EXPECT_EQ(turned.Orientation().Up(), want.Orientation().Up());
  EXPECT_EQ(turned.Orientation().Direction(), -want.Orientation().Direction());
  EXPECT_EQ(turned.Orientation().Aside(), -want.Orientation().Aside());
  rifleModel_->SetOptionFlags(0);
}

// Services whose levels of one model are still loading.
class LoadingServices : public EntityServices {
public:
  LoadingServices() : previous_(SetEntityServices(this)) {}
  ~LoadingServices() override { SetEntityServices(previous_); }
  int PreloadShapeLevelFromDistance2(LODShape* shape, float) const override {
    asked.push_back(shape);
    return shape == loading ? -1 : 0;
  }
  const LODShape* loading = nullptr;
  mutable std::vector<const LODShape*> asked;

private:
  EntityServices* previous_;
};

TEST_F(SoldierWeaponProxies, HisViewWaitsForTheModelsHisProxiesShow) {
  LoadingServices services;
  EXPECT_TRUE(man_->PreloadProxies(0, 10.0f));
  EXPECT_NE(std::find(services.asked.begin(), services.asked.end(), rifleModel_.GetRef()), services.asked.end());
  services.loading = rifleModel_.GetRef();
  EXPECT_FALSE(man_->PreloadProxies(0, 10.0f)) << "his rifle is still loading";
  // In a seat that hides his weapons the rifle is not waited for; the launcher never is.
  Ref<EntityAIType> vehicleType = new EntityAIType("SlotVehicle");
  Ref<SeatVehicle> vehicle = new SeatVehicle(vehicleType.GetRef());
  vehicle->hides = true;
  man_->SetInVehicleLink(vehicle.GetRef());
  man_->SetInVehicle(1);
  services.loading = tubeModel_.GetRef();
  EXPECT_TRUE(man_->PreloadProxies(0, 10.0f));
  services.loading = rifleModel_.GetRef();
  EXPECT_TRUE(man_->PreloadProxies(0, 10.0f));
  EXPECT_TRUE(man_->showPrimaryWeapon);
  man_->SetInVehicle(0);
  man_->SetInVehicleLink(nullptr);
}

// A model level still on its way until told it is in.
class SlowViewLevel : public ShapeRef {
public:
  explicit SlowViewLevel(Shape* shape) : ShapeRef(shape) {}
  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return loaded; }
  bool IsLoaded() const override { return loaded; }
  bool Request(bool) override {
    requests++;
    return loaded;
  }
  bool loaded = false;
  int requests = 0;
};

// Looking out of his own eyes he waits for the view level (resolution 1100) of what his proxies
// show, asking for it; what his seat hides is not waited for. Other views do not ask.
TEST_F(SoldierWeaponProxies, HisOwnViewWaitsForTheViewLevelsOfHisProxies) {
  Ref<Shape> view = new Shape;
  view->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  Ref<SlowViewLevel> slow = new SlowViewLevel(view.GetRef());
  rifleModel_->AddLevelRef(slow.GetRef(), 1100.0f);
  EXPECT_FALSE(man_->PreloadViewProxies());
  EXPECT_EQ(slow->requests, 1) << "asked for";
  EXPECT_FALSE(man_->PreloadForView(EntityAI::kViewLevelOfCamera, 0, 0.0f, true)) << "the internal view waits";
  const int asked = slow->requests;
  EXPECT_TRUE(man_->PreloadForView(EntityAI::kViewLevelOfCamera, 2, 0.0f, true)) << "the external view does not";
  EXPECT_EQ(slow->requests, asked);
  // In a seat that hides his weapons the rifle is not waited for.
  Ref<EntityAIType> vehicleType = new EntityAIType("SlotVehicle");
  Ref<SeatVehicle> vehicle = new SeatVehicle(vehicleType.GetRef());
  vehicle->hides = true;
  man_->SetInVehicleLink(vehicle.GetRef());
  man_->SetInVehicle(1);
  EXPECT_TRUE(man_->PreloadViewProxies());
  EXPECT_TRUE(man_->showPrimaryWeapon);
  EXPECT_TRUE(man_->showHeadGear);
  man_->SetInVehicle(0);
  man_->SetInVehicleLink(nullptr);
  slow->loaded = true;
  EXPECT_TRUE(man_->PreloadViewProxies());
}

// The camera as the player's view has it.
class OwnView : public ArmedViewServices {
public:
  OwnView() : previous_(SetArmedViewServices(this)) {}
  ~OwnView() override { SetArmedViewServices(previous_); }
  int ViewMode() const override { return mode; }
  bool SpecialCameraMode() const override { return special; }
  const Entity* PlayerPerson() const override { return player; }
  const Entity* CameraPerson() const override { return followed ? followed : player; }
  int mode = 2;
  bool special = false;
  const Entity* player = nullptr;
  const Entity* followed = nullptr;

private:
  ArmedViewServices* previous_;
};

// Looking out of his own eyes the player sees his rifle at its view level (resolution 1100,
// else its first level); anyone else's, or his own from outside, by distance.
TEST_F(SoldierWeaponProxies, ThePlayersOwnViewShowsHisRifleAtItsViewLevel) {
  Ref<Shape> view = new Shape;
  view->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  rifleModel_->AddShape(view, 1100.0f);
  OwnView camera;
  const auto rifleLevel = [&] {
    Draw();
    for (size_t i = 0; i < services_.shapes.size(); i++) {
      if (services_.shapes[i] == rifleModel_.GetRef()) return services_.levels[i];
    }
    return -1;
  };
  EXPECT_EQ(rifleLevel(), 0);
  camera.player = man_.GetRef();
  EXPECT_EQ(rifleLevel(), 0) << "his own soldier from outside";
  camera.mode = 0;
  EXPECT_EQ(rifleLevel(), 1);
  camera.player = nullptr;
  EXPECT_EQ(rifleLevel(), 0);
  // Inside a vehicle his head gear is kept out of his own view while drawn, then shown again.
  camera.player = man_.GetRef();
  Ref<EntityAIType> vehicleType = new EntityAIType("SlotVehicle");
  Ref<SeatVehicle> vehicle = new SeatVehicle(vehicleType.GetRef());
  man_->SetInVehicleLink(vehicle.GetRef());
  man_->SetInVehicle(1);
  EXPECT_EQ(rifleLevel(), 1);
  EXPECT_TRUE(man_->showHeadGear);
  // In the vehicle it is the person the camera follows, through his optics as well, but not
  // from outside, from the group's camera or in the map mode.
  camera.player = nullptr;
  camera.followed = man_.GetRef();
  EXPECT_EQ(rifleLevel(), 1) << "the camera follows him";
  camera.mode = 1;
  EXPECT_EQ(rifleLevel(), 1) << "through his optics";
  camera.special = true;
  EXPECT_EQ(rifleLevel(), 0) << "the map mode";
  camera.special = false;
  for (int mode : {2, 3}) {
    camera.mode = mode;
    EXPECT_EQ(rifleLevel(), 0) << mode;
  }
  camera.followed = nullptr;
  camera.mode = 0;
  EXPECT_EQ(rifleLevel(), 0) << "the camera follows someone else";
  man_->SetInVehicle(0);
  man_->SetInVehicleLink(nullptr);
  // On foot only the player's own internal view shows it.
  camera.followed = man_.GetRef();
  camera.mode = 1;
  EXPECT_EQ(rifleLevel(), 0);
}

// Head gear on the head model's own proxies: a cap shows while he shows his head gear, his
// goggles by his goggle rules (only while night vision is on here: he has no glasses), and a head
// proxy on the head never does. The proxies live with the head type's loaded levels.
Ref<LODShape> gCapModel, gSpecsModel;
Ref<EntityType> gSpecsType, gHeadSlotType;
Object* MakeHeadGearProxy(const char* className, const char* path) {
  if (CompareNoCase(className, "Proxycap") == 0) return new Object(gCapModel.GetRef(), -1, ObjectId(-1), true);
  if (CompareNoCase(className, "Proxyspecs") == 0) {
    return new ObjectTyped(gSpecsModel.GetRef(), gSpecsType.GetRef(), ObjectId(), 0);
  }
  if (CompareNoCase(className, "Proxyface") == 0) {
    return new ObjectTyped(gSlotModel.GetRef(), gHeadSlotType.GetRef(), ObjectId(), 0);
  }
  return MakeSlotProxy(className, path);
}

TEST_F(SoldierWeaponProxies, HisHeadShowsTheHeadGearOnItsOwnProxies) {
  gCapModel = OneLevelModel("samples\\cap.t3d", {});
  gSpecsModel = OneLevelModel("samples\\specs.t3d", {});
  const ParamEntryPtr slotClass = MainConfig() >> "CfgNonAIVehicles" >> "WeaponSlot";
  gSpecsType = new ProxyWeaponType(slotClass, InventoryGoggles);
  const ParamEntryPtr headClass = MainConfig() >> "CfgNonAIVehicles" >> "HeadSlot";
  gHeadSlotType = new ProxySubpartType(headClass);
  gHeadSlotType->Load(headClass);
  const ProxyObjectMaker saved = SetProxyObjectMaker(&MakeHeadGearProxy);
  Ref<LODShape> headModel = OneLevelModel("samples\\slot_head.t3d", {"x\\cap", "x\\specs", "x\\face"});
  headModel->ScanSpecialLevels();
  Ref<HeadType> head(new HeadType);
  head->Load("SlotHead");
  headModel->AddLoadHandler(head.GetRef());
  ASSERT_EQ(head->NProxies(0), 3);
  HeadObject drawn(head.GetRef(), headModel.GetRef());
  const auto drawHead = [&] {
    services_.shapes.clear();
    drawn.PrepareProxiesForDrawing(&drawn, headModel.GetRef(), headModel.GetRef(), man_->Transform(), 0, 0,
                                   DrawParameters());
  };
  drawHead();
  EXPECT_TRUE(services_.shapes.empty()) << "nobody wears it";
  drawn.wearer = man_.GetRef();
  drawHead();
  EXPECT_EQ(Queued(gCapModel.GetRef()), 1);
  EXPECT_EQ(Queued(gSpecsModel.GetRef()), 0);
  EXPECT_EQ(Queued(gSlotModel.GetRef()), 0) << "no head on the head";
  man_->hasNVGoggles = true;
  man_->nvg = true;
  drawHead();
  EXPECT_EQ(Queued(gCapModel.GetRef()), 1);
  EXPECT_EQ(Queued(gSpecsModel.GetRef()), 1);
  man_->showHeadGear = false;
  drawHead();
  EXPECT_TRUE(services_.shapes.empty());
  man_->showHeadGear = true;
  {
    Ref<Man> other = new Man(type_.GetRef(), 0);
    drawn.wearer = other.GetRef();
  }
  drawHead();
  EXPECT_TRUE(services_.shapes.empty()) << "a wearer who is gone";
  headModel->RemoveLoadHandler(head.GetRef());
  EXPECT_EQ(head->NProxies(0), 0);
  SetProxyObjectMaker(saved);
  gCapModel.Free();
  gSpecsModel.Free();
  gSpecsType.Free();
  gHeadSlotType.Free();
}

// Before he is shown he waits for what his head's own proxies show as well: his cap while he
// shows his head gear.
TEST_F(SoldierWeaponProxies, HisViewWaitsForWhatTheProxiesOnHisHeadShow) {
  gCapModel = OneLevelModel("samples\\cap.t3d", {});
  const ParamEntryPtr headClass = MainConfig() >> "CfgNonAIVehicles" >> "HeadSlot";
  gHeadSlotType = new ProxySubpartType(headClass);
  gHeadSlotType->Load(headClass);
  const ProxyObjectMaker saved = SetProxyObjectMaker(&MakeHeadGearProxy);
  // His body gets a head proxy, the head model a cap proxy.
  body_->GetLevelLocked(0)->Proxies().Add(Ref<ProxyObject>(new ProxyObject("x\\face")));
  type_->EntityType::InitShapeLevel(body_.GetRef(), 0);
  ASSERT_EQ(type_->ProxyCount(0), 5);
  Ref<HeadType> head = HeadTypes("GearHead");
  head->Lock();
  LODShape* headModel = head->GetShape();
  ASSERT_NE(headModel, nullptr);
  Ref<Shape> headLevel = new Shape;
  headLevel->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  headLevel->Proxies().Add(Ref<ProxyObject>(new ProxyObject("x\\cap")));
  headModel->AddShape(headLevel, 1.0f);
  headModel->LevelLoaded(0);
  ASSERT_EQ(head->NProxies(0), 1);
  man_->headType = head;

  LoadingServices services;
  EXPECT_TRUE(man_->PreloadProxies(0, 10.0f));
  EXPECT_NE(std::find(services.asked.begin(), services.asked.end(), headModel), services.asked.end());
  EXPECT_NE(std::find(services.asked.begin(), services.asked.end(), gCapModel.GetRef()), services.asked.end());
  services.loading = gCapModel.GetRef();
  EXPECT_FALSE(man_->PreloadProxies(0, 10.0f)) << "his cap is still loading";
  man_->showHeadGear = false;
  EXPECT_TRUE(man_->PreloadProxies(0, 10.0f)) << "no head gear shown";
  man_->showHeadGear = true;

  man_.Free();
  head->Unlock();
  head.Free();
  ClearHeadBanks();
  ShapeBank::Global().ReleaseAll();
  SetProxyObjectMaker(saved);
  man_ = new Man(type_.GetRef(), 0);
  gCapModel.Free();
  gHeadSlotType.Free();
}

// In his selected slot a magazine with a model of its own shows that model on the rifle's proxy;
// another slot, an empty one, or a magazine without such a model leaves the rifle's own.
TEST_F(SoldierWeaponProxies, TheSelectedMagazinesOwnModelTakesTheRiflesPlace) {
  Ref<LODShape> special = OneLevelModel("samples\\rifle_grenade.t3d", {});
  Ref<MagazineType> grenade = new MagazineType("SlotGrenade", 1);
  grenade->AddShapeUse(special.GetRef());
  Ref<MagazineType> plain = new MagazineType("SlotBullets", 30);
  Ref<Magazine> loaded = new Magazine(grenade.GetRef());
  WeaponsState& weapons = man_->GetWeapons();
  weapons.magazineSlots.resize(2);
  weapons.magazineSlots[0].weapon = rifle_;
  weapons.magazineSlots[1].weapon = tube_;
  const auto shown = [&] {
    const Man::ProxyDrawInfo info = man_->GetProxyDrawInfo(type_->ProxyObject(0, 0));
    return info.object ? info.object->GetShape() : nullptr;
  };
  weapons.currentWeapon = 0;
  EXPECT_EQ(shown(), rifleModel_.GetRef()) << "an empty slot";
  weapons.magazineSlots[0].magazine = loaded;
  EXPECT_EQ(shown(), special.GetRef());
  weapons.currentWeapon = 1;
  EXPECT_EQ(shown(), rifleModel_.GetRef()) << "not the selected slot";
  weapons.currentWeapon = 0;
  weapons.magazineSlots[0].magazine = new Magazine(plain.GetRef());
  EXPECT_EQ(shown(), rifleModel_.GetRef()) << "a magazine without a model of its own";
  weapons.magazineSlots.clear();
  weapons.currentWeapon = -1;
  loaded.Free();
  grenade->ReleaseShapeUse();
}

// A drawn weapon's own proxies of a weapon kind (its magazines) show their own models after it,
// placed on it as it is drawn; a proxy of no such kind is left to the weapon's own drawing.
Ref<LODShape> gMagModel, gStrapModel;
Ref<EntityType> gMagType;
Object* MakeMagazineProxy(const char* className, const char* path) {
  if (CompareNoCase(className, "Proxymag") == 0) return new ObjectTyped(gMagModel.GetRef(), gMagType.GetRef(), ObjectId(), 0);
  if (CompareNoCase(className, "Proxystrap") == 0) return new Object(gStrapModel.GetRef(), -1, ObjectId(-1), true);
  return MakeSlotProxy(className, path);
}

TEST_F(SoldierWeaponProxies, HisWeaponsOwnMagazineProxiesShowAfterItOnIt) {
  gMagModel = OneLevelModel("samples\\mag.t3d", {});
  gStrapModel = OneLevelModel("samples\\strap.t3d", {});
  gMagType = new ProxyWeaponType(MainConfig() >> "CfgNonAIVehicles" >> "WeaponSlot", InventoryPrimaryWeapon);
  const ProxyObjectMaker saved = SetProxyObjectMaker(&MakeMagazineProxy);
  Ref<LODShape> model = OneLevelModel("samples\\mag_rifle.t3d", {"x\\mag", "x\\strap"});
  const Vector3 magAt(0.0f, -0.05f, 0.2f);
  model->GetLevelLocked(0)->Proxies()[0]->transform.SetPosition(magAt);
  Ref<WeaponType> rifle = new WeaponType("SlotMagRifle");
  rifle->type = kWeaponTypePrimary;
  rifle->AddShapeUse(model.GetRef());
  man_->GetWeapons().weapons[0] = rifle;
  Matrix4P at;
  at.SetRotationY(0.7f);
  at.SetPosition(Vector3(5.0f, 0.0f, 3.0f));
  man_->SetTransform(at);
  const auto index = [&](const LODShape* shape) {
    for (size_t i = 0; i < services_.shapes.size(); i++) {
      if (services_.shapes[i] == shape) return static_cast<int>(i);
    }
    return -1;
  };
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    Draw();
    ASSERT_EQ(Queued(model.GetRef()), 1);
    EXPECT_EQ(Queued(gMagModel.GetRef()), 1) << "the list is built once";
    EXPECT_EQ(Queued(gStrapModel.GetRef()), 0);
    const int gun = index(model.GetRef());
    const int mag = index(gMagModel.GetRef());
    ASSERT_GE(mag, 0);
    EXPECT_GT(mag, gun) << "after the weapon";
    const Vector3 expected = services_.transforms[static_cast<size_t>(gun)].TransformPoint(magAt);
    const Vector3 placed = services_.transforms[static_cast<size_t>(mag)].Position();
    EXPECT_NEAR(placed.x, expected.x, 1e-4f);
    EXPECT_NEAR(placed.y, expected.y, 1e-4f);
    EXPECT_NEAR(placed.z, expected.z, 1e-4f);
  }
  // Hidden with the weapon.
  man_->SetWeaponProxiesShown(false, false);
  Draw();
  EXPECT_EQ(Queued(gMagModel.GetRef()), 0);
  man_->SetWeaponProxiesShown(true, true);

  man_->GetWeapons().weapons[0] = rifle_;
  man_.Free();
  rifle->ReleaseShapeUse();
  SetProxyObjectMaker(saved);
  man_ = new Man(type_.GetRef(), 0);
  gMagType.Free();
  gMagModel.Free();
  gStrapModel.Free();
}

}  // namespace
}  // namespace soldier_test
