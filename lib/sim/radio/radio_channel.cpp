/*
 * Runs a radio channel: messages wait in a queue ordered by priority, and one at a time becomes
 * the current one, is shown, is spoken if it has words, and takes effect. Transmit fills the
 * queue. Simulate drives the rest: it steps the words, waits for the closing noise, ends the
 * current message and lets TakeNext and Deliver start another. The current message takes effect
 * through MarkActualTransmitted, whose flag keeps this to one time whichever path comes first.
 * Saved messages carry a type name, by which the factories make them again on loading.
 */
#include "sim/radio/radio_channel.hpp"

#include <algorithm>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_archive_forms.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/radio/radio_services.hpp"

namespace {
// A bare pointer that nothing here deletes: the factory must live until another is installed.
RadioMessageFactory* gRadioMessageFactory = nullptr;
// The factories of further modules, asked after the installed one.
std::vector<RadioMessageFactory*>& ExtraFactories() {
  // Built on first use, so that a module can add its factory during static initialisation,
  // whatever the order.
  static std::vector<RadioMessageFactory*> factories;
  return factories;
}

// The factory that saves the type, and its saved name; null when none does.
const char* SavedTypeName(int type) {
  if (gRadioMessageFactory) {
    if (const char* name = gRadioMessageFactory->TypeName(type)) return name;
  }
  for (RadioMessageFactory* factory : ExtraFactories()) {
    if (const char* name = factory->TypeName(type)) return name;
  }
  return nullptr;
}

// An empty message of the saved name; null when no factory knows it.
Ref<RadioMessage> CreateSavedMessage(const char* name) {
  if (gRadioMessageFactory) {
    const int type = gRadioMessageFactory->TypeOfName(name);
    // A negative type means that this factory does not know the name, and the next one is asked.
    if (type >= 0) return gRadioMessageFactory->Create(type);
  }
  for (RadioMessageFactory* factory : ExtraFactories()) {
    const int type = factory->TypeOfName(name);
    if (type >= 0) return factory->Create(type);
  }
  return Ref<RadioMessage>();
}
}  // namespace

// Returns the factory it replaces, so that the caller can put that one back later.
RadioMessageFactory* SetRadioMessageFactory(RadioMessageFactory* factory) {
  RadioMessageFactory* previous = gRadioMessageFactory;
  gRadioMessageFactory = factory;
  return previous;
}

RadioMessageFactory* GetRadioMessageFactory() { return gRadioMessageFactory; }

void AddRadioMessageFactory(RadioMessageFactory* factory) {
  auto& factories = ExtraFactories();
  // Null and repeated factories are ignored, so the list holds a factory at most once.
  if (factory && std::find(factories.begin(), factories.end(), factory) == factories.end()) factories.push_back(factory);
}

void RemoveRadioMessageFactory(RadioMessageFactory* factory) { std::erase(ExtraFactories(), factory); }

LSError RadioMessage::Serialize(ParamArchive& ar) {
  // Loading reads the type where the channel makes the message.
  if (ar.IsSaving()) {
    // A type without a saved name fails the save; RadioChannel::Serialize leaves such messages out
    // beforehand.
    const char* name = SavedTypeName(GetRadioMessageType());
    if (!name) return ParamArchive::StructureError();
    RStringCT type(name);
    if (LSError e = ar.Serialize("type", type, 1)) return e;
  }
  return SerializeContent(ar);
}

LSError RadioMessage::SerializeContent(ParamArchive&) { return LSOK; }

namespace {
RStringCT ChannelValue(const ParamEntryPtr& cls, const char* name) {
  const ParamEntryPtr entry = cls->FindEntry(name);
  return entry.NotNull() && !entry->IsClass() && !entry->IsArray() ? entry->GetValue() : RStringCT();
}
}  // namespace

RadioChannel::RadioChannel(int kind, const ParamEntryPtr& cls) : kind_(kind) {
  if (cls.IsNull() || !cls->IsClass()) return;
  pauses_ = ReadRadioPauses(*cls);
  if (const ParamEntryPtr level = cls->FindEntry("level"); level.NotNull() && !level->IsClass() && !level->IsArray()) {
    level_ = level->GetInt();
  }
  // An entry that is missing or is not a plain value gives an empty string, which Deliver and
  // Simulate take as no noise.
  noise_word_ = ChannelValue(cls, "noise");
  micOuts_ = ChannelValue(cls, "micOuts");
}

