#pragma once

// The per-entity holders of an entity's own sounds: SoundsHolder keeps its looping sounds (one
// per sound record of its type, loud and high as the entity says each frame) playing while they
// are heard, SoundsEventHolder plays its event sounds once each time their event value passes
// the record's threshold. Both mix their waves in one sound group.
//
// The armed entities' and crews' sound steps call Update once a frame with the entity's own
// answers (SoundRecordSource). Main thread only.

#include "audio/sound_mix_group.hpp"
#include "config/main/sound_pars.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"

class AbstractWave;
class Entity;

// Where and how an entity's sounds are heard this frame.
struct SoundHolderContext {
  Entity* entity = nullptr;
  // The camera is inside this entity.
  bool inside = false;
  Vector3 position{0.0f, 0.0f, 0.0f};
  Vector3 speed{0.0f, 0.0f, 0.0f};
  float obstruction = 1.0f;
  float occlusion = 1.0f;
  Vector3 listener{0.0f, 0.0f, 0.0f};
  // The entity's orientation, given to the group of sounds heard from outside.
  Matrix3 orientation;
};

// A looping sound of an entity type.
struct LoopSoundRecord {
  SoundPars pars;
  // The group takes the entity's orientation from the first record marked so.
  bool orientationSource = false;
};

// An event sound: played when the entity's event value passes the threshold.
struct EventSoundRecord {
  SoundPars pars;
  float threshold = 0.0f;
  bool playing = false;
};

// The entity's answers for its records.
class SoundRecordSource {
public:
  virtual ~SoundRecordSource() = default;
  // The volume and frequency of looping record i now.
  virtual void GetSoundValue(int record, const SoundHolderContext& context, float& volume, float& frequency) const = 0;
  // The event value of event record i now.
  virtual float GetEventValue(int record, const SoundHolderContext& context) const { return 0.0f; }
};

class AbstractSoundsHolder : public RefCount {
public:
  // Without a group given, the sound system's group, filtered by its distance.
  explicit AbstractSoundsHolder(SoundMixGroup* group = nullptr);
  ~AbstractSoundsHolder() override;
  SoundMixGroup* GetGroup() const { return group_.GetRef(); }
  AbstractWave* GetWave(int i) const { return i >= 0 && i < waves_.Size() ? waves_[i].GetRef() : nullptr; }
  // Stops and releases every wave.
  void StopAll();

protected:
  void Resize(int count);
  // Resets the group and gives its loudness factor for the sums over `count` playing waves (1
  // when none plays).
  float Mix(float loudness, float volume, int count, const SoundHolderContext& context, const Matrix3* orientation);

  Ref<SoundMixGroup> group_;
  AutoArray<Ref<AbstractWave>> waves_;
};

class SoundsHolder : public AbstractSoundsHolder {
public:
  using AbstractSoundsHolder::AbstractSoundsHolder;
  void Update(const AutoArray<LoopSoundRecord>& records, const SoundRecordSource& entity,
              const SoundHolderContext& context);
};

class SoundsEventHolder : public AbstractSoundsHolder {
public:
  using AbstractSoundsHolder::AbstractSoundsHolder;
  void Update(AutoArray<EventSoundRecord>& records, const SoundRecordSource& entity,
              const SoundHolderContext& context);
};
