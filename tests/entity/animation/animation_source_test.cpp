#include "entity/animation/animation_source.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../config/config_test_support.hpp"
#include "../../model/animation/animation_fixture.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "model/animation/animation_holder.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using anim_test::ExpectNear;

// The world's time as the sources read it, installed for a test.
class FakeServices : public EntityServices {
public:
  FakeServices() : previous_(SetEntityServices(this)) {}
  ~FakeServices() override { SetEntityServices(previous_); }
  int64_t SimulationTimeMs() const override { return timeMs; }
  float TimeOfDay() const override { return dayFraction; }
  int64_t timeMs = 0;
  float dayFraction = 0.0f;

private:
  EntityServices* previous_;
};

// A type whose animations come from a base class and its own: the arm turns with a user source,
// the lid hides with a hit source, the hand slides with a direct source, the root moves with the
// simulation time and the lid turns with the clock.
constexpr const char* kConfig =
    "class Base {"
    "  class Animations {"
    "    class door { type=\"rotation\"; selection=\"arm\"; begin=\"arm_begin\"; end=\"arm_end\"; angle0=0;"
    "                 angle1=1.5707964; };"
    "    class lidHide { type=\"hide\"; selection=\"lid\"; source=\"damaged\"; };"
    "  };"
    "  class AnimationSources {"
    "    class door { animPeriod=0.5; initPhase=0.3; };"
    "    class damaged { source=\"Hit\"; hitpoint=\"HitLid\"; };"
    "    class ghostly { source=\"hit\"; hitpoint=\"HitNone\"; };"
    "    class odd { source=\"wobble\"; };"
    "    class slider { animPeriod=3; };"
    "  };"
    "  class HitPoints { class HitLid { name=\"lid\"; armor=1; material=-1; passThrough=1; }; };"
    "};"
    "class Derived : Base {"
    "  class Animations : Animations {"
    "    class slide { type=\"translation\"; selection=\"hand\"; axis=\"arm_axis\"; offset0=0; offset1=1;"
    "                  source=\"::slider\"; };"
    "    class slide2 { type=\"translationY\"; selection=\"hand\"; source=\"slider\"; };"
    "    class clock { type=\"rotationY\"; selection=\"lid\"; axis=\"arm_axis\"; angle0=0; angle1=6.2831853;"
    "                  source=\"clockHour\"; };"
    "    class drift { type=\"translationX\"; selection=\"root\"; minValue=0; maxValue=100; source=\"time\"; };"
    "    class ghost { type=\"hide\"; selection=\"lid\"; source=\"ghostly\"; };"
    "    class strange { type=\"hide\"; selection=\"lid\"; source=\"odd\"; };"
    "  };"
    "};";

struct Fixture {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  Ref<EntityType> type;
  Ref<Entity> entity;

  Fixture() {
    EXPECT_EQ(config_test::ParseText(file, kConfig), 0);
    type = new EntityType(file >> "Derived");
    type->Load(file >> "Derived");
    type->AddShapeRef();
    type->InitShapeAnimations(model);
    for (int l = 0; l < model->NLevels(); l++) type->InitShapeLevelAnimations(model, l);
    entity = new Entity(type);
  }
  ~Fixture() {
    for (int l = 0; l < model->NLevels(); l++) type->DeinitShapeLevelAnimations(model, l);
  }
  int Index(const char* name) const { return type->GetAnimationHolder().FindAnimation(name); }
  const AnimationSource* Source(const char* name) const { return type->GetAnimationSource(Index(name)); }
  float Phase(const char* name) const { return Source(name)->GetPhase(entity, entity->CurrentState()); }
  AutoArray<Matrix4P> Pose() const {
    AutoArray<Matrix4P> pose;
    type->PoseLevel(model, 0, entity, entity->CurrentState(), pose);
    return pose;
  }
};

TEST(AnimationSources, InheritedAnimationsBindToTheSkinnedModelsLevelsAndBones) {
  Fixture t;
  const AnimationHolder& holder = t.type->GetAnimationHolder();
  ASSERT_EQ(holder.Size(), 8);
  EXPECT_STREQ(holder[0]->GetName().CStr(), "door");
  EXPECT_STREQ(holder[2]->GetName().CStr(), "slide");
  const AutoArray<int>& arm = holder.BoneAnimations(0, 1);
  ASSERT_EQ(arm.Size(), 1);
  EXPECT_EQ(arm[0], t.Index("door"));
  EXPECT_EQ(holder.BoneAnimations(1, 2).Size(), 2);  // slide and slide2 on the hand in level 1 too
  EXPECT_EQ(t.type->NAnimationSources(), 8);
}

