#pragma once

// MixingSoundSystem: the sound system that mixes. The waves the sound scene opens play the
// sample data of their sound files through our mixer, which each Commit advances by the time
// gone since the last one and writes into the output sink (a null sink that counts the samples,
// while no audio device output exists). A file that cannot be read gives a wave that plays
// silently until it is stopped, as the silent system's waves do.
//
// Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_system.hpp"
#include "platform/sound/mixer.hpp"

class WaveStream;

// Decodes a whole stream of 8-bit or 16-bit PCM, mono or stereo (averaged), into mono samples;
// anything else is refused with the reason in `why`.
bool DecodeToMono(WaveStream& stream, PcmData* out, std::string* why);

class MixingSoundSystem : public AbstractSoundSystem {
public:
  // Reads the bytes of a sound file; false when there is none.
  using FileReader = std::function<bool(const char* name, std::vector<uint8_t>* bytes)>;

  // Over the sink (a null sink when none is given), reading files from the mounted banks and
  // the disk unless another reader is given.
  // The name the samples of decoder waves are tallied under in SamplesPerFile.
  static constexpr const char* kDecoderTally = "#decoder";

  explicit MixingSoundSystem(std::unique_ptr<SoundSink> sink = nullptr, FileReader reader = nullptr);
  ~MixingSoundSystem() override;

  Ref<AbstractWave> CreateWave(const char* name, const Vector3& position, const Vector3& speed, float volume,
                               float frequency, float distance, bool looped, bool positional) override;
  Ref<AbstractDecoderWave> CreateDecoderWave() override;
  // Mixes the time gone since the last commit (at most a quarter second of it).
  void Commit() override;
  // Mixes `seconds` of output now.
  void MixFor(double seconds);

  int64_t OutputSamples() const override;
  std::vector<std::pair<std::string, int64_t>> SamplesPerFile() const override;
  SoundMixer& Mixer() { return *mixer_; }
  SoundSink& Sink() { return *sink_; }

  // The gain of a wave of the volume at the position for the current listener (1 within 1 m,
  // falling with the square of the distance; a non-positional wave's is its volume).
  float Gain(const AbstractWave& wave) const;

private:
  class Wave;
  class DecoderStream;
  class DecoderWave;
  std::shared_ptr<const PcmData> Load(const std::string& name);
  int TagOf(const std::string& name);

  std::shared_ptr<MixingSoundSystem*> self_;  // null once the system is gone
  std::shared_ptr<SoundMixer> mixer_;
  std::unique_ptr<SoundSink> sink_;
  FileReader reader_;
  std::map<std::string, std::shared_ptr<const PcmData>> cache_;
  std::map<std::string, int> tags_;
  std::chrono::steady_clock::time_point last_;
  // Decoder waves made since the last mix (on any thread), under pendingLock_.
  std::mutex pendingLock_;
  std::vector<std::shared_ptr<DecoderStream>> pendingStreams_;
  bool committed_ = false;
  double carry_ = 0.0;
};
