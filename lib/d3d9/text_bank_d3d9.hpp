#pragma once

// TextBankD3D9: the renderer's texture bank. It creates TextureD3D9 objects by name or from a
// source, keeps the name table (the front's AbstractTextBank), owns eleven built-in 1 x 1
// default textures and the permanent textures, serves the per-frame requests and keeps the
// textures within a video-memory budget: every device texture it creates is accounted, the
// least recently used levels are given up when room is needed, texture memory is balanced
// against the engine's vertex buffers, and a per-frame regulator moves the mip bias up under
// memory pressure and back down when memory is plentiful.
//
// The level cache (MipLevelCache) keeps one node per loaded separate level in three
// generations (this frame, last frame, older); the free surface caches keep device textures
// no texture uses, for reuse by an exact description match.
//
// What the bank asks of its engine goes through TextBankEngine, so that the bank also works
// over a bare device. One lock (re-entrant) guards the name table, the level cache, the surface
// caches, the byte counters and every level change of every texture; the pending-job heap of
// the mipmap loading has its own lock, taken inside this one or alone.

#include <atomic>
#include <cstdint>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/memory/memory_free_on_demand.hpp"
#include "d3d9/texture_d3d9.hpp"
#include "render_base/texture_bank.hpp"

class FrameTimeBudget;
struct VideoMemory;

// What the bank asks of the engine that owns it.
class TextBankEngine {
public:
  virtual ~TextBankEngine() = default;
  virtual platform::gpu::Device* BankDevice() = 0;
  virtual VideoMemory& BankMemory() = 0;
  // The device is lost (nothing is loaded then).
  virtual bool BankDeviceLost() const { return false; }
  virtual int BankMaxTextureSize() const { return 4096; }
  virtual TextureFormatSupport BankFormats() const { return {}; }
  // Vertex buffers: released down to `target` bytes when at least `age` frames old (the bytes
  // released), the age of the oldest, and the cache's bytes and those used recently.
  virtual int BankTrimVertexBuffers(int target, int age) { return 0; }
  virtual int BankOldestVertexBufferAge() const { return 0; }
  virtual int64_t BankVertexCacheBytes() const { return 0; }
  virtual int64_t BankVertexCacheRecentBytes() const { return 0; }
  virtual void BankReportVideoMemory() {}
  virtual void BankNoteBufferFailure() {}
  virtual void BankRefreshFreeVideoMemory() {}
  // Lets queued texture work finish (the background queue's fence).
  virtual void BankFinishTextureLoading() {}
  // Unbinds every texture and buffer from the contexts and the device.
  virtual void BankUnbindAll() {}
  virtual float BankRecentFrameDuration() const { return 0.02f; }
  // Background texture loading is on (levels are then read by jobs).
  virtual bool BankBackgroundLoading() const { return false; }
  // Queues a header load of the texture on the background queue.
  virtual void BankQueueHeaderLoad(TextureD3D9* texture) {}
  // Another thread replays recorded drawing that binds textures by the levels they have: the
  // calling thread changes no texture's levels until that replay has finished.
  virtual bool BankLevelsInUseElsewhere() const { return false; }
};

// One loaded separate level of a texture in the level cache.
struct MipLevelNode {
  MipLevelNode* next = nullptr;
  MipLevelNode* prev = nullptr;
  int32_t bytes = 0;
  uint32_t frame = 0x80000000u;
  TextureD3D9* texture = nullptr;  // not counted: the texture removes its nodes before it dies
  int level = 0;
  bool Linked() const { return next != nullptr; }
};

class MipLevelCache {
public:
  MipLevelCache();
  MipLevelCache(const MipLevelCache&) = delete;
  MipLevelCache& operator=(const MipLevelCache&) = delete;

  void Insert(MipLevelNode* node);
  void Remove(MipLevelNode* node);
  void Touch(MipLevelNode* node);
  MipLevelNode* Oldest() const;
  // The next node in eviction order (older to younger), null after the youngest.
  MipLevelNode* NextYounger(MipLevelNode* node) const;
  // Calls f(node) from the youngest node to the oldest while f answers true.
  template <class F>
  void ForEachYoungestFirst(F&& f) const {
    for (int g = 0; g < 3; g++) {
      for (MipLevelNode* n = heads_[g].prev; n != &heads_[g];) {
        MipLevelNode* prev = n->prev;
        if (!f(n)) return;
        n = prev;
      }
    }
  }
  // The per-frame ageing.
  void Age();
  uint32_t Frame() const { return frame_; }
  // Node count and bytes of generations 0..g.
  int Count(int g) const { return count_[g]; }
  int64_t Bytes(int g) const { return bytes_[g]; }
  bool Empty() const { return count_[2] == 0; }

private:
  int GenerationOf(const MipLevelNode* node) const;
  void Append(int g, MipLevelNode* node);
  static void Unlink(MipLevelNode* node);
  MipLevelNode heads_[3];
  int count_[3] = {};
  int64_t bytes_[3] = {};
  uint32_t frame_ = 0;
};

