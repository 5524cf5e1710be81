#pragma once

// The batching routine the scene's passes hand their entries to: consecutive compatible
// entries of a pass list become one drawing job, the others a job each, numbered in the order
// the pass creates them so that the engine replays recorded commands in that order.
//
// This is the passes' side of the object drawing jobs (render/draw_jobs.hpp): a run of
// consecutive entries of one shape and level pair (and clip flags and lights) whose objects
// draw instanced becomes one instanced job (when jobs run on workers a run takes no more entries
// once its entries stand for 128 instances); every other entry a job of its own. Objects with
// hit marks to draw, and under thermal imaging objects that draw themselves in their own way,
// join no run. Jobs are queued when they run on workers, else run at once. On-surface entries
// and shadow casters are drawn alone.
//
// Main thread.

#include <cstdint>

#include "render/draw_lists.hpp"

class Engine;
class Scene;
class ShapeLevelProbe;
class SortObject;

// The open batch of one pass; it lives on the pass's stack.
struct BatchState {
  Scene* scene = nullptr;
  Engine* engine = nullptr;
  const SceneDrawList* list = nullptr;
  // The open batch: first and last entry index (-1 when none), the instances its entries stand
  // for, the drawn level of its first entry and the two levels it is drawn at.
  int32_t first = -1;
  int32_t last = -1;
  int32_t instances = 0;
  int8_t level = 127;
  int8_t levelFrom = 127;
  int8_t levelTo = 127;
  ObjectDrawParams params;
  int32_t listLength = 0;
  // The number the next job gets.
  int32_t jobNumber = 0;
};

// The levels to draw the entry at now (transition[0] and transition[1], stored back), for the
// requested level: a steady entry takes the requested level when it is loaded, else the loaded
// one nearest to it; a level of a running cross-fade that is no longer loaded ends the fade. With
// kResolveCrossFade a steady entry (or one whose fade is below 0.25) whose level changes starts a
// fade: towards a finer level from it (cross-fade 1), towards a coarser one to it (cross-fade
// 0); without, both levels become the new one (cross-fade -1). False when no level is loaded.
constexpr int kResolveCrossFade = 1;
bool ObjDrawResolveLevels(SortObject& entry, int requested, int flags, ShapeLevelProbe& shape, int& from, int& to);

// Whether drawing jobs run on the worker pool.
bool PassJobsOnWorkers();
// No open batch, the default draw parameters, job counter 0; starts the engine's command
// buffers for no workers (ended again at once when jobs run on workers).
void InitBatchState(BatchState& state, Scene& scene, const SceneDrawList& list);
// The entry at `index` of the state's list drawn at `level` (its near flag given): its levels
// are resolved (ObjDrawResolveLevels; skipped when none is loaded), then it extends the open
// batch, opens one, or (when it cannot be drawn instanced) is drawn alone. Level 127 (not
// drawn) closes the open batch.
void AddEntryToBatch(BatchState& state, int index, int level, bool nearFlag);
// The on-surface variant: falls back to a loaded level when the drawn one is not ready.
void AddSurfaceEntryToBatch(BatchState& state, int index, int level);
// The shadow-buffer caster variant at the entry's shadow-buffer level.
void AddCasterToBatch(BatchState& state, int index, int level);
// Closes the open batch: its entries drawn by one instanced job (a batch of one single object
// alone); no open batch: nothing.
void CloseBatch(BatchState& state);
// Runs the queued drawing jobs of the scene and waits for them (Scene::RunDrawJobs).
void RunPassJobs(Scene& scene);

// One pass list through the batching routine. Mode 2 draws now (or as a replay's fallback);
// modes 0 and 1 fill a recorded range.
void DrawSortedList(Scene& scene, const SceneDrawList& list, int mode);
