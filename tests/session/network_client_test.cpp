// The client's session spine: a server scripted in this test, over the real transport on
// 127.0.0.1 (its formats, the answer to the connection, logins, states, the mission header and
// the mission file in segments) takes a joined client from its connection into the game; and
// the dispatcher's checks (the state gate, the owner check, refused records) and the per-frame
// connection quality on a client whose transport is this test's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/net_logger.hpp"
#include "app/shared/file_bank_list.hpp"
#include "app/startup_options.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/tools/game_flow.hpp"
#include "platform/os/path.hpp"
#include "core/containers/ref_array.hpp"
#include "core/files/file_bank.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "entity/network/replication_services.hpp"
#include "entity/object.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/messages/session_message_records.hpp"
#include "net/transport/net_client.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/net_server.hpp"
#include "net/transport/transport_config.hpp"
#include "session/network_client.hpp"
#include "session/network_manager.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// ---------------------------------------------------------------------------------------------
// Fixtures built from the formats' descriptions

void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; i++) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A bank of one stored file: the header entry {name NUL, method, original size, reserved, time,
// data size}, the empty terminating entry, the bytes.
std::string OneFileBank(const std::string& name, const std::string& content) {
  std::string bank = name;
  bank += '\0';
  for (uint32_t v : {0u, static_cast<uint32_t>(content.size()), 0u, 0u, static_cast<uint32_t>(content.size())}) {
    PutU32(bank, v);
  }
  bank += '\0';
  for (int i = 0; i < 5; i++) PutU32(bank, 0);
  return bank + content;
}

// CRC-32/BZIP2: polynomial 0x04C11DB7 most significant bit first, start all ones, complemented.
uint32_t Bzip2Crc(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << 24;
    for (int bit = 0; bit < 8; bit++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return ~crc;
}

std::string MissionBankBytes() {
  // Long enough for three segments of 462 bytes.
  std::string sqm = "class Mission\n{\n";
  while (sqm.size() < 1000) sqm += "  // the sample mission's text\n";
  sqm += "};\n";
  return OneFileBank("mission.sqm", sqm);
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// What the client reaches outside the session

class RecordingClientServices : public NetworkClientServices {
public:
  bool StartMission(const NetworkMissionStart& start) override {
    starts.push_back(start);
    return true;
  }
  void ShowMessageLine(const char* text) override { lines.push_back(text); }
  std::vector<NetworkMissionStart> starts;
  std::vector<std::string> lines;
};

class ScopedClientServices {
public:
  explicit ScopedClientServices(NetworkClientServices* services) : previous_(SetNetworkClientServices(services)) {}
  ~ScopedClientServices() { SetNetworkClientServices(previous_); }

private:
  NetworkClientServices* previous_;
};

class QuietClientManagerServices : public NetworkManagerServices {
public:
  void ShowProgress(const char*) override {}
  void CloseProgress() override {}
};

Ref<NetworkMessageMissionHeader> SampleHeader(const std::string& bank) {
  Ref<NetworkMessageMissionHeader> header = new NetworkMessageMissionHeader;
  header->island = RStringCT("SampleIsland");
  header->fileName = RStringCT("sample.SampleIsland");
  header->fileSizeL = static_cast<int32_t>(bank.size());
  header->fileCRC = static_cast<int32_t>(Bzip2Crc(bank));
  return header;
}

// ---------------------------------------------------------------------------------------------
// The scripted server

class DecodedKeeper final : public MessageSink {
public:
  struct Got {
    int32_t type;
    Ref<NetworkMessage> message;
  };
  void OnMessage(NetworkMessage& message, int32_t type) override { got.push_back(Got{type, Ref<NetworkMessage>(&message)}); }
  std::vector<Got> got;
};

class ScriptedSessionServer {
public:
  // `guest` is the manager whose client joins this server: it is closed before the transport
  // goes, since the client's channel lives in the transport's pool.
  ScriptedSessionServer(int port, const char* password, NetworkManager& guest)
      : guest_(guest), savedConfig_(GTransportConfig), savedPort_(GStartupOptions.Port), netLog_(GlobalNetLogger().IsEnabled()) {
    GlobalNetLogger().SetEnabled(false);
    GStartupOptions.Port = port;
    server_ = CreateNetServer(nullptr);
    NetClientVersion version;
    version.version = static_cast<uint32_t>(kSessionVersion);
    version.requiredVersion = static_cast<uint32_t>(kSessionVersion);
    listening_ = server_ && server_->Init("scripted", password, 8, port, 0, 0, version, false, kSessionMagic);
  }
  ~ScriptedSessionServer() {
    guest_.Done();
    delete server_;
    ShutdownTransport();
    GTransportConfig = savedConfig_;
    GStartupOptions.Port = savedPort_;
    GlobalNetLogger().SetEnabled(netLog_);
  }
  bool Listening() const { return listening_; }

  // Players made and what they sent, decoded with this side's formats.
  void Pump() {
    server_->ProcessPlayers(
        [](int player, bool, int, const char*, const char*, uint32_t, void* context) {
          static_cast<ScriptedSessionServer*>(context)->player = player;
        },
        [](int, void*) {}, this);
    server_->ProcessReceived(
        [](int, const uint8_t* data, int length, void* context) {
          auto* self = static_cast<ScriptedSessionServer*>(context);
          DecodeMessagePayload(data, length, self->formats_, self->keeper_);
        },
        this);
  }
  void Send(const NetworkMessage& message, int32_t type) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeSingleMessage(message, type, formats_, bytes)) << type;
    uint32_t sequence = 0;
    ASSERT_TRUE(server_->SendMsg(player, bytes.data(), static_cast<int>(bytes.size()), sequence, 1));
  }
  void SendFormats() {
    for (int32_t type = 4; type < kMessageTypeCount; type++) {
      NetworkMessageMsgFormat message;
      TransferFormatToMessage(*LocalMessageFormat(type), type, message);
      Send(message, NMTMsgFormat);
    }
  }
  void SendServerState(int state) {
    NetworkMessageServerState message;
    message.serverState = state;
    Send(message, NMTServerState);
  }
  // The client states the client reported, in order.
  std::vector<int> ReportedStates() const {
    std::vector<int> states;
    for (const auto& got : keeper_.got) {
      if (got.type == NMTClientState) states.push_back(static_cast<NetworkMessageClientState&>(*got.message).clientState);
    }
    return states;
  }
  template <class Record>
  const Record* Last(int32_t type) const {
    for (auto it = keeper_.got.rbegin(); it != keeper_.got.rend(); ++it) {
      if (it->type == type) return static_cast<const Record*>(it->message.GetRef());
    }
    return nullptr;
  }
  int player = 0;

private:
  NetworkManager& guest_;
  TransportConfig savedConfig_;
  int savedPort_;
  bool netLog_;
  NetServer* server_ = nullptr;
  bool listening_ = false;
  LocalMessageFormats formats_;
  DecodedKeeper keeper_;
};

class ClientOverTransport : public ::testing::Test {
protected:
  // The network log stays off for the whole test (it would write net.log into the current
  // folder), the client's channel going last.
  ClientOverTransport() : netLog_(GlobalNetLogger().IsEnabled()) { GlobalNetLogger().SetEnabled(false); }
  ~ClientOverTransport() override { GlobalNetLogger().SetEnabled(netLog_); }
  void SetUp() override { guest.SetServices(&quiet); }
  void TearDown() override {
    guest.Done();
    GFileBankList().RemoveBanksByPrefix("mpmissions\\__cur_mp.");
  }
  // Frames of the client and the server's pumping until the condition holds.
  bool Until(ScriptedSessionServer& server, const std::function<bool()>& condition) {
    return test_support::Eventually([&] {
      guest.OnFrame();
      server.Pump();
      return condition();
    });
  }
  int State() { return guest.GetClient() ? guest.GetClient()->GetClientState() : -1; }

  bool netLog_;
  QuietClientManagerServices quiet;
  NetworkManager guest;
  RecordingClientServices services;
  ScopedClientServices installed{&services};
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
};

TEST_F(ClientOverTransport, TheScriptedServerTakesTheClientFromItsConnectionIntoTheGame) {
  const int port = 30000 + static_cast<int>((getpid() * 7) % 20000);
  ScriptedSessionServer server(port, "right", guest);
  ASSERT_TRUE(server.Listening());
  const std::string address = "127.0.0.1:" + std::to_string(port);
  ASSERT_EQ(guest.JoinSession(2, RStringCT(address.c_str()), RStringCT("right")), 0);
  NetworkClient& client = *guest.GetClient();
  client.SetLocalFolder(dir.Str());
  EXPECT_EQ(client.GetClientState(), NCSCreated);
  ASSERT_TRUE(Until(server, [&] { return server.player != 0; }));

  // The formats, then the answer to the connection: CONNECTED, and the client's own login.
  server.SendFormats();
  NetworkMessagePlayer player;
  player.player = server.player;
  player.name = RStringCT("Guest");
  player.vonDisabled = true;
  player.vonCodecQuality = 7;
  server.Send(player, NMTPlayer);
  ASSERT_TRUE(Until(server, [&] { return server.Last<NetworkMessageLogin>(NMTLogin) != nullptr; }));
  EXPECT_EQ(client.GetClientState(), NCSConnected);
  EXPECT_TRUE(guest.IsVoNDisabled());
  EXPECT_EQ(guest.GetVoNCodecQuality(), 7);
  const NetworkMessageLogin* login = server.Last<NetworkMessageLogin>(NMTLogin);
  EXPECT_EQ(login->dpnid, server.player);
  EXPECT_STREQ(login->name.CStr(), "Guest");
  EXPECT_EQ(login->version, 160);
  EXPECT_EQ(login->build, 88251);

  // The server's login of this player: LOGGED IN, and the creator of its objects.
  NetworkMessageLogin own;
  own.dpnid = server.player;
  own.playerid = 3;
  own.name = RStringCT("Guest");
  server.Send(own, NMTLogin);
  server.SendServerState(NSSSelectingMission);
  ASSERT_TRUE(Until(server, [&] { return client.GetClientState() == NCSLoggedIn; }));
  EXPECT_EQ(client.objectCreator, 3);


  // The mission with a bank the client lacks: MISSION SELECTED, then MISSION ASKED with the
  // file asked for; the least role display takes the first free role.
  const std::string bank = MissionBankBytes();
  server.Send(*SampleHeader(bank), NMTMissionHeader);
  server.SendServerState(NSSAssigningRoles);
  for (int index = 0; index < 2; index++) {
    NetworkMessagePlayerRole role;
    role.index = index;
    role.player = 1;  // nobody
    role.description = RStringCT(index == 0 ? "Rifleman" : "Medic");
    server.Send(role, NMTPlayerRole);
  }
  NetworkMessageMissionParams params;
  server.Send(params, NMTMissionParams);
  ASSERT_TRUE(Until(server, [&] { return server.Last<NetworkMessagePlayerRole>(NMTPlayerRole) != nullptr; }));
  ASSERT_NE(server.Last<NetworkMessageAskMissionFile>(NMTAskMissionFile), nullptr);
  EXPECT_FALSE(server.Last<NetworkMessageAskMissionFile>(NMTAskMissionFile)->valid);
  EXPECT_EQ(server.Last<NetworkMessagePlayerRole>(NMTPlayerRole)->index, 0);
  EXPECT_EQ(server.Last<NetworkMessagePlayerRole>(NMTPlayerRole)->player, server.player);
  EXPECT_EQ(client.GetClientState(), NCSRoleAssigned);

  // The role confirmed and the bank in three segments: it mounts where the mission is read.
  NetworkMessagePlayerRoleUpdate taken;
  taken.index = 0;
  taken.player = server.player;
  server.Send(taken, NMTPlayerRoleUpdate);
  const int segments = (static_cast<int>(bank.size()) + 461) / 462;
  ASSERT_EQ(segments, 3);
  for (int i = 0; i < segments; i++) {
    NetworkMessageTransferFile segment(NMTTransferMissionFile);
    segment.path = RStringCT("$\\MPMissionsCache\\sample.SampleIsland.tbo");
    const int offset = i * 462;
    const int length = std::min(462, static_cast<int>(bank.size()) - offset);
    for (int k = 0; k < length; k++) segment.data.Add(static_cast<uint8_t>(bank[static_cast<size_t>(offset + k)]));
    segment.totSize = static_cast<int32_t>(bank.size());
    segment.offset = offset;
    segment.totSegments = segments;
    segment.curSegment = i;
    server.Send(segment, NMTTransferMissionFile);
  }
  ASSERT_TRUE(Until(server, [&] { return client.MissionFilePresent(); }));
  // Kept in the missions cache, where the next header of this mission finds it.
  EXPECT_EQ(std::filesystem::file_size(dir.Path() / "MPMissionsCache" / "sample.SampleIsland.tbo"), bank.size());
  const bool banksActive = BanksActive;
  BanksActive = true;
  EXPECT_TRUE(BankOrDiskFileExists("mpmissions\\__cur_mp.sampleisland\\mission.sqm"));
  BanksActive = banksActive;

  // MISSION RECEIVED from the server: the game is prepared from the mounted bank, and loaded.
  NetworkMessageClientState received;
  received.clientState = NCSMissionReceived;
  server.Send(received, NMTClientState);
  server.SendServerState(NSSLoadingGame);
  ASSERT_TRUE(Until(server, [&] { return server.Last<NetworkMessageMissionStats>(NMTMissionStats) != nullptr; }));
  ASSERT_EQ(services.starts.size(), 1u);
  EXPECT_STREQ(services.starts[0].island.CStr(), "SampleIsland");
  EXPECT_STREQ(services.starts[0].mission.CStr(), "__CUR_MP");
  EXPECT_STREQ(services.starts[0].folder.CStr(), "mpmissions\\");
  // Loaded: GAME LOADED, told to the server once (the least briefing display may read on).
  EXPECT_GE(client.GetClientState(), NCSGameLoaded);

  // BRIEFING: the least briefing display reads it; PLAYING keeps it.
  server.SendServerState(NSSBriefing);
  ASSERT_TRUE(Until(server, [&] { return client.GetClientState() == NCSBriefingRead; }));
  server.SendServerState(NSSPlaying);
  ASSERT_TRUE(Until(server, [&] { return client.GetServerState() == NSSPlaying; }));
  EXPECT_EQ(client.GetClientState(), NCSBriefingRead);
  ASSERT_TRUE(Until(server, [&] { return server.ReportedStates().size() >= 8; }));
  EXPECT_EQ(server.ReportedStates(), (std::vector<int>{NCSConnected, NCSLoggedIn, NCSMissionSelected, NCSMissionAsked,
                                                        NCSRoleAssigned, NCSGameLoaded, NCSBriefingShown,
                                                        NCSBriefingRead}));
  const std::vector<std::string> reports = log.Reports();
  EXPECT_NE(std::find(reports.begin(), reports.end(), "Network client state: BRIEFING READ"), reports.end());
}

TEST_F(ClientOverTransport, ACachedBankOfTheHeadersSizeAndCrcIsUsedAndAHighSizeWordAsksForTheFile) {
  const int port = 30000 + static_cast<int>((getpid() * 7 + 1) % 20000);
  ScriptedSessionServer server(port, "", guest);
  ASSERT_TRUE(server.Listening());
  const std::string address = "127.0.0.1:" + std::to_string(port);
  ASSERT_EQ(guest.JoinSession(2, RStringCT(address.c_str()), RStringCT("")), 0);
  NetworkClient& client = *guest.GetClient();
  client.SetLocalFolder(dir.Str());
  ASSERT_TRUE(Until(server, [&] { return server.player != 0; }));
  const std::string bank = MissionBankBytes();
  WriteBytes(dir.Path() / "MPMissionsCache" / "sample.SampleIsland.tbo", bank);
  server.SendFormats();
  NetworkMessagePlayer player;
  player.player = server.player;
  player.name = RStringCT("Guest");
  server.Send(player, NMTPlayer);

  struct Case {
    int32_t sizeHigh;
    bool valid;
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.sizeHigh);
    Ref<NetworkMessageMissionHeader> header = SampleHeader(bank);
    header->fileSizeH = c.sizeHigh;
    server.Send(*header, NMTMissionHeader);
    NetworkMessageMissionParams params;
    server.Send(params, NMTMissionParams);
    const size_t before = server.ReportedStates().size();
    ASSERT_TRUE(Until(server, [&] {
      const std::vector<int> states = server.ReportedStates();
      return states.size() > before && states.back() == NCSMissionAsked;
    }));
    EXPECT_EQ(server.Last<NetworkMessageAskMissionFile>(NMTAskMissionFile)->valid, c.valid);
    EXPECT_EQ(client.MissionFilePresent(), c.valid);
  }
}

