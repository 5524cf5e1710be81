/*
 * Runs the client end of a session: it resolves or negotiates the server's address, opens a
 * channel to it, repeats the connect request until an answer comes and then carries game messages
 * both ways. Packets enter through ReceiveHandler, which splits control messages, handled at once,
 * from game messages, queued by serial until ProcessReceived hands them to the user. Reports on
 * plain messages take a similar path from SentRecorder to ProcessSentNotifications. lock_ guards
 * the channel, the answer, the termination state and the sent list, while receive_ guards the
 * incoming queue and the fragments. Where the global transport lock is needed too, it is taken
 * before lock_.
 */
#include "net/transport/net_client.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/diagnostics/progress.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/matchmaking/nat_negotiation.hpp"
#include "net/transport/net_channel.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/transport_config.hpp"
#include "platform/net/udp_socket.hpp"

// The connect request, 186 bytes:
//   0   u32      MAGIC_ASK
//   4   u32      session magic
//   8   char[40] player name, NUL-terminated
//   48  char[40] password, NUL-terminated
//   88  char[80] mod text, NUL-terminated
//   168 u32      version
//   172 u32      required version of the server
//   176 u32      build number
//   180 u8       bit 0: the local client of the hosting machine
//   181 u8       0
//   182 u32      proposed player id

namespace {

constexpr uint64_t kClientSecond = 1000000;
// Against the 8 s limit this gives about four requests, near 0, 2, 4 and 6 s.
constexpr uint64_t kResendEvery = 2 * kClientSecond;
constexpr uint64_t kAnswerLimit = 8 * kClientSecond;
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kLeaveWaitMs = 500;
constexpr uint64_t kPlainExpiry = 800000;
constexpr size_t kMaxReasonText = 511;

// Atomic, because ReceiveHandler compares it on the receiving thread without taking the global
// lock.
std::atomic<NetClient*> gCurrentClient{nullptr};

// Reads a little-endian word byte by byte, so p needs no alignment: 01 02 00 00 is 513. PutWord is
// its inverse and relies on the same freedom for the player id at offset 182.
uint32_t Word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Writes no terminator, so the field must be zeroed beforehand. At most room - 1 bytes are copied:
// a 45-character name in a 40-byte field keeps 39 and the final zero. A null text leaves the field
// empty.
void PutText(uint8_t* p, const char* text, size_t room) {
  if (!text) return;
  const size_t n = std::min(std::strlen(text), room - 1);
  std::memcpy(p, text, n);
}

// "host[:port]" into an address; an empty host is the broadcast address.
bool ResolveServer(const std::string& text, int defaultPort, NetAddress& out) {
  std::string host = text;
  int port = defaultPort;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    // At most five digits keeps atoi from overflowing; a value such as 70000 still passes here and
    // is refused by the range test below.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::atoi(digits.c_str());
  }
  if (port < 0 || port > 65535) return false;
  uint32_t ip = 0xFFFFFFFFu;
  if (!host.empty() && !platform::net::ResolveIpv4(host.c_str(), ip)) return false;
  out = NetAddress{ip, uint16_t(port)};
  return true;
}

double Seconds(uint64_t micros) { return micros / 1e6; }

constexpr uint64_t kNegotiationLimit = 30 * kClientSecond;
constexpr uint32_t kNegotiationPollMs = 5;

struct NegotiationOutcome {
  int result = -1;
  NetAddress peer{0, 0};
};

void NegotiationDone(int result, int, const NetAddress& peer, void* userData) {
  auto* outcome = static_cast<NegotiationOutcome*>(userData);
  outcome->result = result;
  outcome->peer = peer;
}

// "host[:port]#cookie": the cookie and the host part; false when the cookie is no number.
bool SplitNegotiated(const std::string& text, std::string& host, uint32_t& cookie) {
  // The caller has already found a '#' in the text. "host:2302#77" yields the host part
  // "host:2302" and the cookie 77.
  const size_t hash = text.rfind('#');
  const std::string digits = text.substr(hash + 1);
  if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
  // Ten digits can exceed 32 bits, so the value is parsed wider and tested: 4294967296 is refused
  // rather than cut to 0.
  if (value > 0xFFFFFFFFull) return false;
  cookie = uint32_t(value);
  host = text.substr(0, hash);
  return true;
}

