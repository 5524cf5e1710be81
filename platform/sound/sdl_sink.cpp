#include <SDL.h>

#include <algorithm>

#include "platform/sound/mixer.hpp"

namespace {

class SdlSink : public SoundSink {
public:
  SdlSink(SDL_AudioDeviceID device, int rate, int channels) : device_(device), rate_(rate), channels_(channels) {}
  ~SdlSink() override {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  void Write(const int16_t* samples, size_t count) override {
    SDL_QueueAudio(device_, samples, static_cast<Uint32>(count * sizeof(int16_t)));
  }
  // What tops the device's queue up to a tenth of a second.
  size_t Due(double seconds, int rate) override {
    const size_t queued = SDL_GetQueuedAudioSize(device_) / (sizeof(int16_t) * static_cast<size_t>(channels_));
    const auto ahead = static_cast<size_t>(rate_ / 10);
    return queued < ahead ? ahead - queued : 0;
  }

private:
  SDL_AudioDeviceID device_;
  int rate_;
  int channels_;
};

}  // namespace

std::unique_ptr<SoundSink> OpenDeviceSink(int rate, int channels, std::string* why) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (why) *why = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels == 2 ? 2 : 1);
  want.samples = 1024;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    if (why) *why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(device, 0);
  return std::make_unique<SdlSink>(device, rate, want.channels);
}
