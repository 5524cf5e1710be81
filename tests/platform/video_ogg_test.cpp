// Ogg pages and packets, Theora and Vorbis decoding through our layer: a clip that ffmpeg makes
// at test time, fed in small pieces, and the refusals of calls made out of order. The decoded
// pixels themselves are checked against libtheora alone by the video texture tests.

#include "platform/video/ogg_video.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace {

// 48 x 32 (4:2:0) at 25 frames a second for 0.4 s with a mono sound track; empty when ffmpeg or its
// Theora and Vorbis encoders are missing.
std::vector<uint8_t> MakeClip(const std::string& dir) {
  const std::string path = dir + "/clip.ogv";
  const std::string command =
      "ffmpeg -y -loglevel error -f lavfi -i testsrc=size=48x32:rate=25:duration=0.4 "
      "-f lavfi -i sine=frequency=440:duration=0.4 -c:v libtheora -pix_fmt yuv420p -c:a libvorbis -ac 1 -shortest '" +
      path + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Stream {
  explicit Stream(int serial) : ogg(serial) {}
  platform::OggStream ogg;
  platform::TheoraDecoder theora;
  platform::VorbisDecoder vorbis;
  int theoraHeaders = 0;
  int vorbisHeaders = 0;
  int frames = 0;
  int samples = 0;
};

TEST(VideoOgg, AClipFedInSmallPiecesDecodesItsFramesAndSamples) {
  test_support::TempDir dir;
  const std::vector<uint8_t> clip = MakeClip(dir.Str());
  if (clip.empty()) GTEST_SKIP() << "ffmpeg with libtheora and libvorbis is not installed";

  platform::OggSync sync;
  std::map<int, std::unique_ptr<Stream>> streams;
  int pages = 0;
  // 37 bytes at a time: pages are put together across many writes.
  for (size_t at = 0; at < clip.size(); at += 37) {
    const int n = static_cast<int>(std::min<size_t>(37, clip.size() - at));
    char* area = sync.Buffer(n);
    ASSERT_NE(area, nullptr);
    std::memcpy(area, clip.data() + at, static_cast<size_t>(n));
    ASSERT_TRUE(sync.Wrote(n));
    platform::OggPage page;
    while (sync.PageOut(page) == 1) {
      pages++;
      if (page.BeginsStream()) streams[page.Serial()] = std::make_unique<Stream>(page.Serial());
      Stream& s = *streams.at(page.Serial());
      ASSERT_TRUE(s.ogg.PageIn(page));
      platform::OggPacket packet;
      while (s.ogg.PacketOut(packet) == 1) {
        if (s.theoraHeaders < 3 && s.vorbisHeaders == 0) {
          const int result = s.theora.HeaderIn(packet);
          if (result > 0) {
            s.theoraHeaders++;
            continue;
          }
          ASSERT_EQ(result, platform::TheoraDecoder::kNotFormat);
        }
        if (s.theoraHeaders == 3) {
          ASSERT_TRUE(s.theora.Start());
          int64_t granule = 0;
          const int result = s.theora.PacketIn(packet, granule);
          ASSERT_TRUE(result == 0 || result == platform::TheoraDecoder::kDupFrame) << result;
          s.frames++;
          platform::VideoPlane planes[3];
          ASSERT_TRUE(s.theora.FrameOut(planes));
          EXPECT_EQ(planes[0].width, 48);
          EXPECT_EQ(planes[0].height, 32);
          EXPECT_EQ(planes[1].width, 24);
          EXPECT_EQ(planes[2].height, 16);
          EXPECT_GE(planes[1].stride, planes[1].width);
          // The frame ends at (frames decoded) / 25 seconds.
          EXPECT_NEAR(s.theora.GranuleTime(granule), s.frames / 25.0, 1e-6);
          continue;
        }
        if (s.vorbisHeaders < 3) {
          ASSERT_EQ(s.vorbis.HeaderIn(packet), 0);
          s.vorbisHeaders++;
          continue;
        }
        EXPECT_EQ(s.vorbis.HeaderIn(packet), platform::VorbisDecoder::kNotVorbis);
        ASSERT_TRUE(s.vorbis.Start());
        ASSERT_TRUE(s.vorbis.Synthesize(packet));
        float** pcm = nullptr;
        for (int c; (c = s.vorbis.PcmOut(pcm)) > 0;) {
          ASSERT_NE(pcm, nullptr);
          s.samples += c;
          s.vorbis.Read(c);
        }
      }
    }
  }
  EXPECT_GT(pages, 2);
  ASSERT_EQ(streams.size(), 2u);
  const Stream* video = nullptr;
  const Stream* audio = nullptr;
  for (auto& [serial, s] : streams) (s->theoraHeaders == 3 ? video : audio) = s.get();
  ASSERT_TRUE(video && audio);
  EXPECT_EQ(video->theora.Info().frameWidth, 48u);
  EXPECT_EQ(video->theora.Info().frameHeight, 32u);
  EXPECT_EQ(video->theora.Info().fpsNumerator / video->theora.Info().fpsDenominator, 25u);
  EXPECT_EQ(video->frames, 10);
  const platform::VorbisInfo info = audio->vorbis.Info();
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.rate, 44100);
  EXPECT_GE(info.longBlockSize, 64);
  // 0.4 s of sound, give or take the encoder's padding.
  EXPECT_NEAR(audio->samples, 17640, 2048);
}

