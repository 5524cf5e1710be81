/*
 * Turns a configuration class into a table of sound loops and serves it in two steps: a measuring
 * pass stores environment variables in values_, and volume queries then evaluate a loop's
 * expression over those stored numbers. Measure therefore has to run before GetVolume, whose
 * answer belongs to the last measured position. One-off picks don't use the measurement: they
 * depend on the game clock and on a due time per loop that a successful pick moves on.
 */
#include "world/environment/env_sound_manager.hpp"

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/math/random_generator.hpp"
#include "world/time/world_times.hpp"

namespace {

// The delay before a loop's first one-off, seconds.
constexpr float kFirstMin = 8.0f;
constexpr float kFirstMid = 14.0f;
constexpr float kFirstMax = 20.0f;

void ReadOneOff(const ParamEntry& entry, EnvSoundManager::OneOff& oneOff) {
  ReadSoundPars(entry, oneOff.sound);
  if (entry.GetSize() != 8) return;
  oneOff.probability = entry[4].GetFloat();
  oneOff.minDelay = entry[5].GetFloat();
  oneOff.midDelay = entry[6].GetFloat();
  oneOff.maxDelay = entry[7].GetFloat();
}

}  // namespace

EnvSoundManager::EnvSoundManager(const ParamEntry& cls) {
  for (int i = 0; i < cls.GetEntryCount(); i++) {
    ParamEntryPtr sub = cls.GetEntry(i);
    if (sub.IsNull() || !sub->IsClass()) continue;
    ParamEntryPtr volume = sub->FindEntry("volume");
    if (volume.IsNull()) continue;
    Loop& loop = loops_.Append();
    if (ParamEntryPtr sound = sub->FindEntry("sound"); sound.NotNull() && sound->IsArray()) {
      ReadSoundPars(*sound, loop.sound);
    }
    CompileEnvExpression(loop.volume, *sub, "volume");
    if (ParamEntryPtr random = sub->FindEntry("random"); random.NotNull() && random->IsArray()) {
      loop.nextOneOffTime = AddSaturated(GWorldTimes.gameTime, GRandGen.Gauss(kFirstMin, kFirstMid, kFirstMax));
      for (int j = 0; j < random->GetSize(); j++) {
        OneOff& oneOff = loop.oneOffs.Append();
        const RStringCT name = (*random)[j].GetValue();
        ParamEntryPtr entry = sub->FindEntry(name.CStr());
        if (entry.NotNull() && entry->IsArray()) ReadOneOff(*entry, oneOff);
      }
      loop.oneOffs.Realloc(loop.oneOffs.Size());
    }
    // Gathers the union over the loops, so a variable that several loops read is measured once per
    // Measure call.
    AddEnvInputs(loop.volume, inputs_);
  }
  loops_.Realloc(loops_.Size());
  inputs_.Realloc(inputs_.Size());
}

int EnvSoundManager::Measure(const Vector3& listener) {
  MeasureEnvVariables(inputs_, listener, values_);
  return loops_.Size();
}

const SoundPars& EnvSoundManager::GetVolume(int i, float& volume) const {
  // A loop whose expression did not compile stays silent.
  volume = EvaluateEnvExpression(loops_[i].volume, values_);
  return loops_[i].sound;
}

bool EnvSoundManager::PickOneOff(int i, SoundPars& pars) {
  Loop& loop = loops_[i];
  const int n = loop.oneOffs.Size();
  if (n == 0 || GWorldTimes.gameTime <= loop.nextOneOffTime) return false;
  float r = GRandGen.RandomValue();
  // The last entry is the fallback and is never tested, so probabilities that sum to less than 1
  // still give a pick. With 0.2, 0.3 and 0.5, a draw of 0.4 drops to 0.2 and then to -0.1, which
  // chooses the second entry.
  int chosen = n - 1;
  for (int j = 0; j < n - 1; j++) {
    r -= loop.oneOffs[j].probability;
    if (r <= 0.0f) {
      chosen = j;
      break;
    }
  }
  const OneOff& o = loop.oneOffs[chosen];
  // The wait comes from the delays of the one-off just chosen, not from the first-delay constants.
  loop.nextOneOffTime = AddSaturated(GWorldTimes.gameTime, GRandGen.Gauss(o.minDelay, o.midDelay, o.maxDelay));
  pars = o.sound;
  return true;
}
