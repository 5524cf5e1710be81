#pragma once

// The world's answers to the time, date, weather and view distance commands, installed while
// the world exists.

class World;

void InstallEnvironmentServices(World& world);
void RemoveEnvironmentServices(World& world);
