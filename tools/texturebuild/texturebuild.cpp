// texturebuild <description> <folder> [<image folder>]: writes the procedural textures that a
// text description lists as texture files (".tac" opaque, ".taa" with alpha) below <folder>.
// With an image folder it also writes each texture's largest level as the writer made it before
// compression ("<name>.rgba": uint32 width, uint32 height, then width x height texels of red,
// green, blue, alpha), so that a reader's decoding can be compared with it.
// Exit code 0 when every file was written, 1 on a bad description or a failed write (one line on
// standard error names the file and line), 2 on bad arguments.
//
// The description is line based; "#" starts a comment; every line is
//   NAME SIZE FORMAT KIND [NUMBERS...]
// NAME is the file's path below <folder> ("\" or "/" separate folders), SIZE its side in texels
// (a power of two from 4 to 1024), FORMAT "dxt1" or "dxt5", KIND one of the generators below.
// The NUMBERS after the kind are a seed and up to three colours as red green blue (0-255); a
// kind takes its own defaults for what is left out.
//   noise      two-colour cloudy noise                grass   grass with blades and patches
//   sand       fine sand with ripples                 rock    layered, cracked rock
//   water      sea water with wave streaks            bricks  a brick wall with mortar
//   planks     wooden planks with grain               roof    rows of roof tiles
//   bark       vertical bark furrows                  leaves  leaf clusters with alpha
//   sky        a sky gradient with clouds (top row zenith, bottom row horizon)
//   dome       a sky dome's texture: the horizon's colour (white unless given) with the last
//              row in the sky's colour (the colours: sky, horizon)
//   camo       a camouflage pattern of three colours  windows a wall with a grid of windows
//   normal     a normal map of gentle noise (for water and ground)
//   metal      painted metal with streaks             color   one flat colour
//   puff       a soft round puff of smoke with alpha: opaque at the centre, falling off to clear
//              at the rim, its edge and its shade broken up by noise (for the smoke's sprites);
//              its colour is multiplied by its alpha
//   cue        a clean round mark with alpha (white unless given): opaque out to half its radius,
//              falling off smoothly to clear at the rim; its colour is multiplied by its alpha
//              (the peripheral cues' marker, tinted by the side colours)
//   cross      a crosshair with alpha (white unless given): four thin bars pointing at the
//              centre from the rim and a clear gap round the centre, where the target shows; its
//              colour is multiplied by its alpha (the weapon cursor)
//
// The file layout (little-endian): uint16 magic 0xFF01 (DXT1) or 0xFF05 (DXT5); tags "GGAT" +
// reversed name + uint32 length + payload: "CGVA" the average colour (0xAARRGGBB), "CXAM" the
// colour the texels are scaled by when drawn (white: the texels are stored as they are), "GALF" flags (bit 0: alpha); uint16 0 (no palette); then the levels, largest
// first, each uint16 width, uint16 height, uint24 size and the DXT blocks; the levels go down to
// 4 x 4 and a 0 x 0 header ends them. Every level is filtered from the one above (2 x 2 box)
// before it is compressed by libsquish.

#include <squish.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(const Rgb& a, double s) { return {a.r * s, a.g * s, a.b * s}; }

// An RGBA image, rows top to bottom, 8 bits a channel.
struct Image {
  int size = 0;
  std::vector<uint8_t> texels;  // size * size * 4
  void Set(int x, int y, const Rgb& c, double alpha = 1.0) {
    uint8_t* p = &texels[(static_cast<size_t>(y) * size + x) * 4];
    auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L)); };
    p[0] = byte(c.r);
    p[1] = byte(c.g);
    p[2] = byte(c.b);
    p[3] = byte(alpha);
  }
};

