// The car's update messages (104 on the ground vehicle's 100, 105) as another machine sends them: arbitrary bytes are read
// through the session's codec; a car update that reads is applied to a car, whose wanted
// controls and launcher state must stay within their ranges; the car's own updates are then
// written and read back, and must carry what the car holds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/vehicles/car/car_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<CarType> type = [] {
    RegisterCarMessages();
    return Ref<CarType>(new CarType("Car"));
  }();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return 0;
  const int kind = message->GetNetworkMessageType();
  if (kind != NMTUpdateCar && kind != NMTUpdatePositionCar) return 0;
  Ref<Car> car(new Car(type.GetRef(), 0, 1));
  const int messageClass = EntityMessageClass(kind);
  MessageTransferContext receiving(message.GetRef(), messageClass, false);
  const int result = car->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return 0;
  const auto& state = static_cast<const CarVisualState&>(car->CurrentState());
  if (!Within(car->thrustWanted, -1, 1) || !Within(car->turnWanted, -1, 1) || !Within(car->rpmWanted, 0, 2) ||
      !Within(state.scudState, 0, 4)) {
    std::abort();
  }

  Ref<NetworkMessage> sent = kind == NMTUpdateCar ? Ref<NetworkMessage>(new NetworkMessageUpdateCar())
                                                  : Ref<NetworkMessage>(new NetworkMessageUpdatePositionCar());
  MessageTransferContext sending(sent.GetRef(), messageClass, true);
  if (car->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != kind) std::abort();
  if (kind == NMTUpdateCar) {
    const auto& b = static_cast<const NetworkMessageUpdateCar&>(*back);
    if (!(b.plateNumber == car->plate) || b.scudState != state.scudState || b.pilotBrake != car->pilotBrake) std::abort();
  } else {
    const auto& b = static_cast<const NetworkMessageUpdatePositionCar&>(*back);
    if (b.thrustWanted != car->thrustWanted || b.turnWanted != car->turnWanted || b.rpmWanted != car->rpmWanted) {
      std::abort();
    }
  }
  return 0;
}
