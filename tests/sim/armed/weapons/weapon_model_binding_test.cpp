// A weapon bound to a model made in memory: muzzle, laser, camera and cartridge points with
// their fallbacks and report lines, binding again after release, and the weapon-model animation
// sources.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/entity_type.hpp"
#include "tests/model/animation/animation_fixture.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_section.hpp"
#include "model/animation_context.hpp"
#include "model/special_levels.hpp"
#include "render_base/texture.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/weapon_object.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using anim_test::AddSelection;

// Level 0 spans (0,0,0)..(2,1,4); the memory level holds the named points.
Ref<LODShape> WeaponModel() {
  // Builds a fresh model on each call, so a test that binds one model leaves no heat values or
  // load handlers on another test's model.
  Ref<LODShape> model = new LODShape;
  model->SetName("test\\rifle.t3d");
  Ref<Shape> body = new Shape;
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(2, 1, 4)}) body->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  model->AddShape(body.GetRef(), 1.0f);
  Ref<Shape> memory = new Shape;
  // The order fixes the point indices that the selections below and the cartridge checks rely on.
  // Points 0 and 1 give the muzzle direction: (0, 0.3, 0.4) minus the origin has length 0.5, so
  // its unit vector is (0, 0.6, 0.8). Points 3 and 4 differ by 0.1 in y alone, which sets the
  // cartridge direction.
  const Vector3 points[] = {{0, 0.3f, 0.4f}, {0, 0, 0}, {1, 1, 1}, {0.1f, 0.2f, 0.3f}, {0.1f, 0.3f, 0.3f}, {0.5f, 0.5f, 0.5f}};
  for (const Vector3& p : points) memory->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  AddSelection(*memory, "muzzle", {0});
  AddSelection(*memory, "muzzle_end", {1});
  // One point that serves as both muzzle and muzzle end of the laser, so their difference is zero
  // and no direction can be taken from it.
  AddSelection(*memory, "same", {2});
  AddSelection(*memory, "shell", {3});
  AddSelection(*memory, "shell_dir", {4});
  AddSelection(*memory, "camera", {5});
  model->AddShape(memory.GetRef(), Resolution::kMemory);
  // Comes after both AddShape calls, since a scan can only find levels that are already in the
  // model.
  model->ScanSpecialLevels();
  return model;
}

