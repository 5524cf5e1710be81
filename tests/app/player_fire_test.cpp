// The client under Xvfb on the harbour mission, played with the shipped controls alone: the
// mouse and the keys go through the X server (its test extension for the mouse), as a player's
// do. The player fires his rifle by the left mouse button at a wall the mission copy stands 5 m
// ahead of him: each press fires one round of the single mode, the magazine's count drops by
// it and the hits mark the wall (the view, once the rounds' dust has gone, as its golden shows
// it); R reloads a full magazine through the magazine's reload move. And moving the mouse
// sideways turns him round, the way it went.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bank_fixture.hpp"
#include "drive_fixture.hpp"
#include "harbour_wall_fixture.hpp"

namespace player_fire_test {

using namespace program_fixture;

// The player's weapon as the report gave it last (after `from`): its class, mode, rounds in the
// magazine and further magazines. False without such a line.
struct Weapon {
  std::string name, mode;
  int rounds = -1, more = -1;
};
bool LastWeapon(const std::string& report, size_t from, Weapon* weapon) {
  const size_t at = report.rfind("Player's weapon at");
  const size_t colon = at == std::string::npos || at < from ? std::string::npos : report.find(": ", at);
  char name[64] = "", mode[64] = "";
  if (colon == std::string::npos ||
      std::sscanf(report.c_str() + colon + 2, "%63[^,], mode %63[^,], %d rounds, %d magazines more", name, mode,
                  &weapon->rounds, &weapon->more) != 4) {
    return false;
  }
  weapon->name = name;
  weapon->mode = mode;
  return true;
}

// Every count of rounds the report gave, in order.
std::vector<int> RoundCounts(const std::string& report) {
  std::vector<int> counts;
  for (size_t at = report.find("Player's weapon at"); at != std::string::npos; at = report.find("Player's weapon at", at + 1)) {
    const size_t colon = report.find(": ", at);
    char name[64] = "", mode[64] = "";
    int rounds = 0, more = 0;
    if (std::sscanf(report.c_str() + colon + 2, "%63[^,], mode %63[^,], %d rounds, %d magazines more", name, mode,
                    &rounds, &more) == 4) {
      counts.push_back(rounds);
    }
  }
  return counts;
}

// The near-black pixels on the wall's face below the rounds' muzzle smoke (rows 160 to 300 of
// the view): the marks of the hits.
int MarkPixels(const std::vector<uint32_t>& shown) {
  // His own rifle, low on the right, is no mark.
  const std::vector<uint32_t> picture = drive_fixture::WithoutHeldRifle(shown);
  int marks = 0;
  for (size_t y = 160; y < 300 && picture.size() == 640u * 360u; y++) {
    for (size_t x = 0; x < 640; x++) {
      const uint32_t p = picture[y * 640 + x];
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 120) marks++;
    }
  }
  return marks;
}

// The view of the marked wall; the comparison's tolerances: a mean of the channels' differences
// and the share of pixels off by more than the pixel tolerance. The view sways by a pixel
// between runs, which moves the edges of the mesh and of the wall's foot (up to 0.35 % of the
// pixels); the rifle in his hands, which sways with his pose, and the strip of sky over the wall,
// whose clouds drift, are painted out of both; the marks (some 20 pixels) are counted on their
// own.
const char* const kMarksGolden = "tests/app/goldens/player_fire_marks_640x360.png";
constexpr double kMeanTolerance = 1.5;
constexpr double kOffShare = 0.006;
constexpr int kPixelTolerance = 24;
constexpr size_t kSkyRows = 24;
// The picture written as a PNG file.
void WritePicture(const std::vector<uint32_t>& pixels, const fs::path& file) {
  std::vector<uint8_t> rgba;
  rgba.reserve(pixels.size() * 4);
  for (uint32_t p : pixels)
    for (int shift : {16, 8, 0, 24}) rgba.push_back(uint8_t(p >> shift));
  const std::vector<uint8_t> png = test_support::MakeRgbaPng(640, 360, rgba);
  WriteFile(file, std::string(png.begin(), png.end()));
}

