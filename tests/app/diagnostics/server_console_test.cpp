#include "app/diagnostics/server_console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "app/shell_services.hpp"

namespace {

std::vector<std::string> Lines(const std::vector<std::string>& chunks, bool finish, uint32_t* truncated = nullptr) {
  std::vector<std::string> lines;
  ConsoleLineReader reader([&](std::string_view line) { lines.emplace_back(line); });
  for (const std::string& chunk : chunks) reader.Feed(chunk.data(), chunk.size());
  if (finish) reader.Finish();
  if (truncated) *truncated = reader.Truncated();
  return lines;
}

TEST(ConsoleLineReader, CutsLinesAcrossChunksAndLineEnds) {
  struct Case {
    std::vector<std::string> chunks;
    bool finish;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"one\ntwo\n"}, false, {"one", "two"}},
      {{"o", "ne\r", "\ntw", "o"}, false, {"one"}},      // CR LF split over chunks; "two" not ended
      {{"o", "ne\r", "\ntw", "o"}, true, {"one", "two"}},  // the end of input ends the last line
      {{"\n\n"}, false, {"", ""}},
      {{"a\rb\n"}, false, {"a?b"}},                       // a lone CR is a control character
      {{std::string("x\x1b[2Jy\t\x7f\n")}, false, {"x?[2Jy\t?"}},
      {{std::string("z\0w\n", 4)}, false, {"z?w"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.chunks, c.finish), c.lines) << c.chunks[0];
}

TEST(ConsoleLineReader, LongLineIsCutAndItsRestDropped) {
  const std::string longLine(kMaxConsoleLine + 500, 'a');
  uint32_t truncated = 0;
  const std::vector<std::string> lines = Lines({longLine + "\nnext\n"}, false, &truncated);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(kMaxConsoleLine, 'a'));
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(truncated, 1u);
  // A line of exactly the limit is whole.
  EXPECT_EQ(Lines({std::string(kMaxConsoleLine, 'b') + "\n"}, false, &truncated),
            std::vector<std::string>{std::string(kMaxConsoleLine, 'b')});
  EXPECT_EQ(truncated, 0u);
  // Carriage returns inside a full line count to the limit too.
  const std::vector<std::string> cut = Lines({std::string(kMaxConsoleLine, 'c') + "\r\r\r\nok\n"}, false, &truncated);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].size(), kMaxConsoleLine);
  EXPECT_EQ(cut[1], "ok");
  EXPECT_EQ(truncated, 1u);
}

TEST(ServerConsole, QueueKeepsTheNewestLinesUpToItsLimit) {
  std::vector<std::string> drained;
  TakeConsoleInput(drained);
  for (size_t i = 0; i < kMaxQueuedConsoleLines + 3; ++i) QueueConsoleInput(std::to_string(i));
  std::vector<std::string> lines;
  TakeConsoleInput(lines);
  ASSERT_EQ(lines.size(), kMaxQueuedConsoleLines);
  EXPECT_EQ(lines.front(), "3");
  EXPECT_EQ(lines.back(), std::to_string(kMaxQueuedConsoleLines + 2));
}

TEST(ServerConsole, LineHasTheTimePrefixAndNoControlCharacters) {
  EXPECT_EQ(FormatConsoleLine(7, 5, 9, "Player \x1b]0;x\x07 connected"), " 7:05:09 Player ?]0;x? connected");
  EXPECT_EQ(FormatConsoleLine(23, 59, 0, ""), "23:59:00 ");
  // Only a dedicated server has a console.
  const bool server = IsDedicatedServer();
  SetDedicatedServer(false);
  EXPECT_EQ(ConsoleMessage("%s", "not shown"), 0);
  SetDedicatedServer(server);
}

TEST(ServerConsole, TitleShowsPlayersSafely) {
  EXPECT_EQ(ServerConsoleTitle(ConsoleTitleState()), "Vexa 2 Ostrand");
  ConsoleTitleState state;
  state.playerCount = 3;
  state.hasPlayers = 1;
  state.firstPlayer = "Ann\x1b";
  EXPECT_EQ(ServerConsoleTitle(state), "Vexa 2 Ostrand - 3 players (Ann?)");
}

TEST(Clipboard, TextRoundTripsAndEmptyTextIsEmpty) {
  CopyTextToClipboard("abc", 3);
  EXPECT_STREQ(PasteTextFromClipboard().CStr(), "abc");
  CopyTextToClipboard("ignored", 0);
  EXPECT_STREQ(PasteTextFromClipboard().CStr(), "");
  const std::u16string wide = u"\u010Ce\u0161";
  CopyWideTextToClipboard(wide.data(), wide.size());
  EXPECT_EQ(PasteWideTextFromClipboard(), wide);
  // A file that cannot be created still fills the clipboard.
  SaveAndCopyText("kept", 4, "/nonexistent-folder/clip.txt");
  EXPECT_STREQ(PasteTextFromClipboard().CStr(), "kept");
}

TEST(AnimTweaker, SelectsCyclicallyAndClampsToFiniteLimits) {
  AnimTweaker tweaker;
  tweaker.SelectNext();
  EXPECT_EQ(tweaker.Current(), -1);
  tweaker.SetParameters({{"door", 0.5f}, {"hatch", 0.0f}}, [](const std::string& name, float* low, float* high) {
    if (name == "door") {
      *low = 0;
      *high = 1;
    }
  });
  tweaker.SelectPrevious();
  EXPECT_EQ(tweaker.Current(), 1);
  tweaker.SelectNext();
  EXPECT_EQ(tweaker.Current(), 0);
  tweaker.Adjust(2.0f);
  EXPECT_FLOAT_EQ(tweaker.Parameters()[0].value, 1.0f);
  tweaker.SelectNext();
  tweaker.Adjust(-7.5f);
  EXPECT_FLOAT_EQ(tweaker.Parameters()[1].value, -7.5f);
}

}  // namespace
