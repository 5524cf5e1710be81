/*
 * Checks the compact vertex data: packed normals, texture coordinates scaled to a range, arrays
 * that store one value for all elements, and bone weights. Values are packed and read back with a
 * tolerance taken from the step of each format. The transfer test takes them through float arrays
 * and back, where normals and tangents must come out bit for bit the same.
 */
#include "model/packed_vertex.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/recording_frame_functions.hpp"

namespace {

TEST(PackedNormalTest, FieldsAreTheNegatedRoundedComponents) {
  struct Case {
    Vector3 v;
    int x, y, z;
  };
  const Case cases[] = {
      {Vector3(1, 0, 0), -511, 0, 0},
      {Vector3(0, 0, 0), 0, 0, 0},
      {Vector3(0, -1, 0), 0, 511, 0},
      {Vector3(0, 0, 2), 0, 0, -511},  // clamped
      {Vector3(0.5f, 0, 0), -256, 0, 0},  // -255.5 rounds to the even -256
  };
  for (const Case& c : cases) {
    const PackedNormal n(c.v);
    EXPECT_EQ(n.Field(0), c.x);
    EXPECT_EQ(n.Field(1), c.y);
    EXPECT_EQ(n.Field(2), c.z);
  }
  // The x field takes the low ten bits in two's complement, so -511 is stored as 1024 - 511 = 513,
  // or 0x201.
  EXPECT_EQ(PackedNormal(Vector3(1, 0, 0)).Raw() & 0x3FF, 0x201u);
  EXPECT_EQ(PackedNormal(Vector3(0, 0, 0)).Raw(), 0u);
}

TEST(PackedNormalTest, RoundTripsWithinOneStepAndMirrorsExactly) {
  for (float a = 0; a < 6.28f; a += 0.37f) {
    Vector3 v(std::cos(a) * 0.6f, std::sin(a * 0.7f) * 0.5f, std::sin(a) * 0.6f);
    v.Normalize();
    const PackedNormal n(v);
    const Vector3 back = n.Get();
    EXPECT_NEAR(back.x, v.x, 1.0 / 511) << a;
    EXPECT_NEAR(back.y, v.y, 1.0 / 511) << a;
    EXPECT_NEAR(back.z, v.z, 1.0 / 511) << a;
    // Mirroring negates x and z and keeps y. It works on the fields themselves, so unlike packing
    // it loses nothing, and doing it twice gives the same normal.
    const PackedNormal m = n.Mirrored();
    EXPECT_EQ(m.Field(0), -n.Field(0));
    EXPECT_EQ(m.Field(1), n.Field(1));
    EXPECT_EQ(m.Field(2), -n.Field(2));
    EXPECT_EQ(m.Mirrored(), n);
  }
}

TEST(UVSetTest, PacksWithinItsRangeAndRepacksWhenTheRangeChanges) {
  UVSet set;
  set.SetRange(-2, 1, 6, 3);
  const float us[] = {-2, 0.25f, 6, 1.1f};
  const float vs[] = {1, 2.9f, 3, 1.5f};
  for (int i = 0; i < 4; i++) set.Add(us[i], vs[i]);
  // The range ends map to -32767 and 32767, which leaves 65534 steps: over the u range from -2 to
  // 6 a step is 8 / 65534, about 0.00012.
  EXPECT_EQ(set.GetPacked(0).u, -32767);
  EXPECT_EQ(set.GetPacked(2).u, 32767);
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(set.GetU(i), us[i], 8.0 / 65534 + 1e-6);
    EXPECT_NEAR(set.GetV(i), vs[i], 2.0 / 65534 + 1e-6);
  }
  set.SetRange(-4, 0, 8, 4);
  for (int i = 0; i < 4; i++) {
    // The stored values were converted from the old range to the new one and so rounded twice,
    // hence the doubled tolerance.
    EXPECT_NEAR(set.GetU(i), us[i], 2 * 12.0 / 65534) << i;
    EXPECT_NEAR(set.GetV(i), vs[i], 2 * 4.0 / 65534) << i;
  }
}

TEST(UVSetTest, AnEmptyRangeStillPacksAndAFreshSetIsCondensed) {
  UVSet set;
  set.SetRange(0.5f, 0.5f, 0.5f, 0.5f);
  // A range of no width would mean dividing by zero when packing, so SetRange widens it; the value
  // then sits at the lower end and packs to -32767.
  EXPECT_GT(set.MaxU() - set.MinU(), 1e-6f);
  const PackedUV p = set.Pack(0.5f, 0.5f);
  EXPECT_EQ(p.u, -32767);
  EXPECT_TRUE(std::isfinite(set.GetU(set.Add(0.5f, 0.5f))));

  UVSet fresh;
  fresh.Init(5, 0.25f, 0.75f);
  EXPECT_EQ(fresh.Size(), 5);
  EXPECT_TRUE(fresh.Packed().IsCondensed());
  EXPECT_EQ(fresh.GetPacked(4).Raw(), UVSet::kFreshValue);
  EXPECT_FLOAT_EQ(fresh.GetU(3), 0.25f);
}

