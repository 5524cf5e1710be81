// Launching shots on the world as it is built: the slot's round leaves through the installed
// shot factory into the world's fast entities with its tracer, spread and speed; a remote
// shooter leaves the shot to its owner; the "Fired" and "FiredNear" events follow; and the
// tracer and dispersion rules on their own.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "../world_fixture.hpp"
#include "config/main/main_config.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/types/game_type.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/suppress_cache.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/ballistics/recoil_bank.hpp"
#include "sim/armed/ballistics/shot_launch.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/effects/shots/missile.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "terrain/landscape.hpp"
#include "world/time/world_times.hpp"

namespace {

TEST(ShotRules, TracersByCountFromTheLastRounds) {
  std::string every5, every0;
  for (int c = 30; c >= 1; c--) {
    if (IsTracerRound(c, 3, 5)) every5 += std::to_string(c) + " ";
    if (IsTracerRound(c, 3, 0)) every0 += std::to_string(c) + " ";
  }
  EXPECT_EQ(every5, "28 23 18 13 8 3 2 1 ");
  EXPECT_EQ(every0, "3 2 1 ");
  EXPECT_FALSE(IsTracerRound(5, 0, 0));
}

// Each axis is a sum of four uniforms mapped to [-d, d): mean 0, variance d^2 x 4/12 x 1/4.
TEST(ShotRules, DispersionIsBellShaped) {
  RandomGenerator random(4711);
  const int n = 20000;
  const float d = 0.01f;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  float lo = 1, hi = -1;
  int wide = 0;
  for (int i = 0; i < n; i++) {
    const ShotDispersion s = DrawShotSpread(random, d);
    sx += s.x;
    sy += s.y;
    sxx += double(s.x) * s.x;
    syy += double(s.y) * s.y;
    sxy += double(s.x) * s.y;
    lo = std::min({lo, s.x, s.y});
    hi = std::max({hi, s.x, s.y});
    wide += std::fabs(s.x) > 0.5f * d ? 1 : 0;
  }
  const double variance = d * d / 12.0;
  EXPECT_NEAR(sx / n, 0.0, 0.02 * d);
  EXPECT_NEAR(sy / n, 0.0, 0.02 * d);
  EXPECT_NEAR(sxx / n, variance, 0.05 * variance);
  EXPECT_NEAR(syy / n, variance, 0.05 * variance);
  EXPECT_NEAR(sxy / n, 0.0, 0.05 * variance) << "the axes are drawn apart";
  EXPECT_GE(lo, -d);
  EXPECT_LT(hi, d);
  // Beyond half the dispersion: 1/12 of the shots (a flat spread would put half there).
  EXPECT_NEAR(static_cast<double>(wide) / n, 1.0 / 12.0, 0.01);
}

class LaunchShots : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    previousRandom_ = SetWeaponsRandom(&random_);
    ammo_ = new AmmoType("B_Test");
    ammo_->simulation = AmmoShotBullet;
    ammo_->tracerStartTime = 0.0f;
    magazineType_ = new MagazineType("Mag_Test", 30);
    magazineType_->ammo = ammo_;
    magazineType_->initSpeed = 900.0f;
    magazineType_->tracersEvery = 5;
    magazineType_->lastRoundsTracer = 3;
    mode_ = new WeaponModeType("Single");
    mode_->burst = 1;
    mode_->multiplier = 1;
    mode_->dispersion = 0.002f;
    muzzle_ = new MuzzleType("RifleMuzzle");
    muzzle_->modes.Add(mode_);
    muzzle_->magazines.Add(magazineType_);
    weapon_ = new WeaponType("Rifle_Test");
    weapon_->type = kWeaponTypePrimary;
    weapon_->muzzles.Add(muzzle_);
    type_ = new EntityAIType("TestShooter");
  }
  void TearDown() override {
    SetWeaponsRandom(previousRandom_);
    GGameState().VarSet("fired", GameValue(), false, false, world_->GetMissionNamespace());
    GGameState().VarSet("heard", GameValue(), false, false, world_->GetMissionNamespace());
    WorldTest::TearDown();
  }
  Ref<EntityAIFull> Shooter(const Vector3& at, int rounds = 30) {
    Ref<EntityAIFull> e(new EntityAIFull(type_));
    e->SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
    e->SetPosition(at);
    WeaponsState& w = e->GetWeapons();
    Ref<Magazine> magazine(new Magazine(magazineType_));
    magazine->SetAmmo(rounds);
    w.AddMagazine(e.GetRef(), magazine, false);
    w.AddWeapon(e.GetRef(), weapon_, true, false);
    w.SelectWeapon(e.GetRef(), 0, true);
    return e;
  }
  bool Fire(EntityAIFull& e) {
    TurretContext context;
    e.GetPrimaryGunnerTurret(context);
    return e.FireWeapon(context, 0, nullptr);
  }
  GameValue Var(const char* name) { return GGameState().VarGet(name, world_->GetMissionNamespace(), false); }

  RandomGenerator random_{99};
  RandomGenerator* previousRandom_ = nullptr;
  Ref<AmmoType> ammo_;
  Ref<MagazineType> magazineType_;
  Ref<WeaponModeType> mode_;
  Ref<MuzzleType> muzzle_;
  Ref<WeaponType> weapon_;
  Ref<EntityAIType> type_;
};

