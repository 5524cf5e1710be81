// AI order commands. The paired orders take a unit or an array of units of one group (the
// first element's; units of other groups are left out): the "do" forms apply at once, the
// "command" forms through the group's radio (AIGroup::SendCommand: at once for all when the
// leader is among them). MOVE, STOP, GET OUT and JOIN are MISSION commands with discretion
// UNDEF; "fire" and "target" assign the target the group's leader knows of the object, "watch"
// turns the units' eyes to a target, a position or around.
// "group move position" moves the main subgroup (AIGroup::MoveSubgroup); "moveTo" is a unit's
// own planned move, "setDestination" and "expectedDestination" its destination with the
// planning mode; "stop", "limitSpeed", "forceSpeed", "getSpeed", "flyInHeight", "allowGetIn",
// "orderGetIn", "unitReady", "currentCommand" and "sendSimpleCommand" (an order on the
// vehicle's intercom) set and read the rest.

#include <cmath>

#include "config/strings/enum_names.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/type_unions.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/airplane/airplane.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_name_tables.hpp"
#include "terrain/landscape.hpp"

namespace {

// km/h to m/s.
constexpr float kKmhToMs = 0.2777778f;

// Orders start from this blank and the caller adds what the type needs: a destination for MOVE, a
// subgroup to join for GET OUT and JOIN, nothing more for STOP. The id is not set here;
// GiveCommand draws one when the order is applied directly.
Command MissionCommand(CommandMessage type) {
  Command command;
  command.message = type;
  command.discretion = CDUndefined;
  command.context = CCMission;
  return command;
}

// The one way out for move, stop, get out and follow. By radio the command goes to SendCommand as
// it was built, without an id from here; directly it is numbered first and then applied to the
// units without any message.
void GiveCommand(AIGroup& group, const Command& command, const AutoArray<AIUnit*>& units, bool radio) {
  if (radio) {
    group.SendCommand(command, units);
    return;
  }
  // The caller's command is const, so the number goes on a copy. An id is drawn from the group
  // only on this route; the radio route has returned by now.
  Command numbered(command);
  numbered.id = group.TakeNextCommandId();
  group.ApplyCommand(numbered, units);
}

// Resolves the units before the position: when the left side gives no group, the test stops there
// and the position is not converted at all. A right side that gives no position ends the order
// with nobody told.
void MoveOrder(const GameValue& left, const GameValue& right, GameState& state, bool radio) {
  AutoArray<AIUnit*> units;
  AIGroup* group = GetUnitsAndGroupFromValue(left, units);
  Vector3 position;
  if (!group || !GetWorldPosFromValue(&state, position, right)) return;
  Command command = MissionCommand(CmdMove);
  command.destination = position;
  GiveCommand(*group, command, units, radio);
}

// The pairs from here on are thin wrappers whose last argument picks the route: false applies the
// order directly, true sends it by radio. They hand back the result as they got it, since their
// table rows declare NOTHING.
GameValue& DoMove(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  MoveOrder(left, right, state, false);
  return result;
}
GameValue& CommandMove(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  MoveOrder(left, right, state, true);
  return result;
}

// Serves the orders that need no second operand, so the units and the command type are all it
// takes.
void PlainOrder(const GameValue& arg, CommandMessage type, bool radio) {
  AutoArray<AIUnit*> units;
  AIGroup* group = GetUnitsAndGroupFromValue(arg, units);
  if (!group) return;
  Command command = MissionCommand(type);
  // Units leaving a vehicle are given the group's main subgroup to join. STOP has no use for the
  // field and leaves it as Command's constructor set it.
  if (type == CmdGetOut) command.join = group->GetMainSubgroup();
  GiveCommand(*group, command, units, radio);
}

GameValue& DoStop(GameValue& result, GameState&, const GameValue& arg) {
  PlainOrder(arg, CmdStop, false);
  return result;
}
GameValue& CommandStop(GameValue& result, GameState&, const GameValue& arg) {
  PlainOrder(arg, CmdStop, true);
  return result;
}
GameValue& DoGetOut(GameValue& result, GameState&, const GameValue& arg) {
  PlainOrder(arg, CmdGetOut, false);
  return result;
}
GameValue& CommandGetOut(GameValue& result, GameState&, const GameValue& arg) {
  PlainOrder(arg, CmdGetOut, true);
  return result;
}

// Following is done by joining: the units are told to join the subgroup the followed unit belongs
// to, not to keep to the unit himself.
void FollowOrder(const GameValue& left, const GameValue& right, bool radio) {
  AutoArray<AIUnit*> units;
  AIGroup* group = GetUnitsAndGroupFromValue(left, units);
  AIUnit* followed = GetUnitFromValue(right);
  // The followed unit must be of the ordered units' own group, because the command names one of
  // his subgroups and is handed to their group. A unit of another group makes the whole order do
  // nothing.
  if (!group || !followed || followed->GetGroup() != group) return;
  Command command = MissionCommand(CmdJoin);
  // The subgroup is read now, when the order is given. If the followed unit changes subgroup
  // before a radio order is heard, this command still names the earlier one.
  command.join = followed->GetSubgroup();
  GiveCommand(*group, command, units, radio);
}

GameValue& DoFollow(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  FollowOrder(left, right, false);
  return result;
}
GameValue& CommandFollow(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  FollowOrder(left, right, true);
  return result;
}

// The brain's knowledge of the entity, or a new one of his; null without either.
TargetNormal* KnownOrNewTarget(AIBrain* brain, EntityAI* entity) {
  if (!brain || !entity) return nullptr;
  // An entry the brain already has is returned as it is, so the starting values below never
  // replace what he has learned about the entity.
  if (TargetNormal* known = brain->FindKnownTarget(entity)) return known;
  brain->AddTarget(entity, 1.1f, 0.3f, 1e10f, entity->Position(), 3.0f);
  // The new entry is fetched by a second lookup, which may still find nothing. TargetOrder allows
  // for that null and picks its state accordingly.
  return brain->FindKnownTarget(entity);
}

// The group leader's knowledge of the entity, or a new one of his.
TargetNormal* GroupTargetOf(AIGroup& group, EntityAI* entity) { return KnownOrNewTarget(group.GetLeader(), entity); }

// "fire" and "target": the leader (every unit in the silent form) is assigned the target at
// once, the others hear it over the radio.
void TargetOrder(const GameValue& left, const GameValue& right, bool fire, bool radio) {
  // Both orders share this path: resolve the units, find or create the leader's target, split the
  // units by how they are told, then send the two lists. The fire flag is passed on to SendTarget
  // and also decides whether a unit may be left out.
  AutoArray<AIUnit*> units;
  AIGroup* group = GetUnitsAndGroupFromValue(left, units);
  // The size test matters as much as the group test, because the first unit is read below without
  // another check.
  if (!group || units.Size() == 0) return;
  auto* entity = DynCast<EntityAI>(dynamic_cast<Entity*>(GetObjectFromValue(right)));
  // This can change the leader's knowledge, as an entity he did not know is added to it. For
  // objNull, or an object that is not an EntityAI, the target is null and the order still goes
  // out, with state 3.
  TargetNormal* target = GroupTargetOf(*group, entity);
  // The state the group keeps for the first unit's assignment; 3 without a target.
  const int state = target ? group->GetAssignedTargetState(units[0]) : 3;
  AutoArray<AIBrain*> direct, heard;
  for (int i = 0; i < units.Size(); i++) {
    // With "target", a unit given himself or the vehicle he is in lands in neither list and is not
    // told anything, while the rest of the units still are. The fire forms do not apply this test.
    if (!fire && entity && (units[i]->GetPerson() == entity || units[i]->GetVehicle() == entity)) continue;
    // For a leader A with B and C, the radio form puts A in the direct list and B and C in the
    // heard one. The silent form, or a group without a leader, puts all three in the direct list
    // and leaves the other empty.
    const bool atOnce = !radio || !group->GetLeader() || units[i] == group->GetLeader();
    (atOnce ? direct : heard).Add(units[i]);
  }
  // Both calls carry the same target and state; only the list and the last argument differ, true
  // for the units told at once and false for those told by radio.
  group->SendTarget(target, state, false, fire, direct, true);
  group->SendTarget(target, state, false, fire, heard, false);
}

GameValue& DoFire(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  TargetOrder(left, right, true, false);
  return result;
}
GameValue& CommandFire(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  TargetOrder(left, right, true, true);
  return result;
}
GameValue& DoTarget(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  TargetOrder(left, right, false, false);
  return result;
}
GameValue& CommandTarget(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  TargetOrder(left, right, false, true);
  return result;
}

// "watch": a position, an AI entity's knowledge (kept by the group's leader, or by the unit
// itself without a group), another object's position, or objNull to watch around. The leader
// (every unit in the silent form or without a leader) watches at once, the others when the
// order has been heard; a unit without a group watches at once.
void WatchOrder(GameState& state, const GameValue& left, const GameValue& right, bool radio) {
  // Works in three steps: who watches, what is watched, and how each unit is told. The middle step
  // settles the message type together with the target or position that goes with it, so all the
  // units get the same order.
  AutoArray<AIUnit*> units;
  AIGroup* group = GetUnitsAndGroupFromValue(left, units);
  AIBrain* alone = nullptr;
  // Only a single object is looked at again when no group is found. An array without a group
  // leaves this null, and the order then ends without effect.
  if (!group && left.GetType() == OBJECT) {
    const auto* entity = dynamic_cast<const Entity*>(GetObjectFromValue(left));
    alone = entity ? entity->CommanderUnit() : nullptr;
  }
  // The brain whose knowledge supplies the target. It can be null for a group without a leader,
  // and the object's position is used in that case.
  AIBrain* watcher = group ? group->GetLeader() : alone;
  // Watching around is the starting value and needs no branch of its own: objNull is neither an
  // array nor an object, so it passes both tests below and leaves this as it is.
  RadioMessageType type = RMTWatchAuto;
  TargetNormal* target = nullptr;
  Vector3 position(0.0f, 0.0f, 0.0f);
  if (right.GetType() == ARRAY) {
    // A bad position ends the order here, before any unit has been told, so the units keep
    // watching what they watched before.
    if (!GetWorldPosFromValue(&state, position, right)) return;
    type = RMTWatchPos;
  } else if (Object* object = GetObjectFromValue(right)) {
    EntityAI* entity = DynCast<EntityAI>(dynamic_cast<Entity*>(object));
    // A known target needs both an entity that can be one and a brain to hold it. If either is
    // missing, the order falls back to a plain position.
    if (entity && watcher) {
      target = KnownOrNewTarget(watcher, entity);
      type = RMTWatchTgt;
    } else {
      // The position is copied as it is at this moment, so the order does not follow the object if
      // it moves afterwards.
      position = object->Position();
      type = RMTWatchPos;
    }
  }
  if (!group) {
    // There is no radio without a group, so the message is made only to have its effect applied to
    // this one brain. The list of receivers can stay empty because the brain is passed directly.
    if (alone) RadioMessageWatch(type, nullptr, AutoArray<AIBrain*>(), target, position).ApplyTo(*alone);
    return;
  }
  AutoArray<AIBrain*> direct, heard;
  for (int i = 0; i < units.Size(); i++) {
    // The same split as in TargetOrder, but nobody is left out here.
    const bool atOnce = !radio || !group->GetLeader() || units[i] == group->GetLeader();
    (atOnce ? direct : heard).Add(units[i]);
  }
  // One message on the stack serves all the direct units. It is applied to each of them and never
  // queued, so it need not outlive this function.
  const RadioMessageWatch order(type, group, direct, target, position);
  for (int i = 0; i < direct.Size(); i++) order.ApplyTo(*direct[i]);
  // Nothing is queued when everybody has already been told, as in the silent form. The queued
  // message is a separate one on the heap with its own receivers, because it is heard later, after
  // the local one is gone.
  if (heard.Size() > 0) {
    Ref<RadioMessageWatch> message(new RadioMessageWatch(type, group, heard, target, position));
    group->GetRadio().QueueMessage(message.GetRef());
  }
}

GameValue& DoWatch(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  WatchOrder(state, left, right, false);
  return result;
}
GameValue& CommandWatch(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  WatchOrder(state, left, right, true);
  return result;
}

// Unlike doMove and commandMove this takes no list of units and does not go through GiveCommand. A
// group without a main subgroup is left alone, as is one given a position that cannot be read.
GameValue& GroupMove(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  Vector3 position;
  if (!group || !GetWorldPosFromValue(&state, position, right) || !group->GetMainSubgroup()) return result;
  group->MoveSubgroup(group->GetMainSubgroup(), position, nullptr, 0.0f);
  return result;
}

// Gives null for objects that are not an EntityAI as well as for objNull. Its callers test for
// that and do nothing, or answer with a default.
EntityAI* OrderEntityOf(const GameValue& value) { return DynCast<EntityAI>(dynamic_cast<Entity*>(GetObjectFromValue(value))); }

// The commands that plan a way or force a speed act on a brain, not on the object, and this finds
// it. It can return null, for example for objNull, and each caller decides what that means.
AIBrain* PilotOf(const GameValue& value) {
  // A vehicle's driver; a soldier drives himself.
  EntityAI* entity = OrderEntityOf(value);
  if (!entity) return nullptr;
  AIBrain* driver = EntityAI::DriverBrainOf(*entity);
  // The driver comes first; only an entity without one is asked for its own brain.
  return driver ? driver : entity->PersonBrain();
}

GameValue& MoveTo(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  AIBrain* pilot = PilotOf(left);
  Vector3 position;
  if (!pilot || !GetWorldPosFromValue(&state, position, right)) return result;
  // kPlanOK is what moveToCompleted reads as the end of a move. Left over from an earlier move, it
  // would make the new one look finished, so it is set back to waiting before the new position is
  // given. Other states are left as they are.
  if (pilot->GetPlanningState() == AIBrain::kPlanOK) pilot->SetState(AIBrain::kPlanWait);
  // The last argument forces a new plan; setDestination leaves that choice to the script.
  pilot->SetWantedPosition(position, 0.0f, PMLeaderPlanned, true);
  return result;
}

// An object without a pilot counts as completed, so a script that waits for this to turn true is
// not held up when there is nobody left to make the move.
GameValue& MoveToCompleted(GameValue& result, GameState&, const GameValue& arg) {
  const AIBrain* pilot = PilotOf(arg);
  return result = GameValue(!pilot || pilot->GetPlanningState() == AIBrain::kPlanOK);
}

GameValue& MoveToFailed(GameValue& result, GameState&, const GameValue&) { return result = GameValue(false); }

// Sets a flag on the entity itself, so no pilot is needed. No command is created and the group is
// not involved, unlike doStop; "stopped" reads back this same flag.
GameValue& Stop(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = OrderEntityOf(left)) entity->userStopped = right.GetBool();
  return result;
}

