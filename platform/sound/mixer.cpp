/*
 * Turns the playing voices into one stream of 16-bit samples. The Play methods add entries to two
 * lists, one for voices over sample data and one for streams, with ids from one shared counter;
 * the setters change a voice's state between mixes and do nothing for an id not found. Mix works
 * in chunks of up to 1024 frames: it sums voices and streams in 32 bits, clips the sum, writes it
 * to the sink and then drops what has ended.
 */
#include "platform/sound/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Gains from 0 to 8 (a NaN is silence), so that the sum of a chunk's voices stays in range.
float SaneGain(float gain) { return gain > 0.0f ? std::min(gain, 8.0f) : 0.0f; }

// Rounds to the nearest integer, halves away from zero (as lround, without its call).
int32_t RoundToInt(float v) { return static_cast<int32_t>(v >= 0.0f ? v + 0.5f : v - 0.5f); }

}  // namespace

// The fraction left over is carried so that short intervals lose no time: at 44100, two calls of
// 0.125 s give 5512 (5512.5, carry 0.5) and then 5513. The negated test also turns a NaN into 0.
size_t SoundSink::Due(double seconds, int rate) {
  if (!(seconds > 0.0) || rate <= 0) return 0;
  const double samples = std::min(seconds, 0.25) * rate + carry_;
  const double whole = std::floor(samples);
  carry_ = samples - whole;
  return static_cast<size_t>(whole);
}

// The pointer goes into voices_, so it holds only until a voice is added or dropped. Streams are
// not searched, so gain, pan and the other settings do not reach them.
SoundMixer::Voice* SoundMixer::Find(int voice) {
  for (Voice& v : voices_) {
    if (v.id == voice) return &v;
  }
  return nullptr;
}

const SoundMixer::Voice* SoundMixer::Find(int voice) const {
  for (const Voice& v : voices_) {
    if (v.id == voice) return &v;
  }
  return nullptr;
}

int SoundMixer::NextId() {
  const int id = nextId_++;
  if (nextId_ <= 0) nextId_ = 1;
  return id;
}

// The tag is an index and the table grows to reach it, so it must not be negative; the Play
// methods turn negative tags into 0.
void SoundMixer::CountTag(int tag, size_t samples) {
  if (static_cast<size_t>(tag) >= tagSamples_.size()) tagSamples_.resize(static_cast<size_t>(tag) + 1, 0);
  tagSamples_[static_cast<size_t>(tag)] += static_cast<int64_t>(samples);
}

// A queued voice that has run out is merely starved until its end is marked, so it stays in the
// list and can be fed again.
bool SoundMixer::Ended(const Voice& v) {
  const bool atEnd = v.position >= static_cast<double>(v.data->samples.size());
  if (v.queued) return atEnd && v.pending.empty() && v.endOfStream;
  return !v.looped && atEnd;
}

bool SoundMixer::Playing(int voice) const {
  if (const Voice* v = Find(voice)) return !Ended(*v);
  return std::any_of(streams_.begin(), streams_.end(), [voice](const StreamVoice& s) { return s.id == voice; });
}

int SoundMixer::PlayStream(std::shared_ptr<PcmStream> stream, int tag) {
  if (!stream) return 0;
  StreamVoice s;
  s.id = NextId();
  s.tag = tag < 0 ? 0 : tag;
  s.stream = std::move(stream);
  streams_.push_back(std::move(s));
  return streams_.back().id;
}

int SoundMixer::Play(std::shared_ptr<const PcmData> data, float gain, float frequency, bool looped, int tag) {
  if (!data || data->samples.empty() || data->rate <= 0) return 0;
  Voice v;
  v.id = NextId();
  v.tag = tag < 0 ? 0 : tag;
  v.data = std::move(data);
  v.gain = SaneGain(gain);
  // A NaN fails this test too, so a factor that is unusable falls back to 1 and the step in Mix
  // stays positive.
  v.frequency = frequency > 0.0f && frequency < 64.0f ? frequency : 1.0f;
  v.looped = looped;
  voices_.push_back(std::move(v));
  return voices_.back().id;
}

