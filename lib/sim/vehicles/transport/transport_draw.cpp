// Drawing a transport's crew: the crew proxy tables of each model level, their numbering and
// shadows, the shadows of the inside views, and the crew members the scene draws on the proxies
// of a level.

#include <cmath>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/object_subclasses.hpp"
#include "entity/proxy_list.hpp"
#include "entity/proxy_types.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/engine.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/crew/transport_crew_walks.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

constexpr int kCrewDriver = 0, kCrewCargo = 3;
constexpr int kNoCrewLevel = 127;
constexpr int kCameraExternal = 2, kCameraGroup = 3;

// The crew position of a proxy's object; -1 for a proxy that is no crew position.
int CrewPositionOf(const Object* object) {
  const auto* type = object ? DynCast<const ProxyCrewType>(object->GetEntityType()) : nullptr;
  return type ? type->GetCrewPosition() : -1;
}

// Whether a proxy's model is the missile hung on a weapon point ("maverickweapon").
bool IsMissileProxyName(const char* name) {
  const char* slash = std::strrchr(name, '\\');
  return CompareNoCase(slash ? slash + 1 : name, "maverickweapon") == 0;
}

bool ShownAsOther(const Object* object) {
  const EntityType* type = object ? object->GetEntityType() : nullptr;
  return !type || CompareNoCase(type->GetSimulation().CStr(), "alwaysshow") == 0;
}

// The turret types in walk order (each top-level type, then its tree depth first).
void CollectTurretTypes(const std::vector<Ref<TurretType>>& types, std::vector<TurretType*>& out) {
  for (const Ref<TurretType>& type : types) {
    if (!type) continue;
    out.push_back(type.GetRef());
    CollectTurretTypes(type->turrets, out);
  }
}

// The level of a crew member's model drawn on a proxy: the followed person's own first-person
// level (his first view level, else his first level) while the camera is neither external nor
// the group's; else the scene's choice by distance.
int CrewLevel(const Entity& person, const LODShape& shape, float distance2, float scale) {
  const ArmedViewServices& view = GArmedViewServices();
  const int mode = view.ViewMode();
  if (view.CameraPerson() == &person && mode != kCameraExternal && mode != kCameraGroup && !view.SpecialCameraMode()) {
    uint8_t count = 0;
    const int first = shape.FindLevelsInRange(TransportType::kGunnerView, TransportType::kCargoView, count);
    if (first != LODShape::kNone) return first;
    return shape.NLevels() > 0 ? 0 : kNoCrewLevel;
  }
  return GObjectDrawServices().ProxyLevel(&shape, distance2, scale);
}

}  // namespace

Matrix4P TransportType::CrewProxyTransform(const Matrix4P& proxyTransform, const Vector3& proxyCentre) {
  Matrix4P moved = proxyTransform;
  moved.SetPosition(proxyTransform.Position() - proxyTransform.Orientation() * proxyCentre);
  Matrix3 turned = moved.Orientation();
  turned.SetAside(-turned.Aside());
  turned.SetDirection(-turned.Direction());
  moved.SetOrientation(turned);
  return moved;
}

bool TransportType::GetMissileProxyTransform(int index, Matrix4P& transform) const {
  transform.SetIdentity();
  const LODShape* model = GetShape();
  if (!model || model->NLevels() <= 0) return false;
  const ShapeUsed locked = model->LevelLocked(0);
  if (locked.IsNull()) return false;
  for (const Ref<::ProxyObject>& proxy : locked->Proxies()) {
    if (!proxy || proxy->id != index) continue;
    if (!IsMissileProxyName(proxy->name.CStr())) continue;
    Matrix3 turned = proxy->transform.Orientation();
    turned.SetAside(-turned.Aside());
    turned.SetDirection(-turned.Direction());
    transform = Matrix4P(turned, proxy->transform.Position());
    return true;
  }
  return false;
}

bool TransportType::IsViewLevel(const LODShape& shape, int level) {
  return shape.LevelHasResolution(level, kGunnerView) || shape.LevelHasResolution(level, kPilotView) ||
         shape.LevelHasResolution(level, kCargoView);
}

const TransportType::CrewProxyLevel* TransportType::CrewProxies(int level) const {
  if (level < 0 || level >= static_cast<int>(crewProxies_.size())) return nullptr;
  return &crewProxies_[static_cast<size_t>(level)];
}

