/*
 * Exercises the ways of holding an object and checks when each one deletes it. Ref shares
 * ownership through a count inside the object, and the drop to zero calls OnUnused, which deletes
 * unless a class overrides it. RefMarked can also store small marker values that are not objects,
 * OwnedPtr is a single owner, and RefArray holds counted references but searches by raw pointer.
 * The tests read plain integers that outlive the objects, so a deletion can be seen after the
 * object is gone.
 */
#include "core/containers/ref_count.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/containers/buffer.hpp"
#include "core/containers/ref_array.hpp"

namespace {

// Counts destructions and OnUnused calls in variables owned by the test.
class Counted : public RefCount {
public:
  // Both integers must outlive the object. A copy of the object keeps the same pointers and so
  // reports to the same integers.
  Counted(int* destroyed, int* unused = nullptr) : destroyed_(destroyed), unused_(unused) {}
  ~Counted() override { ++*destroyed_; }
  void OnUnused() const override {
    // Counted before the base call, because that call deletes the object and its members cannot be
    // read afterwards.
    if (unused_) ++*unused_;
    RefCount::OnUnused();
  }

private:
  int* destroyed_;
  int* unused_;
};

// A class that recycles instead of deleting: OnUnused only records the call.
class Recycled : public RefCount {
public:
  void OnUnused() const override { ++unusedCalls; }
  // Mutable because OnUnused is const.
  mutable int unusedCalls = 0;
};

TEST(Ref, SelfAssignmentKeepsTheObjectAlive) {
  int destroyed = 0;
  Ref<Counted> r = new Counted(&destroyed);
  Ref<Counted>& alias = r;
  // Releasing before taking would drop the count from 1 to 0 and delete the object in the middle
  // of the assignment.
  r = alias;
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(r->RefCounter(), 1);
  r = r.GetRef();  // from the raw pointer of the only holder
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(r->RefCounter(), 1);
  r.Free();
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(r.IsNull());
}

TEST(Ref, ReleaseToZeroCallsOnUnusedOnceAndTheDefaultDeletes) {
  int destroyed = 0, unused = 0;
  {
    Ref<Counted> a = new Counted(&destroyed, &unused);
    Ref<Counted> b = a;
    // Moving hands over b's reference without changing the count, so a and c are the two holders.
    // After a is freed, c keeps the object until the block ends.
    Ref<Counted> c(std::move(b));
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(a->RefCounter(), 2);
    a.Free();
    EXPECT_EQ(unused, 0);
  }
  EXPECT_EQ(unused, 1);
  EXPECT_EQ(destroyed, 1);

  // An override that recycles keeps the object; every drop to 0 is reported once.
  Recycled kept;
  {
    Ref<Recycled> r = &kept;
  }
  {
    Ref<Recycled> r = &kept;
    Ref<Recycled> s = r;
  }
  // The first block goes 1, 0 and the second 1, 2, 1, 0, so each reaches zero once. The object can
  // sit on the stack only because its OnUnused does not delete.
  EXPECT_EQ(kept.unusedCalls, 2);
  EXPECT_EQ(kept.RefCounter(), 0);
}

TEST(Ref, AssignmentReleasesTheOldObjectAfterTakingTheNew) {
  int destroyedA = 0, destroyedB = 0;
  Ref<Counted> r = new Counted(&destroyedA);
  Ref<Counted> other = new Counted(&destroyedB);
  r = other;
  EXPECT_EQ(destroyedA, 1);
  EXPECT_EQ(other->RefCounter(), 2);
  // Both already refer to the second object, so the swap leaves its count at 2.
  Swap(r, other);
  EXPECT_EQ(r.GetRef(), other.GetRef());
  EXPECT_EQ(r->RefCounter(), 2);
}

TEST(Ref, CopyOfACountedObjectStartsWithoutHolders) {
  int destroyed = 0;
  Ref<Counted> a = new Counted(&destroyed);
  // No Ref ever holds this copy. It is destroyed at the end of the test, after the check that
  // expects one destruction.
  Counted copy(*a);
  EXPECT_EQ(copy.RefCounter(), 0);
  EXPECT_EQ(a->RefCounter(), 1);
  a.Free();
  EXPECT_EQ(destroyed, 1);
}

TEST(Ref, ExactlyOneReleaseSeesZeroAcrossThreads) {
  int destroyed = 0, unused = 0;
  Ref<Counted> root = new Counted(&destroyed, &unused);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    // The capture gives each thread a reference of its own, so root can be released while the
    // threads still run.
    threads.emplace_back([copy = root]() {
      for (int i = 0; i < 20000; i++) {
        Ref<Counted> local = copy;
        local.Free();
      }
    });
  }
  root.Free();
  // Whichever thread releases last writes the two plain integers, so they are read only after the
  // join.
  for (auto& th : threads) th.join();
  EXPECT_EQ(unused, 1);
  EXPECT_EQ(destroyed, 1);
}

