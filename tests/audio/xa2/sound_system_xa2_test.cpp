#include "audio/xa2/sound_system_xa2.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/streams/wave_stream.hpp"
#include "platform/sound/mixer.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// A ".wss" file laid out by hand: "WSS0", the compression word, the 18-byte format block
// (format, channels, rate, bytes a second, block size, bits, extra), then the samples.
std::vector<uint8_t> Wss(const std::vector<int16_t>& samples, uint16_t channels = 1, uint32_t rate = 22050,
                         uint16_t bits = 16, uint32_t compression = 0, uint16_t format = 1) {
  std::vector<uint8_t> out = {'W', 'S', 'S', '0'};
  Put32(out, compression);
  Put16(out, format);
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, rate * 2u * channels);
  Put16(out, 2u * channels);
  Put16(out, bits);
  Put16(out, 0);
  for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
  return out;
}

// One RIFF chunk: its four-letter id, its 32-bit size (the body's unless given), the body and
// the pad byte after an odd size.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body, int64_t size = -1) {
  std::vector<uint8_t> out(id, id + 4);
  Put32(out, size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) out.push_back(0);
  return out;
}

// The 16-byte PCM format block: format, channels, rate, bytes a second, block size, bits.
std::vector<uint8_t> Format(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t format = 1,
                            int blockAlign = -1) {
  std::vector<uint8_t> out;
  const uint16_t block = blockAlign < 0 ? static_cast<uint16_t>(channels * bits / 8) : static_cast<uint16_t>(blockAlign);
  Put16(out, format);
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, rate * block);
  Put16(out, block);
  Put16(out, bits);
  return out;
}

std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
  return out;
}

