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
#include "render_base/light_list.hpp"
#include "render_base/light_reflector.hpp"
#include "core/containers/llink.hpp"
#include "render_base/camera.hpp"
#include "render/fog_table.hpp"

class EngineProperties;
class FrameDrawLists;
struct GridRect;
struct ObjectListRange;
struct VisibleGridSpans;
class Landscape;
class ObjectColored;
class ParamFile;
class ShadowCache;
class SunMoonLight;
class Texture;
class Object;
class Entity;
class ObjectDrawServices;
class Scene;
class SceneDrawServices;
class SceneLightServices;
class DrawGroupSet;
struct DrawBin;
class SortObject;
struct PositionRecord;
class LandscapeShadowMap;
struct ShadowMapRect;
class SelArrow;
class ShapeLevelProbe;
struct SceneDrawLists;
struct RecordedCommandRange;
struct ObjectDrawParams;

// The lights of one 50 m cell of the light grid (room for 32, at least 8 reserved).
class GridItemLightList : public RefCount {
public:
  GridItemLightList() { lights.Reserve(8); }
  LightList lights;
};

// The player's view settings and the defaults of the main configuration (metres).
struct SceneViewSettings {
  // The player's settings (profile keys "viewDistance", "terrainGrid").
  float viewDistance = 900.0f;
  float terrainGrid = 12.5f;
  // "defaultVisibility" and "defaultTerrainGrid" of "CfgDefaultSettings": what the quality
  // levels scale, and the multiplayer game's settings.
  float defaultVisibility = 900.0f;
  float defaultTerrainGrid = 12.5f;
};

// What the scene asks of the world above it; the world installs its own while it lives
// (Scene::SetWorldLink). Without one the scene stands alone: the view distance is its own
// setting and the world's recomputations are skipped.
class SceneWorldLink {
public:
  virtual ~SceneWorldLink() = default;
  // The world's current view distance and detail fade distance (metres).
  virtual float ViewDistance() const = 0;
  virtual float DetailFadeDistance() const = 0;
  // The world recomputes its view distances from the scene's settings.
  virtual void UpdateViewDistance() = 0;
  // The world recomputes its derived distances; it begins with Scene::RecalculateFog.
  virtual void UpdateDistances() = 0;
  // The object the camera is attached to (null for none): its submission skips the frustum
  // test and it may cast into every shadow cascade.
  virtual Object* CameraObject() const { return nullptr; }
  // The world's camera type (0 the first-person view of the camera object's own eyes).
  virtual int CameraType() const { return 0; }
  // Whether a camera effect holds the view (the camera then belongs to no object).
  virtual bool CameraEffectActive() const { return false; }
  // The world's objects along the ray from `from` along the unit direction, but the ignored
  // object (may be null): the distance to the first one hit, `distance` when none is hit
  // within it.
  virtual float ObjectRayDistance(const Vector3& from, const Vector3& direction, const Object* ignored,
                                  float distance) const {
    return distance;
  }
  // The entities of the world's lists of simulated entities that may bend ground clutter, in
  // the order the lists are walked (none without a world).
  virtual void CollectBendingEntities(AutoArray<Entity*>& out) const {}
};

// The renderer's occlusion query of the sun: how many pixels of the sun were visible when it was
// last drawn. The scene holds one while the renderer supplies it.
class SunOcclusionQuery : public RefCount {
public:
  virtual int VisiblePixels() const = 0;
};

// The shapes every effect, decal, light and diagnostic draws with, in the scene's member order.
enum class CoreShape : int {
  cobraLight,
  sphereLight,
  halfLight,
  marker,
  craterShell,
  craterBullet,
  slopBlood,
  cloudletBasic,
  cloudletFire,
  cloudletFireD,
  cloudletWater,
  cloudletMissile,
  footStepL,
  footStepR,
  forceArrowModel,
  sphereModel,
  halfSpaceModel,
  rectangleModel,
  paperCarModel,
  lineShape,
  rayModel,
  gunLightModel,
  count
};
constexpr int kCoreShapeCount = static_cast<int>(CoreShape::count);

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

// The world's scene, published by the world while it lives.
extern Scene* TheScene;

// The level index that means "no level of detail chosen".
constexpr int kNoLevel = 127;

// The nearest drawn object of a draw list: the smallest of its objects' squared camera
// distances, 3.4028235e38 for an empty list. The projection set-up takes the smallest over
// several lists for its near plane.
float NearestDrawnDistance2(const float* distances2, int count);

// Installs the scene's answers to the terrain's drawing (render/scene_landscape_services.cpp);
// every scene's construction does, the answers being stateless.
void InstallSceneLandscapeServices();

// Whether a proxy is posed by its parent: a skinned proxy on its parent's own skeleton (a
// soldier's head). A soldier seated on a vehicle's crew proxy has a skeleton of his own and
// poses himself.
bool IsPosedByParent(const Object& proxy, const Object& parent);

