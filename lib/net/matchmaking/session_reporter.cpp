/*
 * Announces a game session to a master host and answers queries about it on the game's own socket.
 * SessionReporterInit fills a SessionReporter, SessionReporterThink sends heartbeats and
 * keep-alives as time passes, and SessionReporterProcessPacket sorts incoming datagrams to the
 * handlers. The answers are built in a ReportBuffer from values the program's callbacks supply at
 * that moment. The calls that send or handle datagrams hold the matchmaking lock, so the callbacks
 * run under it as well. Think also drives the NAT negotiations through NNThink, and ProcessPacket
 * hands them their datagrams.
 */
#include "net/matchmaking/session_reporter.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/matchmaking/mm_foundation.hpp"
#include "net/matchmaking/nat_negotiation.hpp"
#include "net/transport/net_peer_udp.hpp"
#include "platform/net/udp_socket.hpp"

namespace {

constexpr int kQueryChallenges = 200;
constexpr int kQueryChallengesPerSource = 6;
constexpr uint64_t kQueryChallengeLifeMs = 4000;
constexpr uint64_t kHeartbeatRetryMs = 10000;
constexpr uint64_t kHeartbeatEveryMs = 60000;
constexpr uint64_t kKeepAliveEveryMs = 20000;
// Counts the closing NUL, so at most 64 characters are enciphered; HandleChallenge sizes its
// response buffer from this.
constexpr int kMaxChallengeText = 65;
constexpr int kSplitDatagrams = 8;
constexpr int kMaxLocalAddresses = 5;
constexpr int kReporterAnswersPerSecond = 20;

// The position is the key's id, which queriers send as a byte: 1 is hostname, 8 is numplayers.
// Inserting or moving a name changes what existing ids mean.
const char* const kPredefinedKeys[33] = {
    "",          "hostname",     "gamename",  "gamever",   "hostport",      "mapname",     "gametype",
    "gamevariant", "numplayers", "numteams",  "maxplayers", "gamemode",     "teamplay",    "fraglimit",
    "teamfraglimit", "timeelapsed", "timelimit", "roundtime", "roundelapsed", "password",   "groupid",
    "player_",   "score_",       "skill_",    "ping_",     "team_",         "deaths_",     "pid_",
    "team_t",    "score_t",      "nn_groupid", "country",  "region"};

// Holds the pointers given to ReportKeyRegister, not copies, so a registered name must stay valid
// as long as answers are built.
const char* gKeyNames[kReportKeyCount];

// An entry whose from.ip is 0 is free; clearing an entry means assigning a fresh QueryChallenge.
struct QueryChallenge {
  NetAddress from{0, 0};
  uint32_t value = 0;
  uint64_t created = 0;
};

}  // namespace

struct SessionReporter {
  int socket = -1;
  char gameName[64] = {};
  char secretKey[64] = {};
  uint8_t instanceKey[4] = {};
  ReportServerKeyCallback serverKey = nullptr;
  ReportIndexedKeyCallback playerKey = nullptr;
  ReportIndexedKeyCallback teamKey = nullptr;
  ReportKeyListCallback keyList = nullptr;
  ReportCountCallback count = nullptr;
  ReportErrorCallback error = nullptr;
  ReportNatCookieCallback natCookie = nullptr;
  ReportPublicAddressCallback publicAddress = nullptr;
  void* userData = nullptr;
  uint64_t lastHeartbeat = 0;
  uint64_t lastKeepAlive = 0;
  bool pending = false;
  // Above 0 it is the number of the next heartbeat sent while the master has not yet answered; 0
  // means answered or given up, and -1 that the master has reported an error.
  int challengeCounter = 1;
  bool isPublic = false;
  int queryPort = 0;
  bool natNegotiation = false;
  NetAddress master{0, 0};
  // The last ten message keys, as a ring with messageKeyAt as the next place to overwrite.
  int32_t messageKeys[10];
  int messageKeyAt = 0;
  uint32_t publicIp = 0;
  uint16_t publicPort = 0;
  // Set from the master's challenge. Bit 0x80 makes queriers prove their address with a challenge
  // value first.
  uint8_t options = 0;
  QueryChallenge challenges[kQueryChallenges];
  uint32_t localIps[kMaxLocalAddresses] = {};
  int localIpCount = 0;
  AnswerRateLimiter answers{kReporterAnswersPerSecond};
};

