// The sample content's radio protocol and score table style: every word its sentences say (and
// every number and letter word) has a sound in the words class, a report sentence picks its
// variant by the situation, the channels' pauses are read, and the score table's eight columns
// load.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ai/ai_stats.hpp"
#include "config/main/main_config.hpp"
#include "radio/radio_channel.hpp"
#include "radio/radio_sentence.hpp"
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
