// A crewed vehicle's AI gunner: the target search over his group's knowledge, and firing only
// once the aim is good enough.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai_fixture.hpp"
#include "app/input/difficulty_settings.hpp"
#include "core/math/random_generator.hpp"
#include "countermeasure_launcher.hpp"
#include "entity/entity_services.hpp"
#include "mission/arcade_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "tests/support/frame_services.hpp"

namespace {

using ai_test::AITest;

// A vehicle whose aim quality and fire results the test sets, counting what it is asked.
class ScriptedGunnerVehicle : public Transport {
public:
  explicit ScriptedGunnerVehicle(TransportType* type) : Transport(type) {}
  float AimQualityAt(const TurretContext& context, int slot, const Object* target) override {
    return realAim ? Transport::AimQualityAt(context, slot, target) : quality;
  }
  bool FireWeapon(TurretContext&, int slot, Entity* target) override {
    log.push_back(target ? "fire" : "countermeasure");
    shots++;
    lastSlot = slot;
    lastTarget = target;
    return true;
  }
  bool SeatFireResult(const TurretContext&, const TargetNormal& target, bool& canFire, float& surplus,
                      int& slot) override {
    examined++;
    canFire = true;
    slot = 0;
    surplus = target.accuracy;
    return resultsGiven-- > 0;
  }
  bool CommanderMayEngage(const Object* target) const override {
    return realEngage ? Transport::CommanderMayEngage(target) : mayEngage && target;
  }
  bool AimWeapon(TurretContext&, int, const Vector3& direction) override {
    aimed = direction;
    aims++;
    return true;
  }
  // The crew step's parts in the order they ran.
  void AIGunner(TurretContext& context, float deltaT) override {
    log.push_back("gunner");
    Transport::AIGunner(context, deltaT);
  }
  void AIPilot(AIBrain*, float) override { log.push_back("AIPilot"); }
  void KeyboardPilot(AIBrain*, float) override { log.push_back("KeyboardPilot"); }
  void KeyboardPilotRemote(AIBrain*, float) override { log.push_back("KeyboardPilotRemote"); }
  void AIPilotIdle(float) override { log.push_back("AIPilotIdle"); }
  std::vector<std::string> log;
  Vector3 aimed;
  int aims = 0;
  bool mayEngage = true, realEngage = false;
  bool realAim = false;
  float quality = 1.0f;
  int shots = 0, examined = 0, resultsGiven = 1000, lastSlot = -1;
  Entity* lastTarget = nullptr;
};

class TransportGunner : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    type = new TransportType("tank");
    Ref<TurretType> gun(new TurretType(true));
    type->turretTypes = {gun};
    vehicle = new ScriptedGunnerVehicle(type.GetRef());
    vehicle->SetTrueSide(TEast);
    center = new AICenter(TEast, 1);
    center->SetFriendship(TWest, 0.0f);
    group = new AIGroup();
    center->AddGroup(group);
    gunner = new Person();
    gunner->SetBrain(new AIBrain(gunner.GetRef()));
    group->AddUnit(gunner->GetBrain());
    vehicle->GetInGunner(gunner.GetRef(), false);
    // A weapon slot whose mode fires on its own, so that the seat has a gunner step and picks
    // its own targets.
    Turret* turret = vehicle->Turrets()[0].get();
    turret->GetWeapons().magazineSlots.resize(1);
    Ref<WeaponModeType> mode(new WeaponModeType("auto"));
    mode->autoFire = true;
    turret->GetWeapons().magazineSlots[0].weaponMode = mode;
    turret->GetWeapons().currentWeapon = 0;
    turret->GetWeapons().firePrepareOnly = true;
  }
  // A known enemy (or a target of the given side) 100 m ahead with the fire result's surplus.
  TargetNormal* Know(int side, float surplus, bool known = true) {
    Ref<EntityAI> object(new EntityAI(new EntityAIType("truck")));
    object->SetPosition(Vector3(0, 0, 100));
    objects.Add(Ref<Entity>(object.GetRef()));
    TargetNormal* t = group->GetTargets().Add(0, new TargetNormal(object.GetRef()));
    t->side = side;
    t->isKnown = known;
    t->delay = now;
    t->accuracy = surplus;
    return t;
  }
  TurretContext Seat() { return vehicle->Turrets()[0]->Context(); }
  // A missile 400 m ahead reported as coming at the vehicle, whose type detects lock bits 8; its
  // round's lock bits are `lockBits`. The round's type, for a test that changes them.
  AmmoType* MissileComing(int lockBits) {
    type->_incommingMisslieDetectionSystem = 8;
    Ref<AmmoType> seeker(new AmmoType("missile"));
    seeker->weaponLockSystem = lockBits;
    Ref<Entity> missile(new Entity(seeker.GetRef()));
    missile->SetPosition(Vector3(0, 0, 400));
    objects.Add(missile);
    vehicle->AddIncomingMissile(missile.GetRef());
    return seeker.GetRef();
  }

  Ref<TransportType> type;
  Ref<ScriptedGunnerVehicle> vehicle;
  Ref<AICenter> center;
  Ref<AIGroup> group;
  Ref<Person> gunner;
  RefArray<Entity> objects;
};

