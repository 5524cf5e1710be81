// The scene's quality settings: the five player settings, their profile keys and the quality
// levels that set them all at once.

#include <algorithm>
#include <cmath>

#include "app/user_config.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/memory/mem_functions.hpp"
#include "render/scene.hpp"
#include "terrain/landscape.hpp"

namespace {

// Quality levels come in steps of 256; their table index runs from -1 (lowest) to 3.
constexpr int kLevelStep = 256;
// This table, the shadings and the complexities are indexed by the level index plus one, lowest
// level first. A default visibility of 1600 gives 1000, 1200, 1600, 2400 and 3600.
constexpr float kViewFactors[5] = {0.625f, 0.75f, 1.0f, 1.5f, 2.25f};
constexpr int kShadings[5] = {0, 3, 7, 10, 100};
constexpr float kComplexities[5] = {150000.0f, 200000.0f, 300000.0f, 300000.0f, 500000.0f};
// The reverse mapping also knows a complexity no level sets.
constexpr float kComplexityList[5] = {1000000.0f, 500000.0f, 300000.0f, 200000.0f, 150000.0f};
// Runs from high to low, as does the complexity list above, so the first match in GetQualityLevel
// is the highest level the setting reaches.
constexpr int kShadingList[5] = {100, 10, 7, 3, 0};

constexpr float kTerrainGridMin = 0.5f;
constexpr float kTerrainGridMax = 100.0f;

// Level 0 gives -1, 256 gives 0 and 512 gives 1; levels outside the table are clamped to its ends.
int LevelIndex(int level) { return std::clamp((level >> 8) - 1, -1, 3); }

// A number of the class, or the fallback when it is missing or not a number.
float ReadFloat(const ParamEntry& owner, const char* name, float fallback) {
  const ParamEntryPtr entry = owner.FindEntry(name);
  if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return fallback;
  return entry->GetFloat();
}
int ReadInt(const ParamEntry& owner, const char* name, int fallback) {
  const ParamEntryPtr entry = owner.FindEntry(name);
  if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return fallback;
  return entry->GetInt();
}

int RoundToInt(float x) { return static_cast<int>(std::lrint(x)); }

}  // namespace

// The order matters: the defaults come first because the quality level scales them, then the level
// fills all five settings, and last the profile overrides those it names. A key missing from the
// profile keeps the level's value.
void Scene::LoadSettings(const ParamFile& profile, const ParamFile& userConfig) {
  const ParamEntryPtr defaults = MainConfig().FindEntry("CfgDefaultSettings");
  if (defaults.NotNull() && defaults->IsClass()) {
    viewSettings_.defaultVisibility = ReadFloat(*defaults, "defaultVisibility", viewSettings_.defaultVisibility);
    viewSettings_.defaultTerrainGrid = ReadFloat(*defaults, "defaultTerrainGrid", viewSettings_.defaultTerrainGrid);
  }
  SetQualityLevel(engine_ ? engine_->GetVideoQualityLevel() : 512);
  SetViewDistance(ReadFloat(profile, "viewDistance", viewSettings_.viewDistance));
  SetTerrainGrid(ReadFloat(profile, "terrainGrid", viewSettings_.terrainGrid));
  sceneComplexity_ = ReadFloat(profile, "sceneComplexity", sceneComplexity_);
  SetSceneComplexity(sceneComplexity_);
  shadingQuality_ = ReadInt(profile, "shadingQuality", shadingQuality_);
  shadowQuality_ = ReadInt(profile, "shadowQuality", shadowQuality_);
  if (engine_) {
    // Qualities below 3 pass 0 to the engine; 3 becomes 1 and 4 becomes 2.
    engine_->SetShadowQualityLevel(shadowQuality_ < 3 ? 0 : shadowQuality_ - 2);
    // The engine applies what is pending (the shadow map of that quality).
    engine_->Commit();
  }
}

void Scene::SaveSettings(ParamFile& profile) const {
  if (GMemFunctions && GMemFunctions->IsOutOfMemoryReported()) return;
  profile.Add("sceneComplexity", sceneComplexity_);
  profile.Add("shadingQuality", static_cast<int>(shadingQuality_));
  profile.Add("shadowQuality", static_cast<int>(shadowQuality_));
  profile.Add("viewDistance", viewSettings_.viewDistance);
  profile.Add("terrainGrid", viewSettings_.terrainGrid);
}

