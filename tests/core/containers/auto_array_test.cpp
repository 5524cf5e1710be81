/*
 * Pins down the capacity, lifetime and ordering rules of AutoArray, its searching variants and
 * QSort. Capacities are compared as exact numbers for heap, inline, supplied and scratch storage,
 * so a change to the growth formula shows up here at once. Ownership is observed through string
 * reference counts and through two helper types, one counting copies and one remembering its own
 * address. Misuse is checked by capturing the logged messages and confirming that the contents did
 * not change.
 */
#include "core/containers/auto_array.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/find_array_key.hpp"
#include "core/strings/rstring.hpp"
#include "core/containers/static_array_auto.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using test_support::RecordingFrameFunctions;

// Notes the capacity only when it changes, so the result is the growth sequence. To see the last
// growth, count must be one more than the capacity before it: 325 adds are needed to get from 324
// to 486.
template <class Array>
std::vector<int> CapacitiesWhileAdding(Array& array, int count) {
  std::vector<int> capacities;
  for (int i = 0; i < count; i++) {
    array.Add(i);
    if (capacities.empty() || capacities.back() != array.MaxSize()) capacities.push_back(array.MaxSize());
  }
  return capacities;
}

TEST(AutoArray, AddGrowsByTheLargerOfHalfTheCapacityAndTheAllocatorStep) {
  AutoArray<int> heap;
  // The heap step is 32, so growth is linear until half the capacity exceeds it: 64 + 32 = 96,
  // then 96 + 48 = 144.
  EXPECT_EQ(CapacitiesWhileAdding(heap, 325), (std::vector<int>{32, 64, 96, 144, 216, 324, 486}));

  AutoArray<int, MemAllocLocal<int, 16>> local;
  EXPECT_EQ(CapacitiesWhileAdding(local, 25), (std::vector<int>{16, 24, 36}));
  EXPECT_NE(local.Data(), nullptr);

  // The first Add asks for 32 elements; storage that holds them is taken whole.
  alignas(16) unsigned char storage[256];
  StaticArrayAuto<int> supplied;
  supplied.SetStorage(storage, sizeof(storage));
  // 256 bytes hold 64 ints, so the first block has 64 slots instead of the 32 asked for. The 65th
  // element moves to 64 + 32 = 96, the 97th to 96 + 48 = 144.
  EXPECT_EQ(CapacitiesWhileAdding(supplied, 97), (std::vector<int>{64, 96, 144}));
  alignas(16) unsigned char small[64];
  StaticArrayAuto<int> tooSmall;
  // 64 bytes hold only 16 ints, fewer than the 32 requested, so the buffer is passed over and the
  // block comes from elsewhere.
  tooSmall.SetStorage(small, sizeof(small));
  tooSmall.Add(1);
  EXPECT_NE(static_cast<void*>(tooSmall.Data()), static_cast<void*>(small));
  EXPECT_EQ(tooSmall.MaxSize(), 32);

  AutoArray<int, MemAllocStack<int, 8>> scratch;
  EXPECT_EQ(CapacitiesWhileAdding(scratch, 13), (std::vector<int>{8, 12, 18}));
  for (int i = 0; i < 13; i++) EXPECT_EQ(scratch[i], i);
}

TEST(AutoArray, ResizeAboveCapacityReservesNPlusStepMinusOne) {
  struct Step {
    int n;
    int expectedCapacity;
  };
  AutoArray<int> heap;
  // The steps share one array and depend on their order, since the margin is the larger of 32 and
  // half the current capacity. From empty, 10 + 32 - 1 = 41; at 41 the half is 20, so 50 + 32 - 1
  // = 81; at 81 the half is 40, giving 121. Resize(3) keeps that block.
  for (const Step s : {Step{10, 41}, Step{50, 81}, Step{81, 81}, Step{82, 82 + 40 - 1}, Step{3, 121}}) {
    heap.Resize(s.n);
    EXPECT_EQ(heap.Size(), s.n);
    EXPECT_EQ(heap.MaxSize(), s.expectedCapacity) << "Resize(" << s.n << ")";
  }

  AutoArray<int, MemAllocLocal<int, 16>> local;
  local.Resize(5);  // 5 + 1 - 1 elements fit the inline storage, which reports all 16
  EXPECT_EQ(local.MaxSize(), 16);
  local.Resize(20);  // 20 + 8 - 1 on the heap
  EXPECT_EQ(local.MaxSize(), 27);

  AutoArray<int, MemAllocLocal<int, 16>> direct;
  direct.Resize(20);  // 20 + max(0, 1) - 1: does not fit the inline storage
  EXPECT_EQ(direct.MaxSize(), 20);
}

