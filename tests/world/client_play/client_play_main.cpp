// The client in this test's process on the sample mission bank, driven through the in-process
// harness: the mission starts with the player's unit where the mission puts it and runs its
// init scripts, a key the player holds reaches the input layer's key state and the action the
// sample configuration binds it to, and the player's control walks the unit forward on the
// terrain while it is held, Z lays him down and keypad + zooms his view; the quit key, or closing the window, asks the program to quit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/input/input.hpp"
#include "app/input/user_action.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "session/network_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/soldier.hpp"
#include "terrain/landscape.hpp"
#include "tests/app/bank_fixture.hpp"
#include "tests/support/in_process_client.hpp"
#include "ui/msg_box.hpp"
#include "world/frame/frame_object.hpp"

namespace {

// The W key: its USB HID usage, and its scan code, under which the input layer keeps its state.
constexpr uint32_t kKeyW = 0x1A;
constexpr int kScanW = 0x11;
constexpr uint32_t kKeyEscape = 0x29;
constexpr uint32_t kKeyZ = 0x1D;
constexpr uint32_t kKeyKeypadPlus = 0x57;

TEST(InProcessClient, TheSampleMissionStartsAndAHeldKeyWalksThePlayersUnitForwardOnTheTerrain) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const std::filesystem::path bank = std::filesystem::path(SIM_CONTENT_DIR) / "missions" / "harbour.SampleIsland.tbo";
  ASSERT_TRUE(std::filesystem::exists(bank)) << bank;
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;

  // The session's manager answers the game's network calls from start-up, without a session.
  EXPECT_EQ(GetNetworkManager(), &GetSessionManager());
  EXPECT_FALSE(GetSessionManager().IsServer());
  EXPECT_EQ(GetSessionManager().GetClientState(), 0);
  // The mission's player on the harbour quay carries the camera, and the world simulates.
  Entity* player = client.Player();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(TheWorld->GetCameraObject(), player);
  EXPECT_TRUE(TheWorld->SimulationEnabled());
  // The mission's init.sqf ran, then its init.sqs, which reads what the first one set.
  EXPECT_EQ(GGameState().VarGet("harbourInitVM", TheWorld->GetMissionNamespace(), false).GetScalar(), 1.0f);
  EXPECT_EQ(GGameState().VarGet("harbourInitScript", TheWorld->GetMissionNamespace(), false).GetScalar(), 2.0f);
  // Scripts are looked up as the shell installs it at start-up: a bare name is found in the
  // mission's folder (the script core's own lookup takes names only as they stand), and a name
  // that climbs out with a ".." component, either separator, or an absolute one is refused.
  const std::string found = GScriptFileFunctions->FindScript("init.sqs").CStr();
  ASSERT_GT(found.size(), std::string("init.sqs").size()) << found;
  EXPECT_EQ(found.substr(found.size() - 8), "init.sqs") << found;
  for (const char* name : {"..\\init.sqs", "sub/../../init.sqs", "/etc/passwd", "\\..\\init.sqs"})
    EXPECT_STREQ(GScriptFileFunctions->FindScript(name).CStr(), "") << name;
  const Vector3 start = client.PlayerPosition();
  EXPECT_NEAR(start.x, 1215.0f, 0.01f);
  EXPECT_NEAR(start.z, 870.0f, 0.01f);
  client.Step(5);

  // W held: the input layer reads the key down and the action the sample configuration binds
  // it to (walking forward), and the player's control walks the unit forward on the terrain:
  // held until he is more than a metre from where he started (bounded, so a unit that never
  // walks fails).
  float moved = 0.0f;
  bool keyDown = false, forward = false, back = false;
  const bool walked = client.HoldKey(kKeyW, 600, [&] {
    keyDown = keyDown || GInput().state.keys[kScanW].value == 1.0f;
    forward = forward || GInput().GetActionValue(UAMoveForward, true, 1.0f, 1) == 1.0f;
    back = back || GInput().GetActionValue(FindUserAction("MoveBack"), true, 1.0f, 1) != 0.0f;
    const Vector3 at = client.PlayerPosition();
    moved = std::sqrt((at.x - start.x) * (at.x - start.x) + (at.z - start.z) * (at.z - start.z));
    return moved > 1.0f;
  });
  EXPECT_TRUE(walked) << "moved " << moved << " m";
  EXPECT_TRUE(keyDown);
  EXPECT_TRUE(forward);
  EXPECT_FALSE(back);
  EXPECT_EQ(client.Player(), player);
  // Forward along his heading, on the ground.
  const Vector3 end = client.PlayerPosition();
  const Vector3 heading = player->Transform().Direction();
  EXPECT_GT((end.x - start.x) * heading.x + (end.z - start.z) * heading.z, 0.9f * moved);
  EXPECT_NEAR(end.y, TheLandscape->RoadSurfaceY(end, nullptr, nullptr), 0.3f);
  // Released, the key and the action read nothing.
  client.Step(2);
  EXPECT_EQ(GInput().state.keys[kScanW].value, 0.0f);
  EXPECT_EQ(GInput().GetActionValue(UAMoveForward, true, 1.0f, 1), 0.0f);