GameValue& Stopped(GameValue& result, GameState&, const GameValue& arg) {
  const EntityAI* entity = OrderEntityOf(arg);
  return result = GameValue(entity != nullptr && entity->userStopped);
}

// Only a unit who leads his subgroup can make this false. If A leads B and their subgroup has a
// MOVE, A gives false, B alone gives true, and [A, B] gives false. An empty list gives true.
GameValue& UnitReady(GameValue& result, GameState&, const GameValue& arg) {
  AutoArray<AIUnit*> units;
  // The returned group is not needed; the call is made for the list it fills.
  GetUnitsAndGroupFromValue(arg, units);
  for (int i = 0; i < units.Size(); i++) {
    const AISubgroup* subgroup = units[i]->GetSubgroup();
    if (subgroup && subgroup->GetLeader() == units[i] && subgroup->HasCommand()) return result = GameValue(false);
  }
  return result = GameValue(true);
}

// The command belongs to the subgroup, so its members all read the same name, whoever leads. The
// empty string covers three cases alike: no unit, no subgroup, and a subgroup with no command.
GameValue& CurrentCommand(GameValue& result, GameState&, const GameValue& arg) {
  const AIUnit* unit = GetUnitFromValue(arg);
  const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
  const Command* command = subgroup ? subgroup->GetTop() : nullptr;
  if (!command) return result = GameValue("");
  return result = GameValue(FindEnumName(GetEnumNames(CommandMessage{}), command->message));
}

