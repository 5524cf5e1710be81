#pragma once

// The name tables and shared texts of the model units, built before the program starts and
// freed after it ends: the animation source address modes, the special level kinds, the texts
// a model's "class", damage and placement properties are compared with, and the world clock's
// units. Side names are the configuration's own table (GetSideNames).

#include "config/strings/enum_names.hpp"
#include "core/strings/rstring_pool.hpp"

// "Clamp" 0, "Loop" 1, "Mirror" 2 (the sourceAddress key of model animation classes).
const ValueNameEntry* GetAnimSourceAddressNames();
// "MemoryLevel" 0 ... "Visual" 12.
const ValueNameEntry* GetSpecialLevelKindNames();

// Model class texts.
struct ModelClassTexts {
  RStringPooled house{"house"};
  RStringPooled road{"road"};
  RStringPooled forest{"forest"};
  RStringPooled bushSoft{"bushsoft"};
  RStringPooled bushHard{"bushhard"};
  RStringPooled treeSoft{"treesoft"};
  RStringPooled treeHard{"treehard"};
};
const ModelClassTexts& GetModelClassTexts();

// Placement texts of geometry levels.
struct PlacementTexts {
  RStringPooled placement{"placement"};
  RStringPooled slope{"slope"};
  RStringPooled slopeZ{"slopez"};
  RStringPooled slopeX{"slopex"};
  RStringPooled slopeLandContact{"slopelandcontact"};
};
const PlacementTexts& GetPlacementTexts();

// Destruction kinds of the damage texts: "no" 0, "building" 1, "engine" 2, "tree" 3, "tent" 4,
// "wreck" 7. A model without a name gives 0; an unknown text gives 3 below a mass of 10000,
// else 1.
int DestructionTypeFromText(const char* damage, bool modelHasName, float mass);

// The world clock's units as fractions of a year.
constexpr float kOneHour = 1.0f / 8760.0f;
constexpr float kOneMinute = kOneHour / 60.0f;
constexpr float kOneSecond = kOneMinute / 60.0f;
