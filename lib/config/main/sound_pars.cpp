/*
 * Fills sound records from configuration arrays and saves or loads them through an archive. Both
 * readers forward to one template, which keeps volume and distance tied by a factor of 1000.
 */
#include "config/main/sound_pars.hpp"

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/strings/path_utils.hpp"

namespace {

// The items of a nested list or of an array entry, by index.
template <class Source>
bool ReadSoundParsFrom(const Source& source, int count, SoundPars& pars) {
  // Replacing the whole record keeps no stale name or number from an earlier read.
  if (count < 3) {
    pars = SoundPars();
    return false;
  }
  pars.name = NormalizeSoundName(source[0].GetValue());
  pars.vol = source[1].GetFloat();
  pars.freq = source[2].GetFloat();
  if (count > 3) {
    pars.distance = source[3].GetFloat();
    // This overwrites the volume read above: {name, 2, 1, 500} ends with vol 0.5, the same pair
    // that {name, 0.5, 1} reaches through the other branch.
    pars.vol = pars.distance * 0.001f;
  } else {
    pars.distance = pars.vol * 1000.0f;
  }
  pars.volRnd = 0.05f;
  pars.freqRnd = 0.0f;
  return true;
}

}  // namespace

// Loading leaves distance as it was, and a failure leaves the fields after it untouched.
LSError SoundPars::Serialize(ParamArchive& ar) {
  LSError result = ar.Serialize("name", name, 1);
  if (result != LSOK) return result;
  if ((result = ar.Serialize("vol", vol, 1)) != LSOK) return result;
  if ((result = ar.Serialize("freq", freq, 1)) != LSOK) return result;
  if ((result = ar.Serialize("volRnd", volRnd, 1)) != LSOK) return result;
  return ar.Serialize("freqRnd", freqRnd, 1);
}

bool ReadSoundPars(const IParamArrayValue& item, SoundPars& pars) {
  return ReadSoundParsFrom(item, item.GetItemCount(), pars);
}

bool ReadSoundPars(const ParamEntry& entry, SoundPars& pars) {
  return ReadSoundParsFrom(entry, entry.GetSize(), pars);
}
