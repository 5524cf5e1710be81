// The running dedicated server, started as a child process on the sample content with a session
// that starts playing a mission after a few frames: the game clock stands still while the
// simulation gate is closed and then advances frame by frame with the game time.

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/files/param_file.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/init/init_fixture.hpp"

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
  // Every unit's voice type names a class of CfgVoiceTypes.
  EXPECT_EQ(report.find("Speaker "), std::string::npos) << report;
  EXPECT_NE(report.find("Mission entity SampleSoldier: Soldier"), std::string::npos) << report;
  EXPECT_NE(report.find("Mission entity SampleTruck: Car"), std::string::npos) << report;
  // Every soldier holds the rifle with a full magazine.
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
  // The truck's own weapon slot is its horn, which takes no magazine.
  const size_t truck = report.find("Mission entity SampleTruck:");
  EXPECT_NE(report.substr(truck, report.find('\n', truck) - truck).find(", weapon SampleHorn, 0 rounds"),
            std::string::npos);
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

// A multiplayer mission whose soldier's init drops one particle that lives 1000 s and makes a
// particle source given its particles and a rate of 20 a second, as a client's mission would.
const char* const kParticleSourceMission =
    "version=11;\n"
    "class Mission\n{\n"
    " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.3;\n  hour=11;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=1;\n  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,870};\n     id=0;\n     side=\"WEST\";\n"
    "     vehicle=\"SampleSoldier\";\n     player=\"PLAY CDG\";\n     leader=1;\n"
    "     init=\"drop [\"\"samples\\core\\cloudletbasic\"\", \"\"\"\", \"\"Billboard\"\", 0, 1000, [1212, 860, 1.2],"
    " [0, 0, 0], 0, 1, 0.784314, 0, [2], [[0.55, 0.55, 0.55, 1]], [0], 0, 0, \"\"\"\", \"\"\"\", \"\"\"\"];"
    " source = \"\"#particlesource\"\" createVehicle [1208, 860, 0];"
    " source setParticleParams [\"\"samples\\core\\cloudletbasic\"\", \"\"\"\", \"\"Billboard\"\", 0, 1000,"
    " [0, 0, 1.2], [0, 0, 0], 0, 1, 0.784314, 0, [1.5], [[0.35, 0.35, 0.35, 1]], [0], 0, 0, \"\"\"\", \"\"\"\","
    " \"\"\"\"]; source setDropInterval 0.05\";\n"
    "    };\n   };\n  };\n };\n};\n";

// The dedicated server draws nothing, so a particle source there emits nothing: only the
// dropped particle is in the world, frame after frame.
TEST(ServerClock, AParticleSourceOnTheServerEmitsNothing) {
  test_support::TempDir dir;
  ServerChild server(dir);
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / "particles.SampleIsland";
  fs::create_directories(mission);
  std::ofstream(mission / "mission.sqm", std::ios::binary) << kParticleSourceMission;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary)
      << "class Missions\n{\n\tclass Played\n\t{\n\t\ttemplate = \"particles.SampleIsland\";\n\t};\n};\n";
  server.StartWithConfig(config, {"SIM_WATCH_VARIABLE=source", "SIM_COUNT_PARTICLES=1", "SIM_PENDING_PLAYERS=1"});
  // A hundred frames of play from the source's first.
  constexpr int kFramesWithSource = 100;
  server.ReadUntil(
      [](const std::string& output) { return WatchedValues(output, "source").size() >= kFramesWithSource; },
      std::to_string(kFramesWithSource) + " frames with the particle source");
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  const std::string output = server.StandardOutput();
  ASSERT_GE(WatchedValues(output, "source").size(), static_cast<size_t>(kFramesWithSource)) << server.Output();
  // The particle counts of the frames once the source exists.
  std::vector<int> counts;
  bool made = false;
  size_t start = 0, end;
  while ((end = output.find('\n', start)) != std::string::npos) {
    const std::string line = output.substr(start, end - start);
    made = made || line.rfind("variable source ", 0) == 0;
    int n = 0;
    if (made && std::sscanf(line.c_str(), "particles %d", &n) == 1) counts.push_back(n);
    start = end + 1;
  }
  ASSERT_GE(counts.size(), static_cast<size_t>(kFramesWithSource - 1)) << server.Output();
  EXPECT_EQ(counts, std::vector<int>(counts.size(), 1)) << server.Output();
  const std::string report = ReportsUnder(dir.Path());
  EXPECT_NE(report.find("Mission particles.SampleIsland started"), std::string::npos) << report << server.Output();
  EXPECT_EQ(report.find("cannot be used as a sprite"), std::string::npos) << report;
  EXPECT_EQ(report.find("Initialisation statement"), std::string::npos) << report;
}

// A multiplayer mission with an AI aeroplane and an AI helicopter in flying starts: the
// aeroplane, south of the sample island's runway and flying north, is told to land there
// ("landAt" 0) and its "LandedTouchDown" handler notes the airport; the helicopter is told to
// land ("land" "LAND"): a trigger notes its stop search's "Found", its "Engine" handler the
// engine stopping once it is down. The notes go into the one watched variable, "events".
const char* const kAircraftLandingMission =
    "version=11;\n"
    "class Mission\n{\n"
    " class Intel\n {\n  startWeather=0;\n  forecastWeather=0;\n  hour=11;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=3;\n"
    "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,870};\n     id=0;\n     side=\"WEST\";\n"
    "     vehicle=\"SampleSoldier\";\n     player=\"PLAY CDG\";\n     leader=1;\n"
    "     init=\"events = \"\"\"\"\";\n    };\n   };\n  };\n"
    "  class Item1\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={2350,250,-1300};\n     azimut=0;\n     special=\"FLY\";\n     id=1;\n"
    "     side=\"WEST\";\n     vehicle=\"SamplePlane\";\n     leader=1;\n     text=\"plane1\";\n"
    "     init=\"this addEventHandler [\"\"LandedTouchDown\"\", {events = events + \"\"touchdown \"\" +"
    " str (_this select 1) + \"\",\"\"}]; this landAt 0\";\n    };\n   };\n  };\n"
    "  class Item2\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1300,50,950};\n     azimut=90;\n     special=\"FLY\";\n     id=2;\n"
    "     side=\"WEST\";\n     vehicle=\"SampleHelicopter\";\n     leader=1;\n     text=\"heli1\";\n"
    "     init=\"this addEventHandler [\"\"Engine\"\", {events = events + \"\"engine \"\" + str (_this select 1) +"
    " \"\",\"\"}]; this land \"\"LAND\"\"\";\n    };\n   };\n  };\n };\n"
    " class Sensors\n {\n  items=1;\n"
    "  class Item0\n  {\n   position[]={1215,10,870};\n   a=0;\n   b=0;\n   age=\"UNKNOWN\";\n"
    "   expCond=\"landResult heli1 == \"\"Found\"\"\";\n   expActiv=\"events = events + \"\"found,\"\"\";\n"
    "   class Effects\n   {\n   };\n  };\n"
    " };\n};\n";

// The dedicated server flies both AI aircraft: the aeroplane touches down on the runway of
// airport 0, the helicopter finds a place and lands on it.
TEST(ServerClock, TheAIAircraftLandWhereTheMissionTellsThem) {
  test_support::TempDir dir;
  ServerChild server(dir);
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / "landing.SampleIsland";
  fs::create_directories(mission);
  std::ofstream(mission / "mission.sqm", std::ios::binary) << kAircraftLandingMission;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary)
      << "class Missions\n{\n\tclass Played\n\t{\n\t\ttemplate = \"landing.SampleIsland\";\n\t};\n};\n";
  server.StartWithConfig(config, {"SIM_WATCH_VARIABLE=events", "SIM_PENDING_PLAYERS=1"});
  // Each stage in turn (the aeroplane's approach takes the longest).
  const auto noted = [](const std::string& note) {
    return [note](const std::string& output) {
      const std::vector<std::string> values = WatchedValues(output, "events");
      return !values.empty() && values.back().find(note) != std::string::npos;
    };
  };
  server.ReadUntil(noted("found,"), "the helicopter's landing place");
  server.ReadUntil(noted("engine false,"), "the helicopter down");
  server.ReadUntil(noted("touchdown"), "the aeroplane's touchdown");
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  const std::vector<std::string> values = WatchedValues(server.StandardOutput(), "events");
  ASSERT_FALSE(values.empty()) << server.Output();
  const std::string& events = values.back();
  EXPECT_NE(events.find("touchdown 0,"), std::string::npos) << events;
  const size_t found = events.find("found,"), down = events.find("engine false,");
  EXPECT_NE(found, std::string::npos) << events;
  EXPECT_LT(found, down) << "the place was found before the helicopter came down: " << events;
  const std::string report = ReportsUnder(dir.Path());
  EXPECT_NE(report.find("Mission landing.SampleIsland started"), std::string::npos) << report << server.Output();
  EXPECT_EQ(report.find("Initialisation statement"), std::string::npos) << report;
}

// A multiplayer mission whose soldier's init destroys the truck beside him and lights the
// fireplace; a trigger two seconds later switches saving off with one last autosave (the
// dedicated server has no player of its own, for whom "saveGame" would save).
const char* const kBurningWreckMission =
    "version=11;\n"
    "class Mission\n{\n"
    " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.3;\n  hour=11;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=1;\n  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,870};\n     azimut=230;\n     id=0;\n     side=\"WEST\";\n"
    "     vehicle=\"SampleSoldier\";\n     player=\"PLAY CDG\";\n     leader=1;\n"
    "     init=\"asked = 0; truck1 setDamage 1; fire1 inflame true\";\n    };\n   };\n  };\n };\n"
    " class Vehicles\n {\n  items=2;\n"
    "  class Item0\n  {\n   position[]={1204,10,862};\n   azimut=20;\n   id=1;\n   side=\"EMPTY\";\n"
    "   vehicle=\"SampleTruck\";\n   text=\"truck1\";\n  };\n"
    "  class Item1\n  {\n   position[]={1211,10,865};\n   id=2;\n   side=\"EMPTY\";\n"
    "   vehicle=\"SampleFireplace\";\n   text=\"fire1\";\n  };\n };\n"
    " class Sensors\n {\n  items=1;\n  class Item0\n  {\n   position[]={1215,10,870};\n   a=1;\n   b=1;\n"
    "   age=\"UNKNOWN\";\n   expCond=\"true\";\n   expActiv=\"asked = 1; enableSaving [false, true]\";\n   timeoutMin=2;\n"
    "   timeoutMid=2;\n   timeoutMax=2;\n   class Effects\n   {\n   };\n  };\n };\n};\n";

// The files under `folder` whose names start with `prefix`.
std::vector<fs::path> FilesNamed(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  std::error_code ignored;
  for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
    if (it->is_regular_file(ignored) && it->path().filename().string().rfind(prefix, 0) == 0) found.push_back(it->path());
  }
  return found;
}

// What a server run up to its autosave left: the exit status, the output, the reports and the
// autosave files.
// The whole of a file as text (empty when it cannot be read).
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct AutosaveRun {
  int status = -1;
  std::string output, report;
  std::vector<fs::path> saves;
};

