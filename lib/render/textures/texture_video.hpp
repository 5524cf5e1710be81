#pragma once

// The video texture source: textures named "*.ogv" or "*.ogg" play the file's first Theora
// stream (ogg_decoder.hpp). One ARGB8888 level of the frame size; whenever the renderer uses
// the texture it copies the latest complete frame (the source reports its data delivered, so
// the texture is refreshed on use). A file that cannot be opened or has no Theora stream
// gives a texture of zero size.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "render/textures/ogg_decoder.hpp"
#include "render/textures/texture_source.hpp"

class TextureSourceVideo : public ITextureSource {
public:
  explicit TextureSourceVideo(const char* name);
  // Stops the decoder's thread (the decoder itself goes when its file entry is released).
  ~TextureSourceVideo() override;

  bool IsDataDelivered() const override { return dataDelivered_; }
  VideoDecoder* GetVideoDecoder() const override { return decoder_; }
  // Opens the video and starts its (waiting) decoder thread; fills the level records.
  bool Init(MipmapInfo* levels, int maxLevels) override;
  int GetMipmapCount() const override { return levelCount_; }
  PixelFormat GetFormat() const override { return PixelFormat::ARGB8888; }
  TextureType GetTextureType() const override { return 0; }
  TexFilter GetMaxFilter() const override { return TFAnizotropic16; }
  bool IsAlpha() const override { return true; }
  bool IsAlphaNonOpaque() const override { return true; }
  bool IsTransparent() const override { return false; }
  bool AreHeadersValid() const override { return true; }
  // Copies the latest frame (at most the level's size, rows level.pitch bytes apart).
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;
  bool RequestMipmapData(const MipmapInfo*, int, int, int) override { return true; }
  PackedColor GetAverageColor() const override { return PackedColor(0xFFFFFFFFu); }
  PackedColor GetMaxColor() const override { return PackedColor(0xFFFFFFFFu); }
  float LimitFinestLevelArea(float) const override { return 3.4028235e38f; }
  void ForceAlpha() override {}
  int GetTimestamp() const override { return timestamp_; }
  void Touch() override {}
  int GetClamp() const override { return 0; }
  void SetClamp(int) override {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  OggDecoder* Decoder() const { return decoder_; }

private:
  int32_t levelCount_ = 1;
  int32_t width_ = 0;
  int32_t height_ = 0;
  RStringCT name_;
  int32_t timestamp_ = 0;
  bool dataDelivered_ = false;
  Ref<OggDecoder> decoder_;
};

class TextureSourceVideoFactory : public ITextureSourceFactory {
public:
  // The program's one instance (installed in InstalledTextureSourceFactories from start-up).
  static TextureSourceVideoFactory& Instance();

  bool Check(const char* name) override;
  bool PreloadHeaders(const char*, RequestableObject*, void*) override { return true; }
  ITextureSource* Create(const char* name, MipmapInfo* levels, int maxLevels) override;
  TextureType GetTextureType(const char* name) override { return ClassifyTextureName(name); }
  TexFilter GetMaxFilter(const char*) override { return TFAnizotropic16; }
};
