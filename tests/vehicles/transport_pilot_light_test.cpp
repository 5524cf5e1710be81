// The pilot light of a vehicle whose crew the AI commands: on at night, off by day; a player's
// vehicle and an empty one keep theirs.

#include <gtest/gtest.h>

#include "ai/ai_brain.hpp"
#include "entity/entity_services.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"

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

}  // namespace transport_pilot_light_test
