#pragma once

// One end of a conversation with one remote UDP address over a peer. A normal channel gives
// guaranteed messages (resent until acknowledged, delivered in order per urgency class),
// non-guaranteed ones (may be lost, expire when they cannot leave in time) and urgent ones
// (ahead of the others) in one packet stream; it acknowledges what it receives inside the
// header of every packet it sends, resends, answers pings, keeps the link alive and paces
// itself (latency, loss and rate control). A control channel is the peer's catch-all: no
// acknowledgement, ordering or pacing; every packet goes straight to its callback and every
// message leaves for the address stored in it.
//
// Threads: the peer's thread calls Receive, CountQueues, SelectNext, MarkDeparture,
// AfterSend, Maintain and Heartbeat; users call Enqueue (NetMessage::Send), the statistics,
// IsDropped, Retarget, FlushQueues and Close. All state is under the channel lock; callbacks
// run after it is left, and never after Close. Times are GetTimeMicros microseconds.

#include <atomic>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "core/containers/bit_mask.hpp"
#include "core/containers/ref_count.hpp"
#include "net/transport/net_message.hpp"
#include "net/transport/transport_support.hpp"
#include "platform/os/sync.hpp"

class NetPeer;

// Per send phase of a peer: the queues of all its channels. size is 32; a record with a
// smaller size is left alone.
struct NetQueueStats {
  uint32_t size = 32;
  uint32_t channels = 0;
  uint32_t channelsWithUrgent = 0;
  uint32_t channelsWithNonGuaranteed = 0;
  uint32_t urgentMessages = 0;
  uint32_t channelsWithGuaranteed = 0;
  uint32_t guaranteedMessages = 0;
  uint32_t nonGuaranteedMessages = 0;
};

struct NetBandwidthStats {
  uint32_t ackRate = 0;  // acknowledged bytes per second over ackWindow
  uint32_t goodAckBandwidth = 0;
  uint32_t sendRate = 0;  // over outWindow
  uint32_t peerRate = 0;
  uint32_t reportRate = 0;
  int growthState = 0;
  int lossGrade = 0;
  int latencyGrade = 0;
};

struct NetAckStats {
  uint32_t unacknowledged = 0;  // guaranteed packets in the sent table
  uint64_t meanAge = 0;
  uint64_t maxAge = 0;
  uint32_t windowSize = 0;
  uint32_t lostCount = 0;
};

// A callback table entry: a packet whose flags & mask == value goes to it.
struct NetCallbackEntry {
  uint16_t mask = 0;
  uint16_t value = 0;
  NetMessageCallback callback = nullptr;
  void* context = nullptr;
};

class NetChannel : public RefCount {
public:
  NetChannel();
  uint32_t GetId() const { return id_; }
  void SetReceiveCallback(NetMessageCallback callback, void* context);
  void AddCallback(const NetCallbackEntry& entry);
  bool RemoveCallback(uint16_t mask, uint16_t value);

  virtual void Enqueue(NetMessage* message, bool urgent) = 0;
  virtual Ref<NetMessage> GetLastGuaranteed(bool urgent) = 0;
  virtual void Receive(const uint8_t* bytes, int size, const NetAddress& source) = 0;
  virtual void Close() = 0;

protected:
  // The callback a received packet goes to; under the lock.
  void ChooseCallback(NetMessage& message) const;

  mutable platform::CriticalSection lock_;
  // Held while a callback runs (never while waiting for lock_): Close takes it once after the
  // channel is no longer open, so that no callback runs once Close has returned.
  platform::CriticalSection callbackLock_;
  NetMessageCallback receiveCallback_ = nullptr;
  void* receiveContext_ = nullptr;
  std::vector<NetCallbackEntry> callbacks_;
  uint32_t id_;
  Ref<NetMessage> current_;
  uint32_t skip_ = 0;
};

class NetChannelBasic : public NetChannel {
public:
  explicit NetChannelBasic(bool control);
  ~NetChannelBasic() override;

