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
// Cached lookups: every space carries a stamp, a number no other state of any space ever had,
// taken anew whenever the space is made, gains a name, is emptied or is loaded. A lookup
// through a chain of spaces depends only on the names of the spaces that hold any, in the
// order the chain reaches them (an empty space answers nothing), so an instruction that keeps
// the stamps of the non-empty spaces its last lookup walked (VarLookupCache) finds the same
// variable again without hashing while the chain, walked as it is now, reaches spaces of the
// same stamps, and looks it up again as soon as one differs. A space chained to another
// parent keeps its stamp: the walk follows the parents as they are. Values may change freely
// in between: the cache keeps the variable, not its value. Every change of any space's stamp
// or parent is also counted in one epoch: a lookup from the same innermost space in the same
// epoch as the cache's last one answers the cached variable without walking the stamps (a
// loop's code run pass after pass, with no names gained anywhere in between).
//
// Thread affinity: main thread only (the stamp counter is a plain number).

#include <cstdint>

#include "core/containers/map_string_to_class.hpp"
#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"

class GameState;

using GameVariableTable = MapStringToClass<GameVariable>;

// The evaluator-side marker interfaces handed through the configuration services.
class IEvaluatorVariables {};
class IEvaluatorNamespace {};

class GameVarSpace;

// The one shared text of a name the virtual machine declares itself ("_this", "_x",
// "_foreachindex", "_exception"), or null for any other name. Variables made by those
// declarations and the compiled instructions naming them use it, so that their lookups compare
// the key by its address.
const RStringCT* SharedVariableName(const char* lowerName);

// The outcome of a variable lookup through a chain of spaces, kept by the instruction that
// made it: the stamps of the non-empty spaces walked, innermost first, and the variable found
// in the last of them (null: no space of the whole chain has the name). Chains of more than
// kLevels non-empty spaces, and misses through spaces that are all empty, are not cached.
struct VarLookupCache {
  static constexpr int kLevels = 6;
  uint64_t stamps[kLevels];
  int levels = 0;  // 0: nothing cached
  GameVariable* var = nullptr;
  // The innermost space of the last lookup that filled or confirmed the cache, and the count
  // of stamp changes of all spaces then (GameVarSpace::StampEpoch): while the lookup starts
  // from that space and no space anywhere has changed since, the chain is as it was.
  const GameVarSpace* space = nullptr;
  uint64_t epoch = 0;
};

class GameVarSpace : public IEvaluatorVariables {
public:
  explicit GameVarSpace(bool serializationCheck = false)
      : _serializationCheck(serializationCheck), _stamp(NextStamp()) {}
  GameVarSpace(GameVarSpace* parent, bool serializationCheck)
      : _serializationCheck(serializationCheck), _parent(parent), _stamp(NextStamp()) {}
  GameVarSpace(const GameVarSpace&) = delete;
  GameVarSpace& operator=(const GameVarSpace&) = delete;

  GameVarSpace* GetParent() const { return _parent; }
  // Chains the space to another parent (its stamp stays: the lookups walk the parents as they
  // are, see above).
  void SetParent(GameVarSpace* parent) {
    if (parent == _parent) return;
    _parent = parent;
    _epoch++;
  }
  // The table, for reading.
  const GameVariableTable& Variables() const { return _vars; }
  // The table, for a change made other than through the methods below (a loader filling it):
  // the space takes a new stamp first.
  GameVariableTable& ChangeVariables() {
    EndWait();
    Restamp();
    return _vars;
  }

