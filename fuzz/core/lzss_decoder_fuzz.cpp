// Feeds arbitrary bytes to the LZSS decoder (and the skipper). The first two bytes give the
// output length; the destination is exactly that size.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/lzss.hpp"
#include "core/io/qi_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int n = static_cast<int>(data[0]) | (static_cast<int>(data[1]) << 8);
  std::vector<uint8_t> out(static_cast<size_t>(n));
  QIStrStream in(data + 2, static_cast<uint32_t>(size - 2));
  LzssDecode(out.data(), n, in);
  QIStrStream again(data + 2, static_cast<uint32_t>(size - 2));
  LzssSkip(n, again);
  return 0;
}