// Base lists the full set of values and the other classes override just what a test looks at. Its
// "nocamera" names no selection of the model, which forces the default sight position. Warm states
// htMin and Rifle does not, which decides whose heat values win. Laser is nested in Rifle but
// derives from Base, so it takes nothing from Rifle's own entries.
const char* kWeapons =
    "class CfgWeapons { class Base { scope = 2; displayName = \"\"; nameSound = \"\"; type = 1; picture = \"\";"
    " class Library { libTextDesc = \"\"; }; model = \"\"; simulation = \"Weapon\"; fireLightDuration = 0;"
    " fireLightIntensity = 0; weaponLockDelay = 0; weaponLockSystem = 0; cmImmunity = 1;"
    " lockingTargetSound[] = {\"\", 1, 1}; lockedTargetSound[] = {\"\", 1, 1}; muzzles[] = {\"this\"};"
    " magazineReloadTime = 0; drySound[] = {\"\", 1, 1}; soundContinuous = 0; reloadSound[] = {\"\", 1, 1};"
    " reloadMagazineSound[] = {\"\", 1, 1}; soundBullet[] = {}; aiDispersionCoefX = 1; aiDispersionCoefY = 1;"
    " canLock = 0; ballisticsComputer = 0; enableAttack = 1; optics = 0; primary = 10; showSwitchAction = 0;"
    " showEmpty = 1; autoReload = 1; backgroundReload = 0; autoAimEnabled = 0; showAimCursorInternal = 1;"
    " irDistance = 0; fireSpreadAngle = 3; opticsZoomMin = 0.35; opticsZoomMax = 0.35; opticsZoomInit = 0.35;"
    " distanceZoomMin = 100; distanceZoomMax = 100; opticsDisablePeripherialVision = 0; opticsFlare = 0;"
    " opticsID = 0; opticsPPEffects[] = {}; forceOptics = 0; useAsBinocular = 0; magazines[] = {};"
    " modes[] = {}; modelOptics = \"-\"; cursor = \"\"; cursorAim = \"\"; cursorSize = 1; muzzlePos = \"muzzle\";"
    " muzzleEnd = \"muzzle_end\"; memoryPointCamera = \"nocamera\"; cartridgePos = \"shell\";"
    " cartridgeVel = \"shell_dir\"; };"
    " class Warm : Base { htMin = 1; htMax = 50; };"
    " class Rifle : Base { htMax = 40; muzzles[] = {\"this\", \"Laser\"}; class Laser : Base { laser = 1; modelOptics = \"\";"
    " muzzlePos = \"same\"; muzzleEnd = \"same\"; cursorAimOn = \"aimOn\"; irLaserPos = \"muzzle\";"
    " irLaserEnd = \"muzzle_end\"; class OpticsModes { class Near { opticsZoomMin = 0.3; opticsZoomMax = 0.3;"
    " opticsZoomInit = 0.3; distanceZoomMin = 1; distanceZoomMax = 1; opticsFlare = 0;"
    " opticsDisablePeripherialVision = 0; opticsID = 1; opticsPPEffects[] = {}; useModelOptics = 0;"
    " memoryPointCamera = \"camera\"; cameraDir = \"camera\"; }; class Far : Near { useModelOptics = 1;"
    " memoryPointCamera = \"nocamera\"; }; }; }; };"
    // Binds the skinned fixture model: its fire animation, two animations (one of an unknown
    // source) and hand animations for two skeletons, the third item of a pair left over.
    " class Animated : Base { selectionFireAnim = \"arm\"; class Animations {"
    " class Drum { type = \"hide\"; selection = \"lid\"; source = \"REVOLVING\"; };"
    " class Odd { type = \"hide\"; selection = \"lid\"; source = \"wobble\"; }; };"
    " handAnim[] = {\"skelA\", \"hold\", \"skelB\", \"holdB.rtm\", \"skelC\"}; }; };";

// Types and config live in global banks shared by the whole test program, so each test starts with
// an emptied type bank and its own parse of kWeapons, and empties both again at the end.
class WeaponModelBinding : public ::testing::Test {
protected:
  void SetUp() override {
    VehicleTypes().Clear();
    // The parse must return 0 here; the assertion stops the test before it looks up classes that
    // were not read.
    ASSERT_EQ(config_test::ParseText(MainConfig(), kWeapons), 0);
  }
  void TearDown() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  // Collects the report lines. A test that searches or counts them clears it first, so that lines
  // from loading the types do not mix in.
  test_support::RecordingFrameFunctions log_;
};

