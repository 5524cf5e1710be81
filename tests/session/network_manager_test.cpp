/*
 * Drives the session manager, its client and server, and the send path through fakes: a counted
 * clock and watchdog, a server that reports itself open, a transport with a preset connect answer,
 * and an enumerator with preset sessions. The manager and client build these servers, transports
 * and enumerators themselves, so scoped guards swap process-wide factories and put the previous
 * ones back. The transport and enumerator fakes share static members with the test. On a host,
 * what the client sends lands in the server's LocalInbox, where tests must read it before the next
 * OnFrame hands it on. Further groups cover saved ids and messages, script commands on the
 * program's own manager, and the server configuration.
 */
#include "session/network_manager.hpp"

#include <gtest/gtest.h>

#include "entity/entity_type.hpp"
#include "sim/soldier/person.hpp"

#include <algorithm>

#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "app/report_file.hpp"
#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "config/strings/stringtable.hpp"
#include "core/io/qo_stream.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/messages/session_message_records.hpp"
#include "net/transport/net_client.hpp"
#include "net/transport/net_session_enum.hpp"
#include "session/network_client.hpp"
#include "session/network_component.hpp"
#include "session/network_server.hpp"
#include "app/tools/game_flow_session.hpp"
#include "session/server_commands.hpp"
#include "entity/entity_type.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "mission/arcade_template.hpp"
#include "sim/ai/ai_network.hpp"
#include "sim/ai/center/marker_messages.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_network.hpp"
#include "script/evaluator/game_state.hpp"
#include "platform/os/file.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// The waits' outside world, counted: the watchdog pauses and resumes, the progress texts; the
// clock moves 100 ms a sleep and Escape "is pressed" at the poll the test names.
class CountingServices : public NetworkManagerServices {
public:
  // The text ids are kept in call order, so a test can check both which stages a wait went through
  // and their sequence.
  void ShowProgress(const char* textId) override { progress.push_back(textId); }
  void CloseProgress() override { closes++; }
  void PauseWatchdog() override { pauses++; }
  void ResumeWatchdog() override { resumes++; }
  void WatchdogAlive() override {}
  uint32_t TickCount() override { return now; }
  // Time passes only here, so the waiting code runs its timeouts in full without the test really
  // waiting.
  void Sleep(uint32_t milliseconds) override { now += milliseconds; }
  // The counter goes up before the comparison, so polls are numbered from 1 and escapeAtPoll = 1
  // means the very first one. It matches a single poll and goes on counting across waits; the
  // default -1 is never reached.
  bool EscapePressed() override { return ++polls == escapeAtPoll; }

  std::vector<std::string> progress;
  int closes = 0, pauses = 0, resumes = 0, polls = 0, escapeAtPoll = -1;
  uint32_t now = 1000;
};

// A server whose transport server "opened": hosting goes through.
class HostingServer : public NetworkServer {
public:
  explicit HostingServer(NetworkManager& manager) : NetworkServer(wire_, &manager) {}
  bool HasTransportServer() const override { return true; }
  // A fixed text, so that nothing here depends on the machine's real network interfaces.
  bool GetAddressText(char* buffer, int size) const override {
    std::snprintf(buffer, static_cast<size_t>(size), "127.0.0.1:2302");
    return true;
  }
  // The kick is noted first and then passed to the base class, so the player is really removed and
  // a test can check both the call and its effect.
  void KickOff(int player, int reason, const char* text) override {
    kicks.push_back({player, reason});
    NetworkServer::KickOff(player, reason, text);
  }
  std::vector<std::pair<int, int>> kicks;

private:
  InProcessServerTransport wire_;
};

// Matches the signature NetworkServerFactory asks for. Of the arguments besides the manager only
// maxPlayers is carried over, because GetMaxPlayers and RoundToPlayerCount are tested against it.
std::unique_ptr<NetworkServer> MakeHostingServer(NetworkManager& manager, const RStringCT&, const RStringCT&,
                                                 int maxPlayers, int) {
  auto server = std::make_unique<HostingServer>(manager);
  server->maxPlayers = maxPlayers;
  return server;
}

// Holds a server factory in place for one scope. The setter returns the factory it replaces, and
// the destructor puts that one back, so nested guards unwind correctly and a test that ends early
// on a failed ASSERT leaves nothing behind for the next.
class ScopedServerFactory {
public:
  explicit ScopedServerFactory(NetworkServerFactory factory) : previous_(SetNetworkServerFactory(factory)) {}
  ~ScopedServerFactory() { SetNetworkServerFactory(previous_); }

private:
  NetworkServerFactory previous_;
};

// An enumerator with the sessions the test gives it.
class FakeEnumerator : public NetTranspSessionEnum {
public:
  bool Init(uint32_t magic) override { return true; }
  bool IsEnumerating() override { return searching; }
  bool StartEnum(const char* address, int port, const std::vector<NetSessionHost>& hosts) override {
    // Each request becomes one string, address/port/number of hosts, so a search on port 2400
    // without a host list ends in "/2400/0".
    requests.push_back(std::string(address) + "/" + std::to_string(port) + "/" + std::to_string(hosts.size()));
    // Stays true until StopEnum: this search never finishes by itself.
    searching = true;
    return true;
  }
  void StopEnum() override { searching = false; }
  int GetSessionCount() override { return static_cast<int>(sessions.size()); }
  void GetSessions(std::vector<SessionInfo>& out) override { out = sessions; }

  // Static because the enumerator is created through the factory, where the test has no handle on
  // the instance. They are read at each call, so sessions set after InitSessionEnum are still
  // seen.
  static inline std::vector<SessionInfo> sessions;
  static inline std::vector<std::string> requests;
  bool searching = false;
};

// The enumerator is allocated here and no pointer to it is kept; the configuration entry is
// ignored.
NetTranspSessionEnum* MakeFakeEnumerator(const ParamEntry*) { return new FakeEnumerator; }

// Besides swapping the factory it empties the enumerator's static lists, since sessions and
// requests left by an earlier test would otherwise count in this one.
class ScopedEnumeratorFactory {
public:
  explicit ScopedEnumeratorFactory(SessionEnumeratorFactory factory) : previous_(SetSessionEnumeratorFactory(factory)) {
    FakeEnumerator::sessions.clear();
    FakeEnumerator::requests.clear();
  }
  ~ScopedEnumeratorFactory() { SetSessionEnumeratorFactory(previous_); }

private:
  SessionEnumeratorFactory previous_;
};

// Member order matters: the manager is declared last and so destroyed first, while the services it
// points to and the enumerator factory are still in place. Moving it above services would leave it
// with a dangling pointer during its own destruction.
class Manager : public ::testing::Test {
protected:
  void SetUp() override { manager.SetServices(&services); }
  ScopedEnumeratorFactory enumerators{&MakeFakeEnumerator};
  // Hosts on port 2302 with no configuration file. A test wants a ScopedServerFactory alive before
  // calling this, because the factory decides whether the server counts as open.
  bool Host(int maxPlayers) {
    return manager.CreateSession(2, RStringCT(), RStringCT(), maxPlayers, true, 2302, false, RStringCT(), 0);
  }
  CountingServices services;
  NetworkManager manager;
};

// A manager that has neither hosted nor joined must answer every query with a fixed value rather
// than reach for a client or server that is not there.
TEST_F(Manager, WithoutComponentsEverySlotAnswersItsDefault) {
  const struct {
    const char* slot;
    // All answers go through int64_t, so bools, ints and unsigned values fit one table. The
    // estimated end time is cast to uint32_t first: as a signed 32-bit number 0x80000001 is
    // -2147483647 and would widen to a negative value that differs from the expected 2147483649.
    std::function<int64_t()> answer;
    int64_t expected;
  } cases[] = {
      {"GetClientState", [&] { return manager.GetClientState(); }, 0},
      {"GetServerState", [&] { return manager.GetServerState(); }, 0},
      {"GetVoiceChannel", [&] { return manager.GetVoiceChannel(); }, -1},
      {"GetServerTimeout", [&] { return manager.GetServerTimeout(); }, 0x7FFFFFFF},
      {"ServerGetPlayerTime", [&] { return manager.ServerGetPlayerTime(3); }, 0x7FFFFFFF},
      {"GetEstimatedEndTime", [&] { return static_cast<uint32_t>(manager.GetEstimatedEndTime()); }, 0x80000001},
      {"GetMaxPlayers", [&] { return manager.GetMaxPlayers(); }, 1},
      {"RoundToPlayerCount", [&] { return manager.RoundToPlayerCount(4); }, 1},
      {"ServerGetPlayerState", [&] { return manager.ServerGetPlayerState(3); }, 0},
      {"GetLocalPlayerId", [&] { return manager.GetLocalPlayerId(); }, 0},
      {"GetCreatorId", [&] { return manager.GetCreatorId(); }, 0},
      {"IsServer", [&] { return manager.IsServer(); }, 0},
      {"HasSessionEnum", [&] { return manager.HasSessionEnum(); }, 0},
      {"FreePoolMemory", [&] { return static_cast<int64_t>(manager.FreePoolMemory()); }, 0},
      {"GetRespawnMode", [&] { return manager.GetRespawnMode(); }, 0},
      {"PlayersOnSide", [&] { return manager.PlayersOnSide(1); }, 0},
  };
  // The slot name is streamed into the failure text, as the loop's line number alone would not
  // tell which row went wrong.
  for (const auto& c : cases) EXPECT_EQ(c.answer(), c.expected) << c.slot;
  EXPECT_STREQ(manager.GetPlayerName(3).CStr(), "Unknown player");
  // The per-frame step and the commands do nothing.
  manager.OnFrame();
  // With no server these calls have nothing to act on; the test is that they return normally and
  // leave the manager without one.
  manager.KickPlayer(3, 0);
  manager.ServerLockSession(true);
  EXPECT_FALSE(manager.IsServer());
}