// The gunner fires at an aim quality of 0.75 and holds at 0.74; never under manual fire.
TEST_F(TransportGunner, FiresOnlyOnceTheAimIsGoodEnough) {
  TargetNormal* enemy = Know(TWest, 1.0f);
  const struct {
    float quality;
    bool manualFire;
    int shots;
  } cases[] = {{0.74f, false, 0}, {0.75f, false, 1}, {1.0f, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    vehicle->shots = 0;
    vehicle->quality = c.quality;
    vehicle->manualFire = c.manualFire;
    TurretContext seat = Seat();
    ASSERT_TRUE(vehicle->SelectGunnerTarget(seat));
    EXPECT_EQ(seat.weapons->fireTarget.GetLink(), enemy->GetObject());
    vehicle->AIGunner(seat, 0.1f);
    EXPECT_EQ(vehicle->shots, c.shots);
  }
}

// The aim quality of a seat: a bullet hits within the mode's dispersion, a missile by how close
// the weapon points (0 within 30 m); not exact, only a target the group saw in the last 5 s.
TEST_F(TransportGunner, AimQualityByAmmunitionRangeAndSight) {
  Ref<AmmoType> bullet(new AmmoType("B_Aim"));
  bullet->simulation = AmmoShotBullet;
  Ref<AmmoType> missile(new AmmoType("M_Aim"));
  missile->simulation = AmmoShotMissile;
  Ref<WeaponModeType> mode(new WeaponModeType("single"));
  mode->dispersion = 0.002f;
  mode->maxRange = 1000.0f;
  TargetNormal* enemy = Know(TWest, 1.0f);
  auto* target = DynCast<EntityAI>(enemy->GetObject());
  const float fiveDegrees = 5.0f * 3.14159265f / 180.0f;
  const struct {
    const char* what;
    AmmoType* ammo;
    Vector3 at;
    float seenAgo;
    bool exact;
    float quality;
  } cases[] = {
      {"bullet on target", bullet.GetRef(), Vector3(0, 0, 100), 0.0f, false, 1.0f},
      {"bullet 45 degrees off", bullet.GetRef(), Vector3(100, 0, 100), 0.0f, false, 0.0f},
      {"bullet seen 6 s ago", bullet.GetRef(), Vector3(0, 0, 100), 6.0f, false, 0.0f},
      {"bullet seen 6 s ago, exact", bullet.GetRef(), Vector3(0, 0, 100), 6.0f, true, 1.0f},
      {"bullet out of range", bullet.GetRef(), Vector3(0, 0, 1500), 0.0f, false, 0.0f},
      {"missile 5 degrees off", missile.GetRef(),
       Vector3(100 * std::sin(fiveDegrees), 0, 100 * std::cos(fiveDegrees)), 0.0f, false,
       1.0f - 30.0f * (1.0f - std::cos(fiveDegrees))},
      {"missile within 30 m", missile.GetRef(), Vector3(0, 0, 25), 0.0f, false, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<MagazineType> magazineType(new MagazineType("Mag_Aim", 10));
    magazineType->ammo = c.ammo;
    TurretContext seat = Seat();
    MagazineSlot& slot = seat.weapons->magazineSlots[0];
    slot.weaponMode = mode;
    slot.magazine = new Magazine(magazineType.GetRef());
    slot.magazine->SetAmmo(10);
    target->SetPosition(c.at);
    enemy->position = c.at;
    enemy->lastSeen = now - c.seenAgo;
    EXPECT_NEAR(vehicle->GetAimQuality(seat, 0, target, c.exact), c.quality, 1e-3f);
  }
  TurretContext seat = Seat();
  EXPECT_EQ(vehicle->GetAimQuality(seat, 3, target, true), 0.0f) << "no such slot";
  EXPECT_EQ(vehicle->GetAimQuality(seat, 0, nullptr, true), 0.0f) << "no target";
  seat.weapons->magazineSlots[0].magazine = nullptr;
  EXPECT_EQ(vehicle->GetAimQuality(seat, 0, target, true), 1.0f) << "an empty slot";
}

// The gunner fires on the seat's own aim quality: at a target ahead, not at one off to the side.
TEST_F(TransportGunner, FiresOnTheSeatsAimQuality) {
  Ref<AmmoType> bullet(new AmmoType("B_Aim"));
  bullet->simulation = AmmoShotBullet;
  Ref<MagazineType> magazineType(new MagazineType("Mag_Aim", 10));
  magazineType->ammo = bullet;
  TargetNormal* enemy = Know(TWest, 1.0f);
  enemy->lastSeen = now;
  vehicle->realAim = true;
  const struct {
    Vector3 at;
    int shots;
  } cases[] = {{Vector3(0, 0, 100), 1}, {Vector3(100, 0, 100), 0}};
  for (const auto& c : cases) {
    vehicle->shots = 0;
    TurretContext seat = Seat();
    MagazineSlot& slot = seat.weapons->magazineSlots[0];
    slot.weaponMode->dispersion = 0.002f;
    slot.weaponMode->maxRange = 1000.0f;
    slot.magazine = new Magazine(magazineType.GetRef());
    slot.magazine->SetAmmo(10);
    enemy->GetObject()->SetPosition(c.at);
    enemy->position = c.at;
    seat.weapons->fireTarget = SoftLink<Object>(enemy->GetObject());
    seat.weapons->firePrepareOnly = false;
    vehicle->AIGunner(seat, 0.1f);
    EXPECT_EQ(vehicle->shots, c.shots) << c.at.x;
  }
}

// The player's auto-aim takes the known enemy nearest the line, within the difficulty's distance
// beyond its size, and holds the weapon within 0.1 m (no shape) of its aim point; a friend or a
// target too far off the line leaves the direction as it was; so does a muzzle without auto-aim.
TEST_F(TransportGunner, AutoAimHoldsTheWeaponOnAnEnemyInTheLineOfFire) {
  const std::vector<DifficultyLevel> savedLevels = GDifficultySettings.levels;
  const int savedLevel = GDifficultySettings.currentLevel;
  DifficultyLevel level;
  level.flagBytes[DTAutoAim] = true;
  level.autoAimDistance = 2.0f;
  level.autoAimAngle = 0.02f;
  level.autoAimSizeFactor = 1.0f;
  GDifficultySettings.levels = {level};
  GDifficultySettings.currentLevel = 0;
  TargetNormal* enemy = Know(TWest, 1.0f);
  EntityAI* target = enemy->GetObject();
  TurretContext seat = Seat();
  MagazineSlot& slot = seat.weapons->magazineSlots[0];
  slot.muzzle = new MuzzleType("autoAimMuzzle");
  slot.muzzle->autoAimEnabled = true;
  const Vector3 wanted(1.0f, 0.0f, 100.0f);  // 1 m beside the target at 100 m
  const struct {
    const char* what;
    int side;
    float offLine;
    bool autoAim;
    bool held;
  } cases[] = {
      {"an enemy beside the line", TWest, 0.0f, true, true},
      {"a friend", TEast, 0.0f, true, false},
      {"an enemy too far off the line", TWest, 5.0f, true, false},
      {"a muzzle without auto-aim", TWest, 0.0f, false, false},
  };
  for (const auto& c : cases) {
    enemy->side = c.side;
    enemy->position = Vector3(-c.offLine, 0, 100);
    slot.muzzle->autoAimEnabled = c.autoAim;
    vehicle->aims = 0;
    vehicle->AimWeaponAuto(seat, 0, wanted);
    EXPECT_EQ(vehicle->aims, 1) << c.what;
    EXPECT_EQ(vehicle->AutoAimTarget(), c.held ? target : nullptr) << c.what;
    if (c.held) {
      // The aim vector plus 0.1 m / 100 m towards the wanted side.
      Vector3 want = Vector3(0, 0, 1) + Vector3(1, 0, 0) * 0.001f;
      EXPECT_NEAR(vehicle->aimed.x, want.x, 1e-4f) << c.what;
      EXPECT_NEAR(vehicle->aimed.z, want.z, 1e-4f) << c.what;
      // In sight (an empty slot aims perfectly): halved beside the hold, whole on the aim point.
      EXPECT_NEAR(vehicle->GetAimQualityInSight(seat, 0, wanted), 0.5f, 1e-4f);
      EXPECT_NEAR(vehicle->GetAimQualityInSight(seat, 0, Vector3(0, 0, 1)), 1.0f, 1e-4f);
    } else {
      EXPECT_NEAR(vehicle->aimed.x, wanted.x, 1e-4f) << c.what;
      EXPECT_NEAR(vehicle->aimed.z, wanted.z, 1e-4f) << c.what;
    }
  }

  // The lead shown to the player: with no target held, the enemy 5 m off the weapon's line at
  // 100 m is found at four times the reach (2 m alone would miss it); its yaw, plus half the
  // weight times the aim vector's turn from the weapon's direction (the facing here).
  enemy->side = TWest;
  enemy->position = Vector3(5, 0, 100);
  slot.muzzle->autoAimEnabled = true;
  seat.weapons->currentWeapon = 0;
  ASSERT_EQ(vehicle->AutoAimTarget(), nullptr);
  const float toTarget = std::atan2(5.0f, 100.0f);
  const struct {
    float weight;
    bool autoAim;
    bool shown;
    float yaw;
  } leads[] = {{1.0f, true, true, 1.5f * toTarget}, {0.5f, true, true, 1.25f * toTarget},
               {0.0f, true, false, 9.0f}, {1.0f, false, false, 9.0f}};
  for (const auto& c : leads) {
    slot.muzzle->autoAimEnabled = c.autoAim;
    float yaw = 9.0f, pitch = 9.0f;
    EXPECT_EQ(vehicle->GetAutoAimLead(seat, yaw, pitch, c.weight), c.shown) << c.weight;
    EXPECT_NEAR(yaw, c.yaw, 1e-4f) << c.weight;
    EXPECT_NEAR(pitch, c.shown ? 0.0f : 9.0f, 1e-4f) << c.weight;
  }
  GDifficultySettings.levels = savedLevels;
  GDifficultySettings.currentLevel = savedLevel;
}

// A seat told to cease fire keeps firing at a target the commander may engage: whom it may
// engage is the commander's call, not the seat's flag.
TEST_F(TransportGunner, ASeatToldToCeaseFireStillFiresAtATargetTheCommanderMayEngage) {
  TargetNormal* enemy = Know(TWest, 1.0f);
  vehicle->ExecuteSimpleCommand(gunner.GetRef(), SCCeaseFire);
  ASSERT_TRUE(vehicle->IsHoldingFire(vehicle->Turrets()[0].get()));
  TurretContext seat = Seat();
  seat.weapons->fireTarget = SoftLink<Object>(enemy->GetObject());
  seat.weapons->firePrepareOnly = false;
  vehicle->AIGunner(seat, 0.1f);
  EXPECT_EQ(vehicle->shots, 1);
}

// A target the group knows as a friend is aimed at but never fired on; one the commander may
// not engage gets the cannot-fire report instead of a shot.
TEST_F(TransportGunner, NoShotAtAFriendNorAtATargetTheCommanderMayNotEngage) {
  TargetNormal* friendly = Know(TEast, 1.0f);
  TurretContext seat = Seat();
  seat.weapons->fireTarget = SoftLink<Object>(friendly->GetObject());
  seat.weapons->firePrepareOnly = false;
  vehicle->AIGunner(seat, 0.1f);
  EXPECT_EQ(vehicle->shots, 0) << "a friend";
  friendly->side = TWest;
  vehicle->AIGunner(seat, 0.1f);
  EXPECT_EQ(vehicle->shots, 1) << "the same target as an enemy";
  vehicle->mayEngage = false;
  now = vehicle->GetLastShotTime() + 6.0f;
  vehicle->AIGunner(seat, 0.1f);
  EXPECT_EQ(vehicle->shots, 1);
  EXPECT_EQ(vehicle->CannotFireReports(), 1);
  // The order giver (the gunner himself here) tells his group he cannot fire: "FIRE STATUS",
  // not ready; the throttle keeps a second one back.
  vehicle->AIGunner(seat, 0.1f);
  RadioChannel& radio = group->GetRadio();
  int reports = 0;
  for (int i = 0; i < radio.QueuedMessageCount(); i++) {
    const auto* status = dynamic_cast<const RadioMessageFireStatus*>(radio.GetQueuedMessage(i));
    if (!status) continue;
    reports++;
    EXPECT_EQ(status->GetFrom(), gunner->GetBrain());
    EXPECT_EQ(status->GetStatus(), 0);
  }
  EXPECT_EQ(reports, 1);
}

// The group's HOLD FIRE order reaches the commanding driver by radio: his gunner picks the enemy
// but does not fire, and the driver reports once that he cannot; the one target he is allowed to
// fire at, OPEN FIRE again, and a player in his place, bring the shot.
TEST_F(TransportGunner, UnderTheGroupsHoldFireTheGunnerHoldsAndTheOrderGiverReportsOnce) {
  TargetNormal* enemy = Know(TWest, 1.0f);
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIUnit(driver.GetRef()));
  auto* unit = static_cast<AIUnit*>(driver->GetBrain());
  group->AddUnit(unit);
  vehicle->GetInDriver(driver.GetRef(), false);
  ASSERT_EQ(vehicle->CrewOrderBrain(), unit);
  vehicle->realEngage = true;
  Ref<MagazineType> rounds(new MagazineType("Mag_Hold", 10));
  rounds->ammo = new AmmoType("B_Hold");
  WeaponsState& weapons = vehicle->Turrets()[0]->GetWeapons();
  weapons.magazineSlots[0].magazine = new Magazine(rounds.GetRef());
  weapons.magazineSlots[0].magazine->SetAmmo(10);
  RadioChannel& radio = group->GetRadio();
  const auto order = [&](int semaphore) {
    AutoArray<AIUnit*> units;
    units.Add(unit);
    group->SendSemaphore(semaphore, units);
    for (int k = 0; k < 32 && !radio.IsEmpty(); k++) radio.Simulate(5.0f, false);
    ASSERT_EQ(unit->GetSemaphore(), semaphore);
  };
  order(SemaphoreGreen);
  for (int step = 0; step < 3; step++) vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(weapons.fireTarget.GetLink(), enemy->GetObject()) << "the target is still picked";
  EXPECT_EQ(vehicle->shots, 0);
  EXPECT_EQ(vehicle->CannotFireReports(), 1);
  int reports = 0;
  for (int i = 0; i < radio.QueuedMessageCount(); i++) {
    const auto* status = dynamic_cast<const RadioMessageFireStatus*>(radio.GetQueuedMessage(i));
    if (!status) continue;
    reports++;
    EXPECT_EQ(status->GetFrom(), unit);
    EXPECT_EQ(status->GetStatus(), 0) << "not ready";
  }
  EXPECT_EQ(reports, 1);

  unit->SetTargetEnableFire(enemy);
  vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(vehicle->shots, 1) << "the target he was allowed to fire at";
  unit->SetTargetEnableFire(nullptr);
  vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(vehicle->shots, 1);
  order(SemaphoreYellow);
  vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(vehicle->shots, 2) << "open fire";
  EXPECT_EQ(vehicle->CannotFireReports(), 1);
  // A player commanding is held by no semaphore: he decides himself.
  order(SemaphoreGreen);
  unit->SetAnyPlayer(true);
  vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(vehicle->shots, 3) << "a player's command";
}

// A single-shot gun waits for the commanding driver's FIRE; under HOLD FIRE he gives none and
// reports once that he cannot fire.
TEST_F(TransportGunner, UnderHoldFireTheOrderGiverGivesNoFireOrderAndReportsOnce) {
  TargetNormal* enemy = Know(TWest, 1.0f);
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIUnit(driver.GetRef()));
  AIBrain* unit = driver->GetBrain();
  group->AddUnit(unit);
  vehicle->GetInDriver(driver.GetRef(), false);
  ASSERT_EQ(vehicle->CrewOrderBrain(), unit);
  vehicle->realEngage = true;
  unit->SetSemaphore(SemaphoreGreen);
  WeaponsState& weapons = vehicle->Turrets()[0]->GetWeapons();
  MagazineSlot& slot = weapons.magazineSlots[0];
  slot.weaponMode->autoFire = false;
  slot.weaponMode->maxRange = 1000.0f;
  Ref<MagazineType> shells(new MagazineType("Mag_Single", 10));
  shells->ammo = new AmmoType("Sh_Single");
  slot.magazine = new Magazine(shells.GetRef());
  slot.magazine->SetAmmo(10);
  weapons.fireTarget = SoftLink<Object>(enemy->GetObject());
  weapons.firePrepareOnly = true;
  // The gun is loaded with the weapon the record names: no load order keeps the intercom busy.
  vehicle->commanderFire.lastWeapon = 0;
  for (int step = 0; step < 3; step++) vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(vehicle->shots, 0);
  EXPECT_EQ(vehicle->CannotFireReports(), 1);
  int reports = 0;
  for (int i = 0; i < group->GetRadio().QueuedMessageCount(); i++) {
    const auto* status = dynamic_cast<const RadioMessageFireStatus*>(group->GetRadio().GetQueuedMessage(i));
    if (status && status->GetFrom() == unit && status->GetStatus() == 0) reports++;
  }
  EXPECT_EQ(reports, 1);
}

