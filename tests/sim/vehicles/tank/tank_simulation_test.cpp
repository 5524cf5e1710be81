// The tank's step on flat ground: the tracks drive it, a broken track turns it, the track
// phases follow their thrusts, and a tank without a driver coasts to a braked stop.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/random_generator.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/animation_context.hpp"
#include "model/drawing/level_drawing.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/ballistics/shot_launch.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

using landscape_test::BoxGeometry;
using landscape_test::ModelOf;
using landscape_test::PointsLevel;

constexpr float kTankStep = 1.0f / 15.0f;

// A 40 t hull 3 x 1.5 x 6 m on four track points 1 m below its origin.
Ref<LODShape> TankModel() {
  Ref<LODShape> model = ModelOf("tank.t3d", {{BoxGeometry({{{-1.5f, -0.75f, -3}, {1.5f, 0.75f, 3}}}), Resolution::kGeometry},
                                            {PointsLevel({{-1.5f, -1, -3}, {1.5f, -1, -3}, {-1.5f, -1, 3}, {1.5f, -1, 3}}),
                                             Resolution::kLandContact}});
  AutoArray<float> masses;
  const Shape* geometry = model->GetLevelLocked(model->FindGeometryLevel());
  for (int i = 0; i < geometry->NVertices(); i++) masses.Add(40000.0f / static_cast<float>(geometry->NVertices()));
  model->SetMassPoints(masses);
  model->CalculateMass();
  return model;
}

class TankOnFlatGround : public ::testing::Test {
protected:
  void SetUp() override {
    land.InitTerrainGrid(16, 10.0f);
    type = new TankType("Tank");
    type->_fuelCapacity = 500.0f;
    type->maxSpeed = 60.0f;
    for (const char* name : {"HitHull", "HitEngine", "HitLTrack", "HitRTrack"}) {
      const int i = type->AddHitPoint("", 1.0f, -1);
      type->HitPointAt(i).name = RStringCT(name);
    }
    type->ShapeLoaded(model.GetRef());
  }
  void TearDown() override {
    type->ReleaseShapeRef();
  }
  Ref<TankWithAI> Place() {
    Ref<TankWithAI> tank(static_cast<TankWithAI*>(type->CreateEntity(0)));
    tank->SetTransform(Matrix4P(M3Identity, Vector3(80, 0.95f, 40)));
    return tank;
  }
  // Steps the tank for `seconds`, asking the two thrusts with the brake off each step.
  void Drive(TankWithAI& tank, float left, float right, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kTankStep); i++) {
      tank.thrustLWanted = left;
      tank.thrustRWanted = right;
      tank.pilotBrake = false;
      tank.SimulateStep(kTankStep, SimImportanceNear);
    }
  }
  static float Heading(const TankWithAI& tank) {
    const Vector3 d = tank.CurrentState().Orientation().Direction();
    return std::atan2(d.x, d.z);
  }
  Landscape land{nullptr, nullptr};
  Ref<LODShape> model = TankModel();
  Ref<TankType> type;
};

TEST_F(TankOnFlatGround, BothTracksDriveItStraightAndABrokenTrackTurnsIt) {
  Ref<TankWithAI> tank = Place();
  ASSERT_NEAR(tank->GetMass(), 40000.0f, 1.0f);
  // The two track strips at the back of the tracks (the model has no memory points).
  tank->trackMarks.strips[0].Init(Vector3(1.8f, -1, -3), Vector3(1.2f, -1, -3), 0.7f);
  tank->trackMarks.strips[1].Init(Vector3(-1.2f, -1, -3), Vector3(-1.8f, -1, -3), 0.7f);
  tank->EngineOn();
  ASSERT_TRUE(tank->IsEngineOn());
  Drive(*tank, 1.0f, 1.0f, 4.0f);
  const Vector3 p = tank->Position();
  EXPECT_GT(p.z - 40.0f, 3.0f) << "driven forward";
  EXPECT_NEAR(p.x, 80.0f, 0.2f);
  EXPECT_NEAR(Heading(*tank), 0.0f, 0.02f);
  EXPECT_GT(p.y, 0.5f) << "held up by the ground";
  EXPECT_LT(p.y, 1.1f);
  EXPECT_EQ(tank->GetLandContact(), 1);
  EXPECT_GT(tank->CurrentState().ModelSpeed().z, 1.0f);
  // Near the camera (there is none: everywhere) the tracks laid their marks as it went.
  ASSERT_TRUE(tank->trackMarks.current);
  EXPECT_GE(tank->trackMarks.current->quads.Size(), 4);
  EXPECT_GT(tank->lastDustIntensity, 0.0f);

  // HitLTrack broken: thrustR's track gives nothing and thrustL's, on the +x side, turns the
  // tank toward -x.
  Ref<TankWithAI> damaged = Place();
  damaged->SetHit(nullptr, type->FindHitPointIndex("HitLTrack"), 1.0f, false);
  damaged->EngineOn();
  Drive(*damaged, 1.0f, 1.0f, 4.0f);
  EXPECT_LT(Heading(*damaged), -0.2f);
}