TEST(AnimationSources, AUserSourceMovesTowardItsWantedPhaseAndTurnsTheArm) {
  Fixture t;
  const AnimationSource* door = t.Source("door");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->GetUserIndex(), 0);
  EXPECT_FLOAT_EQ(t.Phase("door"), 0.3f);
  door->SetPhase(t.entity, 1.0f);
  EXPECT_FLOAT_EQ(t.Phase("door"), 0.3f);
  // Rate 1 / 0.5: seven steps of 0.05 s bring 0.3 to 1.
  int moving = 0;
  while (door->Simulate(t.entity, 0.05f)) moving++;
  EXPECT_EQ(moving, 7);
  EXPECT_FLOAT_EQ(t.Phase("door"), 1.0f);
  EXPECT_FALSE(door->Simulate(t.entity, 0.05f));
  // A quarter turn about +z through (1, 0, 0).
  const AutoArray<Matrix4P> pose = t.Pose();
  ExpectNear(pose[1].TransformPoint(Vector3(2, 0, 0)), Vector3(1, 1, 0));
  // The hand's own animations are at rest: it follows the arm.
  ExpectNear(pose[2].TransformPoint(Vector3(2, 0, 0)), pose[1].TransformPoint(Vector3(2, 0, 0)));
}

TEST(AnimationSources, ADirectSourceShowsTheWantedPhaseAndSharesItsName) {
  Fixture t;
  // "::slider" skips AnimationSources (which has a user source "slider"): a direct source of that
  // name, which "slider" then finds bound before it looks at the class.
  const AnimationSource* slide = t.Source("slide");
  const AnimationSource* slide2 = t.Source("slide2");
  EXPECT_STREQ(slide->GetName().CStr(), "slider");
  EXPECT_EQ(slide->GetUserIndex(), 1);
  EXPECT_EQ(slide2, slide);
  EXPECT_TRUE(t.log.AnyContains("Derived: slide - unknown animation source slider"));
  // Drawn from an older state, the source still shows what the simulation wants now.
  Ref<ObjectVisualState> drawn(t.entity->CurrentState().Clone());
  slide->SetPhase(t.entity, 1.0f);
  EXPECT_FLOAT_EQ(t.Phase("slide"), 1.0f);
  auto* older = dynamic_cast<EntityVisualState*>(drawn.GetRef());
  ASSERT_NE(older, nullptr);
  EXPECT_FLOAT_EQ(older->SourceValues()[1].phaseWanted, 0.0f);
  EXPECT_FLOAT_EQ(slide->GetPhase(t.entity, *older), 1.0f);
  // Along the whole arm axis (0, 0, 2) and the model's y, in the arm's frame.
  const AutoArray<Matrix4P> pose = t.Pose();
  ExpectNear(pose[2].TransformPoint(Vector3(2, 0, 0)), pose[1].TransformPoint(Vector3(2, 1, 2)));
  // Unknown source kinds in AnimationSources become direct sources of their `source` text.
  EXPECT_TRUE(t.log.AnyContains("Derived: strange - unknown animation source wobble (defined in AnimationSources::odd)"));
  EXPECT_STREQ(t.Source("strange")->GetName().CStr(), "wobble");
}

// One bone: its own animations onto the given matrix, then its parents' up the skeleton, as
// the level's pose places it.
TEST(AnimationSources, OneBoneTakesItsAnimationsAndThenItsParentsAsTheLevelsPose) {
  Fixture t;
  // An entity that shows the skinned model itself.
  Ref<Entity> arm(new Entity(t.type, t.model));
  ASSERT_EQ(arm->GetShape(), t.model.GetRef());
  const AnimationSource* door = t.Source("door");
  door->SetPhase(arm, 1.0f);
  while (door->Simulate(arm, 0.05f)) {
  }
  t.Source("slide")->SetPhase(arm, 1.0f);
  AutoArray<Matrix4P> pose;
  t.type->PoseLevel(t.model, 0, arm, arm->CurrentState(), pose);
  ASSERT_EQ(pose.Size(), 4);
  Matrix4P given;
  given.SetRotationZ(0.3f);
  given.SetPosition(Vector3(0.5f, 0.25f, 0.0f));
  const Vector3 p(2, 0, 1);
  for (int bone = 0; bone < 4; bone++) {
    SCOPED_TRACE(bone);
    Matrix4P m = given;
    arm->AnimateBoneMatrix(m, arm->CurrentState(), 0, bone);
    ExpectNear(m.TransformPoint(p), pose[bone].TransformPoint(given.TransformPoint(p)));
  }
  // The hand both slides and turns with the arm: the arm's turn alone does not place it.
  Matrix4P hand = M4Identity, turned = M4Identity;
  arm->AnimateBoneMatrix(hand, arm->CurrentState(), 0, 2);
  arm->AnimateBoneMatrix(turned, arm->CurrentState(), 0, 1);
  EXPECT_GT((hand.TransformPoint(p) - turned.TransformPoint(p)).Size(), 0.5f);
  EXPECT_GT((turned.TransformPoint(p) - p).Size(), 0.5f);
  // No bone, or one the skeleton lacks: the matrix as given. An entity without the model's
  // skeleton has no bones to pose.
  for (int bone : {-1, 4}) {
    Matrix4P m = given;
    arm->AnimateBoneMatrix(m, arm->CurrentState(), 0, bone);
    EXPECT_EQ(m, given) << bone;
  }
  Matrix4P m = given;
  t.entity->AnimateBoneMatrix(m, t.entity->CurrentState(), 0, 1);
  EXPECT_EQ(m, given);
}

