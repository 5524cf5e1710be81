// Reads arbitrary bytes as a RIFF ".wav" sound file.

#include "stream_fuzz_body.hpp"

namespace {
Ref<WaveStream> OpenRiff(SoundFileBytes file) { return OpenRiffWaveStream("fuzz.wav", std::move(file)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzStream(&OpenRiff, data, size); }