// ---------------------------------------------------------------------------------------------
// Tileable value noise: lattice values hashed from integer coordinates wrapped at the period, so
// every generated texture repeats without a seam.

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
double Lattice(int x, int y, int period, uint32_t seed) {
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  return static_cast<double>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) & 0xFFFFFF) / 16777215.0;
}
double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Noise at (u, v) in [0, 1) with `cells` lattice cells per side: 0 to 1.
double ValueNoise(double u, double v, int cells, uint32_t seed) {
  const double x = u * cells, y = v * cells;
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = Smooth(x - ix), fy = Smooth(y - iy);
  const double a = Lattice(ix, iy, cells, seed), b = Lattice(ix + 1, iy, cells, seed);
  const double c = Lattice(ix, iy + 1, cells, seed), d = Lattice(ix + 1, iy + 1, cells, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Octaves of noise from `cells` up, each twice as fine and half as strong: 0 to 1.
double Fbm(double u, double v, int cells, int octaves, uint32_t seed) {
  double sum = 0, weight = 0, amplitude = 1;
  for (int i = 0; i < octaves; i++) {
    sum += amplitude * ValueNoise(u, v, cells << i, seed + static_cast<uint32_t>(i) * 101u);
    weight += amplitude;
    amplitude *= 0.5;
  }
  return sum / weight;
}

// ---------------------------------------------------------------------------------------------
// The generators. Each fills the image from its seed and colours.

struct Params {
  uint32_t seed = 1;
  std::vector<Rgb> colors;  // as given; Color(i, fallback) fills the rest
  Rgb Color(size_t i, Rgb fallback) const { return i < colors.size() ? colors[i] : fallback; }
};

using Generator = std::function<void(Image&, const Params&)>;

void ForEach(Image& image, const std::function<void(int, int, double, double)>& f) {
  for (int y = 0; y < image.size; y++)
    for (int x = 0; x < image.size; x++) f(x, y, (x + 0.5) / image.size, (y + 0.5) / image.size);
}

void Noise(Image& im, const Params& p) {
  const Rgb a = p.Color(0, {0.3, 0.3, 0.3}), b = p.Color(1, {0.7, 0.7, 0.7});
  ForEach(im, [&](int x, int y, double u, double v) { im.Set(x, y, Mix(a, b, Fbm(u, v, 4, 5, p.seed))); });
}

void Grass(Image& im, const Params& p) {
  const Rgb dark = p.Color(0, {0.20, 0.33, 0.10}), light = p.Color(1, {0.42, 0.55, 0.20});
  const Rgb dry = p.Color(2, {0.55, 0.52, 0.28});
  ForEach(im, [&](int x, int y, double u, double v) {
    const double patches = Fbm(u, v, 4, 4, p.seed);
    const double blades = ValueNoise(u, v * 0.25 + u * 0.02, 64, p.seed + 7);
    Rgb c = Mix(dark, light, 0.3 + 0.7 * blades);
    c = Mix(c, dry, std::max(0.0, patches - 0.6) * 2.0);
    im.Set(x, y, Scale(c, 0.85 + 0.3 * patches));
  });
}

void Sand(Image& im, const Params& p) {
  const Rgb base = p.Color(0, {0.78, 0.70, 0.50}), shade = p.Color(1, {0.66, 0.58, 0.40});
  ForEach(im, [&](int x, int y, double u, double v) {
    const double grain = ValueNoise(u, v, 128, p.seed);
    const double ripple = 0.5 + 0.5 * std::sin(2 * kPi * (v * 6 + 0.6 * Fbm(u, v, 4, 3, p.seed + 3)));
    im.Set(x, y, Mix(base, shade, 0.25 * grain + 0.35 * ripple * Fbm(u, v, 2, 2, p.seed + 5)));
  });
}

void Rock(Image& im, const Params& p) {
  const Rgb dark = p.Color(0, {0.36, 0.34, 0.31}), light = p.Color(1, {0.62, 0.60, 0.56});
  ForEach(im, [&](int x, int y, double u, double v) {
    const double layers = 0.5 + 0.5 * std::sin(2 * kPi * (v * 5 + 1.5 * Fbm(u, v, 2, 3, p.seed)));
    const double detail = Fbm(u, v, 8, 4, p.seed + 9);
    const double crack = std::abs(Fbm(u, v, 4, 3, p.seed + 17) - 0.5) < 0.02 ? 0.55 : 1.0;
    im.Set(x, y, Scale(Mix(dark, light, 0.4 * layers + 0.6 * detail), crack));
  });
}

void Water(Image& im, const Params& p) {
  const Rgb deep = p.Color(0, {0.08, 0.22, 0.34}), light = p.Color(1, {0.18, 0.40, 0.50});
  ForEach(im, [&](int x, int y, double u, double v) {
    const double waves = Fbm(u * 1.0, v, 4, 4, p.seed);
    const double streak = std::pow(ValueNoise(u, v, 32, p.seed + 2), 6.0);
    im.Set(x, y, Mix(Mix(deep, light, waves), {0.8, 0.9, 0.95}, streak * 0.5));
  });
}

void Bricks(Image& im, const Params& p) {
  const Rgb brick = p.Color(0, {0.55, 0.25, 0.17}), mortar = p.Color(1, {0.72, 0.70, 0.65});
  const int rows = 16, columns = 8;
  ForEach(im, [&](int x, int y, double u, double v) {
    const int row = static_cast<int>(v * rows);
    const double bu = u * columns + (row % 2) * 0.5;
    const double fu = bu - std::floor(bu), fv = v * rows - row;
    const bool joint = fu < 0.06 || fv < 0.12;
    const int brickIndex = static_cast<int>(std::floor(bu)) % columns + row * columns;
    const double tint = 0.8 + 0.35 * Lattice(brickIndex, 0, 1 << 20, p.seed);
    const double dirt = Fbm(u, v, 8, 3, p.seed + 1);
    im.Set(x, y, joint ? Scale(mortar, 0.85 + 0.2 * dirt) : Scale(brick, tint * (0.85 + 0.3 * dirt)));
  });
}

void Planks(Image& im, const Params& p) {
  const Rgb wood = p.Color(0, {0.52, 0.36, 0.20}), dark = p.Color(1, {0.32, 0.21, 0.11});
  const int planks = 6;
  ForEach(im, [&](int x, int y, double u, double v) {
    const int plank = static_cast<int>(u * planks);
    const double fu = u * planks - plank;
    const double grain = 0.5 + 0.5 * std::sin(2 * kPi * (fu * 3 + v * 0.5 + 2 * Fbm(u, v, 4, 3, p.seed + plank)));
    const double tint = 0.85 + 0.3 * Lattice(plank, 0, 1 << 20, p.seed);
    const bool gap = fu < 0.04;
    im.Set(x, y, gap ? Scale(dark, 0.5) : Scale(Mix(wood, dark, 0.45 * grain), tint));
  });
}

void Roof(Image& im, const Params& p) {
  const Rgb tile = p.Color(0, {0.62, 0.24, 0.14}), shadow = p.Color(1, {0.30, 0.10, 0.06});
  const int rows = 8, columns = 8;
  ForEach(im, [&](int x, int y, double u, double v) {
    const int row = static_cast<int>(v * rows);
    const double fv = v * rows - row;
    const double bu = u * columns + (row % 2) * 0.5;
    const double fu = bu - std::floor(bu);
    // Each tile is lit at its top and shaded at its lower edge and its rounded sides.
    const double round = std::sin(kPi * fu);
    const double light = (0.55 + 0.45 * round) * (1.0 - 0.5 * fv * fv);
    const double tint = 0.85 + 0.3 * Lattice(static_cast<int>(std::floor(bu)) + row * 97, 0, 1 << 20, p.seed);
    im.Set(x, y, Mix(shadow, Scale(tile, tint), light));
  });
}

void Bark(Image& im, const Params& p) {
  const Rgb bark = p.Color(0, {0.36, 0.28, 0.20}), furrow = p.Color(1, {0.16, 0.12, 0.08});
  ForEach(im, [&](int x, int y, double u, double v) {
    const double n = Fbm(u * 1.0, v, 8, 3, p.seed);
    const double ridges = 0.5 + 0.5 * std::sin(2 * kPi * (u * 10 + 1.5 * Fbm(u, v, 2, 3, p.seed + 4)));
    im.Set(x, y, Mix(furrow, bark, 0.3 + 0.5 * ridges + 0.2 * n));
  });
}

void Leaves(Image& im, const Params& p) {
  const Rgb dark = p.Color(0, {0.12, 0.28, 0.08}), light = p.Color(1, {0.30, 0.50, 0.16});
  // Leaves as small ellipses scattered over the tile; alpha 0 between them.
  std::vector<double> cover(static_cast<size_t>(im.size) * im.size, 0.0), shade(cover.size(), 0.0);
  const int count = 220;
  for (int i = 0; i < count; i++) {
    const double cx = Lattice(i, 1, 1 << 20, p.seed), cy = Lattice(i, 2, 1 << 20, p.seed);
    const double angle = 2 * kPi * Lattice(i, 3, 1 << 20, p.seed);
    const double length = 0.05 + 0.03 * Lattice(i, 4, 1 << 20, p.seed), width = length * 0.45;
    const double tone = Lattice(i, 5, 1 << 20, p.seed);
    const int reach = static_cast<int>(length * im.size) + 1;
    const int px = static_cast<int>(cx * im.size), py = static_cast<int>(cy * im.size);
    for (int dy = -reach; dy <= reach; dy++)
      for (int dx = -reach; dx <= reach; dx++) {
        const double ox = dx / static_cast<double>(im.size), oy = dy / static_cast<double>(im.size);
        const double a = (ox * std::cos(angle) + oy * std::sin(angle)) / length;
        const double b = (-ox * std::sin(angle) + oy * std::cos(angle)) / width;
        if (a * a + b * b > 1.0) continue;
        const int x = ((px + dx) % im.size + im.size) % im.size, y = ((py + dy) % im.size + im.size) % im.size;
        cover[static_cast<size_t>(y) * im.size + x] = 1.0;
        shade[static_cast<size_t>(y) * im.size + x] = tone * (0.75 + 0.25 * (1.0 - std::abs(b)));
      }
  }
  ForEach(im, [&](int x, int y, double, double) {
    const size_t i = static_cast<size_t>(y) * im.size + x;
    im.Set(x, y, Mix(dark, light, shade[i]), cover[i]);
  });
}

void Sky(Image& im, const Params& p) {
  const Rgb zenith = p.Color(0, {0.25, 0.45, 0.80}), horizon = p.Color(1, {0.70, 0.82, 0.95});
  const Rgb cloud = p.Color(2, {0.96, 0.96, 0.98});
  ForEach(im, [&](int x, int y, double u, double v) {
    const Rgb sky = Mix(zenith, horizon, std::pow(v, 1.5));
    const double c = std::clamp((Fbm(u, v, 4, 5, p.seed) - 0.52) * 3.0, 0.0, 1.0);
    im.Set(x, y, Mix(sky, cloud, c));
  });
}

// A sky dome's texture: the horizon's colour (white: the dome then takes the colour of the
// landscape's light and fog) with the last row in the sky's colour, which the landscape samples
// as the colour of that light and fog. The dome shows that row nowhere (it is the nadir's).
void Dome(Image& im, const Params& p) {
  const Rgb sky = p.Color(0, {0.36, 0.55, 0.81}), horizon = p.Color(1, {1, 1, 1});
  ForEach(im, [&](int x, int y, double, double) { im.Set(x, y, y == im.size - 1 ? sky : horizon); });
}

void Camo(Image& im, const Params& p) {
  const Rgb a = p.Color(0, {0.30, 0.34, 0.20}), b = p.Color(1, {0.42, 0.38, 0.26}), c = p.Color(2, {0.16, 0.18, 0.12});
  ForEach(im, [&](int x, int y, double u, double v) {
    const double n1 = Fbm(u, v, 4, 3, p.seed), n2 = Fbm(u, v, 4, 3, p.seed + 50);
    im.Set(x, y, n1 > 0.55 ? c : (n2 > 0.5 ? b : a));
  });
}

void Windows(Image& im, const Params& p) {
  const Rgb wall = p.Color(0, {0.82, 0.78, 0.68}), glass = p.Color(1, {0.20, 0.26, 0.32});
  const Rgb frame = p.Color(2, {0.95, 0.95, 0.92});
  ForEach(im, [&](int x, int y, double u, double v) {
    const double fu = u * 4 - std::floor(u * 4), fv = v * 2 - std::floor(v * 2);
    const bool inFrame = fu > 0.25 && fu < 0.75 && fv > 0.2 && fv < 0.75;
    const bool inGlass = fu > 0.29 && fu < 0.71 && fv > 0.24 && fv < 0.71 && std::abs(fu - 0.5) > 0.015;
    const double dirt = Fbm(u, v, 8, 3, p.seed);
    Rgb c = Scale(wall, 0.85 + 0.2 * dirt);
    if (inFrame) c = frame;
    if (inGlass) c = Mix(glass, {0.5, 0.6, 0.7}, (1.0 - fv) * 0.4);
    im.Set(x, y, c);
  });
}

void Normal(Image& im, const Params& p) {
  const double strength = 1.0;
  auto height = [&](double u, double v) { return Fbm(u, v, 4, 3, p.seed); };
  const double step = 1.0 / im.size;
  ForEach(im, [&](int x, int y, double u, double v) {
    const double dx = (height(u + step, v) - height(u - step, v)) * strength * im.size / 16.0;
    const double dy = (height(u, v + step) - height(u, v - step)) * strength * im.size / 16.0;
    const double length = std::sqrt(dx * dx + dy * dy + 1.0);
    im.Set(x, y, {0.5 - 0.5 * dx / length, 0.5 - 0.5 * dy / length, 0.5 + 0.5 / length});
  });
}

void Metal(Image& im, const Params& p) {
  const Rgb paint = p.Color(0, {0.35, 0.38, 0.30}), rust = p.Color(1, {0.30, 0.22, 0.16});
  ForEach(im, [&](int x, int y, double u, double v) {
    const double streak = ValueNoise(u, v * 0.1, 64, p.seed);
    const double wear = std::max(0.0, Fbm(u, v, 4, 4, p.seed + 3) - 0.62) * 3.0;
    im.Set(x, y, Mix(Scale(paint, 0.9 + 0.15 * streak), rust, wear));
  });
}

void Puff(Image& im, const Params& p) {
  const Rgb dark = p.Color(0, {0.62, 0.62, 0.62}), light = p.Color(1, {0.92, 0.92, 0.92});
  ForEach(im, [&](int x, int y, double u, double v) {
    // The distance from the centre, 1 at the circle the rim lies on, pushed in and out by noise
    // so the outline is not a clean circle; the alpha falls off smoothly to 0 before the edge of
    // the square, so no sprite shows its corners.
    const double dx = u - 0.5, dy = v - 0.5;
    const double wobble = Fbm(u, v, 4, 3, p.seed) - 0.5;
    const double r = std::sqrt(dx * dx + dy * dy) / 0.48 * (1.0 + 0.35 * wobble);
    const double fall = std::clamp(2.2 * (1.0 - r), 0.0, 1.0);
    const double alpha = fall * fall * (3.0 - 2.0 * fall) * (0.85 + 0.15 * Fbm(u, v, 8, 3, p.seed + 5));
    // Lighter on top, darker below, with some cloudy shading.
    const double shade = 0.55 * Fbm(u, v, 6, 4, p.seed + 9) + 0.45 * (1.0 - v);
    // The colour is stored multiplied by the alpha: the renderer blends alpha sections as
    // source + destination x (1 - source alpha), so a clear texel adds nothing.
    // The outermost texels stay clear whatever the noise does, so no sprite shows its square.
    const double edge = std::min(std::min(u, 1.0 - u), std::min(v, 1.0 - v)) - 1.0 / im.size;
    const double a = std::clamp(alpha, 0.0, 1.0) * std::clamp(edge * 12.0, 0.0, 1.0);
    im.Set(x, y, Scale(Mix(dark, light, shade), a), a);
  });
}

void Cue(Image& im, const Params& p) {
  const Rgb c = p.Color(0, {1.0, 1.0, 1.0});
  ForEach(im, [&](int x, int y, double u, double v) {
    // A clean disc: opaque out to half its radius, then falling smoothly to clear before the
    // edge of the square; stored multiplied by its alpha, as the puff is.
    const double dx = u - 0.5, dy = v - 0.5;
    const double r = std::sqrt(dx * dx + dy * dy) / 0.46;
    const double fall = std::clamp(2.0 * (1.0 - r), 0.0, 1.0);
    const double a = fall * fall * (3.0 - 2.0 * fall);
    im.Set(x, y, Scale(c, a), a);
  });
}

void Cross(Image& im, const Params& p) {
  const Rgb c = p.Color(0, {1.0, 1.0, 1.0});
  ForEach(im, [&](int x, int y, double u, double v) {
    // Distances from the centre in texture units; the bars run from 0.14 to 0.46 off the
    // centre, the upright ones 1/16 of the side wide and the level ones 1/8 high (the head-up
    // display draws the cursor wider than high).
    const double dx = std::fabs(u - 0.5), dy = std::fabs(v - 0.5);
    const double half = 1.0 / 32.0;
    const bool bar = (dx < half && dy > 0.14 && dy < 0.46) || (dy < 2.0 * half && dx > 0.14 && dx < 0.46);
    const double a = bar ? 1.0 : 0.0;
    im.Set(x, y, Scale(c, a), a);
  });
}

void Flat(Image& im, const Params& p) {
  const Rgb c = p.Color(0, {0.5, 0.5, 0.5});
  ForEach(im, [&](int x, int y, double, double) { im.Set(x, y, c); });
}

const std::map<std::string, Generator>& Generators() {
  static const std::map<std::string, Generator> table = {
      {"noise", Noise}, {"grass", Grass},   {"sand", Sand},     {"rock", Rock},   {"water", Water},
      {"bricks", Bricks}, {"planks", Planks}, {"roof", Roof},   {"bark", Bark},   {"leaves", Leaves},
      {"sky", Sky},     {"dome", Dome},     {"camo", Camo},     {"windows", Windows}, {"normal", Normal}, {"metal", Metal},
      {"color", Flat},  {"puff", Puff},     {"cue", Cue},
      {"cross", Cross}};
  return table;
}

// ---------------------------------------------------------------------------------------------
// Mipmaps, compression and the file.

Image HalfSize(const Image& im) {
  Image half;
  half.size = im.size / 2;
  half.texels.resize(static_cast<size_t>(half.size) * half.size * 4);
  for (int y = 0; y < half.size; y++)
    for (int x = 0; x < half.size; x++)
      for (int c = 0; c < 4; c++) {
        int sum = 0;
        for (int dy = 0; dy < 2; dy++)
          for (int dx = 0; dx < 2; dx++) sum += im.texels[((static_cast<size_t>(2 * y + dy) * im.size) + 2 * x + dx) * 4 + c];
        half.texels[(static_cast<size_t>(y) * half.size + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
      }
  return half;
}

void U16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void U24(std::vector<uint8_t>& out, uint32_t v) {
  U16(out, v);
  out.push_back(static_cast<uint8_t>(v >> 16));
}
void U32(std::vector<uint8_t>& out, uint32_t v) {
  U16(out, v);
  U16(out, v >> 16);
}
void Tag(std::vector<uint8_t>& out, const char* name, uint32_t value) {
  for (const char* s = "GGAT"; *s; s++) out.push_back(static_cast<uint8_t>(*s));
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(name[i]));
  U32(out, 4);
  U32(out, value);
}

std::vector<uint8_t> TextureFile(const Image& image, bool dxt5) {
  // Average colour over the largest level, 0xAARRGGBB.
  uint64_t sum[4] = {0, 0, 0, 0};
  const size_t n = static_cast<size_t>(image.size) * image.size;
  for (size_t i = 0; i < n; i++)
    for (int c = 0; c < 4; c++) sum[c] += image.texels[i * 4 + c];
  auto argb = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (r << 16) | (g << 8) | b; };
  const uint32_t average = argb(static_cast<uint32_t>(sum[0] / n), static_cast<uint32_t>(sum[1] / n),
                                static_cast<uint32_t>(sum[2] / n), static_cast<uint32_t>(sum[3] / n));
  std::vector<uint8_t> out;
  U16(out, dxt5 ? 0xFF05 : 0xFF01);
  Tag(out, "CGVA", average);
  // The reader multiplies every texel (and the average) by this colour when it draws: the texels
  // are not divided by their maximum, so it is white, or a dark texture would draw darker still.
  Tag(out, "CXAM", 0xFFFFFFFFu);
  Tag(out, "GALF", dxt5 ? 1u : 0u);
  U16(out, 0);  // no palette
  const int flags = (dxt5 ? squish::kDxt5 : squish::kDxt1) | squish::kColourClusterFit;
  Image level = image;
  for (;;) {
    const int bytes = squish::GetStorageRequirements(level.size, level.size, flags);
    std::vector<uint8_t> blocks(static_cast<size_t>(bytes));
    squish::CompressImage(level.texels.data(), level.size, level.size, blocks.data(), flags);
    U16(out, static_cast<uint32_t>(level.size));
    U16(out, static_cast<uint32_t>(level.size));
    U24(out, static_cast<uint32_t>(bytes));
    out.insert(out.end(), blocks.begin(), blocks.end());
    if (level.size <= 4) break;
    level = HalfSize(level);
  }
  U16(out, 0);
  U16(out, 0);
  return out;
}

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

std::string FolderPath(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

int Fail(const std::string& where, const std::string& why) {
  std::fprintf(stderr, "texturebuild: %s: %s\n", where.c_str(), why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: texturebuild <description> <folder> [<image folder>]\n");
    return 2;
  }
  std::ifstream description(argv[1]);
  if (!description) return Fail(argv[1], "cannot be read");
  const fs::path folder = argv[2];
  const fs::path images = argc == 4 ? fs::path(argv[3]) : fs::path();
  std::string line;
  int number = 0;
  while (std::getline(description, line)) {
    number++;
    const std::string where = std::string(argv[1]) + ":" + std::to_string(number);
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string name, format, kind;
    int size = 0;
    if (!(words >> name)) continue;
    if (!(words >> size >> format >> kind)) return Fail(where, "expected NAME SIZE FORMAT KIND");
    if (size < 4 || size > 1024 || (size & (size - 1)) != 0) return Fail(where, "the size must be a power of two from 4 to 1024");
    if (format != "dxt1" && format != "dxt5") return Fail(where, "the format must be dxt1 or dxt5");
    const auto generator = Generators().find(kind);
    if (generator == Generators().end()) return Fail(where, "unknown kind \"" + kind + "\"");
    const std::string extension = fs::path(FolderPath(name)).extension().string();
    if (extension != (format == "dxt5" ? ".taa" : ".tac"))
      return Fail(where, "a dxt1 texture is a .tac file, a dxt5 texture a .taa file");
    Params params;
    std::vector<double> numbers;
    double value = 0;
    while (words >> value) numbers.push_back(value);
    if (!words.eof()) return Fail(where, "the values after the kind must be numbers");
    if (!numbers.empty()) params.seed = static_cast<uint32_t>(numbers[0]);
    if (numbers.size() > 1 && (numbers.size() - 1) % 3 != 0) return Fail(where, "colours are three numbers each");
    for (size_t i = 1; i + 2 < numbers.size(); i += 3)
      params.colors.push_back({numbers[i] / 255.0, numbers[i + 1] / 255.0, numbers[i + 2] / 255.0});
    Image image;
    image.size = size;
    image.texels.assign(static_cast<size_t>(size) * size * 4, 255);
    generator->second(image, params);
    if (!WriteFile(folder / FolderPath(name), TextureFile(image, format == "dxt5")))
      return Fail((folder / FolderPath(name)).string(), "cannot be written");
    if (!images.empty()) {
      std::vector<uint8_t> raw;
      U32(raw, static_cast<uint32_t>(size));
      U32(raw, static_cast<uint32_t>(size));
      raw.insert(raw.end(), image.texels.begin(), image.texels.end());
      const fs::path rawPath = images / (FolderPath(name) + ".rgba");
      if (!WriteFile(rawPath, raw)) return Fail(rawPath.string(), "cannot be written");
    }
  }
  return 0;
}
