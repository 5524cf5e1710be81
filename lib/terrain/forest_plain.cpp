/*
 * Fits forest blocks to the terrain in one of two ways, selected by the skew taken from the model
 * name. Sheared blocks are handled once by AdjustToLandscape, which changes their transform;
 * conforming blocks are handled by Animate, which rewrites the vertex positions of the drawn
 * level. Both find the land square under the block's position, read its four corner heights and
 * evaluate the planes of its two triangles. A skew chosen by position is fixed at the first
 * placement and kept in the object from then on.
 */
#include "terrain/forest_plain.hpp"

#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/drawing/draw_services.hpp"
#include "model/animation_context.hpp"
#include "model/geometry/polygon_clip.hpp"
#include "model/shape.hpp"

SIM_DEFINE_CLASS_TOKEN(ForestPlain)

namespace {

// Level 127 is no level.
constexpr int kNoLevel = 127;

// The heights of the corners of land square (i, j): h00 (i, j), h10 (i+1, j), h01 (i, j+1),
// h11 (i+1, j+1).
struct SquareCorners {
  float h00, h10, h01, h11;
};

SquareCorners CornersOf(const TerrainHeights& terrain, int i, int j) {
  const float g = terrain.GridSize();
  return {terrain.SurfaceY(i * g, j * g), terrain.SurfaceY((i + 1) * g, j * g), terrain.SurfaceY(i * g, (j + 1) * g),
          terrain.SurfaceY((i + 1) * g, (j + 1) * g)};
}

float PlaneHeight(const SquareCorners& c, float u, float v) {
  if (u + v <= 1.0f) return c.h00 + u * (c.h10 - c.h00) + v * (c.h01 - c.h00);
  return c.h11 - (1.0f - u) * (c.h11 - c.h01) - (1.0f - v) * (c.h11 - c.h10);
}

}  // namespace

// Case-sensitive, so the suffixes must be lower case; the name must not be null.
int ForestPlain::SkewOfModelName(const char* name) {
  if (std::strstr(name, "_t1.t3d")) return kSkewUpperRight;
  if (std::strstr(name, "_t2.t3d")) return kSkewLowerLeft;
  if (std::strstr(name, "_1.t3d") || std::strstr(name, "_2.t3d")) return kSkewByPosition;
  return kSkewConform;
}

ForestPlain::ForestPlain(LODShape* shape, int objectNumber, ObjectId id) : Object(shape, objectNumber, id, true) {
  if (!shape) return;
  skew_ = SkewOfModelName(shape->GetName().CStr());
  // A sheared block is placed once, never bent per vertex.
  if (skew_ != kSkewConform) shape->SetModelKind(0);
}

// Acts as a floor, also below zero: with grid 50, 120 gives 2 and -10 gives -1. A coordinate
// exactly on a border may fall to either neighbour, whose planes agree along the shared edge.
int ForestPlain::SquareIndex(float coordinate, float grid) {
  return static_cast<int>(std::nearbyint(coordinate / grid - 0.5f));
}

float ForestPlain::SquarePlaneHeight(const TerrainHeights& terrain, int i, int j, float x, float z) {
  const float g = terrain.GridSize();
  return PlaneHeight(CornersOf(terrain, i, j), x / g - i, z / g - j);
}