// Without a target the gun looks along the vehicle while `aimAheadUntil` lies ahead, then
// where its gunner watches, unless that is within sqrt(0.1) m of the seat.
TEST_F(TransportGunner, AnIdleGunAimsAheadThenWhereItsGunnerWatches) {
  type->turretTypes[0]->minTurn = -3.0f;
  type->turretTypes[0]->maxTurn = 3.0f;
  TurretContext seat = Seat();
  Turret& turret = *vehicle->Turrets()[0];
  AIBrain* unit = gunner->GetBrain();
  const Vector3 origin = vehicle->AimingPosition();
  turret.yRotWanted = 1.0f;
  vehicle->aimAheadUntil = now + 5.0f;
  unit->SetWatchPosition(origin + Vector3(100, 0, 0), false);
  vehicle->AIGunner(seat, 0.1f);
  EXPECT_NEAR(turret.yRotWanted, 0.0f, 1e-4f) << "ahead";
  vehicle->aimAheadUntil = now - 1.0f;
  vehicle->AIGunner(seat, 0.1f);
  EXPECT_EQ(vehicle->aimAheadUntil, Time(Time::kMin));
  const float side = turret.yRotWanted;
  EXPECT_NEAR(std::fabs(side), 1.5707963f, 1e-3f) << "to the watched side";
  unit->SetWatchPosition(origin + Vector3(0, 0, 0.3f), false);  // 0.09 m^2, straight ahead
  vehicle->AIGunner(seat, 0.1f);
  EXPECT_EQ(turret.yRotWanted, side) << "too near to give a direction";
  unit->SetWatchPosition(origin + Vector3(0, 0, 50), false);
  vehicle->AIGunner(seat, 0.1f);
  EXPECT_NEAR(turret.yRotWanted, 0.0f, 1e-4f);
}

