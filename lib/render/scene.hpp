#pragma once

// Scene: what one frame draws. Least form: the current camera, the landscape it is drawn over
// (null until an island is loaded), the sky texture names and the level-of-detail factor. The
// render front grows it into the scene with its object lists, lights and shadows.
//
// Main thread only. The world embeds one scene for its lifetime.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/math/color.hpp"
#include "core/strings/rstring.hpp"
#include "model/lod_shape.hpp"
#include "render_base/engine.hpp"
#include "render_base/light_reflector.hpp"
#include "render_base/camera.hpp"

class FrameDrawLists;
class Landscape;
class Object;
class ObjectDrawServices;
class SceneDrawServices;

// The player's and the multiplayer game's view settings the scene keeps (metres).
struct SceneViewSettings {
  // Single-player settings ("viewDistance", "terrainGrid").
  float viewDistance = 1200.0f;
  float terrainGrid = 25.0f;
  // The multiplayer game's defaults ("defaultVisibility", "defaultTerrainGrid").
  float defaultVisibility = 1600.0f;
  float defaultTerrainGrid = 25.0f;
};

// One entry of the scene's draw queue.
struct SceneDrawItem {
  enum Kind : uint8_t { kLandObject, kRun, kPlaced, kParticle, kFullPlacement, kProxy };
  Object* object;   // the object, or the first of a run
  int32_t count;    // objects in a run, else 1
  int32_t first;    // a run: the index of its first object in the scene's run list; a proxy:
                    // the index of its placement in the scene's proxy list
  int16_t level;    // level of detail; -1 lets the scene choose, 127 none, 255 always-present
  uint8_t clip;     // clip flags
  uint8_t near;     // near flag
  Kind kind;
};

// The level index that means "no level of detail chosen".
constexpr int kNoLevel = 127;

// The nearest drawn object of a draw list: the smallest of its objects' squared camera
// distances, 3.4028235e38 for an empty list. The projection set-up takes the smallest over
// several lists for its near plane.
float NearestDrawnDistance2(const float* distances2, int count);

class Scene {
public:
  // The scene answers object drawing's questions while it lives (SceneDrawServices).
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Takes the engine, a landscape (may be null) and the sky and reflected sky texture names.
  void Init(Engine* engine, Landscape* landscape, const char* skyTexture, const char* skyTextureR) {
    engine_ = engine;
    landscape_ = landscape;
    skyTexture_ = skyTexture;
    skyTextureR_ = skyTextureR;
  }

  Engine* GetEngine() const { return engine_; }
  Landscape* GetLandscape() const { return landscape_; }
  void SetLandscape(Landscape* landscape) { landscape_ = landscape; }
  Camera* GetCamera() const { return camera_.get(); }
  const RStringCT& GetSkyTexture() const { return skyTexture_; }
  const RStringCT& GetSkyTextureR() const { return skyTextureR_; }

  float GetLODFactor() const { return lodFactor_; }
  // How much night it is, 0..1, from the scene's main light; the scene has no lights yet.
  float GetNightFactor() const { return 0.0f; }
  void SetLODFactor(float factor) { lodFactor_ = factor; }
  // The shape's level for the squared distance to the camera and the screen area, chosen with
  // the scene's detail factor; kNoLevel when the shape has no level ready (or there is none).
  int ShapeLevelFromDistance2(const LODShape* shape, float distance2, float area) const {
    const int level = shape ? shape->FindLevelByDistance2(distance2, area, lodFactor_) : -1;
    return level < 0 ? kNoLevel : level;
  }

  // Releases the camera-dependent object lists: the draw queue is emptied, its block kept, and
  // the objects handed in for this frame only are let go.
  void ReleaseCameraLists();

  // The model diagnostic drawing shows markers with (none until the content sets one).
  LODShape* GetArrowModel() const { return arrowModel_.GetRef(); }
  void SetArrowModel(LODShape* shape) { arrowModel_ = shape; }
  // Draws the object in the current frame: the scene holds it until its camera lists are
  // released.
  void DrawObjectThisFrame(Object* object);
  const RefArray<Object>& FrameObjects() const { return frameObjects_; }