TEST_F(TankOnFlatGround, TheTrackPhasesFollowTheirThrusts) {
  Ref<TankWithAI> tank = Place();
  tank->EngineOn();
  // thrustL at its wish, thrustR at rest: only the right phase turns (the names do not follow
  // the side).
  tank->thrustL = 1.0f;
  tank->thrustLWanted = 1.0f;
  tank->pilotBrake = false;
  tank->SimulateStep(kTankStep, SimImportanceNear);
  const auto& state = static_cast<const TankVisualState&>(tank->CurrentState());
  EXPECT_NEAR(state.wheelPhaseRight, 0.5f * kTankStep, 1e-3f);
  EXPECT_NEAR(state.wheelPhaseLeft, 0.0f, 1e-3f);
}

TEST_F(TankOnFlatGround, WithoutADriverTheWishesFadeAndTheBrakeEngagesOnceTheTracksAreStill) {
  Ref<TankWithAI> tank = Place();
  tank->EngineOn();
  tank->thrustLWanted = tank->thrustL = 0.5f;
  tank->thrustRWanted = tank->thrustR = -0.5f;
  for (int i = 0; i < 15; i++) tank->SimulateStep(kTankStep, SimImportanceNear);
  EXPECT_NEAR(tank->thrustLWanted, 0.4f, 1e-3f);
  EXPECT_NEAR(tank->thrustRWanted, -0.4f, 1e-3f);
  EXPECT_NEAR(tank->thrustL, 0.4f, 0.01f);
  EXPECT_FALSE(tank->pilotBrake) << "the tracks still deliver thrust";
  tank->thrustLWanted = tank->thrustL = 0.005f;
  tank->thrustRWanted = tank->thrustR = -0.005f;
  tank->SimulateStep(kTankStep, SimImportanceNear);
  EXPECT_TRUE(tank->pilotBrake);
}

TEST_F(TankOnFlatGround, ATankPutOnASlopeStandsOnItAndStaysThere) {
  // A slope rising 0.15 m per metre of x.
  for (int z = 0; z < 16; z++) {
    for (int x = 0; x < 16; x++) land.SetHeight(x, z, 1.5f * static_cast<float>(x));
  }
  Ref<TankWithAI> tank = Place();
  // Put down as a mission puts it: upright at the surface height under its origin. It rests
  // there until woken.
  tank->InitState(Matrix4P(M3Identity, Vector3(80, 12.0f, 40)), true);
  const Vector3 normal = Vector3(-0.15f, 1, 0).Normalized();
  EXPECT_NEAR(tank->CurrentState().Orientation().Up().DotProduct(normal), 1.0f, 1e-3f);
  // The bottom point under the centre of mass 0.075 / N.y above the surface.
  const Vector3 bottom = tank->Transform().TransformPoint(Vector3(model->CenterOfMass().x, -1, model->CenterOfMass().z));
  EXPECT_NEAR(bottom.y - 0.15f * bottom.x, 0.075f / normal.y, 1e-3f);
  EXPECT_TRUE(tank->IsStopped());
  // Woken, it settles on its tracks where it was put.
  tank->WakeUp();
  for (int i = 0; i < 150; i++) {
    tank->SimulateStep(kTankStep, SimImportanceNear);
    ASSERT_GT(tank->CurrentState().Orientation().Up().y, 0.95f) << "step " << i;
  }
  EXPECT_LT(tank->Speed().Size(), 0.5f);
  EXPECT_LT((tank->Position() - Vector3(80, 12.0f, 40)).Size(), 1.0f);
}

