/*
 * Parses a CfgSkeletonParameters class into the global main configuration and checks the pivots
 * model and weapon bone that a SkeletonSource takes from it by name.
 */
#include "model/skeleton_source.hpp"

#include <gtest/gtest.h>

#include "../../config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

TEST(SkeletonSource, ReadsItsParametersFromTheMainConfiguration) {
  test_support::RecordingFrameFunctions log;
  ParamFile& config = MainConfig();
  // The configuration outlives this test, so the class must be absent here and is cleared at the
  // end.
  ASSERT_TRUE(config.FindEntry("CfgSkeletonParameters").IsNull());
  ASSERT_EQ(config_test::ParseText(config, "class CfgSkeletonParameters {"
                                           "  class ManSkeleton { pivotsModel=\"a\\pivots\"; weaponBone=\"Weapon\"; };"
                                           "  class Car { pivotsModel=\"car\"; };"
                                           "  class Bird { weaponBone=\"Beak\"; }; };"),
            0);
  // The class is found whatever the case of the name, and the bone "Weapon" comes out as "weapon".
  const SkeletonSource man("manskeleton");
  EXPECT_STREQ(man.PivotsModel().CStr(), "a\\pivots");
  EXPECT_STREQ(man.WeaponBone().CStr(), "weapon");
  const SkeletonSource car("Car");
  EXPECT_STREQ(car.PivotsModel().CStr(), "car");
  EXPECT_TRUE(car.WeaponBone().IsEmpty());
  // Without a pivots model the skeleton simply has none; nothing is reported.
  const SkeletonSource bird("bird");
  EXPECT_TRUE(bird.PivotsModel().IsEmpty());
  EXPECT_STREQ(bird.WeaponBone().CStr(), "beak");
  // The log began before the parse, so this covers Car's absent weaponBone too.
  EXPECT_FALSE(log.AnyContains("No entry"));
  // With no class of that name, both values stay empty.
  const SkeletonSource other("Tank");
  EXPECT_TRUE(other.PivotsModel().IsEmpty());
  EXPECT_TRUE(other.WeaponBone().IsEmpty());
  config.Clear();
}

}  // namespace
