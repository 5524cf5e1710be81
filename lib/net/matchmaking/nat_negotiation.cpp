/*
 * Introduces two peers through three negotiation hosts and then tests the direct path between
 * them. NNBeginNegotiationWithSocket lists a heap record in gNegotiations and sends the first
 * INITs; after that Handle moves the record on as datagrams arrive, and Step as deadlines pass.
 * Datagrams come in two ways: Receive reads the record's own socket during NNThink, and
 * NatNegotiationProcessPacket takes what arrived on a game socket. Finish reports the outcome to
 * the completed callback and either closes the record or starts the REPORT exchange. NNThink has
 * to be called regularly, since resends, time-outs and the removal of closed records happen there.
 */
#include "net/matchmaking/nat_negotiation.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/matchmaking/mm_foundation.hpp"
#include "platform/net/udp_socket.hpp"

namespace udp = platform::net;

namespace {

// The numeric order matters: Handle takes a CONNECT only up to StateWaiting and a PING only from
// StatePinging on. The values 3 and 4 also go out through the progress callback.
enum NatState { StateInitSent = 2, StateWaiting = 3, StatePinging = 4, StateFinished = 5, StateClosed = 6,
                StateReporting = 7, StateReported = 8 };
enum NatType : uint8_t { TypeInit = 0, TypeInitAck = 1, TypeAddressTest = 2, TypeAddressReply = 3, TypeConnect = 5,
                         TypeConnectAck = 6, TypePing = 7, TypeReport = 13, TypeReportAck = 14 };

struct NatNegotiation {
  int gameSocket;
  uint32_t cookie;
  int clientIndex;
  NNProgressCallback progress;
  NNCompletedCallback completed;
  void* userData;
  int socket;
  int state;
  // Indexed by the INIT kind, 0 to 3. Kind 0 is sent only when there is a game socket, so its flag
  // counts only then.
  bool acked[4];
  int retries;
  int retryLimit;
  // One timer serves whichever state the record is in. A change of state that starts a new wait
  // must set deadline, retries and retryLimit to suit, or the old phase's count carries over.
  uint64_t deadline;
  NetAddress peer;  // from the CONNECT, then the PING's sender
  bool havePeer;
  bool pingReceived;
  bool peerConfirmed;
  int result;
  int resultSocket;
};

// The array holds pointers, so a record keeps its address when the array grows or closes a gap;
// code may hold a NatNegotiation* across list changes as long as the record is still listed.
MmArray* gNegotiations = nullptr;  // of NatNegotiation*
NetAddress gHosts[3];
bool gHostsResolved = false;

void PutHeader(uint8_t* p, uint8_t type, uint32_t cookie) {
  std::memcpy(p, kNatMagic, 6);
  p[6] = 4;
  p[7] = type;
  p[8] = uint8_t(cookie >> 24);
  p[9] = uint8_t(cookie >> 16);
  p[10] = uint8_t(cookie >> 8);
  p[11] = uint8_t(cookie);
}

void SendFrom(int socket, const uint8_t* bytes, int size, const NetAddress& to) {
  if (socket < 0) return;
  int error = 0;
  udp::UdpSendTo(socket, bytes, size_t(size), to.ip, to.port, &error);
}

bool IsHost(const NetAddress& from) {
  for (const NetAddress& h : gHosts)
    if (h == from) return true;
  return false;
}

std::string gResolvedFrom;  // the settings the hosts were resolved from

// Joined with "|" to one comparable text, for instance "a|b|c|27901"; a changed port therefore
// causes a new resolve just as a changed name does.
std::string HostSettings() {
  const MatchmakingSettings& m = GMatchmakingSettings;
  return m.negotiationHosts[0] + "|" + m.negotiationHosts[1] + "|" + m.negotiationHosts[2] + "|" +
         std::to_string(m.negotiationPort);
}

// Once for the process, again only when the settings name other hosts.
bool ResolveHosts() {
  if (gHostsResolved && gResolvedFrom == HostSettings()) return true;
  // Cleared before the loop, so a pass that fails at the second or third host is not taken for a
  // finished one although it has already overwritten part of gHosts.
  gHostsResolved = false;
  for (int i = 0; i < 3; i++) {
    uint32_t ip = 0;
    const std::string& host = GMatchmakingSettings.negotiationHosts[i];
    if (host.empty() || !udp::ResolveIpv4(host.c_str(), ip)) return false;
    gHosts[i] = NetAddress{ip, GMatchmakingSettings.negotiationPort};
  }
  gHostsResolved = true;
  gResolvedFrom = HostSettings();
  return true;
}

// This machine's first private address other than 127.0.0.1, else its last other address,
// else 0 (host order).
uint32_t LocalAddress() {
  std::string name;
  uint32_t ip = 0;
  if (!udp::LocalHostName(name) || !udp::ResolveIpv4(name.c_str(), ip)) return 0;
  // 0x7F000001 is the loopback address, which would lead a partner on another machine back to
  // itself; 0 says that no local address is known.
  return ip == 0x7F000001u ? 0 : ip;
}

// Sends the INITs not yet acknowledged, so a resend repeats only the missing ones. Kinds 0 and 1
// go to host 0, from the game socket and the own socket; kinds 2 and 3 go from the own socket to
// hosts 1 and 2 and carry the local port.
void SendInits(NatNegotiation& n) {
  const std::string game = MatchmakingGameName();
  // 12 header bytes, 9 bytes of fields and the name with its NUL: a game name of 4 characters
  // gives 26 bytes. The buffer takes a name of at most 64 characters.
  uint8_t d[22 + 64] = {};
  const int size = 22 + int(game.size());
  const uint32_t local = LocalAddress();
  const uint16_t localPort = n.gameSocket >= 0 ? udp::UdpLocalPort(n.gameSocket) : udp::UdpLocalPort(n.socket);
  for (int kind = 0; kind < 4; kind++) {
    if (n.acked[kind] || (kind == 0 && n.gameSocket < 0)) continue;
    PutHeader(d, TypeInit, n.cookie);
    d[12] = uint8_t(kind);
    d[13] = uint8_t(n.clientIndex);
    d[14] = n.gameSocket >= 0 ? 1 : 0;
    d[15] = uint8_t(local >> 24);
    d[16] = uint8_t(local >> 16);
    d[17] = uint8_t(local >> 8);
    d[18] = uint8_t(local);
    const uint16_t port = kind >= 2 ? localPort : 0;
    d[19] = uint8_t(port >> 8);
    d[20] = uint8_t(port);
    std::memcpy(d + 21, game.c_str(), game.size() + 1);
    const NetAddress& host = gHosts[kind <= 1 ? 0 : kind - 1];
    SendFrom(kind == 0 ? n.gameSocket : n.socket, d, size, host);
  }
}

// Tells the peer where it is seen and, in byte 18, whether a ping of its own has arrived. Each
// call also restarts the 700 ms timer, so pings that keep coming in put off the time-out.
void SendPing(NatNegotiation& n) {
  uint8_t d[20] = {};
  PutHeader(d, TypePing, n.cookie);
  d[12] = uint8_t(n.peer.ip >> 24);
  d[13] = uint8_t(n.peer.ip >> 16);
  d[14] = uint8_t(n.peer.ip >> 8);
  d[15] = uint8_t(n.peer.ip);
  d[16] = uint8_t(n.peer.port >> 8);
  d[17] = uint8_t(n.peer.port);
  d[18] = n.pingReceived ? 1 : 0;
  d[19] = (n.pingReceived && n.peerConfirmed) ? 1 : 0;
  SendFrom(n.gameSocket >= 0 ? n.gameSocket : n.socket, d, 20, n.peer);
  n.deadline = MmMilliseconds() + 700;
  n.retryLimit = 7;
}

void SendReport(NatNegotiation& n) {
  uint8_t d[73] = {};
  PutHeader(d, TypeReport, n.cookie);
  d[13] = uint8_t(n.clientIndex);
  d[14] = n.result == 0 ? 1 : 0;
  d[15] = 6;
  // 23 + 50 is exactly the 73 bytes of the datagram: at most 49 characters of the name and the
  // NUL.
  MmCopyString(reinterpret_cast<char*>(d + 23), MatchmakingGameName(), 50);
  SendFrom(n.socket, d, 73, gHosts[0]);
}

void CloseOwnSocket(NatNegotiation& n) {
  if (n.socket >= 0) udp::UdpClose(n.socket);
  n.socket = -1;
}

// Results 1 and 2 end the record at once: callback, own socket closed, no report. The others send
// a REPORT and leave the record alive in StateReporting, where it still answers pings, so a peer
// that missed the last one can finish too.
void Finish(NatNegotiation& n, int result, int socket, const NetAddress& peer) {
  n.result = result;
  n.resultSocket = socket;
  n.peer = peer;
  if (result == 1 || result == 2) {
    n.state = StateFinished;
    if (n.completed) n.completed(result, -1, peer, n.userData);
    CloseOwnSocket(n);
    n.state = StateClosed;
    return;
  }
  SendReport(n);
  n.state = StateReporting;
  n.retries = 0;
  n.deadline = MmMilliseconds() + 500;
  n.retryLimit = 4;
  if (n.completed) n.completed(result, socket, peer, n.userData);
}

// The negotiation a datagram from a game socket is for: by cookie, and for a PING the one
// whose peer sent it (both sides of one cookie may run in one process).
NatNegotiation* FindFor(uint32_t cookie, uint8_t type, const NetAddress& from) {
  NatNegotiation* first = nullptr;
  for (int i = 0; i < MmArrayCount(gNegotiations); i++) {
    NatNegotiation* n = *static_cast<NatNegotiation**>(MmArrayAt(gNegotiations, i));
    if (n->cookie != cookie || n->state == StateClosed) continue;
    // A PING without a matching peer falls back to the first record of that cookie, where Handle
    // drops it, because the sender is not that record's peer.
    if (type != TypePing || (n->havePeer && n->peer == from)) return n;
    if (!first) first = n;
  }
  return first;
}

uint32_t CookieOf(const uint8_t* d) {
  return uint32_t(d[8]) << 24 | uint32_t(d[9]) << 16 | uint32_t(d[10]) << 8 | d[11];
}

// The length check of a datagram: false when it is too short for its type.
bool LongEnough(const uint8_t* d, int size) {
  if (size < kNatHeaderBytes) return false;
  const uint8_t type = d[7];
  return size >= ((type == TypeConnect || type == TypePing) ? 20 : 21);
}

void Handle(NatNegotiation& n, const uint8_t* d, int size, const NetAddress& from) {
  const uint8_t type = d[7];
  switch (type) {
    case TypeInitAck:
      // The kind comes from the datagram and indexes acked, which has four entries.
      if (!IsHost(from) || d[12] > 3) return;
      n.acked[d[12]] = true;
      if (n.state == StateInitSent && n.acked[1] && n.acked[2] && n.acked[3] && (n.gameSocket < 0 || n.acked[0])) {
        n.state = StateWaiting;
        n.deadline = MmMilliseconds() + 60000;
        if (n.progress) n.progress(StateWaiting, n.userData);
      }
      return;
    case TypeAddressTest: {
      if (!IsHost(from)) return;
      uint8_t reply[21];
      std::memcpy(reply, d, 21);
      reply[7] = TypeAddressReply;
      SendFrom(n.socket, reply, 21, from);
      return;
    }
    case TypeConnect: {
      if (!IsHost(from)) return;
      const uint8_t error = d[19];
      // Acknowledged before the state is looked at, so a repeated CONNECT gets its answer again
      // even while pinging; the check below then keeps it from replacing the peer or restarting
      // the pings.
      if (error == 0) {
        uint8_t ack[21] = {};
        PutHeader(ack, TypeConnectAck, n.cookie);
        ack[13] = uint8_t(n.clientIndex);
        SendFrom(n.socket, ack, 21, from);
      }
      if (n.state > StateWaiting) return;
      if (error == 0) {
        // Both fields are big-endian: port bytes 6C FD give 27901.
        n.peer = NetAddress{uint32_t(d[12]) << 24 | uint32_t(d[13]) << 16 | uint32_t(d[14]) << 8 | d[15],
                            uint16_t(d[16] << 8 | d[17])};
        n.havePeer = true;
        // The INIT phase may have used up some retries; the pings start their own count.
        n.retries = 0;
        n.state = StatePinging;
        if (n.progress) n.progress(StatePinging, n.userData);
        SendPing(n);
      } else {
        Finish(n, error == 1 ? 1 : error == 2 ? 2 : 4, -1, from);
      }
      return;
    }
    case TypePing:
      if (n.state < StatePinging || !n.havePeer || !(from == n.peer)) return;
      n.pingReceived = true;
      n.peerConfirmed = d[18] != 0;
      // The answer goes out before Finish, so the peer learns it was heard, and Finish then sets
      // the REPORT timer over the one SendPing set. Example: A sends 0 in byte 18, B answers 1, A
      // replies with 1 and finishes, and B finishes on that reply.
      SendPing(n);
      if (n.state == StatePinging && n.peerConfirmed)
        Finish(n, 0, n.gameSocket >= 0 ? n.gameSocket : n.socket, from);
      return;
    case TypeReportAck:
      if (IsHost(from)) n.state = StateReported;
      return;
    default:
      (void)size;
      return;
  }
}

void FreeNegotiation(void* element) {
  NatNegotiation* n = *static_cast<NatNegotiation**>(element);
  // A negotiation that ended with 0 without a game socket gave its socket to the caller.
  if (!(n->result == 0 && n->gameSocket < 0)) CloseOwnSocket(*n);
  std::free(n);
}

void Receive(NatNegotiation& n) {
  // The socket is tested in each round because Handle can end the negotiation and close it.
  while (n.socket >= 0 && udp::UdpPoll(n.socket, 0) == 1) {
    uint8_t d[512];
    NetAddress from{0, 0};
    int error = 0;
    const int got = udp::UdpReceiveFrom(n.socket, d, sizeof d, &from.ip, &from.port, &error);
    if (got < 0) break;
    const int size = std::min<int>(got, int(sizeof d));
    // Datagrams of its own socket are this negotiation's.
    if (IsNatNegotiationDatagram(d, size) && LongEnough(d, size) && CookieOf(d) == n.cookie) Handle(n, d, size, from);
  }
}

void Step(NatNegotiation& n) {
  if (n.state == StateClosed) return;
  Receive(n);
  // Taken after Receive, which may have changed the state and set a new deadline.
  const uint64_t now = MmMilliseconds();
  switch (n.state) {
    case StateInitSent:
    case StatePinging:
      if (now <= n.deadline) break;
      // The retry test comes before the count goes up, so a limit of 10 allows 11 resends. INITs
      // 500 ms apart thus give up after 12 waits, 6 seconds at the earliest.
      if (n.retries > n.retryLimit) {
        Finish(n, n.state == StateInitSent ? 2 : 3, n.gameSocket >= 0 ? n.gameSocket : n.socket, n.peer);
      } else {
        n.retries++;
        if (n.state == StateInitSent) {
          SendInits(n);
          n.deadline = now + 500;
        } else {
          SendPing(n);
        }
      }
      break;
    case StateWaiting:
      if (now > n.deadline) Finish(n, 1, -1, n.peer);
      break;
    case StateReporting:
      if (now <= n.deadline) break;
      if (n.retries > n.retryLimit) {
        n.state = StateFinished;
      } else {
        SendReport(n);
        n.retries++;
        n.deadline = now + 500;
      }
      break;
    case StateFinished:
    case StateReported:
      // With result 0 and no game socket the connection runs on the own socket, which now belongs
      // to the caller; the same rule stands in FreeNegotiation.
      if (n.gameSocket >= 0 || n.result != 0) CloseOwnSocket(n);
      n.state = StateClosed;
      break;
    default:
      break;
  }
}

}  // namespace

