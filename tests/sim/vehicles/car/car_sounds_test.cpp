// The car's sounds: the horn of its own slots, the gear change, the launcher, and the crash its
// contact phase reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/sound_lists.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// A network that records the sounds announced to the other machines.
class SoundNetwork : public INetworkManager {
public:
  void PlaySound(Entity* source, const RStringCT& name, const Vector3&, float, float, float, AbstractWave*) override {
    announced.push_back(name.CStr());
  }
  std::vector<std::string> announced;
};

SoundPars Pars(const char* name) {
  SoundPars s;
  s.name = RStringCT(name);
  s.vol = 1.0f;
  s.freq = 1.0f;
  s.distance = 100.0f;
  return s;
}

class CarSounds : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = new CarType("Car");
    car_ = new Car(type_.GetRef(), 0, 1);
    previous_ = SetNetworkManager(&network_);
  }
  void TearDown() override {
    for (Ref<AbstractWave>* w : {&car_->hornWave, &car_->launcherWave, &car_->gearSoundWave}) {
      if (*w) (*w)->Stop();
    }
    SetNetworkManager(previous_);
  }
  CarVisualState& State() { return static_cast<CarVisualState&>(car_->CurrentState()); }

  SoundNetwork network_;
  INetworkManager* previous_ = nullptr;
  Ref<CarType> type_;
  Ref<Car> car_;
};

TEST_F(CarSounds, TheHornSoundsOnceAtATimeAndIsAnnounced) {
  WeaponsState weapons;
  weapons.magazineSlots.resize(2);
  Ref<WeaponModeType> mode(new WeaponModeType("Horn"));
  SoundProbab horn;
  static_cast<SoundPars&>(horn) = Pars("truckhorn.wss");
  horn.probability = 1.0f;
  mode->soundBegin.Add(horn);
  weapons.magazineSlots[0].weaponMode = mode;
  TurretContext context;
  context.weapons = &weapons;
  SoundScene& scene = GetSoundScene();
  const int before = scene.AddedSoundCount();

  EXPECT_TRUE(car_->FireWeapon(context, 0, nullptr));
  ASSERT_TRUE(car_->hornWave);
  EXPECT_STREQ(car_->hornWave->Name().CStr(), "truckhorn.wss");
  EXPECT_EQ(network_.announced, std::vector<std::string>{"truckhorn.wss"});
  EXPECT_FALSE(car_->FireWeapon(context, 0, nullptr)) << "a second horn while the first sounds";
  EXPECT_EQ(scene.AddedSoundCount(), before + 1);
  // The horn keeps with the car as it moves.
  car_->SetPosition(Vector3(10, 0, 5));
  car_->Sound(false, 0.1f);
  EXPECT_EQ(car_->hornWave->Position().x, 10.0f);
  car_->hornWave->Stop();
  EXPECT_TRUE(car_->FireWeapon(context, 0, nullptr));
  EXPECT_EQ(scene.AddedSoundCount(), before + 2);
  car_->hornWave->Stop();
  // A slot without a sound plays nothing but is not refused; a slot outside the list is.
  EXPECT_TRUE(car_->FireWeapon(context, 1, nullptr));
  EXPECT_FALSE(car_->FireWeapon(context, 2, nullptr));
  EXPECT_EQ(scene.AddedSoundCount(), before + 2);
  EXPECT_EQ(network_.announced.size(), 2u);
}

TEST_F(CarSounds, AGearChangeAndTheLauncherPlayTheirSounds) {
  type_->gearSound = Pars("gear.wss");
  type_->scudSoundElevate = Pars("raise.wss");
  type_->scudSound = Pars("launch.wss");
  car_->gearChanged = true;
  car_->Sound(false, 0.1f);
  EXPECT_FALSE(car_->gearChanged);
  ASSERT_TRUE(car_->gearSoundWave);
  EXPECT_STREQ(car_->gearSoundWave->Name().CStr(), "gear.wss");
  // Another change waits while the gear sound plays.
  car_->gearChanged = true;
  car_->Sound(false, 0.1f);
  EXPECT_TRUE(car_->gearChanged);

  // The launcher by its state: rising, between (silent), firing, lowered.
  struct Case {
    float state;
    const char* sound;
  };
  const Case cases[] = {{1.5f, "raise.wss"}, {2.5f, nullptr}, {3.2f, "launch.wss"}, {0.0f, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    State().scudState = c.state;
    car_->Sound(false, 0.1f);
    if (!c.sound) {
      EXPECT_FALSE(car_->launcherWave);
      continue;
    }
    ASSERT_TRUE(car_->launcherWave);
    EXPECT_STREQ(car_->launcherWave->Name().CStr(), c.sound);
  }
}

TEST(CarCrash, TheLoudestOfScrapeObjectImpulseAndWaterNamesTheCrash) {
  struct Case {
    float scrape, impulse, water;
    bool objects;
    int trees, buildings, engines;
    int kind;
    float volume;
  };
  const Case cases[] = {
      {5, 2, 1, false, 0, 0, 0, 1, 0.5f},    // scraping the ground
      {5, 2, 30, false, 0, 0, 0, 2, 1.0f},   // a splash louder than the scrape
      {1, 4, 0, false, 0, 0, 0, 3, 0.4f},    // an object, no kinds counted
      {1, 4, 0, true, 2, 1, 0, 4, 0.4f},     // mostly trees
      {1, 4, 0, true, 1, 2, 0, 5, 0.4f},     // mostly buildings
      {1, 4, 0, true, 2, 0, 2, 6, 0.4f},     // as many engines as trees
      {1, 4, 0, true, 0, 0, 0, 0, 0.0f},     // objects of no counted kind
      {0.05f, 0, 0, false, 0, 0, 0, 0, 0.0f},  // too quiet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Car::Crash crash = Car::CrashOf(c.scrape, c.impulse, c.water, c.objects, c.trees, c.buildings, c.engines);
    EXPECT_EQ(crash.kind, c.kind);
    EXPECT_FLOAT_EQ(crash.volume, c.volume);
  }
}

}  // namespace

namespace {

TEST_F(CarSounds, TheEngineAndTheMovementSoundFollowRpmThrustAndSpeed) {
  type_->maxSpeed = 90.0f;  // 25 m/s
  car_->Sound(false, 0.0f);  // draws the car's sound randomizer
  ASSERT_GT(car_->SoundRandomizer(), 0.0f);
  const float p = car_->SoundRandomizer() * 0.05f + 0.95f;
  State().rpm = 1.0f;
  car_->thrust = -0.6f;
  float frequency = 0.0f, volume = 0.0f;
  car_->EngineSoundFactors(frequency, volume);
  EXPECT_NEAR(frequency, p * 1.2f, 1e-5f);
  EXPECT_NEAR(volume, 0.8f, 1e-6f);
  car_->SetSpeed(Vector3(0, 0, 5.0f));
  car_->MovementSoundParams(frequency, volume);
  EXPECT_EQ(frequency, 1.0f);
  EXPECT_NEAR(volume, 0.04f, 1e-5f);
  // The crew feel the engine, and the car's speed share.
  float record[4] = {};
  car_->GetVibrations(record);
  EXPECT_NEAR(record[0], p * 1.2f * 50.0f, 1e-3f);
  EXPECT_NEAR(record[1], 0.8f * 0.09f, 1e-5f);
  EXPECT_NEAR(record[2], 5.0f * 1.5f / 25.0f + 0.3f, 1e-4f);
  EXPECT_EQ(record[3], 0.3f);
}

}  // namespace
