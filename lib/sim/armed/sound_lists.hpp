#pragma once

// Sound lists of the configuration types: the weighted sound list of ammunition and weapons
// (SoundProbab: sound parameters with a probability) and the two-level sound tables of the AI
// types (SoundGroup: per entry its own variants and its variants grouped by a sub-name).
//
// Main thread only.

#include "config/main/sound_pars.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

struct SoundProbab : SoundPars {
  float probability = 0.0f;
};
using SoundProbabList = AutoArray<SoundProbab>;

// Reads the required array `key` of the class, alternating entry names and probabilities
// {name1, p1, name2, p2, ...}: each name is another entry of the class, read as a sound array
// (required). An odd last item (a name without its probability) is ignored.
void LoadSoundProbabList(SoundProbabList& list, const ParamEntryPtr& cls, const char* key);
// The element x falls on: x is reduced by each probability but the last's in order, the first
// element after which x is not above 0 is chosen, else the last. Probabilities are not
// normalised. An empty list gives a shared empty sound.
const SoundPars& SelectSound(const SoundProbabList& list, float x);

// The shared empty sound.
const SoundPars& EmptySoundPars();

struct SoundGroupEntry {
  RStringCT name;
  AutoArray<SoundPars> sounds;
};
struct SoundGroup {
  RStringCT name;
  AutoArray<SoundPars> sounds;
  // Each sub-name once.
  AutoArray<SoundGroupEntry> entries;

  // The entry of the sub-name (without case); null when there is none.
  const SoundGroupEntry* FindEntry(const char* subName) const;
  // The sub-name's entry, added on first use.
  SoundGroupEntry& Entry(const RStringCT& subName);
};
using SoundGroupList = AutoArray<SoundGroup>;

// The group of that name (without case); null when there is none.
const SoundGroup* FindSoundGroup(const SoundGroupList& list, const char* name);

// The index of one of n variants for x in [0, 1): n = 1 gives 0; otherwise x * n - 0.5
// rounded half to even, limited to [0, n - 1].
int SoundVariantIndex(int n, float x);
// One variant of the list for x, null for an empty list.
const SoundPars* ChooseSoundVariant(const AutoArray<SoundPars>& sounds, float x);

// The lookup of the environment table: entry b of class a; else class b's own variants; else
// class a's own variants; else (and for an empty list) the fallback. x draws the variant.
const SoundPars& LookUpEnvironSound(const SoundGroupList& table, const char* a, const char* b,
                                    const SoundPars& fallback, float x);
// Entry b of class a, one of its variants; null in every other case.
const SoundPars* LookUpTableSound(const SoundGroupList& table, const char* a, const char* b, float x);
