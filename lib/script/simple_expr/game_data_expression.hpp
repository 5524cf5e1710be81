#pragma once

// The EXPRESSION value of the simple-expression state: a step list of the float stack machine
// (simple_expression.hpp). Values come from the general heap, not a pool: they exist only
// while a formula compiles.

#include "script/simple_expr/simple_expression.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"

extern GameTypeType GTypeExpression;
extern const GameType EXPRESSION;

class GameDataExpression : public GameData {
public:
  GameDataExpression() = default;
  explicit GameDataExpression(const SimpleExpressionSteps& steps) : _steps(steps) {}

  // The one-step expression that pushes input `index`.
  static GameDataExpression* InputStep(int index);

  GameType GetType() const override { return EXPRESSION; }
  GameData* Clone() const override { return new GameDataExpression(_steps); }
  RStringCT GetText() const override { return RStringCT("Simple expression code"); }
  // Only the same object.
  bool IsEqualTo(const GameData* other) const override { return other == this; }
  const char* GetKindName() const override { return "expression"; }
  // A step list holds function addresses, which have no saved form: the value logs "Not
  // implemented", stores nothing and answers success, so a save that meets one goes on.
  LSError Serialize(ParamArchive& ar) override;

  SimpleExpressionSteps _steps;
};
