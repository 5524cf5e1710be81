#pragma once

// Textures and surface descriptions. A texture is a counted object named by its normalised
// file name (or created from a data source, without a name), made and kept by a texture bank
// (texture_bank.hpp): when its last reference goes, a named texture waits in its bank's cache
// until the same name is loaded again or the heap asks for memory; an unnamed one is deleted.
// The plain Texture is the device-less one; renderers derive their own.
//
// Thread affinity: references may be taken and released on any thread (counts are atomic; a
// last release reaches the bank under its lock). The request record is raised from the drawing
// workers without a lock (texture_requests.cpp); the rest is main-thread state.

#include <atomic>
#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/color.hpp"
#include "core/containers/ref_count.hpp"
#include "core/memory/frame_store_list.hpp"
#include "core/strings/rstring.hpp"
#include "render_base/surface_info.hpp"

// The description that faces without their own surface take; made on first use.
SurfaceInfo* DefaultSurfaceInfo();

class AbstractTextBank;
class AnimatedTexture;
class Texture;

// The pixel format of a texture's data once its header is loaded (the values are fixed).
enum class PixelFormat : uint8_t { P8, AI88, RGB565, ARGB1555, ARGB4444, ARGB8888, DXT1, DXT2, DXT3, DXT4, DXT5,
                                   Unknown };

// The usage levels of Texture::SetUsageType: how large a texture may be loaded.
enum TextureUsage : int {
  TextureUsageDefault = 0,   // shapes, landscape, effects
  TextureUsageInterior = 2,  // interior view levels of vehicles
  TextureUsageUI = 3,        // user interface, fonts, cursors, the compass
  TextureUsageSky = 4,       // sky and horizon
};

// A request flag: the texture's smallest level must stay loaded however far the texture is.
// The terrain's layer stages ask for it: a stage past the first without a level draws the
// bank's shared stand-in, which (unlike the first stage's) is not tinted to the texture's
// average colour, so a far ground would turn one flat grey. (Bit 1 is the models' stage mark.)
constexpr uint8_t kRequestKeepLastLevel = 2;

class Texture : public RefCount, public LinkBidirWithFrameStore {
public:
  // The bytes a texture counts for while it waits in the bank's cache.
  static constexpr int kCacheSize = 80;

  explicit Texture(const char* name) : name_(name) {}
  // A texture still on its bank's used list leaves it; one still known to its bank leaves the
  // bank's cache and name table.
  ~Texture() override;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // At the last release: a named texture goes to its bank's cache, any other is deleted.
  void OnUnused() const override;

  // Stores the name, attaches the surface of the name (SurfaceForTextureName; the shared empty
  // surface for an empty name) and resets the request record; the banks call it on every
  // texture they make for a name.
  void InitName(const char* name);
  const RStringCT& GetName() const { return name_; }
  // The bank that made the texture and caches it (null for one made outside a bank or after
  // its bank forgot it).
  AbstractTextBank* GetBank() const { return bank_; }
  // The surface faces with this texture meet; never null (the shared empty surface until a
  // name gives one).
  SurfaceInfo* GetSurfaceInfo() const { return surface_; }
  void SetSurfaceInfo(SurfaceInfo* surface) { surface_ = surface ? surface : EmptySurfaceInfo(); }
  // The animation this texture is a frame of, or null.
  AnimatedTexture* GetAnimation() const { return animation_; }
  // The data source's colour statistics: the mean colour (opaque black without a source) and
  // whether the texture is transparent.
  const Color& GetAverageColor() const { return averageColor_; }
  bool IsTransparent() const { return transparent_; }
  // Whether the data source reports an alpha channel.
  bool IsAlpha() const { return alpha_; }
  void SetAlpha(bool alpha) { alpha_ = alpha; }
  void SetSourceStatistics(const Color& average, bool transparent) {
    averageColor_ = average;
    transparent_ = transparent;
  }

