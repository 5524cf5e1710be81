// The least form of the path planning's field cache: squares in and out, and old fields
// dropped only while many are cached. The factory the world installs makes all three caches
// for every new landscape.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "entity/object.hpp"
#include "sim/ai/paths/landscape_ai_caches.hpp"
#include "sim/ai/paths/oper_cache.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "sim/ai/targets/suppress_cache.hpp"
#include "terrain/landscape.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

TEST(OperCache, FieldsGoWhenInvalidatedOrLongUnusedWhileManyAreCached) {
  OperCache cache;
  EXPECT_FALSE(cache.UseField(-1, 0, 0));
  for (int i = 0; i < OperCache::kKeepFields + 3; i++) ASSERT_TRUE(cache.UseField(i, 1, i));
  EXPECT_EQ(cache.GetCount(), OperCache::kKeepFields + 3);
  cache.Invalidate(0, 1);
  cache.Invalidate(0, 7);  // none there
  EXPECT_FALSE(cache.HasField(0, 1));
  EXPECT_EQ(cache.GetCount(), OperCache::kKeepFields + 2);
  // Nothing is old yet.
  cache.FreeOlderThan(OperCache::kOldAfterMs);
  EXPECT_EQ(cache.GetCount(), OperCache::kKeepFields + 2);
  // Fields 1 and 2 are older than 1800 s; the oldest go until 512 are left.
  cache.FreeOlderThan(OperCache::kOldAfterMs + 3);
  EXPECT_EQ(cache.GetCount(), OperCache::kKeepFields);
  EXPECT_FALSE(cache.HasField(1, 1));
  EXPECT_FALSE(cache.HasField(2, 1));
  EXPECT_TRUE(cache.HasField(3, 1));
}

TEST(LandscapeAICaches, TheInstalledFactoryGivesEveryNewLandscapeItsThreeCaches) {
  const LandscapeAICacheFactory* before = SetLandscapeAICacheFactory(nullptr);
  InstallLandscapeAICaches();
  {
    Landscape land(nullptr, nullptr);
    EXPECT_NE(dynamic_cast<OperCache*>(land.GetOperCache()), nullptr);
    ASSERT_NE(dynamic_cast<LockCache*>(land.GetLockCache()), nullptr);
    EXPECT_TRUE(land.GetLockCache()->IsEmpty());
    EXPECT_NE(dynamic_cast<SuppressCache*>(land.GetSuppressCache()), nullptr);
  }
  SetLandscapeAICacheFactory(before);
}

// The suppression cache's fire lines and shots name their shooters: the landscape lets its caches
// go before it reports the links still held, so a world torn down in the middle of a fight
// reports none of its own.
TEST(LandscapeAICaches, TheCachesLinksToShootersAreNotReportedAsHeldWhenTheLandscapeGoes) {
  const LandscapeAICacheFactory* before = SetLandscapeAICacheFactory(nullptr);
  InstallLandscapeAICaches();
  test_support::RecordingFrameFunctions log;
  Ref<Object> shooter = new Object(nullptr, 5, ObjectId(5), true);
  {
    auto land = std::make_unique<Landscape>(nullptr, nullptr);
    auto* cache = dynamic_cast<SuppressCache*>(land->GetSuppressCache());
    ASSERT_NE(cache, nullptr);
    cache->AddFireLine(shooter.GetRef(), 1.0f, 50.0f, Vector3(10, 1, 10), Vector3(10, 1, 60));
    cache->AddShot(shooter.GetRef(), 1.0f, 50.0f, Vector3(10, 1, 10), Vector3(10, 1, 60));
    EXPECT_EQ(land->HeldLinks().Size(), 1);
    land.reset();
  }
  for (const std::string& line : log.Logs()) EXPECT_EQ(line.find("not released"), std::string::npos) << line;
  SetLandscapeAICacheFactory(before);
}

}  // namespace
