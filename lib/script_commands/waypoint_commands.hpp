#pragma once

// Script commands over a group's waypoints (a waypoint value is [group, index]):
//   [group, index] setWaypointType typeName: the waypoint's type; a group whose mission stands at
//     that waypoint, or has succeeded, takes it up again.
//   group setCurrentWaypoint [group, index]: the group's mission goes on at that waypoint of
//     its own, after the activation of the one it leaves.
//   group lockWP locked: true adds a waypoint lock, false removes one (a count); while locked
//     the group does not leave a waypoint it has completed.
//
// RegisterWaypointCommands adds them to a game state; a state that has them already is left as
// it is, so every World construction may call it.
//
// Main thread only.

class GameState;

void RegisterWaypointCommands(GameState& state);
