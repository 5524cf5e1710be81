// Mission files written by hand in each format version the reader accepts, read into templates;
// and the writer's output read back.

#include "mission/mission_file.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "fake_mission_world.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file_reader.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using mission_test::FakeMissionWorld;

// A version-11 file: two groups, a marker, a trigger, synchronisation ids 5 and 9 (each shared by
// waypoints and a trigger) and unit ids 5, 9 and 12.
const char kVersion11[] = R"(version=11;
class Mission
{
	randomSeed=123;
	showGPS=1;
	class Intel
	{
		briefingName="Test";
		resistanceWest=0.5;
		resistanceEast=0.25;
		startWeather=0.2;
		year=2001;
	};
	class Groups
	{
		items=2;
		class Item0
		{
			side="WEST";
			class Vehicles
			{
				items=2;
				class Item0
				{
					position[]={100,0,200};
					id=5;
					side="WEST";
					vehicle="Soldier";
					player="PLAYER COMMANDER";
					leader=1;
					rank="SERGEANT";
					skill=0.7;
					lock="LOCKED";
					text="alpha";
					markers[]={"m1"};
					synchronizations[]={9};
				};
				class Item1
				{
					position[]={102,0,200};
					id=9;
					side="WEST";
					vehicle="Soldier";
					locked=1;
					rank="COLONEL";
					synchronizations[]={5};
				};
			};
			class Waypoints
			{
				items=1;
				class Item0
				{
					position[]={300,0,300};
					type="SAD";
					combatMode="RED";
					showWP="ALWAYS";
					show=0;
					synchronizations[]={5,9};
					class Effects
					{
						condition="thisList";
						playerOnly=0;
					};
				};
			};
		};
		class Item1
		{
			side="EAST";
			class Vehicles
			{
				items=1;
				class Item0
				{
					position[]={1,0,1};
					id=12;
					side="EAST";
					vehicle="Tank";
				};
			};
			class Waypoints
			{
				items=1;
				class Item0
				{
					position[]={5,0,5};
					synchronizations[]={9};
					class Effects
					{
					};
				};
			};
		};
	};
	class Markers
	{
		items=1;
		class Item0
		{
			position[]={1,2,3};
			name="m1";
			type="Flag";
			markerType="ELLIPSE";
		};
	};
	class Sensors
	{
		items=1;
		class Item0
		{
			position[]={4,0,4};
			age="UNKNOWN";
			activationBy="VEHICLE";
			idVehicle=12;
			interruptable=1;
			synchronizations[]={5};
			class Effects
			{
			};
		};
	};
};
)";

// One section of an older version with the keys that version used.
std::string OldFile(int version, const std::string& unitKeys, const std::string& waypointKeys,
                     const std::string& effectsKeys, const std::string& sectionKeys, const std::string& rootKeys) {
  // The caller's keys follow the fixed ones in the unit and the waypoint, so a case spells out
  // just what differs between versions. sectionKeys open class Mission ahead of Groups, while
  // rootKeys land after its closing brace, where a version 6 file keeps its Intel. No Intel is
  // written by itself: a version 11 text needs one in sectionKeys, or its section fails with
  // LSNoEntry.
  return "version=" + std::to_string(version) + ";\nclass Mission\n{\n" + sectionKeys +
         "\n class Groups { items=1; class Item0 { side=\"WEST\";\n"
         "  class Vehicles { items=1; class Item0 { position[]={1,0,1}; id=0; side=\"WEST\"; vehicle=\"Soldier\"; " +
         unitKeys +
         " }; };\n"
         "  class Waypoints { items=1; class Item0 { position[]={2,0,2}; " +
         waypointKeys + " class Effects { " + effectsKeys + " }; }; };\n }; };\n};\n" + rootKeys;
}

