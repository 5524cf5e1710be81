#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

// Starts `argv[0]` as a child process with `argv`, its standard output on a pipe and standard
// input on /dev/null, in the folder `runDir`, with HOME and the XDG data and configuration
// folders under `homeDir`, and without the test runner's shard variables (the child is the
// program, not a shard of this test run). Returns the child's pid (-1 when it could not start)
// and sets `outFd` to the read end of its output.
pid_t StartChildProgram(const std::vector<std::string>& argv, const std::string& runDir, const std::string& homeDir,
                        int& outFd);

}  // namespace test_support
