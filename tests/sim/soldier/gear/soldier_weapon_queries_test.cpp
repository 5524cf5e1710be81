// What a soldier's selected weapon is, which slot he works with, and the posture and move his
// weapons and combat mode ask for, on a soldier whose weapon slots the test lays out itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/main/main_config.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/camera.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/soldier/soldier_drawing.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/soldier/moves/moves_fixture.hpp"

namespace {

const char* kClasses = R"(
class QueryMoves {
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; };
    class CombatActions : NoActions { upDegree = 8; Default = "Combat"; };
    class PistolActions : NoActions { upDegree = 9; Default = "Pistol"; };
    class UnarmedActions : NoActions { upDegree = 12; Default = "Unarmed"; };
    class LauncherActions : NoActions { upDegree = 1; Default = "Launch"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { actions = "StandActions"; };
    class Combat : MoveBase { actions = "CombatActions"; };
    class Pistol : MoveBase { actions = "PistolActions"; };
    class Unarmed : MoveBase { actions = "UnarmedActions"; };
    class Launch : MoveBase { actions = "LauncherActions"; };
  };
};
class CfgVehicles {
  class QueryMan {
    scope = 2; model = ""; simulation = "soldier"; moves = "QueryMoves";
    isMan = 1; canHideBodies = 0; canDeactivateMines = 0; useInternalLODInVehicles = 0;
    lyingLimitSpeedHiding = 0; crouchProbabilityHiding = 0; lyingLimitSpeedCombat = 0;
    crouchProbabilityCombat = 0; lyingLimitSpeedStealth = 0; maxTurnAngularVelocity = 3;
    costTurnCoef = 1; hitSounds[] = {}; vegetationSounds[] = {}; additionalSound[] = {"", 0, 1};
  };
};
)";

Ref<MagazineType> MagazineOf(const char* name, AmmoSimulation kind) {
  Ref<MagazineType> type(new MagazineType(name, 1));
  type->ammo = new AmmoType(name);
  type->ammo->simulation = kind;
  return type;
}

class WeaponQueriesTest : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), std::string(soldier_test::MoveBaseClass()) + kClasses));
    type_ = new ManType("QueryMan");
    type_->Load(MainConfig() >> "CfgVehicles" >> "QueryMan");
    ASSERT_NE(type_->GetMovesType(), nullptr);
    man_ = new Soldier(type_.GetRef(), 0);
    man_->GetWeapons().weapons.clear();
    man_->GetWeapons().magazineSlots.clear();
    tracers_ = MagazineOf("Tracers", AmmoShotBullet);
    bullets_ = MagazineOf("Bullets", AmmoShotBullet);
    rockets_ = MagazineOf("Rockets", AmmoShotMissile);
    battery_ = MagazineOf("Battery", AmmoLaserDesignate);
  }
  void TearDown() override {
    man_.Free();
    type_.Free();
    MoveGraphBanks::Clear();
    MainConfig().Clear();
  }
  // A held weapon of one muzzle taking `magazines` (the typical one given apart) and one slot
  // of it, loaded with `loaded` when given; the slot's index.
  int Add(const char* name, int typeBits, int kind, std::initializer_list<Ref<MagazineType>> magazines,
          MagazineType* typical = nullptr, MagazineType* loaded = nullptr, bool binocularMuzzle = false) {
    Ref<WeaponType> weapon(new WeaponType(name));
    weapon->type = typeBits;
    weapon->simulation = kind;
    Ref<MuzzleType> muzzle(new MuzzleType(name));
    for (const Ref<MagazineType>& m : magazines) muzzle->magazines.Add(m);
    muzzle->typicalMagazine = typical;
    muzzle->useAsBinocular = binocularMuzzle;
    weapon->muzzles.Add(muzzle);
    WeaponsState& weapons = man_->GetWeapons();
    weapons.weapons.push_back(weapon);
    MagazineSlot slot;
    slot.weapon = weapon;
    slot.muzzle = muzzle;
    if (loaded) slot.magazine = new Magazine(loaded);
    weapons.magazineSlots.push_back(slot);
    return weapons.SlotCount() - 1;
  }
  void Select(int slot) { man_->GetWeapons().currentWeapon = slot; }
  void GiveBrain(int combatMode) {
    Ref<AIBrain> brain(new AIBrain(man_.GetRef()));
    brain->SetCombatMode(combatMode);
    man_->SetBrain(brain.GetRef());
  }

  test_support::RecordingFrameFunctions rec_;
  Ref<ManType> type_;
  Ref<Man> man_;
  Ref<MagazineType> tracers_, bullets_, rockets_, battery_;
};

