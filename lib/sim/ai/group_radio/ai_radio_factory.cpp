/*
 * Maps a type id from a saved radio queue to a new message object, using the real class where one
 * is handled here and a placeholder that remembers its type for the other group types.
 */
#include "sim/ai/group_radio/ai_radio_factory.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "sim/ai/group_radio/ai_group_radio_reports.hpp"

Ref<RadioMessage> CreateRadioMessage(int type) {
  if (type >= 256) return Ref<RadioMessage>();
  switch (type) {
    case RMTCommand:
      return Ref<RadioMessage>(new RadioMessageCommand());
    case RMTFormation:
      return Ref<RadioMessage>(new RadioMessageFormation());
    // These four share one class, so the type must be passed on to tell them apart.
    case RMTBehaviour:
    case RMTOpenFire:
    case RMTLooseFormation:
    case RMTSuppress:
      return Ref<RadioMessage>(new RadioMessageUnitSetting(static_cast<RadioMessageType>(type)));
    case RMTReportStatus:
      return Ref<RadioMessage>(new RadioMessageReportStatus());
    case RMTUnderFire:
      return Ref<RadioMessage>(new RadioMessageUnderFire());
    case RMTNotifyCommand:
      return Ref<RadioMessage>(new RadioMessageNotifyCommand());
    default:
      break;
  }
  // RMTSuppress has to remain the highest group type for this range to hold; a negative type, such
  // as -1, falls through to the log.
  if (type >= 0 && type <= RMTSuppress) return Ref<RadioMessage>(new RadioMessageOfType(type));
  LogMessage("Uknown radio message Type %d", type);
  return Ref<RadioMessage>();
}
