#pragma once

// TextureD3D9: the renderer's texture. One object stands for one texture name (a texture file,
// a procedural "#..." name or a video) or for a texture made from an explicit source. It reads
// its level headers from its source, decides which levels it may ever use (size limits by
// usage and quality, formats the device takes) and holds, per mip level, at most one device
// texture in video memory: the texture of level l holds l and every coarser level, so
// dropping level l frees exactly surface record l. Levels coarser than lastSeparateLevel live
// only inside that level's texture.
//
// The bank (text_bank_d3d9.hpp) creates, names, caches and frees textures and decides how much
// video memory they take; the streaming of levels (texture_streaming.cpp) loads and releases
// them. Level fields change only under the bank's lock; headers are read only on the bank's
// owner thread (other threads queue a request to the background queue).

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/gpu/device.hpp"
#include "render/textures/mipmap_loading.hpp"
#include "render/textures/pixel_format.hpp"

class ITextureSource;
class ITextureSourceFactory;
class TextBankD3D9;
struct MipLevelNode;

// The most levels a texture keeps.
constexpr int kTextureMaxLevels = 12;

// What the device takes of the texture formats (the engine's checks after device creation):
// A8L8 and A8R8G8B8 textures, and per DXT format n (1..5) bit 2^n of dxtMask.
struct TextureFormatSupport {
  bool a8l8 = true;
  bool argb8888 = true;
  int dxtMask = 0x3E;
};

// The format the headers store for a source format on this device, and the device format that
// goes with a stored format (D3DFMT_UNKNOWN for a value outside the table).
PixelFormat EffectiveTextureFormat(PixelFormat format, const TextureFormatSupport& support);
platform::gpu::FormatId DeviceFormatOf(PixelFormat format);
bool IsKnownTextureFormat(PixelFormat format);
// The bytes of a chain of `levels` levels from a top level of `topBytes` (each level a quarter
// of the one before, integer shift).
int ChainBytesFrom(int topBytes, int levels);

// The description a level's surface is created from.
struct TextureSurfaceDesc {
  int width = 0, height = 0, levels = 0;
  platform::gpu::FormatId format = platform::gpu::D3DFMT_UNKNOWN;
  platform::gpu::PoolId pool = platform::gpu::D3DPOOL_DEFAULT;
};

// One device texture and what it cost.
struct TextureSurface {
  platform::gpu::ComRef<platform::gpu::Texture> texture;
  int32_t id = 0;
  int32_t bytes = 0;
  int32_t alignedBytes = 0;
  int32_t width = 0, height = 0, levels = 0;
  platform::gpu::FormatId format = platform::gpu::D3DFMT_UNKNOWN;

  // Releases the texture and zeroes the sizes (id and format stay).
  void Reset();
  bool Matches(const TextureSurfaceDesc& d) const {
    return width == d.width && height == d.height && levels == d.levels && format == d.format;
  }
  // Creates the device texture of `d` (a held one is released first, with the log line
  // "Non-free surface created."); bytes < 0 takes the computed chain bytes of `pixelFormat`.
  platform::gpu::Result Create(platform::gpu::Device* device, int granularity, const TextureSurfaceDesc& d,
                               PixelFormat pixelFormat, int bytes);
};

class TextureD3D9 : public MipmapLoadingTexture {
public:
  TextureD3D9(TextBankD3D9* bank);
  ~TextureD3D9() override;

  // ---- Initialisation by the bank
  // By name: the factory must say the file exists; headers follow later. False when not.
  bool InitFromName(const char* name);
  // From a source (owned): headers at once.
  bool InitFromSource(ITextureSource* source);
  void InitLevels();
  void SetFirstLoadedLevel(int n);
  // The header load, also when called on another thread (then queued once).
  bool LoadHeadersNow();
  // A queued header load that could not be served (it was taken by a thread that does not own
  // the bank) goes to the bank, whose owner reads it at its next loading step.
  void KeepHeaderRequestForOwner();
  // Starts reading the file; true when the headers are loaded.
  bool PreloadHeaders();
  void Unload();

  // ---- Texture interface
  void LoadHeaders() override { LoadHeadersNow(); }
  bool HeadersLoaded() const override { return headersLoaded_.load(std::memory_order_acquire); }
  void LimitMipLevels(int levels) override;
  void ApplyUsageLimits() override;
  int MipmapCount() const override { return levelCount_; }
  int MipWidth(int level) const override;
  int MipHeight(int level) const override;
  int FinestAllowedLevel() const override { return firstAllowedLevel_; }
  void ForceLevelRange(int finest, int coarsest) override { SetLevelRange(finest, coarsest); }
  uint32_t GetTimestamp() const override;
  void ReloadIfModified() override;
  Color SampleColor(float u, float v) const override { return GetPixel(firstAllowedLevel_, u, v); }
  bool HasLoadedMipmap() const override { return firstLoadedLevel_ < levelCount_; }
  bool IsDataDelivered() const override;

