// The message box's text broken into the lines its panel holds: nothing of the text is lost
// while it fits, and a text too long for the panel says so on its last line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/displays/message_box_drawing.hpp"

namespace {

// One unit of width a character.
float Characters(const std::string& s) { return static_cast<float>(s.size()); }

TEST(MessageBoxDrawing, TextIsBrokenAtSpacesIntoLinesThatFitAndLongWordsBetweenCharacters) {
  struct Case {
    const char* text;
    float width;
    size_t maxLines;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", 10.0f, 4, {}},
      {"one", 10.0f, 4, {"one"}},
      {"aa bb cc", 5.0f, 4, {"aa bb", "cc"}},
      // Runs of spaces are one break.
      {"  aa   bb  ", 5.0f, 4, {"aa bb"}},
      // A path wider than the line goes out in pieces, none of it lost.
      {"at /a/very/long/path end", 6.0f, 8, {"at", "/a/ver", "y/long", "/path", "end"}},
      // More than the panel holds: the last line shown ends in "...".
      {"aa bb cc dd", 2.0f, 2, {"aa", "bb..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BreakTextIntoLines(c.text, c.width, c.maxLines, Characters), c.lines);
  }
}

}  // namespace