TEST_F(LaunchShots, ARoundLeavesIntoTheWorldWithItsTracerAndSpeed) {
  Ref<EntityAIFull> shooter = Shooter(Vector3(100, 0, 100), 28);
  const int fast = world_->GetFastVehicles().Size();
  ASSERT_TRUE(Fire(*shooter));
  ASSERT_EQ(world_->GetFastVehicles().Size(), fast + 1);
  auto* bullet = DynCast<ShotBullet>(shooter->GetWeapons().lastShot.GetLink());
  ASSERT_NE(bullet, nullptr);
  EXPECT_TRUE(bullet->HasTracer()) << "28 rounds left: 28 - 3 is a multiple of 5";
  EXPECT_TRUE(bullet->IsLocal());
  EXPECT_NEAR(bullet->Speed().Size(), 900.0f, 900.0f * 0.002f * 2.0f);
  EXPECT_GT(bullet->Speed().z, 899.0f);
  EXPECT_FLOAT_EQ(bullet->Position().z, 100.0f);
  EXPECT_EQ(shooter->GetWeapons().magazineSlots[0].magazine->GetAmmo(), 27);

  // The next round (27 left) is no tracer; the fire state waits for the reload skill.
  shooter->GetWeapons().magazineSlots[0].magazine->reload = 0.0f;
  ASSERT_TRUE(Fire(*shooter));
  auto* second = DynCast<ShotBullet>(shooter->GetWeapons().lastShot.GetLink());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, bullet);
  EXPECT_FALSE(second->HasTracer());
  EXPECT_EQ(shooter->GetLastShot(), second) << "the newest shot of the positions";
  EXPECT_EQ(shooter->GetWeapons().fireStateTime, now + 2.5f);
}

TEST_F(LaunchShots, ARemoteShooterCreatesNoShot) {
  Ref<EntityAIFull> shooter = Shooter(Vector3(100, 0, 100));
  shooter->SetLocal(false);
  const int fast = world_->GetFastVehicles().Size();
  TurretContext context;
  shooter->GetPrimaryGunnerTurret(context);
  EXPECT_TRUE(shooter->FireBullet(context, 0, Vector3(), Vector3(0, 0, 1), nullptr, true, false));
  EXPECT_EQ(world_->GetFastVehicles().Size(), fast);
  EXPECT_EQ(shooter->GetWeapons().lastShot.GetLink(), nullptr);
  // Replaying the owner's report makes it here, not local.
  EXPECT_TRUE(shooter->FireBullet(context, 0, Vector3(), Vector3(0, 0, 1), nullptr, false, true));
  ASSERT_NE(shooter->GetWeapons().lastShot.GetLink(), nullptr);
  EXPECT_FALSE(shooter->GetWeapons().lastShot.GetLink()->IsLocal());
  // Nothing leaves a dead entity or an empty slot.
  shooter->SetIsDead(true);
  EXPECT_FALSE(shooter->FireBullet(context, 0, Vector3(), Vector3(0, 0, 1), nullptr, false, true));
  shooter->SetIsDead(false);
  EXPECT_FALSE(shooter->FireBullet(context, 5, Vector3(), Vector3(0, 0, 1), nullptr, false, true));
}

// A session manager that records the entities announced to the other machines.
class AnnounceRecorder : public INetworkManager {
public:
  int GetClientState() const override { return clientState; }
  void CreateVehicle(Entity* entity, int listKind, const RStringCT&, int) override {
    announced.push_back(entity);
    kinds.push_back(listKind);
  }
  int clientState = 0;
  std::vector<Entity*> announced;
  std::vector<int> kinds;
};

// A shot fired with the announce flag in a session goes to the other machines, into their fast
// list; without a session, or when it replays another machine's report, it is not announced.
TEST_F(LaunchShots, ANewShotIsAnnouncedInASession) {
  const struct {
    int clientState;
    bool announce;
    bool announced;
  } cases[] = {{10, true, true}, {0, true, false}, {10, false, false}};
  for (const auto& c : cases) {
    AnnounceRecorder network;
    network.clientState = c.clientState;
    INetworkManager* previous = SetNetworkManager(&network);
    Ref<EntityAIFull> shooter = Shooter(Vector3(100, 0, 100));
    TurretContext context;
    shooter->GetPrimaryGunnerTurret(context);
    EXPECT_TRUE(shooter->FireBullet(context, 0, Vector3(), Vector3(0, 0, 1), nullptr, c.announce, false));
    Entity* shot = DynCast<Entity>(shooter->GetWeapons().lastShot.GetLink());
    EXPECT_NE(shot, nullptr);
    SetNetworkManager(previous);
    if (c.announced) {
      EXPECT_EQ(network.announced, (std::vector<Entity*>{shot})) << c.clientState << " " << c.announce;
      EXPECT_EQ(network.kinds, (std::vector<int>{4}));
    } else {
      EXPECT_TRUE(network.announced.empty()) << c.clientState << " " << c.announce;
    }
  }
}

// The ballistics computer works only for a muzzle that has one, and solves for the current slot's
// round at a target ahead.
TEST_F(LaunchShots, TheBallisticsComputerOfTheMuzzle) {
  ammo_->timeToLive = 10.0f;
  ammo_->airFriction = 0.0f;
  ammo_->coefGravity = 0.0f;
  Ref<EntityAIFull> shooter = Shooter(Vector3(100, 0, 100));
  Ref<EntityAI> target(new EntityAI(type_));
  target->SetPosition(Vector3(100, 0, 1000));
  TurretContext context;
  shooter->GetPrimaryGunnerTurret(context);
  EXPECT_FALSE(shooter->BallisticsComputer(context, *target));
  EXPECT_EQ(shooter->BallisticsResult().state, -1) << "a muzzle without a computer";
  muzzle_->ballisticsComputer = 1;
  EXPECT_TRUE(shooter->BallisticsComputer(context, *target));
  EXPECT_EQ(shooter->BallisticsResult().state, 1);
  EXPECT_NEAR(shooter->BallisticsResult().time, 1.0f, 1e-4f) << "900 m at 900 m/s";
  shooter->GetWeapons().magazineSlots[0].magazine = nullptr;
  EXPECT_FALSE(shooter->BallisticsComputer(context, *target));
  EXPECT_EQ(shooter->BallisticsResult().state, -1) << "no magazine";
  muzzle_->ballisticsComputer = 0;
}

