#include "sim/soldier/soldier_drawing.hpp"

#include "app/input/difficulty_settings.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/proxy_types.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/animation_context.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapon_object.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"
#include "terrain/landscape.hpp"

#include <algorithm>
#include <cmath>

float PainFlashStrength(float since) {
  if (since < 0.3f || since > 2.6f) return 0.0f;
  const float a = since - 0.3f;
  const float c = a <= 0.3f ? 3.3333f * a : 1.0f - (a - 0.3f) * 0.5f;
  return std::max(c, 0.0f);
}

float CoverGrassWanted(float distance, float grassHeight, float nearDist, float farDist, float drawDist) {
  if (distance < 0.0f || distance <= nearDist) return 0.0f;
  const float sink = grassHeight < 0.0f ? 0.0f : grassHeight > 0.5f ? 0.35f : 0.7f * grassHeight;
  const float m = std::min(drawDist, farDist);
  const float t = nearDist > m ? 0.7f * m : nearDist;
  float fade = 0.0f;
  if (distance > m) {
    fade = 1.0f;
  } else if (distance >= t && m > t) {
    fade = (distance - t) / (m - t);
  }
  return sink * fade;
}

float CoverGrassStep(float current, float wanted, float deltaT) {
  const float step = std::clamp((wanted - current) * deltaT, -0.07f, 0.07f);
  return current + step;
}

int NightVisionFrame(int64_t ms) {
  const int64_t cycle = ((ms % 2500) + 2500) % 2500;
  return static_cast<int>((cycle / 50) % 5);
}

bool SeatHidesWeapons(SeatKind seat, bool hideDriver, bool hideGunner, bool hideCargo) {
  switch (seat) {
    case SeatKind::kDriver:
      return hideDriver;
    case SeatKind::kTurret:
      return hideGunner;
    case SeatKind::kCargo:
      return hideCargo;
  }
  return false;
}

