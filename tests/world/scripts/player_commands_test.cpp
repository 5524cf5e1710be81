// Player and control commands on the sample island's object mission: a unit's place in its
// formation, one unit controlled from another's, the playable roles a script offers, the
// session's players on a side and the unique ids of the units' players.

#include <string>
#include <vector>

#include "script_commands/conversions/argument_conversions.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/scripts/object_commands_fixture.hpp"

namespace object_commands_test {
namespace {

// What the control and role commands ask of the session.
class ControlSession : public RecordingSession {
public:
  void AskRemoteControlled(Person* controller, AIBrain* unit) override { asks.push_back({controller, unit}); }
  void AddPlayableUnit(Person* person) override { playable.push_back(person); }
  int PlayersOnSide(int side) const override { return 10 * side + 1; }
  struct Ask {
    Person* controller;
    AIBrain* unit;
  };
  std::vector<Ask> asks;
  std::vector<Person*> playable;
};

// The session's players: 3 plays at this machine (or 1, no player, which has a record here).
class TwoPlayerRecords : public PlayerRecords {
public:
  TwoPlayerRecords() {
    local.uid = "1100";
    remote.uid = "7700";
    none.uid = "0001";
  }
  const PlayerIdentityRecord* FindPlayerRecord(int player) const override {
    return player == 3 ? &local : player == 7 ? &remote : player == 1 ? &none : nullptr;
  }
  int LocalPlayerId() const override { return localId; }
  int localId = 3;
  PlayerIdentityRecord local, remote, none;
};

class PlayerCommands : public ObjectCommandsTest {
protected:
  void SetUp() override {
    ObjectCommandsTest::SetUp();
    SetNetworkManager(&control_);
  }
  void TearDown() override {
    SetNetworkManager(&session_);
    ObjectCommandsTest::TearDown();
  }
  std::string Str(const std::string& text) { return Value(text).GetString().CStr(); }
  AIBrain* BrainOf(const char* name) { return DynCast<EntityAI>(Named(name))->CommanderUnit(); }

  ControlSession control_;
};

// A unit's formation place as [x, y, height above the ground]; [] for what has no AI unit.
TEST_F(PlayerCommands, FormationPositionAboveTheSurface) {
  Value("g = createGroup west");
  Value("lead = g createUnit [\"SampleSoldier\", [1600, 2400], [], 0, \"CAN_COLLIDE\"]");
  Value("two = g createUnit [\"SampleSoldier\", [1610, 2395], [], 0, \"CAN_COLLIDE\"]");
  AIUnit* two = GetUnitFromValue(Value("two"));
  ASSERT_NE(two, nullptr);
  const Vector3 place = two->GetFormationPosition();
  const std::vector<float> read = Numbers("formationPosition two");
  ASSERT_EQ(read.size(), 3u);
  EXPECT_FLOAT_EQ(read[0], place.x);
  EXPECT_FLOAT_EQ(read[1], place.z);
  EXPECT_NEAR(read[2], place.y - TheLandscape->SurfaceYAboveWater(place.x, place.z), 1e-3f);
  EXPECT_GT(TheLandscape->SurfaceYAboveWater(place.x, place.z), 1.0f) << "the island's ground lies above 0 here";
  EXPECT_EQ(Run("formationPosition objNull"), "[]");
  EXPECT_EQ(Run("formationPosition car2"), "[]") << "an empty car has no unit";
}

// remoteControl links a local unit to its controller and marks him; a marked controller takes
// no second unit; objNull undoes it; a unit kept elsewhere is asked of its owner, unmarked.
TEST_F(PlayerCommands, RemoteControlLinksAndMarks) {
  AIBrain* w1 = BrainOf("w1");
  AIBrain* east = BrainOf("east1");
  AIBrain* truck = BrainOf("truck1");
  ASSERT_TRUE(w1 && east && truck);
  Run("w1 remoteControl east1");
  EXPECT_EQ(east->GetRemoteController(), Named("w1"));
  EXPECT_TRUE(w1->IsRemoteControlling());
  EXPECT_FALSE(east->IsRemoteControlling());
  Run("w1 remoteControl truck1");
  EXPECT_EQ(truck->GetRemoteController(), nullptr) << "w1 already controls a unit";
  Run("objNull remoteControl east1");
  EXPECT_EQ(east->GetRemoteController(), nullptr);
  EXPECT_FALSE(w1->IsRemoteControlling());
  Run("w1 remoteControl car2; car2 remoteControl east1");
  EXPECT_FALSE(w1->IsRemoteControlling()) << "an empty car is no unit to control";
  EXPECT_EQ(east->GetRemoteController(), nullptr) << "nor a controller";
  EXPECT_TRUE(control_.asks.empty());

  Named("east1")->SetLocal(false);
  Run("w1 remoteControl east1");
  ASSERT_EQ(control_.asks.size(), 1u);
  EXPECT_EQ(control_.asks[0].controller, Named("w1"));
  EXPECT_EQ(control_.asks[0].unit, east);
  EXPECT_EQ(east->GetRemoteController(), nullptr) << "its owner links it";
  EXPECT_FALSE(w1->IsRemoteControlling());
}

// setPlayable offers persons only.
TEST_F(PlayerCommands, SetPlayableOffersPersons) {
  Run("setPlayable w1; setPlayable car1; setPlayable objNull");
  ASSERT_EQ(control_.playable.size(), 1u);
  EXPECT_EQ(control_.playable[0], Named("w1"));
}

// playersNumber asks the session of the side.
TEST_F(PlayerCommands, PlayersNumberAsksTheSessionOfTheSide) {
  EXPECT_EQ(Run("[playersNumber east, playersNumber west, playersNumber civilian, playersNumber sideEnemy]"), "[1,11,31,51]");
}

// getPlayerUID: the unique id of the player at this machine for his person, of a remote player
// for the person he plays; "" for AI units, for player id 1 and without the session's records.
TEST_F(PlayerCommands, PlayerUniqueIds) {
  TwoPlayerRecords records;
  PlayerRecords* previous = SetPlayerRecords(&records);
  Run("selectPlayer east1");
  EXPECT_EQ(Str("getPlayerUID east1"), "1100");
  EXPECT_EQ(Str("getPlayerUID w1"), "");
  auto* remote = DynCast<Person>(Named("w1"));
  remote->SetLocal(false);
  remote->SetRemotePlayer(7);
  EXPECT_EQ(Str("getPlayerUID w1"), "7700");
  records.localId = 1;
  EXPECT_EQ(Str("getPlayerUID east1"), "") << "player 1 is no player";
  remote->SetRemotePlayer(9);
  EXPECT_EQ(Str("getPlayerUID w1"), "") << "a player the session does not know";
  EXPECT_EQ(Str("getPlayerUID car2"), "");
  remote->SetRemotePlayer(Person::kNoRemotePlayer);
  SetPlayerRecords(previous);
  EXPECT_EQ(Str("getPlayerUID east1"), "") << "no session";
}

}  // namespace
}  // namespace object_commands_test
