// The boat's update messages (111, 112) as another machine sends them: arbitrary bytes are read
// through the session's codec; a boat update that reads is applied to a boat, whose wanted
// thrusts, stop state and sinking must stay within their ranges and its stop position a number;
// the boat's own updates are then written and read back, and must carry what the boat holds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/vehicles/ship/ship_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<ShipType> type = [] {
    RegisterShipMessages();
    return Ref<ShipType>(new ShipType("Boat"));
  }();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return 0;
  const int kind = message->GetNetworkMessageType();
  if (kind != NMTUpdateShip && kind != NMTUpdatePositionShip) return 0;
  Ref<ShipWithAI> ship(new ShipWithAI(type.GetRef(), 0, 1));
  const int messageClass = EntityMessageClass(kind);
  MessageTransferContext receiving(message.GetRef(), messageClass, false);
  const int result = ship->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return 0;
  const Vector3& p = ship->stopPosition;
  if (!Within(ship->thrustLWanted, -1, 1) || !Within(ship->thrustRWanted, -1, 1) || !Within(ship->sink, 0, 50) ||
      ship->stopState < ShipWithAI::StopNone || ship->stopState > ShipWithAI::StopStop || !std::isfinite(p.x) ||
      !std::isfinite(p.y) || !std::isfinite(p.z)) {
    std::abort();
  }

  Ref<NetworkMessage> sent = kind == NMTUpdateShip ? Ref<NetworkMessage>(new NetworkMessageUpdateShip())
                                                   : Ref<NetworkMessage>(new NetworkMessageUpdatePositionShip());
  MessageTransferContext sending(sent.GetRef(), messageClass, true);
  if (ship->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != kind) std::abort();
  if (kind == NMTUpdateShip) {
    const auto& b = static_cast<const NetworkMessageUpdateShip&>(*back);
    if (b.stopState != ship->stopState || b.sink != ship->sink || !(b.stopPosition == ship->stopPosition)) std::abort();
  }
  return 0;
}
