#pragma once

// SoundSystemXA2: the sound system that runs (sound-system number 2). The waves the sound scene
// opens play the sample data of their sound files through our own mixer, which each Commit
// advances by what the output sink says is due and writes into it: the audio device, or the
// null device that counts the samples in real time (the dedicated server, "-nosound", no
// device). A file that cannot be
// read gives a wave that plays silently until it is stopped, as the silent system's waves do.
//
// Main thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_system.hpp"
#include "audio/system/sound_device_setup.hpp"
#include "platform/sound/devices.hpp"
#include "platform/sound/mixer.hpp"

class WaveStream;

// Decodes a whole stream of 8-bit or 16-bit PCM, mono or stereo (averaged), into mono samples;
// anything else, or more than 128 MiB of decoded sound, is refused with the reason in `why`.
bool DecodeToMono(WaveStream& stream, PcmData* out, std::string* why);
// The whole frames of `size` bytes of such PCM as mono samples.
void MixDownToMono(const uint8_t* bytes, size_t size, const WaveFormat& format, std::vector<int16_t>* out);

// How a long sound streams: a ring of `buffers` chunks of 16 KiB (`streamingBytes` in all), the
// chunks read at its start and at most the chunks read at each later commit.
struct StreamingPlan {
  static constexpr int kChunkBytes = 16384;
  int streamingBytes = 0;
  int buffers = 0;
  int firstFillChunks = 0;
  int refillChunks = 0;
};
// Two seconds of the sound (all of a shorter one), within 64 KiB..512 KiB in steps of 64 KiB; a
// second of one faster than 512 KiB a second, in steps of 16 KiB. The first fill is a quarter
// second rounded up to a power of two within 16..128 KiB (less 32 KiB of the ring, at most the
// sound), a refill such a quarter second within 16..64 KiB.
StreamingPlan PlanStreaming(int dataSize, int bytesPerSecond);

class SoundSystemXA2 : public AbstractSoundSystem {
public:
  // Reads the bytes of a sound file; false when there is none.
  using FileReader = std::function<bool(const char* name, std::vector<uint8_t>* bytes)>;

  // Over the sink (a null sink when none is given), reading files from the mounted banks and
  // the disk unless another reader is given.
  // The name the samples of decoder waves are tallied under in SamplesPerFile.
  static constexpr const char* kDecoderTally = "#decoder";

  // The rate of the mix, samples a second.
  static constexpr int kMixRate = 22050;
  // Stereo: each frame of the output is a left and a right sample.
  static constexpr int kMixChannels = 2;

  // `capture` is the microphone of the recording test (the SDL2 capture device when none is
  // given, opened only by the test).
  explicit SoundSystemXA2(std::unique_ptr<SoundSink> sink = nullptr, FileReader reader = nullptr,
                          std::unique_ptr<SoundCapture> capture = nullptr);
  ~SoundSystemXA2() override;
  // The system on an output device chosen from `devices` (OpenSoundOutput); with no devices,
  // or when none opens, on the null device. Either way it makes waves that count their time.
  static std::unique_ptr<SoundSystemXA2> Create(SoundOutputDevices* devices, FileReader reader = nullptr,
                                                std::unique_ptr<SoundCapture> capture = nullptr);
  // Whether the output is a device (not the null device), and its format.
  bool HasDevice() const { return hasDevice_; }
  const SoundOutputChoice& Output() const { return output_; }

  Ref<AbstractWave> CreateWave(const char* name, const Vector3& position, const Vector3& speed, float volume,
                               float frequency, float distance, bool looped, bool positional) override;
  // A silent wave that only counts time: it waits `seconds`, then ends.
  Ref<AbstractWave> CreateEmptyWave(float seconds) override;
  Ref<AbstractDecoderWave> CreateDecoderWave() override;
  // A sound group that filters its members by its distance (XA2Submix).
  Ref<SoundMixGroup> CreateSubmix() override;
  // Mixes what the sink says is due: the time gone since the last commit (at most a quarter
  // second of it) for the null device, what keeps the audio device's queue filled, or what a
  // test advanced the pull device by.
  void Commit() override;
  // Mixes `seconds` of output now.
  void MixFor(double seconds);
  // The program's window became active or inactive: an inactive system lets every sounding
  // wave's voice go, keeping its place, and holds the starts asked for until it is active again.
  void Activate(bool active) override;
  bool IsActive() const { return active_; }

