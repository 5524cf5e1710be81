/*
 * Ties one point light to a world entity. The constructor makes the light and adds it to the
 * scene, Simulate places the entity and then the light, and the setters forward to the light.
 */
#include "sim/effects/objects/light_point_entity.hpp"

#include "entity/entity_services.hpp"
#include "render/scene.hpp"

LightPointEntity::LightPointEntity(EntityType* type)
    : Entity(type), light_(new LightPoint(kLightBlack, kLightBlack)) {
  if (Scene* scene = GEntityServices().GetScene()) scene->AddLight(light_.GetRef());
}

// The scene's links read null once the light goes with the entity.
LightPointEntity::~LightPointEntity() = default;

void LightPointEntity::Simulate(float deltaT, int precision) {
  if (!light_) return;
  // Once the attached object is gone the link is null and the entity stays where it last was. This
  // must come before SetFrame, which copies the entity's transform to the light.
  if (Object* object = attached_.GetLink()) SetPosition(object->Transform() * attachOffset_);
  light_->SetFrame(Transform());
}

void LightPointEntity::SetDiffuse(const Color& color) {
  if (light_) light_->SetDiffuse(color);
}

void LightPointEntity::SetAmbient(const Color& color) {
  if (light_) light_->SetAmbient(color);
}

void LightPointEntity::SetBrightness(float brightness) {
  if (light_) light_->SetBrightness(brightness);
}

void LightPointEntity::AttachLight(Object* object, const Vector3& offset) {
  attached_ = object;
  attachOffset_ = offset;
}
