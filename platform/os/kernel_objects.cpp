/*
 * Hands out numeric handles for shared memory sections, mutexes and events, all kept in one table
 * for the process. A table entry holds shared pointers, so several handles can name one object,
 * and the object lives as long as a handle, a running call or a mapped view still refers to it.
 * Calls that wait on, signal or map an object first copy the entry under the table lock, then work
 * on the copy with that lock released. The state of a mutex is guarded separately, by the lock of
 * the waitable layer.
 */
#include "platform/os/kernel_objects.hpp"

#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/os/os_log.hpp"
#include "platform/os/page_file.hpp"

namespace platform {
namespace {

// A mutex on the waitable-object layer: signalled while nobody owns it, or for its owner (who
// may take it again).
class MutexObject final : public Waitable {
public:
  // Takes no lock, as no other thread can know the object yet. An initially owned mutex belongs to
  // the creating thread and needs one Release to become free.
  explicit MutexObject(bool initiallyOwned) {
    if (initiallyOwned) {
      owner_ = std::this_thread::get_id();
      count_ = 1;
    }
  }

  // Undoes one acquisition. Taken twice, the count is 2: the first call leaves 1 and the owner
  // stays, the second reaches 0, clears the owner and wakes the waiters.
  bool Release() {
    std::lock_guard<std::mutex> lock(StateLock());
    if (count_ == 0 || owner_ != std::this_thread::get_id()) return false;
    if (--count_ == 0) {
      owner_ = std::thread::id();
      WakeWaitersLocked();
    }
    return true;
  }

protected:
  // Compares the owner with the calling thread, so the answer holds only for a waiter that runs
  // this check itself.
  bool IsSignalledLocked() const override { return count_ == 0 || owner_ == std::this_thread::get_id(); }
  // Valid only while IsSignalledLocked holds for this thread; otherwise it would overwrite another
  // thread's ownership.
  void AcquireLocked() override {
    owner_ = std::this_thread::get_id();
    ++count_;
  }

private:
  std::thread::id owner_;  // guarded by StateLock
  uint32_t count_ = 0;     // guarded by StateLock
};

enum class Kind { Section, Mutex, Event };

// Only the pointer that matches `kind` is set, so check the kind before following one.
struct Entry {
  Kind kind;
  std::shared_ptr<PageFileMapping> section;
  std::shared_ptr<MutexObject> mutex;
  std::shared_ptr<Event> event;
};

struct Table {
  std::mutex lock;
  std::unordered_map<ObjectHandle, Entry> entries;  // guarded by lock
  ObjectHandle next = 0;                            // guarded by lock
};

Table& GetTable() {
  static Table* table = new Table;  // lives until the process ends: handles may outlive statics
  return *table;
}

// Caller holds the table lock. Handle values go up in steps of 4 and skip 0 and live values.
ObjectHandle AddLocked(Table& table, Entry entry) {
  // The first handle is 4. The value of a closed handle is not given out again until the counter
  // comes round to it.
  do {
    table.next += 4;
  } while (table.next == 0 || table.entries.count(table.next) != 0);
  table.entries.emplace(table.next, std::move(entry));
  return table.next;
}

ObjectHandle Add(Entry entry) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.lock);
  return AddLocked(table, std::move(entry));
}

// A copy of the handle's entry (its objects stay alive while the copy lives); false when the
// handle is unknown or of another kind.
bool Find(ObjectHandle handle, Kind kind, Entry& out, const char* operation) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.lock);
  auto it = table.entries.find(handle);
  if (it == table.entries.end() || it->second.kind != kind) {
    OsLog("%s: handle %u is not an open object of that kind", operation, handle);
    return false;
  }
  out = it->second;
  return true;
}

}  // namespace

ObjectHandle CreateSharedSection(uint64_t size) {
  auto section = std::make_shared<PageFileMapping>();
  // 0 can stand for failure because AddLocked never hands it out.
  if (!section->Create(size)) return 0;
  return Add(Entry{Kind::Section, std::move(section), nullptr, nullptr});
}

ObjectHandle CreateMutexObject(bool initiallyOwned) {
  return Add(Entry{Kind::Mutex, nullptr, std::make_shared<MutexObject>(initiallyOwned), nullptr});
}

