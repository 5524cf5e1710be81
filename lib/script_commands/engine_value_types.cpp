#include "script_commands/engine_value_types.hpp"

#include "config/archive/param_archive.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/vm/script_vm.hpp"
#include "script_commands/game_data_config.hpp"
#include "script_commands/game_data_control.hpp"
#include "script_commands/game_data_display.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/game_data_side.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/armed/entity_ai.hpp"

GameTypeType GTypeText{"TEXT", CreateGameDataText, "Text", "Structured text", "", "General", 18};
GameTypeType GTypeScript{"SCRIPT", CreateGameDataScript, "Script", "Script", "", "General", 19};
GameTypeType GTypeTarget{"TARGET", CreateGameDataTarget, "Target", "Target", "", "General", 20};
GameTypeType GTypeTeamMember{"TEAM_MEMBER", CreateGameDataTeamMember, "Team member", "Team member",
                             "Team member (agent or team).", "Agents", 28};
constinit const GameType TEXT(&GTypeText);
constinit const GameType SCRIPT(&GTypeScript);
constinit const GameType TARGET(&GTypeTarget);
constinit const GameType TEAM_MEMBER(&GTypeTeamMember);

GameData* CreateGameDataText(ParamArchive*) { return new GameDataText(); }
GameData* CreateGameDataScript(ParamArchive*) { return new GameDataScript(); }
GameData* CreateGameDataTarget(ParamArchive*) { return new GameDataTarget(); }
GameData* CreateGameDataTeamMember(ParamArchive*) { return new GameDataTeamMember(); }

// --- SCRIPT

GameDataScript::GameDataScript(ScriptVM* script) : script_(script) {}

ScriptVM* GameDataScript::GetScript() const { return script_.GetLink(); }

GameData* GameDataScript::Clone() const { return new GameDataScript(script_.GetLink()); }

RStringCT GameDataScript::GetText() const {
  const ScriptVM* script = script_.GetLink();
  return script ? script->GetDisplayName() : RStringCT("<NULL-script>");
}

bool GameDataScript::IsEqualTo(const GameData* other) const {
  const GameDataScript* s = dynamic_cast<const GameDataScript*>(other);
  return s != nullptr && s->GetScript() == GetScript();
}

LSError GameDataScript::Serialize(ParamArchive& ar) {
  if (LSError e = GameData::Serialize(ar)) return e;
  if (ar.IsSaving()) {
    int index = -1;
    return ar.Serialize("value", index, 1);
  }
  // Resolved in the second pass, once the world's scripts exist; none can be found yet.
  if (ar.GetPass() == ParamArchive::PassSecond) script_ = nullptr;
  return LSOK;
}

GameValue CreateScriptValue(ScriptVM* script) { return GameValue(new GameDataScript(script)); }

ScriptVM* GetScriptFromValue(const GameValue& value) {
  const GameDataScript* data = dynamic_cast<const GameDataScript*>(value.GetData());
  return data ? data->GetScript() : nullptr;
}

// --- TARGET

RStringCT GameDataTarget::GetText() const {
  const TargetNormal* target = target_.GetLink();
  const EntityAI* object = target ? target->GetObject() : nullptr;
  return object ? object->GetDebugName() : RStringCT("<NULL-target>");
}

bool GameDataTarget::IsEqualTo(const GameData* other) const {
  const GameDataTarget* t = dynamic_cast<const GameDataTarget*>(other);
  return t != nullptr && t->GetTarget() == GetTarget();
}

GameValue CreateTargetValue(TargetNormal* target) { return GameValue(new GameDataTarget(target)); }

TargetNormal* GetTargetFromValue(const GameValue& value) {
  const GameDataTarget* data = dynamic_cast<const GameDataTarget*>(value.GetData());
  return data ? data->GetTarget() : nullptr;
}

// --- registration and commands

const GameTypeType* const* EngineValueTypes(int& count) {
  static const GameTypeType* const kTypes[] = {&GTypeObject, &GTypeSide,   &GTypeGroup,   &GTypeText,
                                               &GTypeScript, &GTypeTarget, &GTypeConfig,  &GTypeDisplay,
                                               &GTypeControl, &GTypeTeamMember};
  count = static_cast<int>(sizeof(kTypes) / sizeof(kTypes[0]));
  return kTypes;
}