// Plays `sqm` as the server's one mission "<name>.SampleIsland" until the autosave, or until a
// hundred frames after the mission set `asked` to 1 where it asks for one; no player joins, one
// still joining keeps the mission from being lost at once.
AutosaveRun PlayUntilAutosave(const test_support::TempDir& dir, ServerChild& server, const std::string& name,
                              const std::string& sqm) {
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / (name + ".SampleIsland");
  fs::create_directories(mission);
  std::ofstream(mission / "mission.sqm", std::ios::binary) << sqm;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions\n{\n\tclass Played\n\t{\n\t\ttemplate = \"" << name
                                          << ".SampleIsland\";\n\t};\n};\n";
  server.StartWithConfig(config, {"SIM_WATCH_VARIABLE=asked", "SIM_PENDING_PLAYERS=1"});
  constexpr int kFramesAfterAsking = 100;
  server.ReadUntil(
      [&](const std::string& output) {
        const std::vector<std::string> values = WatchedValues(output, "asked");
        return std::count(values.begin(), values.end(), "1") >= kFramesAfterAsking ||
               !FilesNamed(dir.Path(), "mpautosave").empty();
      },
      "the autosave");
  AutosaveRun run;
  run.status = server.Stop();
  run.output = server.Output();
  run.report = ReportsUnder(dir.Path());
  run.saves = FilesNamed(dir.Path(), "mpautosave");
  return run;
}

// A save archive in its text form: "name=value;" entries, "name[]={...};" arrays and
// "class name { ... };" classes. Values are kept as written (quotes and all).
struct SaveClass {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<SaveClass> classes;

  const std::string* Value(const std::string& name) const {
    for (const auto& [key, value] : values)
      if (key == name) return &value;
    return nullptr;
  }
  const SaveClass* Class(const std::string& name) const {
    for (const SaveClass& sub : classes)
      if (sub.name == name) return &sub;
    return nullptr;
  }
  // Every class at any depth below this one whose entry `key` is `value`.
  void FindAll(const std::string& key, const std::string& value, std::vector<const SaveClass*>& found) const {
    for (const SaveClass& sub : classes) {
      const std::string* v = sub.Value(key);
      if (v && *v == value) found.push_back(&sub);
      sub.FindAll(key, value, found);
    }
  }
};

class SaveTextReader {
public:
  explicit SaveTextReader(const std::string& text) : text_(text) {}
  // False when the text is not a whole archive.
  bool Read(SaveClass& root) { return ReadBody(root, 0) && (SkipSpace(), at_ == text_.size()); }

private:
  static constexpr int kDepthLimit = 64;

  void SkipSpace() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) at_++;
  }
  std::string Word() {
    SkipSpace();
    const size_t from = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) at_++;
    return text_.substr(from, at_ - from);
  }
  bool Take(char c) {
    SkipSpace();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    at_++;
    return true;
  }
  // A value up to its ';', quoted texts (with doubled quotes) and braces taken whole.
  bool ReadValue(std::string& value) {
    SkipSpace();
    const size_t from = at_;
    int braces = 0;
    bool quoted = false;
    for (; at_ < text_.size(); at_++) {
      const char c = text_[at_];
      if (quoted) {
        if (c == '"') quoted = false;  // a doubled quote reopens at once
      } else if (c == '"') {
        quoted = true;
      } else if (c == '{') {
        braces++;
      } else if (c == '}') {
        braces--;
      } else if (c == ';' && braces == 0) {
        value = text_.substr(from, at_ - from);
        at_++;
        return true;
      }
    }
    return false;
  }
  bool ReadBody(SaveClass& into, int depth) {
    if (depth > kDepthLimit) return false;
    for (;;) {
      SkipSpace();
      if (at_ == text_.size() || text_[at_] == '}') return true;
      std::string name = Word();
      if (name.empty()) return false;
      if (name == "class") {
        name = Word();
        if (name.empty() || !Take('{')) return false;
        SaveClass sub;
        sub.name = name;
        if (!ReadBody(sub, depth + 1) || !Take('}') || !Take(';')) return false;
        into.classes.push_back(std::move(sub));
        continue;
      }
      if (Take('[') && !(Take(']'))) return false;
      std::string value;
      if (!Take('=') || !ReadValue(value)) return false;
      into.values.emplace_back(name, value);
    }
  }

  const std::string& text_;
  size_t at_ = 0;
};

// The dedicated server plays the mission and writes its autosave while the wreck burns: the save
// holds the destroyed truck, the smoke source that belongs to it and the fireplace burning.
TEST(ServerClock, TheServerSavesTheBurningWreckAndTheLitFireplace) {
  test_support::TempDir dir;
  ServerChild server(dir);
  const AutosaveRun run = PlayUntilAutosave(dir, server, "wreck", kBurningWreckMission);
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.saves.size(), 1u) << run.output << run.report;
  EXPECT_NE(run.report.find("Autosave written"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("Mission ended"), std::string::npos) << run.report;

  const std::string text = FileText(run.saves[0]);
  SaveClass save;
  ASSERT_TRUE(SaveTextReader(text).Read(save)) << text;
  EXPECT_EQ(save.Value("mission") ? *save.Value("mission") : "", "\"wreck\"");
  std::vector<const SaveClass*> trucks, fires, smoke;
  save.FindAll("varName", "\"truck1\"", trucks);
  save.FindAll("varName", "\"fire1\"", fires);
  save.FindAll("type", "\"#smokesource\"", smoke);
  ASSERT_EQ(trucks.size(), 1u) << text;
  ASSERT_EQ(fires.size(), 1u) << text;
  ASSERT_EQ(smoke.size(), 1u) << text;
  EXPECT_EQ(*trucks[0]->Value("destroyed"), "1");
  const std::string* burning = fires[0]->Value("burning");
  EXPECT_TRUE(burning && *burning == "1") << text;
  // The smoke source is the truck's and still emits: it came with the destruction, 2 s before.
  const SaveClass* owner = smoke[0]->Class("_owner");
  ASSERT_NE(owner, nullptr) << text;
  EXPECT_EQ(*owner->Value("oid"), *trucks[0]->Value("oid"));
  const std::string* density = smoke[0]->Value("density");
  const std::string* out = smoke[0]->Value("outTime");
  ASSERT_TRUE(density && out) << text;
  EXPECT_GT(std::stod(*density), 0.0);
  EXPECT_GT(std::stod(*out), 0.0);
}

// A multiplayer mission with the sample tank, whose class's "init" handler sets a variable when
// the mission places it, and an END1 trigger that waits for that variable.
const char* const kTankInitMission =
    "version=11;\n"
    "class Mission\n{\n"
    " class Intel\n {\n  hour=11;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=1;\n  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,870};\n     id=0;\n     side=\"WEST\";\n"
    "     vehicle=\"SampleSoldier\";\n     player=\"PLAY CDG\";\n     leader=1;\n    };\n   };\n  };\n };\n"
    " class Vehicles\n {\n  items=1;\n"
    "  class Item0\n  {\n   position[]={1230,10,880};\n   id=1;\n   side=\"EMPTY\";\n"
    "   vehicle=\"SampleTank\";\n   text=\"tank1\";\n  };\n };\n"
    " class Sensors\n {\n  items=1;\n  class Item0\n  {\n   position[]={1215,10,870};\n   a=5;\n   b=5;\n"
    "   activationBy=\"NONE\";\n   age=\"UNKNOWN\";\n   type=\"END1\";\n"
    "   expCond=\"!isNil \"\"sampleTankPlaced\"\"\";\n   class Effects\n   {\n   };\n  };\n };\n};\n";

// The occurrences of `text` in `report`.
size_t CountIn(const std::string& report, const std::string& text) {
  size_t count = 0;
  for (size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + text.size())) count++;
  return count;
}

// The dedicated server plays that mission: the tank's handler runs when the mission places it,
// the trigger fires on its variable, and the report names the mission's end once, though the
// server goes on stepping the world for seconds after it.
TEST(ServerClock, TheTankClassesInitHandlerEndsTheMissionThroughATriggerOnce) {
  test_support::TempDir dir;
  ServerChild server(dir);
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / "tankinit.SampleIsland";
  fs::create_directories(mission);
  std::ofstream(mission / "mission.sqm", std::ios::binary) << kTankInitMission;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions\n{\n\tclass TankInit\n\t{\n\t\ttemplate = "
                                             "\"tankinit.SampleIsland\";\n\t};\n};\n";
  // A player still joining keeps the mission from being lost for want of players.
  server.StartWithConfig(config, {"SIM_PENDING_PLAYERS=1"});
  const std::vector<FrameLine> lines = server.ReadUntilGameTime(5000);
  ASSERT_FALSE(lines.empty()) << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  const std::string report = ReportsUnder(dir.Path());
  EXPECT_NE(report.find("Mission tankinit.SampleIsland started"), std::string::npos) << report << server.Output();
  EXPECT_NE(report.find("Mission entity SampleTank"), std::string::npos) << report;
  EXPECT_EQ(CountIn(report, "Mission ended: "), 1u) << report;
  EXPECT_NE(report.find("Mission ended: END1"), std::string::npos) << report;
}

// The sample mission with one more trigger: two seconds in, it switches saving off with one
// last autosave, once the groups have taken their first commands.
std::string SampleMissionSavingAfterTwoSeconds() {
  std::ifstream in(fs::path(SIM_CONTENT_DIR) / "mpmissions" / "sample.SampleIsland" / "mission.sqm", std::ios::binary);
  std::string sqm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string sensors = "class Sensors\n\t{\n\t\titems=3;";
  const size_t at = sqm.find(sensors);
  if (at == std::string::npos) return std::string();
  sqm.replace(at, sensors.size(),
              "class Sensors\n\t{\n\t\titems=4;\n\t\tclass Item3\n\t\t{\n\t\t\tposition[]={1520,12,2210};\n\t\t\ta=1;\n"
              "\t\t\tb=1;\n\t\t\tage=\"UNKNOWN\";\n\t\t\texpCond=\"true\";\n"
              "\t\t\texpActiv=\"asked = 1; enableSaving [false, true]\";\n\t\t\ttimeoutMin=2;\n\t\t\ttimeoutMid=2;\n"
              "\t\t\ttimeoutMax=2;\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};");
  return sqm;
}

// A world in this process with the sample content's classes, for loading what the server saved.
class ServerSave : public world_init_test::InitTest {
protected:
  void SetUp() override {
    InitTest::SetUp();
    world_->ClearAndReset();
    MainConfig().Clear();
    ASSERT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
  }
  void TearDown() override {
    world_.reset();
    VehicleTypes().Clear();
    InitTest::TearDown();
  }
};

// The dedicated server plays the sample mission and autosaves: the save holds each side's
// centre with its friendship values and its groups numbered 1 to n, and the squad's main
// subgroup on its way to the first waypoint; the world's own load brings the same centres back.
TEST_F(ServerSave, TheSampleMissionsCentresGroupsAndMoveCommandsLoadAgain) {
  test_support::TempDir dir;
  ServerChild server(dir);
  const std::string sqm = SampleMissionSavingAfterTwoSeconds();
  ASSERT_FALSE(sqm.empty());
  const AutosaveRun run = PlayUntilAutosave(dir, server, "save", sqm);
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.saves.size(), 1u) << run.output << run.report;
  EXPECT_EQ(run.report.find("Warning"), std::string::npos) << run.report;
  const std::vector<fs::path>& saves = run.saves;
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / "save.SampleIsland";

  const std::string text = FileText(saves[0]);
  SaveClass save;
  ASSERT_TRUE(SaveTextReader(text).Read(save)) << text;
  // Each centre's side, friendship towards the four playing sides (1 where the save leaves the
  // default out) and group ids, as the text holds them.
  struct SavedCentre {
    int side = -1;
    float friends[AICenter::kPlayingSides] = {1, 1, 1, 1};
    std::vector<int> groupIds;
  };
  const std::pair<const char*, int> classes[] = {{"EastCenter", World::kSideEast},
                                                 {"WestCenter", World::kSideWest},
                                                 {"GuerrilaCenter", World::kSideGuerrila},
                                                 {"CivilianCenter", World::kSideCivilian},
                                                 {"LogicCenter", World::kSideLogic}};
  const std::pair<const char*, int> sideNames[] = {
      {"\"EAST\"", World::kSideEast}, {"\"WEST\"", World::kSideWest}, {"\"GUER\"", World::kSideGuerrila},
      {"\"CIV\"", World::kSideCivilian}, {"\"LOGIC\"", World::kSideLogic}};
  std::vector<SavedCentre> centres;
  for (const auto& [className, side] : classes) {
    const SaveClass* centre = save.Class(className);
    if (!centre) continue;
    SavedCentre saved;
    const std::string* sideName = centre->Value("side");
    ASSERT_NE(sideName, nullptr) << className;
    for (const auto& [name, value] : sideNames)
      if (*sideName == name) saved.side = value;
    EXPECT_EQ(saved.side, side) << className << " " << *sideName;
    for (int s = 0; s < AICenter::kPlayingSides; s++) {
      if (const std::string* f = centre->Value("friends" + std::to_string(s))) saved.friends[s] = std::stof(*f);
    }
    const SaveClass* groups = centre->Class("Groups");
    for (size_t g = 0; groups && g < groups->classes.size(); g++) {
      const std::string* id = groups->classes[g].Value("id");
      ASSERT_NE(id, nullptr) << className;
      saved.groupIds.push_back(std::stoi(*id));
      EXPECT_EQ(saved.groupIds.back(), static_cast<int>(g) + 1) << className;
    }
    centres.push_back(saved);
  }
  // The mission's two sides, hostile to each other: the squad, the tank and the truck of the
  // west, the patrol of the east.
  ASSERT_GE(centres.size(), 2u) << text;
  EXPECT_EQ(centres[0].side, World::kSideEast);
  EXPECT_EQ(centres[0].groupIds.size(), 1u);
  EXPECT_EQ(centres[0].friends[World::kSideWest], 0.0f);
  EXPECT_EQ(centres[1].side, World::kSideWest);
  EXPECT_EQ(centres[1].groupIds.size(), 3u);
  EXPECT_EQ(centres[1].friends[World::kSideEast], 0.0f);
  EXPECT_EQ(centres[1].friends[World::kSideWest], 1.0f);
  // The squad's main subgroup moves to the first waypoint.
  const SaveClass* westGroups = save.Class("WestCenter") ? save.Class("WestCenter")->Class("Groups") : nullptr;
  const SaveClass* squad = westGroups ? westGroups->Class("Item0") : nullptr;
  ASSERT_NE(squad, nullptr) << text;
  const SaveClass* stack = squad->Class("MainSubgroup") ? squad->Class("MainSubgroup")->Class("Stack") : nullptr;
  const SaveClass* top = stack && !stack->classes.empty() ? stack->classes.back().Class("Task") : nullptr;
  ASSERT_NE(top, nullptr) << text;
  EXPECT_EQ(top->Value("message") ? *top->Value("message") : "", "\"MOVE\"");
  EXPECT_EQ(top->Value("destination") ? *top->Value("destination") : "", "{1700,10,2400}");

  // The world's own load, over the same mission started here, brings the same centres back.
  ArcadeTemplate arcade;
  MissionFileSections sections;
  sections.mission = &arcade;
  ASSERT_EQ(LoadMissionFile((mission / "mission.sqm").string().c_str(), sections, true), LSOK);
  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, arcade));
  ASSERT_EQ(world_->Load(saves[0].string().c_str(), false), 0);
  for (const auto& [className, classSide] : classes) {
    const int side = classSide;
    const auto saved = std::find_if(centres.begin(), centres.end(), [side](const SavedCentre& c) { return c.side == side; });
    const AICenter* centre = world_->GetCenter(side);
    if (saved == centres.end()) {
      EXPECT_EQ(centre, nullptr) << className;
      continue;
    }
    ASSERT_NE(centre, nullptr) << className;
    EXPECT_EQ(centre->GetSide(), side);
    for (int s = 0; s < AICenter::kPlayingSides; s++) EXPECT_FLOAT_EQ(centre->GetFriendship(s), saved->friends[s]) << className;
    std::vector<int> ids;
    for (int g = 0; g < centre->GroupCount(); g++) ids.push_back(centre->GetGroup(g)->GetId());
    EXPECT_EQ(ids, saved->groupIds) << className;
  }
  const Command* move = world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup()->GetTop();
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->message, CmdMove);
  EXPECT_FLOAT_EQ(move->destination.x, 1700.0f);
  EXPECT_FLOAT_EQ(move->destination.z, 2400.0f);
}

