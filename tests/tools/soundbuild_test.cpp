// The sound writer (tools/soundbuild) run on the shipped description as the content build runs
// it: every file it lists is a ".wss" file as the sound streams read it (the "WSS0" magic, plain
// packing, a 16-bit mono format record and whole samples after byte 26), as long as the
// description says, audible and never clipped; the same description writes the same bytes
// again, and a broken line is refused with its line number.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_program.hpp"
#include "support/temp_dir.hpp"

namespace soundbuild_test {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

struct Described {
  std::string file;
  double seconds = 0.0;
};

// The "sound" lines of the description: file (with '/' for '\') and length.
std::vector<Described> DescribedSounds(const std::string& path) {
  std::vector<Described> sounds;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string keyword, name, kind;
    double seconds = 0.0;
    if (!(words >> keyword >> name >> kind >> seconds) || keyword != "sound") continue;
    for (char& c : name)
      if (c == '\\') c = '/';
    sounds.push_back({name, seconds});
  }
  return sounds;
}

class SoundBuild : public ::testing::Test {
protected:
  int Run(const std::string& description, const fs::path& out, std::string* errors = nullptr) {
    test_support::ChildProgram child;
    if (!child.Start({SIM_PYTHON, SIM_SOUNDBUILD, description, out.string()}, dir_.Str(), dir_.Str())) return -1;
    const int code = child.Wait();
    if (errors) *errors = child.Errors();
    return code;
  }
  test_support::TempDir dir_;
};

TEST_F(SoundBuild, TheShippedSoundsAreWholeMonoWavesOfTheirLength) {
  const fs::path out = dir_.Path() / "out";
  std::string errors;
  ASSERT_EQ(Run(SIM_SOUND_DESCRIPTION, out, &errors), 0) << errors;
  const std::vector<Described> sounds = DescribedSounds(SIM_SOUND_DESCRIPTION);
  ASSERT_GE(sounds.size(), 20u);
  for (const Described& sound : sounds) {
    SCOPED_TRACE(sound.file);
    const std::vector<uint8_t> b = ReadBytes(out / sound.file);
    ASSERT_GT(b.size(), 26u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "WSS0");
    EXPECT_EQ(b[4], 0) << "plain PCM, no delta packing";
    // The format record: PCM, one channel, 22050 Hz, 2 bytes a frame, 16 bits.
    EXPECT_EQ(U16(b, 8), 1);
    EXPECT_EQ(U16(b, 10), 1);
    EXPECT_EQ(U32(b, 12), 22050u);
    EXPECT_EQ(U32(b, 16), 44100u);
    EXPECT_EQ(U16(b, 20), 2);
    EXPECT_EQ(U16(b, 22), 16);
    const size_t data = b.size() - 26;
    EXPECT_EQ(data % 2, 0u);
    EXPECT_NEAR(static_cast<double>(data / 2) / 22050.0, sound.seconds, 1.0 / 22050.0);
    int peak = 0;
    for (size_t i = 26; i + 1 < b.size(); i += 2) {
      const int v = static_cast<int16_t>(U16(b, i));
      peak = std::max(peak, std::abs(v));
    }
    // Loud enough to be heard, and below full scale.
    EXPECT_GT(peak, 3000);
    EXPECT_LT(peak, 32767);
  }
  // A second run writes the same bytes.
  const fs::path again = dir_.Path() / "again";
  ASSERT_EQ(Run(SIM_SOUND_DESCRIPTION, again), 0);
  for (const Described& sound : sounds) EXPECT_EQ(ReadBytes(out / sound.file), ReadBytes(again / sound.file)) << sound.file;
}

// The sum of four-bit deltas, high nibble first, each nibble indexing the steps -8192, -4096,
// -2048, -1024, -512, -256, -64, 0, 64, 256, 512, 1024, 2048, 4096, 8192 (15 none), clamped.
std::vector<int> DecodeDeltas4(const std::vector<uint8_t>& b, size_t from) {
  static const int kSteps[16] = {-8192, -4096, -2048, -1024, -512, -256, -64, 0, 64, 256, 512, 1024, 2048, 4096, 8192, 0};
  std::vector<int> samples;
  int sum = 0;
  for (size_t i = from; i < b.size(); i++) {
    for (const int nibble : {b[i] >> 4, b[i] & 15}) {
      sum += kSteps[nibble];
      samples.push_back(std::clamp(sum, -32768, 32767));
    }
  }
  return samples;
}

TEST_F(SoundBuild, APackedSoundFollowsItsPlainWaveInFourBitDeltas) {
  const char* const line = "sound s.wss tone 0.5 601 from=210 to=170 buzz=0.3 decay=0.8 attack=0.05 gain=0.6";
  const fs::path plainText = dir_.Path() / "plain.txt";
  const fs::path packedText = dir_.Path() / "packed.txt";
  std::ofstream(plainText) << line << "\n";
  std::ofstream(packedText) << line << " pack=4\n";
  ASSERT_EQ(Run(plainText.string(), dir_.Path() / "plain"), 0);
  ASSERT_EQ(Run(packedText.string(), dir_.Path() / "packed"), 0);
  const std::vector<uint8_t> plain = ReadBytes(dir_.Path() / "plain" / "s.wss");
  const std::vector<uint8_t> packed = ReadBytes(dir_.Path() / "packed" / "s.wss");
  ASSERT_GT(packed.size(), 26u);
  EXPECT_EQ(U32(packed, 4), 4u) << "the packing word";
  EXPECT_EQ(std::vector<uint8_t>(packed.begin() + 8, packed.begin() + 26),
            std::vector<uint8_t>(plain.begin() + 8, plain.begin() + 26))
      << "the same format record";
  const size_t frames = (plain.size() - 26) / 2;
  EXPECT_EQ(packed.size() - 26, (frames + 1) / 2) << "two samples a byte";
  const std::vector<int> decoded = DecodeDeltas4(packed, 26);
  double error = 0.0;
  for (size_t i = 0; i < frames; i++) error += std::abs(decoded[i] - static_cast<int16_t>(U16(plain, 26 + 2 * i)));
  EXPECT_LT(error / static_cast<double>(frames), 300.0) << "the mean distance from the plain wave";

  std::string errors;
  std::ofstream(packedText) << "sound s.wss tone 0.5 601 pack=3\n";
  EXPECT_NE(Run(packedText.string(), dir_.Path() / "bad", &errors), 0);
  EXPECT_NE(errors.find("unknown packing 3"), std::string::npos) << errors;
}

TEST_F(SoundBuild, ABrokenLineIsRefusedWithItsNumber) {
  struct Case {
    const char* line;
    const char* why;
  };
  for (const Case& c : {Case{"sound a.wss hum 0.1 1", "unknown kind 'hum'"},
                        Case{"sound a.wss noise 9 1", "at most 5 seconds"},
                        Case{"sound a.wss noise 0.1 1 smooth", "'smooth' is not KEY=VALUE"},
                        Case{"sound a.wss noise", "expected 'sound FILE"}}) {
    const fs::path description = dir_.Path() / "broken.txt";
    std::ofstream(description) << "# one good line first\nsound ok.wss noise 0.05 1\n" << c.line << "\n";
    std::string errors;
    EXPECT_NE(Run(description.string(), dir_.Path() / "broken", &errors), 0) << c.line;
    EXPECT_NE(errors.find("broken.txt:3: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
  }
}

}  // namespace soundbuild_test
