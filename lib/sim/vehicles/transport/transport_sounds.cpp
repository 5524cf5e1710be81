// A transport's own sounds: the type's sound groups driven by the sound inputs, the engine's
// start and stop sound, followed across the engine's switching and the listener's moves between
// inside and outside, the damage alarm's loop, the commander's threat warnings, the get-in and
// get-out sound, crashes, the turrets' servos, the crew's own sounds and the weapons' sounds.

#include <algorithm>
#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "config/tree/param_entry.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// A start or stop sound whose configured volume or frequency is at or below this is not played.
constexpr float kAudibleFloor = 0.001f;

// The parameters are reset first, so an entry that is missing or not an array leaves a default
// sound rather than the values of an earlier load.
void ReadOptionalSound(const ParamEntryPtr& cls, const char* name, SoundPars& pars) {
  pars = SoundPars();
  if (const ParamEntryPtr e = cls->FindEntry(name); e.NotNull() && e->IsArray()) ReadSoundPars(*e, pars);
}

// The world position of the vehicle's engine sound.
Vector3 EngineSoundPosition(const Transport& vehicle) { return vehicle.Transform().TransformPoint(vehicle.SoundPosition()); }

// Whether the listener is within the sound's reach of the point.
bool AudibleAt(const SoundPars& sound, const Vector3& position) {
  // Squares are compared to spare the root. The comparison is strict, so a sound with zero
  // distance is audible nowhere.
  return (GetSoundSystem()->ListenerPosition() - position).SquareSize() < sound.distance * sound.distance;
}

// The vehicle's answers for the records of one sound group.
class TransportSoundSource : public SoundRecordSource {
public:
  // Nothing is copied: the vehicle, the values and the group must outlive the source.
  // Transport::Sound makes one on the stack for each group and passes either loops or events, with
  // null for the other; a query for the null one answers silence.
  TransportSoundSource(const Transport& vehicle, const float* values, const SubmixGroup* loops,
                       const SubmixEventGroup* events)
      : vehicle_(vehicle), values_(values), loops_(loops), events_(events) {}
  void GetSoundValue(int record, const SoundHolderContext&, float& volume, float& frequency) const override {
    volume = 0.0f;
    frequency = 1.0f;
    if (loops_ && record >= 0 && record < static_cast<int>(loops_->sounds.size())) {
      // A record's number is also its entry's index in the type's group, because Transport::Sound
      // appends the records in the order of the entries.
      vehicle_.EvaluateSoundEntry(loops_->sounds[static_cast<size_t>(record)], values_, volume, frequency);
    }
  }
  float GetEventValue(int record, const SoundHolderContext&) const override {
    if (!events_ || record < 0 || record >= static_cast<int>(events_->sounds.size())) return 0.0f;
    return vehicle_.EvaluateSoundEvent(events_->sounds[static_cast<size_t>(record)], values_);
  }

private:
  const Transport& vehicle_;
  const float* values_;
  const SubmixGroup* loops_;
  const SubmixEventGroup* events_;
};

// Each crew member's own sounds, heard with the vehicle; the sounds he carries (his speech)
// move with it.
class CrewSoundFunc : public ICrewFunc {
public:
  CrewSoundFunc(const Transport& vehicle, float deltaT) : vehicle_(vehicle), deltaT_(deltaT) {}
  bool operator()(Person* person) override {
    if (!person) return false;
    person->Sound(false, deltaT_);
    if (person->HasCrewSounds()) person->UpdateCrewSounds(vehicle_, vehicle_.Transform(), deltaT_);
    return false;
  }

private:
  const Transport& vehicle_;
  float deltaT_;
};

// Stops and lets go of a wave.
void ReleaseWave(Ref<AbstractWave>& wave) {
  // Dropping this reference need not silence a wave that something else still holds, so it is
  // stopped explicitly first.
  if (wave) wave->Stop();
  wave = nullptr;
}

