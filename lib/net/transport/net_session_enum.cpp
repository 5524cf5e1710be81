/*
 * Finds running sessions: small request packets go to a series of ports on a target, and the
 * servers that answer are kept in a list. StartEnum chooses the targets and Query sends and
 * remembers the requests; ReplyHandler passes an answer to HandleReply, which takes the ping from
 * the remembered request and makes or refreshes the slot of that address and port. GetSessions
 * then drops stale slots and hands out the rest. Answers go to the current enumerator, which Init
 * or StartEnum must have set. Locks nest as global transport lock, EnumUseLock, then the
 * enumerator's own lock_.
 */
#include "net/transport/net_session_enum.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/transport/net_channel.hpp"
#include "net/transport/net_client.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/net_server.hpp"
#include "net/transport/transport_config.hpp"

namespace {

// A target's port is the first of 15, spaced by 12: a target port of 2302 asks 2302, 2314 and so
// on up to 2470.
constexpr int kEnumPortSteps = 15;
constexpr int kEnumPortStep = 12;
constexpr uint64_t kEnumRecentMs = 3999;
constexpr uint64_t kEnumForgetMs = 15000;
constexpr size_t kEnumRequestsKept = 512;

std::atomic<NetSessionEnum*> gCurrentEnum{nullptr};
// Held while a reply is handled by the current enumerator and while it is unhooked, so an
// enumerator going away waits for the reply in hand. Taken after the global transport lock.
platform::CriticalSection& EnumUseLock() {
  static platform::CriticalSection lock;
  return lock;
}

uint32_t EnumWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A text field of `room` bytes, at most `most` characters, never past its first NUL.
std::string EnumText(const uint8_t* p, size_t room, size_t most) {
  // The sender need not have ended the field with a NUL, so the search stops at `room`. An 8-byte
  // field without one, read with `most` 7, gives its first 7 characters.
  const void* nul = std::memchr(p, 0, room);
  const size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : room;
  return std::string(reinterpret_cast<const char*>(p), std::min(n, most));
}

uint64_t NowMs() { return GetTimeMicros() / 1000; }

// "host[:port]" with `port` when the text has none; false when it does not resolve.
bool ResolveTarget(const std::string& text, int port, NetAddress& out) {
  std::string host = text;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    // At most five digits keeps atoi within int; a value such as 99999 still gets through here and
    // is refused by the range check below. "host:" with nothing after the colon is refused rather
    // than given the default port.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::atoi(digits.c_str());
  }
  if (host.empty() || port < 0 || port > 65535) return false;
  return ResolveAddress(out, host.c_str(), uint16_t(port));
}

}  // namespace

NetSessionEnum::NetSessionEnum(NetPeerUDP* peer) : peer_(peer) {
  // The handler gets no pointer to this object; it looks up the current enumerator at each reply.
  // The destructor can therefore leave the callback in place and just clear gCurrentEnum.
  if (peer_) peer_->GetControlChannel()->SetReceiveCallback(&NetSessionEnum::ReplyHandler, nullptr);
}

NetSessionEnum::~NetSessionEnum() {
  {
    platform::ScopedCriticalSection use(EnumUseLock());
    // Another enumerator may have become current since, and it must stay hooked.
    if (gCurrentEnum.load() == this) gCurrentEnum = nullptr;
  }
  platform::ScopedCriticalSection hold(lock_);
  sessions_.clear();
  requests_.clear();
}

bool NetSessionEnum::Init(uint32_t magic) {
  {
    platform::ScopedCriticalSection hold(lock_);
    magic_ = magic;
  }
  SetCurrentEnum(this);
  return true;
}

bool NetSessionEnum::IsEnumerating() {
  platform::ScopedCriticalSection hold(lock_);
  return enumerating_;
}

void NetSessionEnum::StopEnum() {
  platform::ScopedCriticalSection hold(lock_);
  enumerating_ = false;
}

uint32_t NetSessionEnum::GetRequestCount() {
  platform::ScopedCriticalSection hold(lock_);
  return requestCount_;
}

// True when some port of the target's series answered within the last 3999 ms. One such answer is
// enough for Query to skip the whole series: with target port 2302, a recent answer from 2326
// (2302 + 2 * 12) counts, one from 2327 does not.
bool NetSessionEnum::AnsweredLately(uint32_t ip, int port, uint64_t nowMs) {
  platform::ScopedCriticalSection hold(lock_);
  for (const Slot& s : sessions_) {
    const int p = s.port;
    if (s.ip != ip || p < port || p >= port + kEnumPortSteps * kEnumPortStep || (p - port) % kEnumPortStep != 0)
      continue;
    if (nowMs >= s.lastAnswerMs && nowMs - s.lastAnswerMs <= kEnumRecentMs) return true;
  }
  return false;
}

