#pragma once

// A temporary folder of the fuzz process, for the readers that take their input from a file:
// made on first use, removed with everything in it when the process ends normally (libFuzzer
// ends a run with exit()). A process stopped by a finding leaves it, with the input inside.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_support {

class TempFolder {
public:
  // SIM_FUZZ_TEMP_FOLDER names the folder where set (scripts/fuzz --repeatable sets one per
  // target in the build tree): paths made from a random name would differ from run to run, and
  // with them the lengths and hashes the readers see. Otherwise a fresh folder in the system's.
  TempFolder() {
    if (const char* fixed = std::getenv("SIM_FUZZ_TEMP_FOLDER"); fixed && fixed[0]) {
      std::error_code ignored;
      std::filesystem::remove_all(fixed, ignored);
      if (!std::filesystem::create_directories(fixed, ignored)) std::abort();
      path_ = fixed;
      return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "sim_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // `name` inside the folder.
  std::string File(const char* name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// The process's folder.
inline const TempFolder& ProcessTempFolder() {
  static const TempFolder folder;
  return folder;
}

}  // namespace fuzz_support
