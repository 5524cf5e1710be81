#pragma once

// The engine's script value types beside the core language's: OBJECT, SIDE, GROUP, TEXT,
// SCRIPT, TARGET, CONFIG, DISPLAY, CONTROL and TEAM_MEMBER (their own headers for the ones
// other code reads), their registration with the game state, and the commands on them: the
// null constants, the sides, isNull, == and != and WFSideText.
//
// Except for SIDE (a number), TEXT (a text tree) and CONFIG (an entry and its path), a value
// never keeps its engine thing alive: it holds a link that reads null once the thing is gone.
// Where the engine thing does not exist yet (team members), the type is
// registered and saved as its type alone, and every value of it names no thing.
//
// Main thread only.

#include "core/containers/llink.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "ui/text/structured_text.hpp"

class GameState;
class ScriptVM;

// Values of engine vectors, transformations and orientations; none is made from a save.
extern GameTypeType GTypeVector;
extern GameTypeType GTypeTrans;
extern GameTypeType GTypeOrient;
extern const GameType VECTOR;
extern const GameType TRANS;
extern const GameType ORIENT;
extern GameTypeType GTypeText;
extern GameTypeType GTypeScript;
extern GameTypeType GTypeTarget;
extern GameTypeType GTypeTeamMember;
extern const GameType TEXT;
extern const GameType SCRIPT;
extern const GameType TARGET;
extern const GameType TEAM_MEMBER;

// A structured text: a shared text tree, or none.
class GameDataText : public GameData {
  SIM_SCRIPT_POOLED(GameDataText, "GameDataText")

public:
  explicit GameDataText(INode* root = nullptr) : root_(root) {}
  GameType GetType() const override { return TEXT; }
  GameData* Clone() const override { return new GameDataText(root_.GetRef()); }
  // The tree's plain text; empty without a tree.
  RStringCT GetText() const override;
  // Both without a tree, or both with trees the nodes' own comparison finds equal.
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "text"; }
  INode* GetRoot() const { return root_.GetRef(); }

private:
  Ref<INode> root_;
};

// A spawned script.
class GameDataScript : public GameData {
  SIM_SCRIPT_POOLED(GameDataScript, "GameDataScript")

public:
  explicit GameDataScript(ScriptVM* script = nullptr);
  GameType GetType() const override { return SCRIPT; }
  GameData* Clone() const override;
  // The script's document name, "<spawn>" without one, "<NULL-script>" for a gone script.
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "script"; }
  // "value": the script's index among the world's saved scripts; the world has no saved
  // index of spawned scripts yet, so -1 is written and a loaded value names no script.
  LSError Serialize(ParamArchive& ar) override;
  ScriptVM* GetScript() const;

private:
  LLink<ScriptVM> script_;
};

// What a group or agent knows of a target.
class GameDataTarget : public GameData {
  SIM_SCRIPT_POOLED(GameDataTarget, "GameDataTarget")

public:
  explicit GameDataTarget(TargetNormal* target = nullptr) : target_(target) {}
  GameType GetType() const override { return TARGET; }
  GameData* Clone() const override { return new GameDataTarget(target_.GetLink()); }
  // The debug name of the object the record is about; "<NULL-target>" for a gone record (or
  // one about no object).
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "target"; }
  TargetNormal* GetTarget() const { return target_.GetLink(); }

private:
  LLink<TargetNormal> target_;
};

// An agent or team; no team member exists yet, so every value names none.
class GameDataTeamMember : public GameData {
  SIM_SCRIPT_POOLED(GameDataTeamMember, "GameDataTeamMember")

public:
  GameType GetType() const override { return TEAM_MEMBER; }
  GameData* Clone() const override { return new GameDataTeamMember(); }
  RStringCT GetText() const override { return RStringCT("<NULL - team member>"); }
  // Both null: equal.
  bool IsEqualTo(const GameData* other) const override { return other && other->GetType() == TEAM_MEMBER; }
  const char* GetKindName() const override { return "teamMember"; }
};

// The creators of the type registrations: values without content (null links).
GameData* CreateGameDataText(ParamArchive* archive);
GameData* CreateGameDataScript(ParamArchive* archive);
GameData* CreateGameDataTarget(ParamArchive* archive);
GameData* CreateGameDataTeamMember(ParamArchive* archive);

GameValue CreateTextValue(INode* root);
// The tree of a TEXT value (shared); for a STRING a new plain-text node holding it; else null.
Ref<INode> GetTextFromValue(const GameValue& value);

GameValue CreateScriptValue(ScriptVM* script);
GameValue CreateTargetValue(TargetNormal* target);
ScriptVM* GetScriptFromValue(const GameValue& value);
TargetNormal* GetTargetFromValue(const GameValue& value);

// Registers the module's types and command tables with `state` (RegisterCommandTables); nothing
// when it has them already, so every World construction may call it.
void RegisterEngineValueTypes(GameState& state);
