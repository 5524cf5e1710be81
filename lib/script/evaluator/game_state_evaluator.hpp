#pragma once

// The expression evaluator that configuration files use for their enum values, "__EXEC"
// statements and "__EVAL" texts: it runs them through the global game state in a variable
// space of its own.
//
// The configuration layer hands the two opaque pointers of EvaluatorFunctions::CreateEvaluator
// through unchanged: `parentVariables` is a GameVarSpace (the variables of the evaluator of an
// enclosing file, see GetVariables) or null, `nameSpace` a GameDataNamespace or null (null
// evaluates in the default namespace while the game state still allows it).
//
// The evaluator holds its namespace alive; the parent space is not owned and must outlive it.
// Thread affinity: main thread only.

#include "config/service_functions.hpp"
#include "script/evaluator/game_var_space.hpp"

class GameState;

class GameStateEvaluator : public Evaluator {
public:
  GameStateEvaluator(GameVarSpace* parentVariables, GameDataNamespace* nameSpace, bool serializationCheck);

  void Begin() override;
  void End() override;
  float EvaluateFloat(const char* text) override;
  // Adds "Cannot evaluate value" to the current error-info scope when the text gives no value.
  float EvaluateFloatChecked(const char* text) override;
  // A string result as it is, anything else as its text form ("<null>" for no value).
  RStringCT EvaluateString(const char* text) override;
  void Execute(const char* text) override;
  void SetVariable(const char* name, float value, bool readOnly, bool forceLocal) override;
  void ClearVariables() override { _variables.Clear(); }
  // A count, then per variable its name and its value rounded to a whole number; loading
  // replaces the variables by read-only scalars.
  void SaveEnums(SerializeBinStream& stream) override;
  void LoadEnums(SerializeBinStream& stream) override;

  GameVarSpace& GetVariables() { return _variables; }

private:
  GameState& StartExpression();

  Ref<GameDataNamespace> _namespace;
  GameVarSpace _variables;
};

// The factory installed behind GEvaluatorFunctions when the script core starts.
class GameStateEvaluatorFunctions : public EvaluatorFunctions {
public:
  Evaluator* CreateEvaluator(void* parentVariables, void* nameSpace, bool flag) override;
};
