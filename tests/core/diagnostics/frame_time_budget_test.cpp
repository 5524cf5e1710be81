/*
 * Checks how a time step is divided into allotments for eight categories and a shared reserve they
 * may borrow from. Start sets both, Consume spends the allotment first and then the reserve, and
 * Return makes unused allotment available for borrowing. FrameTimeBudgetScope objects nest as a
 * stack inside the budget.
 */
#include "core/diagnostics/frame_time_budget.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FrameTimeBudget, StartSharesTheStepAmongTheCategories) {
  FrameTimeBudget b;
  for (int i = 0; i < FrameTimeBudget::kCategories; i++) EXPECT_EQ(b.TimeLeft(i), 0.0f);
  b.Start(1.0f);
  // Allotment share, borrowing share, per category.
  const float shares[8][2] = {{0.25f, 0.8f}, {0.25f, 0.7f}, {0.1f, 0.5f}, {0.4f, 0.9f},
                              {0.3f, 0.9f},  {0.1f, 0.8f},  {0.1f, 0.25f}, {0.4f, 0.9f}};
  for (int i = 0; i < 8; i++) {
    // Exact comparison, so the factors must be multiplied in this order; regrouping could change
    // the last bit. Category 3 gets about 0.16 here and 0.54 of saved time, about 0.70 in total.
    EXPECT_EQ(b.GetAllotment(i), 1.0f * 0.39999998f * shares[i][0]) << i;
    EXPECT_EQ(b.GetSavedTime(i), 1.0f * 0.6f * shares[i][1]) << i;
    EXPECT_EQ(b.TimeLeft(i), b.GetAllotment(i) + b.GetSavedTime(i)) << i;  // saved < reserve
  }
  EXPECT_EQ(b.GetReserve(), 0.6f);
  EXPECT_NE(0.39999998f, 0.4f);  // the factor is not the rounded 0.4
  EXPECT_EQ(b.TimeLeft(8), 0.0f);
  EXPECT_EQ(b.TimeLeft(-1), 0.0f);
}

TEST(FrameTimeBudget, ConsumeBorrowsTheExcessAndNeverGoesNegative) {
  FrameTimeBudget b;
  b.Start(1.0f);
  const float a3 = b.GetAllotment(3);
  b.Consume(3, a3);  // exactly the allotment: borrowing branch with no excess
  EXPECT_EQ(b.GetAllotment(3), 0.0f);
  EXPECT_EQ(b.GetReserve(), 0.6f);
  // The allotment is already 0, so the whole 0.1 comes out of the reserve and out of category 3's
  // saved time.
  b.Consume(3, 0.1f);
  EXPECT_FLOAT_EQ(b.GetReserve(), 0.5f);
  EXPECT_FLOAT_EQ(b.GetSavedTime(3), 0.54f - 0.1f);
  EXPECT_FLOAT_EQ(b.GetSavedTime(4), 0.54f);  // other categories keep their saved time
  b.Consume(3, 5.0f);
  EXPECT_EQ(b.GetReserve(), 0.0f);
  EXPECT_EQ(b.GetSavedTime(3), 0.0f);
  // Category 4 still has 0.54 saved, but TimeLeft counts no more of it than the reserve holds, now
  // 0.
  EXPECT_EQ(b.TimeLeft(4), b.GetAllotment(4));  // the reserve is gone for everyone
}

TEST(FrameTimeBudget, ReturnGivesTheUnusedAllotmentToEveryCategory) {
  FrameTimeBudget b;
  b.Start(1.0f);
  const float a6 = b.GetAllotment(6);
  b.Return(6, a6);  // used at least the allotment: nothing
  b.Return(6, 2.0f);
  EXPECT_EQ(b.GetAllotment(6), a6);
  EXPECT_EQ(b.GetReserve(), 0.6f);
  float saved[8];
  for (int i = 0; i < 8; i++) saved[i] = b.GetSavedTime(i);
  // Nothing was used, so the whole allotment, about 0.04, joins the reserve and a quarter of it,
  // 0.01, raises the saved time per category.
  b.Return(6, 0.0f);
  EXPECT_EQ(b.GetAllotment(6), 0.0f);
  EXPECT_FLOAT_EQ(b.GetReserve(), 0.6f + a6);
  for (int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(b.GetSavedTime(i), saved[i] + 0.25f * a6) << i;
}

TEST(FrameTimeBudget, OnlyTheOutermostChargedScopeCharges) {
  FrameTimeBudget b;
  b.Start(1000.0f);  // large, so a charge stays inside the allotment
  const float a0 = b.GetAllotment(0);
  const float a1 = b.GetAllotment(1);
  {
    FrameTimeBudgetScope outer(0, b);
    {
      FrameTimeBudgetScope inner(1, b);
      EXPECT_EQ(b.GetActiveScope(), &inner);
      EXPECT_LE(b.TimeLeftSince(inner), b.TimeLeft(1));
    }
    EXPECT_EQ(b.GetActiveScope(), &outer);
    // The inner scope's time lies within the outer's, so charging category 1 as well would count
    // it twice.
    EXPECT_EQ(b.GetAllotment(1), a1);
  }
  EXPECT_EQ(b.GetActiveScope(), nullptr);
  EXPECT_LE(b.GetAllotment(0), a0);
  const float after = b.GetAllotment(0);
  { FrameTimeBudgetScope uncharged(FrameTimeBudget::kUncharged, b); }
  for (int i = 0; i < 8; i++) EXPECT_LE(b.GetAllotment(i), b.GetInitialAllotment(i));
  EXPECT_EQ(b.GetAllotment(0), after);
  EXPECT_EQ(b.UsedTotal(), 0.0f);
}

}  // namespace
