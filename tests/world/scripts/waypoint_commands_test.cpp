// The waypoint commands on the sample island's object mission, run in a dedicated server's
// frames: waypoints added, inserted, read and set through every field, deleted under a group's
// running mission, copied, locked, and synchronised with waypoints and triggers, each change of
// a record told to a session of the test's own.

#include <string>
#include <vector>

#include "mission/arcade_enums.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/world/scripts/object_commands_fixture.hpp"

namespace object_commands_test {
namespace {

// What the commands tell the session of waypoint lists, in order ("create 1", "update 0",
// "delete 2 of 3": the index and the count the list still had, "copy").
class WaypointSession : public RecordingSession {
public:
  void WaypointCreate(AIGroup*, int index, const WaypointInfo&) override { sent.push_back("create " + std::to_string(index)); }
  void WaypointUpdate(AIGroup*, int index, const WaypointInfo&) override { sent.push_back("update " + std::to_string(index)); }
  void WaypointDelete(AIGroup* group, int index, const WaypointInfo&) override {
    sent.push_back("delete " + std::to_string(index) + " of " + std::to_string(group->WaypointCount()));
  }
  void WaypointsCopy(AIGroup*, AIGroup*) override { sent.push_back("copy"); }
  std::vector<std::string> sent;
};

class WaypointCommands : public ObjectCommandsTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ObjectCommandsTest::SetUp());
    SetNetworkManager(&waypoints_);
  }
  void TearDown() override {
    SetNetworkManager(&session_);
    ObjectCommandsTest::TearDown();
  }
  AIGroup* GroupOf(const std::string& text) { return GetGroupFromValue(Value(text)); }
  // Waypoints added to the group in the variable until it has `count`, each 20 m further east.
  void FillTo(const char* group, int count) {
    while (GroupOf(group)->WaypointCount() < count) {
      const int n = GroupOf(group)->WaypointCount();
      Run(std::string(group) + " addWaypoint [[" + std::to_string(1600 + 20 * n) + ", 2300], 0]");
    }
  }
  std::string Synchronizations(const std::string& waypoint) {
    AIGroup* group = nullptr;
    int index = -1;
    const GroupWaypoint* w = GetWaypointFromValue(Value(waypoint), nullptr, group, index);
    if (!w) return "none";
    std::string text;
    for (int i = 0; i < w->synchronizations.Size(); i++) text += (i ? "," : "") + std::to_string(w->synchronizations[i]);
    return text;
  }

  WaypointSession waypoints_;
};

// addWaypoint: index 0 inserts first, an index at or past the end or negative appends, a half
// rounds to the even neighbour; four elements report DIM (4, 3), a null group gives [grpNull, -1].
TEST_F(WaypointCommands, AddWaypointInsertsAppendsAndRefuses) {
  Value("g = group w1");
  AIGroup* g = GroupOf("g");
  ASSERT_NE(g, nullptr);
  FillTo("g", 2);
  waypoints_.sent.clear();
  struct Case {
    const char* index;  // the third element, or empty for none
    int expected;       // -1: the count before
  };
  const Case cases[] = {{"", -1}, {"0", 0}, {"99", -1}, {"-1", -1}, {"0.5", 0}, {"1.5", 2}};
  for (const Case& c : cases) {
    const int before = g->WaypointCount();
    const std::string third = *c.index ? std::string(", ") + c.index : "";
    const std::string text = "w = g addWaypoint [[1700, 2350], 0" + third + "]; [(w select 0) == g, w select 1]";
    const int expected = c.expected < 0 ? before : c.expected;
    EXPECT_EQ(Run(text), "[true," + std::to_string(expected) + "]") << text;
    EXPECT_EQ(g->WaypointCount(), before + 1) << text;
    EXPECT_EQ(Run("getWPPos w"), "[1700,2350,0]") << text;
    EXPECT_EQ(waypoints_.sent.back(), "create " + std::to_string(expected)) << text;
  }
  const int count = g->WaypointCount();
  EXPECT_EQ(Run("g addWaypoint [[1700, 2350], 0, 1, 2]"), "error 22");
  EXPECT_NE(std::string(GGameState().GetLastErrorText().CStr()).find("4 elements provided, 3 expected"),
            std::string::npos)
      << GGameState().GetLastErrorText().CStr();
  EXPECT_EQ(Run("g addWaypoint [[1700, 2350], 0, \"1\"]"), "error 20");
  EXPECT_EQ(Run("grpNull addWaypoint [[1700, 2350], 0]"), "[<NULL-group>,-1]");
  EXPECT_EQ(g->WaypointCount(), count);
  EXPECT_EQ(waypoints_.sent.size(), std::size(cases));
}