TEST_F(WeaponQueriesTest, TheSelectedSlotTellsWhatIsHeld) {
  // The rifle's loaded magazine is not the first its muzzle takes; the launcher's slot is empty
  // (the muzzle's first type answers); the designator's muzzle takes nothing (its typical
  // magazine answers).
  const int rifle = Add("Rifle", kWeaponTypePrimary, WSWeapon, {tracers_, bullets_}, nullptr, bullets_.GetRef());
  const int launcher = Add("Launcher", kWeaponTypeSecondary, WSWeapon, {rockets_});
  const int designator = Add("Designator", 0, WSWeapon, {}, battery_.GetRef());
  const int sightedDesignator = Add("SightedDesignator", 0, WSWeapon, {}, battery_.GetRef(), nullptr, true);
  const int binocular = Add("Binocular", 0, WSBinocular, {}, nullptr, nullptr, true);
  struct Case {
    int slot;
    const AmmoType* ammo;
    bool binocularSelected, muzzleBinocular, launcher, designator, aimedLikeLauncher;
  };
  const Case cases[] = {
      {-1, nullptr, false, false, false, false, false},
      {99, nullptr, false, false, false, false, false},
      {rifle, bullets_->ammo.GetRef(), false, false, false, false, false},
      {launcher, rockets_->ammo.GetRef(), false, false, true, false, true},
      {designator, battery_->ammo.GetRef(), false, false, false, true, true},
      {sightedDesignator, battery_->ammo.GetRef(), false, true, false, true, false},
      {binocular, nullptr, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    Select(c.slot);
    EXPECT_EQ(man_->GetSelectedAmmo(), c.ammo);
    EXPECT_EQ(man_->IsBinocularSelected(), c.binocularSelected);
    EXPECT_EQ(man_->IsMuzzleBinocular(), c.muzzleBinocular);
    EXPECT_EQ(man_->IsLauncherSelected(), c.launcher);
    EXPECT_EQ(man_->IsDesignatorSelected(), c.designator);
    EXPECT_EQ(man_->IsAimedLikeLauncher(), c.aimedLikeLauncher);
  }
  // The binocular weapon: the selected sighted designator, else the binoculars held, else none.
  Select(sightedDesignator);
  EXPECT_EQ(man_->FindBinocularWeapon(), man_->GetWeapons().magazineSlots[size_t(sightedDesignator)].weapon.GetRef());
  Select(rifle);
  EXPECT_EQ(man_->FindBinocularWeapon(), man_->GetWeapons().magazineSlots[size_t(binocular)].weapon.GetRef());
  EXPECT_EQ(man_->FindWeaponOfKind(WSNVGoggles), nullptr);
}

TEST_F(WeaponQueriesTest, LaserAndLightNeedTheSwitchAndTheMuzzle) {
  const int plain = Add("Rifle", kWeaponTypePrimary, WSWeapon, {bullets_});
  const int fitted = Add("FittedRifle", kWeaponTypePrimary, WSWeapon, {bullets_});
  MuzzleType& muzzle = *man_->GetWeapons().magazineSlots[size_t(fitted)].muzzle;
  muzzle.irDistance = 300.0f;
  muzzle.flashLight = new FlashLigthInfo;
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    man_->ir = man_->lightWanted = on;
    EXPECT_EQ(man_->IsIRLaserOn(fitted), on);
    EXPECT_EQ(man_->IsWeaponLightOn(fitted), on);
    EXPECT_FALSE(man_->IsIRLaserOn(plain));
    EXPECT_FALSE(man_->IsWeaponLightOn(plain));
    EXPECT_FALSE(man_->IsIRLaserOn(-1));
    EXPECT_FALSE(man_->IsWeaponLightOn(5));
  }
}

TEST_F(WeaponQueriesTest, ALockNeedsTheAimedWeaponAPreparedTargetAndLittleTurn) {
  const int rifle = Add("Rifle", kWeaponTypePrimary, WSWeapon, {bullets_});
  const int launcher = Add("Launcher", kWeaponTypeSecondary, WSWeapon, {rockets_});
  const int sighted = Add("SightedDesignator", 0, WSWeapon, {}, battery_.GetRef(), nullptr, true);
  Ref<Man> target(new Soldier(type_.GetRef(), 0));
  WeaponsState& weapons = man_->GetWeapons();
  struct Case {
    int slot;
    bool target, preparing;
    float turn;
    bool aimed, binocular;
  };
  const Case cases[] = {
      {launcher, true, false, 0.1f, true, false},    {launcher, true, false, -0.1f, true, false},
      {launcher, true, false, 0.11f, false, false},  {launcher, true, true, 0.0f, false, false},
      {launcher, false, false, 0.0f, false, false},  {sighted, true, false, 0.05f, false, true},
      {sighted, true, true, 0.05f, false, false},    {rifle, true, false, 0.0f, false, false},
      {-1, true, false, 0.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slot << " target " << c.target << " preparing " << c.preparing << " turn " << c.turn);
    Select(c.slot);
    weapons.fireTarget = c.target ? target.GetRef() : nullptr;
    weapons.firePrepareOnly = c.preparing;
    EXPECT_EQ(man_->CanLockAimedTarget(c.turn), c.aimed);
    EXPECT_EQ(man_->CanLockBinocularTarget(c.turn), c.binocular);
  }
  weapons.fireTarget = nullptr;
}

