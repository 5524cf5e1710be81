/*
 * Checks how units gain and lose experience and what follows from it: rank minima, cost factors,
 * renegade status and the side that others see. Each test parses a small experience configuration,
 * loads it into the global experience table and builds a TWest centre with one group. Units made
 * for a test join that group, change their experience directly or by a kill, and the result is
 * read back from the person's info. The table is global, so it is copied before loading and put
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/containers/ref_array.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/sim/ai/stats/stats_world_scope.hpp"

namespace {

using ai_test::AITest;
using ai_test::TestVehicle;

// The ten amounts all have different values, so a loader that mixed up two of them would fail the
// comparison in the first test.
constexpr const char* kExperienceConfig =
    "class CfgExperience {"
    "  ranks[] = {0, 100, 250, 400, 600, 900, 1500};"
    "  destroyUnit[] = {\"low\", \"mid\", \"high\"};"
    "  low[] = {1000, 0.5}; mid[] = {5000, 1}; high[] = {100000, 2};"
    "  destroyEnemy = 30; destroyFriendly = -40; destroyCivilian = -20; destroyStatic = -5;"
    "  renegadeLimit = -10; commandCompleted = 1; commandFailed = -2; destroyYourUnit = -3;"
    "  missionCompleted = 4; missionFailed = -6;"
    "};";

class ExperienceTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    // The copy has to be taken before LoadExperienceConfig overwrites the global table; TearDown
    // writes it back.
    saved_ = GExperienceTable();
    ASSERT_EQ(config_test::ParseText(MainConfig(), kExperienceConfig), 0);
    LoadExperienceConfig();
    center = new AICenter(TWest, 1);
    // The centre is friendly to its own side and to civilians (next line) and hostile to the other
    // sides in the range. The kill cases depend on this: TEast counts as an enemy, TWest and
    // TCivilian do not.
    for (int s = TEast; s <= TGuerrila; s++) center->SetFriendship(s, s == TWest ? 1.0f : 0.0f);
    center->SetFriendship(TCivilian, 1.0f);
    group = new AIGroup();
    center->AddGroup(group.GetRef());
  }
  void TearDown() override {
    MainConfig().Clear();
    GExperienceTable() = saved_;
    AITest::TearDown();
  }
  // Returns a plain pointer; the references kept in persons and brains hold the person and his
  // unit alive until the end of the test. The person gets his brain before the unit joins the
  // group.
  AIUnit* Unit(float experience, bool player = false) {
    Ref<Person> person(new Person(Type("soldier")));
    person->GetInfo().experience = experience;
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    unit->SetPlayer(player);
    persons.Add(Ref<Entity>(person.GetRef()));
    brains.Add(Ref<AIBrain>(unit.GetRef()));
    group->AddUnit(unit.GetRef());
    return unit.GetRef();
  }
  static float ExperienceOf(const AIBrain* unit) { return static_cast<Person*>(unit->GetPerson())->GetInfo().experience; }
  // Writes cost and side on each call, so one type name can serve several cases with different
  // values as long as the call comes right before the kill.
  EntityAIType* Costed(const char* name, float cost, int side) {
    EntityAIType* type = Type(name);
    type->cost = cost;
    type->typicalSide = side;
    return type;
  }

  Ref<AICenter> center;
  Ref<AIGroup> group;
  RefArray<Entity> persons;
  RefArray<AIBrain> brains;

private:
  ExperienceTable saved_;
};

TEST_F(ExperienceTest, TheConfigurationGivesRankMinimaCostFactorsAndAmounts) {
  const ExperienceTable& table = GExperienceTable();
  EXPECT_EQ(MinExperienceOfRank(-1), 0.0f);
  EXPECT_EQ(MinExperienceOfRank(0), 0.0f);
  EXPECT_EQ(MinExperienceOfRank(2), 250.0f);
  EXPECT_EQ(MinExperienceOfRank(6), 1500.0f);
  // There are seven ranks, 0 to 6. An index past them asks for the largest float, so a rank that
  // does not exist is out of reach, while an index below them asks for 0.
  EXPECT_EQ(MinExperienceOfRank(7), std::numeric_limits<float>::max());
  // Pairs of cost and factor. A cost belongs to the first class whose bound it does not exceed:
  // 1000 still gets 0.5, 6000 is above 5000 and gets 2, and 200000, above the last bound, keeps
  // the last factor.
  const float cases[][2] = {{800, 0.5f}, {1000, 0.5f}, {5000, 1}, {6000, 2}, {200000, 2}};
  for (const auto& c : cases) EXPECT_EQ(table.CostFactor(c[0]), c[1]) << c[0];
  const float loaded[] = {table.destroyEnemy,     table.destroyFriendly,  table.destroyCivilian,
                          table.destroyStatic,    table.renegadeLimit,    table.commandCompleted,
                          table.commandFailed,    table.destroyYourUnit,  table.missionCompleted,
                          table.missionFailed};
  // Same order as the fields listed in loaded; the two arrays are matched by index alone.
  const float expected[] = {30, -40, -20, -5, -10, 1, -2, -3, 4, -6};
  for (int i = 0; i < 10; i++) EXPECT_EQ(loaded[i], expected[i]) << i;
}

TEST_F(ExperienceTest, OnlyThePlayerFallsBelowTheSmallerOfTheOldValueAndZero) {
  // For an AI unit the result is the larger of old + change and min(old, 0). Here 10 - 30 = -20 is
  // held at 0; below, -5 - 10 = -15 is held at -5, while a gain of 3 goes through to -2.
  AIUnit* ai = Unit(10.0f);
  ai->AddExperience(-30.0f);
  EXPECT_EQ(ExperienceOf(ai), 0.0f);
  AIUnit* negative = Unit(-5.0f);  // a remote player's or scripted value is kept, not lowered
  negative->AddExperience(-10.0f);
  EXPECT_EQ(ExperienceOf(negative), -5.0f);
  negative->AddExperience(3.0f);
  EXPECT_EQ(ExperienceOf(negative), -2.0f);

  // The player has no such floor, so 10 - 30 stays at -20, which is below the renegade limit of
  // -10. The AI unit took the same loss but stopped at 0 and is no renegade.
  AIUnit* player = Unit(10.0f, true);
  EXPECT_FALSE(IsRenegade(player->GetPerson()));
  player->AddExperience(-30.0f);
  EXPECT_EQ(ExperienceOf(player), -20.0f);
  EXPECT_TRUE(IsRenegade(player->GetPerson()));
  EXPECT_FALSE(IsRenegade(ai->GetPerson()));

  // A vehicle is judged by its effective commander; without one it is no renegade.
  TestVehicle* truck = Vehicle(Type("truck"), Vector3(), TWest);
  EXPECT_FALSE(IsRenegade(truck));
  truck->commander = player;
  EXPECT_TRUE(IsRenegade(truck));
}

TEST_F(ExperienceTest, AKillPaysByWhatWasKilledTimesTheCostFactor) {
  struct KillCase {
    const char* type;
    float cost;
    int typeSide;
    // The side the victim has at the moment of the kill, which may differ from typeSide; either
    // one being hostile makes it an enemy kill.
    int killedSide;
    bool player;
    float expected;  // change of experience from 100
  };
  const KillCase cases[] = {
      {"tank", 6000, TEast, TEast, false, 30 * 2},
      {"soldier", 800, TWest, TEast, false, 30 * 0.5f},   // the side it has now is an enemy
      {"soldier", 800, TEast, TWest, false, 30 * 0.5f},   // its type's own side is an enemy
      {"soldier", 800, TWest, TWest, false, 0},           // AI units lose nothing for a friend
      {"soldier", 800, TWest, TWest, true, -40 * 0.5f},   // the player does
      {"civilian", 5000, TCivilian, TCivilian, true, -20},
      {"civilian", 5000, TCivilian, TCivilian, false, 0},
      {"Static", 800, TEast, TEast, true, -5 * 0.5f},     // a static object before any side
  };
  // Starting from 100 keeps the zero floor out of play: a friendly kill charged to an AI unit
  // would show as 100 - 20 = 80, so an unchanged 100 proves that nothing was taken.
  for (const KillCase& c : cases) {
    AIUnit* killer = Unit(100.0f, c.player);
    killer->AddKillExperience(Costed(c.type, c.cost, c.typeSide), c.killedSide);
    EXPECT_FLOAT_EQ(ExperienceOf(killer) - 100.0f, c.expected) << c.type << " player " << c.player;
  }
}

TEST_F(ExperienceTest, ADestroyedEntityGivesItsKillerSCommanderTheKillExperience) {
  AIUnit* gunner = Unit(100.0f);
  TestVehicle* killer = Vehicle(Type("gun"), Vector3(), TWest);
  killer->commander = gunner;
  TestVehicle* target = Vehicle(Costed("tank", 6000, TEast), Vector3(10, 0, 0), TEast);
  // The killer passed in is the vehicle, yet the gain lands on its commander: cost 6000 gives
  // factor 2, so 100 becomes 160.
  target->StartDestructionEffects(killer, 1.0f, 0.05f, 0.1f);
  EXPECT_FLOAT_EQ(ExperienceOf(gunner), 100.0f + 30 * 2);
}

// The same kill reaches the statistics: in a multiplayer game counting AI kills the killer's row
// counts it, and the player's kill of a costly enemy is a debriefing event.
TEST_F(ExperienceTest, TheKillPathCreditsTheKillersScoreRowAndThePlayersKillEvent) {
  AIUnit* player = Unit(100.0f, true);
  player->SetRoleIndex(2);
  // Starts from a copy of the current hooks and replaces just the three that this path needs. The
  // lambda holds a plain pointer to the player, which brains keeps valid.
  AIStatsWorld world = GAIStatsWorld();
  world.multiplayer = [] { return true; };
  world.aiKills = [] { return true; };
  world.player = [player]() -> const Object* { return player->GetPerson(); };
  const StatsWorldScope scope(std::move(world));
  // The mission statistics are global; clearing them first makes the counts below come from this
  // one kill, and clearing them at the end leaves nothing for later tests.
  GStats().mission.Clear();
  TestVehicle* target = Vehicle(Costed("tank", 6000, TEast), Vector3(10, 0, 0), TEast);
  target->StartDestructionEffects(player->GetPerson(), 1.0f, 0.05f, 0.1f);
  EXPECT_FLOAT_EQ(ExperienceOf(player), 100.0f + 30 * 2);
  const AIStatsMission& mission = GStats().mission;
  ASSERT_EQ(mission.Rows().Size(), 1);
  EXPECT_EQ(mission.Rows()[0]->role, 2);
  EXPECT_EQ(mission.Rows()[0]->killsSoft, 1);
  // One kill of this tank adds 1 to the soft kills but 2 to the total.
  EXPECT_EQ(mission.Rows()[0]->total, 2);
  ASSERT_EQ(mission.Events().Size(), 1);
  EXPECT_EQ(mission.Events()[0].type, SETKillsEnemySoft);
  EXPECT_EQ(std::string(mission.Events()[0].killedType.CStr()), "tank");
  GStats().mission.Clear();
}

TEST_F(ExperienceTest, OthersSeeACaptiveAsCivilianARenegadeAsEnemyToAllAndAVehicleAsItsCommander) {
  struct SideCase {
    const char* name;
    float experience;
    bool captive;
    bool inTruck;  // the person commands a truck of the other side; the truck is asked
    int expected;
  };
  // Captivity is looked at before renegade status, so a captive with -20 is still seen as a
  // civilian. The trucks are TWest and their commanders TEast, so TEast can come only from the
  // commander.
  const SideCase cases[] = {
      {"own side", 0.0f, false, false, TEast},
      {"captive", 0.0f, true, false, TCivilian},
      {"renegade", -20.0f, false, false, TEnemy},
      {"captive renegade", -20.0f, true, false, TCivilian},
      {"truck of its commander", 0.0f, false, true, TEast},
      {"truck of a captive", 0.0f, true, true, TCivilian},
      {"truck of a renegade", -20.0f, false, true, TEnemy},
  };
  for (const SideCase& c : cases) {
    AIUnit* unit = Unit(c.experience);
    unit->GetPerson()->SetTargetSide(TEast);
    unit->SetCaptive(c.captive);
    const EntityAI* asked = static_cast<Person*>(unit->GetPerson());
    if (c.inTruck) {
      TestVehicle* truck = Vehicle(Type("truck"), Vector3(), TWest);
      truck->SetTargetSide(TWest);
      truck->commander = unit;
      asked = truck;
    }
    // Asked through the base class, as other entities would ask. GetOwnTargetSide must still give
    // the side that was set, whatever the commander's state.
    const Entity* seen = asked;
    EXPECT_EQ(seen->GetTargetSide(), c.expected) << c.name;
    EXPECT_EQ(seen->GetOwnTargetSide(), c.inTruck ? TWest : TEast) << c.name;
  }
  // Without a commander a vehicle shows its own side.
  TestVehicle* empty = Vehicle(Type("truck"), Vector3(), TWest);
  // Set to a side other than the one it was created with, so the answer must come from the target
  // side.
  empty->SetTargetSide(TGuerrila);
  EXPECT_EQ(static_cast<const Entity*>(empty)->GetTargetSide(), TGuerrila);
}

}  // namespace
