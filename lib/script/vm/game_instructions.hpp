#pragma once

// The seven instruction kinds (see game_instruction.hpp for the instruction set).

#include "script/vm/game_instruction.hpp"
#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"
#include "script/evaluator/command_records.hpp"
#include "script/evaluator/game_var_space.hpp"

class GameFunctions;
class GameOperators;

class GameInstructionConst : public GameInstruction {
  SIM_SCRIPT_POOLED(GameInstructionConst, "GameInstructionConst")
public:
  GameInstructionConst(const SourceDocPos& pos, const GameValue& value) : GameInstruction(pos, 1, false, kConst), _value(value) {}
  bool Execute(GameState& state, VMContext& context) const override;
  RStringCT GetDebugText() const override;

  GameValue _value;
};

class GameInstructionVariable : public GameInstruction {
  SIM_SCRIPT_POOLED(GameInstructionVariable, "GameInstructionVariable")
public:
  GameInstructionVariable(const SourceDocPos& pos, const RStringCT& name);
  bool Execute(GameState& state, VMContext& context) const override;
  RStringCT GetDebugText() const override;

  RStringCT _name;  // lower case
  unsigned int _hash;  // of _name in the variable tables, taken once
  bool _localName;  // _name starts with "_"
  mutable VarLookupCache _cache;  // the last lookup of a local name
  mutable NularLookupCache _nular;  // the nular command of a global name
};

class GameInstructionOperator : public GameInstruction {
  SIM_SCRIPT_POOLED(GameInstructionOperator, "GameInstructionOperator")
public:
  GameInstructionOperator(const SourceDocPos& pos, const GameOperators* op)
      : GameInstruction(pos, -1, false, kOperator), _operator(op) {}
  bool Execute(GameState& state, VMContext& context) const override;
  RStringCT GetDebugText() const override;

  const GameOperators* _operator;  // a table entry; lives as long as the game state
  mutable OverloadCache _cache;     // the overload chosen for the last argument types

private:
  // The handler of the cached overload when the operands have its types and neither is nil.
  OperatorHandler CachedHandler(const GameState& state, const GameData* left, const GameData* right) const;
};

class GameInstructionFunction : public GameInstruction {
  SIM_SCRIPT_POOLED(GameInstructionFunction, "GameInstructionFunction")
public:
  GameInstructionFunction(const SourceDocPos& pos, const GameFunctions* function)
      : GameInstruction(pos, 0, false, kFunction), _function(function) {}
  bool Execute(GameState& state, VMContext& context) const override;
  RStringCT GetDebugText() const override;

  const GameFunctions* _function;
  mutable OverloadCache _cache;

private:
  FunctionHandler CachedHandler(const GameState& state, const GameData* arg) const;
};

class GameDataArray;

// An array literal. The array it made last waits, emptied, for its next run once nothing
// holds it any more (see GameDataArray's literal form), so that a literal run pass after pass (the
// argument of "set") allocates nothing; while that array is still held, a run makes a new one.
class GameInstructionArray : public GameInstruction {
  SIM_SCRIPT_POOLED(GameInstructionArray, "GameInstructionArray")
public:
  GameInstructionArray(const SourceDocPos& pos, int size) : GameInstruction(pos, 1 - size, false, kArray), _size(size) {}
  ~GameInstructionArray() override;
  bool Execute(GameState& state, VMContext& context) const override;
  RStringCT GetDebugText() const override;

  int32_t _size;

private:
  mutable GameDataArray* _literal = nullptr;  // waiting when it has no holder
};

class GameInstructionAssignment : public GameInstruction {
  SIM_SCRIPT_POOLED(GameInstructionAssignment, "GameInstructionAssignment")
public:
  GameInstructionAssignment(const SourceDocPos& pos, const RStringCT& name, bool local);
  bool Execute(GameState& state, VMContext& context) const override;
  RStringCT GetDebugText() const override;

  RStringCT _name;  // lower case
  bool _local;
  bool _localName;  // _name starts with "_"
  unsigned int _hash;  // of _name in the variable tables, taken once
  mutable VarLookupCache _cache;  // the last lookup of a local name
};

class GameInstructionNewExpression : public GameInstruction {
  SIM_SCRIPT_POOLED(GameInstructionNewExpression, "GameInstructionNewExpression")
public:
  explicit GameInstructionNewExpression(const SourceDocPos& pos) : GameInstruction(pos, 0, true, kNewExpression) {}
  bool Execute(GameState& state, VMContext& context) const override;
  int GetStackChange(const VMContext& context) const override;
  RStringCT GetDebugText() const override { return RStringCT("new command"); }
};