Time SoundNow() { return Time(time_detail::Saturate(GEntityServices().SimulationTimeMs())); }

}  // namespace

void TransportType::LoadTransportSounds(const ParamEntryPtr& cls) {
  ReadOptionalSound(cls, "soundEngineOnInt", soundEngineOnInt);
  ReadOptionalSound(cls, "soundEngineOnExt", soundEngineOnExt);
  ReadOptionalSound(cls, "soundEngineOffInt", soundEngineOffInt);
  ReadOptionalSound(cls, "soundEngineOffExt", soundEngineOffExt);
  ReadOptionalSound(cls, "soundDammage", soundDammage);
}

namespace {

// A sound without a file plays nothing, however far its distance.
void WidenToReach(float& range, const SoundPars& sound) {
  if (!sound.name.IsEmpty()) range = std::max(range, sound.distance);
}

// Widens the range to the farthest reach of the servo sounds of the turret types it visits.
class ServoReachFunc : public ITurretTypeFunc {
public:
  explicit ServoReachFunc(float& range) : range_(range) {}
  bool operator()(const EntityAIType&, const TurretType& turret, const int*, int) override {
    WidenToReach(range_, turret.soundServo);
    return false;
  }

private:
  float& range_;
};

// Widens the range to the farthest reach of the fire, click and reload sounds of the weapons of
// the positions it visits.
class WeaponSoundReachFunc : public ITurretFunc {
public:
  explicit WeaponSoundReachFunc(float& range) : range_(range) {}
  bool operator()(EntityAIFull&, TurretContext& context) override {
    if (!context.weapons) return false;
    for (const MagazineSlot& slot : context.weapons->magazineSlots) {
      if (const WeaponModeType* mode = slot.weaponMode.GetRef()) {
        for (const SoundProbab& sound : mode->soundBegin) WidenToReach(range_, sound);
      }
      // The muzzle is looked at even when the slot has no mode, so its dry and reload sounds still
      // count.
      if (const MuzzleType* muzzle = slot.muzzle.GetRef()) {
        for (const SoundPars* sound : {&muzzle->drySound, &muzzle->reloadSound, &muzzle->reloadMagazineSound}) {
          WidenToReach(range_, *sound);
        }
      }
    }
    return false;
  }

private:
  float& range_;
};

}  // namespace

// Covers what depends on the type alone. The weapons vary with the vehicle's slots, so
// Transport::HearingRange adds them on top of this value.
float TransportType::OwnHearingRange() const {
  // A negative value means not yet worked out. The result is then kept, so the type's sounds must
  // be loaded before the first call; a later change to them would not be seen here.
  if (ownHearingRange_ >= 0.0f) return ownHearingRange_;
  float range = 0.0f;
  const auto reach = [&range](const SoundPars& sound) { WidenToReach(range, sound); };
  for (const SubmixGroup& group : sounds) {
    for (const SoundParsEx& entry : group.sounds) reach(entry);
  }
  for (const SubmixEventGroup& group : soundEvents) {
    for (const SoundEventPars& entry : group.sounds) reach(entry);
  }
  for (const SoundPars* sound : {&soundEngineOnInt, &soundEngineOnExt, &soundEngineOffInt, &soundEngineOffExt,
                                 &soundDammage}) {
    reach(*sound);
  }
  for (const SoundPars& sound : _sounds) reach(sound);
  for (const SoundProbabList* list : {&_soundWoodCrash, &_soundBuildingCrash, &_soundArmorCrash}) {
    for (const SoundProbab& sound : *list) reach(sound);
  }
  ServoReachFunc servos(range);
  ForEachTurretType(servos);
  ownHearingRange_ = range;
  return range;
}

const SoundPars& TransportType::EngineSoundPars(bool engineOn, bool inside) const {
  if (engineOn) return inside ? soundEngineOnInt : soundEngineOnExt;
  return inside ? soundEngineOffInt : soundEngineOffExt;
}

