// A transport's sounds as the sound scene records them: where a new start or stop sound begins
// in its length, the sound for the listener's place, the end of a wave reaching its holder
// through the scene, the alarm's loop, the type's sound groups driven by the sound inputs, the
// listener's place inside or outside, the commander's warnings, crashes, the servos and the
// release of it all.

#include <gtest/gtest.h>

#include <string>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "entity/entity_services.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace transport_sounds_test {

SoundPars Sound(const char* name, float volume = 1.0f) {
  SoundPars pars;
  pars.name = name;
  pars.vol = volume;
  pars.freq = 1.0f;
  pars.distance = 100.0f;
  return pars;
}

class TransportSounds : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = new TransportType("TestSoundVehicle");
    type_->soundEngineOnExt = Sound("engine_start_ext.wav");
    type_->soundEngineOnInt = Sound("engine_start_int.wav");
    type_->soundEngineOffExt = Sound("engine_stop_ext.wav");
    type_->soundEngineOffInt = Sound("engine_stop_int.wav");
    type_->insideSoundCoef = 0.5f;
    vehicle_ = new Transport(type_.GetRef());
    holder_ = new StartStopHolder();
  }
  // The name of the latest wave the scene started.
  static std::string Latest() {
    const auto& shots = GetSoundScene().OneShots();
    return shots.empty() ? std::string() : std::string(shots.back()->Name().CStr());
  }
  Ref<TransportType> type_;
  Ref<Transport> vehicle_;
  Ref<StartStopHolder> holder_;
};

// The first update only notes the state. Switching the engine starts the new state's sound
// from 1 - f of its length (f played of the one before, all of it without one); moving inside
// while it plays carries it on at f in the inside sound, at the inside volume.
TEST_F(TransportSounds, StartAndStopSoundsPickUpWhereTheLastLeftOff) {
  const size_t before = GetSoundScene().OneShots().size();
  holder_->Update(*vehicle_, true, false);
  EXPECT_EQ(GetSoundScene().OneShots().size(), before);

  holder_->Update(*vehicle_, false, false);
  ASSERT_TRUE(holder_->wave);
  EXPECT_EQ(Latest(), "engine_start_ext.wav");
  EXPECT_FLOAT_EQ(holder_->wave->PlayedFraction(), 0.0f);
  EXPECT_TRUE(holder_->playing);

  // Off 0.3 of the way through the start sound: the stop sound from 0.7.
  Ref<AbstractWave> start = holder_->wave;
  start->SetPlayedFraction(0.3f);
  holder_->Update(*vehicle_, true, false);
  EXPECT_EQ(Latest(), "engine_stop_ext.wav");
  EXPECT_FLOAT_EQ(holder_->wave->PlayedFraction(), 0.7f);
  EXPECT_TRUE(start->IsTerminated());

  // Into the vehicle 0.4 of the way through: the inside stop sound from 0.4, at half volume.
  holder_->wave->SetPlayedFraction(0.4f);
  holder_->Update(*vehicle_, true, true);
  EXPECT_EQ(Latest(), "engine_stop_int.wav");
  EXPECT_FLOAT_EQ(holder_->wave->PlayedFraction(), 0.4f);
  EXPECT_FLOAT_EQ(holder_->wave->Volume(), 0.5f);
  EXPECT_FALSE(holder_->wave->IsPositional());

  // The end of the wave reaches the holder when the scene runs its calls; the holder then lets
  // it go, and moving out again plays nothing (nothing is playing).
  holder_->wave->Stop();
  EXPECT_TRUE(holder_->playing);
  GetSoundScene().RunEndCallbacks();
  EXPECT_FALSE(holder_->playing);
  EXPECT_TRUE(holder_->finished);
  const size_t played = GetSoundScene().OneShots().size();
  holder_->Update(*vehicle_, true, false);
  EXPECT_FALSE(holder_->wave);
  EXPECT_EQ(GetSoundScene().OneShots().size(), played);
}

// A sound without a file name (or too quiet to hear) plays nothing.
TEST_F(TransportSounds, AnEmptyStartSoundPlaysNothing) {
  type_->soundEngineOnExt = Sound("");
  holder_->Update(*vehicle_, true, false);
  const size_t before = GetSoundScene().OneShots().size();
  holder_->Update(*vehicle_, false, false);
  EXPECT_EQ(GetSoundScene().OneShots().size(), before);
  EXPECT_FALSE(holder_->wave);
  type_->soundEngineOnExt = Sound("engine_start_ext.wav", 0.0005f);
  holder_->Update(*vehicle_, true, false);
  holder_->Update(*vehicle_, false, false);
  EXPECT_NE(Latest(), "engine_start_ext.wav");
}