// ---------------------------------------------------------------------------------------------
// A client whose transport is this test's

class ScriptedTransportClient : public NetTranspClient {
public:
  int Init(const char*, const char*, bool, int&, const char*, const NetClientVersion&, uint32_t,
           NetCancelCallback) override {
    return 0;
  }
  bool SendMsg(const uint8_t*, int, uint32_t& sequence, int) override {
    sequence = ++sends;
    return true;
  }
  void GetQueueStats(uint32_t&, uint32_t&, uint32_t&, uint32_t&) override {}
  bool GetLatencyAndBandwidth(int&, int&) override { return false; }
  void ReloadConfig(const ParamEntry*) override {}
  bool GetLocalAddress(uint32_t&) override { return false; }
  bool GetServerAddress(uint32_t&, uint16_t&) override { return false; }
  float GetTimeSinceLastArrival() override { return arrival; }
  float GetTimeSinceLastReceived() override { return sinceReceived; }
  void ResetLastReceived() override { sinceReceived = 0.0f; }
  bool IsSessionTerminated() override { return false; }
  int GetTerminationReason() override { return 0; }
  std::string GetTerminationText() override { return std::string(); }
  void ProcessReceived(NetReceivedFunction, void*) override {}
  void ClearReceived() override {}
  void ProcessSentNotifications(NetSentFunction, void*) override {}
  void ClearSentNotifications() override {}
  void GetDiagnostics(char*, int) override {}
  size_t FreePoolMemory() override { return 0; }
  int Reconnect() override { return 0; }

