// Which targets an observer's sensors leave out, and the sort of candidates by score.

#include <gtest/gtest.h>

#include <vector>

#include "core/containers/auto_array.hpp"
#include "sim/ai/targets/ai_target_rules.hpp"

namespace {

// A target is kept only when it shows to a special sensor the observer can use.
TEST(TargetRules, ATargetIsKeptOnlyWhenItShowsToASensorTheObserverUses) {
  const struct {
    const char* what;
    // In the rows below, a scanner on the target cancels its laser. Night vision or artillery
    // keeps an infrared target even when nobody looks, yet night vision alone keeps nothing.
    bool ir, laser, laserScanner, nv, artillery;  // the target type's flags
    // The first goes into the observer's type, the second straight into the call; for a plain
    // infrared target either one is enough.
    bool scansGround, entitySees;                 // the observer's
    bool ignored;
  } cases[] = {
      {"plain target", false, false, false, false, false, true, true, true},
      {"infrared target, observer scans the ground", true, false, false, false, false, true, false, false},
      {"infrared target, entity sees it", true, false, false, false, false, false, true, false},
      {"infrared target, nobody looks", true, false, false, false, false, false, false, true},
      {"laser target without a scanner, entity sees", false, true, false, false, false, false, true, false},
      {"laser target with a scanner", false, true, true, false, false, true, true, true},
      {"infrared night-vision marker", true, false, false, true, false, false, false, false},
      {"infrared artillery marker", true, false, false, false, true, false, false, false},
      {"night-vision marker alone", false, false, false, true, false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both types are built anew for each row, so no flag carries over from the row before.
    EntityAIType observer("observer"), target("target");
    observer.irScanGround = c.scansGround;
    target.irTarget = c.ir;
    target.laserTarget = c.laser;
    target.laserScanner = c.laserScanner;
    target.nvTarget = c.nv;
    target.artilleryTarget = c.artillery;
    EXPECT_EQ(AITarget::IsIgnoredTarget(observer, c.entitySees, target), c.ignored);
  }
}

TEST(TargetRules, TheSortPutsTheBestScoreLast) {
  AutoArray<int> scores;
  // The 9 stands twice, so a sort that lost or merged equal scores would fail.
  for (int v : {5, 1, 9, 3, 9, 0, 7}) scores.Add(v);
  // The comparison is strict: it answers false for the two 9s, and a lower score goes nearer the
  // front.
  AITarget::SortByScore(scores, [](int a, int b) { return a < b; });
  std::vector<int> sorted(scores.Data(), scores.Data() + scores.Size());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 3, 5, 7, 9, 9}));
  AutoArray<int> none;
  // An empty array must be accepted and stay empty.
  AITarget::SortByScore(none, [](int a, int b) { return a < b; });
  EXPECT_EQ(none.Size(), 0);
}

}  // namespace
