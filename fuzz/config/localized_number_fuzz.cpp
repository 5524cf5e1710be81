// Formats arbitrary text as a string-table text carrying one number: the first eight bytes are
// the number, the rest the format. The output may grow by one formatted number at most, whatever
// conversions the text holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/strings/localized_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  const std::string format(reinterpret_cast<const char*>(data + 8), size - 8);
  const RStringCT text = FormatLocalizedNumber(format.c_str(), value);
  if (std::strlen(text.CStr()) > std::strlen(format.c_str()) + 400) std::abort();
  return 0;
}