int SoundMixer::PlayQueued(int rate, float gain, float frequency, int tag) {
  if (rate <= 0) return 0;
  Voice v;
  v.id = NextId();
  v.tag = tag < 0 ? 0 : tag;
  // With an empty first buffer, position 0 is already at the end: the voice counts as starved and
  // the first Submit starts its buffer directly.
  v.data = std::make_shared<const PcmData>(PcmData{rate, {}});
  v.gain = SaneGain(gain);
  v.frequency = frequency > 0.0f && frequency < 64.0f ? frequency : 1.0f;
  v.queued = true;
  voices_.push_back(std::move(v));
  return voices_.back().id;
}

void SoundMixer::Submit(int voice, std::shared_ptr<const PcmData> buffer, bool endOfStream) {
  Voice* v = Find(voice);
  if (!v || !v->queued || v->endOfStream) return;
  // The mark is taken before the buffer is checked, so a null or empty buffer can end a stream
  // whose last samples are already queued.
  if (endOfStream) v->endOfStream = true;
  if (!buffer || buffer->samples.empty()) return;
  if (v->position >= static_cast<double>(v->data->samples.size()) && v->pending.empty()) {
    // Starved: the new buffer plays at once.
    v->consumed += static_cast<double>(v->data->samples.size());
    v->position = 0.0;
    v->data = std::move(buffer);
  } else {
    v->pending.push_back(std::move(buffer));
  }
}

size_t SoundMixer::BuffersQueued(int voice) const {
  const Voice* v = Find(voice);
  if (!v || !v->queued) return 0;
  return v->pending.size() + (v->position < static_cast<double>(v->data->samples.size()) ? 1 : 0);
}

double SoundMixer::SamplesPlayed(int voice) const {
  const Voice* v = Find(voice);
  if (!v || !v->queued) return 0.0;
  // A step can carry position beyond the end: from 99 of 100 samples a step of 2 gives 101, which
  // counts as 100.
  return v->consumed + std::min(v->position, static_cast<double>(v->data->samples.size()));
}

void SoundMixer::Stop(int voice) {
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [voice](const Voice& v) { return v.id == voice; }),
                voices_.end());
  streams_.erase(std::remove_if(streams_.begin(), streams_.end(), [voice](const StreamVoice& s) { return s.id == voice; }),
                 streams_.end());
}

void SoundMixer::SetGain(int voice, float gain) {
  if (Voice* v = Find(voice)) v->gain = SaneGain(gain);
}

void SoundMixer::SetPan(int voice, float pan) {
  if (Voice* v = Find(voice)) v->pan = pan >= -1.0f && pan <= 1.0f ? pan : 0.0f;
}

void SoundMixer::SetFrequency(int voice, float frequency) {
  if (Voice* v = Find(voice)) v->frequency = frequency > 0.0f && frequency < 64.0f ? frequency : 1.0f;
}

void SoundMixer::SetStartDelay(int voice, float seconds) {
  Voice* v = Find(voice);
  // The delay is kept in output samples, so half a second at 22050 is 11025 whatever the rate of
  // the voice's data.
  if (v && !v->started) v->delay = seconds > 0.0f ? static_cast<double>(std::min(seconds, 60.0f)) * rate_ : 0.0;
}

void SoundMixer::SetLooped(int voice, bool looped) {
  if (Voice* v = Find(voice)) v->looped = looped;
}

void SoundMixer::SetFilter(int voice, bool enabled, bool bandPass, float frequency, float oneOverQ) {
  Voice* v = Find(voice);
  if (!v) return;
  const bool filtered = enabled && (bandPass || frequency < 1.0f);
  // The filter's memory is cleared only when filtering switches on; new settings for a running
  // filter keep it, as a reset would make the sound jump.
  if (filtered && !v->filtered) v->low = v->band = 0.0f;
  v->filtered = filtered;
  v->bandPass = bandPass;
  v->filterFrequency = std::clamp(frequency, 0.0f, 1.0f);
  v->filterOneOverQ = std::clamp(oneOverQ, 0.0f, 1.5f);
}