class TextBankD3D9 : public AbstractTextBank, public MipmapLoadingDevice {
public:
  static constexpr int kDefaultTextureCount = 11;
  static constexpr int32_t kMiB = 1 << 20;
  // The memory table (bytes, index 0..5) and the quality table (minimum mip bias by quality).
  static const int32_t kMemoryTable[6];
  static const float kQualityMinBias[5];

  explicit TextBankD3D9(TextBankEngine& engine, int maxVramMiB = 0);
  ~TextBankD3D9() override;

  // ---- The front's bank interface
  Ref<Texture> CreateTexture(ITextureSource* source) override;
  void MakePermanent(Texture* texture) override;
  Ref<Texture> Load(const char* name) override;
  MipInfo UseMipmap(Texture* texture, int levelA, int levelB, int priority) override;
  // The uses of textures asked for while their levels could not change (the engine's replaying
  // thread drew with them), made now: their levels load and the draw levels move.
  void UseDeferredMipmaps();
  size_t DeferredMipmapCount() const;
  // A header load asked for on a thread that does not own the bank and that the background
  // queue could not serve either: kept (once per texture) until the owner's next loading step,
  // which reads it. Any thread.
  void KeepHeaderRequest(TextureD3D9* texture);
  size_t KeptHeaderRequestCount() const;
  MipInfo GetLoadedMipmap(Texture* texture) override;
  void CompleteRequests() override {}
  void FlushTextures(bool all, bool ifShort) override;
  bool ReleaseByName(const char* name) override;
  void ListTextures(AutoArray<Ref<Texture>>& out) override;
  int GetTextureQuality() const override { return quality_; }
  int GetMaxTextureQuality() const override { return maxQuality_; }
  void SetTextureQuality(int level) override;
  int GetTextureMemory() const override { return memoryLevel_; }
  int GetMaxTextureMemory() const override { return maxMemoryLevel_; }
  void SetTextureMemory(int level) override;
  Ref<Texture> FindForReload(const char* name) override;
  void RequestReloadModified() override { reloadCheckRequested_ = true; }
  void FlushBank(QFBank* bank) override;
  void UpdateFrame() override { StartFrame(); }
  void ProcessRequests() override;
  // The engine's frame start serves the list (FrameTexturesBegin).
  bool ServesRequestsEachFrame() const override { return true; }
  // The loads still to come: a texture whose job has run but that nothing has drawn since (its
  // levels are taken over when it is next used) loads no more.
  int PendingLoadCount() const override { return const_cast<TextBankD3D9*>(this)->Pending().LoadingCount(); }
  int ShortUseCount() const override { return lastFrameShortUses_.load(std::memory_order_relaxed); }

  // Every texture that has its headers and a loaded level gets its headers read again ahead
  // of time (the loading screen's preload), in name order: the files are asked for first,
  // then, once the file server has served its queue, each texture still without headers
  // reads them. `progress` (may be null) is called once per texture.
  void PreloadLoadedTextures(void (*progress)() = nullptr);
  // The free and the in-use surfaces tallied by format, width and height (nothing is
  // written; a caller may read the tally). True.
  struct SurfaceTally {
    const char* format = nullptr;
    int width = 0, height = 0;
    int free = 0, inUse = 0;
  };
  bool ReportSurfaces(std::vector<SurfaceTally>* tally = nullptr);

  // ---- Frames and budget
  void StartFrame();
  void RegulateMemory();
  void CreateDefaultTextures();
  void ApplyReloadRequests();
  int ReserveVideoMemory(int bytes, int age);
  int ReserveVideoMemoryNow(int bytes) { return ReserveVideoMemory(bytes < 4096 ? 4096 : bytes, 0); }
  int ReserveMemoryLimit(int limit, int age);
  bool DropDetail(int limit, int maxSteps);
  int KeepLocalReserve();
  void AccountVideoSurface(int alignedDelta, int slackDelta);
  void ReleaseForReset(bool alsoSystem);
  void UpdateMaxLevels(bool refreshGranularity);
  static int MemoryLevelFor(int64_t bytes);
  // {maximum size, levels to skip} of a usage class at the current quality.
  void GetUsageLimits(int usage, int& maxSize, int& skip) const;

  // ---- Surfaces (texture_streaming.cpp)
  int GetVideoSurface(TextureSurface& record, const TextureSurfaceDesc& d, PixelFormat format, int bytes,
                      int newLevels);
  int CreateVideoSurface(TextureSurface& record, const TextureSurfaceDesc& d, PixelFormat format, int bytes);
  void GetSystemSurface(TextureSurface& record, const TextureSurfaceDesc& d, PixelFormat format);
  int ReleaseSystemSurface(TextureSurface& record, bool intoCache);
  void TrimSystemSurfaces(int64_t limit);
  bool StealSurface(TextureSurface& record, const TextureSurfaceDesc& d);
  void DropFreeVideoSurfaces(int limit);
  // Into the free cache (0) or destroyed (the aligned bytes).
  int ReleaseVideoSurface(TextureSurface& record, bool intoCache);

