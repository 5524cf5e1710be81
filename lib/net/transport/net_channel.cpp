/*
 * Carries messages over a datagram peer with serials, acknowledgements, resends and ordered
 * delivery. To send, Enqueue sorts a message into one of three queues, SelectNext picks one and
 * builds its header, MarkDeparture stamps it, and AfterSend files it in sent_, in that order, with
 * current_ linking the steps. Receive filters duplicates, applies the acknowledgements found in
 * the header, and delivers a message or holds it until its predecessor has come. Maintain moves
 * overdue guaranteed messages back to the urgent queue. State is guarded by lock_, which callers
 * of the methods ending in Locked already hold; user callbacks run after it is released, under
 * callbackLock_.
 */
#include "net/transport/net_channel.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

#include "net/transport/net_peer.hpp"
#include "net/transport/serial_index.hpp"
#include "net/transport/transport_config.hpp"

namespace {

// Relaxed order is enough because the ids need only differ; nothing else is published through the
// counter. The constructor adds 1, so the first channel is number 1.
std::atomic<uint32_t> gChannelIds{0};

// Times in this code are in microseconds, so this is one second.
constexpr uint64_t kChannelSecond = 1000000;
// Ceiling for the resend timeout, which BuildHeaderLocked lengthens at each retry.
constexpr uint64_t kMaxResendTimeout = 7 * kChannelSecond;
constexpr uint32_t kExtendedAckMagic = 0xB18AC212u;
// Marks a slot of owed_ whose serial has not arrived. The other values count how many more headers
// should acknowledge that serial: 1 to 254 are still owed, 0 means received and acknowledged often
// enough.
constexpr uint8_t kNotReceived = 255;
// The span of the incoming serial sets never goes below this, so that moving their base by
// 4096 always leaves the newest serials inside.
constexpr uint32_t kMinSerialSpan = 8192;

// Assembles the value byte by byte, lowest first, so it depends on neither the host's byte order
// nor the alignment of the pointer.
uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

double ChannelMs(uint64_t micros) { return micros / 1000.0; }
// Both times become doubles before the subtraction, so a `then` later than `now` gives a small
// negative number instead of a wrapped unsigned one.
double ChannelSec(uint64_t now, uint64_t then) { return (double(now) - double(then)) / 1e6; }

uint32_t SerialSpan() { return std::max(GTransportConfig.maxChannelBitMask, kMinSerialSpan); }

// How many headers should acknowledge a received serial. Zero is raised to 1, or nothing would
// ever be acknowledged, and 255 is lowered to 254, because in owed_ it would read as kNotReceived.
uint8_t Redundancy() {
  const uint8_t r = uint8_t(GTransportConfig.ackRedundancy & 0xFF);
  return r == 0 ? 1 : (r == kNotReceived ? 254 : r);
}

// Every index below `base` leaves the set.
void DropBelow(BitMask& mask, int base) {
  if (mask.Base() >= base) return;
  // The range to clear stops at the end of the mask when `base` lies beyond it, so no bits are
  // touched past the stored ones.
  const int64_t end = std::min<int64_t>(mask.End(), base);
  if (end > mask.Base()) mask.SetRange(mask.Base(), int(end - mask.Base()), false);
  mask.Compact(true, base);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// NetChannel

NetChannel::NetChannel() : id_(gChannelIds.fetch_add(1, std::memory_order_relaxed) + 1) {}

void NetChannel::SetReceiveCallback(NetMessageCallback callback, void* context) {
  platform::ScopedCriticalSection hold(lock_);
  receiveCallback_ = callback;
  receiveContext_ = context;
}

// An entry is identified by its mask and value together. A known pair is overwritten in place and
// keeps its position, which matters because ChooseCallback takes the first match.
void NetChannel::AddCallback(const NetCallbackEntry& entry) {
  platform::ScopedCriticalSection hold(lock_);
  for (NetCallbackEntry& e : callbacks_) {
    if (e.mask == entry.mask && e.value == entry.value) {
      e = entry;
      return;
    }
  }
  callbacks_.push_back(entry);
}

bool NetChannel::RemoveCallback(uint16_t mask, uint16_t value) {
  platform::ScopedCriticalSection hold(lock_);
  for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it) {
    if (it->mask == mask && it->value == value) {
      callbacks_.erase(it);
      return true;
    }
  }
  return false;
}

// The first entry whose masked flags equal its value wins, so a narrow entry must be added before
// a broader one: mask 0 with value 0 matches any message and hides what follows it. Without a
// match the channel's general callback is used. Runs under lock_, which protects the list.
void NetChannel::ChooseCallback(NetMessage& message) const {
  const uint16_t flags = message.GetFlags();
  for (const NetCallbackEntry& e : callbacks_) {
    if ((flags & e.mask) == e.value) {
      message.SetCallback(e.callback, MsgReceived, e.context);
      return;
    }
  }
  message.SetCallback(receiveCallback_, MsgReceived, receiveContext_);
}

// ---------------------------------------------------------------------------------------------
// Life

NetChannelBasic::NetChannelBasic(bool control) : control_(control) {
  // The byte fill works because kNotReceived is a one-byte value; a zero fill would claim that the
  // serials had been received and fully acknowledged.
  std::memset(owed_, kNotReceived, sizeof owed_);
  std::memset(arrival_, 0, sizeof arrival_);
  std::memset(sendHistory_, 0, sizeof sendHistory_);
  std::memset(ackHistory_, 0, sizeof ackHistory_);
}

NetChannelBasic::~NetChannelBasic() {
  TransportLog("Ch(%u):~(%d,%u,%d,%d,%u)", id_, open_ ? 1 : 0, heldCount_, guaranteed_.empty() ? 0 : 1,
               nonGuaranteed_.empty() ? 0 : 1, unsigned(sent_.size()));
  Close();
}

// Returns 1 when opened, 0 when already open or without a peer, and 2 when the peer refuses to
// register the address.
int NetChannelBasic::Open(NetPeer* peer, const NetAddress& remote) {
  if (open_ || !peer) return 0;
  {
    platform::ScopedCriticalSection hold(lock_);
    peer_ = peer;
    remote_ = remote;
  }
  // Called with lock_ released, since the peer's lock comes before the channel's. Control channels
  // are not registered. On refusal peer_ is cleared again, so the channel is left unopened.
  if (!control_ && !peer->RegisterChannel(remote, this)) {
    platform::ScopedCriticalSection hold(lock_);
    peer_ = nullptr;
    return 2;
  }
  platform::ScopedCriticalSection hold(lock_);
  char text[64];
  // GetAddressText takes lock_ again through GetPeer and GetRemoteAddress, so this relies on the
  // critical section being re-entrant for its own thread.
  GetAddressText(text, sizeof text);
  TransportLog("Ch(%u):open(%s)", id_, text);
  const uint64_t now = GetTimeMicros();
  nextSerial_ = 1;
  // inputMax_ is 1 before anything has arrived; that slot of owed_ being kNotReceived is what
  // tells this state from a received serial 1.
  inputMax_ = oldestTracked_ = trackedBase_ = 1;
  indexOrigin_ = 0;
  received_.Reset();
  delivered_.Reset();
  open_ = true;
  // Adding 1 to this wraps to 0, which no message has as its serial, so the first departure cannot
  // pass as the second half of a back-to-back pair.
  lastSentSerial_ = 0xFFFFFFFFu;
  extraRead_ = extraWrite_ = 0;
  std::memset(owed_, kNotReceived, sizeof owed_);
  lastMsgArrival_ = lastResendScan_ = now;
  // The ping and departure times are set back by the very limits HeartbeatLocked tests, so the
  // first heartbeat after opening does not wait for any of them to run out.
  lastPingArrival_ = now - 6 * kChannelSecond;
  lastPingDeparture_ = now - 3 * kChannelSecond;
  lastMsgDeparture_ = now - ackDelay_;
  recentVIMs_ = 0;
  heldOverflow_ = false;
  StartFlowControlLocked(now);
  return 1;
}

// Returns 1 when moved, 0 when not open, and 2 when another channel has the address. The local Ref
// keeps the peer alive through the calls made without lock_.
int NetChannelBasic::Retarget(const NetAddress& remote) {
  const Ref<NetPeer> peer = GetPeer();
  if (!open_ || !peer) return 0;
  // The peer's lock comes before the channel's: the peer calls are made outside it.
  if (control_) {
    platform::ScopedCriticalSection hold(lock_);
    remote_ = remote;
    return 1;
  }
  // An address that has a channel already is refused before anything changes.
  NetChannel* there = peer->FindChannel(remote);
  if (there && there != this) return 2;
  const NetAddress previous = GetRemoteAddress();
  peer->UnregisterChannel(this);
  {
    platform::ScopedCriticalSection hold(lock_);
    remote_ = remote;
  }
  if (peer->RegisterChannel(remote, this)) return 1;
  // Taken meanwhile: the channel stays where it was.
  {
    platform::ScopedCriticalSection hold(lock_);
    remote_ = previous;
  }
  peer->RegisterChannel(previous, this);
  return 2;
}

Ref<NetPeer> NetChannelBasic::GetPeer() const {
  platform::ScopedCriticalSection hold(lock_);
  return peer_;
}

NetAddress NetChannelBasic::GetRemoteAddress() const {
  platform::ScopedCriticalSection hold(lock_);
  return remote_;
}

uint64_t NetChannelBasic::GetLastArrival() const {
  platform::ScopedCriticalSection hold(lock_);
  return lastMsgArrival_;
}

uint32_t NetChannelBasic::GetHeldCount() const {
  platform::ScopedCriticalSection hold(lock_);
  return heldCount_;
}

uint32_t NetChannelBasic::GetNextSerial() const {
  platform::ScopedCriticalSection hold(lock_);
  return nextSerial_;
}

void NetChannelBasic::SetNextSerial(uint32_t serial) {
  platform::ScopedCriticalSection hold(lock_);
  // Serial 0 stands for "none" in headers, so it is replaced by 1. Starting from 1 also makes
  // BuildHeaderLocked reset the loss window at the next new message.
  nextSerial_ = serial ? serial : 1;
}

int NetChannelBasic::GetReceivedWords() const {
  platform::ScopedCriticalSection hold(lock_);
  return received_.WordCount() + delivered_.WordCount();
}

int NetChannelBasic::GetSentWords() const {
  platform::ScopedCriticalSection hold(lock_);
  return outstanding_.WordCount() + lost_.WordCount();
}

void NetChannelBasic::Close() {
  // The exchange lets a single caller do the teardown; a second or nested Close finds false and
  // returns.
  if (open_.exchange(false)) {
    // A callback already running on another thread ends first; later ones see the channel
    // closed. (A callback that closes its own channel holds this lock already.)
    { platform::ScopedCriticalSection wait(callbackLock_); }
    FlushQueues();
    // The peer is copied out first so that UnregisterChannel can be called without lock_, and only
    // then is peer_ cleared.
    const Ref<NetPeer> peer = GetPeer();
    if (!control_ && peer) peer->UnregisterChannel(this);
    platform::ScopedCriticalSection hold(lock_);
    peer_ = nullptr;
    callbacks_.clear();
    receiveCallback_ = nullptr;
    receiveContext_ = nullptr;
    held_.clear();
    heldCount_ = 0;
    heldBytes_ = 0;
    sent_.clear();
    current_ = nullptr;
    TransportLog("Ch(%u):close", id_);
  }
}

int NetChannelBasic::GetMaxPayload() const {
  const Ref<NetPeer> peer = GetPeer();
  return peer ? peer->GetMaxPayload() : 1438;
}

void NetChannelBasic::GetAddressText(char* buffer, int size) const {
  NetAddress local{0, 0};
  const Ref<NetPeer> peer = GetPeer();
  if (peer) peer->GetLocalAddress(local);
  char a[32], b[32];
  const NetAddress remote = GetRemoteAddress();
  std::snprintf(buffer, size, "%s <-> %s", FormatNetAddress(local, a, sizeof a), FormatNetAddress(remote, b, sizeof b));
}

// Must be called without lock_, so that a callback can use the channel. callbackLock_ is taken per
// message, and open_ is tested again each time: a callback that closes the channel stops the rest
// of the list. What a callback returns becomes the message's new interest, deciding which later
// events reach it.
void NetChannelBasic::RunPending(PendingList& pending) {
  for (Pending& p : pending) {
    NetMessage& m = *p.message;
    platform::ScopedCriticalSection running(callbackLock_);
    if (!open_) break;
    if (m.callback_) m.interest_ = m.callback_(&m, p.event, m.context_);
  }
  pending.clear();
}

// ---------------------------------------------------------------------------------------------
// Sending

void NetChannelBasic::Enqueue(NetMessage* message, bool urgent) {
  if (!message) return;
  // Takes a reference before any early return, so a message that nobody else holds is released
  // when it is refused.
  Ref<NetMessage> keep(message);
  if (!open_) return;
  if (message->GetDataLength() > GetMaxPayload()) {
    TransportLog(message->GetFlags() & MSG_VOICE ? "Ch(%u):BAD: Voice Packet Size Overflow!"
                                                 : "Ch(%u):BAD: Packet Size Overflow!",
                 id_);
    return;
  }
  const uint16_t flags = message->GetFlags();
  const uint64_t now = GetTimeMicros();
  // Guaranteed messages never expire, so their expiry is wiped. For an expiring message time_ is
  // set as well, because TakeNonGuaranteedLocked measures the age from it until departure
  // overwrites it.
  if (flags & MSG_VIM) {
    message->expiry_ = 0;
    message->queueTime_ = now;
  } else if (message->expiry_) {
    message->time_ = message->queueTime_ = now;
  }
  platform::ScopedCriticalSection hold(lock_);
  // The slot follows the message's own MSG_URGENT flag, not the `urgent` argument. The argument
  // only chooses the queue, and it can put a non-guaranteed message into urgent_, where no expiry
  // is checked.
  if (flags & MSG_VIM) lastGuaranteed_[(flags & MSG_URGENT) ? 1 : 0] = message;
  if ((flags & MSG_URGENT) || urgent) urgent_.push_back(keep);
  else if (flags & MSG_VIM) guaranteed_.push_back(keep);
  else nonGuaranteed_.push_back(keep);
}

Ref<NetMessage> NetChannelBasic::GetLastGuaranteed(bool urgent) {
  platform::ScopedCriticalSection hold(lock_);
  return lastGuaranteed_[urgent ? 1 : 0];
}

// Adds to the counters instead of setting them, so one structure can be passed over many channels
// to gather totals. SelectNext weighs its queues by such totals. The caller must fill in `size`; a
// structure under 32 bytes is left alone.
void NetChannelBasic::CountQueues(NetQueueStats* stats) const {
  if (!stats || stats->size < 32) return;
  platform::ScopedCriticalSection hold(lock_);
  stats->channels++;
  if (!urgent_.empty()) stats->channelsWithUrgent++;
  if (!nonGuaranteed_.empty()) stats->channelsWithNonGuaranteed++;
  stats->urgentMessages += uint32_t(urgent_.size());
  if (!guaranteed_.empty()) stats->channelsWithGuaranteed++;
  stats->guaranteedMessages += uint32_t(guaranteed_.size());
  stats->nonGuaranteedMessages += uint32_t(nonGuaranteed_.size());
}

void NetChannelBasic::GetQueueStats(uint32_t* ngCount, uint32_t* ngBytes, uint32_t* gCount, uint32_t* gBytes) const {
  platform::ScopedCriticalSection hold(lock_);
  uint32_t nc = 0, nb = 0, gc = 0, gb = 0;
  for (const auto& m : nonGuaranteed_) nc++, nb += m->GetSize() + kIpUdpHeaderBytes;
  // The guaranteed figures include the whole urgent queue, whatever flags its messages carry.
  for (const auto* q : {&guaranteed_, &urgent_}) {
    for (const auto& m : *q) gc++, gb += m->GetSize() + kIpUdpHeaderBytes;
  }
  if (ngCount) *ngCount = nc;
  if (ngBytes) *ngBytes = nb;
  if (gCount) *gCount = gc;
  if (gBytes) *gBytes = gb;
}

Ref<NetMessage> NetChannelBasic::TakeNonGuaranteedLocked(uint64_t now, PendingList& pending) {
  while (!nonGuaranteed_.empty()) {
    Ref<NetMessage> head = nonGuaranteed_.front();
    nonGuaranteed_.pop_front();
    // Expiry 0 means no limit. With time_ 1000 and expiry 500 a message is still sent at 1500 and
    // dropped at 1501. The callback is only noted in `pending`, as lock_ is held here.
    if (head->expiry_ && head->time_ + head->expiry_ < now) {
      head->state_ = MsgDropped;
      const int interest = head->interest_;
      if (interest == MsgSent || interest == MsgDropped || interest == MsgResent) pending.push_back({head, MsgDropped});
      continue;
    }
    return head;
  }
  return Ref<NetMessage>();
}

// With `stats` the choice is limited by bandwidth and weighed by the queue totals; without it the
// order is simply urgent, guaranteed, non-guaranteed, with no bandwidth test. True means current_
// is set and its header built.
bool NetChannelBasic::SelectNext(NetQueueStats* stats) {
  PendingList pending;
  bool chosen = false;
  {
    platform::ScopedCriticalSection hold(lock_);
    if (!open_) return false;
    const uint64_t now = GetTimeMicros();
    if (stats && !control_) {
      ComputeLossGradeLocked();
      DrainLocked(now);
      // Holds back urgent messages too. With bandwidth_ at 100000, nothing is chosen while bucket_
      // stands at 10000 or more; AfterSend adds the size of each packet to it.
      if (bucket_ >= bandwidth_ * 0.1) return false;
    }
    Ref<NetMessage> m;
    const auto pop = [](std::deque<Ref<NetMessage>>& q) {
      Ref<NetMessage> r = q.front();
      q.pop_front();
      return r;
    };
    if (!urgent_.empty()) {
      m = pop(urgent_);
      skip_ = 0;
    } else if (stats) {
      // Each fruitless turn raises the limits, so lower classes are not starved forever. On the
      // first turn a guaranteed message goes if fewer than 65 urgent ones are counted, on the
      // second if fewer than 130; for non-guaranteed ones the steps are 25 and 50 guaranteed
      // messages. Any message found resets the count.
      skip_++;
      if (!guaranteed_.empty() && stats->urgentMessages < 65 * skip_) m = pop(guaranteed_);
      else if (stats->guaranteedMessages < 25 * skip_) m = TakeNonGuaranteedLocked(now, pending);
      if (m) skip_ = 0;
    } else if (!guaranteed_.empty()) {
      m = pop(guaranteed_);
    } else {
      m = TakeNonGuaranteedLocked(now, pending);
    }
    if (m) {
      current_ = m;
      BuildHeaderLocked(*m, now);
      chosen = true;
    }
  }
  RunPending(pending);
  return chosen;
}

void NetChannelBasic::BuildHeaderLocked(NetMessage& m, uint64_t now) {
  // These states mean the message has departed before. It keeps its serial, by which the receiver
  // recognises a duplicate, and its timeout grows by the current timeout_: with 1 s that gives 1,
  // 2, 3 s and so on up to 7 s.
  if (m.state_ == MsgSendFailed || m.state_ == MsgSent || m.state_ == MsgResent) {
    m.timeout_ = std::min(m.timeout_ + timeout_, kMaxResendTimeout);
    m.mayProbe_ = false;
    if (m.timeout_ > 3500000)
      TransportLog("Ch(%u):sRetry(%d,%d,%.2f)", id_, m.GetDataLength(), int(m.GetSerial()), ChannelMs(m.timeout_));
  } else {
    if (nextSerial_ == 1) {
      // Serials start over: the loss window restarts with them, so that it never spans the
      // range from the top serial down to 1.
      windowStart_ = windowEnd_ = 0;
      outstanding_.Reset();
      lost_.Reset();
    }
    m.SetSerial(nextSerial_);
    // The serial after 0xFFFFFFFF is 1, since Receive discards packets with serial 0.
    if (++nextSerial_ == 0) nextSerial_ = 1;
    m.state_ = MsgQueued;
    m.timeout_ = timeout_;
    m.isPing_ = (m.GetFlags() & MSG_PING) != 0;
  }
  if (control_) return;
  uint16_t flags = m.GetFlags();
  // The predecessor's serial is looked up only now because a message gets its serial when it is
  // first selected, not when it is queued. The value then stays in the header for resends.
  if ((flags & MSG_ORDERED) && m.previous_) {
    if (m.previous_->GetSerial() != 0) m.SetWord20(m.previous_->GetSerial());
    m.previous_ = nullptr;
  }
  // A rate report rides in word20 of a packet that has no other use for it.
  if (sampleMicros_ != 0 && !(flags & kWord20Flags) && now > nextRateReport_) {
    // Bytes per second from the arrival gaps gathered in ProcessLocked: 3000 bytes over 20000
    // microseconds give 150000. The local `flags` must change along with the header, because the
    // mask width and the use of word20 below depend on it.
    const uint32_t value = uint32_t(sampleBytes_ * 1000000 / sampleMicros_);
    flags |= MSG_BANDWIDTH;
    m.SetHeaderFlags(flags);
    m.SetWord20(value);
    reportRate_ = reportRate_ == 0 ? value : uint32_t(0.25 * value + 0.75 * reportRate_);
    nextRateReport_ = now + 600000;
    sampleMicros_ = sampleBytes_ = 0;
  }
  // Offset of the oldest serial the mask reaches: 64 serials when word20 is free to hold the upper
  // half, otherwise 32.
  const uint32_t w = (flags & kWord20Flags) ? 31 : 63;
  uint64_t ack;  // extended
  if (flags & MSG_INSTANT) {
    // An answer must name the ping it belongs to, so the usual choice of acknowledgement is
    // bypassed.
    ack = uint64_t(std::max<int64_t>(UnwrapIncomingLocked(m.pingSerial_), 1));
  } else if (owed_[inputMax_ & 1023] == kNotReceived) {
    ack = inputMax_;
  } else if (extraRead_ != extraWrite_) {
    // Serials too old for the owed_ ring, queued by Receive when a duplicate showed that the
    // sender still lacks their acknowledgement.
    ack = extraAcks_[extraRead_ & 7];
    extraRead_++;
  } else {
    ack = inputMax_;
    // Finds the oldest serial still owed and puts it at the far end of the mask, so that one
    // header covers as many newer ones as possible. With 100 owed, w 31 and inputMax_ 200, ack
    // becomes 131 and the mask spans 100 to 131.
    for (uint64_t s = oldestTracked_; s <= inputMax_; s++) {
      const uint8_t c = owed_[s & 1023];
      if (c >= 1 && c <= 254) {
        ack = std::min<uint64_t>(s + w, inputMax_);
        break;
      }
    }
  }
  m.SetAckSerial(WireSerial(ack));
  // Each serial covered by this header has one acknowledgement fewer to go. `low` is at least 1,
  // so the downward unsigned loop ends, and slots older than the ring, now reused by newer
  // serials, are not touched.
  const uint64_t low = std::max<uint64_t>(ack > w ? ack - w : 1, oldestTracked_);
  for (uint64_t s = std::min(ack, inputMax_); s >= low; s--) {
    uint8_t& c = owed_[s & 1023];
    if (c >= 1 && c <= 254) c--;
  }
  // Bit k stands for serial ack - k. The ack serial need not have arrived itself, in which case
  // bit 0 is clear. The test k < ack keeps the mask from reaching serial 0.
  uint64_t mask = 0;
  for (uint32_t k = 0; k <= w && k < ack; k++) {
    if (IsReceivedLocked(int64_t(ack - k))) mask |= uint64_t(1) << k;
  }
  m.SetAckMask(uint32_t(mask));
  if (!(flags & kWord20Flags)) m.SetWord20(uint32_t(mask >> 32));
  // This header acknowledges what has arrived, so the heartbeat need not hurry one out for it.
  recentVIMs_ = 0;
}

uint64_t NetChannelBasic::MarkDeparture(uint64_t burstStart) {
  platform::ScopedCriticalSection hold(lock_);
  const uint64_t now = GetTimeMicros();
  const uint64_t previousDeparture = lastMsgDeparture_;
  lastMsgDeparture_ = now;
  if (!current_) return now;
  NetMessage& m = *current_;
  m.time_ = now;
  const uint16_t flags = m.GetFlags();
  // An answer reports how long its ping waited on this side, in microseconds. It is written at
  // departure, not in BuildHeaderLocked, so that the time up to sending is included.
  if (flags & MSG_INSTANT) m.SetWord20(uint32_t(now - m.pingArrival_));
  if (flags & MSG_PING) lastPingDeparture_ = now;
  if (!control_) {
    // Marks a packet that left right behind its predecessor: next serial, same burst, at most 50
    // ms apart. The receiver derives a rate from the gap between the arrivals of such packets.
    const bool pair = m.GetSerial() == lastSentSerial_ + 1 && burstStart != 0 && previousDeparture >= burstStart &&
                      now - previousDeparture <= 50000;
    if (m.SetBackToBack(pair)) lastBackToBack_ = now;
    // Only a first departure, still in state MsgQueued, enters the loss window; a resend would
    // count the same serial again. windowEnd_ lies one past the newest serial.
    if (m.state_ == MsgQueued && m.GetSerial() >= windowStart_) {
      outstanding_.Set(SerialIndex(m.GetSerial()));
      windowEnd_ = std::max(windowEnd_, m.GetSerial() + 1);
    }
  }
  lastSentSerial_ = m.GetSerial();
  sentPackets_++;
  if (flags & MSG_VIM) sentVims_++;
  sentBytes_ += m.GetSize() + kIpUdpHeaderBytes;
  return now;
}

void NetChannelBasic::AfterSend() {
  Ref<NetMessage> m;
  {
    platform::ScopedCriticalSection hold(lock_);
    if (!open_ || !current_) {
      current_ = nullptr;
      return;
    }
    m = current_;
    current_ = nullptr;
    if (!control_) {
      // Non-guaranteed messages are kept too, so that an acknowledgement can find their size and
      // report to their callback. ResendScanLocked removes them later.
      sent_[m->GetSerial()] = m;
      RecordSentBytes(m->GetSize() + kIpUdpHeaderBytes, m->time_);
      DrainLocked(GetTimeMicros());
      bucket_ += m->GetSize() + kIpUdpHeaderBytes;
    }
  }
  // Runs after lock_ is released, so the callback may enqueue again; open_ is tested under
  // callbackLock_ because the channel may have been closed in between.
  const int interest = m->interest_;
  if (m->callback_ && (interest == MsgSent || interest == MsgDropped || interest == MsgResent)) {
    platform::ScopedCriticalSection running(callbackLock_);
    if (open_) m->interest_ = m->callback_(m, m->state_, m->context_);
  }
}

uint64_t NetChannelBasic::GetSentTime(uint32_t serial) const {
  platform::ScopedCriticalSection hold(lock_);
  auto it = sent_.find(serial);
  return it == sent_.end() ? 0 : it->second->time_;
}

// Empties only what waits to be sent. Messages in sent_ and held_ stay; Close clears those itself.
void NetChannelBasic::FlushQueues() {
  platform::ScopedCriticalSection hold(lock_);
  urgent_.clear();
  guaranteed_.clear();
  nonGuaranteed_.clear();
  lastGuaranteed_[0] = lastGuaranteed_[1] = nullptr;
}

void NetChannelBasic::Heartbeat(uint64_t time) {
  if (control_) return;
  platform::ScopedCriticalSection hold(lock_);
  if (!open_) return;
  HeartbeatLocked(time ? time : GetTimeMicros());
}

void NetChannelBasic::HeartbeatLocked(uint64_t t) {
  // Guaranteed arrivals are acknowledged after half of ackDelay_ if no other packet has left by
  // then; otherwise a silence of the full ackDelay_ is allowed. The ping counts as fresh while
  // lastPingArrival_ is under 6 s old or a ping left under 3 s ago.
  const bool vimsWait = recentVIMs_ != 0 && t - lastMsgDeparture_ >= ackDelay_ / 2;
  const bool pingFresh = t - lastPingArrival_ < 6 * kChannelSecond || t - lastPingDeparture_ < 3 * kChannelSecond;
  if (!starvation_ && !vimsWait && pingFresh && t - lastMsgDeparture_ < ackDelay_) return;
  Ref<NetMessage> m;
  // A waiting urgent message will carry the acknowledgements anyway, so an empty packet is made
  // only when there is none.
  if (!urgent_.empty()) {
    m = urgent_.front();
  } else {
    m = GNetMessagePool().newMessage(0, this);
    m->SetHeaderFlags(MSG_ACK_ONLY);
    urgent_.push_back(m);
  }
  if (t - lastPingDeparture_ > 3 * kChannelSecond) {
    m->SetHeaderFlags(uint16_t(m->GetFlags() | MSG_PING));
    lastPingDeparture_ = t;
    TransportLog("Ch(%u):sInst(%.2f,%.2f,%.2f,%.2f,%u)", id_, ChannelSec(t, lastMsgArrival_), ChannelSec(t, lastMsgDeparture_),
                 ChannelSec(t, lastPingArrival_), ChannelSec(t, lastPingDeparture_), unsigned(m->GetDataLength()));
  } else {
    TransportLog("Ch(%u):%s(%.2f,%.2f,%.2f,%.2f,%u)", id_, starvation_ ? "sStar" : "sHB", ChannelSec(t, lastMsgArrival_),
                 ChannelSec(t, lastMsgDeparture_), ChannelSec(t, lastPingArrival_), ChannelSec(t, lastPingDeparture_),
                 unsigned(m->GetDataLength()));
  }
  // Set at queueing, before the packet really leaves, so that repeated calls in the meantime do
  // not queue more heartbeats.
  lastMsgDeparture_ = t;
  starvation_ = false;
}

void NetChannelBasic::QueueInstantAnswerLocked(uint32_t serial, uint64_t arrival, PendingList& pending) {
  Ref<NetMessage> m;
  // One answer waits at most: a later ping takes over the one still queued.
  for (const auto& q : urgent_) {
    if (q->GetFlags() & MSG_INSTANT) {
      m = q;
      break;
    }
  }
  for (size_t i = 0; !m && i < urgent_.size(); i++) {
    // The carrier must have word20 free, because MarkDeparture writes the ping's waiting time
    // there.
    if (!(urgent_[i]->GetFlags() & kWord20Flags)) m = urgent_[i];
  }
  if (!m) {
    // An expired message is dropped here as at any other selection, not carried by the answer.
    m = TakeNonGuaranteedLocked(GetTimeMicros(), pending);
    if (!m) {
      // An answer alone is a transport packet: the other side never delivers it.
      m = GNetMessagePool().newMessage(0, this);
      m->SetHeaderFlags(MSG_ACK_ONLY);
    }
    urgent_.push_back(m);
  }
  m->SetHeaderFlags(uint16_t(m->GetFlags() | MSG_INSTANT));
  // BuildHeaderLocked turns this serial into the acknowledgement, and MarkDeparture measures the
  // wait from the arrival time. A later ping overwrites both.
  m->pingSerial_ = serial;
  m->pingArrival_ = arrival;
}

// ---------------------------------------------------------------------------------------------
// Receiving

uint32_t NetChannelBasic::GetInputMax() const {
  platform::ScopedCriticalSection hold(lock_);
  return WireSerial(inputMax_);
}

int64_t NetChannelBasic::UnwrapIncomingLocked(uint32_t serial) const { return UnwrapSerial(serial, inputMax_); }

// Serials below trackedBase_ are no longer stored and count as received, so a very late packet is
// treated as a duplicate instead of being delivered twice.
bool NetChannelBasic::IsReceivedLocked(int64_t serial) const {
  return serial < int64_t(trackedBase_) || received_.Get(IncomingIndex(uint64_t(serial)));
}

void NetChannelBasic::RebaseIncomingLocked() {
  // Every set serial is at or above trackedBase: the sets start again just below it.
  const uint64_t shift = trackedBase_ - 1 - indexOrigin_;
  for (BitMask* set : {&received_, &delivered_}) {
    BitMask moved;
    for (int i = set->FirstSet(); i != INT_MAX; i = set->NextSet(i)) moved.Set(int(int64_t(i) - int64_t(shift)));
    *set = moved;
  }
  // The origin must move by the same shift as the bits, or IncomingIndex would point at the wrong
  // ones.
  indexOrigin_ += shift;
}

void NetChannelBasic::Receive(const uint8_t* bytes, int size, const NetAddress& source) {
  if (!bytes || size < int(kPacketHeaderBytes) || size > int(kMaxDatagramBytes)) return;
  // The first two bytes hold the total length, low byte first; a truncated or padded datagram
  // fails here.
  if ((bytes[0] | bytes[1] << 8) != size) return;
  PendingList pending;
  {
    platform::ScopedCriticalSection hold(lock_);
    // After a held overflow the ordered stream cannot be continued, so input is ignored and
    // IsDropped reports the channel as lost.
    if (!open_ || heldOverflow_) return;
    const uint16_t flags = uint16_t(bytes[2] | bytes[3] << 8);
    const uint32_t wire = Read32(bytes + 8);
    // Control and out-of-band packets bypass serials, duplicate checks and acknowledgements and go
    // straight to their callback.
    const bool direct = control_ || (flags & MSG_OUT_OF_BAND);
    int64_t a = 0;  // extended
    if (!direct) {
      if (wire == 0) return;  // not a packet of a channel
      a = UnwrapIncomingLocked(wire);
      if (IsReceivedLocked(a)) {
        // A duplicate suggests that our acknowledgement was lost, so it is owed again. Serials
        // older than the ring go to extraAcks_, which takes at most 7 at a time; when it is full
        // the next duplicate gets another chance. Within the ring only guaranteed messages are
        // re-armed, as others are not resent.
        if (a < int64_t(oldestTracked_)) {
          if (a >= int64_t(trackedBase_) && extraWrite_ - extraRead_ < 7) extraAcks_[extraWrite_++ & 7] = uint64_t(a);
        } else if (a <= int64_t(inputMax_)) {
          arrival_[a & 1023] = uint32_t(GetTimeMicros());
          if (flags & MSG_VIM) owed_[a & 1023] = Redundancy();
        }
        return;
      }
      // Far beyond anything received: a forged or corrupt serial would move every window.
      if (a > int64_t(inputMax_) && uint64_t(a) - inputMax_ > GTransportConfig.maxChannelBitMask) return;
    }
    Ref<NetMessage> m = GNetMessagePool().newMessage(size - int(kPacketHeaderBytes), this);
    m->SetFromDatagram(bytes);
    ChooseCallback(*m);
    m->SetAddress(source);
    m->state_ = MsgReceived;
    if (direct) {
      pending.push_back({m, MsgReceived});
    } else {
      // Runs for acknowledgement-only packets as well, since their header is the whole point of
      // them.
      ProcessLocked(*m, pending);
      if (flags & MSG_PING) QueueInstantAnswerLocked(wire, m->time_, pending);
      if (flags & MSG_ACK_ONLY) {
        // processed only
      } else if (flags & MSG_VIM) {
        const int64_t previous = m->GetWord20() ? UnwrapIncomingLocked(m->GetWord20()) : 0;
        // Waits only for a predecessor that is still tracked and not yet delivered: message 7
        // naming 5 is held until 5 is delivered. A word20 of 0 gives previous 0, which lies below
        // trackedBase_, so such a message is delivered at once.
        if ((flags & MSG_ORDERED) && previous >= int64_t(trackedBase_) && !delivered_.Get(IncomingIndex(uint64_t(previous))))
          HoldLocked(m, uint64_t(previous));
        else DeliverLocked(m, pending);
      } else {
        pending.push_back({m, MsgReceived});
      }
    }
  }
  RunPending(pending);
}

// Messages are filed under the serial they wait for, so several can wait for one. They already
// count as received and may have been acknowledged, so once they are discarded the sender need not
// send them again; that is why exceeding a limit ends the channel.
void NetChannelBasic::HoldLocked(const Ref<NetMessage>& m, uint64_t previous) {
  held_[previous].push_back(m);
  heldCount_++;
  heldBytes_ += m->GetSize();
  if (heldCount_ > GTransportConfig.maxHeldMessages || heldBytes_ > GTransportConfig.maxHeldBytes) {
    TransportLog("Ch(%u):held overflow(%u,%llu)", id_, heldCount_, static_cast<unsigned long long>(heldBytes_));
    heldOverflow_ = true;
    held_.clear();
    heldCount_ = 0;
    heldBytes_ = 0;
  }
}

// Uses a work list instead of recursion, so a long chain of held messages cannot exhaust the
// stack. If 6 waits for 5 and 7 for 6, delivering 5 appends 5, 6, 7 to `pending`.
void NetChannelBasic::DeliverLocked(const Ref<NetMessage>& first, PendingList& pending) {
  std::vector<Ref<NetMessage>> work{first};
  while (!work.empty()) {
    Ref<NetMessage> m = work.back();
    work.pop_back();
    const int64_t s = UnwrapIncomingLocked(m->GetSerial());
    if (s >= int64_t(trackedBase_)) {
      pending.push_back({m, MsgReceived});
      delivered_.Set(IncomingIndex(uint64_t(s)));
    }
    auto it = held_.find(s);
    if (it == held_.end()) continue;
    std::vector<Ref<NetMessage>> next = std::move(it->second);
    held_.erase(it);
    // Pushed in reverse because the list is taken from the back; messages waiting for the same
    // serial thus come out in order of arrival.
    for (auto r = next.rbegin(); r != next.rend(); ++r) {
      heldCount_--;
      heldBytes_ -= (*r)->GetSize();
      work.push_back(*r);
    }
  }
}

void NetChannelBasic::DropBelowLocked(uint64_t base) {
  trackedBase_ = base;
  DropBelow(received_, IncomingIndex(base));
  DropBelow(delivered_, IncomingIndex(base));
  // The indices stay far inside the int range.
  if (base - indexOrigin_ > (uint64_t(1) << 30)) RebaseIncomingLocked();
}

void NetChannelBasic::ProcessLocked(NetMessage& m, PendingList& pending) {
  // Receive has checked that the serial is new and at most the span above inputMax.
  const uint64_t a = uint64_t(UnwrapIncomingLocked(m.GetSerial()));
  const uint16_t f = m.GetFlags();
  const uint64_t t = m.time_;
  // Trim the sets before they grow past their span.
  const uint32_t span = SerialSpan();
  // Trims 4096 further than needed, so that trimming happens only once in about 4096 serials. With
  // span 8192 and base 1, serial 8194 moves the base to 4098.
  if (a > trackedBase_ && a - trackedBase_ > span) DropBelowLocked(a - span + 4096);
  received_.Set(IncomingIndex(a));
  if (f & MSG_VIM) recentVIMs_++;
  if (a > inputMax_) {
    // The slots of the skipped serials still hold counts from 1024 serials earlier and must be
    // cleared. Going from 10 to 13 clears slots 11 to 13; a jump of 1024 or more covers the whole
    // ring.
    if (a - inputMax_ >= 1024) std::memset(owed_, kNotReceived, sizeof owed_);
    else
      for (uint64_t s = inputMax_ + 1; s <= a; s++) owed_[s & 1023] = kNotReceived;
    inputMax_ = a;
    // Keeps exactly 1024 serials, so that no two tracked ones share a slot.
    oldestTracked_ = inputMax_ > 1023 ? inputMax_ - 1023 : 1;
  }
  // A new serial older than the ring gets no count here; if it is sent again, Receive acknowledges
  // it through extraAcks_.
  if (a >= oldestTracked_) {
    owed_[a & 1023] = Redundancy();
    arrival_[a & 1023] = uint32_t(t);
  }
  // With nothing queued, no outgoing packet would carry acknowledgements. If the oldest owed
  // serial is more than 31 behind, beyond a 32-bit mask, the HeartbeatLocked call at the end sends
  // a packet without delay.
  if (urgent_.empty() && guaranteed_.empty() && nonGuaranteed_.empty()) {
    for (uint64_t s = oldestTracked_; s <= inputMax_; s++) {
      const uint8_t c = owed_[s & 1023];
      if (c >= 1 && c <= 254) {
        if (inputMax_ - s > 31) starvation_ = true;
        break;
      }
    }
  }
  lastMsgArrival_ = t;
  // Flow control.
  if (f & MSG_INSTANT) LatencySampleLocked(m, t);
  if (f & MSG_BANDWIDTH) TakePeerRateLocked(m.GetWord20());
  // The gap is meaningful only if the preceding serial has arrived too and its arrival time is
  // still in the ring.
  if ((f & MSG_BACK_TO_BACK) && a > 1 && a - 1 >= oldestTracked_ && owed_[(a - 1) & 1023] != kNotReceived) {
    // Arrival times are kept in 32 bits; the unsigned 32-bit difference stays right when the
    // clock's low word wraps between the two.
    uint64_t v = uint32_t(arrival_[a & 1023] - arrival_[(a - 1) & 1023]);
    if (reportRate_ > 3) {
      // Limits the gap to between half and twice the time expected at the smoothed rate, so that
      // one odd arrival cannot upset it. For 1000 bytes at a rate of 100000 the expected gap is
      // 10000 microseconds and the bounds are 5000 and 20000.
      const uint64_t e = uint64_t(m.GetLength() + kIpUdpHeaderBytes) * 500000;
      v = std::clamp<uint64_t>(v, e / reportRate_, 4 * e / reportRate_);
    }
    sampleMicros_ += v;
    sampleBytes_ += m.GetLength() + kIpUdpHeaderBytes;
  }
  receivedPackets_++;
  if (f & MSG_VIM) receivedVims_++;
  receivedBytes_ += m.GetLength() + kIpUdpHeaderBytes;

  // Acknowledgements in the header.
  uint32_t ackedPackets = 0, ackedBytes = 0;
  const uint32_t ack = m.GetAckSerial();
  uint64_t mask = m.GetAckMask();
  if (!(f & kWord20Flags)) mask |= uint64_t(m.GetWord20()) << 32;
  bool gap = false;
  uint32_t highest = 0;
  // Stops after the last set bit: clear bits below it are no sign of loss. With ack 10 and bits 0,
  // 1 and 3 set, 10, 9 and 7 are acknowledged and 8 becomes the highest missing serial.
  for (uint32_t k = 0; k < 64 && ack != 0 && (mask >> k) != 0; k++) {
    if (mask & (uint64_t(1) << k)) AcknowledgeLocked(SerialBefore(ack, k), ackedPackets, ackedBytes, pending);
    else if (!gap && k < ack) gap = true, highest = ack - k;  // the loss window starts again at a wrap
  }
  // The extended acknowledgement: {magic, rate, top, bottom, words of bits from bottom}.
  if ((f & MSG_ACK_ONLY) && m.GetDataLength() >= 20 && Read32(m.GetData()) == kExtendedAckMagic) {
    const uint8_t* p = m.GetData();
    const uint32_t rate = Read32(p + 4), top = Read32(p + 8), bottom = Read32(p + 12);
    const uint32_t available = uint32_t(m.GetDataLength() - 16) / 4;
    // Whole words of 32 serials; a remainder is ignored. Serials 1 to 64 claim 2 words. The 64-bit
    // arithmetic keeps the +1 from overflowing on the full range.
    const uint64_t claimed = top >= bottom ? (uint64_t(top) - bottom + 1) / 32 : 0;
    // Only what the payload holds, over serials this channel could have sent.
    if (top >= bottom && claimed <= available && top < nextSerial_ && top - bottom < SerialSpan()) {
      if (rate) TakePeerRateLocked(rate);
      for (uint32_t word = 0; word < claimed; word++) {
        const uint32_t bits = Read32(p + 16 + 4 * word);
        for (uint32_t b = 0; b < 32; b++) {
          const uint32_t s = bottom + word * 32 + b;
          if (bits & (1u << b)) {
            AcknowledgeLocked(s, ackedPackets, ackedBytes, pending);
            highest = std::max(highest, s);
          } else {
            gap = true;
          }
        }
      }
    }
  }
  if (gap) MarkLostUpToLocked(highest);
  if (ackedPackets) AddAckHistoryLocked(t, ackedBytes);
  HeartbeatLocked(t);
}

// The loss sets are cleared even if the message has already left sent_. A repeated acknowledgement
// adds nothing to the totals, because the state is checked first. The entry itself stays in sent_
// until ResendScanLocked finds it old enough.
void NetChannelBasic::AcknowledgeLocked(uint32_t serial, uint32_t& packets, uint32_t& bytes, PendingList& pending) {
  lost_.Clear(SerialIndex(serial));
  outstanding_.Clear(SerialIndex(serial));
  auto it = sent_.find(serial);
  if (it == sent_.end() || it->second->state_ == MsgAcknowledged) return;
  NetMessage& m = *it->second;
  m.state_ = MsgAcknowledged;
  packets++;
  bytes += m.GetSize() + kIpUdpHeaderBytes;
  if (m.callback_ && (m.interest_ == MsgResent || m.interest_ == MsgAcknowledged))
    pending.push_back({it->second, MsgAcknowledged});
}

// ---------------------------------------------------------------------------------------------
// Periodic work

void NetChannelBasic::Maintain() {
  const uint64_t now = GetTimeMicros();
  platform::ScopedCriticalSection hold(lock_);
  // Meant to be called often: it limits itself to a resend scan every 50 ms, a bandwidth update
  // every second, and a statistics line every 4 s, or 16 s for a control channel.
  if (now - lastResendScan_ > 50000) {
    lastResendScan_ = now;
    if (open_ && !control_) ResendScanLocked(now);
  }
  if (!open_) return;
  if (!control_ && now - lastBandwidthUpdate_ > kChannelSecond) UpdateBandwidthLocked(now);
  if (TransportLogEnabled() && now - lastStatistics_ > (control_ ? 16 : 4) * kChannelSecond) StatisticsLineLocked(now);
}

void NetChannelBasic::ResendScanLocked(uint64_t now) {
  LossWindowUpkeepLocked(now);
  for (auto it = sent_.begin(); it != sent_.end();) {
    NetMessage& m = *it->second;
    const bool vim = (m.GetFlags() & MSG_VIM) != 0;
    if (vim && m.state_ != MsgAcknowledged && now - m.time_ > m.timeout_) {
      // Inserted by sequence, so resends keep their original order: between queued sequences 4 and
      // 9, a message with 6 goes in the middle. Its state is left as it was, which makes
      // BuildHeaderLocked treat it as a retry.
      auto at = std::find_if(urgent_.begin(), urgent_.end(),
                             [&m](const Ref<NetMessage>& q) { return q->GetSequence() >= m.GetSequence(); });
      urgent_.insert(at, it->second);
      it = sent_.erase(it);
      continue;
    }
    // An unacknowledged guaranteed message past its timeout has already been moved above, and this
    // limit is at least twice the timeout, so only acknowledged or non-guaranteed messages age out
    // here. Pings are kept twice as long as others.
    const uint64_t keep = std::max<uint64_t>(m.timeout_ * (m.isPing_ ? 4 : 2), GTransportConfig.outWindow);
    if (now - m.time_ > keep) it = sent_.erase(it);
    else ++it;
  }
}

bool NetChannelBasic::IsDropped() const {
  platform::ScopedCriticalSection hold(lock_);
  if (heldOverflow_) return true;
  const uint64_t now = GetTimeMicros();
  // Both silences are required, so a channel that still receives messages is not dropped for
  // missing pings alone. Since Open sets lastPingArrival_ 6 s back, a new channel passes the ping
  // test after about 6 s without one.
  const bool dropped =
      now - lastPingArrival_ > 12 * kChannelSecond && now - lastMsgArrival_ > uint64_t(GTransportConfig.dropGap) * kChannelSecond;
  if (dropped) TransportLog("Ch(%u):drop(%.3f,%.3f)", id_, ChannelSec(now, lastPingArrival_), ChannelSec(now, lastMsgArrival_));
  return dropped;
}
