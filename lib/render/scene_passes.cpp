// The scene's passes over the prepared pass lists: each walks its list in order and hands the
// entries to the batching routine, which turns them into drawing jobs. The frame-independent
// passes (the near opaque and near semi lists, pass 3 and pass 4) are recorded early in the
// frame and replayed at their place. Pass 3 and pass 4 draw in depth ranges of their own in
// front of the scene, with clip values of their own; both are restored before a pass returns.

#include <cfloat>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "model/shadow_cache.hpp"
#include "render/draw_jobs.hpp"
#include "render/draw_lists.hpp"
#include "render/lod/sort_compare.hpp"
#include "render_base/texture_bank.hpp"
#include "render/lod/sort_object.hpp"
#include "render/pass_batch.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/engine.hpp"

namespace {

// Turns the prepared lists into engine work in two ways: the list passes collect neighbouring
// entries in a BatchState or a run and finish through FinishPassJobs, while pass 3 and pass 4 draw
// object by object through DrawPassList. Mode 2 stands for drawing in the current frame, other
// modes for recording. RecordCommandBuffers has to run first to fill the four recordings; the
// drawing methods then try to copy them and draw the same lists directly when the copy returns
// false. Shadow receiving, draw modulation, depth range and clip values are state shared with the
// following passes, so a method that changes one sets it again before it ends.
const Color kPassWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The camera's five clip values.
struct SavedClipValues {
  // The values are read at construction, so the object has to be made before the pass calls
  // SetClipRange; made later, Restore would bring back the pass's own values.
  explicit SavedClipValues(const Camera& camera)
      : nearDist(camera.Near()), farDist(camera.Far()), a(camera.AuxA()), b(camera.AuxB()), c(camera.AuxC()) {}
  void Restore(Camera& camera) const { camera.SetClipRange(nearDist, farDist, a, b, c); }
  float nearDist, farDist, a, b, c;
};

// After a pass: the jobs run, or the engine's command buffers end.
void FinishPassJobs(Scene& scene, Engine& engine) {
  if (PassJobsOnWorkers()) {
    RunPassJobs(scene);
  } else {
    engine.EndCommandBuffers();
  }
}

}  // namespace

// Keeps the list order and batches entries by index. An entry without a level closes the open
// batch, so no batch spans a hidden entry: with levels 0, 0, none, 0 the calls are add, add,
// close, add and the final close.
void DrawSortedList(Scene& scene, const SceneDrawList& list, int mode) {
  Engine* engine = scene.GetEngine();
  if (!engine) return;
  BatchState state;
  InitBatchState(state, scene, list);
  // Any mode but 2 marks the jobs as recorded and leaves shadow receiving out of their parameters;
  // the drawing methods switch receiving on in the engine around the replay instead.
  state.params.recorded = mode != 2;
  state.params.shadowReceiving = mode == 2;
  for (int i = 0; i < list.Size(); i++) {
    const SortObject& entry = *list[i];
    if (entry.drawnLevel != kLevelNone) {
      AddEntryToBatch(state, i, entry.drawnLevel, entry.nearFlag != 0);
    } else {
      CloseBatch(state);
    }
  }
  // Entries after the last gap are still in an open batch here, and it has to be closed before the
  // jobs are finished.
  CloseBatch(state);
  FinishPassJobs(scene, *engine);
  engine->SetDrawModulation(-1, kPassWhite, 1.0f, false);
}

void Scene::DrawNearOpaque(SceneDrawLists& lists) {
  if (!engine_) return;
  engine_->SetShadowReceiving(-1, true);
  // One recording holds both lists, so a successful copy replaces both calls. The fallback keeps
  // the order in which RecordCommandBuffers recorded them.
  if (!engine_->CopyCommandBuffer(&lists.nearOpaqueRecording, true)) {
    DrawSortedList(*this, lists.nearOpaque, 2);
    DrawSortedList(*this, lists.nearOpaqueBlend, 2);
  }
  engine_->SetShadowReceiving(-1, false);
}

// The near semi list goes last so that it is drawn over the far lists. Mode 2 asks for shadow
// receiving in the batch parameters of the far lists too; what differs between far and near here
// is the engine's switch.
void Scene::DrawFarOpaque(SceneDrawLists& lists) {
  if (!engine_) return;
  // Lists beyond the shadow range draw without receiving shadows, the near one with.
  engine_->SetShadowReceiving(-1, false);
  DrawSortedList(*this, lists.farOpaque, 2);
  DrawSortedList(*this, lists.farOpaqueBlend, 2);
  DrawSortedList(*this, lists.farSemi, 2);
  engine_->SetShadowReceiving(-1, true);
  if (!engine_->CopyCommandBuffer(&lists.nearSemiRecording, true)) DrawSortedList(*this, lists.nearSemi, 2);
  engine_->SetShadowReceiving(-1, false);
}

