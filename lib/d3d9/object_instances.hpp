#pragma once

// The per-instance and per-object shader constants of object drawing, computed apart from the
// device: instance transforms, sprite instances and instance matrices (all from vertex-shader
// register 46 up), and the impact points of an object (pixel-shader registers 27, 42 and 4).
// The engine uploads what these fill; each fills four floats per register.

#include <cstdint>

#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class Object;

// One drawn instance, as the scene passes fill it.
struct InstanceRecord {
  Matrix4P transform;  // world space
  Color color{1.0f, 1.0f, 1.0f, 1.0f};  // alpha carries the level-of-detail cross-fade
  float lightFactor = 1.0f;              // the scene's lighting factor at the instance
  const Object* object = nullptr;
  const Object* object2 = nullptr;  // the sprite or effect object of sprite instances
  uint32_t flag = 0;
};

// What a sprite object tells about one sprite instance.
struct SpriteInstanceValues {
  Vector3 position;  // world space
  float size = 1.0f;
  bool oriented = true;  // false: the size goes negated
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  // The animation grid: columns, the row of the animation and the frame count (0: none), and
  // the phase 0..1 of the animation.
  int columns = 0;
  int row = 0;
  int frames = 0;
  float phase = 0.0f;
  float fourth = 0.0f;  // the sprite's own value in the last component
};

// One impact point in object space.
struct ImpactPoint {
  Vector3 position;
  float invRadius2 = 1.0f;  // 1 / radius^2
  uint32_t time = 0;        // ms
};

inline constexpr int kInstanceRegisterFirst = 46;
inline constexpr int kInstanceTransformRegisters = 5;
inline constexpr int kSpriteInstanceRegisters = 3;
inline constexpr int kInstanceMatrixRegisters = 3;
inline constexpr int kMaxImpactPoints = 14;

// Three matrix rows (translation relative to `origin`), the colour, the light factor in all
// four components: 20 floats per instance.
void FillInstanceTransforms(const InstanceRecord* instances, int count, const Vector3& origin, float* out);
// Three matrix rows, translation relative to `origin`: 12 floats per instance.
void FillInstanceMatrices(const InstanceRecord* instances, int count, const Vector3& origin, float* out);
// (position relative to `origin`, size), colour, (u offset, v offset, 1 / columns, fourth):
// 12 floats per instance.
void FillSpriteInstances(const SpriteInstanceValues* sprites, int count, const Vector3& origin, float* out);

// The impact constants of an object: the last n = min(count, listLength) points, oldest first.
struct ImpactConstants {
  int n = 0;
  float points[kMaxImpactPoints][4] = {};  // PS c27 + k
  float ages[kMaxImpactPoints][4] = {};    // PS c42 + k (x)
  float colour[4] = {};                    // PS c4
};
// `light` is the colour term without thermal imaging (the colour argument times the engine's
// multipliers and the scene's light colour at 0.5); `now` in ms.
ImpactConstants ComputeImpactConstants(const ImpactPoint* points, int count, int listLength, uint32_t now,
                                       bool thermal, const Color& light);