void NetSessionEnum::Query(NetPeerUDP& peer, const NetAddress& target) {
  if (AnsweredLately(target.ip, target.port, NowMs())) return;
  NetChannelBasic* control = peer.GetControlChannel();
  uint32_t magic;
  {
    platform::ScopedCriticalSection hold(lock_);
    magic = magic_;
  }
  for (int k = 0; k < kEnumPortSteps; k++) {
    const int port = target.port + k * kEnumPortStep;
    // Near the top of the range the series is cut short: from 65500 it asks 65500, 65512 and
    // 65524, then stops at 65536.
    if (port > 65535) break;
    Ref<NetMessage> m = GNetMessagePool().newMessage(8, control);
    if (!m) return;
    uint8_t request[8];
    for (int i = 0; i < 4; i++) {
      // Both words go out low byte first, the order EnumWord reads.
      request[i] = uint8_t(MAGIC_ENUM_REQUEST >> (8 * i));
      request[4 + i] = uint8_t(magic >> (8 * i));
    }
    m->SetFlags(0, MSG_PEER_CONTROL | MSG_CONTROL);
    m->SetAddress(NetAddress{target.ip, uint16_t(port)});
    m->setData(request, 8);
    {
      platform::ScopedCriticalSection hold(lock_);
      // Stored before Send, because the reply may arrive on another thread at once and HandleReply
      // needs the request to work out the ping. The oldest request is dropped beyond 512, about 34
      // full series.
      requests_.push_back(m);
      if (requests_.size() > kEnumRequestsKept) requests_.pop_front();
      requestCount_++;
    }
    m->Send(false);
  }
}

bool NetSessionEnum::StartEnum(const char* address, int port, const std::vector<NetSessionHost>& hosts) {
  {
    // Released before SetCurrentEnum, which takes EnumUseLock: a reply in hand holds that lock and
    // waits for lock_, so holding lock_ across the call could deadlock.
    platform::ScopedCriticalSection hold(lock_);
    enumerating_ = true;
  }
  SetCurrentEnum(this);
  NetPeerUDP* peer = peer_ ? peer_ : GetClientPeer();
  if (!peer) {
    ReportMessage("Error: createPeer failed");
    return false;
  }
  const uint32_t before = GetRequestCount();
  const std::string text = address ? address : "";
  NetAddress target;
  // A given address replaces the broadcast and the query to this machine; the listed hosts are
  // asked in both cases.
  if (!text.empty()) {
    if (ResolveTarget(text, port, target)) Query(*peer, target);
  } else if (port >= 0 && port <= 65535) {
    Query(*peer, NetAddress{0xFFFFFFFFu, uint16_t(port)});
    NetAddress local;
    if (peer->GetLocalAddress(local)) Query(*peer, NetAddress{local.ip, uint16_t(port)});
  }
  for (const NetSessionHost& h : hosts) {
    // Checked again for every host, so StopEnum from another thread ends the loop between two of
    // them.
    if (!IsEnumerating()) break;
    if (h.port < 0 || h.port > 65535 || h.host.empty()) continue;
    if (ResolveAddress(target, h.host.c_str(), uint16_t(h.port))) Query(*peer, target);
  }
  // False also when nothing needed asking, for instance when the targets answered a moment ago.
  return GetRequestCount() != before;
}

int NetSessionEnum::ReplyHandler(NetMessage* message, int event, void*) {
  if (event != MsgReceived || !message) return MsgNoMoreEvents;
  // Not under the global transport lock: its holder may be waiting for this thread to end.
  platform::ScopedCriticalSection use(EnumUseLock());
  NetSessionEnum* self = gCurrentEnum.load();
  if (self) self->HandleReply(*message);
  return MsgNoMoreEvents;
}

