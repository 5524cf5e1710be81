#include <gtest/gtest.h>

#include "environment_fixture.hpp"
#include "sim/ai/targets/sensor_list.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

using environment_test::EnvironmentTest;

// An AI-capable person with a brain of its own.
class Soldier : public Entity {
public:
  explicit Soldier(EntityType* type) : Entity(type), brain_(new AIBrain(this)) {}
  AIBrain* CommanderUnit() const override { return brain_.GetRef(); }
  AIBrain& Brain() { return *brain_; }

private:
  Ref<AIBrain> brain_;
};

class Tank : public Transport {
public:
  using Transport::Transport;
  bool IsInsideHull(const Entity* person) const override { return person != turnedOut; }
  float CameraOutsideValue() const override { return outside; }
  const Entity* turnedOut = nullptr;
  float outside = 1.0f;
};

// A sensor matrix whose every perception is the test's value.
class FixedSensors : public SensorList {
public:
  explicit FixedSensors(float v) : v_(v) {}
  float GetVisibility(const Entity*, const Entity*) const override { return v_; }

private:
  float v_;
};

class SoundObstructionTest : public EnvironmentTest {
protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    manType_ = new EntityType("Man");
    manType_->SetAIType(true);
    manType_->SetSensorFlag(0, true);  // soldiers are perceived through the sensor matrix
    tankType_ = new TransportType("Tank");
    tankType_->SetAIType(true);
    tankType_->occludeSoundsWhenIn = 0.3f;
    tankType_->obstructSoundsWhenIn = 0.6f;
    tank_ = new Tank(tankType_.GetRef());
    player_ = new Soldier(manType_.GetRef());
    crew_ = new Soldier(manType_.GetRef());
    Board(crew_.GetRef());
    world_->SetCameraObject(player_.GetRef());
    // The camera away from the listener: the perception step stays out unless a test moves it.
    TheScene->GetCamera()->SetPosition(Vector3(0, 0, 50));
  }
  void Board(Soldier* s) {
    s->SetInVehicle(1);
    s->SetInVehicleLink(tank_.GetRef());
  }
  void Obstruction(const Object* source, bool inside, float& obstruction, float& occlusion) {
    obstruction = occlusion = -1.0f;
    world_->GetSoundObstruction(source, inside, obstruction, occlusion);
  }

  Ref<EntityType> manType_;
  Ref<TransportType> tankType_;
  Ref<Tank> tank_;
  Ref<Soldier> player_;
  Ref<Soldier> crew_;
};

TEST_F(SoundObstructionTest, HullAttenuationByMode) {
  struct Case {
    int mode;
    bool personInside;
    float occlusion;
    float obstruction;
  };
  // Modes 0 and 2 damp a person inside, mode 1 one outside; mode 2 is limited to 0.5 and 0.8.
  const Case cases[] = {
      {0, true, 0.3f, 0.6f}, {0, false, 1, 1}, {1, true, 1, 1},
      {1, false, 0.3f, 0.6f}, {2, true, 0.5f, 0.8f}, {2, false, 1, 1},
  };
  for (const Case& c : cases) {
    tank_->turnedOut = c.personInside ? nullptr : crew_.GetRef();
    float occlusion = 1, obstruction = 1;
    tank_->AttenuateSound(crew_.GetRef(), occlusion, obstruction, c.mode);
    EXPECT_FLOAT_EQ(occlusion, c.occlusion) << c.mode << c.personInside;
    EXPECT_FLOAT_EQ(obstruction, c.obstruction) << c.mode << c.personInside;
  }
  // No person counts as inside.
  float occlusion = 1, obstruction = 1;
  tank_->AttenuateSound(nullptr, occlusion, obstruction, 0);
  EXPECT_FLOAT_EQ(occlusion, 0.3f);
  // A weak hull is raised for the vehicle's own outside noise only.
  tankType_->occludeSoundsWhenIn = 0.9f;
  occlusion = 1;
  tank_->AttenuateSound(nullptr, occlusion, obstruction, 2);
  EXPECT_FLOAT_EQ(occlusion, 0.9f);
}

