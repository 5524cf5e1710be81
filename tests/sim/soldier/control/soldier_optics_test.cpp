// The optics a soldier looks through as his moves allow them: the weapon kinds a move lets him
// use optics with, the optics model drawn over his gunner view, optics forced on by his weapon,
// the blended switch into and out of the gunner view, whether the camera takes his weapon's
// optics field of view, and the vision modes of his weapon's optic.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/main/main_config.hpp"
#include "d3d9/engine_recording.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/sim/soldier/moves/moves_fixture.hpp"

namespace {

const char* kOpticsClasses = R"(
class OpticsMoves {
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { actions = "StandActions"; };
    class Scoped : MoveBase { actions = "StandActions"; enableOptics = 1; };
    class PistolScoped : MoveBase { actions = "StandActions"; enableOptics = 2; };
    class Glass : MoveBase { actions = "StandActions"; enableOptics = 7; enableBinocular = 1; };
    class Busy : MoveBase { actions = "StandActions"; enableOptics = 7; disableWeapons = 1; };
    class Shoulder : MoveBase { actions = "StandActions"; enableOptics = 4; enableMissile = 1; };
    class Lowered : MoveBase { actions = "StandActions"; enableOptics = 4; };
  };
};
class CfgVehicles {
  class OpticsMan {
    scope = 2; model = ""; simulation = "soldier"; moves = "OpticsMoves";
    isMan = 1; canHideBodies = 0; canDeactivateMines = 0; useInternalLODInVehicles = 0;
    lyingLimitSpeedHiding = 0; crouchProbabilityHiding = 0; lyingLimitSpeedCombat = 0;
    crouchProbabilityCombat = 0; lyingLimitSpeedStealth = 0; maxTurnAngularVelocity = 3;
    costTurnCoef = 1; hitSounds[] = {}; vegetationSounds[] = {}; additionalSound[] = {"", 0, 1};
  };
};
)";

class SoldierOptics : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), std::string(soldier_test::MoveBaseClass()) + kOpticsClasses));
    type_ = new ManType("OpticsMan");
    type_->Load(MainConfig() >> "CfgVehicles" >> "OpticsMan");
    ASSERT_NE(type_->GetMovesType(), nullptr);
    man_ = new Soldier(type_.GetRef(), 0);
    man_->GetWeapons().weapons.clear();
    man_->GetWeapons().magazineSlots.clear();
    optics_ = new LODShapeWithShadow;
  }
  void TearDown() override {
    man_.Free();
    type_.Free();
    MoveGraphBanks::Clear();
    MainConfig().Clear();
  }
  // A held weapon of one muzzle with optics (and their model) and a loaded slot of it, selected.
  MuzzleType& Hold(const char* name, int typeBits, int kind, AmmoSimulation ammo = AmmoShotBullet) {
    Ref<WeaponType> weapon(new WeaponType(name));
    weapon->type = typeBits;
    weapon->simulation = kind;
    Ref<MuzzleType> muzzle(new MuzzleType(name));
    muzzle->optics = true;
    muzzle->opticsModel = optics_;
    weapon->muzzles.Add(muzzle);
    Ref<MagazineType> magazine(new MagazineType(name, 1));
    magazine->ammo = new AmmoType(name);
    magazine->ammo->simulation = ammo;
    WeaponsState& weapons = man_->GetWeapons();
    weapons.weapons.push_back(weapon);
    MagazineSlot slot;
    slot.weapon = weapon;
    slot.muzzle = muzzle;
    slot.magazine = new Magazine(magazine);
    weapons.magazineSlots.push_back(slot);
    weapons.currentWeapon = weapons.SlotCount() - 1;
    return *muzzle;
  }
  void In(const char* move) {
    man_->SwitchMove(RStringCT(move));
  }
  const EntityAI& Armed() const { return *man_; }
  const EntityAIFull& Full() const { return *man_; }

  Ref<ManType> type_;
  Ref<Man> man_;
  Ref<LODShapeWithShadow> optics_;
};

