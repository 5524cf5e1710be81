#pragma once

// AbstractSoundSystem: the interface of the sound output. Least form: the silent system, which
// outputs nothing and keeps the last listener placement; the audio subsystem adds the real
// outputs behind it.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/decoder_wave.hpp"
#include "audio/sound_mix_group.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"

class ParamEntry;

class AbstractSoundSystem {
public:
  virtual ~AbstractSoundSystem() = default;
  // Tells the system that the application became active or inactive.
  virtual void Activate(bool active) {}
  // Applies the listener and sound changes of the frame.
  virtual void Commit() {}
  // Places the listener.
  virtual void SetListener(const Vector3& position, const Vector3& velocity, const Vector3& direction,
                           const Vector3& up) {
    listenerPosition_ = position;
    listenerVelocity_ = velocity;
    listenerDirection_ = direction;
    listenerUp_ = up;
  }
  const Vector3& ListenerPosition() const { return listenerPosition_; }
  const Vector3& ListenerVelocity() const { return listenerVelocity_; }
  const Vector3& ListenerDirection() const { return listenerDirection_; }
  const Vector3& ListenerUp() const { return listenerUp_; }

  // The loudness with which a sound of the kind (the wave category, 0 for ordinary effects) and
  // volume at the position reaches the listener. The silent system's estimate falls with the
  // square of the distance, and is the volume itself within 1 m.
  virtual float GetLoudness(int kind, const Vector3& position, float volume) const {
    const float d2 = (position - listenerPosition_).SquareSize();
    return d2 > 1.0f ? volume / d2 : volume;
  }

  // The length in seconds of a sound file's wave; 0 when the system cannot tell (the silent
  // system never can).
  virtual float GetWaveDuration(const char* name) { return 0.0f; }

  // The user's volumes, on the options sliders' scale 0 to 10: music ("CD"), effects ("wave"),
  // speech and voice over the network, and the microphone level below which no voice is sent.
  // The silent system keeps none and answers the defaults.
  virtual void SetCDVolume(float volume) {}
  virtual float GetCDVolume() const { return GetDefaultCDVolume(); }
  virtual float GetDefaultCDVolume() const { return 5.0f; }
  virtual void SetWaveVolume(float volume) {}
  virtual float GetWaveVolume() const { return GetDefaultWaveVolume(); }
  virtual float GetDefaultWaveVolume() const { return 5.0f; }
  virtual void SetSpeechVolume(float volume) {}
  virtual float GetSpeechVolume() const { return GetDefaultSpeechVolume(); }
  virtual float GetDefaultSpeechVolume() const { return 5.0f; }
  virtual void SetVoNVolume(float volume) {}
  virtual float GetVoNVolume() const { return 0.0f; }
  virtual float GetDefaultVoNVolume() const { return 5.0f; }
  virtual void SetVoNRecThreshold(float threshold) {}
  virtual float GetVoNRecThreshold() const { return 0.0f; }
  virtual float GetDefaultVoNRecThreshold() const { return 0.03f; }
  virtual float GetMeasuredVoNRecThreshold() const { return 0.0f; }
  // The microphone test of the voice options: records for `seconds`, then measures the
  // threshold. Only the system that runs has one.
  virtual void StartVoNRecordingTest(float seconds) {}
  virtual void StopVoNRecordingTest() {}
  virtual bool IsVoNRecordingTest() const { return false; }
  // The sound options' preview: "speech", "effect" and "music" of CfgSFX >> "Preview" in turn;
  // TerminatePreview stops it.
  virtual void StartPreview() {}
  virtual void TerminatePreview() {}
  // The gains the volumes give the waves of each kind.
  virtual float GetEffectsGain() const { return 1.0f; }
  virtual float GetSpeechGain() const { return 1.0f; }
  virtual float GetMusicGain() const { return 1.0f; }
  virtual float GetVoNGain() const { return 0.0f; }
  // The volumes of the three submixes (effects, radio speech, speech not over the radio) that
  // the sound scene's fades set each frame, 1 at start: every wave of the kind sounds with its
  // submix's volume once UpdateSubmixVolumes applied them.
  void SetEffectsSubmixVolume(float volume) { effectsSubmix_ = volume; }
  void SetSpeechSubmixVolume(float volume) { speechSubmix_ = volume; }
  void SetSpeechExSubmixVolume(float volume) { speechExSubmix_ = volume; }
  virtual void UpdateSubmixVolumes(float deltaT, bool force) {}
  // The submix volume of a wave kind (music has none: 1).
  float SubmixVolume(int kind) const {
    return kind == 1 ? speechSubmix_ : kind == 3 ? speechExSubmix_ : kind == 2 ? 1.0f : effectsSubmix_;
  }

