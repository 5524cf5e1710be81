#include "render/draw_jobs.hpp"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/containers/qsort.hpp"
#include "core/threads/job_system.hpp"
#include "entity/object.hpp"
#include "model/shadow_cache.hpp"
#include "model/shape.hpp"
#include "render/lod/sort_compare.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render_base/engine.hpp"

bool ThreadedDrawing = false;

namespace {

MicroJobManager* drawJobPool = nullptr;

// Owning queues; the pointers the pool gets are taken from them.
class JobQueue {
public:
  JobQueue() { jobs_.reserve(1024); }
  void Add(std::unique_ptr<IMicroJob> job) { jobs_.push_back(std::move(job)); }
  int Size() const { return static_cast<int>(jobs_.size()); }
  void RunAll() {
    if (jobs_.empty()) return;
    std::vector<IMicroJob*> pointers;
    pointers.reserve(jobs_.size());
    for (const std::unique_ptr<IMicroJob>& job : jobs_) pointers.push_back(job.get());
    DrawJobPool().ProcessMicroJobs(nullptr, 0, pointers.data(), static_cast<int>(pointers.size()));
  }
  void Clear() { jobs_.clear(); }

private:
  std::vector<std::unique_ptr<IMicroJob>> jobs_;
};

JobQueue& MatrixQueue() {
  static JobQueue queue;
  return queue;
}
JobQueue& DrawQueue() {
  static JobQueue queue;
  return queue;
}

// The entry's transform in world space.
Matrix4P WorldTransformOf(const PositionRecord& position) {
  const Camera* camera = TheScene ? TheScene->GetCamera() : nullptr;
  if (!position.cameraRelative || !camera) return position.transform;
  return position.ToWorld(camera->Transform());
}

Matrix4P EntryWorldTransform(const SortObject& entry) { return WorldTransformOf(entry.position); }

float LandShadowFactor(const Vector3& point) { return TheScene ? TheScene->LandShadowAt(point) : 1.0f; }

}  // namespace

void ObjDrawAdvanceFade(SortObject& entry, float step) {
  const int a = entry.transition[0], b = entry.transition[1];
  if (a < 0 || b < 0 || a == b) return;
  const int desired = entry.drawnLevel;
  if (std::abs(desired - a) < std::abs(desired - b)) {
    entry.crossFade -= step;
    if (entry.crossFade <= 0.0f) {
      entry.transition[1] = entry.transition[0];
      entry.crossFade = -1.0f;
    }
  } else {
    entry.crossFade += step;
    if (entry.crossFade >= 1.0f) {
      entry.transition[0] = entry.transition[1];
      entry.crossFade = -1.0f;
    }
  }
}

void MakeRenderVisualStateCurrent(const Object& object) {
  // An entity brings the state it draws (interpolated between its simulated states) up to the
  // frame on its first read of the frame; reading it here does that before any level is drawn.
  (void)object.RenderVisualState();
}

