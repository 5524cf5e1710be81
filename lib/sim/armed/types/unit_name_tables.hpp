#pragma once

// Enum name tables of the weapon and world units that the world runtime reads: the save kinds
// the game modes and the target states. The tables are built before main and freed at exit in reverse order;
// names are looked up without case through FindEnumValue, which gives kEnumValueNotFound for a
// name not in the table.
//
// Main thread only.

#include "config/strings/enum_names.hpp"

// "Autosave" 0, "Usersave" 1, "Continue" 2, "Usersave2" 3 .. "Usersave6" 7.
const ValueNameEntry* SaveTypeNames();
// "NETWARE" 0, "ARCADE" 1, "INTRO" 2, "NORMAL" 1, "TRAINING" 1 (several names, one value).
const ValueNameEntry* GameModeNames();
// "DESTROYED" 0, "ALIVE" 1, "ENEMYEMPTY" 2, "ENEMY" 3, "COMBAT" 4: a target's state as a unit
// knows it, saved by name in a fire record ("fireInitState").
const ValueNameEntry* TargetStateNames();

// Time constants in fractions of a year (the world clock's unit).
namespace unit_time {
inline constexpr float kOneHour = 1.0f / 8760.0f;
inline constexpr float kOneMinute = kOneHour * (1.0f / 60.0f);
inline constexpr float kOneSecond = kOneMinute * (1.0f / 60.0f);
// 6 h 15 min.
inline constexpr float kSixFifteen = kOneMinute * 15.0f + kOneHour * 6.0f;
}  // namespace unit_time