  static inline float arrival = 0.0f;
  static inline float sinceReceived = 0.0f;
  static inline uint32_t sends = 0;
};

NetTranspClient* MakeScriptedTransportClient(const ParamEntry*) { return new ScriptedTransportClient; }

class OwnedTestObject : public Object {
public:
  NetworkId GetNetworkId() const override { return id; }
  bool IsLocal() const override { return true; }
  int GetNetworkMessageType(int messageClass) const override { return messageClass == 0 ? NMTUpdateObject : -1; }
  int TransferMsg(MessageTransferContext& context) override {
    return NetworkObject::TransferMsg(context, id.creator, id.id, Vector3(1.0f, 2.0f, 3.0f));
  }
  NetworkId id{3, 40};
};

// The joined client's world: it makes entities of any type and lists them.
class JoinedClientWorld : public ReplicationServices {
public:
  JoinedClientWorld() : previous_(SetReplicationServices(this)) {}
  ~JoinedClientWorld() override { SetReplicationServices(previous_); }
  Entity* CreateNonAIVehicleWithID(const char* type, const char*) override { return new Entity(new EntityType(type)); }
  bool AddByListType(Entity* entity, int) override {
    listed.Add(Ref<Entity>(entity));
    return true;
  }
  RefArray<Entity> listed;

private:
  ReplicationServices* previous_;
};