// The pale pixels over the wall and its mesh (rows 24 to 298 of the view, clear of their edges
// with the sky and the sand, which the view's sway moves by a pixel or two): the rounds' dust,
// pale grey or sandy over the dark concrete (its channels add up to 240 at most) and the black
// mesh. Below kDustGone of them, it has drifted off. The weapon cursor's pale crosshair in the
// middle of the view (the 80 x 40 pixels round it) is left out.
constexpr int kDustGone = 20;
int DustPixels(const std::vector<uint32_t>& shown) {
  // His own hands, low on the right, are no dust.
  const std::vector<uint32_t> picture = drive_fixture::WithoutHeldRifle(shown);
  int dust = 0;
  for (size_t y = 24; y < 299 && picture.size() == 640u * 360u; y++) {
    for (size_t x = 0; x < 640; x++) {
      if (x >= 280 && x < 360 && y >= 160 && y < 200) continue;
      const uint32_t p = picture[y * 640 + x];
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 300) dust++;
    }
  }
  return dust;
}

// The mean column of the dark pixels (the truck's body and wheels), his own rifle low on the
// right of his view left out; -1 without enough of them.
double DarkColumn(const std::vector<uint32_t>& shown) {
  const std::vector<uint32_t> picture = drive_fixture::WithoutHeldRifle(shown);
  double sum = 0.0;
  int n = 0;
  for (size_t i = 0; i < picture.size(); i++) {
    const uint32_t p = picture[i];
    if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150) sum += double(i % 640), n++;
  }
  return n > 500 ? sum / n : -1.0;
}

// The game times (s) the report gave after `from` for the player's first move with "Reload" in
// its name and for his weapon's first full magazine after it. False without both.
bool ReloadTimes(const std::string& report, size_t from, std::string* move, float* moveAt, float* loadedAt) {
  for (size_t at = report.find("Player on foot at game time", from); at != std::string::npos;
       at = report.find("Player on foot at game time", at + 1)) {
    const size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t name = line.rfind(", move ");
    if (name == std::string::npos || line.find("Reload", name) == std::string::npos) continue;
    *move = line.substr(name + 7);
    if (std::sscanf(line.c_str(), "Player on foot at game time %f", moveAt) != 1) return false;
    for (size_t w = report.find("Player's weapon at game time", at); w != std::string::npos;
         w = report.find("Player's weapon at game time", w + 1)) {
      Weapon weapon;
      const size_t colon = report.find(": ", w);
      char weaponName[64] = "", mode[64] = "";
      if (std::sscanf(report.c_str() + w, "Player's weapon at game time %f", loadedAt) == 1 &&
          std::sscanf(report.c_str() + colon + 2, "%63[^,], mode %63[^,], %d rounds, %d magazines more", weaponName,
                      mode, &weapon.rounds, &weapon.more) == 4 &&
          weapon.rounds == 30) {
        return true;
      }
    }
    return false;
  }
  return false;
}

// The player's last heading the report gave (degrees).
bool LastHeading(const std::string& report, float* heading) {
  const size_t at = report.rfind("Player heading at");
  const size_t colon = at == std::string::npos ? at : report.find(": ", at);
  return colon != std::string::npos && std::sscanf(report.c_str() + colon + 2, "%f", heading) == 1;
}

// The client on the harbour mission (or its copy, `mission` not empty) until the first view
// has settled.
class HarbourClient {
public:
  explicit HarbourClient(const std::string& mission) : program_(dir_) {
    std::string why;
    started_ = xvfb_.Start(&why, "1024x768x24");
    EXPECT_TRUE(started_) << why;
    if (!started_) return;
    fs::path bank = fs::path(SIM_CONTENT_DIR) / "missions" / "harbour.SampleIsland.tbo";
    if (!mission.empty()) {
      bank = dir_.Path() / "banks" / "harbour.SampleIsland.tbo";
      WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission}}));
    }
    program_.LinkSampleCutscenes();
    test_support::ChildStartOptions options;
    options.environment = {"DISPLAY=" + xvfb_.Display(), "LSAN_OPTIONS=detect_leaks=0"};
    program_.Start({"-window", "-x=640", "-y=360", "-profiles=" + (dir_.Path() / "profiles").string(), bank.string()},
                   options);
    const char* begun = "Mission harbour.SampleIsland started";
    started_ = program_.WaitUntil(
                   [&](const std::string&) {
                     return Report().find(begun) != std::string::npos &&
                            x11_windows::CountWindows(Display(), program_.Pid()) > 0;
                   },
                   begun) &&
               drive_fixture::MissionViewShown(program_, dir_.Path() / "profiles" / "Vexa2Exp.RPT") &&
               drive_fixture::SettledPicture(program_, Display(), &first_, "the first view");
    EXPECT_TRUE(started_) << program_.Both() << Report();
  }

  bool Started() const { return started_; }
  const std::string& Display() const { return xvfb_.Display(); }
  Program& Client() { return program_; }
  std::string Report() const { return ReadAll(dir_.Path() / "profiles" / "Vexa2Exp.RPT"); }
  const std::vector<uint32_t>& FirstView() const { return first_; }
  const fs::path& Folder() const { return dir_.Path(); }

