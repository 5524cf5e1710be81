// The pilot light of a vehicle whose crew the AI commands: on at night, off by day; a player's
// vehicle and an empty one keep theirs.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "net/network_manager.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace transport_pilot_light_test {

// The world's scene as the vehicles ask for it.
class SceneServices : public EntityServices {
public:
  SceneServices() : previous_(SetEntityServices(this)) {}
  ~SceneServices() override { SetEntityServices(previous_); }
  Scene* GetScene() const override { return scene; }
  Scene* scene = nullptr;

private:
  EntityServices* previous_;
};

// The world's scene at midnight, as the vehicles ask for it.
struct MidnightScene {
  MidnightScene() {
    auto* light = new SunMoonLight();
    light->Recalculate(2026, 0.5f, 0.0f);
    scene.SetSunMoonLight(light);
    services.scene = &scene;
  }
  Scene scene;
  SceneServices services;
};

TEST(TransportPilotLight, AnAICrewLightsUpInTheDarkAndPutsItOutByDay) {
  const struct {
    const char* what;
    float timeOfDay;  // fraction of the day
    int driver;       // 0 none, 1 an AI driver, 2 the player
    bool before;      // the light before the step
    bool after;
  } cases[] = {
      {"midnight, AI driver: on", 0.0f, 1, false, true},
      {"noon, AI driver: off", 0.5f, 1, true, false},
      {"midnight, the player drives: kept off", 0.0f, 2, false, false},
      {"noon, the player drives: kept on", 0.5f, 2, true, true},
      {"midnight, no crew: kept off", 0.0f, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    auto* light = new SunMoonLight();
    light->Recalculate(2026, 0.5f, c.timeOfDay);
    scene.SetSunMoonLight(light);
    ASSERT_EQ(light->GetDarkness(), c.timeOfDay == 0.0f ? 1.0f : 0.0f);
    SceneServices services;
    services.scene = &scene;
    Ref<TransportType> type(new TransportType("truck"));
    Ref<Transport> truck(new Transport(type.GetRef()));
    Ref<Person> driver(new Person());
    if (c.driver > 0) {
      AIBrain* brain = new AIBrain(driver.GetRef());
      brain->SetAnyPlayer(c.driver == 2);
      driver->SetBrain(brain);
      truck->SetDriver(driver.GetRef());
    }
    truck->SetPilotLight(c.before);
    truck->SimulatePilotLight();
    EXPECT_EQ(truck->GetPilotLight(), c.after);
  }
}

// At midnight an AI driver lights up unless his unit moves in STEALTH: then the light stays off,
// and one left on goes out (the class wishes it off).
TEST(TransportPilotLight, AStealthyDriverKeepsTheLightOffInTheDark) {
  MidnightScene midnight;
  const struct {
    int combatMode;
    bool before, after;
  } cases[] = {{AIBrain::kCombatAware, false, true},
               {AIBrain::kCombatCombat, false, true},
               {AIBrain::kCombatStealth, false, false},
               {AIBrain::kCombatStealth, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.combatMode << " " << c.before);
    Ref<TransportType> type(new TransportType("truck"));
    Ref<Transport> truck(new Transport(type.GetRef()));
    Ref<Person> driver(new Person());
    auto* brain = new AIBrain(driver.GetRef());
    brain->SetCombatMode(c.combatMode);
    driver->SetBrain(brain);
    truck->SetDriver(driver.GetRef());
    truck->SetPilotLight(c.before);
    truck->SimulatePilotLight();
    EXPECT_EQ(truck->GetPilotLight(), c.after);
  }
}

class PilotLightRecorder : public INetworkManager {
public:
  void AskForPilotLight(Entity*, bool on) override { asked.push_back(on); }
  std::vector<bool> asked;
};

// Another machine's vehicle sets its light here too and asks its owner, only when it changed;
// a vehicle of this machine asks nobody.
TEST(TransportPilotLight, ARemoteVehiclesOwnerIsAskedWhenTheLightChanges) {
  Scene scene;
  auto* light = new SunMoonLight();
  scene.SetSunMoonLight(light);
  SceneServices services;
  services.scene = &scene;
  PilotLightRecorder recorder;
  INetworkManager* previous = SetNetworkManager(&recorder);
  Ref<TransportType> type(new TransportType("truck"));
  Ref<Transport> truck(new Transport(type.GetRef()));
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  truck->SetDriver(driver.GetRef());
  const struct {
    bool local;
    float timeOfDay;
    bool light;
    std::vector<bool> asked;
  } steps[] = {
      {true, 0.0f, true, {}},           // local: nobody to ask
      {false, 0.0f, true, {}},          // unchanged
      {false, 0.5f, false, {false}},    // put out by day: the owner is asked
      {false, 0.0f, true, {false, true}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.asked.size());
    light->Recalculate(2026, 0.5f, s.timeOfDay);
    truck->SetLocal(s.local);
    truck->SimulatePilotLight();
    EXPECT_EQ(truck->GetPilotLight(), s.light);
    EXPECT_EQ(recorder.asked, s.asked);
  }
  SetNetworkManager(previous);
}

// The light goes on once the darkness exceeds 0.2 + 0.6 r, r drawn from the shared generator
// when the vehicle is made: at one dusk darkness, a vehicle whose 0.2 + 0.6 r lies just below it
// lights up and one whose value lies just above does not.
TEST(TransportPilotLight, TheDarknessThresholdIsDrawnAtCreation) {
  const uint32_t savedSeed = GRandGen.GetSeed();
  Scene scene;
  auto* light = new SunMoonLight();
  scene.SetSunMoonLight(light);
  // A dusk whose darkness is well inside (0.2, 0.8) and away from the middle.
  float darkness = 0.0f;
  for (float t = 0.70f; t < 0.90f && !(darkness > 0.3f && darkness < 0.75f && std::fabs(darkness - 0.5f) > 0.05f);
       t += 0.0005f) {
    light->Recalculate(2026, 0.5f, t);
    darkness = light->GetDarkness();
  }
  ASSERT_GT(darkness, 0.3f);
  ASSERT_LT(darkness, 0.75f);
  SceneServices services;
  services.scene = &scene;
  // Vehicles whose threshold lies within 0.01 below and above the darkness.
  Ref<TransportType> type(new TransportType("truck"));
  Ref<Transport> below, above;
  for (uint32_t seed = 1; seed < 20000 && (!below || !above); seed++) {
    GRandGen.SetSeed(seed * 7919u);
    Ref<Transport> truck(new Transport(type.GetRef()));
    const float threshold = 0.2f + 0.6f * truck->PilotLightThreshold();
    if (!below && threshold < darkness && threshold > darkness - 0.01f) below = truck;
    if (!above && threshold > darkness && threshold < darkness + 0.01f) above = truck;
  }
  ASSERT_TRUE(below && above) << darkness << " " << (below ? 1 : 0) << (above ? 1 : 0);
  for (const auto& [truck, on] : {std::pair{below, true}, std::pair{above, false}}) {
    SCOPED_TRACE(on);
    const float drawn = truck->PilotLightThreshold();
    Ref<Person> driver(new Person());
    driver->SetBrain(new AIBrain(driver.GetRef()));
    truck->SetDriver(driver.GetRef());
    truck->SimulatePilotLight();
    EXPECT_EQ(truck->GetPilotLight(), on);
    EXPECT_EQ(truck->PilotLightThreshold(), drawn) << "kept from creation";
  }
  GRandGen.SetSeed(savedSeed);
}

// The commander's seat decides: in a turret, however deep or far along the tree, he lights up in
// the dark; riding in the back he leaves the light as it is.
TEST(TransportPilotLight, ACommanderInATurretLightsUpAndOneInTheBackLeavesTheLight) {
  MidnightScene midnight;
  const struct {
    const char* what;
    int topLevel, depth;  // plain turrets side by side, then stacked on the last
    bool inCargo;
    bool after;
  } cases[] = {{"in a turret's turret's turret", 1, 2, false, true},
               {"in the eleventh turret", 10, 0, false, true},
               {"in the back of a vehicle with many turrets", 10, 0, true, false},
               {"in the back", 1, 0, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type(new TransportType("truck"));
    type->transportSoldier = 1;
    for (int i = 0; i < c.topLevel; i++) type->turretTypes.push_back(Ref<TurretType>(new TurretType(false)));
    std::vector<Ref<TurretType>>* level = &type->turretTypes.back()->turrets;
    for (int i = 0; i < c.depth; i++) {
      level->push_back(Ref<TurretType>(new TurretType(false)));
      level = &level->back()->turrets;
    }
    Ref<TurretType> cupola(new TurretType(false));
    cupola->commanding = 1.0f;
    level->push_back(cupola);
    Ref<Transport> truck(new Transport(type.GetRef()));
    Ref<Person> commander(new Person());
    commander->SetBrain(new AIBrain(commander.GetRef()));
    if (c.inCargo) {
      truck->GetInCargo(commander.GetRef(), false, 0);
    } else {
      Turret* seat = FindTurretIf(truck->Turrets(), [&](const Turret& t) { return t.GetType() == cupola.GetRef(); });
      ASSERT_NE(seat, nullptr);
      truck->GetInTurret(seat, commander.GetRef(), false);
    }
    ASSERT_EQ(truck->EffectiveCommanderBrain(), commander->GetBrain());
    truck->SetPilotLight(false);
    truck->SimulatePilotLight();
    EXPECT_EQ(truck->GetPilotLight(), c.after);
  }
}

}  // namespace transport_pilot_light_test
