#pragma once

// Mipmap loading jobs: texture data is decoded off the main thread. When a renderer texture
// needs finer levels than it holds, it makes a LoadLevelsJob, which creates a device texture
// for the wanted levels and, on a worker of the job system, fills every level from the
// texture's source (a level whose data cannot be read is filled with the source's average
// colour). The renderer keeps the textures whose jobs are pending in a heap ordered by the age
// of their request, so that stale requests can be dropped; LoadLevels loads data at once,
// taking over a finished job's result or doing the work on the calling thread.
//
// The renderer side is abstract here: a renderer texture derives from MipmapLoadingTexture and
// its device from MipmapLoadingDevice (device textures, the error hook, the frame counter).
//
// Threads: a job's Run touches only its own device texture, the pitches of its own levels and
// the source. The heap is used under its lock. LoadLevels runs on the thread that needs the
// data and settles a pending job (cancelled when it has not started, waited for when running)
// rather than racing it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "core/threads/job_manager.hpp"
#include "platform/os/sync.hpp"
#include "render/textures/pixel_format.hpp"
#include "render_base/texture.hpp"

class ITextureSource;
class MipmapLoadingTexture;

// The lock flag of a level that is filled by the CPU (no dirty-region update).
constexpr unsigned kLockNoDirtyUpdate = 0x8000;

// The device texture that a job creates for its levels (level 0 is the job's first level).
class MipmapDeviceTexture : public RefCount {
public:
  struct LockedLevel {
    void* bits = nullptr;
    int pitch = 0;  // bytes between rows (for DXT formats: between block rows)
  };
  // 0 on success, else the device's result code.
  virtual int LockLevel(int level, unsigned flags, LockedLevel& locked) = 0;
  virtual int UnlockLevel(int level) = 0;
};

// The textures whose jobs are pending: a binary min-heap on the request frame of each
// texture's current job (a texture without a job counts as frame 0), element 0 the oldest.
// Every operation takes the heap's lock.
class PendingTextureHeap {
public:
  // Textures pending above which the oldest may be dropped, and the age it must exceed.
  static constexpr int kDropAbove = 8;
  static constexpr int kDropAge = 100;

  PendingTextureHeap() = default;
  PendingTextureHeap(const PendingTextureHeap&) = delete;
  PendingTextureHeap& operator=(const PendingTextureHeap&) = delete;

  void Push(MipmapLoadingTexture* texture);
  // Renews the request frame of the texture's job and moves it to its new place.
  void Touch(MipmapLoadingTexture* texture, int frame);
  // False when the texture is not pending.
  bool Remove(MipmapLoadingTexture* texture);
  // Takes the texture with the oldest request; null when none is pending.
  Ref<MipmapLoadingTexture> PopOldest();
  // The per-frame check: when more than kDropAbove textures are pending and the oldest request
  // is more than kDropAge frames old, that texture leaves the heap and its job is cancelled.
  // True when one was dropped.
  bool DropStale(int currentFrame);
  int Size() const;
  // The pending textures whose job has not run yet: the loads still to come. A texture whose
  // job has run stays pending until a load takes the job's levels over (or it is dropped).
  int LoadingCount() const;
  bool Contains(const MipmapLoadingTexture* texture) const;

private:
  static int FrameOf(const MipmapLoadingTexture* texture);
  // Caller holds lock_.
  int Find(const MipmapLoadingTexture* texture) const;
  void RemoveAt(int index);
  void SiftUp(int index);
  void SiftDown(int index);

  mutable platform::CriticalSection lock_;
  std::vector<Ref<MipmapLoadingTexture>> heap_;  // guarded by lock_
};

// What loading needs of the renderer.
class MipmapLoadingDevice {
public:
  virtual ~MipmapLoadingDevice() = default;
  // A device texture of `levelCount` levels, the first width x height, in the device format
  // the renderer chooses for `format` (plainType: the source's texture type is 0 or 7);
  // `levelsHeld` levels below the first are held by the texture already. Null when it cannot
  // be made.
  virtual Ref<MipmapDeviceTexture> CreateLevelsTexture(int width, int height, int levelCount, PixelFormat format,
                                                       bool plainType, int levelsHeld) = 0;
  // The renderer's error hook (records nothing).
  virtual void OnDeviceError(const char* text, int result) {}
  // The program's frame counter.
  virtual int CurrentFrame() const = 0;
  // The job pool the jobs run on: the global job system's.
  virtual JobManager& LoadingJobs();
  // The textures whose jobs are pending.
  PendingTextureHeap& Pending() { return pending_; }

private:
  PendingTextureHeap pending_;
};