// The lowest level also doubles the terrain grid and sets shadow quality 0, while the others use
// the default grid and 3. Level 768 has table position 3: view factor 1.5, shading 10 and
// complexity 300000.
void Scene::SetQualityLevel(int level) {
  const int i = LevelIndex(level) + 1;
  SetViewDistance(kViewFactors[i] * viewSettings_.defaultVisibility);
  SetTerrainGrid(i == 0 ? viewSettings_.defaultTerrainGrid * 2.0f : viewSettings_.defaultTerrainGrid);
  SetShadingQuality(static_cast<float>(kShadings[i]));
  SetShadowQuality(i == 0 ? 0 : 3);
  SetSceneComplexity(kComplexities[i]);
}

// Estimates a level index from each setting and keeps the highest, so one raised setting lifts the
// whole result. With the settings of level 512, view distance, complexity and shading each give 1
// and shadows give 0, which returns (1 + 1) * 256 = 512.
int Scene::GetQualityLevel() const {
  const float v = viewSettings_.viewDistance;
  const float dv = viewSettings_.defaultVisibility;
  int c = -1;
  for (int k = 0; k < 5; k++) {
    if (kViewFactors[k] * dv * 1.1f > v) {
      c = k - 1;
      break;
    }
  }
  // Covers distances beyond the table: at four times the default the loop finds nothing, and the
  // rounded ratio gives 4.
  if (v > dv * 1.05f) c = std::max(c, RoundToInt(v / dv));
  const float grid = viewSettings_.terrainGrid;
  const float defaultGrid = viewSettings_.defaultTerrainGrid;
  // Each halving of the default grid adds a level: a default of 10 with a grid of 5 gives 1 + 1 =
  // 2.
  if (defaultGrid > grid) c = std::max(c, RoundToInt(std::log(defaultGrid / grid) / std::log(2.0f)) + 1);
  const int s = shadowQuality_;
  if (s < 3) {
    c = std::max(c, s - 2);
  } else if (s == 3) {
    c = std::max(c, 0);
  } else {
    c = std::max(c, s - 1);
  }
  int a = 0;
  for (int k = 0; k < 5; k++) {
    // The factor 0.8 leaves room for values slightly below a listed one: 300000 fails against
    // 800000 and 400000 but passes 240000, so a is 2.
    if (sceneComplexity_ > 0.8f * kComplexityList[k]) {
      a = k;
      break;
    }
  }
  int b = 0;
  for (int k = 0; k < 5; k++) {
    if (kShadingList[k] <= shadingQuality_) {
      b = k;
      break;
    }
  }
  int m = std::max({-1, 3 - a, 3 - b});
  if (m > 2) m++;
  c = std::max(c, m);
  return (c + 1) * kLevelStep;
}

void Scene::SetViewDistance(float distance) {
  viewSettings_.viewDistance = distance;
  if (worldLink_) worldLink_->UpdateViewDistance();
  // The suggestion is what the video options show beside the setting; nothing here uses it.
  (void)SuggestTerrainGrid();
}

// Tries grids of 3.125, 6.25, 12.5 and 25 and returns the finest whose estimated cost fits both
// the performance and the memory budget, or 30 when none does. A view distance of 1000 at grid
// 12.5 costs 1152 + 1280 = 2432, which needs a performance of about 7.5 and 1945600 bytes.
float Scene::SuggestTerrainGrid() const {
  const float performance = GUserConfig.performanceClass * 0.5f;
  const double memory = static_cast<double>(MemoryLimit) * 0.33;
  const float v = viewSettings_.viewDistance;
  for (float g = 3.125f; g < 30.0f; g *= 2.0f) {
    const float cells = v / g;
    const float e = (1.0f / g) * 50.0f * v * 0.36f * 0.8f + cells * cells * 0.2f;
    if (performance >= e / 324.0f && memory >= static_cast<double>(e) * 800.0) return g;
  }
  return 30.0f;
}

void Scene::SetTerrainGrid(float grid) {
  // Written so that a NaN takes the lower bound.
  if (!(grid > kTerrainGridMin)) grid = kTerrainGridMin;
  if (!(grid < kTerrainGridMax)) grid = kTerrainGridMax;
  viewSettings_.terrainGrid = grid;
  if (worldLink_) worldLink_->UpdateViewDistance();
  if (landscape_) landscape_->UpdateTerrainLodBias();
}

// The complexity is a divisor and has to be above zero. Lower values raise the three factors, the
// far one most and without an upper bound: 300000 gives about 5.9 far, 2.1 middle and 1.8 near.
// None falls below 1.
void Scene::SetSceneComplexity(float complexity) {
  sceneComplexity_ = complexity;
  lodFar_ = std::max(1.0f, std::pow(3000000.0f / complexity, 0.77f));
  lodMiddle_ = std::clamp(std::pow(1200000.0f / complexity, 0.55f), 1.0f, 4.0f);
  lodNear_ = std::clamp(std::pow(1000000.0f / complexity, 0.5f), 1.0f, 2.0f);
}
