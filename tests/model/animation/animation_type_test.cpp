#include "model/animation/animation_type.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "../../config/config_test_support.hpp"
#include "animation_fixture.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using anim_test::ExpectNear;

// The type described by `keys` (the body of one animation class), loaded for the model.
Ref<AnimationType> Make(const std::string& keys, LODShape* model = nullptr) {
  ParamFile file;
  EXPECT_EQ(config_test::ParseText(file, "class A {" + keys + "};"), 0);
  return Ref<AnimationType>(CreateAnimationType(file >> "A", model));
}

// The type bound to every level of the model.
Ref<AnimationType> MakeBound(const std::string& keys, LODShape* model) {
  Ref<AnimationType> type = Make(keys, model);
  for (int l = 0; l < model->NLevels(); l++) type->InitLevel(model, l);
  return type;
}

Vector3 Apply(const AnimationType& type, int level, float value, const Vector3& p) {
  Matrix4P m;
  type.GetTransform(m, level, value);
  return m.TransformPoint(p);
}

struct PhaseCase {
  const char* keys;
  float value;
  float expected;  // the phase mapped onto 0..10
};

class AnimationPhase : public testing::TestWithParam<PhaseCase> {};

TEST_P(AnimationPhase, MapsTheSourceValue) {
  const PhaseCase& c = GetParam();
  Ref<AnimationType> type = Make(std::string("type=\"hide\"; selection=\"lid\"; ") + c.keys);
  ASSERT_TRUE(type.NotNull());
  EXPECT_NEAR(type->GetPhase(c.value, 0.0f, 10.0f), c.expected, 1e-4f) << c.keys << " value " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnimationPhase,
    testing::Values(
        // Clamp over the default 0..1.
        PhaseCase{"", -1.0f, 0.0f}, PhaseCase{"", 2.0f, 10.0f}, PhaseCase{"", 0.25f, 2.5f},
        PhaseCase{"", NAN, 0.0f},
        // phaseBeg and phaseEnd hold the value inside 0.2..0.8.
        PhaseCase{"phaseBeg=0.2; phaseEnd=0.8;", 0.1f, 2.0f}, PhaseCase{"phaseBeg=0.2; phaseEnd=0.8;", 0.9f, 8.0f},
        PhaseCase{"phaseBeg=0.2; phaseEnd=0.8;", NAN, 2.0f},
        // Loop: 1.25 like 0.25, -0.25 like 0.75; at whole values the tie goes to even.
        PhaseCase{"sourceAddress=\"Loop\";", 1.25f, 2.5f}, PhaseCase{"sourceAddress=\"Loop\";", -0.25f, 7.5f},
        PhaseCase{"sourceAddress=\"Loop\";", 1.0f, 10.0f}, PhaseCase{"sourceAddress=\"Loop\";", 2.0f, 0.0f},
        PhaseCase{"sourceAddress=\"Loop\";", 3.0f, 10.0f}, PhaseCase{"sourceAddress=\"Loop\";", 0.0f, 0.0f},
        // Mirror: 1.25 like 0.75, 1.75 like 0.25; mode names without case; unknown names clamp.
        PhaseCase{"sourceAddress=\"mIrRoR\";", 1.25f, 7.5f}, PhaseCase{"sourceAddress=\"Mirror\";", 1.75f, 2.5f},
        PhaseCase{"sourceAddress=\"Mirror\";", 2.0f, 0.0f}, PhaseCase{"sourceAddress=\"Mirror\";", 1.0f, 10.0f}, PhaseCase{"sourceAddress=\"Mirror\";", 4.0f, 0.0f},
        PhaseCase{"sourceAddress=\"Bounce\";", 1.25f, 10.0f},
        // A number names the mode itself; one outside 0..2 clamps.
        PhaseCase{"sourceAddress=1;", 1.25f, 2.5f}, PhaseCase{"sourceAddress=2;", 1.25f, 7.5f},
        PhaseCase{"sourceAddress=3;", 1.25f, 10.0f},
        // Other ranges.
        PhaseCase{"minValue=-1; maxValue=3;", 0.0f, 2.5f},
        PhaseCase{"minValue=-1; maxValue=3; sourceAddress=\"Loop\";", 4.0f, 2.5f}));