class Scene {
public:
  // Builds the members on the engine (may be null: no screen), reads the quality settings from
  // the player's profile and computes the fog. The scene answers object drawing's questions
  // while it lives (SceneDrawServices).
  explicit Scene(Engine* engine = TheEngine);
  // Writes the quality settings back to the profile first, then releases the lights, the
  // sun-and-moon light, the camera, the sky textures and the landscape, then the rest.
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Takes ownership of the landscape (may be null) when it is not the one held (the held one is
  // deleted), then loads the "CfgCoreData" shapes once (with a landscape) or the two sky
  // textures (without one).
  void Init(Engine* engine, Landscape* landscape, const char* skyTexture, const char* skyTextureR);

  Engine* GetEngine() const { return engine_; }
  Landscape* GetLandscape() const { return landscape_; }
  // Points the scene at a landscape its caller keeps (the scene does not delete it); a held
  // landscape of its own is deleted first.
  void SetLandscape(Landscape* landscape);
  Camera* GetCamera() const { return camera_.Get(); }
  // Copies the whole camera into the scene's.
  void SetCamera(const Camera& camera) { *camera_ = camera; }
  const RStringCT& GetSkyTexture() const { return skyTexture_; }
  const RStringCT& GetSkyTextureR() const { return skyTextureR_; }
  EngineProperties* GetEngineProperties() const { return engineProperties_.Get(); }
  void SetWorldLink(SceneWorldLink* link) { worldLink_ = link; }
  SceneWorldLink* GetWorldLink() const { return worldLink_; }

  // ---- Sun and moon light: the world creates it, the scene deletes it.
  SunMoonLight* GetSunMoonLight() const { return sunMoon_.Get(); }
  void SetSunMoonLight(SunMoonLight* light);
  // The per-frame lighting: the weather's colours of the main light (scale s of the sun's
  // visibility; landscape may be null), the sky colours to the engine, tinted under water.
  void UpdateLighting(float scale, Landscape* landscape);

  // ---- Colours and sky
  const Color& GetSceneColor() const { return sceneColor_; }
  const Color& GetSkyColor() const { return skyColor_; }
  const Color& GetSkyColorReflected() const { return skyColorReflected_; }
  void SetSkyColors(const Color& sky, const Color& skyReflected) {
    skyColor_ = sky;
    skyColorReflected_ = skyReflected;
  }
  Texture* GetSkyTextureObject() const { return skyTextureObject_.GetRef(); }
  Texture* GetSkyTextureReflectedObject() const { return skyTextureReflectedObject_.GetRef(); }

  // ---- Core shapes (null until Init first runs with a landscape)
  LODShapeWithShadow* GetCoreShape(CoreShape which) const { return coreShapes_[static_cast<int>(which)].GetRef(); }
  ObjectColored* GetCollisionShapeObject() const { return collisionShape_.GetRef(); }

  // ---- Fog
  // v: the weather's visibility; w: the visibility distances follow, only when it moved 3 m or
  // more (then the world recomputes its distances).
  void SetFog(float visibility, float visibilityForDistances);
  void RecalculateFog();
  float GetFogVisibility() const { return fogVisibility_; }
  float GetFogVisibilityForDistances() const { return fogVisibilityForDistances_; }
  float GetFogStart() const { return fogStart_; }
  float GetFogEnd() const { return fogEnd_; }
  // The farthest drawn distance of the last fog computation (metres).
  float GetDrawDistance() const { return drawDistance_; }
  uint8_t DrawingFogAt(float distance2) const { return drawingFog_.Lookup(distance2); }
  uint8_t SightFogAt(float distance2) const { return sightFog_.Lookup(distance2); }
  const FogTable& GetDrawingFogTable() const { return drawingFog_; }
  const FogTable& GetSightFogTable() const { return sightFog_; }

  // ---- Quality settings (scene_quality.cpp)
  // Reads the profile's five settings over the engine's suggested level (userConfig unread).
  void LoadSettings(const ParamFile& profile, const ParamFile& userConfig);
  void SaveSettings(ParamFile& profile) const;
  void SetQualityLevel(int level);
  int GetQualityLevel() const;
  float GetViewDistance() const { return viewSettings_.viewDistance; }
  void SetViewDistance(float distance);
  float SuggestTerrainGrid() const;
  float GetTerrainGrid() const { return viewSettings_.terrainGrid; }
  void SetTerrainGrid(float grid);
  float GetSceneComplexity() const { return sceneComplexity_; }
  void SetSceneComplexity(float complexity);
  int GetShadingQuality() const { return shadingQuality_; }
  void SetShadingQuality(float quality) { shadingQuality_ = static_cast<int32_t>(quality); }
  float GetDefaultVisibility() const { return viewSettings_.defaultVisibility; }
  float GetDefaultTerrainGrid() const { return viewSettings_.defaultTerrainGrid; }
  float GetLODNearFactor() const { return lodNear_; }
  float GetLODMiddleFactor() const { return lodMiddle_; }
  float GetLODFarFactor() const { return lodFar_; }
  float GetScreenWidth() const { return screenWidth_; }
  float GetScreenHeight() const { return screenHeight_; }
  float GetScreenArea() const { return screenArea_; }

  float GetLODFactor() const { return lodFactor_; }
  // How much night it is, 0..1: the main light's light visibility (1 with the sun below the
  // horizon, 0 once it has climbed to the night angle); 0 without a sun and moon light.
  float GetNightFactor() const;
  void SetLODFactor(float factor) { lodFactor_ = factor; }
  // The level to draw a shape with now at the squared distance from the camera and the object's
  // scale (scene_lod.cpp): the level whose faces suit its screen coverage times the LOD factor,
  // or, when that one is not ready, the ready level nearest it; kNoLevel when none (no shape,
  // no levels, scale 0, nothing ready beyond 200 m).
  int ShapeLevelFromDistance2(LODShape* shape, float distance2, float scale) const;
  // The level wanted at that distance, loaded when the frame's loading time allows: the level,
  // -1 while it is not ready, kNoLevel when the shape has no levels.
  int PreloadShapeLevelFromDistance2(LODShape* shape, float distance2, float scale) const;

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
  // Shadow quality (0 = shadows off; the engine's own level is 2 less from 3 on) and the
  // scene's own shadow distance limit: the fog end, as the last fog computation left it (the
  // world takes a sixth of it as the farthest shadow).
  int GetShadowQuality() const { return shadowQuality_; }
  void SetShadowQuality(int quality);
  float GetShadowLimit() const { return fogEnd_; }
  // The farthest distance at which objects are drawn, from the scene's own settings.
  float GetObjectLimit() const { return objectLimit_; }
  void SetObjectLimit(float limit) { objectLimit_ = limit; }

  // One metre of object seen up to this many metres away.
  static constexpr float kSizeReach = 1000.0f;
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
  // proxies are taken up to a depth of kMaxProxyDepth. While the budget prepares the proxies of
  // a record, the proxy becomes a record of the frame instead (drawn by the passes), casting
  // no shadow without `castsShadow`.
  void QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent,
                  const Matrix4P& parentTransform, bool castsShadow = true);
  // The transform the parent of a proxy being queued is drawn with: while the scene queues the
  // proxies of a proxy it draws, that proxy's placement, else the object's own.
  Matrix4P DrawnTransformOf(const Object* parent) const;
  static constexpr int kMaxProxyDepth = 8;
  const AutoArray<SceneDrawItem>& DrawQueue() const { return drawQueue_; }

