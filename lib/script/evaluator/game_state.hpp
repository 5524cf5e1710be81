#pragma once

// GameState: the one object through which scripts are compiled and run. It holds the type
// registry, the three command tables (nular commands, functions of one argument written before
// it, operators of two arguments written between them), the stack of evaluation contexts with
// their error state, the current global namespace and the running virtual-machine context.
//
// Registration API (for every module that adds commands):
//   AddType(record)            appends a type record (GameTypeType) to the registry;
//   NewNular(record)           a nular command; a second record of the same name is ignored;
//   RemoveNular(name)          takes a nular command away again (lower-case name);
//   NewFunction(record)        a function overload, appended to the entry of its lower-case
//                              name (first registered overload wins in lookups);
//   NewOperator(record)        an operator overload; the entry's priority, which the compiler
//                              uses, is that of the first record registered under the name;
//   AddCallStackItemCreator    a creator used to rebuild saved call-stack items.
// After start-up registration the application calls Compact() once.
//
// Lookups take lower-case names and compare bytes: FindFunction, FindOperator, FindNular.
//
// Errors: SetError / SetErrorAt / TypeError record an evaluator error in the current context;
// the first error of a context wins and is reported when the context ends (ShowError).
//
// Thread affinity: main thread only; nothing is locked.

#include <initializer_list>

#include "core/containers/auto_array.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/containers/ref_count.hpp"
#include "script/evaluator/command_records.hpp"
#include "script/evaluator/eval_error.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/evaluator/source_doc.hpp"
#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"
#include "script/vm/game_instruction.hpp"
#include "script/vm/vm_context.hpp"

class VMContext;
class CallStackItem;
class ParamArchive;
class LocalizeStringFunctions;

// One function-table entry: the overloads in registration order.
class GameFunctions : public ScriptRefCount {
public:
  const char* GetKey() const { return _key.CStr(); }
  AutoArray<FunctionCommandRecord> _overloads;
  RStringCT _name;  // as first registered
  RStringCT _key;   // lower case
};

// One operator-table entry.
class GameOperators : public ScriptRefCount {
public:
  const char* GetKey() const { return _key.CStr(); }
  AutoArray<OperatorCommandRecord> _overloads;
  RStringCT _name;
  RStringCT _key;
  int32_t _priority = 0;  // of the first record registered under the name
};

// Entries live as long as the game state (instructions keep plain pointers to them), so the
// tables hold references and never move the entries themselves.
using GameFunctionTable = MapStringToClass<Ref<GameFunctions>>;
using GameOperatorTable = MapStringToClass<Ref<GameOperators>>;
using GameNularTable = MapStringToClass<NularCommandRecord>;

// One evaluation context.
class GameEvaluator : public ScriptRefCount {
  SIM_SCRIPT_POOLED(GameEvaluator, "GameEvaluator")
public:
  GameEvaluator(GameVarSpace* local, bool serializationCheck)
      : _local(local), _serializationCheck(serializationCheck) {}
  // Back to the state of a new context over `local`. The error fields are written only with
  // an error (_errorSet), so a context that never held one has nothing else to reset.
  void Reset(GameVarSpace* local, bool serializationCheck) {
    _local = local;
    _checkOnly = false;
    _serializationCheck = serializationCheck;
    _error = EvalOK;
    _errorShown = false;
    _errorStopped = false;
    if (_errorSet) {
      _errorSet = false;
      if (!_errorMessage.IsEmpty()) _errorMessage = RStringCT();
      _errorPos = SourceDocPos();
    }
  }

  GameVarSpace* _local = nullptr;  // not owned; none at the top level
  bool _checkOnly = false;
  bool _serializationCheck = false;
  EvalError _error = EvalOK;
  RStringCT _errorMessage;
  SourceDocPos _errorPos;
  // The error has been written to the report (ShowError reports an error once, also when it
  // was handed on to an enclosing context).
  bool _errorShown = false;
  // The error stopped the run that handed it here (an instruction error, a machine limit, an
  // unhandled exception, a compile error), not just a command: a command or item that runs
  // code in a context of its own hands such an error on, and it stops the script around.
  bool _errorStopped = false;
  // The message or position has been written since the context was begun.
  bool _errorSet = false;
};