// Replaces the running wave with the given sound. Until the new wave has opened, every early
// return leaves the old wave and the flags as they were.
void StartStopHolder::Play(Transport& vehicle, const SoundPars& sound, bool inside, Mode mode) {
  const TransportType* type = vehicle.GetTransportType();
  if (!type || sound.name.IsEmpty() || sound.vol <= kAudibleFloor || sound.freq <= kAudibleFloor) return;
  // Only a listener outside is tested for distance; inside, the sound is taken to be in reach.
  if (!inside && !AudibleAt(sound, vehicle.Position())) return;
  const float volume = sound.vol * (inside ? type->insideSoundCoef : 1.0f);
  // With no wave the last sound counts as fully played, so a restart begins at 1 - 1 = 0, the
  // start of the file.
  const float played = wave ? wave->PlayedFraction() : 1.0f;
  Ref<AbstractWave> next = GetSoundScene().OpenAndPlayOnce(sound.name.CStr(), EngineSoundPosition(vehicle),
                                                           vehicle.Speed(), volume, sound.freq, sound.distance);
  if (!next) return;
  next->SetPositional(!inside);
  // A restart mirrors the progress: if the engine is switched off when 0.3 of its start sound has
  // played, the stop sound begins at 0.7, so a short run-up gets a short run-down. A switch
  // between inside and outside goes on at the same 0.3.
  next->SetPlayedFraction(mode == Mode::kRestart ? 1.0f - played : played);
  // The old wave is stopped before the flags are set, so an end reported during the stop cannot
  // mark the new sound as finished.
  if (wave) wave->Stop();
  wave = next;
  playing = true;
  finished = false;
  // The scene runs the end on the main thread; the holder outlives it through its reference, and
  // an end of a wave replaced since changes nothing.
  Ref<StartStopHolder> self(this);
  // The callback only compares this pointer and never follows it, so it need not keep the wave
  // alive.
  AbstractWave* started = next.GetRef();
  GetSoundScene().OnWaveEnd(started, [self, started]() {
    if (self->wave.GetRef() != started) return;
    self->playing = false;
    // The wave itself is let go by Update, at its last step.
    self->finished = true;
  });
}

// Called on each pass of Transport::Sound. It compares the engine's state and the listener's side
// with those of the last pass and plays a sound only on a change.
void StartStopHolder::Update(Transport& vehicle, bool engineOff, bool inside) {
  // 1.
  if (wave) wave->SetPosition(EngineSoundPosition(vehicle), vehicle.Speed());
  // 2.
  if (!initialized) {
    // The first pass only records the state, so a vehicle first heard with its engine already
    // running does not play its start sound.
    initialized = true;
    lastEngineOff = engineOff;
    lastInside = inside;
    return;
  }
  // 3.
  const EntityType* type = vehicle.GetEntityType();
  if (!vehicle.IsReferenceSoundKind() && type) {
    const int engine = type->FindHitPointIndex("HitEngine");
    // This leaves before the last states are brought up to date. An engine switched while its hit
    // point is at 0.9 damage or more is therefore noticed later, if the damage falls below that
    // and the state still differs.
    if (engine >= 0 && vehicle.GetHitPointDamage(engine) >= 0.9f) return;
  }
  const TransportType* transportType = vehicle.GetTransportType();
  if (!transportType) return;
  // 4.
  if (engineOff != lastEngineOff) {
    // The side of the last pass is used on purpose: if the listener moved in the same pass, the
    // next step carries this new sound over to the other side at the same progress.
    Play(vehicle, transportType->EngineSoundPars(!engineOff, lastInside), lastInside, Mode::kRestart);
    lastEngineOff = engineOff;
  }
  // 5.
  if (inside != lastInside) {
    // Only a sound still running is carried over; one that has ended must not start again because
    // the listener got in or out. The engine state was brought up to date just above.
    if (playing) Play(vehicle, transportType->EngineSoundPars(!lastEngineOff, inside), inside, Mode::kSwitch);
    lastInside = inside;
  }
  // 6.
  if (finished) wave = nullptr;
}



