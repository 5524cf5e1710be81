#include "world/utilities/world_utilities.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

using namespace world_utils;

TEST(WorldUtilities, CameraTypeNoGunnerMapsOnlyTheGunnerView) {
  const int cases[][2] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}};
  for (const auto& c : cases) EXPECT_EQ(CameraTypeNoGunner(c[0]), c[1]) << c[0];
}

TEST(WorldUtilities, IntervalsAreAppendedWhenNonEmptyAndWhileThereIsRoom) {
  AutoArray<IntervalRecord> list;
  EXPECT_FALSE(AppendInterval(list, 2.0f, 2.0f, 1.0f, 0));  // empty
  EXPECT_FALSE(AppendInterval(list, 3.0f, 2.0f, 1.0f, 0));  // reversed
  EXPECT_FALSE(AppendInterval(list, NAN, 2.0f, 1.0f, 0));
  for (int i = 0; i < 9; i++) EXPECT_TRUE(AppendInterval(list, i, i + 1.0f, 0.5f * i, i)) << i;
  EXPECT_FALSE(AppendInterval(list, 20.0f, 21.0f, 1.0f, 9));  // a tenth never
  ASSERT_EQ(list.Size(), 9);
  EXPECT_EQ(list[4].start, 4.0f);
  EXPECT_EQ(list[4].end, 5.0f);
  EXPECT_EQ(list[4].value, 2.0f);
  EXPECT_EQ(list[4].tag, 4);
}