// A new waypoint's fields, each setter read back through its getter and sent once; a name no
// table has is refused and the field kept, unsent; a value that names no waypoint reads as the
// defaults and changes nothing.
TEST_F(WaypointCommands, FieldsReadBackAsSetAndEachChangeIsSent) {
  Value("g = group w1; w = g addWaypoint [[1700, 2350], 0]");
  AIGroup* g = GroupOf("g");
  ASSERT_NE(g, nullptr);
  const int i = g->WaypointCount() - 1;
  const struct {
    const char* get;
    const char* fresh;
  } defaults[] = {{"waypointType w", "\"MOVE\""},          {"waypointShow w", "\"EASY\""},
                  {"waypointStatements w", "[\"true\",\"\"]"}, {"waypointCombatMode w", "\"NO CHANGE\""},
                  {"waypointFormation w", "\"NO CHANGE\""}, {"waypointSpeed w", "\"UNCHANGED\""},
                  {"waypointBehaviour w", "\"UNCHANGED\""}, {"waypointHousePosition w", "-1"},
                  {"waypointTimeout w", "[0,0,0]"},         {"waypointCompletionRadius w", "0"},
                  {"waypointDescription w", "\"\""},        {"waypointVisible w", "true"},
                  {"waypointAttachedVehicle w", "<NULL-object>"}};
  for (const auto& d : defaults) EXPECT_EQ(Run(d.get), d.fresh) << d.get;

  waypoints_.sent.clear();
  const struct {
    const char* set;
    const char* get;
    const char* expected;
  } cases[] = {
      {"w setWaypointType \"hold\"", "waypointType w", "\"HOLD\""},
      {"w setWaypointCombatMode \"red\"", "waypointCombatMode w", "\"RED\""},
      {"w setWaypointFormation \"stag column\"", "waypointFormation w", "\"STAG COLUMN\""},
      {"w setWaypointSpeed \"full\"", "waypointSpeed w", "\"FULL\""},
      {"w setWaypointBehaviour \"stealth\"", "waypointBehaviour w", "\"STEALTH\""},
      {"w showWaypoint \"always\"", "waypointShow w", "\"ALWAYS\""},
      {"w setWaypointDescription \"Bridge\"", "waypointDescription w", "\"Bridge\""},
      {"w setWaypointScript \"find.sqs\"", "waypointScript w", "\"find.sqs\""},
      {"w setWaypointStatements [\"alive w1\", \"x = 1\"]", "waypointStatements w", "[\"alive w1\",\"x = 1\"]"},
      {"w setWaypointTimeout [5, 10, 7]", "waypointTimeout w", "[5,10,7]"},
      {"w setWaypointHousePosition 2.5", "waypointHousePosition w", "2"},
      {"w setWaypointCompletionRadius 30", "waypointCompletionRadius w", "30"},
      {"w setWaypointVisible false", "waypointVisible w", "false"},
      {"w waypointAttachVehicle car2", "waypointAttachedVehicle w == car2", "true"},
      {"w waypointAttachObject 1234.4", "w waypointAttachObject objNull; 0", "0"},
      {"w setWPPos [1750, 2380]", "getWPPos w", "[1750,2380,0]"},
      {"w setWaypointPosition [[1760, 2390], 0]", "waypointPosition w", "[1760,2390,0]"},
  };
  for (const auto& c : cases) {
    const size_t before = waypoints_.sent.size();
    EXPECT_EQ(Run(c.set), "<null>") << c.set;
    EXPECT_EQ(Run(c.get), c.expected) << c.set;
    ASSERT_EQ(waypoints_.sent.size(), before + 1) << c.set;
    EXPECT_EQ(waypoints_.sent.back(), "update " + std::to_string(i)) << c.set;
  }
  EXPECT_EQ(g->GetWaypoint(i).type, ACHOLD);
  EXPECT_EQ(g->GetWaypoint(i).idObject, 1234);

  // Refused: names outside the tables, wrong arrays; none is sent.
  waypoints_.sent.clear();
  for (const char* text : {"w setWaypointType \"FLY\"", "w setWaypointCombatMode \"PURPLE\"",
                           "w setWaypointFormation \"CIRCLE\"", "w showWaypoint \"SOMETIMES\"",
                           "w setWaypointStatements [\"true\"]", "w setWaypointTimeout [1, 2, \"3\"]",
                           "w setWaypointPosition [[1, 2], 0, 3]"}) {
    Run(text);
  }
  EXPECT_TRUE(waypoints_.sent.empty());
  EXPECT_EQ(Run("[waypointType w, waypointCombatMode w, waypointFormation w, waypointShow w, waypointTimeout w]"),
            "[\"HOLD\",\"RED\",\"STAG COLUMN\",\"ALWAYS\",[5,10,7]]");

  // Values that name no waypoint.
  for (const char* none : {"[g, 99]", "[grpNull, 0]", "[g, -1]"}) {
    const std::string v(none);
    EXPECT_EQ(Run("[waypointType " + v + ", waypointHousePosition " + v + ", waypointVisible " + v +
                  ", waypointStatements " + v + ", getWPPos " + v + "]"),
              "[\"\",-1,0,[\"\",\"\"],[0,0,0]]")
        << none;
    Run(v + " setWaypointType \"MOVE\"");
  }
  EXPECT_TRUE(waypoints_.sent.empty());
  EXPECT_EQ(Run("getWPPos [g]"), "error 1");
  EXPECT_EQ(Run("waypointType [g]"), "error 22");
}

