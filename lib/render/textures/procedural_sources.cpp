/*
 * Computes the texels of small generated textures from a handful of parameters. Init writes the
 * level headers and lowers the mipmap count to the levels it described, so the count is final only
 * afterwards. GetMipmapData then fills one level per call and changes no member, so levels can be
 * asked for in whatever order. Where a texel depends on one value per row and one per column, two
 * ByteTables are filled and WriteSeparable combines them in the destination format; the other
 * sources walk the texels themselves. Values are computed as doubles and mostly become bytes
 * through ToByte, which absorbs overshoot and NaN.
 */
#include "render/textures/procedural_sources.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "render/textures/perlin_noise.hpp"

namespace {

// x rounded to the nearest integer (ties to even) and clamped to 0..max; NaN gives 0.
inline int ToLevel(double x, int max) {
  // Written as a negated comparison so that NaN takes this exit too. Both range tests come before
  // the cast, because converting an out-of-range double to int is undefined.
  if (!(x > 0.0)) return 0;
  if (x >= max) return max;
  return static_cast<int>(std::nearbyint(x));
}
inline uint8_t ToByte(double x) { return static_cast<uint8_t>(ToLevel(x, 255)); }

// u = x / (w - 1); a single texel sits at 0.
inline double Coord(int x, int w) { return w > 1 ? static_cast<double>(x) / (w - 1) : 0.0; }

// A table of one byte per row or column, held locally up to 512 entries.
class ByteTable {
public:
  explicit ByteTable(int count) {
    // The heap table starts zeroed but the local one does not, so callers must fill an entry
    // before reading it. data_ may point into the object itself, which is why tables are passed by
    // reference.
    if (count > kLocal) heap_.resize(static_cast<size_t>(count));
    data_ = count > kLocal ? heap_.data() : local_;
  }
  uint8_t& operator[](int i) { return data_[i]; }

private:
  static constexpr int kLocal = 512;
  uint8_t local_[kLocal];
  std::vector<uint8_t> heap_;
  uint8_t* data_;
};

// Where the rows of a level start: pitch apart, or tightly packed when the pitch is 0.
class LevelRows {
public:
  LevelRows(void* dst, const MipmapInfo& level, int texelBytes)
      : base_(static_cast<uint8_t*>(dst)), pitch_(level.pitch > 0 ? level.pitch : level.width * texelBytes) {}
  // Widened to ptrdiff_t before the multiplication, so the byte offset is not limited to the range
  // of int.
  uint16_t* Row16(int y) const { return reinterpret_cast<uint16_t*>(base_ + static_cast<ptrdiff_t>(y) * pitch_); }
  uint32_t* Row32(int y) const { return reinterpret_cast<uint32_t*>(base_ + static_cast<ptrdiff_t>(y) * pitch_); }

private:
  uint8_t* base_;
  int pitch_;
};

// Alpha in the high byte: AI(0x12, 0x34) is 0x1234.
inline uint16_t AI(uint8_t alpha, uint8_t intensity) { return static_cast<uint16_t>(alpha << 8 | intensity); }
// The multiplication copies the grey into the three colour bytes: alpha 0xFF and grey 0x80 give
// 0xFF808080.
inline uint32_t ARGB(uint8_t alpha, uint8_t grey) {
  return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(grey) * 0x010101u;
}

bool HasArea(const MipmapInfo& level) { return level.width > 0 && level.height > 0; }

bool Unsupported() {
  LogMessage("Unsupported format");
  return false;
}

// A level made of a row table R(y) and a column table C(x): texel(R, C) in AI88 or ARGB8888.
template <typename Ai, typename Argb>
bool WriteSeparable(void* dst, const MipmapInfo& level, ByteTable& rows, ByteTable& cols, Ai ai, Argb argb) {
  // With the tables filled beforehand, costly functions such as pow run w + h times instead of w x
  // h times. The combining functions take the row byte first and the column byte second; swapping
  // them would transpose the texture.
  const int w = level.width, h = level.height;
  if (level.destinationFormat == PixelFormat::AI88) {
    const LevelRows out(dst, level, 2);
    for (int y = 0; y < h; y++) {
      uint16_t* row = out.Row16(y);
      for (int x = 0; x < w; x++) row[x] = ai(rows[y], cols[x]);
    }
    return true;
  }
  if (level.destinationFormat == PixelFormat::ARGB8888) {
    const LevelRows out(dst, level, 4);
    for (int y = 0; y < h; y++) {
      uint32_t* row = out.Row32(y);
      for (int x = 0; x < w; x++) row[x] = argb(rows[y], cols[x]);
    }
    return true;
  }
  return Unsupported();
}

// A divisor below the smallest normal float gives 1 over a dividend as small, else the
// largest float with the sign of the quotient.
double SafeDivide(double a, double b) {
  // The limit is the smallest normal float although the arithmetic is in double. Two tiny operands
  // count as equal and give 1, so a 0 / 0 does not turn into NaN.
  if (std::fabs(b) >= FLT_MIN) return a / b;
  if (std::fabs(a) < FLT_MIN) return 1.0;
  return (a < 0) != (b < 0) ? -FLT_MAX : FLT_MAX;
}

struct ReferenceColor {
  Color color;
  TextureType type;
};
constexpr ReferenceColor kReferenceColors[] = {
    {Color(0.5f, 0.5f, 0.5f, 1.0f), 2}, {Color(0.5f, 0.5f, 1.0f, 1.0f), 3}, {Color(1.0f, 1.0f, 1.0f, 1.0f), 1},
    {Color(0.0f, 0.0f, 0.0f, 0.0f), 7}, {Color(1.0f, 1.0f, 1.0f, 0.0f), 7}, {Color(1.0f, 0.0f, 0.0f, 1.0f), 9},
    {Color(1.0f, 0.0f, 1.0f, 1.0f), 9},
};

TextureType TypeOfColor(const Color& c) {
  float best = 0.5f;
  TextureType type = 0;
  for (const ReferenceColor& ref : kReferenceColors) {
    const Color d = c - ref.color;
    const float distance = d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a;
    // The strict comparison lets the earlier entry win a tie, and starting at 0.5 rejects distant
    // colours. Opaque black is 0.75 from the grey and 1 or more from the others, so it keeps type
    // 0.
    if (distance < best) {
      best = distance;
      type = ref.type;
    }
  }
  return type;
}

}  // namespace

