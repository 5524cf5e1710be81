// The server's dispatcher on any bytes of any type. The first byte picks the sender (2 to 9,
// some unknown) and whether the session is locked and configured; then records follow: two
// bytes of a message type (0 to 511, so some have no format), a length byte and that many
// bytes. A record of an even type arrives as received bytes (decoded through the codec and
// dispatched); one of an odd type as an empty record of another type handed to the dispatcher
// under that type. Between records the frame runs: logins complete, kicked players go. Players
// 2 to 6 exist from the start. Whatever arrives, each player keeps a state the catalogue has and
// a name unique without letter case.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/message_registry.hpp"
#include "session/network_server.hpp"
#include "session/session_names.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

class FuzzServer : public NetworkServer {
public:
  FuzzServer() : NetworkServer(wire_) {}

protected:
  int64_t NowMs() const override { return now_ += 1000; }
  // No ban file is read from the working folder.
  std::string BanFilePath() const override { return std::string(); }

private:
  InProcessServerTransport wire_;
  mutable int64_t now_ = 0;
};

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  FuzzServer server;
  const int from = 2 + (data[0] & 7);
  server.configLoaded = (data[0] & 0x10) != 0;
  for (int player = 2; player <= 6; player++) server.OnPlayerConnected(player, true, player % 2 ? "bob" : "Bob", "");
  server.SetLocked((data[0] & 0x08) != 0);
  size_t at = 1;
  while (at + 3 <= size) {
    const int32_t type = static_cast<int32_t>(data[at] | (data[at + 1] & 1) << 8);
    const size_t length = data[at + 2];
    at += 3;
    const size_t n = length < size - at ? length : size - at;
    if (type % 2 == 0) {
      server.Receive(from, data + at, static_cast<int>(n));
    } else {
      Ref<NetworkMessage> record = NetworkMessageFactory(n % kMessageTypeCount);
      if (record) server.OnMessage(from, *record, type);
    }
    at += n;
    server.OnSimulate();
  }
  for (const NetworkPlayerRecord& r : server.players) {
    if (r.state < NCSNone || r.state > NCSDebriefingRead) std::abort();
    for (const NetworkPlayerRecord& other : server.players) {
      if (&other != &r && Lower(other.name) == Lower(r.name)) std::abort();
    }
  }
  return 0;
}
