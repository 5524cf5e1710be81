#pragma once

// What a saved game records about the mission it belongs to: campaign, battle and mission
// names, the mission's folder and parameters, the island, the add-ons it needs and the
// difficulty's name. A save takes the mission's part from the current mission state (the
// add-ons are those of the started mission); a load reads the saved values back here and makes
// them the current mission again.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

struct SaveIdentity {
  RStringCT campaign;
  RStringCT battle;
  RStringCT mission;
  RStringCT difficulty;
  RStringCT worldName;
  AutoArray<RStringCT> addons;
  bool userMission = false;
  RStringCT directory;
  RStringCT subdirectory;
  RStringCT missionName;
  RStringCT missionParameters;
  RStringCT missionDisplayName;
  RStringCT filenameReal;
};

// One notice about a user file that failed to load, shown by the user-file message box.
struct UserFileNotice {
  RStringCT directory;
  RStringCT fileName;
  RStringCT message;
  bool flag = false;
};
