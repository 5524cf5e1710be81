#include "render/pass_batch.hpp"

#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render/draw_jobs.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render_base/engine.hpp"

namespace {

SortObject* EntryAt(const BatchState& state, int index) { return (*state.list)[index].GetRef(); }

}  // namespace

bool PassJobsOnWorkers() { return DrawJobsOnWorkers(); }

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
  if (PassJobsOnWorkers()) state.engine->EndCommandBuffers();
}

// Every entry is a job of its own: no batch is opened yet.
void AddEntryToBatch(BatchState& state, int index, int level, bool nearFlag) {
  SortObject* entry = EntryAt(state, index);
  DrawEntryJob(state.jobNumber, entry, entry->GetObject(), level, level, DrawParameters(), false);
}

void AddSurfaceEntryToBatch(BatchState& state, int index, int level) {
  SortObject* entry = EntryAt(state, index);
  DrawEntryJob(state.jobNumber, entry, entry->GetObject(), level, level, DrawParameters(), false);
}

void AddCasterToBatch(BatchState& state, int index, int level) {
  SortObject* entry = EntryAt(state, index);
  DrawCasterJob(state.jobNumber, entry, entry->GetObject(), level);
}

void CloseBatch(BatchState& state) {
  state.first = state.last = -1;
  state.members = 0;
}

void RunPassJobs(Scene& scene) { scene.RunDrawJobs(); }
