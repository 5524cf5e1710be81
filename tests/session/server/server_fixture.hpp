#pragma once

// A server without a transport for the server tests: its clock, the transport's kicks and the
// seconds since each player's last message are the test's; the ban file lives in a folder of
// the test's own.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "net/messages/session_message_records.hpp"
#include "session/network_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace server_fixture {

class TestServer : public NetworkServer {
public:
  explicit TestServer(const test_support::TempDir& dir) : NetworkServer(wire_), banFile_((dir.Path() / "ban.txt").string()) {}

  int64_t now = 0;
  std::vector<std::pair<int, int>> transportKicks;  // {player, transport reason}
  std::map<int, float> silence;

  using NetworkServer::ReceiveFromTransport;
  // Connects a player as the transport would, and logs him in with `id` and `version`.
  void Connect(int player, const std::string& name) { OnPlayerConnected(player, true, name.c_str(), ""); }
  void Login(int player, const std::string& id, int version = 160) {
    NetworkPlayerIdentity identity;
    identity.player = player;
    identity.id = id;
    identity.version = version;
    OnLogin(player, identity);
    OnSimulate();
  }
  // The types queued for the player, in order, and then forgotten.
  std::vector<int32_t> TakeSent(int player) {
    std::vector<int32_t> types;
    if (NetworkPlayerRecord* r = FindPlayer(player)) {
      for (const NetworkMessageQueueItem& item : r->guaranteedQueue.items) types.push_back(item.type);
      r->guaranteedQueue.items.clear();
    }
    return types;
  }

protected:
  int64_t NowMs() const override { return now; }
  void TransportKickOff(int player, int transportReason, const char*) override {
    transportKicks.emplace_back(player, transportReason);
  }
  float SecondsSinceLastMessage(int player) override { return silence[player]; }
  std::string BanFilePath() const override { return banFile_; }

private:
  InProcessServerTransport wire_;
  std::string banFile_;
};

inline bool Contains(const std::vector<int32_t>& types, int32_t type) {
  for (int32_t t : types) {
    if (t == type) return true;
  }
  return false;
}

}  // namespace server_fixture