// The AI posture step asks the same query with the target his unit gave him: a launcher still
// being prepared for it is not ready.
TEST_F(WeaponQueriesTest, TheUnitsTargetLocksOnceItsLauncherIsNoLongerBeingPrepared) {
  const int launcher = Add("Launcher", kWeaponTypeSecondary, WSWeapon, {rockets_});
  Ref<Man> target(new Soldier(type_.GetRef(), 0));
  Select(launcher);
  WeaponsState& weapons = man_->GetWeapons();
  weapons.fireTarget = nullptr;
  man_->SetFireTarget(target.GetRef(), launcher);
  weapons.firePrepareOnly = true;
  EXPECT_FALSE(man_->CanLockAimedTarget(0.0f)) << "still preparing";
  weapons.firePrepareOnly = false;
  EXPECT_TRUE(man_->CanLockAimedTarget(0.05f));
  EXPECT_FALSE(man_->CanLockAimedTarget(0.2f)) << "moving on";
  man_->SetFireTarget(nullptr, -1);
  EXPECT_FALSE(man_->CanLockAimedTarget(0.0f));
}

// The armed entity's aiming queries answer for his move: its blended "aimPrecision" and
// "camShakeFire", and the wander amplitude less 0.005 as the aiming error.
TEST_F(WeaponQueriesTest, TheAimingQueriesOfTheArmedEntityAnswerForHisMove) {
  const MovesTypeMan& graph = *type_->GetMovesType();
  const int stand = graph.GetMoveIndex("Stand"), combat = graph.GetMoveIndex("Combat");
  auto& standInfo = static_cast<MoveInfoMan&>(*graph.GetMoveInfo(stand));
  auto& combatInfo = static_cast<MoveInfoMan&>(*graph.GetMoveInfo(combat));
  standInfo.aimPrecision = 2.0f;
  standInfo.camShakeFire = 0.5f;
  combatInfo.aimPrecision = 4.0f;
  combatInfo.camShakeFire = 1.5f;
  MoveBlend& blend = man_->MovesBlend();
  blend = MoveBlend();
  blend.primary.move.id = stand;
  blend.secondary.move.id = combat;
  blend.factor = 0.25f;
  const EntityAIFull& armed = *man_;
  EXPECT_NEAR(armed.GetAimPrecision(), 0.25f * 2.0f + 0.75f * 4.0f, 1e-5f);
  EXPECT_NEAR(armed.GetFireCameraShake(), 0.25f * 0.5f + 0.75f * 1.5f, 1e-5f);
  blend.factor = 1.0f;
  EXPECT_NEAR(armed.GetAimPrecision(), 2.0f, 1e-6f);
  EXPECT_NEAR(armed.GetFireCameraShake(), 0.5f, 1e-6f);
  EXPECT_NEAR(armed.GetAimingError(), man_->AimErrorAmplitude() - 0.005f, 1e-7f);
  EXPECT_GT(armed.GetAimingError(), 0.0f);
}

// A reference into the main layer has its move; one into the gesture layer has none and says so.
TEST_F(WeaponQueriesTest, OnlyAMainLayerMoveReferenceHasAPrimaryMove) {
  const MoveRef stand(type_->GetMovesType()->GetMoveIndex("Stand"));
  ASSERT_GE(stand.id, 0);
  const size_t before = rec_.Logs().size();
  EXPECT_EQ(stand.PrimaryMove(), stand.id);
  EXPECT_EQ(rec_.Logs().size(), before);
  EXPECT_EQ(stand.PrimaryMove(true), -1);
  const std::vector<std::string> logs = rec_.Logs();
  ASSERT_EQ(logs.size(), before + 1);
  EXPECT_NE(logs.back().find("Secondary layer not supported here"), std::string::npos);
}

