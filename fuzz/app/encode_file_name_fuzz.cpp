// EncodeFileName of arbitrary text: the result is short, holds only safe characters and
// never a path separator or "..".

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/diagnostics/resource_paths.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const RStringCT encoded = EncodeFileName(text.c_str());
  const char* out = encoded.CStr();
  if (std::strlen(out) > static_cast<size_t>(kEncodedFileNameChars)) __builtin_trap();
  if (std::strpbrk(out, "\\/:.*?\"<>| ") != nullptr) __builtin_trap();
  IsRelativeResourcePath(text.c_str());
  return 0;
}