void Scene::DrawSurfaceObjects(SceneDrawLists& lists) {
  if (!engine_) return;
  const SceneDrawList& list = lists.surfaceObjects;
  BatchState state;
  InitBatchState(state, *this, list);
  for (int i = 0; i < list.Size(); i++) {
    const SortObject& entry = *list[i];
    // An entry without a level is not expected in this list. It is logged and skipped, and closes
    // the batch so that its neighbours are not joined across it.
    if (entry.drawnLevel == kLevelNone) {
      LogMessage("Invisible?");
      CloseBatch(state);
      continue;
    }
    AddSurfaceEntryToBatch(state, i, entry.drawnLevel);
  }
  CloseBatch(state);
  FinishPassJobs(*this, *engine_);
  engine_->SetDrawModulation(-1, kPassWhite, 1.0f, false);
}

// Counts limited objects from the end of the list and returns the index of the last one counted;
// entries before it lie beyond the limit. With 50 limited objects and a limit of 20 the cut is 30,
// so 0 to 29 are beyond. With limited objects only at 5, 8 and 12 the cut is 5. Without any
// limited object it is the list size.
int Scene::AlphaLimitCut(const SceneDrawList& list) const {
  // Shading quality 7 allows 20 objects, 10 allows 40 and 100 allows 60.
  const int limit = shadingQuality_ < 10 ? 20 : shadingQuality_ < 100 ? 40 : 60;
  int counted = 0;
  int cut = list.Size();
  for (int i = list.Size() - 1; i >= 0 && counted < limit; i--) {
    if (!ObjectIsAlphaLimited(list[i]->GetObject())) continue;
    counted++;
    cut = i;
  }
  return cut;
}

void Scene::DrawAlphaObjects(SceneDrawLists& lists) {
  if (!engine_) return;
  engine_->FlushPrimitives();
  SceneDrawList& list = lists.alphaObjects;
  const int cut = AlphaLimitCut(list);
  // Both values are written for the whole list before the first entry is batched, so no mark from
  // an earlier frame survives. Entries that are not alpha limited get the mark as well, so the
  // mark alone does not say that an object is limited.
  for (int i = 0; i < list.Size(); i++) list[i]->beyondAlphaLimit = i < cut ? 1 : 0;
  BatchState state;
  InitBatchState(state, *this, list);
  for (int i = 0; i < list.Size(); i++) {
    const SortObject& entry = *list[i];
    if (entry.drawnLevel != kLevelNone) {
      AddEntryToBatch(state, i, entry.drawnLevel, entry.nearFlag != 0);
    } else {
      CloseBatch(state);
    }
  }
  CloseBatch(state);
  FinishPassJobs(*this, *engine_);
  engine_->SetDrawModulation(-1, kPassWhite, 1.0f, false);
  engine_->FlushPrimitives();
}

void Scene::DrawShadowCasters(SceneDrawLists& lists, int cascade) {
  if (!engine_) return;
  const SceneDrawList& list = lists.shadowBufferCasters;
  BatchState state;
  InitBatchState(state, *this, list);
  state.params.shadowMapPass = true;
  state.params.shadowReceiving = false;
  for (int i = 0; i < list.Size(); i++) {
    const SortObject& entry = *list[i];
    // Bit n of the mask puts the entry into cascade n: a mask of 5 casts in cascades 0 and 2 but
    // not in 1. An entry outside this cascade breaks the batch just like one without a level.
    if (entry.shadowBufferLevel != kLevelNone && (entry.cascadeMask >> cascade & 1)) {
      AddCasterToBatch(state, i, entry.shadowBufferLevel);
    } else {
      CloseBatch(state);
    }
  }
  CloseBatch(state);
  FinishPassJobs(*this, *engine_);
  engine_->SetDrawModulation(-1, kPassWhite, 1.0f, false);
}

// Depth is measured along the light direction, so the smallest value belongs to the caster the
// light meets first. Its radius is taken off to reach the front of its sphere: centres at depths
// 40 and 55, the first with radius 3, give 37. FLT_MAX means that there is no light or no caster
// in this cascade, and the caller has to expect it.
float Scene::NearestShadowCasterDepth(const SceneDrawLists& lists, int cascade) const {
  if (!sunMoon_) return FLT_MAX;
  const Vector3& light = sunMoon_->LightDirection();
  const SortObject* nearest = nullptr;
  float best = FLT_MAX;
  for (int i = 0; i < lists.shadowBufferCasters.Size(); i++) {
    const SortObject& entry = *lists.shadowBufferCasters[i];
    if (entry.shadowBufferLevel == kLevelNone || !(entry.cascadeMask >> cascade & 1)) continue;
    const float depth = light.DotProduct(entry.position.ToWorld(camera_->Transform()).Position());
    if (!nearest || depth < best) {
      nearest = &entry;
      best = depth;
    }
  }
  return nearest ? best - nearest->radius : FLT_MAX;
}

