// Object creation commands: "createVehicle [type, position, markers, radius, special]" makes an
// empty entity at the placement position with its height above the surface kept; "type
// createVehicle position" and "type createVehicleLocal position" at the position on the surface
// (the local one never announced); "group createUnit [type, position, markers, radius,
// special]" a soldier with his AI unit in the group; "type createUnit [position, group, init,
// skill, rank]" the same without a result, running the init statement with "this" the soldier;
// "createMine [type, position, markers, radius]" a mine of the class's ammunition. "group
// object" names the group of the unit that commands the object (grpNull for none), the group
// both createUnit forms take.

#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_services.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/mission_world_functions.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/objects/object_placement.hpp"
#include "script_commands/objects/script_world_services.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/waypoint_placement.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_factory.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"

namespace {

// The world list mines are announced in.
constexpr int kMineListKind = 4;

// Sets the script error for an array of the wrong length, with the length found first and the
// length expected second. It does not stop anything; the caller has to return.
void CreationDimError(GameState& state, int count, int expected) {
  state.SetError(EvalDim, {RStringCT(std::to_string(count).c_str()), RStringCT(std::to_string(expected).c_str())});
}

// On false the type error is already set, so a caller just returns with whatever its result holds
// at that moment.
bool ExpectString(GameState& state, const GameValue& value) {
  if (value.GetType() == STRING) return true;
  state.TypeError(STRING, value.GetType());
  return false;
}

GameValue& CreateVehicleArray(GameValue& result, GameState& state, const GameValue& arg) {
  // The null object is stored before anything is checked, so every early return below hands the
  // script a null object along with the error.
  result = CreateGameObject(nullptr);
  const GameArrayType& a = arg.GetArrayConst();
  if (a.Size() != 5) {
    CreationDimError(state, a.Size(), 5);
    return result;
  }
  // Only the type and the special placement are checked here. Elements 1 to 3 go unchecked to
  // GetPlacementPosition, which gets the state for that purpose and reports failure by returning
  // false.
  if (!ExpectString(state, a[0]) || !ExpectString(state, a[4])) return result;
  Vector3 position;
  if (!GetPlacementPosition(state, a[1], a[2], a[3], position)) return result;
  const int special = FindSpecialPlacement(a[4].GetString().CStr());
  // The Ref holds the new entity until the script value has been made from it. CreateVehicleAt may
  // come back empty, and the script then gets the null object.
  Ref<Entity> made = CreateVehicleAt(position, a[0].GetString().CStr(), false, true, special, true, true);
  return result = CreateGameObject(made.GetRef());
}

// Shared body of the two operator forms. Mind the parameter order: state comes before result here,
// the reverse of the command handlers.
GameValue& CreateVehicleAtPosition(GameState& state, GameValue& result, const GameValue& type, const GameValue& where,
                                   bool local) {
  result = CreateGameObject(nullptr);
  Vector3 position;
  if (!GetWorldPosFromValue(&state, position, where)) return result;
  // The local flag goes in twice, as it is and inverted. These two arguments are the whole
  // difference between "createVehicle" and "createVehicleLocal"; the rest, such as the placement
  // without a special, is the same for both.
  Ref<Entity> made = CreateVehicleAt(position, type.GetString().CStr(), local, true, kPlacementNone, !local, false);
  return result = CreateGameObject(made.GetRef());
}

GameValue& CreateVehicle(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  return CreateVehicleAtPosition(state, result, left, right, false);
}

GameValue& CreateVehicleLocal(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  return CreateVehicleAtPosition(state, result, left, right, true);
}

// The new soldier joins the group: his identity from the side's centre, the group's first free
// slot, its leader when it had none.
void JoinGroup(AIGroup& group, Person& person, AIUnit& unit) {
  // Asked before AddUnit, so that the answer is about the group as it was without the newcomer. A
  // group that already has a leader keeps him.
  const bool hadLeader = group.GetLeader() != nullptr;
  if (AICenter* center = group.GetCenter()) center->InitPersonIdentity(person);
  group.AddUnit(&unit);
  if (!hadLeader) group.SelectLeader(&unit);
}

GameValue& CreateUnitInGroupOf(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  result = CreateGameObject(nullptr);
  AIGroup* group = GetGroupFromValue(left);
  // A null group ends the command quietly, before the array is looked at, so a wrong array is not
  // reported in that case.
  if (!group) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 5) {
    CreationDimError(state, a.Size(), 5);
    return result;
  }
  if (!ExpectString(state, a[0]) || !ExpectString(state, a[4])) return result;
  Vector3 position;
  if (!GetPlacementPosition(state, a[1], a[2], a[3], position)) return result;
  const int special = FindSpecialPlacement(a[4].GetString().CStr());
  Ref<Entity> made = CreateVehicleAt(position, a[0].GetString().CStr(), false, true, special, false, false);
  if (!made) return result;
  // The type name may belong to something that is no soldier, a car for instance. That is known
  // only once the entity has been made, so it is marked for deletion and the script gets the null
  // object.
  auto* person = dynamic_cast<Person*>(made.GetRef());
  if (!person) {
    made->SetDelete();
    return result;
  }
  // The local Ref keeps the unit alive through the steps below until JoinGroup has handed it to
  // the group.
  Ref<AIUnit> unit(new AIUnit(person));
  person->SetBrain(unit.GetRef());
  // The soldier takes both his true side and his target side from the group's centre. Without a
  // centre he keeps the sides he was created with.
  if (AICenter* center = group->GetCenter()) {
    person->SetTrueSide(center->GetSide());
    person->SetTargetSide(center->GetSide());
  }
  if (special == kPlacementCargo) {
    // Looks for a free cargo seat in the vehicles of the group. This runs before JoinGroup, so the
    // units visited are the older members. If no vehicle takes him, the soldier stays where he was
    // placed and still joins.
    for (int i = 0; i < group->UnitSlotCount(); i++) {
      AIBrain* other = group->GetUnit(i);
      auto* vehicle = other ? dynamic_cast<Transport*>(other->GetVehicle()) : nullptr;
      // Passengers point to the same vehicle as its commander. Going on only for the commander
      // means a vehicle with four members aboard is tried once, not four times.
      if (!vehicle || vehicle->EffectiveCommanderBrain() != other) continue;
      const int before = vehicle->FindCargoSeat(person);
      vehicle->GetInCargo(person, true, -1);
      // Success is read from the seat index: it has to go from negative, no seat, to 0 or above. A
      // full vehicle leaves it negative, and the search moves on to the next one.
      if (vehicle->FindCargoSeat(person) < 0 || before >= 0) continue;
      // The unit is told that it rides as cargo only after the seat is certain; done earlier, a
      // failed attempt would leave a man on foot with a passenger's plan and order.
      unit->SetPlanningState(AIBrain::kPlanCargo);
      unit->OrderGetIn(true);
      break;
    }
  }
  JoinGroup(*group, *person, *unit);
  GScriptWorld().AddSensorRow(person);
  return result = CreateGameObject(person);
}

