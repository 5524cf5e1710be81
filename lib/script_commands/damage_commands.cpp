#include "script_commands/damage_commands.hpp"

#include <cmath>

#include "entity/damage/damage_services.hpp"
#include "entity/object.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

GameValue& SetObjectDamage(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Object* object = GetObjectFromValue(left);
  const float value = right.GetScalar();
  if (!object || !std::isfinite(value)) return result;
  if (object->IsLocal()) {
    object->SetDamageWithEffects(value);
  } else {
    GDamageServices().AskForSetDamage(*object, value);
  }
  return result;
}

GameValue& ObjectDamage(GameValue& result, GameState&, const GameValue& arg) {
  const Object* object = GetObjectFromValue(arg);
  return result = object ? object->GetTotalDamageClamped() : 0.0f;
}

// Only this machine's copy changes: the owner of a remote entity keeps its own flag.
GameValue& AllowEntityDamage(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (auto* entity = DynCast<EntityAI>(GetObjectFromValue(left))) entity->allowDamage = right.GetBool();
  return result;
}

constexpr int kDamageOperatorPriority = 4;

}  // namespace

void RegisterDamageCommands(GameState& state) {
  if (state.FindOperator("setDamage")) return;
  state.NewOperator(OperatorCommandRecord(NOTHING, "setDamage", kDamageOperatorPriority, SetObjectDamage, OBJECT,
                                          SCALAR, "object", "damage", "Set the object's total damage (1 destroys it).",
                                          "truck1 setDamage 1"));
  for (const char* name : {"allowDamage", "allowDammage"}) {
    state.NewOperator(OperatorCommandRecord(NOTHING, name, kDamageOperatorPriority, AllowEntityDamage, OBJECT, BOOL,
                                            "object", "allow", "Whether the armed entity takes damage.",
                                            "truck1 allowDamage false"));
  }
  state.NewFunction(FunctionCommandRecord(SCALAR, "damage", ObjectDamage, OBJECT, "object",
                                          "The object's total damage (0 intact to 1 destroyed)."));
}
