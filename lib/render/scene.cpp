#include "render/scene.hpp"

#include <algorithm>

#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render/scene_draw_services.hpp"
#include "render_base/texture_bank.hpp"
#include "terrain/landscape.hpp"

Scene::Scene() : camera_(std::make_unique<Camera>()), drawServices_(std::make_unique<SceneDrawServices>(*this)) {
  previousServices_ = SetObjectDrawServices(drawServices_.get());
}

Scene::~Scene() {
  // Scenes live one inside another at most (a viewer inside the game): the newest goes first.
  if (&GObjectDrawServices() == drawServices_.get()) SetObjectDrawServices(previousServices_);
}

void Scene::ReleaseCameraLists() {
  drawQueue_.Resize(0);
  runObjects_.Resize(0);
  proxies_.Resize(0);
  frameObjects_.Clear();
  Record("releaseLists");
}

void Scene::DrawObjectThisFrame(Object* object) {
  if (!object) return;
  frameObjects_.Add(Ref<Object>(object));
  QueuePlaced(object, -1);
}

void Scene::DrawObjects() {
  MarkPass("scene objects");
  if (!engine_) return;
  const Vector3 eye = camera_->Position();
  // Drawing queues the proxies of what it draws: the queue grows while it is walked.
  for (int i = 0; i < drawQueue_.Size(); i++) {
    const SceneDrawItem item = drawQueue_[i];
    for (int k = 0; k < item.count; k++) DrawQueuedObject(RunObjects(item)[k], item, eye);
  }
}

void Scene::QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent,
                       const Matrix4P& parentTransform) {
  if (!proxy || drawingDepth_ >= kMaxProxyDepth) return;
  const int index = proxies_.Add(ProxyPlacement{transform, parentTransform, parent, drawingDepth_ + 1});
  Queue(proxy, 1, level, 0, true, SceneDrawItem::kProxy, index);
}

void Scene::DrawQueuedObject(Object* object, const SceneDrawItem& item, const Vector3& eye) {
  LODShape* shape = object ? object->GetShape() : nullptr;
  if (!shape || !object->IsDrawable()) return;
  const ProxyPlacement* placement = item.kind == SceneDrawItem::kProxy ? &proxies_[item.first] : nullptr;
  const Matrix4P transform = placement ? placement->transform : object->GetRenderTransform();
  const float distance2 = (transform.Position() - eye).SquareSize();
  int level = item.level;
  if (level < 0 || level >= shape->NLevels()) level = ShapeLevelFromDistance2(shape, distance2, 1.0f);
  if (level == kNoLevel) return;
  // A skinned proxy is posed by its parent, which supplies the skeleton; a rigid one draws as
  // itself.
  ProxyDrawContext proxy;
  const bool posedByParent = placement && placement->parent && shape->GetSkeleton();
  if (posedByParent) {
    proxy.parent = placement->parent;
    proxy.parentTransform = placement->parentTransform;
  }
  // The main thread's immediate context; the clip flags as the queue gave them.
  object->DrawLevel(-1, level, item.clip, 0, DrawParameters(), 0, distance2, transform,
                    posedByParent ? &proxy : nullptr);
  drawingDepth_ = placement ? placement->depth : 0;
  object->PrepareProxiesForDrawing(object, shape, shape, transform, level, -1, DrawParameters());
  drawingDepth_ = 0;
}

void Scene::FinishFrame() {
  MarkPass("scene finish");
  // The frame's texture requests become wanted levels, and the queued textures are let go.
  TextureRequests().Process();
}

Vector3 SceneDrawServices::CameraPosition() const { return scene_.GetCamera()->Position(); }
Matrix4P SceneDrawServices::WorldToCamera() const { return scene_.GetCamera()->GetInvTransform(); }
const Camera* SceneDrawServices::GetCamera() const { return scene_.GetCamera(); }
LODShape* SceneDrawServices::ArrowModel() const { return scene_.GetArrowModel(); }
void SceneDrawServices::DrawObjectThisFrame(Object* object) { scene_.DrawObjectThisFrame(object); }

const TerrainHeights* SceneDrawServices::GetTerrain() const {
  const Landscape* landscape = scene_.GetLandscape();
  return landscape ? &landscape->Heights() : nullptr;
}

int SceneDrawServices::ProxyLevel(const LODShape* shape, float distance2, float scale) const {
  return scene_.ShapeLevelFromDistance2(shape, distance2, scale * scale);
}

void SceneDrawServices::QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) {
  scene_.QueueProxy(proxy, transform, level, parent, parent ? parent->GetRenderTransform() : M4Identity);
}

float NearestDrawnDistance2(const float* distances2, int count) {
  float nearest = 3.4028235e38f;
  for (int i = 0; i < count; i++) nearest = std::min(nearest, distances2[i]);
  return nearest;
}