// Passes missions through real files: Load writes the text into a temporary folder and reads it
// from there, Save writes a template and hands back the file's text. Since Save returns the text
// and not a path, its result can go straight into another Load, which is how the round trips below
// work.
class MissionFileTest : public ::testing::Test {
protected:
  // As the mission loader reads: without the checks, so that the file's own ids are seen.
  LSError Load(const std::string& text, ArcadeTemplate& mission, ArcadeTemplate* intro = nullptr,
               bool noChecks = true) {
    // Every call overwrites the same mission.sqm, so a test can load several texts in turn.
    const std::string path = dir_.WriteFile("mission.sqm", text).string();
    MissionFileSections sections;
    sections.mission = &mission;
    // The intro pointer stays null unless a test wants that section, and the text may then lack
    // class Intro.
    sections.intro = intro;
    // With noChecks false the read also renumbers the ids: unit ids 5, 9 and 12 come out as 0, 1
    // and 2.
    return LoadMissionFile(path.c_str(), sections, true, noChecks);
  }
  // Takes a mutable template because saving changes it: ids are renumbered in the template itself
  // and not just in the written text, so ids noted before the call may be stale after it.
  std::string Save(ArcadeTemplate& mission) {
    const std::string path = (dir_.Path() / "saved.sqm").string();
    MissionFileSections sections;
    sections.mission = &mission;
    // A fatal ASSERT_ cannot be used here, because it returns without a value and this helper
    // returns a string.
    EXPECT_TRUE(SaveMissionFile(path.c_str(), sections));
    return dir_.ReadFile("saved.sqm");
  }

  // Declared first, so the fake world is installed before the other members are built and removed
  // after they are gone.
  FakeMissionWorld world_;
  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
};

// The text mixes current keys with the older locked, show and playerOnly, so the expectations also
// show that version 11 goes by lock, showWP and condition instead.
TEST_F(MissionFileTest, Version11LoadsEveryRecordKind) {
  ArcadeTemplate t;
  ASSERT_EQ(Load(kVersion11, t), LSOK);
  EXPECT_EQ(t.randomSeed, 123);
  EXPECT_TRUE(t.showGPS);
  EXPECT_STREQ(t.intel.briefingName.CStr(), "Test");
  // resistanceWest=0.5 is checked at [1][2] and resistanceEast=0.25 at [2][0], once with the
  // resistance index second and once with it first, so the table has to be filled in both
  // directions.
  EXPECT_FLOAT_EQ(t.intel.friends[1][2], 0.5f);
  EXPECT_FLOAT_EQ(t.intel.friends[2][0], 0.25f);
  EXPECT_FLOAT_EQ(t.intel.friends[0][1], 0.0f);
  EXPECT_EQ(t.intel.year, 2001);
  // The file names no month, so this is the default that survives the read.
  EXPECT_EQ(t.intel.month, 5);
  ASSERT_EQ(t.groups.Size(), 2);
  const ArcadeUnitInfo& a = t.groups[0].units[0];
  EXPECT_EQ(a.id, 5);
  EXPECT_EQ(a.player, APPlayerCommander);
  EXPECT_EQ(a.rank, RankSergeant);
  EXPECT_FLOAT_EQ(a.skill, 0.7f);
  EXPECT_EQ(a.lock, LSLocked);
  EXPECT_TRUE(a.leader);
  EXPECT_STREQ(a.text.CStr(), "alpha");
  EXPECT_EQ(a.mapSize, 1.0f);  // no CfgVehicles class
  const ArcadeUnitInfo& b = t.groups[0].units[1];
  EXPECT_EQ(b.lock, LSDefault);            // "locked" is not read from version 11
  EXPECT_FLOAT_EQ(b.skill, 1.0f);          // no "skill": from the rank (COLONEL)
  // The file says both show=0 and showWP="ALWAYS", and both playerOnly=0 and a condition.
  // ShowAlways and "thisList" can come only from the newer key of each pair.
  const ArcadeWaypointInfo& w = t.groups[0].waypoints[0];
  EXPECT_EQ(w.type, ACSEEKANDDESTROY);
  EXPECT_EQ(w.combatMode, SemaphoreRed);
  EXPECT_EQ(w.showWP, ShowAlways);
  EXPECT_STREQ(w.effects.condition.CStr(), "thisList");
  EXPECT_EQ(t.groups[1].waypoints[0].type, ACMOVE);  // the file's default
  EXPECT_EQ(t.groups[1].waypoints[0].showWP, ShowEasy);
  ASSERT_EQ(t.markers.Size(), 1);
  EXPECT_EQ(t.markers[0].markerType, MTEllipse);
  ASSERT_EQ(t.triggers.Size(), 1);
  EXPECT_EQ(t.triggers[0].activationBy, ASAVehicle);
  EXPECT_TRUE(t.triggers[0].interruptable);
  // The records raised the counters past every id read.
  EXPECT_EQ(t.nextVehicleId, 13);
  EXPECT_EQ(t.nextSyncId, 10);
  EXPECT_TRUE(log_.AnyContains("Vehicle class Soldier no longer exists"));
}

