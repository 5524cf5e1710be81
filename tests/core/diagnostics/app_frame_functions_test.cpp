#include "core/diagnostics/app_frame_functions.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records what ShowTextF receives, for the multi-line display.
class ShowTextRecorder : public AppFrameFunctions {
public:
  ShowTextRecorder() : previous_(GFrameFunctions) { GFrameFunctions = this; }
  ~ShowTextRecorder() override { GFrameFunctions = previous_; }

  int ShowTextF(int* handle, int channel, int milliseconds, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    shown.emplace_back(handle, buffer);
    return 0;
  }

  std::vector<std::pair<int*, std::string>> shown;

private:
  AppFrameFunctions* previous_;
};

TEST(AppFrameFunctions, BaseObjectSwallowsMessagesAndAnswersNeutrally) {
  ASSERT_EQ(GFrameFunctions, BaseFrameFunctions());
  ReportMessage("r %d", 1);
  LogMessage("l");
  WarningMessage("w");
  SeverityMessage(3, "s");
  ErrorMessage("e");  // the base has no fatal path
  FormatReportMessage("f");
  ShowDiagTextF(500, "Limit FPS %d", 30);
  int handle = -1;
  EXPECT_EQ(ShowTextF(&handle, 0, 100, "x"), 0);
  EXPECT_EQ(AppTickCount(), 0u);
  std::string line = "stale";
  GFrameFunctions->GetCommandLine(line);
  EXPECT_TRUE(line.empty());
}

// Registers this thread as the main one and checks what IsMainThread answers before and after;
// prints each failed check and returns their number.
int RegistrationFailures() {
  int failed = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "failed: %s\n", what);
      ++failed;
    }
  };
  bool otherBefore = false;
  bool otherAfter = true;
  std::thread([&] { otherBefore = IsMainThread(); }).join();
  check(GFrameFunctions->GetMainThreadId() == 0, "no main thread recorded at first");
  check(IsMainThread(), "this thread counts as main before registration");
  check(otherBefore, "any thread counts as main before registration");

  const uint32_t id = GFrameFunctions->SetMainThread();
  check(id != 0, "registration gives a thread id");
  check(GFrameFunctions->GetMainThreadId() == id, "the id is recorded");
  check(IsMainThread(), "the registering thread is main");
  check(IsMainThreadId(id), "its id is the main id");
  check(!IsMainThreadId(id + 1), "another id is not");
  std::thread([&] { otherAfter = IsMainThread(); }).join();
  check(!otherAfter, "another thread is not main after registration");
  return failed;
}

// A process registers its main thread once and never forgets it, so the registration is made
// in a child process started afresh for this test: this process keeps the state every other
// test (and a repeated run of this one) expects.
TEST(AppFrameFunctions, MainThreadIdentityFollowsRegistration) {
  const uint32_t recorded = GFrameFunctions->GetMainThreadId();
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process, not a fork of this one
  EXPECT_EXIT(std::exit(RegistrationFailures()), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  EXPECT_EQ(GFrameFunctions->GetMainThreadId(), recorded);  // nothing reached this process
}

TEST(AppFrameFunctions, CheckThreadOwnerClaimsFreeOwnerOnly) {
  uint32_t owner = 0;
  EXPECT_TRUE(CheckThreadOwner(owner));
  EXPECT_NE(owner, 0u);
  EXPECT_TRUE(CheckThreadOwner(owner));
  bool other = true;
  std::thread([&] { other = CheckThreadOwner(owner); }).join();
  EXPECT_FALSE(other);
}

TEST(ShowTextLines, CutsAtLineFeedsAndWhiteSpaceAndFillsLastHandle) {
  ShowTextRecorder recorder;
  int handles[3] = {-1, -1, -1};
  const std::string word79(79, 'a');
  const std::string long90(90, 'b');
  // Piece 1 ends at the LF; piece 2 at the blank after 79 characters; piece 3 is cut after 80
  // characters; the rest (10 characters) is the final piece.
  std::string text = "first\n" + word79 + " " + long90;
  ShowTextLines(1000, text.c_str(), handles, 3);
  ASSERT_EQ(recorder.shown.size(), 4u);
  EXPECT_EQ(recorder.shown[0], std::make_pair(&handles[0], std::string("first")));
  EXPECT_EQ(recorder.shown[1], std::make_pair(&handles[1], word79));
  EXPECT_EQ(recorder.shown[2], std::make_pair(&handles[2], std::string(80, 'b')));
  EXPECT_EQ(recorder.shown[3], std::make_pair(&handles[2], std::string(10, 'b')));

  recorder.shown.clear();
  ShowTextLines(1000, "short", handles, 3);  // one piece: always the last handle
  ASSERT_EQ(recorder.shown.size(), 1u);
  EXPECT_EQ(recorder.shown[0], std::make_pair(&handles[2], std::string("short")));

  recorder.shown.clear();
  ShowTextLines(1000, "x", handles, 0);
  EXPECT_TRUE(recorder.shown.empty());
}

}  // namespace
