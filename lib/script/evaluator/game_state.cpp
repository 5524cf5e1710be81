/*
 * Holds the tables of types, commands and namespaces that scripts run against, and the stack of
 * evaluation contexts that carries their errors. Registration fills the tables; the Find methods
 * look entries up, and CallNular, CallFunction and CallOperator choose an overload and run its
 * handler, or only work out result types in check-only mode. A failed call records its error in
 * the current context, and EndContextChecked decides whether that error moves to the parent when a
 * context ends. Init must run before the first context begins, and that bottom context is never
 * popped.
 */
#include "script/evaluator/game_state.hpp"

#include <cctype>
#include <cstdio>
#include <string>

#include "config/tree/service_functions.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "script/commands/core_commands.hpp"
#include "script/extensions/extension_library.hpp"
#include "script/sequential/script.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/vm_context.hpp"

LocalizeStringFunctions* GScriptLocalizeFunctions = &ScriptStringtableFunctions();

// Null puts the default string table back, so the pointer stays usable without a null test. The
// previous set is returned for the caller to restore.
LocalizeStringFunctions* SetScriptLocalizeFunctions(LocalizeStringFunctions* functions) {
  LocalizeStringFunctions* previous = GScriptLocalizeFunctions;
  GScriptLocalizeFunctions = functions ? functions : &ScriptStringtableFunctions();
  return previous;
}

// The first call builds the state, so other static initialisers may use it early. Code run by the
// constructor must use the GameState it is handed: calling GGameState() from there would re-enter
// the unfinished static.
GameState& GGameState() {
  // Never destroyed: values and namespaces released by exit-time destructors still reach it.
  static GameState* const state = new GameState();
  return *state;
}

namespace {
// Builds the global game state during static initialisation, before the entry point runs.
const bool gGameStateBuilt = (GGameState(), true);
}  // namespace

GameState::GameState() {
  for (int& h : _errorLines) h = -1;
  for (int& h : _fileLines) h = -1;
  _contexts.Reserve(kInlineContexts);
  Init();
  _defaultNamespace = new GameDataNamespace(this, "default", true, true);
  // Starts the bottom context, so _context is set from here on; PopContext refuses to end it.
  BeginContext(nullptr, false);
}

GameState::~GameState() {
  _globalNamespace.Free();
  if (_defaultNamespace) {
    GameDataNamespace* ns = _defaultNamespace;
    // Cleared before the release, so that code reached while the namespace goes finds no default
    // namespace instead of a dying one.
    _defaultNamespace = nullptr;
    ns->Release();
  }
  // Named namespaces that outlive the state forget it.
  for (GameDataNamespace* ns : _namespaces) ns->_state = nullptr;
  _namespaces.Clear();
  _contexts.Clear();
  _contextDepth = 0;
  _context = nullptr;
  _functions.Clear();
  _operators.Clear();
  _nulars.Clear();
}

// Empties each table before filling it, so a second run does not double the overloads. The core
// types go in first, and their order is also the order in which type names are listed.
void GameState::Init() {
  _typeRegistry.Clear();
  int count = 0;
  const GameTypeType* const* core = CoreGameTypes(count);
  for (int i = 0; i < count; i++) AddType(core[i]);
  _functions.Clear();
  _operators.Clear();
  _nulars.Clear();
  // Makes lookups cached against the emptied table miss.
  _nularVersion++;
  _creators.Clear();
  RegisterCoreCommands(*this);
  RegisterCoreCallStackItems(*this);
  RegisterExtensionCommands(*this);
  RegisterSequentialScriptCommands(*this);
}

// Trims spare capacity once registration is over. If an overload array moves, an OverloadCache no
// longer matches its address and the next call simply scans again.
void GameState::Compact() {
  _typeRegistry.Realloc(_typeRegistry.Size());
  _creators.Realloc(_creators.Size());
  _functions.ForEachF([](Ref<GameFunctions>& f) { f->_overloads.Realloc(f->_overloads.Size()); });
  _operators.ForEachF([](Ref<GameOperators>& o) { o->_overloads.Realloc(o->_overloads.Size()); });
  _functions.Compact();
  _operators.Compact();
  _nulars.Compact();
}

