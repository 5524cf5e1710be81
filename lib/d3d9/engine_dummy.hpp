#pragma once

// EngineDummy: the no-device engine of the dedicated server and of the tests. It keeps every
// default of the engine base; its bodies of the operations the base leaves to the engines draw
// nothing and answer false, 0 or nothing, except where an answer below says otherwise (a
// true-colour window, gamma 1, "No" device, a 160 x 120 screen). It accepts post effects
// (handles count up from 1) so that a server never reports failures for effects nobody sees,
// and counts the texture releases it is asked for, since it has no textures to release.

#include "render_base/engine.hpp"
#include "render_base/texture_bank.hpp"

class EngineDummy : public Engine {
public:
  EngineDummy() = default;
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
  // The device-less texture bank is not an engine service yet.
  AbstractTextBank* TextBank() override { return DefaultTextBank(); }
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
  int nextPostEffect_ = 1;
  int textureReleases_ = 0;
  int textureFlushes_ = 0;
  int sceneChanges_ = 0;
};