// The designator's marker: made by the side's class where the beam meets the ground, 0.05 m above
// it, with its "Init" run and in the world's vehicles; moved along as the beam moves; left where
// it is while the beam meets nothing within the view distance.
TEST_F(LaunchShots, TheLaserMarkerFollowsTheBeam) {
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(
                MainConfig(),
                "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };"
                " class LaserTargetW : All { scope = 2; simulation = \"lasertarget\";"
                " class EventHandlers { init = \"marked = count _this\"; }; };"
                " class LaserTargetE : LaserTargetW {}; };"),
            0);
  Ref<EntityAIFull> shooter = Shooter(Vector3(100, 10, 100));
  shooter->SetTrueSide(1);
  Vector3 down(0, -1, 1);
  down.Normalize();
  // Turning sets the whole frame: the position again after it.
  const auto aim = [](EntityAIFull& e, const Vector3& direction, const Vector3& at) {
    e.SetDirectionAndUp(direction, Vector3(0, 1, 0));
    e.SetPosition(at);
  };
  aim(*shooter, down, Vector3(100, 10, 100));
  TurretContext context;
  shooter->GetPrimaryGunnerTurret(context);
  const int vehicles = world_->GetVehicles().Size();
  shooter->UpdateLaserTarget(context, 0);
  auto* marker = DynCast<Entity>(shooter->GetWeapons().laserTarget.GetLink());
  ASSERT_NE(marker, nullptr);
  EXPECT_STREQ(marker->GetEntityType()->GetName().CStr(), "LaserTargetW");
  EXPECT_NEAR(marker->Position().x, 100.0f, 1e-3f);
  EXPECT_NEAR(marker->Position().y, 0.05f, 1e-3f);
  EXPECT_NEAR(marker->Position().z, 110.0f, 1e-2f);
  EXPECT_NEAR(marker->Orientation().Direction().DotProduct(down), 1.0f, 1e-4f);
  EXPECT_EQ(world_->GetVehicles().Size(), vehicles + 1);
  EXPECT_EQ(Var("marked").GetType(), SCALAR) << "its Init ran";
  ASSERT_NE(DynCast<EntityAI>(marker), nullptr);
  EXPECT_EQ(DynCast<EntityAI>(marker)->GetTrueSide(), 1);

  // Steeper: the same marker moves nearer; up into the sky: it stays.
  Vector3 steeper(0, -2, 1);
  steeper.Normalize();
  aim(*shooter, steeper, Vector3(100, 10, 100));
  shooter->UpdateLaserTarget(context, 0);
  EXPECT_EQ(shooter->GetWeapons().laserTarget.GetLink(), marker);
  EXPECT_NEAR(marker->Position().z, 105.0f, 1e-2f);
  aim(*shooter, Vector3(0, 1, 1), Vector3(100, 10, 100));
  shooter->UpdateLaserTarget(context, 0);
  EXPECT_NEAR(marker->Position().z, 105.0f, 1e-2f);
  EXPECT_EQ(world_->GetVehicles().Size(), vehicles + 1);

  // An east designator marks with the east class.
  Ref<EntityAIFull> east = Shooter(Vector3(200, 10, 100));
  east->SetTrueSide(0);
  aim(*east, down, Vector3(200, 10, 100));
  TurretContext eastContext;
  east->GetPrimaryGunnerTurret(eastContext);
  east->UpdateLaserTarget(eastContext, 0);
  auto* eastMarker = DynCast<Entity>(east->GetWeapons().laserTarget.GetLink());
  ASSERT_NE(eastMarker, nullptr);
  EXPECT_STREQ(eastMarker->GetEntityType()->GetName().CStr(), "LaserTargetE");
  GGameState().VarSet("marked", GameValue(), false, false, world_->GetMissionNamespace());
  // The markers go before their types and classes.
  world_->RemoveVehicle(marker);
  world_->RemoveVehicle(eastMarker);
  shooter.Free();
  east.Free();
  VehicleTypes().Clear();
  MainConfig().Clear();
}

// The line a weapon covers goes to the suppression cache every 0.2 s (to the millisecond) while
// the weapon has been quiet for a second and the entity is slow: from the weapon, within 0.79
// rad of where it points, as far as the weapons reach (at most 150 m) over open ground, with
// 0.3 of the ammunition's hit.
TEST_F(LaunchShots, AQuietWeaponRegistersTheLineItCovers) {
  auto* cache = dynamic_cast<SuppressCache*>(landscape_->GetSuppressCache());
  ASSERT_NE(cache, nullptr);
  mode_->maxRange = 400.0f;
  ammo_->hit = 10.0f;
  const Time start = now;
  Ref<EntityAIFull> shooter = Shooter(Vector3(400, 1.5f, 400));
  TurretContext context;
  shooter->GetPrimaryGunnerTurret(context);
  const struct {
    const char* what;
    float at;          // seconds after the start
    float shotBefore;  // seconds before `at` of the last shot
    float speed;
    bool registers;
  } cases[] = {
      {"just built", 0.1f, 100.0f, 0.0f, false},
      {"quiet", 0.3f, 100.0f, 0.0f, true},
      {"again too soon", 0.4f, 100.0f, 0.0f, false},
      {"a millisecond short of 0.2 s on", 0.499f, 100.0f, 0.0f, false},
      {"0.2 s on", 0.5f, 100.0f, 0.0f, true},
      {"just fired", 0.8f, 0.5f, 0.0f, false},
      {"a millisecond short of a second after a shot", 0.9f, 0.999f, 0.0f, false},
      {"a second after a shot", 1.0f, 1.0f, 0.0f, true},
      {"moving fast", 1.3f, 100.0f, 11.0f, false},
      {"quiet again", 1.6f, 100.0f, 0.0f, true},
  };
  for (const auto& c : cases) {
    now = start + c.at;
    shooter->GetWeapons().lastShotTime = now - c.shotBefore;
    shooter->SetSpeed(Vector3(0, 0, c.speed));
    const int before = cache->FireLineCount();
    shooter->RegisterWeaponCover(context);
    ASSERT_EQ(cache->FireLineCount(), before + (c.registers ? 1 : 0)) << c.what;
    if (!c.registers) continue;
    const FireLine& line = cache->FireLineAt(cache->FireLineCount() - 1);
    EXPECT_EQ(line.shooter.GetLink(), shooter.GetRef()) << c.what;
    EXPECT_FLOAT_EQ(line.strength, 3.0f) << c.what;
    EXPECT_NEAR(line.length, 150.0f, 1e-3f) << c.what;
    EXPECT_NEAR((line.to - line.from).Size(), 150.0f, 1e-3f) << c.what;
    EXPECT_NEAR(line.from.y, 1.5f, 1e-4f) << c.what;
    const Vector3 way = (line.to - line.from) * (1.0f / 150.0f);
    EXPECT_GE(way.z, std::cos(0.787f) - 1e-4f) << c.what;
  }
  now = start;
}