TEST_F(TankOnFlatGround, AStabilisedTurretKeepsItsWorldAimWhileTheHullTurnsUnderIt) {
  Ref<TankWithAI> tank = Place();
  tank->EngineOn();
  auto* turretType = new TurretType(true);
  turretType->minTurn = -10.0f;
  turretType->maxTurn = 10.0f;
  turretType->minElev = -1.0f;
  turretType->maxElev = 1.0f;
  Turret* held = tank->AddTurret(turretType);
  Turret* loose = tank->AddTurret(new TurretType(false));
  // Turning on the spot.
  Drive(*tank, -1.0f, 1.0f, 1.0f);
  // The step replaces the visual state: each look takes the current one.
  const auto seat = [&](int i) -> TurretVisualState& {
    return DynCast<TransportVisualState>(tank->GetVisualState())->turrets.at(static_cast<size_t>(i));
  };
  seat(0).yRot = 0.3f;
  seat(0).xRot = 0.1f;
  held->SetStabilized(true, tank->CurrentState().Orientation());
  // The aim as world angles (elevation, turn).
  const auto worldAim = [&](int i) {
    const TurretVisualState& t = seat(i);
    float elevation = t.xRot, turn = t.yRot;
    Turret::AnglesToWorld(elevation, turn, tank->CurrentState().Orientation());
    return Vector3(elevation, turn, 0.0f);
  };
  const Vector3 heldBefore = worldAim(0), looseBefore = worldAim(1);
  const float heading = Heading(*tank);
  Drive(*tank, -1.0f, 1.0f, kTankStep);
  ASSERT_GT(std::fabs(Heading(*tank) - heading), 0.005f) << "the hull did not turn";
  EXPECT_LT((worldAim(0) - heldBefore).Size(), 1e-4f);
  EXPECT_GT((worldAim(1) - looseBefore).Size(), 0.004f) << "an unstabilised turret turns with the hull";
  EXPECT_NE(loose->IsStabilized(), true);
}

// Driving on land raises dust on both tracks; a gun blast's dust rises 6 m ahead of the tracks'
// midpoint with a velocity drawn x, then y, then z, and its timer runs down by the step.
TEST_F(TankOnFlatGround, TheTracksRaiseDustAndTheGunBlastsDustAhead) {
  Ref<TankWithAI> tank = Place();
  tank->trackMarks.strips[0].Init(Vector3(1.8f, -1, -3), Vector3(1.2f, -1, -3), 0.7f);
  tank->trackMarks.strips[1].Init(Vector3(-1.2f, -1, -3), Vector3(-1.8f, -1, -3), 0.7f);
  tank->EngineOn();
  EXPECT_EQ(tank->DustEffects(0), nullptr);
  Drive(*tank, 1.0f, 1.0f, 2.0f);
  ASSERT_GT(tank->lastDustIntensity, 0.2f);
  EXPECT_NE(tank->DustEffects(0), nullptr);
  EXPECT_NE(tank->DustEffects(1), nullptr);
  EXPECT_EQ(tank->FireDustEffects(), nullptr) << "no shot yet";

  RandomGenerator random(77), expected(77);
  tank->fireDustRandom = &random;
  tank->invFireDustTimeTotal = 1.0f;
  tank->fireDustTimeLeft = 0.9f;
  Drive(*tank, 1.0f, 1.0f, kTankStep);
  tank->fireDustRandom = nullptr;
  ASSERT_NEAR(tank->fireDustTimeLeft, 0.9f - kTankStep, 1e-5f) << "one effects pass";
  // p = 0.1: (1 - p) x 1.0204082, times the bare ground's dust 0.1 and 1.5.
  EXPECT_NEAR(tank->lastFireDustIntensity, 0.9f * 1.0204082f * 0.1f * 1.5f, 1e-4f);
  const float r1 = expected.RandomValue(), r2 = expected.RandomValue(), r3 = expected.RandomValue();
  const Vector3 v = tank->lastFireDustVelocity;
  EXPECT_FLOAT_EQ(v.x, r1 - 0.5f);
  EXPECT_FLOAT_EQ(v.y, 0.8f * r2 + 0.2f);
  EXPECT_FLOAT_EQ(v.z, r3 - 0.5f);
  // Without a gunner's turret the blast is along the hull's forward axis.
  const Vector3 speedShift = tank->CurrentState().ModelSpeed() * 0.2f;
  const Vector3 at = tank->lastFireDustPosition - speedShift;
  EXPECT_NEAR(at.x, 0.0f, 0.05f);
  EXPECT_NEAR(at.z, -3.0f + 6.0f, 0.05f);
  EXPECT_NE(tank->FireDustEffects(), nullptr);
}

