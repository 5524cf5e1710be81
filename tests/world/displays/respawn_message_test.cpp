#include "world/displays/respawn_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "config/strings/stringtable.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/engine_recording.hpp"
#include "mission/mission_state.hpp"
#include "net/network_manager.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

constexpr const char* kLayout =
    "class CfgInGameUI { class MPTable { class RespawnMessage {"
    "  y=0.4; size=0.05; font=\"TahomaB\"; color[]={1,1,1,1};"
    "  xBg=0.25; yBg=0.38; wBg=0.5; hBg=0.1; colorBg[]={0,0,0,0.5}; shadow=2;"
    "}; }; };";

class RespawnMessageTest : public ::testing::Test {
protected:
  RespawnMessageTest() {
    const std::string csv =
        "Language,English\n"
        "STR_RESPAWN_MESSAGE,Respawn in %.0f seconds\n"
        "STR_RESPAWN_VEHICLE_MESSAGE,Vehicle back in %.1f s %s %n\n";
    QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
    GStringtableBank().AddStringtable(kTable, in, 1000.0f, true, kStringtableCSV);
    UseLayout(kLayout);
  }
  ~RespawnMessageTest() override {
    MainConfig().Clear();
    GStringtableBank().UnloadStringtable(kTable);
  }
  static void UseLayout(const char* text) {
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), text), 0);
  }

  static constexpr const char* kTable = "RespawnMessageTest";
  test_support::RecordingFrameFunctions log_;
  EngineRecording engine_;
};

TEST_F(RespawnMessageTest, DrawsTheBoxAndTheShadowedCentredCountDown) {
  RespawnMessageDrawer drawer("STR_RESPAWN_MESSAGE", true);
  EXPECT_FALSE(drawer.Draw(engine_, 0.4f));  // rounds to 0
  EXPECT_FALSE(drawer.Draw(engine_, -1.0f));  // nothing waits
  EXPECT_FALSE(drawer.LayoutRead());
  EXPECT_TRUE(engine_.Calls().empty());

  // 20 characters of 0.5 x 0.05 are half the area wide: the text starts at a quarter.
  EXPECT_TRUE(drawer.Draw(engine_, 0.6f));
  EXPECT_EQ(engine_.Calls(), (std::vector<std::string>{
                                 "draw2D 200 228 400 60 80000000 2",
                                 "drawText 0.25375 0.405 0.05 tahomab ff000000|Respawn in 1 seconds",
                                 "drawText 0.25 0.4 0.05 tahomab ffffffff|Respawn in 1 seconds",
                             }));

  // A larger area moves and scales the box; the layout is not read again.
  UseLayout("class CfgInGameUI { class MPTable { class RespawnMessage { y=0.9; size=0.1; }; }; };");
  engine_.ClearCalls();
  engine_.SetUIArea(1600, 1200);
  EXPECT_TRUE(drawer.Draw(engine_, 12.0f));
  EXPECT_EQ(engine_.Calls(), (std::vector<std::string>{
                                 "draw2D 400 456 800 120 80000000 2",
                                 "drawText 0.24125 0.405 0.05 tahomab ff000000|Respawn in 12 seconds",
                                 "drawText 0.2375 0.4 0.05 tahomab ffffffff|Respawn in 12 seconds",
                             }));
  // The layout's font was loaded by the engine once, with the layout.
  EXPECT_EQ(engine_.LoadedFonts(), std::vector<std::string>{"TahomaB"});
}

// The vehicle's message draws its box plain, and its text shows only the one number however
// many conversions the string table put in it.
TEST_F(RespawnMessageTest, VehicleMessageDrawsPlainBoxAndOneNumber) {
  RespawnMessageDrawer drawer("STR_RESPAWN_VEHICLE_MESSAGE", false);
  engine_.SetCharacterWidth(0.0f);
  EXPECT_TRUE(drawer.Draw(engine_, 3.25f));
  ASSERT_EQ(engine_.Calls().size(), 3u);
  EXPECT_EQ(engine_.Calls()[0], "draw2D 200 228 400 60 80000000 0");
  EXPECT_EQ(engine_.Calls()[2], "drawText 0.5 0.4 0.05 tahomab ffffffff|Vehicle back in 3.2 s  n");
}

TEST_F(RespawnMessageTest, MissingLayoutIsReportedOnceAndDrawsAtZero) {
  UseLayout("class CfgInGameUI {};");
  RespawnMessageDrawer drawer("STR_RESPAWN_MESSAGE", true);
  EXPECT_TRUE(drawer.Draw(engine_, 5.0f));
  const size_t reports = log_.Severities().size();
  EXPECT_GT(reports, 0u);
  EXPECT_TRUE(log_.AnyContains("No entry"));
  EXPECT_EQ(engine_.Calls()[0], "draw2D 0 0 0 0 ffffffff 0");
  EXPECT_TRUE(drawer.Draw(engine_, 5.0f));
  EXPECT_EQ(log_.Severities().size(), reports);
}

// The drawing step's calls take their count-downs from the network session and obey the
// mission description.
class CountDownSession : public INetworkManager {
public:
  float GetRespawnRemainingTime() const override { return 4.0f; }
};

TEST_F(RespawnMessageTest, SessionCountDownsAndTheMissionsSwitch) {
  DrawVehicleRespawnMessage(engine_);  // the session without a vehicle waiting: -1
  EXPECT_TRUE(engine_.Calls().empty());
  CountDownSession session;
  INetworkManager* previous = SetNetworkManager(&session);
  DrawRespawnMessage(engine_);
  SetNetworkManager(previous);
  ASSERT_EQ(engine_.Calls().size(), 3u);
  EXPECT_EQ(engine_.Calls()[2], "drawText 0.25 0.4 0.05 tahomab ffffffff|Respawn in 4 seconds");

  EXPECT_TRUE(RespawnDialogEnabled());
  ASSERT_EQ(config_test::ParseText(MissionDescription(), "respawnDialog=0;"), 0);
  EXPECT_FALSE(RespawnDialogEnabled());
  MissionDescription().Clear();
  EXPECT_TRUE(RespawnDialogEnabled());
}

}  // namespace
