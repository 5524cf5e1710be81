#pragma once

// A peer owns one bound UDP socket and the one thread that does all its input and output: it
// receives datagrams, checks them (size 24 .. 2047, header length = size, packet CRC), routes
// each to the channel of the sender's address (or the control channel) and offers every
// other datagram to the raw-packet hook; in turn it takes up to three packets per cycle from
// its channels, the control channel first and then the others in turn, and sends them.
//
// The pool (NetPool) makes peers and channels through its factory and keeps them by port and
// by address key. The process has at most one client peer and one server peer, both in the
// global pool, made on first use on the first free port of a candidate set.
//
// Locks, in this order: the global transport lock, the peer lock, a channel lock, the pool's
// maps. Channel Receive runs after the peer lock is left.

#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "core/containers/bit_mask.hpp"
#include "core/containers/ref_count.hpp"
#include "core/threads/threads.hpp"
#include "net/transport/net_channel.hpp"
#include "net/transport/net_peer.hpp"
#include "platform/os/sync.hpp"

class NetPool;

// Sees a datagram that is not a transport packet; true when it took it.
using RawPacketHook = bool (*)(const uint8_t* bytes, int size, const NetAddress& from);

class NetPeerUDP : public NetPeer {
public:
  // Takes over a bound socket and starts the receive thread (not when socket < 0).
  NetPeerUDP(NetPool* pool, int socket, uint16_t port, uint32_t bindIp, RawPacketHook hook);
  ~NetPeerUDP() override;

  NetPool* GetPool() const { return pool_; }
  uint16_t GetPort() const override { return port_; }
  bool GetLocalAddress(NetAddress& out) const override;
  bool GetAddressText(char* buffer, int size) const;
  uint32_t GetId() const override { return id_; }
  int GetSocket() const { return socket_; }
  NetChannelBasic* GetControlChannel() const { return control_; }
  bool RegisterChannel(const NetAddress& address, NetChannel* channel) override;
  void UnregisterChannel(NetChannel* channel) override;
  NetChannel* FindChannel(const NetAddress& address) override;
  int GetMaxPayload() const override;
  // Stops the thread, closes every channel and the socket.
  void Close();
  int SendPacket(NetMessage& message, const NetAddress& to) override;
  void FlushAllChannels();
  bool IsRunning() const { return running_; }

  // The check and route of one received datagram (the receive thread's; public for tests).
  void HandleDatagram(const uint8_t* bytes, int size, const NetAddress& from);
  // Datagrams neither a transport packet nor taken by the hook, since start.
  uint32_t GetRejectedCount() const { return rejected_; }

private:
  static uint32_t ThreadMain(void* self);
  void Run();
  // A receive phase of up to three datagrams; whether any arrived.
  bool ReceivePhase(int waitMs);
  bool SendPhase(uint64_t& burstStart);
  bool RecreateSocketLocked();
  void LogReceiveError(int received, const uint8_t* bytes, const NetAddress& from, int error);
  // At most kErrorLinesPerSecond receive-error lines a second; what is held back is counted
  // in one line when the next second opens. Under the lock.
  bool TakeErrorLineLocked();

  mutable platform::CriticalSection lock_;
  NetPool* pool_;
  uint16_t port_;
  uint32_t bindIp_;
  // Found on first use, without the lock: channels ask for it while holding their own lock,
  // which the send thread takes under the peer's.
  mutable std::atomic<uint32_t> localIp_{0};
  Ref<NetChannelBasic> control_;
  uint32_t id_;
  std::map<uint64_t, Ref<NetChannelBasic>> channels_;  // by address key
  uint64_t lastSender_ = 0;
  int socket_;
  SimpleThread thread_;
  std::atomic<bool> running_{false};
  bool recreating_ = false;
  RawPacketHook hook_;
  std::atomic<uint32_t> rejected_{0};
  uint64_t errorSecond_ = 0;
  uint32_t errorLines_ = 0, errorsHeld_ = 0;
};

// Makes peers (a UDP socket bound on the first free port of a set) and channels. Starts the
// socket layer for its life.
class PeerChannelFactoryUDP : public RefCount {
public:
  PeerChannelFactoryUDP();
  ~PeerChannelFactoryUDP() override;
  Ref<NetPeerUDP> NewPeer(NetPool* pool, const BitMask& ports, RawPacketHook hook);
  Ref<NetChannelBasic> NewChannel(bool control);
};

class NetPool : public RefCount {
public:
  // ports: the candidate set of createPeer calls without one (may be null).
  explicit NetPool(PeerChannelFactoryUDP* factory, const BitMask* ports = nullptr);
  ~NetPool() override;

  const BitMask& GetPortSet() const { return ports_; }
  PeerChannelFactoryUDP* GetFactory() const { return factory_; }
  // ports null: the pool's set.
  Ref<NetPeerUDP> createPeer(const BitMask* ports, RawPacketHook hook);
  Ref<NetPeerUDP> FindPeer(uint16_t port);
  void DestroyPeer(NetPeerUDP* peer);
  // A normal channel opened towards the address (peer null: the first peer); null on failure.
  Ref<NetChannelBasic> createChannel(const NetAddress& address, NetPeerUDP* peer);
  Ref<NetChannelBasic> FindChannel(const NetAddress& address);
  Ref<NetChannelBasic> GetControlChannel();
  void DestroyChannel(NetChannelBasic* channel);

private:
  mutable platform::CriticalSection lock_;
  Ref<PeerChannelFactoryUDP> factory_;
  BitMaskMTS ports_;
  std::map<uint16_t, Ref<NetPeerUDP>> peers_;
  std::unordered_map<uint64_t, Ref<NetChannelBasic>> channels_;
};

// The process-wide transport objects, under the global transport lock.
platform::CriticalSection& GlobalTransportLock();
// Guards every call into the matchmaking client from transport code.
platform::CriticalSection& MatchmakingLock();
NetPool* GetNetPool();
// The client and server peers, made on first use; null when no port of the set binds.
NetPeerUDP* GetClientPeer();
NetPeerUDP* GetServerPeer();
uint32_t GetClientPeerId();
uint32_t GetServerPeerId();
// The candidate ports: base = the game port (server) or game port + 2 (client); 15 ports base,
// base + 12, ..., base + 168, or only the base for a server with the `pid=` option.
void BuildPeerPortSet(BitMask& ports, bool server);
// The hook of the process's peers: datagrams of the matchmaking service. Negotiation datagrams
// go to the negotiation; while query-and-reporting is active, datagrams beginning FE FD go to
// the session reporter.
bool PeerRawPacketHook(const uint8_t* bytes, int size, const NetAddress& from);
// Set by the network server while its session is announced.
void SetQueryReportActive(bool active);
// Destroys the client peer, then the server peer, then the pool.
void ShutdownTransport();
// The counted start and stop of the socket layer.
bool StartWinsock();
void StopWinsock();
// An empty text gives 255.255.255.255, a dotted text is parsed, a name looked up.
bool ResolveAddress(NetAddress& out, const char* host, uint16_t port);
bool GetLocalHostName(char* buffer, int size);
