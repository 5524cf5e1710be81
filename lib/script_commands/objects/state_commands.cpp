// Object state commands: fuel (a share of the type's capacity) and the supplies an entity carries
// for others, the engine, whether an entity is simulated, whether it can fire, the life state of the unit inside, and queries on configuration types
// ("typeOf", both "isKindOf" forms, "countType", "sizeOf") and a launcher's "scudState". Setters change only this machine's
// copy; a null object or one of an unsuitable class is never an error.

#include <cmath>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// Dead entities pass here, so the queries built on it also answer for a wreck. A null object and
// an object that is no armed entity both come out as null, which leaves callers a single test to
// make.
EntityAI* StateEntityOf(const GameValue& value) { return DynCast<EntityAI>(GetObjectFromValue(value)); }
// The fuel and cargo setters and canMove come through here, so a dead entity looks to them the
// same as a missing one: the setters do nothing and canMove answers false.
EntityAI* LivingEntityOf(const GameValue& value) {
  EntityAI* entity = StateEntityOf(value);
  return entity && !entity->IsDead() ? entity : nullptr;
}

GameValue& Fuel(GameValue& result, GameState&, const GameValue& arg) {
  const EntityAI* entity = StateEntityOf(arg);
  if (!entity) return result = GameValue(0.0f);
  const float capacity = entity->GetFuelCapacity();
  // The test for a capacity of zero or less also guards the division. With 30 in a tank of 60 the
  // result is 0.5; an entity without a tank gives 1, so a script that waits for low fuel never
  // triggers on it.
  return result = GameValue(capacity <= 0.0f ? 1.0f : entity->GetFuel() / capacity);
}

// The fuel becomes the value's share of the capacity; the vehicle keeps it within its tank.
GameValue& SetFuel(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  EntityAI* entity = LivingEntityOf(left);
  const float value = right.GetScalar();
  // Refuel takes a difference, not a level. Setting 0.25 on a tank of 100 that holds 60 passes 25
  // - 60 = -35, which drains it. The finite test keeps a NaN or an infinite share from reaching
  // the tank.
  if (entity && std::isfinite(value)) entity->Refuel(value * entity->GetFuelCapacity() - entity->GetFuel());
  return result;
}

// The supply's amount of one kind becomes the value's share of the type's maximum.
template <float Supply::*kAmount, float EntityAIType::*kMaximum>
GameValue& SetCargo(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The amount and the maximum are template arguments, so one body serves the fuel, repair and
  // ammunition commands, and each instance is a plain function that fits in the operator table.
  EntityAI* entity = LivingEntityOf(left);
  Supply* supply = entity ? entity->GetSupply() : nullptr;
  const EntityAIType* type = entity ? entity->GetAIType() : nullptr;
  const float value = right.GetScalar();
  // A share of 0.5 with a type maximum of 1000 stores 500. An entity that has no supply is
  // skipped, as is a value that is not finite.
  if (supply && type && std::isfinite(value)) supply->*kAmount = value * (type->*kMaximum);
  return result;
}

GameValue& EngineOn(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The engine belongs to Transport, so any other object leaves the command without effect and
  // without a script error.
  auto* vehicle = DynCast<Transport>(GetObjectFromValue(left));
  if (!vehicle) return result;
  if (right.GetBool()) {
    vehicle->EngineOn();
  } else {
    vehicle->EngineOff();
  }
  return result;
}

// An entity without an engine of its own counts as running.
GameValue& IsEngineOn(GameValue& result, GameState&, const GameValue& arg) {
  const EntityAI* entity = StateEntityOf(arg);
  if (!entity) return result = GameValue(false);
  // The const_cast only serves the type test; the vehicle is held as const again and is merely
  // queried.
  const auto* vehicle = DynCast<Transport>(const_cast<EntityAI*>(entity));
  return result = GameValue(vehicle ? vehicle->IsEngineOn() : true);
}

