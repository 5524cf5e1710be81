// The session's states and its mission on the server: the state changes, the mission bank in
// segments, the header and the roles from a mission, role requests and the automatic flow.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "config/files/param_file.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_world_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/session_message_records.hpp"
#include "session/server/mission_header.hpp"
#include "session/session_message_contents.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/session/server/server_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using server_fixture::TestServer;

// A server whose world part is the test's: the missions it was asked to load, and the folder
// it packs into.
class FlowServer : public TestServer {
public:
  // The server gets the test's temporary folder for its own use, and folder_ keeps the same path
  // as the place where mission banks are packed, so both go away with the TempDir.
  explicit FlowServer(const test_support::TempDir& dir) : TestServer(dir), folder_(dir.Path().string()) {}
  std::vector<std::string> loaded;
  bool loadSucceeds = true;
  std::string missionFolder;
  // The list that a timed-out mission vote draws from, returned by MultiplayerMissionNames.
  std::vector<std::string> mpMissions;
  // Returned in place of a random number, so a test can fix which mission is drawn; with three
  // missions 0.99 picks the last.
  float fraction = 0.0f;

protected:
  std::vector<std::string> MultiplayerMissionNames() const override { return mpMissions; }
  float RandomFraction() const override { return fraction; }
  // The name is recorded before the result is returned, so a load that is made to fail is listed
  // in loaded as well.
  bool LoadFlowMission(const std::string& name) override {
    loaded.push_back(name);
    return loadSucceeds;
  }
  // Passes the roles to whichever world functions are installed at that moment. A test that wants
  // to see them has to install its own world, such as RoleWorld, before the flow starts the
  // mission.
  bool StartWorldMission(const std::vector<MissionPlayerRole>& worldRoles) override {
    GMissionWorldFunctions().SetPlayerRoles(worldRoles);
    return true;
  }
  void ReportWorldProgress() override {}
  std::string CurrentMissionFolder() const override { return missionFolder; }
  // The mission counts as a plain folder, so CreateMissionHeader has to pack missionFolder into a
  // bank itself.
  bool CurrentMissionIsBank() const override { return false; }
  std::string MissionBankFolder() const override { return folder_; }

private:
  std::string folder_;
};

// How many report lines hold the text.
int Reported(const test_support::RecordingFrameFunctions& log, const std::string& text) {
  int n = 0;
  // Each comparison adds 0 or 1, so a line that holds the text twice still counts once.
  for (const std::string& line : log.Reports()) n += line.find(text) != std::string::npos;
  return n;
}

// A file that cannot be opened gives an empty string rather than an error, so callers check for
// emptiness before they compare contents.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The queued messages of a type for the player, in order.
template <class T>
std::vector<const T*> Queued(NetworkServer& server, int player, int32_t type) {
  // The pointers are borrowed from the messages in the player's queue, so they must be used before
  // TakeSent or anything else empties it. A player who is not listed gives an empty result, just
  // like one with nothing queued.
  std::vector<const T*> out;
  if (NetworkPlayerRecord* r = server.FindPlayer(player)) {
    for (const NetworkMessageQueueItem& item : r->guaranteedQueue.items) {
      // The cast is unchecked: the caller must pair T with the matching message type number.
      if (item.type == type) out.push_back(static_cast<const T*>(item.message.GetRef()));
    }
  }
  return out;
}

// CRC-32 with polynomial 0x04C11DB7, most significant bit first, start all ones, complemented,
// from a table of its own.
uint32_t ReferenceCrc(const std::string& bytes) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; i++) {
    // The index sits in the top byte because the bits leave from the top. For i = 1, seven shifts
    // bring the bit to 0x80000000 and the eighth drops it and applies the polynomial, so table[1]
    // is 0x04C11DB7.
    uint32_t c = i << 24;
    for (int k = 0; k < 8; k++) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    table[i] = c;
  }
  uint32_t crc = 0xFFFFFFFFu;
  // The top byte of the running value, mixed with the next input byte, selects the entry. With no
  // input the loop is skipped and the result is ~0xFFFFFFFF, which is 0.
  for (const char ch : bytes) crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<uint8_t>(ch)) & 0xFF];
  return ~crc;
}

class SessionFlow : public ::testing::Test {
protected:
  // Three players at different stages of connecting, so that a test can see which stages a message
  // reaches. The number 1 is left out because the role tests use it for a slot that nobody holds.
  void SetUp() override {
    server.AddPlayer(2, "Host").state = NCSConnected;
    server.AddPlayer(3, "Created").state = NCSCreated;
    server.AddPlayer(5, "Ann").state = NCSLoggedIn;
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir.Path() / name, std::ios::binary) << bytes;
  }
  // The folder has to be declared before the server: the server is constructed from it, and since
  // members are destroyed in reverse order the folder also outlives the server.
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  FlowServer server{dir};
};

TEST_F(SessionFlow, AStateGoesToEveryPlayerPastCreatedButStateNoneToNobody) {
  server.SetServerState(NSSAssigningRoles);
  ASSERT_EQ(Queued<NetworkMessageServerState>(server, 5, NMTServerState).size(), 1u);
  EXPECT_EQ(Queued<NetworkMessageServerState>(server, 5, NMTServerState)[0]->serverState, NSSAssigningRoles);
  EXPECT_EQ(Queued<NetworkMessageServerState>(server, 2, NMTServerState).size(), 1u);
  EXPECT_TRUE(Queued<NetworkMessageServerState>(server, 3, NMTServerState).empty());
  // The queue is not emptied in between, so the count of 1 below still means the first message:
  // the state itself changes to NSSNone, but nothing is added for player 5.
  server.SetServerState(NSSNone);
  EXPECT_EQ(server.GetServerState(), NSSNone);
  EXPECT_EQ(Queued<NetworkMessageServerState>(server, 5, NMTServerState).size(), 1u);
}

