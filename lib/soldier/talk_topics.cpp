/*
 * Turns config classes into shared conversation topics. A lookup by topic and class name first
 * searches a process-wide bank, and a miss builds the topic, stores it and returns it. Soldier
 * types naming the same pair therefore hold one object until the bank is cleared.
 */
#include "soldier/talk_topics.hpp"

#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/preprocessor/preprocessor.hpp"
#include "config/tree/param_entry.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"

namespace {

struct TalkTopicBankEntry {
  RStringCT name, className;
  Ref<KBTopic> topic;
};

std::vector<TalkTopicBankEntry>& TalkTopicBank() {
  static std::vector<TalkTopicBankEntry> bank;
  return bank;
}

// A null class, a missing key, and a key holding a class or array all give an empty string, so
// callers need no checks of their own.
RStringCT StringEntry(const ParamEntryPtr& cls, const char* key) {
  if (cls.IsNull() || !cls->IsClass()) return RStringCT();
  const ParamEntryPtr e = cls->FindEntry(key);
  return e.NotNull() && !e->IsClass() && !e->IsArray() ? e->GetValue() : RStringCT();
}

}  // namespace

// Linear scan in insertion order, so of two topics with equal names the first added wins.
KBTopic* KBCenter::FindTopic(const char* name) const {
  for (int i = 0; i < topics_.Size(); i++) {
    if (CompareNoCase(topics_[i]->GetName().CStr(), name) == 0) return topics_[i].GetRef();
  }
  return nullptr;
}

Ref<KBTopic> CreateTalkTopic(const char* name, const char* className) {
  const ParamEntryPtr root = MainConfig().FindEntry("CfgTalkTopics");
  const ParamEntryPtr cls = root.NotNull() && root->IsClass() ? root->FindEntry(className) : ParamEntryPtr();
  GameValue handler;
  const RStringCT reactPlayer = StringEntry(cls, "reactPlayer");
  RStringCT text;
  if (!reactPlayer.IsEmpty() && PreprocessText(reactPlayer.CStr(), text)) {
    GameState& state = GGameState();
    handler = GameValue(new GameDataCode(state, text, state.GetGlobalNamespace()));
  }
  Ref<KBTopic> topic(new KBTopicExt());
  // The "#" marks the source as a class rather than a file: className "Greeting" is stored as
  // "#Greeting".
  topic->Init(RStringCT(name), RStringCT((std::string("#") + className).c_str()), StringEntry(cls, "react"), handler);
  return topic;
}

Ref<KBTopic> GetTalkTopic(const char* name, const char* className) {
  for (const TalkTopicBankEntry& e : TalkTopicBank()) {
    if (CompareNoCase(e.name.CStr(), name) == 0 && CompareNoCase(e.className.CStr(), className) == 0) return e.topic;
  }
  // An unknown class still yields a topic, with empty react and nil handler, and it is banked like
  // the others.
  Ref<KBTopic> topic = CreateTalkTopic(name, className);
  TalkTopicBank().push_back(TalkTopicBankEntry{RStringCT(name), RStringCT(className), topic});
  return topic;
}

void ClearTalkTopics() { TalkTopicBank().clear(); }
int TalkTopicCount() { return static_cast<int>(TalkTopicBank().size()); }