// A player commanding the vehicle: his AI gunner fires on his own choice only with a weapon
// mode that fires on its own; a commanded fire goes out whatever the mode.
TEST_F(TransportGunner, UnderAPlayersCommandTheGunnerFiresOnHisOwnOnlyInAutoFire) {
  TargetNormal* enemy = Know(TWest, 1.0f);
  Ref<Person> player(new Person());
  player->SetBrain(new AIBrain(player.GetRef()));
  player->GetBrain()->SetAnyPlayer(true);
  group->AddUnit(player->GetBrain());
  vehicle->GetInDriver(player.GetRef(), false);
  ASSERT_EQ(vehicle->CrewOrderBrain(), player->GetBrain());
  TurretContext seat = Seat();
  WeaponModeType& mode = *seat.weapons->magazineSlots[0].weaponMode;
  const struct {
    bool autoFire, commanded;
    int shots;
  } cases[] = {{true, false, 1}, {false, false, 0}, {false, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.autoFire << c.commanded);
    vehicle->shots = 0;
    mode.autoFire = c.autoFire;
    seat.weapons->fireTarget = SoftLink<Object>(enemy->GetObject());
    seat.weapons->firePrepareOnly = false;
    seat.weapons->fireCommanded = c.commanded;
    vehicle->AIGunner(seat, 0.1f);
    EXPECT_EQ(vehicle->shots, c.shots);
  }
}

