#pragma once

// The texture bank, AbstractTextBank: one shared texture per normalised file name, made by the
// renderer's bank (Load) and handed out through Engine::TextBank. Textures whose last
// reference went wait in the bank's age cache "TexCache" (charged 80 bytes each) until the
// same name is loaded again or the heap asks for memory, which the bank gives back oldest
// first. The bank also keeps the used list (the textures whose requests changed this frame,
// each holding one reference), the mip bias and the animated textures (texture_names.hpp).
//
// PlainTextBank is the bank of plain textures: the one the free functions below use while no
// engine offers a bank (DefaultTextBank), and the base of the device-less engine's bank, which
// makes its own textures (MakeTexture).
//
// Surfaces: every texture made for a name carries the surface of that name (Texture::InitName),
// and materials name theirs (GetSurfaceInfo). Both come from the installed SurfaceSource: the
// render front's surface table (render/surface_match.hpp) installs itself from start-up; a
// program without it has the shared empty surface on every texture and surfaces by name that
// hold nothing read.
//
// Thread affinity: any thread (materials load their textures on the threads that prepare
// drawing, last releases come from anywhere); the bank takes its own recursive lock around the
// cache, the name table and the animation list. The used list takes no lock.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "render_base/lru_cache.hpp"
#include "render_base/mip_info.hpp"
#include "render_base/texture.hpp"

class ITextureSource;
class ParamEntry;
class QFBank;

// Where the banks take surfaces from. All three are called under one lock of the texture bank
// (textures are named on any thread), never at once.
struct SurfaceSource {
  // Replaces the surface list by the classes of CfgSurfaces (null: none).
  void (*load)(const ParamEntry* cfgSurfaces);
  // The surface of a texture's full normalised name; never null.
  SurfaceInfo* (*findForTexture)(const char* textureName);
  // The surface of that name, made and kept on first use; never null for a name.
  SurfaceInfo* (*getByName)(const char* name);
};
// Installs a source (null: the built-in one of plain named surfaces); the previous one.
const SurfaceSource* SetSurfaceSource(const SurfaceSource* source);
// The installed source's answers, under its lock: the surface of a texture name (the shared
// empty surface for a null or empty name) and the surface of a name (null for an empty name).
SurfaceInfo* SurfaceForTextureName(const char* textureName);
SurfaceInfo* SurfaceByName(const char* name);

// The lock-free list of textures whose requests changed since the last flush. A texture is on
// it at most once (its queued flag, set by exchange), and holds one reference while it is.
// Pushes come from any thread; the flushes (Process, ReleaseAll) from the main thread.
class TextureRequestList {
public:
  TextureRequestList() = default;
  TextureRequestList(const TextureRequestList&) = delete;
  TextureRequestList& operator=(const TextureRequestList&) = delete;

  // Pushes a texture whose queued flag the caller has just set, adding the list's reference.
  void Push(Texture* texture);
  // Flushes every queued texture's requests and releases it; the number processed.
  int Process();
  // Takes every texture off without flushing its requests; the number released.
  int ReleaseAll();
  // Takes every texture off, calls f(texture) on each (oldest push last) and releases it; the
  // number taken.
  template <class F>
  int Drain(F&& f) {
    int n = 0;
    for (Texture* texture = head_.exchange(nullptr, std::memory_order_acquire); texture;) {
      Texture* next = DetachQueued(texture);
      f(texture);
      ReleaseQueued(texture);
      n++;
      texture = next;
    }
    return n;
  }
  // Takes one texture off the list without releasing it (its destructor); true when found.
  bool Remove(Texture* texture);
  // Textures on the list at the moment of the call.
  uint32_t Depth() const { return depth_.load(std::memory_order_relaxed); }

private:
  // Unlinks a taken texture (its queued flag cleared) and gives the next one.
  Texture* DetachQueued(Texture* texture);
  static void ReleaseQueued(Texture* texture);
  std::atomic<Texture*> head_{nullptr};
  std::atomic<uint32_t> depth_{0};
};

// The bank's lock: recursive (a texture deleted under it may release others), and spinning
// briefly before it yields, because it is held for a table lookup, far shorter than a mutex's
// sleep and wake-up. Every name lookup of every thread takes it.
class TextBankLock {
public:
  void Enter() {
    const uintptr_t self = ThreadToken();
    if (owner_.load(std::memory_order_relaxed) == self) {
      depth_++;
      return;
    }
    // Waiters read the owner and try to take the lock only when it reads free: a waiter that
    // kept writing the owner's line would slow the owner's release, the one write it waits for.
    for (int spins = 0;; spins++) {
      uintptr_t expected = 0;
      if (owner_.load(std::memory_order_relaxed) == 0 &&
          owner_.compare_exchange_weak(expected, self, std::memory_order_acquire, std::memory_order_relaxed)) {
        break;
      }
      if (spins >= 64) {
        Yield();
        spins = 0;
      }
    }
    depth_ = 1;
  }
  void Leave() {
    if (--depth_ == 0) owner_.store(0, std::memory_order_release);
  }

private:
  // The address of a per-thread byte: a thread's identity without a system call.
  static uintptr_t ThreadToken() {
    static thread_local char token;
    return reinterpret_cast<uintptr_t>(&token);
  }
  static void Yield();
  std::atomic<uintptr_t> owner_{0};
  int depth_ = 0;  // written by the owner alone
};

