/*
 * Drives the server side of a network session in one process and checks, message by message, how
 * it reacts to client state reports, departures and signature time-outs. JoinServer records
 * outgoing messages in a fake transport and notes its overridden session steps beside them, so a
 * test can compare one ordered log. The fixture puts four players at different stages of a running
 * mission, and each test sets any further state directly before making the call under test.
 * Connect and disconnect handlers write script globals, which are read back as text. The tests at
 * the end exercise the signature deadlines alone, without a server.
 */
#include "session/network_server.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "mission/mission_state.hpp"
#include "script/evaluator/game_state.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The in-process server with the session's own steps written into the same log as the sent
// messages, so that the whole reaction reads in order.
class JoinServer : public NetworkServer {
public:
  // wire is a member of this class and so is built after the base. The base may keep the reference
  // it gets here but must not send through it while it is being constructed.
  JoinServer() : NetworkServer(wire) {}

  // "to:type:payload" of each message, and "hook:name:player" of each session step.
  std::vector<std::string> Log() const {
    // Merges two lists by position: a hook stored with number n is printed after the first n
    // messages. In the first test two state messages go out before the clear step, so it is stored
    // with 2 and appears third.
    std::vector<std::string> log;
    size_t hook = 0;
    // The loop runs one past the last message so that hooks recorded after the final send are
    // still printed; the break below then keeps that extra round from reading wire.sent out of
    // range.
    for (size_t i = 0; i <= wire.sent.size(); i++) {
      while (hook < hooks.size() && hooks[hook].first == i) log.push_back(hooks[hook++].second);
      if (i == wire.sent.size()) break;
      const InProcessServerTransport::Sent& s = wire.sent[i];
      std::string line = std::to_string(s.to) + ":" + std::to_string(s.message.type) + ":";
      if (s.message.type == NMTPlayerClientState) {
        line += std::to_string(s.message.player) + "=" + NetworkClientStateName(s.message.state);
      } else if (s.message.type == NMTNetworkCommand) {
        line += std::to_string(s.message.command) + "=" + s.message.payload;
      } else {
        line += s.message.payload;
      }
      if (!s.guaranteed) line += " (not guaranteed)";
      log.push_back(line);
    }
    return log;
  }
  // Both lists must be emptied together, because a hook's position is an index into wire.sent. A
  // hook kept from before would appear in the wrong place or not at all.
  void ClearLog() {
    wire.sent.clear();
    hooks.clear();
  }

  InProcessServerTransport wire;
  // The first part is the number of messages already sent when the step ran, the second the
  // finished log text. Positions never decrease within the list, which the merge in Log relies on.
  std::vector<std::pair<size_t, std::string>> hooks;

protected:
  // The clocks are fixed so that results can be compared exactly: 50000 returns as gameStart and,
  // with 10000 added, as nextCheck, while 123456 returns as the mission time told to a player
  // logging in.
  int64_t NowMs() const override { return 50000; }
  int64_t MissionTimeMs() const override { return 123456; }
  std::string GameDateTime() const override { return "2035-06-05 14:30"; }
  void ClearSentState(int player) override { Hook("clear", player); }
  void PrepareUnits(int player) override { Hook("prepare", player); }
  NetworkServerMessage RebuildCreateMessage(const NetworkServerObject& object) override {
    // Works on a copy, so the stored create message stays as it was. The added word shows in the
    // log which creations were rebuilt and which were sent as stored.
    NetworkServerMessage m = object.create;
    m.payload += " now";
    return m;
  }

private:
  void Hook(const char* name, int player) {
    hooks.emplace_back(wire.sent.size(), std::string("hook:") + name + ":" + std::to_string(player));
  }
};

