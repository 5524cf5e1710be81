// A video texture's sound track plays through the sound system the program installs: the
// world's frames read the file ahead and mix the sound, and the frames of the video follow the
// samples mixed. The clip is made by ffmpeg at test time (skipped without it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "audio/xa2/sound_system_xa2.hpp"
#include "platform/os/thread.hpp"
#include "render/textures/ogg_decoder.hpp"
#include "render/textures/texture_video.hpp"
#include "render/textures/video_buffers.hpp"
#include "support/temp_dir.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/environment/video_sound.hpp"

namespace world_test {
namespace {

class WorldVideoSound : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    TheVideoBuffers().StopVideoBuffers();
    path_ = dir_.Str() + "/av.ogv";
    // One second, 25 frames a second, with a 440 Hz track at 44.1 kHz.
    const std::string make = "ffmpeg -y -loglevel error -f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
                             "-f lavfi -i sine=frequency=440:duration=1 -c:v libtheora -pix_fmt yuv420p -q:v 7 "
                             "-c:a libvorbis -shortest '" + path_ + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg with libtheora and libvorbis is not installed";
    sound_ = std::make_unique<SoundSystemXA2>();
    previous_ = SetSoundSystem(sound_.get());
  }
  void TearDown() override {
    TheVideoBuffers().StopVideoBuffers();
    if (sound_) SetSoundSystem(previous_);
    WorldTest::TearDown();
  }

  test_support::TempDir dir_;
  std::string path_;
  std::unique_ptr<SoundSystemXA2> sound_;
  AbstractSoundSystem* previous_ = nullptr;
};

TEST_F(WorldVideoSound, TheSoundTrackIsMixedAndTheFramesFollowIt) {
  EXPECT_EQ(InstalledVideoAudioOutputMaker(), &MakeVideoSoundOutput);
  MipmapInfo levels[16];
  ITextureSourceFactory* factory = FindTextureSourceFactory(path_.c_str());
  ASSERT_EQ(factory, &TextureSourceVideoFactory::Instance());
  std::unique_ptr<TextureSourceVideo> source(
      static_cast<TextureSourceVideo*>(factory->Create(path_.c_str(), levels, 16)));
  ASSERT_TRUE(source);
  OggDecoder& decoder = *source->Decoder();
  ASSERT_TRUE(decoder.HasAudio());  // the sound system gave it an output
  decoder.Play(1);
  // Frames until the run ends; the sound system mixes the time gone at every frame's end.
  for (int frames = 0; !decoder.IsFinished() && frames < 200000; frames++) {
    bool draw = true, ui = true;
    world_->Simulate(0.02f, draw, ui);
    platform::YieldThread();
  }
  ASSERT_TRUE(decoder.IsFinished());
  EXPECT_EQ(decoder.FramesDecoded(), 25);
  // The whole second went out through the mixer (22050 samples a second), the frames held for it.
  int64_t mixed = 0;
  for (const auto& [name, samples] : sound_->SamplesPerFile()) {
    if (name == SoundSystemXA2::kDecoderTally) mixed = samples;
  }
  EXPECT_GE(mixed, 22050 * 9 / 10);
  EXPECT_GT(decoder.ClockWaits(), 0);
}

// The end of the world takes its maker back (the one it found is none here).
TEST_F(WorldVideoSound, TheWorldsEndTakesItsMakerBack) {
  EXPECT_EQ(InstalledVideoAudioOutputMaker(), &MakeVideoSoundOutput);
  world_.reset();
  TheWorld = nullptr;
  EXPECT_NE(InstalledVideoAudioOutputMaker(), &MakeVideoSoundOutput);
}

}  // namespace
}  // namespace world_test