TEST(AnimationSources, AHitSourceHidesTheLid) {
  Fixture t;
  // The source is named by its `source` text.
  EXPECT_STREQ(t.Source("lidHide")->GetName().CStr(), "Hit");
  EXPECT_EQ(t.Phase("lidHide"), 0.0f);
  EXPECT_NE(t.Pose()[3], M4Zero);
  t.entity->SetHit(nullptr, t.type->FindHitPoint("HitLid"), 1.0f, false);
  EXPECT_EQ(t.Phase("lidHide"), 1.0f);
  EXPECT_EQ(t.Pose()[3], M4Zero);
}

TEST(AnimationSources, AMissingHitPointIsReportedOncePerNameAndModel) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file,
                                   "class Lone { model=\"\\lone\\lone.t3d\"; simulation=\"thing\";"
                                   "  class Animations { class ghost { type=\"hide\"; selection=\"lid\"; source=\"g\"; }; };"
                                   "  class AnimationSources { class g { source=\"hit\"; hitpoint=\"HitNone\"; }; }; };"),
            0);
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  Ref<EntityType> type = new EntityType(file >> "Lone");
  type->Load(file >> "Lone");
  type->AddShapeRef();
  type->InitShapeAnimations(model);
  Ref<Entity> entity = new Entity(type);
  for (int i = 0; i < 3; i++) EXPECT_EQ(type->GetAnimationSource(0)->GetPhase(entity, entity->CurrentState()), 0.0f);
  int reports = 0;
  for (const std::string& line : log.Logs()) reports += line.find("class HitPoints::HitNone not found in Lone") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

TEST(AnimationSources, TimeAndClockSourcesReadTheWorld) {
  Fixture t;
  FakeServices world;
  world.timeMs = 2500;
  world.dayFraction = 0.125f;  // 03:00
  EXPECT_FLOAT_EQ(t.Phase("drift"), 2.5f);
  EXPECT_FLOAT_EQ(t.Phase("clock"), 0.25f);
  const AutoArray<Matrix4P> pose = t.Pose();
  ExpectNear(pose[0].TransformPoint(Vector3(0, 0, 0)), Vector3(2.5f, 0, 0));
  // The lid (a child of the root) turns a quarter about y through (1, 0, 1), then follows the
  // root.
  ExpectNear(pose[3].TransformPoint(Vector3(1, 0, 2)), Vector3(2.5f, 0, 1));
}

TEST(AnimationSources, ClockHandsAtTheTies) {
  const struct {
    float day;
    float hour, minute, second;
  } cases[] = {
      {0.5f + 30.7f / 86400.0f, 7.106e-4f, 0.0085f, 30.0f / 60.0f},  // 12:00:30.7
      {0.5f + 30.6f / 86400.0f, 7.083e-4f, 0.0085f, 0.5f},           // 12:00:30.6
      {0.75f, 0.5f, 0.0f, 0.0f},                                      // 18:00
      {0.25f, 0.5f, 0.0f, 0.0f},  // the second hand's -0.5 rounds to 0 (ties to even)
      {1.25f, 0.5f, 0.0f, 0.0f},  // a whole day more counts once
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ClockHourPhase(c.day), c.hour, 1e-4f) << c.day;
    EXPECT_NEAR(ClockMinutePhase(c.day), c.minute, 1e-3f) << c.day;
    EXPECT_NEAR(ClockSecondPhase(c.day), c.second, 1e-6f) << c.day;
  }
}

TEST(AnimationSources, BindingRules) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file,
                                   "class T { class AnimationSources { class a { animPeriod=0; }; class n { animPeriod=-2; "
                                   "initPhase=0.5; }; }; };"),
            0);
  Ref<EntityType> type = new EntityType(file >> "T");
  type->Load(file >> "T");
  // A period of 0 or less gives one phase unit a second.
  Ref<AnimationSource> a(type->CreateUserSource((file >> "T") >> "AnimationSources" >> "a"));
  Ref<AnimationSource> n(type->CreateUserSource((file >> "T") >> "AnimationSources" >> "n"));
  EXPECT_EQ(static_cast<AnimationSourceUser*>(a.GetRef())->GetRate(), 1.0f);
  EXPECT_EQ(static_cast<AnimationSourceUser*>(n.GetRef())->GetRate(), 1.0f);
  EXPECT_EQ(static_cast<AnimationSourceUser*>(n.GetRef())->GetInitPhase(), 0.5f);
  // "direct" and a user animation without a class.
  Ref<AnimationSource> direct(type->BindAnimationSource(nullptr, "direct"));
  EXPECT_TRUE(log.AnyContains("T:  - Anonymous direct sources are no longer supported"));
  Ref<AnimationSource> user(type->BindAnimationSource(nullptr, "user"));
  EXPECT_TRUE(log.AnyContains("Animation source  not found in"));
  EXPECT_STREQ(user->GetName().CStr(), "User3");
  Ref<AnimationSource> damage(type->BindAnimationSource(nullptr, "Damage"));
  EXPECT_EQ(damage->GetUserIndex(), -1);
}

}  // namespace
