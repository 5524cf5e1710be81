#pragma once

// Where script variables live.
//
// GameVarSpace holds local variables (names starting with "_"). Spaces are chained to their
// parents: every call-stack frame and evaluation context that runs code has one, so a block
// sees the locals of the blocks around it. The parent is not owned; the enclosing frame or
// context outlives it.
//
// GameDataNamespace holds global variables. It is itself a script value (type NAMESPACE); a
// named one registers with the game state so FindNamespace finds it, a permanent one (like
// "default") holds a reference on itself and is never freed.
//
// Names are lower case in both tables (the compiler lowers them once, the game state's entry
// points lower them again). The read-only flag is stored and saved with a variable, and not
// enforced: every assignment, also a script's assignment statement, replaces value and flag
// without consulting the old flag.
//
// Thread affinity: main thread only.

#include "core/containers/map_string_to_class.hpp"
#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"

class GameState;

using GameVariableTable = MapStringToClass<GameVariable>;

// The evaluator-side marker interfaces handed through the configuration services.
class IEvaluatorVariables {};
class IEvaluatorNamespace {};

class GameVarSpace : public IEvaluatorVariables {
public:
  explicit GameVarSpace(bool serializationCheck = false) : _serializationCheck(serializationCheck) {}
  GameVarSpace(GameVarSpace* parent, bool serializationCheck) : _parent(parent), _serializationCheck(serializationCheck) {}
  GameVarSpace(const GameVarSpace&) = delete;
  GameVarSpace& operator=(const GameVarSpace&) = delete;

  // Declares name in this space only, with NilValue, unless it is already here.
  void VarLocal(const char* name);
  // Changes the first space in the chain that has the name (false), else adds it here (true).
  bool VarSet(const char* name, const GameValue& value, bool readOnly);
  // Looks here and in every parent; not found gives false and NilValue.
  bool VarGet(const char* name, GameValue& value) const;
  // The variable of this space only, or null.
  const GameVariable* FindLocal(const char* name) const;
  // The variable of the first space in the chain that has the name, or null.
  const GameVariable* Find(const char* name) const;
  // VarSet, VarGet and Find with the name's hash given (NameHash(name)), for instructions that
  // hash their name once when compiled.
  static unsigned int NameHash(const char* name) { return GameVariableTable::KeyHash(name); }
  // A variable added here takes `shared` as its name when given (the same text as name).
  bool VarSet(const char* name, unsigned int hash, const GameValue& value, bool readOnly,
              const RStringCT* shared = nullptr);
  bool VarGet(const char* name, unsigned int hash, GameValue& value) const;
  GameVariable* Find(const char* name, unsigned int hash);
  void Clear() { _vars.Clear(); }
  // The variables as the map "Variables".
  LSError Serialize(ParamArchive& ar);

  GameVariableTable _vars;
  GameVarSpace* _parent = nullptr;
  bool _serializationCheck = false;
};

class GameDataNamespace : public GameData, public IEvaluatorNamespace {
  SIM_SCRIPT_POOLED(GameDataNamespace, "GameDataNamespace")
public:
  // A non-empty name registers the namespace with `state`; `permanent` keeps it alive forever.
  GameDataNamespace(GameState* state, const char* name, bool serializationCheck, bool permanent = false);
  ~GameDataNamespace() override;

  GameType GetType() const override { return NAMESPACE; }
  RStringCT GetText() const override { return RStringCT("Namespace"); }
  bool IsEqualTo(const GameData* other) const override { return false; }
  const char* GetKindName() const override { return "namespace"; }
  // Saved by name only: loading finds the registered namespace of that name.
  LSError Serialize(ParamArchive& ar) override;

  // Replaces (false) or adds (true) the variable.
  bool VarSet(const char* name, const GameValue& value, bool readOnly);
  bool VarGet(const char* name, GameValue& value) const;
  // The variable, or null.
  const GameVariable* Find(const char* name) const;
  // VarSet, VarGet and Find with the name's hash given (GameVarSpace::NameHash).
  bool VarSet(const char* name, unsigned int hash, const GameValue& value, bool readOnly);
  bool VarGet(const char* name, unsigned int hash, GameValue& value) const;
  GameVariable* Find(const char* name, unsigned int hash);
  const RStringCT& GetName() const { return _name; }

  GameVariableTable _variables;
  RStringCT _name;
  bool _serializationCheck = false;

private:
  friend class GameState;
  GameState* _state = nullptr;  // where it is registered; cleared when that state goes first
};
