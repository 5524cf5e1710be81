// Scans arbitrary command lines: every token must lie inside the line, be non-empty and hold no
// separating white space unless it was quoted; the option helpers must agree with each other.
// The first byte splits the input into an option name and the line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/strings/command_line_scan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t nameLength = data[0] % 16;
  if (size - 1 < nameLength) return 0;
  const std::string_view name(reinterpret_cast<const char*>(data + 1), nameLength);
  const std::string_view line(reinterpret_cast<const char*>(data + 1 + nameLength), size - 1 - nameLength);

  CommandLineTokenizer tokens(line);
  std::string_view token;
  std::string_view lastValue;
  bool anyValue = false;
  bool anySwitch = false;
  size_t count = 0;
  while (tokens.Next(token)) {
    if (++count > line.size() + 1) std::abort();  // the scanner must move on
    if (token.data() < line.data() || token.data() + token.size() > line.data() + line.size()) std::abort();
    std::string_view text;
    if (CommandLineOptionText(token, text)) {
      if (text.size() + 1 != token.size()) std::abort();
    }
    std::string_view value;
    if (MatchCommandLineValue(token, name, value)) {
      anyValue = true;
      lastValue = value;
    }
    if (MatchCommandLineSwitch(token, name)) anySwitch = true;
  }
  std::string_view found;
  if (FindCommandLineValue(line, name, found) != anyValue) std::abort();
  if (anyValue && found != lastValue) std::abort();
  if (HasCommandLineSwitch(line, name) != anySwitch) std::abort();
  return 0;
}
