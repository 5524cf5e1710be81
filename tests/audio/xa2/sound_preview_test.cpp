// The sound options' preview: speech, then the effect ahead of the listener, then the music,
// each after the one before has ended; a stage that cannot be made.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/xa2/sound_system_xa2.hpp"
#include "config/main/main_config.hpp"
#include "platform/sound/mixer.hpp"

namespace preview_test {

// A mono ".wss" at 22050 Hz of `samples` samples of 1000.
std::vector<uint8_t> Wss(int samples) {
  // The format bytes are little-endian: 0x22, 0x56 is 0x5622 = 22050 samples a second and 0x44,
  // 0xAC is 0xAC44 = 44100 bytes a second.
  std::vector<uint8_t> file = {'W', 'S', 'S', '0', 0, 0, 0, 0};
  const uint8_t format[18] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 0, 0};
  file.insert(file.end(), format, format + 18);
  for (int i = 0; i < samples; i++) {
    file.push_back(0xE8);
    file.push_back(0x03);
  }
  return file;
}

class SoundPreview : public ::testing::Test {
protected:
  // The loader looks files_ up when a wave is made, so the body below can still fill the map.
  // pull_ is declared ahead of system_ and so already holds the sink when system_ takes ownership
  // of it.
  SoundPreview()
      : pull_(new PullSink), system_(std::unique_ptr<SoundSink>(pull_), [this](const char* name, std::vector<uint8_t>* b) {
          auto found = files_.find(name);
          if (found == files_.end()) return false;
          *b = found->second;
          return true;
        }) {
    // The system reads now_ as its clock, so the preview's start delay passes only when Frame
    // moves it.
    system_.SetClock([this] { return now_; });
    system_.SetListener(Vector3(1, 2, 3), Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0));
    // Played at their own rate, these last 2205, 4410 and 1000 output frames; the Frame calls in
    // the tests are sized to stop short of those ends or run past them.
    files_["speech.wss"] = Wss(2205);
    files_["effect.wss"] = Wss(4410);
    files_["music.wss"] = Wss(1000);
  }
  // The main config outlives the fixture, so a Preview class left in it would reach the next test.
  ~SoundPreview() override { MainConfig().Clear(); }
  void Config(const std::string& preview) {
    ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgSFX { class Preview { " + preview + " }; };"), 0);
  }
  // Mixes `frames` frames a tenth of a second after the last commit.
  void Frame(size_t frames) {
    // The clock and the mixed frames move separately: Frame(0) lets 100 ms pass and runs a commit
    // without playing a sample. Both must be set before Commit, which acts on them.
    now_ += std::chrono::milliseconds(100);
    pull_->Advance(frames);
    system_.Commit();
  }
  std::map<std::string, std::vector<uint8_t>> files_;
  std::chrono::steady_clock::time_point now_{};
  PullSink* pull_;  // owned by the system
  SoundSystemXA2 system_;
};

const char* const kAll =
    "speech[] = {\"speech.wss\", 0.8, 1}; effect[] = {\"effect.wss\", 0.5, 1}; music[] = {\"music.wss\", 0.6, 1};";

}  // namespace preview_test

using preview_test::SoundPreview;

