/*
 * Turns material, light, fog and time values into rows of shader constants for water, shore, skin,
 * trees and terrain. It is plain arithmetic with no state kept between calls, so the functions can
 * be called in any order. Results come back as a value or through an array the caller provides;
 * C++ does not check the size written in an array parameter, so the caller must supply at least
 * that many rows. The position of a value within its row is part of the contract with the shader
 * that reads it.
 */
#include "d3d9/special_constants.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kScTwoPi = 6.2831853f;
constexpr float kScHalfPi = 1.5707964f;

float ScClamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
// Rounds down, so negative input wraps as well: 1.25 gives 0.25 and -0.25 gives 0.75.
float ScFraction(float x) { return x - std::floor(x); }
Vector4 ScColor(const Color& c) { return Vector4(c.r, c.g, c.b, c.a); }
Vector4 ScVector(const Vector3& v, float w) { return Vector4(v.x, v.y, v.z, w); }

// Four sines a quarter turn apart: (sin(phase + k pi / 2) + 1) x amplitude.
Vector4 ScSineRow(float phase, float amplitude) {
  // The added 1 keeps each value between 0 and twice the amplitude. Phase 0 with amplitude 0.5
  // gives about (0.5, 1, 0.5, 0).
  return Vector4((std::sin(phase) + 1.0f) * amplitude, (std::sin(phase + kScHalfPi) + 1.0f) * amplitude,
                 (std::sin(phase + 2.0f * kScHalfPi) + 1.0f) * amplitude,
                 (std::sin(phase + 3.0f * kScHalfPi) + 1.0f) * amplitude);
}

}  // namespace

// Zero in place of infinity lets products with the result drop out, which WaterWaveConstants uses
// for ranges of no width.
float SafeReciprocal(float x) { return x == 0.0f ? 0.0f : 1.0f / x; }

// With z and w of the result, (z - d) x w falls from 1 at fogStart to 0 at fogEnd. For 100 and 600
// they are 600 and 0.002, so d = 350 gives 0.5.
Vector4 FogConstant(float specularPower, float ambientAlpha, float fogStart, float fogEnd) {
  // An empty (or reversed) fog range fades over one metre, as the per-draw constants take it.
  return Vector4(specularPower, ambientAlpha, fogEnd, fogEnd > fogStart ? 1.0f / (fogEnd - fogStart) : 1.0f);
}

void WaterWaveConstants(const float waves[3], const float p[8], Vector4 out[4]) {
  const float a = waves[0], b = waves[1], e = waves[2];
  out[0] = Vector4(e, e, kScTwoPi * e * a, kScTwoPi * e * b);
  out[1] = Vector4(SafeReciprocal(p[7]), p[5], p[5] - 1.0f, (p[5] - 1.0f) * 0.5f);
  const float r34 = SafeReciprocal(p[3] - p[4]);
  const float r12 = SafeReciprocal(p[1] - p[2]);
  // Two linear ramps, each stored as scale and offset. The first, x * r34 - (p[0] + p[4]) * r34,
  // is 0 at p[0] + p[4] and 1 at p[0] + p[3]; the second is 0 at p[2] and 1 at p[1]. With equal
  // ends both scale and offset become 0.
  out[2] = Vector4(r34, -(p[0] + p[4]) * r34, r12, -p[2] * r12);
  const float r44 = SafeReciprocal(p[4] - 5.0f * p[4]);
  // A falling ramp in y and z: 1 at p[0] + p[4] and 0 at p[0] + 5 * p[4]. For p[0] = 0 and p[4] =
  // 1 the scale is -0.25 and the offset 1.25, so 3 gives 0.5.
  out[3] = Vector4(p[0], r44, -(p[0] + 5.0f * p[4]) * r44, 0.9f);
}

Vector4 ShoreWaveConstant(int32_t timeMs, float shoreValue) {
  // Reduced as an integer, since a float no longer holds every millisecond count above 16777216.
  // The remainder keeps the sign of the time, hence the correction below: -1000 becomes 7000.
  int32_t phase = timeMs % 8000;
  if (phase < 0) phase += 8000;
  return Vector4(kScTwoPi * static_cast<float>(phase) / 8000.0f, 0.0f, 0.0f, shoreValue);
}

