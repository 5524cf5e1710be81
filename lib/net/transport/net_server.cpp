/*
 * Runs the hosting side of a session over one UDP peer. Control messages reach ControlHandler, and
 * an accepted join gives the player a channel of its own, whose messages GameMessageHandler sorts
 * into a queue or acts on. Joins, departures, game data and send reports only pile up here until
 * the owner calls ProcessPlayers, ProcessReceived and ProcessSentNotifications, which run the
 * game's callbacks with no lock of the server held. users_ guards the players and the description
 * block, receive_ the queue and the fragments, sentLock_ the send reports and kicks; where two are
 * held, users_ is taken first. Joins are turned away in silence until Init has succeeded.
 */
#include "net/transport/net_server.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/progress.hpp"
#include "app/tools/game_flow.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/transport/net_channel.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "net/transport/transport_config.hpp"

// The session description block, the payload of an enumeration answer (446 bytes):
//   0   u32       MAGIC_ENUM_REPLY (written when answering)
//   4   char[256] session name
//   260 u32       server version
//   264 u32       version the server requires
//   268 char[8]   version text
//   276 u8        32 + mission kind (0 plain text, 1 string-table key)
//   277 char[39]  mission name or key
//   316 char[16]  world name
//   332 u32       value A
//   336 u32       maximum players (one lower in a dedicated server's answers)
//   340 u16       flags: bit 1 password required, bit 0 the session layer's flag
//   342 u16       port of the server peer
//   344 u32       players (one more on a hosting machine with its own player)
//   348 u32       serial of the request answered
//   352 char[80]  mod text
//   432 u8        bit 0: equal mod text required
//   433 u8        0
//   434 u32       value B
//   438 u32       value C
//   442 u32       value D

