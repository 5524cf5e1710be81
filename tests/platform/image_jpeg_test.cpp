// JPEG decoding from memory: the bounds of the caller's buffer and the refusals. The decoded
// texels themselves are checked against libjpeg's own decode by the JPEG texture tests.

#include "platform/image/jpeg.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace {

// A 40 x 24 colour picture and a 40 x 24 CMYK one, written by Pillow; empty when python3 with
// PIL is missing.
std::vector<std::vector<uint8_t>> MakeJpegs(const std::string& dir) {
  // The script writes both pictures into the directory given as its first argument. The gradients
  // stay within a byte: at x = 39, y = 23 they reach 234, 230 and 248.
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.new('RGB', (40, 24))\n"
      "im.putdata([(x * 6, y * 10, (x + y) * 4) for y in range(24) for x in range(40)])\n"
      "im.save(sys.argv[1] + '/rgb.jpg', quality=90)\n"
      "im.convert('CMYK').save(sys.argv[1] + '/cmyk.jpg', quality=90)\n";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before python reads it.
  std::ofstream(dir + "/make.py") << script;
  const char* python = std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3";
  const std::string command = std::string(python) + " '" + dir + "/make.py' '" + dir + "' >/dev/null 2>&1";
  // A missing interpreter and a missing PIL both end in a nonzero status; the empty result makes
  // the caller skip instead of fail.
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::vector<uint8_t>> files;
  for (const char* name : {"/rgb.jpg", "/cmyk.jpg"}) {
    std::ifstream in(dir + name, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

TEST(ImageJpeg, ScaledDecodesStayInsideTheCallersBuffer) {
  test_support::TempDir dir;
  const std::vector<std::vector<uint8_t>> files = MakeJpegs(dir.Str());
  if (files.empty()) GTEST_SKIP() << "python3 with PIL (Pillow) is not installed: no JPEG fixtures";
  for (const std::vector<uint8_t>& file : files) {
    platform::JpegInfo info;
    std::string error;
    ASSERT_TRUE(platform::ReadJpegInfo(file.data(), file.size(), info, error)) << error;
    EXPECT_EQ(info.width, 40);
    EXPECT_EQ(info.height, 24);
    // The channel count in the trace tells which of the two pictures a failure belongs to.
    SCOPED_TRACE(info.channels);
    // Sides round up: 40 x 24 at 1/8 is 5 x 3, at 1/16 not offered.
    const struct {
      int denominator, width, height;
    } scales[] = {{1, 40, 24}, {2, 20, 12}, {4, 10, 6}, {8, 5, 3}};
    for (const auto& scale : scales) {
      SCOPED_TRACE(scale.denominator);
      // Output is three bytes per pixel for the CMYK picture as well; at 1/8 that is 5 x 3 x 3 =
      // 45 bytes.
      const size_t needed = static_cast<size_t>(scale.width * scale.height * 3);
      // The 16 bytes past the end are a guard. The decoder is told only of the needed size, so a
      // changed guard byte means it wrote beyond its limit.
      std::vector<uint8_t> buffer(needed + 16, 0xAB);
      platform::JpegScaledSize decoded;
      ASSERT_TRUE(platform::DecodeJpegRgb(file.data(), file.size(), scale.denominator, buffer.data(), needed, decoded,
                                          error))
          << error;
      EXPECT_EQ(decoded.width, scale.width);
      EXPECT_EQ(decoded.height, scale.height);
      for (size_t i = needed; i < buffer.size(); i++) ASSERT_EQ(buffer[i], 0xAB);
      // One byte short: refused, nothing written.
      std::fill(buffer.begin(), buffer.end(), 0xAB);
      EXPECT_FALSE(platform::DecodeJpegRgb(file.data(), file.size(), scale.denominator, buffer.data(), needed - 1,
                                           decoded, error));
      // The text is checked so that a refusal for some other reason cannot pass as the size check.
      EXPECT_NE(error.find("does not fit"), std::string::npos) << error;
      for (uint8_t byte : buffer) ASSERT_EQ(byte, 0xAB);
    }
    // Room for the full-size picture, 2880 bytes, so the two refusals below come from the
    // denominators 16 and 3 and not from a lack of space.
    std::vector<uint8_t> buffer(40 * 24 * 3);
    platform::JpegScaledSize decoded;
    EXPECT_FALSE(platform::DecodeJpegRgb(file.data(), file.size(), 16, buffer.data(), buffer.size(), decoded, error));
    EXPECT_FALSE(platform::DecodeJpegRgb(file.data(), file.size(), 3, buffer.data(), buffer.size(), decoded, error));
  }
}

TEST(ImageJpeg, DataThatIsNoJpegIsRefusedWithAMessage) {
  const std::vector<std::vector<uint8_t>> cases = {
      {},                                              // nothing
      {'G', 'I', 'F', '8', '9', 'a', 0, 0},            // another format
      {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'},  // a header cut short
  };
  for (const std::vector<uint8_t>& data : cases) {
    platform::JpegInfo info;
    std::string error;
    // For the empty case data() may be null with a size of 0, and both functions have to refuse
    // that without reading.
    EXPECT_FALSE(platform::ReadJpegInfo(data.data(), data.size(), info, error));
    EXPECT_FALSE(error.empty());
    // Enough for a single pixel; no case gets as far as needing more.
    uint8_t pixel[3];
    platform::JpegScaledSize decoded;
    EXPECT_FALSE(platform::DecodeJpegRgb(data.data(), data.size(), 1, pixel, sizeof(pixel), decoded, error));
  }
}

}  // namespace
