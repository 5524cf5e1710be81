#pragma once

// The values that drawing one level of a model passes around: the draw parameters the scene
// hands an object, the proxy context of a model drawn inside its parent, the material
// parameters gathered from the drawn object, and the arguments of a level's own draw
// (Shape::Draw, Shape::DrawSections, Shape::DrawSoftware).
//
// Flag values used by level drawing:
//   special flags: 0x2 and 0x4 draw on the surface (section parameter 16), bits 26..27 the
//     section parameter's step (5 per step), 0x200000 the constant colour, 0x800000 the
//     finest texture level, 0x80000 fog on alpha;
//   section flags: 0x400000 hidden, 0x10000000 never drawn, 0x1000 a see-through section
//     skipped in the engine's special passes, 0x20 no shadow;
//   clip flags: 0x40 keeps a level from its vertex buffer.
//
// Plain values, one per draw, on the drawing thread.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class AnimationContext;
class Camera;
class LightList;
class Object;
class TerrainHeights;
class TexMaterial;
struct ShapeSection;

namespace drawflags {
constexpr uint32_t kOnSurface = 0x2;
constexpr uint32_t kOnSurfaceAlt = 0x4;
constexpr uint32_t kConstantColor = 0x200000;
constexpr uint32_t kFinestTexture = 0x800000;
constexpr uint32_t kSectionHidden = 0x400000;
constexpr uint32_t kSectionNeverDrawn = 0x10000000;
constexpr uint32_t kSectionSkipped = kSectionHidden | kSectionNeverDrawn;
constexpr uint32_t kSectionSeeThrough = 0x1000;
constexpr uint32_t kClipNoBuffer = 0x40;
}  // namespace drawflags

// The section draw parameter of special or draw flags: 16 on the surface, else five times the
// two-bit field in bits 26..27.
inline int SectionDrawParam(uint32_t flags) {
  return (flags & (drawflags::kOnSurface | drawflags::kOnSurfaceAlt)) ? 16 : 5 * static_cast<int>((flags >> 26) & 3);
}

// What the scene passes with an object's draw.
struct DrawParameters {
  // A pass without hit marks (shadows and similar).
  bool noHitMarks = false;
  // Hit marks only while the global hit-mark debug switch is on.
  bool hitMarksDebugOnly = false;
  // The extra point an entity draws (set by the object's draw when it supplies one).
  const Vector3* extraPoint = nullptr;
  // The scene's pass the draw belongs to: the shadow map, a recording replayed later, whether
  // the drawn level receives shadows, and the late pass (0; 1 for pass 3, 2 for pass 4).
  bool shadowMapPass = false;
  bool recorded = false;
  bool shadowReceiving = true;
  int32_t passNumber = 0;
};

// A model drawn inside its parent's model (a proxy): the parent supplies the skeleton and the
// material parameters.
struct ProxyDrawContext {
  Object* parent = nullptr;
  Matrix4P parentTransform = M4Identity;
};

// The material parameters gathered from the drawn object: three factors, seven parameters
// (3, 4 and 5 already multiplied by factors 1, 2 and 3).
struct MaterialParameters {
  float factors[3] = {1.0f, 1.0f, 1.0f};
  float params[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

// The arguments of one level's draw.
struct LevelDrawArgs {
  // The renderer's draw context; negative is the main thread's immediate context, the only
  // one the software path draws into.
  int context = -1;
  // The object drawn (handed to the engine as it is; may be null).
  const Object* object = nullptr;
  // Model to world, and the draw's animation context (null: the level's own data).
  Matrix4P transform = M4Identity;
  // Model to camera space (the scene's world-to-camera transform times `transform`): what the
  // engine draws a level from its buffer with.
  Matrix4P cameraTransform = M4Identity;
  // The object's extra point that the engine draws with the level (null: none).
  const Vector3* extraPoint = nullptr;
  const AnimationContext* animation = nullptr;
  // The object's per-instance section table (null: the level's sections) and per-section
  // colour pairs (null: none).
  const AutoArray<ShapeSection>* instanceSections = nullptr;
  const Color (*instanceColors)[2] = nullptr;
  uint32_t clipFlags = 0;
  uint32_t specialFlags = 0;
  const LightList* lights = nullptr;
  float distance2 = 0.0f;
  Color constantColor{1.0f, 1.0f, 1.0f, 0.5f};
  MaterialParameters material;
  // A material that replaces every section's own (the hit-mark pass); null: their own.
  TexMaterial* sectionMaterial = nullptr;
  // The sections drawn: [sectionBegin, sectionEnd), all with sectionEnd < 0.
  int sectionBegin = 0;
  int sectionEnd = -1;
  // The drawing context's pass count: positive in the engine's special passes.
  int passCount = 0;
  // The software path: the camera (clip planes and projection), the terrain sections on the
  // surface are laid on, and the clip-code bits of the planes to test.
  const Camera* camera = nullptr;
  // The main light the software path lights vertices with (world space): ambient and diffuse
  // colours and the direction the light travels.
  Color lightAmbient{1.0f, 1.0f, 1.0f, 1.0f};
  Color lightDiffuse{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3 lightDirection{0.0f, -1.0f, 0.0f};
  // The scene's light-point colour: what point-lit levels drawn in software glow in.
  Color lightPointColor{1.0f, 1.0f, 1.0f, 1.0f};
  const TerrainHeights* terrain = nullptr;
  uint32_t clipPlanes = 0x3F;
};
