#pragma once

// What the fuzz targets that read configuration text share: silent frame functions (no report
// output per input) and parsing the input as the main configuration.

#include <cstddef>
#include <cstdint>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"

namespace fuzz_support {

class SilentFrameFunctions : public AppFrameFunctions {};

inline void SilenceFrameFunctions() {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
}

// Clears the main configuration and parses `data` into it as the text of "fuzz.cpp"; true when the
// text parsed.
inline bool ParseAsMainConfig(const uint8_t* data, size_t size) {
  ParamFile& config = MainConfig();
  config.Clear();
  QIStrStream source(data, static_cast<uint32_t>(size));
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT("fuzz.cpp"), 1);
  return config.ParseStream(in) == 0;
}

}  // namespace fuzz_support
