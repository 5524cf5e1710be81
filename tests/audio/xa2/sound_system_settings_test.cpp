// The sound system's user settings: volumes and their gains, the voice budget, the profile
// keys, wave durations and the sound-data cache.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "audio/xa2/sound_system_xa2.hpp"
#include "config/files/param_file.hpp"
#include "platform/sound/mixer.hpp"
#include "support/recording_frame_functions.hpp"

namespace settings_test {

// Low byte first, as the file format wants; the casts drop whatever lies above bit 15, so a
// negative sample passed as uint16_t keeps its bit pattern.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}
// "WSS0", packing 0, the format record (PCM, channels, rate, bytes a second, block, 16 bits,
// extra 0), then `frames` frames of `value`.
std::vector<uint8_t> Wss(uint16_t channels, uint32_t rate, uint16_t block, size_t frames, int16_t value = 1000) {
  std::vector<uint8_t> out = {'W', 'S', 'S', '0'};
  Put32(out, 0);
  Put16(out, 1);
  Put16(out, channels);
  Put32(out, rate);
  // A rate or block of 0 makes this field 0 as well, which is how the duration test builds its bad
  // headers.
  Put32(out, rate * block);
  Put16(out, block);
  Put16(out, 16);
  Put16(out, 0);
  for (size_t i = 0; i < frames * channels; i++) Put16(out, static_cast<uint16_t>(value));
  return out;
}

// Each Write replaces the one before, so `last` holds only the newest block and a test sees the
// effect of its latest mix alone.
class LastSink : public SoundSink {
public:
  void Write(const int16_t* samples, size_t count) override { last.assign(samples, samples + count); }
  std::vector<int16_t> last;
};

class SoundSystemSettings : public ::testing::Test {
protected:
  // files_ is searched at each load, so a test may add or erase files after the system is made; a
  // name not in the map makes the load fail. files_ and sink_ are declared before system_ so that
  // they are ready when it is built and the map outlives it.
  SoundSystemSettings()
      : sink_(new LastSink),
        system_(std::unique_ptr<SoundSink>(sink_), [this](const char* name, std::vector<uint8_t>* bytes) {
          auto found = files_.find(name);
          if (found == files_.end()) return false;
          *bytes = found->second;
          return true;
        }) {}
  std::map<std::string, std::vector<uint8_t>> files_;
  LastSink* sink_;  // owned by the system
  SoundSystemXA2 system_;
};

}  // namespace settings_test

using settings_test::SoundSystemSettings;

// A gain is the volume times 0.15: the default 8.5 gives 1.275, and 10 gives 1.5.
TEST_F(SoundSystemSettings, VolumesGiveGainsOfTheirKindToLiveWaves) {
  EXPECT_FLOAT_EQ(system_.GetWaveVolume(), 8.5f);
  EXPECT_FLOAT_EQ(system_.GetEffectsGain(), 8.5f * 0.15f);
  // Pairs each setter with the getter of its gain through member pointers, so one loop covers the
  // four kinds.
  struct Case {
    void (SoundSystemXA2::*set)(float);
    float (SoundSystemXA2::*gain)() const;
  };
  const Case cases[] = {{&SoundSystemXA2::SetWaveVolume, &SoundSystemXA2::GetEffectsGain},
                        {&SoundSystemXA2::SetSpeechVolume, &SoundSystemXA2::GetSpeechGain},
                        {&SoundSystemXA2::SetCDVolume, &SoundSystemXA2::GetMusicGain},
                        {&SoundSystemXA2::SetVoNVolume, &SoundSystemXA2::GetVoNGain}};
  for (const Case& c : cases) {
    (system_.*c.set)(10.0f);
    EXPECT_FLOAT_EQ((system_.*c.gain)(), 1.5f);
    (system_.*c.set)(0.0f);
    EXPECT_EQ((system_.*c.gain)(), 0.0f) << "silent, with no floor";
  }
  // A playing wave follows the volume of its kind: speech for kinds 1 and 3.
  files_["talk.wss"] = settings_test::Wss(1, 22050, 2, 22050);
  system_.SetSpeechVolume(10.0f);
  // With effects silenced, the wave can be heard only if kind 3 takes the speech gain.
  system_.SetWaveVolume(0.0f);
  Ref<AbstractWave> talk = system_.CreateWave("talk.wss", Vector3(), Vector3(), 1.0f, 1.0f, 1.0f, true, false);
  talk->SetKind(3, 0.0f);
  system_.MixFor(0.01);
  ASSERT_FALSE(sink_->last.empty());
  // Samples of 1000 at a gain of 10 * 0.15 = 1.5. At volume 2 the gain is 0.3, hence 300 below
  // from the same wave, without restarting it.
  EXPECT_EQ(sink_->last.back(), 1500);
  system_.SetSpeechVolume(2.0f);
  system_.MixFor(0.01);
  EXPECT_EQ(sink_->last.back(), 300);
  // Changing the kind of a playing wave moves it to the other gain by the next mix.
  talk->SetKind(0, 0.0f);
  system_.MixFor(0.01);
  EXPECT_EQ(sink_->last.back(), 0) << "an effect at effects volume 0";
}

