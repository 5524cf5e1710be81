/*
 * Sets up and tears down a scene, derives its fog distances and sky light, and draws the objects
 * queued for a frame, answering the object and light code through two service objects it installs
 * globally. The camera's position feeds the lighting, the level choice and the distances. Drawing
 * walks one queue that grows as it goes: each object drawn hands its proxies back through the draw
 * services, and they join the end of the same queue. The lists are emptied together once the frame
 * is done with them, because proxy items refer to their placements by index.
 */
#include "render/scene.hpp"

#include <algorithm>
#include <cmath>

#include "app/diagnostics/progress.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/user_config.hpp"
#include "config/files/param_file.hpp"
#include "entity/object.hpp"
#include "entity/object_subclasses.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/shadow_cache.hpp"
#include "render/engine_properties.hpp"
#include "render/lod/draw_group_set.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene_draw_services.hpp"
#include "render/scene_light_services.hpp"
#include "model/lod_shape.hpp"
#include "render/shadow_map.hpp"
#include "core/threads/job_system.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/texture_bank.hpp"
#include "terrain/landscape.hpp"

Scene* TheScene = nullptr;

Scene::Scene(Engine* engine)
    : camera_(new Camera()),
      drawServices_(new SceneDrawServices(*this)),
      engine_(engine),
      engineProperties_(new EngineProperties()),
      shadowCache_(new ShadowCache()) {
  // The services installed before are kept so that the destructor can put them back; the light
  // services below follow the same pattern.
  previousServices_ = SetObjectDrawServices(drawServices_.Get());
  InstallSceneLandscapeServices();
  lightServices_.Reset(new SceneLightServices(*this));
  previousLightServices_ = SetLightDrawServices(lightServices_.Get());
  landShadow_.Reset(new LandscapeShadowMap(GetJobSystem().Jobs()));
  fogVisibility_ = WorldViewDistance();
  // A scene may be built without an engine; the screen size then keeps its initial values.
  if (engine_) {
    screenWidth_ = static_cast<float>(engine_->GetWidth());
    screenHeight_ = static_cast<float>(engine_->GetHeight());
    screenArea_ = static_cast<float>(engine_->GetWidth() * engine_->GetHeight());
  }
  ParamFile profile;
  ParamFile userConfig;
  ParseUserProfile(profile);
  ParseUserConfig(userConfig);
  LoadSettings(profile, userConfig);
  // This comes after the settings are loaded and the fog visibility is set, because it reads the
  // view distance and the engine properties' fog parameters.
  RecalculateFog();
}

Scene::~Scene() {
  // The settings reach the profile before anything they describe goes away.
  {
    ParamFile profile;
    // The settings are put into the profile as parsed and the whole is written back; when parsing
    // fails nothing is written.
    if (ParseUserProfile(profile)) {
      SaveSettings(profile);
      SaveParamFile(profile);
    }
  }
  ClearFrameData();
  ReleaseSunQuery();
  ClearVisibleLights();
  lightGrid_.Clear();
  ClearLightLinks();
  sunMoon_.Clear();
  camera_.Clear();
  skyTextureObject_.Free();
  skyTextureReflectedObject_.Free();
  DestroyLandscape();
  engineProperties_.Clear();
  frameObjects_.Clear();
  drawQueue_.Clear();
  collisionShape_.Free();
  for (int i = kCoreShapeCount - 1; i >= 0; i--) coreShapes_[i].Free();
  // Scenes live one inside another at most (a viewer inside the game): the newest goes first.
  if (&GObjectDrawServices() == drawServices_.Get()) SetObjectDrawServices(previousServices_);
  // Services are put back only while this scene's own are still the installed ones, so a scene
  // destroyed out of turn does not displace those of another.
  if (GLightDrawServices() == lightServices_.Get()) SetLightDrawServices(previousLightServices_);
}

// Lets go of the landscape and deletes it only when the scene owns it. Both members are cleared
// before the delete, so code reached from the landscape's destructor finds no landscape in the
// scene. The global pointer is cleared only if it names this same landscape.
void Scene::DestroyLandscape() {
  // The shadow map's job samples the landscape.
  if (landShadow_) landShadow_->Reset();
  Landscape* landscape = landscape_;
  const bool owned = ownsLandscape_;
  landscape_ = nullptr;
  ownsLandscape_ = false;
  if (landscape && TheLandscape == landscape) TheLandscape = nullptr;
  if (owned) delete landscape;
}