class ClientDispatch : public ::testing::Test {
protected:
  ClientDispatch() : previous_(SetNetworkTransportClientFactory(&MakeScriptedTransportClient)) {
    ScriptedTransportClient::arrival = 0.0f;
    ScriptedTransportClient::sinceReceived = 0.0f;
    client = std::make_unique<NetworkClient>(&manager, RStringCT("127.0.0.1:2302"), RStringCT());
    client->SetLocalFolder(dir.Str());
    // The host's formats arrive first, as on a real connection.
    for (int32_t type = 4; type < kMessageTypeCount; type++) {
      NetworkMessageMsgFormat format;
      TransferFormatToMessage(*LocalMessageFormat(type), type, format);
      client->OnMessage(1, format, NMTMsgFormat);
    }
    NetworkMessagePlayer player;
    player.player = 5;
    player.name = RStringCT("Guest");
    client->OnMessage(1, player, NMTPlayer);
    NetworkMessageLogin login;
    login.dpnid = 5;
    login.playerid = 3;
    login.name = RStringCT("Guest");
    client->OnMessage(1, login, NMTLogin);
  }
  ~ClientDispatch() override {
    client.reset();
    SetNetworkTransportClientFactory(previous_);
  }
  // A record of the type from the factory, as the decoder makes it.
  static Ref<NetworkMessage> Record(int32_t type) { return NetworkMessageFactory(type); }
  size_t LogsWith(const std::string& text) {
    size_t n = 0;
    for (const std::string& line : log.Logs()) n += line.find(text) != std::string::npos;
    return n;
  }

  NetworkTransportClientFactory previous_;
  NetworkManager manager;
  RecordingClientServices services;
  ScopedClientServices installed{&services};
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  std::unique_ptr<NetworkClient> client;
};

TEST_F(ClientDispatch, AnInGameMessageOutsideTheGameIsDroppedWithOneLine) {
  ASSERT_EQ(client->GetClientState(), NCSLoggedIn);
  Ref<NetworkMessage> message = Record(NMTPublicVariable);
  client->OnMessage(1, *message, NMTPublicVariable);
  EXPECT_EQ(LogsWith("Client: Type_10 dropped outside the game (state LOGGED IN)"), 1u);
  // A type without a format is refused before anything else.
  client->OnMessage(1, *message, 300);
  const std::vector<std::string> reports = log.Reports();
  EXPECT_NE(std::find(reports.begin(), reports.end(), "Client: Bad message 300(Type_300) format"), reports.end());
}

