#include "script_commands/vehicle_crew_commands.hpp"

#include <strings.h>

#include <vector>

#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/turret_functors.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

// object setVehicleAmmo fraction: every weapon position of an armed entity gets that fraction of
// its full magazines. Anything else is left alone.
GameValue& SetVehicleAmmoCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAIFull* entity = DynCast<EntityAIFull>(GetObjectFromValue(left))) SetVehicleAmmo(*entity, right.GetScalar());
  return result;
}

// vehicle setWeaponReloadingTime [gunner, weaponName, reloadTime]: true when a weapon of the
// gunner's turret took the reload state.
GameValue& SetWeaponReloadingTime(GameValue& result, GameState& state, const GameValue& left,
                                  const GameValue& right) {
  result = false;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 3) {
    state.SetError(EvalDim, {RStringCT(a.Size() < 3 ? "<3" : ">3"), RStringCT("3")});
    return result;
  }
  if (a[0].GetType() != OBJECT || a[1].GetType() != STRING || a[2].GetType() != SCALAR) return result;
  EntityAIFull* vehicle = DynCast<EntityAIFull>(GetObjectFromValue(left));
  Entity* gunner = DynCast<Entity>(GetObjectFromValue(a[0]));
  if (!vehicle) return result;
  const RStringCT name = a[1].GetString();
  result = vehicle->SetWeaponReloadingTime(gunner, name.CStr(), a[2].GetScalar());
  return result;
}

// clearWeaponCargoGlobal / clearMagazineCargoGlobal / clearBackpackCargoGlobal object: the
// cargo of a living armed entity is emptied on every machine; anything else is left alone.
template <EntityAI::CargoKind kKind>
GameValue& ClearCargoGlobal(GameValue& result, GameState&, const GameValue& argument) {
  Object* object = GetObjectFromValue(argument);
  if (!object || object->IsDead()) return result;
  if (EntityAI* entity = DynCast<EntityAI>(object)) entity->ClearCargoGlobal(kKind);
  return result;
}

// vehicle weaponDirection weaponName: where the first weapon of that class (letters compared
// without case) of the vehicle's primary gunner position points, as [east, north, up]; [0, 0, 0]
// for a null vehicle, one without a primary gunner position, or a weapon it does not carry.
GameValue& WeaponDirection(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Vector3 direction(0.0f, 0.0f, 0.0f);
  if (EntityAIFull* vehicle = DynCast<EntityAIFull>(GetObjectFromValue(left))) {
    TurretContext context;
    const RStringCT name = right.GetString();
    if (vehicle->GetPrimaryGunnerTurret(context) && context.weapons) {
      for (int slot = 0; slot < context.weapons->SlotCount(); slot++) {
        const WeaponType* weapon = context.weapons->magazineSlots[static_cast<size_t>(slot)].weapon.GetRef();
        if (weapon && strcasecmp(weapon->GetName().CStr(), name.CStr()) == 0) {
          direction = vehicle->GetWeaponDirection(context, slot);
          break;
        }
      }
    }
  }
  GameArrayType array;
  array.Add(GameValue(direction.x));
  array.Add(GameValue(direction.z));
  array.Add(GameValue(direction.y));
  result = GameValue(array);
  return result;
}

