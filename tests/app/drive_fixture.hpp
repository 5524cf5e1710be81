#pragma once

// The client under Xvfb on a mission with the player at the controls of a ground or sea
// vehicle: the driving keys of the default controls ("CarForward" on W, then "CarRight" on D as
// well), held through the X server as a user holds them, drive it away from where the mission
// put it and turn it. The keys stay held until the client shows the state they are for: the
// window's picture changes as the vehicle drives out of the first view, and a trigger of the
// test's mission copy ends the mission once the vehicle has been away and has turned right.
// The mission is the harbour mission with the player driving the vehicle where he stood, or a
// test mission of the content whose player already drives it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/support/png_writer.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/x11_windows.hpp"
#include "tests/support/xvfb_server.hpp"

namespace drive_fixture {

using namespace program_fixture;

// Where a drive sets out and where it ends: the vehicle's azimuth (degrees) and position (x,
// height, z in metres) at the start, and the box (centre x, z, half sizes a, b in metres and the
// azimuth of its a side in degrees) that the first ending waits for. By default the vehicle
// sets out up the quay road (azimuth 20 degrees) from the foot of it, and the box lies right of
// the line at azimuth 30 degrees through the start (by 1 m or more, 1 km wide and 1 km either
// way along it), where a vehicle driving a circle comes once its heading has turned by 20
// degrees, whatever the circle's size and however far it had driven before "CarRight" went
// down (a box of the quay in front of it would end the drive only where a vehicle that hit
// something there happened to stop). With `turnAtOnce`, "CarRight" goes down right after
// "CarForward" rather than once the view has changed. `seatView`, when set, tells the view from
// the driver's seat: the first view is the first settled picture it accepts (the camera may
// take the seat a few frames after the mission's first picture on a busy machine).
// `missionFolder`, when set, names the content's test mission (under content/missions) whose
// player drives the vehicle at the start given here; without it the drive is on the harbour
// mission.
struct DriveCourse {
  struct Point {
    float x, y, z;
  };
  struct Box {
    float x, z, a, b, angle = 0.0f;
  };
  float azimuth = 20.0f;
  Point start = {1215.0f, 10.0f, 870.0f};
  Box end = {1648.9f, 619.5f, 500.0f, 1000.0f, 30.0f};
  bool turnAtOnce = false;
  // The key that turns the vehicle: "d" ("CarRight"), or "a" ("CarLeft") with an end box left
  // of a line turned the other way.
  std::string turnKey = "d";
  std::function<bool(const std::vector<uint32_t>&)> seatView;
  std::string missionFolder;
};

inline std::string DriveNumber(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", v);
  return std::string(text);
}

// The two triggers of a drive, as items `first` and `first` + 1 of the mission's sensors: the
// vehicle away from its start (nobody of the west within 6 m of it) sets a variable; the first
// ending comes once it has been away and the vehicle is in the course's end box.
inline std::string DriveTriggers(const DriveCourse& course, int first) {
  const std::string y = DriveNumber(course.start.y);
  const std::string away = "\t\tclass Item" + std::to_string(first) + "\n\t\t{\n\t\t\tposition[]={" +
                           DriveNumber(course.start.x) + "," + y + "," + DriveNumber(course.start.z) +
                           "};\n\t\t\ta=6;\n\t\t\tb=6;\n"
                           "\t\t\tactivationBy=\"WEST\";\n\t\t\tactivationType=\"NOT PRESENT\";\n\t\t\tage=\"UNKNOWN\";\n"
                           "\t\t\texpActiv=\"vehicleAway = true\";\n\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n";
  const std::string angle =
      course.end.angle != 0.0f ? "\t\t\tangle=" + DriveNumber(course.end.angle) + ";\n" : std::string();
  const std::string ending = "\t\tclass Item" + std::to_string(first + 1) + "\n\t\t{\n\t\t\tposition[]={" +
                             DriveNumber(course.end.x) + "," + y + "," + DriveNumber(course.end.z) + "};\n\t\t\ta=" +
                             DriveNumber(course.end.a) + ";\n\t\t\tb=" + DriveNumber(course.end.b) + ";\n" + angle +
                             "\t\t\trectangular=1;\n\t\t\tactivationBy=\"WEST\";\n\t\t\tage=\"UNKNOWN\";\n"
                             "\t\t\ttype=\"END1\";\n\t\t\texpCond=\"this && !isNil \"\"vehicleAway\"\"\";\n"
                             "\t\t\tclass Effects\n\t\t\t{\n\t\t\t};\n\t\t};\n";
  return away + ending;
}

// The drive's mission: the course's test mission with the drive's triggers as its sensors, or
// the harbour mission with the player's group cut down to him alone, driving a `vehicle` where
// he stood, facing along the course's azimuth (by default up the quay road). Empty when the
// mission's text is not as expected.
inline std::string DrivingMission(const std::string& vehicle, const DriveCourse& course) {
  const fs::path missions = fs::path(SIM_SOURCE_DIR) / "content/missions";
  if (!course.missionFolder.empty()) {
    std::string mission = ReadAll(missions / course.missionFolder / "mission.sqm");
    const size_t end = mission.rfind("};");
    if (end == std::string::npos || mission.find("class Sensors") != std::string::npos) return std::string();
    mission.insert(end, "\tclass Sensors\n\t{\n\t\titems=2;\n" + DriveTriggers(course, 0) + "\t};\n");
    return mission;
  }
  std::string mission = ReadAll(missions / "harbour.SampleIsland/mission.sqm");
  const std::string from = "\t\t\tclass Vehicles\n\t\t\t{\n\t\t\t\titems=4;";
  const size_t group = mission.find(from);
  if (group == std::string::npos) return std::string();
  const size_t end = mission.find("\n\t\t\t};", group);
  if (end == std::string::npos) return std::string();
  const std::string player = R"(			class Vehicles
			{
				items=1;
				class Item0
				{
					position[]={)" + DriveNumber(course.start.x) + "," + DriveNumber(course.start.y) + "," +
                             DriveNumber(course.start.z) + R"(};
					azimut=)" + DriveNumber(course.azimuth) + R"(;
					id=0;
					side="WEST";
					vehicle=")" + vehicle + R"(";
					player="PLAYER DRIVER";
					leader=1;
					rank="SERGEANT";
					text="player1";
				};)";
  mission = mission.substr(0, group) + player + mission.substr(end);
  // The drive's triggers after the mission's own.
  const size_t sensors = mission.find("class Sensors");
  if (sensors == std::string::npos) return std::string();
  const size_t count = mission.find("items=1;", sensors);
  const size_t markers = mission.find("\t};\n\tclass Markers", sensors);
  if (count == std::string::npos || markers == std::string::npos) return std::string();
  mission.insert(markers, DriveTriggers(course, 1));
  mission.replace(count, 8, "items=3;");
  return mission;
}

// Reads "Player left in NAME at X, Y, Z, heading H, up U"; false when the report has no such
// line.
inline bool EndPosition(const std::string& report, std::string* vehicle, float* x, float* y, float* z,
                        float* up = nullptr) {
  const size_t at = report.find("Player left in ");
  if (at == std::string::npos) return false;
  char name[64] = "";
  float heading = 0.0f, upY = 0.0f;
  if (std::sscanf(report.c_str() + at, "Player left in %63s at %f, %f, %f, heading %f, up %f", name, x, y, z, &heading,
                  &upY) != 6) {
    return false;
  }
  *vehicle = name;
  if (up) *up = upY;
  return true;
}

// The window's picture as the X server shows it; empty when it cannot be read.
inline std::vector<uint32_t> WindowPicture(const std::string& display, pid_t pid) {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!x11_windows::CaptureWindow(display, pid, &width, &height, &pixels) || width != 640 || height != 360) return {};
  return pixels;
}