void SoundMixer::Skip(int voice, int64_t samples) {
  Voice* v = Find(voice);
  if (!v) return;
  // Output samples per data sample.
  const double scale = static_cast<double>(rate_) / (static_cast<double>(v->data->rate) * v->frequency);
  const auto length = static_cast<double>(v->data->samples.size());
  // Delay and position share one scale here, with a delay as a negative position in data samples.
  // With scale 2, a delay of 100 output samples is -50: skipping 30 leaves -20, a delay of 40,
  // while skipping 80 passes the start and begins at 0, not at 30.
  double at = v->delay > 0.0 ? -v->delay / scale : v->position;
  const bool before = at < 0.0;
  at += static_cast<double>(samples);
  if (at < 0.0) {
    v->delay = -at * scale;
    v->position = 0.0;
    v->started = false;
    return;
  }
  v->delay = 0.0;
  if (before) at = 0.0;  // a delayed start always starts at the beginning
  if (at >= length) at = v->looped ? std::fmod(at, length) : length;
  v->position = at;
}

bool SoundMixer::Waiting(int voice) const {
  const Voice* v = Find(voice);
  return v && v->delay > 0.0;
}

double SoundMixer::Position(int voice) const {
  const Voice* v = Find(voice);
  if (!v) return 0.0;
  if (v->delay > 0.0) return -v->delay * static_cast<double>(v->data->rate) * v->frequency / static_cast<double>(rate_);
  return v->position;
}

void SoundMixer::SetPlayedFraction(int voice, float fraction) {
  Voice* v = Find(voice);
  if (!v) return;
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  v->position = static_cast<double>(fraction) * static_cast<double>(v->data->samples.size());
}

float SoundMixer::PlayedFraction(int voice) const {
  const Voice* v = Find(voice);
  if (!v) return 1.0f;
  return static_cast<float>(v->position / static_cast<double>(v->data->samples.size()));
}

int64_t SoundMixer::TagSamples(int tag) const {
  return tag >= 0 && static_cast<size_t>(tag) < tagSamples_.size() ? tagSamples_[static_cast<size_t>(tag)] : 0;
}

