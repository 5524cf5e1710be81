/*
 * Lets a script fire a named muzzle of an armed entity. Both forms of the operator end in
 * FireWithNames, which packs the names into a FireTurretWeapon and sends it over the entity's
 * turrets. That functor finds the slot, loads the magazine if asked, then fires on this machine or
 * asks the owner over the network.
 */
#include "script_commands/weapon_fire_commands.hpp"

#include <strings.h>

#include <string>

#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"

namespace {

bool SameNameNoCase(const RStringCT& a, const RStringCT& b) { return strcasecmp(a.CStr(), b.CStr()) == 0; }

RStringCT FireArgumentCount(int n) { return RStringCT(std::to_string(n).c_str()); }

// The first carried magazine of the class, null when none.
Magazine* FirstMagazineOfClass(WeaponsState& weapons, const RStringCT& name) {
  // List order decides between several of the same class, whatever rounds they hold. Empty entries
  // and magazines without a type are skipped. The pointer is borrowed from the list's Ref.
  for (const Ref<Magazine>& magazine : weapons.magazines) {
    if (magazine && magazine->GetType() && SameNameNoCase(magazine->GetType()->GetName(), name)) {
      return magazine.GetRef();
    }
  }
  return nullptr;
}

void FireWithNames(const GameValue& unit, const RStringCT& muzzle, const RStringCT& mode, const RStringCT& magazine) {
  EntityAIFull* entity = DynCast<EntityAIFull>(GetObjectFromValue(unit));
  if (!entity) return;
  FireTurretWeapon fire(muzzle, mode, magazine);
  entity->ForEachTurret(fire);
}

GameValue& FireMuzzle(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  FireWithNames(left, right.GetString(), RStringCT(), RStringCT());
  return result;
}

// [muzzle], [muzzle, mode] or [muzzle, mode, magazine], every item a string.
GameValue& FireMuzzleModeMagazine(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() < 1 || a.Size() > 3) {
    state.SetError(EvalDim, {FireArgumentCount(a.Size()), FireArgumentCount(3)});
    return result;
  }
  // Items the script leaves out stay default-constructed, the same values FireMuzzle passes for
  // mode and magazine.
  RStringCT names[3];
  for (int i = 0; i < a.Size(); i++) {
    if (a[i].GetType() != STRING) {
      state.TypeError(STRING, a[i].GetType());
      return result;
    }
    names[i] = a[i].GetString();
  }
  FireWithNames(left, names[0], names[1], names[2]);
  return result;
}

constexpr int kWeaponFireOperatorPriority = 4;

}  // namespace

bool FireTurretWeapon::operator()(EntityAIFull& entity, TurretContext& context) {
  // False lets the walk go on to the next position.
  if (!context.weapons) return false;
  WeaponsState& weapons = *context.weapons;
  for (int i = 0; i < weapons.SlotCount(); i++) {
    MagazineSlot& slot = weapons.magazineSlots[static_cast<size_t>(i)];
    if (!slot.muzzle || !SameNameNoCase(slot.muzzle->GetName(), muzzle_)) continue;
    // A muzzle can fill several slots that differ in mode, so a mismatch moves on to the next slot
    // instead of giving up.
    if (mode_.GetLength() > 0 && (!slot.weaponMode || !SameNameNoCase(slot.weaponMode->GetName(), mode_))) continue;
    if (magazine_.GetLength() > 0) {
      // When no such magazine is carried, the muzzle goes on with what it already holds.
      if (Magazine* magazine = FirstMagazineOfClass(weapons, magazine_)) {
        weapons.LoadMagazineIntoMuzzle(&entity, slot.muzzle.GetRef(), magazine);
      }
    }
    // Read after the loading step, so the check below sees the new magazine.
    const Magazine* loaded = slot.magazine.GetRef();
    const MagazineType* type = loaded ? loaded->GetType() : nullptr;
    // With a capacity of 30 and 0 rounds left nothing is fired; with a capacity of 0 the rounds
    // are not looked at.
    if (loaded && (!type || type->count < 1 || loaded->GetAmmo() > 0)) {
      entity.SelectWeaponOf(context, i);
      if (entity.IsPositionLocal(context)) {
        fired_ = entity.FireWeapon(context, i, nullptr);
      } else {
        GetNetworkManager()->AskForFireWeapon(&entity, context.turret, i);
        // Means that the request was sent; the owner's outcome is not known here.
        fired_ = true;
      }
    }
    // Reached with an empty magazine too, so a later position with the same muzzle is not tried.
    return true;
  }
  return false;
}

void RegisterWeaponFireCommands(GameState& state) {
  // One check covers both records below, which share the name and differ in the right operand:
  // STRING or ARRAY.
  if (state.FindOperator("fire")) return;
  state.NewOperator(OperatorCommandRecord(NOTHING, "fire", kWeaponFireOperatorPriority, FireMuzzle, OBJECT, STRING,
                                          "unit", "muzzle", "The unit fires the muzzle of its weapons.",
                                          "player fire \"SampleRifle\""));
  state.NewOperator(OperatorCommandRecord(NOTHING, "fire", kWeaponFireOperatorPriority, FireMuzzleModeMagazine, OBJECT,
                                          ARRAY, "unit", "[muzzle, mode, magazine]",
                                          "The unit fires the muzzle in the mode, loading the magazine first.",
                                          "player fire [\"SampleRifle\", \"Single\", \"SampleRifleMag\"]"));
}
