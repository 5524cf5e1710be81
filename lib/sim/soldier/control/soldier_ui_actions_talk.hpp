#pragma once

// Talking to a soldier: the player's unit at his side is offered to talk with him, or to tell him
// the one sentence the player's topics leave; the actions carry it out through the conversation
// code of the units (their knowledge bases and the listener's reaction).
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"

class KBCenter;
class Man;

// "Tell": the sentence the menu shows and the message it carries to the listener.
class ActionTell : public Action {
public:
  ActionTell(EntityAI* target, const RStringCT& sentence, KBMessage* message)
      : Action(ATTell, target), sentence_(sentence), message_(message) {}
  const RStringCT& GetSentence() const { return sentence_; }
  KBMessage* GetMessage() const { return message_.GetRef(); }
  bool IsEqualTo(const Action& other) const override;
  Action* Clone() const override { return new ActionTell(*this); }

private:
  RStringCT sentence_;
  Ref<KBMessage> message_;
};

// The knowledge base a unit talks from: that of its person's soldier type; null without one.
KBCenter* TalkKnowledgeBase(const AIBrain* unit);
// Whether a sentence to or from the unit waits to be said (a talk event not yet taken up).
bool TalkPending(const AIBrain* unit);
// What the speaker may say to the listener: the elements of the arrays that the player handlers
// of the speaker's topics give, each run with _this = the speaker's person, _from = the
// listener's, _topic = the topic's name and an empty _sentenceid.
void CollectTalkReactions(const AIBrain* speaker, const AIBrain* listener, GameArrayType& reactions);
// The message of a topic's sentence for the listener: his own unit's when it makes one, else a
// plain message of the topic and sentence when his knowledge base knows the topic; null otherwise.
Ref<KBMessage> CreateTellMessage(const AIBrain* listener, const RStringCT& topic, const RStringCT& sentence,
                                 const GameArrayType& arguments);
// The talk actions the soldier offers the speaker, placed at `at`: "Tell" for exactly one
// sentence of topic, name and arguments that makes a message, "Talk" for several reactions or
// one menu reaction; nothing otherwise.
void AddTalkActions(UIActions& actions, Man& soldier, AIBrain* speaker, const Vector3& at);
// The soldier's unit hears the action: "Talk" starts a conversation of the two, "Tell" gives him
// the message to react to. Nothing without a listening unit that is alive.
void PerformTalkAction(const Action& action, Man& soldier, AIBrain* speaker);