// Neighbouring entries with the same shape and ready shadow level share one instanced job when
// their objects allow it. If entries 0 to 2 match and entry 3 has another shape, reaching 3 queues
// the run 0 to 2 and opens a new run at 3.
void Scene::DrawShadowVolumes(SceneDrawLists& lists) {
  if (!engine_ || engine_->ShadowVolumesDisabled()) return;
  engine_->SwitchToShadowTarget();
  engine_->StartCommandBuffers(0, 0);
  // FinishPassJobs ends the command buffers only when no workers are used. Ending them here in the
  // other case gives the start above exactly one end on either path.
  if (PassJobsOnWorkers()) engine_->EndCommandBuffers();
  const SceneDrawList& list = lists.shadowVolumeCasters;
  // The open run of entries drawn with one instanced shadow: first, last and shadow level.
  int jobNumber = 0;
  int first = -1, last = -1, runLevel = -1;
  auto closeRun = [&]() { first = QueueInstancedShadowJob(runLevel, jobNumber, list, first, last); };
  for (int i = 0; i < list.Size(); i++) {
    SortObject& entry = *list[i];
    if (entry.shadowVolumeLevel == kLevelNone || !entry.shape) {
      closeRun();
      continue;
    }
    // The result can differ from the level asked for: when that one is not loaded, the ready level
    // with the closest face count stands in. A negative result means that none is ready, and the
    // entry casts no shadow in this pass. Runs compare this result, not the level asked for.
    const int s = ReadyShadowLevel(entry.shape, entry.shadowVolumeLevel, false);
    if (s < 0) {
      closeRun();
      continue;
    }
    Object* object = entry.GetObject();
    if (object && object->CanInstanceShadow(s)) {
      // The index test keeps a run contiguous, because the job is described only by its first and
      // last index.
      if (first >= 0 && i == last + 1 && entry.shape == list[first]->shape && s == runLevel) {
        last = i;
      } else {
        closeRun();
        first = last = i;
        runLevel = s;
      }
      continue;
    }
    // The open run is queued before the single job so that jobs keep the list order. The object
    // can be null at this point.
    closeRun();
    DrawShadowJob(jobNumber, &entry, object, s, shadowCache_.Get());
  }
  closeRun();
  FinishPassJobs(*this, *engine_);
  engine_->SwitchToMainTarget();
}

// Mode 2 receives shadows in every case; mode 1 only with an engine, enabled shadow buffers and
// the shadows argument set; other modes do not.
ObjectDrawParams Scene::LatePassParams(int passNumber, int mode, bool shadows) const {
  ObjectDrawParams params;
  params.passNumber = passNumber;
  params.recorded = mode != 2;
  // A recording receives shadows only when it is made with the shadow buffers for them.
  params.shadowReceiving = mode == 2 || (engine_ && engine_->ShadowBuffersEnabled() && mode == 1 && shadows);
  return params;
}

// Draws on the calling thread into one command buffer instead of queueing jobs. The engine pointer
// is used unchecked, so callers test it first. Entries without a level or an object are left out.
void Scene::DrawPassList(const SceneDrawList& list, const ObjectDrawParams& params, const char* name) {
  Engine& engine = *engine_;
  const DrawParameters dp = ObjectDrawParameters(params);
  engine.StartCommandBuffers(0, 0);
  engine.PrepareCommandBuffer(0, -1);
  for (int i = 0; i < list.Size(); i++) {
    const SortObject& entry = *list[i];
    Object* object = entry.GetObject();
    if (entry.drawnLevel == kLevelNone || !object) continue;
    const Matrix4P transform = entry.position.ToWorld(camera_->Transform());
    // The land shadow is sampled once per object at its position: 1 where the land leaves it lit,
    // towards 0.2 deep in the shadow. It is set back after each object so that it does not carry
    // over to the next.
    engine.SetDrawModulation(-1, kPassWhite, LandShadowAt(transform.Position()), true);
    MakeRenderVisualStateCurrent(*object);
    object->DrawLevel(-1, entry.drawnLevel, entry.clipMask, 0, dp, entry.lodTarget, entry.distance2, transform,
                      nullptr);
    engine.SetDrawModulation(-1, kPassWhite, 1.0f, true);
  }
  engine.SubmitCommandBuffer(-1, 0, name);
  engine.EndCommandBuffers();
}