TEST_F(SoldierOptics, HisMovesLetHimUseTheOpticsOfTheWeaponKindsTheyName) {
  struct Case {
    const char* move;
    int weaponKind;
    bool allowed;
  };
  // No selected weapon: no optics in any move.
  In("Glass");
  EXPECT_FALSE(Full().OpticsAllowedByMoves(*man_->GetVisualState()));
  const Case cases[] = {
      {"Stand", kWeaponTypePrimary, false},       {"Scoped", kWeaponTypePrimary, true},
      {"PistolScoped", kWeaponTypePrimary, false}, {"PistolScoped", kWeaponTypeHandGun, true},
      {"Glass", kWeaponTypeSecondary, true},      {"Scoped", kWeaponTypeSecondary, false},
  };
  for (const Case& c : cases) {
    man_->GetWeapons().weapons.clear();
    man_->GetWeapons().magazineSlots.clear();
    Hold("Gun", c.weaponKind, WSWeapon);
    In(c.move);
    EXPECT_EQ(Full().OpticsAllowedByMoves(*man_->GetVisualState()), c.allowed) << c.move << " kind " << c.weaponKind;
    EXPECT_EQ(Full().CanShowWeaponOptics(), c.allowed) << c.move << " kind " << c.weaponKind;
    EXPECT_EQ(Armed().GetOpticsModel(man_.GetRef()) != nullptr, c.allowed) << c.move << " kind " << c.weaponKind;
  }
}

TEST_F(SoldierOptics, HisOpticsModelNeedsAMoveThatHoldsTheBinocularOrTheLauncherUp) {
  struct Case {
    const char* weapon;
    int kind;
    AmmoSimulation ammo;
    const char* move;
    bool model;
  };
  const Case cases[] = {
      {"Rifle", WSWeapon, AmmoShotBullet, "Scoped", true},
      {"Glasses", WSBinocular, AmmoShotBullet, "Scoped", false},
      {"Glasses", WSBinocular, AmmoShotBullet, "Glass", true},
      {"Tube", WSWeapon, AmmoShotMissile, "Lowered", false},
      {"Tube", WSWeapon, AmmoShotMissile, "Shoulder", true},
  };
  for (const Case& c : cases) {
    man_->GetWeapons().weapons.clear();
    man_->GetWeapons().magazineSlots.clear();
    const int bits = c.ammo == AmmoShotMissile ? kWeaponTypeSecondary : kWeaponTypePrimary;
    Hold(c.weapon, bits, c.kind, c.ammo);
    In(c.move);
    EXPECT_EQ(Armed().GetOpticsModel(man_.GetRef()), c.model ? optics_.GetRef() : nullptr) << c.weapon << " " << c.move;
    EXPECT_EQ(Full().CanUseOptics(man_->RenderVisualState(), man_.GetRef()), c.model) << c.weapon << " " << c.move;
  }
  // Binoculars held down show no optics to the camera either.
  In("Scoped");
  EXPECT_FALSE(Full().CanShowWeaponOptics());
  // A muzzle without optics has no model in any move.
  man_->GetWeapons().magazineSlots.back().muzzle->optics = false;
  In("Glass");
  EXPECT_EQ(Armed().GetOpticsModel(man_.GetRef()), nullptr);
  EXPECT_FALSE(Full().CanUseOptics(man_->RenderVisualState(), man_.GetRef()));
}

TEST_F(SoldierOptics, HisWeaponForcesItsOpticsOnlyWhileHisMoveHoldsThemUp) {
  struct Case {
    int forceOptics;
    int camera;
    const char* move;
    bool forced;
  };
  // "forceOptics" 1 forces them in every view, 2 in every view but the external one.
  const Case cases[] = {
      {0, 0, "Glass", false}, {1, 2, "Glass", true},  {2, 0, "Glass", true},
      {2, 2, "Glass", false}, {2, 1, "Glass", true},  {1, 0, "Scoped", false},
  };
  MuzzleType& muzzle = Hold("Glasses", kWeaponTypePrimary, WSBinocular);
  for (const Case& c : cases) {
    muzzle.forceOptics = static_cast<uint8_t>(c.forceOptics);
    In(c.move);
    EXPECT_EQ(Armed().ForceOptics(man_.GetRef(), c.camera), c.forced)
        << "forceOptics " << c.forceOptics << " camera " << c.camera << " " << c.move;
  }
}

TEST_F(SoldierOptics, OnlyTheSwitchIntoAndOutOfTheGunnerViewIsBlended) {
  struct Pair {
    int from, to;
    bool blended;
  };
  const Pair pairs[] = {{0, 1, true}, {1, 0, true}, {1, 2, true}, {2, 1, true},
                        {2, 3, false}, {0, 2, false}, {3, 1, false}, {1, 1, false}};
  MuzzleType& muzzle = Hold("Rifle", kWeaponTypePrimary, WSWeapon);
  In("Scoped");
  for (const Pair& p : pairs) {
    EXPECT_EQ(Armed().HasOpticsTransition(man_.GetRef(), p.from, p.to), p.blended) << p.from << " to " << p.to;
  }
  // With optics the camera stays close for the switch; without, at its usual distance.
  EXPECT_FLOAT_EQ(Armed().GetCameraDistance(0, 0), 3.0f);
  // A move that keeps the weapon away, or a weapon without optics, blends nothing.
  In("Busy");
  EXPECT_FALSE(Armed().HasOpticsTransition(man_.GetRef(), 0, 1));
  In("Scoped");
  muzzle.optics = false;
  EXPECT_FALSE(Armed().HasOpticsTransition(man_.GetRef(), 0, 1));
  EXPECT_FLOAT_EQ(Armed().GetCameraDistance(0, 0), 4.5f);
}

