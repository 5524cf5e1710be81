// Mines and pipe bombs over a stand-in world that lists the vehicles near a point and records
// the explosions.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/math/random_generator.hpp"
#include "net/network_manager.hpp"
#include "sim/effects/destruction/laid_charge_services.hpp"
#include "sim/effects/destruction/placed_charges.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "sim/effects/soldier_caches.hpp"
#include "sim/soldier/gear/soldier_charges.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

class ChargeWorld : public ShotWorld {
public:
  ChargeWorld() : previous_(SetShotWorld(this)) {}
  ~ChargeWorld() override { SetShotWorld(previous_); }
  RandomGenerator& Random() const override { return random; }
  bool AnyVehicleNear(const Vector3& at, float radius, VehicleTest test, const void* context) const override {
    for (const Ref<Entity>& v : vehicles) {
      if ((v->Position() - at).SquareSize() <= radius * radius && test(*v, context)) return true;
    }
    return false;
  }
  void ExplosionDamage(Object*, Entity*, Object*, const HitInfo& info, Object*, int, float, float) const override {
    explosions.push_back(info.position);
  }
  mutable RandomGenerator random{137};
  std::vector<Ref<Entity>> vehicles;
  mutable std::vector<Vector3> explosions;

private:
  ShotWorld* previous_;
};

// A 2 m box of the given mass (spread over its corners).
Ref<LODShape> BoxOfMass(float mass) {
  Ref<LODShape> shape = landscape_test::ModelOf(
      "box.t3d", {{landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry}});
  AutoArray<float> masses;
  const int n = shape->GeometryLevel()->NVertices();
  for (int i = 0; i < n; i++) masses.Add(mass / static_cast<float>(n));
  shape->SetMassPoints(masses);
  shape->CalculateMass();
  return shape;
}

class ChargeTest : public ::testing::Test {
protected:
  ChargeTest() { ammo_ = new AmmoType("Mine_Test"); }
  Ref<Entity> VehicleAt(float mass, const Vector3& at) {
    Ref<Entity> v = new Entity(nullptr, BoxOfMass(mass));
    v->SetPosition(at);
    world_.vehicles.push_back(v);
    return v;
  }
  ChargeWorld world_;
  Ref<AmmoType> ammo_;
};

// A mine goes off at its next check (every 0.4 to 0.6 s) for a vehicle of at least 10 000 kg
// within 6 m; one at 6.1 m, a lighter one, or any vehicle near a remote copy does not.
TEST_F(ChargeTest, MineWaitsForAHeavyVehicleWithinSixMetres) {
  struct Case {
    float mass;
    float distance;
    bool local;
    bool explodes;
  };
  const Case cases[] = {
      {10000, 6.0f, true, true},
      {10000, 6.1f, true, false},
      {9000, 1.0f, true, false},  // a car
      {80, 0.5f, true, false},    // a soldier
      {30000, 2.0f, false, false},
  };
  for (const Case& c : cases) {
    world_.vehicles.clear();
    world_.explosions.clear();
    Ref<Mine> mine = new Mine(ammo_.GetRef(), nullptr);
    mine->SetLocal(c.local);
    mine->SetPosition(Vector3(100, 0, 100));
    VehicleAt(c.mass, Vector3(100 + c.distance, 0, 100));
    ASSERT_GE(mine->GetTimeToLive(), 0.4f);
    ASSERT_LE(mine->GetTimeToLive(), 0.6f);
    mine->Simulate(0.3f, 0);
    EXPECT_TRUE(world_.explosions.empty());  // before its check
    mine->Simulate(0.31f, 0);
    EXPECT_EQ(mine->HasExploded(), c.explodes) << c.mass << " kg at " << c.distance;
    EXPECT_EQ(world_.explosions.size(), c.explodes ? 1u : 0u);
    if (!c.explodes && c.local) {
      EXPECT_GE(mine->GetTimeToLive(), 0.4f);  // the next check is drawn again
      EXPECT_LE(mine->GetTimeToLive(), 0.6f);
    }
  }
}

