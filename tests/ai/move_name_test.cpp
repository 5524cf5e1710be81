// The name of the move a soldier is heading for, as the network error estimate compares it.

#include <gtest/gtest.h>

#include "soldier/soldier.hpp"

namespace {

TEST(ManMoveName, TheLastQueuedMoveElseTheCurrentOneByItsAlias) {
  MovesType moves;
  const MoveId stand = moves.AddMove("StandStill");
  const MoveId walk = moves.AddMove("WalkForward");
  const MoveId walkAlias = moves.AddMove("WalkForwardAlt", walk.id);
  // Only four moves exist, so alias 99 leads nowhere and the name comes out empty.
  const MoveId badAlias = moves.AddMove("broken", 99);
  Ref<ManType> type(new ManType("Rifleman"));
  Ref<Man> man(new Soldier(type.GetRef(), 0));
  EXPECT_STREQ(man->GetCurrentMoveName(moves).CStr(), "");
  man->SetCurrentMove(stand);
  EXPECT_STREQ(man->GetCurrentMoveName(moves).CStr(), "StandStill");
  man->QueueMove(walk);
  man->QueueMove(walkAlias);
  // The last queued move is the alias, which resolves to walk's name.
  EXPECT_STREQ(man->GetCurrentMoveName(moves).CStr(), "WalkForward");
  man->QueueMove(badAlias);
  EXPECT_STREQ(man->GetCurrentMoveName(moves).CStr(), "");
  // An empty id at the end of the queue still counts; there is no fallback to StandStill.
  man->QueueMove(MoveId());
  EXPECT_STREQ(man->GetCurrentMoveName(moves).CStr(), "");
  man->ClearPendingMoves();
  // With the queue cleared the current move decides, and this id is one past the last.
  man->SetCurrentMove(MoveId(moves.NMoves()));
  EXPECT_STREQ(man->GetCurrentMoveName(moves).CStr(), "");
}

}  // namespace