bool IsNatNegotiationDatagram(const uint8_t* bytes, int size) {
  return bytes && size >= 6 && std::memcmp(bytes, kNatMagic, 6) == 0;
}

int NNBeginNegotiationWithSocket(int gameSocket, uint32_t cookie, int clientIndex, NNProgressCallback progress,
                                 NNCompletedCallback completed, void* userData) {
  if (AvailabilityState != 1) return 2;
  if (!ResolveHosts()) return 3;
  if (!gNegotiations) gNegotiations = MmArrayNew(sizeof(NatNegotiation*), 4, &FreeNegotiation);
  auto* n = static_cast<NatNegotiation*>(std::calloc(1, sizeof(NatNegotiation)));
  if (!gNegotiations || !n) {
    std::free(n);
    return 1;
  }
  int error = 0;
  n->socket = udp::UdpOpen(&error);
  if (n->socket < 0 || !udp::UdpBind(n->socket, 0, 0, &error) || !udp::UdpSetNonBlocking(n->socket, true, &error)) {
    if (n->socket >= 0) udp::UdpClose(n->socket);
    std::free(n);
    return 2;
  }
  n->gameSocket = gameSocket;
  n->cookie = cookie;
  n->clientIndex = clientIndex;
  n->progress = progress;
  n->completed = completed;
  n->userData = userData;
  // Zeroed memory would read as result 0, connected, and FreeNegotiation would then leave the own
  // socket of an unfinished negotiation open.
  n->result = 5;
  n->resultSocket = -1;
  n->peer = NetAddress{0, 0};
  MmArrayAppend(gNegotiations, &n);
  SendInits(*n);
  n->state = StateInitSent;
  n->deadline = MmMilliseconds() + 500;
  n->retryLimit = 10;
  return 0;
}

