#pragma once

// Script commands over triggers and the effects that triggers and waypoints share:
// "createTrigger" and "createGuardedPoint", the trigger setters ("setTriggerArea",
// "setTriggerActivation", "setTriggerTimeout", "setTriggerStatements", "setTriggerText",
// "setTriggerType", "triggerAttachObject", "triggerAttachVehicle"), their getters
// ("triggerArea", "triggerActivation", "triggerTimeout", "triggerStatements", "triggerText",
// "triggerType", "triggerAttachedVehicle", "triggerActivated", "list") and the effect setters
// ("setEffectCondition", "setSoundEffect", "setMusicEffect", "setTitleEffect").
//
// A value that is not a trigger is no error: setters leave it alone, getters give their empty
// answer. A malformed argument records DIM or TYPE and changes nothing. Only createTrigger
// tells other machines (it announces the new entity); the setters change this machine's
// trigger alone.
//
// RegisterTriggerCommands adds them to a game state; a state that has them already is left as
// it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterTriggerCommands(GameState& state);
