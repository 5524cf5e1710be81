#include "sim/radio/radio_channel.hpp"

#include <algorithm>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_archive_forms.hpp"

namespace {
RadioMessageFactory* gRadioMessageFactory = nullptr;
// The factories of further modules, asked after the installed one.
std::vector<RadioMessageFactory*>& ExtraFactories() {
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
    if (type >= 0) return gRadioMessageFactory->Create(type);
  }
  for (RadioMessageFactory* factory : ExtraFactories()) {
    const int type = factory->TypeOfName(name);
    if (type >= 0) return factory->Create(type);
  }
  return Ref<RadioMessage>();
}
}  // namespace

RadioMessageFactory* SetRadioMessageFactory(RadioMessageFactory* factory) {
  RadioMessageFactory* previous = gRadioMessageFactory;
  gRadioMessageFactory = factory;
  return previous;
}

RadioMessageFactory* GetRadioMessageFactory() { return gRadioMessageFactory; }

void AddRadioMessageFactory(RadioMessageFactory* factory) {
  auto& factories = ExtraFactories();
  if (factory && std::find(factories.begin(), factories.end(), factory) == factories.end()) factories.push_back(factory);
}

void RemoveRadioMessageFactory(RadioMessageFactory* factory) { std::erase(ExtraFactories(), factory); }

LSError RadioMessage::Serialize(ParamArchive& ar) {
  // Loading reads the type where the channel makes the message.
  if (ar.IsSaving()) {
    const char* name = SavedTypeName(GetRadioMessageType());
    if (!name) return ParamArchive::StructureError();
    RStringCT type(name);
    if (LSError e = ar.Serialize("type", type, 1)) return e;
  }
  return SerializeContent(ar);
}

LSError RadioMessage::SerializeContent(ParamArchive&) { return LSOK; }

RadioChannel::RadioChannel(int kind, const ParamEntryPtr& cls) : kind_(kind) {
  if (cls.NotNull() && cls->IsClass()) pauses_ = ReadRadioPauses(*cls);
}

bool RadioMessage::SpeakSentence(const SentenceContext* speaker, const char* sentence, const SentenceParams& params,
                                 const char* text, const RadioPauses& pauses, RadioSentence& words) {
  const ParamEntryPtr variant = FindSentenceVariant(speaker, sentence);
  if (!text) {
    // The variant's own "text".
    const ParamEntryPtr own = variant.NotNull() ? variant->FindEntry("text") : ParamEntryPtr();
    const RStringCT value = own.NotNull() && !own->IsClass() && !own->IsArray() ? own->GetValue() : RStringCT();
    text_ = FormatSentenceText(value.CStr(), params);
  } else {
    text_ = FormatSentenceText(text, params);
  }
  if (variant.IsNull()) return false;
  BuildSpeech(words, params, pauses, *variant);
  return words.Size() > 0;
}

RadioChannel::~RadioChannel() {
  for (int i = 0; i < listeners_.Size(); i++) listeners_[i]->channel = nullptr;
}

void RadioChannel::MarkActualTransmitted() {
  if (actual_->IsTransmitted()) return;
  actual_->Transmitted(kind_);
  actual_->SetTransmitted(true);
}

void RadioChannel::Simulate(float deltaT, bool) {
  if (actual_) {
    remainingTime_ -= deltaT;
    if (remainingTime_ > 0.0f) return;
    EndActualMessage();
  }
  while (queue_.Size() > 0 && queue_[0] && queue_[0]->GetTimeout() < now) {
    const Ref<RadioMessage> expired = queue_[0];
    queue_.Delete(0);
    expired->Canceled();
  }
  if (queue_.Size() <= 0) return;
  actual_ = queue_[0];
  queue_.Delete(0);
  remainingTime_ = actual_->TimeToLive();
  spoken_.Clear();
  actual_->MakeSentence(spoken_, pauses_);
  MarkActualTransmitted();
}

void RadioChannel::EndActualMessage() {
  if (actual_.IsNull()) return;
  MarkActualTransmitted();
  actual_ = nullptr;
  remainingTime_ = 0.0f;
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

void RadioChannel::SetAudible(bool audible) {
  if (audible_ && !audible && actual_) {
    MarkActualTransmitted();
    actual_ = nullptr;
    remainingTime_ = 0.0f;
  }
  audible_ = audible;
}

void RadioChannel::AddListener(RadioListener& listener) {
  if (listener.channel == this) return;
  if (listener.channel) listener.channel->RemoveListener(listener);
  listeners_.Add(&listener);
  listener.channel = this;
}

void RadioChannel::RemoveListener(RadioListener& listener) {
  if (listener.channel != this) return;
  listeners_.RemoveValue(&listener);
  listener.channel = nullptr;
}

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
  int at = 0;
  while (at < queue_.Size() && (!queue_[at] || queue_[at]->GetPriority() >= priority)) at++;
  queue_.Insert(at, Ref<RadioMessage>(message));
}

void RadioChannel::CancelCurrent() {
  if (actual_.IsNull()) return;
  actual_->SetTransmitted(true);
  EndActualMessage();
}

LSError RadioChannel::Serialize(ParamArchive& ar) {
  if (ar.IsSaving()) {
    // Only messages a factory can make again are written.
    RefArray<RadioMessage> saved;
    for (int i = 0; i < queue_.Size(); i++) {
      if (queue_[i] && SavedTypeName(queue_[i]->GetRadioMessageType())) saved.Add(queue_[i]);
    }
    return ar.SerializeOwnedArray("Queue", saved, 1, [] { return Ref<RadioMessage>(); });
  }
  const auto create = [](ParamArchive& item) {
    RStringCT name;
    if (item.Serialize("type", name, 1) != LSOK) return Ref<RadioMessage>();
    return CreateSavedMessage(name.CStr());
  };
  const LSError result = ar.SerializeOwnedArray("Queue", queue_, 1, create);
  // A message of an unknown type is dropped once both passes have read the others.
  if (ar.GetPass() == ParamArchive::PassSecond) {
    for (int i = queue_.Size() - 1; i >= 0; i--) {
      if (!queue_[i]) queue_.Delete(i);
    }
  }
  return result;
}

LSError RadioChannel::SerializeAs(ParamArchive& ar, const char* name) {
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return ar.IsSaving() ? ParamArchive::NoEntryError() : LSOK;
  const LSError result = Serialize(child);
  ar.CloseSubclass(child);
  return result;
}
