// Island switch and the world's initialisation for an island: the landscape, the island's
// weather and date, its airports and sounds, the default weather, the viewer mode's start and
// the per-mission interface reset. Main thread only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/progress.hpp"
#include "app/startup_options.hpp"
#include "audio/sound_scene.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_helpers.hpp"
#include "core/files/file_server.hpp"
#include "core/math/matrix3.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "core/strings/rstring.hpp"
#include "ingame_ui/in_game_ui.hpp"
#include "model/shape_bank.hpp"
#include "net/network_manager.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/sequential/script.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/ai_utils.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"
#include "world/frame/frame_draw_lists.hpp"
#include "world/frame/view_distances.hpp"
#include "world/init/mission_flow_functions.hpp"
#include "world/init/world_init_config.hpp"
#include "world/scripts/object_init_statements.hpp"
#include "world/time/clock.hpp"
#include "world/world.hpp"

using world_init::FindIslandClass;
using world_init::FindMember;
using world_init::ReadFloat;
using world_init::ReadText;

namespace {

// After this many island switches the engine flushes every texture, not only the unused ones,
// so that textures kept alive across switches cannot pile up.
constexpr int kSwitchesBetweenFlushes = 10;
constexpr int kSwitchWatchdogMs = 900000;
constexpr float kWeatherChangePeriod = 1800.0f;
// The camera over a freshly loaded island stands this high above the surface.
constexpr float kIslandCameraHeight = 20.0f;
// The auxiliary distance of the camera's near shadow range is limited to this (metres).
constexpr float kNearShadowMax = 70.0f;

ParamEntryPtr DefaultWorldClass() { return FindIslandClass("DefaultWorld"); }

// One report line for the world file just loaded: its name, its land grid and its static
// objects. A streamed world's objects are counted from the byte ranges of its cells (a record
// is 56 bytes, 60 from version 14 on) without loading them; a world without streaming holds
// them all in its cells.
void ReportLoadedWorld(const Landscape& landscape, const ParamEntryPtr& island) {
  const RStringCT file = ReadText(island, "worldName");
  if (file.IsEmpty()) return;
  const int range = landscape.GetLandRange();
  int64_t objects = 0;
  LandscapeObjectSource* source = landscape.GetObjectSource();
  const int64_t record = source && source->Version() >= 14 ? 60 : 56;
  for (int z = 0; z < range; z++) {
    for (int x = 0; x < range; x++) {
      int64_t start = 0, end = 0;
      if (source) {
        if (source->GetCellRange(x, z, start, end) && end > start) objects += (end - start) / record;
      } else if (const ObjectListFull* list = landscape.GetObjectCell(x, z)) {
        objects += list->Size();
      }
    }
  }
  LogMessage("World %s loaded: %d x %d cells, %lld static objects", file.CStr(), range, range,
             static_cast<long long>(objects));
}

RStringCT DefaultSkyTexture(const char* key) {
  RStringCT name = ReadText(DefaultWorldClass(), key);
  name.Lower();
  return name;
}

}  // namespace

