#pragma once

// The numbers that steer the UDP transport: one process-wide record with built-in defaults,
// overridden by the class "sockets" of a configuration file. The channels read it without a
// lock; a change (a transport object made, a configuration reloaded) takes effect at once.
//
// Integer fields are 32-bit unsigned, times in microseconds unless named otherwise, rates in
// bytes per second. The 37 scalar fields and the 12 `grow` numbers keep this order: the
// "Par:" lines of the network log print them in it.

#include <cstdint>

class ParamEntry;

struct TransportConfig {
  float winsockVersion = 1.1f;
  uint32_t rcvBufSize = 65535;
  uint32_t maxPacketSize = 1400;  // IP and UDP headers (28 bytes) included
  uint32_t dropGap = 90;          // seconds
  uint32_t ackTimeoutA = 3;
  uint32_t ackTimeoutB = 400000;
  uint32_t ackRedundancy = 2;  // low byte used
  uint32_t initBandwidth = 32000;
  uint32_t minBandwidth = 8000;
  uint32_t maxBandwidth = 2000000;
  uint32_t minActivity = 400;
  uint32_t initLatency = 0;
  uint32_t minLatencyUpdate = 6000000;
  float minLatencyMul = 1.04f;
  float minLatencyAdd = 1000.0f;
  float goodAckBandFade = 0.98f;
  uint32_t outWindow = 3000000;
  uint32_t ackWindow = 3000000;
  uint32_t maxChannelBitMask = 65536;
  float lostLatencyMul = 2.5f;
  float lostLatencyAdd = 150000.0f;
  uint32_t maxOutputAckMask = 400;
  uint32_t minAckHistory = 15;
  float maxDropouts = 0.15f;
  float midDropouts = 0.1f;
  float okDropouts = 0.05f;
  float minDropouts = 0.02f;
  float latencyOverMul = 2.2f;
  float latencyOverAdd = 30000.0f;
  float latencyWorseMul = 1.8f;
  float latencyWorseAdd = 20000.0f;
  float latencyOkMul = 1.4f;
  float latencyOkAdd = 10000.0f;
  float latencyBestMul = 1.1f;
  float latencyBestAdd = 3000.0f;
  float maxBandOverGood = 1.4f;
  float safeMaxBandOverGood = 1.2f;
  // Six (multiplier, addend) pairs for the growth states -2 .. 3.
  float grow[12] = {0.9f, 20.0f, 0.98f, 10.0f, 1.0f, 0.0f, 1.02f, 20.0f, 1.1f, 40.0f, 1.3f, 50.0f};
  // Bounds of the received guaranteed messages a channel holds back for a missing predecessor;
  // past either the channel counts as lost. They hold what arrives while one lost message
  // waits out its resends: at the top bandwidth (2 MB/s) for the longest resend wait (7 s)
  // in bytes, and as many messages as the serial window (`maxChannelBitMask`) lets in.
  uint32_t maxHeldMessages = 65536;
  uint32_t maxHeldBytes = 16u << 20;
  // The longest guaranteed message a client merges from fragments; a longer one is dropped.
  uint32_t maxMergedBytes = 256u << 10;
};

// The most a peer reads of one datagram, and the packet size bounds that follow from it.
constexpr uint32_t kMaxDatagramBytes = 2047;
constexpr uint32_t kIpUdpHeaderBytes = 28;
constexpr uint32_t kMaxPacketSizeLimit = kMaxDatagramBytes + kIpUdpHeaderBytes;  // 2075
constexpr uint32_t kMinPacketSizeLimit = 128;  // leaves a payload of 76 bytes
// Bounds of the serial span a channel tracks.
constexpr uint32_t kMinChannelBitMask = 8192;
constexpr uint32_t kMaxChannelBitMask = 1u << 20;

// The process-wide record.
extern TransportConfig GTransportConfig;

// Defaults, then every key of the class "sockets" of `entry` that is present (entry may be
// null). `grow` is taken only as an array of exactly 12 numbers; `maxPacketSize` is clamped to
// [kMinPacketSizeLimit, kMaxPacketSizeLimit] and `maxChannelBitMask` to [kMinChannelBitMask,
// kMaxChannelBitMask], each with one log line. The first read in the process
// writes the three "Par:" lines.
void ReadTransportConfig(TransportConfig& config, const ParamEntry* entry);
// The three "Par:" lines of a record.
void LogTransportParameters(const TransportConfig& config);
// Clamps the sizes of a record to their bounds, with one log line each.
void ClampTransportConfig(TransportConfig& config);
// Copies a record over the process-wide one, clamped as a read one is.
void SetTransportConfig(const TransportConfig& config);
// The largest payload of one packet under the current record.
inline uint32_t MaxTransportPayload() { return GTransportConfig.maxPacketSize - 52; }
