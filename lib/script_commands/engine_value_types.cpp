/*
 * Defines script value types that wrap engine things and the commands that compare, test and name
 * such values. A type is a static record plus a GameType constant pointing at it. Values are built
 * by the Create functions and unwrapped by the Get...FromValue functions, which answer a value of
 * an unsuitable type with null instead of an error. The command handlers take their arguments
 * apart through those getters, and constant tables pair each handler with its script name and
 * argument types. ValueCommandRows hands the tables out, and registration itself is left to
 * RegisterCommandTables.
 */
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
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/command_tables.hpp"

// The null second field stands where the later records name their creator function.
GameTypeType GTypeVector{"VECTOR", nullptr, "@STR_EVAL_TYPEVECTOR", "Vector", "", "General", 21};
GameTypeType GTypeTrans{"TRANS", nullptr, "@STR_EVAL_TYPETRANS", "Transformation", "", "General", 22};
GameTypeType GTypeOrient{"ORIENT", nullptr, "@STR_EVAL_TYPEORIENT", "Orientation", "", "General", 23};
GameTypeType GTypeText{"TEXT", CreateGameDataText, "Text", "Structured text", "", "General", 18};
GameTypeType GTypeScript{"SCRIPT", CreateGameDataScript, "Script", "Script", "", "General", 19};
GameTypeType GTypeTarget{"TARGET", CreateGameDataTarget, "Target", "Target", "", "General", 20};
GameTypeType GTypeTeamMember{"TEAM_MEMBER", CreateGameDataTeamMember, "Team member", "Team member",
                             "Team member (agent or team).", "Agents", 28};
// Each constant stores only the address of its record, so constinit can demand that it is set
// before any dynamic initialisation runs. Static initialisers in other files may therefore copy
// these constants whatever the link order.
constinit const GameType VECTOR(&GTypeVector);
constinit const GameType TRANS(&GTypeTrans);
constinit const GameType ORIENT(&GTypeOrient);
constinit const GameType TEXT(&GTypeText);
constinit const GameType SCRIPT(&GTypeScript);
constinit const GameType TARGET(&GTypeTarget);
constinit const GameType TEAM_MEMBER(&GTypeTeamMember);

// The parameter is unnamed because nothing is read from the archive here; it is kept so that the
// functions fit the creator field of the records above.
GameData* CreateGameDataText(ParamArchive*) { return new GameDataText(); }
GameData* CreateGameDataScript(ParamArchive*) { return new GameDataScript(); }
GameData* CreateGameDataTarget(ParamArchive*) { return new GameDataTarget(); }
GameData* CreateGameDataTeamMember(ParamArchive*) { return new GameDataTeamMember(); }

// --- TEXT

RStringCT GameDataText::GetText() const { return RStringCT(GetPlainText(root_.GetRef()).c_str()); }

// A null `other` is covered too: dynamic_cast turns it into null, and the answer is false.
bool GameDataText::IsEqualTo(const GameData* other) const {
  const GameDataText* t = dynamic_cast<const GameDataText*>(other);
  if (!t) return false;
  // Must come before the dereference below. With no tree here and one in `other` this gives true
  // && false, so unequal; with none on either side it gives true. Past this line both trees exist.
  if (root_.IsNull() || t->root_.IsNull()) return root_.IsNull() && t->root_.IsNull();
  return root_->IsEqualTo(*t->root_);
}

// A null root still makes a TEXT value, one without a tree, and not a nil.
GameValue CreateTextValue(INode* root) { return GameValue(new GameDataText(root)); }

// A TEXT without a tree returns null from the first branch, so a caller cannot tell it from a
// value of an unsuitable type by the result alone. The node built for a STRING is not stored in
// the value: a second call builds another one.
Ref<INode> GetTextFromValue(const GameValue& value) {
  if (const GameDataText* text = dynamic_cast<const GameDataText*>(value.GetData())) return text->GetRoot();
  if (value.GetType() == STRING) return CreateTextASCII(nullptr, value.GetString().CStr());
  return Ref<INode>();
}

// --- SCRIPT

