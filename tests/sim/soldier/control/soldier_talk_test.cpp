// The player's unit talking to a soldier at his side: the player handlers of his topics say what
// he may say, which is offered as "Talk" or "Tell", and the soldier's unit hears it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/control/soldier_ui_actions_talk.hpp"
#include "sim/soldier/control/talk_topics.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace {

using soldier_test::SoldierFixture;

// Speakers whose single topic "base" gives the reactions below; the listener knows "base" only.
class SoldierTalk : public SoldierFixture {
protected:
  std::string Graphs() const override {
    return SoldierFixture::Graphs() + R"(
class CfgTalkTopics {
  class TellTopics { reactPlayer = "[['Hello there', 'base', 'hello', [1, 'two']]]"; };
  class TellArrayTopics { reactPlayer = "[[['Over here', 'x'], 'base', 'hello', []]]"; };
  class TellUnknownTopics { reactPlayer = "[['Hello there', 'other', 'hello', []]]"; };
  class TellEmptyTopics { reactPlayer = "[['', 'base', 'hello', []]]"; };
  class TalkTopics { reactPlayer = "[['One', 'base', 'a', []], ['Two', 'base', 'b', []]]"; };
  class MenuTopics { reactPlayer = "[['Menu', []]]"; };
  class OddTopics { reactPlayer = "[['Odd', 'base']]"; };
  class SilentTopics { reactPlayer = "[]"; };
  class ListenTopics {};
};
class CfgTalkMen {
  class Tell { scope = 2; model = ""; simulation = "soldier"; moves = "CfgStepMoves"; class TalkTopics { base = "TellTopics"; }; };
  class TellArray : Tell { class TalkTopics { base = "TellArrayTopics"; }; };
  class TellUnknown : Tell { class TalkTopics { base = "TellUnknownTopics"; }; };
  class TellEmpty : Tell { class TalkTopics { base = "TellEmptyTopics"; }; };
  class Talk : Tell { class TalkTopics { base = "TalkTopics"; }; };
  class Menu : Tell { class TalkTopics { base = "MenuTopics"; }; };
  class Odd : Tell { class TalkTopics { base = "OddTopics"; }; };
  class Silent : Tell { class TalkTopics { base = "SilentTopics"; }; };
  class Listen : Tell { class TalkTopics { base = "ListenTopics"; }; };
};
)";
  }
  void TearDown() override {
    for (Ref<Soldier>& s : made_) s->SetBrain(nullptr);
    made_.clear();
    types_.clear();
    ClearTalkTopics();
    VehicleTypes().Clear();  // the action queries looked classes up in the configuration
    SoldierFixture::TearDown();
  }
  // A soldier of the class at x, with a unit of a group's kind.
  Soldier& Make(const char* cls, float x) {
    Ref<ManType> type(new ManType(cls));
    type->Load(MainConfig() >> "CfgTalkMen" >> cls);
    types_.push_back(type);
    Ref<Soldier> s(new Soldier(type.GetRef(), 0));
    s->SetBrain(new AIUnit(s.GetRef()));
    s->SetPosition(Vector3(x, 0.0f, 0.0f));
    made_.push_back(s);
    return *s;
  }
  // The talk actions the listener offers the speaker (a player's unit unless said otherwise).
  std::vector<std::string> Offered(Soldier& listener, Soldier& speaker, const UIAction** found = nullptr) {
    actions_.Clear();
    listener.GetActions(actions_, speaker.GetBrain(), true);
    std::vector<std::string> names;
    for (int i = 0; i < actions_.Size(); i++) {
      const UIActionType type = actions_[i].action->GetType();
      if (type == ATTalk || type == ATTell) {
        names.emplace_back(UIActionTypeName(type));
        if (found) *found = &actions_[i];
      }
    }
    return names;
  }

  std::vector<Ref<ManType>> types_;
  std::vector<Ref<Soldier>> made_;
  UIActions actions_;
};

using Names = std::vector<std::string>;

