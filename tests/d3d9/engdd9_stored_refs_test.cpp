// The references the device engine hands to its loader and render threads: released on the
// main thread once the recorded work is finished (the frame's flush, the end of the recording
// at shut-down), and reported when the engine is destroyed with some still parked.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engdd9_fixture.hpp"
#include "render_base/engine_stored_refs.hpp"

namespace engdd9_testing {
namespace {

using EngineDD9StoredRefs = EngineDD9Test;

class Handed : public RefCount {
public:
  explicit Handed(int* destroyed) : destroyed_(destroyed) {}
  ~Handed() override { ++*destroyed_; }

private:
  int* destroyed_;
};

constexpr const char* kLeftOver = "No items should be present in EngineDDBGStoredRefs when destructing";

int LeftOverLines(const test_support::RecordingFrameFunctions& log) {
  const std::vector<std::string> logs = log.Logs();
  return static_cast<int>(std::count(logs.begin(), logs.end(), std::string(kLeftOver)));
}

TEST_F(EngineDD9StoredRefs, TheFramesFlushAndTheEndOfRecordingReleaseWhatWasHandedOver) {
  ASSERT_TRUE(Start());
  int destroyed = 0;
  {
    Ref<Handed> held;
    StoreRef(held, new Handed(&destroyed));
  }
  EXPECT_EQ(EngineStoredRefs().Count(), 1);
  // A frame as the world draws it: the flush after the scene finishes the recorded work.
  ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
  EXPECT_EQ(destroyed, 0);
  engine_->Flush();
  EXPECT_EQ(destroyed, 1);
  engine_->FinishFrame(0.0f, false, RStringCT());

  // The shut-down's end of recording releases what the last frame handed over.
  {
    Ref<Handed> held;
    StoreRef(held, new Handed(&destroyed));
  }
  engine_->EndRecording();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(EngineStoredRefs().Count(), 0);
  engine_.reset();
  EXPECT_EQ(LeftOverLines(messages_), 0);
}

TEST_F(EngineDD9StoredRefs, DestroyingTheEngineWithReferencesStillHandedOverReportsThem) {
  ASSERT_TRUE(Start());
  int destroyed = 0;
  Ref<Handed> held;
  StoreRef(held, new Handed(&destroyed));
  engine_.reset();
  EXPECT_EQ(LeftOverLines(messages_), 1);
  EXPECT_EQ(EngineStoredRefs().Count(), 0);
  // Reported, not released: the parked reference was given up unreleased.
  EXPECT_EQ(held->RefCounter(), 2);
  held->Release();
  held = nullptr;
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace engdd9_testing
