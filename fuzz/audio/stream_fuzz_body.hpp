#pragma once

// What every sound-stream fuzz target checks of a stream it opened: the format and size can be
// asked, and reads at offsets round the start and end of the sound, clipped and looped, write
// no more than asked and count no more than the decoded size allows.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/streams/wave_stream.hpp"

inline void CheckStream(WaveStream& stream) {
  WaveFormat format;
  stream.GetFormat(format);
  const int total = stream.GetUncompressedSize();
  if (total < 0) std::abort();
  stream.ShouldStream(true);
  constexpr int kRead = 4096;
  std::vector<uint8_t> out(kRead + 1);
  const int offsets[] = {-100, 0, 1, total / 3, total - 7, total, total + 5, 3 * total + 1};
  for (const int offset : offsets) {
    out[kRead] = 0x5A;
    const int clipped = stream.GetDataClipped(out.data(), offset, kRead);
    const int inside = std::max(0, std::min(total, offset + kRead) - std::max(0, offset));
    const int leading = std::clamp(-offset, 0, kRead);
    if (clipped < 0 || clipped > kRead || clipped > leading + inside || out[kRead] != 0x5A) std::abort();
    const int looped = stream.GetDataLooped(out.data(), offset, kRead);
    if (looped < 0 || looped > kRead || out[kRead] != 0x5A) std::abort();
    stream.RequestDataClipped(1, offset, kRead);
    stream.RequestDataLooped(1, offset, kRead);
  }
}

inline int FuzzStream(Ref<WaveStream> (*open)(SoundFileBytes), const uint8_t* data, size_t size) {
  const Ref<WaveStream> stream = open(std::make_shared<const std::vector<uint8_t>>(data, data + size));
  if (stream.NotNull()) CheckStream(*stream);
  return 0;
}