// Simulated unless the flag says otherwise; objects that are no entity count as simulated.
GameValue& SimulationEnabled(GameValue& result, GameState&, const GameValue& arg) {
  const auto* entity = DynCast<Entity>(GetObjectFromValue(arg));
  // A null object answers true as well, because the failed cast covers both the missing object and
  // the one that is no Entity.
  return result = GameValue(!entity || !entity->IsEditorSimulationDisabled());
}

GameValue& EnableSimulation(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The entity stores the opposite of what the script says: enabling clears the disabled flag, and
  // disabling sets it. simulationEnabled negates it again when reading.
  if (auto* entity = DynCast<Entity>(GetObjectFromValue(left))) entity->SetEditorSimulationDisabled(!right.GetBool());
  return result;
}

// A vehicle by its own test; any other armed entity while it can act.
GameValue& CanMove(GameValue& result, GameState&, const GameValue& arg) {
  const EntityAI* entity = LivingEntityOf(arg);
  // Death is settled before the kind of entity matters, so neither IsAbleToMove nor CanOperate is
  // asked about a dead one.
  if (!entity) return result = GameValue(false);
  const auto* vehicle = DynCast<Transport>(const_cast<EntityAI*>(entity));
  return result = GameValue(vehicle ? vehicle->IsAbleToMove() : entity->CanOperate());
}

// A living entity with a primary gunner's turret that is able to fire.
GameValue& CanFire(GameValue& result, GameState&, const GameValue& arg) {
  const auto* entity = DynCast<EntityAIFull>(GetObjectFromValue(arg));
  // Only a receiver for the turret lookup: the answer uses whether a turret was found, not what
  // the context then holds.
  TurretContext context;
  // The order matters: the null test comes first, and the turret and firing checks are reached
  // only for a living entity.
  return result = GameValue(entity && !entity->IsDead() && entity->GetPrimaryGunnerTurret(context) &&
                            entity->IsAbleToFire());
}

// A name's position is the number GetLifeState returns for it, so 1 gives "DEAD" and 5 gives
// "UNCONSCIOUS". Reordering the names changes what scripts read.
const char* const kLifeStateNames[] = {"ALIVE", "DEAD", "DEAD-RESPAWN", "DEAD-SWITCHING", "ASLEEP", "UNCONSCIOUS"};
// Has to match the number of names above: LifeState uses it as the upper bound before it indexes
// the table.
constexpr int kLifeStateCount = 6;

// Goes through the effective commander, so a vehicle given in place of a unit answers for whoever
// commands it. Dead entities are not filtered out, since lifeState has to be able to report them.
// Null when there is no armed entity or no commander.
AIBrain* LifeBrainOf(const GameValue& value) {
  const EntityAI* entity = StateEntityOf(value);
  return entity ? entity->EffectiveCommanderBrain() : nullptr;
}

GameValue& LifeState(GameValue& result, GameState&, const GameValue& arg) {
  const AIBrain* brain = LifeBrainOf(arg);
  // -1 stands for "no brain" and fails the range test below, so the table is not read for it, nor
  // for a state number without a name.
  const int state = brain ? brain->GetLifeState() : -1;
  return result = GameValue(RStringCT(state >= 0 && state < kLifeStateCount ? kLifeStateNames[state] : ""));
}

// The unit that came to is its group's leader again when the group recorded it as its
// unconscious leader.
void RestoreLeader(AIBrain& brain) {
  AIGroup* group = brain.GetGroup();
  // All three must hold: the brain has a group, it is a unit, and the group recorded exactly this
  // brain. A unit that was not the recorded leader comes to without taking over the lead.
  if (!group || !brain.AsUnit() || group->GetUnconsciousLeader() != &brain) return;
  // The record is cleared before the unit is selected, so a second call for the same recovery
  // stops at the test above and leaves a later choice of leader alone.
  group->SetUnconsciousLeader(nullptr);
  group->SelectLeader(&brain);
}

