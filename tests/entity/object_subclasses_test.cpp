// The object classes beside the entity branch: trees and bushes swayed by the wind from their
// ids, widened bounds, destruction animations picked by weight, and the names of plain objects.

#include "entity/object_subclasses.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "../config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "entity/entity_type.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/lod_shape.hpp"
#include "model/skeleton.hpp"
#include "config/strings/stringtable.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// Wind and simulation time as a test sets them.
class WindServices : public EntityServices {
public:
  // Installs itself as the current entity services and keeps the one it replaced, which the
  // destructor puts back even when an ASSERT leaves the test early. previous_ is declared last, so
  // the wind, time and weight already have their values when SetEntityServices receives this
  // pointer.
  WindServices() : previous_(SetEntityServices(this)) {}
  ~WindServices() override { SetEntityServices(previous_); }
  Vector3 WindAt(const Vector3&) const override { return wind; }
  int64_t SimulationTimeMs() const override { return timeMs; }
  float WindBoundsWeight() const override { return boundsWeight; }
  // The x and z parts differ, so a formula that mixed up the two axes would give another lean. A
  // test changes these fields directly and the next query returns the new value.
  Vector3 wind{3.0f, 0.0f, 1.0f};
  int64_t timeMs = 12345;
  float boundsWeight = 0.0f;

private:
  // Not owned: it is handed back on destruction and not deleted. Nested instances must therefore
  // end in the reverse of the order in which they were made, as scopes do.
  EntityServices* previous_;
};

using Tree = ObjectWindAnimPar<WindAnimParTreeSoft>;
using Bush = ObjectWindAnimPar<WindAnimParBushSoft>;

// The first vector is the centre offset, here 4 m above the model's origin. The sway shifts the
// position in proportion to it, so the position checks below depend on this height.
Ref<LODShape> Model(const char* name) {
  Ref<LODShape> shape(new LODShape(name, 10.0f));
  shape->SetCenters(Vector3(0.0f, 4.0f, 0.0f), Vector3(), Vector3(), Vector3());
  return shape;
}

// Adds the distance between the positions to the differences of the three axes. It mixes metres
// with unitless axes, so it serves to tell equal poses from different ones and not to measure how
// far apart they are.
float Distance(const Matrix4P& a, const Matrix4P& b) {
  float d = (a.Position() - b.Position()).Size();
  for (int c = 0; c < 3; c++) d += (a.Orientation().Column(c) - b.Orientation().Column(c)).Size();
  return d;
}

TEST(WindSway, ATreeSwaysFromItsIdAloneSoAReloadedWorldShowsTheSamePose) {
  WindServices services;
  Ref<LODShape> model = Model("tree.t3d");
  const Matrix4P at(M3Identity, Vector3(100.0f, 5.0f, 200.0f));
  // The two trees share model, placement and time and differ in slot and id, so a difference
  // between their poses must come from the identity.
  Ref<Tree> tree(new Tree(model.GetRef(), 7, ObjectId::Static(3, 4, 7)));
  Ref<Tree> neighbour(new Tree(model.GetRef(), 8, ObjectId::Static(3, 4, 8)));
  const Matrix4P first = tree->SwayedTransform(at, tree->GetObjectId());
  // The same tree made again (as loading the world makes it) at the same time: the same pose,
  // bit for bit.
  Ref<Tree> reloaded(new Tree(model.GetRef(), 7, ObjectId::Static(3, 4, 7)));
  const Matrix4P again = reloaded->SwayedTransform(at, reloaded->GetObjectId());
  // An exact comparison is meant: a tolerance would hide a pose that depended on creation order or
  // on another state outside the id and the time.
  EXPECT_EQ(Distance(first, again), 0.0f);
  // Another tree is out of phase; the same tree moves as time goes on.
  EXPECT_GT(Distance(first, neighbour->SwayedTransform(at, neighbour->GetObjectId())), 1e-5f);
  // At speed 0.25 and a rate factor of 0.9 to 1.1, 700 ms move the phase by about 0.16 to 0.19 of
  // a turn. That is well short of a whole turn, which would bring the same pose back.
  services.timeMs += 700;
  EXPECT_GT(Distance(first, tree->SwayedTransform(at, tree->GetObjectId())), 1e-5f);
  // The crown leans along the wind while the trunk's foot stays near its place.
  const Vector3 up = first.Orientation().Up();
  EXPECT_LT(up.y, 1.0f);
  // The dot product of the lean and the wind. The part across the wind cancels out, and the part
  // along it runs from 0.002 to 0.008 times the wind for the soft tree (0.005 plus or minus
  // 0.003), so the sign holds at every phase.
  EXPECT_GT(up.x * services.wind.x + up.z * services.wind.z, 0.0f);
  // The wind's length is about 3.16, so the largest lean is near 0.025 and moves a centre 4 m up
  // by about 0.1 m. The limit of 0.2 leaves room for the small part across the wind.
  EXPECT_LT((first.Position() - at.Position()).Size(), 0.2f);
  // Without wind the tree stands upright.
  services.wind = Vector3(0.0f, 0.0f, 0.0f);
  const Vector3 calm = tree->SwayedTransform(at, tree->GetObjectId()).Orientation().Up();
  // Exact zeros are expected, because both horizontal parts of the tilt are products with the
  // wind's components.
  EXPECT_EQ(calm.x, 0.0f);
  EXPECT_EQ(calm.z, 0.0f);
}