  // ---- The drawing passes of a frame. Each pass is marked as a named group on the engine (as
  // graphics debuggers show them), and the frames that only advance the scene's state are
  // counted.
  // The objects of the draw queue: each drawable object's level (the queued one, else the
  // scene's choice for its distance) on the immediate context; a run draws each of its objects.
  void DrawObjects();
  // Runs the queued object drawing jobs: the bone-matrix jobs first, then the drawing jobs on
  // the micro-job pool with the engine's command buffers, and empties both queues
  // (draw_jobs.cpp).
  void RunDrawJobs();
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
  // ---- Lights (scene_lights.cpp). The scene links to lights; their owners keep them alive.
  // The first list holds the lights whose flares are drawn, the second those that light
  // objects; AddLight puts a light into both.
  using LightLinkList = LLinkArray<Light>;
  void AddLight(Light* light);
  // Stores a link in the first slot whose light is gone, else appends one.
  static void AddLightLink(LightLinkList& list, Light* light);
  LightLinkList& FirstLightLinks() { return lightLinks_[0]; }
  LightLinkList& SecondLightLinks() { return lightLinks_[1]; }
  const LightLinkList& FirstLightLinks() const { return lightLinks_[0]; }
  const LightLinkList& SecondLightLinks() const { return lightLinks_[1]; }
  void ClearLightLinks();
  // Rebuild the visible lists (at most 32 each) from the first and the second link list; the
  // first also draws the flares of every light within reach.
  void UpdateVisibleLights();
  void UpdateVisiblePointLights();
  void SetVisibleLights(const Light* const* lights, int count);
  void SetVisiblePointLights(const Light* const* lights, int count);
  void ClearVisibleLights();
  const LightList& VisibleLights() const { return visibleLights_; }
  const LightList& VisiblePointLights() const { return visiblePointLights_; }
  // The night light grid of 50 m cells around the camera (cleared by day or without lights).
  void BuildLightGrid();
  // The visible point lights that matter for a sphere, best first, at most the engine's limit.
  void GatherLights(const Vector3& centre, float radius, LightList& result) const;
  int LightGridIndex(float x, float z) const;
  const LightList& GetCellLights(float x, float z) const;
  // The light list an object is drawn with.
  const LightList& SelectLightsForObject(const Vector3& position, const Object* object, int level,
                                         LightList& scratch) const;
  int LightGridCells() const { return lightGrid_.Size(); }
  // The lights of the cell at that index (null for a cell without a list).
  const GridItemLightList* LightGridCell(int index) const { return lightGrid_[index].GetRef(); }
  // {x min, z min, x max, z max} in 50 m cells.
  const int32_t* LightGridRect() const { return lightGridRect_; }
  static constexpr float kLightCellSize = 50.0f;
  float GetLightCellRadius() const { return lightCellRadius_; }
  // The sun and moon light's light-visibility factor (1 at night; 0 without that light).
  float GetLightVisibility() const;
  // The global lighting factor: what the simulation's estimate of the light falling on
  // something multiplies the lights' illumination by (1 unless set).
  float GetGlobalLightingFactor() const { return globalLightingFactor_; }
  void SetGlobalLightingFactor(float factor) { globalLightingFactor_ = factor; }

