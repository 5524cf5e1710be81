#pragma once

// The program itself as a child process of a test, on the packed sample content: started in a
// folder of its own ("run" unless named, where "dta" links to the content) with HOME and the
// XDG data and configuration folders in the test's folder ("home"), so nothing reaches the
// account's own files, and without display variables unless the start options name a display.
// Both outputs are read from pipes; every wait is for a state (a line, the child's end),
// bounded by a guard against a hung child.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_program.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/x11_windows.hpp"

namespace program_fixture {

namespace fs = std::filesystem;

// The start of the banner line, whether the session could listen or not.
inline constexpr const char* kBanner = "Vexa 2 Ostrand Console version 1.60 : ";
inline constexpr int kGuardSeconds = test_support::kChildGuardSeconds;

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One run of the program in `dir`'s folder `runName`.
class Program : public test_support::ChildProgram {
public:
  explicit Program(const test_support::TempDir& dir, const std::string& runName = "run")
      : run_(dir.Path() / runName), home_(dir.Path() / "home") {
    fs::create_directories(run_);
    fs::create_directories(home_);
    std::error_code ignored;
    fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run_ / "dta", ignored);
  }

  // The sample missions beside the data ("mpmissions"), for the sample server configuration.
  void LinkSampleMissions() {
    std::error_code ignored;
    fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "mpmissions", run_ / "mpmissions", ignored);
  }

  // The cutscene missions beside the data ("anims"), for the client's background scene.
  void LinkSampleCutscenes() {
    std::error_code ignored;
    fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "anims", run_ / "anims", ignored);
  }

  void Start(const std::vector<std::string>& args,
             const test_support::ChildStartOptions& options = test_support::ChildStartOptions()) {
    std::vector<std::string> argv = {SIM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(ChildProgram::Start(argv, run_.string(), home_.string(), options));
  }
  const fs::path& HomeFolder() const { return home_; }

  // Presses Escape (the quit key) in the program's window on `display` until the program has
  // ended; its exit status.
  int QuitByEscape(const std::string& display) {
    WaitUntil(
        [&](const std::string&) {
          x11_windows::PressKey(display, Pid(), "Escape");
          return false;
        },
        "end");
    return Wait();
  }

  const fs::path& RunFolder() const { return run_; }

private:
  fs::path run_;
  fs::path home_;
};

// Writes `bytes` to `path`, making its folders.
inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Runs the dedicated server with `args` until its banner, stops it and answers its exit code.
inline int RunServerOnce(Program& program, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-server"};
  all.insert(all.end(), args.begin(), args.end());
  program.Start(all);
  EXPECT_TRUE(program.WaitForOutput(kBanner)) << program.Both();
  program.Signal(SIGTERM);
  return program.Wait();
}

// The one file named "autosave.*" under `folder`; empty when there is none.
inline fs::path FindAutosave(const fs::path& folder) {
  fs::path found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.find("autosave.") != std::string::npos) found = entry.path();
  }
  return found;
}

}  // namespace program_fixture
