// Feeds arbitrary bytes to the video decoder as an ".ogv" file: the forced header pass on this
// thread, then one run on the decoder thread while this thread fills its ring (the main
// thread's part) and moves the wall clock on, until the run ends or 2000 fills went by. The
// address sanitizer sees any write past the PCM buffer, the frame buffers or the texture.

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/ogg_video_fuzz_" + std::to_string(getpid()) + ".ogv";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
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
  return 0;
}