// The covered line is turned aside from the weapon by a random part (up to 0.262 rad either
// way) and a sweep the time walks through: the time's milliseconds within 10 s times 0.0255,
// rounded half away from zero, its low byte with the bits reversed, in steps of 0.0041 rad,
// less 0.525 rad. The times are picked where that rounding goes up.
TEST_F(LaunchShots, TheCoveredLineSweepsAsideWithTheTime) {
  auto* cache = dynamic_cast<SuppressCache*>(landscape_->GetSuppressCache());
  ASSERT_NE(cache, nullptr);
  mode_->maxRange = 400.0f;
  const Time start = now;
  Ref<EntityAIFull> shooter = Shooter(Vector3(400, 1.5f, 400));
  TurretContext context;
  shooter->GetPrimaryGunnerTurret(context);
  RandomGenerator drawn, expected;
  drawn.SetSeed(4242), expected.SetSeed(4242);
  RandomGenerator* previous = SetWeaponsRandom(&drawn);
  const auto reversed = [](int b) {
    int r = 0;
    for (int bit = 0; bit < 8; bit++) r |= ((b >> bit) & 1) << (7 - bit);
    return r;
  };
  // The next time after `after` whose milliseconds within 10 s are `within`.
  const auto next = [](int32_t after, int32_t within) {
    int32_t ms = after - ((after % 10000) + 10000) % 10000 + within;
    while (ms <= after) ms += 10000;
    return ms;
  };
  int32_t ms = start.Ms() + 1000;
  for (const int32_t within : {20, 610, 5000, 9999, 250, 9998, 7}) {
    ms = next(ms + 200, within);
    now = Time(ms);
    shooter->GetWeapons().lastShotTime = now - 100.0f;
    const int before = cache->FireLineCount();
    shooter->RegisterWeaponCover(context);
    ASSERT_EQ(cache->FireLineCount(), before + 1) << ms;
    const int sweep = reversed(static_cast<int>(std::lround((ms % 10000) * 0.0255)) & 0xFF);
    const float angle = expected.PlusMinus(0.0f, 0.262323f) + sweep * 0.004114871f - 0.524646f;
    expected.PlusMinus(80.0f, 30.0f), expected.RandomValue();  // the slope's two draws
    // Flat ground: the line stays level, along the weapon (+z) turned by the angle.
    const FireLine& line = cache->FireLineAt(cache->FireLineCount() - 1);
    const Vector3 way = (line.to - line.from) * (1.0f / line.length);
    const Vector3 wanted = Matrix3::RotationY(angle) * Vector3(0, 0, 1);
    EXPECT_NEAR(way.x, wanted.x, 1e-5f) << ms;
    EXPECT_NEAR(way.y, 0.0f, 1e-5f) << ms;
    EXPECT_NEAR(way.z, wanted.z, 1e-5f) << ms;
  }
  EXPECT_EQ(drawn.GetSeed(), expected.GetSeed());
  SetWeaponsRandom(previous == &GRandGen ? nullptr : previous);
  now = start;
}

// "Fired" waits for the queue; "FiredNear" reaches whoever stands in a landscape cell that the
// 50 m square around the shooter touches (cells of 50 m here), not those within 50 m.
// A fired round registers the first 150 m of its path, frame by frame, with the landscape's
// suppression cache: its shooter, the ammunition's hit, the length it had left, the last piece
// cut at 150 m.
TEST_F(LaunchShots, ARoundRegistersItsFirst150MetresWithTheSuppressionCache) {
  auto* cache = dynamic_cast<SuppressCache*>(landscape_->GetSuppressCache());
  ASSERT_NE(cache, nullptr);
  ammo_->hit = 10.0f;
  ammo_->timeToLive = 10.0f;
  Ref<EntityAIFull> shooter = Shooter(Vector3(400, 1.5f, 400));
  const int before = cache->ShotCount();
  ASSERT_TRUE(Fire(*shooter));
  auto* bullet = DynCast<ShotBullet>(shooter->GetWeapons().lastShot.GetLink());
  ASSERT_NE(bullet, nullptr);
  // Three frames of 0.1 s at 900 m/s: 270 m.
  for (int frame = 0; frame < 3; frame++) {
    bullet->BeginFrame();
    bullet->Simulate(0.1f, 0);
    bullet->EndFrame();
  }
  ASSERT_EQ(cache->ShotCount(), before + 2);
  const FireLine& first = cache->ShotAt(before);
  const FireLine& last = cache->ShotAt(before + 1);
  EXPECT_EQ(first.shooter.GetLink(), shooter.GetRef());
  EXPECT_FLOAT_EQ(first.strength, 10.0f);
  EXPECT_FLOAT_EQ(first.length, 150.0f);
  EXPECT_NEAR((first.from - Vector3(400, 1.5f, 400)).Size(), 0.0f, 0.5f);
  EXPECT_NEAR(last.length, 150.0f - (first.to - first.from).Size(), 0.5f);
  EXPECT_EQ(last.from, first.to);
  EXPECT_NEAR((last.to - first.from).Size(), 150.0f, 0.5f);
  EXPECT_EQ(bullet->SuppressLeft(), 0.0f);
}