std::vector<Ref<Entity>>& TankShots() {
  static std::vector<Ref<Entity>> shots;
  return shots;
}

Entity* MakeTankShot(const ShotRequest&) {
  TankShots().emplace_back(new Entity(nullptr));
  return TankShots().back().GetRef();
}

// A shell from the gun starts a second of blast dust; a bullet leaves the timer alone.
TEST_F(TankOnFlatGround, AShellShotStartsTheBlastDust) {
  const ShotFactory previous = SetShotFactory(&MakeTankShot);
  Ref<TankWithAI> tank = Place();
  Turret* turret = tank->AddTurret(new TurretType(true));
  for (const AmmoSimulation kind : {AmmoShotBullet, AmmoShotShell}) {
    Ref<AmmoType> ammo(new AmmoType(kind == AmmoShotShell ? "TankShell" : "TankBullet"));
    ammo->simulation = kind;
    Ref<MagazineType> magazineType(new MagazineType("TankMag", 5));
    magazineType->ammo = ammo;
    magazineType->initSpeed = 100.0f;
    WeaponsState& weapons = turret->GetWeapons();
    weapons.magazineSlots.clear();
    MagazineSlot slot;
    slot.magazine = new Magazine(magazineType.GetRef());
    slot.magazine->SetAmmo(5);
    weapons.magazineSlots.push_back(slot);
    tank->invFireDustTimeTotal = 0.5f;
    tank->fireDustTimeLeft = 0.0f;
    TurretContext gunner = turret->Context();
    ASSERT_TRUE(tank->LaunchAmmo(gunner, 0, nullptr, false, false));
    const bool shell = kind == AmmoShotShell;
    EXPECT_EQ(tank->fireDustTimeLeft, shell ? 1.0f : 0.0f);
    EXPECT_EQ(tank->invFireDustTimeTotal, shell ? 1.0f : 0.5f);
  }
  SetShotFactory(previous);
  TankShots().clear();
}

}  // namespace

namespace {

// The player's camera follows `person`.
class TankCameraView : public ArmedViewServices {
public:
  TankCameraView() : previous_(SetArmedViewServices(this)) {}
  ~TankCameraView() override { SetArmedViewServices(previous_); }
  const Entity* PlayerPerson() const override { return person; }
  const Entity* person = nullptr;

private:
  ArmedViewServices* previous_;
};

Ref<Person> TankSoldier(bool withBrain) {
  Ref<Person> person(new Person());
  if (withBrain) person->SetBrain(new AIBrain(person.GetRef()));
  return person;
}

}  // namespace

