#pragma once

// Selecting the current mission by its folder name (mission name, ".", world name) or by the
// path of a file inside its folder. Only the names are split here; making the mission current is
// the mission state's work.
//
// Main thread only.

#include "core/strings/rstring.hpp"

// Longest folder name and path accepted (characters, without the terminator); longer ones are
// refused.
constexpr int kMaxMissionFolderName = 255;
constexpr int kMaxMissionFilePath = 271;

// The mission of folder `name` inside `parent`; false, nothing changed, without a ".".
bool SelectMission(const RStringCT& name, const RStringCT& parent);
// The same inside "missions\".
bool SelectMission(const RStringCT& name);
// The mission whose folder holds the file at `path`, and the campaign that folder belongs to.
bool SelectMissionFromPath(const RStringCT& path);

// The campaign state's names of the current campaign, battle and mission (cleared when a mission
// is selected from a path).
struct CampaignStateNames {
  RStringCT campaign;
  RStringCT battle;
  RStringCT mission;
};
CampaignStateNames& CurrentCampaignStateNames();
