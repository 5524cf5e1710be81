// The mine's general update (137) as another machine sends it: arbitrary bytes are read through
// the session's codec; an update that reads is applied to a remote mine, which then writes its
// own update; that must read back as the same kind carrying the "active" flag the mine holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/support/config_text.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/effects/destruction/placed_charges.hpp"
#include "sim/effects/shots/shot_messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  static const bool registered = [] {
    RegisterShotMessages();
    return true;
  }();
  (void)registered;
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message || message->GetNetworkMessageType() != NMTUpdateMine) return 0;
  const auto& received = static_cast<const NetworkMessageUpdateMine&>(*message);
  Ref<Mine> mine(new Mine(nullptr, nullptr));
  mine->SetLocal(false);
  MessageTransferContext receiving(message.GetRef(), NMCUpdateGeneric, false);
  const int result = mine->TransferMsg(receiving);
  if (result != TMOK) return 0;
  if (mine->IsActive() != received.active) std::abort();
  (void)mine->CalculateError(NMCUpdateGeneric, received, received.time);

  Ref<NetworkMessageUpdateMine> sent(new NetworkMessageUpdateMine());
  MessageTransferContext sending(sent.GetRef(), NMCUpdateGeneric, true);
  if (mine->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != NMTUpdateMine) std::abort();
  if (static_cast<const NetworkMessageUpdateMine&>(*back).active != mine->IsActive()) std::abort();
  return 0;
}