// The text of the first "class <name>" of a save, from its line to its closing brace, or empty.
std::string SavedClassText(const std::string& text, const std::string& name) {
  size_t at = 0;
  for (;;) {
    at = text.find("class " + name, at);
    if (at == std::string::npos) return std::string();
    const size_t after = at + 6 + name.size();
    if (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) break;
    at = after;
  }
  int depth = 0;
  for (size_t i = text.find('{', at); i != std::string::npos && i < text.size(); i++) {
    if (text[i] == '{') depth++;
    if (text[i] == '}' && --depth == 0) return text.substr(at, i + 1 - at);
  }
  return std::string();
}

// The least "oid=N" of `text`, or -1 when it has none.
long LeastObjectId(const std::string& text) {
  const std::string key = "oid=";
  long least = -1;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const long id = std::strtol(text.c_str() + at + key.size(), nullptr, 10);
    if (least < 0 || id < least) least = id;
  }
  return least;
}

// `text` with every "oid=N" given relative to `base`, so that two saves compare whatever ids the
// two processes happened to hand out.
std::string WithObjectIdsFrom(const std::string& text, long base) {
  const std::string key = "oid=";
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    char* end = nullptr;
    const long id = std::strtol(text.c_str() + at + key.size(), &end, 10);
    out += text.substr(from, at + key.size() - from) + std::to_string(id - base);
    from = static_cast<size_t>(end - text.c_str());
  }
  return out + text.substr(from);
}

