// The distance filters and the mixing system's sound groups: the filters' parameters by
// distance, the shared calculators' memory of the last distance, the group's cone, its voice's
// life and the filter it sends its members, and what a filter does to the mixed output.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/audio_filters.hpp"
#include "audio/xa2/sound_system_xa2.hpp"
#include "audio/xa2/xa2_submix.hpp"
#include "platform/sound/mixer.hpp"

namespace sound_groups_test {

constexpr float kPi = 3.14159265f;

// The cut-off a radian frequency stands for at a sample rate.
float CutOff(float radian, float rate = 44100.0f) { return std::asin(radian / 2.0f) * rate / kPi; }

// A mono ".wss" at 22050 Hz: a square wave of period 2 (the highest frequency there is).
std::vector<uint8_t> Alternating(int samples) {
  // "WSS0", no compression; PCM, 1 channel, 22050 Hz, 44100 bytes/s, block 2, 16 bits.
  const uint8_t header[26] = {'W', 'S', 'S', '0', 0, 0, 0, 0, 1, 0, 1, 0, 0x22,
                              0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 0, 0};
  std::vector<uint8_t> file(header, header + 26);
  for (int i = 0; i < samples; i++) {
    const int v = i % 2 ? -10000 : 10000;
    file.push_back(static_cast<uint8_t>(v & 0xFF));
    file.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return file;
}

}  // namespace sound_groups_test

using sound_groups_test::CutOff;

TEST(AudioFilters, TheLowPassesFollowTheDistance) {
  struct Case {
    float distance;
    float cutoff;
    float oneOverQ;
  };
  const Case generic[] = {{0.0f, 12000.0f, 1.1f}, {400.0f, 6150.0f, 0.7507f}, {800.0f, 300.0f, 0.4004f},
                          {5000.0f, 300.0f, 0.4f}, {-1.0f, 12000.0f, 1.1f}};
  for (const Case& c : generic) {
    GenericLowPassFiter filter;
    FilterParameters pars;
    ASSERT_TRUE(filter.Compute(pars, c.distance, false));
    EXPECT_EQ(pars.type, FilterParameters::kLowPass);
    // At 44100 Hz a cut-off from 7350 Hz on is the open filter (1.0).
    EXPECT_NEAR(pars.frequency, RadianFrequency(c.cutoff, 44100), 1e-4f) << c.distance << " m";
    EXPECT_NEAR(pars.oneOverQ, c.oneOverQ, 1e-3f) << c.distance << " m";
  }
  SubmixFilter group;
  FilterParameters pars;
  ASSERT_TRUE(group.Compute(pars, 100.0f, true));
  EXPECT_EQ(pars.frequency, 1.0f) << "open within 100 m";
  ASSERT_TRUE(group.Compute(pars, 2000.0f, true));
  EXPECT_NEAR(CutOff(pars.frequency), 100.0f, 1.0f);
  ASSERT_TRUE(group.Compute(pars, 9000.0f, true));
  EXPECT_NEAR(CutOff(pars.frequency), 100.0f, 1.0f) << "no lower beyond 2000 m";

  RadioBandPassFilter radio;
  ASSERT_TRUE(radio.Compute(pars, 0.0f, true));
  EXPECT_EQ(pars.type, FilterParameters::kBandPass);
  EXPECT_EQ(pars.frequency, 0.55f);
  EXPECT_EQ(pars.oneOverQ, 0.15f);
  EXPECT_EQ(RadianFrequency(4000.0f, 22050), 1.0f) << "6 x 4000 >= 22050: open";
  EXPECT_EQ(RadianFrequency(12000.0f, 44100), 1.0f);
  EXPECT_NEAR(RadianFrequency(6150.0f, 44100), 0.8485f, 1e-3f);
  EXPECT_NEAR(RadianFrequency(1000.0f, 44100), 2.0f * std::sin(sound_groups_test::kPi * 1000.0f / 44100.0f), 1e-6f);
}

TEST(AudioFilters, ASharedCalculatorKeepsAWaveWithinAMetreOfTheLastDistanceUnlessForced) {
  BaseAudioFilterEx* shared = SharedAudioFilter(1);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(SharedAudioFilter(1), shared);
  EXPECT_EQ(SharedAudioFilter(0), nullptr);
  EXPECT_EQ(SharedAudioFilter(4), nullptr);
  FilterParameters first, second;
  first.force = second.force = false;
  ASSERT_TRUE(shared->Compute(first, 300.0f, true));
  const float kept = second.frequency;
  EXPECT_FALSE(shared->Compute(second, 300.5f, false)) << "within 1 m of the last distance computed";
  EXPECT_EQ(second.frequency, kept);
  second.force = true;
  EXPECT_TRUE(shared->Compute(second, 300.5f, false)) << "its force byte set";
  EXPECT_FALSE(second.force);
  EXPECT_NEAR(second.frequency, first.frequency, 1e-3f);
  EXPECT_TRUE(shared->Compute(second, 302.0f, false));
}

class SoundGroups : public ::testing::Test {
protected:
  SoundGroups()
      : pull_(new PullSink), system_(std::unique_ptr<SoundSink>(pull_), [](const char*, std::vector<uint8_t>* b) {
          *b = sound_groups_test::Alternating(22050);
          return true;
        }) {
    system_.SetWaveVolume(10.0f / 1.5f);
  }
  Ref<AbstractWave> Open(const Vector3& at) {
    return system_.CreateWave("buzz.wss", at, Vector3(), 1.0f, 1.0f, 1000.0f, true, true);
  }
  // Mixes `frames` output frames; the largest left sample of the last half.
  int Loudest(size_t frames) {
    const size_t from = pull_->Written().size();
    pull_->Advance(frames);
    system_.Commit();
    int most = 0;
    for (size_t i = from + frames; i < pull_->Written().size(); i += 2) most = std::max(most, std::abs(pull_->Written()[i]));
    return most;
  }
  PullSink* pull_;
  SoundSystemXA2 system_;
};

TEST_F(SoundGroups, AConeIsClampedToAFullTurn) {
  Ref<SoundMixGroup> made = system_.CreateSubmix();
  auto* group = dynamic_cast<XA2Submix*>(made.GetRef());
  ASSERT_NE(group, nullptr);
  group->SetCone(7.0f, 1.0f, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(group->ConeInnerAngle(), 2.0f * sound_groups_test::kPi);
  EXPECT_FLOAT_EQ(group->ConeOuterAngle(), 2.0f * sound_groups_test::kPi);
  EXPECT_EQ(group->ConeInnerVolume(), 0.5f);
  group->SetCone(-1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(group->ConeInnerAngle(), 0.0f);
  EXPECT_EQ(group->ConeOuterAngle(), 1.0f);
}

TEST_F(SoundGroups, AGroupFiltersItsMembersByDistanceAndLosesItsVoiceOnceEmpty) {
  Ref<SoundMixGroup> made = system_.CreateSubmix();
  auto* group = static_cast<XA2Submix*>(made.GetRef());
  group->SetFilter(3);
  EXPECT_EQ(group->Update(true, Vector3(), Vector3(), 100.0f, 1.0f), 1.0f) << "no voice before a member";
  EXPECT_FALSE(group->HasVoice());
  EXPECT_FALSE(group->Add(nullptr));
  // Louder than the mix can take unfiltered: full scale at 1 m.
  Ref<AbstractWave> wave = Open(Vector3(0, 0, 1));
  ASSERT_TRUE(group->Add(wave.GetRef()));
  EXPECT_TRUE(group->HasVoice());
  EXPECT_EQ(group->MemberCount(), 1);
  const int open = Loudest(2000);
  EXPECT_GE(open, 9000) << "the buzz passes unfiltered";
  // 2 km off its group's filter is about 100 Hz: the buzz (11025 Hz) is all but gone. The gain
  // of the distance is taken off by the wave's volume.
  wave->SetPosition(Vector3(0, 0, 2000), Vector3());
  wave->SetVolume(4e6f);
  group->Update(true, Vector3(0, 0, 2000), Vector3(), 100.0f, 1.0f);
  EXPECT_LT(CutOff(group->Filter().frequency, SoundSystemXA2::kMixRate), 101.0f);
  EXPECT_LT(Loudest(2000), open / 50);

  // A source closing in at 34.35 m/s sounds 10% higher.
  Loudest(2000);  // 50 ms of output later
  EXPECT_NEAR(group->Update(true, Vector3(0, 0, 2000), Vector3(0, 0, -34.35f), 100.0f, 1.0f), 1.0f / 0.9f, 1e-3f);

  group->Remove(wave.GetRef());
  EXPECT_EQ(group->MemberCount(), 0);
  EXPECT_TRUE(group->HasVoice()) << "until the next update";
  Loudest(2000);
  EXPECT_EQ(group->Update(true, Vector3(0, 0, 2000), Vector3(), 100.0f, 1.0f), 1.0f);
  EXPECT_FALSE(group->HasVoice());
}

TEST_F(SoundGroups, RadioSpeechPassesTheBandPassAndAFarShotTheGenericLowPass) {
  Ref<AbstractWave> near = Open(Vector3(0, 0, 1));
  near->SetFilterKind(1);
  const int open = Loudest(2000);
  EXPECT_GE(open, 9000) << "within a metre the generic low-pass is open at this rate";
  near->SetPosition(Vector3(0, 0, 700), Vector3());
  near->SetVolume(490000.0f);  // as loud as at 1 m
  EXPECT_LT(Loudest(2000), open / 10) << "700 m off the highs are gone";
  near->Stop();

  Ref<AbstractWave> radio = system_.CreateWave("buzz.wss", Vector3(), Vector3(), 1.0f, 1.0f, 0.0f, true, false);
  system_.SetSpeechVolume(10.0f / 1.5f);
  radio->SetKind(1, 1.0f);
  EXPECT_LT(Loudest(2000), open / 2) << "the radio's band lies well below the buzz";
}
