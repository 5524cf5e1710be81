/*
 * Follows animation data from its packed form to the pose of a bone. Half floats and scaled 16-bit
 * quaternions decode into keyframes, a phase groups the keyframes of all bones, and a blend item
 * points to a phase through a bone map. AnimationBlend then mixes the items, by quaternions about
 * pivots or by summing matrices, depending on the pivots it is given. Phase reading and writing,
 * the limit on loaded phases and the choice of an animation by value are tested on their own.
 */
#include "model/animation/motion_blend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

#include "goldens/animation_goldens.inc"

// Copying the bytes keeps the exact pattern, including infinities and NaNs that a numeric
// conversion could not produce.
float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Decoded values are compared as bits because a NaN is not equal to itself, while 0 and -0 compare
// equal.
uint32_t ToBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

void ExpectBlendNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Half, EncodesAndDecodesAsTheGoldensSay) {
  for (const HalfEncodeGolden& g : kHalfEncode) {
    // The log is new for each row, so an overflow reported for one value cannot count for the
    // next.
    test_support::RecordingFrameFunctions log;
    EXPECT_EQ(Half(FromBits(g.floatBits)).Bits(), g.half) << std::hex << g.floatBits;
    EXPECT_EQ(log.AnyContains("Overflow"), g.overflow) << std::hex << g.floatBits;
  }
  for (const HalfDecodeGolden& g : kHalfDecode) EXPECT_EQ(ToBits(Half::FromBits(g.half).ToFloat()), g.floatBits) << g.half;
}

// Rotation components are in units of 1 / 16384, so (0, 0, 0, 16384) is no rotation. The position
// is stored as half floats and may be rounded.
RTMKeyframe Key(int16_t x, int16_t y, int16_t z, int16_t w, const Vector3& p) {
  RTMKeyframe k;
  k.rotation[0] = x;
  k.rotation[1] = y;
  k.rotation[2] = z;
  k.rotation[3] = w;
  k.SetPosition(p);
  return k;
}

TEST(RTMKeyframe, DecodesTheScaledQuaternionAndHalfPosition) {
  // A new keyframe starts with no rotation and a zero position; the half 0x3C00 is 1.0, which
  // moves it to y = 1.
  RTMKeyframe identity;
  identity.position[1] = 0x3C00;
  EXPECT_EQ(identity.GetTransform(), Matrix4P(M3Identity, Vector3(0, 1, 0)));
  // A quarter turn about +y: (-sin 45, cos 45) as -11585 / 16384 and 11585 / 16384.
  const Matrix4P turn = Key(0, -11585, 0, 11585, Vector3(0, 0, 0)).GetTransform();
  ExpectBlendNear(turn.Rotate(Vector3(1, 0, 0)), Vector3(0, 0, -1));
  // The squared length of the quaternion is the uniform scale: twice the length, four times
  // the size.
  const Matrix4P scaled = Key(0, -23170, 0, 23170, Vector3(0, 0, 0)).GetTransform();
  // 23170 / 16384 is about 1.414, so the squared length is 2 + 2 = 4. The rounding of the stored
  // components grows with the scale, hence the wider tolerance.
  ExpectBlendNear(scaled.Rotate(Vector3(1, 0, 0)), Vector3(0, 0, -4), 2e-3f);
}

// One phase with the keyframes of bones 0 and 1 (map: bone b -> keyframe b).
struct TwoBonePhase {
  Ref<AnimationRTPhase> phase = new AnimationRTPhase;
  AutoArray<int> map;
  TwoBonePhase(const RTMKeyframe& a, const RTMKeyframe& b) {
    phase->keyframes.Add(a);
    phase->keyframes.Add(b);
    map.Add(0);
    map.Add(1);
  }
};

// The item keeps the address of the map, so the TwoBonePhase passed in must outlive each blend
// that uses the item.
AnimationBlendItem Item(const TwoBonePhase& p, float weight) {
  AnimationBlendItem item;
  item.boneMap = &p.map;
  item.phaseA = p.phase;
  item.weight = weight;
  return item;
}

