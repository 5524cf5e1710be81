// Getting in and out of a transport: the free cargo seat, where a soldier is put out, the
// logged refusals, the engine and the rule that a seat never holds two soldiers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <set>
#include <string>
#include <vector>

#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "terrain/landscape.hpp"

namespace transport_getin_test {

class LogRecorder : public AppFrameFunctions {
public:
  LogRecorder() : previous_(GFrameFunctions) { GFrameFunctions = this; }
  ~LogRecorder() override { GFrameFunctions = previous_; }
  void LogV(const char* format, va_list args) override {
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    lines.emplace_back(text);
  }
  std::vector<std::string> lines;

private:
  AppFrameFunctions* previous_;
};

Ref<Person> Soldier() {
  Ref<Person> person(new Person());
  person->SetBrain(new AIBrain(person.GetRef()));
  return person;
}

// Driver, gunner, commander, a second turret and three cargo seats.
Ref<TransportType> TankType() {
  Ref<TransportType> type(new TransportType("tank"));
  type->turretTypes = {new TurretType(true), new TurretType(false, true), new TurretType()};
  type->transportSoldier = 3;
  return type;
}

// Every soldier sits in one seat at most and no seat holds two.
void ExpectNoSeatShared(const Transport& vehicle) {
  std::vector<const Entity*> seated;
  if (vehicle.GetDriver()) seated.push_back(vehicle.GetDriver());
  for (const auto& t : vehicle.Turrets()) {
    if (t->GetGunner()) seated.push_back(t->GetGunner());
  }
  for (int i = 0; i < vehicle.CargoSeatCount(); i++) {
    if (vehicle.GetCargo(i)) seated.push_back(vehicle.GetCargo(i));
  }
  EXPECT_EQ(std::set<const Entity*>(seated.begin(), seated.end()).size(), seated.size());
}

TEST(TransportGetIn, EachPositionSeatsTheSoldierAndAnOccupantIsPutOutFirst) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  ASSERT_EQ(tank->CargoSeatCount(), 3);
  Ref<Person> a = Soldier(), b = Soldier();
  const struct {
    const char* what;
    void (*getIn)(Transport&, Person*);
    Entity* (*seat)(const Transport&);
  } cases[] = {
      {"driver", [](Transport& v, Person* s) { v.GetInDriver(s, true); },
       [](const Transport& v) { return v.GetDriver(); }},
      {"gunner", [](Transport& v, Person* s) { v.GetInGunner(s, true); },
       [](const Transport& v) -> Entity* { return v.Turrets()[0]->GetGunner(); }},
      {"commander", [](Transport& v, Person* s) { v.GetInCommander(s, true); },
       [](const Transport& v) -> Entity* { return v.Turrets()[1]->GetGunner(); }},
      {"turret", [](Transport& v, Person* s) { v.GetInTurret(v.Turrets()[2].get(), s, true); },
       [](const Transport& v) -> Entity* { return v.Turrets()[2]->GetGunner(); }},
      {"cargo seat 1", [](Transport& v, Person* s) { v.GetInCargo(s, true, 1); },
       [](const Transport& v) { return v.GetCargo(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.getIn(*tank, a.GetRef());
    EXPECT_EQ(c.seat(*tank), a.GetRef());
    EXPECT_EQ(a->GetInVehicleLink(), tank.GetRef());
    EXPECT_EQ(a->GetInVehicle(), 1);
    EXPECT_EQ(a->GetContainment(), 1);
    EXPECT_EQ(a->PersonBrain()->GetVehicle(), tank.GetRef());
    ExpectNoSeatShared(*tank);
    // The second soldier takes the seat; the first is put out of the vehicle.
    c.getIn(*tank, b.GetRef());
    EXPECT_EQ(c.seat(*tank), b.GetRef());
    EXPECT_EQ(a->GetInVehicleLink(), nullptr);
    EXPECT_EQ(a->GetInVehicle(), 0);
    EXPECT_TRUE(a->IsFree());
    EXPECT_EQ(a->PersonBrain()->GetVehicle(), a.GetRef());
    ExpectNoSeatShared(*tank);
  }
}

TEST(TransportGetIn, FreeCargoSeatSearch) {
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 4;
  const struct {
    const char* what;
    int occupant[4];  // 0 empty, 1 living, 2 dead
    bool locked[4];
    int preferred;
    int expected;
  } cases[] = {
      {"the preferred seat when free", {0, 0, 0, 0}, {false, false, false, false}, 2, 2},
      {"a locked preferred seat is never taken", {0, 0, 0, 0}, {false, false, true, false}, 2, 0},
      {"a preferred seat outside the seats", {1, 0, 0, 0}, {false, false, false, false}, 7, 1},
      {"an empty seat before a dead occupant", {2, 1, 0, 0}, {false, false, false, false}, -1, 2},
      {"then a dead occupant", {1, 2, 1, 1}, {false, false, false, false}, -1, 1},
      {"a locked dead occupant is skipped", {2, 2, 1, 1}, {true, false, false, false}, -1, 1},
      {"locked empty seats are skipped", {0, 0, 1, 1}, {true, true, false, false}, 0, -1},
      {"all taken", {1, 1, 1, 1}, {false, false, false, false}, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Transport> truck(new Transport(type.GetRef()));
    std::vector<Ref<Person>> riders;
    for (int i = 0; i < 4; i++) {
      riders.push_back(c.occupant[i] == 2 ? Soldier() : Ref<Person>());
      if (c.occupant[i] == 2) riders.back()->SetDamage(1.0f);
      if (c.occupant[i] == 1) riders.back() = Soldier();
      if (c.occupant[i]) truck->GetInCargo(riders.back().GetRef(), false, i);
      truck->SetCargoLocked(i, c.locked[i]);
    }
    EXPECT_EQ(truck->FreeCargoSeat(nullptr, c.preferred), c.expected);
  }
  Ref<Transport> wreck(new Transport(type.GetRef()));
  wreck->SetDamage(1.0f);
  EXPECT_EQ(wreck->FreeCargoSeat(nullptr, 0), -1) << "a destroyed vehicle takes no crew";
}

TEST(TransportGetIn, RefusalsAreLoggedAndChangeNothing) {
  LogRecorder log;
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 1;
  Ref<Transport> truck(new Transport(type.GetRef()));
  Ref<Person> rider = Soldier(), late = Soldier();
  truck->GetInCargo(rider.GetRef(), false, -1);
  truck->GetInCargo(late.GetRef(), false, -1);
  EXPECT_EQ(truck->GetCargo(0), rider.GetRef());
  EXPECT_EQ(late->GetInVehicleLink(), nullptr);
  truck->GetOutCargo(late.GetRef(), Matrix4P(), false);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"No free position in cargo", "Unit is not in cargo"}));
  EXPECT_EQ(truck->GetCargo(0), rider.GetRef());
}

// A soldier put out while a move-out is under way has it cleared, the log says so, and he gets
// out all the same.
TEST(TransportGetIn, GettingOutDuringAMoveOutIsLoggedAndCompletes) {
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 1;
  Ref<Transport> truck(new Transport(type.GetRef()));
  Ref<Person> rider = Soldier();
  truck->GetInCargo(rider.GetRef(), false, -1);
  ASSERT_EQ(truck->GetCargo(0), rider.GetRef());
  rider->moveOutState = 2;
  LogRecorder log;
  truck->GetOutCargo(rider.GetRef(), Matrix4P(), false);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find(": Getting out while IsMoveOutInProgress"), std::string::npos) << log.lines[0];
  EXPECT_EQ(rider->moveOutState, 0);
  EXPECT_FALSE(rider->IsMoveOutInProgress());
  EXPECT_EQ(truck->GetCargo(0), nullptr);
  EXPECT_EQ(rider->GetInVehicleLink(), nullptr);
}