// The alarm loops while it is on, following the vehicle, and goes when it is off.
TEST_F(TransportSounds, TheDamageAlarmLoopsWhileItIsOn) {
  type_->soundDammage = Sound("damage_alarm.wav", 0.8f);
  vehicle_->damageAlarm = true;
  vehicle_->SetTransform(Matrix4P(M3Identity, Vector3(5, 0, 7)));
  vehicle_->Sound(false, 0.1f);
  ASSERT_TRUE(vehicle_->damageSound);
  Ref<AbstractWave> alarm = vehicle_->damageSound;
  EXPECT_TRUE(alarm->IsLooped());
  EXPECT_EQ(std::string(alarm->Name().CStr()), "damage_alarm.wav");
  EXPECT_FLOAT_EQ(alarm->Volume(), 0.8f);
  vehicle_->SetTransform(Matrix4P(M3Identity, Vector3(6, 0, 7)));
  vehicle_->Sound(false, 0.1f);
  EXPECT_EQ(vehicle_->damageSound, alarm);
  EXPECT_FLOAT_EQ(alarm->Position().x, 6.0f);
  vehicle_->damageAlarm = false;
  vehicle_->Sound(false, 0.1f);
  EXPECT_FALSE(vehicle_->damageSound);
  EXPECT_TRUE(alarm->IsTerminated());
}

// The view as the sounds ask for it: the camera's vehicle and person, the blend between view
// modes and the world's damping.
class SoundViewServices : public ArmedViewServices {
public:
  SoundViewServices() : previous_(SetArmedViewServices(this)) {}
  ~SoundViewServices() override { SetArmedViewServices(previous_); }
  const Object* CameraVehicle() const override { return vehicle; }
  const Entity* PlayerPerson() const override { return person; }
  int ViewMode() const override { return current; }
  void ViewModeBlend(int& p, int& c, float& b) const override {
    p = previous;
    c = current;
    b = blend;
  }
  void SoundObstruction(const Object*, bool, float& obstruction, float& occlusion) const override {
    obstruction = worldObstruction;
    occlusion = worldOcclusion;
  }
  const Object* vehicle = nullptr;
  const Entity* person = nullptr;
  int previous = 2, current = 2;
  float blend = 1.0f;
  float worldObstruction = 1.0f, worldOcclusion = 1.0f;

private:
  ArmedViewServices* previous_;
};

// The simulation clock, set by the test.
class SoundClock : public EntityServices {
public:
  SoundClock() : previous_(SetEntityServices(this)) {}
  ~SoundClock() override { SetEntityServices(previous_); }
  int64_t SimulationTimeMs() const override { return now; }
  int64_t now = 100000;

private:
  EntityServices* previous_;
};

Ref<Person> Crewman() {
  Ref<Person> person(new Person());
  person->SetBrain(new AIBrain(person.GetRef()));
  return person;
}

SoundParsEx Loop(const char* name, float volume, const char* frequencyFormula, const char* volumeFormula) {
  SoundParsEx loop;
  static_cast<SoundPars&>(loop) = Sound(name, volume);
  // An empty text leaves the formula out.
  if (*frequencyFormula) {
    EXPECT_TRUE(loop.frequencyExpression.Compile(frequencyFormula, kVehicleSoundInputs, kVehicleSoundInputCount));
  }
  EXPECT_TRUE(loop.volumeExpression.Compile(volumeFormula, kVehicleSoundInputs, kVehicleSoundInputCount));
  return loop;
}

class TransportSoundStep : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = new TransportType("TestSoundStepVehicle");
    type_->_fuelCapacity = 100.0f;
    type_->insideSoundCoef = 0.5f;
    vehicle_ = new Transport(type_.GetRef());
    Listen(Vector3(0, 0, 10));
  }
  void TearDown() override {
    if (vehicle_) vehicle_->UnloadSounds();
    Listen(Vector3(0, 0, 0));
  }
  static void Listen(const Vector3& at) {
    GetSoundSystem()->SetListener(at, Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
  }
  TransportVisualState& State() { return *DynCast<TransportVisualState>(vehicle_->GetVisualState()); }
  // Shows a change of the hatches to the drawn state.
  void Hatches(float driver, float turret) {
    State().driverHidden = driver;
    if (!State().turrets.empty()) State().turrets[0].crewHidden = turret;
    vehicle_->UpdateRenderVisualState();
  }
  static size_t OneShotCount() { return GetSoundScene().OneShots().size(); }

  SoundViewServices view_;
  SoundClock clock_;
  Ref<TransportType> type_;
  Ref<Transport> vehicle_;
};

