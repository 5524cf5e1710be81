/*
 * Opens waves through the current sound system and decides once a frame which of them sound. Open
 * only creates and records a wave; its first Play comes from a later Commit, while the environment
 * channels play theirs as soon as they are set. Commit walks the placed, non-positional and
 * channel waves, summing their loudness into one total, then moves the fades and hands the total
 * to Accommodate. The resulting accomodation_ scales what the next Commit and IsAudible work with.
 * The wave links are weak, so a wave lives only as long as a record, a channel, the music or a
 * caller holds it.
 */
#include "audio/sound_scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "audio/abstract_wave.hpp"
#include "audio/sound_system.hpp"

SoundScene& GetSoundScene() {
  static SoundScene scene;
  return scene;
}

bool SoundScene::IsAudible(int kind, const Vector3& position, float volume) const {
  const float loudness = GetSoundSystem()->GetLoudness(kind, position, volume) * accomodation_;
  return loudness >= kMinAudible && loudness >= minLoudness_;
}

// Waves are stopped before their lists are cleared, since dropping a reference alone would not
// stop a wave that someone else holds. The pending end calls stay, so those of the waves stopped
// here can still run in RunEndCallbacks.
void SoundScene::ResetEnvironment() {
  resetCount_++;
  for (const Ref<AbstractWave>& wave : oneShots_) wave->Stop();
  for (const Ref<AbstractWave>& wave : playing_) wave->Stop();
  for (Ref<AbstractWave>& wave : envSounds_) {
    if (wave) wave->Stop();
  }
  for (Ref<AbstractWave>& wave : envSounds3D_) {
    if (wave) wave->Stop();
  }
  envSounds_.clear();
  envSounds3D_.clear();
  accomodation_ = 1.0f;
  // The ear starts afresh: what it heard before the reset does not hold it down.
  loudnessHistory_.clear();
  loudestRemaining_.clear();
  historyFirst_ = 0;
  historyClock_ = 0.0;
  ResetFades();
  std::fill(frameSteps_, frameSteps_ + 4, 0.0f);
  channels_.clear();
  oneOffs_.clear();
  oneShots_.clear();
  playing_.clear();
  // The music is among the one-shots too, but may have dropped out of that limited record; this
  // stops it in any case and releases it.
  StopMusic();
}

void SoundScene::PlayMusic(const SoundPars& track) {
  StopMusic();
  music_ = OpenAndPlayOnce2D(track.name.CStr(), track.vol, track.freq);
  // With an empty name or a failed creation the old track is already gone, and Music() stays null.
  if (!music_) return;
  music_->SetKind(kMusicKind, 0.0f);
  // Kept as the base that Commit multiplies by the music fade: a track of volume 0.8 under the
  // fade's 0.5 is heard at 0.4.
  musicVolume_ = track.vol;
  musicFrequency_ = track.freq;
}

void SoundScene::StopMusic() {
  if (music_) music_->Stop();
  music_ = Ref<AbstractWave>();
}

// Stops the waves but keeps the one-shot and added lists, unlike ResetEnvironment. Fades,
// accommodation and loudness history go on as they were.
void SoundScene::StopAll() {
  stopCount_++;
  for (const Ref<AbstractWave>& wave : oneShots_) wave->Stop();
  for (const Ref<AbstractWave>& wave : playing_) wave->Stop();
  for (EnvironmentChannel& channel : channels_) channel.playing = false;
  CutEnvSounds(0);
}

void SoundScene::SetEnvSound(int channel, const SoundPars& sound, float volume, float obstruction,
                                     float occlusion) {
  if (channel < 0) return;
  const auto slot = static_cast<size_t>(channel);
  // Channel numbers index the vectors directly: setting channel 5 first makes six slots, with 0 to
  // 4 idle. Both resizes come before the references below are taken, as growing would invalidate
  // them.
  if (slot >= channels_.size()) channels_.resize(slot + 1);
  if (slot >= envSounds_.size()) envSounds_.resize(slot + 1);
  EnvironmentChannel& c = channels_[slot];
  c.sound = sound;
  c.volume = volume;
  c.obstruction = obstruction;
  c.occlusion = occlusion;
  c.playing = sound.name.GetLength() > 0 && volume * sound.vol >= 1e-6f;
  Ref<AbstractWave>& wave = envSounds_[slot];
  if (!c.playing) {
    if (wave) wave->Stop();
    wave = Ref<AbstractWave>();
    return;
  }
  // The name alone decides whether the wave is kept, so a change of volume or frequency does not
  // restart the loop. The distance is passed only when a wave is created.
  if (!wave || std::strcmp(wave->Name().CStr(), sound.name.CStr()) != 0) {
    if (wave) wave->Stop();
    // Created directly and not through Open, so the wave enters neither the links nor the one-shot
    // record; the slot is what Commit and CutEnvSounds reach it by.
    wave = GetSoundSystem()->CreateWave(sound.name.CStr(), Vector3(), Vector3(), volume * sound.vol, sound.freq,
                                        sound.distance, true, false);
    if (!wave) {
      c.playing = false;
      return;
    }
    wave->EnableAccomodation(true);
  }
  wave->SetVolume(volume * sound.vol);
  wave->SetFrequency(sound.freq);
  wave->SetAccomodation(accomodation_);
  wave->SetObstruction(obstruction, occlusion, 0.0f);
  // Commit has no Play call for channel waves, so the loop must be started here.
  wave->Play();
}