// A driver put out to make room stands at the first driver get-in point; without a memory level
// that is (0.75 r, 1, -0.75 r) in model space, facing away from the model's origin.
TEST(TransportGetIn, ReplacedDriverStandsAtTheFallbackPointAndTheEngineRuns) {
  Ref<TransportType> type(new TransportType("truck"));
  type->_fuelCapacity = 100.0f;
  Ref<Transport> truck(new Transport(type.GetRef(), new LODShape("", 1000.0f, "", 4.0f)));
  truck->SetPosition(Vector3(100, 0, 50));
  Ref<Person> first = Soldier(), second = Soldier();
  truck->GetInDriver(first.GetRef(), true);
  truck->EngineOn();
  ASSERT_TRUE(truck->IsEngineOn());
  truck->GetInDriver(second.GetRef(), true);
  EXPECT_TRUE(truck->IsEngineOn()) << "the replaced driver leaves the engine running";
  const Vector3 pos = first->Position();
  EXPECT_NEAR(pos[0], 103.0f, 1e-4f);
  EXPECT_NEAR(pos[1], 1.0f, 1e-4f);
  EXPECT_NEAR(pos[2], 47.0f, 1e-4f);
  const Vector3 dir = first->Transform().Direction();
  const float h = std::sqrt(0.5f);
  EXPECT_NEAR(dir[0], h, 1e-4f);
  EXPECT_NEAR(dir[1], 0.0f, 1e-4f);
  EXPECT_NEAR(dir[2], -h, 1e-4f);

  truck->GetOutDriver(truck->FirstGetInPlacement(type->driverGetInPoints), false, true);
  EXPECT_FALSE(truck->IsEngineOn()) << "the driver getting out stops the engine";
  EXPECT_EQ(truck->GetDriver(), nullptr);

  Ref<TransportType> dry(new TransportType("cart"));
  Ref<Transport> cart(new Transport(dry.GetRef()));
  cart->EngineOn();
  EXPECT_FALSE(cart->IsEngineOn()) << "no fuel capacity: the engine never starts";

  auto* tank = DynCast<TransportVisualState>(truck->GetVisualState());
  ASSERT_NE(tank, nullptr);
  EXPECT_FLOAT_EQ(tank->fuel, 100.0f);
  tank->fuel = 0.0f;
  truck->EngineOn();
  EXPECT_FALSE(truck->IsEngineOn()) << "an empty tank: the engine does not start";
}