void NetSessionEnum::HandleReply(const NetMessage& message) {
  const int n = message.GetDataLength();
  const uint8_t* p = message.GetData();
  if (!(message.GetFlags() & MSG_CONTROL)) return;
  // The exact length is checked before any field is read; it is what keeps the fixed offsets below
  // inside the packet.
  if (n != kSessionDescriptionBytes && n != kOldSessionDescriptionBytes) return;
  if (EnumWord(p) != MAGIC_ENUM_REPLY) return;
  platform::ScopedCriticalSection hold(lock_);
  if (!enumerating_ && !GetCurrentClient()) return;
  const bool full = n == kSessionDescriptionBytes;
  // The answer carries the serial of the request it belongs to, which picks the right send time
  // among the requests kept. Without a match the ping stays 0.
  const uint32_t serial = EnumWord(p + 348);
  int ping = 0;
  for (const Ref<NetMessage>& r : requests_) {
    if (r->GetSerial() == serial && r->GetTime() != 0 && message.GetTime() >= r->GetTime()) {
      ping = int((message.GetTime() - r->GetTime()) / 1000);
      break;
    }
  }
  const NetAddress from = message.GetAddress();
  auto slot = std::find_if(sessions_.begin(), sessions_.end(),
                           [&](const Slot& s) { return s.ip == from.ip && s.port == from.port; });
  if (slot == sessions_.end()) {
    // A full list takes no new servers but still refreshes those it has; GetSessions makes room by
    // removing stale ones.
    if (int(sessions_.size()) >= kMaxEnumSessions) return;
    Slot fresh;
    fresh.ip = from.ip;
    fresh.port = from.port;
    fresh.ping = ping;
    char text[32];
    fresh.address = FormatNetAddress(from, text, sizeof text);
    sessions_.push_back(fresh);
    slot = sessions_.end() - 1;
  }
  Slot& s = *slot;
  s.name = EnumText(p + 4, 256, 255);
  s.version = EnumWord(p + 260);
  s.requiredVersion = EnumWord(p + 264);
  s.versionText = EnumText(p + 268, 8, 7);
  s.missionKind = p[276];
  s.mission = EnumText(p + 277, 39, 38);
  s.world = EnumText(p + 316, 16, 15);
  s.valueA = EnumWord(p + 332);
  s.maxPlayers = EnumWord(p + 336);
  s.flags = uint16_t(p[340] | p[341] << 8);
  s.players = EnumWord(p + 344);
  // The short block ends at byte 352, so the fields from here on are read from the long form alone
  // and otherwise get empty or zero values.
  s.modText = full ? EnumText(p + 352, 80, 79) : std::string();
  s.equalMod = full && (p[432] & 1);
  s.valueB = full ? EnumWord(p + 434) : 0;
  s.valueC = full ? EnumWord(p + 438) : 0;
  s.valueD = full ? EnumWord(p + 442) : 0;
  s.lastAnswerMs = NowMs();
  // Running average with a quarter weight for the new value, rounded: 100 followed by 60 gives
  // (300 + 60 + 2) / 4 = 90. A new slot starts with its own ping and comes out unchanged.
  s.ping = (3 * s.ping + ping + 2) / 4;
}

// May count servers silent for over 15 seconds, since they are removed in GetSessions and not
// here.
int NetSessionEnum::GetSessionCount() {
  platform::ScopedCriticalSection hold(lock_);
  return int(sessions_.size());
}

void NetSessionEnum::GetSessions(std::vector<SessionInfo>& out) {
  out.clear();
  platform::ScopedCriticalSection hold(lock_);
  const uint64_t now = NowMs();
  sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                 [now](const Slot& s) { return now > s.lastAnswerMs && now - s.lastAnswerMs > kEnumForgetMs; }),
                  sessions_.end());
  const uint32_t tick = AppTickCount();
  for (const Slot& s : sessions_) {
    SessionInfo info;
    info.address = s.address.c_str();
    info.name = s.name.c_str();
    // Converts the answer's time to the application's tick clock through its age: tick 50000 and
    // an answer 1200 ms old give 48800. Unsigned arithmetic keeps differences right across a wrap
    // of the tick count.
    info.lastTime = uint32_t(tick - uint32_t(now - s.lastAnswerMs));
    info.actualVersion = int32_t(s.version);
    info.requiredVersion = int32_t(s.requiredVersion);
    info.password = (s.flags & 2) != 0;
    info.flag0 = (s.flags & 1) != 0;
    info.versionText = s.versionText.c_str();
    // The byte is offset by 32 and limited to two kinds: up to 32 gives 0, 33 and above give 1.
    info.missionKind = s.missionKind < 32 ? 0 : std::min(s.missionKind - 32, 1);
    info.missionText = s.mission.c_str();
    info.world = s.world.c_str();
    info.valueA = int32_t(s.valueA);
    info.ping = s.ping;
    info.numPlayers = int32_t(s.players);
    info.maxPlayers = int32_t(s.maxPlayers);
    info.valueD = int32_t(s.valueD);
    info.blank = " ";
    info.mods = s.modText.c_str();
    info.equalMods = s.equalMod;
    info.valueB = int32_t(s.valueB);
    info.valueC = int32_t(s.valueC);
    out.push_back(info);
  }
}

void NetSessionEnum::FormatAddress(std::string& out, const char* host, int port) {
  char text[300];
  std::snprintf(text, sizeof text, "%s:%d", host ? host : "", port);
  out = text;
}

void NetSessionEnum::ClearSessions() {
  platform::ScopedCriticalSection hold(lock_);
  // Cleared along with the list, as a late answer would otherwise fill it again; while a client is
  // current, answers are still accepted.
  enumerating_ = false;
  sessions_.clear();
}

void SetCurrentEnum(NetSessionEnum* enumerator) {
  platform::ScopedCriticalSection global(GlobalTransportLock());
  if (enumerator) GetNetPool();
  // Waits for a reply in hand, so once this returns the previous enumerator is no longer being
  // used by ReplyHandler.
  platform::ScopedCriticalSection use(EnumUseLock());
  gCurrentEnum = enumerator;
}

NetSessionEnum* GetCurrentEnum() { return gCurrentEnum.load(); }

// The configuration read from the entry becomes the process's before the enumerator is made. The
// caller owns the result, which receives no replies until Init or StartEnum makes it current.
NetSessionEnum* CreateNetSessionEnum(const ParamEntry* entry) {
  TransportConfig config;
  ReadTransportConfig(config, entry);
  SetTransportConfig(config);
  return new NetSessionEnum;
}
