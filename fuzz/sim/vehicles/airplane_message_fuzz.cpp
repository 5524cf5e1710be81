// The aeroplane's update messages (106, 107) as another machine sends them: arbitrary bytes are
// read through the session's codec; an aeroplane message that reads is applied to an
// aeroplane, whose wishes, flaps, phase and stop must stay within their ranges and be numbers;
// the aeroplane's own message of the class is then written and read back, and must carry what
// the aeroplane holds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/vehicles/airplane/airplane_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<AirplaneType> type = [] {
    RegisterAirplaneMessages();
    return Ref<AirplaneType>(new AirplaneType("Plane"));
  }();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return 0;
  const int kind = message->GetNetworkMessageType();
  if (kind != NMTUpdateAirplane && kind != NMTUpdatePositionAirplane) return 0;
  Ref<AirplaneAuto> plane(new AirplaneAuto(type.GetRef(), nullptr, 1));
  const int messageClass = EntityMessageClass(kind);
  MessageTransferContext receiving(message.GetRef(), messageClass, false);
  const int result = plane->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return 0;
  const Vector3& stop = plane->stopPosition;
  const int stopMode = static_cast<int>(plane->stopMode), stopResult = static_cast<int>(plane->stopResult);
  if (!InRange(plane->thrustWanted, 0, 1) || !InRange(plane->thrustVectorWanted, 0, 1) ||
      !InRange(plane->elevatorWanted, -5, 5) || !InRange(plane->rudderWanted, -2, 2) ||
      !InRange(plane->aileronWanted, -2, 2) || !InRange(plane->pilotBrake, 0, 1) || !std::isfinite(plane->pilotSpeed) ||
      plane->pilotFlaps < 0 || plane->pilotFlaps > 2 || plane->planeState < -1 || plane->planeState > 20 ||
      !std::isfinite(stop.x) || !std::isfinite(stop.y) || !std::isfinite(stop.z) || stopMode < 0 || stopMode > 3 ||
      stopResult < 0 || stopResult > 2) {
    std::abort();
  }

  Ref<NetworkMessage> sent = kind == NMTUpdateAirplane ? Ref<NetworkMessage>(new NetworkMessageUpdateAirplane())
                                                       : Ref<NetworkMessage>(new NetworkMessageUpdatePositionAirplane());
  MessageTransferContext sending(sent.GetRef(), messageClass, true);
  if (plane->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != kind) std::abort();
  if (kind == NMTUpdateAirplane) {
    const auto& b = static_cast<const NetworkMessageUpdateAirplane&>(*back);
    if (b.planeState != plane->planeState || b.pilotFlaps != plane->pilotFlaps || b.stopMode != stopMode ||
        b.vtolMode != plane->vtolMode || b.pilotGear != plane->pilotGear) {
      std::abort();
    }
  } else {
    const auto& b = static_cast<const NetworkMessageUpdatePositionAirplane&>(*back);
    if (b.pilotSpeed != plane->pilotSpeed) std::abort();
  }
  return 0;
}