void Scene::DrawPass3(SceneDrawLists& lists, RecordedCommandRange& range, bool withShadowVolumes, int mode) {
  if (!engine_) return;
  const SceneDrawList& list = lists.pass3Objects;
  if (list.Size() == 0) {
    // Emptying the range keeps an older recording from being replayed for a list that has no
    // objects now. This return comes before any camera or depth change, so nothing needs
    // restoring.
    range.Set(0, 0);
    return;
  }
  Engine& engine = *engine_;
  // The ranges do not overlap: pass 4 uses 0 to 0.003, this pass 0.00301 to 0.01 and the scene
  // 0.011 to 0.999. Pass 3 therefore covers the scene, and pass 4 covers both, whatever the real
  // distances are.
  engine.SetDepthRange(0.00301f, 0.01f);
  const SavedClipValues saved(*camera_);
  camera_->SetClipRange(0.01f, 110.0f, nearObjectDistance_, std::fmin(nearObjectDistance_, 70.0f), saved.c);
  if (mode == 2) {
    if (!engine.CopyCommandBuffer(&range, true)) DrawPassList(list, LatePassParams(1, mode, withShadowVolumes), "pass3");
  } else if (engine.BeginCommandBuffer(&range, mode == 1)) {
    DrawPassList(list, LatePassParams(1, mode, withShadowVolumes), "pass3");
    engine.EndCommandBuffer(&range);
  }
  // The volumes are drawn after the recording has ended and are not part of the range, but still
  // under this pass's depth range and clip values. ReplayPass3 passes false, so a replay does not
  // draw them again.
  if (withShadowVolumes) {
    engine.SwitchToShadowTarget();
    for (int i = 0; i < list.Size(); i++) {
      const SortObject& entry = *list[i];
      Object* object = entry.GetObject();
      if (entry.shadowVolumeLevel == kLevelNone || !object) continue;
      float factorA, factorB;
      if (!object->WantsPassShadow(entry.shadowVolumeLevel, true, factorA, factorB)) continue;
      object->DrawShadowVolumeLevel(-1, entry.shape, entry.shadowVolumeLevel,
                                    entry.position.ToWorld(camera_->Transform()));
    }
    engine.SwitchToMainTarget();
  }
  saved.Restore(*camera_);
  // Unlike the clip values, the depth range is not saved; the scene's range is written out here
  // and in DrawPass4, and both places have to agree.
  engine.SetDepthRange(0.011f, 0.999f);
}

void Scene::DrawPass4(SceneDrawLists& lists, RecordedCommandRange& range, int mode, bool shadowFlag) {
  if (!engine_) return;
  const SceneDrawList& list = lists.pass4Objects;
  if (list.Size() == 0) {
    range.Set(0, 0);
    return;
  }
  Engine& engine = *engine_;
  engine.SetDepthRange(0.0f, 0.003f);
  const SavedClipValues saved(*camera_);
  const float nearRange = std::fmin(nearObjectDistance_, 70.0f);
  camera_->SetClipRange(0.001f, 10.0f, nearObjectDistance_, nearRange, saved.c);
  // Pass 4 draws with a projection of its own: a narrow fixed field of view.
  const Camera whole = *camera_;
  const UIArea& area = engine.GetUIArea();
  // A quarter of the interface area's view extents is used, so the pass does not follow the zoom
  // of the scene camera: an extent of 1.0 becomes 0.25.
  camera_->SetPerspective(0.1f, 100.0f, 0.25f * area.fovLeft, 0.25f * area.fovTop, nearObjectDistance_, nearRange,
                          100.0f);
  camera_->UpdateProjection(&engine);
  if (mode == 2) {
    if (!engine.CopyCommandBuffer(&range, true)) DrawPassList(list, LatePassParams(2, mode, shadowFlag), "pass4");
  } else if (engine.BeginCommandBuffer(&range, mode == 1)) {
    DrawPassList(list, LatePassParams(2, mode, shadowFlag), "pass4");
    engine.EndCommandBuffer(&range);
  }
  // The copy was taken after the clip values had been changed, so it brings back the scene's
  // projection together with this pass's clip values. Restore has to follow it; in the reverse
  // order the pass's values would stay.
  SetCamera(whole);
  saved.Restore(*camera_);
  engine.SetDepthRange(0.011f, 0.999f);
}

