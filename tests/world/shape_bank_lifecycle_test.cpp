// The model bank of the program: there from start-up, before anything asked for a model, and
// emptied of what it keeps for reuse by the program's shut-down order.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/diagnostics/app_state.hpp"
#include "app/entry_point.hpp"
#include "app/shell_services.hpp"
#include "game_services.hpp"
#include "model/shape_bank.hpp"

namespace {

// Run in a process of its own: nothing else ran before it, and the shut-down ends the process.
int StartAndStop() {
  ShapeBank* bank = ShapeBank::Instance();
  if (!bank) return 2;
  InstallGameServices();
  AppStarted = true;
  // A named model whose last holder let it go stays cached for reuse.
  { Ref<LODShapeWithShadow> model = bank->New("data\\crate.t3d", 0); }
  if (bank->CachedShapes().Empty()) return 3;
  Shutdown();
  return bank->CachedShapes().Empty() && bank->NItems() == 0 ? 0 : 4;
}

TEST(ShapeBankLifecycle, TheBankIsThereFromStartUpAndTheShutDownEmptiesItsCaches) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(StartAndStop()), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
