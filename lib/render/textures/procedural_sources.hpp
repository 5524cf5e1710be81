#pragma once

// The procedural texture sources: small textures computed from a few parameters (a constant
// colour, lighting and Fresnel lookup tables, tree-crown shading, an ordered-dither matrix,
// Perlin noise, a round point and a random test pattern). Every GetMipmapData recomputes the
// level; a source holds only its parameters and is immutable after construction, so the
// texture loading jobs may ask it for levels.
//
// Level data are written in the level's destination format, rows level.pitch bytes apart (a
// pitch of 0 means tightly packed rows); the Dither source writes its rows 2 x width bytes
// apart. A destination format a source does not produce logs "Unsupported format" and gives
// false, except that Perlin and Point write nothing and give true.
//
// A level one texel wide or high takes, in that direction, the value a wider level has at its
// first texel (u or v is 0 there).

#include <cstdint>

#include "core/math/color.hpp"
#include "render/textures/texture_source.hpp"

// The answers every procedural source shares: headers valid, data ready at once, no time
// stamp, nothing done by ForceAlpha, Touch and SetClamp, white as the largest colour and no
// limit on the area of the finest level.
class TextureSourceProcAnswers : public ITextureSource {
public:
  bool IsAlpha() const override { return true; }
  bool IsAlphaNonOpaque() const override { return false; }
  bool IsTransparent() const override { return false; }
  bool AreHeadersValid() const override { return true; }
  bool RequestMipmapData(const MipmapInfo*, int, int, int) override { return true; }
  PackedColor GetMaxColor() const override { return PackedColor(0xFFFFFFFFu); }
  float LimitFinestLevelArea(float) const override;
  void ForceAlpha() override {}
  int GetTimestamp() const override { return 0; }
  void Touch() override {}
  int GetClamp() const override { return 0; }
  void SetClamp(int) override {}
};

// The base of all procedural sources but Dither: a format, a size and a mipmap count.
class TextureSourceSimple : public TextureSourceProcAnswers {
public:
  TextureSourceSimple(PixelFormat format, int width, int height, int mipmaps)
      : mipmaps_(mipmaps), width_(width), height_(height), format_(format) {}
  // Levels width >> i by height >> i until one side reaches 1 (4 for DXT) or the count runs
  // out; the destination format is the source's own. Always true.
  bool Init(MipmapInfo* levels, int maxLevels) override;
  int GetMipmapCount() const override { return mipmaps_; }
  PixelFormat GetFormat() const override { return format_; }

protected:
  int32_t mipmaps_;
  int32_t width_;
  int32_t height_;
  PixelFormat format_;
};

// One colour everywhere (1 x 1 when made from a name). Type 14 asks for the type of the
// nearest reference colour (flat grey 2, flat normal 3, white 1, black or white transparent 7,
// red or magenta 9) when it is nearer than 0.5 (squared distance), else 0.
class TextureSourceColor : public TextureSourceSimple {
public:
  TextureSourceColor(PixelFormat format, int width, int height, int mipmaps, const Color& color, TextureType type);
  TextureType GetTextureType() const override { return type_; }
  TexFilter GetMaxFilter() const override { return TFPoint; }
  bool IsAlpha() const override { return color_.a < 1.0f; }
  bool IsAlphaNonOpaque() const override { return color_.a < 0.05f; }
  PackedColor GetAverageColor() const override { return PackedColor(color_); }
  // AI88, ARGB1555, ARGB4444 and ARGB8888.
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;

private:
  Color color_;
  TextureType type_;
};

// The lighting and reflection lookup tables: texture type 4, linear filtering, clamped.
class TextureSourceLookup : public TextureSourceSimple {
public:
  using TextureSourceSimple::TextureSourceSimple;
  TextureType GetTextureType() const override { return 4; }
  TexFilter GetMaxFilter() const override { return TFLinear; }
  PackedColor GetAverageColor() const override { return PackedColor(0xFFFFFFFFu); }
  int GetClamp() const override { return 3; }
};

// Alpha 255 v^p down the rows, intensity 255 u across (texels of intensity 0 are 0).
class TextureSourceIrradiance : public TextureSourceLookup {
public:
  TextureSourceIrradiance(PixelFormat format, int width, int height, int mipmaps, float power)
      : TextureSourceLookup(format, width, height, mipmaps), power_(power) {}
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;

private:
  float power_;
};

// The water's Fresnel reflection (air to water) across, 255 v^p down.
class TextureSourceWaterIrradiance : public TextureSourceLookup {
public:
  TextureSourceWaterIrradiance(PixelFormat format, int width, int height, int mipmaps, float power)
      : TextureSourceLookup(format, width, height, mipmaps), power_(power) {}
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;

private:
  float power_;
};

