#pragma once

// Finding sessions on the local network and on listed hosts. NetSessionEnum sends enumeration
// requests (MAGIC_ENUM_REQUEST, session magic; 8 bytes) from the client peer's control channel,
// collects the servers' description blocks (net_server.hpp; 446 bytes, or 352 from older
// servers) into at most 16 sessions with their ping, forgets those silent for 15 s and hands
// the list over as SessionInfo records. The session layer sees it through NetTranspSessionEnum.
//
// Threads: the session layer calls from its thread; the reply handler runs on the client peer's
// thread. The enumerator's lock guards the sessions and the requests sent.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "net/session_info.hpp"
#include "net/transport/transport_support.hpp"
#include "platform/os/sync.hpp"

class NetMessage;
class NetPeerUDP;
class ParamEntry;

// A host of the session layer's list ("hosts.txt").
struct NetSessionHost {
  std::string name;
  std::string host;
  int port = 0;
};

constexpr int kMaxEnumSessions = 16;

class NetTranspSessionEnum {
public:
  virtual ~NetTranspSessionEnum() = default;
  virtual bool Init(uint32_t magic) { return false; }
  virtual bool IsEnumerating() { return false; }
  // address: "host[:port]" or empty for the broadcast address and this machine.
  virtual bool StartEnum(const char* address, int port, const std::vector<NetSessionHost>& hosts) { return false; }
  virtual void StopEnum() {}
  virtual int GetSessionCount() { return 0; }
  virtual void GetSessions(std::vector<SessionInfo>& out) {}
  virtual void FormatAddress(std::string& out, const char* host, int port) {}
  virtual void ClearSessions() {}
};

class NetSessionEnum : public NetTranspSessionEnum {
public:
  // peer null: the process's client peer. A peer given gets the reply handler on its control
  // channel (the process's client peer has it from its start).
  explicit NetSessionEnum(NetPeerUDP* peer = nullptr);
  ~NetSessionEnum() override;
  NetSessionEnum(const NetSessionEnum&) = delete;
  NetSessionEnum& operator=(const NetSessionEnum&) = delete;

  bool Init(uint32_t magic) override;
  bool IsEnumerating() override;
  bool StartEnum(const char* address, int port, const std::vector<NetSessionHost>& hosts) override;
  void StopEnum() override;
  int GetSessionCount() override;
  void GetSessions(std::vector<SessionInfo>& out) override;
  void FormatAddress(std::string& out, const char* host, int port) override;
  void ClearSessions() override;

  // Enumeration requests sent since construction (diagnostics and tests).
  uint32_t GetRequestCount();
  // The control channel's receive callback of the client peers (peer thread).
  static int ReplyHandler(NetMessage* message, int event, void* context);

private:
  struct Slot {
    std::string name;
    uint32_t version = 0, requiredVersion = 0;
    std::string versionText;
    uint8_t missionKind = 32;
    std::string mission, world, modText;
    bool equalMod = false;
    uint32_t valueA = 0, valueB = 0, valueC = 0, valueD = 0;
    uint32_t maxPlayers = 0, players = 0;
    uint16_t flags = 0;
    uint16_t port = 0;
    std::string address;
    uint32_t ip = 0;
    uint64_t lastAnswerMs = 0;
    int ping = 0;
  };
  void HandleReply(const NetMessage& message);
  // Whether a session of that address answered within 4 s on one of the 15 ports from `port`.
  bool AnsweredLately(uint32_t ip, int port, uint64_t nowMs);
  void Query(NetPeerUDP& peer, const NetAddress& target);

  platform::CriticalSection lock_;
  NetPeerUDP* peer_;
  std::vector<Slot> sessions_;
  std::deque<Ref<NetMessage>> requests_;  // the latest requests, for the ping of their replies
  uint32_t requestCount_ = 0;
  bool enumerating_ = false;
  uint32_t magic_ = 0;
};

// The enumerator whose handler takes replies (null: none); under the global transport lock.
void SetCurrentEnum(NetSessionEnum* enumerator);
NetSessionEnum* GetCurrentEnum();
// Reads the `sockets` class of the entry, makes it the process's transport configuration and
// makes an enumerator on the process's client peer.
NetSessionEnum* CreateNetSessionEnum(const ParamEntry* entry);
