// "diag_log" as a mission script meets it, through the command the world registers: one report
// line holding the value's text form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/entity.hpp"
#include "net/network_manager.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_world_test.hpp"

namespace {

using DiagnosticCommandsTest = world_test::ScriptWorldTest<INetworkManager>;

TEST_F(DiagnosticCommandsTest, EachValueWritesOneReportLineOfItsTextForm) {
  Ref<Entity> truck(new Entity(new EntityType("truck")));
  Set("_truck", CreateGameObject(truck.GetRef()));
  const std::string truckName = truck->GetDebugName().CStr();
  ASSERT_FALSE(truckName.empty());
  const std::pair<std::string, std::string> cases[] = {
      {"diag_log 12", "12"},
      {"diag_log \"hello\"", "\"hello\""},
      {"diag_log objNull", "<NULL-object>"},
      {"diag_log _truck", truckName},
      {"diag_log [_truck, objNull]", "[" + truckName + ",<NULL-object>]"},
  };
  for (const auto& [text, line] : cases) {
    log_.Clear();
    Run(text);
    ASSERT_EQ(log_.Reports().size(), 1u) << text;
    EXPECT_EQ(log_.Reports().front(), line) << text;
  }
}

}  // namespace
