#include "render/textures/procedural_texture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/files/read_handle_cache.hpp"
#include "d3d9/engine_dummy.hpp"
#include "render/textures/perlin_noise.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The goldens: texels computed by golden/make_procedural_goldens.py from the published
// formulas, apart from our code.
#include "tests/render/textures/golden/procedural_goldens.inc"

struct Made {
  std::unique_ptr<ITextureSource> source;
  std::vector<MipmapInfo> levels = std::vector<MipmapInfo>(16);
};

// The source of a name as the texture bank gets it: through the installed factory.
Made MakeByName(const char* name) {
  Made made;
  ITextureSourceFactory* factory = FindTextureSourceFactory(name);
  if (factory) made.source.reset(factory->Create(name, made.levels.data(), 16));
  return made;
}

// Level `index` in `format` with tightly packed rows, as 16- or 32-bit texels.
template <typename T>
std::vector<T> ReadLevel(ITextureSource& source, MipmapInfo level, PixelFormat format, bool* ok = nullptr) {
  level.destinationFormat = format;
  level.pitch = static_cast<int16_t>(level.width * static_cast<int>(sizeof(T)));
  std::vector<T> texels(static_cast<size_t>(level.width) * level.height, 0);
  const bool done = source.GetMipmapData(texels.data(), level, 0, 0);
  if (ok) *ok = done;
  return texels;
}

// Alpha bytes of AI88 texels against a golden within `tolerance`.
void ExpectAlphaNear(const std::vector<uint16_t>& texels, const uint8_t* golden, size_t count, int tolerance) {
  ASSERT_EQ(texels.size(), count);
  for (size_t i = 0; i < count; i++) {
    EXPECT_LE(std::abs((texels[i] >> 8) - golden[i]), tolerance) << "texel " << i;
  }
}

TEST(ProcTextureName, ParsesTheHeadAndRefusesInvalidNames) {
  struct Case {
    const char* name;
    int type;
  } cases[] = {
      {"#(argb,1,1,1)color(0.5,0.5,1,1)", 1},
      {"#(ARGB,1,1,1)COLOR(0.5,0.5,1,1)", 1},  // names ignore case
      {"#(ai,8,8,4)point()", 8},               // 8 >= 2^3
      {"#(ai,8,8,5)point()", 10},              // 8 < 2^4
      {"#(ai,8,2,4)point()", 8},               // the larger side counts
      {"#(i,4,4,1)dither(0,255)", 2},
      {"#(a,16,1,1)fresnel()", 9},
      {"#(rgb,16,1,1)FresnelGlass(1.5)", 5},
      {"#(ai,64,64,1)perlinnoise(1,1,0,1)", 3},
      {"#(ai,4,4,1)treecrownamb(0.5)", 7},
      {"(ai,4,4,1)point()", 10},     // no '#'
      {"#ai,4,4,1)point()", 10},     // no '('
      {"#(xy,4,4,1)point()", 10},    // unknown format
      {"#(ai,4,4,1)spot()", 10},     // unknown type
      {"#(ai,4,4,1)point", 10},      // no '(' after the type
      {"#(ai,3,4,1)point()", 10},    // not a power of two
      {"#(ai,4,0,1)point()", 10},
      {"#(ai,4,4,0)point()", 10},
      {"#(ai,+4,4,1)point()", 10},   // numbers start with a digit
      {"#(ai,4 ,4,1)point()", 10},   // directly followed by the separator
      {"#(ai,4,4,1;point()", 10},
      {"#(ai,4,4,99999999999)point()", 10},
      {"#(ai,4,4,40)point()", 10},
      {"#(argb,32768,1,1)point()", 10},   // above the largest texture size
      {"#(argb,16384,16384,1)point()", 8}, // the largest: 1 GiB fits an int
      {"", 10},
  };
  for (const Case& c : cases) {
    ProcTextureParams params;
    EXPECT_EQ(ParseProcName(c.name, params), c.type) << c.name;
  }
  ProcTextureParams params;
  ASSERT_EQ(ParseProcName("#(rgb,16,8,2)Irradiance(2.5)", params), 0);
  EXPECT_EQ(params.width, 16);
  EXPECT_EQ(params.height, 8);
  EXPECT_EQ(params.mipmaps, 2);
  EXPECT_EQ(params.format, PixelFormat::ARGB8888);
  EXPECT_EQ(params.arguments, "2.5");
  // Without a closing ')' the arguments are the type name.
  ASSERT_EQ(ParseProcName("#(i,4,4,1)point(", params), 8);
  EXPECT_EQ(params.format, PixelFormat::AI88);
  EXPECT_EQ(params.arguments, "point");
  EXPECT_EQ(ParseProcName(nullptr, params), 10);
}

