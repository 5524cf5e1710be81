// The world tells the crewed vehicles whether it runs a playable mission: an intro (and the
// model viewer) is none, so crews keep their seats; a single-player or multiplayer mission is.

#include <gtest/gtest.h>

#include "sim/vehicles/transport/transport.hpp"
#include "tests/world/init/init_fixture.hpp"

namespace world_init_test {
namespace {

class NoMissionFlag : public InitTest {
protected:
  void TearDown() override {
    Transport::noMissionFlag = false;
    InitTest::TearDown();
  }
};

TEST_F(NoMissionFlag, AnIntroIsNoPlayableMissionAndAMissionIs) {
  const ArcadeTemplate mission;
  const struct {
    int mode;
    bool noMission;
  } cases[] = {{World::kModeIntro, true}, {World::kModeSingle, false}, {World::kModeIntro, true},
               {World::kModeMultiplayer, false}};
  for (const auto& c : cases) {
    world_->InitMission(c.mode, mission);
    EXPECT_EQ(Transport::noMissionFlag, c.noMission) << "mode " << c.mode;
  }
}

}  // namespace
}  // namespace world_init_test