GameValue& SetUnconscious(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIBrain* brain = LifeBrainOf(left);
  // Only the machine where the brain is local changes its state; elsewhere the command does
  // nothing.
  if (!brain || !brain->IsLocal()) return result;
  if (right.GetBool()) {
    // Only a living unit can be made unconscious. A dead, respawning or sleeping one keeps its
    // state.
    if (brain->GetLifeState() == AIBrain::kLifeAlive) brain->SetLifeState(AIBrain::kLifeUnconscious);
    return result;
  }
  // Coming to is possible only from unconsciousness, so passing false cannot bring a dead unit
  // back to life.
  if (brain->GetLifeState() != AIBrain::kLifeUnconscious) return result;
  // The state changes before the leadership does, so the unit is already alive when its group
  // selects it.
  brain->SetLifeState(AIBrain::kLifeAlive);
  RestoreLeader(*brain);
  return result;
}

// The brain of an armed entity's effective commander when it is a group's unit.
AIBrain* HealUnitOf(const GameValue& value) {
  AIBrain* brain = LifeBrainOf(value);
  return brain && brain->AsUnit() ? brain : nullptr;
}

// AISFinishHeal [wounded, healer, ok]: the wounded's vehicle no longer waits for its healer; a
// healed unit's group forgets its reported health, and an unconscious leader that came to leads
// again.
GameValue& AISFinishHeal(GameValue& result, GameState&, const GameValue& arg) {
  const GameArrayType& a = arg.GetArrayConst();
  // The size is tested first, so the three type tests never index past the end. Further elements
  // are ignored, and a malformed array ends the command without a script error.
  if (a.Size() <= 2 || a[0].GetType() != OBJECT || a[1].GetType() != OBJECT || a[2].GetType() != BOOL) return result;
  AIBrain* wounded = HealUnitOf(a[0]);
  // Both objects must lead to a unit, the healer included, or nothing changes at all.
  if (!wounded || !HealUnitOf(a[1])) return result;
  auto* vehicle = DynCast<EntityAI>(wounded->GetVehicle());
  if (!vehicle) return result;
  // Comes before the group and life state tests below, so the vehicle is freed from waiting even
  // when the wounded has no group or is still unconscious.
  vehicle->SetAttendance(nullptr);
  AIGroup* group = wounded->GetGroup();
  if (!group || wounded->GetLifeState() == AIBrain::kLifeUnconscious) return result;
  const EntityAI* entity = StateEntityOf(a[0]);
  // A small remainder counts as healed: a need of 0.005 resets the group's record, while 0.02
  // leaves it. The need is read from the object the script passed, not from the wounded's vehicle.
  if (entity && entity->GetHealNeed() <= 0.01f) group->SetHealthState(wounded, 0);
  // Reached even when some need for healing remains; what counts here is that the unit is no
  // longer unconscious. RestoreLeader itself checks whether it was the recorded leader.
  RestoreLeader(*wounded);
  return result;
}

// Works on any object, not just armed entities, so typeOf and the object form of isKindOf also
// answer for plain ones. Null when there is no object or it has no type.
const EntityType* TypeOf(const GameValue& value) {
  const Object* object = GetObjectFromValue(value);
  return object ? object->GetEntityType() : nullptr;
}

GameValue& TypeOfObject(GameValue& result, GameState&, const GameValue& arg) {
  const EntityType* type = TypeOf(arg);
  return result = GameValue(type ? type->GetName() : RStringCT());
}

GameValue& ObjectIsKindOf(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const EntityType* type = TypeOf(left);
  return result = GameValue(type != nullptr && type->IsKindOfClass(right.GetString().CStr()));
}

// The class, then its bases, named as wanted (any case).
bool ClassIsKindOf(const ParamClass* cls, const char* wanted) {
  // The class itself is compared first, so a class is a kind of itself. The limit of 256 steps
  // ends the walk even if the chain of bases were circular.
  for (int depth = 0; cls && depth < 256; depth++, cls = cls->GetBase()) {
    if (CompareNoCase(cls->GetName().CStr(), wanted) == 0) return true;
  }
  return false;
}

