// The JPEG texture source on files Pillow writes at test time (skipped when python3 with PIL is
// missing), each level checked against libjpeg's own scaled decode of the same file.

#include "render/textures/texture_jpeg.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// Writes the fixtures with Pillow: a 512 x 512 colour picture with detail at every scale, a
// 300 x 256 one, a 256 x 256 grey one, a 128 x 128 CMYK one and a 16 x 8 one.
bool MakeFixtures(const std::string& dir) {
  // Each channel follows its own formula of x and y, so swapped channels, shifted rows or a wrong
  // scale change the decoded values.
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "d = sys.argv[1]\n"
      "def picture(w, h):\n"
      "    im = Image.new('RGB', (w, h))\n"
      "    im.putdata([((x * 7 + y) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256) for y in range(h) for x in range(w)])\n"
      "    return im\n"
      "picture(512, 512).save(d + '/rgb512.jpg', quality=90)\n"
      "picture(300, 256).save(d + '/odd300.jpg', quality=90)\n"
      "picture(256, 256).convert('L').save(d + '/grey256.jpg', quality=90)\n"
      "picture(128, 128).convert('CMYK').save(d + '/cmyk128.jpg', quality=90)\n"
      "picture(16, 8).save(d + '/small16x8.jpg', quality=90)\n";
  const std::string scriptPath = dir + "/make.py";
  // The stream closes at the end of this statement, so the interpreter finds the complete script.
  std::ofstream(scriptPath) << script;
  // Debian's interpreter, which the python3-pil package serves, before any other on the path.
  const char* python = std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3";
  const std::string command = std::string(python) + " '" + scriptPath + "' '" + dir + "' >/dev/null 2>&1";
  // A missing interpreter, a failing PIL import and an error while saving all give a nonzero
  // status, which the fixture turns into a skip. The output is discarded, so the reason is not
  // shown.
  return std::system(command.c_str()) == 0;
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The peer: libjpeg's scaled decode to RGB (CMYK files through the inverted-CMYK formula).
struct PeerImage {
  int width = 0;
  int height = 0;
  // Rows from top to bottom without padding, three bytes a pixel, so pixel (x, y) starts at (y *
  // width + x) * 3.
  std::vector<uint8_t> rgb;
};

// Meant for files known to be good: the standard error manager ends the process on a fatal
// decoding error instead of returning.
PeerImage PeerDecode(const std::vector<uint8_t>& file, int denominator) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  // The error manager must be in place before the decompressor is created, since creation already
  // reports problems through it.
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.num_components == 4;
  // Reading the header sets default output parameters, so colour space and scale have to be
  // changed after it and before jpeg_start_decompress, which fixes the output size. The grey file
  // is expanded to RGB here, with three equal channels.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(denominator);
  jpeg_start_decompress(&cinfo);
  PeerImage image;
  image.width = static_cast<int>(cinfo.output_width);
  image.height = static_cast<int>(cinfo.output_height);
  const int channels = cinfo.output_components;
  std::vector<uint8_t> row(static_cast<size_t>(image.width * channels));
  // Each call delivers one row and advances output_scanline. All rows have to be read before
  // jpeg_finish_decompress, which treats an early end as an error.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (int x = 0; x < image.width; x++) {
      const uint8_t* p = &row[static_cast<size_t>(x * channels)];
      // The inverted CMYK values act as brightness, so each colour is scaled by the fourth channel
      // and rounded: 200 with 128 gives 200 * 128 / 255 = 100.4, stored as 100.
      for (int c = 0; c < 3; c++) image.rgb.push_back(cmyk ? static_cast<uint8_t>(p[c] * p[3] / 255.0 + 0.5) : p[c]);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return image;
}

class JpegSourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running. Each test has its own directory, so
    // the pictures are made anew every time.
    if (!MakeFixtures(dir_.Str())) GTEST_SKIP() << "python3 with PIL (Pillow) is not installed: no JPEG fixtures";
  }
  std::string Path(const char* name) const { return dir_.Str() + "/" + name; }

  test_support::TempDir dir_;
};

