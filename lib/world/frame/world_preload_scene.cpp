// Scene preloading behind a loading display before the player sees a new view, its per-frame
// form for multiplayer games, and the switch between the map and the game view.

#include <algorithm>
#include <cfloat>
#include <memory>

#include "core/diagnostics/app_frame_functions.hpp"
#include "render_base/engine.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "render/scene.hpp"
#include "ui/loading_screen_display.hpp"
#include "world/frame/frame_draw_lists.hpp"
#include "world/frame/view_distances.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/world.hpp"

namespace {

constexpr float kStartRadius = 100.0f;
constexpr float kRadiusGrowth = 1.2f;
constexpr float kTargetRadiusMin = 600.0f;
constexpr float kSliceMax = 0.2f;
constexpr float kScriptSlice = 0.05f;
constexpr float kPreloadQuality = 0.2f;
constexpr float kDefaultPreloadTime = 15.0f;
constexpr const char* kNotFreezeResource = "RscDisplayNotFreeze";

// Ticks are unsigned milliseconds that wrap: a deadline has passed once the signed distance to
// it is not positive.
bool Passed(uint32_t now, uint32_t deadline) { return static_cast<int32_t>(deadline - now) <= 0; }

}  // namespace

namespace {
float TargetRadius(const Scene& scene) {
  const float shadow = GViewDistances.shadowDistance;
  const float shadowReach = scene.GetShadowQuality() >= 1 ? std::max(shadow, 100.0f) + shadow : 0.0f;
  return std::max(std::max(shadowReach, GViewDistances.objectViewDistance), kTargetRadiusMin);
}
}  // namespace

// Runs a preload handler's script text in a variable space of its own; with withMaxTime the
// local "_maxTime" holds the preload's time limit.
static void RunPreloadHandler(World& world, const RStringCT& text, bool withMaxTime, float maxTime) {
  if (text.GetLength() == 0) return;
  GameState& state = GGameState();
  GameVarSpace vars;
  state.BeginContext(&vars);
  if (withMaxTime) state.VarSetLocal("_maxTime", GameValue(maxTime), false, false);
  state.Execute(text.CStr(), EvalOptions(), world.GetMissionNamespace());
  state.EndContext();
}

// One pass of the preload loop with radius r; true when all is ready for r.
static bool PreloadPass(World& world, Scene& scene, float r, float slice) {
  world.SimulateScripts(0.0f, kScriptSlice);
  world.CollectVisibleObjects(world.GetCameraObject(), true, r);
  {
    FrameDrawLists lists;
    scene.ReleaseCameraLists();
  }
  if (Engine* engine = world.GetEngine()) engine->PreloadStep();
  const WorldFrameState& frame = world.Frame();
  return world.IsCameraObjectReady() && world.IsLandscapeLoadIdle() &&
         world.GetFrameLandscape().PreloadAround(frame.camera.Position(), r, slice, kPreloadQuality,
                                                 world.GetCameraObject());
}

void World::PreloadScene(float maxTime) {
  WorldFrameState& frame = Frame();
  // Something must place the camera: a camera effect or the camera object.
  if (!scene_.GetCamera() || (!cameraEffect_ && !GetCameraObject())) return;
  if (!(maxTime >= 0.0f)) maxTime = 0.0f;
  RunPreloadHandler(*this, frame.onPreloadStarted, true, maxTime);
  if (mode_ == kModeSingle || mode_ == kModeIntro) {
    // The loading display: the world's loading screen, else one made for this preload alone
    // (it must not stay in the loading-screen slot, which would hold the simulation).
    std::unique_ptr<LoadingScreenDisplay> ownDisplay;
    if (!loadingScreen_) {
      ownDisplay = std::make_unique<LoadingScreenDisplay>("", kNotFreezeResource);
      ownDisplay->Activate();
    }
    PrepareCamera(nullptr, 0.0f);
    frame.preloadWait = nullptr;
    const float target = TargetRadius(scene_);
    const float slice = std::min(maxTime, kSliceMax);
    const uint32_t start = AppTickCount();
    const uint32_t limitMs = static_cast<uint32_t>(std::min(maxTime, 3600.0f) * 1000.0f);
    float r = kStartRadius;
    for (;;) {
      if (engine_ && engine_->IsDeviceLost()) break;
      const bool ready = PreloadPass(*this, scene_, r, slice);
      if (ready && r < target) {
        r = std::min(r * kRadiusGrowth, target);
      } else if (ready && frame.landscapePreload.IsComplete()) {
        break;
      }
      if (AppTickCount() - start > limitMs) break;
    }
    RunPreloadHandler(*this, frame.onPreloadFinished, false, 0.0f);
    if (engine_) engine_->LeavePreload();
    if (ownDisplay) ownDisplay->Deactivate();
    return;
  }
  // Multiplayer: the loading display covers the scene and the preload runs frame by frame.
  waitUntil_ = AppTickCount() + static_cast<uint32_t>(std::min(maxTime, 3600.0f) * 1000.0f);
  SetOverlayDisplay(new LoadingScreenDisplay("", kNotFreezeResource));
  frame.preloadWaitStore = PreloadWait();
  frame.preloadWaitStore.deadlineTick = waitUntil_;
  frame.preloadWaitStore.runFinishedHandler = true;
  frame.preloadWait = &frame.preloadWaitStore;
  preloadWait_ = true;
  mapShown_ = 0;
}

// Creatures are placed around the camera before the scene is loaded, so they are there when it
// shows rather than arriving at the edge of their areas over the first seconds.
void World::PreloadSceneDefault() {
  FillAmbientLife(GetCameraObject());
  PreloadScene(kDefaultPreloadTime);
}

bool World::PreloadSceneStep(PreloadWait& wait) {
  switch (wait.state) {
    case 0:
      PrepareCamera(nullptr, 0.0f);
      wait.state = 1;
      wait.radius = kStartRadius;
      wait.flag = 0;
      return false;
    case 1: {
      const float target = TargetRadius(scene_);
      const bool ready = PreloadPass(*this, scene_, wait.radius, kSliceMax);
      const bool late = Passed(AppTickCount(), wait.deadlineTick);
      if (ready && wait.radius < target) {
        wait.radius = std::min(wait.radius * kRadiusGrowth, target);
        if (late) wait.state = 2;
      } else if (ready || late) {
        wait.state = 2;
      }
      return false;
    }
    default:
      if (engine_) engine_->LeavePreload();
      return true;
  }
}

bool World::ShowMap(bool show) {
  const bool shown = mapShown_ != 0 && !preloadWait_;
  if (show == shown) return true;
  if (mapForced_ == 1 && !show) return true;
  if (!show) {
    if (mode_ == kModeSingle || mode_ == kModeIntro) {
      if (map_ && scene_.GetLandscape()) PreloadScene(1.0f);
      waitUntil_ = 0;
      mapShown_ = 0;
      return SetOverlayDisplay(nullptr);
    }
    waitUntil_ = AppTickCount() + 1000;
    SetOverlayDisplay(new LoadingScreenDisplay("", kNotFreezeResource));
    WorldFrameState& frame = Frame();
    frame.preloadWaitStore = PreloadWait();
    frame.preloadWaitStore.deadlineTick = waitUntil_;
    frame.preloadWait = &frame.preloadWaitStore;
    preloadWait_ = true;
    return true;
  }
  waitUntil_ = 0;
  mapShown_ = 1;
  return SetOverlayDisplay(nullptr);
}