void SoundScene::SetEnvSound3D(int channel, const SoundPars& sound, const Vector3& position, float volume,
                                       float obstruction, float occlusion) {
  if (sound.name.GetLength() == 0 || channel < 0) return;
  EnvironmentOneOff o;
  o.channel = channel;
  o.sound = sound;
  o.position = position;
  o.volume = volume;
  o.obstruction = obstruction;
  o.occlusion = occlusion;
  // Dropping the oldest before adding keeps the record at 256 or fewer. The request is recorded
  // even if creating the wave fails below.
  if (oneOffs_.size() >= kRecordLimit) oneOffs_.erase(oneOffs_.begin());
  oneOffs_.push_back(o);
  const auto slot = static_cast<size_t>(channel);
  if (slot >= envSounds3D_.size()) envSounds3D_.resize(slot + 1);
  Ref<AbstractWave>& wave = envSounds3D_[slot];
  if (wave) wave->Stop();
  wave = GetSoundSystem()->CreateWave(sound.name.CStr(), position, Vector3(), volume, sound.freq, sound.distance,
                                      false, true);
  if (!wave) return;
  wave->EnableAccomodation(true);
  wave->SetAccomodation(accomodation_);
  wave->SetObstruction(obstruction, occlusion, 0.0f);
  wave->Play();
}

// A negative channel counts as 0. With five slots, channel 2 keeps 0 and 1 and stops 2 to 4; the
// channel records stay in place, marked as not playing.
void SoundScene::CutEnvSounds(int channel) {
  if (channel < 0) channel = 0;
  const auto from = static_cast<size_t>(channel);
  for (size_t i = from; i < channels_.size(); i++) channels_[i].playing = false;
  for (std::vector<Ref<AbstractWave>>* slots : {&envSounds_, &envSounds3D_}) {
    for (size_t i = from; i < slots->size(); i++) {
      if ((*slots)[i]) (*slots)[i]->Stop();
    }
    // The test keeps resize from growing a list that is already shorter than the cut.
    if (slots->size() > from) slots->resize(from);
  }
}

// The slot keeps ownership: the pointer holds only until the channel is changed, cut or cleared by
// a paused Commit, so a caller that needs it longer must take a Ref.
AbstractWave* SoundScene::EnvironmentWave(int channel) const {
  return channel >= 0 && static_cast<size_t>(channel) < envSounds_.size()
             ? envSounds_[static_cast<size_t>(channel)].GetRef()
             : nullptr;
}

AbstractWave* SoundScene::EnvironmentOneOffWave(int channel) const {
  return channel >= 0 && static_cast<size_t>(channel) < envSounds3D_.size()
             ? envSounds3D_[static_cast<size_t>(channel)].GetRef()
             : nullptr;
}

Ref<AbstractWave> SoundScene::Open(const char* name, const Vector3& position, const Vector3& speed, float volume,
                                   float frequency, float distance, bool looped, bool positional) {
  if (!name || !*name) return Ref<AbstractWave>();
  Ref<AbstractWave> wave =
      GetSoundSystem()->CreateWave(name, position, speed, volume, frequency, distance, looped, positional);
  if (!wave) return wave;
  // Placed waves follow the ear; the others (speech, music, the interface) sound as asked.
  wave->EnableAccomodation(positional);
  wave->SetAccomodation(accomodation_);
  (positional ? sounds3D_ : sounds2D_).emplace_back(wave.GetRef());
  // This record also keeps alive a wave whose caller drops the result. Once 256 newer ones push it
  // out, it lives only if something else holds it, and StopAll no longer finds it here.
  if (oneShots_.size() >= kRecordLimit) oneShots_.erase(oneShots_.begin());
  oneShots_.push_back(wave);
  return wave;
}