// Each group of the type gets its holder; a loop plays at its formulas' values times its own
// volume and frequency, "speed" negative when the vehicle backs, and stops when its volume falls
// to nothing. An event sounds once as its value passes the limit, and again after it fell back.
TEST_F(TransportSoundStep, TheTypesGroupsPlayByTheSoundInputs) {
  type_->sounds.push_back(SubmixGroup{SubmixKey(0.5f), {}});
  type_->sounds[0].sounds.push_back(Loop("engine.wav", 0.5f, "0.8 + 0.01 * speed", "engineOn"));
  type_->sounds.push_back(SubmixGroup{SubmixKey(0.1f), {}});
  type_->sounds[1].sounds.push_back(Loop("water.wav", 0.1f, "", "water"));
  SoundEventPars splash;
  static_cast<SoundPars&>(splash) = Sound("bump.wav", 0.7f);
  splash.limit = 5.0f;
  ASSERT_TRUE(splash.expression.Compile("speed", kVehicleSoundInputs, kVehicleSoundInputCount));
  type_->soundEvents.push_back(SubmixEventGroup{SubmixKey(0.7f), {}});
  type_->soundEvents[0].sounds.push_back(std::move(splash));

  vehicle_->EngineOn();
  ASSERT_TRUE(vehicle_->IsEngineOn());
  vehicle_->SetSpeed(Vector3(0, 0, 10));
  vehicle_->Sound(false, 0.1f);
  ASSERT_EQ(vehicle_->soundSets.size(), 2u);
  ASSERT_EQ(vehicle_->soundEventSets.size(), 1u);
  AbstractWave* engine = vehicle_->soundSets[0]->GetWave(0);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(std::string(engine->Name().CStr()), "engine.wav");
  EXPECT_TRUE(engine->IsLooped());
  EXPECT_FLOAT_EQ(engine->Volume(), 0.5f);
  EXPECT_FLOAT_EQ(engine->Frequency(), 0.9f);
  // Out of the water: no water loop.
  EXPECT_EQ(vehicle_->soundSets[1]->GetWave(0), nullptr);
  AbstractWave* bump = vehicle_->soundEventSets[0]->GetWave(0);
  ASSERT_NE(bump, nullptr);
  EXPECT_EQ(std::string(bump->Name().CStr()), "bump.wav");

  // Held past the limit, the event does not sound again, not even once its wave has ended.
  const size_t shots = OneShotCount();
  bump->Stop();
  vehicle_->Sound(false, 0.1f);
  vehicle_->Sound(false, 0.1f);
  EXPECT_EQ(OneShotCount(), shots);
  // Backing: the frequency falls below 0.8 and the event falls back; forward again it sounds.
  vehicle_->SetSpeed(Vector3(0, 0, -10));
  vehicle_->Sound(false, 0.1f);
  EXPECT_FLOAT_EQ(vehicle_->soundSets[0]->GetWave(0)->Frequency(), 0.7f);
  vehicle_->SetSpeed(Vector3(0, 0, 10));
  vehicle_->Sound(false, 0.1f);
  EXPECT_EQ(OneShotCount(), shots + 1);

  // In the water the water loop plays at its own volume and frequency (no formula: 1).
  vehicle_->SetWaterContact(1);
  vehicle_->Sound(false, 0.1f);
  ASSERT_NE(vehicle_->soundSets[1]->GetWave(0), nullptr);
  EXPECT_FLOAT_EQ(vehicle_->soundSets[1]->GetWave(0)->Frequency(), 1.0f);

  // The engine off: its loop goes.
  vehicle_->EngineOff();
  vehicle_->Sound(false, 0.1f);
  EXPECT_TRUE(engine->IsTerminated());
  EXPECT_EQ(vehicle_->soundSets[0]->GetWave(0), nullptr);
}

// The inputs the base gives: the randomizer fixed for the vehicle, the signed speed, the engine,
// the angular speed, the listener's place and the water.
TEST_F(TransportSoundStep, TheBaseGivesItsSoundInputs) {
  float values[kVehicleSoundInputCount];
  vehicle_->Sound(false, 0.1f);
  vehicle_->GetSoundInputs(values);
  const float randomizer = values[1];
  EXPECT_GE(randomizer, 0.0f);
  EXPECT_LE(randomizer, 1.0f);
  EXPECT_FLOAT_EQ(values[2], 0.0f);
  EXPECT_FLOAT_EQ(values[4], 1.0f);
  EXPECT_FLOAT_EQ(values[5], 0.0f);
  vehicle_->EngineOn();
  vehicle_->SetSpeed(Vector3(3, 0, -4));
  vehicle_->SetWaterContact(1);
  vehicle_->Sound(false, 0.1f);
  vehicle_->GetSoundInputs(values);
  EXPECT_FLOAT_EQ(values[1], randomizer);
  EXPECT_FLOAT_EQ(values[2], -5.0f);
  EXPECT_FLOAT_EQ(values[5], 1.0f);
  EXPECT_FLOAT_EQ(values[22], 1.0f);
  for (const int zero : {0, 3, 6, 7, 19, 20, 21}) EXPECT_FLOAT_EQ(values[zero], 0.0f) << kVehicleSoundInputs[zero];
  // Moving sideways only: no forward component, speed 0.
  vehicle_->SetSpeed(Vector3(3, 0, 0));
  vehicle_->GetSoundInputs(values);
  EXPECT_FLOAT_EQ(values[2], 0.0f);
}