TEST_F(SessionFlow, StatisticsAreWrittenOnlyWhenAPlayedMissionEnds) {
  // Each pair is a state to enter and the total written so far; the steps build on one another.
  // Going from briefing to aborted adds nothing, from playing to debriefing makes 1, from playing
  // to NSSNone leaves it at 1, and from playing to aborted makes 2.
  const std::pair<int, int> steps[] = {{NSSBriefing, 0}, {NSSMissionAborted, 0}, {NSSPlaying, 0},
                                       {NSSPlaying, 0},  {NSSDebriefing, 1},     {NSSPlaying, 1},
                                       {NSSNone, 1},     {NSSPlaying, 1},        {NSSMissionAborted, 2}};
  for (const auto& [state, written] : steps) {
    server.SetServerState(state);
    EXPECT_EQ(server.statisticsWritten, written) << state;
  }
}

TEST_F(SessionFlow, TheBankGoesInSegmentsOf462BytesAndItsReceiversHaveTheMission) {
  // The two sizes lie on either side of the segment limit: 462 bytes fill one segment exactly,
  // with no empty one after it, and 463 bytes need a second segment for a single byte.
  for (const int size : {462, 463}) {
    std::string bytes(static_cast<size_t>(size), '\0');
    // The pattern 1, 8, 15 and so on repeats only after 256 bytes, so swapped, shifted or repeated
    // data would show up in the joined result.
    for (int i = 0; i < size; i++) bytes[static_cast<size_t>(i)] = static_cast<char>(i * 7 + 1);
    WriteFile("bank.tbo", bytes);
    server.missionBankPath = (dir.Path() / "bank.tbo").string();
    server.missionHeader.fileName = RStringCT("__cur_mp");
    // The first pass leaves the player in NCSMissionReceived with the bank marked as sent. Both
    // are set back, or the second size would have no receiver.
    server.FindPlayer(5)->state = NCSRoleAssigned;
    server.FindPlayer(5)->missionBankSent = false;
    // Empties the queue, so that the segments of the first size are not counted with those of the
    // second.
    server.TakeSent(5);
    // The argument 0 names no particular player; player 5 is reached because of his state. The
    // next test passes his number instead.
    server.SendMissionFile(0);
    const auto segments = Queued<NetworkMessageTransferFile>(server, 5, NMTTransferMissionFile);
    ASSERT_EQ(segments.size(), size == 462 ? 1u : 2u);
    std::string joined;
    for (size_t i = 0; i < segments.size(); i++) {
      EXPECT_EQ(segments[i]->curSegment, static_cast<int>(i));
      // The offset is the segment's index times 462 even when the segment is short: for 463 bytes
      // the second one starts at 462 and holds 1 byte.
      EXPECT_EQ(segments[i]->offset, static_cast<int>(i) * 462);
      EXPECT_EQ(segments[i]->totSize, size);
      EXPECT_EQ(std::string(segments[i]->path.CStr()), "$\\MPMissionsCache\\__cur_mp.tbo");
      for (int k = 0; k < segments[i]->data.Size(); k++) joined += static_cast<char>(segments[i]->data[k]);
    }
    EXPECT_EQ(segments.back()->data.Size(), size == 462 ? 462 : 1);
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(server.FindPlayer(5)->state, NCSMissionReceived);
    EXPECT_TRUE(server.FindPlayer(5)->missionBankSent);
  }
}

// A bank that cannot be read must not hold up the session: the player moves on to
// NCSMissionReceived without data, and a single report line tells of the failure.
TEST_F(SessionFlow, AnUnreadableBankIsSentAsNoSegmentAndThePlayerStillGoesOn) {
  server.missionBankPath = (dir.Path() / "missing.tbo").string();
  server.FindPlayer(5)->state = NCSRoleAssigned;
  server.SendMissionFile(5);
  EXPECT_TRUE(Queued<NetworkMessageTransferFile>(server, 5, NMTTransferMissionFile).empty());
  EXPECT_EQ(server.FindPlayer(5)->state, NCSMissionReceived);
  EXPECT_EQ(Reported(log, "missing.tbo cannot be read"), 1);
  // A player in another state gets nothing.
  server.FindPlayer(5)->state = NCSMissionAsked;
  // With the sent mark cleared, the state is what keeps the player from being served, not a send
  // that was already made.
  server.FindPlayer(5)->missionBankSent = false;
  server.SendMissionFile(5);
  EXPECT_EQ(server.FindPlayer(5)->state, NCSMissionAsked);
}