void World::SwitchLandscape(const char* name) {
  if (name == nullptr) name = "";
  // The current world name has a fixed capacity; a longer island name could never be the
  // current one, so it is refused before anything is torn down.
  if (std::char_traits<char>::length(name) > StartupOptions::kWorldNameChars) {
    LogMessage("Island name too long: %s", name);
    return;
  }
  // Step 1.
  GetSoundScene().ResetEnvironment();
  GlobalFreezeWatchdog().SetTimeout(kSwitchWatchdogMs);
  ClearAndReset();
  scene_.ReleaseCameraLists();

  // Step 2.
  Landscape* landscape = scene_.GetLandscape();
  if (landscape == nullptr) {
    LogMessage("No landscape");
    return;
  }

  // Step 3.
  const int previous = islandSwitchCount_++;
  bool flushAll = false;
  if (previous >= kSwitchesBetweenFlushes) {
    islandSwitchCount_ = 0;
    flushAll = true;
  }

  // Step 4.
  RStringCT lowerName(name);
  lowerName.Lower();
  const RStringCT& loaded = landscape->GetWorldName();
  const bool sameIsland = !loaded.IsEmpty() && CompareNoCase(lowerName.CStr(), loaded.CStr()) == 0;

  if (!sameIsland) {
    // Step 5.
    landscape->ReleaseIsland();
    if (engine_ != nullptr) engine_->ReleaseTextures(flushAll);
    GetNetworkManager()->OnLandscapeChanged();
    ReleaseCachedMemory();
    GStartupOptions.WorldName = name;
    ParamEntryPtr island = FindIslandClass(name);
    if (island.IsNull()) island = DefaultWorldClass();
    if (island.NotNull()) LoadGeography(*island);
    // The landscape files the island's named places into this world's tree as it reads them.
    LinkLandscape(landscape);
    const int loaded = landscape->LoadWorld(name, island);
    // The cells the world file marks stay loaded for the whole mission.
    landscape->LoadStartCells();
    if (loaded == 0) ReportLoadedWorld(*landscape, island);
    InitLandscape(landscape);
    // The island's named places replaced the last island's as the landscape read the class.
    float x = 0.0f, z = 0.0f;
    const ParamEntryPtr center = FindMember(island, "centerPosition");
    if (center.NotNull() && center->IsArray() && center->GetSize() >= 2) {
      x = (*center)[0].GetFloat();
      z = (*center)[1].GetFloat();
    }
    Matrix3 orientation;
    orientation.SetIdentity();
    PlaceSceneCamera(Vector3(x, landscape->SurfaceY(x, z) + kIslandCameraHeight, z), orientation);
    GetFileServer()->WaitForAll();
  } else {
    // Step 6.
    landscape->ReleaseCells();
    ResetWithTerrainSounds();
    landscape->ResetObjects();
    landscape->RegisterStaticEntities();
    if (map_ == nullptr) {
      mapShown_ = 0;
      waitUntil_ = 0;
      SetOverlayDisplay(nullptr);
    }
    if (engine_ != nullptr) engine_->ReleaseTextures(flushAll);
    GetNetworkManager()->OnLandscapeChanged();
    ReleaseCachedMemory();
    // The reset above emptied the airports and set the default date; the island stays loaded,
    // so its own airports, weather and date are taken again, as a switch to another island
    // would take them.
    const ParamEntryPtr island = FindIslandClass(GStartupOptions.WorldName.c_str());
    if (island.NotNull()) {
      ApplyIslandDefaults(island);
      RebuildAirports(island);
    }
  }

  // The per-world refresh of the models: the bank's table shrinks to what it holds and every
  // live model chooses its vertex-buffer kind again.
  ShapeBank::Global().Refresh(ResetShapeLoadState);

  // Step 7.
  GViewDistances.viewDistance = 900.0f;
  GViewDistances.landscapeViewDistance = 900.0f;
  GViewDistances.objectViewDistance = 900.0f;
  GViewDistances.shadowDistance = 600.0f;
  GViewDistances.landscapeDetailDistance = 250.0f;
  landscape->SimulateWeather(0.0f);
  RunStepCallbacks();
}

void World::RunStepCallbacks() {
  // By index: a callback may add another, which then runs in the same pass.
  for (size_t i = 0; i < stepCallbacks_.size(); i++) {
    const std::function<void()> callback = stepCallbacks_[i];
    if (callback) callback();
  }
}

void World::PlaceSceneCamera(const Vector3& position, const Matrix3& orientation) {
  Camera* camera = scene_.GetCamera();
  camera->SetOrientation(orientation);
  camera->SetPosition(position);
  const float hTan = engine_ != nullptr ? engine_->HorizontalTangent() : 1.0f;
  const float vTan = engine_ != nullptr ? engine_->VerticalTangent() : 0.75f;
  const float fov = GCameraDefaults.fieldOfView;
  const float shadow = GViewDistances.shadowDistance;
  camera->SetPerspective(GCameraDefaults.nearPlane, GCameraDefaults.farPlane, hTan * fov, vTan * fov, shadow,
                         std::min(shadow, kNearShadowMax), GCameraDefaults.farPlane);
  camera->UpdateProjection(engine_);
}

void World::PrepareSceneOnce(Object* cameraObject) {
  FrameDrawLists lists;
  scene_.PrepareOnce(lists, cameraObject);
}

void World::RebuildAirports(const ParamEntryPtr& island) {
  ClearAirports();
  AddAirport(*island);
  const ParamEntryPtr secondary = FindMember(island, "SecondaryAirports");
  if (secondary.NotNull() && secondary->IsClass()) {
    for (int i = 0; i < secondary->GetEntryCount(); i++) {
      const ParamEntryPtr entry = secondary->GetEntry(i);
      if (entry.IsNull() || !entry->IsClass()) continue;
      AddAirport(*entry);
    }
  }
  airports_.shrink_to_fit();
}

