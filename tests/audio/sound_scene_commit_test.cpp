// The sound scene over the mixing system on the pull device: which placed waves hold the voices
// after a commit and where the unloaded ones resume, the start threshold, pausing, the fades, the
// ear's accommodation, the environment channels' waves and the delay by distance.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/xa2/sound_system_xa2.hpp"
#include "platform/sound/mixer.hpp"

namespace scene_commit_test {

// A mono ".wss" at 22050 Hz of `samples` samples: "count.wss" holds i + 1 at sample i, any
// other name silence.
std::vector<uint8_t> WssFile(int samples, bool counting) {
  // "WSS0", no compression; PCM, 1 channel, 22050 Hz, 44100 bytes/s, block 2, 16 bits, no extra
  // bytes.
  const uint8_t header[26] = {'W', 'S', 'S', '0', 0, 0, 0, 0, 1, 0, 1, 0, 0x22,
                              0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 0, 0};
  std::vector<uint8_t> file(header, header + 26);
  for (int i = 0; i < samples; i++) {
    const int v = counting ? i + 1 : 0;
    file.push_back(static_cast<uint8_t>(v & 0xFF));
    file.push_back(static_cast<uint8_t>(v >> 8));
  }
  return file;
}

class SceneCommit : public ::testing::Test {
protected:
  SceneCommit()
      : pull_(new PullSink), system_(std::unique_ptr<SoundSink>(pull_), [](const char* name, std::vector<uint8_t>* b) {
          *b = WssFile(22050, std::strcmp(name, "count.wss") == 0);
          return true;
        }) {
    system_.SetWaveVolume(10.0f / 1.5f);  // an effects gain of 1
    system_.SetMaxSamplesPlayed(16);
    previous_ = SetSoundSystem(&system_);
    GetSoundScene().ResetEnvironment();
  }
  ~SceneCommit() override {
    GetSoundScene().ResetEnvironment();
    SetSoundSystem(previous_);
  }
  // A looped placed wave `z` m ahead of the listener (at the origin, looking along +z).
  Ref<AbstractWave> At(const char* name, float z, float volume = 1.0f) {
    return GetSoundScene().OpenAndPlay(name, Vector3(0, 0, z), Vector3(), volume, 1.0f, 100.0f);
  }
  // Mixes `frames` output frames; the left samples they gave.
  std::vector<int16_t> Mix(size_t frames) {
    const size_t from = pull_->Written().size();
    pull_->Advance(frames);
    system_.Commit();
    std::vector<int16_t> left;
    for (size_t i = from; i < pull_->Written().size(); i += 2) left.push_back(pull_->Written()[i]);
    return left;
  }
  PullSink* pull_;  // owned by the system
  SoundSystemXA2 system_;
  AbstractSoundSystem* previous_ = nullptr;
};

}  // namespace scene_commit_test

using scene_commit_test::SceneCommit;

TEST_F(SceneCommit, TheLoudestWavesHoldTheVoicesAndALoserResumesWhereItWouldBe) {
  SoundScene& scene = GetSoundScene();
  // The counting wave 1 m ahead (heard at its volume) and 19 silent ones 2 to 20 m ahead.
  Ref<AbstractWave> counting = At("count.wss", 1.0f);
  counting->EnableAccomodation(false);  // heard at gain 1, whatever the ear does
  std::vector<Ref<AbstractWave>> quiet;
  for (int i = 0; i < 19; i++) quiet.push_back(At("quiet.wss", 2.0f + static_cast<float>(i)));
  scene.Commit(0.0f, false, false);
  EXPECT_EQ(scene.PlayedLastCommit(), 16);
  EXPECT_EQ(scene.WaitedLastCommit(), 4);
  std::vector<int16_t> heard = Mix(100);
  ASSERT_EQ(heard.size(), 100u);
  EXPECT_EQ(heard[0], 1);
  EXPECT_EQ(heard[99], 100);

  // Moved 50 m off it is among the four quietest: unloaded, it moves on by the half second.
  counting->SetPosition(Vector3(0, 0, 50), Vector3());
  scene.Commit(0.5f, false, false);
  EXPECT_TRUE(counting->IsStopped());
  for (int i = 0; i < 19; i++) {
    EXPECT_EQ(quiet[static_cast<size_t>(i)]->IsStopped(), i >= 16) << "the silent wave " << i + 2 << " m off";
  }
  EXPECT_EQ(Mix(10), std::vector<int16_t>(10, 0)) << "the voice was given back";

  // Back near it plays from 100 + 11025 samples on.
  counting->SetPosition(Vector3(0, 0, 1), Vector3());
  scene.Commit(0.0f, false, false);
  EXPECT_FALSE(counting->IsStopped());
  heard = Mix(3);
  EXPECT_EQ(heard[0], 11126);
  EXPECT_EQ(heard[2], 11128);
}

