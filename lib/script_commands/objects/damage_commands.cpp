// Object damage commands: "object setDamage value" sets the object's total damage with its
// consequences (a destroyed object starts its destruction effects, a repaired one loses them) on
// the machine that simulates it, and asks that machine elsewhere; "damage object" reads the total
// (0 for nothing); "alive" whether an object exists and is not dead; "setVehicleArmor" sets the
// damage from an armour share here (never quite destroyed); "setHit" damages one named hit zone;
// "object allowDamage false" keeps an armed entity from taking damage; "handsHit" and "canStand"
// read a soldier's hands and legs.

#include <cmath>
#include <string>

#include "entity/damage/damage_services.hpp"
#include "entity/object.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/soldier.hpp"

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

GameValue& Alive(GameValue& result, GameState&, const GameValue& arg) {
  const Object* object = GetObjectFromValue(arg);
  return result = GameValue(object != nullptr && !object->IsDead());
}

// The armour share is kept above 0.03, so the object is never destroyed this way; only this
// machine's copy changes.
GameValue& SetVehicleArmor(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Object* object = GetObjectFromValue(left);
  float armor = right.GetScalar();
  if (!object || std::isnan(armor)) return result;
  if (armor < 0.03f) armor = 0.03f;
  object->SetDamageWithEffects(1.0f - armor);
  return result;
}

RStringCT DamageCount(int n) { return RStringCT(std::to_string(n).c_str()); }

// The hit zone of the type whose selection in the hit-points level has the name; -1 for none.
int HitZoneOfSelection(const EntityAI& entity, const char* name) {
  const LODShape* shape = entity.GetShape();
  const EntityType* type = entity.GetEntityType();
  const int levelIndex = shape ? shape->FindHitpoints() : -1;
  // Level 0 is never the hit-points level: it counts as none.
  if (!type || levelIndex <= 0) return -1;
  const ShapeUsed level = shape->LevelLocked(levelIndex);
  const int selection = level.GetShape() ? level.GetShape()->FindNamedSel(name) : -1;
  if (selection < 0) return -1;
  const AutoArray<HitPointRecord>& zones = type->HitPoints();
  for (int i = 0; i < zones.Size(); i++) {
    if (zones[i].selection == selection) return i;
  }
  return -1;
}

// object setHit [selection, damage]
GameValue& SetHit(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  auto* entity = DynCast<EntityAI>(GetObjectFromValue(left));
  if (!entity) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 2) {
    state.SetError(EvalDim, {DamageCount(a.Size()), DamageCount(2)});
    return result;
  }
  if (a[0].GetType() != STRING) {
    state.TypeError(STRING, a[0].GetType());
    return result;
  }
  if (a[1].GetType() != SCALAR) {
    state.TypeError(SCALAR, a[1].GetType());
    return result;
  }
  const int zone = HitZoneOfSelection(*entity, a[0].GetString().CStr());
  if (zone < 0) return result;
  const bool wasDead = entity->IsDead();
  entity->SetHit(nullptr, zone, a[1].GetScalar(), true);
  if (!wasDead && entity->IsDead()) entity->StartDestructionEffects(entity, entity->GetTotalDamage(), 0.05f, 0.1f);
  return result;
}

// Whether the soldier's hit zone (an index of his type) is broken; false for a soldier without it.
bool ZoneBroken(const Man& man, int zone) { return zone >= 0 && man.GetHitPointBroken(zone) > 0.0f; }

GameValue& HandsHit(GameValue& result, GameState&, const GameValue& arg) {
  const auto* man = DynCast<Man>(GetObjectFromValue(arg));
  const ManType* type = man ? man->GetManType() : nullptr;
  if (!type) return result = GameValue(1.0f);
  return result = GameValue(ZoneBroken(*man, type->hitPointHands) ? 1.0f : 0.0f);
}

GameValue& CanStand(GameValue& result, GameState&, const GameValue& arg) {
  const auto* man = DynCast<Man>(GetObjectFromValue(arg));
  const ManType* type = man ? man->GetManType() : nullptr;
  return result = GameValue(type != nullptr && !ZoneBroken(*man, type->hitPointLegs));
}

const FunctionRow kDamageFunctions[] = {
    {&SCALAR, "damage", ObjectDamage, &OBJECT, "object", "The object's total damage (0 intact to 1 destroyed)."},
    {&SCALAR, "getDammage", ObjectDamage, &OBJECT, "object", "The object's total damage (0 intact to 1 destroyed)."},
    {&BOOL, "alive", Alive, &OBJECT, "object", "Whether the object exists and is not destroyed.", "alive player"},
    {&SCALAR, "handsHit", HandsHit, &OBJECT, "soldier", "1 when the soldier's hands are broken, else 0.",
     "handsHit player"},
    {&BOOL, "canStand", CanStand, &OBJECT, "soldier", "Whether the soldier's legs carry him.", "canStand player"},
};

const OperatorRow kDamageOperators[] = {
    {&NOTHING, "setDammage", 4, SetObjectDamage, &OBJECT, &SCALAR, "object", "damage",
     "Set the object's total damage (1 destroys it).", "truck1 setDammage 1"},
    {&NOTHING, "setDamage", 4, SetObjectDamage, &OBJECT, &SCALAR, "object", "damage",
     "Set the object's total damage (1 destroys it).", "truck1 setDamage 1"},
    {&NOTHING, "setVehicleArmor", 4, SetVehicleArmor, &OBJECT, &SCALAR, "object", "armour",
     "Sets the damage to 1 - armour (armour at least 0.03) on this machine.", "truck1 setVehicleArmor 0.5"},
    {&NOTHING, "setHit", 4, SetHit, &OBJECT, &ARRAY, "object", "[selection, damage]",
     "Sets the damage of the hit zone of the named selection.", "player setHit [\"hands\", 1]"},
    {&NOTHING, "allowDamage", 4, AllowEntityDamage, &OBJECT, &BOOL, "object", "allow",
     "Whether the armed entity takes damage.", "truck1 allowDamage false"},
    {&NOTHING, "allowDammage", 4, AllowEntityDamage, &OBJECT, &BOOL, "object", "allow",
     "Whether the armed entity takes damage.", "truck1 allowDammage false"},
};

}  // namespace

CommandRows DamageCommandRows() {
  return {nullptr, 0, kDamageFunctions, RowCount(kDamageFunctions), kDamageOperators, RowCount(kDamageOperators)};
}
