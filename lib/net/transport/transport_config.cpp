#include "net/transport/transport_config.hpp"

#include <algorithm>
#include <atomic>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "net/transport/transport_support.hpp"

TransportConfig GTransportConfig;

namespace {

std::atomic<bool> gParametersLogged{false};

}  // namespace

void LogTransportParameters(const TransportConfig& c) {
  TransportLog("Par: %.1f,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%.3f,%.1f,%.3f,%u,%u,%u", c.winsockVersion,
               c.rcvBufSize, c.maxPacketSize, c.dropGap, c.ackTimeoutA, c.ackTimeoutB, c.ackRedundancy,
               c.initBandwidth, c.minBandwidth, c.maxBandwidth, c.minActivity, c.initLatency, c.minLatencyUpdate,
               c.minLatencyMul, c.minLatencyAdd, c.goodAckBandFade, c.outWindow, c.ackWindow, c.maxChannelBitMask);
  TransportLog("Par: %.2f,%.1f,%u,%u,%.4f,%.4f,%.4f,%.4f,%.2f,%.1f,%.2f,%.1f,%.2f,%.1f,%.2f,%.1f,%.2f,%.2f",
               c.lostLatencyMul, c.lostLatencyAdd, c.maxOutputAckMask, c.minAckHistory, c.maxDropouts, c.midDropouts,
               c.okDropouts, c.minDropouts, c.latencyOverMul, c.latencyOverAdd, c.latencyWorseMul, c.latencyWorseAdd,
               c.latencyOkMul, c.latencyOkAdd, c.latencyBestMul, c.latencyBestAdd, c.maxBandOverGood,
               c.safeMaxBandOverGood);
  const float* g = c.grow;
  TransportLog("Par:  [%.3f,%.1f] [%.3f,%.1f] [%.3f,%.1f] [%.3f,%.1f] [%.3f,%.1f] [%.3f,%.1f]", g[0], g[1], g[2], g[3],
               g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11]);
}

namespace {

void ClampValue(uint32_t& value, uint32_t low, uint32_t high, const char* name) {
  const uint32_t asked = value;
  value = std::clamp(value, low, high);
  if (value != asked) TransportLog("Par: %s %u clamped to %u", name, asked, value);
}

}  // namespace

void ClampTransportConfig(TransportConfig& config) {
  // Larger packets would be cut by the peer's read; smaller ones leave no payload.
  ClampValue(config.maxPacketSize, kMinPacketSizeLimit, kMaxPacketSizeLimit, "maxPacketSize");
  // A smaller span drops honest packets of a busy channel; a larger one lets a forged serial
  // grow the received sets without bound.
  ClampValue(config.maxChannelBitMask, kMinChannelBitMask, kMaxChannelBitMask, "maxChannelBitMask");
}

void ReadTransportConfig(TransportConfig& config, const ParamEntry* entry) {
  config = TransportConfig();
  ParamEntryPtr sockets;
  if (entry) {
    sockets = entry->FindEntry("sockets");
    if (sockets && !sockets->IsClass()) sockets = ParamEntryPtr();
  }
  if (sockets) {
    const auto readFloat = [&sockets](const char* key, float& out) {
      if (const ParamEntryPtr e = sockets->FindEntry(key); e && !e->IsClass() && !e->IsArray()) out = e->GetFloat();
    };
    const auto readInt = [&sockets](const char* key, uint32_t& out) {
      if (const ParamEntryPtr e = sockets->FindEntry(key); e && !e->IsClass() && !e->IsArray())
        out = static_cast<uint32_t>(e->GetInt());
    };
    TransportConfig& c = config;
    readFloat("winsockVersion", c.winsockVersion);
    readInt("rcvBufSize", c.rcvBufSize);
    readInt("maxPacketSize", c.maxPacketSize);
    readInt("dropGap", c.dropGap);
    readInt("ackTimeoutA", c.ackTimeoutA);
    readInt("ackTimeoutB", c.ackTimeoutB);
    readInt("ackRedundancy", c.ackRedundancy);
    readInt("initBandwidth", c.initBandwidth);
    readInt("minBandwidth", c.minBandwidth);
    readInt("maxBandwidth", c.maxBandwidth);
    readInt("minActivity", c.minActivity);
    readInt("initLatency", c.initLatency);
    readInt("minLatencyUpdate", c.minLatencyUpdate);
    readFloat("minLatencyMul", c.minLatencyMul);
    uint32_t minLatencyAdd = static_cast<uint32_t>(c.minLatencyAdd);
    readInt("minLatencyAdd", minLatencyAdd);
    c.minLatencyAdd = static_cast<float>(minLatencyAdd);
    readFloat("goodAckBandFade", c.goodAckBandFade);
    readInt("outWindow", c.outWindow);
    readInt("ackWindow", c.ackWindow);
    readInt("maxChannelBitMask", c.maxChannelBitMask);
    readFloat("lostLatencyMul", c.lostLatencyMul);
    readFloat("lostLatencyAdd", c.lostLatencyAdd);
    readInt("maxOutputAckMask", c.maxOutputAckMask);
    readInt("minAckHistory", c.minAckHistory);
    readFloat("maxDropouts", c.maxDropouts);
    readFloat("midDropouts", c.midDropouts);
    readFloat("okDropouts", c.okDropouts);
    readFloat("minDropouts", c.minDropouts);
    readFloat("latencyOverMul", c.latencyOverMul);
    readFloat("latencyOverAdd", c.latencyOverAdd);
    readFloat("latencyWorseMul", c.latencyWorseMul);
    readFloat("latencyWorseAdd", c.latencyWorseAdd);
    readFloat("latencyOkMul", c.latencyOkMul);
    readFloat("latencyOkAdd", c.latencyOkAdd);
    readFloat("latencyBestMul", c.latencyBestMul);
    readFloat("latencyBestAdd", c.latencyBestAdd);
    readFloat("maxBandOverGood", c.maxBandOverGood);
    readFloat("safeMaxBandOverGood", c.safeMaxBandOverGood);
    if (const ParamEntryPtr g = sockets->FindEntry("grow"); g && g->IsArray() && g->GetSize() == 12) {
      for (int i = 0; i < 12; i++) c.grow[i] = (*g)[i].GetFloat();
    }
    readInt("maxHeldMessages", c.maxHeldMessages);
    readInt("maxHeldBytes", c.maxHeldBytes);
    readInt("maxMergedBytes", c.maxMergedBytes);
  }
  ClampTransportConfig(config);
  if (!gParametersLogged.exchange(true)) LogTransportParameters(config);
}

void SetTransportConfig(const TransportConfig& config) {
  TransportConfig clamped = config;
  ClampTransportConfig(clamped);
  GTransportConfig = clamped;
}
