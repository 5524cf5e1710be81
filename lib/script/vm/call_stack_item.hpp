#pragma once

// Call-stack items: the frames of a running script. Control structures are not compiled into
// jumps; their commands push items onto the running VMContext, and the virtual machine steps
// the innermost item until it is finished. Each item owns a variable space whose parent is the
// space of the item below it.
//
// Step codes: 0 execute the returned instruction; 1 the call stack changed, step the innermost
// item again; 2 the item is finished, pop it; 3 suspend here.
//
// Thread affinity: main thread only.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/io/lserror.hpp"
#include "core/strings/rstring.hpp"
#include "script/debugger/debug_scope.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/vm/game_instruction.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/script_pool.hpp"

class CallStackItemData;
class GameDataScalar;
class GameInstructionOperator;
class GameInstructionVariable;
class GameState;
class ParamArchive;
class VMContext;

enum CallStackStep : int {
  StepExecute = 0,
  StepAgain = 1,
  StepFinished = 2,
  StepSuspend = 3,
};

class CallStackItem : public ScriptRefCount, public IDebugScope {
public:
  CallStackItem(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck)
      : _parent(parent), _vars(parentVars, serializationCheck), _stackBottom(stackBottom), _stackLast(stackBottom + 1) {}
  ~CallStackItem() override = default;

  // The next instruction (code 0) or null, and the step code.
  virtual const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) = 0;
  // Whether the item handles a pending exception.
  virtual bool OnException(VMContext& context, GameState& state) { return false; }
  // Whether a pending break ends in this item (it then stays and runs on).
  virtual bool OnBreak(VMContext& context, GameState& state);
  virtual const char* GetTypeName() const = 0;
  // The item as a plain data item that a popped item may be kept as for reuse, else null.
  virtual CallStackItemData* AsRecyclable() { return nullptr; }
  // Called when the plain data item this item pushed has just run to its end and is still on
  // the call stack above it: when the step that popping the child would lead to (this item's
  // Step, with the value stack as it is) ends in pushing another child without an error and
  // without suspending, does that step's work and answers the code for the new child and
  // its stack bottom, so that the finished child's item runs it in place; else changes
  // nothing and answers null (the child is popped and this item stepped as usual). The code
  // the finished child ran must stay held by this item (the virtual machine's last executed
  // instruction is still one of its instructions). A plain item (see _plainRun) answers null:
  // the virtual machine does not ask it.
  virtual GameData* NextChildCode(VMContext& context, int& bottom) { return nullptr; }
  // The item's state in a save (serialization/vm_serialization.cpp): the base writes its
  // space, stack positions and scope name; kinds add their own members after it. The VM
  // context writes "typeName" and "parent" before calling it.
  virtual LSError Serialize(ParamArchive& ar);

  // Used when a break ends in this item: repairs the value stack and pushes the break value.
  void ExitFrame(VMContext& context, GameState& state);

  // The debugger's view (call_stack_debug.cpp): every item is a "Frame" without a source
  // position of its own; its variables are its space's and those of every enclosing space.
  const char* GetName() const override { return "Frame"; }
  int NVariables() const override;
  int GetVariables(const GameVariable** storage, int capacity) const override;
  bool EvaluateExpression(const char* expression, GameValue& result) override;
  void GetDocumentPos(char* file, int fileSize, int& line) const override;
  IDebugScope* GetParent() const override { return _parent; }

  // The next instruction of an item whose step only hands out the instructions of a list
  // (a plain simple or data item, see _plainRun), or null at the end of the list; the virtual
  // machine runs such items without calling Step.
  const GameInstruction* NextPlain();

  CallStackItem* _parent;  // the item below, not owned
  GameVarSpace _vars;
  int32_t _stackBottom;
  int32_t _stackLast;
  RStringCT _scopeName;
  // What NextPlain may stand in for: kStepsOnly (Step itself), kRunsSimple or kRunsData.
  enum : uint8_t { kStepsOnly, kRunsSimple, kRunsData };
  uint8_t _plainRun = kStepsOnly;
  // The item is a "while" loop (CallStackItemRepeat), whose NextChildCode the virtual machine
  // calls without the virtual call.
  bool _whileLoop = false;
};

// Runs an instruction list it owns: the first item of evaluation entry points and script VMs.
class CallStackItemSimple : public CallStackItem {
  SIM_SCRIPT_POOLED(CallStackItemSimple, "CallStackItemSimple")
public:
  // Compiles doc as a statement list (multiple) or one expression in ns.
  CallStackItemSimple(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                      GameState& state, const SourceDoc& doc, bool multiple, GameDataNamespace* ns);
  // Runs an already compiled list (a copy of the references).
  CallStackItemSimple(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                      const GameInstructionList& code, const SourceDoc& doc);

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  const char* GetTypeName() const override { return "simple"; }
  LSError Serialize(ParamArchive& ar) override;
  const GameInstruction* Next() { return _ip < _code.Size() ? _code[_ip++].GetRef() : nullptr; }