// `value` without the white space outside its quoted texts.
std::string Compact(const std::string& value) {
  std::string out;
  bool quoted = false;
  for (const char c : value) {
    if (c == '"') quoted = !quoted;
    if (quoted || c == '"' || !std::isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

// The report's "Mission entity" lines that carry a plate.
std::vector<std::string> PlateLines(const std::string& report) {
  std::vector<std::string> lines;
  for (size_t at = report.find("Mission entity "); at != std::string::npos; at = report.find("Mission entity ", at + 1)) {
    std::string line = report.substr(at, report.find('\n', at) - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(", plate ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The dedicated server plays the sample mission twice, each run a process of its own, until its
// own autosave: each save holds the AI module's four tables and every group's name as the parts
// of the island's "groupNameFormat"; the two saves' tables are the same, and so are the two runs'
// plates, which the save leaves out and a load gets back from the mission's start.
TEST(ServerClock, TwoRunsOfTheSampleMissionSaveTheSameTablesGroupNamesAndPlates) {
  const std::string sqm = SampleMissionSavingAfterTwoSeconds();
  ASSERT_FALSE(sqm.empty());
  const char* const tables[] = {"Synchronized", "VehiclesMap", "SensorsMap", "Markers"};
  std::string saved[2][4];
  std::vector<std::string> plates[2];
  for (int r = 0; r < 2; r++) {
    SCOPED_TRACE(r);
    test_support::TempDir dir;
    ServerChild server(dir);
    const AutosaveRun run = PlayUntilAutosave(dir, server, "twice", sqm);
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.saves.size(), 1u) << run.output << run.report;
    const std::string text = FileText(run.saves[0]);
    SaveClass save;
    ASSERT_TRUE(SaveTextReader(text).Read(save)) << text;
    for (int t = 0; t < 4; t++) {
      saved[r][t] = SavedClassText(text, tables[t]);
      EXPECT_FALSE(saved[r][t].empty()) << tables[t] << "\n" << text;
    }
    // East's patrol, then west's squad, tank and truck: the colour changes fastest.
    std::vector<std::string> names;
    for (const char* centre : {"EastCenter", "WestCenter"}) {
      const SaveClass* groups = save.Class(centre) ? save.Class(centre)->Class("Groups") : nullptr;
      ASSERT_NE(groups, nullptr) << centre << "\n" << text;
      for (const SaveClass& group : groups->classes) {
        const std::string* format = group.Value("nameFormat");
        const std::string* parts = group.Value("nameParts");
        ASSERT_TRUE(format && parts) << centre << " " << group.name;
        EXPECT_EQ(*format, "\"%GroupLetter %GroupColour\"") << centre << " " << group.name;
        names.push_back(std::string(centre) + " " + Compact(*parts));
      }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"EastCenter {\"Alpha\",\"Red\"}", "WestCenter {\"Alpha\",\"Red\"}",
                                               "WestCenter {\"Alpha\",\"Green\"}", "WestCenter {\"Alpha\",\"Blue\"}"}));
    // The tank, the crewed truck and the empty truck.
    plates[r] = PlateLines(run.report);
    EXPECT_EQ(plates[r].size(), 3u) << run.report;
  }
  // Ids relative to the least of each save's four tables, so that one table's links moved against
  // another's show too.
  long base[2];
  for (int r = 0; r < 2; r++) base[r] = LeastObjectId(saved[r][0] + saved[r][1] + saved[r][2] + saved[r][3]);
  for (int t = 0; t < 4; t++) {
    EXPECT_EQ(WithObjectIdsFrom(saved[1][t], base[1]), WithObjectIdsFrom(saved[0][t], base[0])) << tables[t];
  }
  EXPECT_EQ(plates[1], plates[0]);
}



// Replaces the first `from` of `text` by `to`; false when there is none.
bool ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

// The sample mission with a trigger that makes the last autosave `seconds` into the mission.
std::string SampleMissionSavingAfter(int seconds) {
  std::string sqm = SampleMissionSavingAfterTwoSeconds();
  const std::string timeouts = "timeoutMin=2;\n\t\t\ttimeoutMid=2;\n\t\t\ttimeoutMax=2;";
  const size_t at = sqm.find(timeouts);
  if (sqm.empty() || at == std::string::npos) return std::string();
  const std::string s = std::to_string(seconds);
  sqm.replace(at, timeouts.size(),
              "timeoutMin=" + s + ";\n\t\t\ttimeoutMid=" + s + ";\n\t\t\ttimeoutMax=" + s + ";");
  return sqm;
}

// A record of a side centre's target list as saved: its side and the time it was last made
// sure of, in seconds from the save (negative: before it).
struct SavedTargetRecord {
  std::string side;
  float time = 0.0f;
};

// The records of the west centre's target list in a saved game whose type is `type`.
std::vector<SavedTargetRecord> WestRecordsOfType(const SaveClass& save, const std::string& type) {
  std::vector<SavedTargetRecord> records;
  const SaveClass* west = save.Class("WestCenter");
  const SaveClass* targets = west ? west->Class("Targets") : nullptr;
  for (size_t i = 0; targets && i < targets->classes.size(); i++) {
    const SaveClass& record = targets->classes[i];
    const std::string* recordType = record.Value("type");
    if (!recordType || *recordType != "\"" + type + "\"") continue;
    const std::string* side = record.Value("side");
    const std::string* time = record.Value("time");
    records.push_back({side ? *side : "", time ? std::stof(*time) : -1e9f});
  }
  return records;
}

// A minute of the sample mission on the dedicated server: the squad, walking to the crossing,
// makes out the east patrol, and the west centre's records of it (side and type) are in the
// save. With the patrol left out by its presence condition, the west centre holds no record of
// it.
TEST_F(ServerSave, TheWestCentreKnowsTheEastPatrolAfterAMinuteAndNothingWithoutIt) {
  for (const bool patrol : {true, false}) {
    SCOPED_TRACE(patrol ? "with the patrol" : "without the patrol");
    test_support::TempDir dir;
    ServerChild server(dir);
    std::string sqm = SampleMissionSavingAfter(60);
    ASSERT_FALSE(sqm.empty());
    // The squad may reach the crossing within the minute: its ending would stop the saves.
    ASSERT_TRUE(ReplaceFirst(sqm, "type=\"END1\";", ""));
    if (!patrol) {
      // None of the patrol's three is placed.
      size_t from = 0;
      for (const char* soldier : {"vehicle=\"SampleSoldierEast\";", "vehicle=\"SampleSoldierEast\";",
                                  "vehicle=\"SampleSoldierEastAT\";"}) {
        const std::string gone = std::string(soldier) + "\n\t\t\t\t\tpresenceCondition=\"false\";";
        const size_t at = sqm.find(std::string(soldier) + "\n", from);
        ASSERT_NE(at, std::string::npos) << soldier;
        sqm.replace(at, std::string(soldier).size(), gone);
        from = at + gone.size();
      }
    }
    const AutosaveRun run = PlayUntilAutosave(dir, server, patrol ? "patrol" : "nopatrol", sqm);
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.saves.size(), 1u) << run.output << run.report;
    const std::string text = FileText(run.saves[0]);
    SaveClass save;
    ASSERT_TRUE(SaveTextReader(text).Read(save)) << text;
    const std::vector<SavedTargetRecord> records = WestRecordsOfType(save, "SampleSoldierEast");
    if (patrol) {
      // Its riflemen, each seen in this minute, not only known from the mission's start.
      ASSERT_GE(records.size(), 1u) << text;
      EXPECT_LE(records.size(), 2u) << text;
      for (const SavedTargetRecord& record : records) {
        EXPECT_EQ(record.side, "\"EAST\"") << text;
        EXPECT_GT(record.time, -60.0f) << text;
      }
    } else {
      EXPECT_TRUE(records.empty()) << text;
      // The patrol's soldier was never placed.
      EXPECT_EQ(text.find("\"SampleSoldierEast\""), std::string::npos) << text;
    }
  }
}

// The "combatModeMinor" a saved group of `centre` holds (its first group), or -1.
int SavedCombatMode(const SaveClass& save, const char* centre) {
  const SaveClass* c = save.Class(centre);
  const SaveClass* groups = c ? c->Class("Groups") : nullptr;
  const SaveClass* group = groups ? groups->Class("Item0") : nullptr;
  const std::string* mode = group ? group->Value("combatModeMinor") : nullptr;
  return mode ? std::stoi(*mode) : -1;
}

// The object ids of the units a saved group lists in its subgroups, sorted.
void CollectSavedUnitIds(const SaveClass& saved, std::vector<int>& ids) {
  for (const SaveClass& sub : saved.classes) {
    if (sub.name == "Units") {
      for (const SaveClass& item : sub.classes) {
        if (const std::string* oid = item.Value("oid")) ids.push_back(std::stoi(*oid));
      }
    } else {
      CollectSavedUnitIds(sub, ids);
    }
  }
}

// The sample mission with the east patrol 80 m north-east of the squad, in the open, and
// the tank and the carrier far off: the squad and the patrol meet at once. The squad's five men are
// kept from harm, so that the patrol cannot end the fight before one of them hits him.
bool MoveThePatrolNearTheSquad(std::string& sqm) {
  size_t at = 0;
  for (int i = 0; i < 5; i++) {
    const std::string soldier = "vehicle=\"SampleSoldier\";";
    at = sqm.find(soldier, at);
    if (at == std::string::npos) return false;
    at += soldier.size();
    sqm.insert(at, "\n\t\t\t\t\tinit=\"this allowDamage false\";");
  }
  return ReplaceFirst(sqm, "position[]={1900,15,2600};", "position[]={1570,12,2270};\n\t\t\t\t\ttext=\"patrol1\";") &&
         ReplaceFirst(sqm, "position[]={1905,15,2595};", "position[]={1575,12,2265};") &&
         ReplaceFirst(sqm, "position[]={1895,15,2595};", "position[]={1565,12,2265};") &&
         ReplaceFirst(sqm, "position[]={1400,12,2050};", "position[]={400,12,400};") &&
         ReplaceFirst(sqm, "position[]={1505,12,2195};", "position[]={500,12,400};") &&
         ReplaceFirst(sqm, "type=\"END1\";", "");
}

// The dedicated server plays the sample mission with the patrol near the squad and saves 2 s
// after the east soldier is first hit: both groups are in combat and the patrol's soldier was
// sent against one of the west's men. The world's own load brings back the same groups with
// their leaders and slots.
TEST_F(ServerSave, AnEngagementOnTheServerSavesBothGroupsInCombatAndLoadsAgain) {
  test_support::TempDir dir;
  ServerChild server(dir);
  std::string sqm = SampleMissionSavingAfterTwoSeconds();
  ASSERT_FALSE(sqm.empty());
  ASSERT_TRUE(MoveThePatrolNearTheSquad(sqm));
  ASSERT_TRUE(ReplaceFirst(sqm, "expCond=\"true\";", "expCond=\"damage patrol1 > 0\";"));
  const AutosaveRun run = PlayUntilAutosave(dir, server, "engage", sqm);
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.saves.size(), 1u) << run.output << run.report;
  const std::string text = FileText(run.saves[0]);
  SaveClass save;
  ASSERT_TRUE(SaveTextReader(text).Read(save)) << text;
  std::vector<const SaveClass*> unharmed;
  save.FindAll("allowDamage", "0", unharmed);
  EXPECT_EQ(unharmed.size(), 5u) << text;
  EXPECT_GE(SavedCombatMode(save, "WestCenter"), static_cast<int>(CMCombat)) << text;
  EXPECT_GE(SavedCombatMode(save, "EastCenter"), static_cast<int>(CMCombat)) << text;
  // A patrol's soldier was sent against what his group holds for a west target (a west man,
  // or the empty truck, whose type tells the west until its side is made out).
  const SaveClass* patrol = save.Class("EastCenter")->Class("Groups")->Class("Item0");
  const SaveClass* assigned = nullptr;
  for (size_t i = 0; patrol && i < patrol->classes.size() && !assigned; i++) {
    if (patrol->classes[i].name.rfind("AssignTarget", 0) == 0) assigned = &patrol->classes[i];
  }
  const SaveClass* assignedId = assigned ? assigned->Class("idExact") : nullptr;
  ASSERT_TRUE(assignedId && assignedId->Value("oid")) << text;
  std::vector<const SaveClass*> westRecords;
  patrol->FindAll("side", "\"WEST\"", westRecords);
  const bool known = std::any_of(westRecords.begin(), westRecords.end(), [&](const SaveClass* record) {
    const SaveClass* id = record->Class("idExact");
    return id && id->Value("oid") && *id->Value("oid") == *assignedId->Value("oid");
  });
  EXPECT_TRUE(known) << "oid " << *assignedId->Value("oid") << "\n" << text;
  // The east soldier is hit.
  std::vector<const SaveClass*> east;
  save.FindAll("type", "\"SampleSoldierEast\"", east);
  float damage = 0.0f;
  int entities = 0;
  for (const SaveClass* e : east) {
    if (!e->Value("oid")) continue;
    entities++;
    if (const std::string* d = e->Value("dammage")) damage = std::max(damage, std::stof(*d));
  }
  EXPECT_EQ(entities, 2) << text;
  EXPECT_GT(damage, 0.0f) << text;

  // The world's own load, over the same mission started here.
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / "engage.SampleIsland";
  ArcadeTemplate arcade;
  MissionFileSections sections;
  sections.mission = &arcade;
  ASSERT_EQ(LoadMissionFile((mission / "mission.sqm").string().c_str(), sections, true), LSOK);
  ASSERT_TRUE(world_->InitMission(World::kModeMultiplayer, arcade));
  ASSERT_EQ(world_->Load(run.saves[0].string().c_str(), false), 0);
  for (const auto& [centreName, side] : {std::pair<const char*, int>{"WestCenter", World::kSideWest},
                                         std::pair<const char*, int>{"EastCenter", World::kSideEast}}) {
    const AICenter* centre = world_->GetCenter(side);
    ASSERT_NE(centre, nullptr) << centreName;
    const SaveClass* groups = save.Class(centreName)->Class("Groups");
    ASSERT_EQ(static_cast<size_t>(centre->GroupCount()), groups->classes.size()) << centreName;
    for (int g = 0; g < centre->GroupCount(); g++) {
      const AIGroup* group = centre->GetGroup(g);
      const SaveClass& saved = groups->classes[static_cast<size_t>(g)];
      EXPECT_EQ(std::to_string(group->GetId()), *saved.Value("id")) << centreName;
      // The same units in slots by their ids, and the same leader.
      std::vector<int> savedIds, loadedIds;
      CollectSavedUnitIds(saved, savedIds);
      for (int i = 0; i < group->UnitSlotCount(); i++) {
        const AIBrain* unit = group->GetUnit(i);
        if (!unit) continue;
        EXPECT_EQ(unit->GetId(), i + 1) << centreName;
        ASSERT_NE(unit->GetPerson(), nullptr);
        loadedIds.push_back(unit->GetPerson()->GetObjectId().Value());
      }
      std::sort(savedIds.begin(), savedIds.end());
      savedIds.erase(std::unique(savedIds.begin(), savedIds.end()), savedIds.end());
      std::sort(loadedIds.begin(), loadedIds.end());
      EXPECT_EQ(loadedIds, savedIds) << centreName << " group " << group->GetId();
      const SaveClass* leader = saved.Class("Leader");
      ASSERT_TRUE(leader && leader->Value("oid") && group->GetLeader() && group->GetLeader()->GetPerson()) << centreName;
      EXPECT_EQ(group->GetLeader()->GetPerson()->GetObjectId().Value(), std::stoi(*leader->Value("oid"))) << centreName;
    }
  }
}

// The sample mission with its west squad starting `dx` m east and `dz` m north of where the
// mission has it, so that a real-time run reaches the crossing (the squad's first waypoint)
// within seconds; empty when the mission no longer holds what is moved.
std::string SampleMissionWithTheSquadMoved(int dx, int dz) {
  std::ifstream in(fs::path(SIM_CONTENT_DIR) / "mpmissions" / "sample.SampleIsland" / "mission.sqm", std::ios::binary);
  std::string sqm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The five soldiers' places.
  const std::pair<int, int> places[] = {{1520, 2210}, {1524, 2206}, {1516, 2206}, {1528, 2202}, {1512, 2202}};
  for (const auto& [x, z] : places) {
    const std::string from = "{" + std::to_string(x) + ",12," + std::to_string(z) + "}";
    const std::string to = "{" + std::to_string(x + dx) + ",10," + std::to_string(z + dz) + "}";
    if (!ReplaceFirst(sqm, from, to)) return std::string();
  }
  return sqm;
}

// The dedicated server plays the sample mission until the squad's ending trigger at the crossing
// fires: the report tells the mission's end by the first ending, once, and no warning.
TEST(ServerClock, TheSampleMissionEndsWithItsFirstEndingOnceTheSquadReachesTheCrossing) {
  test_support::TempDir dir;
  ServerChild server(dir);
  // The squad's leader 42 m short of the crossing, 12 m outside the trigger's area.
  const std::string sqm = SampleMissionWithTheSquadMoved(150, 160);
  ASSERT_FALSE(sqm.empty());
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / "ended.SampleIsland";
  fs::create_directories(mission);
  std::ofstream(mission / "mission.sqm", std::ios::binary) << sqm;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions\n{\n\tclass Played\n\t{\n\t\ttemplate = \"ended.SampleIsland\";"
                                             "\n\t};\n};\n";
  server.StartWithConfig(config, {"SIM_PENDING_PLAYERS=1"});
  // Twenty frames once the report told the end: time for a second, wrongful line.
  constexpr int kFramesAfter = 20;
  size_t framesAtEnd = 0;
  server.ReadUntil(
      [&](const std::string& output) {
        const size_t frames = FrameLines(output).size();
        if (framesAtEnd == 0 && ReportsUnder(dir.Path()).find("Mission ended:") != std::string::npos) framesAtEnd = frames;
        return framesAtEnd > 0 && frames >= framesAtEnd + kFramesAfter;
      },
      "the mission's end");
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  const std::string report = ReportsUnder(dir.Path());
  EXPECT_NE(report.find("Mission ended.SampleIsland started"), std::string::npos) << report;
  const size_t ended = report.find("Mission ended: ");
  ASSERT_NE(ended, std::string::npos) << report;
  EXPECT_EQ(report.substr(ended, report.find_first_of("\r\n", ended) - ended), "Mission ended: END1") << report;
  EXPECT_EQ(report.find("Mission ended: ", ended + 1), std::string::npos) << report;
  EXPECT_EQ(report.find("Warning"), std::string::npos) << report;
}

// The dedicated server plays the sample mission past the squad's second waypoint: the squad's
// waypoints cycle back to the crossing, and the autosave a trigger asks for 3 s after the
// second waypoint's statement ran holds the squad's mission machine on its way back there. The
// crossing's trigger ends nothing here (its ending would stop the saves), it only releases the
// squad's first waypoint.
TEST(ServerClock, TheSavedSquadIsPastItsSecondWaypointAndCyclesBackToTheCrossing) {
  test_support::TempDir dir;
  ServerChild server(dir);
  // The leader 18 m short of the crossing, and the second waypoint 28 m beyond it (the mission
  // has it 57 m away): the run takes half a minute of real time.
  std::string sqm = SampleMissionWithTheSquadMoved(170, 175);
  ASSERT_FALSE(sqm.empty());
  ASSERT_TRUE(ReplaceFirst(sqm, "position[]={1740,10,2440};", "position[]={1720,10,2420};"));
  ASSERT_TRUE(ReplaceFirst(sqm, "type=\"END1\";", ""));
  ASSERT_TRUE(ReplaceFirst(sqm, "rank=\"SERGEANT\";", "rank=\"SERGEANT\";\n\t\t\t\t\tinit=\"passed = 0\";"));
  ASSERT_TRUE(ReplaceFirst(sqm, "position[]={1720,10,2420};", "position[]={1720,10,2420};\n\t\t\t\t\texpActiv=\"passed = 1\";"));
  ASSERT_TRUE(ReplaceFirst(sqm, "class Sensors\n\t{\n\t\titems=3;",
                           "class Sensors\n\t{\n\t\titems=4;\n\t\tclass Item3\n\t\t{\n\t\t\tposition[]={1520,12,2210};\n"
                           "\t\t\ta=1;\n\t\t\tb=1;\n\t\t\tage=\"UNKNOWN\";\n\t\t\texpCond=\"passed == 1\";\n"
                           "\t\t\texpActiv=\"asked = 1; enableSaving [false, true]\";\n\t\t\ttimeoutMin=3;\n"
                           "\t\t\ttimeoutMid=3;\n\t\t\ttimeoutMax=3;\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};"));
  const AutosaveRun run = PlayUntilAutosave(dir, server, "cycle", sqm);
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.saves.size(), 1u) << run.output << run.report;
  EXPECT_EQ(run.report.find("Warning"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("Mission ended"), std::string::npos) << run.report;

  const std::string text = FileText(run.saves[0]);
  SaveClass save;
  ASSERT_TRUE(SaveTextReader(text).Read(save)) << text;
  const SaveClass* west = save.Class("WestCenter");
  const SaveClass* groups = west ? west->Class("Groups") : nullptr;
  const SaveClass* squad = groups ? groups->Class("Item0") : nullptr;
  ASSERT_NE(squad, nullptr) << text;
  // The mission machine on top of the squad's stack: the CYCLE after the second waypoint made
  // the crossing (waypoint 1) current again, and the squad moves there.
  const SaveClass* stack = squad->Class("Stack");
  const SaveClass* fsm = stack && !stack->classes.empty() ? stack->classes.back().Class("FSM") : nullptr;
  ASSERT_NE(fsm, nullptr) << text;
  EXPECT_EQ(fsm->Value("Var0") ? *fsm->Value("Var0") : "", "1") << text;
  EXPECT_EQ(fsm->Value("curState") ? *fsm->Value("curState") : "", "\"MoveMove\"") << text;
  // The four waypoints are still the squad's; the main subgroup's order leads to the crossing.
  const SaveClass* main = squad->Class("MainSubgroup");
  const SaveClass* commands = main ? main->Class("Stack") : nullptr;
  const SaveClass* top = commands && !commands->classes.empty() ? commands->classes.back().Class("Task") : nullptr;
  ASSERT_NE(top, nullptr) << text;
  EXPECT_EQ(top->Value("message") ? *top->Value("message") : "", "\"MOVE\"");
  EXPECT_EQ(top->Value("destination") ? *top->Value("destination") : "", "{1700,10,2400}");
}

}  // namespace

namespace {

// The carrier group's class among the west centre's saved groups: the one whose main subgroup's
// leader sits in the truck named "carrier" (its saved driver), or none.
struct SavedCarrier {
  const SaveClass* truck = nullptr;
  const SaveClass* group = nullptr;
};
SavedCarrier FindSavedCarrier(const SaveClass& save) {
  SavedCarrier found;
  std::vector<const SaveClass*> trucks;
  save.FindAll("varName", "\"carrier\"", trucks);
  if (trucks.size() == 1) found.truck = trucks[0];
  const SaveClass* west = save.Class("WestCenter");
  const SaveClass* groups = west ? west->Class("Groups") : nullptr;
  for (size_t g = 0; groups && g < groups->classes.size() && !found.group; g++) {
    // The carrier group is the one whose waypoints hold a GETIN.
    std::vector<const SaveClass*> getIn;
    groups->classes[g].FindAll("type", "\"GETIN\"", getIn);
    std::vector<const SaveClass*> getInByNumber;
    groups->classes[g].FindAll("type", "11", getInByNumber);
    if (!getIn.empty() || !getInByNumber.empty()) found.group = &groups->classes[g];
  }
  return found;
}

// The sample mission as shipped, saved by a trigger `seconds` after the start; with
// `holdAtGetIn` the carrier group's GETIN waypoint also holds it 30 s once met, so that the save
// finds it past its GETIN and not yet at its GETOUT.
std::string SampleMissionSavingAfter(int seconds, bool holdAtGetIn) {
  std::string sqm = SampleMissionSavingAfterTwoSeconds();
  if (sqm.empty()) return sqm;
  const std::string two = "timeoutMin=2;\n\t\t\ttimeoutMid=2;\n\t\t\ttimeoutMax=2;";
  const std::string s = std::to_string(seconds);
  if (!ReplaceFirst(sqm, two, "timeoutMin=" + s + ";\n\t\t\ttimeoutMid=" + s + ";\n\t\t\ttimeoutMax=" + s + ";"))
    return std::string();
  if (holdAtGetIn &&
      !ReplaceFirst(sqm, "type=\"GETIN\";", "type=\"GETIN\";\n\t\t\t\t\ttimeoutMin=30;\n\t\t\t\t\ttimeoutMid=30;\n"
                                            "\t\t\t\t\ttimeoutMax=30;"))
    return std::string();
  return sqm;
}

// The dedicated server plays the shipped sample mission: a save written while the carrier group
// waits at its GETIN waypoint has its driver seated in the truck and both its riflemen in the
// truck's cargo (one rode there from the start, the other walked up and boarded); one written
// after its GETOUT has the truck without any of them.
TEST(ServerClock, TheCarrierGroupIsSavedSeatedAfterItsGetInAndOnFootAfterItsGetOut) {
  struct Case {
    const char* name;
    int seconds;
    bool holdAtGetIn;
    bool seated;
  } cases[] = {{"getin", 15, true, true}, {"getout", 30, false, false}};
  for (const Case& c : cases) {
    test_support::TempDir dir;
    ServerChild server(dir);
    const std::string sqm = SampleMissionSavingAfter(c.seconds, c.holdAtGetIn);
    ASSERT_FALSE(sqm.empty());
    const AutosaveRun run = PlayUntilAutosave(dir, server, c.name, sqm);
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.saves.size(), 1u) << c.name << run.output << run.report;
    const std::string text = FileText(run.saves[0]);
    SaveClass save;
    ASSERT_TRUE(SaveTextReader(text).Read(save)) << text;
    const SavedCarrier carrier = FindSavedCarrier(save);
    ASSERT_NE(carrier.truck, nullptr) << text;
    ASSERT_NE(carrier.group, nullptr) << text;
    // The group's mission machine: waypoint 1 (the GETIN) still current while it is held there,
    // past the GETOUT (waypoint 2) afterwards.
    const SaveClass* stack = carrier.group->Class("Stack");
    const SaveClass* fsm = stack && !stack->classes.empty() ? stack->classes.back().Class("FSM") : nullptr;
    ASSERT_NE(fsm, nullptr) << text;
    const std::string* waypoint = fsm->Value("Var0");
    ASSERT_NE(waypoint, nullptr) << text;
    if (c.seated) {
      EXPECT_EQ(*waypoint, "1") << c.name;
    } else {
      EXPECT_GE(std::stoi(*waypoint), 3) << c.name;
    }
    const SaveClass* driver = carrier.truck->Class("Driver");
    EXPECT_EQ(driver != nullptr, c.seated) << c.name << "\n" << text;
    if (driver) {
      // The driver's link names a soldier of the save.
      std::vector<const SaveClass*> soldiers;
      save.FindAll("oid", *driver->Value("oid"), soldiers);
      bool soldier = false;
      for (const SaveClass* s : soldiers) soldier = soldier || (s->Value("type") && *s->Value("type") == "\"SampleSoldier\"");
      EXPECT_TRUE(soldier) << c.name << "\n" << text;
    }
    // The cargo seats that hold a soldier of the save.
    int riders = 0;
    const SaveClass* cargo = carrier.truck->Class("ManCargo");
    for (size_t i = 0; cargo && i < cargo->classes.size(); i++) {
      const SaveClass* man = cargo->classes[i].Class("Man");
      const std::string* oid = man ? man->Value("oid") : nullptr;
      if (!oid) continue;
      std::vector<const SaveClass*> named;
      save.FindAll("oid", *oid, named);
      bool soldier = false;
      for (const SaveClass* s : named) soldier = soldier || (s->Value("type") && *s->Value("type") == "\"SampleSoldier\"");
      riders += soldier ? 1 : 0;
    }
    EXPECT_EQ(riders, c.seated ? 2 : 0) << c.name << "\n" << text;
  }
}

}  // namespace

namespace {

// The supply test mission as shipped, with a trigger that saves `seconds` after the start.
std::string SupplyMissionSavingAfter(int seconds) {
  std::ifstream in(fs::path(SIM_CONTENT_SOURCE_DIR) / "missions" / "supply.SampleIsland" / "mission.sqm",
                   std::ios::binary);
  std::string sqm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = sqm.rfind("};");
  if (sqm.empty() || end == std::string::npos) return std::string();
  const std::string s = std::to_string(seconds);
  sqm.insert(end, "\tclass Sensors\n\t{\n\t\titems=1;\n\t\tclass Item0\n\t\t{\n\t\t\tposition[]={1480,12,2170};\n"
                  "\t\t\ta=1;\n\t\t\tb=1;\n\t\t\tage=\"UNKNOWN\";\n\t\t\texpCond=\"true\";\n"
                  "\t\t\texpActiv=\"asked = 1; enableSaving [false, true]\";\n\t\t\ttimeoutMin=" + s +
                  ";\n\t\t\ttimeoutMid=" + s + ";\n\t\t\ttimeoutMax=" + s +
                  ";\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n\t};\n");
  return sqm;
}

// The dedicated server plays the supply test mission until the autosave it writes after 30 s;
// `text` and `save` get that save.
void PlayTheSupplyMissionFor30Seconds(std::string& text, SaveClass& save) {
  test_support::TempDir dir;
  ServerChild server(dir);
  const std::string sqm = SupplyMissionSavingAfter(30);
  ASSERT_FALSE(sqm.empty());
  const AutosaveRun run = PlayUntilAutosave(dir, server, "supply", sqm);
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.saves.size(), 1u) << run.output << run.report;
  text = FileText(run.saves[0]);
  ASSERT_TRUE(SaveTextReader(text).Read(save)) << text;
}

// The dedicated server plays the supply test mission: the damaged car's group sends it to the
// repair truck and the fuel truck beside it, and the save written half a minute later has the
// car's damage and fuel need at the limits where the supply commands succeed, and neither
// supplier still reserved for it or serving it.
TEST(ServerClock, TheSupplyMissionsCarIsSavedRepairedAndRefuelledWithTheSuppliersFree) {
  std::string text;
  SaveClass save;
  ASSERT_NO_FATAL_FAILURE(PlayTheSupplyMissionFor30Seconds(text, save));
  std::vector<const SaveClass*> cars, repairers, refuellers;
  save.FindAll("varName", "\"damaged\"", cars);
  save.FindAll("varName", "\"repairer\"", repairers);
  save.FindAll("varName", "\"refueller\"", refuellers);
  ASSERT_EQ(cars.size(), 1u) << text;
  ASSERT_EQ(repairers.size(), 1u) << text;
  ASSERT_EQ(refuellers.size(), 1u) << text;
  const SaveClass& car = *cars[0];
  // The car's type holds 50 l; the mission gave it 2.5 l and a damage of 0.6.
  // The repair stops at the 0.05 limit and the broken tank keeps leaking, so both keys are
  // written (the save leaves out only a damage of 0 and a full tank).
  const std::string* damage = car.Value("dammage");
  ASSERT_NE(damage, nullptr) << text;
  EXPECT_LE(std::stof(*damage), 0.05f) << "the repair need where REPAIR succeeds";
  // The save leaves out a full tank (the type's capacity). The truck fills it to where REFUEL
  // succeeds (a need of 0.01); the tank that the mission's damage broke has leaked a little since.
  const std::string* fuel = car.Value("fuel");
  ASSERT_NE(fuel, nullptr) << text;
  EXPECT_GE(std::stof(*fuel) / 50.0f, 0.98f) << "the fuel need where REFUEL succeeds";
  // What the suppliers gave (the mission's trucks set out with 200000 of repair and 3000 of fuel).
  struct Given {
    const SaveClass* supplier;
    const char* cargo;
    float full;
  } given[] = {{repairers[0], "repairCargo", 200000.0f}, {refuellers[0], "fuelCargo", 3000.0f}};
  for (const Given& g : given) {
    const SaveClass* supply = g.supplier->Class("Supply");
    ASSERT_NE(supply, nullptr) << text;
    ASSERT_NE(supply->Value(g.cargo), nullptr) << text;
    EXPECT_LT(std::stof(*supply->Value(g.cargo)), g.full) << g.cargo;
    EXPECT_EQ(supply->Class("Alloc"), nullptr) << g.cargo;
  }
  // The supply is over: both trucks serve nobody.
  EXPECT_EQ(repairers[0]->Class("Supply")->Class("Supplying"), nullptr) << text;
  EXPECT_EQ(refuellers[0]->Class("Supply")->Class("Supplying"), nullptr) << text;
}

// The rounds of the rifle magazines saved anywhere below the class (a soldier's magazines, a
// container's cargo).
int SavedRifleRounds(const SaveClass& owner) {
  std::vector<const SaveClass*> magazines;
  owner.FindAll("type", "\"SampleRifleMag\"", magazines);
  int rounds = 0;
  for (const SaveClass* m : magazines) rounds += m->Value("ammo") ? std::stoi(*m->Value("ammo")) : 0;
  return rounds;
}

// The dedicated server plays the supply test mission: its rifleman, left with 10 rounds in one
// rifle magazine, is sent by his group to the ammunition box and takes magazines from it on
// foot; the save written 30 s later holds him with more rifle rounds, the box with as many
// fewer, and the box reserved for nobody.
TEST(ServerClock, TheSupplyMissionsRiflemanIsSavedWithTheMagazinesHeTookFromTheBox) {
  std::string text;
  SaveClass save;
  ASSERT_NO_FATAL_FAILURE(PlayTheSupplyMissionFor30Seconds(text, save));
  std::vector<const SaveClass*> riflemen, boxes;
  save.FindAll("varName", "\"rifleman\"", riflemen);
  save.FindAll("varName", "\"ammobox\"", boxes);
  ASSERT_EQ(riflemen.size(), 1u) << text;
  ASSERT_EQ(boxes.size(), 1u) << text;
  // The mission left him 10 of his 4 x 30 rounds; the box set out with 12 full magazines.
  const int carried = SavedRifleRounds(*riflemen[0]);
  const int left = SavedRifleRounds(*boxes[0]);
  EXPECT_GT(carried, 10) << text;
  EXPECT_EQ(carried + left, 10 + 12 * 30) << "what he took came out of the box";
  const SaveClass* supply = boxes[0]->Class("Supply");
  EXPECT_TRUE(!supply || !supply->Class("Alloc")) << text;
}

// The scripted test mission of this folder's data, copied into the server's "mpmissions" with
// its script: the rifleman's first SCRIPTED waypoint runs "marked.sqs" from the mission's folder
// with 7 (the mission variable becomes 42); once it has finished the group goes on to its second,
// which runs it again with 8 (48).
TEST(ServerClock, AScriptedWaypointRunsItsScriptFromTheMissionFolderAndTheGroupGoesOn) {
  test_support::TempDir dir;
  ServerChild server(dir);
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / "scripted.SampleIsland";
  fs::create_directories(mission);
  const fs::path data = fs::path(SIM_CONTENT_SOURCE_DIR) / ".." / "tests" / "world" / "time" / "data" / "scripted.SampleIsland";
  for (const char* file : {"mission.sqm", "marked.sqs"}) {
    std::error_code error;
    fs::copy_file(data / file, mission / file, error);
    ASSERT_FALSE(error) << (data / file) << ": " << error.message();
  }
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary)
      << "class Missions\n{\n\tclass Played\n\t{\n\t\ttemplate = \"scripted.SampleIsland\";\n\t};\n};\n";
  server.StartWithConfig(config, {"SIM_WATCH_VARIABLE=waypointScript", "SIM_PENDING_PLAYERS=1"});
  server.ReadUntil(
      [](const std::string& output) {
        const std::vector<std::string> values = WatchedValues(output, "waypointScript");
        return !values.empty() && values.back() == "48";
      },
      "the second waypoint's script");
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  std::vector<std::string> values = WatchedValues(server.StandardOutput(), "waypointScript");
  values.erase(std::unique(values.begin(), values.end()), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"42", "48"})) << server.Output();
  const std::string report = ReportsUnder(dir.Path());
  EXPECT_NE(report.find("Mission scripted.SampleIsland started"), std::string::npos) << report << server.Output();
  EXPECT_EQ(report.find("not found"), std::string::npos) << report;
}

