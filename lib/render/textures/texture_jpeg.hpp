#pragma once

// The JPEG texture source: textures named "*.jpg" or "*.jpeg". The whole file stays in memory
// for the source's life; a level is decoded on demand (platform/image) at full, half, quarter
// or eighth scale and written as RGB565 or ARGB1555 texels. Images must have power-of-two sides;
// at most four levels exist (the four scales), and only levels whose sides both exceed 4.
//
// Grey and colour images decode to RGB; four-channel (CMYK) images are logged as "Unsupported"
// and converted from their inverted CMYK to RGB.
//
// Thread affinity: as every source, used by one thread at a time (the main thread or a
// texture loading job); the decoder keeps no global state.

#include <cstdint>
#include <vector>

#include "core/strings/rstring.hpp"
#include "render/textures/texture_source.hpp"

class TextureSourceJPEG : public ITextureSource {
public:
  // The largest side accepted: the largest texture the renderer makes.
  static constexpr int kMaxSide = 4096;
  // Levels a JPEG can give: the scales 1, 1/2, 1/4 and 1/8.
  static constexpr int kMaxLevels = 4;

  explicit TextureSourceJPEG(const char* name) : name_(name) {}

  // Reads the whole file through the banks or the disk, then InitFromBytes.
  bool Init(MipmapInfo* levels, int maxLevels) override;
  // Takes the file's bytes and learns the image: false (with a warning or a log line) for data
  // that is no JPEG, sides that are not powers of two or above kMaxSide, an unknown channel
  // count, or an image too small for one level.
  bool InitFromBytes(const uint8_t* data, size_t size, MipmapInfo* levels, int maxLevels);

  int GetMipmapCount() const override { return levelCount_; }
  PixelFormat GetFormat() const override { return PixelFormat::ARGB1555; }
  TextureType GetTextureType() const override { return 0; }
  TexFilter GetMaxFilter() const override { return TFAnizotropic16; }
  bool IsAlpha() const override { return false; }
  bool IsAlphaNonOpaque() const override { return false; }
  bool IsTransparent() const override { return false; }
  bool AreHeadersValid() const override { return true; }
  // Decodes level 0..3 at scale 1 / 2^level into dst (RGB565 or ARGB1555; any other
  // destination format writes nothing), rows level.pitch bytes apart (packed when the pitch
  // is 0). Never writes more than level.width x level.height texels.
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;
  bool RequestMipmapData(const MipmapInfo*, int, int, int) override { return true; }
  PackedColor GetAverageColor() const override { return PackedColor(0xFF000000u); }
  PackedColor GetMaxColor() const override { return PackedColor(0xFFFFFFFFu); }
  float LimitFinestLevelArea(float area) const override { return area; }
  void ForceAlpha() override {}
  int GetTimestamp() const override { return timestamp_; }
  void Touch() override {}
  int GetClamp() const override { return 0; }
  void SetClamp(int) override {}

  int ImageWidth() const { return imageWidth_; }
  int ImageHeight() const { return imageHeight_; }
  int ImageChannels() const { return imageChannels_; }

private:
  std::vector<uint8_t> file_;
  int32_t levelCount_ = 0;
  RStringCT name_;
  int32_t timestamp_ = 0;
  int imageWidth_ = 0;
  int imageHeight_ = 0;
  int imageChannels_ = 0;
};

class TextureSourceJPEGFactory : public ITextureSourceFactory {
public:
  // The program's one instance (installed in InstalledTextureSourceFactories from start-up).
  static TextureSourceJPEGFactory& Instance();

  bool Check(const char* name) override;
  // Nothing to preload: true.
  bool PreloadHeaders(const char*, RequestableObject*, void*) override { return true; }
  ITextureSource* Create(const char* name, MipmapInfo* levels, int maxLevels) override;
  TextureType GetTextureType(const char*) override { return 0; }
  TexFilter GetMaxFilter(const char*) override { return TFAnizotropic16; }
};