// The scene does not own a landscape given here, since DestroyLandscape leaves the ownership flag
// false; the caller keeps it alive. Passing the current landscape again changes nothing, ownership
// included, and the early return keeps it from being deleted just before it is stored.
void Scene::SetLandscape(Landscape* landscape) {
  if (landscape == landscape_) return;
  DestroyLandscape();
  landscape_ = landscape;
}

void Scene::SetSunMoonLight(SunMoonLight* light) { sunMoon_.Reset(light); }

// Without a sun and moon light the factor is 0.
float Scene::GetNightFactor() const { return sunMoon_ ? sunMoon_->GetLightVisibility() : 0.0f; }

void Scene::ResetShadows() {
  shadowCache_->Clear();
  ResetLandscapeShadowMap();
}

// A linked world's view distance takes precedence over the scene's own setting.
float Scene::WorldViewDistance() const {
  return worldLink_ ? worldLink_->ViewDistance() : viewSettings_.viewDistance;
}

// Unlike SetLandscape, this makes the scene the owner of a new landscape, to be deleted by
// DestroyLandscape. Passing the landscape already set leaves its ownership as it was. Null texture
// names become empty strings.
void Scene::Init(Engine* engine, Landscape* landscape, const char* skyTexture, const char* skyTextureR) {
  engine_ = engine;
  skyTexture_ = skyTexture ? skyTexture : "";
  skyTextureR_ = skyTextureR ? skyTextureR : "";
  if (landscape != landscape_) {
    DestroyLandscape();
    landscape_ = landscape;
    ownsLandscape_ = landscape != nullptr;
  }
  if (landscape_) {
    // The weather brought up to date without time passing.
    landscape_->SimulateWeather(0.0f);
    ProgressRefresh();
    // The crater shell stands for the whole set: if it is present, the core shapes are taken as
    // loaded and a second Init does not load them again.
    if (!GetCoreShape(CoreShape::craterShell)) LoadCoreShapes();
  } else {
    skyTextureObject_ = LoadTextureByName(skyTexture_.CStr());
    skyTextureReflectedObject_ = LoadTextureByName(skyTextureR_.CStr());
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    // With no landscape to supply a sky, the sky colours are the average colours of the two
    // textures, white for a texture that did not load.
    SetSkyColors(skyTextureObject_ ? skyTextureObject_->GetAverageColor() : white,
                 skyTextureReflectedObject_ ? skyTextureReflectedObject_->GetAverageColor() : white);
  }
  ProgressRefresh();
}

// The first value is stored on each call, while the second must differ by at least 3 from the last
// accepted one before the distances are worked out again. Slow drift still gets through, as the
// comparison is with the accepted value: after 500, a call with 502 is ignored and one with 503 is
// taken.
void Scene::SetFog(float visibility, float visibilityForDistances) {
  fogVisibility_ = visibility;
  if (std::fabs(visibilityForDistances - fogVisibilityForDistances_) < 3.0f) return;
  fogVisibilityForDistances_ = visibilityForDistances;
  if (worldLink_) {
    worldLink_->UpdateDistances();
  } else {
    RecalculateFog();
  }
}

// Drawing reaches 20 past the distance the fog parameters are asked for. With a view distance of
// 1000 and a visibility of 500, objects are drawn to 520 and the fog is set for 500; with a view
// distance of 400, the limits are 400 and 380. Both fog tables are built from the same parameters,
// so drawing and sight agree.
void Scene::RecalculateFog() {
  drawDistance_ = std::min(WorldViewDistance(), fogVisibilityForDistances_ + 20.0f);
  const FogParams p = engineProperties_->GetFogParams(drawDistance_ - 20.0f);
  fogStart_ = p.start;
  fogEnd_ = p.end;
  drawingFog_.Build(p.start, p.end, p.coefficient);
  sightFog_.Build(p.start, p.end, p.coefficient);
}

void Scene::SetShadowQuality(int quality) {
  shadowQuality_ = quality;
  if (worldLink_) worldLink_->UpdateDistances();
  // Qualities up to 2 all give engine level 0; 3 gives 1, 4 gives 2.
  if (engine_) engine_->SetShadowQualityLevel(std::max(0, quality - 2));
}