// Scales the engine's sound factors: a pitch of 0.8 gives 40 in the first value and a volume of
// 0.5 gives 0.045 in the second.
void Transport::GetVibrations(float (&record)[4]) const {
  float pitch = 0.0f, volume = 0.0f;
  EngineSoundFactors(pitch, volume);
  record[0] = pitch * 50.0f;
  record[1] = volume * 0.09f;
  record[2] = 0.0f;
  record[3] = 0.0f;
}

// The index of each value is a contract with the expressions in the type's sound entries, so
// moving one changes what those expressions read. Slots not filled here, such as 0 and 3, stay 0.
void Transport::GetSoundInputs(float (&values)[kVehicleSoundInputCount]) const {
  // The caller passes an uninitialised array, and several slots below are filled only under a
  // condition.
  for (float& v : values) v = 0.0f;
  values[1] = soundRandomizer_;
  // The speed, negative when moving backwards.
  const Vector3& speed = Speed();
  const float forward = speed.DotProduct(Orientation().Direction());
  // The size is that of the whole velocity and only the sign comes from the forward part: moving
  // at 5 with a forward part of -1 gives -5. A purely sideways slide gives 0.
  values[2] = forward == 0.0f ? 0.0f : forward < 0.0f ? -speed.Size() : speed.Size();
  values[4] = CameraOutsideValue();
  values[5] = IsEngineOn() ? 1.0f : 0.0f;
  values[8] = AngularVelocity().Size();
  if (const auto* state = DynCast<const EntityVisualState>(&RenderVisualState())) {
    values[9] = state->Acceleration().Size();
  }
  // Without a surface under the vehicle, slots 10, 11 and 13 to 18 keep their 0.
  if (const SurfaceInfo* surface = soundSurface_.GetRef()) {
    values[10] = surface->GetRough();
    values[11] = surface->GetDust();
    // "rock", "sand", "grass", "mud", "gravel", "asphalt" by the surface's sound kinds.
    static constexpr int kKinds[6] = {1, 2, 0, 3, 4, 5};
    // The kinds are not numbered in the order of the slots: slot 13 reads kind 1, slot 14 kind 2,
    // slot 15 kind 0, and 16 to 18 read kinds 3 to 5.
    for (int k = 0; k < 6; k++) values[13 + k] = surface->GetEnvironmentWeight(kKinds[k]);
  }
  if (const auto* state = DynCast<const TransportVisualState>(&RenderVisualState())) {
    values[12] = state->GetDamperPosition(0);
  }
  values[22] = GetWaterContact() ? 1.0f : 0.0f;
}

// An expression that fails falls back to frequency 1 and volume 0, so a faulty entry is silent.
// The assignment after a failure also discards anything Evaluate may have written.
void Transport::EvaluateSoundEntry(const SoundParsEx& entry, const float* values, float& volume,
                                   float& frequency) const {
  float f = 1.0f, v = 0.0f;
  if (!entry.frequencyExpression.Evaluate(f, values, kVehicleSoundInputCount)) f = 1.0f;
  if (!entry.volumeExpression.Evaluate(v, values, kVehicleSoundInputCount)) v = 0.0f;
  frequency = f * entry.freq;
  volume = v * entry.vol;
}

float Transport::EvaluateSoundEvent(const SoundEventPars& entry, const float* values) const {
  float v = 0.0f;
  return entry.expression.Evaluate(v, values, kVehicleSoundInputCount) ? v : 0.0f;
}