TEST_F(SessionFlow, TheHeaderPacksTheMissionFolderAndCarriesItsSizeAndCrc) {
  const std::string folder = (dir.Path() / "mission").string();
  std::filesystem::create_directories(folder);
  // The folder holds no description.ext, which is why the name falls back to the one passed in and
  // why one line about the missing Header class is reported at the end.
  std::ofstream(folder + "/mission.sqm", std::ios::binary) << "version=11; class Mission {};";
  server.missionFolder = folder;
  server.FindPlayer(5)->state = NCSConnected;
  NetworkPlayerIdentity ann;
  ann.player = 5;
  server.identities.push_back(ann);
  // This call packs the folder, sets missionBankPath and fills missionHeader, so the bank can be
  // read only after it.
  server.CreateMissionHeader(1, "patrol", false, false, "", false);
  const std::string bank = ReadBytes(server.missionBankPath);
  ASSERT_FALSE(bank.empty()) << server.missionBankPath;
  EXPECT_EQ(std::string(server.missionHeader.fileName.CStr()), "__cur_mp");
  EXPECT_EQ(std::string(server.missionHeader.fileDir.CStr()), "$\\tmp\\");
  // Size and checksum must describe the packed file as it lies on disk, so both are compared with
  // the bytes read back from it; the checksum is worked out by the test's own routine and not by
  // the server's.
  EXPECT_EQ(server.missionHeader.fileSizeL, static_cast<int32_t>(bank.size()));
  EXPECT_EQ(static_cast<uint32_t>(server.missionHeader.fileCRC), ReferenceCrc(bank));
  EXPECT_EQ(std::string(server.missionHeader.name.text.CStr()), "patrol");
  // Every connected player got the header, then the parameters.
  const std::vector<int32_t> sent = server.TakeSent(5);
  ASSERT_FALSE(sent.empty());
  // Only the first and the last message are fixed here: the header has to come before the
  // parameters, whatever is sent between them.
  EXPECT_EQ(sent.front(), NMTMissionHeader);
  EXPECT_EQ(sent.back(), NMTMissionParams);
  EXPECT_EQ(Reported(log, "Missing 'description.ext::Header'"), 1);
}

// A piece of mission description with the respawn mode and the team switch that the header should
// get from it.
struct RespawnCase {
  const char* text;
  int mode;
  bool teamSwitch;
};

TEST(MissionHeaderDescription, RespawnModesAndTheirTeamSwitch) {
  // Mode names are matched without regard to case, and numbers are taken as they are if in range:
  // 4 stays 4, while 7 and -1 give 0. No entry at all gives 1. The team switch is on by default
  // for the side mode, can be turned off there, and stays off for "BASE" even when the text asks
  // for it.
  const RespawnCase cases[] = {{"respawn=\"SIDE\";", 5, true},
                               {"respawn=\"side\"; enableTeamSwitch=0;", 5, false},
                               {"respawn=7;", 0, false},
                               {"respawn=-1;", 0, false},
                               {"respawn=\"BASE\"; enableTeamSwitch=1;", 3, false},
                               {"respawn=4;", 4, false},
                               {"", 1, false}};
  for (const RespawnCase& c : cases) {
    // Description, header and parameters are new for each case, so no entry or result can carry
    // over from the case before.
    ParamFile description;
    ASSERT_EQ(config_test::ParseText(description, c.text), 0) << c.text;
    NetworkMessageMissionHeader header;
    MissionParameters parameters;
    FillHeaderFromDescription(&description, header, parameters);
    EXPECT_EQ(header.respawn, c.mode) << c.text;
    EXPECT_EQ(header.teamSwitchEnabled, c.teamSwitch) << c.text;
  }
}

TEST(MissionHeaderDescription, ParametersAreFlattenedAndTakeTheirDefaultsOnce) {
  ParamFile description;
  // The text holds both forms of parameter: the numbered entries for the first one, with no second
  // given, and a class inside Params. The flat lists take them in the order first, second, then
  // the classes.
  ASSERT_EQ(config_test::ParseText(description,
                                   "class Header { gameType=\"CTF\"; };"
                                   "titleParam1=\"Time\"; valuesParam1[]={10,20,30}; textsParam1[]={\"a\",\"b\"};"
                                   "defValueParam1=20;"
                                   "class Params { class Fog { title=\"Fog\"; values[]={0,1}; texts[]={\"No\",\"Yes\"};"
                                   " default=1; }; };"),
            0);
  NetworkMessageMissionHeader header;
  MissionParameters parameters;
  FillHeaderFromDescription(&description, header, parameters);
  EXPECT_EQ(std::string(header.gameType.CStr()), "CTF");
  // Two texts for three values: the values are shown.
  ASSERT_EQ(header.textsParam1.Size(), 3);
  EXPECT_EQ(std::string(header.textsParam1[2].text.CStr()), "30");
  EXPECT_FLOAT_EQ(parameters.param1, 20.0f);
  EXPECT_FLOAT_EQ(parameters.param2, 0.0f);
  // Time gives its default 20, the absent second parameter gives 0 and Fog gives its default 1.
  // The absent one keeps its place, so the classes start at index 2.
  EXPECT_EQ(parameters.paramsArray, (std::vector<float>{20.0f, 0.0f, 1.0f}));
  ASSERT_EQ(header.sizesParamArray.Size(), 3);
  EXPECT_FLOAT_EQ(header.sizesParamArray[0], 3.0f);
  EXPECT_FLOAT_EQ(header.sizesParamArray[1], 0.0f);
  EXPECT_FLOAT_EQ(header.sizesParamArray[2], 2.0f);
  // The texts of all parameters stand in one list, and the sizes 3, 0 and 2 tell where each
  // begins. Fog starts at 3 + 0 = 3, so its second text is at index 4.
  EXPECT_EQ(std::string(header.textsParamArray[4].text.CStr()), "Yes");
  // A filled list stays as it is.
  parameters.param1 = 99.0f;
  // One entry is fewer than the three the description has, and 99 is not among the listed values;
  // the second call must still leave both untouched.
  parameters.paramsArray = {1.0f};
  FillHeaderFromDescription(&description, header, parameters);
  EXPECT_FLOAT_EQ(parameters.param1, 99.0f);
  EXPECT_EQ(parameters.paramsArray, std::vector<float>{1.0f});
}

