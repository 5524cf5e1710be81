// Chat lines as commands: the input is one line; whatever it is, a line that is no command gives
// no content, a command's content holds no text without its end, a mission vote gives a mission
// and a difficulty without blanks, and the command it stands for runs on a server of logged-in
// players without reading past it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "session/network_server.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

class FuzzServer : public NetworkServer {
public:
  FuzzServer() : NetworkServer(wire_) {}

protected:
  int64_t NowMs() const override { return now_ += 1000; }
  std::string BanFilePath() const override { return std::string(); }

private:
  InProcessServerTransport wire_;
  mutable int64_t now_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const std::string line(reinterpret_cast<const char*>(data), size);
  int type = -1;
  std::vector<uint8_t> content;
  const bool command = ParseChatCommand(line, type, content);
  std::string mission, difficulty;
  const bool vote = ParseMissionVote(line, mission, difficulty);
  if (!vote && (!mission.empty() || !difficulty.empty())) std::abort();
  if (vote && (mission.empty() || mission.find(' ') != std::string::npos || difficulty.find(' ') != std::string::npos)) std::abort();
  if (!command) {
    if (!content.empty()) std::abort();
    if (!vote) return 0;
  }
  if (command && (type < 0 || type > 31 || line[0] != '#')) std::abort();
  FuzzServer server;
  server.config = std::make_unique<ParamFile>();
  server.config->Add("passwordAdmin", "pw");
  server.configLoaded = true;
  for (int player = 3; player <= 5; player++) {
    server.AddPlayer(player, "P" + std::to_string(player)).state = NCSLoggedIn;
    NetworkPlayerIdentity identity;
    identity.player = player;
    server.identities.push_back(identity);
  }
  server.OnChatCommand(3, line);
  server.OnChatCommand(4, line);
  if (server.gameMaster != 1 && !server.FindPlayer(server.gameMaster)) std::abort();
  return 0;
}
