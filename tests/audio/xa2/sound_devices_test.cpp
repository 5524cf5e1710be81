// The outputs the sound system commits into: the pull device mixes only what the test advanced
// it by, so a test waits for state and never for time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/xa2/sound_system_xa2.hpp"
#include "platform/sound/mixer.hpp"

TEST(SoundDevices, ThePullDeviceMixesExactlyWhatItWasAdvancedBy) {
  auto* pull = new PullSink;  // owned by the system
  std::vector<uint8_t> file = {'W', 'S', 'S', '0', 0, 0, 0, 0};
  // PCM, mono, 22050 Hz, 44100 bytes a second, block 2, 16 bits, extra 0; then 100 samples of 700.
  const uint8_t format[18] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 0, 0};
  file.insert(file.end(), format, format + 18);
  for (int i = 0; i < 100; i++) {
    file.push_back(700 & 0xFF);
    file.push_back(700 >> 8);
  }
  SoundSystemXA2 system(std::unique_ptr<SoundSink>(pull), [&](const char*, std::vector<uint8_t>* bytes) {
    *bytes = file;
    return true;
  });
  system.SetWaveVolume(10.0f / 1.5f);  // an effects gain of 1
  Ref<AbstractWave> wave = system.CreateWave("beep.wss", Vector3(), Vector3(), 1.0f, 1.0f, 1.0f, false, false);
  system.Commit();
  system.Commit();
  EXPECT_TRUE(pull->Written().empty()) << "nothing mixes before the clock is advanced";
  // Frames of a left and a right sample; a wave without a place sounds on both alike.
  pull->Advance(60);
  system.Commit();
  ASSERT_EQ(pull->Written().size(), 120u);
  EXPECT_EQ(pull->Written()[0], 700);
  EXPECT_EQ(pull->Written()[1], 700);
  EXPECT_FALSE(wave->IsTerminated());
  pull->Advance(50);
  system.Commit();
  ASSERT_EQ(pull->Written().size(), 220u);
  EXPECT_EQ(pull->Written()[199], 700);
  EXPECT_EQ(pull->Written()[200], 0);
  EXPECT_TRUE(wave->IsTerminated());
  EXPECT_EQ(system.OutputSamples(), 110);
}

TEST(SoundDevices, TheNullDeviceCountsRealTimeInWholeSamples) {
  NullSink sink;
  EXPECT_EQ(sink.Due(0.5, 1000), 250u) << "at most a quarter second at once";
  EXPECT_EQ(sink.Due(0.0015, 1000), 1u);
  EXPECT_EQ(sink.Due(0.0015, 1000), 2u) << "the fraction is carried over";
  EXPECT_EQ(sink.Due(-1.0, 1000), 0u);
}

namespace devices_test {

// A ".wss" of 64 mono samples at 22050 Hz rising by `step`.
std::vector<uint8_t> Ramp(int step) {
  std::vector<uint8_t> file = {'W', 'S', 'S', '0', 0, 0, 0, 0};
  const uint8_t format[18] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 0, 0};
  file.insert(file.end(), format, format + 18);
  for (int i = 0; i < 64; i++) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(i * step));
    file.push_back(static_cast<uint8_t>(v & 0xFF));
    file.push_back(static_cast<uint8_t>(v >> 8));
  }
  return file;
}

}  // namespace devices_test

// The listener at the origin looking along +z: a wave 10 m to his left sounds on the left
// channel alone, one ahead and to the right mostly on the right; the frames rendered on the pull
// device are the golden's (SIM_UPDATE_GOLDENS=1 writes it anew).
TEST(SoundDevices, PositionedWavesArePlacedBetweenTheChannelsAsTheGoldenShows) {
  auto* pull = new PullSink;
  const std::vector<uint8_t> left = devices_test::Ramp(100);
  const std::vector<uint8_t> right = devices_test::Ramp(-30);
  SoundSystemXA2 system(std::unique_ptr<SoundSink>(pull), [&](const char* name, std::vector<uint8_t>* bytes) {
    *bytes = std::string(name) == "left.wss" ? left : right;
    return true;
  });
  system.SetWaveVolume(10.0f / 1.5f);
  system.SetListener(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
  // Volume 50 at 10 m: a gain of a half.
  Ref<AbstractWave> a = system.CreateWave("left.wss", Vector3(-10, 0, 0), Vector3(), 50.0f, 1.0f, 1.0f, false, true);
  Ref<AbstractWave> b = system.CreateWave("right.wss", Vector3(6, 0, 8), Vector3(), 100.0f, 1.0f, 1.0f, false, true);
  EXPECT_FLOAT_EQ(system.Pan(*a), -1.0f);
  EXPECT_FLOAT_EQ(system.Pan(*b), 0.6f);
  pull->Advance(64);
  system.Commit();
  const std::vector<int16_t>& out = pull->Written();
  ASSERT_EQ(out.size(), 128u);
  double leftEnergy = 0.0;
  double rightEnergy = 0.0;
  std::string text;
  for (size_t i = 0; i < 64; i++) {
    text += std::to_string(out[2 * i]) + " " + std::to_string(out[2 * i + 1]) + "\n";
  }
  for (size_t i = 0; i < 64; i++) {
    leftEnergy += std::abs(out[2 * i]);
    rightEnergy += std::abs(out[2 * i + 1]);
  }
  EXPECT_GT(leftEnergy, rightEnergy);
  EXPECT_EQ(out[2 * 10], 10 * 100 / 2 + static_cast<int>(std::lround(-300 * 0.4))) << "the left side of frame 10";
  EXPECT_EQ(out[2 * 10 + 1], -300) << "the right side of frame 10";
  const std::string golden = std::string(AUDIO_GOLDEN_DIR) + "/positioned_waves.txt";
  if (const char* update = std::getenv("SIM_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    std::ofstream(golden, std::ios::binary) << text;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in.good()) << golden;
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, expected);
}
