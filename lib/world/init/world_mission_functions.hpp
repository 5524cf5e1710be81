#pragma once

// The world's answers to the mission model: installed by the world at construction and taken
// back at its destruction, so that whatever loads a mission while a world exists builds it in
// that world.

#include <memory>

class MissionWorldFunctions;
class World;

std::unique_ptr<MissionWorldFunctions> MakeWorldMissionFunctions(World& world);
