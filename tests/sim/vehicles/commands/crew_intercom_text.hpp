#pragma once

// A vehicle's intercom as the crew-order tests read it.
#include <string>

#include "sim/radio/radio_channel.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"

namespace crew_intercom_test {

// Speaks every queued order.
inline void TransmitAll(RadioChannel& radio) {
  for (int i = 0; i < 32 && !radio.IsEmpty(); i++) radio.Simulate(1.0f, false);
}

// The queue as "type:cmd" words, oldest first.
inline std::string QueueText(const RadioChannel& radio) {
  std::string out;
  for (int i = 0; i < radio.QueuedMessageCount(); i++) {
    auto* m = dynamic_cast<const RadioMessageVehicle*>(radio.GetQueuedMessage(i));
    if (!out.empty()) out += ' ';
    out += std::to_string(m ? m->GetType() : 0);
    if (auto* s = dynamic_cast<const RadioMessageVSimpleCommand*>(m)) out += ":" + std::to_string(s->cmd);
  }
  return out;
}

}  // namespace crew_intercom_test
