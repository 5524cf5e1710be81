// The reflector lights of AI entities: making them from the type's entries, following the
// model's memory points, and the aggregate light of each group.

#include "sim/armed/reflector_lights.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_services.hpp"
#include "render/scene.hpp"
#include "sim/armed/entity_ai.hpp"

void LightPointOnVehicle::DrawFlare(uint32_t clipMask, uint8_t skip) {
  // Written as a negated comparison so that a size that is not a number is refused along with zero
  // and negative ones.
  if (!(size_ > 0.0f) || skip != 0 || !LightFlaresVisible()) return;
  Color diffuse;
  GetDiffuse(diffuse);
  GLightDrawServices()->DrawPointFlare(GetPosition(), size_, diffuse);
}

void LightReflectorOnVehicle::UpdatePosition(const Matrix4P& vehicleTransform) {
  // One frame, the light's own: placed at the vehicle's transform of the model position, facing
  // along its turn of the model direction with the vehicle's up axis, at the frame's own scale.
  const Vector3 direction = vehicleTransform.Rotate(GetAttachedDirection());
  // Read from the present frame before SetFrame replaces it, which carries the light's scale over
  // from one update to the next.
  const float scale = GetFrame().Orientation().Direction().Size();
  const Vector3 d = direction.Normalized();
  // A beam along the vehicle's up axis takes the vehicle's forward axis as its up hint.
  const Vector3& up = vehicleTransform.Orientation().Up();
  // For unit vectors the squared cross product is the squared sine of the angle between them, so
  // 1e-6 means a sine below 0.001, about 0.06 degrees. A beam straight down is caught as well as
  // one straight up.
  const bool alongUp = d.CrossProduct(up.Normalized()).SquareSize() < 1e-6f;
  Matrix3 orientation;
  orientation.SetDirectionAndUp(d, alongUp ? vehicleTransform.Orientation().Direction() : up);
  // A scale of zero or less would collapse the frame, so 1 stands in for it.
  Matrix4P frame(orientation * (scale > 0.0f ? scale : 1.0f), vehicleTransform.TransformPoint(GetAttachedPosition()));
  SetFrame(frame);
}

namespace {

// Where a light points when its entry names no direction point.
const Vector3 kDefaultReflectorDirection(0.0f, 0.0f, 1.0f);

// The light's model place from its memory points as the state animates them.
void PlaceFromPoints(const EntityAIFull& entity, LightReflectorOnVehicle& light) {
  // Without a position point the light keeps the model place it already has; from the constructor
  // that is the origin, facing along +z.
  if (light.GetPositionPoint() < 0) return;
  const ObjectVisualState& state = entity.RenderVisualState();
  const Vector3 position = entity.AnimatePoint(state, light.GetPositionPoint());
  Vector3 direction = kDefaultReflectorDirection;
  // The direction runs from the position point to the direction point at unit length: points (0,
  // 1, 2) and (0, 1, 5) give (0, 0, 1).
  if (light.GetDirectionPoint() >= 0) direction = (entity.AnimatePoint(state, light.GetDirectionPoint()) - position).Normalized();
  light.SetModelPlace(position, direction);
}

}  // namespace

