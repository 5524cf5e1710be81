#pragma once

// The world's sounds outside the vehicles' own engine and weapon noise.
//
// DynSound: a named set of samples of the "CfgSFX" class list, played again and again at random
// intervals with a random choice among the samples; shared by name through a bank that lets a
// set go when its last user does. DynSoundObject plays one on an object; DynSoundSource
// (effect_kinds.hpp) is the invisible entity that carries one.
//
// SoundObject: a one-shot "CfgSounds" class with its spoken titles. Spoken by a person it waits
// in the conversation queue until its speaker is free, and the person's lips follow it.
// SoundOnVehicle: the invisible entity that plays one on a vehicle and deletes itself when it
// has ended.
//
// Random draws come from the generator a dynamic sound is given (GRandGen unless another is
// injected); times from the world's clock. Main thread only.

#include "config/main/sound_pars.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"

class AbstractWave;
class ConversationIdentity;
class Object;
class RandomGenerator;

// A class of a sound list ("CfgSounds", "CfgSFX") and the folder its file names are taken in.
struct SoundClassFound {
  ParamEntryPtr cls;  // null when no configuration has the class
  RStringCT folder;   // the mission's folder, the campaign's "dtaExt\" folder, or empty
};
// Looks the class of the name (a leading "@" dropped) up in the list of the mission's
// description, then the campaign's, then the main configuration, and takes the first found.
SoundClassFound FindSoundListClass(const char* list, const RStringCT& name);
// Reads a {file, volume, frequency[, distance]} array; a file name gets the folder in front.
bool ReadSoundParsIn(const ParamEntry& array, const RStringCT& folder, SoundPars& pars);

// One sample of a dynamic sound.
struct SoundEntry {
  SoundPars pars;
  float probability = 0.0f;
  float minDelay = 0.0f;
  float midDelay = 0.0f;
  float maxDelay = 0.0f;
  // The wave's length in seconds; 0 for no file.
  float duration = 0.0f;
};

class DynSound : public RefCount {
public:
  explicit DynSound(const RStringCT& name) : name_(name) {}
  ~DynSound() override;

  // Reads the "CfgSFX" class of the name (mission, campaign, then main configuration): "empty",
  // then the items that "sounds" names. False (with a warning, no entries) when none has it.
  bool Load();
  // Reads the class given; its file names are taken in the folder.
  void Load(const ParamEntry& cls, const RStringCT& folder = RStringCT());
  // A sample from an array: {file, volume, frequency[, distance]}, and with exactly 8 items
  // also probability, minDelay, midDelay, maxDelay.
  static SoundEntry ReadEntry(const ParamEntry& array, const RStringCT& folder = RStringCT());

  const RStringCT& GetName() const { return name_; }
  const SoundEntry& Empty() const { return empty_; }
  const AutoArray<SoundEntry>& Entries() const { return entries_; }
  // One sample, no delay after it or after "empty": the one wave loops for ever.
  bool IsLooped() const;
  // The weighted choice of a draw r in [0, 1]: the first entry after whose weight r falls to 0
  // or below, else the "empty" entry (index -1).
  int Choose(float r) const;

  // Held by the bank of shared sounds, which it leaves when it goes.
  void MarkBanked() { banked_ = true; }

private:
  RStringCT name_;
  SoundEntry empty_;
  AutoArray<SoundEntry> entries_;
  bool banked_ = false;
};

// The shared dynamic sounds by name.
Ref<DynSound> GetDynSound(const RStringCT& name);

class DynSoundObject : public RefCount {
public:
  // The shared sound of the name, drawing from `random` (null: the global generator GRandGen).
  explicit DynSoundObject(const RStringCT& name, RandomGenerator* random = nullptr);
  ~DynSoundObject() override;

  // Plays on the object: silent at precision 3 or coarser; when the timer runs out, chooses a
  // sample, opens it at the object and waits the sample's length plus a random delay.
  void Step(Object& object, float deltaT, int precision);
  // Stops the playing wave.
  void Stop();

  const DynSound* GetSound() const { return sound_.GetRef(); }
  AbstractWave* GetWave() const { return wave_.GetRef(); }
  float GetTimer() const { return timer_; }

private:
  Ref<DynSound> sound_;
  Ref<AbstractWave> wave_;
  RandomGenerator* random_;
  float timer_ = 0.0f;
};