// The kind goes into the unit's player field, which here says how the unit may be played and is
// not a player's number.
ArcadeUnitInfo Unit(int side, const char* vehicle, int kind, bool leader = false) {
  ArcadeUnitInfo unit;
  unit.side = side;
  unit.vehicle = RStringCT(vehicle);
  unit.player = kind;
  unit.leader = leader;
  return unit;
}

TEST(MissionRoles, ATwoTurretVehicleOfAPlayCdgLeaderGivesCommanderDriverAndGunner) {
  ArcadeTemplate mission;
  ArcadeGroupInfo ambient;
  ambient.side = 9;
  // The soldier is playable, so it is the group's side alone that keeps him out of the roles.
  ambient.units.Add(Unit(9, "Soldier", APPlayableCDG));
  mission.groups.Add(ambient);
  ArcadeGroupInfo tanks;
  tanks.side = ASideWest;
  // This soldier gives no role but still takes unit index 0, which is why the tank's roles name
  // unit 1.
  tanks.units.Add(Unit(ASideWest, "Soldier", APNonplayable));
  tanks.units.Add(Unit(ASideWest, "Tank", APPlayableCDG, true));
  mission.groups.Add(tanks);
  // Returning false means the type has no known seats, and such a unit gets one plain role. For
  // the tank the output list is replaced as a whole.
  const VehicleSeatLookup seats = [](const std::string& type, std::vector<VehicleSeat>& out) {
    if (type != "Tank") return false;
    VehicleSeat gun;
    gun.path = {0};
    gun.armed = true;
    gun.commanding = 1.0f;
    VehicleSeat cupola;
    cupola.path = {0, 0};
    // The higher commanding value makes this the commander's seat: 2 beats the gun's 1, so path
    // {0, 0} becomes the first role although it is listed second and is not armed.
    cupola.commanding = 2.0f;
    out = {gun, cupola};
    return true;
  };
  std::vector<NetworkPlayerRole> roles;
  // The roles come out as commander, driver and gunner. The driver is the one with an empty turret
  // path, and of the three only the commander takes over the unit's leader mark.
  BuildRolesFromTemplate(mission, false, seats, roles);
  // The side-9 group makes no roles and takes no group index.
  ASSERT_EQ(roles.size(), 3u);
  EXPECT_EQ(roles[0].turret, (std::vector<int>{0, 0}));
  EXPECT_TRUE(roles[0].leader);
  EXPECT_TRUE(roles[1].turret.empty());
  EXPECT_FALSE(roles[1].leader);
  EXPECT_EQ(roles[2].turret, std::vector<int>{0});
  EXPECT_FALSE(roles[2].leader);
  for (const NetworkPlayerRole& role : roles) {
    EXPECT_EQ(role.group, 0);
    EXPECT_EQ(role.unit, 1);
    EXPECT_EQ(role.flags, kRoleFlagAI);
    EXPECT_EQ(role.player, kNoRolePlayer);
  }
  // A soldier of kind 1 gets his plain role with his own leader mark.
  ArcadeTemplate soldiers;
  ArcadeGroupInfo group;
  group.side = ASideEast;
  group.units.Add(Unit(ASideEast, "Soldier", APPlayerCommander, true));
  soldiers.groups.Add(group);
  // The vector still holds the tank's three roles, so a size of 1 afterwards shows that the
  // function replaces the contents. With true as the second argument the role comes without the AI
  // flag.
  BuildRolesFromTemplate(soldiers, true, seats, roles);
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_TRUE(roles[0].leader);
  EXPECT_EQ(roles[0].flags, 0);
}

// A slot with a side and a holder; the remaining fields keep their defaults. Holder 1 means the
// slot is free.
NetworkPlayerRole Slot(int side, int player) {
  NetworkPlayerRole role;
  role.side = side;
  role.player = player;
  return role;
}

TEST(MissionRoles, TheChoiceTakesTheSideWithFewestTakenAndTiesGoWest) {
  // Side 1 has three slots taken, side 0 has one and side 2 has two with none free. Side 0
  // therefore wins, and its free slot is index 5.
  std::vector<NetworkPlayerRole> roles = {Slot(1, 5), Slot(1, 6), Slot(1, 7), Slot(1, 1),
                                          Slot(0, 8), Slot(0, 1), Slot(2, 9), Slot(2, 10)};
  EXPECT_EQ(ChooseRoleFor(roles, {}, "", 11), 5);
  // With two holders gone, sides 1 and 0 have one taken slot each. The tie goes to side 1, whose
  // first free slot is index 1.
  roles[1].player = 1;
  roles[2].player = 1;
  EXPECT_EQ(ChooseRoleFor(roles, {}, "", 11), 1);
  // A saved slot by name while it is free and alive.
  EXPECT_EQ(ChooseRoleFor(roles, {{"Ann", 3}}, "Ann", 11), 3);
  // Dead, it is not given and counts as taken: the east has fewer.
  roles[3].lifeState = 1;
  EXPECT_EQ(ChooseRoleFor(roles, {{"Ann", 3}}, "Ann", 11), 5);
  std::vector<int> unrecognized;
  // A free slot on a side that the choice does not know. Once all the others are held by player 12
  // it is the only one left, so the result is -1 and its index, 8, is handed back in the list.
  roles.push_back(Slot(6, 1));
  for (NetworkPlayerRole& r : roles) r.player = r.side == 6 ? 1 : 12;
  EXPECT_EQ(ChooseRoleFor(roles, {}, "", 11, &unrecognized), -1);
  EXPECT_EQ(unrecognized, std::vector<int>{8});
}