void World::InitLandscape(Landscape* landscape) {
  // Step 1.
  ClearAndReset();
  // Steps 2 and 3.
  const ParamEntryPtr island = FindIslandClass(GStartupOptions.WorldName.c_str());
  if (island.NotNull()) {
    ApplyIslandDefaults(island);
    ProgressRefresh();
    RebuildAirports(island);
  } else {
    ResetWeather();
    if (!IsDedicatedServer()) {
      // Looking along the x axis, upright.
      PlaceSceneCamera(Vector3(0.0f, 10.0f, 0.0f),
                       Matrix3(Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)));
    }
  }
  // Step 4.
  const RStringCT sky = DefaultSkyTexture("skyTexture");
  const RStringCT skyR = DefaultSkyTexture("skyTextureR");
  scene_.Init(engine_, landscape, sky.CStr(), skyR.CStr());
  ProgressRefresh();
  // Step 5: the in-game interface when missing (the compass and the watch come with the
  // interface layer); it reads its configuration now.
  if (!ui_) ui_ = std::make_unique<InGameUI>();
  ProgressRefresh();
  // Step 6.
  TheScene = &scene_;
  TheLandscape = landscape;
  if (landscape != nullptr) landscape->SetElevationOffset(elevationOffset_);
  LinkLandscape(landscape);
  // The landscape's buildings, churches and fountains are stepped with the world's entities.
  if (landscape != nullptr) landscape->RegisterStaticEntities();
  ClearAmbientLife();
  // Step 7. An island without environment sounds plays none: the previous island's manager
  // goes with it.
  if (island.NotNull() && landscape != nullptr) {
    landscape->SetSoundsClass(FindMember(island, "Sounds"));
    landscape->CreateSoundSources(*island);
    ProgressRefresh();
    const ParamEntryPtr envSounds = FindMember(island, "EnvSounds");
    if (envSounds.NotNull() && envSounds->IsClass()) {
      InitEnvSounds(*envSounds);
    } else {
      SetEnvSounds(nullptr);
    }
    ProgressRefresh();
  }
  // Step 8.
  ProgressRefresh();
  PrepareSceneOnce(nullptr);
  if (landscape != nullptr) landscape->RebuildDrawCaches();
  ProgressRefresh();
  // Step 9.
  mapShown_ = 0;
  ShowMap(false);
  forceMap_ = 0;
  mapForced_ = 0;
}

void World::ResetLighting() {
  lightingTimer_ = 0;
  lightingDirty_ = 1;
  if (engine_ != nullptr) engine_->LightingChanged();
  ClearSupersonicEntities();
}

void World::HandWeatherToLandscape() {
  if (TheLandscape == nullptr) return;
  TheLandscape->SetOvercast(actualOvercast_, 1);
  TheLandscape->SetFog(actualFog_);
}

void World::RecomputeLighting(bool resetLandscapeWeather) {
  RecalculateSunMoon();
  scene_.UpdateLighting(1.0f, TheLandscape);
  RecalculateSunMoon();
  if (TheLandscape == nullptr) return;
  if (resetLandscapeWeather) TheLandscape->ResetWeather();
  HandWeatherToLandscape();
  scene_.RefreshLights();
}

void World::ApplyIslandDefaults(const ParamEntryPtr& islandClass) {
  // Step 1.
  actualOvercast_ = ReadFloat(islandClass, "startWeather", 0.3f);
  wantedOvercast_ = ReadFloat(islandClass, "forecastWeather", actualOvercast_);
  actualFog_ = ReadFloat(islandClass, "startFog", 0.0f);
  wantedFog_ = ReadFloat(islandClass, "forecastFog", actualFog_);
  // Step 2.
  weatherTime_ = 0.0f;
  nextWeatherChange_ = kWeatherChangePeriod;
  eyeAccommodation_ = 1.0f;
  speedOvercast_ = std::fabs(wantedOvercast_ - actualOvercast_) / kWeatherChangePeriod;
  speedFog_ = std::fabs(wantedFog_ - actualFog_) / kWeatherChangePeriod;
  nearImportanceTime_ = farImportanceTime_ = 0;
  aperture_ = -1.0f;
  camUseNVG_ = camUseTi_ = 0;
  tiMode_ = 0;
  // Step 3.
  ResetLighting();
  ClearFlybySounds();
  // Step 4: the time of day with a fixed date, the date with a fixed time. ParseDateTime adds
  // half a second to each, so the sum carries one second, which keeps it off a tick boundary.
  const RStringCT startTime = ReadText(islandClass, "startTime", "0:00");
  const RStringCT startDate = ReadText(islandClass, "startDate", "1/1/2000");
  // A text with a number too large to read (a report line names it) counts as the default.
  int unusedYear = 0;
  bool valid = true;
  float timeOfDay = ParseDateTime("1/1/2000", startTime.CStr(), unusedYear, &valid);
  if (!valid) timeOfDay = ParseDateTime("1/1/2000", "0:00", unusedYear);
  int year = 2000;
  float date = ParseDateTime(startDate.CStr(), "0:00", year, &valid);
  if (!valid) date = ParseDateTime("1/1/2000", "0:00", year);
  if (year < 100) year += 2000;
  GClock.SetTime(timeOfDay, date, year);
  // Step 5.
  RecomputeLighting(false);
}

