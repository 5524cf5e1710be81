#include "render/textures/texture_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "render/textures/dxt_decode.hpp"
#include "tests/render/textures/texture_fixture_writer.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

using namespace texture_fixture;

namespace {

class TextureFileTest : public ::testing::Test {
protected:
  // Writes the file and opens a source on it; Init's result in `ok`.
  std::unique_ptr<TextureSourcePac> Open(const std::string& name, const Bytes& file, bool& ok) {
    const std::string path = (dir_.Path() / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    auto source = std::make_unique<TextureSourcePac>();
    source->SetName(RStringCT(path.c_str()));
    ok = source->Init(levels_, 16);
    return source;
  }
  // Decodes level i into a destination of exactly the record's size; the bytes, or empty on
  // failure.
  Bytes Decode(TextureSourcePac& source, int i, PixelFormat destination, int pitch) {
    levels_[i].destinationFormat = destination;
    levels_[i].pitch = static_cast<int16_t>(pitch);
    Bytes dst(static_cast<size_t>(MipmapDestinationSize(levels_[i])), 0xCD);
    if (!source.GetMipmapData(dst.data(), levels_[i], i, 0)) return Bytes();
    return dst;
  }

  test_support::TempDir dir_;
  test_support::RecordingFrameFunctions log_;
  MipmapInfo levels_[16];
};

Bytes Texels16(int n, uint32_t seed) {
  Bytes b;
  for (int i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    U16(b, seed >> 16);
  }
  return b;
}

Bytes Blocks(int n, int blockBytes, uint32_t seed) {
  Bytes b;
  for (int i = 0; i < n * blockBytes; i++) {
    seed = seed * 1664525u + 1013904223u;
    U8(b, seed >> 24);
  }
  return b;
}

TEST_F(TextureFileTest, SixteenBitFormatsDecodeIntoPitchedRows) {
  struct Case {
    uint32_t magic;
    PixelFormat format;
  } cases[] = {{0x8080, PixelFormat::AI88}, {0x1555, PixelFormat::ARGB1555}, {0x4444, PixelFormat::ARGB4444}};
  for (const Case& c : cases) {
    const Bytes level0 = Texels16(8 * 4, c.magic), level1 = Texels16(4 * 2, c.magic + 1);
    Bytes file;
    U16(file, c.magic);
    Palette(file, {});
    Level(file, 8, 4, LzssLiterals(level0));
    Level(file, 4, 2, LzssLiterals(level1));
    EndOfLevels(file);
    bool ok = false;
    auto source = Open("a.taa", file, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(source->GetFormat(), c.format);
    ASSERT_EQ(source->GetMipmapCount(), 2);
    EXPECT_EQ(levels_[1].width, 4);
    EXPECT_EQ(levels_[1].sourceFormat, c.format);
    // 16-bit destination with 4 bytes of padding per row.
    const Bytes out = Decode(*source, 0, c.format, 20);
    ASSERT_EQ(out.size(), 80u);
    for (int y = 0; y < 4; y++) {
      EXPECT_EQ(0, std::memcmp(out.data() + 20 * y, level0.data() + 16 * y, 16)) << y;
    }
    // ARGB8888 destination, expanded (ARGB4444 has no such widening: see below).
    const Bytes wide = Decode(*source, 1, PixelFormat::ARGB8888, 16);
    if (c.format == PixelFormat::ARGB4444) {
      EXPECT_TRUE(wide.empty());
      continue;
    }
    ASSERT_EQ(wide.size(), 32u);
    const uint32_t t = static_cast<uint32_t>(level1[0] | (level1[1] << 8));
    const uint32_t first = static_cast<uint32_t>(wide[0] | (wide[1] << 8) | (wide[2] << 16)) | (static_cast<uint32_t>(wide[3]) << 24);
    if (c.format == PixelFormat::AI88) {
      EXPECT_EQ(first, ((t >> 8) << 24) | (t & 0xFF) * 0x010101u);
    } else if (c.format == PixelFormat::ARGB1555) {
      const uint32_t r = (((t >> 10) & 31) * 8424) >> 10, g = (((t >> 5) & 31) * 8424) >> 10, b = ((t & 31) * 8424) >> 10;
      EXPECT_EQ(first, ((t & 0x8000) ? 0xFF000000u : 0u) | (r << 16) | (g << 8) | b);
    }
  }
  // ARGB4444 has no widening to ARGB8888: the decode fails with the destination untouched.
  {
    Bytes file;
    U16(file, 0x4444);
    Palette(file, {});
    Level(file, 2, 2, LzssLiterals(Texels16(4, 5)));
    EndOfLevels(file);
    bool ok = false;
    auto source = Open("w.taa", file, ok);
    ASSERT_TRUE(ok);
    levels_[0].destinationFormat = PixelFormat::ARGB8888;
    levels_[0].pitch = 8;
    Bytes wide(16, 0xCD);
    EXPECT_FALSE(source->GetMipmapData(wide.data(), levels_[0], 0, 0));
    EXPECT_EQ(wide, Bytes(16, 0xCD));
    EXPECT_TRUE(log_.AnyContains("Error: Unsupported source format"));
  }
  // AI88 to ARGB4444: alpha and intensity nibbles.
  Bytes file;
  U16(file, 0x8080);
  Palette(file, {});
  Level(file, 2, 2, LzssLiterals({0x9A, 0x5B, 0, 0, 0, 0, 0, 0}));
  EndOfLevels(file);
  bool ok = false;
  auto source = Open("ai.taa", file, ok);
  ASSERT_TRUE(ok);
  const Bytes out = Decode(*source, 0, PixelFormat::ARGB4444, 4);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0] | (out[1] << 8), 0x5999);
}

TEST_F(TextureFileTest, DxtLevelsRawAndLzoCompressed) {
  const PixelFormat formats[] = {PixelFormat::DXT1, PixelFormat::DXT2, PixelFormat::DXT3, PixelFormat::DXT4, PixelFormat::DXT5};
  for (PixelFormat format : formats) {
    const int bb = DxtBlockBytes(format);
    const Bytes level0 = Blocks(4 * 2, bb, 7 + static_cast<int>(format)), level1 = Blocks(2, bb, 99);
    for (bool lzo : {false, true}) {
      for (const char* name : {"d.taa", "d.tac"}) {
        Bytes file;
        U16(file, 0xFF00 + static_cast<uint32_t>(format) - 5);
        Palette(file, {});
        Level(file, 16 | (lzo ? 0x8000 : 0), 8, lzo ? Lzo(level0) : level0);
        Level(file, 8 | (lzo ? 0x8000 : 0), 4, lzo ? Lzo(level1) : level1);
        EndOfLevels(file);
        bool ok = false;
        auto source = Open(name, file, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(source->GetFormat(), format);
        // The walk stops after the first level of 4 texels or less.
        ASSERT_EQ(source->GetMipmapCount(), 2);
        const int pitch = format == PixelFormat::DXT1 ? 8 : 16;
        EXPECT_EQ(Decode(*source, 0, format, pitch), level0) << static_cast<int>(format) << lzo << name;
        EXPECT_EQ(Decode(*source, 1, format, pitch / 2), level1);
      }
    }
  }
}

// The walk of a DXT file's levels stops after the first level of width or height 4 or less, even
// when the file holds smaller levels after it; a level of 8 x 8 does not stop it.
TEST_F(TextureFileTest, TheDxtLevelChainStopsAfterTheFirstLevelOfFourTexels) {
  struct Case {
    int width, height, stored, levels;
  };
  for (PixelFormat format : {PixelFormat::DXT1, PixelFormat::DXT5}) {
    const int bb = DxtBlockBytes(format);
    for (const Case c : {Case{16, 8, 3, 2}, Case{8, 16, 3, 2}, Case{16, 16, 4, 3}, Case{4, 32, 2, 1},
                         Case{32, 4, 2, 1}, Case{8, 8, 3, 2}, Case{64, 32, 5, 4}}) {
      Bytes file;
      U16(file, 0xFF00 + static_cast<uint32_t>(format) - 5);
      Palette(file, {});
      for (int i = 0; i < c.stored; i++) {
        const int w = c.width >> i, h = c.height >> i;
        Level(file, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
              Blocks(std::max(w / 4, 1) * std::max(h / 4, 1), bb, static_cast<uint32_t>(i + 1)));
      }
      EndOfLevels(file);
      bool ok = false;
      auto source = Open("chain.taa", file, ok);
      ASSERT_TRUE(ok) << c.width << "x" << c.height;
      EXPECT_EQ(source->GetMipmapCount(), c.levels) << static_cast<int>(format) << " " << c.width << "x" << c.height;
      const int last = c.levels - 1;
      EXPECT_EQ(levels_[last].width, c.width >> last);
      EXPECT_EQ(levels_[last].height, c.height >> last);
    }
  }
}

TEST_F(TextureFileTest, DxtConvertsForDevicesWithoutDxt) {
  const Bytes blocks = Blocks(2, 8, 3);
  Bytes file;
  U16(file, 0xFF01);
  Palette(file, {});
  Level(file, 8, 4, blocks);
  EndOfLevels(file);
  bool ok = false;
  auto source = Open("c.tac", file, ok);
  ASSERT_TRUE(ok);
  const Bytes out = Decode(*source, 0, PixelFormat::ARGB1555, 16);
  ASSERT_EQ(out.size(), 64u);
  std::vector<uint16_t> expected(32);
  ConvertDxt1ToArgb1555(expected.data(), blocks.data(), 8, 4);
  EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), 64));
  // An unsupported pair is logged and fails: nothing was written, so the level has no data.
  levels_[0].destinationFormat = PixelFormat::ARGB4444;
  Bytes other(static_cast<size_t>(MipmapDestinationSize(levels_[0])), 0xCD);
  EXPECT_FALSE(source->GetMipmapData(other.data(), levels_[0], 0, 0));
  EXPECT_EQ(other, Bytes(64, 0xCD));
  EXPECT_TRUE(log_.AnyContains("Conversion DXT1 to 4444 not supported"));
  // A file cut inside the level fails the conversion instead of converting zeros.
  Bytes cut(file.begin(), file.end() - 4 - 6);
  auto shortSource = Open("cut.tac", cut, ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(Decode(*shortSource, 0, PixelFormat::ARGB1555, 16).empty());
  EXPECT_TRUE(log_.AnyContains("Compressed Read error"));
  // LZO-compressed blocks convert too: the tight pitch is asked only of a DXT destination.
  const Bytes blocks5 = Blocks(2, 16, 9);
  for (const bool dxt1 : {true, false}) {
    Bytes packed;
    U16(packed, dxt1 ? 0xFF01 : 0xFF05);
    Palette(packed, {});
    Level(packed, 8 | 0x8000, 4, Lzo(dxt1 ? blocks : blocks5));
    EndOfLevels(packed);
    auto lzo = Open(dxt1 ? "l1.tac" : "l5.taa", packed, ok);
    ASSERT_TRUE(ok);
    levels_[0].destinationFormat = dxt1 ? PixelFormat::ARGB1555 : PixelFormat::ARGB4444;
    levels_[0].pitch = 16;
    Bytes converted(64, 0xCD);
    ASSERT_TRUE(lzo->GetMipmapData(converted.data(), levels_[0], 0, 0)) << dxt1;
    std::vector<uint16_t> want(32);
    if (dxt1) {
      ConvertDxt1ToArgb1555(want.data(), blocks.data(), 8, 4);
    } else {
      ConvertDxt5ToArgb4444(want.data(), blocks5.data(), 8, 4);
    }
    EXPECT_EQ(0, std::memcmp(converted.data(), want.data(), 64)) << dxt1;
  }
}