// Splitting at the last colon turns "a:b:2400" into host "a:b" and port 2400. The port is read up
// to the first character that is no digit, so "12x" gives 12, and a value with no colon takes
// 2302.
TEST(HostList, ValuesSplitAtTheLastColonOrTakePort2302) {
  const char text[] =
      "local = \"127.0.0.1:2302\";\n"
      "plain = \"example.net\";\n"
      "v6ish = \"a:b:2400\";\n"
      "odd = \"host:12x\";\n"
      "class Nested { ignored = \"x:1\"; };\n";
  std::vector<HostEntry> hosts;
  ASSERT_TRUE(ParseHostList(text, std::strlen(text), hosts));
  // The text holds five entries, but the nested class is skipped together with what is in it,
  // which leaves four.
  ASSERT_EQ(hosts.size(), 4u);
  const struct {
    const char* name;
    const char* host;
    int port;
  } expected[] = {{"local", "127.0.0.1", 2302}, {"plain", "example.net", 2302}, {"v6ish", "a:b", 2400}, {"odd", "host", 12}};
  for (size_t i = 0; i < hosts.size(); i++) {
    EXPECT_STREQ(hosts[i].name.CStr(), expected[i].name);
    EXPECT_STREQ(hosts[i].host.CStr(), expected[i].host) << expected[i].name;
    EXPECT_EQ(hosts[i].port, expected[i].port) << expected[i].name;
  }
  // A missing file is an empty list; text that is no configuration is refused and reported.
  EXPECT_TRUE(ReadHostList("no such hosts file.txt", hosts));
  // The list still held the four entries parsed above, so this also shows that reading replaces
  // the contents instead of adding to them.
  EXPECT_TRUE(hosts.empty());
  test_support::RecordingFrameFunctions log;
  // The class has no name and is not closed. An assignment stands in front of it, so the checks
  // below also show that a refused text does not leave its readable beginning in the list.
  const char bad[] = "local = \"x\"\nclass {";
  EXPECT_FALSE(ParseHostList(bad, std::strlen(bad), hosts));
  EXPECT_TRUE(hosts.empty());
}

TEST_F(Manager, RoundToPlayerCountIsTheLargestMultipleOfTheStepButAtLeastTheStep) {
  ScopedServerFactory factory(&MakeHostingServer);
  ASSERT_TRUE(Host(10));
  EXPECT_EQ(manager.GetMaxPlayers(), 10);
  // With 10 players allowed, a step of 4 fits twice and gives 8. A step of 16 does not fit at all,
  // which would give 0, so the step itself is answered. A step of 5 divides evenly and gives the
  // full 10.
  EXPECT_EQ(manager.RoundToPlayerCount(4), 8);
  EXPECT_EQ(manager.RoundToPlayerCount(16), 16);
  EXPECT_EQ(manager.RoundToPlayerCount(5), 10);
}

TEST_F(Manager, HostingMakesTheServerAndTheHostsOwnClientAsPlayer2) {
  ScopedServerFactory factory(&MakeHostingServer);
  ASSERT_TRUE(Host(8));
  ASSERT_TRUE(manager.IsServer());
  ASSERT_NE(manager.GetClient(), nullptr);
  // The number is there as soon as CreateSession returns, with no frame run in between.
  EXPECT_EQ(manager.GetLocalPlayerId(), 2);
  EXPECT_NE(manager.GetServer()->FindPlayer(2), nullptr);
  // Hosting has two stages, the server and then the host's client, each with its own progress text
  // and its own close. A host that fails at the server stage shows one close only.
  EXPECT_EQ(services.progress, (std::vector<std::string>{"STR_CREATE_SERVER", "STR_CREATE_CLIENT"}));
  EXPECT_EQ(services.closes, 2);
  manager.Close();
  EXPECT_FALSE(manager.IsServer());
  EXPECT_EQ(manager.GetClient(), nullptr);
  // Compared with each other rather than with a number: however often hosting pauses the watchdog,
  // each pause must be matched by a resume.
  EXPECT_EQ(services.pauses, services.resumes);
}

// The players on a side are those whose role is of the side; one still created counts only
// with his flag 2.
TEST_F(Manager, PlayersOnASideByTheirRoles) {
  // Counting needs a server, as the manager answers 0 for every side without one.
  ScopedServerFactory factory(&MakeHostingServer);
  ASSERT_TRUE(Host(8));
  NetworkServer& server = *manager.GetServer();
  // Hosting has already entered the host's own player. Both lists are emptied so that the counts
  // below come from the table alone.
  server.identities.clear();
  server.roles.clear();
  const struct {
    // The rows differ in one thing at a time: 5 and 6 only in the flag, 3 and 7 only in the side,
    // 3 and 8 only in whether a role is held.
    int player, state, flags, side;  // side -1: the player holds no role
  } players[] = {{3, NCSBriefingRead, 0, 1}, {4, NCSRoleAssigned, 0, 1}, {5, NCSCreated, 0, 1},
                 {6, NCSCreated, 2, 1},      {7, NCSBriefingRead, 0, 0}, {8, NCSBriefingRead, 0, -1}};
  for (const auto& p : players) {
    NetworkPlayerIdentity identity;
    identity.player = p.player;
    identity.state = p.state;
    identity.flags = p.flags;
    server.identities.push_back(identity);
    // The identity is in the list by now, so this player is known to the server but belongs to no
    // side.
    if (p.side < 0) continue;
    NetworkPlayerRole role;
    // A role's index is its position in the list, so it has to be taken before the push.
    role.index = static_cast<int>(server.roles.size());
    role.side = p.side;
    role.player = p.player;
    server.roles.push_back(role);
  }
  // A role with player 1 is one nobody has taken. It is the only role on side 2, so a count of 1
  // there would mean that free roles are being counted.
  NetworkPlayerRole free;
  free.side = 2;
  free.player = 1;
  server.roles.push_back(free);
  EXPECT_EQ(manager.PlayersOnSide(1), 3) << "3, 4 and 6; 5 is only created";
  EXPECT_EQ(manager.PlayersOnSide(0), 1);
  EXPECT_EQ(manager.PlayersOnSide(2), 0) << "a free role is nobody's";
  EXPECT_EQ(manager.PlayersOnSide(4), 0);
}

// A person offered as playable on the server: before the game a free role of his side under
// his name with its index on his brain; during the game only the next indices. Nothing without
// a server or for a person without a brain.
TEST_F(Manager, PlayableUnitsBecomeRolesBeforeTheGame) {
  Ref<Person> soldier = new Person(new EntityType("Soldier"));
  Ref<AIBrain> brain = new AIBrain(soldier.GetRef());
  soldier->SetBrain(brain.GetRef());
  manager.AddPlayableUnit(soldier.GetRef());
  // The brain starts at -1 and must keep it, since there is no server whose roles it could be an
  // index into.
  EXPECT_EQ(brain->GetRoleIndex(), -1) << "no session";

  ScopedServerFactory factory(&MakeHostingServer);
  ASSERT_TRUE(Host(8));
  NetworkServer& server = *manager.GetServer();
  // Two roles are put in beforehand so that the new one gets index 2, which cannot be mistaken for
  // a default of 0.
  server.roles.resize(2);
  manager.AddPlayableUnit(soldier.GetRef());
  ASSERT_EQ(server.roles.size(), 3u);
  // A reference into the vector: it holds only until the next role is added, so the checks on it
  // come before any further call.
  const NetworkPlayerRole& role = server.roles[2];
  EXPECT_EQ(role.index, 2);
  EXPECT_EQ(role.side, soldier->GetTargetSide());
  EXPECT_TRUE(role.Free());
  EXPECT_EQ(role.name, soldier->GetPersonName().CStr());
  EXPECT_EQ(brain->GetRoleIndex(), 2);

  // Neither a person without a brain nor a null pointer may add a role; the count stays at 3 for
  // both.
  Ref<Person> bare = new Person(new EntityType("Soldier"));
  manager.AddPlayableUnit(bare.GetRef());
  manager.AddPlayableUnit(nullptr);
  EXPECT_EQ(server.roles.size(), 3u);

  // From here the index is counted on separately from the list: the calls give 3 and then 4 while
  // the list stays at three roles. Using the list's size as the index would give 3 both times.
  server.SetServerState(NSSPlaying);
  manager.AddPlayableUnit(soldier.GetRef());
  EXPECT_EQ(brain->GetRoleIndex(), 3);
  manager.AddPlayableUnit(soldier.GetRef());
  EXPECT_EQ(brain->GetRoleIndex(), 4);
  EXPECT_EQ(server.roles.size(), 3u) << "the roles went out already";
}

