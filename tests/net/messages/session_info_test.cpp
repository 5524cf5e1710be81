// The version marks of a found session.

#include <gtest/gtest.h>

#include "net/session_info.hpp"

namespace {

// The cases sit on the borders: version 159 is older and 160 is not; with 160 required, build
// 88251 passes and 88252 does not. A required 161 fails even with build 0.
TEST(SessionInfoTest, VersionMarksCompareWithThisProgram) {
  struct Case {
    int32_t version, required, build;
    bool older, newerRequired;
  };
  const Case cases[] = {{160, 160, 88251, false, false}, {160, 160, 88252, false, true}, {159, 160, 88251, true, false},
                        {160, 161, 0, false, true},      {170, 100, 1, false, false},    {0, 0, 0, true, false}};
  for (const Case& c : cases) {
    SessionInfo info;
    info.actualVersion = c.version;
    info.requiredVersion = c.required;
    info.requiredBuild = c.build;
    // Starting from the wrong value shows that the update writes the mark.
    info.badActualVersion = !c.older;
    info.UpdateVersionFlags();
    EXPECT_EQ(info.badActualVersion, c.older) << c.version << " " << c.required << " " << c.build;
    EXPECT_EQ(info.badRequiredVersion, c.newerRequired) << c.version << " " << c.required << " " << c.build;
  }
}

}  // namespace