  GameInstructionList _code;
  int32_t _ip = 0;
  SourceDoc _content;
  bool _multiple = true;
};

// Runs a code value (every command and item that runs code pushes one).
class CallStackItemData : public CallStackItem {
  SIM_SCRIPT_POOLED(CallStackItemData, "CallStackItemData")
public:
  CallStackItemData(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                    GameData* code);

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  const char* GetTypeName() const override { return "data"; }
  LSError Serialize(ParamArchive& ar) override;
  CallStackItemData* AsRecyclable() override { return this; }
  // Releases what the item holds, in its destructor's order (code, scope name, variables),
  // so that the empty item can wait for Reuse. Defined with the run loop (vm_context.cpp),
  // which alone calls it, as Reuse.
  __attribute__((always_inline)) inline void Recycle();
  // Recycle and Reuse with the same parent, space parent and serialization check: the item
  // runs other code from its start, its space emptied.
  // Defined with the virtual machine's run loop (vm_context.cpp), which alone calls it.
  __attribute__((always_inline)) inline void Restart(int stackBottom, GameData* code);
  // Restart of an item already emptied (ClearForNextCode) since it last ran.
  __attribute__((always_inline)) inline void RestartCleared(int stackBottom, GameData* code);
  // The part of Restart that empties the item: its scope name and space.
  __attribute__((always_inline)) inline void ClearForNextCode();
  // Makes a recycled item what the constructor with these arguments makes. With `keepName`,
  // the caller sets a shared name in the item's space at once (VarSetHereAfterWait), so the
  // clear of a recycled space that kept that name may stay undone.
  __attribute__((always_inline)) inline void Reuse(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom,
                                                  bool serializationCheck, GameData* code, bool keepName);
  const GameInstruction* Next() { return _list && _ip < _list->Size() ? (*_list)[_ip++].GetRef() : nullptr; }
  // The code's instructions, null for other data.
  const GameInstructionList* CodeList() const { return _list; }
  // GameData::GetCodeList of code (null for none), without the virtual call for a code value.
  static const GameInstructionList* CodeListOf(const GameData* code) {
    if (!code) return nullptr;
    if (code->ConstructedSimpleType() == &GTypeCode) return &static_cast<const GameDataCode*>(code)->_code;
    return code->GetCodeList();
  }

  Ref<GameData> _code;  // a GameDataCode
  int32_t _ip = 0;

private:
  const GameInstructionList* _list = nullptr;  // the code's instructions, null for other data
};

// The loops (while, count, forEach and the two for forms). A break without a pending scope
// name ends in the loop: the break value becomes its result and the loop is marked broken
// (MarkBroken), so that its next step finishes it. With a scope name the base rules apply.
class CallStackItemLoop : public CallStackItem {
public:
  using CallStackItem::CallStackItem;
  bool OnBreak(VMContext& context, GameState& state) final;
  virtual void MarkBroken() = 0;
};

// "while {condition} do {body}": evaluates the condition, runs the body while it is true.
// Phases: 0 evaluate the condition, 1 condition done, 2 body done, 3 broken.
class CallStackItemRepeat : public CallStackItemLoop {
  SIM_SCRIPT_POOLED(CallStackItemRepeat, "CallStackItemRepeat")
public:
  CallStackItemRepeat(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                      GameData* condition, GameData* body, int maxIters)
      : CallStackItemLoop(parent, parentVars, stackBottom, serializationCheck),
        _condition(condition),
        _statement(body),
        _maxIters(maxIters) {
    _whileLoop = true;
  }

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  GameData* NextChildCode(VMContext& context, int& bottom) override;
  // NextChildCode without the virtual call, for the virtual machine's run loop (vm_context.cpp).
  // With `owed`, a pass that would push the nothing value that stands for the body's result
  // (a body that left none) leaves it to the caller and sets *owed instead.
  __attribute__((always_inline)) inline GameData* NextPass(VMContext& context, int& bottom, bool* owed = nullptr);
  const char* GetTypeName() const override { return "repeat"; }
  LSError Serialize(ParamArchive& ar) override;
  void MarkBroken() override { _phase = 3; }

