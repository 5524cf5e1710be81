// The flow control of NetChannelBasic: round trips from pings, the resend timeout and the
// keep-alive interval, the loss grade, packet-pair rate reports, the pacing bucket, the
// bandwidth steps, the lost-connection test and the statistics.

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>

#include "net/transport/net_channel.hpp"
#include "net/transport/net_peer.hpp"
#include "net/transport/serial_index.hpp"
#include "net/transport/transport_config.hpp"

namespace {

constexpr uint64_t kControlSecond = 1000000;

// Turns bytes per second into units of 128 bytes (kilobits), rounded to the nearest: 32100 gives
// (32100 + 64) / 128 = 251.
uint32_t Band128(double value) { return uint32_t((value + 64) / 128); }

}  // namespace

void NetChannelBasic::StartFlowControlLocked(uint64_t now) {
  const TransportConfig& c = GTransportConfig;
  peerRate_ = 0;
  actLatency_ = 0;
  latency_ = c.initLatency;
  minRTT_ = 800000;
  goodAckBandwidth_ = c.initBandwidth;
  lastBandwidthUpdate_ = lastStatistics_ = nextRateReport_ = now;
  lastBackToBack_ = now - 2 * kControlSecond;
  // The minimum starts out already as old as minLatencyUpdate allows, so a first round trip above
  // 800 ms raises minRTT_ at once instead of waiting out another period.
  minRTTTime_ = now - c.minLatencyUpdate;
  windowStart_ = windowEnd_ = 0;
  outstanding_.Reset();
  lost_.Reset();
  for (HistoryEntry& e : ackHistory_) e = {now - c.ackWindow, 0};
  ackHead_ = 31;
  // This seeded history makes AckRateLocked answer initBandwidth before anything is acknowledged:
  // with a 2 s window and 32000 bytes/s, 64000 bytes lie between the old entries and this one.
  ackHistory_[ackHead_] = {now, uint64_t(c.ackWindow) * c.initBandwidth / 1000000};
  for (HistoryEntry& e : sendHistory_) e = {now, 0};
  sendHead_ = 0;
  bucket_ = 0;
  lastDrain_ = now;
  bandwidth_ = c.initBandwidth;
  latencyGrade_ = lossGrade_ = 2;
  growthState_ = 3;
  sampleMicros_ = sampleBytes_ = 0;
  reportRate_ = 0;
  sentPackets_ = sentVims_ = receivedPackets_ = receivedVims_ = 0;
  sentBytes_ = receivedBytes_ = 0;
}