namespace {

// Draws one level of the entry's object as the drawing jobs do.
void DrawEntryLevel(int context, SortObject& entry, Object& object, int level, const DrawParameters& dp,
                    const Matrix4P& transform) {
  ProxyDrawContext proxy;
  const ProxyDrawContext* proxyContext = nullptr;
  // A skinned proxy on its parent's skeleton is posed by its parent where the parent is drawn;
  // anything else draws as itself.
  Object* parent = entry.GetParent();
  if (parent && parent != &object && IsPosedByParent(object, *parent)) {
    proxy.parent = parent;
    proxy.parentTransform = entry.parentPlaced ? WorldTransformOf(entry.parentPosition) : parent->GetRenderTransform();
    proxyContext = &proxy;
  }
  object.DrawLevel(context, level, entry.clipMask, 0, dp, entry.lodTarget, entry.distance2, transform, proxyContext);
}

// The instances of one instanced draw of a run at most.
constexpr int kMaxChunkInstances = 512;

// The alpha of a cross-fade draw: 1.6 x the share of the level, at most 1.
float FadeAlpha(float share) { return std::min(share * 1.6f, 1.0f); }

// A run first .. last (both included) inside the list.
bool ValidRun(const RefArray<SortObject>& list, int first, int last) {
  return first >= 0 && first <= last && last < list.Size();
}

// The shape of the run's first entry's object (null for none).
LODShape* FirstShape(const RefArray<SortObject>& list, int first, int last) {
  if (!ValidRun(list, first, last)) return nullptr;
  const SortObject* entry = list[first].GetRef();
  Object* object = entry ? entry->GetObject() : nullptr;
  return object ? object->GetShape() : nullptr;
}

// The instances an entry stands for (its run's objects, or the object alone).
int EntryInstanceCount(const SortObject& entry) {
  return entry.instanceObjects ? std::max(0, entry.endInstance - entry.firstInstance) : 1;
}

// The instance records of one entry, appended: every visible object of a run entry from its own
// render transform, or the entry's object from the entry. The smallest squared distance is
// kept in `nearest` (a single object's divided by its squared scale).
void AddEntryInstances(const SortObject& entry, float alpha, std::vector<ObjectInstanceInfo>& out, float& nearest) {
  ObjectInstanceInfo info;
  info.color = Color(1.0f, 1.0f, 1.0f, alpha);
  info.distance2 = entry.distance2;
  if (entry.instanceObjects) {
    for (int k = entry.firstInstance; k < entry.endInstance; k++) {
      if (((entry.fade >> ((k - entry.firstInstance) & 7)) & 1) == 0) continue;
      Object* object = entry.instanceObjects[k].GetRef();
      if (!object) continue;
      info.transform = object->GetRenderTransform();
      info.light = LandShadowFactor(info.transform.Position());
      info.object = object;
      out.push_back(info);
    }
    nearest = std::min(nearest, entry.distance2);
    return;
  }
  info.transform = EntryWorldTransform(entry);
  info.light = LandShadowFactor(info.transform.Position());
  info.object = entry.GetObject();
  out.push_back(info);
  const float scale = info.object->RenderVisualState().Scale();
  nearest = std::min(nearest, scale > 0.0f ? entry.distance2 / (scale * scale) : entry.distance2);
}

// Entries first .. last at one level in instanced draws of chunks of at most 512 instances;
// origin 0 draws them as they are, 1 fades the old level out, 2 the new one in (`alpha` keeps
// the alpha of the last drawing for an unknown origin). The second drawing of a cross-fade moves
// the entries' fades on.
void DrawRunAtLevel(int context, const RefArray<SortObject>& list, int first, int last, int level, uint8_t& result,
                    int origin, bool second, const DrawParameters& dp, float& alpha) {
  if (!ValidRun(list, first, last)) return;
  SortObject* head = list[first].GetRef();
  Object* object = head ? head->GetObject() : nullptr;
  if (!object) return;
  const bool knownOrigin = origin >= 0 && origin <= 2;
  if (!knownOrigin) LogMessage("Unknown BlendAlphaOrigin");
  std::vector<ObjectInstanceInfo> instances;
  instances.reserve(static_cast<size_t>(std::min(kMaxChunkInstances, last - first + 1)));
  for (int i = first; i <= last;) {
    // One chunk: whole entries while their instances stay within 512 (an entry of more alone).
    instances.clear();
    float nearest = FLT_MAX;
    int chunk = 0;
    for (; i <= last; i++) {
      const SortObject* entry = list[i].GetRef();
      if (!entry || !entry->GetObject()) continue;
      const int n = EntryInstanceCount(*entry);
      if (chunk > 0 && chunk + n > kMaxChunkInstances) break;
      chunk += n;
      const float t = entry->crossFade;
      if (knownOrigin) alpha = origin == 1 ? FadeAlpha(1.0f - t) : origin == 2 ? FadeAlpha(t) : 1.0f;
      AddEntryInstances(*entry, alpha, instances, nearest);
    }
    if (instances.empty()) continue;
    // Instances whose light-grid cells carry the same lights are drawn next to one another.
    if (TheScene && TheScene->LightGridCells() > 0) {
      QSort(instances.data(), static_cast<int>(instances.size()), CompareInstancesByLightCell{*TheScene});
    }
    object->DrawLevelInstanced(context, level, instances[0].transform, head->clipMask, dp, instances.data(),
                               static_cast<int>(instances.size()), nearest, 0, nullptr, second ? 1.0f : 0.0f);
    result = 1;
  }
  if (!second || !TheScene) return;
  const float step = TheScene->GetLodCrossFadeStep();
  for (int i = first; i <= last; i++) {
    if (SortObject* entry = list[i].GetRef()) ObjDrawAdvanceFade(*entry, step);
  }
}

// The shadow volumes of entries first .. last (one shape) in one instanced draw by the first
// entry's object: each instance is the entry's world transform and its object.
void DrawShadowVolumeRun(int context, const RefArray<SortObject>& list, int first, int last, int level) {
  SortObject* head = list[first].GetRef();
  Object* object = head ? head->GetObject() : nullptr;
  if (!object) return;
  LODShape* shape = head->shape ? head->shape : object->GetShape();
  std::vector<ObjectInstanceInfo> instances;
  instances.reserve(static_cast<size_t>(last - first + 1));
  for (int i = first; i <= last; i++) {
    SortObject* entry = list[i].GetRef();
    if (!entry || !entry->GetObject()) continue;
    ObjectInstanceInfo info;
    info.transform = EntryWorldTransform(*entry);
    info.object = entry->GetObject();
    instances.push_back(info);
  }
  if (instances.empty()) return;
  object->DrawShadowVolumesInstanced(context, shape, level, instances.data(), static_cast<int>(instances.size()));
}

}  // namespace