// Unit ids and synchronisation ids are compacted as two separate number spaces. The text uses 5
// and 9 in both, so a mix-up between them would be easy to miss without the third unit id 12,
// which has no synchronisation counterpart.
TEST_F(MissionFileTest, SaveCompactsIdsOmitsDefaultsAndReadsBackTheSame) {
  ArcadeTemplate t;
  ASSERT_EQ(Load(kVersion11, t), LSOK);
  const std::string saved = Save(t);
  EXPECT_NE(saved.find("version=11;"), std::string::npos);
  // Synchronisation ids 5 and 9 became 0 and 1, unit ids 5, 9, 12 became 0, 1, 2.
  EXPECT_EQ(t.groups[0].waypoints[0].synchronizations[0], 0);
  EXPECT_EQ(t.groups[0].waypoints[0].synchronizations[1], 1);
  EXPECT_EQ(t.groups[1].waypoints[0].synchronizations[0], 1);
  EXPECT_EQ(t.triggers[0].synchronizations[0], 0);
  EXPECT_EQ(t.groups[1].units[0].id, 2);
  // The trigger refers to its vehicle by id, so this reference has to move from 12 to 2 together
  // with the unit, or the trigger would point at nothing.
  EXPECT_EQ(t.triggers[0].idVehicle, 2);
  // Units carry synchronisations too: this one held 9, which maps to 1 just as in the waypoints.
  EXPECT_EQ(t.groups[0].units[0].synchronizations[0], 1);
  // The counters shrink with the ids, to one past the largest: three units give 3, two
  // synchronisations give 2.
  EXPECT_EQ(t.nextVehicleId, 3);
  EXPECT_EQ(t.nextSyncId, 2);
  // Defaults are left out: the EAST tank writes only its required keys.
  EXPECT_EQ(saved.find("presence"), std::string::npos);
  // The search is case-sensitive, so the value in lock="LOCKED" does not count as a hit for the
  // old key.
  EXPECT_EQ(saved.find("locked"), std::string::npos);
  EXPECT_NE(saved.find("lock=\"LOCKED\""), std::string::npos);
  EXPECT_NE(saved.find("player=\"PLAYER COMMANDER\""), std::string::npos);

  ArcadeTemplate back;
  // Read with the checks on this time. The saved ids are already dense, so renumbering them
  // changes nothing.
  ASSERT_EQ(Load(saved, back, nullptr, false), LSOK);
  // Comparing whole texts covers every written key at once: a value lost by the reader or written
  // differently the second time breaks the equality. The second save overwrites saved.sqm, but the
  // first text is held in the string.
  EXPECT_EQ(Save(back), saved);
  EXPECT_EQ(back.groups[0].units[0].lock, LSLocked);
  EXPECT_EQ(back.groups[0].waypoints[0].showWP, ShowAlways);
  EXPECT_EQ(back.randomSeed, 123);
}

// The checks give the same numbering as a save does, here directly on the template and with no
// file written.
TEST_F(MissionFileTest, LoadingWithChecksCompactsAtOnce) {
  ArcadeTemplate t;
  ASSERT_EQ(Load(kVersion11, t, nullptr, false), LSOK);
  EXPECT_EQ(t.groups[0].units[0].id, 0);
  EXPECT_EQ(t.groups[1].units[0].id, 2);
  EXPECT_EQ(t.triggers[0].synchronizations[0], 0);
  EXPECT_EQ(t.nextVehicleId, 3);
  EXPECT_EQ(t.nextSyncId, 2);
}

