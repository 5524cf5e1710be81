// The client under Xvfb on the harbour mission, played with the shipped controls alone (keys
// sent through the X server): the player walks (F, then W, steering with Q and E) to the car's
// driver's door, steps through the action menu (]) to "Get in as driver" and takes it (Enter),
// gets out (V), walks to the truck's door and gets in the same way; from the truck's driver's
// seat he drives (W) 50 m and gets out on foot again.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "action_menu_walk.hpp"
#include "drive_fixture.hpp"

namespace player_get_in_test {

using namespace program_fixture;
using action_menu_walk::LastLine;

// The places he walks to (metres, x and z), worked out from the harbour mission's vehicles and
// their models' get-in points (a model's x to the right, z ahead, turned by the azimuth).
// The truck stands at (1204, 862), azimuth 20: its driver's get-in point lies 1.4 m right of its
// axis and 2.3 m ahead of its middle; he comes to it from 1 m further out, past the cab.
constexpr float kTruckX = 1204.0f, kTruckZ = 862.0f;
constexpr float kDoorX = kTruckX + 3.0f, kDoorZ = kTruckZ + 1.3f;
constexpr float kCabX = kTruckX + 5.5f, kCabZ = kTruckZ + 4.0f;
// The car stands at (1232, 905), azimuth 90 (its 4.2 m long body along x): its driver's get-in
// point lies 1.2 m left of its axis (north) and 0.2 m ahead; he comes round its back to 1 m
// outside it.
constexpr float kCarDoorX = 1232.0f + 0.2f, kCarDoorZ = 905.0f + 2.2f;
constexpr float kCarBackX = 1228.0f, kCarBackZ = 908.0f;
const char* const kSeatGolden = "tests/app/goldens/player_truck_seat_640x360.png";
// The seat's view once the eye has adapted to the cab, under the tolerances of the mission's
// other goldens.
constexpr double kSeatMeanTolerance = 3.0;
constexpr double kSeatOffShare = 0.04;

// The mean column of the dark pixels (the truck's body and wheels); -1 without any.
double DarkColumn(const std::vector<uint32_t>& picture) {
  double sum = 0.0;
  int n = 0;
  for (size_t i = 0; i < picture.size(); i++) {
    const uint32_t p = picture[i];
    if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150) sum += double(i % 640), n++;
  }
  return n > 500 ? sum / n : -1.0;
}

// The last position a report line starting with `prefix` gave ("...: x, y, z"), after `from`.
bool LastPosition(const std::string& report, const std::string& prefix, size_t from, float* x, float* z) {
  const size_t at = report.rfind(prefix);
  if (at == std::string::npos || at < from) return false;
  const size_t colon = report.find(": ", at);
  float y = 0.0f;
  return colon != std::string::npos && std::sscanf(report.c_str() + colon + 2, "%f, %f, %f", x, &y, z) == 3;
}

// The player's last heading the report gave (degrees).
bool LastHeading(const std::string& report, float* heading) {
  const size_t at = report.rfind("Player heading at");
  const size_t colon = at == std::string::npos ? at : report.find(": ", at);
  return colon != std::string::npos && std::sscanf(report.c_str() + colon + 2, "%f", heading) == 1;
}

