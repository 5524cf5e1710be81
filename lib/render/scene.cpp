#include "render/scene.hpp"

#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render/scene_draw_services.hpp"
#include "render/texture_bank.hpp"
#include "terrain/landscape.hpp"

Scene::Scene() : camera_(std::make_unique<Camera>()), drawServices_(std::make_unique<SceneDrawServices>(*this)) {
  previousServices_ = SetObjectDrawServices(drawServices_.get());
}

Scene::~Scene() {
  // Scenes live one inside another at most (a viewer inside the game): the newest goes first.
  if (&GObjectDrawServices() == drawServices_.get()) SetObjectDrawServices(previousServices_);
}

void Scene::DrawObjects() {
  MarkPass("scene objects");
  if (!engine_) return;
  const Vector3 eye = camera_->Position();
  for (int i = 0; i < drawQueue_.Size(); i++) {
    const SceneDrawItem& item = drawQueue_[i];
    Object* const* objects = RunObjects(item);
    for (int k = 0; k < item.count; k++) DrawQueuedObject(objects[k], item, eye);
  }
}

void Scene::DrawQueuedObject(Object* object, const SceneDrawItem& item, const Vector3& eye) {
  LODShape* shape = object ? object->GetShape() : nullptr;
  if (!shape || !object->IsDrawable()) return;
  const Matrix4P transform = object->GetRenderTransform();
  const float distance2 = (transform.Position() - eye).SquareSize();
  int level = item.level;
  if (level < 0 || level >= shape->NLevels()) level = ShapeLevelFromDistance2(shape, distance2, 1.0f);
  if (level == kNoLevel) return;
  // The main thread's immediate context; the clip flags as the queue gave them.
  object->DrawLevel(-1, level, item.clip, 0, DrawParameters(), 0, distance2, transform, nullptr);
}

void Scene::FinishFrame() {
  MarkPass("scene finish");
  // The frame's texture requests become wanted levels, and the queued textures are let go.
  TextureRequests().Process();
}

Vector3 SceneDrawServices::CameraPosition() const { return scene_.GetCamera()->Position(); }
Matrix4P SceneDrawServices::WorldToCamera() const { return scene_.GetCamera()->GetInvTransform(); }
const Camera* SceneDrawServices::GetCamera() const { return scene_.GetCamera(); }

const TerrainHeights* SceneDrawServices::GetTerrain() const {
  const Landscape* landscape = scene_.GetLandscape();
  return landscape ? &landscape->Heights() : nullptr;
}

int SceneDrawServices::ProxyLevel(const LODShape* shape, float distance2, float scale) const {
  return scene_.ShapeLevelFromDistance2(shape, distance2, scale * scale);
}

void SceneDrawServices::QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) {
  scene_.QueuePlaced(proxy, level);
}