TEST_F(LaunchShots, FiredAndFiredNearByTheCells) {
  Ref<EntityAIFull> shooter = Shooter(Vector3(110, 0, 110));
  shooter->AddEventHandler(EEFired, RStringCT("fired = _this"));
  // The square 60..160 touches cells 1..3: x = 195 (cell 3) is 85 m away yet hears it, x = 205
  // (cell 4) does not.
  const struct {
    float x;
    bool hears;
  } listeners[] = {{195.0f, true}, {205.0f, false}, {130.0f, true}};
  std::vector<Ref<EntityAIFull>> around;
  GGameState().VarSet("heard", GameValue(0.0f), false, false, world_->GetMissionNamespace());
  for (const auto& l : listeners) {
    Ref<EntityAIFull> e(new EntityAIFull(type_));
    e->SetPosition(Vector3(l.x, 0, 110));
    e->AddEventHandler(EEFiredNear, RStringCT(l.hears ? "heard = heard + 1" : "heard = heard + 100"));
    world_->AddVehicle(e.GetRef());
    around.push_back(e);
  }
  ASSERT_TRUE(Fire(*shooter));
  EXPECT_TRUE(Var("fired").IsNil());
  EXPECT_GT(shooter->GetWeapons().primaryHeatFactor, 0.0f) << "the rifle heats";
  world_->ProcessPostponedEvents();
  const GameValue fired = Var("fired");
  ASSERT_EQ(fired.GetType(), ARRAY);
  ASSERT_EQ(fired.GetArrayConst().Size(), 7);
  EXPECT_EQ(std::string(fired.GetArrayConst()[1].GetString().CStr()), "Rifle_Test");
  EXPECT_EQ(std::string(fired.GetArrayConst()[4].GetString().CStr()), "B_Test");
  EXPECT_EQ(std::string(fired.GetArrayConst()[5].GetString().CStr()), "Mag_Test");
  EXPECT_FLOAT_EQ(Var("heard").GetScalar(), 2.0f);
}

// A burst with "soundBurst" starts its sound on the first round only; each round starts the
// mode's recoil at the vehicle coefficient, and a weaker one is ignored while it runs.
TEST_F(LaunchShots, ABurstSoundsOnceAndEveryRoundKicks) {
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgRecoils { kick[] = {0.05, 0.01, 0.02, 0.1, 0, 0}; "
                                                 "tap[] = {0.05, 0.01, 0.02}; };"),
            0);
  ClearRecoilFunctions();
  SoundProbab shotSound;
  shotSound.name = RStringCT("\\sounds\\shot_rifle.wav");
  shotSound.vol = 1.0f;
  shotSound.freq = 1.0f;
  shotSound.distance = 900.0f;
  shotSound.probability = 1.0f;
  mode_->soundBegin.Add(shotSound);
  mode_->soundBurst = true;
  mode_->burst = 3;
  mode_->recoil = RStringCT("kick");
  Ref<EntityAIFull> shooter = Shooter(Vector3(100, 0, 100));
  WeaponsState& w = shooter->GetWeapons();
  std::vector<AbstractWave*> sounds;
  for (int round = 0; round < 4; round++) {
    w.magazineSlots[0].magazine->reload = 0.0f;
    ASSERT_TRUE(Fire(*shooter)) << round;
    ASSERT_EQ(w.shotSounds.size(), 1u);
    sounds.push_back(w.shotSounds[0].GetRef());
  }
  ASSERT_NE(sounds[0], nullptr);
  EXPECT_EQ(std::string(sounds[0]->Name().CStr()), "\\sounds\\shot_rifle.wav");
  EXPECT_EQ(sounds[1], sounds[0]);
  EXPECT_EQ(sounds[2], sounds[0]);
  EXPECT_NE(sounds[3], sounds[0]) << "the next burst starts its own";
  mode_->soundBurst = false;
  w.magazineSlots[0].magazine->reload = 0.0f;
  ASSERT_TRUE(Fire(*shooter));
  EXPECT_NE(w.shotSounds[0].GetRef(), sounds[3]) << "without soundBurst every round sounds";

  RecoilFunction* kick = GetRecoilFunction("kick");
  ASSERT_EQ(shooter->RunningRecoil(), kick);
  EXPECT_EQ(shooter->RunningRecoilFactor(), 0.5f);
  for (int i = 0; i < 3; i++) {
    EXPECT_GE(shooter->RunningRecoilRandom(i), 0.5f);
    EXPECT_LT(shooter->RunningRecoilRandom(i), 1.5f);
  }
  shooter->StartRecoilFunction(GetRecoilFunction("tap"), 2.0f);
  EXPECT_EQ(shooter->RunningRecoil(), kick) << "one point is no curve";
  shooter->StartRecoil("kick", 0.25f);
  EXPECT_EQ(shooter->RunningRecoilFactor(), 0.5f) << "the stronger recoil runs on";
  now = now + 0.2f;
  EXPECT_EQ(shooter->RunningRecoil(), nullptr) << "over after its last point";
  shooter->StartRecoil("kick", 0.25f);
  EXPECT_EQ(shooter->RunningRecoilFactor(), 0.25f);
  // The running curve holds entries of the configuration: it goes before the configuration.
  shooter.Free();
  ClearRecoilFunctions();
  MainConfig().Clear();
}

