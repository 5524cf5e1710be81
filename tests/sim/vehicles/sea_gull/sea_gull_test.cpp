// The bird over a fixture surface: flat ground at a set height and, optionally, one object it
// overlaps. Its lift, air friction, wing beat, sitting on the ground, push-out search and the
// move executor's states.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <string>

#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/vehicles/sea_gull/sea_gull_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

class GullSurface : public LandscapeSurface {
public:
  float SurfaceY(float, float, float* dX, float* dZ) const override {
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.0f;
    return level;
  }
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object*, const ObjectVisualState& state, bool,
                       bool* touchedStatic) const override {
    if (touchedStatic) *touchedStatic = false;
    if (!other) return;
    // The other object's top face at `top`: the bird is under it by its depth below.
    const float depth = top - state.Position().y;
    if (depth <= 0.0f) return;
    CollisionContact c;
    c.object = other;
    c.position = state.Position();
    c.direction = Vector3(0, 1, 0);
    c.under = depth;
    contacts.Add(c);
  }
  void ObjectsAlongSegment(AutoArray<Object*>& out, const Vector3&, const Vector3&, float, const Object*) const override {
    for (Object* o : along) out.Add(o);
  }
  float level = 0.0f;
  AutoArray<Object*> along;
  Object* other = nullptr;
  float top = 0.0f;
};

class GullRock : public Object {
public:
  explicit GullRock(float mass = 500.0f) : Object(new LODShape("", mass), 1, ObjectId(), true) {}
};

