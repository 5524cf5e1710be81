/*
 * Runs transport peers, each with one UDP socket and one thread that takes turns receiving and
 * sending. A datagram with a valid header and CRC goes to the channel of its sender or else to the
 * peer's control channel; other datagrams are offered to a hook for raw packets. Sending starts
 * from the channels' queues and ends in SendPacket, which may replace a socket that reports a
 * connection reset. A pool keeps peers by port and channels by remote address, and process-wide
 * functions make the client and the server peer on first use. The peer lock guards a peer's
 * channel map and socket; it is left before waiting on the socket or for the thread.
 */
#include "net/transport/net_peer_udp.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup_options.hpp"
#include "app/tools/game_flow.hpp"
#include "core/io/packet_crc.hpp"
#include "net/matchmaking/nat_negotiation.hpp"
#include "net/matchmaking/session_reporter.hpp"
#include "net/transport/net_server.hpp"
#include "net/transport/net_session_enum.hpp"
#include "net/transport/transport_config.hpp"
#include "platform/net/udp_socket.hpp"
#include "platform/os/thread.hpp"

namespace udp = platform::net;

namespace {

// Ids begin at 1, so that 0 can mean "no peer" in GetClientPeerId and GetServerPeerId.
std::atomic<uint32_t> gPeerIds{0};
// The two phase limits keep a flood in one direction from starving the other: after 3 datagrams
// the thread turns to sending, and after 3 packets back to receiving.
constexpr int kDatagramsPerPhase = 3;
constexpr int kPacketsPerPhase = 3;
constexpr int kIdleWaitMs = 5;
// 200 ms of idle waits: 200 / 5 = 40 cycles. Busy cycles do not wait, so under load the 40 cycles
// pass sooner.
constexpr int kMaintainCycles = 50 * 4 / kIdleWaitMs;  // 40
// Counts socket replacements, not sends: with 12, SendPacket tries at most 13 times.
constexpr int kSendResetRetries = 12;
constexpr uint32_t kErrorLinesPerSecond = 10;

// Built from single bytes, so neither the host's byte order nor the alignment of `p` matters.
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Read32At(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A transport packet: the size its header says, within what a peer reads, and its CRC.
bool IsTransportPacket(uint8_t* bytes, int size) {
  // The size test comes first because the reads below need a whole header. The length field must
  // equal the datagram's size exactly, so trailing bytes also refuse it.
  if (size < int(kPacketHeaderBytes) || size > int(kMaxDatagramBytes) || Read16(bytes) != size) return false;
  const uint32_t crc = Read32At(bytes + 4);
  // The sender computed the CRC with this field zero, so it is cleared for the sum and then put
  // back. The buffer must therefore be writable, though it is unchanged on return.
  std::memset(bytes + 4, 0, 4);
  const uint32_t computed = PacketCrc32(0, bytes, size);
  for (int i = 0; i < 4; i++) bytes[4 + i] = uint8_t(crc >> (8 * i));
  return crc == computed;
}

// The `ip=` address (kept in network byte order) in host order; 0: any address.
uint32_t BindAddress() {
  // Example: bytes 1, 2, 3, 4 in memory read as 0x04030201 on a little-endian machine and are
  // swapped to 0x01020304. Zero stays zero, so "any address" needs no case of its own.
  const uint32_t n = GStartupOptions.BindAddress;
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(n);
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// NetPeerUDP

NetPeerUDP::NetPeerUDP(NetPool* pool, int socket, uint16_t port, uint32_t bindIp, RawPacketHook hook)
    : pool_(pool), port_(port), bindIp_(bindIp), id_(gPeerIds.fetch_add(1) + 1), socket_(socket), hook_(hook) {
  // Without a pool or factory the peer makes a plain control channel itself. It is opened under
  // the broadcast address with port 0, before the thread starts, so the thread finds it ready. A
  // peer given no socket keeps this channel but runs no thread.
  control_ = pool && pool->GetFactory() ? pool->GetFactory()->NewChannel(true) : Ref<NetChannelBasic>(new NetChannelBasic(true));
  control_->Open(this, NetAddress{0xFFFFFFFFu, 0});
  if (socket_ < 0) return;
  char text[64] = "";
  GetAddressText(text, sizeof text);
  TransportLog("Pe(%u):succ(%s)", id_, text);
  // Must be set before the thread starts: Run leaves its loop as soon as it reads false.
  running_ = true;
  if (!StartThread(&thread_, 32 * 1024, &NetPeerUDP::ThreadMain, this)) {
    running_ = false;
    return;
  }
  SetThreadPriorityLevel(thread_, 2);
}

NetPeerUDP::~NetPeerUDP() {
  TransportLog("Pe(%u):~(%d,%d,%x,%u,%u)", id_, running_ ? 1 : 0, 0, unsigned(socket_), port_,
               unsigned(channels_.size()));
  // After an earlier Close this finds no channels, no thread and no socket, and changes nothing.
  Close();
}

// The address asked for at the bind wins; only when that is 0 is the host name resolved. A failed
// lookup is not stored, so the next call tries again.
bool NetPeerUDP::GetLocalAddress(NetAddress& out) const {
  uint32_t ip = localIp_.load();
  if (ip == 0) {
    // Looked up once (two threads may both look: they find the same): every channel's open
    // line asks for it.
    ip = bindIp_;
    std::string host;
    if (ip == 0 && (!udp::LocalHostName(host) || !udp::ResolveIpv4(host.c_str(), ip))) return false;
    localIp_.store(ip);
  }
  out = NetAddress{ip, port_};
  return true;
}

bool NetPeerUDP::GetAddressText(char* buffer, int size) const {
  NetAddress a;
  if (!GetLocalAddress(a)) return false;
  FormatNetAddress(a, buffer, size);
  return true;
}

// The map holds a reference to each registered channel. When the address is taken, emplace leaves
// the old entry alone and the result is false. The cast requires that the channel really is a
// NetChannelBasic.
bool NetPeerUDP::RegisterChannel(const NetAddress& address, NetChannel* channel) {
  auto* basic = static_cast<NetChannelBasic*>(channel);
  platform::ScopedCriticalSection hold(lock_);
  return channels_.emplace(AddressKey(address), Ref<NetChannelBasic>(basic)).second;
}

void NetPeerUDP::UnregisterChannel(NetChannel* channel) {
  auto* basic = static_cast<NetChannelBasic*>(channel);
  // Declared before the lock holder, so it is destroyed after it: if this was the last reference,
  // the channel's destructor runs without the peer lock.
  Ref<NetChannelBasic> keep;  // released after the lock
  platform::ScopedCriticalSection hold(lock_);
  auto it = channels_.find(AddressKey(basic->GetRemoteAddress()));
  // The pointer is compared too, so a channel that was never registered cannot remove another one
  // with the same address.
  if (it != channels_.end() && it->second.GetRef() == basic) {
    keep = it->second;
    channels_.erase(it);
  }
}

// The result carries no reference: it stays valid only while the map or the caller keeps the
// channel alive.
NetChannel* NetPeerUDP::FindChannel(const NetAddress& address) {
  platform::ScopedCriticalSection hold(lock_);
  auto it = channels_.find(AddressKey(address));
  return it == channels_.end() ? nullptr : it->second.GetRef();
}

int NetPeerUDP::GetMaxPayload() const { return int(MaxTransportPayload()); }

// Stops in a fixed order: tell the loop to end, close the channels, close the control channel,
// wait for the thread, close the socket. The channels are closed from a copy and outside the lock,
// so the map may change meanwhile.
void NetPeerUDP::Close() {
  std::vector<Ref<NetChannelBasic>> closing;
  Ref<NetChannelBasic> control;
  {
    platform::ScopedCriticalSection hold(lock_);
    running_ = false;
    for (auto& [key, channel] : channels_) closing.push_back(channel);
    control = control_;
    control_ = nullptr;
  }
  for (auto& channel : closing) channel->Close();
  {
    platform::ScopedCriticalSection hold(lock_);
    channels_.clear();
  }
  if (control) control->Close();
  if (thread_.IsValid()) {
    // Waited for without the lock, because the thread takes the lock in both of its phases and
    // could otherwise never reach its end.
    WaitThread(thread_, nullptr);
    thread_ = SimpleThread();
  }
  platform::ScopedCriticalSection hold(lock_);
  // Closed only after the thread has ended, so that it cannot poll a number the system has given
  // to another socket.
  if (socket_ >= 0) udp::UdpClose(socket_);
  socket_ = -1;
}

void NetPeerUDP::FlushAllChannels() {
  platform::ScopedCriticalSection hold(lock_);
  for (auto& [key, channel] : channels_) channel->FlushQueues();
}

// The CRC is computed anew at each call, since it covers header fields that may differ from one
// sending to the next. No field may change between the sum and the send. The lock is held through
// all retries, so other senders on this peer wait.
int NetPeerUDP::SendPacket(NetMessage& message, const NetAddress& to) {
  platform::ScopedCriticalSection hold(lock_);
  if (socket_ < 0) return 0;
  uint8_t* h = message.GetHeader();
  const int length = message.GetLength();
  std::memset(h + 4, 0, 4);
  const uint32_t crc = PacketCrc32(0, h, length);
  for (int i = 0; i < 4; i++) h[4 + i] = uint8_t(crc >> (8 * i));
  for (int retry = 0;; retry++) {
    int error = 0;
    if (udp::UdpSendTo(socket_, h, length, to.ip, to.port, &error) >= 0) return MsgSent;
    const int soError = udp::UdpTakeSocketError(socket_);
    TransportLog("Pe(%u):err-s(%d,%d)", id_, soError, error);
    // Only a connection reset is worth another try on a new socket; any other error ends the send
    // at once with 0.
    if (error != udp::kWsaEConnReset || retry >= kSendResetRetries) return 0;
    if (!RecreateSocketLocked()) {
      TransportLog("Pe(%u):rec-giveup", id_);
      return 0;
    }
    TransportLog("Pe(%u):rec-retry", id_);
  }
}

// The caller holds the lock. The old socket is closed first because the new one needs the same
// port. On failure socket_ stays -1, after which SendPacket returns 0 and ReceivePhase takes
// nothing in. A peer already without a socket is not given a new one, so a closed peer stays
// closed.
bool NetPeerUDP::RecreateSocketLocked() {
  if (socket_ < 0) return false;
  recreating_ = true;
  udp::UdpClose(socket_);
  socket_ = -1;
  int error = 0;
  const int s = udp::UdpOpen(&error);
  if (s < 0) {
    TransportLog("Pe(%u):rec: socket() failed with error %d", id_, error);
  } else if (!udp::UdpSetBroadcast(s, true, &error)) {
    TransportLog("Pe(%u):rec: setsockopt(SO_BROADCAST) failed with error %d", id_, error);
    udp::UdpClose(s);
  } else {
    udp::UdpSetReceiveBuffer(s, int(GTransportConfig.rcvBufSize), nullptr);
    udp::UdpSetReuseAddress(s, true, nullptr);
    // The receive thread may still wait on the old socket, which keeps the port until its wait
    // (at most 5 ms) ends.
    bool bound = udp::UdpBind(s, bindIp_, port_, &error);
    // Only "address in use" is retried, up to 50 times with 1 ms between, which leaves ample room
    // for the 5 ms wait. Other bind errors fail at once.
    for (int i = 0; !bound && error == udp::kWsaEAddrInUse && i < 50; i++) {
      platform::SleepMs(1);
      bound = udp::UdpBind(s, bindIp_, port_, &error);
    }
    if (!bound) {
      TransportLog("Pe(%u):rec: bind() failed with error %d", id_, error);
      udp::UdpClose(s);
    } else {
      socket_ = s;
    }
  }
  recreating_ = false;
  return socket_ >= 0;
}

// Works on a copy because the CRC check writes into the bytes; the hook below still gets the
// untouched original.
void NetPeerUDP::HandleDatagram(const uint8_t* bytes, int size, const NetAddress& from) {
  uint8_t packet[kMaxDatagramBytes];
  if (size >= int(kPacketHeaderBytes) && size <= int(kMaxDatagramBytes)) {
    std::memcpy(packet, bytes, size);
    if (IsTransportPacket(packet, size)) {
      Ref<NetChannelBasic> channel;
      {
        platform::ScopedCriticalSection hold(lock_);
        // A packet with MSG_PEER_CONTROL goes to the control channel even when its sender has a
        // channel; so does a packet from an unknown sender.
        if (!(Read16(packet + 2) & MSG_PEER_CONTROL)) {
          auto it = channels_.find(AddressKey(from));
          if (it != channels_.end()) channel = it->second;
        }
        if (!channel) channel = control_;
      }
      // Called without the peer lock; the local reference keeps the channel alive if it is
      // unregistered meanwhile.
      if (channel) channel->Receive(packet, size, from);
      return;
    }
    // A packet of the right form whose CRC fails is dropped without a word.
    if (Read16(packet) == size) return;
  }
  // The hook also sees datagrams shorter than a header, even empty ones, so it must check the size
  // before reading. What it declines is counted and logged as an error.
  if (size >= 0 && size <= int(kMaxDatagramBytes) && hook_ && hook_(bytes, size, from)) return;
  rejected_++;
  LogReceiveError(size, bytes, from, 0);
}

// Allows 10 lines in a window of one second that opens with an error. Example: of 25 errors in one
// window 10 are logged and 15 counted; the first error after the window reports "15 more". If no
// further error comes, the held count is not reported. The caller holds the lock.
bool NetPeerUDP::TakeErrorLineLocked() {
  const uint64_t now = GetTimeMicros();
  if (errorLines_ == 0 || now - errorSecond_ >= 1000000) {
    if (errorsHeld_) TransportLog("Pe(%u):err-l: %u more not logged", id_, errorsHeld_);
    errorSecond_ = now;
    errorLines_ = errorsHeld_ = 0;
  }
  if (errorLines_ < kErrorLinesPerSecond) {
    errorLines_++;
    return true;
  }
  errorsHeld_++;
  return false;
}

void NetPeerUDP::LogReceiveError(int received, const uint8_t* bytes, const NetAddress& from, int error) {
  // -1 means there was no length field to read: the receive failed or brought fewer than 2 bytes.
  const int headerLength = received >= 2 && bytes ? Read16(bytes) : -1;
  int channelId = -1, socket = -1, soError = 0;
  {
    platform::ScopedCriticalSection hold(lock_);
    socket = socket_;
    // Read (and so cleared) for every error, logged or not.
    soError = socket >= 0 ? udp::UdpTakeSocketError(socket) : 0;
    if (!TakeErrorLineLocked()) return;
    auto it = channels_.find(AddressKey(from));
    if (it != channels_.end()) channelId = int(it->second->GetId());
  }
  TransportLog("Pe(%u):err-l(%x,%d,%d,%d~%d) - Ch(%d)-%d.%d.%d.%d:%d", id_, unsigned(socket), soError, error,
               received, headerLength, channelId, int(from.ip >> 24), int((from.ip >> 16) & 0xFF),
               int((from.ip >> 8) & 0xFF), int(from.ip & 0xFF), int(from.port));
}

uint32_t NetPeerUDP::ThreadMain(void* self) {
  static_cast<NetPeerUDP*>(self)->Run();
  return 0;
}

// Takes up to 3 datagrams and tells whether one came. Only the first poll may wait; the later ones
// just empty what is already there.
bool NetPeerUDP::ReceivePhase(int waitMs) {
  bool any = false;
  // One byte more than a peer takes, so that the size the socket reports tells a longer one.
  static thread_local uint8_t buffer[kMaxDatagramBytes + 1];
  for (int i = 0; i < kDatagramsPerPhase && running_; i++) {
    int s;
    {
      // The lock covers only the copy of the socket number, so a poll of up to 5 ms does not hold
      // up senders or Close.
      platform::ScopedCriticalSection hold(lock_);
      s = socket_;
    }
    if (s < 0 || udp::UdpPoll(s, i == 0 ? waitMs : 0) <= 0) break;
    NetAddress from{0, 0};
    int error = 0;
    const int n = udp::UdpReceiveFrom(s, buffer, sizeof buffer - 1, &from.ip, &from.port, &error);
    if (n < 0) {
      // Poll can announce a datagram that is gone by the time it is read; that is no error and is
      // not logged.
      if (error == udp::kWsaEWouldBlock) break;
      LogReceiveError(n, nullptr, from, error);
      if (error == udp::kWsaEConnReset) {
        platform::ScopedCriticalSection hold(lock_);
        if (RecreateSocketLocked()) TransportLog("Pe(%u):rec(%x)", id_, unsigned(socket_));
      }
      break;
    }
    any = true;
    HandleDatagram(buffer, n, from);
  }
  return any;
}

// Sends up to 3 packets and tells whether one went. The control channel is asked first for each
// packet, the others only when it has nothing to send. The lock is held throughout and the
// channels are called under it, in the order peer lock, then channel lock.
bool NetPeerUDP::SendPhase(uint64_t& burstStart) {
  bool any = false;
  platform::ScopedCriticalSection hold(lock_);
  // A copy: a message's sent callback may close channels (or the peer) meanwhile.
  std::vector<std::pair<uint64_t, Ref<NetChannelBasic>>> channels(channels_.begin(), channels_.end());
  const Ref<NetChannelBasic> control = control_;
  NetQueueStats stats;
  // Sums the queues of all registered channels into one record before the first send, so each
  // channel's turn is judged against the whole peer's load.
  for (auto& [key, channel] : channels) channel->CountQueues(&stats);
  for (int i = 0; i < kPacketsPerPhase; i++) {
    bool sent = control && SendNextPacket(*control, &stats, burstStart);
    if (!sent && !channels.empty()) {
      // Round robin that resumes after the last sender; it needs the copy in ascending key order.
      // Example: with keys 10, 20, 30 and lastSender_ 20, start is 2 and the order is 30, 10, 20.
      // After 30, start is 3 and wraps to 10.
      size_t start = 0;
      while (start < channels.size() && channels[start].first <= lastSender_) start++;
      for (size_t k = 0; k < channels.size() && !sent; k++) {
        auto& [key, channel] = channels[(start + k) % channels.size()];
        if (SendNextPacket(*channel, &stats, burstStart)) {
          sent = true;
          lastSender_ = key;
        }
      }
    }
    // No channel had a packet to send, so further rounds would only repeat the search.
    if (!sent) break;
    any = true;
  }
  return any;
}

// A cycle that moved something is followed by one that does not wait; after an idle one the
// receive poll waits up to 5 ms. A datagram ends that wait early, but a message queued meanwhile
// goes out only after it.
void NetPeerUDP::Run() {
  TransportLog("Pe(%u):list(%u)", id_, port_);
  bool worked = true;
  uint64_t burstStart = 0;
  for (uint32_t cycle = 1; running_; cycle++) {
    const bool received = ReceivePhase(worked ? 0 : kIdleWaitMs);
    // Here `worked` still speaks of the previous cycle, so this must stay above its update.
    if (!worked) burstStart = 0;  // the first packet after an idle wait opens a burst
    const bool sent = SendPhase(burstStart);
    worked = received || sent;
    // Maintenance runs every 40 cycles and heartbeats every 400, about 200 ms and 2 s when idle.
    // The inner test works because 400 is a multiple of 40.
    if (cycle % kMaintainCycles == 0) {
      // References are gathered under the lock and used after it, so maintenance does not block
      // the peer and no channel vanishes during it.
      std::vector<Ref<NetChannelBasic>> all;
      {
        platform::ScopedCriticalSection hold(lock_);
        for (auto& [key, channel] : channels_) all.push_back(channel);
        if (control_) all.push_back(control_);
      }
      for (auto& channel : all) channel->Maintain();
      if (cycle % (10 * kMaintainCycles) == 0) {
        for (auto& channel : all)
          if (!channel->IsControl()) channel->Heartbeat(0);
      }
    }
  }
  TransportLog("Pe(%u):stopl(%u)", id_, port_);
}

// ---------------------------------------------------------------------------------------------
// The factory and the pool

namespace {
std::atomic<int> gSocketLayerStarts{0};
}

// Counts the users of the socket layer; only a start from zero writes the log line.
bool StartWinsock() {
  if (gSocketLayerStarts.fetch_add(1) == 0) {
    const float v = GTransportConfig.winsockVersion;
    const unsigned major = unsigned(v);
    // Rounded, not truncated: 2.1 as a float is slightly below 2.1, so the product is about
    // 0.999999 and truncation would give minor version 0.
    const unsigned minor = unsigned(std::lround((v - float(major)) * 10.0f));
    TransportLog("Fac:start(%u.%u,%u.%u,'%s','%s',%u,%u)", major, minor, 2u, 2u, "BSD sockets", "Running", 1024u,
                 unsigned(udp::UdpMaxMessageSize()));
  }
  return true;
}

void StopWinsock() {
  // An extra stop at zero leaves the count alone. Once it is back at zero, the next start logs
  // again.
  if (gSocketLayerStarts.load() > 0) gSocketLayerStarts.fetch_sub(1);
}

PeerChannelFactoryUDP::PeerChannelFactoryUDP() { StartWinsock(); }
PeerChannelFactoryUDP::~PeerChannelFactoryUDP() { StopWinsock(); }

Ref<NetChannelBasic> PeerChannelFactoryUDP::NewChannel(bool control) { return new NetChannelBasic(control); }

// Tries the ports in ascending set order on one socket and takes the first that binds. On success
// the new peer owns the socket; the failure paths after opening it close it here. INT_MAX marks
// the end of the set, so an empty set gives null before a socket is opened.
Ref<NetPeerUDP> PeerChannelFactoryUDP::NewPeer(NetPool* pool, const BitMask& ports, RawPacketHook hook) {
  if (ports.FirstSet() == INT_MAX) return nullptr;
  int error = 0;
  const int s = udp::UdpOpen(&error);
  if (s < 0) {
    TransportLog("Fac:cp: socket() failed with error %d", error);
    return nullptr;
  }
  if (!udp::UdpSetBroadcast(s, true, &error)) {
    TransportLog("Fac:cp: setsockopt(SO_BROADCAST) failed with error %d", error);
    udp::UdpClose(s);
    return nullptr;
  }
  udp::UdpSetReceiveBuffer(s, int(GTransportConfig.rcvBufSize), nullptr);
  const int maxMessage = udp::UdpMaxMessageSize();
  const int receiveBuffer = udp::UdpGetReceiveBuffer(s);
  const int sendBuffer = udp::UdpGetSendBuffer(s);
  if (receiveBuffer < 0) TransportLog("Fac:cp: getsockopt(SO_RCVBUF) failed with error %d", udp::kWsaEInval);
  if (sendBuffer < 0) TransportLog("Fac:cp: getsockopt(SO_SNDBUF) failed with error %d", udp::kWsaEInval);
  const uint32_t bindIp = BindAddress();
  for (int p = ports.FirstSet(); p != INT_MAX; p = ports.NextSet(p)) {
    if (p < 0 || p > 65535) continue;
    if (!udp::UdpBind(s, bindIp, uint16_t(p), &error)) continue;
    // Port 0 asks the system for a free one.
    const uint16_t bound = p == 0 ? udp::UdpLocalPort(s) : uint16_t(p);
    if (bound == 0) continue;
    TransportLog("Fac:cp(%d,%u,%d,%d)", int(bound), unsigned(maxMessage), receiveBuffer, sendBuffer);
    TransportLog("Fac:cp(%d,%d,%u,'%s')", 1, 2, unsigned(maxMessage), "UDP/IP");
    return new NetPeerUDP(pool, s, bound, bindIp, hook);
  }
  udp::UdpClose(s);
  TransportLog("Fac:cp: no free ports are available!");
  return nullptr;
}

// The ports are copied, so the caller's set need not outlive the call. Without ports the pool's
// own set stays empty, and createPeer must then be given one.
NetPool::NetPool(PeerChannelFactoryUDP* factory, const BitMask* ports) : factory_(factory) {
  if (ports) {
    for (int p = ports->FirstSet(); p != INT_MAX; p = ports->NextSet(p)) ports_.Set(p);
  }
}

NetPool::~NetPool() {
  std::map<uint16_t, Ref<NetPeerUDP>> peers;
  {
    platform::ScopedCriticalSection hold(lock_);
    // The peers are moved out so that they are closed without the pool lock: each Close waits for
    // a thread.
    peers.swap(peers_);
    channels_.clear();
  }
  for (auto& [port, peer] : peers) peer->Close();
}

Ref<NetPeerUDP> NetPool::createPeer(const BitMask* ports, RawPacketHook hook) {
  if (!factory_) return nullptr;
  Ref<NetPeerUDP> peer = factory_->NewPeer(this, ports ? *ports : ports_, hook);
  if (!peer) return nullptr;
  platform::ScopedCriticalSection hold(lock_);
  // Filed under the port really bound, which differs from the one requested when that was 0.
  peers_[peer->GetPort()] = peer;
  return peer;
}

Ref<NetPeerUDP> NetPool::FindPeer(uint16_t port) {
  platform::ScopedCriticalSection hold(lock_);
  auto it = peers_.find(port);
  return it == peers_.end() ? Ref<NetPeerUDP>() : it->second;
}

// Closes first and takes the pool lock afterwards. The local reference keeps the peer alive when
// the map gives up the last other one.
void NetPool::DestroyPeer(NetPeerUDP* peer) {
  if (!peer) return;
  Ref<NetPeerUDP> keep(peer);
  peer->Close();
  platform::ScopedCriticalSection hold(lock_);
  auto it = peers_.find(peer->GetPort());
  if (it != peers_.end() && it->second.GetRef() == peer) peers_.erase(it);
  // Drops all channels that are no longer open, whichever peer they used, so the pool does not
  // keep closed ones alive.
  for (auto c = channels_.begin(); c != channels_.end();) {
    if (!c->second->IsOpen()) c = channels_.erase(c);
    else ++c;
  }
}

// Without a given peer the one with the lowest port is used, the first in the map. A channel whose
// Open returns anything but 1 is closed and not filed.
Ref<NetChannelBasic> NetPool::createChannel(const NetAddress& address, NetPeerUDP* peer) {
  Ref<NetPeerUDP> target(peer);
  if (!target) {
    platform::ScopedCriticalSection hold(lock_);
    if (!peers_.empty()) target = peers_.begin()->second;
  }
  if (!target || !factory_) return nullptr;
  Ref<NetChannelBasic> channel = factory_->NewChannel(false);
  if (channel->Open(target, address) != 1) {
    channel->Close();
    return nullptr;
  }
  platform::ScopedCriticalSection hold(lock_);
  // The key is the remote address alone: a second channel to the same address, even over another
  // peer, takes the first one's place in the pool.
  channels_[AddressKey(address)] = channel;
  return channel;
}

Ref<NetChannelBasic> NetPool::FindChannel(const NetAddress& address) {
  platform::ScopedCriticalSection hold(lock_);
  auto it = channels_.find(AddressKey(address));
  return it == channels_.end() ? Ref<NetChannelBasic>() : it->second;
}

Ref<NetChannelBasic> NetPool::GetControlChannel() {
  platform::ScopedCriticalSection hold(lock_);
  return peers_.empty() ? Ref<NetChannelBasic>() : Ref<NetChannelBasic>(peers_.begin()->second->GetControlChannel());
}

void NetPool::DestroyChannel(NetChannelBasic* channel) {
  if (!channel) return;
  Ref<NetChannelBasic> keep(channel);
  channel->Close();
  platform::ScopedCriticalSection hold(lock_);
  auto it = channels_.find(AddressKey(channel->GetRemoteAddress()));
  // Erased only if the entry is this very channel, since a newer one may be filed under the same
  // address.
  if (it != channels_.end() && it->second.GetRef() == channel) channels_.erase(it);
}

// ---------------------------------------------------------------------------------------------
// The process's transport objects

namespace {

struct TransportGlobals {
  Ref<NetPool> pool;
  Ref<NetPeerUDP> client;
  Ref<NetPeerUDP> server;
};

TransportGlobals& Globals() {
  static TransportGlobals* globals = new TransportGlobals;  // outlives the threads at exit
  return *globals;
}

// Makes the peer on first use. If no port can be bound the slot stays empty and the next call
// tries again. The slot holds the reference behind the returned pointer, until ShutdownTransport
// clears it.
NetPeerUDP* GetPeer(Ref<NetPeerUDP>& slot, bool server) {
  platform::ScopedCriticalSection hold(GlobalTransportLock());
  if (!slot) {
    // GetNetPool takes the global lock again on this thread, so that lock must allow re-entry.
    NetPool* pool = GetNetPool();
    BitMaskMTS ports;
    BuildPeerPortSet(ports, server);
    slot = pool->createPeer(&ports, &PeerRawPacketHook);
    // The client peer's control channel takes the answers to enumeration requests; the server
    // peer's gets the server's control handler when a server is made on it.
    if (slot && !server) slot->GetControlChannel()->SetReceiveCallback(&NetSessionEnum::ReplyHandler, nullptr);
  }
  return slot;
}

// Hosting makes its transport server through the application's CDPInitServer.
[[maybe_unused]] const bool gServerCreatorInstalled = (SetTransportServerCreator(&CreateSessionTransportServer), true);

}  // namespace

// Built at the first call, so it can be used during static initialisation, and not deleted, so
// threads still running at exit can lock it.
platform::CriticalSection& GlobalTransportLock() {
  static platform::CriticalSection* lock = new platform::CriticalSection;
  return *lock;
}

platform::CriticalSection& MatchmakingLock() {
  static platform::CriticalSection* lock = new platform::CriticalSection;
  return *lock;
}

NetPool* GetNetPool() {
  platform::ScopedCriticalSection hold(GlobalTransportLock());
  TransportGlobals& g = Globals();
  if (!g.pool) g.pool = new NetPool(new PeerChannelFactoryUDP);
  return g.pool;
}

NetPeerUDP* GetClientPeer() { return GetPeer(Globals().client, false); }
NetPeerUDP* GetServerPeer() { return GetPeer(Globals().server, true); }

// Unlike GetClientPeer, this does not create the peer; it gives 0 while there is none.
uint32_t GetClientPeerId() {
  platform::ScopedCriticalSection hold(GlobalTransportLock());
  return Globals().client ? Globals().client->GetId() : 0;
}

uint32_t GetServerPeerId() {
  platform::ScopedCriticalSection hold(GlobalTransportLock());
  return Globals().server ? Globals().server->GetId() : 0;
}

// Offers 15 ports, 12 apart. With Port 1000 the server tries 1000, 1012 .. 1168 and the client
// 1002, 1014 .. 1170; the offset of 2 keeps the two sets apart.
void BuildPeerPortSet(BitMask& ports, bool server) {
  const int base = server ? GStartupOptions.Port : GStartupOptions.Port + 2;
  // With a pid file the server gets its exact port or none: no other port is tried.
  if (server && !GStartupOptions.PidFile.empty()) {
    ports.Set(base);
    return;
  }
  for (int i = 0; i < 15; i++) ports.Set(base + 12 * i);
}

namespace {
// Atomic because the peers' receive threads read it while another thread may set it.
std::atomic<bool> gQueryReportActive{false};
}  // namespace

void SetQueryReportActive(bool active) { gQueryReportActive = active; }

// Runs on a peer's receive thread, outside the peer lock. True means the datagram was taken; false
// makes the peer count and log it as rejected.
bool PeerRawPacketHook(const uint8_t* bytes, int size, const NetAddress& from) {
  // Negotiation datagrams on a game socket go to the matchmaking client.
  if (IsNatNegotiationDatagram(bytes, size)) {
    platform::ScopedCriticalSection hold(MatchmakingLock());
    return NatNegotiationProcessPacket(bytes, size, from);
  }
  // While reporting is off, these datagrams fall through and are refused. The size test guards the
  // two byte reads.
  if (gQueryReportActive && size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFD) {
    SessionReporterProcessPacket(nullptr, bytes, size, from);
    return true;
  }
  return false;
}

// Destroys the peers before the pool that lists them. The global lock is held while each peer's
// thread is waited for, so nothing on those threads may wait for this lock. A later GetClientPeer
// or GetServerPeer builds everything anew.
void ShutdownTransport() {
  platform::ScopedCriticalSection hold(GlobalTransportLock());
  TransportGlobals& g = Globals();
  for (Ref<NetPeerUDP>* slot : {&g.client, &g.server}) {
    if (!*slot) continue;
    if (g.pool) g.pool->DestroyPeer(*slot);
    else (*slot)->Close();
    *slot = nullptr;
  }
  g.pool = nullptr;
}

bool ResolveAddress(NetAddress& out, const char* host, uint16_t port) {
  // A null or empty host gives the broadcast address. If resolving fails, `out` is left unchanged.
  uint32_t ip = 0xFFFFFFFFu;
  if (host && *host && !udp::ResolveIpv4(host, ip)) return false;
  out = NetAddress{ip, port};
  return true;
}

bool GetLocalHostName(char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  std::string name;
  if (!udp::LocalHostName(name)) return false;
  // A name longer than the buffer is cut, still ends in a zero byte, and the result is true all
  // the same.
  std::snprintf(buffer, size, "%s", name.c_str());
  return true;
}