// The fast inverse square root with one refinement step, as the sway takes it.
float FastInvSqrt(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  bits = 0x5f3759dfu - (bits >> 1);
  float y;
  std::memcpy(&y, &bits, 4);
  return y * (1.5f - 0.5f * x * y * y);
}

// Works the pose out again in double precision, with the float inverse root as the one step taken
// in the same approximate way, and compares axes and position with SwayedTransform.
TEST(WindSway, AnUprightTreeLeansByTheSwayFormula) {
  WindServices services;
  Ref<LODShape> model = Model("tree.t3d");  // centre offset (0, 4, 0)
  const ObjectId id = ObjectId::Static(3, 4, 7);
  Ref<Tree> tree(new Tree(model.GetRef(), 7, id));
  const Matrix4P at(M3Identity, Vector3(100.0f, 5.0f, 200.0f));
  const Matrix4P swayed = tree->SwayedTransform(at, id);
  // The soft tree: speed 0.25, amplitude 0.003, bias 0.005; the phase from minus the id.
  const uint32_t seed = 0u - static_cast<uint32_t>(id.Value());
  // Three neighbouring seeds give three separate numbers: r0 varies the rate, r1 shifts the phase
  // and r2 sets the strength and side of the motion across the wind.
  const double r0 = RandomFromSeed(static_cast<int32_t>(seed));
  const double r1 = RandomFromSeed(static_cast<int32_t>(seed + 1u));
  const double r2 = RandomFromSeed(static_cast<int32_t>(seed + 2u));
  // 12345 is the time in milliseconds set by WindServices. Before the random factor it makes 12345
  // x 0.25 x 0.001 = 3.086 turns; r1 adds part of a turn, and the last factors turn the sum into
  // radians.
  const double angle = ((r0 * 0.2 + 0.9) * 12345.0 * 0.25 * 0.001 + r1) * 2.0 * 3.14159265358979;
  const double along = 0.003 * std::sin(angle) + 0.005;
  // r2 from 0 to 1 maps to -0.2 to 0.2, so the crosswise swing is at most a fifth of the
  // lengthwise one and can start to either side.
  const double across = 0.003 * std::cos(angle) * (r2 * 0.4 - 0.2);
  // The wind is (3, 1) in x and z, and (-1, 3) is the same vector turned by a right angle. A
  // change to the wind in WindServices has to be repeated here.
  const double tx = 3.0 * along - 1.0 * across, tz = 1.0 * along + 3.0 * across;
  const double m = FastInvSqrt(static_cast<float>(tx * tx + tz * tz + 1.0));
  // Only the up axis has a vertical part: it becomes the tilted vertical; the others stay.
  EXPECT_NEAR(swayed.Orientation().Up().x, tx * m, 1e-6);
  EXPECT_NEAR(swayed.Orientation().Up().y, m, 1e-6);
  EXPECT_NEAR(swayed.Orientation().Up().z, tz * m, 1e-6);
  // Exact, since axes without a vertical part pass through unchanged. The up axis leans alone, so
  // the result is a shear and its axes are no longer at right angles.
  EXPECT_EQ(swayed.Orientation().Aside(), Vector3(1, 0, 0));
  EXPECT_EQ(swayed.Orientation().Direction(), Vector3(0, 0, 1));
  // The centre keeps its place: the position moves by (h tx m, h m - h, h tz m), h = 4 m.
  const double h = 4.0 * m;
  // The tolerance is wider than for the axes because floats near 200 are about 1.5e-5 apart.
  EXPECT_NEAR(swayed.Position().x, 100.0 + h * tx * m, 1e-4);
  EXPECT_NEAR(swayed.Position().y, 5.0 + h * m - h, 1e-4);
  EXPECT_NEAR(swayed.Position().z, 200.0 + h * tz * m, 1e-4);
}

