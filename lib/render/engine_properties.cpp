/*
 * Answers the renderer's questions about the drawn world from the scene as it stands at the call.
 * Queries that need a landscape, camera, light or world link fetch it anew and pass the question
 * to the base class when it is missing, so they also work before an island is loaded. The fog and
 * fade arithmetic sits in two free functions that depend on their arguments alone.
 */
#include "render/engine_properties.hpp"

#include <algorithm>

#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "terrain/landscape.hpp"

namespace {

// The landscape the answers come from; null without a scene or before an island.
Landscape* SceneLandscape() { return TheScene ? TheScene->GetLandscape() : nullptr; }

}  // namespace

// The three branches for b meet at their borders: 6000 m gives 0.7, and both 2000 and 10000 m join
// without a jump.
FogParams SceneFogParams(float d) {
  float b;
  if (d < 2000.0f) {
    b = 0.5f;
  } else if (d > 10000.0f) {
    b = 0.9f;
  } else {
    b = 0.5f + (d - 2000.0f) * 0.00005f;
  }
  // ln(0.04) = -3.218876: the fog leaves 4 % of the colour at the distance for short views; the
  // band 200..300 m joins that to the fixed coefficient of long views.
  float c;
  if (d > 10000.0f) {
    c = -0.8f / d;
  } else if (d >= 300.0f) {
    c = -0.8f / 10000.0f;
  } else if (d > 200.0f) {
    // At 200 m this equals -3.218876 / 200, and at 300 m it is -0.8 / 10000, so c is continuous
    // with both neighbouring branches.
    c = ((d - 200.0f) * 0.024188759f - 3.218876f) / ((d - 200.0f) * 98.0f + 200.0f);
  } else {
    c = -3.218876f / d;
  }
  return FogParams{c, b * d, d};
}

// Slots i and i + 4 belong together: a distance and one over the width of the band that ends
// there. L = 1000 gives 600 with 1/400 and 1000 with 1/700; the fourth pair stays zero.
void SceneFadeRanges(float L, float D, float out[8]) {
  out[0] = 0.6f * L;
  out[4] = 1.0f / (0.6f * L - 0.2f * L);
  out[1] = D;
  // The band is at least 400 m wide, which decides for D below 2000: D = 1000 gives 1/600, D =
  // 3000 gives 1/2400.
  out[5] = 1.0f / (D - std::max(0.2f * D, 400.0f));
  out[2] = L;
  out[6] = 1.0f / (L - 0.3f * L);
  out[3] = out[7] = 0.0f;
}

// Without a landscape nothing is written, so the caller's arrays keep their contents.
void EngineProperties::PrepareWaterTexGen(float time, int stageCount, int* stageModes, float* offsetsU,
                                          float* offsetsV) {
  if (Landscape* landscape = SceneLandscape()) landscape->WaterTexGen(time, stageCount, stageModes, offsetsU, offsetsV);
}

void EngineProperties::GetWaveParams(float out[3]) const {
  if (const Landscape* landscape = SceneLandscape()) return landscape->GetWaveParams(out);
  EngineSceneProperties::GetWaveParams(out);
}

const Vector3& EngineProperties::GetCameraPosition() const {
  if (TheScene && TheScene->GetCamera()) return TheScene->GetCamera()->Position();
  return EngineSceneProperties::GetCameraPosition();
}

// The answer is the camera's screen projection, not its placement in the world.
const Matrix4P& EngineProperties::GetCameraFrame() const {
  if (TheScene && TheScene->GetCamera()) return TheScene->GetCamera()->ScreenProjection();
  return EngineSceneProperties::GetCameraFrame();
}

void EngineProperties::GetSeaParams(float out[4]) const {
  const Landscape* landscape = SceneLandscape();
  if (!landscape) return EngineSceneProperties::GetSeaParams(out);
  out[0] = landscape->GetSeaLevel();
  out[1] = static_cast<float>(landscape->GetSeaCount());
  out[2] = out[3] = 0.0f;
}

// Both the landscape and the world link are needed, since L comes from one and D from the other.
void EngineProperties::GetFadeRanges(float out[8]) const {
  const Landscape* landscape = SceneLandscape();
  const SceneWorldLink* link = TheScene ? TheScene->GetWorldLink() : nullptr;
  if (!landscape || !link) return EngineSceneProperties::GetFadeRanges(out);
  SceneFadeRanges(landscape->GetFadeBase(), link->DetailFadeDistance(), out);
}

float EngineProperties::GetSkyDetail() const {
  const Landscape* landscape = SceneLandscape();
  return landscape ? landscape->GetSkyDetail() : EngineSceneProperties::GetSkyDetail();
}

void EngineProperties::GetSkyColors(Color& sky, Color& skyReflected) const {
  const Landscape* landscape = SceneLandscape();
  const SunMoonLight* light = TheScene ? TheScene->GetSunMoonLight() : nullptr;
  if (!landscape || !light) return EngineSceneProperties::GetSkyColors(sky, skyReflected);
  landscape->GetSkyLighting(sky, skyReflected, -light->SunDirection().y);
}

// The landscape reports two resolutions, and the one for x stands for both.
float EngineProperties::GetTerrainResolution() const {
  const Landscape* landscape = SceneLandscape();
  if (!landscape) return EngineSceneProperties::GetTerrainResolution();
  int x = 0, z = 0;
  landscape->GetTerrainResolution(x, z);
  return static_cast<float>(x);
}

FogParams EngineProperties::GetFogParams(float distance) const { return SceneFogParams(distance); }

void EngineProperties::GetGrassParameters(float out[8]) const { std::fill(out, out + 8, 0.0f); }