MicroJobManager& DrawJobPool() { return drawJobPool ? *drawJobPool : GetJobSystem().MicroJobs(); }
void SetDrawJobPool(MicroJobManager* pool) { drawJobPool = pool; }

bool DrawJobsOnWorkers() { return ThreadedDrawing && DrawJobPool().ThreadCount() > 0; }

// ---- Matrix jobs

ObjStoreDrawMatrices::ObjStoreDrawMatrices(SortObject* entry, Object* object, LODShape* shape, int level,
                                           Object* owner, int32_t matrixSlot, Object* skeleton)
    : entry_(entry),
      object_(object),
      shape_(shape),
      level_(level),
      owner_(owner),
      skeleton_(skeleton ? skeleton : object),
      matrixSlot_(matrixSlot) {
  if (shape_) data_ = shape_->LevelLocked(level_);
}

void ObjStoreDrawMatrices::Run(IMicroJobContext*, int) {
  if (object_) object_->StoreBoneMatrices(level_, owner_, skeleton_);
}

// ---- Drawing jobs

namespace {

// Level kinds of a level's special flags: a level drawn on the surface beneath the object
// takes no vertex buffer of its own.
constexpr uint32_t kLevelKindMask = 0xF00;
constexpr uint32_t kLevelKindSurface = 0x100;

// The level's buffer made, or marked used, here on the main thread: a level's first draw
// would make it inside a job, where two workers drawing the same level would both make it.
void PrepareJobLevel(LODShape& shape, int level, const ShapeUsed& data) {
  const Shape* s = data.GetShape();
  if (!s || (static_cast<uint32_t>(s->Special()) & kLevelKindMask) == kLevelKindSurface) return;
  shape.ChooseVertexBufferKind(level, false);
}

}  // namespace

ObjDrawBase::ObjDrawBase(int jobNumber, LODShape* shape, int levelFrom, int levelTo) : jobNumber_(jobNumber) {
  if (!shape) return;
  if (levelFrom >= 0 && levelFrom < shape->NLevels()) {
    first_ = shape->LevelLocked(levelFrom);
    PrepareJobLevel(*shape, levelFrom, first_);
  }
  if (levelTo != levelFrom && levelTo >= 0 && levelTo < shape->NLevels()) {
    second_ = shape->LevelLocked(levelTo);
    PrepareJobLevel(*shape, levelTo, second_);
  }
}

ObjDrawBase::~ObjDrawBase() {
  second_ = ShapeUsed();
  first_ = ShapeUsed();
}

int ObjDrawBase::BeginBuffer(int worker) {
  bufferId_ = TheEngine ? TheEngine->PrepareCommandBuffer(jobNumber_, worker) : -1;
  return bufferId_;
}

void ObjDrawBase::SubmitBuffer() {
  if (TheEngine) TheEngine->SubmitCommandBuffer(bufferId_, jobNumber_, nullptr);
}

template <int Stack>
ObjDraw<Stack>::ObjDraw(int levelTo, int jobNumber, SortObject* entry, Object* object, int levelFrom,
                        const DrawParameters& dp)
    : ObjDrawBase(jobNumber, object ? object->GetShape() : nullptr, levelFrom, levelTo),
      entry_(entry),
      object_(object),
      levelFrom_(levelFrom),
      levelTo_(levelTo),
      params_(dp) {}

