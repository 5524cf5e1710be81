// Client-state messages as the server receives them from its players: the input is a byte
// that picks the server's starting state (its low four bits) and whether the host's client
// runs in-process (bit 4) and the host's mission display is up (bit 5), then records of four
// bytes each: an operation, a sender, a player and a value. Operations (the low three bits):
// 0-3 a message from the sender (a client-state message naming the player and the value as a
// signed state; with bit 3 set another message type, which the server must not take), 4 a
// data-signature request of the player that expires at the value's second, 5 the periodic
// signature pass at the value's second, 6 a new server state, 7 a new player record. Players
// 2 to 5 exist from the start, with roles, network objects of every creation kind and a
// mission file; senders and players range over 0 to 7, so some are unknown. Whatever arrives,
// the server ends every message, and each player keeps a state the catalogue has.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/network_server.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

// Counts what would go out, keeping nothing: a long input sends many messages.
class CountingTransport : public NetworkServerTransport {
public:
  void SendMsg(int, const NetworkServerMessage&, bool) override { sent++; }
  long sent = 0;
};

// Drops the player whose requests expire first, as the session's kick does.
class KickingReporter : public SignatureCheckReporter {
public:
  explicit KickingReporter(NetworkServer& server) : server_(server) {}
  void BeginPlayer(int player) override { player_ = player; }
  bool ReportExpired(const std::string&) override {
    for (auto it = server_.players.begin(); it != server_.players.end(); ++it) {
      if (it->player == player_) {
        server_.players.erase(it);
        return true;
      }
    }
    return false;
  }

private:
  NetworkServer& server_;
  int player_ = 0;
};

void Populate(NetworkServer& server) {
  for (int player = 2; player <= 5; player++) server.AddPlayer(player, "player" + std::to_string(player));
  for (int i = 0; i < 4; i++) {
    NetworkPlayerRole role;
    role.index = i;
    role.side = i % 2;
    role.player = i < 2 ? i + 2 : 0;
    role.name = "role" + std::to_string(i);
    server.roles.push_back(role);
  }
  const int kinds[] = {NMTCreateAICenter, NMTCreateAIGroup, NMTCreateAISubgroup, NMTCreateAIBrain,
                       NMTCreateAIUnit,   NMTCreateAIAgent, NMTCreateCommand,    NMTAIStatsMPRowCreate};
  for (int kind : kinds) {
    NetworkServerObject object;
    object.id = std::to_string(kind);
    object.create.type = kind;
    object.updates[0].type = kind + 1;
    server.objects.push_back(object);
  }
  server.delayedMessages.push_back(NetworkServerMessage{});
  server.missionFile = "mission";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size == 0) return 0;
  CountingTransport transport;
  NetworkServer server(transport);
  Populate(server);
  server.SetServerState(data[0] & 0x0F);
  server.hostFlag = (data[0] & 0x10) != 0;
  server.hostMissionFlag = (data[0] & 0x20) != 0;
  KickingReporter reporter(server);
  for (size_t at = 1; at + 4 <= size; at += 4) {
    const int op = data[at];
    const int from = data[at + 1] & 7;
    const int player = data[at + 2] & 7;
    const int value = static_cast<int8_t>(data[at + 3]);
    switch (op & 7) {
      case 4:
        if (NetworkPlayerRecord* record = server.FindPlayer(player)) {
          if (record->signatures.indices.size() < 64) {
            record->signatures.indices.push_back(
                SignatureChecks::IndexRequest{value, static_cast<uint32_t>(value & 0xFF) * 1000u});
          }
        }
        break;
      case 5:
        server.CheckSignatureTimeouts(reporter, static_cast<uint32_t>(value & 0xFF) * 1000u);
        break;
      case 6:
        server.SetServerState(value & 0x0F);
        break;
      case 7:
        if (!server.FindPlayer(player) && server.players.size() < 8) server.AddPlayer(player, "late");
        break;
      default: {
        NetworkServerMessage message;
        message.type = (op & 8) ? NMTPlayerRole : NMTPlayerClientState;
        message.player = player;
        message.state = value;
        const bool taken = server.OnMessage(from, message);
        if (taken && (message.type != NMTPlayerClientState || from != player)) std::abort();
        break;
      }
    }
    for (const NetworkPlayerRecord& record : server.players) {
      if (record.state < NCSNone || record.state > NCSDebriefingRead) std::abort();
    }
  }
  return 0;
}
