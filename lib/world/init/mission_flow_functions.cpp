#include "world/init/mission_flow_functions.hpp"

#include "world/world.hpp"

namespace {

MissionFlowFunctions& DefaultFunctions() {
  static MissionFlowFunctions functions;
  return functions;
}

MissionFlowFunctions* gFunctions = nullptr;

}  // namespace

void MissionFlowFunctions::ShowObjectViewer(const std::string& model) {
  if (TheWorld) TheWorld->ViewModelFile(model.c_str(), "house");
}

MissionFlowFunctions& GetMissionFlowFunctions() { return gFunctions ? *gFunctions : DefaultFunctions(); }

MissionFlowFunctions* SetMissionFlowFunctions(MissionFlowFunctions* functions) {
  MissionFlowFunctions* previous = gFunctions ? gFunctions : &DefaultFunctions();
  gFunctions = functions;
  return previous;
}