void SoundMixer::Mix(size_t count, SoundSink& sink) {
  constexpr size_t kChunk = 1024;
  const auto channels = static_cast<size_t>(channels_);
  accumulator_.resize(kChunk * channels);
  streamAccumulator_.resize(kChunk);
  output_.resize(kChunk * channels);
  while (count > 0) {
    const size_t n = std::min(count, kChunk);
    // An unfiltered voice adds at most 8 * 32768 = 262144 to a sample, so the 32-bit sums have
    // room for thousands of voices.
    std::fill(accumulator_.begin(), accumulator_.begin() + static_cast<std::ptrdiff_t>(n * channels), 0);
    for (Voice& v : voices_) {
      const double step = static_cast<double>(v.data->rate) * v.frequency / rate_;
      // The channels' gains: the far side fades out as the voice moves to the other.
      const float left = channels == 2 ? v.gain * std::min(1.0f, 1.0f - v.pan) : v.gain;
      // With pan 0.5 the left gain is halved and the right stays whole. A mono mix uses only the
      // left value, which then ignores the pan.
      const float right = v.gain * std::min(1.0f, 1.0f + v.pan);
      size_t i = 0;
      if (v.delay > 0.0) {
        // The small allowance keeps a rounding remainder from costing a sample: a delay of 10.0005
        // waits 10 samples, one of 10.5 waits 11. A delay that fills the chunk leaves the voice
        // unstarted.
        const size_t wait = std::min(n, static_cast<size_t>(std::ceil(v.delay - 1e-3)));
        v.delay -= static_cast<double>(wait);
        i = wait;
        if (i >= n) continue;
      }
      v.started = true;
      size_t sounding = 0;
      size_t length = v.data->samples.size();
      while (i < n) {
        if (v.queued) {
          while (v.position >= static_cast<double>(length) && !v.pending.empty()) {
            // The overshoot is kept so that timing runs on across buffers: position 100.5 in a
            // buffer of 100 becomes 0.5 in the next.
            v.position -= static_cast<double>(length);
            v.consumed += static_cast<double>(length);
            v.data = std::move(v.pending.front());
            v.pending.pop_front();
            length = v.data->samples.size();
          }
          if (v.position >= static_cast<double>(length)) break;  // starved or ended
        } else if (v.position >= static_cast<double>(length)) {
          if (!v.looped) break;
          v.position = std::fmod(v.position, static_cast<double>(length));
        }
        // The frames up to the end of the data, each reading a sample inside it.
        size_t run = std::min(n - i, static_cast<size_t>(std::ceil((static_cast<double>(length) - v.position) / step)));
        while (run > 1 && v.position + static_cast<double>(run - 1) * step >= static_cast<double>(length)) run--;
        // Position is inside the data here, so one read is valid, and a run of 0 would leave i
        // unmoved and the loop without end.
        run = std::max<size_t>(run, 1);
        const int16_t* data = v.data->samples.data();
        int32_t* out = accumulator_.data() + i * channels;
        double position = v.position;
        if (!v.filtered && channels == 2) {
          // The common case, kept free of branches.
          for (size_t k = 0; k < run; k++, position += step, out += 2) {
            // Position is cut to an index without interpolation: a step of 0.5 plays each sample
            // twice.
            const float sample = data[static_cast<size_t>(position)];
            out[0] += RoundToInt(sample * left);
            out[1] += RoundToInt(sample * right);
          }
          v.position = position;
          i += run;
          sounding += run;
          continue;
        }
        for (size_t k = 0; k < run; k++, position += step, out += channels) {
          float sample = data[static_cast<size_t>(position)];
          if (v.filtered) {
            // The order matters: low takes the old band, high the new low, and band the new high.
            // With frequency 0.5 and 1/Q 1, two samples of 1000 from rest give low 0, band 500,
            // then low 250, band 625.
            v.low += v.filterFrequency * v.band;
            const float high = sample - v.low - v.filterOneOverQ * v.band;
            v.band += v.filterFrequency * high;
            sample = v.bandPass ? v.band : v.low;
          }
          out[0] += RoundToInt(sample * left);
          if (channels == 2) out[1] += RoundToInt(sample * right);
        }
        v.position = position;
        i += run;
        sounding += run;
      }
      CountTag(v.tag, sounding);
    }
    for (StreamVoice& s : streams_) {
      std::fill(streamAccumulator_.begin(), streamAccumulator_.begin() + static_cast<std::ptrdiff_t>(n), 0);
      // A stream fills a zeroed mono buffer of its own, which is then added to every channel
      // alike. The count it reports is capped at the chunk before it is tallied.
      CountTag(s.tag, std::min(n, s.stream->MixInto(streamAccumulator_.data(), n, rate_)));
      for (size_t i = 0; i < n; i++) {
        for (size_t c = 0; c < channels; c++) accumulator_[i * channels + c] += streamAccumulator_[i];
      }
    }
    // Clipping waits until everything is summed, so opposite values can cancel: 40000 and -20000
    // give 20000, while 40000 alone gives 32767.
    for (size_t i = 0; i < n * channels; i++) output_[i] = static_cast<int16_t>(std::clamp(accumulator_[i], -32768, 32767));
    sink.Write(output_.data(), n * channels);
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const Voice& v) { return Ended(v); }),
                  voices_.end());
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(), [](const StreamVoice& s) { return s.stream->Ended(); }),
                   streams_.end());
    count -= n;
  }
}