// Compares each component on its own with a tolerance of 1e-4, and goes on after a mismatch, so
// one run shows every component that is off.
void ExpectVector(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Two rounds of use and release run on the same weapon and model. The second shows that a release
// leaves nothing behind that would keep the next use from binding afresh.
TEST_F(WeaponModelBinding, MuzzlesBindToTheModelWhileInUseAndAgainAfterRelease) {
  const Ref<WeaponType> rifle = WeaponTypes().New("Rifle");
  // The entry "this" stands for the weapon class itself and "Laser" for the class nested in it,
  // giving two muzzles in that order.
  ASSERT_EQ(rifle->muzzles.Size(), 2);
  MuzzleType& own = *rifle->muzzles[0];
  // The entry laser = 1 in the muzzle's class selects the laser type; the cast gives null for a
  // plain muzzle.
  auto* laser = dynamic_cast<MuzzleTypeLaser*>(rifle->muzzles[1].GetRef());
  ASSERT_NE(laser, nullptr);
  const Ref<LODShape> model = WeaponModel();
  log_.Clear();

  for (int round = 0; round < 2; round++) {
    // Spoils the direction before each binding. Without this the second round would pass on the
    // value left by the first, even if nothing were bound again.
    own.muzzleDir = Vector3(1, 0, 0);
    rifle->AddShapeUse(model.GetRef());
    // A second use of the same model. Uses are counted, so it takes two releases before the weapon
    // leaves the model's load handlers.
    rifle->AddShapeUse(model.GetRef());
    EXPECT_TRUE(model->HasLoadHandler(rifle.GetRef()));
    // The muzzle points its way from its end; the sight without a camera point sits at the
    // default place before the model's centre, looking along the muzzle.
    ExpectVector(own.muzzleDir, Vector3(0, 0.6f, 0.8f));
    // Rifle has no OpticsModes class, so the muzzle's own optics values make up its single mode.
    ASSERT_EQ(own.opticsModes.Size(), 1);
    ExpectVector(own.opticsModes[0].cameraPos, Vector3(0.193f, 0.166f, 0.0f) - model->BoundingCenter());
    ExpectVector(own.opticsModes[0].cameraDir, own.muzzleDir);
    // The elevation is the angle of the view direction above the horizontal: atan2(0.6, 0.8) is
    // about 0.6435 radians.
    EXPECT_NEAR(own.opticsModes[0].cameraElevation, std::atan2(0.6f, 0.8f), 1e-5f);
    EXPECT_TRUE(own.opticsModes[0].useModelOptics);
    // Indices into the memory level's points: "shell" is point 3 and "shell_dir" is point 4.
    EXPECT_EQ(own.cartridgePosIndex, 3);
    EXPECT_EQ(own.cartridgeVelIndex, 4);
    // The velocity runs from "shell" to "shell_dir", a step of (0, 0.1, 0), and comes out 50 times
    // as long: 0.1 * 50 = 5.
    ExpectVector(own.cartridgeVel, Vector3(0, 5, 0));
    // "-" marks model optics without loading a model; an empty name marks nothing.
    EXPECT_TRUE(own.modelOpticsGiven);
    EXPECT_TRUE(own.opticsModel.IsNull());
    EXPECT_FALSE(laser->modelOpticsGiven);

    // Coinciding muzzle points fall back forward; the laser takes its own two points.
    ExpectVector(laser->muzzleDir, Vector3(0, 0, 1));
    // The irLaserPos and irLaserEnd entries name the good pair of points, so the beam keeps a real
    // direction although the muzzle of the same class fell back.
    ExpectVector(laser->irLaserDir, Vector3(0, 0.6f, 0.8f));
    // One mode for each class in OpticsModes, in config order: Near, then Far.
    ASSERT_EQ(laser->opticsModes.Size(), 2);
    ExpectVector(laser->opticsModes[0].cameraPos, Vector3(0.5f, 0.5f, 0.5f));
    // Near names "camera" for both position and direction. The zero difference falls back to
    // forward, as for the muzzle, and is reported too.
    ExpectVector(laser->opticsModes[0].cameraDir, Vector3(0, 0, 1));
    EXPECT_FALSE(laser->opticsModes[0].useModelOptics);
    // Far derives from Near and turns useModelOptics back on, so an inherited mode value can be
    // overridden.
    EXPECT_TRUE(laser->opticsModes[1].useModelOptics);
    EXPECT_STREQ(laser->GetAimCursor(true).name.CStr(), "aimOn");
    EXPECT_TRUE(laser->GetAimCursor(false).name.IsEmpty());

    rifle->ReleaseShapeUse();
    // One use is still open after the first release, so the weapon must stay registered; only the
    // second release removes it.
    EXPECT_TRUE(model->HasLoadHandler(rifle.GetRef()));
    rifle->ReleaseShapeUse();
    EXPECT_FALSE(model->HasLoadHandler(rifle.GetRef()));
    EXPECT_EQ(rifle->GetShapeUses(), 0);
  }
  // Without htMin the class's heat values replace the model's; with it the model keeps its own.
  EXPECT_FLOAT_EQ(model->GetConfigValues().htMax, 40.0f);
  // Rifle gives htMax 40 and no htMin, so htMin reads 0. Both are read after the last release, so
  // the values written to the model outlast the use.
  EXPECT_FLOAT_EQ(model->GetConfigValues().htMin, 0.0f);
  const Ref<WeaponType> warm = WeaponTypes().New("Warm");
  const Ref<LODShape> other = WeaponModel();
  warm->AddShapeUse(other.GetRef());
  // Warm states htMax 50, yet the model still reads 0, because the class also has htMin.
  EXPECT_FLOAT_EQ(other->GetConfigValues().htMax, 0.0f);
  warm->ReleaseShapeUse();
  // The report names the muzzle's class and both point names, which is enough to find the entry in
  // the config.
  EXPECT_TRUE(log_.AnyContains("Bad muzzle direction in Laser:'same'-'same'"));
  EXPECT_TRUE(log_.AnyContains("Bad camera direction in Laser:'camera'-'camera'"));
}

// The first part calls WeaponSourcePhase on a bare slot; the second goes through sources made by
// name, which must find the slot themselves in the entity that carries the weapon.
TEST_F(WeaponModelBinding, WeaponSourcesReadTheSlotThatHoldsTheWeapon) {
  const Ref<WeaponType> rifle = WeaponTypes().New("Rifle");
  Ref<MagazineType> mag30(new MagazineType("Mag30", 30));
  MagazineSlot slot;
  slot.weapon = rifle;
  // Without a magazine the phase is 0 even for the empty source, so "empty" means a magazine with
  // no rounds, not a missing one. A null slot gives 0 as well.
  EXPECT_EQ(WeaponSourcePhase(WSKIsEmpty, &slot), 0.0f);
  EXPECT_EQ(WeaponSourcePhase(WSKRevolving, nullptr), 0.0f);
  slot.magazine = new Magazine(mag30.GetRef());
  slot.magazine->SetAmmo(15);
  slot.magazine->reload = 0.5f;
  // The drum turns by rounds plus the part of a reload still under way, over the capacity: (15 +
  // 0.5) / 30.
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKRevolving, &slot), 15.5f / 30.0f);
  slot.magazine->reload = 1.5f;
  // A reload value above 1 counts as 1, here and in the drum, where 15 + 1 gives 16 / 30 rather
  // than 16.5 / 30.
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKReload, &slot), 1.0f);
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKRevolving, &slot), 16.0f / 30.0f);
  slot.reloadState = 0.25f;
  // With no magazine change under way, the phase is the slot's reloadState alone.
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKReloadMagazine, &slot), 0.25f);
  slot.magazine->reloadMagazine = 2.0f;
  slot.magazine->reloadMagazineTotal = 4.0f;
  // The part of the magazine change still to run is added to reloadState: 2 / 4 + 0.25 = 0.75.
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKReloadMagazine, &slot), 0.75f);
  slot.reloadState = 0.75f;
  // The sum 0.5 + 0.75 = 1.25 is capped at 1.
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKReloadMagazine, &slot), 1.0f);
  slot.magazine->SetAmmo(0);
  EXPECT_FLOAT_EQ(WeaponSourcePhase(WSKIsEmpty, &slot), 1.0f);

  // The sources by name read the entity's slot of this weapon.
  Ref<EntityAIType> type(new EntityAIType("Holder"));
  Ref<EntityAIFull> holder(new EntityAIFull(type.GetRef()));
  // Puts back the values from before the empty check, so the named source must give the 15.5 / 30
  // already seen from the direct call.
  slot.magazine->SetAmmo(15);
  slot.magazine->reload = 0.5f;
  holder->GetWeapons().magazineSlots.push_back(slot);
  const Ref<AnimationSource> revolving = rifle->CreateAnimationSource("REVOLVING");
  EXPECT_FLOAT_EQ(revolving->GetPhase(holder.GetRef(), holder->CurrentState()), 15.5f / 30.0f);
  log_.Clear();
  const Ref<AnimationSource> unknown = rifle->CreateAnimationSource("spin");
  // The same unknown name again: each creation writes its own report line, hence two lines for two
  // calls.
  const Ref<AnimationSource> again = rifle->CreateAnimationSource("spin");
  // An unknown name still yields a usable source, one driven by time, so callers get no null for a
  // misspelt config entry.
  EXPECT_NE(dynamic_cast<const AnimationSourceTime*>(unknown.GetRef()), nullptr);
  EXPECT_EQ(log_.Logs().size(), 2u);
  EXPECT_TRUE(log_.AnyContains("Rifle - unknown animation source spin"));
  EXPECT_NE(dynamic_cast<const AnimationSourceClockHour*>(rifle->CreateAnimationSource("clockhour").GetRef()), nullptr);
  // The count stays at two, which shows that a known name that is not a weapon source is accepted
  // without a report.
  EXPECT_EQ(log_.Logs().size(), 2u);
}