// vehicle loadMagazine [turret path, muzzle name, magazine name]: the turret at the path of child
// indices loads the first magazine of its weapons whose type has the name into the first slot
// whose muzzle has the name (letters compared without case), when it has a gunner. Anything
// not found does nothing.
GameValue& LoadMagazineCommand(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 3) {
    state.SetError(EvalDim, {RStringCT(a.Size() < 3 ? "<3" : ">3"), RStringCT("3")});
    return result;
  }
  if (a[0].GetType() != ARRAY || a[1].GetType() != STRING || a[2].GetType() != STRING) return result;
  const GameArrayType& pathValues = a[0].GetArrayConst();
  std::vector<int> path;
  for (int i = 0; i < pathValues.Size(); i++) {
    if (pathValues[i].GetType() != SCALAR) return result;
    path.push_back(static_cast<int>(pathValues[i].GetScalar()));
  }
  Transport* vehicle = DynCast<Transport>(GetObjectFromValue(left));
  Turret* turret = vehicle ? vehicle->GetTurretByPath(path.data(), static_cast<int>(path.size())) : nullptr;
  if (!turret || !turret->GetGunner()) return result;
  WeaponsState& weapons = turret->GetWeapons();
  const RStringCT muzzleName = a[1].GetString();
  const RStringCT magazineName = a[2].GetString();
  int slot = -1;
  for (int i = 0; i < weapons.SlotCount() && slot < 0; i++) {
    const MuzzleType* muzzle = weapons.Slot(i)->muzzle.GetRef();
    if (muzzle && strcasecmp(muzzle->GetName().CStr(), muzzleName.CStr()) == 0) slot = i;
  }
  int magazine = -1;
  for (size_t i = 0; i < weapons.magazines.size() && magazine < 0; i++) {
    const Magazine* m = weapons.magazines[i].GetRef();
    if (m && m->GetType() && strcasecmp(m->GetType()->GetName().CStr(), magazineName.CStr()) == 0) {
      magazine = static_cast<int>(i);
    }
  }
  if (slot >= 0 && magazine >= 0) vehicle->AttachMagazine(weapons, slot, magazine, false);
  return result;
}

constexpr int kCrewOperatorPriority = 4;

}  // namespace

void RegisterVehicleCrewCommands(GameState& state) {
  if (state.FindOperator("weapondirection")) return;
  state.NewOperator(OperatorCommandRecord(ARRAY, "weaponDirection", kCrewOperatorPriority, WeaponDirection, OBJECT,
                                          STRING, "vehicle", "weaponName",
                                          "Returns the direction in which the given weapon of the vehicle points, as "
                                          "[x, y, z] of the map.",
                                          "_direction = tank weaponDirection \"Cannon120\""));
  state.NewOperator(OperatorCommandRecord(NOTHING, "setVehicleAmmo", kCrewOperatorPriority, SetVehicleAmmoCommand,
                                          OBJECT, SCALAR, "object", "value",
                                          "Sets how much ammunition (compared to a full state defined by the vehicle "
                                          "type) the vehicle has. The value ranges from 0 to 1.",
                                          "player setVehicleAmmo 0"));
  state.NewOperator(OperatorCommandRecord(NOTHING, "loadMagazine", kCrewOperatorPriority, LoadMagazineCommand, OBJECT,
                                          ARRAY, "vehicle", "[turret path, weapon name, magazine name]",
                                          "Initiates the loading action on active weapon of the given turret.",
                                          "vehicle player loadMagazine [[0],\"m256\",\"20Rnd_120mmHE_M1A2\"]"));
  state.NewOperator(OperatorCommandRecord(
      BOOL, "setWeaponReloadingTime", kCrewOperatorPriority, SetWeaponReloadingTime, OBJECT, ARRAY, "vehicle",
      "[gunner, weaponName, reloadTime <0-1>]",
      "Set states and/or makes an action of/on weapon. ReloadTime goes from 0 to 1, where 1 is 100 percent of max "
      "reloading time. ",
      "_done = _vehicle setWeaponReloadingTime [gunner, , 0.5]"));
  state.NewFunction(FunctionCommandRecord(NOTHING, "clearWeaponCargoGlobal", ClearCargoGlobal<EntityAI::kCargoWeapons>,
                                          OBJECT, "unit", "Removes every weapon from the cargo of the vehicle, on every machine.",
                                          "clearWeaponCargoGlobal jeepOne"));
  state.NewFunction(FunctionCommandRecord(NOTHING, "clearMagazineCargoGlobal",
                                          ClearCargoGlobal<EntityAI::kCargoMagazines>, OBJECT, "unit",
                                          "Removes every magazine from the cargo of the vehicle, on every machine.",
                                          "clearMagazineCargoGlobal jeepOne"));
  state.NewFunction(FunctionCommandRecord(NOTHING, "clearBackpackCargoGlobal",
                                          ClearCargoGlobal<EntityAI::kCargoBackpacks>, OBJECT, "unit",
                                          "Removes every backpack from the cargo of the vehicle, on every machine.",
                                          "clearBackpackCargoGlobal jeepOne"));
}
