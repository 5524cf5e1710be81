/*
 * Writes through a NetLogger into a temporary file, then checks the text for the start and stop
 * lines, the time prefix, the muted line and the cut of an overlong one.
 */
#include "app/net_logger.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

void Log(NetLogger& logger, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logger.LogV(format, args);
  va_end(args);
}

TEST(NetLogger, WritesTimedLinesOnlyWhileEnabledAndCutsLongLines) {
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions recorder;  // keeps the debugger copies quiet
  std::string path = (dir.Path() / "net.log").string();
  {
    // The logger is destroyed at the end of this block, so its stop line is in the file before the
    // read.
    NetLogger logger(7, path.c_str());
    logger.SetEnabled(false);
    Log(logger, "hidden");
    logger.SetEnabled(true);
    Log(logger, "peer %d joined", 3);
    Log(logger, "%s", std::string(700, 'x').c_str());
  }
  std::string text = dir.ReadFile("net.log");
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  // Searching backwards from position 0 can only match at the very start.
  EXPECT_EQ(text.rfind("    0.000: NetLogger: start - ", 0), 0u) << text;
  EXPECT_NE(text.find(": Clk(1000000)\n"), std::string::npos);
  size_t joined = text.find(": peer 3 joined\n");
  ASSERT_NE(joined, std::string::npos);
  EXPECT_EQ(text[joined - 4], '.');  // "%9.3f" seconds before it
  size_t longLine = text.find("xxx");
  ASSERT_NE(longLine, std::string::npos);
  size_t start = text.rfind('\n', longLine) + 1;
  size_t end = text.find('\n', longLine);
  // The 11-character time prefix and the "\n" leave room for 499 of the 700 x's.
  EXPECT_EQ(end - start + 1, 511u);  // the whole line with its "\n"
  EXPECT_NE(text.find("NetLogger: stop - "), std::string::npos);
}

}  // namespace