// Every shot leaves a record in the world's recent combat events, of which the newest 64 stay.
TEST_F(LaunchShots, ShotsAreRecordedAsRecentCombatEvents) {
  Ref<EntityAIFull> shooter = Shooter(Vector3(120, 0, 80));
  ASSERT_TRUE(Fire(*shooter));
  ASSERT_EQ(world_->RecentCombatEvents().size(), 1u);
  const CombatEvent& e = world_->RecentCombatEvents()[0];
  EXPECT_EQ(e.kind, CombatEvent::kShot);
  EXPECT_EQ(e.position.x, 120.0f);
  EXPECT_EQ(e.position.z, 80.0f);
  EXPECT_EQ(e.ammo.GetRef(), ammo_.GetRef());
  EXPECT_EQ(e.link.GetLink(), shooter.GetRef());
  EXPECT_EQ(e.radius, 50.0f);
  TurretContext context;
  shooter->GetPrimaryGunnerTurret(context);
  for (int i = 0; i < World::kRecentCombatEvents + 5; i++) {
    ASSERT_TRUE(shooter->FireEffects(context, 0, shooter->GetWeapons().magazineSlots[0].magazine.GetRef(), nullptr,
                                     nullptr));
  }
  EXPECT_EQ(static_cast<int>(world_->RecentCombatEvents().size()), World::kRecentCombatEvents);
}

// A missile leaves before its lock completes unguided, unless the shooter keeps the lock or
// steers the missile himself.
TEST_F(LaunchShots, AMissileFiredBeforeItsLockFliesUnguided) {
  ammo_->simulation = AmmoShotMissile;
  Ref<EntityAIFull> target(new EntityAIFull(type_));
  target->SetPosition(Vector3(100, 0, 400));
  const struct {
    const char* name;
    float lockIn;  // seconds until the lock completes
    bool keepLock, manualControl, guided;
  } cases[] = {
      {"locked", -1.0f, false, false, true},
      {"lock not ready", 2.0f, false, false, false},
      {"lock kept", 2.0f, true, false, true},
      {"steered", 2.0f, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ammo_->manualControl = c.manualControl;
    Ref<EntityAIFull> shooter = Shooter(Vector3(100, 0, 100));
    shooter->GetWeapons().lockReadyTime = now + c.lockIn;
    TurretContext context;
    shooter->GetPrimaryGunnerTurret(context);
    ASSERT_TRUE(shooter->FireMissile(context, 0, Vector3(), Vector3(0, 0, 1), Vector3(0, 0, 50), target, true, false,
                                     c.keepLock));
    auto* missile = DynCast<Missile>(shooter->GetWeapons().lastShot.GetLink());
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->Target(), c.guided ? target.GetRef() : nullptr);
  }
}

// A gunner steers a manually controlled missile every frame at the point along his weapon, at
// least 1000 m ahead, in the position's weapon step; without a gunner, or for a missile of
// another kind, nothing is steered.
TEST_F(LaunchShots, TheGunnerSteersAManuallyControlledMissile) {
  ammo_->simulation = AmmoShotMissile;
  ammo_->maxControlRange = 3000;
  ammo_->maxSpeed = 300;
  for (bool manual : {true, false}) {
    SCOPED_TRACE(manual);
    ammo_->manualControl = manual;
    Ref<EntityAIFull> shooter = Shooter(Vector3(100, 0, 100));
    TurretContext context;
    shooter->GetPrimaryGunnerTurret(context);
    ASSERT_TRUE(shooter->FireMissile(context, 0, Vector3(), Vector3(0, 0, 1), Vector3(0, 0, 50), nullptr, true, false,
                                     false));
    auto* missile = DynCast<Missile>(shooter->GetWeapons().lastShot.GetLink());
    ASSERT_NE(missile, nullptr);
    context.gunner = nullptr;
    shooter->GuideMissile(context);
    EXPECT_FALSE(missile->HasFixedTarget());
    Ref<Person> gunner(new Person());
    context.gunner = gunner.GetRef();
    shooter->GuideMissile(context);
    EXPECT_EQ(missile->HasFixedTarget(), manual);
    if (!manual) continue;
    // Near, 200 + 300 m falls short of the 1000 m floor; far out, the point leads the missile
    // by its top speed.
    const Vector3 aim = shooter->GetWeaponDirection(context, 0);
    for (const auto& [away, reach] : {std::pair{200.0f, 1000.0f}, std::pair{3000.0f, 3300.0f}}) {
      SCOPED_TRACE(away);
      missile->SetPosition(shooter->Position() + Vector3(0, 0, away));
      shooter->GuideMissile(context);
      EXPECT_NEAR((missile->FixedTarget() - (shooter->Position() + aim * reach)).Size(), 0.0f, 0.1f);
    }
    // The position's weapon step is what steers it each frame.
    ASSERT_TRUE(shooter->FireMissile(context, 0, Vector3(), Vector3(0, 0, 1), Vector3(0, 0, 50), nullptr, true, false,
                                     false));
    auto* next = DynCast<Missile>(shooter->GetWeapons().lastShot.GetLink());
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, missile);
    EXPECT_FALSE(next->HasFixedTarget());
    shooter->SimulateWeaponActivity(context, 0.02f);
    EXPECT_TRUE(next->HasFixedTarget());
  }
}

