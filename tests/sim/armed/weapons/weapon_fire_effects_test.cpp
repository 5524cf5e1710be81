// What a shot leaves on its position besides the round: the muzzle flash, smoke and light by
// the shooter's class, the turret's firing level, the continuous sounds the weapon step keeps,
// the fire state and effects in the saved form; and the explosion a destroyed entity adds.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/entity/damage/damage_test_support.hpp"
#include "audio/abstract_wave.hpp"
#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "tests/sim/armed/armed_model_fixture.hpp"

namespace {

// The camera sees everything (or nothing), in a frame the test sets.
class CameraServices : public EntityServices {
public:
  bool IsWithinCameraView(const Vector3&) const override { return inView; }
  int SimulationFrame() const override { return frame; }
  bool CameraPosition(Vector3& position) const override {
    position = camera;
    return true;
  }
  bool inView = true;
  int frame = 100;
  Vector3 camera{0.0f, 0.0f, 0.0f};
};

// An armed entity of a chosen muzzle-effects class.
class Shooter : public EntityAIFull {
public:
  explicit Shooter(MuzzleEffectsClass kind, EntityType* type = nullptr) : EntityAIFull(type), kind_(kind) {}
  Shooter(EntityType* type, LODShape* shape) : EntityAIFull(type, shape), kind_(MuzzleEffectsClass::None) {}
  MuzzleEffectsClass GetMuzzleEffectsClass() const override { return kind_; }
  int GetDistributionLevel(const Vector3*, int) override { return level; }
  int level = 0;

private:
  MuzzleEffectsClass kind_;
};

class WeaponFireEffectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousServices_ = SetEntityServices(&camera_);
    previousRandom_ = SetWeaponsRandom(&random_);
    savedNow_ = now;
    now = Time(50000);
  }
  void TearDown() override {
    now = savedNow_;
    SetWeaponsRandom(previousRandom_);
    SetEntityServices(previousServices_);
  }
  // One weapon with one mode whose magazine holds ammunition of the simulation.
  static void Arm(WeaponsState& state, AmmoSimulation simulation, float initSpeed, bool shotFromTurret,
                  float lightDuration = 0.0f, float lightIntensity = 0.0f) {
    Ref<MagazineType> magazineType(new MagazineType("TestMag", 10));
    magazineType->ammo = new AmmoType("TestAmmo");
    magazineType->ammo->simulation = simulation;
    magazineType->initSpeed = initSpeed;
    Ref<WeaponModeType> mode(new WeaponModeType("Single"));
    mode->showToPlayer = true;
    Ref<MuzzleType> muzzle(new MuzzleType("TestMuzzle"));
    muzzle->modes.Add(mode);
    muzzle->magazines.Add(magazineType);
    Ref<WeaponType> weapon(new WeaponType("TestGun"));
    weapon->type = kWeaponTypePrimary;
    weapon->shotFromTurret = shotFromTurret;
    weapon->fireLightDuration = lightDuration;
    weapon->fireLightIntensity = lightIntensity;
    weapon->muzzles.Add(muzzle);
    Ref<Magazine> magazine(new Magazine(magazineType.GetRef()));
    magazine->SetAmmo(10);
    state.AddMagazine(nullptr, magazine.GetRef(), false);
    state.AddWeapon(nullptr, weapon.GetRef(), true, false);
    state.currentWeapon = 0;
  }

  CameraServices camera_;
  EntityServices* previousServices_ = nullptr;
  RandomGenerator random_{777};
  RandomGenerator* previousRandom_ = nullptr;
  Time savedNow_;
};

using Kind = EntityAIFull::MuzzleEffectsClass;

