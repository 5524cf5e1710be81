#pragma once

// The scene's short-lived auxiliary objects: diagnostic arrows (temporary entities on the
// scene's arrow model) and light objects (cones and flares whose emissive colour follows the
// object's colour while they are drawn). Each is queued for one frame only.
//
// Main thread.

#include "core/math/color.hpp"
#include "entity/entity.hpp"
#include "entity/object_subclasses.hpp"

class LODShape;

// An entity of the "temp" type drawn with a given model, with object id -1.
class TempVehicle : public Entity {
  SIM_CLASS_TOKEN(TempVehicle, Entity)
  explicit TempVehicle(LODShape* shape);
  // Nothing moves it: it stands where it was put for its one frame.
  void Simulate(float deltaT, int precision) override {}
};

// The diagnostic arrow.
class SelArrow : public TempVehicle {
  SIM_CLASS_TOKEN(SelArrow, TempVehicle)
  explicit SelArrow(LODShape* shape) : TempVehicle(shape) {}
};

// A glowing object: while a level is drawn, its first material's emissive colour is multiplied
// by the object's colour, and put back afterwards (the material is shared by every light of
// the model).
class ObjectLight : public ObjectColored {
  SIM_CLASS_TOKEN(ObjectLight, ObjectColored)
  explicit ObjectLight(LODShape* shape);
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  void Deanimate(int level, bool engineSkinned) override;
  // Lights keep their detail: the level-of-detail factor is halved, at most 1.
  float AdjustLodFactor(float factor) const override { return factor * 0.5f < 1.0f ? factor * 0.5f : 1.0f; }
  const Color& SavedEmissive() const { return savedEmissive_; }

private:
  Color savedEmissive_{0.0f, 0.0f, 0.0f, 1.0f};
};