  // The mouse reaches the input layer's state: a move to the right and down, the left button
  // down, the wheel turned.
  ASSERT_TRUE(client.MoveMouse(40, 25));
  ASSERT_TRUE(client.PressMouseButton(0));
  ASSERT_TRUE(client.TurnMouseWheel(1));
  client.Step(1);
  const InputDeviceState& mouse = GInput().state;
  EXPECT_GT(mouse.mouseAxes[1], 0.0f);
  EXPECT_GT(mouse.mouseAxes[3], 0.0f);
  EXPECT_EQ(mouse.mouseAxes[0], 0.0f);
  EXPECT_EQ(mouse.mouseButtons[0].value, 1.0f);
  EXPECT_GT(mouse.mouseWheel[0] + mouse.mouseWheel[1], 0.0f);
  ASSERT_TRUE(client.ReleaseMouseButton(0));
  client.Step(2);
  EXPECT_EQ(GInput().state.mouseButtons[0].value, 0.0f);

  // Z (bound to lying down) takes him down into a lying move through the posture changes.
  Man* man = dynamic_cast<Man*>(player);
  ASSERT_NE(man, nullptr);
  EXPECT_FALSE(man->IsLyingPosture());
  ASSERT_TRUE(client.PressKey(kKeyZ));
  client.Step(2);
  ASSERT_TRUE(client.ReleaseKey(kKeyZ));
  for (int frame = 0; frame < 600 && !man->IsLyingPosture(); frame++) client.Step(1);
  EXPECT_TRUE(man->IsLyingPosture());

  // Keypad + (bound to zooming in) held narrows the first-person view the scene camera takes
  // towards the least the soldier's view allows (0.42); released, the view widens back.
  const float wide = man->GetFieldOfView();
  EXPECT_NEAR(wide, 0.7f, 0.01f);
  float narrowest = wide;
  const bool zoomed = client.HoldKey(kKeyKeypadPlus, 600, [&] {
    narrowest = std::min(narrowest, man->GetFieldOfView());
    return narrowest < 0.45f;
  });
  EXPECT_TRUE(zoomed) << "field of view " << narrowest;
  EXPECT_FLOAT_EQ(frame_object::CameraFieldOfView(*man), man->GetFieldOfView());
  for (int frame = 0; frame < 600 && man->GetFieldOfView() < 0.99f * wide; frame++) client.Step(1);
  EXPECT_NEAR(man->GetFieldOfView(), wide, 0.01f * wide);

  // The quit key (Escape, bound in the sample configuration) asks the program to quit...
  EXPECT_FALSE(QuitRequested.load());
  ASSERT_TRUE(client.PressKey(kKeyEscape));
  client.Step(2);
  ASSERT_TRUE(client.ReleaseKey(kKeyEscape));
  client.Step(1);
  EXPECT_TRUE(QuitRequested.load());
  // ...and so does closing the window; the harness's end shuts the client down.
  QuitRequested = false;
  EXPECT_TRUE(client.CloseWindow());
}

// A mission bank that cannot start (here one without a "mission.sqm") tells the player why in
// the world's message box over the intro, which waits under it; the player's key closes the box
// (the quit key too, without ending the client) and the intro goes on.
TEST(InProcessClient, AMissionThatCannotStartShowsWhyInAMessageBoxThePlayerClosesBeforeTheIntro) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::TempDir banks;
  const std::filesystem::path bank = banks.Path() / "nomission.SampleIsland.tbo";
  {
    std::ofstream out(bank, std::ios::binary);
    out << bank_fixture::Bank({{"readme.txt", "no mission here"}});
  }
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;

  const auto* box = dynamic_cast<const MsgBox*>(TheWorld->GetMessageBox());
  ASSERT_NE(box, nullptr);
  EXPECT_NE(std::string(box->GetText().CStr()).find("holds no mission"), std::string::npos) << box->GetText().CStr();
  EXPECT_EQ(TheWorld->GetMode(), World::kModeIntro);
  EXPECT_FALSE(TheWorld->SimulationEnabled());
  client.Step(3);
  EXPECT_EQ(TheWorld->GetMessageBox(), box);

  ASSERT_TRUE(client.TapKey(kKeyEscape));
  client.Step(2);
  EXPECT_EQ(TheWorld->GetMessageBox(), nullptr);
  EXPECT_FALSE(QuitRequested.load());
  EXPECT_TRUE(TheWorld->SimulationEnabled());
  EXPECT_EQ(TheWorld->GetMode(), World::kModeIntro);
  // With the box gone the quit key is the game's again.
  ASSERT_TRUE(client.TapKey(kKeyEscape));
  client.Step(1);
  EXPECT_TRUE(QuitRequested.load());
}

