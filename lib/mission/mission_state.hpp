#pragma once

// The current mission: its world, name, campaign (or player profile), the missions folder
// inside the campaign, its parameters and display name, and the two description files of the
// campaign and mission folders (description.ext, parsed in the "parsing" namespace). The
// application shell's folder functions (GetCampaignDirectory, GetMissionDirectory) read the
// folders set here.
//
// Names that become folders may come from saves, servers and mission files. World and mission
// names go through the relative-path rule (no "..", no drive, no absolute start); campaign and
// missions folders, which may be the program's own absolute folders (a profile's), must not hold
// "..". A refused name gives the invalid-path report line and leaves the state unchanged.
//
// Main thread only.

#include "core/strings/rstring.hpp"

class ParamFile;

bool IsUserMission();
RStringCT GetCampaignBaseDirectory();
RStringCT GetMissionSubdirectory();
RStringCT GetMissionDisplayName();
RStringCT GetCurrentWorldName();
RStringCT GetCurrentMissionName();
RStringCT GetCurrentCampaign();
// GetCampaignDirectory() followed by the missions folder.
RStringCT GetMissionsDirectory();
// The profile folder of that player followed by "\", or empty when the player has none.
RStringCT GetUserDirectoryOf(const char* playerName);
RStringCT AddBackslash(const RStringCT& text);
// folder + "\missions\" + mission + "\".
RStringCT GetCampaignMissionDirectory(const RStringCT& campaignFolder, const RStringCT& mission);

ParamFile& CampaignDescription();
ParamFile& MissionDescription();

void SetMissionParameters(const RStringCT& parameters, const RStringCT& displayName);
void SetMissionSubdirectory(const RStringCT& subdirectory);
// With `reset` the world is reset first; then the campaign description is emptied and, for a
// non-empty directory, its string table and description.ext are loaded. False (nothing changed)
// for a directory the path rule refuses.
bool SetCampaignDirectory(bool userMission, const RStringCT& directory, bool reset);
bool SetCampaign(const RStringCT& name);
// Makes the mission current: its string table and description.ext from its folder.
bool SetMission(const RStringCT& world, const RStringCT& mission, const RStringCT& subdirectory,
                const RStringCT& parameters, const RStringCT& displayName, bool reset);
bool SetMission(const RStringCT& world, const RStringCT& mission, const RStringCT& subdirectory, bool reset);
bool SetMission(const RStringCT& world, const RStringCT& mission, bool reset);
// Sets only the campaign's name (a load puts back the campaign it saved; its folder comes with
// SetCampaignDirectory). False (nothing changed) for a name the path rule refuses.
bool SetCurrentCampaignName(const RStringCT& name);
// Whether SetCampaignDirectory and SetMission would take these names; a refused one gives the
// invalid-path report line.
bool MissionNamesAllowed(const RStringCT& campaign, const RStringCT& directory, const RStringCT& world,
                         const RStringCT& mission, const RStringCT& subdirectory);
class ParamEntry;
// From a class's "directory" of the form subfolder\mission.world; false when it has no "\" or
// no "." after the last one.
bool SetMissionFromDirectory(const ParamEntry& cls);

// Back to no campaign and no mission (tests).
void ResetMissionState();
