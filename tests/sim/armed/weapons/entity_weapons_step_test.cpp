// The weapons' part of an armed entity's step: the player's lights key in his vehicle, the force
// feedback of the camera vehicle's recoil, and since when a dead entity is dead.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "core/math/time_values.hpp"
#include "entity/recoil/recoil_function.hpp"
#include "model/lod_shape.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// The simulation clock, set by a test and restored after it.
class StepClock {
public:
  StepClock() : saved_(now) {}
  ~StepClock() { now = saved_; }
  void Set(float seconds) { now = Time(static_cast<int32_t>(std::lrint(seconds * 1000.0f))); }

private:
  Time saved_;
};

// The player, the camera and the input layer as a test sets them; the force feedback sent.
class StepView : public ArmedViewServices {
public:
  StepView() : previous_(SetArmedViewServices(this)) {}
  ~StepView() override { SetArmedViewServices(previous_); }
  const Object* CameraVehicle() const override { return camera; }
  bool SpecialCameraMode() const override { return special; }
  const Entity* PlayerPerson() const override { return player; }
  bool TakeLightsAction() override {
    const bool was = lightsPressed;
    lightsPressed = false;
    return was;
  }
  void ForceFeedback(float first, float second, float time) override { sent.push_back({first, second, time}); }
  struct Feedback {
    float first, second, time;
  };
  const Object* camera = nullptr;
  bool special = false;
  const Entity* player = nullptr;
  bool lightsPressed = false;
  std::vector<Feedback> sent;

private:
  ArmedViewServices* previous_;
};

Ref<LODShape> StepModel() {
  Ref<LODShape> model = new LODShape;
  model->SetBoundingSphere(2.0f);
  return model;
}

}  // namespace

TEST(WeaponsStep, TheLightsKeySwitchesTheLightsOfTheVehicleThePlayerSitsIn) {
  Ref<EntityAIType> type = new EntityAIType("LightTruck");
  Ref<LODShape> model = StepModel();
  struct Case {
    const char* what;
    bool playerInside, special, pressed, lightsAfter;
  };
  const Case cases[] = {
      {"pressed in his vehicle", true, false, true, true},
      {"not pressed", true, false, false, false},
      {"pressed in another vehicle", false, false, true, false},
      {"pressed in the special camera", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StepView view;
    Ref<EntityAIFull> truck = new EntityAIFull(type, model);
    Ref<EntityAIFull> other = new EntityAIFull(type, model);
    Ref<EntityAIFull> player = new EntityAIFull(type, model);
    player->SetInVehicleLink(c.playerInside ? truck.GetRef() : other.GetRef());
    view.player = player;
    view.special = c.special;
    view.lightsPressed = c.pressed;
    truck->Simulate(0.01f, 0);
    EXPECT_EQ(truck->GetPilotLight(), c.lightsAfter);
    // The key is taken once: the next step leaves the lights as they are.
    truck->Simulate(0.01f, 0);
    EXPECT_EQ(truck->GetPilotLight(), c.lightsAfter);
  }
  // The player's own entity is not his vehicle: on foot his control switches his light.
  StepView view;
  Ref<EntityAIFull> walker = new EntityAIFull(type, model);
  view.player = walker;
  view.lightsPressed = true;
  walker->Simulate(0.01f, 0);
  EXPECT_FALSE(walker->GetPilotLight());
  EXPECT_TRUE(view.lightsPressed) << "the key stays for the soldier's own control";
}

TEST(WeaponsStep, TheCameraVehiclesRecoilDrivesTheForceFeedbackUntilItEnds) {
  // Points at 0.05 s (0.02, -0.0066, 0.01) and 0.15 s (0.04, -0.0132, 0.03): half-way at 0.1 s.
  ParamFile recoils;
  ASSERT_EQ(config_test::ParseText(recoils, "kick[] = {0.05, 0.01, 0.02, 0.1, 0.03, 0.04};"), 0);
  Ref<RecoilFunction> kick(new RecoilFunction(recoils.FindEntry("kick")));
  StepClock clock;
  clock.Set(10.0f);
  StepView view;
  Ref<EntityAIType> type = new EntityAIType("RecoilTank");
  Ref<LODShape> model = StepModel();
  Ref<EntityAIFull> tank = new EntityAIFull(type, model);
  Ref<EntityAIFull> other = new EntityAIFull(type, model);
  view.camera = tank;
  ASSERT_TRUE(other->StartRecoilFunction(kick.GetRef(), 2.0f));
  other->Simulate(0.01f, 0);
  EXPECT_TRUE(view.sent.empty()) << "only the camera's vehicle drives the devices";

  ASSERT_TRUE(tank->StartRecoilFunction(kick.GetRef(), 2.0f));
  ASSERT_EQ(view.sent.size(), 1u) << "a recoil the camera vehicle takes is felt at once";
  EXPECT_EQ(view.sent[0].first, 0.0f) << "before the curve's first point";
  clock.Set(10.1f);
  tank->Simulate(0.01f, 0);
  ASSERT_EQ(view.sent.size(), 2u);
  EXPECT_NEAR(view.sent[1].first, 2.0f * 10.0f * -0.0099f, 1e-4f);
  EXPECT_NEAR(view.sent[1].second, 2.0f * 10.0f * 0.02f, 1e-4f);
  EXPECT_NEAR(view.sent[1].time, 0.03f, 1e-5f);
  // Past the curve's end the devices get zeros.
  clock.Set(10.3f);
  tank->Simulate(0.01f, 0);
  ASSERT_EQ(view.sent.size(), 3u);
  EXPECT_EQ(view.sent[2].first, 0.0f);
  EXPECT_EQ(view.sent[2].second, 0.0f);
  EXPECT_EQ(view.sent[2].time, 0.0f);
}

TEST(WeaponsStep, ADeadEntityKeepsTheEarliestTimeItWasFoundDead) {
  StepClock clock;
  Ref<EntityAIType> type = new EntityAIType("DeadTruck");
  Ref<LODShape> model = StepModel();
  Ref<EntityAIFull> truck = new EntityAIFull(type, model);
  clock.Set(5.0f);
  EXPECT_EQ(truck->GetDeadSince(), Time(Time::kMax)) << "alive";
  truck->SetDamage(1.0f);
  EXPECT_TRUE(truck->GetIsDead());
  EXPECT_EQ(truck->GetDeadSince(), now);
  const Time died = now;
  clock.Set(8.0f);
  truck->SetDamage(1.0f);
  truck->UpdateFlag();
  EXPECT_EQ(truck->GetDeadSince(), died) << "found dead again, the time stays";
  // Repaired it lives; killed again it is dead from then.
  truck->SetDamage(0.0f);
  EXPECT_EQ(truck->GetDeadSince(), Time(Time::kMax));
  clock.Set(9.0f);
  truck->SetDamage(1.0f);
  EXPECT_EQ(truck->GetDeadSince(), now);
  // Dead by its damage before the flag follows: dead since now at the latest.
  Ref<EntityAIFull> wreck = new EntityAIFull(type, model);
  wreck->SetTotalDamage(1.0f);
  EXPECT_EQ(wreck->GetDeadSince(), now);
}
