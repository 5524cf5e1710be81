// The radio message factory: every group message type 0 to 44 is made empty with its type; other
// types below 256 are reported and give nothing; the crews' types are left to their factory.

#include <gtest/gtest.h>

#include <string>

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "sim/ai/group_radio/ai_radio_factory.hpp"
#include "tests/support/recording_frame_functions.hpp"

TEST(RadioMessageFactory, MakesEachGroupTypeAndReportsTheOthers) {
  test_support::RecordingFrameFunctions log;
  for (int type = 0; type <= 44; type++) {
    const Ref<RadioMessage> message = CreateRadioMessage(type);
    ASSERT_TRUE(message) << type;
    EXPECT_EQ(message->GetRadioMessageType(), type);
    EXPECT_FALSE(message->IsTransmitted());
  }
  EXPECT_NE(dynamic_cast<RadioMessageCommand*>(CreateRadioMessage(RMTCommand).GetRef()), nullptr);
  EXPECT_NE(dynamic_cast<RadioMessageFormation*>(CreateRadioMessage(RMTFormation).GetRef()), nullptr);
  EXPECT_NE(dynamic_cast<RadioMessageUnitSetting*>(CreateRadioMessage(RMTSuppress).GetRef()), nullptr);
  EXPECT_TRUE(log.Logs().empty());
  for (int type : {45, 48, 100, 255, -1}) EXPECT_FALSE(CreateRadioMessage(type)) << type;
  ASSERT_EQ(log.Logs().size(), 5u);
  EXPECT_EQ(log.Logs()[2], "Uknown radio message Type 100");
  EXPECT_FALSE(CreateRadioMessage(RMTVehicleMove));
  EXPECT_EQ(log.Logs().size(), 5u);
}
