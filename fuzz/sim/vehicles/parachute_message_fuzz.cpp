// The parachute's general update (110) as another machine sends it: arbitrary bytes are read
// through the session's codec; an update that reads is applied to a parachute, whose wanted tail
// turn must stay a number within its range; the parachute's own update is then written and read
// back, and must carry what the parachute holds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/vehicles/parachute/parachute_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<ParachuteType> type = [] {
    RegisterParachuteMessages();
    return Ref<ParachuteType>(new ParachuteType("Chute"));
  }();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message || message->GetNetworkMessageType() != NMTUpdateParachute) return 0;
  Ref<ParachuteAuto> chute(new ParachuteAuto(type.GetRef(), 0));
  MessageTransferContext receiving(message.GetRef(), NMCUpdateGeneric, false);
  const int result = chute->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return 0;
  if (!(chute->backRotorWanted >= -1.0f && chute->backRotorWanted <= 1.0f)) std::abort();

  NetworkMessageUpdateParachute sent;
  MessageTransferContext sending(&sent, NMCUpdateGeneric, true);
  if (chute->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != NMTUpdateParachute) std::abort();
  const auto& b = static_cast<const NetworkMessageUpdateParachute&>(*back);
  if (std::fabs(b.backRotorWanted - chute->backRotorWanted) > 0.01f) std::abort();
  return 0;
}