// The setter is a template argument, so "allowGetIn" and "orderGetIn" share one loop and each gets
// a handler of the plain type the table needs.
template <void (AIBrain::*Set)(bool)>
GameValue& GetInFlag(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const GameArrayType& array = left.GetArrayConst();
  const bool flag = right.GetBool();
  for (int i = 0; i < array.Size(); i++) {
    // Elements are taken one at a time, so the units may come from different groups. One that
    // gives no unit is skipped and the rest are still set.
    if (AIUnit* unit = GetUnitFromValue(array[i])) (unit->*Set)(flag);
  }
  return result;
}

GameValue& LimitSpeed(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The script's km/h are stored as m/s: 36 becomes 36 * 0.2777778, which is 10. The limit is kept
  // on the entity, so it can be set while nobody is driving.
  if (EntityAI* entity = OrderEntityOf(left)) entity->limitSpeed = right.GetScalar() * kKmhToMs;
  return result;
}

// Worked out from the type alone, so a limit set with limitSpeed does not show in the answer.
GameValue& GetSpeed(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const EntityAI* entity = OrderEntityOf(left);
  const EntityAIType* type = entity ? entity->GetAIType() : nullptr;
  const int name = FindEnumValue(GetEnumNames(UnitSpeedMode{}), right.GetString());
  // An object without a type and a name that is not in the table give the same -1 as "AUTO".
  if (!type || name == kEnumValueNotFound || name == UnitSpeedAuto) return result = GameValue(-1.0f);
  // The type's top speed is in km/h and the answer in m/s. A type with 100 gives 27.8 for the full
  // speed, 16.7 at the NORMAL factor of 0.6 and 6.1 at the SLOW factor of 0.22.
  const float top = type->maxSpeed * kKmhToMs;
  const float factor = name == UnitSpeedSlow ? 0.22f : name == UnitSpeedNormal ? 0.6f : 1.0f;
  return result = GameValue(top * factor);
}