namespace {

constexpr int kServerIdTries = 12;
// Keeps 0 free to mean "no player" in FindPlayerLocked and "all players" in SendMsg.
constexpr uint32_t kServerMinPlayerId = 20;
constexpr uint32_t kServerRepeatPauseMs = 100;
constexpr uint64_t kServerRepeatPauseEveryMicros = 1000000;  // at most one pause per address
constexpr uint32_t kServerShutdownWaitMs = 500;
constexpr uint64_t kServerPlainExpiry = 800000;
constexpr size_t kServerMaxPlayerName = 55;

// Atomic because the message handlers compare it with their own server without taking the global
// transport lock.
std::atomic<NetServer*> gCurrentServer{nullptr};
std::atomic<uint32_t> gRequiredBuild{0};

// Puts the word together byte by byte, low byte first, so p needs no alignment: 01 02 00 00 gives
// 513.
uint32_t ServerWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void ServerPutWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Clears the whole field first, so a shorter text leaves nothing of a longer one behind, and
// copies at most room - 1 bytes, so a NUL always ends it: an 8-byte field holds 7 characters. A
// null text leaves the field empty.
void ServerPutText(uint8_t* p, const char* text, size_t room) {
  std::memset(p, 0, room);
  if (!text) return;
  const size_t n = std::min(std::strlen(text), room - 1);
  std::memcpy(p, text, n);
}

// A text field of `room` bytes: up to its first NUL, never past the field.
std::string FieldText(const uint8_t* p, size_t room) {
  // A sender may fill the field to its last byte with no NUL, so strlen could run past it; then
  // all `room` bytes are the text.
  const void* nul = std::memchr(p, 0, room);
  const size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : room;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// The first octet of the address is in the top byte, so the whole 127 block counts, not one
// address alone.
bool IsLoopback(uint32_t ip) { return (ip >> 24) == 127; }

}  // namespace

// The server is made current before the control callback is set, because ControlHandler ignores
// messages for any server that is not the current one. When no peer can be had, the object still
// stands, and Init is the one to report the failure.
NetServer::NetServer(NetPeerUDP* peer) : peer_(peer) {
  std::memset(description_, 0, sizeof description_);
  description_[276] = 32;
  SetCurrentServer(this);
  if (!peer_) peer_ = GetServerPeer();
  if (peer_) {
    pool_ = peer_->GetPool();
    port_ = peer_->GetPort();
    peer_->GetControlChannel()->SetReceiveCallback(&NetServer::ControlHandler, this);
  }
  TransportLog("Pe(%u):srv", peer_ ? peer_->GetId() : 0u);
}

// The order matters: refuse new joins, tell the players, give the messages time to leave, detach
// from the peer, and only then drop the channels and the queues that hold references to messages.
NetServer::~NetServer() {
  std::vector<uint32_t> players;
  {
    // A control handler resuming from its pause sees this and returns.
    platform::ScopedCriticalSection hold(users_);
    initialised_ = false;
    for (const auto& [id, channel] : users_map_) players.push_back(id);
  }
  for (uint32_t id : players) KickOff(int(id), 1, nullptr);
  // The kicks are only queued so far; this gives the send thread half a second before the flush.
  // With no players there is nothing to wait for.
  if (!players.empty()) TransportSleep(kServerShutdownWaitMs);
  TransportLog("Pe(%u):~srv", peer_ ? peer_->GetId() : 0u);
  FlushAll();
  {
    platform::ScopedCriticalSection hold(sentLock_);
    // From here SentRecorder stores nothing, so late send events cannot refill the list that is
    // cleared below.
    terminating_ = true;
  }
  if (peer_) peer_->GetControlChannel()->SetReceiveCallback(nullptr, nullptr);
  if (GetCurrentServer() == this) SetCurrentServer(nullptr);
  {
    platform::ScopedCriticalSection hold(users_);
    while (!users_map_.empty()) FinishDestroyPlayerLocked(users_map_.begin()->first);
    // Nobody will collect these events any more, including the departures that the loop above has
    // just queued.
    created_.clear();
    destroyed_.clear();
  }
  ClearReceived();
  ClearSentNotifications();
  {
    platform::ScopedCriticalSection hold(sentLock_);
    kicked_.clear();
  }
  // Comes last, after the queues have let go of their messages.
  FreePoolMemory();
}

// Fills the description block and opens the session for joins. The port argument only appears in
// the failure report; the port that is advertised is the one the peer really bound. On failure
// nothing has been changed.
bool NetServer::Init(const char* sessionName, const char* password, int maxPlayers, int port, uint32_t valueB,
                     uint32_t valueC, const NetClientVersion& version, bool equalModRequired, uint32_t magic) {
  if (port_ == 0) {
    if (IsDedicatedServer()) ReportMessage("Cannot open the session: no free port from %d", port);
    return false;
  }
  platform::ScopedCriticalSection hold(users_);
  password_ = password ? password : "";
  magic_ = magic;
  version_ = version.version;
  requiredVersion_ = version.requiredVersion;
  equalMod_ = equalModRequired;
  maxPlayers_ = maxPlayers;
  // 79 characters plus the NUL fill the 80-byte field, so the text compared in HandleAsk is the
  // same as the one advertised.
  modText_ = version.modText.substr(0, 79);
  sessionName_ = sessionName ? sessionName : "";
  uint8_t* d = description_;
  std::memset(d, 0, sizeof description_);
  ServerPutText(d + 4, sessionName, 256);
  ServerPutWord(d + 260, version_);
  ServerPutWord(d + 264, requiredVersion_);
  d[276] = 32;
  ServerPutWord(d + 336, uint32_t(maxPlayers));
  // A session with a password gets flags 2, stored low byte first as 02 00.
  const uint16_t flags = password_.empty() ? 0 : 2;
  d[340] = uint8_t(flags);
  d[341] = uint8_t(flags >> 8);
  d[342] = uint8_t(port_);
  d[343] = uint8_t(port_ >> 8);
  ServerPutText(d + 352, modText_.c_str(), 80);
  d[432] = equalModRequired ? 1 : 0;
  ServerPutWord(d + 434, valueB);
  ServerPutWord(d + 438, valueC);
  // Set last and under users_, so a join never sees half-filled settings.
  initialised_ = true;
  TransportLog("Pe(%u):srv(%d,'%s',%d)", peer_ ? peer_->GetId() : 0u, int(port_), sessionName_.c_str(), int(magic));
  return true;
}

// The limit is kept twice, as the number HandleAsk checks and as the one advertised, and both must
// change together.
void NetServer::SetMaxPlayers(int maxPlayers) {
  platform::ScopedCriticalSection hold(users_);
  maxPlayers_ = maxPlayers;
  ServerPutWord(description_ + 336, uint32_t(maxPlayers));
}

// Replaces both flag bytes, including the password bit written by Init. This changes only what is
// advertised: HandleAsk goes on checking against password_.
void NetServer::SetSessionFlags(bool bit0, bool password) {
  platform::ScopedCriticalSection hold(users_);
  description_[340] = uint8_t((bit0 ? 1 : 0) | (password ? 2 : 0));
  description_[341] = 0;
}

// Updates the parts that change with the mission. Value C overwrites the one given to Init, while
// value B stays as Init set it.
void NetServer::SetSessionInfo(uint32_t valueA, const char* versionText, const char* mission, int missionKind,
                               const char* world, uint32_t valueD, uint32_t valueC) {
  platform::ScopedCriticalSection hold(users_);
  ServerPutText(description_ + 268, versionText, 8);
  // 32 for a plain mission name, 33 for a string-table key; any nonzero kind counts as a key.
  description_[276] = uint8_t(32 + (missionKind ? 1 : 0));
  ServerPutText(description_ + 277, mission, 39);
  ServerPutText(description_ + 316, world, 16);
  ServerPutWord(description_ + 332, valueA);
  ServerPutWord(description_ + 438, valueC);
  ServerPutWord(description_ + 442, valueD);
}

void NetServer::GetSessionName(std::string& out) {
  platform::ScopedCriticalSection hold(users_);
  out = sessionName_;
}

// Needs no lock: port_ is set in the constructor and only read afterwards.
int NetServer::GetPort() { return port_; }

// Counts the players already announced by ProcessPlayers, not the open channels, so a player who
// has just joined appears here only after the next ProcessPlayers.
int NetServer::GetPlayerCount() {
  platform::ScopedCriticalSection hold(users_);
  return playerCount_;
}

// A copy of the template as it stands: the magic, the player count and the serial are zero in it,
// because HandleEnumRequest writes them only into each answer.
std::vector<uint8_t> NetServer::GetDescription() {
  platform::ScopedCriticalSection hold(users_);
  return std::vector<uint8_t>(description_, description_ + sizeof description_);
}

void NetServer::SetReconnectFromOtherAddress(bool allow) {
  platform::ScopedCriticalSection hold(users_);
  reconnectFromOtherAddress_ = allow;
}

void NetServer::SetAnswersPerSecond(int answers) { answers_.SetLimit(answers); }

// Only the IP is passed on, so all ports of one address draw on the same allowance.
bool NetServer::TakeAnswer(uint32_t ip, uint64_t nowMicros) { return answers_.Take(ip, nowMicros); }

// True for loopback and for the peer's own local address. When the local address cannot be found,
// only loopback counts.
bool NetServer::IsOwnAddress(uint32_t ip) const {
  if (IsLoopback(ip)) return true;
  NetAddress local;
  return peer_ && peer_->GetLocalAddress(local) && local.ip == ip;
}

// ---------------------------------------------------------------------------------------------
// Control messages

int NetServer::ControlHandler(NetMessage* message, int event, void* context) {
  // The cast pointer is only compared at first; nothing is read through it until it is known to be
  // the current server.
  auto* self = static_cast<NetServer*>(context);
  if (event != MsgReceived || !message || GetCurrentServer() != self) return MsgNoMoreEvents;
  if (!(message->GetFlags() & MSG_CONTROL) || message->GetDataLength() < 4) return MsgNoMoreEvents;
  const uint8_t* p = message->GetData();
  const int n = message->GetDataLength();
  const uint32_t magic = ServerWord(p);
  char from[32];
  TransportLog("Pe(%u):rCtrlB(%s,%u,%x)", self->peer_ ? self->peer_->GetId() : 0u,
               FormatNetAddress(message->GetAddress(), from, sizeof from), unsigned(n), magic);
  // The exact lengths are the bounds check for the handlers, which read fixed offsets without
  // testing again; HandleAsk reads up to byte 185. A message of another length or magic is dropped
  // without an answer.
  if (magic == MAGIC_ASK && n == kConnectRequestBytes) self->HandleAsk(*message);
  else if (magic == MAGIC_ENUM_REQUEST && n == 8) self->HandleEnumRequest(*message);
  else if (magic == MAGIC_RECONNECT && n == 8) self->HandleReconnect(*message);
  return MsgNoMoreEvents;
}

// Sends the 12-byte answer (magic, code, player id) in one of two ways. With a channel it goes as
// a guaranteed message on that channel; without one, as for a refused sender that has none, it
// goes out of band through the control channel to the given address.
void NetServer::AnswerControl(NetChannelBasic* channel, const NetAddress& to, int code, uint32_t player) {
  uint8_t answer[12];
  ServerPutWord(answer, MAGIC_ANSWER);
  ServerPutWord(answer + 4, uint32_t(code));
  ServerPutWord(answer + 8, player);
  if (channel) {
    Ref<NetMessage> m = GNetMessagePool().newMessage(12, channel);
    if (!m) return;
    m->SetFlags(0, MSG_VIM | MSG_CONTROL);
    m->setData(answer, 12);
    m->Send(true);
    channel->Heartbeat(0);
    return;
  }
  NetChannelBasic* control = peer_ ? peer_->GetControlChannel() : nullptr;
  if (!control) return;
  Ref<NetMessage> m = GNetMessagePool().newMessage(12, control);
  if (!m) return;
  m->SetFlags(0, MSG_OUT_OF_BAND | MSG_CONTROL);
  m->SetAddress(to);
  m->setData(answer, 12);
  m->Send(true);
}

// Decides on a join request: magic at 4, name at 8, password at 48, mod text at 88, client version
// at 168, version it requires at 172, build at 176, flags at 180, wished player id at 182. A
// foreign magic or an id out of range gets no answer; other refusals get a code.
void NetServer::HandleAsk(const NetMessage& message) {
  const uint8_t* p = message.GetData();
  const NetAddress source = message.GetAddress();
  if (ServerWord(p + 4) != magic_) return;
  const uint32_t v = ServerWord(p + 182);
  // The range lets up to 11 be added or subtracted without harm: 20 - 11 is still 9, so nothing
  // wraps below zero, and the highest id stays a positive int, as the callbacks take it.
  if (v < kServerMinPlayerId || v > 0x7FFFFFFFu - kServerIdTries) return;
  const std::string name = FieldText(p + 8, 40);
  const std::string password = FieldText(p + 48, 40);
  const std::string mod = FieldText(p + 88, 80);
  const uint32_t clientVersion = ServerWord(p + 168), clientRequires = ServerWord(p + 172);
  const uint32_t build = ServerWord(p + 176);
  // Only a client on this machine is the host's own.
  const bool local = (p[180] & 1) && IsOwnAddress(source.ip);
  char from[32];
  FormatNetAddress(source, from, sizeof from);

  platform::ScopedCriticalSection hold(users_);
  if (!initialised_) return;
  int code = ConnectAccepted;
  // Versions must agree both ways: the client must be at least what the server requires, and the
  // server at least what the client requires. The mod text is compared without regard to case, and
  // only when equal mods are demanded.
  if (build < GetServerRequiredBuild() || clientVersion < requiredVersion_ || version_ < clientRequires ||
      (equalMod_ && strcasecmp(mod.c_str(), modText_.c_str()) != 0))
    code = ConnectBadVersion;
  else if (password != password_.substr(0, 39))
    code = ConnectBadPassword;
  // A refusal is sent before any player or channel exists, so it leaves nothing to undo.
  if (code != ConnectAccepted) {
    AnswerControl(nullptr, source, code, 0);
    return;
  }
  if (Ref<NetChannel> existing = peer_->FindChannel(source)) {
    for (int k = 0; k < kServerIdTries; k++) {
      auto it = users_map_.find(v - uint32_t(k));
      if (it != users_map_.end() && it->second.GetRef() == existing.GetRef()) return;  // a repeat
    }
    // An earlier player of this address is gone for good: its channel makes way.
    for (const auto& [id, channel] : users_map_) {
      if (channel.GetRef() == existing.GetRef()) {
        FinishDestroyPlayerLocked(id);
        // The loop must stop here: the call above erased the entry the loop stands on.
        break;
      }
    }
    // The pause lets the old player's leaving settle; an address that asks again and again
    // gets it once a second at most, so it cannot keep this thread asleep.
    const uint64_t now = GetTimeMicros();
    // Dropping entries a second old keeps the map small and makes the emplace below the test:
    // after a pause at 0 s, a request at 0.4 s finds its entry still there and skips the pause,
    // while one at 1.0 s pauses again.
    for (auto it = lastPause_.begin(); it != lastPause_.end();) {
      if (now - it->second >= kServerRepeatPauseEveryMicros) it = lastPause_.erase(it);
      else ++it;
    }
    if (lastPause_.emplace(AddressKey(source), now).second) {
      // users_ is left during the sleep so that the rest of the server can go on. Players may come
      // and go meanwhile, which is why the id search and the head count come after this, and why
      // initialised_ is tested again.
      users_.Leave();
      TransportSleep(kServerRepeatPauseMs);
      users_.Enter();
      if (!initialised_) return;
    }
  }
  uint32_t id = 0;
  // Takes the first free id from the wished one upwards: with 100 and 101 in use, a wish for 100
  // gets 102. If all twelve are taken, id stays 0 and the session is reported full.
  for (int k = 0; k < kServerIdTries && id == 0; k++) {
    if (!users_map_.count(v + uint32_t(k))) id = v + uint32_t(k);
  }
  const int present = int(users_map_.size());
  TransportLog("Pe(%u):ask(%s,'%s',%d,%d,%d,%d)", peer_->GetId(), from, name.c_str(), int(v), int(id), maxPlayers_,
               present);
  // One place is held back: with a limit of 10, eight players present let a ninth in (9 < 10), but
  // nine refuse the tenth. A limit of 0 or less means no limit.
  if (id == 0 || (maxPlayers_ > 0 && present + 1 >= maxPlayers_)) {
    AnswerControl(nullptr, source, ConnectSessionFull, id);
    return;
  }
  Ref<NetChannelBasic> channel = pool_ ? pool_->createChannel(source, peer_) : Ref<NetChannelBasic>();
  if (!channel) {
    ReportMessage("NetServer: createChannel() failed => cannot insert a new player");
    AnswerControl(nullptr, source, ConnectFailed, id);
    return;
  }
  TransportLog("Ch(%u):acc(%s,'%s',%d,%d)", channel->GetId(), from, name.c_str(), int(v), int(id));
  users_map_[id] = channel;
  {
    // Game fragments are accepted only from addresses listed here. The clear makes sure that
    // pieces left by an earlier player of the address are not joined to the new one's.
    platform::ScopedCriticalSection receive(receive_);
    Sender& sender = senders_[AddressKey(source)];
    sender.player = id;
    sender.fragments.Clear();
  }
  NetPlayerInfo info;
  info.id = id;
  info.local = local;
  info.ip = source.ip;
  info.name = name.substr(0, kServerMaxPlayerName);
  if (name.size() > kServerMaxPlayerName)
    ReportMessage("NetServer: name of a new player is too long => truncating to '%s'", info.name.c_str());
  info.modText = mod.substr(0, 79);
  // The game hears of the player only at the next ProcessPlayers.
  created_.push_back(info);
  if (local) hostPlayer_ = id;
  // Set once the player and its sender entry are in place, so that the first message on the
  // channel finds both.
  channel->SetReceiveCallback(&NetServer::GameMessageHandler, this);
  AnswerControl(channel, source, ConnectAccepted, id);
}

// Answers a session search with a copy of the description block, through the control channel; the
// asker gets no channel and no player.
void NetServer::HandleEnumRequest(const NetMessage& message) {
  const uint8_t* p = message.GetData();
  const NetAddress source = message.GetAddress();
  if (ServerWord(p + 4) != magic_ || !initialised_) return;
  // Asked after the magic test, so requests meant for other sessions use up none of the allowance.
  if (!TakeAnswer(source.ip, GetTimeMicros())) return;
  NetChannelBasic* control = peer_->GetControlChannel();
  Ref<NetMessage> m = GNetMessagePool().newMessage(kSessionDescriptionBytes, control);
  if (!m) return;
  {
    platform::ScopedCriticalSection hold(users_);
    uint8_t block[kSessionDescriptionBytes];
    // The per-answer fields go into this copy, so the stored template never carries one asker's
    // serial.
    std::memcpy(block, description_, sizeof block);
    ServerPutWord(block, MAGIC_ENUM_REPLY);
    // Returns the request's own serial, by which the asker can tell which request this answers.
    ServerPutWord(block + 348, message.GetSerial());
    const bool dedicated = IsDedicatedServer();
    ServerPutWord(block + 344, uint32_t(playerCount_ + (dedicated ? 0 : 1)));
    // Matches the place HandleAsk holds back: a limit of 10 is shown as 9, the number of players
    // that can really join.
    if (dedicated && maxPlayers_ > 0) ServerPutWord(block + 336, uint32_t(maxPlayers_ - 1));
    m->setData(block, kSessionDescriptionBytes);
  }
  m->SetFlags(0, MSG_PEER_CONTROL | MSG_CONTROL);
  m->SetAddress(source);
  m->Send(true);
}

// Moves an existing player to the address the request came from, keeping its id, its channel and
// any half-received message. No join or departure is reported to the game.
void NetServer::HandleReconnect(const NetMessage& message) {
  const NetAddress source = message.GetAddress();
  const uint32_t player = ServerWord(message.GetData() + 4);
  platform::ScopedCriticalSection hold(users_);
  int code = ConnectFailed;
  Ref<NetChannelBasic> channel;
  auto it = users_map_.find(player);
  char from[32];
  FormatNetAddress(source, from, sizeof from);
  if (it != users_map_.end()) {
    const NetAddress old = it->second->GetRemoteAddress();
    // By default only the port may differ from the known address; another IP is refused unless
    // SetReconnectFromOtherAddress allowed it.
    if (old.ip != source.ip && !reconnectFromOtherAddress_) {
      TransportLog("Ch(%u):reconnect refused(%s,%d): another address", it->second->GetId(), from, int(player));
    } else if (it->second->Retarget(source) == 1) {
      code = ConnectAccepted;
      channel = it->second;
      platform::ScopedCriticalSection receive(receive_);
      auto s = senders_.find(AddressKey(old));
      // The sender entry is keyed by address and has to follow the channel, or fragments from the
      // new address would be dropped. It is taken out before it is put back, so this also works
      // when the address has not changed.
      Sender moved;
      if (s != senders_.end()) {
        moved = std::move(s->second);
        senders_.erase(s);
      }
      moved.player = player;
      senders_[AddressKey(source)] = std::move(moved);
    } else {
      TransportLog("Ch(%u):reconnect refused(%s,%d): retarget failed", it->second->GetId(), from, int(player));
    }
  } else {
    TransportLog("Pe(%u):reconnect refused(%s,%d): no such player", peer_->GetId(), from, int(player));
  }
  // channel is set only on success, so an acceptance goes over the moved channel and a refusal
  // goes out of band to the source.
  AnswerControl(channel, source, code, player);
}

// ---------------------------------------------------------------------------------------------
// Players

// By the channel's address alone: a message's owner may be another kind of channel (the peer's
// own), which no player has.
uint32_t NetServer::FindPlayerLocked(const NetChannel* channel) const {
  for (const auto& [id, c] : users_map_) {
    if (static_cast<const NetChannel*>(c.GetRef()) == channel) return id;
  }
  // Cannot be mistaken for a player, since HandleAsk gives out no id below 20.
  return 0;
}

// Removes a player at once and queues the news for the game. The caller holds users_.
void NetServer::FinishDestroyPlayerLocked(uint32_t player) {
  auto it = users_map_.find(player);
  if (it == users_map_.end()) {
    ReportMessage("NetServer::finishDestroyPlayer(%d): users.get failed", int(player));
    return;
  }
  // This reference keeps the channel alive after its map entry is gone; its address and its close
  // are still needed.
  Ref<NetChannelBasic> channel = it->second;
  users_map_.erase(it);
  {
    platform::ScopedCriticalSection receive(receive_);
    senders_.erase(AddressKey(channel->GetRemoteAddress()));
  }
  if (pool_) pool_->DestroyChannel(channel);
  else channel->Close();
  if (hostPlayer_ == player) hostPlayer_ = 0;
  // If the game has not yet been told of the player, the join is withdrawn and no departure is
  // queued, so it never hears of either. This also keeps playerCount_ right, as the join was not
  // counted yet.
  auto created = std::find_if(created_.begin(), created_.end(),
                              [player](const NetPlayerInfo& p) { return p.id == player; });
  if (created != created_.end()) {
    created_.erase(created);
    ReportMessage("NetServer::finishDestroyPlayer(%d): DESTROY immediately after CREATE, both cancelled",
                  int(player));
  } else {
    destroyed_.push_back(player);
  }
}

// Only notes the channel when the kick message reports its send event. The player is removed
// later, by DestroyKickedPlayers, so users_ is not needed here.
int NetServer::KickSent(NetMessage* message, int event, void* context) {
  (void)event;
  auto* self = static_cast<NetServer*>(context);
  platform::ScopedCriticalSection hold(self->sentLock_);
  self->kicked_.push_back(Ref<NetChannel>(message->GetOwner()));
  return MsgNoMoreEvents;
}

// Queues a kick message and leaves the player in place, so that the channel lives long enough to
// send it. The removal follows in the first ProcessPlayers after KickSent has run.
void NetServer::KickOff(int player, int reason, const char* text) {
  platform::ScopedCriticalSection hold(users_);
  auto it = users_map_.find(uint32_t(player));
  if (it == users_map_.end()) {
    ReportMessage("NetServer::KickOff: player=%d - !users.get", player);
    return;
  }
  NetChannelBasic* channel = it->second;
  channel->FlushQueues();
  const size_t length = text ? std::min<size_t>(std::strlen(text), 511) : 0;
  // Magic, reason and text length, then the text without a NUL: "no" makes 14 bytes. Longer texts
  // are cut to 511.
  std::vector<uint8_t> kick(12 + length);
  ServerPutWord(&kick[0], MAGIC_KICK_OFF);
  ServerPutWord(&kick[4], uint32_t(reason));
  ServerPutWord(&kick[8], uint32_t(length));
  if (length) std::memcpy(&kick[12], text, length);
  Ref<NetMessage> m = GNetMessagePool().newMessage(int(kick.size()), channel);
  if (!m) return;
  m->SetFlags(0, MSG_CONTROL);
  m->SetCallback(&NetServer::KickSent, MsgSent, this);
  m->setData(kick.data(), int(kick.size()));
  m->Send(true);
}

void NetServer::DestroyKickedPlayers() {
  std::vector<Ref<NetChannel>> kicked;
  {
    platform::ScopedCriticalSection hold(sentLock_);
    // Swapped out so that sentLock_ is not held while players are destroyed.
    kicked.swap(kicked_);
  }
  for (const Ref<NetChannel>& channel : kicked) {
    // A player who left in the meantime is not found and is skipped. The reference in the list
    // keeps the old channel alive, so no new channel can have the same address and be taken for
    // it.
    const uint32_t id = FindPlayerLocked(channel.GetRef());
    if (id) FinishDestroyPlayerLocked(id);
  }
}

// Hands the queued departures and joins to the game. The lists are taken under users_ and the
// callbacks run after it is left, so a slow callback does not hold up joins.
void NetServer::ProcessPlayers(NetPlayerCreatedFunction created, NetPlayerDestroyedFunction destroyed,
                               void* context) {
  std::vector<uint32_t> gone;
  std::vector<NetPlayerInfo> made;
  {
    platform::ScopedCriticalSection hold(users_);
    DestroyKickedPlayers();
    gone.swap(destroyed_);
    made.swap(created_);
    // With 3 players, 1 gone and 2 made, this gives 4. The floor at 0 covers departures of players
    // whose join ClearPlayerEvents threw away and which were therefore never counted.
    playerCount_ = std::max(0, playerCount_ - int(gone.size())) + int(made.size());
  }
  // Departures come first: when player 100 has left and a new one has got the same id since the
  // last call, the game must drop the old before it adds the new.
  for (uint32_t id : gone) {
    if (destroyed) destroyed(int(id), context);
  }
  for (const NetPlayerInfo& p : made) {
    if (created) created(int(p.id), p.local, 0, p.name.c_str(), p.modText.c_str(), p.ip, context);
  }
}

// Forgets events the game has not collected, without counting them. The players themselves stay
// connected.
void NetServer::ClearPlayerEvents() {
  platform::ScopedCriticalSection hold(users_);
  created_.clear();
  destroyed_.clear();
}

// ---------------------------------------------------------------------------------------------
// Game messages

int NetServer::GameMessageHandler(NetMessage* message, int event, void* context) {
  auto* self = static_cast<NetServer*>(context);
  if (event != MsgReceived || !message || GetCurrentServer() != self) return MsgNoMoreEvents;
  const uint16_t flags = message->GetFlags();
  if (message->GetDataLength() <= 0 || (flags & MSG_VOICE)) return MsgNoMoreEvents;
  if (flags & MSG_CONTROL) {
    if (message->GetDataLength() < 4) return MsgNoMoreEvents;
    const uint32_t magic = ServerWord(message->GetData());
    char from[32];
    TransportLog("Pe(%u):rCtrlG(%s,%u,%x)", self->peer_ ? self->peer_->GetId() : 0u,
                 FormatNetAddress(message->GetAddress(), from, sizeof from), unsigned(message->GetDataLength()), magic);
    if (magic != MAGIC_DESTROY_PLAYER) return MsgNoMoreEvents;
    platform::ScopedCriticalSection hold(self->users_);
    // The player is found by the channel the message came on, not by an id in it, so a client can
    // only end its own stay.
    const uint32_t id = self->FindPlayerLocked(message->GetOwner());
    if (id) self->FinishDestroyPlayerLocked(id);
    else
      ReportMessage("No player found for the channel of a MAGIC_DESTROY_PLAYER message - message ignored");
    return MsgNoMoreEvents;
  }
  self->HandleGameMessage(Ref<NetMessage>(message));
  return MsgNoMoreEvents;
}

// Queues a whole message, or adds a fragment to those of its sender and queues the result once it
// is complete.
void NetServer::HandleGameMessage(const Ref<NetMessage>& message) {
  Ref<NetMessage> whole = message;
  bool tooLong = false;
  {
    platform::ScopedCriticalSection hold(receive_);
    if (message->GetFlags() & MSG_FRAGMENT) {
      auto s = senders_.find(AddressKey(message->GetAddress()));
      // Without an entry the sender is no current player, so its fragment is dropped.
      if (s == senders_.end()) return;
      int64_t total = 0;
      const NetFragmentCollector::Result result =
          s->second.fragments.Add(message, int64_t(GTransportConfig.maxMergedBytes), whole, total);
      if (result == NetFragmentCollector::TooLong) {
        TransportLog("Pe(%u):rMerS too long(%u,%lld)", peer_ ? peer_->GetId() : 0u, s->second.player,
                     static_cast<long long>(total));
        // Only noted here: removing the player needs users_, which must not be taken while
        // receive_ is held.
        tooLong = true;
      } else if (result != NetFragmentCollector::Complete) {
        return;
      } else {
        TransportLog("Pe(%u):rMerS(%u,%u,%x,%x)", peer_ ? peer_->GetId() : 0u, unsigned(total), whole->GetSerial(),
                     unsigned(whole->GetFlags()), whole->GetSequence());
      }
    }
    if (!tooLong) {
      const uint32_t serial = whole->GetSerial();
      // Keeps the queue in rising serial order: with 3, 5 and 8 waiting, 6 goes in before 8.
      auto at = std::find_if(received_.begin(), received_.end(),
                             [serial](const Ref<NetMessage>& m) { return !(m->GetSerial() < serial); });
      received_.insert(at, whole);
      return;
    }
  }
  // A sender past the merged bound is dropped.
  platform::ScopedCriticalSection hold(users_);
  const uint32_t id = FindPlayerLocked(message->GetOwner());
  if (id) FinishDestroyPlayerLocked(id);
}

// Takes one message at a time and holds neither lock while the game handles it, so the receive
// thread can go on adding. It returns when the queue is empty, so messages that arrive meanwhile
// are delivered too.
void NetServer::ProcessReceived(NetServerReceivedFunction function, void* context) {
  for (;;) {
    Ref<NetMessage> m;
    {
      platform::ScopedCriticalSection hold(receive_);
      if (received_.empty()) return;
      m = received_.front();
      received_.pop_front();
    }
    uint32_t player = 0;
    {
      platform::ScopedCriticalSection hold(users_);
      player = FindPlayerLocked(m->GetOwner());
    }
    if (!player) {
      // The channel may be gone with its player: only its address is compared, never read.
      ReportMessage("No player found for the channel of a message - message ignored");
      continue;
    }
    if (function) function(int(player), m->GetData(), m->GetDataLength(), context);
  }
}

// Empties the sender entries' fragments but keeps the entries, since fragments from an address
// without one are dropped.
void NetServer::ClearReceived() {
  platform::ScopedCriticalSection hold(receive_);
  received_.clear();
  for (auto& [key, sender] : senders_) sender.fragments.Clear();
}

// ---------------------------------------------------------------------------------------------
// Sending

int NetServer::SentRecorder(NetMessage* message, int event, void* context) {
  (void)event;
  auto* self = static_cast<NetServer*>(context);
  platform::ScopedCriticalSection hold(self->sentLock_);
  // The reference keeps the message alive until ProcessSentNotifications has read its sequence and
  // its outcome.
  if (!self->terminating_) self->sent_.push_back(Ref<NetMessage>(message));
  return MsgNoMoreEvents;
}

// Sends to one player, or to all when player is 0. Flag 1 asks for guaranteed delivery, 2 for
// urgency, 8 for a send report on a guaranteed message; plain messages are always reported.
// sequence receives the number of the message, and for player 0 that of the last one made.
bool NetServer::SendMsg(int player, const uint8_t* data, int size, uint32_t& sequence, int flags) {
  if (!data || size <= 0) {
    ReportMessage("NetServer: trying to send empty message to %d", player);
    return false;
  }
  const int m = peer_ ? peer_->GetMaxPayload() : int(MaxTransportPayload());
  const bool guaranteed = (flags & 1) != 0;
  const bool urgent = (flags & 2) != 0;
  const bool report = (flags & 8) != 0;
  // Only a guaranteed message to a single player may exceed one packet, because only that path
  // splits it. If m were 1000, 2500 guaranteed bytes to player 20 would pass, and the same to
  // player 0 would be refused.
  if (!((guaranteed && player != 0) || size <= m)) {
    TransportLog("Ch(%u):tooLargeS(%d,%d,%x)", 0u, player, size, unsigned(flags));
    ReportMessage("NetServer: trying to send too large non-guaranteed message (%d bytes long, max %d allowed)", size,
                  m);
    return false;
  }
  const auto sendOne = [&](NetChannelBasic* channel) {
    Ref<NetMessage> msg = GNetMessagePool().newMessage(size, channel);
    if (!msg) {
      ReportMessage("NetServer: pool()->newMessage failed when sending to %d", player);
      return false;
    }
    if (guaranteed) {
      msg->SetFlags(0, uint16_t(MSG_VIM | (urgent ? MSG_URGENT : 0)));
      if (report) msg->SetCallback(&NetServer::SentRecorder, MsgSent, this);
      msg->ChainAfterLast();
    } else {
      msg->SetFlags(0, urgent ? MSG_URGENT : 0);
      msg->SetCallback(&NetServer::SentRecorder, MsgSent, this);
      msg->SetExpiry(kServerPlainExpiry);
    }
    msg->setData(data, size);
    sequence = msg->GetSequence();
    msg->Send(urgent);
    return true;
  };
  platform::ScopedCriticalSection hold(users_);
  if (player == 0) {
    bool all = true;
    // sendOne stands before the &&, so one failure does not keep the remaining players from being
    // sent to. With no players the result is true.
    for (const auto& [id, channel] : users_map_) all = sendOne(channel) && all;
    return all;
  }
  auto it = users_map_.find(uint32_t(player));
  if (it == users_map_.end()) {
    ReportMessage("NetServer::SendMsg: cannot find channel #%d, users.card=%u", player, unsigned(users_map_.size()));
    ReportMessage("NetServer: users.get failed when sending to %d", player);
    return false;
  }
  if (guaranteed && size > m) {
    TransportLog("Ch(%u):sMerS(%d,%d,%x,%d)", it->second->GetId(), player, size, unsigned(flags), m);
    if (!SendGuaranteedFragments(it->second, data, size, m, urgent, sequence,
                                 report ? &NetServer::SentRecorder : nullptr, this)) {
      ReportMessage("NetServer: pool()->newMessage failed when sending to %d", player);
      return false;
    }
    return true;
  }
  return sendOne(it->second);
}

void NetServer::ProcessSentNotifications(NetSentFunction function, void* context) {
  std::vector<Ref<NetMessage>> taken;
  {
    platform::ScopedCriticalSection hold(sentLock_);
    // Taking the whole list at once lets new reports be recorded while the callbacks run.
    taken.swap(sent_);
  }
  for (const auto& m : taken) {
    if (function) function(m->GetSequence(), m->WasSent(), context);
  }
}

void NetServer::ClearSentNotifications() {
  platform::ScopedCriticalSection hold(sentLock_);
  sent_.clear();
}

void NetServer::FlushAll() {
  // The global lock comes before the peer's own in the lock order.
  platform::ScopedCriticalSection global(GlobalTransportLock());
  if (peer_) peer_->FlushAllChannels();
}

// ---------------------------------------------------------------------------------------------
// Queries

void NetServer::GetQueueStats(int player, uint32_t& nonGuaranteed, uint32_t& nonGuaranteedBytes, uint32_t& guaranteed,
                              uint32_t& guaranteedBytes) {
  // Cleared first, so an unknown player yields zeros.
  nonGuaranteed = nonGuaranteedBytes = guaranteed = guaranteedBytes = 0;
  platform::ScopedCriticalSection hold(users_);
  auto it = users_map_.find(uint32_t(player));
  if (it != users_map_.end())
    it->second->GetQueueStats(&nonGuaranteed, &nonGuaranteedBytes, &guaranteed, &guaranteedBytes);
}

bool NetServer::GetLatencyAndBandwidth(int player, int& latencyMs, int& bandwidth) {
  platform::ScopedCriticalSection hold(users_);
  auto it = users_map_.find(uint32_t(player));
  if (it == users_map_.end()) return false;
  // Divides by 1000, so 45000 is returned as 45.
  latencyMs = int(it->second->GetLatency(nullptr, nullptr) / 1000);
  bandwidth = int(it->second->GetBandwidth(nullptr));
  // This query also removes a player whose channel has dropped, except the host's own. It comes
  // after the readings because the map entry is gone afterwards; the caller still gets them, with
  // true.
  if (uint32_t(player) != hostPlayer_ && it->second->IsDropped()) FinishDestroyPlayerLocked(uint32_t(player));
  return true;
}

void NetServer::GetMaxBandwidth(int& out) { out = int(GTransportConfig.maxBandwidth); }

// Changes the configuration of the whole process, not of this server alone. Negative values become
// 0.
void NetServer::SetMaxBandwidth(int n) {
  TransportConfig config = GTransportConfig;
  config.maxBandwidth = uint32_t(std::max(n, 0));
  SetTransportConfig(config);
}

// Does nothing while there are no players. The lock covers only that test and is not held while
// the configuration is read.
void NetServer::ReloadConfig(const ParamEntry* entry) {
  {
    platform::ScopedCriticalSection hold(users_);
    if (users_map_.empty()) return;
  }
  TransportConfig config;
  ReadTransportConfig(config, entry);
  SetTransportConfig(config);
}

float NetServer::GetTimeSinceLastArrival(int player) {
  platform::ScopedCriticalSection hold(users_);
  auto it = users_map_.find(uint32_t(player));
  if (it == users_map_.end()) return 1;
  const uint64_t now = GetTimeMicros(), last = it->second->GetLastArrival();
  // The arrival may be stamped after now was read, and the unsigned difference would then wrap to
  // a huge value, so it counts as 0. Otherwise 2500000 microseconds give 2.5.
  return last > now ? 0.0f : float((now - last) / 1e6);
}

bool NetServer::GetAddressText(char* buffer, int size) {
  if (!peer_ || !buffer || size <= 0) return false;
  NetAddress local;
  // Falls back to loopback with the server's port, so the caller still gets a usable text.
  if (!peer_->GetLocalAddress(local)) local = NetAddress{0x7F000001u, port_};
  FormatNetAddress(local, buffer, size);
  return true;
}

// Always true: without a known local address, out becomes loopback with the server's port.
bool NetServer::GetLocalAddress(NetAddress& out) {
  if (!peer_ || !peer_->GetLocalAddress(out)) out = NetAddress{0x7F000001u, port_};
  return true;
}

bool NetServer::GetPlayerAddress(int player, NetAddress& out) {
  platform::ScopedCriticalSection hold(users_);
  auto it = users_map_.find(uint32_t(player));
  if (it == users_map_.end()) return false;
  out = it->second->GetRemoteAddress();
  return true;
}

void NetServer::GetDiagnostics(std::string& out, int player) {
  platform::ScopedCriticalSection hold(users_);
  auto it = users_map_.find(uint32_t(player));
  char line[512];
  if (it == users_map_.end()) std::snprintf(line, sizeof line, "Unknown player ID = %d", player);
  else FormatChannelDiagnostics(*it->second, line, sizeof line);
  out = line;
}

size_t NetServer::FreePoolMemory() { return GNetMessagePool().FreeAll(); }

void NetServer::RecordRelayedBytes(int player, uint32_t bytes) {
  platform::ScopedCriticalSection hold(users_);
  auto it = users_map_.find(uint32_t(player));
  if (it != users_map_.end()) it->second->RecordRelayedBytes(bytes);
}

bool NetServer::GetPlayerChannel(Ref<NetChannelBasic>& out, int player) {
  platform::ScopedCriticalSection hold(users_);
  auto it = users_map_.find(uint32_t(player));
  if (it == users_map_.end()) return false;
  // The caller gets its own reference, so the channel object outlives the lock and even the
  // player's removal.
  out = it->second;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The module

void SetCurrentServer(NetServer* server) {
  platform::ScopedCriticalSection global(GlobalTransportLock());
  // The pool is made before the server is published; clearing the current server does not create
  // one.
  if (server) GetNetPool();
  gCurrentServer = server;
}

NetServer* GetCurrentServer() { return gCurrentServer.load(); }

// The configuration is set before the server is made, because its constructor may create the peer.
// The caller owns the result.
NetServer* CreateNetServer(const ParamEntry* entry) {
  TransportConfig config;
  ReadTransportConfig(config, entry);
  SetTransportConfig(config);
  return new NetServer;
}

void ServerRecordRelayedBytes(int player, uint32_t bytes) {
  // Held during the whole call: the server's destructor needs the same lock to withdraw itself as
  // current, so it has to wait until the bytes are recorded.
  platform::ScopedCriticalSection global(GlobalTransportLock());
  if (NetServer* server = GetCurrentServer()) server->RecordRelayedBytes(player, bytes);
}

int GetServerSocket() {
  NetServer* server = GetCurrentServer();
  NetPeerUDP* peer = server ? server->GetPeer() : nullptr;
  return peer ? peer->GetSocket() : -1;
}

// The lowest client build HandleAsk accepts, for the whole process. At 0, the starting value, no
// build is refused.
void SetServerRequiredBuild(uint32_t build) { gRequiredBuild = build; }
uint32_t GetServerRequiredBuild() { return gRequiredBuild.load(); }

// Makes a server and opens its session; the caller owns the result, which is null when Init fails.
// The host name, voice and equal-mod entries are read only on a dedicated server; elsewhere the
// given name is used and both options stay off.
NetTranspServer* CreateSessionTransportServer(RStringCT sessionName, RStringCT password, int maxPlayers, int port,
                                              const ParamEntry& networkConfig) {
  NetServer* server = CreateNetServer(&networkConfig);
  ProgressRefresh();
  server->ReloadConfig(&networkConfig);
  std::string name = sessionName.CStr();
  bool equalMod = false;
  bool voice = false;
  if (IsDedicatedServer()) {
    if (ParamEntryPtr e = networkConfig.FindEntry("hostname")) name = e->GetValue().CStr();
    if (ParamEntryPtr e = networkConfig.FindEntry("voiceOverNet")) voice = e->GetBool();
    if (ParamEntryPtr e = networkConfig.FindEntry("equalModRequired")) equalMod = e->GetBool();
  }
  NetClientVersion version;
  // The same number serves as own and as required version, so a client with a lower version is
  // refused.
  version.version = uint32_t(kSessionVersion);
  version.requiredVersion = uint32_t(kSessionVersion);
  if (!server->Init(name.c_str(), password.CStr(), maxPlayers, port, 0, 0, version, equalMod, kSessionMagic)) {
    // The destructor also withdraws the server as the current one, so no pointer to it remains
    // there.
    delete server;
    return nullptr;
  }
  if (voice) server->InitVoice();
  return server;
}
