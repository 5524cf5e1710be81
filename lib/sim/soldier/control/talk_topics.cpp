/*
 * Builds conversation topics from config and keeps them in a bank shared by the whole program, so
 * a pair of topic and class name is loaded once until the bank is cleared. GetTalkTopic searches
 * the bank and otherwise calls CreateTalkTopic, which prepares the player handler and has
 * KBTopic::Init read the content. Init takes it from the main config or from a file of its own,
 * and LoadContent turns it into sentences, word lists and special words. Missing entries or
 * entries of the wrong kind become empty values, not errors.
 */
#include "sim/soldier/control/talk_topics.hpp"

#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/preprocessor/preprocessor.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"

namespace {

struct TalkTopicBankEntry {
  RStringCT name, className;
  Ref<KBTopic> topic;
};

// Created on first use, so it does not depend on the order in which static objects are
// initialised. Adding an entry may move the others, so do not hold references to them.
std::vector<TalkTopicBankEntry>& TalkTopicBank() {
  static std::vector<TalkTopicBankEntry> bank;
  return bank;
}

// Accepts the null result of a failed class lookup, unlike StringOf, which needs an existing
// class.
RStringCT StringEntry(const ParamEntryPtr& cls, const char* key) {
  if (cls.IsNull() || !cls->IsClass()) return RStringCT();
  const ParamEntryPtr e = cls->FindEntry(key);
  return e.NotNull() && !e->IsClass() && !e->IsArray() ? e->GetValue() : RStringCT();
}

RStringCT StringOf(const ParamEntry& cls, const char* key) {
  const ParamEntryPtr e = cls.FindEntry(key);
  return e.NotNull() && !e->IsClass() && !e->IsArray() ? e->GetValue() : RStringCT();
}

AutoArray<RStringCT> StringsOf(const ParamEntry& cls, const char* key) {
  AutoArray<RStringCT> words;
  const ParamEntryPtr e = cls.FindEntry(key);
  // A single string under the key is not taken as a list of one word; it gives an empty list.
  if (e.IsNull() || !e->IsArray()) return words;
  for (int i = 0; i < e->GetSize(); i++) words.Add((*e)[i].GetValue());
  return words;
}

ParamEntryPtr ClassOf(const ParamEntry& cls, const char* key) {
  const ParamEntryPtr e = cls.FindEntry(key);
  return e.NotNull() && e->IsClass() ? e : ParamEntryPtr();
}

}  // namespace

Ref<KBParameter> KBMessageTemplate::MakeParameter(const ParamEntry& argument, const char* type) {
  Ref<KBParameter> parameter(new KBParameter());
  parameter->name = RStringCT(argument.GetName().CStr());
  parameter->type = RStringCT(type);
  // "config" is read for typed parameters only; a simple one leaves it unset.
  if (CompareNoCase(type, "simple") != 0) parameter->config = StringOf(argument, "config");
  return parameter;
}

Ref<KBParameter> KBMessageTemplate::CreateParameter(const ParamEntry& argument, const ParamEntryPtr& topicArguments) const {
  const RStringCT type = StringOf(argument, "type");
  // An unknown or missing type is reported, yet a simple parameter is still made, so the sentence
  // keeps its number of parameters.
  if (CompareNoCase(type.CStr(), "simple") != 0) WarningMessage("Unknown argument type: %s", type.CStr());
  return MakeParameter(argument, "simple");
}

Ref<KBParameter> KBMessageTemplateExt::CreateParameter(const ParamEntry& argument,
                                                       const ParamEntryPtr& topicArguments) const {
  const RStringCT type = StringOf(argument, "type");
  for (const char* typed : {"amount", "side", "entity", "place", "time"}) {
    // Stores the spelling of the list, not that of the config: "Side" is kept as "side". Types not
    // listed go to the base class, which takes "simple" or warns.
    if (CompareNoCase(type.CStr(), typed) == 0) return MakeParameter(argument, typed);
  }
  return KBMessageTemplate::CreateParameter(argument, topicArguments);
}

void KBTopic::Init(const RStringCT& name, const RStringCT& source, const RStringCT& react, const GameValue& handler) {
  name_ = name;
  source_ = source;
  react_ = react;
  handler_ = handler;
  // Old content is dropped first, so a second Init replaces the topic's content and does not add
  // to it.
  sentences_.Clear();
  startWithVocal_.Clear();
  startWithConsonant_.Clear();
  specials_.Clear();
  const char* from = source_.CStr();
  // An empty source still leaves a usable topic with name, reaction and handler, only without
  // sentences.
  if (!*from) return;
  // "#Greeting" names the class Greeting in CfgTalkTopics; anything else is parsed as a file.
  if (*from == '#') {
    const ParamEntryPtr root = MainConfig().FindEntry("CfgTalkTopics");
    const ParamEntryPtr cls = root.NotNull() && root->IsClass() ? root->FindEntry(from + 1) : ParamEntryPtr();
    if (cls.NotNull() && cls->IsClass()) LoadContent(*cls);
    return;
  }
  ParamFile file;
  // The parsed file ends with this function, which works because LoadContent keeps strings and no
  // config entries.
  if (file.Parse(from) == 0 && file.GetEntryCount() > 0) LoadContent(file);
}

