/*
 * Runs small system programs through ChildProcess and checks exit codes, argument passing, working
 * folder, timeouts, killing, refused starts and moves. A test starts a child, waits with a limit
 * in milliseconds so that a hang becomes a failure, and only then reads the exit code or the files
 * the child wrote. Link opening is checked only for refusals, and the last test follows an
 * abandoned child through /proc.
 */
#include "platform/os/process.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/last_error.hpp"
#include "support/temp_dir.hpp"

namespace {

using platform::ChildProcess;
using test_support::TempDir;

struct ExitCase {
  const char* program;
  std::vector<std::string> args;
  int exitCode;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.program;
  // Brackets keep argument borders visible, so one argument with a space does not look like two.
  for (const std::string& arg : c.args) *os << " [" << arg << "]";
}

class ChildExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ChildExitTest, ReportsTheExitCode) {
  const ExitCase& c = GetParam();
  ChildProcess child;
  ASSERT_TRUE(child.Start(c.program, c.args));
  EXPECT_GT(child.Id(), 0);
  ASSERT_EQ(child.Wait(10000), ChildProcess::WaitResult::Finished);
  EXPECT_EQ(child.ExitCode(), c.exitCode);
  EXPECT_FALSE(child.IsRunning());
  // The exit status can be collected from the system only once, so the object has to remember it
  // for later waits.
  EXPECT_EQ(child.Wait(0), ChildProcess::WaitResult::Finished);  // asking again is fine
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildExitTest,
                         ::testing::Values(ExitCase{"/bin/true", {}, 0}, ExitCase{"/bin/false", {}, 1},
                                           ExitCase{"/bin/sh", {"-c", "exit 3"}, 3},
                                           ExitCase{"sh", {"-c", "exit 4"}, 4}));  // found on the program path

TEST(ChildProcess, PassesArgumentsWithoutInterpretingThem) {
  TempDir dir;
  ChildProcess child;
  // The script prints its arguments one per field; nothing of ours expands or splits them.
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "printf '%s|' \"$@\" > out.txt", "sh", "a b", "*", "$HOME", ""},
                          dir.Str()));
  ASSERT_EQ(child.Wait(10000), ChildProcess::WaitResult::Finished);
  EXPECT_EQ(child.ExitCode(), 0);
  // The word sh after the script becomes $0, so "$@" begins at a b, which stays one field; * and
  // $HOME arrive as literal text.
  EXPECT_EQ(dir.ReadFile("out.txt"), "a b|*|$HOME||");
}

TEST(ChildProcess, RunsInTheGivenWorkingFolder) {
  TempDir dir;
  ChildProcess child;
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "pwd -P > where.txt"}, dir.Str()));
  ASSERT_EQ(child.Wait(10000), ChildProcess::WaitResult::Finished);
  // pwd -P prints the path with symbolic links resolved, so the expected path is made canonical
  // too.
  EXPECT_EQ(dir.ReadFile("where.txt"), std::filesystem::canonical(dir.Path()).string() + "\n");
}

TEST(ChildProcess, TimesOutThenKillEndsIt) {
  ChildProcess child;
  ASSERT_TRUE(child.Start("/bin/sleep", {"5"}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(child.Wait(50), ChildProcess::WaitResult::Timeout);
  EXPECT_TRUE(child.IsRunning());
  // While the child runs there is no exit code yet, and -1 stands for that.
  EXPECT_EQ(child.ExitCode(), -1);
  ASSERT_TRUE(child.Kill());
  ASSERT_EQ(child.Wait(-1), ChildProcess::WaitResult::Finished);
  // The sleep would take 5 seconds; finishing in under 4 shows that Kill ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  // Death by a signal is reported as 128 plus its number, here 128 + 9 for SIGKILL.
  EXPECT_EQ(child.ExitCode(), 137);
}

TEST(ChildProcess, RefusesWhatCannotRun) {
  TempDir dir;
  ChildProcess child;
  EXPECT_FALSE(child.Start(dir.Str() + "/no-such-program", {}));
  EXPECT_EQ(platform::LastError(), platform::OsError::FileNotFound);
  EXPECT_FALSE(child.Start("", {}));
  // The program exists but the folder does not, and Start itself must report that rather than
  // leave it to an exit code.
  EXPECT_FALSE(child.Start("/bin/true", {}, dir.Str() + "/no-such-folder"));
  // After failed starts the object holds no child, so there is nothing to wait for or kill, yet it
  // can still start one below.
  EXPECT_EQ(child.Wait(0), ChildProcess::WaitResult::Failed);
  EXPECT_FALSE(child.Kill());

  ASSERT_TRUE(child.Start("/bin/true", {}));
  EXPECT_FALSE(child.Start("/bin/true", {}));  // one child per object
  EXPECT_EQ(child.Wait(10000), ChildProcess::WaitResult::Finished);
}

TEST(ChildProcess, MovesOwnershipOfTheChild) {
  ChildProcess first;
  ASSERT_TRUE(first.Start("/bin/sh", {"-c", "exit 9"}));
  ChildProcess second = std::move(first);
  // The moved-from object answers like one that never started a child; only second may collect the
  // exit code.
  EXPECT_EQ(first.Wait(0), ChildProcess::WaitResult::Failed);
  ASSERT_EQ(second.Wait(10000), ChildProcess::WaitResult::Finished);
  EXPECT_EQ(second.ExitCode(), 9);
}

TEST(OpenUrl, RefusesAnythingButPlainWebLinks) {
  for (const char* url : {"", "file:///etc/passwd", "-h", "javascript:alert(1)", "http://", "ftp://host/x",
                          "http://host/a\nb", "mailto:x@y"}) {
    // Each link must be turned down with InvalidParameter, among them a web scheme without a host
    // and one with a line break inside.
    EXPECT_FALSE(platform::OpenUrl(url)) << url;
    EXPECT_EQ(platform::LastError(), platform::OsError::InvalidParameter) << url;
  }
}

}  // namespace

namespace {

// The state letter of /proc/<pid>/stat ('Z' for a zombie), or 0 when the process is gone.
char ProcessState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // The file cannot be opened once the process is gone, so the read fails and 0 is returned.
  if (!std::getline(stat, line)) return 0;
  // The program name stands in parentheses and may itself hold spaces or ')', so the last ')' is
  // the one that ends it; the state letter follows after one space, at close + 2.
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

}  // namespace

// A child let go while it runs is no one's to wait for: once it has ended, the next child
// started reaps it, so it does not stay a zombie; no thread is left waiting for it.
TEST(ChildProcess, AChildLetGoIsReapedWhenTheNextStarts) {
  int pid = -1;
  {
    // The object goes out of scope with its child still asleep; letting go neither kills the child
    // nor waits for it.
    ChildProcess child;
    ASSERT_TRUE(child.Start("/bin/sleep", {"30"}));
    pid = child.Id();
  }
  // End it now, without waiting for it.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  while (ProcessState(pid) != 'Z') std::this_thread::yield();
  ChildProcess next;
  ASSERT_TRUE(next.Start("/bin/true", {}));
  // Checked right after Start returns, so the reaping has to happen inside that call.
  EXPECT_EQ(ProcessState(pid), 0) << "the ended child stays a zombie";
  ASSERT_EQ(next.Wait(10000), ChildProcess::WaitResult::Finished);
}
