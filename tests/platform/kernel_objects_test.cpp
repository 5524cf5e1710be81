// Shared objects behind handles and the global atom table: what the viewer's tools hand over.

#include "platform/os/kernel_objects.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "os_log_capture.hpp"
#include "platform/os/atom_table.hpp"

namespace {

using platform::WaitResult;

// Mutex ownership belongs to a thread, so contention can only be shown from a second one. The join
// makes the call synchronous and the result readable without a lock. Pass release as true for a
// mutex: only the thread that took it can give it back, and this one ends here. For events it is
// false.
WaitResult WaitOnOtherThread(platform::ObjectHandle handle, uint32_t timeoutMs, bool release) {
  WaitResult result = WaitResult::Failed;
  std::thread([&] {
    result = platform::WaitForObjectHandle(handle, timeoutMs);
    if (release && result == WaitResult::Signalled) platform::ReleaseMutexHandle(handle);
  }).join();
  return result;
}

TEST(KernelObjects, AMutexIsOwnedByOneThreadTakenAgainByItAndReleasedAsOftenAsTaken) {
  // True makes this thread the owner from the start. The wait below takes the mutex a second time,
  // so two releases are needed before another thread can have it.
  const platform::ObjectHandle mutex = platform::CreateMutexObject(true);
  ASSERT_NE(mutex, 0u);
  EXPECT_EQ(platform::WaitForObjectHandle(mutex, 0), WaitResult::Signalled);  // the owner again
  EXPECT_EQ(WaitOnOtherThread(mutex, 0, true), WaitResult::Timeout);
  EXPECT_TRUE(platform::ReleaseMutexHandle(mutex));
  EXPECT_EQ(WaitOnOtherThread(mutex, 0, true), WaitResult::Timeout);  // still held once
  EXPECT_TRUE(platform::ReleaseMutexHandle(mutex));
  EXPECT_EQ(WaitOnOtherThread(mutex, 0, true), WaitResult::Signalled);
  {
    test_support::OsLogCapture log;
    // The helper thread took the mutex and gave it back, so this release has no owner to match and
    // is refused with one log line.
    EXPECT_FALSE(platform::ReleaseMutexHandle(mutex));  // not owned by anybody now
    EXPECT_EQ(log.Lines().size(), 1u);
  }

  // A thread waiting for a held mutex gets it when the owner lets go.
  ASSERT_EQ(platform::WaitForObjectHandle(mutex, 0), WaitResult::Signalled);
  // The waiter may start before or after the release below; either order ends in Signalled, so the
  // test does not depend on timing. The waiter releases on its own thread, as the owner must.
  std::future<WaitResult> waiter = std::async(std::launch::async, [mutex] {
    const WaitResult result = platform::WaitForObjectHandle(mutex, platform::INFINITE);
    platform::ReleaseMutexHandle(mutex);
    return result;
  });
  EXPECT_TRUE(platform::ReleaseMutexHandle(mutex));
  EXPECT_EQ(waiter.get(), WaitResult::Signalled);
  EXPECT_TRUE(platform::CloseObjectHandle(mutex));
}

TEST(KernelObjects, EventsAndWrongKindsOfHandle) {
  // Manual reset, initially not set: a successful wait leaves the event set until ResetEventHandle
  // is called.
  const platform::ObjectHandle event = platform::CreateEventObject(true, false);
  EXPECT_EQ(platform::WaitForObjectHandle(event, 0), WaitResult::Timeout);
  EXPECT_TRUE(platform::SetEventHandle(event));
  EXPECT_TRUE(platform::IsEventHandleSet(event));
  EXPECT_EQ(WaitOnOtherThread(event, 0, false), WaitResult::Signalled);
  EXPECT_TRUE(platform::IsEventHandleSet(event));  // manual reset: stays set
  EXPECT_TRUE(platform::ResetEventHandle(event));
  EXPECT_FALSE(platform::IsEventHandleSet(event));

  // Capturing starts after the valid calls, so that only the refusals below are counted.
  test_support::OsLogCapture log;
  const platform::ObjectHandle section = platform::CreateSharedSection(64);
  EXPECT_EQ(platform::WaitForObjectHandle(section, 0), WaitResult::Failed);
  EXPECT_FALSE(platform::SetEventHandle(section));
  EXPECT_FALSE(platform::ReleaseMutexHandle(event));
  EXPECT_EQ(platform::SharedSectionSize(event), 0u);
  EXPECT_EQ(platform::WaitForObjectHandle(0x7FFFFFFC, 0), WaitResult::Failed);
  EXPECT_FALSE(platform::CloseObjectHandle(0x7FFFFFFC));
  EXPECT_EQ(platform::CreateSharedSection(0), 0u);
  // Seven refused calls but six lines: not every refusal is logged.
  EXPECT_EQ(log.Lines().size(), 6u);
  EXPECT_TRUE(platform::CloseObjectHandle(event));
  EXPECT_TRUE(platform::CloseObjectHandle(section));
  EXPECT_FALSE(platform::IsObjectHandle(event));
}

TEST(KernelObjects, ASectionLivesUntilItsLastHandleAndItsViewsShareTheBytes) {
  // The count covers the whole process, so the test compares against its starting value and not
  // against zero.
  const size_t open = platform::OpenObjectHandleCount();
  const platform::ObjectHandle own = platform::CreateSharedSection(100);
  // A second handle value for the same section; each of the two has to be closed.
  const platform::ObjectHandle copy = platform::DuplicateObjectHandle(own);
  ASSERT_NE(copy, 0u);
  EXPECT_NE(copy, own);
  EXPECT_EQ(platform::SharedSectionSize(copy), 100u);
  EXPECT_EQ(platform::OpenObjectHandleCount(), open + 2);

  platform::SectionView writer, reader;
  ASSERT_TRUE(writer.Map(own));
  ASSERT_TRUE(reader.Map(copy));
  EXPECT_EQ(reader.Size(), 100u);
  // Bytes 96 to 99 are the last four of the 100, so this also shows that both views reach the end
  // of the section.
  std::memcpy(writer.Data() + 96, "abcd", 4);
  EXPECT_EQ(std::memcmp(reader.Data() + 96, "abcd", 4), 0);

  // Closing every handle leaves mapped views usable; a closed handle maps nothing.
  EXPECT_TRUE(platform::CloseObjectHandle(own));
  EXPECT_TRUE(platform::CloseObjectHandle(copy));
  EXPECT_EQ(platform::OpenObjectHandleCount(), open);
  EXPECT_EQ(std::memcmp(reader.Data() + 96, "abcd", 4), 0);
  test_support::OsLogCapture log;
  platform::SectionView late;
  EXPECT_FALSE(late.Map(copy));
  EXPECT_FALSE(late.IsMapped());
}

TEST(GlobalAtoms, TextsAreCountedSharedWithoutCaseAndCut) {
  const size_t count = platform::GlobalAtomCount();
  const platform::Atom atom = platform::AddGlobalAtom("Scripts\\Init.sqs");
  ASSERT_GE(atom, platform::kFirstTextAtom);
  // Another spelling finds the same atom and adds a reference, which is why two deletes are needed
  // below. The first spelling is the one kept.
  EXPECT_EQ(platform::AddGlobalAtom("scripts\\init.SQS"), atom);
  std::string text;
  ASSERT_TRUE(platform::GetGlobalAtomName(atom, &text, 260));
  EXPECT_EQ(text, "Scripts\\Init.sqs");
  // The limit counts characters of text: 7 leaves just the part before the backslash.
  ASSERT_TRUE(platform::GetGlobalAtomName(atom, &text, 7));
  EXPECT_EQ(text, "Scripts");
  EXPECT_TRUE(platform::DeleteGlobalAtom(atom));
  EXPECT_TRUE(platform::GetGlobalAtomName(atom, &text, 260));  // one reference left
  EXPECT_TRUE(platform::DeleteGlobalAtom(atom));
  EXPECT_EQ(platform::GlobalAtomCount(), count);

  test_support::OsLogCapture log;
  EXPECT_FALSE(platform::GetGlobalAtomName(atom, &text, 260));
  // A failed lookup empties the string; it does not keep the name from the earlier call.
  EXPECT_EQ(text, "");
  EXPECT_FALSE(platform::DeleteGlobalAtom(atom));
  EXPECT_EQ(platform::AddGlobalAtom(""), 0);
  // One byte over the limit is refused, while the next line shows that exactly the limit is
  // accepted.
  EXPECT_EQ(platform::AddGlobalAtom(std::string(platform::kMostAtomTextBytes + 1, 'a')), 0);
  const platform::Atom longest = platform::AddGlobalAtom(std::string(platform::kMostAtomTextBytes, 'a'));
  EXPECT_NE(longest, 0);
  // The table is shared by the whole process, so the atom is removed again.
  EXPECT_TRUE(platform::DeleteGlobalAtom(longest));
  // One line for each refusal: the lookup, the delete, the empty text and the overlong one.
  EXPECT_EQ(log.Lines().size(), 4u);
}

}  // namespace
