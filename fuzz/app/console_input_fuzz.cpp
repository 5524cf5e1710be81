// The server console's input: bytes from standard input cut into lines. The input is split
// into chunks at the positions the first byte chooses, so lines and CR LF pairs fall across
// reads as they do on a pipe. Every delivered line must be within the line limit and free of
// control characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/diagnostics/server_console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 64;
  ConsoleLineReader reader([](std::string_view line) {
    if (line.size() > kMaxConsoleLine) std::abort();
    for (char c : line) {
      const unsigned char u = static_cast<unsigned char>(c);
      if ((u < 0x20 && u != '\t') || u == 0x7F) std::abort();
    }
  });
  for (size_t i = 1; i < size; i += chunk) {
    const size_t length = size - i < chunk ? size - i : chunk;
    reader.Feed(reinterpret_cast<const char*>(data) + i, length);
  }
  reader.Finish();
  return 0;
}