  // Declares name in this space only, with NilValue, unless it is already here.
  void VarLocal(const char* name);
  // Changes the first space in the chain that has the name (false), else adds it here (true).
  bool VarSet(const char* name, const GameValue& value, bool readOnly);
  // VarLocal and then VarSet: the variable of this space, declared when it is not here.
  void VarSetHere(const char* name, const GameValue& value, bool readOnly);
  // VarSetHere of a name the virtual machine declares itself (SharedVariableName), with its
  // hash (NameHash).
  void VarSetHere(const RStringCT& sharedName, unsigned int hash, const GameValue& value, bool readOnly);
  // VarSet of a name that no space of the chain has (as a lookup through it has just
  // answered), with its hash: the variable is added here, `name` (held by the caller for as
  // long as it may compare with it, see AddedName) its name.
  void VarAddHere(const RStringCT& name, unsigned int hash, const GameValue& value);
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
  // Find through `cache`: the cached variable while the chain is as it was, else a lookup
  // that fills the cache.
  __attribute__((always_inline)) GameVariable* Find(const char* name, unsigned int hash, VarLookupCache& cache) {
    if (cache.space == this && cache.epoch == _epoch) return cache.var;
    return FindStamped(name, hash, cache);
  }
  // The same for a name an instruction holds: its text is read only when the cache misses.
  __attribute__((always_inline)) GameVariable* Find(const RStringCT& name, unsigned int hash, VarLookupCache& cache) {
    if (cache.space == this && cache.epoch == _epoch) return cache.var;
    return FindStamped(name.CStr(), hash, cache);
  }
  // Find through `cache` past its first test: the stamps of the non-empty spaces walked, else
  // a lookup.
  GameVariable* FindStamped(const char* name, unsigned int hash, VarLookupCache& cache) {
    const int levels = cache.levels;
    if (levels > 0) {
      const GameVarSpace* space = this;
      int k = 0;
      for (; space; space = space->_parent) {
        if (space->_vars.NItems() == 0) continue;
        if (k == levels || space->_stamp != cache.stamps[k]) break;
        if (++k == levels && cache.var) {
          ConfirmCache(cache);
          return cache.var;
        }
      }
      // A miss holds only when no space that holds names follows the ones it walked.
      if (k == levels && !space) {
        ConfirmCache(cache);
        return nullptr;
      }
    }
    return FindFilling(name, hash, cache);
  }
  // Writes the serialization warning of VarSet when this space checks and value cannot be
  // saved (a cached assignment changes the variable itself, after this).
  __attribute__((always_inline)) void WarnUnserializable(const char* name, const GameValue& value) const {
    if (_serializationCheck && value.GetData() && !value.GetData()->CanSerialize()) WarnUnserializableValue(name);
  }
  // The same for a name an instruction or a variable holds: its text is read only for the warning.
  __attribute__((always_inline)) void WarnUnserializable(const RStringCT& name, const GameValue& value) const {
    if (_serializationCheck && value.GetData() && !value.GetData()->CanSerialize()) WarnUnserializableValue(name.CStr());
  }
  void Clear() {
    _held = nullptr;
    _vars.Clear();
    Restamp();
  }
  // Clear for a space that is used again: the table keeps its storage for the next
  // variables, and a space that holds none stays as it is. A space that holds only the one
  // name it gained after its last clear is back in the state it had before (the same table
  // storage, no names; the parent is no part of a stamp), so it takes the stamp of that state
  // again; and when it then gains the same name again, the variable lands in the same slot, so
  // it takes the stamp it had then (see AddedName). A call's "_this" is found through the
  // caches of the code it runs in this way, call after call.
  void ClearForReuse() {
    _held = nullptr;
    const int n = _vars.NItems();
    if (n == 0) return;
    _vars.ClearKeepingStorage(_lastBucket);
    if (n == 1 && _stamp == _reuse.named && _vars.HasBuckets()) {
      _stamp = _reuse.empty;
      _epoch++;
    } else {
      Restamp();
      _reuse.empty = _stamp;
      _reuse.named = 0;
    }
  }
  // ClearForReuse for a space that waits, unused, for its next use (the space of a popped item
  // kept for reuse). A space that holds only the one shared name it gained after its last
  // clear lets go of the value at once and keeps the variable, so that a next use that sets
  // the same name again (VarSetHereAfterWait) finds the space as the clear and the new name
  // would leave it (the same stamp, the variable in the same slot) without a stamp taken
  // anywhere in between: the lookups cached from every other space stay answered. Any
  // other next use finishes the clear first (EndWait). No lookup may go through the space
  // while it waits.
  __attribute__((always_inline)) void ClearForWait() {
    if (_reuse.named != 0 && _stamp == _reuse.named) {
      GameVariable* var = _vars.OnlyItemIn(_lastBucket);
      if (var && var->_name.GetData() == _reuse.name.GetData()) {
        var->_value = GameValue();
        _held = var;
        return;
      }
    }
    ClearForReuse();
  }
  // The part of ClearForWait's clear it left undone, when it kept a variable.
  void EndWait() {
    if (_held) ClearForReuse();
  }
  // VarSetHere of a shared name (as the other VarSetHere with its hash) on a space that has
  // waited after ClearForWait: the variable kept takes the value when it has that name; else
  // the clear is finished and the name set as usual.
  __attribute__((always_inline)) void VarSetHereAfterWait(const RStringCT& sharedName, unsigned int hash,
                                                         const GameValue& value, bool readOnly) {
    if (_held && _held->_name.GetData() == sharedName.GetData()) {
      WarnUnserializable(sharedName, value);
      _held->_value = value;
      _held->_readOnly = readOnly;
      _held = nullptr;
      return;
    }
    EndWait();
    VarSetHere(sharedName, hash, value, readOnly);
  }
  // The same, taking the value from `value` (left empty when the kept variable takes it).
  __attribute__((always_inline)) void VarSetHereAfterWait(const RStringCT& sharedName, unsigned int hash,
                                                         GameValue&& value, bool readOnly) {
    if (_held && _held->_name.GetData() == sharedName.GetData()) {
      WarnUnserializable(sharedName, value);
      _held->_value = static_cast<GameValue&&>(value);
      _held->_readOnly = readOnly;
      _held = nullptr;
      return;
    }
    EndWait();
    VarSetHere(sharedName, hash, value, readOnly);
  }
  // The variables as the map "Variables".
  LSError Serialize(ParamArchive& ar);

