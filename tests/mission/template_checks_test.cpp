/*
 * Builds small mission templates in memory and runs the checks that clean, renumber and validate
 * them. The helpers make units, groups, waypoints and triggers that refer to each other by plain
 * integer ids, so the tests follow those ids through each pass. Unit links and trigger bindings
 * hold unit ids, while waypoints and triggers share a separate set of synchronisation ids.
 * Warnings and report lines are read from a recording log that has to exist before the call under
 * test.
 */
#include "mission/arcade_template.hpp"

#include <gtest/gtest.h>

#include "fake_mission_world.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using mission_test::FakeMissionWorld;

ArcadeUnitInfo UnitWithId(int id, int side = ASideWest) {
  ArcadeUnitInfo unit;
  unit.id = id;
  unit.side = side;
  unit.vehicle = "Soldier";
  return unit;
}

// The ids are labels, not indices: a waypoint is linked to whatever else holds the same number.
ArcadeWaypointInfo WaypointWith(std::initializer_list<int> ids) {
  ArcadeWaypointInfo waypoint;
  for (int id : ids) waypoint.synchronizations.Add(id);
  return waypoint;
}

ArcadeSensorInfo TriggerWith(std::initializer_list<int> ids) {
  ArcadeSensorInfo trigger;
  for (int id : ids) trigger.synchronizations.Add(id);
  return trigger;
}

// The leader is worked out last, once the group has all its units.
ArcadeGroupInfo GroupOf(std::initializer_list<int> unitIds) {
  ArcadeGroupInfo group;
  for (int id : unitIds) group.units.Add(UnitWithId(id));
  group.CalculateLeader();
  return group;
}

TEST(TemplateChecks, SynchronisationsThatLinkNothingAreRemoved) {
  FakeMissionWorld world;
  ArcadeTemplate t;
  t.groups.Add(GroupOf({0}));
  t.groups.Add(GroupOf({1}));
  // Id 2 is shared with the first trigger, 4 with the other group's waypoint, and 6 with nothing.
  t.groups[0].waypoints.Add(WaypointWith({2, 4, 6}));
  t.groups[1].waypoints.Add(WaypointWith({4}));
  t.triggers.Add(TriggerWith({2, 5}));
  t.triggers.Add(TriggerWith({5}));
  t.groups[0].units[0].synchronizations.Add(7);  // no unit 7
  t.groups[0].units[0].synchronizations.Add(1);
  t.CheckSynchronizations();
  // 6: no other holder; 5: only triggers hold it; 2 (waypoint and trigger) and 4 stay.
  EXPECT_EQ(t.groups[0].waypoints[0].synchronizations.Size(), 2);
  EXPECT_EQ(t.groups[0].waypoints[0].synchronizations[0], 2);
  EXPECT_EQ(t.groups[0].waypoints[0].synchronizations[1], 4);
  EXPECT_EQ(t.triggers[0].synchronizations.Size(), 1);
  EXPECT_EQ(t.triggers[1].synchronizations.Size(), 0);
  // The link to unit 1 survives although that unit is in another group and does not link back;
  // only the link to the absent unit 7 goes.
  EXPECT_EQ(t.groups[0].units[0].synchronizations.Size(), 1);
  // One past 6, the highest synchronisation id on entry, even though 6 itself has just been
  // removed. The surviving ids alone would give 5.
  EXPECT_EQ(t.nextSyncId, 7);
  // One past unit 1; the dangling link to 7 does not raise it.
  EXPECT_EQ(t.nextVehicleId, 2);
}

TEST(TemplateChecks, TriggersBoundToDeletedUnitsFallBackToNone) {
  FakeMissionWorld world;
  ArcadeTemplate t;
  t.groups.Add(GroupOf({0}));
  ArcadeSensorInfo trigger;
  trigger.activationBy = ASAVehicle;
  // The only unit has id 0, so this binding points at nothing. Both the activation kind and the id
  // must be cleared together.
  trigger.idVehicle = 3;
  t.triggers.Add(trigger);
  t.CheckSynchronizations();
  EXPECT_EQ(t.triggers[0].activationBy, ASANone);
  EXPECT_EQ(t.triggers[0].idVehicle, -1);
}

