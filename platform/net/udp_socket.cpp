/*
 * Offers IPv4 datagram sockets as plain descriptors with Winsock-style error codes. Addresses and
 * ports are in host byte order at the interface and are converted where they enter or leave a
 * sockaddr_in. Failures go through Fail, which translates errno into the optional `error`. Sending
 * and receiving first consult two process-wide counters, which can make them report a connection
 * reset without touching the socket. The caller owns each descriptor and ends it with UdpClose.
 */
#include "platform/net/udp_socket.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform::net {

namespace {

std::atomic<int> gSendResets{0};
std::atomic<int> gReceiveResets{0};

bool TakeInjected(std::atomic<int>& counter) {
  int n = counter.load(std::memory_order_relaxed);
  while (n > 0) {
    // A failed exchange reloads `n`, so the loop tries again with the current count and never
    // takes it below 0. With a count of 2, two calls get true and the third false, whichever
    // threads make them.
    if (counter.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

bool Fail(int* error) {
  if (error) *error = WsaErrorFromErrno(errno);
  return false;
}

bool SetInt(int socket, int level, int name, int value, int* error) {
  if (setsockopt(socket, level, name, &value, sizeof value) == 0) return true;
  return Fail(error);
}

int GetInt(int socket, int level, int name) {
  int value = 0;
  socklen_t size = sizeof value;
  return getsockopt(socket, level, name, &value, &size) == 0 ? value : -1;
}

sockaddr_in Endpoint(uint32_t ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(ip);
  a.sin_port = htons(port);
  return a;
}

}  // namespace

int WsaErrorFromErrno(int error) {
  switch (error) {
    case 0: return 0;
    case EINTR: return kWsaEIntr;
    case EBADF: return kWsaEBadF;
    case EACCES: case EPERM: return kWsaEAcces;
    case EFAULT: return kWsaEFault;
    case EMFILE: case ENFILE: return kWsaEMFile;
    // EWOULDBLOCK is the same number as EAGAIN on Linux, so a label of its own would be a
    // duplicate case.
    case EAGAIN: return kWsaEWouldBlock;
    case ENOTSOCK: return kWsaENotSock;
    case EMSGSIZE: return kWsaEMsgSize;
    case EADDRINUSE: return kWsaEAddrInUse;
    case EADDRNOTAVAIL: return kWsaEAddrNotAvail;
    case ENETUNREACH: return kWsaENetUnreach;
    // A refused datagram counts as a reset because Winsock reports an unreachable UDP port that
    // way.
    case ECONNRESET: case ECONNREFUSED: return kWsaEConnReset;
    case ENOBUFS: case ENOMEM: return kWsaENoBufs;
    case EHOSTUNREACH: return kWsaEHostUnreach;
    default: return kWsaEInval;
  }
}

int UdpOpen(int* error) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (s < 0) Fail(error);
  return s;
}

void UdpClose(int socket) {
  if (socket >= 0) close(socket);
}

bool UdpSetBroadcast(int socket, bool on, int* error) { return SetInt(socket, SOL_SOCKET, SO_BROADCAST, on, error); }
bool UdpSetReceiveBuffer(int socket, int bytes, int* error) {
  return SetInt(socket, SOL_SOCKET, SO_RCVBUF, bytes, error);
}
bool UdpSetReuseAddress(int socket, bool on, int* error) {
  return SetInt(socket, SOL_SOCKET, SO_REUSEADDR, on, error);
}

bool UdpSetNonBlocking(int socket, bool on, int* error) {
  // The current flags are read first so that only O_NONBLOCK changes.
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0) return Fail(error);
  if (fcntl(socket, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0) return Fail(error);
  return true;
}

// Linux doubles the size it is given to cover its own bookkeeping: 65536 set, if within the system
// limit, reads back as 131072.
int UdpGetReceiveBuffer(int socket) { return GetInt(socket, SOL_SOCKET, SO_RCVBUF); }
int UdpGetSendBuffer(int socket) { return GetInt(socket, SOL_SOCKET, SO_SNDBUF); }
// The largest IPv4 packet, 65535 bytes, less 20 for the IP header and 8 for the UDP header.
int UdpMaxMessageSize() { return 65507; }

bool UdpBind(int socket, uint32_t ip, uint16_t port, int* error) {
  const sockaddr_in a = Endpoint(ip, port);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return true;
  return Fail(error);
}

uint16_t UdpLocalPort(int socket) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size) != 0) return 0;
  return ntohs(a.sin_port);
}

