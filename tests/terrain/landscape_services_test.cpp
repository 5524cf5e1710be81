// Small services of the landscape: the index of a clutter type, and whether a file's data is
// ready.

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "tests/terrain/clutter_fixture.hpp"

namespace {

class LandscapeServicesTest : public clutter_test::ClutterWorld {};

TEST_F(LandscapeServicesTest, AClutterTypeIsFoundByItselfNotByAnEqualCopy) {
  MakeWorld();
  const AutoArray<ClutterType>& types = land_->GetClutterTypes();
  ASSERT_GE(types.Size(), 2);
  EXPECT_EQ(land_->ClutterTypeIndex(&types[0]), 0);
  EXPECT_EQ(land_->ClutterTypeIndex(&types[1]), 1);
  const ClutterType copy = types[1];
  EXPECT_EQ(land_->ClutterTypeIndex(&copy), -1);
}

TEST_F(LandscapeServicesTest, ANameWithoutExtensionIsReadyAndAMissingFileIsNot) {
  MakeWorld();
  test_support::TempDir dir;
  const std::string present = dir.WriteFile("ready.txt", "some data").string();
  EXPECT_TRUE(land_->CheckFileReady("noextension"));
  EXPECT_TRUE(land_->CheckFileReady(present.c_str()));
  EXPECT_FALSE(land_->CheckFileReady((dir.Str() + "/missing.txt").c_str()));
}

}  // namespace
