// The client under Xvfb on the harbour mission with the player's group cut down to him alone,
// put on the grass of the big hill's flank: "MoveForward" on W, held through the X server after
// "WalkRunToggle" on F has switched it from running to walking, walks him away from where the mission put him; once nobody of the west is within 6 m of that place a
// trigger saves and loads the game at once, and the soldier the load makes stands where the
// saved one stood, in the same move. His footsteps on the grass were played on the way: the
// client, which has no audio device here, mixes into the null sink, which counted their samples.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "drive_fixture.hpp"

namespace sample_walk_save_test {

using namespace program_fixture;

// The player's place, move and footsteps of the report line "WHAT: N groups, M units; player at
// X Y Z in MOVE, K footsteps, last FILE"; false without one.
bool PlayerLine(const std::string& report, const std::string& what, float* x, float* y, float* z, std::string* move,
                int* footsteps = nullptr, std::string* lastStep = nullptr) {
  const size_t at = report.find(what + ": ");
  if (at == std::string::npos) return false;
  int groups = 0, units = 0, steps = 0;
  char name[128] = "", step[256] = "";
  if (std::sscanf(report.c_str() + at + what.size(),
                  ": %d groups, %d units; player at %f %f %f in %127[^,], %d footsteps, last %255s", &groups, &units, x,
                  y, z, name, &steps, step) != 8) {
    return false;
  }
  *move = name;
  if (footsteps) *footsteps = steps;
  if (lastStep) *lastStep = step;
  return true;
}

// The samples the sound output took by the report line "WHAT: sound output took N samples", and
// of them those of the files whose names hold `part` ("WHAT: M samples of FILE" lines).
void MixedSamples(const std::string& report, const std::string& what, const std::string& part, long long* output,
                  long long* ofPart) {
  *output = 0;
  *ofPart = 0;
  size_t at = report.find(what + ": sound output took ");
  if (at != std::string::npos) std::sscanf(report.c_str() + at + what.size(), ": sound output took %lld", output);
  const std::string prefix = what + ": ";
  for (size_t line = 0; line < report.size();) {
    size_t end = report.find('\n', line);
    if (end == std::string::npos) end = report.size();
    const std::string text = report.substr(line, end - line);
    line = end + 1;
    const size_t from = text.find(prefix);
    long long samples = 0;
    char file[256] = "";
    if (from == std::string::npos ||
        std::sscanf(text.c_str() + from + prefix.size(), "%lld samples of %255s", &samples, file) != 2) {
      continue;
    }
    if (std::string(file).find(part) != std::string::npos) *ofPart += samples;
  }
}

// The drive's mission with the soldier on foot, whose leaving of the start saves and loads the
// game; its ending (anywhere within 5 km) follows at once.
std::string WalkingMission(const drive_fixture::DriveCourse& course) {
  std::string mission = drive_fixture::DrivingMission("SampleSoldier", course);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"PLAYER DRIVER", "PLAYER COMMANDER"},
                                 {"vehicleAway = true", "vehicleAway = true; saveGame; loadGame"}}) {
    const size_t at = mission.find(from);
    if (at == std::string::npos) return std::string();
    mission.replace(at, from.size(), to);
  }
  return mission;
}

TEST(SampleWalkSave, TheWalkingPlayerIsLoadedWhereHeWasSavedInTheSameMove) {
  drive_fixture::DriveCourse course;
  // On the grass south-west of the big hill's top, away from the harbour's quay and houses.
  course.start = {1450.0f, 0.0f, 1250.0f};
  course.end = {course.start.x, course.start.z, 5000.0f, 5000.0f, 0.0f};
  const std::string mission = WalkingMission(course);
  ASSERT_FALSE(mission.empty());
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "walk.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path rpt = profiles / "Vexa2Exp.RPT";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission walk.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(rpt).find(started) != std::string::npos &&
               x11_windows::CountWindows(xvfb.Display(), program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(rpt);
  // F switches the forward key from running to walking; W held until the game has been saved
  // and loaded.
  EXPECT_TRUE(x11_windows::PressKey(xvfb.Display(), program.Pid(), "f"));
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", true));
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(rpt).find("Mission ended: ") != std::string::npos; },
      "the walk saved and loaded"))
      << ReadAll(rpt);
  x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", false);
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  const std::string report = ReadAll(rpt);
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;
  EXPECT_EQ(report.find("Cannot create entity"), std::string::npos) << report;

  float sx = 0, sy = 0, sz = 0, lx = 0, ly = 0, lz = 0;
  std::string savedMove, loadedMove, lastStep;
  int footsteps = 0;
  ASSERT_TRUE(PlayerLine(report, "Autosave written", &sx, &sy, &sz, &savedMove, &footsteps, &lastStep)) << report;
  ASSERT_TRUE(PlayerLine(report, "Autosave loaded", &lx, &ly, &lz, &loadedMove)) << report;
  // He walked there: 6 m or more from the start.
  EXPECT_GE(std::hypot(sx - course.start.x, sz - course.start.z), 6.0f) << report;
  EXPECT_NEAR(lx, sx, 0.01f);
  EXPECT_NEAR(ly, sy, 0.01f);
  EXPECT_NEAR(lz, sz, 0.01f);
  EXPECT_EQ(loadedMove, savedMove);
  EXPECT_NE(savedMove, "<none>");
  // His steps were heard, two a walk cycle over the 6 m, and they were steps on grass.
  EXPECT_GE(footsteps, 4) << report;
  // The step sounding when the game was saved, if one was (between two steps none is).
  if (lastStep != "none") {
    EXPECT_NE(lastStep.find("step_grass"), std::string::npos) << report;
  }
  // The grass steps were mixed: at least two whole steps (a step wave lasts 0.18 s or more, at
  // 22050 samples a second).
  long long output = 0, grassSteps = 0;
  MixedSamples(report, "Autosave written", "step_grass", &output, &grassSteps);
  EXPECT_GE(grassSteps, 2 * 3969) << report;
  EXPECT_GE(output, grassSteps) << report;
}

}  // namespace sample_walk_save_test
