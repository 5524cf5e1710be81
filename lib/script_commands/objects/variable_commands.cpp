// Variables of objects and groups, the three namespaces and public variables: "object
// setVariable [name, value(, public)]" keeps a named value with an armed entity (a group keeps
// its own space), "getVariable" reads it (a default in the ARRAY form), names without regard to
// case; "missionNamespace", "uiNamespace" and "parsingNamespace"; "publicVariable name" and
// "name addPublicVariableEventHandler code" go to the session; "saveVar name" keeps a mission
// variable for the campaign.
//
// The spaces of entities are kept here, by the entity's link: a gone entity's space is dropped
// the next time a space is looked up.

#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/soft_link.hpp"
#include "mission/editor_names.hpp"
#include "mission/mission_world_functions.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/objects/campaign_saved_variables.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// The link tells whether the entity still exists, which the map's raw pointer key cannot. The
// record owns the space, so erasing it frees the variables.
struct EntityVars {
  SoftLink<Object> entity;
  std::unique_ptr<GameVarSpace> space;
};

// Created on the first call and shared by all lookups. The keys serve only for finding an entry
// and are not dereferenced.
std::unordered_map<const Object*, EntityVars>& EntitySpaces() {
  static std::unordered_map<const Object*, EntityVars> spaces;
  return spaces;
}

// The armed entity's space (made on first use); plain objects have none.
GameVarSpace* ObjectSpace(Object* object, bool make) {
  // A null pointer fails this cast too, so callers may pass one.
  if (!dynamic_cast<EntityAI*>(object)) return nullptr;
  auto& spaces = EntitySpaces();
  // Gone entities are cleared out before the search, not after it: a new object can be given the
  // address of a deleted one and would otherwise inherit its variables. Every lookup walks the
  // whole map for this.
  for (auto it = spaces.begin(); it != spaces.end();) {
    it = it->second.entity.GetLink() == nullptr ? spaces.erase(it) : std::next(it);
  }
  auto found = spaces.find(object);
  if (found != spaces.end()) return found->second.space.get();
  // Reading must not create anything, so an entity that was never written to has no entry and the
  // reader gets null.
  if (!make) return nullptr;
  // Indexing inserts an empty record, which the next lines fill. The map keeps ownership of the
  // returned space, so use the pointer at once; a later lookup frees the space if the entity has
  // gone by then.
  EntityVars& vars = spaces[object];
  vars.entity = SoftLink<Object>(object);
  vars.space = std::make_unique<GameVarSpace>(false);
  return vars.space.get();
}

void DimError(GameState& state, int count, int expected) {
  state.SetError(EvalDim, {RStringCT(std::to_string(count).c_str()), RStringCT(std::to_string(expected).c_str())});
}

// This is what makes names independent of case, so each write and read of a variable has to go
// through it. Callers make sure the value is a string first.
RStringCT LowerName(const GameValue& value) {
  RStringCT name = value.GetString();
  name.Lower();
  return name;
}

// [name, value] or [name, value, public]: checked in that order; false (after the error) when
// malformed. `isPublic` receives the third element.
bool ReadSetArray(GameState& state, const GameValue& arg, bool& isPublic) {
  const GameArrayType& a = arg.GetArrayConst();
  if (a.Size() < 2 || a.Size() > 3) {
    // Both limits are reported with 3 as the expected size: an array of one element gives 1 and 3,
    // one of five gives 5 and 3.
    DimError(state, a.Size(), 3);
    return false;
  }
  // Set before the third element is looked at, so the two-element form stays local whatever the
  // caller's variable held.
  isPublic = false;
  if (a.Size() == 3) {
    // Tested ahead of the name: [7, 1, 5] has two wrong types, and the error reported is the one
    // for the third element.
    if (a[2].GetType() != BOOL) {
      state.TypeError(BOOL, a[2].GetType());
      return false;
    }
    isPublic = a[2].GetBool();
  }
  if (a[0].GetType() != STRING) {
    state.TypeError(STRING, a[0].GetType());
    return false;
  }
  return true;
}