bool NatNegotiationProcessPacket(const uint8_t* bytes, int size, const NetAddress& from) {
  if (!IsNatNegotiationDatagram(bytes, size)) return false;
  // Still true when too short: the datagram carries the negotiation mark, so the caller should not
  // try it as anything else.
  if (!LongEnough(bytes, size)) return true;
  if (NatNegotiation* n = FindFor(CookieOf(bytes), bytes[7], from)) Handle(*n, bytes, size, from);
  return true;
}

void NNThink() {
  for (int i = MmArrayCount(gNegotiations) - 1; i >= 0; i--) {
    NatNegotiation* n = *static_cast<NatNegotiation**>(MmArrayAt(gNegotiations, i));
    Step(*n);
    // The step may have handed datagrams on that changed the list: find the record again.
    const int at = MmArraySearch(
        gNegotiations, &n, [](const void* a, const void* b) { return *static_cast<NatNegotiation* const*>(a) ==
                                                                          *static_cast<NatNegotiation* const*>(b)
                                                                      ? 0
                                                                      : 1; },
        0, false);
    // The search result is tested first, since a record no longer in the list may have been freed
    // and must not be read.
    if (at >= 0 && n->state == StateClosed) MmArrayDeleteAt(gNegotiations, at);
    // With i at 3 and one record left, i becomes 1 and the loop's decrement goes on at index 0.
    if (i > MmArrayCount(gNegotiations)) i = MmArrayCount(gNegotiations);
  }
}

void NNCancelNegotiation(uint32_t cookie, int clientIndex) {
  for (int i = MmArrayCount(gNegotiations) - 1; i >= 0; i--) {
    NatNegotiation* n = *static_cast<NatNegotiation**>(MmArrayAt(gNegotiations, i));
    if (n->cookie == cookie && n->clientIndex == clientIndex) {
      n->result = 5;  // not handed to anyone: its socket goes with it
      MmArrayDeleteAt(gNegotiations, i);
    }
  }
}

void NatNegotiationFreeAll() {
  for (int i = MmArrayCount(gNegotiations) - 1; i >= 0; i--) {
    NatNegotiation* n = *static_cast<NatNegotiation**>(MmArrayAt(gNegotiations, i));
    n->result = 5;
    MmArrayDeleteAt(gNegotiations, i);
  }
}

int NNNegotiationCount() { return MmArrayCount(gNegotiations); }
