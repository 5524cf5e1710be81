#include <gtest/gtest.h>

#include <functional>

#include "../script_test_support.hpp"
#include "support/recording_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {

// A value that a checking space should warn about (display kinds of the engine).
class UnsavableData : public GameDataNothing {
public:
  bool CanSerialize() const override { return false; }
};

GameValue& NularSeven(GameValue& result, GameState&) {
  result = 7.0f;
  return result;
}

class VariablesTest : public ::testing::Test {
protected:
  script_test::TestLocalizer texts;
  GameState state;
};

TEST_F(VariablesTest, NestedSpacesShareOuterLocals) {
  GameVarSpace outer;
  outer.VarSet("_a", GameValue(1.0f), false);
  {
    GameVarSpace inner(&outer, false);
    EXPECT_FALSE(inner.VarSet("_a", GameValue(2.0f), false));  // changes the outer one
    EXPECT_TRUE(inner.VarSet("_b", GameValue(3.0f), false));   // created inside
    GameValue v;
    EXPECT_TRUE(inner.VarGet("_b", v));
  }
  GameValue v;
  EXPECT_TRUE(outer.VarGet("_a", v));
  EXPECT_EQ(v.GetScalar(), 2.0f);
  EXPECT_FALSE(outer.VarGet("_b", v));
  EXPECT_TRUE(v.IsNil());

  // A private declaration in the inner block keeps the outer value.
  GameVarSpace inner(&outer, false);
  inner.VarLocal("_a");
  inner.VarSet("_a", GameValue(9.0f), false);
  outer.VarGet("_a", v);
  EXPECT_EQ(v.GetScalar(), 2.0f);
}

// A space emptied for reuse and filled again (a recycled call frame): lookups cached through it
// answer what it holds now, whichever names it gains in turn.
TEST_F(VariablesTest, CachedLookupsFollowAReusedSpace) {
  GameVarSpace outer;
  outer.VarSet("_y", GameValue(1.0f), false);
  outer.VarSet("_x", GameValue(10.0f), false);
  GameVarSpace inner(&outer, false);
  const RStringCT& x = *SharedVariableName("_x");
  const RStringCT& index = *SharedVariableName("_foreachindex");
  VarLookupCache cx, cy;
  auto find = [&](const char* name, VarLookupCache& cache) {
    const GameVariable* var = inner.Find(name, GameVarSpace::NameHash(name), cache);
    return var ? var->_value.GetScalar() : -1.0f;
  };
  for (int pass = 0; pass < 3; pass++) {
    inner.VarSetHere(x, GameVarSpace::NameHash("_x"), GameValue(2.0f + pass), true);
    EXPECT_EQ(find("_x", cx), 2.0f + pass);
    EXPECT_EQ(find("_y", cy), 1.0f);
    inner.ClearForReuse();
    EXPECT_EQ(find("_x", cx), 10.0f);
  }
  // Another name in the state the cache last saw "_x" in.
  inner.VarSetHere(x, GameVarSpace::NameHash("_x"), GameValue(8.0f), true);
  EXPECT_EQ(find("_x", cx), 8.0f);
  inner.ClearForReuse();
  inner.VarSetHere(index, GameVarSpace::NameHash("_foreachindex"), GameValue(4.0f), true);
  EXPECT_EQ(find("_x", cx), 10.0f);
  inner.ClearForReuse();
  inner.VarSet("_y", GameValue(5.0f), false);  // found outside: changes the outer one
  inner.VarSetHere("_y", GameValue(6.0f), false);
  EXPECT_EQ(find("_y", cy), 6.0f);
  inner.ClearForReuse();
  EXPECT_EQ(find("_y", cy), 5.0f);
  inner.VarSetHere(x, GameVarSpace::NameHash("_x"), GameValue(7.0f), true);
  EXPECT_EQ(find("_x", cx), 7.0f);
  EXPECT_EQ(find("_y", cy), 5.0f);

  // A space further out gains the name that a cached lookup found beyond it.
  GameVarSpace middle(&outer, false);
  GameVarSpace innermost(&middle, false);
  VarLookupCache cz;
  auto findInnermost = [&](const char* name) {
    const GameVariable* var = innermost.Find(name, GameVarSpace::NameHash(name), cz);
    return var ? var->_value.GetScalar() : -1.0f;
  };
  EXPECT_EQ(findInnermost("_y"), 5.0f);
  EXPECT_EQ(findInnermost("_y"), 5.0f);
  middle.VarSetHere("_y", GameValue(3.0f), false);
  EXPECT_EQ(findInnermost("_y"), 3.0f);
}