// In the second case volumeVoN is missing, so the three volumes given are passed over and all four
// take their defaults. The sample count is read regardless of that and kept within 16 to 128: 200
// becomes 128 and 3 becomes 16.
TEST_F(SoundSystemSettings, TheProfileSetsVolumesOnlyWhenAllFourAreThere) {
  struct Case {
    const char* profile;
    float cd, fx, speech, von;
    int maxSamples;
    float threshold;
  };
  const Case cases[] = {
      {"volumeCD=1; volumeFX=2; volumeSpeech=3; volumeVoN=4; maxSamplesPlayed=200; vonRecThreshold=0.1;", 1, 2, 3,
       4, 128, 0.1f},
      {"volumeCD=1; volumeFX=2; volumeSpeech=3; maxSamplesPlayed=3;", 6.5f, 8.5f, 5.5f, 6.5f, 16, 0.03f},
      {"", 6.5f, 8.5f, 5.5f, 6.5f, 32, 0.03f},
  };
  for (const Case& c : cases) {
    ParamFile profile;
    ASSERT_EQ(config_test::ParseText(profile, c.profile), 0);
    // 9 is no case's expected CD volume, so a load that merely left the old value standing would
    // fail.
    system_.SetCDVolume(9.0f);
    system_.LoadConfig(profile);
    EXPECT_FLOAT_EQ(system_.GetCDVolume(), c.cd) << c.profile;
    EXPECT_FLOAT_EQ(system_.GetWaveVolume(), c.fx) << c.profile;
    EXPECT_FLOAT_EQ(system_.GetSpeechVolume(), c.speech) << c.profile;
    EXPECT_FLOAT_EQ(system_.GetVoNVolume(), c.von) << c.profile;
    EXPECT_EQ(system_.GetMaxSamplesPlayed(), c.maxSamples) << c.profile;
    EXPECT_FLOAT_EQ(system_.GetVoNRecThreshold(), c.threshold) << c.profile;
  }
  // What is saved reads back.
  system_.SetWaveVolume(3.25f);
  // 40 lies inside the 16 to 128 range and differs from the default 32, so it reads back unchanged
  // only if it was really saved.
  system_.SetMaxSamplesPlayed(40);
  ParamFile saved;
  system_.SaveConfig(saved);
  SoundSystemXA2 other;
  other.LoadConfig(saved);
  // Volumes load only as a full set of four, so this also shows that SaveConfig writes all of
  // them.
  EXPECT_FLOAT_EQ(other.GetWaveVolume(), 3.25f);
  EXPECT_EQ(other.GetMaxSamplesPlayed(), 40);
}

TEST_F(SoundSystemSettings, WaveDurationsComeFromTheHeader) {
  // 22050 frames at 44100 a second last 0.5 s; counting samples instead of frames would give 1 s
  // for the two channels.
  files_["stereo.wss"] = settings_test::Wss(2, 44100, 4, 22050);
  // A rate or a block size of 0 leaves nothing to divide by, so such a header is logged and
  // answered with the same 1 s as a missing file.
  files_["norate.wss"] = settings_test::Wss(1, 0, 2, 10);
  files_["noblock.wss"] = settings_test::Wss(1, 22050, 0, 10);
  test_support::RecordingFrameFunctions log;
  EXPECT_FLOAT_EQ(system_.GetWaveDuration("stereo.wss"), 0.5f);
  EXPECT_FLOAT_EQ(system_.GetWaveDuration("missing.wss"), 1.0f);
  EXPECT_TRUE(log.AnyContains("Cannot find a sound file missing.wss"));
  EXPECT_FLOAT_EQ(system_.GetWaveDuration("norate.wss"), 1.0f);
  EXPECT_TRUE(log.AnyContains("Bad header in file norate.wss"));
  EXPECT_FLOAT_EQ(system_.GetWaveDuration("noblock.wss"), 1.0f);
  EXPECT_TRUE(log.AnyContains("Bad header in file noblock.wss"));
}

// The loop makes 129 waves' files, s0 to s128, one more than the cache holds, so exactly one must
// go.
TEST_F(SoundSystemSettings, TheCacheKeepsTheLast128FilesUsed) {
  for (size_t i = 0; i <= SoundSystemXA2::kCacheSize; i++) {
    const std::string name = "s" + std::to_string(i) + ".wss";
    files_[name] = settings_test::Wss(1, 22050, 2, 4);
    system_.CreateWave(name.c_str(), Vector3(), Vector3(), 1.0f, 1.0f, 1.0f, false, false);
    // Using s0 again right after s5 moves it to the front, which leaves s1 as the oldest entry.
    if (i == 5) system_.CreateWave("s0.wss", Vector3(), Vector3(), 1.0f, 1.0f, 1.0f, false, false);
  }
  const std::vector<std::string> cached = system_.CachedFiles();
  ASSERT_EQ(cached.size(), SoundSystemXA2::kCacheSize);
  EXPECT_EQ(cached.front(), "s128.wss") << "the newest first";
  EXPECT_EQ(cached.back(), "s2.wss") << "s1 was the oldest; s0 was used again";
  // From the back the order is s2, s3, s4, s5, s0: the four files older than the second use of s0
  // lie behind it, which puts it at index 123.
  EXPECT_EQ(cached[cached.size() - 5], "s0.wss");
  // A file read from the cache is not read again.
  files_.erase("s128.wss");
  Ref<AbstractWave> again = system_.CreateWave("s128.wss", Vector3(), Vector3(), 1.0f, 1.0f, 1.0f, false, false);
  EXPECT_GT(again->Length(), 0.0f);
}
