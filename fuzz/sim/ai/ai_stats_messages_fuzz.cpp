// Hands arbitrary bytes to a machine of the in-process session as the score-row messages (148,
// 149) its peer sends: a sequence of messages, each a 16-bit little-endian length and that many
// bytes. The first half of the run the peer (creator 2) is the session's server, the second half
// another client. Whatever arrives, the receipt refuses it or applies it without reading past
// it; every row it keeps has a network id, and no client's creation is kept.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/ai_network.hpp"
#include "sim/ai/stats/ai_stats.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const bool registered = [] {
    RegisterAIMessages();
    return true;
  }();
  (void)registered;
  GStats().mission.Clear();
  InProcessMachine machine(1, nullptr), server(2, nullptr), client(3, nullptr);
  server.SetServer(true);
  size_t at = 0;
  for (int messages = 0; messages < 64 && at + 2 <= size; messages++) {
    const size_t length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
    at += 2;
    if (length > size - at) break;
    InProcessMachine& from = messages % 2 == 0 ? server : client;
    InProcessMachine::Connect(machine, from);
    const int before = GStats().mission.Rows().Size();
    machine.ReceiveBytes(data + at, length);
    if (&from == &client && GStats().mission.Rows().Size() > before) __builtin_trap();
    at += length;
  }
  const RefArray<AIStatsMPRow>& rows = GStats().mission.Rows();
  for (int i = 0; i < rows.Size(); i++) {
    if (!rows[i] || rows[i]->GetNetworkId().IsNull()) __builtin_trap();
    const AIStatsMPRow& r = *rows[i];
    const int64_t sum = int64_t(r.killsInfantry) + 2 * int64_t(r.killsSoft) + 3 * int64_t(r.killsArmor) +
                        5 * int64_t(r.killsAir) + r.customScore;
    if (r.total != std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)) __builtin_trap();
  }
  GStats().mission.Clear();
  return 0;
}
