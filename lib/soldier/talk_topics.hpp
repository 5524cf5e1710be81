#pragma once

// Conversation topics of soldiers: the topic (KBTopic, and KBTopicExt made from a class of
// CfgTalkTopics), the knowledge base listing a unit's topics (KBCenter) and the bank that
// shares one topic per (topic name, class name) among every soldier type naming it.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "script/values/game_value.hpp"

class KBTopic : public RefCount {
public:
  // Stores name, source ("#" + a CfgTalkTopics class, or a file name), react and the
  // compiled player reaction (nil for none).
  virtual void Init(const RStringCT& name, const RStringCT& source, const RStringCT& react, const GameValue& handler) {
    name_ = name;
    source_ = source;
    react_ = react;
    handler_ = handler;
  }
  virtual bool IsExt() const { return false; }
  const RStringCT& GetName() const { return name_; }
  const RStringCT& GetSource() const { return source_; }
  const RStringCT& GetReact() const { return react_; }
  // The code the player's sentences on the topic run ("reactPlayer" of the class, compiled in
  // the script namespace current when the topic was made); nil without one.
  const GameValue& GetHandler() const { return handler_; }

private:
  RStringCT name_, source_, react_;
  GameValue handler_;
};

class KBTopicExt : public KBTopic {
public:
  bool IsExt() const override { return true; }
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
