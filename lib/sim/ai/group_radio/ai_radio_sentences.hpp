#pragma once

// How the group's radio messages speak: the speaking unit's side of a sentence (its voice's
// protocol class and the situation the variant weights read), a unit said by its number, and the
// sentence names the unit reports choose by their content. The messages' MakeSentence overrides
// (ai_group_radio.hpp) speak through these.
//
// Main thread only.

#include "config/tree/param_entry.hpp"
#include "sim/radio/radio_sentence.hpp"

class AIBrain;

// The protocol class named by the unit's voice (`CfgVoice` >> speaker >> "protocol", looked up in
// the main configuration); null without a voice, a protocol or its class. The weights read the
// unit's rank ("Rank") and its combat mode ("Safe", "Combat", "Stealth": 1 when it is the unit's);
// the other conditions answer 0.
class UnitSentenceContext : public SentenceContext {
public:
  explicit UnitSentenceContext(const AIBrain* unit) : unit_(unit) {}
  float Condition(int index) const override;
  ParamEntryPtr Protocol() const override;

private:
  const AIBrain* unit_;
};

// A unit said by its number in the group: its words are the number, its text the number too.
class SentenceParamUnit : public SentenceParam {
public:
  explicit SentenceParamUnit(int id) : id_(id) {}
  void AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const override;
  RStringCT GetText(int mode) const override;

private:
  int id_;
};

// The sentence of a unit's answer (an AIAnswer value): "SentHealthCritical" ... "SentIsLeader",
// "SentDestinationUnreacheable" for an unreachable destination; null for a report of the
// semaphore and for answers a unit does not give ("Answer" is logged for those).
const char* UnitAnswerSentence(int answer);
// The sentence of a subgroup's answer: "SentCommandCompleted" (null for a completed attack),
// "SentCommandFailed", "SentDestinationUnreacheable"; null with "Answer" logged for others.
const char* SubgroupAnswerSentence(int answer, bool attackCommand);
// The sentence of a fire status: ready or not, or an artillery mission's status 0 rounds
// complete, 1 ammunition critical, 2 cannot reach the coordinates, other outside the envelope.
const char* FireStatusSentence(bool artillery, int status, bool ready);