TEST(AnimationType, CreatesByTypeTextAndLeavesOutDisabledAndUnknownTypes) {
  test_support::RecordingFrameFunctions log;
  const struct {
    const char* type;
    int id;
  } cases[] = {{"rotation", 0},     {"ROTATIONX", 1},    {"rotationY", 2},    {"rotationZ", 3},
               {"translation", 4},  {"translationX", 5}, {"translationy", 6}, {"translationZ", 7},
               {"direct", 8},       {"Hide", 9},         {"disabled", -1},    {"wobble", -1}};
  for (const auto& c : cases) {
    Ref<AnimationType> type = Make(std::string("type=\"") + c.type + "\"; selection=\"arm\"; axis=\"a\";");
    EXPECT_EQ(type.NotNull() ? type->GetTypeId() : -1, c.id) << c.type;
  }
  EXPECT_TRUE(log.AnyContains("Unknown animation type wobble"));
  EXPECT_FALSE(log.AnyContains("Unknown animation type disabled"));
}

TEST(AnimationType, HideValueDefaultsToThePhaseEnd) {
  Ref<AnimationType> plain = Make("type=\"hide\"; selection=\"lid\";");
  EXPECT_EQ(Apply(*plain, 0, 0.99f, Vector3(1, 2, 3)), Vector3(1, 2, 3));
  EXPECT_EQ(Apply(*plain, 0, 1.0f, Vector3(1, 2, 3)), Vector3(0, 0, 0));
  // The hide value is 10 while the phase stays within 0..1: never hidden.
  Ref<AnimationType> wide = Make("type=\"hide\"; selection=\"lid\"; maxValue=10;");
  EXPECT_EQ(Apply(*wide, 0, 100.0f, Vector3(1, 2, 3)), Vector3(1, 2, 3));
  Ref<AnimationType> given = Make("type=\"hide\"; selection=\"lid\"; hideValue=0.5;");
  EXPECT_EQ(Apply(*given, 0, 0.5f, Vector3(1, 2, 3)), Vector3(0, 0, 0));
}

TEST(AnimationType, ValueRangeIsTheClampedSpanOrEverything) {
  float low, high;
  Make("type=\"hide\"; selection=\"lid\"; minValue=-2; maxValue=3; phaseBeg=-5; phaseEnd=4;")->GetValueRange(low, high);
  EXPECT_EQ(low, -2.0f);
  EXPECT_EQ(high, 4.0f);
  Make("type=\"hide\"; selection=\"lid\"; sourceAddress=\"loop\";")->GetValueRange(low, high);
  EXPECT_EQ(low, -3.4028235e38f);
  EXPECT_EQ(high, 3.4028235e38f);
}

TEST(AnimationBinding, RotationsTurnAboutTheMemoryAxisAndTheAxisAlignedOnesTheOtherWay) {
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  // Begin (1,0,0), end (1,0,2): the axis +z through x = 1.
  Ref<AnimationType> oriented = MakeBound(
      "type=\"rotation\"; selection=\"arm\"; begin=\"arm_begin\"; end=\"arm_end\"; angle0=0; angle1=1.5707964;",
      model);
  Ref<AnimationType> alignedZ =
      MakeBound("type=\"rotationZ\"; selection=\"arm\"; axis=\"arm_axis\"; angle0=0; angle1=1.5707964;", model);
  EXPECT_EQ(oriented->GetBone(0), 1);
  EXPECT_EQ(oriented->GetBone(1), 1);
  // Right-handed about +z: (2,0,0) goes to (1,1,0).
  ExpectNear(Apply(*oriented, 0, 1.0f, Vector3(2, 0, 0)), Vector3(1, 1, 0));
  ExpectNear(oriented->GetLevelCenter(0), Vector3(1, 0, 0));
  // The axis-aligned pivot is the centroid of the axis points (1, 0, 1); it turns the other way.
  ExpectNear(alignedZ->GetLevelCenter(0), Vector3(1, 0, 1));
  ExpectNear(Apply(*alignedZ, 0, 1.0f, Vector3(2, 0, 1)), Vector3(1, -1, 1));
  // Half way.
  ExpectNear(Apply(*oriented, 0, 0.5f, Vector3(2, 0, 0)), Vector3(1 + std::sqrt(0.5f), std::sqrt(0.5f), 0));
}