// The shear is multiplied onto the given orientation, so the transform must come in unsheared; a
// second call on the result would add the slope again.
bool ForestPlain::AdjustToLandscape(const TerrainHeights& terrain, Matrix4P& transform) {
  if (skew_ == kSkewConform) return false;
  const float g = terrain.GridSize();
  const Vector3 position = transform.Position();
  const int i = SquareIndex(position.x, g);
  const int j = SquareIndex(position.z, g);
  const SquareCorners c = CornersOf(terrain, i, j);
  if (skew_ == kSkewByPosition) {
    // Equivalent to u + v <= 1: with grid 50, local x 20 and z 30 lie on the diagonal and take the
    // lower left. The choice replaces kSkewByPosition, so later calls reuse it.
    skew_ = g - (position.z - j * g) >= position.x - i * g ? kSkewLowerLeft : kSkewUpperRight;
  }
  float sx = 0.0f, sz = 0.0f;
  if (skew_ == kSkewLowerLeft) {
    sx = (c.h10 - c.h00) / g;
    sz = (c.h01 - c.h00) / g;
  } else if (skew_ == kSkewUpperRight) {
    sx = (c.h11 - c.h01) / g;
    sz = (c.h11 - c.h10) / g;
  } else {
    ReportMessage("Uknown skew");
  }
  // The shear adds sx x + sz z to y: horizontal planes of the block lie along the triangle.
  const Matrix3 shear(Vector3(1.0f, sx, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, sz, 1.0f));
  transform.SetOrientation(shear * transform.Orientation());
  const LODShape* shape = GetShape();
  const Vector3 centre = shape ? shape->BoundingCenter() : Vector3(0.0f, 0.0f, 0.0f);
  // Taken after the shear is set, so the remaining height error includes its effect.
  const Vector3 reference = transform.TransformPoint(-centre);
  const float u = reference.x / g - i;
  const float v = reference.z / g - j;
  float height = reference.y;
  // Follows the chosen triangle, not the side the reference point lies on, so height and slope
  // belong to the same plane.
  if (skew_ == kSkewLowerLeft) {
    height = c.h00 + u * (c.h10 - c.h00) + v * (c.h01 - c.h00);
  } else if (skew_ == kSkewUpperRight) {
    height = c.h11 - (1.0f - u) * (c.h11 - c.h01) - (1.0f - v) * (c.h11 - c.h10);
  }
  transform.SetPosition(position + Vector3(0.0f, height - reference.y, 0.0f));
  return true;
}

void ForestPlain::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  LODShape* shape = GetShape();
  Shape* s = shape && level != kNoLevel ? shape->GetLevelLocked(level) : nullptr;
  const TerrainHeights* terrain = GObjectDrawServices().GetTerrain();
  // Sheared blocks already carry the slope in their transform and take the ordinary path, as does
  // a block without level data or terrain.
  if (skew_ != kSkewConform || !s || !s->GetData() || !terrain) {
    Object::Animate(context, level, engineSkinned, parent, distance2);
    return;
  }
  context.BindLevel(*s, true);
  if (!context.IsActive()) return;
  const float g = terrain->GridSize();
  const Matrix4P& toWorld = context.Transform();
  const int i = SquareIndex(toWorld.Position().x, g);
  const int j = SquareIndex(toWorld.Position().z, g);
  const SquareCorners c = CornersOf(*terrain, i, j);
  const float base = shape->BoundingCenter().y;
  AutoArray<Vector3>& positions = context.Positions();
  // The limit is a turn of about 8 degrees; below it the cheaper branch leaves x and z alone.
  if (toWorld.Direction().z < 0.99f) {
    // Turned: through world space and back.
    Matrix4P toModel;
    toModel.SetInvertGeneral(toWorld);
    for (int v = 0; v < positions.Size(); v++) {
      Vector3 w = toWorld.TransformPoint(positions[v]);
      w.y = PlaneHeight(c, w.x / g - i, w.z / g - j) + positions[v].y + base;
      positions[v] = toModel.TransformPoint(w);
    }
  } else {
    // Axis-aligned: only the heights change.
    const float objectY = toWorld.Position().y;
    for (int v = 0; v < positions.Size(); v++) {
      const Vector3 w = toWorld.TransformPoint(positions[v]);
      // The transform adds the object's height again, so it is subtracted here. Ground 30, object
      // 28, base 2 and vertex -1 give 3, which is 31 in the world: 1 above ground.
      positions[v].y = PlaneHeight(c, w.x / g - i, w.z / g - j) + (positions[v].y + base) - objectY;
    }
  }
  // The vertices have moved, so the face planes must be computed again from them.
  context.RecalculatePlanes(*s);
}