TEST(TransportGetIn, LockedSeatsAreNeverOffered) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> soldier = Soldier();
  EXPECT_TRUE(tank->CanGetInDriver(soldier.GetRef()));
  tank->driverLocked = true;
  EXPECT_FALSE(tank->CanGetInDriver(soldier.GetRef()));
  EXPECT_TRUE(tank->CanGetInTurret(tank->Turrets()[0].get(), soldier.GetRef()));
  tank->Turrets()[0]->locked = true;
  EXPECT_FALSE(tank->CanGetInTurret(tank->Turrets()[0].get(), soldier.GetRef()));
  EXPECT_FALSE(tank->CanGetInTurret(nullptr, soldier.GetRef()));
  Ref<TransportType> bike(new TransportType("bike"));
  bike->hasDriver = false;
  Ref<Transport> b(new Transport(bike.GetRef()));
  EXPECT_FALSE(b->CanGetInDriver(nullptr));
}

// A soldier whose move set has only some of the seats' moves.
class PickySoldier : public Person {
public:
  explicit PickySoldier(std::set<std::string> moves) : moves_(std::move(moves)) {}
  bool CanPlayMove(const RStringCT& move) const override { return move.IsEmpty() || moves_.count(move.CStr()) > 0; }

private:
  std::set<std::string> moves_;
};

Ref<Person> Picky(std::set<std::string> moves) {
  Ref<Person> person(new PickySoldier(std::move(moves)));
  person->SetBrain(new AIBrain(person.GetRef()));
  return person;
}

