/*
 * Supplies fixed name tables and shared texts, each built on the first call of its function and
 * then returned by pointer or reference, and turns a damage text into a destruction kind.
 */
#include "model/model_names.hpp"

#include <cstring>

const ValueNameEntry* GetAnimSourceAddressNames() {
  // The empty last entry marks the end, as callers get a pointer without a count.
  static const ValueNameEntry table[] = {{0, "Clamp"}, {1, "Loop"}, {2, "Mirror"}, {}};
  return table;
}

const ValueNameEntry* GetSpecialLevelKindNames() {
  static const ValueNameEntry table[] = {
      {0, "MemoryLevel"},
      {1, "GeometryLevel"},
      {2, "FireGeometryLevel"},
      {3, "ViewGeometryLevel"},
      {4, "ViewPilotGeometryLevel"},
      {5, "ViewGunnerGeometryLevel"},
      {6, "ViewCommanderGeometryLevel"},
      {7, "ViewCargoGeometryLevel"},
      {8, "LandContactLevel"},
      {9, "RoadwayLevel"},
      {10, "Paths"},
      {11, "Hitpoints"},
      {12, "Visual"},
      {},
  };
  return table;
}

const ModelClassTexts& GetModelClassTexts() {
  static const ModelClassTexts texts;
  return texts;
}

const PlacementTexts& GetPlacementTexts() {
  static const PlacementTexts texts;
  return texts;
}

int DestructionTypeFromText(const char* damage, bool modelHasName, float mass) {
  if (!modelHasName) return 0;
  static const struct {
    const char* text;
    int kind;
  } kKinds[] = {{"no", 0}, {"building", 1}, {"engine", 2}, {"tree", 3}, {"tent", 4}, {"wreck", 7}};
  for (const auto& k : kKinds) {
    // A null text matches nothing and falls through to the mass rule, as does one in different
    // letter case.
    if (damage && std::strcmp(damage, k.text) == 0) return k.kind;
  }
  // An unmatched text with mass 9999 gives 3, and with exactly 10000 gives 1.
  return mass < 10000.0f ? 3 : 1;
}
