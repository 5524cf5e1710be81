// Radio sentences: variant weights, speech with placeholders and "%q", spoken numbers and
// spelled letters, the displayed text and the depth stop of sentences that select sentences.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/radio/radio_sentence.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

// Entries of versions[] and sentences[] come in pairs of a name and a weight expression; Odd and
// Broken break that on purpose. In speech[], a leading apostrophe marks a note, "%2.2" asks for
// parameter 2 in mode 2, and "%q" ends the speech. The three channel pauses differ from one
// another, so a mixed-up pause shows in the test.
const char* const kProtocol = R"(
class Protocol {
  class ThreeWeights {
    versions[] = {"A", "0", "B", "0", "C", "5"};
    class A { speech[] = {"a"}; };
    class B { speech[] = {"b"}; };
    class C { speech[] = {"c"}; };
  };
  class TwoEqual {
    versions[] = {"First", "2", "Second", "2"};
    class First { speech[] = {"first"}; };
    class Second { speech[] = {"second"}; };
  };
  class ByCondition {
    versions[] = {"Calm", "1 - Danger", "Alarmed", "Danger * 4"};
    class Calm { speech[] = {"calm"}; };
    class Alarmed { speech[] = {"alarmed"}; };
  };
  class Odd { versions[] = {"A", "1", "B"}; class A {}; };
  class Broken { versions[] = {"A", "1 +* ("}; class A {}; };
  class Itself { sentences[] = {"Itself", "1"}; };
  class Redirect { sentences[] = {"TwoEqual", "1"}; };
  class Speech {
    wordsClass = "Normal";
    speech[] = {"'note", "%1", "%q", "after"};
  };
  class Full { speech[] = {"", "contact", "%2.2", "%9", "meters"}; };
  class Distance { versions[] = {"Plain", "1"}; class Plain { speech[] = {"target", "%1.2", "meters"}; }; };
};
class RadioChannelClass {
  pauseAfterWord = 0.25;
  pauseInNumber = 0.125;
  pauseAfterNumber = 0.5;
};
)";

// Stands in for a speaker: it hands out the protocol and answers conditions by index, with a value
// other than zero for index 6 alone, which a test sets through danger.
class Context : public SentenceContext {
public:
  explicit Context(ParamEntryPtr protocol) : protocol_(std::move(protocol)) {}
  float Condition(int index) const override {
    // Recording happens in a const method, hence the mutable vector. It is never cleared, so a
    // test sees the questions of all its earlier selections too.
    asked.push_back(index);
    return index == 6 ? danger : 0.0f;
  }
  ParamEntryPtr Protocol() const override { return protocol_; }
  float danger = 0.0f;
  mutable std::vector<int> asked;

private:
  ParamEntryPtr protocol_;
};

class RadioSentenceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(file_, kProtocol), 0);
    protocol_ = file_.FindEntry("Protocol");
    ASSERT_TRUE(protocol_.NotNull());
  }
  // Dereferences the entry without a check, so the name must be a class in kProtocol.
  const ParamEntry& Sentence(const char* name) { return *(protocol_->FindEntry(name)); }
  // A dash stands for "no variant", which no class in the protocol is called.
  std::string Chosen(const ParamEntryPtr& variant) {
    return variant.NotNull() ? std::string(variant->GetName().CStr()) : std::string("-");
  }
  static std::string Words(const RadioSentence& words) { return words.Joined().CStr(); }

  // Collects the reports, which the tests compare by their text.
  test_support::RecordingFrameFunctions log_;
  ParamFile file_;
  ParamEntryPtr protocol_;
};

}  // namespace

TEST_F(RadioSentenceTest, VariantsAreChosenByTheirWeights) {
  Context context(protocol_);
  // Weights are 0, 0 and 5. At r = 0 the target is 0 as well, yet A must not win: a variant of
  // weight zero is passed over.
  for (float r : {0.0f, 0.5f, 1.0f}) EXPECT_EQ(Chosen(SelectSentenceVariant(&context, Sentence("ThreeWeights"), r)), "C");
  // t = 4 x 0.5 = 2; after the first pair t = 0: the first.
  EXPECT_EQ(Chosen(SelectSentenceVariant(&context, Sentence("TwoEqual"), 0.5f)), "First");
  // t = 4 x 0.51 = 2.04; the first pair leaves 0.04, which is above zero, so the second is taken.
  EXPECT_EQ(Chosen(SelectSentenceVariant(&context, Sentence("TwoEqual"), 0.51f)), "Second");
  // Conditions come from the context, each asked once.
  context.danger = 1.0f;
  // With danger at 1 the weights are 0 and 4, so even r = 0 gives Alarmed.
  EXPECT_EQ(Chosen(SelectSentenceVariant(&context, Sentence("ByCondition"), 0.0f)), "Alarmed");
  // Both expressions use Danger, yet it was asked for once, and the earlier lists with plain
  // numbers asked for nothing.
  EXPECT_EQ(context.asked, std::vector<int>{6});
  context.danger = 0.0f;
  EXPECT_EQ(Chosen(SelectSentenceVariant(&context, Sentence("ByCondition"), 0.9f)), "Calm");
  // Without a context every condition is 0.
  EXPECT_EQ(Chosen(SelectSentenceVariant(nullptr, Sentence("ByCondition"), 0.9f)), "Calm");
  // Ties the name used in the expressions to the index that Context answers; if the numbering
  // moved, the danger cases above would lose their meaning.
  EXPECT_STREQ(SentenceConditionName(6), "Danger");
  EXPECT_STREQ(SentenceConditionName(17), "RecipientsRadius");
}