TEST_F(JpegSourceTest, LevelsMatchTheLibrarysScaledDecode) {
  struct Case {
    const char* file;
    int side;
    // Only the CMYK picture is expected to log an "Unsupported" line, and it must still decode.
    bool logsUnsupported;
  } cases[] = {{"rgb512.jpg", 512, false}, {"grey256.jpg", 256, false}, {"cmyk128.jpg", 128, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test_support::RecordingFrameFunctions log;
    // Through the factory the name chooses, as the texture bank finds it.
    ITextureSourceFactory* factory = FindTextureSourceFactory(Path(c.file).c_str());
    ASSERT_EQ(factory, &TextureSourceJPEGFactory::Instance());
    MipmapInfo levels[16];
    // Create returns an object the caller owns, and fills the level records as it goes.
    std::unique_ptr<ITextureSource> source(factory->Create(Path(c.file).c_str(), levels, 16));
    ASSERT_TRUE(source);
    EXPECT_EQ(log.AnyContains("Unsupported"), c.logsUnsupported);
    ASSERT_EQ(source->GetMipmapCount(), 4);
    EXPECT_EQ(levels[4].width, 0);  // no record beyond the count
    const std::vector<uint8_t> file = ReadBytes(Path(c.file));
    for (int level = 0; level < 4; level++) {
      SCOPED_TRACE(level);
      // Level n is the picture at 1/2^n scale: 512, 256, 128 and 64 for the largest file, matched
      // by peer denominators 1, 2, 4 and 8.
      const int side = c.side >> level;
      ASSERT_EQ(levels[level].width, side);
      ASSERT_EQ(levels[level].height, side);
      const PeerImage peer = PeerDecode(file, 1 << level);
      ASSERT_EQ(peer.width, side);
      for (PixelFormat format : {PixelFormat::ARGB1555, PixelFormat::RGB565}) {
        // A copy, so the format and pitch set for this pass do not alter the record the next
        // format starts from.
        MipmapInfo info = levels[level];
        info.destinationFormat = format;
        info.pitch = static_cast<int16_t>(side * 2);
        // The filler has its top bit clear, so an ARGB1555 texel that was never written fails the
        // alpha check below.
        std::vector<uint16_t> texels(static_cast<size_t>(side * side), 0x1234);
        ASSERT_TRUE(source->GetMipmapData(texels.data(), info, level, 0));
        // Each channel keeps its top bits: exactly the peer's bytes truncated to the channel
        // widths (a rounding to nearest moves a channel by one step).
        int worst = 0;
        for (int i = 0; i < side * side; i++) {
          const uint8_t* rgb = &peer.rgb[static_cast<size_t>(i * 3)];
          const uint16_t t = texels[static_cast<size_t>(i)];
          int got[3];
          int want[3];
          if (format == PixelFormat::ARGB1555) {
            ASSERT_EQ(t & 0x8000, 0x8000);
            got[0] = (t >> 10) & 31, got[1] = (t >> 5) & 31, got[2] = t & 31;
            // Truncation and rounding differ even for small values: byte 6 gives 6 >> 3 = 0, while
            // rounding 6 * 31 / 255 = 0.73 would give 1.
            want[0] = rgb[0] >> 3, want[1] = rgb[1] >> 3, want[2] = rgb[2] >> 3;
          } else {
            got[0] = t >> 11, got[1] = (t >> 5) & 63, got[2] = t & 31;
            // Green has six bits in RGB565, so it drops two bits where red and blue drop three:
            // 200 becomes 50 in green and 25 in the others.
            want[0] = rgb[0] >> 3, want[1] = rgb[1] >> 2, want[2] = rgb[2] >> 3;
          }
          for (int k = 0; k < 3; k++) worst = std::max(worst, std::abs(got[k] - want[k]));
        }
        EXPECT_EQ(worst, 0);
      }
    }
  }
}

TEST_F(JpegSourceTest, SidesThatAreNotPowersOfTwoAreRefused) {
  test_support::RecordingFrameFunctions log;
  MipmapInfo levels[16];
  // One bad side is enough: 256 is a power of two and 300 is not.
  EXPECT_EQ(TextureSourceJPEGFactory::Instance().Create(Path("odd300.jpg").c_str(), levels, 16), nullptr);
  const std::string expected = "Image " + Path("odd300.jpg") + ": dimensions 300x256 not 2^n";
  // Asserted before the first element is read, and it also rules out a second warning for the same
  // refusal.
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_EQ(log.Warnings()[0], expected);
}

TEST_F(JpegSourceTest, LevelFourIsUnsupportedAndTheCountFollowsTheRecords) {
  test_support::RecordingFrameFunctions log;
  MipmapInfo levels[16];
  std::unique_ptr<ITextureSource> source(TextureSourceJPEGFactory::Instance().Create(Path("rgb512.jpg").c_str(), levels, 16));
  ASSERT_TRUE(source);
  std::vector<uint16_t> texels(32 * 32);
  MipmapInfo info;
  info.width = info.height = 32;
  // Levels 0 to 3 exist, so 4 is the first one past the end. The buffer still has the 32 x 32
  // texels such a level would need.
  EXPECT_FALSE(source->GetMipmapData(texels.data(), info, 4, 0));
  EXPECT_TRUE(log.AnyContains("Unsupported JPG mipmap (4) in " + Path("rgb512.jpg")));
  // Fewer levels asked for: the count is what was written.
  MipmapInfo two[2];
  // The array has two records, and the limit passed with it keeps Create from writing a third.
  std::unique_ptr<ITextureSource> limited(TextureSourceJPEGFactory::Instance().Create(Path("rgb512.jpg").c_str(), two, 2));
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->GetMipmapCount(), 2);
  // 16 x 8: the half-scale level would be 8 x 4, so only one level exists.
  MipmapInfo small[16];
  std::unique_ptr<ITextureSource> tiny(TextureSourceJPEGFactory::Instance().Create(Path("small16x8.jpg").c_str(), small, 16));
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->GetMipmapCount(), 1);
  EXPECT_EQ(small[0].width, 16);
  EXPECT_EQ(small[0].height, 8);
  EXPECT_EQ(small[1].width, 0);
}