class SeaGullFixture : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterSeagullMessages();
    previous_ = SetLandscapeSurface(&surface_);
    savedNow_ = now;
    now = Time(0);
    Ref<LODShape> shape = landscape_test::ModelOf(
        "gull.t3d", {{landscape_test::BoxGeometry({{{-0.5f, 0, -0.5f}, {0.5f, 0.3f, 0.5f}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(1.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new SeaGullType("Gull");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->maxSpeed = 20.0f;
    type_->minSpeed = -5.0f;
    type_->acceleration = 7.0f;
    type_->avgHeight = 10.0f;
    type_->maxHeight = 50.0f;
    type_->airFriction2 = Vector3(1, 1, 1);
    type_->airFriction1 = Vector3(2, 2, 2);
    type_->airFriction0 = Vector3(3, 3, 3);
    type_->DeriveStopDistance();
    gull_ = new SeaGullAuto(type_.GetRef());
    gull_->wingRandom = &random_;
    gull_->PlaceAt(Vector3(0, 20, 0));
  }
  void TearDown() override {
    SetLandscapeSurface(previous_);
    now = savedNow_;
  }
  void Step(float dt) {
    now = now + dt;
    gull_->Simulate(dt, 0);
  }

  GullSurface surface_;
  const LandscapeSurface* previous_ = nullptr;
  Time savedNow_;
  RandomGenerator random_{77u};
  Ref<SeaGullType> type_;
  Ref<SeaGullAuto> gull_;
};

TEST(SeaGullLift, HoveringLiftOutweighsGravityAndNoLiftPullsDown) {
  // Scaled by mass / 30000 in the step: 12.608 per unit of mass at m = 1.5.
  const Vector3 hover = SeaGull::LiftForce(1.5f, 0.0f, Vector3(0, 0, 0));
  EXPECT_NEAR(hover.y / 30000.0f, 12.608f, 1e-4f);
  EXPECT_FLOAT_EQ(hover.z, 0.0f);
  EXPECT_NEAR(SeaGull::LiftForce(0.0f, 0.0f, Vector3(0, 0, 0)).y, -86160.0f, 0.5f);
  // A full dive tilts the lift forward by 0.4 (the dive is limited there).
  const Vector3 dive = SeaGull::LiftForce(1.5f, -1.0f, Vector3(0, 0, 0));
  EXPECT_GT(dive.z, 0.0f);
  EXPECT_NEAR(dive.z / dive.y, 0.4f / (1.0f - 0.08f), 1e-5f);
}

TEST(SeaGullPitch, TheBiasFollowsTheHeightError) {
  const struct {
    float h, bias;
  } cases[] = {{-12.0f, -0.6f}, {-7.0f, -0.3f}, {6.0f, 0.3f}, {0.0f, 0.0f}, {5.0f, 0.0f}, {-5.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(SeaGullAuto::PitchBias(c.h), c.bias) << c.h;
}

TEST_F(SeaGullFixture, AirFrictionIsQuadraticLinearAndConstantPerAxis) {
  // w = 7.5 v: (1 * |w| + 2) * w + 3 * sgn(w).
  const Vector3 f = gull_->AirFriction(Vector3(1, 0, -2));
  EXPECT_FLOAT_EQ(f.x, (7.5f + 2.0f) * 7.5f + 3.0f);
  EXPECT_FLOAT_EQ(f.y, 0.0f);
  EXPECT_FLOAT_EQ(f.z, -((15.0f + 2.0f) * 15.0f + 3.0f));
}

// The friction jumps at a full wing beat: from rpm 1 up it is as computed, just under it it is
// already halved, and a bird at rest brakes with ten times as much.
TEST(SeaGullFriction, TheWingBeatScalesItHalvedAtNinetyFiveHundredthsAndTenfoldAtRest) {
  const struct {
    float rpm, factor;
  } cases[] = {{1.0f, 1.0f}, {1.5f, 1.0f}, {0.95f, 0.5f}, {0.0f, 10.0f}, {0.5f, 5.0f}};
  for (const auto& c : cases) EXPECT_NEAR(SeaGull::FrictionFactor(c.rpm), c.factor, 1e-5f) << "rpm " << c.rpm;
}

TEST_F(SeaGullFixture, AWingPhaseOverOneWrapsAndDrawsANewSpeed) {
  gull_->wingPhase = 0.99f;
  gull_->wingPhaseSpeed = 1.0f;
  gull_->mainRotor = gull_->mainRotorWanted = 1.0f;
  Step(0.024f);  // += 1 * 2.5 * 0.024 = 0.06
  EXPECT_NEAR(gull_->wingPhase, 0.05f, 1e-5f);
  EXPECT_GE(gull_->wingPhaseSpeed, 0.9f);
  EXPECT_LT(gull_->wingPhaseSpeed, 1.1f);
  EXPECT_NE(gull_->wingPhaseSpeed, 1.0f);
  EXPECT_EQ(gull_->wingState, 0.0f);
}

TEST_F(SeaGullFixture, Resting_on_the_ground_keeps_every_speed_zero) {
  gull_->PlaceAt(Vector3(0, 0, 0));
  gull_->SetManual(true);
  gull_->rpmWanted = 0.0f;
  gull_->SetSpeed(Vector3(1, 0, 1));
  for (int i = 0; i < 30; i++) {
    Step(0.05f);
    if (gull_->landed) {
      EXPECT_EQ(gull_->Speed().SquareSize(), 0.0f) << i;
      EXPECT_EQ(gull_->AngularVelocity().SquareSize(), 0.0f) << i;
    }
    if (gull_->rpm < 0.9f) {
      EXPECT_EQ(gull_->wingState, 1.0f) << i;
      EXPECT_NEAR(gull_->wingPhase, (1.0f - gull_->rpm) * 0.5f, 1e-6f);
    }
  }
  EXPECT_TRUE(gull_->landed);
  EXPECT_EQ(gull_->rpm, 0.0f);
  EXPECT_GE(gull_->CurrentState().Position().y, 0.0f);
  // Wanting to fly again lifts it off.
  gull_->rpmWanted = 1.0f;
  Step(0.05f);
  EXPECT_FALSE(gull_->landed);
}

TEST_F(SeaGullFixture, OneContactOfTwoTenthsPushesOutByTwentyOneHundredths) {
  GullRock rock;
  surface_.other = &rock;
  surface_.top = 20.2f;
  Vector3 push;
  EXPECT_NEAR(gull_->Penetration(gull_->CurrentState(), &push), 0.2f, 1e-5f);
  EXPECT_NEAR(push.x, 0.0f, 1e-6f);
  EXPECT_NEAR(push.y, 0.21f, 1e-5f);
  EXPECT_NEAR(push.z, 0.0f, 1e-6f);
  // A light object is not met at all.
  GullRock feather(1.0f);
  surface_.other = &feather;
  EXPECT_EQ(gull_->Penetration(gull_->CurrentState(), &push), 0.0f);
  EXPECT_EQ(push.SquareSize(), 0.0f);
}

TEST(SeaGullPushOut, TheSearchFindsTheShortestCornerPushWhereGreedyOvershoots) {
  // Two groups: a floor (up 1 or sideways 3) and a wall (sideways 1). The search meets both with
  // the single sideways push of 3... or up 1 plus sideways 1 (length 1.414): the shortest wins.
  AutoArray<SeaGullContact> contacts;
  AutoArray<int> groups;
  auto add = [&](Vector3 n, float d) {
    SeaGullContact c;
    c.direction = n;
    c.depth = d;
    contacts.Add(c);
  };
  groups.Add(0);
  add(Vector3(1, 0, 0), 3.0f);
  add(Vector3(0, 1, 0), 1.0f);
  groups.Add(2);
  add(Vector3(1, 0, 0), 1.0f);
  groups.Add(3);
  AutoArray<Vector3> chosen;
  Vector3 best(0, 0, 0);
  float bestLength = 100000.0f;
  FindShortestPushOut(contacts, groups, 1, chosen, Vector3(0, 0, 0), best, bestLength);
  EXPECT_NEAR(best.x, 1.0f, 1e-6f);
  EXPECT_NEAR(best.y, 1.0f, 1e-6f);
  EXPECT_NEAR(bestLength, std::sqrt(2.0f), 1e-5f);
  // Greedy takes each group's shallowest contact in turn: the same corner here.
  const Vector3 greedy = GreedyPushOut(contacts, groups);
  EXPECT_NEAR(greedy.x, 1.0f, 1e-6f);
  EXPECT_NEAR(greedy.y, 1.0f, 1e-6f);
  // Opposite walls cannot both be left: the greedy form gives up.
  AutoArray<SeaGullContact> squeeze;
  SeaGullContact a, b;
  a.direction = Vector3(1, 0, 0);
  a.depth = 0.5f;
  b.direction = Vector3(-1, 0, 0);
  b.depth = 0.5f;
  squeeze.Add(a);
  squeeze.Add(b);
  AutoArray<int> two;
  two.Add(0);
  two.Add(1);
  two.Add(2);
  EXPECT_EQ(GreedyPushOut(squeeze, two).SquareSize(), 0.0f);
}

TEST_F(SeaGullFixture, CruiseFarAwayThenStraightWhenTheTargetIsAhead) {
  const float sd = type_->stopDistance;
  const Vector3 target(0, 20, 1000.0f * sd);
  gull_->MoveTo(target, Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, 0));
  EXPECT_FLOAT_EQ(gull_->pilotSpeed.z, type_->maxSpeed * 0.5f);
  EXPECT_NEAR(gull_->pilotHeight, 20.0f + 0.3f * type_->avgHeight, 1e-4f);
  EXPECT_EQ(gull_->state, 1);
  gull_->MoveTo(target, Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, 0));
  EXPECT_FLOAT_EQ(gull_->pilotSpeed.z, type_->maxSpeed);
  EXPECT_EQ(gull_->state, 1);
}

TEST_F(SeaGullFixture, ABirdSentToItsOwnPositionEntersApproachInOneStep) {
  gull_->MoveTo(gull_->CurrentState().Position(), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, 0));
  EXPECT_EQ(gull_->state, 2);
}

// The world's frame counter as the test sets it, and the keys the player holds.
class GullFrames : public EntityServices {
public:
  GullFrames() : previous_(SetEntityServices(this)) {}
  ~GullFrames() override { SetEntityServices(previous_); }
  int SimulationFrame() const override { return frame; }
  int frame = 3;

private:
  EntityServices* previous_;
};
class GullKeysHeld : public SeaGullPilotInput {
public:
  GullKeysHeld() : previous_(SetSeaGullPilotInput(this)) {}
  ~GullKeysHeld() override { SetSeaGullPilotInput(previous_); }
  SeaGullKeys Keys() override {
    reads++;
    return keys;
  }
  SeaGullKeys keys;
  int reads = 0;

private:
  SeaGullPilotInput* previous_;
};

float GullCall(Entity* e, const char* name, std::initializer_list<float> p) {
  Ref<FSMConditionFunctor> f(SeaGullFSMFunctionTables().condition(name));
  return f->GetFunction()(e, nullptr, p.begin(), static_cast<int>(p.size()));
}
void GullDo(Entity* e, const char* name, std::initializer_list<float> p) {
  Ref<FSMActionFunctor> f(SeaGullFSMFunctionTables().action(name));
  f->GetFunction()(e, nullptr, p.begin(), static_cast<int>(p.size()));
}

TEST_F(SeaGullFixture, WaitsTimersAndTheBrakeFromTheirParameters) {
  now = Time(100);
  GullDo(gull_.GetRef(), "WAIT", {2.0f, 4.0f});
  EXPECT_GE(gull_->waitUntil - now, 2.0f);
  EXPECT_LE(gull_->waitUntil - now, 4.0f);
  EXPECT_EQ(GullCall(gull_.GetRef(), "waitcompleted", {}), 0.0f);
  GullDo(gull_.GetRef(), "wait", {});
  EXPECT_EQ(GullCall(gull_.GetRef(), "waitCompleted", {}), 1.0f);
  GullDo(gull_.GetRef(), "setTimer", {5.0f});
  EXPECT_FLOAT_EQ(gull_->timer - now, 5.0f);
  EXPECT_EQ(GullCall(gull_.GetRef(), "timeElapsed", {}), 0.0f);

  GullDo(gull_.GetRef(), "break", {});
  EXPECT_EQ(gull_->brakeFactor, 10.0f);
  EXPECT_TRUE(gull_->moveFlags & 4u);
  GullDo(gull_.GetRef(), "break", {3.0f});
  EXPECT_EQ(gull_->brakeFactor, 3.0f);
  GullDo(gull_.GetRef(), "setNoBackwards", {1.0f});
  GullDo(gull_.GetRef(), "land", {});
  EXPECT_EQ(gull_->moveFlags, 1u | 4u | 8u);
  // A random move clears the height, brake and land flags; no-backwards stays.
  GullDo(gull_.GetRef(), "randomMove", {});
  EXPECT_EQ(gull_->moveFlags, 1u);
  GullDo(gull_.GetRef(), "setNoBackwards", {});
  EXPECT_EQ(gull_->moveFlags, 1u);
  GullDo(gull_.GetRef(), "setNoBackwards", {0.0f});
  EXPECT_EQ(gull_->moveFlags, 0u);
}

TEST_F(SeaGullFixture, ARelativeMoveDrawsXThenZThenY) {
  RandomGenerator draws(5u), replay(5u);
  gull_->aiRandom = &draws;
  GullDo(gull_.GetRef(), "relativeMove", {0.0f, 10.0f, 0.0f, 20.0f, 0.0f, 30.0f});
  const float x = (2.0f * replay.RandomValue() - 1.0f) * 10.0f;
  const float z = (2.0f * replay.RandomValue() - 1.0f) * 20.0f;
  const float y = (2.0f * replay.RandomValue() - 1.0f) * 30.0f;
  const Vector3 t = gull_->Target();
  EXPECT_NEAR(t.x, x, 1e-4f);
  EXPECT_NEAR(t.y, 20.0f + y, 1e-4f);
  EXPECT_NEAR(t.z, z, 1e-4f);
  // Hostile parameter lists: missing ones are 0, a huge action index changes nothing.
  GullDo(gull_.GetRef(), "relativeMove", {5.0f});
  EXPECT_NEAR(gull_->Target().x, 5.0f, 1e-4f);
  GullDo(gull_.GetRef(), "switchAction", {1e30f});
}

TEST_F(SeaGullFixture, OnlyAnAttachedBirdMakesRandomMoves) {
  gull_->Think();
  EXPECT_FALSE(gull_->HasTarget());
  GullRock keeper;
  gull_->manager = &keeper;
  gull_->Think();
  EXPECT_TRUE(gull_->HasTarget());
}

TEST_F(SeaGullFixture, TheKeyboardPilotFliesForwardOncePerFrame) {
  GullFrames frames;
  GullKeysHeld held;
  held.keys.forward = 1.0f;
  gull_->SetManual(true);
  // 1.5 * 15 = 22.5 is limited to 20.
  gull_->KeyboardPilot(held.keys, 0.05f);
  EXPECT_FLOAT_EQ(gull_->pilotSpeed.z, 20.0f);
  Step(0.02f);
  Step(0.02f);
  EXPECT_EQ(held.reads, 1);
  frames.frame++;
  Step(0.02f);
  EXPECT_EQ(held.reads, 2);
  // Brought down to the ground it settles.
  gull_->PlaceAt(Vector3(0, 0.3f, 0));
  held.keys = SeaGullKeys();
  held.keys.down = 1.0f;
  gull_->pilotHeight = 0.1f;
  gull_->KeyboardPilot(held.keys, 0.05f);
  EXPECT_EQ(gull_->rpmWanted, 0.0f);
}

TEST_F(SeaGullFixture, LandedAndAirborneCommands) {
  gull_->Command("LANDED");
  EXPECT_EQ(gull_->state, 3);
  EXPECT_EQ(gull_->rpm, 0.0f);
  EXPECT_EQ(gull_->wingState, 1.0f);
  gull_->pilotHeight = 12.0f;
  gull_->Command("airborne");
  EXPECT_EQ(gull_->rpm, 1.0f);
  EXPECT_EQ(gull_->mainRotor, 1.5f);
  EXPECT_EQ(gull_->pilotHeight, 12.0f);
  gull_->Command("manual on");
  EXPECT_TRUE(gull_->GetManual());
}

TEST_F(SeaGullFixture, BothUpdatesTravelAsBytesAndHostileValuesAreNotTaken) {
  gull_->pilotSpeed = Vector3(1, 2, 3);
  gull_->pilotHeading = 0.5f;
  gull_->pilotHeight = 7.0f;
  gull_->state = 2;
  gull_->rpmWanted = 0.0f;
  gull_->cyclicAsideWanted = -0.5f;
  gull_->thrustWanted = 0.25f;
  NetworkMessageUpdateSeagull update;
  NetworkMessageUpdatePositionSeagull position;
  MessageTransferContext sendUpdate(&update, NMCUpdateGeneric, true);
  MessageTransferContext sendPosition(&position, NMCUpdatePosition, true);
  ASSERT_EQ(gull_->TransferMsg(sendUpdate), TMOK);
  ASSERT_EQ(gull_->TransferMsg(sendPosition), TMOK);
  EXPECT_EQ(gull_->GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateSeagull);
  EXPECT_EQ(gull_->GetNetworkMessageType(NMCUpdatePosition), NMTUpdatePositionSeagull);

  Ref<SeaGullAuto> copy(new SeaGullAuto(type_.GetRef()));
  for (NetworkMessage* m : {static_cast<NetworkMessage*>(&update), static_cast<NetworkMessage*>(&position)}) {
    const std::vector<uint8_t> bytes = EncodeEntityMessage(*m);
    Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetNetworkMessageType(), m->GetNetworkMessageType());
    const int cls = m == &update ? NMCUpdateGeneric : NMCUpdatePosition;
    MessageTransferContext receive(back.GetRef(), cls, false);
    ASSERT_EQ(copy->TransferMsg(receive), TMOK);
  }
  EXPECT_NEAR(copy->pilotSpeed.z, 3.0f, 1e-5f);
  EXPECT_NEAR(copy->pilotHeading, 0.5f, 1e-5f);
  EXPECT_NEAR(copy->pilotHeight, 7.0f, 1e-5f);
  EXPECT_EQ(copy->state, 2);
  EXPECT_NEAR(copy->rpmWanted, 0.0f, 0.01f);
  EXPECT_NEAR(copy->cyclicAsideWanted, -0.5f, 0.01f);
  EXPECT_NEAR(copy->thrustWanted, 0.25f, 0.01f);

  // Errors: 100 for another state, 10 per unit of heading and of each wanted control.
  NetworkMessageUpdateSeagull a, b;
  b.state = 1;
  b.pilotHeading = 0.1f;
  EXPECT_FLOAT_EQ(a.CalculateError(b), 101.0f);
  NetworkMessageUpdatePositionSeagull c, d;
  d.thrustWanted = 0.5f;
  d.rpmWanted = 1.0f;
  EXPECT_FLOAT_EQ(c.CalculateError(d), 15.0f);

  update.state = 99;
  update.pilotHeight = NAN;
  update.pilotSpeed = Vector3(3e38f, -3e38f, 3e38f);
  position.wingDiveWanted = INFINITY;
  MessageTransferContext hostile(&update, NMCUpdateGeneric, false);
  MessageTransferContext hostilePosition(&position, NMCUpdatePosition, false);
  ASSERT_EQ(copy->TransferMsg(hostile), TMOK);
  ASSERT_EQ(copy->TransferMsg(hostilePosition), TMOK);
  EXPECT_EQ(copy->state, 2);
  EXPECT_TRUE(std::isfinite(copy->pilotHeight));
  EXPECT_TRUE(std::isfinite(copy->wingDiveWanted));
  // A finite speed no bird flies is bounded: turned by the bird's orientation it stays finite.
  for (float v : {copy->pilotSpeed.x, copy->pilotSpeed.y, copy->pilotSpeed.z}) EXPECT_LE(std::fabs(v), 1000.0f);
  NetworkMessageUpdateVehicle plain;
  MessageTransferContext wrong(&plain, NMCUpdateGeneric, false);
  EXPECT_EQ(copy->TransferMsg(wrong), TMGeneric);
}

TEST_F(SeaGullFixture, AnUpdateFromAMachineThatDoesNotOwnTheBirdIsIgnored) {
  InProcessMachine host(2, nullptr), client(3, nullptr);
  InProcessMachine::Connect(host, client);
  client.CreateVehicle(gull_.GetRef(), 0, RStringCT(""), -1);
  NetworkMessageUpdateSeagull update;
  update.objectCreator = gull_->GetNetworkId().creator;
  update.objectId = gull_->GetNetworkId().id;
  update.pilotHeight = 40.0f;
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  test_support::RecordingFrameFunctions log;
  EXPECT_FALSE(client.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_TRUE(log.AnyContains("Update of unknown object")) << "refused for another reason";
  EXPECT_EQ(gull_->pilotHeight, 0.0f);
}

TEST_F(SeaGullFixture, TheHandSteeredBirdStopsAtTheFirstSolidObjectOnItsWay) {
  // A feather 1 m ahead is flown through; a rock 3 m ahead stops the 5 m move there.
  GullRock feather(1.0f), rock;
  feather.SetPosition(Vector3(0, 20, 1));
  rock.SetPosition(Vector3(0, 20, 3));
  surface_.along.Add(&feather);
  surface_.along.Add(&rock);
  gull_->SetManual(true);
  gull_->SetSpeed(Vector3(0, 0, 100));
  gull_->Simulate(0.05f, 0);
  EXPECT_NEAR(gull_->CurrentState().Position().z, 3.0f, 1e-3f);
  // Steered by the AI the same move is not swept.
  Ref<SeaGullAuto> free(new SeaGullAuto(type_.GetRef()));
  free->PlaceAt(Vector3(0, 20, 0));
  free->SetSpeed(Vector3(0, 0, 100));
  static_cast<SeaGull&>(*free).Simulate(0.05f, 0);
  EXPECT_NEAR(free->CurrentState().Position().z, 5.0f, 1e-3f);
}

}  // namespace

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace {

std::string SavedGull(SeaGullAuto& gull, int version) {
  ParamArchiveSave archive(version);
  EXPECT_EQ(gull.Serialize(archive), LSOK);
  QOStrStream out;
  EXPECT_TRUE(archive.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

LSError LoadedGull(SeaGullAuto& gull, const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad archive;
  EXPECT_TRUE(archive.LoadStream(in));
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = gull.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return gull.Serialize(archive);
}

TEST_F(SeaGullFixture, TheKeysRoundTripAndAnAddOnArchiveHoldsNone) {
  gull_->wingPhase = 0.25f;
  gull_->wingState = 1.0f;
  gull_->rpm = 0.5f;
  gull_->rpmWanted = 0.0f;
  gull_->mainRotorWanted = 0.75f;
  gull_->cyclicForwardWanted = -0.5f;
  gull_->wingDiveWanted = 0.5f;
  gull_->thrust = 0.25f;
  gull_->moveFlags = 1 | 4;
  gull_->brakeFactor = 10.0f;
  gull_->landed = 1;
  gull_->pilotSpeed = Vector3(1, 2, 3);
  gull_->pilotHeading = -1.5f;
  gull_->pilotHeight = 8.0f;
  gull_->state = 3;
  gull_->player = 5;
  gull_->timer = now + 4.0f;
  const std::string text = SavedGull(*gull_, 1);
  Ref<SeaGullAuto> loaded(new SeaGullAuto(type_.GetRef()));
  ASSERT_EQ(LoadedGull(*loaded, text), LSOK);
  EXPECT_EQ(loaded->wingPhase, 0.25f);
  EXPECT_EQ(loaded->wingState, 1.0f);
  EXPECT_EQ(loaded->rpm, 0.5f);
  EXPECT_EQ(loaded->rpmWanted, 0.0f);
  EXPECT_EQ(loaded->mainRotorWanted, 0.75f);
  EXPECT_EQ(loaded->cyclicForwardWanted, -0.5f);
  EXPECT_EQ(loaded->wingDiveWanted, 0.5f);
  EXPECT_EQ(loaded->thrust, 0.25f);
  EXPECT_EQ(loaded->moveFlags, 5u);
  EXPECT_EQ(loaded->brakeFactor, 10.0f);
  EXPECT_EQ(loaded->landed, 1);
  EXPECT_EQ(loaded->pilotSpeed, Vector3(1, 2, 3));
  EXPECT_EQ(loaded->pilotHeading, -1.5f);
  EXPECT_EQ(loaded->pilotHeight, 8.0f);
  EXPECT_EQ(loaded->state, 3);
  EXPECT_EQ(loaded->player, 5);
  EXPECT_NEAR((loaded->timer - now), 4.0f, 0.01f);

  // Values at their defaults are not written; an add-on archive holds none of the bird's keys.
  const std::string fresh = SavedGull(*Ref<SeaGullAuto>(new SeaGullAuto(type_.GetRef())), 1);
  const std::string old = SavedGull(*gull_, 0x10001);
  for (const char* key : {"wingPhase", "rpm", "rpmWanted", "mainRotorWanted", "moveFlags", "landed", "pilotSpeed",
                          "pilotHeading", "pilotHeight", "state", "player", "timer"}) {
    const auto has = [key](const std::string& saved) {
      const std::string k = std::string("\n") + key;
      return saved.find(k + "=") != std::string::npos || saved.find(k + "[]=") != std::string::npos;
    };
    EXPECT_TRUE(has(text)) << key;
    EXPECT_FALSE(has(fresh)) << key;
    EXPECT_FALSE(has(old)) << key;
  }

  // A hand-edited archive: values no pilot could set are held in range or replaced.
  const std::string hostile = fresh +
                              "rpm=7;\nmainRotor=-3;\nwingDive=nan;\nthrustWanted=1e30;\nmoveFlags=-1;\n"
                              "state=42;\npilotHeight=1e38;\npilotSpeed[]={1e30,-1e30,nan};\n";
  Ref<SeaGullAuto> edited(new SeaGullAuto(type_.GetRef()));
  ASSERT_EQ(LoadedGull(*edited, hostile), LSOK);
  EXPECT_EQ(edited->rpm, 1.0f);
  EXPECT_EQ(edited->mainRotor, 0.0f);
  EXPECT_EQ(edited->wingDive, 0.0f);
  EXPECT_EQ(edited->thrustWanted, 10.0f);
  EXPECT_EQ(edited->moveFlags, 15u);
  EXPECT_EQ(edited->state, 0);
  EXPECT_EQ(edited->pilotHeight, 10000.0f);
  EXPECT_EQ(edited->pilotSpeed, Vector3(1000, -1000, 0));
}

}  // namespace

namespace {

// A bird's creation as another machine lays it out: the entity's creation items (no ids, list
// 0, type "Gull", no shape, at the origin, upright, no name, vehicle index -1, no parent), then
// the player, 7.
std::vector<uint8_t> GullCreationBytes() {
  std::vector<uint8_t> b = {0xb5, 0x00, 0x00, 0x00};
  b.insert(b.end(), 29, 0x00);
  b.insert(b.end(), {0x04, 0x00, 'G', 'u', 'l', 'l'});
  // The position, then the three axes of the unit matrix (1.0 is 00 00 80 3f).
  b.insert(b.end(), 14, 0x00);
  for (int axis = 0; axis < 3; axis++) {
    b.insert(b.end(), {0x00, 0x00, 0x80, 0x3f});
    if (axis < 2) b.insert(b.end(), 12, 0x00);
  }
  b.insert(b.end(), {0x00, 0x00, 0xff, 0xff, 0xff, 0xff});
  b.insert(b.end(), 8, 0x00);
  b.insert(b.end(), {0x07, 0x00, 0x00, 0x00});
  return b;
}

TEST_F(SeaGullFixture, TheCreationCarriesThePlayerAndAShortMessageReadsAsNone) {
  const std::vector<uint8_t> bytes = GullCreationBytes();
  Ref<NetworkMessage> message = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(message);
  ASSERT_EQ(message->GetNetworkMessageType(), NMTCreateSeagull);
  auto& create = static_cast<NetworkMessageCreateSeagull&>(*message);
  EXPECT_STREQ(create.type.CStr(), "Gull");
  EXPECT_EQ(create.idVehicle, -1);
  EXPECT_EQ(create.player, 7);
  EXPECT_EQ(gull_->GetNetworkMessageType(NMCCreate), NMTCreateSeagull);
  // The entity's items are the creation's; the transfer takes the bird's own.
  MessageTransferContext receive(message.GetRef(), NMCCreate, false);
  ASSERT_EQ(gull_->TransferMsg(receive), TMOK);
  EXPECT_EQ(gull_->player, 7);
  EXPECT_FALSE(DecodeEntityMessage(bytes.data(), bytes.size() - 1));

  // Sent, the record holds the entity's creation and the player; a new record's player is 0.
  NetworkMessageCreateSeagull sent;
  EXPECT_EQ(sent.player, 0);
  MessageTransferContext send(&sent, NMCCreate, true);
  ASSERT_EQ(gull_->TransferMsg(send), TMOK);
  EXPECT_EQ(sent.player, 7);
}

}  // namespace

// The aiming keys turn the head's wanted heading at 3 x fov / 0.7 rad/s (limited to 2) and the
// head follows at most 2 rad/s; a continuous look adds its half turn at once; a dead bird's head
// goes back to the front.
TEST_F(SeaGullFixture, TheHeadFollowsTheAimAndLookKeysAtTwoRadiansASecond) {
  SeaGullKeys keys;
  keys.aimRight = 0.5f;
  gull_->fieldOfView = 0.7f;
  gull_->HeadLook(keys, 0.1f);
  EXPECT_NEAR(gull_->wantedHeadHeading, -0.15f, 1e-5f);
  EXPECT_NEAR(gull_->headHeading, -0.15f, 1e-5f);
  keys.aimRight = 0.0f;
  keys.lookLeft = 1.0f;
  keys.aimUp = 1.0f;
  gull_->HeadLook(keys, 0.1f);
  // The look's target is far: the head turns 0.2 rad in 0.1 s, and the dive rate is clamped to 2.
  EXPECT_NEAR(gull_->headHeading, 0.05f, 1e-5f);
  EXPECT_NEAR(gull_->wantedHeadDive, 0.2f, 1e-5f);
  EXPECT_NEAR(gull_->headDive, 0.2f, 1e-5f);
  for (int i = 0; i < 40; i++) gull_->HeadLook(keys, 0.1f);
  EXPECT_NEAR(gull_->headHeading, 2.0734513f, 1e-4f);
  EXPECT_NEAR(gull_->headDive, 1.4707963f, 1e-4f);
  gull_->SetDamage(1.0f);
  gull_->HeadLook(keys, 0.1f);
  EXPECT_NEAR(gull_->headHeading, 2.0734513f - 0.2f, 1e-4f);
  EXPECT_NEAR(gull_->headDive, 1.4707963f - 0.2f, 1e-4f);
}

namespace {

// An area of ambient life that only names itself.
class GullArea : public IAmbLifeArea {
public:
  void Fill(const Object*) override {}
  void OnEntityRemoved(const Entity*) override {}
  bool IsInside(const Entity*, const Object*) const override { return true; }
  float RemovalWeight(const Entity*, const Object*) const override { return 0.0f; }
  void Simulate(const Object*, float) override {}
  const RStringCT& GetName() const override { return name_; }
  LSError SerializeName(ParamArchive&) override { return LSOK; }

private:
  RStringCT name_ = RStringCT("gulls");
};

}  // namespace

// A bird an area of ambient life makes is attached: it rises by a random height between the
// type's heights, flies with its wings beating, and heads for a point within `straightDistance`
// nearer the manager's point than itself when one of five draws is.
TEST_F(SeaGullFixture, AnAttachedBirdRisesAndHeadsForAPointNearTheManagers) {
  type_->minHeight = 5.0f;
  type_->straightDistance = 50.0f;
  gull_->aiRandom = &random_;
  gull_->SetLanded();
  EXPECT_FALSE(gull_->IsManaged());
  const Vector3 point(200, 0, 0);
  gull_->AttachToManager(nullptr, point);
  EXPECT_FALSE(gull_->IsManaged());
  const float h = gull_->Position().y - 20.0f;
  EXPECT_GE(h, 5.0f);
  EXPECT_LE(h, 50.0f);
  EXPECT_FLOAT_EQ(gull_->pilotHeight, h);
  EXPECT_FLOAT_EQ(gull_->rpm, 1.0f);
  EXPECT_FLOAT_EQ(gull_->mainRotor, 1.5f);
  ASSERT_TRUE(gull_->HasTarget());
  const Vector3 t = gull_->Target();
  EXPECT_LE(std::fabs(t.x), 50.0f);
  EXPECT_LE(std::fabs(t.z), 50.0f);
  // One of five draws toward +x is all but certain: the target lies on the manager's side.
  EXPECT_GT(t.x, 0.0f);
  EXPECT_GE(t.y, 5.0f);
  EXPECT_LE(t.y, 50.0f);

  Ref<GullArea> area(new GullArea());
  Ref<SeaGullAuto> made(new SeaGullAuto(type_.GetRef()));
  made->aiRandom = &random_;
  made->PlaceAt(Vector3(0, 0, 0));
  made->SetAmbientController(area.GetRef());
  EXPECT_TRUE(made->IsManaged());
  EXPECT_GE(made->Position().y, 5.0f);
  EXPECT_TRUE(made->HasTarget());
}

namespace {

// A network that records the songs announced to the other machines.
class SongNetwork : public INetworkManager {
public:
  SongNetwork() : previous_(SetNetworkManager(this)) {}
  ~SongNetwork() override { SetNetworkManager(previous_); }
  void PlaySound(Entity*, const RStringCT& name, const Vector3&, float, float, float, AbstractWave*) override {
    announced.push_back(name.CStr());
  }
  std::vector<std::string> announced;

private:
  INetworkManager* previous_;
};

SoundPars GullSound(const char* name) {
  SoundPars s;
  s.name = RStringCT(name);
  s.vol = 0.8f;
  s.freq = 1.1f;
  s.distance = 100.0f;
  return s;
}

}  // namespace

// The flying sound starts with the first sound step and follows the bird; the song waits for
// its time (10 s after the bird was made, then 3 .. 33 s apart) and a free bird's is announced;
// a dead attached bird is silent, and unloading lets both waves go.
TEST_F(SeaGullFixture, TheBirdFliesAudiblyAndSingsNowAndThen) {
  SongNetwork network;
  type_->flySound = GullSound("wings.wss");
  type_->singSound = GullSound("song.wss");
  gull_->songRandom = &random_;
  gull_->nextSingTime = now + 10.0f;
  gull_->Sound(false, 0.1f);
  ASSERT_TRUE(gull_->flyWave);
  EXPECT_STREQ(gull_->flyWave->Name().CStr(), "wings.wss");
  EXPECT_FALSE(gull_->singWave);
  gull_->PlaceAt(Vector3(5, 20, 0));
  gull_->Sound(false, 0.1f);
  EXPECT_EQ(gull_->flyWave->Position().x, 5.0f);

  now = now + 10.5f;
  gull_->Sound(false, 0.1f);
  ASSERT_TRUE(gull_->singWave);
  EXPECT_STREQ(gull_->singWave->Name().CStr(), "song.wss");
  EXPECT_EQ(network.announced, std::vector<std::string>{"song.wss"});
  const float wait = gull_->nextSingTime - now;
  EXPECT_GE(wait, 3.0f);
  EXPECT_LT(wait, 33.0f);

  gull_->UnloadSounds();
  EXPECT_FALSE(gull_->flyWave);
  EXPECT_FALSE(gull_->singWave);
  GullRock keeper;
  gull_->manager = &keeper;
  gull_->SetDamage(1.0f);
  gull_->Sound(false, 0.1f);
  EXPECT_FALSE(gull_->flyWave);
}

namespace {

// The world's damping of a sound as the view services answer it, with the source they were
// asked about.
class GullDamping : public ArmedViewServices {
public:
  GullDamping() : previous_(SetArmedViewServices(this)) {}
  ~GullDamping() override { SetArmedViewServices(previous_); }
  void SoundObstruction(const Object* source, bool inside, float& o, float& c) const override {
    asked = source;
    askedInside = inside;
    o = obstruction;
    c = occlusion;
  }
  float obstruction = 1.0f, occlusion = 1.0f;
  mutable const Object* asked = nullptr;
  mutable bool askedInside = true;

private:
  ArmedViewServices* previous_;
};

}  // namespace

// Both the flying sound and the song are damped by the world for the bird, every sound step.
TEST_F(SeaGullFixture, TheWorldDampsTheFlyingSoundAndTheSong) {
  SongNetwork network;
  GullDamping damping;
  damping.obstruction = 0.5f;
  damping.occlusion = 0.25f;
  type_->flySound = GullSound("wings.wss");
  type_->singSound = GullSound("song.wss");
  gull_->songRandom = &random_;
  gull_->nextSingTime = now;
  now = now + 0.5f;
  gull_->Sound(false, 0.1f);
  ASSERT_TRUE(gull_->flyWave);
  ASSERT_TRUE(gull_->singWave);
  EXPECT_EQ(damping.asked, gull_.GetRef());
  EXPECT_FALSE(damping.askedInside);
  for (AbstractWave* wave : {gull_->flyWave.GetRef(), gull_->singWave.GetRef()}) {
    EXPECT_FLOAT_EQ(wave->Obstruction(), 0.5f) << wave->Name().CStr();
    EXPECT_FLOAT_EQ(wave->Occlusion(), 0.25f) << wave->Name().CStr();
  }
  // The listener moves: the next step follows.
  damping.obstruction = 0.1f;
  damping.occlusion = 0.9f;
  gull_->Sound(false, 0.1f);
  for (AbstractWave* wave : {gull_->flyWave.GetRef(), gull_->singWave.GetRef()}) {
    EXPECT_FLOAT_EQ(wave->Obstruction(), 0.1f) << wave->Name().CStr();
    EXPECT_FLOAT_EQ(wave->Occlusion(), 0.9f) << wave->Name().CStr();
  }
}

// A dead player going on as a bird: it appears 20 m over his body (not at the type's usual
// height), flying at that height, in his hands, and carries his player id.
TEST_F(SeaGullFixture, ADeadPlayerGoesOnAsAFlyingBirdInHisHands) {
  gull_->SetLanded();
  EXPECT_FALSE(gull_->GetManual());
  gull_->TakeOverDeadPlayer(Vector3(30, 2, -40), 7);
  EXPECT_EQ(gull_->Position(), Vector3(30, 22, -40));
  EXPECT_TRUE(gull_->GetManual());
  EXPECT_EQ(gull_->player, 7);
  EXPECT_FLOAT_EQ(gull_->pilotHeight, 20.0f);
  EXPECT_FLOAT_EQ(gull_->rpmWanted, 1.0f);
  EXPECT_FLOAT_EQ(gull_->wingState, 0.0f);
}

// The head's turn is what the bird sees along: its view direction in the world, the views that
// follow it while the bird is steered by hand, and the internal camera at the model origin.
TEST_F(SeaGullFixture, TheHandSteeredBirdSeesAlongItsHead) {
  // The body heads along world +x (a quarter turn to the right).
  Matrix3 body;
  body.SetRotationY(-1.5707963f);
  gull_->SetOrientation(body);
  gull_->UpdateRenderVisualState();
  EXPECT_NEAR((gull_->GetViewDirection() - Vector3(1, 0, 0)).Size(), 0.0f, 1e-5f);

  gull_->headHeading = 0.5f;  // to the left of the body
  gull_->headDive = 0.3f;     // and up
  const Vector3 head = gull_->HeadDirection();
  EXPECT_NEAR(head.x, -std::sin(0.5f) * std::cos(0.3f), 1e-5f);
  EXPECT_NEAR(head.y, std::sin(0.3f), 1e-5f);
  EXPECT_NEAR(head.z, std::cos(0.5f) * std::cos(0.3f), 1e-5f);
  // Left of a bird heading +x is world +z.
  const Vector3 world = gull_->GetViewDirection();
  EXPECT_NEAR(world.x, std::cos(0.5f) * std::cos(0.3f), 1e-5f);
  EXPECT_NEAR(world.y, std::sin(0.3f), 1e-5f);
  EXPECT_NEAR(world.z, std::sin(0.5f) * std::cos(0.3f), 1e-5f);

  const Matrix4P camera = gull_->InternalCameraTransform();
  EXPECT_EQ(camera.Position(), Vector3(0, 0, 0));
  EXPECT_NEAR((camera.Orientation().Direction() - head).Size(), 0.0f, 1e-5f);
  EXPECT_NEAR(camera.Orientation().Aside().y, 0.0f, 1e-5f);
  EXPECT_GT(camera.Orientation().Up().y, 0.9f);

  struct Case {
    bool manual, vehicleAim;
    bool detached[4];
  };
  const Case cases[] = {
      {false, false, {true, true, true, true}},
      {true, false, {false, true, false, true}},
      {true, true, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    gull_->SetManual(c.manual);
    gull_->vehicleAimActive = c.vehicleAim;
    for (int type = 0; type < 4; type++) {
      EXPECT_EQ(gull_->IsViewDetached(type), c.detached[type]) << c.manual << c.vehicleAim << " type " << type;
    }
  }
}

#include "audio/sound_scene.hpp"
#include "config/main/main_config.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

// A move set in the main configuration: "default" is not the first move, action 1 ("Flap")
// beats the wings, action 2 ("Dive") names no move.
const char* const kGullMoves = R"(
class GullTestMoves
{
  primaryActionMaps[] = {"GullFly"};
  class ManActions { Glide = ""; Flap = ""; Dive = ""; };
  class Actions
  {
    class GullFly { upDegree = 0; turnSpeed = 0; limitFast = 1; useFastMove = 0; Glide = "default"; Flap = "GullFlap"; Dive = ""; };
  };
  class GullMove { file = ""; actions = "GullFly"; speed = 1; relSpeedMin = 1; relSpeedMax = 1; soundEnabled = 0;
    soundOverride = ""; soundEdge[] = {}; equivalentTo = ""; interpolationSpeed = 6; interpolationRestart = 0;
    walkcycles = 1; terminal = 0; preload = 0; };
  class States
  {
    class GullFlap : GullMove { interpolateTo[] = {"default", 0.1}; };
    class default : GullMove { interpolateTo[] = {"GullFlap", 0.1}; };
  };
};
)";

TEST_F(SeaGullFixture, AMoveSetStartsOnItsDefaultMoveAndTheActionsSwitchIt) {
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), kGullMoves), 0);
  Ref<SeaGullType> type(new SeaGullType("MovingGull"));
  type->moves = "GullTestMoves";
  Ref<LODShape> shape = landscape_test::ModelOf(
      "moving_gull.t3d", {{landscape_test::BoxGeometry({{{-0.5f, 0, -0.5f}, {0.5f, 0.3f, 0.5f}}}), Resolution::kGeometry}});
  static_cast<EntityType*>(type.GetRef())->ShapeLoaded(shape.GetRef());
  ASSERT_TRUE(type->moveSet);
  const MovesTypeBase& set = *type->moveSet;
  const int glide = set.GetMoveIndex("default"), flap = set.GetMoveIndex("GullFlap");
  ASSERT_EQ(flap, 0);
  ASSERT_EQ(glide, 1);

  Ref<SeaGullAuto> bird(new SeaGullAuto(type.GetRef()));
  bird->PlaceAt(Vector3(0, 20, 0));
  // Without a move yet the construction's action 0 has no map to look in; the first step starts
  // on "default", found by name.
  EXPECT_EQ(bird->movesState.GetWantedMove().id, -1);
  const auto moveOf = [&bird]() { return DynCast<SeaGullVisualState>(&bird->CurrentState())->moves.primary.move.id; };
  now = now + 0.05f;
  bird->Simulate(0.05f, 0);
  EXPECT_EQ(moveOf(), glide);

  // Flap: the wanted move, reached through the interpolation.
  bird->SwitchAction(1);
  EXPECT_EQ(bird->movesState.GetWantedMove().id, flap);
  for (int i = 0; i < 20 && moveOf() != flap; i++) {
    now = now + 0.05f;
    bird->Simulate(0.05f, 0);
  }
  EXPECT_EQ(moveOf(), flap);

  // An action that names no move and one outside the map change nothing.
  for (const int action : {2, 7, -1}) {
    bird->SwitchAction(action);
    EXPECT_EQ(bird->movesState.GetWantedMove().id, flap) << action;
  }
  bird->SwitchAction(0);
  EXPECT_EQ(bird->movesState.GetWantedMove().id, glide);

  // A bird of a type without a move set has none to switch.
  gull_->SwitchAction(1);
  EXPECT_EQ(gull_->movesState.GetWantedMove().id, -1);
  bird = nullptr;
  static_cast<EntityType*>(type.GetRef())->ShapeUnloaded(shape.GetRef());
  EXPECT_FALSE(type->moveSet);
  MainConfig().Clear();
}

// What the bird gives for voice over the network.
class VoiceRecorder : public INetworkManager {
public:
  void SetVoiceListener(const Vector3& position, const Vector3& speed) override {
    listeners++;
    listenerAt = position;
    listenerSpeed = speed;
  }
  void SetPlayerVoiceValues(int player, float a, float b, float c) override {
    values.push_back({static_cast<float>(player), a, b, c});
  }
  void SetPlayerVoiceLevels(int player, float a, float level) override {
    levels.push_back({static_cast<float>(player), a, level});
  }
  int listeners = 0;
  Vector3 listenerAt, listenerSpeed;
  std::vector<std::vector<float>> values, levels;
};

class CameraAt : public EntityServices {
public:
  bool CameraPosition(Vector3& position) const override {
    position = Vector3(100, 5, 200);
    return true;
  }
};

TEST_F(SeaGullFixture, TheHandSteeredBirdListensAndAnotherPlayersBirdCarriesHisVoice) {
  CameraAt view;
  EntityServices* previousView = SetEntityServices(&view);
  VoiceRecorder voice;
  INetworkManager* previous = SetNetworkManager(&voice);
  // A bird of no player under AI gives nothing.
  Step(0.05f);
  EXPECT_EQ(voice.listeners, 0);
  EXPECT_TRUE(voice.values.empty());
  EXPECT_TRUE(voice.levels.empty());

  // Another player's bird: (1, 1, 0) and (1, the sound scene's level) for him, each step.
  gull_->player = 7;
  Step(0.05f);
  ASSERT_EQ(voice.values.size(), 1u);
  EXPECT_EQ(voice.values[0], (std::vector<float>{7, 1, 1, 0}));
  ASSERT_EQ(voice.levels.size(), 1u);
  EXPECT_EQ(voice.levels[0], (std::vector<float>{7, 1, GetSoundScene().Accomodation()}));
  EXPECT_EQ(voice.listeners, 0);

  // In this machine's hands the bird is the listener: the camera's place and the bird's speed.
  gull_->SetManual(true);
  gull_->SetSpeed(Vector3(3, 0, 4));
  Step(0.05f);
  EXPECT_EQ(voice.listeners, 1);
  EXPECT_EQ(voice.values.size(), 1u);
  EXPECT_EQ(voice.listenerAt, Vector3(100, 5, 200));
  EXPECT_EQ(voice.listenerSpeed, Vector3(3, 0, 4));
  SetNetworkManager(previous);
  SetEntityServices(previousView);
}

}  // namespace

#include <fstream>
#include <sstream>

#include "config/tree/param_value.hpp"
#include "entity/fsm/fsm_entity.hpp"

namespace {

float GullHorizontalDistance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

// The shipped bird's machine, read from the content's configuration as the bird's type reads its
// "fsm" names: it runs the bird's own functions from the think step, and only for an attached bird.
TEST_F(SeaGullFixture, TheShippedBirdsMachineRunsFromThinkOnlyWhenAttached) {
  // The content folder, three levels above the animation fixtures.
  std::ifstream in(std::string(RTM_FIXTURES_DIR) + "/../../../../content/dta/bin/config.cpp", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string config = text.str();
  const size_t at = config.find("class CfgVehicles");
  ASSERT_NE(at, std::string::npos);
  MainConfig().Clear();
  ClearFSMEntityTypes();
  test_support::RecordingFrameFunctions log;
  ASSERT_EQ(config_test::ParseText(MainConfig(), config.substr(at).c_str()), 0);
  {
    const ParamEntryPtr names = (MainConfig() >> "CfgVehicles" >> "SeaGull")->FindEntry("fsm");
    ASSERT_TRUE(names.NotNull() && names->IsArray());
    ASSERT_EQ(names->GetSize(), 1);
    const RStringCT name = (*names)[0].GetValue();
    gull_->SetFSM(0, new FSMEntity(NewFSMEntityType(name.CStr(), type_->GetFSMFunctionTables())));
  }
  ASSERT_STREQ(gull_->GetFSM(0)->GetStateName(), "resting");
  type_->straightDistance = 1000.0f;
  gull_->aiRandom = &random_;

  // A free bird: the machine is not run, and no random move is made either.
  gull_->Think();
  gull_->Think();
  EXPECT_FALSE(gull_->HasTarget());
  EXPECT_STREQ(gull_->GetFSM(0)->GetStateName(), "resting");

  GullRock keeper;
  gull_->manager = &keeper;
  // Rested at once (no wait yet): the bird flies off to a random point and stays "flying" on
  // its way.
  gull_->Think();
  EXPECT_STREQ(gull_->GetFSM(0)->GetStateName(), "flying");
  ASSERT_TRUE(gull_->HasTarget());
  const Vector3 target = gull_->Target();
  EXPECT_GT(GullHorizontalDistance(gull_->Position(), target), 10.0f * type_->stopDistance);
  gull_->Think();
  EXPECT_STREQ(gull_->GetFSM(0)->GetStateName(), "flying");
  // Arrived: "moveCompleted" takes it to "resting" with a wait of 2 .. 6 s, where it stops.
  gull_->PlaceAt(target);
  gull_->Think();
  EXPECT_STREQ(gull_->GetFSM(0)->GetStateName(), "resting");
  EXPECT_GE(gull_->waitUntil - now, 2.0f);
  EXPECT_LE(gull_->waitUntil - now, 6.0f);
  gull_->Think();
  EXPECT_STREQ(gull_->GetFSM(0)->GetStateName(), "resting");
  EXPECT_LT(GullHorizontalDistance(gull_->Target(), gull_->Position()), 1e-3f);
  // Rested: on to a new point.
  now = gull_->waitUntil + 0.1f;
  gull_->Think();
  EXPECT_STREQ(gull_->GetFSM(0)->GetStateName(), "flying");
  EXPECT_GT(GullHorizontalDistance(gull_->Target(), target), 10.0f * type_->stopDistance);
  EXPECT_FALSE(log.AnyContains("Unknown FSMEntity"));
  gull_->SetFSM(0, nullptr);
  ClearFSMEntityTypes();
  MainConfig().Clear();
}