// Lookups cached through spaces that hold no names: a space on the way or further out that
// gains the name, a space chained to another parent and a space emptied again each change the
// answer.
TEST_F(VariablesTest, CachedLookupsFollowEmptySpacesAndNewParents) {
  GameVarSpace root;
  GameVarSpace outer(&root, false);
  outer.VarSet("_a", GameValue(1.0f), false);
  GameVarSpace other;
  other.VarSet("_a", GameValue(7.0f), false);
  other.VarSet("_c", GameValue(8.0f), false);
  GameVarSpace middle(&outer, false);
  GameVarSpace inner(&middle, false);
  VarLookupCache caches[3];
  const char* const names[3] = {"_a", "_c", "_d"};
  struct Step {
    std::function<void()> change;
    float a, c, d;  // the values found, -1 for none
  };
  const Step steps[] = {
      {[] {}, 1, -1, -1},
      {[&] { middle.VarSetHere("_a", GameValue(5.0f), false); }, 5, -1, -1},
      {[&] { outer.VarSetHere("_c", GameValue(2.0f), false); }, 5, 2, -1},
      {[&] { root.VarSetHere("_d", GameValue(3.0f), false); }, 5, 2, 3},
      {[&] { inner.SetParent(&other); }, 7, 8, -1},
      {[&] { inner.SetParent(&middle); }, 5, 2, 3},
      {[&] { middle.ClearForReuse(); }, 1, 2, 3},
      {[&] { inner.VarSetHere("_c", GameValue(4.0f), false); }, 1, 4, 3},
      {[&] { inner.ClearForReuse(); }, 1, 2, 3},
      {[&] { root.ClearForReuse(); }, 1, 2, -1},
  };
  int at = 0;
  for (const Step& step : steps) {
    step.change();
    const float expected[3] = {step.a, step.c, step.d};
    // Twice: filled, then answered from the cache.
    for (int k = 0; k < 2; k++) {
      for (int n = 0; n < 3; n++) {
        const GameVariable* var = inner.Find(names[n], GameVarSpace::NameHash(names[n]), caches[n]);
        EXPECT_EQ(var ? var->_value.GetScalar() : -1.0f, expected[n]) << "step " << at << " " << names[n];
      }
    }
    at++;
  }
}

TEST_F(VariablesTest, GameStateAssignmentRules) {
  // No local space at the top level.
  state.VarSet("_x", GameValue(1.0f), false, false, nullptr);
  EXPECT_EQ(state.GetErrorCode(), EvalNamespace);
  state.SetError(EvalOK);

  GameVarSpace outer;
  state.BeginContext(&outer);
  state.VarSet("_X", GameValue(1.0f), false, false, nullptr);
  EXPECT_TRUE(outer.FindLocal("_x"));
  state.VarSetLocal("x", GameValue(1.0f), false, false);
  EXPECT_EQ(state.GetErrorCode(), EvalBadVar);
  state.SetError(EvalOK);
  state.VarSetLocal("x", GameValue(2.0f), false, true);
  EXPECT_TRUE(outer.FindLocal("x"));

  GameVarSpace inner(&outer, false);
  state.BeginContext(&inner);
  state.VarSetLocal("_x", GameValue(5.0f), false, false);
  EXPECT_TRUE(inner.FindLocal("_x"));
  EXPECT_EQ(outer.FindLocal("_x")->_value.GetScalar(), 1.0f);
  EXPECT_EQ(state.VarGet("_x", nullptr, true).GetScalar(), 5.0f);
  state.EndContext();
  state.EndContext();

  // Globals go to the given namespace, else to "default".
  GameDataNamespace* mission = new GameDataNamespace(&state, "Mission", false);
  Ref<GameData> hold(mission);
  state.VarSet("Score", GameValue(3.0f), false, false, mission);
  EXPECT_EQ(state.VarGet("score", mission, false).GetScalar(), 3.0f);
  EXPECT_EQ(state.FindNamespace("mission"), mission);
  state.VarSet("g", GameValue(4.0f), false, false, nullptr);
  EXPECT_EQ(state.VarGet("G", nullptr, false).GetScalar(), 4.0f);
  state.SetUseDefaultNamespace(false);
  state.VarSet("g", GameValue(4.0f), false, false, nullptr);
  EXPECT_EQ(state.GetErrorCode(), EvalNamespace);
  state.SetUseDefaultNamespace(true);
}