TEST(CondensedArrayTest, WritingOneElementExpandsToEqualValuesFirst) {
  CondensedArray<uint32_t> flags;
  flags.SetCondensed(4, 0x300u);
  EXPECT_EQ(flags.Size(), 4);
  EXPECT_TRUE(flags.IsCondensed());
  // The other elements have no storage of their own until this write, so the shared value must be
  // copied out to all four before one is changed.
  flags.Set(2, 7u);
  EXPECT_FALSE(flags.IsCondensed());
  ASSERT_EQ(flags.Size(), 4);
  EXPECT_EQ(flags[0], 0x300u);
  EXPECT_EQ(flags[1], 0x300u);
  EXPECT_EQ(flags[2], 7u);
  EXPECT_EQ(flags[3], 0x300u);
}

TEST(PackedTransferTest, NormalsTangentsAndUVsRoundTripThroughTheirFileForms) {
  CondensedArray<PackedNormal> normals;
  normals.SetCondensed(6, PackedNormal(Vector3(0, 1, 0)));
  AutoArray<float> floats;
  UnpackNormals(normals, floats);
  EXPECT_EQ(floats.Size(), 3);  // a single value goes once
  CondensedArray<PackedNormal> back;
  // Three floats cannot tell how many normals they stand for, so the count 6 is passed in and the
  // result stays condensed.
  PackNormals(floats, 6, back);
  EXPECT_TRUE(back.IsCondensed());
  EXPECT_EQ(back.Size(), 6);
  EXPECT_EQ(back[5], normals[0]);

  CondensedArray<PackedNormal> varied;
  for (int i = 0; i < 5; i++) varied.Add(PackedNormal(Vector3(0.1f * i, 0.5f, -0.2f * i)));
  UnpackNormals(varied, floats);
  PackNormals(floats, 5, back);
  ASSERT_EQ(back.Size(), 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(back[i], varied[i]);

  AutoArray<PackedNormal> tangents;
  for (int i = 0; i < 4; i++) tangents.Add(PackedNormal(Vector3(0.3f, -0.4f * i, 0.2f)));
  UnpackTangents(tangents, floats);
  EXPECT_EQ(floats.Size(), 12);
  AutoArray<PackedNormal> tangentsBack;
  PackTangents(floats, tangentsBack);
  ASSERT_EQ(tangentsBack.Size(), 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(tangentsBack[i], tangents[i]);

  UVSet set;
  set.SetRange(-1, -1, 1, 3);
  set.Add(-0.5f, 2.0f);
  set.Add(0.75f, -0.25f);
  UnpackUVSet(set, floats);
  UVSet read;
  PackUVSet(floats, read);
  // The range leads the floats in the order min u, max v, max u, min v, with the two v limits
  // swapped against what one might expect.
  EXPECT_FLOAT_EQ(read.MinU(), floats[0]);
  EXPECT_FLOAT_EQ(read.MaxU(), floats[2]);
  EXPECT_FLOAT_EQ(read.MinV(), floats[3]);
  EXPECT_FLOAT_EQ(read.MaxV(), floats[1]);
  EXPECT_NEAR(read.GetU(0), -0.5f, 1e-4);
  EXPECT_NEAR(read.GetV(1), -0.25f, 1e-4);

  AutoArray<float> none;
  UVSet empty;
  PackUVSet(none, empty);
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_FLOAT_EQ(empty.MinU(), 0.0f);
}

TEST(VertexBoneWeightsTest, EntriesBoundsAndNormalisation) {
  test_support::RecordingFrameFunctions log;
  // 254 is the highest usable bone, since 255 marks no bone. A -1 turns into 255 silently, while a
  // real 255 is reported with two messages.
  EXPECT_EQ(VertexBoneWeights::MakeEntry(254, 10).bone, 254);
  EXPECT_EQ(VertexBoneWeights::MakeEntry(-1, 10).bone, 255);
  EXPECT_TRUE(log.Logs().empty());
  EXPECT_EQ(VertexBoneWeights::MakeEntry(255, 10).bone, 255);
  ASSERT_EQ(log.Logs().size(), 2u);
  EXPECT_EQ(log.Logs()[0], "SubSkeletonIndex: 255");
  EXPECT_EQ(log.Logs()[1], "Error: SubSkeletonIndex out of bounds");

  VertexBoneWeights w;
  for (int i = 0; i < 4; i++) EXPECT_EQ(w.Add(VertexBoneWeights::MakeEntry(i, 50)), i);
  // All four slots are taken, so the fifth bone is refused with -1 and the entries stay as they
  // are.
  EXPECT_EQ(w.Add(VertexBoneWeights::MakeEntry(9, 50)), -1);
  w.Normalize();
  int sum = 0;
  for (int i = 0; i < 4; i++) sum += w.entries[i].weight;
  // Each weight rounds to 64, which would sum to 256, so the surplus of one has to come off an
  // entry other than the one checked below.
  EXPECT_EQ(sum, 255);
  EXPECT_EQ(w.entries[1].weight, 64);  // 50 * 255 / 200 = 63.75

  // A count past the four entries is held to them.
  VertexBoneWeights over = w;
  // Without the limit, Normalize would run far past the four entries.
  over.count = 1000;
  over.Normalize();
  EXPECT_EQ(over.count, 4);

  VertexBoneWeights other = w;
  other.entries[2].weight = 1;
  // SameBones ignores the weights; only a different bone index makes the two differ.
  EXPECT_TRUE(w.SameBones(other));
  other.entries[2].bone = 7;
  EXPECT_FALSE(w.SameBones(other));
}

}  // namespace
