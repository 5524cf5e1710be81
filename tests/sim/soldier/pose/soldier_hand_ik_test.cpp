// The hands of a posed soldier onto his weapon: the moves' IK curves weigh the arm solver in,
// the move's weapon kind bits choose the weapon and its bone, and the weapon's hand animation
// says where the wrist goes relative to that bone.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/animation/animation_fixture.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/shape_bank.hpp"
#include "model/special_levels.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/soldier/soldier_model_fixture.hpp"

namespace {

const char* kArmClasses = R"(
class ArmGraph {
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; };
  };
  class BlendAnims { empty[] = {}; };
  class States { class Stand : MoveBase { limitGunMovement = 1; }; };
};
class CfgVehicles {
  class ArmMan {
    scope = 2; model = "test\\armman"; simulation = "soldier"; moves = "ArmGraph";
    isMan = 1; minGunElev = -45; maxGunElev = 60; minGunTurn = -10; maxGunTurn = 10;
    minGunTurnAI = -30; maxGunTurnAI = 30; minHeadTurnAI = -70; maxHeadTurnAI = 70;
    canHideBodies = 0; canDeactivateMines = 0; useInternalLODInVehicles = 0;
    lyingLimitSpeedHiding = 0; crouchProbabilityHiding = 0; lyingLimitSpeedCombat = 0;
    crouchProbabilityCombat = 0; lyingLimitSpeedStealth = 0; maxTurnAngularVelocity = 3;
    costTurnCoef = 1; hitSounds[] = {}; vegetationSounds[] = {}; additionalSound[] = {"", 0, 1};
    leftArmToElbow[] = {"upper", 1}; leftArmFromElbow[] = {"fore", 1}; leftHand[] = {};
    leftWrist = "wrist"; leftShoulder = "body"; leftArmPoints[] = {"shoulder", "elbow", "bend", "wristPoint"};
    rightArmToElbow[] = {"upper", 1}; rightArmFromElbow[] = {"fore", 1}; rightHand[] = {};
    rightWrist = "wrist"; rightShoulder = "body"; rightArmPoints[] = {"shoulder", "elbow", "bend", "wristPoint"};
    weaponBone = "weapon"; launcherBone = "launcher";
  };
};
)";

const char* const kBones[] = {"body", "upper", "fore", "wrist", "weapon", "launcher"};
constexpr int kBoneCount = 6;
constexpr int kWrist = 3;

// A straight arm along x at shoulder height: shoulder at 0, elbow at 0.3, wrist at 0.6 (both
// lengths 0.3), bending down. Level 0 has a vertex on each bone; the memory level the points.
void FillArmModel(LODShape& model, const char* missingPoint = "") {
  Ref<Shape> body = new Shape;
  for (int i = 0; i < kBoneCount; i++) body->AddVertex(Vector3(0.1f * i, 1.4f, 0), Vector3(0, 1, 0), 0, 0, 0);
  Ref<Shape> memory = new Shape;
  const Vector3 points[] = {{0, 1.4f, 0}, {0.3f, 1.4f, 0}, {0.3f, 1.3f, 0}, {0.6f, 1.4f, 0}};
  for (const Vector3& p : points) memory->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  const char* const names[] = {"shoulder", "elbow", "bend", "wristPoint"};
  for (int i = 0; i < 4; i++) {
    if (std::string(names[i]) != missingPoint) anim_test::AddSelection(*memory, names[i], {static_cast<short>(i)});
  }
  for (Shape* level : {body.GetRef(), memory.GetRef()}) {
    level->SkeletonToSubSkeleton().Resize(kBoneCount);
    for (int i = 0; i < kBoneCount; i++) {
      level->SubSkeletonToSkeleton().Add(i);
      level->SkeletonToSubSkeleton()[i].Add(i);
    }
    level->Data().boneWeights.Resize(level->NVertices());
  }
  model.AddShape(body.GetRef(), 1.0f);
  model.AddShape(memory.GetRef(), Resolution::kMemory);
  model.ScanSpecialLevels();
  model.SetModelKind(2);
  Ref<Skeleton> skeleton = new Skeleton("armman");
  skeleton->AddBone("body", -1);
  skeleton->AddBone("upper", 0);
  skeleton->AddBone("fore", 1);
  skeleton->AddBone("wrist", 2);
  skeleton->AddBone("weapon", 0);
  skeleton->AddBone("launcher", 0);
  model.SetSkeleton(skeleton.GetRef());
}