int UdpSendTo(int socket, const void* data, size_t size, uint32_t ip, uint16_t port, int* error) {
  if (TakeInjected(gSendResets)) {
    if (error) *error = kWsaEConnReset;
    return -1;
  }
  const sockaddr_in a = Endpoint(ip, port);
  const ssize_t n = sendto(socket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  if (n < 0) {
    Fail(error);
    return -1;
  }
  return static_cast<int>(n);
}

// Does not block, whatever mode the socket is in: with nothing waiting it gives -1 and
// kWsaEWouldBlock. The result may exceed `capacity`: a 1500-byte datagram read into 1000 bytes
// returns 1500 with only the first 1000 stored, so callers must compare the two. A result of 0 is
// an empty datagram, not a close.
int UdpReceiveFrom(int socket, void* buffer, size_t capacity, uint32_t* ip, uint16_t* port, int* error) {
  if (TakeInjected(gReceiveResets)) {
    if (error) *error = kWsaEConnReset;
    return -1;
  }
  sockaddr_in a{};
  socklen_t size = sizeof a;
  // MSG_TRUNC: the datagram's own size, so that a cut datagram is never taken for a whole one.
  const ssize_t n = recvfrom(socket, buffer, capacity, MSG_TRUNC | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &size);
  if (n < 0) {
    Fail(error);
    return -1;
  }
  if (ip) *ip = ntohl(a.sin_addr.s_addr);
  if (port) *port = ntohs(a.sin_port);
  return static_cast<int>(n);
}

int UdpPoll(int socket, int timeoutMs) {
  pollfd p{socket, POLLIN, 0};
  const int r = poll(&p, 1, timeoutMs);
  // An interrupted wait is reported like a time-out, so 0 can come back early.
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  // A pending socket error also counts as ready; the next receive or UdpTakeSocketError collects
  // it.
  return (p.revents & (POLLIN | POLLERR)) ? 1 : -1;
}

int UdpTakeSocketError(int socket) {
  // Reading SO_ERROR also clears it, so an error is given out once. GetInt's -1 for a failed query
  // ends up as 0, like no error.
  const int e = GetInt(socket, SOL_SOCKET, SO_ERROR);
  return e <= 0 ? 0 : WsaErrorFromErrno(e);
}

bool LocalHostName(std::string& name) {
  char buffer[256];
  if (gethostname(buffer, sizeof buffer) != 0) return false;
  // A name that was cut to fit may come without its terminating zero.
  buffer[sizeof buffer - 1] = 0;
  name = buffer;
  return true;
}

bool ResolveIpv4(const char* host, uint32_t& ip) {
  if (!host) return false;
  in_addr a{};
  // Dotted addresses are settled here without asking the resolver.
  if (inet_pton(AF_INET, host, &a) == 1) {
    ip = ntohl(a.s_addr);
    return true;
  }
  addrinfo hints{};
  // Restricting the answer to IPv4 is what makes the sockaddr_in cast below valid. The first
  // address found is used.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  ip = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return true;
}

// Replaces what is left of an earlier count instead of adding to it; 0 ends the injection.
void InjectUdpSendResets(int count) { gSendResets.store(count); }
void InjectUdpReceiveResets(int count) { gReceiveResets.store(count); }

}  // namespace platform::net
