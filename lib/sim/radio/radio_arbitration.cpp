// Which channels a sender may be speaking on, for the channel that waits for him.

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/radio/radio_services.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"

// Gathers the channels where the sender could be speaking and returns the one with the highest
// level on which he is the current sender, or null. TakeNext passes its own channel as self, so
// that a channel does not wait for itself.
RadioChannel* RadioChannel::FindBusyChannel(const AIBrain* sender, const RadioChannel* self) {
  if (!sender) return nullptr;
  // Room for exactly the most that can be gathered below; one more candidate needs a larger array.
  RadioChannel* candidates[6] = {};
  int count = 0;
  candidates[count++] = GetRadioServices().GlobalChannel();
  auto* transport = dynamic_cast<Transport*>(sender->GetVehicle());
  candidates[count++] = transport ? transport->GetRadio() : nullptr;
  if (AIGroup* group = sender->GetGroup()) {
    candidates[count++] = &group->GetRadio();
    if (AICenter* center = group->GetCenter()) {
      candidates[count++] = &center->GetCommandChannel();
      candidates[count++] = &center->GetSideChannel();
    }
  }
  auto* man = dynamic_cast<Man*>(sender->GetPerson());
  candidates[count++] = man ? &man->GetDirectSpeakingChannel() : nullptr;
  RadioChannel* busy = nullptr;
  for (int i = 0; i < count; i++) {
    RadioChannel* channel = candidates[i];
    if (!channel || channel == self || !channel->IsCurrentSender(sender)) continue;
    // On equal levels the later candidate wins, so the order of gathering decides ties.
    if (!busy || channel->GetLevel() >= busy->GetLevel()) busy = channel;
  }
  return busy;
}
