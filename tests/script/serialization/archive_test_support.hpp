#pragma once

// Save archives in memory for the script tests: a save written as configuration text, and a
// load of such text through both loading passes.

#include <functional>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace script_test {

using ArchiveBody = std::function<LSError(ParamArchive&)>;

// The text of a save made by `body`; `result` gets its answer.
inline std::string SaveToText(const ArchiveBody& body, LSError* result = nullptr, int version = 1) {
  ParamArchiveSave save(version);
  const LSError r = body(save);
  if (result) *result = r;
  QOStrStream out;
  save.SaveToStream(out, false);
  return std::string(out.str(), out.pcount());
}

// Loads `text` and runs `body` in pass 1 and, when that succeeds, in pass 2. LSBadFile when
// the text does not load as configuration at all.
inline LSError LoadFromText(const std::string& text, const ArchiveBody& body) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  if (!load.LoadStream(in, false)) return LSBadFile;
  if (LSError r = body(load)) return r;
  load.SetPass(ParamArchive::PassSecond);
  return body(load);
}

}  // namespace script_test
