// AI behaviour, mode and formation commands: a unit's or group's behaviour (set for every unit
// of the group at once), the group's combat mode (the leader at once, the others through the
// group's LOOSE FORM and OPEN FIRE orders), the main subgroup's speed mode, formation (a FORM
// order) and formation direction, formation leaders, the global AI features, courage and
// fleeing, permission to attack, a soldier's stance rule (the script's layer and the weak one
// under it), the walking flags, a helicopter's hover autopilot and a vehicle's heat for thermal
// imaging. Names compare without regard to case; an unknown name changes nothing and a getter
// answers "ERROR" without a group or unit.

#include <cmath>

#include "config/strings/enum_names.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/rstring.hpp"
#include "mission/arcade_enums.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/type_unions.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"

namespace {

// Degrees in one radian (180 / pi), for turning a direction into the heading a script reads.
// kRadians below is the inverse, for a heading a script gives.
constexpr float kDegrees = 57.295776f;
constexpr float kRadians = 0.017453292f;

// The global AI features by name: the bit of each in the feature mask; 0 for an unknown name.
int AIFeatureBit(const GameValue& name) {
  // The place in this table is the bit number in the feature mask: the first name gives 1 << 0 =
  // 1, the second 1 << 1 = 2. Reordering the names would make each one switch the other feature.
  const char* const kNames[] = {"AwareFormationSoft", "CombatFormationSoft"};
  // The bound is written out, so a name added to the table is found only when this number grows
  // with it.
  for (int i = 0; i < 2; i++) {
    if (CompareNoCase(name.GetString().CStr(), kNames[i]) == 0) return 1 << i;
  }
  // No shifted bit is ever 0, so 0 is free to mean "unknown"; CheckFeature and EnableFeature both
  // test for it before they touch the mask.
  return 0;
}

// Goes through the entity's commander, so a vehicle stands for the unit that commands it. The cast
// of a null object is null again, so an empty reference and an object that is no Entity both end
// as a null brain, which callers must test.
AIBrain* BrainOf(const GameValue& value) {
  const auto* entity = dynamic_cast<const Entity*>(GetObjectFromValue(value));
  return entity ? entity->CommanderUnit() : nullptr;
}

GameValue ErrorName() { return GameValue("ERROR"); }

// E only picks the name table: the empty E{} selects the GetEnumNames overload and its value is
// not used. A value whose looked-up name is empty becomes "ERROR", so a getter does not hand a
// blank string to a script.
template <typename E>
GameValue NameOf(int value) {
  const RStringPooled& name = FindEnumName(GetEnumNames(E{}), value);
  return name.IsEmpty() ? ErrorName() : GameValue(name);
}

// The script's words and the enums cross over here: "behaviour" is the CombatMode enum, while the
// script's "combatMode" is the Semaphore enum. Keep the pairs apart when changing either getter or
// its setter.
GameValue& Behaviour(GameValue& result, GameState&, const GameValue& arg) {
  const AIBrain* brain = BrainOf(arg);
  return result = brain ? NameOf<CombatMode>(brain->GetCombatMode()) : ErrorName();
}

// The name is resolved first, so an unknown one leaves everything alone. The group is tried before
// the brain: whenever the left value yields a group, all of it changes, and the single brain is
// set only for a value without one.
GameValue& SetBehaviour(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const int mode = FindEnumValue(GetEnumNames(CombatMode{}), right.GetString());
  if (mode == kEnumValueNotFound) return result;
  if (AIGroup* group = GetGroupFromValue(left)) {
    group->SetCombatModeMajor(mode);
  } else if (AIBrain* brain = BrainOf(left)) {
    brain->SetCombatMode(mode);
  }
  return result;
}

// Reads the group's own semaphore, which SetCombatMode writes directly, and not what each unit has
// taken up so far.
GameValue& CombatModeOf(GameValue& result, GameState&, const GameValue& arg) {
  const AIGroup* group = GetGroupFromValue(arg);
  return result = group ? NameOf<Semaphore>(group->GetSemaphore()) : ErrorName();
}

GameValue& SetCombatMode(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  const int semaphore = FindEnumValue(GetEnumNames(Semaphore{}), right.GetString());
  if (!group || semaphore == kEnumValueNotFound) return result;
  // The group's own value changes before the order goes out, so a "combatMode" asked right after
  // this command already finds the new one.
  group->SetSemaphore(semaphore);
  AutoArray<AIUnit*> units;
  for (int i = 0; i < group->UnitSlotCount(); i++) {
    // A slot can be empty, and a brain need not be a full AIUnit; AsUnit gives null for such a
    // brain. The order takes AIUnit pointers, so both cases are left out of the list.
    if (AIBrain* unit = group->GetUnit(i); unit && unit->AsUnit()) units.Add(unit->AsUnit());
  }
  group->SendSemaphore(semaphore, units);
  return result;
}

// Two links can be missing, the group and its main subgroup; either one gives "ERROR". Other
// subgroups may move at a different speed, which this answer does not show.
GameValue& SpeedModeOf(GameValue& result, GameState&, const GameValue& arg) {
  const AIGroup* group = GetGroupFromValue(arg);
  const AISubgroup* main = group ? group->GetMainSubgroup() : nullptr;
  return result = main ? NameOf<SpeedMode>(main->GetSpeedMode()) : ErrorName();
}

GameValue& SetSpeedMode(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const int mode = FindEnumValue(GetEnumNames(SpeedMode{}), right.GetString());
  if (mode == kEnumValueNotFound) return result;
  AISubgroup* subgroup = nullptr;
  // The type of the left value decides here, not whether a group can be found for it. Only a real
  // group value reaches the main subgroup; an object goes on to the branch below, so a unit
  // detached into another subgroup changes the speed of that one.
  if (AIGroup* group = dynamic_cast<const GameDataGroup*>(left.GetData()) ? GetGroupFromValue(left) : nullptr) {
    subgroup = group->GetMainSubgroup();
  } else if (const AIUnit* unit = GetUnitFromValue(left)) {
    subgroup = unit->GetSubgroup();
  }
  // Still null when the value gave neither a group with a main subgroup nor a unit with a
  // subgroup; the command then does nothing.
  if (subgroup) subgroup->SetSpeedMode(mode);
  return result;
}

// Answers for the main subgroup alone, the one that SetFormation addresses.
GameValue& FormationOf(GameValue& result, GameState&, const GameValue& arg) {
  const AIGroup* group = GetGroupFromValue(arg);
  const AISubgroup* main = group ? group->GetMainSubgroup() : nullptr;
  return result = main ? NameOf<Formation>(main->GetFormation()) : ErrorName();
}

GameValue& SetFormation(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  const int formation = FindEnumValue(GetEnumNames(Formation{}), right.GetString());
  if (!group || formation == kEnumValueNotFound) return result;
  // Nothing is written to the subgroup here: the change travels as an order through the group,
  // unlike SetFormDir, which sets the direction on the subgroup itself.
  group->SendFormation(formation, group->GetMainSubgroup());
  return result;
}

GameValue& FormationDirection(GameValue& result, GameState&, const GameValue& arg) {
  const AIUnit* unit = GetUnitFromValue(arg);
  // The answer without a unit or subgroup is 0, which is also the heading of a unit facing along
  // +z, so a script cannot tell the two apart by the number.
  if (!unit || !unit->GetSubgroup()) return result = GameValue(0.0f);
  const Vector3 direction = unit->GetFormationDirection();
  // With x first and z second the angle is 0 along +z and grows towards +x, as a compass heading
  // does; the height part plays no role. Direction (1, 0, 0) gives 90 and (-1, 0, 0) gives -90.
  float heading = std::atan2(direction.x, direction.z) * kDegrees;
  // atan2 answers from -180 to 180 degrees; the negative half is moved up by a full turn, so -90
  // is reported as 270.
  if (heading < 0.0f) heading += 360.0f;
  return result = GameValue(heading);
}

GameValue& SetFormDir(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  AISubgroup* main = group ? group->GetMainSubgroup() : nullptr;
  if (!main) return result;
  const float angle = right.GetScalar() * kRadians;
  // The reverse of FormationDirection's formula: a heading of 90 gives sine 1 and cosine about 0,
  // so the vector points along +x. It is level and of unit length for any finite heading, and
  // since sine and cosine repeat, 450 faces the same way as 90 without being wrapped first.
  main->SetFormationDirection(Vector3(std::sin(angle), 0.0f, std::cos(angle)));
  return result;
}

// Null when the value has no unit, the unit no subgroup or the subgroup no leader. FormationLeader
// and IsFormationLeader share it, so both commands agree on who leads.
const AIUnit* SubgroupLeaderOf(const GameValue& value) {
  const AIUnit* unit = GetUnitFromValue(value);
  const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
  return subgroup ? subgroup->GetLeader() : nullptr;
}

GameValue& FormationLeader(GameValue& result, GameState&, const GameValue& arg) {
  const AIUnit* leader = SubgroupLeaderOf(arg);
  return result = CreateGameObject(leader ? leader->GetPerson() : nullptr);
}

GameValue& IsFormationLeader(GameValue& result, GameState&, const GameValue& arg) {
  const AIUnit* unit = GetUnitFromValue(arg);
  // The null test must stay: for an object without a unit SubgroupLeaderOf is null as well, and
  // comparing null with null would call that object a leader.
  return result = GameValue(unit != nullptr && SubgroupLeaderOf(arg) == unit);
}

// The units of the unit's subgroup that walk or command their vehicle.
GameValue& FormationMembers(GameValue& result, GameState&, const GameValue& arg) {
  // The empty array goes into result first and is then filled in place through the reference.
  // Assigning result again after taking the reference would leave it pointing at an array that is
  // no longer the answer.
  result = GameValue(GameArrayType());
  GameArrayType& array = result.GetArray();
  const AIUnit* unit = GetUnitFromValue(arg);
  const AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
  // The subgroup is tested in the loop condition, so without one there is no pass and the answer
  // is [].
  for (int i = 0; subgroup && i < subgroup->UnitSlotCount(); i++) {
    const AIUnit* member = subgroup->GetUnit(i);
    // Empty slots are skipped, and so are crew members who do not command: a tank with a crew of
    // three adds one entry, its commander's person and not the vehicle.
    if (member && member->IsVehicleCommander()) array.Add(CreateGameObject(member->GetPerson()));
  }
  return result;
}

// The unit's place in its formation as [x, y, height above the ground or the water]; [] without
// an AI unit.
GameValue& FormationPosition(GameValue& result, GameState&, const GameValue& arg) {
  result = GameValue(GameArrayType());
  AIUnit* unit = GetUnitFromValue(arg);
  if (!unit) return result;
  const Vector3 place = unit->GetFormationPosition();
  // Without a landscape the surface counts as 0, and the third number is then the plain world
  // height.
  const float surface = TheLandscape ? TheLandscape->SurfaceYAboveWater(place.x, place.z) : 0.0f;
  GameArrayType& array = result.GetArray();
  // World y points up, so the script's order is x, z, then height. A place at (100, 52, 200) over
  // a surface at 50 comes out as [100, 200, 2].
  array.Add(GameValue(place.x));
  array.Add(GameValue(place.z));
  array.Add(GameValue(place.y - surface));
  return result;
}

// The argument is not looked at: each call writes the log line and answers the same fixed text.
// The setter below also only logs, so nothing a script sets can be read back here.
GameValue& FormationTask(GameValue& result, GameState&, const GameValue&) {
  LogMessage("%s", "Formation Task No longer supported");
  return result = GameValue("NOTHING");
}

GameValue& SetFormationTask(GameValue& result, GameState&, const GameValue&, const GameValue&) {
  LogMessage("%s", "Formation Task No longer supported");
  return result;
}

GameValue& CheckFeature(GameValue& result, GameState&, const GameValue& arg) {
  const int bit = AIFeatureBit(arg);
  // An unknown name has bit 0 and answers false without asking the mask.
  return result = GameValue(bit != 0 && CheckAIFeature(bit));
}

GameValue& EnableFeature(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // Bit 0 ends the command here, so a misspelt name changes no feature. The switch is global: no
  // unit or group takes part in it.
  if (const int bit = AIFeatureBit(left)) EnableAIFeature(bit, right.GetBool());
  return result;
}

GameValue& AllowFleeing(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  if (!group) return result;
  // The script gives cowardice and the group stores courage: 0 becomes 1, 0.75 becomes 0.25. Both
  // arguments of the setter get the same number.
  const float courage = 1.0f - right.GetScalar();
  group->SetMirroredCourage(courage, courage);
  return result;
}

GameValue& Fleeing(GameValue& result, GameState&, const GameValue& arg) {
  const auto* entity = DynCast<EntityAI>(dynamic_cast<Entity*>(GetObjectFromValue(arg)));
  // A dead entity is dropped before its group is looked up, so it answers false even while the
  // rest of the group flees. The group is reached through the entity's commander, which lets a
  // vehicle be asked too.
  const AIGroup* group = entity && !entity->GetIsDead() ? entity->CommanderGroup() : nullptr;
  return result = GameValue(group != nullptr && group->IsFleeing());
}

GameValue& AttackEnabled(GameValue& result, GameState&, const GameValue& arg) {
  const AIGroup* group = GetGroupFromValue(arg);
  // No group counts as enabled, so false means that a group was found and its permission is off.
  return result = GameValue(!group || group->IsAttackEnabled());
}

GameValue& EnableAttack(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (AIGroup* group = GetGroupFromValue(left)) group->SetAttackEnabled(right.GetBool());
  return result;
}

// A soldier who has a brain; null for anything else.
Person* StanceSoldierOf(const GameValue& value) {
  auto* person = DynCast<Person>(GetObjectFromValue(value));
  return person && person->GetBrain() ? person : nullptr;
}

GameValue& UnitPos(GameValue& result, GameState&, const GameValue& arg) {
  const Person* soldier = StanceSoldierOf(arg);
  // Anything but a soldier with a brain answers the name of UPAuto and not "ERROR", so the result
  // is the same as for a soldier without a rule of his own.
  return result = GameValue(FindEnumName(GetEnumNames(UnitPosition{}), soldier ? soldier->GetUnitPos() : UPAuto));
}

// The setter is a template argument, so each layer becomes a plain function with the signature the
// operator table needs: "setUnitPos" uses Person::SetUnitPosScripted and "setUnitPosWeak"
// Person::SetUnitPosFSM. A further layer needs only a Person method taking an int and a row.
template <void (Person::*Set)(int)>
GameValue& SetUnitPosLayer(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Person* soldier = StanceSoldierOf(left);
  const int position = FindEnumValue(GetEnumNames(UnitPosition{}), right.GetString());
  // The brackets around soldier->*Set are required, because a call binds tighter than ->*.
  if (soldier && position != kEnumValueNotFound) (soldier->*Set)(position);
  return result;
}

GameValue& ForceWalk(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // Writes the flag straight into the soldier; IsForcedWalk reads the same field back.
  if (Man* soldier = DynCast<Man>(GetObjectFromValue(left))) soldier->forceWalk = right.GetBool();
  return result;
}

GameValue& IsForcedWalk(GameValue& result, GameState&, const GameValue& arg) {
  const Man* soldier = DynCast<Man>(GetObjectFromValue(arg));
  return result = GameValue(soldier != nullptr && soldier->forceWalk);
}

GameValue& IsWalking(GameValue& result, GameState&, const GameValue& arg) {
  const Man* soldier = DynCast<Man>(GetObjectFromValue(arg));
  // This is the walk toggle, a separate field from forceWalk. ForceWalk does not write it, so a
  // soldier who is made to walk can still answer false here.
  return result = GameValue(soldier != nullptr && soldier->walkToggle);
}

GameValue& IsAutoHoverOn(GameValue& result, GameState&, const GameValue& arg) {
  const HelicopterAuto* heli = DynCast<HelicopterAuto>(GetObjectFromValue(arg));
  // The type test comes first, so anything but a HelicopterAuto answers false and the flag is not
  // read.
  return result = GameValue(heli != nullptr && heli->hoveringAutopilot);
}

// The left person controls the right unit from his own; objNull gives the unit its own control
// back. A unit kept on another machine is asked of its owner, and its controller is not marked
// until the owner says so.
GameValue& RemoteControl(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIBrain* unit = BrainOf(right);
  if (!unit) return result;
  // The test is on the object and not on its brain: only an empty left value asks for release. An
  // object without a brain goes on to the checks below and changes nothing.
  if (!GetObjectFromValue(left)) {
    Entity* controller = unit->GetRemoteController();
    AIBrain* controllerBrain = controller ? controller->CommanderUnit() : nullptr;
    if (unit->IsLocal() && controllerBrain) {
      // Control is recorded on both sides, as the unit's pointer to its controller and as a flag
      // on the controller's brain, and both are undone together. The controller had to be fetched
      // before the pointer is cleared, since the unit is the only way to him from here; a flag
      // left set would make line-up with a new unit fail at the check below.
      controllerBrain->SetRemoteControlling(false);
      unit->SetRemoteController(nullptr);
    }
    return result;
  }
  AIBrain* controllerBrain = BrainOf(left);
  Person* controller = controllerBrain ? DynCast<Person>(controllerBrain->GetPerson()) : nullptr;
  // A controller can only be non-null when his brain is, so the second test may follow the
  // pointer. Someone who already controls a unit is refused until that control is given back,
  // which keeps one flag enough for each controller.
  if (!controller || controllerBrain->IsRemoteControlling()) return result;
  if (unit->IsLocal()) {
    unit->SetRemoteController(controller);
    controllerBrain->SetRemoteControlling(true);
  } else {
    GetNetworkManager()->AskRemoteControlled(controller, unit);
  }
  return result;
}

// [engine and body, tracks and wheels, main gun], each clamped to 0..1.
GameValue& SetVehicleTiPars(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  // The type is tested before GetArrayConst, and a mismatch is reported through the game state, so
  // that the script gets an error and not a silent no-op.
  if (right.GetType() != ARRAY) {
    state.TypeError(ARRAY, right.GetType());
    return result;
  }
  const GameArrayType& array = right.GetArrayConst();
  if (!CheckArraySize(state, array, 3)) return result;
  // All three numbers are collected before the vehicle is touched: with [1, "a", 0] the second
  // element raises the type error and no temperature has changed.
  float values[3];
  for (int i = 0; i < 3; i++) {
    if (array[i].GetType() != SCALAR) {
      state.TypeError(SCALAR, array[i].GetType());
      return result;
    }
    const float value = array[i].GetScalar();
    // 1.5 becomes 1, 0.5 stays and -2 becomes 0. A NaN fails both comparisons and so also ends as
    // 0.
    values[i] = value > 1.0f ? 1.0f : value > 0.0f ? value : 0.0f;
  }
  // Looked up after the array has been checked, so a malformed array is reported even when the
  // left object is no transport.
  Transport* vehicle = DynCast<Transport>(GetObjectFromValue(left));
  if (!vehicle) return result;
  vehicle->engineTemperatureCoef = values[0];
  vehicle->wheelTemperatureCoef = values[1];
  vehicle->turretGunTemperatureCoef = values[2];
  return result;
}

// Each row ties a name to its handler, the result type and the operand type. The operand type must
// fit how the handler reads its value: OBJECT_GROUP where it calls GetGroupFromValue, OBJECT where
// it needs a unit or an entity. "formLeader" and "formationLeader" are two names for one handler.
const FunctionRow kBehaviourFunctions[] = {
    {&STRING, "behaviour", Behaviour, &OBJECT, "unit", "The unit's behaviour (\"CARELESS\" ... \"STEALTH\").",
     "behaviour unitOne"},
    {&STRING, "combatMode", CombatModeOf, &OBJECT_GROUP, "group", "The group's combat mode (\"BLUE\" ... \"RED\").",
     "combatMode group player"},
    {&STRING, "speedMode", SpeedModeOf, &OBJECT_GROUP, "group", "The group's speed mode.", "speedMode group player"},
    {&STRING, "formation", FormationOf, &OBJECT_GROUP, "group", "The group's formation.", "formation group player"},
    {&SCALAR, "formationDirection", FormationDirection, &OBJECT, "unit",
     "The heading the unit watches in its formation.", "formationDirection unitOne"},
    {&OBJECT, "formLeader", FormationLeader, &OBJECT, "unit", "The leader of the unit's formation.",
     "formLeader unitOne"},
    {&OBJECT, "formationLeader", FormationLeader, &OBJECT, "unit", "The leader of the unit's formation.",
     "formationLeader unitOne"},
    {&BOOL, "isFormationLeader", IsFormationLeader, &OBJECT, "unit", "Whether the unit leads its formation.",
     "isFormationLeader unitOne"},
    {&ARRAY, "formationMembers", FormationMembers, &OBJECT, "unit",
     "The units of the unit's formation (of a vehicle's crew its commander).", "formationMembers unitOne"},
    {&ARRAY, "formationPosition", FormationPosition, &OBJECT, "unit",
     "The unit's place in its formation, [x, y, height above the surface].", "formationPosition unitOne"},
    {&STRING, "formationTask", FormationTask, &OBJECT, "unit", "No longer supported.", "formationTask unitOne"},
    {&BOOL, "checkAIFeature", CheckFeature, &STRING, "feature", "Whether the AI feature is enabled.",
     "checkAIFeature \"AwareFormationSoft\""},
    {&BOOL, "fleeing", Fleeing, &OBJECT, "unit", "Whether the unit's group is fleeing.", "fleeing unitOne"},
    {&BOOL, "attackEnabled", AttackEnabled, &OBJECT_GROUP, "group", "Whether the group may attack.",
     "attackEnabled group player"},
    {&STRING, "unitPos", UnitPos, &OBJECT, "soldier", "The stance rule in force (\"Up\", \"Middle\", \"Down\", \"Auto\").",
     "unitPos soldierOne"},
    {&BOOL, "isForcedWalk", IsForcedWalk, &OBJECT, "soldier", "Whether the soldier is made to walk.",
     "isForcedWalk soldierOne"},
    {&BOOL, "isWalking", IsWalking, &OBJECT, "soldier", "Whether the soldier's walk toggle is on.",
     "isWalking soldierOne"},
    {&BOOL, "isAutoHoverOn", IsAutoHoverOn, &OBJECT, "helicopter", "Whether the helicopter's hover autopilot is on.",
     "isAutoHoverOn cobraOne"},
};

// Here the left operand's type precedes the right one's, in the order the handler receives them.
// The types do not cover everything: names, null objects and array contents are still checked
// inside the handlers.
const OperatorRow kBehaviourOperators[] = {
    {&NOTHING, "setBehaviour", 4, SetBehaviour, &OBJECT_GROUP, &STRING, "group", "behaviour",
     "Sets the behaviour of every unit of the group.", "group player setBehaviour \"STEALTH\""},
    {&NOTHING, "setCombatMode", 4, SetCombatMode, &OBJECT_GROUP, &STRING, "group", "mode",
     "Sets the group's combat mode.", "group player setCombatMode \"RED\""},
    {&NOTHING, "setSpeedMode", 4, SetSpeedMode, &OBJECT_GROUP, &STRING, "group", "mode",
     "Sets the speed mode of the group's main subgroup (a unit: of its own subgroup).",
     "group player setSpeedMode \"LIMITED\""},
    {&NOTHING, "setFormation", 4, SetFormation, &OBJECT_GROUP, &STRING, "group", "formation",
     "The leader orders the formation.", "group player setFormation \"LINE\""},
    {&NOTHING, "setFormDir", 4, SetFormDir, &OBJECT_GROUP, &SCALAR, "group", "heading",
     "The heading the group's formation faces.", "group player setFormDir 90"},
    {&NOTHING, "setFormationTask", 4, SetFormationTask, &OBJECT, &STRING, "unit", "task", "No longer supported.",
     "unitOne setFormationTask \"NOTHING\""},
    {&NOTHING, "enableAIFeature", 4, EnableFeature, &STRING, &BOOL, "feature", "enable",
     "Enables or disables an AI feature for every unit.", "\"CombatFormationSoft\" enableAIFeature false"},
    {&NOTHING, "allowFleeing", 4, AllowFleeing, &OBJECT_GROUP, &SCALAR, "group", "cowardice",
     "The group's courage becomes 1 minus the number.", "group player allowFleeing 0"},
    {&NOTHING, "enableAttack", 4, EnableAttack, &OBJECT_GROUP, &BOOL, "group", "enable",
     "Whether the group may attack on its own.", "group player enableAttack false"},
    {&NOTHING, "setUnitPos", 4, SetUnitPosLayer<&Person::SetUnitPosScripted>, &OBJECT, &STRING, "soldier", "stance",
     "The soldier's stance rule (\"UP\", \"MIDDLE\", \"DOWN\", \"AUTO\").", "soldierOne setUnitPos \"DOWN\""},
    {&NOTHING, "setUnitPosWeak", 4, SetUnitPosLayer<&Person::SetUnitPosFSM>, &OBJECT, &STRING, "soldier", "stance",
     "A stance rule that holds only while neither his commander nor setUnitPos gives one.",
     "soldierOne setUnitPosWeak \"DOWN\""},
    {&NOTHING, "forceWalk", 4, ForceWalk, &OBJECT, &BOOL, "soldier", "walk", "Makes the soldier walk (or lets him run).",
     "soldierOne forceWalk true"},
    {&NOTHING, "remoteControl", 4, RemoteControl, &OBJECT, &OBJECT, "controller", "unit",
     "The controller directs the unit from his own (objNull: the unit's control goes back).",
     "player remoteControl droneOne"},
    {&NOTHING, "setVehicleTiPars", 4, SetVehicleTiPars, &OBJECT, &ARRAY, "vehicle", "[engine, wheels, gun]",
     "How warm the vehicle looks in thermal imaging, each part 0 to 1.", "tankOne setVehicleTiPars [1, 0.5, 0]"},
};

}  // namespace

// The leading null and 0 are an empty first table, as this group has only functions and operators.
// The row counts come from the arrays themselves, so a new row needs no other change, and the
// arrays are static, so pointers to them stay valid after the return.
CommandRows BehaviourCommandRows() {
  return {nullptr, 0, kBehaviourFunctions, RowCount(kBehaviourFunctions), kBehaviourOperators,
          RowCount(kBehaviourOperators)};
}