// The surface met most often under the touching contact points wins; of equal counts the first
// counted.
TEST_F(TransportSoundStep, TheSurfaceMostOftenUnderTheVehicleCounts) {
  Ref<SurfaceInfo> grass(new SurfaceInfo("grass")), road(new SurfaceInfo("road"));
  const auto points = [](std::initializer_list<std::pair<SurfaceInfo*, float>> list) {
    AutoArray<GroundContactPoint> out;
    for (const auto& [surface, under] : list) {
      GroundContactPoint& p = out.Append();
      p.surface = surface;
      p.under = under;
    }
    return out;
  };
  SurfaceInfo* g = grass.GetRef();
  SurfaceInfo* r = road.GetRef();
  vehicle_->UpdateSurfaceStatistics(points({{nullptr, 0.1f}, {r, 0.1f}, {g, 0.1f}, {r, 0.0f}}));
  EXPECT_EQ(vehicle_->SoundSurface(), r);
  vehicle_->UpdateSurfaceStatistics(points({{g, 0.1f}, {r, 0.1f}, {r, 0.1f}, {g, 0.1f}}));
  EXPECT_EQ(vehicle_->SoundSurface(), g);
  // Points above the ground touch nothing.
  vehicle_->UpdateSurfaceStatistics(points({{g, 0.1f}, {r, -0.1f}, {r, -0.2f}}));
  EXPECT_EQ(vehicle_->SoundSurface(), g);
  vehicle_->UpdateSurfaceStatistics(points({{nullptr, 0.1f}, {r, -0.1f}}));
  EXPECT_EQ(vehicle_->SoundSurface(), nullptr);
}

// Who sits enclosed: the driver and a gunner while turned in (always when the type does not hide
// its crew), never a gunner his turret shows from outside, cargo always, nobody else.
TEST_F(TransportSoundStep, EnclosedListenersByTheirSeat) {
  type_->transportSoldier = 1;
  Ref<TurretType> gun(new TurretType(true));
  Turret* turret = vehicle_->AddTurret(gun.GetRef());
  State().turrets.resize(1);
  Ref<Person> driver = Crewman(), gunner = Crewman(), rider = Crewman(), stranger = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  turret->SetGunner(gunner.GetRef());
  vehicle_->AddCargo(rider.GetRef());
  const struct {
    const char* what;
    const Entity* person;
    bool hides;
    float hatch;  // driver's and turret's hidden factor
    bool external;
    bool enclosed;
  } cases[] = {
      {"driver turned in", driver.GetRef(), true, 1, false, true},
      {"driver turned out", driver.GetRef(), true, 0, false, false},
      {"driver, crew never hidden", driver.GetRef(), false, 0, false, true},
      {"gunner turned in", gunner.GetRef(), true, 1, false, true},
      {"gunner turned out", gunner.GetRef(), true, 0, false, false},
      {"gunner, crew never hidden", gunner.GetRef(), false, 0, false, true},
      {"gunner shown outside", gunner.GetRef(), false, 1, true, false},
      {"cargo", rider.GetRef(), true, 0, false, true},
      {"not aboard", stranger.GetRef(), false, 1, false, false},
      {"nobody", nullptr, false, 1, false, false},
  };
  for (const auto& c : cases) {
    type_->hideProxyInCombat = c.hides;
    gun->viewGunnerInExternal = c.external;
    Hatches(c.hatch, c.hatch);
    EXPECT_EQ(vehicle_->IsInsideHull(c.person), c.enclosed) << c.what;
  }
}

// A gunner on a turret mounted on another turret is enclosed by his own turret's hatch: the seat is
// found down the tree, past a first turret that holds nobody.
TEST_F(TransportSoundStep, ANestedGunnerIsEnclosedByHisOwnHatch) {
  type_->hideProxyInCombat = true;
  Ref<TurretType> gun(new TurretType(true)), mount(new TurretType(false)), cupola(new TurretType(false));
  vehicle_->AddTurret(gun.GetRef());
  Turret* nested = vehicle_->AddTurret(mount.GetRef())->AddTurret(cupola.GetRef());
  State().turrets.resize(2);
  State().turrets[1].turrets.resize(1);
  Ref<Person> spotter = Crewman();
  nested->SetGunner(spotter.GetRef());
  for (const float hatch : {0.0f, 1.0f}) {
    // The other turrets' hatches stand the other way.
    State().turrets[0].crewHidden = State().turrets[1].crewHidden = 1.0f - hatch;
    State().turrets[1].turrets[0].crewHidden = hatch;
    vehicle_->UpdateRenderVisualState();
    EXPECT_EQ(vehicle_->IsInsideHull(spotter.GetRef()), hatch > 0.5f) << "hatch " << hatch;
  }
}

// The listener's place ("camPos"): 1 unless the camera is on this vehicle with its person
// enclosed; then 0 in the internal and optics views, 1 outside, and the blend while the camera
// passes between an inside view and the external one.
TEST_F(TransportSoundStep, TheListenersPlaceFollowsTheCamerasBlend) {
  type_->hideProxyInCombat = true;
  Ref<Person> driver = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  Ref<Transport> other(new Transport(type_.GetRef()));
  view_.person = driver.GetRef();
  const struct {
    const char* what;
    const Object* camera;
    float hatch;
    int previous, current;
    float blend, want;
  } cases[] = {
      {"another vehicle's camera", other.GetRef(), 1, 0, 0, 1, 1},
      {"internal", vehicle_.GetRef(), 1, 0, 0, 1, 0},
      {"optics", vehicle_.GetRef(), 1, 1, 1, 1, 0},
      {"internal to optics", vehicle_.GetRef(), 1, 0, 1, 0.5f, 0},
      {"external", vehicle_.GetRef(), 1, 2, 2, 1, 1},
      {"internal to external at 0.3", vehicle_.GetRef(), 1, 0, 2, 0.3f, 0.3f},
      {"external to optics at 0.3", vehicle_.GetRef(), 1, 2, 1, 0.3f, 0.7f},
      {"group", vehicle_.GetRef(), 1, 3, 3, 1, 1},
      {"internal, turned out", vehicle_.GetRef(), 0, 0, 0, 1, 1},
  };
  for (const auto& c : cases) {
    view_.vehicle = c.camera;
    view_.previous = c.previous;
    view_.current = c.current;
    view_.blend = c.blend;
    Hatches(c.hatch, c.hatch);
    EXPECT_FLOAT_EQ(vehicle_->CameraOutsideValue(), c.want) << c.what;
  }
}