// Checks the whole array before it looks for the pilot, so a wrong element type is reported even
// when the object has nobody to carry out the order.
GameValue& SetDestination(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& array = right.GetArrayConst();
  // Has to come first, since the elements are read by index below.
  if (!CheckArraySize(state, array, 3)) return result;
  Vector3 position;
  if (!GetWorldPosFromValue(&state, position, array[0])) return result;
  // The operator's row only promises an array, so the types of its elements must be checked here
  // before GetString and GetBool read them.
  if (array[1].GetType() != STRING) {
    state.TypeError(STRING, array[1].GetType());
    return result;
  }
  if (array[2].GetType() != BOOL) {
    state.TypeError(BOOL, array[2].GetType());
    return result;
  }
  AIBrain* pilot = PilotOf(left);
  if (!pilot) return result;
  int mode = FindEnumValue(GetEnumNames(PlanningMode{}), array[1].GetString());
  // An unknown mode name is not an error: the destination is still set, with no planning.
  if (mode == kEnumValueNotFound) mode = PMDoNotPlan;
  // Goes to the same setter as moveTo, but with the script's mode and replan flag, and without
  // touching the planning state first.
  pilot->SetWantedPosition(position, 0.0f, mode, array[2].GetBool());
  return result;
}

// [position above the surface, planning mode, forced replan]; [] without a pilot.
GameValue& ExpectedDestination(GameValue& result, GameState&, const GameValue& arg) {
  // The empty array is put in place first, so leaving early for want of a pilot already returns
  // the right answer.
  result = GameValue(GameArrayType());
  const AIBrain* pilot = PilotOf(arg);
  if (!pilot) return result;
  const Vector3& at = pilot->GetWantedPosition();
  // Without a landscape the surface counts as 0, and the third number is then simply the stored
  // height.
  const float surface = TheLandscape ? TheLandscape->SurfaceYAboveWater(at.x, at.z) : 0.0f;
  GameArrayType position;
  // Scripts take the two ground coordinates first and the height last, while the vector keeps its
  // height in y. A stored (1500, 62, 2100) over a surface at 50 becomes [1500, 2100, 12].
  position.Add(GameValue(at.x));
  position.Add(GameValue(at.z));
  position.Add(GameValue(at.y - surface));
  GameArrayType& array = result.GetArray();
  array.Add(GameValue(position));
  // The name comes from the same table in which setDestination looks up its mode, so it can be
  // passed back to that command.
  array.Add(GameValue(FindEnumName(GetEnumNames(PlanningMode{}), pilot->GetWantedMode())));
  array.Add(GameValue(pilot->IsWantedForced()));
  return result;
}

