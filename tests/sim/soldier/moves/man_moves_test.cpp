// A soldier type loads the move graph its class names through the shared bank; its soldiers
// start in the type's default move with no gesture playing; the mission start drops graphs no type holds
// and the game-data reset drops them all.

#include <gtest/gtest.h>

#include <string>

#include "config/main/main_config.hpp"
#include "moves_fixture.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

TEST(ManMoves, TheTypeLoadsItsGraphsAndSoldiersStartInTheDefaultMove) {
  test_support::RecordingFrameFunctions rec;
  const std::string text = std::string(soldier_test::MoveBaseClass()) + R"(
class CfgManGestures {
  class ManActions {};
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; }; };
  class BlendAnims { empty[] = {}; };
  class States { class Idle : MoveBase { actions = "NoActions"; }; class Wave : MoveBase { actions = "NoActions"; }; };
};
class CfgManMoves {
  gestures = "CfgManGestures";
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class StandActions : NoActions { upDegree = 10; Default = "Stand"; };
  };
  class BlendAnims { empty[] = {}; };
  class States { class Dead : MoveBase {}; class Stand : MoveBase {}; };
};
class CfgVehicles { class TestMan { scope = 2; model = ""; simulation = "soldier"; moves = "CfgManMoves"; }; };
)";
  ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), text));
  {
    Ref<ManType> type(new ManType("TestMan"));
    type->Load(MainConfig() >> "CfgVehicles" >> "TestMan");
    ASSERT_NE(type->GetMovesType(), nullptr);
    ASSERT_NE(type->GetGesturesType(), nullptr);
    EXPECT_EQ(MoveGraphBanks::MovesCount(), 1);
    EXPECT_TRUE(rec.AnyContains("Move graph CfgManMoves: 2 moves, 1 actions, 0 transitions, 0 moves animated"));
    Ref<Man> man(new Soldier(type.GetRef(), 0));
    EXPECT_EQ(man->GetCurrentMove(), type->GetMovesType()->GetMoveIndex("Stand"));
    // No gesture until one is asked for: a gesture move set at the start would fade in by itself
    // and take the hands off the weapon.
    EXPECT_EQ(man->GesturesBlend().primary.move.id, -1);
    EXPECT_STREQ(man->GetCurrentMoveName(*type->GetMovesType()).CStr(), "Stand");
    // Held by the type: kept at a mission start.
    Man::CompactSharedCaches();
    EXPECT_EQ(MoveGraphBanks::MovesCount(), 1);
  }
  Man::CompactSharedCaches();
  EXPECT_EQ(MoveGraphBanks::MovesCount(), 0);
  EXPECT_EQ(MoveGraphBanks::GesturesCount(), 0);
  Ref<MovesTypeMan> again = MoveGraphBanks::GetMoves("CfgManMoves");
  EXPECT_EQ(MoveGraphBanks::MovesCount(), 1);
  Man::ClearSharedCaches();
  EXPECT_EQ(MoveGraphBanks::MovesCount(), 0);
  EXPECT_EQ(MoveGraphBanks::GesturesCount(), 0);
  again.Free();
  MainConfig().Clear();
}

}  // namespace
