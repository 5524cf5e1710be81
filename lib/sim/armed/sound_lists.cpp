/*
 * Reads weighted sound lists from configuration classes and picks sounds from them and from
 * two-level tables of named groups. The caller supplies the random number x, so the same table and
 * x give the same sound. Names are compared without case in a linear search, and the first match
 * wins. Picked sounds are references or pointers into the caller's list, the fallback or a shared
 * static, so they must not outlive a change to that list.
 */
#include "sim/armed/sound_lists.hpp"

#include <cmath>

#include "config/tree/param_value.hpp"
#include "core/strings/rstring.hpp"

void LoadSoundProbabList(SoundProbabList& list, const ParamEntryPtr& cls, const char* key) {
  list.Clear();
  const ParamEntryPtr array = cls >> key;
  if (!array->IsArray()) return;
  const int size = array->GetSize();
  list.Reserve(size / 2);
  // Pairs only: a name without its probability is left out.
  for (int i = 0; i + 1 < size; i += 2) {
    SoundProbab item;
    const RStringCT name = (*array)[i].GetValue();
    const ParamEntryPtr sound = cls >> name.CStr();
    // A name that is no sound array still enters the list with default parameters, so its
    // probability keeps its share of the draw.
    if (sound->IsArray()) ReadSoundPars(*sound, item);
    item.probability = (*array)[i + 1].GetFloat();
    list.Add(item);
  }
  list.Realloc(list.Size());
}

const SoundPars& EmptySoundPars() {
  static const SoundPars empty;
  return empty;
}

// With probabilities 0.5, 0.3 and 0.2, an x of 0.6 drops to 0.1, then to -0.2, and picks the
// second. The last probability is never read: that element takes whatever is left.
const SoundPars& SelectSound(const SoundProbabList& list, float x) {
  const int n = list.Size();
  if (n == 0) return EmptySoundPars();
  for (int i = 0; i < n - 1; i++) {
    x -= list[i].probability;
    if (!(x > 0.0f)) return list[i];
  }
  return list[n - 1];
}

const SoundGroupEntry* SoundGroup::FindEntry(const char* subName) const {
  for (const SoundGroupEntry& e : entries) {
    if (CompareNoCase(e.name.CStr(), subName) == 0) return &e;
  }
  return nullptr;
}

// The reference points into entries, so a later call that appends may invalidate it.
SoundGroupEntry& SoundGroup::Entry(const RStringCT& subName) {
  for (SoundGroupEntry& e : entries) {
    if (CompareNoCase(e.name.CStr(), subName.CStr()) == 0) return e;
  }
  SoundGroupEntry& added = entries.Append();
  added.name = subName;
  return added;
}

const SoundGroup* FindSoundGroup(const SoundGroupList& list, const char* name) {
  for (const SoundGroup& g : list) {
    if (CompareNoCase(g.name.CStr(), name) == 0) return &g;
  }
  return nullptr;
}

int SoundVariantIndex(int n, float x) {
  if (n <= 1) return 0;
  // nearbyint rounds half to even in the default rounding mode.
  const int i = static_cast<int>(std::nearbyint(x * static_cast<float>(n) - 0.5f));
  return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
}

const SoundPars* ChooseSoundVariant(const AutoArray<SoundPars>& sounds, float x) {
  const int n = sounds.Size();
  if (n == 0) return nullptr;
  return &sounds[SoundVariantIndex(n, x)];
}

const SoundPars& LookUpEnvironSound(const SoundGroupList& table, const char* a, const char* b,
                                    const SoundPars& fallback, float x) {
  const SoundGroup* groupA = FindSoundGroup(table, a);
  const AutoArray<SoundPars>* chosen = nullptr;
  if (groupA) {
    // A matching entry ends the search even when it holds no sounds; the result is then the
    // fallback, not the variants of b or a.
    if (const SoundGroupEntry* entry = groupA->FindEntry(b)) chosen = &entry->sounds;
  }
  if (!chosen) {
    if (const SoundGroup* groupB = FindSoundGroup(table, b)) chosen = &groupB->sounds;
  }
  if (!chosen && groupA) chosen = &groupA->sounds;
  const SoundPars* sound = chosen ? ChooseSoundVariant(*chosen, x) : nullptr;
  return sound ? *sound : fallback;
}

const SoundPars* LookUpTableSound(const SoundGroupList& table, const char* a, const char* b, float x) {
  const SoundGroup* group = FindSoundGroup(table, a);
  const SoundGroupEntry* entry = group ? group->FindEntry(b) : nullptr;
  // The group's own variants are not tried here, unlike in LookUpEnvironSound.
  return entry ? ChooseSoundVariant(entry->sounds, x) : nullptr;
}
