#include "platform/sound/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Gains from 0 to 8 (a NaN is silence), so that the sum of a chunk's voices stays in range.
float SaneGain(float gain) { return gain > 0.0f ? std::min(gain, 8.0f) : 0.0f; }

}  // namespace

bool ParseWss(const uint8_t* data, size_t size, PcmData* out, std::string* why) {
  constexpr size_t kHeader = 4 + 4 + 18;
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!data || size < kHeader) return refuse("shorter than the wave header");
  if (std::memcmp(data, "WSS0", 4) != 0) return refuse("not a wave (no \"WSS0\")");
  if (Read32(data + 4) != 0) return refuse("compressed waves are not read");
  const uint8_t* fmt = data + 8;
  const uint16_t format = Read16(fmt);
  const uint16_t channels = Read16(fmt + 2);
  const uint32_t rate = Read32(fmt + 4);
  const uint16_t bits = Read16(fmt + 14);
  if (format != 1 || bits != 16) return refuse("only 16-bit PCM is read");
  if (channels != 1 && channels != 2) return refuse("only mono and stereo are read");
  if (rate == 0 || rate > 192000) return refuse("a sample rate out of range");
  const size_t bytes = size - kHeader;
  const size_t frame = 2u * channels;
  if (bytes % frame != 0) return refuse("the sample data ends within a sample");
  out->rate = static_cast<int>(rate);
  out->samples.resize(bytes / frame);
  const uint8_t* p = data + kHeader;
  for (size_t i = 0; i < out->samples.size(); i++, p += frame) {
    int v = static_cast<int16_t>(Read16(p));
    if (channels == 2) v = (v + static_cast<int16_t>(Read16(p + 2))) / 2;
    out->samples[i] = static_cast<int16_t>(v);
  }
  return true;
}

bool ParseRiffWave(const uint8_t* data, size_t size, PcmData* out, std::string* why) {
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!data || size < 12) return refuse("shorter than the RIFF header");
  if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    return refuse("not a RIFF wave (no \"RIFF\" and \"WAVE\")");
  }
  const uint32_t riffSize = Read32(data + 4);
  if (riffSize < 4 || riffSize > size - 8) return refuse("the RIFF size is beyond the end of the file");
  const uint8_t* const end = data + 8 + riffSize;
  const uint8_t* p = data + 12;
  bool haveFormat = false;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t rate = 0;
  while (end - p >= 8) {
    const uint8_t* id = p;
    const uint32_t chunkSize = Read32(p + 4);
    p += 8;
    if (chunkSize > static_cast<size_t>(end - p)) return refuse("a chunk's size is beyond the end of the file");
    const uint8_t* body = p;
    p += chunkSize;
    if ((chunkSize & 1u) != 0 && p < end) p++;  // the pad byte (a last chunk may go without)
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (haveFormat) return refuse("a second \"fmt \" chunk");
      if (chunkSize < 16) return refuse("the \"fmt \" chunk is shorter than 16 bytes");
      uint16_t format = Read16(body);
      channels = Read16(body + 2);
      rate = Read32(body + 4);
      const uint16_t blockAlign = Read16(body + 12);
      bits = Read16(body + 14);
      if (format == 0xFFFE) {
        // The extensible format: its sub-format's first two bytes are the plain format's code.
        if (chunkSize < 40 || Read16(body + 16) < 22) return refuse("the extensible \"fmt \" chunk is cut short");
        format = Read16(body + 24);
      }
      if (format != 1) return refuse("only PCM waves are read");
      if (bits != 8 && bits != 16) return refuse("only 8-bit and 16-bit PCM is read");
      if (channels != 1 && channels != 2) return refuse("only mono and stereo are read");
      if (rate == 0 || rate > 192000) return refuse("a sample rate out of range");
      if (blockAlign != channels * (bits / 8)) return refuse("the block size does not match the format");
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (!haveFormat) return refuse("the \"data\" chunk comes before the \"fmt \" chunk");
      const size_t frame = static_cast<size_t>(channels) * (bits / 8);
      if (chunkSize % frame != 0) return refuse("the sample data ends within a sample");
      out->rate = static_cast<int>(rate);
      out->samples.resize(chunkSize / frame);
      const uint8_t* s = body;
      for (size_t i = 0; i < out->samples.size(); i++, s += frame) {
        int v = 0;
        for (uint16_t c = 0; c < channels; c++) {
          v += bits == 16 ? static_cast<int16_t>(Read16(s + 2 * c)) : (s[c] - 128) * 256;
        }
        out->samples[i] = static_cast<int16_t>(v / channels);
      }
      return true;
    }
  }
  return refuse(haveFormat ? "no \"data\" chunk" : "no \"fmt \" chunk");
}

