// The client under Xvfb on the harbour mission with the sample mission's death hook: the
// description names "onPlayerKilled.sqs", and the mission's init script names the player in the
// report (his name there, "player1") and kills him a second after the start. The hook's report line names him as the victim
// and, the damage being his own, as the killer. (What his body offers the nearest west soldier
// is checked in the client's own process: tests/world/client_death.)

#include <gtest/gtest.h>

#include <string>

#include "bank_fixture.hpp"
#include "program_fixture.hpp"
#include "tests/app/client_bank_run.hpp"
#include "tests/support/xvfb_server.hpp"

namespace player_death_test {

using namespace program_fixture;

const char* const kKillingInit = R"(; Name the player, then kill him once the mission runs.
diag_log ["player", player1]
~1
player1 setDamage 1
)";

// The text between the first `prefix` and the next "]" ("" when there is none).
std::string AfterPrefix(const std::string& report, const std::string& prefix) {
  const size_t at = report.find(prefix);
  if (at == std::string::npos) return "";
  const size_t end = report.find(']', at);
  if (end == std::string::npos) return "";
  return report.substr(at + prefix.size(), end - at - prefix.size());
}

TEST(PlayerDeath, TheMissionsDeathHookWritesTheVictimAndTheKillerToTheReport) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const fs::path source(SIM_SOURCE_DIR);
  const std::string mission = ReadAll(source / "content/missions/harbour.SampleIsland/mission.sqm");
  const std::string description = ReadAll(source / "content/mpmissions/sample.SampleIsland/description.ext");
  const std::string hook = ReadAll(source / "content/mpmissions/sample.SampleIsland/onPlayerKilled.sqs");
  ASSERT_FALSE(mission.empty() || description.empty() || hook.empty());
  test_support::XvfbServer xvfb;
  std::string why;
  ASSERT_TRUE(xvfb.Start(&why, "1024x768x24")) << why;
  test_support::TempDir dir;
  const fs::path bank = dir.Path() / "banks" / "death.SampleIsland.tbo";
  WriteFile(bank, bank_fixture::Bank({{"mission.sqm", mission},
                                      {"description.ext", description},
                                      {"onPlayerKilled.sqs", hook},
                                      {"init.sqs", kKillingInit}}));
  // At a line's start (an error line would quote the statement elsewhere).
  const char* const hookLine = "\n[\"playerKilled\",";
  const test_support::ClientRun run = test_support::RunClientOnBank(dir, xvfb.Display(), bank, {}, hookLine);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.report.find("Mission death.SampleIsland started on SampleIsland"), std::string::npos) << run.report;
  const std::string player = AfterPrefix(run.report, "\n[\"player\",");
  ASSERT_FALSE(player.empty()) << run.report;
  EXPECT_NE(player, "<NULL-object>") << run.report;
  // Victim and killer: the player both times.
  EXPECT_EQ(AfterPrefix(run.report, hookLine), player + "," + player) << run.report;
}

}  // namespace player_death_test
