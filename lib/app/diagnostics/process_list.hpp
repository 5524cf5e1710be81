#pragma once

// The child processes the shell runs (the external converter), at most `limit` at a time:
// Add returns only once fewer than the limit still run, so with the limit of 1 it returns when
// the process it was given has ended. WaitAll runs at exit.
//
// Children are started by the caller through platform::ChildProcess (an argument array, never
// a shell string); the list takes ownership.
//
// Any thread: the textures that start conversions load on several threads. One caller at a
// time waits for the list's children (the others queue behind it); a new entry is in the list
// as soon as Add is called, so Contains sees it while its caller still waits.

#include <memory>
#include <mutex>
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
  // Waits for every entry, first to last (entries added meanwhile included).
  void WaitAll();

  int Count() const;
  std::string Name(int index) const;
  // Whether an entry of this name is in the list; never waits for a child.
  bool Contains(const std::string& name) const;
  // Callers in Add, WaitOne or WaitAll now, the one waiting for children and those queued
  // behind it.
  int Waiters() const;
  // Exit status of the last child that left the list (see ChildProcess::ExitCode); -1 before.
  int LastExitCode() const;

private:
  struct Entry {
    std::string name;
    platform::ChildProcess process;
  };
  // The waiting side, under waitLock_: only its holder touches the children and removes
  // entries, so an entry it looks at stays in place (others only append).
  void WaitEntry(Entry* entry);
  void Remove(const Entry* entry);
  Entry* EntryAt(size_t index) const;

  int limit_;
  std::mutex waitLock_;
  mutable std::mutex entriesLock_;  // entries_, waiters_ and lastExitCode_
  std::vector<std::unique_ptr<Entry>> entries_;
  int waiters_ = 0;
  int lastExitCode_ = -1;
};

// The shell's list (limit 1).
ProcessList& GlobalProcessList();
