// Objects: identity and kind from the model, debug names, network ids, the packing of landscape
// object ids, and the requests a plain object refuses.

#include <gtest/gtest.h>

#include <memory>

#include "../config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "entity/object.hpp"
#include "entity/object_subclasses.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/shape.hpp"
#include "tests/entity/slope_surface.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

struct IdCase {
  int column, row, index;
};

// Instantiated cases run under the name Cells/ObjectIdPacking, so the plain TEST further down can
// use the same suite name without a clash.
class ObjectIdPacking : public ::testing::TestWithParam<IdCase> {};

TEST_P(ObjectIdPacking, StaticIdsRoundTripTheirCellAndSlot) {
  const IdCase c = GetParam();
  const ObjectId id = ObjectId::Static(c.column, c.row, c.index);
  EXPECT_TRUE(id.IsStatic());
  EXPECT_EQ(id.CellColumn(), c.column);
  EXPECT_EQ(id.CellRow(), c.row);
  EXPECT_EQ(id.IndexInCell(), c.index);
}

// The values sit at the edges of the fields: 1023 fills ten bits and 2047 eleven. With all three
// at their maximum every bit of the id is set, and the value is -1. A full field beside zeros, as
// in {1, 0, 2047} and {0, 1023, 0}, shows a field that spills into its neighbour.
INSTANTIATE_TEST_SUITE_P(Cells, ObjectIdPacking,
                         ::testing::Values(IdCase{0, 0, 0}, IdCase{7, 5, 3}, IdCase{1023, 1023, 2047}, IdCase{1, 0, 2047},
                                           IdCase{0, 1023, 0}, IdCase{512, 1, 1024}));

TEST(ObjectIdPacking, BitsFollowTheLayout) {
  // Bit 31, row 5 in bits 21..30, column 7 in bits 11..20, slot 3 in bits 0..10.
  const uint32_t bits = 0x80000000u | (5u << 21) | (7u << 11) | 3u;
  // The bits come to 0x80A03803, a negative number once cast. They are put together unsigned
  // because bit 31 is the sign bit of the stored value.
  EXPECT_EQ(ObjectId::Static(7, 5, 3).Value(), static_cast<int32_t>(bits));
  const ObjectId decoded(static_cast<int32_t>(bits));
  EXPECT_EQ(decoded.CellColumn(), 7);
  EXPECT_EQ(decoded.CellRow(), 5);
  EXPECT_EQ(decoded.IndexInCell(), 3);
  // Without bit 31 an id is not static, however small its value.
  EXPECT_FALSE(ObjectId(12).IsStatic());
}

TEST(Object, WithoutAModelIsTemporaryWithNeutralMass) {
  Ref<Object> o(new Object());
  EXPECT_EQ(o->GetKind(), KindTemporary);
  EXPECT_EQ(o->GetDestructionKind(), DestructNo);
  EXPECT_EQ(o->GetMass(), 0.0f);
  // Mass 0 goes with inverse mass 1, so the two are not reciprocals here and neither may be worked
  // out from the other.
  EXPECT_EQ(o->GetInvMass(), 1.0f);
  EXPECT_STREQ(o->GetDebugName().CStr(), "NOID <no shape>");
  // Setting the number replaces the NOID text, so the debug name is built from the current number.
  o->SetObjectNumber(4);
  EXPECT_STREQ(o->GetDebugName().CStr(), "4: <no shape>");
  EXPECT_TRUE(o->IsStatic());
}

struct DestructionCase {
  const char* property;
  float mass;
  int kind;
};

class ObjectDestruction : public ::testing::TestWithParam<DestructionCase> {};

// The kind is settled when the object is made from the model's property text and mass; the test
// sets nothing afterwards.
TEST_P(ObjectDestruction, PrimaryObjectsTakeTheirModelsDestructionKind) {
  const DestructionCase c = GetParam();
  Ref<LODShape> shape(new LODShape("data\\house.t3d", c.mass, c.property));
  Ref<Object> o(new Object(shape, 2, ObjectId::Static(1, 1, 1), true));
  EXPECT_EQ(o->GetKind(), KindPrimary);
  EXPECT_EQ(o->GetDestructionKind(), c.kind) << c.property << " " << c.mass;
}