// A deactivated mine rolls about its forward axis by at most 0.5 rad/s until its aside axis
// points 30 degrees up, and never sets off.
TEST_F(ChargeTest, DeactivatedMineRollsOntoItsSideAndStops) {
  Ref<Mine> mine = new Mine(ammo_.GetRef(), nullptr);
  mine->SetActive(false);
  VehicleAt(50000, mine->Position());
  mine->Simulate(0.5f, 0);
  EXPECT_NEAR(mine->Orientation().Aside().y, std::sin(0.25f), 1e-4f);
  for (int i = 0; i < 20; i++) mine->Simulate(0.5f, 0);
  EXPECT_NEAR(mine->Orientation().Aside().y, 0.5f, 1e-3f);
  EXPECT_GE(mine->Orientation().Aside().y, 0.5f - 1e-3f);
  EXPECT_FALSE(mine->HasExploded());

  Ref<Mine> tilted = new Mine(ammo_.GetRef(), nullptr);
  tilted->SetActive(false);
  Matrix3 steep;
  steep.SetRotationZ(1.0f);
  tilted->SetOrientation(steep);
  tilted->Simulate(0.5f, 0);
  EXPECT_NEAR(tilted->Orientation().Aside().y, std::sin(1.0f), 1e-5f);
}

// A pipe bomb without a timer waits for ever; touched off it explodes at its next step; time
// added to an unset timer starts from 0.
TEST_F(ChargeTest, PipeBombWaitsForTouchOffOrTimer) {
  Ref<PipeBomb> bomb = new PipeBomb(ammo_.GetRef(), nullptr);
  for (int i = 0; i < 100; i++) bomb->Simulate(1000.0f, 0);
  EXPECT_FALSE(bomb->HasExploded());
  bomb->AddTimer(30.0f);
  EXPECT_EQ(bomb->GetTimeToLive(), 30.0f);
  bomb->AddTimer(30.0f);
  EXPECT_EQ(bomb->GetTimeToLive(), 60.0f);
  bomb->Simulate(59.0f, 0);
  EXPECT_FALSE(bomb->HasExploded());
  bomb->Simulate(1.5f, 0);
  EXPECT_TRUE(bomb->HasExploded());
  EXPECT_EQ(world_.explosions.size(), 1u);

  Ref<PipeBomb> remote = new PipeBomb(ammo_.GetRef(), nullptr);
  remote->SetLocal(false);
  remote->TouchOff();
  remote->Simulate(0.1f, 0);
  EXPECT_FALSE(remote->HasExploded());
  Ref<PipeBomb> local = new PipeBomb(ammo_.GetRef(), nullptr);
  local->TouchOff();
  local->Simulate(0.1f, 0);
  EXPECT_TRUE(local->HasExploded());
}

}  // namespace

namespace {

// The mines around a soldier as the grid would list them.
class MinesNear : public SoldierCacheSource {
public:
  MinesNear() : previous_(SetSoldierCacheSource(this)) {}
  ~MinesNear() override { SetSoldierCacheSource(previous_); }
  void ForObjectsNear(const Vector3&, float, const std::function<void(Object&)>& visit) const override {
    for (const Ref<Object>& o : objects) visit(*o);
  }
  std::vector<Ref<Object>> objects;

private:
  const SoldierCacheSource* previous_;
};

// The owner of a remote charge, asked to remove or deactivate it.
class ChargeOwner : public INetworkManager {
public:
  ChargeOwner() : previous_(SetNetworkManager(this)) {}
  ~ChargeOwner() override { SetNetworkManager(previous_); }
  void AskForDeleteVehicle(Entity* entity) override { deleted.push_back(entity); }
  void AskForDeactivateMine(Entity* mine) override { deactivated.push_back(mine); }
  std::vector<Entity*> deleted, deactivated;

private:
  INetworkManager* previous_;
};

}  // namespace