// The camera between two views as the player's view has it.
class ViewBlend : public ArmedViewServices {
public:
  ViewBlend() : previous_(SetArmedViewServices(this)) {}
  ~ViewBlend() override { SetArmedViewServices(previous_); }
  void ViewModeBlend(int& previous, int& current, float& blend) const override {
    previous = from;
    current = to;
    blend = amount;
  }
  const Entity* CameraPerson() const override { return person; }
  int from = 1, to = 1;
  float amount = 1.0f;
  const Entity* person = nullptr;

private:
  ArmedViewServices* previous_;
};

TEST_F(SoldierOptics, InTheGunnerViewHisWeaponsOpticGivesTheVisionModeAndHisGogglesComeBackAfter) {
  ViewBlend view;
  MuzzleType& muzzle = Hold("Rifle", kWeaponTypePrimary, WSWeapon);
  muzzle.opticsModes.Resize(1);
  muzzle.opticsModes[0].visionModes.Add(VMNormal);
  muzzle.opticsModes[0].visionModes.Add(VMNvg);
  muzzle.opticsModes[0].visionModes.Add(VMTi);
  WeaponsState& weapons = man_->GetWeapons();
  weapons.visionPars.resize(weapons.magazineSlots.size());
  man_->nvg = true;  // his goggles are on
  // Without a brain he never enters them.
  weapons.visionPars[0].visionMode = VMTi;
  man_->UpdateVisionMode();
  EXPECT_FALSE(man_->useVisionModes);
  EXPECT_FALSE(man_->flir);
  Ref<AIBrain> brain(new AIBrain(man_.GetRef()));
  man_->SetBrain(brain.GetRef());
  struct Step {
    int camera;
    float blend;
    int mode;
    bool useVisionModes, nvg, flir;
  };
  const Step steps[] = {
      {1, 1.0f, VMNormal, true, false, false}, {1, 1.0f, VMNvg, true, true, false},
      {1, 1.0f, VMTi, true, false, true},      {1, 0.5f, VMTi, false, true, false},  // mid-blend: leaves
      {1, 0.2f, VMNormal, true, false, false}, {2, 1.0f, VMNormal, false, true, false},
  };
  for (const Step& s : steps) {
    view.to = s.camera;
    view.amount = s.blend;
    weapons.visionPars[0].visionMode = s.mode;
    man_->UpdateVisionMode();
    EXPECT_EQ(man_->useVisionModes, s.useVisionModes) << "camera " << s.camera << " blend " << s.blend << " mode " << s.mode;
    EXPECT_EQ(man_->nvg, s.nvg) << "camera " << s.camera << " blend " << s.blend << " mode " << s.mode;
    EXPECT_EQ(man_->flir, s.flir) << "camera " << s.camera << " blend " << s.blend << " mode " << s.mode;
    EXPECT_EQ(man_->wasNVGStateSet, !s.useVisionModes);
  }
  // Dead, he leaves them.
  view.to = 1;
  man_->UpdateVisionMode();
  ASSERT_TRUE(man_->useVisionModes);
  man_->SetTotalDamage(1.0f);
  man_->UpdateVisionMode();
  EXPECT_FALSE(man_->useVisionModes);
  EXPECT_TRUE(man_->nvg);
  man_->SetBrain(nullptr);
}

// The renderer's thermal view as the soldiers set it.
class ThermalEngine : public EngineRecording {
public:
  void SetThermalEnabled(int enabled) override {
    thermal = enabled;
    calls++;
  }
  int thermal = 0, calls = 0;
};

