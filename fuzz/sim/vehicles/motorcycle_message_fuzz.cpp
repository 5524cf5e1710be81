// The motorcycle's update messages (115, 116) as another machine sends them: arbitrary bytes
// are read through the session's codec; a bike update that reads is applied to a bike, whose
// wanted throttle and steering must stay within their ranges; the bike's own updates are then
// written and read back, and must carry what the bike holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/vehicles/motorcycle/motorcycle_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<MotorcycleType> type = [] {
    RegisterMotorcycleMessages();
    return Ref<MotorcycleType>(new MotorcycleType("Bike"));
  }();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return 0;
  const int kind = message->GetNetworkMessageType();
  if (kind != NMTUpdateMotorcycle && kind != NMTUpdatePositionMotorcycle) return 0;
  Ref<Motorcycle> bike(static_cast<Motorcycle*>(type->CreateEntity(0)));
  const int messageClass = EntityMessageClass(kind);
  MessageTransferContext receiving(message.GetRef(), messageClass, false);
  const int result = bike->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return 0;
  if (!Within(bike->thrustWanted, -1, 1) || !Within(bike->turnWanted, -1, 1)) std::abort();

  Ref<NetworkMessage> sent = kind == NMTUpdateMotorcycle ? Ref<NetworkMessage>(new NetworkMessageUpdateMotorcycle())
                                                         : Ref<NetworkMessage>(new NetworkMessageUpdatePositionMotorcycle());
  MessageTransferContext sending(sent.GetRef(), messageClass, true);
  if (bike->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != kind) std::abort();
  if (kind == NMTUpdateMotorcycle) {
    const auto& b = static_cast<const NetworkMessageUpdateMotorcycle&>(*back);
    if (std::strcmp(b.plateNumber.CStr(), bike->plateNumber.CStr()) != 0) std::abort();
  }
  return 0;
}