  void SetLevelRange(int first, int last);
  void SetLevelCount(int n);
  Color GetPixel(int level, float u, float v) const;
  Color GetColor() const;
  Color GetMaxColor() const;
  bool IsDynamic() const;
  // The bank's default texture for the texture's type.
  TextureD3D9* GetSubstitute() const;
  int GetTextureType() const;
  bool ClampU() const;
  bool ClampV() const;

  TextureSurfaceDesc DescribeLevel(int level) const;
  int ChainBytes(int level) const;
  const MipmapInfo& Mipmap(int level) const { return mipmaps_[level]; }
  ITextureSource* Source() const { return source_.get(); }

  // ---- Level streaming (texture_streaming.cpp)
  bool RequestLevels(int level, int priority);
  void TouchLevels(int first, int draw);
  int ReleaseLevels(int from, int to, bool intoCache);
  int ReleaseAllLevels(bool intoCache);
  bool ReleaseFinerThan(int level);
  void TakeFinestLevel(TextureSurface& record);
  // Releases one surface record: into the bank's free cache (0) or destroyed (its bytes).
  int ReleaseSurface(int level, bool intoCache);

  // ---- State
  int LevelCount() const { return levelCount_; }
  int FirstAllowedLevel() const { return firstAllowedLevel_; }
  int LastSeparateLevel() const { return lastSeparateLevel_; }
  int FirstLoadedLevel() const { return firstLoadedLevel_; }
  int DrawLevel() const { return drawLevel_; }
  void SetDrawLevel(int level) { drawLevel_ = static_cast<int8_t>(level); }
  int MaxSize() const { return maxSize_; }
  bool IsPermanent() const { return permanent_; }
  void SetPermanent(bool permanent) { permanent_ = permanent; }
  bool IsBusy() const { return InLoad() != 0; }
  const TextureSurface& Surface(int level) const { return surfaces_[level]; }
  TextureSurface& Surface(int level) { return surfaces_[level]; }
  MipLevelNode*& CacheNode(int level) { return cacheNodes_[level]; }
  float NeededLevel() const { return neededLevel_; }
  float NeededLevelBefore() const { return neededLevelBefore_; }
  void SetNeededLevels(float now, float before) {
    neededLevel_ = now;
    neededLevelBefore_ = before;
  }
  float LoadedArea() const { return loadedArea_; }
  float FullArea() const { return fullArea_; }
  // The device texture drawn now (null when nothing is loaded at the draw level).
  platform::gpu::Texture* GetDeviceTexture() const {
    return drawLevel_ >= 0 && drawLevel_ < levelCount_ ? surfaces_[drawLevel_].texture.Get() : nullptr;
  }
  TextBankD3D9* Bank() const { return bank_; }

  // ---- What the mipmap loading of the front asks
  ITextureSource* LoadingSource() const override { return source_.get(); }
  MipmapInfo* LoadingLevels() override { return mipmaps_; }
  int LoadingLevelCount() const override { return levelCount_; }
  int FinestLevelHeld() const override { return firstLoadedLevel_; }
  bool HoldsDeviceTexture() const override { return surfaces_[0].texture.Get() != nullptr; }
  int LevelViewBound() const override { return lastSeparateLevel_; }
  void ReplaceData(MipmapDeviceTexture* data) override;
  bool MakeLevelView(MipmapDeviceTexture* data, int level) override;
  void TakeLoadedData(Ref<MipmapDeviceTexture> data, int level) override;

private:
  friend class TextBankD3D9;
  void ReportMissing();
  void RecomputeFullArea();
  void AdoptSource(ITextureSource* source);

  TextBankD3D9* bank_;
  std::unique_ptr<ITextureSource> source_;
  std::atomic<bool> headersLoaded_{false};
  bool permanent_ = false;
  std::atomic<bool> headersRequested_{false};
  int32_t maxSize_ = 256;
  int32_t levelCount_ = kTextureMaxLevels;
  MipmapInfo mipmaps_[kTextureMaxLevels];
  TextureSurface surfaces_[kTextureMaxLevels];
  MipLevelNode* cacheNodes_[kTextureMaxLevels] = {};
  int8_t firstAllowedLevel_ = 0;
  int8_t lastSeparateLevel_ = kTextureMaxLevels;
  int8_t firstLoadedLevel_ = kTextureMaxLevels;
  int8_t drawLevel_ = kTextureMaxLevels;
  float neededLevel_ = 0.0f;
  float neededLevelBefore_ = 0.0f;
  float loadedArea_ = 0.0f;
  float fullArea_ = 1.0f;
  // The lowest level MakeLevelView gave a surface during the current load (-1 none).
  int madeLevel_ = -1;
  bool missingReported_ = false;
};