// A countermeasure decoys the missiles at its launcher and the locks on it whose lock systems
// share a bit with its own; a missile of another lock system keeps its target.
TEST_F(LaunchShots, ACountermeasureDecoysMissilesAndLocksOfItsLockSystem) {
  ammo_->simulation = AmmoShotMissile;
  ammo_->weaponLockSystem = 1;
  weapon_->weaponLockSystem = 1;
  Ref<AmmoType> flare(new AmmoType("CM_Test"));
  flare->simulation = AmmoShotCM;
  Ref<MagazineType> flares(new MagazineType("CM_Mag", 10));
  flares->ammo = flare;
  Ref<WeaponModeType> single(new WeaponModeType("Single"));
  Ref<MuzzleType> muzzle(new MuzzleType("CM_Muzzle"));
  muzzle->modes.Add(single);
  muzzle->magazines.Add(flares);
  Ref<WeaponType> launcher(new WeaponType("CM_Launcher"));
  launcher->muzzles.Add(muzzle);
  const struct {
    const char* name;
    int flareMask;
    bool decoyed;
  } cases[] = {{"same lock system", 1 | 4, true}, {"another lock system", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    flare->weaponLockSystem = c.flareMask;
    Ref<EntityAIFull> shooter = Shooter(Vector3(100, 0, 100));
    Ref<EntityAIFull> target(new EntityAIFull(type_));
    target->SetPosition(Vector3(100, 0, 600));
    WeaponsState& tw = target->GetWeapons();
    Ref<Magazine> magazine(new Magazine(flares));
    magazine->SetAmmo(10);
    tw.AddMagazine(target.GetRef(), magazine, false);
    tw.AddWeapon(target.GetRef(), launcher, true, false);
    TurretContext shooterContext, targetContext;
    shooter->GetPrimaryGunnerTurret(shooterContext);
    target->GetPrimaryGunnerTurret(targetContext);
    shooter->GetWeapons().lockReadyTime = now;
    ASSERT_TRUE(shooter->FireMissile(shooterContext, 0, Vector3(), Vector3(0, 0, 1), Vector3(0, 0, 50), target, true,
                                     false, false));
    auto* missile = DynCast<Missile>(shooter->GetWeapons().lastShot.GetLink());
    ASSERT_NE(missile, nullptr);
    ASSERT_EQ(target->IncomingMissiles().size(), 1u);
    target->SetLockedBy(shooter.GetRef(), true);
    ASSERT_TRUE(target->FireCountermeasure(targetContext, 0, Vector3(), Vector3(0, 0, -1), Vector3(0, 5, 0), nullptr,
                                           true, false));
    EXPECT_EQ(target->LaunchedCounterMeasureCount(), 1);
    EXPECT_EQ(missile->Target(), c.decoyed ? nullptr : target.GetRef());
    EXPECT_EQ(shooter->GetWeapons().lockReadyTime > now, c.decoyed) << "the shooter's lock";
  }
}

// Every launch gives each missile at the launcher one chance to lose its lock (count 1), however
// many decoys of the launcher still burn.
std::vector<int> gDecoyCounts;
TEST_F(LaunchShots, EachCountermeasureLaunchDecoysAMissileOnce) {
  ammo_->simulation = AmmoShotMissile;
  ammo_->weaponLockSystem = 1;
  Ref<AmmoType> flare(new AmmoType("CM_Test"));
  flare->simulation = AmmoShotCM;
  flare->weaponLockSystem = 1;
  flare->timeToLive = 10.0f;
  Ref<MagazineType> flares(new MagazineType("CM_Mag", 10));
  flares->ammo = flare;
  Ref<WeaponModeType> single(new WeaponModeType("Single"));
  Ref<MuzzleType> muzzle(new MuzzleType("CM_Muzzle"));
  muzzle->modes.Add(single);
  muzzle->magazines.Add(flares);
  Ref<WeaponType> launcher(new WeaponType("CM_Launcher"));
  launcher->muzzles.Add(muzzle);
  Ref<EntityAIFull> shooter = Shooter(Vector3(100, 0, 100));
  Ref<EntityAIFull> target(new EntityAIFull(type_));
  target->SetPosition(Vector3(100, 0, 600));
  WeaponsState& tw = target->GetWeapons();
  Ref<Magazine> magazine(new Magazine(flares));
  magazine->SetAmmo(10);
  tw.AddMagazine(target.GetRef(), magazine, false);
  tw.AddWeapon(target.GetRef(), launcher, true, false);
  TurretContext shooterContext, targetContext;
  shooter->GetPrimaryGunnerTurret(shooterContext);
  target->GetPrimaryGunnerTurret(targetContext);
  shooter->GetWeapons().lockReadyTime = now;
  ASSERT_TRUE(shooter->FireMissile(shooterContext, 0, Vector3(), Vector3(0, 0, 1), Vector3(0, 0, 50), target, true,
                                   false, false));
  gDecoyCounts.clear();
  const CounterMeasureHandler previous =
      SetCounterMeasureHandler([](Entity*, Entity*, int count) { gDecoyCounts.push_back(count); });
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(target->FireCountermeasure(targetContext, 0, Vector3(), Vector3(0, 0, -1), Vector3(0, 5, 0), nullptr,
                                           true, false));
  }
  SetCounterMeasureHandler(previous);
  EXPECT_EQ(target->LaunchedCounterMeasureCount(), 3);
  EXPECT_EQ(gDecoyCounts, (std::vector<int>{1, 1, 1}));
}

