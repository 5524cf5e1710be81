// Small world services of the frame: the default speaker, the saving switches, the queue of
// data-file signature checks, marked targets, the importance score, the deferred actions and
// the order of the scene's drawing passes.

#include <algorithm>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "net/network_manager.hpp"
#include "render/draw_lists.hpp"
#include "render/frame_statistics.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/engine.hpp"
#include "terrain/landscape.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/world.hpp"

namespace {
// The limits of the measured eye accommodation.
constexpr float kEyeAccommodationMin = 0.0003f;
constexpr float kEyeAccommodationMax = 4.0f;
// The clear colour of a frame whose scene is not drawn.
constexpr uint32_t kClearWhite = 0xFFFFFFFFu;
// The importance score of an object that is no AI entity, the base of an AI entity's, and what
// the preloaded kind and a script name add.
constexpr float kImportanceNonAI = 2.0f;
constexpr float kImportanceAIBase = 4.0f;
constexpr float kImportanceKindBonus = 2.0f;
constexpr float kImportanceNamed = 5.0f;
}  // namespace

void World::CreateDefaultSpeaker(const char* voice, float pitch) {
  defaultSpeaker_ = new BasicSpeaker(voice ? voice : "");
  defaultSpeakerPitch_ = pitch;
}

void World::EnableSaving(bool enable, bool save) {
  if (enable || !save) {
    savingEnabled_ = enable ? 1 : 0;
    disableSavingAfterSave_ = 0;
    return;
  }
  // Disabled after one more save: the autosave is requested now and saving goes off after it.
  saveRequested_ = 1;
  disableSavingAfterSave_ = 1;
}

void World::QueueSignatureCheck(int bankIndex, int requester) {
  if (bankIndex >= 0) {
    if (signatureQueue_.Size() > 0 && signatureQueue_[0].bank == bankIndex) return;
    for (int i = signatureQueue_.Size() - 1; i >= 0; i--) {
      if (signatureQueue_[i].bank == bankIndex) signatureQueue_.Delete(i);
    }
    const int at = signatureQueue_.Size() < 1 ? signatureQueue_.Size() : 1;
    signatureQueue_.Insert(at, SignatureRequest{bankIndex, requester});
    return;
  }
  // The form for every signed bank (-1) needs the banks' signature flags, which the file banks
  // do not carry yet; until they do there is nothing to queue.
}

int World::FindMarkedTarget(const EntityType* type) const {
  if (!type) return -1;
  for (int i = static_cast<int>(markedTargets_.size()) - 1; i >= 0; i--) {
    const EntityType* t = markedTargets_[static_cast<size_t>(i)].type.GetRef();
    if (t && type->IsKindOf(t)) return i;
  }
  return -1;
}

float World::GetMarkedTargetImportance(const EntityType* type) const {
  const int i = FindMarkedTarget(type);
  return i < 0 ? 1.0f : markedTargets_[static_cast<size_t>(i)].importance;
}

float World::GetMarkedTargetBattleRadius(const EntityType* type) const {
  const int i = FindMarkedTarget(type);
  return i < 0 ? 1.0f : markedTargets_[static_cast<size_t>(i)].battleRadius;
}

void World::RunDeferredActions() {
  GetNetworkManager()->OnFrame();
  ProcessPostponedEvents();
}

void World::ResetFrameTiming() {
  if (engine_) engine_->OnWorldTimeReset();
}

float World::UpdateEyeAccommodation() {
  if (aperture_ > 0.0f) {
    eyeAccommodation_ = aperture_;
    eyeAdaptationReset_ = true;
    return eyeAccommodation_;
  }
  const float measured = engine_ ? engine_->GetMeasuredEyeAccommodation() : -1.0f;
  if (measured < 0.0f) {
    eyeAccommodation_ = EyeAccommodationFromLight(scene_);
  } else {
    eyeAccommodation_ = std::clamp(measured, kEyeAccommodationMin, kEyeAccommodationMax);
  }
  eyeAdaptationReset_ = false;
  return eyeAccommodation_;
}

Vector3 World::GetWind(const Vector3& position, const Entity* const* sources, int count) const {
  Vector3 wind = TheLandscape ? TheLandscape->GetWind(position) : Vector3(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < count; i++) {
    if (sources[i]) sources[i]->AffectWind(position, wind);
  }
  return wind;
}

float World::GetEntityImportance(const Object* object) const {
  const Entity* entity = dynamic_cast<const Entity*>(object);
  const EntityType* type = entity ? entity->GetEntityType() : nullptr;
  if (!type || !type->IsAIType()) return kImportanceNonAI;
  float score = kImportanceAIBase;
  if (importanceType_ && type->IsKindOf(importanceType_.GetRef())) score += kImportanceKindBonus;
  score += 5.0f * entity->GetImportanceRating(0) + entity->GetImportanceRating(1);
  // A named entity (one the mission's scripts refer to) counts at least as much as the name.
  const float named = entity->GetVarName().GetLength() > 0 ? kImportanceNamed : 0.0f;
  return score + std::max(entity->GetImportanceRating(2), named);
}

