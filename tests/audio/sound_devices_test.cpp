// The outputs a mixing system commits into: the pull device mixes only what the test advanced
// it by, so a test waits for state and never for time.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/mixing_sound_system.hpp"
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
  MixingSoundSystem system(std::unique_ptr<SoundSink>(pull), [&](const char*, std::vector<uint8_t>* bytes) {
    *bytes = file;
    return true;
  });
  system.SetWaveVolume(10.0f / 1.5f);  // an effects gain of 1
  Ref<AbstractWave> wave = system.CreateWave("beep.wss", Vector3(), Vector3(), 1.0f, 1.0f, 1.0f, false, false);
  system.Commit();
  system.Commit();
  EXPECT_TRUE(pull->Written().empty()) << "nothing mixes before the clock is advanced";
  pull->Advance(60);
  system.Commit();
  ASSERT_EQ(pull->Written().size(), 60u);
  EXPECT_EQ(pull->Written().front(), 700);
  EXPECT_FALSE(wave->IsTerminated());
  pull->Advance(50);
  system.Commit();
  ASSERT_EQ(pull->Written().size(), 110u);
  EXPECT_EQ(pull->Written()[99], 700);
  EXPECT_EQ(pull->Written()[100], 0);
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
