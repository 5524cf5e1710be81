/*
 * Connects the mixer and the microphone test to SDL2 audio through SDL's queues, without
 * callbacks: the sink queues mixed samples and the capture device dequeues recorded ones. The
 * device list, an open sink and an open capture device each hold their own count on SDL's audio
 * subsystem, so a sink keeps working after the list that opened it is gone. Every successful init
 * therefore needs exactly one quit, on the failure paths too.
 */
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/sound/devices.hpp"
#include "platform/sound/mixer.hpp"

namespace {

// Takes over the open device and the subsystem count that SdlDevices::Open acquired, and gives
// both back when destroyed, the device first.
class SdlSink : public SoundSink {
public:
  SdlSink(SDL_AudioDeviceID device, int rate, int channels) : device_(device), rate_(rate), channels_(channels) {}
  ~SdlSink() override {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  void Write(const int16_t* samples, size_t count) override {
    // SDL copies the samples into its queue, so the mixer can reuse its output buffer at once.
    SDL_QueueAudio(device_, samples, static_cast<Uint32>(count * sizeof(int16_t)));
  }
  // What tops the device's queue up to a tenth of a second.
  size_t Due(double seconds, int rate) override {
    // Bytes become frames, 4 bytes each in stereo. At 22050 the target is 2205 frames, so 4000
    // stereo bytes queued are 1000 frames and 1205 are asked for. The elapsed time plays no part.
    const size_t queued = SDL_GetQueuedAudioSize(device_) / (sizeof(int16_t) * static_cast<size_t>(channels_));
    const auto ahead = static_cast<size_t>(rate_ / 10);
    return queued < ahead ? ahead - queued : 0;
  }

private:
  SDL_AudioDeviceID device_;
  int rate_;
  int channels_;
};

uint32_t ChannelMask(int channels) {
  switch (channels) {
    case 1: return 0x4;
    case 2: return 0x3;
    case 4: return 0x33;
    case 6: return 0x3F;
    case 8: return 0x63F;
    default: return 0x3;
  }
}

// Device 0 is SDL's default (opened by no name), device i > 0 SDL's device i - 1.
class SdlDevices : public SoundOutputDevices {
public:
  SdlDevices() : initialised_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
  ~SdlDevices() override {
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  bool Count(uint32_t* count) override {
    if (!initialised_) return false;
    // SDL gives -1 when it cannot list the devices; that counts as none named, leaving the default
    // device. This call also refreshes the list that the names are later looked up in.
    const int named = SDL_GetNumAudioDevices(0);
    *count = 1u + static_cast<uint32_t>(std::max(named, 0));
    return true;
  }
  bool Details(uint32_t index, SoundOutputDevice* device) override {
    if (!initialised_) return false;
    SDL_AudioSpec spec{};
    if (index == 0) {
      char* name = nullptr;
      *device = SoundOutputDevice{"default", 15, 2, 44100, 3};
      // The defaults are set beforehand, so a failed query still describes a usable entry. SDL
      // allocates the name, and it must be freed with SDL_free.
      if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
        if (name) device->name = name;
        SDL_free(name);
        Take(spec, device);
      }
      return true;
    }
    const int at = static_cast<int>(index) - 1;
    const char* name = SDL_GetAudioDeviceName(at, 0);
    if (!name) return false;
    *device = SoundOutputDevice{name, 0, 2, 44100, 3};
    if (SDL_GetAudioDeviceSpec(at, 0, &spec) == 0) Take(spec, device);
    return true;
  }
  std::unique_ptr<SoundSink> Open(uint32_t index, int rate, int channels, std::string* why) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (why) *why = SDL_GetError();
      return nullptr;
    }
    std::string name;
    if (index > 0) {
      const char* named = SDL_GetAudioDeviceName(static_cast<int>(index) - 1, 0);
      if (!named) {
        if (why) *why = "no such device";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
      }
      // The name is copied because the string belongs to SDL.
      name = named;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels == 2 ? 2 : 1);
    want.samples = 1024;
    SDL_AudioSpec have{};
    // Allowing no changes makes SDL convert from the wanted format to the device's own, so the
    // sink can count in the wanted rate and channels. The callback left null in want selects the
    // queue.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(index > 0 ? name.c_str() : nullptr, 0, &want, &have, 0);
    if (device == 0) {
      if (why) *why = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
    // SDL opens devices paused; without this the queue would never drain.
    SDL_PauseAudioDevice(device, 0);
    return std::make_unique<SdlSink>(device, rate, want.channels);
  }

private:
  static void Take(const SDL_AudioSpec& spec, SoundOutputDevice* device) {
    if (spec.channels > 0) device->channels = spec.channels;
    if (spec.freq > 0) device->rate = spec.freq;
    device->channelMask = ChannelMask(device->channels);
  }
  bool initialised_;
};

class SdlCaptureDevice : public SoundCapture {
public:
  ~SdlCaptureDevice() override { Close(); }
  bool Open(int rate, int chunkSamples) override {
    if (device_ != 0) return true;
    if (chunkSamples <= 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    // Only the device's own buffer is capped; chunk_ keeps the full size. For chunks of 8000 the
    // buffer is 4096 samples and ReadChunk waits until 8000 are queued.
    want.samples = static_cast<Uint16>(std::min(chunkSamples, 4096));
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device_ == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    chunk_ = static_cast<size_t>(chunkSamples);
    return true;
  }
  bool IsOpen() const override { return device_ != 0; }
  void Start() override {
    if (device_ == 0) return;
    fadeIn_ = true;
    SDL_PauseAudioDevice(device_, 0);
  }
  void Stop() override {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
  }
  void Close() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
  }
  size_t PendingSamples() override {
    return device_ != 0 ? SDL_GetQueuedAudioSize(device_) / sizeof(int16_t) : 0;
  }
  size_t ReadChunk(int16_t* destination, size_t room) override {
    // A partial chunk stays queued, so a caller can poll without losing samples.
    if (device_ == 0 || room < chunk_ || PendingSamples() < chunk_) return 0;
    const Uint32 bytes = SDL_DequeueAudio(device_, destination, static_cast<Uint32>(chunk_ * sizeof(int16_t)));
    const size_t read = bytes / sizeof(int16_t);
    if (fadeIn_) {
      FadeInChunk(destination, read);
      fadeIn_ = false;
    }
    return read;
  }

private:
  SDL_AudioDeviceID device_ = 0;
  size_t chunk_ = 0;
  bool fadeIn_ = true;
};

}  // namespace

std::unique_ptr<SoundOutputDevices> SdlOutputDevices() { return std::make_unique<SdlDevices>(); }

std::unique_ptr<SoundCapture> SdlCapture() { return std::make_unique<SdlCaptureDevice>(); }

// For four samples of 1000 the result is 0, 62, 250, 562. A count of 0 skips the loop and so the
// division.
void FadeInChunk(int16_t* samples, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const double f = static_cast<double>(i) / static_cast<double>(count);
    samples[i] = static_cast<int16_t>(static_cast<double>(samples[i]) * f * f);
  }
}
