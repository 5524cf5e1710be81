// The sample content's radio protocol and score table style: every word its sentences say (and
// every number and letter word) has a sound in the words class, a report sentence picks its
// variant by the situation, the channels' pauses are read, and the score table's eight columns
// load.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ai/ai_group.hpp"
#include "ai/ai_group_radio.hpp"
#include "ai/ai_stats.hpp"
#include "ai/ai_subgroup.hpp"
#include "ai/ai_unit.hpp"
#include "config/main/main_config.hpp"
#include "radio/radio_channel.hpp"
#include "radio/radio_sentence.hpp"
#include "soldier/person.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

namespace fs = std::filesystem;

class Situation : public SentenceContext {
public:
  explicit Situation(ParamEntryPtr protocol) : protocol_(std::move(protocol)) {}
  float Condition(int index) const override { return index == 3 || index == 6 ? alarm : 0.0f; }
  ParamEntryPtr Protocol() const override { return protocol_; }
  float alarm = 0.0f;

private:
  ParamEntryPtr protocol_;
};

class ShippedRadio : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    const std::string config = (fs::path(SIM_CONTENT_SOURCE_DIR) / "dta" / "bin" / "config.cpp").string();
    ASSERT_EQ(MainConfig().Parse(config.c_str()), 0);
    protocol_ = MainConfig().FindEntry("RadioProtocolSample");
    ASSERT_TRUE(protocol_.NotNull());
  }
  void TearDown() override {
    protocol_ = ParamEntryPtr();
    MainConfig().Clear();
  }

  bool HasSound(const std::string& word) const {
    const ParamEntryPtr words = protocol_ >> "Words" >> "Normal";
    const ParamEntryPtr entry = words->FindEntry(word.c_str());
    return entry.NotNull() && entry->IsArray() && entry->GetSize() > 0;
  }

  ParamEntryPtr protocol_;
};

}  // namespace

TEST_F(ShippedRadio, TheSampleProtocolSaysItsSentencesInWordsItHasSoundsFor) {
  test_support::RecordingFrameFunctions log;
  const RadioPauses pauses = ReadRadioPauses(*(MainConfig() >> "RadioChannels" >> "GroupChannel"));
  EXPECT_GT(pauses.afterWord, 0.0f);
  SentenceParams params;
  params.Add(Ref<SentenceParam>(new SentenceParamSpelled("B7")));
  params.Add(Ref<SentenceParam>(new SentenceParamNumber(347)));
  Situation situation(protocol_);
  for (float alarm : {0.0f, 1.0f}) {
    situation.alarm = alarm;
    for (int draw = 0; draw < 8; draw++) {
      const ParamEntryPtr variant = FindSentenceVariant(&situation, "Report");
      ASSERT_TRUE(variant.NotNull());
      // Calm reports are the contact's calm variant or the target; an alarmed one the alarm.
      const std::string name = variant->GetName().CStr();
      if (alarm > 0.0f) {
        EXPECT_EQ(name, "Alarmed");
      } else {
        EXPECT_TRUE(name == "Calm" || name == "Plain") << name;
      }
      RadioSentence words;
      BuildSpeech(words, params, pauses, *variant);
      ASSERT_GT(words.Size(), 0);
      for (int i = 0; i < words.Size(); i++) EXPECT_TRUE(HasSound(words[i].word.CStr())) << words[i].word.CStr();
    }
  }
  for (int n = 0; n <= 120; n++) {
    RadioSentence words;
    SayNumber(n, words, 0.1f, pauses);
    for (int i = 0; i < words.Size(); i++) EXPECT_TRUE(HasSound(words[i].word.CStr())) << n;
  }
  RadioSentence letters;
  SpellText(letters, "abcdefghijklmnopqrstuvwxyz0123456789", 0.1f, pauses);
  ASSERT_EQ(letters.Size(), 36);
  for (int i = 0; i < letters.Size(); i++) EXPECT_TRUE(HasSound(letters[i].word.CStr())) << letters[i].word.CStr();
  EXPECT_TRUE(log.Logs().empty()) << log.Logs().front();
}

TEST_F(ShippedRadio, TheScoreTableStyleLoadsItsEightColumns) {
  AIStatsMission mission;
  mission.LoadMPTableStyle();
  mission.LoadMPTableColumns();
  const MPTableStyle& style = mission.Style();
  EXPECT_FLOAT_EQ(style.size, 0.025f);
  EXPECT_EQ(std::string(style.font.CStr()), "SampleSans");
  EXPECT_NEAR(style.tableWidth, 0.73f, 1e-5f);
  EXPECT_TRUE(style.doubleLine[1]);
  EXPECT_NE(style.colorWest, style.colorEast);
}

// A soldier of the sample voice reports contact on the group channel: the channel speaks the
// report through the voice's protocol, the unit's number first, and shows the variant's text.
TEST_F(ShippedRadio, TheSampleVoiceReportsContactThroughItsProtocol) {
  test_support::RecordingFrameFunctions log;
  Ref<AIGroup> group(new AIGroup());
  Ref<AISubgroup> subgroup(new AISubgroup());
  group->AddSubgroup(subgroup.GetRef());
  RefArray<Entity> persons;
  AIUnit* reporter = nullptr;
  for (int i = 0; i < 2; i++) {
    Ref<Person> person(new Person());
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    subgroup->AddUnit(unit.GetRef());
    unit->SetSpeaker(RStringCT("SampleVoiceA"), 1.0f);
    reporter = unit.GetRef();
  }
  ASSERT_EQ(reporter->GetId(), 2);
  RadioChannel channel(1, MainConfig() >> "RadioChannels" >> "GroupChannel");
  Ref<RadioMessage> report(new RadioMessageGroupReport(RMTContact, reporter, group.GetRef()));
  channel.Transmit(report.GetRef());
  channel.Simulate(0.1f, true);
  ASSERT_EQ(channel.GetActualMessage(), report.GetRef());
  EXPECT_EQ(std::string(channel.GetSpokenSentence().Joined().CStr()), "two contact xmit");
  EXPECT_EQ(std::string(report->GetText().CStr()), "2: Contact!");
  const RadioSentence& words = channel.GetSpokenSentence();
  for (int i = 0; i < words.Size(); i++) EXPECT_TRUE(HasSound(words[i].word.CStr())) << words[i].word.CStr();
  EXPECT_TRUE(log.Logs().empty()) << log.Logs().front();
}