// The type decides whether an update is sent: the payloads are filled in even for NMTNone, yet no
// such update appears in the expected log. The defaults therefore make an object that has a create
// message and nothing more.
NetworkServerObject Object(const char* id, int type, int update = NMTNone, int position = NMTNone) {
  NetworkServerObject o;
  o.id = id;
  o.create.type = type;
  o.create.payload = id;
  o.updates[0].type = update;
  o.updates[0].payload = std::string(id) + " update";
  o.updates[1].type = position;
  o.updates[1].payload = std::string(id) + " position";
  return o;
}

class NetworkServerTest : public ::testing::Test {
protected:
  NetworkServerTest() {
    // States are assigned directly here, not through ChangeClientState, so nothing is announced
    // and each test starts with an empty log.
    server.SetServerState(NSSPlaying);
    server.missionFile = "mpmissions\\__cur_mp.sara.tbo";
    server.AddPlayer(kHostPlayerId, "Host").state = NCSBriefingRead;
    server.AddPlayer(5, "Other").state = NCSBriefingRead;
    server.AddPlayer(9, "Lobby").state = NCSCreated;  // not told anything yet
    server.AddPlayer(7, "Joiner").state = NCSLoggedIn;
    NetworkPlayerRole rifleman;
    rifleman.index = 3;
    rifleman.side = 1;
    // Ties the role to the joining player; its side 1 and index 3 are what the score table must
    // show once he has read the briefing.
    rifleman.player = 7;
    rifleman.name = "Rifleman";
    server.roles.push_back(rifleman);
    // In creation order, AI structure interleaved with ordinary objects.
    server.objects = {Object("car", 66, 67, 70),  Object("unit", NMTCreateAIUnit), Object("west", NMTCreateAICenter),
                      Object("alpha", NMTCreateAIGroup), Object("tower", 66, NMTNone, 70),
                      Object("alpha1", NMTCreateAISubgroup), Object("brain", NMTCreateAIBrain),
                      Object("agent", NMTCreateAIAgent)};
    NetworkServerMessage delayed;
    delayed.type = 10;
    delayed.payload = "late";
    server.delayedMessages.push_back(delayed);
  }
  // The script state is shared by the whole process, so the handlers' variables are unset after
  // each test. Otherwise a value left by one test could satisfy or spoil a check in the next.
  ~NetworkServerTest() override { GGameState().Execute("userSeen = nil; userLeft = nil"); }

  // Compares values in their script text form: strings come back with their quotes, as in
  // "\"Joiner\"", and an unset variable reads as any.
  static std::string Global(const char* name) { return GGameState().Evaluate(name).GetText().CStr(); }

  test_support::RecordingFrameFunctions log_;
  JoinServer server;
};