void KBTopic::LoadContent(const ParamEntry& content) {
  const ParamEntryPtr arguments = ClassOf(content, "Arguments");
  if (const ParamEntryPtr sentences = ClassOf(content, "Sentences"); sentences.NotNull()) {
    for (int i = 0; i < sentences->GetEntryCount(); i++) {
      const ParamEntryPtr sentence = sentences->GetEntry(i);
      if (!sentence->IsClass()) continue;
      Ref<KBMessageTemplate> made = CreateTemplate();
      made->name = RStringCT(sentence->GetName().CStr());
      made->text = StringOf(*sentence, "text");
      made->speech = StringsOf(*sentence, "speech");
      if (const ParamEntryPtr args = ClassOf(*sentence, "Arguments"); args.NotNull()) {
        for (int k = 0; k < args->GetEntryCount(); k++) {
          const ParamEntryPtr argument = args->GetEntry(k);
          // The topic-wide arguments are handed along with the sentence's own argument; both
          // CreateParameter versions here leave them unused.
          if (argument->IsClass()) made->parameters.Add(made->CreateParameter(*argument, arguments));
        }
      }
      sentences_.Add(made);
    }
  }
  startWithVocal_ = StringsOf(content, "startWithVocal");
  startWithConsonant_ = StringsOf(content, "startWithConsonant");
  if (const ParamEntryPtr special = ClassOf(content, "Special"); special.NotNull()) {
    for (int i = 0; i < special->GetEntryCount(); i++) {
      const ParamEntryPtr word = special->GetEntry(i);
      if (!word->IsClass()) continue;
      KBSpecialWord w;
      w.name = RStringCT(word->GetName().CStr());
      // Both forms of the word are stored; which one fits the following word is not decided here.
      w.textBeforeVocal = StringOf(*word, "textBeforeVocal");
      w.speechBeforeVocal = StringsOf(*word, "speechBeforeVocal");
      w.textBeforeConsonant = StringOf(*word, "textBeforeConsonant");
      w.speechBeforeConsonant = StringsOf(*word, "speechBeforeConsonant");
      specials_.Add(w);
    }
  }
}

// Ignores case and returns the first match. The topic owns the template, so the pointer must not
// be used after another Init.
const KBMessageTemplate* KBTopic::FindTemplate(const char* name) const {
  for (const Ref<KBMessageTemplate>& t : sentences_) {
    if (CompareNoCase(t->name.CStr(), name) == 0) return t.GetRef();
  }
  return nullptr;
}

namespace {
template <class T>
Ref<KBMessageTemplate> CustomCopy(const KBMessageTemplate& from, const RStringCT& text, const AutoArray<RStringCT>& speech) {
  // T fixes the class of the copy, and with it the argument types its CreateParameter accepts.
  Ref<KBMessageTemplate> copy(new T());
  copy->name = from.name;
  copy->parameters = from.parameters;
  copy->text = text;
  copy->speech = speech;
  return copy;
}
}  // namespace

Ref<KBMessageTemplate> KBTopic::CreateCustomTemplate(const KBMessageTemplate& from, const RStringCT& text,
                                                     const AutoArray<RStringCT>& speech) const {
  return CustomCopy<KBMessageTemplate>(from, text, speech);
}

Ref<KBMessageTemplate> KBTopicExt::CreateCustomTemplate(const KBMessageTemplate& from, const RStringCT& text,
                                                        const AutoArray<RStringCT>& speech) const {
  return CustomCopy<KBMessageTemplateExt>(from, text, speech);
}

KBTopic* KBCenter::FindTopic(const char* name) const {
  for (int i = 0; i < topics_.Size(); i++) {
    if (CompareNoCase(topics_[i]->GetName().CStr(), name) == 0) return topics_[i].GetRef();
  }
  return nullptr;
}

Ref<KBTopic> CreateTalkTopic(const char* name, const char* className) {
  const ParamEntryPtr root = MainConfig().FindEntry("CfgTalkTopics");
  // A missing class does not fail: the result is a topic with neither content, reaction nor
  // handler, never null.
  const ParamEntryPtr cls = root.NotNull() && root->IsClass() ? root->FindEntry(className) : ParamEntryPtr();
  GameValue handler;
  const RStringCT reactPlayer = StringEntry(cls, "reactPlayer");
  RStringCT text;
  // Without the entry, or when preprocessing fails, the handler stays nil and the topic offers the
  // player no reactions.
  if (!reactPlayer.IsEmpty() && PreprocessText(reactPlayer.CStr(), text)) {
    GameState& state = GGameState();
    handler = GameValue(new GameDataCode(state, text, state.GetGlobalNamespace()));
  }
  Ref<KBTopic> topic(new KBTopicExt());
  // The added # makes Init read the same config class that the handler came from.
  topic->Init(RStringCT(name), RStringCT((std::string("#") + className).c_str()), StringEntry(cls, "react"), handler);
  return topic;
}

Ref<KBTopic> GetTalkTopic(const char* name, const char* className) {
  for (const TalkTopicBankEntry& e : TalkTopicBank()) {
    // Both names must match, ignoring case, so one topic name with two classes gives two topics.
    if (CompareNoCase(e.name.CStr(), name) == 0 && CompareNoCase(e.className.CStr(), className) == 0) return e.topic;
  }
  Ref<KBTopic> topic = CreateTalkTopic(name, className);
  // Empty topics are banked too: a class missing at the first request is not looked up again until
  // the bank is cleared.
  TalkTopicBank().push_back(TalkTopicBankEntry{RStringCT(name), RStringCT(className), topic});
  return topic;
}

// Drops only the bank's references. Topics held elsewhere live on, and the next request for the
// same names builds a separate object.
void ClearTalkTopics() { TalkTopicBank().clear(); }
int TalkTopicCount() { return static_cast<int>(TalkTopicBank().size()); }