TEST(AnimationBlend, TheSecondItemsWeightMixesPositionAndRotationInBothModes) {
  // Item A: identity at (4, 0, 0); item B: a quarter turn about z at (0, 8, 0).
  const TwoBonePhase a(Key(0, 0, 0, 16384, Vector3(4, 0, 0)), Key(0, 0, 0, 16384, Vector3(4, 0, 0)));
  const TwoBonePhase b(Key(0, 0, -11585, 11585, Vector3(0, 8, 0)), Key(0, 0, -11585, 11585, Vector3(0, 8, 0)));
  AnimationBlend blend;
  blend.primary.Add(Item(a, 123.0f));  // the first weight is not used
  blend.primary.Add(Item(b, 0.25f));

  BlendPivots pivots;
  pivots.quaternions = true;
  pivots.pivots.Add(Vector3(0, 0, 0));
  pivots.pivots.Add(Vector3(0, 0, 0));
  const Matrix4P q = blend.BoneTransform(1, &pivots);
  // The second item's weight is how far to go from the first: 0.75 * (4, 0, 0) + 0.25 * (0, 8, 0)
  // = (3, 2, 0).
  ExpectBlendNear(q.Position(), Vector3(3, 2, 0));
  // A quarter of the quarter turn.
  const float angle = std::atan2(q.Aside().y, q.Aside().x);
  EXPECT_NEAR(angle, 0.25f * 1.5707964f, 1e-3f);

  // Matrix mode: 0.75 of one and 0.25 of the other, all twelve numbers.
  AnimationBlend sum;
  // Without pivots the matrices are summed with their weights as given, so here the first weight
  // counts and the two add up to 1.
  sum.primary.Add(Item(a, 0.75f));
  sum.primary.Add(Item(b, 0.25f));
  const Matrix4P m = sum.BoneTransform(1, nullptr);
  ExpectBlendNear(m.Position(), Vector3(3, 2, 0));
  // The sum 0.75 * (1, 0, 0) + 0.25 * (0, 1, 0) is shorter than 1 and stays so: bone 1 is not made
  // orthonormal.
  ExpectBlendNear(m.Aside(), Vector3(0.75f, 0.25f, 0));
  // Bone 0's rotation is made orthonormal again.
  const Matrix4P root = sum.BoneTransform(0, nullptr);
  EXPECT_NEAR(root.Aside().Size(), 1.0f, 1e-5f);
  EXPECT_NEAR(root.Up().DotProduct(root.Direction()), 0.0f, 1e-5f);
}

TEST(AnimationBlend, PivotModeTurnsAboutThePivotAndTheMaskedListOverlaysItsBones) {
  const TwoBonePhase a(Key(0, 0, -11585, 11585, Vector3(1, 1, 0)), Key(0, 0, 0, 16384, Vector3(2, 0, 0)));
  const TwoBonePhase over(Key(0, 0, 0, 16384, Vector3(9, 9, 9)), Key(0, 0, 0, 16384, Vector3(6, 0, 0)));
  AnimationBlend blend;
  blend.primary.Add(Item(a, 1.0f));
  AnimationBlendItem masked = Item(over, 1.0f);
  // The mask names bone 1 with weight 0.5. Bones that are not listed keep the result of the
  // primary list.
  masked.boneWeights.Add({1, 0.5f});
  masked.factor = 1.0f;
  blend.secondary.Add(masked);
  BlendPivots pivots;
  pivots.quaternions = true;
  pivots.pivots.Add(Vector3(1, 0, 0));
  pivots.pivots.Add(Vector3(0, 0, 0));
  // Bone 0 turns a quarter about z around its pivot, which ends at the keyframe's (1, 1, 0).
  const Matrix4P root = blend.BoneTransform(0, &pivots);
  ExpectBlendNear(root.TransformPoint(Vector3(1, 0, 0)), Vector3(1, 1, 0));
  // The point lies 1 from the pivot along x. The turn makes that 1 along y, added to the pivot's
  // new place: (1, 1, 0) + (0, 1, 0).
  ExpectBlendNear(root.TransformPoint(Vector3(2, 0, 0)), Vector3(1, 2, 0));
  // Bone 1 is half way to the overlay; bone 0 is not in the mask.
  ExpectBlendNear(blend.BoneTransform(1, &pivots).Position(), Vector3(4, 0, 0));
  // In the parent's frame.
  const Matrix4P child = blend.BoneTransformInParent(1, &pivots, root);
  // The root is applied after the bone's own transform: (4, 0, 0) is 3 from the pivot along x and
  // lands at (1, 4, 0).
  ExpectBlendNear(child.Position(), root.TransformPoint(Vector3(4, 0, 0)));
}