  // ---- MipmapLoadingDevice
  Ref<MipmapDeviceTexture> CreateLevelsTexture(int width, int height, int levelCount, PixelFormat format,
                                               bool plainType, int levelsHeld) override;
  int CurrentFrame() const override { return static_cast<int>(FreeOnDemandFrameID()); }

  // ---- Queries
  bool IsOwnerThread();
  void SetOwnerThread(uint32_t threadId) { ownerThread_ = threadId; }
  uint32_t OwnerThread() const { return ownerThread_; }
  bool HasShortfall() const { return shortfall_ > 0; }
  void RequestSourceNotify() { sourceNotifyRequested_ = true; }
  bool SourceNotifyRequested() const { return sourceNotifyRequested_; }
  TextBankLock& BankLock() const { return Lock(); }
  void LockBank() { Lock().Enter(); }
  void UnlockBank() { Lock().Leave(); }
  TextBankEngine& Engine() { return engine_; }
  platform::gpu::Device* Device() { return engine_.BankDevice(); }
  int Granularity() const;
  int LevelGranularity() const { return levelGranularity_; }
  TextureD3D9* DefaultTexture(int slot) const { return defaultTextures_[slot].GetRef(); }
  MipLevelCache& LevelCache() { return levelCache_; }
  int32_t MemoryLimit() const { return memoryLimit_; }
  int32_t MemoryEstimate() const { return memoryEstimate_; }
  int32_t Shortfall() const { return shortfall_; }
  int32_t FreeEstimate() const { return freeEstimate_; }
  int64_t VideoBytes() const { return videoBytes_; }
  int64_t FreeVideoBytes() const { return freeVideoBytes_; }
  int64_t SystemBytes() const { return systemBytes_; }
  int64_t SlackBytes() const { return slackBytes_; }
  int FreeVideoSurfaceCount() const { return static_cast<int>(freeVideoSurfaces_.size()); }
  int FreeSystemSurfaceCount() const { return static_cast<int>(freeSystemSurfaces_.size()); }
  bool FrameOpen() const { return frameOpen_; }
  // The texture age of the budget: 2^31 while free surfaces wait, else the oldest node's age.
  int64_t TextureAge() const;
  // The loading time budget of the bank (another thread than the main one owns the bank).
  FrameTimeBudget& LoadingBudget();
  void RecomputeFreeEstimate();
  void RecomputeMemoryEstimate();
  // Every texture of the name table.
  template <class F>
  void ForEachTexture(F&& f) {
    ForEachKnown([&](Texture* t) {
      if (auto* d = dynamic_cast<TextureD3D9*>(t)) f(d);
    });
  }

private:
  friend class TextureD3D9;
  class CacheRoot : public MemoryFreeOnDemandHelper {
  public:
    explicit CacheRoot(MipLevelCache& cache) : cache_(cache) {}
    size_t FreeOneItem() override { return 0; }
    float Priority() const override { return 1.0f; }
    RStringCT GetDebugName() const override { return RStringCT(""); }
    size_t MemoryControlled() const override { return 0; }
    void NewUsagePeriod() override { cache_.Age(); }

  private:
    MipLevelCache& cache_;
  };
  void ApplyQuality();
  void ApplyMemoryLimit();
  int64_t AllocatedVertexBytes() const;
  int RoundUpGranularity(int bytes) const;

  TextBankEngine& engine_;
  int32_t memoryLimit_ = 2147483647;
  int32_t memoryEstimate_ = 0;
  int32_t shortfall_ = 0;
  int32_t freeEstimate_ = 0;
  int32_t levelGranularity_ = 16;
  Ref<TextureD3D9> defaultTextures_[kDefaultTextureCount];
  std::vector<Ref<TextureD3D9>> permanentTextures_;
  // Uses kept while the levels were in use elsewhere (once per texture and arguments).
  struct DeferredUse {
    Ref<TextureD3D9> texture;
    int wanted = 0;
    int top = 0;
    int priority = 0;
  };
  std::vector<DeferredUse> deferredUses_;
  // Header loads kept for the owner (KeepHeaderRequest), under the bank's lock.
  std::vector<Ref<TextureD3D9>> keptHeaderRequests_;
  int64_t systemCacheLimit_ = 8 * kMiB;
  std::vector<TextureSurface> freeSystemSurfaces_;
  std::vector<TextureSurface> freeVideoSurfaces_;
  int64_t freeVideoBytes_ = 0;
  int64_t videoBytes_ = 0;
  int64_t slackBytes_ = 0;
  bool frameOpen_ = false;
  // Uses served with fewer levels than they asked for: this frame's so far, the last frame's.
  std::atomic<int> shortUses_{0};
  std::atomic<int> lastFrameShortUses_{0};
  int64_t systemBytes_ = 0;
  MipLevelCache levelCache_;
  CacheRoot cacheRoot_{levelCache_};
  int quality_ = 1, maxQuality_ = 2, memoryLevel_ = 1, maxMemoryLevel_ = 2;
  uint32_t ownerThread_ = 0;
  bool reloadCheckRequested_ = false;
  bool sourceNotifyRequested_ = false;
  // Every texture of this bank alive (under the lock): those that outlive it forget it.
  std::unordered_set<TextureD3D9*> made_;
};
