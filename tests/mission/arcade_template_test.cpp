/*
 * Checks the editing operations on a mission template: adding, replacing and deleting units,
 * linking them, moving triggers, merging two templates and handing out ids. Most tests build their
 * data through UnitChange, whose group and index arguments go both ways: -1 asks for a new place,
 * and the call writes back where the unit ended up. Each test first creates a FakeMissionWorld,
 * which no template is handed, yet the player side set by an edit can be read from it. New ids
 * come from nextVehicleId and nextSyncId, and a merge shifts incoming ids by the receiving
 * template's counters.
 */
#include "mission/arcade_template.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "fake_mission_world.hpp"

namespace {

using mission_test::FakeMissionWorld;

ArcadeUnitInfo Soldier(int side, float x, float z, int rank = RankPrivate) {
  ArcadeUnitInfo unit;
  unit.side = side;
  unit.vehicle = "Soldier";
  unit.position = Vector3(x, 0, z);
  unit.rank = rank;
  return unit;
}

// A template with one WEST group whose leader stands at the origin.
ArcadeTemplate OneWestGroup() {
  ArcadeTemplate t;
  int group = -1, index = -1;
  // This unit takes id 0 and leaves nextVehicleId at 1; later tests count on both.
  t.UnitChange(group, index, Soldier(ASideWest, 0, 0));
  return t;
}

TEST(ArcadeTemplate, NewUnitJoinsTheNearestGroupOfItsSideWithin100Metres) {
  FakeMissionWorld world;
  struct Case {
    int side;
    float x;
    int expectedGroups;
  } cases[] = {{ASideWest, 99, 1}, {ASideWest, 101, 2}, {ASideEast, 10, 2}};
  for (const Case& c : cases) {
    ArcadeTemplate t = OneWestGroup();
    int group = -1, index = -1;
    t.UnitChange(group, index, Soldier(c.side, c.x, 0));
    EXPECT_EQ(t.groups.Size(), c.expectedGroups) << c.x;
    // The index written back is that of the last group, whether joined or new.
    EXPECT_EQ(group, c.expectedGroups - 1);
    EXPECT_EQ(t.groups[group].side, c.side);
    EXPECT_EQ(t.groups[group].units[index].id, 1);
    EXPECT_EQ(t.nextVehicleId, 2);
  }
}

TEST(ArcadeTemplate, EmptySideUnitsAreEmptyVehiclesAndKeepTheirIdWhenReplaced) {
  FakeMissionWorld world;
  ArcadeTemplate t = OneWestGroup();
  int group = 0, index = -1;
  t.UnitChange(group, index, Soldier(ASideEmpty, 5, 5));
  // The group passed in was 0; the empty side overrides it and -1 comes back.
  EXPECT_EQ(group, -1);
  ASSERT_EQ(t.emptyVehicles.Size(), 1);
  EXPECT_EQ(t.emptyVehicles[0].id, 1);
  ArcadeUnitInfo changed = t.emptyVehicles[0];
  changed.fuel = 0.5f;
  group = 3;  // the side decides
  // The index still holds the vehicle's place from the first call, so this replaces it and uses up
  // no id.
  t.UnitChange(group, index, changed);
  EXPECT_EQ(group, -1);
  EXPECT_EQ(t.emptyVehicles[0].id, 1);
  EXPECT_EQ(t.emptyVehicles[0].fuel, 0.5f);
  EXPECT_EQ(t.nextVehicleId, 2);
}

TEST(ArcadeTemplate, ASecondPlayerClearsTheFirstAndSetsThePlayerSide) {
  FakeMissionWorld world;
  ArcadeTemplate t;
  int g1 = -1, i1 = -1, g2 = -1, i2 = -1;
  ArcadeUnitInfo first = Soldier(ASideWest, 0, 0);
  first.player = APPlayerCommander;
  t.UnitChange(g1, i1, first);
  EXPECT_EQ(world.GetPlayerSide(), ASideWest);
  ArcadeUnitInfo second = Soldier(ASideEast, 500, 0);
  second.player = APPlayerGunner;
  t.UnitChange(g2, i2, second);
  EXPECT_EQ(t.groups[g1].units[i1].player, APNonplayable);
  // Compares addresses: FindPlayer returns a pointer to the unit inside the template, not to a
  // copy.
  EXPECT_EQ(t.FindPlayer(), &t.groups[g2].units[i2]);
  EXPECT_EQ(world.GetPlayerSide(), ASideEast);
}

TEST(ArcadeTemplate, LeaderIsTheFirstOfTheHighestRank) {
  FakeMissionWorld world;
  ArcadeTemplate t;
  int group = -1, index = -1;
  t.UnitChange(group, index, Soldier(ASideWest, 0, 0, RankCorporal));
  // Without the reset the next call would replace the unit just added instead of adding another.
  index = -1;
  t.UnitChange(group, index, Soldier(ASideWest, 1, 0, RankMajor));
  index = -1;
  t.UnitChange(group, index, Soldier(ASideWest, 2, 0, RankMajor));
  const AutoArray<ArcadeUnitInfo>& units = t.groups[0].units;
  EXPECT_FALSE(units[0].leader);
  EXPECT_TRUE(units[1].leader);
  EXPECT_FALSE(units[2].leader);
}

TEST(ArcadeTemplate, DeletingUnitsRemovesEmptyGroupsAndEveryLinkToThem) {
  FakeMissionWorld world;
  ArcadeTemplate t = OneWestGroup();
  int group = -1, index = -1;
  t.UnitChange(group, index, Soldier(ASideEast, 1000, 0));
  t.SynchronizeUnits(0, 0, 1, 0);
  EXPECT_EQ(t.groups[0].units[0].synchronizations.Size(), 1);
  // This was the group's only unit, so the group goes too, and the link must vanish from the unit
  // that remains.
  t.UnitDelete(1, 0);
  EXPECT_EQ(t.groups.Size(), 1);
  EXPECT_EQ(t.groups[0].units[0].synchronizations.Size(), 0);
}

TEST(ArcadeTemplate, UnitLinksToggleAndWaypointLinksFollowTheirRules) {
  FakeMissionWorld world;
  ArcadeTemplate t = OneWestGroup();
  int group = -1, index = -1;
  t.UnitChange(group, index, Soldier(ASideEast, 1000, 0));
  t.SynchronizeUnits(0, 0, 1, 0);
  // Unit links hold unit ids: id 0 is found at position 0 of the list.
  EXPECT_EQ(t.groups[1].units[0].synchronizations.Find(0), 0);
  // The same call again removes the link at both ends. For waypoints, below, a repeat changes
  // nothing.
  t.SynchronizeUnits(0, 0, 1, 0);
  EXPECT_EQ(t.groups[0].units[0].synchronizations.Size(), 0);
  EXPECT_EQ(t.groups[1].units[0].synchronizations.Size(), 0);

  ArcadeWaypointInfo waypoint;
  for (int g = 0; g < 2; g++) {
    for (int k = 0; k < 2; k++) {
      // Starting from -1 each time adds a waypoint, so each group ends up with two.
      int at = -1;
      t.WaypointChange(g, -1, at, waypoint);
    }
  }
  t.SynchronizeWaypoints(0, 0, 0, 1);  // same group: nothing
  EXPECT_EQ(t.nextSyncId, 0);
  t.SynchronizeWaypoints(0, 0, 1, 0);
  t.SynchronizeWaypoints(0, 0, 1, 0);  // already linked: nothing
  EXPECT_EQ(t.nextSyncId, 1);
  t.SynchronizeWaypoints(1, 1, 0, 0);  // a third waypoint gets a new id
  EXPECT_EQ(t.nextSyncId, 2);
  EXPECT_EQ(t.groups[0].waypoints[0].synchronizations.Size(), 2);
  // Waypoints store the id of the link, not of the other waypoint. The first link took 0 and this
  // one 1, so waypoint 0 of group 0 carries both.
  EXPECT_EQ(t.groups[1].waypoints[1].synchronizations[0], 1);
}

TEST(ArcadeTemplate, TriggersMovedIntoAGroupLoseTheirBindingAndComeBackWhenBound) {
  FakeMissionWorld world;
  ArcadeTemplate t = OneWestGroup();
  ArcadeSensorInfo trigger;
  trigger.activationBy = ASAVehicle;
  trigger.idVehicle = 0;
  t.SensorChange(-1, -1, trigger);
  ASSERT_TRUE(t.SensorChangeGroup(-1, 0, 0));
  // Use this reference only before SensorSetVehicle below, which takes the trigger out of the
  // group's array.
  const ArcadeSensorInfo& inGroup = t.groups[0].triggers[0];
  EXPECT_EQ(inGroup.activationBy, ASAGroup);
  EXPECT_EQ(inGroup.idVehicle, -1);
  EXPECT_TRUE(t.triggers.Size() == 0);
  t.SensorSetVehicle(0, 0, 0);
  ASSERT_EQ(t.triggers.Size(), 1);
  EXPECT_EQ(t.groups[0].triggers.Size(), 0);
  EXPECT_EQ(t.triggers[0].activationBy, ASAVehicle);
  EXPECT_EQ(t.triggers[0].idVehicle, 0);
  // From no group to no group is not a move, so the call reports false.
  EXPECT_FALSE(t.SensorChangeGroup(-1, 0, -1));
}

TEST(ArcadeTemplate, MergeRenamesCollidingNamesAndShiftsIds) {
  FakeMissionWorld world;
  ArcadeTemplate here = OneWestGroup();
  ArcadeMarkerInfo marker;
  marker.name = "m1";
  here.MarkerChange(-1, marker);
  marker.name = "m1_1";
  // With "m1" and "m1_1" both taken, the incoming "m1" has to become "m1_2".
  here.MarkerChange(-1, marker);

  ArcadeTemplate other;
  marker.name = "m1";
  other.MarkerChange(-1, marker);
  int group = -1, index = -1;
  ArcadeUnitInfo unit = Soldier(ASideWest, 0, 0);
  unit.markers.Add(RStringCT("m1"));
  unit.player = APPlayerCommander;
  other.UnitChange(group, index, unit);

  here.Merge(other, Vector3(10, 0, 0));
  ASSERT_EQ(here.markers.Size(), 3);
  EXPECT_STREQ(here.markers[2].name.CStr(), "m1_2");
  EXPECT_EQ(here.markers[2].position.x, 10.0f);
  // The incoming group stays a group of its own, although its unit lands only 10 m from a group of
  // the same side.
  const ArcadeUnitInfo& merged = here.groups[1].units[0];
  EXPECT_STREQ(merged.markers[0].CStr(), "m1_2");
  // The incoming id 0 is shifted by the receiver's nextVehicleId of 1. The counters add up as
  // well: 1 + 1 = 2.
  EXPECT_EQ(merged.id, 1);
  EXPECT_EQ(merged.player, APNonplayable);
  EXPECT_EQ(here.nextVehicleId, 2);
}

TEST(ArcadeTemplate, ClearDrawsASeedInRangeAndKeepsIntelAndAutomaticAddons) {
  FakeMissionWorld world;
  ArcadeTemplate t = OneWestGroup();
  t.intel.briefingName = "kept";
  t.addOns.Add(RStringCT("a"));
  t.addOnsAuto.Add(RStringCT("b"));
  // The seed is drawn anew by each Clear, so the range is checked over many draws.
  for (int i = 0; i < 200; i++) {
    t.Clear();
    EXPECT_GE(t.randomSeed, 3);
    EXPECT_LE(t.randomSeed, (1 << 24) + 3);
  }
  EXPECT_EQ(t.groups.Size(), 0);
  EXPECT_EQ(t.addOns.Size(), 0);
  EXPECT_EQ(t.addOnsAuto.Size(), 1);
  EXPECT_STREQ(t.intel.briefingName.CStr(), "kept");
}

TEST(ArcadeTemplate, UnitPositionReportsAMoveOfTwoMetres) {
  FakeMissionWorld world;
  ArcadeTemplate t = OneWestGroup();
  // Height does not count: the point is 50 m up but only 1.9 m away on the ground.
  EXPECT_FALSE(t.UnitSetPosition(0, 0, Vector3(1.9f, 50, 0)));
  EXPECT_TRUE(t.UnitSetPosition(0, 0, Vector3(4, 0, 0)));
  // There is no unit 5 in the group; the call reports no move.
  EXPECT_FALSE(t.UnitSetPosition(0, 5, Vector3(100, 0, 0)));
}

TEST(ArcadeTemplate, LeaderRuleWithNegativeRanks) {
  FakeMissionWorld world;
  // A rank below 0 (undefined, or the value of a name no table holds) never leads; without a
  // rank of 0 or more the first unit does. The group takes the leader's side.
  struct Case {
    std::vector<int> ranks;
    int leader;
  } cases[] = {
      {{RankUndefined, -5}, 0},       {{-5, RankUndefined}, 0},          {{RankUndefined, RankPrivate}, 1},
      {{INT32_MIN, RankMajor, RankMajor}, 1}, {{RankColonel, INT32_MIN}, 0}, {{INT32_MIN}, 0},
  };
  // In {-5, RankUndefined} the first unit leads although -1 is the higher number: ranks below 0
  // are not compared with each other.
  for (const Case& c : cases) {
    ArcadeGroupInfo group;
    for (size_t i = 0; i < c.ranks.size(); i++) {
      // Sides alternate, so the group's side shows which unit it was taken from.
      ArcadeUnitInfo unit = Soldier(static_cast<int>(i) % 2 ? ASideEast : ASideWest, 0, 0, c.ranks[i]);
      // Every unit starts out marked, so CalculateLeader must also clear the flag on the others.
      unit.leader = true;
      group.units.Add(unit);
    }
    group.CalculateLeader();
    for (int i = 0; i < group.units.Size(); i++) EXPECT_EQ(group.units[i].leader, i == c.leader) << c.ranks[0];
    EXPECT_EQ(group.side, group.units[c.leader].side);
  }
}

TEST(ArcadeTemplate, IdCountersStopAtTheLargestValue) {
  FakeMissionWorld world;
  ArcadeTemplate t = OneWestGroup();
  int group = -1, index = -1;
  t.UnitChange(group, index, Soldier(ASideWest, 1000, 1000));
  t.nextVehicleId = INT32_MAX;
  t.nextSyncId = INT32_MAX;
  // New units and links take the largest value; the counters stay there.
  for (int k = 0; k < 2; k++) {
    group = -1;
    index = -1;
    t.UnitChange(group, index, Soldier(ASideWest, 0, 0));
    // Both rounds give the same id, so ids are no longer unique once the counter has reached its
    // limit.
    EXPECT_EQ(t.groups[group].units[index].id, INT32_MAX);
    EXPECT_EQ(t.nextVehicleId, INT32_MAX);
  }
  t.groups[0].waypoints.Add(ArcadeWaypointInfo());
  t.groups[1].waypoints.Add(ArcadeWaypointInfo());
  t.SynchronizeWaypoints(0, 0, 1, 0);
  EXPECT_EQ(t.groups[0].waypoints[0].synchronizations[0], INT32_MAX);
  EXPECT_EQ(t.nextSyncId, INT32_MAX);
  ArcadeSensorInfo trigger;
  t.SensorChange(-1, -1, trigger);
  t.SynchronizeSensor(-1, 0, 0, 0);
  EXPECT_EQ(t.nextSyncId, INT32_MAX);

  // A merge shifts ids and counters without leaving the range.
  ArcadeTemplate other;
  group = index = -1;
  other.UnitChange(group, index, Soldier(ASideWest, 0, 0));
  other.groups[0].units[0].id = INT32_MAX - 1;
  other.groups[0].units[0].synchronizations.Add(INT32_MAX - 2);
  other.groups[0].waypoints.Add(ArcadeWaypointInfo());
  other.groups[0].waypoints[0].synchronizations.Add(INT32_MAX);
  other.nextVehicleId = INT32_MAX;
  other.nextSyncId = INT32_MAX;
  ArcadeTemplate here = OneWestGroup();
  // Large enough that adding it to the incoming ids, such as INT32_MAX - 1, would overflow a
  // signed int; the merge must clamp instead.
  here.nextVehicleId = 10;
  here.nextSyncId = 5;
  here.Merge(other, Vector3());
  const ArcadeGroupInfo& merged = here.groups[here.groups.Size() - 1];
  EXPECT_EQ(merged.units[0].id, INT32_MAX);
  // Unit links hold unit ids, so they shift by the vehicle counter: INT32_MAX - 2 + 10 is clamped.
  // Waypoint links shift by the sync counter, here 5.
  EXPECT_EQ(merged.units[0].synchronizations[0], INT32_MAX);
  EXPECT_EQ(merged.waypoints[0].synchronizations[0], INT32_MAX);
  EXPECT_EQ(here.nextVehicleId, INT32_MAX);
  EXPECT_EQ(here.nextSyncId, INT32_MAX);
}

TEST(ArcadeTemplate, MergeRenamesToTheFirstFreeSuffix) {
  FakeMissionWorld world;
  struct Case {
    std::vector<const char*> here;
    // The last case shows two rules: "M1" blocks "m1", so case is ignored, and the gap at "m1_1"
    // is filled even though "m1_2" is taken.
    const char* merged;
  } cases[] = {{{}, "m1"}, {{"m1"}, "m1_1"}, {{"m1", "m1_1"}, "m1_2"}, {{"M1", "m1_2"}, "m1_1"}};
  for (const Case& c : cases) {
    ArcadeTemplate here = OneWestGroup();
    ArcadeMarkerInfo marker;
    for (const char* name : c.here) {
      marker.name = name;
      here.MarkerChange(-1, marker);
    }
    ArcadeTemplate other;
    marker.name = "m1";
    other.MarkerChange(-1, marker);
    int group = -1, index = -1;
    ArcadeUnitInfo unit = Soldier(ASideWest, 0, 0);
    unit.markers.Add(RStringCT("m1"));
    other.UnitChange(group, index, unit);
    ArcadeUnitInfo empty = Soldier(ASideEmpty, 0, 0);
    empty.markers.Add(RStringCT("m1"));
    group = index = -1;
    other.UnitChange(group, index, empty);

    here.Merge(other, Vector3());
    EXPECT_STREQ(here.markers[here.markers.Size() - 1].name.CStr(), c.merged);
    EXPECT_STREQ(here.groups[1].units[0].markers[0].CStr(), c.merged);
    // Empty vehicles lie outside the groups, and their marker references must follow the rename
    // too.
    EXPECT_STREQ(here.emptyVehicles[0].markers[0].CStr(), c.merged);
  }
}

}  // namespace