// getWPPos gives the map coordinates with 0 for the height, on a hill too.
TEST_F(WaypointCommands, PositionsReadWithoutTheirHeight) {
  Value("g = group w1; w = g addWaypoint [[1520, 2210, 40], 0]");
  AIGroup* g = GroupOf("g");
  ASSERT_NE(g, nullptr);
  EXPECT_GT(g->GetWaypoint(g->WaypointCount() - 1).position.y, 30.0f);
  EXPECT_EQ(Run("getWPPos w"), "[1520,2210,0]");
}

// Deleting under the group's mission: the message goes first (the record still listed); the
// current waypoint deleted keeps the index, an earlier one lowers it, a later one leaves it.
TEST_F(WaypointCommands, DeletingKeepsTheMissionOnItsWaypoint) {
  Value("g = group w1");
  AIGroup* g = GroupOf("g");
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->GetMissionFSM(), nullptr) << "the mission's groups run their waypoints";
  FillTo("g", 6);
  Run("g setCurrentWaypoint [g, 3]");
  ASSERT_EQ(Run("currentWaypoint g"), "3");
  // Another group's waypoint is not this group's to go to.
  Run("g setCurrentWaypoint [group car1, 0]");
  EXPECT_EQ(Run("currentWaypoint g"), "3");

  waypoints_.sent.clear();
  const Vector3 fourth = g->GetWaypoint(4).position;
  Run("deleteWaypoint [g, 3]");
  EXPECT_EQ(Run("currentWaypoint g"), "3");
  EXPECT_EQ(g->GetWaypoint(3).position, fourth);
  Run("deleteWaypoint [g, 0]");
  EXPECT_EQ(Run("currentWaypoint g"), "2");
  Run("deleteWaypoint [g, 3]");
  EXPECT_EQ(Run("currentWaypoint g"), "2");
  EXPECT_EQ(waypoints_.sent, (std::vector<std::string>{"delete 3 of 6", "delete 0 of 5", "delete 3 of 4"}));
  EXPECT_EQ(g->WaypointCount(), 3);

  waypoints_.sent.clear();
  EXPECT_EQ(Run("deleteWaypoint [g, 3]; deleteWaypoint [grpNull, 0]"), "<null>");
  EXPECT_EQ(Run("deleteWaypoint [g]"), "error 22");
  EXPECT_EQ(Run("deleteWaypoint [g, \"0\"]"), "error 20");
  EXPECT_TRUE(waypoints_.sent.empty());
  EXPECT_EQ(g->WaypointCount(), 3);
  EXPECT_EQ(Run("count waypoints g"), "3");
  EXPECT_EQ(Run("[count waypoints grpNull, currentWaypoint grpNull]"), "[0,-1]");
}