class RoleRequests : public SessionFlow {
protected:
  void SetUp() override {
    SessionFlow::SetUp();
    server.AddPlayer(6, "Bob").state = NCSMissionAsked;
    server.FindPlayer(5)->state = NCSMissionAsked;
    // Two free slots on one side and one on the other, enough for a player to take a slot, be
    // refused one and change sides.
    server.roles = {Slot(1, 1), Slot(1, 1), Slot(0, 1)};
    for (size_t i = 0; i < server.roles.size(); i++) {
      // Requests and updates address a slot by its index, so the index must match the position in
      // the list.
      server.roles[i].index = static_cast<int>(i);
      server.roles[i].flags = kRoleFlagAI;
      server.roles[i].vehicle = "Soldier";
    }
    server.SetServerState(NSSAssigningRoles);
  }
  // What a client asks: the slot as it sees it, with itself as the player.
  NetworkPlayerRole Request(int index, int player) {
    // A copy of the server's present slot, so the request differs from it in nothing but the
    // holder. Tests that need more differences change the copy.
    NetworkPlayerRole r = server.roles[static_cast<size_t>(index)];
    r.player = player;
    return r;
  }
};

TEST_F(RoleRequests, AHeldSlotIsRefusedAlsoWhenItsHolderLeft) {
  ASSERT_TRUE(server.OnPlayerRoleRequest(5, 0, Request(0, 5)));
  EXPECT_FALSE(server.OnPlayerRoleRequest(6, 0, Request(0, 6)));
  // Removing the player does not free his slot: it keeps the number 5, and others are still
  // refused.
  server.RemovePlayer(5);
  EXPECT_FALSE(server.OnPlayerRoleRequest(6, 0, Request(0, 6)));
  EXPECT_EQ(server.roles[0].player, 5);
  // Taking a free slot frees the one held before; everybody learns both.
  ASSERT_TRUE(server.OnPlayerRoleRequest(6, 1, Request(1, 6)));
  // Drops what the first request sent, so that the two messages counted below are those of the
  // move: one for the freed slot 1 and one for the taken slot 2.
  server.TakeSent(6);
  ASSERT_TRUE(server.OnPlayerRoleRequest(6, 2, Request(2, 6)));
  EXPECT_EQ(server.roles[1].player, 1);
  EXPECT_EQ(server.roles[2].player, 6);
  EXPECT_EQ(Queued<NetworkMessagePlayerRole>(server, 6, NMTPlayerRole).size(), 2u);
}

TEST_F(RoleRequests, AnOrdinaryClientChangesOnlyWhoHoldsTheSlot) {
  // Every field changed below differs from the server's slot. The request is still granted, but
  // only the holder is taken from it.
  NetworkPlayerRole forged = Request(0, 5);
  forged.side = 0;
  forged.flags = 0;
  forged.vehicle = "Tank";
  forged.leader = true;
  forged.lifeState = 1;
  ASSERT_TRUE(server.OnPlayerRoleRequest(5, 0, forged));
  EXPECT_EQ(server.roles[0].player, 5);
  EXPECT_EQ(server.roles[0].side, 1);
  EXPECT_EQ(server.roles[0].flags, kRoleFlagAI);
  EXPECT_EQ(server.roles[0].vehicle, "Soldier");
  EXPECT_FALSE(server.roles[0].leader);
  EXPECT_EQ(server.roles[0].lifeState, 0);
  // Nor can it place another player, nor ask before the roles are assigned.
  EXPECT_FALSE(server.OnPlayerRoleRequest(5, 1, Request(1, 6)));
  server.SetServerState(NSSSelectingMission);
  // Slot 1 is free and the player asks for himself, so the session's state is the one reason left
  // for the refusal.
  EXPECT_FALSE(server.OnPlayerRoleRequest(6, 1, Request(1, 6)));
}

TEST_F(RoleRequests, TheGameMastersPlacementBindsThePlayerUntilHePlacesHimElsewhere) {
  server.gameMaster = 6;
  ASSERT_TRUE(server.OnPlayerRoleRequest(5, 0, Request(0, 5)));
  // The game master asks on behalf of player 5. The move frees slot 0 as a player's own move
  // would, and in addition marks the new slot as placed.
  ASSERT_TRUE(server.OnPlayerRoleRequest(6, 1, Request(1, 5)));
  EXPECT_EQ(server.roles[0].player, 1);
  EXPECT_EQ(server.roles[1].player, 5);
  EXPECT_EQ(server.roles[1].flags & kRoleFlagPlaced, kRoleFlagPlaced);
  // Placed: the player can neither leave nor move on his own.
  EXPECT_FALSE(server.OnPlayerRoleRequest(5, 1, Request(1, 1)));
  EXPECT_FALSE(server.OnPlayerRoleRequest(5, 2, Request(2, 5)));
  ASSERT_TRUE(server.OnPlayerRoleRequest(6, 2, Request(2, 5)));
  EXPECT_EQ(server.roles[1].player, 1);
  // The mark belongs to the placement and not to the slot: it has to go when the player is moved,
  // or the freed slot would stay bound.
  EXPECT_EQ(server.roles[1].flags & kRoleFlagPlaced, 0);
  EXPECT_EQ(server.roles[2].flags & kRoleFlagPlaced, kRoleFlagPlaced);
}

