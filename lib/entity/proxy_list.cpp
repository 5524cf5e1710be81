#include "entity/proxy_list.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_type.hpp"
#include "entity/object.hpp"
#include "entity/object_subclasses.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"

namespace {

bool gThroughTypeBank = true;

// An object of the proxy's class made for the proxy's model.
Object* DefaultProxyObject(const char* className, const char* path) {
  const Ref<EntityType> type = FindEntityTypeByName(className, path);
  return type ? type->CreateEntity(0) : nullptr;
}

Object* DefaultMapObject(LODShape* shape) { return new ObjectPlain(shape, -1, ObjectId()); }

ProxyObjectMaker gProxyMaker = DefaultProxyObject;
MapObjectMaker gMapMaker = DefaultMapObject;

// The object of one proxy, or null: the type bank's first, then the model's.
Ref<Object> MakeProxyObject(const char* proxyName, const RStringCT& path) {
  Ref<Object> object;
  if (gThroughTypeBank) {
    object = gProxyMaker(ProxyClassName(proxyName).CStr(), path.CStr());
    if (object) object->SetKind(KindTemporary);
  }
  if (!object) {
    Ref<LODShapeWithShadow> model = ShapeBank::Global().New(path.CStr(), ShapeBank::kShadow);
    if (model) object = gMapMaker(model.GetRef());
  }
  return object;
}

}  // namespace

RStringCT ProxyClassName(const char* proxyName) {
  const char* name = proxyName ? proxyName : "";
  const char* slash = std::strrchr(name, '\\');
  const std::string text = std::string("Proxy") + (slash ? slash + 1 : name);
  return RStringCT(text.c_str());
}

bool ProxiesThroughTypeBank() { return gThroughTypeBank; }
void SetProxiesThroughTypeBank(bool on) { gThroughTypeBank = on; }

ProxyObjectMaker SetProxyObjectMaker(ProxyObjectMaker maker) {
  ProxyObjectMaker previous = gProxyMaker;
  gProxyMaker = maker ? maker : DefaultProxyObject;
  return previous;
}

MapObjectMaker SetMapObjectMaker(MapObjectMaker maker) {
  MapObjectMaker previous = gMapMaker;
  gMapMaker = maker ? maker : DefaultMapObject;
  return previous;
}

// ---- EntityType's lists

void EntityType::InitShapeLevel(LODShape* model, int level) {
  if (!model || level < 0 || level >= model->NLevels()) return;
  if (static_cast<int>(proxies_.size()) < model->NLevels()) proxies_.resize(static_cast<size_t>(model->NLevels()));
  RefArray<ProxyObjectTyped>& list = proxies_[static_cast<size_t>(level)];
  list.Clear();
  // Locked while the list is built: making the proxies' objects may load other models.
  const ShapeUsed locked = model->LevelLocked(level);
  if (locked.IsNull()) return;
  const AutoArray<Ref<::ProxyObject>>& proxies = locked->Proxies();
  // 1. Every slot gets its record before any is filled.
  for (int i = 0; i < proxies.Size(); i++) list.Add(Ref<ProxyObjectTyped>(new ProxyObjectTyped()));
  for (int i = 0; i < proxies.Size(); i++) {
    ProxyObjectTyped& record = *list[i];
    const ::ProxyObject* proxy = proxies[i].GetRef();
    if (!proxy) continue;
    // 2.
    record.id = proxy->id;
    record.selection = proxy->selection;
    record.name = proxy->name;
    const RStringCT path = NormalizeShapeName(RStringCT(proxy->name.CStr()));
    // 3-4.
    record.object = MakeProxyObject(proxy->name.CStr(), path);
    if (!record.object) {
      LogMessage("Cannot create proxy object %s", proxy->name.CStr());
      continue;
    }
    // 5. The proxy's transform places the model's uncentred origin.
    Object& object = *record.object;
    Matrix4P transform = proxy->transform;
    if (const LODShape* shape = object.GetShape()) {
      transform.SetPosition(transform.Position() + transform.Orientation() * shape->BoundingCenter());
    }
    object.SetTransform(transform);
    // 6-7.
    object.SetDestructionKind(DestructNo);
    record.invTransform.SetInvertScaled(object.Transform());
  }
}

void EntityType::DeinitShapeLevel(LODShape*, int level) {
  if (level >= 0 && level < static_cast<int>(proxies_.size())) proxies_[static_cast<size_t>(level)].Clear();
}

void EntityType::DeinitShapeLevels() { proxies_.clear(); }

ProxyObjectTyped* EntityType::GetProxy(int level, int proxy) const {
  if (level < 0 || level >= static_cast<int>(proxies_.size())) return nullptr;
  const RefArray<ProxyObjectTyped>& list = proxies_[static_cast<size_t>(level)];
  return proxy >= 0 && proxy < list.Size() ? list[proxy].GetRef() : nullptr;
}

int EntityType::ProxyCount(int level) const {
  return level >= 0 && level < static_cast<int>(proxies_.size()) ? proxies_[static_cast<size_t>(level)].Size() : 0;
}

Object* EntityType::ProxyObject(int level, int proxy) const {
  const ProxyObjectTyped* record = GetProxy(level, proxy);
  return record ? record->object.GetRef() : nullptr;
}

int EntityType::ProxySection(int level, int proxy) const { return -1; }

Object* EntityPlainTypeNoProxy::ProxyObject(int level, int proxy) const {
  LogMessage("%s", "No proxy, cannot get");
  return nullptr;
}

int EntityPlainTypeNoProxy::ProxySection(int level, int proxy) const {
  LogMessage("%s", "No proxy, cannot get");
  return -1;
}