// Everything a load binds must go when the model unloads and come back when it loads again, while
// the weapon's use count stays at one throughout.
TEST_F(WeaponModelBinding, EachLoadOfTheModelWhileInUseBindsItsAnimationsAgain) {
  const Ref<WeaponType> weapon = WeaponTypes().New("Animated");
  const Ref<LODShape> model = anim_test::MakeSkinnedModel();
  // Set to 0 beforehand, so the kind 2 checked below can only come from binding the weapon.
  model->SetModelKind(0);
  // The skeletons are held here because hand animations are looked up by skeleton object. The
  // third is named by the left-over last item of handAnim and must find nothing.
  const Ref<Skeleton> skelA = SkeletonBank::NewByName("skelA");
  const Ref<Skeleton> skelB = SkeletonBank::NewByName("skelB");
  const Ref<Skeleton> skelC = SkeletonBank::NewByName("skelC");
  log_.Clear();
  weapon->AddShapeUse(model.GetRef());
  ASSERT_NE(weapon->GetModelObject(), nullptr);
  EXPECT_EQ(weapon->GetModelShape(), model.GetRef());
  // An index of -1 means no flash frame is chosen, the state in which a weapon object hides its
  // flash.
  EXPECT_EQ(weapon->GetModelObject()->GetFlashIndex(), -1);

  Ref<EntityAIType> type(new EntityAIType("Holder"));
  Ref<EntityAIFull> holder(new EntityAIFull(type.GetRef()));
  MagazineSlot slot;
  slot.weapon = weapon;
  slot.magazine = new Magazine(Ref<MagazineType>(new MagazineType("Mag30", 30)).GetRef());
  slot.magazine->SetAmmo(15);
  slot.magazine->reload = 0.5f;
  // Gives the sources an entity to read: a slot with this weapon, 15 of 30 rounds and half a
  // reload.
  holder->GetWeapons().magazineSlots.push_back(slot);

  // What a load of the model binds; `times` is how often it has loaded.
  const auto expectBound = [&](long times) {
    // The model names a skeleton: it animates skinned.
    EXPECT_EQ(model->ModelKind(), 2);
    // The "arm" selection has index 1 in both levels of the model; a level that is not bound reads
    // -1.
    EXPECT_EQ(weapon->fireAnimation.GetIndex(0), 1);
    EXPECT_EQ(weapon->fireAnimation.GetIndex(1), 1);
    const AnimationHolder* animations = weapon->GetAnimations();
    // A failed assertion leaves only this lambda, not the test, so the steps after the call still
    // run.
    ASSERT_NE(animations, nullptr);
    ASSERT_EQ(animations->Size(), 2);
    ASSERT_EQ(weapon->GetAnimationSources().Size(), 2);
    // Sources keep the order of the Animations class: Drum first, then Odd, whose unknown source
    // became a time source.
    EXPECT_FLOAT_EQ(weapon->GetAnimationSources()[0]->GetPhase(holder.GetRef(), holder->CurrentState()),
                    15.5f / 30.0f);
    EXPECT_NE(dynamic_cast<const AnimationSourceTime*>(weapon->GetAnimationSources()[1].GetRef()), nullptr);
    // The unknown source is reported once per creation.
    const auto logs = log_.Logs();
    // The log is not cleared between loads, so the count adds up: one line after the first load,
    // two after the second.
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "Animated - unknown animation source wobble"), times);
    // Pairs {skeleton, file}: the default extension is added, the odd last item ignored.
    ASSERT_EQ(weapon->NHandAnimations(), 2);
    ASSERT_NE(weapon->FindHandAnimation(skelA.GetRef()), nullptr);
    // "hold" gains the extension. "holdB.rtm" already has it and keeps a single one, but its key
    // comes back in lower case.
    EXPECT_STREQ(weapon->FindHandAnimation(skelA.GetRef())->GetKey().name.CStr(), "hold.rtm");
    ASSERT_NE(weapon->FindHandAnimation(skelB.GetRef()), nullptr);
    EXPECT_STREQ(weapon->FindHandAnimation(skelB.GetRef())->GetKey().name.CStr(), "holdb.rtm");
    EXPECT_EQ(weapon->FindHandAnimation(skelC.GetRef()), nullptr);
  };
  expectBound(1);

  // The bank lets the model go and brings it back while the weapon is still in use.
  LODShapeLoadHandler& handler = *weapon;
  // Levels go before the shape on unloading and come after it on loading, so a level is only ever
  // bound while the data of the whole shape is bound.
  for (int level = 0; level < model->NLevels(); level++) handler.LevelUnloaded(model.GetRef(), level);
  handler.ShapeUnloaded(model.GetRef());
  // All bindings are gone although the weapon is still in use, so nothing refers to levels that
  // are no longer loaded.
  EXPECT_EQ(weapon->fireAnimation.GetIndex(0), -1);
  EXPECT_EQ(weapon->GetAnimationSources().Size(), 0);
  EXPECT_EQ(weapon->NHandAnimations(), 0);
  EXPECT_EQ(weapon->FindHandAnimation(skelA.GetRef()), nullptr);
  handler.ShapeLoaded(model.GetRef());
  for (int level = 0; level < model->NLevels(); level++) handler.LevelLoaded(model.GetRef(), level);
  // The counts must again be exactly two. Four would mean the second load added to the first one's
  // entries.
  expectBound(2);

  // The single use ends here, which drops the model object, the handler registration and the hand
  // animations together.
  weapon->ReleaseShapeUse();
  EXPECT_EQ(weapon->GetModelObject(), nullptr);
  EXPECT_FALSE(model->HasLoadHandler(weapon.GetRef()));
  EXPECT_EQ(weapon->NHandAnimations(), 0);
}