// With SIM_KEEP_PICTURES naming a folder, the picture goes there as NAME.png to be looked at.
inline void KeepPicture(const std::vector<uint32_t>& pixels, const std::string& name) {
  const char* folder = std::getenv("SIM_KEEP_PICTURES");
  if (!folder || pixels.size() != 640u * 360u) return;
  std::vector<uint8_t> rgba;
  rgba.reserve(pixels.size() * 4);
  for (uint32_t p : pixels)
    for (int shift : {16, 8, 0, 24}) rgba.push_back(uint8_t(p >> shift));
  const std::vector<uint8_t> png = test_support::MakeRgbaPng(640, 360, rgba);
  WriteFile(fs::path(folder) / (name + ".png"), std::string(png.begin(), png.end()));
}

// The share of pixels of b off from a (by more than the screenshots' pixel tolerance).
inline double OffShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  return screenshot_files::ComparePictures(a, b).offShare;
}

// True once the report `rpt` says the mission's own view is on the screen: before it the window
// may still hold a loading screen, which stands as still as a settled view.
inline bool MissionViewShown(Program& program, const fs::path& rpt) {
  return program.WaitUntil(
      [&](const std::string&) { return ReadAll(rpt).find("Mission view shown") != std::string::npos; },
      "the mission's view on the screen");
}

