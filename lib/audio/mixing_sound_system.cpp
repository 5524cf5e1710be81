/*
 * Turns waves into mixer voices and renders them to a sink in step with real time. CreateWave
 * loads and caches a file's samples, gives its name a tag and, if there is data, starts a voice at
 * once; the wave's setters then pass changes on to that voice. Commit measures the time since its
 * previous call and mixes that much. Waves share ownership of the mixer and reach the system
 * through a cell that its destructor nulls, so a wave may outlive the system.
 */
#include "audio/mixing_sound_system.hpp"

#include <algorithm>
#include <cmath>

#include "core/io/qi_stream.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

// A wave of the mixing system: a mixer voice while it plays (none when its file gave no data).
class MixingSoundSystem::Wave : public AbstractWave {
public:
  Wave(MixingSoundSystem& system, std::shared_ptr<const PcmData> data, int tag, const char* name,
       const Vector3& position, const Vector3& speed, float volume, float frequency, float distance, bool looped,
       bool positional)
      : AbstractWave(name, position, speed, volume, frequency, distance), system_(system.self_), mixer_(system.mixer_) {
    SetLooped(looped);
    SetPositional(positional);
    // The positional flag must be set before this, since Gain reads it. Without data voice_ stays
    // 0, and the other methods then skip the mixer.
    if (data) voice_ = mixer_->Play(std::move(data), system.Gain(*this), frequency, looped, tag);
  }
  ~Wave() override {
    if (voice_) mixer_->Stop(voice_);
  }

  void SetVolume(float volume) override {
    AbstractWave::SetVolume(volume);
    UpdateGain();
  }
  void SetFrequency(float frequency) override {
    AbstractWave::SetFrequency(frequency);
    if (voice_) mixer_->SetFrequency(voice_, frequency);
  }
  void SetPosition(const Vector3& position, const Vector3& speed) override {
    AbstractWave::SetPosition(position, speed);
    UpdateGain();
  }
  void SetObstruction(float obstruction, float occlusion) override {
    AbstractWave::SetObstruction(obstruction, occlusion);
    UpdateGain();
  }
  void SetStartDelay(float seconds) override {
    AbstractWave::SetStartDelay(seconds);
    if (voice_) mixer_->SetStartDelay(voice_, seconds);
  }
  void SetPlayedFraction(float fraction) override {
    AbstractWave::SetPlayedFraction(fraction);
    if (voice_) mixer_->SetPlayedFraction(voice_, fraction);
  }
  bool IsTerminated() const override {
    if (AbstractWave::IsTerminated()) return true;
    // A wave that never got a voice does not count as terminated until Stop is called.
    return voice_ != 0 && !mixer_->Playing(voice_);
  }
  void Stop() override {
    AbstractWave::Stop();
    if (voice_) mixer_->Stop(voice_);
    // With the handle cleared, later setters and the destructor leave the mixer alone.
    voice_ = 0;
  }

private:
  // Occlusion is applied after Gain has capped a positional wave at 1, so an occlusion of 0.5 lets
  // through 0.5 at most; obstruction does not enter the gain.
  void UpdateGain() {
    // The system may be gone while the scene still holds the wave.
    if (voice_ && *system_) mixer_->SetGain(voice_, (*system_)->Gain(*this) * Occlusion());
  }

  std::shared_ptr<MixingSoundSystem*> system_;
  std::shared_ptr<SoundMixer> mixer_;
  int voice_ = 0;
};

namespace {

bool ReadFromBanks(const char* name, std::vector<uint8_t>* bytes) {
  QIFStreamB in;
  in.OpenBankOrFile(name);
  if (in.fail()) return false;
  const int64_t size = in.GetDataSize();
  // Sample files of the game are short; a file over 64 MiB is not a sound we mix.
  if (size <= 0 || size > (int64_t{64} << 20)) return false;
  bytes->resize(static_cast<size_t>(size));
  return in.Read(bytes->data(), static_cast<uint32_t>(size)) == static_cast<uint32_t>(size) && !in.fail();
}

}  // namespace

MixingSoundSystem::MixingSoundSystem(std::unique_ptr<SoundSink> sink, FileReader reader)
    : self_(std::make_shared<MixingSoundSystem*>(this)), mixer_(std::make_shared<SoundMixer>()), sink_(sink ? std::move(sink) : std::make_unique<NullSink>()),
      reader_(reader ? std::move(reader) : FileReader(ReadFromBanks)) {}

MixingSoundSystem::~MixingSoundSystem() { *self_ = nullptr; }

float MixingSoundSystem::Gain(const AbstractWave& wave) const {
  if (!wave.IsPositional()) return wave.Volume();
  return std::min(1.0f, GetLoudness(wave.Kind(), wave.Position(), wave.Volume()));
}

std::shared_ptr<const PcmData> MixingSoundSystem::Load(const std::string& name) {
  auto found = cache_.find(name);
  if (found != cache_.end()) return found->second;
  std::shared_ptr<const PcmData> result;
  std::vector<uint8_t> bytes;
  if (reader_(name.c_str(), &bytes)) {
    auto data = std::make_shared<PcmData>();
    std::string why;
    if (ParseWss(bytes.data(), bytes.size(), data.get(), &why)) {
      result = std::move(data);
    } else {
      LogMessage("Sound %s not played: %s", name.c_str(), why.c_str());
    }
  }
  // A failed load is stored as null too, so the file is neither read nor logged again.
  cache_.emplace(name, result);
  return result;
}

int MixingSoundSystem::TagOf(const std::string& name) {
  // emplace leaves a known name's tag alone; new names get 1, 2, 3 in order of first use.
  auto [at, added] = tags_.emplace(name, static_cast<int>(tags_.size()) + 1);
  return at->second;
}

Ref<AbstractWave> MixingSoundSystem::CreateWave(const char* name, const Vector3& position, const Vector3& speed,
                                                float volume, float frequency, float distance, bool looped,
                                                bool positional) {
  const std::string file = name ? name : "";
  return Ref<AbstractWave>(new Wave(*this, Load(file), TagOf(file), file.c_str(), position, speed, volume, frequency,
                                    distance, looped, positional));
}

void MixingSoundSystem::MixFor(double seconds) {
  if (!(seconds > 0.0)) return;
  // The fraction of a sample is carried over so that short steps do not drift: at 48000 samples
  // per second, 0.01001 s is 480.48, so 480 are mixed and 0.48 is added to the next call.
  const double samples = seconds * mixer_->Rate() + carry_;
  const double whole = std::floor(samples);
  carry_ = samples - whole;
  mixer_->Mix(static_cast<size_t>(whole), *sink_);
}

void MixingSoundSystem::Commit() {
  const auto now = std::chrono::steady_clock::now();
  // The first call only starts the clock. A gap over 0.25 s, such as a long stall, is mixed as
  // 0.25 s and the rest is dropped.
  if (committed_) MixFor(std::min(0.25, std::chrono::duration<double>(now - last_).count()));
  committed_ = true;
  last_ = now;
}

int64_t MixingSoundSystem::OutputSamples() const {
  // The count comes from a NullSink; with any other sink the answer is 0.
  const auto* counting = dynamic_cast<const NullSink*>(sink_.get());
  return counting ? counting->Samples() : 0;
}

std::vector<std::pair<std::string, int64_t>> MixingSoundSystem::SamplesPerFile() const {
  std::vector<std::pair<std::string, int64_t>> result;
  for (const auto& [name, tag] : tags_) {
    const int64_t samples = mixer_->TagSamples(tag);
    if (samples > 0) result.emplace_back(name, samples);
  }
  return result;
}
