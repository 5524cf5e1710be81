// Reads arbitrary bytes as a ".wss" sound file (plain or delta-packed).

#include "stream_fuzz_body.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzStream(&OpenWssStream, data, size); }
