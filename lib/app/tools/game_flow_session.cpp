/*
 * Keeps the one session pointer through which the game flow hosts and joins, and maps join error
 * codes to string ids.
 */
#include "app/tools/game_flow_session.hpp"

namespace {
// Not owned: replacing it deletes nothing, and the previous session goes back to the caller.
GameFlowSession* gGameFlowSession = nullptr;
}  // namespace

GameFlowSession* SetGameFlowSession(GameFlowSession* session) {
  GameFlowSession* previous = gGameFlowSession;
  gGameFlowSession = session;
  return previous;
}

GameFlowSession* GetGameFlowSession() { return gGameFlowSession; }

const char* ConnectErrorTextId(int code) {
  switch (code) {
    case 1:
      return "STR_MSG_MP_PASSWORD";
    case 2:
      return "STR_MSG_MP_VERSION";
    case 3:
      return "STR_MSG_MP_CONNECT_ERROR";
    case 4:
      return "STR_MSG_MP_SESSION_FULL";
    default:
      return nullptr;
  }
}
