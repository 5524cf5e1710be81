#pragma once

// The network session as the game flow's hosting and joining entries drive it. The session
// library, above this one, installs its manager's at start-up; without one the entries do
// nothing.
//
// Main thread only.

#include "core/strings/rstring.hpp"

class GameFlowSession {
public:
  virtual ~GameFlowSession() = default;
  // Starts browsing the address and port (empty address: the host list).
  virtual bool InitSessionEnum(const RStringCT& address, int port, bool start) = 0;
  virtual bool CreateSession(int kind, const RStringCT& name, const RStringCT& password, int maxPlayers,
                             bool noAnnounce, int port, bool withConfig, const RStringCT& configFile, int value) = 0;
  virtual bool IsServer() const = 0;
  // Waits until a session answers (true) or the user cancels with Escape (false).
  virtual bool WaitForSessions() = 0;
  // Joins the session found for the address and port: 0, or the connect error code.
  virtual int JoinFoundSession(const RStringCT& address, int port, const RStringCT& password) = 0;
  // Closes the session and stops browsing.
  virtual void Done() = 0;
};

// Installs the session (null: none); the previous one.
GameFlowSession* SetGameFlowSession(GameFlowSession* session);
GameFlowSession* GetGameFlowSession();

// The localized id of a join's connect error (1 password, 2 version, 3 connect error, 4 session
// full); null for any other code.
const char* ConnectErrorTextId(int code);
