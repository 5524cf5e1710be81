#include "entity/proxy_list.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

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

// Making a proxy's object can load its type's model, whose proxies make their objects in turn:
// the types whose lists are being built on this thread, outermost first. A chain deeper than
// the cap is cut (a chain of models naming one another would exhaust the stack), and a proxy
// whose type is one of them would hold that type alive through its own list.
constexpr size_t kMaxProxyDepth = 16;
thread_local std::vector<const EntityType*> gBuilding;

struct BuildingScope {
  explicit BuildingScope(const EntityType* type) { gBuilding.push_back(type); }
  ~BuildingScope() { gBuilding.pop_back(); }
  BuildingScope(const BuildingScope&) = delete;
  BuildingScope& operator=(const BuildingScope&) = delete;
};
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

Ref<Object> MakeProxyObjectFor(const char* proxyName) {
  if (!proxyName || !*proxyName) return Ref<Object>();
  return MakeProxyObject(proxyName, NormalizeShapeName(RStringCT(proxyName)));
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
  if (proxies.Size() > 0 && gBuilding.size() >= kMaxProxyDepth) {
    LogMessage("Proxies of %s nested too deep (%d models)", model->GetName().CStr(), static_cast<int>(gBuilding.size()));
    return;
  }
  const BuildingScope building(this);
  // True when `from`'s proxies lead back to this type (the lists already built, to the depth cap).
  std::vector<const EntityType*> seen;
  auto leadsHere = [&](auto& self, const EntityType* from, size_t depth) -> bool {
    if (from == this) return true;
    if (depth >= kMaxProxyDepth || std::find(seen.begin(), seen.end(), from) != seen.end()) return false;
    seen.push_back(from);
    for (const RefArray<ProxyObjectTyped>& levelList : from->proxies_) {
      for (int k = 0; k < levelList.Size(); k++) {
        const Object* object = levelList[k] ? levelList[k]->object.GetRef() : nullptr;
        const EntityType* type = object ? object->GetEntityType() : nullptr;
        if (type && self(self, type, depth + 1)) return true;
      }
    }
    return false;
  };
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
    Ref<Object> made = MakeProxyObject(proxy->name.CStr(), path);
    if (!made) {
      LogMessage("Cannot create proxy object %s", proxy->name.CStr());
      continue;
    }
    // An object whose type is still building its list, or whose type's proxies come back here,
    // would keep this type (and its model) alive through its own list: it is left out.
    if (const EntityType* type = made->GetEntityType()) {
      seen.clear();
      if (std::find(gBuilding.begin(), gBuilding.end(), type) != gBuilding.end() || leadsHere(leadsHere, type, 0)) {
        LogMessage("Proxy %s of %s leads back to its own model", proxy->name.CStr(), model->GetName().CStr());
        continue;
      }
    }
    record.object = made;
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