// The list is kept by the manager and survives without a session; only the sending needs a client.
TEST_F(Manager, TogglingAMuteTwiceLeavesTheListAsItWasAndSendsItEachTime) {
  ScopedServerFactory factory(&MakeHostingServer);
  // Muted before there is a session, so the list is not empty when the host starts and nothing is
  // sent for it. That is why the send count below is 2 and not 3.
  manager.TogglePlayerMute(7);
  ASSERT_TRUE(Host(8));
  // The state change is itself posted to the server, which is why client state messages are
  // filtered out of the inbox further down.
  manager.GetClient()->SetClientState(NCSConnected);
  const std::vector<uint64_t> before = manager.MuteList();
  manager.TogglePlayerMute(0x100000005ull);
  // The id does not fit in 32 bits and its lower half is 5. If it were cut to 32 bits anywhere,
  // player 5 would show up as muted on the next line.
  EXPECT_TRUE(manager.IsPlayerMuted(0x100000005ull));
  EXPECT_FALSE(manager.IsPlayerMuted(5));
  manager.TogglePlayerMute(0x100000005ull);
  EXPECT_EQ(manager.MuteList(), before);
  EXPECT_EQ(manager.MuteListSends(), 2);
  // Both lists reached the server's local inbox from the host's own player (after the client's
  // own state).
  std::vector<NetworkLocalMessage> inbox;
  for (const NetworkLocalMessage& m : manager.GetServer()->LocalInbox()) {
    if (m.type != NMTClientState) inbox.push_back(m);
  }
  ASSERT_EQ(inbox.size(), 2u);
  for (const NetworkLocalMessage& m : inbox) {
    EXPECT_EQ(m.from, 2);
    // The casts below rely on this type, since they are static and check nothing themselves.
    EXPECT_EQ(m.type, NMTMuteList);
  }
  // Each message holds the list as it stood when sent: first 7 and the new id, then 7 alone. If
  // both messages shared one live list they would show the same size.
  EXPECT_EQ(static_cast<NetworkMessageMuteList&>(*inbox[0].message).list.Size(), 2);
  EXPECT_EQ(static_cast<NetworkMessageMuteList&>(*inbox[1].message).list.Size(), 1);
}

// A server whose transport server could not listen.
class DeafServer : public NetworkServer {
public:
  // HasTransportServer is not overridden, unlike in HostingServer, so the base class answers for a
  // server whose transport was never opened.
  explicit DeafServer(NetworkManager& manager) : NetworkServer(wire_, &manager) {}

private:
  InProcessServerTransport wire_;
};

std::unique_ptr<NetworkServer> MakeDeafServer(NetworkManager& manager, const RStringCT&, const RStringCT&, int, int) {
  return std::make_unique<DeafServer>(manager);
}

// Only the server stage is reached, so one progress text is closed. No server or client may stay
// behind, and the watchdog has to be resumed on this way out too.
TEST_F(Manager, AFailingCreateSessionUndoesEverythingAndLeavesTheWatchdogAsItWas) {
  ScopedServerFactory factory(&MakeDeafServer);
  EXPECT_FALSE(Host(8));
  EXPECT_FALSE(manager.IsServer());
  EXPECT_EQ(manager.GetClient(), nullptr);
  EXPECT_EQ(services.pauses, services.resumes);
  EXPECT_EQ(services.closes, 1);
}

// A transport client that answers its connect with a given code.
class AnsweringTransport : public NetTranspClient {
public:
  // Notes what the client passed and returns the preset code; 0 means connected. Null texts are
  // stored as empty, because assigning a null pointer to a std::string is undefined.
  int Init(const char* address, const char* password, bool, int& port, const char* player, const NetClientVersion& v,
           uint32_t magic, NetCancelCallback) override {
    lastAddress = address ? address : "";
    lastPassword = password ? password : "";
    lastMagic = magic;
    lastVersion = v;
    return code;
  }
  // The bytes are copied because the buffer is the caller's. The sequence number is the count
  // after the push, so the first message gets 1.
  bool SendMsg(const uint8_t* data, int size, uint32_t& sequence, int flags) override {
    sent.push_back({std::vector<uint8_t>(data, data + size), flags});
    sequence = static_cast<uint32_t>(sent.size());
    return true;
  }
  void GetQueueStats(uint32_t&, uint32_t&, uint32_t&, uint32_t&) override {}
  bool GetLatencyAndBandwidth(int&, int&) override { return false; }
  void ReloadConfig(const ParamEntry*) override {}
  bool GetLocalAddress(uint32_t&) override { return false; }
  bool GetServerAddress(uint32_t&, uint16_t&) override { return false; }
  float GetTimeSinceLastArrival() override { return 0; }
  float GetTimeSinceLastReceived() override { return 0; }
  void ResetLastReceived() override {}
  bool IsSessionTerminated() override { return terminated; }
  int GetTerminationReason() override { return reason; }
  std::string GetTerminationText() override { return reasonText; }
  void ProcessReceived(NetReceivedFunction, void*) override {}
  void ClearReceived() override {}
  void ProcessSentNotifications(NetSentFunction, void*) override {}
  void ClearSentNotifications() override {}
  void GetDiagnostics(char*, int) override {}
  // A number that can be recognised when it is asked for through the manager, which answers 0
  // while it has no client.
  size_t FreePoolMemory() override { return 11; }
  int Reconnect() override { return 0; }

  // Static, as the client makes its transport through the factory and drops it when the session
  // ends. ScopedTransportFactory resets only sent and terminated; code, reason and reasonText keep
  // the last test's values, so a test that depends on them has to set them.
  static inline int code = 0;
  static inline std::string lastAddress, lastPassword;
  static inline uint32_t lastMagic = 0;
  static inline NetClientVersion lastVersion;
  static inline bool terminated = false;
  static inline int reason = 9;
  static inline std::string reasonText;
  struct Sent {
    std::vector<uint8_t> bytes;
    int flags;
  };
  static inline std::vector<Sent> sent;
};

NetTranspClient* MakeAnsweringTransport(const ParamEntry*) { return new AnsweringTransport; }
// Stands for a transport that could not be created at all, as opposed to one that was created and
// then refused to connect.
NetTranspClient* MakeNoTransport(const ParamEntry*) { return nullptr; }

class ScopedTransportFactory {
public:
  // The terminated flag is cleared along with the messages, or a client made in this scope could
  // find its session already over.
  explicit ScopedTransportFactory(NetworkTransportClientFactory factory)
      : previous_(SetNetworkTransportClientFactory(factory)) {
    AnsweringTransport::sent.clear();
    AnsweringTransport::terminated = false;
  }
  ~ScopedTransportFactory() { SetNetworkTransportClientFactory(previous_); }

private:
  NetworkTransportClientFactory previous_;
};

TEST_F(Manager, JoiningAnswersTheTransportsConnectCodeAndPausesTheWatchdogOnce) {
  ScopedTransportFactory factory(&MakeAnsweringTransport);
  // Each refusal must hand its code back unchanged and leave no client, so that the next attempt
  // starts from nothing. Code 3 is not in the list: it is the answer when no transport could be
  // made, tested separately below.
  for (int code : {1, 2, 4}) {
    AnsweringTransport::code = code;
    EXPECT_EQ(manager.JoinSession(2, RStringCT("127.0.0.1:2400"), RStringCT("wrong")), code);
    EXPECT_EQ(manager.GetClient(), nullptr);
  }
  EXPECT_EQ(AnsweringTransport::lastAddress, "127.0.0.1:2400");
  EXPECT_EQ(AnsweringTransport::lastPassword, "wrong");
  // These values went from the manager through the client into the transport's Init and are seen
  // here as the last attempt left them.
  EXPECT_EQ(AnsweringTransport::lastMagic, 0x25252525u);
  EXPECT_EQ(AnsweringTransport::lastVersion.version, 160u);
  EXPECT_EQ(AnsweringTransport::lastVersion.requiredVersion, 160u);
  // Three attempts, three pauses: a failed join pauses the watchdog once and resumes it before
  // returning.
  EXPECT_EQ(services.pauses, 3);
  EXPECT_EQ(services.resumes, 3);

  AnsweringTransport::code = 0;
  EXPECT_EQ(manager.JoinSession(2, RStringCT("127.0.0.1:2400"), RStringCT("right")), 0);
  ASSERT_NE(manager.GetClient(), nullptr);
  // The address has no '#' part; the client test below uses one that has.
  EXPECT_FALSE(manager.GetClient()->JoinedThroughNat());
  EXPECT_EQ(manager.GetClientState(), NCSCreated);
  // Comes from the fake transport, which shows that the call is passed all the way down.
  EXPECT_EQ(manager.FreePoolMemory(), 11u);
  manager.Close();
  EXPECT_EQ(manager.GetClient(), nullptr);
}

