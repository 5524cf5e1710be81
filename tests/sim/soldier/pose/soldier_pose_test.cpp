// The soldier's pose pieces: move properties read from a blend of two moves, bone masks merged
// in scratch lists, the visual state's interpolation of its bending transforms, transforms
// carried onto masked bones, and the weapon the hands reach for.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/files/param_file.hpp"
#include "model/shape.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/soldier/moves/moves_fixture.hpp"

namespace {

// Builds a graph of two moves, Stand and Lie, from config text. The two differ in each property
// the tests read, so a blended result shows how much of each move went into it.
class MoveBlendingTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string text = std::string(soldier_test::MoveBaseClass()) + R"(
class PoseMoves {
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; };
    class LyingActions : NoActions { upDegree = 4; Default = "Lie"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand : MoveBase { aimPrecision = 1; visibleSize = 1; forceAim = 0; weaponIK = 5;
      leftHandIKCurve[] = {0, 0, 1, 1}; };
    class Lie : MoveBase { actions = "LyingActions"; aimPrecision = 3; visibleSize = 0.25; forceAim = 1;
      enableMissile = 1; weaponIK = 4; leftHandIKCurve[] = {0.5}; };
  };
};
)";
    ASSERT_TRUE(soldier_test::ParseConfig(file_, text));
    graph_ = MoveGraphBanks::GetMoves(file_, "PoseMoves");
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests
    // dereference graph_ without checking it again.
    ASSERT_TRUE(graph_);
    stand_ = graph_->GetMoveIndex("Stand");
    lie_ = graph_->GetMoveIndex("Lie");
  }
  // Runs before the fixture's members are destroyed, so file_ and graph_ still exist while the
  // banks are emptied.
  void TearDown() override { MoveGraphBanks::Clear(); }

  // The factor is the primary move's share and the secondary gets the rest. An id of -1 stands for
  // a move without move info.
  MoveBlend Blend(int primary, float primaryTime, int secondary, float secondaryTime, float factor) const {
    MoveBlend b;
    b.primary.move.id = primary;
    b.primary.time = primaryTime;
    b.secondary.move.id = secondary;
    b.secondary.time = secondaryTime;
    b.factor = factor;
    return b;
  }

  // These readers are handed to the blend functions as function pointers. Their casts are
  // unchecked, so they fit only move info whose real type is the one named in the cast.
  static float AimPrecision(const MoveInfoBase& i) { return static_cast<const MoveInfoMan&>(i).aimPrecision; }
  static bool ForceAim(const MoveInfoBase& i) { return static_cast<const MoveInfoMan&>(i).forceAim; }
  static int WeaponIK(const MoveInfoBase& i) { return static_cast<const MoveInfoMan&>(i).weaponIK; }
  static const AutoArray<float>& LeftCurve(const MoveInfoBase& i) {
    return static_cast<const MoveInfoManCommon&>(i).leftHandIKCurve;
  }

  test_support::RecordingFrameFunctions rec_;
  ParamFile file_;
  Ref<MovesTypeMan> graph_;
  int stand_ = -1, lie_ = -1;
};