  // ---- View settings and limits the world's frame reads
  SceneViewSettings& ViewSettings() { return viewSettings_; }
  const SceneViewSettings& ViewSettings() const { return viewSettings_; }
  // Fog distance (metres): how far the scene fades out.
  float GetFogDistance() const { return fogDistance_; }
  void SetFogDistance(float distance) { fogDistance_ = distance; }
  // Shadow quality (0 = shadows off) and the scene's own shadow distance limit.
  int GetShadowQuality() const { return shadowQuality_; }
  void SetShadowQuality(int quality) { shadowQuality_ = quality; }
  float GetShadowLimit() const { return shadowLimit_; }
  void SetShadowLimit(float limit) { shadowLimit_ = limit; }
  // The farthest distance at which objects are drawn, from the scene's own settings.
  float GetObjectLimit() const { return objectLimit_; }
  void SetObjectLimit(float limit) { objectLimit_ = limit; }

  // Distance test of level selection: an object of the given size (metres) is worth drawing at
  // squared distance d2 while it covers at least the scene's smallest drawn angle.
  bool CanSeeSize(float d2, float size) const {
    const float reach = size * kSizeReach * lodFactor_;
    return d2 <= reach * reach;
  }
  // Distance test of a level group with its squared-distance limit.
  bool WithinLimit(float d2, float limit2) const { return d2 <= limit2 * lodFactor_ * lodFactor_; }

  // ---- The draw queue of the current frame (kept between frames, so it does not allocate once
  // warmed up).
  void QueueLandObject(Object* object, int level, int clip, bool near) {
    Queue(object, 1, level, clip, near, SceneDrawItem::kLandObject);
  }
  // A run of `count` objects of one level group: objectAt(i) gives the i-th (null ones are
  // left out). An empty run queues nothing.
  template <class ObjectAt>
  void QueueRun(int count, int level, int clip, bool near, ObjectAt&& objectAt) {
    const int first = runObjects_.Size();
    for (int i = 0; i < count; i++) {
      if (Object* object = objectAt(i)) runObjects_.Add(object);
    }
    const int n = runObjects_.Size() - first;
    if (n == 0) return;
    Queue(runObjects_[first], n, level, clip, near, SceneDrawItem::kRun, first);
  }
  // The objects of a queued run.
  Object* const* RunObjects(const SceneDrawItem& item) const {
    return item.kind == SceneDrawItem::kRun ? runObjects_.Data() + item.first : &item.object;
  }
  void QueuePlaced(Object* object, int level) { Queue(object, 1, level, 63, true, SceneDrawItem::kPlaced); }
  void QueueParticle(Object* object) { Queue(object, 1, -1, 63, false, SceneDrawItem::kParticle); }
  void QueueFullPlacement(Object* object, int clip) { Queue(object, 1, -1, clip, true, SceneDrawItem::kFullPlacement); }
  // A proxy drawn inside its parent's model, at its world transform and level, with the
  // parent (supplying skeleton and material parameters) and the parent's transform. Proxies of
  // proxies are taken up to a depth of kMaxProxyDepth.
  void QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent,
                  const Matrix4P& parentTransform);
  static constexpr int kMaxProxyDepth = 8;
  const AutoArray<SceneDrawItem>& DrawQueue() const { return drawQueue_; }

  // ---- The drawing passes of a frame. Each pass is marked as a named group on the engine (as
  // graphics debuggers show them), and the frames that only advance the scene's state are
  // counted.
  // The objects of the draw queue: each drawable object's level (the queued one, else the
  // scene's choice for its distance) on the immediate context; a run draws each of its objects.
  void DrawObjects();
  // What the first pass left for later (transparent objects, the sky's last layers).
  void DrawRemainingObjects() { MarkPass("scene remaining"); }
  // The end of the scene's frame: the texture requests the frame's drawing made are handed to
  // the texture bank.
  void FinishFrame();
  // A frame that is not drawn: the scene's state advances without drawing.
  void AdvanceState() { stateAdvances_++; }
  int GetStateAdvances() const { return stateAdvances_; }
  // The scene's statistic of its last drawn frame: the number of queued draw items.
  int32_t GetStatistic() const { return drawQueue_.Size(); }

  // Recomputes the scene's lights and their colours after a change of time. Least form: there
  // are no lights yet, so only the number of refreshes is kept.
  void RefreshLights() {
    lightRefreshes_++;
    Record("refreshLights");
  }
  int GetLightRefreshCount() const { return lightRefreshes_; }
  // The scene's cone lights, held until the scene goes (or the light is removed).
  void AddLight(LightReflector* light) {
    if (light) lights_.Add(Ref<LightReflector>(light));
  }
  void RemoveLight(LightReflector* light) { lights_.RemoveValue(light); }
  const RefArray<LightReflector>& Lights() const { return lights_; }
  // Updates the scene's lights from the sun and the moon over the landscape (may be null);
  // factor is the share of the change taken at once (1: all of it).
  void UpdateLights(float factor, Landscape* landscape) { Record("updateLights"); }
  // Prepares the scene once outside the frame loop (after an island or the viewer was set up),
  // for the camera object (may be null) with the world's scratch lists.
  void PrepareOnce(FrameDrawLists& lists, Object* cameraObject) {
    Record(cameraObject != nullptr ? "prepare object" : "prepare");
  }
  // Finishes the scene's pending work (drawing jobs queued with the lists) before its objects
  // go away.
  void FinishPending(FrameDrawLists& lists) { Record("finishPending"); }

  // The stand-in's record of the calls above, in order, so that callers' order can be read
  // back. Off by default (a running game would grow it every frame); while on it grows with
  // every call and callers clear it.
  void SetRecording(bool on) { recording_ = on; }
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