TEST_F(ClientDispatch, UpdatesAndSeatChangesOfAnObjectThisMachineOwnsAreIgnoredAndCreationsComeOnlyFromTheServer) {
  Ref<OwnedTestObject> owned = new OwnedTestObject;
  client->AddLocalObject(owned.GetRef());
  client->SetClientState(NCSBriefingRead);
  Ref<NetworkMessage> update = Record(NMTUpdateObject);
  auto* object = dynamic_cast<NetworkMessageNetworkObject*>(update.GetRef());
  ASSERT_NE(object, nullptr);
  object->objectCreator = 3;
  object->objectId = 40;
  client->OnMessage(1, *update, NMTUpdateObject);
  EXPECT_EQ(LogsWith("Client: Object (id 3:40, type Type_67) is local - update is ignored."), 1u);

  auto getIn = Ref<NetworkMessage>(new NetworkMessageAskForGetIn);
  static_cast<NetworkMessageAskForGetIn&>(*getIn).vehicle = NetworkIdField{4, 2};
  client->OnMessage(1, *getIn, NMTAskForGetIn);
  EXPECT_EQ(LogsWith("Client: Type_26 for vehicle 4:2 that this machine does not own is ignored"), 1u);
  static_cast<NetworkMessageAskForGetIn&>(*getIn).vehicle = NetworkIdField{3, 40};
  client->OnMessage(1, *getIn, NMTAskForGetIn);
  EXPECT_EQ(LogsWith("does not own"), 1u);

  // A creation that another player sent is not taken; the server's is.
  JoinedClientWorld world;
  Ref<NetworkMessage> create = Record(NMTCreateVehicle);
  auto* created = dynamic_cast<NetworkMessageNetworkObject*>(create.GetRef());
  ASSERT_NE(created, nullptr);
  created->objectCreator = 4;
  created->objectId = 9;
  client->OnMessage(4, *create, NMTCreateVehicle);
  EXPECT_FALSE(client->IsRemoteObject(NetworkId{4, 9}));
  EXPECT_EQ(LogsWith("only the server sends to a client"), 1u);
  client->OnMessage(1, *create, NMTCreateVehicle);
  EXPECT_TRUE(client->IsRemoteObject(NetworkId{4, 9}));
}

TEST_F(ClientDispatch, AnUpdateWhoseConfirmationWaitedMoreThan5000MsIsDroppedWithItsLine) {
  Ref<OwnedTestObject> owned = new OwnedTestObject;
  client->AddLocalObject(owned.GetRef());
  client->SetClientState(NCSBriefingRead);
  ASSERT_GT(client->UpdateObject(owned.GetRef(), 0, 0), 0);
  const NetworkUpdateInfo& slot = client->FindLocalObject(owned->id)->updates[0];
  ASSERT_NE(slot.pendingMessage.GetRef(), nullptr);
  const uint32_t sent = slot.sendTime;
  client->DropLostConfirmations(sent + 5000);
  EXPECT_NE(slot.pendingMessage.GetRef(), nullptr);
  client->DropLostConfirmations(sent + 5001);
  EXPECT_EQ(slot.pendingMessage.GetRef(), nullptr);
  EXPECT_EQ(slot.pendingId, -1);
  EXPECT_EQ(LogsWith("is pending"), 1u);
}

TEST_F(ClientDispatch, AFileListKeepsTheFilesItNamesInAnyLetterCaseAndDeletesTheRest) {
  dir.WriteFile("players/Other/face.jpg", "face");
  dir.WriteFile("players/Other/sound/a.ogg", "a");
  dir.WriteFile("players/Other/sound/old.ogg", "old");
  dir.WriteFile("players/Another/old.ogg", "old");
  NetworkMessageCustomFileList list;
  list.player = 6;
  list.name = RStringCT("Other");
  for (const char* dst : {"$\\players\\Other\\FACE.JPG", "$\\players\\Other\\sound\\a.ogg"}) {
    Ref<NetworkMessageCustomFile> file = new NetworkMessageCustomFile;
    file->dst = RStringCT(dst);
    list.fileList.Add(Ref<NetworkMessage>(file.GetRef()));
  }
  client->OnMessage(1, list, NMTCustomFileList);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "players" / "Other" / "face.jpg"));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "players" / "Other" / "sound" / "a.ogg"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "players" / "Other" / "sound" / "old.ogg"));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "players" / "Another" / "old.ogg"));
}

TEST_F(ClientDispatch, MissionReceivedAfterLoggedInLogsTheUnexpectedStateAndStillPreparesTheGame) {
  Ref<NetworkMessageMissionHeader> header = new NetworkMessageMissionHeader;
  header->island = RStringCT("SampleIsland");
  header->fileName = RStringCT("sample.SampleIsland");
  header->noCopy = true;
  client->OnMessage(1, *header, NMTMissionHeader);
  EXPECT_EQ(client->GetClientState(), NCSMissionSelected);
  NetworkMessageServerState selecting;
  selecting.serverState = NSSSelectingMission;
  client->OnMessage(1, selecting, NMTServerState);
  ASSERT_EQ(client->GetClientState(), NCSLoggedIn);
  NetworkMessagePlayerRole role;
  role.index = 0;
  role.player = 5;
  client->OnMessage(1, role, NMTPlayerRole);

  NetworkMessageClientState received;
  received.clientState = NCSMissionReceived;
  client->OnMessage(1, received, NMTClientState);
  EXPECT_EQ(LogsWith("NetworkClient::OnClientStateChanged state LOGGED IN, expected ROLE ASSIGNED"), 1u);
  ASSERT_EQ(services.starts.size(), 1u);
  EXPECT_STREQ(services.starts[0].mission.CStr(), "sample");
  EXPECT_EQ(client->GetClientState(), NCSGameLoaded);
}

