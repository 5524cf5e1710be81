// The program's own services answer the viewer's scene-state requests: the time of day the
// model tools set is the second they name.

#include <gtest/gtest.h>

#include <cmath>

#include "app/shell_services.hpp"
#include "game_services.hpp"
#include "world/time/clock.hpp"

namespace {

TEST(GameServicesViewer, TheTimeOfDayIsSetToTheSecondGiven) {
  ShellServices* previous = SetShellServices(nullptr);
  const Clock saved = GClock;
  InstallGameServices();
  ShellServices& services = GetShellServices();
  for (int32_t seconds : {0, 36000, 86399}) {
    services.WorldSetTimeOfDay(seconds);
    EXPECT_NEAR(GClock.GetTimeOfDay() * 86400.0, seconds, 0.05) << seconds;
    EXPECT_EQ(std::lrint(services.WorldTimeOfDay() * 86400.0f), seconds);
  }
  GClock = saved;
  SetShellServices(previous);
}

}  // namespace