TEST(ProcTextureName, MalformedArgumentsGiveNoSource) {
  test_support::RecordingFrameFunctions log;
  const char* names[] = {
      "#(argb,1,1,1)color(-0.5,0.5,1,1)",  // a sign
      "#(argb,1,1,1)color(.5,0.5,1,1)",    // a leading point
      "#(argb,1,1,1)color(0.5,0.5,1)",     // three of four
      "#(argb,1,1,1)color(0.5;0.5,1,1)",
      "#(argb,1,1,1)color(0x1p1,0,0,1)",   // decimal only
      "#(argb,1,1,1)color(1e999,0,0,1)",   // beyond a float
      "#(ai,4,4,1)irradiance()",
      "#(ai,4,4,1)perlinNoise(1,1,0)",
      "#(ai,4,4,1)dither(0)",
      "#(ai,16,1,1)fresnel(1)",            // n without k
      "#(ai,4,4,1)treecrown(x)",
      "#(ai,4,4,1)point(",                 // fine: point ignores its arguments
  };
  for (const char* name : names) {
    const bool point = std::string(name).find("point") != std::string::npos;
    EXPECT_EQ(TextureSourceProcFactory::Instance().Check(name), true) << name;  // the head parses
    EXPECT_EQ(MakeByName(name).source != nullptr, point) << name;
  }
  EXPECT_FALSE(TextureSourceProcFactory::Instance().Check("#(ai,3,4,1)point()"));
  EXPECT_EQ(MakeByName("#(ai,3,4,1)point()").source, nullptr);
  EXPECT_EQ(CreateProcSource(10, ProcTextureParams()), nullptr);
  EXPECT_TRUE(log.AnyContains("Unsupported procedural texture type"));
}

TEST(ProcTexture, InstalledAsTheProceduralFactory) {
  EXPECT_EQ(FindTextureSourceFactory("#(ai,4,4,1)point()"), &TextureSourceProcFactory::Instance());
  TextureSourceProcFactory& f = TextureSourceProcFactory::Instance();
  EXPECT_EQ(f.GetTextureType("#(ai,8,8,1)point()"), 2);
  EXPECT_EQ(f.GetMaxFilter("#(ai,8,8,1)point()"), TFTrilinear);
  EXPECT_EQ(f.GetTextureType("#(ai,8,8,1)dither(0,255)"), 10);
  EXPECT_EQ(f.GetTextureType("#(ai,3,3,1)dither(0,255)"), 0);
  EXPECT_EQ(f.GetMaxFilter("#(ai,3,3,1)dither(0,255)"), TFPoint);
  struct Done : RequestableObject {
    int calls = 0;
    void RequestDone(void* context, int reason) override { calls += context == this && reason == 0; }
  } done;
  EXPECT_TRUE(f.PreloadHeaders("#(ai,8,8,1)point()", &done, &done));
  EXPECT_EQ(done.calls, 1);
}