float TextureSourceProcAnswers::LimitFinestLevelArea(float) const { return FLT_MAX; }

bool TextureSourceSimple::Init(MipmapInfo* levels, int maxLevels) {
  const int limit = mipmaps_ < maxLevels ? mipmaps_ : maxLevels;
  int i = 0;
  while (i < limit) {
    MipmapInfo& level = levels[i];
    // Sizes are stored in 16 bits, so a side may not exceed 32767.
    level.width = static_cast<int16_t>(width_ >> i);
    level.height = static_cast<int16_t>(height_ >> i);
    level.pitch = 0;
    level.sourceFormat = format_;
    level.destinationFormat = format_;
    level.offset = -1;
    i++;
    // Tested after the level is counted, so the level that reaches the limit is kept. 256 x 16
    // with a count of 9 gives 256 x 16, 128 x 8, 64 x 4, 32 x 2 and 16 x 1, five levels; a DXT
    // format stops at 64 x 4, after three.
    if (level.width <= 1 || level.height <= 1) break;
    if (IsDxtFormat(format_) && (level.width <= 4 || level.height <= 4)) break;
  }
  // GetMipmapCount reports this number from now on, and a further Init starts from it rather than
  // from the count given at construction.
  mipmaps_ = i;
  return true;
}

// Type 14 is resolved here once, so GetTextureType never returns the request itself.
TextureSourceColor::TextureSourceColor(PixelFormat format, int width, int height, int mipmaps, const Color& color,
                                       TextureType type)
    : TextureSourceSimple(format, width, height, mipmaps), color_(color), type_(type == 14 ? TypeOfColor(color) : type) {}