GameValue& ObjectSetVariable(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Object* object = GetObjectFromValue(left);
  bool isPublic = false;
  // A null object returns before the array is looked at, so even a malformed array raises no error
  // then.
  if (!object || !ReadSetArray(state, right, isPublic)) return result;
  // Passing true makes the space if this is the entity's first variable. An object that is no
  // armed entity gets none, and the command ends here.
  GameVarSpace* space = ObjectSpace(object, true);
  if (!space) return result;
  const GameArrayType& a = right.GetArrayConst();
  const RStringCT name = LowerName(a[0]);
  space->VarSet(name.CStr(), a[1], false);
  // The network manager is given the object and the name but not the value, so the variable has to
  // be stored before this call.
  if (isPublic) GetNetworkManager()->ObjectSetVariable(object, name);
  return result;
}

GameValue& GroupSetVariable(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  bool isPublic = false;
  if (!group || !ReadSetArray(state, right, isPublic)) return result;
  const GameArrayType& a = right.GetArrayConst();
  const RStringCT name = LowerName(a[0]);
  // A group carries its own space, so nothing has to be created or cleared out here, unlike with
  // entities.
  group->GetVars().VarSet(name.CStr(), a[1], false);
  if (isPublic) GetNetworkManager()->GroupSetVariable(group, name);
  return result;
}

// No team member exists yet: every value names none, so the forms do nothing.
GameValue& TeamMemberSetVariable(GameValue& result, GameState&, const GameValue&, const GameValue&) { return result; }
GameValue& TeamMemberGetVariable(GameValue& result, GameState&, const GameValue&, const GameValue&) { return result; }

// The STRING form: the value or nothing; the ARRAY form [name, default]: the value or the default.
GameValue& ReadVariable(GameValue& result, GameState& state, const GameVarSpace* space, const GameValue& right) {
  // The type of the right operand picks the form. In this one a missing space or an unknown name
  // leaves the result as it was passed in.
  if (right.GetType() == STRING) {
    if (space) space->VarGet(LowerName(right).CStr(), result);
    return result;
  }
  const GameArrayType& a = right.GetArrayConst();
  // The array is checked before the space is considered, so a malformed one is reported even when
  // the owner has no variables yet.
  if (a.Size() != 2) {
    DimError(state, a.Size(), 2);
    return result;
  }
  if (a[0].GetType() != STRING) {
    state.TypeError(STRING, a[0].GetType());
    return result;
  }
  // The default serves both a missing space and a name that was never set. With ["cargo", 0] the
  // result is 0 until "cargo" is set to 3, and 3 from then on.
  if (!space || !space->VarGet(LowerName(a[0]).CStr(), result)) result = a[1];
  return result;
}

GameValue& ObjectGetVariable(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Object* object = GetObjectFromValue(left);
  // Returns before the operand is read, so for a null object the ARRAY form does not yield its
  // default either.
  if (!object) return result;
  // Passing false keeps a query from creating a space; ReadVariable accepts the null that may come
  // back.
  return ReadVariable(result, state, ObjectSpace(object, false), right);
}

GameValue& GroupGetVariable(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  if (!group) return result;
  return ReadVariable(result, state, &group->GetVars(), right);
}

GameValue& MissionNamespace(GameValue& result, GameState&) {
  return result = GameValue(GMissionWorldFunctions().GetMissionNamespace());
}

// Made on the first call and the same one from then on, so what one script stores in it another
// can read.
GameDataNamespace* UINamespace() {
  static GameDataNamespace* ns = new GameDataNamespace(&GGameState(), "ui", false, true);
  return ns;
}

GameValue& UINamespaceValue(GameValue& result, GameState&) { return result = GameValue(UINamespace()); }
GameValue& ParsingNamespaceValue(GameValue& result, GameState&) { return result = GameValue(ParsingNamespace()); }

GameValue& PublicVariable(GameValue& result, GameState&, const GameValue& arg) {
  // Only the name is handed over; finding the value and sending it is left to the network manager.
  GetNetworkManager()->PublicVariable(arg.GetString());
  return result;
}

GameValue& AddPublicVariableEventHandler(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  GetNetworkManager()->AddPublicVariableEventHandler(left.GetString(), right);
  return result;
}