// A recognised property wins over the mass: "No" at 50000 and "tree" at 90000 ignore it, and
// "WRECK" shows that case does not matter. Otherwise the mass decides: 10000 and above is a
// building, 9999 a tree. An unknown word such as "rubble" falls back to the mass too.
INSTANTIATE_TEST_SUITE_P(Properties, ObjectDestruction,
                         ::testing::Values(DestructionCase{"", 10000.0f, DestructBuilding},
                                           DestructionCase{"", 9999.0f, DestructTree},
                                           DestructionCase{"No", 50000.0f, DestructNo},
                                           DestructionCase{"engine", 1.0f, DestructEngine},
                                           DestructionCase{"WRECK", 1.0f, DestructWreck},
                                           DestructionCase{"tent", 1.0f, DestructTent},
                                           DestructionCase{"tree", 90000.0f, DestructTree},
                                           DestructionCase{"rubble", 20000.0f, DestructBuilding}));

// The name starts after the last backslash or, failing that, after the colon of a drive.
TEST(Object, DebugNameTakesTheFileNameWithoutFoldersOrDrive) {
  Ref<LODShape> inFolder(new LODShape("ca\\buildings\\house.t3d", 1.0f));
  Ref<LODShape> withDrive(new LODShape("p:house.t3d", 1.0f));
  EXPECT_STREQ(Ref<Object>(new Object(inFolder, 3, ObjectId(), true))->GetDebugName().CStr(), "3: house.t3d");
  EXPECT_STREQ(Ref<Object>(new Object(withDrive, 3, ObjectId(), true))->GetDebugName().CStr(), "3: house.t3d");
}

TEST(Object, TheNetworkIdIsTheObjectIdOfTheLandscape) {
  test_support::RecordingFrameFunctions log;
  Ref<LODShape> shape(new LODShape("house.t3d", 1.0f));
  const ObjectId id = ObjectId::Static(3, 4, 5);
  Ref<Object> primary(new Object(shape, 1, id, true));
  EXPECT_EQ(primary->GetNetworkId(), (NetworkId{1, id.Value()}));
  // Roads share the landscape's ids with primary objects, so changing the kind to road must leave
  // the network id as it was and log nothing.
  primary->SetKind(KindRoad);
  EXPECT_EQ(primary->GetNetworkId(), (NetworkId{1, id.Value()}));
  EXPECT_TRUE(log.Logs().empty());

  // Any other kind asking is logged and gets no id: {1, 7} could name another object.
  Ref<Object> temporary(new Object(nullptr, 9, ObjectId(7), true));
  EXPECT_TRUE(temporary->GetNetworkId().IsNull());
  ASSERT_EQ(log.Logs().size(), 1u);
  EXPECT_EQ(log.Logs()[0], "Type is not primary for object 9: <no shape>");
}

using entity_test::SlopeSurface;

// An object whose model has a destruction animation (one empty entry is enough to have one).
class Destructible : public Object {
public:
  // The list gets no model, so it holds no usable animation. The bounds rules depend on
  // GetDestructionAnimation returning a list at all, not on its contents.
  Destructible(LODShape* shape, const ParamEntry& destruction)
      : Object(shape, 1, ObjectId(), true), animations_(new ObjectDestroyAnim(nullptr, destruction)) {}
  // The pointer stays owned by animations_ and is valid as long as this object lives.
  const ObjectDestroyAnim* GetDestructionAnimation() const override { return animations_; }

private:
  Ref<ObjectDestroyAnim> animations_;
};