// Rises linearly from 0 at y = 0.03489 to 1 at y = -0.262 and is clamped outside that range.
float WaterSunHeightQ(float y) { return ScClamp01((-y + 0.03489f) / 0.29689f); }
// The same form over a wider range: 0 at y = 0.1736, 1 at y = -0.4226.
float WaterSunHeightS(float y) { return ScClamp01((-y + 0.1736f) / 0.5962f); }

WaterPixelConstants ComputeWaterPixelConstants(const WaterPixelInputs& in) {
  WaterPixelConstants pc;
  pc.c4 = ScColor(in.multiplier * in.base * in.waterColor);
  const Color& e = in.base;
  const Color& a = in.mainFirst;
  const Color& b = in.mainSecond;
  // Joins the light scale with the factor that turns the sum of the two main colours into their
  // average.
  const float k = 0.5f * in.lightScale;
  pc.c7 = Vector4(ScClamp01(e.r * (a.r + b.r) * k), ScClamp01(e.g * (a.g + b.g) * k),
                  ScClamp01(e.b * (a.b + b.b) * k), -0.4f);
  const Vector3& l = in.lightDirection;
  pc.c2 = Vector4(l.z, -l.x, -l.y, 1.0f);
  const float f = in.calmness;
  const float h = 1.0f - f;
  const float t = in.seconds;
  // The phase speed goes from 3 at calmness 1 to 5 at calmness 0. The next row uses slightly
  // different speeds, so the two rows drift apart instead of moving in step.
  pc.c27 = ScSineRow((2.0f * h + 3.0f) * t, 0.6f);
  pc.c28 = ScSineRow((2.01f * h + 3.011f) * t, 0.5f);
  const float q = WaterSunHeightQ(l.y);
  // 3h² - 2h³ is a smooth step, 0 at h = 0 and 1 at h = 1, for calmness within 0 to 1. With h =
  // 0.5 and q = 1 the third value is 12.5; the last one runs from 200 at calmness 0 to 50 at
  // calmness 1.
  pc.c30 = Vector4(0.5f - 0.5f * h, 4.0f * h + 2.5f, 25.0f * q * (3.0f * h * h - 2.0f * h * h * h), 200.0f - 150.0f * f);
  const float s = WaterSunHeightS(l.y);
  pc.c31 = Vector4(h, s, 1.0f - s, t);
  // A size of zero counts as one pixel, so the divisions below stay finite. The row holds the size
  // of a pixel and then half of it.
  const float w = static_cast<float>(std::max(in.width, 1));
  const float hh = static_cast<float>(std::max(in.height, 1));
  pc.c29 = Vector4(1.0f / w, 1.0f / hh, 0.5f / w, 0.5f / hh);
  return pc;
}

WaterSimplePixelConstants ComputeWaterSimplePixelConstants(const Color& multiplier, const Color& base,
                                                           const Color& skyAtHalf, const Color& sceneSecond,
                                                           const Color& mainFirst, const Color& mainSecond,
                                                           float lightScale) {
  WaterSimplePixelConstants pc;
  const Color c = multiplier * base * skyAtHalf;
  pc.c4 = Vector4(0.15f * c.r, 0.2f * c.g, 0.1f * c.b, 0.5f);
  pc.c5 = Vector4(sceneSecond.r * lightScale, sceneSecond.g * lightScale, sceneSecond.b * lightScale, 0.5f);
  // Averages the two main colours without lightScale, which here enters c5 only. c5 is not clamped
  // and can exceed 1.
  const Color lit = multiplier * base * (mainFirst + mainSecond) * 0.5f;
  pc.c7 = Vector4(ScClamp01(lit.r), ScClamp01(lit.g), ScClamp01(lit.b), -0.4f);
  return pc;
}

void SkinPixelRegisters(const SpecialMaterialColors& c, Vector4 out[4]) {
  const Color& a = c.ambient;
  const Color& s = c.specular;
  const Color& m = c.emissive;
  const Color& f = c.forcedDiffuse;
  out[0] = Vector4(2.0f * a.r, 2.0f * a.g, 2.0f * a.b, a.a);
  // Only the alpha of the forced diffuse colour is used; its red, green and blue have no effect on
  // the skin registers.
  out[1] = Vector4(a.a, s.a, m.a, 2.0f * f.a);
  // The last two values come from the same blue and differ by exactly 1: blue 0.25 gives -0.5 and
  // 0.5.
  out[2] = Vector4(4.0f * s.r, 2.0f * s.g, -2.0f * s.b, 1.0f - 2.0f * s.b);
  out[3] = Vector4(4.0f * m.r, 2.0f * m.g, -2.0f * m.b, 1.0f - 2.0f * m.b);
}