// What the sound objects ask of the world; the world installs its own.
class SoundObjectServices {
public:
  virtual ~SoundObjectServices() = default;
  // The world's clock.
  virtual Time Now() const;
  // Whether the player shows subtitles.
  virtual bool SubtitlesOn() const { return true; }
  // The camera's position; false without a camera.
  virtual bool CameraPosition(Vector3& position) const { return false; }
  // Shows a title (kind "PLAIN DOWN") as the world's title effect.
  virtual void ShowTitle(const RStringCT& text, float speed, const RStringCT& font, float size, bool structured) {}
  // The "CfgSounds" class of the name by FindSoundListClass; warns when there is none.
  virtual SoundClassFound FindSoundClass(const RStringCT& name) const;
  // The world's conversation switch: while it is off, queued sounds do not wait for their
  // speakers.
  virtual bool ConversationsOn() const { return true; }
  // Whether the source can lip-sync the sound file now: a person whose lip file for it is
  // absent or opens (lip_sync.hpp); nothing else can.
  virtual bool CanLipSync(Object* source, const RStringCT& sound) const;
  // The source's lips start following the wave of the sound file, the timing value kept in
  // its lip-sync record.
  virtual void StartLipSync(Object* source, AbstractWave& wave, const RStringCT& sound, float timing);
};
SoundObjectServices& GSoundObjectServices();
SoundObjectServices* SetSoundObjectServices(SoundObjectServices* services);

class SoundObject : public RefCount {
public:
  struct Title {
    Time time;
    float duration = -1.0f;
    RStringCT text;
  };

  // A "CfgSounds" class played at the source (null: none), 3D or not, looping (continuous) or
  // once; titles shown within range metres of the source (0: anywhere), their effects
  // lasting timeFactor x their duration (-1: the title default).
  SoundObject(const RStringCT& name, Object* source, bool positional, bool continuous, float range,
              float timeFactor, Object* speaker);
  ~SoundObject() override;

  // True while the sound plays or has titles to show.
  bool Step(Object* source, float deltaT, int precision);
  // Stops the sound: the wave goes at the next step; titles still to come are kept.
  void Stop() { stopped_ = true; }
  void SetSpeech(bool speech) { speech_ = speech; }

  AbstractWave* GetWave() const { return wave_.GetRef(); }
  const AutoArray<Title>& Titles() const { return titles_; }
  int NextTitle() const { return nextTitle_; }
  bool IsWaitingForConversation() const { return waitingForConversation_; }
  bool LipSyncStarted() const { return lipSyncStarted_; }

private:
  void ReadTitles();
  void ReadTitles(const ParamEntry& cls);
  bool TitlesRemain() const;
  void OpenWave(Object* source);
  // Once per wave: the source's lips follow it when the source can lip-sync and the wave is
  // ready; otherwise the next step tries again.
  void TryStartLipSync(Object* source);
  // The sound is done: it leaves the conversation queue.
  void LeaveConversation();

  Ref<AbstractWave> wave_;
  Ref<ConversationIdentity> sourceIdentity_;
  Ref<ConversationIdentity> speakerIdentity_;
  RStringCT name_;
  SoundPars pars_;
  bool hasSource_ = false;
  bool continuous_ = false;
  bool stopped_ = false;
  bool forceTitles_ = false;
  bool titlesStructured_ = false;
  bool positional_ = false;
  bool speech_ = false;
  bool lipSyncStarted_ = false;
  // A sound played once has had its wave: once it has ended it is not opened again while later
  // titles are still to come.
  bool playedOnce_ = false;
  bool waitingForConversation_ = false;
  bool inConversationQueue_ = false;
  AutoArray<Title> titles_;
  int nextTitle_ = 0;
  RStringCT titlesFont_;
  float titlesSize_ = 0.0f;
  float range_ = 0.0f;
  float timeFactor_ = -1.0f;
};

class SoundOnVehicle : public Entity {
  SIM_CLASS_TOKEN(SoundOnVehicle, Entity)
  explicit SoundOnVehicle(EntityType* type) : Entity(type) {}
  int GetClassSize() const override { return static_cast<int>(sizeof(SoundOnVehicle)); }
  // Plays the "CfgSounds" class on the vehicle (not looping); without a vehicle it plays to no
  // one in particular until it ends.
  SoundOnVehicle(const RStringCT& name, Object* vehicle, bool positional, float range, float timeFactor,
                 Object* speaker);

  // Deletes itself once the sound has ended or its vehicle is gone.
  void Simulate(float deltaT, int precision) override;
  SoundObject* GetSound() const { return sound_.GetRef(); }

private:
  SoftLink<Object> vehicle_;
  Ref<SoundObject> sound_;
};
