#pragma once

// The AI units' answers to a soldier's AI control: the subgroup leader walks to the position
// of his subgroup's current command, every other unit to his place in the formation, each
// steering record built from the unit's own heading and the type's top speed. The world
// installs these for its lifetime.
//
// Main thread only.

#include <memory>

class SoldierAIServices;

std::unique_ptr<SoldierAIServices> MakeUnitSoldierServices();
