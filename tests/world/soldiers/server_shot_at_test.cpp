// The dedicated server on the duel mission: a west rifleman ("hunter") stands 30 m south of an
// east soldier ("prey"), the two facing each other in the open at noon, both in the west's
// "SampleSoldier" uniform, and the hunter knows of the prey only as he sees him. A look never
// tells a rifleman that a man in his own side's uniform is an enemy; a round that strikes at or
// near him does: every unit within the hit's alert radius learns of the shooter, and of his
// side, since a rifle shot is loud. Here the hunter is kept from damage ("allowDamage false"),
// so no wound tells him: the rounds that hit him or land beside him must. He learns the shooter's side, fires back and kills him
// within a bounded stretch of game time, on several random streams.
//
// Each run steps fixed 20 ms frames and lets every group think in every frame (SIM_FRAME_MS), so
// it plays alike under any load. The mission's handlers keep "duel" = [the hunter's shots, the
// prey's shots, 1 once the prey is dead]; the session writes it after every frame line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "world/soldiers/duel_server.hpp"

namespace server_shot_at {
namespace {

// Game time from the prey's first shot within which the hunter fires back, and within which
// the prey is dead: several times what the hunter takes on every stream tried (1.2 s to fire
// back, 1.6 to 3.4 s to kill).
constexpr int kFireBackWithinMs = 10000;
constexpr int kKillWithinMs = 20000;
// Game time the prey has to find the hunter before him and open fire.
constexpr int kPreyFiresWithinMs = 60000;

// The mission fixtures' seed, or "SIM_TEST_SEED" in the environment.
uint32_t FirstSeed() {
  const char* text = std::getenv("SIM_TEST_SEED");
  return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 9999u;
}

const char* const kMission =
    "version=11;\nclass Mission\n{\n randomSeed=5309;\n"
    " class Intel\n {\n  startWeather=0;\n  forecastWeather=0;\n  hour=12;\n  minute=0;\n };\n"
    " class Groups\n {\n  items=2;\n"
    "  class Item0\n  {\n   side=\"WEST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,870};\n     azimut=0;\n     id=0;\n     side=\"WEST\";\n"
    "     vehicle=\"SampleSoldier\";\n     leader=1;\n     text=\"hunter\";\n"
    "     init=\"hunterShots = 0; preyShots = 0; preyDead = 0; duel = [0, 0, 0]; this allowDamage false; "
    "this addEventHandler [\"\"Fired\"\", {hunterShots = hunterShots + 1; duel = [hunterShots, preyShots, "
    "preyDead]}]\";\n    };\n   };\n  };\n"
    "  class Item1\n  {\n   side=\"EAST\";\n   class Vehicles\n   {\n    items=1;\n"
    "    class Item0\n    {\n     position[]={1215,10,900};\n     azimut=180;\n     id=1;\n     side=\"EAST\";\n"
    "     vehicle=\"SampleSoldier\";\n     leader=1;\n     text=\"prey\";\n"
    "     init=\"this addEventHandler [\"\"Fired\"\", {preyShots = preyShots + 1; duel = [hunterShots, preyShots, "
    "preyDead]}]; this addEventHandler [\"\"Killed\"\", {preyDead = 1; duel = [hunterShots, preyShots, "
    "preyDead]}]\";\n    };\n   };\n  };\n"
    " };\n};\n";

struct DuelState {
  int gameMs = -1;  // the game time of the last frame line
  int hunterShots = 0, preyShots = 0;
  bool preyDead = false;
  // The game time of the frame after which each was first seen: -1 while not yet.
  int preyFirstShotMs = -1, hunterFirstShotMs = -1, deathMs = -1;
  bool missionStarted = false;
};

DuelState ReadDuel(const std::string& output) {
  DuelState state;
  duel_server::ReadDuelLines(
      output, [&state](int gameMs) { state.gameMs = gameMs; },
      [&state](const char* values) {
        int hunter = 0, prey = 0, dead = 0;
        if (std::sscanf(values, "[%d,%d,%d]", &hunter, &prey, &dead) != 3) return;
        if (prey > 0 && state.preyFirstShotMs < 0) state.preyFirstShotMs = state.gameMs;
        if (hunter > 0 && state.hunterFirstShotMs < 0) state.hunterFirstShotMs = state.gameMs;
        if (dead != 0 && state.deathMs < 0) state.deathMs = state.gameMs;
        state.hunterShots = hunter;
        state.preyShots = prey;
        state.preyDead = dead != 0;
      },
      &state.missionStarted);
  return state;
}

// Plays the duel on a server seeded with `seed` until the prey is dead, he has not fired by
// kPreyFiresWithinMs, or kKillWithinMs passed after his first shot; the output so far.
std::string PlayDuel(uint32_t seed) {
  return duel_server::PlayDuelServer(
      kMission, seed,
      [](const std::string& output) {
        const DuelState state = ReadDuel(output);
        if (state.preyDead) return true;
        if (state.preyFirstShotMs < 0) return state.gameMs >= kPreyFiresWithinMs;
        return state.gameMs >= state.preyFirstShotMs + kKillWithinMs;
      },
      "the prey dead, or the bound of game time");
}

TEST(ServerShotAt, ARiflemanKeptFromDamageLearnsOfTheShooterFiresBackAndKillsHim) {
  const uint32_t first = FirstSeed();
  for (uint32_t seed = first; seed < first + 3; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string output = PlayDuel(seed);
    const DuelState state = ReadDuel(output);
    ASSERT_TRUE(state.missionStarted) << output;
    ASSERT_GE(state.preyFirstShotMs, 0) << "the prey never fired in " << state.gameMs << " ms\n" << output;
    EXPECT_GE(state.hunterFirstShotMs, 0) << "the hunter never fired back; " << state.preyShots
                                          << " shots at him in " << state.gameMs << " ms";
    if (state.hunterFirstShotMs >= 0) {
      EXPECT_LE(state.hunterFirstShotMs - state.preyFirstShotMs, kFireBackWithinMs);
    }
    EXPECT_TRUE(state.preyDead) << "alive after " << state.gameMs << " ms; hunter " << state.hunterShots
                                << " shots, prey " << state.preyShots;
  }
}

}  // namespace
}  // namespace server_shot_at