bool RadioMessage::SpeakSentence(const SentenceContext* speaker, const char* sentence, const SentenceParams& params,
                                 const char* text, const RadioPauses& pauses, RadioSentence& words) {
  // The text is set even when no variant is found, so a message that cannot be spoken can still be
  // shown; the result tells whether there are words to speak.
  const ParamEntryPtr variant = FindSentenceVariant(speaker, sentence);
  if (!text) {
    // The variant's own "text".
    const ParamEntryPtr own = variant.NotNull() ? variant->FindEntry("text") : ParamEntryPtr();
    const RStringCT value = own.NotNull() && !own->IsClass() && !own->IsArray() ? own->GetValue() : RStringCT();
    text_ = FormatSentenceText(value.CStr(), params);
  } else {
    text_ = FormatSentenceText(text, params);
  }
  sentenceText_ = true;
  if (variant.IsNull()) return false;
  BuildSpeech(words, params, pauses, *variant);
  return words.Size() > 0;
}

RadioChannel::~RadioChannel() {
  // Clears the back pointers, so that a listener moved to another channel later does not reach
  // into this one.
  for (int i = 0; i < listeners_.Size(); i++) listeners_[i]->channel = nullptr;
}

// Needs a current message. An "xmit" word, the end of the message and the muting of the channel
// can all lead here for the same message.
void RadioChannel::MarkActualTransmitted() {
  if (actual_->IsTransmitted()) return;
  actual_->Transmitted(kind_);
  actual_->SetTransmitted(true);
}

void RadioChannel::Simulate(float deltaT, bool) {
  // Asked on each call, so a message whose sender dies is cut off even in the middle of a word.
  if (actual_ && !actual_->HasSomethingToSay()) {
    // Keeps the message alive once actual_ is cleared, so that Canceled can run last, when the
    // channel is already idle again.
    const Ref<RadioMessage> gone = actual_;
    actual_ = nullptr;
    remainingTime_ = 0.0f;
    StopWaves();
    gone->Canceled();
  }
  if (playingWords_) {
    // The deadline frees a channel whose sound never reports its end.
    if (StepWords(deltaT) && now < wordDeadline_) return;
    playingWords_ = false;
    if (speech_) {
      speech_->Stop();
      speech_ = nullptr;
    }
    wordDeadline_ = Time(Time::kMax);
    if (noise_) {
      noise_->Stop();
      noise_ = nullptr;
    }
    if (audible_ && !voice_.IsNull() && !micOuts_.IsEmpty()) {
      const RStringCT word = RandomVoiceWord(micOuts_.CStr());
      if (!word.IsEmpty()) noise_ = voice_.SayUnpitched(nullptr, word.CStr(), false, "");
      // A mic-out word whose end is never heard holds the channel no longer than a word may.
      if (noise_) wordDeadline_ = now + (2.0f * noise_->Length() + 10.0f);
    }
  }
  // Waits for the closing noise. The background noise of a spoken message is covered by
  // playingWords_, and a message shown without words goes on counting down.
  if (noise_ && !playingWords_ && !(actual_ && remainingTime_ > 0.0f)) {
    if (!noise_->IsTerminated() && now < wordDeadline_) return;
    noise_->Stop();
    noise_ = nullptr;
    wordDeadline_ = Time(Time::kMax);
  }
  if (actual_) {
    // Deliver sets the time of a spoken message to 0, so it ends on the first pass that gets this
    // far, after its words and closing noise.
    remainingTime_ -= deltaT;
    if (remainingTime_ > 0.0f) return;
    EndActualMessage();
  }
  TakeNext();
}