void TransportType::InitCrewProxies(int level) {
  LODShape* model = GetShape();
  if (!model || level < 0 || level >= model->NLevels()) return;
  if (static_cast<int>(crewProxies_.size()) < model->NLevels()) crewProxies_.resize(static_cast<size_t>(model->NLevels()));
  CrewProxyLevel& record = crewProxies_[static_cast<size_t>(level)];
  record = CrewProxyLevel();
  std::vector<TurretType*> turrets;
  CollectTurretTypes(turretTypes, turrets);
  for (TurretType* turret : turrets) {
    if (static_cast<int>(turret->gunnerProxies.size()) < model->NLevels()) {
      turret->gunnerProxies.resize(static_cast<size_t>(model->NLevels()));
    }
    turret->gunnerProxies[static_cast<size_t>(level)] = ManProxy();
  }
  const ShapeUsed locked = model->LevelLocked(level);
  if (locked.IsNull()) return;
  const AutoArray<Ref<::ProxyObject>>& proxies = locked->Proxies();
  for (int i = 0; i < ProxyCount(level) && i < proxies.Size(); i++) {
    const Object* object = ProxyObject(level, i);
    const ::ProxyObject* proxy = proxies[i].GetRef();
    if (!proxy) continue;
    const int position = CrewPositionOf(object);
    if (position < 0) {
      if (ShownAsOther(object)) record.others.push_back(i);
      continue;
    }
    const LODShape* own = object ? object->GetShape() : nullptr;
    ManProxy man;
    // The object's transform places its own centred model; the crew sits at the proxy itself.
    man.transform = CrewProxyTransform(object ? object->Transform() : proxy->transform,
                                       own ? own->BoundingCenter() : Vector3(0.0f, 0.0f, 0.0f));
    man.proxy = i;
    man.bone = proxy->bone;
    if (position == kCrewDriver) {
      record.driver = man;
    } else if (position == kCrewCargo) {
      const int index = proxy->id;
      if (index <= 0) {
        LogMessage("Bad cargo proxy index");
        continue;
      }
      // A model's index grows the list only up to the type's cargo seats.
      if (index > transportSoldier) continue;
      if (static_cast<int>(record.cargo.size()) < index) record.cargo.resize(static_cast<size_t>(index));
      record.cargo[static_cast<size_t>(index - 1)] = man;
    } else {
      for (TurretType* turret : turrets) {
        if (turret->proxyType == position && turret->proxyIndex == proxy->id) {
          turret->gunnerProxies[static_cast<size_t>(level)] = man;
        }
      }
    }
  }
  // The cargo list ends at its last present record.
  while (!record.cargo.empty() && !record.cargo.back().Present()) record.cargo.pop_back();
}

int TransportType::CrewProxyCount(int level) const {
  const CrewProxyLevel* record = CrewProxies(level);
  if (!record) return 0;
  int count = static_cast<int>(record->others.size() + record->cargo.size()) + (record->driver.Present() ? 1 : 0);
  std::vector<TurretType*> turrets;
  CollectTurretTypes(turretTypes, turrets);
  for (const TurretType* turret : turrets) count += turret->GunnerProxy(level) ? 1 : 0;
  return count;
}

TransportType::ProxySeat TransportType::ProxySeatOf(int level, int index, int* seat) const {
  const CrewProxyLevel* record = CrewProxies(level);
  if (!record || index < 0) return ProxySeat::kNone;
  const int others = static_cast<int>(record->others.size());
  if (index < others) return ProxySeat::kOther;
  index -= others;
  const int cargo = static_cast<int>(record->cargo.size());
  if (index < cargo) {
    if (seat) *seat = index;
    return ProxySeat::kCargo;
  }
  index -= cargo;
  if (record->driver.Present()) {
    if (index == 0) return ProxySeat::kDriver;
    index--;
  }
  std::vector<TurretType*> turrets;
  CollectTurretTypes(turretTypes, turrets);
  int walk = 0;
  for (const TurretType* turret : turrets) {
    if (turret->GunnerProxy(level)) {
      if (index == 0) {
        if (seat) *seat = walk;
        return ProxySeat::kGunner;
      }
      index--;
    }
    walk++;
  }
  return ProxySeat::kNone;
}

bool TransportType::InteriorShadowParams(int level, bool wanted, float& diffuse, float& ambient) const {
  diffuse = ambient = 1.0f;
  const LODShape* shape = GetShape();
  if (!wanted || !shape || level < 0 || level >= shape->NLevels()) return false;
  // The view levels follow the resolution levels.
  uint8_t count = 0;
  const int first = shape->FindLevelsInRange(0.0f, 999.0f, count);
  if (first != LODShape::kNone && level < first + count - 1) return false;
  if (shape->LevelHasResolution(level, kCargoView)) {
    diffuse = viewCargoShadowDiff, ambient = viewCargoShadowAmb;
    return viewCargoShadow;
  }
  if (shape->LevelHasResolution(level, kPilotView)) {
    diffuse = viewDriverShadowDiff, ambient = viewDriverShadowAmb;
    return viewDriverShadow;
  }
  if (shape->LevelHasResolution(level, kGunnerView)) {
    std::vector<TurretType*> turrets;
    CollectTurretTypes(turretTypes, turrets);
    for (const TurretType* turret : turrets) {
      if (!turret->primaryGunner) continue;
      diffuse = turret->viewGunnerShadowDiff, ambient = turret->viewGunnerShadowAmb;
      return turret->viewGunnerShadow;
    }
  }
  return false;
}

