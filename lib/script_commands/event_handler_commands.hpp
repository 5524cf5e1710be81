#pragma once

// Script commands on an entity's action menu (the event handler commands are in the command
// tables, events/event_handler_commands.cpp):
// "addAction" adds a script action to the entity's action menu and answers its identifier;
// "removeAction" removes one by identifier.
//
// RegisterEventHandlerCommands adds them to a game state; a state that has them already is left
// as it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterEventHandlerCommands(GameState& state);