TEST_F(Manager, ATransportThatCannotBeMadeIsConnectError3) {
  ScopedTransportFactory factory(&MakeNoTransport);
  EXPECT_EQ(manager.JoinSession(2, RStringCT("127.0.0.1:2400"), RStringCT()), 3);
  EXPECT_EQ(services.pauses, services.resumes);
}

TEST_F(Manager, WaitingForSessionsWithoutAnyEndsOnlyWithEscape) {
  ASSERT_TRUE(manager.InitSessionEnum(RStringCT("127.0.0.1"), 2400, true));
  // Sixty polls at 100 ms each are about 6 s. Rounds begin at 0, 2.5 and 5 s, and with the first
  // search that makes the four requests expected below.
  services.escapeAtPoll = 60;  // past two rounds of 2.5 s
  EXPECT_FALSE(manager.WaitForSessions());
  EXPECT_EQ(services.polls, 60);
  EXPECT_EQ(services.progress, (std::vector<std::string>{"STR_DISP_CLIENT_TEXT"}));
  EXPECT_EQ(services.closes, 1);
  // The first search, then one a round: every 2.5 s.
  EXPECT_EQ(FakeEnumerator::requests.size(), 4u);
  // The last number is the count of listed hosts, and no list was given.
  EXPECT_EQ(FakeEnumerator::requests[0], "127.0.0.1/2400/0");
}

TEST_F(Manager, EscapeWinsOverSessionsOfTheSamePollAndAFoundSessionEndsTheWait) {
  ASSERT_TRUE(manager.InitSessionEnum(RStringCT(), 2302, false));
  SessionInfo found;
  found.address = RStringCT("10.0.0.7:2302");
  // Set after InitSessionEnum, which works because the fake looks at the static list each time it
  // is asked.
  FakeEnumerator::sessions = {found};
  // At this first poll the session is already there and Escape is pressed as well. The wait
  // answers false, so Escape has to be looked at before the sessions.
  services.escapeAtPoll = 1;
  EXPECT_FALSE(manager.WaitForSessions());
  // With Escape out of reach the same session ends the second wait. Had the sessions not been
  // found here either, this call would never return.
  services.escapeAtPoll = -1;
  EXPECT_TRUE(manager.WaitForSessions());
  // The lookup takes host and port separately and answers the session's own address text, which
  // joins the two with a colon.
  EXPECT_STREQ(FindSessionAddress(manager, RStringCT("10.0.0.7"), 2302).CStr(), "10.0.0.7:2302");
}

// Two independent marks. A session whose actual version is 159 is too old, though its requirement
// of 100 is met. One that requires version 160 with build 88252 asks for one build more than the
// 88251 that still passes, so the build decides when the versions are equal.
TEST_F(Manager, FoundSessionsAreMarkedByTheirVersions) {
  ASSERT_TRUE(manager.InitSessionEnum(RStringCT(), 2302, false));
  SessionInfo older, newer, same;
  older.actualVersion = 159;
  older.requiredVersion = 100;
  newer.actualVersion = 160;
  newer.requiredVersion = 160;
  newer.requiredBuild = 88252;
  same.actualVersion = 160;
  same.requiredVersion = 160;
  same.requiredBuild = 88251;
  FakeEnumerator::sessions = {older, newer, same};
  std::vector<SessionInfo> sessions;
  manager.GetSessions(sessions);
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_TRUE(sessions[0].badActualVersion);
  EXPECT_FALSE(sessions[0].badRequiredVersion);
  EXPECT_FALSE(sessions[1].badActualVersion);
  EXPECT_TRUE(sessions[1].badRequiredVersion);
  EXPECT_FALSE(sessions[2].badActualVersion || sessions[2].badRequiredVersion);
}

TEST(Client, TheEndOfTheSessionIsHandledOnceWithTheKickText) {
  ScopedTransportFactory factory(&MakeAnsweringTransport);
  test_support::RecordingFrameFunctions log;
  NetworkManager manager;
  AnsweringTransport::code = 0;
  // The '#' part after the port is what makes JoinedThroughNat answer true.
  NetworkClient client(&manager, RStringCT("10.0.0.1:2302#77"), RStringCT());
  ASSERT_TRUE(client.HasTransport());
  EXPECT_TRUE(client.JoinedThroughNat());
  // While the transport reports no end, the check may change nothing, since it can be asked at any
  // time during a session.
  client.CheckSessionLost();
  EXPECT_EQ(client.GetClientState(), NCSCreated);
  AnsweringTransport::terminated = true;
  AnsweringTransport::reason = 2;
  AnsweringTransport::reasonText = "";
  client.CheckSessionLost();
  EXPECT_EQ(client.GetClientState(), NCSNone);
  EXPECT_EQ(client.GetServerState(), NSSNone);
  // The transport is let go when the end is handled. The second check below therefore adds no
  // second warning, although the fake's terminated flag is still set.
  EXPECT_FALSE(client.HasTransport());
  // No text from the server: the kicked text alone.
  EXPECT_STREQ(client.SessionLostText().CStr(), LocalizeString("STR_MP_KICKED_CLIENT").CStr());
  EXPECT_EQ(log.Warnings().size(), 1u);
  client.CheckSessionLost();
  EXPECT_EQ(log.Warnings().size(), 1u);
}

TEST(Client, EachReasonOfTheEndHasItsText) {
  ScopedTransportFactory factory(&MakeAnsweringTransport);
  test_support::RecordingFrameFunctions log;
  NetworkManager manager;
  AnsweringTransport::code = 0;
  // A text from the server is put in brackets after the kicked text, as in " (spam)", and an empty
  // one adds no brackets. Each reason maps to its own localized text.
  const struct {
    int reason;
    const char* why;
    std::string text;
  } cases[] = {
      {0, "", LocalizeString("STR_MP_TIMEOUT_CLIENT").CStr()},
      {2, "spam", std::string(LocalizeString("STR_MP_KICKED_CLIENT").CStr()) + " (spam)"},
      {3, "", LocalizeString("STR_MP_BANNED_CLIENT").CStr()},
      {7, "", LocalizeString("STR_MP_SESSION_LOCKED").CStr()},
      {5, "", LocalizeString("STR_MP_SESSION_LOST").CStr()},
  };
  for (const auto& c : cases) {
    // Set back before each client is made, because the flag is static and the previous round left
    // it on. The client has to start connected and lose its session afterwards.
    AnsweringTransport::terminated = false;
    NetworkClient client(&manager, RStringCT("10.0.0.1:2302"), RStringCT());
    ASSERT_TRUE(client.HasTransport());
    AnsweringTransport::terminated = true;
    AnsweringTransport::reason = c.reason;
    AnsweringTransport::reasonText = c.why;
    client.CheckSessionLost();
    EXPECT_EQ(client.SessionLostText().CStr(), c.text) << c.reason;
  }
  // The host's own client never ends this way.
  NetworkClient own(&manager, static_cast<NetworkServer*>(nullptr), 0);
  // The terminated flag is still on from the last round, yet this client keeps its state: it was
  // made for a server in the same process and has no transport to ask.
  own.CheckSessionLost();
  EXPECT_EQ(own.GetClientState(), NCSCreated);
}

// ---------------------------------------------------------------------------------------------
// The send path

// A component whose transport records what it is handed.
class RecordingComponent : public NetworkComponent {
public:
  // Works without a manager, so the send path can be tested without any session.
  explicit RecordingComponent(NetworkManager* manager = nullptr) : NetworkComponent(manager) {}
  // The message is recorded even when the send is set to fail. Ids are 40 plus the count after the
  // push: the first is 41 and the second 42, which the log line in a later test shows in hex as
  // 2a.
  bool SendRaw(int to, const uint8_t* data, int size, uint32_t& id, int flags) override {
    sent.push_back({to, std::vector<uint8_t>(data, data + size), flags});
    id = 40 + static_cast<uint32_t>(sent.size());
    return !failSends;
  }
  const char* GetDebugName() const override { return "Recording"; }
  // Queued messages are only counted. Nothing sends them on later, so whatever is in sent went out
  // directly.
  void EnqueueGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) override { guaranteed++; }
  void EnqueueNonGuaranteed(int to, const Ref<NetworkMessage>& message, int32_t type) override { nonGuaranteed++; }
  struct Sent {
    int to;
    std::vector<uint8_t> bytes;
    int flags;
  };
  std::vector<Sent> sent;
  int guaranteed = 0, nonGuaranteed = 0;
  bool failSends = false;
};

