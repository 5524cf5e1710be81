// The group's radio messages speak their own sentences: each message names its sentence by its
// content and gives its units as numbers, the speaking unit's voice names the protocol, and the
// message's text comes from the chosen variant.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/main/main_config.hpp"
#include "mission/arcade_enums.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/group_radio/ai_radio_sentences.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;

// Every sentence a message of the table may name: each says its own name, then its first two
// parameters, and shows them in its text.
const char* const kSentences[] = {
    "SentUnitKilled",   "SentWhereAreYou", "SentContact",      "SentClear",
    "SentFireReady",    "SentFireNegative", "SentARTYRoundsComplete", "SentAmmoCritical",
    "SentARTYCannotExecuteAdjustCoordinates", "SentARTYCannotExecuteThatsOutsideOurFiringEnvelope",
    "SentFuelLow",      "SentHealthCritical", "SentDestinationUnreacheable", "SentCeaseFire",
    "SentCeaseFireInsideGroup", "SentReturnToFormation", "SentReportPosition"};

// Builds the whole voice configuration as text. Talker names a protocol and Mute has none, so the
// tests can tell a speaking voice from a silent one. The protocol gets one class per name in
// kSentences, and a sentence missing from that list has no class here to be spoken from.
std::string Config() {
  std::string text = "class CfgVoice { class Talker { protocol = \"TestProtocol\"; }; class Mute { }; };\n"
                     "class TestProtocol {\n";
  for (const char* name : kSentences) {
    // A single variant leaves nothing to choose between, so the expected strings stay fixed.
    // Speech and text both begin with the sentence's own name, which shows which class was used.
    // For unit 2, SentClear gives the words "SentClear two xmit" and the text "SentClear 2 ": the
    // unused %2 becomes empty, but the space before it stays.
    text += std::string(" class ") + name + " { versions[] = {\"Only\", \"1\"}; class Only { speech[] = {\"" + name +
            "\", \"%1\", \"%2\"}; text = \"" + name + " %1 %2\"; }; };\n";
  }
  return text + "};\n";
}

// Sets up one group with one subgroup and three units, the first leading both. The units get their
// ids in the order they are added, and the expected strings rely on that.
class RadioSentencesTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    // A parse failure here is fatal: gtest then skips the test body but still runs TearDown.
    ASSERT_EQ(config_test::ParseText(MainConfig(), Config().c_str()), 0);
    group = new AIGroup();
    subgroup = new AISubgroup();
    group->AddSubgroup(subgroup.GetRef());
    // Unit() adds to both the group and the subgroup, so both must exist and be linked before this
    // loop.
    for (int i = 0; i < 3; i++) units.push_back(Unit());
    subgroup->SetLeader(units[0]);
    group->SetLeader(units[0]);
  }
  void TearDown() override {
    // The main configuration is shared beyond this fixture, so the test voices are removed before
    // the next test can see them.
    MainConfig().Clear();
    AITest::TearDown();
  }
  // Makes a person and his brain, links them and enrols the brain in the group and subgroup. The
  // local references end with the function, so persons_ and brains_ keep both objects alive behind
  // the raw pointer returned.
  AIUnit* Unit() {
    Ref<Person> person(new Person());
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons_.Add(Ref<Entity>(person.GetRef()));
    brains_.Add(Ref<AIBrain>(unit.GetRef()));
    group->AddUnit(unit.GetRef());
    subgroup->AddUnit(unit.GetRef());
    unit->SetSpeaker(RStringCT("Talker"), 1.0f);
    return unit.GetRef();
  }
  // The message's words (joined) and its text, "-" for a message that says nothing.
  static std::string Spoken(RadioMessage& message) {
    RadioPauses pauses;
    RadioSentence words;
    // The sentence must be made first: that is when the variant is chosen, and GetText below draws
    // on it.
    if (!message.MakeSentence(words, pauses)) return "-";
    return std::string(words.Joined().CStr()) + " / " + message.GetText().CStr();
  }

  Ref<AIGroup> group;
  Ref<AISubgroup> subgroup;
  std::vector<AIUnit*> units;
  RefArray<Entity> persons_;
  RefArray<AIBrain> brains_;
};