// Heard from outside a sound takes the world's damping and its place; heard inside it is undamped
// and the inside variants play: the truck's outside loop at full volume outside, its inside loop
// only inside.
TEST_F(TransportSoundStep, InsideTheListenerHearsTheInsideVariantsUndamped) {
  type_->sounds.push_back(SubmixGroup{SubmixKey(0.5f), {}});
  type_->sounds[0].sounds.push_back(Loop("outside.wav", 0.5f, "1", "camPos"));
  type_->sounds.push_back(SubmixGroup{SubmixKey(0.2f), {}});
  type_->sounds[1].sounds.push_back(Loop("inside.wav", 0.2f, "1", "1 - camPos"));
  Ref<Person> driver = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  view_.person = driver.GetRef();
  view_.vehicle = vehicle_.GetRef();
  view_.worldObstruction = 0.5f;
  view_.worldOcclusion = 0.25f;

  vehicle_->Sound(true, 0.1f);
  AbstractWave* outside = vehicle_->soundSets[0]->GetWave(0);
  ASSERT_NE(outside, nullptr);
  EXPECT_FLOAT_EQ(outside->Obstruction(), 0.5f);
  EXPECT_FLOAT_EQ(outside->Occlusion(), 0.25f);
  EXPECT_EQ(vehicle_->soundSets[1]->GetWave(0), nullptr);

  view_.previous = view_.current = 0;
  vehicle_->Sound(true, 0.1f);
  EXPECT_TRUE(outside->IsTerminated());
  AbstractWave* inside = vehicle_->soundSets[1]->GetWave(0);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(std::string(inside->Name().CStr()), "inside.wav");
  EXPECT_FLOAT_EQ(inside->Obstruction(), 1.0f);
  EXPECT_FLOAT_EQ(inside->Occlusion(), 1.0f);
}

// A shot of the vehicle's weapon sounds in 3-D unless the camera is inside the vehicle, where it
// plays as an interior sound; a continuous sound that plays on follows the listener's place.
TEST_F(TransportSoundStep, TheFireSoundIsInteriorOnlyFromInsideTheVehicle) {
  Ref<MagazineType> magazineType(new MagazineType("TestSoundMag", 100));
  magazineType->ammo = new AmmoType("TestSoundAmmo");
  magazineType->ammo->simulation = AmmoShotBullet;
  Ref<WeaponModeType> mode(new WeaponModeType("Single"));
  SoundProbab shot;
  static_cast<SoundPars&>(shot) = transport_sounds_test::Sound("gun.wss");
  shot.probability = 1.0f;
  mode->soundBegin.Add(shot);
  Ref<MuzzleType> muzzle(new MuzzleType("TestSoundMuzzle"));
  muzzle->modes.Add(mode);
  muzzle->magazines.Add(magazineType);
  Ref<WeaponType> weapon(new WeaponType("TestSoundGun"));
  weapon->muzzles.Add(muzzle);
  WeaponsState& weapons = vehicle_->GetWeapons();
  Ref<Magazine> magazine(new Magazine(magazineType.GetRef()));
  magazine->SetAmmo(100);
  weapons.AddMagazine(nullptr, magazine.GetRef(), false);
  weapons.AddWeapon(nullptr, weapon.GetRef(), true, false);
  ASSERT_EQ(weapons.magazineSlots[0].magazine.GetRef(), magazine.GetRef());
  TurretContext context;
  context.weapons = &weapons;
  Ref<Person> driver = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  view_.person = driver.GetRef();
  Ref<Transport> other(new Transport(type_.GetRef()));
  auto fire = [&](const Object* camera, int viewMode) -> AbstractWave* {
    view_.vehicle = camera;
    view_.previous = view_.current = viewMode;
    clock_.now += 100;
    EXPECT_TRUE(vehicle_->OnWeaponFired(context, 0, nullptr));
    return weapons.shotSounds.empty() ? nullptr : weapons.shotSounds[0].GetRef();
  };

  const struct {
    const char* what;
    const Object* camera;
    int viewMode;
    bool positional;
  } cases[] = {
      {"external view", vehicle_.GetRef(), 2, true},
      {"internal view", vehicle_.GetRef(), 0, false},
      {"optics", vehicle_.GetRef(), 1, false},
      {"another vehicle's internal view", other.GetRef(), 0, true},
  };
  for (const auto& c : cases) {
    const AbstractWave* wave = fire(c.camera, c.viewMode);
    ASSERT_NE(wave, nullptr) << c.what;
    EXPECT_EQ(wave->IsPositional(), c.positional) << c.what;
  }

  mode->soundContinuous = true;
  AbstractWave* playing = fire(vehicle_.GetRef(), 2);
  ASSERT_NE(playing, nullptr);
  EXPECT_TRUE(playing->IsPositional());
  EXPECT_EQ(fire(vehicle_.GetRef(), 0), playing);
  EXPECT_FALSE(playing->IsPositional());

  // The vehicle's sound step takes its weapons' sounds along as it drives on.
  const Vector3 on(40.0f, 0.0f, 25.0f);
  vehicle_->SetPosition(on);
  vehicle_->Sound(false, 0.1f);
  EXPECT_LT((playing->Position() - vehicle_->GetWeaponWorldPosition(context, 0)).SquareSize(), 1e-6f);
  EXPECT_LT((playing->Position() - on).SquareSize(), 100.0f);
  vehicle_->UnloadSounds();
}

