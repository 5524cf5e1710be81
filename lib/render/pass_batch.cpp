#include "render/pass_batch.hpp"

#include <algorithm>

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

// When jobs run on workers a run takes no more entries once it stands for this many instances.
constexpr int kMaxBatchInstances = 128;

// The instances an entry stands for: the objects of its run, or the object alone.
int EntryInstances(const SortObject& entry) {
  return entry.instanceObjects ? std::max(0, entry.endInstance - entry.firstInstance) : 1;
}

// The level resolution's flags for the entry's shape: no model of ours is made to cross-fade
// between its levels, so every entry is drawn at the ready level without a fade.
int ResolveFlagsOf(const LODShape*) { return 0; }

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

// Whether an entry is kept out of instanced runs: its object draws hit marks at the entry's
// distance, or draws itself in its own way under thermal imaging.
bool DrawnOnItsOwn(const BatchState& state, const SortObject& entry) {
  const Object* object = entry.GetObject();
  if (!object) return true;
  if (object->HasHitMarksToDraw(entry.distance2)) return true;
  return state.engine && state.engine->GetThermalVision() && object->ThermalOverride() != 0;
}

// Whether the entry at `index` (drawn at `level`) joins the open run: it follows the run's last
// entry, the run is not full, and it is of the run's shape and level pair (the same drawn level
// and transition levels, or both steady at the same level), with the run's clip flags and
// lights (the run is drawn with its first entry's), and neither it nor the run's first entry
// is drawn on its own.
bool JoinsBatch(const BatchState& state, const SortObject& entry, int index, int level) {
  if (index != state.last + 1) return false;
  if (PassJobsOnWorkers() && state.instances >= kMaxBatchInstances) return false;
  const SortObject& head = *EntryAt(state, state.first);
  if (entry.shape != head.shape || entry.clipMask != head.clipMask) return false;
  const bool sameFade = level == state.level && entry.transition[0] == head.transition[0] &&
                        entry.transition[1] == head.transition[1];
  const bool sameSteady = entry.transition[0] == entry.transition[1] && head.transition[0] == head.transition[1] &&
                          entry.transition[0] == head.transition[0];
  if (!sameFade && !sameSteady) return false;
  if (DrawnOnItsOwn(state, entry) || DrawnOnItsOwn(state, head)) return false;
  return BatchInstanceable(entry, state.levelFrom, state.levelTo) &&
         SameBatchLights(*state.scene, entry, head, state.levelTo);
}

}  // namespace

bool ObjDrawResolveLevels(SortObject& entry, int requested, int flags, ShapeLevelProbe& shape, int& from, int& to) {
  const int n = shape.DrawnLevelCount();
  // The loaded level nearest to l (-1 when none).
  auto ready = [&](int l) {
    if (n <= 0 || l < 0) return -1;
    return NearestReadyLevel(0, std::min(l, n - 1), shape, n);
  };
  // A level past the drawn ones is asked for only as the view around the camera (a vehicle's
  // interior): drawn as it stands, without fading, once it is loaded.
  if (requested >= n && requested < shape.LevelCount() && shape.CheckLevelLoaded(requested, true)) {
    entry.transition[0] = entry.transition[1] = static_cast<int8_t>(requested);
    entry.crossFade = -1.0f;
    from = to = requested;
    return true;
  }
  const bool crossFades = (flags & kResolveCrossFade) != 0;
  int a = entry.transition[0], b = entry.transition[1];
  int g;
  if (a == b) {
    // 1. Steady: the level wanted, or the loaded one nearest to it.
    g = ready(std::max(requested, 0));
    if (a >= 0 && a != g && crossFades && requested >= 0 && requested < n && g != requested &&
        shape.CheckLevelLoaded(requested, true)) {
      g = requested;
    }
  } else {
    // 2. Fading: a level that is no longer ready ends the fade.
    const int f = ready(a);
    g = ready(b);
    if (f != a || g != b) {
      a = b = g;
      entry.crossFade = -1.0f;
    }
    if (requested != a && requested != b && requested >= 0 && requested < n) shape.CheckLevelLoaded(requested, true);
  }
  // 3. A new fade starts from a steady level (or one near its start).
  if (a == b || entry.crossFade < 0.25f) {
    if (a < 0 || !crossFades) {
      a = b = g;
      entry.crossFade = -1.0f;
    } else if (g >= 0 && g != b) {
      if (g < a) {
        a = g;
        entry.crossFade = 1.0f;
      } else {
        b = g;
        entry.crossFade = 0.0f;
      }
    }
  }
  entry.transition[0] = static_cast<int8_t>(a);
  entry.transition[1] = static_cast<int8_t>(b);
  from = a;
  to = b;
  return a >= 0 && b >= 0;
}

bool PassJobsOnWorkers() { return DrawJobsOnWorkers(); }

void InitBatchState(BatchState& state, Scene& scene, const SceneDrawList& list) {
  state.scene = &scene;
  state.engine = scene.GetEngine();
  state.list = &list;
  state.first = state.last = -1;
  state.instances = 0;
  state.level = state.levelFrom = state.levelTo = kLevelNone;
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
  // An entry that is not drawn ends the run.
  if (!object || level == kLevelNone) {
    CloseBatch(state);
    return;
  }
  // The entry's levels are resolved first, so that an entry new to the list (no levels yet) or
  // whose level changed joins a run of entries at the levels it is drawn at.
  int from = level, to = level;
  if (entry->shape) {
    LodShapeProbe probe(entry->shape);
    if (!ObjDrawResolveLevels(*entry, level, ResolveFlagsOf(entry->shape), probe, from, to)) {
      // No level loaded: the entry is skipped.
      CloseBatch(state);
      return;
    }
  }
  if (state.first >= 0) {
    if (JoinsBatch(state, *entry, index, level)) {
      state.last = index;
      state.instances += EntryInstances(*entry);
      return;
    }
    CloseBatch(state);
  }
  if (BatchInstanceable(*entry, from, to)) {
    state.first = state.last = index;
    state.instances = EntryInstances(*entry);
    state.level = static_cast<int8_t>(level);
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
    level = NearestReadyLevel(0, level, probe, probe.DrawnLevelCount());
    if (level < 0) return;
  }
  DrawEntryJob(state.jobNumber, entry, object, level, level, ObjectDrawParameters(state.params), false);
}

void AddCasterToBatch(BatchState& state, int index, int level) {
  SortObject* entry = EntryAt(state, index);
  DrawCasterJob(state.jobNumber, entry, entry->GetObject(), level, state.scene ? &state.scene->GetShadowCache() : nullptr);
}

void CloseBatch(BatchState& state) {
  if (state.first >= 0 && state.list) {
    // A run of one single object is the entry alone; longer runs draw instanced.
    if (state.first == state.last && !EntryAt(state, state.first)->instanceObjects) {
      SortObject* entry = EntryAt(state, state.first);
      DrawEntryJob(state.jobNumber, entry, entry->GetObject(), state.levelFrom, state.levelTo,
                   ObjectDrawParameters(state.params), false);
    } else {
      DrawInstancedJob(state.jobNumber, *state.list, state.first, state.last, state.levelFrom, state.levelTo,
                       ObjectDrawParameters(state.params));
    }
  }
  state.first = state.last = -1;
  state.instances = 0;
  state.level = state.levelFrom = state.levelTo = kLevelNone;
}

void RunPassJobs(Scene& scene) { scene.RunDrawJobs(); }
