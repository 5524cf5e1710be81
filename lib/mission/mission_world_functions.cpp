#include "mission/mission_world_functions.hpp"

namespace {
MissionWorldFunctions* gCurrent = nullptr;

// Made on first use, so that templates built by static initialisers find it.
MissionWorldFunctions& DefaultFunctions() {
  static MissionWorldFunctions functions;
  return functions;
}
}  // namespace

MissionWorldFunctions& GMissionWorldFunctions() { return gCurrent ? *gCurrent : DefaultFunctions(); }

MissionWorldFunctions* SetMissionWorldFunctions(MissionWorldFunctions* functions) {
  MissionWorldFunctions* previous = &GMissionWorldFunctions();
  gCurrent = functions;
  return previous;
}
