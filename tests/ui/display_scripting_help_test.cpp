/*
 * Checks that a link of the form kind:name, or kind:name:index for overloads, puts the matching
 * page in the help display, and that a link it can't resolve is refused and leaves the page alone.
 * The expected pages come from the page functions run over the same GameState, so the test pins
 * which page is chosen, not its wording.
 */
#include "ui/display_scripting_help.hpp"

#include <gtest/gtest.h>

#include <string>

#include "script/docs/help_pages.hpp"
#include "script/evaluator/game_state.hpp"

namespace {

// These only fill the function slot of the records below; the test evaluates no script.
GameValue& UnusedF(GameValue& result, GameState&, const GameValue&) { return result; }
GameValue& UnusedO(GameValue& result, GameState&, const GameValue&, const GameValue&) { return result; }

TEST(DisplayScriptingHelp, FollowsLinksOfEachForm) {
  GameState state;
  // Two overloads under one name make indexes 0 and 1 valid and 2 the first out of range.
  state.NewFunction(FunctionCommandRecord(SCALAR, "twice", UnusedF, SCALAR, "", "first"));
  state.NewFunction(FunctionCommandRecord(STRING, "twice", UnusedF, STRING, "", "second"));
  // An operator whose name holds the separator itself.
  state.NewOperator(OperatorCommandRecord(ANY, "a:b", 1, UnusedO, ANY, ANY, "", "", "joined"));
  DisplayScriptingHelp help(state);

  // Names match in any case, and the index is what follows the last colon: "operator:A:B:0" splits
  // into the name A:B and index 0.
  const struct {
    const char* link;
    bool handled;
    std::string page;  // expected page after the link (the previous one when not handled)
  } cases[] = {
      {"type:bool", true, TypePage(GTypeBool, state).CStr()},
      {"nular:PI", true, NularPage(*state.FindNular("pi"), state).CStr()},
      {"function:Twice:1", true, FunctionPage(state.FindFunction("twice")->_overloads[1], state).CStr()},
      {"function:twice:0", true, FunctionPage(state.FindFunction("twice")->_overloads[0], state).CStr()},
      {"operator:A:B:0", true, OperatorPage(state.FindOperator("a:b")->_overloads[0], state).CStr()},
      {"function:twice:2", false, ""},
      {"function:twice", false, ""},
      {"function:twice:-1", false, ""},
      {"function:twice:99999999999", false, ""},
      {"function:nosuch:0", false, ""},
      {"operator:+:x", false, ""},
      {"nular:nosuch", false, ""},
      {"type:NOSUCH", false, ""},
      {"type:", false, ""},
      {"http://example", false, ""},
      {"", false, ""},
  };
  // Carried from row to row, so the order of the rows matters: each refused link must still show
  // the page of the last accepted one.
  std::string shown;
  for (const auto& c : cases) {
    EXPECT_EQ(help.HandleLink(c.link), c.handled) << c.link;
    if (c.handled) shown = c.page;
    EXPECT_EQ(std::string(help.GetPage().CStr()), shown) << c.link;
  }
  EXPECT_FALSE(help.HandleLink(nullptr));
}

}  // namespace