// kv is the impulse over the mass: d = kv (1 + 0.05 kv) 0.03; the hull takes d (armour 1) above
// 0.02, the driver 0.8 d (half to all of it) above 0.02.
TEST_F(TankOnFlatGround, AnImpactHurtsTheHullAndTheCrewOnlyAboveTheirThresholds) {
  type->_invArmor = 1.0f;
  const struct {
    float kv;
    bool hull, crew;
  } cases[] = {{0.5f, false, false}, {0.7f, true, false}, {1.0f, true, true}};
  // The tanks stay until the end: the last one gone lets the type drop its model's mass.
  std::vector<Ref<TankWithAI>> tanks;
  for (const auto& c : cases) {
    Ref<TankWithAI> tank = Place();
    tanks.push_back(tank);
    ASSERT_NEAR(tank->GetMass(), 40000.0f, 1.0f) << c.kv;
    Ref<Person> driver = TankSoldier(true);
    tank->GetInDriver(driver.GetRef(), false);
    const float d = c.kv * (1.0f + 0.05f * c.kv) * 0.03f;
    EXPECT_NEAR(tank->ImpactDamageAmount(c.kv * 40000.0f), d, 1e-6f);
    DamageAccumulator hull;
    tank->ComputeCrashDamage(hull, nullptr, c.kv * 40000.0f, Vector3(0, 0, 0));
    EXPECT_EQ(hull.total > 0.0f, c.hull) << c.kv;
    EXPECT_EQ(driver->GetTotalDamage() > 0.0f, c.crew) << c.kv;
    if (c.crew) {
      EXPECT_GE(driver->GetTotalDamage(), 0.4f * d - 1e-6f);
      EXPECT_LE(driver->GetTotalDamage(), 0.8f * d + 1e-6f);
    }
  }
  // The contact solver's hit applies it at once where the tank is simulated; a copy simulated
  // elsewhere takes nothing from the hit it sees.
  for (const bool local : {true, false}) {
    Ref<TankWithAI> tank = Place();
    tanks.push_back(tank);
    Ref<Person> driver = TankSoldier(true);
    tank->GetInDriver(driver.GetRef(), false);
    tank->SetLocal(local);
    tank->CrashHit(nullptr, 40000.0f, Vector3(0, 0, 0));
    EXPECT_EQ(driver->GetTotalDamage() > 0.0f, local);
  }
}

TEST_F(TankOnFlatGround, TheSmallQueriesGiveTheTanksAnswers) {
  Ref<TankWithAI> tank = Place();
  EXPECT_FLOAT_EQ(tank->AvoidanceSize(), 25.0f);
  for (const bool flares : {false, true}) {
    type->gunnerHasFlares = flares;
    EXPECT_EQ(tank->AnswersQueryKind(1), flares);
    EXPECT_TRUE(tank->AnswersQueryKind(0));
    EXPECT_TRUE(tank->AnswersQueryKind(2));
  }
  type->gunnerHasFlares = false;
  // The 3 x 6 m hull: half its diagonal is sqrt(45) / 2; 2 m more as an obstacle within range.
  const float half = 0.5f * std::sqrt(45.0f);
  EXPECT_NEAR(tank->HalfDiagonal(), half, 1e-4f);
  Vector3 centre(0, 0, 0);
  EXPECT_NEAR(tank->ObstacleRadius(tank->Position() + Vector3(10, 0, 0), 20.0f, centre), half + 2.0f, 1e-4f);
  EXPECT_EQ(centre.x, tank->Position().x);
  EXPECT_EQ(centre.z, tank->Position().z);
  centre = Vector3(0, 0, 0);
  EXPECT_EQ(tank->ObstacleRadius(tank->Position() + Vector3(10, 0, 0), 5.0f, centre), 0.0f);
  EXPECT_EQ(centre.x, 0.0f);
}

TEST_F(TankOnFlatGround, TheCameraLooksOutUnlessItsPersonDrivesTurnedIn) {
  TankCameraView view;
  Ref<TankWithAI> tank = Place();
  EXPECT_TRUE(tank->AllowsCameraView(0));
  // A driver who has no unit of his own does not command the tank: his view stays inside.
  Ref<Person> driver = TankSoldier(false);
  tank->GetInDriver(driver.GetRef(), false);
  view.person = driver.GetRef();
  for (const int kind : {0, 1, 2}) EXPECT_FALSE(tank->AllowsCameraView(kind)) << kind;
  // Someone else's camera, or none, looks out.
  Ref<Person> other = TankSoldier(true);
  view.person = other.GetRef();
  EXPECT_TRUE(tank->AllowsCameraView(0));
  view.person = nullptr;
  EXPECT_TRUE(tank->AllowsCameraView(0));
  // A driver with a unit commands the tank, and the commander counts as outside.
  Ref<TankWithAI> commanded = Place();
  Ref<Person> commander = TankSoldier(true);
  commanded->GetInDriver(commander.GetRef(), false);
  view.person = commander.GetRef();
  ASSERT_NE(commanded->EffectiveCommanderBrain(), nullptr);
  EXPECT_TRUE(commanded->AllowsCameraView(0));
}