void TreeAdvPixelRegisters(const SpecialMaterialColors& c, Vector4 out[5]) {
  const Color& a = c.ambient;
  const Color& s = c.specular;
  const Color& m = c.emissive;
  const Color& f = c.forcedDiffuse;
  out[0] = Vector4(0.9f, 0.5f, 1.0f - 2.0f * a.b, a.a + 2.0f * a.b);
  // Moves the 0 to 1 range of green to -1 to 3 and that of alpha to -2.5 to 2.5, so alpha 0.5
  // gives 0.
  out[1] = Vector4(-4.0f * s.r, 4.0f * s.g - 1.0f, 20.0f * s.b, 5.0f * s.a - 2.5f);
  out[2] = Vector4(2.0f * m.r, 2.0f * m.g, 2.0f * m.b, 2.0f * m.a);
  out[3] = Vector4(4.0f * m.a * m.r, 4.0f * m.a * m.g, 4.0f * m.a * m.b, 4.0f * m.a * m.a);
  // The colour is multiplied by its own alpha, and alpha by itself: red 0.8 with alpha 0.5 gives
  // 0.4 and 0.25.
  out[4] = Vector4(f.a * f.r, f.a * f.g, f.a * f.b, f.a * f.a);
}

Vector4 TreeCoverageConstant(bool advanced, bool alphaToCoverage) {
  // Without alpha to coverage `advanced` makes no difference.
  if (!alphaToCoverage) return Vector4(1.0f, 1.0f, 1.0f, 0.0f);
  return advanced ? Vector4(1.45f, 0.75f, 1.0f, 0.0f) : Vector4(1.0f, 0.4f, 1.5f, 0.0f);
}

void TreePRTPixelRegisters(const Vector3& towardLight, const Vector3& up, const Color& emissive, const Color& ambient,
                           const Color& diffuse, const Color& sceneLight, Vector4 out[6]) {
  // Three unit directions tilted upwards, a third of a turn apart around the y axis, and one
  // straight down. The lighting is evaluated once for each.
  static const Vector3 kBasis[4] = {Vector3(0.81915f, 0.57358f, 0.0f), Vector3(-0.40958f, 0.57358f, 0.70941f),
                                    Vector3(-0.40958f, 0.57358f, -0.70941f), Vector3(0.0f, -1.0f, 0.0f)};
  const Color diffuseLit = diffuse * sceneLight;
  const Color ambientLit = ambient * sceneLight;
  float channels[4][4];
  for (int i = 0; i < 4; i++) {
    const float dn = kBasis[i].DotProduct(towardLight);
    // At most one of front and back is above zero. For a light straight up the first three
    // directions get front 0.57358 and the downward one gets back 1.
    const float front = std::max(0.0f, dn);
    const float back = std::max(0.0f, -dn);
    // Maps the cosine to up from -1..1 to 0..1, provided `up` has unit length: 1 takes only the
    // emissive colour, 0 only the ambient one.
    const float h = (kBasis[i].DotProduct(up) + 1.0f) * 0.5f;
    Color c(0.0f, 0.0f, 0.0f, 1.0f);
    c = c + diffuseLit * front + ambientLit * back + ambientLit * (1.0f - h) + emissive * h;
    c.a = 1.0f;
    // Stored transposed: each of the first four output rows holds one colour channel for the four
    // directions. The alpha row is therefore all ones.
    channels[0][i] = c.r;
    channels[1][i] = c.g;
    channels[2][i] = c.b;
    channels[3][i] = c.a;
  }
  for (int k = 0; k < 4; k++) out[k] = Vector4(channels[k][0], channels[k][1], channels[k][2], channels[k][3]);
  out[4] = ScVector(towardLight, 0.0f);
  out[5] = ScVector(up, 0.0f);
}