bool TextureSourceColor::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  if (!HasArea(level)) return false;
  const int w = level.width, h = level.height;
  const PackedColor packed(color_);
  if (level.destinationFormat == PixelFormat::ARGB8888) {
    const LevelRows out(dst, level, 4);
    for (int y = 0; y < h; y++) {
      uint32_t* row = out.Row32(y);
      for (int x = 0; x < w; x++) row[x] = packed.Value();
    }
    return true;
  }
  uint16_t texel = 0;
  switch (level.destinationFormat) {
    case PixelFormat::AI88:
      texel = AI(ColorToByte(color_.a), ColorToByte(color_.Brightness()));
      break;
    case PixelFormat::ARGB1555:
      // One bit of alpha: 0.5 rounds to even and gives 0, anything above it gives 1. Colour (1,
      // 0.5, 0) with alpha 1 has green 15.5, rounded to 16, and packs to 0xFE00.
      texel = static_cast<uint16_t>(ToLevel(color_.a, 1) << 15 | ToLevel(color_.r * 31.0, 31) << 10 |
                                    ToLevel(color_.g * 31.0, 31) << 5 | ToLevel(color_.b * 31.0, 31));
      break;
    case PixelFormat::ARGB4444:
      // Four bits per channel, alpha on top: (1, 0.5, 0) with alpha 1 has green 7.5, rounded to 8,
      // and packs to 0xFF80.
      texel = static_cast<uint16_t>(ToLevel(color_.a * 15.0, 15) << 12 | ToLevel(color_.r * 15.0, 15) << 8 |
                                    ToLevel(color_.g * 15.0, 15) << 4 | ToLevel(color_.b * 15.0, 15));
      break;
    default:
      return Unsupported();
  }
  const LevelRows out(dst, level, 2);
  for (int y = 0; y < h; y++) {
    uint16_t* row = out.Row16(y);
    for (int x = 0; x < w; x++) row[x] = texel;
  }
  return true;
}

bool TextureSourceIrradiance::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  if (!HasArea(level)) return false;
  const int w = level.width, h = level.height;
  ByteTable rows(h), cols(w);
  // With three rows and a power of 2 the table is 0, 64 (63.75 rounded) and 255.
  for (int y = 0; y < h; y++) rows[y] = ToByte(255.0 * std::pow(Coord(y, h), static_cast<double>(power_)));
  for (int x = 0; x < w; x++) cols[x] = ToByte(255.0 * Coord(x, w));
  // A zero column clears the alpha as well. That covers the first column, where u is 0, and in
  // very wide levels also the next ones whose 255 u rounds to 0.
  return WriteSeparable(
      dst, level, rows, cols, [](uint8_t r, uint8_t c) { return c == 0 ? uint16_t(0) : AI(r, c); },
      [](uint8_t r, uint8_t c) { return c == 0 ? 0u : ARGB(r, c); });
}

bool TextureSourceWaterIrradiance::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  if (!HasArea(level)) return false;
  const int w = level.width, h = level.height;
  ByteTable rows(h), cols(w);
  for (int y = 0; y < h; y++) rows[y] = ToByte(255.0 * std::pow(Coord(y, h), static_cast<double>(power_)));
  for (int x = 0; x < w; x++) {
    // Reflection of unpolarised light entering water (index 1.337) from air (1.0002927); c is
    // the cosine of the angle of incidence.
    const double c = Coord(x, w);
    // The cosine of the refracted angle by Snell's law; 0.55974644 is (1.0002927 / 1.337) squared.
    const double d = std::sqrt(1.0 - (1.0 - c * c) * 0.55974644);
    const double rp = (1.337 * c - 1.0002927 * d) / (1.0002927 * d + 1.337 * c);
    const double rs = (1.0002927 * c - 1.337 * d) / (1.337 * d + 1.0002927 * c);
    // The mean of the two polarisations. At c = 0 both ratios are -1 and the byte is 255; at c = 1
    // both have size 0.144 and the byte is 5.
    cols[x] = ToByte(255.0 * (rp * rp + rs * rs) / 2.0);
  }
  // The column value goes into alpha and the row value into intensity, the reverse of
  // TextureSourceIrradiance.
  return WriteSeparable(
      dst, level, rows, cols, [](uint8_t r, uint8_t f) { return AI(f, r); }, [](uint8_t r, uint8_t f) { return ARGB(f, r); });
}

namespace {

// One row of alpha values (intensity and colour 0) in AI88 or ARGB8888.
template <typename Value>
bool WriteAlphaRow(void* dst, const MipmapInfo& level, Value value) {
  if (!HasArea(level)) return false;
  const int w = level.width;
  ByteTable alpha(w);
  // The callback gets the texel number besides u, so that it can treat the first texel separately.
  for (int x = 0; x < w; x++) alpha[x] = ToByte(value(Coord(x, w), x));
  // The rows carry no information, but WriteSeparable reads an entry for each one, and a local
  // ByteTable is not zeroed by itself.
  ByteTable zero(level.height);
  for (int y = 0; y < level.height; y++) zero[y] = 0;
  return WriteSeparable(
      dst, level, zero, alpha, [](uint8_t, uint8_t a) { return AI(a, 0); }, [](uint8_t, uint8_t a) { return ARGB(a, 0); });
}

}  // namespace