namespace {

GameValue& ObjNull(GameValue& result, GameState&) { return result = CreateGameObject(nullptr); }
GameValue& GrpNull(GameValue& result, GameState&) { return result = CreateGameGroup(nullptr); }
GameValue& DisplayNull(GameValue& result, GameState&) { return result = GameValue(new GameDataDisplay()); }
GameValue& ControlNull(GameValue& result, GameState&) { return result = GameValue(new GameDataControl()); }
GameValue& TeamMemberNull(GameValue& result, GameState&) { return result = GameValue(new GameDataTeamMember()); }

template <int Side>
GameValue& SideConstant(GameValue& result, GameState&) {
  return result = CreateSideValue(Side);
}

// The thing behind a value of each reference type; null for a gone thing, a nil or a value of
// another type. No CONTROL or TEAM_MEMBER value names a thing yet.
const void* Thing(const GameValue& value, const GameType& type) {
  if (value.GetType() != type) return nullptr;
  if (type == OBJECT) return GetObjectFromValue(value);
  if (type == GROUP) return GetGroupFromValue(value);
  if (type == DISPLAY) return GetDisplayFromValue(value);
  return nullptr;
}

GameValue& IsNullObject(GameValue& result, GameState&, const GameValue& arg) {
  return result = Thing(arg, OBJECT) == nullptr;
}
GameValue& IsNullGroup(GameValue& result, GameState&, const GameValue& arg) {
  return result = Thing(arg, GROUP) == nullptr;
}
GameValue& IsNullDisplay(GameValue& result, GameState&, const GameValue& arg) {
  return result = Thing(arg, DISPLAY) == nullptr;
}
GameValue& IsNullControl(GameValue& result, GameState&, const GameValue& arg) {
  return result = Thing(arg, CONTROL) == nullptr;
}

// == and != of references: equal only when both name the same live thing, so a null
// reference equals nothing, itself included; != is the exact negation.
template <const GameType* Type, bool Equal>
GameValue& ReferenceCompare(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const void* a = Thing(left, *Type);
  const void* b = Thing(right, *Type);
  const bool same = a != nullptr && a == b;
  return result = Equal ? same : !same;
}

template <bool Equal>
GameValue& SideCompare(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const bool same = GetSideFromValue(left) == GetSideFromValue(right);
  return result = Equal ? same : !same;
}

template <bool Equal>
GameValue& ValueCompare(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const bool same = left.IsEqualTo(right);
  return result = Equal ? same : !same;
}

GameValue& SideText(GameValue& result, GameState&, const GameValue& arg) {
  return result = RStringCT(SideToText(GetSideFromValue(arg)));
}

GameValue& ObjectSideText(GameValue& result, GameState&, const GameValue& arg) {
  const EntityAI* entity = DynCast<EntityAI>(GetObjectFromValue(arg));
  return result = RStringCT(SideToText(entity ? entity->GetTargetSide() : SideUnknown));
}

GameValue& GroupSideText(GameValue& result, GameState&, const GameValue& arg) {
  const AIGroup* group = GetGroupFromValue(arg);
  const AICenter* centre = group ? group->GetCenter() : nullptr;
  return result = RStringCT(SideToText(centre ? centre->GetSide() : SideUnknown));
}

}  // namespace

