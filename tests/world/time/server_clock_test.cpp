// The running dedicated server, started as a child process on the sample content with a session
// that starts playing a mission after a few frames: the game clock stands still while the
// simulation gate is closed and then advances frame by frame with the game time.

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Frames of play to watch.
constexpr int kPlayingFrames = 40;

struct FrameLine {
  int frame = 0;
  int gate = 0;
  double clock = 0;
  int game = 0;
};

// The frame lines among the complete lines of `output`.
std::vector<FrameLine> FrameLines(const std::string& output) {
  std::vector<FrameLine> lines;
  size_t start = 0, end;
  while ((end = output.find('\n', start)) != std::string::npos) {
    FrameLine line;
    if (std::sscanf(output.substr(start, end - start).c_str(), "frame %d gate %d clock %lf game %d", &line.frame,
                    &line.gate, &line.clock, &line.game) == 4)
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

int OpenFrames(const std::vector<FrameLine>& lines) {
  int open = 0;
  for (const FrameLine& line : lines) open += line.gate != 0;
  return open;
}

// The reports the server wrote anywhere under `folder`.
std::string ReportsUnder(const fs::path& folder) {
  std::string report;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".RPT") {
      std::ifstream in(entry.path(), std::ios::binary);
      report.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return report;
}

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

  // With `sampleMission` the server also finds the sample missions and its configuration, which
  // starts the first of them.
  void Start(bool sampleMission = false) {
    std::vector<std::string> args = {SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + profiles_};
    if (sampleMission) {
      std::error_code ignored;
      fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", fs::path(run_) / "mpmissions", ignored);
      args.push_back("-config=" + (fs::path(SIM_CONTENT_DIR) / "server.cfg").string());
    }
    ASSERT_TRUE(child_.Start(args, run_, home_));
  }

  // Plays the missions of the run folder's own "mpmissions" by the server configuration at
  // `config`, with `environment` entries for the child.
  void StartWithConfig(const fs::path& config, const std::vector<std::string>& environment) {
    test_support::ChildStartOptions options;
    options.environment = environment;
    ASSERT_TRUE(child_.Start({SIM_SERVER_CLOCK_CHILD, "-server", "-profiles=" + profiles_, "-config=" + config.string()},
                             run_, home_, options));
  }
  const std::string& RunFolder() const { return run_; }
  // Reads until `done` answers true for the standard output so far, or the output ended.
  void ReadUntil(const std::function<bool(const std::string&)>& done, const std::string& what) {
    child_.WaitUntil(done, what);
  }
  std::string StandardOutput() const { return child_.Output(); }

  // Reads frame lines until `count` of them showed an open gate, or the output ended.
  std::vector<FrameLine> ReadUntilOpenFrames(int count) {
    child_.WaitUntil([count](const std::string& output) { return OpenFrames(FrameLines(output)) >= count; },
                     std::to_string(count) + " frames with an open gate");
    return FrameLines(child_.Output());
  }

  int Stop() {
    child_.Signal(SIGINT);
    return child_.Wait();
  }
  // Reads frame lines until the game time reached `ms`, or the output ended.
  std::vector<FrameLine> ReadUntilGameTime(int ms) {
    child_.WaitUntil(
        [ms](const std::string& output) {
          const std::vector<FrameLine> lines = FrameLines(output);
          return !lines.empty() && lines.back().game >= ms;
        },
        std::to_string(ms) + " ms of game time");
    return FrameLines(child_.Output());
  }
  std::string Output() const { return child_.Both(); }

private:
  std::string run_, home_, profiles_;
  test_support::ChildProgram child_;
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
  // Three seconds of play: the world's entity pass steps the mission's armed entities and
  // their weapons every step.
  const std::vector<FrameLine> lines = server.ReadUntilGameTime(3000);
  ASSERT_FALSE(lines.empty()) << server.Output();
  EXPECT_GE(lines.back().game, 3000) << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  const std::string report = ReportsUnder(dir.Path());
  EXPECT_NE(report.find("Mission sample.SampleIsland started"), std::string::npos) << report << server.Output();
  EXPECT_EQ(report.find("Missing addons detected:"), std::string::npos) << report;
  // Every sample class holds the keys its type loads, and each mission entity takes its type
  // from the type bank.
  EXPECT_EQ(report.find("No entry '"), std::string::npos) << report;
  EXPECT_EQ(report.find("Warning"), std::string::npos) << report;
  EXPECT_NE(report.find("Mission entity SampleSoldier: Soldier"), std::string::npos) << report;
  EXPECT_NE(report.find("Mission entity SampleTruck: Car"), std::string::npos) << report;
  // Every soldier holds the rifle with a full magazine; the truck carries no weapon.
  size_t soldiers = 0;
  for (size_t at = report.find("Mission entity SampleSoldier:"); at != std::string::npos;
       at = report.find("Mission entity SampleSoldier:", at + 1)) {
    const std::string line = report.substr(at, report.find('\n', at) - at);
    EXPECT_NE(line.find(", weapon SampleRifle, 30 rounds"), std::string::npos) << line;
    soldiers++;
  }
  EXPECT_GT(soldiers, 0u);
  // The weapon step ran on every frame of the mission without a report.
  EXPECT_EQ(report.find("Duplicate magazine"), std::string::npos) << report;
  EXPECT_EQ(report.find("Cannot use magazine"), std::string::npos) << report;
  EXPECT_EQ(report.find("Wrong weapon selection"), std::string::npos) << report;
  const size_t truck = report.find("Mission entity SampleTruck:");
  EXPECT_EQ(report.substr(truck, report.find('\n', truck) - truck).find(", weapon"), std::string::npos);
}

// The world runs its postponed events every frame on the server: what the session queued with a
// frame's messages runs in that frame, once.
TEST(ServerClock, TheServerRunsWhatTheSessionQueuedInTheSameFrame) {
  test_support::TempDir dir;
  ServerChild server(dir);
  server.Start(true);
  server.ReadUntilOpenFrames(12);
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  const std::string output = server.Output();
  std::vector<std::pair<int, int>> events;
  size_t start = 0, end;
  while ((end = output.find('\n', start)) != std::string::npos) {
    int queued = 0, ran = 0;
    if (std::sscanf(output.substr(start, end - start).c_str(), "event %d ran %d", &queued, &ran) == 2) {
      events.emplace_back(queued, ran);
    }
    start = end + 1;
  }
  ASSERT_GE(events.size(), 10u) << output;
  for (size_t i = 0; i < events.size(); i++) {
    EXPECT_EQ(events[i].first, events[i].second) << output;
    if (i > 0) {
      EXPECT_EQ(events[i].first, events[i - 1].first + 1) << output;  // each once, every frame
    }
  }
}

// The values of the watched variable the child wrote, frame by frame.
std::vector<std::string> WatchedValues(const std::string& output, const std::string& name) {
  std::vector<std::string> values;
  const std::string prefix = "variable " + name + " ";
  size_t start = 0, end;
  while ((end = output.find('\n', start)) != std::string::npos) {
    if (output.compare(start, prefix.size(), prefix) == 0) {
      values.push_back(output.substr(start + prefix.size(), end - start - prefix.size()));
    }
    start = end + 1;
  }
  return values;
}

// A multiplayer copy of the sample mission whose patrol soldier's init statement installs a
// "Killed" handler and then destroys him: the death queues the handler's event, and the world's
// postponed-event pass on the server runs it exactly once.
TEST(ServerClock, TheServerRunsAHandlerQueuedByAMissionInitStatementOnce) {
  test_support::TempDir dir;
  ServerChild server(dir);
  const fs::path missions = fs::path(server.RunFolder()) / "mpmissions";
  const fs::path mission = missions / "killed.SampleIsland";
  fs::create_directories(mission);
  std::string sqm;
  {
    std::ifstream in(fs::path(SIM_CONTENT_DIR) / "mpmissions" / "sample.SampleIsland" / "mission.sqm",
                     std::ios::binary);
    sqm.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The patrol is the one unit with id 2.
  const size_t patrol = sqm.find("id=2;");
  ASSERT_NE(patrol, std::string::npos);
  sqm.insert(patrol + 5,
             "\n\t\t\t\t\tinit=\"killedRuns = 0; this addEventHandler [\"\"Killed\"\", {killedRuns = killedRuns + 1}];"
             " this setDamage 1\";");
  std::ofstream(mission / "mission.sqm", std::ios::binary) << sqm;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions\n{\n\tclass Killed\n\t{\n\t\ttemplate = \"killed.SampleIsland\";"
                                             "\n\t};\n};\n";

  server.StartWithConfig(config, {"SIM_WATCH_VARIABLE=killedRuns"});
  // Twenty frames once the handler ran: time for a second, wrongful run.
  constexpr int kFramesAfter = 20;
  server.ReadUntil(
      [](const std::string& output) {
        const std::vector<std::string> values = WatchedValues(output, "killedRuns");
        size_t ran = 0;
        while (ran < values.size() && values[ran] == "0") ran++;
        return values.size() >= ran + kFramesAfter;
      },
      std::to_string(kFramesAfter) + " frames after the handler ran");
  EXPECT_EQ(server.Stop(), 0) << server.Output();

  const std::vector<std::string> values = WatchedValues(server.StandardOutput(), "killedRuns");
  ASSERT_GE(values.size(), static_cast<size_t>(kFramesAfter)) << server.Output();
  size_t ran = 0;
  while (ran < values.size() && values[ran] == "0") ran++;
  ASSERT_LT(ran, values.size()) << server.Output();
  // Once run, the count stays 1 on every later frame.
  const std::vector<std::string> after(values.begin() + static_cast<std::ptrdiff_t>(ran), values.end());
  EXPECT_EQ(after, std::vector<std::string>(after.size(), "1")) << server.Output();
  const std::string report = ReportsUnder(dir.Path());
  EXPECT_NE(report.find("Mission killed.SampleIsland started"), std::string::npos) << report << server.Output();
  EXPECT_EQ(report.find("Initialisation statement"), std::string::npos) << report;
}

}  // namespace