// Negotiates with the other side of `cookie` on the peer's socket; 0 and the address to
// connect to, else the negotiation's result (4 cancelled, 2 out of time).
int Negotiate(NetPeerUDP& peer, uint32_t cookie, NetCancelCallback cancel, NetAddress& out) {
  // The negotiation holds a pointer to this local, so it has to be over before the function
  // returns; giving up therefore cancels it first.
  NegotiationOutcome outcome;
  int begun;
  {
    platform::ScopedCriticalSection hold(MatchmakingLock());
    begun = NNBeginNegotiationWithSocket(peer.GetSocket(), cookie, 0, nullptr, &NegotiationDone, &outcome);
  }
  if (begun != 0) {
    ReportMessage("  NAT Negotiation failed (NNBeginNegotiationWithSocket) - error %d", begun);
    return -1;
  }
  const uint64_t start = GetTimeMicros();
  // -1 means still running, both here and in outcome.
  int result = -1;
  for (;;) {
    {
      platform::ScopedCriticalSection hold(MatchmakingLock());
      NNThink();
      result = outcome.result;
      // The callback returns false to stop; a null one cannot cancel. It runs under the
      // matchmaking lock, so it should return quickly. A result that NNThink has just delivered
      // wins over both the cancel and the time limit.
      if (result == -1 && cancel && !cancel()) result = 4;
      else if (result == -1 && GetTimeMicros() - start > kNegotiationLimit) result = 2;
      // Only this negotiation ends here; others of the process run on.
      if (result == 4 || result == 2) NNCancelNegotiation(cookie, 0);
    }
    if (result != -1) break;
    // Sleeps with the matchmaking lock released, so that other users of the service get their
    // turn.
    TransportSleep(kNegotiationPollMs);
  }
  if (result != 0) ReportMessage("  NAT Negotiation failed (NNThink - result %d)", result);
  out = outcome.peer;
  return result;
}

}  // namespace

NetClient::NetClient(NetPeerUDP* peer) : peer_(peer) { SetCurrentClient(this); }

NetClient::~NetClient() {
  Ref<NetChannelBasic> channel;
  {
    platform::ScopedCriticalSection hold(lock_);
    // Set before anything else, so that SentRecorder stops adding messages to a list that is about
    // to be cleared.
    terminating_ = true;
    channel = channel_;
    // A session that has already ended, by a kick or a noticed drop, gets no goodbye.
    if (!terminated_ && channel) {
      terminated_ = true;
      reason_ = 1;
      uint8_t leave[4];
      PutWord(leave, MAGIC_DESTROY_PLAYER);
      SendControl(leave, 4, MSG_CONTROL | MSG_URGENT);
    }
  }
  if (channel) TransportSleep(kLeaveWaitMs);  // time for the goodbye to leave
  // Another client may have taken over as the current one, and it must stay registered. Once this
  // client is no longer current, ReceiveHandler ignores its packets.
  if (GetCurrentClient() == this) SetCurrentClient(nullptr);
  ClearReceived();
  ClearSentNotifications();
  TransportLog("Ch(%u):~cli", channel ? channel->GetId() : 0u);
  {
    platform::ScopedCriticalSection hold(lock_);
    channel_ = nullptr;
  }
  // The channel is closed outside lock_: Close waits for a running callback, and that callback may
  // itself be waiting for lock_. After Close no callback can reach this object.
  if (channel) {
    if (pool_) pool_->DestroyChannel(channel);
    else channel->Close();
  }
  FreePoolMemory();
}

// The callers hold lock_. True means that the message was queued, not that it arrived.
bool NetClient::SendControl(const uint8_t* bytes, int size, uint16_t flags) {
  if (!channel_) return false;
  Ref<NetMessage> m = GNetMessagePool().newMessage(size, channel_);
  if (!m) return false;
  m->SetFlags(0, flags);
  m->setData(bytes, size);
  m->Send(true);
  return true;
}