// One level whose section 0 (selection "flash") shows frame 0 of a three-frame texture.
struct FlashModel {
  Ref<AnimatedTexture> frames = new AnimatedTexture;
  Ref<LODShape> model = new LODShape;

  FlashModel() {
    for (const char* n : {"flash0", "flash1", "flash2"}) frames->AddFrame(new Texture(n));
    Ref<Shape> level = new Shape;
    level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    ShapeSection section;
    // The section starts on frame 0 of the animated texture. The flash is shown by swapping this
    // texture for another frame of the same set.
    section.texture = frames->Get(0);
    level->Sections().Add(section);
    NamedSelection flash("flash", IndexSelection(), IndexSelection());
    // The selection holds no points or faces, only section 0, which is all that hiding it or
    // changing its texture needs.
    flash.Sections().Add(0);
    level->AddNamedSel(flash);
    model->AddShape(level.GetRef(), 1.0f);
  }
};

// An object that answers points of the parts it animates: the data it gave, as a point.
class PointOwner : public Object {
public:
  // Reads the data as an int, so whoever sets it must pass the address of one that outlives the
  // calls. Level and index are echoed in y and z, so the test can see that all three arguments
  // arrived unchanged.
  bool AnimatePartPoint(const void* data, int level, int index, Vector3& point) const override {
    point = Vector3(static_cast<float>(*static_cast<const int*>(data)), static_cast<float>(level),
                    static_cast<float>(index));
    return true;
  }
};

