#pragma once

// WorldFrameState: what the world keeps for preparing and drawing its frames: the scene's
// camera it places, the camera-relative transform, the landscape preload region, the optics post
// effects, the horizon buffer and the cell spans reused from frame to frame, the per-frame
// distribution list, the scene preload wait and the frame landscape in use.
//
// Owned by the World (made on first use, destroyed with it). Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "render/draw_lists.hpp"
#include "render_base/camera.hpp"
#include "world/frame/frame_landscape.hpp"
#include "world/frame/horizon_buffer.hpp"
#include "world/frame/post_effect_list.hpp"
#include "world/frame/preload_region.hpp"
#include "world/frame/view_cell_spans.hpp"

class Engine;
class Entity;

// The scene preload of a multiplayer game, stepped once per frame.
struct PreloadWait {
  int32_t state = 0;
  uint32_t startTick = 0;
  uint32_t deadlineTick = 0;
  float radius = 100.0f;
  uint8_t flag = 0;
  // Whether the onPreloadFinished handler runs when the wait ends (a scene preload asks for it,
  // the wait after closing the map does not).
  bool runFinishedHandler = false;
};

// One entry of the per-frame distribution list: a Vehicles entity near the scene camera.
struct DistributionEntry {
  Entity* entity = nullptr;
  float windSpeed = 0.0f;
};

struct WorldFrameState {
  // The budgets of the landscape preload region.
  static constexpr int kPreloadCellBudget = 100;
  static constexpr int kPreloadLoadBudget = 5;

  WorldFrameState(Engine* engine, Camera& camera) : engine(engine), camera(camera), defaultLandscape(nullptr) {}
  ~WorldFrameState() { postEffects.DestroyAll(engine); }

  FrameLandscape& Landscape() { return landscapeOverride ? *landscapeOverride : defaultLandscape; }

  Engine* engine;
  // The scene's camera, placed by frame preparation.
  Camera& camera;
  // The last camera transform in the camera object's frame.
  Matrix4P cameraRelative = M4Identity;
  // The external camera's clearance from its focus point, kept between frames; far until the
  // first external frame pulls it in.
  float externalCameraDistance = 1e10f;
  PreloadRegion landscapePreload{kPreloadCellBudget, kPreloadLoadBudget};
  PostEffectList postEffects;
  // The sight's requests of the last frame (kept to reuse their storage).
  AutoArray<PostEffectRequest> postEffectRequests;
  HorizonBuffer horizon;
  // The pass lists of the scene, kept with their capacities from frame to frame.
  SceneDrawLists drawLists;
  ViewCellSpans spans;
  AutoArray<DistributionEntry, MemAllocLocal<DistributionEntry, 32>> distributionGrid;
  // The multiplayer preload in progress, or null.
  PreloadWait* preloadWait = nullptr;
  PreloadWait preloadWaitStore;
  // The handlers run around a synchronous scene preload (script text); empty when unset.
  RStringCT onPreloadStarted;
  RStringCT onPreloadFinished;
  // The underwater factor of the last prepared camera.
  float underwater = 0.0f;
  bool hudDrawn = false;
  // Key repeat for the displays: per key the tick of its last repeat (0: none yet); per
  // controller button whether it was held at the last dispatch.
  uint32_t keyLastRepeat[256] = {};
  bool controllerHeld[32] = {};
  LandscapeFrameAdaptor defaultLandscape;
  FrameLandscape* landscapeOverride = nullptr;
};