private:
  // One metre of object seen up to this many metres away.
  static constexpr float kSizeReach = 1000.0f;

  void MarkPass(const char* name) {
    if (!engine_) return;
    engine_->BeginDrawGroup(name);
    engine_->EndDrawGroup();
  }
  void Record(const char* call) {
    if (recording_) calls_.emplace_back(call);
  }
  void Queue(Object* object, int count, int level, int clip, bool near, SceneDrawItem::Kind kind, int first = 0) {
    drawQueue_.Add(SceneDrawItem{object, count, first, static_cast<int16_t>(level), static_cast<uint8_t>(clip),
                                 static_cast<uint8_t>(near ? 1 : 0), kind});
  }
  // Draws one object of a queue item (a copy: drawing may queue proxies), then hands its
  // level's proxies to the queue.
  void DrawQueuedObject(Object* object, const SceneDrawItem& item, const Vector3& eye);
  struct ProxyPlacement {
    Matrix4P transform;
    Matrix4P parentTransform;
    Object* parent;
    int depth;
  };

  std::unique_ptr<Camera> camera_;
  std::unique_ptr<SceneDrawServices> drawServices_;
  ObjectDrawServices* previousServices_ = nullptr;
  Engine* engine_ = nullptr;
  Landscape* landscape_ = nullptr;
  RStringCT skyTexture_;
  RStringCT skyTextureR_;
  float lodFactor_ = 1.0f;
  SceneViewSettings viewSettings_;
  float fogDistance_ = 1200.0f;
  int32_t shadowQuality_ = 1;
  float shadowLimit_ = 600.0f;
  float objectLimit_ = 1200.0f;
  AutoArray<SceneDrawItem> drawQueue_;
  Ref<LODShape> arrowModel_;
  // Objects drawn in the current frame only, held by the scene until the lists are released.
  RefArray<Object> frameObjects_;
  // The objects of the queued runs, back to back.
  AutoArray<Object*> runObjects_;
  // The placements of the queued proxies, and the proxy depth of the object being drawn.
  AutoArray<ProxyPlacement> proxies_;
  int drawingDepth_ = 0;
  int lightRefreshes_ = 0;
  RefArray<LightReflector> lights_;
  int stateAdvances_ = 0;
  bool recording_ = false;
  std::vector<std::string> calls_;
};