TEST_F(MissionFileTest, AUnitAtItsDefaultsWritesOnlyItsRequiredKeys) {
  ArcadeTemplate t;
  ArcadeGroupInfo group;
  ArcadeUnitInfo unit;
  unit.vehicle = "Soldier";
  // Set by hand because skill is among the keys that must not appear below.
  unit.skill = -1;
  group.units.Add(unit);
  ArcadeWaypointInfo waypoint;
  // ACMOVE and ShowEasy are what the reader assumes when type and showWP are absent, so leaving
  // both keys out loses nothing.
  waypoint.type = ACMOVE;
  waypoint.showWP = ShowEasy;
  group.waypoints.Add(waypoint);
  t.groups.Add(group);
  t.randomSeed = 1;
  const std::string saved = Save(t);
  // The text is cut in two at these class names, because a key omitted from the unit could
  // otherwise be found in the waypoint or the reverse. The waypoint part runs to the end of the
  // file.
  const size_t unitAt = saved.find("class Vehicles");
  const size_t waypointsAt = saved.find("class Waypoints");
  ASSERT_NE(unitAt, std::string::npos);
  ASSERT_NE(waypointsAt, std::string::npos);
  const std::string unitText = saved.substr(unitAt, waypointsAt - unitAt);
  for (const char* key : {"position[]", "id=0", "side=\"WEST\"", "vehicle=\"Soldier\""}) {
    EXPECT_NE(unitText.find(key), std::string::npos) << key;
  }
  // These are substring searches, so "lock" rules out "locked" as well. A new required key that
  // contains one of these words would fail the test.
  for (const char* key : {"presence", "special", "age", "skill", "health", "rank", "lock", "leader"}) {
    EXPECT_EQ(unitText.find(key), std::string::npos) << key;
  }
  const std::string waypointText = saved.substr(waypointsAt);
  // The class is written even though none of the effect keys searched for below are in it.
  EXPECT_NE(waypointText.find("class Effects"), std::string::npos);
  for (const char* key : {"type", "showWP", "expCond", "visible", "condition", "sound"}) {
    EXPECT_EQ(waypointText.find(key), std::string::npos) << key;
  }
}

// Where a case carries both the old and the new key for one setting, the two disagree, so the
// result tells which was read. Version 10 has locked=1 beside lock="UNLOCKED" and must end up
// locked; version 9 has show=1 beside showWP="ALWAYS" and must give ShowEasy. In version 8
// playerOnly=1 turns into the condition "thisList" and the condition "c" is ignored, while
// playerOnly=0 in version 7 turns into "true". An absent show counts as ShowNever, and locked=0 as
// LSDefault.
TEST_F(MissionFileTest, OlderVersionsReadTheKeysOfTheirTime) {
  struct Case {
    int version;
    const char* unitKeys;
    const char* waypointKeys;
    const char* effectsKeys;
    int lock;
    int showWP;
    const char* condition;
  } cases[] = {
      {10, "locked=1; lock=\"UNLOCKED\";", "show=1; showWP=\"NEVER\";", "condition=\"a\";", LSLocked, ShowNever, "a"},
      {9, "locked=0;", "show=1; showWP=\"ALWAYS\";", "condition=\"b\"; playerOnly=1;", LSDefault, ShowEasy, "b"},
      {8, "", "show=0;", "playerOnly=1; condition=\"c\";", LSDefault, ShowNever, "thisList"},
      {7, "locked=1;", "", "playerOnly=0;", LSLocked, ShowNever, "true"},
  };
  for (const Case& c : cases) {
    ArcadeTemplate t;
    // Every text carries showHUD=0, so a true result means that the key was ignored and the
    // default kept, as for version 7.
    const std::string text =
        OldFile(c.version, c.unitKeys, c.waypointKeys, c.effectsKeys, "showHUD=0; class Intel { resistanceWest=0.3; };", "");
    ASSERT_EQ(Load(text, t), LSOK) << c.version;
    ASSERT_EQ(t.groups.Size(), 1) << c.version;
    EXPECT_EQ(t.groups[0].units[0].lock, c.lock) << c.version;
    EXPECT_EQ(t.groups[0].waypoints[0].showWP, c.showWP) << c.version;
    EXPECT_STREQ(t.groups[0].waypoints[0].effects.condition.CStr(), c.condition) << c.version;
    // "showHUD" exists from version 8.
    EXPECT_EQ(t.showHUD, c.version < 8) << c.version;
  }
}

