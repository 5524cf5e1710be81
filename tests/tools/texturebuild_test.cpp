// The texture writer (tools/texturebuild) run on the shipped description as the content build
// runs it: every file it wrote is opened by the program's texture reader, every level is decoded
// by the program's DXT decoder, and the largest level is compared with the image the writer made
// before compression (its image folder).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "render/textures/dxt_decode.hpp"
#include "render/textures/texture_file.hpp"
#include "support/child_program.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The names the description lists, in its order.
std::vector<std::string> DescribedNames(const std::string& path) {
  std::vector<std::string> names;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string name;
    if (words >> name) {
      for (char& c : name)
        if (c == '\\') c = '/';
      names.push_back(name);
    }
  }
  return names;
}

class TextureBuild : public ::testing::Test {
protected:
  int Run(const std::string& description, std::string* errors = nullptr) {
    test_support::ChildProgram child;
    test_support::ChildStartOptions options;
    options.environment = {"OMP_NUM_THREADS=1"};
    if (!child.Start({SIM_TEXTUREBUILD, description, (dir_.Path() / "out").string(), (dir_.Path() / "images").string()},
                     dir_.Str(), dir_.Str(), options))
      return -1;
    const int code = child.Wait();
    if (errors) *errors = child.Errors();
    return code;
  }

  test_support::TempDir dir_;
  test_support::RecordingFrameFunctions log_;
};

// A level decoded by the program's reader into its own DXT format, then to 0xAARRGGBB texels by
// the program's block decoder; empty when the reader refused it.
std::vector<uint32_t> DecodeLevel(TextureSourcePac& source, MipmapInfo& level, int index) {
  const PixelFormat format = source.GetFormat();
  level.destinationFormat = format;
  level.pitch = static_cast<int16_t>(format == PixelFormat::DXT1 ? level.width / 2 : level.width);
  std::vector<uint8_t> blocks(static_cast<size_t>(MipmapDestinationSize(level)), 0xCD);
  if (!source.GetMipmapData(blocks.data(), level, index, 0)) return {};
  const int blockBytes = DxtBlockBytes(format);
  std::vector<uint32_t> texels(static_cast<size_t>(level.width) * level.height);
  const int blocksPerRow = level.width / 4;
  for (int y = 0; y < level.height; y++)
    for (int x = 0; x < level.width; x++) {
      const uint8_t* block = &blocks[static_cast<size_t>((y / 4) * blocksPerRow + x / 4) * blockBytes];
      texels[static_cast<size_t>(y) * level.width + x] = DecodeDxtTexel(format, block, x % 4, y % 4);
    }
  return texels;
}

// Checks the file the writer wrote as "name" against its image: the reader takes it, every level
// decodes, the largest as the writer made it within DXT's tolerance, the smaller ones keep its
// mean colour, the average colour tag is the image's mean. With "largest" set it also gives the
// largest level as decoded (0xAARRGGBB texels; the writer's maximum colour is white, so as drawn).
void CheckDecodesAsWritten(const fs::path& out, const fs::path& images, const std::string& name,
                           std::vector<uint32_t>* largest = nullptr) {
  SCOPED_TRACE(name);
  const std::vector<uint8_t> image = ReadBytes(images / (name + ".rgba"));
  ASSERT_GE(image.size(), 8u);
  uint32_t size = 0;
  std::memcpy(&size, image.data(), 4);
  ASSERT_EQ(image.size(), 8u + size_t(size) * size * 4);

  TextureSourcePac source;
  const std::string path = (out / name).string();
  source.SetName(RStringCT(path.c_str()));
  MipmapInfo levels[16];
  ASSERT_TRUE(source.Init(levels, 16));
  const bool alpha = name.ends_with(".taa");
  EXPECT_EQ(source.GetFormat(), alpha ? PixelFormat::DXT5 : PixelFormat::DXT1);
  EXPECT_EQ(source.IsAlpha(), alpha);
  // Every level down to 4 x 4, each half the one above.
  ASSERT_EQ(source.GetMipmapCount(), int(std::log2(size)) - 1);

  // What a texel draws as: the reader scales every texel by the file's maximum colour.
  const uint32_t most = source.GetMaxColor().Value();
  const int scale[4] = {int(most >> 16 & 0xFF), int(most >> 8 & 0xFF), int(most & 0xFF), int(most >> 24)};
  auto drawn = [&](uint32_t texel, int c) {
    const int shift[4] = {16, 8, 0, 24};
    return (int(texel >> shift[c] & 0xFF) * scale[c] + 127) / 255;
  };

  double wholeMean[4] = {0, 0, 0, 0};
  for (int i = 0; i < source.GetMipmapCount(); i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(levels[i].width, int(size >> i));
    ASSERT_EQ(levels[i].height, int(size >> i));
    const std::vector<uint32_t> texels = DecodeLevel(source, levels[i], i);
    ASSERT_EQ(texels.size(), size_t(levels[i].width) * levels[i].height);
    double mean[4] = {0, 0, 0, 0};
    for (uint32_t t : texels)
      for (int c = 0; c < 4; c++) mean[c] += double((t >> (8 * c)) & 0xFF) / double(texels.size());
    if (i == 0) {
      std::memcpy(wholeMean, mean, sizeof(mean));
      if (largest) *largest = texels;
      // Against the writer's own image, as drawn: DXT keeps 5-6 bits and four colours a block,
      // so a texel may stray but the whole image stays close.
      double sum = 0;
      int worst = 0;
      for (size_t t = 0; t < texels.size(); t++) {
        const uint8_t* rgba = &image[8 + t * 4];
        for (int c = 0; c < (alpha ? 4 : 3); c++) {
          const int delta = std::abs(drawn(texels[t], c) - int(rgba[c]));
          sum += delta;
          worst = std::max(worst, delta);
        }
      }
      EXPECT_LE(sum / double(texels.size() * (alpha ? 4 : 3)), 6.0);
      EXPECT_LE(worst, 110);
      if (!alpha) {
        for (uint32_t t : texels) ASSERT_EQ(t >> 24, 0xFFu);
      }
    } else {
      // A smaller level filters the one above: its mean colour stays the image's.
      for (int c = 0; c < 4; c++) EXPECT_NEAR(mean[c], wholeMean[c], alpha ? 12.0 : 6.0) << "channel " << c;
    }
  }
  // The average colour tag, scaled as the texels are, is the image's mean as drawn.
  const uint32_t average = source.GetAverageColor().Value();
  double imageMean[3] = {0, 0, 0};
  for (size_t t = 0; t < size_t(size) * size; t++)
    for (int c = 0; c < 3; c++) imageMean[c] += double(image[8 + t * 4 + c]) / double(size_t(size) * size);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(double(drawn(average, c)), imageMean[c], 6.0) << "channel " << c;
}