TEST(AutoArray, NewSlotsAreEmptyAndResizeDownKeepsTheBlock) {
  AutoArray<int> numbers;
  numbers.Resize(40);
  for (int v : numbers) EXPECT_EQ(v, 0);
  numbers.Resize(0);
  // 40 + 32 - 1 = 71: shrinking to zero elements keeps the block, and only Clear gives it up.
  EXPECT_EQ(numbers.MaxSize(), 71);
  EXPECT_NE(numbers.Data(), nullptr);
  numbers.Clear();
  EXPECT_EQ(numbers.MaxSize(), 0);
  EXPECT_EQ(numbers.Data(), nullptr);

  AutoArray<RStringCT> strings;
  strings.Resize(3);
  for (const RStringCT& s : strings) EXPECT_TRUE(s.IsEmpty());
  strings[1] = "x";
  const RStringCT keep = strings[1];
  strings.Resize(1);  // removed slots release their strings
  // The array held the other reference, so a count of 1 proves that the removed slot let go of it.
  EXPECT_EQ(keep.GetRefCount(), 1);
}

TEST(AutoArray, ReserveReallocatesOnlyOutsideTheRange) {
  struct Case {
    int capacity;
    int expected;
  };
  // Reserve(10, 20) accepts capacities from 10 to 20 inclusive and otherwise reallocates to the
  // upper bound, whether the block was too small (9) or too large (64).
  for (const Case c : {Case{64, 20}, Case{9, 20}, Case{15, 15}, Case{20, 20}}) {
    AutoArray<int> a;
    a.Realloc(c.capacity);
    // With capacity 64 this leaves 30 elements, more than the 20 that Reserve allows, so the size
    // check below also covers truncation.
    a.Resize(std::min(c.capacity, 30));
    a.Reserve(10, 20);
    EXPECT_EQ(a.MaxSize(), c.expected) << "capacity " << c.capacity;
    EXPECT_LE(a.Size(), a.MaxSize());
  }
  AutoArray<int> grow;
  grow.Reserve(100);
  EXPECT_EQ(grow.MaxSize(), 100);
  grow.Reserve(10);  // never shrinks
  EXPECT_EQ(grow.MaxSize(), 100);
}

TEST(AutoArray, ReallocBelowCountDestroysSurplusElements) {
  AutoArray<RStringCT> a;
  const RStringCT text("held");
  for (int i = 0; i < 64; i++) a.Add(text);
  EXPECT_EQ(text.GetRefCount(), 65);
  a.Realloc(20);
  EXPECT_EQ(a.Size(), 20);
  EXPECT_EQ(a.MaxSize(), 20);
  // 20 surviving elements plus the local handle; the 44 surplus ones gave up their references.
  EXPECT_EQ(text.GetRefCount(), 21);
}

