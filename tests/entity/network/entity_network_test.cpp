// An entity's network messages: the receipt rules of position updates, the update and damage
// items, attached children in parent coordinates, creation from a message, the error
// estimates and the smoothing of a received state.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "entity/entity.hpp"
#include "entity/network/replication_services.hpp"
#include "model/lod_shape.hpp"
#include "net/messages/entity_message_records.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// The world and session as a remote entity sees them: in game unless told otherwise; makes
// plain entities of the named type and records what the creation asks for.
class FakeWorld : public ReplicationServices {
public:
  // Installs itself as the current services and keeps what was there, so the destructor can put it
  // back. Each test declares its world first: locals are destroyed in reverse order, so the
  // entities declared later go while this object is still installed.
  FakeWorld() : previous_(SetReplicationServices(this)) {}
  ~FakeWorld() override { SetReplicationServices(previous_); }
  Entity* CreateNonAIVehicleWithID(const char* type, const char* shape) override {
    shapes.push_back(shape);
    // The AI flag is set on the type before the entity is built from it. The result is returned as
    // a plain pointer, and the reference in made keeps the entity alive until the caller takes its
    // own.
    Ref<EntityType> t(new EntityType(type));
    t->SetAIType(aiTypes);
    made = new Entity(t);
    return made;
  }
  bool AddByListType(Entity* entity, int listType) override {
    lists.push_back(listType);
    return true;
  }
  // Keeps only whether an entity came with the index. A null entity is recorded as false, which is
  // how the refusal tests tell a table that was merely grown from one that stored something.
  void SetMissionVehicle(int index, Entity* entity) override { vehicles.emplace_back(index, entity != nullptr); }
  void SetScriptVariable(const char* name, Entity* entity) override { variables.push_back(name); }
  int GetClientState() const override { return clientState; }

  // 10 counts as in game; the NotInGame case uses 9 to get the other branch.
  int clientState = 10;
  // Goes into the type of each entity made here. With false, a create message carrying a vehicle
  // index meets the "NonAI vehicle where AI expected" path.
  bool aiTypes = false;
  Ref<Entity> made;
  std::vector<std::string> shapes;
  std::vector<int> lists;
  std::vector<std::pair<int, bool>> vehicles;  // index, whether an entity was stored
  std::vector<std::string> variables;

private:
  ReplicationServices* previous_;
};

// A remote vehicle with an engine that stops by itself.
class RemoteVehicle : public Entity {
public:
  // Starts out moving, so a received position normally leads to a correction record instead of a
  // direct placement. Tests that want the stopped rules clear moving themselves.
  RemoteVehicle() : Entity(new EntityType("Car")) {
    SetLocal(false);
    SetNetworkTimeStamp(1000000000);  // not out of date
  }
  bool HasEngineState() const override { return true; }
  bool IsMoving() const override { return moving; }
  // Sets the same flag that IsMoving reports, so a test can clear it and see whether a receipt
  // woke the vehicle.
  void MarkMoving() override { moving = true; }
  void StartAnimator() override { animatorStarts++; }
  bool moving = true;
  int animatorStarts = 0;
};

// The last context argument is the direction: false copies the record into the entity, true in
// Send fills the record from it. Both hand back the transfer result, TMOK on success, and the
// caller has to check it.
int Receive(Entity& e, NetworkMessage& message, int messageClass) {
  MessageTransferContext context(&message, messageClass, false);
  return e.TransferMsg(context);
}

int Send(Entity& e, NetworkMessage& message, int messageClass) {
  MessageTransferContext context(&message, messageClass, true);
  return e.TransferMsg(context);
}

