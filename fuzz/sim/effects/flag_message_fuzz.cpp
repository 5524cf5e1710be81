// The flag pole's general update (73) as another machine sends it: arbitrary bytes are read
// through the session's codec; an update that reads is applied to a pole this machine does not
// own, which then writes its own update; that must read back carrying the side and texture the
// pole holds. Texture names that would leave the banks load nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/string_utils.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/effects/objects/flag_carrier.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const bool registered = [] {
    RegisterFlagMessages();
    return true;
  }();
  (void)registered;
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message || message->GetNetworkMessageType() != NMTUpdateFlag) return 0;
  Ref<FlagCarrier> pole(new FlagCarrier(nullptr));
  pole->SetLocal(false);
  MessageTransferContext receiving(message.GetRef(), NMCUpdateGeneric, false);
  const int result = pole->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return 0;
  if (pole->GetFlagSide() != static_cast<const NetworkMessageUpdateFlag&>(*message).flagSide) std::abort();
  // Nothing resolves the soldiers here.
  if (pole->GetFlagOwner() || pole->GetFlagOwnerWanted()) std::abort();

  Ref<NetworkMessageUpdateFlag> sent(new NetworkMessageUpdateFlag());
  MessageTransferContext sending(sent.GetRef(), NMCUpdateGeneric, true);
  if (pole->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != NMTUpdateFlag) std::abort();
  const auto& read = static_cast<const NetworkMessageUpdateFlag&>(*back);
  if (read.flagSide != pole->GetFlagSide()) std::abort();
  if (CompareNoCase(read.flagTexture.CStr(), sent->flagTexture.CStr()) != 0) std::abort();
  return 0;
}