  // ---- The landscape shadow map and the shadow levels of detail (scene_shadows.cpp)
  // Covers the rectangle of landscape grid cells (at once, coarsely, when it was not covered)
  // and refines the map; called once a frame.
  void UpdateLandscapeShadowMap(const ShadowMapRect& rect, bool force);
  // After the sun or the world changed: the job is withdrawn and the map emptied.
  void ResetLandscapeShadowMap();
  // The lit factor of the terrain's own shadow at a world point: 1 lit .. 0.2 deep in shadow.
  // The main thread and the drawing jobs.
  float LandShadowAt(const Vector3& point) const;
  float LandShadowMapValue(int x, int z) const;
  const LandscapeShadowMap& GetLandscapeShadowMap() const { return *landShadow_; }
  // The level that casts the shadow into a shadow buffer, or into a shadow volume, for a face
  // target; -1 for none.
  int ShadowBufferLevel(const LODShape* shape, float faces, float tolerance) const;
  int ShadowVolumeLevel(const LODShape* shape, float faces, float tolerance) const;
  // The nearest ready level of the shape's shadow-buffer range (all levels for shapes that
  // choose from the whole shape).
  int ReadyShadowBufferLevel(LODShape* shape, int level) const;
  // The level that can cast now: the level itself, else the ready one nearest in faces, else
  // the coarsest (allowCoarsest) or -1.
  int ReadyShadowLevel(LODShape* shape, int level, bool allowCoarsest) const;
  static int ReadyShadowLevel(ShapeLevelProbe& shape, int level, bool allowCoarsest);
  // True when the object's shadow cannot be seen within the shadow range (metres; the moved far
  // plane): it casts none, lies too far, only lights away from the view could carry it in, no
  // terrain within a shadow's reach receives it, or it falls only outside the view.
  bool IsShadowCulled(const Vector3& position, float shadowRange, float distance2, float radius,
                      uint32_t shapeFlags) const;
  // Whether the terrain catches the shadow ray from the probe along the light's direction
  // (downward) within `distance` metres of it; never for a light from below. A probe that lies
  // on the ground (a hit within 1 cm) is moved onto the terrain and is not blocked. The target
  // is the object whose shadow is tested (the terrain test does not look at it).
  bool IsShadowRayBlocked(const Object* target, Vector3& probe, const Vector3& light, float distance) const;
  // The same ray's distance to the receiver it reaches, or -1 when it is not blocked.
  float ShadowReceiverDistance(Vector3& probe, const Vector3& light, float distance) const;
  // How far along the main light the shadow of an object's box (box[0] minimum, box[1] maximum,
  // in object space, placed by `transform`) reaches before the terrain takes it, starting
  // `start` metres along the light; at most about the shadow range. 0 for a light from below.
  float ShadowExtentOverLandscape(const Vector3* box, const Matrix4P& transform, float start) const;