TEST(AnimationBinding, AxisSegmentsFromOneSelection) {
  test_support::RecordingFrameFunctions log;
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  // Two or more points: the first and the one farthest from it.
  Ref<AnimationType> rotation =
      MakeBound("type=\"rotation\"; selection=\"arm\"; axis=\"arm_axis\"; angle0=0; angle1=1;", model);
  ExpectNear(rotation->GetLevelCenter(0), Vector3(1, 0, 0));
  ExpectNear(Apply(*rotation, 0, 1.0f, Vector3(1, 0, 5)), Vector3(1, 0, 5));
  // One point: a unit x axis for a rotation, 0.001 m along x for a translation.
  Ref<AnimationType> single =
      MakeBound("type=\"rotation\"; selection=\"arm\"; axis=\"one_point\"; angle0=0; angle1=1;", model);
  ExpectNear(Apply(*single, 0, 1.0f, Vector3(7, 0, 0)), Vector3(7, 0, 0));
  Ref<AnimationType> shift =
      MakeBound("type=\"translation\"; selection=\"arm\"; axis=\"one_point\"; offset0=0; offset1=1000;", model);
  ExpectNear(Apply(*shift, 0, 1.0f, Vector3(0, 0, 0)), Vector3(1, 0, 0), 1e-3f);
  EXPECT_TRUE(log.AnyContains("Axis has less than two points, in model test\\arm.t3d:1, sel one_point"));
  // A translation along the whole axis selection.
  Ref<AnimationType> along =
      MakeBound("type=\"translation\"; selection=\"arm\"; axis=\"arm_axis\"; offset0=0; offset1=0.5;", model);
  ExpectNear(Apply(*along, 0, 1.0f, Vector3(0, 0, 0)), Vector3(0, 0, 1));
}

TEST(AnimationBinding, AnAxisWithoutPointsCountsAsMissing) {
  test_support::RecordingFrameFunctions log;
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  Ref<AnimationType> empty =
      MakeBound("type=\"rotation\"; selection=\"arm\"; axis=\"no_point\"; angle0=0; angle1=1;", model);
  Ref<AnimationType> missing =
      MakeBound("type=\"rotation\"; selection=\"arm\"; axis=\"nowhere\"; angle0=0; angle1=1;", model);
  // Both: pivot 0 and the x axis, so (0, 1, 0) turns about x.
  for (const AnimationType* t : {empty.GetRef(), missing.GetRef()}) {
    EXPECT_EQ(t->GetBone(0), 1);
    ExpectNear(Apply(*t, 0, 1.0f, Vector3(0, 1, 0)), Vector3(0, std::cos(1.0f), std::sin(1.0f)));
  }
  EXPECT_TRUE(log.AnyContains("Missing axis in model test\\arm.t3d:1, axis nowhere"));
  EXPECT_TRUE(log.AnyContains("sel no_point"));
}