TEST_F(MissionFileTest, Version6ReadsTheRootIntelIntoEverySection) {
  ArcadeTemplate mission, intro;
  const std::string text =
      OldFile(6, "", "", "", "", "class Intel { briefingName=\"Old\"; resistance=0.25; hour=21; };\n") +
      "class Intro { };\n";
  ASSERT_EQ(Load(text, mission, &intro), LSOK);
  for (const ArcadeTemplate* t : {&mission, &intro}) {
    EXPECT_STREQ(t->intel.briefingName.CStr(), "Old");
    EXPECT_FLOAT_EQ(t->intel.friends[1][2], 0.25f);
    EXPECT_FLOAT_EQ(t->intel.friends[0][2], 0.75f);
    EXPECT_EQ(t->intel.hour, 21);
  }
  // Only the Intel is shared; the groups still come from the section's own class.
  EXPECT_EQ(mission.groups.Size(), 1);
}

TEST_F(MissionFileTest, AFileWithoutVersionReadsNothing) {
  ArcadeTemplate t;
  int group = -1, index = -1;
  ArcadeUnitInfo unit;
  unit.vehicle = "Soldier";
  // Both indexes are -1, which makes UnitChange create a new group for the unit.
  t.UnitChange(group, index, unit);
  t.intel.briefingName = "mine";
  const std::string text = OldFile(11, "", "", "", "", "");
  // Cutting after the first newline drops the version line. The result is still LSOK, although
  // this text has no Intel and would fail if it were read as version 11.
  ASSERT_EQ(Load(text.substr(text.find('\n') + 1), t), LSOK);
  EXPECT_EQ(t.groups.Size(), 1);
  // The file also holds one group, so the group count alone proves little. Its group has a
  // waypoint and the template's has none, which shows that nothing was read.
  EXPECT_EQ(t.groups[0].waypoints.Size(), 0);
  EXPECT_STREQ(t.intel.briefingName.CStr(), "mine");
}

TEST_F(MissionFileTest, RecordArraysFollowTheirItemCount) {
  // items=2 promises Item1, which is missing, so the read fails after Item0 has been stored.
  const char* withTooFew = R"(version=11;
class Mission { class Intel {}; class Groups { items=2; class Item0 { side="WEST"; }; }; };
)";
  ArcadeTemplate t;
  EXPECT_NE(Load(withTooFew, t), LSOK);
  EXPECT_EQ(t.groups.Size(), 1);  // what was read stays

  // Without items the classes are taken in file order whatever their names, so A and B become
  // groups 0 and 1.
  const char* withoutCount = R"(version=11;
class Mission { class Intel {}; class Groups { class A { side="WEST"; }; class B { side="EAST"; }; }; };
)";
  ArcadeTemplate u;
  ASSERT_EQ(Load(withoutCount, u), LSOK);
  ASSERT_EQ(u.groups.Size(), 2);
  EXPECT_EQ(u.groups[1].side, ASideEast);
}

TEST_F(MissionFileTest, MissingRequiredKeysAndUnknownNamesAreReported) {
  // side="EMPTY" under the section's own Vehicles puts the record among emptyVehicles; only the
  // vehicle key is missing here.
  const char* noVehicle = R"(version=11;
class Mission { class Intel {}; class Vehicles { items=1; class Item0 { position[]={0,0,0}; id=0; side="EMPTY"; }; }; };
)";
  ArcadeTemplate t;
  EXPECT_EQ(Load(noVehicle, t), LSNoEntry);

  // An unknown enum name is milder than a missing key: the load succeeds, the field holds
  // kEnumValueNotFound and the name is logged. Code using such a field has to expect that value.
  const char* badName = R"(version=11;