// The order giver at his own gun picks no target himself: his seat takes the weapon that can fire
// at his commanded target, and the weapon of a fire record made for him.
TEST_F(TransportGunner, TheOrderGiversSeatTakesTheWeaponOfHisOrders) {
  ASSERT_EQ(vehicle->CrewOrderBrain(), gunner->GetBrain());
  TurretContext seat = Seat();
  WeaponsState& weapons = *seat.weapons;
  weapons.magazineSlots.resize(3);
  for (int i = 1; i < 3; i++) weapons.magazineSlots[i].weaponMode = weapons.magazineSlots[0].weaponMode;
  weapons.currentWeapon = 2;
  TargetNormal* enemy = Know(TWest, 1.0f);
  gunner->GetBrain()->SetTargetAssigned(enemy);
  vehicle->GunnerStep(seat, nullptr, 0.1f);
  EXPECT_EQ(weapons.currentWeapon, 0) << "the weapon that can fire at the commanded target";
  EXPECT_EQ(weapons.fireTarget.GetLink(), nullptr) << "no target of his own choice";
  gunner->GetBrain()->SetTargetAssigned(nullptr);
  weapons.fireTarget = SoftLink<Object>(enemy->GetObject());
  weapons.fireGunner = SoftLink<Object>(gunner.GetRef());
  weapons.fireMode = 1;
  vehicle->GunnerStep(seat, nullptr, 0.1f);
  EXPECT_EQ(weapons.currentWeapon, 1) << "the fire record's weapon";
}