void RadioChannel::TakeNext() {
  // Just the head is tested here; a message further back is tested when it comes to the front.
  while (queue_.Size() > 0 && queue_[0] && queue_[0]->GetTimeout() < now) {
    const Ref<RadioMessage> expired = queue_[0];
    queue_.Delete(0);
    expired->Canceled();
  }
  while (queue_.Size() > 0 && !queue_[0]) queue_.Delete(0);
  if (queue_.Size() <= 0) return;
  // The message stays in the queue through the early returns below, so a blocked one is tried
  // again on the next call.
  const Ref<RadioMessage> head = queue_[0];
  if (AIBrain* sender = head->GetSender()) {
    if (RadioChannel* busy = FindBusyChannel(sender, this)) {
      // He finishes there first: a higher or equal channel, or any message already spoken by
      // a unit that is not a player.
      if (busy->GetLevel() >= level_) return;
      if (!sender->IsAnyPlayer() && busy->GetActualMessage()) return;
      if (busy->GetActualMessage() && busy->GetActualMessage()->IsTextAlwaysShown()) {
        // A player in a conversation: the message goes out at once, shown but unsaid.
        queue_.Delete(0);
        // Applied directly, because this message never becomes the current one.
        head->Transmitted(kind_);
        head->SetTransmitted(true);
        RadioSentence unsaid;
        // Called for the text it sets; the words are thrown away.
        head->MakeSentence(unsaid, pauses_);
        PostText(*head);
        return;
      }
      // A player's message here interrupts his own on the lower channel.
      busy->InterruptSender(sender);
    }
  }
  actual_ = head;
  queue_.Delete(0);
  // Stands for a message without words; Deliver sets it to 0 when there is something to speak.
  remainingTime_ = actual_->TimeToLive();
  Deliver();
}

void RadioChannel::Deliver() {
  RadioServices& services = GetRadioServices();
  spoken_.Clear();
  // The result is not used: whether words were added is read from spoken_ below.
  actual_->MakeSentence(spoken_, pauses_);
  PostText(*actual_);
  voice_ = actual_->GetSpeakerVoice();
  // While time runs faster than normal nothing is spoken, and the message is just shown.
  const bool speak = !voice_.IsNull() && spoken_.Size() > 0 && services.TimeAcceleration() <= 1.0f &&
                     (services.EnableSentences() || actual_->IsTextAlwaysShown());
  if (!speak) {
    // No words: the message holds the channel for its time to live, its effect applied now.
    MarkActualTransmitted();
    return;
  }
  remainingTime_ = 0.0f;
  nextWord_ = 0;
  carryTransmission_ = false;
  silence_ = 0.0f;
  playingWords_ = true;
  // StartNextWord replaces this with a limit taken from the word's length; it stands only if no
  // word starts.
  wordDeadline_ = now + 120.0f;
  const AIBrain* sender = actual_->GetSender();
  // Kind 5 and the player's own messages get no background noise.
  const bool clean = kind_ == 5 || (sender && sender->IsPlayer());
  if (noise_) {
    noise_->Stop();
    noise_ = nullptr;
  }
  if (audible_ && !noise_word_.IsEmpty() && !clean) noise_ = voice_.SayUnpitched(nullptr, noise_word_.CStr(), true, "");
  // The result is not needed: if no word starts, StepWords finds the sentence used up in the next
  // Simulate.
  StartNextWord();
}

void RadioChannel::PostText(const RadioMessage& message) {
  RadioServices& services = GetRadioServices();
  if (!audible_ || !(services.EnableSentences() || message.IsTextAlwaysShown())) return;
  if (message.GetText().IsEmpty()) return;
  // Text built from a sentence is shown in upper case; other text keeps its own case.
  const RStringCT text = message.IsSentenceText() ? ToUpperText(message.GetText()) : message.GetText();
  services.AddChatLine(kind_, message.GetSender(), text.CStr(), message.IsPlayerMessage());
}

// Goes on past words that give no sound until one plays; false means that the sentence is used up.
// The index moves on before the word is tried, so a failed word is not tried again.
bool RadioChannel::StartNextWord() {
  while (nextWord_ < spoken_.Size()) {
    const RadioSentence::Word& word = spoken_[nextWord_++];
    const char* text = word.word.CStr();
    if (!text || !*text) {
      LogMessage("Empty word in sentence %s", spoken_.Joined().CStr());
      continue;
    }
    if (CompareNoCase(text, "xmit") == 0) {
      // The next word carries the message's effect.
      carryTransmission_ = true;
      continue;
    }
    speech_ = voice_.Say(nullptr, text, spoken_.GetWordsClass().CStr());
    // A pause of 0.01 or less counts as none. If the last word gives no sound, its pause still
    // stays here and StepWords waits it out.
    silence_ = word.pause > 0.01f ? word.pause : 0.0f;
    if (!speech_) continue;
    // An inaudible channel plays its words at no volume, so that they take as long.
    if (!audible_) speech_->SetVolume(0.0f);
    // In "halt", "xmit", "over" the effect comes as "over" starts. If no word starts after the
    // marker, EndActualMessage applies it.
    if (carryTransmission_ && actual_) MarkActualTransmitted();
    carryTransmission_ = false;
    // Twice the length plus 10 seconds: a word of 3 seconds may hold the channel for 16.
    wordDeadline_ = now + (2.0f * speech_->Length() + 10.0f);
    return true;
  }
  return false;
}

