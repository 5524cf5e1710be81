/*
 * Defines the CONTROL script type's record, the handle pointing to it and its creator.
 */
#include "script_commands/game_data_control.hpp"

GameData* CreateGameDataControl(ParamArchive*) { return new GameDataControl(); }

GameTypeType GTypeControl{"CONTROL", CreateGameDataControl, "Control", "Control", "Control UI object.", "General", 27};
constinit const GameType CONTROL(&GTypeControl);
