#pragma once

// SoundMixer: our own mixer. Voices of 16-bit mono PCM are stepped at their rate times their
// frequency factor, scaled by their gain and summed, clipped, into one 16-bit mono stream at
// the mixer's rate, which goes to a sink. NullSink takes the stream and only counts its
// samples: the output of the dedicated server and of machines without an audio device.
//
// One thread at a time (the sound system's owner).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One wave's sample data: mono 16-bit PCM at `rate` samples a second.
struct PcmData {
  int rate = 0;
  std::vector<int16_t> samples;
};

class SoundSink {
public:
  virtual ~SoundSink() = default;
  virtual void Write(const int16_t* samples, size_t count) = 0;
};

class NullSink : public SoundSink {
public:
  void Write(const int16_t* samples, size_t count) override { samples_ += static_cast<int64_t>(count); }
  int64_t Samples() const { return samples_; }

private:
  int64_t samples_ = 0;
};

// A voice whose samples arrive while it plays (the sound track a decoder feeds). The mixer asks
// it for every chunk: it adds up to `count` mono samples at the mixer's `rate` into the
// accumulator and gives how many it had. Once Ended, the mixer drops it.
class PcmStream {
public:
  virtual ~PcmStream() = default;
  virtual size_t MixInto(int32_t* accumulator, size_t count, int rate) = 0;
  virtual bool Ended() const = 0;
};

class SoundMixer {
public:
  explicit SoundMixer(int rate = 22050) : rate_(rate > 0 ? rate : 22050) {}
  int Rate() const { return rate_; }

  // Starts a voice over the data (which it keeps); the voice's id, never 0. `tag` names the
  // tally its sounding samples are counted in (see TagSamples).
  int Play(std::shared_ptr<const PcmData> data, float gain, float frequency, bool looped, int tag);
  // Starts a streamed voice (see PcmStream); its id, never 0. Stop ends it as any voice.
  int PlayStream(std::shared_ptr<PcmStream> stream, int tag);
  void Stop(int voice);
  void SetGain(int voice, float gain);
  void SetFrequency(int voice, float frequency);
  // Seconds of silence before the voice sounds (only before it has started).
  void SetStartDelay(int voice, float seconds);
  // Moves the voice to the fraction (0 to 1) of its data.
  void SetPlayedFraction(int voice, float fraction);
  // Whether the voice still plays (a voice that is not looped ends with its data).
  bool Playing(int voice) const;
  float PlayedFraction(int voice) const;
  size_t VoiceCount() const { return voices_.size() + streams_.size(); }

  // Mixes `count` output samples of the playing voices into the sink; ended voices are dropped.
  void Mix(size_t count, SoundSink& sink);
  // The output samples during which voices of the tag sounded (a sample of two voices of one
  // tag counts twice).
  int64_t TagSamples(int tag) const;

private:
  struct Voice {
    int id = 0;
    int tag = 0;
    std::shared_ptr<const PcmData> data;
    double position = 0.0;
    double delay = 0.0;  // output samples of silence left
    float gain = 1.0f;
    float frequency = 1.0f;
    bool looped = false;
    bool started = false;
  };
  struct StreamVoice {
    int id = 0;
    int tag = 0;
    std::shared_ptr<PcmStream> stream;
  };
  int NextId();
  void CountTag(int tag, size_t samples);
  Voice* Find(int voice);
  const Voice* Find(int voice) const;

  int rate_;
  int nextId_ = 1;
  std::vector<Voice> voices_;
  std::vector<StreamVoice> streams_;
  std::vector<int64_t> tagSamples_;
  std::vector<int32_t> accumulator_;
  std::vector<int16_t> output_;
};
