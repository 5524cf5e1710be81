// Once warmed up, the per-frame paths (visibility collection with its horizon buffer) take no
// memory from the heap.

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <thread>

#include "core/memory/mem_functions.hpp"
#include "support/scoped_view_distances.hpp"
#include "tests/world/frame/synthetic_frame_landscape.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/frame/view_distances.hpp"
#include "world/frame/world_frame_state.hpp"

namespace world_test {
namespace {

// Counts the allocations of one thread and hands every call to the installed functions.
class CountingMemFunctions final : public MemFunctions {
public:
  // The counted thread is the one that constructs this object, so it has to be built on the thread
  // whose allocations are to be measured.
  explicit CountingMemFunctions(MemFunctions* next) : next_(next), thread_(std::this_thread::get_id()) {}
  int Count() const { return count_.load(); }

  void* New(size_t size, const char* file, int line) override { return Counted(next_->New(size, file, line)); }
  void* New(size_t size) override { return Counted(next_->New(size)); }
  void Delete(void* mem, const char* file, int line) override { next_->Delete(mem, file, line); }
  void Delete(void* mem) override { next_->Delete(mem); }
  // Each call counts as one allocation, even if the block comes back at the same address.
  void* Realloc(void* mem, size_t size, const char* file, int line) override {
    return Counted(next_->Realloc(mem, size, file, line));
  }
  void* Realloc(void* mem, size_t size) override { return Counted(next_->Realloc(mem, size)); }
  // Passed on uncounted, like the deletes: the count rises only through New, Realloc and NewPage.
  void* ResizeInPlace(void* mem, size_t size) override { return next_->ResizeInPlace(mem, size); }
  void* NewPage(size_t size, size_t align) override { return Counted(next_->NewPage(size, align)); }
  void DeletePage(void* page, size_t size) override { next_->DeletePage(page, size); }
  size_t GetPageRecommendedSize() override { return next_->GetPageRecommendedSize(); }
  int StatisticUnused1() override { return next_->StatisticUnused1(); }
  size_t TotalAllocated() override { return next_->TotalAllocated(); }
  int DebugQueryUnused() override { return next_->DebugQueryUnused(); }
  size_t TotalCommitted() override { return next_->TotalCommitted(); }
  bool IsHeapReady() override { return next_->IsHeapReady(); }
  int HeapRefCount() override { return next_->HeapRefCount(); }
  void NotificationUnused() override { next_->NotificationUnused(); }
  bool QueryUnused() override { return next_->QueryUnused(); }
  bool IsOutOfMemoryReported() override { return next_->IsOutOfMemoryReported(); }
  void FlushLowLevelCache() override { next_->FlushLowLevelCache(); }
  void LockHeap() override { next_->LockHeap(); }
  void UnlockHeap() override { next_->UnlockHeap(); }
  void ThreadAttach() override { next_->ThreadAttach(); }
  void ThreadDetach() override { next_->ThreadDetach(); }

private:
  // The forwarded call has already run when its result arrives here, so a null result counts too.
  // Calls from other threads are still served but leave the count alone.
  void* Counted(void* p) {
    if (std::this_thread::get_id() == thread_) count_++;
    return p;
  }
  MemFunctions* next_;
  std::thread::id thread_;
  std::atomic<int> count_{0};
};

class FrameAllocationTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    test_support::ScopedViewDistances::Reset();
    world_->SetFrameLandscape(&land_);
  }
  // The world is given a plain pointer to land_, so it is cleared while world_ is still usable,
  // before the base class tears down.
  void TearDown() override {
    world_->SetFrameLandscape(nullptr);
    WorldTest::TearDown();
  }
  SyntheticFrameLandscape land_{64, 50.0f, 10000, 32, 16};
  test_support::ScopedViewDistances viewDistances_;
};

TEST_F(FrameAllocationTest, CollectionAllocatesNothingOnceWarm) {
  Matrix4P eye;
  eye.SetDirectionAndUp(Vector3(0.3f, -0.05f, 1.0f), Vector3(0, 1, 0));
  eye.SetPosition(Vector3(1610, 30, 1000));
  Camera& camera = world_->Frame().camera;
  camera.SetTransform(eye);
  camera.SetPerspective(0.07f, 1500, 0.7f, 0.5f, 100, 70, 1500);
  camera.UpdateProjection(nullptr);
  // These passes make the same calls as the measured one, release included, so that storage kept
  // between frames has grown before counting starts.
  for (int warm = 0; warm < 3; warm++) {
    world_->CollectVisibleObjects(nullptr, false, FLT_MAX);
    world_->GetScene().ReleaseCameraLists();
  }
  // Takes the installed functions before the global is switched; built afterwards from the global,
  // it would forward to itself without end.
  CountingMemFunctions counting(GMemFunctions);
  MemFunctions* saved = GMemFunctions;
  GMemFunctions = &counting;
  {
    // The counter sees heap blocks of our arrays.
    AutoArray<int> probe;
    // The first element needs one heap block, which shows that the counter is really in the path;
    // otherwise a count of zero would prove nothing.
    probe.Add(1);
  }
  const int probed = counting.Count();
  world_->CollectVisibleObjects(nullptr, false, FLT_MAX);
  // Read before the lists are released, while the draw list still holds this pass's objects.
  const int queued = world_->GetScene().DrawList().Size();
  world_->GetScene().ReleaseCameraLists();
  // Restored before the expectations, so their own allocations are not counted and the global does
  // not outlive the local counter.
  GMemFunctions = saved;
  EXPECT_EQ(probed, 1);
  // With the probe at 1, a single allocation during collection or release would make this 2 and
  // fail.
  EXPECT_EQ(counting.Count(), probed);
  // The frame did real work: objects were submitted, some cells were hidden behind the hills
  // (objects out of view count only where their shadows land on terrain in view).
  EXPECT_GT(queued, 50);
  EXPECT_LT(queued, land_.ObjectCount());
}

}  // namespace
}  // namespace world_test