TEST_F(ClientDispatch, AfterTheServersDisconnectionNothingIsApplied) {
  NetworkMessageDisconnect disconnect;
  disconnect.message = RStringCT("The server closed the session");
  client->OnMessage(1, disconnect, NMTDisconnect);
  EXPECT_EQ(client->GetClientState(), NCSNone);
  EXPECT_FALSE(client->IsReceiving());
  EXPECT_FALSE(client->HasTransport());
  EXPECT_EQ(services.lines, (std::vector<std::string>{"The server closed the session"}));
  NetworkMessagePlayer player;
  player.player = 9;
  client->OnMessage(1, player, NMTPlayer);
  NetworkMessageServerState playing;
  playing.serverState = NSSPlaying;
  client->OnMessage(1, playing, NMTServerState);
  EXPECT_EQ(client->GetPlayerId(), 5);
  EXPECT_NE(client->GetServerState(), NSSPlaying);
}

// A header naming an add-on this machine lacks ends the session: what follows it in the same
// batch (the mission's parameters) is not applied and asks for nothing.
TEST_F(ClientDispatch, AfterAMissingAddOnEndsTheSessionTheRestOfTheBatchIsNotApplied) {
  Ref<NetworkMessageMissionHeader> header = new NetworkMessageMissionHeader;
  header->island = RStringCT("SampleIsland");
  header->fileName = RStringCT("sample.SampleIsland");
  header->addOns.Add(RStringCT("no_such_addon_here"));
  client->OnMessage(1, *header, NMTMissionHeader);
  EXPECT_EQ(client->GetClientState(), NCSNone);
  EXPECT_FALSE(client->IsReceiving());
  NetworkMessageMissionParams params;
  client->OnMessage(1, params, NMTMissionParams);
  EXPECT_EQ(client->GetClientState(), NCSNone);
}

TEST_F(ClientDispatch, RefusedRecordsChangeNothing) {
  // Role indexes past the most a mission has.
  for (const int32_t index : {INT_MIN, -1, kMaxPlayerRoles}) {
    NetworkMessagePlayerRole role;
    role.index = index;
    client->OnMessage(1, role, NMTPlayerRole);
    EXPECT_TRUE(client->Roles().empty()) << index;
  }
  NetworkMessagePlayerRole last;
  last.index = kMaxPlayerRoles - 1;
  client->OnMessage(1, last, NMTPlayerRole);
  EXPECT_EQ(client->Roles().size(), static_cast<size_t>(kMaxPlayerRoles));

  // States outside the tables.
  NetworkMessageClientState state;
  state.clientState = 91;
  client->OnMessage(1, state, NMTClientState);
  NetworkMessageServerState serverState;
  serverState.serverState = 10;
  client->OnMessage(1, serverState, NMTServerState);
  EXPECT_EQ(client->GetClientState(), NCSLoggedIn);
  EXPECT_EQ(client->GetServerState(), NSSSelectingMission);

  // A folder that climbs out of the local settings folder is not used, and nothing is made.
  const std::filesystem::path outside = dir.Path().parent_path() / "x";
  const bool outsideExisted = std::filesystem::exists(outside);
  Ref<NetworkMessageMissionHeader> header = new NetworkMessageMissionHeader;
  header->island = RStringCT("SampleIsland");
  header->fileName = RStringCT("sample.SampleIsland");
  header->fileDir = RStringCT("$\\..\\x");
  client->OnMessage(1, *header, NMTMissionHeader);
  EXPECT_EQ(client->MissionHeader().fileDir.GetLength(), 0);
  EXPECT_EQ(std::filesystem::exists(outside), outsideExisted);

  // An empty player name never names the whole players folder.
  dir.WriteFile("players/Other/face.jpg", "face");
  NetworkMessageDeleteCustomFiles remove;
  remove.list.Add(RStringCT(""));
  client->OnMessage(1, remove, NMTDeleteCustomFiles);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "players" / "Other" / "face.jpg"));
}

// The own face of a profile whose identity's face is "custom".
class ClientCustomFace : public ::testing::Test {
protected:
  ClientCustomFace()
      : savedOptions_(GStartupOptions),
        savedName_(GetCurrentPlayerName()),
        previous_(SetNetworkTransportClientFactory(&MakeScriptedTransportClient)) {
    GStartupOptions.ProfilesFolder = dir.Str();
    SetCurrentPlayerName(RStringCT("Guest"));
    const std::string profile = platform::ToNativePath(GetUserProfilePath());
    WriteBytes(profile, "class Identity\n{\n  face = \"CUSTOM\";\n};\n");
    folder_ = std::filesystem::path(profile).parent_path();
  }
  ~ClientCustomFace() override {
    SetNetworkTransportClientFactory(previous_);
    SetCurrentPlayerName(savedName_);
    GStartupOptions = savedOptions_;
  }
  // The face segments the client sends after the server's answer with `name`.
  std::vector<const NetworkMessageTransferFile*> Answer(NetworkClient& client, const char* name) {
    for (int32_t type = 4; type < kMessageTypeCount; type++) {
      NetworkMessageMsgFormat format;
      TransferFormatToMessage(*LocalMessageFormat(type), type, format);
      client.OnMessage(1, format, NMTMsgFormat);
    }
    NetworkMessagePlayer player;
    player.player = 5;
    player.name = RStringCT(name);
    client.OnMessage(1, player, NMTPlayer);
    std::vector<const NetworkMessageTransferFile*> segments;
    for (const NetworkMessageQueueItem& item : client.GuaranteedQueue().items) {
      if (item.type == NMTTransferFileToServer) {
        segments.push_back(static_cast<const NetworkMessageTransferFile*>(item.message.GetRef()));
      }
    }
    return segments;
  }