TEST_F(RadioSentencesTest, EachMessageSpeaksTheSentenceItsContentNames) {
  AIUnit* leader = units[0];
  AIUnit* second = units[1];
  AIUnit* third = units[2];
  // The expected strings spell these ids out as "two" and "three", so a change in numbering stops
  // the test here instead of failing every row.
  ASSERT_EQ(second->GetId(), 2);
  ASSERT_EQ(third->GetId(), 3);
  struct Case {
    const char* what;
    // Each message is built only when its row is reached. The lambdas capture the locals by
    // reference, which holds because the loop runs in the same scope.
    std::function<Ref<RadioMessage>()> make;
    std::string spoken;
  };
  // The group's name is read rather than written out. It fills %1 of the cease fire text and the
  // unit's id fills %2, while the spoken words carry only "three".
  const std::string groupName = group->GetName();
  // In each expected string the spoken words stand before the slash, numbers as words and closed
  // by "xmit"; the text after it shows digits. The artillery rows give no parameters, so their
  // text ends in two spaces.
  const std::vector<Case> cases = {
      {"unit killed: the dead unit, then the reporter",
       [&] { return Ref<RadioMessage>(new RadioMessageUnitKilled(second, third)); },
       "SentUnitKilled three two xmit / SentUnitKilled 3 2"},
      {"where are you", [&] { return Ref<RadioMessage>(new RadioMessageWhereAreYou(second, group.GetRef())); },
       "SentWhereAreYou two xmit / SentWhereAreYou 2 "},
      {"contact", [&] { return Ref<RadioMessage>(new RadioMessageGroupReport(RMTContact, third, group.GetRef())); },
       "SentContact three xmit / SentContact 3 "},
      {"clear", [&] { return Ref<RadioMessage>(new RadioMessageGroupReport(RMTClear, second, group.GetRef())); },
       "SentClear two xmit / SentClear 2 "},
      {"artillery rounds complete",
       [&] { return Ref<RadioMessage>(new RadioMessageFireStatus(second, group.GetRef(), true, 0)); },
       "SentARTYRoundsComplete xmit / SentARTYRoundsComplete  "},
      {"artillery ammunition critical",
       [&] { return Ref<RadioMessage>(new RadioMessageFireStatus(second, group.GetRef(), true, 1)); },
       "SentAmmoCritical xmit / SentAmmoCritical  "},
      {"artillery outside the envelope",
       [&] { return Ref<RadioMessage>(new RadioMessageFireStatus(second, group.GetRef(), true, 7)); },
       "SentARTYCannotExecuteThatsOutsideOurFiringEnvelope xmit / SentARTYCannotExecuteThatsOutsideOurFiringEnvelope  "},
      {"fuel low", [&] { return Ref<RadioMessage>(new RadioMessageUnitAnswer(third, subgroup.GetRef(), AIFuelLow)); },
       "SentFuelLow three xmit / SentFuelLow 3 "},
      {"a semaphore report says nothing",
       [&] { return Ref<RadioMessage>(new RadioMessageUnitAnswer(third, subgroup.GetRef(), AIReportSemaphore)); }, "-"},
      {"cease fire inside the group",
       [&] { return Ref<RadioMessage>(new RadioMessageCeaseFire(second, third, true)); },
       "SentCeaseFireInsideGroup three xmit / SentCeaseFireInsideGroup 3 "},
      {"cease fire to another group: its name shown, not said",
       [&] { return Ref<RadioMessage>(new RadioMessageCeaseFire(second, third, false)); },
       "SentCeaseFire three xmit / SentCeaseFire " + groupName + " 3"},
      {"return to formation: the straggler, then the subgroup's leader",
       [&] { return Ref<RadioMessage>(new RadioMessageReturnToFormation(subgroup.GetRef(), second, third)); },
       "SentReturnToFormation three one xmit / SentReturnToFormation 3 1"},
  };
  for (const Case& c : cases) {
    Ref<RadioMessage> message = c.make();
    EXPECT_EQ(Spoken(*message), c.spoken) << c.what;
  }
  (void)leader;
}

TEST_F(RadioSentencesTest, ADeadReporterOrAVoiceWithoutProtocolSaysNothing) {
  // The first constructor argument is the reporter and the second the unit killed, so it is the
  // speaker who is dead here.
  units[1]->SetLifeState(AIBrain::kLifeDead);
  RadioMessageUnitKilled deadReporter(units[1], units[2]);
  EXPECT_EQ(Spoken(deadReporter), "-");
  // units[2] is still alive, so the silence in the next two checks comes from the voice alone:
  // Mute exists but names no protocol, and NoSuchVoice is not in the configuration at all.
  units[2]->SetSpeaker(RStringCT("Mute"), 1.0f);
  RadioMessageGroupReport mute(RMTContact, units[2], group.GetRef());
  EXPECT_EQ(Spoken(mute), "-");
  units[2]->SetSpeaker(RStringCT("NoSuchVoice"), 1.0f);
  RadioMessageGroupReport unknown(RMTClear, units[2], group.GetRef());
  EXPECT_EQ(Spoken(unknown), "-");
}

// Needs no fixture, since these functions only map values to names. SentIsLeader is found although
// the test protocol has no such class.
TEST(RadioSentenceNames, AnswersAndFireStatusesNameTheirSentences) {
  EXPECT_STREQ(UnitAnswerSentence(AIHealthCritical), "SentHealthCritical");
  EXPECT_STREQ(UnitAnswerSentence(AIIsLeader), "SentIsLeader");
  EXPECT_STREQ(UnitAnswerSentence(AISubgroupDestinationUnreacheable), "SentDestinationUnreacheable");
  // A null name means that the answer has no sentence, which callers must allow for.
  EXPECT_EQ(UnitAnswerSentence(AIReportSemaphore), nullptr);
  EXPECT_EQ(UnitAnswerSentence(AIMissionCompleted), nullptr);
  EXPECT_STREQ(SubgroupAnswerSentence(AICommandCompleted, false), "SentCommandCompleted");
  // The second argument marks an attack. It silences only the completed command: a failed attack
  // is still reported, as the next check shows.
  EXPECT_EQ(SubgroupAnswerSentence(AICommandCompleted, true), nullptr) << "a completed attack says nothing";
  EXPECT_STREQ(SubgroupAnswerSentence(AICommandFailed, true), "SentCommandFailed");
  // With false first, the last argument decides: the same 0 gives ready for true and negative for
  // false. With true first, the number picks the artillery sentence, as 2 does below.
  EXPECT_STREQ(FireStatusSentence(false, 0, true), "SentFireReady");
  EXPECT_STREQ(FireStatusSentence(false, 0, false), "SentFireNegative");
  EXPECT_STREQ(FireStatusSentence(true, 2, false), "SentARTYCannotExecuteAdjustCoordinates");
}

}  // namespace