TEST_F(TextureBuild, EveryShippedTextureDecodesAsTheWriterMadeItWithinTheFormatsTolerance) {
  std::string errors;
  ASSERT_EQ(Run(SIM_TEXTURE_DESCRIPTION, &errors), 0) << errors;
  const std::vector<std::string> names = DescribedNames(SIM_TEXTURE_DESCRIPTION);
  ASSERT_GE(names.size(), 20u);
  for (const std::string& name : names) CheckDecodesAsWritten(dir_.Path() / "out", dir_.Path() / "images", name);
}

// The sea's kinds, which no shipped texture uses now: the water and its normal map decode as the
// writer made them, and the normal map points out of the surface (its blue, the normal's z mapped
// from -1..1 to 0..255, stays above the middle) while it still tilts (red and green vary).
TEST_F(TextureBuild, WaterAndItsNormalMapDecodeAsTheWriterMadeThem) {
  const fs::path description = dir_.WriteFile("sea.txt",
                                              "data/sea_co.tac 64 dxt1 water 3\n"
                                              "data/sea_nohq.tac 128 dxt1 normal 7\n");
  std::string errors;
  ASSERT_EQ(Run(description.string(), &errors), 0) << errors;
  ASSERT_NO_FATAL_FAILURE(CheckDecodesAsWritten(dir_.Path() / "out", dir_.Path() / "images", "data/sea_co.tac"));
  std::vector<uint32_t> normal;
  ASSERT_NO_FATAL_FAILURE(
      CheckDecodesAsWritten(dir_.Path() / "out", dir_.Path() / "images", "data/sea_nohq.tac", &normal));
  ASSERT_EQ(normal.size(), 128u * 128u);

  const std::vector<uint8_t> image = ReadBytes(dir_.Path() / "images" / "data/sea_nohq.tac.rgba");
  ASSERT_EQ(image.size(), 8u + normal.size() * 4);
  // As written, the blue is 0.5 + 0.5 z with z > 0; DXT1 keeps blue in 5 bits (steps of 8), so
  // the decoded blue may fall a little below the middle but no further.
  int writtenBelowMiddle = 0;
  int lowest[3] = {255, 255, 255}, highest[3] = {0, 0, 0};
  for (size_t t = 0; t < normal.size(); t++) {
    writtenBelowMiddle += image[8 + t * 4 + 2] < 128;
    const int rgb[3] = {int(normal[t] >> 16 & 0xFF), int(normal[t] >> 8 & 0xFF), int(normal[t] & 0xFF)};
    for (int c = 0; c < 3; c++) {
      lowest[c] = std::min(lowest[c], rgb[c]);
      highest[c] = std::max(highest[c], rgb[c]);
    }
  }
  EXPECT_EQ(writtenBelowMiddle, 0);
  EXPECT_GE(lowest[2], 120);
  for (int c = 0; c < 2; c++) EXPECT_GE(highest[c] - lowest[c], 24) << "channel " << c;
}