// Each part takes two steps to hand over: one Frame plays past its end, and the commit of the
// next, Frame(0), makes the following part.
TEST_F(SoundPreview, ThePartsPlayInTurnAndTheMusicsEndEndsThePreview) {
  Config(preview_test::kAll);
  system_.StartPreview();
  EXPECT_TRUE(system_.IsPreviewArmed());
  // now_ has not moved since StartPreview, so this commit comes 0 ms after the request.
  system_.Commit();
  EXPECT_EQ(system_.PreviewWave(0), nullptr) << "it starts 10 ms after it was asked for";
  Frame(0);
  AbstractWave* speech = system_.PreviewWave(0);
  ASSERT_NE(speech, nullptr);
  EXPECT_FALSE(speech->IsPositional());
  EXPECT_EQ(speech->Kind(), 3);
  EXPECT_TRUE(speech->IsPreview());
  EXPECT_FALSE(speech->IsAccomodationEnabled());
  EXPECT_FLOAT_EQ(speech->Volume(), 0.8f);
  EXPECT_EQ(system_.PreviewWave(1), nullptr);
  // 2000 of the speech's 2205 frames leave 205 to play; the 300 after them run it out.
  Frame(2000);
  EXPECT_EQ(system_.PreviewWave(1), nullptr) << "the speech still plays";
  Frame(300);
  EXPECT_EQ(system_.PreviewWave(1), nullptr) << "made at the commit after the speech ended";
  Frame(0);
  AbstractWave* effect = system_.PreviewWave(1);
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(effect->IsPositional());
  EXPECT_EQ(effect->Kind(), 0);
  // The listener stands at x = 1 and looks along +x, so 100 m ahead of him is x = 101, with his z
  // unchanged.
  EXPECT_FLOAT_EQ(effect->Position().x, 101.0f);
  EXPECT_FLOAT_EQ(effect->Position().z, 3.0f);
  // Distance alone would make an effect 100 m off far quieter, so a gain equal to the configured
  // 0.5 shows that its loss is made up for.
  EXPECT_FLOAT_EQ(system_.Gain(*effect), 0.5f) << "heard ahead as its volume";
  Frame(4500);
  Frame(0);
  AbstractWave* music = system_.PreviewWave(2);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->Kind(), 2);
  EXPECT_FLOAT_EQ(music->Volume(), 0.3f) << "half its volume";
  EXPECT_TRUE(system_.IsPreviewArmed());
  Frame(1100);
  Frame(0);
  EXPECT_FALSE(system_.IsPreviewArmed());
  EXPECT_EQ(system_.PreviewWave(0), nullptr);
  EXPECT_EQ(system_.PreviewWave(2), nullptr);
  const auto perFile = system_.SamplesPerFile();
  ASSERT_EQ(perFile.size(), 3u);
}

TEST_F(SoundPreview, AMissingPartHoldsThePreviewAndAMissingMusicEndsItAfterTheEffect) {
  Config("speech[] = {\"speech.wss\", 0.8, 1}; effect[] = {\"effect.wss\", 0.5, 1};");
  system_.StartPreview();
  Frame(0);
  Frame(2300);
  Frame(0);
  ASSERT_NE(system_.PreviewWave(1), nullptr);
  Frame(4500);
  Frame(0);
  EXPECT_FALSE(system_.IsPreviewArmed()) << "no music: over once the effect has played";

  // Without clearing, the music-less Preview class from above would still be in the config when
  // the new one is parsed.
  MainConfig().Clear();
  Config("speech[] = {\"\", 0.8, 1}; effect[] = {\"effect.wss\", 0.5, 1}; music[] = {\"music.wss\", 0.6, 1};");
  system_.StartPreview();
  // 25000 frames and half a second would be ample for the effect to be made, had the empty speech
  // name been passed over.
  for (int i = 0; i < 5; i++) Frame(5000);
  EXPECT_TRUE(system_.IsPreviewArmed()) << "no speech: armed without sound";
  EXPECT_EQ(system_.PreviewWave(1), nullptr);
  system_.TerminatePreview();
  EXPECT_FALSE(system_.IsPreviewArmed());

  // Started again while it plays, it begins again with the speech.
  MainConfig().Clear();
  Config(preview_test::kAll);
  system_.StartPreview();
  Frame(0);
  Frame(2300);
  Frame(0);
  ASSERT_NE(system_.PreviewWave(1), nullptr);
  // The restart drops the effect's wave at once, before any commit; the speech comes back at the
  // next Frame, once the start delay has passed again.
  system_.StartPreview();
  EXPECT_EQ(system_.PreviewWave(1), nullptr);
  Frame(0);
  EXPECT_NE(system_.PreviewWave(0), nullptr);
  EXPECT_EQ(system_.PreviewWave(1), nullptr);
}
