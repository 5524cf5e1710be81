/*
 * Checks command line parsing from the bottom up: splitting a line into tokens, matching one token
 * against an option name, then searching a whole line. The searches find options inside quoted
 * tokens too, and a later value wins over an earlier one.
 */
#include "core/strings/command_line_scan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the tokens as strings, which stay valid on their own while the views do not own their
// text. The result of Next ends the loop, not an empty token, because a pair of quotes yields an
// empty token in mid-line.
std::vector<std::string> Tokens(std::string_view line) {
  std::vector<std::string> out;
  CommandLineTokenizer tokens(line);
  std::string_view token;
  while (tokens.Next(token)) out.emplace_back(token);
  return out;
}

TEST(CommandLineTokenizer, SplitsAtWhiteSpaceAndKeepsQuotedTokensWhole) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"game.exe -window", {"game.exe", "-window"}},
      {"  a\t\tb \r\n c  ", {"a", "b", "c"}},
      {"\"C:\\Program Files\\game.exe\" -x=1", {"C:\\Program Files\\game.exe", "-x=1"}},
      {"\"-name=Some Body\"next", {"-name=Some Body", "next"}},
      {"\"unterminated quote", {"unterminated quote"}},
      {"\"\" b", {"", "b"}},
      // A quote inside a token does not group: only a leading quote does.
      {"-password=\"a b\"", {"-password=\"a", "b\""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
  }
}

TEST(CommandLineScan, MatchesOptionsWithEitherSignAndWithoutCase) {
  std::string_view value;
  EXPECT_TRUE(MatchCommandLineValue("-malloc=system", "malloc", value));
  EXPECT_EQ(value, "system");
  EXPECT_TRUE(MatchCommandLineValue("/MALLOC=Tcm", "malloc", value));
  EXPECT_EQ(value, "Tcm");
  // An empty value still counts as a match; only the return value tells it from an option without
  // an equals sign.
  EXPECT_TRUE(MatchCommandLineValue("-maxmem=", "maxmem", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(MatchCommandLineValue("malloc=x", "malloc", value));    // no sign
  EXPECT_FALSE(MatchCommandLineValue("-mallocx=x", "malloc", value));  // longer name
  EXPECT_FALSE(MatchCommandLineValue("-malloc", "malloc", value));     // no value
  EXPECT_FALSE(MatchCommandLineValue("-", "malloc", value));

  EXPECT_TRUE(MatchCommandLineSwitch("-MV", "mv"));
  EXPECT_TRUE(MatchCommandLineSwitch("/mv", "mv"));
  // A switch has to be the whole token after its sign, so a value or a longer name rules it out.
  EXPECT_FALSE(MatchCommandLineSwitch("-mv=1", "mv"));
  EXPECT_FALSE(MatchCommandLineSwitch("-mvx", "mv"));
}

TEST(CommandLineScan, FindsLastValueAndSwitchesInWholeLine) {
  std::string_view value;
  const char* line = "game -maxmem=512 \"-name=A B\" /MaxMem=1000 -mv";
  ASSERT_TRUE(FindCommandLineValue(line, "maxmem", value));
  EXPECT_EQ(value, "1000");
  // The quotes enclose the whole option, so its token is -name=A B and the value keeps its space.
  ASSERT_TRUE(FindCommandLineValue(line, "name", value));
  EXPECT_EQ(value, "A B");
  EXPECT_FALSE(FindCommandLineValue(line, "malloc", value));
  EXPECT_TRUE(HasCommandLineSwitch(line, "mv"));
  EXPECT_FALSE(HasCommandLineSwitch(line, "window"));
}

}  // namespace
