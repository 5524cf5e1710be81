#pragma once

// The background cutscene of a world: the intro section of one of the world's cutscene
// missions ("CfgWorlds" >> world >> "cutscenes"), played in the intro mode on that world. A
// world without cutscenes (or the "skipintro" option) shows the plain world of the landscape.
//
// Main thread only.

#include <string>

// True when a cutscene was started on the world.
bool PlayBackgroundCutscene(const std::string& worldName);
