// Reads arbitrary bytes as a sound file of either kind the mixer reads (a RIFF wave or a ".wss"
// file). A file that is read must mix: a voice over its samples plays to its end, whatever its
// rate, and counts no more samples than were mixed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/sound/mixer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto pcm = std::make_shared<PcmData>();
  std::string why;
  if (!ParseWave(data, size, pcm.get(), &why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (pcm->rate <= 0) std::abort();
  SoundMixer mixer(22050);
  NullSink sink;
  const bool empty = pcm->samples.empty();
  const int voice = mixer.Play(pcm, 1.0f, 1.0f, false, 1);
  if (empty != (voice == 0)) std::abort();
  mixer.Mix(4096, sink);
  if (sink.Samples() != 4096 || mixer.TagSamples(1) > 4096) std::abort();
  return 0;
}
