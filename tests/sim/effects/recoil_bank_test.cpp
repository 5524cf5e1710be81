// The weapons' bank of recoil curves: one shared curve per class name in any letter case, read
// again from the configuration once the bank was cleared.

#include <gtest/gtest.h>

#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "sim/armed/ballistics/recoil_bank.hpp"

namespace {

TEST(RecoilBank, OneCurvePerClassNameUntilCleared) {
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgRecoils { rifle[] = {0.1, 0.5, 1, 0.2, 0, 0}; "
                                                 "pistol[] = {0.05, 1, 2}; };"),
            0);
  ClearRecoilFunctions();
  EXPECT_EQ(GetRecoilFunction(""), nullptr);
  EXPECT_EQ(GetRecoilFunction(nullptr), nullptr);
  RecoilFunction* rifle = GetRecoilFunction("rifle");
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(rifle->Points().Size(), 2);
  EXPECT_EQ(GetRecoilFunction("RIFLE"), rifle);
  RecoilFunction* pistol = GetRecoilFunction("pistol");
  EXPECT_NE(pistol, rifle);
  EXPECT_EQ(pistol->Points().Size(), 1);

  // A reloaded configuration: the curves hold entries of the old one, so the bank lets them go
  // first, then reads the new one.
  ClearRecoilFunctions();
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgRecoils { rifle[] = {0.1, 0.5, 1}; };"), 0);
  EXPECT_EQ(GetRecoilFunction("rifle")->Points().Size(), 1);
  ClearRecoilFunctions();
  MainConfig().Clear();
}

}  // namespace
