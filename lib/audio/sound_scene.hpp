#pragma once

// SoundScene: the listener's scene of playing sounds. Least form: a silent scene that keeps a
// record of what it was asked to play (the environment channels with their loops, the one-off
// sounds of those channels, the one-shot waves and the music), so callers and tests can read it back. The
// audio subsystem grows it into the scene that mixes those sounds.
//
// Main thread only.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "config/main/sound_pars.hpp"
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

  // Stops every sound of the scene (its environment channels and music included), clears its
  // lists and resets its state.
  void ResetEnvironment();
  // Stops all sounds of the scene.
  void StopAll();
  int ResetCount() const { return resetCount_; }
  int StopCount() const { return stopCount_; }

  // Plays or updates the loop of environment channel `channel` (0 or more; others are ignored).
  // A sound without a name, or a volume below 1e-6, stops the channel instead.
  void SetEnvironmentSound(int channel, const SoundPars& sound, float volume, float obstruction, float occlusion);
  // Plays a positional one-off sound on an environment channel.
  void PlayEnvironmentOneOff(int channel, const SoundPars& sound, const Vector3& position, float volume,
                             float obstruction, float occlusion);
  // Stops the environment channels from `channel` on.
  void StopEnvironmentFrom(int channel);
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
  // enough to open: the sound system's loudness for the listener times the scene's loudness
  // factor, at least kMinAudible and at least the scene's minimum loudness.
  static constexpr float kMinAudible = 0.00007f;
  bool CanBeHeard(int kind, const Vector3& position, float volume) const;
  float LoudnessFactor() const { return loudnessFactor_; }
  void SetLoudnessFactor(float factor) { loudnessFactor_ = factor; }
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
  // sound (330 m/s).
  void DelayByDistance(AbstractWave& wave) const;

  // What was played, for the callers that look back (and tests): the channels, and the latest
  // kRecordLimit one-offs and one-shots (older records are dropped, so a long game does not
  // grow them without bound).
  static constexpr size_t kRecordLimit = 256;
  const std::vector<EnvironmentChannel>& EnvironmentChannels() const { return channels_; }
  const std::vector<EnvironmentOneOff>& EnvironmentOneOffs() const { return oneOffs_; }
  const std::vector<Ref<AbstractWave>>& OneShots() const { return oneShots_; }

private:
  Ref<AbstractWave> Open(const char* name, const Vector3& position, const Vector3& speed, float volume,
                         float frequency, float distance, bool looped, bool positional);

  int resetCount_ = 0;
  int stopCount_ = 0;
  int addedSounds_ = 0;
  float loudnessFactor_ = 1.0f;
  float minLoudness_ = 0.0f;
  float speechVolume_ = 1.0f;
  std::vector<EnvironmentChannel> channels_;
  std::vector<EnvironmentOneOff> oneOffs_;
  std::vector<Ref<AbstractWave>> oneShots_;
  std::vector<Ref<AbstractWave>> playing_;
  Ref<AbstractWave> music_;
  std::vector<std::pair<Ref<AbstractWave>, std::function<void()>>> endCalls_;
};

// The global sound scene; exists for the program's lifetime.
SoundScene& GetSoundScene();