private:
  test_support::XvfbServer xvfb_;
  test_support::TempDir dir_;
  Program program_;
  bool started_ = false;
  std::vector<uint32_t> first_;
};

// The harbour mission with a wall 5 m ahead of the player (harbour_wall_fixture.hpp).
std::string MissionWithWall() {
  return harbour_wall_fixture::MissionWithWall(
      ReadAll(fs::path(SIM_SOURCE_DIR) / "content/missions/harbour.SampleIsland/mission.sqm"));
}

TEST(PlayerFire, TheLeftButtonFiresThreeSingleRoundsAtTheWallAndRReloadsAFullMagazine) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const std::string mission = MissionWithWall();
  ASSERT_FALSE(mission.empty());
  HarbourClient client(mission);
  ASSERT_TRUE(client.Started());
  Program& program = client.Client();
  const std::string& display = client.Display();
  drive_fixture::KeepPicture(client.FirstView(), "fire_before");

  // He holds the rifle in its single mode with a full magazine and more besides.
  Weapon start;
  ASSERT_TRUE(program.WaitUntil([&](const std::string&) { return LastWeapon(client.Report(), 0, &start); },
                                "the player's weapon"))
      << client.Report();
  EXPECT_EQ(start.name, "SampleRifle");
  EXPECT_EQ(start.mode, "Single");
  ASSERT_EQ(start.rounds, 30);
  ASSERT_GT(start.more, 0);

  // Three presses of the left button, each held until its round has left and a while longer,
  // then released. The
  // press goes down some looks after the release before it, so that the client sees the button
  // up in between; a press whose round has not left after 30 looks is released and made again
  // (the weapon may not have been ready for it).
  int presses = 0;
  for (int shot = 1; shot <= 3; shot++) {
    int looks = 0;
    Weapon now;
    ASSERT_TRUE(program.WaitUntil(
        [&](const std::string&) {
          if (LastWeapon(client.Report(), 0, &now) && now.rounds <= start.rounds - shot) return true;
          const int phase = looks++ % 40;
          if (phase == 10 && x11_windows::SendButton(display, program.Pid(), 1, true)) presses++;
          if (phase == 39) x11_windows::SendButton(display, program.Pid(), 1, false);
          return false;
        },
        "a round fired"))
        << client.Report();
    // Still held for ten looks more (several times the mode's reload time): no further round.
    int held = 0;
    program.WaitUntil([&](const std::string&) { return ++held > 10; }, "the press held");
    x11_windows::SendButton(display, program.Pid(), 1, false);
  }
  Weapon fired;
  ASSERT_TRUE(LastWeapon(client.Report(), 0, &fired));
  // One round a press, however long it is held (the single mode).
  EXPECT_GE(start.rounds - fired.rounds, 3);
  EXPECT_LE(start.rounds - fired.rounds, presses);
  std::printf("%d rounds fired by %d presses\n", start.rounds - fired.rounds, presses);
  EXPECT_EQ(fired.more, start.more);
  for (size_t i = 1; i < RoundCounts(client.Report()).size(); i++) {
    EXPECT_EQ(RoundCounts(client.Report())[i - 1] - RoundCounts(client.Report())[i], 1) << "line " << i;
  }
  // The wall's face was clean; the rounds marked it where he aimed, the middle of the view.
  EXPECT_EQ(MarkPixels(client.FirstView()), 0);
  // The view once the rounds' dust has drifted off.
  std::vector<uint32_t> marked;
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        marked = drive_fixture::WindowPicture(display, program.Pid());
        return marked.size() == 640u * 360u && DustPixels(marked) < kDustGone;
      },
      "the view without the rounds' dust"));
  EXPECT_LT(DustPixels(client.FirstView()), kDustGone);
  drive_fixture::KeepPicture(marked, "fire_after");
  EXPECT_GT(MarkPixels(marked), 3) << "no hit marks on the wall";
  // And the whole view as the golden shows it: the wall with its mesh, the quay's sand and the
  // sky, the marks a few pixels on the wall's middle.
  const fs::path shot = client.Folder() / "fire_marks.png";
  std::vector<uint32_t> scene = drive_fixture::WithoutHeldRifle(marked);
  std::fill(scene.begin(), scene.begin() + std::min<size_t>(scene.size(), 640u * kSkyRows), 0xFF505050u);
  WritePicture(scene, shot);
  screenshot_files::ExpectMatchesGolden(scene, shot, fs::path(SIM_SOURCE_DIR) / kMarksGolden, kMeanTolerance,
                                        kOffShare, kPixelTolerance);

  // R: a full magazine goes in (the one he fired from stays with him, with its rounds).
  const size_t before = client.Report().size();
  Weapon reloaded;
  int looks = 0;
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        if (LastWeapon(client.Report(), before, &reloaded) && reloaded.rounds == 30) return true;
        if (looks++ % 40 == 0) x11_windows::PressKey(display, program.Pid(), "r");
        return false;
      },
      "the magazine changed"))
      << client.Report();
  EXPECT_EQ(reloaded.more, start.more);
  // Through the magazine's reload move (2 s long), in which the magazine went in.
  float moveAt = -1.0f, loadedAt = -1.0f;
  std::string move;
  ASSERT_TRUE(ReloadTimes(client.Report(), before, &move, &moveAt, &loadedAt)) << client.Report().substr(before);
  std::printf("reload move %s from game time %.3f s, the full magazine in at %.3f s (%.3f s)\n", move.c_str(), moveAt,
              loadedAt, loadedAt - moveAt);
  EXPECT_GE(loadedAt - moveAt, 1.0f);
  EXPECT_LE(loadedAt - moveAt, 2.5f);
  EXPECT_EQ(program.QuitByEscape(display), 0) << program.Both();
  EXPECT_EQ(client.Report().find("ErrorMessage"), std::string::npos) << client.Report();
}

