#pragma once

// Flag: the cloth entity a flag pole or a flag carrier shows on the flag proxy of its model. Its
// carrier hands it the carried texture every time it is drawn; the flag wears it on the faces of
// its type's fabric selection ("selectionFabric"). The cloth itself is not simulated yet: the
// flag is drawn undeformed.
//
// Main thread only.

#include "core/containers/ref_count.hpp"
#include "entity/entity.hpp"
#include "model/animation/animation_section.hpp"

class Texture;

class Flag : public Entity {
  SIM_CLASS_TOKEN(Flag, Entity)
  Flag(EntityType* type, ObjectId id);
  ~Flag() override;
  // Replaces the texture when it differs (null shows the model's own).
  void SetTexture(Texture* texture) override;
  Texture* GetTexture() const { return texture_.GetRef(); }
  // The fabric's faces take the texture, then the entity's own animation runs.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;

private:
  Ref<Texture> texture_;
};

class FlagType : public EntityType {
  SIM_CLASS_TOKEN(FlagType, EntityType)
  using EntityType::EntityType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(FlagType)); }
  void InitShape() override;
  void DeinitShape() override;
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;
  // The selection named by "selectionFabric".
  const AnimationSection& Fabric() const { return fabric_; }

private:
  AnimationSection fabric_;
};
