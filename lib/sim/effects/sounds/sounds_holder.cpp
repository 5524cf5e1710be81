/*
 * Gives each sound record a wave slot of the same index and, on each update, opens, adjusts or
 * releases the waves by the entity's answers. Both updates fit the slots to the records first,
 * then sum the loudness and volumes of the playing waves and let Mix turn the sums into one factor
 * for all of them. A wave joins the group when it takes a slot and leaves the group before the
 * slot is emptied.
 */
#include "sim/effects/sounds/sounds_holder.hpp"

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"

namespace {

constexpr float kAudible = 0.001f;

// The listener hears a sound of the record's distance.
bool InReach(const SoundPars& pars, const SoundHolderContext& context) {
  // Squares are compared, strictly: with a distance of 50, a listener 30 off in x and 40 in z
  // gives 2500 and is out of reach.
  return context.inside || (context.listener - context.position).SquareSize() < pars.distance * pars.distance;
}

}  // namespace

AbstractSoundsHolder::AbstractSoundsHolder(SoundMixGroup* group) : group_(group) {
  if (group_) return;
  group_ = GetSoundSystem()->CreateSubmix();
  group_->SetFilter(3);
}

AbstractSoundsHolder::~AbstractSoundsHolder() { StopAll(); }

// The slots stay, emptied, so a later Update can fill them. An event record's playing flag is left
// as it is, so an event still above its threshold stays quiet until it has dropped.
void AbstractSoundsHolder::StopAll() {
  for (int i = 0; i < waves_.Size(); i++) {
    if (AbstractWave* w = waves_[i].GetRef()) {
      group_->Remove(w);
      w->Stop();
    }
    waves_[i] = Ref<AbstractWave>();
  }
}

void AbstractSoundsHolder::Resize(int count) {
  // Shrinking drops the references, so the surplus waves leave the group and stop first.
  for (int i = count; i < waves_.Size(); i++) {
    if (AbstractWave* w = waves_[i].GetRef()) {
      group_->Remove(w);
      w->Stop();
    }
  }
  const int old = waves_.Size();
  waves_.Resize(count);
  for (int i = old; i < count; i++) waves_[i] = Ref<AbstractWave>();
}

float AbstractSoundsHolder::Mix(float loudness, float volume, int count, const SoundHolderContext& context,
                                const Matrix3* orientation) {
  // The group follows the entity (and gives up its voice once it has no members).
  group_->Update(!context.inside, context.position, context.speed, 0.0f, 1.0f);
  if (count <= 0) return 1.0f;
  group_->Reset();
  if (!context.inside && orientation) group_->SetOrientation(*orientation);
  // The group gets means, not sums: volumes 0.4 and 0.8 give 1.2 / 2 = 0.6. The early return above
  // keeps the count from being 0 here.
  return group_->LoudnessFactor(loudness / count, volume / count, context.position);
}

void SoundsHolder::Update(const AutoArray<LoopSoundRecord>& records, const SoundRecordSource& entity,
                          const SoundHolderContext& context) {
  Resize(records.Size());
  float loudness = 0.0f, volumes = 0.0f;
  int playing = 0;
  const Matrix3* orientation = nullptr;
  for (int i = 0; i < records.Size(); i++) {
    const LoopSoundRecord& r = records[i];
    float volume = 0.0f, frequency = 0.0f;
    entity.GetSoundValue(i, context, volume, frequency);
    const bool plays = volume > kAudible && frequency > kAudible && !r.pars.name.IsEmpty() && InReach(r.pars, context);
    Ref<AbstractWave>& wave = waves_[i];
    if (!plays) {
      if (wave) {
        group_->Remove(wave.GetRef());
        wave->Stop();
        wave = Ref<AbstractWave>();
      }
      continue;
    }
    if (!wave) {
      wave = GetSoundScene().OpenAndPlay(r.pars.name.CStr(), context.position, context.speed, volume, frequency,
                                         r.pars.distance);
      // A wave that did not open leaves the slot empty, and the next update tries again.
      if (!wave) continue;
      group_->Add(wave.GetRef());
    }
    wave->SetVolume(volume);
    wave->SetFrequency(frequency);
    wave->SetObstruction(context.obstruction, context.occlusion);
    wave->SetPosition(context.position, context.speed);
    loudness += wave->Volume();
    volumes += volume;
    playing++;
    if (!orientation && r.orientationSource) orientation = &context.orientation;
  }
  // The group's factor on this frame's volumes (set afresh above, so it never compounds).
  const float factor = Mix(loudness, volumes, playing, context, orientation);
  if (factor == 1.0f) return;
  for (int i = 0; i < waves_.Size(); i++) {
    if (AbstractWave* w = waves_[i].GetRef()) w->SetVolume(w->Volume() * factor);
  }
}

void SoundsEventHolder::Update(AutoArray<EventSoundRecord>& records, const SoundRecordSource& entity,
                               const SoundHolderContext& context) {
  Resize(records.Size());
  float loudness = 0.0f, volumes = 0.0f;
  int playing = 0;
  for (int i = 0; i < records.Size(); i++) {
    EventSoundRecord& r = records[i];
    const bool fires = entity.GetEventValue(i, context) > r.threshold;
    // The flag means that this crossing has sounded, not that the wave still runs. With threshold
    // 0.5, the values 0.7, 0.9, 0.3, 0.6 start it at 0.7 and, if the first wave has ended, again
    // at 0.6.
    if (!fires) r.playing = false;
    Ref<AbstractWave>& wave = waves_[i];
    if (wave) {
      wave->SetPosition(context.position, context.speed);
      loudness += wave->Volume();
      volumes += r.pars.vol;
      playing++;
      // An ended wave still counts in this frame's sums; its record can fire again at the next
      // update at the earliest.
      if (wave->IsTerminated()) {
        group_->Remove(wave.GetRef());
        wave = Ref<AbstractWave>();
      }
      continue;
    }
    if (r.pars.name.IsEmpty() || !fires || r.playing || !InReach(r.pars, context)) continue;
    wave = GetSoundScene().OpenAndPlayOnce(r.pars.name.CStr(), context.position, context.speed, r.pars.vol,
                                           r.pars.freq, r.pars.distance);
    if (!wave) continue;
    group_->Add(wave.GetRef());
    wave->SetObstruction(context.obstruction, context.occlusion);
    r.playing = true;
    loudness += wave->Volume();
    volumes += r.pars.vol;
    playing++;
  }
  // The factor on each record's own volume.
  const float factor = Mix(loudness, volumes, playing, context, nullptr);
  for (int i = 0; i < waves_.Size() && i < records.Size(); i++) {
    if (AbstractWave* w = waves_[i].GetRef()) w->SetVolume(records[i].pars.vol * factor);
  }
}