// --- types ---

void GameState::AddType(const GameTypeType* record) { _typeRegistry.Add(record); }

const GameTypeType* GameState::FindType(const char* name) const {
  for (const GameTypeType* t : _typeRegistry) {
    if (CompareNoCase(t->name, name) == 0) return t;
  }
  return nullptr;
}

GameData* GameState::CreateGameData(const GameType& type, ParamArchive* archive) const {
  // ANY has no create function to go through here; it is represented by a nil of type ANY. Other
  // types must equal a registered record's type exactly, so a union that no record equals is
  // logged and gives null.
  if (type == ANY) return new GameDataNil(ANY);
  for (const GameTypeType* t : _typeRegistry) {
    if (GameType(t) == type) {
      if (!t->createFunction) {
        LogMessage("Missing create function");
        return nullptr;
      }
      return t->createFunction(archive);
    }
  }
  LogMessage("Unknown data type");
  return nullptr;
}

GameValue GameState::CreateGameValue(const GameType& type) const {
  GameData* data = CreateGameData(type, nullptr);
  // A failed creation becomes an empty value, so callers get no null data to handle.
  return data ? GameValue(data) : GameValue();
}

RStringCT GameState::GetTypeName(const GameType& type) const {
  if (type == ANY) return GScriptLocalizeFunctions->Localize("STR_EVAL_TYPEANY");
  if (type == NOTHING) return GScriptLocalizeFunctions->Localize("STR_EVAL_TYPENOTHING");
  std::string out;
  for (const GameTypeType* t : _typeRegistry) {
    // GTypeAny is passed over so that a union shows its separate types. A union of two registered
    // types gives their two names joined by a comma without a space, in registry order; an empty
    // type gives an empty string.
    if (t == &GTypeAny) continue;
    if ((type & GameType(t)).IsEmpty()) continue;
    if (!out.empty()) out += ',';
    out += GScriptLocalizeFunctions->LocalizeText(t->localizedName).CStr();
  }
  return RStringCT(out.c_str());
}

// Same walk as GetTypeName, but with the fixed names of the records, so the text does not depend
// on the language.
RStringCT GameState::GetTypeNameRaw(const GameType& type) const {
  if (type == ANY) return RStringCT("ANY");
  if (type == NOTHING) return RStringCT("NOTHING");
  std::string out;
  for (const GameTypeType* t : _typeRegistry) {
    if (t == &GTypeAny) continue;
    if ((type & GameType(t)).IsEmpty()) continue;
    if (!out.empty()) out += ',';
    out += t->name;
  }
  return RStringCT(out.c_str());
}

// --- commands ---

void GameState::NewNular(const NularCommandRecord& record) {
  // The first registration of a name wins: a nular takes no arguments to choose an overload by, so
  // a duplicate is ignored and the version stays.
  if (_nulars.NotNull(_nulars.Find(record._key.CStr()))) return;
  _nulars.Add(record);
  // Version 0 means "nothing cached" in NularLookupCache, so a counter that wraps to 0 moves on to
  // 1.
  if (++_nularVersion == 0) _nularVersion = 1;
}

bool GameState::RemoveNular(const char* name) {
  // The name goes to the table as given, with no folding here; records are filed under their
  // lower-case key.
  if (!_nulars.Remove(name)) return false;
  // Lookups cached against the old table must look again.
  if (++_nularVersion == 0) _nularVersion = 1;
  return true;
}

void GameState::NewFunction(const FunctionCommandRecord& record) {
  Ref<GameFunctions>& found = _functions.Find(record._key.CStr());
  GameFunctions* entry = _functions.NotNull(found) ? found.GetRef() : nullptr;
  // The first record of a name creates the entry and gives it its displayed name; later ones only
  // add overloads.
  if (!entry) {
    entry = new GameFunctions();
    entry->_name = record._name;
    entry->_key = record._key;
    _functions.Add(Ref<GameFunctions>(entry));
  }
  // Order matters: calls take the first overload that fits, so a broad argument type registered
  // early hides narrower ones after it. The larger count also makes older OverloadCache contents
  // miss.
  entry->_overloads.Add(record);
}

