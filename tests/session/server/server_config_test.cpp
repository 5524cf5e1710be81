// The server configuration: the keys the server applies, the defaults of a file it cannot
// read, and the dedicated start that creates the session from it.

#include <gtest/gtest.h>

#include <cstdio>

#include "app/report_file.hpp"
#include "net/transport/net_server.hpp"
#include "session/dedicated_server.hpp"
#include "session/network_manager.hpp"
#include "session/network_server.hpp"
#include "tests/session/server/server_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using server_fixture::TestServer;

// Writes small configuration texts to a temporary folder, loads them through LoadServerConfig and
// reads back what was applied, then starts whole dedicated sessions from such files. The time
// stamp format and the required build live outside the server object, so the fixture saves them
// when it is built and puts them back when it is destroyed. DedicatedStart builds on it and swaps
// the global factories, so that StartDedicatedServer creates a server which claims to listen but
// opens no port.
class ServerConfig : public ::testing::Test {
protected:
  ~ServerConfig() override {
    timeStampFormat = savedStamps_;
    SetServerRequiredBuild(savedBuild_);
  }
  bool Load(const std::string& text) {
    return server.LoadServerConfig(dir.WriteFile("server.cfg", text).string().c_str());
  }
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions log;
  TestServer server{dir};

private:
  // Read while the fixture is built, before a test can load a file that changes them.
  int savedStamps_ = timeStampFormat;
  uint32_t savedBuild_ = GetServerRequiredBuild();
};

TEST_F(ServerConfig, TheTimeStampFormatIsANameWithoutLetterCase) {
  // An unknown name such as "medium" leaves the format as it was, here the -7 set before each
  // load.
  const std::pair<const char*, int> cases[] = {{"SHORT", 1}, {"none", 0}, {"Full", 2}, {"medium", -7}};
  for (const auto& [text, expected] : cases) {
    // Set anew in each round, so the result of the round before cannot pass for this one.
    timeStampFormat = -7;
    ASSERT_TRUE(Load(std::string("timeStampFormat = \"") + text + "\";"));
    EXPECT_EQ(timeStampFormat, expected) << text;
  }
}

TEST_F(ServerConfig, SignatureChecksTakeAVersionOfAtMostTwo) {
  ASSERT_TRUE(Load("verifySignatures = 5;"));
  EXPECT_TRUE(server.verifySignatures);
  // 5 is cut down to 2, while 0 below switches the check off and gives level 0.
  EXPECT_EQ(server.signatureLevel, 2);
  // A second server, so that the level left by the first file cannot show through.
  TestServer off(dir);
  ASSERT_TRUE(off.LoadServerConfig(dir.WriteFile("off.cfg", "verifySignatures = 0;").string().c_str()));
  EXPECT_FALSE(off.verifySignatures);
  EXPECT_EQ(off.signatureLevel, 0);
}

TEST_F(ServerConfig, KeysAreAppliedAndAbsentOnesKeepTheirDefaults) {
  ASSERT_TRUE(Load("motd[] = {\"one\", \"two\"}; voteThreshold = 0.25; reportingIP = \"noreport\"; requiredBuild = 77;"
                   "persistent = 1; additionalSignedFiles[] = {\"a.tbo\"}; OnUserConnected = \"hint 1\";"));
  EXPECT_TRUE(server.configLoaded);
  EXPECT_EQ(server.motd, (std::vector<std::string>{"one", "two"}));
  // motdInterval and maxPlayers are not in the text; 5 and 64 are the defaults they keep.
  EXPECT_FLOAT_EQ(server.motdInterval, 5.0f);
  EXPECT_FLOAT_EQ(server.voteThreshold, 0.25f);
  EXPECT_EQ(server.reportingIP, "noreport");
  EXPECT_EQ(server.requiredBuild, 77);
  EXPECT_EQ(GetServerRequiredBuild(), 77u);  // handed to the transport's admission
  EXPECT_TRUE(server.persistent);
  EXPECT_EQ(server.additionalSignedFiles, std::vector<std::string>{"a.tbo"});
  EXPECT_EQ(server.eventHandlers[0], "hint 1");
  EXPECT_EQ(server.maxPlayers, 64);
}

TEST_F(ServerConfig, AFileThatCannotBeParsedLeavesTheDefaultsAndIsNamed) {
  // Set to a known value to show that a broken file leaves the format alone as well.
  timeStampFormat = 2;
  // maxPlayers = 3 is well formed and stands before the error, yet 64 is expected: a file that
  // fails to parse is not applied in part.
  const std::string path = dir.WriteFile("broken.cfg", "maxPlayers = 3;\nclass {{{ oops").string();
  // A broken file still counts as loaded: the call returns true and configLoaded is set, with the
  // defaults in force.
  EXPECT_TRUE(server.LoadServerConfig(path.c_str()));
  EXPECT_EQ(server.maxPlayers, 64);
  EXPECT_EQ(timeStampFormat, 2);
  EXPECT_TRUE(server.configLoaded);
  bool named = false;
  for (const std::string& w : log.Warnings()) named = named || w.find(path) != std::string::npos;
  EXPECT_TRUE(named) << "the warning (standard error and report) names the file";
}