GameValue& ForceSpeed(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The value is already in m/s and is passed on unconverted, whereas limitSpeed takes km/h. It is
  // set on the pilot's brain, so without a pilot the call has no effect.
  if (AIBrain* pilot = PilotOf(left)) pilot->SetForcedSpeed(right.GetScalar());
  return result;
}

// The cruise height of AI helicopters and aeroplanes, as given.
GameValue& FlyInHeight(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Object* object = GetObjectFromValue(left);
  // The two classes are tried in turn, and an object that is neither is passed over without an
  // error.
  if (auto* heli = DynCast<HelicopterAuto>(object)) {
    heli->SetCruiseHeight(right.GetScalar());
  } else if (auto* plane = DynCast<AirplaneAuto>(object)) {
    plane->SetCruiseHeight(right.GetScalar());
  }
  return result;
}

// The fire orders go to the gunner, the others to the driver; a vehicle without him has nobody
// to order and the intercom stays quiet.
GameValue& SendSimpleCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  auto* vehicle = DynCast<Transport>(GetObjectFromValue(left));
  // A name outside the table ends the call quietly just below, with no type or value error for the
  // script.
  const int command = FindEnumValue(SimpleCommandNames(), right.GetString());
  if (!vehicle || command == kEnumValueNotFound) return result;
  // These five are the orders sent to the gunner. A new fire order must be added to this test, or
  // it will go to the driver.
  const bool fire = command == SCFire || command == SCCeaseFire || command == SCKeyFire || command == SCManualFire ||
                    command == SCCancelManualFire;
  AIBrain* brain = fire ? vehicle->GunnerBrain() : vehicle->DriverBrain();
  // The intercom addresses a person, not a brain. A seat without a brain, or a brain whose person
  // is not a Person, gives null and nothing is sent.
  auto* receiver = DynCast<Person>(brain ? brain->GetPerson() : nullptr);
  if (receiver) vehicle->SendSimpleCommand(receiver, command);
  return result;
}

