// The default answers of LandscapeSceneServices and the installed services.

#include "terrain/landscape_scene_services.hpp"

#include <algorithm>
#include <cmath>

#include "core/threads/micro_jobs.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "terrain/clutter.hpp"

namespace {

// Answers the terrain's drawing questions from whichever camera the installed services supply, and
// keeps the one pointer through which those services are reached. The queries about the view call
// the virtual GetCamera first and fall back to a fixed answer when it gives null, so a derived
// class that overrides GetCamera alone changes all of them. The drawing calls pass objects and
// instance batches on to the object's own level drawing. The installed pointer is never null: it
// starts at the default object and returns to it when null is installed.
LandscapeSceneServices gDefaultServices;
LandscapeSceneServices* gInstalledServices = &gDefaultServices;

}  // namespace

LandscapeSceneServices& GLandscapeSceneServices() { return *gInstalledServices; }

// Null stands for the defaults in both directions, so a caller can hand the returned value back
// later to restore what was installed before. Only the pointer is kept: the services must outlive
// their installation.
LandscapeSceneServices* SetLandscapeSceneServices(LandscapeSceneServices* services) {
  LandscapeSceneServices* previous = gInstalledServices;
  gInstalledServices = services ? services : &gDefaultServices;
  return previous == &gDefaultServices ? nullptr : previous;
}

LandCellRect LandscapeSceneServices::VisibleGridRect(const Scene& scene, float distance, float cellSize) const {
  const Camera* camera = GetCamera(scene);
  // Written as a negated comparison so that a NaN cell size is refused along with zero and
  // negative ones, before the divisions below.
  if (!camera || !(cellSize > 0.0f)) return LandCellRect{};
  const Vector3& c = camera->Position();
  // Floor rather than a plain cast, which would round negative coordinates towards zero and lose a
  // cell. With the camera at x = 10, distance 30 and cells of 40 m, -0.5 gives cell -1 and 1.0
  // gives 1, plus one for the exclusive bound: cells -1 to 1. Nothing is clamped to the map here,
  // so callers can receive negative indices.
  return LandCellRect{static_cast<int>(std::floor((c.x - distance) / cellSize)),
                      static_cast<int>(std::floor((c.z - distance) / cellSize)),
                      static_cast<int>(std::floor((c.x + distance) / cellSize)) + 1,
                      static_cast<int>(std::floor((c.z + distance) / cellSize)) + 1};
}

float LandscapeSceneServices::NearDistanceValue(const Scene& scene) const {
  const Camera* camera = GetCamera(scene);
  return camera ? camera->Near() : 0.0f;
}

void LandscapeSceneServices::ProjectionValues(const Scene& scene, float& p, float& q) const {
  const Camera* camera = GetCamera(scene);
  p = camera ? camera->Left() : 1.0f;
  q = camera ? camera->Top() : 1.0f;
}

bool LandscapeSceneServices::SphereOutsideView(const Scene& scene, const Vector3& centre, float radius) const {
  const Camera* camera = GetCamera(scene);
  // Without a camera everything counts as outside, so the caller culls it.
  return !camera || camera->IsSphereClipped(centre, radius) != 0;
}

bool LandscapeSceneServices::BoxOutsideView(const Scene& scene, const Vector3& minimum, const Vector3& maximum) const {
  const Camera* camera = GetCamera(scene);
  return !camera || camera->BoxOutsidePlanes(minimum, maximum, 0x3F) != 0;
}

void LandscapeSceneServices::DrawSkyObject(Scene& scene, Object& object, int clipFlags, const Color& colour) {
  // The colour is engine-side state and not a draw argument, so it has to be set before the level
  // is drawn.
  GObjectDrawServices().SetConstantColor(colour);
  const Camera* camera = GetCamera(scene);
  const float distance2 = camera ? (object.Position() - camera->Position()).SquareSize() : 0.0f;
  object.DrawLevel(-1, 0, static_cast<uint32_t>(clipFlags), 0, DrawParameters(), 0, distance2, object.Transform(),
                   nullptr);
}

void LandscapeSceneServices::DrawObjectInstanced(Scene& scene, Object& object, const ObjectInstanceInfo* instances,
                                                 int count, float nearestDistance2, int clipFlags) {
  object.DrawLevelInstanced(-1, 0, object.Transform(), static_cast<uint32_t>(clipFlags), DrawParameters(), instances,
                            count, nearestDistance2, 0, nullptr, 0.0f);
}

Vector3 LandscapeSceneServices::CameraPosition(const Scene& scene) const {
  const Camera* camera = GetCamera(scene);
  return camera ? camera->Position() : Vector3(0.0f, 0.0f, 0.0f);
}

Vector3 LandscapeSceneServices::CameraDirection(const Scene& scene) const {
  const Camera* camera = GetCamera(scene);
  return camera ? camera->Transform().Direction() : Vector3(0.0f, 0.0f, 1.0f);
}

Vector3 LandscapeSceneServices::CameraSpeed(const Scene& scene) const {
  const Camera* camera = GetCamera(scene);
  return camera ? camera->Speed() : Vector3(0.0f, 0.0f, 0.0f);
}

int LandscapeSceneServices::SphereClip(const Scene& scene, const Vector3& centre, float radius) const {
  const Camera* camera = GetCamera(scene);
  if (!camera) return 2;
  int crossed = 0;
  // The outside test decides first; the crossed planes matter only for a sphere that is not wholly
  // outside, where any crossing means partly visible.
  if (camera->IsSphereClipped(centre, radius, &crossed) != 0) return 2;
  return crossed != 0 ? 1 : 0;
}

void LandscapeSceneServices::DrawClutterInstances(const Scene& scene, Engine* engine, int context, Object* proxy,
                                                  int level, const ClutterDrawRecord* records, int count,
                                                  float distance2) const {
  if (!engine || !proxy || !proxy->GetShape() || count <= 0) return;
  const Shape* shape = proxy->GetShape()->GetLevelLocked(level);
  if (!shape) return;
  // One stack buffer is refilled for each batch, so calls running on different workers share no
  // instance data.
  ObjectInstanceInfo infos[kClutterBatch];
  for (int done = 0; done < count; done += kClutterBatch) {
    // The last batch takes the remainder: a count of two and a half batches makes three draws, the
    // third half full.
    const int n = std::min(kClutterBatch, count - done);
    for (int i = 0; i < n; i++) {
      const ClutterDrawRecord& r = records[done + i];
      infos[i].transform = r.transform;
      infos[i].color = Color(r.r, r.g, r.b, r.alpha);
      infos[i].light = r.light;
      infos[i].distance2 = distance2;
      infos[i].object = r.object;
    }
    // The proxy's instanced drawing: it prepares the level (its buffer made or marked used) and
    // hands the batch to the engine.
    proxy->DrawLevelInstanced(context, level, proxy->Transform(), 63, DrawParameters(), infos, n, distance2, 0,
                              nullptr, 0.0f);
  }
}

// A pool without threads counts as no pool, so tasks are not queued where no worker would take
// them.
bool LandscapeSceneServices::DrawJobsOnWorkers() const {
  MicroJobManager* pool = DrawJobPool();
  return ThreadedDrawing() && pool && pool->ThreadCount() > 0;
}