// Makes an empty call-stack item of one kind, for loading saved scripts.
using CallStackItemCreateFunction = CallStackItem* (*)(CallStackItem* parent, GameVarSpace* parentVars,
                                                        bool serializationCheck);
struct CallStackItemCreator {
  RStringCT _name;
  CallStackItemCreateFunction _create = nullptr;
};

class GameState {
public:
  // Messages longer than this are cut.
  static constexpr int kMaxErrorMessage = 1023;
  static constexpr int kInlineContexts = 64;

  GameState();
  virtual ~GameState();
  GameState(const GameState&) = delete;
  GameState& operator=(const GameState&) = delete;

  // Registers the core types, commands and call-stack item creators.
  void Init();
  // Shrinks every registration array to its used size.
  void Compact();

  // --- types ---
  void AddType(const GameTypeType* record);
  const GameTypeType* FindType(const char* name) const;
  int GetTypeCount() const { return _typeRegistry.Size(); }
  const GameTypeType* GetTypeRecord(int index) const { return _typeRegistry[index]; }
  virtual GameData* CreateGameData(const GameType& type, ParamArchive* archive) const;
  virtual GameValue CreateGameValue(const GameType& type) const;
  // Localised readable form ("Number,String").
  virtual RStringCT GetTypeName(const GameType& type) const;
  // TYPE names ("SCALAR,STRING").
  RStringCT GetTypeNameRaw(const GameType& type) const;
  virtual int GetMaxLoopIterations() const { return 10000; }
  // The "echo" command's output; nothing in the core game state.
  virtual void Echo(const RStringCT& text) const {}

  // --- commands ---
  void NewNular(const NularCommandRecord& record);
  // Whether a nular of that lower-case name was registered and is now gone.
  bool RemoveNular(const char* name);
  void NewFunction(const FunctionCommandRecord& record);
  void NewOperator(const OperatorCommandRecord& record);
  void AddCallStackItemCreator(const char* name, CallStackItemCreateFunction create);
  const CallStackItemCreator* FindCallStackItemCreator(const char* name) const;
  const GameFunctions* FindFunction(const char* name) const;
  const GameOperators* FindOperator(const char* name) const;
  const NularCommandRecord* FindNular(const char* name) const;
  bool IsValidVariableName(const char* name) const;
  const GameFunctionTable& GetFunctions() const { return _functions; }
  const GameOperatorTable& GetOperators() const { return _operators; }
  const GameNularTable& GetNulars() const { return _nulars; }

  // Runs a command with overload choice by argument types. False when no overload accepts the
  // arguments: the error (GEN or TYPE with the command's name) is then recorded at `pos`.
  bool CallNular(const NularCommandRecord& nular, GameValue& result);
  bool CallNular(const NularOperator& nular, GameValue& result);
  // `cache`, when given, keeps the choice for the next call with the same argument types.
  bool CallFunction(const GameFunctions& function, const GameValue& arg, GameValue& result, const SourceDocPos& pos,
                    OverloadCache* cache = nullptr);
  bool CallOperator(const GameOperators& op, const GameValue& left, const GameValue& right, GameValue& result,
                    const SourceDocPos& pos, OverloadCache* cache = nullptr);

