#pragma once

// The application's blocks of a crash report, prepared while the program runs: a crash only
// copies the last prepared text to the report (no formatting, no lock, no walk of lists that
// another thread may be changing).
//
//   crash info:  "Allocator: %s", "graphics:  %s", "resolution:  %dx%dx%d%s", "Addons:" with the
//                add-ons as "name in bank" in lines of at most 80 characters, "Mods: %s"
//   mission:     "file:     %s" (or "file:     %s (%s)" with the folder), "world:    %s", and
//                "campaign: %s", "battle:   %s", "mission:  %s" when not empty
//
// Prepare and Set run on the main thread; the Write functions on any thread, also inside a
// signal handler.

#include <string>
#include <vector>

// Builds the crash-info block from the engine, the allocator, the loaded add-ons (each "name
// in bank") and the folder names of the final mod list; without an engine the block is empty
// (WriteCrashInfoText answers false).
void PrepareCrashInfo(const std::vector<std::string>& addons, const std::vector<std::string>& mods);
// The mission lines of the current mission.
void SetCrashMissionContext(const std::string& mission, const std::string& folder, const std::string& world,
                            const std::string& campaign, const std::string& battle, const std::string& missionName);
// The texts as they stand (tests).
std::string CrashInfoText();
std::string CrashMissionContextText();

// Writes the prepared block to the descriptor; false (nothing written) when none is prepared.
bool WriteCrashInfoText(int file);
void WriteMissionContextText(int file);
