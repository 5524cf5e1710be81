// Video textures on Ogg clips that ffmpeg makes at test time (skipped when ffmpeg or its
// Theora and Vorbis encoders are missing). The frames are checked against a decode of the same
// file by libtheora alone, converted here with the BT.601 integer formula; the timing is
// checked by holding the audio clock (a fake audio output) or the wall clock (a fake
// millisecond clock) and watching the decoder wait.
//
// The test thread plays the main thread's part: it fills the video buffers while it waits.

#include "render/textures/texture_video.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include "platform/os/thread.hpp"
#include "render/textures/video_buffers.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The clips: 64 x 48 at 25 frames a second for one second, with (4:2:0) and without (4:4:4) a
// 440 Hz sound track, and the sound track alone; and four seconds with a stereo track (more
// samples than the decoder's PCM buffer holds).
bool MakeClips(const std::string& dir) {
  const std::string ff = "ffmpeg -y -loglevel error ";
  const std::string picture = "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 ";
  const std::string sound = "-f lavfi -i sine=frequency=440:duration=1 ";
  return Run(ff + picture + sound + "-c:v libtheora -pix_fmt yuv420p -q:v 7 -c:a libvorbis -shortest '" + dir + "/av.ogv'") &&
         Run(ff + picture + "-c:v libtheora -pix_fmt yuv444p -q:v 7 -an '" + dir + "/v.ogv'") &&
         Run(ff + sound + "-c:a libvorbis '" + dir + "/a.ogg'") &&
         Run(ff + "-f lavfi -i testsrc=size=64x48:rate=25:duration=4 -f lavfi -i sine=frequency=440:duration=4 "
                  "-c:v libtheora -pix_fmt yuv420p -q:v 7 -c:a libvorbis -ac 2 -shortest '" + dir + "/av4.ogv'");
}

uint32_t Clamp(int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The last frame of the file's Theora stream, decoded by libtheora and converted with the
// BT.601 integer coefficients, each texel with the chroma sample its pixel format gives it;
// the number of frames goes to `frames`.
std::vector<uint32_t> ReferenceLastFrame(const std::string& path, int& width, int& height, int& frames) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* area = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(area, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  th_info info;
  th_comment comment;
  th_setup_info* setup = nullptr;
  th_info_init(&info);
  th_comment_init(&comment);
  ogg_stream_state stream;
  bool haveStream = false;
  int theoraSerial = -1;
  th_dec_ctx* decoder = nullptr;
  std::vector<uint32_t> frame;
  frames = 0;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (ogg_page_bos(&page) && !haveStream) {
      // Try this stream: its first packet tells whether it is Theora.
      ogg_stream_state candidate;
      ogg_stream_init(&candidate, ogg_page_serialno(&page));
      ogg_stream_pagein(&candidate, &page);
      ogg_packet packet;
      if (ogg_stream_packetout(&candidate, &packet) == 1 && th_decode_headerin(&info, &comment, &setup, &packet) > 0) {
        stream = candidate;
        haveStream = true;
        theoraSerial = ogg_page_serialno(&page);
      } else {
        ogg_stream_clear(&candidate);
      }
      continue;
    }
    if (!haveStream || ogg_page_serialno(&page) != theoraSerial) continue;
    ogg_stream_pagein(&stream, &page);
    ogg_packet packet;
    while (ogg_stream_packetout(&stream, &packet) == 1) {
      if (!decoder) {
        if (th_decode_headerin(&info, &comment, &setup, &packet) > 0) continue;
        decoder = th_decode_alloc(&info, setup);
        width = static_cast<int>(info.frame_width);
        height = static_cast<int>(info.frame_height);
        frame.assign(static_cast<size_t>(width * height), 0);
      }
      ogg_int64_t granule = 0;
      const int result = th_decode_packetin(decoder, &packet, &granule);
      if (result == TH_DUPFRAME) {
        frames++;
        continue;
      }
      if (result != 0) continue;
      frames++;
      th_ycbcr_buffer planes;
      th_decode_ycbcr_out(decoder, planes);
      const int sx = info.pixel_fmt == TH_PF_444 ? 0 : 1;
      const int sy = info.pixel_fmt == TH_PF_420 ? 1 : 0;
      for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
          const int yy = planes[0].data[y * planes[0].stride + x] * 298 >> 8;
          const int cb = planes[1].data[(y >> sy) * planes[1].stride + (x >> sx)];
          const int cr = planes[2].data[(y >> sy) * planes[2].stride + (x >> sx)];
          const uint32_t b = Clamp(yy + ((516 * cb - 70688) >> 8));
          const uint32_t g = Clamp(yy + ((-100 * cb - 208 * cr + 34784) >> 8));
          const uint32_t r = Clamp(yy + ((409 * cr - 56992) >> 8));
          frame[static_cast<size_t>(y * width + x)] = 0xFF000000u | r << 16 | g << 8 | b;
        }
      }
    }
  }
  if (decoder) th_decode_free(decoder);
  if (setup) th_setup_free(setup);
  if (haveStream) ogg_stream_clear(&stream);
  th_comment_clear(&comment);
  th_info_clear(&info);
  ogg_sync_clear(&sync);
  return frame;
}