// Keeps the surface with the most touching points for GetSoundInputs. With points on asphalt,
// grass and grass, the first counts 1 and the second 2, so grass wins. A tie goes to the surface
// met first, and with no point touching the surface becomes null.
void Transport::UpdateSurfaceStatistics(const AutoArray<GroundContactPoint>& points) {
  const auto touches = [](const GroundContactPoint& p) { return p.surface && p.under >= 0.0f; };
  SurfaceInfo* best = nullptr;
  int bestCount = 0;
  for (int i = 0; i < points.Size(); i++) {
    if (!touches(points[i])) continue;
    int n = 0;
    for (int j = 0; j < points.Size(); j++) n += touches(points[j]) && points[j].surface == points[i].surface ? 1 : 0;
    if (n > bestCount) {
      best = points[i].surface;
      bestCount = n;
    }
  }
  soundSurface_ = best;
}

void Transport::StartGetInOutSound(bool getIn) {
  const TransportType* type = GetTransportType();
  if (!type) return;
  const SoundPars& sound = type->_sounds[getIn ? 6 : 7];
  // A sound still running is not cut short: when several people get in at once, the later requests
  // are dropped.
  if (getInOutSound && !getInOutSound->IsTerminated()) return;
  if (sound.name.IsEmpty() || !AudibleAt(sound, Position())) return;
  // The wave is kept so that Transport::Sound can move it with the vehicle.
  getInOutSound = GetSoundScene().OpenAndPlayOnce(sound.name.CStr(), Position(), Speed(), sound.vol, sound.freq,
                                                  sound.distance);
}

// Updates this turret and then the turrets mounted on it. A turret without a type makes no sound
// itself, but its children are still visited.
void Turret::UpdateServoSound(const Transport& vehicle, bool inside) {
  const TurretType* type = GetType();
  if (type) {
    const SoundPars& servo = type->soundServo;
    // From outside the servo is heard at 0.3 of its volume: with a volume of 1 and an activity of
    // 0.5 it plays at 0.15, against 0.5 inside.
    const float volume = servo.vol * servoActivity * (inside ? 1.0f : 0.3f);
    const Vector3 position = vehicle.Position();
    if (servoActivity > 0.001f && !servo.name.IsEmpty() && (inside || AudibleAt(servo, position))) {
      if (!servoSound) {
        // If the wave fails to open, the pointer stays null and the next pass tries again.
        servoSound = GetSoundScene().OpenAndPlay(servo.name.CStr(), position, vehicle.Speed(), volume, servo.freq,
                                                 servo.distance);
      }
      if (servoSound) {
        servoSound->SetPositional(!inside);
        servoSound->SetVolume(volume);
        servoSound->SetPosition(position, vehicle.Speed());
      }
    } else {
      // A turret at rest, or a listener outside and beyond reach, ends the loop; it is opened
      // afresh when needed.
      ReleaseWave(servoSound);
    }
  }
  for (const std::unique_ptr<Turret>& child : turrets_) child->UpdateServoSound(vehicle, inside);
}

void Turret::UnloadSound() {
  ReleaseWave(servoSound);
  for (const std::unique_ptr<Turret>& child : turrets_) child->UnloadSound();
}