GameValue& SaveVar(GameValue& result, GameState&, const GameValue& arg) {
  GameDataNamespace* ns = GMissionWorldFunctions().GetMissionNamespace();
  const RStringCT name = LowerName(arg);
  GameValue value;
  // Without a mission namespace, or when the variable is not set, nothing is saved and a value
  // saved earlier under that name stays.
  if (!ns || !ns->VarGet(name.CStr(), value)) return result;
  std::vector<GameVariable>& saved = CampaignSavedVariables();
  // Keeps one entry per name. Saving "score" at 3 and later "Score" at 5 leaves a single entry
  // with 5, since both names were lowered above.
  for (GameVariable& v : saved) {
    if (v._name == name) {
      v._value = value;
      return result;
    }
  }
  saved.emplace_back(name, value);
  return result;
}

const NularRow kVariableNulars[] = {
    {&NAMESPACE, "missionNamespace", MissionNamespace, "The namespace of the mission's global variables."},
    {&NAMESPACE, "uiNamespace", UINamespaceValue, "The namespace of the user interface's global variables."},
    {&NAMESPACE, "parsingNamespace", ParsingNamespaceValue, "The namespace description files are read in."},
};

const FunctionRow kVariableFunctions[] = {
    {&NOTHING, "publicVariable", PublicVariable, &STRING, "name",
     "Send the mission variable's value to every machine of the session.", "publicVariable \"score\""},
    {&NOTHING, "saveVar", SaveVar, &STRING, "name", "Keep the mission variable for the rest of the campaign.",
     "saveVar \"score\""},
};

// The same name appears once for each pair of operand types. The STRING and ARRAY rows of
// getVariable share a handler because ReadVariable tells them apart, and the setVariable rows
// admit only an ARRAY, which ReadSetArray takes for granted.
const OperatorRow kVariableOperators[] = {
    {&NOTHING, "setVariable", 4, ObjectSetVariable, &OBJECT, &ARRAY, "object", "[name, value] or [name, value, public]",
     "Set the object's variable (public: on every machine).", "truck1 setVariable [\"cargo\", 3]"},
    {&NOTHING, "setVariable", 4, GroupSetVariable, &GROUP, &ARRAY, "group", "[name, value] or [name, value, public]",
     "Set the group's variable (public: on every machine).", "group player setVariable [\"task\", 1]"},
    {&NOTHING, "setVariable", 4, TeamMemberSetVariable, &TEAM_MEMBER, &ARRAY, "team member",
     "[name, value] or [name, value, public]", "Set the team member's variable."},
    {&ANY, "getVariable", 4, ObjectGetVariable, &OBJECT, &STRING, "object", "name", "The object's variable.",
     "truck1 getVariable \"cargo\""},
    {&ANY, "getVariable", 4, ObjectGetVariable, &OBJECT, &ARRAY, "object", "[name, default]",
     "The object's variable, or the default.", "truck1 getVariable [\"cargo\", 0]"},
    {&ANY, "getVariable", 4, GroupGetVariable, &GROUP, &STRING, "group", "name", "The group's variable."},
    {&ANY, "getVariable", 4, GroupGetVariable, &GROUP, &ARRAY, "group", "[name, default]",
     "The group's variable, or the default."},
    {&ANY, "getVariable", 4, TeamMemberGetVariable, &TEAM_MEMBER, &STRING, "team member", "name",
     "The team member's variable."},
    {&ANY, "getVariable", 4, TeamMemberGetVariable, &TEAM_MEMBER, &ARRAY, "team member", "[name, default]",
     "The team member's variable, or the default."},
    {&NOTHING, "addPublicVariableEventHandler", 4, AddPublicVariableEventHandler, &STRING, &CODE, "name", "code",
     "Run the code whenever the public variable arrives from another machine.",
     "\"score\" addPublicVariableEventHandler {hint str (_this select 1)}"},
};

}  // namespace

// Lies outside the unnamed namespace so that other sources can reach the list. The reference gives
// them the list itself, not a copy, and nothing here empties it.
std::vector<GameVariable>& CampaignSavedVariables() {
  static std::vector<GameVariable> saved;
  return saved;
}

// The tables go in the order of nulars, functions and operators, each followed by its count.
CommandRows VariableCommandRows() {
  return {kVariableNulars,    RowCount(kVariableNulars),    kVariableFunctions,
          RowCount(kVariableFunctions), kVariableOperators, RowCount(kVariableOperators)};
}