void GameState::NewOperator(const OperatorCommandRecord& record) {
  Ref<GameOperators>& found = _operators.Find(record._key.CStr());
  GameOperators* entry = _operators.NotNull(found) ? found.GetRef() : nullptr;
  if (!entry) {
    entry = new GameOperators();
    entry->_name = record._name;
    entry->_key = record._key;
    // One priority serves the whole operator. If the first overload says 6 and a later one 4, the
    // entry keeps 6.
    entry->_priority = record._priority;
    _operators.Add(Ref<GameOperators>(entry));
  }
  entry->_overloads.Add(record);
}

void GameState::AddCallStackItemCreator(const char* name, CallStackItemCreateFunction create) {
  CallStackItemCreator& c = _creators.Append();
  c._name = name;
  c._create = create;
}

// Names are not checked for duplicates on adding, so the earliest creator wins. The result points
// into the array, which a later registration may move.
const CallStackItemCreator* GameState::FindCallStackItemCreator(const char* name) const {
  for (const CallStackItemCreator& c : _creators) {
    if (c._name == name) return &c;
  }
  return nullptr;
}

const GameFunctions* GameState::FindFunction(const char* name) const {
  const Ref<GameFunctions>& f = _functions.Find(name);
  return _functions.NotNull(f) ? f.GetRef() : nullptr;
}

const GameOperators* GameState::FindOperator(const char* name) const {
  const Ref<GameOperators>& o = _operators.Find(name);
  return _operators.NotNull(o) ? o.GetRef() : nullptr;
}

const NularCommandRecord* GameState::FindNular(const char* name) const {
  const NularCommandRecord& n = _nulars.Find(name);
  // Points at the record inside the table, unlike functions and operators, whose entries are
  // separate counted objects. Do not keep it across changes to the table.
  return _nulars.NotNull(n) ? &n : nullptr;
}

// The cast keeps negative chars out of isalpha, where they are undefined, and the limit of 128
// keeps letters of a locale's upper half out of names.
bool IsIdentifierStart(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u < 128 && std::isalpha(u)) || c == '_';
}

bool IsIdentifierChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u < 128 && std::isalnum(u)) || c == '_';
}

bool GameState::IsValidVariableName(const char* name) const {
  // Null and "" fail here, as does "1x"; "_x1" passes on to the command lookups.
  if (!name || !IsIdentifierStart(name[0])) return false;
  for (const char* p = name + 1; *p; p++) {
    if (!IsIdentifierChar(*p)) return false;
  }
  // A name already taken by a command cannot be a variable. The lookups use the name as written.
  return !FindFunction(name) && !FindOperator(name) && !FindNular(name);
}

// Skips "local" in any case only when white space and then an underscore follow: "local _x = 1"
// gives "_x = 1", while "local x" and "localVar" come back unchanged.
const char* SkipLocalKeyword(const char* text) {
  if (!text) return text;
  static const char kLocal[] = "local";
  for (int i = 0; i < 5; i++) {
    // A text shorter than the keyword stops here too, since its terminator matches no letter.
    if (std::tolower(static_cast<unsigned char>(text[i])) != kLocal[i]) return text;
  }
  const char* p = text + 5;
  const char* start = p;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
  // Without the p > start test, "local_x" would be cut to "_x" instead of staying one identifier.
  if (p > start && *p == '_') return p;
  return text;
}

// Finds the '=' of a leading assignment: "local _x = 1" gives "= 1", and "_x == 1" gives null
// because a doubled sign is a comparison. The text must not be null, and the name itself is not
// validated here.
const char* FindAssignment(const char* text) {
  const char* p = SkipLocalKeyword(text);
  while (IsIdentifierChar(*p)) p++;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
  if (p[0] == '=' && p[1] != '=') return p;
  return nullptr;
}