namespace {

SessionReporter gReporter;
std::string gMasterHost;

// Null selects the one shared reporter, so callers with a single session need no object of their
// own.
SessionReporter& Pick(SessionReporter* reporter) { return reporter ? *reporter : gReporter; }

uint64_t ReporterNow() { return MmMilliseconds(); }

void SendTo(SessionReporter& r, const uint8_t* bytes, int size, const NetAddress& to) {
  if (r.socket < 0 || size <= 0) return;
  platform::net::UdpSendTo(r.socket, bytes, size_t(size), to.ip, to.port, nullptr);
}

void Header(ReportBuffer& b, uint8_t type, const uint8_t key[4]) {
  b.length = 0;
  b.data[b.length++] = type;
  std::memcpy(b.data + b.length, key, 4);
  b.length += 4;
}

// Appends all of the bytes or none, so after a false the buffer still ends at the last complete
// item.
bool AddBytes(ReportBuffer& b, const void* bytes, int n) {
  if (n < 0 || b.length + n > kReportBufferBytes) return false;
  std::memcpy(b.data + b.length, bytes, size_t(n));
  b.length += n;
  return true;
}

bool AddByte(ReportBuffer& b, uint8_t v) { return AddBytes(b, &v, 1); }

// One value from a callback, or an empty one; false when it did not fit.
bool AddValue(ReportBuffer& b, const ReportBuffer& value) {
  // An empty value still takes its end byte; without it the reader would match the following
  // values to the wrong keys.
  if (value.length == 0) return AddByte(b, 0);
  return AddBytes(b, value.data, value.length);
}

ReportBuffer ServerValue(SessionReporter& r, int key) {
  ReportBuffer v;
  if (r.serverKey) r.serverKey(key, &v, r.userData);
  return v;
}

ReportBuffer IndexedValue(SessionReporter& r, int kind, int key, int index) {
  ReportBuffer v;
  // A kind other than 1 is taken as teams, so kind 0, the session's own keys, has to go through
  // ServerValue.
  ReportIndexedKeyCallback callback = kind == 1 ? r.playerKey : r.teamKey;
  if (callback) callback(key, index, &v, r.userData);
  return v;
}

KeyList Keys(SessionReporter& r, int kind) {
  KeyList list;
  if (r.keyList) r.keyList(kind, &list, r.userData);
  return list;
}

int Count(SessionReporter& r, int kind) {
  const int n = r.count ? r.count(kind, r.userData) : 0;
  // The count travels in two bytes, hence the upper bound; a negative count from the callback
  // becomes 0.
  return std::clamp(n, 0, 0xFFFF);
}

bool AddName(ReportBuffer& b, int key) {
  const char* name = ReportKeyName(key);
  return AddBytes(b, name, int(std::strlen(name)) + 1);
}

// All keys of a kind; false when the buffer filled.
bool AddAllKeys(SessionReporter& r, ReportBuffer& b, int kind) {
  const KeyList keys = Keys(r, kind);
  if (kind == 0) {
    for (int i = 0; i < keys.count; i++) {
      if (!AddName(b, keys.keys[i]) || !AddValue(b, ServerValue(r, keys.keys[i]))) return false;
    }
    return AddByte(b, 0);
  }
  const int n = Count(r, kind);
  if (!AddByte(b, uint8_t(n >> 8)) || !AddByte(b, uint8_t(n))) return false;
  for (int i = 0; i < keys.count; i++) {
    if (!AddName(b, keys.keys[i])) return false;
  }
  if (!AddByte(b, 0)) return false;
  for (int index = 0; index < n; index++) {
    for (int i = 0; i < keys.count; i++) {
      if (!AddValue(b, IndexedValue(r, kind, keys.keys[i], index))) return false;
    }
  }
  return true;
}

// Values only, in the order of the ids asked for: the querier knows which keys it named, so no
// names are sent.
bool AddListedKeys(SessionReporter& r, ReportBuffer& b, int kind, const uint8_t* ids, int n) {
  if (kind == 0) {
    for (int i = 0; i < n; i++) {
      if (!AddValue(b, ServerValue(r, ids[i]))) return false;
    }
    return true;
  }
  const int count = Count(r, kind);
  if (!AddByte(b, uint8_t(count >> 8)) || !AddByte(b, uint8_t(count))) return false;
  for (int index = 0; index < count; index++) {
    for (int i = 0; i < n; i++) {
      if (!AddValue(b, IndexedValue(r, kind, ids[i], index))) return false;
    }
  }
  return true;
}

void AddPair(ReportBuffer& b, const char* key, const char* value) {
  ReportBufferAddString(&b, key);
  ReportBufferAddString(&b, value);
}

void AddPair(ReportBuffer& b, const char* key, int value) {
  ReportBufferAddString(&b, key);
  ReportBufferAddInt(&b, value);
}

// Writes the pairs that begin a heartbeat but not the closing 0 byte: the session's own keys may
// follow in the same list, and the caller closes it.
void BuildHeartbeatHead(SessionReporter& r, ReportBuffer& b, int state) {
  Header(b, 3, r.instanceKey);
  for (int i = 0; i < r.localIpCount; i++) {
    char key[16], ip[20];
    std::snprintf(key, sizeof key, "localip%d", i);
    const uint32_t a = r.localIps[i];
    std::snprintf(ip, sizeof ip, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
    AddPair(b, key, ip);
  }
  AddPair(b, "localport", r.queryPort);
  AddPair(b, "natneg", r.natNegotiation ? "1" : "0");
  if (state != 0) AddPair(b, "statechanged", state);
  AddPair(b, "gamename", r.gameName);
  if (r.publicAddress) {
    // The address's bytes in network order, read as a little-endian signed number.
    const uint32_t a = r.publicIp;
    // An address of 0x01020304 becomes 0x04030201 and is sent as 67305985; a last address byte of
    // 128 or more gives a negative number.
    const uint32_t le = ((a >> 24) & 255) | ((a >> 8) & 0xFF00) | ((a << 8) & 0xFF0000) | (a << 24);
    AddPair(b, "publicip", int32_t(le));
    AddPair(b, "publicport", int(r.publicPort));
  }
}

void SendHeartbeat(SessionReporter& r, int state) {
  ReportBuffer b;
  BuildHeartbeatHead(r, b, state);
  // The farewell heartbeat carries no keys, only the end of the list.
  if (state == 2) {
    AddByte(b, 0);
  } else {
    const int head = b.length;
    if (!(AddAllKeys(r, b, 0) && AddAllKeys(r, b, 1) && AddAllKeys(r, b, 2))) {
      // Drops the partly written tables and goes back to the head, so a session with many players
      // is still announced with its own keys.
      b.length = head;
      AddAllKeys(r, b, 0);
    }
  }
  SendTo(r, b.data, b.length, r.master);
  // Both times move together, so a keep-alive goes out only when no heartbeat has been sent for a
  // while.
  r.lastHeartbeat = r.lastKeepAlive = ReporterNow();
  if (state != 0) r.pending = false;
}

bool IsPublicActive(const SessionReporter& r) { return r.isPublic && r.socket >= 0 && r.master.ip != 0; }

uint32_t BigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Reads the most significant digit first, so "80" gives 0x80. A false leaves out half-built, so
// callers use it only after true.
bool Hex(const uint8_t* p, int n, uint32_t& out) {
  out = 0;
  for (int i = 0; i < n; i++) {
    const int c = p[i];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return false;
    out = out << 4 | uint32_t(v);
  }
  return true;
}

// The split answer: every key of every kind over at most 8 datagrams.
void SendSplitAnswer(SessionReporter& r, const uint8_t key[4], const NetAddress& to) {
  int kind = 0, keyAt = 0, valueAt = 0;
  KeyList keys = Keys(r, 0);
  int count = 0;
  bool done = false;
  for (int packet = 0; packet < kSplitDatagrams && !done; packet++) {
    ReportBuffer b;
    Header(b, 0, key);
    AddBytes(b, "splitnum", 9);
    const int numberAt = b.length;
    AddByte(b, uint8_t(packet));
    bool full = false;
    while (!full && kind < 3) {
      // A new section is not begun in the last 100 bytes; it opens the next datagram instead.
      if (kReportBufferBytes - b.length < 100) break;
      AddByte(b, uint8_t(kind));
      for (; keyAt < keys.count && !full; keyAt++) {
        const int id = keys.keys[keyAt];
        const int mark = b.length;
        if (kind == 0) {
          if (!AddName(b, id) || !AddValue(b, ServerValue(r, id))) {
            // Takes back a name whose value did not fit; keyAt stays, so the next datagram repeats
            // the whole pair.
            b.length = mark;
            full = true;
            break;
          }
          continue;
        }
        if (!AddName(b, id) || !AddByte(b, uint8_t(valueAt))) {
          b.length = mark;
          full = true;
          break;
        }
        for (; valueAt < count; valueAt++) {
          const int at = b.length;
          // Room for the value's end mark and the section's.
          if (!AddValue(b, IndexedValue(r, kind, id, valueAt)) || b.length + 2 > kReportBufferBytes) {
            b.length = at;
            full = true;
            break;
          }
        }
        if (full) {
          AddByte(b, 0);
          break;
        }
        AddByte(b, 0);
        valueAt = 0;
      }
      AddByte(b, 0);  // the section's end
      if (full) break;
      kind++;
      keyAt = 0;
      valueAt = 0;
      if (kind < 3) {
        keys = Keys(r, kind);
        count = Count(r, kind);
      }
    }
    done = kind >= 3;
    // Known only once the datagram is filled, hence the saved position. If the third datagram is
    // the last, its number 2 becomes 0x82; when eight do not suffice, none carries the mark.
    if (done) b.data[numberAt] |= 0x80;
    SendTo(r, b.data, b.length, to);
  }
}

void HandleQuery(SessionReporter& r, const uint8_t* p, int n, const uint8_t key[4], const NetAddress& from) {
  int at = 0;
  if (r.options & 0x80) {
    if (n < 4) return;
    const uint32_t value = BigEndian(p);
    int found = -1;
    for (int i = 0; i < kQueryChallenges && found < 0; i++) {
      const QueryChallenge& c = r.challenges[i];
      if (c.from.ip != 0 && c.from == from && c.value == value) found = i;
    }
    if (found < 0) return;
    // A value serves one query: the entry is cleared as soon as it has matched.
    r.challenges[found] = QueryChallenge();
    at = 4;
  }
  // Three counts, each followed by its ids (none for 0 and 255), then an optional flags byte.
  int counts[3], starts[3];
  // Example: 02 01 08 00 00 asks for hostname and numplayers and for nothing about players or
  // teams, and with no sixth byte the answer is not split. 255 asks for all keys of that kind.
  for (int k = 0; k < 3; k++) {
    if (at >= n) return;
    counts[k] = p[at++];
    starts[k] = at;
    if (counts[k] != 0 && counts[k] != 255) at += counts[k];
    if (at > n) return;
  }
  const bool split = at < n && (p[at] & 1);
  // A split answer counts as the most datagrams it may take.
  if (!r.answers.Take(from.ip, GetTimeMicros(), split ? kSplitDatagrams : 1)) return;
  if (split) {
    SendSplitAnswer(r, key, from);
    return;
  }
  ReportBuffer b;
  Header(b, 0, key);
  for (int k = 0; k < 3; k++) {
    if (counts[k] == 0) continue;
    const bool ok = counts[k] == 255 ? AddAllKeys(r, b, k) : AddListedKeys(r, b, k, p + starts[k], counts[k]);
    // Stops at the first kind that did not fit; what the buffer holds by then is still sent.
    if (!ok) break;
  }
  SendTo(r, b.data, b.length, from);
}

void HandleQueryChallenge(SessionReporter& r, const uint8_t key[4], const NetAddress& from) {
  ReportBuffer b;
  Header(b, 9, key);
  // Without the 0x80 option a query needs no value, and "0" tells the querier so.
  if (!(r.options & 0x80)) {
    if (!r.answers.Take(from.ip, GetTimeMicros())) return;
    ReportBufferAddString(&b, "0");
    SendTo(r, b.data, b.length, from);
    return;
  }
  int live = 0, free = -1;
  for (int i = 0; i < kQueryChallenges; i++) {
    const QueryChallenge& c = r.challenges[i];
    if (c.from.ip == 0) {
      if (free < 0) free = i;
    } else if (c.from == from) {
      live++;
    }
  }
  // A full table or a source with six open values gets no answer, and older entries are not pushed
  // out; they go when used or when Think finds them older than 4 seconds.
  if (live >= kQueryChallengesPerSource || free < 0) return;
  if (!r.answers.Take(from.ip, GetTimeMicros())) return;
  const uint32_t high = uint32_t(std::rand()), low = uint32_t(std::rand());
  // The C standard promises only 15 random bits from std::rand, so two results are joined: 0x1234
  // and 0x5678 give 0x12345678.
  const uint32_t value = (high << 16) | (low & 0xFFFF);
  r.challenges[free] = QueryChallenge{from, value, ReporterNow()};
  // The querier sends it back as a big-endian word.
  ReportBufferAddInt(&b, int32_t(value));
  SendTo(r, b.data, b.length, from);
}

void HandleChallenge(SessionReporter& r, const uint8_t* p, int n, const uint8_t key[4]) {
  // The text ends with 2 hex digits of options, 8 of address, 4 of port and the NUL, 15 bytes
  // together; the offsets below count back from the end.
  if (n >= 15) {
    uint32_t options = 0;
    if (Hex(p + n - 15, 2, options)) r.options = uint8_t(options);
    uint32_t ip = 0, port = 0;
    // The callback hears only of a change, so repeated challenges with the same address stay
    // quiet.
    if (r.publicAddress && Hex(p + n - 13, 8, ip) && Hex(p + n - 5, 4, port) && ip != 0 && port != 0 &&
        (ip != r.publicIp || port != r.publicPort)) {
      r.publicIp = ip;
      r.publicPort = uint16_t(port);
      r.publicAddress(ip, uint16_t(port), r.userData);
    }
  }
  ReportBuffer b;
  Header(b, 1, key);
  // A text that is too long or lacks its NUL is not enciphered, and the reply is then the bare
  // header.
  if (n >= 1 && n <= kMaxChallengeText && p[n - 1] == 0) {
    char response[4 * ((kMaxChallengeText + 2) / 3) + 1];
    ReportChallengeResponse(p, n - 1, r.secretKey, response);
    AddBytes(b, response, int(std::strlen(response)) + 1);
  }
  SendTo(r, b.data, b.length, r.master);
}

void HandleClientMessage(SessionReporter& r, const uint8_t* p, int n, const uint8_t key[4]) {
  if (n < 4) return;
  ReportBuffer b;
  Header(b, 7, key);
  AddBytes(b, p, 4);
  // Acknowledged before the check for repeats, so a sender whose acknowledgement got lost receives
  // another one, while the message itself is acted on once.
  SendTo(r, b.data, b.length, r.master);
  const int32_t messageKey = int32_t(BigEndian(p));
  for (int32_t k : r.messageKeys) {
    if (k == messageKey) return;  // a repeat
  }
  r.messageKeys[r.messageKeyAt] = messageKey;
  r.messageKeyAt = (r.messageKeyAt + 1) % 10;
  const uint8_t* message = p + 4;
  const int length = n - 4;
  // Six mark bytes and a four-byte cookie, hence at least 10.
  if (length >= 10 && std::memcmp(message, kNatMagic, 6) == 0 && r.natCookie)
    r.natCookie(BigEndian(message + 6), r.userData);
}

const uint8_t kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void ReadLocalAddresses(SessionReporter& r) {
  r.localIpCount = 0;
  std::string host;
  uint32_t ip = 0;
  if (platform::net::LocalHostName(host) && platform::net::ResolveIpv4(host.c_str(), ip) && ip != 0)
    r.localIps[r.localIpCount++] = ip;
}

}  // namespace

int ReportBufferAddString(ReportBuffer* buffer, const char* text) {
  if (!buffer || buffer->length >= kReportBufferBytes) return 0;
  const int room = kReportBufferBytes - buffer->length;
  // Cuts a text that is too long so that its NUL still fits: with 3 bytes left, "abcd" is stored
  // as "ab". The result is 1 even then; 0 means a null or already full buffer. A null text counts
  // as empty.
  const int n = std::min(int(text ? std::strlen(text) : 0), room - 1);
  if (n > 0) std::memcpy(buffer->data + buffer->length, text, size_t(n));
  buffer->data[buffer->length + n] = 0;
  buffer->length += n + 1;
  return 1;
}

int ReportBufferAddInt(ReportBuffer* buffer, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return ReportBufferAddString(buffer, text);
}

int KeyListAdd(KeyList* list, int key) {
  // Ids outside 1 to 253 and a full list are refused with 0. Duplicates are kept, so such a key
  // would be reported twice.
  if (!list || key < 1 || key > 253 || list->count >= kReportKeyCount) return 0;
  list->keys[list->count++] = uint8_t(key);
  return 1;
}

void ReportKeyRegister(int key, const char* name) {
  if (key >= 50 && key <= 253) gKeyNames[key] = name;
}

// Does not return null, which AddName relies on for its strlen. Ids 33 to 49 and unregistered ones
// give "unknown".
const char* ReportKeyName(int key) {
  if (key >= 0 && key <= 32) return kPredefinedKeys[key];
  if (key >= 50 && key <= 253 && gKeyNames[key]) return gKeyNames[key];
  return "unknown";
}

// out must hold 4 characters for every 3 bytes begun, and the NUL: 64 bytes need 89.
void ReportChallengeResponse(const uint8_t* text, int n, const char* key, char* out) {
  uint8_t s[256];
  for (int i = 0; i < 256; i++) s[i] = uint8_t(i);
  const size_t keyLength = key ? std::strlen(key) : 0;
  if (keyLength) {
    uint8_t j = 0;
    for (int i = 0; i < 256; i++) {
      j = uint8_t(j + s[i] + uint8_t(key[size_t(i) % keyLength]));
      std::swap(s[i], s[j]);
    }
  }
  std::string enciphered(reinterpret_cast<const char*>(text), size_t(std::max(n, 0)));
  uint8_t i = 0, j = 0;
  for (char& c : enciphered) {
    const uint8_t p = uint8_t(c);
    // The plain byte is mixed into the index, unlike in standard RC4, so a library's RC4 would
    // give another stream after the same key setup.
    i = uint8_t(i + 1 + p);
    j = uint8_t(j + s[i]);
    std::swap(s[i], s[j]);
    c = char(p ^ s[uint8_t(s[i] + s[j])]);
  }
  int o = 0;
  for (size_t at = 0; at < enciphered.size(); at += 3) {
    // A short last group is filled with zero bytes and written as full characters, not as "=": a
    // lone 0x4D gives "TQAA".
    uint8_t g[3] = {0, 0, 0};
    for (size_t k = 0; k < 3 && at + k < enciphered.size(); k++) g[k] = uint8_t(enciphered[at + k]);
    out[o++] = char(kBase64[g[0] >> 2]);
    out[o++] = char(kBase64[((g[0] & 3) << 4) | (g[1] >> 4)]);
    out[o++] = char(kBase64[((g[1] & 15) << 2) | (g[2] >> 6)]);
    out[o++] = char(kBase64[g[2] & 63]);
  }
  out[o] = 0;
}

const char* MatchmakingSecretKey() {
  // The service knows the game by this key; it is part of the format, not a protection.
  static char key[7];
  const char parts[] = {'V', 'x', '2', 'k', 'Q', '7'};
  for (int i = 0; i < 6; i++) key[i] = parts[i];
  key[6] = 0;
  return key;
}

void SessionReporterSetMasterHost(const char* host) {
  platform::ScopedCriticalSection hold(MatchmakingLock());
  // Read only in SessionReporterInit, so it has to be set before that call. Null or an empty name
  // brings back the host formed from the settings' pattern.
  gMasterHost = host ? std::string(host).substr(0, 63) : std::string();
}

int SessionReporterInit(SessionReporter* reporter, int gameSocket, int queryPort, const char* gameName,
                        const char* secretKey, bool isPublic, bool natNegotiation, ReportServerKeyCallback serverKey,
                        ReportIndexedKeyCallback playerKey, ReportIndexedKeyCallback teamKey,
                        ReportKeyListCallback keyList, ReportCountCallback count, ReportErrorCallback error,
                        void* userData) {
  platform::ScopedCriticalSection hold(MatchmakingLock());
  SessionReporter& r = Pick(reporter);
  std::srand(unsigned(ReporterNow()));
  MmCopyString(r.gameName, gameName ? gameName : "", sizeof r.gameName);
  MmCopyString(r.secretKey, secretKey ? secretKey : "", sizeof r.secretKey);
  r.socket = gameSocket;
  r.queryPort = queryPort;
  r.isPublic = isPublic;
  r.natNegotiation = natNegotiation;
  r.serverKey = serverKey;
  r.playerKey = playerKey;
  r.teamKey = teamKey;
  r.keyList = keyList;
  r.count = count;
  r.error = error;
  // Both callbacks are dropped here, so their setters have to be called after Init.
  r.natCookie = nullptr;
  r.publicAddress = nullptr;
  r.userData = userData;
  for (uint8_t& b : r.instanceKey) b = uint8_t(std::rand() % 255);
  r.challengeCounter = 1;
  r.lastHeartbeat = r.lastKeepAlive = 0;
  r.pending = false;
  r.options = 0;
  r.publicIp = 0;
  r.publicPort = 0;
  for (int32_t& k : r.messageKeys) k = -1;
  r.messageKeyAt = 0;
  for (QueryChallenge& c : r.challenges) c = QueryChallenge();
  r.master = NetAddress{0, 0};
  ReadLocalAddresses(r);
  // A reporter that is not public keeps master at zero: it answers queries but sends no heartbeats
  // and accepts nothing as coming from the master.
  if (!isPublic) return 0;
  std::string host = gMasterHost;
  if (host.empty() && !GMatchmakingSettings.masterHostPattern.empty()) {
    char formed[256];
    std::snprintf(formed, sizeof formed, GMatchmakingSettings.masterHostPattern.c_str(), r.gameName);
    host = formed;
  }
  uint32_t ip = 0;
  // Result 3 leaves the reporter usable for direct queries, since its socket and callbacks are
  // already set; only the announcement is missing.
  if (host.empty() || !platform::net::ResolveIpv4(host.c_str(), ip) || ip == 0 || ip == 0xFFFFFFFFu) return 3;
  r.master = NetAddress{ip, GMatchmakingSettings.masterPort};
  return 0;
}

void SessionReporterSetNatCookieCallback(SessionReporter* reporter, ReportNatCookieCallback callback) {
  platform::ScopedCriticalSection hold(MatchmakingLock());
  Pick(reporter).natCookie = callback;
}

void SessionReporterSetPublicAddressCallback(SessionReporter* reporter, ReportPublicAddressCallback callback) {
  platform::ScopedCriticalSection hold(MatchmakingLock());
  Pick(reporter).publicAddress = callback;
}

void SessionReporterSetAnswersPerSecond(SessionReporter* reporter, int answers) {
  Pick(reporter).answers.SetLimit(answers);
}

void SessionReporterThink(SessionReporter* reporter) {
  platform::ScopedCriticalSection hold(MatchmakingLock());
  SessionReporter& r = Pick(reporter);
  const uint64_t now = ReporterNow();
  bool ended = false;
  if (IsPublicActive(r)) {
    const uint64_t since = now - r.lastHeartbeat;
    // Until the master answers, three heartbeats go out more than 10 seconds apart; when the
    // fourth would be due, the error callback is called with 5 instead.
    if (r.challengeCounter > 0 && (r.lastHeartbeat == 0 || since > kHeartbeatRetryMs)) {
      if (r.challengeCounter >= 4) {
        r.challengeCounter = 0;
        if (r.error) r.error(5, "No challenge value was received from the master server.", r.userData);
        ended = true;
      } else {
        SendHeartbeat(r, 3);
        r.challengeCounter++;
      }
    } else if (r.pending && since > kHeartbeatRetryMs) {
      // A change reported within 10 seconds of the last heartbeat waits here, so a burst of
      // changes costs one heartbeat.
      SendHeartbeat(r, 1);
    } else if (since > kHeartbeatEveryMs || r.lastHeartbeat == 0 || now < r.lastHeartbeat) {
      SendHeartbeat(r, 0);
    }
    // A heartbeat just sent counts as a keep-alive; a clock that went back sends one.
    const uint64_t later = ReporterNow();
    if (!ended && (later < r.lastKeepAlive || later - r.lastKeepAlive > kKeepAliveEveryMs)) {
      ReportBuffer b;
      Header(b, 8, r.instanceKey);
      SendTo(r, b.data, b.length, r.master);
      r.lastKeepAlive = later;
    }
  }
  // After the error callback nothing else runs in this call; expiry and the negotiations go on
  // with the next one.
  if (ended) return;
  for (QueryChallenge& c : r.challenges) {
    if (c.from.ip != 0 && now - c.created > kQueryChallengeLifeMs) c = QueryChallenge();
  }
  // Runs for a reporter that is not public as well, so a negotiation advances as long as Think is
  // called.
  NNThink();
}

void SessionReporterStateChanged(SessionReporter* reporter) {
  platform::ScopedCriticalSection hold(MatchmakingLock());
  SessionReporter& r = Pick(reporter);
  if (!IsPublicActive(r)) return;
  if (ReporterNow() - r.lastHeartbeat < kHeartbeatRetryMs) r.pending = true;
  else SendHeartbeat(r, 1);
}

void SessionReporterShutdown(SessionReporter* reporter) {
  platform::ScopedCriticalSection hold(MatchmakingLock());
  SessionReporter& r = Pick(reporter);
  // Has to come before the socket is set to -1, which would make SendTo drop the farewell. The
  // socket itself stays open, as it is the caller's.
  if (IsPublicActive(r)) SendHeartbeat(r, 2);
  r.socket = -1;
  r.lastHeartbeat = 0;
}

void SessionReporterProcessPacket(SessionReporter* reporter, const uint8_t* bytes, int size, const NetAddress& from) {
  if (!bytes || size <= 0) return;
  platform::ScopedCriticalSection hold(MatchmakingLock());
  // Looked at before the reporter's socket, so negotiations still receive their datagrams after
  // SessionReporterShutdown.
  if (IsNatNegotiationDatagram(bytes, size)) {
    NatNegotiationProcessPacket(bytes, size, from);
    return;
  }
  // Two mark bytes, the type and a four-byte key make the smallest datagram of 7 bytes.
  if (size < 7 || bytes[0] != 0xFE || bytes[1] != 0xFD) return;
  SessionReporter& r = Pick(reporter);
  if (r.socket < 0) return;
  const uint8_t type = bytes[2];
  const uint8_t* key = bytes + 3;
  const uint8_t* p = bytes + 7;
  const int n = size - 7;
  // The test for 0 keeps a reporter without a master from matching a sender against an unset
  // address.
  const bool fromMaster = r.master.ip != 0 && from == r.master;
  const bool ownKey = std::memcmp(key, r.instanceKey, 4) == 0;
  switch (type) {
    case 0:
      HandleQuery(r, p, n, key, from);
      return;
    case 9:
      HandleQueryChallenge(r, key, from);
      return;
    default:
      break;
  }
  // The rest is the master's, from its own address only.
  if (!fromMaster) return;
  // Whatever the master sends here shows that it answers, which ends the quick first heartbeats;
  // -1 is left as it is.
  if (r.challengeCounter > 0) r.challengeCounter = 0;
  if (type == 1) {
    if (ownKey) HandleChallenge(r, p, n, key);
  } else if (type == 2) {
    ReportBuffer b;
    Header(b, 5, key);
    AddBytes(b, p, std::min(n, 32));
    SendTo(r, b.data, b.length, from);
  } else if (type == 4) {
    // The first error sets -1, so the callback is not called again for repeats until the next
    // Init.
    if (r.challengeCounter == -1 || !ownKey || n < 2) return;
    r.challengeCounter = -1;
    // The text may lack its NUL, so its length is bounded by what arrived after the code byte.
    const std::string text(reinterpret_cast<const char*>(p + 1), strnlen(reinterpret_cast<const char*>(p + 1), size_t(n - 1)));
    // The code is a signed byte: 0xFF reaches the callback as -1.
    if (r.error) r.error(int(int8_t(p[0])), text.c_str(), r.userData);
  } else if (type == 6) {
    if (ownKey) HandleClientMessage(r, p, n, key);
  }
}
