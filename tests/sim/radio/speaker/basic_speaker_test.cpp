// Speakers: the class a requested voice falls back to, the folders its words lie in, and the
// file each word resolves to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "sim/radio/speaker/basic_speaker.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Checks how a speaker finds its voice class, its folders and the file of each word, and what it
// then plays. The fixture parses this text into the shared main config before each test, so
// speakers built in a test body read it. A voice names a protocol, whose "Words" class maps words
// to files, and the file is joined to one of the voice's folders. The raw string keeps backslashes
// as written, so "first\" ends in a single one.
const char* const kVoices = R"(
class CfgVoice {
  default = "Missing";
  voices[] = {"First", "Second"};
  micOuts[] = {"out1", "out2", "out3"};
  class First {
    protocol = "Protocol";
    directories[] = {"first\", "\sound\root\"};
  };
  class Second { protocol = "Protocol"; directories[] = {"second\"}; };
  class Plain { protocol = "Protocol"; directories[] = {"plain\"}; };
};
class Protocol {
  class Words {
    contact[] = {"contact"};
    loud[] = {"loud.ogg"};
    rooted[] = {"\sound\shared\rooted"};
    escape[] = {"..\x"};
    empty[] = {};
    class Whisper { contact[] = {"contact_w"}; };
  };
};
)";

class BasicSpeakerTest : public ::testing::Test {
protected:
  // A failed parse is fatal here, so gtest skips the test body instead of running it on a
  // half-filled config.
  void SetUp() override { ASSERT_EQ(config_test::ParseText(MainConfig(), kVoices), 0); }
  void TearDown() override { MainConfig().Clear(); }

