#pragma once

// A synthetic armed-vehicle model built in memory: a visual level whose sections carry named
// selections (hidden "camo", "clan", "backlights", two lamps, a "damage" selection of two
// sections), a memory level with the supply point, marker-light and reflector points, a level of
// resolution 1100 with the damage point "poskozeni", and a box geometry level around the origin.

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/model/geometry/box_fixture.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"

namespace armed_test {

// Section indices of the visual level.
enum VisualSection { kCamo, kClan, kBackLights, kLamp1, kLamp2, kDamageA, kDamageB, kPlain, kSections };

struct MemoryPoint {
  const char* name;
  std::vector<Vector3> points;
};

// The memory points of the model: one named selection per entry over its points.
inline std::vector<MemoryPoint> DefaultMemoryPoints(int reflectors) {
  std::vector<MemoryPoint> points = {
      {"supply", {Vector3(0, 1, 3)}},
      {"tail", {Vector3(1, 1, -3), Vector3(-1, 1, -3), Vector3(1, 2, -3), Vector3(-1, 2, -3)}},
      {"roof", {Vector3(0, 3, 0)}},
  };
  static std::vector<std::string> names;
  names.clear();
  names.reserve(static_cast<size_t>(reflectors) * 2);
  for (int k = 1; k <= reflectors; k++) {
    names.push_back("r" + std::to_string(k) + " pos");
    names.push_back("r" + std::to_string(k) + " dir");
  }
  for (int k = 1; k <= reflectors; k++) {
    const Vector3 p(static_cast<float>(k), 1.0f, 2.0f);
    // The first reflector points up and aside; the others straight ahead.
    const Vector3 d = k == 1 ? p + Vector3(3, 4, 0) : p + Vector3(0, 0, 2);
    points.push_back({names[static_cast<size_t>(2 * (k - 1))].c_str(), {p}});
    points.push_back({names[static_cast<size_t>(2 * (k - 1) + 1)].c_str(), {d}});
  }
  return points;
}

inline Ref<Shape> MemoryLevel(const std::vector<MemoryPoint>& points) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const MemoryPoint& p : points) {
    std::vector<int16_t> indices;
    for (const Vector3& v : p.points) {
      indices.push_back(static_cast<int16_t>(level->NVertices()));
      level->AddVertex(v, Vector3(0, 1, 0), 0, 0, 0);
    }
    level->AddNamedSel(NamedSelection(p.name, IndexSelection(indices.data(), static_cast<int>(indices.size())),
                                      IndexSelection()));
  }
  return level;
}

// The visual level: one triangle per section, sections textured as given.
inline Ref<Shape> VisualLevel(const std::vector<Ref<Texture>>& textures) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (int i = 0; i < 3; i++) level->AddVertex(Vector3(float(i), 0, float(i % 2)), Vector3(0, 1, 0), 0, 0, 0);
  for (int s = 0; s < kSections; s++) {
    ShapeSection section;
    section.texture = textures[static_cast<size_t>(s)];
    section.areaOverTex[0] = 0.5f;
    section.areaOverTex[1] = 2.0f;
    level->Sections().Add(section);
  }
  auto select = [&](const char* name, std::initializer_list<int> sections) {
    NamedSelection sel(name, IndexSelection(), IndexSelection());
    for (int s : sections) sel.Sections().Add(s);
    level->AddNamedSel(sel);
  };
  select("camo", {kCamo});
  select("clan", {kClan});
  select("backlights", {kBackLights});
  select("lamp1", {kLamp1});
  select("lamp2", {kLamp2});
  select("damage", {kDamageA, kDamageB});
  return level;
}

inline Ref<Shape> DamagePointLevel() {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  level->AddVertex(Vector3(0.5f, 1.0f, 2.0f), Vector3(0, 1, 0), 0, 0, 0);
  const int16_t index = 0;
  level->AddNamedSel(NamedSelection("poskozeni", IndexSelection(&index, 1), IndexSelection()));
  return level;
}

// The model: visual level 0, the 1100 level, the memory level and a geometry box around the
// origin; bounding radius `radius`.
inline Ref<LODShape> ArmedModel(float radius, const std::vector<Ref<Texture>>& textures,
                                const std::vector<MemoryPoint>& memory) {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("samples\\truck_test.t3d");
  model->AddShape(VisualLevel(textures), 1.0f);
  model->AddShape(DamagePointLevel(), 1100.0f);
  model->AddShape(MemoryLevel(memory), Resolution::kMemory);
  model->AddShape(geometry_test::BoxLevel({{{-1, -1, -1}, {1, 1, 1}}}), Resolution::kGeometry);
  model->ScanSpecialLevels();
  model->BuildConvexComponents();
  model->SetBoundingSphere(radius);
  return model;
}

}  // namespace armed_test
