#pragma once

// The three command records through which every module registers its script commands.
//
// A module builds its records (usually a static table of them) and hands each to
// GameState::NewNular, NewFunction or NewOperator. The game state keeps copies, so a module's
// table may be freed after registration; the command objects (NularOperator, UnaryOperator,
// BinaryOperator) are shared by counted references.
//
// Handlers fill the result value they are given and return it. They receive the evaluated
// arguments by reference and must not keep them. Handlers report failures through the game
// state's error calls (SetError, TypeError) and always leave a value in the result; where a
// command gives "nothing", the result is left empty.
//
// Example (a function "twice" taking a number):
//   static GameValue& Twice(GameValue& result, GameState& state, const GameValue& arg) {
//     result = arg.GetScalar() * 2.0f;
//     return result;
//   }
//   GGameState().NewFunction(FunctionCommandRecord(SCALAR, "twice", Twice, SCALAR));
//
// Thread affinity: main thread only.

#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"

class GameState;

using NularHandler = GameValue& (*)(GameValue& result, GameState& state);
using FunctionHandler = GameValue& (*)(GameValue& result, GameState& state, const GameValue& arg);
using OperatorHandler = GameValue& (*)(GameValue& result, GameState& state, const GameValue& left,
                                       const GameValue& right);

// The number operators the virtual machine computes itself when both operands are numbers:
// the same arithmetic as their handlers, without the call.
enum class ScalarOperation : uint8_t {
  kNone,
  kMultiply,
  kAdd,
  kSubtract,
  kGreaterEqual,
  kLessEqual,
  kGreater,
  kLess,
  kEqual,
  kNotEqual,
};

// The array operators the virtual machine does itself in their usual case (a plain array and a
// plain number index in range): "select" of an element, "set" of an element from an array
// literal of two elements.
enum class ArrayOperation : uint8_t {
  kNone,
  kSelect,
  kSet,
};

// The flow commands the virtual machine does itself in their usual case: "if" of a plain bool
// and "then" of an if value and a code, together when the condition is false; "call" of a code.
enum class FlowOperation : uint8_t {
  kNone,
  kIf,
  kThenCode,
  kCall,
};

// The overload a command call chose for simple argument types, kept by the instruction that
// calls it: the choice depends only on those types and the entry's overload list (taken by its
// array and size, so that a changed list is seen), so a call with the same types takes the
// same overload without scanning. `right` stays null for functions. An operator's cache also
// holds the chosen overload's operation tags (BinaryOperator), so that the virtual machine reads
// them without going through the overload.
struct OverloadCache {
  const GameTypeType* left = nullptr;
  const GameTypeType* right = nullptr;
  const void* overloads = nullptr;
  int count = 0;
  int index = -1;
  ScalarOperation scalar = ScalarOperation::kNone;
  ArrayOperation array = ArrayOperation::kNone;
  FlowOperation flow = FlowOperation::kNone;
};

// The nular command a global name stood for at its last lookup (null: none), kept by the
// instruction that reads the name, valid while the nular table is at the same version (the
// table only changes by registration).
class NularOperator;
struct NularLookupCache {
  uint32_t version = 0;  // 0: nothing cached
  const NularOperator* nular = nullptr;
};

class NularOperator : public ScriptRefCount {
public:
  NularOperator(const GameType& retType, NularHandler handler) : _retType(retType), _handler(handler) {}
  GameValue Call(GameState& state) const {
    GameValue result;
    return _handler(result, state);
  }
  const GameType& GetRetType() const { return _retType; }

  GameType _retType;
  NularHandler _handler;
  // The value of a command whose handler only ever gives this one value and does nothing else
  // ("true", "false"), so that the virtual machine pushes it without the call; empty for
  // every other command.
  GameValue _constant;
};