TEST_F(SoldierTalk, TheOneSentenceOfTheHandlerIsToldAndSeveralOpenTheTalk) {
  Soldier& listener = Make("Listen", 0.0f);
  const struct {
    const char* speaker;
    Names offered;
  } kCases[] = {
      {"Tell", {"Tell"}},         {"TellArray", {"Tell"}}, {"TellUnknown", {}}, {"TellEmpty", {}},
      {"Talk", {"Talk"}},         {"Menu", {"Talk"}},      {"Odd", {}},         {"Silent", {}},
  };
  for (const auto& c : kCases) {
    Soldier& speaker = Make(c.speaker, 2.0f);
    speaker.GetBrain()->SetPlayer(true);
    EXPECT_EQ(Offered(listener, speaker), c.offered) << c.speaker;
  }
}

TEST_F(SoldierTalk, TellCarriesTheSentenceToTheListenersUnit) {
  Soldier& listener = Make("Listen", 0.0f);
  Soldier& speaker = Make("Tell", 2.9f);
  EXPECT_TRUE(Offered(listener, speaker).empty()) << "an AI speaker";
  speaker.GetBrain()->SetPlayer(true);
  const UIAction* tell = nullptr;
  ASSERT_EQ(Offered(listener, speaker, &tell), (Names{"Tell"}));
  const Ref<Action> held = tell->action;  // the list is built again below
  const auto* action = dynamic_cast<const ActionTell*>(held.GetRef());
  ASSERT_NE(action, nullptr);
  std::vector<RStringCT> text;
  EXPECT_TRUE(listener.GetActionText(text, *action, speaker.GetBrain()));
  ASSERT_EQ(text.size(), 1u);
  EXPECT_STREQ(text[0].CStr(), "Hello there");
  EXPECT_STREQ(action->GetMessage()->topic.CStr(), "base");
  EXPECT_STREQ(action->GetMessage()->type.CStr(), "hello");

  // Said: the listener's unit has it waiting and talks with the speaker; nothing more is offered
  // until it is taken up.
  listener.PerformAction(*action, speaker.GetBrain());
  auto* unit = listener.GetBrain()->AsUnit();
  EXPECT_EQ(unit->TalkEventCount(), 1);
  EXPECT_EQ(unit->GetConversingWith(), speaker.GetBrain());
  EXPECT_TRUE(Offered(listener, speaker).empty());

  // Farther than 3 m, or a dead listener, gets none.
  Soldier& other = Make("Listen", 0.0f);
  EXPECT_EQ(Offered(other, speaker), (Names{"Tell"}));
  speaker.SetPosition(Vector3(3.1f, 0.0f, 0.0f));
  EXPECT_TRUE(Offered(other, speaker).empty());
  speaker.SetPosition(Vector3(2.0f, 0.0f, 0.0f));
  other.GetBrain()->SetLifeState(AIBrain::kLifeDead);
  other.PerformAction(*action, speaker.GetBrain());
  EXPECT_EQ(other.GetBrain()->AsUnit()->TalkEventCount(), 0);
}

TEST_F(SoldierTalk, TalkStartsTheConversationAndNamesTheSoldier) {
  Soldier& listener = Make("Listen", 0.0f);
  Soldier& speaker = Make("Talk", 1.0f);
  speaker.GetBrain()->SetPlayer(true);
  const UIAction* talk = nullptr;
  ASSERT_EQ(Offered(listener, speaker, &talk), (Names{"Talk"}));
  std::vector<RStringCT> text;
  EXPECT_TRUE(listener.GetActionText(text, *talk->action, speaker.GetBrain()));
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(std::string(text[0].CStr()), std::string(listener.GetPersonName().CStr()));
  listener.PerformAction(*talk->action, speaker.GetBrain());
  EXPECT_EQ(listener.GetBrain()->AsUnit()->GetConversingWith(), speaker.GetBrain());
  EXPECT_EQ(speaker.GetBrain()->AsUnit()->GetConversingWith(), listener.GetBrain());
}

}  // namespace