TEST(TemplateChecks, CompactionRenumbersIdsWithEveryReferenceFollowing) {
  FakeMissionWorld world;
  test_support::RecordingFrameFunctions log;
  ArcadeTemplate t;
  // Together with the empty vehicle 8 below, the ids in use are 3, 8 and 12. Compaction keeps
  // their order and closes the gaps: 3 becomes 0, 8 becomes 1 and 12 becomes 2, so grouped units
  // and empty vehicles share one numbering.
  t.groups.Add(GroupOf({3, 12}));
  t.emptyVehicles.Add(UnitWithId(8, ASideEmpty));
  t.groups[0].units[0].synchronizations.Add(12);
  t.groups[0].units[1].synchronizations.Add(3);
  ArcadeWaypointInfo getIn = WaypointWith({20});
  // A waypoint's own id field names a vehicle, here the empty one, and so has to change from 8 to
  // 1 with it.
  getIn.id = 8;
  t.groups[0].waypoints.Add(getIn);
  ArcadeSensorInfo bound = TriggerWith({20});
  bound.activationBy = ASAVehicle;
  bound.idVehicle = 12;
  t.triggers.Add(bound);
  ArcadeSensorInfo stale;
  stale.idVehicle = 40;  // past every unit id
  t.triggers.Add(stale);
  // Both counters are set by hand to one past the highest id in use, 12 and 20, as the template
  // was not filled through a path that keeps them.
  t.nextVehicleId = 13;
  t.nextSyncId = 21;
  t.Compact();
  EXPECT_EQ(t.groups[0].units[0].id, 0);
  EXPECT_EQ(t.emptyVehicles[0].id, 1);
  EXPECT_EQ(t.groups[0].units[1].id, 2);
  EXPECT_EQ(t.groups[0].units[0].synchronizations[0], 2);
  EXPECT_EQ(t.groups[0].units[1].synchronizations[0], 0);
  EXPECT_EQ(t.groups[0].waypoints[0].id, 1);
  EXPECT_EQ(t.triggers[0].idVehicle, 2);
  // An id with no unit behind it cannot be mapped, so it becomes -1 and the repair is logged.
  EXPECT_EQ(t.triggers[1].idVehicle, -1);
  EXPECT_TRUE(log.AnyContains("Wrong vehicle synchronization fixed in mission"));
  // Synchronisation ids are compacted on their own: 20 becomes 0 in both holders, which keeps the
  // waypoint and trigger linked.
  EXPECT_EQ(t.groups[0].waypoints[0].synchronizations[0], 0);
  EXPECT_EQ(t.triggers[0].synchronizations[0], 0);
  EXPECT_EQ(t.nextVehicleId, 3);
  EXPECT_EQ(t.nextSyncId, 1);

  // With nothing to number, both passes must cope with empty lists and leave the counters at 0.
  ArcadeTemplate empty;
  empty.CheckSynchronizations();
  empty.Compact();
  EXPECT_EQ(empty.nextVehicleId, 0);
  EXPECT_EQ(empty.nextSyncId, 0);
}

TEST(TemplateChecks, PlayabilityNeedsAPlayerAndFewEnoughGroups) {
  FakeMissionWorld world;
  test_support::RecordingFrameFunctions log;
  ArcadeTemplate t;
  t.groups.Add(GroupOf({0}));
  t.groups.Add(GroupOf({1}));
  // The first argument lets a mission pass without a player, the second turns the warnings on.
  EXPECT_FALSE(t.CheckPlayable(false, true));
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_TRUE(log.AnyContains("STR_MSG_NO_PLAYER"));
  log.Clear();
  EXPECT_TRUE(t.CheckPlayable(true, false));
  EXPECT_TRUE(log.Warnings().empty());

  world.maxGroups = 1;
  t.groups[0].units[0].player = APPlayerDriver;
  EXPECT_FALSE(t.CheckPlayable(false, true));
  EXPECT_TRUE(log.AnyContains("STR_MSG_LOT_GROUPS"));
  // The limit is inclusive: two groups pass when two are allowed.
  world.maxGroups = 2;
  EXPECT_TRUE(t.CheckPlayable(false, true));

  t.groups[1].side = ASideEnemy;
  log.Clear();
  // With warnings off, the side is still written to the log, and it does not make the mission
  // unplayable.
  EXPECT_TRUE(t.CheckPlayable(false, false));
  EXPECT_TRUE(log.AnyContains("Side 5"));
}