bool Transport::ProxyCastsShadow(int level, int index) const {
  const TransportType* type = GetTransportType();
  if (!type) return false;
  int seat = -1;
  switch (type->ProxySeatOf(level, index, &seat)) {
    case TransportType::ProxySeat::kOther:
      return true;
    case TransportType::ProxySeat::kCargo:
      return type->castCargoShadow && GetCargo(seat) != nullptr;
    case TransportType::ProxySeat::kDriver: {
      const auto* state = DynCast<const TransportVisualState>(&RenderVisualState());
      const bool turnedIn = state && state->driverHidden > 0.1f;
      return type->castDriverShadow && GetDriver() != nullptr && !turnedIn;
    }
    case TransportType::ProxySeat::kGunner: {
      // A gunner turned in is not drawn, so he casts no shadow either.
      const TransportType::CrewProxyLevel* record = type->CrewProxies(level);
      const int gunnerIndex = index - static_cast<int>(record->others.size() + record->cargo.size()) -
                              (record->driver.Present() ? 1 : 0);
      CastGunnerShadow find(level, gunnerIndex);
      const auto& state = static_cast<const EntityVisualState&>(RenderVisualState());
      return const_cast<Transport*>(this)->ForEachTurretV(state, find) && find.gunner && find.castShadow;
    }
    default:
      return false;
  }
}

void Transport::AnimateCrewProxyTransform(const ObjectVisualState& state, int level, const ManProxy& proxy,
                                          Matrix4P& matrix) const {
  if (proxy.bone < 0) return;
  AnimatedBoneTransform(matrix, state, level, proxy.bone, matrix);
}

void Transport::PrepareCrewMember(Entity* person, const ObjectVisualState& state, int level, const ManProxy& proxy,
                                  const Matrix4P& parentTransform, bool castsShadow) {
  LODShape* shape = person ? person->GetShape() : nullptr;
  if (!shape) return;
  // 1. The crew transform as the state poses its bone, carried by the vehicle, moved by the
  // soldier model's centre.
  Matrix4P onProxy = proxy.transform;
  AnimateCrewProxyTransform(state, level, proxy, onProxy);
  Matrix4P transform = parentTransform * onProxy;
  transform.SetPosition(transform.TransformPoint(shape->BoundingCenter()));
  // 2. Its level (127: none).
  const float distance2 = (transform.Position() - GObjectDrawServices().CameraPosition()).SquareSize();
  const int crewLevel = CrewLevel(*person, *shape, distance2, 1.0f);
  if (crewLevel < 0 || crewLevel == kNoCrewLevel || crewLevel >= shape->NLevels()) return;
  // 3. The soldier in the scene there, in its shadows only where the vehicle lets him.
  GObjectDrawServices().QueueCrewProxy(person, transform, crewLevel, this, castsShadow);
}

void Transport::PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape,
                                         const Matrix4P& parentTransform, int level, int context,
                                         const DrawParameters& dp) {
  const TransportType* type = GetTransportType();
  const TransportType::CrewProxyLevel* record = type ? type->CrewProxies(level) : nullptr;
  if (record && parentShape) {
    // The crew shown on the level's proxies, in the drawn state: everyone seated in the inside
    // views, outside only who is not turned in. The driver and the gunners come first, then
    // the cargo, each looked up by its number among the level's crew proxies; each casts a
    // shadow by the vehicle's shadow rule for his proxy.
    const bool view = TransportType::IsViewLevel(*parentShape, level);
    const auto& state = static_cast<const EntityVisualState&>(RenderVisualState());
    const int others = static_cast<int>(record->others.size());
    const int crew = others + static_cast<int>(record->cargo.size());
    auto prepare = [&](int index) {
      const ManProxy* proxy = nullptr;
      if (Person* person = CrewProxyPerson(state, level, index, &proxy, view); person && proxy) {
        PrepareCrewMember(person, state, level, *proxy, parentTransform, ProxyCastsShadow(level, index));
      }
    };
    if (record->driver.Present()) prepare(crew);
    PrepareGunnerForDrawing gunners(state, level, parentTransform, !view);
    ForEachTurretV(state, gunners);
    for (int index = others; index < crew; index++) prepare(index);
  }
  // 4. The loaded missiles.
  if (parentShape) PrepareMissileProxies(*parentShape, parentTransform, level);
  // 5. The armed entity's own proxies (the carried flag, the always-shown ones).
  EntityAIFull::PrepareProxiesForDrawing(parent, shape, parentShape, parentTransform, level, context, dp);
}

