#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes out of scope. Each instance gets its own name, so tests may run in parallel.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Str() const { return path_.string(); }

  // Writes `content` to a file below the folder (creating parent folders) and returns its path.
  std::filesystem::path WriteFile(const std::string& relative, const std::string& content) const;
  std::string ReadFile(const std::string& relative) const;

private:
  std::filesystem::path path_;
};

}  // namespace test_support