  Ref<GameData> _condition;
  Ref<GameData> _statement;
  int32_t _phase = 0;
  int32_t _iter = 0;
  int32_t _maxIters = 0;
  // The form of the condition that the virtual machine works out without running its code
  // (vm_context.cpp), read from the instructions of the code `of` when a pass first asks: its
  // leading new expression, the local name compared, the number it is compared with (a
  // constant's) or the local name that holds it, and the comparison. `left` stays null for code
  // of any other form. The pointers are the code's own instructions, which it holds.
  struct ConditionForm {
    const GameData* of = nullptr;
    const GameInstruction* start = nullptr;
    const GameInstructionVariable* left = nullptr;
    const GameDataScalar* constant = nullptr;
    const GameInstructionVariable* right = nullptr;
    const GameInstructionOperator* op = nullptr;
    // The body code `bodyOf` starts with a new expression (which takes away every value
    // above the loop's stack bottom); `bodyGoesOn`: an instruction follows it.
    const GameData* bodyOf = nullptr;
    bool bodyStarts = false;
    bool bodyGoesOn = false;
  };
  ConditionForm _form;

private:
  // Whether pass `iter` (at least 1) of a script that may suspend is one where the loop
  // suspends: a multiple of _maxIters (not 0). The next such pass is kept, so that the test
  // takes no division per pass.
  bool SuspendsAfter(int iter) {
    if (_maxIters < 0) return iter % _maxIters == 0;
    if (iter > _nextSuspend || iter <= _nextSuspend - _maxIters) {
      _nextSuspend = static_cast<int64_t>(iter - 1) - (iter - 1) % _maxIters + _maxIters;
    }
    return iter == _nextSuspend;
  }
  int64_t _nextSuspend = 0;  // the least multiple of _maxIters not below the last pass tested
};

// A data item that runs its code with another namespace as the current global namespace: set
// when the item is pushed and again whenever a resumed script stepped in with another one, put
// back when the item goes (only while its namespace is still current, so an item dropped after
// its run already restored the namespace changes nothing).
class CallStackItemWith : public CallStackItemData {
  SIM_SCRIPT_POOLED(CallStackItemWith, "CallStackItemWith")
public:
  CallStackItemWith(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                    GameData* code, GameDataNamespace* ns);
  ~CallStackItemWith() override;

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  const char* GetTypeName() const override { return "with"; }
  CallStackItemData* AsRecyclable() override { return nullptr; }
  LSError Serialize(ParamArchive& ar) override;
  // Makes the namespace current, keeping the one it replaces; called once the item is pushed
  // (and after loading).
  void Apply(GameState& state);

  Ref<GameDataNamespace> _namespace;
  Ref<GameDataNamespace> _previous;  // not saved

private:
  GameState* _state = nullptr;
};

// "code count array": runs the condition for every element (as "_x") and counts true results.
class CallStackItemArrayCount : public CallStackItemLoop {
  SIM_SCRIPT_POOLED(CallStackItemArrayCount, "CallStackItemArrayCount")
public:
  CallStackItemArrayCount(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                          GameData* code, const GameValue& array)
      : CallStackItemLoop(parent, parentVars, stackBottom, serializationCheck), _code(code), _array(array) {}

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  const char* GetTypeName() const override { return "arrayCount"; }
  LSError Serialize(ParamArchive& ar) override;
  void MarkBroken() override { _breaked = true; }

  Ref<GameData> _code;
  GameValue _array;
  int32_t _i = 0;
  int32_t _result = 0;
  bool _breaked = false;
};

// "code forEach array": runs the body for every element ("_x", "_forEachIndex"). The elements
// are read again at every pass, so elements added by the body are visited too.
class CallStackItemArrayForEach : public CallStackItemLoop {
  SIM_SCRIPT_POOLED(CallStackItemArrayForEach, "CallStackItemArrayForEach")
public:
  CallStackItemArrayForEach(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom,
                            bool serializationCheck, GameData* code, const GameValue& array)
      : CallStackItemLoop(parent, parentVars, stackBottom, serializationCheck), _code(code), _array(array) {}

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  const char* GetTypeName() const override { return "arrayForEach"; }
  LSError Serialize(ParamArchive& ar) override;
  void MarkBroken() override { _breaked = true; }

  Ref<GameData> _code;
  GameValue _array;
  int32_t _i = 0;
  bool _breaked = false;
};

// for "var" from a to b step s do code. The loop variable lives in this item's own space; the
// end is kept half a step past b so that rounding of the repeated additions keeps the last pass.
class CallStackItemForBASIC : public CallStackItemLoop {
  SIM_SCRIPT_POOLED(CallStackItemForBASIC, "CallStackItemForBASIC")
public:
  CallStackItemForBASIC(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                        const RStringCT& varName, float from, float to, float step, GameData* code)
      : CallStackItemLoop(parent, parentVars, stackBottom, serializationCheck),
        _varName(varName),
        _varValue(from),
        _to(to),
        _step(step),
        _code(code) {}

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  const char* GetTypeName() const override { return "forBASIC"; }
  LSError Serialize(ParamArchive& ar) override;
  void MarkBroken() override { _breaked = true; }

