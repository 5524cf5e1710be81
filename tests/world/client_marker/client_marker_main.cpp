// The client in this test's process on the sample mission: a laser spot of the sample content
// ("LaserTargetC", made by the script command "createVehicle") lies on the ground before a
// script camera 10 m from it, and a designator keeps moving it (the test moves it before every
// frame, as the designator's weapon step does). With its small model the scene takes it into
// its draw list, so that its drawing (the red dot) is reached; it has no geometry, so nothing
// collides with it. The artillery marker, which draws nothing, has no model and is never listed.
//
// The program's clock moves on by a fixed step each frame, so the spot's age is the test's.
//
// At midnight the screenshot shows the dot where the spot lies: the camera looks at the spot, so
// the dot is at the picture's centre. Once the dot fades the same view has no such bright point
// there, and the rest of the picture hardly changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "d3d9/engdd9.hpp"

#include "model/lod_shape.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/effects/triggers/marker_targets.hpp"
#include "terrain/landscape.hpp"
#include "tests/support/in_process_client.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/stepped_clock.hpp"
#include "world/world.hpp"

namespace {

constexpr uint32_t kFrameMs = 40;
// The spot lies this far north of the player, the camera this far east of the spot.
constexpr float kAhead = 15.0f;
constexpr float kCameraDistance = 10.0f;

void RunInMission(const std::string& text) {
  GGameState().EvaluateMultiple(text.c_str(), EvalOptions(), TheWorld->GetMissionNamespace());
}

GameValue MissionVariable(const char* name) {
  return GGameState().VarGet(name, TheWorld->GetMissionNamespace(), false);
}

constexpr int kWidth = 640, kHeight = 360;
// The dot is looked for within this many pixels of the picture's centre (the camera aims at the
// spot; its height above the ground and rounding put the dot a few pixels off).
constexpr int kDotWindow = 12;
// A pixel of the dot: red at least this bright (the night around it is below 60), and of the
// laser's red hue: green and blue each at most half the red (a white or yellow dot fails).
constexpr int kDotBright = 160;

std::vector<uint32_t> Screenshot(EngineDD9& engine, const test_support::InProcessClient& client, const char* name,
                                 std::filesystem::path* file) {
  std::vector<uint32_t> pixels;
  if (!engine.SaveScreenshot(name)) return pixels;
  *file = screenshot_files::FindFile(client.ProfileFolder(), std::string(name) + ".png");
  uint32_t width = 0, height = 0;
  if (file->empty() || !screenshot_files::DecodePng(*file, &width, &height, &pixels) || width != kWidth ||
      height != kHeight) {
    pixels.clear();
  }
  return pixels;
}

// The pixels of the window about the centre that are as bright and as red as the dot.
int DotPixels(const std::vector<uint32_t>& pixels) {
  int count = 0;
  for (int y = kHeight / 2 - kDotWindow; y <= kHeight / 2 + kDotWindow; y++) {
    for (int x = kWidth / 2 - kDotWindow; x <= kWidth / 2 + kDotWindow; x++) {
      const uint32_t c = pixels[size_t(y) * kWidth + size_t(x)];
      const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
      if (r >= kDotBright && 2 * std::max(g, b) <= r) count++;
    }
  }
  return count;
}

TEST(ClientMarker, TheSceneListsALaserSpotForDrawingWhileItIsMoved) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({}, &why)) << why;
  Entity* player = client.Player();
  ASSERT_NE(player, nullptr);
  test_support::SteppedClock clock;
  const auto frame = [&] {
    clock.Advance(kFrameMs);
    client.Step(1);
  };
  for (int i = 0; i < 10; i++) frame();

  const Vector3 p = player->Position();
  char script[512];
  std::snprintf(script, sizeof(script),
                "spot1 = \"LaserTargetC\" createVehicle [%.2f, %.2f, 0];"
                " aim1 = \"SampleArtilleryMarker\" createVehicle [%.2f, %.2f, 0]",
                p.x, p.z + kAhead, p.x + 1.0f, p.z + kAhead);
  RunInMission(script);
  Ref<LaserTarget> spot(DynCast<LaserTarget>(GetObjectFromValue(MissionVariable("spot1"))));
  Ref<ArtilleryMarkerTarget> aim(DynCast<ArtilleryMarkerTarget>(GetObjectFromValue(MissionVariable("aim1"))));
  ASSERT_NE(spot, nullptr) << "no laser spot was made";
  ASSERT_NE(aim, nullptr) << "no artillery marker was made";
  ASSERT_NE(spot->GetShape(), nullptr) << "the spot has no model, so the scene never draws it";
  EXPECT_EQ(spot->GetShape()->FindGeometryLevel(), -1) << "nothing collides with a spot";
  EXPECT_GE(spot->GetShape()->NLevels(), 2) << "the dot's level";
  EXPECT_EQ(static_cast<uint32_t>(spot->GetShape()->Special()) & kMarkerShapeFlags, kMarkerShapeFlags);
  EXPECT_EQ(aim->GetShape(), nullptr);

  Vector3 at = spot->Position();
  at.y = TheLandscape->SurfaceY(at.x, at.z, nullptr, nullptr) + 0.05f;
  std::snprintf(script, sizeof(script),
                "spotCam = \"camera\" camCreate [%.2f, %.2f, 1.5]; spotCam cameraEffect [\"internal\", \"back\"];"
                " spotCam camSetTarget [%.2f, %.2f, 0.05]; spotCam camCommit 0",
                at.x + kCameraDistance, at.z, at.x, at.z);
  RunInMission(script);
  TheWorld->SetDate(1985, 6, 21, 0, 0);
  for (int i = 0; i < 5; i++) {
    spot->Move(at);
    frame();
  }
  EXPECT_TRUE(spot->IsDotShown());
  EXPECT_NE(spot->GetDrawRecord(), nullptr) << "the scene did not list the spot";
  EXPECT_EQ(aim->GetDrawRecord(), nullptr);
  auto* engine = dynamic_cast<EngineDD9*>(TheEngine);
  ASSERT_NE(engine, nullptr);
  std::filesystem::path onShot, offShot;
  const std::vector<uint32_t> on = Screenshot(*engine, client, "laser_dot", &onShot);
  ASSERT_FALSE(on.empty()) << "no screenshot of the dot";

  // Left alone for more than 0.3 s its dot is no longer drawn, though it is still there.
  for (int i = 0; i < 10; i++) frame();
  EXPECT_FALSE(spot->IsDotShown());
  EXPECT_FALSE(spot->IsDeleted());
  const std::vector<uint32_t> off = Screenshot(*engine, client, "laser_dot_gone", &offShot);
  ASSERT_FALSE(off.empty()) << "no screenshot after the dot faded";

  const int shown = DotPixels(on), gone = DotPixels(off);
  std::printf("dot pixels at the centre: %d shown (%s), %d faded (%s)\n", shown, onShot.string().c_str(), gone,
              offShot.string().c_str());
  EXPECT_GE(shown, 4) << onShot << " shows no laser dot where the spot lies";
  EXPECT_EQ(gone, 0) << offShot << " still shows a dot after it faded";
  // Away from the dot the night view is the same (only the dot went).
  const screenshot_files::PictureDifference rest = screenshot_files::ComparePictures(on, off, 24);
  EXPECT_LE(rest.offShare, 0.01) << "more than the dot changed between " << onShot << " and " << offShot;
}

}  // namespace
