#pragma once

// Levels built in memory for the tests of the editable-level building steps.

#include <vector>

#include "model/shape.hpp"

namespace editable_test {

// A level of n triangles on vertices of their own: face f uses vertices 3f, 3f + 1, 3f + 2, so
// a face is known by its first vertex after the faces were reordered. Every face gets a
// per-face record (no texture, material or flags).
inline Ref<Shape> MakeTriangles(int n) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (int f = 0; f < n; f++) {
    const float x = static_cast<float>(f);
    level->AddVertex(Vector3(x, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(x, 0, 1), Vector3(0, 1, 0), 0, 0, 1);
    level->AddVertex(Vector3(x + 1, 0, 0), Vector3(0, 1, 0), 0, 1, 0);
    level->Faces().Add({3 * f, 3 * f + 1, 3 * f + 2});
    level->FacePropertiesList().Add(FaceProperties());
  }
  return level;
}

// The face numbers the file gave (first vertex / 3), in face-list order.
inline std::vector<int> FaceOrder(const Shape& level) {
  std::vector<int> order;
  const FaceData* faces = level.GetFaces();
  for (int o = 0; faces && o < faces->Bytes(); o = faces->Next(o)) order.push_back(faces->Vertex(o, 0) / 3);
  return order;
}

// The face numbers of each section, section by section.
inline std::vector<std::vector<int>> SectionFaces(const Shape& level) {
  std::vector<std::vector<int>> out;
  const FaceData* faces = level.GetFaces();
  for (const ShapeSection& s : level.Sections()) {
    out.emplace_back();
    for (int o = s.beg; o < s.end; o = faces->Next(o)) out.back().push_back(faces->Vertex(o, 0) / 3);
  }
  return out;
}

inline ShapeSection Props(Texture* texture, uint32_t special = 0, TexMaterial* material = nullptr) {
  ShapeSection s;
  s.texture = texture;
  s.material = material;
  s.special = special;
  return s;
}

}  // namespace editable_test