// A multiplayer duel on the sample island whose mission counts AI kills ("aiKills" in its
// description): the east soldier (in the west's uniform, so the west one takes him for unknown)
// faces the west one 30 m off, makes him out and shoots him; the west one holds his fire (his
// waypoint's combat mode "BLUE"), since a soldier shot at learns of the shooter from the rounds
// that land beside him and both could fall to rounds in flight at once. The session gives both soldiers AI roles and
// starts the mission; the first "Killed" handler asks for the autosave ("enableSaving [false,
// true]"), the way a mission on a dedicated server saves. The test still takes either as the
// killer. The server steps 20 ms of game time in each frame and every group thinks in every frame
// (SIM_FRAME_MS): with the think held to its share of the frame's real time, a loaded machine
// put off the soldiers' thinks, at times both soldiers' rounds hit before the save and both died.
const char* const kDuelMission =
    "version=11;\n"
    "class Mission\n{\n"
    " randomSeed=5309;\n"
    " class Intel\n {\n  startWeather=0;\n  forecastWeather=0;\n  hour=12;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=2;\n"
    "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,870};\n     azimut=0;\n     id=0;\n     side=\"WEST\";\n"
    "     vehicle=\"SampleSoldier\";\n     leader=1;\n     text=\"hunter\";\n"
    "     init=\"start = missionStart; this reveal prey; this addEventHandler [\"\"Killed\"\", {killed = 1; enableSaving [false, true]}]\";\n    };\n   };\n"
    "   class Waypoints\n   {\n    items=1;\n    class Item0\n    {\n     position[]={1215,10,870};\n"
    "     combatMode=\"BLUE\";\n     class Effects\n     {\n     };\n    };\n   };\n  };\n"
    "  class Item1\n  {\n   side=\"EAST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,900};\n     azimut=180;\n     id=1;\n     side=\"EAST\";\n"
    "     vehicle=\"SampleSoldier\";\n     leader=1;\n     text=\"prey\";\n"
    "     init=\"this addEventHandler [\"\"Killed\"\", {killed = 1; enableSaving [false, true]}]\";\n    };\n   };\n  };\n"
    " };\n};\n";