// The box and radius of the animated model, and the collision radius, under each rule: the full
// box (-2, 0, -1)..(2, 3, 1), the visual box (-1, 0, -1)..(1, 2, 1), bounding radius 2.
TEST(Object, BoundsWidenForModelsThatChangeShape) {
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config, "class destruction { animations[] = {}; };"), 0);
  // kKeepHeight and kSkeletal are turned into model kinds 1 and 2 below; kRigid leaves the kind as
  // constructed.
  enum Model { kRigid, kKeepHeight, kSkeletal };
  // Radii come from the bounding radius 2: x1.3 for terrain following, x1.2 for animated models,
  // x1.5 during destruction and x3 for the stretched frame. The x1.2 box has half sizes 2.4, 1.8
  // and 1.2 about its middle, so its height runs from 1.5 - 1.8 = -0.3 to 3.3. During destruction
  // x and z grow by 2.1 and y stays. Every case uses an object with a destruction list, so the
  // phase alone makes that rule apply.
  struct Case {
    const char* what;
    Model model;
    bool landscape;
    int destroyPhase;
    bool fullBox;
    float stretch;  // a measured scale of the frame (0: identity)
    Vector3 lo, hi;
    float radius;
  } cases[] = {
      {"rigid, full box", kRigid, false, 0, true, 0, {-2, 0, -1}, {2, 3, 1}, 2.0f},
      {"rigid, visual box", kRigid, false, 0, false, 0, {-1, 0, -1}, {1, 2, 1}, 2.0f},
      {"stretched: the radius scales, the box does not", kRigid, false, 0, true, 3, {-2, 0, -1}, {2, 3, 1}, 6.0f},
      // e = (|-2| + |-1|) / 2 = 1.5
      {"terrain following", kKeepHeight, true, 0, true, 0, {-2, -1.5f, -1}, {2, 4.5f, 1}, 2.6f},
      // Without a landscape it is an animated model: x1.2 about the middle (0, 1.5, 0).
      {"terrain following without a landscape", kKeepHeight, false, 0, true, 0, {-2.4f, -0.3f, -1.2f},
       {2.4f, 3.3f, 1.2f}, 2.4f},
      // e = 3 x 0.7 = 2.1 sideways
      {"being destroyed", kRigid, false, 40, true, 0, {-4.1f, 0, -3.1f}, {4.1f, 3, 3.1f}, 3.0f},
      {"destruction not started", kRigid, false, 0, true, 0, {-2, 0, -1}, {2, 3, 1}, 2.0f},
      {"skeletal", kSkeletal, false, 0, true, 0, {-2.4f, -0.3f, -1.2f}, {2.4f, 3.3f, 1.2f}, 2.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<LODShape> shape(new LODShape("crate.t3d", 50.0f, "", 2.0f));
    shape->SetBox(Vector3(-2, 0, -1), Vector3(2, 3, 1));
    shape->SetVisualBox(Vector3(-1, 0, -1), Vector3(1, 2, 1));
    // The hint is set on the level before AddShape, and the model's flags are worked out after it,
    // so that they can take in the level's hint.
    if (c.model == kKeepHeight) {
      Ref<Shape> level(new Shape);
      level->SetHints(Object::kHintKeepHeight, 0);
      shape->AddShape(level, 1.0f);
      shape->CalculateFlagsAndColour();
      shape->SetModelKind(1);
    }
    if (c.model == kSkeletal) shape->SetModelKind(2);
    // Nothing reads this variable. The surface's lifetime is what gives the case a landscape, and
    // it ends with the loop pass so that the next case starts without one.
    std::unique_ptr<SlopeSurface> land(c.landscape ? new SlopeSurface : nullptr);
    Ref<Object> o(new Destructible(shape, *config.FindEntry("destruction")));
    o->SetDestroyPhase(c.destroyPhase);
    if (c.stretch > 0.0f) {
      Matrix3 orientation = M3Identity;
      orientation.Set(0, 0, c.stretch);
      // The frame is stretched along one axis and is no pure rotation, hence the setter that
      // accepts such a matrix.
      o->SetTransformPossiblySkewed(Matrix4P(orientation, Vector3()));
      // Makes sure the stretch reached the visual state; otherwise the radius check would test the
      // wrong thing.
      ASSERT_FLOAT_EQ(o->GetVisualState()->BoundScale(), c.stretch);
    }
    Vector3 box[2];
    const float radius = o->GetBoundingInfo(*o->GetVisualState(), box, c.fullBox);
    EXPECT_NEAR(radius, c.radius, 1e-5f);
    // The collision radius must equal the bounding radius under every rule, including the widened
    // ones.
    EXPECT_NEAR(o->GetCollisionRadius(*o->GetVisualState()), c.radius, 1e-5f);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(box[0][k], c.lo[k], 1e-5f) << k;
      EXPECT_NEAR(box[1][k], c.hi[k], 1e-5f) << k;
    }
  }
  // Filled with ones so that the zeros expected below show that the box was written and not left
  // alone.
  Vector3 box[2] = {Vector3(1, 1, 1), Vector3(1, 1, 1)};
  EXPECT_EQ(Ref<Object>(new Object())->GetBoundingInfo(ObjectVisualState(), box), 0.0f);
  EXPECT_EQ(box[0], Vector3());
  EXPECT_EQ(Ref<Object>(new Object())->GetCollisionRadius(ObjectVisualState()), 0.0f);
}

TEST(Object, LightObjectsWeighUnderTen) {
  // The limit is strict: 9.9 is light and exactly 10 is not.
  EXPECT_TRUE(Ref<Object>(new Object(new LODShape("can.t3d", 9.9f), 1, ObjectId(), false))->IsLightweight());
  EXPECT_FALSE(Ref<Object>(new Object(new LODShape("box.t3d", 10.0f), 1, ObjectId(), false))->IsLightweight());
}

