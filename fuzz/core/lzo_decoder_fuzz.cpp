// Feeds arbitrary bytes to the LZO1X stream decoder. The first two bytes choose the output
// capacity, so small and large bounds are both explored; the destination is exactly that size,
// so the address sanitizer sees any write past it. The memory form must agree with it, and both
// must agree with liblzo2's checked decompressor: a stream it accepts decodes to the same bytes,
// and one it refuses is refused.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <lzo/lzo1x.h>

#include "core/io/lzo_decoder.hpp"
#include "core/io/qi_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t capacity = (static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8)) * 4;
  std::vector<uint8_t> out(capacity);
  QIStrStream in(data + 2, static_cast<uint32_t>(size - 2));
  uint32_t produced = 0;
  const int r = Lzo1xDecodeStream(in, out.data(), capacity, produced);
  if (produced > capacity) __builtin_trap();
  if (in.Tell() > static_cast<int64_t>(size - 2)) __builtin_trap();
  // The memory form on an exact-size copy of the input: the same result and output.
  std::vector<uint8_t> input(data + 2, data + size);
  std::vector<uint8_t> out2(capacity);
  uint32_t consumed = 0, produced2 = 0;
  const int r2 = Lzo1xDecodeMemory(input.data(), static_cast<uint32_t>(input.size()), out2.data(), capacity, consumed, produced2);
  if (r2 != r || produced2 > capacity) __builtin_trap();
  if (r == 0 && produced2 != produced) __builtin_trap();
  if (r == 0 && produced > 0 && std::memcmp(out.data(), out2.data(), produced) != 0) __builtin_trap();
  // The peer decoder on its own exact-size copies. Trailing input after the end marker is no
  // error for us (the texture reader knows the level's size), so "input not consumed" counts as
  // success here.
  static const bool lzoReady = lzo_init() == LZO_E_OK;
  if (!lzoReady) __builtin_trap();
  std::vector<uint8_t> out3(capacity);
  lzo_uint produced3 = capacity;
  const int r3 = lzo1x_decompress_safe(input.data(), static_cast<lzo_uint>(input.size()), out3.data(), &produced3, nullptr);
  const bool peerOk = r3 == LZO_E_OK || r3 == LZO_E_INPUT_NOT_CONSUMED;
  if (peerOk != (r2 == 0)) __builtin_trap();
  if (peerOk) {
    if (produced3 != produced2 || consumed > input.size()) __builtin_trap();
    if (produced3 > 0 && std::memcmp(out3.data(), out2.data(), produced3) != 0) __builtin_trap();
  }
  return 0;
}
