// The door's updates (246 general, 247 position) as another machine sends them: arbitrary
// bytes are read through the session's codec; an update that reads is applied to a door this
// machine does not own, which then writes its own update of the same class; that must read back
// as the same kind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/effects/effect_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const bool registered = [] {
    RegisterDoorMessages();
    return true;
  }();
  (void)registered;
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return 0;
  const int type = message->GetNetworkMessageType();
  if (type != NMTUpdateDoor && type != NMTUpdatePositionDoor) return 0;
  const int messageClass = type == NMTUpdateDoor ? NMCUpdateGeneric : NMCUpdatePosition;
  Ref<Door> door(new Door(nullptr, 0));
  door->SetLocal(false);
  MessageTransferContext receiving(message.GetRef(), messageClass, false);
  const int result = door->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return 0;
  if (!door->Position().IsFinite()) return 0;

  Ref<NetworkMessage> sent = type == NMTUpdateDoor ? Ref<NetworkMessage>(new NetworkMessageUpdateDoor())
                                                   : Ref<NetworkMessage>(new NetworkMessageUpdatePositionDoor());
  MessageTransferContext sending(sent.GetRef(), messageClass, true);
  if (door->TransferMsg(sending) != TMOK) std::abort();
  if (door->GetNetworkMessageType(messageClass) != type) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != type) std::abort();
  return 0;
}