// Sends the request and polls until HandleControlLocked stores an answer or the limit passes. The
// caller must have set answer_ to -1 first. This blocks the calling thread for up to about 8 s,
// refreshing the progress display between polls.
int NetClient::AwaitAnswer(const std::vector<uint8_t>& request, uint16_t flags, uint64_t& took) {
  const uint64_t start = GetTimeMicros();
  uint64_t lastSend = 0;
  bool first = true;
  for (;;) {
    const uint64_t now = GetTimeMicros();
    {
      platform::ScopedCriticalSection hold(lock_);
      if (answer_ != -1) break;
      if (now - start >= kAnswerLimit) break;
      if (first || now - lastSend >= kResendEvery) {
        SendControl(request.data(), int(request.size()), flags);
        lastSend = now;
        first = false;
      }
    }
    TransportSleep(kPollMs);
    ProgressRefresh();
  }
  took = GetTimeMicros() - start;
  // Read afresh, so an answer that came just after the time limit still counts; -1 means that none
  // came.
  platform::ScopedCriticalSection hold(lock_);
  return answer_;
}

// Blocks until the server answers or a step fails. port is the default on entry and, after any
// answer, the port the channel ended up with. The channel stays in place even after a refusal or a
// timeout, so a second Init on the same object fails at the channel test.
int NetClient::Init(const char* address, const char* password, bool local, int& port, const char* player,
                    const NetClientVersion& version, uint32_t magic, NetCancelCallback cancel) {
  TransportLog("Cli(%s,%d)", address && *address ? address : "none", port);
  NetPeerUDP* peer = peer_ ? peer_ : GetClientPeer();
  if (!peer || !peer->GetPool()) return ConnectFailed;
  NetAddress server;
  std::string text = address ? address : "";
  if (text.empty()) {
    char loop[32];
    std::snprintf(loop, sizeof loop, "127.0.0.1:%d", port);
    text = loop;
  }
  const bool negotiated = text.find('#') != std::string::npos;
  if (negotiated) {
    // The other side is found through the service; its address replaces the one given (whose
    // port, when given, is the port argument's).
    std::string host;
    uint32_t cookie = 0;
    if (!SplitNegotiated(text, host, cookie)) return ConnectFailed;
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos) port = std::atoi(host.c_str() + colon + 1);
    {
      platform::ScopedCriticalSection hold(lock_);
      // Spares a negotiation that could not be used. The lock is released while negotiating, so
      // the test is repeated below.
      if (channel_) return ConnectFailed;
    }
    if (Negotiate(*peer, cookie, cancel, server) != 0) return ConnectFailed;
  }
  {
    platform::ScopedCriticalSection global(GlobalTransportLock());
    {
      platform::ScopedCriticalSection hold(lock_);
      if (channel_) return ConnectFailed;
      // The session state is reset before the channel exists, so that a kick arriving on the new
      // channel is not wiped out again.
      magic_ = magic;
      terminated_ = false;
      reason_ = 9;
    }
    if (!negotiated && !ResolveServer(text, port, server)) return ConnectFailed;
    // Made without the client lock: the peer's thread takes the client lock in the callbacks
    // it runs while it holds the peer lock.
    pool_ = peer->GetPool();
    Ref<NetChannelBasic> channel = pool_->createChannel(server, peer);
    if (!channel) return ConnectFailed;
    channel->SetReceiveCallback(&NetClient::ReceiveHandler, this);
    platform::ScopedCriticalSection hold(lock_);
    channel_ = channel;
    local_ = local;
    // Must be -1 before the first request leaves, because HandleControlLocked accepts an answer
    // only in that state.
    answer_ = -1;
  }
  // The zero fill supplies the text terminators and the unused byte 181.
  std::vector<uint8_t> request(kConnectRequestBytes, 0);
  PutWord(&request[0], MAGIC_ASK);
  PutWord(&request[4], magic);
  PutText(&request[8], player, 40);
  PutText(&request[48], password, 40);
  PutText(&request[88], version.modText.c_str(), 80);
  PutWord(&request[168], version.version);
  PutWord(&request[172], version.requiredVersion);
  PutWord(&request[176], kClientBuild);
  request[180] = local ? 1 : 0;
  // The low 31 bits of the clock plus 20, so a proposal is never below 20. It is only a
  // suggestion: playerId_ comes from the server's answer.
  const uint32_t proposed = uint32_t(GetTimeMicros() & 0x7FFFFFFF) + 20;
  PutWord(&request[182], proposed);
  {
    char text[32];
    TransportLog("Ch(%u):cli(%s,'%s',%d,%d)", channel_->GetId(), FormatNetAddress(server, text, sizeof text),
                 player ? player : "", local ? 1 : 0, int(proposed));
  }
  uint64_t took = 0;
  const int answer = AwaitAnswer(request, MSG_CONTROL | MSG_PEER_CONTROL, took);
  if (answer != -1) {
    // Sent after a refusal as well as an acceptance; it is skipped only when nobody answered.
    channel_->Heartbeat(0);
    port = channel_->GetRemoteAddress().port;
  }
  TransportLog("Ch(%u):cli(%s,%.3f,%d)", channel_->GetId(), answer == ConnectAccepted ? "connected" : "failed",
               Seconds(took), int(GetPlayerId()));
  return answer == -1 ? ConnectFailed : answer;
}