// "RIFF", the size of what follows (unless given), "WAVE" and the chunks.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks, int64_t size = -1) {
  std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  Put32(out, size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::shared_ptr<const PcmData> Pcm(size_t length, int16_t value, int rate = 22050) {
  auto data = std::make_shared<PcmData>();
  data->rate = rate;
  data->samples.assign(length, value);
  return data;
}

// Keeps the last samples written.
class LastSink : public SoundSink {
public:
  void Write(const int16_t* samples, size_t count) override { last.assign(samples, samples + count); }
  std::vector<int16_t> last;
};

TEST(DecodeToMono, PcmOfOneOrTwoChannelsIsMixedDownAndTheRestRefused) {
  struct Case {
    const char* what;
    const char* name;
    std::vector<uint8_t> bytes;
    int rate;  // 0: refused
    std::vector<int16_t> samples;
  };
  const std::vector<Case> cases = {
      {"mono .wss", "a.wss", Wss({1, -2, 300}), 22050, {1, -2, 300}},
      {"stereo .wss averaged", "a.wss", Wss({100, 300, -10, -30}, 2, 44100), 44100, {200, -20}},
      {"mono .wav behind a list chunk", "a.wav",
       Riff({Chunk("fmt ", Format(1, 22050, 16)), Chunk("LIST", {'I', 'N', 'F'}), Chunk("data", Samples16({1, -2, 300}))}),
       22050, {1, -2, 300}},
      {"8-bit stereo .wav is unsigned", "a.wav",
       Riff({Chunk("fmt ", Format(2, 11025, 8)), Chunk("data", {128, 128, 255, 129, 0, 0})}), 11025,
       {0, 127 * 128 + 128, -32768}},
      {"a sample cut at the end is dropped", "a.wav",
       Riff({Chunk("fmt ", Format(1, 22050, 16)), Chunk("data", {1, 0, 2})}), 22050, {1}},
      {"six channels", "a.wss", Wss({1, 2, 3, 4, 5, 6}, 6), 0, {}},
      {"24-bit", "a.wav", Riff({Chunk("fmt ", Format(1, 22050, 24)), Chunk("data", {1, 2, 3})}), 0, {}},
      {"rate 0", "a.wss", Wss({1}, 1, 0), 0, {}},
      {"not PCM", "a.wss", Wss({1}, 1, 22050, 16, 0, 2), 0, {}},
  };
  for (const Case& c : cases) {
    const Ref<WaveStream> stream = OpenWaveStream(c.name, std::make_shared<const std::vector<uint8_t>>(c.bytes));
    ASSERT_TRUE(stream.NotNull()) << c.what;
    PcmData pcm;
    std::string why;
    EXPECT_EQ(DecodeToMono(*stream, &pcm, &why), c.rate != 0) << c.what;
    if (c.rate == 0) {
      EXPECT_FALSE(why.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(pcm.rate, c.rate) << c.what;
    EXPECT_EQ(pcm.samples, c.samples) << c.what;
  }
}

TEST(SoundMixer, VoicesAreSummedClippedAndCountedWhileTheySound) {
  SoundMixer mixer(22050);
  NullSink sink;
  const int once = mixer.Play(Pcm(100, 1000), 1.0f, 1.0f, false, 1);
  const int loop = mixer.Play(Pcm(7, 3000), 0.5f, 1.0f, true, 2);
  ASSERT_NE(once, 0);
  mixer.Mix(3000, sink);
  EXPECT_EQ(sink.Samples(), 3000);
  EXPECT_EQ(mixer.TagSamples(1), 100);
  EXPECT_EQ(mixer.TagSamples(2), 3000);
  EXPECT_FALSE(mixer.Playing(once));
  EXPECT_TRUE(mixer.Playing(loop));

  LastSink last;
  mixer.Play(Pcm(10, 32000), 1.0f, 1.0f, false, 3);
  mixer.Mix(12, last);
  ASSERT_EQ(last.last.size(), 12u);
  EXPECT_EQ(last.last[0], 32767);  // 32000 + 1500 clipped
  EXPECT_EQ(last.last[11], 1500);

  // Twice the frequency plays a wave in half the samples; a delay comes first.
  SoundMixer fast(22050);
  fast.Play(Pcm(100, 1), 1.0f, 2.0f, false, 1);
  const int late = fast.Play(Pcm(100, 1), 1.0f, 1.0f, false, 2);
  fast.SetStartDelay(late, 50.0f / 22050.0f);
  fast.Mix(140, sink);
  EXPECT_EQ(fast.TagSamples(1), 50);
  EXPECT_EQ(fast.TagSamples(2), 90);
  EXPECT_TRUE(fast.Playing(late));
  // Bad gains and frequencies neither overflow nor stall.
  const int wild = fast.Play(Pcm(10, 32767), 1e30f, -1.0f, false, 4);
  fast.SetGain(wild, std::numeric_limits<float>::quiet_NaN());
  fast.SetFrequency(wild, std::numeric_limits<float>::infinity());
  fast.Mix(20, sink);
  EXPECT_EQ(fast.TagSamples(4), 10);
}

class SoundSystemXA2Test : public ::testing::Test {
protected:
  void SetUp() override {
    files_["step.wss"] = Wss(std::vector<int16_t>(2205, 1000));
    files_["bad.wss"] = {'n', 'o'};
    files_["shot.wav"] = Riff({Chunk("fmt ", Format(1, 11025, 16)), Chunk("data", Samples16(std::vector<int16_t>(441, 500)))});
    auto sink = std::make_unique<NullSink>();
    system_ = std::make_unique<SoundSystemXA2>(std::move(sink), [this](const char* name, std::vector<uint8_t>* b) {
      auto found = files_.find(name);
      if (found == files_.end()) return false;
      *b = found->second;
      return true;
    });
    previous_ = SetSoundSystem(system_.get());
    GetSoundScene().ResetEnvironment();
  }
  void TearDown() override {
    GetSoundScene().ResetEnvironment();
    SetSoundSystem(previous_);
  }
  std::map<std::string, std::vector<uint8_t>> files_;
  std::unique_ptr<SoundSystemXA2> system_;
  AbstractSoundSystem* previous_ = nullptr;
};

TEST_F(SoundSystemXA2Test, TheScenesWavesPlayTheirFilesIntoTheCountingSink) {
  SoundScene& scene = GetSoundScene();
  Ref<AbstractWave> step = scene.OpenAndPlayOnce2D("step.wss", 1.0f, 1.0f);
  Ref<AbstractWave> missing = scene.OpenAndPlayOnce2D("none.wss", 1.0f, 1.0f);
  Ref<AbstractWave> bad = scene.OpenAndPlayOnce2D("bad.wss", 1.0f, 1.0f);
  ASSERT_TRUE(step && missing && bad);
  EXPECT_FALSE(step->IsTerminated());
  system_->MixFor(0.05);
  EXPECT_FALSE(step->IsTerminated());
  system_->MixFor(0.06);
  EXPECT_TRUE(step->IsTerminated());
  // 0.11 s at 22050 a second; the tenth of a second of the step's wave sounded.
  EXPECT_EQ(system_->OutputSamples(), 2425);
  const auto perFile = system_->SamplesPerFile();
  ASSERT_EQ(perFile.size(), 1u);
  EXPECT_EQ(perFile[0].first, "step.wss");
  EXPECT_EQ(perFile[0].second, 2205);
  // Waves without data play silently until stopped, as the silent system's do.
  EXPECT_FALSE(missing->IsTerminated());
  EXPECT_FALSE(bad->IsTerminated());
  missing->Stop();
  EXPECT_TRUE(missing->IsTerminated());
}

TEST_F(SoundSystemXA2Test, AFileThatCannotBePlayedSaysWhy) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"six.wss", Wss({1, 2, 3, 4, 5, 6}, 6), "Error: sample six.wss has unsupported channels count: 6"},
      {"adpcm.wss", Wss({1}, 1, 22050, 16, 0, 2), "Error: adpcm.wss is corrupted"},
      {"empty.wss", Wss({}), "Warning: empty.wss has ZERO data size"},
      {"short.wss", {'W', 'S', 'S', '0', 0, 0, 0, 0, 1}, "Cannot load sound 'short.wss'"},
      {"nowhere.wss", {}, "Cannot load sound 'nowhere.wss'"},
  };
  for (const Case& c : cases) {
    if (!c.bytes.empty()) files_[c.name] = c.bytes;
    test_support::RecordingFrameFunctions log;
    Ref<AbstractWave> wave = system_->CreateWave(c.name, Vector3(), Vector3(), 1.0f, 1.0f, 1.0f, false, false);
    EXPECT_TRUE(wave.NotNull()) << c.name;
    EXPECT_TRUE(log.AnyContains(c.line)) << c.name;
  }
  test_support::RecordingFrameFunctions log;
  system_->CreateWave("step.wss", Vector3(), Vector3(), 1.0f, 1.0f, 1.0f, false, false);
  EXPECT_TRUE(log.Logs().empty()) << log.Logs().front();
}

