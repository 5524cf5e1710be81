#pragma once

// The world's answers to the player and world-list commands (script_commands/ai/
// player_world_services.hpp): installed while the world exists. Main thread only.

class World;

void InstallPlayerWorldServices(World& world);
// Puts the previous services back when the world's are still installed.
void RemovePlayerWorldServices(World& world);
