#pragma once

// Child processes and opening a web link.
//
// A child is started from an executable and an array of arguments, never through a shell: no
// argument is ever split, expanded or interpreted on the way. An executable path with a
// separator ("\" or "/") is mapped like any path (path.hpp); a bare name is looked up in the
// system's program folders. The child inherits the environment and the standard streams, none
// of the program's other descriptors, and starts with default signal handling.
//
// A ChildProcess owns its child until the child has been waited for. Destroying the object of
// a child that still runs neither waits nor kills: the child goes on and is reaped in the
// background when it ends. Failures return false and set LastError (last_error.hpp). One
// thread at a time per object.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
public:
  enum class WaitResult { Finished, Timeout, Failed };

  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `executable` with `args` (argv[1] on; argv[0] is the executable) in `workingFolder`
  // (empty: the current folder). False, with LastError set, when the program cannot be run
  // (missing, not executable, bad working folder) or this object already holds a child.
  bool Start(const std::string& executable, const std::vector<std::string>& args,
             const std::string& workingFolder = std::string());
  // Waits at most `timeoutMs` milliseconds (negative: without limit) for the child to end.
  // Failed when no child was started.
  WaitResult Wait(int64_t timeoutMs);
  // True while the child has been started and has not ended.
  bool IsRunning();
  // The exit status once Finished: the child's exit code, or 128 + the signal number when a
  // signal ended it (137 after Kill); -1 before.
  int ExitCode() const { return exitCode_; }
  // Ends the child at once (SIGKILL); it still has to be waited for. True when the child was
  // signalled or had already ended.
  bool Kill();
  // The process id, -1 when none.
  int Id() const { return pid_; }
  // The descriptor that polls readable when the child ends; -1 when none.
  int EndDescriptor() const { return finished_ ? -1 : pidfd_; }

private:
  void Reap(int status);
  void Release();

  int pid_ = -1;
  int pidfd_ = -1;  // a descriptor that polls readable when the child ends; -1 when unsupported
  bool finished_ = false;
  int exitCode_ = -1;
};

// The id of this process.
int CurrentProcessId();

// Waits without limit until one of the `count` children has ended and returns its index (the
// lowest when several have); -1 when no child in the list was started or the wait failed.
int WaitForAnyChild(ChildProcess* const* children, size_t count);

// Opens a web link with the desktop's handler (xdg-open), the link passed as one argument.
// Only "http://" and "https://" links without control characters are accepted: links may come
// from servers and content, and other schemes could open local files or programs. Does not
// wait for the handler; true when it was started.
bool OpenUrl(const std::string& url);

}  // namespace platform
