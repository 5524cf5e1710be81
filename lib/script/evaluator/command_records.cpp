/*
 * Folds command names to lower case and builds the three kinds of registration record. Each
 * constructor keeps the name as written beside a lower-case key and wraps the handler with its
 * types in a new counted operator object. GameState files the record under that key, and copies of
 * a record share the one operator object.
 */
#include "script/evaluator/command_records.hpp"

// The result points either at name itself or into storage, so both must outlive it. "player" comes
// back as the same pointer, while "Player" fills storage with "player".
const char* LowerCaseName(const char* name, RStringCT& storage) {
  if (IsLowerCase(name)) return name ? name : "";
  storage = LowerCaseName(name);
  return storage.CStr();
}

RStringCT LowerCaseName(const char* name) {
  RStringCT result(name);
  result.Lower();
  return result;
}

NularCommandRecord::NularCommandRecord(const GameType& retType, const char* name, NularHandler handler,
                                       const char* description, const char* example, const char* exampleResult,
                                       const char* since, const char* changed, const char* category)
    : _name(name),
      _key(LowerCaseName(name)),
      _operator(new NularOperator(retType, handler)),
      _description(description),
      _example(example),
      _exampleResult(exampleResult),
      _since(since),
      _changed(changed),
      _category(category) {}

// argType may be a union: CallFunction picks an overload as soon as its argType shares one type
// with the argument.
FunctionCommandRecord::FunctionCommandRecord(const GameType& retType, const char* name, FunctionHandler handler,
                                             const GameType& argType, const char* argDescription,
                                             const char* description, const char* example,
                                             const char* exampleResult, const char* since, const char* changed,
                                             const char* category)
    : _name(name),
      _key(LowerCaseName(name)),
      _operator(new UnaryOperator(retType, handler, argType)),
      _argDescription(argDescription),
      _description(description),
      _example(example),
      _exampleResult(exampleResult),
      _since(since),
      _changed(changed),
      _category(category) {}

// GameState::NewOperator takes the priority from the first record of a name only, so a different
// number on a later overload has no effect on the entry.
OperatorCommandRecord::OperatorCommandRecord(const GameType& retType, const char* name, int priority,
                                             OperatorHandler handler, const GameType& leftType,
                                             const GameType& rightType, const char* leftDescription,
                                             const char* rightDescription, const char* description,
                                             const char* example, const char* exampleResult, const char* since,
                                             const char* changed, const char* category)
    : _name(name),
      _key(LowerCaseName(name)),
      _priority(priority),
      _operator(new BinaryOperator(retType, handler, leftType, rightType)),
      _leftDescription(leftDescription),
      _rightDescription(rightDescription),
      _description(description),
      _example(example),
      _exampleResult(exampleResult),
      _since(since),
      _changed(changed),
      _category(category) {}