// An audio output whose played-sample count the test sets.
class HeldAudio : public VideoAudioOutput {
public:
  bool Init(int channels, int rate) override {
    this->channels = channels;
    this->rate = rate;
    return true;
  }
  bool Submit(const int16_t*, int bytes) override {
    if (full.load()) {
      if (bytes > largestRefused.load()) largestRefused = bytes;
      return false;
    }
    submittedFrames.fetch_add(bytes / (2 * channels));
    return true;
  }
  int64_t GetSamplesPlayed() override { return played.load(); }
  bool IsQueueEmpty() override { return played.load() >= submittedFrames.load(); }
  void Pause(bool stop) override { (stop ? stops : starts).fetch_add(1); }
  void Resume() override { resumes.fetch_add(1); }
  void Stop() override {}

  std::atomic<bool> full{false};  // the queue takes nothing
  std::atomic<int> largestRefused{0};
  std::atomic<int> stops{0};
  std::atomic<int> starts{0};
  std::atomic<int> resumes{0};
  int channels = 0;
  int rate = 0;
  std::atomic<int64_t> played{0};
  std::atomic<int64_t> submittedFrames{0};
};

HeldAudio* gAudio = nullptr;
Ref<VideoAudioOutput> MakeHeldAudio() { return Ref<VideoAudioOutput>(gAudio); }

class VideoTextureTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!MakeClips(dir_.Str())) GTEST_SKIP() << "ffmpeg with libtheora and libvorbis is not installed: no clips";
    savedMaker_ = InstalledVideoAudioOutputMaker();
    InstalledVideoAudioOutputMaker() = nullptr;
  }
  void TearDown() override {
    InstalledVideoAudioOutputMaker() = savedMaker_;
    TheVideoBuffers().StopVideoBuffers();
  }
  std::string Path(const char* name) const { return dir_.Str() + "/" + name; }

  std::unique_ptr<TextureSourceVideo> Open(const char* name, MipmapInfo* levels) {
    ITextureSourceFactory* factory = FindTextureSourceFactory(Path(name).c_str());
    EXPECT_EQ(factory, &TextureSourceVideoFactory::Instance());
    return std::unique_ptr<TextureSourceVideo>(static_cast<TextureSourceVideo*>(factory->Create(Path(name).c_str(), levels, 16)));
  }

  // Fills the buffers (the main thread's part) until the condition holds.
  template <class Condition>
  void PumpUntil(Condition condition) {
    while (!condition()) {
      TheVideoBuffers().FillVideoBuffers();
      platform::YieldThread();
    }
  }
  // The decoder went back to wait for its clock at least twice more: it is holding.
  void PumpUntilHolding(const OggDecoder& decoder) {
    const int waits = decoder.ClockWaits();
    PumpUntil([&] { return decoder.ClockWaits() >= waits + 2; });
  }

  void ExpectLastFrame(TextureSourceVideo& source, const MipmapInfo& level, const char* name) {
    int width = 0, height = 0, frames = 0;
    const std::vector<uint32_t> expected = ReferenceLastFrame(Path(name), width, height, frames);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    EXPECT_EQ(source.Decoder()->FramesDecoded(), frames);
    std::vector<uint32_t> got(static_cast<size_t>(width * height), 0);
    ASSERT_TRUE(source.GetMipmapData(got.data(), level, 0, 0));
    EXPECT_TRUE(source.IsDataDelivered());
    int differing = 0;
    for (size_t i = 0; i < got.size(); i++) differing += got[i] != expected[i];
    EXPECT_EQ(differing, 0);
  }

  test_support::TempDir dir_;
  VideoAudioOutputMaker savedMaker_ = nullptr;
  // The decoders' millisecond clock; it outlives every decoder thread of a test.
  std::atomic<uint32_t> now_{1000};
};

