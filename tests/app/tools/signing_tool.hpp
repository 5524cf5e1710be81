#pragma once

// Runs the datasign tool (tools/datasign) from the tests: test keys and signatures come from
// our own tool, which computes the signed values from the bank layout by its own code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/process.hpp"

namespace signing_tool {

// Runs datasign with `args` in `folder`; true when it exited with 0.
inline bool Run(const std::vector<std::string>& args, const std::string& folder) {
  platform::ChildProcess child;
  if (!child.Start(SIM_DATASIGN, args, folder)) return false;
  return child.Wait(-1) == platform::ChildProcess::WaitResult::Finished && child.ExitCode() == 0;
}

// Makes <folder>/<name>.qxkey and <folder>/<name>.pem.
inline bool GenKey(const std::string& name, const std::string& folder) {
  return Run({"genkey", name, folder, "1024"}, folder);
}

// Signs `bank` (relative to `root`) with the key `name` kept in `keyFolder` (relative to root).
inline bool Sign(const std::string& root, const std::string& keyFolder, const std::string& name,
                 const std::string& bank, const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {"sign", keyFolder + "/" + name + ".pem", keyFolder + "/" + name + ".qxkey", bank};
  args.insert(args.end(), options.begin(), options.end());
  return Run(args, root);
}

}  // namespace signing_tool
