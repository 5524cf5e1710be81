// The dedicated server on the shipped fire fight mission (the server child, with a player still
// joining so that the mission runs, each frame stepping 50 ms): an east patrol that knows where
// a west squad stands opens fire on it from 120 m. The squad's group reports "UNDER FIRE" on its
// channel, goes to combat and fires back; every soldier killed reads dead in the frame his
// "killed" handler ran, and stays dead.

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/world/scripts/server_mission_run.hpp"

namespace fire_fight_server_test {
namespace {

namespace fs = std::filesystem;
using server_mission_run::ReportsUnder;

constexpr int kFighters = 8;  // w1..w5, then e1..e3
constexpr int kWest = 5;

// One frame's "expression" line: the mission's fightState, [shots, killed, alive, damage,
// behaviour of the last west soldier alive].
struct FightState {
  int frame = 0;
  int shots[kFighters] = {};
  int killed[kFighters] = {};
  bool alive[kFighters] = {};
  float damage[kFighters] = {};
  std::string behaviour;
};

// The numbers of the bracketed list that starts at `at`; `at` moves past its closing bracket.
std::vector<std::string> ListItems(const std::string& text, size_t& at) {
  std::vector<std::string> items;
  const size_t open = text.find('[', at);
  const size_t close = open == std::string::npos ? std::string::npos : text.find(']', open);
  if (close == std::string::npos) {
    at = std::string::npos;
    return items;
  }
  std::stringstream in(text.substr(open + 1, close - open - 1));
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  at = close + 1;
  return items;
}

bool ParseState(const std::string& line, int frame, FightState& state) {
  // Past the outer bracket, four lists of eight and a string.
  size_t at = line.find("[[");
  if (at == std::string::npos) return false;
  at++;
  std::vector<std::string> lists[4];
  for (auto& list : lists) {
    list = ListItems(line, at);
    if (list.size() != kFighters) return false;
  }
  state.frame = frame;
  for (int i = 0; i < kFighters; i++) {
    state.shots[i] = std::stoi(lists[0][i]);
    state.killed[i] = std::stoi(lists[1][i]);
    state.alive[i] = lists[2][i] == "true";
    state.damage[i] = std::stof(lists[3][i]);
  }
  const size_t quote = line.find('"', at);
  const size_t end = quote == std::string::npos ? std::string::npos : line.find('"', quote + 1);
  if (end != std::string::npos) state.behaviour = line.substr(quote + 1, end - quote - 1);
  return true;
}

TEST(FireFightServer, ThePatrolFiresFirstTheSquadReportsUnderFireGoesToCombatFiresBackAndItsDeadReadDead) {
  const server_mission_run::ServerRun run =
      server_mission_run::RunMissionUntil("fight.SampleIsland", "[\"fight end\"", "the trigger's line",
                                         {"SIM_PENDING_PLAYERS=1", "SIM_RANDOM_SEED=1", "SIM_FRAME_MS=50", "SIM_WATCH_RADIO=w1",
                                                         "SIM_WATCH_EXPRESSION=call fightState"});
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string& report = run.report;
  ASSERT_TRUE(run.reached) << report << run.output;

  // The frames as the server child wrote them.
  std::vector<FightState> states;
  std::vector<std::string> radio;
  int underFireFrame = -1;
  {
    std::istringstream lines(run.standardOutput);
    int frame = 0;
    for (std::string line; std::getline(lines, line);) {
      if (std::sscanf(line.c_str(), "frame %d", &frame) == 1) continue;
      if (line.rfind("radio w1 ", 0) == 0) {
        radio.push_back(line.substr(9));
        if (underFireFrame < 0 && radio.back() == "UNDER FIRE") underFireFrame = frame;
      }
      FightState state;
      if (line.rfind("expression ", 0) == 0 && ParseState(line, frame, state)) states.push_back(state);
    }
  }
  ASSERT_FALSE(states.empty()) << run.standardOutput.substr(0, 4000);

  // The patrol fires first: the first frame with shots has east shots only.
  size_t first = 0;
  const auto shotsOf = [](const FightState& s, int from, int to) {
    int n = 0;
    for (int i = from; i < to; i++) n += s.shots[i];
    return n;
  };
  while (first < states.size() && shotsOf(states[first], 0, kFighters) == 0) first++;
  ASSERT_LT(first, states.size()) << "nobody fired";
  EXPECT_EQ(shotsOf(states[first], 0, kWest), 0) << "frame " << states[first].frame;
  EXPECT_EQ(states[first].behaviour, "SAFE") << "frame " << states[first].frame;

  // The squad's group calls its fire in, and fights. It calls it only while it is not fighting
  // yet: a group that makes out the patrol (seen, or heard firing) before a round lands by one
  // of its soldiers reports the contact instead, and with it goes to combat without the call.
  // The squad looks away from the patrol, and on this seed the first rounds land first.
  std::string said;
  for (const std::string& r : radio) said += "[" + r + "]";
  ASSERT_GE(underFireFrame, states[first].frame) << said;
  bool combat = false;
  for (const FightState& s : states) combat = combat || (s.frame >= states[first].frame && s.behaviour == "COMBAT");
  EXPECT_TRUE(combat);

  // It fires back.
  EXPECT_GT(shotsOf(states.back(), 0, kWest), 0) << report;

  // Each soldier killed reads dead from the frame his handler ran on: not alive, damage 1.
  int deaths = 0;
  for (int i = 0; i < kFighters; i++) {
    size_t k = 0;
    while (k < states.size() && states[k].killed[i] == 0) k++;
    if (k == states.size()) continue;
    deaths++;
    for (size_t j = k; j < states.size(); j++) {
      EXPECT_FALSE(states[j].alive[i]) << "soldier " << i << " frame " << states[j].frame;
      EXPECT_FLOAT_EQ(states[j].damage[i], 1.0f) << "soldier " << i << " frame " << states[j].frame;
      if (states[j].alive[i] || states[j].damage[i] != 1.0f) break;
    }
  }
  EXPECT_GT(deaths, 0) << report;
  // The handlers read the same at once.
  for (size_t at = report.find("[\"fight killed\""); at != std::string::npos;
       at = report.find("[\"fight killed\"", at + 1)) {
    const std::string line = report.substr(at, report.find('\n', at) - at);
    EXPECT_NE(line.find(",false,1]"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace fire_fight_server_test
