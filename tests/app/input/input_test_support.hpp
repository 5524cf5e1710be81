#pragma once

// Shared fixtures of the input tests: configuration trees read from text.

#include <memory>
#include <string>

#include "config/files/param_file.hpp"
#include "core/io/qi_stream.hpp"

namespace input_test {

inline std::unique_ptr<ParamFile> ParseText(const std::string& text) {
  auto file = std::make_unique<ParamFile>();
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  file->ParseStream(in);
  return file;
}

}  // namespace input_test
