// Feeds arbitrary bytes to the person's brain update decoders: the first byte is skipped (the
// seeds keep a sender byte there), the rest is the message. As the four bytes of the remote
// player, a decoded update is applied to a soldier and encoded again, which must give back the
// bytes it was read from. As a whole catalogue message (type 96: type, time, the entity's update items, then the
// remote player as four bytes), a decoded brain update is taken by a remote copy, which must
// then hold the message's player.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/soldier/soldier.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  static Ref<ManType> type(new ManType("FuzzMan"));
  static const bool registered = (RegisterPersonMessages(), true);
  (void)registered;
  if (Ref<NetworkMessage> message = DecodeEntityMessage(data + 1, size - 1)) {
    if (auto* brain = dynamic_cast<NetworkMessageUpdateVehicleBrain*>(message.GetRef())) {
      Ref<Soldier> copy(new Soldier(type.GetRef(), 0));
      copy->SetLocal(false);
      MessageTransferContext receiving(brain, NMCUpdateGeneric, false);
      if (copy->TransferMsg(receiving) != TMOK || copy->GetRemotePlayer() != brain->remotePlayer) std::abort();
    }
  }
  PersonBrainUpdate update;
  if (!update.Decode(data + 1, size - 1)) return 0;
  uint8_t again[PersonBrainUpdate::kSize];
  update.Encode(again);
  if (std::memcmp(again, data + 1, PersonBrainUpdate::kSize) != 0) std::abort();
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  soldier->SetRemotePlayer(update.remotePlayer);
  if (soldier->GetRemotePlayer() != update.remotePlayer || soldier->BrainUpdateError(update) != 0.0f) std::abort();
  return 0;
}
