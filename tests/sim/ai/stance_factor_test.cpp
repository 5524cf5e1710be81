// A soldier's stance factor by the stance class of his move; every other object stands whole.

#include <gtest/gtest.h>

#include "sim/soldier/soldier.hpp"

namespace {

TEST(StanceFactor, LyingAThirdCrouchingTwoThirdsElseWhole) {
  const struct {
    int stanceClass;
    float factor;
  } cases[] = {{0, 1.0f},      {1, 0.66667f}, {2, 0.3333f}, {3, 0.3333f}, {4, 0.3333f}, {5, 0.3333f},
               {6, 0.66667f},  {7, 0.66667f}, {8, 1.0f},    {10, 1.0f},   {11, 0.3333f}, {12, 1.0f}};
  Ref<ManType> type(new ManType("Rifleman"));
  Ref<Man> man(new Soldier(type.GetRef(), 0));
  for (const auto& c : cases) {
    man->SetStanceClass(c.stanceClass);
    EXPECT_EQ(man->StanceFactor(), c.factor) << c.stanceClass;
  }
  Ref<Object> crate(new Object());
  EXPECT_EQ(crate->StanceFactor(), 1.0f);
}

}  // namespace