// The commander hears the missile warning, or the lock warning for a lock; nobody else does, and
// it goes when the threat goes.
TEST_F(TransportSoundStep, TheCommanderHearsTheThreatWarnings) {
  type_->_sounds[13] = Sound("locked.wav", 0.3f);
  type_->_sounds[14] = Sound("missile.wav", 0.3f);
  Ref<Person> driver = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  vehicle_->SetEffectiveCommander(driver.GetRef());
  view_.person = driver.GetRef();

  vehicle_->warningState = 3;
  vehicle_->Sound(false, 0.1f);
  ASSERT_TRUE(vehicle_->warningSound);
  Ref<AbstractWave> missile = vehicle_->warningSound;
  EXPECT_EQ(std::string(missile->Name().CStr()), "missile.wav");
  EXPECT_FLOAT_EQ(missile->Volume(), 1.0f);
  vehicle_->warningState = 0;
  vehicle_->Sound(false, 0.1f);
  EXPECT_FALSE(vehicle_->warningSound);
  EXPECT_TRUE(missile->IsTerminated());

  vehicle_->warningState = 1;
  vehicle_->Sound(false, 0.1f);
  ASSERT_TRUE(vehicle_->warningSound);
  EXPECT_EQ(std::string(vehicle_->warningSound->Name().CStr()), "locked.wav");
  // The camera on someone else: silence.
  Ref<Person> other = Crewman();
  view_.person = other.GetRef();
  vehicle_->Sound(false, 0.1f);
  EXPECT_FALSE(vehicle_->warningSound);
}

// The per-frame step sets the warning from the threat lists: a missile before a lock.
TEST_F(TransportSoundStep, TheStepSetsTheWarningFromTheThreats) {
  type_->_lockDetectionSystem = 1;
  type_->_incommingMisslieDetectionSystem = 1;
  // The locker: a tank whose gunner aims a weapon of a detected lock system.
  Ref<TransportType> theirType(new TransportType("TestLockingTank"));
  theirType->turretTypes = {new TurretType(true)};
  Ref<Transport> shooter(new Transport(theirType.GetRef()));
  Ref<Person> gunner = Crewman();
  shooter->GetInGunner(gunner.GetRef(), false);
  WeaponsState& their = shooter->Turrets()[0]->GetWeapons();
  their.magazineSlots.resize(1);
  their.magazineSlots[0].weapon = new WeaponType("TestLockingWeapon");
  their.magazineSlots[0].weapon->weaponLockSystem = 1;
  their.currentWeapon = 0;
  their.targetAimed = 1.0f;
  vehicle_->LockedBy().emplace_back(shooter.GetRef());
  vehicle_->Simulate(0.01f, 0);
  EXPECT_EQ(vehicle_->warningState, 1);
  Ref<AmmoType> seeker(new AmmoType("TestSeeker"));
  seeker->simulation = AmmoShotMissile;
  seeker->weaponLockSystem = 1;
  Ref<Entity> missile(new Entity(seeker.GetRef()));
  missile->SetDirectionAndUp(Vector3(0, 0, -1), Vector3(0, 1, 0));
  missile->SetPosition(vehicle_->Position() + Vector3(0, 0, 300));
  vehicle_->OnIncomingMissile(missile.GetRef(), shooter.GetRef());
  vehicle_->Simulate(0.01f, 0);
  EXPECT_EQ(vehicle_->warningState, 3);
  vehicle_->IncomingMissiles().clear();
  vehicle_->LockedBy().clear();
  vehicle_->Simulate(0.01f, 0);
  EXPECT_EQ(vehicle_->warningState, 0);
}