void Scene::ReplayPass3(SceneDrawLists& lists) {
  if (!engine_) return;
  engine_->SetShadowReceiving(-1, true);
  DrawPass3(lists, lists.pass3Recording, false, 2);
  engine_->SetShadowReceiving(-1, false);
}

void Scene::ReplayPass4(SceneDrawLists& lists) {
  if (!engine_) return;
  engine_->SetShadowReceiving(-1, true);
  DrawPass4(lists, lists.pass4Recording, 2, false);
  engine_->SetShadowReceiving(-1, false);
}

// The mode has to be a recording one, since with 2 pass 3 and pass 4 would replay instead of
// record. When a begin returns false, that list is skipped here. The far, surface and alpha lists
// get no recording.
void Scene::RecordCommandBuffers(SceneDrawLists& lists, bool withShadowVolumes, int mode) {
  if (!engine_ || !engine_->CanRender()) return;
  if (engine_->BeginCommandBuffer(&lists.nearOpaqueRecording, mode == 1)) {
    DrawSortedList(*this, lists.nearOpaque, mode);
    DrawSortedList(*this, lists.nearOpaqueBlend, mode);
    engine_->EndCommandBuffer(&lists.nearOpaqueRecording);
  }
  if (engine_->BeginCommandBuffer(&lists.nearSemiRecording, mode == 1)) {
    DrawSortedList(*this, lists.nearSemi, mode);
    engine_->EndCommandBuffer(&lists.nearSemiRecording);
  }
  if (withShadowVolumes) DrawShadowVolumes(lists);
  DrawPass3(lists, lists.pass3Recording, withShadowVolumes, mode);
  DrawPass4(lists, lists.pass4Recording, mode, withShadowVolumes);
}

// The diagnostic texts come last, so the ambient occlusion does not darken them.
void Scene::DrawLatePasses(SceneDrawLists& lists) {
  ReplayPass3(lists);
  ReplayPass4(lists);
  // The ambient occlusion over the finished 3-D scene.
  if (engine_) engine_->RunAmbientOcclusion();
  DrawDiagnosticTexts();
}

void Scene::ClearDrawLists(SceneDrawLists& lists) {
  lists.ClearLists();
  frameObjects_.Clear();
}

// Lifts a weak ambient until the strongest diffuse-to-ambient ratio is 10. Diffuse 0.6 over
// ambient 0.03 is a ratio of 20, so ambient is doubled to 0.06; a ratio of 4 gives a factor of 1
// and no change. All channels share one factor, which keeps the tint. Without a light the frame
// colours keep their previous values.
void Scene::BeginFrameLighting() {
  shadowCache_->NewFrame();
  if (!sunMoon_) return;
  const SunMoonLight& light = *sunMoon_;
  const Color& d = light.GetDiffuse();
  const Color& a = light.GetAmbient();
  // The largest diffuse-to-ambient ratio of the channels; a channel without ambient has no
  // ratio (scaling cannot lift it, and its infinite ratio would turn the others into NaN).
  float m = 0.0f;
  const float diffuse[3] = {d.r, d.g, d.b}, ambient[3] = {a.r, a.g, a.b};
  for (int i = 0; i < 3; i++) {
    if (ambient[i] > 0.0f) m = std::fmax(m, diffuse[i] / ambient[i]);
  }
  // The diffuse-to-ambient ratio never passes 10; the boost acts at night.
  const Color boosted = m > 0.0f ? a * (m / std::fmin(m, 10.0f)) : a;
  // The sun weight fades the boost out: at 0 the boosted ambient is used in full, at 1 the plain
  // one, and at 0.5 the values 0.06 and 0.03 give 0.045.
  const float w = light.GetSunWeight();
  frameAmbient_ = boosted * (1.0f - w) + a * w;
  frameDiffuse_ = d;
  frameShadowIntensity_ = light.SunStrength();
}

void Scene::UpdateViewportSize() {
  if (!engine_) return;
  camera_->UpdateProjection(engine_);
  screenWidth_ = static_cast<float>(engine_->GetWidth());
  screenHeight_ = static_cast<float>(engine_->GetHeight());
  screenArea_ = static_cast<float>(engine_->GetWidth() * engine_->GetHeight());
  // A model section asks its texture for detail by its area over the texture (the square metres
  // one whole texture covers) over the squared distance: times the squared pixels per unit of
  // view angle, that is the pixels the texture covers on the screen, and the level asked for is
  // the one whose texels match them.
  const float perUnitAngle = 0.5f * screenWidth_ * camera_->InvLeft();
  // A width of 1920 with an inverse left extent of 1 gives 960 pixels per unit and a detail of
  // 921600.
  TextureDetail().textureDetail = perUnitAngle * perUnitAngle;
}