namespace {

// A model drawn over the view in one colour (its alpha the fade).
class OverlayObject : public Object {
public:
  explicit OverlayObject(LODShape* shape) : Object(shape, -1, ObjectId(-1), true) {}
  void SetConstantColor(const Color& color) override { color_ = color; }
  Color GetConstantColor() const override { return color_; }

private:
  Color color_{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace

float OpticsOverlayAlpha(int previous, int current, float blend, bool allowed) {
  const bool isGunner = current == PlayerCamGunner, wasGunner = previous == PlayerCamGunner;
  if (!isGunner && !wasGunner) return 0.0f;
  float v = 1.0f;
  if (isGunner && !wasGunner) v = std::clamp(blend, 0.0f, 1.0f);
  if (wasGunner && !isGunner) v = 1.0f - std::clamp(blend, 0.0f, 1.0f);
  if (!allowed) v = 0.0f;
  const float p = current == PlayerCamInternal || previous == PlayerCamInternal ? 0.4f : 0.15f;
  if (v <= 1.0f - p) return 0.0f;
  return std::min((v - (1.0f - p)) / p, 1.0f);
}

float Man::DrawOpticsOverlay() {
  int previous = PlayerCamExternal, current = PlayerCamExternal;
  float blend = 1.0f;
  GArmedViewServices().ViewModeBlend(previous, current, blend);
  const float alpha = OpticsOverlayAlpha(previous, current, blend, OpticsAllowedByMoves(*GetVisualState()));
  const MagazineSlot* slot = alpha > 0.0f ? GetWeapons().CurrentSlot() : nullptr;
  LODShape* model = slot && slot->muzzle ? slot->muzzle->opticsModel.GetRef() : nullptr;
  const Camera* camera = GObjectDrawServices().GetCamera();
  if (!model || model->NLevels() <= 0 || !camera || !TheEngine) return 0.0f;
  if (!drawnOptics || drawnOptics->GetShape() != model) drawnOptics = new OverlayObject(model);
  // A person's optics are white; the fade is the colour's alpha.
  drawnOptics->SetConstantColor(Color(1.0f, 1.0f, 1.0f, alpha));
  drawnOptics->DrawLevel(-1, 0, kClipAll, drawflags::kConstantColor, DrawParameters(), 0, 0.0f, camera->Transform(), nullptr);
  return alpha;
}

void Man::DrawExtra() {
  if (!TheEngine) return;
  // Through his optics the depth of field focuses where his weapon points.
  if (opticsFocusDistance > 0.0f) TheEngine->SetDepthOfFieldFocus(opticsFocusDistance);
  DrawOpticsOverlay();
  const float strength = whenScreamed <= now ? PainFlashStrength(now - whenScreamed) : 0.0f;
  if (strength > 0.0f) TheEngine->DrawFullScreenAlpha(PackedColor(0xFF800000u), kPainFlashAlpha * strength);
}

void Man::DrawNightVisionOverlay() {
  if (!TheEngine || useVisionModes || !IsNVGModelReady()) return;
  const WeaponType* goggles = FindWeaponOfKind(WSNVGoggles);
  WeaponObject* object = goggles ? goggles->GetModelObject() : nullptr;
  LODShape* model = object ? object->GetShape() : nullptr;
  const Camera* camera = GObjectDrawServices().GetCamera();
  Shape* level = model && model->NLevels() > 0 ? model->GetLevelLocked(0) : nullptr;
  if (!level || !camera) return;
  const int frame = NightVisionFrame(GEntityServices().SimulationTimeMs());
  for (ShapeSection& section : level->Sections()) {
    const AnimatedTexture* animation = section.texture ? section.texture->GetAnimation() : nullptr;
    if (animation && animation->Size() >= 2) section.SetTextureAnimationPhase((frame + 0.5f) / float(animation->Size()));
  }
  object->DrawLevel(-1, 0, kClipAll, 0, DrawParameters(), 0, 0.0f, camera->Transform(), nullptr);
}

// ---- The drawn frame: sunk into grass at a distance

void Man::UpdateCoverGrass(float deltaT) {
  const Camera* camera = GObjectDrawServices().GetCamera();
  const Landscape* land = TheLandscape;
  if (!camera || !land) {
    StepCoverGrass(deltaT, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  const Vector3 at = Person::GetRenderTransform().Position();
  const float distance = (at - GObjectDrawServices().CameraPosition()).Size();
  const float nearDist = land->GetMinClutterNear();
  const float grass = distance > nearDist ? land->ClutterHeightAt(at.x, at.z, {}) : 0.0f;
  StepCoverGrass(deltaT, distance, grass, nearDist, land->GetMaxClutterFar(), land->CurrentClutterDistance());
}

void Man::StepCoverGrass(float deltaT, float distance, float grassHeight, float nearDist, float farDist,
                         float drawDist) {
  coverGrassHeightWanted = CoverGrassWanted(distance, grassHeight, nearDist, farDist, drawDist);
  // Without a camera, or near it, he stands at full height at once; elsewhere he eases down.
  if (distance < 0.0f || distance <= nearDist) {
    coverGrassHeight = 0.0f;
  } else {
    coverGrassHeight = CoverGrassStep(coverGrassHeight, coverGrassHeightWanted, deltaT);
  }
}

Matrix4P Man::GetRenderTransform() const {
  Matrix4P transform = Person::GetRenderTransform();
  if (coverGrassHeight > 0.001f) transform.SetPosition(transform.Position() - Vector3(0.0f, coverGrassHeight, 0.0f));
  return transform;
}

// ---- Head and goggles on their proxies

namespace {

bool IsHeadProxy(const EntityType* type) {
  return type && CompareNoCase(type->GetSimulation().CStr(), "proxysubpart") == 0;
}

// The resolution of the level a model shows in its owner's own view.
constexpr float kViewPilotResolution = 1100.0f;

// Bits of a weapon type: the binocular-like items carried in the hands.
constexpr int kWeaponTypeRightHandItem = 0x3000;

// The first weapon he holds whose type has a bit of `any` and none of `none`.
const WeaponType* HeldWeapon(const WeaponsState& weapons, int any, int none) {
  for (const Ref<WeaponType>& weapon : weapons.weapons) {
    if (weapon && (weapon->type & any) != 0 && (weapon->type & none) == 0) return weapon.GetRef();
  }
  return nullptr;
}

bool MoveShowsItemInRightHand(const MoveInfoBase& info) {
  const auto* man = dynamic_cast<const MoveInfoManCommon*>(&info);
  return man && man->showItemInRightHand;
}
bool MoveShowsItemInHand(const MoveInfoBase& info) {
  const auto* man = dynamic_cast<const MoveInfoManCommon*>(&info);
  return man && man->showItemInHand;
}
bool MoveShowsHandGun(const MoveInfoBase& info) {
  const auto* man = dynamic_cast<const MoveInfoManCommon*>(&info);
  return man && man->showHandGun;
}

// The head's wound level from the damage of its hit point: the heavy wound only where the
// blood setting shows it.
int HeadWoundLevel(float damage) {
  if (GDifficultySettings.blood > 1 && damage >= 0.9f) return 2;
  return damage >= 0.45f ? 1 : 0;
}

// `slot` holds an object of `shape` (made anew when the model changes).
Object* KeepObjectOf(Ref<Object>& slot, LODShape* shape, bool weapon, EntityType* type) {
  if (!shape) return nullptr;
  if (!slot || slot->GetShape() != shape) {
    slot = weapon ? static_cast<Object*>(new WeaponObject(shape, type, ObjectId(-1)))
                  : new Object(shape, -1, ObjectId(-1), true);
  }
  return slot.GetRef();
}

}  // namespace

Man::ProxyDrawInfo Man::GetProxyDrawInfo(const Object* proxy) {
  ProxyDrawInfo info;
  const EntityType* type = proxy ? proxy->GetEntityType() : nullptr;
  if (!type || !proxy->GetShape()) return info;
  if (IsHeadProxy(type)) {
    HeadObject* head = headType ? headType->GetHeadObject() : nullptr;
    if (!head || !head->GetShape()) return info;
    if (!drawnHead || drawnHead->GetShape() != head->GetShape()) {
      drawnHead = new HeadObject(headType.GetRef(), head->GetShape());
    }
    // Written only when they change: the drawing may read them meanwhile.
    auto keep = [](auto& field, const auto& value) {
      if (field.GetRef() != value.GetRef()) field = value;
    };
    if (drawnHead->owner != headType.GetRef()) drawnHead->owner = headType.GetRef();
    if (drawnHead->wearer.GetLink() != this) drawnHead->wearer = this;
    keep(drawnHead->faceTexture, faceTexture);
    keep(drawnHead->faceMaterial, faceMaterial);
    keep(drawnHead->woundTexture1, faceWoundTexture);
    keep(drawnHead->woundTexture2, faceWoundTexture2);
    const ManType* man = GetManType();
    const int wound = HeadWoundLevel(man && man->hitPointHead >= 0 ? GetHitPointDamage(man->hitPointHead) : 0.0f);
    if (drawnHead->woundLevel != wound) drawnHead->woundLevel = wound;
    info.object = drawnHead.GetRef();
    info.parent = this;
    return info;
  }
  const int kind = type->GetInventoryType();
  const WeaponsState& weapons = GetWeapons();
  switch (kind) {
    case InventoryPrimaryWeapon:
      if (showPrimaryWeapon) GetWeaponProxyObject(info, HeldWeapon(weapons, kWeaponTypePrimary, 0), kind);
      return info;
    case InventorySecondaryWeapon:
      // A launcher is shown without its slot: never animated as the weapon in use.
      if (showSecondaryWeapon) {
        GetWeaponProxyObject(info, HeldWeapon(weapons, kWeaponTypeSecondary, kWeaponTypePrimary), kind);
        info.weapon = nullptr;
      }
      return info;
    case InventoryRightHand:
      if (TestMoveProperty(MoveShowsItemInRightHand)) {
        const WeaponType* item = HeldWeapon(weapons, kWeaponTypeRightHandItem, 0);
        LODShape* model = item ? item->GetModelShape() : nullptr;
        info.object = KeepObjectOf(drawnWeapons[kind], model, false, nullptr);
      } else if (TestMoveProperty(MoveShowsHandGun)) {
        GetWeaponProxyObject(info, HeldWeapon(weapons, kWeaponTypeHandGun, 0), kind);
      }
      return info;
    case InventoryLeftHand:
      // The item he raises in his hands (binoculars and the like), only while the move holds it.
      if (TestMoveProperty(MoveShowsItemInHand)) {
        const WeaponType* item = HeldWeapon(weapons, kWeaponTypeRightHandItem, 0);
        LODShape* model = item ? item->GetModelShape() : nullptr;
        info.object = KeepObjectOf(drawnWeapons[kind], model, false, nullptr);
      }
      return info;
    case InventoryBackpack: {
      const Entity* bag = weapons.backpack.GetRef();
      if (!bag || GetInVehicle() > 0) return info;
      info.object = KeepObjectOf(drawnBackpack, bag->GetShape(), false, nullptr);
      if (info.object) info.parent = this;
      return info;
    }
    default:
      break;
  }
  if (kind == InventoryGoggles && showHeadGear) {
    if (hasNVGoggles && nvg) {
      info.object = const_cast<Object*>(proxy);
    } else if (const ManType* man = GetManType(); man && man->glassesEnabled && glassesType) {
      Object* glasses = glassesType->GetGlassesObject();
      LODShape* shape = glasses ? glasses->GetShape() : nullptr;
      if (!shape) return info;
      if (!drawnGlasses || drawnGlasses->GetShape() != shape) {
        drawnGlasses = new Object(shape, -1, ObjectId(-1), true);
      }
      info.object = drawnGlasses.GetRef();
    }
    // Goggles and glasses sit on the head: his skeleton poses them with it.
    if (info.object) info.parent = this;
  }
  return info;
}

namespace {

// Inside a vehicle his seat decides which weapons show (his launcher never does), and in his own
// view no head gear; his own show flags are put back as they were afterwards.
class SeatShownProxies {
public:
  SeatShownProxies(Man& man, bool ownView)
      : man_(man), inside_(man.GetInVehicle() > 0), primary_(man.showPrimaryWeapon),
        secondary_(man.showSecondaryWeapon), headGear_(man.showHeadGear) {
    if (!inside_) return;
    const auto* vehicle = dynamic_cast<const EntityAI*>(man.GetInVehicleLink());
    man.SetWeaponProxiesShown(primary_ && !(vehicle && vehicle->HidesWeaponsOf(&man)), false);
    if (ownView) man.SetHeadGearShown(false);
  }
  ~SeatShownProxies() {
    if (!inside_) return;
    man_.SetWeaponProxiesShown(primary_, secondary_);
    man_.SetHeadGearShown(headGear_);
  }
  SeatShownProxies(const SeatShownProxies&) = delete;
  SeatShownProxies& operator=(const SeatShownProxies&) = delete;

private:
  Man& man_;
  bool inside_, primary_, secondary_, headGear_;
};

// What a proxy of his head model shows: a goggles proxy what his goggle rules give, any other
// its own object while he shows his head gear; a head proxy on the head nothing.
Object* HeadGearShown(Man& man, Object* proxy) {
  if (!proxy || !proxy->GetShape()) return nullptr;
  const EntityType* type = proxy->GetEntityType();
  if (IsHeadProxy(type)) return nullptr;
  if (type && type->GetInventoryType() == InventoryGoggles) return man.GetProxyDrawInfo(proxy).object;
  return man.showHeadGear ? proxy : nullptr;
}

// The proxy kinds of a drawn weapon's own proxies (its magazines) that are shown: one bit per
// kind, all six.
constexpr int kWeaponProxyKinds = 63;

// The weapon's own proxies of those kinds go to the scene after it, each showing its own object,
// placed by the weapon as it is drawn and animated: proxies its animation hides are left out.
void QueueWeaponProxies(WeaponObject& weapon, const Matrix4P& transform, int level, bool ownView,
                        ObjectDrawServices& services) {
  LODShape* model = weapon.GetShape();
  EntityType* type = weapon.GetEntityType();
  if (!model || !type || level < 0 || level >= model->NLevels()) return;
  const ShapeUsed locked = model->LevelLocked(level);
  if (locked.IsNull() || locked->Proxies().Size() == 0) return;
  // The weapon's type builds the level's proxy list the first time the level is drawn.
  if (type->ProxyCount(level) == 0) type->InitShapeLevel(model, level);
  const Vector3 camera = services.CameraPosition();
  const bool animated = weapon.GetLevelDeformKind(level) > 0;
  AnimationContext anim(&weapon.RenderVisualState(), transform);
  if (animated) weapon.Animate(anim, level, false, &weapon, (transform.Position() - camera).SquareSize());
  for (int i = 0; i < type->ProxyCount(level); i++) {
    Object* proxy = type->ProxyObject(level, i);
    const EntityType* proxyType = proxy ? proxy->GetEntityType() : nullptr;
    LODShape* proxyModel = proxy ? proxy->GetShape() : nullptr;
    const int kind = proxyType ? proxyType->GetInventoryType() : -1;
    if (!proxyModel || proxyModel->NLevels() <= 0 || kind < 0 || kind >= 6 || (kWeaponProxyKinds & (1 << kind)) == 0) {
      continue;
    }
    const int section = type->ProxySection(level, i);
    if (section >= 0 && section < locked->NSections() &&
        (ContextSection(animated ? &anim : nullptr, *locked.GetShape(), section).special & drawflags::kSectionHidden)) {
      continue;
    }
    const Matrix4P at = transform * proxy->Transform();
    int proxyLevel = services.ProxyLevel(proxyModel, (at.Position() - camera).SquareSize(), 1.0f);
    if (ownView) {
      const int viewLevel = proxyModel->FindLevelByResolution(kViewPilotResolution);
      proxyLevel = viewLevel >= 0 ? viewLevel : 0;
    }
    if (proxyLevel < 0 || proxyLevel >= proxyModel->NLevels()) continue;
    services.QueueProxy(proxy, at, proxyLevel, nullptr);
  }
  if (animated) weapon.Deanimate(level, false);
}

}  // namespace

void Man::PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape,
                                   const Matrix4P& parentTransform, int level, int context, const DrawParameters& dp) {
  const EntityType* type = GetEntityType();
  const bool ownLevel = parent == this && parentShape && parentShape == GetShape() && level >= 0 &&
                        level < parentShape->NLevels();
  if (type && ownLevel) {
    ObjectDrawServices& services = GObjectDrawServices();
    const Vector3 camera = services.CameraPosition();
    // The player looking out of his own eyes: his proxies at their view levels, and inside a
    // vehicle no head gear in front of his eyes. Inside a vehicle his seat may hide his weapons.
    // In a vehicle his own view is the followed person's seen through his eyes or his optics
    // (neither the external nor the group camera, nor the map mode), as his seat draws him.
    const ArmedViewServices& view = GArmedViewServices();
    const int mode = view.ViewMode();
    const bool ownView = GetInVehicleLink()
                             ? view.CameraPerson() == this && mode != PlayerCamExternal && mode != PlayerCamGroup &&
                                   !view.SpecialCameraMode()
                             : view.PlayerPerson() == this && mode == PlayerCamInternal;
    const SeatShownProxies seat(*this, ownView);
    const Shape* levelShape = parentShape->GetLevelLocked(level);
    for (int i = 0; i < type->ProxyCount(level); i++) {
      // A proxy the model hides is left out.
      const int section = type->ProxySection(level, i);
      if (section >= 0 && levelShape && section < levelShape->NSections() &&
          (ContextSection(nullptr, *levelShape, section).special & drawflags::kSectionHidden)) {
        continue;
      }
      const ProxyDrawInfo info = GetProxyDrawInfo(type->ProxyObject(level, i));
      LODShape* model = info.object ? info.object->GetShape() : nullptr;
      if (!model || model->NLevels() <= 0) continue;
      // What his skeleton poses sits on the proxy as the model has it; anything else follows
      // the proxy's bone, turned round when its model was loaded so.
      const Matrix4P& frame = type->ProxyObject(level, i)->Transform();
      Matrix4P transform = info.parent ? parentTransform * frame : GetProxyTransform(level, i, frame, parentTransform);
      if (!info.parent && (model->OptionFlags() & 1)) {
        const Matrix3& o = transform.Orientation();
        transform.SetOrientation(Matrix3(-o.Aside(), o.Up(), -o.Direction()));
      }
      const float distance2 = (transform.Position() - camera).SquareSize();
      int proxyLevel = services.ProxyLevel(model, distance2, 1.0f);
      if (ownView) {
        const int viewLevel = model->FindLevelByResolution(kViewPilotResolution);
        proxyLevel = viewLevel >= 0 ? viewLevel : 0;
      }
      // Too far for any level: what he poses keeps its coarsest one, the rest is left out.
      if (proxyLevel < 0 || proxyLevel >= model->NLevels()) {
        if (!info.parent) continue;
        proxyLevel = model->NLevels() - 1;
      }
      services.QueueProxy(info.object, transform, proxyLevel, info.parent);
      if (auto* weapon = dynamic_cast<WeaponObject*>(info.object)) {
        QueueWeaponProxies(*weapon, transform, proxyLevel, ownView, services);
      }
    }
  }
  Person::PrepareProxiesForDrawing(parent, shape, parentShape, parentTransform, level, context, dp);
}

void HeadObject::PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape,
                                          const Matrix4P& parentTransform, int level, int context,
                                          const DrawParameters& dp) {
  Man* man = DynCast<Man>(wearer.GetLink());
  if (!owner || !man || !parentShape || parentShape != GetShape()) return;
  ObjectDrawServices& services = GObjectDrawServices();
  const Vector3 camera = services.CameraPosition();
  const LODShape* body = man->GetShape();
  const Skeleton* skeleton = body ? body->GetSkeleton() : nullptr;
  for (int i = 0; i < owner->NProxies(level); i++) {
    Object* proxy = owner->GetProxyObject(level, i);
    Object* object = HeadGearShown(*man, proxy);
    LODShape* model = object ? object->GetShape() : nullptr;
    if (!model || model->NLevels() <= 0) continue;
    // A model on his skeleton is posed by him; a rigid one follows the bone its proxy is bound to.
    const Matrix4P& frame = proxy->Transform();
    const bool posed = skeleton && model->GetSkeleton() == skeleton;
    Matrix4P transform = parentTransform * frame;
    if (!posed && owner->GetProxyBone(level, i) >= 0) {
      Matrix4P moved;
      man->AnimatedBoneTransform(moved, man->RenderVisualState(), 0, owner->GetProxyBone(level, i), frame);
      moved.Orthogonalize();
      transform = parentTransform * moved;
    }
    const float distance2 = (transform.Position() - camera).SquareSize();
    int proxyLevel = services.ProxyLevel(model, distance2, 1.0f);
    if (proxyLevel < 0 || proxyLevel >= model->NLevels()) {
      if (!posed) continue;
      proxyLevel = model->NLevels() - 1;
    }
    services.QueueProxy(object, transform, proxyLevel, posed ? man : nullptr);
  }
}

bool Man::PreloadProxies(int level, float distance) const {
  if (!Person::PreloadProxies(level, distance)) return false;
  const EntityType* type = GetEntityType();
  if (!type) return true;
  Man& self = const_cast<Man&>(*this);
  const SeatShownProxies seat(self, false);
  const float ownScale = RenderVisualState().Scale();
  for (int i = 0; i < type->ProxyCount(level); i++) {
    const Object* proxy = type->ProxyObject(level, i);
    const ProxyDrawInfo info = self.GetProxyDrawInfo(proxy);
    LODShape* model = info.object ? info.object->GetShape() : nullptr;
    if (!model) continue;
    const float d = distance * ownScale * proxy->Scale();
    const int needed = GEntityServices().PreloadShapeLevelFromDistance2(model, d * d);
    // Not ready yet (-1); no level of the model fitting the distance (127) is nothing to wait for.
    if (needed < 0) return false;
    if (needed >= model->NLevels()) continue;
    if (model->LevelLocked(needed).IsNull()) return false;
    // On his head: what the head's own proxies show at the head's level.
    const auto* head = dynamic_cast<const HeadObject*>(info.object);
    const HeadType* headOwner = head ? head->owner : nullptr;
    for (int k = 0; headOwner && k < headOwner->NProxies(needed); k++) {
      Object* proxyOnHead = headOwner->GetProxyObject(needed, k);
      const Object* gear = HeadGearShown(self, proxyOnHead);
      LODShape* gearModel = gear ? gear->GetShape() : nullptr;
      if (!gearModel) continue;
      const float g = d * proxyOnHead->Scale();
      const int gearLevel = GEntityServices().PreloadShapeLevelFromDistance2(gearModel, g * g);
      if (gearLevel < 0) return false;
      if (gearLevel < gearModel->NLevels() && gearModel->LevelLocked(gearLevel).IsNull()) return false;
    }
  }
  return true;
}

bool Man::PreloadViewProxies() const {
  const EntityType* type = GetEntityType();
  const LODShape* shape = GetShape();
  if (!type || !shape || shape->NLevels() <= 0) return true;
  // His internal view level; a model without one is seen at its first.
  int level = GetInsideLevel(PlayerCamInternal);
  if (level < 0 || level >= shape->NLevels()) level = 0;
  Man& self = const_cast<Man&>(*this);
  const SeatShownProxies seat(self, true);
  bool ready = true;
  for (int i = 0; i < type->ProxyCount(level); i++) {
    const ProxyDrawInfo info = self.GetProxyDrawInfo(type->ProxyObject(level, i));
    LODShape* model = info.object ? info.object->GetShape() : nullptr;
    if (!model || model->NLevels() <= 0) continue;
    // The level his own view draws it at.
    const int viewLevel = model->FindLevelByResolution(kViewPilotResolution);
    ShapeRef* ref = model->LevelRef(viewLevel >= 0 ? viewLevel : 0);
    if (!ref) continue;
    // Every model not yet in is asked for now, not one a frame.
    if (!ref->IsLoaded()) {
      ref->Request(false);
      ready = false;
      continue;
    }
    const ShapeUsed used = model->LevelLocked(viewLevel >= 0 ? viewLevel : 0);
    if (used.IsNull() || used->PreloadTextures(0.0f, nullptr, false, nullptr) > 0) ready = false;
  }
  return ready;
}

void Man::GetWeaponProxyObject(ProxyDrawInfo& info, const WeaponType* weapon, int kind) {
  info.weapon = nullptr;
  info.object = nullptr;
  if (!weapon || kind < 0 || kind >= 4) return;
  const WeaponObject* model = weapon->GetModelObject();
  if (!model || !model->GetShape()) return;
  // Animated by the slot that holds the weapon (none for a launcher: no reload shows on it).
  const WeaponsState& weapons = GetWeapons();
  const MagazineSlot* slot = nullptr;
  if (kind != InventorySecondaryWeapon) {
    for (int i = 0; i < weapons.SlotCount() && !slot; i++) {
      if (weapons.Slot(i)->weapon.GetRef() == weapon) slot = weapons.Slot(i);
    }
  }
  // In the selected slot a magazine with a model of its own shows that model in place of the
  // weapon's, with the magazine's animations.
  if (slot && slot == weapons.CurrentSlot() && slot->magazine && slot->magazine->GetType()) {
    const WeaponObject* special = slot->magazine->GetType()->GetSpecialObject();
    if (special && special->GetShape()) model = special;
  }
  auto* object = static_cast<WeaponObject*>(
      KeepObjectOf(drawnWeapons[kind], model->GetShape(), true, model->GetEntityType()));
  if (!object) return;
  if (object->GetOwner() != this || object->GetOwnerData() != slot) object->SetAnimationState(this, slot, nullptr, -1, 0.0f);
  info.weapon = weapon;
  info.object = object;
}

bool Man::IsWeaponAnimReady(const WeaponsState& weapons, int slot) const {
  const MagazineSlot* s = weapons.Slot(slot);
  const MagazineType* magazine = s && s->magazine ? s->magazine->GetType() : nullptr;
  const AmmoType* ammo = magazine ? magazine->ammo.GetRef() : nullptr;
  if (!ammo || !s->muzzle || !s->weapon) return true;
  if (ammo->simulation != AmmoShotBullet && ammo->simulation != AmmoShotSpread) return true;
  const Camera* camera = GObjectDrawServices().GetCamera();
  if (!camera || camera->IsSphereClipped(Position(), GetRadius()) != 0) return true;
  LODShape* model = s->weapon->GetModelShape();
  const AnimationHolder* animations = s->weapon->GetAnimations();
  if (LODShape* special = magazine->GetSpecialShape()) {
    model = special;
    animations = special->GetAnimationHolder();
  }
  if (!model || !animations) return true;
  const float distance2 = (Position() - camera->Position()).SquareSize();
  const int level = GEntityServices().PreloadShapeLevelFromDistance2(model, distance2);
  // Not chosen yet (-1); no level fits the distance (127): nothing of it is seen.
  if (level < 0) return false;
  if (level >= model->NLevels()) return true;
  return animations->IsLevelReady(model, level);
}

Matrix4P Man::GetProxyTransform(int level, int proxy, const Matrix4P& proxyFrame, const Matrix4P& parent) const {
  const LODShape* shape = GetShape();
  const Shape* s = shape && level >= 0 && level < shape->NLevels() ? shape->GetLevelLocked(level) : nullptr;
  const ProxyObject* record = s && proxy >= 0 && proxy < s->Proxies().Size() ? s->Proxies()[proxy].GetRef() : nullptr;
  if (!record || record->bone < 0) return parent * proxyFrame;
  Matrix4P posed;
  AnimatedBoneTransform(posed, RenderVisualState(), level, record->bone, proxyFrame);
  posed.Orthogonalize();
  return parent * posed;
}

bool Man::GetBoneMatricesOf(const ObjectVisualState& state, const LODShape& shape, int level, Matrix4P* out, int max,
                            int& count) const {
  count = 0;
  const LODShape* body = GetShape();
  const ManVisualState* man = DynCast<const ManVisualState>(&state);
  if (!man) man = DynCast<const ManVisualState>(&RenderVisualState());
  if (&shape == body || !man || !body || !shape.GetSkeleton() || shape.GetSkeleton() != body->GetSkeleton() ||
      !GetManType() || !GetManType()->GetMovesType()) {
    return Person::GetBoneMatricesOf(state, shape, level, out, max, count);
  }
  AutoArray<Matrix4P> matrices;
  if (!PrepareBoneMatrices(matrices, *man, shape, level)) return false;
  count = std::min(matrices.Size(), max);
  for (int i = 0; i < count; i++) out[i] = matrices[i];
  return count > 0;
}
