#pragma once

// VMContext: one script's complete run state (document, call stack, value stack, flags).
//
// Run steps the innermost call-stack item, executes the instructions it hands out, unwinds the
// call stack on breaks, exceptions and errors, opens and closes one evaluation context per item
// and can stop at a statement start (when the interrupt test asks and the context may suspend)
// to continue at the next Run.
//
// Evaluation options {localOnly, allowUndefined}: the default {false, true} reads undefined
// variables as nil silently; sequential scripts and state machines pass {false, false}.
//
// Thread affinity: main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/io/lserror.hpp"
#include "script/evaluator/source_doc.hpp"
#include "script/values/game_value.hpp"
#include "script/vm/game_instruction.hpp"

class CallStackItem;
class CallStackItemData;
class CallStackItemRepeat;
class GameVarSpace;
class GameState;
class ParamArchive;

struct EvalOptions {
  bool localOnly = false;
  bool allowUndefined = true;
};

// Asked at every statement start whether a run should stop there.
class IEvalInterrupt {
public:
  virtual ~IEvalInterrupt() = default;
  virtual bool ShouldInterrupt() = 0;
  // False for a test that never asks to stop (EvalDoNotInterrupt), so that a run skips the
  // virtual call at every statement start.
  bool CanInterrupt() const { return _canInterrupt; }

protected:
  bool _canInterrupt = true;
};

class EvalDoNotInterrupt final : public IEvalInterrupt {
public:
  EvalDoNotInterrupt() { _canInterrupt = false; }
  bool ShouldInterrupt() override { return false; }
};

// True once `limit` seconds of the high-resolution timer have passed since construction.
class EvalTimeInterrupt : public IEvalInterrupt {
public:
  explicit EvalTimeInterrupt(float limit);
  bool ShouldInterrupt() override;

private:
  float _limit;
  int64_t _start;
};

// Stops after a fixed number of statement starts: for tests and fuzzing, where time must not
// decide the outcome.
class EvalStepInterrupt : public IEvalInterrupt {
public:
  explicit EvalStepInterrupt(int64_t steps) : _left(steps) {}
  bool ShouldInterrupt() override { return _left-- <= 0; }

private:
  int64_t _left;
};

class IDebugScript;

// The value stack of a run: the element array with the pushes and removals that every
// instruction and item makes kept inline.
class GameValueStack : public GameArrayType {
public:
  // Appends a copy of value (Add when the block is full).
  __attribute__((always_inline)) void Push(const GameValue& value) {
    if (n_ < MaxSize()) {
      new (data_ + n_) GameValue(value);
      n_++;
    } else {
      Add(value);
    }
  }
  // Shrinks the stack to `size` values, destroying the removed ones in order (no change when
  // it holds no more).
  __attribute__((always_inline)) void DropAbove(int size) {
    if (n_ == size + 1) {
      data_[size].~GameValue();
      n_ = size;
    } else if (n_ > size) {
      DropSeveral(size);
    }
  }

private:
  void DropSeveral(int size);
};

// The call stack of a run: the item array with the removal of its last item, which every
// finished call makes, kept inline.
class CallStackArray : public AutoArray<Ref<CallStackItem>> {
public:
  // Removes the last item (the array must hold one). Defined with the run loop
  // (vm_context.cpp), which alone calls it.
  __attribute__((always_inline)) inline void DropLast();
  // Appends a reference to item; the array must have room. Defined with the run loop too.
  __attribute__((always_inline)) inline void AddFastItem(CallStackItem* item);
};

class VMContext {
public:
  // Nesting of call-stack items at which a run stops with STACK OVERFLOW (recursive "call").
  static constexpr int kMaxCallStack = 512;
  // Values on the value stack at which a run stops with STACK OVERFLOW.
  static constexpr int kMaxValueStack = 1 << 16;
  // Popped data items kept for reuse: every loop pass and call pushes one.
  static constexpr int kSpareItems = 8;

  explicit VMContext(bool serializationCheck);
  ~VMContext();
  VMContext(const VMContext&) = delete;
  VMContext& operator=(const VMContext&) = delete;