TEST(ProcTexture, ColorRoundsHalvesToEvenAndFindsItsType) {
  Made m = MakeByName("#(argb,1,1,1)color(0.5,0.5,1,1)");
  ASSERT_NE(m.source, nullptr);
  EXPECT_EQ(m.source->GetMipmapCount(), 1);
  EXPECT_EQ(m.levels[0].width, 1);
  EXPECT_EQ(m.levels[0].height, 1);
  EXPECT_EQ(m.levels[0].destinationFormat, PixelFormat::ARGB8888);
  EXPECT_EQ(m.source->GetTextureType(), 3);  // the flat normal
  EXPECT_EQ(ReadLevel<uint32_t>(*m.source, m.levels[0], PixelFormat::ARGB8888)[0], 0xFF8080FFu);  // 127.5 -> 128
  EXPECT_FALSE(m.source->IsAlpha());
  EXPECT_EQ(m.source->GetAverageColor().Value(), 0xFF8080FFu);

  // A colour with a half step in every narrow format: blue 0.5 x 31 = 15.5 -> 16, x 15 = 7.5 -> 8.
  Made c = MakeByName("#(argb,4,4,3)color(1,0,0.5,1)");
  ASSERT_NE(c.source, nullptr);
  EXPECT_EQ(c.source->GetMipmapCount(), 1);  // always 1 x 1
  EXPECT_EQ(ReadLevel<uint16_t>(*c.source, c.levels[0], PixelFormat::ARGB1555)[0], 0x8000 | 31 << 10 | 16);
  EXPECT_EQ(ReadLevel<uint16_t>(*c.source, c.levels[0], PixelFormat::ARGB4444)[0], 0xF000 | 15 << 8 | 8);
  // AI88: alpha 255, intensity 255 x (0.299 + 0.114 x 0.5) = 90.78.
  EXPECT_EQ(ReadLevel<uint16_t>(*c.source, c.levels[0], PixelFormat::AI88)[0], 0xFF00 | 91);
  EXPECT_EQ(c.source->GetTextureType(), 9);
  // Alpha 0.5 is a tie too: the 1-bit alpha rounds it to the even 0.
  Made half = MakeByName("#(argb,1,1,1)color(1,0,0.5,0.5)");
  ASSERT_NE(half.source, nullptr);
  EXPECT_EQ(ReadLevel<uint16_t>(*half.source, half.levels[0], PixelFormat::ARGB1555)[0], 31 << 10 | 16);

  struct TypeCase {
    const char* name;
    TextureType type;
  } types[] = {
      {"#(argb,1,1,1)color(0.5,0.5,0.5,1)", 2}, {"#(argb,1,1,1)color(1,1,1,1)", 1},
      {"#(argb,1,1,1)color(0,0,0,0)", 7},       {"#(argb,1,1,1)color(0,1,0,1)", 0},  // near nothing
      {"#(argb,1,1,1)color(1,1,1,1,NOHQ)", 3},  {"#(argb,1,1,1)color(0.5,0.5,0.5,1,co)", 0},
      {"#(argb,1,1,1)color(0,0,0,1,mask)", 12}, {"#(argb,1,1,1)color(0,0,0,1,lco)", 1},
  };
  for (const TypeCase& t : types) {
    Made s = MakeByName(t.name);
    ASSERT_NE(s.source, nullptr) << t.name;
    EXPECT_EQ(s.source->GetTextureType(), t.type) << t.name;
  }
  Made clear = MakeByName("#(argb,1,1,1)color(1,1,1,0.04)");
  EXPECT_TRUE(clear.source->IsAlpha());
  EXPECT_TRUE(clear.source->IsAlphaNonOpaque());
  std::unique_ptr<ITextureSource> direct(CreateColorTextureSource(Color(0.5f, 0.5f, 0.5f, 1.0f)));
  EXPECT_EQ(direct->GetFormat(), PixelFormat::ARGB8888);
  EXPECT_EQ(direct->GetTextureType(), 2);
}