// Track centres 1.5 m either side, 1 m below the origin; plants at the right track's centre
// moved out along +x by the distances.
TEST_F(TankOnFlatGround, TheTracksBendThePlantsBesideThemAway) {
  Ref<TankWithAI> tank = Place();
  tank->trackMarks.strips[0].pointA = Vector3(1.5f, -1, -3);
  tank->trackMarks.strips[0].pointB = Vector3(1.5f, -1, 3);
  tank->trackMarks.strips[1].pointA = Vector3(-1.5f, -1, -3);
  tank->trackMarks.strips[1].pointB = Vector3(-1.5f, -1, 3);
  Drive(*tank, 0.0f, 0.0f, 0.5f);
  ASSERT_TRUE(tank->GetLandContact());
  const Vector3 centre = tank->CurrentState().Transform().TransformPoint(Vector3(1.5f, -1, 0));
  const struct {
    float distance, radius, factor, push;
  } cases[] = {
      {0.05f, 0.0f, 1.0f, 5.0f * 0.05f / 0.125f},  // within a quarter of R: full, the push scaled
      {0.2f, 0.0f, 1.0f, 5.0f},                    // within half of R: full
      {0.3f, 0.0f, 0.8f, 4.0f},                    // fading to R
      {0.6f, 0.2f, 0.4f, 2.0f},                    // the plant's own radius counts
      {0.6f, 0.0f, 0.0f, 0.0f},                    // beyond R
  };
  for (const auto& c : cases) {
    float x = -1.0f, z = -1.0f;
    const float factor = tank->ClutterBend(centre + Vector3(c.distance, 0, 0), c.radius, x, z);
    EXPECT_NEAR(factor, c.factor, 1e-3f) << c.distance << " " << c.radius;
    EXPECT_NEAR(x, c.push, 1e-3f) << c.distance << " " << c.radius;
    EXPECT_NEAR(z, 0.0f, 1e-3f);
  }
  // Far from both tracks nothing bends.
  float x = 0.0f, z = 0.0f;
  EXPECT_EQ(tank->ClutterBend(tank->Position() + Vector3(20, 0, 0), 0.5f, x, z), 0.0f);
}

// What the clutter's drawing asks of any entity: the tank bends within its obstacle radius
// around its position and pushes with its tracks.
TEST_F(TankOnFlatGround, AsAnEntityTheTankBendsTheClutterAroundItWithItsTracks) {
  Ref<TankWithAI> tank = Place();
  tank->trackMarks.strips[0].pointA = Vector3(1.5f, -1, -3);
  tank->trackMarks.strips[0].pointB = Vector3(1.5f, -1, 3);
  tank->trackMarks.strips[1].pointA = Vector3(-1.5f, -1, -3);
  tank->trackMarks.strips[1].pointB = Vector3(-1.5f, -1, 3);
  Drive(*tank, 0.0f, 0.0f, 0.5f);
  const Entity& entity = *tank;
  Vector3 centre(-1, -1, -1);
  // A camera 100 m away, the clutter drawn to 150 m: the half-diagonal of the 3 x 6 m hull + 2.
  const float radius = entity.ClutterBendRadius(tank->Position() + Vector3(100, 0, 0), 150.0f, centre);
  EXPECT_NEAR(radius, std::sqrt(1.5f * 1.5f + 3.0f * 3.0f) + 2.0f, 1e-3f);
  EXPECT_EQ(centre, tank->Position());
  // Beyond the clutter's distance the tank bends none.
  EXPECT_EQ(entity.ClutterBendRadius(tank->Position() + Vector3(100, 0, 0), 90.0f, centre), 0.0f);
  const Vector3 track = tank->CurrentState().Transform().TransformPoint(Vector3(1.5f, -1, 0));
  float x = 0.0f, z = 0.0f;
  EXPECT_NEAR(entity.ClutterPush(track + Vector3(0.3f, 0, 0), 0.0f, x, z), 0.8f, 1e-3f);
  EXPECT_NEAR(x, 4.0f, 1e-3f);
  EXPECT_NEAR(z, 0.0f, 1e-3f);
}

