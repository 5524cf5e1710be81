#pragma once

// A temporary folder made once per fuzz process, for the readers that take their input from a
// file. It is left behind on exit (libFuzzer ends the process without unwinding).

#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzz_support {

inline const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/app_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    return std::string(pattern);
  }();
  return folder;
}

// Writes `size` bytes to `path` (replacing it).
inline void WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

}  // namespace fuzz_support
