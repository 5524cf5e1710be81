#pragma once

// The world's answers to the script object commands (script_commands/objects/
// script_world_services.hpp): installed while the world exists. Main thread only.

class World;

void InstallScriptWorldServices(World& world);
// Puts the previous services back when the world's are still installed.
void RemoveScriptWorldServices(World& world);
