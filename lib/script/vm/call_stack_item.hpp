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
#include "script/evaluator/game_var_space.hpp"
#include "script/vm/game_instruction.hpp"
#include "script/values/script_pool.hpp"

class GameState;
class ParamArchive;
class VMContext;

enum CallStackStep : int {
  StepExecute = 0,
  StepAgain = 1,
  StepFinished = 2,
  StepSuspend = 3,
};

class CallStackItem : public RefCount {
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
  // The item's state in a save (serialization/vm_serialization.cpp): the base writes its
  // space, stack positions and scope name; kinds add their own members after it. The VM
  // context writes "typeName" and "parent" before calling it.
  virtual LSError Serialize(ParamArchive& ar);

  // Used when a break ends in this item: repairs the value stack and pushes the break value.
  void ExitFrame(VMContext& context, GameState& state);

  CallStackItem* _parent;  // the item below, not owned
  GameVarSpace _vars;
  int32_t _stackBottom;
  int32_t _stackLast;
  RStringCT _scopeName;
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

  Ref<GameData> _code;  // a GameDataCode
  int32_t _ip = 0;

private:
  const GameInstructionList* _list = nullptr;  // the code's instructions, null for other data
};

// "while {condition} do {body}": evaluates the condition, runs the body while it is true.
// Phases: 0 evaluate the condition, 1 condition done, 2 body done, 3 broken.
class CallStackItemRepeat : public CallStackItem {
  SIM_SCRIPT_POOLED(CallStackItemRepeat, "CallStackItemRepeat")
public:
  CallStackItemRepeat(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom, bool serializationCheck,
                      GameData* condition, GameData* body, int maxIters)
      : CallStackItem(parent, parentVars, stackBottom, serializationCheck),
        _condition(condition),
        _statement(body),
        _maxIters(maxIters) {}

  const GameInstruction* Step(VMContext& context, GameState& state, CallStackStep& code) override;
  bool OnBreak(VMContext& context, GameState& state) override;
  const char* GetTypeName() const override { return "repeat"; }
  LSError Serialize(ParamArchive& ar) override;

  Ref<GameData> _condition;
  Ref<GameData> _statement;
  int32_t _phase = 0;
  int32_t _iter = 0;
  int32_t _maxIters = 0;
};

// Pushes a data item for code on the running context, its result to land at stackBottom; the
// new item, or null when no context runs.
CallStackItemData* PushCodeItem(VMContext* context, GameData* code, int stackBottom);
