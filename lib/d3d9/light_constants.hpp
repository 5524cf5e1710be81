#pragma once

// The register values of the lights: the main light's vertex terms, the lighting pixel
// constants and the four-register blocks of the local point and spot lights. Plain functions of
// their inputs; the engine (engdd9_lights.cpp) gathers the inputs from the draw context and the
// scene and uploads the results through the context's cached setters.
//
// Register layout (vertex shader unless marked PS):
//   c26 up vector in object space, c27 main light direction (or a sky object's colour), c28
//   diffuse term, c29 ambient term, c42 scene light colour x c28, c240 the sun's highlight
//   colour (lit diffuse x the material's specular: a material without one has no highlight);
//   c214 + 4j point light j, c(238 - 4n) .. c237 the n spot lights; PS c200 + 4j and
//   PS c(224 - 4n) the same blocks when the lights are evaluated per pixel;
//   PS c0, c1, c2, c3, c7, c9 the main-light terms of the pixel shaders.
//
// Any thread: nothing here keeps state.

#include <cstdint>

#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/math/vector4.hpp"
#include "render_base/light.hpp"

// The lights an object keeps at most (the engine's limit of 6 less the main light).
constexpr int kMaxLocalLights = 5;

// The main light's highlight colour.
constexpr int kLightSpecularRegisterVS = 240;

// Registers of the local lights.
constexpr int kPointLightRegisterVS = 214;
constexpr int kSpotLightEndRegisterVS = 238;
constexpr int kPointLightRegisterPS = 200;
constexpr int kSpotLightEndRegisterPS = 224;

// A spot light whose inner and outer cones meet (cosines closer than this) is taken with this
// difference, so that its edge term stays finite.
constexpr float kMinSpotConeCosDifference = 1.0f / 1024.0f;

// What the lights read of the scene, taken when an object is set up. Directions are unit
// vectors the way the light travels.
struct SceneLighting {
  Vector3 lightDirection{0.0f, -1.0f, 0.0f};
  Vector3 sunDirection{0.0f, -1.0f, 0.0f};
  // The scene's ambient and diffuse colours.
  Color ambient{0.0f, 0.0f, 0.0f, 1.0f};
  Color diffuse{0.0f, 0.0f, 0.0f, 1.0f};
  // The main light's two colours: its sky colour at x is second + first x x.
  Color mainFirst{0.0f, 0.0f, 0.0f, 1.0f};
  Color mainSecond{0.0f, 0.0f, 0.0f, 1.0f};
  // The scene light colour: the main light's diffuse colour.
  Color lightColor{1.0f, 1.0f, 1.0f, 1.0f};
  // The environment frame (world to environment space is its transpose), see EnvironmentFrame.
  Matrix3 environmentFrame = M3Identity;
  // The sky-lighting colours "Sky" and "Horizon".
  Color sky{1.0f, 1.0f, 1.0f, 1.0f};
  Color horizon{1.0f, 1.0f, 1.0f, 1.0f};
  Color sun{1.0f, 1.0f, 1.0f, 1.0f};
  Color sunHalo{1.0f, 1.0f, 1.0f, 1.0f};
  Color moon{1.0f, 1.0f, 1.0f, 1.0f};
  Color moonHalo{1.0f, 1.0f, 1.0f, 1.0f};
  // 0 or less switches the local lights off.
  float localLightStrength = 0.0f;
  Vector3 cameraPosition;

  Color SkyColorAt(float x) const { return mainSecond + mainFirst * x; }
};

// The scene's lighting (TheScene with its sun and moon light); false without a scene.
bool ReadSceneLighting(SceneLighting& out);

// The frame the environment maps are laid in: up is the world's up and the direction is the
// horizontal part of the reference direction (the sun's), so that the bright side of an
// environment map faces the sun. A reference straight up or down gives the world's frame.
Matrix3 EnvironmentFrame(const Vector3& reference);
// The object-to-environment rows (three rows of four, w 0): the object's orientation followed
// by the transpose of the environment frame.
void EnvironmentMatrixRows(const Matrix3& frame, const Matrix3& objectOrientation, float rows[3][4]);