TEST(RefMarked, MarkersAreStoredWithoutCounting) {
  int destroyed = 0;
  Counted* object = new Counted(&destroyed);
  RefMarked<Counted> r = object;
  EXPECT_EQ(object->RefCounter(), 1);
  r = RefMarked<Counted>::Marker(2);  // releases the object
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(r.IsMarker());
  // Copying must not treat the marker as an address, since there is no object behind it whose
  // count could be raised.
  RefMarked<Counted> copy = r;
  copy.Free();  // a marker stays in place
  EXPECT_EQ(copy.GetRef(), RefMarked<Counted>::Marker(2));
  copy = RefMarked<Counted>::Marker(3);
  EXPECT_EQ(copy.GetRef(), RefMarked<Counted>::Marker(3));
  // Unlike Free, assigning null does replace a marker.
  copy = nullptr;
  EXPECT_TRUE(copy.IsNull());
  EXPECT_FALSE(copy.IsMarker());
}

TEST(OwnedPtr, ResetDeletesOnlyAnotherObjectAndClearDeletes) {
  int destroyed = 0;
  Counted* first = new Counted(&destroyed);
  OwnedPtr<Counted> p(first);
  // Deleting here would leave p holding a dangling pointer to the object it was just given.
  p.Reset(first);
  EXPECT_EQ(destroyed, 0);
  p.Reset(new Counted(&destroyed));
  EXPECT_EQ(destroyed, 1);
  p.Clear();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(p.Get(), nullptr);
  {
    OwnedPtr<Counted> q(new Counted(&destroyed));
  }
  EXPECT_EQ(destroyed, 3);
}

TEST(RefArray, FindsByRawPointerWithoutTouchingTheCount) {
  int destroyed = 0;
  RefArray<Counted> array;
  Ref<Counted> a = new Counted(&destroyed);
  Ref<Counted> b = new Counted(&destroyed);
  array.Add(a);
  array.Add(b);
  EXPECT_EQ(array.Find(b.GetRef()), 1);
  EXPECT_EQ(array.Find(b), 1);

  // An object nobody holds is searched for without a temporary reference deleting it.
  Counted* loose = new Counted(&destroyed);
  EXPECT_EQ(array.Find(loose), -1);
  EXPECT_FALSE(array.RemoveValue(loose));
  EXPECT_EQ(destroyed, 0);
  // Its count is still 0, so it is deleted by hand. This is the first destruction, and freeing a
  // below makes the second.
  delete loose;

  EXPECT_TRUE(array.RemoveValue(a.GetRef()));
  EXPECT_EQ(array.Size(), 1);
  EXPECT_EQ(a->RefCounter(), 1);
  a.Free();
  EXPECT_EQ(destroyed, 2);

  // Zero-filled slots are null references; AddOrReuse fills the first one.
  array.Resize(3);
  EXPECT_TRUE(array[2].IsNull());
  Ref<Counted> c = new Counted(&destroyed);
  // After the removal and the resize the slots are b, null, null, so the first free index is 1.
  EXPECT_EQ(array.AddOrReuse(c), 1);
  array.Clear();
  EXPECT_EQ(c->RefCounter(), 1);
  EXPECT_EQ(b->RefCounter(), 1);
}

TEST(Buffer, MemoryFigureIsElementsTimesSize) {
  Ref<Buffer<int32_t>> buffer = new Buffer<int32_t>(10);
  EXPECT_EQ(buffer->Size(), 10);
  EXPECT_DOUBLE_EQ(buffer->GetMemoryUsed(), 40.0);
  // Asked through the base pointer, the figure must still be the buffer's own: 10 elements of 4
  // bytes.
  const RefCount* base = buffer.GetRef();
  EXPECT_DOUBLE_EQ(base->GetMemoryUsed(), 40.0);
}

}  // namespace