TEST_F(SoldierOptics, HisStepTakesTheVisionModeAndOnlyTheCamerasSoldierTurnsTheThermalView) {
  ViewBlend view;
  ThermalEngine engine;
  Engine* previousEngine = TheEngine;
  TheEngine = &engine;
  MuzzleType& muzzle = Hold("Rifle", kWeaponTypePrimary, WSWeapon);
  muzzle.opticsModes.Resize(1);
  muzzle.opticsModes[0].visionModes.Add(VMTi);
  WeaponsState& weapons = man_->GetWeapons();
  weapons.visionPars.resize(weapons.magazineSlots.size());
  weapons.visionPars[0].visionMode = VMTi;
  // Without a brain his step leaves the vision modes alone.
  man_->SimulateAI(0.05f, 0);
  EXPECT_FALSE(man_->useVisionModes);
  Ref<AIBrain> brain(new AIBrain(man_.GetRef()));
  man_->SetBrain(brain.GetRef());
  // Someone else's soldier is on the camera: he enters them, the screen stays as it is.
  man_->SimulateAI(0.05f, 0);
  EXPECT_TRUE(man_->useVisionModes);
  EXPECT_TRUE(man_->flir);
  EXPECT_EQ(engine.calls, 0);
  view.person = man_.GetRef();
  man_->SimulateAI(0.05f, 0);
  EXPECT_EQ(engine.thermal, 1);
  // Out of the gunner view his step leaves them and turns the thermal view off.
  view.to = 2;
  man_->SimulateAI(0.05f, 0);
  EXPECT_FALSE(man_->useVisionModes);
  EXPECT_FALSE(man_->flir);
  EXPECT_EQ(engine.thermal, 0);
  // A copy stepped for another machine keeps what its owner sent.
  view.to = 1;
  man_->SetLocal(false);
  man_->SimulateAI(0.05f, 0);
  EXPECT_FALSE(man_->useVisionModes);
  man_->SetLocal(true);
  man_->SetBrain(nullptr);
  TheEngine = previousEngine;
}

TEST_F(SoldierOptics, TheNextVisionModeStepsHisOpticInTheGunnerViewElseHisGoggles) {
  ViewBlend view;
  MuzzleType& muzzle = Hold("Rifle", kWeaponTypePrimary, WSWeapon);
  WeaponsState& weapons = man_->GetWeapons();
  weapons.visionPars.resize(weapons.magazineSlots.size());
  man_->hasNVGoggles = true;
  Ref<AIBrain> brain(new AIBrain(man_.GetRef()));
  man_->SetBrain(brain.GetRef());
  // A weapon without vision modes: the goggles toggle.
  man_->NextVisionMode();
  EXPECT_TRUE(man_->nvg);
  muzzle.opticsModes.Resize(1);
  muzzle.opticsModes[0].visionModes.Add(VMNormal);
  // One mode: nothing to step.
  man_->NextVisionMode();
  EXPECT_TRUE(man_->nvg);
  EXPECT_EQ(weapons.GetVisionPars().visionMode, VMNormal);
  muzzle.opticsModes[0].visionModes.Add(VMNvg);
  man_->NextVisionMode();
  EXPECT_EQ(weapons.GetVisionPars().visionMode, VMNvg);
  EXPECT_TRUE(man_->nvg) << "the goggles are left alone";
  // Outside the gunner view the goggles toggle whatever the weapon offers.
  view.to = 0;
  man_->NextVisionMode();
  EXPECT_FALSE(man_->nvg);
  EXPECT_EQ(weapons.GetVisionPars().visionMode, VMNvg);
  // Without goggles nothing toggles.
  man_->hasNVGoggles = false;
  man_->NextVisionMode();
  EXPECT_FALSE(man_->nvg);
  man_->SetBrain(nullptr);
}

// The world's camera switch as the player input reports it.
class BlendingInput : public PlayerControlInput {
public:
  int CameraType() const override { return camera; }
  int PreviousCameraType() const override { return previous; }
  float CameraBlend() const override { return blend; }
  bool IsCameraOn(const Man& man) const override { return cameraOn; }
  int camera = 1, previous = 1;
  float blend = 1.0f;
  bool cameraOn = true;
};

