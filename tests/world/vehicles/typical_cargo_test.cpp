// The typical cargo of a crewed vehicle class names armed-entity classes of the
// type bank; a class that names itself, or one naming the class that is loading
// it, is dropped, so that two classes naming each other load once each.

#include <gtest/gtest.h>

#include "config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "support/recording_frame_functions.hpp"
#include "world/world.hpp"

namespace {

class TypicalCargo : public ::testing::Test {
protected:
  void SetUp() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
    InstallEntityKinds();  // as the program does at start-up
  }
  // The types go before the configuration they read.
  void TearDown() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  test_support::RecordingFrameFunctions quiet_;
};

TEST_F(TypicalCargo, ClassesNamingThemselvesOrEachOtherLoadOnce) {
  ASSERT_EQ(config_test::ParseText(MainConfig(), R"(
class CfgVehicles {
  class Rifleman { scope = 2; simulation = "soldier"; };
  class Jeep { scope = 2; simulation = "car"; typicalCargo[] = {"Jeep", "Rifleman", "Truck", "NoSuchClass"}; };
  class Truck { scope = 2; simulation = "car"; typicalCargo[] = {"Jeep", "Rifleman"}; };
};
)"),
            0);
  const Ref<EntityType> jeepType = VehicleTypes().New("Jeep");
  const auto* jeep = dynamic_cast<const TransportType*>(jeepType.GetRef());
  ASSERT_NE(jeep, nullptr);
  ASSERT_EQ(jeep->typicalCargo.Size(), 2);
  EXPECT_EQ(jeep->typicalCargo[0]->GetName(), RStringCT("Rifleman"));
  EXPECT_EQ(jeep->typicalCargo[1]->GetName(), RStringCT("Truck"));
  const Ref<EntityType> truckType = VehicleTypes().New("Truck");
  const auto* truck = dynamic_cast<const TransportType*>(truckType.GetRef());
  ASSERT_NE(truck, nullptr);
  // Loaded from the jeep's list: the jeep was loading then.
  ASSERT_EQ(truck->typicalCargo.Size(), 1);
  EXPECT_EQ(truck->typicalCargo[0]->GetName(), RStringCT("Rifleman"));
}

}  // namespace
