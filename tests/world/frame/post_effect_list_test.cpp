/*
 * Drives a post effect list with hand-picked millisecond times and checks, through a recording
 * engine, which create, refresh, disable and destroy calls result. An entry is matched by name and
 * carries the time it was last used, which decides both refreshing and expiry. Each test starts
 * with an empty list.
 */
#include "world/frame/post_effect_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// The two parameters are what the second number in "effectParams 1 2" counts.
PostEffectRequest Request(const char* name, int priority = 100) {
  PostEffectRequest r;
  r.name = name;
  r.priority = priority;
  r.parameters.Add(0.5f);
  r.parameters.Add(1.0f);
  return r;
}

class PostEffectListTest : public ::testing::Test {
protected:
  // Runs while engine_ is still alive; after a test that emptied the list itself, nothing is left
  // to destroy.
  void TearDown() override { list_.DestroyAll(&engine_); }
  EngineRecording engine_;
  PostEffectList list_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(PostEffectListTest, CreatedOnceAndRefreshedAtMostEveryTenthOfASecond) {
  const PostEffectRequest twice[] = {Request("blur"), Request("blur")};
  list_.Apply(engine_, twice, 2, 1000);
  ASSERT_EQ(list_.Size(), 1);
  // The second request within 0.1 s of the first does not refresh.
  EXPECT_EQ(engine_.Calls(), (std::vector<std::string>{"createEffect blur"}));
  engine_.ClearCalls();
  list_.Apply(engine_, twice, 1, 1100);  // exactly 0.1 s: not more than it
  EXPECT_TRUE(engine_.Calls().empty());
  // 1101 - 1000 = 101 ms, so the first request refreshes and moves lastUsed to 1101; the second is
  // then 0 ms old and adds no calls. The early request at 1100 must have left lastUsed at 1000.
  list_.Apply(engine_, twice, 2, 1101);
  EXPECT_EQ(engine_.Calls(), (std::vector<std::string>{"effectParams 1 2", "enableEffect 1 0"}));
  EXPECT_EQ(list_[0].lastUsed, 1101);
}

TEST_F(PostEffectListTest, StaleEntriesGoOnePerCall) {
  const PostEffectRequest three[] = {Request("a"), Request("b"), Request("c")};
  list_.Apply(engine_, three, 3, 0);
  ASSERT_EQ(list_.Size(), 3);
  const PostEffectRequest other[] = {Request("d")};
  list_.Apply(engine_, other, 1, 400);
  EXPECT_EQ(list_.Size(), 4);  // none older than 0.5 s yet
  // At 600 the entries a, b and c are 600 ms old, while d is only 200 ms old and still requested,
  // so it outlives them.
  for (int expected : {3, 2, 1}) {
    list_.Apply(engine_, other, 1, 600);
    EXPECT_EQ(list_.Size(), expected + 0);
  }
  EXPECT_STREQ(list_[0].name.CStr(), "d");
}

TEST_F(PostEffectListTest, FailedCreationIsLoggedAndEndsTheFrame) {
  engine_.SetPostEffectsFail(true);
  const PostEffectRequest two[] = {Request("broken"), Request("next")};
  list_.Apply(engine_, two, 2, 0);
  EXPECT_EQ(list_.Size(), 0);
  EXPECT_TRUE(log_.AnyContains("Error: Post effect broken creation failed"));
  EXPECT_EQ(engine_.Calls(), (std::vector<std::string>{"createEffect broken"}));
  // The next frame tries again.
  engine_.SetPostEffectsFail(false);
  // The failure left no entry behind, so both names are created now.
  list_.Apply(engine_, two, 2, 20);
  EXPECT_EQ(list_.Size(), 2);
}

TEST_F(PostEffectListTest, DisablingKeepsEntriesAndCallsOnlyForChanges) {
  const PostEffectRequest one[] = {Request("x")};
  list_.Apply(engine_, one, 1, 0);
  engine_.ClearCalls();
  list_.EnableAll(engine_, false);
  list_.EnableAll(engine_, false);
  EXPECT_EQ(engine_.Calls(), (std::vector<std::string>{"disableEffect 1 0"}));
  EXPECT_EQ(list_.Size(), 1);
  list_.DestroyAll(&engine_);
  EXPECT_EQ(list_.Size(), 0);
  EXPECT_EQ(engine_.Calls().back(), "destroyEffect 1 0");
}

TEST_F(PostEffectListTest, NamesCompareExactly) {
  // Ignoring case would merge these into one entry.
  const PostEffectRequest two[] = {Request("Blur"), Request("blur")};
  list_.Apply(engine_, two, 2, 0);
  EXPECT_EQ(list_.Size(), 2);
}

}  // namespace