TEST_F(NetworkServerTest, PlayerJoiningARunningGameIsBroughtUpToDateInOrder) {
  server.onUserConnected = "userSeen = [_id, _uid, _name]";
  server.onUserDisconnected = "userLeft = _name";

  // Player 9 is still at NCSCreated and hears nothing. Player 7 is not told of its own state but
  // does receive its own identity.
  EXPECT_EQ(server.ChangeClientState(7, NCSMissionAsked), NCSMissionAsked);
  EXPECT_EQ(server.Log(), (std::vector<std::string>{
                              "2:6:7=MISSION ASKED", "5:6:7=MISSION ASKED", "hook:clear:7",
                              "2:2:Joiner", "5:2:Joiner", "7:2:Joiner",  // its identity, to everyone connected
                          }));
  ASSERT_NE(server.FindIdentity(7), nullptr);
  // Gives the identity a recognisable id, which the connect handler must later pass on as _uid.
  server.FindIdentity(7)->id = "uid-7";

  server.ClearLog();
  // The returned state is the one reached, not the one reported: the server sends the whole world
  // within this call and moves the player on to NCSGameLoaded itself.
  EXPECT_EQ(server.ChangeClientState(7, NCSRoleAssigned), NCSGameLoaded);
  // The order matters to the client: all creations come before the updates that refer to them, and
  // delayed messages follow both. The unit was stored second but goes out after the centres,
  // groups and subgroups.
  EXPECT_EQ(server.Log(), (std::vector<std::string>{
                              "2:6:7=ROLE ASSIGNED", "5:6:7=ROLE ASSIGNED",
                              // (the mission bank goes as its segments, queued for the player)
                              "7:219:",
                              "7:66:car", "7:66:tower",                       // ordinary objects
                              "7:79:west", "7:81:alpha", "7:84:alpha1",        // centres, groups, subgroups
                              "7:88:unit now", "7:86:brain now", "7:90:agent now",  // rebuilt from their state
                              "7:67:car update", "7:70:car position", "7:70:tower position",
                              "7:10:late",
                              "2:6:7=GAME LOADED", "5:6:7=GAME LOADED",
                          }));
  EXPECT_TRUE(server.FindPlayer(7)->statistics);
  EXPECT_TRUE(server.FindPlayer(7)->joining);  // its units wait for the briefing

  // A late report of the role changes nothing and tells nobody.
  server.ClearLog();
  // The player is already past this state, so the call returns the current one instead of moving
  // him back and sending the world again.
  EXPECT_EQ(server.ChangeClientState(7, NCSRoleAssigned), NCSGameLoaded);
  EXPECT_TRUE(server.Log().empty());

  // Set by hand so that reading the briefing has a check to schedule; the result is 50000 + 10000
  // = 60000 in nextCheck.
  server.FindPlayer(7)->checkPending = true;
  EXPECT_EQ(server.ChangeClientState(7, NCSBriefingRead), NCSBriefingRead);
  EXPECT_EQ(server.Log(), (std::vector<std::string>{
                              "2:6:7=BRIEFING READ", "5:6:7=BRIEFING READ", "hook:prepare:7",
                              "7:118:26=2035-06-05 14:30",
                          }));
  EXPECT_EQ(Global("userSeen"), "[7,\"uid-7\",\"Joiner\"]");
  EXPECT_EQ(server.FindPlayer(7)->nextCheck, 60000);
  EXPECT_EQ(server.FindPlayer(7)->gameStart, 50000);
  ASSERT_EQ(server.scoreTable.size(), 1u);
  EXPECT_EQ(server.scoreTable[0].name, "Joiner");
  EXPECT_EQ(server.scoreTable[0].side, 1);
  EXPECT_EQ(server.scoreTable[0].role, 3);

  // The same report again runs nothing; leaving the game runs the disconnect handler.
  GGameState().Execute("userSeen = 0");
  // userSeen was just overwritten with 0, so a second run of the connect handler would show up as
  // a changed value.
  server.ClearLog();
  server.ChangeClientState(7, NCSBriefingRead);
  EXPECT_EQ(Global("userSeen"), "0");
  server.ChangeClientState(7, NCSGameFinished);
  EXPECT_EQ(server.Log(), (std::vector<std::string>{"2:6:7=GAME FINISHED", "5:6:7=GAME FINISHED", "hook:clear:7"}));
  EXPECT_EQ(Global("userLeft"), "\"Joiner\"");
  EXPECT_TRUE(log_.Errors().empty());
}

TEST_F(NetworkServerTest, LoggingInDuringPlayGetsRolesAndTheMissionTime) {
  server.missionParameters = "";
  // Player 7 is at NCSLoggedIn and so hears this announcement, as does 9 itself. The role and the
  // mission time then go to the newcomer alone.
  EXPECT_EQ(server.ChangeClientState(9, NCSLoggedIn), NCSLoggedIn);
  EXPECT_EQ(server.Log(), (std::vector<std::string>{"2:6:9=LOGGED IN", "5:6:9=LOGGED IN", "7:6:9=LOGGED IN",
                                                    "9:17:Rifleman", "9:118:13=123456"}));
  EXPECT_TRUE(server.FindPlayer(9)->parametersPending);
}

