// The dedicated server on a duel mission in which the east soldier does not fight back: a west
// rifleman ("hunter") stands 30 m behind an east soldier ("prey") in the open at noon, and the
// east soldier holds his fire (his waypoint's combat mode "BLUE") or has no rounds. The hunter
// kills him within a bounded stretch of game time, on several random streams.
//
// What a soldier takes another for is what he sees of him: the side of the type he wears until
// he is made out from 1.5 of side accuracy on, which a rifleman's look (sensitivity 3, at most
// 0.15 x 3 x 3 = 1.35) never reaches; a look of 1.35 at an enemy in a friend's uniform only makes
// him unknown. So an east soldier in the west's own "SampleSoldier" uniform is no enemy to the
// hunter, and is left alone while he does not shoot, until he is revealed as east.
//
// Each run steps fixed 20 ms frames and lets every group think in every frame (SIM_FRAME_MS), so
// it plays alike under any load. The mission's handlers keep "duel" = [the hunter's shots, 1 once
// the prey is dead]; the session writes it after every frame line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "world/soldiers/duel_server.hpp"

namespace server_passive_enemy {
namespace {

// Game time the hunter has to kill the prey: several times what he takes on every stream tried
// (1 to 6 s).
constexpr int kKillWithinMs = 30000;

// The mission fixtures' seed, or "SIM_TEST_SEED" in the environment.
uint32_t FirstSeed() {
  const char* text = std::getenv("SIM_TEST_SEED");
  return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 9999u;
}

struct Prey {
  const char* what;
  const char* type;        // the class the east soldier wears
  const char* init;        // the rest of his init statement
  bool holdsFire;          // his group's waypoint sets the combat mode "BLUE"
  bool revealedToHunter;   // the hunter's init reveals him (accuracy 1)
};

std::string DuelMission(const Prey& prey) {
  const std::string hunterInit = std::string("shots = 0; preyDead = 0; duel = [0, 0]; ") +
                                 (prey.revealedToHunter ? "this reveal prey; " : "") +
                                 "this addEventHandler [\"\"Fired\"\", {shots = shots + 1; duel = [shots, preyDead]}]";
  const std::string preyInit =
      std::string("this addEventHandler [\"\"Killed\"\", {preyDead = 1; duel = [shots, preyDead]}]") +
      (*prey.init ? std::string("; ") + prey.init : std::string());
  const std::string waypoints =
      prey.holdsFire ? "   class Waypoints\n   {\n    items=1;\n    class Item0\n    {\n     position[]={1215,10,900};\n"
                       "     combatMode=\"BLUE\";\n     class Effects\n     {\n     };\n    };\n   };\n"
                     : "";
  return "version=11;\nclass Mission\n{\n randomSeed=5309;\n"
         " class Intel\n {\n  startWeather=0;\n  forecastWeather=0;\n  hour=12;\n  minute=0;\n };\n"
         " class Groups\n {\n  items=2;\n"
         "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
         "    class Item0\n    {\n     position[]={1215,10,870};\n     azimut=0;\n     id=0;\n     side=\"WEST\";\n"
         "     vehicle=\"SampleSoldier\";\n     leader=1;\n     text=\"hunter\";\n     init=\"" +
         hunterInit +
         "\";\n    };\n   };\n  };\n"
         "  class Item1\n  {\n   side=\"EAST\";\n   class Vehicles\n   {\n    items=1;\n"
         "    class Item0\n    {\n     position[]={1215,10,900};\n     azimut=0;\n     id=1;\n     side=\"EAST\";\n"
         "     vehicle=\"" +
         prey.type + "\";\n     leader=1;\n     text=\"prey\";\n     init=\"" + preyInit + "\";\n    };\n   };\n" +
         waypoints + "  };\n };\n};\n";
}

struct DuelState {
  int gameMs = -1;  // the game time of the last frame line
  int shots = 0;
  bool preyDead = false;
  int deathMs = -1;  // the game time of the frame after which the prey was first seen dead
  bool missionStarted = false;
};

DuelState ReadDuel(const std::string& output) {
  DuelState state;
  duel_server::ReadDuelLines(
      output, [&state](int gameMs) { state.gameMs = gameMs; },
      [&state](const char* values) {
        int shots = 0, dead = 0;
        if (std::sscanf(values, "[%d,%d]", &shots, &dead) != 2) return;
        state.shots = shots;
        if (dead != 0 && !state.preyDead) state.deathMs = state.gameMs;
        state.preyDead = dead != 0;
      },
      &state.missionStarted);
  return state;
}

// Plays the duel on a server seeded with `seed` until the prey is dead or `ms` of game time
// passed; the output so far.
std::string PlayDuel(const Prey& prey, uint32_t seed, int ms) {
  return duel_server::PlayDuelServer(
      DuelMission(prey), seed,
      [ms](const std::string& output) {
        const DuelState state = ReadDuel(output);
        return state.preyDead || state.gameMs >= ms;
      },
      "the prey dead or " + std::to_string(ms) + " ms of game time");
}

TEST(ServerPassiveEnemy, AWestRiflemanKillsAnEastSoldierWhoDoesNotShootBack) {
  const Prey kCases[] = {
      {"holding fire", "SampleSoldierEast", "", true, true},
      {"without rounds, found by the hunter himself", "SampleSoldierEast", "this setVehicleAmmo 0", false, false},
      {"in the west's uniform, revealed to the hunter as east", "SampleSoldier",
       "this setVehicleAmmo 0; hunter reveal [this, 4]", false, false},
  };
  const uint32_t first = FirstSeed();
  for (const Prey& prey : kCases) {
    for (uint32_t seed = first; seed < first + 3; seed++) {
      SCOPED_TRACE(std::string(prey.what) + ", seed " + std::to_string(seed));
      const std::string output = PlayDuel(prey, seed, kKillWithinMs);
      const DuelState state = ReadDuel(output);
      ASSERT_TRUE(state.missionStarted) << output;
      EXPECT_TRUE(state.preyDead) << "alive after " << state.gameMs << " ms, " << state.shots << " shots\n" << output;
      EXPECT_LE(state.deathMs, kKillWithinMs);
      EXPECT_GE(state.shots, 1) << "the hunter killed him";
    }
  }
}

// The same east soldier without rounds, in the west's uniform and revealed only as the hunter
// sees him: the hunter takes him for unknown and never fires.
TEST(ServerPassiveEnemy, AnEastSoldierInTheWestsUniformWhoDoesNotShootIsLeftAlone) {
  const Prey prey{"in the west's uniform", "SampleSoldier", "this setVehicleAmmo 0", false, true};
  const std::string output = PlayDuel(prey, FirstSeed(), kKillWithinMs);
  const DuelState state = ReadDuel(output);
  ASSERT_TRUE(state.missionStarted) << output;
  EXPECT_GE(state.gameMs, kKillWithinMs);
  EXPECT_FALSE(state.preyDead);
  EXPECT_EQ(state.shots, 0);
}

}  // namespace
}  // namespace server_passive_enemy