Ref<NetworkMessage> MuteList(int entries) {
  Ref<NetworkMessageMuteList> m = new NetworkMessageMuteList;
  // Each entry is a different number of 47 bits and so needs at least 6 bytes. That puts 300
  // entries at 1800 bytes or more, well over the 1348 of a packet, while two entries stay far
  // below it.
  for (int i = 0; i < entries; i++) m->list.Add(0x7FFFFFFFFFFFll - i);
  return m.GetRef();
}

TEST(SendPath, APlainMessageLongerThanAPacketLeavesGuaranteedAndOversized) {
  RecordingComponent component;
  Ref<NetworkMessage> small = MuteList(2), large = MuteList(300);
  // Checks the test's own assumption: if the encoding shrank enough for this list to fit in a
  // packet, the oversized case would no longer be tested.
  ASSERT_GT(MessageSize(*large, NMTMuteList, component.Formats()), 1348);
  EXPECT_GE(component.SendSingle(1, *small, NMTMuteList, 0), 0);
  EXPECT_GE(component.SendSingle(1, *large, NMTMuteList, 0), 0);
  ASSERT_EQ(component.sent.size(), 2u);
  EXPECT_EQ(component.sent[0].flags, 0);
  // The sender asked for no flags. Both are added by the send path because the message is too long
  // for one packet.
  EXPECT_EQ(component.sent[1].flags, kSendGuaranteed | kSendOversized);
  EXPECT_GT(component.sent[1].bytes.size(), 1348u);
  // A guaranteed one keeps its flags.
  EXPECT_GE(component.SendSingle(1, *large, NMTMuteList, kSendGuaranteed), 0);
  // The same long message, but the caller already asked for a guarantee, so no oversized flag is
  // added.
  EXPECT_EQ(component.sent[2].flags, kSendGuaranteed);
  // Every byte counted against the destination.
  ASSERT_EQ(component.Statistics().size(), 1u);
  // All three sends went to destination 1 and share one entry.
  EXPECT_EQ(component.Statistics()[0].sent, 3);
}

TEST(SendPath, AnAggregateOfOneGoesAloneAndOfTwoAsOneBatch) {
  RecordingComponent component;
  NetworkMessageQueue queue;
  queue.items.push_back({NMTMuteList, MuteList(1)});
  queue.items.push_back({NMTMuteList, MuteList(2)});
  // The two numbers are the first index and the one past the last: 0, 1 is the first message alone
  // and 0, 2 is both. The range 1, 1 at the end is empty and is refused with -1.
  EXPECT_GE(component.SendAggregate(1, queue, 0, 1, kSendGuaranteed), 0);
  EXPECT_GE(component.SendAggregate(1, queue, 0, 2, kSendGuaranteed), 0);
  ASSERT_EQ(component.sent.size(), 2u);
  // The type opens the payload as unsigned 7-bit groups: 151 is 0x97 0x01, the batch's 3 is 3.
  EXPECT_EQ(component.sent[0].bytes[0], 0x97);
  // The second group of the type: 151 is 1 x 128 + 23, so the low seven bits go first, with the
  // top bit set to say that more follows.
  EXPECT_EQ(component.sent[0].bytes[1], 0x01);
  EXPECT_EQ(component.sent[0].flags, kSendGuaranteed | kSendSingle);
  EXPECT_EQ(component.sent[1].bytes[0], NMTMessages);
  EXPECT_EQ(component.sent[1].bytes[5], 2);  // after the 4-byte time: the count
  EXPECT_EQ(component.SendAggregate(1, queue, 1, 1, 0), -1);
}

TEST(SendPath, QueuesByGuaranteeAndLogsAFailedTransportSend) {
  RecordingComponent component;
  // The answer tells the queues apart: 1 for a message queued without guarantee, 0 for a
  // guaranteed one. Neither has touched the transport yet.
  EXPECT_EQ(component.SendMessage(1, MuteList(1), NMTMuteList, 0), 1);
  EXPECT_EQ(component.SendMessage(1, MuteList(1), NMTMuteList, kSendGuaranteed), 0);
  EXPECT_EQ(component.nonGuaranteed, 1);
  EXPECT_EQ(component.guaranteed, 1);
  EXPECT_TRUE(component.sent.empty());
  // At once: straight to the transport.
  EXPECT_EQ(component.SendMessage(1, MuteList(1), NMTMuteList, kSendGuaranteed | kSendAtOnce), 0);
  ASSERT_EQ(component.sent.size(), 1u);
  // The single flag is added on the way, as for an aggregate of one.
  EXPECT_EQ(component.sent[0].flags, kSendGuaranteed | kSendAtOnce | kSendSingle);
  test_support::RecordingFrameFunctions log;
  component.failSends = true;
  // The id in the log line is the one SendRaw handed out before it failed. This is the component's
  // second direct send, so it is 40 + 2 = 42, or 2a in hex.
  EXPECT_EQ(component.SendMessage(3, MuteList(1), NMTMuteList, kSendGuaranteed | kSendAtOnce), -1);
  ASSERT_EQ(log.Logs().size(), 1u);
  EXPECT_EQ(log.Logs()[0], "Message not sent - error 1, message ID = 2a, to 3 (<no>)");
  // No format: refused.
  EXPECT_EQ(component.SendMessage(1, MuteList(1), 400, kSendGuaranteed), -1);
  // A null local message is dropped with its line.
  component.AddLocalMessage(2, NMTMuteList, Ref<NetworkMessage>());
  // The log line names the sender and the type, but nothing may reach the inbox, whose readers use
  // the message without a null check.
  EXPECT_TRUE(component.LocalInbox().empty());
  EXPECT_EQ(log.Logs().back(), "AddLocalMessage called with NULL NetworkMessage*, from: 2, type: 151");
}

// A local object with a network id of its own.
class NetworkedObject : public Object {
public:
  NetworkId GetNetworkId() const override { return id; }
  bool IsLocal() const override { return local; }
  // Only message class 0 has a message type; -1 for any other class tells the client there is
  // nothing to send.
  int GetNetworkMessageType(int messageClass) const override { return messageClass == 0 ? NMTUpdateObject : -1; }
  int TransferMsg(MessageTransferContext& context) override {
    // Calls the base class's version by name, with the id and a fixed position in place of a real
    // object's state.
    return NetworkObject::TransferMsg(context, id.creator, id.id, Vector3(1.0f, 2.0f, 3.0f));
  }
  // Both members are open to the test, which changes them between calls to reach each refusal.
  NetworkId id{5, 17};
  bool local = true;
};

TEST_F(Manager, OnTheHostAGuaranteedUpdateReachesTheServersInboxAndCountsAsConfirmed) {
  ScopedServerFactory factory(&MakeHostingServer);
  ASSERT_TRUE(Host(8));
  NetworkClient& client = *manager.GetClient();
  // The host's own client logs in at the server's first steps.
  ASSERT_TRUE(test_support::Eventually([&] {
    // Login takes client and server several exchanges, so the manager is stepped on every try
    // until the state is reached.
    manager.OnFrame();
    // The states are ordered, so a client that has already gone further than logged in passes as
    // well.
    return client.GetClientState() >= NCSLoggedIn;
  }));
  Ref<NetworkedObject> object = new NetworkedObject;
  // Registers the object with the client; without it FindLocalObject below would have no slots to
  // show.
  client.AddLocalObject(object.GetRef());
  // Not before the mission is received.
  client.SetClientState(NCSRoleAssigned);
  // The new states went to the server; the server's step takes them.
  manager.OnFrame();
  // Refused because of the client's state. The frame just before emptied the inbox of the state
  // message, so an empty inbox speaks for this update alone.
  EXPECT_EQ(client.UpdateObject(object.GetRef(), 0, kSendGuaranteed), -1);
  EXPECT_TRUE(manager.GetServer()->LocalInbox().empty());

  client.SetClientState(NCSBriefingRead);
  manager.OnFrame();
  // The server has already received other messages, such as the state changes, so only the growth
  // from here is compared.
  const size_t receivedBefore = manager.GetServer()->received.size();
  EXPECT_EQ(client.UpdateObject(object.GetRef(), 0, kSendGuaranteed), 0);
  const auto& inbox = manager.GetServer()->LocalInbox();
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].from, 2);
  EXPECT_EQ(inbox[0].type, NMTUpdateObject);
  // Size 0: the message is handed over as an object and was never encoded to bytes.
  EXPECT_EQ(inbox[0].message->size, 0);
  // Slots are indexed by message class. Nothing waits for an acknowledgement, as a handover inside
  // the process cannot be lost, so the message moves straight to the acknowledged place.
  const NetworkUpdateInfo& slot = client.FindLocalObject(object->id)->updates[0];
  EXPECT_EQ(slot.pendingMessage.GetRef(), nullptr);
  EXPECT_EQ(slot.pendingId, -1);
  // The pointers are compared, not the contents: slot and inbox hold the same message object.
  EXPECT_EQ(slot.ackedMessage.GetRef(), inbox[0].message.GetRef());
  // The server's next step hands it on as if received.
  manager.OnFrame();
  EXPECT_TRUE(manager.GetServer()->LocalInbox().empty());
  ASSERT_EQ(manager.GetServer()->received.size(), receivedBefore + 1);
  EXPECT_EQ(manager.GetServer()->received.back().from, 2);

  // No class message, no id, not local: nothing.
  test_support::RecordingFrameFunctions log;
  // Class 1 has no message type, so this is refused before the object's id or locality matters.
  EXPECT_EQ(client.UpdateObject(object.GetRef(), 1, kSendGuaranteed), -1);
  object->local = false;
  EXPECT_EQ(client.UpdateObject(object.GetRef(), 0, kSendGuaranteed), -1);
  EXPECT_EQ(log.Logs().back(), "Update of nonlocal object 5:17 called");
  // The object is still not local, but the line logged is the one about its id. A creator of 0 is
  // therefore checked before locality.
  object->id = NetworkId{0, 9};
  EXPECT_EQ(client.UpdateObject(object.GetRef(), 0, kSendGuaranteed), -1);
  EXPECT_EQ(log.Logs().back(), "Client: Nonnetwork object 9.");
  // Asked every frame, it is reported ten times, then once that no more are.
  for (int i = 0; i < 100; i++) EXPECT_EQ(client.UpdateObject(object.GetRef(), 0, kSendGuaranteed), -1);
  const std::vector<std::string> logged = log.Logs();
  const auto lines = std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
    // rfind with position 0 tests whether the line starts with the text. The closing line begins
    // differently and is not counted.
    return line.rfind("Client: Nonnetwork object", 0) == 0;
  });
  EXPECT_EQ(lines, 10);
  EXPECT_EQ(logged.back(), "Client: further updates of nonnetwork objects are not reported");
}