class Mission { class Intel {}; class Vehicles { items=1; class Item0 { position[]={0,0,0}; id=0; side="EMPTY"; vehicle="Car"; special="SIDEWAYS"; }; }; };
)";
  ArcadeTemplate u;
  ASSERT_EQ(Load(badName, u), LSOK);
  EXPECT_EQ(u.emptyVehicles[0].special, kEnumValueNotFound);
  EXPECT_TRUE(log_.AnyContains("Unknown enum value SIDEWAYS"));

  const char* noIntel = "version=11;\nclass Mission { };\n";
  ArcadeTemplate v;
  EXPECT_EQ(Load(noIntel, v), LSNoEntry);
}

// A trigger without a class Effects is a trigger without effects: the mission loads, the trigger
// has the default effects and the rest of the record as read, and a save writes the class.
TEST_F(MissionFileTest, ATriggerWithoutEffectsLoadsWithTheDefaultOnes) {
  // The trigger without effects comes first, so the second one also shows that reading goes on
  // properly after the missing class.
  const char* noEffects = R"(version=11;
class Mission { class Intel {};
 class Sensors { items=2;
  class Item0 { position[]={4,0,4}; age="UNKNOWN"; activationBy="WEST"; expActiv="x = 1"; };
  class Item1 { position[]={8,0,8}; age="UNKNOWN"; class Effects { track="Track2"; }; }; }; };
)";
  ArcadeTemplate t;
  ASSERT_EQ(Load(noEffects, t), LSOK);
  ASSERT_EQ(t.triggers.Size(), 2);
  const ArcadeSensorInfo& bare = t.triggers[0];
  EXPECT_EQ(bare.activationBy, ASAWest);
  EXPECT_STREQ(bare.expActiv.CStr(), "x = 1");
  EXPECT_STREQ(bare.effects.condition.CStr(), "true");
  EXPECT_STREQ(bare.effects.sound.CStr(), "$NONE$");
  EXPECT_STREQ(bare.effects.track.CStr(), "$NONE$");
  EXPECT_EQ(bare.effects.titleType, TitleNone);
  EXPECT_STREQ(t.triggers[1].effects.track.CStr(), "Track2");

  const std::string saved = Save(t);
  // The search starts at class Sensors so that effects written for other records do not count, and
  // the second search starts past the first hit. Two hits mean that both triggers wrote the class.
  const size_t sensors = saved.find("class Sensors");
  ASSERT_NE(sensors, std::string::npos) << saved;
  const size_t first = saved.find("class Effects", sensors);
  ASSERT_NE(first, std::string::npos) << saved;
  EXPECT_NE(saved.find("class Effects", first + 1), std::string::npos) << saved;
  ArcadeTemplate u;
  ASSERT_EQ(Load(saved, u), LSOK);
  ASSERT_EQ(u.triggers.Size(), 2);
  EXPECT_STREQ(u.triggers[1].effects.track.CStr(), "Track2");
}

// A caller's archive keeps its own context after the sections were read with the reader's.
TEST_F(MissionFileTest, ReadingSectionsGivesTheCallersArchiveItsContextBack) {
  const std::string path = dir_.WriteFile("mission.sqm", kVersion11).string();
  MissionFileArchive file;
  ASSERT_TRUE(file.Open(path.c_str()));
  // Only the address matters: it serves as a context pointer that the reader could not produce by
  // itself.
  int mine = 0;
  file.Archive().SetParams(&mine);
  ArcadeTemplate t;
  MissionFileSections sections;
  sections.mission = &t;
  ASSERT_EQ(LoadMissionSections(file.Archive(), sections, true, true), LSOK);
  EXPECT_EQ(t.groups.Size(), 2);
  EXPECT_EQ(file.Archive().GetParams(), &mine);
}

// The text breaks off inside Intel, so parsing fails before any section is read. That differs from
// a missing record, where the part already read stays in the template.
TEST_F(MissionFileTest, UnparsableFilesLeaveTheTemplateAlone) {
  ArcadeTemplate t;
  t.intel.briefingName = "mine";
  EXPECT_EQ(Load("version=11; class Mission { class Intel { ", t), LSStructure);
  EXPECT_STREQ(t.intel.briefingName.CStr(), "mine");
}