// copyWaypoints replaces the target's list with copies under the target's ids, its mission at
// waypoint 1; a null group on either side does nothing and sends nothing. lockWp counts.
TEST_F(WaypointCommands, CopyingAndLocking) {
  Value("a = group w1; b = group car1");
  AIGroup* a = GroupOf("a");
  AIGroup* b = GroupOf("b");
  ASSERT_TRUE(a && b);
  FillTo("a", 4);
  waypoints_.sent.clear();
  Run("b copyWaypoints a");
  ASSERT_EQ(b->WaypointCount(), 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(b->GetWaypoint(i).position, a->GetWaypoint(i).position) << i;
  if (b->GetMissionFSM()) {
    EXPECT_EQ(Run("currentWaypoint b"), "1");
  }
  EXPECT_EQ(waypoints_.sent, std::vector<std::string>{"copy"});
  Run("b copyWaypoints grpNull; grpNull copyWaypoints a");
  EXPECT_EQ(waypoints_.sent.size(), 1u);
  EXPECT_EQ(b->WaypointCount(), 4);

  Run("a lockWp true; a lockWp true; w1 lockWp false");
  EXPECT_EQ(a->GetLocksWP(), 1);
  EXPECT_TRUE(waypoints_.sent.size() == 1u) << "the group's progress stays on this machine";
}

// Synchronising a waypoint again undoes the waypoint links it made (in both waypoints, the
// record emptied) and keeps its trigger links; a trigger synchronised again drops its earlier
// records on both ends; malformed lists change nothing; past the table's bound one line is
// reported and nothing is made.
TEST_F(WaypointCommands, SynchronisationsReplaceTheLinksTheyMadeBefore) {
  Value("g1 = group w1; g2 = group car1; g3 = group east1; t = createTrigger [\"EmptyDetector\", [1500, 2200]]");
  for (const char* g : {"g1", "g2", "g3"}) FillTo(g, 2);
  Detector* t = DynCast<Detector>(GetObjectFromValue(Value("t")));
  ASSERT_NE(t, nullptr);
  AIModuleTables& tables = GAIModuleTables();
  const int base = tables.synchronized.Size();
  const auto id = [base](int k) { return std::to_string(base + k); };

  Run("[g1, 1] synchronizeWaypoint [[g2, 1]]");
  EXPECT_EQ(Synchronizations("[g1, 1]"), id(0));
  EXPECT_EQ(Synchronizations("[g2, 1]"), id(0));
  ASSERT_EQ(tables.synchronized.Size(), base + 1);
  ASSERT_EQ(tables.synchronized[base].groups.Size(), 2);
  EXPECT_EQ(tables.synchronized[base].groups[0].group.GetLink(), GroupOf("g2"));
  EXPECT_EQ(tables.synchronized[base].groups[1].group.GetLink(), GroupOf("g1"));

  Run("t synchronizeTrigger [[g1, 1]]");
  EXPECT_EQ(Synchronizations("[g1, 1]"), id(0) + "," + id(1));
  ASSERT_EQ(t->GetSynchronizations().Size(), 1);
  EXPECT_EQ(t->GetSynchronizations()[0], base + 1);

  // A mission's trigger record over two groups' waypoints, this one's group second: a trigger
  // link all the same.
  {
    SynchronizedItem shared;
    SynchronizedGroup first, second;
    first.group = GroupOf("g2");
    second.group = GroupOf("g1");
    shared.groups.Add(first);
    shared.groups.Add(second);
    SynchronizedSensor sensor;
    sensor.sensor = SoftLink<Object>(t);
    shared.sensors.Add(sensor);
    tables.synchronized.Add(shared);
    GroupOf("g1")->Waypoint(0).synchronizations.Add(base + 2);
  }
  Run("[g1, 0] synchronizeWaypoint []");
  EXPECT_EQ(Synchronizations("[g1, 0]"), id(2));
  EXPECT_EQ(tables.synchronized[base + 2].groups.Size(), 2);
  tables.synchronized[base + 2] = SynchronizedItem();
  GroupOf("g1")->Waypoint(0).synchronizations.Clear();

  waypoints_.sent.clear();
  Run("[g1, 1] synchronizeWaypoint [[g3, 1], [grpNull, 0], [g3, 9]]");
  EXPECT_EQ(Synchronizations("[g1, 1]"), id(1) + "," + id(3));
  EXPECT_EQ(Synchronizations("[g2, 1]"), "");
  EXPECT_EQ(Synchronizations("[g3, 1]"), id(3));
  EXPECT_EQ(tables.synchronized[base].groups.Size(), 0);
  EXPECT_EQ(tables.synchronized[base + 1].sensors.Size(), 1) << "the trigger's link stays";
  // The old partner, the new one, then the waypoint itself.
  EXPECT_EQ(waypoints_.sent, (std::vector<std::string>{"update 1", "update 1", "update 1"}));

  // The trigger's OBJECT form of synchronizeWaypoint is synchronizeTrigger.
  Run("t synchronizeWaypoint [[g2, 1]]");
  EXPECT_EQ(Synchronizations("[g1, 1]"), id(3));
  EXPECT_EQ(Synchronizations("[g2, 1]"), id(4));
  EXPECT_EQ(tables.synchronized[base + 1].sensors.Size(), 0);
  EXPECT_EQ(tables.synchronized[base + 1].groups.Size(), 0);
  ASSERT_EQ(t->GetSynchronizations().Size(), 1);
  EXPECT_EQ(t->GetSynchronizations()[0], base + 4);

  // Malformed: the whole list is checked before anything changes.
  EXPECT_EQ(Run("[g1, 1] synchronizeWaypoint [[g3, 1], 5]"), "error 20");
  EXPECT_EQ(Run("t synchronizeTrigger [[g3, 1], [g3]]"), "error 22");
  EXPECT_EQ(Run("[g1] synchronizeWaypoint [[g3, 1]]"), "error 22");
  EXPECT_EQ(Synchronizations("[g1, 1]"), id(3));
  EXPECT_EQ(tables.synchronized.Size(), base + 5);

  // The table's bound.
  while (tables.synchronized.Size() < kMaxSynchronizationId) tables.synchronized.Add(SynchronizedItem());
  test_support::RecordingFrameFunctions log;
  Run("[g2, 0] synchronizeWaypoint [[g3, 0]]");
  EXPECT_EQ(tables.synchronized.Size(), kMaxSynchronizationId);
  EXPECT_EQ(Synchronizations("[g3, 0]"), "");
  std::vector<std::string> lines = log.Logs();
  for (const std::string& r : log.Reports()) lines.push_back(r);
  EXPECT_EQ(lines.size(), 1u);
}

// The effect commands reach a waypoint's effects through its value.
TEST_F(WaypointCommands, EffectCommandsSetAWaypointsEffects) {
  Value("g = group w1; w = g addWaypoint [[1700, 2350], 0]");
  AIGroup* g = GroupOf("g");
  ASSERT_NE(g, nullptr);
  Run("w setTitleEffect [\"TEXT\", \"PLAIN DOWN\", \"Hello\"]; w setSoundEffect [\"Alarm\", \"\", \"\", \"\"];"
      "w setMusicEffect \"Track1\"; w setEffectCondition \"alive w1\"");
  const ArcadeEffects& e = g->GetWaypoint(g->WaypointCount() - 1).effects;
  EXPECT_EQ(e.titleType, TitleText);
  EXPECT_EQ(e.titleEffect, TitPlainDown);
  EXPECT_STREQ(e.title.CStr(), "Hello");
  EXPECT_STREQ(e.sound.CStr(), "Alarm");
  EXPECT_STREQ(e.track.CStr(), "Track1");
  EXPECT_STREQ(e.condition.CStr(), "alive w1");
  EXPECT_EQ(Run("[g, 99] setMusicEffect \"Track2\""), "<null>");
}

}  // namespace
}  // namespace object_commands_test