TEST_F(SoundSystemXA2Test, ARiffWaveFilePlaysAtItsRate) {
  Ref<AbstractWave> shot = GetSoundScene().OpenAndPlayOnce2D("shot.wav", 1.0f, 1.0f);
  ASSERT_TRUE(shot);
  system_->MixFor(0.1);
  EXPECT_TRUE(shot->IsTerminated());
  // 441 samples at 11025 a second sound for 882 output samples at 22050.
  const auto perFile = system_->SamplesPerFile();
  ASSERT_EQ(perFile.size(), 1u);
  EXPECT_EQ(perFile[0].first, "shot.wav");
  EXPECT_EQ(perFile[0].second, 882);
}

TEST_F(SoundSystemXA2Test, FarAndStoppedWavesAreQuietAndAWaveOutlivesItsSystem) {
  SoundScene& scene = GetSoundScene();
  system_->SetListener(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
  Ref<AbstractWave> near = scene.OpenAndPlay("step.wss", Vector3(0.5f, 0, 0), Vector3(0, 0, 0), 1.0f, 1.0f, 100.0f);
  Ref<AbstractWave> far = scene.OpenAndPlay("step.wss", Vector3(10, 0, 0), Vector3(0, 0, 0), 1.0f, 1.0f, 100.0f);
  EXPECT_FLOAT_EQ(system_->Gain(*near), 1.0f);
  EXPECT_FLOAT_EQ(system_->Gain(*far), 0.01f);
  near->Stop();
  system_->MixFor(1.0);
  EXPECT_EQ(system_->SamplesPerFile()[0].second, 22050);  // the far loop alone
  EXPECT_FALSE(far->IsTerminated());
  SetSoundSystem(previous_);
  system_.reset();
  far->SetPosition(Vector3(1, 0, 0), Vector3(0, 0, 0));
  far->Stop();
  EXPECT_TRUE(far->IsTerminated());
}

}  // namespace

