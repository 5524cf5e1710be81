/*
 * Checks how a texture name selects its source factory and its texture type, and how format names,
 * codes and level sizes relate. The factory test temporarily replaces entries in the process-wide
 * table of installed factories; the other two only compare inputs with expected results.
 */
#include "render/textures/texture_source.hpp"

#include <gtest/gtest.h>

#include "render/textures/texture_file.hpp"
#include "render/textures/texture_source_names.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

TEST(TextureSource, FactoryByExactExtension) {
  test_support::RecordingFrameFunctions log;
  ITextureSourceFactory* file = &TextureSourcePacFactory::Instance();
  EXPECT_EQ(FindTextureSourceFactory("data\\a.taa"), file);
  EXPECT_EQ(FindTextureSourceFactory("data\\a.tac"), file);
  EXPECT_EQ(FindTextureSourceFactory(nullptr), nullptr);
  EXPECT_EQ(FindTextureSourceFactory("data\\a.TAA"), nullptr);
  EXPECT_TRUE(log.AnyContains("Unrecognized texture type '.TAA': 'data\\a.TAA'"));
  // '#' names go to the procedural factory whatever they end in.
  struct Fake : ITextureSourceFactory {
    bool Check(const char*) override { return true; }
    bool PreloadHeaders(const char*, RequestableObject*, void*) override { return true; }
    ITextureSource* Create(const char*, MipmapInfo*, int) override { return nullptr; }
    TextureType GetTextureType(const char*) override { return 0; }
    TexFilter GetMaxFilter(const char*) override { return TFPoint; }
  } proc, video;
  // Taken as a copy because the accessor returns a reference to the shared table.
  TextureSourceFactories saved = InstalledTextureSourceFactories();
  InstalledTextureSourceFactories().procedural = &proc;
  InstalledTextureSourceFactories().video = &video;
  EXPECT_EQ(FindTextureSourceFactory("#(argb,1,1,1)color(1,1,1,1).taa"), &proc);
  EXPECT_EQ(FindTextureSourceFactory("a.ogv"), &video);
  // The fakes are locals, so their pointers must leave the table before the test returns. The
  // checks above are EXPECT, which do not return early and skip this line.
  InstalledTextureSourceFactories() = saved;
}

TEST(TextureSource, ClassifiesNamesBySuffix) {
  // Near misses stand beside matches: a trailing digit, upper case, a missing extension or nothing
  // before the suffix gives 0. Longer suffixes count too, as _ti_ca gives 13 and plain _ca gives
  // 0.
  struct Case {
    const char* name;
    TextureType type;
  } cases[] = {
      {"data\\wall_nohq.taa", 3},  {"data\\wall_nohq2.taa", 0}, {"data\\tank_ti_ca.taa", 13}, {"data\\tank_ca.taa", 0},
      {"data\\s_001_002_lco.taa", 0}, {"data\\sea_lco.taa", 1}, {"data\\x_sky.taa", 1},    {"c:x_mc.tac", 7},
      {"x_dtsmdi.taa", 11},          {"x_mask.taa", 12},         {"x_NOHQ.taa", 0},         {"_co.taa", 0},
      {"data\\.taa", 0},             {"x_normalmap.taa", 3},     {"x_as.paa", 8},           {"x_detail", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyTextureName(c.name), c.type) << c.name;
}

TEST(TextureSource, NameTables) {
  EXPECT_EQ(FindEnumValue(GetProcTextureFormatNames(), "argb"), 1);
  EXPECT_EQ(FindEnumValue(GetPixelFormatNames(), "Unknown"), 11);
  EXPECT_EQ(FindEnumValue(GetPixelFormatNames(), "dxt5"), 10);
  EXPECT_EQ(FindEnumValue(GetProcTextureTypeNames(), "perlinnoise"), 3);
  EXPECT_STREQ(PixelFormatName(PixelFormat::RGB565), "o565");
  // A code outside the table yields a placeholder text.
  EXPECT_STREQ(PixelFormatName(static_cast<PixelFormat>(42)), "xxxx");
  // DXT1 stores 4 x 4 blocks of 8 bytes, so 8 x 8 texels take 4 * 8 = 32 bytes.
  EXPECT_EQ(PixelFormatLevelSize(PixelFormat::DXT1, 8, 8), 32);
  // Two bytes a texel, 64 * 2 = 128, which fits code 0 being set up as ARGB1555.
  EXPECT_EQ(PixelFormatLevelSize(PixelFormat::P8, 8, 8), 128);
  // An unspecified format (code 0) is set up as ARGB1555 (code 3); the others stay.
  EXPECT_EQ(DefaultPixelFormat(PixelFormat::P8), PixelFormat::ARGB1555);
  EXPECT_EQ(DefaultPixelFormat(PixelFormat::DXT5), PixelFormat::DXT5);
}

}  // namespace
