#pragma once

// RadioChannel: one radio channel with its listeners. Least form: the channel keeps its kind,
// its audibility, its listener registrations and the state its queries and stops read: the
// message being transmitted with its remaining time, the queue of waiting messages and the two
// waves (the spoken sentence and the noise under or after it). The radio subsystem grows it
// into the channel that steps its queue and speaks the words.
//
// RadioMessage: one message of a channel; it applies its effect once it has been transmitted.
//
// Main thread only.

#include <cstdint>

#include "audio/abstract_wave.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/io/lserror.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "sim/radio/radio_sentence.hpp"
#include "sim/radio/speaker/basic_speaker.hpp"

class AIBrain;
class ParamArchive;
class ParamEntryPtr;
class RadioChannel;
class RadioMessage;

// What a saved queue needs of the module whose messages it carries: the saved name of a message
// type and back, and an empty message of a type, whose state its archive then gives. Installed
// by that module; without one nothing is saved.
class RadioMessageFactory {
public:
  virtual ~RadioMessageFactory() = default;
  // The saved name of a type; null for a type that is not saved.
  virtual const char* TypeName(int type) const = 0;
  // The type of a saved name; -1 for a name the module does not know.
  virtual int TypeOfName(const char* name) const = 0;
  // An empty message of the type; null for a type without one.
  virtual Ref<RadioMessage> Create(int type) const = 0;
};
// Installs the factory; returns the one it replaces.
RadioMessageFactory* SetRadioMessageFactory(RadioMessageFactory* factory);
RadioMessageFactory* GetRadioMessageFactory();
// A further module's factory, asked after the installed one (once however often it is added);
// the factory must outlive its registration.
void AddRadioMessageFactory(RadioMessageFactory* factory);
void RemoveRadioMessageFactory(RadioMessageFactory* factory);

// A listener's registration with a channel: linked into the channel's listener list while
// registered (channel not null).
struct RadioListener {
  int32_t value = 0;
  RadioChannel* channel = nullptr;
};

class RadioMessage : public RefCount {
public:
  RadioMessage() = default;
  ~RadioMessage() override = default;

  // False when the message is made; true once its transmission effect has been applied.
  bool IsTransmitted() const { return transmitted_; }
  void SetTransmitted(bool on) { transmitted_ = on; }
  // Applies the effect of the message having gone out on a channel of the given kind; the
  // plain message has none.
  virtual void Transmitted(int channelKind) {}
  // How long the message holds the channel once it is transmitted (seconds); the plain message
  // has no words and holds it for no time.
  virtual float TimeToLive() const { return 0.0f; }
  // The message's type id (the factory's); -1 for one that is never saved.
  virtual int GetRadioMessageType() const { return -1; }
  // The words the message is spoken as with the channel's pauses; false (no words) for a
  // message that says nothing. A message names its sentence and parameters and speaks them
  // through SpeakSentence.
  virtual bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) { return false; }
  // The speaker's variant of the named sentence turned into words, and the message's text
  // formatted from `text` (null: the variant's "text") with the same parameters; false when the
  // speaker has no variant.
  bool SpeakSentence(const SentenceContext* speaker, const char* sentence, const SentenceParams& params,
                     const char* text, const RadioPauses& pauses, RadioSentence& words);
  // The name of the class of the speaker's radio protocol from which Transmit reads the
  // message's "priority" and "timeout".
  virtual const char* GetPriorityClass() const { return "Default"; }
  // The speaker's radio-protocol class; null for a message without a speaker or one whose voice
  // has no protocol (it then goes out with priority 0 and may wait 1000 s).
  virtual ParamEntryPtr GetSpeakerProtocol() const { return ParamEntryPtr(); }
  // Called when the channel drops the message unsent (it waited past its timeout).
  virtual void Canceled() {}
  // The speaking unit; null for a message without one. A sender speaks on one channel at a
  // time: his message waits while he speaks elsewhere (RadioChannel::Simulate).
  virtual AIBrain* GetSender() const { return nullptr; }
  // The voice that says the message's words; a message without one plays no words and holds
  // the channel for its TimeToLive.
  virtual SpeakerVoice GetSpeakerVoice() const { return SpeakerVoice(); }
  // True for a message whose text is shown even while sentences are switched off (a
  // conversation's).
  virtual bool IsTextAlwaysShown() const { return false; }
  // False once the message has no one left to say it (its sender died); the channel then drops
  // it unsaid.
  virtual bool HasSomethingToSay() const { return true; }
  // The sender is the unit the local player controls (the chat line marks it).
  bool IsPlayerMessage() const { return playerMsg_; }
  void SetPlayerMessage(bool on) { playerMsg_ = on; }
  // Set by Transmit: the queue's order (higher first) and the time after which a message still
  // waiting is dropped; a message queued otherwise, or loaded, waits for ever at priority 0.
  int GetPriority() const { return priority_; }
  void SetPriority(int priority) { priority_ = priority; }
  Time GetTimeout() const { return timeout_; }
  void SetTimeout(Time timeout) { timeout_ = timeout; }
  // The displayed text (empty until the message is spoken). A sentence's text is shown in
  // upper case, any other text as it is.
  const RStringCT& GetText() const { return text_; }
  void SetText(const RStringCT& text) {
    text_ = text;
    sentenceText_ = false;
  }
  bool IsSentenceText() const { return sentenceText_; }
  // The saved form: "type" by its factory name, then the message's own state.
  LSError Serialize(ParamArchive& ar);

