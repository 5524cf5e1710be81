#pragma once

// The shortcut keys of the player's actions while no in-game interface offers its action menu:
// an action offered to the player (by the vehicle he sits in, then by his own soldier, then, on
// foot, by the entities within 50 m of him) whose type's shortcut went down this frame is
// started as the menu would start it.
//
// Main thread only.

class World;

// True when an action was started (at most one per frame).
bool PerformActionShortcuts(World& world);
