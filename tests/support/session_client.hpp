#pragma once

// A scripted client of a session for end-to-end tests: it connects over UDP on a peer of its
// own, as a player of the given name, and sends session messages encoded with this build's
// formats, guaranteed. It reads nothing the server sends. Several can be connected at once; the
// transport gives what arrives to the one that connected last (a process has one client).

#include <cstdint>
#include <memory>
#include <string>

#include "core/containers/ref_count.hpp"

class NetClient;
class NetPeerUDP;
class NetPool;
class NetworkMessage;

namespace test_support {

class ScriptedSessionClient {
public:
  ScriptedSessionClient();
  ~ScriptedSessionClient();
  ScriptedSessionClient(const ScriptedSessionClient&) = delete;
  ScriptedSessionClient& operator=(const ScriptedSessionClient&) = delete;

  // 0 connected, else the transport's refusal (1 wrong password, 2 version, 3 no answer, 4 full).
  int Connect(const std::string& host, int port, const std::string& password, const std::string& name);
  // The player id the transport gave this client (0 before it connected).
  int PlayerId() const;
  // Sends a login as `name` with the unique id and the version (x 100).
  bool Login(const std::string& name, const std::string& id, int version);
  // Sends a client state reported for `player` (a well-behaved client names itself).
  bool SendPlayerClientState(int player, int state);
  bool Send(const NetworkMessage& message, int32_t type);
  // Waits until the guaranteed messages sent so far have been acknowledged (false after a guard).
  bool WaitAcknowledged();

private:
  Ref<NetPool> pool_;
  Ref<NetPeerUDP> peer_;
  std::unique_ptr<NetClient> client_;
};

}  // namespace test_support
