#pragma once

// Conversation topics of soldiers: the topic (KBTopic, and KBTopicExt made from a class of
// CfgTalkTopics), its sentence templates, the knowledge base listing a unit's topics
// (KBCenter) and the bank that shares one topic per (topic name, class name) among every
// soldier type naming it.
//
// A topic's content is one configuration class: CfgTalkTopics >> <class> for a source "#" +
// class, else the root of the configuration text file the source names. It holds "Sentences"
// (one class per sentence: "text", "speech" and its "Arguments", one class per argument with
// its "type" and "config"), "startWithVocal", "startWithConsonant" and "Special" (one class
// per special word). The player's menu ("UI") is the radio side's and is not read here.
//
// Main thread only.

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "script/values/game_value.hpp"

// One argument of a sentence: its name, its kind ("simple"; a topic of CfgTalkTopics also
// knows "amount", "side", "entity", "place" and "time") and, for the typed kinds, the class
// of the topic's "Arguments" holding its tables.
struct KBParameter : RefCount {
  RStringCT name, type, config;
};

class KBMessageTemplate : public RefCount {
public:
  ~KBMessageTemplate() override = default;
  // The parameter of an argument class ("type" compared without case). The plain template
  // knows only "simple": any other type is reported ("Unknown argument type: %s") and made
  // simple.
  virtual Ref<KBParameter> CreateParameter(const ParamEntry& argument, const ParamEntryPtr& topicArguments) const;

  RStringCT name, text;
  AutoArray<RStringCT> speech;
  AutoArray<Ref<KBParameter>> parameters;

protected:
  static Ref<KBParameter> MakeParameter(const ParamEntry& argument, const char* type);
};

class KBMessageTemplateExt : public KBMessageTemplate {
public:
  // Also the typed kinds "amount", "side", "entity", "place" and "time", with their "config".
  Ref<KBParameter> CreateParameter(const ParamEntry& argument, const ParamEntryPtr& topicArguments) const override;
};

// A word whose text and speech depend on whether the next word starts with a vowel.
struct KBSpecialWord {
  RStringCT name, textBeforeVocal, textBeforeConsonant;
  AutoArray<RStringCT> speechBeforeVocal, speechBeforeConsonant;
};

class KBTopic : public RefCount {
public:
  ~KBTopic() override = default;
  // Stores name, source ("#" + a CfgTalkTopics class, or a file name), react and the
  // compiled player reaction (nil for none), then loads the content of the source; a missing
  // class or a file that does not parse leaves the topic without sentences.
  virtual void Init(const RStringCT& name, const RStringCT& source, const RStringCT& react, const GameValue& handler);
  // A one-off template copied from `from` (its name and parameters shared) with its own text
  // and speech words.
  virtual Ref<KBMessageTemplate> CreateCustomTemplate(const KBMessageTemplate& from, const RStringCT& text,
                                                      const AutoArray<RStringCT>& speech) const;
  // A new empty template of the topic's kind.
  virtual Ref<KBMessageTemplate> CreateTemplate() const { return Ref<KBMessageTemplate>(new KBMessageTemplate()); }
  // The registered class name ("KBTopic"; "KBTopicExt" for a topic of CfgTalkTopics).
  virtual const char* GetTypeName() const { return "KBTopic"; }
  bool IsExt() const { return CompareNoCase(GetTypeName(), "KBTopicExt") == 0; }

  const RStringCT& GetName() const { return name_; }
  const RStringCT& GetSource() const { return source_; }
  const RStringCT& GetReact() const { return react_; }
  // The code the player's sentences on the topic run ("reactPlayer" of the class, compiled in
  // the script namespace current when the topic was made); nil without one.
  const GameValue& GetHandler() const { return handler_; }

  // The sentences in the order of the content; the one of a name (without case) or null.
  int NSentences() const { return sentences_.Size(); }
  const KBMessageTemplate* GetSentence(int i) const { return sentences_[i].GetRef(); }
  const KBMessageTemplate* FindTemplate(const char* name) const;
  const AutoArray<RStringCT>& StartWithVocal() const { return startWithVocal_; }
  const AutoArray<RStringCT>& StartWithConsonant() const { return startWithConsonant_; }
  const AutoArray<KBSpecialWord>& Specials() const { return specials_; }

private:
  void LoadContent(const ParamEntry& content);

  RStringCT name_, source_, react_;
  GameValue handler_;
  AutoArray<Ref<KBMessageTemplate>> sentences_;
  AutoArray<RStringCT> startWithVocal_, startWithConsonant_;
  AutoArray<KBSpecialWord> specials_;
};

class KBTopicExt : public KBTopic {
public:
  Ref<KBMessageTemplate> CreateCustomTemplate(const KBMessageTemplate& from, const RStringCT& text,
                                              const AutoArray<RStringCT>& speech) const override;
  Ref<KBMessageTemplate> CreateTemplate() const override { return Ref<KBMessageTemplate>(new KBMessageTemplateExt()); }
  const char* GetTypeName() const override { return "KBTopicExt"; }
};

class KBCenter : public RefCount {
public:
  // The topic of that name (without case), or null.
  KBTopic* FindTopic(const char* name) const;
  void AddTopic(KBTopic* topic) { topics_.Add(Ref<KBTopic>(topic)); }
  int NTopics() const { return topics_.Size(); }
  KBTopic* GetTopic(int i) const { return topics_[i].GetRef(); }

private:
  AutoArray<Ref<KBTopic>> topics_;
};

// The shared topic of the name made from CfgTalkTopics.<className> (created on first use).
Ref<KBTopic> GetTalkTopic(const char* name, const char* className);
// A topic made from CfgTalkTopics.<className>: its "react" value and its "reactPlayer" code,
// preprocessed and compiled (no handler when the text is empty or cannot be preprocessed).
Ref<KBTopic> CreateTalkTopic(const char* name, const char* className);
// Forgets the bank's topics (reset of the game data).
void ClearTalkTopics();
int TalkTopicCount();
