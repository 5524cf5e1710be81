#include "render/pass_batch.hpp"

#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render_base/engine.hpp"

namespace {

// The entry's world transform with the published scene's camera (as the jobs read it).
Matrix4P EntryTransform(const SortObject& entry) {
  return TheScene ? entry.position.ToWorld(TheScene->GetCamera()->Transform()) : entry.position.transform;
}

// Stand-ins of the drawing jobs' per-entry entry points, with their arguments: the job drawn at
// once on the immediate stream, as jobs run when they do not run on workers. A job that runs at
// once takes no number.
void StandInDrawEntryJob(int& jobNumber, SortObject* entry, Object* object, int levelFrom, int levelTo,
                         const DrawParameters& dp, bool matrices) {
  if (!object || levelTo < 0 || levelTo == kLevelNone) return;
  const Matrix4P transform = EntryTransform(*entry);
  object->DrawLevel(-1, levelTo, entry->clipMask, 0, dp, 0, entry->distance2, transform, nullptr);
}

void StandInDrawCasterJob(int& jobNumber, SortObject* entry, Object* object, int level) {
  if (!object || level < 0 || level == kLevelNone) return;
  const Matrix4P transform = EntryTransform(*entry);
  object->DrawShadowEntry(-1, true, entry->shape, level, transform, nullptr);
}

SortObject* EntryAt(const BatchState& state, int index) { return (*state.list)[index].GetRef(); }

}  // namespace

bool PassJobsOnWorkers() { return false; }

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

// Every entry is a job of its own: no batch is opened while the jobs are stand-ins.
void AddEntryToBatch(BatchState& state, int index, int level, bool nearFlag) {
  SortObject* entry = EntryAt(state, index);
  StandInDrawEntryJob(state.jobNumber, entry, entry->GetObject(), level, level, DrawParameters(), false);
}

void AddSurfaceEntryToBatch(BatchState& state, int index, int level) {
  SortObject* entry = EntryAt(state, index);
  StandInDrawEntryJob(state.jobNumber, entry, entry->GetObject(), level, level, DrawParameters(), false);
}

void AddCasterToBatch(BatchState& state, int index, int level) {
  SortObject* entry = EntryAt(state, index);
  StandInDrawCasterJob(state.jobNumber, entry, entry->GetObject(), level);
}

void CloseBatch(BatchState& state) {
  state.first = state.last = -1;
  state.members = 0;
}

void RunPassJobs(Scene& scene) {}