  test_support::TempDir dir;
  StartupOptions savedOptions_;
  RStringCT savedName_;
  NetworkTransportClientFactory previous_;
  std::filesystem::path folder_;
  NetworkManager manager;
  test_support::RecordingFrameFunctions log;
};

TEST_F(ClientCustomFace, AFaceOfAtMost102400BytesGoesInSegmentsElseTheJpgIsTried) {
  struct Case {
    size_t taaSize;
    const char* sent;
    int segments;
  };
  for (const Case c : {Case{102400, "#\\players\\Guest\\face.taa", 222}, Case{102401, "#\\players\\Guest\\face.jpg", 1}}) {
    SCOPED_TRACE(c.taaSize);
    WriteBytes(folder_ / "face.taa", std::string(c.taaSize, 't'));
    WriteBytes(folder_ / "face.jpg", std::string(10, 'j'));
    NetworkClient client(&manager, RStringCT("127.0.0.1:2302"), RStringCT());
    const auto segments = Answer(client, "Guest");
    ASSERT_EQ(segments.size(), static_cast<size_t>(c.segments));
    EXPECT_STREQ(segments[0]->path.CStr(), c.sent);
    EXPECT_EQ(segments.back()->curSegment, c.segments - 1);
  }
}

TEST_F(ClientCustomFace, APlayerWithoutANameSendsNoFace) {
  WriteBytes(folder_ / "face.taa", std::string(100, 't'));
  NetworkClient client(&manager, RStringCT("127.0.0.1:2302"), RStringCT());
  EXPECT_TRUE(Answer(client, "").empty());
  EXPECT_EQ(log.Logs().back(), "Client: custom face of a player without a name is not sent");
}

std::string Int32Bytes(int32_t value) {
  std::string out;
  PutU32(out, static_cast<uint32_t>(value));
  return out;
}

std::string MissionRecord(const std::string& name) {
  return name + '\0' + "SampleIsland" + '\0' + "" + '\0' + "Display " + name + '\0' + Int32Bytes(0) + Int32Bytes(1) +
         Int32Bytes(2) + Int32Bytes(3) + Int32Bytes(4);
}

TEST_F(ClientDispatch, TheMissionListOfCommand12IsRefreshedByCommand27WithinItsLength) {
  auto command = [&](int32_t type, const std::string& content) {
    NetworkMessageNetworkCommand message;
    message.type = type;
    for (const char c : content) message.content.Add(static_cast<uint8_t>(c));
    client->OnMessage(1, message, NMTNetworkCommandMsg);
  };
  command(12, MissionRecord("alpha") + MissionRecord("bravo") + std::string(1, '\0'));
  ASSERT_TRUE(client->MissionListReceived());
  ASSERT_EQ(client->MissionList().size(), 2u);
  EXPECT_STREQ(client->MissionList()[1].name.CStr(), "bravo");
  EXPECT_EQ(client->MissionList()[1].values[2], 4);

  // n above the list, a text that runs past the content, a negative n: nothing changes.
  for (const std::string& refused : {Int32Bytes(3) + std::string("a\0", 2) + Int32Bytes(0) + Int32Bytes(9),
                                     Int32Bytes(1) + std::string("unterminated"), Int32Bytes(-1)}) {
    command(27, refused);
    EXPECT_STREQ(client->MissionList()[0].displayName.text.CStr(), "Display alpha");
    EXPECT_EQ(client->MissionList()[0].values[0], 2);
  }
  command(27, Int32Bytes(1) + std::string("New\0", 4) + Int32Bytes(0) + Int32Bytes(9));
  EXPECT_STREQ(client->MissionList()[0].displayName.text.CStr(), "New");
  EXPECT_EQ(client->MissionList()[0].values[0], 9);
  EXPECT_STREQ(client->MissionList()[1].displayName.text.CStr(), "Display bravo");

  // An empty first name: an empty list, received.
  command(12, std::string(1, '\0'));
  EXPECT_TRUE(client->MissionList().empty());
  EXPECT_TRUE(client->MissionListReceived());
}

TEST_F(ClientDispatch, ConnectionQualityFollowsTheServersSilenceAndTheDesyncValue) {
  client->AddRemoteObject(NetworkId{4, 1});
  struct Silence {
    float seconds;
    int quality;
    bool stalled;
  };
  for (const Silence s : {Silence{4.0f, 0, false}, Silence{6.0f, 1, false}, Silence{11.0f, 2, true}}) {
    ScriptedTransportClient::arrival = s.seconds;
    client->UpdateConnectionQuality();
    EXPECT_EQ(client->GetConnectionQuality(), s.quality) << s.seconds;
    EXPECT_EQ(client->IsConnectionStalled(), s.stalled) << s.seconds;
  }
  // The warning: once, then again only once 5 seconds have passed since it.
  ScriptedTransportClient::arrival = 11.0f;
  ScriptedTransportClient::sinceReceived = 11.0f;
  client->UpdateConnectionQuality();
  EXPECT_EQ(services.lines.size(), 1u);
  client->UpdateConnectionQuality();
  ScriptedTransportClient::sinceReceived = 4.9f;
  client->UpdateConnectionQuality();
  EXPECT_EQ(services.lines.size(), 1u);
  ScriptedTransportClient::sinceReceived = 5.0f;
  client->UpdateConnectionQuality();
  EXPECT_EQ(services.lines.size(), 2u);

  struct Desync {
    int32_t value;
    int level;
  };
  ScriptedTransportClient::arrival = 0.0f;
  for (const Desync d : {Desync{2000, 0}, Desync{2001, 1}, Desync{20000, 1}, Desync{20001, 2}}) {
    NetworkMessagePlayerUpdate update;
    update.dpnid = 5;
    update.desync = d.value;
    client->OnMessage(1, update, NMTPlayerUpdate);
    client->UpdateConnectionQuality();
    EXPECT_EQ(client->GetDesyncLevel(), d.level) << d.value;
  }
}

}  // namespace