void RegisterEngineValueTypes(GameState& state) {
  if (state.FindType("TEAM_MEMBER")) return;
  int count = 0;
  const GameTypeType* const* types = EngineValueTypes(count);
  for (int i = 0; i < count; i++) {
    if (!state.FindType(types[i]->name)) state.AddType(types[i]);
  }

  state.NewNular(NularCommandRecord(OBJECT, "objNull", ObjNull, "A non-existing object. This value is not equal to anything, including itself."));
  state.NewNular(NularCommandRecord(GROUP, "grpNull", GrpNull, "A non-existing group. This value is not equal to anything, including itself."));
  state.NewNular(NularCommandRecord(DISPLAY, "displayNull", DisplayNull, "A non-existing display. This value is not equal to anything, including itself."));
  state.NewNular(NularCommandRecord(CONTROL, "controlNull", ControlNull, "A non-existing control. This value is not equal to anything, including itself."));
  state.NewNular(NularCommandRecord(TEAM_MEMBER, "teamMemberNull", TeamMemberNull, "A non-existing team member. This value is not equal to anything, including itself."));
  state.NewNular(NularCommandRecord(SIDE, "west", SideConstant<SideWest>, "The Western side."));
  state.NewNular(NularCommandRecord(SIDE, "east", SideConstant<SideEast>, "The Eastern side."));
  state.NewNular(NularCommandRecord(SIDE, "resistance", SideConstant<SideGuerrila>, "The Guerrila side."));
  state.NewNular(NularCommandRecord(SIDE, "civilian", SideConstant<SideCivilian>, "The Civilian side."));
  state.NewNular(NularCommandRecord(SIDE, "sideUnknown", SideConstant<SideUnknown>, "The unknown side."));
  state.NewNular(NularCommandRecord(SIDE, "sideEnemy", SideConstant<SideEnemy>, "The enemy side (used for renegades)."));
  state.NewNular(NularCommandRecord(SIDE, "sideFriendly", SideConstant<SideFriendly>, "The Friendly side (used for captives)."));
  state.NewNular(NularCommandRecord(SIDE, "sideLogic", SideConstant<SideLogic>, "The side of a game logic."));

  state.NewFunction(FunctionCommandRecord(BOOL, "isNull", IsNullObject, OBJECT, "obj", "Checks whether the value is equal to objNull."));
  state.NewFunction(FunctionCommandRecord(BOOL, "isNull", IsNullGroup, GROUP, "grp", "Checks whether the value is equal to grpNull."));
  state.NewFunction(FunctionCommandRecord(BOOL, "isNull", IsNullDisplay, DISPLAY, "display", "Checks whether the value is equal to displayNull."));
  state.NewFunction(FunctionCommandRecord(BOOL, "isNull", IsNullControl, CONTROL, "control", "Checks whether the value is equal to controlNull."));

  static const GameType* const kReferences[] = {&OBJECT, &GROUP, &DISPLAY, &CONTROL, &TEAM_MEMBER};
  static const OperatorHandler kEqual[] = {ReferenceCompare<&OBJECT, true>, ReferenceCompare<&GROUP, true>,
                                           ReferenceCompare<&DISPLAY, true>, ReferenceCompare<&CONTROL, true>,
                                           ReferenceCompare<&TEAM_MEMBER, true>};
  static const OperatorHandler kUnequal[] = {ReferenceCompare<&OBJECT, false>, ReferenceCompare<&GROUP, false>,
                                             ReferenceCompare<&DISPLAY, false>, ReferenceCompare<&CONTROL, false>,
                                             ReferenceCompare<&TEAM_MEMBER, false>};
  for (int i = 0; i < 5; i++) {
    const GameType& type = *kReferences[i];
    state.NewOperator(OperatorCommandRecord(BOOL, "==", 3, kEqual[i], type, type, "a", "b", "Checks whether a is equal to b."));
    state.NewOperator(OperatorCommandRecord(BOOL, "!=", 3, kUnequal[i], type, type, "a", "b", "Checks whether a is not equal to b."));
  }
  state.NewOperator(OperatorCommandRecord(BOOL, "==", 3, SideCompare<true>, SIDE, SIDE, "a", "b", "Checks whether a is equal to b."));
  state.NewOperator(OperatorCommandRecord(BOOL, "!=", 3, SideCompare<false>, SIDE, SIDE, "a", "b", "Checks whether a is not equal to b."));
  for (const GameType* type : {&TEXT, &CONFIG}) {
    state.NewOperator(OperatorCommandRecord(BOOL, "==", 3, ValueCompare<true>, *type, *type, "a", "b", "Checks whether a is equal to b."));
    state.NewOperator(OperatorCommandRecord(BOOL, "!=", 3, ValueCompare<false>, *type, *type, "a", "b", "Checks whether a is not equal to b."));
  }

  state.NewFunction(FunctionCommandRecord(STRING, "WFSideText", SideText, SIDE, "side", "Returns the name of the side."));
  state.NewFunction(FunctionCommandRecord(STRING, "WFSideText", ObjectSideText, OBJECT, "object", "Returns the name of the object's side."));
  state.NewFunction(FunctionCommandRecord(STRING, "WFSideText", GroupSideText, GROUP, "group", "Returns the name of the group's side."));
}
