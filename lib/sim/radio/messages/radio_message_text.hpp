#pragma once

// RadioMessageText ("TEXT"): a message a mission or script sends: a radio sound class of
// "CfgRadio" played as a recording with its "title" shown, from a sender or under a
// headquarters name. FindRadioSound finds the class in the mission's, the campaign's or the
// main configuration.
//
// Main thread only.

#include "config/main/sound_pars.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/llink.hpp"
#include "sim/radio/radio_channel.hpp"

class AIBrain;

// The class `name` of "CfgRadio" in the mission's description, the campaign's, then the main
// configuration; its "sound" fills `sound` (a mission's file taken in the mission's folder).
// Null, with "Radio message %s not found" logged unless quiet, when none has it.
ParamEntryPtr FindRadioSound(const char* name, SoundPars& sound, bool quiet);

class RadioMessageText : public RadioMessage {
public:
  static constexpr int kType = 13;
  RadioMessageText(const char* wave, AIBrain* sender, const char* senderName, float ttl);
  int GetRadioMessageType() const override { return kType; }
  const char* GetPriorityClass() const override { return "Design"; }
  AIBrain* GetSender() const override;
  float TimeToLive() const override { return ttl_; }
  bool HasSomethingToSay() const override;
  // Shows the radio sound's "title" (the wave itself when it names no sound class).
  bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) override;
  const RStringCT& GetWave() const { return wave_; }
  const RStringCT& GetSenderName() const { return senderName_; }

protected:
  LSError SerializeContent(ParamArchive& ar) override;

private:
  RStringCT wave_;
  LLink<AIBrain> sender_;
  RStringCT senderName_;
  float ttl_;
};
