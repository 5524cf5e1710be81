/*
 * Serves the decoded bytes of sound files held in memory, and opens the files by their extension.
 * The readers check the headers and hand WaveStreamPlain the bounds of the packed data. The
 * clipped and looped reads reduce a request to GetData calls inside the sound and fill the rest
 * with zeros. Delta-packed data carries state between reads: a sample is the running sum of the
 * steps up to it, so reads in order are cheap, and a jump rebuilds the sum from checkpoints.
 */
#include "audio/streams/wave_stream.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr int kSteps4[15] = {-8192, -4096, -2048, -1024, -512, -256, -64, 0, 64, 256, 512, 1024, 2048, 4096, 8192};

// round(32768^(v/127)) for v 0..127 (entry 0 is 0), built once.
struct Steps8 {
  int value[128] = {};
  // The ends are value[1] = 1 (32768^(1/127) is about 1.09) and value[127] = 32768; negative
  // deltas use the same table with the sign turned.
  Steps8() {
    for (int v = 1; v < 128; v++) value[v] = static_cast<int>(std::lround(std::pow(32768.0, v / 127.0)));
  }
};
const Steps8& TheSteps8() {
  static const Steps8 steps;
  return steps;
}

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX)); }

// Only the path's letters are lowered, so the extension must be given in lower case: "SHOT.WAV"
// matches ".wav".
bool HasExtension(const char* path, const char* extension) {
  const size_t n = std::strlen(path);
  const size_t e = std::strlen(extension);
  if (n < e) return false;
  for (size_t i = 0; i < e; i++) {
    char c = path[n - e + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace

WaveFormat ReadWaveFormat(const uint8_t* p) {
  WaveFormat f;
  f.formatTag = Read16(p);
  f.channels = Read16(p + 2);
  f.samplesPerSec = Read32(p + 4);
  f.avgBytesPerSec = Read32(p + 8);
  f.blockAlign = Read16(p + 12);
  f.bitsPerSample = Read16(p + 14);
  f.extraSize = Read16(p + 16);
  return f;
}

int DeltaStep4(int nibble) { return nibble >= 0 && nibble < 15 ? kSteps4[nibble] : 0; }

int DeltaStep8(int8_t value) {
  // The negation below would give 128, one past the end of the table.
  if (value == -128) return 0;
  return value >= 0 ? TheSteps8().value[value] : -TheSteps8().value[-value];
}

// ---- WaveStream ----

namespace {
// The part of a read before the stream's start is silence; true when nothing of the read is left.
bool FillSilenceBeforeStart(uint8_t*& out, int& done, int& offset, int& size) {
  // Offset -4 with size 10 writes 4 zeros and leaves offset 0 and size 6 for the caller; offset
  // -10 with size 4 writes 4 zeros, leaves offset -6 and returns true.
  if (offset >= 0) return false;
  const int zeros = std::min(size, -offset);
  if (zeros > 0) std::memset(out, 0, static_cast<size_t>(zeros));
  out += zeros;
  done += zeros;
  size -= zeros;
  offset += zeros;
  return offset < 0;
}
}  // namespace

int WaveStream::GetDataClipped(void* destination, int offset, int size) {
  if (size < 0) {
    LogMessage("GetDataClipped: Negative size");
    return 0;
  }
  auto* out = static_cast<uint8_t*>(destination);
  int done = 0;
  if (FillSilenceBeforeStart(out, done, offset, size)) return done;
  const int total = GetUncompressedSize();
  if (total - offset > 0) {
    // GetData may return less than asked; the shortfall joins the zeros after the end, uncounted.
    const int got = std::max(0, GetData(out, offset, std::min(total - offset, size)));
    out += got;
    done += got;
    size -= got;
  } else if (offset > total && size > 0) {
    LogMessage("Sound: out of range: offset %d, unpack %d, total %d", offset, size, total);
    LogMessage("  size %d, offsetDone %d", size, done);
  }
  if (size > 0) std::memset(out, 0, static_cast<size_t>(size));
  return done;
}

int WaveStream::GetDataLooped(void* destination, int offset, int size) {
  if (size < 0) {
    LogMessage("GetDataLooped: Negative size");
    return 0;
  }
  auto* out = static_cast<uint8_t*>(destination);
  int done = 0;
  if (FillSilenceBeforeStart(out, done, offset, size)) return done;
  const int total = GetUncompressedSize();
  if (total > 0) {
    // With a total of 100, offset 250 and size 70, the offset becomes 50: the first read takes
    // bytes 50 to 99 and the second bytes 0 to 19. The total must be above 0 here, as a remainder
    // by zero is undefined.
    if (offset >= total) offset %= total;
    const int first = std::max(0, GetData(out, offset, std::min(total - offset, size)));
    out += first;
    done += first;
    size -= first;
    if (size > 0) {
      const int second = std::max(0, GetData(out, 0, std::min(total, size)));
      out += second;
      done += second;
      size -= second;
    }
  }
  if (size > 0) std::memset(out, 0, static_cast<size_t>(size));
  return done;
}

bool WaveStream::RequestDataClipped(int priority, int offset, int size) {
  if (offset < 0) {
    size += offset;
    offset = 0;
  }
  if (size < 0) return true;
  const int total = GetUncompressedSize();
  if (total - offset > 0) return RequestData(priority, offset, std::min(total - offset, size));
  return true;
}

bool WaveStream::RequestDataLooped(int priority, int offset, int size) {
  if (offset < 0) {
    size += offset;
    offset = 0;
  }
  if (size < 1) return true;
  const int total = GetUncompressedSize();
  if (total <= 0) return true;
  if (offset >= total) offset %= total;
  const int first = std::min(total - offset, size);
  bool ready = RequestData(priority, offset, first);
  // The wrapped part is requested even when the first is not ready, so that one call asks for
  // both.
  if (size > first && !RequestData(priority, 0, std::min(total, size - first))) ready = false;
  return ready;
}

// ---- WaveStreamPlain ----

WaveStreamPlain::WaveStreamPlain(SoundFileBytes file, uint32_t dataStart, uint32_t dataSize, int deltaPack,
                                 const WaveFormat& format)
    : file_(std::move(file)), dataStart_(dataStart), dataSize_(dataSize), deltaPack_(deltaPack), format_(format) {}

// A 4-bit byte holds two samples and an 8-bit byte one, each two bytes when decoded: 1000 packed
// bytes give 4000 or 2000. The product is taken in 64 bits and cut at INT_MAX, so a large file
// cannot wrap to a negative size.
int WaveStreamPlain::GetUncompressedSize() {
  const int64_t packed = dataSize_;
  if (deltaPack_ == 4) return ClampInt(packed * 4);
  if (deltaPack_ == 8) return ClampInt(packed * 2);
  return ClampInt(packed);
}

int WaveStreamPlain::Delta(int64_t sample) const {
  const uint8_t* data = file_->data() + dataStart_;
  if (deltaPack_ == 4) {
    // The high nibble comes first: byte 0x93 gives sample 0 the step of 9 (256) and sample 1 that
    // of 3 (-1024).
    const uint8_t packed = data[sample / 2];
    return DeltaStep4((sample & 1) == 0 ? packed >> 4 : packed & 15);
  }
  return DeltaStep8(static_cast<int8_t>(data[sample]));
}

// Returns the given sample and moves the decoder past it. When the call is for nextSample_, one
// delta is added to the predictor; otherwise the sum is rebuilt first. The caller keeps the sample
// inside the packed data, as Delta checks no bounds.
int16_t WaveStreamPlain::NextSample(int64_t sample) {
  if (sample != nextSample_) {
    // The predictor is a 32-bit sum that wraps; rebuilt from the nearest checkpoint before the
    // sample, the checkpoints extended up to it first.
    if (checkpoints_.empty()) checkpoints_.push_back(0);
    // Entry k is the sum before sample k * 4096. For sample 10000 wanted is 2: the list is
    // extended to the sum before sample 8192, and the loop after it adds 1808 more deltas. Reads
    // in order add no entries, so the first jump may have to walk a long way.
    const auto wanted = static_cast<size_t>(sample / kCheckpointSpacing);
    while (checkpoints_.size() <= wanted) {
      const int64_t from = static_cast<int64_t>(checkpoints_.size() - 1) * kCheckpointSpacing;
      auto sum = static_cast<uint32_t>(checkpoints_.back());
      for (int64_t s = from; s < from + kCheckpointSpacing; s++) sum += static_cast<uint32_t>(Delta(s));
      checkpoints_.push_back(static_cast<int32_t>(sum));
    }
    auto sum = static_cast<uint32_t>(checkpoints_[wanted]);
    for (int64_t s = static_cast<int64_t>(wanted) * kCheckpointSpacing; s < sample; s++) {
      sum += static_cast<uint32_t>(Delta(s));
    }
    predictor_ = static_cast<int32_t>(sum);
  }
  predictor_ = static_cast<int32_t>(static_cast<uint32_t>(predictor_) + static_cast<uint32_t>(Delta(sample)));
  nextSample_ = sample + 1;
  // Only the output is clamped. The predictor keeps the full sum, as the checkpoints do, so that a
  // sample decodes to the same value whether reached by a jump or in order.
  return static_cast<int16_t>(std::clamp(predictor_, -32768, 32767));
}

int WaveStreamPlain::GetData(void* destination, int offset, int size) {
  const int total = GetUncompressedSize();
  if (offset < 0 || size <= 0 || total - offset <= 0) return 0;
  const int n = std::min(total - offset, size);
  auto* out = static_cast<uint8_t*>(destination);
  if (deltaPack_ == 0) {
    std::memcpy(out, file_->data() + dataStart_ + offset, static_cast<size_t>(n));
    return n;
  }
  if (deltaPack_ != 4 && deltaPack_ != 8) {
    LogMessage("Invalid deltaPack value");
    std::memset(out, 0, static_cast<size_t>(n));
    return n;
  }
  // Byte i of the decoded data is the low (even i) or high byte of sample i / 2.
  int64_t sample = offset / 2;
  int at = 0;
  if ((offset & 1) != 0) {
    out[at++] = static_cast<uint8_t>(static_cast<uint16_t>(NextSample(sample)) >> 8);
    sample++;
  }
  while (at < n) {
    const auto v = static_cast<uint16_t>(NextSample(sample++));
    out[at++] = static_cast<uint8_t>(v & 0xFF);
    // With an odd end the high byte is dropped though the sample is decoded. A read that goes on
    // from there asks for the same sample again, which no longer equals nextSample_, and so
    // rebuilds the predictor.
    if (at < n) out[at++] = static_cast<uint8_t>(v >> 8);
  }
  return n;
}

bool WaveStreamPlain::RequestData(int priority, int offset, int size) {
  if (deltaPack_ != 0 && deltaPack_ != 4 && deltaPack_ != 8) LogMessage("Invalid deltaPack value");
  return true;  // the whole file is in memory
}

bool WaveStreamPlain::ShouldStream(bool bigThreshold) {
  return GetUncompressedSize() >= (bigThreshold ? 1048576 : 262144);
}

// ---- Opening ----

Ref<WaveStream> OpenWssStream(SoundFileBytes file) {
  if (!file || file->empty()) return Ref<WaveStream>();
  const std::vector<uint8_t>& bytes = *file;
  size_t at = 0;
  int deltaPack = 0;
  // The mark is optional. With it, byte 4 gives the delta packing and the format starts at byte 8;
  // without it the format starts at byte 0 and the data is plain PCM.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "WSS0", 4) == 0) {
    deltaPack = bytes[4];
    at = 8;
  }
  if (bytes.size() - at < WaveFormat::kBytes) return Ref<WaveStream>();
  WaveFormat format = ReadWaveFormat(bytes.data() + at);
  format.extraSize = 0;
  at += WaveFormat::kBytes;
  const size_t dataSize = bytes.size() - at;
  if (dataSize > UINT32_MAX) return Ref<WaveStream>();
  return Ref<WaveStream>(new WaveStreamPlain(std::move(file), static_cast<uint32_t>(at),
                                             static_cast<uint32_t>(dataSize), deltaPack, format));
}

Ref<WaveStream> OpenRiffWaveStream(const char* path, SoundFileBytes file) {
  if (!file) {
    LogMessage("Error: Failed to open file %s", path);
    return Ref<WaveStream>();
  }
  const std::vector<uint8_t>& bytes = *file;
  const size_t size = bytes.size();
  if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return Ref<WaveStream>();
  }
  size_t at = 12;
  // The next chunk: its id and the bounds of its body, all within the file.
  auto nextChunk = [&](char id[4], size_t* body, size_t* length) {
    // The position never passes the file's size, even where the pad byte is missing, so this
    // subtraction cannot wrap below zero.
    if (size - at < 8) return false;
    std::memcpy(id, bytes.data() + at, 4);
    const uint32_t chunk = Read32(bytes.data() + at + 4);
    at += 8;
    if (chunk > size - at) return false;
    *body = at;
    *length = chunk;
    at += chunk;
    if ((chunk & 1u) != 0 && at < size) at++;  // the pad byte after an odd size
    return true;
  };
  char id[4];
  size_t body = 0;
  size_t length = 0;
  do {
    if (!nextChunk(id, &body, &length)) return Ref<WaveStream>();
  } while (std::memcmp(id, "fmt ", 4) != 0);
  WaveFormat format;
  if (length > 17) {
    format = ReadWaveFormat(bytes.data() + body);
    if (format.formatTag == 1 && length != 18) LogMessage("Extra data in fmt chunk (PCM wave)");
    format.extraSize = 0;
  } else if (length < 14) {
    LogMessage("Too short fmt chunk in PCM wave file");
    return Ref<WaveStream>();
  } else {
    // A chunk of 14 to 17 bytes is read without its bits per sample, even when 16 bytes hold them.
    // They are derived from the block size instead: a block of 4 with 2 channels gives 16. Zero
    // channels give 0 bits, which avoids a division by zero.
    uint8_t record[WaveFormat::kBytes] = {};
    std::memcpy(record, bytes.data() + body, 14);
    format = ReadWaveFormat(record);
    if (format.formatTag != 1) {
      LogMessage("Old fmt chunk in PCM wave file");
      return Ref<WaveStream>();
    }
    format.bitsPerSample = format.channels ? static_cast<uint16_t>(format.blockAlign / format.channels * 8) : 0;
    format.extraSize = 0;
  }
  if (format.formatTag != 1) {
    LogMessage("non-PCM format %d in '%s'", format.formatTag, path);
    return Ref<WaveStream>();
  }
  // The search goes on behind the format chunk, so a data chunk placed before it does not count.
  for (;;) {
    if (!nextChunk(id, &body, &length)) return Ref<WaveStream>();
    if (std::memcmp(id, "data", 4) == 0) break;
    // A "fact" chunk's sample count is not needed: the data chunk's size gives the length.
  }
  return Ref<WaveStream>(new WaveStreamPlain(std::move(file), static_cast<uint32_t>(body),
                                             static_cast<uint32_t>(length), 0, format));
}

Ref<WaveStream> OpenWaveStream(const char* path, SoundFileBytes file) {
  // An empty path has no extension and so is read as a ".wss" file.
  if (!path) path = "";
  if (HasExtension(path, ".wav")) return OpenRiffWaveStream(path, std::move(file));
  if (HasExtension(path, ".ogg")) return OpenOggStream(std::move(file));
  return OpenWssStream(std::move(file));
}