TEST_F(TextureFileTest, AnLzoLevelThatDecompressesShortIsRefusedAsMissing) {
  // An 8 x 4 DXT1 level needs 16 bytes (DXT5: 32); its LZO stream holds one block less. Both
  // the straight copy and the conversion for a device without DXT refuse it, writing nothing
  // that would pass for the level.
  for (const bool dxt1 : {true, false}) {
    const int bb = dxt1 ? 8 : 16;
    Bytes file;
    U16(file, dxt1 ? 0xFF01 : 0xFF05);
    Palette(file, {});
    Level(file, 8 | 0x8000, 4, Lzo(Blocks(1, bb, 5)));
    EndOfLevels(file);
    bool ok = false;
    auto source = Open(dxt1 ? "short.tac" : "short.taa", file, ok);
    ASSERT_TRUE(ok);
    const PixelFormat format = dxt1 ? PixelFormat::DXT1 : PixelFormat::DXT5;
    for (const PixelFormat destination : {format, dxt1 ? PixelFormat::ARGB1555 : PixelFormat::ARGB4444}) {
      const int pitch = destination == format ? 2 * bb : 16;
      EXPECT_TRUE(Decode(*source, 0, destination, pitch).empty()) << dxt1 << static_cast<int>(destination);
    }
    EXPECT_TRUE(log_.AnyContains("LZO texture level: " + std::to_string(bb) + " bytes decompressed, the level needs " +
                                 std::to_string(2 * bb)));
  }
}

