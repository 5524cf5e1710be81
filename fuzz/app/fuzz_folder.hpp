#pragma once

// The app targets' temporary folder (the process's folder of fuzz/support/temp_folder.hpp,
// removed when the process ends normally) and a writer of whole files into it.

#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/support/temp_folder.hpp"

namespace fuzz_support {

inline const std::string& Folder() { return ProcessTempFolder().Path(); }

// Writes `size` bytes to `path` (replacing it).
inline void WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

}  // namespace fuzz_support
