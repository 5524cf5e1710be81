/*
 * Turns a procedural texture name into a texture source object. ParseProcName cuts the name into a
 * head of sizes, format and argument text and gives the type number; CreateProcSource then reads
 * the numbers that type needs and builds the source. TextureSourceProcFactory::Create runs both
 * and then Init, and the factory's two query methods go through Create with throwaway level
 * records. Three further functions build sources straight from values, without a name.
 */
#include "render/textures/procedural_texture.hpp"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/read_handle_cache.hpp"
#include "render/textures/procedural_sources.hpp"
#include "render/textures/texture_source_names.hpp"
#include "render_base/engine.hpp"

namespace {

constexpr int kMaxNamePart = 63;
constexpr int kMaxSuffix = 31;
constexpr int kLargestLevelSide = 16384;

// The order must stay that of the values in GetProcTextureTypeNames: ParseProcName returns the
// table's number and CreateProcSource switches on these constants.
enum ProcType { kIrradiance, kColor, kDither, kPerlin, kWaterIrradiance, kFresnelGlass, kTreeCrown, kTreeCrownAmb, kPoint, kFresnel };

// The text from p up to the first `stop` (at most kMaxNamePart characters); null when there
// is no such character or the text is longer.
const char* ReadPart(const char* p, char stop, std::string& out) {
  const char* end = std::strchr(p, stop);
  if (!end || end - p > kMaxNamePart) return nullptr;
  out.assign(p, static_cast<size_t>(end - p));
  return end;
}

// A decimal integer that starts with a digit and is directly followed by `stop`; the position
// after `stop`, or null.
const char* ReadInt(const char* p, char stop, int32_t& out) {
  if (!std::isdigit(static_cast<unsigned char>(*p))) return nullptr;
  int64_t v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + (*p++ - '0');
    // Checking after each digit keeps v far below the int64_t limit however long the digit run is:
    // it never grows past 2147483647 * 10 + 9.
    if (v > INT32_MAX) return nullptr;
  }
  if (*p != stop) return nullptr;
  out = static_cast<int32_t>(v);
  return p + 1;
}

bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Reads the numbers of an argument text one by one.
class ArgumentReader {
public:
  // Keeps pointers into text, which must outlive the reader and stay unchanged.
  explicit ArgumentReader(const std::string& text) : p_(text.c_str()), end_(text.c_str() + text.size()) {}
  bool AtEnd() const { return p_ == end_; }
  // A finite decimal number that starts with a digit.
  bool Number(float& out) {
    // The digit test turns away signs, "inf", "nan" and ".5", so a value read here is never
    // negative.
    if (p_ == end_ || !std::isdigit(static_cast<unsigned char>(*p_))) return false;
    double v = 0;
    const std::from_chars_result r = std::from_chars(p_, end_, v, std::chars_format::general);
    // Above the float range the cast below would be undefined, so such a value counts as
    // malformed; 1e39 is refused although a double holds it.
    if (r.ec != std::errc() || !std::isfinite(v) || v > 3.4028234e38) return false;
    out = static_cast<float>(v);
    p_ = r.ptr;
    return true;
  }
  bool Comma() {
    if (p_ == end_ || *p_ != ',') return false;
    p_++;
    return true;
  }
  // Numbers separated by commas.
  bool Numbers(float* out, int count) {
    for (int i = 0; i < count; i++) {
      if ((i > 0 && !Comma()) || !Number(out[i])) return false;
    }
    return true;
  }
  const char* Rest() const { return p_; }

private:
  const char* p_;
  const char* end_;
};

ITextureSource* CreateColor(const ProcTextureParams& params) {
  ArgumentReader args(params.arguments);
  float c[4];
  if (!args.Numbers(c, 4)) return nullptr;
  TextureType type = 14;
  // A fifth argument names the texture type by suffix: in "0.5,0.5,1,1,CO" the rest is "CO" and
  // the text looked up becomes "_co.".
  if (!args.AtEnd()) {
    if (!args.Comma()) return nullptr;
    std::string suffix = "_";
    const char* rest = args.Rest();
    for (size_t i = 0; rest[i] && i < kMaxSuffix; i++) suffix += static_cast<char>(std::tolower(static_cast<unsigned char>(rest[i])));
    suffix += '.';
    type = TextureTypeOfSuffix(suffix.c_str(), static_cast<int>(suffix.size()));
  }
  return new TextureSourceColor(params.format, 1, 1, 1, Color(c[0], c[1], c[2], c[3]), type);
}