  // The format of the data (Unknown until a data source gives one).
  PixelFormat GetFormat() const { return format_; }
  void SetFormat(PixelFormat format) { format_ = format; }

  // Data-source services. The least form has no data to wait for: its headers count as
  // loaded and every request is ready at once, except while the texture is kept unloaded.
  virtual void ReloadIfModified() {}
  // The image's colour at relative coordinates (u, v), each 0..1; a texture without an image to
  // sample answers opaque white.
  virtual Color SampleColor(float u, float v) const { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
  virtual void LoadHeaders() {}
  virtual bool HeadersLoaded() const { return !IsKeptUnloaded(); }
  // Keeps at most `levels` mipmap levels.
  virtual void LimitMipLevels(int levels) {}
  // The kind number of the data source (which filters and detail rules suit it).
  virtual void SetSourceKind(int kind) { sourceKind_ = kind; }
  virtual int GetSourceKind() const { return sourceKind_; }
  // Asks for the mipmap level that suits the area factor and scale (the whole texture when the
  // factor is not positive); true when it is present. `out` is set to 0 when not ready.
  virtual bool PrepareMipmap(float areaFactor, float scale, bool flag, int* out) {
    if (!IsKeptUnloaded()) return true;
    if (out) *out = 0;
    return false;
  }
  // Queues the full data once (marking the texture when asked); true when it is loaded.
  virtual bool RequestWhole(bool mark) { return !IsKeptUnloaded(); }
  // Whether any mipmap level has its data loaded (drawing can show the texture now).
  virtual bool HasLoadedMipmap() const { return !IsKeptUnloaded(); }

  // While the texture's file is being made (written by a converter), its data must not be
  // read: the texture bank keeps it unloaded until the file is complete and then reloads it
  // (KeepTextureUnloaded, ReloadTexture). Any thread.
  bool IsKeptUnloaded() const { return keptUnloaded_.load(std::memory_order_acquire); }
  void SetKeptUnloaded(bool kept) { keptUnloaded_.store(kept, std::memory_order_release); }
  // The bank's hand-over before a draw: the mipmap levels the draw may use (0 the finest,
  // 0x7FFFFFFF whatever is loaded) at a loading priority.
  virtual void UseMipmap(int finestLevel, int coarsestLevel, int priority) {}
  // An integer drawing setting kept by the renderer's texture.
  virtual void SetSetting(int value) {}

  // The pixels of mipmap level `level` in `format` (the source converts compressed data on
  // request) into `bytes` of `out`; false when the texture has no such data.
  virtual bool ReadMipLevel(int level, PixelFormat format, void* out, int bytes) const { return false; }

  // ---- Data-source queries (the device-less texture answers for a texture without data).
  // Whether a video source has delivered a frame since the upload.
  virtual bool IsDataDelivered() const { return false; }
  // A loading hint kept by the renderer's texture.
  virtual void SetLoadHint(int hint) {}
  // Raises the usage level (TextureUsage; never lowered); a rise applies the usage limits again.
  virtual void SetUsageType(int usage);
  int GetUsageType() const { return usage_; }
  // Recomputes the largest size and finest level the usage level allows.
  virtual void ApplyUsageLimits() {}
  virtual int MipmapCount() const { return 1; }
  virtual int MipWidth(int level) const { return level0Width_ >> level > 0 ? level0Width_ >> level : 1; }
  virtual int MipHeight(int level) const { return level0Height_ >> level > 0 ? level0Height_ >> level : 1; }
  int MipPixelCount(int level) const { return MipWidth(level) * MipHeight(level); }
  // The finest level the usage limits allow.
  virtual int FinestAllowedLevel() const { return 0; }
  // Makes exactly the levels from finest to coarsest resident (headers loaded first).
  virtual void ForceLevelRange(int finest, int coarsest) {}
  // The file time stamp the data was loaded from (seconds; 0 unknown).
  virtual uint32_t GetTimestamp() const { return 0; }
  virtual bool IsReady() const { return true; }
  // The bytes charged while the texture waits in the bank's cache.
  virtual int GetCacheSize() const { return kCacheSize; }

  // ---- Frames of animated textures (a texture that is no frame is a one-frame animation of
  // itself). GetAnimationFrame's index must be below AnimationFrameCount.
  int AnimationFrameCount() const;
  Texture* GetAnimationFrame(int index) const;
  // Whether frame `index` can be drawn at mipmap level `level` now (asks for it when not).
  bool IsFrameReady(int index, int level) const;
  // The frame nearest to `index` that has a level loaded (the lower on a tie); frame `index`
  // when none has.
  Texture* NearestReadyFrame(int index) const;

  // ---- Detail requests (texture/detail_requests.cpp). Any thread may ask at once: the two
  // requested details only grow (compare-and-exchange) until the bank's flush turns them into
  // wanted mipmap levels, and a texture waits in the bank's request list at most once per
  // flush. A detail is area / distance: how fine the texture must be.
  // Raises the draw-request detail to area / distance (flags kept); queues the texture when it
  // rose. True when it rose.
  bool RequestDrawDetail(float distance, float area, uint8_t flags);
  // The readiness query: raises the query detail to area x the camera's detail factor over
  // the distance; with `factor`, lowers it to what the loaded detail covers. True when the
  // loaded data suffices.
  bool RequestDetail(float distance, float area, uint8_t flags, float* factor);
  // Asks for the whole texture (marking it for a full load when asked); true when it is
  // fully loaded.
  bool RequestFull(bool mark);
  // Streaming textures: a positive distance asks for that detail, else the whole texture;
  // others give false and a factor of 0.
  bool Request(float distance, float area, uint8_t flags, float* factor);
  // The mipmap level that shows a detail: the mip bias of the texture's bank (the current
  // bank's for one made outside a bank) - log2(detail / level-0 size) / 2.
  float LevelForDetail(float detail) const;
  // The bank's processing: the requested details become wanted levels and are reset.
  void FlushRequests();
  // The renderer's frame roll: nothing is wanted any more, the full-load mark and the request
  // flags go.
  void ResetRequestRecord() {
    wantedDrawLevel_.store(kNoLevelWanted, std::memory_order_relaxed);
    wantedQueryLevel_.store(kNoLevelWanted, std::memory_order_relaxed);
    fullLoad_.store(false, std::memory_order_relaxed);
    requestFlags_.store(0, std::memory_order_relaxed);
  }

  float DrawDetail() const { return drawDetail_.load(std::memory_order_relaxed); }
  float QueryDetail() const { return queryDetail_.load(std::memory_order_relaxed); }
  float WantedDrawLevel() const { return wantedDrawLevel_.load(std::memory_order_relaxed); }
  float WantedQueryLevel() const { return wantedQueryLevel_.load(std::memory_order_relaxed); }
  uint8_t RequestFlags() const { return requestFlags_.load(std::memory_order_relaxed); }
  bool IsQueued() const { return queued_.load(std::memory_order_acquire) != 0; }
  bool IsFullLoadMarked() const { return fullLoad_.load(std::memory_order_relaxed); }
  // What the data source has loaded; the plain texture counts as fully loaded.
  void SetLoadedDetail(float loaded, float full) {
    loadedDetail_ = loaded;
    fullDetail_ = full;
  }
  float LoadedDetail() const { return loadedDetail_; }
  // Whether the loaded detail has reached the full detail (a query: requests nothing).
  bool IsFullyLoaded() const { return loadedDetail_ >= fullDetail_; }
  void SetCanStream(bool can) { canStream_ = can; }
  bool CanStream() const { return canStream_; }
  // The pixel count of level 0 that levels are measured against (not above 0: MipPixelCount (0)).
  void SetLevel0Size(float size) { level0Size_ = size; }
  // The texels of mipmap level 0 across and down (1 x 1 until a data source gives them).
  int Level0Width() const { return level0Width_; }
  int Level0Height() const { return level0Height_; }
  void SetLevel0Dimensions(int width, int height) {
    level0Width_ = width;
    level0Height_ = height;
  }
  // The wanted levels start at this (nothing wanted yet).
  static constexpr float kNoLevelWanted = 1000.0f;

  // The lock of the bank's cache (LruCache::LockItem): a locked texture is never freed.
  AbstractTextBank* LockOwner() const { return bank_; }
  int& LockCount() { return lockCount_; }

private:
  friend class TextureRequestList;
  friend class AbstractTextBank;
  // Queues the texture unless it waits already; true when this call queued it.
  bool Queue();
  friend class AnimatedTexture;
  AbstractTextBank* bank_ = nullptr;
  // Under the bank's lock: the times the count rose from 0 as the bank handed the texture
  // out, and the last releases that reached the bank. Only when they agree at a count of 0 is
  // the texture unused for good (a release may reach the bank after the bank handed the
  // texture out again).
  int rises_ = 0;
  int falls_ = 0;
  int lockCount_ = 0;
  bool inNameTable_ = false;
  int usage_ = TextureUsageDefault;
  Texture* usedNext_ = nullptr;  // the link of the bank's used list
  int sourceKind_ = 0;
  RStringCT name_;
  Color averageColor_{0.0f, 0.0f, 0.0f, 1.0f};
  bool transparent_ = false;
  bool alpha_ = false;
  PixelFormat format_ = PixelFormat::Unknown;
  Ref<SurfaceInfo> surface_{EmptySurfaceInfo()};
  AnimatedTexture* animation_ = nullptr;  // the animation holds its frames, not the reverse
  std::atomic<uint32_t> queued_{0};
  std::atomic<uint8_t> requestFlags_{0};
  std::atomic<float> drawDetail_{0.0f};
  std::atomic<float> queryDetail_{0.0f};
  std::atomic<float> wantedDrawLevel_{kNoLevelWanted};
  std::atomic<float> wantedQueryLevel_{kNoLevelWanted};
  float loadedDetail_ = 1.0f;
  float fullDetail_ = 1.0f;
  float level0Size_ = 0.0f;  // not above 0: the pixel count of level 0
  int level0Width_ = 1;
  int level0Height_ = 1;
  bool canStream_ = true;
  std::atomic<bool> fullLoad_{false};
  std::atomic<bool> keptUnloaded_{false};
};

// The frames of an animated texture, in frame-number order from the lowest found (texture
// names "folder\\base.NN.ext", texture_names.hpp). Kept in its bank's animation list.
class AnimatedTexture : public RefCount {
public:
  explicit AnimatedTexture(AbstractTextBank* bank = nullptr) : bank_(bank) {}
  AnimatedTexture(const AnimatedTexture&) = delete;
  AnimatedTexture& operator=(const AnimatedTexture&) = delete;
  // Frames that others still hold become ordinary textures.
  ~AnimatedTexture() override {
    for (int i = 0; i < frames_.Size(); i++) {
      if (frames_[i]) frames_[i]->animation_ = nullptr;
    }
  }

  // Appends a frame; the texture then links back to this animation.
  void AddFrame(Texture* frame) {
    if (frame) frame->animation_ = this;
    frames_.Add(Ref<Texture>(frame));
  }
  int Size() const { return frames_.Size(); }
  Texture* Get(int i) const { return i >= 0 && i < frames_.Size() ? frames_[i].GetRef() : nullptr; }
  // The first frame's name; empty when there is none.
  RStringCT GetName() const { return Get(0) ? Get(0)->GetName() : RStringCT(); }
  AbstractTextBank* GetBank() const { return bank_; }

private:
  AutoArray<Ref<Texture>> frames_;
  AbstractTextBank* bank_;
};