TEST_F(WeaponQueriesTest, TheLauncherIsPutAwayForTheProposedSlotAndTheProxyFollowsTheTypeBits) {
  const int launcher = Add("Launcher", kWeaponTypeSecondary, WSWeapon, {rockets_});
  // With only the launcher there is nothing else to hold: no slot is selected.
  Select(launcher);
  man_->PutAwayLauncher();
  EXPECT_EQ(man_->GetWeapons().currentWeapon, -1);
  // The rifle is loaded: the weapons state proposes it.
  const int rifle = Add("Rifle", kWeaponTypePrimary, WSWeapon, {bullets_}, nullptr, bullets_.GetRef());
  man_->GetWeapons().magazineSlots[size_t(rifle)].magazine->SetAmmo(30);
  const int pistol = Add("Pistol", kWeaponTypeHandGun, WSWeapon, {bullets_});
  const int radio = Add("Radio", 0, WSItemRadio, {});
  Select(rifle);
  man_->PutAwayLauncher();
  EXPECT_EQ(man_->GetWeapons().currentWeapon, rifle) << "no launcher in hand: nothing changes";
  Select(launcher);
  man_->PutAwayLauncher();
  EXPECT_EQ(man_->GetWeapons().currentWeapon, rifle);
  // Putting his weapon on his back puts the launcher away too.
  GiveBrain(0);
  Select(launcher);
  man_->PerformAction(ActionBasic(ATWeaponOnBack, man_.GetRef()), man_->GetBrain());
  EXPECT_EQ(man_->GetWeapons().currentWeapon, rifle);
  man_->SetBrain(nullptr);

  type_->primaryWeaponProxy = 3, type_->launcherProxy = 5, type_->handGunProxy = 7;
  EXPECT_EQ(man_->WeaponProxyIndex(rifle), 3);
  EXPECT_EQ(man_->WeaponProxyIndex(launcher), 5);
  EXPECT_EQ(man_->WeaponProxyIndex(pistol), 7);
  EXPECT_EQ(man_->WeaponProxyIndex(radio), -1);
  EXPECT_EQ(man_->WeaponProxyIndex(-1), -1);
  EXPECT_EQ(man_->WeaponProxyIndex(99), -1);
  // Both bits: the primary weapon's proxy.
  man_->GetWeapons().magazineSlots[size_t(pistol)].weapon->type = kWeaponTypeHandGun | kWeaponTypeSecondary;
  EXPECT_EQ(man_->WeaponProxyIndex(pistol), 5);
}

TEST_F(WeaponQueriesTest, ReadinessBackAndThermalOpticsOfTheSelectedWeapon) {
  const int rifle = Add("Rifle", kWeaponTypePrimary, WSWeapon, {bullets_}, nullptr, bullets_.GetRef());
  const int launcher = Add("Launcher", kWeaponTypeSecondary, WSWeapon, {rockets_});
  WeaponsState& weapons = man_->GetWeapons();
  // A launcher fires only from the "Weapon" posture; other weapons are always ready.
  Select(rifle);
  EXPECT_TRUE(man_->IsWeaponReady());
  Select(launcher);
  EXPECT_FALSE(man_->IsWeaponReady()) << "standing";
  MoveBlend& blend = man_->MovesBlend();
  blend.primary.move.id = blend.secondary.move.id = type_->GetMovesType()->GetMoveIndex("Launch");
  EXPECT_TRUE(man_->IsWeaponReady());
  // The thermal mode of the selected muzzle.
  EXPECT_FALSE(man_->HasThermalOptics());
  weapons.magazineSlots[size_t(launcher)].muzzle->hasThermalVision = true;
  EXPECT_TRUE(man_->HasThermalOptics());
  Select(-1);
  EXPECT_FALSE(man_->HasThermalOptics());
  // The weapon goes on the back unless its magazine is firing a burst or a load is pending.
  Select(rifle);
  EXPECT_TRUE(man_->CanPutWeaponOnBack());
  weapons.magazineSlots[size_t(rifle)].magazine->burstLeft = 2;
  EXPECT_FALSE(man_->CanPutWeaponOnBack());
  weapons.magazineSlots[size_t(rifle)].magazine->burstLeft = 0;
  Ref<ActionContextBase> load(new ActionContextDefault(ActionContextBase::kLoadMagazine));
  ASSERT_TRUE(man_->PlayMove(RStringCT("Stand"), load.GetRef()));
  EXPECT_FALSE(man_->CanPutWeaponOnBack());
}