// An entry's value as an int, `fallback` when the class lacks it.
int IntEntry(const ParamEntry& cls, const char* name, int fallback) {
  const ParamEntryPtr entry = cls.FindEntry(name);
  return entry.IsNull() || entry->IsClass() ? fallback : entry->GetInt();
}

// Every "Brain" class of the save in file order: "role|lifeState" and its identity
// "name|face|glasses|speaker|pitch", with its experience.
struct SavedBrain {
  int role = -1;
  bool dead = false;
  std::string identity;
  float experience = 0.0f;
};
void CollectBrains(const ParamEntry& cls, std::vector<SavedBrain>& out, int depth = 0) {
  if (depth > 64) return;
  for (int i = 0; i < cls.GetEntryCount(); i++) {
    const ParamEntryPtr entry = cls.GetEntry(i);
    if (entry.IsNull() || !entry->IsClass()) continue;
    const ParamEntryPtr info = entry->FindEntry("Info");
    if (std::string(entry->GetName().CStr()) == "Brain" && info.NotNull() && info->IsClass()) {
      SavedBrain brain;
      brain.role = IntEntry(*entry, "roleIndex", -1);
      const ParamEntryPtr life = entry->FindEntry("lifeState");
      brain.dead = life.NotNull() && std::string(life->GetValue().CStr()) == "DEAD";
      for (const char* key : {"name", "face", "glasses", "speaker", "pitch"}) {
        const ParamEntryPtr value = info->FindEntry(key);
        brain.identity += std::string(value.IsNull() ? "" : value->GetValue().CStr()) + "|";
      }
      const ParamEntryPtr experience = info->FindEntry("experience");
      brain.experience = experience.IsNull() ? 0.0f : experience->GetFloat();
      out.push_back(brain);
    }
    CollectBrains(*entry, out, depth + 1);
  }
}

struct DuelRun {
  std::string output;
  ParamFile save;
  // The real time around the run, and what "missionStart" gave the mission.
  std::time_t before = 0, after = 0;
  std::string missionStart;
};

// Runs the duel on the dedicated server until the session saved the world, and reads the save.
void RunDuel(const test_support::TempDir& dir, DuelRun& run) {
  ServerChild server(dir);
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / "duel.SampleIsland";
  fs::create_directories(mission);
  std::ofstream(mission / "mission.sqm", std::ios::binary) << kDuelMission;
  std::ofstream(mission / "description.ext", std::ios::binary) << "aiKills=1;\n";
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "hostname=\"Duel\";\n";
  // West's only soldier and east's only soldier play AI roles 0 and 1; a player still joining
  // keeps the mission from being lost.
  run.before = std::time(nullptr);
  server.StartWithConfig(config, {"SIM_SESSION_MISSION=duel.SampleIsland", "SIM_AI_ROLES=1:0:0,0:0:0",
                                  "SIM_PENDING_PLAYERS=1", "SIM_WATCH_VARIABLE=start", "SIM_FRAME_MS=20"});
  const fs::path root = dir.Path();
  server.ReadUntil(
      [&root](const std::string&) { return ReportsUnder(root).find("Autosave written") != std::string::npos; },
      "the autosave after the kill");
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  run.after = std::time(nullptr);
  run.output = server.Output();
  const std::vector<std::string> starts = WatchedValues(server.StandardOutput(), "start");
  if (!starts.empty()) run.missionStart = starts.front();
  ASSERT_NE(run.output.find("session mission duel.SampleIsland started"), std::string::npos) << run.output;
  std::vector<fs::path> saves;
  for (const fs::path& file : FilesNamed(dir.Path(), "mpautosave")) {
    if (file.extension() != ".tmp") saves.push_back(file);
  }
  ASSERT_EQ(saves.size(), 1u) << run.output << ReportsUnder(root);
  ASSERT_EQ(run.save.ParseReportingErrors(saves[0].string().c_str()), 0) << run.output;
}

