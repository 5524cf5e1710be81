#pragma once

// SoundScene: the listener's scene of playing sounds. It opens every wave through the sound
// system and links it; once a frame Commit gives the loudest placed waves the system's voices
// (the others are unloaded and keep moving on, so that they resume in step), runs the four
// volume fades and adapts the ear's accommodation to how loud the last seconds were. It holds
// the environment channels' waves and the music, and keeps a record of what it was asked to play
// (the channels, their one-off sounds and the one-shot waves) for the callers that look back.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "config/main/sound_pars.hpp"
#include "core/containers/list_links.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"

class AbstractWave;

class SoundScene {
public:
  // One environment channel: the loop it plays and how loud.
  struct EnvironmentChannel {
    SoundPars sound;
    float volume = 0.0f;
    float obstruction = 1.0f;
    float occlusion = 1.0f;
    bool playing = false;
  };
  // A positional one-off sound started on an environment channel.
  struct EnvironmentOneOff {
    int channel = 0;
    SoundPars sound;
    Vector3 position;
    float volume = 0.0f;
    float obstruction = 1.0f;
    float occlusion = 1.0f;
  };

  SoundScene() { ResetFades(); }

  // Stops every sound of the scene (its environment channels and music included), clears its
  // lists and resets its state: accommodation 1, the music fade 0.5 and the others 1, none
  // running.
  void ResetEnvironment();
  // Stops all sounds of the scene.
  void StopAll();
  int ResetCount() const { return resetCount_; }
  int StopCount() const { return stopCount_; }

  // Plays or updates the non-positional loop of environment channel `channel` (0 or more; others
  // are ignored) at volume x the sound's vol: the same file keeps its wave, another replaces it.
  // A sound without a name, or a volume x vol below 1e-6, stops the channel and empties it.
  void SetEnvSound(int channel, const SoundPars& sound, float volume, float obstruction, float occlusion);
  // Plays a positional one-off sound on an environment channel, stopping the one it played before.
  void SetEnvSound3D(int channel, const SoundPars& sound, const Vector3& position, float volume,
                             float obstruction, float occlusion);
  // Stops the environment channels from `channel` on and lets their waves go.
  void CutEnvSounds(int channel);
  // The wave of a channel's loop and of its last one-off; null when the channel has none.
  AbstractWave* EnvironmentWave(int channel) const;
  AbstractWave* EnvironmentOneOffWave(int channel) const;
  // Creates and starts a one-shot sound; the wave, which the caller may keep to see when it
  // ends. An empty name starts nothing (null).
  Ref<AbstractWave> OpenAndPlayOnce(const char* name, const Vector3& position, const Vector3& speed, float volume,
                                    float frequency, float distance);

  // The same looping until stopped.
  Ref<AbstractWave> OpenAndPlay(const char* name, const Vector3& position, const Vector3& speed, float volume,
                                float frequency, float distance);
  // Non-positional sounds (heard the same wherever the listener is), once or looping.
  Ref<AbstractWave> OpenAndPlayOnce2D(const char* name, float volume, float frequency);
  Ref<AbstractWave> OpenAndPlay2D(const char* name, float volume, float frequency);
  // The scene's one music wave. PlayMusic stops what played and starts the track from its start
  // (non-positional, once, of the music kind); StopMusic stops and releases it. Null while no
  // music plays.
  static constexpr int kMusicKind = 2;
  void PlayMusic(const SoundPars& track);
  void StopMusic();
  AbstractWave* Music() const { return music_.GetRef(); }
  // Whether a sound of the kind (0 for ordinary effects) and volume at the position is loud
  // enough to open: the sound system's loudness for the listener times the ear's accommodation,
  // at least kMinAudible and at least the scene's minimum loudness (kMinAudible again after
  // every commit).
  static constexpr float kMinAudible = 0.00007f;
  bool IsAudible(int kind, const Vector3& position, float volume) const;
  // The ear's accommodation, the factor every accommodated wave is heard with: 1 at start,
  // 1/256 to 4 as Commit adapts it.
  float Accomodation() const { return accomodation_; }
  void SetAccomodation(float factor) { accomodation_ = factor; }
  float MinLoudness() const { return minLoudness_; }
  // The volume speech is played at (the user's speech volume setting), 1 by default.
  float SpeechVolume() const { return speechVolume_; }
  void SetSpeechVolume(float volume) { speechVolume_ = volume; }
  void SetMinLoudness(float loudness) { minLoudness_ = loudness; }

  // Hands a wave that was opened to the scene's mixing: the scene holds it while it plays (and
  // counts it); of waves that never end (the silent system's) it holds the latest kRecordLimit.
  void AddSound(AbstractWave* wave);
  int AddedSoundCount() const { return addedSounds_; }
  // Lets go of the added waves that have ended (RunEndCallbacks does it every frame).
  void ReleaseEndedSounds();
  size_t PlayingSoundCount() const { return playing_.size(); }

  // Runs `ended` once the wave has ended (finished or stopped), on the main thread: the scene
  // holds the wave and runs the calls of the ended ones in RunEndCallbacks, never the mixer.
  void OnWaveEnd(AbstractWave* wave, std::function<void()> ended);
  // The calls of the waves that ended, in the order they were asked for, after the ended added
  // waves are let go (the world's sound update runs it every frame).
  void RunEndCallbacks();
  size_t PendingEndCallbacks() const { return endCalls_.size(); }