// The window's picture once two looks in a row are alike and it is not black.
inline bool SettledPicture(Program& program, const std::string& display, std::vector<uint32_t>* picture,
                           const char* what) {
  std::vector<uint32_t> previous;
  return program.WaitUntil(
      [&](const std::string&) {
        previous = *picture;
        *picture = WindowPicture(display, program.Pid());
        return !picture->empty() && previous.size() == picture->size() && OffShare(previous, *picture) < 0.01 &&
               OffShare(std::vector<uint32_t>(picture->size(), 0xFF000000u), *picture) > 0.5;
      },
      what);
}

// A picture of the window once its brightness has settled as well: after a view changes from
// light to dark (into a cab) the eye's adaptation brightens the picture a little each frame, by
// less than the pixel tolerance of SettledPicture; this one waits until eight pictures in a row
// differ by less than a quarter of a level on average.
inline bool AdaptedPicture(Program& program, const std::string& display, std::vector<uint32_t>* picture,
                           const char* what) {
  std::vector<uint32_t> previous;
  int steady = 0;
  return program.WaitUntil(
      [&](const std::string&) {
        previous = *picture;
        *picture = WindowPicture(display, program.Pid());
        const bool same = !picture->empty() && previous.size() == picture->size() &&
                          screenshot_files::ComparePictures(previous, *picture).mean < 0.25;
        steady = same ? steady + 1 : 0;
        return steady >= 8 && OffShare(std::vector<uint32_t>(picture->size(), 0xFF000000u), *picture) > 0.5;
      },
      what);
}

// The pixels darker than the sand, the sea and the sky (the truck's body and wheels).
// The picture of a soldier's own view with the part where he holds his rifle painted out in a
// dull grey, neither dark nor bright (below a line from under the middle of the view down to the
// right edge: the rifle and his hands): what on-foot checks of the scene look at, since his
// weapon sways with his pose.
inline std::vector<uint32_t> WithoutHeldRifle(std::vector<uint32_t> picture) {
  if (picture.size() != 640u * 360u) return picture;
  for (size_t y = 0; y < 360; y++)
    for (size_t x = 360; x < 640; x++)
      if (double(y) >= 212.0 + 0.36 * double(x - 360)) picture[y * 640 + x] = 0xFF505050u;
  return picture;
}

inline int DarkPixels(const std::vector<uint32_t>& picture) {
  int dark = 0;
  for (uint32_t p : picture)
    if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150) dark++;
  return dark;
}

// What a drive left: the program's report, its last picture and where it ended.
struct DriveOutcome {
  std::string report;
  std::vector<uint32_t> start, after;
  std::string vehicle;
  float moved = 0.0f;   // from the start
  float aside = 0.0f;   // right of the line it set out on
  float height = 0.0f;  // where it ended
  float up = 0.0f;      // the height of its up axis there (1 upright)
};