// Terrain-following points of a software-animated model, as the current placement puts them
// over the slope y = 5 + 0.5 x: keep-height points at terrain + the bounding centre's y + their
// own y, on-surface points on the terrain, other points (and every point without a landscape)
// where the level has them; every such call is logged.
TEST(Object, TerrainFollowingPointsTakeTheTerrainHeight) {
  test_support::RecordingFrameFunctions log;
  Ref<LODShape> shape(new LODShape("fence.t3d", 50.0f));
  Ref<Shape> level(new Shape);
  // The three vertices cover a keep-height point, an on-surface point and one without a hint.
  // RecalculateHints runs after the last of them so that the level's summary matches its points.
  level->AddVertex(Vector3(1, 2, 0), Vector3(0, 1, 0), Object::kHintKeepHeight, 0, 0);
  level->AddVertex(Vector3(-1, 2, 0), Vector3(0, 1, 0), Object::kHintOnSurface, 0, 0);
  level->AddVertex(Vector3(0, 2, 3), Vector3(0, 1, 0), 0, 0, 0);
  level->RecalculateHints();
  shape->AddShape(level, 1.0f);
  shape->CalculateFlagsAndColour();
  shape->SetModelKind(1);
  // The centre's y of 0.5 is one of the three terms in a keep-height point's world height; with 0
  // a missing term would go unnoticed.
  shape->SetCenters(Vector3(0, 0.5f, 0), Vector3(), Vector3(), Vector3());
  Ref<Object> o(new Object(shape, 1, ObjectId(), true));
  o->SetTransform(Matrix4P(M3Identity, Vector3(10, 1, 0)));
  // Without a landscape the points stay.
  EXPECT_EQ(o->AnimatePoint(*o->GetVisualState(), 0, 0), Vector3(1, 2, 0));
  // Made after the first check on purpose: from here on the same call finds a landscape.
  SlopeSurface land;
  // Keep height: world x 11, terrain 10.5; + 0.5 + 2 = 13 in the world, 12 in model space.
  EXPECT_EQ(o->AnimatePoint(*o->GetVisualState(), 0, 0), Vector3(1, 12, 0));
  // On the surface: world x 9, terrain 9.5, model 8.5.
  EXPECT_EQ(o->AnimatePoint(*o->GetVisualState(), 0, 1), Vector3(-1, 8.5f, 0));
  EXPECT_EQ(o->AnimatePoint(*o->GetVisualState(), 0, 2), Vector3(0, 2, 3));
  // The level has points 0 to 2 and the model has the single level 0. A point or level outside
  // that range gives the zero vector instead of reading past the end.
  EXPECT_EQ(o->AnimatePoint(*o->GetVisualState(), 0, 3), Vector3());
  EXPECT_EQ(o->AnimatePoint(*o->GetVisualState(), 1, 0), Vector3());
  // Six calls were made but three lines logged, so the plain point and the out-of-range requests
  // do not all add to the log. The ASSERT protects the index below.
  ASSERT_EQ(log.Logs().size(), 3u);
  EXPECT_EQ(log.Logs()[0], "Object::AnimatePoint fence.t3d - KeepHeight: Function is quite slow");
}

TEST(Object, UnsupportedRequestsAreLoggedAndChangeNothing) {
  test_support::RecordingFrameFunctions log;
  Ref<Object> o(new Object());
  Ref<Object> parent(new Object());
  o->SetNetworkId(NetworkId{2, 3});
  o->SetLocal(false);
  o->DestroyObject();
  o->AttachTo(parent);
  o->SetConstantColor(Color(1, 0, 0, 1));
  // A refusal leaves the state as it was: still local after SetLocal(false), still present after
  // DestroyObject.
  EXPECT_TRUE(o->IsLocal());
  EXPECT_FALSE(o->IsDeleted());
  // The whole list is compared, so each request must log one line, in the order of the calls
  // above, and nothing more.
  EXPECT_EQ(log.Logs(), (std::vector<std::string>{"Cannot set network id", "Object is always local",
                                                  "Cannot remove primary object",
                                                  "NOID <no shape>: Cannot attach to object NOID <no shape> - entity needed",
                                                  "SetConstantColor not supported on NOID <no shape>"}));
}

TEST(Object, SettersWriteTheCurrentVisualState) {
  Ref<Object> o(new Object());
  o->SetPosition(Vector3(1, 2, 3));
  EXPECT_EQ(o->GetVisualState()->Position(), Vector3(1, 2, 3));
  // Compares addresses: a plain object is rendered from its current state itself, not from an
  // interpolated copy, which is why the age is 0.
  EXPECT_EQ(&o->RenderVisualState(), o->GetVisualState());
  EXPECT_EQ(o->RenderVisualStateAge(), 0.0f);
}

}  // namespace