namespace object_commands_test {
namespace {

// The world's save keeps what the commands made: the waypoints with their fields, their
// synchronisation records and the markers.
TEST_F(WaypointCommands, ASaveAndLoadKeepTheWaypointsTheirSynchronisationsAndTheMarkers) {
  Value("g = group w1; a = g addWaypoint [[1700, 2350], 0]; a setWaypointType 'hold';"
        "a setWaypointStatements ['true', 'x = 1']; b = (group car1) addWaypoint [[1720, 2350], 0];"
        "a synchronizeWaypoint [b]; createMarker ['goal', [1710, 2170]]; 'goal' setMarkerShape 'ellipse';"
        "'goal' setMarkerDir 370; 'goal' setMarkerAlpha 0.5");
  const std::string index = Run("a select 1");
  const std::string id = Synchronizations("a");
  ASSERT_FALSE(id.empty());
  const std::string path = (dir_.Path() / "commands.fps").string();
  ASSERT_TRUE(world_->Save(path.c_str()));
  Run("deleteMarkerLocal 'goal'; deleteWaypoint a; [group car1, 0] synchronizeWaypoint []");
  ASSERT_EQ(world_->Load(path.c_str(), false), 0);

  const std::string a = "[group w1, " + index + "]";
  EXPECT_EQ(Run("[waypointType " + a + ", waypointStatements " + a + ", getWPPos " + a + "]"),
            "[\"HOLD\",[\"true\",\"x = 1\"],[1700,2350,0]]");
  EXPECT_EQ(Run("[markerShape 'goal', markerDir 'goal', markerAlpha 'goal', markerPos 'goal']"),
            "[\"ELLIPSE\",370,0.5,[1710,2170,0]]");
  EXPECT_EQ(Synchronizations(a), id);
  const SynchronizedItem& record = GAIModuleTables().synchronized[std::stoi(id)];
  ASSERT_EQ(record.groups.Size(), 2);
  EXPECT_EQ(record.groups[0].group.GetLink(), GroupOf("group car1"));
  EXPECT_EQ(record.groups[1].group.GetLink(), GroupOf("group w1"));
}

}  // namespace
}  // namespace object_commands_test