TEST_F(VideoTextureTest, WithoutSoundFramesFollowTheWallClock) {
  MipmapInfo levels[16];
  std::unique_ptr<TextureSourceVideo> source = Open("v.ogv", levels);
  ASSERT_TRUE(source);
  OggDecoder& decoder = *source->Decoder();
  decoder.SetClock([this] { return now_.load(); });
  EXPECT_EQ(source->GetMipmapCount(), 1);
  EXPECT_EQ(levels[0].width, 64);
  EXPECT_EQ(levels[0].height, 48);
  EXPECT_EQ(levels[0].destinationFormat, PixelFormat::ARGB8888);
  EXPECT_FALSE(decoder.HasAudio());
  EXPECT_TRUE(decoder.HasVideoBuffer());
  // No frame decoded yet: the texture reads as transparent black.
  std::vector<uint32_t> before(64 * 48, 0x12345678u);
  ASSERT_TRUE(source->GetMipmapData(before.data(), levels[0], 0, 0));
  EXPECT_EQ(std::count(before.begin(), before.end(), 0u), 64 * 48);

  decoder.Play(1);
  PumpUntil([&] { return decoder.FramesDecoded() == 1; });
  // 39 ms later the next frame (40 ms at 25 per second) is not due.
  now_ += 39;
  PumpUntilHolding(decoder);
  EXPECT_EQ(decoder.FramesDecoded(), 1);
  now_ += 1;
  PumpUntil([&] { return decoder.FramesDecoded() == 2; });
  PumpUntilHolding(decoder);
  EXPECT_EQ(decoder.FramesDecoded(), 2);
  // Time runs on: the run plays to its end.
  PumpUntil([&] {
    now_ += 40;
    return decoder.IsFinished();
  });
  ExpectLastFrame(*source, levels[0], "v.ogv");
  EXPECT_FALSE(decoder.PollRunEnded());
  EXPECT_TRUE(decoder.PollRunEnded());
  EXPECT_FALSE(decoder.HasVideoBuffer());
  TheVideoBuffers().FillVideoBuffers();  // the removal posted at the end is carried out
  EXPECT_EQ(TheVideoBuffers().Count(), 0);
}

