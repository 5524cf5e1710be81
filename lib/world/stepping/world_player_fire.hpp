#pragma once

// The player's weapon on foot, as the in-game interface's firing step makes it: the default
// action ("DefaultAction", the left mouse button of the default controls) fires the soldier's
// selected weapon in its current mode at the locked target (none until targets can be locked):
// once per press, and for as long as it is held when the mode fires automatically. A charge,
// pipe bomb or mine in the selected slot is placed through its "UseMagazine" action instead.
// Reloading is the "LoadMagazine" actions' shortcut ("ReloadMagazine"), which the action
// shortcuts start.
//
// Main thread only.

class World;

// One step: true when the weapon was fired (or the charge's action started) in it. Nothing
// without a local player on foot who may act now (input on, no scripted camera), or for a dead
// one.
bool StepPlayerFire(World& world);