TEST(WindSway, BushesTiltTheirUpAxisOnly) {
  WindServices services;
  Ref<LODShape> model = Model("bush.t3d");
  Ref<Bush> bush(new Bush(model.GetRef(), 1, ObjectId::Static(0, 0, 1)));
  const Matrix4P at(M3Identity, Vector3(0.0f, 0.0f, 0.0f));
  const Matrix4P swayed = bush->SwayedTransform(at, bush->GetObjectId());
  EXPECT_EQ((swayed.Orientation().Aside() - at.Orientation().Aside()).Size(), 0.0f);
  EXPECT_EQ((swayed.Orientation().Direction() - at.Orientation().Direction()).Size(), 0.0f);
  EXPECT_GT((swayed.Orientation().Up() - at.Orientation().Up()).Size(), 1e-3f);
  EXPECT_NEAR(swayed.Orientation().Up().Size(), 1.0f, 1e-3f);  // the fast square root's error
}

// Checks the factor called directly and the same factor as GetBoundingInfo takes it from the
// services, so both ways must agree.
TEST(WindAnim, BoundsGrowByAtMostFivePercent) {
  WindServices services;
  Ref<LODShape> model = Model("bush.t3d");
  model->SetBox(Vector3(-2.0f, 0.0f, -1.0f), Vector3(2.0f, 3.0f, 1.0f));
  Ref<Bush> bush(new Bush(model.GetRef(), 1, ObjectId::Static(0, 0, 1)));
  const float maxTilt = bush->GetWindParams().maxTilt;
  // The tilt limit joins two perpendicular parts as the root of the sum of their squares:
  // sqrt(0.00000064 + 0.010816) is about 0.1040.
  EXPECT_NEAR(maxTilt, std::sqrt(0.0008f * 0.0008f + 0.104f * 0.104f), 1e-6f);
  // The factors follow 1 + 2 x w x maxTilt up to the cap. A weight of 0.1 gives about 1.0208; 0.3
  // would give 1.0624 and is held at 1.05, as is 100.
  struct Case {
    float w;
    float factor;
  } cases[] = {{0.0f, 1.0f}, {0.1f, 1.0f + 0.2f * maxTilt}, {0.3f, 1.05f}, {100.0f, 1.05f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(bush->WindBoundsFactor(c.w), c.factor, 1e-6f) << c.w;
    services.boundsWeight = c.w;
    Vector3 box[2];
    const float radius = bush->GetBoundingInfo(bush->RenderVisualState(), box, true);
    EXPECT_NEAR(box[1].x, 2.0f * c.factor, 1e-5f);
    EXPECT_NEAR(box[0].z, -1.0f * c.factor, 1e-5f);
    EXPECT_EQ(box[1].y, 3.0f);  // height is not widened
    // The radius grows by the full factor although the box keeps its height.
    EXPECT_NEAR(radius, model->BoundingSphere() * c.factor, 1e-5f);
  }
  EXPECT_EQ(bush->IsDrawable(), 2);
  EXPECT_FLOAT_EQ(bush->GetViewDensity(), -4.6051702f);
  // Built without a model and with a default id, so reading the density must need neither.
  EXPECT_FLOAT_EQ(Tree(nullptr, 1, ObjectId()).GetViewDensity(), -2.3025851f);
}

class DestroyAnimTest : public ::testing::Test {
protected:
  // Parses the items into file_ and returns the entry inside it. Each call clears file_ first, so
  // a list has to be built from the entry before the next call, as the tests do within one
  // expression. EXPECT is used because an ASSERT cannot stand in a function that returns a value.
  ParamEntryPtr Destruction(const std::string& items) {
    file_.Clear();
    EXPECT_EQ(config_test::ParseText(file_, "class destruction { animations[] = {" + items + "}; };"), 0);
    return file_.FindEntry("destruction");
  }
  // The skeleton has no bones, which is enough for the list to accept items; without a skeleton it
  // stays empty.
  Ref<LODShape> SkinnedModel() {
    Ref<LODShape> shape(new LODShape("house.t3d", 100.0f));
    shape->SetSkeleton(new Skeleton("house"));
    return shape;
  }
  ParamFile file_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(DestroyAnimTest, WeightsPickTheAnimation) {
  Ref<LODShape> shape = SkinnedModel();
  // The test writes none of these .rtm files, and the three items still count, so choosing by
  // weight does not depend on loaded animation data.
  Ref<ObjectDestroyAnim> list(
      new ObjectDestroyAnim(shape.GetRef(), *Destruction(R"({"a.rtm", 0.3, 10}, {"b.rtm", 0.3, 20}, {"c.rtm", 0.4, 30})")));
  ASSERT_EQ(list->Size(), 3);
  EXPECT_EQ(shape->ModelKind(), 2);
  // The weights add up to upper limits of 0.3, 0.6 and 1.0, and the first limit not below r wins.
  // So 0.3 itself still gives item 0, 0.5 gives item 1 and 0.9 gives item 2. At 1.0 the last item
  // must still be found.
  struct Case {
    float r;
    int index;
    float value;
  } cases[] = {{0.0f, 0, 10}, {0.2f, 0, 10}, {0.3f, 0, 10}, {0.5f, 1, 20}, {0.9f, 2, 30}, {1.0f, 2, 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(list->SelectDestroyAnimation(c.r), c.index) << c.r;
    EXPECT_EQ(list->GetDestroyAnimationValue(c.r), c.value) << c.r;
  }
  // A lone item with weight 0.1 is picked even for r = 1, so the weights need not add up to 1.
  Ref<ObjectDestroyAnim> single(new ObjectDestroyAnim(shape.GetRef(), *Destruction(R"({"a.rtm", 0.1, 1})")));
  for (float r : {0.0f, 0.5f, 1.0f}) EXPECT_EQ(single->SelectDestroyAnimation(r), 0);
}

TEST_F(DestroyAnimTest, EveryCopyOfAWorldPicksTheSameAnimationForAnObject) {
  Ref<LODShape> shape = SkinnedModel();
  Ref<ObjectDestroyAnim> list(
      new ObjectDestroyAnim(shape.GetRef(), *Destruction(R"({"a.rtm", 0.3, 10}, {"b.rtm", 0.3, 20}, {"c.rtm", 0.4, 30})")));
  int seen[3] = {};
  for (int slot = 0; slot < 60; slot++) {
    Ref<ObjectPlain> house(new ObjectPlain(shape.GetRef(), slot, ObjectId::Static(5, 6, slot)));
    // Same model, slot and id in a separate object: a choice based on the object's address or on a
    // shared random sequence could differ here.
    Ref<ObjectPlain> copy(new ObjectPlain(shape.GetRef(), slot, ObjectId::Static(5, 6, slot)));
    const int picked = list->SelectFor(*house);
    // An ASSERT because picked indexes seen below, and SelectDestroyAnimation can return -1.
    ASSERT_GE(picked, 0);
    EXPECT_EQ(list->SelectFor(*copy), picked);
    seen[picked]++;
  }
  // Over many houses every animation is played.
  for (int n : seen) EXPECT_GT(n, 0);
}

TEST_F(DestroyAnimTest, BadItemsAndMissingSkeletonsAreReported) {
  Ref<LODShape> shape = SkinnedModel();
  // The first item lacks its third field and the second is not an array, so both are dropped and
  // the rest of the list is still read.
  Ref<ObjectDestroyAnim> list(new ObjectDestroyAnim(shape.GetRef(), *Destruction(R"({"a.rtm", 0.5}, "b.rtm", {"c.rtm", 1, 2})")));
  EXPECT_EQ(list->Size(), 1);
  // The value 2 shows that the item kept is the third one.
  EXPECT_EQ(list->GetDestroyAnimationValue(0.5f), 2.0f);
  EXPECT_TRUE(log_.AnyContains("Bad animation in"));
  Ref<LODShape> rigid(new LODShape("shed.t3d", 10.0f));
  Ref<ObjectDestroyAnim> none(new ObjectDestroyAnim(rigid.GetRef(), *Destruction(R"({"a.rtm", 1, 1})")));
  EXPECT_EQ(none->Size(), 0);
  // With no items the index is -1, which a caller must check before indexing the list.
  EXPECT_EQ(none->SelectDestroyAnimation(0.5f), -1);
  EXPECT_TRUE(log_.AnyContains("No skeleton given for shed.t3d destruction"));
}

TEST_F(DestroyAnimTest, TheFilesAreReadAsAnimationsOfTheModelsSkeleton) {
  test_support::TempDir dir;
  // "RTM_0101", step, 2 phases of the one bone "root", the second moved up by 1.
  std::string rtm("RTM_0101", 8);
  // Appends the raw four bytes in the byte order of the machine running the test.
  auto i32 = [&rtm](int32_t v) { rtm.append(reinterpret_cast<const char*>(&v), 4); };
  auto f32 = [&rtm](float v) { rtm.append(reinterpret_cast<const char*>(&v), 4); };
  // Names fill a fixed field of 32 bytes. A longer name would make the unsigned count wrap round
  // to a huge one.
  auto name = [&rtm](const char* n) { rtm.append(n).append(32 - std::strlen(n), '\0'); };
  for (int i = 0; i < 3; i++) f32(0);
  // The phase count comes first, then the bone count. Signature, step, counts and bone name take
  // 60 bytes, and each phase adds 84: a time, a name and twelve floats.
  i32(2);
  i32(1);
  name("root");
  for (int p = 0; p < 2; p++) {
    f32(static_cast<float>(p));
    name("root");
    // Nine floats for the identity axes, then the position (0, p, 0).
    for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, static_cast<float>(p), 0.0f}) f32(v);
  }
  const std::string file = dir.WriteFile("fall.rtm", rtm).string();
  Ref<LODShape> shape(new LODShape("house.t3d", 100.0f));
  Ref<Skeleton> skeleton = new Skeleton("house");
  // The bone must carry the name written in the file; the map then leads the file's bone 0 to the
  // skeleton's bone 0.
  skeleton->AddBone("root");
  shape->SetSkeleton(skeleton);
  const std::string items = "{\"" + file + "\", 1, 5}";
  Ref<ObjectDestroyAnim> list(new ObjectDestroyAnim(shape.GetRef(), *Destruction(items)));
  ASSERT_EQ(list->Size(), 1);
  const auto* animation = dynamic_cast<const AnimationRT*>((*list)[0].animation.GetRef());
  ASSERT_NE(animation, nullptr);
  // Compares pointers: the animation's key must refer to the very skeleton of the model, not to an
  // equal one.
  EXPECT_EQ(animation->GetKey().skeleton.GetRef(), skeleton.GetRef());
  EXPECT_EQ(animation->GetPhaseCount(), 2);
  EXPECT_EQ(animation->BoneMap()[0], 0);

  // A type whose class has `destruction` builds the list when its model is reported.
  ParamFile config;
  const std::string text = "class House { class destruction { animations[] = {" + items + "}; }; };";
  ASSERT_EQ(config_test::ParseText(config, text.c_str()), 0);
  Ref<EntityType> type(new EntityType(config >> "House"));
  // Load comes before ShapeLoaded, since building the list needs both the class's settings and the
  // model with its skeleton. ShapeUnloaded at the end pairs with ShapeLoaded.
  type->Load(config >> "House");
  type->ShapeLoaded(shape.GetRef());
  ASSERT_NE(type->GetDestroyAnimation(), nullptr);
  ASSERT_EQ(type->GetDestroyAnimation()->Size(), 1);
  EXPECT_NE((*type->GetDestroyAnimation())[0].animation.GetRef(), nullptr);
  type->ShapeUnloaded(shape.GetRef());
}

TEST(PlainObjectNames, MapTypesGiveDisplayNamesAndRadioWords) {
  test_support::TempDir dir;
  const auto csv = dir.WriteFile("stringtable.csv",
                                 "LANGUAGE,English\nSTR_DN_TREE,Tree\nSTR_DN_BUSH,Bush\nSTR_DN_FOREST,Forest\n"
                                 "STR_DN_CHAPEL,Chapel\nSTR_DN_BUS_STOP,Bus stop\n");
  // An ASSERT, as the display names below come from this table and would all fail without it.
  ASSERT_TRUE(LoadStringtable("Global", csv.string().c_str(), 0, false));
  struct Case {
    int mapType;
    const char* display;
    const char* radio;
  } cases[] = {{1, "Tree", "obj_tree"},   {2, "Bush", "obj_bush"},
               {6, "Forest", "obj_forest"}, {9, "Chapel", "obj_church"},
               {23, "Bus stop", "obj_building"}, {12, "", ""}};
  for (const Case& c : cases) {
    Ref<LODShape> model(new LODShape("thing.t3d", 1.0f));
    model->SetMapType(c.mapType);
    Ref<ObjectPlain> o(new ObjectPlain(model.GetRef(), 1, ObjectId::Static(0, 0, 1)));
    EXPECT_STREQ(GetDisplayName(*o).CStr(), c.display) << c.mapType;
    // The radio word can be broader than the display name: a chapel is called a church and a bus
    // stop a building.
    EXPECT_STREQ(GetNameSound(*o).CStr(), c.radio) << c.mapType;
    EXPECT_EQ(HasNames(*o), c.radio[0] != 0) << c.mapType;
  }
  // Without a model there is no map type to look up, and asking must still be harmless.
  Ref<ObjectPlain> bare(new ObjectPlain(nullptr, 1, ObjectId()));
  EXPECT_FALSE(HasNames(*bare));
  // The table is registered under a global name and outlives this scope, so it is removed to keep
  // it from later tests.
  UnloadStringtable("Global");
}

TEST(ObjectColored, KeepsItsColourAndAddsItsFlags) {
  Ref<ObjectColored> o(new ObjectColored(nullptr, -1, ObjectId()));
  EXPECT_EQ(o->GetConstantColor().a, 1.0f);
  o->SetConstantColor(Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_FLOAT_EQ(o->GetConstantColor().g, 0.2f);
  o->SetExtraSpecialFlags(0x100);
  EXPECT_EQ(o->GetSpecialFlags(), 0x100u);
  // The object's extra flags are joined to the caller's: 0x3 | 0x100 = 0x103. With no model,
  // GetSpecialFlags gives the extra flags alone.
  EXPECT_EQ(o->AdjustSpecialFlags(0x3), 0x103u);
}

}  // namespace
