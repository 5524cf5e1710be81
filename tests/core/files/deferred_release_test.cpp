// The deferred release lists: parking from many threads, draining on the owner's thread, the
// blocks that stay after a drain and the shut-down check.

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/files/file_server_deferred_release.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Records the thread that destroyed it and counts destructions.
class Parked : public RefCount {
public:
  Parked(std::atomic<int>* destroyed, std::thread::id* where = nullptr) : destroyed_(destroyed), where_(where) {}
  ~Parked() override {
    if (where_) *where_ = std::this_thread::get_id();
    destroyed_->fetch_add(1);
  }

private:
  std::atomic<int>* destroyed_;
  std::thread::id* where_;
};

// A new object with one reference, which the caller gives up to DeferRelease.
template <class T>
T* Held(T* object) {
  object->AddRef();
  return object;
}

}  // namespace

TEST(DeferredRelease, DrainingAnEmptyListCreatesNoBlock) {
  DeferredReleaseList list;
  EXPECT_EQ(list.Drain(), 0);
  EXPECT_EQ(list.BlockCount(), 0);
  EXPECT_EQ(list.Count(), 0);
}

TEST(DeferredRelease, AGrownBlockIsShrunkBackAndReused) {
  DeferredReleaseList list;
  std::atomic<int> destroyed{0};
  for (int i = 0; i < 300; i++) list.DeferRelease(Held(new Parked(&destroyed)));
  EXPECT_EQ(list.BlockCount(), 1);
  EXPECT_EQ(list.Count(), 300);
  EXPECT_GT(list.TopBlockCapacity(), DeferredReleaseList::kInPlace);
  EXPECT_EQ(destroyed.load(), 0);

  EXPECT_EQ(list.Drain(), 300);
  EXPECT_EQ(destroyed.load(), 300);
  EXPECT_EQ(list.BlockCount(), 1);  // one empty block stays for the next parking
  EXPECT_EQ(list.TopBlockCapacity(), DeferredReleaseList::kInPlace);

  list.DeferRelease(Held(new Parked(&destroyed)));
  EXPECT_EQ(list.BlockCount(), 1);  // parked into the kept block
  EXPECT_EQ(list.Drain(), 1);
  EXPECT_EQ(destroyed.load(), 301);
}

TEST(DeferredRelease, AnObjectWhoseOnlyReferenceIsParkedDiesOnTheDrainingThread) {
  DeferredReleaseList list;
  std::atomic<int> destroyed{0};
  std::thread::id where;
  std::thread parker([&] { list.DeferRelease(Held(new Parked(&destroyed, &where))); });
  parker.join();
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(list.Drain(), 1);
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(DeferredRelease, PushKeepsTheCallersReference) {
  DeferredReleaseList list;
  std::atomic<int> destroyed{0};
  Ref<Parked> object = new Parked(&destroyed);
  list.Push(object);
  EXPECT_EQ(object->RefCounter(), 2);
  EXPECT_EQ(list.Drain(), 1);
  EXPECT_EQ(object->RefCounter(), 1);
  object.Free();
  EXPECT_EQ(destroyed.load(), 1);
}

// An object whose destruction parks another object: the second is released by the same drain.
TEST(DeferredRelease, ReleasesThatParkAgainAreDrainedInTheSamePass) {
  DeferredReleaseList list;
  std::atomic<int> destroyed{0};
  class Chained : public Parked {
  public:
    Chained(std::atomic<int>* destroyed, DeferredReleaseList* list, RefCount* next)
        : Parked(destroyed), list_(list), next_(next) {}
    ~Chained() override { list_->DeferRelease(next_); }

  private:
    DeferredReleaseList* list_;
    RefCount* next_;
  };
  auto* last = new Parked(&destroyed);
  last->AddRef();
  list.DeferRelease(Held(new Chained(&destroyed, &list, last)));
  EXPECT_EQ(list.Drain(), 2);
  EXPECT_EQ(destroyed.load(), 2);
  EXPECT_EQ(list.Count(), 0);
}

TEST(DeferredRelease, TheShutDownCheckLogsOncePerBlockAndReleasesNothing) {
  test_support::RecordingFrameFunctions log;
  DeferredReleaseList list;
  std::atomic<int> destroyed{0};
  std::vector<Parked*> objects;
  for (int i = 0; i < 3; i++) {
    objects.push_back(new Parked(&destroyed));
    objects.back()->AddRef();  // one kept by the test, one parked
    list.Push(objects.back());
  }
  EXPECT_EQ(list.CheckEmptyOnDestroy("EngineDDBGStoredRefs"), 3);
  ASSERT_EQ(log.Logs().size(), 1u);
  EXPECT_EQ(log.Logs()[0], "No items should be present in EngineDDBGStoredRefs when destructing");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.BlockCount(), 1);
  for (Parked* object : objects) {
    EXPECT_EQ(object->RefCounter(), 2);  // the parked reference was dropped unreleased
    object->Release();
    object->Release();
  }
  EXPECT_EQ(destroyed.load(), 3);
  log.Clear();
  EXPECT_EQ(list.CheckEmptyOnDestroy("EngineDDBGStoredRefs"), 0);
  EXPECT_TRUE(log.Logs().empty());
}

// Several threads park while the owner drains: every object dies exactly once, on the owner's
// thread, and nothing is left. Runs under the thread sanitizer too (tests/tsan).
TEST(DeferredRelease, ParkingFromManyThreadsWhileTheOwnerDrains) {
  DeferredReleaseList list;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::atomic<int> destroyed{0};
  std::atomic<int> wrongThread{0};
  std::atomic<int> running{kThreads};
  const std::thread::id owner = std::this_thread::get_id();
  class Checked : public RefCount {
  public:
    Checked(std::atomic<int>* destroyed, std::atomic<int>* wrong, std::thread::id owner)
        : destroyed_(destroyed), wrong_(wrong), owner_(owner) {}
    ~Checked() override {
      if (std::this_thread::get_id() != owner_) wrong_->fetch_add(1);
      destroyed_->fetch_add(1);
    }

  private:
    std::atomic<int>* destroyed_;
    std::atomic<int>* wrong_;
    std::thread::id owner_;
  };
  std::vector<std::thread> parkers;
  for (int t = 0; t < kThreads; t++) {
    parkers.emplace_back([&] {
      for (int i = 0; i < kPerThread; i++) list.DeferRelease(Held(new Checked(&destroyed, &wrongThread, owner)));
      running.fetch_sub(1);
    });
  }
  int released = 0;
  while (running.load() > 0) released += list.Drain();
  for (std::thread& parker : parkers) parker.join();
  released += list.Drain();
  EXPECT_EQ(released, kThreads * kPerThread);
  EXPECT_EQ(destroyed.load(), kThreads * kPerThread);
  EXPECT_EQ(wrongThread.load(), 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.BlockCount(), 1);
}