bool TextureSourceFresnelGlass::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  const double n = n_;
  return WriteAlphaRow(dst, level, [n](double u, int) {
    // The small offset keeps theta off 0 at u = 1, where both ratios below would be 0 / 0.
    const double theta = std::acos(u) + 0.000001;
    const double thetaT = std::asin(std::sin(theta) * 1.0002927 / n);
    const double s = std::sin(theta - thetaT) / std::sin(theta + thetaT);
    const double t = std::tan(theta - thetaT) / std::tan(theta + thetaT);
    const double r = (s * s + t * t) / 2.0;
    // Turns the reflection r of one surface into that of a pane with two, repeated inner
    // reflections included. For n = 1.5 seen straight on, r is about 0.04, the result about 0.077
    // and the byte 20.
    return 255.0 * 2.0 * r / (r + 1.0);
  });
}

bool TextureSourceFresnel::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  const double n = n_, k = k_;
  return WriteAlphaRow(dst, level, [n, k](double u, int x) {
    const double theta = std::acos(u);
    const double cosT = std::cos(theta), sinT = std::sin(theta), tanT = std::tan(theta);
    const double e = n * n - k * k - sinT * sinT;
    const double root = std::sqrt(4.0 * n * n * k * k + e * e);
    // a and b are the real and imaginary parts of the refraction term. root is at least as large
    // as the absolute value of e, so neither square root gets a negative argument. For n = 2, k =
    // 0 and u = 1: e = 4, root = 4, a = 2, b = 0, t = 4, rs = 1/9 and the byte is 28.
    const double a = std::sqrt((root + e) / 2.0);
    const double b = std::sqrt((root - e) / 2.0);
    const double t = a * a + b * b;
    const double rs = SafeDivide(t - 2.0 * a * cosT + cosT * cosT, t + 2.0 * a * cosT + cosT * cosT);
    double rp = rs;
    // At the first texel u is 0, the angle 90 degrees and the tangent unbounded, so rp simply
    // stays equal to rs there.
    if (x > 0) {
      const double st = sinT * tanT;
      // At u = 1 st is 0 and the ratio 1, so both polarisations agree. With n and k both 0 it
      // would be 0 / 0 there, which SafeDivide also turns into 1.
      rp = rs * SafeDivide(t - 2.0 * a * st + st * st, t + 2.0 * a * st + st * st);
    }
    return 255.0 * (rs + rp) / 2.0;
  });
}

bool TextureSourceTreeCrown::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  if (!HasArea(level)) return false;
  const int w = level.width, h = level.height;
  ByteTable rows(h), cols(w);
  const double d = density_;
  // D^v is computed as exp(v ln D), so the logarithm is taken once. A density of 0 or less has no
  // usable logarithm, and both tables are then filled with 0.
  const double lnD = d > 0 ? std::log(d) : 0.0;
  for (int y = 0; y < h; y++) rows[y] = d > 0 ? ToByte(255.0 * std::exp(Coord(y, h) * lnD)) : 0;
  for (int x = 0; x < w; x++) cols[x] = d > 0 ? ToByte(255.0 * std::exp(Coord(x, w) * lnD)) : 0;
  return WriteSeparable(
      dst, level, rows, cols, [](uint8_t r, uint8_t c) { return AI(r, c); }, [](uint8_t r, uint8_t c) { return ARGB(r, c); });
}

