#include "audio/sound_scene.hpp"

#include <cstddef>

#include "audio/abstract_wave.hpp"
#include "audio/sound_system.hpp"

SoundScene& GetSoundScene() {
  static SoundScene scene;
  return scene;
}

bool SoundScene::CanBeHeard(int kind, const Vector3& position, float volume) const {
  const float loudness = GetSoundSystem()->GetLoudness(kind, position, volume) * loudnessFactor_;
  return loudness >= kMinAudible && loudness >= minLoudness_;
}

void SoundScene::ResetEnvironment() {
  resetCount_++;
  for (const Ref<AbstractWave>& wave : oneShots_) wave->Stop();
  for (const Ref<AbstractWave>& wave : playing_) wave->Stop();
  channels_.clear();
  oneOffs_.clear();
  oneShots_.clear();
  playing_.clear();
  StopMusic();
}

void SoundScene::PlayMusic(const SoundPars& track) {
  StopMusic();
  music_ = OpenAndPlayOnce2D(track.name.CStr(), track.vol, track.freq);
  if (music_) music_->SetKind(kMusicKind, 0.0f);
}

void SoundScene::StopMusic() {
  if (music_) music_->Stop();
  music_ = Ref<AbstractWave>();
}

void SoundScene::StopAll() {
  stopCount_++;
  for (const Ref<AbstractWave>& wave : oneShots_) wave->Stop();
  for (const Ref<AbstractWave>& wave : playing_) wave->Stop();
  for (EnvironmentChannel& channel : channels_) channel.playing = false;
}

void SoundScene::SetEnvironmentSound(int channel, const SoundPars& sound, float volume, float obstruction,
                                     float occlusion) {
  if (channel < 0) return;
  if (static_cast<size_t>(channel) >= channels_.size()) channels_.resize(static_cast<size_t>(channel) + 1);
  EnvironmentChannel& c = channels_[static_cast<size_t>(channel)];
  c.sound = sound;
  c.volume = volume;
  c.obstruction = obstruction;
  c.occlusion = occlusion;
  c.playing = sound.name.GetLength() > 0 && volume >= 1e-6f;
}

void SoundScene::PlayEnvironmentOneOff(int channel, const SoundPars& sound, const Vector3& position, float volume,
                                       float obstruction, float occlusion) {
  EnvironmentOneOff o;
  o.channel = channel;
  o.sound = sound;
  o.position = position;
  o.volume = volume;
  o.obstruction = obstruction;
  o.occlusion = occlusion;
  if (oneOffs_.size() >= kRecordLimit) oneOffs_.erase(oneOffs_.begin());
  oneOffs_.push_back(o);
}

void SoundScene::StopEnvironmentFrom(int channel) {
  if (channel < 0) channel = 0;
  for (size_t i = static_cast<size_t>(channel); i < channels_.size(); i++) channels_[i].playing = false;
}

Ref<AbstractWave> SoundScene::Open(const char* name, const Vector3& position, const Vector3& speed, float volume,
                                   float frequency, float distance, bool looped, bool positional) {
  if (!name || !*name) return Ref<AbstractWave>();
  Ref<AbstractWave> wave =
      GetSoundSystem()->CreateWave(name, position, speed, volume, frequency, distance, looped, positional);
  if (!wave) return wave;
  if (oneShots_.size() >= kRecordLimit) oneShots_.erase(oneShots_.begin());
  oneShots_.push_back(wave);
  return wave;
}

Ref<AbstractWave> SoundScene::OpenAndPlayOnce(const char* name, const Vector3& position, const Vector3& speed,
                                              float volume, float frequency, float distance) {
  return Open(name, position, speed, volume, frequency, distance, false, true);
}

Ref<AbstractWave> SoundScene::OpenAndPlay(const char* name, const Vector3& position, const Vector3& speed,
                                          float volume, float frequency, float distance) {
  return Open(name, position, speed, volume, frequency, distance, true, true);
}

Ref<AbstractWave> SoundScene::OpenAndPlayOnce2D(const char* name, float volume, float frequency) {
  return Open(name, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), volume, frequency, 0.0f, false, false);
}

Ref<AbstractWave> SoundScene::OpenAndPlay2D(const char* name, float volume, float frequency) {
  return Open(name, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), volume, frequency, 0.0f, true, false);
}

void SoundScene::OnWaveEnd(AbstractWave* wave, std::function<void()> ended) {
  if (wave && ended) endCalls_.emplace_back(Ref<AbstractWave>(wave), std::move(ended));
}

void SoundScene::AddSound(AbstractWave* wave) {
  if (!wave) return;
  addedSounds_++;
  if (playing_.size() >= kRecordLimit) playing_.erase(playing_.begin());
  playing_.emplace_back(wave);
}

void SoundScene::ReleaseEndedSounds() {
  for (size_t i = 0; i < playing_.size();) {
    if (playing_[i]->IsTerminated()) {
      playing_.erase(playing_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      i++;
    }
  }
}

void SoundScene::RunEndCallbacks() {
  ReleaseEndedSounds();
  // A call may ask for more: those wait for the next run.
  std::vector<std::pair<Ref<AbstractWave>, std::function<void()>>> due;
  for (size_t i = 0; i < endCalls_.size();) {
    if (endCalls_[i].first->IsTerminated()) {
      due.push_back(std::move(endCalls_[i]));
      endCalls_.erase(endCalls_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      i++;
    }
  }
  for (auto& call : due) call.second();
}

void SoundScene::DelayByDistance(AbstractWave& wave) const {
  constexpr float kSpeedOfSound = 330.0f;
  const float distance = (wave.Position() - GetSoundSystem()->ListenerPosition()).Size();
  if (distance >= 33.0f) wave.SetStartDelay(distance / kSpeedOfSound);
}

namespace {
AbstractSoundSystem GSilentSoundSystem;
AbstractSoundSystem* GSoundSystem = &GSilentSoundSystem;
}  // namespace

AbstractSoundSystem* GetSoundSystem() { return GSoundSystem; }

AbstractSoundSystem* SetSoundSystem(AbstractSoundSystem* system) {
  AbstractSoundSystem* old = GSoundSystem;
  GSoundSystem = system ? system : &GSilentSoundSystem;
  return old;
}