// The soldiers' mine actions find the nearest mine within reach; a charge simulated elsewhere
// is removed or deactivated by its owner, one simulated here at once.
TEST_F(ChargeTest, SoldierActionsTakeTheNearestMineAndAskTheOwnerOfARemoteCharge) {
  SoldierChargeServices* const before = InstallLaidChargeServices();
  SoldierChargeServices& charges = GSoldierChargeServices();
  MinesNear grid;
  ChargeOwner owner;
  const Vector3 soldier(100, 0, 100);
  Ref<Mine> far = new Mine(ammo_.GetRef(), nullptr), near = new Mine(ammo_.GetRef(), nullptr);
  Ref<Mine> outside = new Mine(ammo_.GetRef(), nullptr);
  far->SetPosition(soldier + Vector3(2.5f, 0, 0));
  near->SetPosition(soldier + Vector3(0, 0, -2.0f));
  outside->SetPosition(soldier + Vector3(3.1f, 0, 0));
  grid.objects = {far, outside, near};
  EXPECT_EQ(charges.FindNearestMine(soldier, 3.0f, false), near.GetRef());
  near->SetActive(false);
  EXPECT_EQ(charges.FindNearestMine(soldier, 3.0f, true), far.GetRef());
  grid.objects = {outside};
  EXPECT_EQ(charges.FindNearestMine(soldier, 3.0f, false), nullptr);
  EXPECT_EQ(charges.ChargeAmmo(far.GetRef()), ammo_.GetRef());

  Ref<PipeBomb> remote = new PipeBomb(ammo_.GetRef(), nullptr);
  remote->SetLocal(false);
  charges.DeleteCharge(remote.GetRef());
  EXPECT_FALSE(remote->IsDeleted());
  ASSERT_EQ(owner.deleted.size(), 1u);
  EXPECT_EQ(owner.deleted[0], remote.GetRef());
  charges.DeleteCharge(far.GetRef());
  EXPECT_TRUE(far->IsDeleted());
  EXPECT_EQ(owner.deleted.size(), 1u);

  far->SetLocal(false);
  charges.DeactivateMine(far.GetRef());
  EXPECT_TRUE(far->IsActive());
  EXPECT_EQ(owner.deactivated.size(), 1u);

  // A time bomb's timer: set starts it at the value, a setting over an unset one starts at 30 s.
  Ref<PipeBomb> bomb = new PipeBomb(ammo_.GetRef(), nullptr);
  charges.AddTimer(bomb.GetRef(), 30.0f);
  EXPECT_FLOAT_EQ(bomb->GetTimeToLive(), 30.0f);
  charges.AddTimer(bomb.GetRef(), 30.0f);
  EXPECT_FLOAT_EQ(bomb->GetTimeToLive(), 60.0f);
  SetSoldierChargeServices(before);
}

// The charges around a soldier for his offered actions: time bombs and mines within reach, by
// kind, with a mine's armed state and a bomb's timer (above 1000000 while none runs).
TEST_F(ChargeTest, SoldierActionsSeeTheBombsAndMinesWithinReach) {
  SoldierChargeServices* const before = InstallLaidChargeServices();
  SoldierChargeServices& charges = GSoldierChargeServices();
  MinesNear grid;
  const Vector3 soldier(100, 0, 100);
  Ref<Mine> mine = new Mine(ammo_.GetRef(), nullptr), outside = new Mine(ammo_.GetRef(), nullptr);
  Ref<PipeBomb> bomb = new PipeBomb(ammo_.GetRef(), nullptr);
  mine->SetPosition(soldier + Vector3(1.0f, 0, 0));
  outside->SetPosition(soldier + Vector3(3.1f, 0, 0));
  bomb->SetPosition(soldier + Vector3(0, 0, 2.0f));
  Ref<Object> plain = new Object();
  plain->SetPosition(soldier);
  grid.objects = {mine, outside, bomb, plain};
  std::vector<Entity*> seen;
  charges.ForChargesNear(soldier, 3.0f, [&](Entity& e) { seen.push_back(&e); });
  EXPECT_EQ(seen, (std::vector<Entity*>{mine.GetRef(), bomb.GetRef()}));
  EXPECT_EQ(charges.KindOf(mine.GetRef()), SoldierChargeServices::ChargeKind::Mine);
  EXPECT_EQ(charges.KindOf(bomb.GetRef()), SoldierChargeServices::ChargeKind::TimeBomb);
  EXPECT_TRUE(charges.IsMineArmed(mine.GetRef()));
  mine->SetActive(false);
  EXPECT_FALSE(charges.IsMineArmed(mine.GetRef()));
  EXPECT_GT(charges.ChargeTimer(bomb.GetRef()), PipeBomb::kUnsetTimer);
  charges.SetTimer(bomb.GetRef(), 30.0f);
  EXPECT_FLOAT_EQ(charges.ChargeTimer(bomb.GetRef()), 30.0f);
  SetSoldierChargeServices(before);
}