// The host's own client sends a marker whole from MISSION RECEIVED on (not before), its removal
// by name at any state; the server's inbox holds what went.
TEST_F(Manager, MarkersGoToTheServerWholeOnceTheMissionIsReceived) {
  // Registers the message types of markers and waypoints; done before hosting, so they are known
  // when the client builds its first one.
  RegisterAIMessages();
  ScopedServerFactory factory(&MakeHostingServer);
  ASSERT_TRUE(Host(8));
  NetworkClient& client = *manager.GetClient();
  ASSERT_TRUE(test_support::Eventually([&] {
    manager.OnFrame();
    return client.GetClientState() >= NCSLoggedIn;
  }));
  ArcadeMarkerInfo marker;
  marker.name = "goal";
  marker.position = Vector3(1710.0f, 0.0f, 2170.0f);
  marker.markerType = MTRectangle;
  marker.colorName = "ColorRed";
  marker.a = 30.0f;
  marker.b = 20.0f;
  // More than a full turn on purpose: the value has to arrive as 370 and not be brought down to
  // 10.
  marker.angle = 370.0f;
  marker.alpha = 0.5f;
  // The marker messages among the client's (its state changes go to the server too).
  auto sentMarkers = [&] {
    // Copies are returned, so the result stays usable whatever happens to the inbox afterwards.
    std::vector<NetworkLocalMessage> out;
    for (const NetworkLocalMessage& m : manager.GetServer()->LocalInbox()) {
      if (m.type == NMTMarkerCreate || m.type == NMTMarkerDelete) out.push_back(m);
    }
    return out;
  };
  client.SetClientState(NCSRoleAssigned);
  // One state short of what is needed. The marker is dropped and not held back, or it would turn
  // up among the messages counted below.
  manager.MarkerCreate(0, nullptr, AutoArray<AIBrain*>(), marker);
  EXPECT_TRUE(sentMarkers().empty());

  client.SetClientState(NCSMissionReceived);
  manager.MarkerCreate(0, nullptr, AutoArray<AIBrain*>(), marker);
  manager.MarkerDelete(RStringCT("goal"));
  const std::vector<NetworkLocalMessage> inbox = sentMarkers();
  ASSERT_EQ(inbox.size(), 2u);
  EXPECT_EQ(inbox[0].type, NMTMarkerCreate);
  // A dynamic cast, so a message with the right type number but the wrong class gives null and
  // stops the test at the next line.
  const auto* sent = dynamic_cast<const NetworkMessageMarkerCreate*>(inbox[0].message.GetRef());
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->channel, 0);
  EXPECT_EQ(sent->units.Size(), 0);
  // The marker travels as a message of its own nested in the create message, next to the channel
  // and the units.
  const auto* record = dynamic_cast<const NetworkMessageMarker*>(sent->marker.GetRef());
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->name.CStr(), "goal");
  EXPECT_EQ(record->position.x, 1710.0f);
  EXPECT_EQ(record->position.z, 2170.0f);
  EXPECT_EQ(record->markerType, MTRectangle);
  EXPECT_STREQ(record->colorName.CStr(), "ColorRed");
  EXPECT_EQ(record->a, 30.0f);
  EXPECT_EQ(record->b, 20.0f);
  EXPECT_EQ(record->angle, 370.0f);
  EXPECT_EQ(record->alpha, 0.5f);
  EXPECT_EQ(inbox[1].type, NMTMarkerDelete);
  const auto* deleted = dynamic_cast<const NetworkMessageMarkerDelete*>(inbox[1].message.GetRef());
  ASSERT_NE(deleted, nullptr);
  EXPECT_STREQ(deleted->name.CStr(), "goal");
}

// A group's waypoint changes go to the server from MISSION RECEIVED on: the group by its network
// id, the index, the waypoint's record (the removal's before it goes, with its id); the copy
// names both groups. A group without a network id sends nothing.
TEST_F(Manager, WaypointChangesGoToTheServerWithTheGroupAndTheRecord) {
  RegisterAIMessages();
  ScopedServerFactory factory(&MakeHostingServer);
  ASSERT_TRUE(Host(8));
  NetworkClient& client = *manager.GetClient();
  ASSERT_TRUE(test_support::Eventually([&] {
    manager.OnFrame();
    return client.GetClientState() >= NCSLoggedIn;
  }));
  Ref<AIGroup> group(new AIGroup());
  // The ids are set by hand, in place of the announcement that would give a group its id in a
  // session.
  group->SetNetworkId(NetworkId{1, 8});
  Ref<AIGroup> other(new AIGroup());
  other->SetNetworkId(NetworkId{1, 9});
  GroupWaypoint w;
  w.position = Vector3(1560.0f, 0.0f, 2170.0f);
  w.description = "ridge";
  // Different from the waypoint's index 0, so that the removal can be seen to carry the id and the
  // index each in its own field.
  w.idWP = 4;
  group->AddWaypoint(w);
  auto sent = [&] {
    std::vector<NetworkLocalMessage> out;
    for (const NetworkLocalMessage& m : manager.GetServer()->LocalInbox()) {
      // Relies on create, update and delete having neighbouring type numbers. The copy lies
      // outside that range and is picked up separately.
      if (m.type >= NMTWaypointCreate && m.type <= NMTWaypointDelete) out.push_back(m);
      if (m.type == NMTWaypointsCopy) out.push_back(m);
    }
    return out;
  };
  client.SetClientState(NCSRoleAssigned);
  manager.WaypointUpdate(group.GetRef(), 0, group->GetWaypoint(0));
  EXPECT_TRUE(sent().empty());

  client.SetClientState(NCSMissionReceived);
  // The calls are made without a frame in between, so all their messages stay in the inbox in the
  // order they were sent.
  manager.WaypointCreate(group.GetRef(), 0, group->GetWaypoint(0));
  manager.WaypointUpdate(group.GetRef(), 0, group->GetWaypoint(0));
  manager.WaypointUpdate(group.GetRef(), 1, group->GetWaypoint(0));  // no such waypoint: nothing
  manager.WaypointDelete(group.GetRef(), 0, group->GetWaypoint(0));
  // The receiving group comes first, the source second: the message has {1, 9} as to and {1, 8} as
  // from.
  manager.WaypointsCopy(other.GetRef(), group.GetRef());
  // A group the session has not announced: nothing.
  Ref<AIGroup> unannounced(new AIGroup());
  unannounced->AddWaypoint(w);
  manager.WaypointCreate(unannounced.GetRef(), 0, unannounced->GetWaypoint(0));
  // The source has an id and only the receiver has none, which is enough to keep the copy from
  // being sent.
  manager.WaypointsCopy(unannounced.GetRef(), group.GetRef());
  const std::vector<NetworkLocalMessage> inbox = sent();
  // Create, update, delete and copy. Those before MISSION RECEIVED, with index 1, or with the
  // group that has no id left nothing.
  ASSERT_EQ(inbox.size(), 4u);
  EXPECT_EQ(inbox[0].type, NMTWaypointCreate);
  EXPECT_EQ(inbox[1].type, NMTWaypointUpdate);
  for (int i = 0; i < 2; i++) {
    // Create and update share one message class and differ only in their type number, so one loop
    // checks both.
    const auto* change = dynamic_cast<const NetworkMessageWaypointChange*>(inbox[i].message.GetRef());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->group, (NetworkIdField{1, 8}));
    EXPECT_EQ(change->index, 0);
    const auto* record = dynamic_cast<const NetworkMessageWaypoint*>(change->waypoint.GetRef());
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->description.CStr(), "ridge");
    EXPECT_EQ(record->position.x, 1560.0f);
  }
  const auto* removal = dynamic_cast<const NetworkMessageWaypointDelete*>(inbox[2].message.GetRef());
  ASSERT_NE(removal, nullptr);
  EXPECT_EQ(removal->index, 0);
  EXPECT_EQ(removal->idWP, 4);
  EXPECT_NE(removal->waypoint.GetRef(), nullptr);
  const auto* copy = dynamic_cast<const NetworkMessageWaypointsCopy*>(inbox[3].message.GetRef());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->to, (NetworkIdField{1, 9}));
  EXPECT_EQ(copy->from, (NetworkIdField{1, 8}));
}

