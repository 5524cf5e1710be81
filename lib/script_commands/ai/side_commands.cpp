// Side, centre and player commands: the side of an object or a group, the AI centres of the
// sides ("createCenter" once per side, "deleteCenter" of a centre without groups), friendship
// between sides (a table of four entries towards EAST, WEST, GUER and CIV; another side reads 0
// and cannot be set), counts by side and by how the unit's side knows each entity, the player's
// unit and his player's unique id, the session's players on a side, playable roles, player selection, the switchable units and
// whether team switching is on.

#include <string>

#include "mission/mission_world_functions.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/ai/player_world_services.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/game_data_side.hpp"
#include "script_commands/objects/script_world_services.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"

namespace {

// Stands for the side wherever none can be found: no entity, no group or centre, or no information
// about a target. CountRelation also compares it with the side stored in target information, so
// the two numberings must agree.
constexpr int kSideUnknown = 4;
// Compared with the mission mode in SelectPlayer, where it decides whether only the camera moves.
constexpr int kModeCutscene = 2;
// Marks that no player was found in GetPlayerUID. It is kept apart from Person::kNoRemotePlayer,
// the person's own marker, and both are tested before a record is looked up.
constexpr int kNoPlayerId = -1;

PlayerWorldServices gBasePlayerWorld;
// Starts at the base and is only ever set to a real object, so it can be dereferenced without a
// test. It does not own what it points to.
PlayerWorldServices* gPlayerWorld = &gBasePlayerWorld;

EntityAI* SideEntityOf(const GameValue& value) { return DynCast<EntityAI>(dynamic_cast<Entity*>(GetObjectFromValue(value))); }

// The side is the one the entity shows as a target, which the group's own side, read by
// SideOfGroup from its centre, need not match.
GameValue& SideOfObject(GameValue& result, GameState&, const GameValue& arg) {
  const EntityAI* entity = SideEntityOf(arg);
  return result = CreateSideValue(entity ? entity->GetTargetSide() : kSideUnknown);
}

GameValue& SideOfGroup(GameValue& result, GameState&, const GameValue& arg) {
  const AIGroup* group = GetGroupFromValue(arg);
  const AICenter* center = group ? group->GetCenter() : nullptr;
  return result = CreateSideValue(center ? center->GetSide() : kSideUnknown);
}

GameValue& PlayerSide(GameValue& result, GameState&) {
  return result = CreateSideValue(GMissionWorldFunctions().GetPlayerSide());
}

// The argument becomes the result before anything else, so the script gets the side back whether
// the centre was created, already existed or could not be created.
GameValue& CreateCenter(GameValue& result, GameState&, const GameValue& arg) {
  result = arg;
  const int side = GetSideFromValue(arg);
  // An existing centre is left untouched and is not announced to the network a second time.
  if (GScriptWorld().CenterOf(side)) return result;
  // Only a centre that was really created is announced.
  if (AICenter* center = GScriptWorld().CreateCenter(side)) GetNetworkManager()->AddCenter(center);
  return result;
}

GameValue& DeleteCenter(GameValue& result, GameState&, const GameValue& arg) {
  const int side = GetSideFromValue(arg);
  const AICenter* center = GScriptWorld().CenterOf(side);
  // A side that still has groups keeps its centre, and the script is not told of the refusal. The
  // null test comes first because the side may have no centre at all.
  if (center && center->GroupCount() == 0) GScriptWorld().DeleteCenter(side);
  return result;
}

// Changes one direction only: "east setFriend [west, 0]" writes into the east centre's table and
// leaves the west's view of the east as it was.
GameValue& SetFriend(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& array = right.GetArrayConst();
  // The size is checked before the elements are read, and their types before their values, because
  // the operator's row only promises an array.
  if (!CheckArraySize(state, array, 2)) return result;
  if (array[0].GetType() != SIDE) {
    state.TypeError(SIDE, array[0].GetType());
    return result;
  }
  if (array[1].GetType() != SCALAR) {
    state.TypeError(SCALAR, array[1].GetType());
    return result;
  }
  AICenter* center = GScriptWorld().CenterOf(GetSideFromValue(left));
  if (!center) return result;
  const int towards = GetSideFromValue(array[0]);
  if (towards >= 0 && towards < AICenter::kPlayingSides) center->SetFriendship(towards, array[1].GetScalar());
  // Comes after the table is written, so that the centre handed to the network already holds the
  // new value.
  GetNetworkManager()->UpdateCenter(center);
  return result;
}

GameValue& GetFriend(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const AICenter* center = GScriptWorld().CenterOf(GetSideFromValue(left));
  // A side without a centre reads -1, which a script can tell from the 0 of a side outside the
  // table.
  if (!center) return result = GameValue(-1.0f);
  const int towards = GetSideFromValue(right);
  const bool inTable = towards >= 0 && towards < AICenter::kPlayingSides;
  return result = GameValue(inTable ? center->GetFriendship(towards) : 0.0f);
}

// Goes by the side each entity shows, whatever anybody knows of it; CountRelation asks for
// knowledge instead. Elements without an entity are skipped, and one listed twice counts twice.
GameValue& CountSide(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const int side = GetSideFromValue(left);
  const GameArrayType& array = right.GetArrayConst();
  int count = 0;
  for (int i = 0; i < array.Size(); i++) {
    const EntityAI* entity = SideEntityOf(array[i]);
    if (entity && entity->GetTargetSide() == side) count++;
  }
  return result = GameValue(static_cast<float>(count));
}

// Picks the test in CountRelation at compile time, so one body gives the three handlers for
// enemies, friends and unknowns.
enum class Relation { kEnemy, kFriendly, kUnknown };

// The entities of the array whose side, as the left unit's side knows it, has the relation.
template <Relation relation>
GameValue& CountRelation(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The way from the unit to his side's knowledge runs over his commander's group to its centre. A
  // break anywhere along it leaves the centre null.
  const EntityAI* unit = SideEntityOf(left);
  const AIGroup* group = unit ? unit->CommanderGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  int count = 0;
  const GameArrayType& array = right.GetArrayConst();
  // The centre is part of the loop condition: without one nothing is counted, and countUnknown
  // also gives 0, not the size of the array.
  for (int i = 0; center && i < array.Size(); i++) {
    const EntityAI* entity = SideEntityOf(array[i]);
    // An element that is no entity is left out of all three counts, the unknown one included.
    if (!entity) continue;
    const AITargetInfo* info = center->FindTargetInfo(entity);
    // An entity the centre has no information about is treated as being of an unknown side. For an
    // array of one tank known to be hostile and one truck never seen, countEnemy finds the tank
    // and countUnknown the truck.
    const int side = info ? info->side : kSideUnknown;
    const bool counts = relation == Relation::kEnemy      ? center->IsEnemy(side)
                        : relation == Relation::kFriendly ? center->IsFriendly(side)
                                                          : side == kSideUnknown;
    if (counts) count++;
  }
  return result = GameValue(static_cast<float>(count));
}

GameValue& Player(GameValue& result, GameState&) { return result = CreateGameObject(GScriptWorld().PlayerPerson()); }

// The question goes to the unit commanding the object, so a vehicle can be passed as well as a
// soldier; one without a commander gives false.
GameValue& IsPlayer(GameValue& result, GameState&, const GameValue& arg) {
  const auto* entity = dynamic_cast<const Entity*>(GetObjectFromValue(arg));
  const AIBrain* brain = entity ? entity->CommanderUnit() : nullptr;
  return result = GameValue(brain != nullptr && brain->IsAnyPlayer());
}

// The unique id of the player controlling the person, on another machine or this one; "" for
// an AI unit (player id 1), without a session or for a player the session has no record of.
GameValue& GetPlayerUID(GameValue& result, GameState&, const GameValue& arg) {
  const Person* person = DynCast<Person>(GetObjectFromValue(arg));
  int player = kNoPlayerId;
  // The two ways to find the id exclude each other: a person controlled on another machine carries
  // his player's id, while the local one is recognised by being the very person this world has as
  // its player. For anyone else the id stays unset.
  if (person && person->IsRemotePlayer()) {
    player = person->GetRemotePlayer();
  } else if (person && person == GScriptWorld().PlayerPerson()) {
    player = LocalPlayerId();
  }
  const PlayerIdentityRecord* record =
      player != kNoPlayerId && player != Person::kNoRemotePlayer ? FindPlayerRecord(player) : nullptr;
  return result = GameValue(record ? record->uid : RStringCT(""));
}

GameValue& PlayersNumber(GameValue& result, GameState&, const GameValue& arg) {
  return result = GameValue(static_cast<float>(GetNetworkManager()->PlayersOnSide(GetSideFromValue(arg))));
}

GameValue& SetPlayable(GameValue& result, GameState&, const GameValue& arg) {
  // Only a person is accepted. A vehicle is ignored here, not replaced by the one commanding it as
  // in SelectPlayer.
  if (Person* person = DynCast<Person>(GetObjectFromValue(arg))) GetNetworkManager()->AddPlayableUnit(person);
  return result;
}

// The person of the brain commanding the object; null without one.
Entity* CommandingPersonOf(const GameValue& value) {
  const auto* entity = dynamic_cast<const Entity*>(GetObjectFromValue(value));
  const AIBrain* brain = entity ? entity->CommanderUnit() : nullptr;
  return brain ? brain->GetPerson() : nullptr;
}

// Accepts a vehicle too: the player then becomes the person commanding it. Without such a person
// nothing changes, and the player keeps his present unit and side.
GameValue& SelectPlayer(GameValue& result, GameState&, const GameValue& arg) {
  const EntityAI* entity = SideEntityOf(arg);
  Entity* person = entity ? CommandingPersonOf(arg) : nullptr;
  if (!person) return result;
  // The side comes from the object that was passed, not from the person found in it. It is set
  // before the change of person.
  GMissionWorldFunctions().SetPlayerSide(entity->GetTargetSide());
  // In a cutscene the second argument is true, and the player's person stays as he was.
  GPlayerWorld().SelectPlayer(person, GScriptWorld().MissionMode() == kModeCutscene);
  return result;
}

GameValue& SelectNoPlayer(GameValue& result, GameState&) {
  GPlayerWorld().SelectNoPlayer();
  return result;
}

GameValue& SwitchableUnits(GameValue& result, GameState&) {
  result = GameValue(GameArrayType());
  GameArrayType& array = result.GetArray();
  // The list kept by the world may hold dead persons, so they are filtered out here at each call.
  // The list itself is not changed.
  for (Entity* person : GPlayerWorld().SwitchableUnits()) {
    const AIBrain* brain = person ? person->CommanderUnit() : nullptr;
    if (brain && brain->IsAlive()) array.Add(CreateGameObject(person));
  }
  return result;
}

GameValue& AddSwitchableUnit(GameValue& result, GameState&, const GameValue& arg) {
  // The commander is looked up at the moment of the call, and it is he who is listed, not the
  // vehicle. RemoveSwitchableUnit looks him up in the same way.
  if (Entity* person = CommandingPersonOf(arg)) GPlayerWorld().AddSwitchableUnit(person);
  return result;
}

GameValue& RemoveSwitchableUnit(GameValue& result, GameState&, const GameValue& arg) {
  if (Entity* person = CommandingPersonOf(arg)) GPlayerWorld().RemoveSwitchableUnit(person);
  return result;
}

GameValue& CursorTarget(GameValue& result, GameState&) {
  return result = CreateGameObject(GPlayerWorld().LockedTarget());
}

GameValue& TeamSwitchEnabled(GameValue& result, GameState&) {
  return result = GameValue(GPlayerWorld().TeamSwitchEnabled());
}

GameValue& EnableTeamSwitch(GameValue& result, GameState&, const GameValue& arg) {
  // The type is tested before the value is read, so anything but a true BOOL turns team switching
  // off.
  GPlayerWorld().EnableTeamSwitch(arg.GetType() == BOOL && arg.GetBool());
  return result;
}

const NularRow kSideNulars[] = {
    {&SIDE, "playerSide", PlayerSide, "The side of the player.", "playerSide"},
    {&OBJECT, "player", Player, "The unit the player controls.", "player"},
    {&NOTHING, "selectNoPlayer", SelectNoPlayer, "The player leaves his unit and controls none.", "selectNoPlayer"},
    {&ARRAY, "switchableUnits", SwitchableUnits, "The living units the player may switch to.", "switchableUnits"},
    {&OBJECT, "cursorTarget", CursorTarget, "The target the player has locked.", "cursorTarget"},
    {&BOOL, "teamSwitchEnabled", TeamSwitchEnabled, "Whether the player may switch units.", "teamSwitchEnabled"},
};

// "side" has two rows, told apart by the argument type. Unlike the two rows of "doWatch", each has
// its own handler.
const FunctionRow kSideFunctions[] = {
    {&SIDE, "side", SideOfObject, &OBJECT, "object", "The side the object shows to others.", "side player"},
    {&SIDE, "side", SideOfGroup, &GROUP, "group", "The side of the group.", "side group player"},
    {&SIDE, "createCenter", CreateCenter, &SIDE, "side", "Creates the side's AI centre.", "createCenter east"},
    {&NOTHING, "deleteCenter", DeleteCenter, &SIDE, "side", "Deletes the side's AI centre when it has no groups.",
     "deleteCenter east"},
    {&BOOL, "isPlayer", IsPlayer, &OBJECT, "unit", "Whether a human controls the unit.", "isPlayer unitOne"},
    {&STRING, "getPlayerUID", GetPlayerUID, &OBJECT, "unit", "The unique id of the unit's player.",
     "getPlayerUID player"},
    {&SCALAR, "playersNumber", PlayersNumber, &SIDE, "side", "The number of the session's players on the side.",
     "playersNumber west"},
    {&NOTHING, "setPlayable", SetPlayable, &OBJECT, "person", "The session offers the person as a playable role.",
     "setPlayable unitOne"},
    {&NOTHING, "selectPlayer", SelectPlayer, &OBJECT, "unit", "The player takes control of the unit.",
     "selectPlayer unitOne"},
    {&NOTHING, "addSwitchableUnit", AddSwitchableUnit, &OBJECT, "unit", "The player may switch to the unit.",
     "addSwitchableUnit unitOne"},
    {&NOTHING, "removeSwitchableUnit", RemoveSwitchableUnit, &OBJECT, "unit",
     "The player may no longer switch to the unit.", "removeSwitchableUnit unitOne"},
    {&NOTHING, "enableTeamSwitch", EnableTeamSwitch, &BOOL, "enable", "Whether the player may switch units.",
     "enableTeamSwitch false"},
};

// The last three rows use one template with different relations, so a change to how known sides
// are judged reaches all of them.
const OperatorRow kSideOperators[] = {
    {&NOTHING, "setFriend", 4, SetFriend, &SIDE, &ARRAY, "side", "[side, value]",
     "How friendly the side is to another (below 0.6: enemy).", "east setFriend [west, 0]"},
    {&SCALAR, "getFriend", 4, GetFriend, &SIDE, &SIDE, "side", "side", "How friendly the side is to the other.",
     "east getFriend west"},
    {&SCALAR, "countSide", 4, CountSide, &SIDE, &ARRAY, "side", "array", "The number of entities of the side.",
     "west countSide list triggerOne"},
    {&SCALAR, "countEnemy", 4, CountRelation<Relation::kEnemy>, &OBJECT, &ARRAY, "unit", "array",
     "The number of entities the unit's side knows as enemies.", "player countEnemy list triggerOne"},
    {&SCALAR, "countFriendly", 4, CountRelation<Relation::kFriendly>, &OBJECT, &ARRAY, "unit", "array",
     "The number of entities the unit's side knows as friends.", "player countFriendly list triggerOne"},
    {&SCALAR, "countUnknown", 4, CountRelation<Relation::kUnknown>, &OBJECT, &ARRAY, "unit", "array",
     "The number of entities whose side the unit's side does not know.", "player countUnknown list triggerOne"},
};

}  // namespace

// The reference is to whatever is installed at the time of the call, so fetch it anew for each
// use, as the commands above do, and do not keep it across a change of services.
PlayerWorldServices& GPlayerWorld() { return *gPlayerWorld; }

// Nothing is deleted here: the caller owns both the new and the earlier services. The returned
// pointer is never null, though it may be the base, and passing it back in restores the earlier
// state.
PlayerWorldServices* SetPlayerWorldServices(PlayerWorldServices* services) {
  PlayerWorldServices* previous = gPlayerWorld;
  gPlayerWorld = services ? services : &gBasePlayerWorld;
  return previous;
}

// Unlike the order commands, this set has all three kinds of row, so all three tables are handed
// over with their sizes.
CommandRows SideCommandRows() {
  return {kSideNulars, RowCount(kSideNulars), kSideFunctions, RowCount(kSideFunctions), kSideOperators,
          RowCount(kSideOperators)};
}