  bool _serializationCheck = false;

private:
  static uint64_t NextStamp() {
    _epoch++;
    return ++_stamps;
  }
  void Restamp() { _stamp = NextStamp(); }
  // The stamp after a name was added: the one the space had when it gained the same shared
  // name in the same state before, else a new one.
  void AddedName(const RStringCT* shared) {
    if (_stamp != _reuse.empty) {
      Restamp();
      return;
    }
    // The record holds the text it names, so an equal buffer is the same name.
    if (shared && _reuse.named != 0 && shared->GetData() == _reuse.name.GetData()) {
      _stamp = _reuse.named;
      _epoch++;
      return;
    }
    Restamp();
    if (shared) {
      _reuse.name = *shared;
      _reuse.named = _stamp;
    } else {
      _reuse.named = 0;
    }
  }
  GameVariable* FindFilling(const char* name, unsigned int hash, VarLookupCache& cache);
  // Marks the cache as holding the lookup from this space as the spaces are now.
  void ConfirmCache(VarLookupCache& cache) const {
    cache.space = this;
    cache.epoch = _epoch;
  }
  static void WarnUnserializableValue(const char* name);

  static inline uint64_t _stamps = 0;
  // Counts every change of any space's stamp (a new one or one taken back).
  static inline uint64_t _epoch = 0;
  GameVariableTable _vars;
  GameVarSpace* _parent = nullptr;
  uint64_t _stamp;
  int _lastBucket = -1;  // the bucket of the last variable added here, a hint for ClearForReuse
  GameVariable* _held = nullptr;  // the variable ClearForWait kept, while the space waits
  // The states a reused space returns to (0: none): emptied by ClearForReuse with its table
  // storage kept, and then given `name` (a shared text) as its one variable.
  struct ReuseStamps {
    uint64_t empty = 0;
    RStringCT name;
    uint64_t named = 0;
  };
  ReuseStamps _reuse;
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
  GameVariable* Find(const char* name, unsigned int hash) {
    GameVariable& var = _variables.FindHashed(name, hash);
    return _variables.NotNull(var) ? &var : nullptr;
  }
  const RStringCT& GetName() const { return _name; }

  GameVariableTable _variables;
  RStringCT _name;
  bool _serializationCheck = false;

private:
  friend class GameState;
  GameState* _state = nullptr;  // where it is registered; cleared when that state goes first
};
