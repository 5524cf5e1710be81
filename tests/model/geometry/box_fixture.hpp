#pragma once

// Boxes built into levels for the geometry tests: each box adds its eight corners, six quad faces
// wound so that their planes point into the box, a "componentNN" selection of its corners and
// faces, and one section over its faces.

#include <cstdio>

#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"

namespace geometry_test {

struct Box {
  Vector3 min, max;
};

// Appends the box to the level; its first vertex index.
inline int AddBox(Shape& level, const Box& box, int componentNumber) {
  if (level.GetData() == nullptr) level.Data().uv[0].SetRange(0, 0, 1, 1);
  const int first = level.NVertices();
  for (int i = 0; i < 8; i++) {
    const Vector3 p(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y, i & 4 ? box.max.z : box.min.z);
    level.AddVertex(p, Vector3(0, 1, 0), 0, (i & 1) ? 1.0f : 0.0f, (i & 4) ? 1.0f : 0.0f);
  }
  static const int kQuads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  const Vector3 centre = (box.min + box.max) * 0.5f;
  const int firstFace = level.NFaces();
  const int beg = level.Faces().Bytes();
  for (const auto& q : kQuads) {
    int v[4] = {first + q[0], first + q[1], first + q[2], first + q[3]};
    const int o = level.Faces().Add(v, 4);
    Vector3 mean;
    for (int k = 0; k < 4; k++) mean += level.Pos(v[k]) * 0.25f;
    if (Face::NormalNewell(level, o).DotProduct(centre - mean) < 0.0f) Face::Reverse(level.Faces(), o);
  }
  ShapeSection section;
  section.beg = beg;
  section.end = level.Faces().Bytes();
  level.Sections().Add(section);
  int16_t points[8], faces[6];
  for (int i = 0; i < 8; i++) points[i] = static_cast<int16_t>(first + i);
  for (int i = 0; i < 6; i++) faces[i] = static_cast<int16_t>(firstFace + i);
  char name[32];
  std::snprintf(name, sizeof(name), "Component%02d", componentNumber);
  level.AddNamedSel(NamedSelection(name, IndexSelection(points, 8), IndexSelection(faces, 6)));
  level.RecalculateBounds();
  return first;
}

inline Ref<Shape> BoxLevel(std::initializer_list<Box> boxes) {
  Ref<Shape> level = new Shape;
  int n = 1;
  for (const Box& b : boxes) AddBox(*level, b, n++);
  level->RecalculatePlanes();
  return level;
}

// A model of one geometry level of the boxes (not centred), with its convex components, box
// and radius.
inline Ref<LODShape> BoxModel(const char* name, std::initializer_list<Box> boxes) {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName(name);
  Ref<Shape> level = BoxLevel(boxes);
  model->AddShape(level, Resolution::kGeometry);
  model->ScanSpecialLevels();
  model->BuildConvexComponents();
  model->SetBox(level->Min(), level->Max());
  model->SetBoundingSphere(model->CalculateRadius());
  return model;
}

// The synthetic two-box model: a 4 x 2 x 2 base box and a 2 x 1 x 2 box standing on it, as one
// visual level and one geometry level.
inline const Box kBase{{-2, 0, -1}, {2, 2, 1}};
inline const Box kTop{{-1, 2, -1}, {1, 3, 1}};

}  // namespace geometry_test