class ScopedTextBankLock {
public:
  explicit ScopedTextBankLock(TextBankLock& lock) : lock_(lock) { lock_.Enter(); }
  ~ScopedTextBankLock() { lock_.Leave(); }
  ScopedTextBankLock(const ScopedTextBankLock&) = delete;
  ScopedTextBankLock& operator=(const ScopedTextBankLock&) = delete;

private:
  TextBankLock& lock_;
};

// The bank's textures by name: an open-addressing table of {hash, name text, texture}, so that
// a lookup compares hash codes in one array and reads only the text of a likely match. The
// names are the textures' own (a texture leaves before it dies).
class TextureNameTable {
public:
  Texture* Find(const char* name) const;
  // Enters the texture under its name, replacing (and returning) one entered before; null when
  // the name was free.
  Texture* Insert(Texture* texture);
  // Removes the texture's entry when it is this texture's.
  void Erase(Texture* texture);
  void Clear();
  template <class F>
  void ForEach(F&& f) const {
    for (const Slot& slot : slots_) {
      if (slot.texture) f(slot.texture);
    }
  }

private:
  struct Slot {
    size_t hash = 0;
    const char* text = nullptr;  // with a null texture: a removed entry (probes go on)
    size_t length = 0;
    Texture* texture = nullptr;
  };
  size_t IndexOf(const char* name, size_t length, size_t hash) const;  // SIZE_MAX: none
  void Grow();

  std::vector<Slot> slots_;
  size_t used_ = 0;  // live and removed entries
};

class AbstractTextBank : public MemoryFreeOnDemandHelper {
public:
  // Registers the bank with the heap's free-on-demand list.
  AbstractTextBank();
  // Empties the cache and the unreferenced animations; live textures are forgotten (they are
  // deleted at their last release).
  ~AbstractTextBank() override;

  // ---- Free-on-demand (the heap's view of the cache).
  size_t FreeOneItem() override { return FreeOneCachedTexture(); }
  float Priority() const override { return CachePriority(); }
  RStringCT GetDebugName() const override { return CacheName(); }
  size_t MemoryControlled() const override { return CacheMemory(); }
  size_t MemoryUsedRecently() const override { return CacheMemoryRecent(); }
  void NewUsagePeriod() override { CacheFrame(); }

  // ---- The texture cache.
  // Deletes the oldest cached texture; its charged bytes, 0 when the cache is empty.
  virtual size_t FreeOneCachedTexture();
  virtual float CachePriority() const { return 0.005f; }
  virtual RStringCT CacheName() const { return RStringCT("TexCache"); }
  // Bytes of every cached texture, and of those that entered this frame or the one before.
  virtual size_t CacheMemory() const;
  virtual size_t CacheMemoryRecent() const;
  // The per-frame age step of the cache.
  virtual void CacheFrame();

