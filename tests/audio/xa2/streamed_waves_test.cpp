// Long sounds stream through a ring of 16 KiB chunks: the ring's size and fills for a format,
// and a streamed wave that sounds exactly as its data, wraps round a loop, skips and resumes.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../ogg_encode.hpp"
#include "audio/streams/wave_stream.hpp"
#include "audio/xa2/sound_system_xa2.hpp"
#include "platform/sound/mixer.hpp"

namespace streamed_test {

// Sample i of the counting sound.
int16_t Value(int i) { return static_cast<int16_t>(i % 20000 + 1); }

// A ".wss" of `frames` frames at `rate` in `channels`, laid out by hand: "WSS0", packing 0, the
// format record (PCM, channels, rate, bytes a second, block, 16 bits, extra 0), then frame i
// holding Value(i) in every channel.
std::vector<uint8_t> Counting(int frames, uint16_t channels = 1, uint32_t rate = 22050) {
  std::vector<uint8_t> out = {'W', 'S', 'S', '0', 0, 0, 0, 0};
  auto put16 = [&out](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t block = 2u * channels;
  put16(1);
  put16(channels);
  put16(rate & 0xFFFF);
  put16(rate >> 16);
  put16((rate * block) & 0xFFFF);
  put16((rate * block) >> 16);
  put16(block);
  put16(16);
  put16(0);
  for (int i = 0; i < frames; i++) {
    for (int c = 0; c < channels; c++) put16(static_cast<uint16_t>(Value(i)));
  }
  return out;
}

class StreamedWaves : public ::testing::Test {
protected:
  StreamedWaves()
      : pull_(new PullSink), system_(std::unique_ptr<SoundSink>(pull_), [this](const char* name, std::vector<uint8_t>* b) {
          *b = files_[name];
          return !b->empty();
        }) {
    system_.SetWaveVolume(10.0f / 1.5f);  // an effects gain of 1
  }
  Ref<AbstractWave> Open(const char* name, bool looped) {
    return system_.CreateWave(name, Vector3(), Vector3(), 1.0f, 1.0f, 1.0f, looped, false);
  }
  // Mixes `frames` output frames in one commit; their left samples.
  std::vector<int16_t> Mix(size_t frames) {
    const size_t from = pull_->Written().size();
    pull_->Advance(frames);
    system_.Commit();
    std::vector<int16_t> left;
    for (size_t i = from; i < pull_->Written().size(); i += 2) left.push_back(pull_->Written()[i]);
    return left;
  }
  std::map<std::string, std::vector<uint8_t>> files_;
  PullSink* pull_;  // owned by the system
  SoundSystemXA2 system_;
};

}  // namespace streamed_test

using streamed_test::StreamedWaves;
using streamed_test::Value;

TEST(StreamingPlan, TheRingHoldsTwoSecondsInSteps) {
  struct Case {
    int dataSize, bytesPerSecond;
    int streamingBytes, buffers, firstFill, refill;
  };
  const Case cases[] = {
      // 4 s of 44.1 kHz 16-bit stereo: 352800 bytes rounded up to 6 x 64 KiB; a quarter second
      // (44100 bytes) rounds up to 64 KiB.
      {705600, 176400, 393216, 24, 4, 4},
      // A second of 22050 Hz mono: at least 64 KiB; a quarter second is 16 KiB.
      {44100, 44100, 65536, 4, 1, 1},
      // Long 48 kHz stereo: two seconds, 384000 bytes, in 64 KiB steps.
      {1920000, 192000, 393216, 24, 4, 4},
      // Never more than 512 KiB.
      {10000000, 512000, 524288, 32, 8, 4},
      // Faster than 512 KiB a second: a second in 16 KiB steps.
      {10000000, 768000, 770048, 47, 8, 4},
  };
  for (const Case& c : cases) {
    const StreamingPlan plan = PlanStreaming(c.dataSize, c.bytesPerSecond);
    EXPECT_EQ(plan.streamingBytes, c.streamingBytes) << c.bytesPerSecond;
    EXPECT_EQ(plan.buffers, c.buffers) << c.bytesPerSecond;
    EXPECT_EQ(plan.firstFillChunks, c.firstFill) << c.bytesPerSecond;
    EXPECT_EQ(plan.refillChunks, c.refill) << c.bytesPerSecond;
  }
}

TEST_F(StreamedWaves, ALongSoundStreamsAndSoundsAsItsData) {
  // 300000 samples at 22050 Hz mono: 600000 bytes, over the 256 KiB a sound is held whole below.
  constexpr int kFrames = 300000;
  files_["long.wss"] = streamed_test::Counting(kFrames);
  files_["short.wss"] = streamed_test::Counting(1000);
  EXPECT_FALSE(SoundSystemXA2::IsStreamed(*Open("short.wss", false)));
  Ref<AbstractWave> wave = Open("long.wss", false);
  StreamingPlan plan;
  int chunks = 0;
  ASSERT_TRUE(SoundSystemXA2::IsStreamed(*wave, &plan, &chunks));
  EXPECT_EQ(plan.buffers, 8);  // 88200 bytes rounded up to 128 KiB
  EXPECT_EQ(chunks, 1) << "the first fill";
  std::vector<int16_t> heard;
  int most = 0;
  while (heard.size() < kFrames + 2000) {
    int before = 0;
    SoundSystemXA2::IsStreamed(*wave, nullptr, &before);
    const std::vector<int16_t> block = Mix(3000);
    heard.insert(heard.end(), block.begin(), block.end());
    SoundSystemXA2::IsStreamed(*wave, nullptr, &chunks);
    most = std::max(most, chunks - before);
  }
  EXPECT_EQ(most, plan.refillChunks) << "at most a refill's chunks a commit";
  EXPECT_EQ(chunks, (2 * kFrames + 16383) / 16384);
  bool same = true;
  for (int i = 0; i < kFrames && same; i++) {
    same = heard[static_cast<size_t>(i)] == Value(i);
    EXPECT_EQ(heard[static_cast<size_t>(i)], Value(i)) << "sample " << i;
  }
  EXPECT_EQ(heard[kFrames], 0) << "silence after the end";
  EXPECT_TRUE(wave->IsTerminated());
}

TEST_F(StreamedWaves, AStreamedLoopWrapsAndASkipOrAnUnloadStartsWhereItLeads) {
  // 600000 frames at 22050 Hz mono: 1.2 MB, over the 1 MiB a loop is held whole below.
  constexpr int kFrames = 600000;
  files_["loop.wss"] = streamed_test::Counting(kFrames);
  Ref<AbstractWave> wave = Open("loop.wss", true);
  ASSERT_TRUE(SoundSystemXA2::IsStreamed(*wave));
  wave->Skip(static_cast<float>(kFrames - 100) / 22050.0f);
  const std::vector<int16_t> wrap = Mix(200);
  EXPECT_EQ(wrap[0], Value(kFrames - 100));
  EXPECT_EQ(wrap[99], Value(kFrames - 1));
  EXPECT_EQ(wrap[100], Value(0)) << "round the loop";
  EXPECT_EQ(wrap[199], Value(99));
  wave->Unload();
  EXPECT_TRUE(Mix(50) == std::vector<int16_t>(50, 0)) << "unloaded, silent";
  wave->Play();
  const std::vector<int16_t> resumed = Mix(10);
  EXPECT_EQ(resumed[0], Value(100)) << "resumes where it was let go";
  EXPECT_FALSE(wave->IsTerminated());
  wave->SetPlayedFraction(0.5f);
  EXPECT_EQ(Mix(1)[0], Value(kFrames / 2));
  wave->SetPlayedFraction(0.0f);
  Mix(110);
  wave->Repeat(1);
  wave->Skip(static_cast<float>(kFrames - 110 - 20) / 22050.0f);
  const std::vector<int16_t> last = Mix(40);
  EXPECT_EQ(last[0], Value(kFrames - 20));
  EXPECT_EQ(last[20], 0) << "no loop any more: it ends";
  EXPECT_TRUE(wave->IsTerminated());
}

TEST_F(StreamedWaves, AStereoOggStreamsAndSoundsAsItDecodesWhole) {
  // 100000 frames: over the 65536 an Ogg stream is held whole below.
  constexpr int kFrames = 100000;
  files_["music.ogg"] = audio_test::EncodeOgg(kFrames);
  PcmData whole;
  const Ref<WaveStream> stream =
      OpenWaveStream("music.ogg", std::make_shared<const std::vector<uint8_t>>(files_["music.ogg"]));
  ASSERT_TRUE(DecodeToMono(*stream, &whole, nullptr));
  ASSERT_EQ(whole.samples.size(), static_cast<size_t>(kFrames));
  Ref<AbstractWave> wave = Open("music.ogg", false);
  ASSERT_TRUE(SoundSystemXA2::IsStreamed(*wave));
  std::vector<int16_t> heard;
  while (heard.size() < kFrames) {
    const std::vector<int16_t> block = Mix(2205);
    heard.insert(heard.end(), block.begin(), block.end());
  }
  heard.resize(kFrames);
  EXPECT_TRUE(heard == whole.samples);
  Mix(10);
  EXPECT_TRUE(wave->IsTerminated());
}

TEST_F(StreamedWaves, AWaveComingNearSoundsHigherAndOneGoingAwayLower) {
  files_["count.wss"] = streamed_test::Counting(5000);
  struct Case {
    Vector3 speed;
    Vector3 listenerVelocity;
    float factor;
  };
  // The wave 100 m ahead of the listener; the speed of sound 343.5 m/s.
  const Case cases[] = {
      {Vector3(0, 0, -34.35f), Vector3(), 343.5f / 309.15f},  // coming at a tenth of it
      {Vector3(0, 0, 34.35f), Vector3(), 343.5f / 377.85f},   // going away
      {Vector3(), Vector3(0, 0, 34.35f), 377.85f / 343.5f},   // the listener coming
      {Vector3(20, 0, 0), Vector3(0, 5, 0), 1.0f},            // both across the line
  };
  for (const Case& c : cases) {
    system_.SetListener(Vector3(), c.listenerVelocity, Vector3(0, 0, 1), Vector3(0, 1, 0));
    Ref<AbstractWave> wave =
        system_.CreateWave("count.wss", Vector3(0, 0, 100), c.speed, 10000.0f, 1.0f, 1.0f, false, true);
    EXPECT_NEAR(system_.Doppler(*wave), c.factor, 1e-5f);
    const std::vector<int16_t> heard = Mix(901);
    EXPECT_NEAR(heard[900], Value(static_cast<int>(900 * c.factor)), 1.0) << c.factor;
    wave->Stop();
  }
  Ref<AbstractWave> flat = system_.CreateWave("count.wss", Vector3(), Vector3(0, 0, -100), 1.0f, 1.0f, 1.0f, false, false);
  EXPECT_EQ(system_.Doppler(*flat), 1.0f) << "a wave that is not placed";
}

TEST_F(StreamedWaves, AnInactiveProgramLetsTheVoicesGoAndHoldsItsStartsUntilActiveAgain) {
  files_["count.wss"] = streamed_test::Counting(5000);
  files_["long.wss"] = streamed_test::Counting(300000);
  for (const char* name : {"count.wss", "long.wss"}) {
    Ref<AbstractWave> wave = Open(name, false);
    Mix(100);
    system_.Activate(false);
    EXPECT_FALSE(system_.IsActive());
    EXPECT_TRUE(Mix(50) == std::vector<int16_t>(50, 0)) << name;
    wave->Play();
    EXPECT_TRUE(Mix(50) == std::vector<int16_t>(50, 0)) << name << ": the start waits";
    Ref<AbstractWave> later = Open(name, false);
    EXPECT_TRUE(Mix(10) == std::vector<int16_t>(10, 0)) << name << ": a new wave waits as well";
    later->Stop();
    system_.Activate(true);
    EXPECT_EQ(Mix(1)[0], Value(100)) << name << ": on where it was";
    wave->Stop();
  }
  // A wave the scene let go while inactive stays unloaded.
  Ref<AbstractWave> wave = Open("count.wss", false);
  system_.Activate(false);
  wave->Unload();
  system_.Activate(true);
  EXPECT_TRUE(Mix(10) == std::vector<int16_t>(10, 0));
  wave->Play();
  EXPECT_EQ(Mix(1)[0], Value(0));
}
