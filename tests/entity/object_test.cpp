// Objects: identity and kind from the model, debug names, network ids, the packing of landscape
// object ids, and the requests a plain object refuses.

#include <gtest/gtest.h>

#include "entity/object.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

struct IdCase {
  int column, row, index;
};

class ObjectIdPacking : public ::testing::TestWithParam<IdCase> {};

TEST_P(ObjectIdPacking, StaticIdsRoundTripTheirCellAndSlot) {
  const IdCase c = GetParam();
  const ObjectId id = ObjectId::Static(c.column, c.row, c.index);
  EXPECT_TRUE(id.IsStatic());
  EXPECT_EQ(id.CellColumn(), c.column);
  EXPECT_EQ(id.CellRow(), c.row);
  EXPECT_EQ(id.IndexInCell(), c.index);
}

INSTANTIATE_TEST_SUITE_P(Cells, ObjectIdPacking,
                         ::testing::Values(IdCase{0, 0, 0}, IdCase{7, 5, 3}, IdCase{1023, 1023, 2047}, IdCase{1, 0, 2047},
                                           IdCase{0, 1023, 0}, IdCase{512, 1, 1024}));

TEST(ObjectIdPacking, BitsFollowTheLayout) {
  // Bit 31, row 5 in bits 21..30, column 7 in bits 11..20, slot 3 in bits 0..10.
  const uint32_t bits = 0x80000000u | (5u << 21) | (7u << 11) | 3u;
  EXPECT_EQ(ObjectId::Static(7, 5, 3).Value(), static_cast<int32_t>(bits));
  const ObjectId decoded(static_cast<int32_t>(bits));
  EXPECT_EQ(decoded.CellColumn(), 7);
  EXPECT_EQ(decoded.CellRow(), 5);
  EXPECT_EQ(decoded.IndexInCell(), 3);
  EXPECT_FALSE(ObjectId(12).IsStatic());
}

TEST(Object, WithoutAModelIsTemporaryWithNeutralMass) {
  Ref<Object> o(new Object());
  EXPECT_EQ(o->GetKind(), KindTemporary);
  EXPECT_EQ(o->GetDestructionKind(), DestructNo);
  EXPECT_EQ(o->GetMass(), 0.0f);
  EXPECT_EQ(o->GetInvMass(), 1.0f);
  EXPECT_STREQ(o->GetDebugName().CStr(), "NOID <no shape>");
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

TEST_P(ObjectDestruction, PrimaryObjectsTakeTheirModelsDestructionKind) {
  const DestructionCase c = GetParam();
  Ref<LODShape> shape(new LODShape("data\\house.t3d", c.mass, c.property));
  Ref<Object> o(new Object(shape, 2, ObjectId::Static(1, 1, 1), true));
  EXPECT_EQ(o->GetKind(), KindPrimary);
  EXPECT_EQ(o->GetDestructionKind(), c.kind) << c.property << " " << c.mass;
}

INSTANTIATE_TEST_SUITE_P(Properties, ObjectDestruction,
                         ::testing::Values(DestructionCase{"", 10000.0f, DestructBuilding},
                                           DestructionCase{"", 9999.0f, DestructTree},
                                           DestructionCase{"No", 50000.0f, DestructNo},
                                           DestructionCase{"engine", 1.0f, DestructEngine},
                                           DestructionCase{"WRECK", 1.0f, DestructWreck},
                                           DestructionCase{"tent", 1.0f, DestructTent},
                                           DestructionCase{"tree", 90000.0f, DestructTree},
                                           DestructionCase{"rubble", 20000.0f, DestructBuilding}));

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
  primary->SetKind(KindRoad);
  EXPECT_EQ(primary->GetNetworkId(), (NetworkId{1, id.Value()}));
  EXPECT_TRUE(log.Logs().empty());

  // Any other kind asking is logged and gets no id: {1, 7} could name another object.
  Ref<Object> temporary(new Object(nullptr, 9, ObjectId(7), true));
  EXPECT_TRUE(temporary->GetNetworkId().IsNull());
  ASSERT_EQ(log.Logs().size(), 1u);
  EXPECT_EQ(log.Logs()[0], "Type is not primary for object 9: <no shape>");
}

TEST(Object, CollisionRadiusGrowsForModelsThatChangeShapeAndLightObjectsWeighUnderTen) {
  const struct {
    int modelKind;
    float factor;
  } cases[] = {{0, 1.0f}, {1, 1.3f}, {2, 1.2f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modelKind);
    Ref<LODShape> shape(new LODShape("crate.t3d", 5.0f, "", 2.0f));
    shape->SetModelKind(c.modelKind);
    Ref<Object> o(new Object(shape, 1, ObjectId(), true));
    EXPECT_FLOAT_EQ(o->GetCollisionRadius(*o->GetVisualState()), 2.0f * c.factor);
    // The largest scale of a stretched frame counts.
    Matrix4P stretched = o->Transform();
    Matrix3 orientation = stretched.Orientation();
    orientation.Set(0, 0, 3.0f);
    stretched.SetOrientation(orientation);
    o->SetTransformPossiblySkewed(stretched);
    const float largest = o->GetVisualState()->BoundScale();
    EXPECT_GE(largest, 3.0f);
    EXPECT_GT(largest, o->GetVisualState()->Scale());
    EXPECT_FLOAT_EQ(o->GetCollisionRadius(*o->GetVisualState()), 2.0f * largest * c.factor);
  }
  EXPECT_EQ(Ref<Object>(new Object())->GetCollisionRadius(ObjectVisualState()), 0.0f);
  EXPECT_TRUE(Ref<Object>(new Object(new LODShape("can.t3d", 9.9f), 1, ObjectId(), false))->IsLightweight());
  EXPECT_FALSE(Ref<Object>(new Object(new LODShape("box.t3d", 10.0f), 1, ObjectId(), false))->IsLightweight());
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
  EXPECT_TRUE(o->IsLocal());
  EXPECT_FALSE(o->IsDeleted());
  EXPECT_EQ(log.Logs(), (std::vector<std::string>{"Cannot set network id", "Object is always local",
                                                  "Cannot remove primary object",
                                                  "NOID <no shape>: Cannot attach to object NOID <no shape> - entity needed",
                                                  "SetConstantColor not supported on NOID <no shape>"}));
}

TEST(Object, SettersWriteTheCurrentVisualState) {
  Ref<Object> o(new Object());
  o->SetPosition(Vector3(1, 2, 3));
  EXPECT_EQ(o->GetVisualState()->Position(), Vector3(1, 2, 3));
  EXPECT_EQ(&o->RenderVisualState(), o->GetVisualState());
  EXPECT_EQ(o->RenderVisualStateAge(), 0.0f);
}

}  // namespace