TEST_F(WeaponModelBinding, AWeaponObjectHidesOrShowsItsFlashAndAsksItsOwnerForPoints) {
  const FlashModel fixture;
  const Ref<LODShape>& model = fixture.model;
  LODShape::ConfigValues heat = model->GetConfigValues();
  heat.htMin = 3.0f;
  heat.htMax = 40.0f;
  heat.tBody = 30.0f;
  model->SetConfigValues(heat);
  Ref<EntityType> type(new EntityPlainType(""));
  Ref<WeaponObject> weapon(new WeaponObject(model.GetRef(), type.GetRef(), ObjectId(-1)));
  AnimationSection flash;
  // Init looks the selection up by name for the model, and InitLevel then binds it for level 0.
  // Both must be done before Animate uses the section.
  flash.Init(model.GetRef(), "flash");
  flash.InitLevel(model.GetRef(), 0);
  const Shape& level = *model->GetLevelLocked(0);

  // No owner: no points; the heat values after htMin are the object's own.
  Vector3 point;
  EXPECT_FALSE(weapon->GetAnimatedPoint(0, 2, point));
  // Of the three heat values set on the model, only htMin 3 shows through. The 40 and 30 do not
  // reach the object, which reports 0 for both.
  EXPECT_FLOAT_EQ(weapon->GetHtMin(), 3.0f);
  EXPECT_FLOAT_EQ(weapon->GetHtMax(), 0.0f);
  EXPECT_FLOAT_EQ(weapon->GetTBody(), 0.0f);

  const Ref<PointOwner> owner(new PointOwner);
  const int data = 7;
  // Index -1 hides the section and leaves its texture at frame 0. Indices 0 and 2 show that frame,
  // and 5, past the last of the three frames, falls back to frame 0.
  const struct {
    int flashIndex;
    bool hidden;
    int frame;
  } cases[] = {{-1, true, 0}, {2, false, 2}, {0, false, 0}, {5, false, 0}};
  for (const auto& c : cases) {
    weapon->SetAnimationState(owner.GetRef(), &data, &flash, c.flashIndex, 0.5f);
    // Animate writes the changed section into the context, not into the shared shape. A new
    // context for each case keeps a hidden flag or a frame from carrying over.
    AnimationContext context;
    weapon->Animate(context, 0, false, nullptr, 0.0f);
    const ShapeSection& drawn = context.Section(level, 0);
    EXPECT_EQ((drawn.special & drawflags::kSectionHidden) != 0, c.hidden) << c.flashIndex;
    EXPECT_EQ(drawn.texture.GetRef(), fixture.frames->Get(c.frame)) << c.flashIndex;
  }
  // The owner and data from the last case are still set: data 7, level 1 and index 2 come back as
  // the point (7, 1, 2).
  ASSERT_TRUE(weapon->GetAnimatedPoint(1, 2, point));
  ExpectVector(point, Vector3(7, 1, 2));
  // With null data the owner is not asked at all, although one is given. PointOwner reads through
  // the pointer, so asking it would crash.
  weapon->SetAnimationState(owner.GetRef(), nullptr, nullptr, -1, 0.0f);
  EXPECT_FALSE(weapon->GetAnimatedPoint(1, 2, point));
  // Without a flash section nothing is hidden.
  AnimationContext plain;
  weapon->Animate(plain, 0, false, nullptr, 0.0f);
  EXPECT_EQ(plain.Section(level, 0).special & drawflags::kSectionHidden, 0u);
}