// Orientation, angular velocity and time keep the record's own defaults; tests that need others
// set them on the result.
NetworkMessageUpdatePositionVehicle PositionAt(const Vector3& p, const Vector3& speed, int prec = 0) {
  NetworkMessageUpdatePositionVehicle m;
  m.position = p;
  m.speed = speed;
  m.prec = prec;
  return m;
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(EntityPositionReceipt, TheResetFlagSetsTheImportanceAndPlacesDirectly) {
  FakeWorld world;
  Ref<RemoteVehicle> v(new RemoteVehicle());
  // 0x42 is 0x40 plus 2: the 2 comes back as the precision level, and the remaining bit is the
  // reset flag. The vehicle is moving, in game and sent a speed of 5, which without the flag would
  // leave a correction record, so the null record below is the flag's doing.
  NetworkMessageUpdatePositionVehicle m = PositionAt(Vector3(50, 0, 0), Vector3(5, 0, 0), 0x42);
  ASSERT_EQ(Receive(*v, m, NMCUpdatePosition), TMOK);
  EXPECT_EQ(v->GetPrecisionLevel(), 2);
  EXPECT_EQ(v->Position(), Vector3(50, 0, 0));
  EXPECT_EQ(v->GetRemoteCorrection(), nullptr);
}

struct PlacementCase {
  const char* name;
  bool moving;
  float speed2;
  int clientState;
  bool corrected;
  float angular2 = 0.005f;
};

class EntityPositionPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(EntityPositionPlacement, PlacesDirectlyOrKeepsACorrection) {
  const PlacementCase c = GetParam();
  FakeWorld world;
  world.clientState = c.clientState;
  Ref<RemoteVehicle> v(new RemoteVehicle());
  v->moving = c.moving;
  const float s = std::sqrt(c.speed2);
  NetworkMessageUpdatePositionVehicle m = PositionAt(Vector3(3, -0.5f, 0), Vector3(s, 0, 0));
  m.angVelocity = Vector3(0, std::sqrt(c.angular2), 0);
  ASSERT_EQ(Receive(*v, m, NMCUpdatePosition), TMOK);
  EXPECT_EQ(v->GetRemoteCorrection() != nullptr, c.corrected);
  // A corrected vehicle stays at the origin where it was built, because the receipt only records
  // the error and later steps close it. A direct placement shows the received position at once.
  EXPECT_EQ(v->Position(), c.corrected ? Vector3() : Vector3(3, -0.5f, 0));
}

// The first case is placed directly because it is stopped, slow in both senses and in game. The
// next three each change one of the first three conditions, and that alone brings the correction.
// NotInGame would be corrected for its motion, but client state 9 overrides that. The name also
// becomes part of the test name, so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, EntityPositionPlacement,
                         ::testing::Values(PlacementCase{"StoppedAndSlow", false, 0.005f, 10, false},
                                           PlacementCase{"StoppedButFaster", false, 0.02f, 10, true},
                                           PlacementCase{"StoppedButTurning", false, 0.005f, 10, true, 0.02f},
                                           PlacementCase{"MovingAndSlow", true, 0.005f, 10, true},
                                           PlacementCase{"NotInGame", true, 1.0f, 9, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EntityPositionReceipt, TheCorrectionAddsThePositionErrorLimitedToOneMetrePerAxis) {
  FakeWorld world;
  Ref<RemoteVehicle> v(new RemoteVehicle());
  v->SetSpeed(Vector3(1, 0, 0));
  // Stopped, but the received speed of 2 is well over the slow limit, so the receipt still keeps a
  // correction and has to mark the vehicle moving.
  v->moving = false;
  NetworkMessageUpdatePositionVehicle m = PositionAt(Vector3(3, -0.5f, 0), Vector3(2, 0, 0));
  ASSERT_EQ(Receive(*v, m, NMCUpdatePosition), TMOK);
  const Entity::RemoteCorrection* rc = v->GetRemoteCorrection();
  ASSERT_NE(rc, nullptr);
  ExpectNear(rc->positionError, Vector3(3, -0.5f, 0));
  // Received minus own speed, plus the position error cut to 1 on each axis: x is (2 - 1) + 1, as
  // the error of 3 is cut, and y is 0 - 0.5, as -0.5 is within the limit. The positionError above
  // stays uncut.
  ExpectNear(rc->speedCorrection, Vector3(1 + 1, -0.5f, 0));
  EXPECT_TRUE(v->moving);  // marked moving again
  // An out-of-date entity without a correction is placed directly.
  Ref<RemoteVehicle> stale(new RemoteVehicle());
  // Time stamp 0 replaces the far-off one from the constructor, which makes the entity out of
  // date. The message is the same one that led to a correction above.
  stale->SetNetworkTimeStamp(0);
  ASSERT_EQ(Receive(*stale, m, NMCUpdatePosition), TMOK);
  EXPECT_EQ(stale->GetRemoteCorrection(), nullptr);
  EXPECT_EQ(stale->Position(), Vector3(3, -0.5f, 0));
}

TEST(EntityPositionReceipt, ValuesThatAreNoNumbersAreRefused) {
  FakeWorld world;
  test_support::RecordingFrameFunctions log;
  Ref<RemoteVehicle> v(new RemoteVehicle());
  NetworkMessageUpdatePositionVehicle m = PositionAt(Vector3(NAN, 0, 0), Vector3());
  // The receipt must fail as a whole: the position stays at the origin and the reason is logged,
  // so the recorder has to exist before this call.
  EXPECT_NE(Receive(*v, m, NMCUpdatePosition), TMOK);
  EXPECT_EQ(v->Position(), Vector3());
  EXPECT_TRUE(log.AnyContains("no numbers"));
}

TEST(EntityAttachedMessages, ChildrenTravelInTheirParentsCoordinates) {
  FakeWorld world;
  Ref<Entity> parent(new Entity(new EntityType("Truck"))), child(new Entity(new EntityType("Crate")));
  parent->SetPosition(Vector3(100, 0, 0));
  child->AttachTo(parent, Vector3(0, 1, -2));
  // Brings the child's world position in line with its parent, (100, 1, -2) here, before sending.
  // The message must then carry (0, 1, -2), showing that the parent's 100 was taken out again.
  child->UpdateAttachedPosition(0.0f);
  NetworkMessageUpdatePositionVehicle sent;
  ASSERT_EQ(Send(*child, sent, NMCUpdatePosition), TMOK);
  EXPECT_EQ(sent.position, Vector3(0, 1, -2));
  EXPECT_EQ(sent.orientation, M3Identity);
  // The child's world position has not moved: its position error is 0 in parent space.
  EXPECT_NEAR(child->CalculateError(NMCUpdatePosition, sent, sent.time), 0.0f, 1e-6f);

  Ref<RemoteVehicle> remoteParent(new RemoteVehicle()), remoteChild(new RemoteVehicle());
  // Attached without an offset, so the (0, 1, -2) expected below can only have come from the
  // message.
  remoteChild->AttachTo(remoteParent);
  Matrix3 turned;
  turned.SetRotationY(0.3f);
  sent.orientation = turned;
  ASSERT_EQ(Receive(*remoteChild, sent, NMCUpdatePosition), TMOK);
  EXPECT_EQ(remoteChild->GetAttachedOffset(), Vector3(0, 1, -2));
  EXPECT_EQ(remoteChild->GetAttachOrientation(), turned);
  // The vehicle counts as moving and in game, yet an attached child gets no correction record: the
  // received values go straight into its offset and attach orientation.
  EXPECT_EQ(remoteChild->GetRemoteCorrection(), nullptr);
}

TEST(EntityUpdateMessages, AnimationsAndHitsReachTheCommonIndices) {
  FakeWorld world;
  Ref<EntityType> type(new EntityType("Car"));
  type->AddHitPoint("engine", 1.0f, 0);
  type->AddHitPoint("wheel", 1.0f, 0);
  Ref<Entity> owner(new Entity(type));
  owner->CurrentState().SourceValues().Resize(3);
  owner->CurrentState().SourceValues()[1].phaseWanted = 0.5f;
  // Only index 1 is given a value, in the animations and in the hits, so a shifted index would
  // show on the receiving side.
  owner->SetHit(nullptr, 1, 0.25f, false);
  NetworkMessageUpdateVehicle update;
  NetworkMessageUpdateDamageVehicle damage;
  ASSERT_EQ(Send(*owner, update, NMCUpdateGeneric), TMOK);
  ASSERT_EQ(Send(*owner, damage, NMCUpdateDamage), TMOK);
  ASSERT_EQ(update.animations.Size(), 3);
  EXPECT_EQ(update.animations[1], 0.5f);
  ASSERT_EQ(damage.hit.Size(), 2);

  Ref<RemoteVehicle> copy(new RemoteVehicle());
  copy->CurrentState().SourceValues().Resize(4);
  // 0.9 differs from every value sent, so an entry still holding it was not touched.
  for (auto& value : copy->CurrentState().SourceValues()) value.phaseWanted = 0.9f;
  update.animations.Resize(2);  // shorter than the copy's list
  ASSERT_EQ(Receive(*copy, update, NMCUpdateGeneric), TMOK);
  // The message has two phases and the copy has four. Indices 0 and 1 take 0 and 0.5, index 2
  // keeps 0.9, and the animator starts twice, matching the two entries taken over.
  EXPECT_EQ(copy->CurrentState().SourceValues()[0].phaseWanted, 0.0f);
  EXPECT_EQ(copy->CurrentState().SourceValues()[1].phaseWanted, 0.5f);
  EXPECT_EQ(copy->CurrentState().SourceValues()[2].phaseWanted, 0.9f);
  EXPECT_EQ(copy->animatorStarts, 2);

  // Built from the same type as the owner, so both have the engine and wheel hit points and index
  // 1 means the same on each side.
  Ref<Entity> damaged(new Entity(type));
  ASSERT_EQ(Receive(*damaged, damage, NMCUpdateDamage), TMOK);
  EXPECT_EQ(damaged->GetHitDamageRaw(1), 0.25f);
  // The wrong record for the class is refused.
  EXPECT_NE(Receive(*damaged, update, NMCUpdateDamage), TMOK);
}

TEST(EntityCreateMessage, MakesAListedRemoteCopy) {
  FakeWorld world;
  // Needed for the vehicle table: only with an AI type does index 5 store the entity, which the
  // pair {5, true} below shows.
  world.aiTypes = true;
  NetworkMessageCreateVehicle m;
  m.objectCreator = 3;
  m.objectId = 17;
  m.list = 2;
  m.type = RStringCT("Truck");
  // The leading backslash is dropped before the shape is asked for, so the world sees
  // data\truck.p3d.
  m.shape = RStringCT("\\data\\truck.p3d");
  m.position = Vector3(10, 2, 30);
  m.name = RStringCT("truck1");
  m.idVehicle = 5;
  // The context is built by hand because CreateFromMessage is called without an entity; Receive
  // needs one to exist.
  MessageTransferContext context(&m, NMCCreate, false);
  Ref<Entity> e = Entity::CreateFromMessage(context);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(world.shapes, std::vector<std::string>{"data\\truck.p3d"});
  EXPECT_EQ(world.lists, std::vector<int>{2});
  EXPECT_EQ(world.vehicles, (std::vector<std::pair<int, bool>>{{5, true}}));
  EXPECT_EQ(world.variables, std::vector<std::string>{"truck1"});
  EXPECT_EQ(e->Position(), Vector3(10, 2, 30));
  EXPECT_EQ(e->GetNetworkId(), (NetworkId{3, 17}));
  EXPECT_FALSE(e->IsLocal());
  EXPECT_STREQ(e->GetVarName().CStr(), "truck1");
}

// created separates a message refused outright from one that still makes an entity but loses the
// offending part. shapeAsked is null where the shape is not checked, and an empty string where
// creation must have asked for no model.
struct RefusedCase {
  const char* name;
  int list;
  const char* shape;
  int idVehicle;
  bool created;
  const char* logged;
  const char* shapeAsked;
  int tableGrownTo = -1;  // the vehicle-table index grown to without storing, or -1
};

class EntityCreateRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(EntityCreateRefusal, ReportsWhatAPeerMayNotAskFor) {
  const RefusedCase c = GetParam();
  FakeWorld world;
  test_support::RecordingFrameFunctions log;
  NetworkMessageCreateVehicle m;
  m.list = c.list;
  m.type = RStringCT("Crate");
  m.shape = RStringCT(c.shape);
  m.idVehicle = c.idVehicle;
  MessageTransferContext context(&m, NMCCreate, false);
  Ref<Entity> e = Entity::CreateFromMessage(context);
  EXPECT_EQ(e != nullptr, c.created);
  EXPECT_TRUE(log.AnyContains(c.logged)) << c.logged;
  if (c.shapeAsked) { EXPECT_EQ(world.shapes, std::vector<std::string>{c.shapeAsked}); }
  // Without a growth index the vehicle table must not have been touched at all. Otherwise exactly
  // one call is expected, with that index and a null entity.
  if (c.tableGrownTo < 0) {
    EXPECT_TRUE(world.vehicles.empty());
  } else {
    EXPECT_EQ(world.vehicles, (std::vector<std::pair<int, bool>>{{c.tableGrownTo, false}}));
  }
}

// Only the bad list type stops creation. A model path that climbs with ".." or names a drive is
// replaced by an empty shape, and the entity is still made. A vehicle index from 4096 up leaves
// the table alone, while 3 and 4095 are in range but belong to a type that is not AI, so the slot
// is reached with null.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntityCreateRefusal,
    ::testing::Values(RefusedCase{"BadList", 7, "", -1, false, "Bad list type", nullptr},
                      RefusedCase{"ModelOutsideTheBanks", 0, "..\\..\\etc\\passwd", -1, true, "refused", ""},
                      RefusedCase{"AbsoluteModel", 0, "c:\\x.p3d", -1, true, "refused", ""},
                      RefusedCase{"VehicleIndexTooLarge", 0, "", 1 << 30, true, "out of range", ""},
                      // The table holds indices 0 to 4095.
                      RefusedCase{"VehicleIndexAtTheCap", 0, "", 4096, true, "Vehicle index 4096 of", ""},
                      RefusedCase{"VehicleIndexBelowTheCap", 0, "", 4095, true, "NonAI vehicle where AI expected", "",
                                  4095},
                      RefusedCase{"NonAIInVehicleTable", 0, "", 3, true, "NonAI vehicle where AI expected", "", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntityErrorEstimates, WeighAgeMotionAnimationsAndDamage) {
  AutoArray<float> two, one;
  two.Add(0.5f);
  two.Add(1.0f);
  one.Add(0.5f);
  // The shared element differs by 0, and the one without a partner counts in full: 0 + 1.0.
  EXPECT_EQ(ArrayDifference(two, one), 1.0f);
  Ref<EntityType> type(new EntityType("Car"));
  type->AddHitPoint("engine", 1.0f, 0);
  Ref<Entity> e(new Entity(type));
  e->SetPrecisionLevel(0);
  NetworkMessageUpdatePositionVehicle position;
  ASSERT_EQ(Send(*e, position, NMCUpdatePosition), TMOK);
  // Times are in milliseconds: 5000 against 6000 is one second of age, worth 0.005. The later
  // position checks use 5000 for both, which removes the age term.
  position.time = 5000;
  // A second later without moving: the age term alone.
  EXPECT_FLOAT_EQ(e->CalculateError(NMCUpdatePosition, position, 6000), 0.005f);
  e->SetPosition(Vector3(0, 0, 2));
  // Two metres of movement give 2 at precision level 0. The message was sent at that level, and
  // raising the entity to level 1 afterwards lifts the same distance to 12.
  EXPECT_FLOAT_EQ(e->CalculateError(NMCUpdatePosition, position, 5000), 2.0f);
  e->SetPrecisionLevel(1);
  EXPECT_FLOAT_EQ(e->CalculateError(NMCUpdatePosition, position, 5000), 12.0f);

  // A changed side travels at once; animation phases weigh 10 per unit.
  NetworkMessageUpdateVehicle update;
  // Sized before the send, so the message carries one phase to compare with. Each check below
  // keeps the changes before it: 0.002 for one second of age, 10000 more for the side, then 0.5 *
  // 10 = 5 for the phase.
  e->CurrentState().SourceValues().Resize(1);
  ASSERT_EQ(Send(*e, update, NMCUpdateGeneric), TMOK);
  update.time = 0;
  EXPECT_FLOAT_EQ(e->CalculateError(NMCUpdateGeneric, update, 1000), 0.002f);
  e->SetTargetSide(e->GetTargetSide() + 1);
  EXPECT_FLOAT_EQ(e->CalculateError(NMCUpdateGeneric, update, 1000), 10000.002f);
  e->CurrentState().SourceValues()[0].phaseWanted = 0.5f;
  EXPECT_FLOAT_EQ(e->CalculateError(NMCUpdateGeneric, update, 1000), 10005.002f);

  NetworkMessageUpdateDamageVehicle damage;
  ASSERT_EQ(Send(*e, damage, NMCUpdateDamage), TMOK);
  damage.time = 0;
  e->SetTotalDamage(0.05f);
  EXPECT_NEAR(e->CalculateError(NMCUpdateDamage, damage, 2000), 0.504f, 1e-5f);
  e->SetHit(nullptr, 0, 0.5f, false);
  // The hit of 0.5 adds 5000 to the 0.504 before it. The tolerance is wider because floats near
  // 5000 lie about 0.0005 apart, so 1e-5 could not be met.
  EXPECT_NEAR(e->CalculateError(NMCUpdateDamage, damage, 2000), 5000.504f, 1e-2f);
}

// A remote entity with a correction record from the given received state.
Ref<RemoteVehicle> Corrected(const Vector3& received, const Vector3& speed = Vector3()) {
  // Needs a FakeWorld alive in the caller, since the correction depends on its in-game state. The
  // new vehicle counts as moving, so even a received speed of zero leaves a record.
  Ref<RemoteVehicle> v(new RemoteVehicle());
  NetworkMessageUpdatePositionVehicle m = PositionAt(received, speed);
  // EXPECT is used here because the ASSERT macros return without a value and cannot stand in a
  // function that returns one.
  EXPECT_EQ(Receive(*v, m, NMCUpdatePosition), TMOK);
  EXPECT_NE(v->GetRemoteCorrection(), nullptr);
  return v;
}

TEST(RemoteSmoothing, ClosesSmallErrorsAtTheStepRateAndJumpsOverLargeOnes) {
  FakeWorld world;
  Ref<RemoteVehicle> near = Corrected(Vector3(5, 0, 0));
  near->ApplyRemoteCorrection(0.1f);
  // The rate is 1 per second for a copy at rest: 5 * 0.1 = 0.5 is moved and the same amount leaves
  // the recorded error, so 4.5 remains.
  ExpectNear(near->Position(), Vector3(0.5f, 0, 0));
  ASSERT_NE(near->GetRemoteCorrection(), nullptr);
  ExpectNear(near->GetRemoteCorrection()->positionError, Vector3(4.5f, 0, 0));

  Ref<RemoteVehicle> far = Corrected(Vector3(15, 0, 0));
  far->ApplyRemoteCorrection(0.1f);
  // An error of 15 is over the limit for gradual closing, so the whole distance is covered in one
  // step. The record stays, with its position error at zero, as a speed correction may still be
  // left in it.
  ExpectNear(far->Position(), Vector3(15, 0, 0));
  ASSERT_NE(far->GetRemoteCorrection(), nullptr);
  EXPECT_EQ(far->GetRemoteCorrection()->positionError, Vector3());
}

TEST(RemoteSmoothing, EachSimulationStepOfTheEntitySmoothsOnce) {
  FakeWorld world;
  Ref<RemoteVehicle> v = Corrected(Vector3(5, 0, 0));
  v->SimulateStep(0.1f, 0);
  // Smoothing twice in one step would give about 0.95 instead of 0.5.
  ExpectNear(v->Position(), Vector3(0.5f, 0, 0));
  // The first step gave the copy speed (0.49033 m/s), which widens the next step's rate.
  v->SimulateStep(0.1f, 0);
  // The 4.5 left over closes at 1 + 0.33 * 0.49033 * 0.1, about 1.016 per second, so about 0.457
  // is added and the copy reaches about 0.957.
  ExpectNear(v->Position(), Vector3(0.5f + 4.5f * 0.1f * (1.0f + 0.33f * 0.49033f * 0.1f), 0, 0));
}

TEST(RemoteSmoothing, SpeedCorrectionIsLimitedToHalfOfGravityPerSecond) {
  FakeWorld world;
  // The received position equals the copy's own, so no position error is mixed into the speed
  // correction and it is exactly 10 on y.
  Ref<RemoteVehicle> v = Corrected(Vector3(), Vector3(0, 10, 0));
  v->ApplyRemoteCorrection(0.1f);
  // Half of gravity is 4.9033 per second, so a step of 0.1 may add 0.49033. The record gives up
  // the same amount and keeps 9.50967 for later steps.
  ExpectNear(v->Speed(), Vector3(0, 0.49033f, 0));
  ExpectNear(v->GetRemoteCorrection()->speedCorrection, Vector3(0, 10 - 0.49033f, 0), 1e-4f);
}

TEST(RemoteSmoothing, OrientationTurnsAtTheTypesRate) {
  FakeWorld world;
  Ref<RemoteVehicle> v(new RemoteVehicle());
  NetworkMessageUpdatePositionVehicle m = PositionAt(Vector3(), Vector3());
  m.orientation.SetRotationY(1.0f);
  ASSERT_EQ(Receive(*v, m, NMCUpdatePosition), TMOK);
  // Copied by value, because the step below changes the record's matrix in place.
  const Matrix3 before = v->GetRemoteCorrection()->orientationDifference;
  // The root of the mean squared length of the three axes gives one number for how far the copy is
  // from the received orientation.
  const auto size = [](const Matrix3& d) {
    return std::sqrt((d.Aside().SquareSize() + d.Up().SquareSize() + d.Direction().SquareSize()) / 3.0f);
  };
  v->ApplyRemoteCorrection(0.1f);
  // A vehicle closes 0.4 per second of the difference's mean axis length.
  EXPECT_NEAR(size(before) - size(v->GetRemoteCorrection()->orientationDifference), 0.04f, 1e-4f);
  // Turned part of the way, toward the received direction.
  EXPECT_GT(v->Orientation().Direction().x * m.orientation.Direction().x, 0.0f);
  EXPECT_LT(std::fabs(v->Orientation().Direction().x), std::fabs(m.orientation.Direction().x));
  // Adding part of a difference to a rotation matrix changes the length of its axes; the direction
  // has to come out at length 1 all the same.
  EXPECT_NEAR(v->Orientation().Direction().Size(), 1.0f, 1e-5f);
}

TEST(RemoteSmoothing, AngularMotionTurnsTheModelInertiaByTheOrientationAndItsTranspose) {
  Ref<LODShape> model(new LODShape("", 1.0f, "", 1.0f));
  Matrix3 inertia, inverse;
  // The three values differ, so swapped axes would change the result.
  inertia.SetDiagonal(1, 2, 4);
  inverse.SetDiagonal(1, 0.5f, 0.25f);
  model->SetInertia(inertia, inverse);
  Ref<Entity> e(new Entity(new EntityType("Crate"), model));
  // A scaled and turned frame (a scaled rotation is no inverse of its transpose).
  const float c = std::cos(0.5f) * 2, s = std::sin(0.5f) * 2;
  const Matrix3 r(Vector3(c, 0, s), Vector3(0, 2, 0), Vector3(-s, 0, c));
  e->SetAngularMotion(Vector3(0, 0, 1), r);
  EXPECT_EQ(e->AngularVelocity(), Vector3(0, 0, 1));
  // R * diag(d) * R^T, element (i, j) = sum over k of R(i, k) d(k) R(j, k).
  const float d[3] = {1, 2, 4}, id[3] = {1, 0.5f, 0.25f};
  // The frame's scale of 2 makes the transpose visible: element (1, 1) is 2 * 2 * 2 = 8 for the
  // inertia and 2 * 0.5 * 2 = 2 for its inverse. With the true inverse of r in place of the
  // transpose, the first would be 2.
  for (int i = 0; i < 3; i++) {
    float momentum = 0;
    for (int j = 0; j < 3; j++) {
      float m = 0, mi = 0;
      for (int k = 0; k < 3; k++) {
        m += r.Get(i, k) * d[k] * r.Get(j, k);
        mi += r.Get(i, k) * id[k] * r.Get(j, k);
      }
      EXPECT_NEAR(e->InvInertiaWorld().Get(i, j), mi, 1e-5f) << i << j;
      // The angular velocity is (0, 0, 1), so inertia times velocity is just the third column, and
      // element (i, 2) is the momentum on axis i.
      if (j == 2) momentum = m;
    }
    EXPECT_NEAR(e->AngularMomentum()[i], momentum, 1e-5f) << i;
  }
}

TEST(RemoteSmoothing, ALocalEntityOrOneInContactSnapsAndDropsTheRecord) {
  FakeWorld world;
  Ref<RemoteVehicle> local = Corrected(Vector3(5, 0, 0), Vector3(1, 0, 0));
  // Made local only after the receipt, so the record exists and the step must resolve it: position
  // and speed jump to the received values in full, without the step rate or the gravity limit.
  local->SetLocal(true);
  local->ApplyRemoteCorrection(0.1f);
  EXPECT_EQ(local->Position(), Vector3(5, 0, 0));
  EXPECT_EQ(local->Speed(), Vector3(1, 0, 0));
  EXPECT_EQ(local->GetRemoteCorrection(), nullptr);

  Ref<RemoteVehicle> touching = Corrected(Vector3(5, 0, 0));
  // Still remote, with the same error of 5 that is closed gradually elsewhere; the contact alone
  // causes the jump and the loss of the record.
  touching->SetObjectContact(1);
  touching->ApplyRemoteCorrection(0.1f);
  EXPECT_EQ(touching->Position(), Vector3(5, 0, 0));
  EXPECT_EQ(touching->GetRemoteCorrection(), nullptr);
}

}  // namespace
