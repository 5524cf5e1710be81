// Sentence parameters that phrase where things are: unit numbers as ranges, distances by level
// and bucket, directions as clock hours and sectors, and positions near or far.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "sim/radio/params/sentence_params.hpp"
#include "sim/radio/radio_services.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

// Digits in the class names answer to the mode a parameter is asked with: mode 1 reads Distance1,
// Compass1 and Relative1, while mode 2 finds no Distance2 and so yields empty text. Just the
// sectors 0, 45 and 90 that the cases round to are defined, so a new angle may need a class here
// first. The word lists are separate from the texts, as "far away" is two spoken words.
const char* const kProtocol = R"(
class Protocol {
  class Arguments {
    class Distance1 {
      class Level0 { text = "close"; speech[] = {"close"}; };
      class Level1 { text = "near"; speech[] = {"near"}; };
      class Level2 { text = "far away"; speech[] = {"far", "away"}; };
    };
    class Direction {
      class Compass1 {
        class 0 { text = "north"; speech[] = {"north"}; };
        class 45 { text = "north-east"; speech[] = {"northEast"}; };
      };
      class Relative1 {
        class 90 { text = "right"; speech[] = {"right"}; };
      };
    };
  };
  class ClausePosition { text = "%1, %2"; speech[] = {"%1", "%2", "tens"}; };
};
)";

// Default pauses are enough here, since the joined string compares words and not their timing.
std::string Words(const SentenceParam& param, int mode) {
  RadioSentence words;
  RadioPauses pauses;
  param.AddWords(words, pauses, mode);
  return words.Joined().CStr();
}

// A grid of one square per kilometre, named by its column letter and row number.
class GridServices : public RadioServices {
public:
  // Construction installs the object as the current services and keeps what was there; destruction
  // puts that back. Such objects must therefore end in the reverse order of their creation, which
  // a local variable in a test ensures.
  GridServices() : previous_(SetRadioServices(this)) {}
  ~GridServices() override { SetRadioServices(previous_); }
  RStringCT PositionToGrid(const Vector3& position) const override {
    // The casts drop the fraction: x = 1500 gives 'A' + 1 = 'B' and z = 2100 gives 2, hence "B2".
    // Coordinates must not be negative, and x must stay below 26 km to remain a letter.
    const std::string grid = std::string(1, static_cast<char>('A' + static_cast<int>(position.x / 1000.0f))) +
                             std::to_string(static_cast<int>(position.z / 1000.0f));
    return RStringCT(grid.c_str());
  }

private:
  RadioServices* previous_;
};

class SentenceParamsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running with a null protocol.
    ASSERT_EQ(config_test::ParseText(file_, kProtocol), 0);
    protocol_ = file_.FindEntry("Protocol");
    ASSERT_TRUE(protocol_.NotNull());
  }

  // Resource strings come out as their name in angle brackets, which lets the tests tell localized
  // text from text taken out of the protocol.
  config_test::StubLocalizer localizer_;
  ParamFile file_;
  // Points into file_, so it is declared after it and is destroyed before it.
  ParamEntryPtr protocol_;
};

TEST(SentenceUnitRanges, NumbersAreListedAsRunsInIncreasingOrder) {
  struct Case {
    std::vector<int> numbers;
    const char* text;
  };
  // Two neighbours stay separate ("3, 4"); three or more join with dots ("1..3"). Input order does
  // not matter, and 0, -3 and 2000 are left out as unit numbers.
  const Case cases[] = {
      {{1, 2, 4}, "1, 2, 4"}, {{3, 4}, "3, 4"},         {{6, 5, 4, 3, 2, 1}, "1..6"},
      {{8, 1, 2, 3, 5, 7}, "1..3, 5, 7, 8"}, {{}, ""}, {{0, -3, 2000, 9}, "9"},
  };
  for (const Case& c : cases) {
    AutoArray<int> numbers;
    for (int n : c.numbers) numbers.Add(n);
    EXPECT_EQ(std::string(FormatUnitNumberRanges(numbers).CStr()), c.text);
  }
  // Long lists stop at a whole run within 255 characters.
  AutoArray<int> odd;
  // Odd numbers never join into runs, so the 500 entries would need over 2400 characters and the
  // limit must act.
  for (int n = 1; n < 1000; n += 2) odd.Add(n);
  const std::string text = FormatUnitNumberRanges(odd).CStr();
  EXPECT_LE(text.size(), 255u);
  EXPECT_NE(text.back(), ' ');
}

TEST_F(SentenceParamsTest, UnitListsNameTheGroupATeamOrTheirNumbers) {
  AutoArray<int> numbers;
  numbers.Add(2);
  numbers.Add(3);
  // The flag for the whole group wins over the numbers that are also passed.
  const SentenceParamUnitList all(numbers, true, SentenceParamUnitList::kNoTeam);
  EXPECT_EQ(std::string(all.GetText(1).CStr()), "<STR_WORD_ALL>");
  EXPECT_EQ(Words(all, 1), "all");
  // A team replaces the numbers in the same way, in the text as well as in the speech.
  const SentenceParamUnitList red(numbers, false, 1);
  EXPECT_EQ(std::string(red.GetText(1).CStr()), "<STR_WORD_TEAM_RED>");
  EXPECT_EQ(Words(red, 1), "redTeam");
  const SentenceParamUnitList units(numbers, false, SentenceParamUnitList::kNoTeam);
  EXPECT_EQ(std::string(units.GetText(1).CStr()), "2, 3");
  EXPECT_EQ(Words(units, 1), "two three");
}

