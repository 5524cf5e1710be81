/*
 * Turns the sound classes of a vehicle's config into groups for mixing. Both loaders walk the
 * entries of a class, read and check one sound at a time, compile its formulas and move it into a
 * group through AddToSubmixGroup. An entry that fails a check is skipped before that step, so it
 * never sets a group's reference volume. Config order matters, since the first sound of a group
 * fixes the reference that later ones are tested against.
 */
#include "sim/vehicles/vehicle_sounds.hpp"

#include <algorithm>
#include <cmath>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/armed/types/config_reads.hpp"

namespace {

// The band of a group: +-2.01 dB around its volume.
const float kSubmixBandLow = std::pow(10.0f, -2.01f / 20.0f);
const float kSubmixBandHigh = std::pow(10.0f, 2.01f / 20.0f);

bool CompileSoundFormula(SimpleExpression& expression, const ParamEntryPtr& cls, const char* key, const char* error) {
  const RStringCT text = armed_config::ReqString(cls, key);
  if (expression.Compile(text.CStr(), kVehicleSoundInputs, kVehicleSoundInputCount)) return true;
  // The text pointer may be null, which %s must not be given, so an empty string stands in.
  LogMessage(error, text.CStr() ? text.CStr() : "");
  return false;
}

// Adds the sound to the first group with the same cone flag whose volume lies in the sound's
// band, else to a new group.
template <class Pars>
void AddToSubmixGroup(std::vector<BaseSubmixGroup<Pars>>& groups, Pars&& pars, bool cone) {
  // Built before either move, because it reads pars.vol. The band is the new sound's own: once a
  // group is open at 1.0, a sound at 0.8 accepts about 0.63 to 1.01 and joins, while one at 0.79
  // reaches only about 0.996 and opens its own group.
  const SubmixKey key(pars.vol, cone);
  for (BaseSubmixGroup<Pars>& group : groups) {
    if (group.key.cone == key.cone && group.key.volume >= key.minVolume && group.key.volume <= key.maxVolume) {
      group.sounds.push_back(std::move(pars));
      return;
    }
  }
  // The sound is pushed separately because an initializer list would copy it instead of moving it.
  groups.push_back(BaseSubmixGroup<Pars>{key, {}});
  groups.back().sounds.push_back(std::move(pars));
}

}  // namespace

// The limits are computed from the raised volume, which relies on volume being declared before
// them in SubmixKey.
SubmixKey::SubmixKey(float v, bool withCone)
    : volume(std::max(v, 0.00001f)),
      minVolume(volume * kSubmixBandLow),
      maxVolume(volume * kSubmixBandHigh),
      cone(withCone) {}

std::vector<SubmixGroup> LoadSubmixGroups(const ParamEntryPtr& sounds, const ParamEntryPtr& vehicleClass) {
  std::vector<SubmixGroup> groups;
  if (sounds.IsNull() || !sounds->IsClass()) return groups;
  for (int i = 0; i < sounds->GetEntryCount(); i++) {
    const ParamEntryPtr cls = sounds->GetEntry(i);
    if (!cls->IsClass()) continue;
    SoundParsEx pars;
    const ParamEntryPtr sound = cls >> "sound";
    if (sound->IsError()) continue;
    if (sound->IsArray()) {
      ReadSoundPars(*sound, pars);
    } else if (vehicleClass.NotNull() && vehicleClass->IsClass()) {
      // The text names another entry of the vehicle's class.
      const ParamEntryPtr named = vehicleClass >> sound->GetValue().CStr();
      if (!named->IsError() && named->IsArray()) ReadSoundPars(*named, pars);
    }
    // Also catches a text that named no array entry, as pars was then never filled.
    if (pars.name.IsEmpty()) continue;
    if (!CompileSoundFormula(pars.frequencyExpression, cls, "frequency", "Error: Sound frequency expression: %s")) {
      continue;
    }
    if (!CompileSoundFormula(pars.volumeExpression, cls, "volume", "Error: Sound volume expression: %s")) continue;
    if (const ParamEntryPtr cone = cls->FindEntry("cone"); cone && cone->IsArray() && cone->GetSize() == 4) {
      // An array {10, 20, 30, 40} is stored as {30, 40, 10, 20}.
      static constexpr int kOrder[4] = {2, 3, 0, 1};
      for (int k = 0; k < 4; k++) pars.cone[k] = (*cone)[kOrder[k]].GetFloat();
      pars.hasCone = true;
    }
    const bool cone = pars.hasCone;
    AddToSubmixGroup(groups, std::move(pars), cone);
  }
  return groups;
}

std::vector<SubmixEventGroup> LoadSubmixEventGroups(const ParamEntryPtr& events) {
  std::vector<SubmixEventGroup> groups;
  if (events.IsNull() || !events->IsClass()) return groups;
  for (int i = 0; i < events->GetEntryCount(); i++) {
    const ParamEntryPtr cls = events->GetEntry(i);
    if (!cls->IsClass()) continue;
    SoundEventPars pars;
    const ParamEntryPtr sound = cls >> "sound";
    if (!sound->IsError()) ReadSoundPars(*sound, pars);
    if (pars.name.IsEmpty()) continue;
    pars.limit = armed_config::ReqFloat(cls, "limit");
    if (!CompileSoundFormula(pars.expression, cls, "expression", "Error: Sound event expression: %s")) continue;
    AddToSubmixGroup(groups, std::move(pars), false);
  }
  return groups;
}