  // ---- Auxiliary objects and diagnostics (scene_aux.cpp). Every one lives for one frame;
  // laser records live until their owner switches the laser off. Main thread.
  // A link of a diagnostic text at or above this names no earlier label.
  static constexpr int32_t kNoLabelLink = 0x1FFFFFFF;
  // The diagnostic objects array takes new objects while it holds at most this many.
  static constexpr int kMaxDiagnosticObjects = 100000;
  struct DiagnosticText {
    RStringCT text;
    Color color;
    Vector3 position;
    float size;
    int32_t link;
  };
  // A label placed for drawing: screen pixels, the record and its size factor.
  struct PlacedLabel {
    float x, y;
    int record;
    float factor;
  };
  struct IRLaser {
    const Object* owner;  // identity only: no reference is held
    Vector3 direction;
    Vector3 origin;
    Vector3 end;  // filled while drawing
    bool originBehind;
  };
  SelArrow* NewDiagnosticArrow();
  void AddDiagnosticArrow(const Vector3& position);
  void DrawDiagnosticArrow(SelArrow* arrow, bool immediately);
  // False (and "Too many diagnostics objects" logged) beyond the limit.
  bool AddDiagnosticObject(Object* object);
  const RefArray<Object>& DiagnosticObjects() const { return diagnosticObjects_; }
  // The arrow that points at the terrain editor's selected objects (none until one is set).
  Object* GetSelectionArrow() const { return selectionArrow_.GetRef(); }
  void SetSelectionArrow(Object* arrow);
  // Hands the diagnostic objects to this frame's draw queue and empties the array.
  void QueueDiagnosticObjects();
  // Adds a text drawn over the 3-D view at the end of the frame; its index among the texts.
  // A link (below kNoLabelLink) is not that index: it names the link-th label placed this frame
  // without a link, counted nearest first, and the text is drawn with it, scaled by depth.
  int AddDiagnosticText(const char* text, const Vector3& position, const Color& color, float size,
                        int32_t link = kNoLabelLink);
  const AutoArray<DiagnosticText>& DiagnosticTexts() const { return diagnosticTexts_; }
  // Sorts the texts nearest first and chooses which are drawn, where and how large; the texts'
  // size scale.
  float PlaceDiagnosticLabels(AutoArray<PlacedLabel>& placed);
  void DrawDiagnosticTexts();
  void SetIRLaser(const Object* owner, bool on, const Vector3& origin, const Vector3& direction);
  AutoArray<IRLaser>& IRLasers() { return irLasers_; }
  void DrawIRLasers(const Camera& camera, AutoArray<IRLaser>& lasers);
  void DrawIRLasersIfVisible();
  void DrawLaserBeam(const Vector3& origin, const Vector3& direction, float length, float width);
  void DrawLightCone(LODShape* shape, const Vector3& position, const Vector3& direction, const Color& color,
                     const Vector3& size);
  void DrawLightFlare(LODShape* shape, const Color& color, const Matrix4P& transform, float size, bool faceCamera);
  // Takes a record out of the draw list (a deleted static object's); false when it is not there.
  bool RemoveEntry(SortObject* entry);

  // ---- Draw-list preparation and the passes (draw_lists.cpp, scene_passes.cpp). Main thread;
  // the world calls them in the frame's order: PrepareDrawLists, RecordCommandBuffers, the
  // shadow cascades, BeginFrameLighting, the surface, opaque and alpha passes, DrawLatePasses.
  // Turns the draw list into the frame's pass lists and moves the near clipping plane out.
  void PrepareDrawLists(SceneDrawLists& lists);
  void PrepareDrawListsCleanup();
  // The depth key of an entry along the view (the alpha variant sorts some shaders farthest).
  float ComputeDepthKey(const SortObject& entry, bool alpha) const;
  void DrawNearOpaque(SceneDrawLists& lists);
  void DrawFarOpaque(SceneDrawLists& lists);
  void DrawSurfaceObjects(SceneDrawLists& lists);
  void DrawAlphaObjects(SceneDrawLists& lists);
  // The entries of the alpha list below this index are beyond the alpha limit.
  int AlphaLimitCut(const RefArray<SortObject>& list) const;
  // Cascade 0 to 3 of the shadow buffer.
  void DrawShadowCasters(SceneDrawLists& lists, int cascade);
  // The depth along the main light of the cascade's nearest caster; FLT_MAX without one.
  float NearestShadowCasterDepth(const SceneDrawLists& lists, int cascade) const;
  void DrawShadowVolumes(SceneDrawLists& lists);
  // mode 2 replays the range (drawing when nothing was recorded); 0 and 1 record into it.
  void DrawPass3(SceneDrawLists& lists, RecordedCommandRange& range, bool withShadowVolumes, int mode);
  void DrawPass4(SceneDrawLists& lists, RecordedCommandRange& range, int mode, bool shadowFlag);
  void ReplayPass3(SceneDrawLists& lists);
  void ReplayPass4(SceneDrawLists& lists);
  // The frame-independent passes recorded early in the frame (mode 0 or 1).
  void RecordCommandBuffers(SceneDrawLists& lists, bool withShadowVolumes, int mode);
  // Pass 3, pass 4 and the diagnostic texts.
  void DrawLatePasses(SceneDrawLists& lists);
  // After the frame's 3-D passes (or for a frame not drawn): the twelve lists let go of their
  // entries (their capacities stay) and the objects held for this frame are released.
  void ClearDrawLists(SceneDrawLists& lists);
  // The frame's light colours from the sun and moon light: the ambient boosted at night so
  // that diffuse is at most ten times ambient, and the shadow intensity.
  void BeginFrameLighting();
  // The main light as the object being drawn sees it: the frame's colours times the main light
  // scale of the drawing thread.
  Color GetFrameAmbient() const { return ScaledLight(frameAmbient_); }
  Color GetFrameDiffuse() const { return ScaledLight(frameDiffuse_); }
  // The scale of the main light's colours for the draws that follow on the calling thread (an
  // object's level is drawn on one thread, so the scale of one draw never reaches another's);
  // 1 until set. Returns the scale before.
  static float SetMainLightScale(float scale);
  static float MainLightScale();
  // A colour of the main light with its red, green and blue times the scale (alpha kept).
  static Color ScaledLight(const Color& c) {
    const float k = MainLightScale();
    return Color(c.r * k, c.g * k, c.b * k, c.a);
  }
  float GetFrameShadowIntensity() const { return frameShadowIntensity_; }
  // The camera refreshed for the engine and the screen size taken from it.
  void UpdateViewportSize();