// The drawn box of a tank level reaches past its hull for the turret and the gun.
TEST_F(TankOnFlatGround, DrawingALevelWidensItsBoxForTheTurret) {
  Ref<TankWithAI> tank = Place();
  const Shape& level = *model->GetLevelLocked(0);
  const Vector3 middle = (level.Min() + level.Max()) * 0.5f;
  const Vector3 half = (level.Max() - level.Min()) * 0.5f;
  ASSERT_GT(half.x, 0.0f);
  AnimationContext context;
  tank->Animate(context, 0, false, nullptr, 100.0f);
  ASSERT_TRUE(context.HasBounds());
  EXPECT_NEAR(context.BoundsMin().x, middle.x - 3.0f * half.x, 1e-4f);
  EXPECT_NEAR(context.BoundsMax().x, middle.x + 3.0f * half.x, 1e-4f);
  EXPECT_NEAR(context.BoundsMin().y, middle.y - 1.2f * half.y, 1e-4f);
  EXPECT_NEAR(context.BoundsMax().y, middle.y + 1.2f * half.y, 1e-4f);
  EXPECT_NEAR(context.BoundsMin().z, middle.z - 1.2f * half.z, 1e-4f);
  EXPECT_NEAR(context.BoundsMax().z, middle.z + 1.2f * half.z, 1e-4f);
  EXPECT_NEAR(context.BoundsRadius(), 2.5f * level.BRadius(), 1e-4f);
  // A rebuild from the animated positions keeps the set box.
  context.BindLevel(level, true);
  context.InvalidatePlanes(level);
  context.RecalculatePlanes(level);
  EXPECT_NEAR(context.BoundsMax().x, middle.x + 3.0f * half.x, 1e-4f);
}

namespace {

// Calm water `level` high under every point the tank's contact level asks about.
class TankSea : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object*, const ObjectVisualState& state,
                    float heightOffset, float, int, bool) const override {
    const Vector3 points[4] = {Vector3(-1.5f, -1, -3), Vector3(1.5f, -1, -3), Vector3(-1.5f, -1, 3),
                               Vector3(1.5f, -1, 3)};
    for (int i = 0; i < 4; i++) {
      GroundContactPoint g;
      g.vertex = i;
      g.water = 1;
      g.position = state.Transform() * points[i];
      g.under = level + heightOffset - g.position.y;
      if (g.under >= 0.0f) contacts.Add(g);
    }
    return 4;
  }
  float level = 0.5f;
};

}  // namespace

// Afloat, each side sprays with its track's thrust plus 0.3 of the forward speed (at most 0.7
// of it), 1 at most; a tank that cannot float raises no spray.
TEST_F(TankOnFlatGround, AFloatingTankSpraysByItsThrustAndSpeed) {
  TankSea sea;
  const LandscapeSurface* previous = SetLandscapeSurface(&sea);
  // The tanks stay until the end: the last one gone lets the type drop its model's mass.
  std::vector<Ref<TankWithAI>> tanks;
  for (const bool floats : {true, false}) {
    type->canFloat = floats;
    Ref<TankWithAI> tank = Place();
    tanks.push_back(tank);
    tank->lastWaterIntensity[0] = tank->lastWaterIntensity[1] = -1.0f;
    static_cast<TransportVisualState&>(tank->CurrentState()).fuel = 500.0f;
    tank->EngineOn();
    Drive(*tank, 0.6f, 0.2f, 1.0f);
    EXPECT_TRUE(tank->GetWaterContact());
    if (!floats) {
      EXPECT_EQ(tank->lastWaterIntensity[0], -1.0f);
      EXPECT_EQ(tank->lastWaterIntensity[1], -1.0f);
      continue;
    }
    const float base = std::min(0.3f * std::fabs(tank->CurrentState().ModelSpeed().z), 0.7f);
    EXPECT_GT(tank->thrustL, tank->thrustR);
    EXPECT_NEAR(tank->lastWaterIntensity[0], std::min(std::fabs(tank->thrustL) + base, 1.0f), 1e-4f);
    EXPECT_NEAR(tank->lastWaterIntensity[1], std::min(std::fabs(tank->thrustR) + base, 1.0f), 1e-4f);
    EXPECT_GT(tank->lastWaterIntensity[0], tank->lastWaterIntensity[1]);
  }
  type->canFloat = false;
  SetLandscapeSurface(previous);
}

