// Runs the file preprocessor over a small tree of include files made from the input: the input
// is cut at each 0x01 byte into the texts of "main.h", "a.h", "sub\b.h" and "sub\c.h" (in that
// order), written to a temporary folder made once per process, and "main.h" is processed with
// line markers on. Includes between the files (quoted, angled, relative, rooted, refused,
// recursive) come from the texts themselves. The output caps are lowered so that expansion
// bombs end quickly; the limits themselves are the same code at any size.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/preprocessor/preprocessor.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qo_stream.hpp"
#include "fuzz/support/temp_folder.hpp"
#include "platform/os/file.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

const std::string& Folder() {
  static const bool made = platform::CreateFolders(fuzz_support::ProcessTempFolder().Path() + "/sub");
  if (!made) std::abort();
  return fuzz_support::ProcessTempFolder().Path();
}

void Write(const std::string& path, const char* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const char* const kNames[] = {"main.h", "a.h", "sub/b.h", "sub/c.h"};
  const std::string& folder = Folder();
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  for (int i = 0; i < 4; i++) {
    size_t end = start;
    while (end < size && data[end] != 0x01) end++;
    if (i == 3) end = size;
    Write(folder + "/" + kNames[i], text + start, start < size ? end - start : 0);
    start = end < size ? end + 1 : size;
  }
  PreprocessorDefines defines;
  defines.lineMarkers = true;
  FilePreprocessor pp(&defines);
  pp.SetOutputLimits(1u << 20, 4u << 20);
  QOStrStream out;
  const std::string main = folder + "/main.h";
  pp.Process(&out, main.c_str());
  // Every input that was opened is closed again.
  if (pp.GetCurrentFile() != nullptr) std::abort();
  return 0;
}
