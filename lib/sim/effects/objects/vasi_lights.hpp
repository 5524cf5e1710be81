#pragma once

// VASILights: the approach-slope indicator lights of an airfield. Seen from inside a 15-degree
// cone around the glide slope in front of the lights, their glow is white from above the slope
// and red from below it; from anywhere else (behind them, too far aside) they show nothing.
//
// Main thread only.

#include "core/math/color.hpp"
#include "model/animation/animation_section.hpp"
#include "sim/armed/entity_ai.hpp"

class VASILightsType : public EntityAIType {
  SIM_CLASS_TOKEN(VASILightsType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  // After the AI type's values: vasiSlope and the names of the white, red and off selections.
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // The three selections follow the model and its levels.
  void InitShape() override;
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;
  Object* CreateEntity(int creationFlag) override;
  // Approach lights stand out from far whatever the class says.
  float GetFeatureSize() const override { return 50.0f; }
  int TypeSize() const override { return static_cast<int>(sizeof(VASILightsType)); }

  // The glide slope as height per metre of approach (the slope direction is (0, slope, -1)).
  float vasiSlope = 0.0f;
  RStringCT selectionWhiteLight, selectionRedLight, selectionOffLight;
  AnimationSection whiteLight, redLight, offLight;
};

// What a viewer at model position p sees of lights whose box has the half-width and
// half-height given: 0 nothing (behind the lights, p.z >= 0, or more than 15 degrees from the
// slope direction), 1 white (on or above the slope), 2 red (below it).
int VasiLightState(const Vector3& p, float slope, float halfWidth, float halfHeight);

class VASILights : public EntityAI {
  SIM_CLASS_TOKEN(VASILights, EntityAI)
  VASILights(VASILightsType* type, ObjectId id);

  const VASILightsType* LightsType() const;
  // The model shows its lights off: the glow, a separate object, is what shows them lit.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  // The glow for a viewer at model position p and distance d, lit by a main light of the two
  // colours: the state (0: no glow, colour and intensity untouched), the glow colour and its
  // intensity, clamp((0.5 first + second brightness) x 5000, 500, 1.5e7) / d.
  int Glow(const Vector3& p, float d, const Color& mainFirst, const Color& mainSecond, Color& colour,
           float& intensity) const;
  static Color GlowColor(int state);
  // Below this distance the glow is as bright as at it: a camera at the lights must not make it
  // infinite.
  static constexpr float kMinGlowDistance = 1.0f;
  static float GlowIntensity(const Color& mainFirst, const Color& mainSecond, float d);
  // After the base: the glow the camera sees of the lights, lit by the scene's main light, is
  // queued with the scene's flares at the lights' position (alpha: the intensity).
  void PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape, const Matrix4P& parentTransform,
                                int level, int context, const DrawParameters& dp) override;
  // The glow is queued while the proxies are prepared, which the scene does for objects drawn
  // animated.
  bool NeedsAnimationForDrawing() const override { return true; }

  // Seen from far: 400^2 times the base size, and always counted with its four lights.
  static constexpr float kVisibleSizeFactor = 160000.0f;
  float GetVisibleSizeInverse() const { return 1.0f / kVisibleSizeFactor; }
  int GetVisibleLightCount() const { return 4; }
  float GetVisibleSizeFactor() const { return 1.0f; }
  int GetClassSize() const override { return static_cast<int>(sizeof(VASILights)); }
};