GameDataScript::GameDataScript(ScriptVM* script) : script_(script) {}

// The link is read afresh on each call, so a pointer obtained earlier says nothing about whether
// the script still exists.
ScriptVM* GameDataScript::GetScript() const { return script_.GetLink(); }

// The copy gets its own link to the same script; cloning a value whose script is gone gives
// another value that names none.
GameData* GameDataScript::Clone() const { return new GameDataScript(script_.GetLink()); }

RStringCT GameDataScript::GetText() const {
  const ScriptVM* script = script_.GetLink();
  return script ? script->GetDisplayName() : RStringCT("<NULL-script>");
}

// Compares identity, not text. Two values whose scripts are gone both read null and so count as
// equal here, unlike under ReferenceCompare below.
bool GameDataScript::IsEqualTo(const GameData* other) const {
  const GameDataScript* s = dynamic_cast<const GameDataScript*>(other);
  return s != nullptr && s->GetScript() == GetScript();
}

// The base part goes first, and its error ends the call before "value" is written. Saving returns
// inside its own branch, so the pass check is reached only on loading, where "value" is not read
// back and the second pass clears the link.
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

// Null has two meanings here: the value is not a SCRIPT, or its script is gone. A caller that must
// tell them apart has to look at the value's type.
ScriptVM* GetScriptFromValue(const GameValue& value) {
  const GameDataScript* data = dynamic_cast<const GameDataScript*>(value.GetData());
  return data ? data->GetScript() : nullptr;
}

// --- TARGET

RStringCT GameDataTarget::GetText() const {
  // Two separate things can be absent: the record itself, or the object of a live record. The
  // first test must guard the GetObject call.
  const TargetNormal* target = target_.GetLink();
  const EntityAI* object = target ? target->GetObject() : nullptr;
  return object ? object->GetDebugName() : RStringCT("<NULL-target>");
}

// Compares the records, not the objects they are about: two records of one object are unequal
// although GetText gives the same name for both.
bool GameDataTarget::IsEqualTo(const GameData* other) const {
  const GameDataTarget* t = dynamic_cast<const GameDataTarget*>(other);
  return t != nullptr && t->GetTarget() == GetTarget();
}

GameValue CreateTargetValue(TargetNormal* target) { return GameValue(new GameDataTarget(target)); }

TargetNormal* GetTargetFromValue(const GameValue& value) {
  const GameDataTarget* data = dynamic_cast<const GameDataTarget*>(value.GetData());
  return data ? data->GetTarget() : nullptr;
}

// --- commands

