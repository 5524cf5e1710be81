#pragma once

// The player's actions: what is offered to him (by the vehicle he sits in, then by his own
// soldier, then, on foot, by the entities within 50 m of him), the shortcut keys that start one
// of them, and the action menu that lists them and starts the chosen one. Both start an action
// as the soldier's `StartUIAction`.
//
// Main thread only.

#include <vector>

class ActionMenu;
class AIBrain;
class RadioMenu;
struct RadioMenuItem;
class EntityAI;
class UIActions;
class World;

// The actions offered to the world's local player person; false (and nothing added) when there
// is none or input is off. `person` and `unit` get his soldier and its brain.
bool CollectPlayerActions(World& world, UIActions& actions, EntityAI*& person, AIBrain*& unit);

// True when an action was started (at most one per frame).
bool PerformActionShortcuts(World& world);

// One step of the action menu: when a previous, next or action key went down this frame, its
// rows become the player's actions with their menu texts (those without a text are left out)
// and the key moves, opens or chooses; a chosen row's action is started. True when an action
// was started. Without a player (or with input off) the menu closes.
bool StepActionMenu(World& world, ActionMenu& menu);

// The radio channels the player may call: while his unit leads its group, each channel ALPHA ..
// JULIET of the mission's triggers that is not "null" and not spent (active and not repeating),
// with the text of its first such trigger (a '@' text localised; an empty text gives the
// channel's name). None without a player or with input off.
void CollectRadioItems(World& world, std::vector<RadioMenuItem>& items);

// One step of the radio menu: its rows become the channels the player may call, and the number
// keys pressed this frame open it, choose a channel (its triggers are activated,
// ActivateRadioTriggers) or close it. The activation called, else 0.
int StepRadioMenu(World& world, RadioMenu& menu);
