// The client under Xvfb on a mission whose player starts behind his squad: the leader and three
// riflemen, whose template points lie far away, start in the leader's formation, and an empty truck
// with its number plate stands beside them, its back to the player. The report gives where each
// stood and the plate's text; the picture, with the plate on the truck, is compared with its golden.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/xvfb_server.hpp"

namespace squad_start_test {

using namespace program_fixture;
using screenshot_files::DecodePng;
using screenshot_files::FindFile;

// A WEST squad on the quay: the sergeant leads, facing north; three riflemen stand in the
// template far to the east (the formation puts them round him); the player, a private who keeps his
// own point ("NONE"), looks north at them from 30 m behind the leader. The empty truck stands 9 m
// ahead of him to the right of the squad, its back turned to him, so that its plate is in view.
std::string SquadMission() {
  std::string units;
  const auto unit = [&units](int index, const char* position, const char* extra) {
    units += "    class Item" + std::to_string(index) + "\n    {\n     position[]={" + position + "};\n     id=" +
             std::to_string(index) + ";\n     side=\"WEST\";\n     vehicle=\"SampleSoldier\";\n" + extra + "    };\n";
  };
  unit(0, "1215,10,875", "     azimut=0;\n     leader=1;\n     rank=\"SERGEANT\";\n");
  for (int i = 1; i <= 3; i++) unit(i, ("1" + std::to_string(260 + 12 * i) + ",10,910").c_str(), "     rank=\"PRIVATE\";\n");
  unit(4, "1215,10,845", "     azimut=0;\n     special=\"NONE\";\n     player=\"PLAYER COMMANDER\";\n     rank=\"PRIVATE\";\n");
  return "version=11;\n"
         "class Mission\n{\n"
         " randomSeed=2604;\n"
         " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.3;\n  hour=11;\n  minute=0;\n };\n"
         " class Groups\n {\n  items=1;\n"
         "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=5;\n" +
         units +
         "   };\n  };\n };\n"
         " class Vehicles\n {\n  items=1;\n"
         "  class Item0\n  {\n   position[]={1220.3,10,856.9};\n   azimut=24;\n   id=5;\n   side=\"EMPTY\";\n"
         "   vehicle=\"SampleTruck\";\n  };\n };\n"
         "};\n";
}

struct Placed {
  std::string type;
  double x = 0, z = 0;
  std::string plate;
};

// The report's "Mission entity <type>: ... at <x>, <y>, <z>[, ..., plate <text>]" lines.
std::vector<Placed> MissionEntities(const std::string& report) {
  std::vector<Placed> found;
  const std::string head = "Mission entity ";
  for (size_t at = report.find(head); at != std::string::npos; at = report.find(head, at + head.size())) {
    std::string line = report.substr(at, report.find('\n', at) - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t where = line.rfind(" at ");
    if (where == std::string::npos) continue;
    Placed p;
    p.type = line.substr(head.size(), line.find(':') - head.size());
    double y = 0;
    char comma = 0;
    std::istringstream numbers(line.substr(where + 4));
    if (!(numbers >> p.x >> comma >> y >> comma >> p.z)) continue;
    if (const size_t plate = line.rfind(", plate "); plate != std::string::npos) p.plate = line.substr(plate + 8);
    found.push_back(p);
  }
  return found;
}

const char* const kSquadGolden = "tests/app/goldens/squad_start_640x360.png";

// As for the sample mission's golden: grass sways between runs (about 1 % of the pixels off, a
// mean of about 1); a squad left at its template points leaves the quay empty, and a missing
// truck moves thousands of pixels.
constexpr double kMeanTolerance = 3.0;
constexpr int kPixelTolerance = 24;
constexpr double kOffShare = 0.04;
// The band where the squad stands: the soldiers fill a few percent of it.
constexpr double kBandOffShare = 0.01;

// The truck's plate in the picture: a dark grey face (brightness 44 to 60 at midday, a shade
// nothing else in the box round it has), and the darker marks of its letters inside it.
struct PlateMarks {
  int plate = 0;
  int marks = 0;
};

PlateMarks CountPlateMarks(const std::vector<uint32_t>& pixels, uint32_t width) {
  const auto brightness = [&](uint32_t x, uint32_t y) {
    const uint32_t p = pixels[size_t(y) * width + x];
    return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
  };
  PlateMarks found;
  uint32_t x0 = width, y0 = width, x1 = 0, y1 = 0;
  for (uint32_t y = 208; y < 222; y++) {
    for (uint32_t x = 505; x < 553; x++) {
      const int b = brightness(x, y);
      if (b < 44 || b > 60) continue;
      found.plate++;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  for (uint32_t y = y0 + 1; y < y1; y++) {
    for (uint32_t x = x0 + 1; x < x1; x++) found.marks += brightness(x, y) < 43 ? 1 : 0;
  }
  return found;
}

TEST(SquadStart, ThePlayerSeesHisSquadInFormationAndTheTruckWithItsPlate) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "squad.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", SquadMission()}}));
  const test_support::ClientRun run =
      test_support::RunClientOnBank(dir, xvfb.Display(), bank, {"-screenshot=squad"}, "Screenshot saved: ");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* text : {"ErrorMessage", "Collision", "does not exist"}) {
    EXPECT_EQ(run.report.find(text), std::string::npos) << text << "\n" << run.report;
  }

  // The leader, then the riflemen in his formation: a few metres from him (their template
  // points lie 60 to 85 m away), none ahead of him, none on another's place.
  const std::vector<Placed> placed = MissionEntities(run.report);
  ASSERT_EQ(placed.size(), 6u) << run.report;
  const Placed& leader = placed[0];
  EXPECT_NEAR(leader.x, 1215.0, 0.01);
  EXPECT_NEAR(leader.z, 875.0, 0.01);
  for (int i = 1; i <= 3; i++) {
    EXPECT_LT(std::hypot(placed[i].x - leader.x, placed[i].z - leader.z), 16.0) << i;
    EXPECT_LE(placed[i].z, leader.z + 0.5) << i;
    for (int j = 1; j < i; j++) EXPECT_GT(std::hypot(placed[i].x - placed[j].x, placed[i].z - placed[j].z), 2.0) << i;
  }
  EXPECT_NEAR(placed[4].z, 845.0, 0.01);  // the player keeps his point
  // The truck's plate: two of the island's letters, a dash, four digits.
  ASSERT_EQ(placed[5].type, "SampleTruck");
  const std::string& plate = placed[5].plate;
  ASSERT_EQ(plate.size(), 7u) << plate;
  EXPECT_EQ(plate[2], '-') << plate;
  EXPECT_TRUE(std::all_of(plate.begin() + 3, plate.end(), [](char c) { return c >= '0' && c <= '9'; })) << plate;

  const fs::path shot = FindFile(run.profiles, "squad.png");
  ASSERT_FALSE(shot.empty()) << run.report;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &pixels));
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  screenshot_files::ExpectMatchesGolden(pixels, shot, fs::path(SIM_SOURCE_DIR) / kSquadGolden, kMeanTolerance,
                                        kOffShare, kPixelTolerance);
  // The soldiers are small in the frame (a squad missing from the view moves about 0.3 % of its
  // pixels), so the band across the quay where they stand is held to the golden on its own.
  uint32_t goldenWidth = 0, goldenHeight = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(DecodePng(fs::path(SIM_SOURCE_DIR) / kSquadGolden, &goldenWidth, &goldenHeight, &expected));
  ASSERT_EQ(expected.size(), pixels.size());
  std::vector<uint32_t> band, goldenBand;
  for (uint32_t y = 170; y < 215; y++) {
    for (uint32_t x = 60; x < 440; x++) {
      band.push_back(pixels[size_t(y) * width + x]);
      goldenBand.push_back(expected[size_t(y) * width + x]);
    }
  }
  const screenshot_files::PictureDifference d = screenshot_files::ComparePictures(band, goldenBand, kPixelTolerance);
  EXPECT_LE(d.offShare, kBandOffShare) << "the squad in " << shot << " differs from " << kSquadGolden;
  std::printf("the squad's band: mean difference %.3f, %.4f of the pixels off\n", d.mean, d.offShare);
  // The plate's letters differ from the plate by less than the pictures' tolerance: they are
  // counted on the plate itself (about 45 in the golden; a plate drawn without its text has none).
  const PlateMarks marks = CountPlateMarks(pixels, width);
  std::printf("the plate: %d of its shade, %d marks on it\n", marks.plate, marks.marks);
  EXPECT_GE(marks.plate, 60) << "no plate on the truck in " << shot;
  EXPECT_GE(marks.marks, 20) << "the truck's plate in " << shot << " shows no text";
}

}  // namespace squad_start_test
