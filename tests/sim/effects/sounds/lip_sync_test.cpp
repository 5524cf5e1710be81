// Lip-sync files written by hand: their lines, the name formed from a sound, and loading by the
// presence mode from the disk.

#include "sim/effects/sounds/lip_sync.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace {

LipSyncInfo ReadText(const std::string& text) {
  LipSyncInfo info;
  info.Read(text.data(), text.size());
  return info;
}

TEST(LipSyncFile, LinesGiveEntriesAndTheFrame) {
  const LipSyncInfo info = ReadText(
      "frame = 0.05\n"
      "0.5,3\n"          // no blank after the comma
      "0.75, \t 4\r\n"   // blanks of any kind, CR LF
      "1.0 ,5\n"         // the comma must follow the number
      "; comment\n"
      "2.5\n"            // a time without a phase
      "-1.25, -2");      // no line end at the end
  ASSERT_EQ(info.Entries().Size(), 3);
  const struct {
    float time;
    int phase;
  } expected[] = {{0.5f, 3}, {0.75f, 4}, {-1.25f, -2}};
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(info.Entries()[i].time, expected[i].time) << i;
    EXPECT_EQ(info.Entries()[i].phase, expected[i].phase) << i;
  }
  EXPECT_FLOAT_EQ(info.Frame(), 0.05f);
  EXPECT_FLOAT_EQ(info.InvFrame(), 20.0f);
}

TEST(LipSyncFile, OnlyFrameLinesGiveNoEntriesAndAZeroFrameLeavesTheInverseAtZero) {
  const LipSyncInfo info = ReadText("frame=0.04\nframe = -1\nframe = nonsense\n");
  EXPECT_EQ(info.Entries().Size(), 0);
  EXPECT_TRUE(info.HasFrame());
  EXPECT_FLOAT_EQ(info.Frame(), 0.04f);
  EXPECT_FLOAT_EQ(info.InvFrame(), 25.0f);
  const LipSyncInfo zero = ReadText("frame=0.04\nframe = 0\n");
  EXPECT_TRUE(zero.HasFrame());
  EXPECT_EQ(zero.Frame(), 0.0f);
  EXPECT_EQ(zero.InvFrame(), 0.0f);
  EXPECT_FALSE(ReadText("0.1, 2\n").HasFrame());
}

// A line of 300 characters is read as a piece of 255 and the rest; the next line is intact.
TEST(LipSyncFile, ALongLineIsReadInPieces) {
  const std::string padded = "0.25, 4" + std::string(293, ' ');
  const std::string split = std::string(255, 'x') + "1.5, 2" + std::string(39, 'y');
  ASSERT_EQ(padded.size(), 300u);
  ASSERT_EQ(split.size(), 300u);
  const LipSyncInfo info = ReadText(padded + "\n" + split + "\n0.5,3\n");
  ASSERT_EQ(info.Entries().Size(), 3);
  EXPECT_FLOAT_EQ(info.Entries()[0].time, 0.25f);
  EXPECT_FLOAT_EQ(info.Entries()[1].time, 1.5f);
  EXPECT_EQ(info.Entries()[2].phase, 3);
}

// Numbers are read with a point whatever the process locale says.
TEST(LipSyncFile, NumbersIgnoreTheLocale) {
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  const LipSyncInfo info = ReadText("0.5, 1\n");
  std::setlocale(LC_NUMERIC, previous.c_str());
  ASSERT_EQ(info.Entries().Size(), 1);
  EXPECT_FLOAT_EQ(info.Entries()[0].time, 0.5f) << (switched ? "with a comma locale" : "");
}

