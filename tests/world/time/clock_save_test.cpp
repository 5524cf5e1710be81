// The clock in a save and in the server's synchronisation: fixtures written by hand from the
// save keys, the rebuild of a missing tick count, and values that cannot be a time of the year.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../../config/config_test_support.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "world/time/clock.hpp"

namespace {

// Loads the class "Clock" of a configuration text into `clock`.
LSError Load(const std::string& text, Clock& clock) {
  ParamFile file;
  if (config_test::ParseText(file, text) != 0) return LSStructure;
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Clock"));
  ar.SetArVersion(1);
  return clock.Serialize(ar);
}

TEST(ClockSave, LoadsTheSavedKeysAndRebuildsAMissingTickCount) {
  Clock clock;
  // 2 January 2010, 00:00:01 in ticks, with a tenth of a tick pending.
  ASSERT_EQ(Load("class Clock { timeInYear = 0.0027427; timeInYear32 = 4320050; changeTime = 6.3e-11;"
                 " timeOfDay = 0.0000116; year = 2010; };",
                 clock),
            LSOK);
  EXPECT_EQ(clock.GetTimeInYear32(), 4320050);
  EXPECT_EQ(clock.GetYear(), 2010);
  EXPECT_FLOAT_EQ(clock.GetChangeTime(), 6.3e-11f);

  // Without the tick count (or with 0) it comes from the year fraction: noon of day 100.
  ASSERT_EQ(Load("class Clock { timeInYear = 0.275342466; changeTime = 0; timeOfDay = 0.5; year = 1999; };", clock),
            LSOK);
  EXPECT_NEAR(clock.GetTimeInYear32(), 100 * Clock::kTicksPerDay + Clock::kTicksPerDay / 2, 200);
}

TEST(ClockSave, SaveAndLoadRoundTrip) {
  Clock source;
  source.SetTime(0.25f, 3.0f * Clock::kOneHour, 2035);
  source.Advance(Clock::kOneSecond / 10.0f);
  ParamArchiveSave save(1);
  ASSERT_EQ(save.Serialize("Clock", source, 1), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  Clock loaded;
  ASSERT_EQ(Load(std::string(out.str(), out.pcount()), loaded), LSOK);
  EXPECT_EQ(loaded.GetTimeInYear32(), source.GetTimeInYear32());
  EXPECT_EQ(loaded.GetYear(), 2035);
  EXPECT_FLOAT_EQ(loaded.GetChangeTime(), source.GetChangeTime());
  EXPECT_FLOAT_EQ(loaded.GetTimeOfDay(), source.GetTimeOfDay());
}

TEST(ClockSave, ValuesOutsideTheYearAreRefusedAndTheClockKeepsItsTime) {
  test_support::RecordingFrameFunctions log;
  const char* bad[] = {
      "timeInYear = 0.5; timeInYear32 = 1576800000; changeTime = 0; timeOfDay = 0.5; year = 2000;",
      "timeInYear = 0.5; timeInYear32 = -5; changeTime = 0; timeOfDay = 0.5; year = 2000;",
      "timeInYear = 7; changeTime = 0; timeOfDay = 0.5; year = 2000;",
      "timeInYear = 0.5; timeInYear32 = 100; changeTime = 1; timeOfDay = 0.5; year = 2000;",
      "timeInYear = 0.5; timeInYear32 = 100; changeTime = 0; timeOfDay = 1e30; year = 2000;",
  };
  for (const char* body : bad) {
    Clock clock;
    const int32_t ticks = clock.GetTimeInYear32();
    EXPECT_EQ(Load(std::string("class Clock {") + body + "};", clock), LSStructure) << body;
    EXPECT_EQ(clock.GetTimeInYear32(), ticks) << body;
    EXPECT_EQ(clock.GetYear(), 1985) << body;
  }
  EXPECT_TRUE(log.AnyContains("not a time of the year"));

  // A missing key answers the archive's code, also without changing the clock.
  Clock clock;
  EXPECT_NE(Load("class Clock { timeInYear = 0.5; };", clock), LSOK);
  EXPECT_EQ(clock.GetYear(), 1985);
}

TEST(ClockSave, TransferCarriesFourValuesAndRefusesImpossibleOnes) {
  Clock server;
  server.SetTime(0.5f, 0.0f, 2010);
  ClockTransfer message;
  server.TransferWrite(message);
  Clock client;
  ASSERT_TRUE(client.TransferRead(message));
  EXPECT_EQ(client.GetTimeInYear32(), server.GetTimeInYear32());
  EXPECT_EQ(client.GetTimeOfDay(), server.GetTimeOfDay());
  EXPECT_EQ(client.GetYear(), 1985);  // the year is not transferred

  test_support::RecordingFrameFunctions log;
  ClockTransfer hostile = message;
  hostile.timeInYear32 = -1;
  EXPECT_FALSE(client.TransferRead(hostile));
  hostile = message;
  hostile.changeTime = std::nanf("");
  EXPECT_FALSE(client.TransferRead(hostile));
  EXPECT_EQ(client.GetTimeInYear32(), server.GetTimeInYear32());
}

}  // namespace