// Which effects one shot starts, by the shooter's class and the ammunition.
TEST_F(WeaponFireEffectsTest, EachClassStartsItsOwnMuzzleEffects) {
  struct Case {
    const char* name;
    Kind kind;
    AmmoSimulation simulation;
    float initSpeed;
    bool shotFromTurret;
    bool inView;
    bool flash;
    float clouds;  // -1: not started
    bool machineGun;
  };
  const Case cases[] = {
      {"cannon shell", Kind::TankOrCar, AmmoShotShell, 800.0f, false, true, true, 1.5f, false},
      {"turret machine gun", Kind::TankOrCar, AmmoShotBullet, 900.0f, true, true, false, 0.1f, false},
      {"hull machine gun", Kind::TankOrCar, AmmoShotSpread, 900.0f, false, true, false, -1.0f, true},
      {"helicopter rocket shell", Kind::Helicopter, AmmoShotShell, 800.0f, false, true, true, 1.5f, false},
      {"helicopter gun", Kind::Helicopter, AmmoShotBullet, 900.0f, false, true, false, -1.0f, true},
      {"aeroplane shell", Kind::Airplane, AmmoShotShell, 800.0f, false, true, false, -1.0f, false},
      {"aeroplane gun", Kind::Airplane, AmmoShotBullet, 900.0f, false, true, false, -1.0f, true},
      {"rifle grenade", Kind::Soldier, AmmoShotShell, 70.0f, false, true, false, 0.1f, false},
      {"thrown grenade", Kind::Soldier, AmmoShotShell, 20.0f, false, true, false, -1.0f, false},
      {"rifle", Kind::Soldier, AmmoShotBullet, 900.0f, false, true, false, -1.0f, true},
      {"plain entity", Kind::None, AmmoShotShell, 800.0f, false, true, false, -1.0f, false},
      {"out of sight", Kind::TankOrCar, AmmoShotShell, 800.0f, false, false, false, -1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera_.inView = c.inView;
    Ref<Shooter> shooter(new Shooter(c.kind));
    WeaponsState& state = shooter->GetWeapons();
    Arm(state, c.simulation, c.initSpeed, c.shotFromTurret);
    TurretContext context;
    shooter->GetPrimaryGunnerTurret(context);
    ASSERT_TRUE(shooter->FireEffects(context, 0, state.magazines[0].GetRef(), nullptr, nullptr));
    EXPECT_EQ(state.gunFire.IsActive(), c.flash);
    EXPECT_FLOAT_EQ(state.gunClouds.timeToLive, c.clouds);
    EXPECT_EQ(state.mGunClouds.IsActive(), c.machineGun);
    EXPECT_EQ(state.IsMGunFireVisible(camera_.frame), c.machineGun);
  }
}

// The machine-gun light needs both a duration and an intensity; smoke and phase change anyway.
// The fire shows until the next frame, then for 0.05 s; the weapon step runs the effects down.
TEST_F(WeaponFireEffectsTest, TheMachineGunEffectLightsOnlyWithItsWeaponsLightAndFades) {
  for (const float duration : {0.0f, 0.1f}) {
    SCOPED_TRACE(duration);
    Ref<Shooter> shooter(new Shooter(Kind::TankOrCar));
    WeaponsState& state = shooter->GetWeapons();
    Arm(state, AmmoShotBullet, 900.0f, false, duration, 0.5f);
    TurretContext context;
    shooter->GetPrimaryGunnerTurret(context);
    const int phase = state.mGunFirePhase;
    ASSERT_TRUE(shooter->FireEffects(context, 0, state.magazines[0].GetRef(), nullptr, nullptr));
    EXPECT_EQ(state.mGunFire.IsActive(), duration > 0.0f);
    EXPECT_TRUE(state.mGunClouds.IsActive());
    EXPECT_NE(state.mGunFirePhase, phase);
    EXPECT_EQ(state.mGunFireUntilFrame, camera_.frame + 1);
    EXPECT_TRUE(state.IsMGunFireVisible(camera_.frame + 1));
    now = now + 0.04f;
    EXPECT_TRUE(state.IsMGunFireVisible(camera_.frame + 2));
    now = now + 0.02f;
    EXPECT_FALSE(state.IsMGunFireVisible(camera_.frame + 2));
    // The smoke lasts 0.1 s of weapon steps.
    shooter->SimulateWeaponActivity(context, 0.06f);
    EXPECT_TRUE(state.mGunClouds.IsActive());
    shooter->SimulateWeaponActivity(context, 0.06f);
    EXPECT_FALSE(state.mGunClouds.IsActive());
    now = Time(50000);
  }
  // Three shots in a row never repeat a phase.
  Ref<Shooter> shooter(new Shooter(Kind::Airplane));
  WeaponsState& state = shooter->GetWeapons();
  for (int i = 0; i < 20; i++) {
    const int phase = state.mGunFirePhase;
    state.StartMGunEffect(nullptr, 0.1f, 0.06f);
    ASSERT_NE(state.mGunFirePhase, phase);
    ASSERT_GE(state.mGunFirePhase, 0);
    ASSERT_LE(state.mGunFirePhase, 2);
  }
}

// A turret that counts its firing level gains 1/30 a shot up to 1; the entity's own seat has
// none to raise.
TEST_F(WeaponFireEffectsTest, AShotRaisesTheTurretsFiringLevelUpToOne) {
  Ref<Shooter> shooter(new Shooter(Kind::None));
  WeaponsState& state = shooter->GetWeapons();
  Arm(state, AmmoShotBullet, 900.0f, false);
  TurretContext context;
  shooter->GetPrimaryGunnerTurret(context);
  ASSERT_EQ(context.firingLevel, nullptr);
  ASSERT_TRUE(shooter->OnWeaponFired(context, 0, nullptr));
  float level = 0.0f;
  context.firingLevel = &level;
  ASSERT_TRUE(shooter->OnWeaponFired(context, 0, nullptr));
  EXPECT_FLOAT_EQ(level, 1.0f / 30.0f);
  level = 0.99f;
  ASSERT_TRUE(shooter->OnWeaponFired(context, 0, nullptr));
  EXPECT_EQ(level, 1.0f);
  // A slot out of range fires nothing and raises nothing.
  level = 0.5f;
  EXPECT_FALSE(shooter->OnWeaponFired(context, 5, nullptr));
  EXPECT_EQ(level, 0.5f);
  // The primary gunner's turret counts its gun's heat; an observer's turret counts none.
  Ref<TurretType> gunnerType(new TurretType(true, false));
  Turret gun(gunnerType.GetRef());
  TurretContext turretContext = gun.Context();
  EXPECT_EQ(turretContext.firingLevel, &gun.heatFactor);
  Arm(gun.GetWeapons(), AmmoShotBullet, 900.0f, false);
  ASSERT_TRUE(shooter->OnWeaponFired(turretContext, 0, nullptr));
  EXPECT_FLOAT_EQ(gun.heatFactor, 1.0f / 30.0f);
  Ref<TurretType> observerType(new TurretType(false, true));
  Turret observer(observerType.GetRef());
  EXPECT_EQ(observer.Context().firingLevel, nullptr);
}

// The weapon step gives the playing continuous sounds the time and forgets finished ones; the
// sound unload stops the rest.
TEST_F(WeaponFireEffectsTest, ContinuousSoundsAreKeptWhilePlayingAndStoppedOnUnload) {
  Ref<Shooter> shooter(new Shooter(Kind::None));
  WeaponsState& state = shooter->GetWeapons();
  const Vector3 origin(0.0f, 0.0f, 0.0f);
  Ref<AbstractWave> playing(new AbstractWave("gun", origin, origin, 1.0f, 1.0f, 100.0f));
  Ref<AbstractWave> finished(new AbstractWave("gun", origin, origin, 1.0f, 1.0f, 100.0f));
  finished->Stop();
  state.continuousSounds.push_back({playing, 0.0f, 0});
  state.continuousSounds.push_back({finished, 0.0f, 0});
  TurretContext context;
  shooter->GetPrimaryGunnerTurret(context);
  shooter->SimulateWeaponActivity(context, 0.01f);
  ASSERT_EQ(state.continuousSounds.size(), 1u);
  EXPECT_EQ(state.continuousSounds[0].wave, playing);
  EXPECT_FLOAT_EQ(state.continuousSounds[0].time, 50.0f);
  shooter->UnloadSounds();
  EXPECT_TRUE(state.continuousSounds.empty());
  EXPECT_TRUE(playing->IsTerminated());
}

// A continuous mode's shots keep the sound that still plays (moved on with the shot's time) and
// start another only once it has ended; any other mode starts one sound per shot.
TEST_F(WeaponFireEffectsTest, AContinuousModeKeepsItsPlayingSoundAndOtherModesStartOnePerShot) {
  for (const bool continuous : {true, false}) {
    Ref<Shooter> shooter(new Shooter(Kind::None));
    WeaponsState& state = shooter->GetWeapons();
    Arm(state, AmmoShotBullet, 900.0f, false);
    WeaponModeType& mode = *state.magazineSlots[0].weaponMode;
    mode.soundContinuous = continuous;
    SoundProbab sound;
    sound.name = "gun.wss";
    sound.vol = 1.0f;
    sound.freq = 1.0f;
    sound.distance = 100.0f;
    sound.probability = 1.0f;
    mode.soundBegin.Add(sound);
    TurretContext context;
    shooter->GetPrimaryGunnerTurret(context);
    std::vector<const AbstractWave*> heard;
    for (int shot = 0; shot < 3; shot++) {
      now = Time(50000 + 100 * shot);
      ASSERT_TRUE(shooter->OnWeaponFired(context, 0, nullptr));
      ASSERT_EQ(state.shotSounds.size(), 1u);
      ASSERT_NE(state.shotSounds[0], nullptr);
      const AbstractWave* wave = state.shotSounds[0].GetRef();
      if (std::find(heard.begin(), heard.end(), wave) == heard.end()) heard.push_back(wave);
    }
    if (!continuous) {
      EXPECT_EQ(heard.size(), 3u);
      EXPECT_TRUE(state.continuousSounds.empty());
      continue;
    }
    EXPECT_EQ(heard.size(), 1u);
    ASSERT_EQ(state.continuousSounds.size(), 1u);
    EXPECT_EQ(state.continuousSounds[0].wave.GetRef(), heard[0]);
    EXPECT_EQ(state.continuousSounds[0].slot, 0);
    EXPECT_FLOAT_EQ(state.continuousSounds[0].time, 50.2f);
    // Once it has ended, the next shot starts a fresh one.
    state.continuousSounds[0].wave->Stop();
    ASSERT_TRUE(shooter->OnWeaponFired(context, 0, nullptr));
    EXPECT_NE(state.shotSounds[0].GetRef(), heard[0]);
    EXPECT_FALSE(state.shotSounds[0]->IsTerminated());
    shooter->UnloadSounds();
  }
}

// A slot's fire-sound source counts the shots of a series (at most 10) from the first shot,
// which notes the series' end 0.5 s on; the sound step ends the series then, and the next shot
// starts another. Each shot notes the weapon's place and the mode's reload time.
TEST_F(WeaponFireEffectsTest, TheFireSoundSourceCountsTheShotsOfASeries) {
  Ref<Shooter> shooter(new Shooter(Kind::None));
  WeaponsState& state = shooter->GetWeapons();
  Arm(state, AmmoShotBullet, 900.0f, false);
  state.magazineSlots[0].weaponMode->reloadTime = 0.03f;
  shooter->SetPosition(Vector3(10.0f, 2.0f, 30.0f));
  TurretContext context;
  shooter->GetPrimaryGunnerTurret(context);
  for (int shot = 0; shot < 12; shot++) {
    now = Time(50000 + 30 * shot);
    state.magazineSlots[0].magazine->SetAmmo(10);
    ASSERT_TRUE(shooter->OnWeaponFired(context, 0, nullptr));
    ASSERT_EQ(state.fireSoundSources.size(), 1u);
    EXPECT_EQ(state.fireSoundSources[0].shots, std::min(shot + 1, 10)) << shot;
  }
  const WeaponFireSoundSource& source = state.fireSoundSources[0];
  EXPECT_EQ(source.seriesEnd, Time(50500));
  EXPECT_FLOAT_EQ(source.reloadTime, 0.03f);
  EXPECT_FLOAT_EQ(source.position.x, 10.0f);
  EXPECT_FLOAT_EQ(source.position.z, 30.0f);
  now = Time(50499);
  shooter->Sound(false, 0.01f);
  EXPECT_EQ(source.shots, 10);
  now = Time(50500);
  shooter->Sound(false, 0.01f);
  EXPECT_EQ(source.shots, 0);
  now = Time(52000);
  ASSERT_TRUE(shooter->OnWeaponFired(context, 0, nullptr));
  EXPECT_EQ(source.shots, 1);
  EXPECT_EQ(source.seriesEnd, Time(52500));
}

// The timer of a repeating effect: nothing before its start, then one step per period that
// creates the effect, restarts it when the steps left are a multiple of three and keeps it
// going otherwise, until its count is spent.
TEST(RepeatingEffectTimer, CreatesThenRestartsEveryThirdStepUntilItsCountIsSpent) {
  using Step = RepeatingEffectTimer::Step;
  RepeatingEffectTimer timer;
  EXPECT_EQ(timer.Simulate(Time(0)), Step::kWait);
  timer.Start(Time(1000), 0.1f, 7);
  const struct {
    int ms;
    Step step;
    int remaining;
  } steps[] = {
      {900, Step::kWait, 7},     {1000, Step::kCreate, 6}, {1050, Step::kWait, 6},  {1100, Step::kRestart, 5},
      {1200, Step::kKeep, 4},    {1300, Step::kKeep, 3},   {1400, Step::kRestart, 2}, {1500, Step::kKeep, 1},
      {1600, Step::kKeep, 0},    {1700, Step::kWait, 0},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(timer.Simulate(Time(s.ms)), s.step) << s.ms;
    EXPECT_EQ(timer.Remaining(), s.remaining) << s.ms;
  }
}

// The sound step keeps each slot's shot, click and continuous sound at its weapon as the entity
// moves and lets go of the finished ones; the magazine change follows the current slot's weapon
// and the shot reload the entity.
TEST_F(WeaponFireEffectsTest, TheSoundStepKeepsTheWeaponSoundsAtTheirWeapons) {
  Ref<Shooter> shooter(new Shooter(Kind::None));
  WeaponsState& state = shooter->GetWeapons();
  Arm(state, AmmoShotBullet, 900.0f, false);
  const Vector3 origin(0.0f, 0.0f, 0.0f);
  auto wave = [&](const char* name) { return Ref<AbstractWave>(new AbstractWave(name, origin, origin, 1, 1, 100)); };
  Ref<AbstractWave> shot = wave("shot"), dry = wave("dry"), continuous = wave("continuous");
  Ref<AbstractWave> change = wave("change"), reload = wave("reload"), finished = wave("finished");
  finished->Stop();
  state.shotSounds = {shot};
  state.drySounds = {dry};
  state.continuousSounds.push_back({continuous, 0.0f, 0});
  state.reloadMagazineSound = change;
  state.reloadSound = reload;
  const Vector3 moved(120.0f, 4.0f, -60.0f);
  shooter->SetPosition(moved);
  shooter->SetSpeed(Vector3(3.0f, 0.0f, 1.0f));
  TurretContext context;
  shooter->GetPrimaryGunnerTurret(context);
  const Vector3 weapon = shooter->GetWeaponWorldPosition(context, 0);
  ASSERT_LT((weapon - moved).SquareSize(), 100.0f);
  shooter->Sound(false, 0.01f);
  for (const AbstractWave* w : {shot.GetRef(), dry.GetRef(), continuous.GetRef(), change.GetRef()}) {
    EXPECT_LT((w->Position() - weapon).SquareSize(), 1e-6f) << w->Name().CStr();
    EXPECT_FLOAT_EQ(w->Speed().x, 3.0f) << w->Name().CStr();
  }
  EXPECT_LT((reload->Position() - moved).SquareSize(), 1e-6f);
  ASSERT_EQ(state.shotSounds.size(), 1u);
  EXPECT_EQ(state.shotSounds[0], shot);
  // Finished sounds are let go.
  state.shotSounds[0] = finished;
  dry->Stop();
  continuous->Stop();
  shooter->Sound(false, 0.01f);
  EXPECT_EQ(state.shotSounds[0], nullptr);
  EXPECT_EQ(state.drySounds[0], nullptr);
  EXPECT_TRUE(state.continuousSounds.empty());
  EXPECT_EQ(state.reloadMagazineSound, change);
  shooter->UnloadSounds();
  EXPECT_TRUE(change->IsTerminated());
  EXPECT_TRUE(reload->IsTerminated());
}

std::string Saved(WeaponsState& state, int version) {
  ParamArchiveSave save(version);
  EXPECT_EQ(state.Serialize(save), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

LSError Load(WeaponsState& state, const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  EXPECT_TRUE(load.LoadStream(in));
  load.SetPass(ParamArchive::PassFirst);
  return state.Serialize(load);
}

// The fire state and the running muzzle effects are saved outside network transfers; a file
// without the effects keeps them as built.
TEST_F(WeaponFireEffectsTest, TheFireStateAndMuzzleEffectsRoundTripThroughASave) {
  WeaponsState state;
  state.fireMode = 2;
  state.firePrepareOnly = false;
  state.fireCommanded = true;
  state.fireInitState = 3;
  state.StartClouds(0.7f);
  state.StartFlash();
  state.mGunFireUntilFrame = 42;
  state.mGunFirePhase = 2;
  state.mGunFireTime = Time(49000);
  const std::string text = Saved(state, 7);
  EXPECT_NE(text.find("fireInitState=\"ENEMY\""), std::string::npos) << text;
  WeaponsState back;
  ASSERT_EQ(Load(back, text), LSOK) << text;
  EXPECT_EQ(back.fireMode, 2);
  EXPECT_FALSE(back.firePrepareOnly);
  EXPECT_TRUE(back.fireCommanded);
  EXPECT_EQ(back.fireInitState, 3);
  EXPECT_FLOAT_EQ(back.gunClouds.timeToLive, 0.7f);
  EXPECT_FLOAT_EQ(back.gunFire.timeToLive, 0.1f);
  EXPECT_TRUE(back.gunFire.light.IsActive());
  EXPECT_EQ(back.mGunFireUntilFrame, 42);
  EXPECT_EQ(back.mGunFirePhase, 2);
  EXPECT_EQ(back.mGunFireTime, Time(49000));

  const std::string transfer = Saved(state, (1 << 16) | 7);
  for (const char* key : {"fireInitState", "gunClouds", "mGunFirePhase", "mGunFireTime"}) {
    EXPECT_EQ(transfer.find(key), std::string::npos) << key;
  }
  WeaponsState old;
  ASSERT_EQ(Load(old, "version = 7; fireMode = 1; fireInitState = 4;"), LSOK);
  EXPECT_EQ(old.fireInitState, 4) << "an older save's number";
  EXPECT_FALSE(old.gunClouds.IsActive());
  EXPECT_EQ(old.mGunFireTime, Time(Time::kMin));
}

// A negative type value makes the explosion of the fuel, the supply cargo and, for the fully
// armed entity, the ammunition it carries; a value of 0 or more is the answer itself.
TEST_F(WeaponFireEffectsTest, TheSecondaryExplosionCountsFuelCargoAndAmmunition) {
  Ref<EntityAIType> type(new EntityAIType("TestSupplier"));
  type->_secondaryExplosion = -2.0f;
  type->_transportFuel = 300.0f;
  type->_transportAmmo = 1000.0f;
  Ref<Shooter> truck(new Shooter(Kind::None, type.GetRef()));
  EXPECT_EQ(truck->GetFuelCargo(), 300.0f);
  EXPECT_EQ(truck->GetAmmoCargo(), 1000.0f);
  EXPECT_FLOAT_EQ(truck->GetSecondaryExplosion(), 2.0f * (0.1f * 300.0f + 0.05f * 1000.0f));
  Arm(truck->GetWeapons(), AmmoShotBullet, 900.0f, false);
  truck->GetWeapons().magazines[0]->GetType()->ammo->hit = 10.0f;  // 10 rounds of hit 10
  EXPECT_FLOAT_EQ(truck->GetSecondaryExplosion(), 2.0f * (30.0f + 50.0f) + 2.0f * 0.015f * 100.0f);
  type->_secondaryExplosion = 40.0f;
  EXPECT_EQ(truck->GetSecondaryExplosion(), 40.0f);
  // An entity of a type that supplies nothing carries no cargo.
  Ref<EntityAIType> plain(new EntityAIType("TestPlain"));
  plain->_secondaryExplosion = -1.0f;
  Ref<EntityAI> rock(new EntityAI(plain.GetRef()));
  EXPECT_EQ(rock->GetSecondaryExplosion(), 0.0f);
}

}  // namespace

// A spent case of the ammunition's cartridge type leaves at the muzzle's cartridge point, facing
// along the weapon and moving 3 x from that point towards the velocity point: only while the
// camera is within 100 m and the shooter is simulated at its finest level for it.
class CaseType : public EntityAIType {
public:
  CaseType() : EntityAIType("TestCase") {}
  Object* CreateEntity(int) override { return new Entity(this); }
};

TEST_F(WeaponFireEffectsTest, AShotNearTheCameraEjectsASpentCase) {
  damage_test::RecordingServices world;
  const std::vector<armed_test::MemoryPoint> points = {{"eject start", {Vector3(0.1f, 1.0f, 0.5f)}},
                                                       {"eject end", {Vector3(0.3f, 1.2f, 0.5f)}}};
  Ref<LODShape> model = armed_test::ArmedModel(2.0f, std::vector<Ref<Texture>>(armed_test::kSections), points);
  Ref<EntityAIType> type(new EntityAIType("TestGunner"));
  Ref<Shooter> shooter(new Shooter(type.GetRef(), model.GetRef()));
  shooter->SetPosition(Vector3(1000, 0, 1000));
  WeaponsState& state = shooter->GetWeapons();
  Arm(state, AmmoShotBullet, 900.0f, false);
  Ref<CaseType> caseType(new CaseType);
  state.magazines[0]->GetType()->ammo->cartridgeType = caseType;
  MuzzleType& muzzle = *state.magazineSlots[0].muzzle;
  const Shape* memory = model->MemoryLevel();
  ASSERT_NE(memory, nullptr);
  TurretContext context;
  shooter->GetPrimaryGunnerTurret(context);
  const auto fire = [&] {
    const int before = world.added.Size();
    EXPECT_TRUE(shooter->FireEffects(context, 0, state.magazines[0].GetRef(), nullptr, nullptr));
    return world.added.Size() - before;
  };

  // A muzzle without its cartridge points ejects nothing.
  camera_.camera = Vector3(1000, 2, 1050);
  EXPECT_EQ(fire(), 0);
  muzzle.cartridgePosIndex = memory->PointIndex("eject start");
  muzzle.cartridgeVelIndex = memory->PointIndex("eject end");
  ASSERT_GE(muzzle.cartridgePosIndex, 0);
  ASSERT_GE(muzzle.cartridgeVelIndex, 0);
  ASSERT_EQ(fire(), 1);
  const Entity* spent = world.added[world.added.Size() - 1].GetRef();
  EXPECT_EQ(spent->GetEntityType(), caseType.GetRef());
  EXPECT_NEAR((spent->Position() - Vector3(1000.1f, 1.0f, 1000.5f)).Size(), 0.0f, 1e-4f);
  EXPECT_NEAR((spent->Speed() - Vector3(0.6f, 0.6f, 0.0f)).Size(), 0.0f, 1e-4f);
  EXPECT_NEAR((spent->Orientation().Direction() - shooter->GetWeaponDirection(context, 0)).Size(), 0.0f, 1e-4f);

  // Too far from the camera, or simulated more coarsely for it: nothing.
  camera_.camera = Vector3(1000, 0, 1150);
  EXPECT_EQ(fire(), 0);
  camera_.camera = Vector3(1000, 0, 1099);
  shooter->level = 1;
  EXPECT_EQ(fire(), 0);
  shooter->level = 0;
  EXPECT_EQ(fire(), 1);
}
