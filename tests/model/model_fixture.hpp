#pragma once

// Levels and models built in memory for the model tests.

#include <initializer_list>

#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "d3d9/engine_dummy.hpp"
#include "render_base/engine.hpp"

namespace model_test {

struct V {
  float x, y, z;
};

// A level with the given vertices (normal up, texture coordinates from x and z in a 0..10
// range) and faces.
inline Ref<Shape> MakeLevel(std::initializer_list<V> points, std::initializer_list<std::initializer_list<int>> faces) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 10, 10);
  for (const V& p : points) level->AddVertex(Vector3(p.x, p.y, p.z), Vector3(0, 1, 0), 0, p.x, p.z);
  for (const auto& f : faces) level->Faces().Add(f);
  level->RecalculateBounds();
  return level;
}

// A level of n triangles (its face count is what the level choice reads).
inline Ref<Shape> MakeLevelWithFaces(int n) {
  Ref<Shape> level = new Shape;
  for (int i = 0; i < 3; i++) level->AddVertex(Vector3(float(i), 0, float(i % 2)), Vector3(0, 1, 0), 0, 0, 0);
  for (int i = 0; i < n; i++) level->Faces().Add({0, 1, 2});
  return level;
}

// Sets the program's engine for the lifetime of the object and restores the previous one.
class EngineScope {
public:
  explicit EngineScope(Engine* engine) : previous_(TheEngine) { TheEngine = engine; }
  ~EngineScope() { TheEngine = previous_; }
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

private:
  Engine* previous_;
};

// An engine with a device: it keeps geometry of its own (unlike the no-device engine).
class DeviceEngine : public EngineDummy {
public:
  bool HasNoDevice() const override { return false; }
  bool HasShadowMap() const override { return shadowMap; }
  int MaterialRenderFlags(const TexMaterial* material) const override { return material == treeMaterial ? 1 : 0; }
  bool shadowMap = false;
  const TexMaterial* treeMaterial = nullptr;
};

}  // namespace model_test
