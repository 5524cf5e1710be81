#pragma once

// Script commands over the player's colour teams: "assignedTeam" gives the team of a vehicle's
// commander within the player's group.
//
// RegisterTeamCommands adds them to a game state; a state that has them already is left as it
// is, so every World construction may call it.
//
// Main thread only.

class AIBrain;
class Entity;
class GameState;
class RStringCT;

void RegisterTeamCommands(GameState& state);
// The colour team name of the vehicle's commander when the world has a player unit with a
// group and the commander is in that group; false (nil) otherwise. A team index the table does
// not hold gives the empty name.
bool AssignedTeamName(const Entity* vehicle, RStringCT& out);