// Asks the server to take this player back on the existing channel, so it needs an earlier Init
// that created one. The request carries only the magic and the player id, and the answer may
// replace that id.
int NetClient::Reconnect() {
  {
    platform::ScopedCriticalSection hold(lock_);
    if (!channel_) return ConnectFailed;
    answer_ = -1;
  }
  std::vector<uint8_t> request(8);
  PutWord(&request[0], MAGIC_RECONNECT);
  PutWord(&request[4], GetPlayerId());
  uint64_t took = 0;
  const int answer = AwaitAnswer(request, MSG_CONTROL | MSG_PEER_CONTROL, took);
  if (answer != -1) channel_->Heartbeat(0);
  TransportLog("Ch(%u):cli-re(%s,%.3f,%d)", channel_->GetId(), answer == ConnectAccepted ? "reconnected" : "failed",
               Seconds(took), int(GetPlayerId()));
  return answer == -1 ? ConnectFailed : answer;
}

uint32_t NetClient::GetPlayerId() {
  platform::ScopedCriticalSection hold(lock_);
  return playerId_;
}

// ---------------------------------------------------------------------------------------------
// Receiving

int NetClient::ReceiveHandler(NetMessage* message, int event, void* context) {
  auto* self = static_cast<NetClient*>(context);
  // The context is compared as a pointer before it is used, so events for a client that is no
  // longer current touch none of its members.
  if (event != MsgReceived || !message || GetCurrentClient() != self) return MsgNoMoreEvents;
  // Noted before the filters below, so empty and voice packets also count as signs of life.
  self->lastReceived_ = message->GetTime();
  const uint16_t flags = message->GetFlags();
  if (message->GetDataLength() <= 0 || (flags & MSG_VOICE)) return MsgNoMoreEvents;
  if (!(flags & MSG_CONTROL)) {
    self->HandleGameMessage(Ref<NetMessage>(message));
  } else if (message->GetDataLength() >= 4) {
    platform::ScopedCriticalSection hold(self->lock_);
    self->HandleControlLocked(*message);
  }
  return MsgNoMoreEvents;
}

void NetClient::HandleGameMessage(const Ref<NetMessage>& message) {
  const unsigned channelId = message->GetOwner() ? message->GetOwner()->GetId() : 0u;
  // Uses receive_ and not lock_, so queueing a message does not wait for a thread that is busy in
  // SendMsg.
  platform::ScopedCriticalSection hold(receive_);
  Ref<NetMessage> whole = message;
  if (message->GetFlags() & MSG_FRAGMENT) {
    int64_t total = 0;
    const NetFragmentCollector::Result result =
        fragments_.Add(message, int64_t(GTransportConfig.maxMergedBytes), whole, total);
    if (result == NetFragmentCollector::TooLong) {
      TransportLog("Ch(%u):rMerC too long(%lld)", channelId, static_cast<long long>(total));
      return;
    }
    // Fragments are still missing; the collector keeps this one, and the last to arrive yields the
    // merged message in whole.
    if (result != NetFragmentCollector::Complete) return;
    TransportLog("Ch(%u):rMerC(%u,%u,%x,%x)", channelId, unsigned(total), whole->GetSerial(),
                 unsigned(whole->GetFlags()), whole->GetSequence());
  }
  const uint32_t serial = whole->GetSerial();
  // Finds the first waiting message whose serial is not smaller: with 5 and 8 queued, 7 goes
  // between them. The order covers only messages still waiting; a late one cannot overtake what
  // ProcessReceived has already taken.
  auto at = std::find_if(received_.begin(), received_.end(),
                         [serial](const Ref<NetMessage>& m) { return !(m->GetSerial() < serial); });
  received_.insert(at, whole);
}

