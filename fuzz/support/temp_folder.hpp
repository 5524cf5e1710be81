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
  TempFolder() {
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
