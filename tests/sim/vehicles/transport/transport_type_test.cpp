// A crewed vehicle type's own keys: the cargo moves by seat, the camera shake and the grouping
// of its sounds by loudness and cone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Volumes 2 dB and 2.1 dB above 1.
const float k2dB = std::pow(10.0f, 2.0f / 20.0f);
const float k21dB = std::pow(10.0f, 2.1f / 20.0f);

std::string Fixture() {
  char sounds[2048];
  std::snprintf(sounds, sizeof(sounds), R"(
class Vehicle {
  cargoAction[] = {"ManActCargoFront", "manactcargoBack"};
  cargoGetInAction[] = {};
  cargoGetOutAction = "GetOutLow";
  driverAction = "ManActDriver";
  soundEngineRef[] = {"engine_ref.wav", 1, 1};
  class CamShake { power = 2; minSpeed = 5; };
  class Sounds {
    class Low { sound[] = {"low.wav", 1, 1}; frequency = "rpm * 0.5"; volume = "engineOn"; };
    class TwoDb { sound[] = {"two.wav", %.6f, 1}; frequency = "1"; volume = "speed"; };
    class TwoPointOneDb { sound[] = {"twoone.wav", %.6f, 1}; frequency = "1"; volume = "1"; };
    class Coned { sound[] = {"coned.wav", 1, 1}; frequency = "1"; volume = "1"; cone[] = {1, 2, 3, 4}; };
    class ByName { sound = "soundEngineRef"; frequency = "1"; volume = "water"; };
    class Silent { sound[] = {"", 1, 1}; frequency = "1"; volume = "1"; };
    class BadFrequency { sound[] = {"bad.wav", 1, 1}; frequency = "rpm *"; volume = "1"; };
  };
  class SoundEvents {
    class Gear { sound[] = {"gear.wav", 1, 1}; limit = 0.5; expression = "gear"; };
  };
};
class FuelTruck : Vehicle { transportFuel = 300; };
class Bus : Vehicle { transportSoldier = 2000000000; };
class NegativeBus : Vehicle { transportSoldier = -3; };
)",
                k2dB, k21dB);
  return sounds;
}

Ref<TransportType> LoadVehicle(ParamFile& file, const char* name = "Vehicle") {
  const ParamEntryPtr cls = file.FindEntry(name);
  Ref<TransportType> type(new TransportType(cls));
  type->Load(cls);
  return type;
}

TEST(TransportTypeLoad, SoundsGroupByLoudnessWithinTwoDecibelsAndByCone) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, Fixture().c_str()), 0);
  test_support::RecordingFrameFunctions log;
  const Ref<TransportType> type = LoadVehicle(file);
  // 2 dB above the first sound joins its group; 2.1 dB opens one; a cone always separates; a
  // sound named by text joins by its own volume; empty and bad sounds are left out.
  ASSERT_EQ(type->sounds.size(), 3u);
  ASSERT_EQ(type->sounds[0].sounds.size(), 3u);
  EXPECT_EQ(type->sounds[0].sounds[0].name, RStringCT("low.wav"));
  EXPECT_EQ(type->sounds[0].sounds[1].name, RStringCT("two.wav"));
  EXPECT_EQ(type->sounds[0].sounds[2].name, RStringCT("engine_ref.wav"));
  EXPECT_FALSE(type->sounds[0].key.cone);
  EXPECT_FLOAT_EQ(type->sounds[0].key.volume, 1.0f);
  ASSERT_EQ(type->sounds[1].sounds.size(), 1u);
  EXPECT_EQ(type->sounds[1].sounds[0].name, RStringCT("twoone.wav"));
  ASSERT_EQ(type->sounds[2].sounds.size(), 1u);
  const SoundParsEx& coned = type->sounds[2].sounds[0];
  EXPECT_TRUE(type->sounds[2].key.cone);
  EXPECT_EQ(coned.cone[0], 3.0f);
  EXPECT_EQ(coned.cone[1], 4.0f);
  EXPECT_EQ(coned.cone[2], 1.0f);
  EXPECT_EQ(coned.cone[3], 2.0f);
  EXPECT_TRUE(log.AnyContains("Error: Sound frequency expression: rpm *"));

  // The formulas read the vehicle's inputs by their names.
  float inputs[kVehicleSoundInputCount] = {};
  inputs[0] = 3.0f;   // rpm
  inputs[22] = 0.25f; // water
  float value = 0.0f;
  ASSERT_TRUE(type->sounds[0].sounds[0].frequencyExpression.Evaluate(value, inputs, kVehicleSoundInputCount));
  EXPECT_FLOAT_EQ(value, 1.5f);
  ASSERT_TRUE(type->sounds[0].sounds[2].volumeExpression.Evaluate(value, inputs, kVehicleSoundInputCount));
  EXPECT_FLOAT_EQ(value, 0.25f);

  ASSERT_EQ(type->soundEvents.size(), 1u);
  EXPECT_FLOAT_EQ(type->soundEvents[0].sounds[0].limit, 0.5f);
}