// Takes one round trip from the answer to a ping and derives the latency average, the latency
// grade, the resend timeout and the keep-alive interval from it. The ping arrival time is noted
// even when the answer yields no sample.
void NetChannelBasic::LatencySampleLocked(const NetMessage& answer, uint64_t t) {
  const TransportConfig& c = GTransportConfig;
  lastPingArrival_ = t;
  const uint32_t serial = answer.GetAckSerial();
  auto it = sent_.find(serial);
  // One sample per ping: a resent answer would measure its own resend.
  if (it == sent_.end() || !it->second->isPing_) return;
  NetMessage& ping = *it->second;
  const uint64_t hold = answer.GetWord20();
  // Both differences are unsigned, so an answer dated before its ping, or one with a hold longer
  // than the whole trip, would wrap to a huge latency. Returning here leaves isPing_ set, so a
  // later answer can still give the sample.
  if (t < ping.time_ || t - ping.time_ < hold) return;
  const uint64_t now = GetTimeMicros();
  // The time the other side held the ping is not latency: sent at 1000000, answered at 1090000
  // with a hold of 10000, the round trip is 80000.
  actLatency_ = t - ping.time_ - hold;
  if (actLatency_ <= minRTT_) {
    minRTT_ = actLatency_;
    minRTTTime_ = now;
  }
  // A minimum that no sample has reached for minLatencyUpdate is raised, so that a route that
  // became slower for good is not graded against an old, faster one for ever. The good bandwidth
  // fades in the same step if the acknowledged rate is below it.
  if (now - minRTTTime_ > c.minLatencyUpdate) {
    minRTT_ = uint64_t(minRTT_ * c.minLatencyMul + c.minLatencyAdd);
    if (AckRateLocked() < goodAckBandwidth_)
      goodAckBandwidth_ = std::max(goodAckBandwidth_ * c.goodAckBandFade, double(c.minBandwidth / c.safeMaxBandOverGood));
    minRTTTime_ = now;
  }
  // Equality with initLatency stands for "no sample yet", and the first sample replaces it whole.
  // Later ones are smoothed: an average of 100 ms and a sample of 200 ms give 130 ms.
  latency_ = latency_ == c.initLatency ? actLatency_ : uint64_t(0.3 * actLatency_ + 0.7 * latency_);
  const double m = double(minRTT_), a = double(actLatency_);
  // The tests run from the worst threshold to the best and the first match wins, so the configured
  // limits have to descend in this order.
  if (a > c.latencyOverMul * m + c.latencyOverAdd) latencyGrade_ = -2;
  else if (a > c.latencyWorseMul * m + c.latencyWorseAdd) latencyGrade_ = -1;
  else if (a > c.latencyOkMul * m + c.latencyOkAdd) latencyGrade_ = 0;
  else if (a > c.latencyBestMul * m + c.latencyBestAdd) latencyGrade_ = 1;
  else latencyGrade_ = 2;
  timeout_ = c.ackTimeoutB + uint64_t(c.ackTimeoutA) * latency_;
  // Signed, because a small timeout can make the result negative, which the clamp turns into 0. It
  // uses the timeout before the 4 s cap below; for example, a timeout of 400 ms with ackTimeoutB
  // 200 ms and latency 100 ms gives a delay of 200 ms.
  const int64_t delay = int64_t(timeout_) - int64_t(c.ackTimeoutB / 2) - int64_t(latency_);
  ackDelay_ = uint64_t(std::clamp<int64_t>(delay, 0, 2 * kControlSecond));
  timeout_ = std::min<uint64_t>(timeout_, 4 * kControlSecond);
  TransportLog("Ch(%u):uRTT(%.2f,%d,%u,%u,%u,%.2f)", id_, latency_ / 1000.0, latencyGrade_, serial,
               unsigned(t - ping.time_), unsigned(hold), actLatency_ / 1000.0);
  ping.isPing_ = false;
}

void NetChannelBasic::ComputeLossGradeLocked() {
  const TransportConfig& c = GTransportConfig;
  const uint32_t size = windowEnd_ - windowStart_;
  // The window runs from windowStart_ up to but not including windowEnd_. Too few serials prove
  // nothing about loss, so they get the best grade and do not slow the channel down.
  if (windowEnd_ <= windowStart_ || size < c.minAckHistory) {
    lossGrade_ = 2;
    return;
  }
  const double r = double(lost_.Count()) / size;
  if (r > c.maxDropouts) {
    lossGrade_ = -2;
    // Heavy loss cuts the rate here, without waiting for the next bandwidth step. The min means
    // that this line can lower bandwidth_ but not raise it.
    bandwidth_ = std::min(bandwidth_, std::max(goodAckBandwidth_, double(c.minBandwidth)) * c.safeMaxBandOverGood);
  } else if (r > c.midDropouts) {
    lossGrade_ = -1;
  } else if (r > c.okDropouts) {
    lossGrade_ = 0;
  } else if (r > c.minDropouts) {
    lossGrade_ = 1;
  } else {
    lossGrade_ = 2;
  }
}

void NetChannelBasic::DrainLocked(uint64_t now) {
  // The bucket empties at bandwidth_ bytes per second and stops at zero, so idle time builds up no
  // credit: 5000 bytes after 100 ms at 32000 bytes/s leave 1800.
  if (now > lastDrain_) bucket_ = std::max(0.0, bucket_ - (now - lastDrain_) * 0.000001 * bandwidth_);
  lastDrain_ = now;
}

