// A crewed vehicle's threats: the missiles coming at it and the weapons locking on it, as the
// armed entity lists them, turned into the commander's warning each step; the locker's group
// knowledge and broken lock; the countermeasure check held while decoys fly; the engine shake.

#include <gtest/gtest.h>

#include <vector>

#include "ai_fixture.hpp"
#include "core/math/random_generator.hpp"
#include "countermeasure_launcher.hpp"
#include "entity/entity_services.hpp"
#include "net/messages/entity_message_records.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/shots/shot_messages.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

using ai_test::AITest;

// A vehicle that counts the shots it is asked for instead of making them.
class CountingShotsVehicle : public Transport {
public:
  explicit CountingShotsVehicle(TransportType* type) : Transport(type) {}
  bool FireWeapon(TurretContext&, int slot, Entity*) override {
    shots++;
    lastSlot = slot;
    return true;
  }
  int shots = 0, lastSlot = -1;
};

// The camera shake requests the step makes.
class ShakeRecorder : public EntityServices {
public:
  ShakeRecorder() : previous_(SetEntityServices(this)) {}
  ~ShakeRecorder() override { SetEntityServices(previous_); }
  ShakeRecorder(const ShakeRecorder&) = delete;
  ShakeRecorder& operator=(const ShakeRecorder&) = delete;
  void RequestCameraShake(int kind, const Vector3& position, Object* object) override {
    kinds.push_back(kind);
    at = position;
    last = object;
  }
  std::vector<int> kinds;
  Vector3 at;
  Object* last = nullptr;

private:
  EntityServices* previous_;
};

class TransportThreats : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    type = new TransportType("tank");
    type->turretTypes = {new TurretType(true)};
    type->_lockDetectionSystem = 4;
    type->_incommingMisslieDetectionSystem = 8;
    vehicle = new CountingShotsVehicle(type.GetRef());
    vehicle->SetTrueSide(TEast);
    vehicle->SetPosition(Vector3(0, 0, 0));
    east = Center(TEast);
    group = new AIGroup();
    east->AddGroup(group);
    gunner = new Person();
    gunner->SetBrain(new AIBrain(gunner.GetRef()));
    gunner->SetTargetSide(TEast);
    group->AddUnit(gunner->GetBrain());
    vehicle->GetInGunner(gunner.GetRef(), false);

    // The enemy: a tank 300 m ahead whose gunner's selected weapon locks by kinds 4 and 1.
    west = Center(TWest);
    theirGroup = new AIGroup();
    west->AddGroup(theirGroup);
    theirType = new TransportType("tank");
    theirType->turretTypes = {new TurretType(true)};
    theirs = new Transport(theirType.GetRef());
    theirs->SetTrueSide(TWest);
    theirs->SetPosition(Vector3(0, 0, 300));
    locker = new Person();
    locker->SetBrain(new AIBrain(locker.GetRef()));
    locker->SetTargetSide(TWest);
    theirGroup->AddUnit(locker->GetBrain());
    theirs->GetInGunner(locker.GetRef(), false);
    WeaponsState& their = TheirWeapons();
    their.magazineSlots.resize(1);
    their.magazineSlots[0].weapon = new WeaponType("atgm");
    their.magazineSlots[0].weapon->weaponLockSystem = 4 | 1;
    their.currentWeapon = 0;
    their.targetAimed = 0.5f;

    seeker = new AmmoType("missile");
    seeker->simulation = AmmoShotMissile;
    seeker->weaponLockSystem = 8 | 2;
  }
  Ref<AICenter> Center(int side) {
    Ref<AICenter> center(new AICenter(side, 1));
    for (int s = TEast; s <= TGuerrila; s++) center->SetFriendship(s, s == side ? 1.0f : 0.0f);
    return center;
  }
  WeaponsState& TheirWeapons() { return theirs->Turrets()[0]->GetWeapons(); }
  // A missile at `at` heading along `heading`.
  Ref<Entity> Missile(const Vector3& at, const Vector3& heading) {
    Ref<Entity> missile(new Entity(seeker.GetRef()));
    missile->SetDirectionAndUp(heading, Vector3(0, 1, 0));
    missile->SetPosition(at);
    missile->SetSpeed(heading * 200.0f);
    return missile;
  }
  // The vehicle's own countermeasure launcher in the gunner's seat (slot 1).
  void GiveLauncher() { ai_test::GiveFlareLauncher(vehicle->Turrets()[0]->GetWeapons()); }

  Ref<TransportType> type, theirType;
  Ref<CountingShotsVehicle> vehicle;
  Ref<Transport> theirs;
  Ref<AICenter> east, west;
  Ref<AIGroup> group, theirGroup;
  Ref<Person> gunner, locker;
  Ref<AmmoType> seeker;
};

