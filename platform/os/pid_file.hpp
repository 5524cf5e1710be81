#pragma once

// The process-id file of a server (`-pid=`): created without following a symbolic link at its
// name, locked for the life of the process, and holding the process id in decimal and a line
// feed. A second process that finds the file locked learns the holder's id and leaves the file
// alone; only the process that holds the lock deletes it.
//
// One file per process. Main thread (start-up and shut-down).

#include <cstdint>
#include <string>

namespace platform {

enum class PidFileResult {
  Claimed,      // created or taken over, locked, our id written
  HeldByOther,  // another running process holds it
  Failed,       // it could not be opened or written (a link at the name, no permission, ...)
};

// Claims `path` for process `pid`. With HeldByOther, `holder` gets the id written in the file
// (0 when it cannot be read).
PidFileResult ClaimPidFile(const std::string& path, int32_t pid, int32_t* holder);
// Whether this process holds a process-id file.
bool HoldsPidFile();
// Deletes the file when this process holds it and lets it go; nothing otherwise.
void ReleasePidFile();

}  // namespace platform
