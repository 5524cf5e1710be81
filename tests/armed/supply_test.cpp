// A supplier serves one entity with one action a step at a time: refuelling at 0.1 of the
// served entity's fuel capacity a second until it is full, repair at 0.1 of its cost a second,
// service ending when the entity drives off; a remote entity's request is refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "armed/entity_ai.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "support/recording_frame_functions.hpp"

namespace supply_test {

class Tanked : public EntityAIFull {
public:
  explicit Tanked(EntityType* type) : EntityAIFull(type) {}
  float GetFuel() const override { return fuel; }
  void Refuel(float amount) override { fuel += amount; }
  float fuel = 0.0f;
};

class SupplyTest : public ::testing::Test {
protected:
  void SetUp() override {
    truckType_ = new EntityAIType("fuelTruck");
    truckType_->_transportFuel = 1000.0f;
    truckType_->_transportRepair = 50.0f;
    truck_ = new EntityAIFull(truckType_.GetRef());
    carType_ = new EntityAIType("car");
    carType_->_fuelCapacity = 100.0f;
    carType_->cost = 20.0f;
    car_ = new Tanked(carType_.GetRef());
  }
  Ref<EntityAIType> truckType_, carType_;
  Ref<EntityAIFull> truck_;
  Ref<Tanked> car_;
};

TEST_F(SupplyTest, ATruckRefuelsAtATenthOfTheCapacityASecondAndStopsWhenFull) {
  ASSERT_TRUE(truck_->SetSupplying(car_.GetRef(), ActionBasic(ATRefuel, truck_.GetRef())));
  truck_->SimulateSupply(1.0f);
  EXPECT_FLOAT_EQ(car_->fuel, 10.0f);
  EXPECT_FLOAT_EQ(truck_->GetFuelCargo(), 990.0f);
  for (int i = 0; i < 20; i++) truck_->SimulateSupply(1.0f);
  EXPECT_FLOAT_EQ(car_->fuel, 100.0f);
  EXPECT_FLOAT_EQ(truck_->GetFuelCargo(), 900.0f);
  EXPECT_EQ(truck_->GetSupply()->GetSupplying(), nullptr);  // full: the service ended
}

TEST_F(SupplyTest, RepairTakesATenthOfTheCostASecondUntilTheEntityDrivesOff) {
  car_->SetDamage(0.5f);
  ASSERT_TRUE(truck_->SetSupplying(car_.GetRef(), ActionBasic(ATRepair, truck_.GetRef())));
  truck_->SimulateSupply(1.0f);
  EXPECT_NEAR(car_->GetTotalDamage(), 0.4f, 1e-5f);
  EXPECT_FLOAT_EQ(truck_->GetRepairCargo(), 48.0f);
  car_->SetSpeed(Vector3(3.0f, 0.0f, 0.0f));
  truck_->SimulateSupply(1.0f);
  EXPECT_EQ(truck_->GetSupply()->GetSupplying(), nullptr);
  EXPECT_NEAR(car_->GetTotalDamage(), 0.4f, 1e-5f);
}

TEST_F(SupplyTest, ARemoteEntitysRequestIsRefusedAndReported) {
  test_support::RecordingFrameFunctions recorder;
  car_->SetLocal(false);
  EXPECT_FALSE(truck_->SetSupplying(car_.GetRef(), ActionBasic(ATRefuel, truck_.GetRef())));
  EXPECT_EQ(truck_->GetSupply()->GetSupplying(), nullptr);
  ASSERT_FALSE(recorder.Reports().empty());
  EXPECT_EQ(recorder.Reports().back().rfind("Remote entity want to supply: ", 0), 0u) << recorder.Reports().back();
}

}  // namespace supply_test
