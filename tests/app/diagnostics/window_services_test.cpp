/*
 * Checks that ReloadChangedData asks the installed ShellServices for exactly one material reload,
 * counted by a substitute.
 */
#include "app/diagnostics/window_services.hpp"

#include <gtest/gtest.h>

#include "app/shell_services.hpp"

namespace {

class CountingReloads : public ShellServices {
public:
  void ReloadChangedMaterials() override { reloads++; }
  int reloads = 0;
};

TEST(ReloadChangedData, ReReadsTheChangedMaterials) {
  CountingReloads services;
  ShellServices* previous = SetShellServices(&services);
  ReloadChangedData();
  // The substitute is a local of this test, so it must not stay installed.
  SetShellServices(previous);
  EXPECT_EQ(services.reloads, 1);
}

}  // namespace
