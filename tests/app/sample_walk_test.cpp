// The client under Xvfb on the sample mission as its player, on foot: "MoveForward" (W), switched
// from running to walking by "WalkRunToggle" (F), held through the X server for three seconds
// of game time carries the soldier ahead along his heading over the terrain at his walking
// move's speed, and "Prone" (Z) lays him down; lying, W crawls him on; after it "Stand" (X) gets
// him up and D steps him aside, "Crouch" (C) and W walk him on crouched, X and D step him aside
// again; each posture change starts within a second of game time of the key (the report's line
// on the move it asks for) and goes through the move for that change. The game
// time, his position and his move while he walks come from the client's report ("Player on
// foot at game time ..."), where he ended and in which move from its last lines; the pictures
// are waited for until the window shows the state they are for.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "drive_fixture.hpp"
#include "walk_fixture.hpp"

namespace sample_walk_test {

using namespace program_fixture;

// The player's start in the sample mission and his azimuth (degrees).
constexpr float kStartX = 1215.0f, kStartZ = 870.0f, kAzimuth = 200.0f;
const char* const kWalkGolden = "tests/app/goldens/sample_walk_prone_640x360.png";
// Where the walk stops varies by a few decimetres with the moment the key comes up (the hold is
// three seconds of game time, the release comes when the harness has read it), which moves the
// far sea and sky little but shifts the sand's shading over the whole view: means of 0.5 to 1.3
// were seen (the higher on a loaded machine) with under 0.1 % of the pixels off. The off share
// is what tells the ground's view: the standing view at the same place differs by 1.5 % of the
// pixels off, beyond the share allowed here.
constexpr double kWalkMeanTolerance = 2.5;
constexpr double kWalkOffShare = 0.008;

using drive_fixture::DarkPixels;
using drive_fixture::SettledPicture;
using walk_fixture::FootLine;
using walk_fixture::FootLines;
using walk_fixture::WalkingSpeed;

// The report's lines on the player on foot in order, his moves ("..., move M") and the moves his
// keys asked for ("Player on foot asks at game time T s for move M").
struct OnFoot {
  double time = 0.0;
  bool wants = false;
  std::string move;
};

std::vector<OnFoot> OnFootLines(const std::string& report) {
  std::vector<OnFoot> lines;
  const std::string key = "Player on foot ";
  for (size_t at = report.find(key); at != std::string::npos; at = report.find(key, at + key.size())) {
    OnFoot line;
    char move[64] = "";
    float x = 0.0f, y = 0.0f, z = 0.0f;
    const char* text = report.c_str() + at + key.size();
    if (std::sscanf(text, "asks at game time %lf s for move %63s", &line.time, move) == 2) {
      line.wants = true;
    } else if (std::sscanf(text, "at game time %lf s: %f, %f, %f, move %63s", &line.time, &x, &y, &z, move) != 5) {
      continue;
    }
    line.move = move;
    lines.push_back(line);
  }
  return lines;
}

// How long (game time, seconds) after his keys asked for `wanted`, the first time after the
// first `from` lines, the player left the move he was in then, or with `change` given, began
// that move; negative until both are seen. `through` gets the moves he was seen in from then
// until he reached `wanted`.
double PostureDelay(const std::vector<OnFoot>& lines, size_t from, const std::string& wanted,
                    std::vector<std::string>* through = nullptr, const char* change = nullptr) {
  size_t w = from;
  while (w < lines.size() && !(lines[w].wants && lines[w].move == wanted)) w++;
  if (w == lines.size()) return -1.0;
  if (change != nullptr) {
    for (size_t i = w + 1; i < lines.size(); i++) {
      if (!lines[i].wants && lines[i].move == change) return lines[i].time - lines[w].time;
    }
    return -1.0;
  }
  std::string was;
  for (size_t i = 0; i < w; i++) {
    if (!lines[i].wants) was = lines[i].move;
  }
  for (size_t i = w + 1; i < lines.size(); i++) {
    if (!lines[i].wants && lines[i].move != was) {
      for (size_t j = i; through && j < lines.size() && lines[j].move != wanted; j++) {
        if (!lines[j].wants && (through->empty() || through->back() != lines[j].move)) through->push_back(lines[j].move);
      }
      return lines[i].time - lines[w].time;
    }
  }
  return -1.0;
}

TEST(SampleWalk, ThePlayerWalksAheadOverTheTerrainLiesDownAndWalksOnAfterIt) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  const std::string display = xvfb.Display();
  test_support::TempDir dir;
  const fs::path bank = fs::path(SIM_CONTENT_DIR) / "missions" / "harbour.SampleIsland.tbo";
  ASSERT_TRUE(fs::exists(bank)) << bank;
  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + display, "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission harbour.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(profiles / "Vexa2Exp.RPT").find(started) != std::string::npos &&
               x11_windows::CountWindows(display, program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");

  std::vector<uint32_t> start;
  ASSERT_TRUE(drive_fixture::MissionViewShown(program, profiles / "Vexa2Exp.RPT")) << ReadAll(profiles / "Vexa2Exp.RPT");
  ASSERT_TRUE(SettledPicture(program, display, &start, "the first view"));
  drive_fixture::KeepPicture(start, "walk_start");

  // W for three seconds of game time after the walk has begun: from his first line in the
  // walking move to the first line at least 3 s later.
  const std::string walkMove = "SdrWalkF";
  const float walkSpeed = WalkingSpeed(walkMove);
  ASSERT_GT(walkSpeed, 0.5f) << "no speed for " << walkMove << " in the sample content";
  ASSERT_GT(DarkPixels(start), 1000) << "the truck is not in the first view";
  // F switches the forward key from running to walking.
  EXPECT_TRUE(x11_windows::PressKey(display, program.Pid(), "f"));
  EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), "w", true));
  FootLine began, walked3;
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        const std::vector<FootLine> lines = FootLines(ReadAll(profiles / "Vexa2Exp.RPT"));
        size_t i = 0;
        while (i < lines.size() && lines[i].move != walkMove) i++;
        if (i == lines.size()) return false;
        began = lines[i];
        for (; i < lines.size(); i++) {
          if (lines[i].time >= began.time + 3.0) {
            walked3 = lines[i];
            return true;
          }
        }
        return false;
      },
      "three seconds of game time walking"))
      << ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), "w", false));
  std::vector<uint32_t> walked;
  ASSERT_TRUE(SettledPicture(program, display, &walked, "the view after the walk"));
  drive_fixture::KeepPicture(walked, "walk_walked");

  // Ahead along his heading by the game time that passed times the walking speed: within 15 %
  // (2 to 3 % short were seen: the first line in the walking move comes while the blend into it
  // still runs at the standing move's lower speed; the lines carry the game time of their frame,
  // so the span is known to the frame whatever the machine's load).
  const float heading = kAzimuth * 0.017453293f;
  const float spanAhead = (walked3.x - began.x) * std::sin(heading) + (walked3.z - began.z) * std::cos(heading);
  const float spanAside = (walked3.x - began.x) * std::cos(heading) - (walked3.z - began.z) * std::sin(heading);
  const float expected = float(walked3.time - began.time) * walkSpeed;
  std::printf("in %.3f s of game time in %s (%.2f m/s) the player walked %.2f m ahead (%.2f m aside), %.2f m expected\n",
              walked3.time - began.time, walkMove.c_str(), walkSpeed, spanAhead, spanAside, expected);
  EXPECT_EQ(walked3.move, walkMove);
  EXPECT_NEAR(spanAhead, expected, 0.15f * expected);
  EXPECT_LT(std::fabs(spanAside), 0.1f * expected);

  // Z: he goes down through the crouch (which he may hold for a while before the move on to
  // the ground) until the report has him lying; then the eye is at the ground and the view
  // settles there. The sand ahead is seen at a flatter angle (about 1.5 % of the pixels change,
  // a mean of about 2 levels), the sea's line at the horizon sinks behind the beach.
  // The view is down once it is the golden's: two grabs alike do not tell it, since the view
  // stands still for a while on his way down (the crouch he holds, or two grabs between the slow
  // frames of a loaded machine) and a picture taken then is nearly the standing one. While the
  // goldens are renewed, the lowered view that settles is taken instead.
  const fs::path goldenPath = fs::path(SIM_SOURCE_DIR) / kWalkGolden;
  const char* renewing = std::getenv("SIM_UPDATE_GOLDENS");
  std::vector<uint32_t> golden;
  uint32_t goldenWidth = 0, goldenHeight = 0;
  const bool haveGolden = !(renewing && std::string(renewing) == "1") &&
                          screenshot_files::DecodePng(goldenPath, &goldenWidth, &goldenHeight, &golden);
  const size_t beforeProne = OnFootLines(ReadAll(profiles / "Vexa2Exp.RPT")).size();
  EXPECT_TRUE(x11_windows::PressKey(display, program.Pid(), "z"));
  std::vector<uint32_t> prone;
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        const std::vector<FootLine> lines = FootLines(ReadAll(profiles / "Vexa2Exp.RPT"));
        if (lines.empty() || lines.back().move != "SdrProne") return false;
        prone = drive_fixture::WindowPicture(display, program.Pid());
        if (prone.empty() || drive_fixture::OffShare(walked, prone) <= 0.01) return false;
        if (!haveGolden || golden.size() != prone.size()) return true;
        const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(prone, golden, 24);
        return d.mean <= kWalkMeanTolerance && d.offShare <= kWalkOffShare;
      },
      "lying and the view lowered to the ground's"))
      << ReadAll(profiles / "Vexa2Exp.RPT");
  ASSERT_TRUE(SettledPicture(program, display, &prone, "the view from the ground"));
  drive_fixture::KeepPicture(prone, "walk_prone");
  const std::vector<FootLine> lying = FootLines(ReadAll(profiles / "Vexa2Exp.RPT"));
  ASSERT_FALSE(lying.empty());
  const FootLine down = lying.back();
  // Each posture change starts within a second of game time of the key asking for it.
  const double proneDelay = PostureDelay(OnFootLines(ReadAll(profiles / "Vexa2Exp.RPT")), beforeProne, "SdrProne");
  std::printf("the way down began %.3f s after Z asked for it\n", proneDelay);
  EXPECT_GE(proneDelay, 0.0) << ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_LT(proneDelay, 1.0) << ReadAll(profiles / "Vexa2Exp.RPT");

  // After a posture key the other keys move him again: X, then D aside (up from lying); C, then
  // W crouched; X, then D aside (up from the crouch). Each posture change goes through `change`,
  // the move that leads from the posture he is in to the one asked for. Each span runs from his
  // first line in the move to the first line the given game time later. A span after no key
  // (none) walks on in the posture he is in.
  const auto span = [&](const char* key, const std::string& still, const char* change, const char* hold,
                        const std::string& move, double seconds, FootLine& from, FootLine& to) {
    if (key != nullptr) {
      const size_t asked = OnFootLines(ReadAll(profiles / "Vexa2Exp.RPT")).size();
      EXPECT_TRUE(x11_windows::PressKey(display, program.Pid(), key));
      EXPECT_TRUE(program.WaitUntil(
          [&](const std::string&) {
            const std::vector<FootLine> lines = FootLines(ReadAll(profiles / "Vexa2Exp.RPT"));
            return lines.size() > lying.size() && lines.back().move == still;
          },
          still.c_str()))
          << ReadAll(profiles / "Vexa2Exp.RPT");
      std::vector<std::string> through;
      const std::vector<OnFoot> lines = OnFootLines(ReadAll(profiles / "Vexa2Exp.RPT"));
      PostureDelay(lines, asked, still, &through);
      const double delay = PostureDelay(lines, asked, still, nullptr, change);
      std::string way;
      for (const std::string& m : through) way += " " + m;
      std::printf("the change to %s began in %s %.3f s after %s asked for it, through%s\n", still.c_str(), change,
                  delay, key, way.c_str());
      EXPECT_GE(delay, 0.0) << "not through " << change << ":" << way << "\n" << ReadAll(profiles / "Vexa2Exp.RPT");
      EXPECT_LT(delay, 1.0) << ReadAll(profiles / "Vexa2Exp.RPT");
    }
    const size_t before = FootLines(ReadAll(profiles / "Vexa2Exp.RPT")).size();
    EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), hold, true));
    EXPECT_TRUE(program.WaitUntil(
        [&](const std::string&) {
          const std::vector<FootLine> lines = FootLines(ReadAll(profiles / "Vexa2Exp.RPT"));
          size_t i = before;
          while (i < lines.size() && lines[i].move != move) i++;
          if (i == lines.size()) return false;
          from = lines[i];
          for (; i < lines.size(); i++) {
            if (lines[i].time >= from.time + seconds) {
              to = lines[i];
              return true;
            }
          }
          return false;
        },
        move.c_str()))
        << ReadAll(profiles / "Vexa2Exp.RPT");
    EXPECT_TRUE(x11_windows::SendKey(display, program.Pid(), hold, false));
  };
  // Lying, W crawls him on: 0.6 m in the crawl's 2-s cycle (content/moves/animations.txt,
  // moves.hpp), at its own pace or faster.
  FootLine crawlFrom, crawlTo;
  span(nullptr, "SdrProne", nullptr, "w", "SdrProneWalkF", 3.0, crawlFrom, crawlTo);
  const float crawlAhead = (crawlTo.x - crawlFrom.x) * std::sin(heading) + (crawlTo.z - crawlFrom.z) * std::cos(heading);
  std::printf("lying in %.3f s of game time he crawled %.2f m ahead\n", crawlTo.time - crawlFrom.time, crawlAhead);
  EXPECT_GT(crawlAhead, 0.7f) << ReadAll(profiles / "Vexa2Exp.RPT");
  const auto stepAsideIn = [&](const FootLine& from, const FootLine& to) {
    return (to.x - from.x) * std::cos(heading) - (to.z - from.z) * std::sin(heading);
  };
  FootLine upFrom, upTo;
  span("x", "SdrStand", "SdrProneToStand", "d", "SdrWalkR", 2.0, upFrom, upTo);
  const float upAside = stepAsideIn(upFrom, upTo);
  std::printf("up from lying in %.3f s of game time he stepped %.2f m to the right\n", upTo.time - upFrom.time,
              upAside);
  EXPECT_GT(upAside, 1.0f) << ReadAll(profiles / "Vexa2Exp.RPT");
  // The crouched walk covers 1.4 m in its 1-s cycle (content/moves/animations.txt, moves.hpp):
  // three seconds of it carry him over 3 m.
  FootLine crouchFrom, crouchTo;
  span("c", "SdrCrouch", "SdrStandToCrouch", "w", "SdrCrouchWalkF", 3.0, crouchFrom, crouchTo);
  const float crouchAhead = (crouchTo.x - crouchFrom.x) * std::sin(heading) + (crouchTo.z - crouchFrom.z) * std::cos(heading);
  std::printf("crouched in %.3f s of game time he walked %.2f m ahead\n", crouchTo.time - crouchFrom.time, crouchAhead);
  EXPECT_GT(crouchAhead, 3.0f) << ReadAll(profiles / "Vexa2Exp.RPT");
  FootLine asideFrom, asideTo;
  span("x", "SdrStand", "SdrCrouchToStand", "d", "SdrWalkR", 2.0, asideFrom, asideTo);
  const float stepAside = stepAsideIn(asideFrom, asideTo);
  std::printf("standing in %.3f s of game time he stepped %.2f m to the right\n", asideTo.time - asideFrom.time,
              stepAside);
  EXPECT_GT(stepAside, 1.0f) << ReadAll(profiles / "Vexa2Exp.RPT");

  EXPECT_EQ(program.QuitByEscape(display), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;

  // Where he lay down: ahead along his heading; at the end he stands on the ground.
  std::string vehicle;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_TRUE(drive_fixture::EndPosition(report, &vehicle, &x, &y, &z)) << report;
  EXPECT_EQ(vehicle, "SampleSoldier");
  const float ahead = (down.x - kStartX) * std::sin(heading) + (down.z - kStartZ) * std::cos(heading);
  const float aside = (down.x - kStartX) * std::cos(heading) - (down.z - kStartZ) * std::sin(heading);
  EXPECT_GT(ahead, spanAhead) << report;
  EXPECT_LT(std::fabs(aside), 0.2f * ahead + 0.2f) << report;
  char move[64] = "";
  float above = 99.0f;
  const size_t foot = report.find("Player on foot in move ");
  ASSERT_NE(foot, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + foot, "Player on foot in move %63[^,], %f m above the ground", move, &above), 2)
      << report;
  EXPECT_LT(std::fabs(above), 0.3f) << report;
  std::printf("the player walked %.2f m ahead (%.2f m aside), lay down, and ended in %s\n", ahead, aside, move);

  // The view changed beyond the grass's sway, and the view from the ground is the golden's.
  EXPECT_GT(drive_fixture::OffShare(start, prone), 0.05);
  std::vector<uint8_t> rgba;
  for (uint32_t p : prone)
    for (int shift : {16, 8, 0, 24}) rgba.push_back(uint8_t(p >> shift));
  const std::vector<uint8_t> png = test_support::MakeRgbaPng(640, 360, rgba);
  const fs::path shot = dir.Path() / "walk_prone.png";
  WriteFile(shot, std::string(png.begin(), png.end()));
  screenshot_files::ExpectMatchesGolden(prone, shot, fs::path(SIM_SOURCE_DIR) / kWalkGolden, kWalkMeanTolerance,
                                        kWalkOffShare, 24);
  // Lying: the move is named after the prone posture of the sample graph.
  EXPECT_NE(down.move.find("Prone"), std::string::npos) << down.move;
}

}  // namespace sample_walk_test
