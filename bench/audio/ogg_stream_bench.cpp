// Ogg Vorbis decoding through our stream (WaveStreamOGG: the file's bytes in memory, read with
// GetDataClipped in 16 KiB pieces as a wave refills its buffers) against the library's ov_read
// over the same bytes. Input: 10 s of stereo 44.1 kHz music-like tones encoded at quality 0.4.
// Throughput is counted in decoded bytes; both check the decoded size on every run.

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/streams/wave_stream.hpp"
#include "tests/audio/ogg_encode.hpp"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 10 * kRate;
constexpr int kPiece = 16384;

// Encodes on the first call and keeps the result for the life of the program. Both benchmarks call
// it before their timed loops, so encoding is never measured and both decode identical bytes.
const std::vector<uint8_t>& Encoded() {
  static const std::vector<uint8_t> bytes =
      audio_test::EncodeOggTones(kRate, kFrames, 3, [](int i, float* left, float* right) {
        const float t = static_cast<float>(i) / kRate;
        *left = 0.3f * std::sin(t * 440.0f * 6.2832f) + 0.1f * std::sin(t * 1320.0f * 6.2832f);
        *right = 0.3f * std::sin(t * 554.0f * 6.2832f) + 0.1f * std::sin(t * 97.0f * 6.2832f);
      });
  return bytes;
}

void BM_Ours_OggDecode(benchmark::State& state) {
  const auto file = std::make_shared<const std::vector<uint8_t>>(Encoded());
  std::vector<uint8_t> piece(kPiece);
  int64_t total = 0;
  for (auto _ : state) {
    // A fresh stream per iteration puts the cost of opening inside the measured time, as
    // ov_open_callbacks is in the peer.
    const Ref<WaveStream> stream = OpenOggStream(file);
    const int size = stream->GetUncompressedSize();
    int decoded = 0;
    // The size is no multiple of the piece: 1764000 bytes take 107 full pieces and a last one of
    // 10912, so the sum is right only if the final call returns the clipped count.
    for (int at = 0; at < size; at += kPiece) decoded += stream->GetDataClipped(piece.data(), at, kPiece);
    // A frame is two 16-bit samples, 4 bytes, so 441000 frames give 1764000 bytes.
    if (decoded != kFrames * 4) state.SkipWithError("wrong decoded size");
    benchmark::DoNotOptimize(piece.data());
    total += decoded;
  }
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_Ours_OggDecode)->Unit(benchmark::kMillisecond);

// A read cursor over borrowed bytes, which must outlive it. `at` stays within 0 and the size, so
// the subtraction in ReadMemory cannot wrap.
struct Memory {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};
size_t ReadMemory(void* to, size_t size, size_t count, void* source) {
  auto* m = static_cast<Memory*>(source);
  // Counts whole items only, as fread does; at the end this is 0, which vorbisfile takes as end of
  // file. `size` must not be 0.
  const size_t n = std::min(size * count, m->bytes->size() - m->at) / size;
  std::memcpy(to, m->bytes->data() + m->at, n * size);
  m->at += n * size;
  return n;
}
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(source);
  ogg_int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->at) + offset
                                                                     : static_cast<ogg_int64_t>(m->bytes->size()) + offset;
  // The position just past the last byte is allowed, since seeking to the end is how the length is
  // found. A refused seek leaves the cursor where it was.
  if (to < 0 || to > static_cast<ogg_int64_t>(m->bytes->size())) return -1;
  m->at = static_cast<size_t>(to);
  return 0;
}
long TellMemory(void* source) { return static_cast<long>(static_cast<Memory*>(source)->at); }

void BM_Peer_OggDecode(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Encoded();
  std::vector<char> piece(kPiece);
  int64_t total = 0;
  for (auto _ : state) {
    Memory memory{&bytes};
    OggVorbis_File vorbis;
    // The close callback is null because the bytes belong to Encoded(), not to the decoder.
    const ov_callbacks callbacks{&ReadMemory, &SeekMemory, nullptr, &TellMemory};
    if (ov_open_callbacks(&memory, &vorbis, nullptr, 0, callbacks) < 0) state.SkipWithError("cannot open");
    int64_t decoded = 0;
    int section = 0;
    // One call may return far less than a piece, so the loop runs until 0 (end) or a negative
    // error code; an early stop shows up in the size check.
    for (long got; (got = ov_read(&vorbis, piece.data(), kPiece, 0, 2, 1, &section)) > 0;) decoded += got;
    ov_clear(&vorbis);
    if (decoded != kFrames * 4) state.SkipWithError("wrong decoded size");
    benchmark::DoNotOptimize(piece.data());
    total += decoded;
  }
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_Peer_OggDecode)->Unit(benchmark::kMillisecond);

}  // namespace