  // ---- Object queueing and level-of-detail choice (scene_lod.cpp)
  // How far objects are drawn and the near range of the pass split (metres).
  float GetObjectDrawDistance() const { return objectLimit_; }
  float GetNearObjectDistance() const { return nearObjectDistance_; }
  void SetNearObjectDistance(float distance) { nearObjectDistance_ = distance; }
  float LodDistanceFactor2(float distance2) const;
  // Screen area x projection factors x min(2, size^2 / distance2).
  float ScreenCoverage(const Camera& camera, const LODShape* shape, float distance2, float scale) const;
  bool IsBigEnough(float distance2, float size2) const;
  bool IsSignificant(const Object* object, const Vector3& position) const;
  float InverseLodFactor() const { return 0.01f / lodFactor_; }
  // Culls and queues an object into the draw list (creating or refreshing its record); the
  // pass type, or 0 (or the clip mask) when not queued.
  int QueueObjectForDraw(Object* object, Object* parent, int level, int proxyLevel, int clipMask, float distance2,
                         const PositionRecord& position, Object* root);
  // The record of the first object of the landscape block (a run of one shape in the object
  // list of the object's cell) that holds the object; null when there is none.
  const SortObject* FindFirstRecordOfBlock(const Object* object) const;
  // The same after the scene took a counted reference for this frame.
  int QueueHeldObjectForDraw(Object* object, Object* parent, int level, int proxyLevel, int clipMask,
                             float distance2, const PositionRecord& position, Object* root);
  // Queues the object at its finest level when that level is loaded (else not drawn), outside
  // the level-of-detail budget: not queued when its bounding sphere is outside a camera plane,
  // nearer than its near limit, or under a pixel across.
  void QueueObjectAtFinestLevel(Object* object);
  // Groups the draw list and chooses every level of the frame within the face budget; the
  // proxies of the objects that need animation for drawing join the frame as records of their
  // own (the proxy groups) with levels of their own.
  void AllocateLodBudget(DrawGroupSet& set);
  // The proxy records of the frame's budget (each kept by its owner's record across frames).
  const AutoArray<Ref<SortObject>>& ProxyRecords() const { return proxyRecords_; }
  const RefArray<SortObject>& DrawList() const { return drawList_; }
  // A new frame: the frame tag and the global frame counter move on.
  void BeginDrawFrame() {
    frameTag_++;
    frameId_++;
    glows_.clear();
  }
  uint8_t GetFrameTag() const { return frameTag_; }
  // Drops every record of the draw list (clearing the objects' pointers to them).
  void ClearFrameData();
  float GetBudgetLodFactor() const { return budgetLodFactor_; }
  // How far a record's level cross-fade moves per frame; the terrain drawing sets it every frame.
  float GetLodCrossFadeStep() const { return lodCrossFadeStep_; }
  void SetLodCrossFadeStep(float step) { lodCrossFadeStep_ = step; }
  // Faces of the last 64 budgets, newest first.
  const int32_t* DrawnFaceHistory() const { return drawnFaces_; }
  // The terrain's reserve of the face budget: round((DrawDistance x 0.02)^2).
  int LandscapeFaceEstimate() const;
  // Whether sun shadows are drawn (the sun's strength test of the sun and flares).
  bool SunShadowsAllowed() const;

  // ---- Sun and light flares (scene_flares.cpp), drawn after the scene on the immediate stream.
  // The sun's flare and the flares of the visible lights; the glare amount (0 in thermal vision
  // or without a landscape).
  float DrawFlares();
  // One flare of the colour (alpha: its visibility) at a world position: the glow and, with
  // `chain`, the lens-flare chain; with `query` the engine measures the flare there. The
  // intensity drawn, faded by the screen edges (0 behind the camera).
  float DrawFlare(const Color& color, const Vector3& position, bool chain, bool query);
  // A glow seen this frame at a world position, in the colour (alpha: its visibility, at most
  // 2): drawn with the flares by day and by night, unless the ground hides it, then dropped.
  struct QueuedGlow {
    Color color;
    Vector3 position;
  };
  void QueueGlow(const Color& color, const Vector3& position);
  const std::vector<QueuedGlow>& QueuedGlows() const { return glows_; }
  // The sun's share of the light, 0..1 (0 without the sun-and-moon light).
  float SunStrength() const;
  // The renderer's occlusion query of the sun (null for none): with one, a sun hidden from the
  // rays still shows as much as the query saw of it.
  void SetSunQuery(SunOcclusionQuery* query) { sunQuery_ = query; }
  SunOcclusionQuery* GetSunQuery() const { return sunQuery_.GetRef(); }
  void ReleaseSunQuery() { sunQuery_.Free(); }

