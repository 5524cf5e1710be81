#pragma once

// Scripted finite-state machines: machines whose states, links, conditions and actions are
// script code written in an FSM description file (configuration text):
//
//   class FSM {
//     fsmName = "Patrol";  initState = "Start";  finalStates[] = {"End"};
//     class States {
//       class Start {
//         name = "Start";  init = "n = 0";  precondition = "";  itemno = 1;
//         class Links {
//           class Go { priority = 1; to = "End"; condition = "n > 2"; action = "done = 1"; };
//         };
//       };
//       class End { name = "End"; init = ""; };
//     };
//   };
//
// The description is loaded once per file into a shared FSMScriptedType (through the type
// bank); every FSMScripted that runs it keeps its own state, time-out, variable space and
// context object. Code texts are preprocessed once more and compiled when the type loads; they
// run with undefined variables as errors. A state listed in finalStates gets one link to the
// finish target instead of its own links. Links are tested by descending priority, equal
// priorities in file order.
//
// Descriptions come from missions and add-ons: a file name that breaks the script path rule is
// refused, a description whose link leads to a state it does not define is refused as a whole
// (with a content error naming file, link and state), and a refused or missing description
// gives machines that finish at their first update. Syntax errors of the text are report
// lines, not fatal.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/fsm/fsm.hpp"
#include "script/vm/game_instruction.hpp"

class GameState;
class ParamClass;

// A piece of code of a description: the text after preprocessing and its compiled form.
struct FSMScriptedCode {
  RStringCT _text;
  GameInstructionList _code;
};

struct FSMScriptedLink {
  float _priority = 0.0f;
  int32_t _to = FSM::kNoState;  // the target state, or the finish target
  FSMScriptedCode _condition;
  FSMScriptedCode _action;
  FSMScriptedCode _precondition;
  int32_t _itemNo = -1;
  // The source names handed to the evaluator with the code (the link's class name).
  RStringCT _conditionLabel;
  RStringCT _actionLabel;
  RStringCT _preconditionLabel;
};

struct FSMScriptedState {
  RStringCT _id;    // the state's class name; states are found by it (ASCII case folded)
  RStringCT _name;  // the display name
  FSMScriptedCode _init;
  FSMScriptedCode _precondition;
  int32_t _itemNo = -1;
  AutoArray<FSMScriptedLink> _links;
};

class FSMScriptedType : public RemoveLLinks {
public:
  // States and links one description may define (larger ones are refused).
  static constexpr int kMaxStates = 4096;
  static constexpr int kMaxLinks = 4096;

  // Not loaded yet: RequestDone reads the file. A name the path rule refuses, or a file that
  // does not exist, gives a loaded type without states at once ("FSM '%s' cannot be loaded.").
  // Without `openFile` the name is only a name and LoadFromClass gives the description.
  explicit FSMScriptedType(const char* fileName, bool openFile = true);
  ~FSMScriptedType() override;

  // The file request's completion: loads the description (once).
  void RequestDone();
  // Loads from an already parsed description (the root class of the file), replacing what the
  // type held.
  void LoadFromClass(const ParamClass& root);

  bool IsLoaded() const { return _loaded; }
  const RStringCT& GetFileName() const { return _fileName; }
  const RStringCT& GetFSMName() const { return _fsmName; }
  int GetInitState() const { return _initState; }
  int GetStateCount() const { return _states.Size(); }
  const FSMScriptedState& GetState(int index) const { return _states[index]; }
  // The state with that identifier (ASCII case folded), or kNoState.
  int FindState(const char* id) const;

private:
  void Refuse();

  RStringCT _fileName;  // the name the type is known by
  RStringCT _path;      // the file it is read from
  RStringCT _fsmName;
  AutoArray<FSMScriptedState> _states;
  int32_t _initState = FSM::kNoState;
  bool _loaded = false;
};

// The shared types by file name (ASCII case folded). The entity framework owns the bank; this
// is the one the script core uses until it installs its own.
class FSMScriptedTypeBank {
public:
  virtual ~FSMScriptedTypeBank() = default;
  virtual FSMScriptedType* Find(const char* fileName) const;
  // Finds the type or creates it, which loads its description at once.
  virtual FSMScriptedType* FindOrCreate(const char* fileName);
  // Drops the bank's references (machines keep theirs).
  void Clear() { _types.Clear(); }

private:
  AutoArray<Ref<FSMScriptedType>> _types;
};

FSMScriptedTypeBank& GetFSMScriptedTypeBank();
// Installs `bank` (null restores the default); the previous one.
FSMScriptedTypeBank* SetFSMScriptedTypeBank(FSMScriptedTypeBank* bank);

// The context object that machines loaded from a save take (none by default).
RefCount* GetLoadingContextObject();
void SetLoadingContextObject(RefCount* object);

class FSMScripted : public FSM {
public:
  // `parentVars` (may be null) must outlive the machine.
  FSMScripted(FSMScriptedType* type, RefCount* context, GameVarSpace* parentVars);
  ~FSMScripted() override;

  LSError Serialize(ParamArchive& ar) override;
  void SetState(int state, void* context) override {}
  // "<Init>" before the first state, else the current state's display name.
  const char* GetStateName() const override;
  int GetIntVar(int index) const override { return 0; }
  int& IntVarRef(int index) override;
  void GetTimeVar(Time& time, int index) const override { time = Time(); }
  Time& TimeVarRef(int index) override;
  void SetTimeOut(float seconds) override { _timeOut = now + seconds; }
  float GetTimeOut() const override { return _timeOut.DiffClamped(now); }
  bool IsTimeOut() const override { return now > _timeOut; }
  bool Update(void* context) override;
  void ReEnterState(void* context) override;
  void SpecialFunction0(void* context) override {}
  void SpecialFunction1(void* context) override {}
  // The machine's "_fsmexclusive" variable when it is a bool.
  bool IsExclusive(int unused) const override;
  bool EvaluateInContext(GameValue& result, const char* expression) override;
  GameVarSpace* GetVars() override { return &_vars; }
  const FSMTypeInfo* GetTypeInfo() const override;
  void SetDebug(bool debug) override { _debug = debug; }
  // Typed machines set the variables of their context here; nothing in the base.
  virtual void SetContextVars(GameState& state, void* context) {}

  // Declares the lower-case name in the machine's own space and assigns it.
  void SetVariable(const char* name, const GameValue& value);
  FSMScriptedType* GetType() const { return _type.GetRef(); }
  RefCount* GetContextObject() const { return _context.GetRef(); }

private:
  // Runs one piece of code of the current type in the machine's space.
  void Execute(GameState& state, const FSMScriptedCode& code, const RStringCT& label);
  bool Condition(GameState& state, const FSMScriptedCode& code, const RStringCT& label);
  void EnterCurrent(GameState& state);

  Ref<FSMScriptedType> _type;
  Ref<RefCount> _context;
  Time _timeOut;
  GameVarSpace _vars;
  bool _initNeeded = true;
  bool _debug = false;
  // Set once a link to the finish target was taken: later updates answer true instead of
  // starting over from the initial state. Not saved (a finished machine is dropped).
  bool _finished = false;
};

// The registry's create function of "FSMScripted": a machine without type, context or parent
// space, which its Serialize then attaches to a type.
FSM* CreateFSMScripted();
extern FSMTypeInfo GFSMScriptedTypeInfo;