// A one-phase binarized hand animation (the layout of the model's animation files): every bone
// in place but the wrist, held 0.125 m back toward the shoulder from the weapon.
Ref<AnimationRT> HandAnimation(Skeleton* skeleton) {
  anim_test::RecordBytes w;
  w.Int(0x52544D42).Int(3);
  w.data += '\0';
  w.Float(0).Float(0).Float(0);
  w.Int(1).Int(1).Int(kBoneCount).Int(kBoneCount);
  for (const char* name : kBones) w.Str(name);
  w.Int(1);
  w.Float(0.0f);
  w.Int(kBoneCount);
  for (int bone = 0; bone < kBoneCount; bone++) {
    // A rotation of four 14-bit values (identity), a position of three half floats (-0.125).
    const uint16_t words[7] = {0, 0, 0, 16384, static_cast<uint16_t>(bone == kWrist ? 0xB000 : 0), 0, 0};
    w.data.append(reinterpret_cast<const char*>(words), sizeof(words));
  }
  AnimationRTKey key;
  key.name = "hands.rtm";
  key.skeleton = skeleton;
  QIStrStream in(w.data.data(), static_cast<uint32_t>(w.data.size()));
  return new AnimationRT(key, in);
}

class SoldierHandIKTest : public soldier_test::SoldierModelFixture {
protected:
  void SetUp() override {
    MakeSoldier(kArmClasses, "ArmMan", [](LODShape& model) { FillArmModel(model); });
    ASSERT_TRUE(type_->leftArmIK.IsValid());
    ASSERT_EQ(type_->weaponBone, 4);
    const MovesTypeMan& graph = *type_->GetMovesType();
    info_ = static_cast<MoveInfoMan*>(graph.GetMoveInfo(graph.GetMoveIndex("Stand")));
    man_->MovesBlend().primary.move.id = graph.GetMoveIndex("Stand");
    hands_ = HandAnimation(model_->GetSkeleton());
  }
  void TearDown() override {
    hands_.Free();
    SoldierModelFixture::TearDown();
  }

  MoveInfoMan* info_ = nullptr;
  Ref<AnimationRT> hands_;
};

