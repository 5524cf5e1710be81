// The views from a transport's seats: the interior level each seat searches for, the level
// drawn around the camera's person, where the internal camera stands and looks, the view limits
// of the seats, and the crew proxy tables these read (numbering, the turned-round transform,
// shadows) with the crew drawn on them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"
#include "render_base/camera.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/support/vector_near.hpp"
#include "tests/sim/vehicles/crew/transport_crew_model_fixture.hpp"

namespace transport_view_test {

using namespace crew_model_test;

class TransportViews : public ::testing::Test {
protected:
  void SetUp() override { previousMaker_ = SetProxyObjectMaker(MakeFixtureProxy); }
  void TearDown() override {
    vehicle_ = nullptr;
    if (model_ && type_ && model_->HasLoadHandler(type_.GetRef())) model_->RemoveLoadHandler(type_.GetRef());
    SetProxyObjectMaker(previousMaker_);
  }
  // A vehicle of the model, with `cargo` seats and the turrets made before it.
  void Make(const std::vector<float>& resolutions, const std::vector<ProxySpec>& proxies, int cargo = 2) {
    model_ = CrewModel(resolutions, proxies);
    if (!type_) type_ = new TransportType("TestCrewVehicle");
    type_->transportSoldier = cargo;
    type_->SetViewerShape(model_);
    vehicle_ = new Transport(type_.GetRef(), model_.GetRef());
  }
  static Ref<Person> Crewman() {
    Ref<Person> person(new Person());
    person->SetBrain(new AIBrain(person.GetRef()));
    return person;
  }
  TransportVisualState& State() { return *DynCast<TransportVisualState>(vehicle_->GetVisualState()); }

