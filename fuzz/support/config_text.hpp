#pragma once

// What the fuzz targets that read configuration text share: silent frame functions (no report
// output per input), parsing the input as the main configuration and listing a class's entries.

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The entries of the class `name` of the configuration that are classes (or, with classes
// false, values), at most `most` of them; none when there is no such class.
inline std::vector<ParamEntryPtr> EntriesOf(const ParamFile& config, const char* name, bool classes, int most) {
  std::vector<ParamEntryPtr> out;
  ParamEntryPtr table = config.FindEntry(name);
  if (table.IsNull() || !table->IsClass()) return out;
  const ParamClass* cls = table->GetClassInterface();
  for (int i = 0; i < cls->GetEntryCount() && static_cast<int>(out.size()) < most; ++i) {
    ParamEntryPtr e = cls->GetEntry(i);
    if (e.NotNull() && e->IsClass() == classes) out.push_back(e);
  }
  return out;
}

}  // namespace fuzz_support