  // --- namespaces ---
  GameDataNamespace* FindNamespace(const char* name) const;
  void AddNamespace(GameDataNamespace* ns);
  void RemoveNamespace(GameDataNamespace* ns);
  // The permanent namespace "default".
  GameDataNamespace* GetDefaultNamespace() const { return _defaultNamespace; }
  GameDataNamespace* GetGlobalNamespace() const { return _globalNamespace; }
  // Makes ns current; the previous one.
  Ref<GameDataNamespace> SetGlobalNamespace(GameDataNamespace* ns);
  // The given namespace, else "default" when the use-default flag is on, else null after the
  // log line "Global namespace not passed during: %s" with `text`.
  GameDataNamespace* ResolveNamespace(GameDataNamespace* ns, const char* text) const;
  bool GetUseDefaultNamespace() const { return _useDefaultNamespace; }
  void SetUseDefaultNamespace(bool on) { _useDefaultNamespace = on; }
  bool GetShowScriptErrors() const { return _showScriptErrors; }
  void SetShowScriptErrors(bool on) { _showScriptErrors = on; }
  // With reports off, ShowError writes nothing (code recompiled from a save fails silently);
  // the previous setting.
  bool SetReportErrors(bool on) {
    const bool previous = _reportErrors;
    _reportErrors = on;
    return previous;
  }

  // --- contexts ---
  __attribute__((always_inline)) void BeginContext(GameVarSpace* local, bool serializationCheck = false) {
    if (_contextDepth < _contexts.Size()) {
      _context = _contexts[_contextDepth].GetRef();
      _context->Reset(local, serializationCheck);
      _contextDepth++;
    } else {
      BeginNewContext(local, serializationCheck);
    }
  }
  // Ends the current context. STACK OVERFLOW is always handed on to the enclosing context, so
  // that it reaches the outermost caller (an error the enclosing context recorded before is
  // reported first); with `passError` any other error is handed on too when the enclosing
  // context holds none.
  __attribute__((always_inline)) void EndContext(bool passError = false) {
    // A context without an error (the common case) is only popped.
    if (_context->_error == EvalOK && _contextDepth > 1 && _contexts.Size() <= kInlineContexts) {
      _contextDepth--;
      _context = _contexts[_contextDepth - 1].GetRef();
    } else {
      EndContextChecked(passError);
    }
  }
  // Whether EndContext would only pop the current context, and the context it returns to
  // holds no error either: a context that is then begun again over other variables is the
  // current one Reset (the virtual machine starts the next pass of a loop so).
  bool ContextEndsQuietly() const {
    return _context->_error == EvalOK && _contextDepth > 1 && _contexts.Size() <= kInlineContexts &&
           _contexts[_contextDepth - 2]->_error == EvalOK;
  }
  // Ends the current context and keeps every error in it, STACK OVERFLOW too: for a run that
  // has no caller to hand them to (a scheduled script).
  void EndContextKeepingErrors();
  GameEvaluator& GetContext() const { return *_context; }
  int GetContextDepth() const { return _contextDepth; }
  GameVarSpace* GetLocalVariables() const { return _context->_local; }
  EvalError GetErrorCode() const { return _context->_error; }
  const RStringCT& GetLastErrorText() const { return _context->_errorMessage; }
  // The error offset when `text` is the text the error was found in, else 0.
  int GetErrorPosition(const char* text) const;
  bool IsCheckOnly() const { return _context->_checkOnly; }
  void SetCheckOnly(bool on) { _context->_checkOnly = on; }
  VMContext* GetVMContext() const { return _vmContext; }
  // Whether a nular cache of EvaluateName still answers (the nular table is at the version it
  // was filled at); its command may be null (the name stood for none).
  bool NularCacheValid(const NularLookupCache& cache) const { return cache.version == _nularVersion; }
  // Makes vm the running context; the previous one.
  VMContext* SetVMContext(VMContext* vm);
  // The name of the script VM being simulated (empty when none), for warnings.
  RStringCT GetSimulatedScriptName() const;
  void SetSimulatedScriptName(const RStringCT& name) { _simulatedScript = name; }

  // --- errors ---
  // Records `code` with string arguments for the message at the running VM's position.
  void SetError(EvalError code, std::initializer_list<RStringCT> args = {});
  void SetErrorAt(const SourceDocPos& pos, EvalError code, std::initializer_list<RStringCT> args = {});
  void TypeError(const GameType& expected, const GameType& actual, const char* name = nullptr);
  void TypeErrorAt(const SourceDocPos& pos, const GameType& expected, const GameType& actual,
                   const char* name = nullptr);
  // Writes the current context's error to the report and, when asked for, to the screen; an
  // error that has been shown once is not shown again.
  void ShowError() {
    if (_context->_error != EvalOK) ShowRecordedError();
  }
  // The marked excerpt of ShowError ("...", text before, "|#|", text after, "...").
  static RStringCT ErrorExcerpt(const char* text, int offset, bool marked);