void NetChannelBasic::RecordSentBytes(uint32_t bytes, uint64_t time) {
  platform::ScopedCriticalSection hold(lock_);
  HistoryEntry& head = sendHistory_[sendHead_];
  // Packets close together share one entry, which keeps its first time while its running total
  // grows. Under dense traffic the 128 entries therefore still reach back over about half of
  // outWindow.
  if (time - head.time < GTransportConfig.outWindow / 248) {
    head.bytes += bytes;
    return;
  }
  const uint64_t total = head.bytes + bytes;
  sendHead_ = (sendHead_ + 1) % 128;
  sendHistory_[sendHead_] = {time, total};
}

void NetChannelBasic::RecordRelayedBytes(uint32_t bytes) {
  platform::ScopedCriticalSection hold(lock_);
  const uint64_t now = GetTimeMicros();
  // RecordSentBytes takes lock_ again, so this relies on the lock being re-entrant.
  RecordSentBytes(bytes, now);
  // The relay's bytes reach the same side: counted as carried, as acknowledged bytes are.
  AddAckHistoryLocked(now, bytes);
}

uint32_t NetChannelBasic::SendRateLocked(uint64_t now) const {
  const uint64_t window = GTransportConfig.outWindow;
  const HistoryEntry& newest = sendHistory_[sendHead_];
  const HistoryEntry* from = nullptr;
  for (int k = 1; k < 128; k++) {  // from the second-oldest towards the newest
    const HistoryEntry& e = sendHistory_[(sendHead_ + 1 + k) % 128];
    if (newest.time - e.time <= window) {
      // If only the newest entry lies within the window, the one before it is the starting point;
      // otherwise the byte difference would be zero right after a pause.
      from = (&e == &newest) ? &sendHistory_[(sendHead_ + 127) % 128] : &e;
      break;
    }
  }
  if (!from || now <= from->time) return 0;
  // Dividing by the time up to now, not up to the newest entry, lets the rate fall while nothing
  // is sent.
  return uint32_t((newest.bytes - from->bytes) * 1000000 / (now - from->time));
}

void NetChannelBasic::AddAckHistoryLocked(uint64_t time, uint64_t bytes) {
  HistoryEntry& head = ackHistory_[ackHead_];
  // Entries lie at least 100 ms apart, so a full ring of 32 spans 3.1 s or more. Bytes that come
  // sooner join the head, under its older time.
  if (time - head.time > 99999) {
    const uint64_t total = head.bytes + bytes;
    ackHead_ = (ackHead_ + 1) % 32;
    ackHistory_[ackHead_] = {time, total};
  } else {
    head.bytes += bytes;
  }
}

// Measures back from the newest entry, not from the present, so the rate holds its value while no
// acknowledgements arrive.
uint32_t NetChannelBasic::AckRateLocked() const {
  const uint64_t window = GTransportConfig.ackWindow;
  const HistoryEntry& newest = ackHistory_[ackHead_];
  const HistoryEntry& oldest = ackHistory_[(ackHead_ + 1) % 32];
  const int64_t from = int64_t(newest.time) - int64_t(window);
  // The history is shorter than the window, so the rate is taken over the span that exists.
  if (int64_t(oldest.time) > from) {
    if (newest.time <= oldest.time) return 0;
    return uint32_t((newest.bytes - oldest.bytes) * 1000000 / (newest.time - oldest.time));
  }
  // The last entry at or before the window start and the one after it.
  int k = 0;
  for (int i = 1; i < 32; i++) {
    if (int64_t(ackHistory_[(ackHead_ + 1 + i) % 32].time) <= from) k = i;
  }
  const HistoryEntry& a = ackHistory_[(ackHead_ + 1 + k) % 32];
  const HistoryEntry& b = ackHistory_[(ackHead_ + 2 + k) % 32];
  double bytes = double(newest.bytes - b.bytes);
  // The window start usually falls between two entries, and only the share after it counts. With
  // the start at 9.0 s, a at 8.9 s and b at 9.1 s, half of the bytes between them are added.
  if (b.time > a.time) bytes += double(b.bytes - a.bytes) * double(int64_t(b.time) - from) / double(b.time - a.time);
  return window ? uint32_t(bytes * 1000000 / window) : 0;
}

