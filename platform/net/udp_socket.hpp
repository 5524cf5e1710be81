#pragma once

// Datagram sockets: UDP over IPv4 for the game transport. Addresses and ports are in host
// order. Failures answer false or -1 and give the reason as a Winsock error code (the code
// the transport logs and tests: 10035 would block, 10054 connection reset, ...), mapped from
// the system's errno. The caller owns the descriptor and closes it with UdpClose.
//
// Tests may make the next sends or receives fail with a connection reset (process-wide
// counters, consumed one per call); nothing else changes behaviour.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::net {

constexpr int kWsaEIntr = 10004;
constexpr int kWsaEBadF = 10009;
constexpr int kWsaEAcces = 10013;
constexpr int kWsaEInval = 10022;
constexpr int kWsaEMFile = 10024;
constexpr int kWsaEWouldBlock = 10035;
constexpr int kWsaENotSock = 10038;
constexpr int kWsaEMsgSize = 10040;
constexpr int kWsaEAddrInUse = 10048;
constexpr int kWsaEAddrNotAvail = 10049;
constexpr int kWsaENetUnreach = 10051;
constexpr int kWsaEConnReset = 10054;
constexpr int kWsaENoBufs = 10055;
constexpr int kWsaEHostUnreach = 10065;
constexpr int kWsaEFault = 10014;

// The Winsock code of an errno value (unknown values give 10022 plus nothing lost: the errno
// is logged by callers that need it).
int WsaErrorFromErrno(int error);

// A new non-bound UDP socket; -1 on failure with `error` set.
int UdpOpen(int* error);
void UdpClose(int socket);
bool UdpSetBroadcast(int socket, bool on, int* error);
bool UdpSetReceiveBuffer(int socket, int bytes, int* error);
bool UdpSetReuseAddress(int socket, bool on, int* error);
bool UdpSetNonBlocking(int socket, bool on, int* error);
// Receive and send buffer sizes as the system reports them; -1 on failure.
int UdpGetReceiveBuffer(int socket);
int UdpGetSendBuffer(int socket);
// The largest datagram the socket sends (65507 for IPv4 UDP).
int UdpMaxMessageSize();
// Binds to ip (0: any address) and port (0: a free port).
bool UdpBind(int socket, uint32_t ip, uint16_t port, int* error);
// The bound port, 0 when unknown.
uint16_t UdpLocalPort(int socket);
// Sends one datagram; the bytes sent or -1.
int UdpSendTo(int socket, const void* data, size_t size, uint32_t ip, uint16_t port, int* error);
// Receives one datagram into at most `capacity` bytes. Returns the datagram's full size (may
// exceed capacity: the rest is lost), or -1 (10035 when nothing waits on a non-blocking socket).
int UdpReceiveFrom(int socket, void* buffer, size_t capacity, uint32_t* ip, uint16_t* port, int* error);
// Waits up to timeoutMs (0: only tests) for a datagram: 1 readable, 0 nothing, -1 error.
int UdpPoll(int socket, int timeoutMs);
// The pending socket error (SO_ERROR) as a Winsock code, cleared by the read; 0 for none.
int UdpTakeSocketError(int socket);

// This machine's host name; false on failure.
bool LocalHostName(std::string& name);
// A dotted address, or a host name looked up; false when neither works.
bool ResolveIpv4(const char* host, uint32_t& ip);

// Tests: the next `count` sends (receives) fail with 10054.
void InjectUdpSendResets(int count);
void InjectUdpReceiveResets(int count);

}  // namespace platform::net
