/*
 * Checks the packing of directions and positions into 32-bit codes, and their way back. The fields
 * hold the negated value, so a positive component gives a negative field and unpacking flips the
 * sign again. Expected codes are worked out by hand; where unpacking is tested, the tolerance
 * follows from the size of one quantisation step.
 */
#include "core/math/packed_vector.hpp"

#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// The fields of a direction code, sign-extended by hand.
struct DirectionFields { int qx, qy, qz; };
// Cuts the code into 11, 11 and 10 bits and restores the signs: 0x401 is 1025, at least 1024, so
// it becomes 1025 - 2048 = -1023.
DirectionFields SplitDirection(uint32_t code) {
  auto ext = [](uint32_t v, int bits) {
    const int value = static_cast<int>(v & ((1u << bits) - 1));
    return value >= (1 << (bits - 1)) ? value - (1 << bits) : value;
  };
  return {ext(code, 11), ext(code >> 11, 11), ext(code >> 22, 10)};
}

TEST(PackedVector, DirectionAxes) {
  struct Case { Vector3 v; int qx, qy, qz; uint32_t code; };
  const Case cases[] = {
      {{1, 0, 0}, -1023, 0, 0, 0x401u},                 // -1023 in 11 bits is 0x401
      {{0, 0, 1}, 0, 0, -511, 0x201u << 22},            // -511 in 10 bits is 0x201
      {{0, -1, 0}, 0, 1023, 0, 0x3FFu << 11},
      {{2, -3, 5}, -1023, 1023, -511, 0x401u | (0x3FFu << 11) | (0x201u << 22)},  // clamped
  };
  for (const Case& c : cases) {
    const uint32_t code = PackDirection(c.v);
    EXPECT_EQ(code, c.code) << c.v.x << "," << c.v.y << "," << c.v.z;
    const DirectionFields f = SplitDirection(code);
    EXPECT_EQ(f.qx, c.qx);
    EXPECT_EQ(f.qy, c.qy);
    EXPECT_EQ(f.qz, c.qz);
  }
  Vector3 back;
  UnpackDirection(PackDirection(Vector3(1, 0, 0)), back);
  EXPECT_FLOAT_EQ(back.x, 1.0f);
  EXPECT_EQ(back.y, 0.0f);
  EXPECT_EQ(back.z, 0.0f);
  UnpackDirection(PackDirection(Vector3(0, 0, 1)), back);
  EXPECT_FLOAT_EQ(back.z, 1.0f);
  EXPECT_EQ(back.x, 0.0f);
}

TEST(PackedVector, RoundsTiesToEven) {
  // 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -0.5 -> 0, -1.5 -> -2; then the clamp.
  const float in[] = {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, 1022.6f, 5000.0f, -1e30f, NAN};
  const int out[] = {0, 2, 2, 0, -2, 1023, 1023, -1023, 0};
  // The limit is symmetric, so -1e30 stops at -1023 and not at -1024; NaN gives 0.
  for (size_t i = 0; i < sizeof(in) / sizeof(in[0]); i++) EXPECT_EQ(QuantizeNearestEven(in[i], 1023), out[i]) << in[i];
}

TEST(PackedVector, PositionRanges) {
  struct Case { Vector3 p; uint32_t range; int qx; int qy; };
  // Offsets from the centre are divided by 6400 horizontally and 500 vertically, and the widest
  // one picks the range. For 13400, nx = 1.09375 needs range 1 with factor 2, so the field is
  // -(1.09375 * 1023 / 2), about -559.
  const Case cases[] = {
      {{6400, 500, 6400}, 0, 0, 0},            // the centre: every field 0
      {{7000, 510, 6400}, 0, -96, -3},         // nx 0.09375, ny 0.02
      {{13400, 510, 6400}, 1, -559, -1},       // nx 1.09375 exceeds 1, not 2
      {{106400, 500, 6400}, 3, -250, 0},       // 100 km east: nx 15.625, factor 64
      {{1e9f, 500, 6400}, 3, -1023, 0},        // beyond the widest range: clamped
      {{6400, 500 + 3000, 6400}, 2, 0, -95},   // ny 6: factor 8
  };
  for (const Case& c : cases) {
    const uint32_t code = PackPosition(c.p);
    EXPECT_EQ(code >> 30, c.range) << c.p.x << "," << c.p.y;
    // x sits in the low 11 bits, y in the next 8 and the range in the top two. Subtracting 0x800
    // or 0x100 when the sign bit is set restores negative values.
    const int qx = static_cast<int>(code & 0x7FF) - ((code & 0x400) ? 0x800 : 0);
    const int qy = static_cast<int>((code >> 11) & 0xFF) - (((code >> 11) & 0x80) ? 0x100 : 0);
    EXPECT_EQ(qx, c.qx) << c.p.x;
    EXPECT_EQ(qy, c.qy) << c.p.y;
  }
  EXPECT_EQ(PackPosition(Vector3(6400, 500, 6400)), 0u);
}

TEST(PackedVector, PositionResolutionAndMarker) {
  // Range 0 steps: 6400/1023 m horizontally, 500/127 m vertically; range 3 steps 64 times that.
  Vector3 back;
  // Ten steps in x and four in y are whole multiples, so they survive packing with float error
  // alone.
  UnpackPosition(PackPosition(Vector3(6400 + 6400.0f / 1023.0f * 10, 500 - 500.0f / 127.0f * 4, 6400)), back);
  EXPECT_NEAR(back.x, 6400 + 6400.0 / 1023.0 * 10, 1e-2);
  EXPECT_NEAR(back.y, 500 - 500.0 / 127.0 * 4, 1e-3);
  UnpackPosition(PackPosition(Vector3(106400, 500, 6400)), back);
  // Rounding may be off by half a step, here about 200 m. The 100 km offset becomes 250 steps and
  // returns as roughly 106498.
  EXPECT_NEAR(back.x, 106400, 6400.0 * 64 / 1023 / 2 + 1e-2);
  EXPECT_NEAR(back.x, 6400 + 250 * 6400.0 * 64 / 1023, 0.1);

  // -FLT_MAX in x alone selects the marker code. The zeros in y and z are lost, as unpacking fills
  // all three components with -FLT_MAX.
  EXPECT_EQ(PackPosition(Vector3(-FLT_MAX, 0, 0)), 0xFFFFFFFFu);
  UnpackPosition(0xFFFFFFFFu, back);
  EXPECT_EQ(back.x, -FLT_MAX);
  EXPECT_EQ(back.y, -FLT_MAX);
  EXPECT_EQ(back.z, -FLT_MAX);
}

}  // namespace
