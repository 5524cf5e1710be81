#pragma once

// The batching routine the scene's passes hand their entries to: consecutive compatible
// entries of a pass list become one drawing job, the others a job each, numbered in the order
// the pass creates them so that the engine replays recorded commands in that order.
//
// This is the passes' side of the object drawing jobs (render/draw_jobs.hpp): a run of
// consecutive entries of one shape, levels, draw state and lights whose objects draw instanced
// becomes one instanced job (at most 128 instances when jobs run on workers); every other entry
// a job of its own. Jobs are queued when they run on workers, else run at once. On-surface
// entries and shadow casters are drawn alone.
//
// Main thread.

#include <cstdint>

#include "render/draw_lists.hpp"

class Engine;
class Scene;

// The open batch of one pass; it lives on the pass's stack.
struct BatchState {
  Scene* scene = nullptr;
  Engine* engine = nullptr;
  const SceneDrawList* list = nullptr;
  // The open batch: first and last entry index (-1 when none), members and levels.
  int32_t first = -1;
  int32_t last = -1;
  int32_t members = 0;
  int8_t levelFrom = 127;
  int8_t levelTo = 127;
  ObjectDrawParams params;
  int32_t listLength = 0;
  // The number the next job gets.
  int32_t jobNumber = 0;
};

// Whether drawing jobs run on the worker pool.
bool PassJobsOnWorkers();
// No open batch, the default draw parameters, job counter 0; starts the engine's command
// buffers for no workers (ended again at once when jobs run on workers).
void InitBatchState(BatchState& state, Scene& scene, const SceneDrawList& list);
// The entry at `index` of the state's list drawn at `level` (its near flag given): it extends
// the open batch, opens one, or (when it cannot be drawn instanced) is drawn alone.
void AddEntryToBatch(BatchState& state, int index, int level, bool nearFlag);
// The on-surface variant: falls back to a loaded level when the drawn one is not ready.
void AddSurfaceEntryToBatch(BatchState& state, int index, int level);
// The shadow-buffer caster variant at the entry's shadow-buffer level.
void AddCasterToBatch(BatchState& state, int index, int level);
// Closes the open batch: its entries drawn by one instanced job (a batch of one alone); no
// open batch: nothing.
void CloseBatch(BatchState& state);
// Runs the queued drawing jobs of the scene and waits for them (Scene::RunDrawJobs).
void RunPassJobs(Scene& scene);

// One pass list through the batching routine. Mode 2 draws now (or as a replay's fallback);
// modes 0 and 1 fill a recorded range.
void DrawSortedList(Scene& scene, const SceneDrawList& list, int mode);
