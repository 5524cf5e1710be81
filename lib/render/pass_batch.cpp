#include "render/pass_batch.hpp"

#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render_base/engine.hpp"

namespace {

// One entry alone on the immediate context: its level, or its shadow-buffer level into the
// shadow map.
void DrawEntryNow(BatchState& state, int index, int level, bool caster) {
  SortObject& entry = *(*state.list)[index];
  Object* object = entry.GetObject();
  if (!object || level == kLevelNone || level < 0) return;
  const Matrix4P transform = entry.position.ToWorld(state.scene->GetCamera()->Transform());
  // Jobs that do not run on workers carry no number: their commands go to the immediate stream.
  state.jobNumber = -1;
  if (caster) {
    object->DrawShadowEntry(-1, true, entry.shape, level, transform, nullptr);
    return;
  }
  DrawParameters dp;
  dp.noHitMarks = state.params.shadowMapPass;
  object->DrawLevel(-1, level, entry.clipMask, 0, dp, 0, entry.distance2, transform, nullptr);
}

}  // namespace

bool DrawJobsOnWorkers() { return false; }

void InitBatchState(BatchState& state, Scene& scene, const SceneDrawList& list) {
  state.scene = &scene;
  state.engine = scene.GetEngine();
  state.list = &list;
  state.first = state.last = -1;
  state.members = 0;
  state.levelFrom = state.levelTo = kLevelNone;
  state.params = ObjectDrawParams();
  state.listLength = list.Size();
  state.jobNumber = 0;
  if (!state.engine) return;
  state.engine->StartCommandBuffers(0, 0);
  if (DrawJobsOnWorkers()) state.engine->EndCommandBuffers();
}

void AddEntryToBatch(BatchState& state, int index, int level, bool nearFlag) { DrawEntryNow(state, index, level, false); }

void AddSurfaceEntryToBatch(BatchState& state, int index, int level) { DrawEntryNow(state, index, level, false); }

void AddCasterToBatch(BatchState& state, int index, int level) { DrawEntryNow(state, index, level, true); }

void CloseBatch(BatchState& state) {
  state.first = state.last = -1;
  state.members = 0;
}

void RunDrawJobs(Scene& scene) {}