TEST_F(RadioSentenceTest, BadVariantListsAndSelfSelectionGiveNothingWithAReport) {
  Context context(protocol_);
  EXPECT_EQ(Chosen(SelectSentenceVariant(&context, Sentence("Odd"), 0.5f)), "-");
  EXPECT_EQ(Chosen(SelectSentenceVariant(&context, Sentence("Broken"), 0.5f)), "-");
  // No random value can be passed in here, so either variant of TwoEqual is right. Reaching one of
  // them shows that sentences[] was followed to the other class.
  const std::string redirected = Chosen(FindSentenceVariant(&context, "Redirect"));
  EXPECT_TRUE(redirected == "First" || redirected == "Second") << redirected;
  const size_t before = log_.Logs().size();
  EXPECT_EQ(Chosen(FindSentenceVariant(&context, "Itself")), "-");
  const std::vector<std::string> logs = log_.Logs();
  // One report for the whole chain, not one for each level that the sentence selects itself.
  ASSERT_EQ(logs.size(), before + 1);
  EXPECT_NE(logs.back().find("depth of 8"), std::string::npos);
  bool odd = false, broken = false;
  for (const std::string& line : logs) {
    odd = odd || line == "Sentence Odd - size of variants should be even";
    // The report quotes the failing expression and names its sentence; the text around that is
    // left open.
    broken = broken || line.find("Error in expression 1 +* ( - sentence Broken") != std::string::npos;
  }
  EXPECT_TRUE(odd);
  EXPECT_TRUE(broken);
}

TEST_F(RadioSentenceTest, NumbersAndLettersBecomeTheirWords) {
  RadioPauses pauses;
  pauses.afterWord = 0.1f;
  pauses.inNumber = 0.05f;
  struct Case {
    int n;
    const char* words;
  };
  // Round tens, the teens and 100 have a word of their own, 47 is a ten and a unit, and 105 falls
  // back to single digits. The digit words end in 2 there, unlike the "seven" of 47. Zero and
  // negative numbers say nothing.
  const Case cases[] = {{47, "forty seven"}, {40, "forty"},        {105, "one2 zero2 five2"}, {100, "hundred"},
                        {13, "thirteen"},    {0, ""},             {-3, ""}};
  for (const Case& c : cases) {
    RadioSentence words;
    SayNumber(c.n, words, 0.5f, pauses);
    EXPECT_EQ(Words(words), c.words) << c.n;
    if (words.Size() > 0) {
      // The pause handed in belongs to the last word, whatever the number's form; inside the
      // number the shorter inNumber pause applies, as checked below.
      EXPECT_FLOAT_EQ(words[words.Size() - 1].pause, 0.5f) << c.n;
    }
  }
  RadioSentence fortySeven;
  SayNumber(47, fortySeven, 0.5f, pauses);
  EXPECT_FLOAT_EQ(fortySeven[0].pause, 0.05f);
  RadioSentence spelled;
  // The hyphen yields no word, and the closing pause goes to the last character that does.
  SpellText(spelled, "A-12", 0.7f, pauses);
  EXPECT_EQ(Words(spelled), "alpha one2 two2");
  EXPECT_FLOAT_EQ(spelled[0].pause, 0.05f);
  EXPECT_FLOAT_EQ(spelled[2].pause, 0.7f);
  RadioSentence odd;
  // Lower case is spelled like upper case, and the '#' adds no word.
  SpellText(odd, "x#", 0.7f, pauses);
  EXPECT_EQ(Words(odd), "xray");
  const std::vector<std::string> logs = log_.Logs();
  EXPECT_NE(std::find(logs.begin(), logs.end(), "Character"), logs.end());
  EXPECT_NE(std::find(logs.begin(), logs.end(), "Unexpected number"), logs.end());
  // A format spells what it gives; one that is not a single integer conversion gives the number.
  RadioSentence formatted;
  // The format turns 7 into "007", and its zeros are spoken too.
  SayFormattedNumber(1, formatted, 7, 0.5f, pauses, "%03d");
  EXPECT_EQ(Words(formatted), "zero2 zero2 seven2");
  // Using this format directly would read arguments that were not passed, so it is refused and the
  // bare number is returned. Text around a single conversion is allowed, as the next line shows.
  EXPECT_EQ(std::string(FormatSentenceNumber(5, "%s%n").CStr()), "5");
  EXPECT_EQ(std::string(FormatSentenceNumber(5, "grid %02d").CStr()), "grid 05");
  // A formatted parameter is spelled even in the mode that says a plain number whole.
  const SentenceParamFormat bearing("%02d", 9);
  RadioSentence bearingWords;
  bearing.AddWords(bearingWords, pauses, 2);
  EXPECT_EQ(Words(bearingWords), "zero2 nine2");
  EXPECT_EQ(std::string(bearing.GetText(2).CStr()), "09");
}