TEST_F(RoleRequests, AnUpdateLeavesTheLifeStateAloneWithInstantOrBaseRespawn) {
  for (const int mode : {kRespawnNone, kRespawnInstant, kRespawnBase, kRespawnSide}) {
    server.missionHeader.respawn = mode;
    // Set back for each mode, because the modes that accept the update leave 1 behind.
    server.roles[0].lifeState = 0;
    // The last three arguments are the slot's index, its holder and the life state. The holder is
    // taken over in each of these modes; only the life state depends on the respawn mode.
    server.OnPlayerRoleUpdate(5, 0, 5, 1);
    EXPECT_EQ(server.roles[0].player, 5);
    EXPECT_EQ(server.roles[0].lifeState, mode == kRespawnInstant || mode == kRespawnBase ? 0 : 1) << mode;
  }
  // An unlisted player leaves his slot free.
  server.OnPlayerRoleUpdate(5, 1, 77, 0);
  // The slot was free before the first update, which could have passed by changing nothing. With
  // 77 written in directly, the second update has to free the slot itself.
  server.roles[1].player = 77;
  server.OnPlayerRoleUpdate(5, 1, 77, 0);
  EXPECT_EQ(server.roles[1].player, 1);
}

class AutomaticFlow : public SessionFlow {
protected:
  // ASSERT_EQ returns only from this helper, so a text that does not parse fails the test but
  // leaves configLoaded unset here while the caller runs on.
  void Configure(const char* text) {
    server.config = std::make_unique<ParamFile>();
    ASSERT_EQ(config_test::ParseText(*server.config, text), 0);
    server.configLoaded = true;
  }
  // Adds an identity without touching the player records. The two lists are separate, and the
  // number needed for a mission vote is counted from identities.
  void Identify(int player) {
    NetworkPlayerIdentity identity;
    identity.player = player;
    server.identities.push_back(identity);
  }
};

TEST_F(AutomaticFlow, TwoMissionsCycleAndTheCycleRestartsWhenEverybodyLeft) {
  Configure("class Missions { class A { template=\"a.Isle\"; }; class B { template=\"b.Isle\"; }; };");
  for (int round = 0; round < 4; round++) {
    server.UpdateSessionFlow();
    EXPECT_EQ(server.GetServerState(), NSSAssigningRoles);
    // Stands in for a mission that has been played, so the next update chooses again. Four rounds
    // over two missions give a, b, a, b.
    server.SetServerState(NSSSelectingMission);
  }
  EXPECT_EQ(server.loaded, (std::vector<std::string>{"a.Isle", "b.Isle", "a.Isle", "b.Isle"}));
  // Player 2, the host, stays in the list, yet the session counts as empty. The index of -1 is
  // what shows the restart, as a.Isle would follow b.Isle in the normal cycle too.
  server.RemovePlayer(5);
  server.RemovePlayer(3);
  server.UpdateSessionFlow();
  EXPECT_EQ(server.missionListIndex, -1);
  server.AddPlayer(7, "Cid").state = NCSLoggedIn;
  server.UpdateSessionFlow();
  EXPECT_EQ(server.loaded.back(), "a.Isle");
}

TEST_F(AutomaticFlow, WithoutMissionsTheVoteWaitsForEnoughIdentitiesAndBadNamesLoadNothing) {
  // Without a Missions class there is no cycle. Two identities leave nextMission empty, and the
  // third brings it to "?", which stands for an open vote.
  Configure("voteMissionPlayers=3;");
  Identify(5);
  Identify(3);
  server.UpdateSessionFlow();
  EXPECT_TRUE(server.nextMission.empty());
  Identify(2);
  server.UpdateSessionFlow();
  EXPECT_EQ(server.nextMission, "?");
  // Names with a path separator, without a dot, or with nothing before or after the dot. None may
  // reach LoadFlowMission, and the state stays at selecting so that a good name can follow.
  for (const char* name : {"..\\x", "../x.Isle", "a/b.Isle", "noworld", ".Isle", "a."}) {
    server.nextMission = name;
    server.UpdateSessionFlow();
    EXPECT_EQ(server.GetServerState(), NSSSelectingMission) << name;
  }
  EXPECT_TRUE(server.loaded.empty());
  server.nextMission = "c.Isle";
  server.UpdateSessionFlow();
  EXPECT_EQ(server.loaded, std::vector<std::string>{"c.Isle"});
}