// The soldier of the type for a local group, at a free spot near the position, on the ground.
void CreateUnitInGroup(AIGroup& group, const char* typeName, Vector3 position, const RStringCT& init, float skill,
                       int rank) {
  ScriptWorldServices& world = GScriptWorld();
  Ref<EntityType> type = VehicleTypes().New(typeName);
  // An unknown type name gives no type and so no entity; the cast below then yields null and both
  // cases meet in one test.
  Ref<Entity> made = type ? world.CreateEntity(type.GetRef()) : Ref<Entity>();
  auto* person = dynamic_cast<Person*>(made.GetRef());
  if (!person) {
    // The report is for a name that produced nothing. An entity that is no soldier is dropped
    // without a line; it has not been added to the world at this point, so there is no SetDelete
    // as in the other form.
    if (!made) LogMessage("Bad vehicle type %s", typeName);
    return;
  }
  Ref<AIUnit> unit(new AIUnit(person));
  person->SetBrain(unit.GetRef());
  // The search works on a copy, so when it finds no free spot the position asked for is used
  // unchanged.
  Vector3 moved = position;
  if (FindNearestFreePosition(moved, VehicleGround(type, AIBrain::kCombatAware))) position = moved;
  Matrix4P transform;
  transform.SetPosition(position);
  // The transform has to be on the surface before it is given to the soldier, because both
  // SetTransform and InitState take it from here.
  PlaceTransformOnSurface(*person, transform);
  person->SetTransform(transform);
  person->InitState(transform, true);
  if (AICenter* center = group.GetCenter()) {
    person->SetTrueSide(center->GetSide());
    person->SetTargetSide(center->GetSide());
  }
  world.AddVehicle(person);
  // Announced to the network only in mission mode 0, and after the soldier has been added to the
  // world. CreateMine follows the same order and the same test.
  if (world.MissionMode() == 0) GetNetworkManager()->CreateVehicle(person, 0, RStringCT(), -1);
  world.AddSensorRow(person);
  // Rank is already within 0..6, as CreateUnitOfType turns anything else into 0. Experience and
  // starting experience are both set to the minimum of that rank, so they agree with it from the
  // start.
  person->GetInfo().rank = rank;
  person->GetInfo().experience = MinExperienceOfRank(rank);
  person->GetInfo().initialExperience = person->GetInfo().experience;
  unit->SetSkill(skill);
  // The one skill number is written to the general skill and to each of the ten abilities, 0 to 9.
  // It is not limited to 0..1 on the way here.
  for (int kind = 0; kind < 10; kind++) unit->SetAbility(kind, skill);
  JoinGroup(group, *person, *unit);
  // Raised when the soldier already has his group, rank and skill, and before the init statement
  // runs.
  person->OnEvent(13);
  if (!init.IsEmpty()) {
    GameState& state = GGameState();
    // The init statement gets a variable space of its own, on top of the current local variables.
    // The space lives on this stack, so BeginContext must be matched by the closing call before
    // the block ends.
    GameVarSpace space(state.GetLocalVariables(), false);
    state.BeginContext(&space);
    // Must come after BeginContext, so that "this" lands in the new space and not among the
    // caller's variables.
    state.VarSetLocal("this", CreateGameObject(person), false, true);
    state.Execute(init.CStr(), EvalOptions(), GMissionWorldFunctions().GetMissionNamespace());
    state.EndContextKeepingErrors();
  }
}

