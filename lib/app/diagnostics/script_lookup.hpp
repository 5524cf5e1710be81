#pragma once

// The shell's lookup of the script files that missions, saves and servers name, installed as
// the script core's (ScriptFileFunctions) at start-up: a sequential script's file is searched
// in the mission's folder, the campaign's "scripts\" folder and the global scripts folder
// (FindScript). The name is first normalised ("/" becomes "\", doubled separators and "."
// components go); a name that could leave those folders (a ".." component, a drive, an
// absolute path) is refused with the invalid-path report line. Main thread only.

#include "core/strings/rstring.hpp"

// The name with "\" as its only separator, no empty or "." components; a leading "\" (the
// data root) is kept, as is everything of a name that begins with "/" or "\\", which the
// lookup refuses whole.
RStringCT NormalizeScriptName(const char* name);

// Installs the shell's lookup as the script core's, with the configuration's scripts path
// ("scriptsPath") as the global scripts folder. Called by the start-up once the main
// configuration is complete; calling it again only refreshes the folder.
void InstallScriptLookup();