void NetClient::HandleControlLocked(const NetMessage& message) {
  const uint8_t* p = message.GetData();
  const int n = message.GetDataLength();
  const uint32_t magic = Word(p);
  TransportLog("Ch(%u):rCtrlC(%u,%u,%04x,%x)", channel_ ? channel_->GetId() : 0u, unsigned(n), message.GetSerial(),
               unsigned(message.GetFlags()), magic);
  if (magic == MAGIC_KICK_OFF) {
    reasonText_.clear();
    // The default for a kick message too short to carry a reason.
    reason_ = 9;
    if (n >= 8) reason_ = int(Word(p + 4));
    if (n >= 12) {
      // The stated length is cut to the room limit and to the bytes really present: a 20-byte
      // message that claims 100 characters yields 8.
      const size_t length = std::min<size_t>({Word(p + 8), kMaxReasonText, size_t(n - 12)});
      reasonText_.assign(reinterpret_cast<const char*>(p + 12), length);
    }
    terminated_ = true;
  } else if (magic == MAGIC_ANSWER && n == 12) {
    // Repeated requests can draw several answers, and only the first one counts. Reconnect opens
    // the gate again by setting answer_ back to -1.
    if (answer_ == -1) {
      playerId_ = Word(p + 8);
      answer_ = int(Word(p + 4));
    }
  }
}

void NetClient::ProcessReceived(NetReceivedFunction function, void* context) {
  std::deque<Ref<NetMessage>> taken;
  {
    platform::ScopedCriticalSection hold(receive_);
    // Swapping the queue out lets the function run without the lock, so it may take its time or
    // call SendMsg. Messages that arrive meanwhile wait for the next call.
    taken.swap(received_);
  }
  for (const auto& m : taken) {
    if (function) function(m->GetData(), m->GetDataLength(), context);
  }
}

void NetClient::ClearReceived() {
  platform::ScopedCriticalSection hold(receive_);
  received_.clear();
  // Half-collected messages go too, or later fragments could complete one from before the
  // clearing.
  fragments_.Clear();
}

// ---------------------------------------------------------------------------------------------
// Sending

int NetClient::SentRecorder(NetMessage* message, int event, void* context) {
  (void)event;
  auto* self = static_cast<NetClient*>(context);
  platform::ScopedCriticalSection hold(self->lock_);
  if (!self->terminating_) self->sent_.push_back(Ref<NetMessage>(message));
  return MsgNoMoreEvents;
}

