#pragma once

// The unions of types the module's command rows declare, each built once from two type
// constants (the left one first).

#include "script/types/game_type.hpp"

extern const GameType BOOL_SCALAR;      // BOOL|SCALAR
extern const GameType STRING_ARRAY;     // ARRAY|STRING
extern const GameType SCALAR_ARRAY;     // ARRAY|SCALAR
extern const GameType CODE_STRING;      // STRING|CODE
extern const GameType NOTHING_SCALAR;   // SCALAR|NOTHING
extern const GameType OBJECT_GROUP;     // GROUP|OBJECT
extern const GameType OBJECT_ARRAY;     // ARRAY|OBJECT
extern const GameType TEXT_STRING;      // STRING|TEXT
