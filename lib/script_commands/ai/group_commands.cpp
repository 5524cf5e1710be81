// Group membership commands: "units" and "leader" of a group or a unit's group, "createGroup
// side" (grpNull without the side's centre or once it has as many groups as it can name),
// "deleteGroup" of an empty group, the joins ("units join group", "joinSilent", "unit joinAs
// [group, id]", "joinAsSilent") through the one join routine AIGroup::JoinUnits, "selectLeader",
// "addVehicle", "setGroupid", "allGroups" and "allUnits" over the four playing sides (LOGIC
// left out), "playableUnits", "vehicles" and "allDead" over the world's entity lists,
// "allMissionObjects" over the landscape's object grid, the units of a group the player has
// selected, a unit's
// synchronised objects and "unitsBelowHeight" (the objects
// of an array, or a group's units, whose model origin is lower above the terrain than a height).

#include <cmath>
#include <string>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/ai/player_world_services.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/game_data_side.hpp"
#include "script_commands/objects/script_world_services.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/type_unions.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/group_names.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"

namespace {

// Ids a script may ask for: beyond this the slot list would grow without need.
constexpr int kMaxScriptUnitId = 1024;
constexpr int kPlayingSides = 4;

void GroupDimError(GameState& state, int count, int expected) {
  state.SetError(EvalDim, {RStringCT(std::to_string(count).c_str()), RStringCT(std::to_string(expected).c_str())});
}

GameValue PersonsOf(const AIGroup* group) {
  GameValue result = GameValue(GameArrayType());
  GameArrayType& array = result.GetArray();
  for (int i = 0; group && i < group->UnitSlotCount(); i++) {
    if (const AIBrain* unit = group->GetUnit(i)) array.Add(CreateGameObject(unit->GetPerson()));
  }
  return result;
}

GameValue& Units(GameValue& result, GameState&, const GameValue& arg) {
  return result = PersonsOf(GetGroupFromValue(arg));
}

GameValue& Leader(GameValue& result, GameState&, const GameValue& arg) {
  const AIGroup* group = GetGroupFromValue(arg);
  const AIBrain* leader = group ? group->GetLeader() : nullptr;
  return result = CreateGameObject(leader ? leader->GetPerson() : nullptr);
}

GameValue& CreateGroup(GameValue& result, GameState&, const GameValue& arg) {
  AICenter* center = GScriptWorld().CenterOf(GetSideFromValue(arg));
  AIGroup* group = center ? center->CreateGroup(MaxGroupsPerSide()) : nullptr;
  return result = CreateGameGroup(group);
}

GameValue& DeleteGroup(GameValue& result, GameState&, const GameValue& arg) {
  AIGroup* group = GetGroupFromValue(arg);
  if (group && group->UnitsCount() == 0 && group->IsLocal()) group->RemoveFromCenter();
  return result;
}

AIGroup::JoinContext JoinContextNow() {
  AIGroup::JoinContext context;
  const Entity* real = GScriptWorld().RealPlayerPerson();
  context.realPlayer = real ? real->CommanderUnit() : nullptr;
  context.multiplayer = GScriptWorld().MissionMode() == 0;
  context.maxGroups = MaxGroupsPerSide();
  return context;
}

// Here for a missing or local group, else asked of the group's owner.
void JoinHereOrAsk(const AutoArray<AIUnit*>& units, AIGroup* group, bool silent, int id) {
  if (!group || group->IsLocal()) {
    AIGroup::JoinUnits(units, group, silent, id, JoinContextNow());
    return;
  }
  AutoArray<AIBrain*> brains;
  for (int i = 0; i < units.Size(); i++) brains.Add(units[i]);
  GetNetworkManager()->AskForJoinUnits(group, brains, silent, id);
}

void JoinArray(const GameValue& left, const GameValue& right, bool silent) {
  AutoArray<AIUnit*> units;
  if (left.GetType() == ARRAY) {
    const GameArrayType& array = left.GetArrayConst();
    for (int i = 0; i < array.Size(); i++) {
      if (AIUnit* unit = GetUnitFromValue(array[i])) units.Add(unit);
    }
  }
  JoinHereOrAsk(units, GetGroupFromValue(right), silent, -1);
}

GameValue& Join(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  JoinArray(left, right, false);
  return result;
}

GameValue& JoinSilent(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  JoinArray(left, right, true);
  return result;
}

void JoinAsId(GameState& state, const GameValue& left, const GameValue& right, bool silent) {
  const GameArrayType& array = right.GetArrayConst();
  if (array.Size() != 2) {
    GroupDimError(state, array.Size(), 2);
    return;
  }
  if (array[1].GetType() != SCALAR) {
    state.TypeError(SCALAR, array[1].GetType());
    return;
  }
  AIGroup* group = GetGroupFromValue(array[0]);
  if (!group) return;
  const float wanted = std::nearbyint(array[1].GetScalar());
  if (!(wanted <= kMaxScriptUnitId)) {
    LogMessage("joinAs: unit id %g is above %d", static_cast<double>(wanted), kMaxScriptUnitId);
    return;
  }
  AIUnit* unit = GetUnitFromValue(left);
  if (!unit) return;
  AutoArray<AIUnit*> units;
  units.Add(unit);
  JoinHereOrAsk(units, group, silent, static_cast<int>(wanted));
}

GameValue& JoinAs(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  JoinAsId(state, left, right, false);
  return result;
}

GameValue& JoinAsSilent(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  JoinAsId(state, left, right, true);
  return result;
}

GameValue& SelectLeader(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  AIUnit* unit = GetUnitFromValue(right);
  if (!group || !unit) return result;
  group->SelectLeader(unit);
  if (group->WaypointCount() > 0 && unit->GetVehicle()) group->Waypoint(0).position = unit->GetVehicle()->Position();
  return result;
}

GameValue& AddVehicle(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  auto* vehicle = DynCast<Transport>(dynamic_cast<Entity*>(GetObjectFromValue(right)));
  if (!group || !vehicle) return result;
  for (int i = 0; i < group->VehicleCount(); i++) {
    if (group->GetVehicle(i) == vehicle) return result;
  }
  group->AddVehicle(vehicle);
  return result;
}

GameValue& SetGroupId(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& array = right.GetArrayConst();
  if (array.Size() == 0) {
    GroupDimError(state, 0, 2);
    return result;
  }
  for (int i = 0; i < array.Size(); i++) {
    if (array[i].GetType() == STRING) continue;
    state.TypeError(STRING, array[i].GetType());
    return result;
  }
  AIGroup* group = GetGroupFromValue(left);
  if (!group) return result;
  std::vector<std::string> parts;
  for (int i = 1; i < array.Size(); i++) parts.emplace_back(array[i].GetString().CStr());
  group->SetNameParts(array[0].GetString().CStr(), parts);
  return result;
}

// The groups of the four playing sides in side, then group order.
template <typename Visit>
void ForPlayingGroups(Visit visit) {
  for (int side = 0; side < kPlayingSides; side++) {
    const AICenter* center = GScriptWorld().CenterOf(side);
    for (int i = 0; center && i < center->GroupCount(); i++) {
      if (AIGroup* group = center->GetGroup(i)) visit(*group);
    }
  }
}

GameValue& AllGroups(GameValue& result, GameState&) {
  result = GameValue(GameArrayType());
  GameArrayType& array = result.GetArray();
  ForPlayingGroups([&](AIGroup& group) { array.Add(CreateGameGroup(&group)); });
  return result;
}

GameValue& AllUnits(GameValue& result, GameState&) {
  result = GameValue(GameArrayType());
  GameArrayType& array = result.GetArray();
  ForPlayingGroups([&](AIGroup& group) {
    for (int i = 0; i < group.UnitSlotCount(); i++) {
      const AIBrain* unit = group.GetUnit(i);
      if (unit && unit->IsAlive()) array.Add(CreateGameObject(unit->GetPerson()));
    }
  });
  return result;
}

GameValue& PlayableUnits(GameValue& result, GameState&) {
  result = GameValue(GameArrayType());
  GameArrayType& array = result.GetArray();
  ForPlayingGroups([&](AIGroup& group) {
    for (int i = 0; i < group.UnitSlotCount(); i++) {
      const AIBrain* unit = group.GetUnit(i);
      if (unit && unit->IsAlive() && unit->GetRoleIndex() >= 0) array.Add(CreateGameObject(unit->GetPerson()));
    }
  });
  return result;
}

// The AI entities of the world's Vehicles list that are not persons.
GameValue& Vehicles(GameValue& result, GameState&) {
  result = GameValue(GameArrayType());
  GameArrayType& array = result.GetArray();
  GPlayerWorld().ForEachEntity(false, [&](Entity& entity) {
    if (DynCast<EntityAI>(&entity) && !DynCast<Person>(&entity)) array.Add(CreateGameObject(&entity));
  });
  return result;
}

// The dead persons and destroyed vehicles of all the world's entity lists.
GameValue& AllDead(GameValue& result, GameState&) {
  result = GameValue(GameArrayType());
  GameArrayType& array = result.GetArray();
  GPlayerWorld().ForEachEntity(true, [&](Entity& entity) {
    const EntityAI* ai = DynCast<EntityAI>(&entity);
    if (ai && ai->GetIsDead()) array.Add(CreateGameObject(&entity));
  });
  return result;
}

// The objects of the landscape's object grid that are not part of the terrain (its static
// objects and roads), of the class or one derived from it when a name is given.
GameValue& AllMissionObjects(GameValue& result, GameState&, const GameValue& arg) {
  result = GameValue(GameArrayType());
  if (!TheLandscape) return result;
  GameArrayType& array = result.GetArray();
  const RStringCT className = arg.GetString();
  TheLandscape->FileMovingObjects();
  const int size = TheLandscape->GetObjectGridSize();
  for (int z = 0; z < size; z++) {
    for (int x = 0; x < size; x++) {
      const ObjectListFull* cell = TheLandscape->GetFiledObjectCell(x, z);
      if (!cell) continue;
      auto add = [&](Object* object) {
        if (!object || object->GetKind() == KindPrimary || object->GetKind() == KindRoad) return;
        const EntityType* type = object->GetEntityType();
        if (className.CStr()[0] != 0 && !(type && type->IsKindOfClass(className.CStr()))) return;
        array.Add(CreateGameObject(object));
      };
      for (int i = 0; i < cell->Size(); i++) add(cell->Get(i));
      // The entities filed in the cell.
      for (int i = 0; i < cell->Moving().Size(); i++) add(cell->Moving()[i].GetLink());
    }
  }
  return result;
}

// The persons of the units the player selected that are of the unit's group; nothing when the
// object has no unit.
GameValue& GroupSelectedUnits(GameValue& result, GameState&, const GameValue& arg) {
  const AIUnit* unit = GetUnitFromValue(arg);
  if (!unit) return result;
  result = GameValue(GameArrayType());
  GameArrayType& array = result.GetArray();
  AutoArray<AIBrain*> selected;
  GPlayerWorld().ListSelectedUnits(selected);
  for (int i = 0; i < selected.Size(); i++) {
    if (selected[i] && selected[i]->GetGroup() == unit->GetGroup()) array.Add(CreateGameObject(selected[i]->GetPerson()));
  }
  return result;
}

AIBrain* CommanderOf(const GameValue& value) {
  const auto* entity = dynamic_cast<const Entity*>(GetObjectFromValue(value));
  return entity ? entity->CommanderUnit() : nullptr;
}

GameValue& SynchronizedObjects(GameValue& result, GameState&, const GameValue& arg) {
  result = GameValue(GameArrayType());
  GameArrayType& array = result.GetArray();
  if (const AIBrain* unit = CommanderOf(arg)) {
    const AutoArray<SoftLink<Object>>& list = unit->GetSynchronizedObjects();
    for (int i = 0; i < list.Size(); i++) {
      if (Object* object = list[i].GetLink()) array.Add(CreateGameObject(object));
    }
  }
  return result;
}

// Every element must be an OBJECT; the AI entities among them.
bool SyncElements(GameState& state, const GameValue& right, AutoArray<Object*>& objects) {
  const GameArrayType& array = right.GetArrayConst();
  for (int i = 0; i < array.Size(); i++) {
    if (array[i].GetType() != OBJECT) {
      state.TypeError(OBJECT, array[i].GetType());
      return false;
    }
    Object* object = GetObjectFromValue(array[i]);
    if (DynCast<EntityAI>(dynamic_cast<Entity*>(object))) objects.Add(object);
  }
  return true;
}

GameValue& SynchronizeObjectsAdd(GameValue& result, GameState& state, const GameValue& left,
                                 const GameValue& right) {
  AutoArray<Object*> objects;
  AIBrain* unit = CommanderOf(left);
  if (!SyncElements(state, right, objects) || !unit) return result;
  for (int i = 0; i < objects.Size(); i++) unit->AddSynchronizedObject(objects[i]);
  return result;
}

GameValue& SynchronizeObjectsRemove(GameValue& result, GameState& state, const GameValue& left,
                                    const GameValue& right) {
  AutoArray<Object*> objects;
  AIBrain* unit = CommanderOf(left);
  if (!SyncElements(state, right, objects) || !unit) return result;
  for (int i = 0; i < objects.Size(); i++) unit->RemoveSynchronizedObject(objects[i]);
  return result;
}

// The height of the object's model origin (its shape's box centre; the object's position
// without a shape) above the terrain under it, water not counted.
float ModelOriginHeight(const Object& object) {
  const LODShape* shape = object.GetShape();
  const Vector3 origin = shape ? object.Transform().TransformPoint(-shape->BoundingCenter()) : object.Position();
  const float terrain = TheLandscape ? TheLandscape->SurfaceY(origin.x, origin.z, nullptr, nullptr) : 0.0f;
  return origin.y - terrain;
}

void AddObjectsBelow(GameArrayType& out, Object* object, float height) {
  if (object && ModelOriginHeight(*object) < height) out.Add(CreateGameObject(object));
}

GameValue& ObjectsBelowHeight(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  result = GameValue(GameArrayType());
  GameArrayType& out = result.GetArray();
  const GameArrayType& array = left.GetArrayConst();
  for (int i = 0; i < array.Size(); i++) {
    if (array[i].GetType() == OBJECT) AddObjectsBelow(out, GetObjectFromValue(array[i]), right.GetScalar());
  }
  return result;
}

GameValue& GroupUnitsBelowHeight(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const AIGroup* group = GetGroupFromValue(left);
  if (!group) return result = GameValue(0.0f);
  result = GameValue(GameArrayType());
  GameArrayType& out = result.GetArray();
  for (int i = 0; i < group->UnitSlotCount(); i++) {
    if (const AIBrain* unit = group->GetUnit(i)) AddObjectsBelow(out, unit->GetPerson(), right.GetScalar());
  }
  return result;
}

const NularRow kGroupNulars[] = {
    {&ARRAY, "allGroups", AllGroups, "Every group of the EAST, WEST, GUER and CIV sides.", "allGroups"},
    {&ARRAY, "allUnits", AllUnits, "Every living unit of the groups of the EAST, WEST, GUER and CIV sides.",
     "allUnits"},
    {&ARRAY, "playableUnits", PlayableUnits, "Every living unit a player may take, of the four playing sides.",
     "playableUnits"},
    {&ARRAY, "vehicles", Vehicles, "Every vehicle of the world (no persons).", "vehicles"},
    {&ARRAY, "allDead", AllDead, "Every dead person and destroyed vehicle of the world.", "allDead"},
};

const FunctionRow kGroupFunctions[] = {
    {&ARRAY, "units", Units, &GROUP, "group", "The group's units, in the order of their ids.", "units group player"},
    {&ARRAY, "units", Units, &OBJECT, "unit", "The units of the unit's group.", "units player"},
    {&OBJECT, "leader", Leader, &OBJECT, "unit", "The leader of the unit's group.", "leader player"},
    {&OBJECT, "leader", Leader, &GROUP, "group", "The group's leader.", "leader group player"},
    {&GROUP, "createGroup", CreateGroup, &SIDE, "side",
     "A new group of the side; grpNull when the side has no centre or as many groups as it can name.",
     "_group = createGroup east"},
    {&NOTHING, "deleteGroup", DeleteGroup, &GROUP, "group", "Removes the group when it has no units.",
     "deleteGroup _group"},
    {&ARRAY, "allMissionObjects", AllMissionObjects, &STRING, "class",
     "The mission's objects (all but the terrain's), of the class when one is named.", "allMissionObjects \"Car\""},
    {&ARRAY, "groupSelectedUnits", GroupSelectedUnits, &OBJECT, "unit",
     "The units of the unit's group the player has selected.", "groupSelectedUnits player"},
    {&ARRAY, "synchronizedObjects", SynchronizedObjects, &OBJECT, "unit", "The objects synchronised with the unit.",
     "synchronizedObjects player"},
};

const OperatorRow kGroupOperators[] = {
    {&NOTHING, "join", 4, Join, &ARRAY, &OBJECT_GROUP, "units", "group",
     "The units join the group (a unit: its group; grpNull: a new group) over the radio.",
     "[unitOne, unitTwo] join player"},
    {&NOTHING, "joinSilent", 4, JoinSilent, &ARRAY, &OBJECT_GROUP, "units", "group",
     "The units join the group without radio messages.", "[unitOne, unitTwo] joinSilent player"},
    {&NOTHING, "joinAs", 4, JoinAs, &OBJECT, &ARRAY, "unit", "[group, id]",
     "The unit joins the group under the id (the first free one when it is taken).", "unitOne joinAs [group player, 4]"},
    {&NOTHING, "joinAsSilent", 4, JoinAsSilent, &OBJECT, &ARRAY, "unit", "[group, id]",
     "As joinAs, without radio messages.", "unitOne joinAsSilent [group player, 4]"},
    {&NOTHING, "selectLeader", 4, SelectLeader, &GROUP, &OBJECT, "group", "unit", "Makes the unit the group's leader.",
     "group player selectLeader player"},
    {&NOTHING, "addVehicle", 4, AddVehicle, &GROUP, &OBJECT, "group", "vehicle",
     "The vehicle becomes one of the group's.", "group player addVehicle carOne"},
    {&NOTHING, "setGroupid", 4, SetGroupId, &OBJECT_GROUP, &ARRAY, "group", "[format, parameters...]",
     "Names the group from the format and its parameters.", "group player setGroupId [\"%GroupNames\", \"Alpha\"]"},
    {&NOTHING, "synchronizeObjectsAdd", 4, SynchronizeObjectsAdd, &OBJECT, &ARRAY, "unit", "objects",
     "The objects become synchronised with the unit.", "player synchronizeObjectsAdd [unitOne]"},
    {&NOTHING, "synchronizeObjectsRemove", 4, SynchronizeObjectsRemove, &OBJECT, &ARRAY, "unit", "objects",
     "The objects are no longer synchronised with the unit.", "player synchronizeObjectsRemove [unitOne]"},
    {&ARRAY, "unitsBelowHeight", 4, ObjectsBelowHeight, &ARRAY, &SCALAR, "objects", "height",
     "The objects whose height above the terrain is below the number.", "[heliOne, heliTwo] unitsBelowHeight 20"},
    {&ARRAY, "unitsBelowHeight", 4, GroupUnitsBelowHeight, &GROUP, &SCALAR, "group", "height",
     "The group's units whose height above the terrain is below the number.", "group player unitsBelowHeight 20"},
};

}  // namespace

CommandRows GroupCommandRows() {
  return {kGroupNulars, RowCount(kGroupNulars), kGroupFunctions, RowCount(kGroupFunctions), kGroupOperators,
          RowCount(kGroupOperators)};
}