// --- command calls ---

bool GameState::CallNular(const NularCommandRecord& nular, GameValue& result) {
  return CallNular(*nular._operator, result);
}

bool GameState::CallNular(const NularOperator& nular, GameValue& result) {
  // Checking must not run handlers, which may have side effects, so a nil carrying the return type
  // stands in for the result.
  if (IsCheckOnly()) {
    result = GameValue(new GameDataNil(nular._retType));
    return true;
  }
  result = nular.Call(*this);
  return true;
}

bool GameState::CallFunction(const GameFunctions& function, const GameValue& arg, GameValue& result,
                             const SourceDocPos& pos, OverloadCache* cache) {
  const GameType argType = arg.GetType();
  if (IsCheckOnly()) {
    // Which overload will run is unknown while checking, so the result type is the union of the
    // return types of all overloads that could take the argument.
    GameType ret;
    for (const FunctionCommandRecord& o : function._overloads) {
      if (!(o._operator->_argType & argType).IsEmpty()) ret |= o._operator->_retType;
    }
    if (!ret.IsEmpty()) {
      result = GameValue(new GameDataNil(ret));
      return true;
    }
  } else {
    const GameTypeType* simple = argType.GetSimpleType();
    int chosen = -1;
    // Array address and count together show whether the overload list is still the one the index
    // was chosen from. Without a simple type the cache is neither read nor filled.
    if (cache && simple && cache->left == simple && cache->overloads == function._overloads.Data() &&
        cache->count == function._overloads.Size()) {
      chosen = cache->index;
    } else {
      for (int i = 0; i < function._overloads.Size(); i++) {
        // One shared type is enough for a match; the argument need not be fully covered.
        if ((function._overloads[i]._operator->_argType & argType).IsEmpty()) continue;
        chosen = i;
        break;
      }
      if (cache && simple && chosen >= 0) {
        *cache = {simple,
                  nullptr,
                  function._overloads.Data(),
                  function._overloads.Size(),
                  chosen,
                  ScalarOperation::kNone,
                  ArrayOperation::kNone,
                  function._overloads[chosen]._operator->_flow};
      }
    }
    if (chosen >= 0) {
      const FunctionCommandRecord& o = function._overloads[chosen];
      // A nil argument skips the handler and yields a nil of the chosen overload's return type, so
      // nil spreads through an expression.
      if (arg.IsNil()) {
        result = GameValue(new GameDataNil(o._operator->_retType));
      } else {
        // The handler fills the caller's result; it is read before the call, so that nothing
        // of the record is used once the handler runs.
        const FunctionHandler handler = o._operator->_handler;
        GameValue filled;
        GameValue& given = handler(filled, *this, arg);
        // A handler may return a value other than filled. Only our own local may be moved from; a
        // foreign one must be copied, as its holder may still need it.
        result = &given == &filled ? static_cast<GameValue&&>(filled) : given;
      }
      return true;
    }
  }
  GameType accepted;
  for (const FunctionCommandRecord& o : function._overloads) accepted |= o._operator->_argType;
  // The argument can be covered even though the call failed, for example when its type is empty; a
  // type error would then mislead, so the general error is set.
  if ((accepted & argType) == argType) {
    SetErrorAt(pos, EvalGen);
  } else {
    TypeErrorAt(pos, accepted, argType, function._name.CStr());
  }
  return false;
}