TEST(AutoArray, MisuseIsLoggedAndLeavesTheArrayUnchanged) {
  RecordingFrameFunctions frame;
  AutoArray<int> a;
  for (int i = 0; i < 5; i++) a.Add(i);

  // 3 + 3 runs past the five elements. The whole call is refused; it is not clipped to the two
  // that exist.
  a.Delete(3, 3);
  a.Delete(-1, 1);
  a.Resize(-4);
  a.Insert(7, 1);
  ASSERT_EQ(frame.Logs(), (std::vector<std::string>{"Array index out of range", "Array index out of range",
                                                    "Error: can't resize AutoArray to negative size!",
                                                    "Array index out of range"}));
  EXPECT_EQ(a.Size(), 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(a[i], i);

  // 2 + 3 equals the size exactly, so this range is valid and adds no log line.
  a.Delete(2, 3);
  EXPECT_EQ(a.Size(), 2);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(frame.Logs().size(), 4u);
}

TEST(AutoArray, DeleteAndInsertKeepOrder) {
  AutoArray<RStringCT> a;
  for (const char* s : {"a", "b", "c", "d", "e"}) a.Add(RStringCT(s));
  const RStringCT b = a[1];
  a.Delete(1, 2);
  ASSERT_EQ(a.Size(), 3);
  EXPECT_STREQ(a[0].CStr(), "a");
  EXPECT_STREQ(a[1].CStr(), "d");
  EXPECT_STREQ(a[2].CStr(), "e");
  EXPECT_EQ(b.GetRefCount(), 1);
  a.Insert(1, RStringCT("x"));
  // An index equal to the size is allowed and appends; the array holds four elements at this
  // point.
  a.Insert(4, RStringCT("z"));
  std::string joined;
  for (const RStringCT& s : a) joined += s.CStr();
  EXPECT_EQ(joined, "axdez");
}

// Counts copy constructions; all-zero bytes are not its empty state, so it is constructed.
struct CopyCounter {
  static int copies;
  // Non-zero on purpose: a zero-filled slot would read 0, which tells it apart from a constructed
  // one.
  int value = 7;
  CopyCounter() = default;
  explicit CopyCounter(int v) : value(v) {}
  CopyCounter(const CopyCounter& o) : value(o.value) { copies++; }
  CopyCounter& operator=(const CopyCounter&) = default;
};
int CopyCounter::copies = 0;

// Registers itself by address, as pinned links do: a byte copy would leave self stale.
struct Pinned {
  // Opts the type out of bitwise moves, as the kBitwiseMove assertion in the test below confirms.
  static constexpr bool kArrayPinned = true;
  static int copies;
  const Pinned* self;
  int value;
  explicit Pinned(int v = 0) : self(this), value(v) {}
  Pinned(const Pinned& o) : self(this), value(o.value) { copies++; }
  // Copies the value only; self must keep naming the object assigned to.
  Pinned& operator=(const Pinned& o) {
    value = o.value;
    return *this;
  }
  // Also catches an object whose bytes were moved and which is destroyed before the test looks at
  // it.
  ~Pinned() { EXPECT_EQ(self, this); }
};
int Pinned::copies = 0;

TEST(AutoArray, ElementsMoveBitwiseOnGrowthUnlessPinned) {
  static_assert(ArrayElementTraits<int>::kZeroFill && ArrayElementTraits<RStringCT>::kZeroFill);
  static_assert(!ArrayElementTraits<CopyCounter>::kZeroFill && ArrayElementTraits<CopyCounter>::kBitwiseMove);
  static_assert(!ArrayElementTraits<Pinned>::kBitwiseMove);

  CopyCounter::copies = 0;
  AutoArray<CopyCounter> counted;
  for (int i = 0; i < 500; i++) counted.Append().value = i;  // many reallocations
  counted.Realloc(1000);
  counted.Delete(0, 10);
  // Neither the reallocations nor closing the gap after Delete may run the copy constructor.
  EXPECT_EQ(CopyCounter::copies, 0);
  EXPECT_EQ(counted[0].value, 10);
  counted.Resize(counted.Size() + 1);
  EXPECT_EQ(counted.Last().value, 7);  // constructed, not zero-filled

  Pinned::copies = 0;
  AutoArray<Pinned> pinned;
  for (int i = 0; i < 100; i++) pinned.Append().value = i;
  // Growth has to construct pinned elements anew at their new address, which shows as copies.
  EXPECT_GT(Pinned::copies, 0);
  pinned.Delete(5, 3);
  pinned.Insert(0, Pinned(-1));
  for (const Pinned& p : pinned) EXPECT_EQ(p.self, &p);
  EXPECT_EQ(pinned[0].value, -1);
  // Deleting 5, 6 and 7 puts value 8 at index 5, and the insertion at the front shifts it to 6.
  EXPECT_EQ(pinned[6].value, 5 + 3);

  // Library strings point into themselves; they are moved as objects, not bytes.
  AutoArray<std::string> texts;
  for (int i = 0; i < 200; i++) texts.Add(std::to_string(i));
  for (int i = 0; i < 200; i++) ASSERT_EQ(texts[i], std::to_string(i));
}

// The array is filled to capacity first, so the final Add must reallocate while its argument still
// refers to the old block. The count of 2 shows that the first and last elements share one string.
TEST(AutoArray, AddOfOwnElementSurvivesGrowth) {
  AutoArray<RStringCT> a;
  a.Add(RStringCT("first"));
  while (a.Size() < a.MaxSize()) a.Add(RStringCT("fill"));
  a.Add(a[0]);  // the block moves while the item is read from it
  EXPECT_STREQ(a.Last().CStr(), "first");
  EXPECT_EQ(a[0].GetRefCount(), 2);
}

TEST(AutoArray, CopyAssignmentAndMoveShareElements) {
  AutoArray<RStringCT> a;
  for (const char* s : {"x", "y", "z"}) a.Add(RStringCT(s));
  AutoArray<RStringCT> b(a);
  EXPECT_EQ(b.Size(), 3);
  EXPECT_EQ(b.MaxSize(), 3);  // Copy reallocates to exactly n
  // Copying the array copies handles: both arrays point at the same string data, hence the count
  // of 2.
  EXPECT_EQ(b[0].GetData(), a[0].GetData());
  EXPECT_EQ(a[0].GetRefCount(), 2);

  AutoArray<RStringCT> c;
  for (int i = 0; i < 5; i++) c.Add(RStringCT("old"));
  const RStringCT old = c[0];
  c = a;
  EXPECT_EQ(c.Size(), 3);
  EXPECT_EQ(old.GetRefCount(), 1);
  auto& self = c;  // assigned through a reference: a self-assignment the compiler does not flag
  // An assignment that emptied the target before reading the source would lose the elements here.
  c = self;
  EXPECT_STREQ(c[2].CStr(), "z");

  AutoArray<RStringCT, MemAllocLocal<RStringCT, 4>> local(a);
  EXPECT_EQ(local.MaxSize(), 4);
  EXPECT_STREQ(local[1].CStr(), "y");

  // Both addresses are noted before the move, to show that the block itself changes hands and the
  // strings are not rebuilt.
  RStringData* block0 = a[0].GetData();
  const RStringCT* data = a.Data();
  AutoArray<RStringCT> moved(std::move(a));
  EXPECT_EQ(moved.Data(), data);
  EXPECT_EQ(moved[0].GetData(), block0);
  EXPECT_EQ(a.Size(), 0);
}

TEST(AutoArray, FindAddUniqueAndRemoveValue) {
  FindArray<int> a;
  EXPECT_EQ(a.Find(3), -1);
  EXPECT_EQ(a.AddUnique(3), 0);
  EXPECT_EQ(a.AddUnique(4), 1);
  // -1 means the value was already present and nothing was added; otherwise the result is the new
  // index.
  EXPECT_EQ(a.AddUnique(3), -1);
  EXPECT_EQ(a.Size(), 2);
  EXPECT_TRUE(a.RemoveValue(3));
  EXPECT_FALSE(a.RemoveValue(3));
  EXPECT_EQ(a.Find(4), 0);

  AutoArray<int*> pointers;
  int x = 0, y = 0;
  pointers.Add(&x);
  pointers.Add(nullptr);
  // The null slot at index 1 is filled first. With no null left, the next call appends at index 2.
  EXPECT_EQ(pointers.AddOrReuse(&y), 1);
  EXPECT_EQ(pointers.AddOrReuse(&x), 2);
}

struct Unit {
  int id;
  int strength;
};

// Lets the array search by id alone, so units with different strengths count as equal.
struct UnitIdTraits {
  using KeyType = int;
  static KeyType GetKey(const Unit& u) { return u.id; }
  static bool IsEqual(KeyType a, KeyType b) { return a == b; }
};

TEST(FindArrayKey, SearchesAndDeletesByKey) {
  FindArrayKey<Unit, UnitIdTraits> units;
  units.Add(Unit{7, 1});
  units.Add(Unit{9, 2});
  EXPECT_EQ(units.FindKey(9), 1);
  EXPECT_EQ(units.Find(Unit{7, 100}), 0);
  EXPECT_EQ(units.AddUnique(Unit{9, 5}), -1);
  EXPECT_TRUE(units.DeleteKey(7));
  EXPECT_FALSE(units.DeleteKey(7));
  EXPECT_EQ(units.Size(), 1);
  // Still 2, not 5: the refused AddUnique did not overwrite the stored unit.
  EXPECT_EQ(units[0].strength, 2);

  // Without a traits argument the element serves as its own key.
  FindArrayKey<int> plain;
  plain.Add(5);
  EXPECT_EQ(plain.FindKey(5), 0);
}

TEST(AutoArray, SuppliedAndScratchStorageHoldTheFirstElements) {
  alignas(16) unsigned char storage[4096];
  {
    StaticArrayAuto<int> a;
    a.SetStorage(storage, sizeof(storage));
    a.Add(1);
    EXPECT_EQ(static_cast<void*>(a.Data()), static_cast<void*>(storage));
    EXPECT_EQ(a.MaxSize(), 1024);
    a.Resize(1500);  // outgrows the storage: falls back to the heap
    EXPECT_NE(static_cast<void*>(a.Data()), static_cast<void*>(storage));
    EXPECT_EQ(a[0], 1);
    a.Realloc(10);  // back into the storage, which is free again
    EXPECT_EQ(static_cast<void*>(a.Data()), static_cast<void*>(storage));
  }

  // Misaligned supplied storage is aligned before use.
  StaticArrayAuto<double> d;
  // The next 16-byte boundary is 15 bytes further on, leaving 985 bytes, or 123 whole doubles.
  d.SetStorage(storage + 1, 1000);
  d.Add(1.5);
  EXPECT_EQ(static_cast<void*>(d.Data()), static_cast<void*>(storage + 16));
  EXPECT_EQ(d.MaxSize(), (1000 - 15) / 8);

  const int32_t top = ScratchStack::Top();
  {
    AutoArray<int, MemAllocStack<int, 128>> s;
    // The 128 ints take their 512 bytes on construction, before anything is added. The inner array
    // must give back its share first, so the top returns to this value when its scope closes.
    EXPECT_EQ(ScratchStack::Top(), top + 512);
    s.Add(4);
    EXPECT_EQ(s.MaxSize(), 128);
    {
      AutoArray<RStringCT, MemAllocStack<RStringCT, 4>> inner;
      inner.Add(RStringCT("scratch"));
    }
    EXPECT_EQ(ScratchStack::Top(), top + 512);
  }
  EXPECT_EQ(ScratchStack::Top(), top);
}

TEST(AutoArray, GetMemoryUsedIsCapacityTimesElementSize) {
  AutoArray<double> a;
  EXPECT_EQ(a.GetMemoryUsed(), 0.0);
  a.Add(1.0);
  // Counts the 32 reserved slots, not the one element in use.
  EXPECT_EQ(a.GetMemoryUsed(), 32.0 * sizeof(double));
}

// Sorting ints, a table of sizes around the selection cut-off.
TEST(QSort, SortsLikeStdSortAcrossSizes) {
  // A fixed seed keeps the data the same from run to run, and values below 50 force many
  // duplicates in the larger sizes.
  std::mt19937 random(1234);
  for (int n : {0, 1, 2, 7, 8, 9, 10, 31, 100, 1000, 5000}) {
    std::vector<int> values(n);
    for (int& v : values) v = static_cast<int>(random() % 50);
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    QSort(values.data(), n, [](int a, int b) { return a < b ? -1 : a > b ? 1 : 0; });
    EXPECT_EQ(values, expected) << n;
  }
  AutoArray<int> sorted;
  for (int i = 0; i < 100; i++) sorted.Add(99 - i);
  // Subtraction works as a comparison here because values from 0 to 99 cannot overflow it.
  sorted.Sort([](int a, int b) { return a - b; });
  for (int i = 0; i < 100; i++) ASSERT_EQ(sorted[i], i);
}

TEST(QSort, SelectionStepMovesTheFirstOfEqualMaximaToTheEnd) {
  // Equal keys 1 (ids a, b) and a smaller key: the first maximum found (a) goes last,
  // so the sort is not stable.
  std::pair<int, char> items[] = {{1, 'a'}, {1, 'b'}, {0, 'c'}};
  // The first pass swaps (1, a) with the last item, giving c, b, a; b is then already in place.
  QSort(items, 3, [](const auto& x, const auto& y) { return x.first - y.first; });
  EXPECT_EQ(items[0].second, 'c');
  EXPECT_EQ(items[1].second, 'b');
  EXPECT_EQ(items[2].second, 'a');
}

}  // namespace