TEST_F(WeaponModelBinding, AnOpticsModelDrawsAtInteriorDetailAndBindsTheMuzzleFireAnimation) {
  const Ref<WeaponType> weapon = WeaponTypes().New("Animated");
  MuzzleType& muzzle = *weapon->muzzles[0];
  const FlashModel fixture;
  const Ref<LODShape>& optics = fixture.model;
  Texture* texture = optics->GetLevelLocked(0)->Sections()[0].texture;
  // Checks the starting point, so the interior usage seen after the load must have been set by it.
  ASSERT_EQ(texture->GetUsageType(), TextureUsageDefault);
  // A muzzle is the load handler of its own optics model, just as the weapon is for the weapon
  // model. The calls are made directly, without registering it with the model.
  LODShapeLoadHandler& handler = muzzle;
  handler.ShapeLoaded(optics.GetRef());
  EXPECT_EQ(texture->GetUsageType(), TextureUsageInterior);
  EXPECT_NE(optics->Special() & 0x800000, 0);
  // The fire animation is the weapon's "arm" selection, which the optics model lacks; the
  // level binding follows the model's levels.
  handler.LevelLoaded(optics.GetRef(), 0);
  // Index -1 says the level has no such selection, while IsInitialized says the animation was set
  // up for this model. A missing selection is therefore no error.
  EXPECT_EQ(muzzle.fireAnimation.GetIndex(0), -1);
  EXPECT_TRUE(muzzle.fireAnimation.IsInitialized());
  handler.LevelUnloaded(optics.GetRef(), 0);
  // Unloading the shape resets the animation altogether, so it no longer counts as initialized
  // until the next load.
  handler.ShapeUnloaded(optics.GetRef());
  EXPECT_FALSE(muzzle.fireAnimation.IsInitialized());
}

