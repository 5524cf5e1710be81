// Feeds arbitrary bytes to the configuration text parser through a preprocessed stream, then
// writes the tree back, reads the written text again and checks that the second write gives
// the same text. Fatal errors are swallowed by a frame-functions object that returns.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

int Parse(ParamFile& file, const void* data, uint32_t size) {
  QIStrStream source(data, size);
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT("fuzz.cpp"), 1);
  file.SetName("fuzz.cpp");
  return file.ParseStream(in);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  ParamFile file;
  if (Parse(file, data, static_cast<uint32_t>(size)) != 0) return 0;
  QOStrStream first;
  file.Save(first, 0, "\r\n");
  ParamFile again;
  if (Parse(again, first.str(), first.pcount()) != 0) return 0;
  QOStrStream second;
  again.Save(second, 0, "\r\n");
  // Texts with bytes the writer cannot quote back (NUL) may differ; everything else must not.
  if (std::memchr(data, 0, size) == nullptr &&
      (first.pcount() != second.pcount() || std::memcmp(first.str(), second.str(), first.pcount()) != 0)) {
    std::abort();
  }
  return 0;
}