TEST_F(WeaponQueriesTest, TheSlotToWorkWithFallsBackToTheHandGunOrThePrimaryWeapon) {
  const int radio = Add("Radio", 0, WSItemRadio, {});
  const int pistol = Add("Pistol", kWeaponTypeHandGun, WSWeapon, {bullets_});
  const int rifle = Add("Rifle", kWeaponTypePrimary, WSWeapon, {bullets_});
  EXPECT_EQ(man_->PrimaryWeaponSlot(), rifle);
  man_->SelectPrimaryWeapon();
  EXPECT_EQ(man_->GetWeapons().currentWeapon, rifle);
  man_->SelectHandGunSlot();
  EXPECT_EQ(man_->GetWeapons().currentWeapon, pistol);
  EXPECT_EQ(man_->ChooseWeaponSlot(), pistol);  // a weapon selected stays
  Select(radio);
  man_->handGun = false;
  EXPECT_EQ(man_->ChooseWeaponSlot(), rifle);
  man_->handGun = true;
  EXPECT_EQ(man_->ChooseWeaponSlot(), pistol);
  // Without the weapon asked for, the selection stays.
  man_->GetWeapons().magazineSlots.resize(1);
  man_->GetWeapons().weapons.resize(1);
  EXPECT_EQ(man_->ChooseWeaponSlot(), radio);
  EXPECT_EQ(man_->PrimaryWeaponSlot(), -1);
  man_->SelectPrimaryWeapon();
  EXPECT_EQ(man_->GetWeapons().currentWeapon, radio);
}

// The AI's danger test as the world's units answer it.
class Danger : public SoldierAIServices {
public:
  bool InDanger(const AIBrain&) const override { return inDanger; }
  bool inDanger = false;
};

TEST_F(WeaponQueriesTest, TheDefaultPostureFollowsTheBrainsModeAndTheWeaponsHeld) {
  struct Case {
    const char* what;
    int combatMode;  // 0: no brain
    bool danger;
    bool rifle, pistol, handGunSelected;
    int posture;
    const char* move;
  };
  const Case cases[] = {
      {"no brain, a hand gun only", 0, false, false, true, true, ManPosStand, "Stand"},
      {"no weapon", AIBrain::kCombatCombat, false, false, false, false, ManPosNoWeapon, "Unarmed"},
      {"safe with a rifle", AIBrain::kCombatSafe, false, true, false, false, ManPosStand, "Stand"},
      {"careless with a hand gun only", AIBrain::kCombatCareless, false, false, true, true, ManPosNoWeapon, "Unarmed"},
      {"aware with a rifle", AIBrain::kCombatAware, false, true, false, false, ManPosCombat, "Combat"},
      {"combat, the hand gun selected", AIBrain::kCombatCombat, false, true, true, true, ManPosHandGunStand, "Pistol"},
      // In danger the mode is raised to COMBAT, unless careless.
      {"safe in danger with a rifle", AIBrain::kCombatSafe, true, true, false, false, ManPosCombat, "Combat"},
      {"safe in danger, the hand gun selected", AIBrain::kCombatSafe, true, false, true, true, ManPosHandGunStand,
       "Pistol"},
      {"careless in danger with a rifle", AIBrain::kCombatCareless, true, true, false, false, ManPosStand, "Stand"},
      {"no brain in danger", 0, true, true, false, false, ManPosStand, "Stand"},
  };
  Danger danger;
  SoldierAIServices* previous = SetSoldierAIServices(&danger);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    danger.inDanger = c.danger;
    man_->GetWeapons().weapons.clear();
    man_->GetWeapons().magazineSlots.clear();
    if (c.rifle) Add("Rifle", kWeaponTypePrimary, WSWeapon, {bullets_});
    if (c.pistol) Add("Pistol", kWeaponTypeHandGun, WSWeapon, {bullets_});
    man_->handGun = c.handGunSelected;
    if (c.combatMode > 0) {
      GiveBrain(c.combatMode);
    } else {
      man_->SetBrain(nullptr);
    }
    EXPECT_EQ(man_->DefaultPosture(), c.posture);
    EXPECT_EQ(man_->DefaultMove(), type_->GetMovesType()->GetMoveIndex(c.move));
  }
  SetSoldierAIServices(previous);
}

