// The server's announcements: the console line, texts for the game master, system chat to
// everybody and integrity reports.

#include <cstdarg>
#include <cstdio>

#include "app/diagnostics/server_console.hpp"
#include "config/strings/localized_format.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "session/network_server.hpp"

namespace {
// The command type that marks a console line among the network commands the game master's client
// is sent.
constexpr int32_t kNetworkCommandConsoleText = 19;
}  // namespace

// The text is formatted once into 512 bytes, so a longer line is cut to 511 characters. The result
// is then handed on as an argument of "%s": a percent sign in a player's name is printed and not
// read as a format.
void NetworkServer::LogConsole(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  ConsoleMessage("%s", line);
  LogMessage("%s", line);
  if (consoleToGameMaster) ConsoleToGameMaster(line);
}

void NetworkServer::ConsoleToGameMaster(const char* text) {
  if (!text) return;
  if (configLoaded) {
    // With a configuration loaded and nobody holding the post (1) the line ends here, before the
    // debug output too.
    if (gameMaster == 1) return;
    Ref<NetworkMessageNetworkCommand> command = new NetworkMessageNetworkCommand;
    command->type = kNetworkCommandConsoleText;
    // The content is read as a text: its bytes and the terminating zero.
    for (const char* c = text; *c; ++c) command->content.Add(static_cast<uint8_t>(*c));
    command->content.Add(0);
    SendToPlayer(gameMaster, command.GetRef(), NMTNetworkCommandMsg, kSendGuaranteed);
  }
  DebugOutputMessage("%s", text);
}

void NetworkServer::AnnounceToAll(const char* text) {
  if (!text) return;
  LogConsole("%s", text);
  ChatToAll(text);
}

// The server's own line is translated here, while the chat call is given the key and the argument
// untranslated.
void NetworkServer::AnnounceLocalizedToAll(const char* key, const char* argument) {
  const RStringCT value(argument ? argument : "");
  LogConsole("%s", FormatLocalizedText(LocalizeString(key).CStr(), &value, 1).CStr());
  LocalizedChatToAll(key, argument ? argument : "");
}

void NetworkServer::ReportIntegrityFailure(int player, int kind, const char* text, bool announce) {
  const NetworkPlayerRecord* record = FindPlayer(player);
  if (!record) return;
  static const char* const kKeys[] = {"STR_MP_VALIDERROR", "STR_MP_VALIDERROR_1", "STR_MP_VALIDERROR_2"};
  // A kind outside 0 to 2 takes the general text; kind 2 gives STR_MP_VALIDERROR_2.
  const char* key = kind >= 0 && kind < 3 ? kKeys[kind] : kKeys[0];
  const RStringCT name(record->name.c_str());
  std::string message = FormatLocalizedText(LocalizeString(key).CStr(), &name, 1).CStr();
  if (text && *text) {
    message += " - ";
    message += text;
  }
  // The chat gets the finished sentence in the server's language; without announce only the
  // console line is written.
  if (announce) ChatToAll(message);
  LogConsole("%s", message.c_str());
}