TEST_F(NetworkServerTest, StateReportsCountOnlyForTheirSender) {
  // The first argument is the sender, the second the player the report is about. A mismatch is
  // logged and leaves the state alone.
  EXPECT_FALSE(server.OnPlayerClientStateMessage(5, 7, NCSBriefingRead));  // 5 speaks for 7
  EXPECT_EQ(server.FindPlayer(7)->state, NCSLoggedIn);
  EXPECT_TRUE(server.Log().empty());
  EXPECT_TRUE(log_.AnyContains("sent by player 5 ignored"));
  // Here the sender is right but the value lies outside the known states, so it is refused before
  // it can be stored.
  EXPECT_FALSE(server.OnPlayerClientStateMessage(7, 7, 40));  // no such state
  EXPECT_EQ(server.FindPlayer(7)->state, NCSLoggedIn);
  EXPECT_TRUE(server.OnPlayerClientStateMessage(7, 7, NCSMissionSelected));
  EXPECT_EQ(server.FindPlayer(7)->state, NCSMissionSelected);
}

TEST_F(NetworkServerTest, HostsClientDrivesTheServerStateBeforeTheGame) {
  server.SetServerState(NSSSendingMission);
  // Placed one step before the report, so that the next call is a real advance. The host's
  // NCSMissionReceived then moves the server to NSSLoadingGame, and his NCSGameLoaded moves it to
  // NSSBriefing.
  server.FindPlayer(kHostPlayerId)->state = NCSRoleAssigned;
  server.ChangeClientState(kHostPlayerId, NCSMissionReceived);
  EXPECT_EQ(server.GetServerState(), NSSLoadingGame);
  server.ChangeClientState(kHostPlayerId, NCSGameLoaded);
  EXPECT_EQ(server.GetServerState(), NSSBriefing);
  // Another player's reports leave the server state alone.
  server.SetServerState(NSSSendingMission);
  server.ChangeClientState(5, NCSMissionReceived);
  EXPECT_EQ(server.GetServerState(), NSSSendingMission);
}

// The host's client loading the game fills the weapon pool from the mission description.
TEST_F(NetworkServerTest, HostsLoadedGameFillsTheWeaponPoolFromTheMission) {
  ParamFile& mission = MissionDescription();
  const char* text =
      "class Weapons { class A { name=\"M16\"; count=5; }; class B { name=\"AK74\"; count=2; }; x=1; };"
      "class Magazines { class A { name=\"30Rnd\"; count=20; }; };"
      "class Backpacks { class A { name=\"Pack\"; }; };";
  // Only nested classes become pool entries: Weapons holds two classes and the plain value x, and
  // gives two weapons. The backpack has no count and is expected with 0.
  ASSERT_EQ(config_test::ParseText(mission, text), 0);
  server.SetServerState(NSSLoadingGame);
  server.FindPlayer(kHostPlayerId)->state = NCSMissionReceived;
  server.ChangeClientState(kHostPlayerId, NCSGameLoaded);
  // The mission description outlives this test, so it is emptied before the checks; a failing
  // ASSERT returns at once and would skip a later clean-up.
  mission.Clear();
  EXPECT_EQ(server.GetServerState(), NSSBriefing);
  ASSERT_EQ(server.weaponPool.weapons.size(), 2u);
  EXPECT_EQ(server.weaponPool.weapons[1].name, "AK74");
  EXPECT_EQ(server.weaponPool.weapons[1].count, 2);
  ASSERT_EQ(server.weaponPool.magazines.size(), 1u);
  EXPECT_EQ(server.weaponPool.magazines[0].count, 20);
  ASSERT_EQ(server.weaponPool.backpacks.size(), 1u);
  EXPECT_EQ(server.weaponPool.backpacks[0].count, 0);
}

