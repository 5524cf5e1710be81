/*
 * Answers the landscape's view queries from the camera alone, fetched anew through GetCamera() on
 * each call, and passes sky and instanced objects straight to their own level 0 drawing on context
 * -1.
 */
#include "terrain/landscape_draw_scene.hpp"

#include <cmath>

#include "entity/drawing/draw_services.hpp"
#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"

float LandscapeDrawScene::NearDistanceValue() const { return GetCamera().Near(); }

void LandscapeDrawScene::ProjectionValues(float& p, float& q) const {
  const Camera& camera = GetCamera();
  p = camera.Left();
  q = camera.Top();
}

float LandscapeDrawScene::ViewDistance() const { return GetCamera().Far(); }

bool LandscapeDrawScene::SphereOutsideView(const Vector3& centre, float radius) const {
  return GetCamera().IsSphereClipped(centre, radius) != 0;
}

bool LandscapeDrawScene::BoxOutsideView(const Vector3& minimum, const Vector3& maximum) const {
  // 0x3F sets six bits, one per frustum plane, so the box is tested without a sphere test first
  // narrowing the planes.
  return GetCamera().BoxOutsidePlanes(minimum, maximum, 0x3F) != 0;
}

void LandscapeDrawScene::DrawSkyObject(Object& object, int clipFlags, const Color& colour) {
  // DrawLevel takes no colour argument, so the colour must be set before it runs.
  GObjectDrawServices().SetConstantColor(colour);
  const float distance2 = (object.Position() - GetCamera().Position()).SquareSize();
  object.DrawLevel(-1, 0, static_cast<uint32_t>(clipFlags), 0, DrawParameters(), 0, distance2, object.Transform(),
                   nullptr);
}

void LandscapeDrawScene::DrawObjectInstanced(Object& object, const ObjectInstanceInfo* instances, int count,
                                             float nearestDistance2, int clipFlags) {
  object.DrawLevelInstanced(-1, 0, object.Transform(), static_cast<uint32_t>(clipFlags), DrawParameters(), instances,
                            count, nearestDistance2, 0, nullptr, 0.0f);
}

void LandscapeDrawScene::VisibleCellRect(float cellSize, float range, int& x0, int& z0, int& x1, int& z1) const {
  const Vector3& c = GetCamera().Position();
  // Floor, not a bare cast, keeps negative cells right: c.x = 30, range 100 and cellSize 50 give
  // -1.4, hence cell -2, where truncation would give -1 and lose a cell.
  x0 = static_cast<int>(std::floor((c.x - range) / cellSize));
  z0 = static_cast<int>(std::floor((c.z - range) / cellSize));
  // The upper bounds are inclusive: the same numbers give 2.6, so cell 2 is the last one.
  x1 = static_cast<int>(std::floor((c.x + range) / cellSize));
  z1 = static_cast<int>(std::floor((c.z + range) / cellSize));
}
