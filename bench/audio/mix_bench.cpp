// 64 placed, looping voices of one-second mono sounds mixed for 10 s at 48 kHz stereo: our
// mixer (each voice's gain and side set from its place around the listener once, as a sound
// system does while nothing moves) against OpenAL Soft's software mixer rendering the same
// scene through its loopback device (ALC_SOFT_loopback), 16-bit stereo, in blocks of 1024 frames.
// The peer is built only where OpenAL Soft's headers were found (Debian's libopenal-dev).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/mixer.hpp"

#if SIM_BENCH_HAVE_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#endif

namespace {

constexpr int kRate = 48000;
constexpr int kVoices = 64;
constexpr int kSeconds = 10;
constexpr int kBlock = 1024;

// Voice i's sound: a second of a tone of its own pitch with a little noise.
std::vector<int16_t> Sound(int i) {
  std::vector<int16_t> samples(kRate);
  uint32_t noise = 12345u + static_cast<uint32_t>(i);
  for (int s = 0; s < kRate; s++) {
    noise = noise * 1664525u + 1013904223u;
    const double tone = std::sin(2.0 * M_PI * (110.0 + 13.0 * i) * s / kRate);
    samples[static_cast<size_t>(s)] = static_cast<int16_t>(8000.0 * tone + static_cast<int>(noise >> 24) - 128);
  }
  return samples;
}

// Voice i's place: on rings 2 to 65 m around the listener at the origin looking along +z.
void Place(int i, float* x, float* z) {
  const float angle = static_cast<float>(i) * 2.399963f;
  const float distance = 2.0f + static_cast<float>(i);
  *x = distance * std::sin(angle);
  *z = distance * std::cos(angle);
}

class DropSink : public SoundSink {
public:
  void Write(const int16_t* samples, size_t count) override {
    benchmark::DoNotOptimize(samples);
    written += count;
  }
  size_t written = 0;
};

void BM_Ours_MixVoices(benchmark::State& state) {
  std::vector<std::shared_ptr<const PcmData>> sounds;
  for (int i = 0; i < kVoices; i++) sounds.push_back(std::make_shared<const PcmData>(PcmData{kRate, Sound(i)}));
  for (auto _ : state) {
    SoundMixer mixer(kRate, 2);
    for (int i = 0; i < kVoices; i++) {
      float x = 0.0f;
      float z = 0.0f;
      Place(i, &x, &z);
      const float d = std::sqrt(x * x + z * z);
      const int voice = mixer.Play(sounds[static_cast<size_t>(i)], std::min(1.0f, 4.0f / (d * d)), 1.0f, true, 1);
      mixer.SetPan(voice, x / d);
    }
    DropSink sink;
    for (int done = 0; done < kSeconds * kRate; done += kBlock) mixer.Mix(kBlock, sink);
    if (sink.written != static_cast<size_t>((kSeconds * kRate + kBlock - 1) / kBlock) * kBlock * 2) {
      state.SkipWithError("short mix");
    }
  }
  state.SetItemsProcessed(state.iterations() * kSeconds * kRate);
}
BENCHMARK(BM_Ours_MixVoices)->Unit(benchmark::kMillisecond);

#if SIM_BENCH_HAVE_OPENAL
void BM_Peer_MixVoices(benchmark::State& state) {
  auto openLoopback =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openLoopback || !render) {
    state.SkipWithError("no loopback device");
    return;
  }
  ALCdevice* device = openLoopback(nullptr);
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY, kRate, ALC_MONO_SOURCES, kVoices, 0};
  ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
  if (!context) {
    state.SkipWithError("no loopback context");
    if (device) alcCloseDevice(device);
    return;
  }
  alcMakeContextCurrent(context);
  std::vector<ALuint> buffers(kVoices);
  std::vector<ALuint> sources(kVoices);
  alGenBuffers(kVoices, buffers.data());
  alGenSources(kVoices, sources.data());
  for (int i = 0; i < kVoices; i++) {
    const std::vector<int16_t> sound = Sound(i);
    alBufferData(buffers[static_cast<size_t>(i)], AL_FORMAT_MONO16, sound.data(),
                 static_cast<ALsizei>(sound.size() * sizeof(int16_t)), kRate);
    float x = 0.0f;
    float z = 0.0f;
    Place(i, &x, &z);
    const ALuint source = sources[static_cast<size_t>(i)];
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffers[static_cast<size_t>(i)]));
    alSourcei(source, AL_LOOPING, AL_TRUE);
    alSourcef(source, AL_REFERENCE_DISTANCE, 2.0f);
    alSource3f(source, AL_POSITION, x, 0.0f, -z);  // OpenAL looks along -z
  }
  std::vector<int16_t> block(static_cast<size_t>(kBlock) * 2);
  for (auto _ : state) {
    alSourcePlayv(kVoices, sources.data());
    for (int done = 0; done < kSeconds * kRate; done += kBlock) {
      render(device, block.data(), kBlock);
      benchmark::DoNotOptimize(block.data());
    }
    alSourceStopv(kVoices, sources.data());
    alSourceRewindv(kVoices, sources.data());
  }
  state.SetItemsProcessed(state.iterations() * kSeconds * kRate);
  alDeleteSources(kVoices, sources.data());
  alDeleteBuffers(kVoices, buffers.data());
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}
BENCHMARK(BM_Peer_MixVoices)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