float TerrainLayerValue(int width, int height) {
  // The product is taken in double so that large sizes cannot overflow an int, and the lower bound
  // of 1 turns an empty texture into 0. Half the logarithm of the area is that of the mean side:
  // 1024 x 1024 and 512 x 2048 both give 10.
  const double texels = std::max(1.0, static_cast<double>(width) * static_cast<double>(height));
  return static_cast<float>(0.5 * std::log2(texels));
}

void TerrainLayerMaskRegisters(uint32_t mask, Vector4 out[6]) {
  for (int i = 0; i < 6; i++) {
    // Bit i fills row i, so mask 5 sets rows 0 and 2 to ones; bits from 6 up are ignored.
    const float bit = (mask >> i) & 1 ? 1.0f : 0.0f;
    out[i] = Vector4(bit, bit, bit, bit);
  }
}

void ComputeCalmWaterTables(const CalmWaterBlock& block, float t, CalmWaterTables& out) {
  // Rows not written below then hold a default Vector4 instead of values from an earlier call.
  for (Vector4& r : out.vertex) r = Vector4();
  for (Vector4& r : out.pixelA) r = Vector4();
  for (Vector4& r : out.pixelB) r = Vector4();
  // Common wave height for the amplitude and sine rows: a waveAmplitude of 0.5 gives 1.185.
  const float d = 2.87f * block.waveAmplitude - 0.25f;
  // Only the fraction is kept, so the values stay small however long t runs: at t = 100 the first
  // is 0.25, and it repeats every 80 units.
  const Vector4 slow(ScFraction(t * 0.0125f), ScFraction(t * 0.0215f), ScFraction(t * 0.0145f),
                     ScFraction(t * 0.02494f));
  const Vector4 fast(ScFraction(t * 0.2365f), ScFraction(t * 0.1375f), ScFraction(t * 0.2795f),
                     ScFraction(t * 0.1625f));
  const Vector4 amplitudes(d * 0.04f + 0.002f, 1.3f * t, d * 0.03f + 0.001f, 0.9f * t);
  const Vector4 rows[3] = {ScSineRow(1.4f * t, 0.3f * d), ScSineRow(1.5f * t, 0.375f * d),
                           ScSineRow(4.5f * t, 0.05f * d)};
  const Vector4 fixedValues[3] = {Vector4(0.3f, 0.9f, 0.7f, 0.2f), Vector4(0.1f, 0.03f, 5.0f, 15.0f),
                                  Vector4(17.0f, 1.2f, 6.0f, 0.0f)};
  const float p = block.specularPower;
  const float w = block.waveAmplitude;
  const Vector4 scaled[2] = {Vector4(2.0f * p, 4.0f * p, 20.0f * w, 24.0f * w), Vector4(28.0f * w, d, t, 1.0f)};
  const Vector4 light = ScVector(block.lightDirection, 1.0f);
  const Vector4 colors[4] = {ScColor(block.lightAmbient), ScColor(block.lightDiffuse), ScColor(block.diffuse),
                             ScColor(block.specular)};

  Vector4* v = out.vertex;
  v[0] = slow;
  v[1] = fast;
  v[2] = amplitudes;
  for (int i = 0; i < 3; i++) v[3 + i] = rows[i];
  v[6] = light;
  for (int i = 0; i < 3; i++) v[7 + i] = fixedValues[i];
  for (int i = 0; i < 2; i++) v[10 + i] = scaled[i];
  for (int i = 0; i < 4; i++) v[12 + i] = colors[i];
  v[16] = FogConstant(p, block.diffuse.a, block.fogStart, block.fogEnd);

  Vector4* a = out.pixelA;
  // Copies the first six vertex rows, so the vertex table has to be filled before this one.
  for (int i = 0; i < 6; i++) a[i] = v[i];
  a[6] = light;
  for (int i = 0; i < 4; i++) a[7 + i] = colors[i];
  a[11] = Vector4(d, t, p, 1.0f);

  Vector4* b = out.pixelB;
  // Repeats vertex rows 7 to 11 as rows 0 to 4; a change to the shared arrays reaches both tables.
  for (int i = 0; i < 3; i++) b[i] = fixedValues[i];
  for (int i = 0; i < 2; i++) b[3 + i] = scaled[i];
}