void Transport::PrepareMissileProxies(const LODShape& parentShape, const Matrix4P& parentTransform, int level) {
  if (level < 0 || level >= parentShape.NLevels()) return;
  const ShapeUsed locked = parentShape.LevelLocked(level);
  if (locked.IsNull()) return;
  const EntityType* type = GetEntityType();
  ObjectDrawServices& services = GObjectDrawServices();
  const AutoArray<Ref<::ProxyObject>>& proxies = locked->Proxies();
  for (int i = 0; i < proxies.Size(); i++) {
    const ::ProxyObject* proxy = proxies[i].GetRef();
    if (!proxy || !IsMissileProxyName(proxy->name.CStr())) continue;
    const int section = type ? type->ProxySection(level, i) : -1;
    if (section >= 0 && section < locked->NSections() &&
        (locked->Sections()[section].special & drawflags::kSectionHidden)) {
      continue;
    }
    LODShape* missile = GetGuidedMissileProxy(proxy->id);
    if (!missile || missile->NLevels() <= 0) continue;
    // The missile's model is placed by its uncentred origin, as every proxy's model; a proxy on
    // a bone moves as the drawn state poses it.
    Matrix4P frame = proxy->transform;
    frame.SetPosition(frame.Position() + frame.Orientation() * missile->BoundingCenter());
    if (proxy->bone >= 0) AnimatedBoneTransform(frame, RenderVisualState(), level, proxy->bone, frame);
    const Matrix4P transform = parentTransform * frame;
    const float distance2 = (transform.Position() - services.CameraPosition()).SquareSize();
    const int missileLevel = services.ProxyLevel(missile, distance2, 1.0f);
    if (missileLevel < 0 || missileLevel == kNoCrewLevel || missileLevel >= missile->NLevels()) continue;
    Object* object = nullptr;
    for (const Ref<Object>& made : missileObjects_) {
      if (made->GetShape() == missile) object = made.GetRef();
    }
    if (!object) {
      missileObjects_.push_back(Ref<Object>(new ObjectPlain(missile, -1, ObjectId())));
      object = missileObjects_.back().GetRef();
    }
    services.QueueProxy(object, transform, missileLevel, this);
  }
}

namespace {

// The proxy objects of a level (none when the level is not loaded).
template <typename F>
void ForEachMissileProxy(const LODShape& shape, int level, const F& f) {
  if (level < 0 || level >= shape.NLevels()) return;
  const ShapeUsed locked = shape.LevelLocked(level);
  if (locked.IsNull()) return;
  for (const Ref<::ProxyObject>& proxy : locked->Proxies()) {
    if (proxy && IsMissileProxyName(proxy->name.CStr())) f(*proxy);
  }
}

}  // namespace

int Transport::MissileProxyComplexity(int level, float distance2) const {
  const LODShape* shape = GetShape();
  if (!shape) return 0;
  auto* self = const_cast<Transport*>(this);
  const int left = CountGuidedMissiles();
  int faces = 0;
  ForEachMissileProxy(*shape, level, [&](const ::ProxyObject& proxy) {
    if (proxy.id > left) return;
    const LODShape* missile = self->GetGuidedMissileProxy(proxy.id);
    if (!missile) return;
    const int missileLevel = GObjectDrawServices().ProxyLevel(missile, distance2, 1.0f);
    if (missileLevel < 0 || missileLevel == kNoCrewLevel || missileLevel >= missile->NLevels()) return;
    const ShapeRef* ref = missile->LevelRef(missileLevel);
    faces += ref ? ref->GetFaceCount() : 0;
  });
  return faces;
}

bool Transport::MissileProxiesReady(int level, float distance2, bool textures) const {
  const LODShape* shape = GetShape();
  if (!shape) return true;
  auto* self = const_cast<Transport*>(this);
  bool ready = true;
  // Every proxy's missile is asked for, so that each missing one is requested at once.
  ForEachMissileProxy(*shape, level, [&](const ::ProxyObject& proxy) {
    if (LODShape* missile = self->GetGuidedMissileProxy(proxy.id); missile && !ModelReadyAt(missile, distance2, textures)) {
      ready = false;
    }
  });
  return ready;
}

