/*
 * Builds help pages from type and command records and compares them with stored HTML files, then
 * checks the markup, link and escaping helpers one at a time. The fixture fills a game state of
 * its own with a type and commands chosen to cover several page forms. Pages and links look names
 * up in that state, so what is registered decides which references become links.
 */
#include "script/docs/help_pages.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "script/docs/description_parser.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/types/game_type.hpp"

namespace {

// Placeholders for the function a record must carry. The three differ in the number of operands:
// none for a nular command, one for a function, two for an operator. The tests only read the
// records and evaluate nothing.
GameValue& Unused(GameValue& result, GameState&) { return result; }
GameValue& UnusedF(GameValue& result, GameState&, const GameValue&) { return result; }
GameValue& UnusedO(GameValue& result, GameState&, const GameValue&, const GameValue&) { return result; }

// One engine-like type beside the core ones. Its order is past the core records'.
GameTypeType kTarget{"TARGET", nullptr, "target", "Target",
                     "A unit as seen by a <t>SIDE</t>, tested with <f>KnowsTarget</f> (not <f>noSuchCommand</f>)."
                     "<br>Kept until <i>forgotten</i>.",
                     "Sensors & AI", 100};

// A game state of its own with the core set and a few documented commands.
class HelpPages : public ::testing::Test {
protected:
  HelpPages() {
    // The type is added to this fixture's state and not to the global one, so the global commands
    // stay unchanged. The knowsTarget and <&> records below refer to it as an operand type.
    state.AddType(&kTarget);
    const GameType target(&kTarget);
    state.NewNular(NularCommandRecord(SCALAR, "targetCount", Unused,
                                      "How many targets <f>knowsTarget</f> can be asked about.", "_n = targetCount",
                                      "3", "", "", "Sensors"));
    state.NewFunction(FunctionCommandRecord(BOOL, "knowsTarget", UnusedF, target, "target",
                                            "True when the <t>TARGET</t> is known.", "knowsTarget _t", "", "1.0",
                                            "2.0", "Sensors"));
    // The sparse case: two possible result types and nearly all texts empty, so the page has to
    // cope with absent parts.
    state.NewFunction(FunctionCommandRecord(SCALAR | STRING, "describe", UnusedF, ANY, "", "", "", "", "", "",
                                            "Default"));
    // The name consists of characters that are special in HTML, and the description uses many of
    // the markup tags at once.
    state.NewOperator(OperatorCommandRecord(SCALAR, "<&>", 5, UnusedO, ARRAY, target, "", "target \"near\"",
                                            "Joins <ar>left</ar> and <cl>right</cl><nibr>then<tab>waits "
                                            "<b>briefly</b> &amp; returns.",
                                            "[1] <&> _t", "'done'", "", "", "Operators"));
  }

  // The lookup result is used without a check, so the key must name a registered function. The
  // reference points into state and is valid only as long as the fixture.
  const FunctionCommandRecord& Function(const char* key) { return state.FindFunction(key)->_overloads[0]; }

  GameState state;
};

std::string ReadGolden(const std::string& name) {
  // Opened in binary mode so that line ends are compared as stored. A missing file is not an error
  // here but gives an empty string.
  std::ifstream in(std::string(SCRIPT_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  // Drops a single final newline, so a golden file may end in one although the page does not.
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST_F(HelpPages, MatchGoldenFiles) {
  const struct {
    const char* golden;
    std::function<RStringCT()> page;
  } cases[] = {
      {"type_bool.html", [&] { return TypePage(GTypeBool, state); }},
      {"type_target.html", [&] { return TypePage(kTarget, state); }},
      {"nular_target_count.html", [&] { return NularPage(*state.FindNular("targetcount"), state); }},
      {"function_knows_target.html", [&] { return FunctionPage(Function("knowstarget"), state); }},
      {"function_describe.html", [&] { return FunctionPage(Function("describe"), state); }},
      {"operator_join.html", [&] { return OperatorPage(state.FindOperator("<&>")->_overloads[0], state); }},
  };
  for (const auto& c : cases) {
    const std::string expected = ReadGolden(c.golden);
    // Catches a missing golden file by name before its empty text is compared with a page.
    ASSERT_FALSE(expected.empty()) << c.golden;
    EXPECT_EQ(std::string(c.page().CStr()), expected) << c.golden;
  }
}

// A command that is not found disappears together with its text, so a<f>missing</f>b becomes ab,
// while an unknown type still gets its link. Link texts keep the spelling of the markup, though
// the lookup ignores case. Tags without a meaning here, such as u or a capital B, are dropped and
// their text stays. br indents the new line by three spaces, nibr does not.
TEST_F(HelpPages, DescriptionMarkup) {
  const struct {
    const char* markup;
    const char* html;
  } cases[] = {
      {"Boolean (<f>true</f> or <f>false</f>).",
       "Boolean (<a href=\"nular:true\">true</a> or <a href=\"nular:false\">false</a>)."},
      {"See <t>ARRAY</t>", "See <a href=\"type:ARRAY\">ARRAY</a>"},
      {"<t>NOSUCHTYPE</t>", "<a href=\"type:NOSUCHTYPE\">NOSUCHTYPE</a>"},
      {"<f>TargetCount</f>, <f>DESCRIBE</f>, <f>&lt;&amp;&gt;</f>",
       "<a href=\"nular:TargetCount\">TargetCount</a>, <a href=\"function:DESCRIBE:0\">DESCRIBE</a>, "
       "<a href=\"operator:<&>:0\"><&></a>"},
      {"a<f>missing</f>b", "ab"},
      {"<ar>x</ar><cl>y</cl><u>z</u><B>w</B>", "xyzw"},
      {"1<br>2<nibr>3<tab>4", "1<br>&nbsp;&nbsp;&nbsp;2<br>3&nbsp;&nbsp;&nbsp;4"},
      // One level only: <b> inside <f> still writes its tags, and the text stays a link.
      {"<f><b>true</b></f>", "<b><a href=\"nular:true\">true</a></b>"},
      // Malformed markup keeps what was written before it.
      {"kept <b>bold", "kept <b>bold"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(ParseDescription(c.markup, state).CStr()), c.html) << c.markup;
  }
}

TEST_F(HelpPages, LinksAndEscaping) {
  EXPECT_STREQ(EscapeHtml("a\"b&c'd<e>f").CStr(), "a&quot;b&amp;c&apos;d&lt;e&gt;f");
  EXPECT_STREQ(TypeLinks(GameType(), false, state).CStr(), "");
  // With the flag set, the two types shrink to one plain lower-case name. Without it each type
  // gets a link, Number before Array, although the mask names ARRAY first.
  EXPECT_STREQ(TypeLinks(ARRAY | SCALAR, true, state).CStr(), "number");
  EXPECT_STREQ(TypeLinks(ARRAY | SCALAR, false, state).CStr(),
               "<a href=\"type:SCALAR\">Number</a>, <a href=\"type:ARRAY\">Array</a>");
  // The link keeps the caller's spelling, and an unknown command gives an empty string, not a dead
  // link.
  EXPECT_STREQ(CommandLink("KNOWSTARGET", state).CStr(), "function:KNOWSTARGET:0");
  EXPECT_STREQ(CommandLink("noSuchCommand", state).CStr(), "");
  // The global state's own core set answers the same way.
  EXPECT_STREQ(CommandLink("pi").CStr(), "nular:pi");
}

}  // namespace
