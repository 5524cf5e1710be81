/*
 * Adapts a QIStream to the decoder's C-style callbacks, with the stream travelling as the untyped
 * last or first argument. Reads are cut to what the stream still holds, so a short count marks its
 * end.
 */
#include "core/files/ogg_file_callbacks.hpp"

#include <algorithm>
#include <limits>

#include "core/io/qi_stream.hpp"

size_t OggStreamRead(void* destination, size_t itemSize, size_t itemCount, void* stream) {
  auto* in = static_cast<QIStream*>(stream);
  if (!in || !destination || itemSize == 0 || itemCount == 0) return 0;
  // A product too large for 64 bits becomes the maximum, which the remaining size then limits.
  const uint64_t wanted = itemCount > std::numeric_limits<uint64_t>::max() / itemSize
                              ? std::numeric_limits<uint64_t>::max()
                              : uint64_t{itemSize} * itemCount;
  // A position at or past the end leaves nothing to read, and the result is 0.
  const int64_t rest = in->GetDataSize() - in->Tell();
  uint64_t n = std::min<uint64_t>(wanted, rest > 0 ? static_cast<uint64_t>(rest) : 0);
  const size_t total = static_cast<size_t>(n);
  auto* out = static_cast<uint8_t*>(destination);
  while (n > 0) {  // the stream reads at most 4 GiB - 1 at a time
    const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFFu));
    in->Read(out, chunk);
    out += chunk;
    n -= chunk;
  }
  return total;
}

int OggStreamSeek(void* stream, int64_t offset, int whence) {
  auto* in = static_cast<QIStream*>(stream);
  if (!in) return -1;
  // The low half is sign-extended: 0xFFFFFFF0 becomes -16, so whence 2 on a 1000-byte stream seeks
  // to 984.
  const int64_t low = static_cast<int32_t>(static_cast<uint32_t>(offset & 0xFFFFFFFF));
  switch (whence) {
    case 0: in->Seek(low); break;
    case 1: in->Seek(in->Tell() + low); break;
    case 2: in->Seek(in->GetDataSize() + low); break;
    default: return -1;
  }
  return 0;
}

int OggStreamClose(void*) { return 0; }

long OggStreamTell(void* stream) {
  auto* in = static_cast<QIStream*>(stream);
  return in ? static_cast<long>(in->Tell()) : -1;
}

OggFileCallbacks GetOggFileCallbacks() {
  return OggFileCallbacks{&OggStreamRead, &OggStreamSeek, &OggStreamClose, &OggStreamTell};
}
