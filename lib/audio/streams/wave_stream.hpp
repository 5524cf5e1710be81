#pragma once

// WaveStream: a sound file turned into 16-bit PCM on demand. A wave asks its stream for the
// format and the decoded size, asks it to have a byte range ready, then copies decoded bytes at
// any offset, clipped at the end (GetDataClipped) or wrapped for a looping sound
// (GetDataLooped). Offsets and sizes are in bytes of the decoded PCM. A stream never fails a
// read: what it cannot supply reads as zeros.
//
// Three kinds of file are read, told apart by the extension: ".wss" (our own PCM, optionally
// delta-packed), RIFF ".wav" with PCM data and Ogg Vorbis ".ogg". The whole file is held in
// memory, so every byte range is ready at once.
//
// One wave uses a stream at a time, on the thread that updates the wave.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/ref_count.hpp"

// The 18-byte wave format record (little-endian on file): format tag (1 = PCM), channels,
// samples a second, bytes a second, block size, bits per sample, extra size.
struct WaveFormat {
  static constexpr size_t kBytes = 18;
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint32_t samplesPerSec = 22050;
  uint32_t avgBytesPerSec = 44100;
  uint16_t blockAlign = 2;
  uint16_t bitsPerSample = 16;
  uint16_t extraSize = 0;
};
// Reads the record from 18 bytes.
WaveFormat ReadWaveFormat(const uint8_t* bytes);

// The bytes of a sound file, shared by the streams over it.
using SoundFileBytes = std::shared_ptr<const std::vector<uint8_t>>;

class WaveStream : public RefCount {
public:
  // The decoded size in bytes.
  virtual int GetUncompressedSize() = 0;
  virtual void GetFormat(WaveFormat& format) = 0;
  // Decodes up to `size` bytes from `offset` into `destination`; the bytes written.
  virtual int GetData(void* destination, int offset, int size) = 0;
  // Whether what decoding the range needs is loaded (it asks the file layer to load it).
  virtual bool RequestData(int priority, int offset, int size) = 0;
  // A flag query forwarded to the file buffer; no buffer of ours sets one.
  virtual bool SourceFlag() { return false; }
  // Whether the sound is long enough to be streamed rather than loaded whole.
  virtual bool ShouldStream(bool bigThreshold) = 0;

  // `size` bytes from `offset`: silence before the start and after the end. The leading zeros
  // and the decoded bytes are counted, the trailing zeros are not.
  int GetDataClipped(void* destination, int offset, int size);
  // The same, wrapping round to the start of the sound at its end.
  int GetDataLooped(void* destination, int offset, int size);
  bool RequestDataClipped(int priority, int offset, int size);
  bool RequestDataLooped(int priority, int offset, int size);
};

// A ".wss" or ".wav" stream: PCM straight from the file, or decoded from 4-bit or 8-bit deltas.
class WaveStreamPlain : public WaveStream {
public:
  // Over `dataSize` packed bytes of `file` from `dataStart` (checked by the caller to lie in
  // the file); `deltaPack` 0 (plain PCM), 4 or 8.
  WaveStreamPlain(SoundFileBytes file, uint32_t dataStart, uint32_t dataSize, int deltaPack,
                  const WaveFormat& format);

  int GetUncompressedSize() override;
  void GetFormat(WaveFormat& format) override { format = format_; }
  int GetData(void* destination, int offset, int size) override;
  bool RequestData(int priority, int offset, int size) override;
  bool ShouldStream(bool bigThreshold) override;

  int DeltaPack() const { return deltaPack_; }

private:
  int16_t NextSample(int64_t sample);
  int Delta(int64_t sample) const;

  SoundFileBytes file_;
  uint32_t dataStart_;
  uint32_t dataSize_;
  int deltaPack_;
  int64_t nextSample_ = 0;  // the decoded sample where the last read ended
  int32_t predictor_ = 0;   // the sum of the deltas before it
  // The predictor before every kCheckpointSpacing-th sample, filled as far as reads have gone:
  // a jump back or ahead re-adds at most that many deltas.
  static constexpr int64_t kCheckpointSpacing = 4096;
  std::vector<int32_t> checkpoints_;
  WaveFormat format_;
};

// The step of a four-bit delta nibble (0 to 14; 15 has none and steps 0).
int DeltaStep4(int nibble);
// The step of an eight-bit delta (-127 to 127; -128 has none and steps 0).
int DeltaStep8(int8_t value);

// Opens a stream over the bytes of a file called `path`: by its extension ".wav" (RIFF), ".ogg"
// (Ogg Vorbis), anything else ".wss". Null for a file that cannot be used, with the reason in
// the log.
Ref<WaveStream> OpenWaveStream(const char* path, SoundFileBytes file);

// The single readers, for the fuzz targets and tests.
Ref<WaveStream> OpenWssStream(SoundFileBytes file);
Ref<WaveStream> OpenRiffWaveStream(const char* path, SoundFileBytes file);
Ref<WaveStream> OpenOggStream(SoundFileBytes file);

// An Ogg Vorbis stream decoded through libvorbisfile. An invalid one (never handed out by
// OpenOggStream) has size 0 and a default mono 22000 Hz format.
class WaveStreamOGG : public WaveStream {
public:
  explicit WaveStreamOGG(SoundFileBytes file);
  ~WaveStreamOGG() override;
  bool Valid() const { return valid_; }

  int GetUncompressedSize() override;
  void GetFormat(WaveFormat& format) override;
  int GetData(void* destination, int offset, int size) override;
  bool RequestData(int priority, int offset, int size) override;
  bool ShouldStream(bool bigThreshold) override;

private:
  struct Decoder;
  // Moves the decoder to decoded byte `offset` (a frame's inner bytes are read past); false,
  // with a log line, when the decoder cannot get there (the position is then unknown).
  bool SeekTo(int offset);

  std::unique_ptr<Decoder> decoder_;
  int position_ = 0;  // decoded bytes
  bool valid_ = false;
  WaveFormat format_;
};
