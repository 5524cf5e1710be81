#pragma once

// SoundMixer: our own mixer. Voices of 16-bit mono PCM are stepped at their rate times their
// frequency factor, scaled by their gain (and, in a stereo mix, placed by their pan) and
// summed, clipped, into one 16-bit stream at the mixer's rate, which goes to a sink: the audio
// device, the null device that only counts, or the pull device of the tests.
//
// One thread at a time (the sound system's owner).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// One wave's sample data: mono 16-bit PCM at `rate` samples a second.
struct PcmData {
  int rate = 0;
  std::vector<int16_t> samples;
};

// Where the mixer's output goes: a device, or a counter of samples. Each mix asks the sink how
// many samples are due.
class SoundSink {
public:
  virtual ~SoundSink() = default;
  virtual void Write(const int16_t* samples, size_t count) = 0;
  // The samples to mix now at `rate`, `seconds` after the last mix. Real time by default (at
  // most a quarter second at once, the fractions carried over); a device asks for what keeps
  // its queue filled, a pull device for what its clock was advanced by.
  virtual size_t Due(double seconds, int rate);

private:
  double carry_ = 0.0;
};

// The null device: takes the output and only counts its samples, in real time. The output of
// the dedicated server, of "-nosound" and of machines without an audio device.
class NullSink : public SoundSink {
public:
  void Write(const int16_t* samples, size_t count) override { samples_ += static_cast<int64_t>(count); }
  int64_t Samples() const { return samples_; }

private:
  int64_t samples_ = 0;
};

// The pull device for tests: nothing is mixed until Advance, and then exactly the samples it
// was advanced by; it keeps everything written.
class PullSink : public SoundSink {
public:
  void Advance(size_t samples) { due_ += samples; }
  void Write(const int16_t* samples, size_t count) override { written_.insert(written_.end(), samples, samples + count); }
  size_t Due(double seconds, int rate) override {
    const size_t due = due_;
    due_ = 0;
    return due;
  }
  const std::vector<int16_t>& Written() const { return written_; }

private:
  size_t due_ = 0;
  std::vector<int16_t> written_;
};

// The audio device through SDL2 is opened from the device list (platform/sound/devices.hpp).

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
  // Mono, or stereo (`channels` 2: the voices are placed between the left and right channel
  // by their pan, and the output is interleaved left, right).
  explicit SoundMixer(int rate = 22050, int channels = 1)
      : rate_(rate > 0 ? rate : 22050), channels_(channels == 2 ? 2 : 1) {}
  int Rate() const { return rate_; }
  int Channels() const { return channels_; }

  // Starts a voice over the data (which it keeps); the voice's id, never 0. `tag` names the
  // tally its sounding samples are counted in (see TagSamples).
  int Play(std::shared_ptr<const PcmData> data, float gain, float frequency, bool looped, int tag);
  // Starts a voice that plays the buffers submitted to it in turn, at `rate`: silent while it
  // has none, ended once the buffer marked the end has played. Its id, never 0.
  int PlayQueued(int rate, float gain, float frequency, int tag);
  // Appends a buffer to a queued voice; `endOfStream` marks the last.
  void Submit(int voice, std::shared_ptr<const PcmData> buffer, bool endOfStream);
  // The buffers of a queued voice not yet played to their end.
  size_t BuffersQueued(int voice) const;
  // The data samples a queued voice has played since it started.
  double SamplesPlayed(int voice) const;
  // Starts a streamed voice (see PcmStream); its id, never 0. Stop ends it as any voice.
  int PlayStream(std::shared_ptr<PcmStream> stream, int tag);
  void Stop(int voice);
  void SetGain(int voice, float gain);
  // Where the voice is heard in a stereo mix: -1 on the left channel alone, 0 on both alike, 1
  // on the right alone.
  void SetPan(int voice, float pan);
  void SetFrequency(int voice, float frequency);
  // Seconds of silence before the voice sounds (only before it has started).
  void SetStartDelay(int voice, float seconds);
  void SetLooped(int voice, bool looped);
  // Passes the voice through a state-variable filter at the mixer's rate: `bandPass` or a
  // low-pass, its radian frequency 2 sin(pi f / rate) and 1/Q. A low-pass of frequency 1 or
  // more, or a disabled filter, lets everything through.
  void SetFilter(int voice, bool enabled, bool bandPass, float frequency, float oneOverQ);
  // Moves the voice by `samples` of its data: a voice moved before its start waits the rest of
  // the way as a delay, one moved out of its delay starts at its first sample; past the end a
  // looped voice wraps and another ends.
  void Skip(int voice, int64_t samples);
  // Whether the voice still waits for its start.
  bool Waiting(int voice) const;
  // Where the voice is in its data, in data samples: negative while it waits for its start
  // (the wait left, as Skip counts it); 0 for no such voice.
  double Position(int voice) const;
  // Moves the voice to the fraction (0 to 1) of its data.
  void SetPlayedFraction(int voice, float fraction);
  // Whether the voice still plays (a voice that is not looped ends with its data).
  bool Playing(int voice) const;
  float PlayedFraction(int voice) const;
  size_t VoiceCount() const { return voices_.size() + streams_.size(); }

  // Mixes `count` output frames (a sample per channel each) of the playing voices into the
  // sink; ended voices are dropped.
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
    float pan = 0.0f;
    float frequency = 1.0f;
    bool looped = false;
    bool started = false;
    bool filtered = false;
    bool bandPass = false;
    float filterFrequency = 1.0f;
    float filterOneOverQ = 1.0f;
    float low = 0.0f;   // the filter's state
    float band = 0.0f;
    // A queued voice: `data` is the buffer that plays, `pending` those after it.
    bool queued = false;
    bool endOfStream = false;
    std::deque<std::shared_ptr<const PcmData>> pending;
    double consumed = 0.0;  // samples of the buffers played to their end
  };
  static bool Ended(const Voice& v);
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
  int channels_;
  int nextId_ = 1;
  std::vector<Voice> voices_;
  std::vector<StreamVoice> streams_;
  std::vector<int64_t> tagSamples_;
  std::vector<int32_t> accumulator_;
  std::vector<int32_t> streamAccumulator_;
  std::vector<int16_t> output_;
};