// No seat is offered to a soldier who cannot play its move: the driver's (turned in where the
// type hides its crew), a turret's gunner move, each cargo seat's own; anyone (no soldier) is
// asked nothing.
TEST(TransportGetIn, ASeatIsOfferedOnlyToASoldierWhoCanPlayItsMove) {
  Ref<TransportType> type = TankType();
  type->driverAction = "Driver";
  type->driverInAction = "DriverIn";
  type->turretTypes[0]->gunnerAction = "Gunner";
  type->turretTypes[0]->gunnerInAction = "GunnerIn";
  type->transportSoldier = 4;
  for (const char* move : {"Bench", "Bench", "Jump"}) type->cargoAction.Add(RStringCT(move));  // seat 3 takes the last
  type->driverCompartments = 1;
  Ref<Transport> tank(new Transport(type.GetRef()));
  Turret* gunner = tank->Turrets()[0].get();
  const struct {
    const char* what;
    std::set<std::string> moves;
    bool driver, turret;
    int cargo;  // the free cargo seat found with no preferred seat
  } cases[] = {
      {"every move", {"Driver", "DriverIn", "Gunner", "Bench", "Jump"}, true, true, 0},
      {"no moves", {}, false, false, -1},
      {"only the turned-in driver's", {"DriverIn"}, false, false, -1},
      {"the driver's and the gunner's turned out", {"Driver", "Gunner"}, true, true, -1},
      {"the gunner's turned in only", {"GunnerIn"}, false, false, -1},
      {"the jump seats' only", {"Jump"}, false, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Person> soldier = Picky(c.moves);
    EXPECT_EQ(tank->CanGetInDriver(soldier.GetRef()), c.driver);
    EXPECT_EQ(tank->CanGetInTurret(gunner, soldier.GetRef()), c.turret);
    EXPECT_EQ(tank->FreeCargoSeat(soldier.GetRef(), -1), c.cargo);
    EXPECT_EQ(tank->CanMoveToDriver(soldier->PersonBrain(), 1), c.driver);
  }
  EXPECT_TRUE(tank->CanGetInDriver(nullptr));
  EXPECT_TRUE(tank->CanGetInTurret(gunner, nullptr));
  EXPECT_EQ(tank->FreeCargoSeat(nullptr, -1), 0);
  EXPECT_TRUE(tank->CanMoveToDriver(nullptr, 1));

  // A type that hides its crew seats the driver turned in: that move decides.
  type->hideProxyInCombat = true;
  EXPECT_TRUE(tank->CanGetInDriver(Picky({"DriverIn"}).GetRef()));
  EXPECT_FALSE(tank->CanGetInDriver(Picky({"Driver"}).GetRef()));
  type->hideProxyInCombat = false;

  // The cargo rules keep their order among the playable seats: a preferred or assigned seat he
  // cannot play is passed over, and so is a dead occupant's.
  Ref<Person> jumper = Picky({"Jump"});
  EXPECT_EQ(tank->FreeCargoSeat(jumper.GetRef(), 1), 2) << "a preferred bench";
  tank->SetCargoAssigned(0, jumper->PersonBrain());
  EXPECT_EQ(tank->FreeCargoSeat(jumper.GetRef(), -1), 2) << "an assigned bench";
  Ref<Person> benchSitter = Picky({"Bench"});
  tank->SetCargoAssigned(0, benchSitter->PersonBrain());
  EXPECT_EQ(tank->FreeCargoSeat(benchSitter.GetRef(), 3), 0) << "a preferred jump seat, then the assigned bench";
  std::vector<Ref<Person>> riders;
  for (int seat : {0, 1, 2}) {
    riders.push_back(Soldier());
    tank->GetInCargo(riders.back().GetRef(), false, seat);
  }
  riders[0]->SetDamage(1.0f);
  EXPECT_EQ(tank->FreeCargoSeat(jumper.GetRef(), -1), 3) << "the empty jump seat";
  Ref<Person> filler = Soldier();
  tank->GetInCargo(filler.GetRef(), false, 3);
  EXPECT_EQ(tank->FreeCargoSeat(jumper.GetRef(), -1), -1) << "only a dead occupant's bench is left";
  EXPECT_EQ(tank->FreeCargoSeat(benchSitter.GetRef(), -1), 0);
  ExpectNoSeatShared(*tank);
}

// The bail-out timer is set only when it would come more than 15 s later; a due bail-out waits
// on ground the crew may not be put out on, then puts out the cargo in three files (a player
// stays), the driver and the living gunners (a dead one stays).
TEST(TransportBailOut, TheCrewLeavesInThreeFilesOnceTheGroundAllows) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 10.0f);
  ASSERT_TRUE(LandscapeInstalled());
  Ref<TransportType> type = TankType();
  type->transportSoldier = 6;
  Ref<Transport> tank(new Transport(type.GetRef()));
  tank->SetPosition(Vector3(44.0f, 0.0f, 45.0f));
  std::vector<Ref<Person>> cargo;
  for (int i = 0; i < 6; i++) {
    cargo.push_back(Soldier());
    tank->GetInCargo(cargo.back().GetRef(), false, i);
  }
  cargo[2]->GetBrain()->SetAnyPlayer(true);
  Ref<Person> driver = Soldier(), gunner = Soldier(), dead = Soldier();
  tank->GetInDriver(driver.GetRef(), false);
  tank->GetInTurret(tank->Turrets()[0].get(), gunner.GetRef(), false);
  tank->GetInTurret(tank->Turrets()[2].get(), dead.GetRef(), false);
  dead->SetIsDead(true);

  EXPECT_EQ(tank->BailOutTime(), Time(Time::kMax));
  const Time now(100000);
  tank->ScheduleBailOut(now);
  const Time due = tank->BailOutTime();
  EXPECT_GE(due - now, 1.5f);
  EXPECT_LE(due - now, 7.0f);
  tank->ScheduleBailOut(now + 1.0f);  // now + 16 s is not earlier: it stays
  EXPECT_EQ(tank->BailOutTime(), due);
  EXPECT_FALSE(tank->BailOutIfDue(due - 0.5f));

  land.SetGeography(3, 4, 2);  // deep water in the cell west, its centre 9 m away: no matter
  land.SetGeography(4, 4, 2);  // and under the vehicle, the cell's centre 1 m east
  EXPECT_FALSE(tank->BailOutIfDue(due));
  EXPECT_EQ(tank->BailOutTime(), due);
  EXPECT_EQ(tank->GetDriver(), driver.GetRef());
  land.SetGeography(4, 4, 0);
  ASSERT_TRUE(tank->BailOutIfDue(due + 1.0f));
  EXPECT_EQ(tank->BailOutTime(), Time(Time::kMax));

  // Without get-in points every cargo seat has the same get-out place.
  const Vector3 place = tank->FirstGetInPlacement(GetInPoints()).Position();
  const struct {
    int seat;
    float sideways, along;
  } files[] = {{0, 0, 0}, {1, 0.7f, 0}, {3, -0.7f, 0}, {4, 0, 0.7f}, {5, 0.7f, 0.7f}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.seat);
    EXPECT_EQ(tank->GetCargo(f.seat), nullptr);
    const Vector3 offset = cargo[f.seat]->Position() - place;
    EXPECT_NEAR(offset.x, f.sideways, 1e-5f);
    EXPECT_NEAR(offset.z, f.along, 1e-5f);
    EXPECT_EQ(cargo[f.seat]->GetInVehicle(), 0);
  }
  EXPECT_EQ(tank->GetCargo(2), cargo[2].GetRef());
  EXPECT_EQ(tank->GetDriver(), nullptr);
  EXPECT_EQ(tank->Turrets()[0]->GetGunner(), nullptr);
  EXPECT_EQ(tank->Turrets()[2]->GetGunner(), dead.GetRef());
}