// A section's material colours as the main light reads them.
struct LightMaterialColors {
  Color ambient{0.0f, 0.0f, 0.0f, 1.0f};
  Color diffuse{0.0f, 0.0f, 0.0f, 1.0f};
  Color specular{0.0f, 0.0f, 0.0f, 1.0f};
  Color forcedDiffuse{0.0f, 0.0f, 0.0f, 1.0f};
  Color emissive{0.0f, 0.0f, 0.0f, 1.0f};
  float specularPower = 0.0f;
};

// The lit colours and directions of the main light for one object.
struct ObjectLighting {
  Color lightAmbient{0.0f, 0.0f, 0.0f, 1.0f};
  Color lightDiffuse{0.0f, 0.0f, 0.0f, 1.0f};
  Color lightSecondary{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3 lightDirection;
  Vector3 sunDirection;
};

// The object's frame as the light transforms need it: world position and the inverse of its
// object-to-world matrix (both relative to the same origin).
struct ObjectFrame {
  Vector3 position;
  Matrix4P worldInverse = Matrix4P(M3Identity, VZero);
};

// The light's position relative to the object, rotated into object space and rescaled to its
// world distance (a scaled object keeps the light's true distance).
Vector3 LightPositionToObject(const ObjectFrame& frame, const Vector3& worldPosition);
// Rotated by the inverse world matrix and normalised (zero stays zero).
Vector3 DirectionToObject(const ObjectFrame& frame, const Vector3& worldDirection);
// The full inverse transform of a point given relative to the frame's origin.
Vector3 PointToObject(const ObjectFrame& frame, const Vector3& point);

// The register writes of one main-light setup, in upload order.
struct RegisterWrites {
  struct Write {
    int reg;
    Vector4 value;
  };
  Write writes[6];
  int count = 0;
  void Add(int reg, const Vector4& value) { writes[count++] = Write{reg, value}; }
  // The value written to a register, null when it is not written.
  const Vector4* Find(int reg) const {
    for (int i = 0; i < count; i++)
      if (writes[i].reg == reg) return &writes[i].value;
    return nullptr;
  }
};

// The vertex shaders that take the diffuse colour as their ambient material term and no
// specular ("Skin", "TreeAdv", "TreeAdvTrunk").
bool UsesDiffuseAsAmbient(int vertexShaderId);

// The main light's vertex registers of a main-light kind (EMainLight); false (nothing written)
// for a kind without a setup ("Stars" and unknown values). `multiplier` is the engine's colour
// multiplier and `base` its base colour.
bool MainLightRegisters(int mainLight, const LightMaterialColors& colors, const ObjectLighting& lit,
                        const SceneLighting& scene, const ObjectFrame& frame, const Color& base,
                        const Color& multiplier, RegisterWrites& out);

// The lighting pixel constants c0, c1, c2, c3, c7 and c9 (in that order).
struct LightingPixelConstants {
  Vector4 c0, c1, c2, c3, c7, c9;
};
// The highlight factor k of the sun's PS c3 for a vertex shader, a specular power p and the
// brightness Y (the main light's colours, the base colour and the colour multiplier).
float HighlightFactor(int vertexShaderId, float specularPower, const SceneLighting& scene, const Color& base,
                      const Color& multiplier);
LightingPixelConstants ComputeLightingPixelConstants(int mainLight, int vertexShaderId, const LightMaterialColors& colors,
                                                     const ObjectLighting& lit, const SceneLighting& scene,
                                                     const Color& base, const Color& multiplier);

// The material terms the local lights are lit with.
struct LocalLightMaterial {
  Color diffuse;
  Color ambient;
  Color specular;
};
LocalLightMaterial LocalLightMaterialFor(int vertexShaderId, const LightMaterialColors& colors);

// The four registers of a point light and of a spot light; `factor` is the object's
// local-light factor.
void PointLightBlock(const LightDescription& light, const ObjectFrame& frame, const LocalLightMaterial& material,
                     float factor, Vector4 out[4]);
void SpotLightBlock(const LightDescription& light, const ObjectFrame& frame, const LocalLightMaterial& material,
                    float factor, Vector4 out[4]);