void NetChannelBasic::TakePeerRateLocked(uint32_t rate) {
  // Zero stands for no report yet, so the first one is taken whole. After that a report moves the
  // value by 15 percent: 100000 followed by 200000 gives 115000.
  peerRate_ = peerRate_ == 0 ? rate : uint32_t(0.15 * rate + 0.85 * peerRate_);
}

// Takes the serials up to and including highest that are still outstanding as lost. Those before
// windowStart_ are only cleared, since ComputeLossGradeLocked divides the lost count by the window
// size.
void NetChannelBasic::MarkLostUpToLocked(uint32_t highest) {
  for (int i = outstanding_.FirstSet(); i != INT_MAX && i <= SerialIndex(highest);) {
    // The next bit is looked up before this one is cleared, so the walk does not depend on a bit
    // that is gone.
    const int next = outstanding_.NextSet(i);
    outstanding_.Clear(i);
    if (SerialOfIndex(i) >= windowStart_) lost_.Set(i);
    i = next;
  }
}

// Ages the loss window in a fixed order: overdue packets become lost, forgotten or old ones leave
// both sets, then the start moves up and the sets are trimmed to it.
void NetChannelBasic::LossWindowUpkeepLocked(uint64_t now) {
  const TransportConfig& c = GTransportConfig;
  const uint64_t lostAge = uint64_t(c.lostLatencyMul * latency_ + c.lostLatencyAdd);
  for (const auto& [serial, m] : sent_) {
    if (now - m->time_ > lostAge && outstanding_.Get(SerialIndex(serial))) {
      outstanding_.Clear(SerialIndex(serial));
      if (serial >= windowStart_) lost_.Set(SerialIndex(serial));
    }
  }
  const auto gone = [&](uint32_t s) {
    auto it = sent_.find(s);
    return it == sent_.end() || now - it->second->time_ > c.outWindow;
  };
  for (BitMask* set : {&lost_, &outstanding_}) {
    for (int i = set->FirstSet(); i != INT_MAX;) {
      const int next = set->NextSet(i);
      if (gone(SerialOfIndex(i))) set->Clear(i);
      i = next;
    }
  }
  const uint32_t before = windowStart_;
  for (uint32_t s = windowStart_; s < windowEnd_; s++) {
    // The start jumps past the highest serial that is gone, even if earlier ones are still in
    // sent_: in a window from 10 to 15 with only 12 gone, it becomes 13.
    if (gone(s)) windowStart_ = s + 1;
  }
  if (windowEnd_ - windowStart_ > c.maxOutputAckMask && windowEnd_ > c.maxOutputAckMask)
    windowStart_ = windowEnd_ - c.maxOutputAckMask;
  if (windowStart_ != before) {
    for (BitMask* set : {&lost_, &outstanding_}) {
      // Bits below the new start have to go, or lost_.Count() would include packets that the
      // window size no longer covers.
      for (int i = set->FirstSet(); i != INT_MAX && SerialOfIndex(i) < windowStart_;) {
        const int next = set->NextSet(i);
        set->Clear(i);
        i = next;
      }
      set->Compact(true, INT_MAX);
    }
  }
}