TEST_F(TextureFileTest, P8RunLengthAndMarkerLevels) {
  const std::vector<uint32_t> palette = {0x00102030, 0x00FF00FF, 0x00F08040};
  const Bytes indices = {0, 0, 0, 2, 1, 2, 2, 0, 1, 1, 1, 1, 0, 2, 0, 2};
  Bytes file;
  Tag(file, "CGVA", 4, Word(0xFF336699));
  Palette(file, palette);
  Level(file, 4, 4, P8RunLength(indices));
  U16(file, 1234);
  U16(file, 8765);
  Level(file, 2, 2, LzssLiterals({2, 1, 0, 2}));
  EndOfLevels(file);
  bool ok = false;
  auto source = Open("p.tac", file, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(source->GetFormat(), PixelFormat::P8);
  ASSERT_EQ(source->GetMipmapCount(), 2);
  EXPECT_TRUE(source->IsTransparent());
  EXPECT_EQ(source->GetPalette().transparentIndex, 1);
  auto rgb565 = [](uint32_t c) { return ((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31); };
  const uint32_t key = 0x336699;  // the key entry takes the average colour
  const uint32_t colours[3] = {palette[0], key, palette[2]};
  const Bytes out = Decode(*source, 0, PixelFormat::RGB565, 10);
  ASSERT_EQ(out.size(), 40u);
  for (int i = 0; i < 16; i++) EXPECT_EQ(out[10 * (i / 4) + 2 * (i % 4)] | (out[10 * (i / 4) + 2 * (i % 4) + 1] << 8), static_cast<int>(rgb565(colours[indices[i]]))) << i;
  const Bytes marker = Decode(*source, 1, PixelFormat::ARGB1555, 4);
  ASSERT_EQ(marker.size(), 8u);
  EXPECT_EQ(marker[2] | (marker[3] << 8), (0x33 >> 3) << 10 | (0x66 >> 3) << 5 | (0x99 >> 3));  // key: no alpha bit
  EXPECT_EQ(marker[0] | (marker[1] << 8), 0x8000 | (0xF0 >> 3) << 10 | (0x80 >> 3) << 5 | (0x40 >> 3));
  // P8 wants RGB565 or ARGB1555.
  EXPECT_TRUE(Decode(*source, 0, PixelFormat::ARGB4444, 8).empty());
  EXPECT_TRUE(log_.AnyContains("Bad destination format for P8 source 0"));
}

TEST_F(TextureFileTest, TagsAreReadAsStored) {
  Bytes file;
  U16(file, 0x4444);
  Tag(file, "XXXX", 6, {1, 2, 3, 4, 5, 6});          // unknown: skipped by its length
  Tag(file, "CGVA", 8, Word(0x40102030));             // wrong length: exactly 4 bytes read
  Tag(file, "CXAM", 4, Word(0xFFEEDDCC));
  Tag(file, "GALF", 4, Word(3));
  Tag(file, "AVGC", 4, Word(0x12345678));             // not reversed: an unknown tag
  Palette(file, {});
  Level(file, 2, 2, LzssLiterals(Bytes(8, 0)));
  EndOfLevels(file);
  bool ok = false;
  auto source = Open("t.taa", file, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(source->GetAverageColor().Value(), 0x40102030u);
  EXPECT_EQ(source->GetMaxColor().Value(), 0xFFEEDDCCu);
  EXPECT_TRUE(source->IsAlpha());
  EXPECT_TRUE(source->IsTransparent());
  EXPECT_TRUE(source->IsAlphaNonOpaque());  // alpha and an average alpha below 0x80
  EXPECT_EQ(source->GetMipmapCount(), 1);
  // Without "CGVA" the default depends on the format.
  Bytes plain;
  U16(plain, 0xFF01);
  Palette(plain, {});
  EndOfLevels(plain);
  auto other = Open("u.tac", plain, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(other->GetAverageColor().Value(), 0xFF802020u);
}

TEST_F(TextureFileTest, PalettesAndColourKeys) {
  std::vector<uint32_t> palette(256, 0x00101010);
  palette[3] = 0x00FF00FF;
  palette[7] = 0x0000FFFF;
  Bytes file;
  Palette(file, palette);
  Level(file, 2, 2, P8RunLength({0, 3, 7, 0}));
  EndOfLevels(file);
  bool ok = false;
  auto source = Open("k.tac", file, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(source->GetPalette().transparentIndex, 7);  // the later key wins
  EXPECT_EQ(source->GetPalette().colors[7], 0x00802020u);
  EXPECT_EQ(source->GetPalette().colors[3], 0x00FF00FFu);
  palette.push_back(0);
  Bytes big;
  Palette(big, palette);
  EndOfLevels(big);
  Open("big.tac", big, ok);
  EXPECT_FALSE(ok);
}

TEST_F(TextureFileTest, OffsetsTagSkipsTheHeaderWalk) {
  const Bytes level0 = Texels16(16 * 8, 1), level1 = Texels16(8 * 4, 2);
  Bytes body;
  Palette(body, {});
  const size_t first = body.size();
  Level(body, 16, 8, LzssLiterals(level0));
  const size_t second = body.size();
  Level(body, 8, 4, LzssLiterals(level1));
  // A third level whose header would be refused if it were read.
  const size_t third = body.size();
  Level(body, 1, 1, LzssLiterals(Texels16(1, 3)));
  EndOfLevels(body);
  Bytes file;
  U16(file, 0x4444);
  const size_t tags = 2 + 12 + 16;
  Bytes offsets;
  for (size_t o : {first, second, third}) U32(offsets, static_cast<uint32_t>(tags + o));
  U32(offsets, 0);
  Tag(file, "SFFO", 16, offsets);
  Append(file, body);
  bool ok = false;
  auto source = Open("o.taa", file, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(source->GetMipmapCount(), 3);
  EXPECT_EQ(levels_[2].width, 4);  // half per level, not from the file
  EXPECT_EQ(levels_[2].height, 2);
  EXPECT_EQ(levels_[1].offset, static_cast<int32_t>(tags + second));
  EXPECT_EQ(Decode(*source, 1, PixelFormat::ARGB4444, 16), level1);
  // The third level's own header says 1 x 1: it is refused against its record.
  EXPECT_TRUE(Decode(*source, 2, PixelFormat::ARGB4444, 8).empty());
  EXPECT_TRUE(log_.AnyContains("does not match its record"));

  // Without "SFFO" the same chain is refused whole at the 1-texel level.
  Bytes walk;
  U16(walk, 0x4444);
  Append(walk, body);
  Open("w.taa", walk, ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(log_.AnyContains("Extreme texture size (1x1)"));
  for (int i = 0; i < 3; i++) EXPECT_EQ(levels_[i].width, 0);
}

// A level's sides lie in 2 .. 4096: each side at both bounds is taken, one past them refused.
TEST_F(TextureFileTest, LevelSidesAtAndPastTheirBounds) {
  struct Case {
    int width, height;
    bool taken;
  };
  for (const Case c : {Case{2, 16, true}, Case{16, 2, true}, Case{4096, 16, true}, Case{16, 4096, true},
                       Case{1, 16, false}, Case{16, 1, false}, Case{4097, 16, false}, Case{16, 4097, false}}) {
    Bytes file;
    U16(file, 0x4444);
    Palette(file, {});
    Level(file, static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height), {});
    EndOfLevels(file);
    bool ok = false;
    Open("s.taa", file, ok);
    EXPECT_EQ(ok, c.taken) << c.width << "x" << c.height;
    if (c.taken) {
      EXPECT_EQ(levels_[0].width, c.width);
      EXPECT_EQ(levels_[0].height, c.height);
    }
  }
}

TEST_F(TextureFileTest, RefusedFilesAndLevels) {
  bool ok = false;
  {
    Bytes file;
    U16(file, 0x4444);
    Palette(file, {});
    Level(file, 4097, 16, {});
    Open("x.taa", file, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log_.AnyContains("Extreme texture size (4097x16)"));
  }
  {
    // A ".tac" holding ARGB4444.
    Bytes file;
    U16(file, 0x4444);
    Palette(file, {});
    Level(file, 2, 2, LzssLiterals(Bytes(8, 0)));
    EndOfLevels(file);
    auto source = Open("f.tac", file, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(Decode(*source, 0, PixelFormat::ARGB4444, 4).empty());
    EXPECT_TRUE(log_.AnyContains("Bad source texture format 4"));
  }
  {
    // Checksums: wrong, and missing.
    Bytes stream = LzssLiterals(Bytes(8, 0x80));
    stream.back() ^= 1;
    Bytes file;
    U16(file, 0x4444);
    Palette(file, {});
    Level(file, 2, 2, stream);
    EndOfLevels(file);
    auto source = Open("s.taa", file, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(Decode(*source, 0, PixelFormat::ARGB4444, 4).empty());
    EXPECT_TRUE(log_.AnyContains("Checksum"));
    Bytes cut;
    U16(cut, 0x4444);
    Palette(cut, {});
    Bytes shortStream = LzssLiterals(Bytes(8, 1));
    shortStream.resize(shortStream.size() - 4);
    Level(cut, 2, 2, shortStream);
    auto source2 = Open("e.taa", cut, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(Decode(*source2, 0, PixelFormat::ARGB4444, 4).empty());
    EXPECT_TRUE(log_.AnyContains("LZW: end of stream"));
  }
  {
    // A reference further back than the output reads the window's spaces.
    Bytes file;
    U16(file, 0x4444);
    Palette(file, {});
    Bytes stream = {0x00, 0x10, 0x05};  // one reference of 8 bytes, 16 back
    U32(stream, 8 * 0x20);
    Level(file, 2, 2, stream);
    EndOfLevels(file);
    auto source = Open("r.taa", file, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Decode(*source, 0, PixelFormat::ARGB4444, 4), Bytes(8, 0x20));
  }
  {
    // A compressed DXT1 level of width 256 with pitch 256 (the tight pitch is 128).
    const Bytes blocks = Blocks(64 * 1, 8, 5);
    Bytes file;
    U16(file, 0xFF01);
    Palette(file, {});
    Level(file, 256 | 0x8000, 4, Lzo(blocks));
    EndOfLevels(file);
    auto source = Open("z.tac", file, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(Decode(*source, 0, PixelFormat::DXT1, 256).empty());
    EXPECT_TRUE(log_.AnyContains("Unexpected pitch for compressed texture"));
    EXPECT_EQ(Decode(*source, 0, PixelFormat::DXT1, 128), blocks);
  }
}

TEST_F(TextureFileTest, RecordBoundsTheDecode) {
  const Bytes blocks = Blocks(4, 16, 11);
  Bytes file;
  U16(file, 0xFF05);
  Palette(file, {});
  Level(file, 8, 8, blocks);
  EndOfLevels(file);
  bool ok = false;
  auto source = Open("b.taa", file, ok);
  ASSERT_TRUE(ok);
  // A record that disagrees with the level's header (a stale header) is refused unwritten.
  levels_[0].width = 4;
  levels_[0].height = 4;
  EXPECT_TRUE(Decode(*source, 0, PixelFormat::DXT5, 4).empty());
  // A pitch that cannot hold a block row.
  levels_[0].width = 8;
  levels_[0].height = 8;
  levels_[0].pitch = 4;
  levels_[0].destinationFormat = PixelFormat::DXT5;
  Bytes small(static_cast<size_t>(MipmapDestinationSize(levels_[0])), 0xCD);
  EXPECT_FALSE(source->GetMipmapData(small.data(), levels_[0], 0, 0));
  // A DXT level two texels high: one block row, no division by zero.
  Bytes thin;
  U16(thin, 0xFF01);
  Palette(thin, {});
  Level(thin, 8, 2, Blocks(1, 8, 1));
  EndOfLevels(thin);
  auto source2 = Open("h.tac", thin, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(levels_[0].height, 2);
  Bytes out = Decode(*source2, 0, PixelFormat::DXT1, 8);  // not tight: block rows are read one by one
  EXPECT_FALSE(out.empty());
}

TEST_F(TextureFileTest, CutFilesFailCleanly) {
  Bytes file;
  U16(file, 0x1555);
  Tag(file, "CGVA", 4, Word(0x80FFFFFF));
  Palette(file, {});
  Level(file, 8, 8, LzssLiterals(Texels16(64, 4)));
  Level(file, 4, 4, LzssLiterals(Texels16(16, 5)));
  EndOfLevels(file);
  for (size_t cut : {size_t(1), size_t(3), size_t(10), size_t(17), size_t(20), size_t(26), file.size() / 2, file.size() - 30, file.size() - 6}) {
    Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    bool ok = false;
    auto source = Open("cut.taa", part, ok);
    if (!ok) continue;
    for (int i = 0; i < source->GetMipmapCount(); i++) {
      const Bytes out = Decode(*source, i, PixelFormat::ARGB1555, levels_[i].width * 2);
      if (cut < file.size() - 6) {
        EXPECT_TRUE(out.empty() || i == 0) << cut;
      }
    }
  }
}

}  // namespace