bool RadioChannel::StepWords(float deltaT) {
  for (;;) {
    // The order is fixed: the word plays out, then its pause runs down, then the next word starts.
    if (speech_ && !speech_->IsTerminated()) return true;
    if (silence_ > 0.0f) {
      silence_ -= deltaT;
      // The time step is spent on one pause, so that a long frame does not shorten the next pause
      // as well.
      deltaT = 0.0f;
      if (silence_ > 0.0f) return true;
    }
    silence_ = 0.0f;
    if (speech_) {
      speech_->Stop();
      speech_ = nullptr;
    }
    if (!StartNextWord()) return silence_ > 0.0f;
  }
}

// Resets the sounds and the word state but leaves actual_ and the queue to the caller.
void RadioChannel::StopWaves() {
  playingWords_ = false;
  silence_ = 0.0f;
  wordDeadline_ = Time(Time::kMax);
  spoken_.Clear();
  if (speech_) {
    speech_->Stop();
    speech_ = nullptr;
  }
  if (noise_) {
    noise_->Stop();
    noise_ = nullptr;
  }
}

bool RadioChannel::IsCurrentSender(const AIBrain* sender) const {
  if (!sender) return false;
  // A current message decides alone. The head of the queue counts only on an idle channel, so a
  // sender who is next to speak there is also found by FindBusyChannel.
  if (actual_) return actual_->GetSender() == sender;
  return queue_.Size() > 0 && queue_[0] && queue_[0]->GetSender() == sender;
}

void RadioChannel::Interrupt() {
  if (actual_.IsNull()) return;
  // Goes back to the front whatever its priority, to be said again from its first word. A message
  // that has already taken effect is dropped, as repeating it would serve no further effect.
  if (!actual_->IsTransmitted()) queue_.Insert(0, actual_);
  actual_ = nullptr;
  remainingTime_ = 0.0f;
  StopWaves();
}

void RadioChannel::InterruptSender(const AIBrain* sender) {
  if (actual_ && sender && actual_->GetSender() == sender) Interrupt();
}

void RadioChannel::EndActualMessage() {
  if (actual_.IsNull()) return;
  // Must come before actual_ is cleared, since it works on the current message.
  MarkActualTransmitted();
  actual_ = nullptr;
  remainingTime_ = 0.0f;
  StopWaves();
}

void RadioChannel::SetAudible(bool audible) {
  // Muting ends the current message early but still applies its effect. Setting the same state
  // again changes nothing.
  if (audible_ && !audible && actual_) {
    MarkActualTransmitted();
    actual_ = nullptr;
    remainingTime_ = 0.0f;
    // The words left are not said; the waves playing run out.
    playingWords_ = false;
    silence_ = 0.0f;
  }
  audible_ = audible;
}

void RadioChannel::AddListener(RadioListener& listener) {
  if (listener.channel == this) return;
  // A listener belongs to one channel at a time, so it leaves the old one before it joins this
  // one.
  if (listener.channel) listener.channel->RemoveListener(listener);
  listeners_.Add(&listener);
  listener.channel = this;
}

void RadioChannel::RemoveListener(RadioListener& listener) {
  if (listener.channel != this) return;
  listeners_.RemoveValue(&listener);
  listener.channel = nullptr;
}

// Looks through the waiting messages only, by address; the current message is left alone. Unlike
// an expired message, one removed here gets no Canceled call.
bool RadioChannel::CancelMessage(RadioMessage* message) {
  for (int i = 0; i < queue_.Size(); i++) {
    if (queue_[i].GetRef() != message) continue;
    queue_.Delete(i);
    return true;
  }
  return false;
}

namespace {
// The value of `name` in `cls`, reported as missing by the lookup; null when it is.
ParamEntryPtr ReportedEntry(const ParamEntryPtr& cls, const char* name) {
  const ParamEntryPtr entry = cls >> name;
  return entry.NotNull() && !entry->IsError() ? entry : ParamEntryPtr();
}
}  // namespace