// Drives the mission's `vehicle` with "CarForward" until the picture has changed from the first
// view by `viewChange` of its pixels, then with the course's turning key as well until the mission ends, and
// quits the client. Its report shows no error, the player as the driver of the vehicle, which
// he left at the end, and no key missing from the vehicle's class.
inline void DriveForwardThenRight(const std::string& vehicle, const DriveCourse& course, double viewChange,
                                  DriveOutcome* out) {
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const std::string mission = DrivingMission(vehicle, course);
  ASSERT_FALSE(mission.empty());
  const fs::path bank = dir.Path() / "banks" / "drive.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));

  const fs::path profiles = dir.Path() / "profiles";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + xvfb.Display(), "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission drive.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(profiles / "Vexa2Exp.RPT").find(started) != std::string::npos &&
               x11_windows::CountWindows(xvfb.Display(), program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(profiles / "Vexa2Exp.RPT");

  // The first view, once the mission's own view is on the screen and its fade-in is over: two
  // pictures in a row alike.
  ASSERT_TRUE(MissionViewShown(program, profiles / "Vexa2Exp.RPT")) << ReadAll(profiles / "Vexa2Exp.RPT");
  std::vector<uint32_t> start, previous;
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        previous = start;
        start = WindowPicture(xvfb.Display(), program.Pid());
        return !start.empty() && previous.size() == start.size() && OffShare(previous, start) < 0.01 &&
               OffShare(std::vector<uint32_t>(start.size(), 0xFF000000u), start) > 0.5 &&
               (!course.seatView || course.seatView(start));
      },
      "the first view"))
      << (course.seatView ? "no settled view from the driver's seat" : "");
  KeepPicture(start, vehicle + "_start");
  out->start = start;

  // "CarForward" until the vehicle has driven far enough for the view to change.
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", true));
  std::vector<uint32_t> after;
  if (!course.turnAtOnce) {
    EXPECT_TRUE(program.WaitUntil(
        [&](const std::string&) {
          after = WindowPicture(xvfb.Display(), program.Pid());
          return !after.empty() && OffShare(start, after) > viewChange;
        },
        "the vehicle under way"));
  }
  // The turning key as well until the mission's trigger sees the vehicle turned.
  EXPECT_TRUE(x11_windows::SendKey(xvfb.Display(), program.Pid(), course.turnKey.c_str(), true));
  EXPECT_TRUE(program.WaitUntil(
      [&](const std::string&) { return ReadAll(profiles / "Vexa2Exp.RPT").find("Mission ended: END1") != std::string::npos; },
      "the vehicle turned"))
      << ReadAll(profiles / "Vexa2Exp.RPT");
  x11_windows::SendKey(xvfb.Display(), program.Pid(), course.turnKey.c_str(), false);
  x11_windows::SendKey(xvfb.Display(), program.Pid(), "w", false);
  out->after = WindowPicture(xvfb.Display(), program.Pid());
  KeepPicture(out->after, vehicle + "_after");
  EXPECT_EQ(program.QuitByEscape(xvfb.Display()), 0) << program.Both();
  out->report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(out->report.find("ErrorMessage"), std::string::npos) << out->report;
  EXPECT_NE(out->report.find(", driver of " + vehicle), std::string::npos) << out->report;
  float x = 0.0f, z = 0.0f;
  ASSERT_TRUE(EndPosition(out->report, &out->vehicle, &x, &out->height, &z, &out->up)) << out->report;
  EXPECT_EQ(out->vehicle, vehicle);
  // The vehicle's class holds every key its type reads.
  EXPECT_EQ(out->report.find("not found in " + vehicle), std::string::npos) << out->report;
  out->moved = std::hypot(x - course.start.x, z - course.start.z);
  const float heading = course.azimuth * 0.017453293f;
  out->aside = (x - course.start.x) * std::cos(heading) - (z - course.start.z) * std::sin(heading);
}

// Dark stripes on the bright sand of the lower third of a picture.
inline int DarkPixelsBelow(const std::vector<uint32_t>& picture) {
  int marked = 0;
  for (uint32_t y = 240; y < 360 && picture.size() == 640u * 360u; y++) {
    for (uint32_t x = 0; x < 600; x++) {
      const uint32_t p = picture[size_t(y) * 640 + x];
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 300) marked++;
    }
  }
  return marked;
}

}  // namespace drive_fixture