  // ---- The renderer's operations.
  // A new texture bound to a data source, without a name.
  virtual Ref<Texture> CreateTexture(ITextureSource* source) = 0;
  // Keeps the texture fully loaded for good.
  virtual void MakePermanent(Texture* texture) {}
  // The texture of a normalised file name: the live one, else the cached one, else a new one
  // (InitName); null when the renderer cannot make it.
  virtual Ref<Texture> Load(const char* name) = 0;
  // Asks for mipmap levels for a draw: the finer of the recorded wanted level and level B is
  // wanted; equal A and B other than kFollowRecord (or an urgent texture) ask for an immediate
  // load. The texture and the finest level usable now.
  static constexpr int kFollowRecord = 0x7fffffff;
  virtual MipInfo UseMipmap(Texture* texture, int levelA, int levelB, int priority) = 0;
  // The texture (null when nothing is loaded) and its finest loaded level; requests nothing.
  virtual MipInfo GetLoadedMipmap(Texture* texture) = 0;
  virtual void CompleteRequests() = 0;
  virtual void ReloadAll() {}
  virtual void FlushTextures(bool force, bool ifShort) {}
  // Drops a cached texture of the name and unloads a live one; true when none is live.
  virtual bool ReleaseByName(const char* name);
  // Every live texture (the cached ones not included).
  virtual void ListTextures(AutoArray<Ref<Texture>>& out) = 0;
  virtual int GetTextureQuality() const { return 0; }
  virtual int GetMaxTextureQuality() const { return 2; }
  virtual void SetTextureQuality(int level) {}
  virtual int GetTextureMemory() const { return 0; }
  virtual int GetMaxTextureMemory() const { return 2; }
  virtual void SetTextureMemory(int level) {}
  // Drops a cached texture of the name and returns the live one (its data released), or null.
  virtual Ref<Texture> FindForReload(const char* name) { return nullptr; }
  virtual void LoadHeadersOf(Texture* texture);
  virtual void RequestReloadModified() {}
  // Drops every texture whose file lies in a bank being unloaded.
  virtual void FlushBank(QFBank* bank) = 0;
  virtual void ResetLoader() {}
  virtual void UpdateFrame() {}
  // Serves every texture on the used list (the bank of plain textures flushes their requests).
  virtual void ProcessRequests() {}
  // True for a bank whose engine serves the used list at the start of every frame
  // (ProcessRequests); the scene then leaves the frame's requests on it. A bank without one has
  // them let go at the end of each frame, so that no texture stays held by the list.
  virtual bool ServesRequestsEachFrame() const { return false; }
  virtual bool CollectStatistics() { return true; }
  virtual int PendingLoadCount() const { return 0; }
  // The uses of the last whole frame that drew a texture with fewer levels than they asked for
  // (its loads refused for the frame's budget or still running); 0 for a bank that loads at once.
  virtual int ShortUseCount() const { return 0; }

  // ---- Surfaces (the installed SurfaceSource).
  // Builds the surface list from CfgSurfaces of the main configuration (none when it is empty);
  // the textures the bank knows already take their surfaces from the new list, so a texture
  // named before the list was read (the ground's layers) does not keep the empty surface.
  virtual void LoadSurfaceInfo();
  // The surface of a texture's full normalised name; never null.
  SurfaceInfo* FindSurfaceForTexture(const char* textureName) const { return SurfaceForTextureName(textureName); }
  // The surface of that name, made and added on first use; null for an empty name.
  SurfaceInfo* GetSurfaceInfo(const char* name) { return SurfaceByName(name); }

  // ---- Base machinery.
  // The cached texture of the name, taken out of the cache, or null.
  Ref<Texture> TakeCached(const char* name);
  // Deletes the cached texture of the name; true when one was deleted.
  bool DropCached(const char* name);
  // Deletes every cached texture, or those whose name lies in the given file bank.
  void FlushCached(QFBank* bank);
  // Deletes every cached texture, oldest first, then releases each animation that only the
  // list and none of whose frames anything else references.
  void ClearCache();
  // Takes every texture off the used list and releases it; then empties the animation list.
  void ReleaseUsedList();
  // The mip bias (larger is coarser) and the area factor 4^-bias that goes with it.
  void SetMipBias(float bias);
  float GetMipBias() const { return mipBias_; }
  float GetMinMipBias() const { return minMipBias_; }
  void SetMinMipBias(float bias) { minMipBias_ = bias; }
  float GetAreaFactor() const { return areaFactor_; }
  // The animation of a frame name ("folder\\base.NN.ext"), made on first use; null for a name
  // that is no frame name.
  AnimatedTexture* FindOrCreateAnimation(const char* name);
  // Forgets every texture: the cache is emptied and live textures are deleted at their last
  // release instead of being cached (they are no longer found by name). `detach` also cuts
  // their link to this bank, for a bank about to go while others still hold its textures.
  void ForgetAll(bool detach = false);

  TextureRequestList& UsedList() { return usedList_; }
  LruCache<Texture>& Cache() { return cache_; }
  int CachedCount() const;
  int AnimationCount() const { return animations_.Size(); }
  AnimatedTexture* GetAnimation(int i) const { return animations_[i]; }

  // While the file of a name is being made, the texture of that name, held now or made later,
  // stays unloaded (Texture::IsKeptUnloaded); keeps of one name nest, and the last
  // ReloadTexture reloads it.
  void KeepTextureUnloaded(const char* name);
  void ReloadTexture(const char* name);