class LoadLevelsJob : public Job {
public:
  // Keeps the texture and, when it has a source, asks the device for a texture for the levels
  // from firstLevel to the texture's last. The request frame is the current frame.
  LoadLevelsJob(MipmapLoadingTexture* texture, int firstLevel);
  ~LoadLevelsJob() override;
  LoadLevelsJob(const LoadLevelsJob&) = delete;
  LoadLevelsJob& operator=(const LoadLevelsJob&) = delete;

  // Fills the levels, then lets go of the texture; called by a worker.
  bool Run() override;
  // The same on the thread that holds the texture (LoadLevels): the reference goes at once.
  void RunHere();

  int FirstLevel() const { return firstLevel_; }
  // Written and read under the pending heap's lock once the job is pending.
  int RequestFrame() const { return requestFrame_; }
  void SetRequestFrame(int frame) { requestFrame_ = frame; }
  // Run went through to its end (a cancelled job did not).
  bool HasRun() const { return ran_.load(std::memory_order_acquire); }
  MipmapDeviceTexture* GetDeviceTexture() const { return deviceTexture_; }
  Ref<MipmapDeviceTexture> TakeDeviceTexture() { return std::move(deviceTexture_); }

private:
  void Fill();
  Ref<MipmapDeviceTexture> deviceTexture_;
  Ref<MipmapLoadingTexture> texture_;
  int32_t firstLevel_;
  int32_t requestFrame_ = 0;
  std::atomic<bool> ran_{false};
};

// The renderer texture as loading sees it.
class MipmapLoadingTexture : public Texture {
public:
  MipmapLoadingTexture(const char* name, MipmapLoadingDevice* device) : Texture(name), device_(device) {}
  // Settles and frees the current job.
  ~MipmapLoadingTexture() override;

  // What a job reads.
  virtual ITextureSource* LoadingSource() const = 0;
  // The texture's level records (LoadingLevelCount of them, 0 the finest).
  virtual MipmapInfo* LoadingLevels() = 0;
  virtual int LoadingLevelCount() const = 0;
  // The finest level the texture holds (its level count when it holds none).
  virtual int FinestLevelHeld() const = 0;
  virtual bool HoldsDeviceTexture() const = 0;
  // The level bound the renderer keeps for its level views.
  virtual int LevelViewBound() const = 0;

  // What LoadLevels hands over: the new data becomes the texture's whole data (a replacing
  // load); a view of one level of the new data (false when it cannot be made); and the data
  // from `level` on with the renderer's level bookkeeping.
  virtual void ReplaceData(MipmapDeviceTexture* data) = 0;
  virtual bool MakeLevelView(MipmapDeviceTexture* data, int level) = 0;
  virtual void TakeLoadedData(Ref<MipmapDeviceTexture> data, int level) = 0;

  MipmapLoadingDevice* LoadingDevice() const { return device_; }
  LoadLevelsJob* CurrentJob() const { return job_.get(); }
  // Makes the job current: a previous one is cancelled and freed. The job is not submitted.
  void SetJob(std::unique_ptr<LoadLevelsJob> job);
  // Cancels and frees the current job (the texture may be gone on return when the job held
  // its last reference).
  void CancelLoadJob();
  // Loads running now (LoadLevels raises it for its duration).
  int InLoad() const { return inLoad_.load(std::memory_order_acquire); }

private:
  friend int LoadLevels(MipmapLoadingTexture* texture, int level, bool replace);
  MipmapLoadingDevice* device_;
  std::unique_ptr<LoadLevelsJob> job_;
  std::atomic<int> inLoad_{0};
};

// Makes a job for the texture's levels from firstLevel on, makes it current, pushes the texture
// on the pending heap and submits the job. False (nothing done) without a device texture.
bool RequestLevelsJob(MipmapLoadingTexture* texture, int firstLevel);

// Loads the texture's data from `level` on now (see the top of the file); always 0. Nothing is
// done for a negative level or for one the texture holds already unless replace counts (the
// texture holds a device texture).
int LoadLevels(MipmapLoadingTexture* texture, int level, bool replace);
