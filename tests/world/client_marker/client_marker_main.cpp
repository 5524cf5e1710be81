// The client in this test's process on the sample mission: a laser spot of the sample content
// ("LaserTargetC", made by the script command "createVehicle") lies on the ground before a
// script camera 10 m from it, and a designator keeps moving it (the test moves it before every
// frame, as the designator's weapon step does). With its small model the scene takes it into
// its draw list, so that its drawing (the red dot) is reached; it has no geometry, so nothing
// collides with it. The artillery marker, which draws nothing, has no model and is never listed.
//
// The program's clock moves on by a fixed step each frame, so the spot's age is the test's.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "effects/marker_targets.hpp"
#include "model/lod_shape.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "terrain/landscape.hpp"
#include "tests/support/in_process_client.hpp"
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
  for (int i = 0; i < 5; i++) {
    spot->Move(at);
    frame();
  }
  EXPECT_TRUE(spot->IsDotShown());
  EXPECT_NE(spot->GetDrawRecord(), nullptr) << "the scene did not list the spot";
  EXPECT_EQ(aim->GetDrawRecord(), nullptr);

  // Left alone for more than 0.3 s its dot is no longer drawn, though it is still there.
  for (int i = 0; i < 10; i++) frame();
  EXPECT_FALSE(spot->IsDotShown());
  EXPECT_FALSE(spot->IsDeleted());
}

}  // namespace