TEST(AutoArray, AddRangeAppendsAndGrowsAsResize) {
  // Each run lands after the elements there, and the capacity follows Resize(count + n).
  std::mt19937 random(7);
  AutoArray<int> ranged;
  AutoArray<int> resized;
  std::vector<int> expected;
  int source[100];
  for (int step = 0; step < 200; step++) {
    const int n = static_cast<int>(random() % 100);
    for (int i = 0; i < n; i++) source[i] = step * 1000 + i;
    // The second array makes the matching Resize in lockstep, so comparing capacities at each step
    // checks the growth rule without repeating its formula.
    ranged.AddRange(source, n);
    resized.Resize(resized.Size() + n);
    expected.insert(expected.end(), source, source + n);
    ASSERT_EQ(ranged.MaxSize(), resized.MaxSize()) << "step " << step;
  }
  EXPECT_EQ(std::vector<int>(ranged.begin(), ranged.end()), expected);

  // A run taken from the array itself survives the block moving.
  AutoArray<char, MemAllocLocal<char, 4>> text;
  text.AddRange("abcd", 4);
  // Four characters fill the inline storage, so adding three more moves the block while the source
  // still points into it.
  text.AddRange(text.Data() + 1, 3);
  EXPECT_EQ(std::string(text.Data(), text.Size()), "abcdbcd");
  // A count of zero or less adds nothing, so the size stays at 4 + 3 = 7.
  text.AddRange("x", 0);
  text.AddRange("x", -1);
  EXPECT_EQ(text.Size(), 7);
}