  // --- variables ---
  GameValue VarGet(const char* name, GameDataNamespace* ns, bool localOnly);
  void VarSet(const char* name, const GameValue& value, bool readOnly, bool forceLocal, GameDataNamespace* ns);
  void VarSetLocal(const char* name, const GameValue& value, bool readOnly, bool forceLocal);
  void VarLocal(const char* name);
  // The variable instruction's name resolution (locals, then the namespace, then a nular
  // command, then the full lookup). False when the run must stop (NAMESPACE).
  bool EvaluateName(const char* lowerName, GameValue& result);
  // The same with the name's hash given (GameVarSpace::NameHash), and the lookup of a local
  // name through `cache` when given.
  bool EvaluateName(const char* lowerName, unsigned int hash, GameValue& result, VarLookupCache* cache = nullptr,
                    NularLookupCache* nularCache = nullptr);

  // --- compiling ---
  // Nesting of brackets, braces, parentheses and function arguments the compiler accepts.
  static constexpr int kMaxCompileNesting = 256;
  // Compiles a statement list from pos into code (emptied first). insideBraces: the list ends
  // at the matching "}" (consumed), else at the end of the text. False on an error (recorded
  // in the current context and, unless check-only, reported).
  bool CompileMultiple(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code, bool insideBraces,
                       GameDataNamespace* ns);
  // Compiles one expression; whatever follows it is ignored.
  bool Compile(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code, GameDataNamespace* ns);
  // Command-name listing for editor completion: appends every name, in table order, for which
  // the predicate answers true.
  using CommandNamePredicate = bool (*)(const char* name, void* context);
  void ListNularNames(AutoArray<RStringCT>& names, CommandNamePredicate predicate, void* context) const;
  void ListFunctionNames(AutoArray<RStringCT>& names, CommandNamePredicate predicate, void* context) const;
  void ListOperatorNames(AutoArray<RStringCT>& names, CommandNamePredicate predicate, void* context) const;

  // --- evaluation entry points ---
  // Evaluations nested in one another (code that a command runs in a machine of its own, which
  // runs such a command again, ...) go no deeper than this; the next one stops with STACK
  // OVERFLOW.
  static constexpr int kMaxEvaluateNesting = 64;
  GameValue Evaluate(const char* text, const EvalOptions& options = EvalOptions(), GameDataNamespace* ns = nullptr);
  GameValue EvaluateMultiple(const char* text, const EvalOptions& options = EvalOptions(),
                             GameDataNamespace* ns = nullptr);
  bool CheckEvaluate(const char* text, GameDataNamespace* ns = nullptr);
  bool EvaluateMultipleBool(const char* text, const EvalOptions& options = EvalOptions(),
                            GameDataNamespace* ns = nullptr);
  bool EvaluateBool(const char* text, const EvalOptions& options = EvalOptions(), GameDataNamespace* ns = nullptr) {
    return EvaluateMultipleBool(text, options, ns);
  }
  void Execute(const char* text, const EvalOptions& options = EvalOptions(), GameDataNamespace* ns = nullptr);
  bool CheckEvaluateBool(const char* text, GameDataNamespace* ns = nullptr);
  bool CheckExecute(const char* text, GameDataNamespace* ns = nullptr);
  // Runs already compiled code to its end in a temporary context. Both empty: true.
  GameValue EvaluateCompiled(const char* text, const GameInstructionList& code, const EvalOptions& options,
                             GameDataNamespace* ns, const char* fileName = "");
  bool EvaluateCompiledBool(const char* text, const GameInstructionList& code, const EvalOptions& options,
                            GameDataNamespace* ns, const char* fileName = "");
  void ExecuteCompiled(const char* text, const GameInstructionList& code, const EvalOptions& options,
                       GameDataNamespace* ns, const char* fileName = "");

private:
  // Variable names of the compile in progress, so that every instruction naming a variable
  // (and the variable its first assignment makes) shares one text buffer: name lookups then
  // find their key by its address.
  struct CompiledName {
    RStringCT _name;
    const char* GetKey() const { return _name.CStr(); }
  };
  class CompileNameScope;
  RStringCT ShareCompiledName(const RStringCT& name);
  MapStringToClass<CompiledName> _compileNames;
  int _compileDepth = 0;