// The harbour mission's squad as the shipped program runs it: each soldier's brain waits
// beside the player with nothing to plan. The player orders his three soldiers to the crossing
// (the order his command menu sends): they leave his subgroup as one of their own, whose leader
// plans his way there and walks it, while the other two keep to their places in the formation
// behind him.
TEST(InProcessClient, TheHarbourSquadsOrderedMoveIsPlannedWalkedAndKeptInFormation) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const std::filesystem::path bank = std::filesystem::path(SIM_CONTENT_DIR) / "missions" / "harbour.SampleIsland.tbo";
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  AICenter* west = TheWorld->GetCenter(World::kSideWest);
  ASSERT_NE(west, nullptr);
  AIGroup* squad = west->GetGroup(0);
  ASSERT_NE(squad, nullptr);
  struct Seen {
    AIUnit* unit;
    std::string states;  // the planning states, each change once, as digits
    int longestPath = 0;
  };
  std::vector<Seen> seen;
  for (int i = 0; i < squad->UnitSlotCount(); i++) {
    if (AIBrain* brain = squad->GetUnit(i)) seen.push_back({brain->AsUnit(), ""});
  }
  ASSERT_EQ(seen.size(), 4u);
  for (const Seen& s : seen) {
    ASSERT_NE(s.unit, nullptr);
    EXPECT_EQ(s.unit->GetPlanningState(), AIBrain::kPlanWait) << s.unit->GetId();
    EXPECT_EQ(s.unit->GetPath().Size(), 0) << s.unit->GetId();
  }
  const Vector3 crossing(1480, 20, 1750);
  const Time start = now;
  bool ordered = false;
  AIUnit* mover = nullptr;
  float moverFrom = 0.0f;
  float worst = 0.0f;
  for (int frame = 0; frame < 100000 && now - start < 20.0f; frame++) {
    client.Step(1);
    if (!ordered && now - start > 2.0f) {
      ordered = true;
      GGameState().EvaluateMultiple("((units group player) - [player]) commandMove (getMarkerPos \"crossing\")",
                                    EvalOptions(), TheWorld->GetMissionNamespace());
    }
    for (Seen& s : seen) {
      const char state = static_cast<char>('0' + s.unit->GetPlanningState());
      if (s.states.empty() || s.states.back() != state) s.states += state;
      s.longestPath = std::max(s.longestPath, s.unit->GetPath().Size());
      if (s.unit->IsAnyPlayer() || !ordered) continue;
      if (s.unit->LeadsSubgroup()) {
        if (!mover) {
          mover = s.unit;
          moverFrom = (crossing - s.unit->GetPerson()->Position()).SizeXZ();
        }
      } else if (now - start > 10.0f) {
        // Once the move is under way, how far each follower is from his place.
        worst = std::max(worst, (s.unit->GetFormationPosition() - s.unit->GetPerson()->Position()).SizeXZ());
      }
    }
  }
  ASSERT_NE(mover, nullptr) << "the ordered soldiers have no subgroup leader of their own";
  for (const Seen& s : seen) {
    if (s.unit->IsAnyPlayer()) {
      EXPECT_EQ(s.states, "0") << "the player plans nothing";
    } else if (s.unit == mover) {
      EXPECT_EQ(s.unit->GetPlanningMode(), PMLeaderPlanned);
      EXPECT_NE(s.states.find(static_cast<char>('0' + AIBrain::kPlanBusy)), std::string::npos) << s.states;
      ASSERT_GE(s.unit->GetPath().Size(), 2) << s.states;
      EXPECT_LT((crossing - s.unit->GetPath().EndPosition()).SizeXZ(), moverFrom);
      EXPECT_LT((crossing - s.unit->GetPerson()->Position()).SizeXZ(), moverFrom - 5.0f) << "he walks his way";
    }
  }
  EXPECT_GT(worst, 0.0f);
  EXPECT_LT(worst, 20.0f) << "a follower strayed from his place";
}

}  // namespace