TEST(TemplateChecks, StaticLinksAreCheckedAndRepaired) {
  FakeMissionWorld world;
  world.objects[77] = 1001;  // object id 77 finds the static object 1001
  ArcadeTemplate t;
  t.groups.Add(GroupOf({0}));
  ArcadeWaypointInfo waypoint;
  waypoint.idStatic = 1001;
  waypoint.idObject = 5;  // stale
  t.groups[0].waypoints.Add(waypoint);
  ArcadeSensorInfo trigger;
  trigger.idStatic = 1001;
  trigger.idObject = 6;
  t.triggers.Add(trigger);

  // False although the waypoint is mended during this very call: the result tells what was found,
  // not what is left.
  EXPECT_FALSE(t.CheckStaticLinks());
  EXPECT_EQ(t.groups[0].waypoints[0].idObject, 77);  // waypoints repair while checking
  EXPECT_EQ(t.triggers[0].idObject, 6);
  // Still false, now on account of the trigger alone, which checking reports but does not change.
  EXPECT_FALSE(t.CheckStaticLinks());
  t.RepairStaticLinks();
  EXPECT_EQ(t.triggers[0].idObject, 77);
  EXPECT_TRUE(t.CheckStaticLinks());
}

// Both calls treat the two names as missing. The first collects them and logs each on its own
// line; the second returns false and logs them joined by a comma.
TEST(TemplateChecks, MissingAddonsAreNamedWithoutAPatchList) {
  test_support::RecordingFrameFunctions log;
  AutoArray<RStringCT> addOns;
  addOns.Add(RStringCT("ourTanks"));
  addOns.Add(RStringCT("ourIsland"));
  AutoArray<RStringCT> missing;
  FindMissingAddons(addOns, missing);
  ASSERT_EQ(missing.Size(), 2);
  EXPECT_TRUE(log.AnyContains("Missing addons detected:"));
  EXPECT_TRUE(log.AnyContains("  ourIsland"));
  EXPECT_FALSE(CheckMissingAddons(addOns));
  EXPECT_TRUE(log.AnyContains("ourTanks, ourIsland"));
}

TEST(TemplateChecks, EveryPlayabilityMessage) {
  FakeMissionWorld world;
  world.nonAITypes.insert("StaticFlag");
  // One row per outcome. The quiet rows repeat a failing row with warnings off, to show that the
  // result stays false while the message disappears. The uncounted-side rows have two groups under
  // a limit of 1 and still pass, because the second group's side is left out of the count.
  struct Case {
    const char* what;
    bool player;
    int extraSide;  // side of a second group, -1 for none
    const char* vehicle;
    int maxGroups;
    bool allowNoPlayer, showWarnings;
    bool result;
    const char* warning;  // null: no warning
    const char* report;   // null: no report line expected
  } cases[] = {
      {"no player", false, -1, "Soldier", 10, false, true, false, "STR_MSG_NO_PLAYER", nullptr},
      {"no player, quiet", false, -1, "Soldier", 10, false, false, false, nullptr, nullptr},
      {"no player allowed", false, -1, "Soldier", 10, true, true, true, nullptr, nullptr},
      {"too many groups", true, ASideWest, "Soldier", 1, false, true, false, "STR_MSG_LOT_GROUPS", nullptr},
      {"too many groups, quiet", true, ASideWest, "Soldier", 1, false, false, false, nullptr, nullptr},
      {"uncounted side", true, ASideEnemy, "Soldier", 1, false, true, true, nullptr, "Side 5"},
      {"uncounted side marker", true, ASideAmbientLife, "Soldier", 1, false, true, true, nullptr, "Side !!!"},
      {"not an AI type", true, -1, "StaticFlag", 10, false, true, true, nullptr, "Type StaticFlag is not VehicleType"},
  };
  for (const Case& c : cases) {
    // A new log for each row, since the warnings are counted; the world is shared, so its limit is
    // set again each time.
    test_support::RecordingFrameFunctions log;
    world.maxGroups = c.maxGroups;
    ArcadeTemplate t;
    t.groups.Add(GroupOf({0}));
    t.groups[0].units[0].vehicle = c.vehicle;
    if (c.player) t.groups[0].units[0].player = APPlayerCommander;
    if (c.extraSide >= 0) {
      t.groups.Add(GroupOf({1}));
      t.groups[1].side = c.extraSide;
    }
    EXPECT_EQ(t.CheckPlayable(c.allowNoPlayer, c.showWarnings), c.result) << c.what;
    if (c.warning) {
      ASSERT_EQ(log.Warnings().size(), 1u) << c.what;
      EXPECT_TRUE(log.AnyContains(c.warning)) << c.what;
    } else {
      EXPECT_TRUE(log.Warnings().empty()) << c.what;
    }
    if (c.report) { EXPECT_TRUE(log.AnyContains(c.report)) << c.what; }
  }
}

}  // namespace
