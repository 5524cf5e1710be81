// The device-less engine: its fixed answers, its texture bank (one texture per name while it
// lives, the cache of unused textures, textures that outlive the bank) and its textures, which
// answer from a texture file's headers written here from the file layout.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "d3d9/engine_dummy.hpp"
#include "render/textures/texture_source.hpp"
#include "tests/render/textures/texture_fixture_writer.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

using namespace texture_fixture;

namespace {

// Steps a linear congruential generator n times and appends the upper 16 bits of each state, so
// the result is 2 * n bytes. Unsigned overflow wraps, which makes the sequence depend on the seed
// alone: a test can compare decoded texels with the same bytes that went into the file.
Bytes Texels16(int n, uint32_t seed) {
  Bytes b;
  for (int i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    U16(b, seed >> 16);
  }
  return b;
}

// Each test gets a fresh engine, log and temporary directory. Members are destroyed in reverse
// order of declaration, so engine_ goes first, while log_ and dir_ still exist.
class EngineDummyTest : public ::testing::Test {
protected:
  // An ARGB4444 file with alpha of levels 8 x 4, 4 x 2 and 2 x 2, average colour 0xFF804020
  // and maximum colour 0x80FFFFFF.
  std::string WriteTexture(const std::string& name) {
    Bytes file;
    U16(file, 0x4444);
    Tag(file, "CGVA", 4, Word(0xFF804020));
    Tag(file, "CXAM", 4, Word(0x80FFFFFF));
    Tag(file, "GALF", 4, Word(1));
    Palette(file, {});
    // The first level takes its texels from level0_, which the tests keep for comparison; the
    // smaller levels use other seeds, so reading the wrong level would not match.
    Level(file, 8, 4, LzssLiterals(level0_));
    Level(file, 4, 2, LzssLiterals(Texels16(4 * 2, 2)));
    Level(file, 2, 2, LzssLiterals(Texels16(2 * 2, 3)));
    EndOfLevels(file);
    const std::string path = (dir_.Path() / name).string();
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before its path is returned, so a test can read it at once.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path;
  }
  // The cast is unchecked: t must be non-null and hold a TextureDummy. The reference does not keep
  // the texture alive, so a Ref to it has to outlast its use.
  static TextureDummy& AsDummy(const Ref<Texture>& t) { return static_cast<TextureDummy&>(*t.GetRef()); }

