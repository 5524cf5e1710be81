// Initialisation statements attached to objects ("setVehicleInit", "clearVehicleInit",
// "processInitCommands"). Main thread only.

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/object.hpp"
#include "net/messages/vehicle_init_message.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script_commands/game_data_object.hpp"
#include "world/scripts/object_init_statements.hpp"
#include "world/world.hpp"

namespace {

ObjectScriptValueFunction GObjectScriptValue = CreateGameObject;

}  // namespace

ObjectScriptValueFunction SetObjectScriptValueFunction(ObjectScriptValueFunction function) {
  ObjectScriptValueFunction previous = GObjectScriptValue;
  GObjectScriptValue = function != nullptr ? function : CreateGameObject;
  return previous;
}

GameValue ObjectScriptValue(Object* object) { return GObjectScriptValue(object); }

void World::AddObjectInitStatement(Object* object, const RStringCT& statement) {
  VehicleInitMessage entry;
  entry.object = object;
  entry.statement = statement;
  initStatements_.push_back(entry);
}

void World::RemoveObjectInitStatements(Object* object) {
  for (size_t i = initStatements_.size(); i-- > 0;) {
    if (initStatements_[i].object.GetLink() == object) {
      initStatements_.erase(initStatements_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void World::RunObjectInitStatements() {
  // The list is taken first: a statement that adds statements of its own leaves them for the
  // next run instead of growing the list being walked.
  std::vector<VehicleInitMessage> entries;
  entries.swap(initStatements_);

  // The statements share one variable space, but each runs in an evaluation context of its
  // own: an error ends its own statement only (a context keeps its first error, and a nested
  // evaluation in a context holding one runs nothing), so the next object's statement still
  // runs. The error stays with the failed statement's context instead of failing a script
  // that asked for the run.
  GameState& state = GGameState();
  GameVarSpace space(state.GetLocalVariables(), false);
  for (const VehicleInitMessage& entry : entries) {
    Object* object = entry.object.GetLink();
    if (object == nullptr) continue;  // deleted before its statements ran
    state.BeginContext(&space);
    state.VarSetLocal("this", ObjectScriptValue(object), false, true);
    state.Execute(entry.statement.CStr(), EvalOptions(), GetMissionNamespace());
    if (state.GetErrorCode() != EvalOK) {
      LogMessage("Initialisation statement of %s failed: %s", object->GetDebugName().CStr(), entry.statement.CStr());
    }
    state.EndContextKeepingErrors();
  }

  for (const VehicleInitMessage& entry : entries) {
    if (Object* object = entry.object.GetLink()) object->PostInit();
  }
  if (mode_ == kModeMultiplayer) {
    INetworkManager* network = GetNetworkManager();
    for (const VehicleInitMessage& entry : entries) {
      if (entry.object.GetLink() != nullptr) network->SendVehicleInit(entry);
    }
  }
}