Ref<AbstractWave> SoundScene::OpenAndPlayOnce(const char* name, const Vector3& position, const Vector3& speed,
                                              float volume, float frequency, float distance) {
  return Open(name, position, speed, volume, frequency, distance, false, true);
}

// Loops go into the one-shot record as well, which is how StopAll and ResetEnvironment reach them.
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

// The stored reference keeps the wave alive until its call has run. A null wave or an empty
// function is ignored.
void SoundScene::OnWaveEnd(AbstractWave* wave, std::function<void()> ended) {
  if (wave && ended) endCalls_.emplace_back(Ref<AbstractWave>(wave), std::move(ended));
}

void SoundScene::AddSound(AbstractWave* wave) {
  if (!wave) return;
  addedSounds_++;
  // Pushing out the oldest only lets go of it; the wave is not stopped. The same wave added twice
  // takes two places.
  if (playing_.size() >= kRecordLimit) playing_.erase(playing_.begin());
  playing_.emplace_back(wave);
}

void SoundScene::ReleaseEndedSounds() {
  for (size_t i = 0; i < playing_.size();) {
    if (playing_[i]->IsTerminated()) {
      // Erasing moves the next wave to index i, so i advances only when nothing was erased.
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
  // Ended calls are moved out first, because a callback that calls OnWaveEnd would otherwise grow
  // endCalls_ during the loop. The due list also holds the waves until all calls are done.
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
  if (distance < 33.0f) return;
  // Half a frame of the travel is gone by the time the wave first sounds.
  const float frameMs = (frameSteps_[0] + frameSteps_[1] + frameSteps_[2] + frameSteps_[3]) * 1000.0f / 4.0f;
  // The factor 0.0005 turns milliseconds into seconds and halves them. At 330 m with 20 ms frames,
  // skip is 0.01 - 1 = -0.99, so the wave starts 0.99 s late. At 33 m with 200 ms frames nothing
  // is left to delay.
  const float skip = frameMs * 0.0005f - distance / kSpeedOfSound;
  if (skip < 0.0f) wave.SetStartDelay(-skip);
}

void SoundScene::ResetFades() {
  // The default end of -1 lies before any reading of the fade clock, which starts at 0, so no fade
  // runs after this.
  for (FadeState& fade : fades_) fade = FadeState();
  fades_[kFadeMusic].current = fades_[kFadeMusic].target = 0.5f;
}

void SoundScene::StartFade(Fade fade, float seconds, float volume) {
  FadeState& f = fades_[fade];
  f.target = volume;
  // Times are on the fade clock, so a new fade replaces the running one and starts from whatever
  // value that had reached.
  f.end = fadeClock_ + static_cast<double>(seconds);
  if (seconds <= 0.01f) f.current = fade == kFadeSound ? std::clamp(volume, 0.0f, 1.0f) : volume;
}

namespace {

template <class Links>
void DropDead(Links& links) {
  links.erase(std::remove_if(links.begin(), links.end(), [](const BaseLink& l) { return l.IsNull(); }), links.end());
}

// The cast holds because Open, which fills both link lists, links nothing but waves.
AbstractWave* WaveOf(const BaseLink& link) { return static_cast<AbstractWave*>(link.GetTarget()); }

}  // namespace

// Sorts out which placed waves may sound, gives voices to the loudest and adds the loudness of the
// accommodated winners to total. When muted there are no candidates, so both counts end at 0.
void SoundScene::CommitPositional(float deltaT, bool paused, bool mute, float& total) {
  candidates_.clear();
  // The links of freed waves are dropped in the same pass, keeping the order of the rest.
  size_t kept3D = 0;
  for (size_t at = 0; at < sounds3D_.size(); at++) {
    AbstractWave* wave = WaveOf(sounds3D_[at]);
    if (!wave) continue;
    // Survivors move down over the freed ones: links A, freed, C become A, C and the list shrinks
    // to two.
    if (kept3D != at) sounds3D_[kept3D] = sounds3D_[at];
    kept3D++;
    const float loudness = wave->GetLoudness();
    if (paused && !wave->IsPreview()) {
      wave->Unload();
      continue;
    }
    if (loudness < kMinAudible || wave->IsWaiting() || mute || wave->IsTerminated()) {
      if (wave->IsAccomodationEnabled()) wave->SetAccomodation(accomodation_);
      wave->Unload();
      wave->Skip(deltaT);
      continue;
    }
    candidates_.emplace_back(wave, loudness);
  }
  sounds3D_.resize(kept3D);
  // Only the voices' worth of the loudest need to be in order.
  const size_t kept = std::min(candidates_.size(), static_cast<size_t>(std::max(GetSoundSystem()->GetMaxSamplesPlayed(), 0)));
  auto louder = [](const std::pair<AbstractWave*, float>& a, const std::pair<AbstractWave*, float>& b) {
    return a.second > b.second;
  };
  if (kept < candidates_.size()) {
    // Puts the loudest `kept` waves in front without ordering them, so the sort below covers just
    // those.
    std::nth_element(candidates_.begin(), candidates_.begin() + static_cast<std::ptrdiff_t>(kept), candidates_.end(),
                     louder);
  }
  std::sort(candidates_.begin(), candidates_.begin() + static_cast<std::ptrdiff_t>(kept), louder);
  minLoudness_ = kMinAudible;
  for (size_t i = kept; i < candidates_.size(); i++) {
    AbstractWave* wave = candidates_[i].first;
    wave->Unload();
    wave->Skip(deltaT);
    if (wave->IsAccomodationEnabled()) wave->SetAccomodation(accomodation_);
  }
  played_ = 0;
  waited_ = static_cast<int>(candidates_.size() - kept);
  for (size_t i = 0; i < kept; i++) {
    AbstractWave* wave = candidates_[i].first;
    const float loudness = candidates_[i].second;
    if (!wave->IsAccomodationEnabled()) {
      wave->Play();
    } else {
      wave->SetAccomodation(accomodation_);
      total += loudness;
      // A wave at 0.00008 lies between the two limits and keeps its state, so hovering near the
      // threshold does not switch it on and off every frame.
      if (loudness > kStartLoudness) {
        wave->Play();
      } else if (loudness < kMinAudible) {
        wave->Unload();
      }
    }
    // A winner that has not started still moves on in time and is not counted as played, so played
    // and waited together can be fewer than the candidates.
    if (wave->IsStopped()) {
      wave->Skip(deltaT);
    } else {
      played_++;
    }
  }
}

void SoundScene::Commit(float deltaT, bool paused, bool mute) {
  if (!paused) time_ += static_cast<double>(deltaT);
  // Ring of the last four steps, paused ones included, which DelayByDistance averages.
  frameSteps_[frameStepAt_] = deltaT;
  frameStepAt_ = (frameStepAt_ + 1) % 4;
  AbstractSoundSystem* system = GetSoundSystem();
  // These are the values the previous Commit left, since the fades move near the end of this one.
  system->SetEffectsSubmixVolume(fades_[kFadeSound].current);
  system->SetSpeechSubmixVolume(fades_[kFadeRadio].current);
  system->SetSpeechExSubmixVolume(fades_[kFadeSpeech].current);
  system->UpdateSubmixVolumes(deltaT, false);

  // Runs before the dead links are dropped, as letting go of an ended wave may free it. The loop
  // over sounds2D_ uses its waves without a null test and relies on that.
  ReleaseEndedSounds();
  DropDead(sounds2D_);

  float total = 0.0f;
  CommitPositional(deltaT, paused, mute, total);

  for (const BaseLink& link : sounds2D_) {
    AbstractWave* wave = WaveOf(link);
    if (wave->IsAccomodationEnabled()) {
      wave->SetAccomodation(accomodation_);
      // Volume over distance stands in for loudness here: 0.5 at distance 10 adds 0.05. The test
      // avoids dividing by the 0 that Open2D sounds are created with.
      if (wave->Distance() > 0.0f) total += wave->Volume() / wave->Distance();
    }
    if (paused && !wave->IsPreview()) {
      wave->Unload();
      continue;
    }
    if (wave->Volume() > 0.0f && !mute) {
      wave->Play();
    } else {
      wave->Unload();
    }
    wave->AdvanceSilent(deltaT);
  }

  for (size_t i = 0; i < envSounds_.size(); i++) {
    Ref<AbstractWave>& wave = envSounds_[i];
    if (!wave) continue;
    if (wave->IsAccomodationEnabled()) {
      wave->SetAccomodation(accomodation_);
      if (wave->Distance() > 0.0f) total += wave->Volume() / wave->Distance();
    }
    if (paused || wave->IsTerminated()) {
      wave->Stop();
      // The empty slot makes the next SetEnvSound for this channel create a new wave, which is how
      // a loop comes back after a pause.
      wave = Ref<AbstractWave>();
    }
  }
  for (Ref<AbstractWave>& wave : envSounds3D_) {
    if (!wave) continue;
    if (wave->IsAccomodationEnabled()) wave->SetAccomodation(accomodation_);
    const float loudness = wave->GetLoudness();
    total += loudness;
    wave->SetPosition(wave->Position(), Vector3());
    if (loudness <= kMinAudible) {
      wave->Unload();
      wave->Skip(deltaT);
    }
    if (paused || wave->IsTerminated()) {
      wave->Stop();
      wave = Ref<AbstractWave>();
    }
  }

  // The fades move linearly, each step by its share of the time left.
  for (int f = 0; f < kFadeCount; f++) {
    // While paused, only the music fade can run, and only for a preview.
    const bool runs = !paused || (f == kFadeMusic && music_ && music_->IsPreview());
    if (!runs) continue;
    FadeState& fade = fades_[f];
    if (fade.end > fadeClock_) {
      const auto remaining = static_cast<float>(fade.end - fadeClock_);
      // Dividing by the time left keeps the slope even: from 1 to 0 over 1 s in steps of 0.25 s
      // gives 0.75, 0.5, 0.25, 0.
      fade.current = std::max(fade.current + (fade.target - fade.current) / remaining * deltaT, 0.0f);
    } else {
      fade.current = fade.target;
    }
  }
  // The clock also moves in paused commits, so a fade whose end passes during a pause jumps to its
  // target in the first commit that runs it.
  fadeClock_ += static_cast<double>(deltaT);
  if (music_) {
    // Set anew every commit, so a volume set on the music wave elsewhere does not last.
    music_->SetVolume(musicVolume_ * fades_[kFadeMusic].current);
    music_->SetFrequency(musicFrequency_);
  }
  Accommodate(deltaT, total);
}

// Moves the accommodation toward a level set by the loudest recent total. The maximum comes from a
// queue of falling totals, without scanning the history. Needs a deltaT of 0 or more, or the clamp
// bounds would be reversed.
void SoundScene::Accommodate(float deltaT, float total) {
  constexpr float kHistoryAge = 2.5f;
  constexpr size_t kHistoryCount = 250;
  auto drop = [this] {
    while (!loudnessHistory_.empty() && (loudnessHistory_.size() > kHistoryCount ||
                                         historyClock_ - loudnessHistory_.front().second > kHistoryAge)) {
      loudnessHistory_.pop_front();
      // Entry numbers tie the two queues together: the front maximum goes only when its own entry
      // leaves the history.
      if (!loudestRemaining_.empty() && loudestRemaining_.front().first == historyFirst_) loudestRemaining_.pop_front();
      historyFirst_++;
    }
  };
  const uint64_t entry = historyFirst_ + loudnessHistory_.size();
  loudnessHistory_.emplace_back(total, historyClock_);
  while (!loudestRemaining_.empty() && loudestRemaining_.back().second <= total) loudestRemaining_.pop_back();
  // Quieter earlier entries were just removed, as they expire before this one and can no longer be
  // the maximum: totals 3, 1, 2 leave 3 and 2.
  loudestRemaining_.emplace_back(entry, total);
  drop();
  historyClock_ += static_cast<double>(deltaT);
  // Ages the entries by the new step. A step above 2.5 s empties both queues, hence the empty test
  // below.
  drop();
  float maxLoud = 1.1754944e-38f;
  if (!loudestRemaining_.empty()) maxLoud = std::max(maxLoud, loudestRemaining_.front().second);
  float f = 0.1f;
  if (maxLoud >= 10.0f) {
    f = 4.0f;
  } else if (maxLoud > 0.01f) {
    // Linear between the ends: a maximum of 5.005 gives 0.1 + 0.5 * 3.9 = 2.05.
    f = 0.1f + (maxLoud - 0.01f) / (10.0f - 0.01f) * 3.9f;
  }
  const float x = accomodation_ * std::max(maxLoud, 1e-20f) / f;
  float a = x > 0.0f ? -std::log(x) : -1000.0f;
  // The full correction is limited to a fall of about 5% or a rise of about 25% per second. With
  // factor 1, maximum 10 and f 4, x is 2.5 and a about -0.92; a 0.02 s step limits it to -0.001,
  // giving 0.999.
  a = std::clamp(a, -0.05f * deltaT, 0.25f * deltaT);
  accomodation_ = std::clamp(accomodation_ * std::exp(a), 0.00390625f, 4.0f);
}

namespace {
AbstractSoundSystem GSilentSoundSystem;
AbstractSoundSystem* GSoundSystem = &GSilentSoundSystem;
}  // namespace

AbstractSoundSystem* GetSoundSystem() { return GSoundSystem; }

// Null brings back the silent system, so GetSoundSystem never returns null. Only the pointer is
// stored: the caller keeps ownership and must set another system before destroying this one.
AbstractSoundSystem* SetSoundSystem(AbstractSoundSystem* system) {
  AbstractSoundSystem* old = GSoundSystem;
  GSoundSystem = system ? system : &GSilentSoundSystem;
  return old;
}