// Works like CallFunction, except that one overload must accept both operands at once.
bool GameState::CallOperator(const GameOperators& op, const GameValue& left, const GameValue& right,
                             GameValue& result, const SourceDocPos& pos, OverloadCache* cache) {
  const GameType leftType = left.GetType();
  const GameType rightType = right.GetType();
  if (IsCheckOnly()) {
    GameType ret;
    for (const OperatorCommandRecord& o : op._overloads) {
      if (!(o._operator->_leftType & leftType).IsEmpty() && !(o._operator->_rightType & rightType).IsEmpty()) {
        ret |= o._operator->_retType;
      }
    }
    if (!ret.IsEmpty()) {
      result = GameValue(new GameDataNil(ret));
      return true;
    }
  } else {
    const GameTypeType* l = leftType.GetSimpleType();
    const GameTypeType* r = rightType.GetSimpleType();
    int chosen = -1;
    if (cache && l && r && cache->left == l && cache->right == r && cache->overloads == op._overloads.Data() &&
        cache->count == op._overloads.Size()) {
      chosen = cache->index;
    } else {
      for (int i = 0; i < op._overloads.Size(); i++) {
        const OperatorCommandRecord& o = op._overloads[i];
        if ((o._operator->_leftType & leftType).IsEmpty() || (o._operator->_rightType & rightType).IsEmpty()) continue;
        chosen = i;
        break;
      }
      if (cache && l && r && chosen >= 0) {
        // The tags are copied into the cache with the index, so both must come from the same
        // overload.
        const BinaryOperator& binary = *op._overloads[chosen]._operator;
        *cache = {l, r, op._overloads.Data(), op._overloads.Size(), chosen, binary._scalar, binary._array, binary._flow};
      }
    }
    if (chosen >= 0) {
      const OperatorCommandRecord& o = op._overloads[chosen];
      // One nil operand is enough to skip the handler.
      if (left.IsNil() || right.IsNil()) {
        result = GameValue(new GameDataNil(o._operator->_retType));
      } else {
        const OperatorHandler handler = o._operator->_handler;
        GameValue filled;
        GameValue& given = handler(filled, *this, left, right);
        result = &given == &filled ? static_cast<GameValue&&>(filled) : given;
      }
      return true;
    }
  }
  GameType l, r;
  for (const OperatorCommandRecord& o : op._overloads) {
    l |= o._operator->_leftType;
    r |= o._operator->_rightType;
  }
  // Each side is tested against all overloads separately. With overloads (number, number) and
  // (string, string), a number and a string both fit, yet no pair does, so the general error is
  // set. Otherwise the right side is blamed only if the left fits; when neither fits, the left is
  // reported.
  const bool leftFits = (l & leftType) == leftType;
  const bool rightFits = (r & rightType) == rightType;
  if (leftFits && rightFits) {
    SetErrorAt(pos, EvalGen);
  } else if (leftFits) {
    TypeErrorAt(pos, r, rightType, op._name.CStr());
  } else {
    TypeErrorAt(pos, l, leftType, op._name.CStr());
  }
  return false;
}

// --- namespaces ---

GameDataNamespace* GameState::FindNamespace(const char* name) const {
  for (GameDataNamespace* ns : _namespaces) {
    if (CompareNoCase(ns->GetName().CStr(), name) == 0) return ns;
  }
  return nullptr;
}

void GameState::AddNamespace(GameDataNamespace* ns) { _namespaces.Add(ns); }

void GameState::RemoveNamespace(GameDataNamespace* ns) {
  const int i = _namespaces.Find(ns);
  if (i >= 0) _namespaces.Delete(i);
}

Ref<GameDataNamespace> GameState::SetGlobalNamespace(GameDataNamespace* ns) {
  // The reference taken here keeps the old namespace alive through the assignment and lets the
  // caller put it back.
  Ref<GameDataNamespace> previous = _globalNamespace;
  _globalNamespace = ns;
  return previous;
}

// An explicit namespace wins, then the default one if its use is enabled. Otherwise the result is
// null after logging, and callers must be ready for that.
GameDataNamespace* GameState::ResolveNamespace(GameDataNamespace* ns, const char* text) const {
  if (ns) return ns;
  if (_useDefaultNamespace) return _defaultNamespace;
  LogMessage("Global namespace not passed during: %s", text ? text : "");
  return nullptr;
}

// --- contexts ---

void GameState::BeginNewContext(GameVarSpace* local, bool serializationCheck) {
  // _contexts holds the counted reference; _context is a plain pointer to the current entry. Add
  // appends, while PopContext reads by depth, so this needs all stored contexts to be in use, with
  // size equal to depth.
  _context = new GameEvaluator(local, serializationCheck);
  _contexts.Add(Ref<GameEvaluator>(_context));
  _contextDepth++;
}

