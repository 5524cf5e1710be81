/*
 * Gives a crewed vehicle its animation values, its damping of sounds through the hull and the
 * walks over its turrets. An animation source is first looked up by name in a table of functions
 * that read the visual state, and a name not found there goes on to the base type. The turrets
 * form a tree: the vehicle owns the top-level list and each turret holds its children. Lookup by
 * path goes down one branch, while the search for the primary gunner and the visiting of turrets
 * go depth first, a turret before its children.
 */
#include "vehicles/transport.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "config/tree/param_entry.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"

#include "vehicles/vehicle_kinds.hpp"

SIM_DEFINE_CLASS_TOKEN(TransportType)
SIM_DEFINE_CLASS_TOKEN(Transport)

void TransportType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityAIType::Load(cls, shapeName);
  if (cls.IsNull() || !cls->IsClass()) return;
  // A class without the entry keeps the value already set.
  if (const ParamEntryPtr e = cls->FindEntry("hideProxyInCombat")) hideProxyInCombat = e->GetBool();
}

ObjectVisualState* TransportType::CreateVisualState() const { return new TransportVisualState(this); }

namespace {

// One g as a factor: 1 / 9.80665.
constexpr float kInvGravity = 0.10197215f;

// Forward speed without its sign: reversing at 5 m/s reads 5, and sideways drift adds nothing.
float SpeedPhase(const Entity&, const EntityVisualState& s) { return std::fabs(s.ModelSpeed().z); }
// The heading in radians, from -pi to pi: 0 along +z and pi/2 along +x.
float DirectionPhase(const Entity&, const EntityVisualState& s) {
  const Vector3& direction = s.Transform().Direction();
  return std::atan2(direction.x, direction.z);
}
float GMeterPhase(const Entity&, const EntityVisualState& s) { return s.Acceleration().Size() * kInvGravity; }
// The acceleration is turned into the model's frame first, so the axis follows the vehicle's body
// and not the world.
float GMeterXPhase(const Entity&, const EntityVisualState& s) {
  return s.DirectionWorldToModel(s.Acceleration()).x * kInvGravity;
}
float GMeterYPhase(const Entity&, const EntityVisualState& s) {
  return s.DirectionWorldToModel(s.Acceleration()).y * kInvGravity;
}
float GMeterZPhase(const Entity&, const EntityVisualState& s) {
  return s.DirectionWorldToModel(s.Acceleration()).z * kInvGravity;
}

// The height above the surface of the point under the model origin at the model's lowest
// height (of its land-contact level, else its geometry level, else the whole model): against
// the roadways too below 50 m/s, against the terrain alone when faster.
float AltRadarPhase(const Entity& entity, const EntityVisualState& s) {
  float bottom = 0.0f;
  if (const LODShape* model = entity.GetShape()) {
    // A level that yields no shape falls through to the next choice. Without a model the bottom
    // stays 0, the origin itself.
    const Shape* lowest = model->GetLevelLocked(model->FindLandContactLevel());
    if (!lowest) lowest = model->GetLevelLocked(model->FindGeometryLevel());
    bottom = lowest ? lowest->Min().y : model->Min().y;
  }
  const Vector3 point = s.Transform().TransformPoint(Vector3(0.0f, bottom, 0.0f));
  const LandscapeSurface& surface = GLandscapeSurface();
  // The speed is compared squared: 2500 is 50 * 50.
  const float ground = s.ModelSpeed().SquareSize() < 2500.0f ? surface.RoadSurfaceY(point, nullptr, nullptr)
                                                              : surface.SurfaceY(point.x, point.z, nullptr, nullptr);
  return point.y - ground;
}

constexpr VehicleSourceEntry kTransportSources[] = {
    {"speed", SpeedPhase},     {"direction", DirectionPhase}, {"altRadar", AltRadarPhase}, {"gmeter", GMeterPhase},
    {"gmeterx", GMeterXPhase}, {"gmetery", GMeterYPhase},     {"gmeterz", GMeterZPhase},
};

}  // namespace