TEST(ProcTexture, DitherMatrixOfFourByFour) {
  test_support::RecordingFrameFunctions log;
  Made m = MakeByName("#(ai,4,4,1)dither(0,255)");
  ASSERT_NE(m.source, nullptr);
  EXPECT_EQ(m.source->GetMipmapCount(), 2);  // floor(log2(4)); the name's count is not used
  EXPECT_EQ(m.levels[1].width, 2);
  const uint8_t golden[] = {7, 135, 39, 167, 199, 71, 231, 103, 55, 183, 23, 151, 247, 119, 215, 87};
  const std::vector<uint16_t> texels = ReadLevel<uint16_t>(*m.source, m.levels[0], PixelFormat::AI88);
  for (int i = 0; i < 16; i++) EXPECT_EQ(texels[i], golden[i] * 0x0101) << i;
  EXPECT_EQ(m.source->GetAverageColor().Value(), 0x7F7F7F7Fu);
  EXPECT_EQ(m.source->GetTextureType(), 10);
  bool ok = true;
  ReadLevel<uint32_t>(*m.source, m.levels[0], PixelFormat::ARGB8888, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(log.AnyContains("Unsupported format"));
  // Sums past 255 (or below 0) saturate at 255.
  Made big = MakeByName("#(ai,2,2,1)dither(200,2000000000)");
  ASSERT_NE(big.source, nullptr);
  for (uint16_t t : ReadLevel<uint16_t>(*big.source, big.levels[0], PixelFormat::AI88)) EXPECT_EQ(t, 0xFFFF);
}

TEST(ProcTexture, FresnelDefaultsAndReplacedParameters) {
  test_support::RecordingFrameFunctions log;
  Made m = MakeByName("#(ai,16,16,4)fresnel()");
  ASSERT_NE(m.source, nullptr);
  EXPECT_EQ(m.source->GetMipmapCount(), 1);
  EXPECT_EQ(m.levels[0].width, 16);
  EXPECT_EQ(m.levels[0].height, 1);
  EXPECT_EQ(m.source->GetTextureType(), 4);
  EXPECT_EQ(m.source->GetClamp(), 3);
  ExpectAlphaNear(ReadLevel<uint16_t>(*m.source, m.levels[0], PixelFormat::AI88), kFresnelDefault16, 16, 0);
  for (uint32_t t : ReadLevel<uint32_t>(*m.source, m.levels[0], PixelFormat::ARGB8888)) EXPECT_EQ(t & 0xFFFFFF, 0u);
  EXPECT_TRUE(log.Reports().empty());

  Made bad = MakeByName("#(ai,16,1,1)fresnel(0,0)");
  ASSERT_NE(bad.source, nullptr);
  EXPECT_TRUE(log.AnyContains("Fresnel n must be >0, given n=0,k=0"));
  EXPECT_TRUE(log.AnyContains("Fresnel k must be >0, given n=0.001,k=0"));
  Made glass = MakeByName("#(ai,8,1,1)fresnelGlass(0)");
  ASSERT_NE(glass.source, nullptr);
  EXPECT_TRUE(log.AnyContains("Glass refraction index must be >0, given 0"));
  Made glassDefault = MakeByName("#(ai,8,1,1)fresnelGlass()");
  ASSERT_NE(glassDefault.source, nullptr);
  // Head-on (u = 1) glass of index 1.7 reflects ((1.7 - 1) / 2.7)^2 = 6.7 %, stored as 2r / (r + 1).
  const std::vector<uint16_t> row = ReadLevel<uint16_t>(*glassDefault.source, glassDefault.levels[0], PixelFormat::AI88);
  EXPECT_NEAR(row[7] >> 8, 255.0 * 2 * 0.0672 / 1.0672, 1.0);
  EXPECT_EQ(row[7] & 0xFF, 0);
}

TEST(ProcTexture, PerlinNoiseWithTheReferencePermutation) {
  // The published check value of the reference implementation.
  EXPECT_NEAR(GPerlinNoise.Noise(3.14, 42, 7), 0.13691995878400012, 1e-12);
  EXPECT_EQ(GPerlinNoise.Noise(1, 2, 3), 0.0);
  // The row form gives Noise's values at z = 0, over every lattice hash.
  std::vector<double> xs(512), row(512);
  for (int i = 0; i < 512; i++) xs[i] = -37.3 + i * 0.731;
  PerlinNoise::Axis axis;
  PerlinNoise::PrepareAxis(xs.data(), 512, axis);
  for (double y : {-5.25, 0.0, 0.5, 5.6, 200.9}) {
    GPerlinNoise.NoiseRowAtZeroDepth(axis, y, row.data());
    for (int i = 0; i < 512; i++) ASSERT_EQ(row[i], GPerlinNoise.Noise(xs[i], y, 0)) << xs[i] << " " << y;
  }

  Made m = MakeByName("#(ai,16,16,1)perlinNoise(4,4,0,1)");
  ASSERT_NE(m.source, nullptr);
  EXPECT_EQ(m.source->GetTextureType(), 2);
  const std::vector<uint16_t> texels = ReadLevel<uint16_t>(*m.source, m.levels[0], PixelFormat::AI88);
  ExpectAlphaNear(texels, kPerlin16, 256, 0);
  for (uint16_t t : texels) EXPECT_EQ(t >> 8, t & 0xFF);
  // Formats it does not make: nothing written, yet true.
  std::vector<uint16_t> untouched(256, 0x1234);
  MipmapInfo level = m.levels[0];
  level.destinationFormat = PixelFormat::ARGB4444;
  EXPECT_TRUE(m.source->GetMipmapData(untouched.data(), level, 0, 0));
  EXPECT_EQ(untouched[0], 0x1234);
  // The landscape's direct source.
  std::unique_ptr<ITextureSource> direct(CreatePerlinTextureSource(16, 16, 1, 4, 4, 0, 1));
  MipmapInfo levels[4];
  ASSERT_TRUE(direct->Init(levels, 4));
  EXPECT_EQ(ReadLevel<uint16_t>(*direct, levels[0], PixelFormat::AI88), texels);
}

TEST(ProcTexture, PointSpot) {
  Made m = MakeByName("#(argb,8,8,1)point()");
  ASSERT_NE(m.source, nullptr);
  const std::vector<uint32_t> argb = ReadLevel<uint32_t>(*m.source, m.levels[0], PixelFormat::ARGB8888);
  const std::vector<uint16_t> ai = ReadLevel<uint16_t>(*m.source, m.levels[0], PixelFormat::AI88);
  for (int i = 0; i < 64; i++) {
    EXPECT_LE(std::abs(static_cast<int>(argb[i] >> 24) - kPoint8[i]), 1) << i;
    EXPECT_EQ(argb[i] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(ai[i], (argb[i] >> 24) << 8 | 0xFF);
  }
}

TEST(ProcTexture, RandomTestStartsFromSeedZeroEachCall) {
  std::unique_ptr<ITextureSource> s(CreateRandomTestTextureSource());
  MipmapInfo levels[8];
  ASSERT_TRUE(s->Init(levels, 8));
  EXPECT_EQ(s->GetMipmapCount(), 7);  // 64 ... 1
  EXPECT_EQ(levels[6].width, 1);
  EXPECT_EQ(s->GetTextureType(), 5);
  const std::vector<uint16_t> first = ReadLevel<uint16_t>(*s, levels[0], PixelFormat::AI88);
  for (int i = 0; i < 64; i++) EXPECT_EQ(first[i], kRandomTest64[i] << 8) << i;
  EXPECT_EQ(ReadLevel<uint16_t>(*s, levels[0], PixelFormat::AI88), first);
}

TEST(ProcTexture, LevelsRowsAndNarrowSides) {
  // Levels halve until a side reaches 1; the count follows.
  Made m = MakeByName("#(ai,8,2,4)irradiance(1)");
  ASSERT_NE(m.source, nullptr);
  EXPECT_EQ(m.source->GetMipmapCount(), 2);
  EXPECT_EQ(m.levels[1].width, 4);
  EXPECT_EQ(m.levels[1].height, 1);
  EXPECT_EQ(m.levels[1].offset, -1);
  // Rows land pitch bytes apart and nothing is written between them.
  MipmapInfo level = m.levels[0];
  level.destinationFormat = PixelFormat::AI88;
  level.pitch = 20;
  std::vector<uint8_t> buffer(40, 0xEE);
  ASSERT_TRUE(m.source->GetMipmapData(buffer.data(), level, 0, 0));
  for (int i = 16; i < 20; i++) EXPECT_EQ(buffer[i], 0xEE) << i;
  // Irradiance row 1 (v = 1): alpha 255, intensity 255 x / 7, 0 where the intensity is 0.
  const uint16_t* row1 = reinterpret_cast<const uint16_t*>(buffer.data() + 20);
  EXPECT_EQ(row1[0], 0);
  EXPECT_EQ(row1[7], 0xFFFF);
  EXPECT_EQ(row1[1], 0xFF00 | 36);
  // One texel wide or high: the first texel's value (u or v is 0 there), no division by zero.
  // The ARGB8888 texels of each narrow level, row by row.
  struct Narrow {
    const char* name;
    std::vector<uint32_t> texels;
  };
  const Narrow narrow[] = {
      {"#(ai,1,4,1)irradiance(2)", {0, 0, 0, 0}},  // intensity 255 u = 0 gives 0
      // Grazing water reflects everything; intensity 255 v down the column.
      {"#(ai,1,4,1)waterIrradiance(1)", {0xFF000000u, 0xFF555555u, 0xFFAAAAAAu, 0xFFFFFFFFu}},
      {"#(ai,1,1,1)point()", {0x00FFFFFFu}},  // the corner: sqrt 2 from the centre
      // Alpha 255 x 0.5^v (127.5 -> 128), colour 255 x 0.5^0.
      {"#(argb,1,2,1)treeCrown(0.5)", {0xFFFFFFFFu, 0x80FFFFFFu}},
      {"#(argb,2,1,1)treeCrownAmb(0.5)", {0xFFFFFFFFu, 0xFFFFFFFFu}},  // c = -1: outside the disc
      {"#(ai,1,1,1)fresnel()", {static_cast<uint32_t>(kFresnelDefault16[0]) << 24}},
  };
  for (const Narrow& c : narrow) {
    Made n = MakeByName(c.name);
    ASSERT_NE(n.source, nullptr) << c.name;
    bool ok = false;
    EXPECT_EQ(ReadLevel<uint32_t>(*n.source, n.levels[0], PixelFormat::ARGB8888, &ok), c.texels) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
  // Glass seen at grazing angle (u = 0) reflects nearly everything, as the first texel of a
  // wider row does.
  Made glass = MakeByName("#(ai,1,1,1)fresnelGlass()");
  Made wide = MakeByName("#(ai,8,1,1)fresnelGlass()");
  ASSERT_NE(glass.source, nullptr);
  ASSERT_NE(wide.source, nullptr);
  const uint16_t one = ReadLevel<uint16_t>(*glass.source, glass.levels[0], PixelFormat::AI88)[0];
  EXPECT_EQ(one, ReadLevel<uint16_t>(*wide.source, wide.levels[0], PixelFormat::AI88)[0]);
  EXPECT_GE(one >> 8, 250);
}

// The no-device engine with a smaller largest texture.
class SmallTextureEngine : public EngineDummy {
public:
  int GetMaxTextureSize() const override { return 256; }
};

TEST(ProcTextureName, SizesStayWithinTheEnginesLargestTexture) {
  SmallTextureEngine engine;
  Engine* const saved = TheEngine;
  TheEngine = &engine;
  ProcTextureParams params;
  EXPECT_EQ(ParseProcName("#(ai,256,256,1)point()", params), 8);
  EXPECT_EQ(ParseProcName("#(ai,512,1,1)point()", params), 10);
  EXPECT_EQ(ParseProcName("#(ai,1,512,1)point()", params), 10);
  EXPECT_FALSE(TextureSourceProcFactory::Instance().Check("#(argb,512,512,1)color(1,1,1,1)"));
  TheEngine = saved;
}

TEST(ProcTexture, TreeCrownAndWaterLookups) {
  // TreeCrown: alpha 255 D^v, colour 255 D^u; D = 0.25 on a 3 x 3 level (u, v = 0, 0.5, 1).
  Made crown = MakeByName("#(argb,4,4,1)treeCrown(0.25)");
  ASSERT_NE(crown.source, nullptr);
  const std::vector<uint32_t> t = ReadLevel<uint32_t>(*crown.source, crown.levels[0], PixelFormat::ARGB8888);
  // u = v = 1/3 at (1, 1): 255 x 0.25^(1/3) = 160.6.
  EXPECT_EQ(t[5], 0xA1A1A1A1u);
  EXPECT_EQ(t[0], 0xFFFFFFFFu);
  Made amb = MakeByName("#(ai,4,4,1)treeCrownAmb(0.25)");
  ASSERT_NE(amb.source, nullptr);
  const std::vector<uint16_t> a = ReadLevel<uint16_t>(*amb.source, amb.levels[0], PixelFormat::AI88);
  // (x 0, y 1): u = 0, c = -1/3, q = 1/9: 255 x 0.25^(8/9) = 74.1; (x 3, y 0): q = 2 gives 1.
  EXPECT_EQ(a[4], 74 * 0x0101);
  EXPECT_EQ(a[3], 0xFFFF);
  // Water: head-on (u = 1) reflection ((1.337 - 1.0002927) / (2.3372927))^2 = 2.07 % -> 5.
  Made water = MakeByName("#(ai,4,2,1)waterIrradiance(1)");
  ASSERT_NE(water.source, nullptr);
  const std::vector<uint16_t> w = ReadLevel<uint16_t>(*water.source, water.levels[0], PixelFormat::AI88);
  EXPECT_EQ(w[3] >> 8, 5);
  EXPECT_EQ(w[0] >> 8, 255);  // grazing
  EXPECT_EQ(w[7] & 0xFF, 255);
}

}  // namespace