  // Each test gets a new fixture object, so the report counts below start at zero.
  test_support::RecordingFrameFunctions log_;
};

TEST_F(BasicSpeakerTest, AMissingSpeakerFallsBackToTheDefaultThenTheFirstVoice) {
  // "Plain" is not listed in "voices" yet is found without a report: a class needs only to exist,
  // and the list matters just for the last fallback.
  const Ref<BasicSpeaker> plain(new BasicSpeaker("Plain"));
  EXPECT_TRUE(log_.Reports().empty());
  EXPECT_EQ(std::string(plain->GetProtocolName().CStr()), "Protocol");

  // "default" names a missing class too: both lines, then the first of "voices".
  const Ref<BasicSpeaker> patched(new BasicSpeaker("Nobody"));
  EXPECT_EQ(log_.Reports(), (std::vector<std::string>{"Speaker Nobody not found, patched to default Missing",
                                                      "Speaker Missing not found, patched to first First"}));
  ASSERT_EQ(patched->Directories().Size(), 2);
  // A folder beginning with "\" is taken from the data root, any other lies under "voice\".
  EXPECT_EQ(std::string(patched->Directories()[0].CStr()), "voice\\first\\");
  EXPECT_EQ(std::string(patched->Directories()[1].CStr()), "sound\\root\\");
}

TEST_F(BasicSpeakerTest, WordsResolveToTheirFilesWithTheWordExtensionOnlyWhenTheyHaveNone) {
  const Ref<BasicSpeaker> speaker(new BasicSpeaker("First"));
  struct Case {
    const char* word;
    const char* wordClass;
    const char* file;
  };
  // A word's own extension is kept, otherwise ".wss" is added. A leading "\" in the array entry or
  // in the word itself skips the voice folder, and the result is lower case: "\Mission\Own" gives
  // "mission\own.wss".
  const Case cases[] = {
      {"contact", "", "voice\\first\\contact.wss"},
      {"contact", "Whisper", "voice\\first\\contact_w.wss"},
      // A class that lacks the word: the word of "Words" itself.
      {"loud", "Whisper", "voice\\first\\loud.ogg"},
      {"rooted", "", "sound\\shared\\rooted.wss"},
      {"\\Mission\\Own", "", "mission\\own.wss"},
      {"\\mission\\own.ogg", "", "mission\\own.ogg"},
      {"empty", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(speaker->ResolveWord(c.word, c.wordClass).CStr()), c.file) << c.word << " " << c.wordClass;
  }
  // An empty array or an empty word resolves to nothing silently, unlike a word no class holds.
  EXPECT_TRUE(log_.Reports().empty());
}

TEST_F(BasicSpeakerTest, AMissingWordIsReportedOnceAndAWordLeavingTheFoldersPlaysNothing) {
  const Ref<BasicSpeaker> speaker(new BasicSpeaker("First"));
  // Neither "Whisper" nor "Words" has this word, yet the two lookups give one report.
  EXPECT_TRUE(speaker->ResolveWord("nothing", "Whisper").IsEmpty());
  ASSERT_EQ(log_.Reports().size(), 1u);
  EXPECT_EQ(log_.Reports()[0], "Protocol test.cpp/Protocol/: Missing word nothing");

  // The sound scene is shared, so the count is compared with its earlier value, not with zero.
  const size_t before = GetSoundScene().OneShots().size();
  EXPECT_TRUE(speaker->Say(nullptr, "escape", 1.0f, false, "").IsNull());
  // Here the word itself is the path, while "escape" climbs out through its array entry. Each
  // refusal adds one report, making three with the missing word.
  EXPECT_TRUE(speaker->Say(nullptr, "\\..\\x", 1.0f, false, "").IsNull());
  EXPECT_EQ(GetSoundScene().OneShots().size(), before);
  ASSERT_EQ(log_.Reports().size(), 3u);
  EXPECT_NE(log_.Reports()[1].find("Word escape refused"), std::string::npos);
}

TEST_F(BasicSpeakerTest, AWordPlaysFlatOnTheRadioAndPositionallyAtAPerson) {
  // The 1.25 is the voice's pitch: Say passes it on as the frequency, SayUnpitched leaves 1.
  const SpeakerVoice voice{Ref<BasicSpeaker>(new BasicSpeaker("First")), 1.25f};
  const Ref<AbstractWave> flat = voice.Say(nullptr, "contact", "");
  ASSERT_TRUE(flat.NotNull());
  EXPECT_EQ(std::string(flat->Name().CStr()), "voice\\first\\contact.wss");
  EXPECT_FLOAT_EQ(flat->Frequency(), 1.25f);
  EXPECT_EQ(flat->Kind(), 1);
  EXPECT_FALSE(flat->IsPositional());

  const SpeakerPlace place{Vector3(10, 0, 20), Vector3(1, 0, 0)};
  const Ref<AbstractWave> near = voice.SayUnpitched(&place, "contact", true, "");
  ASSERT_TRUE(near.NotNull());
  EXPECT_FLOAT_EQ(near->Frequency(), 1.0f);
  EXPECT_FLOAT_EQ(near->Volume(), 0.5f);
  EXPECT_FLOAT_EQ(near->Distance(), 100.0f);
  EXPECT_EQ(near->Kind(), 3);
  EXPECT_TRUE(near->IsLooped());
  // The second wave is looped and the scene outlives the test, so both are stopped here.
  flat->Stop();
  near->Stop();
}

TEST_F(BasicSpeakerTest, AMicOutWordIsDrawnFromItsArrayAndHeldToTheLast) {
  EXPECT_EQ(std::string(RandomVoiceWord("micOuts", 0.0f).CStr()), "out1");
  // With three entries, 0.5 x 3 = 1.5 falls on index 1; a draw of 1.0 would give index 3, one past
  // the end, hence the hold to "out3".
  EXPECT_EQ(std::string(RandomVoiceWord("micOuts", 0.5f).CStr()), "out2");
  EXPECT_EQ(std::string(RandomVoiceWord("micOuts", 1.0f).CStr()), "out3");
  EXPECT_TRUE(RandomVoiceWord("noSuchArray", 0.5f).IsEmpty());
}

}  // namespace