namespace object_commands_test {
namespace {

// A trigger made in the mission's world: attaching a vehicle of the mission's vehicle list makes
// it the source, detaching a VEHICLE trigger leaves it none; a type no table has keeps the old.
TEST_F(WaypointCommands, TriggersAttachTheMissionsVehicles) {
  Value("t = createTrigger ['EmptyDetector', [1500, 2200]]");
  Detector* t = DynCast<Detector>(GetObjectFromValue(Value("t")));
  ASSERT_NE(t, nullptr);
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  int listed = -1;
  for (int i = 0; i < vehicles.Size(); i++) {
    if (vehicles[i].GetLink() == Named("car2")) listed = i;
  }
  ASSERT_GE(listed, 0) << "the mission lists its vehicles by id";
  Run("t setTriggerActivation ['WEST', 'PRESENT', true]; t triggerAttachVehicle [car2]");
  EXPECT_EQ(Run("triggerActivation t"), "[\"VEHICLE\",\"PRESENT\",true]");
  EXPECT_EQ(t->GetAssignedVehicle(), listed);
  EXPECT_EQ(Run("triggerAttachedVehicle t == car2"), "true");
  Run("t triggerAttachVehicle []");
  EXPECT_EQ(Run("triggerActivation t"), "[\"NONE\",\"PRESENT\",true]");
  Run("t setTriggerType 'END2'; t setTriggerType 'LOSE'");
  EXPECT_EQ(Run("triggerType t"), "\"END2\"");
}

}  // namespace
}  // namespace object_commands_test
