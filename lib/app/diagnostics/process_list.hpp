#pragma once

// The child processes the shell runs (the external converter), at most `limit` at a time:
// Add returns only once fewer than the limit still run, so with the limit of 1 it returns when
// the process it was given has ended. WaitAll runs at exit.
//
// Children are started by the caller through platform::ChildProcess (an argument array, never
// a shell string); the list takes ownership. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/os/process.hpp"

class ProcessList {
public:
  explicit ProcessList(int limit = 1) : limit_(limit < 1 ? 1 : limit) {}
  ~ProcessList() = default;
  ProcessList(const ProcessList&) = delete;
  ProcessList& operator=(const ProcessList&) = delete;

  // Takes the running child; waits while the limit is reached.
  void Add(const std::string& name, platform::ChildProcess process);
  // Waits for entry `index` to end and removes it; false for an index outside the list.
  bool WaitOne(int index);
  // Waits for every entry, first to last.
  void WaitAll();

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Name(int index) const { return entries_[static_cast<size_t>(index)]->name; }
  // Exit status of the last child that left the list (see ChildProcess::ExitCode); -1 before.
  int LastExitCode() const { return lastExitCode_; }

private:
  struct Entry {
    std::string name;
    platform::ChildProcess process;
  };
  void Remove(size_t index);

  int limit_;
  std::vector<std::unique_ptr<Entry>> entries_;
  int lastExitCode_ = -1;
};

// The shell's list (limit 1).
ProcessList& GlobalProcessList();