TEST_F(VideoTextureTest, WithSoundFramesFollowTheAudioClock) {
  auto* audio = new HeldAudio;
  Ref<HeldAudio> keep(audio);
  gAudio = audio;
  InstalledVideoAudioOutputMaker() = &MakeHeldAudio;
  MipmapInfo levels[16];
  std::unique_ptr<TextureSourceVideo> source = Open("av.ogv", levels);
  ASSERT_TRUE(source);
  OggDecoder& decoder = *source->Decoder();
  ASSERT_TRUE(decoder.HasAudio());
  EXPECT_EQ(audio->rate, 44100);
  decoder.SetClock([this] { return now_.load(); });  // held still: only the audio clock moves

  decoder.Play(1);
  // Nothing played: even the first frame waits for the audio clock to pass its start.
  PumpUntil([&] { return audio->submittedFrames.load() > 0; });
  PumpUntilHolding(decoder);
  EXPECT_EQ(decoder.FramesDecoded(), 0);
  // 0.03 s played: the first frame (0 to 0.04 s) is shown, the second is not due.
  audio->played = 44100 * 3 / 100;
  PumpUntil([&] { return decoder.FramesDecoded() == 1; });
  PumpUntilHolding(decoder);
  EXPECT_EQ(decoder.FramesDecoded(), 1);
  // 0.05 s: the second frame (from 0.04 s) is shown.
  audio->played = 44100 * 5 / 100;
  PumpUntil([&] { return decoder.FramesDecoded() == 2; });
  PumpUntilHolding(decoder);
  EXPECT_EQ(decoder.FramesDecoded(), 2);
  // The whole track played: the run ends (once the sound has ended, the frames left follow
  // the wall clock).
  PumpUntil([&] {
    audio->played = audio->submittedFrames.load() + 44100 * 2;
    now_ += 40;
    return decoder.IsFinished();
  });
  // The whole sound track was decoded and handed over (one second at 44.1 kHz).
  EXPECT_GE(audio->submittedFrames.load(), 44100 * 9 / 10);
  ExpectLastFrame(*source, levels[0], "av.ogv");
}

TEST_F(VideoTextureTest, PausingStopsTheVoiceAndResumingRestartsIt) {
  auto* audio = new HeldAudio;
  Ref<HeldAudio> keep(audio);
  gAudio = audio;
  InstalledVideoAudioOutputMaker() = &MakeHeldAudio;
  MipmapInfo levels[16];
  std::unique_ptr<TextureSourceVideo> source = Open("av.ogv", levels);
  ASSERT_TRUE(source);
  OggDecoder& decoder = *source->Decoder();
  ASSERT_TRUE(decoder.HasAudio());
  decoder.SetClock([this] { return now_.load(); });
  decoder.Play(1);
  audio->played = 44100 * 3 / 100;
  PumpUntil([&] { return decoder.FramesDecoded() == 1; });

  decoder.SetPaused(true);
  EXPECT_EQ(audio->stops.load(), 1);  // the voice stops at once, on the caller's thread
  decoder.SetPaused(true);            // no change: nothing more
  EXPECT_EQ(audio->stops.load(), 1);
  const int frames = decoder.FramesDecoded();
  const int resumes = audio->resumes.load();
  // Every frame is due now, yet the paused decoder shows none of them (the pass it was in
  // may end with one).
  audio->played = 44100 * 10;
  for (int i = 0; i < 200; i++) {
    TheVideoBuffers().FillVideoBuffers();
    platform::YieldThread();
  }
  EXPECT_LE(decoder.FramesDecoded(), frames + 1);
  EXPECT_LE(audio->resumes.load(), resumes + 1);
  EXPECT_FALSE(decoder.IsFinished());

  decoder.SetPaused(false);
  PumpUntil([&] { return audio->resumes.load() > resumes + 1; });  // the voice runs again
  PumpUntil([&] {
    audio->played = audio->submittedFrames.load() + 44100 * 2;
    now_ += 40;
    return decoder.IsFinished();
  });
  ExpectLastFrame(*source, levels[0], "av.ogv");
}

TEST_F(VideoTextureTest, AFullAudioQueueKeepsTheSamplesAndHoldsTheFrames) {
  auto* audio = new HeldAudio;
  Ref<HeldAudio> keep(audio);
  gAudio = audio;
  InstalledVideoAudioOutputMaker() = &MakeHeldAudio;
  audio->full = true;
  MipmapInfo levels[16];
  std::unique_ptr<TextureSourceVideo> source = Open("av4.ogv", levels);
  ASSERT_TRUE(source);
  OggDecoder& decoder = *source->Decoder();
  ASSERT_TRUE(decoder.HasAudio());
  ASSERT_EQ(audio->channels, 2);
  decoder.SetClock([this] { return now_.load(); });
  decoder.Play(1);
  // The queue takes nothing: the PCM buffer fills (to within a long block of its end) and
  // stays full while the decoder goes on waiting for the audio clock; no frame is shown.
  PumpUntil([&] { return audio->largestRefused.load() >= 2 * (OggDecoder::kPcmSamples - 4096); });
  for (int i = 0; i < 8; i++) PumpUntilHolding(decoder);
  EXPECT_EQ(decoder.FramesDecoded(), 0);
  EXPECT_EQ(audio->submittedFrames.load(), 0);
  audio->full = false;
  PumpUntil([&] {
    audio->played = audio->submittedFrames.load() + 44100 * 2;
    now_ += 40;
    return decoder.IsFinished();
  });
  // Nothing was lost meanwhile: the whole four seconds reached the output.
  EXPECT_NEAR(static_cast<double>(audio->submittedFrames.load()), 4 * 44100.0, 64.0);
  EXPECT_EQ(decoder.FramesDecoded(), 100);
}

