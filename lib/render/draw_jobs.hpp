#pragma once

// Object drawing jobs: every object a pass draws is drawn by one small job, one object at one
// or two levels (a level cross-fade), a run of entries of one shape drawn instanced, one shadow
// volume or a run of them, or the preparation of an animated object's bone matrices.
//
// With threaded drawing the passes queue the jobs and Scene::RunDrawJobs runs them on the
// micro-job pool: every matrix job first, then the drawing jobs, each recording into the
// command buffer of the worker that runs it. The engine files each job's commands under the
// job's number, so the frame replays them in the order the pass created the jobs. Without
// threaded drawing every job runs at once on the main thread, in that same order, with job
// number -1 and the immediate stream.
//
// Instances for 0 (ObjDraw<0>, ...) are made on the heap and are the ones queued; instances for
// 1 are built on the caller's stack and run at once. A job pins the data of its levels while it
// lives. Queues are filled and emptied on the main thread only; the jobs read the entries, the
// pass lists, the camera and the lights, which the main thread leaves alone until the jobs ran.

#include <cstdint>
#include <memory>

#include "core/containers/ref_array.hpp"
#include "core/threads/micro_jobs.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"

class Object;
class ShadowCache;
class SortObject;

// Moves the entry's level cross-fade on by one drawn frame of `step`: towards transition[0]
// while the drawn level is nearer to it than to transition[1], else towards transition[1]; at
// the end the entry is steady at that level (cross-fade -1). Nothing unless both levels are
// valid and differ.
void ObjDrawAdvanceFade(SortObject& entry, float step);

// Brings the state the object is drawn in up to the frame (what a drawing job does before it
// draws the object's levels).
void MakeRenderVisualStateCurrent(const Object& object);

// The start-up switch of threaded drawing (off: every job runs at once on the main thread).
extern bool ThreadedDrawing;
// Whether drawing jobs are queued: the switch is on and the drawing pool has threads.
bool DrawJobsOnWorkers();
// The pool the drawing jobs run on: the job system's micro-job pool unless another is set (null
// sets it back).
MicroJobManager& DrawJobPool();
void SetDrawJobPool(MicroJobManager* pool);

// Runs on a micro-job thread (worker 0 is the main thread inside the pool) or, with worker -1,
// at once on the immediate stream of the main thread.
class ObjStoreDrawMatrices : public IMicroJob {
public:
  // The entry whose matrices are stored, the object drawn, its shape and level, the object whose
  // draw record keeps the matrices, the entry's matrix slot and the object whose skeleton poses
  // them (null: the object drawn).
  ObjStoreDrawMatrices(SortObject* entry, Object* object, LODShape* shape, int level, Object* owner,
                       int32_t matrixSlot, Object* skeleton = nullptr);
  void Run(IMicroJobContext* context, int worker) override;

  SortObject* Entry() const { return entry_; }
  Object* GetObject() const { return object_; }
  Object* Owner() const { return owner_; }
  Object* Skeleton() const { return skeleton_; }
  int GetLevel() const { return level_; }
  int32_t MatrixSlot() const { return matrixSlot_; }

private:
  SortObject* entry_;
  Object* object_;
  LODShape* shape_;
  int level_;
  Object* owner_;
  Object* skeleton_;
  int32_t matrixSlot_;
  ShapeUsed data_;
};

class ObjDrawBase : public IMicroJob {
public:
  // Unpins the second level's data, then the first's.
  ~ObjDrawBase() override;
  int JobNumber() const { return jobNumber_; }
  // The engine's command buffer the last run recorded into.
  int BufferId() const { return bufferId_; }

protected:
  // Pins the data of level `from` and, when it differs, of level `to`, and marks both levels
  // of the shape used this frame (their vertex buffers are made now, on the main thread).
  ObjDrawBase(int jobNumber, LODShape* shape, int levelFrom, int levelTo);
  // The command buffer for this job on the worker (its id is kept) and its submission.
  int BeginBuffer(int worker);
  void SubmitBuffer();

  int32_t jobNumber_;
  ShapeUsed first_;
  ShapeUsed second_;
  int bufferId_ = -1;
};

// One object at level `to`, or fading from level `from` to `to` by the entry's cross-fade.
template <int Stack>
class ObjDraw : public ObjDrawBase {
public:
  ObjDraw(int levelTo, int jobNumber, SortObject* entry, Object* object, int levelFrom, const DrawParameters& dp);
  void Run(IMicroJobContext* context, int worker) override;

  SortObject* Entry() const { return entry_; }
  Object* GetObject() const { return object_; }
  int LevelFrom() const { return levelFrom_; }
  int LevelTo() const { return levelTo_; }
  // The job draws level `to` of a shadow caster into the shadow map instead.
  void SetShadowCaster(bool on) { caster_ = on; }
  // The shadow cache's shape a caster draws in place of its level.
  void SetCachedShadow(Ref<Shape> shape) { cachedShadow_ = std::move(shape); }
  bool IsShadowCaster() const { return caster_; }

private:
  SortObject* entry_;
  Object* object_;
  int levelFrom_;
  int levelTo_;
  DrawParameters params_;
  bool caster_ = false;
  Ref<Shape> cachedShadow_;
};