TEST_F(MoveBlendingTest, NumbersBlendByThePrimaryFactorAndFlagsComeFromTheDominantMove) {
  struct Case {
    float factor;
    float precision;  // Stand 1, Lie 3
    bool forceAim;    // the dominant move's
    int bits;         // Stand 5 AND Lie 4 once blended
  };
  // Worked for 0.4: precision is 1 x 0.4 + 3 x 0.6 = 2.2, Lie is dominant and gives its flag, and
  // the bits are 5 AND 4 = 4. At an even 0.5 the primary still counts as dominant, so the flag
  // stays Stand's.
  const Case cases[] = {
      {1.0f, 1.0f, false, 5},
      {0.999999f, 1.0f, false, 5},       // the secondary is ignored from here on
      {0.9999f, 1.0002f, false, 4},      // ... and blended just below
      {0.5f, 2.0f, false, 4},
      {0.4f, 2.2f, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    const MoveBlend b = Blend(stand_, 0.0f, lie_, 0.0f, c.factor);
    // At 0.999999 a blend would give 1.000002, which this tolerance also accepts. It is the bits,
    // 5 rather than 4, that show the secondary was left out.
    EXPECT_NEAR(Man::BlendMoveProperty(*graph_, b, &AimPrecision, -1.0f), c.precision, 1e-5f);
    EXPECT_EQ(Man::DominantMoveFlag(*graph_, b, &ForceAim), c.forceAim);
    EXPECT_EQ(Man::BlendMoveBits(*graph_, b, &WeaponIK, -1), c.bits);
  }
  // A move without move info gives the default; a flag of such a move reads true.
  const MoveBlend none = Blend(-1, 0.0f, lie_, 0.0f, 0.75f);
  // The missing primary adds its default: 7 x 0.75 + 3 x 0.25 = 6.
  EXPECT_NEAR(Man::BlendMoveProperty(*graph_, none, &AimPrecision, 7.0f), 7.0f * 0.75f + 3.0f * 0.25f, 1e-5f);
  EXPECT_TRUE(Man::DominantMoveFlag(*graph_, Blend(-1, 0.0f, stand_, 0.0f, 1.0f), &ForceAim));
  // "enableMissile" must hold for every move shown.
  EXPECT_TRUE(Man::MovesEnableMissile(*graph_, Blend(lie_, 0.0f, stand_, 0.0f, 1.0f)));
  // A tenth of Stand is enough to refuse the missile, while at factor 1 above Stand was not asked.
  // Moves without move info, below, do not refuse it.
  EXPECT_FALSE(Man::MovesEnableMissile(*graph_, Blend(lie_, 0.0f, stand_, 0.0f, 0.9f)));
  EXPECT_TRUE(Man::MovesEnableMissile(*graph_, Blend(-1, 0.0f, -1, 0.0f, 0.5f)));
}

TEST_F(MoveBlendingTest, CurvesAreReadAtEachMovesOwnTime) {
  // Stand's curve rises 0..1 over its phase; Lie's is the constant 0.5.
  EXPECT_NEAR(Man::BlendMoveCurve(*graph_, Blend(stand_, 0.25f, lie_, 0.9f, 1.0f), &LeftCurve, 0.0f), 0.25f, 1e-6f);
  // Stand at 0.25 reads 0.25 and Lie reads 0.5 at any time, so equal shares give 0.375. Reading
  // Stand at Lie's time of 0.9 would give 0.7 instead.
  EXPECT_NEAR(Man::BlendMoveCurve(*graph_, Blend(stand_, 0.25f, lie_, 0.9f, 0.5f), &LeftCurve, 0.0f),
              0.25f * 0.5f + 0.5f * 0.5f, 1e-6f);
  struct Case {
    float phase, value;
  };
  // The numbers are pairs of phase and value: 1 at phase 0.2 falling to 0 at phase 0.6. Phase 0.4
  // is half way and reads 0.5; outside the pairs the nearest end value holds.
  AutoArray<float> curve;
  for (float v : {0.2f, 1.0f, 0.6f, 0.0f}) curve.Add(v);
  for (const Case& c : {Case{0.0f, 1.0f}, Case{0.2f, 1.0f}, Case{0.4f, 0.5f}, Case{0.6f, 0.0f}, Case{1.0f, 0.0f}}) {
    EXPECT_NEAR(EvaluateMoveCurve(curve, c.phase), c.value, 1e-6f) << c.phase;
  }
  EXPECT_EQ(EvaluateMoveCurve(AutoArray<float>(), 0.5f), 0.0f);
  // A curve of an odd count ends in half a pair: its last whole pair holds from its phase on, and
  // nothing past the end is read.
  AutoArray<float> odd;
  // The whole pairs are (0.2, 0.4) and (0.6, 0.8), and the 0.9 is left over. Phase 0.95 therefore
  // reads 0.8.
  for (float v : {0.2f, 0.4f, 0.6f, 0.8f, 0.9f}) odd.Add(v);
  for (const Case& c : {Case{0.0f, 0.4f}, Case{0.4f, 0.6f}, Case{0.6f, 0.8f}, Case{0.95f, 0.8f}}) {
    EXPECT_NEAR(EvaluateMoveCurve(odd, c.phase), c.value, 1e-6f) << c.phase;
  }
}

// A mask written as a list of bone and weight pairs. The tests list the bones in ascending order,
// the order in which the merged result is expected.
class Mask : public BlendAnimSelections {
public:
  Mask(std::initializer_list<BlendAnimInfo> pairs) {
    for (const BlendAnimInfo& p : pairs) items_.Add(p);
  }
};

TEST(BoneMasks, TwoMasksMergeBoneByBoneInOrder) {
  const Mask a{{1, 1.0f}, {3, 0.5f}, {7, 1.0f}};
  const Mask b{{2, 1.0f}, {3, 1.0f}};
  BoneMaskScratch scratch;
  // Each weight is scaled by its mask's factor, and a bone found in both masks gets one entry with
  // the sum: bone 3 has 0.5 x 0.25 + 1 x 0.75 = 0.875. All reads of m come before scratch is
  // handed to the next merge.
  const BoneMaskView m = MergeBoneMasks(&a, 0.25f, &b, 0.75f, scratch);
  ASSERT_EQ(m.count, 4);
  const BlendAnimInfo want[] = {{1, 0.25f}, {2, 0.75f}, {3, 0.125f + 0.75f}, {7, 0.25f}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(m.items[i].bone, want[i].bone);
    EXPECT_FLOAT_EQ(m.items[i].weight, want[i].weight);
  }
  EXPECT_FLOAT_EQ(m.WeightOf(3), 0.875f);
  EXPECT_EQ(m.WeightOf(5), 0.0f);
  // Beyond the 32 inline pairs the scratch goes to the heap and keeps every pair.
  Mask odd{}, even{};
  // Odd bones go to one mask and even bones to the other, so no entries combine: 20 + 20 gives 40
  // pairs, and the merge has to alternate between the masks to keep the order.
  for (int i = 0; i < 40; i++) (i % 2 ? odd : even).Items().Add({i, 1.0f});
  const BoneMaskView big = MergeBoneMasks(&odd, 1.0f, &even, 0.5f, scratch);
  ASSERT_EQ(big.count, 40);
  for (int i = 0; i < 40; i++) {
    EXPECT_EQ(big.items[i].bone, i);
    EXPECT_FLOAT_EQ(big.items[i].weight, i % 2 ? 1.0f : 0.5f);
  }
  EXPECT_TRUE(MergeBoneMasks(nullptr, 1.0f, nullptr, 0.0f, scratch).null);
}

Matrix4P RotationY(float a) {
  Matrix4P m;
  m.SetRotationY(a);
  return m;
}

TEST(ManVisualStateTest, InterpolationTurnsAlongTheArcAndAppliesAnyAimingOfEitherState) {
  // State a keeps its defaults, so each bend comes from b alone. A part of the result is flagged
  // identity only where neither state bends it, as with leaning and tilt here.
  ManVisualState a(nullptr), b(nullptr), out(nullptr);
  b.aimingIdentity = false;
  b.aimingTransform = RotationY(1.2f);
  b.headIdentity = false;
  b.headTransform = RotationY(-0.8f);
  Matrix4P legs = M4Identity;
  legs.SetPosition(Vector3(0, 0.4f, 0));
  b.legsTransform = legs;
  b.pilotPosition = Vector3(2, 0, 0);
  a.Interpolate(b, 0.25f, out);
  EXPECT_FALSE(out.aimingIdentity);
  EXPECT_FALSE(out.headIdentity);
  EXPECT_TRUE(out.leaningIdentity);
  EXPECT_TRUE(out.tiltIdentity);
  // A quarter of the turn: the slerp of the two rotations.
  const Vector3 d = out.aimingTransform.Direction();
  // A positive turn about y carries the forward axis toward -x, hence the minus sign. A quarter of
  // 1.2 is 0.3; blending the matrix elements instead would give about 0.27 and a direction only
  // 0.87 long, which the next check would also catch.
  EXPECT_NEAR(std::atan2(-d.x, d.z), 0.3f, 1e-5f);
  EXPECT_NEAR(d.Size(), 1.0f, 1e-5f);
  const Vector3 h = out.headTransform.Direction();
  EXPECT_NEAR(std::atan2(-h.x, h.z), -0.2f, 1e-5f);
  EXPECT_NEAR(out.legsTransform.Position().y, 0.1f, 1e-6f);
  EXPECT_NEAR(out.pilotPosition.x, 0.5f, 1e-6f);
  // Copies and clones carry every field.
  Ref<ObjectVisualState> clone(b.Clone());
  const ManVisualState* c = DynCast<const ManVisualState>(clone.GetRef());
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->aimingIdentity);
  EXPECT_EQ(c->legsTransform, legs);
  ManVisualState copy(nullptr);
  copy.Copy(b);
  EXPECT_EQ(copy.headTransform, b.headTransform);
  EXPECT_FALSE(copy.headIdentity);
}