ITextureSource* CreateDither(const ProcTextureParams& params) {
  ArgumentReader args(params.arguments);
  float v[2];
  if (!args.Numbers(v, 2)) return nullptr;
  auto toInt = [](float f) {
    const double r = std::nearbyint(static_cast<double>(f));
    // Numbers of 2147483647 and above would overflow the cast, so they end at INT32_MAX; no lower
    // bound is needed because Number takes no minus sign.
    return r >= INT32_MAX ? INT32_MAX : static_cast<int>(r);
  };
  // The source takes one size only, so a 16 x 64 name gives 64.
  const int size = params.width > params.height ? params.width : params.height;
  return new TextureSourceDither(params.format, size, toInt(v[0]), toInt(v[1]));
}

}  // namespace

int MaxProcTextureSize() {
  const int engine = TheEngine ? TheEngine->GetMaxTextureSize() : kLargestLevelSide;
  return engine < kLargestLevelSide ? engine : kLargestLevelSide;
}

// Fills params only after every check has passed, so on kProcTextureInvalid the caller's values
// are as they were. Text after the closing parenthesis of the arguments is not looked at.
int ParseProcName(const char* name, ProcTextureParams& params) {
  if (!name || name[0] != '#' || name[1] != '(') return kProcTextureInvalid;
  std::string part;
  const char* p = ReadPart(name + 2, ',', part);
  if (!p) return kProcTextureInvalid;
  const int format = FindEnumValue(GetProcTextureFormatNames(), part.c_str());
  if (format < 0 || format > 4) return kProcTextureInvalid;
  int32_t width = 0, height = 0, mipmaps = 0;
  if (!(p = ReadInt(p + 1, ',', width)) || !(p = ReadInt(p, ',', height)) || !(p = ReadInt(p, ')', mipmaps))) {
    return kProcTextureInvalid;
  }
  if (mipmaps <= 0 || !IsPowerOfTwo(width) || !IsPowerOfTwo(height)) return kProcTextureInvalid;
  const int32_t larger = width > height ? width : height;
  // A chain of n levels needs a side of at least 2^(n-1): 64 allows 7 levels (1 << 6 is 64) and
  // refuses 8. The test for 31 comes first to keep the shift inside an int32_t.
  if (mipmaps > 31 || larger < (int32_t{1} << (mipmaps - 1))) return kProcTextureInvalid;
  const PixelFormat pixelFormat = format == 1 || format == 2 ? PixelFormat::ARGB8888 : PixelFormat::AI88;
  // The engine could not hold a larger texture, and a level's byte count must fit an int.
  if (larger > MaxProcTextureSize()) return kProcTextureInvalid;
  const int64_t bytes = int64_t{width} * height * (pixelFormat == PixelFormat::ARGB8888 ? 4 : 2);
  if (bytes > INT32_MAX) return kProcTextureInvalid;

  std::string typeName;
  const char* open = ReadPart(p, '(', typeName);
  if (!open) return kProcTextureInvalid;
  const int type = FindEnumValue(GetProcTextureTypeNames(), typeName.c_str());
  if (type < 0 || type >= kProcTextureInvalid) return kProcTextureInvalid;
  std::string arguments;
  if (!ReadPart(open + 1, ')', arguments)) arguments = typeName;

  params.width = width;
  params.height = height;
  params.mipmaps = mipmaps;
  params.format = pixelFormat;
  params.arguments = arguments;
  return type;
}