// A missile launched at a crewed vehicle reaches the crew: the vehicle's step warns of it (3),
// and the crew step's countermeasure check, at its first draw of at most 0.35, launches a decoy
// from the gunner's launcher.
TEST_F(LaunchShots, AMissileAtACrewedVehicleRaisesItsWarningAndItsCountermeasure) {
  ammo_->simulation = AmmoShotMissile;
  ammo_->weaponLockSystem = 1;
  ammo_->timeToLive = 20.0f;
  Ref<AmmoType> flare(new AmmoType("CM_Test"));
  flare->simulation = AmmoShotCM;
  flare->weaponLockSystem = 1;
  flare->timeToLive = 10.0f;
  Ref<MagazineType> flares(new MagazineType("CM_Mag", 10));
  flares->ammo = flare;
  Ref<WeaponModeType> single(new WeaponModeType("Single"));
  single->maxRange = 2000.0f;
  Ref<MuzzleType> muzzle(new MuzzleType("CM_Muzzle"));
  muzzle->modes.Add(single);
  muzzle->magazines.Add(flares);
  Ref<WeaponType> launcher(new WeaponType("CM_Launcher"));
  launcher->simulation = WSCMLauncher;
  launcher->muzzles.Add(muzzle);

  // The vehicle: an AI gunner of a group of its own side, a flare launcher in his turret.
  Ref<TransportType> type(new TransportType("TestCrewedTank"));
  type->turretTypes = {new TurretType(true)};
  type->_incommingMisslieDetectionSystem = 1;
  Ref<Transport> tank(new Transport(type.GetRef()));
  tank->SetPosition(Vector3(100, 0, 600));
  Ref<AICenter> center(new AICenter(TEast, 1));
  Ref<AIGroup> group(new AIGroup());
  center->AddGroup(group);
  Ref<Person> gunner(new Person());
  gunner->SetBrain(new AIBrain(gunner.GetRef()));
  group->AddUnit(gunner->GetBrain());
  tank->GetInGunner(gunner.GetRef(), false);
  WeaponsState& tw = tank->Turrets()[0]->GetWeapons();
  Ref<Magazine> magazine(new Magazine(flares));
  magazine->SetAmmo(10);
  tw.AddMagazine(tank.GetRef(), magazine, false);
  tw.AddWeapon(tank.GetRef(), launcher, true, false);
  RandomGenerator draws(4711), expected(4711);
  tank->countermeasureRandom = &draws;

  Ref<EntityAIFull> shooter = Shooter(Vector3(100, 0, 100));
  TurretContext shooterContext;
  shooter->GetPrimaryGunnerTurret(shooterContext);
  shooter->GetWeapons().lockReadyTime = now;
  ASSERT_TRUE(shooter->FireMissile(shooterContext, 0, Vector3(), Vector3(0, 0, 1), Vector3(0, 0, 50), tank, true,
                                   false, false));
  tank->Simulate(0.01f, 0);
  EXPECT_EQ(tank->warningState, 3);

  const int32_t savedTime = GWorldTimes.gameTime;
  int checks = 0;
  for (; checks < 50 && tank->LaunchedCounterMeasureCount() == 0; checks++) {
    GWorldTimes.gameTime += 200;
    tank->SimulateAI(0.2f, 0);
  }
  int firstFiring = 1;
  while (expected.RandomValue() > 0.35f) firstFiring++;
  EXPECT_EQ(checks, firstFiring);
  EXPECT_EQ(tank->LaunchedCounterMeasureCount(), 1);
  GWorldTimes.gameTime = savedTime;
  tank->countermeasureRandom = nullptr;
}

// An enemy gunner whose weapon locks on a crewed vehicle tells it so: the vehicle lists him, its
// group learns of his tank and its step warns of the lock (1); the lock leaving ends it.
TEST_F(LaunchShots, AGunnersLockOnACrewedVehicleRaisesItsLockWarning) {
  Ref<TransportType> type(new TransportType("TestCrewedTank"));
  type->turretTypes = {new TurretType(true)};
  type->_lockDetectionSystem = 2;
  const auto crew = [](Transport& vehicle, int side, AIGroup& group) {
    Ref<Person> gunner(new Person());
    gunner->SetBrain(new AIBrain(gunner.GetRef()));
    gunner->SetTargetSide(side);
    group.AddUnit(gunner->GetBrain());
    vehicle.GetInGunner(gunner.GetRef(), false);
    return gunner;
  };
  Ref<AICenter> east(new AICenter(TEast, 1)), west(new AICenter(TWest, 1));
  east->SetFriendship(TWest, 0.0f);
  Ref<AIGroup> ours(new AIGroup()), theirs(new AIGroup());
  east->AddGroup(ours);
  west->AddGroup(theirs);
  Ref<Transport> tank(new Transport(type.GetRef()));
  tank->SetPosition(Vector3(100, 0, 600));
  Ref<Person> ourGunner = crew(*tank, TEast, *ours);
  Ref<Transport> enemy(new Transport(type.GetRef()));
  enemy->SetPosition(Vector3(100, 0, 100));
  Ref<Person> theirGunner = crew(*enemy, TWest, *theirs);
  TurretContext seat = enemy->Turrets()[0]->Context();
  WeaponsState& weapons = *seat.weapons;
  weapon_->weaponLockSystem = 2;
  Ref<Magazine> magazine(new Magazine(magazineType_));
  magazine->SetAmmo(30);
  weapons.AddMagazine(enemy.GetRef(), magazine, false);
  weapons.AddWeapon(enemy.GetRef(), weapon_, true, false);
  weapons.SelectWeapon(enemy.GetRef(), 0, true);
  weapons.fireTarget = tank.GetRef();

  enemy->SimulateWeaponActivity(seat, 0.01f);
  ASSERT_EQ(tank->LockedBy().size(), 1u);
  EXPECT_EQ(tank->LockedBy()[0].GetLink(), enemy.GetRef());
  EXPECT_NE(ours->GetTargets().Find(enemy.GetRef()), nullptr);
  weapons.targetAimed = 1.0f;
  tank->Simulate(0.01f, 0);
  EXPECT_EQ(tank->warningState, 1);
  weapons.fireTarget = nullptr;
  enemy->SimulateWeaponActivity(seat, 0.01f);
  EXPECT_TRUE(tank->LockedBy().empty());
  tank->Simulate(0.01f, 0);
  EXPECT_EQ(tank->warningState, 0);
}

// A hand grenade takes the thrower's stored strength once; the next throw is at the plain speed.
TEST_F(LaunchShots, AThrowTakesTheStoredStrengthOnce) {
  ammo_->simulation = AmmoShotShell;
  magazineType_->initSpeed = 20.0f;
  mode_->dispersion = 0.0f;
  Ref<EntityAIFull> thrower = Shooter(Vector3(100, 0, 100));
  WeaponsState& w = thrower->GetWeapons();
  w.throwSpeedFactor = 1.5f;
  TurretContext context;
  thrower->GetPrimaryGunnerTurret(context);
  float speeds[2];
  for (float& speed : speeds) {
    ASSERT_TRUE(thrower->FireShell(context, 0, Vector3(), Vector3(0, 0, 1), nullptr, false, false));
    speed = DynCast<Entity>(w.lastShot.GetLink())->Speed().Size();
  }
  EXPECT_NEAR(speeds[0], 30.0f, 1e-3f);
  EXPECT_NEAR(speeds[1], 20.0f, 1e-3f);
  EXPECT_EQ(w.throwSpeedFactor, 1.0f);
}

}  // namespace
