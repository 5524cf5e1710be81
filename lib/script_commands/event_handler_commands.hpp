#pragma once

// Script commands on an entity's own event handlers: "addEventHandler" appends a handler (code
// or its text) to the entity's list of an event kind, named as the handlers' kinds are
// ("Killed", "Hit", "HandleHeal", ...; any case), and answers its index in that list;
// "removeAllEventHandlers" empties the entity's list of a kind; "addMPEventHandler" does the same
// as "addEventHandler" for the lists of multiplayer handlers ("MPKilled", "MPHit", "MPRespawn").
// An object that is no AI entity, or an unknown kind, gives -1 and changes nothing.
// "addAction" adds a script action to the entity's action menu and answers its identifier;
// "removeAction" removes one by identifier.
//
// RegisterEventHandlerCommands adds them to a game state; a state that has them already is left
// as it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterEventHandlerCommands(GameState& state);
