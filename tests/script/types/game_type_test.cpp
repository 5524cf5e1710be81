/*
 * Checks the set algebra of GameType, the lifetime of the sets behind types with several members,
 * and the creation and naming of types by the game state. The first two tests work on type values
 * alone. The last one goes through the shared GGameState() and reads refusals back from the
 * recorded log.
 */
#include <gtest/gtest.h>

#include "../script_test_support.hpp"
#include "support/recording_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {

TEST(GameType, UnionAndIntersectionInNormalForm) {
  EXPECT_TRUE((SCALAR | SCALAR) == SCALAR);
  EXPECT_TRUE((SCALAR | SCALAR).IsSimple());
  EXPECT_TRUE((SCALAR | STRING) == (STRING | SCALAR));
  EXPECT_EQ((SCALAR | STRING).GetMemberCount(), 2);
  EXPECT_TRUE(((SCALAR | STRING) & STRING) == STRING);
  EXPECT_TRUE(((SCALAR | STRING) & BOOL).IsEmpty());
  EXPECT_TRUE((ANY & BOOL) == BOOL);
  EXPECT_TRUE((ANY | BOOL) == ANY);
  EXPECT_TRUE((ANY & ANY) == ANY);
  // Only STRING and ARRAY occur on both sides, so SCALAR and BOOL drop out. In the next check a
  // single common member must collapse to a simple type.
  EXPECT_TRUE(((SCALAR | STRING | ARRAY) & (ARRAY | STRING | BOOL)) == (STRING | ARRAY));
  EXPECT_TRUE(((SCALAR | STRING) & (STRING | ARRAY)).IsSimple());

  // A default type is the empty set: neutral for |, absorbing for &, and distinct from both ANY
  // and NOTHING.
  const GameType empty;
  EXPECT_FALSE(empty == ANY);
  EXPECT_FALSE(empty == NOTHING);
  EXPECT_TRUE((empty | SCALAR) == SCALAR);
  EXPECT_TRUE((empty & SCALAR).IsEmpty());
  EXPECT_TRUE(empty == GameType());
  // Equality is not containment.
  EXPECT_FALSE(SCALAR == (SCALAR | STRING));
}

TEST(GameType, SetsAreOwnedAndFreed) {
  // Compared against a count taken beforehand, not zero, since other sets may already be alive in
  // the process.
  const int before = CompoundGameType::Instances();
  {
    GameType a = SCALAR | STRING;
    GameType b = a;
    // Widening b must not reach a, which was copied from the same set: a keeps two members, while
    // c takes over b's three.
    b |= BOOL;
    GameType c = std::move(b);
    EXPECT_EQ(c.GetMemberCount(), 3);
    EXPECT_EQ(a.GetMemberCount(), 2);
  }
  EXPECT_EQ(CompoundGameType::Instances(), before);
}

TEST(GameType, RegistryCreatesValuesAndNamesTypes) {
  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  GameState& state = GGameState();
  EXPECT_EQ(state.FindType("scalar"), &GTypeScalar);
  EXPECT_EQ(state.FindType("nosuch"), nullptr);

  const GameValue zero = state.CreateGameValue(SCALAR);
  EXPECT_TRUE(zero.GetType() == SCALAR);
  EXPECT_EQ(zero.GetScalar(), 0.0f);
  const GameValue any = state.CreateGameValue(ANY);
  EXPECT_TRUE(any.IsNil());
  EXPECT_TRUE(any.GetType() == ANY);
  EXPECT_TRUE(state.CreateGameValue(SCALAR | STRING).IsEmpty());
  EXPECT_TRUE(log.AnyContains("Unknown data type"));
  EXPECT_TRUE(state.CreateGameValue(CODE).GetType() == CODE);

  EXPECT_STREQ(state.GetTypeName(SCALAR | STRING).CStr(), "Number,String");
  EXPECT_STREQ(state.GetTypeName(IF).CStr(), "if");
  EXPECT_STREQ(state.GetTypeName(ANY).CStr(), "Any Value");
  EXPECT_STREQ(state.GetTypeName(NOTHING).CStr(), "Nothing");
  // The order of the names does not follow the order in which the union was written.
  EXPECT_STREQ(state.GetTypeNameRaw(STRING | SCALAR).CStr(), "SCALAR,STRING");
  EXPECT_STREQ(state.GetTypeNameRaw(ANY).CStr(), "ANY");
  EXPECT_STREQ(state.GetTypeNameRaw(GameType()).CStr(), "");
  EXPECT_EQ(GTypeAny.createFunction(nullptr), nullptr);
  EXPECT_TRUE(log.AnyContains("Instance of any should never be created"));
}

}  // namespace
