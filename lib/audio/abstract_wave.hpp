#pragma once

// AbstractWave: one playing or loadable sound. Least form: the silent wave, which plays nothing
// and only keeps what it was told (name, place, volume, damping), so that callers and tests can
// read back what was started. It plays until Stop is called; the audio subsystem's waves end on
// their own when their sample data runs out.
//
// Main thread only. Waves are reference-counted; whoever starts one may hold it to ask later
// whether it finished, or keep a list link to it that reads null once the wave is freed.

#include <cmath>
#include <functional>
#include <utility>

#include "audio/audio_filters.hpp"
#include "core/containers/list_links.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class AbstractWave : public RemoveLinks {
public:
  AbstractWave(const char* name, const Vector3& position, const Vector3& speed, float volume, float frequency,
               float distance)
      : name_(name), position_(position), speed_(speed), volume_(volume), frequency_(frequency),
        distance_(distance) {}
  ~AbstractWave() override = default;

  const RStringCT& Name() const { return name_; }
  const Vector3& Position() const { return position_; }
  const Vector3& Speed() const { return speed_; }
  float Volume() const { return volume_; }
  float Frequency() const { return frequency_; }
  float Distance() const { return distance_; }
  // Obstruction (direct path) and occlusion (all paths), 1 meaning undamped.
  float Obstruction() const { return obstruction_; }
  float Occlusion() const { return occlusion_; }

  virtual void SetVolume(float volume) { volume_ = volume; }
  virtual void SetFrequency(float frequency) { frequency_ = frequency; }
  // Moves the sound (a positional wave follows its source).
  virtual void SetPosition(const Vector3& position, const Vector3& speed) {
    position_ = position;
    speed_ = speed;
  }
  // Whether the wave plays on after its end (a loop) and whether it is placed in the world.
  bool IsLooped() const { return looped_; }
  void SetLooped(bool looped) { looped_ = looped; }
  bool IsPositional() const { return positional_; }
  void SetPositional(bool positional) { positional_ = positional; }
  // The kind of the sound (3: speech) and its first setting, for the mixer.
  int Kind() const { return kind_; }
  virtual void SetKind(int kind, float setting) {
    kind_ = kind;
    kindSetting_ = setting;
  }
  // Ready to start (its data is loaded); a silent wave always is.
  virtual bool IsReady() const { return true; }
  virtual void SetObstruction(float obstruction, float occlusion) {
    obstruction_ = obstruction;
    occlusion_ = occlusion;
  }
  // Moves the two damping factors towards the values, each by at most 1.5 x the time step (at
  // once for a step of 0 or less); nothing changes while both lie within 1% of the old ones.
  void SetObstruction(float obstruction, float occlusion, float timeStep) {
    auto near = [](float from, float to) { return std::fabs(to - from) <= 0.01f * std::fmin(from, to); };
    if (near(obstruction_, obstruction) && near(occlusion_, occlusion)) return;
    if (timeStep > 0.0f) {
      const float most = 1.5f * timeStep;
      auto toward = [most](float from, float to) { return from + std::fmax(-most, std::fmin(most, to - from)); };
      obstruction = toward(obstruction_, obstruction);
      occlusion = toward(occlusion_, occlusion);
    }
    SetObstruction(obstruction, occlusion);
  }
  // A count above 1 makes the wave loop; any other plays it to its end once more.
  virtual void Repeat(int count) { SetLooped(count > 1); }
  // Moves the play position by the seconds (back into a delayed start when negative). The
  // silent wave has no position to move.
  virtual void Skip(float seconds) {}
  // While the start is delayed (the position is still before the sound's start).
  virtual bool IsWaiting() const { return false; }
  // Appends the wave behind the last wave queued behind `head`: it starts when the one before
  // it has ended, and the head reads terminated once the whole queue has. `repeat` as Repeat.
  virtual void Queue(AbstractWave* head, int repeat) { Repeat(repeat); }
  // Called once, when the wave and every wave queued behind it have ended (on the main thread,
  // from IsTerminated).
  void SetOnTerminate(std::function<void(AbstractWave*)> call) { onTerminate_ = std::move(call); }
  // Seconds the start waits (a far sound reaches the listener late).
  float StartDelay() const { return startDelay_; }
  virtual void SetStartDelay(float seconds) { startDelay_ = seconds; }
  // Seconds one play of the sound lasts at its frequency; 0 when unknown (a silent wave).
  virtual float Length() const { return 0.0f; }
  // The sound scene's hold on the output: Play asks for the wave to sound, Unload lets its
  // output go while keeping its place in the sound, which Skip and AdvanceSilent move on so that
  // it resumes in step. A new wave sounds until it is unloaded.
  virtual void Play() { unloaded_ = false; }
  virtual void Unload() { unloaded_ = true; }
  bool IsUnloaded() const { return unloaded_; }
  // Not sounding and no start pending (unloaded, or ended).
  virtual bool IsStopped() const { return unloaded_ || IsTerminated(); }
  // Moves the place of a wave that does not sound by the seconds (one that sounds moves itself).
  void AdvanceSilent(float seconds) {
    if (IsStopped()) Skip(seconds);
  }
  // How loud the wave reaches the listener: for a placed wave the sound system's loudness of its
  // volume at its place, else its volume; times its accommodation.
  float GetLoudness() const;
  // Ear accommodation: with it enabled the scene sets the factor the wave's volume is heard with.
  bool IsAccomodationEnabled() const { return accomodationEnabled_; }
  void EnableAccomodation(bool enable) { accomodationEnabled_ = enable; }
  float Accomodation() const { return accomodationEnabled_ ? accomodation_ : 1.0f; }
  void SetAccomodation(float factor) {
    if (factor == accomodation_) return;
    accomodation_ = factor;
    AccomodationChanged();
  }
  // A preview sound (the options' samples, music heard in a pause) keeps sounding while the
  // scene is paused.
  bool IsPreview() const { return preview_; }
  void SetPreview(bool preview) { preview_ = preview; }

  // The distance filter of a placed wave (FilterParameters::kind: 1 the generic low-pass, 2 the
  // fire heard inside; 0 none), which follows its distance from the listener; radio speech (kind
  // 1) passes the radio band-pass instead. SetFilter sends a group's filter to its member.
  int FilterKind() const { return filterKind_; }
  virtual void SetFilterKind(int kind) { filterKind_ = kind; }
  virtual void SetFilter(const FilterParameters& pars) {}

  // True once the sound has finished playing (or was stopped).
  virtual bool IsTerminated() const { return terminated_; }
  virtual void Stop() { terminated_ = true; }
  // How much of its length the wave has played, 0 to 1: set before it plays to start it that
  // far in. The silent wave stays where it is put.
  float PlayedFraction() const { return played_; }
  virtual void SetPlayedFraction(float fraction) {
    played_ = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
  }

protected:
  // The accommodation factor changed (the mixing system's waves send their new gain).
  virtual void AccomodationChanged() {}
  // Runs the terminate call, once.
  void CallOnTerminate() {
    if (!onTerminate_) return;
    std::function<void(AbstractWave*)> call = std::move(onTerminate_);
    onTerminate_ = nullptr;
    call(this);
  }

private:
  std::function<void(AbstractWave*)> onTerminate_;
  RStringCT name_;
  Vector3 position_;
  Vector3 speed_;
  float volume_;
  float frequency_;
  float distance_;
  float obstruction_ = 1.0f;
  float occlusion_ = 1.0f;
  float startDelay_ = 0.0f;
  float played_ = 0.0f;
  float kindSetting_ = 0.0f;
  float accomodation_ = 1.0f;
  int kind_ = 0;
  int filterKind_ = 0;
  bool unloaded_ = false;
  bool accomodationEnabled_ = false;
  bool preview_ = false;
  bool terminated_ = false;
  bool looped_ = false;
  bool positional_ = true;
};
