#include "sim/armed/types/unit_name_tables.hpp"

namespace {

// Globals of the unit: constructed in this order before main, destroyed in reverse at exit.
const ValueNameEntry kSaveTypeNames[] = {
    {0, "Autosave"},  {1, "Usersave"},  {2, "Continue"},  {3, "Usersave2"}, {4, "Usersave3"},
    {5, "Usersave4"}, {6, "Usersave5"}, {7, "Usersave6"}, ValueNameEntry(),
};

const ValueNameEntry kGameModeNames[] = {
    {0, "NETWARE"}, {1, "ARCADE"}, {2, "INTRO"}, {1, "NORMAL"}, {1, "TRAINING"}, ValueNameEntry(),
};

const ValueNameEntry kTargetStateNames[] = {
    {0, "DESTROYED"}, {1, "ALIVE"}, {2, "ENEMYEMPTY"}, {3, "ENEMY"}, {4, "COMBAT"}, ValueNameEntry(),
};

}  // namespace

const ValueNameEntry* SaveTypeNames() { return kSaveTypeNames; }
const ValueNameEntry* GameModeNames() { return kGameModeNames; }
const ValueNameEntry* TargetStateNames() { return kTargetStateNames; }