// The fallbacks of each definition when its axis is missing, empty or degenerate: every case
// stays usable with the pivot and axis the binding leaves, and says what was wrong.
TEST(AnimationBinding, AxisFallbacksPerDefinition) {
  const float c = std::cos(1.0f), s = std::sin(1.0f), r5 = std::sqrt(5.0f);
  struct Case {
    const char* keys;
    Vector3 center;  // of level 0
    Vector3 point;   // moved at the full phase ...
    Vector3 moved;   // ... to here
    const char* line;  // logged, or null
  };
  const Case cases[] = {
      // Axis-aligned rotations: a missing axis or one without points leaves the pivot at 0.
      {"type=\"rotationX\"; axis=\"nowhere\";", {0, 0, 0}, {0, 1, 0}, {0, c, -s},
       "Missing axis in model test\\arm.t3d:1, sel arm, axis nowhere"},
      {"type=\"rotationX\"; axis=\"no_point\";", {0, 0, 0}, {0, 1, 0}, {0, c, -s},
       "Axis has no point in model test\\arm.t3d:1, sel no_point"},
      {"type=\"rotationZ\"; axis=\"one_point\";", {3, 0, 0}, {4, 0, 0}, {3 + c, -s, 0}, nullptr},
      // A rotation whose axis selection is named empty has none: pivot 0, axis x.
      {"type=\"rotation\"; axis=\"\";", {0, 0, 0}, {0, 1, 0}, {0, c, s}, "Missing axis in model test\\arm.t3d:1, axis "},
      // Begin and end at one place: the x axis through begin.
      {"type=\"rotation\"; begin=\"arm_begin\"; end=\"arm_begin\";", {1, 0, 0}, {1, 1, 0}, {1, c, s},
       "Error: level 1.000000 of model test\\arm.t3d doesn't have axis arm properly defined"},
      // A missing begin point is the origin.
      {"type=\"rotation\"; begin=\"nowhere\"; end=\"arm_end\";", {0, 0, 0}, {0, 1, 0},
       {-2 * s / r5, c, s / r5}, nullptr},
      // Translations: a missing axis, or one without points, moves nothing.
      {"type=\"translation\"; axis=\"nowhere\"; offset0=0; offset1=1;", {0, 0, 0}, {5, 5, 5}, {5, 5, 5},
       "Missing axis in model test\\arm.t3d:1, axis nowhere"},
      {"type=\"translation\"; axis=\"no_point\"; offset0=0; offset1=1;", {0, 0, 0}, {5, 5, 5}, {5, 5, 5},
       "Axis has less than two points, in model test\\arm.t3d:1, sel no_point"},
      {"type=\"translation\"; begin=\"arm_begin\"; end=\"nowhere\"; offset0=0; offset1=2;", {0, 0, 0}, {0, 0, 0},
       {-2, 0, 0}, nullptr},
      // Axis-aligned translations keep the centroid of the axis, else of the animated selection.
      {"type=\"translationX\"; axis=\"one_point\";", {3, 0, 0}, {0, 0, 0}, {1, 0, 0}, nullptr},
      {"type=\"translationY\";", {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, nullptr},
  };
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  for (const Case& k : cases) {
    test_support::RecordingFrameFunctions log;
    Ref<AnimationType> type = MakeBound(std::string("selection=\"arm\"; angle0=0; angle1=1; ") + k.keys, model);
    ASSERT_NE(type, nullptr) << k.keys;
    EXPECT_EQ(type->GetBone(0), 1) << k.keys;
    ExpectNear(type->GetLevelCenter(0), k.center);
    ExpectNear(Apply(*type, 0, 1.0f, k.point), k.moved);
    if (k.line) { EXPECT_TRUE(log.AnyContains(k.line)) << k.keys; }
  }
}

TEST(AnimationBinding, ABoneCountsOnlyWhereTheLevelHasItsAxis) {
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  // With the "hand" selection taken out of both levels the bone is found by name; the axis is
  // looked up in the levels themselves (memory=0), and only level 0 has it.
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(
                file, "class A { type=\"rotationX\"; selection=\"hand\"; memory=0; axis=\"hand_axis\"; angle0=0; angle1=1; };"),
            0);
  Ref<AnimationType> type(CreateAnimationType(file >> "A", model));
  for (int l = 0; l < 2; l++) {
    AutoArray<NamedSelection>& sels = model->GetLevelLocked(l)->NamedSelections();
    sels.Delete(model->GetLevelLocked(l)->FindNamedSel("hand"));
  }
  for (int l = 0; l < model->NLevels(); l++) type->InitLevel(model, l);
  EXPECT_EQ(type->GetBone(0), 2);
  EXPECT_EQ(type->GetBone(1), -1);
  Matrix4P m;
  type->GetTransform(m, 1, 1.0f);
  EXPECT_EQ(m, M4Identity);
}

TEST(AnimationBinding, WithoutASkeletonOnlyTheMatrixTypesMove) {
  Ref<LODShape> model = anim_test::MakeSkinnedModel(false);
  Ref<AnimationType> rotation = MakeBound(
      "type=\"rotation\"; selection=\"arm\"; begin=\"arm_begin\"; end=\"arm_end\"; angle0=0; angle1=1;", model);
  Ref<AnimationType> moveX = MakeBound("type=\"translationX\"; selection=\"arm\"; minValue=0; maxValue=4;", model);
  Ref<AnimationType> direct = MakeBound(
      "type=\"direct\"; selection=\"arm\"; axisPos[]={0,0,0}; axisDir[]={0,0,1}; angle=90; axisOffset=2;", model);
  for (int l = 0; l < model->NLevels(); l++) EXPECT_EQ(rotation->GetBone(l), -1);
  EXPECT_EQ(Apply(*rotation, 0, 1.0f, Vector3(2, 0, 0)), Vector3(2, 0, 0));
  // The mapped value itself, for every level.
  EXPECT_EQ(Apply(*moveX, 1, 3.0f, Vector3(0, 0, 0)), Vector3(3, 0, 0));
  // "direct" turns by minus the angle about its axis and shifts along it.
  ExpectNear(Apply(*direct, 0, 1.0f, Vector3(1, 0, 0)), Vector3(0, -1, 2));
  ExpectNear(Apply(*direct, 0, 0.5f, Vector3(1, 0, 0)), Vector3(std::sqrt(0.5f), -std::sqrt(0.5f), 1));
  // Without an axis the point stays where it is.
  Ref<AnimationType> noAxis = MakeBound(
      "type=\"direct\"; selection=\"arm\"; axisPos[]={0,0,0}; axisDir[]={0,0,0}; angle=60; axisOffset=2;", model);
  ExpectNear(Apply(*noAxis, 0, 1.0f, Vector3(1, 0, 0)), Vector3(1, 0, 0));
}

