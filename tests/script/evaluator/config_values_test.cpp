// Configuration files read with the shipped services: their enum values, "__EXEC" statements,
// "__EVAL" texts and "@" expressions are evaluated by the game-state evaluator that the script
// library installs, with no installation by the test.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../script_test_support.hpp"
#include "config/files/param_file.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_state_evaluator.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

class ConfigValuesTest : public ::testing::Test {
protected:
  ConfigValuesTest() : ns(new GameDataNamespace(nullptr, "", false)), hold(ns) {}
  ~ConfigValuesTest() override { GGameState().SetError(EvalOK); }

  int Parse(ParamFile& file, const char* text) {
    QIStrStream raw(text, static_cast<uint32_t>(std::strlen(text)));
    QIPreprocessedStream in(&raw);
    return file.ParseStream(in, nullptr, ns);
  }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  GameDataNamespace* ns;
  Ref<GameData> hold;
};

TEST_F(ConfigValuesTest, ValuesEvaluateThroughTheScriptCore) {
  ASSERT_NE(dynamic_cast<GameStateEvaluatorFunctions*>(GEvaluatorFunctions), nullptr);
  ParamFile file;
  ASSERT_EQ(Parse(file,
                  "enum {ALPHA = 2, BETA, GAMMA = 2 * 5};\n"
                  "__EXEC(cfgLoaded = ALPHA + GAMMA);\n"
                  "sum = __EVAL(ALPHA + BETA * 2);\n"
                  "half = __EVAL(GAMMA / 4);\n"
                  "flag = __EVAL(str (BETA > 2 && ALPHA == 2));\n"
                  "scaled = @BETA * 100;\n"
                  "class Sub { inner = @ALPHA + GAMMA; };\n"),
            0);
  // The enum constants live in the file's own evaluator, not in the namespace.
  GameValue value;
  EXPECT_FALSE(ns->VarGet("alpha", value));
  ASSERT_TRUE(ns->VarGet("cfgloaded", value));
  EXPECT_EQ(value.GetScalar(), 12.0f);

  EXPECT_EQ((file >> "sum")->GetInt(), 8);
  EXPECT_EQ(std::string((file >> "sum")->GetValue().CStr()), "8");
  EXPECT_FLOAT_EQ((file >> "half")->GetFloat(), 2.5f);
  EXPECT_EQ(std::string((file >> "flag")->GetValue().CStr()), "true");
  EXPECT_FLOAT_EQ((file >> "scaled")->GetFloat(), 300.0f);
  EXPECT_FLOAT_EQ((file >> "Sub" >> "inner")->GetFloat(), 12.0f);
  EXPECT_EQ(GGameState().GetErrorCode(), EvalOK);
}

TEST_F(ConfigValuesTest, AFailingExpressionReadsAsZeroAndIsReported) {
  ParamFile file;
  ASSERT_EQ(Parse(file, "bad = @1 / 0;\ntext = @\"abc\";\n"), 0);
  EXPECT_FLOAT_EQ((file >> "bad")->GetFloat(), 0.0f);
  EXPECT_TRUE(log.AnyContains("Error Zero divisor"));
  // Not a number: the scalar answer is 0.
  EXPECT_FLOAT_EQ((file >> "text")->GetFloat(), 0.0f);
}

}  // namespace