// A row gives the result type, the name, the handler and the argument type; the texts after them
// name the argument, describe the command and show an example.
const FunctionRow kOrderFunctions[] = {
    {&NOTHING, "doStop", DoStop, &OBJECT_ARRAY, "units", "The units stop at once.", "doStop unitOne"},
    {&NOTHING, "commandStop", CommandStop, &OBJECT_ARRAY, "units", "The leader orders the units to stop.",
     "commandStop unitOne"},
    {&NOTHING, "doGetOut", DoGetOut, &OBJECT_ARRAY, "units", "The units get out of their vehicles at once.",
     "doGetOut unitOne"},
    {&NOTHING, "commandGetOut", CommandGetOut, &OBJECT_ARRAY, "units",
     "The leader orders the units out of their vehicles.", "commandGetOut unitOne"},
    {&BOOL, "moveToCompleted", MoveToCompleted, &OBJECT, "unit", "Whether the unit's last moveTo has ended.",
     "moveToCompleted unitOne"},
    {&BOOL, "moveToFailed", MoveToFailed, &OBJECT, "unit", "Always false.", "moveToFailed unitOne"},
    {&BOOL, "stopped", Stopped, &OBJECT, "unit", "Whether the unit was stopped with stop.", "stopped unitOne"},
    {&BOOL, "unitReady", UnitReady, &OBJECT_ARRAY, "units", "False while a unit leads a subgroup with a command.",
     "unitReady unitOne"},
    {&STRING, "currentCommand", CurrentCommand, &OBJECT, "unit", "The command the unit's subgroup is carrying out.",
     "currentCommand unitOne"},
    {&ARRAY, "expectedDestination", ExpectedDestination, &OBJECT, "unit",
     "[position, planning mode, forced replan] of the unit's destination.", "expectedDestination unitOne"},
};