TEST_F(SoundObstructionTest, SourceAndListenerVehiclesDampOnce) {
  float obs, occ;
  // Environment sounds (no source) heard from inside the tank: its factors, mode 0.
  Board(player_.GetRef());
  Obstruction(nullptr, false, obs, occ);
  EXPECT_FLOAT_EQ(occ, 0.3f);
  EXPECT_FLOAT_EQ(obs, 0.6f);
  // The tank's own engine heard from inside: mode 2.
  Obstruction(tank_.GetRef(), false, obs, occ);
  EXPECT_FLOAT_EQ(occ, 0.5f);
  EXPECT_FLOAT_EQ(obs, 0.8f);
  // A crew member speaking in the same tank: no hull between.
  Obstruction(crew_.GetRef(), false, obs, occ);
  EXPECT_FLOAT_EQ(occ, 1.0f);
  EXPECT_FLOAT_EQ(obs, 1.0f);
  // The same crew member heard by a soldier standing outside: the tank's factors once.
  player_->SetInVehicle(0);
  player_->SetInVehicleLink(nullptr);
  Obstruction(crew_.GetRef(), false, obs, occ);
  EXPECT_FLOAT_EQ(occ, 0.3f);
  EXPECT_FLOAT_EQ(obs, 0.6f);
  // A sound from inside the tank heard outside; the engine outside is not damped.
  Obstruction(tank_.GetRef(), true, obs, occ);
  EXPECT_FLOAT_EQ(occ, 0.3f);
  Obstruction(tank_.GetRef(), false, obs, occ);
  EXPECT_FLOAT_EQ(occ, 1.0f);
  EXPECT_FLOAT_EQ(obs, 1.0f);
  // A turned-out crew member is heard without the hull.
  tank_->turnedOut = crew_.GetRef();
  Obstruction(crew_.GetRef(), false, obs, occ);
  EXPECT_FLOAT_EQ(occ, 1.0f);
}

TEST_F(SoundObstructionTest, ANearbyListenerThatCannotPerceiveTheSourceHearsItDamped) {
  Ref<Soldier> other(new Soldier(manType_.GetRef()));
  other->SetPosition(Vector3(3, 0, 0));
  TheScene->GetCamera()->SetPosition(Vector3(1, 0, 0));
  world_->SetSensorList(new FixedSensors(0.0f));
  float obs, occ;
  Obstruction(other.GetRef(), false, obs, occ);
  EXPECT_FLOAT_EQ(obs, 0.02f);
  EXPECT_FLOAT_EQ(occ, 0.5f);
  // No source, or the listener itself: no perception step.
  Obstruction(nullptr, false, obs, occ);
  EXPECT_FLOAT_EQ(obs, 1.0f);
  Obstruction(player_.GetRef(), false, obs, occ);
  EXPECT_FLOAT_EQ(obs, 1.0f);
  // A dead listener perceives nothing, so nothing is damped for it.
  player_->Brain().SetLifeState(AIBrain::kLifeDead);
  Obstruction(other.GetRef(), false, obs, occ);
  EXPECT_FLOAT_EQ(obs, 1.0f);
  player_->Brain().SetLifeState(AIBrain::kLifeAlive);
  // The camera more than 10 m from the listener: no perception step.
  TheScene->GetCamera()->SetPosition(Vector3(20, 0, 0));
  Obstruction(other.GetRef(), false, obs, occ);
  EXPECT_FLOAT_EQ(obs, 1.0f);
}

TEST_F(SoundObstructionTest, OutsideSoundFilterFollowsTheCameraInsideAFilteredVehicle) {
  Board(player_.GetRef());
  world_->UpdateOutsideSoundFilter();
  EXPECT_FALSE(world_->OutsideSoundFilter());  // the type does not ask for it
  tankType_->outsideSoundFilter = 1;
  tank_->outside = 0.0f;
  world_->UpdateOutsideSoundFilter();
  EXPECT_TRUE(world_->OutsideSoundFilter());
  // A camera effect takes the listener out of the vehicle.
  world_->SetCameraEffect(new world_test::RunningCameraEffect());
  world_->UpdateOutsideSoundFilter();
  EXPECT_FALSE(world_->OutsideSoundFilter());
  world_->SetCameraEffect(nullptr);
  tank_->outside = 0.6f;
  world_->UpdateOutsideSoundFilter();
  EXPECT_FALSE(world_->OutsideSoundFilter());
}

// While a camera effect runs nobody listens from a vehicle and nobody perceives the source.
TEST_F(SoundObstructionTest, ACameraEffectLeavesOnlyTheSourcesOwnHull) {
  Board(player_.GetRef());
  world_->SetCameraEffect(new world_test::RunningCameraEffect());
  float obs, occ;
  Obstruction(nullptr, false, obs, occ);
  EXPECT_FLOAT_EQ(occ, 1.0f);
  EXPECT_FLOAT_EQ(obs, 1.0f);
  Obstruction(tank_.GetRef(), true, obs, occ);
  EXPECT_FLOAT_EQ(occ, 0.3f);
  EXPECT_FLOAT_EQ(obs, 0.6f);
  world_->SetCameraEffect(nullptr);
}

}  // namespace