// Sets the main light from the weather and the sun's height, then the engine's two scene colours
// from the sky colours, the eye accommodation and the water. Without a sun and moon light it
// returns early and the engine keeps its colours. Without a landscape the main light is left alone
// and the tint stays white.
void Scene::UpdateLighting(float scale, Landscape* landscape) {
  Record("updateLights");
  if (!sunMoon_) return;
  SunMoonLight& light = *sunMoon_;
  Color tint(1.0f, 1.0f, 1.0f, 1.0f);
  if (landscape) {
    // A new frame: the clouds' occlusion of the light is measured again.
    landscape->InvalidateCloudOcclusion();
    const float k = landscape->GetCloudAlpha();
    const Vector3 towardLight = -light.LightDirection();
    // The share of the light the clouds cover at the camera, weighted by their density: the
    // lighting's blend from the clear sky's colours (0) to those under the clouds (1).
    const float covered = landscape->CloudShadowFactor(camera_->Position(), towardLight);
    // The sun's direction points away from the sun, so the negated y grows as the sun climbs.
    const float h = -light.SkySunDirection().y;
    const Landscape::WeatherLighting lit = landscape->GetLighting(h, covered * scale * k);
    light.SetMainLight(lit.ambient, lit.diffuse, lit.sun, lit.dayFactor);
    Color second;
    landscape->GetSkyLighting(tint, second, h);
  }
  const Color accom = engine_ ? engine_->GetAccomColor() : Color(1.0f, 1.0f, 1.0f, 1.0f);
  const Color m = accom * tint;
  Color sky = skyColor_;
  Color skyReflected = skyColorReflected_;
  if (landscape) {
    const Vector3& eye = camera_->Position();
    // Depth of the camera below the water surface: positive under water, negative above it.
    const float w = landscape->GetWaterSurfaceY(eye.x, eye.z) - eye.y;
    const Color shallowSky(0.02f, 0.08f, 0.12f, 1.0f), deepSky(0.01f, 0.06f, 0.14f, 1.0f);
    const Color shallowReflected(0.2f, 0.3f, 0.25f, 1.0f), deepReflected(0.1f, 0.18f, 0.22f, 1.0f);
    if (w > 0.1f) {
      // The blend runs from shallow at depth 0.1 to deep at 10, the factor being 1 / 9.9. At depth
      // 5.05, e is 4.95 * 0.10101, about 0.5.
      const float e = w > 10.0f ? 1.0f : (w - 0.1f) * 0.10101f;
      sky = shallowSky * (1.0f - e) + deepSky * e;
      skyReflected = shallowReflected * (1.0f - e) + deepReflected * e;
    } else if (w > -0.3f) {
      // From 0.3 above the surface to 0.1 below it, the sky colours pass into the shallow ones: w
      // = -0.1 gives f = 0.5. At w = 0.1 f reaches 1, where the branch above starts with e = 0, so
      // the colour does not jump as the camera dives.
      const float f = (w + 0.3f) * 2.5f;
      sky = sky * (1.0f - f) + shallowSky * f;
      skyReflected = skyReflected * (1.0f - f) + shallowReflected * f;
    }
  }
  sky = Color(sky.r * m.r, sky.g * m.g, sky.b * m.b, 1.0f);
  skyReflected = Color(skyReflected.r * m.r, skyReflected.g * m.g, skyReflected.b * m.b, 1.0f);
  if (engine_) engine_->SetSceneColors(sky, skyReflected);
}

// Empties the queue along with the placements its proxy items index. Clearing frameObjects_ drops
// the frame's references, which may destroy objects nobody else holds, so it follows the emptying
// of the queue.
void Scene::ReleaseCameraLists() {
  drawQueue_.Resize(0);
  runObjects_.Resize(0);
  proxies_.Resize(0);
  frameObjects_.Clear();
  Record("releaseLists");
}

void Scene::DrawObjectThisFrame(Object* object) {
  if (!object) return;
  // The reference keeps the object alive while the queue refers to it, even if the caller lets go
  // of it at once.
  frameObjects_.Add(Ref<Object>(object));
  QueuePlaced(object, -1);
}

void Scene::DrawObjects() {
  QueueDiagnosticObjects();
  MarkPass("scene objects");
  if (!engine_) return;
  const Vector3 eye = camera_->Position();
  // The proxies of the draw list's objects are records of the frame (the budget queued them);
  // drawing the queue's objects queues the proxies of what it draws: the queue grows while it
  // is walked.
  for (int i = 0; i < drawQueue_.Size(); i++) {
    // The item is copied, since drawing can add to the queue and move its storage. For the same
    // reason the loop reads the queue's size anew each time, and the run's objects are looked up
    // again for each one drawn.
    const SceneDrawItem item = drawQueue_[i];
    for (int k = 0; k < item.count; k++) DrawQueuedObject(RunObjects(item)[k], item, eye);
  }
}

