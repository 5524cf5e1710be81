// A soldier posed on a small skinned model: the bending transforms reach the bones of their
// masks, bones and points take weapon and body aiming in opposite orders, and the drawing's
// bone query is the soldier's pose.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/model/animation/animation_fixture.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity_services.hpp"
#include "entity/object_typed.hpp"
#include "entity/proxy_list.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/shape_bank.hpp"
#include "model/special_levels.hpp"
#include "render/scene.hpp"
#include "render_base/light_reflector.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/face/face_animation.hpp"
#include "sim/soldier/face/head_type.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/soldier/soldier_model_fixture.hpp"

namespace {

const char* kPoseClasses = R"(
class PoseGestures {
  class ManActions {};
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; }; };
  class BlendAnims { empty[] = {}; };
  class States { class GIdle : MoveBase { actions = "NoActions"; canPullTrigger = 1; }; };
};
class PoseGraph {
  gestures = "PoseGestures";
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; };
  };
  class BlendAnims { empty[] = {}; aimMask[] = {}; bodyMask[] = {}; };
  class States { class Stand : MoveBase { canPullTrigger = 1; aiming = "aimMask"; aimingBody = "bodyMask"; limitGunMovement = 1; }; };
};
class CfgVehicles {
  class PoseMan {
    scope = 2; model = "test\\poseman"; simulation = "soldier"; moves = "PoseGraph";
    isMan = 1; minGunElev = -45; maxGunElev = 60; minGunTurn = -10; maxGunTurn = 10;
    minGunTurnAI = -30; maxGunTurnAI = 30; minHeadTurnAI = -70; maxHeadTurnAI = 70;
    canHideBodies = 0; canDeactivateMines = 0; useInternalLODInVehicles = 0;
    lyingLimitSpeedHiding = 0; crouchProbabilityHiding = 0; lyingLimitSpeedCombat = 0;
    crouchProbabilityCombat = 0; lyingLimitSpeedStealth = 0; maxTurnAngularVelocity = 3;
    costTurnCoef = 1; hitSounds[] = {}; vegetationSounds[] = {}; additionalSound[] = {"", 0, 1};
    memoryPointAimingAxis = "aimAxis"; memoryPointLeaningAxis = "leanAxis";
  };
};
)";

void Bind(Shape& level, int vertex, int levelBone) {
  VertexBoneWeights& w = level.Data().boneWeights[vertex];
  w.count = 1;
  w.entries[0].bone = static_cast<uint8_t>(levelBone);
  w.entries[0].weight = 255;
}

// Bones pelvis (0) and spine (1); level 0 has a vertex on each; the memory level holds the two
// axis points and a point "tip" carried by the spine.
void FillSoldierModel(LODShape& model) {
  Ref<Shape> body = new Shape;
  body->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  body->AddVertex(Vector3(0, 1.5f, 0), Vector3(0, 1, 0), 0, 0, 0);
  Ref<Shape> memory = new Shape;
  memory->AddVertex(Vector3(0, 1.4f, 0.1f), Vector3(0, 1, 0), 0, 0, 0);
  memory->AddVertex(Vector3(0, 1.0f, 0), Vector3(0, 1, 0), 0, 0, 0);
  memory->AddVertex(Vector3(0.1f, 1.5f, 0.5f), Vector3(0, 1, 0), 0, 0, 0);
  anim_test::AddSelection(*memory, "aimAxis", {0});
  anim_test::AddSelection(*memory, "leanAxis", {1});
  anim_test::AddSelection(*memory, "tip", {2});
  for (Shape* level : {body.GetRef(), memory.GetRef()}) {
    level->SubSkeletonToSkeleton().Add(0);
    level->SubSkeletonToSkeleton().Add(1);
    level->SkeletonToSubSkeleton().Resize(2);
    level->SkeletonToSubSkeleton()[0].Add(0);
    level->SkeletonToSubSkeleton()[1].Add(1);
    level->Data().boneWeights.Resize(level->NVertices());
  }
  Bind(*body, 0, 0);
  Bind(*body, 1, 1);
  Bind(*memory, 0, 1);
  Bind(*memory, 1, 0);
  Bind(*memory, 2, 1);
  model.AddShape(body.GetRef(), 1.0f);
  model.AddShape(memory.GetRef(), Resolution::kMemory);
  model.ScanSpecialLevels();
  model.SetModelKind(2);
  Ref<Skeleton> skeleton = new Skeleton("poseman");
  skeleton->AddBone("pelvis", -1);
  skeleton->AddBone("spine", 0);
  model.SetSkeleton(skeleton.GetRef());
}

class SoldierSkeletonTest : public soldier_test::SoldierModelFixture {
protected:
  void SetUp() override { Make(FillSoldierModel); }
  void Make(void (*fill)(LODShape&)) {
    MakeSoldier(kPoseClasses, "PoseMan", fill);
    ASSERT_GE(type_->aimingAxisPoint, 0);
    // Both masks move the spine fully.
    const MovesTypeMan& graph = *type_->GetMovesType();
    auto* info = static_cast<MoveInfoMan*>(graph.GetMoveInfo(graph.GetMoveIndex("Stand")));
    info->aiming->Items().Resize(0);
    info->aiming->Items().Add({1, 1.0f});
    info->aimingBody->Items().Resize(0);
    info->aimingBody->Items().Add({1, 1.0f});
    man_->MovesBlend().primary.move.id = graph.GetMoveIndex("Stand");
  }
};