  test_support::TempDir dir_;
  test_support::RecordingFrameFunctions log_;
  const Bytes level0_ = Texels16(8 * 4, 1);
  EngineDummy engine_;
};

TEST_F(EngineDummyTest, AnswersWithoutADevice) {
  ASSERT_NE(engine_.TextBank(), nullptr);
  EXPECT_STREQ(engine_.GetDeviceDescription().CStr(), "No");
  EXPECT_EQ(engine_.GetWidth(), 160);
  EXPECT_EQ(engine_.GetHeight(), 120);
  EXPECT_EQ(engine_.GetPixelDepth(), 32);
  EXPECT_EQ(engine_.GetRefreshRate(), 0);
  EXPECT_EQ(engine_.MaxBonesPerSkinnedDraw(), 0);
  EXPECT_TRUE(engine_.IsWindowed());
  // The setters report success yet change nothing: the width stays 160 after a request for 1024,
  // and the engine stays windowed after SetWindowed(false, ...).
  EXPECT_TRUE(engine_.SwitchWindowResolution(0, 0, 1024, 768, 16));
  EXPECT_EQ(engine_.GetWidth(), 160);
  EXPECT_TRUE(engine_.SetRefreshRate(75));
  EXPECT_TRUE(engine_.SetWindowed(false, 1024, 768, 32));
  EXPECT_TRUE(engine_.IsWindowed());
  engine_.SetGamma(2.0f);
  EXPECT_FLOAT_EQ(engine_.GetGamma(), 1.0f);
  // Both start at a value that differs from the expected answers, so a call that left them
  // unwritten would fail the checks.
  float scale = -1, offset = -1;
  engine_.GetDepthBiasFactors(-1, scale, offset);
  EXPECT_FLOAT_EQ(scale, 0.0f);
  EXPECT_FLOAT_EQ(offset, 1.0f);
}

TEST_F(EngineDummyTest, TextureAnswersFromTheFileHeaders) {
  const std::string path = WriteTexture("wall_co.taa");
  Ref<Texture> t = engine_.TextBank()->Load(path.c_str());
  ASSERT_TRUE(t);
  TextureDummy& d = AsDummy(t);
  EXPECT_FALSE(d.HeadersLoaded());  // read lazily
  EXPECT_EQ(d.MipWidth(3), 8);      // the first level's figures for every level
  EXPECT_TRUE(d.HeadersLoaded());
  EXPECT_EQ(d.MipHeight(3), 4);
  EXPECT_EQ(d.MipPixelCount(1), 32);
  // This count is not the number of levels in the file: it is 8 although the file holds three,
  // which LevelCount reports.
  EXPECT_EQ(d.MipmapCount(), 8);
  ASSERT_EQ(d.LevelCount(), 3);
  EXPECT_EQ(d.Level(1).width, 4);
  EXPECT_EQ(d.Level(1).height, 2);
  EXPECT_EQ(d.GetSourceFormat(), PixelFormat::ARGB4444);
  EXPECT_TRUE(d.IsAlphaSource());
  EXPECT_FALSE(d.IsTransparentSource());
  // The product is taken per channel. Red is 0x80 from the average times 0xFF from the maximum,
  // giving 128/255; alpha is 0xFF times 0x80, also 128/255 but this time from the maximum colour.
  const Color average = d.GetSourceAverageColor();  // average x maximum
  EXPECT_NEAR(average.r, 128.0f / 255.0f, 1e-5f);
  EXPECT_NEAR(average.g, 64.0f / 255.0f, 1e-5f);
  EXPECT_NEAR(average.b, 32.0f / 255.0f, 1e-5f);
  EXPECT_NEAR(average.a, 128.0f / 255.0f, 1e-5f);
  // The texture base sees the same figures.
  EXPECT_EQ(d.Level0Width(), 8);
  EXPECT_EQ(d.GetFormat(), PixelFormat::ARGB4444);
  EXPECT_TRUE(d.IsAlpha());

  // The buffer is exactly the first level's size, 8 x 4 texels of 2 bytes, with 16 bytes to a row.
  // The filler makes texels that were not written show up in the comparison.
  Bytes pixels(64, 0xCD);
  ASSERT_TRUE(d.LoadLevel(pixels.data(), int64_t(pixels.size()), 0, PixelFormat::ARGB4444, 16));
  EXPECT_EQ(pixels, level0_);
  EXPECT_FALSE(d.LoadLevel(pixels.data(), 63, 0, PixelFormat::ARGB4444, 16));  // too small a buffer
  // The file's levels are 0 to 2, so index 3 is refused here, whereas MipWidth(3) above still
  // answers.
  EXPECT_FALSE(d.LoadLevel(pixels.data(), int64_t(pixels.size()), 3, PixelFormat::ARGB4444, 16));
}

TEST_F(EngineDummyTest, ATextureWithoutASourceAnswersNothingAndTriesAgain) {
  // Load gives a texture even for an extension that no source handles; the failure shows in the
  // answers to the queries.
  Ref<Texture> odd = engine_.TextBank()->Load("data\\wall_co.xyz");
  TextureDummy& d = AsDummy(odd);
  EXPECT_EQ(d.MipWidth(0), 0);
  EXPECT_EQ(d.MipHeight(3), 0);
  EXPECT_FALSE(d.HasSource());
  EXPECT_TRUE(log_.AnyContains("Unrecognized texture type"));
  // Without a source the average colour falls back to opaque black.
  const Color average = d.GetSourceAverageColor();
  EXPECT_EQ(average.r, 0.0f);
  EXPECT_EQ(average.a, 1.0f);
  Bytes buffer(64);
  EXPECT_FALSE(d.LoadLevel(buffer.data(), 64, 0, PixelFormat::ARGB4444, 16));
  EXPECT_EQ(d.GetSourceFormat(), PixelFormat::Unknown);
  EXPECT_EQ(d.GetMaxFilter(), 7);
  EXPECT_EQ(d.GetTimestamp(), 0u);
  // Failed queries leave the headers marked as not loaded, which is what lets a later query try
  // again.
  EXPECT_FALSE(d.HeadersLoaded());

  // A file that appears later is read on the next query.
  const std::string path = (dir_.Path() / "late_co.taa").string();
  Ref<Texture> late = engine_.TextBank()->Load(path.c_str());
  // This query fails because the file does not exist yet. The same texture object then answers 8
  // once the file is written, without another Load.
  EXPECT_EQ(AsDummy(late).MipWidth(0), 0);
  WriteTexture("late_co.taa");
  EXPECT_EQ(AsDummy(late).MipWidth(0), 8);
  EXPECT_NE(AsDummy(late).GetTimestamp(), 0u);
}

TEST_F(EngineDummyTest, OneTexturePerNameWhileItLives) {
  AbstractTextBank& bank = *engine_.TextBank();
  auto& dummyBank = static_cast<TextBankDummy&>(bank);
  Ref<Texture> a = bank.Load("a.taa");
  Ref<Texture> again = bank.Load("a.taa");
  Ref<Texture> b = bank.Load("b.taa");
  EXPECT_EQ(a.GetRef(), again.GetRef());
  EXPECT_NE(a.GetRef(), b.GetRef());
  EXPECT_NE(dynamic_cast<TextureDummy*>(a.GetRef()), nullptr);
  EXPECT_EQ(bank.Load(""), nullptr);
  AutoArray<Ref<Texture>> all;
  bank.ListTextures(all);
  EXPECT_EQ(all.Size(), 2);
  // The list holds references of its own; unless they are dropped here, releasing a and again
  // below would not free the texture's last use.
  all.Clear();

  // A plain pointer, kept for comparing addresses later; it does not count as a user of the
  // texture.
  const Texture* released = a.GetRef();
  a = nullptr;
  again = nullptr;  // the last user: the texture waits in the cache of unused textures
  EXPECT_EQ(dummyBank.LiveCount(), 1);
  EXPECT_EQ(bank.CachedCount(), 1);
  Ref<Texture> c = bank.Load("c.taa");
  EXPECT_EQ(dummyBank.LiveCount(), 2);
  bank.ListTextures(all);
  EXPECT_EQ(all.Size(), 2);  // the cached one is not listed

  // The cached texture is taken back by name.
  Ref<Texture> back = bank.Load("a.taa");
  EXPECT_EQ(back.GetRef(), released);
  EXPECT_EQ(bank.CachedCount(), 0);
  // The live ones are now b, c and the texture taken back from the cache.
  EXPECT_EQ(dummyBank.LiveCount(), 3);
}

TEST_F(EngineDummyTest, ATextureOfASourceReadsItsHeadersAtOnce) {
  const std::string path = WriteTexture("given_co.taa");
  ITextureSourceFactory* factory = FindTextureSourceFactory(path.c_str());
  ASSERT_NE(factory, nullptr);
  MipmapInfo levels[16];
  ITextureSource* source = factory->Create(path.c_str(), levels, 16);
  ASSERT_NE(source, nullptr);
  // The source comes with its levels already described, so the headers count as loaded before any
  // query, unlike a texture obtained through Load.
  Ref<Texture> t = engine_.TextBank()->CreateTexture(source);
  EXPECT_TRUE(t->HeadersLoaded());
  EXPECT_EQ(AsDummy(t).MipWidth(0), 8);
  EXPECT_EQ(static_cast<TextBankDummy*>(engine_.TextBank())->LiveCount(), 0);  // not listed by name
}

// A source of levels 4 x 4, 2 x 2, 2 x 1 and 1 x 1 (as a procedural source may give).
class FakeSource final : public ITextureSource {
public:
  // Writes no more than maxLevels entries, and sets just the size and format of each.
  bool Init(MipmapInfo* levels, int maxLevels) override {
    const int16_t sizes[4][2] = {{4, 4}, {2, 2}, {2, 1}, {1, 1}};
    for (int i = 0; i < 4 && i < maxLevels; i++) {
      levels[i].width = sizes[i][0];
      levels[i].height = sizes[i][1];
      levels[i].sourceFormat = PixelFormat::ARGB8888;
    }
    return true;
  }
  int GetMipmapCount() const override { return 4; }
  PixelFormat GetFormat() const override { return PixelFormat::ARGB8888; }
  TextureType GetTextureType() const override { return 0; }
  TexFilter GetMaxFilter() const override { return TFTrilinear; }
  bool IsAlpha() const override { return false; }
  bool IsAlphaNonOpaque() const override { return false; }
  bool IsTransparent() const override { return true; }
  bool AreHeadersValid() const override { return true; }
  // No texels are ever delivered; the test using this source asks for header figures alone.
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override { return false; }
  bool RequestMipmapData(const MipmapInfo* levels, int levelIndex, int levelCount, int priority) override {
    return true;
  }
  PackedColor GetAverageColor() const override { return PackedColor(0xFFFFFFFFu); }
  PackedColor GetMaxColor() const override { return PackedColor(0xFFFFFFFFu); }
  float LimitFinestLevelArea(float area) const override { return area; }
  void ForceAlpha() override {}
  int GetTimestamp() const override { return 1234; }
  void Touch() override {}
  int GetClamp() const override { return 0; }
  void SetClamp(int flags) override {}
};

TEST_F(EngineDummyTest, LevelsEndBeforeTheFirstSmallerThanTwoTexels) {
  Ref<Texture> t = engine_.TextBank()->CreateTexture(new FakeSource);
  TextureDummy& d = AsDummy(t);
  // Of the four levels the source reports, 4 x 4 and 2 x 2 are kept. The 2 x 1 level has a height
  // below two, so it and the 1 x 1 after it are dropped.
  EXPECT_EQ(d.LevelCount(), 2);  // 2 x 1 ends the list
  // Level 1 is 2 texels wide, but the answer is the first level's width, as for textures read from
  // files.
  EXPECT_EQ(d.MipWidth(1), 4);
  EXPECT_EQ(d.GetTimestamp(), 1234u);
  EXPECT_EQ(d.GetMaxFilter(), int(TFTrilinear));
  EXPECT_TRUE(d.IsTransparentSource());
}

// Uses no fixture, because the engine has to be destroyed in the middle of the test.
TEST(TextBankDummyLifetime, TexturesMayOutliveTheirEngine) {
  // Declared outside the inner block so that it still holds the texture after the engine and its
  // bank are gone. Its last release then happens with no bank to return to, unlike the release
  // into the cache tested above.
  Ref<Texture> survivor;
  {
    EngineDummy engine;
    survivor = engine.TextBank()->Load("left.taa");
  }
  EXPECT_STREQ(survivor->GetName().CStr(), "left.taa");
  survivor = nullptr;  // nothing left to forget it in
}

}  // namespace
