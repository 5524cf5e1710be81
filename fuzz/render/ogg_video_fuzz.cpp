// Feeds arbitrary bytes to the video decoder as an ".ogv" file: the forced header pass on this
// thread, then one run on the decoder thread while this thread fills its ring (the main
// thread's part) and moves the wall clock on, until the run ends or 2000 fills went by. The
// address sanitizer sees any write past the PCM buffer, the frame buffers or the texture.
// The sound track goes to an output that refuses three submissions of four, so the PCM
// buffer fills up and its room check before each packet is reached.

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/thread.hpp"
#include "render/textures/texture_video.hpp"
#include "render/textures/video_buffers.hpp"

namespace {

class FuzzAudio : public VideoAudioOutput {
public:
  bool Init(int channels, int rate) override { return channels > 0 && rate > 0; }
  bool Submit(const int16_t* samples, int bytes) override {
    if (++calls_ % 4 != 0) return false;
    // Every byte handed over is read, so a count past the buffer shows.
    uint32_t sum = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(samples);
    for (int i = 0; i < bytes; i++) sum += p[i];
    sink_ += sum;
    played_ += bytes / 2;
    return true;
  }
  int64_t GetSamplesPlayed() override { return played_; }
  bool IsQueueEmpty() override { return true; }
  void Pause(bool) override {}
  void Resume() override {}
  void Stop() override {}

private:
  std::atomic<int> calls_{0};
  std::atomic<int64_t> played_{0};
  std::atomic<uint32_t> sink_{0};
};

Ref<VideoAudioOutput> MakeFuzzAudio() { return Ref<VideoAudioOutput>(new FuzzAudio); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/ogg_video_fuzz_" + std::to_string(getpid()) + ".ogv";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  InstalledVideoAudioOutputMaker() = &MakeFuzzAudio;
  {
    // Before the source: the decoder thread reads the clock until the source has stopped it.
    std::atomic<uint32_t> now{1000};
    TextureSourceVideo source(path.c_str());
    MipmapInfo levels[16];
    source.Init(levels, 16);
    OggDecoder& decoder = *source.Decoder();
    decoder.SetClock([&] { return now.load(); });
    decoder.Play(1);
    for (int i = 0; i < 2000 && !decoder.IsFinished(); i++) {
      TheVideoBuffers().FillVideoBuffers();
      now += 40;
      platform::YieldThread();
    }
    std::vector<uint32_t> texels(static_cast<size_t>(levels[0].width) * static_cast<size_t>(levels[0].height) + 1);
    source.GetMipmapData(texels.data(), levels[0], 0, 0);
  }
  TheVideoBuffers().StopVideoBuffers();
  // The run ends with exit(), which would leave the last input behind in /tmp.
  std::remove(path.c_str());
  return 0;
}
