/*
 * Carries messages between two channels in one process, exchanges raw datagrams over a UDP socket,
 * and turns signalled waitable objects into callbacks. A linked channel hands its packet straight
 * to its peer's Receive, so delivery and both sides' callbacks happen on the sender's thread. The
 * socket channel and the event dispatcher each run a thread, started at set-up and joined in the
 * destructor. Both channels release lock_ before they call a callback.
 */
#include "net/transport/direct_channel.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "app/startup_options.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/packet_crc.hpp"
#include "platform/net/udp_socket.hpp"
#include "platform/os/thread.hpp"

namespace udp = platform::net;

namespace {

// Init probes up to 15 ports in steps of 12: from 1003 it tries 1003, 1015 and so on up to 1171.
constexpr int kPeerToPeerTries = 15;
constexpr int kPeerToPeerStep = 12;
constexpr uint32_t kPeerToPeerIdleMs = 20;
constexpr size_t kPeerToPeerRead = 2048;

// The `ip=` address (kept in network byte order) in host order; 0: any address.
uint32_t PeerToPeerBindAddress() {
  const uint32_t n = GStartupOptions.BindAddress;
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(n);
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DirectChannel

DirectChannel::~DirectChannel() { Close(); }

// Links one direction only: the peer needs its own Link call before it can send back.
void DirectChannel::Link(DirectChannel* other) {
  if (!other) return;
  platform::ScopedCriticalSection hold(lock_);
  linked_ = true;
  other_ = other;
  nextSerial_ = 1;
}

bool DirectChannel::IsLinked() const {
  platform::ScopedCriticalSection hold(lock_);
  return linked_;
}

void DirectChannel::GetAddressText(char* buffer, int size) const {
  if (buffer && size > 0) std::snprintf(buffer, size, "local channel (DirectChannel)");
}

uint64_t DirectChannel::GetLatency(uint64_t* actLatency, uint64_t* minRTT) const {
  if (actLatency) *actLatency = 1;
  if (minRTT) *minRTT = 1;
  return 1;
}

uint32_t DirectChannel::GetBandwidth(NetBandwidthStats* stats) const {
  if (stats) *stats = NetBandwidthStats();
  return 10000000;
}

// The peer's Receive, with its callback, has finished by the time this side reports the message
// sent. Without a link the message is dropped with no callback; an oversized one is also logged,
// and neither uses up a serial.
void DirectChannel::Enqueue(NetMessage* message, bool) {
  if (!message) return;
  Ref<NetMessage> keep(message);
  Ref<DirectChannel> other;
  uint32_t serial = 0;
  {
    platform::ScopedCriticalSection hold(lock_);
    if (!linked_ || !other_) return;
    if (message->GetDataLength() > kDirectChannelPayload) {
      TransportLog(message->GetFlags() & MSG_VOICE ? "Ch(%u):BAD: Voice Packet Size Overflow!"
                                                   : "Ch(%u):BAD: Packet Size Overflow!",
                   id_);
      return;
    }
    other = other_;
    serial = nextSerial_++;
    if (nextSerial_ == 0) nextSerial_ = 1;
  }
  // lock_ is free from here on: two channels sending to each other at once would otherwise each
  // hold their own lock and wait for the other's.
  NetMessage& m = *message;
  const uint64_t now = GetTimeMicros();
  m.SetSerial(serial);
  m.expiry_ = 0;
  m.time_ = m.queueTime_ = now;
  m.previous_ = nullptr;
  m.state_ = MsgQueued;
  m.SetAckSerial(0);
  m.SetAckMask(0);
  m.SetWord20(0);
  uint8_t* h = m.GetHeader();
  // The checksum field, header bytes 4 to 7, must be zero while the CRC over the whole packet is
  // taken. The result goes in low byte first: 0x11223344 is stored as 44 33 22 11.
  std::memset(h + 4, 0, 4);
  const uint32_t crc = PacketCrc32(0, h, m.GetLength());
  for (int i = 0; i < 4; i++) h[4 + i] = uint8_t(crc >> (8 * i));
  other->Receive(h, m.GetLength(), NetAddress{0x7F000001u, 0});
  // The callback returns the next state it wants to hear of: if it answers MsgSent with
  // MsgAcknowledged, it is called again at once.
  if (m.callback_ && m.interest_ == MsgSent) m.interest_ = m.callback_(&m, MsgSent, m.context_);
  if (m.callback_ && m.interest_ == MsgAcknowledged) m.interest_ = m.callback_(&m, MsgAcknowledged, m.context_);
}

void DirectChannel::Receive(const uint8_t* bytes, int size, const NetAddress& source) {
  if (!bytes || size < int(kPacketHeaderBytes)) return;
  Ref<NetMessage> m;
  {
    platform::ScopedCriticalSection hold(lock_);
    m = GNetMessagePool().newMessage(size - int(kPacketHeaderBytes), this);
    if (!m) return;
    m->SetFromDatagram(bytes);
    ChooseCallback(*m);
    m->SetAddress(source);
    m->state_ = MsgReceived;
  }
  if (m->GetFlags() & MSG_ACK_ONLY) return;
  platform::ScopedCriticalSection running(callbackLock_);
  if (m->callback_) m->interest_ = m->callback_(m, MsgReceived, m->context_);
}

// Unlinks both ends. With A and B linked to each other, A.Close clears A and calls B.Close, which
// clears B and calls A.Close again; that finds linked_ false and returns, ending the recursion.
void DirectChannel::Close() {
  Ref<DirectChannel> other;
  {
    platform::ScopedCriticalSection hold(lock_);
    other = other_;
    other_ = nullptr;
    if (!linked_) return;
    linked_ = false;
  }
  if (other) other->Close();
}

// ---------------------------------------------------------------------------------------------
// PcPeerToPeerChannel

PcPeerToPeerChannel::~PcPeerToPeerChannel() {
  // The thread is joined before lock_ is taken, because Run needs that lock to finish its turn,
  // and before the socket closes, so that no receive uses a closed descriptor.
  stop_ = true;
  if (thread_.IsValid()) {
    WaitThread(thread_, nullptr);
    thread_ = SimpleThread();
  }
  platform::ScopedCriticalSection hold(lock_);
  receive_ = nullptr;
  idle_ = nullptr;
  if (socket_ >= 0) udp::UdpClose(socket_);
  socket_ = -1;
}

bool PcPeerToPeerChannel::Init(uint16_t port) {
  if (socket_ >= 0) return false;
  int error = 0;
  const int s = udp::UdpOpen(&error);
  if (s < 0) return false;
  // Our sockets are never connected, so a port-unreachable answer never turns into an error
  // on a later receive: nothing to switch off.
  bool bound = false;
  uint16_t at = port;
  for (int i = 0; i < kPeerToPeerTries && !bound; i++) {
    at = uint16_t(port + i * kPeerToPeerStep);
    bound = udp::UdpBind(s, PeerToPeerBindAddress(), at, &error);
  }
  // Run receives while holding lock_, so a blocking socket would hold up SendTo and the setters
  // until a packet came.
  if (!bound || !udp::UdpSetNonBlocking(s, true, &error)) {
    udp::UdpClose(s);
    return false;
  }
  {
    platform::ScopedCriticalSection hold(lock_);
    socket_ = s;
    receive_ = nullptr;
    idle_ = nullptr;
    port_ = at;
  }
  stop_ = false;
  if (!StartThread(&thread_, 64 * 1024, &PcPeerToPeerChannel::ThreadMain, this)) {
    platform::ScopedCriticalSection hold(lock_);
    udp::UdpClose(socket_);
    socket_ = -1;
    return false;
  }
  SetThreadPriorityLevel(thread_, 2);
  return true;
}

void PcPeerToPeerChannel::SetReceiveCallback(PeerToPeerReceive callback, void* context) {
  platform::ScopedCriticalSection hold(lock_);
  receive_ = callback;
  context_ = context;
}

// The idle callback is given the context set by SetReceiveCallback; there is one for both.
void PcPeerToPeerChannel::SetIdleCallback(PeerToPeerIdle callback) {
  platform::ScopedCriticalSection hold(lock_);
  idle_ = callback;
}

int PcPeerToPeerChannel::SendTo(const NetAddress& to, const uint8_t* bytes, int size) {
  if (!bytes || size < 0) return -1;
  platform::ScopedCriticalSection hold(lock_);
  if (socket_ < 0) return -1;
  int error = 0;
  return udp::UdpSendTo(socket_, bytes, size_t(size), to.ip, to.port, &error);
}

uint32_t PcPeerToPeerChannel::ThreadMain(void* self) {
  static_cast<PcPeerToPeerChannel*>(self)->Run();
  return 0;
}

// Each turn copies the callbacks under lock_ and calls them without it, so that a callback can
// send or replace callbacks. The idle callback runs every turn, after a packet as well as after an
// empty read.
void PcPeerToPeerChannel::Run() {
  uint8_t buffer[kPeerToPeerRead];
  while (!stop_) {
    int n = -1;
    NetAddress from{0, 0};
    PeerToPeerReceive receive = nullptr;
    PeerToPeerIdle idle = nullptr;
    void* context = nullptr;
    {
      platform::ScopedCriticalSection hold(lock_);
      int error = 0;
      if (socket_ >= 0) n = udp::UdpReceiveFrom(socket_, buffer, sizeof buffer, &from.ip, &from.port, &error);
      receive = receive_;
      idle = idle_;
      context = context_;
    }
    if (n <= 0) {
      platform::SleepMs(kPeerToPeerIdleMs);
    } else if (receive) {
      receive(buffer, std::min<int>(n, int(sizeof buffer)), from, context);
    }
    if (idle) idle(context);
  }
}

Ref<PcPeerToPeerChannel> CreatePeerToPeerChannel() {
  Ref<PcPeerToPeerChannel> channel = new PcPeerToPeerChannel;
  if (!channel->Init(uint16_t(GStartupOptions.Port + 3))) {
    ReportMessage("Peer to peer channel init failed");
    return Ref<PcPeerToPeerChannel>();
  }
  return channel;
}

// ---------------------------------------------------------------------------------------------
// EventToCallback

EventToCallback::EventToCallback() {
  // wake_ must stay the first handle: Run takes index 0 as the request to pause.
  handles_.push_back(&wake_);
  running_ = true;
  if (!StartThread(&thread_, 64 * 1024, &EventToCallback::ThreadMain, this)) {
    running_ = false;
    return;
  }
  SetThreadPriorityLevel(thread_, 2);
}

EventToCallback::~EventToCallback() {
  {
    platform::ScopedCriticalSection hold(outer_);
    if (running_) {
      running_ = false;
      // One release ends the wait on the handles, the other the pause that follows; Run then sees
      // running_ false.
      wake_.Release(2);
    }
  }
  if (thread_.IsValid()) WaitThread(thread_, nullptr);
}

uint32_t EventToCallback::ThreadMain(void* self) {
  static_cast<EventToCallback*>(self)->Run();
  return 0;
}

void EventToCallback::Run() {
  static std::atomic<bool> tooManyWritten{false}, failedWritten{false};
  platform::ScopedCriticalSection hold(waitLock_);
  while (running_) {
    if (handles_.size() > platform::kMaxWaitObjects && !tooManyWritten.exchange(true))
      TransportLog("EventToCallback: Too many VoN players involved!");
    const uint32_t n = uint32_t(std::min<size_t>(handles_.size(), platform::kMaxWaitObjects));
    const int index = platform::WaitForMultiple(handles_.data(), n, false, platform::INFINITE);
    if (index == 0) {
      waitLock_.Leave();
      platform::Wait(wake_, platform::INFINITE);
      waitLock_.Enter();
    } else if (index > 0 && uint32_t(index) < n) {
      platform::Waitable* object = handles_[size_t(index)];
      Entry entry{nullptr, nullptr, false};
      {
        platform::ScopedCriticalSection entries(entriesLock_);
        auto it = entries_.find(object);
        if (it != entries_.end()) entry = it->second;
      }
      if (entry.enabled && entry.callback) entry.callback(object, entry.context);
    } else if (!failedWritten.exchange(true)) {
      TransportLog("EventToCallback waiting failed!");
    }
  }
}

// Runs change while the thread is out of its wait. The first release signals index 0, on which the
// thread gives up waitLock_ and waits on wake_ again; the second lets it resume with the new
// handles. outer_ keeps the release pairs of two callers from mixing.
template <typename Change>
void EventToCallback::WithThreadPaused(Change change) {
  platform::ScopedCriticalSection hold(outer_);
  wake_.Release(1);
  waitLock_.Enter();
  change();
  waitLock_.Leave();
  wake_.Release(1);
}

void EventToCallback::Register(platform::Waitable* object, EventCallback callback, void* context, bool enabled) {
  if (!object) return;
  WithThreadPaused([&] {
    platform::ScopedCriticalSection entries(entriesLock_);
    auto it = entries_.find(object);
    // Registering an object again replaces its entry without adding a second handle, so Unregister
    // has just one to erase.
    if (it == entries_.end()) handles_.push_back(object);
    entries_[object] = Entry{callback, context, enabled};
  });
}

// When another thread calls this, the object's callback is no longer running on return, because
// Run calls it under waitLock_.
void EventToCallback::Unregister(platform::Waitable* object) {
  {
    platform::ScopedCriticalSection entries(entriesLock_);
    if (entries_.find(object) == entries_.end()) return;
  }
  WithThreadPaused([&] {
    platform::ScopedCriticalSection entries(entriesLock_);
    entries_.erase(object);
    handles_.erase(std::find(handles_.begin(), handles_.end(), object));
  });
}

// The handle list stays the same, so the thread is not paused; a callback whose entry Run has
// already copied may still run after disabling.
void EventToCallback::SetEnabled(platform::Waitable* object, bool enabled) {
  platform::ScopedCriticalSection hold(outer_);
  platform::ScopedCriticalSection entries(entriesLock_);
  auto it = entries_.find(object);
  if (it != entries_.end()) it->second.enabled = enabled;
}