TEST(AnimationBinding, ReverseTurnsTheBoundPivotsHalfAround) {
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  Ref<AnimationType> rotation = MakeBound(
      "type=\"rotation\"; selection=\"arm\"; begin=\"arm_begin\"; end=\"arm_end\"; angle0=0; angle1=1.5707964;",
      model);
  rotation->Reverse(model);
  ExpectNear(rotation->GetLevelCenter(0), Vector3(-1, 0, 0));
  // The axis is now -z through x = -1: (-2, 0, 0) goes to (-1, 1, 0).
  ExpectNear(Apply(*rotation, 0, 1.0f, Vector3(-2, 0, 0)), Vector3(-1, 1, 0));
}

// ---- Binary form, written from the layout

using Bytes = anim_test::RecordBytes;

TEST(AnimationTypeBinary, ReadsTheFileLayoutAndWritesItBack) {
  Bytes bytes;
  bytes.Int(AnimTypeRotation).Str("door").Str("user").Float(0).Float(1).Float(0).Float(1).Int(AnimAddressMirror);
  bytes.Float(0).Float(1.5707964f);
  // Level data of version 40: the bone, then the center and axis of a bound level.
  bytes.Int(1).Float(1).Float(0).Float(0).Float(0).Float(0).Float(1);
  QIStrStream in(bytes.data.data(), static_cast<uint32_t>(bytes.data.size()));
  SerializeBinStream f(&in);
  f.SetVersion(40);
  Ref<AnimationType> type(CreateAnimationTypeById(f));
  ASSERT_TRUE(type.NotNull());
  type->Serialize(f);
  type->SerializeLevel(f, 0);
  ASSERT_EQ(f.GetError(), LSOK);
  EXPECT_STREQ(type->GetName().CStr(), "door");
  EXPECT_EQ(type->SourceAddress(), AnimAddressMirror);
  EXPECT_EQ(type->GetBone(0), 1);
  ExpectNear(Apply(*type, 0, 1.0f, Vector3(2, 0, 0)), Vector3(1, 1, 0));

  QOStrStream out;
  SerializeBinStream w(&out);
  w.SetVersion(40);
  type->Serialize(w);
  type->SerializeLevel(w, 0);
  EXPECT_EQ(std::string(out.str(), out.pcount()), bytes.data);
}

TEST(AnimationTypeBinary, OldLevelDataHasAWordBeforeTheBoneAndUnknownIdsMakeNothing) {
  test_support::RecordingFrameFunctions log;
  Bytes bytes;
  bytes.Int(AnimTypeHide).Str("lid").Str("").Float(0).Float(1).Float(0).Float(1).Int(0).Float(0.5f);
  bytes.Int(-1).Int(3);
  bytes.Int(42);
  QIStrStream in(bytes.data.data(), static_cast<uint32_t>(bytes.data.size()));
  SerializeBinStream f(&in);
  f.SetVersion(31);
  Ref<AnimationType> hide(CreateAnimationTypeById(f));
  ASSERT_TRUE(hide.NotNull());
  hide->Serialize(f);
  hide->SerializeLevel(f, 0);
  EXPECT_EQ(hide->GetBone(0), 3);
  EXPECT_EQ(static_cast<AnimationHideType*>(hide.GetRef())->HideValue(), 0.5f);
  EXPECT_EQ(CreateAnimationTypeById(f), nullptr);
  EXPECT_TRUE(log.AnyContains("Unknown animation type 42"));
}

}  // namespace