// Entries list[first .. last] (both included) of one shape drawn instanced at level `to`, or
// the coarser of the two levels first and then the finer one during a cross-fade.
template <int Stack>
class ObjDrawInstanced : public ObjDrawBase {
public:
  ObjDrawInstanced(int levelTo, int jobNumber, const RefArray<SortObject>& list, int first, int last, int levelFrom,
                   const DrawParameters& dp);
  void Run(IMicroJobContext* context, int worker) override;
  // One byte per drawn level, 0 before the draw.
  const uint8_t* Results() const { return results_; }

private:
  const RefArray<SortObject>* list_;
  int first_;
  int last_;
  int levelFrom_;
  int levelTo_;
  DrawParameters params_;
  uint8_t results_[2] = {0, 0};
};

// The shadow volume of one entry's object at the shadow level.
template <int Stack>
class ObjDrawShadow : public ObjDrawBase {
public:
  ObjDrawShadow(SortObject* entry, Object* object, int shadowLevel, int jobNumber, Ref<Shape> cached = nullptr);
  void Run(IMicroJobContext* context, int worker) override;

private:
  SortObject* entry_;
  Object* object_;
  int level_;
  Ref<Shape> cached_;  // the shadow cache's shape, drawn in place of the level
};

// The shadow volumes of entries list[first .. last] at the shadow level in one instanced draw.
template <int Stack>
class ObjDrawShadowInstanced : public ObjDrawBase {
public:
  ObjDrawShadowInstanced(const RefArray<SortObject>& list, int first, int last, int shadowLevel, int jobNumber);
  void Run(IMicroJobContext* context, int worker) override;

private:
  const RefArray<SortObject>* list_;
  int first_;
  int last_;
  int level_;
};

extern template class ObjDraw<0>;
extern template class ObjDraw<1>;
extern template class ObjDrawInstanced<0>;
extern template class ObjDrawInstanced<1>;
extern template class ObjDrawShadow<0>;
extern template class ObjDrawShadow<1>;
extern template class ObjDrawShadowInstanced<0>;

// ---- Queues (main thread)
// With jobs on workers and a job given: moved into the matrix queue (the pointer is nulled);
// otherwise run at once on worker -1, and the caller's pointer still owns it.
void QueueMatrixJob(std::unique_ptr<ObjStoreDrawMatrices>& job);
// With jobs on workers: moved into the drawing queue; otherwise run at once on worker -1 and
// deleted.
void QueueDrawJob(std::unique_ptr<IMicroJob> job);
// The bone matrices of a skinned object's level as a job (null when none are needed or the
// level is not loaded), or prepared at once.
std::unique_ptr<ObjStoreDrawMatrices> CreateMatrixJob(const ObjDraw<0>& job, int level);
void RunMatrixJobNow(const ObjDraw<1>& job, int level);
// Jobs waiting in the two queues.
int QueuedMatrixJobs();
int QueuedDrawJobs();
// Runs the matrix queue, then the drawing queue on the micro-job pool with the engine's command
// buffers started for them, and empties both (Scene::RunDrawJobs).
void RunQueuedDrawJobs();

// ---- What the passes call per entry. `jobNumber` is the pass's running job number: a queued
// job takes the next one; with jobs off the workers it stays and the jobs get -1.
// One entry alone, fading from `levelFrom` to `levelTo`; with `matrices` (a shadow-casting
// entry of the caster batching) the skinned levels' bone matrices are prepared first.
void DrawEntryJob(int& jobNumber, SortObject* entry, Object* object, int levelFrom, int levelTo,
                  const DrawParameters& dp, bool matrices);
// A shadow caster's entry drawn into the shadow map at `level`, its skinned level's bone
// matrices prepared first (the caster batching). With a cache, a level the object draws
// unanimated is drawn from the cache's shape (ShadowCache::GetShadow, here on the main thread;
// the job only reads it).
void DrawCasterJob(int& jobNumber, SortObject* entry, Object* object, int level, ShadowCache* cache = nullptr);
// A run of entries list[first .. last] of one shape drawn instanced.
void DrawInstancedJob(int& jobNumber, const RefArray<SortObject>& list, int first, int last, int levelFrom, int levelTo,
                      const DrawParameters& dp);
// One entry's shadow volume, and a run of them instanced. With a cache, the volume drawn is
// the cache's shape for the object's level (ShadowCache::GetShadow, here on the main thread,
// where the shape and its buffer are built when missing or moved; the job only reads it).
void DrawShadowJob(int& jobNumber, SortObject* entry, Object* object, int shadowLevel, ShadowCache* cache = nullptr);
// Closes an open run of instanced shadow volumes: with `first` not negative, the volumes of
// list[first .. last] at the shadow level become one job (queued under the next job number, or
// run at once and deleted); -1, no run open any more. A negative `first` (no run open) is
// handed back as it is.
int QueueInstancedShadowJob(int shadowLevel, int& jobNumber, const RefArray<SortObject>& list, int first, int last);
