/*
 * Drives the one global sound scene through its environment channels, its records of one-shot
 * waves and its list of added sounds, then swaps the global sound system. Waves are
 * reference-counted, so the tests watch who still holds one: the caller's Ref, a record, or the
 * scene's list, which RunEndCallbacks trims. Scene and system outlive each test, so what a test
 * changes in them must be put back.
 */
#include "audio/sound_scene.hpp"

#include <gtest/gtest.h>

#include <string>

#include "audio/abstract_wave.hpp"
#include "audio/sound_system.hpp"

namespace {

// The global scene, emptied before and after each test.
class SoundSceneTest : public ::testing::Test {
protected:
  void SetUp() override { GetSoundScene().ResetEnvironment(); }
  void TearDown() override { GetSoundScene().ResetEnvironment(); }
  static SoundPars Named(const char* name) {
    SoundPars p;
    p.name = name;
    p.vol = 1.0f;
    return p;
  }
};

TEST_F(SoundSceneTest, EnvironmentChannelsPlayUntilSilencedOrStopped) {
  SoundScene& scene = GetSoundScene();
  // Setting channel 2 on an empty list grows it to three entries, and the skipped channels 0 and 1
  // exist but do not play.
  scene.SetEnvSound(2, Named("wind"), 0.5f, 0.8f, 0.9f);
  ASSERT_EQ(scene.EnvironmentChannels().size(), 3u);
  // This reference is read only before the next SetEnvSound; later checks fetch the channel again.
  const SoundScene::EnvironmentChannel& c = scene.EnvironmentChannels()[2];
  EXPECT_TRUE(c.playing);
  EXPECT_EQ(c.volume, 0.5f);
  EXPECT_EQ(c.obstruction, 0.8f);
  EXPECT_EQ(c.occlusion, 0.9f);
  EXPECT_FALSE(scene.EnvironmentChannels()[0].playing);
  // A volume below 1e-6 or a sound without a name stops the channel.
  scene.SetEnvSound(2, Named("wind"), 1e-7f, 1, 1);
  EXPECT_FALSE(scene.EnvironmentChannels()[2].playing);
  scene.SetEnvSound(2, Named(""), 1, 1, 1);
  EXPECT_FALSE(scene.EnvironmentChannels()[2].playing);
  scene.SetEnvSound(-1, Named("bad"), 1, 1, 1);  // no such channel
  scene.SetEnvSound(0, Named("a"), 1, 1, 1);
  scene.SetEnvSound(1, Named("b"), 1, 1, 1);
  // The argument is the first channel to stop: channel 0 plays on and channel 1 ends.
  scene.CutEnvSounds(1);
  EXPECT_TRUE(scene.EnvironmentChannels()[0].playing);
  EXPECT_FALSE(scene.EnvironmentChannels()[1].playing);
  scene.ResetEnvironment();
  EXPECT_TRUE(scene.EnvironmentChannels().empty());
}

TEST_F(SoundSceneTest, OneShotsAreKeptUntilTheRecordLimitAndStopWithTheScene) {
  SoundScene& scene = GetSoundScene();
  EXPECT_TRUE(scene.OpenAndPlayOnce("", Vector3(), Vector3(), 1, 1, 1).IsNull());
  Ref<AbstractWave> first = scene.OpenAndPlayOnce("shot", Vector3(1, 2, 3), Vector3(0, 0, 9), 0.5f, 1.1f, 300);
  ASSERT_TRUE(first.NotNull());
  EXPECT_STREQ(first->Name().CStr(), "shot");
  EXPECT_TRUE(first->Position() == Vector3(1, 2, 3));
  EXPECT_FALSE(first->IsTerminated());
  // With "shot" that makes kRecordLimit + 11 one-shots, so the oldest eleven, "shot" and s0 to s9,
  // leave the records and the newest stays at the back.
  for (size_t i = 0; i < SoundScene::kRecordLimit + 10; i++) {
    scene.OpenAndPlayOnce(("s" + std::to_string(i)).c_str(), Vector3(), Vector3(), 1, 1, 1);
    scene.SetEnvSound3D(0, Named("o"), Vector3(), 1, 1, 1);
  }
  EXPECT_EQ(scene.OneShots().size(), SoundScene::kRecordLimit);
  EXPECT_EQ(scene.EnvironmentOneOffs().size(), SoundScene::kRecordLimit);
  EXPECT_STREQ(scene.OneShots().back()->Name().CStr(), ("s" + std::to_string(SoundScene::kRecordLimit + 9)).c_str());
  // The dropped record is still the caller's wave; stopping the scene ends the kept ones.
  Ref<AbstractWave> last = scene.OneShots().back();
  scene.StopAll();
  EXPECT_TRUE(last->IsTerminated());
  EXPECT_FALSE(first->IsTerminated());
}

TEST_F(SoundSceneTest, AnAddedSoundIsHeldWhileItPlaysAndItsListLinksNullOnceLetGo) {
  SoundScene& scene = GetSoundScene();
  BaseLink link;
  {
    Ref<AbstractWave> wave = scene.OpenAndPlayOnce("horn", Vector3(), Vector3(), 1, 1, 1);
    scene.AddSound(wave.GetRef());
    link = wave.GetRef();
  }
  // Neither the caller nor the records are needed: the scene holds it while it plays.
  scene.ResetEnvironment();
  // A null sound is accepted and adds nothing, so the count below stays 0.
  scene.AddSound(nullptr);
  ASSERT_EQ(scene.PlayingSoundCount(), 0u) << "a reset lets every added sound go";
  EXPECT_TRUE(link.IsNull());

  Ref<AbstractWave> wave = scene.OpenAndPlayOnce("horn", Vector3(), Vector3(), 1, 1, 1);
  scene.AddSound(wave.GetRef());
  link = wave.GetRef();
  // The raw pointer stays usable after the caller's Ref is cleared because the scene holds the
  // wave until it has ended.
  AbstractWave* played = wave.GetRef();
  wave = nullptr;
  scene.RunEndCallbacks();
  EXPECT_EQ(scene.PlayingSoundCount(), 1u) << "still playing";
  EXPECT_EQ(link.GetTarget(), played);
  played->Stop();
  scene.RunEndCallbacks();
  EXPECT_EQ(scene.PlayingSoundCount(), 0u) << "ended: let go";

  // Waves that never end are held up to the record limit.
  for (size_t i = 0; i < SoundScene::kRecordLimit + 5; i++) {
    // The temporary Ref dies at the end of this statement, so from then on the wave lives only by
    // what the scene holds.
    scene.AddSound(scene.OpenAndPlay("loop", Vector3(), Vector3(), 1, 1, 1).GetRef());
  }
  EXPECT_EQ(scene.PlayingSoundCount(), SoundScene::kRecordLimit);
}

TEST(SoundSystem, TheSilentSystemIsInstalledByDefaultAndKeepsTheListener) {
  AbstractSoundSystem* system = GetSoundSystem();
  ASSERT_NE(system, nullptr);
  const Vector3 before = system->ListenerPosition();
  system->SetListener(Vector3(1, 2, 3), Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0));
  EXPECT_TRUE(system->ListenerPosition() == Vector3(1, 2, 3));
  EXPECT_TRUE(system->ListenerDirection() == Vector3(1, 0, 0));
  // The system is shared by the whole process, so the listener's position is put back.
  system->SetListener(before, Vector3(), Vector3(0, 0, 1), Vector3(0, 1, 0));
  AbstractSoundSystem other;
  EXPECT_EQ(SetSoundSystem(&other), system);
  EXPECT_EQ(GetSoundSystem(), &other);
  // SetSoundSystem returns the system it replaces, and null brings the default one back. This must
  // happen before `other` goes out of scope, or the global pointer would dangle.
  EXPECT_EQ(SetSoundSystem(nullptr), &other);
  EXPECT_EQ(GetSoundSystem(), system);
}

}  // namespace
