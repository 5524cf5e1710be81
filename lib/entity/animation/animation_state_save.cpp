// The animation-source state pairs of an entity in a save archive.

#include <cstdio>

#include "config/archive/param_archive.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/visual_state.hpp"

namespace {

constexpr int kPairVersion = 1;
// The wanted phase's key ends in a blank: saves carry it so. The text form of a save cannot
// hold a blank in a key (the parser ends the name there), so a text save read back names it
// without the blank.
constexpr const char* kPhaseKey = "phase";
constexpr const char* kWantedKey = "phaseWanted ";
constexpr const char* kWantedKeyOfText = "phaseWanted";

LSError SerializePair(ParamArchive& ar, AnimationSourceValue& pair) {
  if (LSError e = ar.SerializeFloatDef(kPhaseKey, pair.phase, kPairVersion, 0.0f)) return e;
  const bool fromText = !ar.IsSaving() && !ar.HasEntry(kWantedKey) && ar.HasEntry(kWantedKeyOfText);
  return ar.SerializeFloatDef(fromText ? kWantedKeyOfText : kWantedKey, pair.phaseWanted, kPairVersion, 0.0f);
}

}  // namespace

LSError SerializeAnimationStates(ParamArchive& ar, const char* name, AutoArray<AnimationSourceValue>& pairs) {
  if (ar.IsSaving()) {
    if (pairs.Size() == 0) return LSOK;
  } else if (ar.GetPass() != ParamArchive::PassFirst) {
    return LSOK;
  }
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) {
    // An archive without the pairs leaves them as the type started them.
    return ar.IsSaving() ? ar.OnError(ParamArchive::NoEntryError(), name) : LSOK;
  }
  int items = pairs.Size();
  LSError result = child.Serialize("items", items, 0);
  for (int i = 0; result == LSOK && i < items; i++) {
    char itemName[32];
    std::snprintf(itemName, sizeof(itemName), "Item%d", i);
    ParamArchive sub;
    if (!child.OpenSubclass(itemName, sub)) {
      result = child.OnError(ParamArchive::NoEntryError(), itemName);
      break;
    }
    // Pairs beyond the type's count are read into a scratch pair and dropped.
    AnimationSourceValue scratch;
    result = SerializePair(sub, i < pairs.Size() ? pairs[i] : scratch);
    child.CloseSubclass(sub);
  }
  ar.CloseSubclass(child);
  return result;
}