// The smoke's puff: clear along the square's edges (no sprite shows its outline), opaque at the
// centre, and its colour stored multiplied by its alpha (the renderer adds the source colour to
// what lies behind, so a clear texel must add nothing).
TEST_F(TextureBuild, APuffIsRoundAndSoftWithItsColourMultipliedByItsAlpha) {
  const fs::path description = dir_.WriteFile("puff.txt", "puff_ca.taa 64 dxt5 puff 5 100 100 100 240 240 240\n");
  std::string errors;
  ASSERT_EQ(Run(description.string(), &errors), 0) << errors;
  const std::vector<uint8_t> image = ReadBytes(dir_.Path() / "images" / "puff_ca.taa.rgba");
  ASSERT_EQ(image.size(), 8u + 64u * 64u * 4u);
  auto texel = [&](int x, int y) { return &image[8 + (static_cast<size_t>(y) * 64 + x) * 4]; };
  for (int i = 0; i < 64; i++)
    for (const uint8_t* t : {texel(i, 0), texel(i, 63), texel(0, i), texel(63, i)}) EXPECT_EQ(t[3], 0) << i;
  EXPECT_GT(texel(32, 32)[3], 200);
  int partly = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const uint8_t* t = texel(x, y);
      for (int c = 0; c < 3; c++) EXPECT_LE(t[c], t[3] + 1) << x << " " << y;
      partly += t[3] > 20 && t[3] < 235;
    }
  EXPECT_GT(partly, 64 * 64 / 10);  // a soft rim, not a hard disc
}

// The peripheral cues' marker: a clean disc, opaque out to half its radius, clear at the
// square's edges, white multiplied by its alpha (the side colours tint it).
TEST_F(TextureBuild, ACueIsAnOpaqueDiscFadingToClearWithItsColourMultipliedByItsAlpha) {
  const fs::path description = dir_.WriteFile("cue.txt", "cue_ca.taa 64 dxt5 cue 70\n");
  std::string errors;
  ASSERT_EQ(Run(description.string(), &errors), 0) << errors;
  const std::vector<uint8_t> image = ReadBytes(dir_.Path() / "images" / "cue_ca.taa.rgba");
  ASSERT_EQ(image.size(), 8u + 64u * 64u * 4u);
  auto texel = [&](int x, int y) { return &image[8 + (static_cast<size_t>(y) * 64 + x) * 4]; };
  for (int i = 0; i < 64; i++)
    for (const uint8_t* t : {texel(i, 0), texel(i, 63), texel(0, i), texel(63, i)}) EXPECT_EQ(t[3], 0) << i;
  EXPECT_EQ(texel(32, 32)[3], 255);
  EXPECT_EQ(texel(32 + 7, 32)[3], 255);  // well inside half the radius (about 14.7 texels)
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const uint8_t* t = texel(x, y);
      for (int c = 0; c < 3; c++) EXPECT_NEAR(t[c], t[3], 1) << x << " " << y;
    }
}

// The weapon cursor's crosshair: four bars from the rim towards the centre, a clear gap round
// the centre where the target shows, clear corners; white multiplied by its alpha.
TEST_F(TextureBuild, ACrossHasFourBarsAndAClearCentreWithItsColourMultipliedByItsAlpha) {
  const fs::path description = dir_.WriteFile("cross.txt", "cross_ca.taa 64 dxt5 cross 71\n");
  std::string errors;
  ASSERT_EQ(Run(description.string(), &errors), 0) << errors;
  const std::vector<uint8_t> image = ReadBytes(dir_.Path() / "images" / "cross_ca.taa.rgba");
  ASSERT_EQ(image.size(), 8u + 64u * 64u * 4u);
  auto alpha = [&](int x, int y) { return image[8 + (static_cast<size_t>(y) * 64 + x) * 4 + 3]; };
  // The bars, a quarter of the side off the centre each way; the centre and a corner clear.
  for (const auto& [x, y] : {std::pair{32, 16}, std::pair{32, 47}, std::pair{16, 32}, std::pair{47, 32}}) {
    EXPECT_EQ(alpha(x, y), 255) << x << " " << y;
  }
  for (const auto& [x, y] : {std::pair{32, 32}, std::pair{36, 32}, std::pair{32, 36}, std::pair{4, 4}, std::pair{16, 16}}) {
    EXPECT_EQ(alpha(x, y), 0) << x << " " << y;
  }
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const uint8_t* t = &image[8 + (static_cast<size_t>(y) * 64 + x) * 4];
      for (int c = 0; c < 3; c++) EXPECT_NEAR(t[c], t[3], 1) << x << " " << y;
    }
}

TEST_F(TextureBuild, BadDescriptionsAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"a.tac 100 dxt1 grass\n", "power of two"},
      {"a.tac 64 dxt3 grass\n", "dxt1 or dxt5"},
      {"a.tac 64 dxt1 marble\n", "unknown kind"},
      {"a.tac 64 dxt5 leaves\n", ".taa"},
      {"# fine\na.tac 64 dxt1 grass 1 2\n", "three numbers"},
      {"a.tac 64\n", "NAME SIZE FORMAT KIND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string description = dir_.WriteFile("bad.txt", c.text).string();
    std::string errors;
    EXPECT_EQ(Run(description, &errors), 1);
    EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
    EXPECT_NE(errors.find("bad.txt:"), std::string::npos) << errors;
  }
}

}  // namespace