// For a rotation R to leave the pivot p where it is, the translation has to be p - R p.
TEST(ManVisualStateTest, ARepivotedRotationKeepsItsPivotInPlace) {
  Matrix4P m = RotationY(0.7f);
  const Vector3 pivot(0.1f, 1.4f, 0.2f);
  ManVisualState::Repivot(m, pivot);
  const Vector3 p = m.TransformPoint(pivot);
  EXPECT_NEAR((p - pivot).Size(), 0.0f, 1e-6f);
  // A point about 1 m from the axis must still move, here by about 0.69, so a Repivot that lost
  // the rotation would not pass.
  EXPECT_GT((m.TransformPoint(Vector3(0, 1.4f, 1.2f)) - Vector3(0, 1.4f, 1.2f)).Size(), 0.1f);
}

TEST(MaskedTransform, MaskedBonesTakeTheTransformByTheirWeightAndTwinsCopyTheFirst) {
  // Skeleton bones 0..2; bone 1 drawn by level bones 1 and 3.
  Shape level;
  AutoArray<AutoArray<int>>& table = level.SkeletonToSubSkeleton();
  table.Resize(3);
  table[0].Add(0);
  table[1].Add(1);
  table[1].Add(3);
  table[2].Add(2);
  AutoArray<Matrix4P> bones;
  bones.Resize(4);
  // Each bone starts at a height equal to its index, so a copied matrix can be told from one
  // transformed in place. Bone 3 ends at height 1, bone 1's, where its own transform would have
  // left it at 3.
  for (int i = 0; i < 4; i++) bones[i].SetTranslation(Vector3(0, float(i), 0));
  Matrix4P m;
  m.SetTranslation(Vector3(1, 0, 0));
  const Mask mask{{1, 1.0f}, {2, 0.5f}};
  // The view points at the mask's own items, so the mask has to outlive the call. Bone 2 has
  // weight 0.5 and moves half of the 1 m shift; bone 0 is not in the mask and stays.
  ApplyMaskedTransform(level, bones, m, BoneMaskView{mask.Items().Data(), mask.Items().Size(), false});
  EXPECT_EQ(bones[0].Position(), Vector3(0, 0, 0));
  EXPECT_EQ(bones[1].Position(), Vector3(1, 1, 0));
  EXPECT_EQ(bones[3].Position(), Vector3(1, 1, 0));
  EXPECT_EQ(bones[2].Position(), Vector3(0.5f, 2, 0));
}

// The result is an index into the kinds, or -1 for no weapon. A shared bit is not enough: 4 and 1
// | 4 have one in common, yet a move with only bit 4 passes over that weapon, while a move with
// bits 5 takes it. Move bits of -1, the default given to BlendMoveBits above, have every bit set
// but must still choose nothing.
TEST(HandIKWeapon, TheMovesKindBitsChooseTheWeapon) {
  struct Case {
    int moveBits;
    std::initializer_list<int> kinds;
    int chosen;
  };
  const Case cases[] = {
      {4, {1 | 4}, -1},      // a launcher move never takes a weapon of the primary kind
      {4, {1 | 4, 4}, 1},
      {1, {2, 1 | 4}, 1},
      {5, {1 | 4}, 0},
      {2, {1, 4}, -1},
      {-1, {1}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseHandIKWeapon(c.moveBits, c.kinds.begin(), static_cast<int>(c.kinds.size())), c.chosen)
        << c.moveBits;
  }
}

}  // namespace