  ProxyObjectMaker previousMaker_ = nullptr;
  Ref<LODShape> model_;
  Ref<TransportType> type_;
  Ref<Transport> vehicle_;
  TestViewServices view_;
};

// Each seat kind searches the view resolutions in its own order; the first the model has wins.
TEST_F(TransportViews, EachSeatKindSearchesItsViewLevelsInOrder) {
  const struct {
    const char* what;
    std::vector<float> levels;  // after the exterior level 1
    bool observer, gunner, usesPilotView;
    int kind;
    float want;  // the resolution found; 0 for none
  } cases[] = {
      {"observer: cargo view first", {1000, 1100, 1200}, true, true, false, 1, 1200},
      {"observer using the pilot view", {1000, 1100, 1200}, true, true, true, 1, 1100},
      {"observer: gunner view last", {1000}, true, true, false, 1, 1000},
      {"observer without a turret", {1100, 1200}, false, false, false, 1, 1200},
      {"driver: pilot view", {1000, 1100, 1200}, false, false, false, 2, 1100},
      {"kind 3 as the driver", {1000, 1200}, false, false, false, 3, 1200},
      {"driver: no view level", {1000}, false, false, false, 2, 0},
      {"gunner: gunner view", {1000, 1100, 1200}, false, true, false, 4, 1000},
      {"gunner without it: as any other seat", {1100, 1200}, false, true, false, 4, 1200},
      {"gunner using the pilot view", {1100, 1200}, false, true, true, 4, 1100},
      {"no gunner turret: the driver's seat stands in", {1100, 1200}, false, false, false, 4, 1100},
      {"other seats: cargo view", {1000, 1100, 1200}, false, false, false, 5, 1200},
      {"other seats: then the pilot view", {1000, 1100}, false, false, false, 5, 1100},
      {"levels within 1 %", {1010, 1195}, false, false, false, 5, 1195},
      {"unknown kinds", {1000, 1100, 1200}, false, false, false, 0, 0},
      {"unknown kinds", {1000, 1100, 1200}, false, false, false, 6, 0},
  };
  for (const auto& c : cases) {
    type_ = nullptr;
    std::vector<float> levels = {1.0f};
    levels.insert(levels.end(), c.levels.begin(), c.levels.end());
    Make(levels, {});
    if (c.gunner) {
      Ref<TurretType> t = new TurretType(true, false);
      t->gunnerUsesPilotView = c.usesPilotView;
      vehicle_->AddTurret(t.GetRef());
    }
    if (c.observer) {
      Ref<TurretType> t = new TurretType(false, true);
      t->gunnerUsesPilotView = c.usesPilotView;
      vehicle_->AddTurret(t.GetRef());
    }
    const int level = vehicle_->ViewLevel(c.kind);
    if (c.want == 0) {
      EXPECT_EQ(level, -1) << c.what;
    } else {
      ASSERT_GE(level, 0) << c.what;
      EXPECT_FLOAT_EQ(model_->Resolution(level), c.want) << c.what;
    }
    TearDown();
    SetUp();
  }
}

// The driver sits on the pilot view's driver proxy: the camera stands there, carried by the
// vehicle's frame, and looks along the proxy turned round (a proxy turned 180 degrees looks
// ahead). A person outside the vehicle gets no internal camera and no inside level.
TEST_F(TransportViews, TheDriversCameraStandsOnHisProxyInThePilotView) {
  Make({1.0f, 1100.0f}, {{"driver", 1, Vector3(0.5f, 1.2f, 2.0f), 180.0f}});
  Ref<Person> driver = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  view_.vehicle = vehicle_.GetRef();
  view_.person = driver.GetRef();
  Matrix3 heading;
  heading.SetRotationY(0.5f);
  vehicle_->SetTransform(Matrix4P(heading, Vector3(100, 10, 200)));
  vehicle_->UpdateRenderVisualState();

  EXPECT_EQ(vehicle_->InsideLevel(0), 1);
  Matrix4P frame;
  ASSERT_TRUE(vehicle_->InternalCameraFrame(0, frame));
  EXPECT_VECTOR_NEAR(frame.Position(), Vector3(100, 10, 200) + heading * Vector3(0.5f, 1.2f, 2.0f), 1e-4f);
  EXPECT_VECTOR_NEAR(frame.Direction(), heading.Direction(), 1e-4f);
  EXPECT_VECTOR_NEAR(frame.Up(), Vector3(0, 1, 0), 1e-4f);
  EXPECT_VECTOR_NEAR(vehicle_->CameraDirection(0), heading.Direction(), 1e-4f);

  // A proxy that is not turned round puts the crew member facing backwards.
  type_ = nullptr;
  Make({1.0f, 1100.0f}, {{"driver", 1, Vector3(0.5f, 1.2f, 2.0f), 0.0f}});
  vehicle_->SetDriver(driver.GetRef());
  view_.vehicle = vehicle_.GetRef();
  ASSERT_TRUE(vehicle_->InternalCameraFrame(0, frame));
  EXPECT_VECTOR_NEAR(frame.Direction(), Vector3(0, 0, -1), 1e-4f);

  Ref<Person> walker = Crewman();
  view_.person = walker.GetRef();
  EXPECT_FALSE(vehicle_->InternalCameraFrame(0, frame));
  EXPECT_EQ(vehicle_->InsideLevel(0), 127);
}

// A seated person whose head the vehicle's motion has carried off its rest.
class SwayedCrewman : public Person {
public:
  Vector3 sway;
  Vector3 VehicleSway() const override { return sway; }
};

// The driver's eye follows his sway in the vehicle's frame; the looking direction does not.
TEST_F(TransportViews, TheDriversEyeMovesWithHisSwayInTheVehiclesFrame) {
  Make({1.0f, 1100.0f}, {{"driver", 1, Vector3(0.5f, 1.2f, 2.0f), 180.0f}});
  Ref<SwayedCrewman> driver(new SwayedCrewman());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  driver->sway = Vector3(0.02f, -0.01f, -0.05f);
  vehicle_->SetDriver(driver.GetRef());
  view_.vehicle = vehicle_.GetRef();
  view_.person = driver.GetRef();
  Matrix3 heading;
  heading.SetRotationY(0.5f);
  vehicle_->SetTransform(Matrix4P(heading, Vector3(100, 10, 200)));
  vehicle_->UpdateRenderVisualState();
  Matrix4P frame;
  ASSERT_TRUE(vehicle_->InternalCameraFrame(0, frame));
  EXPECT_VECTOR_NEAR(frame.Position(), Vector3(100, 10, 200) + heading * (Vector3(0.5f, 1.2f, 2.0f) + driver->sway),
                     1e-4f);
  EXPECT_VECTOR_NEAR(frame.Direction(), heading.Direction(), 1e-4f);
}

// The level drawn around the camera's person: a gunner's own turned-in or turned-out level, the
// exterior for a seat turned out in a vehicle that hides its crew, the gunner view for the
// optics (else the exterior), else the seat's view level.
TEST_F(TransportViews, TheInsideLevelFollowsTheSeatAndItsHatch) {
  Make({1.0f, 1000.0f, 1100.0f, 1200.0f, 1500.0f}, {});
  Ref<TurretType> gun = new TurretType(true, false);
  Turret* turret = vehicle_->AddTurret(gun.GetRef());
  State().turrets.resize(1);
  Ref<Person> driver = Crewman(), gunner = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  turret->SetGunner(gunner.GetRef());
  view_.vehicle = vehicle_.GetRef();
  const struct {
    const char* what;
    Person* person;
    int mode;
    bool hides;
    float hatch;  // the seat's hidden factor
    int turnedIn, turnedOut;
    float want;   // the resolution drawn; 0 for the exterior level
  } cases[] = {
      {"driver: the pilot view", driver.GetRef(), 0, false, 0, -1, -1, 1100},
      {"driver turned out, crew hidden in combat: the exterior", driver.GetRef(), 0, true, 0, -1, -1, 1},
      {"driver turned in", driver.GetRef(), 0, true, 1, -1, -1, 1100},
      {"driver's optics: the gunner view", driver.GetRef(), 1, false, 0, -1, -1, 1000},
      {"gunner: the gunner view", gunner.GetRef(), 0, false, 1, -1, -1, 1000},
      {"gunner turned in: his own level", gunner.GetRef(), 0, true, 1, 1500, 1200, 1500},
      {"gunner turned out: his own level", gunner.GetRef(), 0, true, 0, 1500, 1200, 1200},
      {"gunner's own level missing", gunner.GetRef(), 0, false, 1, 1300, -1, 1000},
      {"gunner turned out without a level of his own", gunner.GetRef(), 0, true, 0, -1, -1, 1},
  };
  for (const auto& c : cases) {
    view_.person = c.person;
    type_->hideProxyInCombat = c.hides;
    gun->lodTurnedIn = c.turnedIn;
    gun->lodTurnedOut = c.turnedOut;
    State().driverHidden = c.hatch;
    State().turrets[0].crewHidden = c.hatch;
    vehicle_->UpdateRenderVisualState();
    const int level = vehicle_->InsideLevel(c.mode);
    ASSERT_GE(level, 0) << c.what;
    ASSERT_LT(level, model_->NLevels()) << c.what;
    EXPECT_FLOAT_EQ(model_->Resolution(level), c.want) << c.what;
  }
}

// The view limits: the driver's own view, the cargo's, the optics in the gunner mode, the
// turret's current optics for a gunner, nothing for a turned-out gunner who may not look out.
TEST_F(TransportViews, EachSeatHasItsViewLimits) {
  Make({1.0f, 1000.0f, 1100.0f, 1200.0f}, {});
  type_->_viewPilot.maxAngleY = 1.0f;
  type_->viewCargo.maxAngleY = 2.0f;
  type_->viewOptics.maxAngleY = 3.0f;
  Ref<TurretType> gun = new TurretType(true, false);
  gun->viewOptics.Resize(2);
  gun->viewOptics[1].maxAngleY = 4.0f;
  gun->viewGunner.Resize(1);
  gun->viewGunner[0].maxAngleY = 5.0f;
  Turret* turret = vehicle_->AddTurret(gun.GetRef());
  turret->viewInIndex = 1;
  State().turrets.resize(1);
  Ref<Person> driver = Crewman(), gunner = Crewman(), rider = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  turret->SetGunner(gunner.GetRef());
  vehicle_->AddCargo(rider.GetRef());
  view_.vehicle = vehicle_.GetRef();
  vehicle_->UpdateRenderVisualState();

  const struct {
    const char* what;
    Person* person;
    int mode;
    float hatch;  // the turret's hidden factor
    bool hides;   // hideProxyInCombat
    bool external;
    float want;   // maxAngleY; -1 for the entity's own (none here)
  } cases[] = {
      {"driver, internal", driver.GetRef(), 0, 1, false, false, 1},
      {"driver, external", driver.GetRef(), 2, 1, false, false, 1},
      {"driver, optics", driver.GetRef(), 1, 1, false, false, 3},
      {"cargo", rider.GetRef(), 0, 1, false, false, 2},
      {"gunner turned in: his current optics", gunner.GetRef(), 0, 1, false, false, 4},
      {"gunner turned out", gunner.GetRef(), 0, 0, false, false, 5},
      {"gunner turned out, may not look out", gunner.GetRef(), 0, 0, true, false, 0},
      {"gunner turned out, may look out", gunner.GetRef(), 0, 0, true, true, 5},
      {"group view: the entity's own", driver.GetRef(), 3, 1, false, false, -1},
  };
  for (const auto& c : cases) {
    view_.person = c.person;
    State().turrets[0].crewHidden = c.hatch;
    type_->hideProxyInCombat = c.hides;
    gun->viewGunnerInExternal = c.external;
    vehicle_->UpdateRenderVisualState();
    const ViewPars* pars = vehicle_->SeatViewPars(c.mode);
    if (c.want < 0) {
      EXPECT_EQ(pars, nullptr) << c.what;
    } else {
      ASSERT_NE(pars, nullptr) << c.what;
      EXPECT_FLOAT_EQ(pars->maxAngleY, c.want) << c.what;
    }
  }
}

// A seated person that notes how the vehicle turns his head and look.
class LookingSitter : public Person {
public:
  LookingSitter() { SetBrain(new AIBrain(this)); }
  void AimHeadAndLook(const Vector3& direction) override {
    aimed++;
    aimedAlong = direction;
  }
  void TurnLook(float dyaw, float dpitch, const ViewPars* limits, bool yawAllowed, bool pitchAllowed) override {
    turned++;
    turnedWithin = limits;
    EXPECT_EQ(dyaw, 0.0f);
    EXPECT_EQ(dpitch, 0.0f);
  }
  int aimed = 0, turned = 0;
  Vector3 aimedAlong;
  const ViewPars* turnedWithin = nullptr;
};

// The watch direction every unit is given.
class WatchServices : public SoldierAIServices {
public:
  Vector3 WatchDirection(const AIBrain& brain) const override { return watch; }
  Vector3 watch;
};

// Before the crew steps, each AI crewman points his head along his unit's watch direction with
// its heading in the vehicle kept within his seat's limits (the pitch left level); a seated
// player keeps his own look, held within his seat's limits; a unit that watches nothing keeps
// his head, and the dead, AI or player, are left as they are.
TEST_F(TransportViews, TheVehiclesStepTurnsTheCrewsHeadsToTheirWatchWithinTheSeatsLimits) {
  Make({1.0f}, {});
  type_->_viewPilot.minAngleY = -120.0f, type_->_viewPilot.maxAngleY = 120.0f;
  type_->viewCargo.minAngleY = -30.0f, type_->viewCargo.maxAngleY = 30.0f;
  type_->viewCargo.minAngleX = -10.0f, type_->viewCargo.maxAngleX = 10.0f;
  Ref<LookingSitter> driver(new LookingSitter), rider(new LookingSitter), player(new LookingSitter);
  vehicle_->SetDriver(driver.GetRef());
  vehicle_->AddCargo(rider.GetRef());
  vehicle_->AddCargo(player.GetRef());
  player->GetBrain()->SetAnyPlayer(true);
  Ref<LookingSitter> body(new LookingSitter), deadPlayer(new LookingSitter);
  vehicle_->AddCargo(body.GetRef());
  vehicle_->AddCargo(deadPlayer.GetRef());
  body->SetTotalDamage(1.0f);
  deadPlayer->SetTotalDamage(1.0f);
  deadPlayer->GetBrain()->SetAnyPlayer(true);
  // A player in a turret, turned in: his look is held within the turret's current optics.
  Ref<TurretType> gun = new TurretType(true, false);
  gun->viewOptics.Resize(2);
  gun->viewOptics[1].maxAngleY = 4.0f;
  Turret* turret = vehicle_->AddTurret(gun.GetRef());
  turret->viewInIndex = 1;
  State().turrets.resize(1);
  State().turrets[0].crewHidden = 1.0f;
  Ref<LookingSitter> gunner(new LookingSitter);
  turret->SetGunner(gunner.GetRef());
  gunner->GetBrain()->SetAnyPlayer(true);
  vehicle_->UpdateRenderVisualState();
  // The vehicle faces world +x; the units watch a quarter turn away, along world +z, a bit up.
  vehicle_->SetDirectionAndUp(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
  WatchServices services;
  services.watch = Vector3(0.0f, 0.2f, 1.0f).Normalized();
  SoldierAIServices* previous = SetSoldierAIServices(&services);
  const Time now(time_detail::Saturate(GEntityServices().SimulationTimeMs()));
  vehicle_->SimulateTransport(0.1f, 0, now);

  // The direction is handed over in each soldier's own frame (theirs face world +z here): the
  // watch lies a quarter turn to the vehicle's side.
  const Vector3 forward(0.0f, 0.0f, 1.0f);
  Vector3 side;
  side.SetInverseRotate(Vector3(0.0f, 0.0f, 1.0f), vehicle_->Orientation());
  side.y = 0.0f;
  side.Normalize();
  // The driver's seat turns 120 degrees either way: he looks along the watch, levelled.
  ASSERT_EQ(driver->aimed, 1);
  EXPECT_VECTOR_NEAR(driver->aimedAlong, side, 1e-5f);
  // The cargo seat turns 30 degrees: he looks 30 degrees off the seat's forward, to the watch's
  // side.
  ASSERT_EQ(rider->aimed, 1);
  EXPECT_NEAR(rider->aimedAlong.Size(), 1.0f, 1e-5f);
  EXPECT_NEAR(rider->aimedAlong.y, 0.0f, 1e-6f);
  EXPECT_NEAR(rider->aimedAlong.DotProduct(forward), std::cos(30.0f * 3.14159265f / 180.0f), 1e-5f);
  EXPECT_GT(rider->aimedAlong.DotProduct(side), 0.0f);
  EXPECT_EQ(rider->turned, 0);
  // The player is not turned: his look is held within the cargo seat's limits.
  EXPECT_EQ(player->aimed, 0);
  EXPECT_EQ(player->turned, 1);
  EXPECT_EQ(player->turnedWithin, &type_->viewCargo);
  EXPECT_EQ(gunner->aimed, 0);
  EXPECT_EQ(gunner->turned, 1);
  EXPECT_EQ(gunner->turnedWithin, &gun->viewOptics[1]);
  EXPECT_EQ(body->aimed + body->turned, 0);
  EXPECT_EQ(deadPlayer->aimed + deadPlayer->turned, 0);

  services.watch = Vector3(0.0f, 0.0f, 0.0f);
  vehicle_->SimulateTransport(0.1f, 0, now + 0.1f);
  EXPECT_EQ(driver->aimed, 1);
  EXPECT_EQ(rider->aimed, 1);
  SetSoldierAIServices(previous);
}

// With the AI services' own answer no unit watches anything: no AI crewman's head turns, and
// a player's look is still held within his seat's limits, the one the view plays as much as a
// unit marked as a human's, in the driver's, a turret's or a cargo seat.
TEST_F(TransportViews, WithoutAWatchOnlyThePlayersLooksAreHeldInTheirSeats) {
  Make({1.0f}, {}, 3);
  type_->_viewPilot.maxAngleY = 120.0f;
  type_->viewCargo.maxAngleY = 30.0f;
  Ref<TurretType> gun = new TurretType(true, false);
  gun->viewOptics.Resize(1);
  gun->viewOptics[0].maxAngleY = 4.0f;
  enum Seat { kDriver, kGunner, kRider };
  const struct {
    const char* what;
    Seat seat;
    bool viewed;  // the view plays him; else his unit is marked as a human's
  } cases[] = {{"marked driver", kDriver, false},
               {"marked gunner", kGunner, false},
               {"marked rider", kRider, false},
               {"the view's rider", kRider, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Transport> vehicle(new Transport(type_.GetRef(), model_.GetRef()));
    Turret* turret = vehicle->AddTurret(gun.GetRef());
    auto* state = DynCast<TransportVisualState>(vehicle->GetVisualState());
    ASSERT_NE(state, nullptr);
    state->turrets.resize(1);
    state->turrets[0].crewHidden = 1.0f;
    vehicle->UpdateRenderVisualState();
    Ref<LookingSitter> seated[3] = {new LookingSitter, new LookingSitter, new LookingSitter};
    Ref<LookingSitter> ai(new LookingSitter);
    vehicle->SetDriver(seated[kDriver].GetRef());
    turret->SetGunner(seated[kGunner].GetRef());
    vehicle->AddCargo(ai.GetRef());
    vehicle->AddCargo(seated[kRider].GetRef());
    LookingSitter& player = *seated[c.seat];
    if (c.viewed) {
      view_.person = &player;
    } else {
      player.GetBrain()->SetAnyPlayer(true);
    }
    vehicle->SimulateTransport(0.1f, 0, Time(time_detail::Saturate(GEntityServices().SimulationTimeMs())));
    view_.person = nullptr;
    const ViewPars* limits[] = {vehicle->DriverViewPars(0), &gun->viewOptics[0], &type_->viewCargo};
    EXPECT_EQ(player.turned, 1);
    EXPECT_EQ(player.turnedWithin, limits[c.seat]);
    int others = ai->aimed + ai->turned;
    for (const Ref<LookingSitter>& p : seated) others += p->aimed + (p.GetRef() == &player ? 0 : p->turned);
    EXPECT_EQ(others, 0);
    turret->SetGunner(nullptr);
  }
}

// A player gunner turned out at the foot of a chain of turrets is held within his own turret's
// outside view, whose state the step finds by the turret's path; also below a chain deeper than
// the step's walk keeps the path for.
TEST_F(TransportViews, ATurnedOutPlayerGunnerDownTheTurretTreeIsHeldWithinHisTurretsOutsideView) {
  Make({1.0f}, {});
  struct Chain {
    int depth;
    float outside;  // the foot turret's outside limit
    Ref<TurretType> foot;
    Ref<LookingSitter> gunner;
  } chains[] = {{2, 7.0f, nullptr, nullptr}, {40, 9.0f, nullptr, nullptr}};
  std::vector<Ref<TurretType>> types;
  for (Chain& chain : chains) {
    Turret* turret = nullptr;
    State().turrets.emplace_back();
    TurretVisualState* state = &State().turrets.back();
    for (int level = 0; level < chain.depth; level++) {
      Ref<TurretType> t = new TurretType(true, false);
      types.push_back(t);
      t->viewOptics.Resize(1);
      t->viewOptics[0].maxAngleY = 1.0f;
      t->viewGunner.Resize(1);
      t->viewGunner[0].maxAngleY = chain.outside;
      if (level == 0) {
        turret = vehicle_->AddTurret(t.GetRef());
      } else {
        turret = turret->AddTurret(t.GetRef());
        state->turrets.emplace_back();
        state = &state->turrets.back();
      }
      state->crewHidden = 0.0f;
    }
    chain.foot = types.back();
    chain.gunner = new LookingSitter;
    turret->SetGunner(chain.gunner.GetRef());
    chain.gunner->GetBrain()->SetAnyPlayer(true);
  }
  vehicle_->UpdateRenderVisualState();
  vehicle_->SimulateTransport(0.1f, 0, Time(time_detail::Saturate(GEntityServices().SimulationTimeMs())));
  for (const Chain& chain : chains) {
    EXPECT_EQ(chain.gunner->turned, 1) << chain.depth;
    EXPECT_EQ(chain.gunner->turnedWithin, &chain.foot->viewGunner[0]) << chain.depth;
  }
}

// The black over a seat turning in or out rises fast from either end and peaks in between.
TEST(TransportTurnInFade, CoversTheScreenWhileTheSeatTurns) {
  const struct {
    float hidden, alpha;
  } cases[] = {{0.0f, 0.0f}, {0.05f, 0.5f}, {0.1f, 1.0f}, {0.4f, 1.0f}, {0.7f, 0.5f}, {1.0f, 0.0f}, {1.2f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(Transport::TurnInFadeAlpha(c.hidden), c.alpha, 1e-5f) << c.hidden;
}

// The proxies of a level are numbered others first, then the cargo records, the driver's and
// the gunners' in walk order; typed proxies that are not always shown and crew proxies are no
// "others". A cargo index of 0 or below is reported and skipped, one past the cargo seats too.
TEST_F(TransportViews, ProxiesAreNumberedOthersCargoDriverGunners) {
  Ref<TurretType> commander = new TurretType(false, true);
  commander->proxyType = 2;
  commander->proxyIndex = 1;
  Ref<TurretType> gun = new TurretType(true, false);
  gun->proxyType = 1;
  gun->proxyIndex = 1;
  gun->turrets.push_back(commander);
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes.push_back(gun);
  Make({1.0f},
       {{"plain", 1, Vector3(0, 0, 0)},
        {"cargo", 2, Vector3(2, 1, -1), 90.0f},
        {"commander", 1, Vector3(0, 2, 0)},
        {"always", 1, Vector3(0, 1, 0)},
        {"flag", 1, Vector3(0, 3, 0)},
        {"driver", 1, Vector3(1, 1, 2)},
        {"cargo", 1, Vector3(-2, 1, -1)},
        {"gunner", 1, Vector3(0, 2, 1)},
        {"cargo", 0, Vector3(0, 0, 0)},
        {"cargo", 3, Vector3(0, 0, 0)}});
  const TransportType::CrewProxyLevel* level = type_->CrewProxies(0);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->others, (std::vector<int>{0, 3}));
  ASSERT_EQ(level->cargo.size(), 2u);
  EXPECT_EQ(level->cargo[0].proxy, 6);
  EXPECT_EQ(level->cargo[1].proxy, 1);
  EXPECT_EQ(level->driver.proxy, 5);
  ASSERT_NE(gun->GunnerProxy(0), nullptr);
  EXPECT_EQ(gun->GunnerProxy(0)->proxy, 7);
  ASSERT_NE(commander->GunnerProxy(0), nullptr);
  EXPECT_EQ(commander->GunnerProxy(0)->proxy, 2);
  EXPECT_EQ(type_->CrewProxyCount(0), 2 + 2 + 1 + 2);

  using Seat = TransportType::ProxySeat;
  const struct {
    int index;
    Seat seat;
    int number;
  } numbering[] = {{0, Seat::kOther, -1},  {1, Seat::kOther, -1},  {2, Seat::kCargo, 0}, {3, Seat::kCargo, 1},
                   {4, Seat::kDriver, -1}, {5, Seat::kGunner, 0}, {6, Seat::kGunner, 1}, {7, Seat::kNone, -1},
                   {-1, Seat::kNone, -1}};
  for (const auto& n : numbering) {
    int seat = -1;
    EXPECT_EQ(type_->ProxySeatOf(0, n.index, &seat), n.seat) << n.index;
    if (n.number >= 0) {
      EXPECT_EQ(seat, n.number) << n.index;
    }
  }

  // The crew sits turned round about the vertical axis: aside and direction negated, the
  // position kept (the fixture's crew markers have no model to centre).
  const Matrix4P& second = level->cargo[1].transform;
  Matrix3 turn;
  turn.SetRotationY(3.14159265f / 2.0f);
  EXPECT_VECTOR_NEAR(second.Position(), Vector3(2, 1, -1), 1e-5f);
  EXPECT_VECTOR_NEAR(second.Aside(), -turn.Aside(), 1e-5f);
  EXPECT_VECTOR_NEAR(second.Up(), turn.Up(), 1e-5f);
  EXPECT_VECTOR_NEAR(second.Direction(), -turn.Direction(), 1e-5f);
  // A proxy object's model centre is taken off its placement.
  const Matrix4P centred = TransportType::CrewProxyTransform(Matrix4P(M3Identity, Vector3(1, 2, 3)), Vector3(0, 0.5f, 0));
  EXPECT_VECTOR_NEAR(centred.Position(), Vector3(1, 1.5f, 3), 1e-6f);
  EXPECT_VECTOR_NEAR(centred.Aside(), Vector3(-1, 0, 0), 1e-6f);
  EXPECT_VECTOR_NEAR(centred.Direction(), Vector3(0, 0, -1), 1e-6f);

  // Shadows: others always; cargo while taken and the type casts them; the driver turned out.
  vehicle_->AddTurret(gun.GetRef());
  type_->castCargoShadow = true;
  type_->castDriverShadow = true;
  Ref<Person> driver = Crewman(), rider = Crewman();
  EXPECT_TRUE(vehicle_->ProxyCastsShadow(0, 0));
  EXPECT_FALSE(vehicle_->ProxyCastsShadow(0, 2));
  EXPECT_FALSE(vehicle_->ProxyCastsShadow(0, 4));
  vehicle_->AddCargo(rider.GetRef());
  vehicle_->SetDriver(driver.GetRef());
  EXPECT_TRUE(vehicle_->ProxyCastsShadow(0, 2));
  EXPECT_FALSE(vehicle_->ProxyCastsShadow(0, 3));
  EXPECT_TRUE(vehicle_->ProxyCastsShadow(0, 4));
  State().driverHidden = 1.0f;
  vehicle_->UpdateRenderVisualState();
  EXPECT_FALSE(vehicle_->ProxyCastsShadow(0, 4));
  EXPECT_FALSE(vehicle_->ProxyCastsShadow(0, 5));  // the gunner's seat is empty
  EXPECT_FALSE(vehicle_->ProxyCastsShadow(0, 9));
  // A gunner casts one while turned out and his type lets him; turned in, none.
  Ref<Person> gunner = Crewman();
  vehicle_->Turrets()[0]->SetGunner(gunner.GetRef());
  State().turrets[0].crewHidden = 0.0f;
  vehicle_->UpdateRenderVisualState();
  EXPECT_FALSE(vehicle_->ProxyCastsShadow(0, 5));
  gun->castGunnerShadow = true;
  EXPECT_TRUE(vehicle_->ProxyCastsShadow(0, 5));
  EXPECT_FALSE(vehicle_->ProxyCastsShadow(0, 6));  // the commander's seat is empty
  State().turrets[0].crewHidden = 1.0f;
  vehicle_->UpdateRenderVisualState();
  EXPECT_FALSE(vehicle_->ProxyCastsShadow(0, 5));
}

// The interior shadows of the inside views: each view level takes its own seat's switch and
// factors (the gunner's from the primary gunner's turret), any other level and an unwanted
// shadow none at the factors 1; a model without resolution levels still has its view levels.
TEST_F(TransportViews, EachInsideViewHasItsSeatsShadowAndFactors) {
  Ref<TurretType> commander = new TurretType(false, true);
  commander->viewGunnerShadow = false;
  commander->viewGunnerShadowDiff = 0.9f, commander->viewGunnerShadowAmb = 0.9f;
  Ref<TurretType> gun = new TurretType(true, false);
  gun->viewGunnerShadow = true;
  gun->viewGunnerShadowDiff = 0.3f, gun->viewGunnerShadowAmb = 0.4f;
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes = {commander, gun};
  type_->viewDriverShadow = true;
  type_->viewDriverShadowDiff = 0.5f, type_->viewDriverShadowAmb = 0.6f;
  type_->viewCargoShadow = false;
  type_->viewCargoShadowDiff = 0.7f, type_->viewCargoShadowAmb = 0.8f;
  const struct {
    std::vector<float> resolutions;
    int level;
    bool wanted, shadow;
    float diffuse, ambient;
  } cases[] = {
      {{1.0f, 2.0f, 1000.0f, 1100.0f, 1200.0f}, 0, true, false, 1, 1},
      {{1.0f, 2.0f, 1000.0f, 1100.0f, 1200.0f}, 1, true, false, 1, 1},
      {{1.0f, 2.0f, 1000.0f, 1100.0f, 1200.0f}, 2, true, true, 0.3f, 0.4f},
      {{1.0f, 2.0f, 1000.0f, 1100.0f, 1200.0f}, 3, true, true, 0.5f, 0.6f},
      {{1.0f, 2.0f, 1000.0f, 1100.0f, 1200.0f}, 4, true, false, 0.7f, 0.8f},
      {{1.0f, 2.0f, 1000.0f, 1100.0f, 1200.0f}, 3, false, false, 1, 1},
      {{1.0f, 2.0f, 1000.0f, 1100.0f, 1200.0f}, 5, true, false, 1, 1},
      {{1.0f, 2.0f, 1000.0f, 1100.0f, 1200.0f}, -1, true, false, 1, 1},
      {{1100.0f, 1200.0f}, 0, true, true, 0.5f, 0.6f},
      {{1100.0f, 1200.0f}, 1, true, false, 0.7f, 0.8f},
  };
  for (const auto& c : cases) {
    Make(c.resolutions, {});
    float diffuse = -1.0f, ambient = -1.0f;
    EXPECT_EQ(type_->InteriorShadowParams(c.level, c.wanted, diffuse, ambient), c.shadow)
        << c.resolutions.size() << " levels, level " << c.level;
    EXPECT_FLOAT_EQ(diffuse, c.diffuse) << c.resolutions.size() << " levels, level " << c.level;
    EXPECT_FLOAT_EQ(ambient, c.ambient) << c.resolutions.size() << " levels, level " << c.level;
    vehicle_ = nullptr;
    model_->RemoveLoadHandler(type_.GetRef());
  }
  model_ = nullptr;
}

// The scene's queue of proxies, with a level for every model.
class QueueingServices : public ObjectDrawServices {
public:
  QueueingServices() : previous_(SetObjectDrawServices(this)) {}
  ~QueueingServices() override { SetObjectDrawServices(previous_); }
  int ProxyLevel(const LODShape* shape, float distance2, float scale) const override { return 0; }
  void QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) override {
    queued.push_back(proxy);
  }
  std::vector<Object*> queued;

private:
  ObjectDrawServices* previous_;
};

// A driver turned in is drawn only in the interior views; a level with fewer cargo records than
// seats draws the seats it has records for.
TEST_F(TransportViews, TheCrewIsDrawnOnTheProxiesOfTheLevel) {
  Make({1.0f, 1100.0f},
       {{"driver", 1, Vector3(1, 1, 2)},
        {"cargo", 1, Vector3(-1, 1, -1)},
        {"cargo", 2, Vector3(1, 1, -1)},
        {"cargo", 3, Vector3(0, 1, -2)}},
       4);
  Ref<LODShape> soldierModel = CrewModel({1.0f}, {});
  Ref<EntityAIType> soldierType(new EntityAIType("TestSoldier"));
  soldierType->SetViewerShape(soldierModel.GetRef());
  Ref<Person> driver(new Person(soldierType.GetRef()));
  ASSERT_NE(driver->GetShape(), nullptr);
  vehicle_->SetDriver(driver.GetRef());
  std::vector<Ref<Person>> riders;
  for (int i = 0; i < 4; i++) {
    riders.push_back(Ref<Person>(new Person(soldierType.GetRef())));
    vehicle_->AddCargo(riders.back().GetRef());
  }
  QueueingServices scene;
  auto drawn = [&](int level) {
    scene.queued.clear();
    vehicle_->PrepareProxiesForDrawing(vehicle_.GetRef(), model_.GetRef(), model_.GetRef(), vehicle_->Transform(), level,
                                       -1, DrawParameters());
    return scene.queued;
  };
  struct Unbind {
    LODShape* model;
    EntityAIType* type;
    ~Unbind() {
      if (model->HasLoadHandler(type)) model->RemoveLoadHandler(type);
    }
  } unbind{soldierModel.GetRef(), soldierType.GetRef()};
  const std::vector<Object*> all = {driver.GetRef(), riders[0].GetRef(), riders[1].GetRef(), riders[2].GetRef()};
  EXPECT_EQ(drawn(0), all);
  State().driverHidden = 1.0f;
  vehicle_->UpdateRenderVisualState();
  EXPECT_EQ(drawn(0), (std::vector<Object*>{riders[0].GetRef(), riders[1].GetRef(), riders[2].GetRef()}));
  EXPECT_EQ(drawn(1), all);
}

// Each "maverickweapon" proxy shows the guided missile of its number while it is loaded: of a
// magazine of 3 with 2 left, missile 1 has been fired, 2 and 3 hang on their proxies (at the
// proxy, the missile model's origin placed there), and proxy 4 has no missile behind it.
TEST_F(TransportViews, TheLoadedMissilesHangOnTheirProxiesTheFiredOnesAreGone) {
  Make({1.0f}, {{"maverickweapon", 1, Vector3(-2, 1, 0)},
                {"maverickweapon", 2, Vector3(2, 1, 0)},
                {"maverickweapon", 3, Vector3(-2, 1, 1)},
                {"maverickweapon", 4, Vector3(2, 1, 1)},
                {"driver", 1, Vector3(1, 1, 2)}},
       0);
  Ref<LODShapeWithShadow> missileModel(new LODShapeWithShadow());
  missileModel->ClearForLoad();
  missileModel->AddShape(LevelWith({}), 1.0f);
  Ref<AmmoType> ammo(new AmmoType("M_Test"));
  ammo->simulation = AmmoShotMissile;
  ammo->maxControlRange = 3000.0f;
  ammo->proxyShape = missileModel;
  Ref<MagazineType> magazineType(new MagazineType("Mag_M_Test", 3));
  magazineType->ammo = ammo;
  Ref<Magazine> magazine(new Magazine(magazineType.GetRef()));
  magazine->SetAmmo(2);
  vehicle_->GetWeapons().magazines.push_back(magazine);
  vehicle_->SetPosition(Vector3(10, 0, 20));

  class MissileScene : public ObjectDrawServices {
  public:
    MissileScene() : previous_(SetObjectDrawServices(this)) {}
    ~MissileScene() override { SetObjectDrawServices(previous_); }
    int ProxyLevel(const LODShape*, float, float) const override { return level; }
    void QueueProxy(Object* proxy, const Matrix4P& transform, int, Object*) override {
      queued.emplace_back(proxy, transform.Position());
    }
    int level = 0;
    std::vector<std::pair<Object*, Vector3>> queued;

  private:
    ObjectDrawServices* previous_;
  } scene;
  vehicle_->PrepareProxiesForDrawing(vehicle_.GetRef(), model_.GetRef(), model_.GetRef(), vehicle_->Transform(), 0, -1,
                                     DrawParameters());
  ASSERT_EQ(scene.queued.size(), 2u);
  for (const auto& [object, at] : scene.queued) EXPECT_EQ(object->GetShape(), missileModel.GetRef());
  EXPECT_VECTOR_NEAR(scene.queued[0].second, Vector3(12, 1, 20), 1e-4f);
  EXPECT_VECTOR_NEAR(scene.queued[1].second, Vector3(8, 1, 21), 1e-4f);
  // A distance that gives no level: nothing; all fired: nothing.
  scene.queued.clear();
  scene.level = 127;
  magazine->SetAmmo(2);
  vehicle_->PrepareProxiesForDrawing(vehicle_.GetRef(), model_.GetRef(), model_.GetRef(), vehicle_->Transform(), 0, -1,
                                     DrawParameters());
  EXPECT_TRUE(scene.queued.empty());
  scene.level = 0;
  magazine->SetAmmo(0);
  vehicle_->PrepareProxiesForDrawing(vehicle_.GetRef(), model_.GetRef(), model_.GetRef(), vehicle_->Transform(), 0, -1,
                                     DrawParameters());
  EXPECT_TRUE(scene.queued.empty());
}

// The scene's queue with the level of each queued model; the level by distance is `far` past
// 50 m, else `near`.
class LevelServices : public ObjectDrawServices {
public:
  LevelServices() : previous_(SetObjectDrawServices(this)) {}
  ~LevelServices() override { SetObjectDrawServices(previous_); }
  int ProxyLevel(const LODShape*, float distance2, float) const override { return distance2 > 2500.0f ? far : near; }
  Vector3 CameraPosition() const override { return camera; }
  void QueueProxy(Object* proxy, const Matrix4P&, int level, Object*) override { queued.emplace_back(proxy, level); }
  int near = 1, far = 1;
  Vector3 camera = Vector3(0, 0, 0);
  std::vector<std::pair<Object*, int>> queued;

private:
  ObjectDrawServices* previous_;
};

class FollowingCamera : public ArmedViewServices {
public:
  FollowingCamera() : previous_(SetArmedViewServices(this)) {}
  ~FollowingCamera() override { SetArmedViewServices(previous_); }
  int ViewMode() const override { return mode; }
  bool SpecialCameraMode() const override { return special; }
  const Entity* PlayerPerson() const override { return nullptr; }
  const Entity* CameraPerson() const override { return followed; }
  int mode = 0;
  bool special = false;
  const Entity* followed = nullptr;

private:
  ArmedViewServices* previous_;
};

// Through his optics (camera mode 1) the driver sees his seat's optics model drawn at the camera
// in his seat's optics colour; not in the internal view, not once his turned-out hatch takes the
// model away, and never for someone outside the vehicle.
TEST_F(TransportViews, ThroughTheOpticsTheSeatsModelIsDrawnInItsColourOverTheView) {
  Make({1.0f, 1100.0f}, {{"driver", 1, Vector3(0.5f, 1.2f, 2.0f), 180.0f}}, 0);
  Ref<Person> driver = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  Ref<LODShape> optics(new LODShape);
  Ref<Shape> level(new Shape);
  for (const Vector3& p : {Vector3(-1, -1, 1), Vector3(1, -1, 1), Vector3(0, 1, 1)}) level->AddVertex(p, Vector3(0, 0, -1), 0, 0, 0);
  level->Faces().Add({0, 1, 2});
  ShapeSection section;
  section.end = level->Faces().Bytes();
  level->Sections().Add(section);
  level->RecalculateBounds();
  optics->AddShape(level, 1.0f);
  type_->driverOpticsModel = optics;
  type_->driverOpticsColor = PackedColor(0xFFFF0000u);
  State().driverHidden = 1.0f;
  vehicle_->UpdateRenderVisualState();

  EngineRecording engine;
  Engine* previousEngine = TheEngine;
  TheEngine = &engine;
  class CameraScene : public ObjectDrawServices {
  public:
    CameraScene() : previous_(SetObjectDrawServices(this)) {}
    ~CameraScene() override { SetObjectDrawServices(previous_); }
    const Camera* GetCamera() const override { return &camera; }
    Camera camera;

  private:
    ObjectDrawServices* previous_;
  } scene;
  FollowingCamera camera;
  camera.followed = driver.GetRef();
  // The meshes drawn over the view, and whether one was drawn in red.
  bool red = false;
  const auto meshes = [&] {
    engine.ClearCalls();
    vehicle_->DrawExtra();
    int n = 0;
    red = false;
    for (const std::string& call : engine.ModelCalls()) {
      n += call.rfind("beginMesh", 0) == 0 ? 1 : 0;
      red |= call.rfind("materialParams", 0) == 0 && call.find("c=1,0,0,1") != std::string::npos;
    }
    return n;
  };
  camera.mode = 1;
  EXPECT_EQ(meshes(), 1);
  EXPECT_TRUE(red) << "in the seat's optics colour";
  camera.mode = 0;
  EXPECT_EQ(meshes(), 0) << "the internal view";
  camera.mode = 1;
  type_->hideProxyInCombat = true;
  State().driverHidden = 0.0f;
  vehicle_->UpdateRenderVisualState();
  EXPECT_EQ(meshes(), 0) << "turned out";
  camera.followed = nullptr;
  State().driverHidden = 1.0f;
  vehicle_->UpdateRenderVisualState();
  EXPECT_EQ(meshes(), 0) << "someone outside";
  TheEngine = previousEngine;
}

// The person the camera follows, seen from his own eyes (internal or gunner camera, no map mode),
// is drawn at his model's first view level, else its first level; anyone else, or he from
// outside, at the level his distance gives; a distance that gives no level draws nothing.
TEST_F(TransportViews, TheFollowedCrewmanIsDrawnAtHisOwnViewLevelOthersByDistance) {
  Make({1.0f, 1100.0f}, {{"driver", 1, Vector3(1, 1, 2)}}, 0);
  Ref<LODShape> viewModel = CrewModel({1.0f, 2.0f, 1000.0f}, {});
  Ref<LODShape> plainModel = CrewModel({1.0f, 2.0f}, {});
  Ref<EntityAIType> viewType(new EntityAIType("TestViewSoldier"));
  viewType->SetViewerShape(viewModel.GetRef());
  Ref<EntityAIType> plainType(new EntityAIType("TestPlainSoldier"));
  plainType->SetViewerShape(plainModel.GetRef());
  struct Unbind {
    LODShape* model;
    EntityAIType* type;
    ~Unbind() {
      if (model->HasLoadHandler(type)) model->RemoveLoadHandler(type);
    }
  } unbindView{viewModel.GetRef(), viewType.GetRef()}, unbindPlain{plainModel.GetRef(), plainType.GetRef()};
  Ref<Person> withView(new Person(viewType.GetRef()));
  Ref<Person> plain(new Person(plainType.GetRef()));
  LevelServices scene;
  FollowingCamera camera;
  auto levelOf = [&](Person* driver) {
    vehicle_->SetDriver(driver);
    scene.queued.clear();
    vehicle_->PrepareProxiesForDrawing(vehicle_.GetRef(), model_.GetRef(), model_.GetRef(), vehicle_->Transform(), 1,
                                       -1, DrawParameters());
    vehicle_->SetDriver(nullptr);
    if (scene.queued.empty()) return -1;
    EXPECT_EQ(scene.queued.size(), 1u);
    EXPECT_EQ(scene.queued[0].first, driver);
    return scene.queued[0].second;
  };
  scene.camera = Vector3(0, 0, 100);
  scene.near = 0;
  const struct {
    bool followed, special;
    int mode, withView, plain;
  } cases[] = {
      {true, false, 0, 2, 0},   // his own eyes: the view level, else the first
      {true, false, 1, 2, 0},   // through his optics too
      {true, false, 2, 1, 1},   // from outside: by distance
      {true, false, 3, 1, 1},   // the group's camera
      {true, true, 0, 1, 1},    // the map mode
      {false, false, 0, 1, 1},  // someone else's eyes
  };
  for (const auto& c : cases) {
    camera.followed = c.followed ? withView.GetRef() : nullptr;
    camera.mode = c.mode;
    camera.special = c.special;
    EXPECT_EQ(levelOf(withView.GetRef()), c.withView) << c.followed << " " << c.mode << " " << c.special;
    camera.followed = c.followed ? plain.GetRef() : nullptr;
    EXPECT_EQ(levelOf(plain.GetRef()), c.plain) << c.followed << " " << c.mode << " " << c.special;
  }
  // Near him the distance gives its nearer level; far off no level at all draws nothing, but his
  // own eyes still see him.
  camera.followed = nullptr;
  scene.camera = Vector3(0, 0, 0);
  EXPECT_EQ(levelOf(plain.GetRef()), 0);
  scene.camera = Vector3(0, 0, 100);
  scene.far = 127;
  EXPECT_EQ(levelOf(plain.GetRef()), -1);
  camera.followed = withView.GetRef();
  EXPECT_EQ(levelOf(withView.GetRef()), 2);
}

// The gunners drawn outside are the ones the crew proxy numbering shows: a turned-in gunner
// only when his turret shows him from outside anyway, whatever the vehicle hides in combat; the
// inside views show every seat. The driver and the gunners come before the cargo.
TEST_F(TransportViews, TheDrawnGunnersAreTheOnesTheirProxiesShow) {
  Ref<TurretType> gun = new TurretType(true, false);
  gun->proxyType = 1;
  gun->proxyIndex = 1;
  Ref<TurretType> commander = new TurretType(false, true);
  commander->proxyType = 2;
  commander->proxyIndex = 1;
  gun->turrets.push_back(commander);
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes.push_back(gun);
  Make({1.0f, 1100.0f},
       {{"cargo", 1, Vector3(-1, 1, -1)},
        {"commander", 1, Vector3(0, 2, 0)},
        {"gunner", 1, Vector3(0, 2, 1)},
        {"driver", 1, Vector3(1, 1, 2)}},
       1);
  Ref<LODShape> soldierModel = CrewModel({1.0f}, {});
  Ref<EntityAIType> soldierType(new EntityAIType("TestSoldier"));
  soldierType->SetViewerShape(soldierModel.GetRef());
  struct Unbind {
    LODShape* model;
    EntityAIType* type;
    ~Unbind() {
      if (model->HasLoadHandler(type)) model->RemoveLoadHandler(type);
    }
  } unbind{soldierModel.GetRef(), soldierType.GetRef()};
  Ref<Person> driver(new Person(soldierType.GetRef())), gunner(new Person(soldierType.GetRef())),
      chief(new Person(soldierType.GetRef())), rider(new Person(soldierType.GetRef()));
  vehicle_->SetDriver(driver.GetRef());
  vehicle_->AddCargo(rider.GetRef());
  ASSERT_EQ(vehicle_->Turrets().size(), 1u);
  Turret* main = vehicle_->Turrets()[0].get();
  ASSERT_EQ(main->Turrets().size(), 1u);
  main->SetGunner(gunner.GetRef());
  main->Turrets()[0]->SetGunner(chief.GetRef());
  QueueingServices scene;
  auto drawn = [&](int level) {
    scene.queued.clear();
    vehicle_->PrepareProxiesForDrawing(vehicle_.GetRef(), model_.GetRef(), model_.GetRef(), vehicle_->Transform(), level,
                                       -1, DrawParameters());
    return scene.queued;
  };
  auto hatches = [&](float driverHatch, float gunnerHatch, float chiefHatch) {
    State().driverHidden = driverHatch;
    State().turrets[0].crewHidden = gunnerHatch;
    State().turrets[0].turrets[0].crewHidden = chiefHatch;
    vehicle_->UpdateRenderVisualState();
  };
  const std::vector<Object*> all = {driver.GetRef(), gunner.GetRef(), chief.GetRef(), rider.GetRef()};
  hatches(0, 0, 0);
  EXPECT_EQ(drawn(0), all);
  // The vehicle does not hide its crew in combat, yet the turned-in gunner leaves his proxy.
  ASSERT_FALSE(type_->hideProxyInCombat);
  hatches(0, 1, 0);
  EXPECT_EQ(drawn(0), (std::vector<Object*>{driver.GetRef(), chief.GetRef(), rider.GetRef()}));
  EXPECT_EQ(drawn(1), all);
  hatches(1, 1, 1);
  EXPECT_EQ(drawn(0), (std::vector<Object*>{rider.GetRef()}));
  commander->viewGunnerInExternal = true;
  EXPECT_EQ(drawn(0), (std::vector<Object*>{chief.GetRef(), rider.GetRef()}));
  EXPECT_EQ(drawn(1), all);
  // An empty seat draws nobody.
  main->SetGunner(nullptr);
  EXPECT_EQ(drawn(1), (std::vector<Object*>{driver.GetRef(), chief.GetRef(), rider.GetRef()}));
}

// The scene's preload answer: the level each model needs, -1 (not loaded) for one model.
class PreloadingServices : public EntityServices {
public:
  PreloadingServices() : previous_(SetEntityServices(this)) {}
  ~PreloadingServices() override { SetEntityServices(previous_); }
  int PreloadShapeLevelFromDistance2(LODShape* shape, float) const override { return shape == missing ? -1 : 0; }
  const LODShape* missing = nullptr;

private:
  EntityServices* previous_;
};

// The scene's face count of the vehicle and its preload check take in the crew it shows: a
// turned-in gunner adds nothing outside unless his turret shows him, everyone counts in the
// inside views, and a crew member's model not yet loaded keeps the vehicle from being ready.
TEST_F(TransportViews, TheSceneCountsAndPreloadsTheCrewTheLevelShows) {
  Ref<TurretType> gun = new TurretType(true, false);
  gun->proxyType = 1;
  gun->proxyIndex = 1;
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes.push_back(gun);
  Make({1.0f, 1100.0f}, {{"driver", 1, Vector3(1, 1, 2)}, {"gunner", 1, Vector3(0, 2, 1)}, {"cargo", 1, Vector3(-1, 1, -1)}},
       1);
  QueueingServices scene;
  PreloadingServices preload;
  const Matrix4P at = vehicle_->Transform();
  const int bare = vehicle_->GetProxyComplexity(0, at, 100.0f);
  const int bareInside = vehicle_->GetProxyComplexity(1, at, 100.0f);
  ASSERT_TRUE(vehicle_->AreProxiesReady(0, 100.0f, false));

  // Soldier models of one level with five triangles.
  auto soldierOfFaces = [] {
    Ref<LODShape> model = CrewModel({1.0f}, {});
    Shape* level = model->LevelRef(0)->GetShape();
    for (int i = 0; i < 2; i++) level->AddVertex(Vector3(float(i + 1), 0, 1), Vector3(0, 1, 0), 0, 0, 0);
    for (int i = 0; i < 5; i++) level->Faces().Add({0, 1, 2});
    return model;
  };
  Ref<LODShape> soldierModel = soldierOfFaces();
  Ref<LODShape> otherModel = soldierOfFaces();
  Ref<EntityAIType> soldierType(new EntityAIType("TestSoldier")), otherType(new EntityAIType("TestOtherSoldier"));
  soldierType->SetViewerShape(soldierModel.GetRef());
  otherType->SetViewerShape(otherModel.GetRef());
  struct Unbind {
    LODShape* model;
    EntityAIType* type;
    ~Unbind() {
      if (model->HasLoadHandler(type)) model->RemoveLoadHandler(type);
    }
  } unbindSoldier{soldierModel.GetRef(), soldierType.GetRef()}, unbindOther{otherModel.GetRef(), otherType.GetRef()};
  const int soldier = 5;
  ASSERT_EQ(soldierModel->LevelRef(0)->GetFaceCount(), soldier);
  Ref<Person> driver(new Person(soldierType.GetRef())), gunner(new Person(otherType.GetRef())),
      rider(new Person(soldierType.GetRef()));
  vehicle_->SetDriver(driver.GetRef());
  vehicle_->AddCargo(rider.GetRef());
  ASSERT_EQ(vehicle_->Turrets().size(), 1u);
  vehicle_->Turrets()[0]->SetGunner(gunner.GetRef());
  auto hatches = [&](float driverHatch, float gunnerHatch) {
    State().driverHidden = driverHatch;
    State().turrets[0].crewHidden = gunnerHatch;
    vehicle_->UpdateRenderVisualState();
  };
  hatches(0, 0);
  EXPECT_EQ(vehicle_->GetProxyComplexity(0, at, 100.0f), bare + 3 * soldier);
  hatches(1, 1);
  EXPECT_EQ(vehicle_->GetProxyComplexity(0, at, 100.0f), bare + soldier);
  EXPECT_EQ(vehicle_->GetProxyComplexity(1, at, 100.0f), bareInside + 3 * soldier);
  gun->viewGunnerInExternal = true;
  EXPECT_EQ(vehicle_->GetProxyComplexity(0, at, 100.0f), bare + 2 * soldier);
  gun->viewGunnerInExternal = false;

  // The gunner's model is not loaded: the vehicle is not ready while he shows.
  preload.missing = otherModel.GetRef();
  EXPECT_TRUE(vehicle_->AreProxiesReady(0, 100.0f, false));
  EXPECT_FALSE(vehicle_->AreProxiesReady(1, 100.0f, false));
  hatches(0, 0);
  EXPECT_FALSE(vehicle_->AreProxiesReady(0, 100.0f, false));
  preload.missing = soldierModel.GetRef();
  EXPECT_FALSE(vehicle_->AreProxiesReady(0, 100.0f, false));
  preload.missing = nullptr;
  EXPECT_TRUE(vehicle_->AreProxiesReady(0, 100.0f, false));
}

// The line tests and the contact search find the crew on their proxies: a crew proxy of the
// model gives the person the current state shows there, placed as he is drawn, or nothing for
// an empty seat or a crew member turned in; any other proxy stays the type's own.
TEST_F(TransportViews, TheLineTestsFindTheCrewTheirProxiesShow) {
  Ref<TurretType> gun = new TurretType(true, false);
  gun->proxyType = 1;
  gun->proxyIndex = 1;
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes.push_back(gun);
  Make({1.0f},
       {{"gunner", 1, Vector3(0, 2, 1)},
        {"always", 1, Vector3(0, 3, 0)},
        {"cargo", 1, Vector3(-1, 1, -1)},
        {"driver", 1, Vector3(1, 1, 2)}},
       1);
  Ref<Person> driver = Crewman(), gunner = Crewman(), rider = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  ASSERT_EQ(vehicle_->Turrets().size(), 1u);
  vehicle_->Turrets()[0]->SetGunner(gunner.GetRef());
  State().driverHidden = 0.0f;
  State().turrets[0].crewHidden = 0.0f;
  ASSERT_EQ(vehicle_->GetProxyCount(0), 4);
  const Object* always = type_->ProxyObject(0, 1);
  ASSERT_NE(always, nullptr);
  EXPECT_EQ(vehicle_->GetProxyObject(0, 0), gunner.GetRef());
  EXPECT_EQ(vehicle_->GetProxyObject(0, 1), always);
  EXPECT_EQ(vehicle_->GetProxyObject(0, 2), nullptr);  // the cargo seat is empty
  EXPECT_EQ(vehicle_->GetProxyObject(0, 3), driver.GetRef());
  EXPECT_EQ(vehicle_->GetProxyObject(0, 4), nullptr);
  vehicle_->AddCargo(rider.GetRef());
  EXPECT_EQ(vehicle_->GetProxyObject(0, 2), rider.GetRef());
  // The crew stands where the drawing puts him: the vehicle's transform times his crew record.
  Matrix4P parent;
  parent.SetIdentity();
  parent.SetPosition(Vector3(100, 0, 50));
  const TransportType::CrewProxyLevel* record = type_->CrewProxies(0);
  ASSERT_NE(record, nullptr);
  const Matrix4P placed = vehicle_->GetProxyTransform(0, 3, driver->Transform(), parent);
  EXPECT_VECTOR_NEAR(placed.Position(), (parent * record->driver.transform).Position(), 1e-4f);
  // Turned in, the driver and the gunner are out of reach; the other proxy keeps its frame.
  State().driverHidden = 1.0f;
  State().turrets[0].crewHidden = 1.0f;
  EXPECT_EQ(vehicle_->GetProxyObject(0, 0), nullptr);
  EXPECT_EQ(vehicle_->GetProxyObject(0, 3), nullptr);
  EXPECT_EQ(vehicle_->GetProxyObject(0, 2), rider.GetRef());
  EXPECT_VECTOR_NEAR(vehicle_->GetProxyTransform(0, 1, always->Transform(), parent).Position(),
                     (parent * always->Transform()).Position(), 1e-4f);
}

// A vehicle whose skeleton bone 2 (its turret) the state turns a quarter round about the
// vertical axis through (0, 0, 1); the other bones stay at rest.
class TurnedTurretVehicle : public Transport {
public:
  using Transport::Transport;
  void AnimateBoneMatrix(Matrix4P& matrix, const ObjectVisualState&, int, int bone) const override {
    if (bone == 2) matrix = Turn() * matrix;
  }
  static Matrix4P Turn() {
    Matrix3 turn;
    turn.SetRotationY(3.14159265f / 2.0f);
    const Vector3 pivot(0, 0, 1);
    return Matrix4P(turn, pivot - turn * pivot);
  }
};

// The scene's queue of proxies with where each is put.
class PlacingServices : public ObjectDrawServices {
public:
  PlacingServices() : previous_(SetObjectDrawServices(this)) {}
  ~PlacingServices() override { SetObjectDrawServices(previous_); }
  int ProxyLevel(const LODShape*, float, float) const override { return 0; }
  void QueueProxy(Object* proxy, const Matrix4P& transform, int, Object*) override {
    placed.emplace_back(proxy, transform);
  }
  std::vector<std::pair<Object*, Matrix4P>> placed;

private:
  ObjectDrawServices* previous_;
};

// A crewman on a proxy bound to a bone goes where the state turns that bone: the drawn crew,
// the line tests and the seat's camera put the gunner on the turned turret, while the driver on
// a proxy of no bone stays put.
TEST_F(TransportViews, TheCrewOnATurningTurretTurnsWithIt) {
  Ref<TurretType> gun = new TurretType(true, false);
  gun->proxyType = 1;
  gun->proxyIndex = 1;
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes.push_back(gun);
  model_ = CrewModel({1.0f, 1000.0f}, {{"driver", 1, Vector3(1, 1, 2)}, {"gunner", 1, Vector3(0, 2, 2), 0.0f, 2}});
  type_->transportSoldier = 0;
  type_->SetViewerShape(model_);
  Ref<Transport> vehicle = new TurnedTurretVehicle(type_.GetRef(), model_.GetRef());
  vehicle_ = vehicle;
  Ref<LODShape> soldierModel = CrewModel({1.0f}, {});
  Ref<EntityAIType> soldierType(new EntityAIType("TestSoldier"));
  soldierType->SetViewerShape(soldierModel.GetRef());
  struct Unbind {
    LODShape* model;
    EntityAIType* type;
    ~Unbind() {
      if (model->HasLoadHandler(type)) model->RemoveLoadHandler(type);
    }
  } unbind{soldierModel.GetRef(), soldierType.GetRef()};
  Ref<Person> driver(new Person(soldierType.GetRef())), gunner(new Person(soldierType.GetRef()));
  vehicle_->SetDriver(driver.GetRef());
  ASSERT_EQ(vehicle_->Turrets().size(), 1u);
  vehicle_->Turrets()[0]->SetGunner(gunner.GetRef());
  State().driverHidden = 0.0f;
  State().turrets[0].crewHidden = 0.0f;
  vehicle_->UpdateRenderVisualState();
  const TransportType::CrewProxyLevel* record = type_->CrewProxies(0);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(gun->GunnerProxy(0), nullptr);
  EXPECT_EQ(gun->GunnerProxy(0)->bone, 2);
  EXPECT_EQ(record->driver.bone, -1);
  const Vector3 centre = soldierModel->BoundingCenter();
  Matrix4P parent;
  parent.SetIdentity();
  parent.SetPosition(Vector3(100, 0, 50));
  // The gunner's seat (0, 2, 2) turned a quarter round about (0, 0, 1) is (-1, 2, 1), facing as
  // the turret does; the driver keeps (1, 1, 2).
  const Matrix4P gunnerSeat = TurnedTurretVehicle::Turn() * gun->GunnerProxy(0)->transform;
  EXPECT_VECTOR_NEAR(gunnerSeat.Position(), Vector3(-1, 2, 1), 1e-4f);
  const Vector3 gunnerAt = (parent * gunnerSeat).TransformPoint(centre);
  const Vector3 driverAt = (parent * record->driver.transform).TransformPoint(centre);

  PlacingServices scene;
  vehicle_->PrepareProxiesForDrawing(vehicle_.GetRef(), model_.GetRef(), model_.GetRef(), parent, 0, -1, DrawParameters());
  ASSERT_EQ(scene.placed.size(), 2u);
  EXPECT_EQ(scene.placed[0].first, driver.GetRef());
  EXPECT_VECTOR_NEAR(scene.placed[0].second.Position(), driverAt, 1e-4f);
  EXPECT_EQ(scene.placed[1].first, gunner.GetRef());
  EXPECT_VECTOR_NEAR(scene.placed[1].second.Position(), gunnerAt, 1e-4f);
  EXPECT_VECTOR_NEAR(scene.placed[1].second.Direction(), gunnerSeat.Direction(), 1e-4f);

  // The line tests and the contact search find him there as well.
  const int gunnerProxy = gun->GunnerProxy(0)->proxy;
  ASSERT_EQ(vehicle_->GetProxyObject(0, gunnerProxy), gunner.GetRef());
  EXPECT_VECTOR_NEAR(vehicle_->GetProxyTransform(0, gunnerProxy, gunner->Transform(), parent).Position(), gunnerAt, 1e-4f);
  EXPECT_VECTOR_NEAR(vehicle_->GetProxyTransform(0, record->driver.proxy, driver->Transform(), parent).Position(),
                     driverAt, 1e-4f);

  // A bullet too weak for the armour goes for him there (a living unit).
  gunner->SetBrain(new AIBrain(gunner.GetRef()));
  type_->_armor = 400.0f;
  type_->crewVulnerable = true;
  Ref<AmmoType> rifle(new AmmoType("TestRifleBullet"));
  rifle->simulation = AmmoShotBullet;
  rifle->hit = 10.0f;
  const Vector3 aim = gunner->AimingPosition() - gunner->Position();
  EXPECT_VECTOR_NEAR(vehicle_->AimingPositionFor(rifle.GetRef()),
                     vehicle_->Transform().TransformPoint(gunnerSeat.TransformPoint(centre + aim)), 1e-4f);
  Vector3 weakAim;
  vehicle_->GunnerAimingPosition(weakAim, static_cast<const EntityVisualState&>(*vehicle_->GetVisualState()),
                                 rifle.GetRef());
  EXPECT_VECTOR_NEAR(weakAim, vehicle_->Transform().TransformPoint(gunnerSeat.TransformPoint(centre + aim)), 1e-4f);

  // Where the crew stands in the world: on his turned seat, the driver on his; anyone else at
  // the vehicle's own transform. The inverse takes each back.
  const Matrix4P world = vehicle_->Transform();
  EXPECT_VECTOR_NEAR(vehicle_->ProxyObjectWorldTransform(0.0f, *gunner).Position(),
                     world.TransformPoint(gunnerSeat.TransformPoint(centre)), 1e-4f);
  EXPECT_VECTOR_NEAR(vehicle_->ProxyObjectWorldTransform(0.0f, *gunner).Direction(),
                     world.Orientation() * gunnerSeat.Direction(), 1e-4f);
  EXPECT_VECTOR_NEAR(vehicle_->ProxyObjectWorldTransform(0.0f, *driver).Position(),
                     world.TransformPoint(record->driver.transform.TransformPoint(centre)), 1e-4f);
  Ref<Person> stranger(new Person(soldierType.GetRef()));
  EXPECT_VECTOR_NEAR(vehicle_->ProxyObjectWorldTransform(0.0f, *stranger).Position(), world.Position(), 1e-4f);
  const Vector3 seatPoint = world.TransformPoint(gunnerSeat.TransformPoint(centre + Vector3(0.3f, 0.1f, 0.2f)));
  EXPECT_VECTOR_NEAR(vehicle_->ProxyObjectInvWorldTransform(0.0f, *gunner).TransformPoint(seatPoint),
                     Vector3(0.3f, 0.1f, 0.2f), 1e-4f);

  // The gunner's camera inside stands on his turned seat.
  view_.vehicle = vehicle_.GetRef();
  view_.person = gunner.GetRef();
  const int inside = vehicle_->InsideLevel(0);
  ASSERT_TRUE(inside == 0 || inside == 1) << inside;
  ASSERT_NE(gun->GunnerProxy(inside), nullptr);
  Matrix4P seat;
  ASSERT_TRUE(vehicle_->SeatProxyTransform(0, seat));
  EXPECT_VECTOR_NEAR(seat.Position(),
                     TurnedTurretVehicle::Turn().TransformPoint(gun->GunnerProxy(inside)->transform.Position()), 1e-4f);
}

// Bullets too weak for the armour go for the crew that shows: the first gunner turned out, else
// the driver turned out; a shell, a strong bullet or a crew all turned in aims at the vehicle.
TEST_F(TransportViews, WeakBulletsAimAtTheExposedCrew) {
  Ref<TurretType> gun = new TurretType(true, false);
  gun->proxyType = 1;
  gun->proxyIndex = 1;
  Ref<TurretType> commander = new TurretType(false, true);
  commander->proxyType = 2;
  commander->proxyIndex = 1;
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes.push_back(gun);
  type_->turretTypes.push_back(commander);
  type_->_armor = 400.0f;
  type_->crewVulnerable = true;
  Make({1.0f}, {{"driver", 1, Vector3(1, 1, 2)}, {"gunner", 1, Vector3(0, 2, 1)}, {"commander", 1, Vector3(0, 3, -1)}});
  Ref<Person> gunner = Crewman(), chief = Crewman(), driver = Crewman();
  ASSERT_EQ(vehicle_->Turrets().size(), 2u);
  vehicle_->Turrets()[0]->SetGunner(gunner.GetRef());
  vehicle_->Turrets()[1]->SetGunner(chief.GetRef());
  vehicle_->SetDriver(driver.GetRef());
  State().turrets.resize(2);
  vehicle_->SetPosition(Vector3(100, 0, 50));
  const Vector3 hull = vehicle_->AimingPosition();

  Ref<AmmoType> rifle(new AmmoType("TestRifleBullet")), heavy(new AmmoType("TestHeavyBullet")),
      pellets(new AmmoType("TestPellets")), shell(new AmmoType("TestShell"));
  rifle->simulation = AmmoShotBullet;
  rifle->hit = 10.0f;
  heavy->simulation = AmmoShotBullet;
  heavy->hit = 200.0f;  // half the armour
  pellets->simulation = AmmoShotSpread;
  pellets->hit = 5.0f;
  shell->simulation = AmmoShotShell;
  shell->hit = 10.0f;
  const struct {
    const char* what;
    const AmmoType* ammo;
    float gunnerHatch, commanderHatch, driverHatch;  // hidden factors
    Vector3 want;
  } cases[] = {
      {"rifle at the turned-out commander", rifle.GetRef(), 1, 0, 1, Vector3(100, 3, 49)},
      {"rifle at the first gunner out", rifle.GetRef(), 0, 0, 0, Vector3(100, 2, 51)},
      {"rifle at the gunner whose hatch is less than half closed", rifle.GetRef(), 0.3f, 0, 0, Vector3(100, 2, 51)},
      {"rifle past the gunner whose hatch is half closed", rifle.GetRef(), 0.5f, 0, 1, Vector3(100, 3, 49)},
      {"pellets at the turned-out driver", pellets.GetRef(), 1, 1, 0, Vector3(101, 1, 52)},
      {"rifle with all turned in", rifle.GetRef(), 1, 1, 1, hull},
      {"shell", shell.GetRef(), 1, 0, 0, hull},
      {"bullet of half the armour", heavy.GetRef(), 1, 0, 0, hull},
      {"no ammunition", nullptr, 1, 0, 0, hull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    State().turrets[0].crewHidden = c.gunnerHatch;
    State().turrets[1].crewHidden = c.commanderHatch;
    State().driverHidden = c.driverHatch;
    EXPECT_VECTOR_NEAR(vehicle_->AimingPositionFor(c.ammo), c.want, 1e-4f);
  }
  // A gunner whose unit is dead is passed over.
  State().turrets[0].crewHidden = 0.0f;
  State().turrets[1].crewHidden = 0.0f;
  State().driverHidden = 1.0f;
  gunner->PersonBrain()->SetLifeState(AIBrain::kLifeDead);
  EXPECT_VECTOR_NEAR(vehicle_->AimingPositionFor(rifle.GetRef()), Vector3(100, 3, 49), 1e-4f);
  // A crew the type neither hides in combat nor marks as vulnerable is not aimed at; one that
  // hides in combat is.
  type_->crewVulnerable = false;
  EXPECT_VECTOR_NEAR(vehicle_->AimingPositionFor(rifle.GetRef()), hull, 1e-4f);
  type_->hideProxyInCombat = true;
  EXPECT_VECTOR_NEAR(vehicle_->AimingPositionFor(rifle.GetRef()), Vector3(100, 3, 49), 1e-4f);
}

// Who sits on each crew proxy of a level follows the numbering (others, cargo, driver, gunners
// in walk order) and the state drawn: a turned-in driver or gunner leaves his proxy empty
// unless the turret shows him from outside anyway; the others and empty seats hold nobody.
TEST_F(TransportViews, TheCrewProxiesHoldTheSeatsPeopleInTheDrawnState) {
  Ref<TurretType> commander = new TurretType(false, true);
  commander->proxyType = 2;
  commander->proxyIndex = 1;
  Ref<TurretType> gun = new TurretType(true, false);
  gun->proxyType = 1;
  gun->proxyIndex = 1;
  gun->turrets.push_back(commander);
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes.push_back(gun);
  Make({1.0f},
       {{"plain", 1, Vector3(0, 0, 0)},
        {"cargo", 2, Vector3(2, 1, -1)},
        {"driver", 1, Vector3(1, 1, 2)},
        {"commander", 1, Vector3(0, 2, 0)},
        {"gunner", 1, Vector3(0, 2, 1)},
        {"cargo", 1, Vector3(-2, 1, -1)}});
  Ref<Person> driver = Crewman(), gunner = Crewman(), chief = Crewman(), rider = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  vehicle_->AddCargo(rider.GetRef());
  ASSERT_EQ(vehicle_->Turrets().size(), 1u);
  Turret* main = vehicle_->Turrets()[0].get();
  ASSERT_EQ(main->Turrets().size(), 1u);
  main->SetGunner(gunner.GetRef());
  main->Turrets()[0]->SetGunner(chief.GetRef());
  TransportVisualState& state = State();
  state.driverHidden = 0.0f;
  state.turrets[0].crewHidden = 0.0f;
  state.turrets[0].turrets[0].crewHidden = 0.0f;

  const auto sitting = [&](int index) { return vehicle_->CrewProxyPerson(state, 0, index, nullptr); };
  // Index 1 is cargo seat 0, the model's "cargo 1"; seat 1 is empty.
  EXPECT_EQ(sitting(0), nullptr);
  EXPECT_EQ(sitting(1), rider.GetRef());
  EXPECT_EQ(sitting(2), nullptr);
  EXPECT_EQ(sitting(3), driver.GetRef());
  EXPECT_EQ(sitting(4), gunner.GetRef());
  EXPECT_EQ(sitting(5), chief.GetRef());
  EXPECT_EQ(sitting(6), nullptr);
  EXPECT_EQ(sitting(-1), nullptr);
  const ManProxy* record = nullptr;
  EXPECT_EQ(vehicle_->CrewProxyPerson(state, 0, 5, &record), chief.GetRef());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, commander->GunnerProxy(0));
  // A level the model lacks holds nobody.
  EXPECT_EQ(vehicle_->CrewProxyPerson(state, 5, 1, nullptr), nullptr);

  // Turned in: the driver at 0.5 and the commander leave their proxies; the gunner behind them
  // keeps his number.
  state.driverHidden = 0.5f;
  state.turrets[0].turrets[0].crewHidden = 1.0f;
  EXPECT_EQ(sitting(3), nullptr);
  EXPECT_EQ(sitting(4), gunner.GetRef());
  EXPECT_EQ(sitting(5), nullptr);
  commander->viewGunnerInExternal = true;
  EXPECT_EQ(sitting(5), chief.GetRef());

  // The hidden queries read the same state; cargo hides while its unit is on alert.
  EXPECT_TRUE(vehicle_->IsCrewHidden(state, driver.GetRef()));
  EXPECT_FALSE(vehicle_->IsCrewHidden(state, gunner.GetRef()));
  EXPECT_TRUE(vehicle_->IsCrewHidden(state, chief.GetRef()));
  EXPECT_FALSE(vehicle_->IsCrewHidden(state, rider.GetRef()));
  rider->PersonBrain()->SetCombatMode(AIBrain::kCombatAware);
  EXPECT_TRUE(vehicle_->IsCrewHidden(state, rider.GetRef()));
}

// A gunner fires turned in by "inGunnerMayFire", turned out by "outGunnerMayFire"; the player
// looking through the internal camera also needs the matching "...AlsoInInternalCamera". The
// driver's seat has no turret and never counts.
TEST_F(TransportViews, AGunnerMayFireByHisHatchAndTheCamera) {
  Ref<TurretType> gun = new TurretType(true, false);
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes.push_back(gun);
  Make({1.0f}, {});
  Ref<Person> gunner = Crewman();
  Turret* main = vehicle_->Turrets()[0].get();
  main->SetGunner(gunner.GetRef());
  const TurretContext seat = main->Context();
  struct Case {
    bool turnedIn, in, out, inAlso, outAlso, playerInside, mayFire;
  };
  const Case cases[] = {
      {true, true, false, true, false, false, true},    {true, false, true, true, true, false, false},
      {false, true, false, true, true, false, false},   {false, false, true, false, false, false, true},
      {true, true, false, false, false, true, false},   {true, true, false, true, false, true, true},
      {false, false, true, false, false, true, false},  {false, false, true, false, true, true, true},
  };
  for (const Case& c : cases) {
    gun->inGunnerMayFire = c.in;
    gun->outGunnerMayFire = c.out;
    gun->gunnerFireAlsoInInternalCamera = c.inAlso;
    gun->gunnerOutFireAlsoInInternalCamera = c.outAlso;
    State().turrets[0].crewHidden = c.turnedIn ? 1.0f : 0.0f;
    view_.person = gunner.GetRef();
    view_.vehicle = vehicle_.GetRef();
    view_.mode = c.playerInside ? 0 : 2;
    EXPECT_EQ(vehicle_->GunnerMayFire(seat), c.mayFire)
        << c.turnedIn << c.in << c.out << c.inAlso << c.outAlso << c.playerInside;
  }
  TurretContext driverSeat;
  driverSeat.weapons = &vehicle_->GetWeapons();
  EXPECT_FALSE(vehicle_->GunnerMayFire(driverSeat));
}

// The view from a turret seat follows its gun through the optics; inside, not for a gunner who
// may not fire; otherwise unless the vehicle hides its crew in combat and the gunner is out
// (and not shown from outside anyway). The camera takes the gun's direction by it.
TEST_F(TransportViews, ASeatsViewFollowsItsWeaponByTheCameraHatchAndFireRules) {
  Ref<TurretType> gun = new TurretType(true, false);
  gun->proxyType = 1;
  gun->proxyIndex = 1;
  gun->gunnerFireAlsoInInternalCamera = true;
  gun->gunnerOutFireAlsoInInternalCamera = true;
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes.push_back(gun);
  Make({1.0f, 1000.0f}, {{"gunner", 1, Vector3(0, 2, 1), 180.0f}});
  Ref<Person> gunner = Crewman();
  Turret* main = vehicle_->Turrets()[0].get();
  main->SetGunner(gunner.GetRef());
  const TurretContext seat = main->Context();
  view_.person = gunner.GetRef();
  view_.vehicle = vehicle_.GetRef();
  const struct {
    int mode;
    bool turnedIn, hideInCombat, shownOutside, mayFireIn, mayFireOut, ignores;
  } cases[] = {
      {1, false, true, false, false, false, false},  // the optics
      {0, true, false, false, false, true, true},    // inside, may not fire turned in
      {0, true, true, false, true, false, false},    // inside, turned in, may fire
      {0, false, true, false, false, true, true},    // inside, turned out of a hiding crew
      {0, false, true, true, false, true, false},    // ... shown from outside anyway
      {0, false, false, false, false, true, false},  // a crew that does not hide
      {2, false, false, false, false, false, false}, // outside, the fire rule does not count
      {2, false, true, false, true, true, true},     // outside, turned out of a hiding crew
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << c.turnedIn << c.hideInCombat << c.shownOutside << c.mayFireIn
                                    << c.mayFireOut);
    view_.mode = c.mode;
    type_->hideProxyInCombat = c.hideInCombat;
    gun->viewGunnerInExternal = c.shownOutside;
    gun->inGunnerMayFire = c.mayFireIn;
    gun->outGunnerMayFire = c.mayFireOut;
    State().turrets[0].crewHidden = c.turnedIn ? 1.0f : 0.0f;
    State().turrets[0].yRot = 0.5f;
    vehicle_->UpdateRenderVisualState();
    EXPECT_EQ(vehicle_->ViewIgnoresWeapon(seat, c.mode), c.ignores);
    if (c.mode == 0) {
      // The internal camera looks along the gun's turn only while the view follows it.
      const Vector3 along = Matrix3::RotationY(0.5f) * Vector3(0, 0, 1);
      EXPECT_EQ((vehicle_->CameraDirection(0) - along).SquareSize() < 1e-6f, !c.ignores);
    }
  }
  TurretContext driverSeat;
  driverSeat.weapons = &vehicle_->GetWeapons();
  EXPECT_TRUE(vehicle_->ViewIgnoresWeapon(driverSeat, 0));
}

// The seat finders over a state: a turret's, a person's, the assigned unit's and the primary
// seats; without a primary gunner's turret the driver's seat answers.
TEST_F(TransportViews, TheSeatFindersPickTheirSeatOutOfTheWalk) {
  Ref<TurretType> commander = new TurretType(false, true);
  Ref<TurretType> gun = new TurretType(false, false);
  gun->turrets.push_back(commander);
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes.push_back(gun);
  Make({1.0f}, {});
  Ref<Person> driver = Crewman(), chief = Crewman();
  vehicle_->SetDriver(driver.GetRef());
  Turret* cupola = vehicle_->Turrets()[0]->Turrets()[0].get();
  cupola->SetGunner(chief.GetRef());
  cupola->SetAssignedGunner(chief->PersonBrain());
  TransportVisualState& state = State();
  TurretContextV seat;
  ASSERT_TRUE(vehicle_->FindTurretContextVisual(state, cupola, seat));
  EXPECT_EQ(seat.turretVisualState, &state.turrets[0].turrets[0]);
  EXPECT_EQ(seat.gunner, chief.GetRef());
  EXPECT_FALSE(vehicle_->FindTurretContextVisual(state, nullptr, seat));
  ASSERT_TRUE(vehicle_->FindAssignedGunnerContextVisual(state, chief->PersonBrain(), seat));
  EXPECT_EQ(seat.turret, cupola);
  ASSERT_TRUE(vehicle_->GetCrewPositionVisual(state, driver.GetRef(), seat));
  EXPECT_EQ(seat.turret, nullptr);
  EXPECT_EQ(seat.weapons, &vehicle_->GetWeapons());
  ASSERT_TRUE(vehicle_->GetPrimaryObserverTurretVisual(state, seat));
  EXPECT_EQ(seat.turret, cupola);
  ASSERT_TRUE(vehicle_->GetPrimaryGunnerTurretVisual(state, seat));
  EXPECT_EQ(seat.turret, nullptr);
  EXPECT_EQ(seat.gunner, driver.GetRef());
  gun->primaryGunner = true;
  ASSERT_TRUE(vehicle_->GetPrimaryGunnerTurretVisual(state, seat));
  EXPECT_EQ(seat.turret, vehicle_->Turrets()[0].get());
  EXPECT_EQ(seat.turretVisualState, &state.turrets[0]);
}

// A soldier who knows only the moves he is given.
class MovesCrewman : public Person {
public:
  bool CanPlayMove(const RStringCT& action) const override {
    for (const char* move : moves) {
      if (CompareNoCase(action.CStr(), move) == 0) return true;
    }
    return false;
  }
  std::vector<const char*> moves;
};

// Taking a turret: not a locked one, one the unit mans or a player holds, nor one outside the
// asked compartments; a unit without a soldier may; a soldier needs the move of the hatch's
// action.
TEST_F(TransportViews, AUnitTakesATurretItsCompartmentAndMovesAllow) {
  Ref<TurretType> gun = new TurretType(true, false);
  gun->gunnerCompartments = 2;
  gun->gunnerAction = "GunnerOut";
  gun->gunnerInAction = "GunnerIn";
  type_ = new TransportType("TestCrewVehicle");
  type_->turretTypes.push_back(gun);
  Make({1.0f}, {});
  Turret* main = vehicle_->Turrets()[0].get();
  Ref<MovesCrewman> newcomer(new MovesCrewman());
  newcomer->SetBrain(new AIBrain(newcomer.GetRef()));
  AIBrain* unit = newcomer->PersonBrain();
  State().turrets[0].crewHidden = 0.0f;
  const auto can = [&](int compartments) { return vehicle_->CanTakeTurret(main->Context(), unit, compartments); };
  EXPECT_FALSE(can(2)) << "no move for the turned-out action";
  newcomer->moves = {"gunnerout"};
  EXPECT_TRUE(can(2));
  EXPECT_TRUE(can(3));
  EXPECT_FALSE(can(1)) << "another compartment";
  State().turrets[0].crewHidden = 1.0f;
  EXPECT_FALSE(can(2)) << "turned in he needs the turned-in action";
  newcomer->moves = {"GunnerIn"};
  EXPECT_TRUE(can(2));
  Ref<AIBrain> bodiless(new AIBrain(nullptr));
  EXPECT_TRUE(vehicle_->CanTakeTurret(main->Context(), bodiless.GetRef(), 2));
  main->locked = true;
  EXPECT_FALSE(can(2)) << "locked";
  main->locked = false;
  Ref<Person> player = Crewman();
  main->SetGunner(player.GetRef());
  EXPECT_TRUE(can(2)) << "an AI gunner can be replaced";
  player->PersonBrain()->SetAnyPlayer(true);
  EXPECT_FALSE(can(2)) << "a human's seat";
  main->SetGunner(newcomer.GetRef());
  EXPECT_FALSE(can(2)) << "his own seat";
  TurretContext driverSeat;
  EXPECT_FALSE(vehicle_->CanTakeTurret(driverSeat, unit, 2));
}

}  // namespace transport_view_test
