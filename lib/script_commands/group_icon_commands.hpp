#pragma once

// Script commands over how the map draws a group (GroupMarkers):
//   group addGroupIcon [iconClass, [offsetX, offsetY]]: a new icon of the "cfgGroupIcons" class;
//     returns its id.
//   group setGroupIcon [id, iconClass, [offsetX, offsetY]]: replaces the icon with that id.
//   group removeGroupIcon id: removes the icon with that id.
//   group setGroupIconParams [colour, text, scale, showIcon, showWaypoints, waypointColour]:
//     colours are [red, green, blue, alpha] of 0 .. 1; the items after the text are optional
//     and keep their current values when left out.
//
// RegisterGroupIconCommands adds them to a game state; a state that has them already is left as
// it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterGroupIconCommands(GameState& state);