  // ---- Shadows
  ShadowCache& GetShadowCache() const { return *shadowCache_; }
  // Empties the shadow cache and resets the landscape shadow map.
  void ResetShadows();

  // ---- The visible grid region and the submission of the frame's objects (visible_grid.cpp,
  // scene_submission.cpp)
  // The cells of a grid of `cellSize` cells the camera can see out to `distance`, as a
  // rectangle, and as one span per row ordered from the camera outward (false when the view
  // covers no ground); with `clamp` the spans stay inside a grid of gridSize x gridSize cells.
  void VisibleGridRect(GridRect& rect, float distance, float cellSize) const;
  bool ComputeVisibleGridSpans(float distance, float cellSize, int gridSize, bool clamp, VisibleGridSpans& spans,
                               GridRect& rect) const;
  // Submits a run of identical landscape objects as one entry (faded by size), or, with a clip
  // mask or an object that must be animated, each of them alone.
  void AddObjectGroup(const ObjectListRange& range, int clipMask);
  // Submits one object at its render transform, or at the given position record: culled by
  // distance, size and the frustum, its shadow cascades decided, its entry created or refreshed.
  void AddObject(Object* object, int level, int clipMask, bool castShadows);
  void AddObjectAt(Object* object, int level, int clipMask, const PositionRecord& position, bool castShadows);
  // The squared distance a submitted object's levels are chosen and drawn at, for its squared
  // centre distance and radius: measured to its bounding sphere near it, never nearer than the
  // near clip plane (zero-ish from inside the object).
  float SubmissionDistance2(float centreDistance2, float radius) const;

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
  void ClearCalls();

private:

  void MarkPass(const char* name) {
    if (!engine_) return;
    engine_->BeginDrawGroup(name);
    engine_->EndDrawGroup();
  }
  void Record(const char* call);
  // Holds an auxiliary object for this frame and queues it at level 0 with all clip planes.
  void QueueAuxiliaryObject(Object* object);
  void Queue(Object* object, int count, int level, int clip, bool near, SceneDrawItem::Kind kind, int first = 0) {
    drawQueue_.Add(SceneDrawItem{object, count, first, static_cast<int16_t>(level), static_cast<uint8_t>(clip),
                                 static_cast<uint8_t>(near ? 1 : 0), kind});
  }
  // The submission steps AddObjectAt and AddObjectGroup share (scene_submission.cpp).
  struct Submission;
  bool CullSubmission(Object* object, const PositionRecord& position, bool group, Submission& out) const;
  SortObject* EntryFor(const Submission& s);
  void FinishEntry(SortObject& entry, const Submission& s, const Vector3& depthPoint);
  // Draws one object of a queue item (a copy: drawing may queue proxies), then hands its
  // level's proxies to the queue.
  void DrawQueuedObject(Object* object, const SceneDrawItem& item, const Vector3& eye);
  // The budget's animation step: the proxies of the record's object at `level` (the nearest
  // ready one) become records of the frame; and one proxy's record refreshed.
  void PrepareRecordProxies(SortObject& record, int level, int depth);
  void QueueBudgetProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent, bool castsShadow);
  // The levels of the proxy groups (the budget's last step) by the frame's LOD factor.
  void ChooseProxyLevels(DrawGroupSet& set);
  // A record for the object (created, appended to the draw list and given the object, shape and
  // radius when it has none).
  SortObject* DrawRecordFor(Object* object, LODShape* shape, float radius);
  struct ProxyPlacement {
    Matrix4P transform;
    Matrix4P parentTransform;
    Object* parent;
    int depth;
  };

  // Draw-list preparation steps (draw_lists.cpp, scene_passes.cpp). depthKey: 0 none, 1 plain,
  // 2 the alpha variant; with `blend`, entries in a level transition go there.
  void FillListFromGroups(RefArray<SortObject>& list, const AutoArray<DrawBin*>& groups, int depthKey,
                          RefArray<SortObject>* blend);
  void ChooseNearClipPlane(const DrawGroupSet& set);
  // Pass 3 (1) or pass 4 (2) drawn in the mode, with or without the shadows recorded for it.
  ObjectDrawParams LatePassParams(int passNumber, int mode, bool shadows) const;
  void DrawPassList(const RefArray<SortObject>& list, const ObjectDrawParams& params, const char* name);

  // The "CfgCoreData" shapes (scene_core_data.cpp).
  void LoadCoreShapes();
  // Lets go of the landscape, deleting it when the scene owns it.
  void DestroyLandscape();
  // The world's view distance; the scene's own setting while no world is linked.
  float WorldViewDistance() const;

  Color sceneColor_{1.0f, 1.0f, 1.0f, 1.0f};
  Color skyColor_{1.0f, 1.0f, 1.0f, 1.0f};
  Color skyColorReflected_{1.0f, 1.0f, 1.0f, 1.0f};
  Ref<Texture> skyTextureObject_;
  Ref<Texture> skyTextureReflectedObject_;
  Ref<LODShapeWithShadow> coreShapes_[kCoreShapeCount];
  OwnedPtr<Camera> camera_;
  OwnedPtr<SunMoonLight> sunMoon_;
  Ref<ObjectColored> collisionShape_;
  FogTable drawingFog_;
  FogTable sightFog_;
  float fogVisibility_ = 900.0f;
  float fogVisibilityForDistances_ = 900.0f;
  float fogEnd_ = 0.0f;
  float fogStart_ = 0.0f;
  float drawDistance_ = 900.0f;
  float sceneComplexity_ = 300000.0f;
  float lodNear_ = 1.0f;
  float lodMiddle_ = 2.0f;
  float lodFar_ = 4.0f;
  int32_t shadingQuality_ = 0;
  float screenWidth_ = 0.0f;
  float screenHeight_ = 0.0f;
  float screenArea_ = 0.0f;
  OwnedPtr<SceneDrawServices> drawServices_;
  ObjectDrawServices* previousServices_ = nullptr;
  Engine* engine_ = nullptr;
  // Owned when ownsLandscape_ (given to Init); published as TheLandscape by the world.
  Landscape* landscape_ = nullptr;
  bool ownsLandscape_ = false;
  OwnedPtr<EngineProperties> engineProperties_;
  SceneWorldLink* worldLink_ = nullptr;
  RStringCT skyTexture_;
  RStringCT skyTextureR_;
  float lodFactor_ = 1.0f;
  // View distance, terrain grid, default visibility and default terrain grid.
  SceneViewSettings viewSettings_;
  float fogDistance_ = 1200.0f;
  int32_t shadowQuality_ = 1;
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
  // The proxy whose own proxies are being queued and the transform it was drawn with.
  const Object* drawingObject_ = nullptr;
  Matrix4P drawingTransform_ = M4Identity;
  int lightRefreshes_ = 0;
  float globalLightingFactor_ = 1.0f;
  LightLinkList lightLinks_[2];
  LightList visibleLights_;
  std::vector<QueuedGlow> glows_;
  LightList visiblePointLights_;
  RefArray<GridItemLightList> lightGrid_;
  int32_t lightGridRect_[4] = {0, 0, -1, -1};
  LightList emptyLights_;
  // Half a cell's diagonal: sqrt(5000) x 0.5.
  float lightCellRadius_ = 35.355339f;
  OwnedPtr<SceneLightServices> lightServices_;
  LightDrawServices* previousLightServices_ = nullptr;
  OwnedPtr<ShadowCache> shadowCache_;
  OwnedPtr<LandscapeShadowMap> landShadow_;
  Ref<SunOcclusionQuery> sunQuery_;
  RefArray<Object> diagnosticObjects_;
  Ref<Object> selectionArrow_;
  AutoArray<DiagnosticText> diagnosticTexts_;
  AutoArray<IRLaser> irLasers_;
  RefArray<SortObject> drawList_;
  // The budget's proxy records of this frame and the proxy depth of each; while the budget
  // prepares an object's proxies, its record, depth and drawn level (the proxies queued go there).
  AutoArray<Ref<SortObject>> proxyRecords_;
  AutoArray<int> proxyRecordDepths_;
  SortObject* proxyOwner_ = nullptr;
  int proxyOwnerDepth_ = 0;
  int proxyOwnerLevel_ = 0;
  uint8_t frameTag_ = 1;
  int32_t frameId_ = 0;
  float nearObjectDistance_ = 100.0f;
  float budgetLodFactor_ = 0.3f;
  float lodCrossFadeStep_ = 0.0f;
  int32_t drawnFaces_[64] = {};
  int stateAdvances_ = 0;
  // The grouping of the draw list, kept for its arena (reset every preparation).
  OwnedPtr<DrawGroupSet> groupSet_;
  Color frameAmbient_{0.0f, 0.0f, 0.0f, 1.0f};
  Color frameDiffuse_{0.0f, 0.0f, 0.0f, 1.0f};
  float frameShadowIntensity_ = 0.0f;
  bool recording_ = false;
  std::vector<std::string> calls_;
};