// The caller owns the new source, and Init is left to the caller, as in Create. Arguments beyond
// those a type reads are ignored.
ITextureSource* CreateProcSource(int type, const ProcTextureParams& params) {
  ArgumentReader args(params.arguments);
  float v[4] = {};
  switch (type) {
    case kIrradiance:
      if (!args.Number(v[0])) return nullptr;
      return new TextureSourceIrradiance(params.format, params.width, params.height, params.mipmaps, v[0]);
    case kColor:
      return CreateColor(params);
    case kDither:
      return CreateDither(params);
    case kPerlin:
      if (!args.Numbers(v, 4)) return nullptr;
      return new TextureSourcePerlin(params.format, params.width, params.height, params.mipmaps, v[0], v[1], v[2], v[3]);
    case kWaterIrradiance:
      if (!args.Number(v[0])) return nullptr;
      return new TextureSourceWaterIrradiance(params.format, params.width, params.height, params.mipmaps, v[0]);
    case kFresnelGlass: {
      float n = 1.7f;
      // An empty argument text picks the default index; anything else must start with a number.
      if (!args.AtEnd() && !args.Number(n)) return nullptr;
      // Only zero gets here, as Number reads no sign; it is replaced rather than refused.
      if (n <= 0) {
        ReportMessage("Glass refraction index must be >0, given %g", static_cast<double>(n));
        n = 0.001f;
      }
      return new TextureSourceFresnelGlass(params.format, params.width, n);
    }
    case kTreeCrown:
    case kTreeCrownAmb:
      if (!args.Number(v[0])) return nullptr;
      if (type == kTreeCrown) return new TextureSourceTreeCrown(params.format, params.width, params.height, params.mipmaps, v[0]);
      return new TextureSourceTreeCrownAmb(params.format, params.width, params.height, params.mipmaps, v[0]);
    case kPoint:
      return new TextureSourcePoint(params.format, params.width, params.height, params.mipmaps);
    case kFresnel: {
      float n = 0.96977f, k = 0.0118f;
      // Either both values are given or neither: "0.9" alone is refused because Comma fails at the
      // end.
      if (!args.AtEnd() && !(args.Number(n) && args.Comma() && args.Number(k))) return nullptr;
      if (n <= 0) {
        ReportMessage("Fresnel n must be >0, given n=%g,k=%g", static_cast<double>(n), static_cast<double>(k));
        n = 0.001f;
      }
      if (k <= 0) {
        ReportMessage("Fresnel k must be >0, given n=%g,k=%g", static_cast<double>(n), static_cast<double>(k));
        k = 0.001f;
      }
      return new TextureSourceFresnel(params.format, params.width, n, k);
    }
    default:
      LogMessage("Unsupported procedural texture type");
      return nullptr;
  }
}

ITextureSource* CreateColorTextureSource(const Color& color) {
  return new TextureSourceColor(PixelFormat::ARGB8888, 1, 1, 1, color, 14);
}

ITextureSource* CreateRandomTestTextureSource() { return new TextureSourceRandomTest(PixelFormat::AI88, 64, 64, 7); }

ITextureSource* CreatePerlinTextureSource(int width, int height, int mipmaps, float scaleU, float scaleV, float low,
                                          float high) {
  return new TextureSourcePerlin(PixelFormat::AI88, width, height, mipmaps, scaleU, scaleV, low, high);
}

TextureSourceProcFactory& TextureSourceProcFactory::Instance() {
  // Initialised once, on the first call, even when several threads arrive together.
  static TextureSourceProcFactory factory;
  return factory;
}

bool TextureSourceProcFactory::Check(const char* name) {
  ProcTextureParams params;
  return ParseProcName(name, params) != kProcTextureInvalid;
}

bool TextureSourceProcFactory::PreloadHeaders(const char*, RequestableObject* handler, void* context) {
  // With a handler, RequestDone runs inside this call, before the return.
  if (handler) handler->RequestDone(context, 0);
  return true;
}

// The caller owns the result. Init gets the level records to fill, and a source whose Init fails
// is deleted here, so a non-null result has been initialised.
ITextureSource* TextureSourceProcFactory::Create(const char* name, MipmapInfo* levels, int maxLevels) {
  ProcTextureParams params;
  const int type = ParseProcName(name, params);
  if (type == kProcTextureInvalid) return nullptr;
  ITextureSource* source = CreateProcSource(type, params);
  if (source && !source->Init(levels, maxLevels)) {
    delete source;
    return nullptr;
  }
  return source;
}

TextureType TextureSourceProcFactory::GetTextureType(const char* name) {
  // Sixteen records are enough: the largest side, 16384, is 1 << 14, so a name can ask for 15
  // levels at most.
  MipmapInfo levels[16];
  ITextureSource* source = Create(name, levels, 16);
  const TextureType type = source ? source->GetTextureType() : 0;
  delete source;
  return type;
}

TexFilter TextureSourceProcFactory::GetMaxFilter(const char* name) {
  MipmapInfo levels[16];
  ITextureSource* source = Create(name, levels, 16);
  const TexFilter filter = source ? source->GetMaxFilter() : TFPoint;
  delete source;
  return filter;
}
