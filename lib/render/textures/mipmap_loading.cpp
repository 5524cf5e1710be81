#include "render/textures/mipmap_loading.hpp"

#include <algorithm>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/threads/job_system.hpp"
#include "render/textures/pixel_conversion.hpp"
#include "render/textures/texture_source.hpp"
#include "render_base/engine_stored_refs.hpp"

// ---------------------------------------------------------------------------------------------
// The pending heap

int PendingTextureHeap::FrameOf(const MipmapLoadingTexture* texture) {
  const LoadLevelsJob* job = texture->CurrentJob();
  return job ? job->RequestFrame() : 0;
}

void PendingTextureHeap::Push(MipmapLoadingTexture* texture) {
  platform::ScopedCriticalSection lock(lock_);
  heap_.emplace_back(texture);
  SiftUp(static_cast<int>(heap_.size()) - 1);
}

void PendingTextureHeap::Touch(MipmapLoadingTexture* texture, int frame) {
  platform::ScopedCriticalSection lock(lock_);
  if (LoadLevelsJob* job = texture->CurrentJob()) job->SetRequestFrame(frame);
  const int index = Find(texture);
  if (index < 0) return;
  // A renewed request is younger: it can only move down (or stay, for an older frame, up).
  SiftUp(index);
  SiftDown(Find(texture));
}

bool PendingTextureHeap::Remove(MipmapLoadingTexture* texture) {
  Ref<MipmapLoadingTexture> removed;
  platform::ScopedCriticalSection lock(lock_);
  const int index = Find(texture);
  if (index < 0) return false;
  removed = heap_[static_cast<size_t>(index)];  // released after the lock (declared before it)
  RemoveAt(index);
  return true;
}

Ref<MipmapLoadingTexture> PendingTextureHeap::PopOldest() {
  platform::ScopedCriticalSection lock(lock_);
  if (heap_.empty()) return Ref<MipmapLoadingTexture>();
  Ref<MipmapLoadingTexture> oldest = heap_[0];
  RemoveAt(0);
  return oldest;
}

bool PendingTextureHeap::DropStale(int currentFrame) {
  Ref<MipmapLoadingTexture> dropped;
  {
    platform::ScopedCriticalSection lock(lock_);
    if (static_cast<int>(heap_.size()) <= kDropAbove) return false;
    if (currentFrame - FrameOf(heap_[0]) <= kDropAge) return false;
    dropped = heap_[0];
    RemoveAt(0);
  }
  // Outside the lock: cancelling waits for a running job.
  dropped->CancelLoadJob();
  return true;
}

int PendingTextureHeap::Size() const {
  platform::ScopedCriticalSection lock(lock_);
  return static_cast<int>(heap_.size());
}

int PendingTextureHeap::LoadingCount() const {
  platform::ScopedCriticalSection lock(lock_);
  int loading = 0;
  for (const Ref<MipmapLoadingTexture>& texture : heap_) {
    const LoadLevelsJob* job = texture->CurrentJob();
    if (job && !job->HasRun()) loading++;
  }
  return loading;
}

bool PendingTextureHeap::Contains(const MipmapLoadingTexture* texture) const {
  platform::ScopedCriticalSection lock(lock_);
  return Find(texture) >= 0;
}

int PendingTextureHeap::Find(const MipmapLoadingTexture* texture) const {
  for (size_t i = 0; i < heap_.size(); i++) {
    if (heap_[i].GetRef() == texture) return static_cast<int>(i);
  }
  return -1;
}

void PendingTextureHeap::RemoveAt(int index) {
  const int last = static_cast<int>(heap_.size()) - 1;
  if (index != last) {
    std::swap(heap_[static_cast<size_t>(index)], heap_[static_cast<size_t>(last)]);
    heap_.pop_back();
    // The moved element may belong above or below its new place.
    if (index > 0 && FrameOf(heap_[static_cast<size_t>(index)]) < FrameOf(heap_[static_cast<size_t>((index - 1) / 2)])) {
      SiftUp(index);
    } else {
      SiftDown(index);
    }
  } else {
    heap_.pop_back();
  }
}