void NetChannelBasic::UpdateBandwidthLocked(uint64_t now) {
  const TransportConfig& c = GTransportConfig;
  // The worse of the two grades decides, so a good latency cannot hide loss.
  const int b = std::min(latencyGrade_, lossGrade_);
  if (growthState_ == 3) {
    // State 3 is the opening phase. It lasts until either grade falls below 2, and since grades
    // end at 2, only StartFlowControlLocked brings it back.
    if (b < 2) growthState_ = b;
  } else {
    // A link that is hardly used gives no evidence that it could carry more, so good grades then
    // hold the state at 0.
    growthState_ = (b > 0 && SendRateLocked(now) < c.minActivity) ? 0 : b;
  }
  // States -2 to 3 select pairs 0 to 5 of grow, each a factor and an addend: state -1 uses grow[2]
  // and grow[3].
  const int pair = std::clamp(growthState_ + 2, 0, 5);
  bandwidth_ = bandwidth_ * c.grow[2 * pair] + c.grow[2 * pair + 1];
  bandwidth_ = std::clamp(bandwidth_, double(c.minBandwidth), double(c.maxBandwidth));
  double g = AckRateLocked();
  if (g > goodAckBandwidth_ && growthState_ > 0) {
    goodAckBandwidth_ = std::min(g, bandwidth_ / c.safeMaxBandOverGood);
    g = goodAckBandwidth_;
  } else {
    g = goodAckBandwidth_;
  }
  // Caps the rate at a multiple of what was actually acknowledged, so growth cannot run far ahead
  // of proven delivery. The minimum in the max keeps a weak history from choking the channel.
  bandwidth_ = std::min(bandwidth_, c.maxBandOverGood * std::max(g, double(c.minBandwidth)));
  lastBandwidthUpdate_ = now;
}

Ref<NetMessage> NetChannelBasic::GetCurrent() const {
  platform::ScopedCriticalSection hold(lock_);
  return current_;
}

uint64_t NetChannelBasic::GetLatency(uint64_t* actLatency, uint64_t* minRTT) const {
  platform::ScopedCriticalSection hold(lock_);
  if (actLatency) *actLatency = actLatency_;
  if (minRTT) *minRTT = minRTT_;
  return latency_;
}

uint32_t NetChannelBasic::GetBandwidth(NetBandwidthStats* stats) const {
  platform::ScopedCriticalSection hold(lock_);
  if (stats) {
    stats->ackRate = AckRateLocked();
    stats->goodAckBandwidth = uint32_t(goodAckBandwidth_);
    stats->sendRate = SendRateLocked(GetTimeMicros());
    stats->peerRate = peerRate_;
    stats->reportRate = reportRate_;
    stats->growthState = growthState_;
    stats->lossGrade = lossGrade_;
    stats->latencyGrade = latencyGrade_;
  }
  return uint32_t(bandwidth_);
}

void NetChannelBasic::GetAckStats(NetAckStats& stats) const {
  platform::ScopedCriticalSection hold(lock_);
  const uint64_t now = GetTimeMicros();
  stats = NetAckStats();
  uint64_t sum = 0;
  for (const auto& [serial, m] : sent_) {
    // Only guaranteed packets without an acknowledgement count here; the others in sent_ are kept
    // for the loss and latency figures.
    if (!(m->GetFlags() & MSG_VIM) || m->state_ == MsgAcknowledged) continue;
    const uint64_t age = now - m->time_;
    stats.unacknowledged++;
    sum += age;
    stats.maxAge = std::max(stats.maxAge, age);
  }
  stats.meanAge = stats.unacknowledged ? sum / stats.unacknowledged : 0;
  stats.windowSize = windowEnd_ - windowStart_;
  stats.lostCount = uint32_t(lost_.Count());
}

void NetChannelBasic::GetLossWindow(uint32_t& start, uint32_t& end) const {
  platform::ScopedCriticalSection hold(lock_);
  start = windowStart_;
  end = windowEnd_;
}