  // ---- For LruCache::LockItem (under the bank's lock).
  void LoadLockedItem(Texture* texture) { LoadHeadersOf(texture); }
  void ItemUnlocked(Texture* texture);
  // Locks a texture against being freed (LruCache::LockItem under the bank's lock), and ends a
  // lock.
  void LockTexture(Texture* texture);
  void UnlockTexture(Texture* texture);

protected:
  // The live or cached texture of the name, taken out of the cache, or null (under the lock).
  Ref<Texture> FindKnown(const char* name);
  // Enters a texture the bank has just made (count 1) into the name table.
  void AddKnown(Texture* texture);
  // Applies a pending keep to a texture the bank has just made.
  void ApplyKeep(Texture* texture);
  TextBankLock& Lock() const { return lock_; }
  // Calls f with every texture of the name table (under the lock).
  template <class F>
  void ForEachKnown(F&& f) {
    names_.ForEach(f);
  }

private:
  friend class Texture;
  // A texture's last release reached the bank.
  void TextureUnused(Texture* texture);
  // The texture's destructor: it leaves the cache and the name table.
  void Forget(Texture* texture);
  // Puts a texture whose count is 0 for good into the cache (or deletes it when forgotten).
  void SettleUnused(Texture* texture);
  void DeleteCached(Texture* texture);

  mutable TextBankLock lock_;
  // Live and cached textures by name; the keys view the textures' own names.
  TextureNameTable names_;
  AutoArray<Ref<AnimatedTexture>> animations_;
  LruCache<Texture> cache_;
  TextureRequestList usedList_;
  std::unordered_map<std::string, int> keeps_;  // names kept unloaded, with their keeps
  float mipBias_ = 0.0f;
  float minMipBias_ = 0.0f;
  float areaFactor_ = 1.0f;
};

// The bank of plain textures: a name's texture comes from the installed maker, else from
// MakeTexture (the plain Texture unless a bank derived from this one makes its own), and has all
// its data at once.
class PlainTextBank : public AbstractTextBank {
public:
  using TextureMaker = Ref<Texture> (*)(const char* name);
  ~PlainTextBank() override;

  Ref<Texture> CreateTexture(ITextureSource* source) override;
  // The live or cached texture of the name, else a new one (null for an empty name).
  Ref<Texture> Load(const char* name) override;
  MipInfo UseMipmap(Texture* texture, int levelA, int levelB, int priority) override;
  MipInfo GetLoadedMipmap(Texture* texture) override;
  void CompleteRequests() override {}
  void ListTextures(AutoArray<Ref<Texture>>& out) override;
  void FlushBank(QFBank* bank) override { FlushCached(bank); }
  void ProcessRequests() override { UsedList().Process(); }

  TextureMaker SetMaker(TextureMaker maker);

protected:
  // A new texture of the name when no maker is installed (called under the bank's lock).
  virtual Ref<Texture> MakeTexture(const char* name);

private:
  std::atomic<TextureMaker> maker_{nullptr};
};

// The bank of plain textures that exists from start-up (never destroyed: textures may be
// released while statics go).
PlainTextBank* DefaultTextBank();
// The engine's bank, or the default one while there is no engine or it offers none.
AbstractTextBank* CurrentTextBank();

// The texture of a normalised file name on the current bank: null for an empty name; for a
// frame name ("folder\\base.NN.ext") the lowest frame of its animation (texture_names.hpp).
Ref<Texture> LoadTextureByName(const char* name);
// LoadTextureByName with the user-interface usage level.
Ref<Texture> LoadTextureUI(const char* name);
// FindOrCreateAnimation on the current bank.
AnimatedTexture* FindOrCreateAnimationByName(const char* name);
// CreateTexture on the current bank.
Ref<Texture> CreateTextureFromSource(ITextureSource* source);
// GetSurfaceInfo on the current bank: the surface of that name, made on first use; null for an
// empty name.
Ref<SurfaceInfo> GetSurfaceInfoByName(const char* name);

// Makes the texture of a name the default bank does not hold yet.
using TextureMaker = PlainTextBank::TextureMaker;
// Installs a maker in the default bank (null: the plain Texture); the previous one.
TextureMaker SetTextureMaker(TextureMaker maker);
// Forgets every texture the current bank holds and the built-in source's named surfaces
// (textures still referenced elsewhere live on, unnamed, until their last release).
void ClearTextureBank();
// KeepTextureUnloaded and ReloadTexture on the current bank.
void KeepTextureUnloaded(const char* name);
void ReloadTexture(const char* name);
// The texture that model faces without texture and material take (the core configuration's
// `textureDefault`, set by the start-up preload); null until set.
Texture* GetDefaultTexture();
// Sets it (null clears it); the previous one stays alive while referenced elsewhere.
void SetDefaultTexture(Texture* texture);

// The bank's detail settings: the detail constant k of readiness queries, the global texture
// detail factor of the levels' requests and the camera's detail factor of readiness queries
// (the mip bias of wanted levels is each bank's own, SetMipBias).
struct TextureDetailSettings {
  float detailConstant = 1.0f;
  float textureDetail = 1.0f;
  float cameraDetail = 1.0f;
};
TextureDetailSettings& TextureDetail();

// The current bank's used list.
TextureRequestList& TextureRequests();