// A decoder's sound track: made and fed on another thread, taken up by the next mix, downmixed
// to mono and resampled to the mixer's rate; the frames played are its clock, at most four
// blocks wait, and pausing holds both the output and the clock.
TEST(DecoderWaveXA2, FedFromAnotherThreadItPlaysAndCountsWhatWasPlayed) {
  auto* sink = new LastSink;  // the system owns it
  SoundSystemXA2 system{std::unique_ptr<SoundSink>(sink), [](const char*, std::vector<uint8_t>*) { return false; }};
  Ref<AbstractDecoderWave> wave;
  // Stereo at 44.1 kHz, 4410 frames a block: left 3000, right 1000 (mono 2000).
  std::vector<int16_t> block(2 * 4410);
  for (size_t i = 0; i < block.size(); i++) block[i] = i % 2 == 0 ? 3000 : 1000;
  const int bytes = static_cast<int>(block.size() * sizeof(int16_t));
  std::thread decoder([&] {
    wave = system.CreateDecoderWave();
    ASSERT_TRUE(wave.NotNull());
    EXPECT_TRUE(wave->Init(2, 44100));
    EXPECT_FALSE(wave->Init(2, 44100));  // the format is set once
    EXPECT_FALSE(wave->Submit(block.data(), bytes));  // neither playing nor about to start
    wave->Resume();
    for (int i = 0; i < 4; i++) EXPECT_TRUE(wave->Submit(block.data(), bytes)) << i;
    EXPECT_FALSE(wave->Submit(block.data(), bytes));  // four blocks wait: the queue is full
  });
  decoder.join();
  EXPECT_EQ(wave->GetSamplesPlayed(), 0);

  // 1024 output frames at 22050 take 2048 frames at 44100; the stereo mix has the downmixed
  // track on both channels.
  system.MixFor(1024.0 / 22050.0);
  ASSERT_EQ(sink->last.size(), 2048u);
  EXPECT_EQ(sink->last.front(), 2000);
  EXPECT_EQ(sink->last.back(), 2000);
  EXPECT_EQ(wave->GetSamplesPlayed(), 2048);
  // A tenth of a second more (2205 output samples): the first block is played, one is free.
  system.MixFor(2205.0 / 22050.0);
  EXPECT_EQ(wave->GetSamplesPlayed(), 2048 + 4410);
  std::thread([&] { EXPECT_TRUE(wave->Submit(block.data(), bytes)); }).join();

  // Stopped: silence, and the clock holds.
  wave->Pause(true);
  system.MixFor(0.05);
  EXPECT_EQ(wave->GetSamplesPlayed(), 2048 + 4410);
  EXPECT_TRUE(std::all_of(sink->last.begin(), sink->last.end(), [](int16_t s) { return s == 0; }));
  // Resumed, the rest plays out and the queue reads empty.
  wave->Resume();
  system.MixFor(1.0);
  EXPECT_EQ(wave->GetSamplesPlayed(), 5 * 4410);
  EXPECT_TRUE(wave->IsQueueEmpty());
  const auto perFile = system.SamplesPerFile();
  ASSERT_EQ(perFile.size(), 1u);
  EXPECT_EQ(perFile[0].first, SoundSystemXA2::kDecoderTally);
  EXPECT_EQ(perFile[0].second, 5 * 4410 / 2);

  // Letting the wave go ends its voice at the next mix.
  EXPECT_EQ(system.Mixer().VoiceCount(), 1u);
  wave = Ref<AbstractDecoderWave>();
  system.MixFor(0.01);
  EXPECT_EQ(system.Mixer().VoiceCount(), 0u);
}

// The silent system plays no streamed sound: a video then runs on the wall clock.
TEST(DecoderWaveXA2, TheSilentSystemMakesNone) {
  AbstractSoundSystem silent;
  EXPECT_TRUE(silent.CreateDecoderWave().IsNull());
}