void RadioChannel::Transmit(RadioMessage* message) {
  if (!message) return;
  // These stand when the protocol, its priority class or a value in it is missing.
  int priority = 0;
  float timeout = 1000.0f;
  const ParamEntryPtr protocol = message->GetSpeakerProtocol();
  if (protocol.NotNull() && protocol->IsClass()) {
    if (const ParamEntryPtr cls = ReportedEntry(protocol, message->GetPriorityClass())) {
      if (const ParamEntryPtr value = ReportedEntry(cls, "priority")) priority = value->GetInt();
      if (const ParamEntryPtr value = ReportedEntry(cls, "timeout")) timeout = value->GetFloat();
    }
  }
  message->SetPriority(priority);
  message->SetTimeout(now + timeout);
  // Goes in before the first message of lower priority, so equal ones keep their order of arrival:
  // into 5, 3, 3, 1 a new 3 goes at index 3.
  int at = 0;
  while (at < queue_.Size() && (!queue_[at] || queue_[at]->GetPriority() >= priority)) at++;
  queue_.Insert(at, Ref<RadioMessage>(message));
}

void RadioChannel::CancelCurrent() {
  if (actual_.IsNull()) return;
  // Set first, so that EndActualMessage finds the message already transmitted and ends it without
  // its effect.
  actual_->SetTransmitted(true);
  EndActualMessage();
}

namespace {
// Reads just the type and makes an empty message; its content is read later by Serialize. An
// unreadable type or an unknown name gives null.
Ref<RadioMessage> CreateFromItem(ParamArchive& item) {
  RStringCT name;
  if (item.Serialize("type", name, 1) != LSOK) return Ref<RadioMessage>();
  return CreateSavedMessage(name.CStr());
}
}  // namespace

LSError RadioChannel::Serialize(ParamArchive& ar) {
  // Loading an archive without this entry keeps the present value.
  if (ar.IsSaving() || ar.HasEntry("audible")) {
    if (LSError e = ar.Serialize("audible", audible_, 1)) return e;
  }
  if (ar.IsSaving()) {
    if (actual_ && SavedTypeName(actual_->GetRadioMessageType())) {
      ParamArchive child;
      if (!ar.OpenSubclass("actualMsg", child)) return ParamArchive::NoEntryError();
      const LSError e = actual_->Serialize(child);
      // Closed before the error is looked at, so that a failure does not leave the sub-class open.
      ar.CloseSubclass(child);
      if (e) return e;
    }
    // Only messages a factory can make again are written.
    RefArray<RadioMessage> saved;
    for (int i = 0; i < queue_.Size(); i++) {
      if (queue_[i] && SavedTypeName(queue_[i]->GetRadioMessageType())) saved.Add(queue_[i]);
    }
    return ar.SerializeOwnedArray("messageQueue", saved, 1, [] { return Ref<RadioMessage>(); });
  }
  {
    ParamArchive child;
    if (ar.OpenSubclass("actualMsg", child)) {
      LSError e = LSOK;
      // The first pass makes the message, and the second reads into the same object, so the
      // message must not be made again there.
      if (ar.GetPass() == ParamArchive::PassFirst) actual_ = CreateFromItem(child);
      if (actual_) e = actual_->Serialize(child);
      ar.CloseSubclass(child);
      // A message of a type no factory makes is not loaded.
      if (e) actual_ = nullptr;
    } else if (ar.GetPass() == ParamArchive::PassFirst) {
      actual_ = nullptr;
    }
    // The time left is not saved: the loaded message ends when Simulate next reaches the
    // countdown.
    remainingTime_ = 0.0f;
  }
  const LSError result = ar.SerializeOwnedArray("messageQueue", queue_, 1, CreateFromItem);
  // A message of an unknown type is dropped once both passes have read the others.
  if (ar.GetPass() == ParamArchive::PassSecond) {
    // Runs backwards, so that a deletion does not move entries still to be checked.
    for (int i = queue_.Size() - 1; i >= 0; i--) {
      if (!queue_[i]) queue_.Delete(i);
    }
  }
  return result;
}

LSError RadioChannel::SerializeAs(ParamArchive& ar, const char* name) {
  ParamArchive child;
  // A missing sub-class is an error when saving; when loading it leaves the channel as it is.
  if (!ar.OpenSubclass(name, child)) return ar.IsSaving() ? ParamArchive::NoEntryError() : LSOK;
  const LSError result = Serialize(child);
  ar.CloseSubclass(child);
  return result;
}
