// The bird's creation, general and position updates (181, 121, 122) as another machine sends
// them: arbitrary bytes are read through the session's codec; a message that reads is applied to
// a bird, whose pilot values and wanted controls must stay numbers within their ranges; the
// bird's own message of the class is then written and read back and must carry what it holds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/vehicles/sea_gull/sea_gull_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<SeaGullType> type = [] {
    RegisterSeagullMessages();
    return Ref<SeaGullType>(new SeaGullType("Gull"));
  }();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return 0;
  const int kind = message->GetNetworkMessageType();
  if (kind != NMTCreateSeagull && kind != NMTUpdateSeagull && kind != NMTUpdatePositionSeagull) return 0;
  const int cls = EntityMessageClass(kind);
  Ref<SeaGullAuto> gull(new SeaGullAuto(type.GetRef()));
  MessageTransferContext receiving(message.GetRef(), cls, false);
  const int result = gull->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return 0;
  if (gull->state < 0 || gull->state > 3) std::abort();
  if (!std::isfinite(gull->pilotHeading) || !std::isfinite(gull->pilotHeight)) std::abort();
  for (float v : {gull->pilotSpeed.x, gull->pilotSpeed.y, gull->pilotSpeed.z}) {
    if (!InRange(v, -1000.0f, 1000.0f)) std::abort();
  }
  if (!InRange(gull->rpmWanted, 0.0f, 1.0f) || !InRange(gull->mainRotorWanted, 0.0f, 2.0f)) std::abort();
  if (!InRange(gull->wingDiveWanted, -1.0f, 1.0f)) std::abort();
  for (float v : {gull->cyclicForwardWanted, gull->cyclicAsideWanted, gull->thrustWanted}) {
    if (!InRange(v, -10.0f, 10.0f)) std::abort();
  }

  if (kind == NMTCreateSeagull) {
    if (gull->player != static_cast<const NetworkMessageCreateSeagull&>(*message).player) std::abort();
    NetworkMessageCreateSeagull sent;
    MessageTransferContext sending(&sent, NMCCreate, true);
    if (gull->TransferMsg(sending) != TMOK) std::abort();
    const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
    Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
    if (!back || back->GetNetworkMessageType() != NMTCreateSeagull) std::abort();
    if (static_cast<const NetworkMessageCreateSeagull&>(*back).player != gull->player) std::abort();
    return 0;
  }
  NetworkMessageUpdateSeagull sent;
  MessageTransferContext sending(&sent, NMCUpdateGeneric, true);
  if (gull->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != NMTUpdateSeagull) std::abort();
  if (static_cast<const NetworkMessageUpdateSeagull&>(*back).state != gull->state) std::abort();
  return 0;
}