TEST(VideoOgg, CallsOutOfOrderAreRefused) {
  platform::OggSync sync;
  EXPECT_EQ(sync.Buffer(0), nullptr);
  ASSERT_NE(sync.Buffer(16), nullptr);
  // More than the area held: refused, nothing counted.
  EXPECT_FALSE(sync.Wrote(17));
  EXPECT_FALSE(sync.Wrote(-1));
  platform::OggPage page;
  EXPECT_EQ(sync.PageOut(page), 0);
  // Bytes that hold no page never give one.
  char* area = sync.Buffer(4096);
  ASSERT_NE(area, nullptr);
  for (int i = 0; i < 4096; i++) area[i] = static_cast<char>(i * 7 + 3);
  ASSERT_TRUE(sync.Wrote(4096));
  EXPECT_NE(sync.PageOut(page), 1);
  EXPECT_EQ(platform::OggPage().Serial(), -1);
  EXPECT_FALSE(platform::OggPage().BeginsStream());

  platform::OggPacket packet;
  unsigned char junk[8] = {0x80, 't', 'h', 'e', 'o', 'r', 'x', 0};
  packet.data = junk;
  packet.bytes = sizeof(junk);
  packet.beginsStream = 1;

  platform::TheoraDecoder theora;
  EXPECT_LT(theora.HeaderIn(packet), 0);
  EXPECT_FALSE(theora.HeadersComplete());
  EXPECT_FALSE(theora.Start());
  int64_t granule = 0;
  EXPECT_LT(theora.PacketIn(packet, granule), 0);
  platform::VideoPlane planes[3];
  EXPECT_FALSE(theora.FrameOut(planes));
  EXPECT_EQ(theora.GranuleTime(0), -1.0);

  platform::VorbisDecoder vorbis;
  EXPECT_EQ(vorbis.HeaderIn(packet), platform::VorbisDecoder::kNotVorbis);
  EXPECT_EQ(vorbis.Info().channels, 0);
  EXPECT_EQ(vorbis.Info().longBlockSize, 0);
  EXPECT_FALSE(vorbis.Start());
  EXPECT_FALSE(vorbis.Synthesize(packet));
  float** pcm = nullptr;
  EXPECT_EQ(vorbis.PcmOut(pcm), 0);
  EXPECT_EQ(pcm, nullptr);
}

}  // namespace