TEST_F(SentenceParamsTest, DistancesTakeTheirLevelOrBucketAndDirectionsTheirHourOrSector) {
  struct Case {
    const char* what;
    Ref<SentenceParam> param;
    int mode;
    const char* text;
    const char* words;
  };
  const float degree = 3.14159265f / 180.0f;
  // Levels change at the edge: 149 m is still "near", 150 m is "far away". Angles go to the
  // nearest step: 30 degrees is closer to 45 than to 0, 350 wraps round to 0, and 3 rad is about
  // 172 degrees, so six o'clock. Mode 101 gives a compass sector even where the first argument is
  // false.
  const Case cases[] = {
      {"49 m", new SentenceParamDistance(49.0f, {}, protocol_), 1, "close", "close"},
      {"149 m", new SentenceParamDistance(149.0f, {}, protocol_), 1, "near", "near"},
      {"150 m", new SentenceParamDistance(150.0f, {}, protocol_), 1, "far away", "far away"},
      {"149 m in buckets", new SentenceParamDistance(149.0f, {}, protocol_), 101, "<STR_WORD_DIST100>", "dist100"},
      {"3 km in buckets", new SentenceParamDistance(3000.0f, {}, protocol_), 101, "<STR_WORD_DISTFAR>", "far"},
      {"a level the protocol lacks", new SentenceParamDistance(10.0f, {}, protocol_), 2, "", ""},
      {"-0.1 rad", new SentenceParamDirection(false, -0.1f, 0.0f, protocol_), 200, "<STR_WORD_AT12>", "at12"},
      {"3 rad", new SentenceParamDirection(false, 3.0f, 0.0f, protocol_), 200, "<STR_WORD_AT6>", "at6"},
      {"compass -10", new SentenceParamDirection(true, 0.0f, -10.0f * degree, protocol_), 1, "north", "north"},
      {"compass 350", new SentenceParamDirection(true, 0.0f, 350.0f * degree, protocol_), 1, "north", "north"},
      {"compass 30", new SentenceParamDirection(true, 0.0f, 30.0f * degree, protocol_), 1, "north-east", "northEast"},
      {"compass by mode", new SentenceParamDirection(false, 1.0f, 30.0f * degree, protocol_), 101, "north-east",
       "northEast"},
      {"relative 80", new SentenceParamDirection(false, 80.0f * degree, 0.0f, protocol_), 1, "right", "right"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(c.param->GetText(c.mode).CStr()), c.text) << c.what;
    EXPECT_EQ(Words(*c.param, c.mode), c.words) << c.what;
  }
}

TEST_F(SentenceParamsTest, ClockAndAzimuthOfAnOffset) {
  SentenceParams params;
  AddClock(params, Vector3(1.0f, 0.0f, 0.0f));
  // Just left of straight behind, where the angle is close to the jump between plus and minus 180
  // degrees; both sides must round to six.
  AddClock(params, Vector3(-0.01f, 0.0f, -1.0f));
  AddAzimuth(params, Vector3(-1.0f, 0.0f, 0.0f));
  AddAzimuth(params, Vector3(0.0f, 0.0f, 1.0f));
  ASSERT_EQ(params.Size(), 4);
  EXPECT_EQ(Words(*params[0], 1), "at3");
  EXPECT_EQ(Words(*params[1], 1), "at6");
  // Azimuths are given in tens of degrees with two digits: west is 270, so "27", and north is
  // "00".
  EXPECT_EQ(std::string(params[2]->GetText(1).CStr()), "27");
  EXPECT_EQ(std::string(params[3]->GetText(1).CStr()), "00");
}

TEST_F(SentenceParamsTest, AFarPositionIsItsGridReferenceAndANearOneAClauseFromTheListener) {
  GridServices grid;
  const Vector3 sender(1000.0f, 0.0f, 1000.0f);
  // The position lies about 1208 m from the listener, so the grid reference is used and the
  // protocol's clause is not.
  const SentenceParamPosition far(Vector3(1500.0f, 0.0f, 2100.0f), sender, sender, Vector3(0, 0, 1), protocol_);
  EXPECT_TRUE(far.IsFar());
  EXPECT_EQ(std::string(far.GetText(1).CStr()), "B2");
  EXPECT_EQ(Words(far, 1), "bravo two2");

  // 120 m to the listener's right, who faces north: at three, 12 tens of metres.
  const SentenceParamPosition near(Vector3(1120.0f, 0.0f, 1000.0f), Vector3(900.0f, 0.0f, 900.0f), sender,
                                   Vector3(0, 0, 5), protocol_);
  EXPECT_FALSE(near.IsFar());
  // Distance is measured from the third argument: 120 m gives 12, while the second would give
  // about 242 m. The facing vector has length 5, so it need not be normalized.
  EXPECT_EQ(std::string(near.GetText(1).CStr()), "<STR_WORD_AT3>, 12");
  EXPECT_EQ(Words(near, 1), "at3 one2 two2 tens");
  // The same position to a listener facing east is ahead of him.
  const SentenceParamPosition ahead(Vector3(1120.0f, 0.0f, 1000.0f), sender, sender, Vector3(1, 0, 0), protocol_);
  EXPECT_EQ(std::string(ahead.GetText(1).CStr()), "<STR_WORD_AT12>, 12");
}

}  // namespace
