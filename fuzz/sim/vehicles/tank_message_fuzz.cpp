// The tank's update messages (101 on the ground vehicle's 100, 102) as another machine sends
// them: arbitrary bytes are read through the session's codec; a tank update that reads is
// applied to a tank, whose wanted rpm and thrusts must stay within their ranges; the tank's own
// updates are then written and read back, and must carry what the tank holds (the brake flag
// too).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/vehicles/tank/tank_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<TankType> type = [] {
    RegisterTankMessages();
    return Ref<TankType>(new TankType("Tank"));
  }();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return 0;
  const int kind = message->GetNetworkMessageType();
  if (kind != NMTUpdateTank && kind != NMTUpdatePositionTank) return 0;
  Ref<TankWithAI> tank(new TankWithAI(type.GetRef(), 0, 1));
  const int messageClass = EntityMessageClass(kind);
  MessageTransferContext receiving(message.GetRef(), messageClass, false);
  const int result = tank->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return 0;
  if (!Within(tank->thrustLWanted, -1, 1) || !Within(tank->thrustRWanted, -1, 1) || !Within(tank->rpmWanted, 0, 2)) {
    std::abort();
  }

  Ref<NetworkMessage> sent = kind == NMTUpdateTank ? Ref<NetworkMessage>(new NetworkMessageUpdateTank())
                                                   : Ref<NetworkMessage>(new NetworkMessageUpdatePositionTank());
  MessageTransferContext sending(sent.GetRef(), messageClass, true);
  if (tank->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != kind) std::abort();
  if (kind == NMTUpdateTank && static_cast<const NetworkMessageUpdateTank&>(*back).pilotBrake != tank->pilotBrake) {
    std::abort();
  }
  if (kind == NMTUpdatePositionTank) {
    const auto& b = static_cast<const NetworkMessageUpdatePositionTank&>(*back);
    if (b.thrustLWanted != tank->thrustLWanted || b.thrustRWanted != tank->thrustRWanted ||
        b.rpmWanted != tank->rpmWanted) {
      std::abort();
    }
  }
  return 0;
}