template <int Stack>
void ObjDraw<Stack>::Run(IMicroJobContext*, int worker) {
  const int cb = BeginBuffer(worker);
  Engine* engine = TheEngine;
  if (entry_ && object_ && engine) {
    const Matrix4P transform = EntryWorldTransform(*entry_);
    const float s = LandShadowFactor(transform.Position());
    MakeRenderVisualStateCurrent(*object_);
    if (caster_) {
      LODShape* shape = entry_->shape ? entry_->shape : object_->GetShape();
      object_->DrawShadowEntry(cb, true, shape, levelTo_, transform, nullptr, cachedShadow_.GetRef());
    } else if (levelFrom_ == levelTo_) {
      engine->SetDrawModulation(cb, Color(1.0f, 1.0f, 1.0f, 1.0f), s, true);
      DrawEntryLevel(cb, *entry_, *object_, levelTo_, params_, transform);
    } else {
      const float t = entry_->crossFade;
      if (t < 1.0f) {
        engine->SetDrawModulation(cb, Color(1.0f, 1.0f, 1.0f, FadeAlpha(1.0f - t)), s, true);
        DrawEntryLevel(cb, *entry_, *object_, levelFrom_, params_, transform);
      }
      if (t > 0.0f) {
        engine->SetDrawModulation(cb, Color(1.0f, 1.0f, 1.0f, FadeAlpha(t)), s, true);
        DrawEntryLevel(cb, *entry_, *object_, levelTo_, params_, transform);
      }
      if (TheScene) ObjDrawAdvanceFade(*entry_, TheScene->GetLodCrossFadeStep());
    }
  }
  SubmitBuffer();
}

template <int Stack>
ObjDrawInstanced<Stack>::ObjDrawInstanced(int levelTo, int jobNumber, const RefArray<SortObject>& list, int first,
                                          int last, int levelFrom, const DrawParameters& dp)
    : ObjDrawBase(jobNumber,
                  FirstShape(list, first, last),
                  levelFrom, levelTo),
      list_(&list),
      first_(first),
      last_(last),
      levelFrom_(levelFrom),
      levelTo_(levelTo),
      params_(dp) {}