// The fire record goes once the commander knows its target worse off than when it was given
// (not in prepare-only mode); the gunner's own search drops a target unseen for over 30 s.
TEST_F(TransportGunner, TheFireRecordFollowsWhatIsKnownOfItsTarget) {
  TargetNormal* enemy = Know(TWest, 1.0f);
  enemy->sideClass = 2;
  enemy->lastSeen = now;
  TurretContext seat = Seat();
  ASSERT_TRUE(vehicle->SelectGunnerTarget(seat));
  EXPECT_EQ(seat.weapons->fireInitState, 4) << "a known enemy that can fire (COMBAT)";
  vehicle->GunnerStep(seat, nullptr, 0.1f);
  EXPECT_EQ(seat.weapons->fireTarget.GetLink(), enemy->GetObject());
  enemy->destroyed = true;
  seat.weapons->firePrepareOnly = true;
  seat.weapons->magazineSlots[0].weaponMode->autoFire = false;  // no own search in this step
  vehicle->GunnerStep(seat, nullptr, 0.1f);
  EXPECT_EQ(seat.weapons->fireTarget.GetLink(), enemy->GetObject()) << "prepare-only keeps it";
  seat.weapons->firePrepareOnly = false;
  vehicle->GunnerStep(seat, nullptr, 0.1f);
  EXPECT_EQ(seat.weapons->fireTarget.GetLink(), nullptr);
  EXPECT_EQ(seat.weapons->fireMode, -1);

  enemy->destroyed = false;
  seat.weapons->magazineSlots[0].weaponMode->autoFire = true;
  ASSERT_TRUE(vehicle->SelectGunnerTarget(seat));
  enemy->lastSeen = now - 31.0f;
  vehicle->resultsGiven = 0;  // nothing else to choose
  EXPECT_FALSE(vehicle->SelectGunnerTarget(seat));
  EXPECT_EQ(seat.weapons->fireTarget.GetLink(), nullptr);
}

// A kept target the loaded round cannot be used on is dropped: a laser-guided round only at a
// laser spot, and the other targets then get the seat.
TEST_F(TransportGunner, AKeptTargetTheLoadedRoundCannotEngageIsDropped) {
  TargetNormal* kept = Know(TWest, 1.0f);
  kept->lastSeen = now;
  TargetNormal* better = Know(TWest, 2.0f);
  TurretContext seat = Seat();
  Ref<MagazineType> magazineType(new MagazineType("Mag_Laser", 10));
  magazineType->ammo = new AmmoType("M_Laser");
  seat.weapons->magazineSlots[0].magazine = new Magazine(magazineType.GetRef());
  const struct {
    bool laserLock;
    const TargetNormal* target;
  } cases[] = {{false, kept}, {true, better}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.laserLock);
    magazineType->ammo->laserLock = c.laserLock;
    seat.weapons->fireTarget = SoftLink<Object>(kept->GetObject());
    seat.weapons->fireInitState = 0;
    ASSERT_TRUE(vehicle->SelectGunnerTarget(seat));
    EXPECT_EQ(seat.weapons->fireTarget.GetLink(), c.target->GetObject());
  }
}

// The cannot-fire report waits 5 s after the vehicle's last shot and 30 s after the previous
// report, unless a shot came since that report.
TEST_F(TransportGunner, TheCannotFireReportIsThrottled) {
  const Time never(Time::kMin), start(1000000);
  const struct {
    float at, lastShot;  // seconds after the start; the shot's -1 for never
    bool due;
  } steps[] = {
      {0.0f, -1.0f, true},   {10.0f, -1.0f, false}, {29.9f, -1.0f, false}, {30.0f, -1.0f, true},
      {38.0f, 35.0f, false}, {40.0f, 35.0f, true},  {41.0f, 35.0f, false}, {69.9f, 35.0f, false},
      {70.0f, 35.0f, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.at);
    EXPECT_EQ(vehicle->CannotFireReportDue(start + s.at, s.lastShot < 0.0f ? never : start + s.lastShot), s.due);
  }
  EXPECT_EQ(vehicle->CannotFireReports(), 4);
}

// Friends, unknown targets and those not past their delay are not examined; at most 16 are, and
// the search ends after 4 results; the best surplus wins.
TEST_F(TransportGunner, TheTargetSearchLimits) {
  Know(TEast, 50.0f);           // a friend
  Know(TWest, 60.0f, false);    // not known
  Know(TWest, 70.0f)->delay = now + 5.0f;
  for (int i = 0; i < 20; i++) Know(TWest, static_cast<float>(i));
  TurretContext seat = Seat();
  ASSERT_TRUE(vehicle->SelectGunnerTarget(seat));
  EXPECT_EQ(vehicle->examined, 4) << "stops after 4 results";
  EXPECT_EQ(seat.weapons->fireTarget.GetLink(), group->GetTargets().Get(0, 6)->GetObject()) << "the best of the 4";

  seat.weapons->fireTarget = SoftLink<Object>();
  vehicle->examined = 0;
  vehicle->resultsGiven = 0;  // no target gives a fire result
  EXPECT_FALSE(vehicle->SelectGunnerTarget(seat));
  EXPECT_EQ(vehicle->examined, 16) << "at most 16 examined";
}

// The crew step runs the gunner: under the driver's command the seat picks its own target and
// fires through the vehicle.
TEST_F(TransportGunner, TheCrewStepRunsTheGunner) {
  TargetNormal* enemy = Know(TWest, 1.0f);
  Ref<MagazineType> rounds(new MagazineType("Mag_Step", 10));
  rounds->ammo = new AmmoType("B_Step");
  MagazineSlot& slot = vehicle->Turrets()[0]->GetWeapons().magazineSlots[0];
  slot.magazine = new Magazine(rounds.GetRef());
  slot.magazine->SetAmmo(10);
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  group->AddUnit(driver->GetBrain());
  vehicle->GetInDriver(driver.GetRef(), false);
  ASSERT_EQ(vehicle->CrewOrderBrain(), driver->GetBrain());
  vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(vehicle->shots, 1);
  EXPECT_EQ(vehicle->lastTarget, enemy->GetObject());
  gunner->GetBrain()->SetAnyPlayer(true);
  vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(vehicle->shots, 1) << "a player's seat is his own";
}

