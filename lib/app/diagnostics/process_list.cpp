/*
 * Two locks divide the work: waitLock_ is held for a whole wait, entriesLock_ just for short looks
 * at the list, so queries are not held up by a running child. Where both are held, waitLock_ is
 * taken first; the reverse order could deadlock. Add, WaitOne and WaitAll all end an entry through
 * Remove, which records its exit code.
 */
#include "app/diagnostics/process_list.hpp"

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// Counts a caller of the waiting side from its call to its return.
class WaiterCount {
public:
  WaiterCount(std::mutex& lock, int& count) : lock_(lock), count_(count) {
    std::lock_guard<std::mutex> hold(lock_);
    count_++;
  }
  ~WaiterCount() {
    std::lock_guard<std::mutex> hold(lock_);
    count_--;
  }
  WaiterCount(const WaiterCount&) = delete;
  WaiterCount& operator=(const WaiterCount&) = delete;

private:
  std::mutex& lock_;
  int& count_;
};

}  // namespace

void ProcessList::Remove(const Entry* entry) {
  std::lock_guard<std::mutex> hold(entriesLock_);
  const auto at = std::find_if(entries_.begin(), entries_.end(),
                               [entry](const std::unique_ptr<Entry>& e) { return e.get() == entry; });
  // An entry that is not in the list changes nothing, the last exit code included.
  if (at == entries_.end()) return;
  // The code must be read before erase, which destroys the entry and its process object.
  lastExitCode_ = (*at)->process.ExitCode();
  entries_.erase(at);
}

ProcessList::Entry* ProcessList::EntryAt(size_t index) const {
  std::lock_guard<std::mutex> hold(entriesLock_);
  return index < entries_.size() ? entries_[index].get() : nullptr;
}

void ProcessList::Add(const std::string& name, platform::ChildProcess process) {
  // Counted before waitLock_ is requested, so a caller still queued for the lock shows up in
  // Waiters. Being declared first, it is also destroyed last, after that lock is released.
  WaiterCount counted(entriesLock_, waiters_);
  {
    std::lock_guard<std::mutex> hold(entriesLock_);
    // Each entry has its own allocation, so the pointers a waiting thread holds stay valid when
    // this append makes the vector move its storage.
    entries_.push_back(std::unique_ptr<Entry>(new Entry{name, std::move(process)}));
  }
  std::lock_guard<std::mutex> waiting(waitLock_);
  for (;;) {
    std::vector<Entry*> running;
    {
      std::lock_guard<std::mutex> hold(entriesLock_);
      // The new entry is counted already: with a limit of 2, adding a second child waits until one
      // of the two has ended.
      if (static_cast<int>(entries_.size()) < limit_) break;
      for (const auto& e : entries_) running.push_back(e.get());
    }
    std::vector<platform::ChildProcess*> children;
    for (Entry* e : running) children.push_back(&e->process);
    const int finished = platform::WaitForAnyChild(children.data(), children.size());
    // An index outside the snapshot names no child, so the loop stops and Add returns with the
    // entries still listed.
    if (finished < 0 || finished >= static_cast<int>(running.size())) {
      LogMessage("Error: strange value was returned while calling WaitForMultipleObjects");
      break;
    }
    Remove(running[static_cast<size_t>(finished)]);
  }
}

void ProcessList::WaitEntry(Entry* entry) {
  entry->process.Wait(-1);
  Remove(entry);
}

bool ProcessList::WaitOne(int index) {
  WaiterCount counted(entriesLock_, waiters_);
  std::lock_guard<std::mutex> waiting(waitLock_);
  Entry* entry = index < 0 ? nullptr : EntryAt(static_cast<size_t>(index));
  if (!entry) return false;
  WaitEntry(entry);
  return true;
}

void ProcessList::WaitAll() {
  WaiterCount counted(entriesLock_, waiters_);
  // The loop below asks for entry 0 afresh each time, because WaitEntry removes the one it waited
  // for and the next moves up.
  std::lock_guard<std::mutex> waiting(waitLock_);
  while (Entry* entry = EntryAt(0)) WaitEntry(entry);
}

int ProcessList::Count() const {
  std::lock_guard<std::mutex> hold(entriesLock_);
  return static_cast<int>(entries_.size());
}

std::string ProcessList::Name(int index) const {
  std::lock_guard<std::mutex> hold(entriesLock_);
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return std::string();
  return entries_[static_cast<size_t>(index)]->name;
}

bool ProcessList::Contains(const std::string& name) const {
  std::lock_guard<std::mutex> hold(entriesLock_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&name](const std::unique_ptr<Entry>& e) { return e->name == name; });
}

int ProcessList::Waiters() const {
  std::lock_guard<std::mutex> hold(entriesLock_);
  return waiters_;
}

int ProcessList::LastExitCode() const {
  std::lock_guard<std::mutex> hold(entriesLock_);
  return lastExitCode_;
}

ProcessList& GlobalProcessList() {
  // Built on the first call; the language makes that initialisation safe when several threads
  // arrive together.
  static ProcessList list(1);
  return list;
}
