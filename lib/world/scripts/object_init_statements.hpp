#pragma once

// How the world turns an object into the script value that its initialisation statements see
// as "this" and that the mission's named objects are stored as. The default is the OBJECT value
// of the script command library (script_commands/game_data_object.hpp).
//
// Main thread only.

#include "script/values/game_value.hpp"

class Object;

using ObjectScriptValueFunction = GameValue (*)(Object* object);

// Installs the conversion (null puts the default back); the previous one.
ObjectScriptValueFunction SetObjectScriptValueFunction(ObjectScriptValueFunction function);
GameValue ObjectScriptValue(Object* object);
