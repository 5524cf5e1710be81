#include "render/pass_batch.hpp"

#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render/draw_jobs.hpp"
#include "render/lod/shape_level_choice.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render_base/light_list.hpp"
#include "render_base/engine.hpp"

namespace {

SortObject* EntryAt(const BatchState& state, int index) { return (*state.list)[index].GetRef(); }

// When jobs run on workers a batch takes no more instances once it holds this many.
constexpr int kMaxBatchInstances = 128;

// Whether the entry may be drawn in an instanced run at both levels: its object draws them
// instanced and its position is not kept in camera space.
bool BatchInstanceable(const SortObject& entry, int from, int to) {
  const Object* object = entry.GetObject();
  if (!object || entry.position.cameraRelative) return false;
  const DrawParameters dp;
  return object->CanDrawInstanced(from, entry.distance2, dp) &&
         (to == from || object->CanDrawInstanced(to, entry.distance2, dp));
}

// Whether two entries of a run are lit by the same lights (one run draws with one light list).
bool SameBatchLights(const Scene& scene, const SortObject& a, const SortObject& b, int level) {
  LightList scratchA, scratchB;
  const LightList& la =
      scene.SelectLightsForObject(a.position.transform.Position(), a.GetObject(), level, scratchA);
  const LightList& lb =
      scene.SelectLightsForObject(b.position.transform.Position(), b.GetObject(), level, scratchB);
  if (&la == &lb) return true;
  if (la.Size() != lb.Size()) return false;
  for (int i = 0; i < la.Size(); i++) {
    if (la[i] != lb[i]) return false;
  }
  return true;
}

// Whether the entry at `index` extends the open batch: the next entry of the list, of the
// batch's shape, levels and draw state, and the batch not full.
bool ExtendsBatch(const BatchState& state, const SortObject& entry, int index, int from, int to) {
  if (index != state.last + 1 || from != state.levelFrom || to != state.levelTo) return false;
  if (PassJobsOnWorkers() && state.members >= kMaxBatchInstances) return false;
  const SortObject& head = *EntryAt(state, state.first);
  return entry.shape == head.shape && entry.clipMask == head.clipMask && entry.fade == head.fade &&
         entry.beyondAlphaLimit == head.beyondAlphaLimit && BatchInstanceable(entry, from, to) &&
         SameBatchLights(*state.scene, entry, head, to);
}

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

void AddEntryToBatch(BatchState& state, int index, int level, bool nearFlag) {
  SortObject* entry = EntryAt(state, index);
  Object* object = entry ? entry->GetObject() : nullptr;
  if (!object) {
    CloseBatch(state);
    return;
  }
  // The entry's levels: the drawn one for both (no cross-fade is started here).
  const int from = level, to = level;
  if (state.first >= 0) {
    if (ExtendsBatch(state, *entry, index, from, to)) {
      state.last = index;
      state.members++;
      return;
    }
    CloseBatch(state);
  }
  if (BatchInstanceable(*entry, from, to)) {
    state.first = state.last = index;
    state.members = 1;
    state.levelFrom = static_cast<int8_t>(from);
    state.levelTo = static_cast<int8_t>(to);
    return;
  }
  DrawEntryJob(state.jobNumber, entry, object, from, to, ObjectDrawParameters(state.params), false);
}

void AddSurfaceEntryToBatch(BatchState& state, int index, int level) {
  SortObject* entry = EntryAt(state, index);
  Object* object = entry ? entry->GetObject() : nullptr;
  if (!object) return;
  // A level whose data is not ready gives way to the loaded one nearest in faces.
  if (entry->shape) {
    LodShapeProbe probe(entry->shape);
    level = NearestReadyLevel(0, level, probe, entry->shape->NLevels());
    if (level < 0) return;
  }
  DrawEntryJob(state.jobNumber, entry, object, level, level, ObjectDrawParameters(state.params), false);
}

void AddCasterToBatch(BatchState& state, int index, int level) {
  SortObject* entry = EntryAt(state, index);
  DrawCasterJob(state.jobNumber, entry, entry->GetObject(), level);
}

void CloseBatch(BatchState& state) {
  if (state.first >= 0 && state.list) {
    // A run of one is the entry alone (with its terrain shadow); longer runs draw instanced.
    if (state.members == 1) {
      SortObject* entry = EntryAt(state, state.first);
      DrawEntryJob(state.jobNumber, entry, entry->GetObject(), state.levelFrom, state.levelTo,
                   ObjectDrawParameters(state.params), false);
    } else {
      DrawInstancedJob(state.jobNumber, *state.list, state.first, state.last, state.levelFrom, state.levelTo,
                       ObjectDrawParameters(state.params));
    }
  }
  state.first = state.last = -1;
  state.members = 0;
  state.levelFrom = state.levelTo = kLevelNone;
}

void RunPassJobs(Scene& scene) { scene.RunDrawJobs(); }