void PendingTextureHeap::SiftUp(int index) {
  while (index > 0) {
    const int parent = (index - 1) / 2;
    if (FrameOf(heap_[static_cast<size_t>(index)]) >= FrameOf(heap_[static_cast<size_t>(parent)])) break;
    std::swap(heap_[static_cast<size_t>(index)], heap_[static_cast<size_t>(parent)]);
    index = parent;
  }
}

void PendingTextureHeap::SiftDown(int index) {
  const int n = static_cast<int>(heap_.size());
  for (;;) {
    const int left = 2 * index + 1;
    if (left >= n) break;
    int child = left;
    if (left + 1 < n && FrameOf(heap_[static_cast<size_t>(left + 1)]) < FrameOf(heap_[static_cast<size_t>(left)])) child = left + 1;
    if (FrameOf(heap_[static_cast<size_t>(child)]) >= FrameOf(heap_[static_cast<size_t>(index)])) break;
    std::swap(heap_[static_cast<size_t>(index)], heap_[static_cast<size_t>(child)]);
    index = child;
  }
}

JobManager& MipmapLoadingDevice::LoadingJobs() { return GetJobSystem().Jobs(); }

// ---------------------------------------------------------------------------------------------
// The job

LoadLevelsJob::LoadLevelsJob(MipmapLoadingTexture* texture, int firstLevel) : texture_(texture), firstLevel_(firstLevel) {
  MipmapLoadingDevice* device = texture->LoadingDevice();
  ITextureSource* source = texture->LoadingSource();
  const int count = texture->LoadingLevelCount();
  if (device) requestFrame_ = device->CurrentFrame();
  if (!device || !source || firstLevel < 0 || firstLevel >= count) return;
  const MipmapInfo& first = texture->LoadingLevels()[firstLevel];
  const TextureType type = source->GetTextureType();
  const int held = std::max(texture->FinestLevelHeld() - firstLevel, 0);
  deviceTexture_ = device->CreateLevelsTexture(first.width, first.height, count - firstLevel, first.destinationFormat,
                                               type == 0 || type == 7, held);
}

LoadLevelsJob::~LoadLevelsJob() = default;

bool LoadLevelsJob::Run() {
  Fill();
  // The texture's last reference must not go on a worker (its destruction settles this very
  // job): the reference is parked for the renderer's thread to release.
  if (texture_) {
    EngineStoredRefs().Push(texture_);
    texture_.Free();
  }
  return true;
}

void LoadLevelsJob::RunHere() {
  Fill();
  texture_.Free();
}

