#pragma once

// ObjectTyped: an object with an entity type. It holds a counted reference to its type and one
// shape reference of it (so the type's model data stays built while the object lives), and
// draws the visual state its type makes.
//
// Main thread only.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "entity/entity_type.hpp"
#include "entity/object.hpp"

class ObjectTyped : public Object {
  SIM_CLASS_TOKEN(ObjectTyped, Object)

  // The model (may be null), the type (may be null for the least forms built in code), the id
  // and a flag of the creation tables that this object does not use.
  ObjectTyped(LODShape* shape, EntityType* type, ObjectId id, int flag = 0);
  // An object of the type that shows no model at all (a null model above shows the type's).
  enum NoModelTag { kNoModel };
  ObjectTyped(NoModelTag, EntityType* type, ObjectId id, int flag = 0);
  // Drops the shape reference, then the type reference.
  ~ObjectTyped() override;

  EntityType* GetEntityType() const override { return type_.GetRef(); }
  float GetFeatureSize(float range) const override { return type_ ? type_->GetFeatureSize() : 0.0f; }
  int GetClassSize() const override { return static_cast<int>(sizeof(ObjectTyped)); }
  // The type's records when its class has a "DestructionEffects" class.
  const AutoArray<DestructionEffectRecord>* GetDestructionEffectsDescription() const override {
    return type_ && type_->HasDestructionEffects() ? &type_->DestructionEffects() : nullptr;
  }

  // The type's destruction animations when it has any.
  const ObjectDestroyAnim* GetDestructionAnimation() const override;

  // Proxies come from the type (drawing/object_drawing.cpp). A level whose data is not loaded
  // yet may have proxies.
  bool HasProxies(int level) const override;
  bool AreProxiesReady(int level, float distance2, bool textures) const override {
    return !type_ || type_->ProxiesReady(level, distance2, RenderVisualState().Scale(), textures);
  }
  int GetProxyCount(int level) const override { return type_ ? type_->ProxyCount(level) : 0; }
  Object* GetProxyObject(int level, int proxy) const override {
    return type_ ? type_->ProxyObject(level, proxy) : nullptr;
  }
  Matrix4P GetProxyTransform(int level, int proxy, const Matrix4P& proxyFrame, const Matrix4P& parent) const override {
    return parent * proxyFrame;
  }
  void PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape, const Matrix4P& parentTransform,
                                int level, int context, const DrawParameters& dp) override;
  int GetProxyComplexity(int level, const Matrix4P& transform, float distance2) const override;
  // An object whose type has proxies is drawn with them: the scene animates it to place them.
  bool NeedsAnimationForDrawing() const override;

private:
  Ref<EntityType> type_;
};