TEST(PlayerGetIn, ThePlayerGetsIntoTheCarAndTheTruckByTheActionMenuAndDrivesTheTruck50Metres) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  const std::string display = xvfb.Display();
  test_support::TempDir dir;
  const fs::path bank = fs::path(SIM_CONTENT_DIR) / "missions" / "harbour.SampleIsland.tbo";
  ASSERT_TRUE(fs::exists(bank)) << bank;
  const fs::path profiles = dir.Path() / "profiles";
  const fs::path rpt = profiles / "Vexa2Exp.RPT";
  Program program(dir);
  program.LinkSampleCutscenes();
  test_support::ChildStartOptions options;
  options.environment = {"DISPLAY=" + display, "LSAN_OPTIONS=detect_leaks=0"};
  program.Start({"-window", "-x=640", "-y=360", "-profiles=" + profiles.string(), bank.string()}, options);
  const char* started = "Mission harbour.SampleIsland started";
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        return ReadAll(rpt).find(started) != std::string::npos && x11_windows::CountWindows(display, program.Pid()) > 0;
      },
      started))
      << program.Both() << ReadAll(rpt);
  std::vector<uint32_t> start;
  ASSERT_TRUE(drive_fixture::MissionViewShown(program, rpt)) << ReadAll(rpt);
  ASSERT_TRUE(drive_fixture::SettledPicture(program, display, &start, "the first view"));
  ASSERT_GT(DarkColumn(start), 480.0) << "the truck is not on the right of the first view";
  const auto hold = [&](const char* key, const std::function<bool()>& done, const char* what) {
    const bool reached = program.WaitUntil(
        [&](const std::string&) {
          if (done()) return true;
          x11_windows::SendKey(display, program.Pid(), key, true);
          return false;
        },
        what);
    x11_windows::SendKey(display, program.Pid(), key, false);
    return reached;
  };

  // F makes W walk. To go to a place he turns on the spot (Q, E) until he faces it, within 10
  // degrees by the heading the report gave last, then walks (W), turning on the spot again
  // whenever he has come off by 20 degrees.
  x11_windows::PressKey(display, program.Pid(), "f");
  float x = 0.0f, z = 0.0f;
  const auto walkTo = [&](float tx, float tz, const char* what) {
    const char* held = nullptr;
    const auto press = [&](const char* key) {
      if (held && (!key || std::strcmp(held, key) != 0)) x11_windows::SendKey(display, program.Pid(), held, false);
      if (key) x11_windows::SendKey(display, program.Pid(), key, true);
      held = key;
    };
    const bool reached = program.WaitUntil(
        [&](const std::string&) {
          const std::string report = ReadAll(rpt);
          float heading = 0.0f;
          if (!LastPosition(report, "Player on foot at", 0, &x, &z) || !LastHeading(report, &heading)) return false;
          if (std::hypot(x - tx, z - tz) < 1.3f) return true;
          float off = std::atan2(tx - x, tz - z) * 57.29578f - heading;
          while (off > 180.0f) off -= 360.0f;
          while (off < -180.0f) off += 360.0f;
          const bool walking = held && std::strcmp(held, "w") == 0;
          if (std::fabs(off) > (walking ? 20.0f : 10.0f)) {
            press(off > 0.0f ? "e" : "q");
          } else {
            press("w");
          }
          return false;
        },
        what);
    press(nullptr);
    return reached;
  };
  // ] steps through the action menu to the row, Enter takes it.
  const auto takeFromMenu = [&](const std::string& row) {
    const size_t from = ReadAll(rpt).size();  // the menu's lines from now on
    const bool shown = action_menu_walk::WalkTo(program, display, rpt, row, from);
    const std::string chosen = "Action menu starts " + row;
    return shown && program.WaitUntil(
                        [&](const std::string&) {
                          if (ReadAll(rpt).find(chosen, from) != std::string::npos) return true;
                          x11_windows::PressKey(display, program.Pid(), "Return");
                          return false;
                        },
                        chosen.c_str());
  };
  // V gets him out; true once he is on foot again.
  const auto getOut = [&] {
    const size_t before = ReadAll(rpt).size();
    return program.WaitUntil(
        [&](const std::string&) {
          if (ReadAll(rpt).find("Player on foot at", before) != std::string::npos) return true;
          x11_windows::PressKey(display, program.Pid(), "v");
          return false;
        },
        "on foot again");
  };

  // The car first: round its back to its driver's door, in, and out again.
  ASSERT_TRUE(walkTo(kCarBackX, kCarBackZ, "behind the car")) << LastLine(ReadAll(rpt), "Player on foot at");
  ASSERT_TRUE(walkTo(kCarDoorX, kCarDoorZ, "at the car's door")) << LastLine(ReadAll(rpt), "Player on foot at");
  ASSERT_TRUE(takeFromMenu("Get in as driver")) << LastLine(ReadAll(rpt), "Action menu shows");
  const char* inCar = "Player in SampleCar at";
  ASSERT_TRUE(program.WaitUntil([&](const std::string&) { return ReadAll(rpt).find(inCar) != std::string::npos; },
                                inCar));
  std::vector<uint32_t> carSeat;
  ASSERT_TRUE(drive_fixture::SettledPicture(program, display, &carSeat, "the car's driver's view"));
  drive_fixture::KeepPicture(carSeat, "getin_car_seat");
  ASSERT_TRUE(getOut());

  // Then back round the car and past the truck's cab to its driver's door.
  ASSERT_TRUE(walkTo(kCarBackX, kCarBackZ, "behind the car")) << LastLine(ReadAll(rpt), "Player on foot at");
  ASSERT_TRUE(walkTo(kCabX, kCabZ, "beside the truck's cab")) << LastLine(ReadAll(rpt), "Player on foot at");
  ASSERT_TRUE(walkTo(kDoorX, kDoorZ, "at the truck's door")) << LastLine(ReadAll(rpt), "Player on foot at");
  ASSERT_TRUE(takeFromMenu("Get in as driver")) << LastLine(ReadAll(rpt), "Action menu shows");
  const char* seated = "Player in SampleTruck at";
  ASSERT_TRUE(program.WaitUntil([&](const std::string&) { return ReadAll(rpt).find(seated) != std::string::npos; },
                                seated));
  const size_t seatedAt = ReadAll(rpt).find(seated);
  float startX = 0.0f, startZ = 0.0f;
  ASSERT_TRUE(LastPosition(ReadAll(rpt), seated, 0, &startX, &startZ));
  std::vector<uint32_t> seat;
  ASSERT_TRUE(drive_fixture::AdaptedPicture(program, display, &seat, "the driver's view"));
  drive_fixture::KeepPicture(seat, "getin_seat");

  // W drives the truck until it has gone 50 m.
  ASSERT_TRUE(hold(
      "w",
      [&] {
        return LastPosition(ReadAll(rpt), seated, seatedAt, &x, &z) && std::hypot(x - startX, z - startZ) >= 50.0f;
      },
      "50 m driven"))
      << LastLine(ReadAll(rpt), seated);
  std::vector<uint32_t> driven;
  ASSERT_TRUE(drive_fixture::SettledPicture(program, display, &driven, "the truck stopped"));
  drive_fixture::KeepPicture(driven, "getin_driven");

  // V gets him out: on foot again beside the truck.
  const size_t before = ReadAll(rpt).size();
  ASSERT_TRUE(getOut());
  float outX = 0.0f, outZ = 0.0f;
  ASSERT_TRUE(LastPosition(ReadAll(rpt), "Player on foot at", before, &outX, &outZ));
  float truckX = 0.0f, truckZ = 0.0f;
  ASSERT_TRUE(LastPosition(ReadAll(rpt), seated, seatedAt, &truckX, &truckZ));
  EXPECT_LT(std::hypot(outX - truckX, outZ - truckZ), 6.0f) << "he got out away from the truck";
  EXPECT_GE(std::hypot(truckX - startX, truckZ - startZ), 50.0f);
  std::printf("the truck went %.1f m; he got out %.1f m from it\n", std::hypot(truckX - startX, truckZ - startZ),
              std::hypot(outX - truckX, outZ - truckZ));

  EXPECT_EQ(program.QuitByEscape(display), 0) << program.Both();
  const std::string report = ReadAll(rpt);
  EXPECT_EQ(report.find("ErrorMessage"), std::string::npos) << report;

  std::vector<uint8_t> rgba;
  for (uint32_t p : seat)
    for (int shift : {16, 8, 0, 24}) rgba.push_back(uint8_t(p >> shift));
  const std::vector<uint8_t> png = test_support::MakeRgbaPng(640, 360, rgba);
  const fs::path shot = dir.Path() / "getin_seat.png";
  WriteFile(shot, std::string(png.begin(), png.end()));
  screenshot_files::ExpectMatchesGolden(seat, shot, fs::path(SIM_SOURCE_DIR) / kSeatGolden, kSeatMeanTolerance,
                                        kSeatOffShare, 24);
}

}  // namespace player_get_in_test
