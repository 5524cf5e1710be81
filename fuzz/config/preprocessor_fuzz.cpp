// Feeds arbitrary text to the preprocessor (macros, conditionals, comments, joined lines) as
// an in-memory text; includes are refused by the string input. Fatal errors are recorded by
// a frame-functions object that returns, as the preprocessor must survive them. The output caps
// are lowered so that expansion bombs end quickly; the limits are the same code at any size.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/preprocessor/preprocessor.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qo_stream.hpp"

namespace {
// Swallows every message, fatal ones included.
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const std::string text(reinterpret_cast<const char*>(data), size);
  StringPreprocessor pp;
  pp.SetOutputLimits(1u << 20, 4u << 20);
  QOStrStream out;
  pp.Process(&out, text.c_str());
  return 0;
}