// The gunner alone gives his own orders: in the crew step he picks no target of his own, and a
// fire record made for him stays while he knows its target as well as when it was made.
TEST_F(TransportGunner, TheCrewStepLeavesTheOrderGiverAtTheGunToHisOrders) {
  TargetNormal* enemy = Know(TWest, 1.0f);
  enemy->sideClass = 2;
  enemy->lastSeen = now;
  ASSERT_EQ(vehicle->CrewOrderBrain(), gunner->GetBrain());
  WeaponsState& weapons = vehicle->Turrets()[0]->GetWeapons();
  Ref<MagazineType> rounds(new MagazineType("Mag_Own", 10));
  rounds->ammo = new AmmoType("B_Own");
  weapons.magazineSlots[0].magazine = new Magazine(rounds.GetRef());
  weapons.magazineSlots[0].magazine->SetAmmo(10);
  vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(weapons.fireTarget.GetLink(), nullptr) << "no target of his own choice";
  EXPECT_EQ(vehicle->shots, 0);
  TurretContext seat = Seat();
  ASSERT_TRUE(vehicle->SelectGunnerTarget(seat));
  ASSERT_EQ(weapons.fireInitState, 4);
  ASSERT_FALSE(weapons.firePrepareOnly);
  vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(weapons.fireTarget.GetLink(), enemy->GetObject()) << "known as when it was chosen";
  EXPECT_EQ(vehicle->shots, 1);
}

using test_support::FrameServices;

// The driver steers after every seat's gunner, and the countermeasures come after him.
TEST_F(TransportGunner, TheCrewStepSteersTheDriverAfterTheGunnersThenLaunchesCountermeasures) {
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  group->AddUnit(driver->GetBrain());
  vehicle->GetInDriver(driver.GetRef(), false);
  ASSERT_EQ(vehicle->CrewOrderBrain(), driver->GetBrain());
  ai_test::GiveFlareLauncher(vehicle->GetWeapons());
  MissileComing(8);
  // A generator whose first draw launches.
  uint32_t seed = 1;
  while (RandomGenerator(seed).RandomValue() > 0.35f) seed++;
  RandomGenerator random(seed);
  vehicle->countermeasureRandom = &random;
  vehicle->countermeasureCheckAt = Time(Time::kMin);
  vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(vehicle->log, (std::vector<std::string>{"gunner", "AIPilot", "countermeasure"}));
  vehicle->countermeasureRandom = nullptr;
}