// The dedicated server counts the duel's kill in its score table: the save's "Stats" holds the
// killer's row with one infantry kill and the victim's row with one death, each by its role; the
// killer gained experience by the kill. "missionStart" gives the local date and time the mission
// began. A second run of the same seeded mission gives every
// soldier the same name, face, glasses, voice and pitch.
TEST(ServerClock, ASeededDuelsKillIsSavedInTheStatisticsAndTwoRunsNameTheSoldiersAlike) {
  DuelRun first, second;
  {
    test_support::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(RunDuel(dir, first));
  }
  {
    test_support::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(RunDuel(dir, second));
  }
  for (DuelRun* run : {&first, &second}) {
    const ParamEntryPtr stats = run->save.FindEntry("Stats");
    ASSERT_TRUE(stats.NotNull() && stats->IsClass()) << run->output;
    const ParamEntryPtr mission = stats->FindEntry("Mission");
    ASSERT_TRUE(mission.NotNull() && mission->IsClass());
    const ParamEntryPtr table = mission->FindEntry("tableMP");
    ASSERT_TRUE(table.NotNull() && table->IsClass()) << "a multiplayer save holds the score table";
    std::vector<ParamEntryPtr> rows;
    for (int i = 0; i < table->GetEntryCount(); i++) {
      if (table->GetEntry(i)->IsClass()) rows.push_back(table->GetEntry(i));
    }
    ASSERT_EQ(rows.size(), 2u);
    const ParamEntryPtr a = rows[0], b = rows[1];
    // Sorted by total: the killer's row first.
    EXPECT_EQ(IntEntry(*a, "kinf", 0), 1);
    EXPECT_EQ(IntEntry(*a, "killed", 0), 0);
    EXPECT_EQ(IntEntry(*b, "kinf", 0), 0);
    EXPECT_EQ(IntEntry(*b, "killed", 0), 1);
    for (const ParamEntryPtr& row : {a, b}) {
      EXPECT_EQ(IntEntry(*row, "dpid", 1), 1) << "AI rows";
      for (const char* counter : {"ksoft", "karm", "kair", "kplayer", "customScore"}) {
        EXPECT_EQ(IntEntry(*row, counter, 0), 0) << counter;
      }
    }
    const int killerRole = IntEntry(*a, "role", 0), victimRole = IntEntry(*b, "role", 0);
    EXPECT_NE(killerRole, victimRole);
    // The row sides are the roles' sides (west plays role 0, east role 1).
    EXPECT_EQ(IntEntry(*a, "side", 1), killerRole == 0 ? 1 : 0);
    EXPECT_EQ(IntEntry(*b, "side", 1), victimRole == 0 ? 1 : 0);

    std::tm began{};
    ASSERT_EQ(std::sscanf(run->missionStart.c_str(), "[%d,%d,%d,%d,%d,%d]", &began.tm_year, &began.tm_mon,
                          &began.tm_mday, &began.tm_hour, &began.tm_min, &began.tm_sec),
              6)
        << run->missionStart;
    began.tm_year -= 1900;
    began.tm_mon -= 1;
    began.tm_isdst = -1;
    const std::time_t start = std::mktime(&began);
    EXPECT_GE(start, run->before) << run->missionStart;
    EXPECT_LE(start, run->after) << run->missionStart;

    std::vector<SavedBrain> brains;
    CollectBrains(run->save, brains);
    const SavedBrain *killer = nullptr, *victim = nullptr;
    for (const SavedBrain& brain : brains) {
      if (brain.role == killerRole) killer = &brain;
      if (brain.role == victimRole) victim = &brain;
    }
    ASSERT_TRUE(killer && victim) << run->output;
    EXPECT_FALSE(killer->dead);
    EXPECT_TRUE(victim->dead);
    EXPECT_GT(killer->experience, victim->experience) << "the kill's experience";
  }
  std::vector<SavedBrain> firstBrains, secondBrains;
  CollectBrains(first.save, firstBrains);
  CollectBrains(second.save, secondBrains);
  ASSERT_EQ(firstBrains.size(), 2u);
  ASSERT_EQ(secondBrains.size(), firstBrains.size());
  for (size_t i = 0; i < firstBrains.size(); i++) {
    EXPECT_NE(firstBrains[i].identity.find("|SampleFace"), std::string::npos) << firstBrains[i].identity;
    EXPECT_EQ(secondBrains[i].identity, firstBrains[i].identity);
  }
}

}  // namespace

namespace {

// A trigger of a test mission: `condition`, then `activation` once it held `seconds`.
std::string MissionTrigger(int item, const std::string& condition, const std::string& activation,
                           const std::string& seconds) {
  return "\t\tclass Item" + std::to_string(item) + "\n\t\t{\n\t\t\tposition[]={1520,12,2210};\n\t\t\ta=1;\n\t\t\tb=1;\n" +
         "\t\t\tage=\"UNKNOWN\";\n\t\t\texpCond=\"" + condition + "\";\n\t\t\texpActiv=\"" + activation + "\";\n" +
         "\t\t\ttimeoutMin=" + seconds + ";\n\t\t\ttimeoutMid=" + seconds + ";\n\t\t\ttimeoutMax=" + seconds + ";\n" +
         "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n";
}

// The sample mission as shipped, its second soldier named "second", with three triggers: a
// second in, the order into the carrier truck's cargo; 0.6 s later, while he plays his get-in
// move, an autosave; 5 s after that, the load of the autosave (the load takes the mission back to
// the save, so the load comes again every 5 s).
std::string SampleMissionBoardingAcrossALoad() {
  std::ifstream in(fs::path(SIM_CONTENT_DIR) / "mpmissions" / "sample.SampleIsland" / "mission.sqm", std::ios::binary);
  std::string sqm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ReplaceFirst(sqm, "\t\t\t\t\tid=1;\n", "\t\t\t\t\tid=1;\n\t\t\t\t\tinit=\"second = this; ordered = 0; saved = 0\";\n"))
    return std::string();
  const std::string sensors = "class Sensors\n\t{\n\t\titems=3;\n";
  if (!ReplaceFirst(sqm, sensors,
                    "class Sensors\n\t{\n\t\titems=6;\n" +
                        MissionTrigger(3, "!isNull second", "second action [\"\"GetInCargo\"\", carrier]; ordered = 1", "1") +
                        MissionTrigger(4, "ordered == 1", "saved = 1; enableSaving [false, true]", "0.6") +
                        MissionTrigger(5, "saved == 1", "loadGame", "5")))
    return std::string();
  return sqm;
}

// What the server's output tells of the watched seat: per frame line, the game time and whether
// the soldier sat in the truck's cargo.
struct SeatFrame {
  int game = 0;
  bool seated = false;
};
std::vector<SeatFrame> SeatFrames(const std::string& output) {
  std::vector<SeatFrame> frames;
  size_t start = 0, end;
  while ((end = output.find('\n', start)) != std::string::npos) {
    const std::string line = output.substr(start, end - start);
    FrameLine frame;
    if (std::sscanf(line.c_str(), "frame %d gate %d clock %lf game %d", &frame.frame, &frame.gate, &frame.clock,
                    &frame.game) == 4) {
      frames.push_back({frame.game, false});
    } else if (!frames.empty() && line.rfind("seat second cargo ", 0) == 0) {
      frames.back().seated = true;
    }
    start = end + 1;
  }
  return frames;
}

// The groups and units of every "<what>: N groups, M units" line of a report, in order.
std::vector<std::pair<int, int>> SavedStateLines(const std::string& report, const std::string& what) {
  std::vector<std::pair<int, int>> lines;
  for (size_t at = report.find(what + ": "); at != std::string::npos; at = report.find(what + ": ", at + 1)) {
    int groups = 0, units = 0;
    if (std::sscanf(report.c_str() + at + what.size(), ": %d groups, %d units", &groups, &units) == 2)
      lines.emplace_back(groups, units);
  }
  return lines;
}

// The first frame after the game time went back (a load), or the frame count when it never did.
size_t FirstFrameAfterALoad(const std::vector<SeatFrame>& frames) {
  for (size_t i = 1; i < frames.size(); i++) {
    if (frames[i].game < frames[i - 1].game) return i;
  }
  return frames.size();
}