GameValue& ClassNameIsKindOf(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const RStringCT name = left.GetString();
  // False is set up front and stands when the name is empty or none of the roots has the class.
  result = GameValue(false);
  if (name.GetLength() == 0) return result;
  static const char* const kRoots[] = {"CfgVehicles", "CfgAmmo", "CfgNonAIVehicles"};
  for (const char* root : kRoots) {
    const ParamEntryPtr rootEntry = MainConfig().FindEntry(root);
    if (rootEntry.IsNull() || !rootEntry->IsClass()) continue;
    const ParamEntryPtr cls = rootEntry->FindEntry(name.CStr());
    if (cls.IsNull() || !cls->IsClass()) continue;
    // The first root that holds the class decides, even when the answer is false; the later roots
    // are not searched. The order of the root names therefore matters for a class name found under
    // more than one.
    return result = GameValue(ClassIsKindOf(cls->GetClassInterface(), right.GetString().CStr()));
  }
  return result;
}

GameValue& CountType(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const RStringCT name = left.GetString();
  // The type is fetched once, ahead of the loop. An empty name never reaches the type bank and
  // leaves the reference null, which keeps the loop from running and gives 0.
  const Ref<EntityType> type = name.GetLength() > 0 ? VehicleTypes().New(name.CStr()) : Ref<EntityType>();
  int count = 0;
  const GameArrayType& array = right.GetArrayConst();
  for (int i = 0; type && i < array.Size(); i++) {
    // Elements that are no armed entity are passed over, while dead ones still count: a car, the
    // wreck of a car and a null object give 2 for "Car".
    const EntityAI* entity = StateEntityOf(array[i]);
    const EntityType* its = entity ? entity->GetEntityType() : nullptr;
    if (its && its->IsKindOf(type.GetRef())) count++;
  }
  return result = GameValue(static_cast<float>(count));
}

GameValue& SizeOf(GameValue& result, GameState&, const GameValue& arg) {
  const RStringCT name = arg.GetString();
  const Ref<EntityType> type = name.GetLength() > 0 ? VehicleTypes().New(name.CStr()) : Ref<EntityType>();
  const LODShape* shape = type ? type->GetShape() : nullptr;
  // Doubles the radius of the bounding sphere: a radius of 2.5 gives 5. An empty name, an unknown
  // type or a type without a shape gives 0.
  return result = GameValue(shape ? shape->BoundingSphere() * 2.0f : 0.0f);
}

// The launcher state a car keeps in its visual state; 0 for anything else.
GameValue& ScudState(GameValue& result, GameState&, const GameValue& arg) {
  auto* car = DynCast<Car>(GetObjectFromValue(arg));
  // Two casts have to succeed, the object to a Car and its current visual state to CarVisualState,
  // before the field can be read.
  const auto* state = car ? DynCast<CarVisualState>(&car->CurrentState()) : nullptr;
  return result = GameValue(state ? state->scudState : 0.0f);
}