TEST(AnimationRTPhase, ReadsTheKeyframeLayoutAndRefusesBadCounts) {
  // Two keyframes written field by field.
  std::string bytes;
  // Values are written low byte first, as the stream stores them.
  auto put16 = [&](uint16_t v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>(v >> 8);
  };
  // The length is given because the count contains zero bytes, at which a plain string would end.
  bytes.append("\x02\x00\x00\x00", 4);
  // Each keyframe takes 14 bytes: four rotation components, then three position halves.
  for (uint16_t v : {0, 0, 0, 16384, 0, 0x3C00, 0}) put16(v);
  for (uint16_t v : {0, 0, 0xD2BF, 11585, 0x4000, 0, 0}) put16(v);  // z = -11585
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  SerializeBinStream f(&in);
  AnimationRTPhase phase;
  ASSERT_TRUE(phase.Transfer(f, nullptr, nullptr));
  ASSERT_EQ(phase.keyframes.Size(), 2);
  EXPECT_EQ(phase.keyframes[0].GetPosition(), Vector3(0, 1, 0));
  EXPECT_EQ(phase.keyframes[1].GetPosition(), Vector3(2, 0, 0));

  // With pivots the positions become the pivots' places: keyframe 1 turns (1, 0, 0) a quarter
  // about z and adds (2, 0, 0).
  QIStrStream again(bytes.data(), static_cast<uint32_t>(bytes.size()));
  SerializeBinStream g(&again);
  BlendPivots pivots;
  pivots.pivots.Add(Vector3(5, 5, 5));
  pivots.pivots.Add(Vector3(1, 0, 0));
  // The excluded bone keeps the position from the file, although its pivot is (5, 5, 5).
  pivots.excludedBone = 0;
  AutoArray<int> map;
  map.Add(0);
  map.Add(1);
  AnimationRTPhase converted;
  ASSERT_TRUE(converted.Transfer(g, &pivots, &map));
  EXPECT_EQ(converted.keyframes[0].GetPosition(), Vector3(0, 1, 0));
  // (1, 0, 0) turns to (0, 1, 0), and adding (2, 0, 0) gives (2, 1, 0).
  ExpectBlendNear(converted.keyframes[1].GetPosition(), Vector3(2, 1, 0), 2e-3f);

  QOStrStream out;
  SerializeBinStream w(&out);
  // The same method writes when its stream is an output stream, and the result must match the
  // input byte for byte.
  ASSERT_TRUE(phase.Transfer(w, nullptr, nullptr));
  EXPECT_EQ(std::string(out.str(), out.pcount()), bytes);

  test_support::RecordingFrameFunctions log;
  for (const char* count : {"\xFF\xFF\xFF\xFF", "\x10\x00\x00\x00"}) {
    // The counts are -1 and 16. Sixteen keyframes would need 224 bytes, but only 28 follow, so
    // both are refused and no keyframes remain.
    std::string bad(count, 4);
    bad += bytes.substr(4);
    QIStrStream badIn(bad.data(), static_cast<uint32_t>(bad.size()));
    SerializeBinStream b(&badIn);
    AnimationRTPhase refused;
    EXPECT_FALSE(refused.Transfer(b, nullptr, nullptr));
    EXPECT_EQ(refused.keyframes.Size(), 0);
  }
}

TEST(MotionCapture, MemoryLimitAndChoiceByValue) {
  // The more bones a phase has, the fewer phases fit.
  EXPECT_EQ(PhasesWithinMemoryLimit(100), 186);
  EXPECT_EQ(PhasesWithinMemoryLimit(2000), 9);
  const float widths[] = {1, 2, 5};
  const struct {
    float value;
    int index;
  } cases[] = {{2.5f, 1}, {10.0f, 2}, {1.0f, 0}, {3.0f, 1}, {-4.0f, 0}, {3.5f, 2}};
  // The nearest width wins: 3.0 is closer to 2 than to 5. The tie at 3.5 goes to the later entry,
  // and values outside the range take the end entry.
  for (const auto& c : cases) EXPECT_EQ(ChooseAnimationByValue(widths, 3, c.value), c.index) << c.value;
  EXPECT_EQ(ChooseAnimationByValue(widths, 1, 99.0f), 0);
}

}  // namespace