TEST_F(JpegSourceTest, RowsFollowThePitchAndNothingIsWrittenPastThem) {
  MipmapInfo levels[16];
  std::unique_ptr<ITextureSource> source(TextureSourceJPEGFactory::Instance().Create(Path("rgb512.jpg").c_str(), levels, 16));
  ASSERT_TRUE(source);
  MipmapInfo info = levels[3];  // 64 x 64
  info.destinationFormat = PixelFormat::ARGB1555;
  // 64 texels of two bytes fill 128 bytes, and 16 bytes of padding make the pitch 144.
  info.pitch = 64 * 2 + 16;
  // 64 rows of 144 bytes plus 64 guard bytes, all preset to 0xAB so that a stray write shows.
  std::vector<uint8_t> buffer(static_cast<size_t>(info.pitch) * 64 + 64, 0xAB);
  ASSERT_TRUE(source->GetMipmapData(buffer.data(), info, 3, 0));
  const PeerImage peer = PeerDecode(ReadBytes(Path("rgb512.jpg")), 8);
  for (int y = 0; y < 64; y++) {
    const uint8_t* row = &buffer[static_cast<size_t>(y * info.pitch)];
    uint16_t first;
    // Copied out of the byte buffer because reading it through a uint16_t pointer would break the
    // aliasing rules.
    std::memcpy(&first, row, 2);
    const uint8_t* rgb = &peer.rgb[static_cast<size_t>(y * 64 * 3)];
    EXPECT_EQ(first, 0x8000 | ((rgb[0] >> 3) << 10) | ((rgb[1] >> 3) << 5) | (rgb[2] >> 3)) << y;
    // Bytes 128 to 143 of each row are padding and must keep the filler.
    for (int pad = 128; pad < info.pitch; pad++) ASSERT_EQ(row[pad], 0xAB) << y;
  }
  for (size_t i = static_cast<size_t>(info.pitch) * 64; i < buffer.size(); i++) ASSERT_EQ(buffer[i], 0xAB);
  // A destination format the source does not write leaves the buffer alone.
  std::fill(buffer.begin(), buffer.end(), 0xAB);
  info.destinationFormat = PixelFormat::ARGB4444;
  // The call still reports success, so callers cannot tell from the result that no texels were
  // written.
  EXPECT_TRUE(source->GetMipmapData(buffer.data(), info, 3, 0));
  EXPECT_EQ(buffer[0], 0xAB);
}

// A plain test without the fixture, so it runs even where Pillow is missing.
TEST(JpegSource, DataThatIsNoJpegIsRefused) {
  test_support::RecordingFrameFunctions log;
  TextureSourceJPEG source("bad.jpg");
  MipmapInfo levels[4];
  // Begins as a JPEG does but breaks off inside the header.
  const uint8_t truncated[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'};
  EXPECT_FALSE(source.InitFromBytes(truncated, sizeof(truncated), levels, 4));
  EXPECT_EQ(source.GetMipmapCount(), 0);
  EXPECT_TRUE(log.AnyContains("Cannot read JPEG bad.jpg"));
  MipmapInfo info;
  info.width = info.height = 8;
  uint16_t texels[64] = {};
  // After a failed initialisation, asking for level data must fail as well.
  EXPECT_FALSE(source.GetMipmapData(texels, info, 0, 0));
  // A file that is missing: the factory gives null.
  EXPECT_EQ(TextureSourceJPEGFactory::Instance().Create("no_such_file.jpg", levels, 4), nullptr);
}

}  // namespace