void World::ResetWeather() {
  wantedOvercast_ = actualOvercast_ = 0.3f;
  wantedFog_ = actualFog_ = 0.0f;
  weatherTime_ = 0.0f;
  nextWeatherChange_ = 0.0f;
  eyeAccommodation_ = 1.0f;
  speedOvercast_ = speedFog_ = 1.0f / 3600.0f;
  aperture_ = -1.0f;
  camUseNVG_ = camUseTi_ = 0;
  tiMode_ = 0;
  ResetLighting();
  ClearFlybySounds();
  for (auto& flag : overlayFlags_) flag = 0;
  GClock.SetTime(8.0f * Clock::kOneHour, 130.0f / 365.0f, 1985);
  RecomputeLighting(false);
}

void World::InitViewer(Landscape* landscape, Entity* cursorEntity) {
  // Step 1.
  const RStringCT sky = DefaultSkyTexture("skyTexture");
  const RStringCT skyR = DefaultSkyTexture("skyTextureR");
  scene_.Init(engine_, landscape, sky.CStr(), skyR.CStr());
  TheScene = &scene_;
  TheLandscape = landscape;
  LinkLandscape(landscape);
  // Step 2.
  ParamEntryPtr island = FindIslandClass(GStartupOptions.WorldName.c_str());
  if (island.IsNull()) island = DefaultWorldClass();
  if (landscape != nullptr) landscape->Reset(island);
  // Step 3.
  ResetWeather();
  PrepareSceneOnce(nullptr);
  if (landscape != nullptr) landscape->RebuildDrawCaches();
  // The entity-type bank's walk of the vehicle classes comes with the entity-type bank.
  ResetEnvironmentState();
  // Step 4.
  const std::string& file = GStartupOptions.FileArgument;
  const size_t dot = file.find_last_of('.');
  const size_t slash = file.find_last_of("\\/:");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && DiskFileExists(file.c_str())) {
    const std::string extension = file.substr(dot);
    if (CompareNoCase(extension.c_str(), ".t3d") == 0) {
      GetMissionFlowFunctions().ShowObjectViewer(file);
      PrepareSceneOnce(GetCameraObject());
      if (engine_ != nullptr) engine_->SceneChanged();
      return;
    }
    // Any other file names the island to show: its name without folder and extension.
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string island = file.substr(start, dot - start);
    GStartupOptions.FileArgument.clear();
    SwitchLandscape(island.c_str());
  }
  // Step 5.
  if (cursorEntity != nullptr) {
    cursorEntity->SetPosition(Vector3(2525.0f, 5.0f, 2925.0f));
    AddVehicle(cursorEntity);
    // The editor's scripts reach the cursor through this mission variable.
    missionNamespace_->VarSet("qxs_brakkor_cursor", ObjectScriptValue(cursorEntity), false);
    cameraOn_ = cursorEntity;
  }
  // Step 6.
  PrepareSceneOnce(GetCameraObject());
  if (landscape != nullptr) landscape->RefreshObjectLists();
  if (DiskFileExists("scripts\\editor.sqs")) {
    Ref<Script> script(new Script("editor.sqs", NilValue(), missionNamespace_.GetRef()));
    AddScript(script.GetRef(), true);
  }
}

void World::PrepareMissionStart(bool withPreload) {
  enableEndDialog_ = 1;
  for (auto& flag : overlayFlags_) flag = 0;
  aiFeatureMask_ = 3;
  ResetLighting();
  ClearFlybySounds();
  ResetFrameTiming();
  camShake_.Reset();
  if (ui_) ui_->Reset();
  if (withPreload) PreloadSceneDefault();
}
