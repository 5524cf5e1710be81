#include "script/evaluator/game_var_space.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"

void GameVarSpace::VarLocal(const char* name) {
  if (_vars.NotNull(_vars.Find(name))) return;
  _vars.Add(GameVariable(RStringCT(name), NilValue(), false));
}

bool GameVarSpace::VarSet(const char* name, const GameValue& value, bool readOnly) {
  return VarSet(name, NameHash(name), value, readOnly);
}

namespace {
void WarnUnserializable(bool check, const char* name, const GameValue& value) {
  if (check && value.GetData() && !value.GetData()->CanSerialize()) {
    WarningMessage(
        "Variable '%s' does not support serialization. Call 'disableSerialization' in the current script (maybe "
        "'%s') if you need to use it.",
        name, GGameState().GetSimulatedScriptName().CStr());
  }
}
}  // namespace

bool GameVarSpace::VarSet(const char* name, unsigned int hash, const GameValue& value, bool readOnly,
                          const RStringCT* shared) {
  WarnUnserializable(_serializationCheck, name, value);
  for (GameVarSpace* space = this; space; space = space->_parent) {
    GameVariable& var = space->_vars.FindHashed(name, hash);
    if (space->_vars.NotNull(var)) {
      var._value = value;
      var._readOnly = readOnly;
      return false;
    }
  }
  _vars.Add(GameVariable(shared ? *shared : RStringCT(name), value, readOnly));
  return true;
}

bool GameVarSpace::VarGet(const char* name, GameValue& value) const { return VarGet(name, NameHash(name), value); }

bool GameVarSpace::VarGet(const char* name, unsigned int hash, GameValue& value) const {
  for (const GameVarSpace* space = this; space; space = space->_parent) {
    const GameVariable& var = space->_vars.FindHashed(name, hash);
    if (space->_vars.NotNull(var)) {
      value = var._value;
      return true;
    }
  }
  value = NilValue();
  return false;
}

GameVariable* GameVarSpace::Find(const char* name, unsigned int hash) {
  for (GameVarSpace* space = this; space; space = space->_parent) {
    GameVariable& var = space->_vars.FindHashed(name, hash);
    if (space->_vars.NotNull(var)) return &var;
  }
  return nullptr;
}

const GameVariable* GameVarSpace::FindLocal(const char* name) const {
  const GameVariable& var = _vars.Find(name);
  return _vars.NotNull(var) ? &var : nullptr;
}

const GameVariable* GameVarSpace::Find(const char* name) const {
  for (const GameVarSpace* space = this; space; space = space->_parent) {
    if (const GameVariable* var = space->FindLocal(name)) return var;
  }
  return nullptr;
}

const GameVariable* GameDataNamespace::Find(const char* name) const {
  const GameVariable& var = _variables.Find(name);
  return _variables.NotNull(var) ? &var : nullptr;
}

GameVariable* GameDataNamespace::Find(const char* name, unsigned int hash) {
  GameVariable& var = _variables.FindHashed(name, hash);
  return _variables.NotNull(var) ? &var : nullptr;
}

GameDataNamespace::GameDataNamespace(GameState* state, const char* name, bool serializationCheck, bool permanent)
    : _name(name), _serializationCheck(serializationCheck) {
  if (state && !_name.IsEmpty()) {
    _state = state;
    state->AddNamespace(this);
  }
  if (permanent) AddRef();
}

GameDataNamespace::~GameDataNamespace() {
  if (_state) _state->RemoveNamespace(this);
}

bool GameDataNamespace::VarSet(const char* name, const GameValue& value, bool readOnly) {
  return VarSet(name, GameVarSpace::NameHash(name), value, readOnly);
}

bool GameDataNamespace::VarSet(const char* name, unsigned int hash, const GameValue& value, bool readOnly) {
  if (_serializationCheck && value.GetData() && !value.GetData()->CanSerialize()) {
    WarningMessage("Variable '%s' does not support serialization and should not be stored in the mission namespace.",
                   name);
  }
  GameVariable& var = _variables.FindHashed(name, hash);
  if (_variables.NotNull(var)) {
    var._value = value;
    var._readOnly = readOnly;
    return false;
  }
  _variables.Add(GameVariable(RStringCT(name), value, readOnly));
  return true;
}

bool GameDataNamespace::VarGet(const char* name, GameValue& value) const {
  return VarGet(name, GameVarSpace::NameHash(name), value);
}

bool GameDataNamespace::VarGet(const char* name, unsigned int hash, GameValue& value) const {
  const GameVariable& var = _variables.FindHashed(name, hash);
  if (_variables.NotNull(var)) {
    value = var._value;
    return true;
  }
  value = NilValue();
  return false;
}