TEST_F(AutomaticFlow, TheFlowWaitsForRolesThenSendsLoadsBriefsAndPlays) {
  Configure("class Missions { class A { template=\"a.Isle\"; }; };");
  server.AddPlayer(6, "Bob").state = NCSLoggedIn;
  Identify(5);
  Identify(6);
  server.UpdateSessionFlow();
  ASSERT_EQ(server.GetServerState(), NSSAssigningRoles);
  // Player 5 holds a slot and player 6 holds none, so only one of the two identified players is
  // ready and the time limit decides.
  server.roles = {Slot(1, 5), Slot(1, 1), Slot(0, 1)};
  server.FindPlayer(5)->state = NCSRoleAssigned;
  server.FindPlayer(6)->state = NCSMissionAsked;
  // One of two ready: the wait runs out after 90 s.
  server.now = 89999;
  server.UpdateSessionFlow();
  EXPECT_EQ(server.GetServerState(), NSSAssigningRoles);
  server.now = 90000;
  server.UpdateSessionFlow();
  EXPECT_EQ(server.GetServerState(), NSSLoadingGame);
  // Leaving the role assignment sends the mission to those with a role, which moves player 5 on.
  // Player 6 is left where he was and no longer holds up the flow.
  EXPECT_EQ(server.FindPlayer(5)->state, NCSMissionReceived);
  EXPECT_EQ(server.FindPlayer(6)->state, NCSMissionAsked);
  server.UpdateSessionFlow();
  EXPECT_EQ(server.GetServerState(), NSSBriefing);
  // Nobody has seen the briefing: the wait does not begin.
  server.now = 500000;
  server.UpdateSessionFlow();
  EXPECT_EQ(server.GetServerState(), NSSBriefing);
  // Player 5 is the only one in the mission, so his having read the briefing is enough to start
  // playing at once.
  server.FindPlayer(5)->state = NCSBriefingRead;
  server.UpdateSessionFlow();
  EXPECT_EQ(server.GetServerState(), NSSPlaying);
  // The only player who plays finishes: the mission is aborted, then the next one chosen.
  server.FindPlayer(5)->state = NCSMissionAsked;
  server.UpdateSessionFlow();
  EXPECT_EQ(server.GetServerState(), NSSMissionAborted);
  server.UpdateSessionFlow();
  EXPECT_EQ(server.GetServerState(), NSSSelectingMission);
}

// A world that keeps the roles it was given, made a person for each role in `persons` and ends
// its mission when told to.
class RoleWorld : public MissionWorldFunctions {
public:
  // Installs itself as the world for as long as it lives and puts the earlier one back in the
  // destructor. Several such objects must therefore be destroyed in the reverse order of their
  // creation.
  RoleWorld() : previous_(SetMissionWorldFunctions(this)) {}
  ~RoleWorld() override { SetMissionWorldFunctions(previous_); }
  void SetPlayerRoles(const std::vector<MissionPlayerRole>& given) override { roles = given; }
  bool RolePersonId(int roleIndex, int& creator, int& id) const override {
    // A zero in persons means that the role has no person, the same as an index outside the list.
    // The outputs are then left unset.
    if (roleIndex < 0 || roleIndex >= static_cast<int>(persons.size()) || persons[roleIndex] == 0) return false;
    creator = 2;
    id = persons[static_cast<size_t>(roleIndex)];
    return true;
  }
  int GetMissionEnd() const override { return end; }
  std::vector<MissionPlayerRole> roles;
  std::vector<int> persons;
  int end = 0;

private:
  MissionWorldFunctions* previous_;
};

TEST_F(AutomaticFlow, TheRolesUnitsGoToTheirPlayersAndTheWorldsEndLeadsToTheDebriefing) {
  RoleWorld world;
  // By role index: role 0 has person 7, role 1 has person 8 and role 2 has none. Person 7 belongs
  // to a slot that no player holds, so nobody is told of it.
  world.persons = {7, 8, 0};
  Configure("class Missions { class A { template=\"a.Isle\"; }; };");
  server.AddPlayer(6, "Bob").state = NCSLoggedIn;
  Identify(5);
  Identify(6);
  server.UpdateSessionFlow();
  ASSERT_EQ(server.GetServerState(), NSSAssigningRoles);
  server.roles = {Slot(1, 1), Slot(1, 5), Slot(0, 6)};
  server.roles[0].group = 0;
  server.roles[0].unit = 1;
  server.roles[0].flags = kRoleFlagAI;
  server.roles[2].turret = {0, 1};
  server.FindPlayer(5)->state = NCSRoleAssigned;
  server.FindPlayer(6)->state = NCSRoleAssigned;
  // Both players are ready, so no time has to pass: the first update leads to loading and the
  // second to the briefing, by which time the world has been given its roles.
  server.UpdateSessionFlow();
  server.UpdateSessionFlow();
  ASSERT_EQ(server.GetServerState(), NSSBriefing);
  // The world built the mission with the session's roles: who holds each, what AI may take.
  ASSERT_EQ(world.roles.size(), 3u);
  struct Expected {
    int side, group, unit, player, flags;
    std::vector<int> turret;
  };
  // Only slot 0 had a group and unit set; the -1 and 0 of the other two are the defaults, which
  // must reach the world unchanged.
  const Expected expected[] = {{1, 0, 1, 1, kRoleFlagAI, {}}, {1, -1, 0, 5, 0, {}}, {0, -1, 0, 6, 0, {0, 1}}};
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(world.roles[i].side, expected[i].side);
    EXPECT_EQ(world.roles[i].group, expected[i].group);
    EXPECT_EQ(world.roles[i].unit, expected[i].unit);
    EXPECT_EQ(world.roles[i].player, expected[i].player);
    EXPECT_EQ(world.roles[i].flags, expected[i].flags);
    EXPECT_EQ(world.roles[i].turret, expected[i].turret);
  }
  // Ann's role has its person (8), Bob's none: only Ann is told hers.
  EXPECT_EQ(server.FindPlayer(5)->personId, (NetworkId{2, 8}));
  EXPECT_TRUE(server.FindPlayer(6)->personId.IsNull());
  const auto selected = Queued<NetworkMessageSelectPlayer>(server, 5, NMTSelectPlayer);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0]->creator, 2);
  EXPECT_EQ(selected[0]->id, 8);
  EXPECT_TRUE(Queued<NetworkMessageSelectPlayer>(server, 6, NMTSelectPlayer).empty());
  server.FindPlayer(5)->state = NCSBriefingRead;
  server.FindPlayer(6)->state = NCSBriefingRead;
  server.UpdateSessionFlow();
  ASSERT_EQ(server.GetServerState(), NSSPlaying);
  // Playing until the world's mission ends; then the debriefing, and the next mission once
  // both have read it.
  server.UpdateSessionFlow();
  EXPECT_EQ(server.GetServerState(), NSSPlaying);
  // While the world reported 0 the mission went on; a value other than 0 ends it at the next
  // update, and the statistics are written on the way to the debriefing.
  world.end = 3;
  server.UpdateSessionFlow();
  EXPECT_EQ(server.GetServerState(), NSSDebriefing);
  EXPECT_EQ(server.statisticsWritten, 1);
  server.FindPlayer(5)->state = NCSDebriefingRead;
  server.UpdateSessionFlow();
  EXPECT_EQ(server.GetServerState(), NSSDebriefing);
  server.FindPlayer(6)->state = NCSDebriefingRead;
  server.UpdateSessionFlow();
  EXPECT_EQ(server.GetServerState(), NSSSelectingMission);
}

