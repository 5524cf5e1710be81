#include "script/evaluator/game_state_evaluator.hpp"

#include "core/diagnostics/error_info_scope.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "script/commands/core_command_utils.hpp"
#include "script/evaluator/game_state.hpp"

GameStateEvaluator::GameStateEvaluator(GameVarSpace* parentVariables, GameDataNamespace* nameSpace,
                                       bool serializationCheck)
    : _namespace(nameSpace), _variables(parentVariables, serializationCheck) {}

void GameStateEvaluator::Begin() { GGameState().BeginContext(&_variables, false); }

void GameStateEvaluator::End() { GGameState().EndContext(); }

// Between Begin and End every expression runs in the bracket's own context, which keeps an
// error from one expression to the next: each one starts clean there, so that an error ends
// with its own expression. A context of anyone else (a running script's) is left alone.
GameState& GameStateEvaluator::StartExpression() {
  GameState& state = GGameState();
  if (state.GetLocalVariables() == &_variables) state.SetError(EvalOK);
  return state;
}

float GameStateEvaluator::EvaluateFloat(const char* text) {
  const GameValue value = StartExpression().Evaluate(text, EvalOptions(), _namespace.GetRef());
  return value.GetType() == SCALAR ? value.GetScalar() : 0.0f;
}

float GameStateEvaluator::EvaluateFloatChecked(const char* text) {
  GameState& state = GGameState();
  state.BeginContext(&_variables, false);
  const GameValue value = state.Evaluate(text, EvalOptions(), _namespace.GetRef());
  if (value.IsNil()) {
    if (ErrorInfoScope* scope = ErrorInfoScope::Current()) scope->Add(new ErrorInfoText("Cannot evaluate value"));
  }
  state.EndContext();
  return value.GetType() == SCALAR ? value.GetScalar() : 0.0f;
}

RStringCT GameStateEvaluator::EvaluateString(const char* text) {
  const GameValue value = StartExpression().Evaluate(text, EvalOptions(), _namespace.GetRef());
  if (value.GetType() == STRING) return value.GetString();
  return value.GetText();
}

void GameStateEvaluator::Execute(const char* text) {
  StartExpression().Execute(text, EvalOptions(), _namespace.GetRef());
}

void GameStateEvaluator::SetVariable(const char* name, float value, bool readOnly, bool forceLocal) {
  GGameState().VarSet(name, GameValue(value), readOnly, forceLocal, _namespace.GetRef());
}

void GameStateEvaluator::SaveEnums(SerializeBinStream& stream) {
  int32_t count = _variables.Variables().NItems();
  stream.TransferInt32(count);
  if (count == 0) return;
  _variables.Variables().ForEachF([&](const GameVariable& var) {
    RStringCT name = var._name;
    stream.TransferString(name);
    int32_t number = RoundIndex(var._value.GetScalar());
    stream.TransferInt32(number);
    return false;
  });
}

void GameStateEvaluator::LoadEnums(SerializeBinStream& stream) {
  _variables.Clear();
  int32_t count = 0;
  stream.TransferInt32(count);
  QIStream* in = stream.GetLoadStream();
  // The count comes from the file: a short or damaged table ends the loop where its data ends.
  for (int32_t i = 0; i < count; i++) {
    RStringCT name;
    stream.TransferString(name);
    int32_t number = 0;
    stream.TransferInt32(number);
    if (stream.GetError() != LSOK || (in && in->fail())) break;
    // Declared here first, so that a name the parent space also has is added to this space.
    const RStringCT lower = LowerCaseName(name.CStr());
    _variables.VarLocal(lower.CStr());
    _variables.VarSet(lower.CStr(), GameValue(static_cast<float>(number)), true);
  }
}

Evaluator* GameStateEvaluatorFunctions::CreateEvaluator(void* parentVariables, void* nameSpace, bool flag) {
  return new GameStateEvaluator(static_cast<GameVarSpace*>(parentVariables),
                                static_cast<GameDataNamespace*>(nameSpace), flag);
}

namespace {
// Configuration files evaluate their expressions through the game state from start-up on. The
// factory is never destroyed, so configuration read by exit-time code still reaches it.
GameStateEvaluatorFunctions& InstalledEvaluatorFunctions() {
  static GameStateEvaluatorFunctions* const functions = new GameStateEvaluatorFunctions();
  return *functions;
}
EvaluatorFunctions* const gEvaluatorInstalled = SetEvaluatorFunctions(&InstalledEvaluatorFunctions());
}  // namespace

// Referenced from the link line of every program that links the script library (see
// lib/script/CMakeLists.txt), so this file, and with it the installation above, is always part
// of the program even when nothing else calls into it.
extern "C" const bool SimScriptEvaluatorInstalled = true;
