#include "world/scripts/vehicle_creation_commands.hpp"

#include "armed/vehicle_type_bank.hpp"
#include "script/evaluator/command_records.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_value.hpp"
#include "script_commands/game_data_object.hpp"
#include "world/locations/location_script.hpp"
#include "world/world.hpp"

namespace vehicle_creation_commands {

GameValue& CreateVehicle(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  result = CreateGameObject(nullptr);
  Vector3 position;
  if (!TheWorld || !GetWorldPosFromValue(right, position)) return result;
  const RStringCT name = left.GetString();
  if (name.IsEmpty()) return result;
  Ref<EntityType> type = VehicleTypes().New(name.CStr());
  if (!type) return result;
  Entity* entity = TheWorld->CreateNonAIEntityOfTypeWithID(type.GetRef(), "");
  if (!entity) return result;
  entity->SetPosition(position);
  TheWorld->AddVehicle(entity);
  result = CreateGameObject(entity);
  return result;
}

}  // namespace vehicle_creation_commands

void RegisterVehicleCreationCommands(GameState& state) {
  if (state.FindOperator("createvehicle")) return;
  state.NewOperator(OperatorCommandRecord(OBJECT, "createVehicle", 4, vehicle_creation_commands::CreateVehicle, STRING,
                                          ARRAY, "type", "position",
                                          "Create an empty object of given type at the given position.",
                                          "_source = \"#particlesource\" createVehicle getPos player", "", "1.34", "",
                                          "Object Manipulation"));
}
