#pragma once

// A model of the shape bank made by hand for tests that only need something to draw or count:
// `levels` levels, each one section of a single face over `vertices` vertices in a row.
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"

namespace test_support {

inline Ref<LODShape> BankSpriteModel(const char* name, int levels = 1, int vertices = 4) {
  Ref<LODShapeWithShadow> shape = ShapeBank::Global().New(name, 64);
  while (shape->NLevels() < levels) {
    Ref<Shape> level = new Shape;
    for (int i = 0; i < vertices; i++) level->AddVertex(Vector3(float(i), 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    ShapeSection section;
    section.end = level->Faces().Add({0, 1, 2, 3});
    level->Sections().Add(section);
    shape->AddShape(level.GetRef(), float(shape->NLevels()));
  }
  return shape.GetRef();
}

}  // namespace test_support
