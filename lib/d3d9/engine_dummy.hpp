#pragma once

// EngineDummy: the no-device engine of the dedicated server and of the tests. It keeps every
// default of the engine base; its bodies of the operations the base leaves to the engines draw
// nothing and answer false, 0 or nothing, except where an answer below says otherwise (a
// true-colour window, gamma 1, "No" device, a 160 x 120 screen). It accepts post effects
// (handles count up from 1) so that a server never reports failures for effects nobody sees,
// and counts the texture releases it is asked for, since it has no textures to release.
//
// TextBankDummy: its texture bank, the bank of plain textures (render_base/texture_bank.hpp)
// making TextureDummy objects, which know the size and format of a texture from its file
// headers but hold no pixels. One object per name: the bank's name table links its textures
// weakly, a texture whose last user let it go waits in the bank's cache, and textures that
// outlive the bank are deleted at their last release.
//
// Thread safety: the bank is the texture bank's (its own lock; the last reference to a texture
// may go on any thread); the textures' queries (which read the headers on first use) and
// everything else are the main thread's.

#include <memory>

#include "render/textures/pixel_format.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture_bank.hpp"

class ITextureSource;

class TextureDummy : public Texture {
public:
  // Level headers a texture keeps.
  static constexpr int kMaxLevels = 10;

  explicit TextureDummy(const char* name);
  // A texture of a source the caller made (taken over); its headers are read at once.
  explicit TextureDummy(ITextureSource* source);
  ~TextureDummy() override;

  // Reads the headers on the first query: the source of the file name (by its extension or a
  // leading "#") with its format and the level headers down to a level smaller than 2 in either
  // direction. Without a source (an unknown extension, a missing file) it is tried again on
  // the next query.
  void LoadHeaders() override;
  bool HeadersLoaded() const override { return headersLoaded_; }

  // The first level's figures, whatever level is asked (MipPixelCount: their product).
  int MipWidth(int level) const override;
  int MipHeight(int level) const override;
  int MipmapCount() const override { return 8; }
  // The level headers read (at most kMaxLevels).
  int LevelCount();
  const MipmapInfo& Level(int level) const { return levels_[level]; }
  bool HasSource() const { return source_ != nullptr; }

  // Forwarded to the source: 0, false, Unknown (11) and TFAnizotropic16 (7) without one.
  uint32_t GetTimestamp() const override;
  bool IsAlphaSource();
  bool IsAlphaNonOpaque();
  bool IsTransparentSource();
  PixelFormat GetSourceFormat();
  int GetMaxFilter();
  // The source's average colour times its maximum colour, component by component; (0, 0, 0, 1)
  // without a source.
  Color GetSourceAverageColor();

  // Copies a level's data into the caller's buffer of `capacity` bytes in its format and pitch;
  // false without a source, for a level not read, or for a buffer too small for the level.
  bool LoadLevel(void* destination, int64_t capacity, int level, PixelFormat format, int pitch);
  // Nothing to load: there is no video memory to load into.
  void RequestLoad() {}

private:
  bool ReadLevels();
  // The queries read the headers first (once).
  void EnsureHeaders() const { const_cast<TextureDummy*>(this)->LoadHeaders(); }

  std::unique_ptr<ITextureSource> source_;
  bool headersLoaded_ = false;
  int width_ = 0;
  int height_ = 0;
  int levelCount_ = 0;
  MipmapInfo levels_[kMaxLevels];
};

class TextBankDummy : public PlainTextBank {
public:
  TextBankDummy() = default;
  ~TextBankDummy() override;

  // A TextureDummy of the source, its headers read at once; it has no name and is not listed.
  Ref<Texture> CreateTexture(ITextureSource* source) override;
  // Textures in use (the cached ones not counted).
  int LiveCount() const;

protected:
  Ref<Texture> MakeTexture(const char* name) override;
};

class EngineDummy : public Engine {
public:
  EngineDummy() : textBank_(std::make_unique<TextBankDummy>()) {}
  bool HasNoDevice() const override { return true; }
  int CreatePostEffectByName(RStringCT name, int priority) override { return nextPostEffect_++; }
  void ReleaseTextures(bool all) override { (all ? textureFlushes_ : textureReleases_)++; }
  void SceneChanged() override { sceneChanges_++; }
  int SceneChanges() const { return sceneChanges_; }
  // Releases that kept the textures in use, and full flushes.
  int TextureReleases() const { return textureReleases_; }
  int TextureFlushes() const { return textureFlushes_; }

  int GetMaxBones() const override { return 0; }
  void SetBones(int context, int count, const Matrix4P* matrices, int boneCount) override {}
  void Clear(bool color, bool depth, PackedColor colorValue, bool stencil) override {}
  void DiscardDeviceResources() override {}
  void RestoreDeviceResources() override {}
  void ApplySceneColors() override {}
  bool SwitchWindowResolution(int x, int y, int w, int h, int bpp) override { return true; }
  bool SetRefreshRate(int hz) override { return true; }
  bool SetWindowed(bool windowed, int w, int h, int bpp) override { return true; }
  RStringCT GetDeviceDescription() const override { return RStringCT("No"); }
  void ListResolutions(AutoArray<Resolution>& out) override {}
  void ListRefreshRates(AutoArray<int>& out) override {}
  void SetGamma(float gamma) override {}
  float GetGamma() const override { return 1.0f; }
  float GetDefaultGamma() const override { return 1.0f; }
  void BeginInstances(int context, const Shape& level, int levelIndex, int count) override {}
  void QueueFan(const uint16_t* indices, int count) override {}
  void QueueFans(const FaceData& faces, int first, int end) override {}
  void Draw2DParsExt(const Draw2DParamsExt& pars, const Rect2D& rect, const Rect2D& clip) override {}
  void SetPoly2DTexture(const MipInfo& mip, int flags) override {}
  void PrepareLineDraw2D() override {}
  void DrawPoly2D(const ScreenVertex* vertices, int count, const Rect2D& clip) override {}
  void DrawPoly2DAbs(const ScreenVertex* vertices, int count, const Rect2D& clip) override {}
  void DrawLine2D(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip) override {}
  void DrawLineStrip3D(const Vector3* strip, int first, int end, int flags) override {}
  void EndContextDraw(int context) override {}
  bool BeginContextDraw(int context, const void* meshData) override { return true; }
  void SetContextState(int context, int value) override {}
  AbstractTextBank* TextBank() override { return textBank_.get(); }
  float GetZBias() const override { return 0.0f; }
  float GetZBiasStep() const override { return 0.0f; }
  float GetZBiasScale() const override { return 1.0f; }
  void GetDepthBiasFactors(int context, float& scale, float& offset) const override {
    scale = 0.0f;
    offset = 1.0f;
  }
  int GetDepthBias(int context) const override { return 0; }
  void SetDepthBias(int context, int bias) override {}
  bool ShadowVolumesDisabled() const override { return false; }
  int GetWidth() const override { return 160; }
  int GetHeight() const override { return 120; }
  int GetPixelDepth() const override { return 32; }
  int GetRefreshRate() const override { return 0; }
  bool IsTrueColor() const override { return true; }
  bool IsWindowed() const override { return true; }
  uint64_t GetAdapterLuid() const override { return 0; }
  bool IsHardwareCursorOff() const override { return true; }

private:
  std::unique_ptr<TextBankDummy> textBank_;
  int nextPostEffect_ = 1;
  int textureReleases_ = 0;
  int textureFlushes_ = 0;
  int sceneChanges_ = 0;
};