// While a proxy owner is set, the proxy goes to the budget, the only path that uses castsShadow.
// Otherwise its placement is stored and queued behind the items already waiting, to be drawn later
// in the same walk.
void Scene::QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent,
                       const Matrix4P& parentTransform, bool castsShadow) {
  if (proxyOwner_) {
    QueueBudgetProxy(proxy, transform, level, parent, castsShadow);
    return;
  }
  // The depth limit ends chains of proxies within proxies. Proxies of an ordinary object get depth
  // 1; one at kMaxProxyDepth is still drawn, but its own proxies are dropped.
  if (!proxy || drawingDepth_ >= kMaxProxyDepth) return;
  const int index = proxies_.Add(ProxyPlacement{transform, parentTransform, parent, drawingDepth_ + 1});
  Queue(proxy, 1, level, 0, true, SceneDrawItem::kProxy, index);
}

// A proxy being drawn stands where its placement put it, which need not be its own render
// transform, so its children must get the transform of the current draw. Any other parent answers
// for itself, and no parent gives the identity.
Matrix4P Scene::DrawnTransformOf(const Object* parent) const {
  if (!parent) return M4Identity;
  return parent == drawingObject_ ? drawingTransform_ : parent->GetRenderTransform();
}

// Sharing means the very same skeleton object, compared by pointer; a proxy without a skeleton is
// never posed by its parent.
bool IsPosedByParent(const Object& proxy, const Object& parent) {
  const LODShape* shape = proxy.GetShape();
  const LODShape* parentShape = parent.GetShape();
  return shape && parentShape && shape->GetSkeleton() && shape->GetSkeleton() == parentShape->GetSkeleton();
}

// Draws one object at its queued or chosen level, then has it queue its proxies. The drawing
// members set around that last step tell QueueProxy and DrawnTransformOf which object the new
// proxies belong to.
void Scene::DrawQueuedObject(Object* object, const SceneDrawItem& item, const Vector3& eye) {
  LODShape* shape = object ? object->GetShape() : nullptr;
  if (!shape || !object->IsDrawable()) return;
  const ProxyPlacement* placement = item.kind == SceneDrawItem::kProxy ? &proxies_[item.first] : nullptr;
  const Matrix4P transform = placement ? placement->transform : object->GetRenderTransform();
  const float distance2 = (transform.Position() - eye).SquareSize();
  int level = item.level;
  // 127 is not drawn; any other level the shape lacks (255 among them) is chosen here.
  if (level == kNoLevel) return;
  if (level < 0 || level >= shape->NLevels()) level = ShapeLevelFromDistance2(shape, distance2, 1.0f);
  // The choice by distance can itself answer that the object is not drawn; its proxies are then
  // not queued either.
  if (level == kNoLevel) return;
  // A skinned proxy on its parent's skeleton is posed by its parent; anything else (a rigid
  // proxy, a soldier seated on a vehicle's proxy) draws as itself.
  ProxyDrawContext proxy;
  const bool posedByParent = placement && placement->parent && IsPosedByParent(*object, *placement->parent);
  if (posedByParent) {
    proxy.parent = placement->parent;
    proxy.parentTransform = placement->parentTransform;
  }
  // The main thread's immediate context; the clip flags as the queue gave them.
  object->DrawLevel(-1, level, item.clip, 0, DrawParameters(), 0, distance2, transform,
                    posedByParent ? &proxy : nullptr);
  // The placement is read for the last time here: the proxies queued below are added to proxies_,
  // which may move its storage and leave the pointer dangling.
  drawingDepth_ = placement ? placement->depth : 0;
  drawingObject_ = placement ? object : nullptr;
  drawingTransform_ = transform;
  object->PrepareProxiesForDrawing(object, shape, shape, transform, level, -1, DrawParameters());
  // Reset so that proxies queued outside this call start at depth 0 and take their parent's own
  // render transform.
  drawingObject_ = nullptr;
  drawingDepth_ = 0;
}

void Scene::FinishFrame() {
  MarkPass("scene finish");
  // A bank that loads what the frame asked for gets the requests at the next frame's start;
  // for any other the frame's requests become wanted levels and the queued textures are let go.
  AbstractTextBank* bank = CurrentTextBank();
  if (!bank->ServesRequestsEachFrame()) bank->UsedList().Process();
}