// Runs one pass of the vehicle's sounds. The inputs and the context are built once, before the
// groups, so that all of them work from the same values and listener position.
void Transport::Sound(bool isCameraObject, float deltaT) {
  const TransportType* type = GetTransportType();
  if (!type) {
    EntityAIFull::Sound(isCameraObject, deltaT);
    return;
  }
  const float outside = CameraOutsideValue();
  // Both are needed: the camera is on this vehicle and its outside value is under 0.5. Exactly 0.5
  // counts as outside.
  const bool inside = isCameraObject && outside < 0.5f;
  const Time now = SoundNow();

  // 1. The holders of the type's sound groups, and the vehicle's randomizer.
  if (!soundRandomizerDrawn_) {
    // Drawn once and kept even when the sounds are unloaded, so the vehicle's own variation does
    // not jump between passes. A separate flag is used because a drawn number could not mark
    // itself as missing.
    soundRandomizerDrawn_ = true;
    soundRandomizer_ = GRandGen.RandomValue();
  }
  // The sizes differ on the first pass and after UnloadTransportSounds has emptied the lists,
  // which is when the holders and their records are built.
  if (soundSets.size() != type->sounds.size()) {
    soundSets.assign(type->sounds.size(), Ref<SoundsHolder>());
    soundRecords_.assign(type->sounds.size(), AutoArray<LoopSoundRecord>());
    for (size_t g = 0; g < type->sounds.size(); g++) {
      soundSets[g] = new SoundsHolder();
      for (const SoundParsEx& entry : type->sounds[g].sounds) {
        // The order must match the type's entries, since TransportSoundSource finds an entry by
        // its record's index.
        LoopSoundRecord& record = soundRecords_[g].Append();
        record.pars = entry;
        record.orientationSource = entry.hasCone;
      }
    }
  }
  if (soundEventSets.size() != type->soundEvents.size()) {
    soundEventSets.assign(type->soundEvents.size(), Ref<SoundsEventHolder>());
    soundEventRecords_.assign(type->soundEvents.size(), AutoArray<EventSoundRecord>());
    for (size_t g = 0; g < type->soundEvents.size(); g++) {
      soundEventSets[g] = new SoundsEventHolder();
      for (const SoundEventPars& entry : type->soundEvents[g].sounds) {
        EventSoundRecord& record = soundEventRecords_[g].Append();
        record.pars = entry;
        record.threshold = entry.limit;
      }
    }
  }

  // 2. The inputs and where the sounds are heard.
  float values[kVehicleSoundInputCount];
  GetSoundInputs(values);
  SoundHolderContext context;
  context.entity = this;
  context.inside = inside;
  context.position = EngineSoundPosition(*this);
  context.speed = Speed();
  context.orientation = Orientation();
  context.listener = GetSoundSystem()->ListenerPosition();
  // For a listener inside, obstruction and occlusion keep the context's initial values, and the
  // sounds below use those.
  if (!inside) GArmedViewServices().SoundObstruction(this, false, context.obstruction, context.occlusion);

  // 3.
  for (size_t g = 0; g < soundSets.size(); g++) {
    const TransportSoundSource source(*this, values, &type->sounds[g], nullptr);
    soundSets[g]->Update(soundRecords_[g], source, context);
  }
  for (size_t g = 0; g < soundEventSets.size(); g++) {
    const TransportSoundSource source(*this, values, nullptr, &type->soundEvents[g]);
    soundEventSets[g]->Update(soundEventRecords_[g], source, context);
  }

  // 4. Engine start and stop.
  if (!startStopSound) startStopSound = new StartStopHolder();
  // After an unload the holder is a new one, so this pass only records the engine's state and no
  // start sound plays just because the sounds came back.
  startStopSound->Update(*this, !IsEngineOn(), inside);

  // 5. The damage alarm's loop.
  const SoundPars& alarm = type->soundDammage;
  if (damageAlarm && !alarm.name.IsEmpty()) {
    if (inside || AudibleAt(alarm, Position())) {
      // The loop is opened once and then follows the vehicle below.
      if (!damageSound) {
        damageSound = GetSoundScene().OpenAndPlay(alarm.name.CStr(), Position(), Speed(), alarm.vol, alarm.freq,
                                                  alarm.distance);
      }
      if (damageSound) {
        damageSound->SetObstruction(context.obstruction, context.occlusion);
        damageSound->SetPositional(!inside);
        damageSound->SetVolume(alarm.vol);
        damageSound->SetFrequency(alarm.freq);
        damageSound->SetPosition(Position(), Speed());
      }
    }
  } else {
    ReleaseWave(damageSound);
  }

  // 6. The commander hears a lock on the vehicle or a missile coming.
  const AIBrain* commander = warningState >= 1 ? EffectiveCommanderBrain() : nullptr;
  const Entity* commanderPerson = commander ? commander->GetPerson() : nullptr;
  // The warning is for one listener: it plays only while the camera's person is the commander, and
  // ends when that or the warning state no longer holds.
  if (commanderPerson && GArmedViewServices().CameraPerson() == commanderPerson) {
    if (!warningSound) {
      const SoundPars& warning = type->_sounds[warningState == 3 ? 14 : 13];
      warningSound = GetSoundScene().OpenAndPlay(warning.name.CStr(), Position(), Vector3(0.0f, 0.0f, 0.0f), 1.0f,
                                                 warning.freq, warning.distance);
    }
  } else {
    ReleaseWave(warningSound);
  }

  // 7. The get-in or get-out sound follows the vehicle.
  if (getInOutSound) {
    getInOutSound->SetObstruction(context.obstruction, context.occlusion);
    getInOutSound->SetPositional(!inside);
    getInOutSound->SetVolume(type->_sounds[7].vol);
    getInOutSound->SetPosition(Position(), Speed());
    if (getInOutSound->IsTerminated()) getInOutSound = nullptr;
  }

  // 8. A crash, at most one a second.
  if (crashSoundKind != 0 && now > lastCrashSound + 1.0f) {
    // The time is taken before the sound is chosen, so a crash without a file or out of earshot
    // also starts the one-second pause.
    lastCrashSound = now;
    const SoundPars* crash = nullptr;
    switch (crashSoundKind) {
      case 1: crash = &type->_sounds[4]; break;
      case 2: crash = &type->_sounds[5]; break;
      case 3: crash = &type->_sounds[3]; break;
      case 4: crash = &SelectSound(type->_soundWoodCrash, GRandGen.RandomValue()); break;
      case 5: crash = &SelectSound(type->_soundBuildingCrash, GRandGen.RandomValue()); break;
      case 6: crash = &SelectSound(type->_soundArmorCrash, GRandGen.RandomValue()); break;
      default: break;
    }
    if (crash && !crash->name.IsEmpty() && AudibleAt(*crash, Position())) {
      const float volume = crash->vol * crashSoundStrength * (inside ? type->insideSoundCoef : 1.0f);
      // The wave is not kept, so a crash sound is not moved with the vehicle by later passes.
      GetSoundScene().OpenAndPlayOnce(crash->name.CStr(), Position(), Speed(), volume, crash->freq, crash->distance);
    }
  }
  // Cleared whether or not anything was played: a crash 0.4 s after the last one is dropped, not
  // played late.
  crashSoundKind = 0;

  // 9. The turrets' servos.
  for (const std::unique_ptr<Turret>& turret : turrets_) turret->UpdateServoSound(*this, inside);
  // 10. The crew's own sounds.
  CrewSoundFunc crew(*this, deltaT);
  ForEachCrew(crew);
  // 11. The weapons' sounds.
  EntityAIFull::Sound(isCameraObject, deltaT);
}