  // 1 opened, 0 already open or no peer, 2 the peer refused the address.
  int Open(NetPeer* peer, const NetAddress& remote);
  // 1 registered under the new address, 2 refused, 0 not open.
  int Retarget(const NetAddress& remote);
  int GetMaxPayload() const;
  NetAddress GetRemoteAddress() const;
  void GetAddressText(char* buffer, int size) const;
  void GetDiagnostics(char* buffer, int size) const;
  bool IsControl() const { return control_; }
  bool IsOpen() const { return open_; }
  Ref<NetPeer> GetPeer() const;
  uint64_t GetLatency(uint64_t* actLatency, uint64_t* minRTT) const;
  uint32_t GetBandwidth(NetBandwidthStats* stats) const;
  void GetAckStats(NetAckStats& stats) const;
  uint64_t GetLastArrival() const;
  void GetQueueStats(uint32_t* nonGuaranteedCount, uint32_t* nonGuaranteedBytes, uint32_t* guaranteedCount,
                     uint32_t* guaranteedBytes) const;
  void Receive(const uint8_t* bytes, int size, const NetAddress& source) override;
  void RecordRelayedBytes(uint32_t bytes);
  void Enqueue(NetMessage* message, bool urgent) override;
  Ref<NetMessage> GetLastGuaranteed(bool urgent) override;
  void CountQueues(NetQueueStats* stats) const;
  // Whether `current` now holds a packet to send.
  bool SelectNext(NetQueueStats* stats);
  Ref<NetMessage> GetCurrent() const;
  // The departure of `current` at now (returned); burstStart 0 opens a new burst.
  uint64_t MarkDeparture(uint64_t burstStart);
  void AfterSend();
  uint64_t GetSentTime(uint32_t serial) const;
  void FlushQueues();
  // time 0: now.
  void Heartbeat(uint64_t time);
  bool IsDropped() const;
  void Maintain();
  void Close() override;
  void RecordSentBytes(uint32_t bytes, uint64_t time);

  // Introspection for diagnostics and tests.
  uint64_t GetTimeout() const { return timeout_; }
  uint64_t GetAckDelay() const { return ackDelay_; }
  uint32_t GetInputMax() const;
  uint32_t GetNextSerial() const;
  // Starts the serials elsewhere (tests of the wrap-around).
  void SetNextSerial(uint32_t serial);
  int GetReceivedWords() const;
  int GetSentWords() const;
  uint32_t GetHeldCount() const;
  // The loss window (tests of the grades).
  void GetLossWindow(uint32_t& start, uint32_t& end) const;

private:
  struct Pending {
    Ref<NetMessage> message;
    int event;
  };
  using PendingList = std::vector<Pending>;
  struct HistoryEntry {
    uint64_t time;
    uint64_t bytes;  // cumulative
  };
  // The callbacks, outside lock_; none once the channel is closed.
  void RunPending(PendingList& pending);

  // Incoming serials are extended serials (serial_index.hpp); their sets index them from
  // indexOrigin_, which moves up as they grow.
  int IncomingIndex(uint64_t serial) const { return int(serial - indexOrigin_); }
  int64_t UnwrapIncomingLocked(uint32_t serial) const;
  void RebaseIncomingLocked();
  bool IsReceivedLocked(int64_t serial) const;
  void ProcessLocked(NetMessage& m, PendingList& pending);
  void AcknowledgeLocked(uint32_t serial, uint32_t& packets, uint32_t& bytes, PendingList& pending);
  void DeliverLocked(const Ref<NetMessage>& m, PendingList& pending);
  void HoldLocked(const Ref<NetMessage>& m, uint64_t previous);
  void QueueInstantAnswerLocked(uint32_t serial, uint64_t arrival, PendingList& pending);
  void BuildHeaderLocked(NetMessage& m, uint64_t now);
  Ref<NetMessage> TakeNonGuaranteedLocked(uint64_t now, PendingList& pending);
  void DropBelowLocked(uint64_t base);
  void ResendScanLocked(uint64_t now);
  void HeartbeatLocked(uint64_t now);

