#pragma once

// EngineProperties: the scene's answers to the renderer's questions about the world it draws
// (camera, water, sky, fade and fog). It holds nothing: every answer is read from TheScene, its
// camera and its landscape when asked, so it stays right across landscape switches.
//
// Main thread, and drawing jobs while the main thread waits for them.

#include "render_base/engine.hpp"

class EngineProperties final : public EngineSceneProperties {
public:
  void PrepareWaterTexGen(float time, int stageCount, int* stageModes, float* offsetsU, float* offsetsV) override;
  void GetWaveParams(float out[3]) const override;
  const Vector3& GetCameraPosition() const override;
  const Matrix4P& GetCameraFrame() const override;
  void GetSeaParams(float out[4]) const override;
  void GetFadeRanges(float out[8]) const override;
  float GetSkyDetail() const override;
  void GetSkyColors(Color& sky, Color& skyReflected) const override;
  float GetTerrainResolution() const override;
  FogParams GetFogParams(float distance) const override;

  // The renderer's queries for the grass, shore and water shaders. The landscape keeps none of
  // these values yet: each answers its neutral value (no grass bending, no shore wave, white
  // water of value 0, rough water).
  void GetGrassParameters(float out[8]) const;
  float GetShoreValue() const { return 0.0f; }
  void GetWaterColor(Color& color, float& value) const {
    color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    value = 0.0f;
  }
  // 0 rough .. 1 calm.
  float GetWaterCalmness() const { return 0.0f; }
};

// The fog of a view distance as the scene draws it (what GetFogParams answers).
FogParams SceneFogParams(float distance);
// The four fades of the fade-base distance L and the detail fade distance D.
void SceneFadeRanges(float fadeBase, float detailFadeDistance, float out[8]);
