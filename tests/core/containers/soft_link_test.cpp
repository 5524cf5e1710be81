/*
 * Exercises links that remember an object's id as well as its address, so that an unloaded object
 * can be brought back. A SoftLink shares a tracker with the other links to the same object; when
 * the object dies the tracker reads null but keeps the id. Pinning a link looks the object up by
 * id if needed and locks it, and unpinning releases that lock. Registry plays the landscape: it
 * installs itself as the global lookup while it lives and counts loads, lookups and locks. Each
 * test that creates a Thing therefore declares its Registry first.
 */
#include "core/containers/soft_link.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "support/recording_frame_functions.hpp"

namespace {

class Registry;

// A game object stand-in: an id, and lock calls forwarded to its registry.
class Thing : public RemoveSoftLinks {
public:
  Thing(ObjectId id, Registry* registry) : id_(id), registry_(registry) {}
  ObjectId GetObjectId() const override { return id_; }
  inline void LockLoaded() override;
  inline void UnlockLoaded() override;

private:
  ObjectId id_;
  // Not owned; the registry has to outlive the object, whose lock calls write into it.
  Registry* registry_;
};

// A landscape stand-in: holds objects by id, can "unload" them (the object dies) and "reload"
// them on a lookup by id (a new object with the same id). Keeps the list of tracker id nodes.
class Registry : public SoftLinkLandscapeFunctions {
public:
  // The earlier global is saved here and put back by the destructor, so registries must be
  // destroyed in the reverse order of their creation.
  Registry() : previous_(GSoftLinkLandscapeFunctions) { GSoftLinkLandscapeFunctions = this; }
  ~Registry() override {
    GSoftLinkLandscapeFunctions = previous_;
    trackers.Clear();
  }

  Thing* Load(int id) {
    Ref<Thing>& slot = loaded_[id];
    if (!slot) {
      slot = new Thing(ObjectId(id), this);
      loads++;
    }
    // Stays set after Unload, which is how a later lookup tells an unloaded object from one that
    // was never there.
    known_[id] = true;
    return slot;
  }
  // Refused while the object is held loaded.
  bool Unload(int id) {
    if (locks[id] > 0) return false;
    // Erasing the slot drops the registry's reference, and the object dies if nothing else holds
    // it.
    loaded_.erase(id);
    return true;
  }

  RemoveSoftLinks* FindObjectById(ObjectId id) override {
    // Counted before the test on the id, so failed lookups show up too.
    finds++;
    if (!id.IsStatic() || !known_.count(id.Value())) return nullptr;
    return Load(id.Value());
  }
  void RegisterTrackerId(ObjectIdAutoDestroy& node) override { trackers.Insert(&node); }

