// A mission's radio message: the title of its "CfgRadio" class is shown as it stands (a
// mission's class before the main configuration's), a wave that names no class shows itself,
// and the message holds the channel for its time to live.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "mission/mission_state.hpp"
#include "sim/radio/messages/radio_message_text.hpp"
#include "sim/radio/radio_services.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

class Chat : public RadioServices {
public:
  Chat() : previous_(SetRadioServices(this)) {}
  ~Chat() override { SetRadioServices(previous_); }
  void AddChatLine(int kind, const AIBrain*, const char* text, bool) override { lines.push_back(text); }
  std::vector<std::string> lines;

private:
  RadioServices* previous_;
};

TEST(RadioMessageText, TheRadioSoundsTitleIsShownAsItStandsAndTheMessageHoldsTheChannel) {
  test_support::RecordingFrameFunctions log;
  ASSERT_EQ(config_test::ParseText(MainConfig(), R"(
class CfgRadio {
  class PatrolCall { title = "Harbour patrol, report in."; sound[] = {"patrol", 1, 1}; };
  class Shared { title = "main"; sound[] = {}; };
};)"), 0);
  ASSERT_EQ(config_test::ParseText(MissionDescription(), R"(class CfgRadio { class Shared { title = "mission"; }; };)"), 0);
  SoundPars sound;
  EXPECT_EQ(std::string(FindRadioSound("PatrolCall", sound, false)->GetName().CStr()), "PatrolCall");
  EXPECT_EQ(std::string(sound.name.CStr()), "patrol.wss");
  EXPECT_EQ(std::string(FindRadioSound("Shared", sound, false)->FindEntry("title")->GetValue().CStr()), "mission");
  EXPECT_TRUE(FindRadioSound("Nothing", sound, false).IsNull());
  EXPECT_EQ(log.Logs(), (std::vector<std::string>{"Radio message Nothing not found"}));

  Chat chat;
  RadioChannel channel(0, ParamEntryPtr());
  channel.Transmit(new RadioMessageText("PatrolCall", nullptr, "HQ", 2.0f));
  channel.Transmit(new RadioMessageText("Plain words", nullptr, "HQ", 1.0f));
  channel.Simulate(0.0f, false);
  EXPECT_EQ(chat.lines, (std::vector<std::string>{"Harbour patrol, report in."}));
  channel.Simulate(1.5f, false);
  EXPECT_EQ(chat.lines.size(), 1u);
  channel.Simulate(0.5f, false);
  EXPECT_EQ(chat.lines, (std::vector<std::string>{"Harbour patrol, report in.", "Plain words"}));
  // Without a sender name or a living sender there is no one to say it.
  channel.Transmit(new RadioMessageText("PatrolCall", nullptr, "", 1.0f));
  channel.Simulate(1.0f, false);
  channel.Simulate(0.0f, false);
  EXPECT_EQ(channel.GetActualMessage(), nullptr);
  EXPECT_EQ(chat.lines.size(), 3u);
  MissionDescription().Clear();
  MainConfig().Clear();
}

}  // namespace