// Each vehicle is named after its section, so a section read into the wrong template shows up at
// once. Files before version 7 share one root Intel, and later ones have their own in each
// section.
TEST_F(MissionFileTest, EveryVersionLoadsIntoTheFourSections) {
  const char* names[] = {"Mission", "Intro", "OutroWin", "OutroLoose"};
  for (int version : {6, 8, 9, 10, 11}) {
    std::string text = "version=" + std::to_string(version) + ";\n";
    if (version < 7) text += "class Intel { briefingName=\"Old\"; };\n";
    for (const char* name : names) {
      text += std::string("class ") + name + " {\n" + (version >= 7 ? " class Intel { briefingName=\"" + std::string(name) + "\"; };\n" : "") +
              " class Groups { items=1; class Item0 { side=\"WEST\"; class Vehicles { items=1; class Item0 {"
              " position[]={1,0,1}; id=4; side=\"WEST\"; vehicle=\"" + name + "\"; }; }; }; };\n};\n";
    }
    ArcadeTemplate t[4];
    MissionFileSections sections;
    sections.mission = &t[0];
    sections.intro = &t[1];
    sections.outroWin = &t[2];
    sections.outroLoose = &t[3];
    const std::string path = dir_.WriteFile("mission.sqm", text).string();
    ASSERT_EQ(LoadMissionFile(path.c_str(), sections, true, true), LSOK) << version;
    for (int i = 0; i < 4; i++) {
      ASSERT_EQ(t[i].groups.Size(), 1) << version << " " << names[i];
      EXPECT_STREQ(t[i].groups[0].units[0].vehicle.CStr(), names[i]) << version;
      EXPECT_STREQ(t[i].intel.briefingName.CStr(), version < 7 ? "Old" : names[i]) << version;
      // Each section counts for itself: id 4 gives 5 in all four templates.
      EXPECT_EQ(t[i].nextVehicleId, 5) << version;
    }
  }
}

// One past 2147483647 does not fit in an int, so the counters stay at the maximum. The smaller id
// 3, read afterwards, must not lower them again.
TEST_F(MissionFileTest, IdsAtTheLargestValueSaturateTheCounters) {
  const char* text = R"(version=11;
class Mission { class Intel {};
 class Groups { items=2;
  class Item0 { side="WEST"; class Vehicles { items=1; class Item0 { position[]={0,0,0}; id=2147483647; side="WEST"; vehicle="Soldier"; }; };
   class Waypoints { items=1; class Item0 { position[]={0,0,0}; synchronizations[]={2147483647}; class Effects {}; }; }; };
  class Item1 { side="WEST"; class Vehicles { items=1; class Item0 { position[]={0,0,0}; id=3; side="WEST"; vehicle="Soldier"; }; };
   class Waypoints { items=1; class Item0 { position[]={0,0,0}; synchronizations[]={2147483647}; class Effects {}; }; }; }; }; };
)";
  ArcadeTemplate t;
  ASSERT_EQ(Load(text, t), LSOK);
  EXPECT_EQ(t.nextVehicleId, INT32_MAX);
  EXPECT_EQ(t.nextSyncId, INT32_MAX);
  // With the checks the ids compact to 0 and 1.
  ArcadeTemplate checked;
  ASSERT_EQ(Load(text, checked, nullptr, false), LSOK);
  // Numbers are handed out by the size of the old id and not by file order: 3 becomes 0 and
  // 2147483647 becomes 1, although its group comes first. Both waypoints share one synchronisation
  // id, so they use up a single number.
  EXPECT_EQ(checked.groups[0].units[0].id, 1);
  EXPECT_EQ(checked.groups[1].units[0].id, 0);
  EXPECT_EQ(checked.groups[0].waypoints[0].synchronizations[0], 0);
  EXPECT_EQ(checked.nextVehicleId, 2);
  EXPECT_EQ(checked.nextSyncId, 1);
}

}  // namespace
