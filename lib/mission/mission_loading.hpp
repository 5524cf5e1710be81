#pragma once

// Loading one section of the current mission folder's "mission.sqm" ("Mission", "Intro",
// "OutroWin" or "OutroLoose") into CurrentTemplate, and whether the result can be played.
//
// With mission parameters set (a file the mission wizard writes), its values become local script
// variables that expressions in the mission file can read, and the "Mission" section is patched
// from the same file: add-ons, units of existing groups, new groups and empty vehicles.
//
// The loader does not touch the world: the caller hands the template to the world or the
// session. Its only other effect is the player side. Every failure after the file is chosen
// clears the template. Main thread only.

#include "core/strings/rstring.hpp"

bool LoadMissionSection(const RStringCT& section, bool allowNoPlayer, bool quiet, bool acceptEmpty);
bool LoadIntro(bool quiet);
bool LoadMission(bool allowNoPlayer, bool quiet, bool acceptEmpty);
// The outro loader of the game flow (installed at start-up): clears the template, then loads the
// section quietly, refusing an empty template or one without a player; true when the template
// then holds anything.
bool LoadOutroSection(const char* section);

// Group paths of the parameters file: "Group.<side>.<faction>.<category>.<group>".
bool IsGroupPath(const char* type);
// CfgGroups >> side >> faction >> category >> group of a group path; null when it has not five
// parts or a class is missing.
class ParamEntryPtr;
ParamEntryPtr FindGroupClass(const char* path);