// A missile coming at the vehicle raises warning 3 when its lock system is one the vehicle
// detects; one flying away, spent or gone leaves the list at once and warns of nothing.
TEST_F(TransportThreats, TheMissileWarningAndItsCleanUp) {
  const struct {
    const char* what;
    Vector3 heading;
    int lockBits;
    bool deleted;
    int warning;
    size_t listed;
  } cases[] = {
      {"coming, detected", {0, 0, -1}, 8, false, 3, 1},
      {"coming, of a kind not detected", {0, 0, -1}, 2, false, 0, 1},
      {"flying away", {0, 0, 1}, 8, false, 0, 0},
      {"flying across", {1, 0, 0}, 8, false, 0, 0},
      {"marked for deletion", {0, 0, -1}, 8, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seeker->weaponLockSystem = c.lockBits;
    Ref<Entity> missile = Missile(Vector3(0, 0, 400), c.heading);
    if (c.deleted) missile->SetDelete();
    vehicle->IncomingMissiles().clear();
    vehicle->OnIncomingMissile(missile.GetRef(), theirs.GetRef());
    ASSERT_EQ(vehicle->IncomingMissiles().size(), 1u);
    vehicle->SimulateThreatWarning();
    EXPECT_EQ(vehicle->warningState, c.warning);
    EXPECT_EQ(vehicle->IncomingMissiles().size(), c.listed);
  }
  // A missile that went away entirely is dropped too.
  {
    Ref<Entity> gone = Missile(Vector3(0, 0, 400), Vector3(0, 0, -1));
    vehicle->IncomingMissiles().clear();
    vehicle->OnIncomingMissile(gone.GetRef(), theirs.GetRef());
  }
  vehicle->SimulateThreatWarning();
  EXPECT_TRUE(vehicle->IncomingMissiles().empty());
  // With nothing left in any list the warning is down.
  vehicle->warningState = 3;
  vehicle->SimulateThreatWarning();
  EXPECT_EQ(vehicle->warningState, 0);
}

// Only missiles are recorded, once each, and only by the machine that owns the vehicle.
TEST_F(TransportThreats, OnlyTheOwnerRecordsEachMissileOnce) {
  Ref<Entity> missile = Missile(Vector3(0, 0, 400), Vector3(0, 0, -1));
  vehicle->OnIncomingMissile(missile.GetRef(), theirs.GetRef());
  vehicle->OnIncomingMissile(missile.GetRef(), theirs.GetRef());
  EXPECT_EQ(vehicle->IncomingMissiles().size(), 1u);
  Ref<AmmoType> shell(new AmmoType("shell"));
  shell->simulation = AmmoShotShell;
  Ref<Entity> round(new Entity(shell.GetRef()));
  vehicle->OnIncomingMissile(round.GetRef(), theirs.GetRef());
  EXPECT_EQ(vehicle->IncomingMissiles().size(), 1u);
  vehicle->IncomingMissiles().clear();
  vehicle->SetLocal(false);
  vehicle->OnIncomingMissile(missile.GetRef(), theirs.GetRef());
  EXPECT_TRUE(vehicle->IncomingMissiles().empty());
}

// A lock warns (1) while the locker's commander lives, sits in his turret with a selected
// weapon aimed better than 0.1, and the weapon's lock system is one the vehicle detects; a
// locker whose commander died, or whose seat lost its weapon, leaves the list.
TEST_F(TransportThreats, TheLockWarningAndItsCleanUp) {
  const struct {
    const char* what;
    float aimed;
    int detects;
    bool commanderDead, noWeapon;
    int warning;
    size_t listed;
  } cases[] = {
      {"aimed, detected", 0.5f, 4, false, false, 1, 1},
      {"aimed at 0.1 only", 0.1f, 4, false, false, 0, 1},
      {"a lock system not detected", 0.5f, 2, false, false, 0, 1},
      {"the locker's commander is dead", 0.5f, 4, true, false, 0, 0},
      {"the locker's seat has no weapon selected", 0.5f, 4, false, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    type->_lockDetectionSystem = 4;
    TheirWeapons().currentWeapon = 0;
    locker->GetBrain()->SetLifeState(AIBrain::kLifeAlive);
    vehicle->OnLockWarning(theirs.GetRef(), false);
    vehicle->OnLockWarning(theirs.GetRef(), true);
    ASSERT_EQ(vehicle->LockedBy().size(), 1u);
    type->_lockDetectionSystem = c.detects;
    TheirWeapons().targetAimed = c.aimed;
    if (c.commanderDead) locker->GetBrain()->SetLifeState(AIBrain::kLifeDead);
    if (c.noWeapon) TheirWeapons().currentWeapon = -1;
    vehicle->SimulateThreatWarning();
    EXPECT_EQ(vehicle->warningState, c.warning);
    EXPECT_EQ(vehicle->LockedBy().size(), c.listed);
  }
  // A missile outranks a lock.
  locker->GetBrain()->SetLifeState(AIBrain::kLifeAlive);
  TheirWeapons().currentWeapon = 0;
  type->_lockDetectionSystem = 4;
  vehicle->OnLockWarning(theirs.GetRef(), true);
  Ref<Entity> missile = Missile(Vector3(0, 0, 400), Vector3(0, 0, -1));
  vehicle->OnIncomingMissile(missile.GetRef(), theirs.GetRef());
  vehicle->SimulateThreatWarning();
  EXPECT_EQ(vehicle->warningState, 3);
}

// A lock from an enemy seated in a vehicle is listed once, and the gunner's group learns of the
// enemy vehicle for sure; a friend's lock, or one with no order giver aboard, is not listed; a
// lock ending removes the locker.
TEST_F(TransportThreats, ALockIsListedOnceAndTheGroupLearnsOfTheLocker) {
  vehicle->OnLockWarning(theirs.GetRef(), true);
  vehicle->OnLockWarning(theirs.GetRef(), true);
  ASSERT_EQ(vehicle->LockedBy().size(), 1u);
  const TargetNormal* known = group->GetTargets().Find(theirs.GetRef());
  ASSERT_NE(known, nullptr);
  EXPECT_TRUE(known->isKnown);
  EXPECT_GE(known->accuracy, 1.0f);
  EXPECT_GE(known->sideAccuracy, 1.0f);
  vehicle->OnLockWarning(theirs.GetRef(), false);
  EXPECT_TRUE(vehicle->LockedBy().empty());

  east->SetFriendship(TWest, 1.0f);
  vehicle->OnLockWarning(theirs.GetRef(), true);
  EXPECT_TRUE(vehicle->LockedBy().empty()) << "a friend's lock";
  east->SetFriendship(TWest, 0.0f);

  // A lock by a kind the vehicle cannot detect is listed, but tells the group nothing.
  Ref<Transport> other(new Transport(theirType.GetRef()));
  other->SetTrueSide(TWest);
  Ref<Person> second(new Person());
  second->SetBrain(new AIBrain(second.GetRef()));
  second->SetTargetSide(TWest);
  theirGroup->AddUnit(second->GetBrain());
  other->GetInGunner(second.GetRef(), false);
  other->Turrets()[0]->GetWeapons().magazineSlots.resize(1);
  other->Turrets()[0]->GetWeapons().magazineSlots[0].weapon = new WeaponType("rifle");
  other->Turrets()[0]->GetWeapons().currentWeapon = 0;
  vehicle->OnLockWarning(other.GetRef(), true);
  EXPECT_EQ(vehicle->LockedBy().size(), 1u);
  EXPECT_EQ(group->GetTargets().Find(other.GetRef()), nullptr);

  vehicle->GetOutTurret(vehicle->Turrets()[0].get(), M4Identity, false);
  vehicle->LockedBy().clear();
  vehicle->OnLockWarning(theirs.GetRef(), true);
  EXPECT_TRUE(vehicle->LockedBy().empty()) << "nobody aboard gives orders";
}

// With the vehicle's own decoys in the air the locker's lock breaks unless its weapon resists
// (cmImmunity 0 always breaks, 1 never).
// The ids (1, n) name the n-th object of the list; any other id names nothing.
class NamedObjects : public NetworkObjectFinder {
public:
  explicit NamedObjects(std::vector<Entity*> objects) : objects_(std::move(objects)) {}
  Entity* FindObject(const NetworkId& id) const override {
    const bool listed = id.creator == 1 && id.id >= 1 && id.id <= static_cast<int>(objects_.size());
    return listed ? objects_[static_cast<size_t>(id.id - 1)] : nullptr;
  }

private:
  std::vector<Entity*> objects_;
};

// The bytes of a message as another machine sends them, read back.
template <class Message>
Ref<NetworkMessage> ThroughTheWire(const Message& message) {
  const std::vector<uint8_t> bytes = EncodeEntityMessage(message);
  return DecodeEntityMessage(bytes.data(), bytes.size());
}

// Another machine's missile launch (143) and weapon lock (145) reach the vehicle through their
// bytes: the missile is listed on the vehicle's machine, the locking gunner's vehicle is listed
// as the locker and leaves the list when the lock ends. A message naming an unknown target,
// missile or gunner is refused and changes nothing. The shooter's machine sends both only once
// the kinds are registered.
TEST_F(TransportThreats, AnotherMachinesMissileAndLockReachTheVehicle) {
  RegisterShotMessages();
  Ref<Entity> missile = Missile(Vector3(0, 0, 400), Vector3(0, 0, -1));
  const NamedObjects named({vehicle.GetRef(), missile.GetRef(), theirs.GetRef(), locker.GetRef()});

  NetworkMessageIncomingMissile launch;
  launch.target = NetworkIdField{1, 1};
  launch.shot = NetworkIdField{1, 2};
  launch.owner = NetworkIdField{1, 3};
  Ref<NetworkMessage> launched = ThroughTheWire(launch);
  ASSERT_NE(launched, nullptr);
  ASSERT_EQ(launched->GetNetworkMessageType(), NMTIncomingMissile);
  auto& incoming = static_cast<NetworkMessageIncomingMissile&>(*launched);
  incoming.target = NetworkIdField{1, 9};
  EXPECT_FALSE(ReceiveIncomingMissile(*launched, named)) << "an unknown target";
  incoming.target = NetworkIdField{1, 1};
  incoming.shot = NetworkIdField{1, 9};
  EXPECT_FALSE(ReceiveIncomingMissile(*launched, named)) << "an unknown missile";
  EXPECT_TRUE(vehicle->IncomingMissiles().empty());
  incoming.shot = NetworkIdField{1, 2};
  EXPECT_TRUE(ReceiveIncomingMissile(*launched, named));
  ASSERT_EQ(vehicle->IncomingMissiles().size(), 1u);
  EXPECT_EQ(vehicle->IncomingMissiles()[0].GetLink(), missile.GetRef());

  NetworkMessageWeaponLocked lock;
  lock.target = NetworkIdField{1, 1};
  lock.gunner = NetworkIdField{1, 4};
  lock.locked = true;
  Ref<NetworkMessage> locking = ThroughTheWire(lock);
  ASSERT_NE(locking, nullptr);
  ASSERT_EQ(locking->GetNetworkMessageType(), NMTWeaponLocked);
  auto& locks = static_cast<NetworkMessageWeaponLocked&>(*locking);
  EXPECT_TRUE(locks.locked);
  locks.gunner = NetworkIdField{1, 9};
  EXPECT_FALSE(ReceiveWeaponLocked(*locking, named)) << "an unknown gunner";
  EXPECT_TRUE(vehicle->LockedBy().empty());
  locks.gunner = NetworkIdField{1, 4};
  EXPECT_TRUE(ReceiveWeaponLocked(*locking, named));
  ASSERT_EQ(vehicle->LockedBy().size(), 1u);
  EXPECT_EQ(vehicle->LockedBy()[0].GetLink(), theirs.GetRef()) << "the gunner's vehicle locks";
  locks.locked = false;
  EXPECT_TRUE(ReceiveWeaponLocked(*locking, named));
  EXPECT_TRUE(vehicle->LockedBy().empty());

  InProcessMachine shooter(2, nullptr);
  InProcessMachine owner(1, nullptr);
  InProcessMachine::Connect(shooter, owner);
  shooter.IncomingMissile(vehicle.GetRef(), missile.GetRef(), theirs.GetRef());
  shooter.WeaponLocked(vehicle.GetRef(), theirs.GetRef(), locker.GetRef(), true);
  EXPECT_EQ(shooter.SentCount(NMTIncomingMissile), 1);
  EXPECT_EQ(shooter.SentCount(NMTWeaponLocked), 1);
}

TEST_F(TransportThreats, DecoysInTheAirBreakTheLockersLock) {
  Ref<Entity> flare(new Entity(seeker.GetRef()));
  const struct {
    float immunity;
    bool decoys, broken;
  } cases[] = {{0.0f, true, true}, {1.0f, true, false}, {0.0f, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.immunity);
    vehicle->LaunchedCounterMeasures().clear();
    if (c.decoys) vehicle->LaunchedCounterMeasures().emplace_back(flare.GetRef());
    TheirWeapons().magazineSlots[0].weapon->cmImmunity = c.immunity;
    TheirWeapons().lockReadyTime = now;
    vehicle->OnLockWarning(theirs.GetRef(), false);
    vehicle->OnLockWarning(theirs.GetRef(), true);
    EXPECT_EQ(TheirWeapons().lockReadyTime > now, c.broken);
  }
}

// The countermeasure check waits while a decoy the vehicle launched still flies, and resumes
// once the step has dropped it as spent.
TEST_F(TransportThreats, NoCountermeasureWhileADecoyFlies) {
  GiveLauncher();
  Ref<Entity> missile = Missile(Vector3(0, 0, 400), Vector3(0, 0, -1));
  vehicle->OnIncomingMissile(missile.GetRef(), theirs.GetRef());
  Ref<Entity> flare(new Entity(seeker.GetRef()));
  vehicle->LaunchedCounterMeasures().emplace_back(flare.GetRef());
  RandomGenerator always(1);
  vehicle->countermeasureRandom = &always;
  Time t(500000);
  for (int i = 0; i < 20; i++, t += 0.2f) vehicle->CountermeasureCheck(t);
  EXPECT_EQ(vehicle->shots, 0);
  flare->SetDelete();
  vehicle->SimulateThreatWarning();
  EXPECT_TRUE(vehicle->LaunchedCounterMeasures().empty());
  for (int i = 0; i < 20 && vehicle->shots == 0; i++, t += 0.2f) vehicle->CountermeasureCheck(t);
  EXPECT_GT(vehicle->shots, 0);
  EXPECT_EQ(vehicle->lastSlot, 1);
}

// A decoy counts as active while it stays within its ammunition's control range of the vehicle;
// one without a range counts until it is gone.
TEST_F(TransportThreats, ADecoyBeyondItsControlRangeNoLongerCounts) {
  Ref<AmmoType> flareAmmo(new AmmoType("flare"));
  const struct {
    float range, distance;
    size_t listed;
  } cases[] = {{300.0f, 299.0f, 1}, {300.0f, 301.0f, 0}, {0.0f, 5000.0f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range << " " << c.distance);
    flareAmmo->maxControlRange = c.range;
    Ref<Entity> flare(new Entity(flareAmmo.GetRef()));
    flare->SetPosition(Vector3(0, 0, c.distance));
    vehicle->LaunchedCounterMeasures().clear();
    vehicle->LaunchedCounterMeasures().emplace_back(flare.GetRef());
    vehicle->SimulateThreatWarning();
    EXPECT_EQ(vehicle->LaunchedCounterMeasures().size(), c.listed);
  }
}

// The player's "LaunchCM" key, as the installed input reports it.
class LaunchKey : public PlayerControlInput {
public:
  LaunchKey() : previous_(SetPlayerControlInput(this)) {}
  ~LaunchKey() override { SetPlayerControlInput(previous_); }
  LaunchKey(const LaunchKey&) = delete;
  LaunchKey& operator=(const LaunchKey&) = delete;
  bool Triggered(PlayerControlAction action) override {
    const bool hit = action == PCALaunchCM && pressed;
    pressed = pressed && action != PCALaunchCM;
    return hit;
  }
  bool InputSuspended() const override { return suspended; }
  bool pressed = false, suspended = false;

private:
  PlayerControlInput* previous_;
};

// The crew step: the player commanding fires the selected countermeasure launcher when he
// presses "LaunchCM"; an AI commander, or input held back, fires nothing.
TEST_F(TransportThreats, ThePlayersLaunchKeyFiresTheCountermeasures) {
  GiveLauncher();
  vehicle->Turrets()[0]->GetWeapons().currentWeapon = 1;
  vehicle->SetEffectiveCommander(gunner.GetRef());
  ASSERT_STREQ(PlayerControlActionName(PCALaunchCM), "LaunchCM");
  LaunchKey key;
  key.pressed = true;
  vehicle->SimulateAI(0.01f, 0);
  EXPECT_EQ(vehicle->shots, 0);
  gunner->GetBrain()->SetPlayer(true);
  key.pressed = key.suspended = true;
  vehicle->SimulateAI(0.01f, 0);
  EXPECT_EQ(vehicle->shots, 0);
  key.suspended = false;
  vehicle->SimulateAI(0.01f, 0);
  EXPECT_EQ(vehicle->shots, 1);
  EXPECT_EQ(vehicle->lastSlot, 1);
  vehicle->SimulateAI(0.01f, 0);
  EXPECT_EQ(vehicle->shots, 1);
  gunner->GetBrain()->SetPlayer(false);
}

// On demand the order giver fires his seat's current weapon once when it is a countermeasure
// launcher; any other weapon, or no demand, fires nothing.
TEST_F(TransportThreats, FiringCountermeasuresOnDemand) {
  GiveLauncher();
  WeaponsState& weapons = vehicle->Turrets()[0]->GetWeapons();
  weapons.magazineSlots[0].weapon = new WeaponType("gun");
  weapons.currentWeapon = 0;
  EXPECT_FALSE(vehicle->FireCountermeasures(true));
  weapons.currentWeapon = 1;
  EXPECT_FALSE(vehicle->FireCountermeasures(false));
  EXPECT_EQ(vehicle->shots, 0);
  EXPECT_TRUE(vehicle->FireCountermeasures(true));
  EXPECT_EQ(vehicle->shots, 1);
  EXPECT_EQ(vehicle->lastSlot, 1);
  EXPECT_EQ(weapons.currentCounterMeasures, 1);
}

// While the engine runs the vehicle asks for an engine shake (kind 4) at its position once a
// second (and at once when the last request lies in the future); a stopped engine asks nothing.
TEST_F(TransportThreats, TheEngineShakesTheCameraOnceASecond) {
  ShakeRecorder shakes;
  type->_fuelCapacity = 100.0f;
  vehicle->SetPosition(Vector3(10, 0, 20));
  Time t(500000);
  vehicle->SimulateEngineShake(t);
  EXPECT_TRUE(shakes.kinds.empty()) << "engine off";
  if (auto* state = DynCast<TransportVisualState>(vehicle->GetVisualState())) state->fuel = 100.0f;
  vehicle->EngineOn();
  ASSERT_TRUE(vehicle->IsEngineOn());
  for (int i = 0; i <= 30; i++) vehicle->SimulateEngineShake(t + 0.1f * static_cast<float>(i));
  // At 0, then the first step more than 1 s after each: 1.1, 2.2.
  EXPECT_EQ(shakes.kinds, (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(shakes.last, vehicle.GetRef());
  EXPECT_FLOAT_EQ(shakes.at.x, 10.0f);
  vehicle->engineShakeTime = t + 100.0f;
  vehicle->SimulateEngineShake(t + 3.5f);
  EXPECT_EQ(shakes.kinds.size(), 4u);
}

}  // namespace
