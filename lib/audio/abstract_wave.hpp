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
  int kind_ = 0;
  bool terminated_ = false;
  bool looped_ = false;
  bool positional_ = true;
};