protected:
  virtual LSError SerializeContent(ParamArchive& ar);

private:
  bool transmitted_ = false;
  bool playerMsg_ = false;
  bool sentenceText_ = false;
  int priority_ = 0;
  Time timeout_{Time::kMax};
  RStringCT text_;
};

class RadioChannel {
public:
  // kind 0 is the world's global channel; cls names the configuration class of its keys.
  RadioChannel(int kind, const ParamEntryPtr& cls);
  ~RadioChannel();
  RadioChannel(const RadioChannel&) = delete;
  RadioChannel& operator=(const RadioChannel&) = delete;

  int GetKind() const { return kind_; }
  // The class's "level": a sender with messages on two channels speaks on the higher first.
  int GetLevel() const { return level_; }
  bool IsAudible() const { return audible_; }
  // Switching an audible channel off ends the message it transmits at once (its effect is
  // applied when it had not been yet; the waves keep sounding); any other change only stores
  // the flag.
  void SetAudible(bool audible);

  // True when no message waits and none is transmitted; the waves may still sound.
  bool IsEmpty() const { return queue_.Size() <= 0 && actual_.IsNull(); }
  // True when nothing is left at all: no message, queued or actual, and neither wave.
  bool IsIdle() const { return actual_.IsNull() && queue_.Size() == 0 && speech_.IsNull() && noise_.IsNull(); }
  // Ends the actual message now: its effect is applied when it had not been, it is let go,
  // the remaining time becomes 0 and both waves are stopped and let go. The queue is left for
  // the next step to take from. Nothing happens without an actual message.
  void EndActualMessage();

  // The state the channel's step and playback work on.
  RadioMessage* GetActualMessage() const { return actual_.GetRef(); }
  void SetActualMessage(RadioMessage* message) { actual_ = message; }
  float GetRemainingTime() const { return remainingTime_; }
  void SetRemainingTime(float seconds) { remainingTime_ = seconds; }
  AbstractWave* GetSpeechWave() const { return speech_.GetRef(); }
  void SetSpeechWave(AbstractWave* wave) { speech_ = wave; }
  AbstractWave* GetNoiseWave() const { return noise_.GetRef(); }
  void SetNoiseWave(AbstractWave* wave) { noise_ = wave; }
  // The waiting messages, the next to be transmitted first.
  int QueuedMessageCount() const { return queue_.Size(); }
  void QueueMessage(RadioMessage* message) { queue_.Add(Ref<RadioMessage>(message)); }
  RadioMessage* GetQueuedMessage(int i) const { return i >= 0 && i < queue_.Size() ? queue_[i].GetRef() : nullptr; }
  // Takes a waiting message out of the queue before it goes out (its effect is never
  // applied); false when it does not wait there (the actual message is not cancelled).
  bool CancelMessage(RadioMessage* message);
  // Queues a message: its priority and timeout (now plus the seconds it may wait) are read from
  // the class its GetPriorityClass names in the speaker's protocol (priority 0 and 1000 s
  // without a protocol; a protocol that lacks the class or its entries reports "No entry" and
  // keeps the default), and it waits behind every message of an equal or higher priority.
  void Transmit(RadioMessage* message);
  // Takes a waiting message out of the queue (its effect is never applied).
  bool RemoveQueued(RadioMessage* message) { return CancelMessage(message); }
  // Drops the message being transmitted without applying its effect and stops both waves; the
  // queue goes on at the next step. Nothing happens without an actual message.
  void CancelCurrent();