TEST(WorldUtilities, DistanceToALine) {
  struct Case {
    Vector3 p, a, d;
    float distance;
  };
  const Case cases[] = {
      {{3, 4, 0}, {0, 0, 0}, {1, 0, 0}, 4.0f},      // across a unit direction
      {{3, 4, 0}, {0, 0, 0}, {-10, 0, 0}, 4.0f},    // any length, either sense
      {{-7, 0, 2}, {0, 0, 0}, {1, 0, 0}, 2.0f},     // beyond the line point: the line is infinite
      {{3, 4, 0}, {0, 0, 0}, {0, 0, 0}, 5.0f},      // no direction: to the line point
      {{1, 1, 1}, {1, 1, 1}, {0, 1, 0}, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(DistanceToLine(c.p, c.a, c.d), c.distance, 1e-5f);
}

// The camera against a shot's shock cone: ahead of the shot the cone has not passed; behind it
// the cone has passed once the distance behind over the distance across exceeds the Mach number.
TEST(WorldUtilities, ShotCrackTestAgainstTheShockCone) {
  struct Case {
    const char* name;
    Vector3 shot, velocity, camera;
    bool notPassed;
  };
  const Case cases[] = {
      {"ahead", {0, 0, 0}, {0, 0, 660}, {40, 0, 100}, true},
      // Mach 2, 100 m past with the camera 40 m aside: 2.5 > 2, inside the cone.
      {"passed", {0, 0, 100}, {0, 0, 660}, {40, 0, 0}, false},
      // Mach 2, 60 m past, 40 m aside: 1.5 < 2, the cone has not reached the camera yet.
      {"not yet", {0, 0, 60}, {0, 0, 660}, {40, 0, 0}, true},
      // Mach 3 reaches further back.
      {"faster", {0, 0, 100}, {0, 0, 990}, {40, 0, 0}, true},
      // Straight up the world up cannot be the hint: the frame takes (0, 0, 1); 100 m below,
      // 40 m aside is inside the Mach 2 cone.
      {"vertical", {0, 100, 0}, {0, 660, 0}, {0, 0, 40}, false},
      {"vertical ahead", {0, 0, 0}, {0, 660, 0}, {0, 100, 40}, true},
      {"on the line behind", {0, 0, 100}, {0, 0, 660}, {0, 0, 0}, false},
      {"no velocity", {0, 0, 0}, {0, 0, 0}, {0, 0, -10}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ShotCrackTest(c.shot, c.velocity, c.camera), c.notPassed) << c.name;
}

TEST(WorldUtilities, ShotAheadOfCameraUsesTheShotsOwnFrame) {
  Ref<Object> shot(new Object());
  shot->SetPosition(Vector3(10, 0, 0));
  Matrix3 turned;
  turned.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));  // flying along +x
  shot->SetOrientation(turned);
  EXPECT_TRUE(ShotAheadOfCamera(*shot, Vector3(11, 0, 0)));
  EXPECT_FALSE(ShotAheadOfCamera(*shot, Vector3(10.4f, 0, 0)));  // within the margin
  EXPECT_FALSE(ShotAheadOfCamera(*shot, Vector3(10, 0, 5)));     // aside
  EXPECT_FALSE(ShotAheadOfCamera(*shot, Vector3(0, 0, 0)));      // behind
}

TEST(WorldUtilities, OrientationSanity) {
  auto columns = [](float a, float u, float d) {
    return Matrix3(Vector3(std::sqrt(a), 0, 0), Vector3(0, std::sqrt(u), 0), Vector3(0, 0, std::sqrt(d)));
  };
  // Near enough: untouched, scale and all.
  Matrix3 m = columns(1.05f, 1.0f, 1.0f);
  SanitizeOrientation(m);
  EXPECT_FLOAT_EQ(m.Aside().SquareSize(), 1.05f);
  // A collapsed column: the identity.
  m = columns(0.05f, 1.0f, 1.0f);
  m.SetDirection(Vector3(0, 0.6f, 0.8f));
  SanitizeOrientation(m);
  EXPECT_EQ(m.Direction().z, 1.0f);
  EXPECT_EQ(m.Aside().x, 1.0f);
  // Stretched and skewed: orthonormal again, keeping the direction.
  m = Matrix3(Vector3(2, 0, 0), Vector3(0.5f, 2, 0), Vector3(0, 0, 3));
  SanitizeOrientation(m);
  for (const Vector3& axis : {m.Aside(), m.Up(), m.Direction()}) EXPECT_NEAR(axis.SquareSize(), 1.0f, 1e-5f);
  EXPECT_NEAR(m.Up().DotProduct(m.Aside()), 0.0f, 1e-5f);
  EXPECT_NEAR(m.Direction().z, 1.0f, 1e-5f);
  // Not a number is never left in place.
  m = columns(NAN, 1.0f, 1.0f);
  SanitizeOrientation(m);
  EXPECT_EQ(m.Aside().x, 1.0f);
}

TEST(WorldUtilities, TextureNameFilterDropsProceduralTextures) {
  EXPECT_EQ(FilterTextureName(RStringCT("data\\grass.paa")), RStringCT("data\\grass.paa"));
  EXPECT_TRUE(FilterTextureName(RStringCT("#(argb,8,8,3)color(1,1,1,1)")).IsEmpty());
  EXPECT_TRUE(FilterTextureName(RStringCT()).IsEmpty());
}

TEST(WorldUtilities, SortKeysOrderLargerFirst) {
  struct Level {
    float step;
    int id;
  };
  Level levels[] = {{1.0f, 0}, {4.0f, 1}, {2.0f, 2}, {4.0f, 3}};
  std::qsort(levels, 4, sizeof(Level), [](const void* a, const void* b) {
    return CompareDescending<Level, &Level::step>(static_cast<const Level*>(a), static_cast<const Level*>(b));
  });
  EXPECT_EQ(levels[0].step, 4.0f);
  EXPECT_EQ(levels[1].step, 4.0f);
  EXPECT_EQ(levels[2].id, 2);
  EXPECT_EQ(levels[3].id, 0);
  EXPECT_EQ((CompareDescending<Level, &Level::step>(&levels[0], &levels[1])), 0);
}

// An entity attached to another object, near a point when told so.
class Attached : public TestEntity {
public:
  Object* GetAttachedTo() const override { return parent; }
  bool IsNearPoint(const Vector3&, float) const override { return near; }
  Object* parent = nullptr;
  bool near = false;
};

TEST_F(WorldTest, ListRangesSearchCollectAndReinitialise) {
  EntityList& list = world_->GetVerySlowVehicles();
  Ref<Attached> e[4];
  for (int i = 0; i < 4; i++) {
    e[i] = new Attached();
    e[i]->SetObjectId(ObjectId(i < 3 ? 10 + i : 11));  // the last repeats id 11
    list.Append(e[i]);
  }
  Entity* found = nullptr;
  ASSERT_TRUE(FindEntityById(list, 0, 4, ObjectId(11), found));
  EXPECT_EQ(found, e[1].GetRef());
  ASSERT_TRUE(FindEntityById(list, 2, 100, ObjectId(11), found));
  EXPECT_EQ(found, e[3].GetRef());
  found = nullptr;
  EXPECT_FALSE(FindEntityById(list, 0, 1, ObjectId(11), found));  // outside the range
  EXPECT_EQ(found, nullptr);

  e[0]->near = e[2]->near = e[3]->near = true;
  RefArray<Entity> near;
  CollectNearPoint(list, 1, 4, Vector3(), 5.0f, near);
  ASSERT_EQ(near.Size(), 2);
  EXPECT_EQ(near[0].GetRef(), e[2].GetRef());
  EXPECT_EQ(near[1].GetRef(), e[3].GetRef());
  list.Release();
}

TEST_F(WorldTest, AttachmentChainsAndLivingPlayers) {
  Ref<Attached> rider(new Attached()), seat(new Attached());
  Ref<Object> carrier(new Object()), other(new Object());
  rider->parent = seat;
  seat->parent = carrier;
  EXPECT_TRUE(InAttachmentChain(rider, rider));
  EXPECT_TRUE(InAttachmentChain(rider, seat));
  EXPECT_TRUE(InAttachmentChain(rider, carrier));
  EXPECT_FALSE(InAttachmentChain(rider, other));
  EXPECT_FALSE(InAttachmentChain(seat, rider));  // only upward
  EXPECT_FALSE(InAttachmentChain(nullptr, rider));
  // A chain that loops ends instead of hanging.
  Ref<Attached> a(new Attached()), b(new Attached());
  a->parent = b;
  b->parent = a;
  EXPECT_FALSE(InAttachmentChain(a, other));
  b->parent = nullptr;

}

TEST(WorldUtilities, ASideHasALivingPlayerWhileAPlayerUnitIsNotDead) {
  Ref<AICenter> center(new AICenter(World::kSideWest, 1));
  EXPECT_FALSE(SideHasLivingPlayer(*center));
  Ref<AIGroup> empty(new AIGroup()), group(new AIGroup());
  center->AddGroup(empty);
  center->AddGroup(group);
  Ref<AIBrain> soldier(new AIBrain()), player(new AIBrain());
  group->AddUnit(soldier);
  group->AddUnit(player);
  EXPECT_FALSE(SideHasLivingPlayer(*center));
  player->SetAnyPlayer(true);
  EXPECT_TRUE(SideHasLivingPlayer(*center));
  player->SetLifeState(AIBrain::kLifeDead);
  EXPECT_FALSE(SideHasLivingPlayer(*center));
  player->SetLifeState(4);  // unconscious is not dead
  EXPECT_TRUE(SideHasLivingPlayer(*center));
}

}  // namespace
}  // namespace world_test
