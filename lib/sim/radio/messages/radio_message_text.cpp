/*
 * Finds a radio sound class by name and turns it into a message shown as text. FindRadioSound
 * searches three configurations in order, and MakeSentence takes the title from the class it
 * finds. MakeSentence adds no words, so the channel holds the message for its time to live.
 */
#include "sim/radio/messages/radio_message_text.hpp"

#include <string>

#include "app/diagnostics/resource_paths.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/mission_state.hpp"
#include "sim/ai/units/ai_brain.hpp"

namespace {
// A plain value where a class is expected counts as not found.
ParamEntryPtr RadioClassIn(ParamFile& file, const char* name) {
  const ParamEntryPtr radio = file.FindEntry("CfgRadio");
  if (radio.IsNull() || !radio->IsClass()) return ParamEntryPtr();
  const ParamEntryPtr cls = radio->FindEntry(name);
  return cls.NotNull() && cls->IsClass() ? cls : ParamEntryPtr();
}
}  // namespace

ParamEntryPtr FindRadioSound(const char* name, SoundPars& sound, bool quiet) {
  // Reset first, so that a failed search leaves no values of an earlier sound behind.
  sound = SoundPars();
  if (!name || !*name) return ParamEntryPtr();
  ParamFile* files[] = {&MissionDescription(), &CampaignDescription(), &MainConfig()};
  for (int i = 0; i < 3; i++) {
    const ParamEntryPtr cls = RadioClassIn(*files[i], name);
    // The first file with the class ends the search, even if that class has no "sound": a
    // mission's class hides the campaign's of the same name.
    if (cls.IsNull()) continue;
    const ParamEntryPtr entry = cls->FindEntry("sound");
    if (entry.NotNull() && entry->IsArray()) ReadSoundPars(*entry, sound);
    if (i == 0 && !sound.name.IsEmpty()) {
      sound.name = RStringCT((std::string(GetMissionDirectory().CStr()) + sound.name.CStr()).c_str());
    }
    return cls;
  }
  if (!quiet) LogMessage("Radio message %s not found", name);
  return ParamEntryPtr();
}

RadioMessageText::RadioMessageText(const char* wave, AIBrain* sender, const char* senderName, float ttl)
    : wave_(wave ? wave : ""), sender_(sender), senderName_(senderName ? senderName : ""), ttl_(ttl) {}

AIBrain* RadioMessageText::GetSender() const { return sender_.GetLink(); }

bool RadioMessageText::HasSomethingToSay() const {
  // A sender name is enough by itself; without one the sender must still exist and be alive.
  if (!senderName_.IsEmpty()) return true;
  const AIBrain* sender = sender_.GetLink();
  return sender && sender->IsAlive();
}

bool RadioMessageText::MakeSentence(RadioSentence&, const RadioPauses&) {
  SoundPars sound;
  // Quiet, because a wave without a class is an ordinary case here: its name becomes the text.
  const ParamEntryPtr cls = FindRadioSound(wave_.CStr(), sound, true);
  if (cls.IsNull()) {
    SetText(wave_);
    return false;
  }
  const ParamEntryPtr title = cls->FindEntry("title");
  SetText(title.NotNull() && !title->IsClass() && !title->IsArray() ? title->GetValue() : RStringCT());
  return false;
}

LSError RadioMessageText::SerializeContent(ParamArchive& ar) {
  if (LSError e = ar.Serialize("wave", wave_, 1)) return e;
  if (LSError e = ar.Serialize("ttl", ttl_, 1)) return e;
  return ar.Serialize("senderName", senderName_, 1);
}