TEST(TransportTypeLoad, CargoMovesBySeatAndCameraShake) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, Fixture().c_str()), 0);
  const Ref<TransportType> type = LoadVehicle(file);
  EXPECT_EQ(type->driverAction, RStringCT("Driver"));
  EXPECT_EQ(type->CargoAction(0), RStringCT("CargoFront"));
  // Past the end of the list the last entry serves; an empty list gives none.
  EXPECT_EQ(type->CargoAction(5), RStringCT("cargoBack"));
  EXPECT_TRUE(type->CargoGetInAction(0).IsEmpty());
  EXPECT_EQ(type->CargoGetOutAction(3), RStringCT("GetOutLow"));
  EXPECT_FLOAT_EQ(type->camShakeCoef, 0.2f);
  EXPECT_TRUE(type->camShake.present);
  EXPECT_FLOAT_EQ(type->camShake.power, 2.0f);
  EXPECT_FLOAT_EQ(type->camShake.minSpeed, 5.0f);
  EXPECT_FLOAT_EQ(type->camShake.duration, 0.0f);
  EXPECT_EQ(type->_lockTargetsAction, TransportType::kVehLockTargetsAction);
}

// A vehicle carries a supply only when its type has something to supply: fuel alone is enough.
TEST(TransportTypeLoad, FuelCargoAloneMakesASupply) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, Fixture().c_str()), 0);
  Ref<Transport> plain(new Transport(LoadVehicle(file).GetRef()));
  EXPECT_EQ(plain->GetSupply(), nullptr);
  Ref<Transport> tanker(new Transport(LoadVehicle(file, "FuelTruck").GetRef()));
  ASSERT_NE(tanker->GetSupply(), nullptr);
  EXPECT_FLOAT_EQ(tanker->GetSupply()->fuel, 300.0f);
  EXPECT_TRUE(tanker->HasSupply());
  // Asked not to fill it, the vehicle still carries a supply, an empty one.
  Ref<EntityAIFull> empty(new EntityAIFull(LoadVehicle(file, "FuelTruck").GetRef(), nullptr, false));
  ASSERT_NE(empty->GetSupply(), nullptr);
  EXPECT_FLOAT_EQ(empty->GetSupply()->fuel, 0.0f);
}

// Every cargo seat becomes a place of the vehicle: a count from configuration is cut to 256 with
// one report line, and below 0 it reads as none.
TEST(TransportTypeLoad, CargoSeatCountIsBounded) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, Fixture().c_str()), 0);
  test_support::RecordingFrameFunctions log;
  const Ref<TransportType> bus = LoadVehicle(file, "Bus");
  EXPECT_EQ(bus->transportSoldier, 256);
  const std::vector<std::string> logs = log.Logs();
  EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                          [](const std::string& line) { return line.find("transportSoldier 2000000000 cut to 256") != std::string::npos; }),
            1);
  Ref<Transport> vehicle(new Transport(bus.GetRef()));
  EXPECT_EQ(vehicle->FreeCargoCount(), 256);
  EXPECT_EQ(LoadVehicle(file, "NegativeBus")->transportSoldier, 0);
}

}  // namespace