namespace {

// The folders a server names for a client's files: the mission cache and the local settings'
// folders, which end in a backslash, are taken; anything leaving them is not.
TEST(ClientLocalPath, AServersFolderEndingInABackslashIsTakenAndAnEscapeIsNot) {
  test_support::RecordingFrameFunctions log;
  std::string out;
  EXPECT_TRUE(ResolveLocalPath(RStringCT("MPMissions\\"), "/local", out));
  EXPECT_EQ(out.rfind("MPMissions"), 0u) << out;
  EXPECT_TRUE(ResolveLocalPath(RStringCT("$\\tmp\\"), "/local", out));
  EXPECT_EQ(out.rfind("/local/tmp", 0), 0u) << out;
  for (const char* bad : {"\\", "$\\..\\", "..\\", "$\\tmp\\\\", "c:\\"}) {
    EXPECT_FALSE(ResolveLocalPath(RStringCT(bad), "/local", out)) << bad;
  }
}

TEST_F(ClientOverTransport, TheServersCreationMakesACopyThatItsUpdatesMoveAndAnObjectGivenAwayIsAnnouncedFirst) {
  const int port = 30000 + static_cast<int>((getpid() * 11 + 3) % 20000);
  ScriptedSessionServer server(port, "", guest);
  ASSERT_TRUE(server.Listening());
  JoinedClientWorld world;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  ASSERT_EQ(guest.JoinSession(2, RStringCT(address.c_str()), RStringCT("")), 0);
  NetworkClient& client = *guest.GetClient();
  client.SetLocalFolder(dir.Str());
  ASSERT_TRUE(Until(server, [&] { return server.player != 0; }));
  server.SendFormats();
  NetworkMessagePlayer player;
  player.player = server.player;
  player.name = RStringCT("Guest");
  server.Send(player, NMTPlayer);
  NetworkMessageLogin own;
  own.dpnid = server.player;
  own.playerid = 3;
  own.name = RStringCT("Guest");
  server.Send(own, NMTLogin);
  NetworkMessageClientState inGame;
  inGame.clientState = NCSBriefingRead;
  server.Send(inGame, NMTClientState);
  ASSERT_TRUE(Until(server, [&] { return client.GetClientState() == NCSBriefingRead; }));

  // Another player's truck: made through the entity's maker, then moved by its position update.
  NetworkMessageCreateVehicle create;
  create.objectCreator = 4;
  create.objectId = 7;
  create.type = RStringCT("Truck");
  create.position = Vector3(10.0f, 0.0f, 20.0f);
  server.Send(create, NMTCreateVehicle);
  NetworkMessageUpdatePositionVehicle moved;
  moved.objectCreator = 4;
  moved.objectId = 7;
  moved.position = Vector3(13.0f, 0.0f, 20.0f);
  server.Send(moved, NMTUpdatePositionVehicle);
  ASSERT_TRUE(Until(server, [&] {
    auto* copy = DynCast<Entity>(client.FindRemoteObject(NetworkId{4, 7}));
    return copy && copy->Position() == Vector3(13.0f, 0.0f, 20.0f);
  }));
  auto* copy = DynCast<Entity>(client.FindRemoteObject(NetworkId{4, 7}));
  EXPECT_FALSE(copy->IsLocal());
  EXPECT_STREQ(copy->GetEntityType()->GetName().CStr(), "Truck");
  ASSERT_EQ(world.listed.Size(), 1);
  EXPECT_EQ(world.listed[0].GetRef(), copy);

  // The truck passes to this client, then to player 9: the server hears first that it left.
  NetworkMessageChangeOwner toMe;
  toMe.creator = 4;
  toMe.id = 7;
  toMe.owner = client.GetPlayerId();
  server.Send(toMe, NMTChangeOwner);
  ASSERT_TRUE(Until(server, [&] { return client.FindLocalObject(NetworkId{4, 7}) != nullptr; }));
  EXPECT_TRUE(copy->IsLocal());
  EXPECT_FALSE(client.IsRemoteObject(NetworkId{4, 7}));
  NetworkMessageChangeOwner away = toMe;
  away.owner = 9;
  server.Send(away, NMTChangeOwner);
  ASSERT_TRUE(Until(server, [&] { return server.Last<NetworkMessageObjectIdWords>(NMTOwnerChanged) != nullptr; }));
  EXPECT_EQ(server.Last<NetworkMessageObjectIdWords>(NMTOwnerChanged)->creator, 4);
  EXPECT_EQ(server.Last<NetworkMessageObjectIdWords>(NMTOwnerChanged)->id, 7);
  EXPECT_FALSE(copy->IsLocal());
  EXPECT_EQ(client.FindRemoteObject(NetworkId{4, 7}), copy);
  EXPECT_EQ(client.FindLocalObject(NetworkId{4, 7}), nullptr);
}

}  // namespace
