#pragma once

// The mission of a mission bank played as a single mission: the bank's mission found by the
// path start-up gave (the bank's folder on disk followed by its prefix, "name.island\") or by
// the class name its configuration lists ("CfgMissions" >> "Missions"), loaded from its
// "mission.sqm", and started behind the mission loading screen on its island the way the intro
// is started, in the single-mission mode (the mission's init scripts run; the world simulates
// it under the main display).
//
// A mission that cannot start (no mission named, a folder name naming no island, an island the
// configuration does not know, no "mission.sqm", a file that does not load) gives one warning
// line (the report and standard error; a message box where a warning display is installed)
// and changes nothing of the world: the caller goes on to the intro.
//
// Main thread only; needs the world.

#include <string>

// True when the mission started.
bool PlayBankMission(const std::string& mission);

// The single mission's initialisation scripts, run by the world's mission start (mode 1) once
// its objects have their variable names: the view fades in from black, then the mission
// folder's "init.sqf" runs as a VM script and its "init.sqs" as a sequential script (empty
// argument), each at once and only when the file exists, both in the mission's variable space.
// Without a known mission folder only the fade runs.
void RunSingleMissionInitScripts();

// The intro's initialisation scripts, run once the program's start has loaded an intro (world
// mode "INTRO"): the title effect is reset, then the mission folder's "initintro.sqf" runs as a
// VM script and its "initintro.sqs" as a sequential script (empty argument), each at once and
// only when the file exists, both in the mission's variable space. Nothing without a world in
// intro mode or without a known mission folder.
void RunIntroInitScripts();