namespace {

// Level 0 of a vehicle model: a flash section (0) named "zasleh" beside a plain one (1).
Ref<Shape> FlashLevel() {
  Ref<Shape> level = new Shape;
  for (int i = 0; i < 3; i++) level->AddVertex(Vector3(float(i), 0, float(i % 2)), Vector3(0, 1, 0), 0, 0, 0);
  for (int s = 0; s < 2; s++) level->Sections().Add(ShapeSection());
  NamedSelection flash("zasleh", IndexSelection(), IndexSelection());
  flash.Sections().Add(0);
  level->AddNamedSel(flash);
  return level;
}

bool FlashHidden(Object& vehicle, LODShape& model, int level) {
  AnimationContext context;
  vehicle.Animate(context, level, false, nullptr, 100.0f);
  return (context.Section(*model.GetLevelLocked(0), 0).special & drawflags::kSectionHidden) != 0;
}

// Shows the flash while a machine-gun shot of the vehicle's own seat is fresh: fired this frame
// or less than 0.05 s ago.
void ExpectTheFlashFollowsTheShot(Object& vehicle, WeaponsState& weapons, LODShape& model) {
  const Time saved = now;
  now = Time(10000);
  // No shot yet (the record starts at frame 0: counted from the frame before this one).
  weapons.mGunFireUntilFrame = GEntityServices().SimulationFrame() - 1;
  EXPECT_TRUE(FlashHidden(vehicle, model, 0));
  weapons.StartMGunEffect(nullptr, 0.1f, 0.012f);
  EXPECT_FALSE(FlashHidden(vehicle, model, 0));
  // Frames later: fresh for 0.05 s, then hidden again.
  weapons.mGunFireUntilFrame = GEntityServices().SimulationFrame() - 2;
  now = Time(10040);
  EXPECT_FALSE(FlashHidden(vehicle, model, 0));
  now = Time(10060);
  EXPECT_TRUE(FlashHidden(vehicle, model, 0));
  now = saved;
}

}  // namespace

TEST(VehicleMuzzleFlash, TheTanksAndTheBoatsFlashShowsOnlyWhileTheLastShotIsFresh) {
  Ref<LODShape> model = ModelOf("flash.t3d", {{FlashLevel(), 1.0f},
                                              {BoxGeometry({{{-1.5f, -0.75f, -3}, {1.5f, 0.75f, 3}}}), Resolution::kGeometry}});
  {
    Ref<TankType> type = new TankType("Tank");
    type->ShapeLoaded(model.GetRef());
    type->_fireAnimSection.Init(model.GetRef(), "zasleh");
    type->_fireAnimSection.InitLevel(model.GetRef(), 0);
    Ref<TankWithAI> tank(static_cast<TankWithAI*>(type->CreateEntity(0)));
    ExpectTheFlashFollowsTheShot(*tank, tank->GetWeapons(), *model);
    tank = nullptr;
    type->ReleaseShapeRef();
  }
  {
    Ref<ShipType> type = new ShipType("Boat");
    static_cast<EntityType*>(type.GetRef())->ShapeLoaded(model.GetRef());
    type->_fireAnimSection.Init(model.GetRef(), "zasleh");
    type->_fireAnimSection.InitLevel(model.GetRef(), 0);
    Ref<ShipWithAI> ship = new ShipWithAI(type.GetRef(), 0, 1);
    ExpectTheFlashFollowsTheShot(*ship, ship->GetWeapons(), *model);
    // A level the model does not have draws nothing.
    AnimationContext context;
    ship->Animate(context, 7, false, nullptr, 100.0f);
    EXPECT_FALSE(context.HasSections());
  }
}
