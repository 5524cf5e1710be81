#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace test_support {

// A guard against a hung child only; no assertion rests on how long anything takes. Long enough
// for a server child playing a mission on a machine loaded many times over its cores.
inline constexpr int kChildGuardSeconds = 300;

// Starts `argv[0]` as a child process with `argv`, its standard output on a pipe and standard
// input on /dev/null, in the folder `runDir`, with HOME and the XDG data and configuration
// folders under `homeDir`, without the display variables and without the test runner's shard
// variables (the child is the program, not a shard of this test run). Returns the child's pid
// (-1 when it could not start) and sets `outFd` to the read end of its output; `errFd`, when
// given, gets the read end of its standard error (else the child writes to ours).
//
// The child is spawned, not forked: the call returns once the new program runs, so a signal
// sent to the pid reaches that program, never a copy of this test process (with its handlers
// and blocked signals) that has yet to become it. Signal dispositions and mask start at their
// defaults.
// How a child starts, beyond the defaults above.
struct ChildStartOptions {
  // Standard input, output and error closed instead (no pipes: the child's outputs are not
  // read, and the waits on them end at once).
  bool closedStandardDescriptors = false;
  // Signals blocked in the child's mask at its start (a signal sent then stays pending until
  // the child unblocks it).
  std::vector<int> blockedSignals;
  // "NAME=value" entries the child gets besides its own home folders (a display, for one).
  std::vector<std::string> environment;
};

pid_t StartChildProgram(const std::vector<std::string>& argv, const std::string& runDir, const std::string& homeDir,
                        int& outFd, int* errFd = nullptr, const ChildStartOptions& options = ChildStartOptions());

// One run of a child program started as above, with both outputs read from their pipes. Every
// wait ends: at the state it waits for, when the child's outputs end, or at the guard, which
// fails the current test with a message and kills the child.
class ChildProgram {
public:
  ChildProgram() = default;
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // False (with a test failure) when the child could not start.
  bool Start(const std::vector<std::string>& argv, const std::string& runDir, const std::string& homeDir,
             const ChildStartOptions& options = ChildStartOptions());

  // Reads both outputs until `text` appeared on standard output; false when the outputs ended
  // (or the guard passed) without it.
  bool WaitForOutput(const std::string& text);
  // Reads both outputs until `done` answers true for the standard output read so far; false when
  // the outputs ended (or the guard passed) first. `what` names the awaited state in the failure.
  bool WaitUntil(const std::function<bool(const std::string&)>& done, const std::string& what);
  // Waits for the child to end, reading its outputs meanwhile; its exit code, or 128 + the
  // signal that ended it; -1 when there was no child or the guard passed.
  int Wait();
  // Closes our ends of the pipes: the child's next write meets a pipe without a reader.
  void CloseOutput();

  void Signal(int signal) const;
  pid_t Pid() const { return pid_; }
  const std::string& Output() const { return output_; }
  const std::string& Errors() const { return errors_; }
  // Both outputs, for a failure message.
  std::string Both() const { return "stdout:\n" + output_ + "\nstderr:\n" + errors_; }

private:
  // Waits up to `timeoutMs` for output or the child's end and takes what arrived; false once
  // both pipes have ended.
  bool ReadSome(int timeoutMs);
  // Takes everything the pipes hold now, without waiting.
  void Drain();
  // Reaps the child if it has ended; true then (with `status_` set).
  bool Reap();
  void Kill();

  pid_t pid_ = -1;
  int pidFd_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = -1;
  std::string output_;
  std::string errors_;
};

}  // namespace test_support
