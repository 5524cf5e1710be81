#include "world/init/mission_flow_functions.hpp"

namespace {

MissionFlowFunctions& DefaultFunctions() {
  static MissionFlowFunctions functions;
  return functions;
}

MissionFlowFunctions* gFunctions = nullptr;

}  // namespace

MissionFlowFunctions& GetMissionFlowFunctions() { return gFunctions ? *gFunctions : DefaultFunctions(); }

MissionFlowFunctions* SetMissionFlowFunctions(MissionFlowFunctions* functions) {
  MissionFlowFunctions* previous = gFunctions ? gFunctions : &DefaultFunctions();
  gFunctions = functions;
  return previous;
}