TEST_F(VideoTextureTest, ThreeRunsEndThreeTimes) {
  MipmapInfo levels[16];
  std::unique_ptr<TextureSourceVideo> source = Open("v.ogv", levels);
  ASSERT_TRUE(source);
  OggDecoder& decoder = *source->Decoder();
  decoder.SetClock([this] { return now_.load(); });
  decoder.Play(3);
  int ended = 0;
  PumpUntil([&] {
    now_ += 40;
    if (!decoder.PollRunEnded()) ended++;
    return decoder.IsFinished();
  });
  while (!decoder.PollRunEnded()) ended++;
  EXPECT_EQ(ended, 3);
  EXPECT_FALSE(decoder.HasVideoBuffer());
  ExpectLastFrame(*source, levels[0], "v.ogv");
}

TEST_F(VideoTextureTest, AnAudioOnlyFileGivesAZeroSizeTexture) {
  MipmapInfo levels[16];
  std::unique_ptr<TextureSourceVideo> source = Open("a.ogg", levels);
  ASSERT_TRUE(source);  // the texture exists, without size
  EXPECT_EQ(source->Width(), 0);
  EXPECT_EQ(source->Height(), 0);
  EXPECT_EQ(levels[0].width, 0);
  EXPECT_FALSE(source->Decoder()->HasVideoBuffer());
  TheVideoBuffers().FillVideoBuffers();
  EXPECT_EQ(TheVideoBuffers().Count(), 0);
  // A missing file too.
  MipmapInfo none[16];
  std::unique_ptr<TextureSourceVideo> missing = Open("missing.ogv", none);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Width(), 0);
}

// ---- A Theora stream's three header packets in Ogg pages, written here from the formats'
// descriptions (the bitstream's identification, comment and setup headers; Ogg's page framing
// with its CRC), so that a header can claim any frame size.

