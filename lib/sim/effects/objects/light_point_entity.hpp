#pragma once

// LightPointEntity: the world entity of the "#lightpoint" type, a point light that scripts place
// and colour. Its light starts black (invisible) with range 50 and is registered with the scene
// when the entity is made; each simulation step moves the light to the entity (which first
// follows the object it is attached to, while that object exists).
//
// Main thread only.

#include "core/math/vector3.hpp"
#include "entity/entity.hpp"
#include "render_base/light.hpp"

class LightPointEntity : public Entity {
  SIM_CLASS_TOKEN(LightPointEntity, Entity)
  explicit LightPointEntity(EntityType* type);
  ~LightPointEntity() override;
  int GetClassSize() const override { return static_cast<int>(sizeof(LightPointEntity)); }

  void Simulate(float deltaT, int precision) override;
  // A point light is seen far beyond the size of its model.
  float FarDrawBonus() const override { return 25.0f; }

  // Forwarded to the light.
  void SetDiffuse(const Color& color);
  void SetAmbient(const Color& color);
  void SetBrightness(float brightness);
  // Follow the object at an offset in its model coordinates; Detach stops following.
  void AttachLight(Object* object, const Vector3& offset);
  void DetachLight() { attached_ = nullptr; }

  LightPoint* GetLight() const { return light_.GetRef(); }
  Object* GetAttachedObject() const { return attached_.GetLink(); }

private:
  Ref<LightPoint> light_;
  SoftLink<Object> attached_;
  Vector3 attachOffset_;
};
