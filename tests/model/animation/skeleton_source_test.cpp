#include "model/skeleton_source.hpp"

#include <gtest/gtest.h>

#include "../../config/config_test_support.hpp"
#include "config/main/main_config.hpp"

namespace {

TEST(SkeletonSource, ReadsItsParametersFromTheMainConfiguration) {
  ParamFile& config = MainConfig();
  ASSERT_TRUE(config.FindEntry("CfgSkeletonParameters").IsNull());
  ASSERT_EQ(config_test::ParseText(config, "class CfgSkeletonParameters {"
                                           "  class ManSkeleton { pivotsModel=\"a\\pivots\"; weaponBone=\"Weapon\"; };"
                                           "  class Car { pivotsModel=\"car\"; }; };"),
            0);
  const SkeletonSource man("manskeleton");
  EXPECT_STREQ(man.PivotsModel().CStr(), "a\\pivots");
  EXPECT_STREQ(man.WeaponBone().CStr(), "weapon");
  const SkeletonSource car("Car");
  EXPECT_STREQ(car.PivotsModel().CStr(), "car");
  EXPECT_TRUE(car.WeaponBone().IsEmpty());
  const SkeletonSource other("Tank");
  EXPECT_TRUE(other.PivotsModel().IsEmpty());
  EXPECT_TRUE(other.WeaponBone().IsEmpty());
  config.Clear();
}

}  // namespace