bool TextureSourceTreeCrownAmb::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  if (!HasArea(level)) return false;
  const int w = level.width, h = level.height;
  const bool ai = level.destinationFormat == PixelFormat::AI88;
  // Checked before the tables are allocated. WriteSeparable does not fit here, since the condition
  // on u^2 + c^2 needs both coordinates together.
  if (!ai && level.destinationFormat != PixelFormat::ARGB8888) return Unsupported();
  const double d = density_;
  // D^(1 - u^2 - c^2) = D^(1 - u^2) x D^(-c^2): one column and one row of powers.
  std::vector<double> cols(static_cast<size_t>(w)), rows(static_cast<size_t>(h));
  std::vector<double> u2(static_cast<size_t>(w)), c2(static_cast<size_t>(h));
  for (int x = 0; x < w; x++) {
    const double u = Coord(x, w);
    u2[x] = u * u;
    cols[x] = d > 0 ? std::pow(d, 1.0 - u2[x]) : 0.0;
  }
  for (int y = 0; y < h; y++) {
    // Moves v from 0..1 to -1..1, which puts the centre of the disc halfway down the left edge.
    const double c = 2.0 * Coord(y, h) - 1.0;
    c2[y] = c * c;
    // Kept as a double because the factor alone can exceed 1: with a density of 0.25 and c = 1 it
    // is 4. Only the product with the column factor is turned into a byte.
    rows[y] = d > 0 ? std::pow(d, -c2[y]) : 0.0;
  }
  const LevelRows out(dst, level, ai ? 2 : 4);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint8_t v = 0;
      // With a density of 0.25 the disc's centre gives 0.25, byte 64, and the value rises to 255
      // at the rim, so it meets the outside without a step.
      if (d > 0) v = ToByte(255.0 * (u2[x] + c2[y] < 1.0 ? cols[x] * rows[y] : 1.0));
      if (ai) {
        out.Row16(y)[x] = AI(v, v);
      } else {
        out.Row32(y)[x] = ARGB(v, v);
      }
    }
  }
  return true;
}

bool TextureSourcePerlin::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  if (!HasArea(level)) return false;
  const bool ai = level.destinationFormat == PixelFormat::AI88;
  if (!ai && level.destinationFormat != PixelFormat::ARGB8888) return true;
  const int w = level.width, h = level.height;
  std::vector<double> coords(static_cast<size_t>(w)), noise(static_cast<size_t>(w));
  // Samples texel centres instead of using Coord, so the levels all cover the same stretch of
  // noise: scale 8 at width 4 samples 1, 3, 5 and 7, and a level one texel wide samples the
  // middle, 4.
  for (int x = 0; x < w; x++) coords[x] = static_cast<double>(scaleU_) * (x + 0.5) / w;
  PerlinNoise::Axis xs;
  // The horizontal part is the same for every row, so it is prepared once and reused below.
  PerlinNoise::PrepareAxis(coords.data(), w, xs);
  const double low = low_, range = static_cast<double>(high_) - low_;
  const LevelRows out(dst, level, ai ? 2 : 4);
  for (int y = 0; y < h; y++) {
    GPerlinNoise.NoiseRowAtZeroDepth(xs, static_cast<double>(scaleV_) * (y + 0.5) / h, noise.data());
    if (ai) {
      uint16_t* row = out.Row16(y);
      for (int x = 0; x < w; x++) {
        // Maps noise from -1..1 to 0..1 and then to low..high: noise 0 with low 0.2 and high 0.6
        // gives 0.4, byte 102. ToByte clamps results outside 0..1.
        const uint8_t v = ToByte(255.0 * (low + (noise[x] + 1.0) / 2.0 * range));
        row[x] = AI(v, v);
      }
    } else {
      uint32_t* row = out.Row32(y);
      for (int x = 0; x < w; x++) row[x] = ToByte(255.0 * (low + (noise[x] + 1.0) / 2.0 * range)) * 0x01010101u;
    }
  }
  return true;
}

bool TextureSourcePoint::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  if (!HasArea(level)) return false;
  const bool ai = level.destinationFormat == PixelFormat::AI88;
  if (!ai && level.destinationFormat != PixelFormat::ARGB8888) return true;
  const int w = level.width, h = level.height;
  const LevelRows out(dst, level, ai ? 2 : 4);
  for (int y = 0; y < h; y++) {
    const double dy = 2.0 * Coord(y, h) - 1.0;
    for (int x = 0; x < w; x++) {
      const double dx = 2.0 * Coord(x, w) - 1.0;
      // Beyond the unit circle the value is negative and ToByte makes it 0. At 5 x 5 the middle
      // texel is 255 and its direct neighbours 128; an even size has no texel on the centre, so 4
      // x 4 peaks at 135.
      const uint8_t alpha = ToByte(255.0 * (1.0 - std::sqrt(dx * dx + dy * dy)));
      if (ai) {
        // The colour stays white even where alpha is 0, so filtering between texels blends the
        // alpha alone.
        out.Row16(y)[x] = AI(alpha, 255);
      } else {
        out.Row32(y)[x] = ARGB(alpha, 255);
      }
    }
  }
  return true;
}

