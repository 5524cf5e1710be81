// The client in this test's process on the sample mission: the truck parked on the quay beside
// the player is heard once its engine runs (the sound scene plays its engine loop where it
// stands and moves it with the truck), and the world lets its sounds go once it is out of
// hearing. The engine's shipped wave file decodes and sounds through the mixer, and so do the
// sound options' preview samples.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/support/in_process_client.hpp"
#include "world/world.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kMostFrames = 1500;

// The latest playing loop of the sound scene's record whose file name ends as given; null when
// none plays.
AbstractWave* PlayingLoop(const std::string& ending) {
  const std::vector<Ref<AbstractWave>>& played = GetSoundScene().OneShots();
  for (auto it = played.rbegin(); it != played.rend(); ++it) {
    AbstractWave* wave = it->GetRef();
    const std::string name = wave->Name().CStr();
    if (wave->IsLooped() && !wave->IsTerminated() && name.size() >= ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
      return wave;
    }
  }
  return nullptr;
}

// The samples of the sound system's tally whose file name ends as given (0 when none).
int64_t SamplesOf(const std::string& ending) {
  int64_t samples = 0;
  for (const auto& [name, count] : GetSoundSystem()->SamplesPerFile()) {
    if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
      samples += count;
    }
  }
  return samples;
}

TEST(ClientSound, TheTruckIsHeardWhileItsEngineRunsAndLetGoOutOfHearing) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const fs::path bank = fs::path(SIM_CONTENT_DIR) / "missions" / "harbour.SampleIsland.tbo";
  ASSERT_TRUE(fs::exists(bank)) << bank;
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  client.Step(2);
  auto* truck = dynamic_cast<Transport*>(
      GetObjectFromValue(GGameState().VarGet("truck1", TheWorld->GetMissionNamespace(), false)));
  ASSERT_NE(truck, nullptr);
  // Parked with its engine off, the truck's engine loops are silent.
  client.Step(5);
  EXPECT_EQ(PlayingLoop("engine.wav"), nullptr);

  truck->EngineOn();
  AbstractWave* engine = nullptr;
  for (int frame = 0; frame < kMostFrames && !engine; frame++) {
    client.Step(1);
    engine = PlayingLoop("engine.wav");
  }
  ASSERT_NE(engine, nullptr) << "no engine loop of the truck plays";
  ASSERT_TRUE(truck->IsEngineOn());
  // The outside loop, heard from the quay in 3-D at the truck's engine.
  EXPECT_TRUE(engine->IsPositional());
  EXPECT_GT(engine->Volume(), 0.0f);
  const Vector3 listener = GetSoundSystem()->ListenerPosition();
  EXPECT_LT((engine->Position() - truck->Position()).SquareSize(), 25.0f);
  EXPECT_LT((listener - truck->Position()).SquareSize(), 50.0f * 50.0f);
  EXPECT_TRUE(truck->InHearingRange());
  EXPECT_FALSE(truck->soundSets.empty());
  // The shipped wave file decodes: its samples sound through the mixer into the null device.
  int64_t mixed = 0;
  for (int frame = 0; frame < kMostFrames && mixed == 0; frame++) {
    client.Step(1);
    mixed = SamplesOf("engine.wav");
  }
  EXPECT_GT(mixed, 0) << "the engine's wave file was not played";
  EXPECT_GT(GetSoundSystem()->OutputSamples(), 0);

  // Taken beyond the farthest reach of its sounds, the truck goes silent and its sounds are let
  // go; its engine runs on.
  const float range = truck->HearingRange();
  ASSERT_GT(range, 0.0f);
  const Ref<AbstractWave> heard(engine);
  const Vector3 away = listener + Vector3(range + 100.0f, 0.0f, 0.0f);
  bool released = false;
  for (int frame = 0; frame < kMostFrames && !released; frame++) {
    truck->SetPosition(Vector3(away.x, truck->Position().y, away.z));
    client.Step(1);
    released = !truck->InHearingRange();
  }
  ASSERT_TRUE(released) << "the truck stayed in hearing " << range << " m";
  EXPECT_TRUE(heard->IsTerminated());
  EXPECT_TRUE(truck->soundSets.empty());
  EXPECT_EQ(PlayingLoop("engine.wav"), nullptr);
  EXPECT_TRUE(truck->IsEngineOn());
  std::printf("the truck is heard within %.0f m\n", range);

  // The options preview's shipped samples: the delta-packed speech, the effect's wave file and
  // the stereo Ogg Vorbis music read from the bank with their lengths; the speech sounds first.
  AbstractSoundSystem& system = *GetSoundSystem();
  EXPECT_NEAR(system.GetWaveDuration("sounds\\preview_speech.wss"), 1.2f, 1e-3f);
  EXPECT_NEAR(system.GetWaveDuration("sounds\\horn.wav"), 0.6f, 1e-3f);
  EXPECT_NEAR(system.GetWaveDuration("sounds\\music.ogg"), 8.0f, 1e-3f);
  system.StartPreview();
  int64_t speech = 0;
  for (int frame = 0; frame < kMostFrames && speech == 0; frame++) {
    client.Step(1);
    speech = SamplesOf("preview_speech.wss");
  }
  EXPECT_GT(speech, 0) << "the preview's speech was not played";
  system.TerminatePreview();
}

}  // namespace