bool ParseWave(const uint8_t* data, size_t size, PcmData* out, std::string* why) {
  if (data && size >= 4 && std::memcmp(data, "RIFF", 4) == 0) return ParseRiffWave(data, size, out, why);
  if (data && size >= 4 && std::memcmp(data, "WSS0", 4) == 0) return ParseWss(data, size, out, why);
  if (why) *why = "not a wave (neither \"RIFF\" nor \"WSS0\")";
  return false;
}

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

void SoundMixer::CountTag(int tag, size_t samples) {
  if (static_cast<size_t>(tag) >= tagSamples_.size()) tagSamples_.resize(static_cast<size_t>(tag) + 1, 0);
  tagSamples_[static_cast<size_t>(tag)] += static_cast<int64_t>(samples);
}

bool SoundMixer::Playing(int voice) const {
  if (Find(voice)) return true;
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
  v.frequency = frequency > 0.0f && frequency < 64.0f ? frequency : 1.0f;
  v.looped = looped;
  voices_.push_back(std::move(v));
  return voices_.back().id;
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

void SoundMixer::SetFrequency(int voice, float frequency) {
  if (Voice* v = Find(voice)) v->frequency = frequency > 0.0f && frequency < 64.0f ? frequency : 1.0f;
}

void SoundMixer::SetStartDelay(int voice, float seconds) {
  Voice* v = Find(voice);
  if (v && !v->started) v->delay = seconds > 0.0f ? static_cast<double>(std::min(seconds, 60.0f)) * rate_ : 0.0;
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
  accumulator_.resize(kChunk);
  output_.resize(kChunk);
  while (count > 0) {
    const size_t n = std::min(count, kChunk);
    std::fill(accumulator_.begin(), accumulator_.begin() + static_cast<std::ptrdiff_t>(n), 0);
    for (Voice& v : voices_) {
      const size_t length = v.data->samples.size();
      const double step = static_cast<double>(v.data->rate) * v.frequency / rate_;
      size_t i = 0;
      if (v.delay > 0.0) {
        const size_t wait = std::min(n, static_cast<size_t>(std::ceil(v.delay - 1e-3)));
        v.delay -= static_cast<double>(wait);
        i = wait;
        if (i >= n) continue;
      }
      v.started = true;
      size_t sounding = 0;
      for (; i < n; i++) {
        if (v.position >= static_cast<double>(length)) {
          if (!v.looped) break;
          v.position = std::fmod(v.position, static_cast<double>(length));
        }
        accumulator_[i] += static_cast<int32_t>(std::lround(v.data->samples[static_cast<size_t>(v.position)] * v.gain));
        v.position += step;
        sounding++;
      }
      CountTag(v.tag, sounding);
    }
    for (StreamVoice& s : streams_) CountTag(s.tag, std::min(n, s.stream->MixInto(accumulator_.data(), n, rate_)));
    for (size_t i = 0; i < n; i++) output_[i] = static_cast<int16_t>(std::clamp(accumulator_[i], -32768, 32767));
    sink.Write(output_.data(), n);
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [](const Voice& v) {
                                   return !v.looped && v.position >= static_cast<double>(v.data->samples.size());
                                 }),
                  voices_.end());
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(), [](const StreamVoice& s) { return s.stream->Ended(); }),
                   streams_.end());
    count -= n;
  }
}