namespace {

// The scene's side of a frame over a landscape, in the order its passes rely on.
void DrawScenePasses(Scene& scene, Engine& engine, Landscape* landscape, SceneDrawLists& lists) {
  // The frame's lights: the sun and the sky of this moment, then the scene lights that touch it.
  scene.UpdateLighting(1.0f, landscape);
  scene.UpdateVisibleLights();
  scene.UpdateVisiblePointLights();
  scene.BuildLightGrid();
  // The synthesised heights of the ground in view beyond the height grid.
  landscape->UpdateFrameTerrainCache(scene);
  // The lists first, then the shadow-buffer frame starts at the nearest caster of cascade 0.
  scene.PrepareDrawLists(lists);
  const bool shadowBuffers = engine.ShadowBuffersEnabled();
  const float d = scene.GetNearObjectDistance();
  // The landscape's part of preparing the pass: the frame's ground clutter, and the engine's
  // shadow range for the first cascade.
  landscape->SetShadowPassRange(scene, -1, 0, shadowBuffers ? scene.NearestShadowCasterDepth(lists, 0) : 0.0f, d);
  // The landscape's depth-only ground step records the frame-independent passes; with
  // multisampling a second time for the resolved buffer. Its rectangle is the ground within the
  // near range, the one that receives shadows.
  LandCellRect shadowArea;
  landscape->DrawTerrainDepth(shadowArea, scene, lists, false);
  if (engine.GetFSAA() >= 1) landscape->DrawTerrainDepth(shadowArea, scene, lists, true);
  // The cascades from the farthest (d/3 to d) to the nearest (0 to d/27).
  landscape->PrepareShadowMaps(scene, lists, 0);
  scene.BeginFrameLighting();
  // The landscape's pass order: the ground, the objects on it, the opaque lists, the sky, the
  // shore and the sea, then the transparent lists.
  landscape->DrawTerrain(lists, shadowArea, scene, 0.0f, 0);
}

}  // namespace

bool World::DrawScene(const DrawRequest& request, UseWaitingTime* finish) {
  Engine* engine = engine_;
  Landscape* landscape = scene_.GetLandscape();
  if (!engine || !SceneVisible()) {
    // Nothing is drawn: the landscape and the scene only advance, the frame clears to white.
    if (landscape) landscape->AdvanceState();
    scene_.AdvanceState();
    if (finish) finish->Run();
    if (engine) engine->SetClearColor(kClearWhite);
    // No display layer draws without the scene yet.
    return false;
  }
  // 1. The frame's background grey, opaque.
  const uint32_t grey = static_cast<uint32_t>(std::clamp(engine->BackgroundGreyLevel(), 0, 255));
  engine->SetClearColor(0xFF000000u | grey << 16 | grey << 8 | grey);
  // 2. The 3-D passes; the renderer then works while the finishing object runs. Their colours
  // go into the scene targets at the engine's HDR factor.
  const float hdr = engine->GetDefaultHDRFactor();
  engine->SetAuxColor(Color(hdr, hdr, hdr, 1.0f));
  SceneDrawLists& lists = Frame().drawLists;
  if (landscape) DrawScenePasses(scene_, *engine, landscape, lists);
  if (ui_) ui_->PrepareFrame();
  scene_.DrawObjects();
  scene_.DrawLatePasses(lists);
  // What the camera's object draws over the scene (the viewer's edit cursor: its land
  // selection). With an in-game interface its layer draws it (in the views from inside, not
  // over the map), so it is not drawn twice here.
  if (Object* camera = GetCameraObject(); camera && !ui_) camera->DrawExtra();
  // The sun and light flares over the finished scene.
  glare_ = scene_.DrawFlares();
  scene_.ClearDrawLists(lists);
  // The records queued from here on belong to the next frame.
  scene_.BeginDrawFrame();
  FrameStatistics& statistics = GFrameStatistics();
  for (const int counter : {0, 3, 4, 2}) statistics.Close(counter);
  engine->FinishDraw3D(request.frameTime);
  scene_.DrawRemainingObjects();
  if (finish) finish->Run();
  // 3. The end of the scene and the final pass.
  if (request.drawFlags & kDrawFlagFlush) engine->Flush();
  engine->EndScene(camType_ == 0 || camType_ == 1);
  // The final pass and everything drawn over the scene take their colours as they are.
  engine->SetAuxColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
  lightingTimer_ = scene_.GetStatistic();
  scene_.FinishFrame();
  // The scene's recording is handed on, not ended: the final pass and what follows it are then
  // recorded whole for the render thread while this thread goes on.
  engine->FlushCommandBuffer();
  engine->DrawFinalPass();
  // 4. The camera effect's overlay and the cut through black of a camera-type switch: the
  // darkest at the middle of the fade. The fade value is kept to 0..1 here, so a value
  // outside it never gives an opacity outside 0..1.
  if (cameraEffect_) cameraEffect_->Draw();
  if (camBlendAlt_ < 1.0f) {
    const float fade = std::clamp(camBlendAlt_, 0.0f, 1.0f);
    engine->DarkenScreen(std::clamp(1.0f - std::fabs(fade - 0.5f) * 2.0f, 0.0f, 1.0f));
  }
  return true;
}