// The Fresnel reflection of glass of refraction index n by the cosine of the angle (one row).
class TextureSourceFresnelGlass : public TextureSourceLookup {
public:
  TextureSourceFresnelGlass(PixelFormat format, int width, float n)
      : TextureSourceLookup(format, width, 1, 1), n_(n) {}
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;

private:
  float n_;
};

// The Fresnel reflection of a conductor of complex index n + ik by the cosine (one row).
class TextureSourceFresnel : public TextureSourceLookup {
public:
  TextureSourceFresnel(PixelFormat format, int width, float n, float k)
      : TextureSourceLookup(format, width, 1, 1), n_(n), k_(k) {}
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;

private:
  float n_;
  float k_;
};

// Tree-crown shading: texture type 6, linear filtering, clamped.
class TextureSourceTreeCrownBase : public TextureSourceSimple {
public:
  TextureSourceTreeCrownBase(PixelFormat format, int width, int height, int mipmaps, float density)
      : TextureSourceSimple(format, width, height, mipmaps), density_(density) {}
  TextureType GetTextureType() const override { return 6; }
  TexFilter GetMaxFilter() const override { return TFLinear; }
  PackedColor GetAverageColor() const override { return PackedColor(0xFFFFFFFFu); }
  int GetClamp() const override { return 3; }

protected:
  float density_;
};

// Alpha 255 D^v down, intensity 255 D^u across.
class TextureSourceTreeCrown : public TextureSourceTreeCrownBase {
public:
  using TextureSourceTreeCrownBase::TextureSourceTreeCrownBase;
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;
};

// D^(1 - q) inside the half disc q = u^2 + (2v - 1)^2 < 1, 1 outside.
class TextureSourceTreeCrownAmb : public TextureSourceTreeCrownBase {
public:
  using TextureSourceTreeCrownBase::TextureSourceTreeCrownBase;
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;
};

// Perlin noise of the z = 0 plane scaled to low..high (AI88 and ARGB8888: grey in every byte).
class TextureSourcePerlin : public TextureSourceSimple {
public:
  TextureSourcePerlin(PixelFormat format, int width, int height, int mipmaps, float scaleU, float scaleV, float low,
                      float high)
      : TextureSourceSimple(format, width, height, mipmaps), low_(low), high_(high), scaleU_(scaleU), scaleV_(scaleV) {}
  TextureType GetTextureType() const override { return 2; }
  TexFilter GetMaxFilter() const override { return TFTrilinear; }
  PackedColor GetAverageColor() const override { return PackedColor(0x80808080u); }
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;

private:
  float low_;
  float high_;
  float scaleU_;
  float scaleV_;
};

// A white round spot: alpha 255 (1 - distance from the centre), the centre to an edge being 1.
class TextureSourcePoint : public TextureSourceSimple {
public:
  using TextureSourceSimple::TextureSourceSimple;
  TextureType GetTextureType() const override { return 2; }
  TexFilter GetMaxFilter() const override { return TFTrilinear; }
  PackedColor GetAverageColor() const override { return PackedColor(0x80808080u); }
  int GetClamp() const override { return 3; }
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;
};

// Random alpha over black, the same at every call (the generator restarts from seed 0).
class TextureSourceRandomTest : public TextureSourceSimple {
public:
  using TextureSourceSimple::TextureSourceSimple;
  TextureType GetTextureType() const override { return 5; }
  TexFilter GetMaxFilter() const override { return TFTrilinear; }
  PackedColor GetAverageColor() const override { return PackedColor(0xFF000000u); }
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;
};

// An ordered-dither matrix of a square size from low to high (AI88 only, the value in both
// bytes). Its levels are size >> i square; it has floor(log2(size)) of them.
class TextureSourceDither : public TextureSourceProcAnswers {
public:
  TextureSourceDither(PixelFormat format, int size, int low, int high);
  bool Init(MipmapInfo* levels, int maxLevels) override;
  int GetMipmapCount() const override { return mipmaps_; }
  PixelFormat GetFormat() const override { return format_; }
  TextureType GetTextureType() const override { return 10; }
  TexFilter GetMaxFilter() const override { return TFLinear; }
  // (low + high) / 2 in all four bytes.
  PackedColor GetAverageColor() const override;
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;

private:
  int32_t high_;
  int32_t low_;
  int32_t mipmaps_;
  int32_t size_;
  PixelFormat format_;
};
