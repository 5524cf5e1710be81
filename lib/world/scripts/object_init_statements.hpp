#pragma once

// How the world turns an object into the script value that its initialisation statements see
// as "this". The OBJECT script type belongs to the script command library, which installs its
// conversion at start-up; until one is installed the value is nil.
//
// Main thread only.

#include "script/values/game_value.hpp"

class Object;

using ObjectScriptValueFunction = GameValue (*)(Object* object);

// Installs the conversion (null puts the nil default back); the previous one.
ObjectScriptValueFunction SetObjectScriptValueFunction(ObjectScriptValueFunction function);
GameValue ObjectScriptValue(Object* object);