// A broken line holding a password: the parse error names the entry, never the secret.
TEST_F(ServerConfig, AParseErrorNextToAPasswordDoesNotShowIt) {
  // The missing equals sign makes the parse fail right at the secret, where an error message would
  // most easily quote it.
  const std::string path = dir.WriteFile("secret.cfg", "password \"hunter2secret\";\nmaxPlayers = 3;\n").string();
  EXPECT_TRUE(server.LoadServerConfig(path.c_str()));
  EXPECT_FALSE(log.AnyContains("hunter2secret"));
}

// ---------------------------------------------------------------------------------------------
// The dedicated start

class QuietServices : public NetworkManagerServices {
public:
  void ShowProgress(const char*) override {}
  void CloseProgress() override {}
  void PauseWatchdog() override {}
  void ResumeWatchdog() override {}
};

// Written by MakeListening, a free function that has no fixture to store the number in.
int gSlotsAsked = 0;

// Reports a transport, an address and a port without opening a socket, so the start finds a server
// that seems to listen.
class ListeningServer : public TestServer {
public:
  explicit ListeningServer(const test_support::TempDir& dir) : TestServer(dir) {}
  bool HasTransportServer() const override { return true; }
  bool GetAddressText(char* buffer, int size) const override {
    std::snprintf(buffer, static_cast<size_t>(size), "127.0.0.1:2345");
    return true;
  }
  int GetTransportPort() const override { return 2345; }
};

// MakeListening dereferences it, so it has to be set before a session is started.
const test_support::TempDir* gDir = nullptr;

std::unique_ptr<NetworkServer> MakeListening(NetworkManager&, const RStringCT&, const RStringCT&, int maxPlayers, int) {
  gSlotsAsked = maxPlayers;
  auto server = std::make_unique<ListeningServer>(*gDir);
  // Starts at the number of slots asked for; the tests below expect 64 afterwards, so the start
  // puts the number of players in its place.
  server->maxPlayers = maxPlayers;
  return server;
}

NetTranspSessionEnum* NoEnumerator(const ParamEntry*) { return nullptr; }

TEST(DedicatedServerBanner, NamesThePortOrTheFailure) {
  EXPECT_EQ(DedicatedServerBanner(2345, true), "Vexa 2 Ostrand Console version 1.60 : port 2345 - Sockets");
  EXPECT_EQ(DedicatedServerBanner(2302, false), "Vexa 2 Ostrand Console version 1.60 : Server creation failed : 2302");
}

class DedicatedStart : public ServerConfig {
protected:
  // The base fixture is built first, so dir already exists when its address is taken. The
  // factories replaced here are kept for the destructor.
  DedicatedStart() {
    gDir = &dir;
    previous_ = SetNetworkServerFactory(&MakeListening);
    previousEnum_ = SetSessionEnumeratorFactory(&NoEnumerator);
    GetSessionManager().SetServices(&services_);
  }
  ~DedicatedStart() override {
    // The session ends first, while its services, its factories and the folder are still there;
    // only then are they taken away.
    GetSessionManager().Done();
    GetSessionManager().SetServices(nullptr);
    SetSessionEnumeratorFactory(previousEnum_);
    SetNetworkServerFactory(previous_);
  }

private:
  QuietServices services_;
  NetworkServerFactory previous_ = nullptr;
  SessionEnumeratorFactory previousEnum_ = nullptr;
};

TEST_F(DedicatedStart, TheSessionOffersOneSlotMoreThanTheConfiguredPlayers) {
  const std::string path = dir.WriteFile("server.cfg", "hostname = \"x\";").string();
  EXPECT_TRUE(StartDedicatedServer(2, path));
  // The file names no maxPlayers, so the default of 64 plus one gives 65, while the server itself
  // goes on counting 64.
  EXPECT_EQ(gSlotsAsked, 65);
  ASSERT_NE(GetSessionManager().GetServer(), nullptr);
  EXPECT_EQ(GetSessionManager().GetServer()->maxPlayers, 64);
  EXPECT_TRUE(GetSessionManager().GetServer()->configLoaded);
}

TEST_F(DedicatedStart, AnUnparsableFileStartsTheSessionOnTheDefaults) {
  const std::string path = dir.WriteFile("broken.cfg", "maxPlayers = 3;\nclass {{{ oops").string();
  EXPECT_TRUE(StartDedicatedServer(2, path));
  // Had maxPlayers = 3 been taken from the broken file, 4 slots would have been asked for.
  EXPECT_EQ(gSlotsAsked, 65);
  ASSERT_NE(GetSessionManager().GetServer(), nullptr);
  EXPECT_EQ(GetSessionManager().GetServer()->maxPlayers, 64);
  bool named = false;
  for (const std::string& w : log.Warnings()) named = named || w.find(path) != std::string::npos;
  EXPECT_TRUE(named);
}

}  // namespace