GameValue& CreateUnitOfType(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& a = right.GetArrayConst();
  // Position and group are required, the other three optional. The length error names 5 as
  // expected, also when the array is too short.
  if (a.Size() < 2 || a.Size() > 5) {
    CreationDimError(state, a.Size(), 5);
    return result;
  }
  RStringCT init;
  float skill = 0.5f;
  int rank = 0;
  // The optional elements are checked from the last to the first, and all before anything is
  // created, so a wrong type leaves no half-made soldier. With three elements the init statement
  // is taken, skill stays 0.5 and rank 0.
  if (a.Size() > 4) {
    if (!ExpectString(state, a[4])) return result;
    rank = RankFromName(a[4].GetString().CStr());
    // An unknown rank name is no error: the soldier becomes a private, as with "setRank".
    if (rank < 0 || rank > 6) rank = 0;
  }
  if (a.Size() > 3) {
    if (a[3].GetType() != SCALAR) {
      state.TypeError(SCALAR, a[3].GetType());
      return result;
    }
    skill = a[3].GetScalar();
  }
  if (a.Size() > 2) {
    if (!ExpectString(state, a[2])) return result;
    init = a[2].GetString();
  }
  Vector3 position;
  if (!GetPosAGLFromValue(a[0], &state, position)) return result;
  AIGroup* group = GetGroupFromValue(a[1]);
  if (!group) return result;
  CreateUnitInGroup(*group, left.GetString().CStr(), position, init, skill, rank);
  return result;
}

GameValue& CreateMine(GameValue& result, GameState& state, const GameValue& arg) {
  result = CreateGameObject(nullptr);
  const GameArrayType& a = arg.GetArrayConst();
  if (a.Size() != 4) {
    CreationDimError(state, a.Size(), 4);
    return result;
  }
  if (!ExpectString(state, a[0])) return result;
  Vector3 position;
  if (!GetPlacementPosition(state, a[1], a[2], a[3], position)) return result;
  // The name given is that of an object class, not of the ammunition. The class is looked up in
  // CfgVehicles, its "ammo" entry gives a second name, and the mine is made from the type of that
  // name. Wherever this chain breaks, the script gets the null object and no error is set here.
  const ParamEntryPtr vehicles = MainConfig().FindEntry("CfgVehicles");
  const ParamEntryPtr cls = vehicles.NotNull() ? vehicles->FindEntry(a[0].GetString().CStr()) : ParamEntryPtr();
  // The entry found may be a plain value, which has no entries of its own, hence the IsClass test
  // before looking inside.
  const ParamEntryPtr ammoName = cls.NotNull() && cls->IsClass() ? cls->FindEntry("ammo") : ParamEntryPtr();
  if (ammoName.IsNull()) return result;
  const RStringCT name = ammoName->GetValue();
  if (name.IsEmpty()) return result;
  Ref<EntityType> type = VehicleTypes().New(name.CStr());
  AmmoType* ammo = DynCast<AmmoType>(type.GetRef());
  // The "ammo" entry can name a type that is not ammunition, and no shot can be made from that.
  if (!ammo) return result;
  Ref<Shot> mine(NewShot(nullptr, ammo, nullptr, nullptr, true, false));
  if (!mine) return result;
  // Set before AddShot and the network call, so the mine is already in its place when the world
  // and the other machines learn of it.
  mine->SetPosition(position);
  GEntityServices().AddShot(mine.GetRef());
  if (GScriptWorld().MissionMode() == 0) GetNetworkManager()->CreateVehicle(mine.GetRef(), kMineListKind, RStringCT(), -1);
  return result = CreateGameObject(mine.GetRef());
}