ObjectHandle CreateEventObject(bool manualReset, bool initialState) {
  return Add(Entry{Kind::Event, nullptr, nullptr, std::make_shared<Event>(manualReset, initialState)});
}

ObjectHandle DuplicateObjectHandle(ObjectHandle handle) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.lock);
  auto it = table.entries.find(handle);
  if (it == table.entries.end()) {
    OsLog("DuplicateObjectHandle: handle %u is not open", handle);
    return 0;
  }
  Entry copy = it->second;
  // Add would lock the table mutex a second time and deadlock, hence AddLocked.
  return AddLocked(table, std::move(copy));
}

bool CloseObjectHandle(ObjectHandle handle) {
  Entry closed;
  {
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.lock);
    auto it = table.entries.find(handle);
    if (it == table.entries.end()) {
      OsLog("CloseObjectHandle: handle %u is not open", handle);
      return false;
    }
    // Moving the pointers out first means that the erase destroys no object under the lock.
    closed = std::move(it->second);
    table.entries.erase(it);
  }
  // The object (when this was its last handle) goes here, outside the table lock.
  return true;
}

bool IsObjectHandle(ObjectHandle handle) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.lock);
  return table.entries.count(handle) != 0;
}

// Counts handles, not objects: a mutex with one duplicate counts as 2.
size_t OpenObjectHandleCount() {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.lock);
  return table.entries.size();
}

uint64_t SharedSectionSize(ObjectHandle handle) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.lock);
  auto it = table.entries.find(handle);
  if (it == table.entries.end() || it->second.kind != Kind::Section) return 0;
  return it->second.section->Size();
}

WaitResult WaitForObjectHandle(ObjectHandle handle, uint32_t timeoutMs) {
  Entry entry;
  {
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.lock);
    auto it = table.entries.find(handle);
    if (it == table.entries.end() || it->second.kind == Kind::Section) {
      OsLog("WaitForObjectHandle: handle %u is no mutex or event", handle);
      return WaitResult::Failed;
    }
    // The wait must run without the table lock, or the thread that is to release the mutex or set
    // the event could not look up its handle. The copy also keeps the object alive if the handle
    // is closed meanwhile.
    entry = it->second;
  }
  if (entry.kind == Kind::Mutex) return Wait(*entry.mutex, timeoutMs);
  return Wait(*entry.event, timeoutMs);
}

bool ReleaseMutexHandle(ObjectHandle handle) {
  Entry entry;
  if (!Find(handle, Kind::Mutex, entry, "ReleaseMutexHandle")) return false;
  if (entry.mutex->Release()) return true;
  OsLog("ReleaseMutexHandle: the mutex of handle %u is not owned by this thread", handle);
  return false;
}

bool SetEventHandle(ObjectHandle handle) {
  Entry entry;
  if (!Find(handle, Kind::Event, entry, "SetEventHandle")) return false;
  entry.event->Set();
  return true;
}

bool ResetEventHandle(ObjectHandle handle) {
  Entry entry;
  if (!Find(handle, Kind::Event, entry, "ResetEventHandle")) return false;
  entry.event->Reset();
  return true;
}

// False also for a handle that is unknown or not an event.
bool IsEventHandleSet(ObjectHandle handle) {
  Entry entry;
  if (!Find(handle, Kind::Event, entry, "IsEventHandleSet")) return false;
  return entry.event->IsSet();
}

SectionView::~SectionView() { Unmap(); }

// Maps the whole section. The old view goes first, so after a failure the object is empty.
bool SectionView::Map(ObjectHandle handle) {
  Unmap();
  Entry entry;
  if (!Find(handle, Kind::Section, entry, "SectionView::Map")) return false;
  const uint64_t size = entry.section->Size();
  if (size == 0 || size > SIZE_MAX) return false;
  void* address = entry.section->MapView(0, static_cast<size_t>(size));
  if (!address) return false;
  // Sharing ownership of the section lets the view outlast the handle.
  section_ = std::move(entry.section);
  data_ = static_cast<uint8_t*>(address);
  size_ = static_cast<size_t>(size);
  return true;
}

void SectionView::Unmap() {
  // Needs the section, so it comes before the reset. A second call finds no data and does nothing.
  if (data_) section_->UnmapView(data_);
  section_.reset();
  data_ = nullptr;
  size_ = 0;
}

}  // namespace platform
