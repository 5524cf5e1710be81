#pragma once

// What every part of the UDP transport shares: the remote address form and its 64-bit key,
// the clock in microseconds and the network-log line.
//
// The clock and the waits can be replaced (tests step them); the replacement is process-wide and must be set
// back by whoever set it. Log lines go to the network log (the `netlog` option); a second sink
// may be installed to see them too (tests capture them). Both are read without a lock.

#include <cstdint>
#include <map>

#include "platform/os/sync.hpp"

// An IPv4 address and port in host order. 255.255.255.255:0 is the "nowhere" a control
// channel starts with.
struct NetAddress {
  uint32_t ip = 0xFFFFFFFFu;
  uint16_t port = 0;
  bool operator==(const NetAddress& other) const { return ip == other.ip && port == other.port; }
};

// (port << 32) | address: the key by which peers and pools find channels.
inline uint64_t AddressKey(const NetAddress& a) { return (uint64_t(a.port) << 32) | a.ip; }

// "%u.%u.%u.%u:%u" into a buffer of at least 22 bytes; returns the buffer.
char* FormatNetAddress(const NetAddress& a, char* buffer, int size);

// 64-bit microseconds of the transport's clock.
uint64_t GetTimeMicros();
using TransportClock = uint64_t (*)();
// Installs a clock (null: the monotonic system clock); returns the one it replaces.
TransportClock SetTransportClock(TransportClock clock);

// Waits of the transport's users (the client's connection loop): at least `ms` milliseconds.
void TransportSleep(uint32_t ms);
using TransportSleeper = void (*)(uint32_t ms);
// Installs a replacement (null: the system's sleep); returns the one it replaces. Tests that
// step the clock step it here.
TransportSleeper SetTransportSleeper(TransportSleeper sleeper);

// One network-log line.
void TransportLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether lines go anywhere (the network log is on, or a sink is installed).
bool TransportLogEnabled();
using TransportLogSink = void (*)(const char* line);
// A sink that sees every line as well (null: none); returns the previous one.
TransportLogSink SetTransportLogSink(TransportLogSink sink);

// Answers whose reply is much larger than the request (session descriptions, status queries)
// go to one source address at most `limit` times a second; the rest are dropped, so that a
// forged source cannot turn this machine into an amplifier. Locked; any thread.
class AnswerRateLimiter {
public:
  explicit AnswerRateLimiter(int limit) : limit_(limit) {}
  void SetLimit(int limit);
  // Whether `ip` may be answered at `nowMicros` with `datagrams` replies; counts them when it may.
  bool Take(uint32_t ip, uint64_t nowMicros, int datagrams = 1);

private:
  platform::CriticalSection lock_;
  int limit_;
  uint64_t second_ = 0;
  std::map<uint32_t, int> answers_;  // per source in the current second
};
