// The server's network commands (118) on any bytes: the first byte picks the sender (2 to 9,
// some unknown) and whether a game master was voted; then records follow: a command type byte,
// a length byte and that many bytes of content. Players 3 to 6 are logged in, the
// configuration has an administrator password. Whatever arrives, nothing is read past a
// content, the game master is nobody or a listed player, and the password never reaches a
// report line (unless the input itself holds it: a text a player sent, such as a mission name,
// may be echoed in a refusal).

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "session/network_server.hpp"

namespace {

class WatchingFrameFunctions : public AppFrameFunctions {
public:
  bool inputHoldsSecret = false;
  void LogV(const char* format, va_list args) override { Check(format, args); }
  void ReportV(const char* format, va_list args) override { Check(format, args); }

private:
  void Check(const char* format, va_list args) const {
    char line[2048];
    std::vsnprintf(line, sizeof(line), format, args);
    if (!inputHoldsSecret && std::string(line).find("Fz9secret") != std::string::npos) std::abort();
  }
};

class FuzzServer : public NetworkServer {
public:
  FuzzServer() : NetworkServer(wire_) {}

protected:
  int64_t NowMs() const override { return now_ += 700; }
  std::string BanFilePath() const override { return std::string(); }

private:
  InProcessServerTransport wire_;
  mutable int64_t now_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WatchingFrameFunctions watching;
  GFrameFunctions = &watching;
  if (size < 1) return 0;
  watching.inputHoldsSecret =
      std::string(reinterpret_cast<const char*>(data), size).find("Fz9secret") != std::string::npos;
  FuzzServer server;
  server.config = std::make_unique<ParamFile>();
  server.config->Add("passwordAdmin", "Fz9secret");
  server.configLoaded = true;
  for (int player = 3; player <= 6; player++) {
    server.AddPlayer(player, "P" + std::to_string(player)).state = NCSLoggedIn;
    NetworkPlayerIdentity identity;
    identity.player = player;
    identity.id = std::to_string(player);
    server.identities.push_back(identity);
  }
  int from = 2 + (data[0] & 7);
  if (data[0] & 0x10) server.LoginGameMaster(4, true);
  size_t at = 1;
  while (at + 2 <= size) {
    const int type = data[at] % 32;
    const size_t length = data[at + 1];
    at += 2;
    const size_t n = length < size - at ? length : size - at;
    // The content lives in a buffer of exactly its size: a read past it is the sanitizer's.
    std::unique_ptr<uint8_t[]> content(new uint8_t[n > 0 ? n : 1]);
    for (size_t i = 0; i < n; i++) content[i] = data[at + i];
    server.OnNetworkCommand(from, type, n > 0 ? content.get() : nullptr, static_cast<int>(n));
    at += n;
    from = 2 + (static_cast<int>(n) & 7);
  }
  if (server.gameMaster != 1 && !server.FindPlayer(server.gameMaster)) std::abort();
  return 0;
}