// Makes the parent current and returns the ended context, which stays in the store. Read it before
// another context begins.
GameEvaluator* GameState::PopContext() {
  // The bottom context lives as long as the game state; ending it is an unbalanced caller.
  if (_contextDepth <= 1) {
    ErrorMessage("GameState context stack underflow");
    return nullptr;
  }
  GameEvaluator* ended = _context;
  _contextDepth--;
  // After a deep nesting the objects above half of the store (and above the first 64) go.
  if (_contexts.Size() > kInlineContexts && _contextDepth < _contexts.Size() / 2) {
    // The extra one keeps the ended context, now at index _contextDepth, alive for the caller.
    // With 200 stored and the depth falling from 100 to 99, 100 are kept and the ended one is the
    // last, at index 99.
    const int keep = std::max(_contextDepth + 1, static_cast<int>(kInlineContexts));
    _contexts.Resize(keep);
    _contexts.Realloc(keep);
  }
  _context = _contexts[_contextDepth - 1].GetRef();
  return ended;
}

// The parent is already current when the error is examined, so ShowError and the copies below act
// on it.
void GameState::EndContextChecked(bool passError) {
  GameEvaluator* ended = PopContext();
  if (ended && ended->_error != EvalOK) {
    bool pass = true;
    if (ended->_error == EvalStackOverflow) {
      // An overflow moves up even when passError is false, unless the parent already holds one.
      if (_context->_error == EvalStackOverflow) pass = false;
      // The overflow stops every run it passes, so it takes the place of an error that did not
      // stop one; that error is reported before it goes.
      else if (_context->_error != EvalOK) ShowError();
    } else if (!passError || _context->_error != EvalOK) {
      // An ordinary error moves up only on request and never replaces one the parent already has.
      pass = false;
    }
    if (pass) {
      // Message, position and the shown and stopped flags travel with the code, so the parent does
      // not pair the new error with old details.
      _context->_error = ended->_error;
      _context->_errorMessage = ended->_errorMessage;
      _context->_errorPos = ended->_errorPos;
      _context->_errorShown = ended->_errorShown;
      _context->_errorStopped = ended->_errorStopped;
      _context->_errorSet = true;
    }
  }
}

// The ended context's error stays with it, and the parent's error state is left untouched.
void GameState::EndContextKeepingErrors() { PopContext(); }

int GameState::GetErrorPosition(const char* text) const {
  // Positions only make sense in the text they were recorded for, so the contents are compared. A
  // 0 can mean another text or an error at its very start.
  if (std::strcmp(_context->_errorPos._content.CStr(), text ? text : "") != 0) return 0;
  return _context->_errorPos._pos;
}

VMContext* GameState::SetVMContext(VMContext* vm) {
  VMContext* previous = _vmContext;
  // Not owned here. The caller restores the returned context after a nested run.
  _vmContext = vm;
  return previous;
}

RStringCT GameState::GetSimulatedScriptName() const { return _simulatedScript; }

// Undefined values are allowed when no virtual machine context is set.
bool GameState::AllowUndefined() const { return _vmContext ? _vmContext->_allowUndefined : true; }

bool CheckGameValueType(GameState& state, const GameValue& value, const GameType& expected) {
  const GameType type = value.GetType();
  // Equality, not overlap: a value whose type is only part of an expected union is refused with a
  // type error.
  if (type == expected) return true;
  state.TypeError(expected, type);
  return false;
}

bool CheckArraySize(GameState& state, const GameArrayType& array, int expected) {
  if (array.Size() == expected) return true;
  char actualText[16], expectedText[16];
  snprintf(actualText, sizeof(actualText), "%d", array.Size());
  snprintf(expectedText, sizeof(expectedText), "%d", expected);
  // The actual size goes first: an array of 2 where 3 are expected passes "2" and then "3" to the
  // message.
  state.SetError(EvalDim, {RStringCT(actualText), RStringCT(expectedText)});
  return false;
}
