// The sample content's vehicle and ammunition classes hold every key their types load: loading
// them reports nothing; a copy of the content with one key taken out reports that key for each
// class that inherits it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "armed/vehicle_type_bank.hpp"
#include "config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "entity/entity_type.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

class SampleTypeKeys : public ::testing::Test {
protected:
  void SetUp() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
    std::ifstream in((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string config = text.str();
    const size_t at = config.find("class CfgVehicles");
    ASSERT_NE(at, std::string::npos);
    classes_ = config.substr(at);
  }
  void TearDown() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  // Loads the named types from the text; the lines reporting a missing key.
  std::string MissingKeys(const std::string& text) {
    test_support::RecordingFrameFunctions log;
    EXPECT_EQ(config_test::ParseText(MainConfig(), text.c_str()), 0);
    for (const char* name : {"SampleSoldier", "SampleTruck", "SampleCar", "SampleTank", "SampleBoat", "SampleHelicopter",
                             "SamplePlane", "SampleParachute", "SampleBird", "SampleRifleBullet", "SampleTankShell",
                             "SampleMissile", "SampleSmokeShell", "SampleFlare"}) {
      EXPECT_TRUE(VehicleTypes().New(name).NotNull()) << name;
    }
    std::string lines;
    for (const auto& [severity, line] : log.Severities()) {
      if (line.find("No entry") != std::string::npos) lines += line + "\n";
    }
    return lines;
  }
  std::string classes_;
};

TEST_F(SampleTypeKeys, EveryKeyIsThereAndARemovedOneIsReported) {
  EXPECT_EQ(MissingKeys(classes_), "");
  VehicleTypes().Clear();
  MainConfig().Clear();
  const std::string key = "\t\tdamageResistance = 0.004;\n";
  std::string cut = classes_;
  const size_t at = cut.find(key);
  ASSERT_NE(at, std::string::npos);
  cut.erase(at, key.size());
  const std::string lines = MissingKeys(cut);
  EXPECT_NE(lines.find("CfgVehicles/SampleSoldier.damageResistance'"), std::string::npos) << lines;
  EXPECT_NE(lines.find("CfgVehicles/SampleTruck.damageResistance'"), std::string::npos) << lines;
  EXPECT_NE(lines.find("CfgVehicles/SampleTank.damageResistance'"), std::string::npos) << lines;
}

}  // namespace