  // Data bytes / block size / rate of the file; 1 (after a log line) when it is missing or its
  // header is bad.
  float GetWaveDuration(const char* name) override;

  // The user's volumes: each gives the gain volume x 0.15 to the waves of its kind (speech for
  // kinds 1 and 3, music for kind 2, effects for any other), live waves included.
  void SetCDVolume(float volume) override;
  float GetCDVolume() const override { return cdVolume_; }
  float GetDefaultCDVolume() const override { return 6.5f; }
  void SetWaveVolume(float volume) override;
  float GetWaveVolume() const override { return waveVolume_; }
  float GetDefaultWaveVolume() const override { return 8.5f; }
  void SetSpeechVolume(float volume) override;
  float GetSpeechVolume() const override { return speechVolume_; }
  float GetDefaultSpeechVolume() const override { return 5.5f; }
  void SetVoNVolume(float volume) override;
  float GetVoNVolume() const override { return vonVolume_; }
  float GetDefaultVoNVolume() const override { return 6.5f; }
  void SetVoNRecThreshold(float threshold) override;
  float GetVoNRecThreshold() const override { return vonRecThreshold_; }
  float GetMeasuredVoNRecThreshold() const override { return measuredVonRecThreshold_; }
  // Records mono 16-bit at 11025 Hz in four buffers of 689 samples; each Commit until the end
  // reads up to four chunks and keeps the loudest sample of each; at the end the peak in the
  // middle of the list, largest first, over 32768 is the measured threshold.
  void StartVoNRecordingTest(float seconds) override;
  void StopVoNRecordingTest() override;
  bool IsVoNRecordingTest() const override { return recording_; }
  static constexpr int kRecordRate = 11025;
  static constexpr int kRecordChunk = 689;
  // Arms the preview to start 10 ms from now (a running one is ended first); each Commit then
  // plays the speech, then the effect 100 m ahead of the listener, then the music at half its
  // volume, each once its predecessor has ended; the music's end ends the preview. A stage whose
  // wave cannot be made is left out, and the preview waits until it is ended (a missing music
  // ends it once the effect has played).
  void StartPreview() override;
  void TerminatePreview() override;
  bool IsPreviewArmed() const { return previewArmed_; }
  // The wave of stage 0 (speech), 1 (effect) or 2 (music) while it exists.
  AbstractWave* PreviewWave(int stage) const { return previewWaves_[stage].GetRef(); }
  // The clock of the recording test and the preview (steady_clock by default).
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  float GetEffectsGain() const override { return effectsGain_; }
  float GetSpeechGain() const override { return speechGain_; }
  float GetMusicGain() const override { return musicGain_; }
  float GetVoNGain() const override { return vonGain_; }
  // The gain of a wave kind: its user volume's times its submix volume.
  float KindGain(int kind) const;
  // Applies changed submix volumes to the live waves.
  void UpdateSubmixVolumes(float deltaT, bool force) override;
  int GetMinMaxSamplesPlayed() const override { return 16; }
  int GetMaxSamplesPlayed() const override { return maxSamplesPlayed_; }
  int GetDefaultMaxSamplesPlayed() const override { return 32; }
  // Clamped to 16..128.
  void SetMaxSamplesPlayed(int count) override;
  // "volumeCD", "volumeFX", "volumeSpeech" and "volumeVoN" are taken only when all four are
  // there, else all four take their defaults; "maxSamplesPlayed" (32) and "vonRecThreshold"
  // (0.03).
  void LoadConfig(const ParamEntry& config) override;
  void SaveConfig(ParamEntry& config) const override;

