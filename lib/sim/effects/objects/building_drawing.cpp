// What a building shows beyond its own model: the weapons and magazines of its weapon cargo on
// its weapon proxies, and how far a lit building stays worth drawing.

#include "core/strings/rstring.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/proxy_list.hpp"
#include "model/lod_shape.hpp"
#include "render/scene.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/effect_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(DroppedWeaponObject)

namespace {

LODShape* UseModel(WeaponType* weapon) {
  if (!weapon) return nullptr;
  weapon->AddShapeUse();
  return weapon->GetModelShape();
}

LODShape* UseModel(MagazineType* magazine) {
  if (!magazine) return nullptr;
  magazine->AddModelUse();
  return magazine->GetModel();
}

// A proxy of the model "...\weapon" or "...\secweapon" (the classes "ProxyWeapon" and
// "ProxySecWeapon").
bool IsWeaponProxy(const ProxyObjectTyped* record) {
  if (!record || !record->object) return false;
  const RStringCT name = ProxyClassName(record->name.CStr());
  return CompareNoCase(name.CStr(), "proxyweapon") == 0 || CompareNoCase(name.CStr(), "proxysecweapon") == 0;
}

}  // namespace

DroppedWeaponObject::DroppedWeaponObject(WeaponType* weapon)
    : Object(UseModel(weapon), -1, ObjectId(-1), true), weapon_(weapon) {}

DroppedWeaponObject::DroppedWeaponObject(MagazineType* magazine)
    : Object(UseModel(magazine), -1, ObjectId(-1), true), magazine_(magazine) {}

DroppedWeaponObject::~DroppedWeaponObject() {
  if (weapon_) weapon_->ReleaseShapeUse();
  if (magazine_) magazine_->ReleaseModelUse();
}

float Building::GetFeatureSize(float range) const {
  const float own = EntityAIFull::GetFeatureSize(range);
  const auto* type = DynCast<const BuildingType>(GetEntityType());
  if (own > 0.0f || !type || !type->hasLights) return own;
  return range > 300.0f || range < 5.0f ? 1.0f : own;
}

void Building::PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape,
                                        const Matrix4P& parentTransform, int level, int context,
                                        const DrawParameters& dp) {
  const EntityAIType* aiType = GetAIType();
  if (!aiType || !aiType->_showWeaponCargo) {
    EntityAIFull::PrepareProxiesForDrawing(parent, shape, parentShape, parentTransform, level, context, dp);
    return;
  }
  const EntityType* type = GetEntityType();
  if (!parentShape || level < 0 || level >= parentShape->NLevels()) return;
  ObjectDrawServices& services = GObjectDrawServices();
  const Vector3 camera = services.CameraPosition();
  const std::vector<Ref<WeaponType>>& weapons = GetWeaponCargo();
  const std::vector<Ref<Magazine>>& magazines = GetMagazineCargo();
  // One cursor over the weapons, then the magazines; items without a model are passed over.
  size_t next = 0;
  int filled = 0;
  auto nextShown = [&]() -> DroppedWeaponObject* {
    while (next < weapons.size() + magazines.size()) {
      const size_t item = next++;
      WeaponType* weapon = item < weapons.size() ? weapons[item].GetRef() : nullptr;
      MagazineType* magazine =
          item < weapons.size() || magazines[item - weapons.size()].IsNull() ? nullptr
                                                                            : magazines[item - weapons.size()]->GetType();
      if (!weapon && !magazine) continue;
      // The object of this slot is kept while it shows the same item, so its model stays loaded.
      if (filled < shownCargo_.Size()) {
        DroppedWeaponObject* kept = shownCargo_[filled].GetRef();
        if (kept && kept->GetWeapon() == weapon && kept->GetMagazine() == magazine) {
          if (!kept->GetShape()) continue;
          filled++;
          return kept;
        }
      }
      Ref<DroppedWeaponObject> made =
          weapon ? new DroppedWeaponObject(weapon) : new DroppedWeaponObject(magazine);
      if (filled < shownCargo_.Size()) shownCargo_[filled] = made;
      else shownCargo_.Add(made);
      if (!made->GetShape()) continue;
      filled++;
      return made.GetRef();
    }
    return nullptr;
  };
  for (int i = 0; type && i < type->ProxyCount(level); i++) {
    if (!IsWeaponProxy(type->GetProxy(level, i))) continue;
    Object* proxy = type->ProxyObject(level, i);
    DroppedWeaponObject* shown = nextShown();
    if (!shown) break;
    const Matrix4P transform = GetProxyTransform(level, i, proxy->Transform(), parentTransform);
    const float distance2 = (transform.Position() - camera).SquareSize();
    const int shownLevel = services.ProxyLevel(shown->GetShape(), distance2, 1.0f);
    if (shownLevel < 0 || shownLevel == kNoLevel) continue;
    services.QueueProxy(shown, transform, shownLevel, parent);
  }
  // Slots past the last one filled let their models go.
  if (shownCargo_.Size() > filled) shownCargo_.Resize(filled);
}