bool TextureSourceRandomTest::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  if (!HasArea(level)) return false;
  const bool ai = level.destinationFormat == PixelFormat::AI88;
  if (!ai && level.destinationFormat != PixelFormat::ARGB8888) return Unsupported();
  // Local and reseeded per call, so a smaller level is not a reduced copy of a larger one: it
  // spreads the start of the same sequence over its own rows. The pattern depends on drawing row
  // by row.
  RandomGenerator random(0);
  const LevelRows out(dst, level, ai ? 2 : 4);
  for (int y = 0; y < level.height; y++) {
    for (int x = 0; x < level.width; x++) {
      const uint8_t alpha = ColorToByte(random.RandomValue());
      if (ai) {
        out.Row16(y)[x] = AI(alpha, 0);
      } else {
        out.Row32(y)[x] = ARGB(alpha, 0);
      }
    }
  }
  return true;
}

TextureSourceDither::TextureSourceDither(PixelFormat format, int size, int low, int high)
    : high_(high), low_(low), mipmaps_(0), size_(size), format_(format) {
  // Counts the halvings down to 1: size 8 passes 8, 4 and 2, which makes 3 levels, and size 1 has
  // none.
  for (int s = size; s > 1; s >>= 1) mipmaps_++;
}

bool TextureSourceDither::Init(MipmapInfo* levels, int maxLevels) {
  const int limit = mipmaps_ < maxLevels ? mipmaps_ : maxLevels;
  int i = 0;
  while (i < limit) {
    MipmapInfo& level = levels[i];
    level.width = level.height = static_cast<int16_t>(size_ >> i);
    level.pitch = 0;
    level.sourceFormat = level.destinationFormat = format_;
    level.offset = -1;
    i++;
    if (level.width <= 1) break;
    // The constructor's count ends at width 2, so for DXT formats this test is what stops the
    // levels at 4.
    if (IsDxtFormat(format_) && level.width <= 4) break;
  }
  mipmaps_ = i;
  return true;
}

PackedColor TextureSourceDither::GetAverageColor() const {
  // Summed in 64 bits, since low + high may not fit an int, then clamped to a byte.
  const uint8_t grey = static_cast<uint8_t>(ToLevel((static_cast<int64_t>(low_) + high_) / 2, 255));
  return PackedColor(grey, grey, grey, grey);
}

bool TextureSourceDither::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  if (!HasArea(level)) return false;
  if (level.destinationFormat != PixelFormat::AI88) return Unsupported();
  // The width serves for both directions, as Init makes the levels square.
  const int n = level.width;
  // Step s adds one of four values to every texel by the quarter of its s x s block, that is
  // by bit s / 2 of x and y; the steps' values are found first, then each texel sums its own.
  // 64-bit sums: low and high may be as large as an int holds.
  int64_t quarter[32][4];  // top-left, top-right, bottom-left, bottom-right
  // Widths come from 16-bit sizes, so at most 14 of the 32 entries are used.
  int steps = 0;
  int64_t a = low_, b = high_;
  for (int s = 2; s <= n; s *= 2, steps++) {
    // For low 0, high 64 and width 4 the first step holds 0, 32, 48, 16 and the second 0, 8, 12,
    // 4.
    quarter[steps][0] = a;
    quarter[steps][1] = b + ((a - b) * 2) / 4;
    quarter[steps][2] = b - (b - a) / 4;
    quarter[steps][3] = b + ((a - b) * 3) / 4;
    b = (b - a) / 4;
    // low is part of the first step's four values already; leaving a unchanged would add it again
    // at each finer step.
    a = 0;
  }
  // Half of the remaining spacing, which centres the values in the range. In the example b ends at
  // 4, the bias is 2 and the texels run from 2 to 62 in steps of 4.
  const int64_t bias = (b - a) / 2;
  // Rows follow each other directly.
  uint16_t* out = static_cast<uint16_t*>(dst);
  for (int y = 0; y < n; y++) {
    for (int x = 0; x < n; x++) {
      int64_t v = bias;
      // Bit i of y picks the lower half and bit i of x the right half of the block. In the
      // example, the texel at x = 3, y = 0 gets 2 + 32 + 8 = 42.
      for (int i = 0; i < steps; i++) v += quarter[i][((y >> i) & 1) * 2 + ((x >> i) & 1)];
      const uint8_t byte = v < 0 || v > 255 ? 255 : static_cast<uint8_t>(v);
      out[static_cast<size_t>(y) * n + x] = AI(byte, byte);
    }
  }
  return true;
}
