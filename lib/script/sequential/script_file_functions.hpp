#pragma once

// How the script core finds the files that scripts and state-machine descriptions name. Names come from missions, saves and
// servers: every lookup goes through the script path rule (IsValidScriptPath: relative, no
// "..", no drive letter, no leading separator), so a script never opens a file outside the
// game's folders.
//
// The application installs its own lookup (mission, campaign and global script folders) at
// start-up; the default one accepts a valid relative name that exists in the mounted banks or
// on disk. Main thread only.

#include "core/strings/rstring.hpp"

class ScriptFileFunctions {
public:
  virtual ~ScriptFileFunctions() = default;
  // The file to open for a sequential script name, or empty (refusals and misses are logged).
  virtual RStringCT FindScript(const RStringCT& name);
  // The file to open for an FSM description name, or empty (refusals are logged).
  virtual RStringCT FindFSM(const RStringCT& name);
};

// Never null.
extern ScriptFileFunctions* GScriptFileFunctions;
// Installs `functions` (null restores the default); the previous one.
ScriptFileFunctions* SetScriptFileFunctions(ScriptFileFunctions* functions);