  void BeginNewContext(GameVarSpace* local, bool serializationCheck);
  void EndContextChecked(bool passError);
  void ShowRecordedError();
  // Pops the current context: the ended one, valid until the next BeginContext; null when
  // only the bottom context is left.
  GameEvaluator* PopContext();
  // True (after recording STACK OVERFLOW) when no further evaluation may nest.
  bool EvaluateNestedTooDeeply();
  GameValue EvaluateText(const char* text, bool multiple, const EvalOptions& options, GameDataNamespace* ns);
  bool CompileStatements(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code, bool insideBraces);
  bool CompileAssignment(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code);
  void CompileBinary(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code, int level,
                     const GameOperators*& pending);
  void CompileTerm(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code);
  void CompileCodeBlock(const SourceDoc& doc, SourceDocPos& pos, GameInstructionList& code, const SourceDocPos& at);
  void SetErrorV(const SourceDocPos* pos, EvalError code, const RStringCT* args, int count);
  bool AllowUndefined() const;

  AutoArray<const GameTypeType*> _typeRegistry;
  GameFunctionTable _functions;
  GameOperatorTable _operators;
  GameNularTable _nulars;
  // Changes whenever the nular table does (never 0, the mark of an empty NularLookupCache).
  uint32_t _nularVersion = 1;
  // The context objects by depth: the first _contextDepth are the stack, bottom first; the
  // ones above wait for the next BeginContext (every call-stack item of a running script
  // opens one), which resets one in place.
  AutoArray<Ref<GameEvaluator>> _contexts;
  int _contextDepth = 0;
  GameEvaluator* _context = nullptr;
  Ref<GameDataNamespace> _globalNamespace;
  AutoArray<GameDataNamespace*> _namespaces;
  bool _useDefaultNamespace = true;
  bool _showScriptErrors = false;
  bool _reportErrors = true;
  VMContext* _vmContext = nullptr;
  AutoArray<CallStackItemCreator> _creators;
  GameDataNamespace* _defaultNamespace = nullptr;
  RStringCT _simulatedScript;
  // Screen lines of the error display, claimed on first use.
  int _compileNesting = 0;
  int _evaluateNesting = 0;
  int _errorLines[20];
  int _fileLines[5];
};

// The global game state, built before main with the core types and commands. Never destroyed.
GameState& GGameState();

// The localiser the script core uses for its messages and type names; the script string
// tables by default. Never null; SetScriptLocalizeFunctions(null) restores the default.
extern LocalizeStringFunctions* GScriptLocalizeFunctions;
LocalizeStringFunctions* SetScriptLocalizeFunctions(LocalizeStringFunctions* functions);

// True when value's type is exactly `expected`; else records TYPE and answers false.
bool CheckGameValueType(GameState& state, const GameValue& value, const GameType& expected);
// True when the array has exactly `expected` elements; else records DIM (the actual count, the
// expected one) and answers false.
bool CheckArraySize(GameState& state, const GameArrayType& array, int expected);

// Assignment detection used by the compiler.
const char* SkipLocalKeyword(const char* text);
// The position of the "=" of an assignment statement, or null.
const char* FindAssignment(const char* text);
// Identifier character classes (ASCII tests on the byte).
bool IsIdentifierStart(char c);
bool IsIdentifierChar(char c);