TEST_F(VariablesTest, ReadOnlyFlagIsStoredButNotEnforced) {
  GameDataNamespace* ns = new GameDataNamespace(&state, "", false);
  Ref<GameData> hold(ns);
  ns->VarSet("a", GameValue(1.0f), true);
  EXPECT_TRUE(ns->_variables.Find("a")._readOnly);
  EXPECT_FALSE(ns->VarSet("a", GameValue(2.0f), false));
  EXPECT_FALSE(ns->_variables.Find("a")._readOnly);
  GameValue v;
  ns->VarGet("a", v);
  EXPECT_EQ(v.GetScalar(), 2.0f);
}

TEST_F(VariablesTest, NameResolution) {
  GameDataNamespace* ns = new GameDataNamespace(&state, "", false);
  Ref<GameData> hold(ns);
  Ref<GameDataNamespace> previous = state.SetGlobalNamespace(ns);
  GameValue result;

  // A local name without a local space.
  EXPECT_FALSE(state.EvaluateName("_x", result));
  EXPECT_EQ(state.GetErrorCode(), EvalNamespace);
  state.SetError(EvalOK);

  // Undefined globals are VAR unless undefined reads are allowed.
  VMContext strict(false);
  strict._allowUndefined = false;
  VMContext* before = state.SetVMContext(&strict);
  EXPECT_TRUE(state.EvaluateName("nosuch", result));
  EXPECT_TRUE(result.IsNil());
  EXPECT_EQ(state.GetErrorCode(), EvalVar);
  EXPECT_STREQ(state.GetLastErrorText().CStr(), "Undefined variable in expression: nosuch");
  state.SetError(EvalOK);
  state.SetVMContext(before);
  EXPECT_TRUE(state.EvaluateName("nosuch", result));
  EXPECT_EQ(state.GetErrorCode(), EvalOK);

  // A global variable hides a nular command of the same name.
  state.NewNular(NularCommandRecord(SCALAR, "seven", NularSeven));
  EXPECT_TRUE(state.EvaluateName("seven", result));
  EXPECT_EQ(result.GetScalar(), 7.0f);
  ns->VarSet("seven", GameValue(1.0f), false);
  EXPECT_TRUE(state.EvaluateName("seven", result));
  EXPECT_EQ(result.GetScalar(), 1.0f);
  ns->_variables.Remove("seven");
  EXPECT_TRUE(state.EvaluateName("seven", result));
  EXPECT_EQ(result.GetScalar(), 7.0f);

  // A lookup kept by an instruction sees a nular command registered after it, and a global
  // variable still hides the command it found.
  NularLookupCache cache;
  const unsigned int hash = GameVarSpace::NameHash("later");
  EXPECT_TRUE(state.EvaluateName("later", hash, result, nullptr, &cache));
  EXPECT_TRUE(result.IsNil());
  state.NewNular(NularCommandRecord(SCALAR, "later", NularSeven));
  EXPECT_TRUE(state.EvaluateName("later", hash, result, nullptr, &cache));
  EXPECT_EQ(result.GetScalar(), 7.0f);
  ns->VarSet("later", GameValue(2.0f), false);
  EXPECT_TRUE(state.EvaluateName("later", hash, result, nullptr, &cache));
  EXPECT_EQ(result.GetScalar(), 2.0f);
  ns->_variables.Remove("later");
  state.SetGlobalNamespace(previous);
}

TEST_F(VariablesTest, SerializationChecksWarnAndStillStore) {
  test_support::RecordingFrameFunctions log;
  GameDataNamespace* ns = new GameDataNamespace(&state, "", true);
  Ref<GameData> hold(ns);
  ns->VarSet("display", GameValue(new UnsavableData()), false);
  EXPECT_TRUE(log.AnyContains("Variable 'display' does not support serialization and should not be stored in the mission namespace."));
  EXPECT_TRUE(ns->_variables.NotNull(ns->_variables.Find("display")));

  GameVarSpace space(true);
  space.VarSet("_d", GameValue(new UnsavableData()), false);
  EXPECT_TRUE(log.AnyContains("Variable '_d' does not support serialization. Call 'disableSerialization'"));
  EXPECT_NE(space.FindLocal("_d"), nullptr);
}

TEST_F(VariablesTest, NamespacesRegisterByNameAndLeaveWhenFreed) {
  {
    Ref<GameData> hold(new GameDataNamespace(&state, "ui", false));
    EXPECT_NE(state.FindNamespace("UI"), nullptr);
  }
  EXPECT_EQ(state.FindNamespace("ui"), nullptr);
  ASSERT_NE(state.FindNamespace("default"), nullptr);
  EXPECT_EQ(state.FindNamespace("default"), state.GetDefaultNamespace());
}

}  // namespace