void LoadLevelsJob::Fill() {
  MipmapLoadingTexture* texture = texture_;
  if (deviceTexture_ && texture) {
    ITextureSource* source = texture->LoadingSource();
    MipmapLoadingDevice* device = texture->LoadingDevice();
    MipmapInfo* levels = texture->LoadingLevels();
    const int count = texture->LoadingLevelCount();
    for (int level = firstLevel_; level < count; level++) {
      MipmapDeviceTexture::LockedLevel locked;
      const int lockResult = deviceTexture_->LockLevel(level - firstLevel_, kLockNoDirtyUpdate, locked);
      if (lockResult != 0 || !locked.bits) {
        device->OnDeviceError("Cannot lock mipmap", lockResult);
        continue;
      }
      MipmapInfo& info = levels[level];
      // A DXT block row spans four texel rows.
      info.pitch = static_cast<int16_t>(IsDxtFormat(info.destinationFormat) ? locked.pitch / 4 : locked.pitch);
      if (!source->GetMipmapData(locked.bits, info, level, 0)) {
        // Never show undefined texels: the level takes the source's average colour.
        FillMipmapWithColor(info, locked.bits, source->GetAverageColor());
      }
      const int unlockResult = deviceTexture_->UnlockLevel(level - firstLevel_);
      if (unlockResult != 0) device->OnDeviceError("Cannot unlock mipmap", unlockResult);
    }
  }
  ran_.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// The texture and loading now

MipmapLoadingTexture::~MipmapLoadingTexture() {
  if (job_ && device_) device_->LoadingJobs().Cancel(job_.get());
  job_.reset();
}

void MipmapLoadingTexture::SetJob(std::unique_ptr<LoadLevelsJob> job) {
  std::unique_ptr<LoadLevelsJob> previous = std::move(job_);
  job_ = std::move(job);
  if (previous && device_) device_->LoadingJobs().Cancel(previous.get());
}

void MipmapLoadingTexture::CancelLoadJob() {
  std::unique_ptr<LoadLevelsJob> job = std::move(job_);
  if (job && device_) device_->LoadingJobs().Cancel(job.get());
  // Freeing the job may drop the texture's last reference: nothing of `this` is used after it.
}

bool RequestLevelsJob(MipmapLoadingTexture* texture, int firstLevel) {
  MipmapLoadingDevice* device = texture->LoadingDevice();
  if (!device) return false;
  auto job = std::make_unique<LoadLevelsJob>(texture, firstLevel);
  if (!job->GetDeviceTexture()) return false;
  LoadLevelsJob* submitted = job.get();
  texture->SetJob(std::move(job));
  PendingTextureHeap& pending = device->Pending();
  if (pending.Contains(texture)) {
    pending.Touch(texture, submitted->RequestFrame());
  } else {
    pending.Push(texture);
  }
  device->LoadingJobs().Submit(submitted, 0);
  return true;
}

int LoadLevels(MipmapLoadingTexture* texture, int level, bool replace) {
  if (level < 0) return 0;
  const int held = texture->FinestLevelHeld();
  const bool replacing = replace && texture->HoldsDeviceTexture();
  if (level >= held && !replacing) return 0;
  // Held for the duration: a job taken over below may hold the texture's only other reference.
  Ref<MipmapLoadingTexture> keep(texture);
  texture->inLoad_.fetch_add(1, std::memory_order_acq_rel);
  MipmapLoadingDevice* device = texture->LoadingDevice();

  Ref<MipmapDeviceTexture> data;
  if (LoadLevelsJob* job = texture->CurrentJob()) {
    // Settled: a job not started yet is cancelled, a running one waited for.
    if (device) device->LoadingJobs().Cancel(job);
    if (job->HasRun() && job->FirstLevel() <= level) {
      data = job->TakeDeviceTexture();
      if (device) device->Pending().Remove(texture);
      std::unique_ptr<LoadLevelsJob> done = std::move(texture->job_);
    } else if (!job->HasRun()) {
      // Cancelled before it ran: it will never run, yet it still holds the texture (which
      // holds it) and its place among the pending. Both go; the load is done now below.
      if (device) device->Pending().Remove(texture);
      std::unique_ptr<LoadLevelsJob> cancelled = std::move(texture->job_);
    } else {
      // It ran for coarser levels than are wanted now: the load below covers them, and a texture
      // left among the pending would count as loading for ever.
      if (device) device->Pending().Remove(texture);
      std::unique_ptr<LoadLevelsJob> superseded = std::move(texture->job_);
    }
  }
  if (!data) {
    LoadLevelsJob now(texture, level);
    now.RunHere();  // `keep` holds the texture: its reference may go on this thread
    data = now.TakeDeviceTexture();
  }

  if (data) {
    if (replacing) texture->ReplaceData(data);
    const int bound = texture->LevelViewBound();
    for (int view = std::min(bound + 1, held) - 1; view >= level; view--) {
      if (!texture->MakeLevelView(data, view)) {
        ReportMessage("Error: Failed to create surface texture (%s:%d)", texture->GetName().CStr(), view);
        break;
      }
    }
    texture->TakeLoadedData(std::move(data), level);
  } else {
    WarningMessage("Cannot load mipmap %s", texture->GetName().CStr());
  }
  texture->inLoad_.fetch_sub(1, std::memory_order_acq_rel);
  return 0;
}
