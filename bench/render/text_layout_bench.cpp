// Laying out 10,000 glyphs of one line into textured quads: our screen text (UTF-8 decoding,
// the size choice, the bank's answer for the glyph page, one quad handed to the engine per
// glyph) against stb_truetype's baked-quad layout (stbtt_GetBakedQuad) of the same bitmap
// font: DejaVu Sans baked by stb at 16 pixels, whose boxes and advances are also our font's
// glyph records. Both hand every quad to the same engine the same way (Draw2DPars, a virtual
// call per glyph), which writes its corners and texture corners into a vertex array.

#include <benchmark/benchmark.h>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "d3d9/engine_dummy.hpp"
#include "render_base/font.hpp"
#include "render_base/texture.hpp"

namespace {

constexpr int kGlyphs = 10000;
constexpr int kBitmap = 512;
constexpr float kPixels = 16.0f;

struct Baked {
  stbtt_bakedchar chars[96];
  bool ok = false;
};

const Baked& BakedFont() {
  static Baked baked = [] {
    Baked b;
    std::vector<unsigned char> ttf;
    if (FILE* f = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb")) {
      unsigned char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) ttf.insert(ttf.end(), buffer, buffer + n);
      std::fclose(f);
    }
    std::vector<unsigned char> bitmap(kBitmap * kBitmap);
    b.ok = !ttf.empty() && stbtt_BakeFontBitmap(ttf.data(), 0, kPixels, bitmap.data(), kBitmap, kBitmap, 32, 96,
                                                b.chars) > 0;
    return b;
  }();
  return baked;
}

std::string Text() {
  std::string text;
  for (int i = 0; i < kGlyphs; i++) text += static_cast<char>(33 + (i * 37) % 94);
  return text;
}

struct Quad {
  float x0, y0, x1, y1, s0, t0, s1, t1;
};

// The no-device engine on a 1024 x 768 screen that writes the quads it is given to an array.
class QuadEngine : public EngineDummy {
public:
  int GetWidth() const override { return 1024; }
  int GetHeight() const override { return 768; }
  void Draw2DPars(const Draw2DParams& p, const Rect2D& r, const Rect2D& clip) override {
    if (count < kGlyphs) quads[count++] = Quad{r.x, r.y, r.x + r.w, r.y + r.h, p.u0, p.v0, p.u1, p.v1};
  }
  std::vector<Quad> quads = std::vector<Quad>(kGlyphs);
  int count = 0;
};

// Our font file of the baked boxes: version 0x101 records (code - 32, page, x, y, w, h, advance).
Ref<Font> OurFont() {
  const Baked& baked = BakedFont();
  std::vector<uint8_t> file = {'Q', 'X', 'F', 'o', 0x01, 0x01, 0, 0};
  auto u16 = [&](int v) {
    file.push_back(static_cast<uint8_t>(v));
    file.push_back(static_cast<uint8_t>(v >> 8));
  };
  for (int i = 0; i < 96; i++) {
    const stbtt_bakedchar& c = baked.chars[i];
    for (int v : {i, 0, static_cast<int>(c.x0), static_cast<int>(c.y0), c.x1 - c.x0, c.y1 - c.y0,
                  static_cast<int>(std::lround(c.xadvance))}) {
      u16(v);
    }
  }
  Ref<FontWithSize> size(new FontWithSize());
  QIStrStream in(file.data(), static_cast<uint32_t>(file.size()));
  size->Read(in, "bench\\sans", true);
  Texture* page = size->Page(0);
  if (page) page->SetLevel0Dimensions(kBitmap, kBitmap);
  Ref<Font> font(new Font());
  font->AddSize(size);
  return font;
}

void BM_Ours_TextLayout(benchmark::State& state) {
  if (!BakedFont().ok) return state.SkipWithError("DejaVuSans.ttf (fonts-dejavu-core) could not be baked");
  QuadEngine engine;
  const Ref<Font> font = OurFont();
  const std::string text = Text();
  TextDrawParams params;
  params.font = font;
  params.size = static_cast<float>(font->Size(0)->Height()) / static_cast<float>(engine.UIAreaHeight());
  bool complete = true;
  for (auto _ : state) {
    engine.count = 0;
    engine.DrawTextPixels(Point2(10.0f, 20.0f), params, text.c_str());
    complete = complete && engine.count == kGlyphs;
    benchmark::DoNotOptimize(engine.quads.data());
    benchmark::ClobberMemory();
  }
  if (!complete) state.SkipWithError("a glyph was not drawn");
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_Ours_TextLayout);

void BM_Peer_TextLayout(benchmark::State& state) {
  if (!BakedFont().ok) return state.SkipWithError("DejaVuSans.ttf (fonts-dejavu-core) could not be baked");
  const Baked& baked = BakedFont();
  const std::string text = Text();
  QuadEngine quadEngine;
  Engine* engine = &quadEngine;
  benchmark::DoNotOptimize(engine);
  Draw2DParams pars;
  pars.SetColor(PackedColor(0xFFFFFFFFu));
  pars.flags = kTextDrawFlags;
  bool complete = true;
  for (auto _ : state) {
    quadEngine.count = 0;
    float x = 10.0f, y = 20.0f;
    for (const char c : text) {
      stbtt_aligned_quad q;
      stbtt_GetBakedQuad(baked.chars, kBitmap, kBitmap, c - 32, &x, &y, &q, 1);
      pars.u0 = q.s0, pars.v0 = q.t0, pars.u1 = q.s1, pars.v1 = q.t1;
      engine->Draw2DPars(pars, Rect2D{q.x0, q.y0, q.x1 - q.x0, q.y1 - q.y0}, Engine::kFullScreenClip);
    }
    complete = complete && quadEngine.count == kGlyphs;
    benchmark::DoNotOptimize(quadEngine.quads.data());
    benchmark::ClobberMemory();
  }
  if (!complete) state.SkipWithError("a glyph was not drawn");
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_Peer_TextLayout);

}  // namespace