namespace {
// The main light's scale of the thread's draws (Scene::SetMainLightScale).
thread_local float tMainLightScale = 1.0f;
}  // namespace

// Returns the scale it replaces, so a caller can restore it after its draws. The value belongs to
// the calling thread, so draws on other threads keep theirs.
float Scene::SetMainLightScale(float scale) {
  const float before = tMainLightScale;
  tMainLightScale = scale;
  return before;
}

float Scene::MainLightScale() { return tMainLightScale; }

float SceneDrawServices::SetMainLightScale(float scale) { return Scene::SetMainLightScale(scale); }

Vector3 SceneDrawServices::CameraPosition() const { return scene_.GetCamera()->Position(); }
Matrix4P SceneDrawServices::WorldToCamera() const { return scene_.GetCamera()->GetInvTransform(); }
const Camera* SceneDrawServices::GetCamera() const { return scene_.GetCamera(); }
LODShape* SceneDrawServices::ArrowModel() const { return scene_.GetArrowModel(); }
void SceneDrawServices::DrawObjectThisFrame(Object* object) { scene_.DrawObjectThisFrame(object); }

const TerrainHeights* SceneDrawServices::GetTerrain() const {
  const Landscape* landscape = scene_.GetLandscape();
  return landscape ? &landscape->Heights() : nullptr;
}

int SceneDrawServices::ProxyLevel(const LODShape* shape, float distance2, float scale) const {
  // Choosing may load the level: the shape's cache changes, not what the caller sees of it.
  return scene_.ShapeLevelFromDistance2(const_cast<LODShape*>(shape), distance2, scale);
}

void SceneDrawServices::SelectLights(LightList& lights, const Object* object, int level, const Vector3& position) {
  LightList scratch;
  // The selection may refer to the local scratch list, which ends with this call, so the lights
  // are copied out.
  lights.CopyFrom(scene_.SelectLightsForObject(position, object, level, scratch));
}

float SceneLightServices::LightVisibility() const { return scene_.GetLightVisibility(); }
Vector3 SceneLightServices::CameraPosition() const { return scene_.GetCamera()->Position(); }

// Glow objects need the landscape's light-halo shape, which the landscape does not carry yet.
Ref<RefCount> SceneLightServices::CreateGlowObject() { return Ref<RefCount>(); }

void SceneLightServices::QueueGlow(RefCount* glow, const Matrix4P& frame, const Color& color, float size) {}

void SceneLightServices::DrawFlareSprite(RefCount* flareShape, const Color& color, const Matrix4P& frame, float size) {
  // A flare shape that is null or not an LODShape draws nothing; the reflector flare below follows
  // the same rule.
  if (LODShape* shape = dynamic_cast<LODShape*>(flareShape)) scene_.DrawLightFlare(shape, color, frame, size, true);
}

void SceneLightServices::DrawReflectorFlare(RefCount* flareShape, const Vector3& position, const Vector3& direction,
                                            const Color& color, const Vector3& offset) {
  if (LODShape* shape = dynamic_cast<LODShape*>(flareShape)) scene_.DrawLightCone(shape, position, direction, color, offset);
}

void SceneLightServices::DrawPointFlare(const Vector3& position, float size, const Color& color) {
  if (Landscape* landscape = scene_.GetLandscape()) landscape->DrawPointFlare(scene_, position, size, color);
}

void SceneDrawServices::QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) {
  // The parent's transform is taken now, while the parent is still the object being drawn; by the
  // time the proxy's turn in the queue comes, that is no longer known.
  scene_.QueueProxy(proxy, transform, level, parent, scene_.DrawnTransformOf(parent));
}

void SceneDrawServices::QueueCrewProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent,
                                       bool castsShadow) {
  scene_.QueueProxy(proxy, transform, level, parent, scene_.DrawnTransformOf(parent), castsShadow);
}

// With no distances the result is the largest float, so an empty run counts as infinitely far
// away.
float NearestDrawnDistance2(const float* distances2, int count) {
  float nearest = 3.4028235e38f;
  for (int i = 0; i < count; i++) nearest = std::min(nearest, distances2[i]);
  return nearest;
}

void Scene::ClearCalls() { calls_.clear(); }

// Calls are noted only while recording is on; otherwise calls_ does not grow.
void Scene::Record(const char* call) {
  if (recording_) calls_.emplace_back(call);
}
