#pragma once

// The small transport pieces of voice over network:
// - DirectChannel joins two endpoints inside one process without a socket (the voice client
//   and the voice server on one machine): what one end enqueues the other receives at once,
//   on the sender's thread, from 127.0.0.1 port 0.
// - PcPeerToPeerChannel is a plain UDP socket with a receive thread of its own, over which
//   voice packets go straight between clients.
// - EventToCallback is a thread that waits on a set of waitable objects and calls the function
//   registered for the one signalled. One wait takes at most 64 objects, its wake-up semaphore
//   among them: past 63 registered objects the later ones are not served.

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "core/threads/threads.hpp"
#include "net/transport/net_channel.hpp"
#include "platform/os/sync.hpp"

constexpr int kDirectChannelPayload = 1438;

class DirectChannel : public NetChannel {
public:
  ~DirectChannel() override;
  // Joins this end to `other` (one way: link both ends); the serials start again at 1.
  void Link(DirectChannel* other);
  bool IsLinked() const;
  int GetMaxPayload() const { return kDirectChannelPayload; }
  NetAddress GetRemoteAddress() const { return NetAddress{0x7F000001u, 0}; }
  void GetAddressText(char* buffer, int size) const;
  uint64_t GetLatency(uint64_t* actLatency, uint64_t* minRTT) const;
  uint32_t GetBandwidth(NetBandwidthStats* stats) const;

  void Enqueue(NetMessage* message, bool urgent) override;
  Ref<NetMessage> GetLastGuaranteed(bool) override { return Ref<NetMessage>(); }
  void Receive(const uint8_t* bytes, int size, const NetAddress& source) override;
  void Close() override;

private:
  Ref<DirectChannel> other_;
  bool linked_ = false;
  uint32_t nextSerial_ = 1;
};

// Sees one received datagram.
using PeerToPeerReceive = void (*)(const uint8_t* bytes, int size, const NetAddress& from, void* context);
using PeerToPeerIdle = void (*)(void* context);

class PcPeerToPeerChannel : public RefCount {
public:
  PcPeerToPeerChannel() = default;
  ~PcPeerToPeerChannel() override;
  // Binds `port`, else port + 12, port + 24, ... (15 ports in all), and starts the receive
  // thread; false when none binds.
  bool Init(uint16_t port);
  void SetReceiveCallback(PeerToPeerReceive callback, void* context);
  void SetIdleCallback(PeerToPeerIdle callback);
  uint16_t GetPort() const { return port_; }
  int GetSocket() const { return socket_; }
  // One datagram; the bytes sent or -1.
  int SendTo(const NetAddress& to, const uint8_t* bytes, int size);

private:
  static uint32_t ThreadMain(void* self);
  void Run();

  mutable platform::CriticalSection lock_;
  int socket_ = -1;
  uint16_t port_ = 0;
  SimpleThread thread_;
  std::atomic<bool> stop_{false};
  PeerToPeerReceive receive_ = nullptr;
  PeerToPeerIdle idle_ = nullptr;
  void* context_ = nullptr;
};

// A channel on the game port + 3 (and the ports after it); null, with the report line "Peer to
// peer channel init failed", when none binds.
Ref<PcPeerToPeerChannel> CreatePeerToPeerChannel();

using EventCallback = void (*)(platform::Waitable* object, void* context);

class EventToCallback : public RefCount {
public:
  EventToCallback();
  ~EventToCallback() override;
  bool IsRunning() const { return running_; }
  // Adds the object, or updates its entry when known.
  void Register(platform::Waitable* object, EventCallback callback, void* context, bool enabled);
  void Unregister(platform::Waitable* object);
  void SetEnabled(platform::Waitable* object, bool enabled);

private:
  struct Entry {
    EventCallback callback;
    void* context;
    bool enabled;
  };
  static uint32_t ThreadMain(void* self);
  void Run();
  // The thread leaves its wait and gives up the wait lock while `change` runs.
  template <typename Change>
  void WithThreadPaused(Change change);

  platform::CriticalSection outer_;
  platform::CriticalSection waitLock_;
  platform::Semaphore wake_{0, 0x7FFFFFFF};
  std::atomic<bool> running_{false};
  SimpleThread thread_;
  std::vector<platform::Waitable*> handles_;  // [0] is wake_
  platform::CriticalSection entriesLock_;
  std::unordered_map<platform::Waitable*, Entry> entries_;
};