  // How many waves the sound scene may keep audible at once, and its bounds.
  virtual int GetMinMaxSamplesPlayed() const { return 8; }
  virtual int GetMaxMaxSamplesPlayed() const { return 128; }
  virtual int GetMaxSamplesPlayed() const { return 16; }
  virtual int GetDefaultMaxSamplesPlayed() const { return 16; }
  virtual void SetMaxSamplesPlayed(int count) {}
  // Reads and writes the sound settings of a player's profile.
  virtual void LoadConfig(const ParamEntry& config) {}
  virtual void SaveConfig(ParamEntry& config) const {}

  // The factor of the Mach-cone test of fast shots (the speed of sound over the speed a shot's
  // cone is measured against; 1 unless the sound configuration sets another).
  float GetAcousticFactor() const { return acousticFactor_; }
  void SetAcousticFactor(float factor) { acousticFactor_ = factor; }

  // The length in seconds of a sound file; 0 when not known (the silent system knows none).
  virtual float GetFileLength(const char* name) { return 0.0f; }
  // Requests the wave of a sound file for playing; whether it is ready now (the silent
  // system's always are).
  virtual bool RequestWave(const char* name) { return true; }

  // Makes the wave that plays a sound file (the sound scene opens every wave here). The silent
  // system's waves play nothing and last until they are stopped.
  virtual Ref<AbstractWave> CreateWave(const char* name, const Vector3& position, const Vector3& speed, float volume,
                                       float frequency, float distance, bool looped, bool positional) {
    Ref<AbstractWave> wave(new AbstractWave(name, position, speed, volume, frequency, distance));
    wave->SetLooped(looped);
    wave->SetPositional(positional);
    return wave;
  }
  // A sound group for the waves of one entity (the silent system's changes nothing).
  virtual Ref<SoundMixGroup> CreateSubmix() { return Ref<SoundMixGroup>(new SoundMixGroup()); }
  // A silent wave that only counts time (`seconds` of waiting, then it ends). The silent
  // system's, as its other waves, lasts until it is stopped.
  virtual Ref<AbstractWave> CreateEmptyWave(float seconds) {
    return Ref<AbstractWave>(new AbstractWave("", Vector3(), Vector3(), 1.0f, 1.0f, 1.0f));
  }
  // Makes the output a decoder feeds (see decoder_wave.hpp); null when this system plays no
  // streamed sound (the silent system). Unlike the rest of the system, callable from a decoder's
  // thread.
  virtual Ref<AbstractDecoderWave> CreateDecoderWave() { return Ref<AbstractDecoderWave>(); }
  // What went out: the samples the output took, and per sound file the output samples during
  // which its waves sounded (both 0 and empty in the silent system, which mixes nothing).
  virtual int64_t OutputSamples() const { return 0; }
  virtual std::vector<std::pair<std::string, int64_t>> SamplesPerFile() const { return {}; }

private:
  Vector3 listenerPosition_{0.0f, 0.0f, 0.0f};
  Vector3 listenerVelocity_{0.0f, 0.0f, 0.0f};
  Vector3 listenerDirection_{0.0f, 0.0f, 1.0f};
  Vector3 listenerUp_{0.0f, 1.0f, 0.0f};
  float acousticFactor_ = 1.0f;
  float effectsSubmix_ = 1.0f;
  float speechSubmix_ = 1.0f;
  float speechExSubmix_ = 1.0f;
};

// The current sound system: the silent one until another is installed. Never null.
AbstractSoundSystem* GetSoundSystem();
// Installs a sound system (null puts the silent one back); the previous one.
AbstractSoundSystem* SetSoundSystem(AbstractSoundSystem* system);