// A vote that no mission wins within 60 s draws one of the multiplayer missions.
TEST_F(AutomaticFlow, AMissionVoteThatTimesOutDrawsAMission) {
  Configure("voteMissionPlayers=1;");
  server.maxPlayers = 8;
  server.mpMissions = {"a.Isle", "b.Isle", "c.Isle"};
  server.fraction = 0.99f;  // 0.99 x 3 - 0.5 rounds to 2
  Identify(5);
  Identify(3);
  server.UpdateSessionFlow();
  ASSERT_EQ(server.nextMission, "?");
  server.OnVoteMission(5, "a.Isle", "");
  ASSERT_EQ(server.nextMission, "?");  // one of at least four
  // The vote was opened by the update at time 0, so this is the last millisecond before its limit.
  server.now = 59999;
  server.UpdateSessionFlow();
  EXPECT_EQ(server.nextMission, "?");
  server.now = 60000;
  server.UpdateSessionFlow();
  EXPECT_EQ(server.nextMission, "c.Isle");
  EXPECT_TRUE(server.votes.empty());
  // By now the drawn mission must have been loaded exactly once, so the draw is neither lost nor
  // repeated.
  server.UpdateSessionFlow();
  EXPECT_EQ(server.loaded, std::vector<std::string>{"c.Isle"});
}

// The difficulty of a cycle's entry is a configured level's name, else "Cadet" or "Veteran" by
// "cadetMode", else the default level; the header names it.
TEST_F(AutomaticFlow, AnEntrysDifficultyIsAConfiguredLevel) {
  // The settings are global and would affect later tests, so they are saved here and put back at
  // the end. A failing check in the loop does not skip that, since Configure's ASSERT leaves only
  // Configure.
  const std::vector<DifficultyLevel> saved = GDifficultySettings.levels;
  const int savedDefault = GDifficultySettings.defaultLevel;
  GDifficultySettings.levels.clear();
  for (const char* name : {"Cadet", "Veteran", "Expert"}) {
    DifficultyLevel level;
    level.name = name;
    GDifficultySettings.levels.push_back(level);
  }
  // Only Expert has this flag set, so the header's difficulty[3] shows whether the flags came from
  // the chosen level or from another.
  GDifficultySettings.levels[2].flagBytes[3] = true;
  GDifficultySettings.defaultLevel = 1;
  struct Case {
    const char* entry;
    int level;
    const char* name;
  };
  const Case cases[] = {{"difficulty=\"Expert\";", 2, "Expert"},  {"difficulty=\"expert\";", 2, "Expert"},
                        {"cadetMode=1;", 0, "Cadet"},             {"cadetMode=0;", 1, "Veteran"},
                        {"difficulty=\"Unknown\";", 1, "Veteran"}, {"", 1, "Veteran"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Configure((std::string("class Missions { class A { template=\"a.Isle\"; ") + c.entry + " }; };").c_str());
    // No level has this index, so a value left over from the case before cannot pass for a result.
    server.difficulty = -7;
    server.SetServerState(NSSSelectingMission);
    server.UpdateSessionFlow();
    EXPECT_EQ(server.difficulty, c.level);
    EXPECT_STREQ(server.missionHeader.diffName.CStr(), c.name);
    EXPECT_EQ(server.missionHeader.difficulty[3], c.level == 2);
  }
  GDifficultySettings.levels = saved;
  GDifficultySettings.defaultLevel = savedDefault;
}

TEST_F(AutomaticFlow, TheMessageOfTheDayComesLineByLineAtItsInterval) {
  Configure("");
  server.motd = {"one", "two", "three"};
  server.motdInterval = 5.0f;
  // Index 0 puts the player at the first line, which is due at once.
  server.FindPlayer(5)->motdIndex = 0;
  std::vector<std::pair<int64_t, std::string>> received;
  // The clock runs in milliseconds and the interval in seconds, so 5.0 means a line at 0, 5000 and
  // 10000. Going on to 20000 shows that the lines do not start again.
  for (int64_t t = 0; t <= 20000; t += 1000) {
    server.now = t;
    server.UpdateSessionFlow();
    for (const NetworkMessageChat* chat : Queued<NetworkMessageChat>(server, 5, NMTChat)) {
      received.emplace_back(t, chat->text.CStr());
    }
    // Emptied on each step, so a line is recorded once, at the time it was sent. The text has been
    // copied into received before its message goes.
    server.TakeSent(5);
  }
  EXPECT_EQ(received, (std::vector<std::pair<int64_t, std::string>>{{0, "one"}, {5000, "two"}, {10000, "three"}}));
}

}  // namespace