GameValue& GroupOf(GameValue& result, GameState&, const GameValue& arg) {
  const auto* entity = dynamic_cast<const Entity*>(GetObjectFromValue(arg));
  // An empty vehicle has no commanding unit, and a unit may have no group; both end in the null
  // group, which "createUnit" in turn ignores.
  const AIBrain* unit = entity ? entity->CommanderUnit() : nullptr;
  return result = CreateGameGroup(unit ? unit->GetGroup() : nullptr);
}

// "createVehicle" stands here with an array alone and again among the operators with a type name
// on its left; the number of operands decides between CreateVehicleArray and CreateVehicle.
const FunctionRow kCreationFunctions[] = {
    {&GROUP, "group", GroupOf, &OBJECT, "object", "The group of the unit that commands the object.", "group player"},
    {&OBJECT, "createVehicle", CreateVehicleArray, &ARRAY, "[type, position, markers, placement, special]",
     "Create an empty vehicle at a random one of the markers or the position, within the placement radius; "
     "special is \"NONE\", \"FLY\", \"FORM\" or \"CAN_COLLIDE\".",
     "_car = createVehicle [\"SampleCar\", getPos player, [], 0, \"NONE\"]", "", "2.32", "", "Object Manipulation"},
    {&OBJECT, "createMine", CreateMine, &ARRAY, "[type, position, markers, placement]",
     "Create a mine of the given type at the position (at a random point within the placement radius).",
     "_mine = createMine [\"SampleMineObject\", getPos player, [], 0]", "", "2.32", "", "Object Manipulation"},
};

// Two rows are named "createUnit". The left operand tells them apart: a GROUP leads to
// CreateUnitInGroupOf, which returns the soldier, a STRING to CreateUnitOfType, which returns
// nothing.
const OperatorRow kCreationOperators[] = {
    {&OBJECT, "createVehicle", 4, CreateVehicle, &STRING, &ARRAY, "type", "position",
     "Create an empty object of given type at the given position.",
     "_source = \"#particlesource\" createVehicle getPos player", "", "1.34", "", "Object Manipulation"},
    {&OBJECT, "createVehicleLocal", 4, CreateVehicleLocal, &STRING, &ARRAY, "type", "position",
     "Create an object of given type at the given position, on this machine only.",
     "_light = \"#lightpoint\" createVehicleLocal getPos player", "", "2.32", "", "Object Manipulation"},
    {&OBJECT, "createUnit", 4, CreateUnitInGroupOf, &GROUP, &ARRAY, "group",
     "[type, position, markers, placement, special]",
     "Create a soldier of the type in the group, at a random one of the markers or the position.",
     "_soldier = group player createUnit [\"SampleSoldier\", getPos player, [], 0, \"FORM\"]", "", "2.32", "",
     "Object Manipulation"},
    {&NOTHING, "createUnit", 4, CreateUnitOfType, &STRING, &ARRAY, "type", "[position, group, init, skill, rank]",
     "Create a soldier of the type in the group and run the init statement with this the soldier.",
     "\"SampleSoldier\" createUnit [getPos player, group player, \"this allowFleeing 0\", 0.6, \"CORPORAL\"]", "",
     "1.34", "", "Object Manipulation"},
};

}  // namespace

CommandRows CreationCommandRows() {
  return {nullptr, 0, kCreationFunctions, RowCount(kCreationFunctions), kCreationOperators, RowCount(kCreationOperators)};
}