  RStringCT _varName;  // lower case
  float _varValue;
  float _to;
  float _step;
  Ref<GameData> _code;
  bool _passed = false;
  bool _breaked = false;
};

// for [init, condition, update] do body. The initial code runs directly in this item, so the
// variables it assigns live in this item's space and are seen by the other three codes.
// Phases: 0 initial code, 1 condition done, 2 body done, 3 update done, 4 broken.
class CallStackItemForC : public CallStackItemLoop {
  SIM_SCRIPT_POOLED(CallStackItemForC, "CallStackItemForC")
public:
  CallStackItemForC(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                    GameData* init, GameData* condition, GameData* update, GameData* body)
      : CallStackItemLoop(parent, parentVars, stackBottom, serializationCheck),
        _init(init),
        _condition(condition),
        _update(update),
        _code(body) {}

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  const char* GetTypeName() const override { return "forC"; }
  LSError Serialize(ParamArchive& ar) override;
  void MarkBroken() override { _phase = 4; }

  Ref<GameData> _init;
  Ref<GameData> _condition;
  Ref<GameData> _update;
  Ref<GameData> _code;
  int32_t _phase = 0;
  int32_t _ip = 0;
};

// switch value do body. The body's "case", ":" and "default" commands find the SWITCH value
// in "___switch" of this item's space and store the code to run; this item then runs it.
// Phases: 0 start, 1 body done, 2 chosen code done.
class CallStackItemSwitch : public CallStackItem {
  SIM_SCRIPT_POOLED(CallStackItemSwitch, "CallStackItemSwitch")
public:
  CallStackItemSwitch(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                      const GameValue& switchValue, GameData* body)
      : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _switch(switchValue), _code(body) {}

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  const char* GetTypeName() const override { return "switch"; }
  LSError Serialize(ParamArchive& ar) override;

  GameValue _switch;
  Ref<GameData> _code;
  int32_t _phase = 0;
};

// try code catch code. Phases: 0 start, 1 try code running or done, 2 catch code running or
// done (an exception thrown there goes further out).
class CallStackItemTry : public CallStackItem {
  SIM_SCRIPT_POOLED(CallStackItemTry, "CallStackItemTry")
public:
  CallStackItemTry(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                   GameData* tryCode, GameData* catchCode)
      : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _tryCode(tryCode), _catchCode(catchCode) {}

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  bool OnException(VMContext& context, GameState& state) override;
  const char* GetTypeName() const override { return "try"; }
  LSError Serialize(ParamArchive& ar) override;

  Ref<GameData> _tryCode;
  Ref<GameData> _catchCode;
  int32_t _phase = 0;
};

// if (condition) exitWith code: runs the code, then breaks out of the enclosing block (or
// loop) with the code's value.
class CallStackItemExitWith : public CallStackItem {
  SIM_SCRIPT_POOLED(CallStackItemExitWith, "CallStackItemExitWith")
public:
  CallStackItemExitWith(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                        GameData* code)
      : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _code(code) {}

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  const char* GetTypeName() const override { return "exitWith"; }
  LSError Serialize(ParamArchive& ar) override;

  Ref<GameData> _code;
  int32_t _phase = 0;
};

// waitUntil condition: evaluates the condition; while it is false the script suspends and
// evaluates it again at its next run.
class CallStackItemWaitUntil : public CallStackItem {
  SIM_SCRIPT_POOLED(CallStackItemWaitUntil, "CallStackItemWaitUntil")
public:
  CallStackItemWaitUntil(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                         GameData* condition)
      : CallStackItem(parent, parentVars, stackBottom, serializationCheck), _condition(condition) {}

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  const char* GetTypeName() const override { return "waitUntil"; }
  LSError Serialize(ParamArchive& ar) override;

  Ref<GameData> _condition;
  int32_t _phase = 0;
};

// Pushes a data item for code on the running context, its result to land at stackBottom; the
// new item, or null when no context runs. With `settingName`, the caller sets a shared name
// in the new item's space at once, through VarSetHereAfterWait.
CallStackItemData* PushCodeItem(VMContext* context, GameData* code, int stackBottom, bool settingName = false);
// Pushes a data item for code as a child of `parent` (its space the parent's), its result to
// land at `bottom`.
CallStackItemData* PushChildItem(VMContext& context, CallStackItem* parent, GameData* code, int bottom);

__attribute__((always_inline)) inline const GameInstruction* CallStackItem::NextPlain() {
  if (_plainRun == kRunsData) return static_cast<CallStackItemData*>(this)->Next();
  return static_cast<CallStackItemSimple*>(this)->Next();
}