// While the world blends from the first-person view into the optics, the zoom's field of view is
// limited for both views and mixed by the blend; any other switch, or a move that holds the
// weapon away, limits it for the current view alone.
TEST_F(SoldierOptics, TheZoomMixesTheLimitsOfBothViewsWhileTheSwitchIntoTheOpticsBlends) {
  type_->_viewPilot.initFov = 0.7f, type_->_viewPilot.minFov = 0.3f, type_->_viewPilot.maxFov = 1.2f;
  MuzzleType& muzzle = Hold("Rifle", kWeaponTypePrimary, WSWeapon);
  OpticsModePars mode;
  mode.opticsZoomMin = 0.05f, mode.opticsZoomMax = 0.25f, mode.opticsZoomInit = 0.25f;
  muzzle.opticsModes.Add(mode);
  BlendingInput input;
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  struct Case {
    const char* move;
    int from;
    float blend, want;
  };
  // A field of view far too wide: it ends at the upper limit of the view (or the mix of both).
  const Case cases[] = {
      {"Scoped", 0, 0.5f, 0.5f * 1.2f + 0.5f * 0.25f},
      {"Scoped", 0, 0.25f, 0.75f * 1.2f + 0.25f * 0.25f},
      {"Scoped", 0, 1.0f, 0.25f},  // the blend is done
      {"Scoped", 3, 0.5f, 0.25f},  // from the group view: not blended
      {"Busy", 0, 0.5f, 0.25f},    // the move holds the weapon away
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.move) + " from " + std::to_string(c.from) + " at " + std::to_string(c.blend));
    In(c.move);
    input.previous = c.from, input.blend = c.blend;
    man_->zoom.fov = man_->zoom.fovWanted = man_->zoom.fovTarget = 10.0f;
    man_->UpdateZoom(0.05f, false);
    EXPECT_NEAR(man_->zoom.fov, c.want, 1e-5f);
  }
  SetPlayerControlInput(previous);
}

// The optics focus at the target the weapons have, drawn towards 8 m while the switch into or
// out of the optics blends; none unless the camera is on him and his move lets him use optics,
// or while less than 0.4 of the view is the optics.
TEST_F(SoldierOptics, TheOpticsFocusOnTheWeaponsTargetWhileTheViewIsHisOptics) {
  Hold("Rifle", kWeaponTypePrimary, WSWeapon);
  Ref<Object> target(new Object(nullptr, -1, ObjectId(-1), true));
  target->SetPosition(man_->EyePosition() + Vector3(0.0f, 0.0f, 30.0f));
  man_->GetWeapons().fireTarget = target.GetRef();
  BlendingInput input;
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  struct Case {
    const char* move;
    int camera, from;
    float blend;
    bool cameraOn;
    float want;
  };
  const Case cases[] = {
      {"Scoped", 1, 1, 1.0f, true, 30.0f},
      {"Scoped", 1, 0, 0.5f, true, 8.0f + 22.0f * 0.5f},   // blending into the optics
      {"Scoped", 0, 1, 0.25f, true, 8.0f + 22.0f * 0.75f}, // and out of them
      {"Scoped", 1, 0, 0.4f, true, -1.0f},                 // too little of the optics yet
      {"Scoped", 0, 0, 1.0f, true, -1.0f},
      {"Scoped", 1, 1, 1.0f, false, -1.0f},  // the camera is on someone else
      {"Stand", 1, 1, 1.0f, true, -1.0f},    // his move allows no optics
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.move) + " " + std::to_string(c.from) + " to " + std::to_string(c.camera) + " at " +
                 std::to_string(c.blend));
    In(c.move);
    input.camera = c.camera, input.previous = c.from, input.blend = c.blend, input.cameraOn = c.cameraOn;
    man_->opticsFocusDistance = 0.0f;
    man_->PrepareViewEffects();
    EXPECT_NEAR(man_->opticsFocusDistance, c.want, 1e-3f);
  }
  // Without a target and without a landscape the focus is the farthest.
  man_->GetWeapons().fireTarget = nullptr;
  In("Scoped");
  input.camera = input.previous = 1, input.blend = 1.0f, input.cameraOn = true;
  man_->PrepareViewEffects();
  EXPECT_NEAR(man_->opticsFocusDistance, 100.0f, 1e-3f);

  // His extras drawn over the frame hand the focus to the engine's depth of field; without an
  // optics focus the engine keeps its own.
  EngineRecording engine;
  Engine* previousEngine = TheEngine;
  TheEngine = &engine;
  const auto focusCalls = [&engine] {
    std::vector<std::string> found;
    for (const std::string& c : engine.Calls()) {
      if (c.rfind("dofFocus", 0) == 0) found.push_back(c);
    }
    return found;
  };
  man_->DrawExtra();
  const std::vector<std::string> focused = focusCalls();
  ASSERT_EQ(focused.size(), 1u);
  EXPECT_NE(focused[0].find("100"), std::string::npos) << focused[0];
  engine.ClearCalls();
  input.camera = input.previous = 0;
  man_->PrepareViewEffects();
  man_->DrawExtra();
  EXPECT_TRUE(focusCalls().empty());
  TheEngine = previousEngine;
  SetPlayerControlInput(previous);
}

}  // namespace