// The argument type in a row is what its handler relies on: AISFinishHeal reads its argument as an
// array without testing it first, as its row says ARRAY.
const FunctionRow kStateFunctions[] = {
    {&SCALAR, "scudState", ScudState, &OBJECT, "launcher", "The state of a launcher vehicle's missile.",
     "scudState launcher1"},
    {&SCALAR, "fuel", Fuel, &OBJECT, "vehicle", "The vehicle's fuel as a share of its capacity (1 without a tank).",
     "fuel car1"},
    {&BOOL, "isEngineOn", IsEngineOn, &OBJECT, "vehicle", "Whether the vehicle's engine runs.", "isEngineOn car1"},
    {&STRING, "lifeState", LifeState, &OBJECT, "unit",
     "The unit's life state: \"ALIVE\", \"DEAD\", \"DEAD-RESPAWN\", \"DEAD-SWITCHING\", \"ASLEEP\" or "
     "\"UNCONSCIOUS\".",
     "lifeState player"},
    {&BOOL, "simulationEnabled", SimulationEnabled, &OBJECT, "entity", "Whether the entity is simulated.",
     "simulationEnabled car1"},
    {&BOOL, "canMove", CanMove, &OBJECT, "vehicle", "Whether the vehicle is able to move.", "canMove car1"},
    {&BOOL, "canFire", CanFire, &OBJECT, "vehicle", "Whether the vehicle's primary gunner can fire.", "canFire tank1"},
    {&NOTHING, "AISFinishHeal", AISFinishHeal, &ARRAY, "[wounded, healer, ok]",
     "Ends the healer's treatment of the wounded unit.", "AISFinishHeal [player, medic1, true]"},
    {&STRING, "typeOf", TypeOfObject, &OBJECT, "object", "The class name of the object's type.", "typeOf car1"},
    {&SCALAR, "sizeOf", SizeOf, &STRING, "class", "The diameter of the class's model.", "sizeOf \"SampleCar\""},
};

// isKindOf stands here twice, and the type of the left operand tells the object form from the
// class name form. In the SetCargo rows the two members must be of the same kind, or one supply
// would be scaled by another's maximum.
const OperatorRow kStateOperators[] = {
    {&NOTHING, "setFuel", 4, SetFuel, &OBJECT, &SCALAR, "vehicle", "share", "Sets the fuel as a share of the tank.",
     "car1 setFuel 0.5"},
    {&NOTHING, "setFuelCargo", 4, SetCargo<&Supply::fuel, &EntityAIType::_transportFuel>, &OBJECT, &SCALAR, "vehicle",
     "share", "Sets the fuel carried for others as a share of the type's most.", "truck1 setFuelCargo 0.5"},
    {&NOTHING, "setRepairCargo", 4, SetCargo<&Supply::repair, &EntityAIType::_transportRepair>, &OBJECT, &SCALAR,
     "vehicle", "share", "Sets the repair material carried as a share of the type's most.",
     "truck1 setRepairCargo 0.5"},
    {&NOTHING, "setAmmoCargo", 4, SetCargo<&Supply::ammo, &EntityAIType::_transportAmmo>, &OBJECT, &SCALAR, "vehicle",
     "share", "Sets the ammunition carried as a share of the type's most.", "truck1 setAmmoCargo 0.5"},
    {&NOTHING, "engineOn", 4, EngineOn, &OBJECT, &BOOL, "vehicle", "on", "Starts or stops the vehicle's engine.",
     "car1 engineOn true"},
    {&NOTHING, "enableSimulation", 4, EnableSimulation, &OBJECT, &BOOL, "entity", "enable",
     "Whether the entity is simulated (on this machine).", "car1 enableSimulation false"},
    {&NOTHING, "setUnconscious", 4, SetUnconscious, &OBJECT, &BOOL, "unit", "unconscious",
     "Makes a living unit unconscious, or an unconscious one come to.", "player setUnconscious true"},
    {&BOOL, "isKindOf", 4, ObjectIsKindOf, &OBJECT, &STRING, "object", "class",
     "Whether the object's type is the class or derives from it.", "car1 isKindOf \"Car\""},
    {&BOOL, "isKindOf", 4, ClassNameIsKindOf, &STRING, &STRING, "class", "class",
     "Whether the first class is the second or derives from it.", "\"SampleCar\" isKindOf \"Car\""},
    {&SCALAR, "countType", 4, CountType, &STRING, &ARRAY, "class", "objects",
     "How many of the objects are of the class or one derived from it.", "\"SampleSoldier\" countType units player"},
};

}  // namespace

// This group has no commands without arguments, hence the null table and the count of 0. The
// tables are static, so the returned pointers stay valid.
CommandRows ObjectStateCommandRows() {
  return {nullptr, 0, kStateFunctions, RowCount(kStateFunctions), kStateOperators, RowCount(kStateOperators)};
}