class BitWriter {
public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> (used_ % 8));
      used_++;
    }
  }
  void PutBytes(const char* text) {
    for (; *text; text++) Put(static_cast<uint8_t>(*text), 8);
  }
  void PutLE32(uint32_t v) {
    for (int i = 0; i < 4; i++) Put((v >> (8 * i)) & 0xFFu, 8);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// The identification header of a frame of `mbWide` x `mbHigh` macroblocks (16 x 16 pixels).
std::vector<uint8_t> TheoraIdentification(uint32_t mbWide, uint32_t mbHigh) {
  BitWriter w;
  w.Put(0x80, 8);
  w.PutBytes("theora");
  w.Put(3, 8), w.Put(2, 8), w.Put(1, 8);  // version 3.2.1
  w.Put(mbWide, 16), w.Put(mbHigh, 16);
  w.Put(mbWide * 16, 24), w.Put(mbHigh * 16, 24);  // the picture is the whole frame
  w.Put(0, 8), w.Put(0, 8);                         // its offsets
  w.Put(25, 32), w.Put(1, 32);                      // 25 frames a second
  w.Put(1, 24), w.Put(1, 24);                       // square pixels
  w.Put(0, 8);                                      // colour space undefined
  w.Put(0, 24), w.Put(32, 6), w.Put(6, 5);          // bit rate, quality, key frame shift
  w.Put(0, 2), w.Put(0, 3);                         // 4:2:0, reserved
  return w.Bytes();
}

std::vector<uint8_t> TheoraComment() {
  BitWriter w;
  w.Put(0x81, 8);
  w.PutBytes("theora");
  w.PutLE32(4);
  w.PutBytes("test");
  w.PutLE32(0);  // no user comments
  return w.Bytes();
}

// The least setup header: no loop filter limits, flat scales, one base matrix for every
// quantiser range, and 80 Huffman trees of two one-bit codes each.
std::vector<uint8_t> TheoraSetup() {
  BitWriter w;
  w.Put(0x82, 8);
  w.PutBytes("theora");
  w.Put(0, 3);  // loop filter limits: 0 bits each
  for (int table = 0; table < 2; table++) {  // the AC, then the DC scales: 64 of 8 bits
    w.Put(7, 4);
    for (int qi = 0; qi < 64; qi++) w.Put(static_cast<uint32_t>(100 - qi), 8);
  }
  w.Put(0, 9);  // one base matrix
  for (int ci = 0; ci < 64; ci++) w.Put(16, 8);
  for (int qti = 0; qti < 2; qti++) {
    for (int pli = 0; pli < 3; pli++) {
      if (qti > 0 || pli > 0) {
        w.Put(0, 1);              // the ranges of the set before
        if (qti > 0) w.Put(0, 1);
        continue;
      }
      w.Put(62, 6);  // one range over all 63 steps (matrix indices take no bits)
    }
  }
  for (int tree = 0; tree < 80; tree++) {
    w.Put(0, 1);
    w.Put(1, 1), w.Put(0, 5);
    w.Put(1, 1), w.Put(1, 5);
  }
  return w.Bytes();
}

uint32_t OggCrc(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= static_cast<uint32_t>(b) << 24;
    for (int i = 0; i < 8; i++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// One Ogg page holding the given whole packets.
std::vector<uint8_t> OggPage(const std::vector<std::vector<uint8_t>>& packets, uint32_t sequence, bool first) {
  std::vector<uint8_t> lacing;
  for (const auto& p : packets) {
    size_t left = p.size();
    for (; left >= 255; left -= 255) lacing.push_back(255);
    lacing.push_back(static_cast<uint8_t>(left));
  }
  std::vector<uint8_t> page = {'O', 'g', 'g', 'S', 0, static_cast<uint8_t>(first ? 0x02 : 0x00)};
  page.insert(page.end(), 8, 0);  // granule position 0: headers only
  for (uint32_t v : {0x1234u, sequence, 0u})
    for (int i = 0; i < 4; i++) page.push_back(static_cast<uint8_t>(v >> (8 * i)));
  page.push_back(static_cast<uint8_t>(lacing.size()));
  page.insert(page.end(), lacing.begin(), lacing.end());
  for (const auto& p : packets) page.insert(page.end(), p.begin(), p.end());
  const uint32_t crc = OggCrc(page);
  for (int i = 0; i < 4; i++) page[22 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  return page;
}

void WriteTheoraHeaders(const std::string& path, uint32_t mbWide, uint32_t mbHigh) {
  std::vector<uint8_t> file = OggPage({TheoraIdentification(mbWide, mbHigh)}, 0, true);
  const std::vector<uint8_t> rest = OggPage({TheoraComment(), TheoraSetup()}, 1, false);
  file.insert(file.end(), rest.begin(), rest.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Opens the file as a video texture and gives its width; `peakGrowth` is how far the process's
// peak memory rose meanwhile, in kilobytes.
int OpenedWidth(const std::string& path, long& peakGrowth) {
  const long before = PeakKilobytes();
  MipmapInfo levels[16];
  ITextureSourceFactory* factory = FindTextureSourceFactory(path.c_str());
  std::unique_ptr<ITextureSource> source(factory->Create(path.c_str(), levels, 16));
  peakGrowth = PeakKilobytes() - before;
  return levels[0].width;
}

TEST(VideoFrameSize, AHeaderBeyondTheLargestTextureIsRefusedBeforeTheDecoderAllocates) {
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions messages;
  // The writer's headers are sound: a 64 x 48 frame opens with its size.
  const std::string small = dir.Str() + "/small.ogv";
  WriteTheoraHeaders(small, 4, 3);
  long growth = 0;
  EXPECT_EQ(OpenedWidth(small, growth), 64);
  const std::string large = dir.Str() + "/large.ogv";
  WriteTheoraHeaders(large, 4095, 4095);
  // Measured in a process of its own, whose peak so far is its start's; the decoder for
  // 65520 x 65520 would take gigabytes.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test_support::RecordingFrameFunctions inner;
        long peak = 0;
        const int width = OpenedWidth(large, peak);
        const bool reported = inner.AnyContains("large.ogv: frame size 65520x65520 refused");
        std::fprintf(stderr, "width %d, peak growth %ld KB, reported %d\n", width, peak, reported ? 1 : 0);
        std::_Exit(width == 0 && peak < 64 * 1024 && reported ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  // 4096 is the largest side taken; one macroblock more is refused.
  WriteTheoraHeaders(large, 256, 3);
  EXPECT_EQ(OpenedWidth(large, growth), 4096);
  WriteTheoraHeaders(large, 257, 3);
  EXPECT_EQ(OpenedWidth(large, growth), 0);
  EXPECT_TRUE(messages.AnyContains("frame size 4112x48 refused"));
}

TEST(VideoConversion, PairsShareChromaAndRowsStayInBounds) {
  // 5 x 3 texels of Y' into a 4 x 2 destination with a pitch of 6: two pairs per row, two rows.
  const uint8_t y[3][5] = {{16, 235, 128, 60, 200}, {81, 145, 41, 16, 16}, {0, 255, 0, 255, 0}};
  const uint8_t cb[2][3] = {{128, 90, 240}, {54, 128, 128}};
  const uint8_t cr[2][3] = {{128, 240, 110}, {34, 128, 128}};
  YCbCrPlanes planes;
  planes.y = &y[0][0], planes.yStride = 5;
  planes.cb = &cb[0][0], planes.cbStride = 3;
  planes.cr = &cr[0][0], planes.crStride = 3;
  planes.width = 5, planes.height = 3;
  std::vector<uint32_t> out(6 * 3, 0x12345678u);
  ConvertYCbCr420ToArgb(planes, out.data(), 4, 2, 6);
  for (int row = 0; row < 3; row++) {
    for (int x = 0; x < 6; x++) {
      const uint32_t got = out[static_cast<size_t>(row * 6 + x)];
      if (row >= 2 || x >= 4) {
        EXPECT_EQ(got, 0x12345678u) << row << "," << x;
        continue;
      }
      const int yy = y[row][x] * 298 >> 8;
      const int u = cb[row / 2][x / 2];
      const int v = cr[row / 2][x / 2];
      const uint32_t want = 0xFF000000u | Clamp(yy + ((409 * v - 56992) >> 8)) << 16 |
                            Clamp(yy + ((-100 * u - 208 * v + 34784) >> 8)) << 8 | Clamp(yy + ((516 * u - 70688) >> 8));
      EXPECT_EQ(got, want) << row << "," << x;
    }
  }
  EXPECT_EQ(out[0], 0xFF000000u);  // Y' 16 at neutral chroma is black
  EXPECT_EQ(out[1], 0xFFFEFEFEu);  // Y' 235 at neutral chroma: white within the integer rounding
}

// Sizes that end in every kind of step (32 and 16 texels, pairs, a last odd texel) and odd
// row counts (a last row without its partner), with planes stored top row first and, as
// libtheora stores them, bottom row first (negative strides): every texel against the formula.
TEST(VideoConversion, EveryStepAndTailMatchesTheFormula) {
  struct Case {
    int width, height;
    bool bottomUp;
  };
  const Case cases[] = {{1, 1, false}, {17, 3, true}, {31, 2, false}, {48, 5, true}, {63, 7, false}, {81, 1, true}, {96, 4, true}};
  for (const Case& c : cases) {
    const int cw = (c.width + 1) / 2;
    const int ch = (c.height + 1) / 2;
    std::vector<uint8_t> y(static_cast<size_t>(c.width * c.height)), cb(static_cast<size_t>(cw * ch)), cr(cb.size());
    uint32_t seed = 7;
    auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24); };
    for (uint8_t& v : y) v = next();
    for (size_t i = 0; i < cb.size(); i++) cb[i] = next(), cr[i] = next();
    YCbCrPlanes planes;
    planes.width = c.width, planes.height = c.height;
    planes.yStride = c.bottomUp ? -c.width : c.width;
    planes.cbStride = planes.crStride = c.bottomUp ? -cw : cw;
    planes.y = c.bottomUp ? &y[static_cast<size_t>((c.height - 1) * c.width)] : y.data();
    planes.cb = c.bottomUp ? &cb[static_cast<size_t>((ch - 1) * cw)] : cb.data();
    planes.cr = c.bottomUp ? &cr[static_cast<size_t>((ch - 1) * cw)] : cr.data();
    // One texel of room after each row shows a step writing past the row's end.
    const int pitch = c.width + 1;
    std::vector<uint32_t> out(static_cast<size_t>(pitch * c.height), 0x12345678u);
    ConvertYCbCr420ToArgb(planes, out.data(), c.width, c.height, pitch);
    int differing = 0;
    for (int row = 0; row < c.height; row++) {
      for (int x = 0; x < c.width; x++) {
        const int yy = planes.y[row * planes.yStride + x] * 298 >> 8;
        const int u = planes.cb[(row / 2) * planes.cbStride + x / 2];
        const int v = planes.cr[(row / 2) * planes.crStride + x / 2];
        const uint32_t want = 0xFF000000u | Clamp(yy + ((409 * v - 56992) >> 8)) << 16 |
                              Clamp(yy + ((-100 * u - 208 * v + 34784) >> 8)) << 8 | Clamp(yy + ((516 * u - 70688) >> 8));
        differing += out[static_cast<size_t>(row * pitch + x)] != want;
      }
      differing += out[static_cast<size_t>(row * pitch + c.width)] != 0x12345678u;
    }
    EXPECT_EQ(differing, 0) << c.width << " x " << c.height << (c.bottomUp ? " bottom up" : "");
  }
}

// Every pair of chroma values, with luma values varied across them, through the 32-texel
// steps and against the formula.
TEST(VideoConversion, EveryChromaPairMatchesTheFormula) {
  constexpr int kW = 1024;
  constexpr int kH = 256;
  std::vector<uint8_t> y(kW * kH), cb(kW / 2 * kH / 2), cr(kW / 2 * kH / 2);
  for (int i = 0; i < kW * kH; i++) y[static_cast<size_t>(i)] = static_cast<uint8_t>((i / kW) * 7 + (i % kW) * 13);
  for (int i = 0; i < kW / 2 * kH / 2; i++) {
    cb[static_cast<size_t>(i)] = static_cast<uint8_t>(i & 255);
    cr[static_cast<size_t>(i)] = static_cast<uint8_t>(i >> 8);
  }
  YCbCrPlanes planes;
  planes.y = y.data(), planes.yStride = kW;
  planes.cb = cb.data(), planes.cbStride = kW / 2;
  planes.cr = cr.data(), planes.crStride = kW / 2;
  planes.width = kW, planes.height = kH;
  std::vector<uint32_t> out(kW * kH);
  ConvertYCbCr420ToArgb(planes, out.data(), kW, kH, kW);
  int differing = 0;
  for (int row = 0; row < kH; row++) {
    for (int x = 0; x < kW; x++) {
      const int yy = y[static_cast<size_t>(row * kW + x)] * 298 >> 8;
      const int u = cb[static_cast<size_t>(row / 2 * kW / 2 + x / 2)];
      const int v = cr[static_cast<size_t>(row / 2 * kW / 2 + x / 2)];
      const uint32_t want = 0xFF000000u | Clamp(yy + ((409 * v - 56992) >> 8)) << 16 |
                            Clamp(yy + ((-100 * u - 208 * v + 34784) >> 8)) << 8 | Clamp(yy + ((516 * u - 70688) >> 8));
      differing += out[static_cast<size_t>(row * kW + x)] != want;
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