// Stands outside the fixture, so it fills the global config itself and clears it at the end.
TEST(WeaponCursorLoad, AClassGivesItsValuesAndAnyOtherNameIsATexturePath) {
  ASSERT_EQ(config_test::ParseText(MainConfig(),
                                   "class CfgWeaponCursors {"
                                   " class cross { texture = \"\\ui\\cross\"; fade = 0.25; color[] = {1, 0, 0, 1};"
                                   " shadowEnabled = 0; class Sections { class Left { uMin = 0; vMin = 0.1; uMax = 0.5;"
                                   " vMax = 1; xOffset = -1; yOffset = 0; }; class Right { uMin = 0.5; vMin = 0;"
                                   " uMax = 1; vMax = 0.9; xOffset = 1; yOffset = 0.5; }; }; };"
                                   " class plain { texture = \"\\ui\\plain\"; fade = 0.5; class Sections {}; }; };"),
            0);
  WeaponCursor cross;
  cross.Load("cross");
  EXPECT_FLOAT_EQ(cross.fade, 0.25f);
  // The colour is listed as red, green, blue, alpha and packed with alpha in the top byte: {1, 0,
  // 0, 1} becomes 0xFFFF0000.
  EXPECT_EQ(cross.colour.Value(), 0xFFFF0000u);
  EXPECT_EQ(cross.shadow, 0);
  ASSERT_EQ(cross.sections.Size(), 2);
  // Sections keep config order, Left then Right. The values checked differ between the two, so
  // swapped sections or mixed-up fields would show.
  EXPECT_FLOAT_EQ(cross.sections[0].vMin, 0.1f);
  EXPECT_FLOAT_EQ(cross.sections[0].xOffset, -1.0f);
  EXPECT_FLOAT_EQ(cross.sections[1].vMax, 0.9f);
  EXPECT_FLOAT_EQ(cross.sections[1].yOffset, 0.5f);

  // Without colour and shadow the defaults stay; no sections draw the picture whole.
  WeaponCursor plain;
  plain.Load("plain");
  EXPECT_FLOAT_EQ(plain.fade, 0.5f);
  EXPECT_EQ(plain.colour.Value(), 0xFFFFFFFFu);
  // A shadow of 2 is what a new cursor has when its class does not mention one, as opposed to the
  // 0 that shadowEnabled = 0 gives.
  EXPECT_EQ(plain.shadow, 2);
  EXPECT_EQ(plain.sections.Size(), 0);

  // A name no class defines: fade 1 and no sections; colour and shadow are kept.
  cross.Load("\\ui\\other");
  EXPECT_FLOAT_EQ(cross.fade, 1.0f);
  EXPECT_EQ(cross.sections.Size(), 0);
  // Loads into the cursor that already held "cross". Its red colour and shadow 0 remain, so a
  // reused cursor does not look the same as a new one loaded with the same path.
  EXPECT_EQ(cross.colour.Value(), 0xFFFF0000u);
  EXPECT_EQ(cross.shadow, 0);
  // The name is kept exactly as passed, so it can serve as the texture's path.
  EXPECT_STREQ(cross.name.CStr(), "\\ui\\other");
  MainConfig().Clear();
}

}  // namespace