// The handlers may be compiled code as well as text.
TEST_F(NetworkServerTest, CompiledUserHandlersRun) {
  server.onUserConnected = GGameState().Evaluate("{userSeen = _name}");
  // Makes sure the braces produced code and not text, since a text handler would pass the rest of
  // the test as well.
  ASSERT_EQ(server.onUserConnected.GetType(), CODE);
  server.FindPlayer(7)->state = NCSGameLoaded;
  server.ChangeClientState(7, NCSBriefingRead);
  EXPECT_EQ(Global("userSeen"), "\"Joiner\"");
  EXPECT_TRUE(log_.Errors().empty());
}

// A player who leaves the game runs the mission's handler, also when his identity went first;
// an empty handler runs nothing.
TEST_F(NetworkServerTest, ALeavingPlayerRunsTheDisconnectHandlerWithWhatIsLeftOfHim) {
  server.onUserDisconnected = "";
  server.FindPlayer(7)->state = NCSBriefingRead;
  server.DestroyPlayer(7);
  EXPECT_EQ(Global("userLeft"), "any");
  // The first DestroyPlayer removed the record, so the same id is added again and put straight
  // into the game.
  server.AddPlayer(7, "Joiner").state = NCSBriefingRead;
  server.onUserDisconnected = "userLeft = [_id, _uid, _name]";
  // With the identity gone the handler gets an empty _uid, while the id and name still come from
  // the player record.
  server.identities.clear();
  server.DestroyPlayer(7);
  EXPECT_EQ(Global("userLeft"), "[7,\"\",\"Joiner\"]");
  EXPECT_TRUE(log_.Errors().empty());
}

// A joining client drives its session by its own state messages; the periodic signature pass
// leaves its time-outs alone while it loads.
TEST_F(NetworkServerTest, StateMessagesDriveAJoinAndTheSignaturePassWaitsForTheLoad) {
  class Recorder : public SignatureCheckReporter {
  public:
    void BeginPlayer(int player) override { texts.push_back("player " + std::to_string(player)); }
    // Returning false lets the pass go on and drop the reported request; true would stop it there.
    bool ReportExpired(const std::string& text) override {
      texts.push_back(text);
      return false;
    }
    std::vector<std::string> texts;
  } reporter;
  // Both requests are due at 1000, so at 2000 the loading state alone decides which player is
  // reported.
  server.FindPlayer(7)->signatures.indices = {{4, 1000}};
  server.FindPlayer(5)->signatures.files = {{"b.tbo", 1000}};
  auto state = [](int player, int value) {
    NetworkServerMessage m;
    m.type = NMTPlayerClientState;
    m.player = player;
    m.state = value;
    return m;
  };
  EXPECT_TRUE(server.OnMessage(7, state(7, NCSMissionAsked)));
  EXPECT_FALSE(server.OnMessage(5, state(7, NCSBriefingRead)));  // not the sender's own state
  EXPECT_EQ(server.FindPlayer(7)->state, NCSMissionAsked);
  NetworkServerMessage other;
  other.type = NMTMissionStats;
  EXPECT_FALSE(server.OnMessage(7, other));  // not a message the server takes
  server.ClearLog();
  EXPECT_TRUE(server.OnMessage(7, state(7, NCSRoleAssigned)));
  EXPECT_EQ(server.FindPlayer(7)->state, NCSGameLoaded);
  EXPECT_EQ(server.Log().back(), "5:6:7=GAME LOADED");

  server.CheckSignatureTimeouts(reporter, 2000);  // 7 loads: paused; 5 is in game
  EXPECT_EQ(reporter.texts, (std::vector<std::string>{"player 5", "Other - file=b.tbo"}));
  EXPECT_TRUE(server.OnMessage(7, state(7, NCSBriefingRead)));
  reporter.texts.clear();
  // The pause ran from 2000 to 2500, which moves the deadline from 1000 to 1500. That is already
  // past, so the request is reported in the very pass that ends the pause.
  server.CheckSignatureTimeouts(reporter, 2500);  // the load took 0.5 s: the deadline is 1500
  EXPECT_EQ(reporter.texts, (std::vector<std::string>{"player 7", "Joiner - ix=4"}));
  EXPECT_TRUE(server.FindPlayer(7)->signatures.indices.empty());
}

