#pragma once

// The game's main configuration: the one configuration tree assembled from the core and add-on
// banks at start-up ("CfgWorlds", "CfgVehicles", ...), read by every subsystem afterwards.
//
// Created on first use and never destroyed, so exit-time code may still read it. Main thread
// only.

class ParamFile;

ParamFile& MainConfig();
