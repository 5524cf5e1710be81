/*
 * Stores script variables in hash tables and resolves names through chains of local spaces,
 * walking from the innermost space outwards until the first hit. A write that finds the name
 * replaces value and flag in place; one that finds nothing adds the variable to the space where
 * the walk began. Adding a name also changes that space's stamp, which is what makes cached
 * lookups search again, while a changed value leaves the stamp alone. Namespaces are single tables
 * with neither parents nor stamps.
 */
#include "script/evaluator/game_var_space.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"

void GameVarSpace::VarLocal(const char* name) {
  if (_vars.NotNull(_vars.Find(name))) return;
  _vars.Add(GameVariable(RStringCT(name), NilValue(), false));
  // A cached lookup may hold a parent's variable of this name, or a miss; the new stamp makes it
  // search again and find this one.
  Restamp();
}

const RStringCT* SharedVariableName(const char* name) {
  // Built once and never freed, so the returned pointers stay valid and each name keeps one text
  // buffer, which AddedName compares by address.
  static const RStringCT* const names = new RStringCT[4]{RStringCT("_this"), RStringCT("_x"),
                                                         RStringCT("_foreachindex"), RStringCT("_exception")};
  if (name[0] != '_') return nullptr;
  for (int i = 0; i < 4; i++) {
    if (std::strcmp(names[i].CStr(), name) == 0) return &names[i];
  }
  return nullptr;
}

void GameVarSpace::VarSetHere(const char* name, const GameValue& value, bool readOnly) {
  WarnUnserializable(name, value);
  const unsigned int hash = NameHash(name);
  GameVariable& var = _vars.FindHashed(name, hash);
  if (_vars.NotNull(var)) {
    // The variable stays where it is, so lookups that cached its address remain right and no new
    // stamp is needed.
    var._value = value;
    var._readOnly = readOnly;
    return;
  }
  const RStringCT* shared = SharedVariableName(name);
  _lastBucket = _vars.AddNew(GameVariable(shared ? *shared : RStringCT(name), value, readOnly), hash);
  AddedName(shared);
}

void GameVarSpace::VarSetHere(const RStringCT& sharedName, unsigned int hash, const GameValue& value,
                              bool readOnly) {
  const char* name = sharedName.CStr();
  WarnUnserializable(name, value);
  // An empty table cannot hold the name, so the search is skipped.
  if (_vars.NItems() > 0) {
    GameVariable& var = _vars.FindHashed(name, hash);
    if (_vars.NotNull(var)) {
      var._value = value;
      var._readOnly = readOnly;
      return;
    }
  }
  _lastBucket = _vars.AddNew(GameVariable(sharedName, value, readOnly), hash);
  AddedName(&sharedName);
}

bool GameVarSpace::VarSet(const char* name, const GameValue& value, bool readOnly) {
  return VarSet(name, NameHash(name), value, readOnly);
}

void GameVarSpace::WarnUnserializableValue(const char* name) {
  WarningMessage(
      "Variable '%s' does not support serialization. Call 'disableSerialization' in the current script (maybe "
      "'%s') if you need to use it.",
      name, GGameState().GetSimulatedScriptName().CStr());
}

// If only the parent has "_x", setting it here changes the parent's and returns false. If no space
// has it, it is added to this space, not to the outermost one, and the result is true.
bool GameVarSpace::VarSet(const char* name, unsigned int hash, const GameValue& value, bool readOnly,
                          const RStringCT* shared) {
  WarnUnserializable(name, value);
  for (GameVarSpace* space = this; space; space = space->_parent) {
    GameVariable& var = space->_vars.FindHashed(name, hash);
    if (space->_vars.NotNull(var)) {
      var._value = value;
      var._readOnly = readOnly;
      return false;
    }
  }
  _lastBucket = _vars.AddNew(GameVariable(shared ? *shared : RStringCT(name), value, readOnly), hash);
  AddedName(shared);
  return true;
}

// Nothing here checks that the name is absent; the caller must have just looked it up.
void GameVarSpace::VarAddHere(const RStringCT& name, unsigned int hash, const GameValue& value) {
  WarnUnserializable(name, value);
  _lastBucket = _vars.AddNew(GameVariable(name, value, false), hash);
  AddedName(&name);
}

GameVariable* GameVarSpace::FindFilling(const char* name, unsigned int hash, VarLookupCache& cache) {
  // Switches off the quick test in Find, which compares this pointer, until ConfirmCache sets it
  // again. A lookup too deep to cache leaves it null.
  cache.space = nullptr;
  // The non-empty spaces walked: an empty one has no name to find.
  int k = 0;
  for (GameVarSpace* space = this; space; space = space->_parent) {
    // FindStamped skips empty spaces in the same way, so that stamps[k] means the same space in
    // both walks.
    if (space->_vars.NItems() == 0) continue;
    if (k < VarLookupCache::kLevels) cache.stamps[k] = space->_stamp;
    k++;
    GameVariable& var = space->_vars.FindHashed(name, hash);
    if (space->_vars.NotNull(var)) {
      // A hit in the second non-empty space gives k = 2 and keeps two stamps. A hit in the seventh
      // gives k = 7, above kLevels, so levels becomes 0 and nothing is cached.
      cache.levels = k <= VarLookupCache::kLevels ? k : 0;
      cache.var = &var;
      if (cache.levels > 0) ConfirmCache(cache);
      return &var;
    }
  }
  // For a miss, the stamps cover the whole chain. With no non-empty space k is 0, which also means
  // not cached.
  cache.levels = k <= VarLookupCache::kLevels ? k : 0;
  cache.var = nullptr;
  if (cache.levels > 0) ConfirmCache(cache);
  return nullptr;
}

bool GameVarSpace::VarGet(const char* name, GameValue& value) const { return VarGet(name, NameHash(name), value); }

bool GameVarSpace::VarGet(const char* name, unsigned int hash, GameValue& value) const {
  for (const GameVarSpace* space = this; space; space = space->_parent) {
    const GameVariable& var = space->_vars.FindHashed(name, hash);
    if (space->_vars.NotNull(var)) {
      // An inner variable that holds nil still counts as found and hides an outer one.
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

GameDataNamespace::GameDataNamespace(GameState* state, const char* name, bool serializationCheck, bool permanent)
    : _name(name), _serializationCheck(serializationCheck) {
  // Without a state or a name, _state stays null and the destructor has nothing to unregister.
  if (state && !_name.IsEmpty()) {
    _state = state;
    state->AddNamespace(this);
  }
  // No Ref owns this extra reference, so the count does not reach zero when the last outside
  // holder lets go.
  if (permanent) AddRef();
}

GameDataNamespace::~GameDataNamespace() {
  if (_state) _state->RemoveNamespace(this);
}

bool GameDataNamespace::VarSet(const char* name, const GameValue& value, bool readOnly) {
  return VarSet(name, GameVarSpace::NameHash(name), value, readOnly);
}

bool GameDataNamespace::VarSet(const char* name, unsigned int hash, const GameValue& value, bool readOnly) {
  // This only warns; the value is stored all the same.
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
  // Overwrites whatever the caller passed in, so value is defined after a miss as well.
  value = NilValue();
  return false;
}