// A crash plays the sound of its kind at its strength (times the inside factor inside), at most
// one a second; kinds past 6 play nothing; a crash not played is forgotten.
TEST_F(TransportSoundStep, CrashesPlayAtMostOnceASecond) {
  type_->_sounds[3] = Sound("crash_object.wav", 0.8f);
  type_->_sounds[4] = Sound("crash_land.wav", 0.8f);
  type_->_sounds[5] = Sound("crash_water.wav", 0.8f);
  const auto latest = [] { return std::string(GetSoundScene().OneShots().back()->Name().CStr()); };
  const size_t before = OneShotCount();
  vehicle_->ReportCrash(2, 0.5f);
  vehicle_->Sound(false, 0.1f);
  ASSERT_EQ(OneShotCount(), before + 1);
  EXPECT_EQ(latest(), "crash_water.wav");
  EXPECT_FLOAT_EQ(GetSoundScene().OneShots().back()->Volume(), 0.4f);
  EXPECT_EQ(vehicle_->crashSoundKind, 0);

  clock_.now += 500;
  vehicle_->ReportCrash(1, 1.0f);
  vehicle_->Sound(false, 0.1f);
  EXPECT_EQ(OneShotCount(), before + 1);
  EXPECT_EQ(vehicle_->crashSoundKind, 0);

  clock_.now += 600;
  vehicle_->ReportCrash(7, 1.0f);
  vehicle_->Sound(false, 0.1f);
  EXPECT_EQ(OneShotCount(), before + 1);

  clock_.now += 1100;
  Ref<Person> driver = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  view_.person = driver.GetRef();
  view_.vehicle = vehicle_.GetRef();
  view_.previous = view_.current = 0;
  vehicle_->ReportCrash(3, 1.0f);
  vehicle_->Sound(true, 0.1f);
  ASSERT_EQ(OneShotCount(), before + 2);
  EXPECT_EQ(latest(), "crash_object.wav");
  EXPECT_FLOAT_EQ(GetSoundScene().OneShots().back()->Volume(), 0.4f);
}

// The vehicle is heard as far as its farthest sound carries: each kind of the type's sounds
// counts (a sound without a file does not), and so do the fire sounds of its weapons.
TEST_F(TransportSoundStep, TheHearingRangeIsTheFarthestReachOfItsSounds) {
  SoundPars far = Sound("far.wav");
  far.distance = 900.0f;
  SoundProbab farList;
  static_cast<SoundPars&>(farList) = far;
  farList.probability = 1.0f;
  const struct {
    const char* what;
    void (*make)(TransportType& type, const SoundPars& far, const SoundProbab& farList);
  } cases[] = {
      {"a loop of its groups",
       [](TransportType& t, const SoundPars& f, const SoundProbab&) {
         SubmixGroup group;
         group.sounds.push_back(SoundParsEx());
         static_cast<SoundPars&>(group.sounds.back()) = f;
         t.sounds.push_back(group);
       }},
      {"an event",
       [](TransportType& t, const SoundPars& f, const SoundProbab&) {
         SubmixEventGroup group;
         group.sounds.push_back(SoundEventPars());
         static_cast<SoundPars&>(group.sounds.back()) = f;
         t.soundEvents.push_back(group);
       }},
      {"the engine's start", [](TransportType& t, const SoundPars& f, const SoundProbab&) { t.soundEngineOnExt = f; }},
      {"the alarm", [](TransportType& t, const SoundPars& f, const SoundProbab&) { t.soundDammage = f; }},
      {"a land crash", [](TransportType& t, const SoundPars& f, const SoundProbab&) { t._sounds[4] = f; }},
      {"a wood crash", [](TransportType& t, const SoundPars&, const SoundProbab& l) { t._soundWoodCrash.Add(l); }},
      {"a servo",
       [](TransportType& t, const SoundPars& f, const SoundProbab&) {
         Ref<TurretType> turret(new TurretType(true));
         turret->soundServo = f;
         t.turretTypes.push_back(turret);
       }},
  };
  for (const auto& c : cases) {
    Ref<TransportType> type(new TransportType("TestHearingRange"));
    type->soundEngineOnInt = Sound("near.wav");
    // A sound without a file carries nowhere.
    type->soundEngineOffExt = far;
    type->soundEngineOffExt.name = "";
    EXPECT_FLOAT_EQ(Ref<Transport>(new Transport(type.GetRef()))->HearingRange(), 100.0f) << c.what;
    Ref<TransportType> farType(new TransportType("TestHearingRangeFar"));
    farType->soundEngineOnInt = Sound("near.wav");
    c.make(*farType, far, farList);
    EXPECT_FLOAT_EQ(Ref<Transport>(new Transport(farType.GetRef()))->HearingRange(), 900.0f) << c.what;
  }

  // Its weapons' fire sounds reach farther.
  Ref<MagazineType> magazineType(new MagazineType("TestRangeMag", 10));
  Ref<WeaponModeType> mode(new WeaponModeType("Single"));
  SoundProbab shot = farList;
  shot.distance = 1800.0f;
  mode->soundBegin.Add(shot);
  Ref<MuzzleType> muzzle(new MuzzleType("TestRangeMuzzle"));
  muzzle->modes.Add(mode);
  muzzle->magazines.Add(magazineType);
  Ref<WeaponType> weapon(new WeaponType("TestRangeGun"));
  weapon->muzzles.Add(muzzle);
  const float own = vehicle_->HearingRange();
  EXPECT_LT(own, 1800.0f);
  vehicle_->GetWeapons().AddWeapon(nullptr, weapon.GetRef(), false, false);
  EXPECT_FLOAT_EQ(vehicle_->HearingRange(), 1800.0f);
}