TEST(PlayerLook, MovingTheMouseRightTurnsThePlayerRightAndLeftTurnsHimBack) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  HarbourClient client("");
  ASSERT_TRUE(client.Started());
  Program& program = client.Client();
  const std::string& display = client.Display();
  float first = 0.0f;
  ASSERT_TRUE(program.WaitUntil([&](const std::string&) { return LastHeading(client.Report(), &first); },
                                "the player's heading"));
  // The heading's change from the first one, within -180..180 degrees.
  const auto turned = [&] {
    float heading = first;
    LastHeading(client.Report(), &heading);
    float change = heading - first;
    while (change > 180.0f) change -= 360.0f;
    while (change < -180.0f) change += 360.0f;
    return change;
  };
  // The mouse moves right, a little at each look, until he has turned 30 degrees.
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        if (turned() >= 30.0f) return true;
        x11_windows::MoveMouse(display, program.Pid(), 20, 0);
        return false;
      },
      "the player turned right"))
      << client.Report();
  std::vector<uint32_t> right;
  ASSERT_TRUE(drive_fixture::SettledPicture(program, display, &right, "the view turned right"));
  drive_fixture::KeepPicture(right, "look_right");
  // The truck, on the right of the first view, has come towards its middle.
  const double before = DarkColumn(client.FirstView()), after = DarkColumn(right);
  EXPECT_GT(before, 480.0) << "the truck is not on the right of the first view";
  EXPECT_GE(after, 0.0) << "the truck is out of the view";
  EXPECT_LT(after, before - 150.0) << "the view did not turn right";
  // And back left past where he started.
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string&) {
        if (turned() <= -10.0f) return true;
        x11_windows::MoveMouse(display, program.Pid(), -20, 0);
        return false;
      },
      "the player turned left"))
      << client.Report();
  EXPECT_EQ(program.QuitByEscape(display), 0) << program.Both();
  EXPECT_EQ(client.Report().find("ErrorMessage"), std::string::npos) << client.Report();
}

}  // namespace player_fire_test
