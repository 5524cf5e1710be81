#pragma once

// The machine's audio devices: the output devices a sound system chooses from and opens a sink
// on, and the capture device of the microphone test. The SDL2 versions are what the program
// uses; tests give their own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class SoundSink;

// What an output device tells about itself. `role` is a set of default roles: 8 the default
// game device, 15 the default device for everything, 0 none; `channelMask` the speakers (bit 1
// front left, 2 front right, 4 front centre, 8 low frequency, ...).
struct SoundOutputDevice {
  std::string name;
  uint32_t role = 0;
  int channels = 2;
  int rate = 44100;
  uint32_t channelMask = 3;
};

class SoundOutputDevices {
public:
  virtual ~SoundOutputDevices() = default;
  // False when the list cannot be read.
  virtual bool Count(uint32_t* count) = 0;
  // False when the device's details cannot be read.
  virtual bool Details(uint32_t index, SoundOutputDevice* device) = 0;
  // A sink on device `index` fed 16-bit samples at `rate` in `channels` (1 or 2; converted to
  // what the device plays); null, with the reason in `why`, when it does not open.
  virtual std::unique_ptr<SoundSink> Open(uint32_t index, int rate, int channels, std::string* why) = 0;
};

// The output devices through SDL2: device 0 is the system's default device (role 15), then
// every device SDL names (role 0).
std::unique_ptr<SoundOutputDevices> SdlOutputDevices();

// A capture device of mono 16-bit samples, read in whole chunks.
class SoundCapture {
public:
  virtual ~SoundCapture() = default;
  // Opens the device for `rate` samples a second read in chunks of `chunkSamples`; false when
  // there is none.
  virtual bool Open(int rate, int chunkSamples) = 0;
  virtual bool IsOpen() const = 0;
  // Starts capturing; the first chunk read after a start is faded in.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Close() = 0;
  // Samples captured and not yet read.
  virtual size_t PendingSamples() = 0;
  // Reads the oldest whole chunk into `destination`; the samples read, 0 when no whole chunk
  // is there or `room` is less than a chunk.
  virtual size_t ReadChunk(int16_t* destination, size_t room) = 0;
};

// The default capture device through SDL2.
std::unique_ptr<SoundCapture> SdlCapture();

// Fades the chunk in: sample i of n times (i / n) squared, truncated toward zero.
void FadeInChunk(int16_t* samples, size_t count);