class UnaryOperator : public ScriptRefCount {
public:
  UnaryOperator(const GameType& retType, FunctionHandler handler, const GameType& argType)
      : _retType(retType), _argType(argType), _handler(handler) {}
  GameValue Call(GameState& state, const GameValue& arg) const {
    GameValue result;
    return _handler(result, state, arg);
  }
  const GameType& GetRetType() const { return _retType; }
  const GameType& GetArgType() const { return _argType; }

  GameType _retType;
  GameType _argType;
  FunctionHandler _handler;
  // Set by the registration of a flow command whose handler is the one the tag names.
  FlowOperation _flow = FlowOperation::kNone;
};

class BinaryOperator : public ScriptRefCount {
public:
  BinaryOperator(const GameType& retType, OperatorHandler handler, const GameType& leftType,
                 const GameType& rightType)
      : _retType(retType), _leftType(leftType), _rightType(rightType), _handler(handler) {}
  GameValue Call(GameState& state, const GameValue& left, const GameValue& right) const {
    GameValue result;
    return _handler(result, state, left, right);
  }
  const GameType& GetRetType() const { return _retType; }
  const GameType& GetArgType1() const { return _leftType; }
  const GameType& GetArgType2() const { return _rightType; }

  GameType _retType;
  GameType _leftType;
  GameType _rightType;
  OperatorHandler _handler;
  // Set by the registration of a number operator whose handler does just that operation.
  ScalarOperation _scalar = ScalarOperation::kNone;
  // Set by the registration of an array operator whose handler is the one the tag names.
  ArrayOperation _array = ArrayOperation::kNone;
  // Set by the registration of a flow operator whose handler is the one the tag names.
  FlowOperation _flow = FlowOperation::kNone;
};

struct NularCommandRecord {
  NularCommandRecord() = default;
  NularCommandRecord(const GameType& retType, const char* name, NularHandler handler,
                     const char* description = "", const char* example = "", const char* exampleResult = "",
                     const char* since = "", const char* changed = "", const char* category = "");
  const char* GetKey() const { return _key.CStr(); }

  RStringCT _name;  // as written
  RStringCT _key;   // lower case
  Ref<NularOperator> _operator;
  RStringCT _description;
  RStringCT _example;
  RStringCT _exampleResult;
  RStringCT _since;
  RStringCT _changed;
  RStringCT _category;
};

struct FunctionCommandRecord {
  FunctionCommandRecord() = default;
  FunctionCommandRecord(const GameType& retType, const char* name, FunctionHandler handler,
                        const GameType& argType, const char* argDescription = "", const char* description = "",
                        const char* example = "", const char* exampleResult = "", const char* since = "",
                        const char* changed = "", const char* category = "");
  const char* GetKey() const { return _key.CStr(); }

  RStringCT _name;
  RStringCT _key;
  Ref<UnaryOperator> _operator;
  RStringCT _argDescription;
  RStringCT _description;
  RStringCT _example;
  RStringCT _exampleResult;
  RStringCT _since;
  RStringCT _changed;
  RStringCT _category;
};

struct OperatorCommandRecord {
  OperatorCommandRecord() = default;
  OperatorCommandRecord(const GameType& retType, const char* name, int priority, OperatorHandler handler,
                        const GameType& leftType, const GameType& rightType, const char* leftDescription = "",
                        const char* rightDescription = "", const char* description = "",
                        const char* example = "", const char* exampleResult = "", const char* since = "",
                        const char* changed = "", const char* category = "");
  const char* GetKey() const { return _key.CStr(); }

  RStringCT _name;
  RStringCT _key;
  int32_t _priority = 0;
  Ref<BinaryOperator> _operator;
  RStringCT _leftDescription;
  RStringCT _rightDescription;
  RStringCT _description;
  RStringCT _example;
  RStringCT _exampleResult;
  RStringCT _since;
  RStringCT _changed;
  RStringCT _category;
};

// A lower-case copy of a name (A to Z folded only).
RStringCT LowerCaseName(const char* name);
// The name itself when it is lower case already, else its lower-case copy kept in storage.
const char* LowerCaseName(const char* name, RStringCT& storage);
