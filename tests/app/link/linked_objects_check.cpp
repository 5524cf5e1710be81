// A program that links the application shell's library but references nothing of it: only the
// core's declarations are used here. Its frame-functions and information objects must still be
// the application's, installed at link time, and already in place while static initialisers
// run (this file's own initialiser below looks before main).

#include <gtest/gtest.h>

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/app_info_functions.hpp"

namespace {

struct SeenAtStaticInitialisation {
  SeenAtStaticInitialisation()
      : frame(GFrameFunctions), info(GApplicationInfoFunctions),
        buildNumber(GApplicationInfoFunctions->GetBuildNumber()) {}
  AppFrameFunctions* frame;
  ApplicationInfoFunctions* info;
  int buildNumber;
};
const SeenAtStaticInitialisation gSeen;

TEST(LinkedApplicationObjects, AreInstalledWithoutAnyReferenceToTheShell) {
  EXPECT_NE(GFrameFunctions, BaseFrameFunctions());
  EXPECT_NE(GApplicationInfoFunctions, BaseApplicationInfoFunctions());
  EXPECT_EQ(GApplicationInfoFunctions->GetBuildNumber(), 88251);
  EXPECT_STREQ(GApplicationInfoFunctions->AppVersionText(), "1.60");
}

TEST(LinkedApplicationObjects, AreInPlaceBeforeStaticInitialisersRun) {
  EXPECT_EQ(gSeen.frame, GFrameFunctions);
  EXPECT_EQ(gSeen.info, GApplicationInfoFunctions);
  EXPECT_EQ(gSeen.buildNumber, 88251);
}

}  // namespace
