/*
 * Scripts fill vehicle cargo and set light brightness through these handlers. The three cargo
 * commands share one operand check, which yields the entity, a class name and a rounded count, or
 * makes the command do nothing. Weapons and magazines are looked up as types and added by a single
 * call with the count, while backpacks are entities, created and announced one at a time. The
 * light command stands apart and uses none of this.
 */
#include "script_commands/cargo_light_commands.hpp"

#include <cmath>

#include "entity/damage/damage_services.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/effects/objects/light_point_entity.hpp"

namespace {

// The creation kind by which the other machines are told of a backpack put into cargo.
constexpr int kBackpackCreationKind = 5;

// The living armed entity and the [name, count] of a cargo command; false when either operand
// does not fit.
bool CargoOperands(const GameValue& left, const GameValue& right, EntityAI*& entity, RStringCT& name, int& count) {
  // The null test has to precede IsDead, which is called on the object itself.
  Object* object = GetObjectFromValue(left);
  if (!object || object->IsDead()) return false;
  // This output is written before the remaining checks, so after a false return it may already be
  // set; callers must use the outputs only on true.
  entity = DynCast<EntityAI>(object);
  if (!entity || right.GetType() != ARRAY) return false;
  const GameArrayType& a = right.GetArrayConst();
  // The size is tested first, so the element reads after it stay inside the array. A third element
  // makes the command do nothing.
  if (a.Size() != 2 || a[0].GetType() != STRING || a[1].GetType() != SCALAR) return false;
  const float number = a[1].GetScalar();
  // The count of a huge or non-finite number is no count at all.
  if (!std::isfinite(number) || std::fabs(number) > 1.0e6f) return false;
  name = a[0].GetString();
  // The limits above keep the value within the range of int, where the conversion is defined. 2.5
  // gives 2 and 3.5 gives 4. Negative counts pass through, so each caller has to deal with them.
  count = static_cast<int>(std::nearbyint(number));
  return true;
}

GameValue& AddWeaponCargoGlobal(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  EntityAI* entity = nullptr;
  RStringCT name;
  int count = 0;
  if (!CargoOperands(left, right, entity, name, count)) return result;
  // The Ref holds the type during the call below. It can be null, hence the test before GetRef.
  Ref<WeaponType> type = WeaponTypes().New(name.CStr());
  // The entire count goes over in one call; zero and negative counts are dropped here.
  if (type.NotNull() && count > 0) entity->AddWeaponCargoGlobal(type.GetRef(), count);
  return result;
}

// Same path as for weapons, with the name looked up among the magazine types.
GameValue& AddMagazineCargoGlobal(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  EntityAI* entity = nullptr;
  RStringCT name;
  int count = 0;
  if (!CargoOperands(left, right, entity, name, count)) return result;
  Ref<MagazineType> type = MagazineTypes().New(name.CStr());
  if (type.NotNull() && count > 0) entity->AddMagazineCargoGlobal(type.GetRef(), count);
  return result;
}

// Needs no separate test for a positive count, because the loop does not run for zero or less.
GameValue& AddBackpackCargoGlobal(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  EntityAI* entity = nullptr;
  RStringCT name;
  int count = 0;
  if (!CargoOperands(left, right, entity, name, count)) return result;
  for (int i = 0; i < count; i++) {
    // The Ref keeps the new backpack alive until the cargo has been given it; it is released at
    // the end of each round.
    Ref<Entity> backpack(CreateVehicleByName(name.CStr(), nullptr, 0));
    // An unknown class makes nothing (reported by the creation); further tries would too.
    if (backpack.IsNull()) break;
    // Each backpack is announced separately and before it is stored: ["Pack", 2] creates two
    // entities and makes two such calls.
    GDamageServices().CreateVehicle(*backpack, kBackpackCreationKind, RStringCT(), -1);
    entity->AddBackpackCargo(backpack.GetRef());
  }
  return result;
}

// light setLightBrightness brightness: the light point of a light object; other objects, and a
// light object without its light, are left alone.
GameValue& SetLightBrightness(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The object and its light point are tested separately, because the object can exist without a
  // light.
  if (auto* light = DynCast<LightPointEntity>(GetObjectFromValue(left))) {
    if (LightPoint* point = light->GetLight()) point->SetBrightness(right.GetScalar());
  }
  return result;
}

constexpr int kOperatorPriority = 4;

}  // namespace

void RegisterCargoLightCommands(GameState& state) {
  // One name answers for all four commands, which are added together.
  if (state.FindOperator("addweaponcargoglobal")) return;
  state.NewOperator(OperatorCommandRecord(NOTHING, "addWeaponCargoGlobal", kOperatorPriority, AddWeaponCargoGlobal,
                                          OBJECT, ARRAY, "unit", "[weaponName, count]",
                                          "Add weapons to the cargo space of vehicles, on every machine.",
                                          "rearmTruckOne addWeaponCargoGlobal [\"M16\", 5]"));
  state.NewOperator(OperatorCommandRecord(NOTHING, "addMagazineCargoGlobal", kOperatorPriority,
                                          AddMagazineCargoGlobal, OBJECT, ARRAY, "unit", "[magazineName, count]",
                                          "Add magazines to the cargo space of vehicles, on every machine.",
                                          "rearmTruckOne addMagazineCargoGlobal [\"M16\", 5]"));
  state.NewOperator(OperatorCommandRecord(NOTHING, "addBackpackCargoGlobal", kOperatorPriority,
                                          AddBackpackCargoGlobal, OBJECT, ARRAY, "unit", "[packName, count]",
                                          "Add backpacks to the cargo space of vehicles, on every machine.",
                                          "rearmTruckOne addBackpackCargoGlobal [\"Pack\", 2]"));
  state.NewOperator(OperatorCommandRecord(NOTHING, "setLightBrightness", kOperatorPriority, SetLightBrightness,
                                          OBJECT, SCALAR, "light", "brightness", "Set brightness of light.",
                                          "light setLightBrightness 0.5"));
}
