// Object damage commands: "object setDamage value" sets the object's total damage with its
// consequences (a destroyed object starts its destruction effects, a repaired one loses them) on
// the machine that simulates it, and asks that machine elsewhere; "damage object" reads the total
// (0 for nothing); "object allowDamage false" keeps an armed entity from taking damage.

#include <cmath>

#include "entity/damage/damage_services.hpp"
#include "entity/object.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/entity_ai.hpp"
#include "script_commands/tables/command_rows.hpp"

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

const FunctionRow kDamageFunctions[] = {
    {&SCALAR, "damage", ObjectDamage, &OBJECT, "object", "The object's total damage (0 intact to 1 destroyed)."},
};

const OperatorRow kDamageOperators[] = {
    {&NOTHING, "setDammage", 4, SetObjectDamage, &OBJECT, &SCALAR, "object", "damage",
     "Set the object's total damage (1 destroys it).", "truck1 setDammage 1"},
    {&NOTHING, "setDamage", 4, SetObjectDamage, &OBJECT, &SCALAR, "object", "damage",
     "Set the object's total damage (1 destroys it).", "truck1 setDamage 1"},
    {&NOTHING, "allowDamage", 4, AllowEntityDamage, &OBJECT, &BOOL, "object", "allow",
     "Whether the armed entity takes damage.", "truck1 allowDamage false"},
    {&NOTHING, "allowDammage", 4, AllowEntityDamage, &OBJECT, &BOOL, "object", "allow",
     "Whether the armed entity takes damage.", "truck1 allowDammage false"},
};

}  // namespace

CommandRows DamageCommandRows() {
  return {nullptr, 0, kDamageFunctions, RowCount(kDamageFunctions), kDamageOperators, RowCount(kDamageOperators)};
}