// Bit 0 of flags asks for a guaranteed message; bit 1 makes it urgent and is read only for
// guaranteed ones. With a payload limit of 1000, a guaranteed message of 1500 bytes is split,
// while a plain one is refused. Success means queued.
bool NetClient::SendMsg(const uint8_t* data, int size, uint32_t& sequence, int flags) {
  platform::ScopedCriticalSection hold(lock_);
  if (!channel_ || !data || size <= 0) return false;
  const int m = channel_->GetMaxPayload();
  const bool guaranteed = (flags & 1) != 0;
  const uint16_t urgent = (flags & 2) ? MSG_URGENT : 0;
  if (!guaranteed) {
    if (size > m) {
      TransportLog("Ch(%u):tooLargeC(%d,%x)", channel_->GetId(), size, unsigned(flags));
      ReportMessage("NetClient: trying to send too large non-guaranteed message (%d bytes long)", size);
      return false;
    }
    Ref<NetMessage> msg = GNetMessagePool().newMessage(size, channel_);
    if (!msg) return false;
    // Only plain messages register this callback here, so guaranteed ones do not turn up in
    // ProcessSentNotifications.
    msg->SetCallback(&NetClient::SentRecorder, MsgSent, this);
    msg->SetExpiry(kPlainExpiry);
    msg->setData(data, size);
    // The caller can match this number with the one ProcessSentNotifications reports later.
    sequence = msg->GetSequence();
    msg->Send(false);
    return true;
  }
  if (size <= m) {
    Ref<NetMessage> msg = GNetMessagePool().newMessage(size, channel_);
    if (!msg) return false;
    msg->SetFlags(0, uint16_t(MSG_VIM | urgent));
    msg->ChainAfterLast();
    msg->setData(data, size);
    sequence = msg->GetSequence();
    msg->Send(false);
    return true;
  }
  TransportLog("Ch(%u):sMerC(%d,%x)", channel_->GetId(), size, unsigned(flags));
  return SendGuaranteedFragments(channel_, data, size, m, urgent != 0, sequence, nullptr, nullptr);
}

void NetClient::ProcessSentNotifications(NetSentFunction function, void* context) {
  std::vector<Ref<NetMessage>> taken;
  {
    platform::ScopedCriticalSection hold(lock_);
    // As with received messages, the callbacks run without the lock. The boolean tells whether the
    // message really left or was given up.
    taken.swap(sent_);
  }
  for (const auto& m : taken) {
    if (function) function(m->GetSequence(), m->WasSent(), context);
  }
}

void NetClient::ClearSentNotifications() {
  platform::ScopedCriticalSection hold(lock_);
  sent_.clear();
}

// ---------------------------------------------------------------------------------------------
// State and queries

bool NetClient::IsSessionTerminated() {
  platform::ScopedCriticalSection hold(lock_);
  if (!channel_) return true;
  // A dropped link is noticed only when someone asks here. The hosting machine's own client is
  // exempt, so a pause in its traffic does not end its session. Once set, terminated_ stays until
  // the next Init, and the destructor then sends no goodbye.
  if (!local_ && channel_->IsDropped()) {
    reason_ = 0;
    terminated_ = true;
  }
  return terminated_;
}

int NetClient::GetTerminationReason() {
  platform::ScopedCriticalSection hold(lock_);
  return reason_;
}

std::string NetClient::GetTerminationText() {
  platform::ScopedCriticalSection hold(lock_);
  return reasonText_;
}

void NetClient::GetQueueStats(uint32_t& nonGuaranteed, uint32_t& nonGuaranteedBytes, uint32_t& guaranteed,
                              uint32_t& guaranteedBytes) {
  // Without a channel the caller gets zeros instead of untouched variables.
  nonGuaranteed = nonGuaranteedBytes = guaranteed = guaranteedBytes = 0;
  platform::ScopedCriticalSection hold(lock_);
  if (channel_) channel_->GetQueueStats(&nonGuaranteed, &nonGuaranteedBytes, &guaranteed, &guaranteedBytes);
}

bool NetClient::GetLatencyAndBandwidth(int& latencyMs, int& bandwidth) {
  platform::ScopedCriticalSection hold(lock_);
  if (!channel_) return false;
  // Microseconds become whole milliseconds, rounded down; the bandwidth is in bytes per second.
  latencyMs = int(channel_->GetLatency(nullptr, nullptr) / 1000);
  bandwidth = int(channel_->GetBandwidth(nullptr));
  return true;
}

void NetClient::ReloadConfig(const ParamEntry* entry) {
  TransportConfig config;
  ReadTransportConfig(config, entry);
  // The configuration is shared, not kept per client, and the flow control reads it at each step,
  // so running channels follow the new values.
  SetTransportConfig(config);
}

bool NetClient::GetLocalAddress(uint32_t& ip) {
  // Needs no channel, only a peer, so it also works before Init.
  NetPeerUDP* peer = peer_ ? peer_ : GetClientPeer();
  NetAddress local;
  if (!peer || !peer->GetLocalAddress(local)) return false;
  ip = local.ip;
  return true;
}