  // Links a registration into the listener list (unlinking it from any other channel first).
  void AddListener(RadioListener& listener);
  // Unlinks a registration of this channel.
  void RemoveListener(RadioListener& listener);
  int ListenerCount() const { return listeners_.Size(); }

  // The pauses read from the channel's class (all 0 without one).
  const RadioPauses& GetPauses() const { return pauses_; }
  // The words of the actual message (empty when it says nothing or none is actual).
  const RadioSentence& GetSpokenSentence() const { return spoken_; }

  // Steps the channel. While the actual message's words play (each word's wave in turn, then
  // the pause after it), the channel waits for them, but no longer than its word deadline
  // (120 s from the first word, then twice a word's length plus 10 s from each word's start);
  // the mic-out word follows. A message without words holds the channel for its remaining time.
  // Then the next message is taken: the actual one is retired (its effect applied when it was
  // not yet), the queue's head is dropped (Canceled) while its timeout is earlier than now (a
  // message behind an unexpired head waits), and the head goes out unless its sender is busy on
  // another channel (see TakeNext). It is spoken as its sentence with the channel's pauses: a
  // message with a voice says its words (muted on an inaudible channel, so that it takes as
  // long) and has its effect when the word after "xmit" starts; one without a voice, or any
  // under time acceleration, says none and holds the channel for its TimeToLive, its effect
  // applied at once. Its text goes to the chat list when the channel is heard and sentences
  // are on (or the message always shows its text).
  void Simulate(float deltaT, bool flag);

  // The voice of the words playing (null when none).
  const SpeakerVoice& GetSpeaker() const { return voice_; }
  // The channel's noise word (looped under the words) and the "CfgVoice" array of its mic-out
  // words.
  const RStringCT& GetNoise() const { return noise_word_; }
  const RStringCT& GetMicOuts() const { return micOuts_; }

  // The sender of the message being said or, without one, of the queue's head is `sender`.
  bool IsCurrentSender(const AIBrain* sender) const;
  // Puts back an actual message that has not been transmitted at the head of the queue and
  // stops its words; a transmitted one is let go.
  void Interrupt();
  // Interrupt when the actual message is the sender's.
  void InterruptSender(const AIBrain* sender);
  // The channel other than `self` on which the sender speaks or speaks next, of the highest
  // level (the later of the candidates on equal levels): the world's global channel, his
  // vehicle's, his group's, his centre's command and side channels and his own direct-speaking
  // one. Null when he is busy on none.
  static RadioChannel* FindBusyChannel(const AIBrain* sender, const RadioChannel* self);

  // The saved form: the waiting messages whose type the installed factory names ("Queue", each
  // item's "type" by name), re-made on load through the factory. The message being transmitted
  // and the waves are not saved: a loaded channel starts with the next message.
  LSError Serialize(ParamArchive& ar);
  // The same as the sub-class `name`; loading an archive without it leaves the channel as it is.
  LSError SerializeAs(ParamArchive& ar, const char* name);

private:
  // Applies the actual message's effect once, while the channel still holds it, and marks it
  // transmitted.
  void MarkActualTransmitted();
  // Takes the queue's head as the actual message (see Simulate).
  void TakeNext();
  // Speaks the actual message: its sentence, its text and its words.
  void Deliver();
  // Shows the message's text in upper case in the chat list when the channel is heard and
  // sentences are on (or the message always shows its text).
  void PostText(const RadioMessage& message);
  // Plays the words: true while a word or the pause after it still runs.
  bool StepWords(float deltaT);
  // Starts the next word of the sentence (false when none is left).
  bool StartNextWord();
  void StopWaves();

  int32_t kind_;
  int32_t level_ = 0;
  RStringCT noise_word_;
  RStringCT micOuts_;
  SpeakerVoice voice_;
  int nextWord_ = 0;
  bool carryTransmission_ = false;
  bool playingWords_ = false;
  float silence_ = 0.0f;
  Time wordDeadline_{Time::kMax};
  bool audible_ = true;
  float remainingTime_ = 0.0f;
  Ref<AbstractWave> speech_;
  Ref<AbstractWave> noise_;
  Ref<RadioMessage> actual_;
  RefArray<RadioMessage> queue_;
  AutoArray<RadioListener*> listeners_;
  RadioPauses pauses_;
  RadioSentence spoken_;
};
