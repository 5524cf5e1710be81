#pragma once

// AbstractDecoderWave: a sound output fed by a decoder while it plays (the sound track of a
// video texture). The decoder hands it interleaved 16-bit samples in blocks; the number of
// sample frames it has played is the clock the decoder shows its pictures by.
//
// Unlike the other sound objects, a decoder wave is used from the decoder's own thread: every
// operation here may be called from any one thread while the sound system mixes on its own.

#include <cstdint>

#include "core/containers/ref_count.hpp"

class AbstractDecoderWave : public RefCount {
public:
  // Takes the stream's format; false when the format cannot be played or the wave already has one.
  virtual bool Init(int channels, int rate) = 0;
  // Queues `bytes` of interleaved samples; false when the queue is full or the wave is neither
  // playing nor about to start (the caller keeps the samples and tries again).
  virtual bool Submit(const int16_t* samples, int bytes) = 0;
  // Sample frames played since Init.
  virtual int64_t GetSamplesPlayed() = 0;
  virtual bool IsQueueEmpty() = 0;
  // With stop, stops playing (the queue stays); else playback starts with the next submitted block.
  virtual void Pause(bool stop) = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
};