TEST(LipSyncFile, TheNameStaysInsideTheDataRoots) {
  const struct {
    const char* sound;
    const char* lip;
  } cases[] = {
      {"sound\\speech\\hello.wss", "sound\\speech\\hello.lip"},
      {"\\sound\\hello.ogg", "sound\\hello.lip"},
      {"sound/speech/hello.wss", "sound\\speech\\hello.lip"},
      {"dir.v2\\hello", "dir.v2\\hello.lip"},
      {"missions\\m1.intro\\..\\..\\hello.wss", ""},
      {"..\\hello.wss", ""},
      {"c:\\windows\\hello.wss", ""},
      {"/etc/hello.wss", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(LipSyncInfo::LipFileName(c.sound).CStr(), c.lip) << c.sound;
  // The sound name is cut to 255 characters before its extension goes.
  const std::string longName = std::string(300, 'a') + ".wss";
  EXPECT_EQ(std::string(LipSyncInfo::LipFileName(longName.c_str()).CStr()), std::string(255, 'a') + ".lip");
}

class LipSyncLoad : public ::testing::Test {
protected:
  LipSyncLoad() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.Path()); }
  ~LipSyncLoad() override { std::filesystem::current_path(previous_); }

  test_support::TempDir dir_;
  std::filesystem::path previous_;
};

TEST_F(LipSyncLoad, ByPresenceMode) {
  dir_.WriteFile("hello.lip", "frame = 0.1\n0.0, 1\n0.2, 5\n");
  LipSyncInfo info;
  EXPECT_TRUE(info.Load("hello.wss", LipUndecided, 0.5f));
  EXPECT_EQ(info.Entries().Size(), 2);
  EXPECT_FLOAT_EQ(info.InvFrame(), 10.0f);
  EXPECT_FLOAT_EQ(info.StartValue(), 0.5f);
  EXPECT_EQ(info.Current(), 0);
  EXPECT_TRUE(LipSyncInfo::CanLipSync("hello.wss", LipUndecided));

  // Missing in mode 2: an empty record, not a failure.
  EXPECT_TRUE(info.Load("missing.wss", LipUndecided, 0.0f));
  EXPECT_EQ(info.Entries().Size(), 0);
  EXPECT_TRUE(LipSyncInfo::CanLipSync("missing.wss", LipUndecided));
  // Known absent: no load, but the speech goes on.
  EXPECT_FALSE(info.Load("hello.wss", LipAbsent, 0.0f));
  EXPECT_TRUE(LipSyncInfo::CanLipSync("hello.wss", LipAbsent));
  EXPECT_FALSE(info.Load("", LipPresent, 0.0f));
  EXPECT_FALSE(info.Load("..\\hello.wss", LipPresent, 0.0f));
}

TEST(LipFileLookup, KeepsTheAnswerForTheSameName) {
  LipFileLookup lookup;
  EXPECT_EQ(lookup.Presence("a.lip"), LipUndecided);
  lookup.SetAnswer(false);
  EXPECT_EQ(lookup.Presence("a.lip"), LipAbsent);
  lookup.SetAnswer(true);
  EXPECT_EQ(lookup.Presence("a.lip"), LipPresent);
  EXPECT_EQ(lookup.Presence("b.lip"), LipUndecided);  // another name: asked again
  EXPECT_EQ(lookup.Presence("a.lip"), LipUndecided);
}

}  // namespace

namespace {

// A speaker's head asks the disk once per lip file name: a missing file is then known absent (its
// speech is spoken without lips and nothing is loaded), a file that appears meanwhile is not
// seen until another name was asked for.
TEST_F(LipSyncLoad, TheHeadKeepsWhatItFoundForTheSameName) {
  SpeakerLips lips;
  EXPECT_EQ(lips.PresenceOf("hello.wss"), LipUndecided);
  EXPECT_EQ(lips.PresenceOf("hello.wss"), LipAbsent);
  EXPECT_TRUE(lips.CanLipSync("hello.wss"));
  dir_.WriteFile("hello.lip", "frame = 0.1\n0.0, 1\n");
  lips.Start("hello.wss", 2.0f);
  EXPECT_TRUE(lips.speaking);
  EXPECT_EQ(lips.record.Entries().Size(), 0);
  // Another name refreshes the lookup; asked again, the file is found and read.
  EXPECT_EQ(lips.PresenceOf("other.wss"), LipUndecided);
  EXPECT_EQ(lips.PresenceOf("hello.wss"), LipUndecided);
  EXPECT_EQ(lips.PresenceOf("hello.wss"), LipPresent);
  lips.Start("hello.wss", 3.0f);
  EXPECT_EQ(lips.record.Entries().Size(), 1);
  EXPECT_FLOAT_EQ(lips.record.StartValue(), 3.0f);
}

}  // namespace