template <int Stack>
void ObjDrawInstanced<Stack>::Run(IMicroJobContext*, int worker) {
  const int cb = BeginBuffer(worker);
  if (TheEngine && ValidRun(*list_, first_, last_)) {
    const RefArray<SortObject>& list = *list_;
    TheEngine->SetDrawModulation(cb, Color(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, true);
    float alpha = 1.0f;
    if (levelFrom_ == levelTo_) {
      DrawRunAtLevel(cb, list, first_, last_, levelTo_, results_[0], 0, false, params_, alpha);
    } else if (levelFrom_ > levelTo_) {
      // The coarser level (the larger index) goes first.
      DrawRunAtLevel(cb, list, first_, last_, levelFrom_, results_[0], 1, false, params_, alpha);
      DrawRunAtLevel(cb, list, first_, last_, levelTo_, results_[1], 2, true, params_, alpha);
    } else {
      DrawRunAtLevel(cb, list, first_, last_, levelTo_, results_[0], 2, false, params_, alpha);
      DrawRunAtLevel(cb, list, first_, last_, levelFrom_, results_[1], 1, true, params_, alpha);
    }
  }
  SubmitBuffer();
}

template <int Stack>
ObjDrawShadow<Stack>::ObjDrawShadow(SortObject* entry, Object* object, int shadowLevel, int jobNumber,
                                    Ref<Shape> cached)
    : ObjDrawBase(jobNumber, object ? object->GetShape() : nullptr, shadowLevel, shadowLevel),
      entry_(entry),
      object_(object),
      level_(shadowLevel),
      cached_(std::move(cached)) {}

template <int Stack>
void ObjDrawShadow<Stack>::Run(IMicroJobContext*, int worker) {
  const int cb = BeginBuffer(worker);
  if (entry_ && object_) {
    LODShape* shape = entry_->shape ? entry_->shape : object_->GetShape();
    object_->DrawShadowVolumeLevel(cb, shape, level_, EntryWorldTransform(*entry_), cached_.GetRef());
  }
  SubmitBuffer();
}

template <int Stack>
ObjDrawShadowInstanced<Stack>::ObjDrawShadowInstanced(const RefArray<SortObject>& list, int first, int last,
                                                      int shadowLevel, int jobNumber)
    : ObjDrawBase(jobNumber,
                  FirstShape(list, first, last),
                  shadowLevel, shadowLevel),
      list_(&list),
      first_(first),
      last_(last),
      level_(shadowLevel) {}

template <int Stack>
void ObjDrawShadowInstanced<Stack>::Run(IMicroJobContext*, int worker) {
  const int cb = BeginBuffer(worker);
  if (ValidRun(*list_, first_, last_)) DrawShadowVolumeRun(cb, *list_, first_, last_, level_);
  SubmitBuffer();
}

template class ObjDraw<0>;
template class ObjDraw<1>;
template class ObjDrawInstanced<0>;
template class ObjDrawInstanced<1>;
template class ObjDrawShadow<0>;
template class ObjDrawShadow<1>;
template class ObjDrawShadowInstanced<0>;

// ---- Queues

void QueueMatrixJob(std::unique_ptr<ObjStoreDrawMatrices>& job) {
  if (!job) return;
  if (DrawJobsOnWorkers()) {
    MatrixQueue().Add(std::move(job));
    return;
  }
  job->Run(nullptr, -1);
}

void QueueDrawJob(std::unique_ptr<IMicroJob> job) {
  if (!job) return;
  if (DrawJobsOnWorkers()) {
    DrawQueue().Add(std::move(job));
    return;
  }
  job->Run(nullptr, -1);
}

namespace {

// The matrix job's values for one level of a drawing job's object; false when the level needs
// no matrices (not skinned, not loaded, no bones, or already stored this frame).
struct MatrixJobValues {
  SortObject* entry = nullptr;
  Object* object = nullptr;
  LODShape* shape = nullptr;
  Object* owner = nullptr;
  Object* skeleton = nullptr;
  int32_t slot = -1;
};

bool MatrixJobNeeded(SortObject* entry, Object* object, int level, MatrixJobValues& out) {
  LODShape* shape = object ? object->GetShape() : nullptr;
  if (!shape || shape->ModelKind() != 2 || level < 0 || level >= shape->NLevels()) return false;
  ShapeUsed pinned = shape->LevelLocked(level);
  Shape* s = pinned.GetShape();
  if (!s) return false;
  bool need = s->SubSkeletonToSkeleton().Size() > 0;
  const uint32_t flags = object->AdjustSpecialFlags(static_cast<uint32_t>(shape->Special()));
  if ((flags & 2u) != 0 && (s->Special() & 0xf00u) == 0x100u) need = false;
  if (!need) return false;
  // The whole object (the entry's root) poses the skeleton; the matrices are kept in the record
  // of the entry's parent (a proxy's), else of the object itself.
  Object* root = entry ? entry->GetRoot() : nullptr;
  Object* parent = entry ? entry->GetParent() : nullptr;
  Object* owner = parent ? parent : object;
  SortObject* ownEntry = static_cast<SortObject*>(owner->GetDrawRecord());
  out.entry = ownEntry ? ownEntry : entry;
  out.object = object;
  out.shape = shape;
  out.owner = owner;
  out.skeleton = root ? root : object;
  out.slot = out.entry ? out.entry->matrixSlot : -1;
  return object->BoneMatricesNeedUpdate(level, owner);
}

}  // namespace

std::unique_ptr<ObjStoreDrawMatrices> CreateMatrixJob(const ObjDraw<0>& job, int level) {
  MatrixJobValues v;
  if (!MatrixJobNeeded(job.Entry(), job.GetObject(), level, v)) return nullptr;
  return std::make_unique<ObjStoreDrawMatrices>(v.entry, v.object, v.shape, level, v.owner, v.slot, v.skeleton);
}

void RunMatrixJobNow(const ObjDraw<1>& job, int level) {
  MatrixJobValues v;
  if (!MatrixJobNeeded(job.Entry(), job.GetObject(), level, v)) return;
  ObjStoreDrawMatrices now(v.entry, v.object, v.shape, level, v.owner, v.slot, v.skeleton);
  now.Run(nullptr, -1);
}

int QueuedMatrixJobs() { return MatrixQueue().Size(); }
int QueuedDrawJobs() { return DrawQueue().Size(); }

void RunQueuedDrawJobs() {
  MatrixQueue().RunAll();
  MatrixQueue().Clear();
  const int workers = std::min(DrawJobPool().ThreadCount() + 1, kMaxMicroJobParticipants);
  // One slot of the engine's command ring for every job number (the passes number their
  // queued jobs from 0).
  if (TheEngine) TheEngine->StartCommandBuffers(workers, QueuedDrawJobs());
  DrawQueue().RunAll();
  if (TheEngine) TheEngine->EndCommandBuffers();
  DrawQueue().Clear();
}

void Scene::RunDrawJobs() { RunQueuedDrawJobs(); }

// ---- Per-entry entry points of the passes

void DrawEntryJob(int& jobNumber, SortObject* entry, Object* object, int levelFrom, int levelTo,
                  const DrawParameters& dp, bool matrices) {
  if (!entry || !object) return;
  const bool onWorker =
      DrawJobsOnWorkers() && object->CanDrawOnWorker(levelFrom) && object->CanDrawOnWorker(levelTo);
  if (onWorker) {
    auto job = std::make_unique<ObjDraw<0>>(levelTo, jobNumber++, entry, object, levelFrom, dp);
    if (matrices) {
      std::unique_ptr<ObjStoreDrawMatrices> m = CreateMatrixJob(*job, levelFrom);
      QueueMatrixJob(m);
      if (levelTo != levelFrom) {
        m = CreateMatrixJob(*job, levelTo);
        QueueMatrixJob(m);
      }
    }
    QueueDrawJob(std::move(job));
    return;
  }
  ObjDraw<1> job(levelTo, -1, entry, object, levelFrom, dp);
  if (matrices) {
    RunMatrixJobNow(job, levelFrom);
    if (levelTo != levelFrom) RunMatrixJobNow(job, levelTo);
  }
  job.Run(nullptr, -1);
}

void DrawCasterJob(int& jobNumber, SortObject* entry, Object* object, int level, ShadowCache* cache) {
  if (!entry || !object) return;
  Ref<Shape> cached;
  LODShape* shape = entry->shape ? entry->shape : object->GetShape();
  if (cache && shape == object->GetShape() && object->CanCacheShadow(level)) {
    cached = cache->GetShadow(object->ShadowCacheSlot(), object, shape, level, EntryWorldTransform(*entry), 0);
  }
  if (DrawJobsOnWorkers() && object->CanDrawOnWorker(level)) {
    auto job = std::make_unique<ObjDraw<0>>(level, jobNumber++, entry, object, level, DrawParameters());
    job->SetShadowCaster(true);
    job->SetCachedShadow(cached);
    std::unique_ptr<ObjStoreDrawMatrices> m = CreateMatrixJob(*job, level);
    QueueMatrixJob(m);
    QueueDrawJob(std::move(job));
    return;
  }
  ObjDraw<1> job(level, -1, entry, object, level, DrawParameters());
  job.SetShadowCaster(true);
  job.SetCachedShadow(cached);
  RunMatrixJobNow(job, level);
  job.Run(nullptr, -1);
}

void DrawInstancedJob(int& jobNumber, const RefArray<SortObject>& list, int first, int last, int levelFrom, int levelTo,
                      const DrawParameters& dp) {
  if (!ValidRun(list, first, last) || !list[first].GetRef()) return;
  Object* object = list[first].GetRef()->GetObject();
  if (!object) return;
  if (DrawJobsOnWorkers() && object->CanDrawOnWorker(levelFrom) && object->CanDrawOnWorker(levelTo)) {
    QueueDrawJob(std::make_unique<ObjDrawInstanced<0>>(levelTo, jobNumber++, list, first, last, levelFrom, dp));
    return;
  }
  ObjDrawInstanced<1> job(levelTo, -1, list, first, last, levelFrom, dp);
  job.Run(nullptr, -1);
}

void DrawShadowJob(int& jobNumber, SortObject* entry, Object* object, int shadowLevel, ShadowCache* cache) {
  if (!entry || !object) return;
  Ref<Shape> cached;
  if (cache) {
    cached = cache->GetShadow(object->ShadowCacheSlot(), object, entry->shape ? entry->shape : object->GetShape(),
                              shadowLevel, EntryWorldTransform(*entry), 0);
  }
  if (DrawJobsOnWorkers() && object->CanDrawShadowOnWorker(shadowLevel)) {
    QueueDrawJob(std::make_unique<ObjDrawShadow<0>>(entry, object, shadowLevel, jobNumber++, cached));
    return;
  }
  ObjDrawShadow<1> job(entry, object, shadowLevel, -1, cached);
  job.Run(nullptr, -1);
}

int QueueInstancedShadowJob(int shadowLevel, int& jobNumber, const RefArray<SortObject>& list, int first, int last) {
  if (first < 0) return first;
  if (!ValidRun(list, first, last)) return -1;
  const int number = DrawJobsOnWorkers() ? jobNumber++ : -1;
  QueueDrawJob(std::make_unique<ObjDrawShadowInstanced<0>>(list, first, last, shadowLevel, number));
  return -1;
}