TEST_F(SoldierSkeletonTest, BonesTakeWeaponAimingBeforeBodyAimingAndPointsTheOtherWayRound) {
  // Two turns about different pivots: they do not commute.
  Matrix4P aim, body;
  aim.SetRotationY(0.5f);
  ManVisualState::Repivot(aim, Vector3(0, 1.4f, 0.1f));
  body.SetRotationX(0.4f);
  ManVisualState::Repivot(body, Vector3(0, 1.0f, 0));
  State().aimingTransform = aim;
  State().aimingBodyTransform = body;
  State().aimingIdentity = false;

  AutoArray<Matrix4P> bones;
  ASSERT_TRUE(man_->PrepareBoneMatrices(bones, State(), *model_, 0));
  ASSERT_EQ(bones.Size(), 2);
  EXPECT_EQ(bones[0], M4Identity);
  const Vector3 tip(0.1f, 1.5f, 0.5f);
  anim_test::ExpectNear(bones[1].TransformPoint(tip), body.TransformPoint(aim.TransformPoint(tip)));

  const Vector3 point = man_->AnimatePoint(State(), model_->FindMemoryLevel(), 2);
  anim_test::ExpectNear(point, aim.TransformPoint(body.TransformPoint(tip)));
  EXPECT_GT((point - bones[1].TransformPoint(tip)).Size(), 0.01f);

  // The drawing asks the soldier through the object's bone query.
  Matrix4P drawn[8];
  int count = 0;
  ASSERT_TRUE(man_->GetBoneMatrices(State(), 0, drawn, 8, count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(drawn[1], bones[1]);

  // With the aiming flagged identity nothing bends.
  State().aimingIdentity = true;
  ASSERT_TRUE(man_->PrepareBoneMatrices(bones, State(), *model_, 0));
  EXPECT_EQ(bones[1], M4Identity);
}

TEST_F(SoldierSkeletonTest, OneBoneIsPosedAsTheSkeletonPassPosesItByItsMaskWeights) {
  Matrix4P aim, body;
  aim.SetRotationY(0.5f);
  ManVisualState::Repivot(aim, Vector3(0, 1.4f, 0.1f));
  body.SetRotationX(0.4f);
  ManVisualState::Repivot(body, Vector3(0, 1.0f, 0));
  State().aimingTransform = aim;
  State().aimingBodyTransform = body;
  State().aimingIdentity = false;
  AutoArray<Matrix4P> bones;
  ASSERT_TRUE(man_->PrepareBoneMatrices(bones, State(), *model_, 0));
  const Vector3 tip(0.1f, 1.5f, 0.5f);
  Matrix4P spine = M4Identity;
  man_->AnimateBoneMatrix(spine, State(), 0, 1);
  anim_test::ExpectNear(spine.TransformPoint(tip), bones[1].TransformPoint(tip));
  Matrix4P pelvis = M4Identity;
  man_->AnimateBoneMatrix(pelvis, State(), 0, 0);
  EXPECT_EQ(pelvis, M4Identity) << "in no mask";
  // No bone: the matrix as given.
  Matrix4P given;
  given.SetRotationZ(0.3f);
  Matrix4P none = given;
  man_->AnimateBoneMatrix(none, State(), 0, -1);
  EXPECT_EQ(none, given);
  // Half the weapon aiming, none of the body's: the bone halfway between.
  const MovesTypeMan& graph = *type_->GetMovesType();
  auto* info = static_cast<MoveInfoMan*>(graph.GetMoveInfo(graph.GetMoveIndex("Stand")));
  info->aiming->Items()[0].weight = 0.5f;
  info->aimingBody->Items()[0].weight = 1e-7f;
  Matrix4P half = given;
  man_->AnimateBoneMatrix(half, State(), 0, 1);
  const Vector3 p = given.TransformPoint(tip);
  anim_test::ExpectNear(half.TransformPoint(tip), (aim.TransformPoint(p) + p) * 0.5f);
  // With the aiming flagged identity the bone keeps the moves' pose.
  State().aimingIdentity = true;
  Matrix4P straight = given;
  man_->AnimateBoneMatrix(straight, State(), 0, 1);
  EXPECT_EQ(straight, given);
}

// A model worn on the soldier's skeleton (a head, goggles): its one level holds a vertex on the
// spine only, so its level's bone table differs from the body's.
Ref<LODShape> WornModel(Skeleton* skeleton) {
  Ref<LODShape> worn = new LODShape;
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(0, 1.6f, 0), Vector3(0, 1, 0), 0, 0, 0);
  level->SubSkeletonToSkeleton().Add(1);
  level->SkeletonToSubSkeleton().Resize(2);
  level->SkeletonToSubSkeleton()[1].Add(0);
  level->Data().boneWeights.Resize(1);
  Bind(*level, 0, 0);
  worn->AddShape(level.GetRef(), 1.0f);
  worn->ScanSpecialLevels();
  worn->SetModelKind(2);
  worn->SetSkeleton(skeleton);
  return worn;
}

// The body's aiming turned 0.4 rad about the side axis through (0, 1, 0).
void TurnBodyAiming(ManVisualState& state) {
  Matrix4P body;
  body.SetRotationX(0.4f);
  ManVisualState::Repivot(body, Vector3(0, 1.0f, 0));
  state.aimingBodyTransform = body;
  state.aimingIdentity = false;
}

// The body model with one weapon proxy in level 0, carried by the spine, placed off the bone's
// pivots and turned, so that any turn of the spine moves it.
Matrix4P RiflePlace() {
  Matrix4P place;
  place.SetRotationY(0.2f);
  place.SetPosition(Vector3(0.2f, 1.3f, 0.4f));
  return place;
}
void FillSoldierModelWithRifle(LODShape& model) {
  FillSoldierModel(model);
  Ref<ProxyObject> rifle = new ProxyObject("x\\rifle");
  rifle->transform = RiflePlace();
  rifle->UpdateInverse();
  rifle->bone = 1;
  model.GetLevelLocked(0)->Proxies().Add(rifle);
}
Object* MakeRifleProxy(const char*, const char*) { return new ObjectTyped(nullptr, nullptr, ObjectId(), 0); }

class SoldierWeaponProxyTest : public SoldierSkeletonTest {
protected:
  void SetUp() override {
    previousMaker_ = SetProxyObjectMaker(&MakeRifleProxy);
    Make(FillSoldierModelWithRifle);
    ASSERT_EQ(type_->ProxyCount(0), 1);
    ASSERT_NE(type_->GetProxy(0, 0)->object, nullptr);
    // The proxy's object has no type to tell its container; the rifle's proxy is set here.
    type_->primaryWeaponProxy = 0;
    WeaponsState& weapons = man_->GetWeapons();
    weapons.weapons.clear();
    weapons.magazineSlots.clear();
    for (int bits : {kWeaponTypePrimary, kWeaponTypeHandGun}) {
      Ref<WeaponType> weapon(new WeaponType(bits == kWeaponTypePrimary ? "Rifle" : "Pistol"));
      weapon->type = bits;
      Ref<MuzzleType> muzzle(new MuzzleType("Muzzle"));
      muzzle->cartridgePos = Vector3(0.05f, 0.0f, 0.1f);
      muzzle->cartridgeVel = Vector3(1.0f, 0.0f, 0.0f);
      muzzle->cartridgePosIndex = muzzle->cartridgeVelIndex = 0;
      weapon->muzzles.Add(muzzle);
      weapons.weapons.push_back(weapon);
      MagazineSlot slot;
      slot.weapon = weapon;
      slot.muzzle = muzzle;
      weapons.magazineSlots.push_back(slot);
    }
    man_->GetPrimaryGunnerTurret(context_);
  }
  void TearDown() override {
    SetProxyObjectMaker(previousMaker_);
    SoldierSkeletonTest::TearDown();
  }
  ProxyObjectMaker previousMaker_ = nullptr;
  TurretContext context_;
};

TEST_F(SoldierWeaponProxyTest, TheRifleOnTheSpineFollowsThePoseOfItsBone) {
  const Matrix4P place = type_->GetProxy(0, 0)->object->Transform();
  const Vector3 muzzle(0.0f, 0.05f, 0.6f);
  Matrix4P rest;
  ASSERT_TRUE(man_->GetWeaponProxyTransform(State(), context_, 0, rest));
  anim_test::ExpectNear(rest.TransformPoint(muzzle), place.TransformPoint(muzzle));

  // The weapon aiming turns the spine: the rifle turns with it, as the drawn spine does.
  Matrix4P aim;
  aim.SetRotationY(0.5f);
  ManVisualState::Repivot(aim, Vector3(0, 1.4f, 0.1f));
  State().aimingTransform = aim;
  State().aimingIdentity = false;
  TurnBodyAiming(State());
  AutoArray<Matrix4P> bones;
  ASSERT_TRUE(man_->PrepareBoneMatrices(bones, State(), *model_, 0));
  Matrix4P posed;
  ASSERT_TRUE(man_->GetWeaponProxyTransform(State(), context_, 0, posed));
  anim_test::ExpectNear(posed.TransformPoint(muzzle), bones[1].TransformPoint(place.TransformPoint(muzzle)));
  EXPECT_GT((posed.TransformPoint(muzzle) - rest.TransformPoint(muzzle)).Size(), 0.1f);

  // The spent case leaves from the posed rifle, in the world.
  Matrix4P eject;
  Vector3 velocity;
  ASSERT_TRUE(man_->GetCartridgePos(context_, 0, eject, velocity));
  const Matrix4P world = man_->GetRenderTransform() * posed;
  anim_test::ExpectNear(eject.Position(), world.TransformPoint(Vector3(0.05f, 0.0f, 0.1f)));

  // A slot out of range, a weapon without a proxy on him, or another seat's weapons: none.
  Matrix4P out;
  EXPECT_FALSE(man_->GetWeaponProxyTransform(State(), context_, 2, out));
  EXPECT_FALSE(man_->GetWeaponProxyTransform(State(), context_, 1, out)) << "the pistol has no proxy";
  WeaponsState other;
  TurretContext elsewhere = context_;
  elsewhere.weapons = &other;
  EXPECT_FALSE(man_->GetWeaponProxyTransform(State(), elsewhere, 0, out));
}

// The selected muzzle's point and direction come from the rifle as his pose holds it, carried
// into the world by his frame.
TEST_F(SoldierWeaponProxyTest, TheMuzzleIsWhereThePosedRifleHoldsIt) {
  MuzzleType& muzzle = *man_->GetWeapons().magazineSlots[0].muzzle.GetRef();
  muzzle.muzzlePos = Vector3(0.0f, 0.05f, 0.6f);
  muzzle.muzzleEnd = Vector3(0.1f, 0.05f, 0.2f);
  Matrix4P frame;
  frame.SetRotationY(0.7f);
  frame.SetPosition(Vector3(10.0f, 1.0f, -4.0f));
  man_->SetTransform(frame);
  Vector3 position, direction;
  man_->GetWeapons().currentWeapon = -1;
  EXPECT_FALSE(man_->GetWeaponMuzzle(context_, position, direction)) << "nothing selected";
  man_->GetWeapons().currentWeapon = 1;
  EXPECT_FALSE(man_->GetWeaponMuzzle(context_, position, direction)) << "the pistol has no proxy";
  man_->GetWeapons().currentWeapon = 0;

  Matrix4P aim;
  aim.SetRotationY(0.5f);
  ManVisualState::Repivot(aim, Vector3(0, 1.4f, 0.1f));
  State().aimingTransform = aim;
  State().aimingIdentity = false;
  TurnBodyAiming(State());
  Matrix4P posed;
  ASSERT_TRUE(man_->GetWeaponProxyTransform(State(), context_, 0, posed));
  ASSERT_TRUE(man_->GetWeaponMuzzle(context_, position, direction));
  const Matrix4P world = frame * posed;
  anim_test::ExpectNear(position, world.TransformPoint(muzzle.muzzlePos));
  anim_test::ExpectNear(direction, (world.Orientation() * Vector3(-0.1f, 0.0f, 0.4f)).Normalized());
  EXPECT_NEAR(direction.Size(), 1.0f, 1e-5f);
  // The pose turns it: not where the rifle rests on the model.
  const Matrix4P rest = frame * type_->GetProxy(0, 0)->object->Transform();
  EXPECT_GT((position - rest.TransformPoint(muzzle.muzzlePos)).Size(), 0.1f);
  // Points that coincide leave the muzzle's own axis.
  muzzle.muzzleEnd = muzzle.muzzlePos;
  ASSERT_TRUE(man_->GetWeaponMuzzle(context_, position, direction));
  anim_test::ExpectNear(direction, (world.Orientation() * muzzle.muzzleDir).Normalized());
}

namespace {
class LaserScene : public EntityServices {
public:
  LaserScene() : previous_(SetEntityServices(this)) {}
  ~LaserScene() override { SetEntityServices(previous_); }
  Scene* GetScene() const override { return const_cast<Scene*>(&scene); }
  Scene scene;

private:
  EntityServices* previous_;
};
class PlayerIs : public PlayerControlInput {
public:
  bool IsPlayerPerson(const Man& man) const override { return &man == player; }
  const Man* player = nullptr;
};
}  // namespace

// Every frame the laser's beam leaves the laser point of the rifle where he holds it, along the
// rifle's laser axis; another soldier's beam sinks with him into high grass, the player's does
// not. Dead, switched off or on a weapon without a laser, the beam leaves the scene.
TEST_F(SoldierWeaponProxyTest, TheLaserBeamLeavesThePosedRifleEveryFrame) {
  MuzzleType& muzzle = *man_->GetWeapons().magazineSlots[0].muzzle.GetRef();
  muzzle.irDistance = 100.0f;
  muzzle.irLaserPos = Vector3(0.02f, 0.08f, 0.4f);
  muzzle.irLaserDir = Vector3(0.0f, 0.1f, 2.0f);
  Matrix4P frame;
  frame.SetRotationY(0.7f);
  frame.SetPosition(Vector3(10.0f, 1.0f, -4.0f));
  man_->SetTransform(frame);
  man_->GetWeapons().currentWeapon = 0;
  man_->coverGrassHeight = 0.3f;
  man_->ir = true;
  man_->lightWanted = true;  // the rifle has no light
  Soldier& soldier = dynamic_cast<Soldier&>(*man_);
  LaserScene services;
  AutoArray<Scene::IRLaser>& lasers = services.scene.IRLasers();

  const Matrix4P place = frame * type_->GetProxy(0, 0)->object->Transform();
  const Vector3 start = place.TransformPoint(muzzle.irLaserPos);
  const Vector3 along = (place.Orientation() * muzzle.irLaserDir).Normalized();
  soldier.UpdateAttachedLights();
  ASSERT_EQ(lasers.Size(), 1);
  EXPECT_EQ(lasers[0].owner, man_.GetRef());
  anim_test::ExpectNear(lasers[0].origin, start - Vector3(0.0f, 0.3f, 0.0f));
  anim_test::ExpectNear(lasers[0].direction, along);
  EXPECT_FALSE(man_->lightWanted);

  // The player's own, and the next frame moves the beam rather than adding one.
  PlayerIs input;
  input.player = man_.GetRef();
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  soldier.UpdateAttachedLights();
  SetPlayerControlInput(previous);
  ASSERT_EQ(lasers.Size(), 1);
  anim_test::ExpectNear(lasers[0].origin, start);

  struct Case {
    const char* what;
    bool ir;
    float range;
    float damage;
  };
  const Case cases[] = {
      {"switched off", false, 100.0f, 0.0f},
      {"no laser on the rifle", true, 0.0f, 0.0f},
      {"dead", true, 100.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    man_->ir = true;
    soldier.UpdateAttachedLights();
    ASSERT_EQ(lasers.Size(), 1);
    man_->ir = c.ir;
    muzzle.irDistance = c.range;
    man_->SetTotalDamage(c.damage);
    soldier.UpdateAttachedLights();
    EXPECT_EQ(lasers.Size(), 0);
    EXPECT_FALSE(man_->ir);
    muzzle.irDistance = 100.0f;
    man_->SetTotalDamage(0.0f);
  }
}

// The weapon light: wanted on a rifle with a light, a reflector shines from the rifle's light
// point where he holds it, along its axis, among the scene's lights; once no longer wanted it
// goes out and leaves the scene.
TEST_F(SoldierWeaponProxyTest, TheWeaponLightShinesFromThePosedRifleUntilSwitchedOff) {
  MuzzleType& muzzle = *man_->GetWeapons().magazineSlots[0].muzzle.GetRef();
  Ref<FlashLigthInfo> torch(new FlashLigthInfo);
  torch->resolvedPosition = Vector3(0.03f, 0.05f, 0.5f);
  torch->resolvedDirection = Vector3(0.0f, 0.0f, 1.0f);
  torch->brightness = 0.2f;
  torch->angle = 30.0f;
  muzzle.flashLight = torch;
  Matrix4P frame;
  frame.SetRotationY(0.7f);
  frame.SetPosition(Vector3(10.0f, 1.0f, -4.0f));
  man_->SetTransform(frame);
  man_->GetWeapons().currentWeapon = 0;
  man_->lightWanted = true;
  Soldier& soldier = dynamic_cast<Soldier&>(*man_);
  LaserScene services;

  soldier.UpdateAttachedLights();
  ASSERT_NE(man_->flashlight.GetRef(), nullptr);
  const Matrix4P place = frame * type_->GetProxy(0, 0)->object->Transform();
  anim_test::ExpectNear(man_->flashlight->GetPosition(), place.TransformPoint(torch->resolvedPosition));
  anim_test::ExpectNear(man_->flashlight->GetDirection(), (place.Orientation() * torch->resolvedDirection).Normalized());
  EXPECT_NEAR(man_->flashlight->GetBrightnessValue(), 0.2f, 1e-5f);
  const auto shining = [&] {
    int n = 0;
    for (int i = 0; i < services.scene.FirstLightLinks().Size(); i++) n += services.scene.FirstLightLinks()[i] != nullptr;
    return n;
  };
  EXPECT_EQ(shining(), 1);
  const LightReflector* first = man_->flashlight.GetRef();
  soldier.UpdateAttachedLights();
  EXPECT_EQ(man_->flashlight.GetRef(), first) << "the next frame moves the same light";
  EXPECT_EQ(shining(), 1);

  man_->lightWanted = false;
  soldier.UpdateAttachedLights();
  EXPECT_EQ(man_->flashlight.GetRef(), nullptr);
  EXPECT_EQ(shining(), 0);
  muzzle.flashLight = nullptr;
}

// Shots leave the posed rifle (bullets from the muzzle's rear point, other rounds from its
// front), a thrown round without a proxy from his hand, anything else from his eye, and without
// points from where he stands. The weapon points along the posed rifle's muzzle or optics; a
// thrown round without a proxy goes along (0, 0.4, 1) turned by body and weapon aiming, any other
// along the weapon aiming's forward turned by the body aiming.
TEST_F(SoldierWeaponProxyTest, ShotsLeaveThePosedRifleOrHisHandOrHisEye) {
  WeaponsState& weapons = man_->GetWeapons();
  MuzzleType& rifle = *weapons.magazineSlots[0].muzzle.GetRef();
  rifle.muzzlePos = Vector3(0.0f, 0.05f, 0.6f);
  rifle.muzzleEnd = Vector3(0.0f, 0.05f, 0.2f);
  OpticsModePars scope;
  scope.cameraDir = Vector3(0.0f, 0.6f, 0.8f);
  rifle.opticsModes.Add(scope);
  const auto load = [&](int slot, AmmoSimulation kind) {
    Ref<MagazineType> magazine(new MagazineType("Mag", 1));
    magazine->ammo = new AmmoType("Round");
    magazine->ammo->simulation = kind;
    weapons.magazineSlots[static_cast<size_t>(slot)].magazine = new Magazine(magazine);
  };
  // A turned pose, so that the posed rifle is not where it rests on the model.
  Matrix4P aim;
  aim.SetRotationY(0.5f);
  ManVisualState::Repivot(aim, Vector3(0, 1.4f, 0.1f));
  Matrix4P body;
  body.SetRotationX(-0.3f);
  State().aimingTransform = aim;
  State().aimingBodyTransform = body;
  State().aimingIdentity = false;
  TurnBodyAiming(State());
  Matrix4P posed;
  ASSERT_TRUE(man_->GetWeaponProxyTransform(State(), context_, 0, posed));

  load(0, AmmoShotBullet);
  anim_test::ExpectNear(man_->GetWeaponPoint(context_, 0), posed.TransformPoint(rifle.muzzleEnd));
  load(0, AmmoShotShell);
  anim_test::ExpectNear(man_->GetWeaponPoint(context_, 0), posed.TransformPoint(rifle.muzzlePos));
  EXPECT_GT((posed.TransformPoint(rifle.muzzlePos) - type_->GetProxy(0, 0)->object->Transform().TransformPoint(rifle.muzzlePos)).Size(), 0.1f);

  // The pistol has no proxy: his hand ("tip") for a thrown round, else his eye ("leanAxis" stands
  // for it), else where he stands.
  type_->handGrenadePoint = 2;
  type_->pilotPoint = 1;
  load(1, AmmoShotShell);
  anim_test::ExpectNear(man_->GetWeaponPoint(context_, 1), man_->AnimatePoint(State(), model_->FindMemoryLevel(), 2));
  load(1, AmmoShotBullet);
  anim_test::ExpectNear(man_->GetWeaponPoint(context_, 1), man_->AnimatePoint(State(), model_->FindMemoryLevel(), 1));
  type_->handGrenadePoint = type_->pilotPoint = -1;
  anim_test::ExpectNear(man_->GetWeaponPoint(context_, 1), Vector3(0.0f, 0.0f, 0.0f));
  anim_test::ExpectNear(man_->GetWeaponPoint(context_, 7), Vector3(0.0f, 0.0f, 0.0f));

  // Directions.
  anim_test::ExpectNear(man_->GetWeaponForward(State(), 0, true), posed.Orientation() * Vector3(0.0f, 0.0f, 1.0f));
  anim_test::ExpectNear(man_->GetWeaponForward(State(), 0, false), posed.Orientation() * scope.cameraDir);
  const Matrix3 b = State().aimingBodyTransform.Orientation(), a = State().aimingTransform.Orientation();
  load(1, AmmoShotShell);
  const Vector3 thrown = man_->GetWeaponForward(State(), 1, true);
  anim_test::ExpectNear(thrown, b * (a * Vector3(0.0f, 0.4f, 1.0f).Normalized()));
  EXPECT_GT(thrown[1], (b * a.Direction())[1]) << "a thrown round leaves a little upward";
  load(1, AmmoShotBullet);
  anim_test::ExpectNear(man_->GetWeaponForward(State(), 1, true), b * a.Direction());
  anim_test::ExpectNear(man_->GetWeaponForward(State(), 7, true), b * a.Direction());

  // The pivot is the aiming axis point as posed (the spine carries it); none without the point.
  const int axis = type_->aimingAxisPoint;
  const Vector3 pivot = man_->GetWeaponPivot(State(), context_);
  anim_test::ExpectNear(pivot, man_->AnimatePoint(State(), model_->FindMemoryLevel(), axis));
  EXPECT_GT((pivot - Vector3(0.0f, 1.4f, 0.1f)).Size(), 0.05f) << "posed, not at rest";
  type_->aimingAxisPoint = -1;
  anim_test::ExpectNear(man_->GetWeaponPivot(State(), context_), Vector3(0.0f, 0.0f, 0.0f));
  type_->aimingAxisPoint = axis;

  // The weapon as drawn points along the posed rifle's muzzle, turned by how he stands in the
  // world; the hand gun without a proxy along his aiming turns. His gun's angles alone would
  // miss the pose.
  const Matrix3 facing = Matrix3::RotationY(0.8f);
  man_->SetOrientation(facing);
  const Vector3 drawn = man_->GetWeaponDirectionDrawn(context_, 0);
  anim_test::ExpectNear(drawn, facing * (posed.Orientation() * Vector3(0.0f, 0.0f, 1.0f)));
  EXPECT_GT((drawn - man_->GetWeaponDirectionRender(context_, 0)).Size(), 0.1f) << "the pose, not the gun angles";
  anim_test::ExpectNear(man_->GetWeaponDirectionDrawn(context_, 1), facing * (b * a.Direction()));
  man_->SetOrientation(M3Identity);
}

// The gunner view looks from the optics camera on the posed rifle: its point and direction in
// the rifle's frame, shifted by the recoil and the weapon's pitch rate. Through usable optics the
// view sits no more than 0.1 m ahead of his eye and is level; without a proxy it looks from the
// eye along the aiming turn.
TEST_F(SoldierWeaponProxyTest, TheGunnerViewLooksFromTheOpticsCameraOnThePosedRifle) {
  MuzzleType& muzzle = *man_->GetWeapons().magazineSlots[0].muzzle.GetRef();
  OpticsModePars mode;
  mode.cameraPos = Vector3(0.0f, 0.1f, 0.5f);
  mode.cameraDir = Vector3(0.0f, 0.2f, 1.0f).Normalized();
  muzzle.opticsModes.Add(mode);
  type_->pilotPoint = 2;
  const int memory = model_->FindMemoryLevel();
  man_->GetWeapons().currentWeapon = 0;
  Matrix4P rifle;
  ASSERT_TRUE(man_->GetWeaponProxyTransform(State(), context_, 0, rifle));
  const Matrix4P camera = man_->GetWeaponCameraTransform(State(), 0);
  anim_test::ExpectNear(camera.Position(), rifle.TransformPoint(mode.cameraPos));
  anim_test::ExpectNear(camera.Direction(), rifle.Rotate(mode.cameraDir).Normalized());

  man_->recoilShift = 0.01f, man_->gunXRotSpeed = 1.0f, man_->gunYRotSpeed = 0.0f;
  muzzle.optics = false;
  ASSERT_FALSE(man_->CanUseOptics(State(), man_.GetRef()));
  Matrix4P view = man_->GetCameraTransform(1);
  anim_test::ExpectNear(view.Position(), camera.Position() + Vector3(0.0f, 0.004f, 0.02f));
  anim_test::ExpectNear(view.Direction(), camera.Direction());

  muzzle.optics = true;
  const MovesTypeMan& graph = *type_->GetMovesType();
  static_cast<MoveInfoMan*>(graph.GetMoveInfo(graph.GetMoveIndex("Stand")))->enableOptics = kWeaponTypePrimary;
  ASSERT_TRUE(man_->CanUseOptics(State(), man_.GetRef()));
  view = man_->GetCameraTransform(1);
  const Vector3 eye = man_->AnimatePoint(State(), memory, 2);
  ASSERT_GT((camera.Position() - eye).DotProduct(camera.Direction()), 0.2f) << "the scope sits well ahead of his eye";
  EXPECT_NEAR((view.Position() - eye).DotProduct(view.Direction()), 0.1f, 1e-4f) << "pulled back along the view";
  EXPECT_NEAR(view.Aside().y, 0.0f, 1e-5f) << "level with the world";
  anim_test::ExpectNear(view.Direction(), camera.Direction());

  // The hand gun has no proxy on him: the eye along the aiming turn.
  man_->GetWeapons().currentWeapon = 1;
  const Matrix4P eyeView = man_->GetWeaponCameraTransform(State(), 1);
  anim_test::ExpectNear(eyeView.Position(), eye);
  anim_test::ExpectNear(eyeView.Direction(), Vector3(0.0f, 0.0f, 1.0f));
}

// Drawn, a proxy bound to a bone follows that bone as the drawn state poses it, made
// orthonormal, under the parent transform; one bound to no bone keeps its place.
TEST_F(SoldierWeaponProxyTest, TheDrawnProxyFollowsItsBoneInTheDrawnPose) {
  ASSERT_EQ(&man_->RenderVisualState(), &State()) << "out of the world the drawn state is the current one";
  const Matrix4P place = type_->GetProxy(0, 0)->object->Transform();
  Matrix4P parent;
  parent.SetRotationY(1.0f);
  parent.SetPosition(Vector3(5.0f, 0.0f, 7.0f));
  const Vector3 muzzle(0.0f, 0.05f, 0.6f);
  anim_test::ExpectNear(man_->GetProxyTransform(0, 0, place, parent).TransformPoint(muzzle),
                        (parent * place).TransformPoint(muzzle));

  TurnBodyAiming(State());
  AutoArray<Matrix4P> bones;
  ASSERT_TRUE(man_->PrepareBoneMatrices(bones, State(), *model_, 0));
  const Matrix4P drawn = man_->GetProxyTransform(0, 0, place, parent);
  anim_test::ExpectNear(drawn.TransformPoint(muzzle), parent.TransformPoint(bones[1].TransformPoint(place.TransformPoint(muzzle))));
  EXPECT_GT((drawn.TransformPoint(muzzle) - (parent * place).TransformPoint(muzzle)).Size(), 0.1f);
  const Matrix3& o = drawn.Orientation();
  EXPECT_NEAR(o.Direction().Size(), 1.0f, 1e-5f);
  EXPECT_NEAR(o.Aside().DotProduct(o.Up()), 0.0f, 1e-5f);

  // Unbound, the pose leaves it where the model has it.
  model_->GetLevelLocked(0)->Proxies()[0]->bone = -1;
  anim_test::ExpectNear(man_->GetProxyTransform(0, 0, place, parent).TransformPoint(muzzle),
                        (parent * place).TransformPoint(muzzle));
  model_->GetLevelLocked(0)->Proxies()[0]->bone = 1;
}

// What others ask of a person: his memory points as his pose places them, his eyes and place
// from his state's pilot point, the way his drawn head looks.
TEST_F(SoldierSkeletonTest, ThePersonsPointAndViewQueriesAnswerFromHisPose) {
  TurnBodyAiming(State());
  const int memory = model_->FindMemoryLevel();
  type_->aimPoint = 2, type_->pilotPoint = 2, type_->commonDamagePoint = 1;
  const Person& person = *man_;
  const Vector3 tip = man_->AnimatePoint(State(), memory, 2);
  EXPECT_GT((tip - Vector3(0.1f, 1.5f, 0.5f)).Size(), 0.01f) << "the pose moves the point";
  anim_test::ExpectNear(person.GetAimPointPosition(), tip);
  anim_test::ExpectNear(person.GetPilotPosition(State()), tip);
  anim_test::ExpectNear(person.GetTypePointPosition(), man_->AnimatePoint(State(), memory, 1));
  type_->aimPoint = -1;
  anim_test::ExpectNear(person.GetAimPointPosition(), Vector3(0, 0, 0));

  const Object& object = *man_;
  State().pilotPosition = Vector3(3, 4, 5);
  anim_test::ExpectNear(object.EyePosition(), Vector3(3, 4, 5));
  anim_test::ExpectNear(object.GetReferencePosition(), Vector3(3, 4, 5));

  man_->SetOrientation(Matrix3::RotationY(0.3f));
  Matrix4P head;
  head.SetRotationX(-0.2f);
  State().headTransform = head;
  anim_test::ExpectNear(object.GetViewDirection(), Matrix3::RotationY(0.3f) * (head.Orientation() * Vector3(0, 0, 1)));
  man_->headXRot = 0.0f, man_->headYRot = 0.5f;
  anim_test::ExpectNear(person.GetHeadDirection(), Matrix3::RotationY(0.5f) * Vector3(0, 0, 1));
}

// Others aim at his aiming point as his step leaves it, not at his feet; his visible centre
// and his shape's reference point are the same point.
TEST_F(SoldierSkeletonTest, OthersAimAtTheAimingPointHisStepLeavesInHisState) {
  TurnBodyAiming(State());
  const int memory = model_->FindMemoryLevel();
  type_->aimPoint = 2, type_->pilotPoint = 2;
  man_->SetPosition(Vector3(40.0f, 0.0f, 25.0f));
  man_->SetOrientation(Matrix3::RotationY(0.7f));
  State().aimPosition = Vector3(0, 0, 0);
  man_->Simulate(0.02f, 0);
  const Vector3 expected = State().Transform().TransformPoint(man_->AnimatePoint(State(), memory, 2));
  ASSERT_GT((expected - man_->Position()).Size(), 0.5f) << "the point is above his feet";
  const Man& man = *man_;
  anim_test::ExpectNear(man.AimingPosition(), expected);
  anim_test::ExpectNear(static_cast<const EntityAI&>(man).AimingPositionFor(nullptr), expected);
  anim_test::ExpectNear(man.VisiblePosition(), expected);
  anim_test::ExpectNear(man.ShapeReferencePosition(), expected);
  // Without the memory point the aiming centre is his own position; it does not drift step by step.
  type_->aimPoint = -1;
  for (int i = 0; i < 3; i++) man_->Simulate(0.02f, 0);
  anim_test::ExpectNear(man.AimingPosition(), man_->Position());
}

// Where his eyes look (the state's head), where they turn to (the head's wanted angles with
// the continuous and panned turns, within the head limits) and where his look turns to (the
// look angles, within the view limits), each carried into the world by the state's frame.
TEST_F(SoldierSkeletonTest, TheEyesAndTheLookAnswerTheHeadAndTheWantedAnglesWithinTheirLimits) {
  man_->SetOrientation(Matrix3::RotationY(0.4f));
  const Matrix3 frame = Matrix3::RotationY(0.4f);
  // Along (pitch up, yaw left) in his frame.
  auto along = [&](float pitch, float yaw) {
    return frame * Vector3(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
  };
  type_->headLimits = {0.0f, -0.5f, 0.5f, 0.0f, -1.0f, 1.0f};
  type_->viewPilot = {0.0f, -1.0f, 1.0f, 0.0f, -2.0f, 2.0f};
  type_->minHeadTurnAI = -3.0f, type_->maxHeadTurnAI = 3.0f;
  const TurretContext context;
  const EntityAIFull& entity = *man_;
  Matrix4P head;
  head.SetRotationX(-0.2f);
  State().headTransform = head;
  anim_test::ExpectNear(entity.GetEyeDirection(State(), context), along(0.2f, 0.0f));

  man_->headXRotWanted = 0.1f, man_->headXRotWantedCont = 0.05f;
  man_->headYRotWanted = 0.2f, man_->headYRotWantedPan = 0.1f, man_->headYRotWantedCont = 0.05f;
  man_->lookXRotWanted = -0.2f, man_->lookYRotWanted = 0.6f;
  anim_test::ExpectNear(entity.GetEyeDirectionWanted(State(), context), along(0.15f, 0.35f));
  anim_test::ExpectNear(entity.GetLookDirectionWanted(State(), context), along(-0.15f, 0.75f));
  anim_test::ExpectNear(man_->HeadWantedDirection(State()), along(0.1f, 0.2f));
  anim_test::ExpectNear(man_->GetHeadingVector(State()), frame * Vector3(0, 0, 1));

  // Beyond the head's ellipse the wanted eyes stop on it; the head's own wanted angles are not
  // limited, and the wider view limits still take the look.
  man_->headYRotWanted = 2.85f;
  const float k = std::sqrt(1.0f / (0.15f * 0.15f / 0.25f + 3.0f * 3.0f));
  anim_test::ExpectNear(entity.GetEyeDirectionWanted(State(), context), along(0.15f * k, 3.0f * k));
  anim_test::ExpectNear(man_->HeadWantedDirection(State()), along(0.1f, 2.85f));
  man_->lookYRotWanted = 1.2f;
  anim_test::ExpectNear(entity.GetLookDirectionWanted(State(), context), along(-0.15f, 1.35f));
}

TEST_F(SoldierSkeletonTest, AModelOnHisSkeletonIsPosedAsHisBodyIs) {
  TurnBodyAiming(State());
  AutoArray<Matrix4P> bones;
  ASSERT_TRUE(man_->PrepareBoneMatrices(bones, State(), *model_, 0));
  ASSERT_NE(bones[1], M4Identity);
  // The worn model's only bone is his spine: it gets the spine's matrix, not the pelvis's (the
  // body's level's first entry).
  Ref<LODShape> worn = WornModel(model_->GetSkeleton());
  Matrix4P drawn[4];
  int count = 0;
  ASSERT_TRUE(man_->GetBoneMatricesOf(State(), *worn, 0, drawn, 4, count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(drawn[0], bones[1]);
  // The drawing jobs hand another object's visual state: the soldier poses from his own.
  Ref<Object> other = new Object(worn.GetRef(), -1, ObjectId(-1), true);
  count = 0;
  ASSERT_TRUE(man_->GetBoneMatricesOf(other->RenderVisualState(), *worn, 0, drawn, 4, count));
  EXPECT_EQ(drawn[0], bones[1]);
  // A model on another skeleton is not his to pose.
  Ref<Skeleton> foreign = new Skeleton("foreign");
  foreign->AddBone("pelvis", -1);
  foreign->AddBone("spine", 0);
  Ref<LODShape> stranger = WornModel(foreign.GetRef());
  count = 0;
  man_->GetBoneMatricesOf(State(), *stranger, 0, drawn, 4, count);
  EXPECT_TRUE(count == 0 || drawn[0] != bones[1]);
}

TEST_F(SoldierSkeletonTest, TheRenderStatePivotsFollowTheAxisPoints) {
  ManVisualState a(type_.GetRef()), b(type_.GetRef()), out(type_.GetRef());
  b.aimingTransform.SetRotationY(0.6f);
  b.aimingIdentity = false;
  man_->InterpolateVisualState(a, b, 0.5f, out);
  EXPECT_FALSE(out.aimingIdentity);
  // The interpolated turn keeps the aiming axis point in place.
  const Vector3 axis(0, 1.4f, 0.1f);
  anim_test::ExpectNear(out.aimingTransform.TransformPoint(axis), axis);
  EXPECT_NEAR(std::atan2(-out.aimingTransform.Direction().x, out.aimingTransform.Direction().z), 0.3f, 1e-5f);
}

// A binarized two-phase animation of the model's bones (version 3: the magic, version, flags,
// step, counts, bone names, phase times, then per phase the bones' keyframes of 7 words: a
// rotation of four 14-bit fixed-point values and a position of three half floats): phase 0 at
// time 0 leaves every bone in place, phase 1 at time 1 moves it by (1, 0, 0).
Ref<AnimationRT> PullAnimation(Skeleton* skeleton) {
  anim_test::RecordBytes w;
  w.Int(0x52544D42).Int(3);
  w.data += '\0';
  w.Float(0).Float(0).Float(1);
  w.Int(2).Int(2).Int(2).Int(2);
  w.Str("pelvis").Str("spine");
  w.Int(2);
  w.Float(0.0f).Float(1.0f);
  for (int phase = 0; phase < 2; phase++) {
    w.Int(2);
    for (int bone = 0; bone < 2; bone++) {
      const uint16_t words[7] = {0, 0, 0, 16384, static_cast<uint16_t>(phase ? 0x3C00 : 0), 0, 0};
      w.data.append(reinterpret_cast<const char*>(words), sizeof(words));
    }
  }
  AnimationRTKey key;
  key.name = "pull.rtm";
  key.skeleton = skeleton;
  QIStrStream in(w.data.data(), static_cast<uint32_t>(w.data.size()));
  return new AnimationRT(key, in);
}

TEST_F(SoldierSkeletonTest, TheFireKickPullsTheTriggerFinger) {
  type_->triggerAnim = PullAnimation(model_->GetSkeleton());
  ASSERT_NEAR(type_->triggerAnim->BoneMatrixAt(0.1f, 0).Position().x, 0.1f, 1e-3f);
  Soldier* soldier = DynCast<Soldier>(man_.GetRef());
  ASSERT_NE(soldier, nullptr);
  struct Case {
    float kick, x;  // sampled at (1 - kick) x 0.1
  };
  for (const Case c : {Case{0.0f, 0.1f}, Case{1.0f, 0.0f}, Case{0.5f, 0.05f}, Case{3.0f, 0.0f}}) {
    soldier->fireKick = c.kick;
    soldier->StorePoseInputs();
    AutoArray<Matrix4P> bones;
    ASSERT_TRUE(man_->PrepareBoneMatrices(bones, State(), *model_, 0));
    // The spine hangs from the pelvis: twice the move in model space.
    EXPECT_NEAR(bones[0].Position().x, c.x, 1e-3f) << c.kick;
    EXPECT_NEAR(bones[1].Position().x, 2.0f * c.x, 1e-3f) << c.kick;
  }
  // A move that cannot pull leaves the finger alone.
  auto* info = static_cast<MoveInfoMan*>(type_->GetMovesType()->GetMoveInfo(man_->GetCurrentMove()));
  info->canPullTrigger = false;
  soldier->fireKick = 0.0f;
  soldier->StorePoseInputs();
  AutoArray<Matrix4P> bones;
  ASSERT_TRUE(man_->PrepareBoneMatrices(bones, State(), *model_, 0));
  EXPECT_EQ(bones[1], M4Identity);
  type_->triggerAnim.Free();
}

// A face on a skeleton of pelvis (0), head (1) and jaw (2, hanging from the head): level 0 has a
// vertex on each; the memory level the two axis points. The head's one grimace turns its "left
// eye" (the jaw here) toward the look.
const char* kFaceHead = R"(
class CfgHeads { class FaceTestHead { model = ""; class Grimaces { class Look { type = "eyes"; }; }; }; };
)";

void FillFaceModel(LODShape& model) {
  Ref<Shape> body = new Shape;
  body->AddVertex(Vector3(0, 0.9f, 0), Vector3(0, 1, 0), 0, 0, 0);
  body->AddVertex(Vector3(0, 1.6f, 0), Vector3(0, 1, 0), 0, 0, 0);
  body->AddVertex(Vector3(0, 1.55f, 0.08f), Vector3(0, 1, 0), 0, 0, 0);
  Ref<Shape> memory = new Shape;
  memory->AddVertex(Vector3(0, 1.4f, 0.1f), Vector3(0, 1, 0), 0, 0, 0);
  memory->AddVertex(Vector3(0, 1.0f, 0), Vector3(0, 1, 0), 0, 0, 0);
  anim_test::AddSelection(*memory, "aimAxis", {0});
  anim_test::AddSelection(*memory, "leanAxis", {1});
  for (Shape* level : {body.GetRef(), memory.GetRef()}) {
    level->SkeletonToSubSkeleton().Resize(3);
    for (int b = 0; b < 3; b++) {
      level->SubSkeletonToSkeleton().Add(b);
      level->SkeletonToSubSkeleton()[b].Add(b);
    }
    level->Data().boneWeights.Resize(level->NVertices());
    for (int v = 0; v < level->NVertices(); v++) Bind(*level, v, v);
  }
  model.AddShape(body.GetRef(), 1.0f);
  model.AddShape(memory.GetRef(), Resolution::kMemory);
  model.ScanSpecialLevels();
  model.SetModelKind(2);
  Ref<Skeleton> skeleton = new Skeleton("faceman");
  skeleton->AddBone("pelvis", -1);
  skeleton->AddBone("head", 0);
  skeleton->AddBone("jaw", 1);
  model.SetSkeleton(skeleton.GetRef());
}

class SoldierFaceBonesTest : public soldier_test::SoldierModelFixture {
protected:
  void SetUp() override {
    MakeSoldier((std::string(kPoseClasses) + kFaceHead).c_str(), "PoseMan", FillFaceModel);
    ASSERT_GE(type_->aimingAxisPoint, 0);
    type_->headBones[ManType::BoneHead] = 1;
    // The body's aiming turns the head.
    const MovesTypeMan& graph = *type_->GetMovesType();
    auto* info = static_cast<MoveInfoMan*>(graph.GetMoveInfo(graph.GetMoveIndex("Stand")));
    info->aimingBody->Items().Resize(0);
    info->aimingBody->Items().Add({1, 1.0f});
    man_->MovesBlend().primary.move.id = graph.GetMoveIndex("Stand");
  }
};

TEST_F(SoldierFaceBonesTest, AFaceBoneStandsWithTheHeadBeforeItsGrimaceTurnsIt) {
  TurnBodyAiming(State());
  AutoArray<Matrix4P> bones;
  ASSERT_TRUE(man_->PrepareBoneMatrices(bones, State(), *model_, 0));
  ASSERT_EQ(bones.Size(), 3);
  ASSERT_NE(bones[1], M4Identity);
  EXPECT_EQ(bones[2], bones[1]) << "without a face the jaw hangs from the head";

  Ref<HeadType> head = new HeadType;
  head->Load("FaceTestHead");
  head->BuildGrimaces(model_->GetSkeleton());
  ASSERT_EQ(head->NGrimaces(), 1);
  FacePose& face = State().face;
  face.head = head;
  face.current = face.target = 0;
  face.bones[HeadBoneLEye] = 2;
  ASSERT_TRUE(man_->PrepareBoneMatrices(bones, State(), *model_, 0));
  // The grimace's turn of the jaw, for the head as it stands, on top of the head's matrix.
  const Vector3 look = State().lookTransform.Orientation() * Vector3(0.0f, 0.0f, 1.0f);
  Matrix4P turn;
  ASSERT_TRUE(head->GetGrimace(0)->Apply(turn, 2, face, head.GetRef(), bones[1], look, face.light));
  ASSERT_GT((turn.Orientation().Direction() - Vector3(0, 0, 1)).Size(), 0.1f);
  const Vector3 chin(0, 1.55f, 0.08f);
  anim_test::ExpectNear(bones[2].TransformPoint(chin), (bones[1] * turn).TransformPoint(chin));
  face.head.Free();
}

// A pull of both bones along x over three phases: 0, 1 half way, 0 again at the end.
Ref<AnimationRT> PullAndBackAnimation(Skeleton* skeleton) {
  anim_test::RecordBytes w;
  w.Int(0x52544D42).Int(3);
  w.data += '\0';
  w.Float(0).Float(0).Float(1);
  w.Int(3).Int(2).Int(2).Int(2);
  w.Str("pelvis").Str("spine");
  w.Int(3);
  w.Float(0.0f).Float(0.5f).Float(1.0f);
  for (int phase = 0; phase < 3; phase++) {
    w.Int(2);
    for (int bone = 0; bone < 2; bone++) {
      const uint16_t words[7] = {0, 0, 0, 16384, static_cast<uint16_t>(phase == 1 ? 0x3C00 : 0), 0, 0};
      w.data.append(reinterpret_cast<const char*>(words), sizeof(words));
    }
  }
  AnimationRTKey key;
  key.name = "pullback.rtm";
  key.skeleton = skeleton;
  QIStrStream in(w.data.data(), static_cast<uint32_t>(w.data.size()));
  return new AnimationRT(key, in);
}

// The moves alone (the camera takes their difference to the full point as the move's bob):
// a looped move at its first phase, a one-off move at its time; the aiming reaches their point.
TEST_F(SoldierSkeletonTest, TheMovesAloneTakeALoopedMoveAtItsFirstPhase) {
  const MovesTypeMan& graph = *type_->GetMovesType();
  MoveInfoBase* info = graph.GetMoveInfo(graph.GetMoveIndex("Stand"));
  man_->MovesBlend().primary.time = 0.5f;
  for (const bool looped : {false, true}) {
    SCOPED_TRACE(looped);
    info->animation = PullAndBackAnimation(model_->GetSkeleton());
    info->animation->SetLooped(looped);
    AnimationBlend full, movesOnly;
    const AnimationRT* poser = man_->BuildAnimationBlend(State(), full);
    ASSERT_NE(poser, nullptr);
    ASSERT_EQ(man_->BuildMovesBlendOnly(State(), movesOnly), poser);
    const float fullX = poser->ParentChain(full, 1).Position().x;
    const float movesOnlyX = poser->ParentChain(movesOnly, 1).Position().x;
    EXPECT_GT(fullX, 0.5f);
    EXPECT_NEAR(movesOnlyX, looped ? 0.0f : fullX, 1e-4f);
    // The tip rides on the spine: moved by the full blend, by the moves alone only when the
    // move is not looped.
    const int memory = model_->FindMemoryLevel();
    const Vector3 tip(0.1f, 1.5f, 0.5f);
    const Vector3 fullPoint = man_->AnimatePoint(State(), memory, 2);
    EXPECT_NEAR(fullPoint.x - tip.x, fullX, 1e-4f);
    anim_test::ExpectNear(man_->AnimatePointMovesOnly(State(), memory, 2), looped ? tip : fullPoint);
    // One bone takes the moves' blend as the skeleton pass does.
    AutoArray<Matrix4P> bones;
    ASSERT_TRUE(man_->PrepareBoneMatrices(bones, State(), *model_, 0));
    Matrix4P spine = M4Identity;
    man_->AnimateBoneMatrix(spine, State(), 0, 1);
    anim_test::ExpectNear(spine.TransformPoint(tip), bones[1].TransformPoint(tip));
    EXPECT_GT(spine.Position().x, 0.5f);
  }
  info->animation.Free();
  Matrix4P aim;
  aim.SetRotationY(0.5f);
  ManVisualState::Repivot(aim, Vector3(0, 1.4f, 0.1f));
  State().aimingTransform = aim;
  State().aimingIdentity = false;
  const int memory = model_->FindMemoryLevel();
  anim_test::ExpectNear(man_->AnimatePointMovesOnly(State(), memory, 2), aim.TransformPoint(Vector3(0.1f, 1.5f, 0.5f)));
  EXPECT_EQ(man_->AnimatePointMovesOnly(State(), memory, 3), VZero);
}

TEST_F(SoldierSkeletonTest, AMoveInfoMemberBlendsAsTheMoveProperties) {
  const MovesTypeMan& graph = *type_->GetMovesType();
  auto* info = static_cast<MoveInfoManCommon*>(graph.GetMoveInfo(graph.GetMoveIndex("Stand")));
  info->headBobStrength = 2.0f;
  MoveBlend blend;
  blend.primary.move.id = graph.GetMoveIndex("Stand");
  blend.secondary.move.id = -1;  // no move info: the default
  // From a primary factor of 0.999999 only the primary counts; below it the default of the
  // missing move weighs in.
  const float def = 10000.0f;
  for (const float f : {1.0f, 0.999999f, 0.9999f, 0.5f, 0.0f}) {
    blend.factor = f;
    const float expected = f >= 0.999999f ? 2.0f : 2.0f * f + def * (1.0f - f);
    EXPECT_NEAR(Man::BlendMoveValueAt(graph, blend, &MoveInfoManCommon::headBobStrength, def), expected, 1e-3f) << f;
  }
  blend.factor = 0.9999f;
  EXPECT_GT(Man::BlendMoveValueAt(graph, blend, &MoveInfoManCommon::headBobStrength, def), 2.5f);
}

// Drawing jobs pose the soldier from states of his history while the main thread steps him
// (his aim, his whole step with the fire kick) and changes his weapons and gesture weight: the
// pose reads only the state it is given, the type and the move graphs.
TEST_F(SoldierSkeletonTest, JobsPoseHistoryStatesWhileTheMainThreadSteps) {
  Soldier* soldier = DynCast<Soldier>(man_.GetRef());
  ASSERT_NE(soldier, nullptr);
  ASSERT_NE(type_->GetGesturesType(), nullptr);
  type_->triggerAnim = PullAnimation(model_->GetSkeleton());
  Ref<WeaponType> rifle = new WeaponType("PoseRifle");
  rifle->type = 1;
  Ref<WeaponType> pistol = new WeaponType("PosePistol");
  pistol->type = 2;
  WeaponsState& weapons = man_->GetWeapons();
  weapons.AddWeapon(man_.GetRef(), rifle.GetRef(), false, false);
  man_->gestureFactor = 0.5f;
  soldier->fireKickRising = true;
  std::vector<Ref<ObjectVisualState>> history;
  for (int i = 0; i < 8; i++) {
    man_->gunYRotWanted = 0.05f * static_cast<float>(i);
    man_->SimulateAim(0.1f, true);
    soldier->StepFireKick(0.01f);
    man_->StorePoseInputs();
    history.push_back(Ref<ObjectVisualState>(man_->GetVisualState()->Clone()));
  }
  ASSERT_EQ(DynCast<ManVisualState>(history[0].GetRef())->poseWeaponCount, 1);
  ASSERT_EQ(DynCast<ManVisualState>(history[0].GetRef())->gestureFactor, 0.5f);
  std::atomic<bool> stop{false};
  std::atomic<int> posed{0};
  std::vector<std::thread> jobs;
  for (int j = 0; j < 3; j++) {
    jobs.emplace_back([&, j] {
      Matrix4P bones[8];
      int count = 0;
      for (int k = 0; !stop.load(std::memory_order_acquire) || k < 8; k++) {
        const ObjectVisualState& state = *history[(j + k) % history.size()];
        if (man_->GetBoneMatrices(state, 0, bones, 8, count) && count == 2) posed.fetch_add(1);
        man_->AnimatePoint(state, model_->FindMemoryLevel(), 2);
      }
    });
  }
  for (int i = 0; i < 400; i++) {
    man_->gunYRotWanted = (i % 2 ? 0.4f : -0.4f);
    man_->headYRotWanted = (i % 3 ? 0.2f : -0.2f);
    man_->SimulateAim(0.05f, false);
    if (i % 8 == 0) soldier->fireKickRising = true;
    soldier->Simulate(0.02f, 0);
    soldier->StepFireKick(0.02f);
    man_->gestureFactor = (i % 5) * 0.25f;
    // A weapon change grows and shrinks the list the pose used to read.
    if (i % 2) {
      weapons.AddWeapon(man_.GetRef(), pistol.GetRef(), false, false);
    } else {
      weapons.RemoveWeapon(man_.GetRef(), pistol.GetRef(), false);
    }
  }
  stop.store(true, std::memory_order_release);
  for (std::thread& t : jobs) t.join();
  EXPECT_GE(posed.load(), 24);
  history.clear();
  weapons.RemoveWeapon(man_.GetRef(), rifle.GetRef(), false);
  type_->triggerAnim.Free();
}

// The spine turns about the up axis by `angle` from phase 0 (time 0, in place) to phase 1
// (time 1); the rotation is a quaternion of 14-bit fixed-point values.
Ref<AnimationRT> TurnAnimation(Skeleton* skeleton, float angle) {
  anim_test::RecordBytes w;
  w.Int(0x52544D42).Int(3);
  w.data += '\0';
  w.Float(0).Float(0).Float(1);
  w.Int(2).Int(2).Int(2).Int(2);
  w.Str("pelvis").Str("spine");
  w.Int(2);
  w.Float(0.0f).Float(1.0f);
  for (int phase = 0; phase < 2; phase++) {
    w.Int(2);
    const float half = phase ? angle * 0.5f : 0.0f;
    for (int bone = 0; bone < 2; bone++) {
      const float h = bone == 1 ? half : 0.0f;
      const uint16_t words[7] = {0, static_cast<uint16_t>(std::lround(std::sin(h) * 16384.0f)), 0,
                                 static_cast<uint16_t>(std::lround(std::cos(h) * 16384.0f)), 0, 0, 0};
      w.data.append(reinterpret_cast<const char*>(words), sizeof(words));
    }
  }
  AnimationRTKey key;
  key.name = "turn.rtm";
  key.skeleton = skeleton;
  QIStrStream in(w.data.data(), static_cast<uint32_t>(w.data.size()));
  return new AnimationRT(key, in);
}

// The user's head-bob option as the world's input reports it.
class HeadBobInput : public PlayerControlInput {
public:
  float HeadBobOption() const override { return option; }
  float option = 1.0f;
};

// The first-person view at the pilot point follows the head bone of the move by the move's
// head-bob strength: half the strength turns the view half the head's turn. The bob comes
// after the lean, or before it in the modes that carry the whole view.
TEST_F(SoldierSkeletonTest, TheViewFollowsTheHeadBobOfTheMoveByItsStrength) {
  const MovesTypeMan& graph = *type_->GetMovesType();
  auto* info = static_cast<MoveInfoMan*>(graph.GetMoveInfo(graph.GetMoveIndex("Stand")));
  const float turn = 0.4f;
  info->animation = TurnAnimation(model_->GetSkeleton(), turn);
  info->animation->SetLooped(false);
  type_->pilotPoint = 2;
  type_->headBones[ManType::BoneHead] = 1;
  man_->MovesBlend().primary.time = 1.0f;
  State().moveBlend = man_->MovesBlend();
  // The head bone's own turn at that time (the quaternion's sense decides its sign).
  const Vector3 headDirection = info->animation->BoneMatrixAt(1.0f, 1).Orientation().Direction();
  const float head = std::atan2(headDirection.x, headDirection.z);
  ASSERT_NEAR(std::fabs(head), turn, 1e-3f);
  HeadBobInput input;
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  struct Case {
    const char* what;
    float strength, option;
    int mode;
    float wantYaw;  // a share of the head's turn
  };
  const Case cases[] = {
      {"no bob", 0.0f, 1.0f, 0, 0.0f},
      {"negative: as it stands", -0.5f, 0.0f, 0, 0.5f},
      {"positive: by the option", 0.5f, 1.0f, 0, 0.5f},
      {"option off", 0.5f, 0.0f, 0, 0.0f},
      {"full", 1.0f, 1.0f, 1, 1.0f},
      {"capped", 0.8f, 2.0f, 0, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    info->headBobStrength = c.strength, info->headBobMode = c.mode;
    input.option = c.option;
    const Matrix4P view = man_->GetCameraTransform(0);
    const Vector3 d = view.Orientation().Direction();
    EXPECT_NEAR(std::atan2(d.x, d.z), c.wantYaw * head, 2e-3f);
    EXPECT_NEAR(d.y, 0.0f, 1e-4f);
    anim_test::ExpectNear(view.Position(), man_->AnimatePoint(State(), model_->FindMemoryLevel(), 2));
  }
  // Leaning: the lean rolls the bobbed view (its direction rises), unless the mode puts the bob
  // last (the roll then leaves the view's direction level).
  Matrix4P lean = M4Identity;
  lean.SetOrientation(Matrix3::RotationZ(0.3f));
  State().leaningTransform = lean;
  info->headBobStrength = 1.0f;
  info->headBobMode = 0;
  EXPECT_GT(std::fabs(man_->GetCameraTransform(0).Orientation().Direction().y), 0.05f);
  info->headBobMode = 1;
  EXPECT_NEAR(man_->GetCameraTransform(0).Orientation().Direction().y, 0.0f, 1e-4f);
  State().leaningTransform = M4Identity;
  SetPlayerControlInput(previous);
  info->animation.Free();
}

}  // namespace