// Handlers rely on the two operand types given here: Stop reads its right side with GetBool
// unchecked because its row says BOOL. "doWatch" and "commandWatch" each have two rows, for a
// position and for an object, with one handler that looks at the type itself.
const OperatorRow kOrderOperators[] = {
    {&NOTHING, "doMove", 4, DoMove, &OBJECT_ARRAY, &ARRAY, "units", "position", "The units move there at once.",
     "unitOne doMove [1500, 2100]"},
    {&NOTHING, "commandMove", 4, CommandMove, &OBJECT_ARRAY, &ARRAY, "units", "position",
     "The leader orders the units to move there.", "unitOne commandMove [1500, 2100]"},
    {&NOTHING, "doFollow", 4, DoFollow, &OBJECT_ARRAY, &OBJECT, "units", "unit",
     "The units follow the unit of their group at once.", "unitOne doFollow player"},
    {&NOTHING, "commandFollow", 4, CommandFollow, &OBJECT_ARRAY, &OBJECT, "units", "unit",
     "The leader orders the units to follow the unit.", "unitOne commandFollow player"},
    {&NOTHING, "doFire", 4, DoFire, &OBJECT_ARRAY, &OBJECT, "units", "target", "The units fire at the target.",
     "unitOne doFire tankOne"},
    {&NOTHING, "commandFire", 4, CommandFire, &OBJECT_ARRAY, &OBJECT, "units", "target",
     "The leader orders the units to fire at the target.", "unitOne commandFire tankOne"},
    {&NOTHING, "doTarget", 4, DoTarget, &OBJECT_ARRAY, &OBJECT, "units", "target", "The units target the object.",
     "unitOne doTarget tankOne"},
    {&NOTHING, "commandTarget", 4, CommandTarget, &OBJECT_ARRAY, &OBJECT, "units", "target",
     "The leader orders the units to target the object.", "unitOne commandTarget tankOne"},
    {&NOTHING, "doWatch", 4, DoWatch, &OBJECT_ARRAY, &ARRAY, "units", "position", "The units watch the position.",
     "unitOne doWatch [1500, 2100]"},
    {&NOTHING, "doWatch", 4, DoWatch, &OBJECT_ARRAY, &OBJECT, "units", "target",
     "The units watch the target (objNull: around).", "unitOne doWatch tankOne"},
    {&NOTHING, "commandWatch", 4, CommandWatch, &OBJECT_ARRAY, &ARRAY, "units", "position",
     "The leader orders the units to watch the position.", "unitOne commandWatch [1500, 2100]"},
    {&NOTHING, "commandWatch", 4, CommandWatch, &OBJECT_ARRAY, &OBJECT, "units", "target",
     "The leader orders the units to watch the target (objNull: around).", "unitOne commandWatch tankOne"},
    {&NOTHING, "move", 4, GroupMove, &OBJECT_GROUP, &ARRAY, "group", "position", "The group moves there.",
     "group player move [1500, 2100]"},
    {&NOTHING, "moveTo", 4, MoveTo, &OBJECT, &ARRAY, "unit", "position",
     "The unit plans its own way there, outside its formation.", "unitOne moveTo [1500, 2100]"},
    {&NOTHING, "stop", 4, Stop, &OBJECT, &BOOL, "unit", "stop", "Stops or releases the unit.", "unitOne stop true"},
    {&NOTHING, "allowGetIn", 4, GetInFlag<&AIBrain::AllowGetIn>, &ARRAY, &BOOL, "units", "allow",
     "Whether the units may get into vehicles.", "[unitOne] allowGetIn false"},
    {&NOTHING, "orderGetIn", 4, GetInFlag<&AIBrain::OrderGetIn>, &ARRAY, &BOOL, "units", "order",
     "Orders the units into (or out of) their assigned vehicles.", "[unitOne] orderGetIn true"},
    {&NOTHING, "limitSpeed", 4, LimitSpeed, &OBJECT, &SCALAR, "unit", "speed",
     "Limits the unit's speed (km/h).", "carOne limitSpeed 36"},
    {&SCALAR, "getSpeed", 4, GetSpeed, &OBJECT, &STRING, "unit", "speed",
     "The speed (m/s) of the unit's type at \"SLOW\", \"NORMAL\" or \"FAST\"; -1 for \"AUTO\".",
     "carOne getSpeed \"NORMAL\""},
    {&NOTHING, "setDestination", 4, SetDestination, &OBJECT, &ARRAY, "unit", "[position, planning mode, replan]",
     "The unit's own destination and how it plans its way there.",
     "unitOne setDestination [[1500, 2100], \"LEADER PLANNED\", true]"},
    {&NOTHING, "forceSpeed", 4, ForceSpeed, &OBJECT, &SCALAR, "unit", "speed",
     "The speed (m/s) the unit's vehicle keeps to at most, over any other limit; below 0 none.",
     "carOne forceSpeed 5"},
    {&NOTHING, "flyInHeight", 4, FlyInHeight, &OBJECT, &SCALAR, "aircraft", "height",
     "The height an AI helicopter or aeroplane flies at.", "cobraOne flyInHeight 40"},
    {&NOTHING, "sendSimpleCommand", 4, SendSimpleCommand, &OBJECT, &STRING, "vehicle", "command",
     "A simple order (\"FORWARD\", \"STOP\", \"FIRE\" ...) over the vehicle's intercom.",
     "tankOne sendSimpleCommand \"FORWARD\""},
};

}  // namespace

// This file has no commands without operands, hence the null table and the 0. The tables are
// static, so the pointers stay good after the call, and RowCount keeps the sizes right when rows
// are added.
CommandRows OrderCommandRows() {
  return {nullptr, 0, kOrderFunctions, RowCount(kOrderFunctions), kOrderOperators, RowCount(kOrderOperators)};
}