  std::map<int, int> locks;
  int loads = 0;
  int finds = 0;
  TrackerIdList trackers;

private:
  SoftLinkLandscapeFunctions* previous_;
  std::map<int, Ref<Thing>> loaded_;
  std::map<int, bool> known_;
};

// Defined here because the body needs the complete Registry. A new id starts at 0 in the map, so
// balanced calls end at 0.
void Thing::LockLoaded() { registry_->locks[id_.Value()]++; }
void Thing::UnlockLoaded() { registry_->locks[id_.Value()]--; }

// Works out to -6301705: 3 << 21 is 6291456, 5 << 11 is 10240, plus 9. The tests use negative ids
// for objects that can be looked up again and positive ones for objects that cannot.
constexpr int kStatic = -((3 << 21) | (5 << 11) | 9);  // row 3, column 5, index 9

TEST(SoftLink, ReadsNullWhenTheObjectDiesAndKeepsItsId) {
  Registry registry;
  SoftLink<Thing> link;
  {
    Ref<Thing> vehicle = new Thing(ObjectId(12), &registry);
    link = vehicle.GetRef();
    SoftLink<Thing> copy = link;
    EXPECT_EQ(copy.GetLink(), vehicle.GetRef());
    EXPECT_EQ(vehicle->GetTracker(), link.GetTracker());
    // These are link and copy. The object itself is not counted here, unlike with the tracker of
    // an LLink.
    EXPECT_EQ(link.GetTracker()->RefCounter(), 2);
  }
  EXPECT_EQ(link.GetLink(), nullptr);
  EXPECT_EQ(link.GetId(), ObjectId(12));
  link.Free();
  EXPECT_EQ(link.GetTracker(), NullSoftLinkTracker());
}

TEST(SoftLink, LastLinkFreesTheTrackerAndTheObjectForgetsIt) {
  Registry registry;
  Thing thing(ObjectId(4), &registry);
  {
    SoftLink<Thing> link = &thing;
    EXPECT_NE(thing.GetTracker(), nullptr);
    EXPECT_EQ(registry.trackers.Size(), 1);  // a non-zero id is listed
  }
  // The object must drop its pointer when the tracker goes, or the next link to it would pick up
  // freed memory.
  EXPECT_EQ(thing.GetTracker(), nullptr);
  EXPECT_TRUE(registry.trackers.Empty());
}

TEST(SoftLink, UnloadedLandscapeObjectIsRestoredByPinning) {
  Registry registry;
  SoftLink<Thing> link = registry.Load(kStatic);
  // The link does not keep the object alive, so the unload succeeds and only the id remains.
  ASSERT_TRUE(registry.Unload(kStatic));
  EXPECT_EQ(link.GetLink(), nullptr);
  EXPECT_EQ(link.GetId(), ObjectId(kStatic));

  {
    // Pinning finds no live object, so it asks the registry for the id. Load then builds a second
    // Thing with the same id, which brings loads to 2, and the pin locks it.
    PinnedSoftLink<Thing> pinned(link);
    ASSERT_NE(pinned.GetLink(), nullptr);
    EXPECT_EQ(pinned->GetObjectId(), ObjectId(kStatic));
    EXPECT_EQ(registry.loads, 2);
    EXPECT_EQ(registry.locks[kStatic], 1);
    EXPECT_FALSE(registry.Unload(kStatic));  // held loaded while pinned
  }
  EXPECT_EQ(registry.locks[kStatic], 0);
  EXPECT_TRUE(registry.Unload(kStatic));
}

TEST(PinnedSoftLink, PinsAndUnpinsAreBalanced) {
  Registry registry;
  Thing* thing = registry.Load(kStatic);
  {
    PinnedSoftLink<Thing> pinned(thing);
    EXPECT_EQ(pinned.GetLink(), thing);
    EXPECT_EQ(registry.locks[kStatic], 1);
    pinned.Pin();
    // Pins on one link add up: one from the constructor and one from Pin, so it takes two Unpin
    // calls to reach 0.
    EXPECT_EQ(registry.locks[kStatic], 2);
    pinned.Unpin();
    pinned.Unpin();
    EXPECT_EQ(registry.locks[kStatic], 0);
    // Unpinned, the link holds only the id, so the object's own tracker is gone.
    EXPECT_EQ(pinned.GetLink(), nullptr);
    EXPECT_EQ(pinned.GetId(), ObjectId(kStatic));
    EXPECT_EQ(thing->GetTracker(), nullptr);

    pinned.Pin();  // found again by id
    EXPECT_EQ(pinned.GetLink(), thing);
    EXPECT_EQ(registry.locks[kStatic], 1);

    // A pinned link that is not pinned refuses a further Unpin.
    test_support::RecordingFrameFunctions log;
    pinned.Unpin();
    // The first Unpin above has already reached 0, so this one is logged and must not push the
    // lock count to -1.
    pinned.Unpin();
    EXPECT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(registry.locks[kStatic], 0);
    // Pinned again so that the destructor has a lock to release, which the check after the block
    // confirms.
    pinned.Pin();
  }
  EXPECT_EQ(registry.locks[kStatic], 0);
}

TEST(PinnedSoftLink, NonLandscapeObjectIsHeldThroughItsOwnTracker) {
  Registry registry;
  Thing vehicle(ObjectId(8), &registry);
  {
    PinnedSoftLink<Thing> pinned(&vehicle);
    EXPECT_EQ(pinned.GetTracker(), vehicle.GetTracker());
    EXPECT_EQ(registry.locks[8], 1);
  }
  EXPECT_EQ(registry.locks[8], 0);
  // The object is alive and its id is not static, so pinning takes the tracker it already has and
  // makes no lookup.
  EXPECT_EQ(registry.finds, 0);
}

TEST(PinnedSoftLink, PinningALinkToNothingChangesNothing) {
  Registry registry;
  PinnedSoftLink<Thing> empty;
  EXPECT_EQ(empty.GetTracker(), NullSoftLinkTracker());
  empty.Pin();
  EXPECT_TRUE(empty.IsNull());
  EXPECT_EQ(empty.GetId(), ObjectId());
  empty.Unpin();
  PinnedSoftLink<Thing> fromNull{SoftLink<Thing>()};
  EXPECT_TRUE(fromNull.IsNull());
  EXPECT_EQ(registry.finds, 0);
  // Stricter than a zero count: even a balanced lock and unlock would have left an entry in the
  // map.
  EXPECT_TRUE(registry.locks.empty());
}

TEST(PinnedSoftLink, IdThatCannotBeRestoredFallsBackToNothing) {
  Registry registry;
  // Builds a link from an id alone. This id was not loaded in the registry, so the lookup returns
  // null and the pinned link falls back to the shared null tracker.
  SoftLink<Thing> link = SoftLink<Thing>::FromStaticId(ObjectId(-77));
  EXPECT_EQ(link.GetId(), ObjectId(-77));
  PinnedSoftLink<Thing> pinned(link);
  EXPECT_EQ(registry.finds, 1);
  EXPECT_TRUE(pinned.IsNull());
  EXPECT_EQ(pinned.GetTracker(), NullSoftLinkTracker());
  EXPECT_EQ(SoftLink<Thing>::FromStaticId(ObjectId()).GetTracker(), NullSoftLinkTracker());
}

TEST(SoftLink, LinksToNothingShareOneTrackerTheyNeverCountOrFree) {
  SoftLinkTracker* null = NullSoftLinkTracker();
  EXPECT_EQ(null->RefCounter(), 1);
  {
    std::vector<SoftLink<Thing>> links(100);
    std::vector<SoftLink<Thing>> copies = links;
    PinnedSoftLink<Thing> pinned;
    for (const SoftLink<Thing>& link : copies) EXPECT_EQ(link.GetTracker(), null);
    // The 100 links, their 100 copies and the pinned link all refer to this tracker, yet its count
    // stays at 1.
    EXPECT_EQ(null->RefCounter(), 1);
  }
  // Dropping more holders than were counted must neither free it nor move its count.
  for (int i = 0; i < 3; i++) EXPECT_EQ(null->Release(), 1);
  EXPECT_EQ(null->RefCounter(), 1);
  EXPECT_EQ(null->GetObject(), nullptr);
  EXPECT_EQ(null->GetId(), ObjectId());
}

TEST(PinnedSoftLink, ArrayMovesKeepTheLocksBalanced) {
  Registry registry;
  Thing* thing = registry.Load(kStatic);
  {
    AutoArray<PinnedSoftLink<Thing>> links;
    // The temporary pins and unpins around each Add, so one lock per stored element remains.
    // Elements that move when the array grows must take and release locks in equal number.
    for (int i = 0; i < 40; i++) links.Add(PinnedSoftLink<Thing>(thing));  // grows past 32
    EXPECT_EQ(registry.locks[kStatic], 40);
    // Destroying ten elements releases ten locks; the array's own destruction releases the other
    // 30.
    links.Delete(0, 10);
    EXPECT_EQ(registry.locks[kStatic], 30);
    for (const auto& l : links) EXPECT_EQ(l.GetLink(), thing);
  }
  EXPECT_EQ(registry.locks[kStatic], 0);
}

TEST(SoftLinkArray, FindsTheFirstLinkHoldingAnObject) {
  Registry registry;
  Thing a(ObjectId(1), &registry), b(ObjectId(2), &registry);
  SoftLinkArray<Thing> links;
  links.Add(&a);
  links.Add(&b);
  links.Add(&b);
  EXPECT_EQ(links.Find(&b), 1);
  // No slot is empty, so a search for null finds nothing.
  EXPECT_EQ(links.Find(static_cast<const Thing*>(nullptr)), -1);
}

TEST(RemoveSoftLinks, DebugNameIsTheAddressInHex) {
  Registry registry;
  Thing thing(ObjectId(1), &registry);
  // Ample room: a 64-bit address takes at most 16 hex digits and a terminator.
  char expected[32];
  std::snprintf(expected, sizeof(expected), "%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&thing)));
  EXPECT_STREQ(thing.GetDebugName().CStr(), expected);
  EXPECT_FALSE(thing.IsLandscapeObject());
}

}  // namespace
