#pragma once

// Drawing helpers of armed entities: the text decals of a model selection (squad titles,
// number plates, house numbers) and the fade-in of the player's view.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "entity/entity_activity.hpp"

class Engine;
class Shape;

// One text decal: a polygon of the decal selection, at the mean of its vertices, facing along
// its normal, sized 0.4 x sqrt(|n|) with n the polygon's unnormalised normal.
struct TextDecal {
  Vector3 position;
  Vector3 normal;
  float size = 0.0f;
};
// The decals of the named selection of a level (none for a missing selection).
void BuildTextDecals(const Shape& level, const char* selection, AutoArray<TextDecal>& out);

// The fade-in of the player's view: while its entity is the player's, the black over the
// screen thins by kRate a second and the activity ends at 0; for anyone else it ends at once.
class ActivityFadeIn : public EntityActivity {
public:
  static constexpr float kRate = 3.0f;
  bool Simulate(Entity& entity, float deltaT, int precision) override;
  const char* GetClassName() const override { return "ActivityFadeIn"; }
  float GetAlpha() const { return alpha_; }
  // Covers the screen with black at the current alpha.
  void Draw(Engine& engine) const;

private:
  float alpha_ = 1.0f;
};