// The goggles' model is ready once its level is in and its textures are: a level still on its
// way is asked for and answers not ready. No goggles, or goggles without a model, are ready.
class SlowLevel : public ShapeRef {
public:
  explicit SlowLevel(Shape* shape) : ShapeRef(shape) {}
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

TEST_F(WeaponQueriesTest, TheGogglesModelIsReadyOnceItsLevelIsIn) {
  EXPECT_TRUE(man_->IsNVGModelReady()) << "no goggles";
  Add("Goggles", 0, WSNVGoggles, {});
  WeaponType& goggles = *man_->GetWeapons().weapons.back();
  EXPECT_TRUE(man_->IsNVGModelReady()) << "goggles without a model";
  Ref<LODShape> model(new LODShape);
  Ref<Shape> level(new Shape);
  Ref<SlowLevel> slow(new SlowLevel(level.GetRef()));
  model->AddLevelRef(slow.GetRef(), 1.0f);
  goggles.AddShapeUse(model.GetRef());
  ASSERT_EQ(goggles.GetModelShape(), model.GetRef());
  EXPECT_FALSE(man_->IsNVGModelReady());
  EXPECT_EQ(slow->requests, 1);
  slow->loaded = true;
  EXPECT_TRUE(man_->IsNVGModelReady()) << "a level without textures";
  goggles.ReleaseShapeUse();
}

// Draw services whose camera stands at a place of its own.
class CameraServices : public ObjectDrawServices {
public:
  CameraServices() : previous_(SetObjectDrawServices(this)) {
    Matrix4P at;
    at.SetRotationY(0.4f);
    at.SetPosition(Vector3(3.0f, 2.0f, 1.0f));
    camera.SetTransform(at);
  }
  ~CameraServices() override { SetObjectDrawServices(previous_); }
  const Camera* GetCamera() const override { return &camera; }
  Camera camera;

private:
  ObjectDrawServices* previous_;
};

// The goggles he holds are drawn before the camera while night vision is on, once their model
// is in, and not at all when he sees through the vision modes instead.
TEST_F(WeaponQueriesTest, TheGogglesAreDrawnBeforeTheCameraOnceTheirModelIsIn) {
  EngineRecording engine;
  Engine* previousEngine = TheEngine;
  TheEngine = &engine;
  CameraServices services;
  const auto meshes = [&] {
    engine.ClearCalls();
    man_->DrawNightVisionOverlay();
    int n = 0;
    for (const std::string& call : engine.ModelCalls()) n += call.rfind("beginMesh", 0) == 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(meshes(), 0) << "no goggles";
  Add("Goggles", 0, WSNVGoggles, {});
  WeaponType& goggles = *man_->GetWeapons().weapons.back();
  Ref<LODShape> model(new LODShape);
  Ref<Shape> level(new Shape);
  for (const Vector3& p : {Vector3(-1, -1, 1), Vector3(1, -1, 1), Vector3(0, 1, 1)}) level->AddVertex(p, Vector3(0, 0, -1), 0, 0, 0);
  level->Faces().Add({0, 1, 2});
  ShapeSection section;
  section.end = level->Faces().Bytes();
  level->Sections().Add(section);
  level->RecalculateBounds();
  Ref<SlowLevel> slow(new SlowLevel(level.GetRef()));
  model->AddLevelRef(slow.GetRef(), 1.0f);
  goggles.AddShapeUse(model.GetRef());
  EXPECT_EQ(meshes(), 0) << "the model is still loading";
  slow->loaded = true;
  EXPECT_EQ(meshes(), 1);
  bool atCamera = false;
  for (const std::string& call : engine.ModelCalls()) atCamera |= call.rfind("beginObject", 0) == 0 && call.find("|3,2,1 ") != std::string::npos;
  EXPECT_TRUE(atCamera) << "placed at the camera";
  man_->useVisionModes = true;
  EXPECT_EQ(meshes(), 0) << "the vision modes show the night instead";
  man_->useVisionModes = false;
  goggles.ReleaseShapeUse();
  TheEngine = previousEngine;
}

// The camera between two views as the player's view has it.
class BlendView : public ArmedViewServices {
public:
  BlendView() : previous_(SetArmedViewServices(this)) {}
  ~BlendView() override { SetArmedViewServices(previous_); }
  void ViewModeBlend(int& previous, int& current, float& blend) const override {
    previous = from;
    current = to;
    blend = amount;
  }
  int from = 2, to = 2;
  float amount = 1.0f;

private:
  ArmedViewServices* previous_;
};

// The optics of his selected weapon are drawn at the camera in the gunner view, faded by the
// camera's blend into and out of it, and not at all while his move allows no optics.
TEST_F(WeaponQueriesTest, TheWeaponsOpticsAreDrawnOverTheGunnerView) {
  EngineRecording engine;
  Engine* previousEngine = TheEngine;
  TheEngine = &engine;
  CameraServices services;
  BlendView view;
  const MovesTypeMan& graph = *type_->GetMovesType();
  auto& stand = static_cast<MoveInfoMan&>(*graph.GetMoveInfo(graph.GetMoveIndex("Stand")));
  stand.enableOptics = 1;
  const int rifle = Add("Rifle", kWeaponTypePrimary, WSWeapon, {bullets_});
  Select(rifle);
  Ref<LODShapeWithShadow> optics(new LODShapeWithShadow);
  Ref<Shape> level(new Shape);
  for (const Vector3& p : {Vector3(-1, -1, 1), Vector3(1, -1, 1), Vector3(0, 1, 1)}) level->AddVertex(p, Vector3(0, 0, -1), 0, 0, 0);
  level->Faces().Add({0, 1, 2});
  ShapeSection section;
  section.end = level->Faces().Bytes();
  level->Sections().Add(section);
  level->RecalculateBounds();
  optics->AddShape(level, 1.0f);
  man_->GetWeapons().magazineSlots[size_t(rifle)].muzzle->opticsModel = optics;
  const auto meshes = [&] {
    engine.ClearCalls();
    man_->DrawExtra();
    int n = 0;
    for (const std::string& call : engine.ModelCalls()) n += call.rfind("beginMesh", 0) == 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(meshes(), 0) << "the external view";
  view.from = view.to = 1;
  EXPECT_EQ(meshes(), 1);
  bool atCamera = false;
  for (const std::string& call : engine.ModelCalls()) atCamera |= call.rfind("beginObject", 0) == 0 && call.find("|3,2,1 ") != std::string::npos;
  EXPECT_TRUE(atCamera) << "placed at the camera";
  EXPECT_FLOAT_EQ(man_->DrawOpticsOverlay(), 1.0f);
  // Half-way from the external view into the gunner's: not yet within the fade.
  view.from = 2;
  view.amount = 0.5f;
  EXPECT_EQ(meshes(), 0);
  view.amount = 0.925f;
  EXPECT_NEAR(man_->DrawOpticsOverlay(), 0.5f, 1e-4f);
  // His move allows no optics, or only those of a hand gun.
  view.from = view.to = 1;
  stand.enableOptics = 0;
  EXPECT_EQ(meshes(), 0);
  stand.enableOptics = kWeaponTypeHandGun;
  EXPECT_EQ(meshes(), 0) << "the rifle's optics in a hand-gun move";
  man_->GetWeapons().magazineSlots[size_t(rifle)].muzzle->opticsModel = nullptr;
  TheEngine = previousEngine;
}

// A model of one level that comes in when the test says, with animations of its own.
Ref<LODShape> AnimatedModel(Ref<SlowLevel>& level) {
  Ref<LODShape> model(new LODShape);
  Ref<Shape> shape(new Shape);
  level = new SlowLevel(shape.GetRef());
  model->AddLevelRef(level.GetRef(), 1.0f);
  model->SetAnimationHolder(new AnimationHolder);
  return model;
}

// A bullet of a soldier the camera sees waits for his weapon's animations on the level seen,
// or for those of his magazine's own model; the fire check waits with it. Other shots, a
// soldier out of view and slots without a shot never wait.
TEST_F(WeaponQueriesTest, ABulletWaitsForTheAnimationsOfTheWeaponHeShowsInView) {
  CameraServices services;
  // The camera 20 m behind him, looking along z.
  const auto look = [&](float z) {
    Matrix4P at;
    at.SetDirectionAndUp(Vector3(0.0f, 0.0f, z), Vector3(0.0f, 1.0f, 0.0f));
    at.SetPosition(Vector3(0.0f, 1.0f, -20.0f));
    services.camera.SetTransform(at);
    services.camera.SetPerspective(0.07f, 2000, 0.7f, 0.5f, 100, 70, 2000);
    services.camera.UpdateProjection(nullptr);
  };
  look(1.0f);

  Ref<SlowLevel> rifleLevel, grenadeLevel;
  Ref<LODShape> rifleModel = AnimatedModel(rifleLevel);
  Ref<LODShape> grenadeModel = AnimatedModel(grenadeLevel);
  Ref<MagazineType> grenade = MagazineOf("Grenade", AmmoShotBullet);
  grenade->AddShapeUse(grenadeModel.GetRef());
  const int rifle = Add("Rifle", kWeaponTypePrimary, WSWeapon, {bullets_, grenade, rockets_}, nullptr, bullets_.GetRef());
  WeaponType& weapon = *man_->GetWeapons().weapons.back();
  weapon.AddShapeUse(rifleModel.GetRef());
  ASSERT_EQ(weapon.GetAnimations(), rifleModel->GetAnimationHolder());
  Select(rifle);
  TurretContext context;
  context.weapons = &man_->GetWeapons();
  const auto ready = [&] {
    const bool anim = man_->IsWeaponAnimReady(man_->GetWeapons(), rifle);
    EXPECT_EQ(man_->AreFireResourcesReady(context, rifle), anim) << "the fire check asks the same";
    return anim;
  };

  EXPECT_FALSE(ready()) << "the rifle's level is still loading";
  EXPECT_TRUE(man_->IsWeaponAnimReady(man_->GetWeapons(), -1));
  EXPECT_TRUE(man_->IsWeaponAnimReady(man_->GetWeapons(), 99));
  MagazineSlot& slot = man_->GetWeapons().magazineSlots[static_cast<size_t>(rifle)];
  slot.magazine = new Magazine(rockets_.GetRef());
  EXPECT_TRUE(ready()) << "a missile does not wait";
  slot.magazine = new Magazine(bullets_.GetRef());
  look(-1.0f);
  EXPECT_TRUE(ready()) << "the camera looks away";
  look(1.0f);
  EXPECT_FALSE(ready()) << "in view again";
  rifleLevel->loaded = true;
  EXPECT_TRUE(ready());

  // His magazine's own model answers with its own animations.
  slot.magazine = new Magazine(grenade.GetRef());
  EXPECT_FALSE(ready()) << "the grenade's model is still loading";
  grenadeLevel->loaded = true;
  EXPECT_TRUE(ready());
  slot.magazine = nullptr;
  EXPECT_TRUE(ready()) << "an empty slot";

  weapon.ReleaseShapeUse();
  grenade->ReleaseShapeUse();
}

}  // namespace

// A slot that cannot fire only clicks its muzzle's dry sound: without a magazine, with an empty
// one, or while its magazine is being changed. A click still sounding moves on instead of
// starting again; a muzzle without a dry sound is silent.
TEST_F(WeaponQueriesTest, ASlotThatCannotFireClicks) {
  const int rifle = Add("Rifle", kWeaponTypePrimary, WSWeapon, {bullets_}, nullptr, bullets_.GetRef());
  const int launcher = Add("Launcher", kWeaponTypeSecondary, WSWeapon, {rockets_});
  const int designator = Add("Designator", 0, WSWeapon, {battery_}, nullptr, battery_.GetRef());
  WeaponsState& weapons = man_->GetWeapons();
  for (const int slot : {rifle, launcher}) weapons.magazineSlots[size_t(slot)].muzzle->drySound.name = "\\sounds\\dry.wav";
  Magazine& magazine = *weapons.magazineSlots[size_t(rifle)].magazine;
  TurretContext context;
  ASSERT_TRUE(man_->GetPrimaryGunnerTurret(context));
  const std::vector<Ref<AbstractWave>>& played = GetSoundScene().OneShots();
  const size_t before = played.size();
  const auto clicks = [&] { return played.size() - before; };

  magazine.SetAmmo(0);
  EXPECT_FALSE(man_->FireWeapon(context, rifle, nullptr));
  ASSERT_EQ(clicks(), 1u);
  EXPECT_STREQ(played.back()->Name().CStr(), "\\sounds\\dry.wav");
  ASSERT_GT(weapons.drySounds.size(), size_t(rifle));
  EXPECT_EQ(weapons.drySounds[size_t(rifle)], played.back());
  EXPECT_FALSE(man_->FireWeapon(context, rifle, nullptr));
  EXPECT_EQ(clicks(), 1u) << "the first click still sounds";
  played.back()->Stop();
  EXPECT_FALSE(man_->FireWeapon(context, rifle, nullptr));
  EXPECT_EQ(clicks(), 2u);

  // A magazine being changed clicks though it holds rounds; no magazine at all clicks.
  magazine.SetAmmo(10);
  magazine.reloadMagazine = 0.5f;
  played.back()->Stop();
  EXPECT_FALSE(man_->FireWeapon(context, rifle, nullptr));
  EXPECT_EQ(clicks(), 3u);
  EXPECT_FALSE(man_->FireWeapon(context, launcher, nullptr));
  EXPECT_EQ(clicks(), 4u);
  // The designator's muzzle names no dry sound.
  weapons.magazineSlots[size_t(designator)].magazine->SetAmmo(0);
  EXPECT_FALSE(man_->FireWeapon(context, designator, nullptr));
  EXPECT_EQ(clicks(), 4u);
}

// A spent case needs a slot and the proxy of the weapon in hand; without either the soldier
// says why and ejects nothing.
TEST_F(WeaponQueriesTest, ACartridgeNeedsTheSlotAndTheWeaponsProxy) {
  const int rifle = Add("Rifle", kWeaponTypePrimary, WSWeapon, {bullets_}, nullptr, bullets_.GetRef());
  TurretContext context;
  ASSERT_TRUE(man_->GetPrimaryGunnerTurret(context));
  Matrix4P transform;
  Vector3 velocity(1, 2, 3);
  EXPECT_FALSE(man_->GetCartridgePos(context, -1, transform, velocity));
  EXPECT_EQ(velocity, Vector3(0, 0, 0));
  // The model here carries no weapon proxies.
  EXPECT_FALSE(man_->GetCartridgePos(context, rifle, transform, velocity));
  const std::vector<std::string> logs = rec_.Logs();
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[logs.size() - 2], "Cannot find cartridge pos, weapon index -1 out of bounds");
  EXPECT_EQ(logs.back(), "Cannot find cartridge pos for Rifle, wrong weaponType");
}