bool Transport::ModelReadyAt(LODShape* model, float distance2, bool textures) {
  if (!model) return true;
  const int needed = GEntityServices().PreloadShapeLevelFromDistance2(model, distance2);
  if (needed == kNoCrewLevel) return true;
  if (needed < 0 || needed >= model->NLevels()) return false;
  const ShapeUsed locked = model->LevelLocked(needed);
  if (locked.IsNull()) return false;
  float factor = 1.0f;
  return !textures || locked->PreloadTextures(distance2, nullptr, false, &factor) == 0;
}

// ---- The level's selections

bool Transport::DamageIndicatorShown(float secondsLeft) {
  return (static_cast<long>(std::lround(2.0f * secondsLeft)) & 1) != 0;
}

void Transport::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  const EntityAIType* type = GetAIType();
  LODShape* shape = GetShape();
  if (type && shape && level >= 0 && level < shape->NLevels() && shape->GetLevelLocked(level)) {
    // 1. The dashboard lights up in the dark while the engine runs.
    if (GEntityServices().SceneDarkness() > 0.01f && IsEngineOn()) {
      type->_dashboardSection.ShowFaces(context, shape, level);
    } else {
      type->_dashboardSection.HideFaces(context, shape, level);
    }
    // 2. The damage indicator blinks with the alarm.
    const Time now(time_detail::Saturate(GEntityServices().SimulationTimeMs()));
    if (damageAlarm && DamageIndicatorShown(damageAlarmUntil - now)) {
      type->_showDamageSection.ShowFaces(context, shape, level);
    } else {
      type->_showDamageSection.HideFaces(context, shape, level);
    }
    // 3. The turrets' muzzle flashes (each passes it down its sub-turrets).
    for (const std::unique_ptr<Turret>& turret : turrets_) {
      if (turret) turret->AnimateMuzzleFlash(context, shape, level);
    }
  }
  EntityAIFull::Animate(context, level, engineSkinned, parent, distance2);
}

// ---- The level draw and the displays

float Transport::InteriorLightFactor(int level, bool inside) const {
  const TransportType* type = GetTransportType();
  const LODShape* shape = GetShape();
  if (!inside || !type || !shape || !TransportType::IsViewLevel(*shape, level)) return 1.0f;
  float diffuse = 1.0f, ambient = 1.0f;
  if (!type->InteriorShadowParams(level, true, diffuse, ambient)) return 1.0f;
  return std::isfinite(diffuse) && diffuse >= 0.0f ? diffuse : 1.0f;
}

bool Transport::DrawsMFDsInLevel(const LODShape& shape, int level) {
  if (level < 0 || level >= shape.NLevels()) return false;
  // The resolution levels are the first ones; the special levels past the view levels are
  // never drawn as seen from inside.
  uint8_t count = 0;
  const int first = shape.FindLevelsInRange(0.0f, 999.0f, count);
  if (first != LODShape::kNone && level < first + count) return false;
  return TransportType::IsViewLevel(shape, level);
}

bool Transport::QueueMFDs(Engine& engine, const Matrix4P& frame) {
  const TransportType* type = GetTransportType();
  const MFDList* displays = type ? type->mfds.GetRef() : nullptr;
  if (!displays || displays->displays.empty()) return false;
  engine.QueueMainThreadTask(new DrawMFDs(this, displays, TakeMFDValues(*this, frame)));
  return true;
}

void Transport::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                          float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) {
  // The interior's own light while the level is drawn.
  const float light = InteriorLightFactor(level, CameraOutsideValue() < 0.5f);
  ObjectDrawServices& services = GObjectDrawServices();
  const float before = light != 1.0f ? services.SetMainLightScale(light) : 1.0f;
  EntityAIFull::DrawLevel(context, level, clipFlags, specialMask, dp, lodTarget, distance2, transform, proxy);
  if (light != 1.0f) services.SetMainLightScale(before);
  const LODShape* shape = GetShape();
  if (dp.shadowMapPass || proxy || !shape || !TheEngine) return;
  if (DrawsMFDsInLevel(*shape, level)) QueueMFDs(*TheEngine, transform);
  // The squad title of the effective commander on the level's title plates.
  const TransportType* type = GetTransportType();
  const AIBrain* commander = type ? EffectiveCommanderBrain() : nullptr;
  const auto* person = commander ? DynCast<const Person>(commander->GetPerson()) : nullptr;
  if (person && !person->GetInfo().squadTitle.IsEmpty()) {
    type->squadTitles.Draw(level, transform, person->GetInfo().squadTitle.CStr());
  }
}