bool NetClient::GetServerAddress(uint32_t& ip, uint16_t& port) {
  platform::ScopedCriticalSection hold(lock_);
  if (!channel_) return false;
  const NetAddress a = channel_->GetRemoteAddress();
  ip = a.ip;
  port = a.port;
  return true;
}

float NetClient::GetTimeSinceLastArrival() {
  platform::ScopedCriticalSection hold(lock_);
  // With no channel there is no arrival to measure from, and a fixed one second is reported.
  if (!channel_) return 1;
  const uint64_t now = GetTimeMicros(), last = channel_->GetLastArrival();
  // The times are unsigned, and the receiving thread can record an arrival just after now was
  // read; without the test the difference would wrap.
  return last > now ? 0.0f : float((now - last) / 1e6);
}

float NetClient::GetTimeSinceLastReceived() {
  const uint64_t now = GetTimeMicros(), last = lastReceived_;
  return last > now ? 0.0f : float((now - last) / 1e6);
}

void NetClient::ResetLastReceived() { lastReceived_ = GetTimeMicros(); }

void NetClient::GetDiagnostics(char* buffer, int size) {
  if (!buffer || size <= 0) return;
  platform::ScopedCriticalSection hold(lock_);
  if (!channel_) {
    std::snprintf(buffer, size, "No NetChannel is connected to this NetClient");
    return;
  }
  FormatChannelDiagnostics(*channel_, buffer, size);
}

void FormatChannelDiagnostics(const NetChannelBasic& channel, char* buffer, int size) {
  uint64_t act = 0, minimum = 0;
  // Each call locks the channel separately, so the figures in one line may stem from slightly
  // different moments.
  const uint64_t latency = channel.GetLatency(&act, &minimum);
  NetBandwidthStats b;
  const uint32_t band = channel.GetBandwidth(&b);
  NetAckStats a;
  channel.GetAckStats(a);
  uint32_t ngCount = 0, ngBytes = 0, gCount = 0, gBytes = 0;
  channel.GetQueueStats(&ngCount, &ngBytes, &gCount, &gBytes);
  // 131072 bytes per second is one megabit. From nine of them upwards the rate is shown in
  // megabits, below that in kilobits: 32000 prints as 250K and 1310720 as 10M.
  const bool mega = band >= 1179648;
  const unsigned shown = mega ? (band + 65536) / 131072 : (band + 64) / 128;
  const double lostShare = a.windowSize ? 100.0 * a.lostCount / a.windowSize : 0.0;
  std::snprintf(buffer, size,
                "ping%4dms(%4u,%4u) BW%c%c%c%5d%cb(%4u,%4u,%4u) lost%4.1f%%(%3u) queue%4dB(%4d) ackWait%3u(%3.1f,%3.1f)",
                int(latency / 1000), unsigned(act / 1000), unsigned(minimum / 1000), char('c' + b.growthState),
                char('c' + b.latencyGrade), char('c' + b.lossGrade), int(shown), mega ? 'M' : 'K',
                (b.ackRate + 64) / 128, (b.goodAckBandwidth + 64) / 128, (b.sendRate + 64) / 128, lostShare,
                a.lostCount, int(ngBytes), int(gBytes), a.unacknowledged, Seconds(a.meanAge), Seconds(a.maxAge));
}

// The message pool is shared by the process, so this is not limited to this client's messages.
size_t NetClient::FreePoolMemory() { return GNetMessagePool().FreeAll(); }

// ---------------------------------------------------------------------------------------------
// The module

void SetCurrentClient(NetClient* client) {
  platform::ScopedCriticalSection global(GlobalTransportLock());
  if (client) GetNetPool();  // the client peer follows on the first Init
  gCurrentClient = client;
}

NetClient* GetCurrentClient() { return gCurrentClient.load(); }

NetClient* CreateNetClient(const ParamEntry* entry) {
  TransportConfig config;
  ReadTransportConfig(config, entry);
  // Set before the client is made, because its constructor already registers it as the current
  // client and asks for the net pool. The caller owns the returned object.
  SetTransportConfig(config);
  return new NetClient;
}
