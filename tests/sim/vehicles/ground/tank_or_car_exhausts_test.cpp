// The exhaust smoke of the ground vehicles: the eight values of an exhaust, and the car's own
// step running one effect set per exhaust while it is seen with the engine running.

#include <gtest/gtest.h>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "entity/entity_services.hpp"
#include "sim/effects/effect_sets.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

TEST(ExhaustValues, IntensityDamageAndVelocityFollowTheEngineAndTheMass) {
  struct Case {
    float thrust, wanted, damage, mass;
    bool gear;
    float intensity, damageOut, lift;
  };
  const Case cases[] = {
      // Pushing: 0.3 x 0.5 + 3 x 0.2 + 0.1; 6 t blow the smoke out at 9 x 0.1125.
      {0.5f, 1.0f, 0.0f, 6000.0f, false, 0.85f, 0.0f, 1.0125f},
      // Half damaged at full thrust: (0.1 + 0.4) x 1.5; heavy, the full 9 m/s.
      {1.0f, 1.0f, 0.5f, 100000.0f, false, 0.75f, 0.5f, 9.0f},
      // Slowing down pushes nothing; magnitudes only.
      {-0.5f, 0.2f, 0.0f, 0.0f, false, 0.25f, 0.0f, 0.0f},
      // A gear change smokes at 1; damage beyond 1 counts as 1: (0.2 + 1) x 2.
      {0.0f, 0.0f, 2.0f, 1000.0f, true, 2.4f, 1.0f, 0.16875f},
  };
  for (const Case& c : cases) {
    float v[8];
    TankOrCar::ExhaustValues(c.thrust, c.wanted, c.damage, c.mass, c.gear, Vector3(1, 2, 3), Vector3(4, 0, 5),
                             Vector3(0, 1, 0), v);
    EXPECT_NEAR(v[0], c.intensity, 1e-5f) << c.thrust << " " << c.damage;
    EXPECT_EQ(v[1], c.damageOut);
    EXPECT_EQ(Vector3(v[2], v[3], v[4]), Vector3(1, 2, 3));
    EXPECT_NEAR(v[5], 4.0f, 1e-6f);
    EXPECT_NEAR(v[6], c.lift, 1e-5f) << c.mass;
    EXPECT_NEAR(v[7], 5.0f, 1e-6f);
  }
}

class ExhaustView : public EntityServices {
public:
  bool IsWithinCameraView(const Vector3&) const override { return seen; }
  bool seen = true;
};

class CarExhausts : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(),
                                     "class ExhaustTestSmoke { class Hiss { simulation = \"sound\"; type = \"\"; }; };"),
              0);
    previous_ = SetEntityServices(&view_);
    type_ = new CarType("Car");
    type_->_fuelCapacity = 10.0f;
    car_ = new Car(type_.GetRef(), 0, 1);
    // After the car: making it readies the type's model, which fills the exhausts from it.
    for (float x : {-0.5f, 0.5f}) {
      type_->exhausts.Add(TankOrCarType::Exhaust{Vector3(x, 0.5f, -2), Vector3(0, 0, -1), RStringCT("ExhaustTestSmoke")});
    }
    static_cast<CarVisualState&>(car_->CurrentState()).fuel = 10.0f;
  }
  void TearDown() override {
    SetEntityServices(previous_);
    MainConfig().Clear();
  }
  ExhaustView view_;
  EntityServices* previous_ = nullptr;
  Ref<CarType> type_;
  Ref<Car> car_;
};

// The rolling car's step makes the sets only while the engine runs and the car is in view; then
// one per exhaust, each from the exhausts' effects class.
TEST_F(CarExhausts, TheCarsStepRunsOneSetPerExhaustOnlySeenWithTheEngineRunning) {
  car_->SetSpeed(Vector3(0, 0, 2));
  car_->Simulate(0.05f, 0);
  EXPECT_EQ(car_->ExhaustEffectCount(), 0) << "engine off";
  car_->EngineOn();
  ASSERT_TRUE(car_->EngineRunning());
  view_.seen = false;
  car_->SetSpeed(Vector3(0, 0, 2));
  car_->Simulate(0.05f, 0);
  EXPECT_EQ(car_->ExhaustEffectCount(), 0) << "out of view";
  view_.seen = true;
  car_->SetSpeed(Vector3(0, 0, 2));
  car_->Simulate(0.05f, 0);
  ASSERT_EQ(car_->ExhaustEffectCount(), 2);
  for (int i = 0; i < 2; i++) EXPECT_EQ(car_->ExhaustEffects(i)->SoundCount(), 1);
}

// Beyond 300 m of the camera the car's step makes no smoke.
TEST_F(CarExhausts, NoSmokeBeyond300MetresOfTheCamera) {
  Landscape land(nullptr, nullptr);
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  car_->EngineOn();
  for (const float x : {310.0f, 290.0f}) {
    Matrix4P at = car_->CurrentState().Transform();
    at.SetPosition(Vector3(x, 0, 0));
    car_->SetTransform(at);
    car_->SetSpeed(Vector3(0, 0, 2));
    car_->Simulate(0.05f, 0);
    EXPECT_EQ(car_->ExhaustEffectCount(), x < 300.0f ? 2 : 0) << x;
  }
  TheLandscape = previous;
}

// The exhausts smoke at full intensity while the gear-change sound plays, and no longer once
// it has ended.
TEST_F(CarExhausts, TheGearSoundPlaysUntilItsWaveEnds) {
  EXPECT_FALSE(car_->GearSoundPlaying());
  car_->gearSoundWave = new AbstractWave("gear.wss", Vector3(), Vector3(), 1, 1, 50);
  EXPECT_TRUE(car_->GearSoundPlaying());
  car_->gearSoundWave->Stop();
  EXPECT_FALSE(car_->GearSoundPlaying());
}

}  // namespace