TEST_F(SceneCommit, AWinnerBetweenTheAudibleAndTheStartLoudnessNeitherStartsNorStops) {
  SoundScene& scene = GetSoundScene();
  // Within 1 m a placed wave is as loud as its volume.
  Ref<AbstractWave> playing = At("count.wss", 0.5f, 8e-5f);
  Ref<AbstractWave> unloaded = At("count.wss", 0.5f, 8e-5f);
  unloaded->Unload();
  scene.Commit(0.02f, false, false);
  EXPECT_FALSE(playing->IsStopped()) << "a playing wave at 8e-5 keeps playing";
  EXPECT_TRUE(unloaded->IsStopped()) << "an unloaded one at 8e-5 is not started";
  playing->SetVolume(6e-5f);
  unloaded->SetVolume(2e-4f);
  scene.Commit(0.02f, false, false);
  EXPECT_TRUE(playing->IsStopped()) << "below 7e-5 it is unloaded";
  EXPECT_FALSE(unloaded->IsStopped()) << "above 1e-4 it starts";
}

TEST_F(SceneCommit, PausedWavesUnloadWithoutMovingUnlessPreviewsAndMuteUnloadsAll) {
  SoundScene& scene = GetSoundScene();
  Ref<AbstractWave> counting = At("count.wss", 1.0f);
  counting->EnableAccomodation(false);
  Ref<AbstractWave> preview = At("quiet.wss", 1.0f);
  preview->SetPreview(true);
  Ref<AbstractWave> flat = scene.OpenAndPlay2D("quiet.wss", 1.0f, 1.0f);
  scene.Commit(0.0f, false, false);
  Mix(10);
  const double clock = scene.GetTime();
  scene.Commit(1.0f, true, false);
  EXPECT_EQ(scene.GetTime(), clock) << "the scene's clock stands while paused";
  EXPECT_TRUE(counting->IsStopped());
  EXPECT_TRUE(flat->IsStopped());
  EXPECT_FALSE(preview->IsStopped());
  scene.Commit(0.0f, false, false);
  EXPECT_EQ(Mix(1)[0], 11) << "resumed where the pause found it";

  scene.Commit(0.02f, false, true);
  EXPECT_TRUE(counting->IsStopped());
  EXPECT_TRUE(preview->IsStopped());
  EXPECT_TRUE(flat->IsStopped());
  EXPECT_EQ(scene.PlayedLastCommit(), 0);
}

TEST_F(SceneCommit, FadesMoveLinearlyAndSetAtOnceForNoTime) {
  SoundScene& scene = GetSoundScene();
  EXPECT_EQ(scene.FadeValue(SoundScene::kFadeMusic), 0.5f);
  scene.FadeMusic(2.0f, 1.0f);
  for (int i = 0; i < 50; i++) scene.Commit(0.02f, false, false);
  EXPECT_NEAR(scene.FadeValue(SoundScene::kFadeMusic), 0.75f, 1e-4f);
  for (int i = 0; i < 50; i++) scene.Commit(0.02f, false, false);
  EXPECT_NEAR(scene.FadeValue(SoundScene::kFadeMusic), 1.0f, 1e-4f);

  // A pause holds a fade.
  scene.FadeRadio(1.0f, 0.0f);
  scene.Commit(0.5f, true, false);
  EXPECT_EQ(scene.FadeValue(SoundScene::kFadeRadio), 1.0f);

  scene.FadeMusic(0.0f, 0.25f);
  EXPECT_EQ(scene.FadeValue(SoundScene::kFadeMusic), 0.25f);
  scene.FadeSound(0.0f, 2.0f);
  EXPECT_EQ(scene.FadeValue(SoundScene::kFadeSound), 1.0f) << "the effects' value is clamped";
  EXPECT_EQ(scene.FadeTarget(SoundScene::kFadeSound), 2.0f);

  // The effects' fade is the effects' submix volume: half as loud at 0.5.
  Ref<AbstractWave> flat = scene.OpenAndPlay2D("count.wss", 1.0f, 1.0f);
  scene.FadeSound(0.0f, 0.5f);
  scene.Commit(0.0f, false, false);
  EXPECT_EQ(Mix(4)[3], 2);
}

