#pragma once

// The register values of the special shaders: water, shore, points, calm water and the pixel
// constants of the water, skin, tree and terrain-layer materials. Plain functions of their
// inputs; the engine (engdd9_special_constants.cpp) gathers the inputs from the draw context,
// the scene and its environment queries and uploads the results.
//
// A reciprocal of a difference that can be zero is guarded: the water parameters' ranges give
// 0 (the shader's term becomes a constant instead of an infinity), an empty fog range fades over
// one metre (as the per-draw constants take it).
//
// Calm water keeps no state between draws: its wave tables are a function of the clock and
// of the parameter block, which each draw builds from its own context. Drawing jobs that fill
// their contexts in parallel therefore share nothing.
//
// Any thread.

#include <cstdint>

#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "core/math/vector4.hpp"

// 1 / x, or 0 when x is 0.
float SafeReciprocal(float x);

// c31: (specular power, ambient alpha, fog end, 1 / (fog end - fog start)); 1 in place of the
// reciprocal when the fog end is not beyond its start.
Vector4 FogConstant(float specularPower, float ambientAlpha, float fogStart, float fogEnd);

// c46..c49 of the water vertex shaders from the waves (a, b, e) and the eight water
// parameters (p6 unused).
void WaterWaveConstants(const float waves[3], const float params[8], Vector4 out[4]);

// c46 of the shore: (2 pi x (t mod 8000) / 8000, 0, 0, shore value), t in milliseconds.
Vector4 ShoreWaveConstant(int32_t timeMs, float shoreValue);

// The water pixel constants (Water, Shore, ShoreFoam).
struct WaterPixelInputs {
  Color multiplier{1, 1, 1, 1};  // G: the colour multiplier of sections
  Color base{1, 1, 1, 1};        // E: the engine's base colour
  Color waterColor{1, 1, 1, 1};  // W
  Color mainFirst{0, 0, 0, 1};   // the main light's two colours
  Color mainSecond{0, 0, 0, 1};
  Vector3 lightDirection{0.0f, -1.0f, 0.0f};
  float calmness = 0.0f;  // F, 0..1
  float seconds = 0.0f;   // T
  int width = 1;
  int height = 1;
  float lightScale = 0.5f;
};
struct WaterPixelConstants {
  Vector4 c2, c4, c7, c27, c28, c29, c30, c31;
};
WaterPixelConstants ComputeWaterPixelConstants(const WaterPixelInputs& in);

// The sun's height factors of the water: q (0 at -L.y = -0.03489, 1 at 0.262) and s (0 at
// -0.1736, 1 at 0.4226).
float WaterSunHeightQ(float lightDirectionY);
float WaterSunHeightS(float lightDirectionY);

// WaterSimple: c4, c5, c7 from C = G x E x S(0.5), the second scene colour and the main
// light's colours.
struct WaterSimplePixelConstants {
  Vector4 c4, c5, c7;
};
WaterSimplePixelConstants ComputeWaterSimplePixelConstants(const Color& multiplier, const Color& base,
                                                           const Color& skyAtHalf, const Color& sceneSecond,
                                                           const Color& mainFirst, const Color& mainSecond,
                                                           float lightScale);

// The material colour letters of the skin and tree constants: a ambient, s specular,
// m emissive, f forced diffuse.
struct SpecialMaterialColors {
  Color ambient{0, 0, 0, 1};
  Color specular{0, 0, 0, 1};
  Color emissive{0, 0, 0, 1};
  Color forcedDiffuse{0, 0, 0, 1};
};
// Skin: c48..c51.
void SkinPixelRegisters(const SpecialMaterialColors& c, Vector4 out[4]);
// TreeAdv family: c27..c31.
void TreeAdvPixelRegisters(const SpecialMaterialColors& c, Vector4 out[5]);
// TreeAToC (adv false) and the TreeAdv family: c54 with alpha to coverage on or off.
Vector4 TreeCoverageConstant(bool advanced, bool alphaToCoverage);

// TreePRT: the four basis directions lit by the object-space main light (n: the light
// direction reversed) and up vector u: each starts black with alpha 1, adds the diffuse colour
// times the scene light by its front term and the ambient colour times the scene light by its
// back term, and blends from the ambient-lit to the emissive colour by h = (d.u + 1) / 2.
// Channel-major: c48..c51 the red, green, blue and alpha of the four directions; c52 = (n, 0)
// and c53 = (u, 0).
void TreePRTPixelRegisters(const Vector3& towardLight, const Vector3& up, const Color& emissive, const Color& ambient,
                           const Color& diffuse, const Color& sceneLight, Vector4 out[6]);

// The layer value of a terrain stage texture: 0.5 x log2(width x height), at least 1 texel.
float TerrainLayerValue(int width, int height);
// c19..c24 from the six bits of the layer mask.
void TerrainLayerMaskRegisters(uint32_t mask, Vector4 out[6]);

// Calm water. The parameter block (register layout of the block itself is the order of the
// fields) and the three wave tables built from it.
struct CalmWaterBlock {
  // Waves (a, e, b): the two frequencies and, second, the amplitude w.
  float waveA = 0.0f;
  float waveAmplitude = 0.0f;
  float waveB = 0.0f;
  float specularPower = 0.0f;
  Vector3 lightDirection{0.0f, -1.0f, 0.0f};  // object space
  Color lightAmbient{0, 0, 0, 1};
  Color lightDiffuse{0, 0, 0, 1};
  Color diffuse{0, 0, 0, 1};
  Color specular{0, 0, 0, 1};
  // The context's fog range: calm water has no c31 of its own and fogs by its table.
  float fogStart = 0.0f;
  float fogEnd = 1000.0f;
};
constexpr int kCalmWaterVertexRegisters = 28;  // c172..c199
constexpr int kCalmWaterPixelRegistersA = 12;  // c27..c38
constexpr int kCalmWaterPixelRegistersB = 16;  // c48..c63
struct CalmWaterTables {
  Vector4 vertex[kCalmWaterVertexRegisters];
  Vector4 pixelA[kCalmWaterPixelRegistersA];
  Vector4 pixelB[kCalmWaterPixelRegistersB];
};
// The tables at T seconds. Vertex table: r0 the slow phases, r1 the fast phases, r2 (d x 0.04 +
// 0.002, 1.3 T, d x 0.03 + 0.001, 0.9 T), r3..r5 the sine rows at 1.4, 1.5 and 4.5 per second,
// r6 the light direction (w 1), r7..r9 the fixed values, r10..r11 the scaled values and
// (d, T, 1), r12..r15 the block's colours, r16 the lighting and fog terms in the layout of c31
// (specular power, diffuse alpha, fog end, 1 / (fog end - fog start)), the rest zero. Pixel table A: r0..r5 as the vertex
// r0..r5, r6 the light direction, r7..r10 the colours, r11 (d, T, specular power, 1). Pixel
// table B: r0..r2 the fixed values, r3..r4 the scaled values, the rest zero.
void ComputeCalmWaterTables(const CalmWaterBlock& block, float seconds, CalmWaterTables& out);