// Null means the class names no source or one outside the table; the caller then tries elsewhere.
// Names match without regard to case.
AnimationSource* VehicleSourceByName(const ParamEntryPtr& sourceClass, const VehicleSourceEntry* table, int count) {
  const ParamEntryPtr source = sourceClass && sourceClass->IsClass() ? sourceClass->FindEntry("source") : ParamEntryPtr();
  if (!source) return nullptr;
  const RStringCT value = source->GetValue();
  for (int i = 0; i < count; i++) {
    if (CompareNoCase(value.CStr(), table[i].name) == 0) {
      return new AnimationSourceMemberFuncVisualState(table[i].func);
    }
  }
  return nullptr;
}

AnimationSource* TransportType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  if (AnimationSource* own = VehicleSourceByName(sourceClass, kTransportSources, std::size(kTransportSources))) {
    return own;
  }
  return EntityAIType::CreateAnimationSource(animation, sourceClass);
}

// With type factors 0.3 and 0.9, mode 2 multiplies occlusion by 0.5 and obstruction by 0.9. When
// the mode does not apply, both values stay untouched. Occlusion comes first in the parameters;
// both are floats, so a swapped call would still compile.
void Transport::AttenuateSound(const Entity* person, float& occlusion, float& obstruction, int mode) const {
  const bool inside = person == nullptr || IsInsideHull(person);
  const bool applies = inside ? (mode == 0 || mode == 2) : mode == 1;
  if (!applies || !transportType_) return;
  float occlude = transportType_->occludeSoundsWhenIn;
  float obstruct = transportType_->obstructSoundsWhenIn;
  if (mode == 2) {
    occlude = std::max(occlude, 0.5f);
    obstruct = std::max(obstruct, 0.8f);
  }
  occlusion *= occlude;
  obstruction *= obstruct;
}

// The path {1, 0} gives the first child of the second top-level turret. The turret stays owned by
// the tree.
Turret* Transport::GetTurretByPath(const int* path, int length) const {
  if (length <= 0) return nullptr;
  const std::vector<std::unique_ptr<Turret>>* list = &turrets_;
  Turret* turret = nullptr;
  for (int i = 0; i < length; i++) {
    if (path[i] < 0 || path[i] >= static_cast<int>(list->size())) return nullptr;
    turret = (*list)[static_cast<size_t>(path[i])].get();
    list = &turret->Turrets();
  }
  return turret;
}

namespace {

Turret* FindPrimaryGunner(const std::vector<std::unique_ptr<Turret>>& turrets) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (t->GetType() && t->GetType()->primaryGunner) return t.get();
    if (Turret* child = FindPrimaryGunner(t->Turrets())) return child;
  }
  return nullptr;
}

}  // namespace

namespace {
// True from func ends the whole walk, through all levels. The context lives for one step, so func
// must not keep a reference to it, nor add turrets to a list being walked.
bool ForEachTurretIn(std::vector<std::unique_ptr<Turret>>& turrets, EntityAIFull& entity, ITurretFunc& func) {
  for (const std::unique_ptr<Turret>& turret : turrets) {
    TurretContext context = turret->Context();
    if (func(entity, context)) return true;
    if (ForEachTurretIn(turret->Turrets(), entity, func)) return true;
  }
  return false;
}
}  // namespace

bool Transport::ForEachTurret(ITurretFunc& func) {
  TurretContext own;
  own.weapons = &GetWeapons();
  // The vehicle's own weapons are visited before any turret.
  if (func(*this, own)) return true;
  return ForEachTurretIn(turrets_, *this, func);
}

bool Transport::GetPrimaryGunnerTurret(TurretContext& context) const {
  if (Turret* turret = FindPrimaryGunner(turrets_)) {
    context = turret->Context();
    return true;
  }
  // The driver's seat; the driver comes with the crew.
  return EntityAIFull::GetPrimaryGunnerTurret(context);
}