TEST_F(SceneCommit, InSilenceTheEarAccommodatesFromOneToFourInAboutFiveAndAHalfSeconds) {
  SoundScene& scene = GetSoundScene();
  ASSERT_EQ(scene.Accomodation(), 1.0f);
  int frames = 0;
  while (scene.Accomodation() < 3.999f && frames < 1000) {
    scene.Commit(0.02f, false, false);
    frames++;
  }
  EXPECT_NEAR(frames * 0.02f, std::log(4.0f) / 0.25f, 0.05f);
  for (int i = 0; i < 10; i++) scene.Commit(0.02f, false, false);
  EXPECT_EQ(scene.Accomodation(), 4.0f) << "held at its top";
  // A loud sound brings it down, by at most e^-0.05 a second.
  Ref<AbstractWave> loud = At("quiet.wss", 0.5f, 50.0f);
  scene.Commit(1.0f, false, false);
  EXPECT_NEAR(scene.Accomodation(), 4.0f * std::exp(-0.05f), 1e-4f);
}

TEST_F(SceneCommit, AnEnvironmentChannelKeepsItsWaveForTheSameFileAndEmptiesWhenSilent) {
  SoundScene& scene = GetSoundScene();
  SoundPars wind;
  wind.name = "wind.wss";
  wind.vol = 0.5f;
  wind.freq = 1.0f;
  scene.SetEnvSound(0, wind, 1.0f, 1.0f, 1.0f);
  Ref<AbstractWave> first(scene.EnvironmentWave(0));
  ASSERT_TRUE(first.NotNull());
  EXPECT_EQ(first->Volume(), 0.5f);
  scene.SetEnvSound(0, wind, 0.5f, 1.0f, 1.0f);
  EXPECT_EQ(scene.EnvironmentWave(0), first.GetRef()) << "one wave for the same file";
  EXPECT_EQ(first->Volume(), 0.25f);
  SoundPars rain = wind;
  rain.name = "rain.wss";
  scene.SetEnvSound(0, rain, 1.0f, 1.0f, 1.0f);
  ASSERT_NE(scene.EnvironmentWave(0), nullptr);
  EXPECT_STREQ(scene.EnvironmentWave(0)->Name().CStr(), "rain.wss");
  EXPECT_TRUE(first->IsTerminated()) << "the replaced wave was stopped";
  scene.SetEnvSound(0, rain, 1.9e-6f, 1.0f, 1.0f);  // x 0.5 below 1e-6
  EXPECT_EQ(scene.EnvironmentWave(0), nullptr);

  // A one-off on a channel stops the one before it and plays at its new place.
  scene.SetEnvSound3D(1, wind, Vector3(0, 0, 20), 1.0f, 1.0f, 1.0f);
  Ref<AbstractWave> bird(scene.EnvironmentOneOffWave(1));
  ASSERT_TRUE(bird.NotNull());
  scene.SetEnvSound3D(1, wind, Vector3(20, 0, 0), 1.0f, 1.0f, 1.0f);
  EXPECT_TRUE(bird->IsTerminated());
  ASSERT_NE(scene.EnvironmentOneOffWave(1), nullptr);
  EXPECT_EQ(scene.EnvironmentOneOffWave(1)->Position().x, 20.0f);
  // A pause stops the channels and empties them.
  scene.SetEnvSound(0, wind, 1.0f, 1.0f, 1.0f);
  scene.Commit(0.02f, true, false);
  EXPECT_EQ(scene.EnvironmentWave(0), nullptr);
  EXPECT_EQ(scene.EnvironmentOneOffWave(1), nullptr);
}

TEST_F(SceneCommit, AFarWaveStartsLateByTheTravelOfItsSoundLessHalfAFrame) {
  SoundScene& scene = GetSoundScene();
  for (int i = 0; i < 4; i++) scene.Commit(0.02f, false, false);
  Ref<AbstractWave> near = At("count.wss", 32.9f);
  scene.DelayByDistance(*near);
  EXPECT_FALSE(near->IsWaiting());
  Ref<AbstractWave> far = At("count.wss", 330.0f);
  scene.DelayByDistance(*far);
  EXPECT_TRUE(far->IsWaiting());
  far->Skip(0.98f);
  EXPECT_TRUE(far->IsWaiting()) << "0.99 s late, not 0.98";
  far->Skip(0.02f);
  EXPECT_FALSE(far->IsWaiting());
}

TEST_F(SceneCommit, AudibleFromSevenTimesTenToTheMinusFive) {
  const SoundScene& scene = GetSoundScene();
  // Within 1 m of the listener the loudness is the volume.
  EXPECT_FALSE(scene.IsAudible(0, Vector3(), 6.9e-5f));
  EXPECT_TRUE(scene.IsAudible(0, Vector3(), 7e-5f));
}