TEST_F(RadioSentenceTest, SpeechSkipsNotesFillsPlaceholdersAndStopsAtQ) {
  RadioPauses pauses;
  pauses.afterWord = 0.1f;
  SentenceParams params;
  params.Add(Ref<SentenceParam>(new SentenceParamSpelled("B2")));
  params.Add(Ref<SentenceParam>(new SentenceParamNumber(47)));
  RadioSentence stopped;
  BuildSpeech(stopped, params, pauses, Sentence("Speech"));
  // The note is skipped, "%1" spells B2, and "%q" drops "after" along with the closing "xmit" that
  // a complete speech receives.
  EXPECT_EQ(Words(stopped), "bravo two2");
  EXPECT_EQ(std::string(stopped.GetWordsClass().CStr()), "Normal");
  RadioSentence full;
  BuildSpeech(full, params, pauses, Sentence("Full"));
  // The empty word and "%9", which has no parameter, vanish without leaving a gap, and "xmit" is
  // added at the end with no pause after it.
  EXPECT_EQ(Words(full), "contact forty seven meters xmit");
  EXPECT_FLOAT_EQ(full[full.Size() - 1].pause, 0.0f);
}

namespace {

// A message that is spoken as the protocol's "Distance" sentence with one number.
class DistanceMessage : public RadioMessage {
public:
  // The speaker is kept as a plain pointer, so it must outlive the message.
  DistanceMessage(const SentenceContext* speaker, int metres) : speaker_(speaker), metres_(metres) {}
  bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) override {
    SentenceParams params;
    params.Add(Ref<SentenceParam>(new SentenceParamNumber(metres_)));
    // One call supplies both forms: the words go to the channel's sentence, and the filled
    // template becomes what GetText returns. "Distance" has a single variant, so chance plays no
    // part.
    return SpeakSentence(speaker_, "Distance", params, "Target at %1 m", pauses, words);
  }

private:
  const SentenceContext* speaker_;
  int metres_;
};

}  // namespace

TEST_F(RadioSentenceTest, AChannelSpeaksEachMessageItTransmitsThroughItsSentence) {
  // Declared before the channel and the message, so it is still there when they are destroyed.
  Context speaker(protocol_);
  RadioChannel channel(1, file_.FindEntry("RadioChannelClass"));
  EXPECT_FLOAT_EQ(channel.GetPauses().afterWord, 0.25f);
  Ref<DistanceMessage> first(new DistanceMessage(&speaker, 47));
  Ref<RadioMessage> silent(new RadioMessage());
  channel.Transmit(first.GetRef());
  channel.Transmit(silent.GetRef());
  channel.Simulate(0.1f, false);
  ASSERT_EQ(channel.GetActualMessage(), first.GetRef());
  const RadioSentence& words = channel.GetSpokenSentence();
  EXPECT_EQ(Words(words), "target forty seven meters xmit");
  // "target" takes the pause after a word, "forty" the one inside a number and "seven" the one
  // after a number, so each value of the channel class is seen in its place.
  EXPECT_FLOAT_EQ(words[0].pause, 0.25f);
  EXPECT_FLOAT_EQ(words[1].pause, 0.125f);
  EXPECT_FLOAT_EQ(words[2].pause, 0.5f);
  EXPECT_EQ(std::string(first->GetText().CStr()), "Target at 47 m");
  // The next message says nothing: no words are left from the first.
  channel.Simulate(0.1f, false);
  EXPECT_EQ(channel.GetActualMessage(), silent.GetRef());
  EXPECT_EQ(channel.GetSpokenSentence().Size(), 0);
}

TEST_F(RadioSentenceTest, TextPlaceholdersTakeTheParametersTextsOrNothing) {
  SentenceParams params;
  params.Add(Ref<SentenceParam>(new SentenceParamWordText("north", "North")));
  params.Add(Ref<SentenceParam>(new SentenceParamNumber(12)));
  // "%3" has no parameter and becomes empty, while the punctuation around it stays.
  EXPECT_EQ(std::string(FormatSentenceText("Go %1, %2 m. %3!", params).CStr()), "Go North, 12 m. !");
  // A percent sign with no digit behind it is ordinary text.
  EXPECT_EQ(std::string(FormatSentenceText("100%", params).CStr()), "100%");
  const std::string longText(3000, 'x');
  // Longer text is cut at 2047 characters.
  EXPECT_EQ(std::string(FormatSentenceText(longText.c_str(), params).CStr()).size(), 2047u);
}
