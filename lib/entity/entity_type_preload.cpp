// Readiness of a type's model and the models of its proxies, without blocking; the lineage
// test by class name; the setup of code-built types; the model viewer's model.

#include <cstring>

#include "core/diagnostics/frame_time_budget.hpp"
#include "core/io/qi_stream.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_services.hpp"
#include "entity/entity_type.hpp"
#include "entity/object.hpp"
#include "entity/proxy_list.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"

bool EntityType::PreloadShape(int priority, Ref<LODShape>& shape) {
  // 1. A held model is ready; its proxies were requested when its levels loaded.
  if (shapeRefCount_ > 0) {
    shape = shape_;
    return true;
  }
  // 2-3.
  bool ready = true;
  if (modelPath_.IsEmpty()) {
    shape = shape_;
  } else {
    const int flags = (shadow_ ? ShapeBank::kShadow : 0) | (reversed_ ? ShapeBank::kReversed : 0);
    Ref<LODShapeWithShadow> model;
    ready = ShapeBank::Global().NewPreloaded(modelPath_.CStr(), flags, model, priority);
    if (ready) shape = model.GetRef();
  }
  // 4. Every loaded level's proxies, all of them requested even after one is not ready.
  if (ready && shape) {
    for (int level = 0; level < shape->NLevels(); level++) {
      if (!shape->GetLevelLocked(level)) continue;
      if (!RequestProxies(priority, shape.GetRef(), level)) ready = false;
    }
  }
  return ready;
}

bool EntityType::IsShapeReady(int priority) {
  Ref<LODShape> shape;
  return PreloadShape(priority, shape);
}

bool EntityType::PreloadShapeAt(int priority, float distance) {
  Ref<LODShape> shape;
  if (!PreloadShape(priority, shape)) return false;
  if (!shape) return true;
  const float d2 = distance * distance;
  const int level = GEntityServices().PreloadShapeLevelFromDistance2(shape.GetRef(), d2);
  if (level < 0) return false;
  if (level == 127) return true;
  const ShapeUsed locked = shape->LevelLocked(level);
  if (locked.IsNull()) return false;
  float factor = 1.0f;
  if (locked->PreloadTextures(d2, nullptr, false, &factor) > 0) return false;
  if (GFrameTimeBudget().TimeLeft(0) <= 0.0f) return false;
  // Static buffers unless the type animates the model: always in mode 1, in the automatic mode
  // only while the model is skinned (a vehicle's skeleton is posed by the engine).
  shape->ChooseVertexBufferKind(level, animated_ == 0 || (animated_ == 2 && shape->ModelKind() != 2));
  return true;
}

bool EntityType::RequestProxies(int priority, LODShape* shape, int level) {
  if (!shape || !ProxiesThroughTypeBank()) return true;
  const Shape* data = shape->GetLevelLocked(level);
  if (!data) return true;
  // A proxy's type asks for its own proxies in turn: a model that holds a proxy of its own
  // class (or a ring of them) counts as not ready once the chain is this deep.
  static thread_local int depth = 0;
  constexpr int kMaxProxyDepth = 16;
  if (depth >= kMaxProxyDepth) return false;
  struct Nest {
    Nest() { depth++; }
    ~Nest() { depth--; }
  } nest;
  bool ready = true;
  for (const Ref<::ProxyObject>& proxy : data->Proxies()) {
    if (!proxy) continue;
    const RStringCT className = ProxyClassName(proxy->name.CStr());
    const RStringCT path = NormalizeShapeName(RStringCT(proxy->name.CStr()));
    const Ref<EntityType> type = FindEntityTypeByName(className.CStr(), path.CStr());
    if (type) {
      if (!type->IsShapeReady(priority)) ready = false;
      continue;
    }
    Ref<LODShapeWithShadow> model;
    if (!ShapeBank::Global().NewPreloaded(path.CStr(), ShapeBank::kShadow, model, priority)) ready = false;
  }
  return ready;
}

bool EntityType::ProxiesReady(int level, float distance2, float scale, bool textures) const {
  if (!shape_) return true;
  for (int i = 0; i < ProxyCount(level); i++) {
    const Object* object = ProxyObject(level, i);
    LODShape* model = object ? object->GetShape() : nullptr;
    if (!model) continue;
    const float s = object->Scale() * scale;
    const float d2 = distance2 * s * s;
    const int needed = GEntityServices().PreloadShapeLevelFromDistance2(model, d2);
    if (needed == 127) continue;
    if (needed < 0) return false;
    const ShapeUsed locked = model->LevelLocked(needed);
    if (locked.IsNull()) return false;
    float factor = 1.0f;
    if (textures && locked->PreloadTextures(d2, nullptr, false, &factor) > 0) return false;
  }
  return true;
}

bool EntityType::IsKindOfClass(const char* className) const {
  for (const EntityType* t = this; t; t = t->base_.GetRef()) {
    if (CompareNoCase(t->name_.CStr(), className ? className : "") == 0) return true;
  }
  return false;
}

void EntityType::InitInternal(const char* name, const char* shapeName) {
  internalScale_ = 1.0f;
  name_ = RStringCT(name ? name : "");
  shapeNameOverride_ = RStringCT(shapeName ? shapeName : "");
  modelPath_ = shapeNameOverride_;
  SetSimulationName(name && name[0] ? name + 1 : "");
  reversed_ = 0;
  shadow_ = 1;
  autocenter_ = 1;
  useRoadwayForVehicles_ = 0;
  animated_ = 1;
  placement_ = PlacementDefault;
  featureSize_ = 0.0f;
  if (!IsAbstract()) scope_ = kScopeProtected;
  boundingSelection_ = -1;
}

void EntityType::SetViewerShape(LODShape* shape) {
  // A model the type held before lets the type go first.
  if (shape_ && shape_.GetRef() != shape && shape_->HasLoadHandler(this)) shape_->RemoveLoadHandler(this);
  shape_ = shape;
  if (shapeRefCount_ <= 0) shapeRefCount_ = 1;
  // Joining the model's load handlers reports the model and each loaded level: the type's data
  // for the model and for every level (its proxies among them) is built.
  if (shape && !shape->HasLoadHandler(this)) {
    shape->AddLoadHandler(this);
  } else {
    InitShape();
  }
}

void EntityType::ReloadViewerShape(QIStream& in, const char* name) {
  if (shapeRefCount_ <= 0 || !shape_) return;
  const Ref<LODShape> model = shape_;
  // Leaving the handlers reports every loaded level and then the model as unloaded; a type that
  // was handed its model without joining them releases its model data the same way.
  if (model->HasLoadHandler(this)) {
    model->RemoveLoadHandler(this);
  } else {
    for (int level = 0; level < model->NLevels(); level++) {
      if (model->GetLevelLocked(level)) LevelUnloaded(model.GetRef(), level);
    }
    ShapeUnloaded(model.GetRef());
  }
  model->Load(in, name ? name : "", reversed_ != 0);
  // Joining reports the model and every loaded level, which builds the model data again.
  model->AddLoadHandler(this);
}