// The type's part is cached, but the weapons are walked at each call. The visitor widens the local
// range through its reference, so without a type the weapons alone decide.
float Transport::HearingRange() {
  const TransportType* type = GetTransportType();
  float range = type ? type->OwnHearingRange() : 0.0f;
  WeaponSoundReachFunc weapons(range);
  ForEachTurret(weapons);
  return range;
}

// The pending crash is cleared too, or it would sound on the first pass after the sounds return.
void Transport::UnloadSounds() {
  crashSoundKind = 0;
  UnloadTransportSounds();
  for (const std::unique_ptr<Turret>& turret : turrets_) turret->UnloadSound();
  EntityAIFull::UnloadSounds();
}

void Transport::UnloadTransportSounds() {
  ReleaseWave(damageSound);
  ReleaseWave(warningSound);
  ReleaseWave(getInOutSound);
  // The wave's end callback holds its own reference to the holder, so letting go of the holder
  // below need not destroy it or its wave; without this stop the sound could play on.
  if (startStopSound && startStopSound->wave) startStopSound->wave->Stop();
  startStopSound = nullptr;
  // Emptying the lists is also what makes the next Transport::Sound build them again.
  soundSets.clear();
  soundEventSets.clear();
  soundRecords_.clear();
  soundEventRecords_.clear();
}