void NetChannelBasic::StatisticsLineLocked(uint64_t now) {
  // At least one microsecond, since the rates below divide by it.
  const double elapsed = double(std::max<uint64_t>(now - lastStatistics_, 1));
  uint64_t minTimeout = 0, maxTimeout = 0;
  int minLength = 0, maxLength = 0;
  uint32_t minSerial = 0, maxSerial = 0;
  bool first = true;
  for (const auto& [serial, m] : sent_) {
    if (first) {
      minTimeout = maxTimeout = m->timeout_;
      minLength = maxLength = m->GetDataLength();
      minSerial = maxSerial = serial;
      first = false;
      continue;
    }
    minTimeout = std::min(minTimeout, m->timeout_);
    maxTimeout = std::max(maxTimeout, m->timeout_);
    minLength = std::min(minLength, m->GetDataLength());
    maxLength = std::max(maxLength, m->GetDataLength());
    minSerial = std::min(minSerial, serial);
    maxSerial = std::max(maxSerial, serial);
  }
  TransportLog(
      "Ch(%u):st(BW:%u,%u,%u,%u,%u,%u,%u,G:%d,%u/%u,%.0f,%.2f,%u/%u,%.0f,%.2f,%u,%u,Q:%u/%u/%u,R%.2f-%.2f,%d-%d,%d-%d)",
      id_, Band128(goodAckBandwidth_), Band128(bandwidth_), Band128(peerRate_), Band128(bandwidth_),
      Band128(AckRateLocked()), Band128(SendRateLocked(now)), Band128(reportRate_), growthState_,
      sentPackets_ - sentVims_, sentVims_, sentBytes_ * 1000000.0 / 128 / elapsed,
      control_ ? -1.0 : (double(now) - double(lastMsgDeparture_)) / 1e6, receivedPackets_ - receivedVims_,
      receivedVims_, receivedBytes_ * 1000000.0 / 128 / elapsed,
      control_ ? -1.0 : (double(now) - double(lastMsgArrival_)) / 1e6, unsigned(sent_.size()), heldCount_,
      unsigned(urgent_.size()), unsigned(guaranteed_.size()), unsigned(nonGuaranteed_.size()), minTimeout / 1000.0,
      maxTimeout / 1000.0, minLength, maxLength, int(minSerial), int(maxSerial));
  // The counters restart, so each line covers only the time since the one before.
  sentPackets_ = sentVims_ = receivedPackets_ = receivedVims_ = 0;
  sentBytes_ = receivedBytes_ = 0;
  lastStatistics_ = now;
}

void NetChannelBasic::GetDiagnostics(char* buffer, int size) const {
  platform::ScopedCriticalSection hold(lock_);
  NetAddress local{0, 0};
  if (peer_) peer_->GetLocalAddress(local);
  // Two buffers, because both addresses are formatted within the same argument list and one would
  // overwrite the other.
  char a[32], b[32];
  const uint64_t now = GetTimeMicros();
  std::snprintf(buffer, size,
                "NetChannelBasic: %s <-> %s,timeout=%ums,ctrl=%d,serial=%u,inputMax=%u,starvation=%d,recentVIMs=%u\n"
                "now=%" PRIu64 ",lastMsgArrival=%" PRIu64 ",lastMsgDeparture=%" PRIu64 ",lastPingArrival=%" PRIu64
                ",lastPingDeparture=%" PRIu64 ",actLatency=%.2fms,goodAckBandwidth=%ukb",
                FormatNetAddress(local, a, sizeof a), FormatNetAddress(remote_, b, sizeof b),
                unsigned(timeout_ / 1000), control_ ? 1 : 0, nextSerial_, WireSerial(inputMax_), starvation_ ? 1 : 0,
                recentVIMs_, now, lastMsgArrival_, lastMsgDeparture_, lastPingArrival_, lastPingDeparture_,
                actLatency_ / 1000.0, unsigned(goodAckBandwidth_ / 128));
}

// The return value says that the channel offered a packet, not that it went out: a failed send, or
// a peer that is gone by then, still ends in AfterSend and true.
bool SendNextPacket(NetChannelBasic& channel, NetQueueStats* stats, uint64_t& burstStart) {
  if (!channel.SelectNext(stats)) return false;
  const uint64_t departed = channel.MarkDeparture(burstStart);
  if (burstStart == 0) burstStart = departed;
  const Ref<NetMessage> m = channel.GetCurrent();
  const Ref<NetPeer> peer = channel.GetPeer();
  if (m && peer) {
    // Read before the send, because the state is overwritten below. Anything other than MsgQueued
    // has been tried before, so a message whose first send failed becomes MsgResent when the next
    // one succeeds.
    const bool resend = m->GetState() != MsgQueued;
    const NetAddress to = channel.IsControl() ? m->GetAddress() : channel.GetRemoteAddress();
    const int result = peer->SendPacket(*m, to);
    m->state_ = result == MsgSent ? (resend ? MsgResent : MsgSent) : MsgSendFailed;
  }
  channel.AfterSend();
  return true;
}