// The dedicated server plays the sample mission, where a trigger orders the squad's second
// soldier into the carrier truck's cargo: the autosave written while he plays his get-in move
// holds his get-in waiting for the move, and after the server loads it he is still seated in
// the truck's cargo once the move ends.
TEST(ServerClock, ASoldierOrderedIntoCargoAndSavedDuringHisGetInIsSeatedAfterTheLoad) {
  test_support::TempDir dir;
  ServerChild server(dir);
  const std::string sqm = SampleMissionBoardingAcrossALoad();
  ASSERT_FALSE(sqm.empty());
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / "board.SampleIsland";
  fs::create_directories(mission);
  std::ofstream(mission / "mission.sqm", std::ios::binary) << sqm;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions\n{\n\tclass Played\n\t{\n\t\ttemplate = \"board.SampleIsland\";"
                                             "\n\t};\n};\n";
  server.StartWithConfig(config, {"SIM_WATCH_SEAT=second:carrier", "SIM_PENDING_PLAYERS=1"});
  // Until he sits in cargo after the first load, and some frames more.
  constexpr int kSeatedFrames = 5;
  server.ReadUntil(
      [](const std::string& output) {
        const std::vector<SeatFrame> frames = SeatFrames(output);
        const size_t loaded = FirstFrameAfterALoad(frames);
        int seated = 0;
        for (size_t i = loaded; i < frames.size(); i++) seated += frames[i].seated ? 1 : 0;
        return seated >= kSeatedFrames;
      },
      "the soldier seated after the load");
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  const std::string output = server.StandardOutput();
  const std::string report = ReportsUnder(dir.Path());

  // The live get-in seated him before the load; the load took him back to the save, on foot.
  const std::vector<SeatFrame> frames = SeatFrames(output);
  const size_t loaded = FirstFrameAfterALoad(frames);
  ASSERT_LT(loaded, frames.size()) << report << server.Output();
  EXPECT_FALSE(frames.front().seated);
  EXPECT_FALSE(frames[loaded].seated) << report;
  EXPECT_TRUE(std::any_of(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(loaded),
                          [](const SeatFrame& f) { return f.seated; }));
  const auto seatedAfter = std::find_if(frames.begin() + static_cast<std::ptrdiff_t>(loaded), frames.end(),
                                        [](const SeatFrame& f) { return f.seated; });
  ASSERT_NE(seatedAfter, frames.end()) << report;
  // Seated before the next load, and for good until then.
  const size_t next = FirstFrameAfterALoad(std::vector<SeatFrame>(seatedAfter, frames.end()));
  EXPECT_TRUE(std::all_of(seatedAfter, seatedAfter + static_cast<std::ptrdiff_t>(next),
                          [](const SeatFrame& f) { return f.seated; }));
  // Every load brings back each group and unit the save held.
  const std::vector<std::pair<int, int>> written = SavedStateLines(report, "Autosave written");
  const std::vector<std::pair<int, int>> loads = SavedStateLines(report, "Autosave loaded");
  ASSERT_EQ(written.size(), 1u) << report;
  ASSERT_FALSE(loads.empty()) << report;
  EXPECT_EQ(written[0], std::make_pair(4, 14)) << report;
  for (const std::pair<int, int>& loaded : loads) EXPECT_EQ(loaded, written[0]) << report;

  // The save holds his get-in during the move: waiting for its action point or for its end.
  const std::vector<fs::path> saves = FilesNamed(dir.Path(), "mpautosave");
  ASSERT_EQ(saves.size(), 1u) << report;
  const std::string text = FileText(saves[0]);
  SaveClass save;
  ASSERT_TRUE(SaveTextReader(text).Read(save)) << text;
  std::vector<const SaveClass*> getIns;
  save.FindAll("className", "\"GetIn\"", getIns);
  ASSERT_EQ(getIns.size(), 1u) << text;
  const SaveClass* state = getIns[0]->Class("State");
  ASSERT_TRUE(state && state->Value("simulation")) << text;
  const int simulation = std::stoi(*state->Value("simulation"));
  EXPECT_TRUE(simulation == 1 || simulation == 2) << "saved get-in state " << simulation;
  EXPECT_EQ(getIns[0]->Value("position") ? *getIns[0]->Value("position") : "", "5");
}

}  // namespace

namespace {

// A soldier's place in a "Mission entity" or "Mission end position" line.
struct SoldierPlace {
  std::string name;
  double x = 0, y = 0, z = 0, ground = 0;
};

// The "Mission end position of <type>[ <name>]: x, y, z, ground g" lines of a report.
std::vector<SoldierPlace> EndPositions(const std::string& report) {
  std::vector<SoldierPlace> places;
  const std::string head = "Mission end position of ";
  for (size_t at = report.find(head); at != std::string::npos; at = report.find(head, at + 1)) {
    const std::string line = report.substr(at + head.size(), report.find('\n', at) - at - head.size());
    const size_t colon = line.find(':');
    SoldierPlace place;
    if (colon == std::string::npos ||
        std::sscanf(line.c_str() + colon, ": %lf, %lf, %lf, ground %lf", &place.x, &place.y, &place.z, &place.ground) != 4)
      continue;
    place.name = line.substr(0, colon);
    places.push_back(place);
  }
  return places;
}

// The places of the "Mission entity" lines of soldiers.
std::vector<SoldierPlace> StartPositions(const std::string& report) {
  std::vector<SoldierPlace> places;
  for (const char* head :
       {"Mission entity SampleSoldier:", "Mission entity SampleSoldierEast:", "Mission entity SampleSoldierEastAT:"}) {
    for (size_t at = report.find(head); at != std::string::npos; at = report.find(head, at + 1)) {
      const size_t place = report.find(" at ", at);
      SoldierPlace p;
      if (place != std::string::npos && std::sscanf(report.c_str() + place, " at %lf, %lf, %lf", &p.x, &p.y, &p.z) == 3)
        places.push_back(p);
    }
  }
  return places;
}

double FlatDistance(double ax, double az, double bx, double bz) { return std::hypot(ax - bx, az - bz); }

// The sample mission with the groups given nothing to do (their waypoints left out), the squad's
// second soldier named "walker" and made to walk by his initialisation statement, and a trigger
// that ends the mission six seconds in (in place of the crossing's ending).
std::string SampleMissionWithAWalker() {
  std::ifstream in(fs::path(SIM_CONTENT_DIR) / "mpmissions" / "sample.SampleIsland" / "mission.sqm", std::ios::binary);
  std::string sqm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int groupsWithWaypoints = 0;
  for (size_t at = sqm.find("\t\t\tclass Waypoints\n"); at != std::string::npos;
       at = sqm.find("\t\t\tclass Waypoints\n", at)) {
    const std::string close = "\n\t\t\t};\n";
    const size_t end = sqm.find(close, at);
    if (end == std::string::npos) return std::string();
    sqm.erase(at, end + close.size() - at);
    groupsWithWaypoints++;
  }
  // The crossing's ending would need the squad there.
  if (groupsWithWaypoints == 0 || !ReplaceFirst(sqm, "type=\"END1\";", "")) return std::string();
  // A cycle of the walk carries him a metre or so: three, one after the other.
  if (!ReplaceFirst(sqm, "\t\t\t\t\tid=1;\n",
                    "\t\t\t\t\tid=1;\n\t\t\t\t\ttext=\"walker\";\n\t\t\t\t\tinit=\"this playMove \"\"SdrWalkF\"\";"
                    " this playMove \"\"SdrWalkF\"\"; this playMove \"\"SdrWalkF\"\"\";\n"))
    return std::string();
  if (!ReplaceFirst(sqm, "class Sensors\n\t{\n\t\titems=3;\n",
                    "class Sensors\n\t{\n\t\titems=4;\n\t\tclass Item3\n\t\t{\n\t\t\tposition[]={100,10,100};\n"
                    "\t\t\ta=1;\n\t\t\tb=1;\n\t\t\tage=\"UNKNOWN\";\n\t\t\ttype=\"END1\";\n\t\t\texpCond=\"true\";\n"
                    "\t\t\ttimeoutMin=6;\n\t\t\ttimeoutMid=6;\n\t\t\ttimeoutMax=6;\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n"
                    "\t\t};\n"))
    return std::string();
  return sqm;
}

// The dedicated server, started with the operator's arguments on the sample mission whose second
// soldier's initialisation statement plays the walk: when the mission ends six seconds in, the
// report puts him some metres from where he started, on the island's ground there, and every
// other soldier on foot where he was put, on the ground too.
TEST(ServerClock, ASoldierAskedToWalkByHisInitStatementEndsTheMissionMetresAwayOnTheGround) {
  test_support::TempDir dir;
  ServerChild server(dir);
  const std::string sqm = SampleMissionWithAWalker();
  ASSERT_FALSE(sqm.empty());
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / "walk.SampleIsland";
  fs::create_directories(mission);
  std::ofstream(mission / "mission.sqm", std::ios::binary) << sqm;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions\n{\n\tclass Walk\n\t{\n\t\ttemplate = \"walk.SampleIsland\";"
                                             "\n\t};\n};\n";
  server.StartWithConfig(config, {"SIM_WATCH_OBJECTS=walker", "SIM_PENDING_PLAYERS=1"});
  const fs::path root = dir.Path();
  server.ReadUntil([&root](const std::string&) { return ReportsUnder(root).find("Mission ended") != std::string::npos; },
                   "the end of the mission");
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  const std::string report = ReportsUnder(dir.Path());
  ASSERT_NE(report.find("Mission walk.SampleIsland started"), std::string::npos) << report << server.Output();
  EXPECT_EQ(report.find("No move "), std::string::npos) << report;

  // Where he stood when the mission began to play.
  double startX = 0, startZ = 0;
  const std::string output = server.StandardOutput();
  const size_t watched = output.find("object walker ");
  ASSERT_NE(watched, std::string::npos) << output;
  ASSERT_EQ(std::sscanf(output.c_str() + watched, "object walker %lf %lf", &startX, &startZ), 2);

  const std::vector<SoldierPlace> starts = StartPositions(report);
  const std::vector<SoldierPlace> ends = EndPositions(report);
  ASSERT_GE(ends.size(), 8u) << report;  // the squad's five, the patrol's three, the truck's rifleman
  int walkers = 0;
  for (const SoldierPlace& end : ends) {
    SCOPED_TRACE(end.name);
    EXPECT_NEAR(end.y, end.ground, 0.05) << "on the ground";
    if (end.name == "SampleSoldier walker") {
      walkers++;
      EXPECT_GT(FlatDistance(end.x, end.z, startX, startZ), 3.0) << report;
      EXPECT_LT(FlatDistance(end.x, end.z, startX, startZ), 15.0) << report;
      continue;
    }
    // Standing where the mission put him.
    double nearest = 1e9;
    for (const SoldierPlace& start : starts) nearest = std::min(nearest, FlatDistance(end.x, end.z, start.x, start.z));
    EXPECT_LT(nearest, 0.2) << end.x << ", " << end.z << "\n" << report;
  }
  EXPECT_EQ(walkers, 1) << report;
}

}  // namespace

namespace {

// The crewed sample tank 1000 m from an east truck kept from damage, which the truck's init
// statement reveals to it: beyond the machine gun's reach, within the cannon's. Its AI
// commander is not its gunner: the cannon fires on his FIRE order. The tank's "fired" handler counts the cannon's shots, and the first ends the mission.
const char* const kIntercomFireMission =
    "version=11;\n"
    "class Mission\n{\n randomSeed=4117;\n"
    " class Intel\n {\n  startWeather=0;\n  forecastWeather=0;\n  hour=11;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=2;\n"
    "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1400,12,2050};\n     azimut=45;\n     id=0;\n     side=\"WEST\";\n"
    "     vehicle=\"SampleTank\";\n     leader=1;\n     text=\"tank1\";\n"
    "     init=\"cannonShots = 0; this addEventHandler [\"\"fired\"\", {if ((_this select 1) == \"\"SampleTankGun\"\")"
    " then {cannonShots = cannonShots + 1}}]\";\n    };\n   };\n  };\n"
    "  class Item1\n  {\n   side=\"EAST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={2107.1,12,2757.1};\n     azimut=225;\n     id=1;\n     side=\"EAST\";\n"
    "     vehicle=\"SampleTruck\";\n     leader=1;\n     text=\"truck1\";\n"
    "     init=\"this allowDamage false; tank1 reveal [this, 4]\";\n    };\n   };\n  };\n };\n"
    " class Sensors\n {\n  items=2;\n"
    "  class Item0\n  {\n   position[]={1400,12,2050};\n   a=1;\n   b=1;\n   age=\"UNKNOWN\";\n   type=\"END1\";\n"
    "   expCond=\"cannonShots > 0\";\n   class Effects\n   {\n   };\n  };\n"
    "  class Item1\n  {\n   position[]={1400,12,2050};\n   a=1;\n   b=1;\n   age=\"UNKNOWN\";\n   type=\"END2\";\n"
    "   expCond=\"time > 60\";\n   class Effects\n   {\n   };\n  };\n };\n};\n";

// The frame whose lines first hold `line`; -1 when none does.
int FirstFrameWith(const std::string& output, const std::string& line) {
  int frame = -1;
  size_t start = 0, end;
  while ((end = output.find('\n', start)) != std::string::npos) {
    const std::string text = output.substr(start, end - start);
    start = end + 1;
    if (text == line) return frame;
    std::sscanf(text.c_str(), "frame %d ", &frame);
  }
  return -1;
}

}  // namespace

// The dedicated server plays that mission: the commander's FIRE order (simple command 7, type
// 259) goes out on the tank's intercom, the gunner fires in the step it is transmitted, never
// before, and that shot ends the mission.
TEST(ServerClock, TheTankCommandersFireOrderGoesOutOnTheIntercomBeforeTheGunnerFiresAndEndsTheMission) {
  test_support::TempDir dir;
  ServerChild server(dir);
  const fs::path mission = fs::path(server.RunFolder()) / "mpmissions" / "intercomfire.SampleIsland";
  fs::create_directories(mission);
  std::ofstream(mission / "mission.sqm", std::ios::binary) << kIntercomFireMission;
  const fs::path config = dir.Path() / "server.cfg";
  std::ofstream(config, std::ios::binary) << "class Missions\n{\n\tclass IntercomFire\n\t{\n\t\ttemplate = "
                                             "\"intercomfire.SampleIsland\";\n\t};\n};\n";
  // A player still joining keeps the mission from being lost for want of players.
  server.StartWithConfig(config,
                         {"SIM_PENDING_PLAYERS=1", "SIM_WATCH_VARIABLE=cannonShots", "SIM_WATCH_INTERCOM=tank1"});
  const fs::path root = dir.Path();
  server.ReadUntil([&root](const std::string&) { return ReportsUnder(root).find("Mission ended: ") != std::string::npos; },
                   "the mission's end");
  EXPECT_EQ(server.Stop(), 0) << server.Output();
  const std::string output = server.StandardOutput();
  const std::string report = ReportsUnder(root);
  EXPECT_NE(report.find("Mission intercomfire.SampleIsland started"), std::string::npos) << report << output;
  for (const char* seat : {", driver of SampleTank", ", gunner of SampleTank", ", commander of SampleTank"}) {
    EXPECT_NE(report.find(seat), std::string::npos) << seat << "\n" << report;
  }
  // The frame lines show the state the previous frame left.
  const int order = FirstFrameWith(output, "intercom tank1 259 7");
  const int shot = FirstFrameWith(output, "variable cannonShots 1");
  ASSERT_GE(order, 0) << output;
  ASSERT_GE(shot, 0) << output;
  EXPECT_EQ(order, shot) << output;
  EXPECT_EQ(CountIn(report, "Mission ended: "), 1u) << report;
  EXPECT_NE(report.find("Mission ended: END1"), std::string::npos) << report << output;
}
