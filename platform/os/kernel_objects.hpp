#pragma once

// Shared objects behind integer handles, as the tools that drive the viewer hand them over:
// shared-memory sections (anonymous memory files of a fixed size), mutexes and events. The
// handle table is per process; a handle value is what a window message or a shared block
// carries (32 bits). Handing a handle to another party of this process is done by duplicating
// it: both handles name the same object, and the object lives until its last handle is closed.
//
// Validation: unknown or closed handles, handles of the wrong kind, section sizes of 0 and
// mutex releases by a thread that does not own the mutex are refused with a log line and the
// failure result (0, false or WaitResult::Failed); nothing changes then.
// Ownership: a SectionView keeps its section alive while mapped, so closing the section's
// handles never pulls the memory out from under a view.
// Thread safety: every function may be called from any thread; the table has one lock. Waits
// run outside it (on the waitable-object layer, sync.hpp).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/os/sync.hpp"

namespace platform {

using ObjectHandle = uint32_t;  // 0: no object

// A section of size bytes (read as zero at first). 0 on failure.
ObjectHandle CreateSharedSection(uint64_t size);
// A mutex; initiallyOwned makes the calling thread its owner. The owner may take it again and
// must release it as often as it took it.
ObjectHandle CreateMutexObject(bool initiallyOwned);
// An event (manual-reset events stay set until reset; auto-reset events release one waiter).
ObjectHandle CreateEventObject(bool manualReset, bool initialState);
// A second handle to the object of `handle`. 0 for an unknown handle.
ObjectHandle DuplicateObjectHandle(ObjectHandle handle);
// Closes the handle; the object goes with its last handle. False for an unknown handle.
bool CloseObjectHandle(ObjectHandle handle);
bool IsObjectHandle(ObjectHandle handle);
// Handles open in the process (tests check that a consumer closed what it was given).
size_t OpenObjectHandleCount();

// The size in bytes of the section of `handle`; 0 when it is not a section.
uint64_t SharedSectionSize(ObjectHandle handle);
// Waits for a mutex (and takes it) or an event (and takes its signal); Failed for handles
// that name neither.
WaitResult WaitForObjectHandle(ObjectHandle handle, uint32_t timeoutMs);
// Releases a mutex the calling thread owns once. False when it does not own it.
bool ReleaseMutexHandle(ObjectHandle handle);
bool SetEventHandle(ObjectHandle handle);
bool ResetEventHandle(ObjectHandle handle);
// Whether the event of `handle` is set now (its signal is not taken).
bool IsEventHandleSet(ObjectHandle handle);

class PageFileMapping;

// A view of a whole section: readable and writable, its size the section's size.
class SectionView {
public:
  SectionView() = default;
  ~SectionView();
  SectionView(const SectionView&) = delete;
  SectionView& operator=(const SectionView&) = delete;

  // Maps the section of `handle` (an earlier view is unmapped first). False, with the view
  // empty, when the handle names no section or the mapping fails.
  bool Map(ObjectHandle handle);
  void Unmap();

  bool IsMapped() const { return data_ != nullptr; }
  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

private:
  std::shared_ptr<PageFileMapping> section_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace platform
