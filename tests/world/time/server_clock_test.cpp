// The running dedicated server, started as a child process on the sample content with a session
// that starts playing a mission after a few frames: the game clock stands still while the
// simulation gate is closed and then advances frame by frame with the game time.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// A guard against a hung child only; no assertion rests on how long anything takes.
constexpr int kGuardSeconds = 120;
// Frames of play to watch.
constexpr int kPlayingFrames = 40;

struct FrameLine {
  int frame = 0;
  int gate = 0;
  double clock = 0;
  int game = 0;
};

class ServerChild {
public:
  explicit ServerChild(const test_support::TempDir& dir) {
    fs::create_directories(dir.Path() / "run");
    fs::create_directories(dir.Path() / "home");
    std::error_code ignored;
    fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", dir.Path() / "run" / "dta", ignored);
    run_ = (dir.Path() / "run").string();
    home_ = (dir.Path() / "home").string();
    profiles_ = (dir.Path() / "profiles").string();
  }
  ~ServerChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // With `sampleMission` the server also finds the sample missions and its configuration, which
  // starts the first of them.
  void Start(bool sampleMission = false) {
    std::vector<std::string> args = {SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + profiles_};
    if (sampleMission) {
      std::error_code ignored;
      fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", fs::path(run_) / "mpmissions", ignored);
      args.push_back("-config=" + (fs::path(SIM_CONTENT_DIR) / "server.cfg").string());
    }
    pid_ = test_support::StartChildProgram(args, run_, home_, out_);
    ASSERT_GE(pid_, 0);
  }

  // Reads frame lines until `count` of them showed an open gate, or the output ended.
  std::vector<FrameLine> ReadUntilOpenFrames(int count) {
    std::vector<FrameLine> lines;
    std::string pending;
    int open = 0;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
    while (open < count && std::chrono::steady_clock::now() < guard) {
      struct pollfd fd = {out_, POLLIN, 0};
      if (poll(&fd, 1, 1000) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output_.append(buffer, static_cast<size_t>(n));
      pending.append(buffer, static_cast<size_t>(n));
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        FrameLine line;
        if (std::sscanf(pending.substr(0, end).c_str(), "frame %d gate %d clock %lf game %d", &line.frame, &line.gate,
                        &line.clock, &line.game) == 4) {
          lines.push_back(line);
          if (line.gate) open++;
        }
        pending.erase(0, end + 1);
      }
    }
    return lines;
  }

  int Stop() {
    kill(pid_, SIGINT);
    char buffer[4096];
    while (true) {
      const ssize_t n = read(out_, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output_.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    const pid_t pid = pid_;
    pid_ = -1;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& Output() const { return output_; }

private:
  std::string run_, home_, profiles_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

TEST(ServerClock, TheClockAdvancesFrameByFrameWhileTheSimulationGateIsOpen) {
  test_support::TempDir dir;
  ServerChild server(dir);
  server.Start();
  const std::vector<FrameLine> lines = server.ReadUntilOpenFrames(kPlayingFrames);
  EXPECT_EQ(server.Stop(), 0) << server.Output();

  // Each line holds what the previous frame left: the clock moves in a frame exactly when the
  // gate was open in it, by that frame's game time.
  int open = 0, closed = 0;
  ASSERT_GE(lines.size(), 2u) << server.Output();
  for (size_t i = 1; i < lines.size(); i++) {
    const FrameLine& before = lines[i - 1];
    const FrameLine& after = lines[i];
    ASSERT_EQ(after.frame, before.frame + 1) << server.Output();
    const double clockStep = after.clock - before.clock;
    const double gameStep = (after.game - before.game) / 1000.0;
    if (before.gate) {
      open++;
      EXPECT_GE(clockStep, 0.0) << "frame " << after.frame;
      // The game time is kept in whole milliseconds per step; the clock is not.
      EXPECT_NEAR(clockStep, gameStep, 0.0011) << "frame " << after.frame;
    } else {
      closed++;
      EXPECT_EQ(clockStep, 0.0) << "frame " << after.frame;
      EXPECT_EQ(gameStep, 0.0) << "frame " << after.frame;
    }
  }
  EXPECT_GT(closed, 0);  // before the mission played
  EXPECT_GE(open, kPlayingFrames - 1);
  EXPECT_GT(lines.back().clock, lines.front().clock);  // and it did move
}

// The sample mission starts cleanly on the sample data: the report names the mission's start
// and no add-on it lacks.
TEST(ServerClock, TheSampleMissionStartsWithoutMissingAddons) {
  test_support::TempDir dir;
  ServerChild server(dir);
  server.Start(true);
  server.ReadUntilOpenFrames(1);
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  std::string report;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.Path())) {
    if (entry.is_regular_file() && entry.path().extension() == ".RPT") {
      std::ifstream in(entry.path(), std::ios::binary);
      report.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  EXPECT_NE(report.find("Mission sample.SampleIsland started"), std::string::npos) << report << server.Output();
  EXPECT_EQ(report.find("Missing addons detected:"), std::string::npos) << report;
}

}  // namespace
