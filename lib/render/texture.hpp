#pragma once

// Textures and surface descriptions. Least form: a texture is its lower-case file name, its
// surface description and, for a frame of an animated texture, the link to its animation; the
// render front grows it into the texture with its data source, mipmaps and requests.
//
// Main thread only (counts are atomic, so references may be released anywhere).

#include "core/containers/auto_array.hpp"
#include "core/math/color.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

// A ground or face surface ("rough", "dust", "soundEnviron", "isWater" of CfgSurfaces).
class SurfaceInfo : public RefCount {
public:
  explicit SurfaceInfo(const char* name) : name_(name) {}
  const RStringCT& GetName() const { return name_; }

private:
  RStringCT name_;
};

// The description that faces without their own surface take; made on first use.
SurfaceInfo* DefaultSurfaceInfo();

class AnimatedTexture;

class Texture : public RefCount {
public:
  explicit Texture(const char* name) : name_(name) {}

  const RStringCT& GetName() const { return name_; }
  SurfaceInfo* GetSurfaceInfo() const { return surface_; }
  void SetSurfaceInfo(SurfaceInfo* surface) { surface_ = surface; }
  // The animation this texture is a frame of, or null.
  AnimatedTexture* GetAnimation() const { return animation_; }
  // The data source's colour statistics: the mean colour (opaque black without a source) and
  // whether the texture is transparent.
  const Color& GetAverageColor() const { return averageColor_; }
  bool IsTransparent() const { return transparent_; }
  void SetSourceStatistics(const Color& average, bool transparent) {
    averageColor_ = average;
    transparent_ = transparent;
  }

  // Data-source services. The least form has no data to wait for: its headers count as
  // loaded and every request is ready at once.
  virtual void ReloadIfModified() {}
  virtual void LoadHeaders() {}
  virtual bool HeadersLoaded() const { return true; }
  // Keeps at most `levels` mipmap levels.
  virtual void LimitMipLevels(int levels) {}
  // The kind number of the data source (which filters and detail rules suit it).
  virtual void SetSourceKind(int kind) { sourceKind_ = kind; }
  virtual int GetSourceKind() const { return sourceKind_; }
  // Asks for the mipmap level that suits the area factor and scale (the whole texture when the
  // factor is not positive); true when it is present. `out` is set to 0 when not ready.
  virtual bool PrepareMipmap(float areaFactor, float scale, bool flag, int* out) { return true; }
  // Queues the full data once (marking the texture when asked); true when it is loaded.
  virtual bool RequestWhole(bool mark) { return true; }
  // An integer drawing setting kept by the renderer's texture.
  virtual void SetSetting(int value) {}

private:
  friend class AnimatedTexture;
  int sourceKind_ = 0;
  RStringCT name_;
  Color averageColor_{0.0f, 0.0f, 0.0f, 1.0f};
  bool transparent_ = false;
  Ref<SurfaceInfo> surface_;
  AnimatedTexture* animation_ = nullptr;  // the animation holds its frames, not the reverse
};

// The frames of an animated texture, in order.
class AnimatedTexture : public RefCount {
public:
  AnimatedTexture() = default;
  AnimatedTexture(const AnimatedTexture&) = delete;
  AnimatedTexture& operator=(const AnimatedTexture&) = delete;
  ~AnimatedTexture() override {
    for (int i = 0; i < frames_.Size(); i++) frames_[i]->animation_ = nullptr;
  }

  // Appends a frame; the texture then links back to this animation.
  void AddFrame(Texture* frame) {
    frame->animation_ = this;
    frames_.Add(frame);
  }
  int Size() const { return frames_.Size(); }
  Texture* Get(int i) const { return frames_[i]; }

private:
  AutoArray<Ref<Texture>> frames_;
};
