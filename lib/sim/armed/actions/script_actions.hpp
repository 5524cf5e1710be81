#pragma once

// One action a script added to an entity ("addAction"): offered in the entity's action list
// while its condition holds, performed by running its script with the entity, the caller, the
// identifier and the arguments. Main thread only.

#include "config/archive/param_archive.hpp"
#include "core/strings/rstring.hpp"
#include "script/values/game_value.hpp"

struct ScriptAction {
  int id = 0;
  RStringCT title;
  // A script file name (".sqf" runs scheduled, any other name sequential) or code text.
  RStringCT script;
  GameValue arguments;
  float priority = 1.5f;
  bool showWindow = true;
  bool hideOnUse = true;
  int shortcut = -1;
  // Empty: always offered.
  RStringCT condition;

  // The saved record (one item of the entity's "UserActions"): "id" (required), "text",
  // "script", "param", "priority", "showWindow", "hideOnUse", "shortcut" and "condition", each
  // left out at its saved default (0 for the priority, false for hiding on use).
  LSError Serialize(ParamArchive& ar);
};
