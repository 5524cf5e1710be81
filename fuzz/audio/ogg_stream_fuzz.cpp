// Reads arbitrary bytes as an Ogg Vorbis sound file through the stream's decoder.

#include "stream_fuzz_body.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzStream(&OpenOggStream, data, size); }
