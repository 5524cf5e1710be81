/*
 * Binds five script commands to the hosted session's server. Scripts reach the handlers through
 * the records that RegisterServerCommands adds to the game state, and each handler looks the
 * server up anew on every call, so no pointer outlives a session. Those that take a user id share
 * ServerOfUser for rounding and checking it.
 */
#include "session/server_commands.hpp"

#include <cmath>

#include "script/evaluator/command_records.hpp"
#include "script/evaluator/game_state.hpp"
#include "session/network_manager.hpp"
#include "session/network_server.hpp"

namespace {

// The server and the player a user id argument names; null when either is missing.
NetworkServer* ServerOfUser(const GameValue& arg, int& player) {
  NetworkServer* server = GetSessionManager().GetServer();
  if (!server) return nullptr;
  // Script numbers are floats, so 2.6 names player 3. The id is written even when no such player
  // is found; callers must test the returned server first.
  player = static_cast<int>(std::lround(arg.GetScalar()));
  return server->FindPlayer(player) ? server : nullptr;
}

// Builds one [id, name] pair per player record; without a server the result is an empty array, not
// an error.
GameValue& Users(GameValue& result, GameState&) {
  GameArrayType users;
  if (const NetworkServer* server = GetSessionManager().GetServer()) {
    for (const NetworkPlayerRecord& record : server->players) {
      GameArrayType user;
      user.Add(GameValue(static_cast<float>(record.player)));
      user.Add(GameValue(RStringCT(record.name.c_str())));
      users.Add(GameValue(user));
    }
  }
  result = users;
  return result;
}

// The result is handed back untouched, as the command is registered as returning NOTHING; Kick and
// Lock do the same.
GameValue& Ban(GameValue& result, GameState&, const GameValue& arg) {
  int player = 0;
  if (NetworkServer* server = ServerOfUser(arg, player)) server->Ban(player);
  return result;
}

GameValue& Kick(GameValue& result, GameState&, const GameValue& arg) {
  int player = 0;
  if (NetworkServer* server = ServerOfUser(arg, player)) server->KickOff(player, 0, nullptr);
  return result;
}

GameValue& NumberOfFiles(GameValue& result, GameState&, const GameValue& arg) {
  int player = 0;
  const NetworkServer* server = ServerOfUser(arg, player);
  result = GameValue(static_cast<float>(server ? server->NumberOfFiles(player) : 0));
  return result;
}

GameValue& Lock(GameValue& result, GameState&, const GameValue& arg) {
  if (NetworkServer* server = GetSessionManager().GetServer()) server->SetLocked(arg.GetBool());
  return result;
}

}  // namespace

void RegisterServerCommands(GameState& state) {
  // The five are added together, so finding the first one shows that the rest are there, and a
  // second call adds no duplicates.
  if (state.FindNular("users")) return;
  state.NewNular(NularCommandRecord(ARRAY, "users", Users, "The list of the users connected to the server.", "", "",
                                    "2.92", "", "Server"));
  state.NewFunction(FunctionCommandRecord(NOTHING, "ban", Ban, SCALAR, "user id", "Add the user to the server ban list.",
                                          "", "", "2.92", "", "Server"));
  state.NewFunction(FunctionCommandRecord(NOTHING, "kick", Kick, SCALAR, "user id", "Kick the user from the server.", "",
                                          "", "2.92", "", "Server"));
  state.NewFunction(FunctionCommandRecord(SCALAR, "numberOfFiles", NumberOfFiles, SCALAR, "user id",
                                          "Return the number of files used by the user.", "", "", "2.92", "", "Server"));
  state.NewFunction(FunctionCommandRecord(NOTHING, "lock", Lock, BOOL, "lock", "Lock / unlock the session.", "", "",
                                          "5126", "", "Server"));
}