  // Flow control.
  void StartFlowControlLocked(uint64_t now);
  void LatencySampleLocked(const NetMessage& answer, uint64_t arrival);
  void ComputeLossGradeLocked();
  void DrainLocked(uint64_t now);
  void AddAckHistoryLocked(uint64_t time, uint64_t bytes);
  uint32_t AckRateLocked() const;
  uint32_t SendRateLocked(uint64_t now) const;
  void TakePeerRateLocked(uint32_t rate);
  void MarkLostUpToLocked(uint32_t highest);
  void LossWindowUpkeepLocked(uint64_t now);
  void UpdateBandwidthLocked(uint64_t now);
  void StatisticsLineLocked(uint64_t now);

  // Connection.
  Ref<NetPeer> peer_;
  uint64_t timeout_ = 1000000;
  const bool control_;
  std::atomic<bool> open_{false};  // read by users without the lock
  NetAddress remote_;
  uint32_t nextSerial_ = 1;
  uint32_t lastSentSerial_ = 0xFFFFFFFFu;

  // Queues.
  std::deque<Ref<NetMessage>> urgent_, guaranteed_, nonGuaranteed_;
  Ref<NetMessage> lastGuaranteed_[2];
  std::unordered_map<uint32_t, Ref<NetMessage>> sent_;
  std::unordered_map<uint64_t, std::vector<Ref<NetMessage>>> held_;  // by extended serial
  uint32_t heldCount_ = 0;
  uint64_t heldBytes_ = 0;
  bool heldOverflow_ = false;

  // Incoming serials.
  BitMask received_, delivered_;
  uint64_t indexOrigin_ = 0;
  uint64_t trackedBase_ = 1;
  uint8_t owed_[1024];
  uint32_t arrival_[1024];
  uint64_t inputMax_ = 1;
  uint64_t oldestTracked_ = 1;
  uint64_t extraAcks_[8] = {};
  uint32_t extraRead_ = 0, extraWrite_ = 0;

  // Keep-alive.
  uint64_t ackDelay_ = 1000000;
  uint64_t lastMsgArrival_ = 0, lastMsgDeparture_ = 0, lastPingArrival_ = 0, lastPingDeparture_ = 0;
  uint64_t lastResendScan_ = 0;
  bool starvation_ = false;
  uint32_t recentVIMs_ = 0;

  // Flow control.
  BitMask outstanding_, lost_;
  uint32_t windowStart_ = 0, windowEnd_ = 0;
  uint64_t latency_ = 0, actLatency_ = 0, minRTT_ = 800000, minRTTTime_ = 0;
  double bandwidth_ = 32000, goodAckBandwidth_ = 32000;
  uint32_t peerRate_ = 0, reportRate_ = 0;
  int latencyGrade_ = 2, lossGrade_ = 2, growthState_ = 3;
  uint64_t sampleMicros_ = 0, sampleBytes_ = 0, nextRateReport_ = 0, lastBackToBack_ = 0;
  double bucket_ = 0;
  uint64_t lastDrain_ = 0;
  HistoryEntry sendHistory_[128];
  int sendHead_ = 0;
  HistoryEntry ackHistory_[32];
  int ackHead_ = 0;
  uint64_t lastBandwidthUpdate_ = 0, lastStatistics_ = 0;
  uint32_t sentPackets_ = 0, sentVims_ = 0, receivedPackets_ = 0, receivedVims_ = 0;
  uint64_t sentBytes_ = 0, receivedBytes_ = 0;
};

// The peer's send step for one channel: select, depart, send through the channel's peer,
// record. burstStart as MarkDeparture takes it, updated for the next packet. False when the
// channel offered nothing.
bool SendNextPacket(NetChannelBasic& channel, NetQueueStats* stats, uint64_t& burstStart);
