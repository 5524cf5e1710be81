// The shipped bird class loaded by the type bank: its type reads the bird's keys and names its
// state machine, and every bird made of it runs that machine, bound to the bird's own
// conditions and actions, from its first slot.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "entity/fsm/fsm_entity.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "support/recording_frame_functions.hpp"
#include "world/world.hpp"

namespace {

class SampleBirdType : public ::testing::Test {
protected:
  void SetUp() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
    ClearFSMEntityTypes();
    InstallEntityKinds();  // as the program does at start-up
  }
  void TearDown() override {
    VehicleTypes().Clear();
    ClearFSMEntityTypes();
    MainConfig().Clear();
  }
};

TEST_F(SampleBirdType, TheShippedBirdRunsItsFlightMachineInSlotZero) {
  std::ifstream in((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str(), std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string config = text.str();
  // The vehicle classes and, after them, the state machines they name.
  const size_t at = config.find("class CfgVehicles");
  ASSERT_NE(at, std::string::npos);
  test_support::RecordingFrameFunctions log;
  ASSERT_EQ(config_test::ParseText(MainConfig(), config.substr(at).c_str()), 0);

  for (const char* name : {"SampleBird", "SeaGull"}) {
    SCOPED_TRACE(name);
    Ref<EntityType> loaded = VehicleTypes().New(name);
    auto* type = DynCast<SeaGullType>(loaded.GetRef());
    ASSERT_NE(type, nullptr) << "the bird's class made no bird type";
    EXPECT_GT(type->maxHeight, type->minHeight) << "the bird's own keys were not read";
    ASSERT_EQ(type->StateMachines().Size(), 1);

    Ref<Entity> bird(CreateEntityOfType(type, 0));
    ASSERT_NE(DynCast<SeaGullAuto>(bird.GetRef()), nullptr);
    const FSMEntity* machine = bird->GetFSM(0);
    ASSERT_NE(machine, nullptr) << "the bird has no machine in slot 0";
    RStringCT machineName;
    machine->GetName(machineName);
    EXPECT_STREQ(machineName.CStr(), "SampleBirdFlight");
    // Read from the shipped class with the bird's tables, not the plain entity's.
    EXPECT_TRUE(machine->GetType()->HasKey("SampleBirdFlight", SeaGullFSMFunctionTables()));
    EXPECT_STREQ(machine->GetStateName(), "resting");
    EXPECT_EQ(bird->GetFSM(1), nullptr);
  }
  EXPECT_FALSE(log.AnyContains("Unknown FSMEntity"));
}

}  // namespace
