// The fireplace's general update (140) and the request to its owner (141) as another machine
// sends them: arbitrary bytes are read through the session's codec; an update that reads is
// applied to a fireplace, which then writes its own update; that must read back as the same kind
// carrying the state the fireplace holds. A request that reads is handed to the owner's receipt,
// which must leave a fireplace it does not own as it was and light or put out its own as asked.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/effects/objects/fireplace.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

// Names the one fireplace for the ids of odd number, nothing for the others.
class OneFireplace : public NetworkObjectFinder {
public:
  explicit OneFireplace(Fireplace& fire) : fire_(fire) {}
  Entity* FindObject(const NetworkId& id) const override { return (id.id & 1) != 0 ? &fire_ : nullptr; }

private:
  Fireplace& fire_;
};

void ApplyRequest(NetworkMessage& message) {
  const auto& request = static_cast<const NetworkMessageAskForInflameFire&>(message);
  for (const bool owned : {false, true}) {
    Ref<Fireplace> fire(new Fireplace(nullptr));
    fire->SetLocal(owned);
    fire->SetBurning(!request.fire);
    const bool applied = ReceiveAskForInflameFire(message, OneFireplace(*fire));
    if (applied != (owned && (request.fireplace.id & 1) != 0)) std::abort();
    if (fire->IsBurning() != (applied ? request.fire : !request.fire)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const bool registered = [] {
    RegisterFireplaceMessages();
    return true;
  }();
  (void)registered;
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (message && message->GetNetworkMessageType() == NMTAskForInflameFire) {
    ApplyRequest(*message);
    return 0;
  }
  if (!message || message->GetNetworkMessageType() != NMTUpdateFireplace) return 0;
  Ref<Fireplace> fire(new Fireplace(nullptr));
  fire->SetLocal(false);
  MessageTransferContext receiving(message.GetRef(), NMCUpdateGeneric, false);
  const int result = fire->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return 0;
  if (fire->IsBurning() != static_cast<const NetworkMessageUpdateFireplace&>(*message).burning) std::abort();

  Ref<NetworkMessageUpdateFireplace> sent(new NetworkMessageUpdateFireplace());
  MessageTransferContext sending(sent.GetRef(), NMCUpdateGeneric, true);
  if (fire->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != NMTUpdateFireplace) std::abort();
  if (static_cast<const NetworkMessageUpdateFireplace&>(*back).burning != fire->IsBurning()) std::abort();
  return 0;
}
