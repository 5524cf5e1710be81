// Reading and writing script variables, and the resolution of a name in an expression.

#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/vm_context.hpp"

// The local chain is asked first for any name, with or without an underscore, so a variable stored
// there under forceLocal hides a global of the same name.
GameValue GameState::VarGet(const char* name, GameDataNamespace* ns, bool localOnly) {
  RStringCT storage;
  const char* lower = LowerCaseName(name, storage);
  GameVarSpace* local = GetLocalVariables();
  if (local) {
    GameValue value;
    if (local->VarGet(lower, value)) return value;
  } else if (lower[0] == '_') {
    // With no local space, "_a" has nowhere to be looked up and is an error, while "a" goes on to
    // the namespace.
    SetError(EvalNamespace);
    return NilValue();
  }
  if (localOnly) return NilValue();
  if (!ns) {
    if (!_useDefaultNamespace) {
      SetError(EvalNamespace);
      return NilValue();
    }
    ns = _defaultNamespace;
  }
  GameValue value;
  // The returned flag can be ignored because a miss sets value to nil.
  ns->VarGet(lower, value);
  return value;
}

void GameState::VarSet(const char* name, const GameValue& value, bool readOnly, bool forceLocal,
                       GameDataNamespace* ns) {
  RStringCT storage;
  const char* lower = LowerCaseName(name, storage);
  if (forceLocal || lower[0] == '_') {
    if (GameVarSpace* local = GetLocalVariables()) {
      // This walks the chain and may change an enclosing block's variable, whereas VarSetLocal
      // writes to the innermost space only.
      local->VarSet(lower, value, readOnly);
    } else {
      SetError(EvalNamespace);
    }
    return;
  }
  if (ns) {
    ns->VarSet(lower, value, readOnly);
  } else if (_useDefaultNamespace) {
    _defaultNamespace->VarSet(lower, value, readOnly);
  } else {
    SetError(EvalNamespace);
  }
}

void GameState::VarSetLocal(const char* name, const GameValue& value, bool readOnly, bool forceLocal) {
  RStringCT storage;
  const char* lower = LowerCaseName(name, storage);
  if (!forceLocal && lower[0] != '_') {
    SetError(EvalBadVar);
    return;
  }
  GameVarSpace* local = GetLocalVariables();
  if (!local) {
    SetError(EvalNamespace);
    return;
  }
  local->VarSetHere(lower, value, readOnly);
}

void GameState::VarLocal(const char* name) {
  RStringCT storage;
  const char* lower = LowerCaseName(name, storage);
  GameVarSpace* local = GetLocalVariables();
  if (!local) {
    SetError(EvalNamespace);
    return;
  }
  local->VarLocal(lower);
}

bool GameState::EvaluateName(const char* name, GameValue& result) {
  return EvaluateName(name, GameVarSpace::NameHash(name), result);
}

// The name is hashed and compared as given, so it must already be lower case and belong to `hash`.
// An undefined name still returns true, with EvalVar set; a missing space returns false.
bool GameState::EvaluateName(const char* name, unsigned int hash, GameValue& result, VarLookupCache* cache,
                             NularLookupCache* nularCache) {
  const bool checkOnly = IsCheckOnly();
  if (name[0] == '_') {
    GameVarSpace* local = GetLocalVariables();
    if (!local) {
      SetError(EvalNamespace);
      return false;
    }
    const GameVariable* var = cache ? local->Find(name, hash, *cache) : local->Find(name, hash);
    result = var ? var->_value : NilValue();
    // A variable that holds nil and a name found nowhere are treated alike here.
    if (!checkOnly && !AllowUndefined() && result.IsNil()) SetError(EvalVar, {RStringCT(name)});
    return true;
  }
  const bool silent = checkOnly || AllowUndefined();
  GameDataNamespace* ns = _globalNamespace;
  if (!ns) {
    SetError(EvalNamespace);
    return false;
  }
  // A global found here wins over a nular of the same name and ends the lookup even when it holds
  // nil, without EvalVar.
  if (!checkOnly && ns->VarGet(name, hash, result)) return true;
  const NularOperator* nular;
  if (nularCache && nularCache->version == _nularVersion) {
    nular = nularCache->nular;
  } else {
    const NularCommandRecord* record = FindNular(name);
    nular = record ? record->_operator.GetRef() : nullptr;
    // A null is cached too, so a name that is no nular is not searched for again until
    // _nularVersion changes.
    if (nularCache) *nularCache = {_nularVersion, nular};
  }
  if (nular) return CallNular(*nular, result);
  if (checkOnly) {
    result = GameValue(new GameDataNil(ANY));
    return true;
  }
  // The namespace has just missed, so what this can still find is a local stored without an
  // underscore.
  result = VarGet(name, ns, false);
  if (result.IsNil() && !silent) SetError(EvalVar, {RStringCT(name)});
  return true;
}
