#include "app/diagnostics/process_list.hpp"

#include "core/diagnostics/app_frame_functions.hpp"

void ProcessList::Remove(size_t index) {
  lastExitCode_ = entries_[index]->process.ExitCode();
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ProcessList::Add(const std::string& name, platform::ChildProcess process) {
  entries_.push_back(std::unique_ptr<Entry>(new Entry{name, std::move(process)}));
  while (Count() >= limit_) {
    std::vector<platform::ChildProcess*> children;
    for (const auto& e : entries_) children.push_back(&e->process);
    const int finished = platform::WaitForAnyChild(children.data(), children.size());
    if (finished < 0 || finished >= Count()) {
      LogMessage("Error: strange value was returned while calling WaitForMultipleObjects");
      break;
    }
    Remove(static_cast<size_t>(finished));
  }
}

bool ProcessList::WaitOne(int index) {
  if (index < 0 || index >= Count()) return false;
  entries_[static_cast<size_t>(index)]->process.Wait(-1);
  Remove(static_cast<size_t>(index));
  return true;
}

void ProcessList::WaitAll() {
  while (Count() > 0) WaitOne(0);
}

ProcessList& GlobalProcessList() {
  static ProcessList list(1);
  return list;
}