// Stands in for the server's reaction to an expired request: stops at the n-th one.
class StopAfter : public SignatureCheckReporter {
public:
  explicit StopAfter(int n) : left_(n) {}
  bool ReportExpired(const std::string& text) override {
    texts.push_back(text);
    // True comes at exactly the n-th call; with n = 4 the count goes 3, 2, 1, 0.
    return --left_ == 0;
  }
  std::vector<std::string> texts;

private:
  int left_;
};

TEST(SignatureChecks, LoadingPausesTheTimeOutsUpToTheCap) {
  test_support::RecordingFrameFunctions log;
  SignatureChecks checks;
  checks.indices = {{1, 10000}, {2, 30000}};
  checks.files = {{"addons\\a.tbo", 20000}};

  // The pause opens at 1000, continues at 4000 and closes at 6500 with the first state that is not
  // a loading one. Every deadline moves by those 5500 ms: 10000 to 15500 and 20000 to 25500.
  EXPECT_TRUE(checks.PauseWhileLoading(NCSRoleAssigned, "Joiner", 1000));
  EXPECT_TRUE(checks.PauseWhileLoading(NCSGameLoaded, "Joiner", 4000));
  EXPECT_FALSE(checks.PauseWhileLoading(NCSBriefingRead, "Joiner", 6500));
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"Signature Timeout delayed 5.5 seconds for Joiner"});
  EXPECT_EQ(checks.indices[0].deadline, 15500u);
  EXPECT_EQ(checks.files[0].deadline, 25500u);
  EXPECT_FALSE(checks.PauseWhileLoading(NCSBriefingRead, "Joiner", 7000));  // no pause running

  // A client that stays in a loading state gets the rest of the allowance and no more.
  const uint32_t cap = SignatureChecks::kMaxLoadingPauseMs;
  // 5500 ms of the allowance are used. At 10000 + cap - 5501 the total is cap - 1 and the pause
  // holds; at 10000 + cap it would exceed the cap, so it is cut there and the call returns false.
  EXPECT_TRUE(checks.PauseWhileLoading(NCSMissionReceived, "", 10000));
  EXPECT_TRUE(checks.PauseWhileLoading(NCSMissionReceived, "", 10000 + cap - 5501));
  EXPECT_FALSE(checks.PauseWhileLoading(NCSMissionReceived, "", 10000 + cap));
  EXPECT_EQ(checks.PausedTotal(), cap);
  EXPECT_EQ(checks.indices[0].deadline, 10000u + cap);
  EXPECT_FALSE(checks.PauseWhileLoading(NCSMissionReceived, "", 20000 + cap));
  EXPECT_EQ(checks.indices[0].deadline, 10000u + cap);
}

TEST(SignatureChecks, ExpiredRequestsAreReportedAndRemovedUntilTheReporterStops) {
  SignatureChecks checks;
  checks.indices = {{1, 100}, {2, 900}, {3, 200}};
  checks.files = {{"a.tbo", 150}, {"b.tbo", 50}};
  StopAfter reporter(4);
  std::string text = "Player";
  // At 500 the deadlines 100, 200, 150 and 50 have passed and 900 has not. Indices are handled
  // before files, and each report repeats the text gathered so far.
  checks.PurgeExpired(reporter, text, 500);
  EXPECT_EQ(reporter.texts, (std::vector<std::string>{"Player - ix=1", "Player - ix=1 - ix=3",
                                                      "Player - ix=1 - ix=3 - file=a.tbo",
                                                      "Player - ix=1 - ix=3 - file=a.tbo - file=b.tbo"}));
  ASSERT_EQ(checks.indices.size(), 1u);
  EXPECT_EQ(checks.indices[0].index, 2);
  ASSERT_EQ(checks.files.size(), 1u);  // the one that stopped the purge stays
  EXPECT_EQ(checks.files[0].file, "b.tbo");
}

}  // namespace