  // Delays the start of a wave 33 m or more from the listener by its distance over the speed of
  // sound (330 m/s), less half the average of the last four frames.
  void DelayByDistance(AbstractWave& wave) const;

  // Once a frame, after the world's sound update and before the sound system's Commit: the
  // loudest placed waves (as many as the system's GetMaxSamplesPlayed) play, the others are
  // unloaded and move on by deltaT; a winner between kMinAudible and kStartLoudness neither
  // starts nor stops. Non-positional waves play unless muted (or paused, unless a preview), the
  // fades move and the accommodation follows the loudest total of the last 2.5 s. Paused, the
  // scene's clock stands, waves that are no preview are unloaded without moving and the
  // environment channels are stopped.
  static constexpr float kStartLoudness = 0.0001f;
  void Commit(float deltaT, bool paused, bool mute);
  // The scene's clock in seconds: the sum of the unpaused commits' steps.
  double GetTime() const { return time_; }
  // How many placed waves sounded after the last commit, and how many waited unloaded.
  int PlayedLastCommit() const { return played_; }
  int WaitedLastCommit() const { return waited_; }

  // The four volume fades (music, effects, radio, speech): each moves its value linearly to
  // `volume` over `seconds` of commits, or sets it at once for 0.01 s or less (the effects'
  // value then clamped to 0..1, its target kept). The current values go to the sound system's
  // submixes each commit, the music's to the music wave.
  enum Fade { kFadeMusic, kFadeSound, kFadeRadio, kFadeSpeech, kFadeCount };
  void FadeMusic(float seconds, float volume) { StartFade(kFadeMusic, seconds, volume); }
  void FadeSound(float seconds, float volume) { StartFade(kFadeSound, seconds, volume); }
  void FadeRadio(float seconds, float volume) { StartFade(kFadeRadio, seconds, volume); }
  void FadeSpeech(float seconds, float volume) { StartFade(kFadeSpeech, seconds, volume); }
  float FadeValue(Fade fade) const { return fades_[fade].current; }
  float FadeTarget(Fade fade) const { return fades_[fade].target; }

  // What was played, for the callers that look back (and tests): the channels, and the latest
  // kRecordLimit one-offs and one-shots (older records are dropped, so a long game does not
  // grow them without bound).
  static constexpr size_t kRecordLimit = 256;
  const std::vector<EnvironmentChannel>& EnvironmentChannels() const { return channels_; }
  const std::vector<EnvironmentOneOff>& EnvironmentOneOffs() const { return oneOffs_; }
  const std::vector<Ref<AbstractWave>>& OneShots() const { return oneShots_; }

private:
  struct FadeState {
    float current = 1.0f;
    float target = 1.0f;
    double end = -1.0;  // seconds of the fade clock
  };
  void StartFade(Fade fade, float seconds, float volume);
  void ResetFades();
  void CommitPositional(float deltaT, bool paused, bool mute, float& total);
  void Accommodate(float deltaT, float total);
  Ref<AbstractWave> Open(const char* name, const Vector3& position, const Vector3& speed, float volume,
                         float frequency, float distance, bool looped, bool positional);

  int resetCount_ = 0;
  int stopCount_ = 0;
  int addedSounds_ = 0;
  float accomodation_ = 1.0f;
  float minLoudness_ = kMinAudible;
  float speechVolume_ = 1.0f;
  float musicVolume_ = 1.0f;
  float musicFrequency_ = 1.0f;
  double time_ = 0.0;       // the scene's clock (unpaused commits)
  double fadeClock_ = 0.0;  // every commit's steps
  float frameSteps_[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // the last commits' steps, for the frame average
  int frameStepAt_ = 0;
  int played_ = 0;
  int waited_ = 0;
  FadeState fades_[kFadeCount];
  // The waves the scene opened, placed and not, as links that read null once a wave is freed.
  std::vector<BaseLink> sounds3D_;
  std::vector<BaseLink> sounds2D_;
  std::vector<Ref<AbstractWave>> envSounds_;
  std::vector<Ref<AbstractWave>> envSounds3D_;
  // The commits' totals of the last 2.5 s (at most 250), oldest first: {total, time stamp of
  // the history clock}; and, for their maximum, the entries no later entry is louder than
  // {entry number, total}, loudest first.
  std::deque<std::pair<float, double>> loudnessHistory_;
  std::deque<std::pair<uint64_t, float>> loudestRemaining_;
  uint64_t historyFirst_ = 0;  // the entry number of the oldest entry
  double historyClock_ = 0.0;
  std::vector<std::pair<AbstractWave*, float>> candidates_;
  std::vector<EnvironmentChannel> channels_;
  std::vector<EnvironmentOneOff> oneOffs_;
  std::vector<Ref<AbstractWave>> oneShots_;
  std::vector<Ref<AbstractWave>> playing_;
  Ref<AbstractWave> music_;
  std::vector<std::pair<Ref<AbstractWave>, std::function<void()>>> endCalls_;
};

// The global sound scene; exists for the program's lifetime.
SoundScene& GetSoundScene();