// What a soldier is given when he gets out, and what has happened by then.
class LeavingSoldier : public Person {
public:
  explicit LeavingSoldier(const Transport*& vehicle) : vehicle_(vehicle) {}
  void SetGetOutState(float seconds) override {
    getOutSeconds = seconds;
    lightThen = vehicle_->GetPilotLight();
    soundsThen = GetSoundScene().OneShots().size();
    inVehicleThen = GetInVehicle();
  }
  float getOutSeconds = -1.0f;
  bool lightThen = true;
  size_t soundsThen = 0;
  int inVehicleThen = -1;

private:
  const Transport*& vehicle_;
};

class LightRequests : public INetworkManager {
public:
  LightRequests() : previous_(SetNetworkManager(this)) {}
  ~LightRequests() override { SetNetworkManager(previous_); }
  void AskForPilotLight(Entity* entity, bool on) override { asked.emplace_back(entity, on); }
  std::vector<std::pair<Entity*, bool>> asked;

private:
  INetworkManager* previous_;
};

// Getting out of each seat: standing outside, the commander's light goes off (a remote vehicle's
// owner is asked to switch it off too; a player's light stays), then he gets his 2.5 s get-out
// state, and only then the get-out sound starts (with the event only).
TEST(TransportGetOutSteps, TheLightGoesOffThenTheGetOutStateThenTheSound) {
  GetSoundSystem()->SetListener(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
  enum Seat { kDriver, kCargo, kTurret };
  const struct {
    const char* what;
    Seat seat;
    bool local, player, withEvent;
    bool lightAfter, asked, sound;
  } cases[] = {
      {"driver, local", kDriver, true, false, true, false, false, true},
      {"driver, remote", kDriver, false, false, true, false, true, true},
      {"cargo, remote, no event", kCargo, false, false, false, false, true, false},
      {"gunner, remote", kTurret, false, false, true, false, true, true},
      {"a player commander keeps the light", kTurret, false, true, true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LightRequests network;
    Ref<TransportType> type = TankType();
    type->_sounds[7].name = "get_out.wav";
    type->_sounds[7].vol = 1.0f;
    type->_sounds[7].freq = 1.0f;
    type->_sounds[7].distance = 100.0f;
    Ref<Transport> tank(new Transport(type.GetRef()));
    const Transport* seen = tank.GetRef();
    Ref<Person> soldier(new LeavingSoldier(seen));
    soldier->SetBrain(new AIBrain(soldier.GetRef()));
    soldier->GetBrain()->SetAnyPlayer(c.player);
    Turret* gun = tank->Turrets()[0].get();
    if (c.seat == kDriver) tank->GetInDriver(soldier.GetRef(), false);
    if (c.seat == kCargo) tank->GetInCargo(soldier.GetRef(), false, 0);
    if (c.seat == kTurret) tank->GetInTurret(gun, soldier.GetRef(), false);
    tank->SetEffectiveCommander(soldier.GetRef());
    ASSERT_EQ(tank->EffectiveCommanderBrain(), soldier->GetBrain());
    tank->SetPilotLight(true);
    tank->SetLocal(c.local);
    const size_t sounds = GetSoundScene().OneShots().size();

    if (c.seat == kDriver) tank->GetOutDriver(Matrix4P(), true, c.withEvent);
    if (c.seat == kCargo) tank->GetOutCargo(soldier.GetRef(), Matrix4P(), c.withEvent);
    if (c.seat == kTurret) tank->GetOutTurret(gun, Matrix4P(), c.withEvent);

    const auto& leaving = static_cast<const LeavingSoldier&>(*soldier);
    EXPECT_FLOAT_EQ(leaving.getOutSeconds, 2.5f);
    EXPECT_EQ(leaving.inVehicleThen, 0) << "he stands outside by then";
    EXPECT_EQ(leaving.lightThen, c.lightAfter) << "the light goes before the get-out state";
    EXPECT_EQ(leaving.soundsThen, sounds) << "the sound comes after the get-out state";
    EXPECT_EQ(GetSoundScene().OneShots().size(), sounds + (c.sound ? 1 : 0));
    EXPECT_EQ(tank->GetPilotLight(), c.lightAfter);
    if (c.asked) {
      ASSERT_EQ(network.asked.size(), 1u);
      EXPECT_EQ(network.asked[0].first, tank.GetRef());
      EXPECT_FALSE(network.asked[0].second);
    } else {
      EXPECT_TRUE(network.asked.empty());
    }
    if (tank->getInOutSound) tank->getInOutSound->Stop();
  }
}

// A soldier's get-out state lasts 2.5 s from his getting out.
TEST(TransportGetOutSteps, ASoldiersGetOutStateLastsTwoAndAHalfSeconds) {
  const Time saved = now;
  now = Time(40000);
  Ref<EntityAIType> manType(new EntityAIType("man"));
  Ref<::Soldier> man(new ::Soldier(manType.GetRef(), 0));
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 1;
  Ref<Transport> truck(new Transport(type.GetRef()));
  truck->GetInCargo(man.GetRef(), false, 0);
  EXPECT_FALSE(man->InGetOutState());
  truck->GetOutCargo(man.GetRef(), Matrix4P(), false);
  EXPECT_TRUE(man->InGetOutState());
  now = Time(42499);
  EXPECT_TRUE(man->InGetOutState());
  now = Time(42500);
  EXPECT_FALSE(man->InGetOutState());
  now = saved;
}

// The newcomer who becomes the effective commander drops the orders the vehicle followed; one
// who does not leaves them. The driver's seat always starts from no orders.
TEST(TransportGetIn, ANewcomerWhoCommandsClearsTheCommandState) {
  const struct {
    const char* what;
    bool commandingTurret;  // the gunner's turret commands
    bool driverFirst;
    int seat;  // 0 driver, 1 gunner, 2 cargo
    bool commands, cleared;
  } cases[] = {
      {"the gunner of the commanding turret", true, true, 1, true, true},
      {"cargo behind a driver", true, true, 2, false, false},
      {"cargo of an empty vehicle", true, false, 2, true, true},
      {"a gunner of a turret that does not command", false, true, 1, false, false},
      {"the driver", true, false, 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type = TankType();
    type->turretTypes[2]->commanding = 0.5f;  // some turret commands
    type->turretTypes[0]->commanding = c.commandingTurret ? 1.0f : 0.0f;
    Ref<Transport> tank(new Transport(type.GetRef()));
    Ref<Person> driver = Soldier(), newcomer = Soldier();
    if (c.driverFirst) tank->GetInDriver(driver.GetRef(), false);
    tank->commandState = 5;
    if (c.seat == 0) tank->GetInDriver(newcomer.GetRef(), false);
    if (c.seat == 1) tank->GetInGunner(newcomer.GetRef(), false);
    if (c.seat == 2) tank->GetInCargo(newcomer.GetRef(), false, 0);
    EXPECT_EQ(tank->EffectiveCommanderBrain() == newcomer->GetBrain(), c.commands);
    EXPECT_EQ(tank->commandState, c.cleared ? 0 : 5);
  }
}

// A model whose memory level holds the cargo door (5, 0, 0) of seat 0 and (0, 0, 5) of seat 1;
// the type lists only those two, so seats 2 and 3 use seat 1's, never the fallback point.
struct TwoDoorTruck {
  Ref<TransportType> type{new TransportType("truck")};
  Ref<LODShape> model{new LODShape("", 1000.0f, "", 4.0f)};
  Ref<Transport> truck;
  std::vector<Ref<Person>> riders;
  TwoDoorTruck() {
    type->transportSoldier = 4;
    Ref<Shape> body(new Shape);
    body->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    model->AddShape(body, 1.0f);
    Ref<Shape> memory(new Shape);
    memory->AddVertex(Vector3(5, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    memory->AddVertex(Vector3(0, 0, 5), Vector3(0, 1, 0), 0, 0, 0);
    model->AddShape(memory, Resolution::kMemory);
    model->ScanSpecialLevels();
    truck = new Transport(type.GetRef(), model.GetRef());
    type->cargoGetInPoints = {{GetInPoint{0, -1}}, {GetInPoint{1, -1}}};
    for (int seat = 0; seat < 4; seat++) {
      riders.push_back(Soldier());
      truck->GetInCargo(riders.back().GetRef(), false, seat);
    }
  }
};

TEST(TransportGetIn, ACargoSeatPastTheTypesListsIsLeftByTheLastList) {
  const Vector3 doors[] = {Vector3(5, 0, 0), Vector3(0, 0, 5), Vector3(0, 0, 5), Vector3(0, 0, 5)};
  const struct {
    const char* what;
    void (*putOut)(TwoDoorTruck&, int seat);
  } ways[] = {
      {"put out for a newcomer", [](TwoDoorTruck& t, int seat) { t.truck->GetInCargo(Soldier().GetRef(), false, seat); }},
      {"leaving at once", [](TwoDoorTruck& t, int seat) { t.truck->LeaveSeatAtOnce(t.riders[seat].GetRef()); }},
      {"thrown out dead", [](TwoDoorTruck& t, int seat) {
         t.type->ejectDeadCargo = true;
         t.riders[seat]->SetIsDead(true);
         t.truck->CrewReactions(Time(0));
       }},
  };
  for (const auto& way : ways) {
    for (int seat = 0; seat < 4; seat++) {
      SCOPED_TRACE(testing::Message() << way.what << ", seat " << seat);
      TwoDoorTruck t;
      way.putOut(t, seat);
      const Person& out = *t.riders[seat];
      ASSERT_EQ(out.GetInVehicle(), 0);
      EXPECT_LT(out.Position().Distance(doors[seat]), 1e-4f) << out.Position().x << " " << out.Position().z;
    }
  }
}

// Camera services that record where the camera was sent.
class SeatCamera : public ArmedViewServices {
public:
  SeatCamera() : previous_(SetArmedViewServices(this)) {}
  ~SeatCamera() override { SetArmedViewServices(previous_); }
  const Entity* PlayerPerson() const override { return player; }
  void CameraGetsIn(Object* vehicle) override { into.push_back(vehicle); }
  const Entity* player = nullptr;
  std::vector<Object*> into;

private:
  ArmedViewServices* previous_;
};

// The player's person taking the driver's seat, or moving to another seat, takes the camera into
// the vehicle; anyone else leaves it alone.
TEST(TransportGetIn, ThePlayerTakingTheWheelOrChangingSeatTakesTheCameraIn) {
  SeatCamera camera;
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> player = Soldier(), other = Soldier();
  player->GetBrain()->SetAnyPlayer(true);
  camera.player = player.GetRef();
  tank->GetInDriver(other.GetRef(), false);
  tank->GetInCargo(player.GetRef(), false, 0);
  EXPECT_TRUE(camera.into.empty()) << "another driver, and the player in cargo";
  tank->GetInDriver(player.GetRef(), false);
  EXPECT_EQ(camera.into, std::vector<Object*>{tank.GetRef()});
  Transport::PositionChange move;
  move.to = Transport::MoveTo::kGunner;
  tank->ChangePosition(move, player.GetRef(), true);
  ASSERT_EQ(tank->Turrets()[0]->GetGunner(), player.GetRef());
  EXPECT_EQ(camera.into.size(), 2u) << "to the gunner's seat";
  tank->ChangePosition(move, other.GetRef(), true);
  EXPECT_EQ(camera.into.size(), 2u) << "another's change: the player's seat is not his to take";
}

// A vehicle leaving the world (the world reaches it as an armed entity) lets go of every crew
// member without putting anyone out.
TEST(TransportGetIn, CleanUpLetsGoOfTheCrewWithoutPuttingAnyoneOut) {
  Ref<TransportType> type = TankType();
  Ref<Transport> tank(new Transport(type.GetRef()));
  std::vector<Ref<Person>> crew;
  for (int i = 0; i < 6; i++) crew.push_back(Soldier());
  tank->GetInDriver(crew[0].GetRef(), false);
  tank->GetInGunner(crew[1].GetRef(), false);
  tank->GetInCommander(crew[2].GetRef(), false);
  tank->GetInTurret(tank->Turrets()[2].get(), crew[3].GetRef(), false);
  tank->GetInCargo(crew[4].GetRef(), false, 0);
  tank->GetInCargo(crew[5].GetRef(), false, 2);
  tank->SetEffectiveCommander(crew[2].GetRef());
  LogRecorder log;
  static_cast<EntityAI&>(*tank).CleanUp();
  EXPECT_EQ(tank->GetDriver(), nullptr);
  for (const auto& t : tank->Turrets()) EXPECT_EQ(t->GetGunner(), nullptr);
  for (int i = 0; i < tank->CargoSeatCount(); i++) EXPECT_EQ(tank->GetCargo(i), nullptr) << i;
  EXPECT_EQ(tank->EffectiveCommanderBrain(), nullptr);
  for (const Ref<Person>& p : crew) EXPECT_EQ(p->GetInVehicle(), 1) << "nobody got out";
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace transport_getin_test

namespace transport_services_test {

using transport_getin_test::Soldier;

// The drag of a 3400 kg hull (twice the reference mass) per axis, in both directions, and none
// at rest.
TEST(TransportServices, HullDragPerAxis) {
  Ref<EntityType> type(new EntityType("truck"));
  Ref<Transport> truck(new Transport(type.GetRef(), new LODShape("", 3400.0f)));
  ASSERT_FLOAT_EQ(truck->GetMass(), 3400.0f);
  const struct {
    Vector3 velocity, force;
  } cases[] = {
      {Vector3(2, 0, 0), Vector3(2 * (10 * (4 + 1) + 40), 0, 0)},
      {Vector3(-2, 0, 0), Vector3(-2 * (10 * (4 + 1) + 40), 0, 0)},
      {Vector3(0, 3, 0), Vector3(0, 2 * (7 * 9 + 60 + 10), 0)},
      {Vector3(0, -3, 0), Vector3(0, -2 * (7 * 9 + 60 + 10), 0)},
      {Vector3(0, 0, 0.5f), Vector3(0, 0, 2 * (9 * 0.25f + 55 + 10))},
      {Vector3(0, 0, 0), Vector3(0, 0, 0)},
  };
  for (const auto& c : cases) {
    const Vector3 f = truck->HullDrag(c.velocity);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(f[i], c.force[i], 1e-3f) << i;
  }
}

// A soldier 3 m from the driver's get-in point (the fallback point of a model without memory
// points, whose get-in direction faces away from the origin): within 45 degrees of that
// direction he can reach the seat, at 50 degrees only without the facing test.
TEST(TransportServices, ReachingAGetInPointByDistanceAndFacing) {
  Ref<TransportType> type(new TransportType("truck"));
  type->transportSoldier = 2;
  Ref<Transport> truck(new Transport(type.GetRef(), new LODShape("", 1000.0f, "", 4.0f)));
  const Vector3 point(3.0f, 1.0f, -3.0f);
  const float getInHeading = std::atan2(1.0f, -1.0f);  // heading of (1, 0, -1)
  const struct {
    float degrees;
    bool facing, reach;
  } cases[] = {{40, true, true}, {50, true, false}, {50, false, true}, {-50, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    Ref<Person> soldier = Soldier();
    const float heading = getInHeading + c.degrees * 3.14159265f / 180.0f;
    Matrix4P transform;
    transform.SetDirectionAndUp(Vector3(std::sin(heading), 0.0f, std::cos(heading)), Vector3(0, 1, 0));
    transform.SetPosition(point + Vector3(3.0f, 0.0f, 0.0f));
    soldier->SetTransform(transform);
    float dist2 = -1.0f;
    EXPECT_EQ(truck->CanReachDriver(*soldier, 9.01f, &dist2, c.facing), c.reach);
    EXPECT_NEAR(dist2, 9.0f, 1e-3f);
    EXPECT_EQ(truck->CanReachCargo(1, *soldier, 9.01f, nullptr, c.facing), c.reach) << "cargo: the same point";
    EXPECT_FALSE(truck->CanReachDriver(*soldier, 8.9f, nullptr, false)) << "beyond the distance";
  }
  Ref<Person> anyone = Soldier();
  EXPECT_FALSE(truck->CanReachCargo(2, *anyone, 1e9f, nullptr, false)) << "no such seat";
  EXPECT_FALSE(truck->CanReachTurret(nullptr, *anyone, 1e9f, nullptr, false));
}

}  // namespace transport_services_test