TEST_F(SoldierHandIKTest, TheMovesCurvesAndWeaponKindsPutTheWristOnTheWeapon) {
  struct Case {
    const char* what;
    float curve;       // the left hand's IK curve (one number)
    int weaponIK;      // the move's weapon kind bits
    int kinds[2];      // the held weapons' kind bits (0: none)
    float wristX;      // the wrist bone's offset: the animation's -0.125 times the weight
  };
  const Case cases[] = {
      {"no curve", 0.0f, 1, {1, 0}, 0.0f},
      {"full weight on the rifle", 1.0f, 1, {1, 0}, -0.125f},
      {"half weight blends element by element", 0.5f, 1, {1, 0}, -0.0625f},
      {"no weapon of the kind", 1.0f, 2, {1, 0}, 0.0f},
      {"a launcher that is also a rifle is passed over", 1.0f, 4, {5, 0}, 0.0f},
      {"the launcher after it is taken", 1.0f, 4, {5, 4}, -0.125f},
      {"a move asking for none", 1.0f, -1, {1, 0}, 0.0f},
  };
  AnimationRT* const animations[2] = {hands_.GetRef(), hands_.GetRef()};
  // The type has no gestures: a gesture weight brings no gesture mask and no gesture limits of
  // the curves.
  man_->gestureFactor = 1.0f;
  man_->StorePoseInputs();
  BoneMaskScratch scratch;
  EXPECT_TRUE(man_->BlendGestureMask(State(), scratch).null);
  const Shape& level = *model_->GetLevelLocked(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    info_->leftHandIKCurve.Clear();
    info_->leftHandIKCurve.Add(c.curve);
    info_->weaponIK = c.weaponIK;
    AutoArray<Matrix4P> bones;
    bones.Resize(kBoneCount);
    for (Matrix4P& m : bones) m = M4Identity;
    man_->ApplyHandIK(State(), level, bones, c.kinds, animations, c.kinds[1] ? 2 : 1);
    EXPECT_NEAR(bones[kWrist].Position().x, c.wristX, 1e-3f);
    if (c.wristX == -0.125f) {
      // The arm reaches: the forearm carries the rest wrist to the goal, the upper arm keeps
      // its length.
      const Vector3 goal(0.6f - 0.125f, 1.4f, 0.0f);
      EXPECT_LT((bones[2].TransformPoint(Vector3(0.6f, 1.4f, 0)) - goal).Size(), 1e-3f);
      EXPECT_NEAR((bones[1].TransformPoint(Vector3(0.3f, 1.4f, 0)) - Vector3(0, 1.4f, 0)).Size(), 0.3f, 1e-3f);
    } else if (c.wristX == 0.0f) {
      for (int i = 0; i < kBoneCount; i++) EXPECT_EQ(bones[i], M4Identity) << i;
    }
  }
}

// The drawn pose takes the weapons its state was given by the step, not those he holds now: a
// dropped rifle still takes the hands in the state made while he held it; a hand animation of
// another skeleton does not fit the shape.
TEST_F(SoldierHandIKTest, ThePoseTakesTheStatesWeaponsNotTheLiveOnes) {
  info_->leftHandIKCurve.Clear();
  info_->leftHandIKCurve.Add(1.0f);
  info_->weaponIK = 1;
  ASSERT_TRUE(man_->GetWeapons().weapons.empty());
  Ref<Skeleton> other = new Skeleton("other");
  const Ref<AnimationRT> otherHands = HandAnimation(other.GetRef());
  struct Case {
    const char* what;
    int count;
    AnimationRT* hands;
    float wristX;
  };
  const Case cases[] = {
      {"a rifle in the state", 1, hands_.GetRef(), -0.125f},
      {"no weapons in the state", 0, hands_.GetRef(), 0.0f},
      {"an animation of another skeleton", 1, otherHands.GetRef(), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManVisualState state(State());
    state.poseWeapons[0].kind = 1;
    state.poseWeapons[0].hands = c.hands;
    state.poseWeaponCount = c.count;
    AutoArray<Matrix4P> bones;
    ASSERT_TRUE(man_->PrepareBoneMatrices(bones, state, *model_, 0));
    ASSERT_EQ(bones.Size(), kBoneCount);
    EXPECT_NEAR(bones[kWrist].Position().x, c.wristX, 1e-3f);
  }
}

// A model without one of the arm's four points has no rest frame for the solver: each arm is
// reported once and left out, and no weapon bone is looked up.
TEST_F(SoldierHandIKTest, AnArmPointTheModelLacksLeavesTheArmOut) {
  Ref<LODShape> model = new LODShape("test\\nobend", 0.0f);
  FillArmModel(*model, "bend");
  rec_.Clear();
  IKAnimation arm;
  const ParamEntryPtr cls = MainConfig() >> "CfgVehicles" >> "ArmMan";
  arm.Init(*model, false, cls);
  EXPECT_FALSE(arm.IsValid());
  const std::vector<std::string> logs = rec_.Logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find("leftArmPoints: no memory point bend in "), std::string::npos) << logs[0];
  // The complete model keeps its arm.
  arm.Init(*model_, false, cls);
  EXPECT_TRUE(arm.IsValid());
}

}  // namespace
