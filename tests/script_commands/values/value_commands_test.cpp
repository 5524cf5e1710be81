// The value types' commands and registrations as scripts meet them.

#include <string>

#include "../command_test_support.hpp"
#include "config/archive/param_archive.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/game_data_side.hpp"
#include "script_commands/tables/type_unions.hpp"

namespace {

using ValueCommandsTest = command_test::CommandTest;

TEST_F(ValueCommandsTest, NullReferencesEqualNothingSidesCompareByNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"objNull == objNull", "false"},
      {"objNull != objNull", "true"},
      {"isNull objNull", "true"},
      {"grpNull == grpNull", "false"},
      {"isNull grpNull", "true"},
      {"controlNull == controlNull", "false"},
      {"displayNull != displayNull", "true"},
      {"teamMemberNull == teamMemberNull", "false"},
      {"sideUnknown == sideUnknown", "true"},
      {"west != east", "true"},
      {"str resistance", "\"GUER\""},
      {"WFSideText resistance", "\"Resistance\""},
      {"WFSideText sideLogic", "\"Unknown\""},
      {"WFSideText objNull", "\"Unknown\""},
      {"WFSideText grpNull", "\"Unknown\""},
      {"str controlNull", "\"No control\""},
  };
  for (const auto& [text, result] : cases) EXPECT_EQ(Run(text), result) << text;
}

TEST_F(ValueCommandsTest, NamesCompileInAnyLetterCase) {
  EXPECT_EQ(Run("ISNULL OBJNULL"), "true");
  EXPECT_EQ(Run("wfsidetext WEST"), "\"West\"");
  EXPECT_EQ(Run("GetNumber ConfigFile"), "0");
}

TEST_F(ValueCommandsTest, WrongOperandIsATypeErrorUndefinedOperandIsNil) {
  EXPECT_EQ(Run("isNull \"x\""), "error 20");
  // An undefined variable: no handler call, a nil of the result type.
  const GameValue nil = Eval("isNull cmdUndefinedThing");
  EXPECT_EQ(state.GetErrorCode(), EvalOK);
  EXPECT_TRUE(nil.GetData() != nullptr && nil.GetData()->IsNil());
  EXPECT_EQ(nil.GetType(), BOOL);
}

TEST_F(ValueCommandsTest, AUnionTypeErrorNamesBothShortNames) {
  texts.Set("STR_EVAL_TYPE", "Type %s, expected %s");
  state.SetError(EvalOK);
  state.TypeError(BOOL_SCALAR, STRING);
  const std::string message = state.GetLastErrorText().CStr();
  // The short names in registration order (SCALAR before BOOL), joined by ",".
  EXPECT_NE(message.find("expected Number,Bool"), std::string::npos) << message;
}

TEST_F(ValueCommandsTest, VectorValuesHaveNoCreateFunction) {
  // Saved values of VECTOR, TRANS and ORIENT are never restored.
  for (const GameType* type : {&VECTOR, &TRANS, &ORIENT}) {
    log.Clear();
    EXPECT_EQ(state.CreateGameData(*type, nullptr), nullptr);
    EXPECT_TRUE(log.AnyContains("Missing create function"));
  }
  GameData* side = state.CreateGameData(SIDE, nullptr);
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(std::string(side->GetText().CStr()), "UNKNOWN");
  GameValue hold(side);
}

TEST_F(ValueCommandsTest, RepeatedNularKeyKeepsTheFirst) {
  state.NewNular(NularCommandRecord(SCALAR, "OBJNULL", [](GameValue& r, GameState&) -> GameValue& { return r = 1.0f; }));
  EXPECT_EQ(Run("isNull objNull"), "true");
}

}  // namespace