// The pilot of who drives: a local AI driver's every step, the player's keys once a world
// frame, a driver of another machine left to it; a dead driver steers nothing.
TEST_F(TransportGunner, TheCrewStepRunsThePilotOfWhoDrives) {
  FrameServices frames;
  Ref<Person> driver(new Person());
  AIBrain* unit = new AIBrain(driver.GetRef());
  driver->SetBrain(unit);
  group->AddUnit(unit);
  vehicle->GetInDriver(driver.GetRef(), false);
  const struct {
    const char* what;
    bool player, local, dead;
    std::vector<std::string> pilots;  // of two steps in one frame, then one in the next
  } cases[] = {
      {"an AI driver of this machine", false, true, false, {"AIPilot", "AIPilot", "AIPilot"}},
      {"the player", true, true, false, {"KeyboardPilot", "KeyboardPilot"}},
      {"a driver of another machine", false, false, false, {"AIPilotIdle", "AIPilotIdle", "AIPilotIdle"}},
      {"a dead driver", false, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unit->SetPlayer(c.player);
    unit->SetAnyPlayer(c.player);
    driver->SetLocal(c.local);
    driver->SetTotalDamage(c.dead ? 1.0f : 0.0f);
    vehicle->log.clear();
    frames.frame++;
    vehicle->SimulateAI(0.1f, 0);
    vehicle->SimulateAI(0.1f, 0);
    frames.frame++;
    vehicle->SimulateAI(0.1f, 0);
    std::vector<std::string> pilots;
    for (const std::string& part : vehicle->log) {
      if (part.find("Pilot") != std::string::npos) pilots.push_back(part);
    }
    EXPECT_EQ(pilots, c.pilots);
  }
}

// An AI gunner alone in the vehicle answers a missile coming at it with his countermeasure
// launcher: checks at most every 0.2 s, each firing when the draw of the injected generator is
// at most 0.35; a missile whose lock bits the vehicle cannot detect is ignored.
TEST_F(TransportGunner, CountermeasuresAgainstAnIncomingMissile) {
  ai_test::GiveFlareLauncher(vehicle->Turrets()[0]->GetWeapons());
  AmmoType* seeker = MissileComing(8 | 2);

  RandomGenerator random(4711), expected(4711);
  vehicle->countermeasureRandom = &random;
  int fired = 0;
  Time t(500000);
  for (int step = 0; step < 40; step++, t += 0.1f) {
    const bool checks = step % 2 == 0;
    const bool fires = checks && expected.RandomValue() <= 0.35f;
    fired += fires ? 1 : 0;
    EXPECT_EQ(vehicle->CountermeasureCheck(t), fires) << step;
  }
  EXPECT_GT(fired, 0);
  EXPECT_EQ(vehicle->shots, fired);
  EXPECT_EQ(vehicle->lastSlot, 1);

  seeker->weaponLockSystem = 2;  // not a kind the vehicle detects
  vehicle->shots = 0;
  for (int step = 0; step < 40; step++, t += 0.2f) vehicle->CountermeasureCheck(t);
  EXPECT_EQ(vehicle->shots, 0);
}

// The crew step makes the same check with its order giver: from his turret's launcher, or from
// the vehicle's own when he drives, firing on the same draws as the check asked alone; a step
// whose check is not due draws nothing.
TEST_F(TransportGunner, TheCrewStepChecksCountermeasuresFromTheOrderGiversSeat) {
  ai_test::GiveFlareLauncher(vehicle->Turrets()[0]->GetWeapons());
  ai_test::GiveFlareLauncher(vehicle->GetWeapons());
  MissileComing(8);

  for (const bool driving : {false, true}) {
    SCOPED_TRACE(driving ? "the order giver drives" : "the order giver mans the gun");
    if (driving) {
      vehicle->Turrets()[0]->SetGunner(nullptr);
      vehicle->SetDriver(gunner.GetRef());
    }
    ASSERT_EQ(vehicle->CrewOrderBrain(), gunner->GetBrain());
    WeaponsState& seat = driving ? vehicle->GetWeapons() : vehicle->Turrets()[0]->GetWeapons();
    WeaponsState& other = driving ? vehicle->Turrets()[0]->GetWeapons() : vehicle->GetWeapons();
    seat.currentCounterMeasures = other.currentCounterMeasures = -1;
    RandomGenerator random(4711), expected(4711);
    vehicle->countermeasureRandom = &random;
    vehicle->shots = 0;
    int fired = 0;
    for (int step = 0; step < 40; step++) {
      // The step's clock stands still here: every other step the check is made due again.
      const bool checks = step % 2 == 0;
      if (checks) vehicle->countermeasureCheckAt = Time(Time::kMin);
      const bool fires = checks && expected.RandomValue() <= 0.35f;
      fired += fires ? 1 : 0;
      vehicle->SimulateAI(0.1f, 0);
      EXPECT_EQ(vehicle->shots, fired) << step;
    }
    EXPECT_GT(fired, 0);
    EXPECT_EQ(vehicle->lastSlot, 1);
    EXPECT_EQ(seat.currentCounterMeasures, 1);
    EXPECT_EQ(other.currentCounterMeasures, -1);
    EXPECT_EQ(random.RandomValue(), expected.RandomValue());
  }
  vehicle->countermeasureRandom = nullptr;
}

// A vehicle locked on by an enemy gunner answers with its launcher: checks at most every 0.2 s,
// each firing when the draw is at most 0.03, and only while the launcher's magazine is more
// than half full and the locking weapon's kind is one the vehicle detects.
TEST_F(TransportGunner, CountermeasuresAgainstALockingGunner) {
  type->_lockDetectionSystem = 4;
  WeaponsState& weapons = vehicle->Turrets()[0]->GetWeapons();
  ai_test::GiveLauncher(weapons, "smoke", "smokeBox", "smoke", 4, 6);
  MagazineSlot& launcher = weapons.magazineSlots[1];

  // The enemy: a gunner in another vehicle whose selected weapon locks by kinds 4 and 1.
  Ref<TransportType> theirType(new TransportType("tank"));
  theirType->turretTypes = {new TurretType(true)};
  Ref<Transport> theirs(new Transport(theirType.GetRef()));
  Ref<Person> locker(new Person());
  locker->SetBrain(new AIBrain(locker.GetRef()));
  theirs->GetInGunner(locker.GetRef(), false);
  theirs->SetPosition(Vector3(0, 0, 300));
  locker->SetPosition(Vector3(0, 0, 300));
  WeaponsState& their = theirs->Turrets()[0]->GetWeapons();
  their.magazineSlots.resize(1);
  their.magazineSlots[0].weapon = new WeaponType("atgm");
  their.magazineSlots[0].weapon->weaponLockSystem = 4 | 1;
  their.currentWeapon = 0;
  vehicle->LockedBy().emplace_back(locker.GetRef());

  RandomGenerator random(4711), expected(4711);
  vehicle->countermeasureRandom = &random;
  int fired = 0;
  Time t(500000);
  for (int step = 0; step < 600; step++, t += 0.1f) {
    const bool checks = step % 2 == 0;
    const bool fires = checks && expected.RandomValue() <= 0.03f;
    fired += fires ? 1 : 0;
    ASSERT_EQ(vehicle->CountermeasureCheck(t), fires) << step;
  }
  EXPECT_GT(fired, 0);
  EXPECT_LT(fired, 30) << "about 3 in 100 of the 300 checks";
  EXPECT_EQ(vehicle->shots, fired);
  EXPECT_EQ(vehicle->lastSlot, 1);

  // Half a magazine, or a lock the vehicle cannot detect: no shot, whatever the draws.
  const struct {
    const char* what;
    int ammo, detects;
  } quiet[] = {{"half a magazine left", 5, 4}, {"a lock the vehicle does not detect", 10, 2}};
  for (const auto& q : quiet) {
    SCOPED_TRACE(q.what);
    launcher.magazine->SetAmmo(q.ammo);
    type->_lockDetectionSystem = q.detects;
    vehicle->shots = 0;
    for (int step = 0; step < 300; step++, t += 0.2f) vehicle->CountermeasureCheck(t);
    EXPECT_EQ(vehicle->shots, 0);
  }
  vehicle->countermeasureRandom = nullptr;
}

}  // namespace
