// The relay of the players' messages in a running game: object creations, updates and
// deletions, requests to owners, events, chat, the player messages and the camera messages
// (267, 268), each decoded from any bytes into its own record and handed to the dispatcher.
// The first byte picks the sender (2 to 6, or 7, who is not listed). Then records follow: a byte
// that picks the type from the relayed ones, a length byte and that many bytes of the message.
// The frame runs after each record (the update scheduler sends within the budgets).
// Players 2 to 6 are in the game from the start; each owns one vehicle. Whatever arrives, every
// object has a listed owner and no pending owner outside the list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_codec.hpp"
#include "session/network_server.hpp"
#include "session/session_names.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

class FuzzServer : public NetworkServer {
public:
  FuzzServer() : NetworkServer(wire_) {}
  bool SendRaw(int, const uint8_t*, int, uint32_t& id, int) override {
    id = ++nextId_;
    return true;
  }

protected:
  int64_t NowMs() const override { return now_ += 100; }
  std::string BanFilePath() const override { return std::string(); }

private:
  InProcessServerTransport wire_;
  mutable int64_t now_ = 0;
  uint32_t nextId_ = 0;
};

// Creations, updates of all three classes, deletions and ownership, requests, events, cargo,
// chat, player messages and the camera messages.
constexpr int32_t kTypes[] = {66,  68,  70,  69,  225, 86,  88,  267, 268, 64,  65,  146, 270, 18,  19,  127,
                              136, 250, 20,  22,  25,  26,  27,  29,  30,  32,  38,  37,  40,  47,  12,  13,
                              48,  49,  50,  51,  142, 147, 185, 204, 213, 215, 229, 231, 233, 189, 220, 82};

bool Listed(const FuzzServer& server, int player) { return server.FindPlayer(player) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  FuzzServer server;
  const int from = 2 + data[0] % 6;
  for (int player = 2; player <= 6; player++) {
    NetworkPlayerRecord& r = server.AddPlayer(player, "p" + std::to_string(player));
    r.state = NCSBriefingRead;
    NetworkPlayerIdentity identity;
    identity.player = player;
    server.identities.push_back(identity);
  }
  server.SetServerState(NSSLoadingGame);
  server.SetServerState(NSSPlaying);
  for (int player = 2; player <= 6; player++) {
    Ref<NetworkMessageCreateVehicle> create = new NetworkMessageCreateVehicle;
    create->objectCreator = player;
    create->objectId = 1;
    server.OnMessage(player, *create, NMTCreateVehicle);
  }
  size_t at = 1;
  while (at + 2 <= size) {
    const int32_t type = kTypes[data[at] % (sizeof(kTypes) / sizeof(kTypes[0]))];
    const size_t length = data[at + 1];
    at += 2;
    const size_t n = length < size - at ? length : size - at;
    Ref<NetworkMessage> record = NetworkMessageFactory(type);
    const NetworkMessageFormatBase* format = LocalMessageFormat(type);
    if (record && format && DecodeMessage(data + at, n, *format, *record)) server.OnMessage(from, *record, type);
    at += n;
    server.OnSimulate();
  }
  uint32_t cursor = 0;
  Ref<NetworkObjectInfo> info;
  while (server.objectInfos.getNext(cursor, info)) {
    if (!Listed(server, info->owner)) std::abort();
    if (info->pendingOwner != 0 && !Listed(server, info->pendingOwner)) std::abort();
  }
  return 0;
}
