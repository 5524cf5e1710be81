// The client in this test's process on a mission whose player drives the sample tank with a
// sample tree standing in its path: "CarForward" held, the tank drives into the tree and pushes
// it over, and drives on.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/app/bank_fixture.hpp"
#include "tests/support/in_process_client.hpp"
#include "world/world.hpp"

namespace {

namespace fs = std::filesystem;

// The W key's USB HID usage ("CarForward" in the default controls).
constexpr uint32_t kKeyW = 0x1A;

// The player drives the sample tank north from the foot of the quay road.
const char* const kTankMission =
    "version=11;\n"
    "class Mission\n{\n"
    " class Intel\n {\n  startWeather=0.2;\n  forecastWeather=0.3;\n  hour=11;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=1;\n  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,870};\n     azimut=0;\n     id=0;\n     side=\"WEST\";\n"
    "     vehicle=\"SampleTank\";\n     player=\"PLAYER DRIVER\";\n     leader=1;\n     rank=\"SERGEANT\";\n"
    "     text=\"player1\";\n    };\n   };\n  };\n };\n};\n";

// A tree 12 m ahead of the tank.
const char* const kTreeInit = "crushTree = \"SampleTree\" createVehicle [1215, 882, 0]\n";

constexpr int kMostFrames = 3000;

TEST(ClientCrush, TheTankDrivenIntoATreePushesItOver) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::TempDir banks;
  const fs::path bank = banks.Path() / "crush.SampleIsland.tbo";
  {
    std::ofstream out(bank, std::ios::binary);
    out << bank_fixture::Bank({{"mission.sqm", kTankMission}, {"init.sqs", kTreeInit}});
  }
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  client.Step(2);
  Entity* player = client.Player();
  ASSERT_NE(player, nullptr);
  auto* tank = dynamic_cast<Tank*>(player->GetInVehicleLink());
  ASSERT_NE(tank, nullptr) << "the player drives the tank";
  Object* tree = GetObjectFromValue(GGameState().VarGet("crushtree", TheWorld->GetMissionNamespace(), false));
  ASSERT_NE(tree, nullptr);
  ASSERT_FALSE(tree->IsDead());
  const Vector3 start = tank->Position();
  const Vector3 treeAt = tree->Position();
  ASSERT_NEAR(treeAt.z - start.z, 12.0f, 1.0f);

  // Held until the tree is down (bounded, so a tank that stops at it fails).
  const bool down = client.HoldKey(kKeyW, kMostFrames, [&] { return tree->IsDead(); });
  EXPECT_TRUE(down) << "the tank is " << (tank->Position() - treeAt).Size() << " m from the tree";
  // It got there by driving: its front reached the tree, on its tracks and upright.
  EXPECT_GT(tank->Position().z - start.z, 5.0f);
  EXPECT_GT(tank->Orientation().Up().y, 0.9f);
  EXPECT_EQ(player->GetInVehicleLink(), tank);
}

}  // namespace