  // Runs until the call stack is empty or an error stops it (true), or it suspends (false).
  // `level` is the index of the innermost item whose evaluation context the caller opened:
  // -1 to open one for every item, 0 when the first item runs in the caller's context.
  bool Run(GameState& state, int level, IDebugScript* debug, IEvalInterrupt& interrupt);
  void Push(CallStackItem* item);
  // Pushes a data item running code (a recycled one when the context keeps one). With
  // `settingName`, the caller sets a shared name in the item's space at once, through
  // GameVarSpace::VarSetHereAfterWait.
  CallStackItemData* PushDataItem(CallStackItem* parent, GameVarSpace* parentVars, GameData* code, int stackBottom,
                                  bool settingName = false);
  // PushDataItem inline, for the run loop's own "call" (defined with it, in vm_context.cpp).
  __attribute__((always_inline)) inline CallStackItemData* PushData(CallStackItem* parent, GameVarSpace* parentVars,
                                                                    GameData* code, int stackBottom, bool settingName);
  // Requests a break (exitWith, breakTo, breakOut, the switch's ":").
  void Break(bool breakOut, const GameValue& value, const RStringCT& scope);
  // Sets the innermost item's scope name; false when it already has a different one.
  bool SetScopeName(const RStringCT& name);
  void DisableSerialization();
  void Throw(const GameValue& value);
  // The innermost item or null.
  CallStackItem* TopItem() const;
  // The value stack bottom of the innermost item (0 for an empty call stack).
  int StackBottom() const;
  // The script name when set, else the document's file name.
  RStringCT GetDisplayName() const;
  void ClearCallStack();
  // The whole run state in a save (serialization/vm_serialization.cpp); the context is the
  // game state's current VM context meanwhile. A loaded state that does not hold together
  // (stack positions outside the value stack, a call stack deeper than kMaxCallStack) fails
  // with LSStructure and leaves an empty call stack.
  LSError Serialize(ParamArchive& ar);
  // The position of the last executed instruction.
  const SourceDocPos& LastInstructionPos() const {
    if (_lastExecuted) return _lastExecuted->_pos;
    return _lastKept ? _lastKept->_pos : _lastInstruction;
  }

  CallStackArray _callStack;
  bool _serializationCheck;
  SourceDoc _doc;
  SourceDocPos _lastInstruction;
  GameValueStack _stack;
  RStringCT _scriptName;
  bool _canSuspend = false;
  bool _localOnly = false;
  bool _allowUndefined = true;
  bool _exceptionThrown = false;
  bool _break = false;
  bool _breakOut = false;
  RStringCT _breakScope;
  GameValue _exceptionValue;
  GameValue _breakValue;

private:
  // The last executed instruction while the item running it is on the call stack; before the
  // item goes, the instruction is held in _lastKept (its position stands for _lastInstruction
  // until a save or load writes it there), so that neither the hot loop nor popping an item
  // copies a position.
  const GameInstruction* _lastExecuted = nullptr;
  Ref<const GameInstruction> _lastKept;
  void KeepLastPosition();
  // Writes the position of the last executed instruction into _lastInstruction.
  void StoreLastPosition();
  // Each holds one reference.
  CallStackItemData* _spareItems[kSpareItems];
  int _spareCount = 0;

  void CloseContexts(GameState& state, int& opened, int level, bool passError = false);
  void PopItem(GameState& state, int& opened, int level);
  // The innermost item `item` (at `top`, its context open in this run) is a plain data item
  // whose code has ended: when the item below, its parent, answers the code of its next
  // child (NextChildCode), the item becomes that child in place, in a context begun anew,
  // as popping it and stepping the parent would have made it. kNo changes nothing. `quiet`:
  // the context is known to end quietly and to be as a reset leaves it (see Run).
  // kSuspend: the interrupt test (when given) asked to stop at the statement start of a
  // condition run in place; the item stands where the run loop stops there. kPastStart: kYes
  // for a loop body whose leading new expression is done too (its value slot emptied, the
  // statement start's interrupt test asked): the item goes on with its second instruction.
  // `steady`: the last restart of the item was kPastStart, and no command has run and no
  // item has been pushed since (the item is `quiet` too): what that restart found of the call
  // stack, the item, the loop and its condition's operator holds still, and only the values
  // and the pass count are tested again.
  enum class Rerun { kNo, kYes, kSuspend, kPastStart };
  template <bool steady>
  Rerun RerunAsNextChild(GameState& state, CallStackItem* item, int top, bool quiet, IEvalInterrupt* interrupt);
  // `loop`, a "while" loop a command has just pushed above the innermost item (at `top`, its
  // context open in this run), whose condition comes out false at once (ConditionComesOut): kYes,
  // the loop has run to its end and is popped, as stepping it, running its condition and
  // popping both would leave the call stack, the value stack and the last executed
  // instruction. kSuspend: the interrupt test (when given) asked to stop at the condition's
  // statement start; the loop and its condition stand where the run loop stops there. kNo
  // changes nothing.
  Rerun EndLoopNotEntered(GameState& state, CallStackItemRepeat* loop, int top, int& opened, int level,
                          IEvalInterrupt* interrupt);
};