// A crash reported while the vehicle is out of hearing plays nothing, then or once it is back.
TEST_F(TransportSoundStep, ACrashOutOfHearingIsNotKept) {
  type_->_sounds[4] = Sound("crash_land.wav", 0.8f);
  const size_t before = OneShotCount();
  vehicle_->SetInHearingRange(false);
  vehicle_->ReportCrash(1, 1.0f);
  vehicle_->SetInHearingRange(true);
  vehicle_->Sound(false, 0.1f);
  EXPECT_EQ(OneShotCount(), before);
  EXPECT_EQ(vehicle_->crashSoundKind, 0);
}

// A servo sounds while its turret turns, a third as loud from outside and only within its reach;
// the sub-turrets have their own.
TEST_F(TransportSoundStep, ServosSoundWhileTheirTurretsTurn) {
  Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType());
  gun->soundServo = Sound("servo.wav", 0.6f);
  cupola->soundServo = Sound("servo_small.wav", 0.2f);
  Turret* main = vehicle_->AddTurret(gun.GetRef());
  Turret* top = main->AddTurret(cupola.GetRef());
  main->servoActivity = 0.5f;
  top->servoActivity = 1.0f;
  vehicle_->Sound(false, 0.1f);
  ASSERT_TRUE(main->servoSound);
  EXPECT_FLOAT_EQ(main->servoSound->Volume(), 0.6f * 0.5f * 0.3f);
  ASSERT_TRUE(top->servoSound);
  EXPECT_EQ(std::string(top->servoSound->Name().CStr()), "servo_small.wav");
  Ref<AbstractWave> servo = main->servoSound;
  main->servoActivity = 0.0f;
  vehicle_->Sound(false, 0.1f);
  EXPECT_FALSE(main->servoSound);
  EXPECT_TRUE(servo->IsTerminated());
  // Out of reach of the listener.
  Listen(Vector3(0, 0, 500));
  vehicle_->Sound(false, 0.1f);
  EXPECT_FALSE(top->servoSound);
}

// Leaving hearing (the world unloads the vehicle's sounds) stops every wave: the groups', the
// alarm's, the warning's and the servos'.
TEST_F(TransportSoundStep, UnloadingStopsEveryWave) {
  type_->sounds.push_back(SubmixGroup{SubmixKey(0.5f), {}});
  type_->sounds[0].sounds.push_back(Loop("engine.wav", 0.5f, "1", "1"));
  type_->soundDammage = Sound("damage_alarm.wav", 0.8f);
  type_->_sounds[14] = Sound("missile.wav", 0.3f);
  Ref<TurretType> gun(new TurretType(true));
  gun->soundServo = Sound("servo.wav", 0.6f);
  Turret* turret = vehicle_->AddTurret(gun.GetRef());
  turret->servoActivity = 1.0f;
  Ref<Person> driver = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  vehicle_->SetEffectiveCommander(driver.GetRef());
  view_.person = driver.GetRef();
  vehicle_->warningState = 3;
  vehicle_->damageAlarm = true;
  vehicle_->Sound(false, 0.1f);
  const Ref<AbstractWave> waves[] = {vehicle_->soundSets[0]->GetWave(0), vehicle_->damageSound,
                                     vehicle_->warningSound, turret->servoSound};
  for (const Ref<AbstractWave>& w : waves) ASSERT_TRUE(w);
  static_cast<Entity&>(*vehicle_).UnloadSounds();
  for (const Ref<AbstractWave>& w : waves) EXPECT_TRUE(w->IsTerminated()) << w->Name().CStr();
  EXPECT_TRUE(vehicle_->soundSets.empty());
  EXPECT_FALSE(turret->servoSound);
}

// Getting in with the event plays the type's get-in sound once, which then follows the vehicle.
TEST_F(TransportSoundStep, GettingInPlaysTheGetInSound) {
  type_->_sounds[6] = Sound("get_in.wav", 0.5f);
  type_->_sounds[7] = Sound("get_out.wav", 0.5f);
  Ref<Person> driver = Crewman();
  vehicle_->GetInDriver(driver.GetRef(), true);
  ASSERT_TRUE(vehicle_->getInOutSound);
  EXPECT_EQ(std::string(vehicle_->getInOutSound->Name().CStr()), "get_in.wav");
  vehicle_->SetTransform(Matrix4P(M3Identity, Vector3(4, 0, 0)));
  vehicle_->Sound(false, 0.1f);
  EXPECT_FLOAT_EQ(vehicle_->getInOutSound->Position().x, 4.0f);
  // Still playing: getting out starts nothing new.
  const size_t shots = OneShotCount();
  vehicle_->GetOutDriver(vehicle_->Transform(), false, true);
  EXPECT_EQ(OneShotCount(), shots);
  vehicle_->getInOutSound->Stop();
  Ref<Person> next = Crewman();
  vehicle_->GetInDriver(next.GetRef(), false);
  EXPECT_EQ(OneShotCount(), shots);
}

}  // namespace transport_sounds_test