namespace {

// The null constants are typed values that name nothing, not nils, so objNull still suits a row
// that takes an OBJECT.
GameValue& ObjNull(GameValue& result, GameState&) { return result = CreateGameObject(nullptr); }
GameValue& GrpNull(GameValue& result, GameState&) { return result = CreateGameGroup(nullptr); }
GameValue& DisplayNull(GameValue& result, GameState&) { return result = GameValue(new GameDataDisplay()); }
GameValue& ControlNull(GameValue& result, GameState&) { return result = GameValue(new GameDataControl()); }
GameValue& TeamMemberNull(GameValue& result, GameState&) { return result = GameValue(new GameDataTeamMember()); }

// A handler without arguments receives only the result and the state, so the side is fixed at
// compile time: the "west" row uses SideConstant<SideWest>.
template <int Side>
GameValue& SideConstant(GameValue& result, GameState&) {
  return result = CreateSideValue(Side);
}

// The thing behind a value of each reference type; null for a gone thing, a nil or a value of
// another type. No CONTROL or TEAM_MEMBER value names a thing yet.
const void* Thing(const GameValue& value, const GameType& type) {
  // The exact type is checked first, so a getter is called only for its own type. Two results
  // compared for one type come from the same getter, which keeps the comparison of untyped
  // addresses meaningful.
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
// CONTROL has no branch in Thing, so this takes its final return and the result is true.
GameValue& IsNullControl(GameValue& result, GameState&, const GameValue& arg) {
  return result = Thing(arg, CONTROL) == nullptr;
}

// == and != of references: equal only when both name the same live thing, so a null
// reference equals nothing, itself included; != is the exact negation.
template <const GameType* Type, bool Equal>
GameValue& ReferenceCompare(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const void* a = Thing(left, *Type);
  const void* b = Thing(right, *Type);
  // Testing `a` alone is enough, since a non-null `a` equal to `b` makes `b` non-null as well. For
  // objNull and objNull `same` is false, so == gives false and != gives true.
  const bool same = a != nullptr && a == b;
  return result = Equal ? same : !same;
}

// Sides are plain numbers with no null case, so sideUnknown == sideUnknown is true, where objNull
// == objNull is false.
template <bool Equal>
GameValue& SideCompare(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const bool same = GetSideFromValue(left) == GetSideFromValue(right);
  return result = Equal ? same : !same;
}

// Serves TEXT and CONFIG, which have no branch in Thing: ReferenceCompare would find every pair of
// them unequal.
template <bool Equal>
GameValue& ValueCompare(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const bool same = left.IsEqualTo(right);
  return result = Equal ? same : !same;
}

GameValue& SideText(GameValue& result, GameState&, const GameValue& arg) {
  return result = RStringCT(SideToText(GetSideFromValue(arg)));
}

// When the cast yields no entity, the text of SideUnknown is returned and no error is raised.
GameValue& ObjectSideText(GameValue& result, GameState&, const GameValue& arg) {
  const EntityAI* entity = DynCast<EntityAI>(GetObjectFromValue(arg));
  return result = RStringCT(SideToText(entity ? entity->GetTargetSide() : SideUnknown));
}

// Either step may end in null, the group or its centre; both cases give the text of SideUnknown.
GameValue& GroupSideText(GameValue& result, GameState&, const GameValue& arg) {
  const AIGroup* group = GetGroupFromValue(arg);
  const AICenter* centre = group ? group->GetCenter() : nullptr;
  return result = RStringCT(SideToText(centre ? centre->GetSide() : SideUnknown));
}

}  // namespace

namespace {

constexpr const char* kEqualText = "Checks whether a is equal to b.";
constexpr const char* kUnequalText = "Checks whether a is not equal to b.";

// Rows are filled by position, so teamMemberNull needs its empty strings to bring "Agents" to the
// category field. A script name need not match its enumerator: "resistance" is SideGuerrila.
const NularRow kValueNulars[] = {
    {&OBJECT, "objNull", ObjNull, "A non-existing object. This value is not equal to anything, including itself.",
     "player == objNull", "false"},
    {&GROUP, "grpNull", GrpNull, "A non-existing group. This value is not equal to anything, including itself.",
     "group player == grpNull", "false"},
    {&SIDE, "west", SideConstant<SideWest>, "The western side.", "side player == west"},
    {&SIDE, "east", SideConstant<SideEast>, "The eastern side.", "side player == east"},
    {&SIDE, "civilian", SideConstant<SideCivilian>, "The civilian side.", "side player == civilian"},
    {&SIDE, "resistance", SideConstant<SideGuerrila>, "The resistance (independent) side.",
     "side player == resistance"},
    {&SIDE, "sideUnknown", SideConstant<SideUnknown>, "The unknown side."},
    {&SIDE, "sideLogic", SideConstant<SideLogic>, "The side of game logics."},
    {&SIDE, "sideEnemy", SideConstant<SideEnemy>, "The side every side counts as its enemy (renegades)."},
    {&SIDE, "sideFriendly", SideConstant<SideFriendly>, "The side every side counts as its friend (captives)."},
    {&CONTROL, "controlNull", ControlNull,
     "A non-existing control. This value is not equal to anything, including itself."},
    {&DISPLAY, "displayNull", DisplayNull,
     "A non-existing display. This value is not equal to anything, including itself."},
    {&TEAM_MEMBER, "teamMemberNull", TeamMemberNull,
     "A non-existing team member. This value is not equal to anything, including itself.", "", "", "", "",
     "Agents"},
};

// One name may have several rows that differ in argument type. Handler and type must agree:
// IsNullGroup in the OBJECT row would find the wrong type in Thing and answer true for every
// object.
const FunctionRow kValueFunctions[] = {
    {&BOOL, "isNull", IsNullObject, &OBJECT, "obj",
     "Checks whether the value is equal to objNull.\r\nNote: a==ObjNull does not work, because objNull is not "
     "equal to anything, even to itself.",
     "isNull objNull", "true"},
    {&BOOL, "isNull", IsNullGroup, &GROUP, "grp", "Checks whether the value is equal to <f>grpNull</f>.",
     "isNull group player", "false"},
    {&BOOL, "isNull", IsNullControl, &CONTROL, "control", "Checks whether the value is equal to <f>controlNull</f>.",
     "isNull controlNull", "true"},
    {&BOOL, "isNull", IsNullDisplay, &DISPLAY, "display", "Checks whether the value is equal to <f>displayNull</f>.",
     "isNull findDisplay 46"},
    {&STRING, "WFSideText", SideText, &SIDE, "side", "The readable name of the side.", "WFSideText west",
     "\"West\""},
    {&STRING, "WFSideText", ObjectSideText, &OBJECT, "object", "The readable name of the object's side.",
     "WFSideText player"},
    {&STRING, "WFSideText", GroupSideText, &GROUP, "group", "The readable name of the side of the group.",
     "WFSideText group player"},
};

// Makes the == and != rows of a type together, with the same type on both sides. A handler with a
// comma in its template arguments must be passed in parentheses, or the preprocessor would split
// it into two macro arguments; SideCompare<true> needs none.
#define SIM_COMPARE_ROWS(TYPE, EQUAL, UNEQUAL, CATEGORY)                                                     \
  {&BOOL, "==", 4, EQUAL, &TYPE, &TYPE, "a", "b", kEqualText, "", "", "", "", CATEGORY},                      \
  {&BOOL, "!=", 4, UNEQUAL, &TYPE, &TYPE, "a", "b", kUnequalText, "", "", "", "", CATEGORY}

// The handler sets the meaning of equality for each type. CONTROL and TEAM_MEMBER get null from
// Thing, so == is false and != is true for any pair, even though GameDataTeamMember::IsEqualTo
// calls two such values equal.
const OperatorRow kValueOperators[] = {
    SIM_COMPARE_ROWS(OBJECT, (ReferenceCompare<&OBJECT, true>), (ReferenceCompare<&OBJECT, false>), "General"),
    SIM_COMPARE_ROWS(GROUP, (ReferenceCompare<&GROUP, true>), (ReferenceCompare<&GROUP, false>), "General"),
    SIM_COMPARE_ROWS(SIDE, SideCompare<true>, SideCompare<false>, "General"),
    SIM_COMPARE_ROWS(TEXT, ValueCompare<true>, ValueCompare<false>, "General"),
    SIM_COMPARE_ROWS(CONFIG, ValueCompare<true>, ValueCompare<false>, "General"),
    SIM_COMPARE_ROWS(DISPLAY, (ReferenceCompare<&DISPLAY, true>), (ReferenceCompare<&DISPLAY, false>), "General"),
    SIM_COMPARE_ROWS(CONTROL, (ReferenceCompare<&CONTROL, true>), (ReferenceCompare<&CONTROL, false>), "General"),
    SIM_COMPARE_ROWS(TEAM_MEMBER, (ReferenceCompare<&TEAM_MEMBER, true>), (ReferenceCompare<&TEAM_MEMBER, false>),
                     "Agents"),
};

#undef SIM_COMPARE_ROWS

}  // namespace

// Only pointers and counts are handed out; the arrays are static, so they stay valid while the
// program runs. Each count must be taken from the array beside it, because the pointer no longer
// carries the length.
CommandRows ValueCommandRows() {
  return {kValueNulars, RowCount(kValueNulars), kValueFunctions, RowCount(kValueFunctions), kValueOperators, RowCount(kValueOperators)};
}

// Has no check of its own for a repeated call; that rests on RegisterCommandTables.
// RegisterEntityFrameworkCommands calls this before it adds its own commands.
void RegisterEngineValueTypes(GameState& state) { RegisterCommandTables(state); }
