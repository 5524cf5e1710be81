#pragma once

// Models built in memory for the landscape query tests: box geometry levels with their convex
// components, roadway quads and land-contact points, and objects placed from them.

#include <cmath>
#include <initializer_list>

#include "entity/entity.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/special_levels.hpp"
#include "terrain/landscape.hpp"
#include "tests/model/geometry/box_fixture.hpp"

namespace landscape_test {

using geometry_test::Box;

struct Level {
  Ref<Shape> shape;
  float resolution;
};

// A model of the levels with its special levels found, its convex components built and its box
// and radius measured; the levels stay where they are (no centring).
inline Ref<LODShape> ModelOf(const char* name, std::initializer_list<Level> levels) {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName(name);
  Vector3 lo(1e10f, 1e10f, 1e10f), hi(-1e10f, -1e10f, -1e10f);
  for (const Level& l : levels) {
    model->AddShape(l.shape, l.resolution);
    for (int i = 0; i < l.shape->NVertices(); i++) {
      const Vector3& p = l.shape->Pos(i);
      lo = Vector3(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
      hi = Vector3(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
    }
  }
  model->ScanSpecialLevels();
  model->BuildConvexComponents();
  model->SetBox(lo, hi);
  model->SetBoundingSphere(model->CalculateRadius());
  return model;
}

// A level of bare points (a land-contact level).
inline Ref<Shape> PointsLevel(std::initializer_list<Vector3> points) {
  Ref<Shape> level = new Shape;
  for (const Vector3& p : points) level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  level->RecalculateBounds();
  return level;
}

// A flat roadway quad at height y over [x0, x1] x [z0, z1] (model space), wound so that the
// horizontal containment test accepts its inside, with an optional surface.
inline Ref<Shape> RoadwayQuad(float x0, float x1, float z0, float z1, float y, SurfaceInfo* surface = nullptr) {
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(x0, y, z0), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(x0, y, z1), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(x1, y, z1), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(x1, y, z0), Vector3(0, 1, 0), 0, 0, 0);
  level->Faces().Add({0, 1, 2, 3});
  ShapeSection section;
  section.beg = 0;
  section.end = level->Faces().Bytes();
  if (surface) {
    Ref<Texture> texture = new Texture("road");
    texture->SetSurfaceInfo(surface);
    section.texture = texture;
  }
  level->Sections().Add(section);
  level->RecalculatePlanes();
  level->RecalculateBounds();
  return level;
}

inline Ref<Shape> BoxGeometry(std::initializer_list<Box> boxes) { return geometry_test::BoxLevel(boxes); }

// A static landscape object of the model at a position.
inline Ref<Object> StaticAt(LODShape* model, const Vector3& position, int number = 1) {
  Ref<Object> o = new Object(model, number, ObjectId(-number - 1), true);
  Matrix4P t = M4Identity;
  t.SetPosition(position);
  o->SetTransform(t);
  return o;
}

// An entity of a plain type with the model at a position.
inline Ref<Entity> EntityAt(LODShape* model, const Vector3& position) {
  Ref<EntityType> type = new EntityPlainType("thing");
  Ref<Entity> e = new Entity(type, model);
  Matrix4P t = M4Identity;
  t.SetPosition(position);
  e->SetTransform(t);
  return e;
}

}  // namespace landscape_test
