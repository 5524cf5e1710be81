/*
 * Checks the per-thread scratch stack: Alloc hands out a block with the top it started from, and
 * Release uses that record to put the top back. A request that does not fit comes from the heap
 * and leaves the top alone. Each test releases what it took in reverse order, so the top is 0
 * again for the next test on the same thread.
 */
#include "core/memory/scratch_stack.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "support/recording_frame_functions.hpp"

namespace {

// Distance in bytes from base to r, so positions can be checked without knowing the stack's
// address. The subtraction is unsigned: r must not lie below base, or the result wraps.
uintptr_t Offset(const ScratchReservation& r, const ScratchReservation& base) {
  return reinterpret_cast<uintptr_t>(r.block) - reinterpret_cast<uintptr_t>(base.block);
}

TEST(ScratchStack, ReservationsAreAlignedAndReleasedInReverseOrder) {
  // The offsets count from held[0] and the tops from 0, so the two agree only if nothing is held
  // at the start.
  ASSERT_EQ(ScratchStack::Top(), 0);
  // The animation context's six blocks: sizes and alignments in reservation order.
  const int32_t sizes[] = {42000, 42000, 56000, 2000, 17600, 1200};
  const int32_t aligns[] = {16, 16, 16, 4, 16, 8};
  // Each offset is the previous one plus the previous size. No padding appears because each sum
  // already suits its alignment, such as 140000 + 2000 = 142000 = 8875 * 16.
  const uintptr_t offsets[] = {0, 42000, 84000, 140000, 142000, 159600};
  std::vector<ScratchReservation> held;
  for (int i = 0; i < 6; i++) {
    held.push_back(ScratchStack::Alloc(sizes[i], aligns[i]));
    ASSERT_NE(held.back().block, nullptr);
    EXPECT_EQ(Offset(held.back(), held[0]), offsets[i]) << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(held.back().block) % aligns[i], 0u);
    std::memset(held.back().block, 0xAB, sizes[i]);
  }
  EXPECT_EQ(ScratchStack::Top(), 160800);
  for (int i = 5; i >= 0; i--) {
    ScratchStack::Release(held[i]);
    // Releasing block i puts the top back where that block began: 160800 falls to 159600 after the
    // first release.
    EXPECT_EQ(ScratchStack::Top(), static_cast<int32_t>(offsets[i]));
  }

  const ScratchReservation a = ScratchStack::Alloc(2000, 16);
  const ScratchReservation b = ScratchStack::Alloc(1200, 8);
  EXPECT_EQ(a.savedTop, 0);
  EXPECT_EQ(b.savedTop, 2000);
  EXPECT_EQ(Offset(b, a), 2000u);
  const ScratchReservation c = ScratchStack::Alloc(10, 16);  // 3200 is already a multiple of 16
  EXPECT_EQ(Offset(c, a), 3200u);
  const ScratchReservation d = ScratchStack::Alloc(1, 4);
  const ScratchReservation e = ScratchStack::Alloc(1, 16);  // 3211 rounds up to 3216
  EXPECT_EQ(Offset(e, a), 3216u);
  for (const ScratchReservation* r : {&e, &d, &c, &b, &a}) ScratchStack::Release(*r);
  EXPECT_EQ(ScratchStack::Top(), 0);
}

TEST(ScratchStack, ReservationThatDoesNotFitComesFromTheHeap) {
  const ScratchReservation big = ScratchStack::Alloc(2 * ScratchStack::kSize, 16);
  ASSERT_NE(big.block, nullptr);
  EXPECT_EQ(big.savedTop, ScratchStack::kFromHeap);
  EXPECT_EQ(ScratchStack::Top(), 0);
  std::memset(big.block, 1, 2 * ScratchStack::kSize);  // usable as a whole

  const ScratchReservation most = ScratchStack::Alloc(ScratchStack::kSize - 100, 16);
  EXPECT_EQ(most.savedTop, 0);
  const ScratchReservation rest = ScratchStack::Alloc(200, 8);  // only 100 bytes are left
  EXPECT_EQ(rest.savedTop, ScratchStack::kFromHeap);
  std::memset(rest.block, 2, 200);
  const ScratchReservation exact = ScratchStack::Alloc(100, 4);  // fills the stack exactly
  EXPECT_EQ(exact.savedTop, ScratchStack::kSize - 100);
  EXPECT_EQ(ScratchStack::Top(), ScratchStack::kSize);

  ScratchStack::Release(exact);
  ScratchStack::Release(rest);  // frees the heap block and leaves the top alone
  EXPECT_EQ(ScratchStack::Top(), ScratchStack::kSize - 100);
  ScratchStack::Release(most);
  ScratchStack::Release(big);
  EXPECT_EQ(ScratchStack::Top(), 0);
}

TEST(ScratchStack, EachThreadHasItsOwnStack) {
  const ScratchReservation mine = ScratchStack::Alloc(5000, 16);
  // -2 matches neither expected value, so the checks fail if the thread never stored its readings.
  int32_t otherTopBefore = -2;
  int32_t otherTopAfter = -2;
  void* otherBlock = nullptr;
  std::thread other([&] {
    otherTopBefore = ScratchStack::Top();
    const ScratchReservation r = ScratchStack::Alloc(64, 16);
    otherBlock = r.block;
    otherTopAfter = ScratchStack::Top();
    ScratchStack::Release(r);
  });
  // The join makes the thread's writes visible here, so the plain variables need no lock.
  other.join();
  EXPECT_EQ(otherTopBefore, 0);
  EXPECT_EQ(otherTopAfter, 64);
  EXPECT_NE(otherBlock, nullptr);
  EXPECT_EQ(ScratchStack::Top(), 5000);
  ScratchStack::Release(mine);
  EXPECT_EQ(ScratchStack::Top(), 0);
}

TEST(ScratchStack, BadArgumentsAreLoggedAndGiveNoBlock) {
  test_support::RecordingFrameFunctions frame;
  for (const auto& [size, align] : {std::pair{-1, 16}, std::pair{16, 3}, std::pair{16, 0}}) {
    const ScratchReservation r = ScratchStack::Alloc(size, align);
    EXPECT_EQ(r.block, nullptr);
    ScratchStack::Release(r);  // harmless
  }
  // One message for each of the three Alloc calls; a Release that logged too would raise the
  // count.
  EXPECT_EQ(frame.Logs().size(), 3u);
  EXPECT_EQ(ScratchStack::Top(), 0);
}

}  // namespace
