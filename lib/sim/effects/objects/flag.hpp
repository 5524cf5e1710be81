#pragma once

// Flag: the cloth entity a flag pole or a flag carrier shows on the flag proxy of its model. Its
// carrier places it on the proxy and steps it every step; the flag steps its cloth (a grid of
// mass points under gravity and the landscape's wind, fastened along the pole) and, when drawn,
// bends the vertices of its type's fabric selection ("selectionFabric") to the cloth and wears
// the carried texture on the selection's faces.
//
// Main thread only.

#include <memory>

#include "core/containers/ref_count.hpp"
#include "entity/entity.hpp"
#include "model/animation/animation_section.hpp"
#include "sim/effects/particles/cloth.hpp"

class Texture;

class Flag : public Entity {
  SIM_CLASS_TOKEN(Flag, Entity)
  Flag(EntityType* type, ObjectId id);
  ~Flag() override;
  // Replaces the texture when it differs (null shows the model's own).
  void SetTexture(Texture* texture) override;
  Texture* GetTexture() const { return texture_.GetRef(); }

  // Whether the cloth exists; when level 0 of the model is loaded the cloth is made at the
  // transform first, else its load is asked for and the answer is false.
  bool IsReady(const Matrix4P& transform);
  // Makes the cloth at rest at the transform when level 0 has the fabric selection; without it
  // the flag stays undeformed.
  void InitCloth(const Matrix4P& transform);
  // The entity's step; then the cloth follows the flag's transform and speed (set by the
  // carrier before) under the landscape's wind.
  void Simulate(float deltaT, int precision) override;
  // Places the flag on the carrier's proxy and steps it.
  void SimulateOnCarrier(const Matrix4P& transform, float deltaT, int importance);
  const Cloth* GetCloth() const { return cloth_.get(); }
  Cloth* GetCloth() { return cloth_.get(); }

  // The fabric's vertices and their normals follow the cloth (unless the engine skins the
  // level), its faces take the texture, then the entity's own animation runs.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;

private:
  std::unique_ptr<Cloth> cloth_;
  Ref<Texture> texture_;
};

class FlagType : public EntityType {
  SIM_CLASS_TOKEN(FlagType, EntityType)
  using EntityType::EntityType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(FlagType)); }
  // Also reads the cloth parameters ("CfgCloth" >> "flag") and names the fabric selection.
  void InitShape() override;
  void DeinitShape() override;
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;
  // The selection named by "selectionFabric".
  const AnimationSection& Fabric() const { return fabric_; }
  // The box of the fabric selection's vertices in the first level (x, y) becomes the cloth's
  // rectangle; nothing without levels or without the selection there.
  void ComputeFabricRect();

  ClothParams cloth;

private:
  AnimationSection fabric_;
};