  // The sound data kept for the next wave of the same file: at most kCacheSize files, the last
  // used first.
  static constexpr size_t kCacheSize = 128;
  std::vector<std::string> CachedFiles() const;
  // Whether the wave (one of this system's) streams its sound, with its plan and the chunks it
  // has read so far.
  static bool IsStreamed(const AbstractWave& wave, StreamingPlan* plan = nullptr, int* chunksRead = nullptr);

  int64_t OutputSamples() const override;
  std::vector<std::pair<std::string, int64_t>> SamplesPerFile() const override;
  SoundMixer& Mixer() { return *mixer_; }
  SoundSink& Sink() { return *sink_; }

  // The gain of a wave of the volume at the position for the current listener (1 within 1 m,
  // falling with the square of the distance; a non-positional wave's is its volume).
  float Gain(const AbstractWave& wave) const;
  // Where a positional wave is heard between the left (-1) and right (1) channel, by its side
  // of the listener; 0 for the others.
  float Pan(const AbstractWave& wave) const;
  // The Doppler factor of a positional wave: (c - listener's speed towards the wave) / (c -
  // wave's speed towards the listener), c the speed of sound; 1 for the others.
  static constexpr float kSpeedOfSound = 343.5f;
  float Doppler(const AbstractWave& wave) const;

private:
  class Wave;
  class DecoderStream;
  class DecoderWave;
  // The sound of the file: held whole (`data`, cached), or a stream when it is long enough to
  // be streamed (ShouldStream, told whether the wave loops).
  struct Sound {
    std::shared_ptr<const PcmData> data;
    Ref<WaveStream> stream;
  };
  Sound Load(const std::string& name, bool looped);
  int TagOf(const std::string& name);

  void UpdateGains();
  void PumpRecordingTest(std::chrono::steady_clock::time_point now);
  void RunPreview();
  Ref<AbstractWave> CreatePreviewWave(int stage);
  void TakeDecoderStreams();
  void Mix(size_t samples);

  std::shared_ptr<SoundSystemXA2*> self_;  // null once the system is gone
  std::vector<Wave*> waves_;                  // the live waves, for the gain updates
  std::shared_ptr<SoundMixer> mixer_;
  std::unique_ptr<SoundSink> sink_;
  FileReader reader_;
  std::deque<std::pair<std::string, std::shared_ptr<const PcmData>>> cache_;  // null: not readable
  std::map<std::string, int> tags_;
  std::chrono::steady_clock::time_point last_;
  // Decoder waves made since the last mix (on any thread), under pendingLock_.
  std::mutex pendingLock_;
  std::vector<std::shared_ptr<DecoderStream>> pendingStreams_;
  float cdVolume_ = 6.5f;
  float waveVolume_ = 8.5f;
  float speechVolume_ = 5.5f;
  float vonVolume_ = 6.5f;
  float vonRecThreshold_ = 0.03f;
  float measuredVonRecThreshold_ = 0.03f;
  float effectsGain_ = 1.0f;
  float speechGain_ = 1.0f;
  float musicGain_ = 1.0f;
  float vonGain_ = 1.0f;
  int maxSamplesPlayed_ = 32;
  float appliedSubmix_[3] = {1.0f, 1.0f, 1.0f};  // effects, speech, speechEx last applied
  int64_t mixed_ = 0;  // output samples so far
  bool committed_ = false;
  double carry_ = 0.0;
  SoundOutputChoice output_;
  bool hasDevice_ = false;
  bool active_ = true;
  std::unique_ptr<SoundCapture> capture_;
  Clock clock_;
  bool recording_ = false;
  std::chrono::steady_clock::time_point recordEnd_;
  std::vector<int32_t> peaks_;
  bool previewArmed_ = false;
  std::chrono::steady_clock::time_point previewStart_;
  Ref<AbstractWave> previewWaves_[3];
  bool previewStages_[3] = {};  // the loudest sample of each chunk recorded
};
