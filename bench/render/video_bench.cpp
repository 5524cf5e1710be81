// Video texture decoding against named peers on equal input:
//   YuvToArgb: Y'CbCr 4:2:0 planes of 1280 x 720 to ARGB8888 with the BT.601 integer
//     coefficients, against libyuv's I420ToARGB (BT.601, the same layout) on the same planes.
//   OggClipDecode: a whole 320 x 240 Theora clip (4:2:0) of 50 frames (made by ffmpeg when the
//     benchmark starts) played by the video texture's decoder as fast as its clock allows (the
//     file read into its ring by this thread, the frames decoded and converted on its thread)
//     against libtheora alone decoding the same file, read into memory, to Y'CbCr planes that
//     libyuv's I420ToARGB converts to one ARGB frame buffer (as ours converts every frame).
// Throughput is counted in texels.

#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/thread.hpp"
#include "render/textures/ogg_decoder.hpp"
#include "render/textures/texture_video.hpp"
#include "render/textures/video_buffers.hpp"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Planes {
  std::vector<uint8_t> y, u, v;
  Planes() : y(kWidth * kHeight), u(kWidth * kHeight / 4), v(kWidth * kHeight / 4) {
    uint32_t x = 99;
    for (auto* plane : {&y, &u, &v}) {
      for (size_t i = 0; i < plane->size(); i++) {
        x = x * 1664525u + 1013904223u;
        (*plane)[i] = static_cast<uint8_t>(16 + (x >> 24) % 224);
      }
    }
  }
};

const Planes& GetPlanes() {
  static Planes planes;
  return planes;
}

void BM_Ours_YuvToArgb(benchmark::State& state) {
  const Planes& p = GetPlanes();
  std::vector<uint32_t> out(kWidth * kHeight);
  YCbCrPlanes in;
  in.y = p.y.data(), in.yStride = kWidth;
  in.cb = p.u.data(), in.cbStride = kWidth / 2;
  in.cr = p.v.data(), in.crStride = kWidth / 2;
  in.width = kWidth, in.height = kHeight;
  for (auto _ : state) {
    ConvertYCbCr420ToArgb(in, out.data(), kWidth, kHeight, kWidth);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Ours_YuvToArgb);

void BM_Peer_YuvToArgb(benchmark::State& state) {
  const Planes& p = GetPlanes();
  std::vector<uint32_t> out(kWidth * kHeight);
  for (auto _ : state) {
    libyuv::I420ToARGB(p.y.data(), kWidth, p.u.data(), kWidth / 2, p.v.data(), kWidth / 2,
                       reinterpret_cast<uint8_t*>(out.data()), kWidth * 4, kWidth, kHeight);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Peer_YuvToArgb);

constexpr int kClipWidth = 320;
constexpr int kClipHeight = 240;
constexpr int kClipFrames = 50;

// The clip, removed when the program ends.
struct Clip {
  std::string path;  // empty when ffmpeg could not make it
  Clip() {
    std::string p = "/tmp/sim_video_bench_" + std::to_string(getpid()) + ".ogv";
    const std::string command = "ffmpeg -y -loglevel error -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -c:v libtheora -pix_fmt yuv420p -q:v 6 -an '" +
                                p + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) path = p;
  }
  ~Clip() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

const std::string& ClipPath() {
  static Clip clip;
  return clip.path;
}

void BM_Ours_OggClipDecode(benchmark::State& state) {
  if (ClipPath().empty()) {
    state.SkipWithError("ffmpeg with libtheora is missing: no clip");
    return;
  }
  int frames = 0;
  for (auto _ : state) {
    // Before the source: the decoder thread reads the clock until the source has stopped it.
    std::atomic<uint32_t> now{1000};
    TextureSourceVideo source(ClipPath().c_str());
    MipmapInfo levels[16];
    source.Init(levels, 16);
    OggDecoder& decoder = *source.Decoder();
    // Every reading of the clock is a frame interval later: no frame waits.
    decoder.SetClock([&] { return now += 40; });
    decoder.Play(1);
    while (!decoder.IsFinished()) {
      TheVideoBuffers().FillVideoBuffers();
      platform::YieldThread();
    }
    frames = decoder.FramesDecoded();
    TheVideoBuffers().FillVideoBuffers();
  }
  TheVideoBuffers().StopVideoBuffers();
  if (frames != kClipFrames) state.SkipWithError("wrong frame count");
  state.SetItemsProcessed(state.iterations() * kClipFrames * kClipWidth * kClipHeight);
}
BENCHMARK(BM_Ours_OggClipDecode)->Unit(benchmark::kMillisecond);

void BM_Peer_OggClipDecode(benchmark::State& state) {
  if (ClipPath().empty()) {
    state.SkipWithError("ffmpeg with libtheora is missing: no clip");
    return;
  }
  int frames = 0;
  for (auto _ : state) {
    // The file is read for every clip, as ours opens and reads it for every clip.
    std::ifstream in(ClipPath(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<uint32_t[]> argb;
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
    bool started = false;
    th_dec_ctx* decoder = nullptr;
    frames = 0;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
      if (!started) {
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        started = true;
      }
      ogg_stream_pagein(&stream, &page);
      ogg_packet packet;
      while (ogg_stream_packetout(&stream, &packet) == 1) {
        if (!decoder) {
          if (th_decode_headerin(&info, &comment, &setup, &packet) > 0) continue;
          decoder = th_decode_alloc(&info, setup);
          argb.reset(new uint32_t[static_cast<size_t>(info.frame_width) * info.frame_height]);
          int level = 0;
          th_decode_ctl(decoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
        }
        ogg_int64_t granule = 0;
        const int result = th_decode_packetin(decoder, &packet, &granule);
        if (result == 0) {
          th_ycbcr_buffer planes;
          th_decode_ycbcr_out(decoder, planes);
          const int width = static_cast<int>(info.frame_width);
          const int height = static_cast<int>(info.frame_height);
          libyuv::I420ToARGB(planes[0].data, planes[0].stride, planes[1].data, planes[1].stride, planes[2].data,
                             planes[2].stride, reinterpret_cast<uint8_t*>(argb.get()), width * 4, width, height);
          benchmark::DoNotOptimize(argb.get());
        }
        if (result == 0 || result == TH_DUPFRAME) frames++;
      }
    }
    if (decoder) th_decode_free(decoder);
    if (setup) th_setup_free(setup);
    if (started) ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_info_clear(&info);
    ogg_sync_clear(&sync);
  }
  if (frames != kClipFrames) state.SkipWithError("wrong frame count");
  state.SetItemsProcessed(state.iterations() * kClipFrames * kClipWidth * kClipHeight);
}
BENCHMARK(BM_Peer_OggClipDecode)->Unit(benchmark::kMillisecond);

}  // namespace
