// A transport's own sounds: the engine's start and stop sound, followed across the engine's
// switching and the listener's moves between inside and outside, and the damage alarm's loop.

#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/tree/param_entry.hpp"
#include "vehicles/transport.hpp"

namespace {

// A sound whose volume or frequency is at or below this is not opened at all.
constexpr float kAudibleFloor = 0.001f;

// The reset comes first, so a missing entry or one that is not an array leaves default parameters
// instead of old ones.
void ReadOptionalSound(const ParamEntryPtr& cls, const char* name, SoundPars& pars) {
  pars = SoundPars();
  if (const ParamEntryPtr e = cls->FindEntry(name); e.NotNull() && e->IsArray()) ReadSoundPars(*e, pars);
}

// The world position of the vehicle's engine sound (its model point (0, 0, 1)).
Vector3 EngineSoundPosition(const Transport& vehicle) { return vehicle.Transform().TransformPoint(Vector3(0, 0, 1)); }

}  // namespace

void TransportType::LoadTransportSounds(const ParamEntryPtr& cls) {
  ReadOptionalSound(cls, "soundEngineOnInt", soundEngineOnInt);
  ReadOptionalSound(cls, "soundEngineOnExt", soundEngineOnExt);
  ReadOptionalSound(cls, "soundEngineOffInt", soundEngineOffInt);
  ReadOptionalSound(cls, "soundEngineOffExt", soundEngineOffExt);
  ReadOptionalSound(cls, "soundDammage", soundDammage);
}

const SoundPars& TransportType::EngineSoundPars(bool engineOn, bool inside) const {
  if (engineOn) return inside ? soundEngineOnInt : soundEngineOnExt;
  return inside ? soundEngineOffInt : soundEngineOffExt;
}

// Replaces the current wave by another at a matching point. A restart mirrors the progress: a
// start sound cut off at 0.3 lets the stop sound begin at 0.7. A switch between inside and outside
// keeps 0.3.
void StartStopHolder::Play(Transport& vehicle, const SoundPars& sound, bool inside, Mode mode) {
  const TransportType* type = vehicle.GetTransportType();
  if (!type || sound.name.IsEmpty() || sound.vol <= kAudibleFloor || sound.freq <= kAudibleFloor) return;
  const float volume = sound.vol * (inside ? type->insideSoundCoef : 1.0f);
  // Having no wave counts as fully played, so a restart then begins at 0.
  const float played = wave ? wave->PlayedFraction() : 1.0f;
  Ref<AbstractWave> next = GetSoundScene().OpenAndPlayOnce(sound.name.CStr(), EngineSoundPosition(vehicle),
                                                           vehicle.Speed(), volume, sound.freq, sound.distance);
  // If the new sound can't be opened, the old wave plays on and the flags stay as they are.
  if (!next) return;
  next->SetPositional(!inside);
  next->SetPlayedFraction(mode == Mode::kRestart ? 1.0f - played : played);
  if (wave) wave->Stop();
  wave = next;
  // Set after the old wave's Stop, so these values hold even if stopping it reports its end at
  // once.
  playing = true;
  finished = false;
  // The scene runs the end on the main thread; the holder outlives it through its reference, and
  // an end of a wave replaced since changes nothing.
  Ref<StartStopHolder> self(this);
  // Kept as a plain pointer because the callback only compares it with the holder's current wave.
  AbstractWave* started = next.GetRef();
  GetSoundScene().OnWaveEnd(started, [self, started]() {
    if (self->wave.GetRef() != started) return;
    self->playing = false;
    self->finished = true;
  });
}

void StartStopHolder::Update(Transport& vehicle, bool engineOff, bool inside) {
  // 1.
  if (wave) wave->SetPosition(EngineSoundPosition(vehicle), vehicle.Speed());
  // 2.
  if (!initialized) {
    // The first call only records the state, so a vehicle first met with its engine running plays
    // no start sound.
    initialized = true;
    lastEngineOff = engineOff;
    lastInside = inside;
    return;
  }
  // 3.
  const EntityType* type = vehicle.GetEntityType();
  if (!vehicle.IsReferenceSoundKind() && type) {
    const int engine = type->FindHitPointIndex("HitEngine");
    // Leaving here keeps the last engine and inside states unchanged. A change made while the
    // engine's damage is 0.9 or more is thus still noticed once it drops below.
    if (engine >= 0 && vehicle.GetHitPointDamage(engine) >= 0.9f) return;
  }
  const TransportType* transportType = vehicle.GetTransportType();
  if (!transportType) return;
  // 4.
  if (engineOff != lastEngineOff) {
    // Uses the previous inside state on purpose: if both change in one call, the sound starts here
    // and the next step moves it to the other variant at the same fraction.
    Play(vehicle, transportType->EngineSoundPars(!engineOff, lastInside), lastInside, Mode::kRestart);
    lastEngineOff = engineOff;
  }
  // 5.
  if (inside != lastInside) {
    // Only a sound still playing is carried over, so a camera move alone never starts one.
    if (playing) Play(vehicle, transportType->EngineSoundPars(!lastEngineOff, inside), inside, Mode::kSwitch);
    lastInside = inside;
  }
  // 6.
  if (finished) wave = nullptr;
}

void Transport::Sound(bool isCameraObject, float deltaT) {
  EntityAIFull::Sound(isCameraObject, deltaT);
  const TransportType* type = GetTransportType();
  if (!type) return;
  // The listener is inside only when the camera is on this vehicle and its outside value is below
  // one half.
  const bool inside = isCameraObject && CameraOutsideValue() < 0.5f;
  // Engine start and stop.
  if (!startStopSound) startStopSound = new StartStopHolder();
  startStopSound->Update(*this, !IsEngineOn(), inside);
  // The damage alarm's loop.
  if (damageAlarm && !type->soundDammage.name.IsEmpty()) {
    const SoundPars& alarm = type->soundDammage;
    // The loop is opened once and then updated on each call. If opening fails, the next call tries
    // again.
    if (!damageSound) {
      damageSound = GetSoundScene().OpenAndPlay(alarm.name.CStr(), Position(), Speed(), alarm.vol, alarm.freq,
                                                alarm.distance);
    }
    if (damageSound) {
      damageSound->SetPositional(!inside);
      damageSound->SetVolume(alarm.vol);
      damageSound->SetFrequency(alarm.freq);
      damageSound->SetPosition(Position(), Speed());
    }
  } else if (damageSound) {
    damageSound->Stop();
    damageSound = nullptr;
  }
}

void Transport::UnloadTransportSounds() {
  if (damageSound) damageSound->Stop();
  damageSound = nullptr;
  // Stopped explicitly, because the wave's end callback holds its own reference to the holder, so
  // dropping this one need not end the sound.
  if (startStopSound && startStopSound->wave) startStopSound->wave->Stop();
  startStopSound = nullptr;
}