// Rebuilds the groups from nothing, one per type group and at the same index, so a null type group
// leaves an empty one in its place. Without a scene the groups stay empty and no aggregate is
// built.
void EntityAIFull::CreateAggregatedReflectors(const AutoArray<Ref<ReflectorGroupType>>& groups) {
  if (groups.Size() > 0 && groups[0].IsNull()) LogMessage("%s", "Error: Not valid _aggReflectors type array");
  reflectorGroups_.Clear();
  reflectorGroups_.Resize(groups.Size());
  Scene* scene = GEntityServices().GetScene();
  if (!scene) return;
  for (int g = 0; g < groups.Size(); g++) {
    if (groups[g].IsNull()) continue;
    const AutoArray<ReflectorEntry>& entries = groups[g]->entries;
    for (int i = 0; i < entries.Size(); i++) {
      const ReflectorEntry& entry = entries[i];
      // An entry with a component follows that component's state; one without follows the whole
      // entity's.
      const bool solid = entry.component >= 0 ? IsComponentSolid(0, entry.component) : !IsDestroyed();
      // A light is tied to the vehicle when it starts on or its part is solid. One that starts off
      // on a broken part gets no vehicle.
      bool attached = entry.startState > 0;
      if (solid) {
        RegisterAttachedObject();
        attached = true;
      }
      Ref<LightReflectorOnVehicle> light(new LightReflectorOnVehicle(entry.color, entry.ambient, entry.positionPoint,
                                                                    entry.directionPoint, entry.angle, entry.size,
                                                                    attached ? this : nullptr));
      light->SetBrightness(entry.brightness);
      light->SetOn(entry.startState > 0);
      scene->AddLight(light.GetRef());
      // With no vehicle to follow, the light is placed once here from the entity's present
      // transform.
      if (!attached) {
        PlaceFromPoints(*this, *light);
        light->PlaceWith(Transform());
      }
      reflectorGroups_[g].lights.Add(light);
    }
  }
  BuildAggregateReflectors();
}

void EntityAIFull::CreateReflectorLights() {
  if (const EntityAIType* type = GetAIType()) CreateAggregatedReflectors(type->_aggReflectors);
}

// Memory points come from the model, so without a shape or any level the lights stay where they
// were. The aggregates are rebuilt last because they average the positions set here.
void EntityAIFull::UpdateReflectorPositions() {
  const LODShape* shape = GetShape();
  if (!shape || shape->NLevels() == 0) return;
  for (int g = 0; g < reflectorGroups_.Size(); g++) {
    RefArray<LightReflectorOnVehicle>& lights = reflectorGroups_[g].lights;
    for (int i = 0; i < lights.Size(); i++) {
      // The model place is set before the update because UpdatePosition computes the world frame
      // from it.
      PlaceFromPoints(*this, *lights[i]);
      lights[i]->Update();
    }
  }
  BuildAggregateReflectors();
}

// Each aggregate takes the mean of its group's lights that are on; those that are off add nothing
// and are not counted. Two lit lights with angles 60 and 90 and brightness 1 and 3 give angle 75
// and brightness 2.
void EntityAIFull::BuildAggregateReflectors() {
  Scene* scene = GEntityServices().GetScene();
  for (int g = 0; g < reflectorGroups_.Size(); g++) {
    ReflectorGroup& group = reflectorGroups_[g];
    Color color(0.0f, 0.0f, 0.0f, 0.0f);
    Color ambient(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3 position(0.0f, 0.0f, 0.0f);
    Vector3 direction(0.0f, 0.0f, 0.0f);
    float angle = 0.0f;
    float brightness = 0.0f;
    int on = 0;
    for (int i = 0; i < group.lights.Size(); i++) {
      const LightReflectorOnVehicle& light = *group.lights[i];
      if (!light.IsOn()) continue;
      color = color + light.GetColor();
      ambient = ambient + light.GetAmbient();
      position += light.GetPosition();
      direction += light.GetDirection();
      angle += light.GetAngle();
      brightness += light.GetBrightnessValue();
      on++;
    }
    // Guards the division: with no light on, the sums stay zero and the aggregate is switched off
    // below.
    if (on > 0) {
      const float k = 1.0f / static_cast<float>(on);
      color = color * k;
      ambient = ambient * k;
      position = position * k;
      direction = direction * k;
      angle *= k;
      brightness *= k;
    }
    // The aggregate is made on the group's first build and reused after that, so it enters the
    // scene once however often the lights are updated.
    if (group.aggregate.IsNull()) {
      group.aggregate = new LightReflector();
      if (scene) scene->AddLight(group.aggregate.GetRef());
    }
    LightReflector& aggregate = *group.aggregate;
    aggregate.SetColors(color, ambient);
    aggregate.SetPosition(position);
    aggregate.SetDirection(direction);
    aggregate.SetAngle(angle);
    aggregate.SetBrightness(brightness);
    group.aggregateOn = on > 0;
    aggregate.SetOn(group.aggregateOn);
  }
}
