// The name of the move a soldier is heading for, as the network error estimate compares it.

#include <gtest/gtest.h>

#include <string>

#include "config/files/param_file.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// Builds a three-move graph from config text, then takes one soldier through four states in order:
// no move yet, a current move alone, a queued path, and an index past the last move. Each step
// starts from the state the one before left, so their order matters.
TEST(ManMoveName, TheLastQueuedMoveElseTheCurrentOneByItsEquivalent) {
  // The transitions link StandStill to WalkForward and WalkForward to WalkForwardAlt, with no
  // direct link between the ends, so a path to the last move needs two steps.
  const std::string text = R"(
class M { file = ""; actions = "A"; speed = 1; relSpeedMin = 1; relSpeedMax = 1; soundEnabled = 0;
  soundOverride = ""; soundEdge[] = {}; equivalentTo = ""; interpolationSpeed = 6; interpolationRestart = 0;
  walkcycles = 1; terminal = 0; };
class CfgNameMoves {
  class ManActions {};
  class Actions { class A { turnSpeed = 0; upDegree = 10; limitFast = 1; useFastMove = 0; }; };
  transitionsSimple[] = {"StandStill", "WalkForward", 1, "WalkForward", "WalkForwardAlt", 1};
  class States { class StandStill : M {}; class WalkForward : M {};
    class WalkForwardAlt : M { equivalentTo = "WalkForward"; }; };
};
)";
  ParamFile file;
  QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
  QIPreprocessedStream in(&source);
  ASSERT_EQ(file.ParseStream(in), 0);
  Ref<MovesTypeBase> moves(new MovesTypeBase);
  moves->Load(file, "CfgNameMoves");
  Ref<ManType> type(new ManType("Rifleman"));
  Ref<Man> man(new Soldier(type.GetRef(), 0));
  // Before the first SwitchMove the soldier has no move, which gives an empty name.
  EXPECT_STREQ(man->GetCurrentMoveName(*moves).CStr(), "");
  man->Moves().SwitchMove(man->MovesBlend(), *moves, MoveRef(moves->GetMoveIndex("StandStill")));
  EXPECT_STREQ(man->GetCurrentMoveName(*moves).CStr(), "StandStill");
  bool changed = false;
  ASSERT_TRUE(man->Moves().SetTarget(man->MovesBlend(), *moves, changed, MoveRef(moves->GetMoveIndex("WalkForwardAlt")),
                                     false));
  EXPECT_EQ(man->Moves().GetQueue().Size(), 2);
  // The queue ends in WalkForwardAlt, whose equivalentTo turns the answer into WalkForward;
  // StandStill, still current, is passed over.
  EXPECT_STREQ(man->GetCurrentMoveName(*moves).CStr(), "WalkForward");
  // NMoves() is one past the last index, so it names no move.
  man->Moves().SwitchMove(man->MovesBlend(), *moves, MoveRef(moves->NMoves()));
  EXPECT_STREQ(man->GetCurrentMoveName(*moves).CStr(), "");
}

}  // namespace