// ---------------------------------------------------------------------------------------------
// Saved network ids

std::string SaveId(NetworkId id, int version) {
  // The version is a parameter because it decides whether an id is written at all.
  ParamArchiveSave save(version);
  EXPECT_EQ(SerializeNetworkId(save, "target", id), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  // The length is taken from the stream, so the text does not depend on a terminating zero.
  return std::string(out.str(), out.pcount());
}

NetworkId LoadId(const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  EXPECT_TRUE(load.LoadStream(in));
  // Starts with a value no test saves, so an archive without the id must be seen to set {0, 0} and
  // not merely leave the variable alone.
  NetworkId id{99, 99};
  EXPECT_EQ(SerializeNetworkId(load, "target", id), LSOK);
  return id;
}

TEST(SavedNetworkId, AnIdLoadsBackAndNullReferencesAndOldArchivesCarryNone) {
  const std::string saved = SaveId(NetworkId{5, 17}, 1);
  EXPECT_NE(saved.find("class target"), std::string::npos) << saved;
  EXPECT_EQ(LoadId(saved), (NetworkId{5, 17}));
  // A creator of 1 counts as no id even with a number beside it: {1, 17} is not written and comes
  // back as {0, 0}.
  for (const NetworkId null : {NetworkId{1, 17}, NetworkId{0, 0}}) {
    const std::string text = SaveId(null, 1);
    EXPECT_EQ(text.find("target"), std::string::npos) << text;
    EXPECT_EQ(LoadId(text), (NetworkId{0, 0}));
  }
  // The same id that version 1 writes is left out at version 0x10001.
  EXPECT_EQ(SaveId(NetworkId{5, 17}, 0x10001).find("target"), std::string::npos);
  // An archive of such a version reads no id even when one is there.
  const std::string written = "version=65537;\nclass target { creator=5; id=17; };\n";
  QIStrStream in(written.data(), static_cast<uint32_t>(written.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  // 65537 in the text is 0x10001, just past 65536. If the version were not taken from the text,
  // the check below would say nothing.
  ASSERT_EQ(load.GetArVersion(), 0x10001);
  NetworkId id{3, 4};
  EXPECT_EQ(SerializeNetworkId(load, "target", id), LSOK);
  // At this version the variable is not touched at all. That differs from an absent id at version
  // 1, which sets it to {0, 0}.
  EXPECT_EQ(id, (NetworkId{3, 4}));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The server's script commands, on the program's manager

namespace {

// The script commands act on the program's one manager, not on a local one, so each test has to
// host on it and clean it up again.
class ServerCommands : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterServerCommands(GGameState());
    GetSessionManager().SetServices(&services);
    ASSERT_TRUE(GetSessionManager().CreateSession(2, RStringCT(), RStringCT(), 8, true, 2302, false, RStringCT(), 0));
    // A valid downcast only because the factory member, built before SetUp runs, makes every
    // server here a HostingServer.
    server = static_cast<HostingServer*>(GetSessionManager().GetServer());
    server->AddPlayer(3, "three");
    server->AddPlayer(4, "four");
  }
  void TearDown() override {
    // The session is closed while the services are still set. The pointer has to be cleared after
    // that, as the manager outlives this fixture and its services.
    GetSessionManager().Done();
    GetSessionManager().SetServices(nullptr);
  }
  ScopedServerFactory factory{&MakeHostingServer};
  CountingServices services;
  HostingServer* server = nullptr;
};

TEST_F(ServerCommands, AUserIdIsRoundedAndAnIdWithoutAPlayerDoesNothing) {
  // 3.6 becomes 4, where cutting off the fraction would have removed player 3.
  GGameState().Execute("kick 3.6");
  ASSERT_EQ(server->kicks.size(), 1u);
  EXPECT_EQ(server->kicks[0], (std::pair<int, int>{4, 0}));
  EXPECT_EQ(server->FindPlayer(4), nullptr);
  // Player 4 is gone by now and 17 never existed, so neither reaches KickOff and the count stays
  // at one.
  GGameState().Execute("kick 4; kick 17");
  EXPECT_EQ(server->kicks.size(), 1u);
  EXPECT_EQ(GGameState().Evaluate("numberOfFiles 17").GetScalar(), 0.0f);
  EXPECT_EQ(GGameState().Evaluate("count users").GetScalar(), 2.0f);  // the host's own and player 3
  GGameState().Execute("lock true");
  EXPECT_TRUE(server->IsLocked());
  GGameState().Execute("lock false");
  EXPECT_FALSE(server->IsLocked());
}

// Not on the fixture, so no session is hosted. It relies on the fixture's TearDown having closed
// the one it opened on the same manager.
TEST(ServerCommandsAlone, WithoutAServerTheyDoNothing) {
  RegisterServerCommands(GGameState());
  GGameState().Execute("kick 3; ban 3; lock true");
  EXPECT_EQ(GGameState().Evaluate("numberOfFiles 3").GetScalar(), 0.0f);
  EXPECT_EQ(GGameState().Evaluate("count users").GetScalar(), 0.0f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Saved wire messages

namespace {

Ref<NetworkMessage> LoadMessage(const std::string& text, LSError* error = nullptr) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  EXPECT_TRUE(load.LoadStream(in));
  Ref<NetworkMessage> message;
  // The reference goes in null, so a message in the result was made by this call. It stays null
  // when the class is absent and when it is refused; only the error tells these two apart.
  const LSError result = SerializeNetworkMessage(load, "msg", message);
  if (error) *error = result;
  return message;
}

TEST(SavedMessage, AKeptMessageLoadsFromItsTypeAndBodyAndSavesBackTheSame) {
  // Written by hand: a request to set an airport's side (223).
  const std::string text = "version=1;\n"
                           "class msg { type=223; class MsgBody { airportId=5; side=17; }; };\n";
  Ref<NetworkMessage> message = LoadMessage(text);
  ASSERT_TRUE(message);
  // Checked before the static cast below, which takes the class from this number.
  EXPECT_EQ(message->GetNetworkMessageType(), 223);
  auto& ask = static_cast<NetworkMessageAskForAirportSetSide&>(*message);
  EXPECT_EQ(ask.airportId, 5);
  EXPECT_EQ(ask.side, 17);

  ParamArchiveSave save(1);
  ASSERT_EQ(SerializeNetworkMessage(save, "msg", message), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string saved(out.str(), out.pcount());
  // The saved text must have the nested body class, as in the hand-written one, and then load to
  // the same two values.
  EXPECT_NE(saved.find("class MsgBody"), std::string::npos) << saved;
  Ref<NetworkMessage> again = LoadMessage(saved);
  ASSERT_TRUE(again);
  EXPECT_EQ(static_cast<NetworkMessageAskForAirportSetSide&>(*again).airportId, 5);
  EXPECT_EQ(static_cast<NetworkMessageAskForAirportSetSide&>(*again).side, 17);
}

TEST(SavedMessage, OtherTypesAndBrokenBodiesAreRefused) {
  test_support::RecordingFrameFunctions log;
  // In order: a well-formed body of a type that is not kept, an unknown type, a negative type, no
  // body, a body that is a value instead of a class, a body that lacks the side, and a message
  // that is a value instead of a class.
  const char* const broken[] = {
      "class msg { type=67; class MsgBody { objectCreator=5; objectId=17; objectPosition[]={1,2,3}; guaranteed=1; }; };",
      "class msg { type=999; class MsgBody {}; };",
      "class msg { type=-1; class MsgBody {}; };",
      "class msg { type=223; };",
      "class msg { type=223; MsgBody=3; };",
      "class msg { type=223; class MsgBody { airportId=5; }; };",
      "msg=1;",
  };
  for (const char* text : broken) {
    // Starts as success, so the check below fails unless the load really reports an error.
    LSError error = LSOK;
    EXPECT_FALSE(LoadMessage(std::string("version=1;\n") + text + "\n", &error)) << text;
    EXPECT_NE(error, LSOK) << text;
  }
  // No class: no message, and no fault.
  LSError error = LSStructure;
  // The error starts out as LSStructure here, so LSOK afterwards was set by the call.
  EXPECT_FALSE(LoadMessage("version=1;\n", &error));
  EXPECT_EQ(error, LSOK);
  // A type the session does not keep is not saved.
  Ref<NetworkMessage> update = NetworkMessageFactory(NMTUpdateObject);
  ParamArchiveSave save(1);
  // The same rule as for loading: the type is refused on saving as well, so no archive is written
  // that could not be read back.
  EXPECT_NE(SerializeNetworkMessage(save, "msg", update), LSOK);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The server configuration's voice keys and log file

namespace {

// Points the local settings folder at a test directory for one scope. The end clears the override
// and does not put an earlier one back, so two of these must not be nested.
class LocalSettingsHere {
public:
  explicit LocalSettingsHere(const std::string& folder) { SetLocalSettingsOverride(folder.c_str()); }
  ~LocalSettingsHere() { SetLocalSettingsOverride(nullptr); }
};

std::string ReadBytes(const std::string& path) {
  // Opened in binary, as the byte order mark and the line ends are compared exactly. A file that
  // cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(Manager, TheServerConfigurationGivesVoiceAndALogFileThatADedicatedServerOpens) {
  ScopedServerFactory factory(&MakeHostingServer);
  test_support::TempDir dir;
  // Declared after the directory and so undone before it: the override never names a folder that
  // has already been removed.
  LocalSettingsHere settings(dir.Str());
  const std::string config = (dir.Path() / "server.cfg").string();
  { std::ofstream(config) << "disableVoN = 1;\nVoNCodecQuality = 7;\nlogFile = \"server_console.log\";\n"; }
  // The stream that wrote the configuration was a temporary inside its own block, so the file is
  // closed and complete before it is read here.
  ASSERT_TRUE(manager.CreateSession(2, RStringCT(), RStringCT(), 8, true, 2302, false, RStringCT(config.c_str()), 0));
  EXPECT_TRUE(manager.IsVoNDisabled());
  EXPECT_EQ(manager.GetVoNCodecQuality(), 7);
  EXPECT_STREQ(manager.GetLogFileName().CStr(), "server_console.log");
  // Not on a client-hosted session.
  EXPECT_EQ(manager.OpenLogFile(), nullptr);
  manager.SetDedicated(true);
  platform::FileHandle* log = manager.OpenLogFile();
  ASSERT_NE(log, nullptr);
  // While the file is open, a further call gives the same handle and does not open it twice.
  EXPECT_EQ(manager.OpenLogFile(), log);
  log->Write("one\n", 4);
  // After this the handle in log is no longer valid, which is why the next lines ask for it again.
  manager.CloseLogFile();
  // Opened again by name, the file is continued and not started over: "one" has to survive, and no
  // second mark may stand before "two".
  ASSERT_NE(manager.OpenLogFile(), nullptr);
  manager.OpenLogFile()->Write("two\n", 4);
  // Closed before the file is read back, so that everything written has reached it.
  manager.CloseLogFile();
  // The byte order mark once, at the start of the new file.
  EXPECT_EQ(ReadBytes((dir.Path() / "server_console.log").string()), "\xEF\xBB\xBFone\ntwo\n");
}

// The configured server's own client is greeted as the server's and never logs in: its creator
// number comes from the server's counter when the session is made, so the objects of the
// server's world get ids the players can be told.
TEST_F(Manager, AConfiguredServersOwnClientTakesTheServersNextCreatorNumber) {
  ScopedServerFactory factory(&MakeHostingServer);
  test_support::TempDir dir;
  const std::string config = (dir.Path() / "server.cfg").string();
  { std::ofstream(config) << "hostname = \"numbers\";\n"; }
  // The seventh argument is what differs from Host(): true makes this a configured server with a
  // client of its own.
  ASSERT_TRUE(manager.CreateSession(2, RStringCT(), RStringCT(), 8, true, 2302, true, RStringCT(config.c_str()), 0));
  ASSERT_NE(manager.GetClient(), nullptr);
  // The counter gave 2 to this client and stands at 3 for the next. The client's first object is
  // {2, 0}, as its own numbers start at 0.
  EXPECT_EQ(manager.GetCreatorId(), 2);
  EXPECT_EQ(manager.GetClient()->playerObjectCreator, 2);
  EXPECT_EQ(manager.GetServer()->nextPlayerNumber, 3);
  EXPECT_EQ(manager.GetClient()->NewNetworkId(), (NetworkId{2, 0}));
  manager.Close();
  // A hosting player's client waits for its own login to be numbered.
  ASSERT_TRUE(Host(8));
  // No frame has run since hosting, so the login has not happened and the creator is still 0. The
  // counter is back at 2 because a new session has a new server.
  EXPECT_EQ(manager.GetCreatorId(), 0);
  EXPECT_EQ(manager.GetServer()->nextPlayerNumber, 2);
}

// Each machine announces its own player's unit and the units nobody plays, never the units of
// roles other machines' players hold (their own machines announce those).
TEST_F(Manager, TheUnitsOfOtherPlayersRolesAreNotAnnouncedByThisMachine) {
  ScopedServerFactory factory(&MakeHostingServer);
  ASSERT_TRUE(Host(8));
  NetworkClient& client = *manager.GetClient();
  // From this state on the client sends what it creates, so a silent case below is due to the role
  // and not to the state.
  client.SetClientState(NCSMissionReceived);
  // A unit without a remote player and one held by the host's own player are announced; one held
  // by player 5 is not.
  const struct {
    int remotePlayer;
    bool announced;
  } cases[] = {{Person::kNoRemotePlayer, true}, {kNetworkHostPlayer, true}, {5, false}};
  for (const auto& c : cases) {
    Ref<Person> soldier = new Person(new EntityType("Soldier"));
    soldier->SetRemotePlayer(c.remotePlayer);
    // Taken anew in each round, because the messages pile up in the inbox while no frame is run.
    const size_t before = manager.GetServer()->LocalInbox().size();
    manager.CreateVehicle(soldier.GetRef(), 0, RStringCT(), -1);
    EXPECT_EQ(manager.GetServer()->LocalInbox().size(), before + (c.announced ? 1 : 0)) << c.remotePlayer;
  }
}

TEST_F(Manager, ALogFileNameThatLeavesTheFolderIsRefused) {
  ScopedServerFactory factory(&MakeHostingServer);
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  const std::string config = (dir.Path() / "server.cfg").string();
  // A parent folder, an absolute path, a subfolder and a drive prefix: a plain file name is what
  // is accepted, so even a path that leads further down is refused.
  for (const char* name : {"..\\\\escape.log", "/tmp/escape.log", "sub\\\\x.log", "c:x.log"}) {
    { std::ofstream(config) << "logFile = \"" << name << "\";\n"; }
    // The bad name does not stop the session; hosting succeeds and only the log file name is left
    // empty.
    ASSERT_TRUE(manager.CreateSession(2, RStringCT(), RStringCT(), 8, true, 2302, false, RStringCT(config.c_str()), 0));
    EXPECT_STREQ(manager.GetLogFileName().CStr(), "") << name;
    // Closed in every round, so that the next one reads its own configuration for a new session.
    manager.Close();
  }
  // One report for each of the four names.
  EXPECT_EQ(log.Reports().size(), 4u);
}

}  // namespace

namespace {

TEST(SessionManagerInstall, TheProgramsManagerIsInstalledUnlessAnotherIsAlready) {
  // Whatever is installed at the start is remembered, because uninstalling has to lead back to
  // exactly that.
  INetworkManager* none = GetNetworkManager();
  InstallSessionManager(false);
  EXPECT_EQ(GetNetworkManager(), &GetSessionManager());
  EXPECT_NE(GetGameFlowSession(), nullptr);
  UninstallSessionManager();
  EXPECT_EQ(GetNetworkManager(), none);
  EXPECT_EQ(GetGameFlowSession(), nullptr);

  // Stands for a manager that somebody else installed first.
  INetworkManager own;
  SetNetworkManager(&own);
  InstallSessionManager(false);
  EXPECT_EQ(GetNetworkManager(), &own);
  // Uninstalling removes only the program's own manager, so this one, which it did not install,
  // has to stay.
  UninstallSessionManager();
  EXPECT_EQ(GetNetworkManager(), &own);
  // The manager above is a local variable, so the global pointer must be cleared before it goes
  // out of scope.
  SetNetworkManager(nullptr);
}

}  // namespace
